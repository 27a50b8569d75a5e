#!/usr/bin/env python3
"""The fault planter behind scripts/mutants: reads scripts/lib/mutants.table, copies the source
(the files git knows, as they are in the working tree) into build/mutants/source, and for each
fault puts the fault in the copy, builds the fault's preset there, runs the fault's tests with
ctest, and puts the line back. A fault is caught when its tests fail; it survives when they
pass.

First, the baseline: each row's tests are run once on the clean copy (once for rows that
share a preset and tests). A row whose tests match no test of its preset, or fail without the
fault, is refused, since its tests could not tell a caught fault from one they miss, and
reported as such. Prints one table, with the baseline's result beside each row's, the summary
last.

    mutants.py [--only WORD] [--list] [--jobs N] [--root FOLDER] [--table FILE]

--root and --table name another source tree (a git clone) and its table, for the tests of this
script; the copy is then FOLDER/build/mutants/source.
"""

import os
import re
import shutil
import subprocess
import sys
import time

from shared.usage import Parser

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TABLE = os.path.join(ROOT, "scripts", "lib", "mutants.table")
SCRATCH = os.path.join(ROOT, "build", "mutants")
COPY = os.path.join(SCRATCH, "source")


def use_root(root, table):
    """Points the script at another source tree and table."""
    global ROOT, TABLE, SCRATCH, COPY
    ROOT = os.path.abspath(root)
    TABLE = os.path.abspath(table) if table else os.path.join(ROOT, "scripts", "lib",
                                                              "mutants.table")
    SCRATCH = os.path.join(ROOT, "build", "mutants")
    COPY = os.path.join(SCRATCH, "source")


class Fault:
    def __init__(self, file, what):
        self.file, self.what = file, what
        self.preset, self.tests = None, None
        self.at, self.was, self.now = None, None, None


def read_table(path):
    """The faults of the table. Each is a block of lines:

        [FILE] what goes wrong
        tests: PRESET CTEST-REGEX
        at: a line that comes before the fault (optional, to tell like lines apart)
        was: the text as it is
        now: the text with the fault (empty to take the text out)

    The texts are matched with their blanks at both ends left out. Lines starting with # are
    comments."""
    faults = []
    with open(path) as f:
        for number, line in enumerate(f, 1):
            text = line.rstrip("\n")
            if not text.strip() or text.lstrip().startswith("#"):
                continue
            if text.startswith("["):
                file, _, what = text[1:].partition("]")
                faults.append(Fault(file.strip(), what.strip()))
                continue
            key, _, value = text.partition(":")
            if not faults or key not in ("tests", "at", "was", "now"):
                raise SystemExit(f"mutants: {path}:{number}: not a line of a fault: {text!r}")
            fault = faults[-1]
            value = value.strip()
            if key == "tests":
                fault.preset, _, fault.tests = value.partition(" ")
            else:
                setattr(fault, key, value)
    for fault in faults:
        if not (fault.preset and fault.tests and fault.was is not None and fault.now is not None):
            raise SystemExit(f"mutants: {path}: the fault {fault.what!r} lacks its tests, was "
                             "or now")
    return faults


def copy_source():
    """The copy holds exactly the files git knows, as they are now; its build folders stay."""
    names = subprocess.run(["git", "ls-files", "-z", "--cached", "--others",
                            "--exclude-standard"], cwd=ROOT, check=True, capture_output=True,
                           text=True).stdout.split("\0")
    os.makedirs(COPY, exist_ok=True)
    wanted = set()
    for name in filter(None, names):
        source = os.path.join(ROOT, name)
        if not os.path.isfile(source):
            continue
        wanted.add(name)
        target = os.path.join(COPY, name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        if not os.path.exists(target) or not same_bytes(source, target):
            # A fresh time stamp, so that make rebuilds what depends on it: the source's own
            # may be older than the copy's last build.
            shutil.copy(source, target)
    for top, folders, files in os.walk(COPY):
        relative = os.path.relpath(top, COPY)
        if relative == "build" or relative.startswith("build" + os.sep):
            folders[:] = []
            continue
        for name in files:
            path = os.path.normpath(os.path.join(relative, name))
            if path not in wanted:
                os.remove(os.path.join(top, name))


def same_bytes(a, b):
    with open(a, "rb") as x, open(b, "rb") as y:
        return x.read() == y.read()


def plant(fault):
    """The file's text with the fault, or a reason it cannot be planted."""
    path = os.path.join(COPY, fault.file)
    if not os.path.exists(path):
        return None, "no such file"
    with open(path) as f:
        text = f.read()
    start = 0
    if fault.at:
        if text.count(fault.at) != 1:
            return None, f"'at' matches {text.count(fault.at)} times"
        start = text.index(fault.at) + len(fault.at)
    at = text.find(fault.was, start)
    if at < 0:
        return None, "'was' is not in the source"
    if not fault.at and text.count(fault.was) != 1:
        return None, f"'was' matches {text.count(fault.was)} times"
    return text[:at] + fault.now + text[at + len(fault.was):], None


def run(command, jobs, log):
    with open(log, "a") as out:
        out.write("$ " + " ".join(command) + "\n")
        out.flush()
        return subprocess.run(command, cwd=COPY, stdout=out, stderr=subprocess.STDOUT,
                              env=dict(os.environ, CMAKE_BUILD_PARALLEL_LEVEL=str(jobs),
                                       CTEST_PARALLEL_LEVEL=str(jobs))).returncode


def prepare(preset, jobs, log, ready):
    """Configures and builds a preset in the copy (the page's frames need the native renderer
    first; the Windows tests make the copy's own Wine prefix on their first run); false where
    that fails."""
    if preset in ready:
        return ready[preset]
    ok = True
    if preset == "wasm":
        ok = prepare("native", jobs, log, ready)
    ok = ok and run(["cmake", "--preset", preset, "--log-level=WARNING"], jobs, log) == 0
    ok = ok and run(["cmake", "--build", "--preset", preset, "-j", str(jobs)], jobs, log) == 0
    ready[preset] = ok
    return ok


def matching_tests(preset, tests, jobs, log):
    """How many of the preset's tests the row's pattern names, or None when ctest cannot say."""
    with open(log, "a") as out:
        out.write(f"$ ctest --preset {preset} -N -R {tests}\n")
        done = subprocess.run(["ctest", "--preset", preset, "-N", "-R", tests], cwd=COPY,
                              capture_output=True, text=True)
        out.write(done.stdout + done.stderr)
    match = re.search(r"^Total Tests: (\d+)$", done.stdout, re.M)
    return int(match.group(1)) if done.returncode == 0 and match else None


def baseline(fault, jobs, log, ready, known):
    """The row's tests on the clean source: "passed (N tests)", or why the row is refused."""
    key = (fault.preset, fault.tests)
    if key not in known:
        if not prepare(fault.preset, jobs, log, ready):
            known[key] = f"refused: the {fault.preset} build of the source itself failed"
        else:
            count = matching_tests(fault.preset, fault.tests, jobs, log)
            if count is None:
                known[key] = f"refused: ctest cannot list the {fault.preset} tests"
            elif count == 0:
                known[key] = f"refused: its tests match no {fault.preset} test"
            elif run(["ctest", "--preset", fault.preset, "-R", fault.tests, "--timeout", "600",
                      "-j", str(jobs)], jobs, log) != 0:
                known[key] = "refused: its tests fail without the fault"
            else:
                known[key] = f"passed ({count} test{'s' if count != 1 else ''})"
    return known[key]


def main():
    parser = Parser(__doc__)
    parser.add_argument("--only", help="only the faults whose file or description holds WORD")
    parser.add_argument("--list", action="store_true", help="print the faults, run nothing")
    parser.add_argument("--jobs", type=int, default=8, help="build and test jobs")
    parser.add_argument("--root", help="another source tree, a git clone")
    parser.add_argument("--table", help="another table of faults")
    options = parser.parse_args()
    if options.jobs < 1:
        parser.error("--jobs takes a number of at least 1")
    if options.root or options.table:
        use_root(options.root or ROOT, options.table)
    faults = read_table(TABLE)
    if options.only:
        faults = [f for f in faults if options.only in f.file or options.only in f.what]
    if options.list:
        for fault in faults:
            print(f"{fault.file}: {fault.what} ({fault.preset} {fault.tests})")
        return 0
    if not faults:
        parser.error("no fault matches --only")

    os.makedirs(SCRATCH, exist_ok=True)
    log = os.path.join(SCRATCH, "mutants.log")
    open(log, "w").close()
    copy_source()
    ready = {}
    known = {}
    rows = []
    start = time.monotonic()
    try:
        # The baseline first, for every row, on the copy as it is.
        bases = [baseline(fault, options.jobs, log, ready, known) for fault in faults]
        for fault, base in zip(faults, bases):
            print(f"baseline {base}: {fault.file}: {fault.what}", file=sys.stderr, flush=True)
        for fault, base in zip(faults, bases):
            result = "caught"
            planted, reason = plant(fault)
            if base.startswith("refused"):
                result = base
            elif planted is None:
                result = f"not planted: {reason}"
            else:
                path = os.path.join(COPY, fault.file)
                with open(path) as f:
                    original = f.read()
                with open(path, "w") as f:
                    f.write(planted)
                try:
                    built = run(["cmake", "--build", "--preset", fault.preset, "-j",
                                 str(options.jobs)], options.jobs, log) == 0
                    if not built:
                        result = "did not build"
                    elif run(["ctest", "--preset", fault.preset, "-R", fault.tests,
                              "--timeout", "600", "-j", str(options.jobs)], options.jobs,
                             log) == 0:
                        result = "SURVIVED"
                finally:
                    with open(path, "w") as f:
                        f.write(original)
            rows.append((fault, base, result))
            print(f"{result:8} {fault.file}: {fault.what}", file=sys.stderr, flush=True)
    finally:
        if "win32" in ready:
            run(["scripts/wine-run", "--stop"], options.jobs, log)
        # The copy's builds are left with the source as it is, faults put back.
        for preset, ok in ready.items():
            if ok:
                run(["cmake", "--build", "--preset", preset, "-j", str(options.jobs)],
                    options.jobs, log)

    print("| file | fault | tests | baseline | result |")
    print("|---|---|---|---|---|")
    for fault, base, result in rows:
        tests = fault.tests.replace("|", "\\|")  # a cell of the table
        shown = "refused" if result == base else result
        print(f"| `{fault.file}` | {fault.what} | {fault.preset} `{tests}` | {base} | {shown} |")
    caught = sum(1 for _, _, r in rows if r == "caught")
    survived = sum(1 for _, _, r in rows if r == "SURVIVED")
    refused = sum(1 for _, b, r in rows if r == b)
    other = len(rows) - caught - survived - refused
    print(f"\n{caught} of {len(rows)} faults caught, {survived} survived, {refused} refused by "
          f"the baseline, {other} not planted or not built, in "
          f"{time.monotonic() - start:.0f} s; the build and test output is in "
          f"{os.path.relpath(log, ROOT)}")
    return 0 if caught == len(rows) else 1


if __name__ == "__main__":
    sys.exit(main())
