#!/usr/bin/env python3
"""scripts/test's closing summary (scripts/lib/test_summary.py) over small folders of preset
status and CTest JUnit files: the counts, the skipped tests with their reasons, the presets
that did not run, and the exit status.

    summary_test.py SOURCE-FOLDER
"""

import os
import subprocess
import sys
import tempfile

JUNIT = """<?xml version="1.0" encoding="UTF-8"?>
<testsuite name="(empty)" tests="{total}">
{cases}</testsuite>
"""
PASSED = '<testcase name="{name}" status="run"><system-out>ok</system-out></testcase>\n'
FAILED = ('<testcase name="{name}" status="fail"><failure message="Failed"/>'
          '<system-out>skipped: not a skip, a failure</system-out></testcase>\n')
SKIPPED = ('<testcase name="{name}" status="notrun"><skipped message="SKIP_RETURN_CODE=77"/>'
           '<system-out>starting\nskipped: {reason}\n</system-out></testcase>\n')


def junit(*cases):
    return JUNIT.format(total=len(cases), cases="".join(cases))


# (what, {preset: (status word or None for no file, JUnit text or None)}, presets asked,
#  exit status, lines that must be there, words that must not)
CASES = [
    ("all passed, one skip with its reason",
     {"native": ("passed", junit(PASSED.format(name="a"), PASSED.format(name="b"))),
      "win32": ("passed", junit(PASSED.format(name="c"),
                                SKIPPED.format(name="shell.preview", reason="no child window")))},
     ["native", "win32"], 0,
     ["native             2       0        0  passed",
      "win32              1       0        1  passed",
      "skipped in win32: shell.preview: no child window",
      "total: 3 passed, 0 failed, 1 skipped"],
     ["did not run"]),
    ("a failed test fails the run; its output's words are not a skip",
     {"native": ("tests", junit(PASSED.format(name="a"), FAILED.format(name="b")))},
     ["native"], 1,
     ["native             1       1        0  tests failed", "total: 1 passed, 1 failed, 0 skipped"],
     ["skipped in"]),
    ("a failure in a file marked passed still counts",
     {"native": ("passed", junit(FAILED.format(name="b")))},
     ["native"], 1,
     ["native             0       1        0  tests failed"], []),
    ("a build that failed, and a preset that never started, after which the others ran",
     {"arm64": ("build", None), "wasm": ("passed", junit(PASSED.format(name="w")))},
     ["arm64", "fuzz", "wasm"], 1,
     ["arm64              -       -        -  build failed",
      "fuzz               -       -        -  did not run",
      "wasm               1       0        0  passed",
      "did not run: fuzz", "total: 1 passed, 0 failed, 0 skipped"], []),
    ("a run stopped before its last preset, all else passed",
     {"native": ("passed", junit(PASSED.format(name="a")))}, ["native", "wasm"], 1,
     ["did not run: wasm"], []),
    ("a configure that failed",
     {"fuzz": ("configure", None)}, ["fuzz"], 1,
     ["fuzz               -       -        -  configure failed"], []),
]


def main():
    script = os.path.join(os.path.abspath(sys.argv[1]), "scripts", "lib", "test_summary.py")
    failures = 0
    for what, presets, asked, status, wanted, unwanted in CASES:
        with tempfile.TemporaryDirectory() as folder:
            for preset, (word, text) in presets.items():
                if word is not None:
                    with open(os.path.join(folder, f"{preset}.status"), "w") as f:
                        f.write(word + "\n")
                if text is not None:
                    with open(os.path.join(folder, f"{preset}.xml"), "w") as f:
                        f.write(text)
            done = subprocess.run([sys.executable, script, folder, *asked], capture_output=True,
                                  text=True)
        lines = done.stdout.splitlines()
        problems = [f"exit status {done.returncode}, not {status}"] if done.returncode != status \
            else []
        problems += [f"no line {line!r}" for line in wanted if line not in lines]
        problems += [f"{word!r} shown" for word in unwanted if word in done.stdout]
        if problems:
            failures += 1
            print(f"FAIL {what}: {'; '.join(problems)}\n{done.stdout}{done.stderr}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
