#!/usr/bin/env python3
"""Every script under scripts/ (the entry points at the top and the Python helpers in lib/)
answers --help with its usage (exit 0) and an unknown option with one line on stderr (exit 2),
and neither builds, installs nor starts anything. A shell script's usage names every option its
case patterns accept, so a help text cut short fails.

    help_test.py SCRIPTS-FOLDER

The scripts are the folder's files as they are now, so a new script is held too. Each runs with
a PATH whose first folder holds stand-ins for every tool a script builds, installs or starts
with; a stand-in that is called notes its name, and the case fails.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

# What the scripts build, install and start with.
TOOLS = ["cmake", "ctest", "make", "apt-get", "dpkg", "dpkg-query", "sudo", "locale-gen",
         "wine", "wineboot", "wineserver", "Xvfb", "setsid", "xdotool", "import", "valgrind",
         "callgrind_annotate", "ffmpeg"]

CASES = [
    # (name, arguments, exit status, stdout must name the script, stderr lines)
    ("help", ["--help"], 0, True, 0),
    ("unknown option", ["--no-such-option"], 2, False, 1),
]


# A case pattern line of a shell script: options, with alternatives, before ")".
PATTERN = re.compile(r"^\s*(-[-\w]+(?:\s*\|\s*-[-\w]+)*)\)")


def accepted_options(path):
    """The long options a shell script's case patterns accept ("--help" aside)."""
    with open(path) as f:
        first = f.readline()
        if "python" in first:
            return []
        options = []
        for line in f:
            m = PATTERN.match(line)
            if m:
                options += [o.strip() for o in m.group(1).split("|")
                            if o.strip().startswith("--") and o.strip() != "--help"]
        return options


def main():
    folder = os.path.abspath(sys.argv[1])
    scripts = sorted(name for name in os.listdir(folder)
                     if os.path.isfile(os.path.join(folder, name)))
    helpers = os.path.join(folder, "lib")
    if os.path.isdir(helpers):
        scripts += sorted(os.path.join("lib", name) for name in os.listdir(helpers)
                          if name.endswith(".py"))
    failures = []
    with tempfile.TemporaryDirectory() as sandbox:
        stubs = os.path.join(sandbox, "bin")
        os.mkdir(stubs)
        calls = os.path.join(sandbox, "calls")
        for tool in TOOLS:
            path = os.path.join(stubs, tool)
            with open(path, "w") as f:
                f.write(f'#!/bin/sh\necho {tool} "$@" >>"{calls}"\nexit 1\n')
            os.chmod(path, 0o755)
        state = os.path.join(sandbox, "wine-state")
        env = dict(os.environ, PATH=stubs + os.pathsep + os.environ["PATH"],
                   SKYVALE_WINE_STATE=state)
        env.pop("DISPLAY", None)

        for script in scripts:
            path = os.path.join(folder, script)
            if not os.access(path, os.X_OK):
                failures.append(f"{script}: not executable")
                continue
            for case, args, status, names_itself, error_lines in CASES:
                label = f"{script} {case}"
                if os.path.exists(calls):
                    os.remove(calls)
                try:
                    done = subprocess.run([path] + args, env=env, stdin=subprocess.DEVNULL,
                                          capture_output=True, text=True, timeout=60,
                                          cwd=sandbox)
                except subprocess.TimeoutExpired:
                    failures.append(f"{label}: still running after 60 s")
                    continue
                problems = []
                if done.returncode != status:
                    problems.append(f"exit status {done.returncode}, expected {status}")
                if names_itself and os.path.basename(script) not in done.stdout:
                    problems.append(f"usage does not name {script}: {done.stdout!r}")
                if names_itself:
                    missing = [o for o in accepted_options(path) if o not in done.stdout]
                    if missing:
                        problems.append(f"usage does not mention {', '.join(missing)}")
                if not names_itself and done.stdout:
                    problems.append(f"stdout not empty: {done.stdout!r}")
                lines = done.stderr.splitlines()
                if len(lines) != error_lines:
                    problems.append(f"{len(lines)} lines on stderr, expected {error_lines}: "
                                    f"{done.stderr!r}")
                if os.path.exists(calls):
                    with open(calls) as f:
                        problems.append("ran " + "; ".join(f.read().splitlines()))
                if os.path.exists(state):
                    problems.append(f"created {state}")
                    shutil.rmtree(state)
                for problem in problems:
                    failures.append(f"{label}: {problem}")
                print(f"{'FAIL' if problems else 'ok  '} {label}", flush=True)

    for failure in failures:
        print(f"FAIL {failure}")
    if not scripts:
        print(f"FAIL no scripts in {folder}")
        return 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
