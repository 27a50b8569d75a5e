#!/usr/bin/env python3
"""The tests and the scripts take a private Xvfb display, a headless sway, the Wine
environment, the site's request handlers and the helpers' argument parser from
scripts/lib/shared/, where each is written once: no other Python file of theirs starts Xvfb
with -displayfd, sets up wlroots' headless backend, reads scripts/wine-run --env or sets up
Wine's variables, runs a Wine program to its end by hand, defines a static-file handler or
defines a parser of its own.

    shared_test.py SOURCE-FOLDER
"""

import os
import re
import sys

FOLDERS = ("scripts", "tests")
SHARED = os.path.join("scripts", "lib", "shared")

# (what a copy looks like, where it is written once)
RULES = [
    (re.compile(r"-displayfd"), "shared/xvfb.py"),
    (re.compile(r"\bWLR_BACKENDS\b"), "shared/sway.py"),
    (re.compile(r"""["']--env["']|\bWINEARCH\b"""), "shared/wine.py"),
    # A Wine program run to its end, its output through a file (wine.run, wine.probe).
    (re.compile(r"""subprocess\.run\(\s*\[\s*["']wine["']|(?<!Named)TemporaryFile\("""),
     "shared/wine.py"),
    (re.compile(r"^\s*class \w+\(argparse\.ArgumentParser\)|\bargparse\.ArgumentParser\(", re.M),
     "shared/usage.py"),
    (re.compile(r"^\s*class \w+\(http\.server\.SimpleHTTPRequestHandler\)", re.M),
     "shared/site.py"),
]


def python_files(root):
    for folder in FOLDERS:
        for top, _, names in os.walk(os.path.join(root, folder)):
            if os.path.relpath(top, root).startswith(SHARED) or "__pycache__" in top:
                continue
            for name in sorted(names):
                path = os.path.join(top, name)
                if path == os.path.abspath(__file__):
                    continue  # names the patterns it looks for
                if name.endswith(".py"):
                    yield path
                elif "." not in name and os.access(path, os.X_OK):
                    with open(path, "rb") as f:
                        if b"python" in f.readline():
                            yield path


def main():
    root = os.path.abspath(sys.argv[1])
    problems = []
    checked = 0
    for path in python_files(root):
        checked += 1
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        for pattern, home in RULES:
            for match in pattern.finditer(text):
                line = text.count("\n", 0, match.start()) + 1
                problems.append(f"{os.path.relpath(path, root)}:{line}: a copy of what "
                                f"scripts/lib/{home} holds: import it from there")
    if checked == 0:
        problems.append(f"no Python file found under {', '.join(FOLDERS)} of {root}")
    for problem in problems:
        print("FAIL", problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
