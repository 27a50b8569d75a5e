#!/usr/bin/env python3
"""scripts/mutants' verdicts on a small CMake project of its own (no compiler, tests that grep
one file): a fault its test catches, one a blind test lets survive, and the two rows that the
baseline must refuse rather than count as caught or survived: tests that fail without the
fault, and tests that match nothing. Then a second run after the source changed under an old
time stamp, whose copy must be rebuilt.

    mutants_test.py SOURCE-FOLDER
"""

import json
import os
import subprocess
import sys
import tempfile

PRESETS = {
    "version": 6,
    "configurePresets": [{"name": "native", "generator": "Unix Makefiles",
                          "binaryDir": "${sourceDir}/build/native"}],
    "buildPresets": [{"name": "native", "configurePreset": "native"}],
    "testPresets": [{"name": "native", "configurePreset": "native"}],
}
PROJECT = """cmake_minimum_required(VERSION 3.20)
project(Fixture NONE)
enable_testing()
add_test(NAME checks.value COMMAND grep -qx "value: 1" ${CMAKE_SOURCE_DIR}/value.txt)
add_test(NAME checks.blind COMMAND true)
add_test(NAME checks.broken COMMAND false)
# What the build makes of value.txt, so that a stale copy shows.
add_custom_command(OUTPUT built.txt COMMAND ${CMAKE_COMMAND} -E copy
                   ${CMAKE_SOURCE_DIR}/value.txt built.txt DEPENDS ${CMAKE_SOURCE_DIR}/value.txt)
add_custom_target(built ALL DEPENDS built.txt)
add_test(NAME checks.built COMMAND grep -qx "value: 1" ${CMAKE_BINARY_DIR}/built.txt)
"""
TABLE = """# Each row plants "value: N" in place of "value: 1".
[value.txt] the value changed, which its test reads
tests: native checks.value
was: value: 1
now: value: 2

[value.txt] the value changed, under a test that reads nothing
tests: native checks.blind
was: value: 1
now: value: 3

[value.txt] the value changed, under a test that fails anyway
tests: native checks.broken
was: value: 1
now: value: 4

[value.txt] the value changed, under a name that matches no test
tests: native checks.missing
was: value: 1
now: value: 5
"""
# (the row's description, its baseline cell, its result cell)
WANTED = [
    ("the value changed, which its test reads", "passed (1 test)", "caught"),
    ("the value changed, under a test that reads nothing", "passed (1 test)", "SURVIVED"),
    ("the value changed, under a test that fails anyway",
     "refused: its tests fail without the fault", "refused"),
    ("the value changed, under a name that matches no test",
     "refused: its tests match no native test", "refused"),
]


# A second run, after value.txt changed in the source but kept an old time stamp (as a checkout
# or an archive can leave it): the copy must be rebuilt from the new text.
SECOND_TABLE = """[value.txt] the value changed, which the built file's test reads
tests: native checks.built
was: value: 1
now: value: 6
"""


def main():
    script = os.path.join(os.path.abspath(sys.argv[1]), "scripts", "lib", "mutants.py")
    with tempfile.TemporaryDirectory() as root:
        files = {"CMakePresets.json": json.dumps(PRESETS), "CMakeLists.txt": PROJECT,
                 "value.txt": "value: 1\n", "faults.table": TABLE, ".gitignore": "/build/\n"}
        for name, text in files.items():
            with open(os.path.join(root, name), "w") as f:
                f.write(text)
        subprocess.run(["git", "init", "-q"], cwd=root, check=True)
        done = subprocess.run([sys.executable, script, "--root", root, "--table",
                               os.path.join(root, "faults.table"), "--jobs", "2"],
                              capture_output=True, text=True)
        with open(os.path.join(root, "value.txt")) as f:
            left = f.read()
        value = os.path.join(root, "value.txt")
        with open(value, "w") as f:
            f.write("value: 0\n")
        with open(os.path.join(root, "second.table"), "w") as f:
            f.write(SECOND_TABLE.replace("value: 1", "value: 0"))
        os.utime(value, (1e9, 1e9))
        second = subprocess.run([sys.executable, script, "--root", root, "--table",
                                 os.path.join(root, "second.table"), "--jobs", "2"],
                                capture_output=True, text=True)
    rows = {}
    for line in done.stdout.splitlines():
        cells = [cell.strip() for cell in line.strip("|").split("|")]
        if len(cells) == 5:
            rows[cells[1]] = (cells[3], cells[4])
    problems = []
    for what, base, result in WANTED:
        if rows.get(what) != (base, result):
            problems.append(f"{what!r}: {rows.get(what)}, not {(base, result)}")
    if done.returncode != 1:
        problems.append(f"exit status {done.returncode}, not 1")
    if "1 of 4 faults caught, 1 survived, 2 refused" not in done.stdout:
        problems.append("the summary line does not count 1 caught, 1 survived, 2 refused")
    if left != "value: 1\n":
        problems.append(f"the source itself was changed: {left!r}")
    # The built file now says "value: 0", which checks.built refuses: the baseline must see the
    # rebuilt copy fail, not a stale "value: 1".
    if "refused: its tests fail without the fault" not in second.stdout:
        problems.append("a source file changed with an old time stamp was not rebuilt in the "
                        "copy: " + second.stdout.strip().splitlines()[-1])
    for problem in problems:
        print(f"FAIL {problem}")
    if problems:
        print(done.stdout + done.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
