#!/usr/bin/env python3
"""Each front end is a room of its own: the tree without any one of them configures with the
native preset, builds and passes its remaining tests.

    front_ends_test.py SOURCE-FOLDER SCRATCH-FOLDER [--jobs N] [--only FOLDER]...

For each front-end folder present in the source (shell, x11, web, tools, wayland, or those
named with --only), the files that git knows (every file outside build/ where the source is no
clone of its own), as they are in the working tree, less that folder, are copied
to SCRATCH-FOLDER/without-FOLDER/ (kept between runs, so a later run rebuilds only what
changed); there the native preset is configured and built and its tests run, less this one.
The trials run side by side, each with its share of --jobs (8 unless told). Prints one line a
trial, with what failed and the tail of its log; the logs stay in each trial's folder.
"""

import concurrent.futures
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "scripts", "lib"))
from shared.usage import Parser  # noqa: E402

FRONT_ENDS = ("shell", "x11", "web", "tools", "wayland")
THIS_TEST = "layers.front-ends"


def known_files(source):
    """The files of the tree as git lists them, tracked and new ones not ignored; in a copy that
    is no clone of its own (scripts/mutants' copy, an unpacked archive), every file but those of
    build/."""
    top = subprocess.run(["git", "rev-parse", "--show-toplevel"], cwd=source,
                         capture_output=True, text=True)
    if top.returncode == 0 and os.path.realpath(top.stdout.strip()) == os.path.realpath(source):
        out = subprocess.run(["git", "ls-files", "-z", "--cached", "--others",
                              "--exclude-standard"], cwd=source, check=True,
                             capture_output=True, text=True).stdout
        return [name for name in out.split("\0")
                if name and os.path.isfile(os.path.join(source, name))]
    names = []
    for folder, folders, files in os.walk(source):
        relative = os.path.relpath(folder, source)
        if relative == ".":
            folders[:] = [f for f in folders if f not in ("build", ".git")]
        names += [os.path.normpath(os.path.join(relative, name)) for name in files]
    return sorted(names)


def same_bytes(a, b):
    with open(a, "rb") as x, open(b, "rb") as y:
        return x.read() == y.read()


def sync(source, names, copy):
    """Makes copy hold exactly names, as they are in source; its build/ folder stays. A file that
    is unchanged keeps its time, so that make rebuilds only what changed."""
    wanted = set(names)
    for name in names:
        target = os.path.join(copy, name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        if not os.path.exists(target) or not same_bytes(os.path.join(source, name), target):
            # A fresh time stamp, so that make rebuilds what depends on it: the source's own
            # may be older than the copy's last build.
            shutil.copy(os.path.join(source, name), target)
    for top, folders, files in os.walk(copy):
        relative = os.path.relpath(top, copy)
        if relative == "build":
            folders[:] = []
            continue
        for name in files:
            if os.path.normpath(os.path.join(relative, name)) not in wanted:
                os.remove(os.path.join(top, name))


def trial(source, names, scratch, folder, jobs):
    """Configures, builds and tests the tree without folder; returns (folder, failed step or
    None, seconds, log path, tests run)."""
    start = time.monotonic()
    copy = os.path.join(scratch, f"without-{folder}")
    sync(source, [n for n in names if not n.startswith(folder + "/")], copy)
    log = os.path.join(copy, "build", "trial.log")
    os.makedirs(os.path.dirname(log), exist_ok=True)
    environment = dict(os.environ, CMAKE_BUILD_PARALLEL_LEVEL=str(jobs))
    steps = [
        ("configure", ["cmake", "--preset", "native", "--log-level=WARNING"]),
        ("build", ["cmake", "--build", "--preset", "native", "-j", str(jobs)]),
        # A test of the tree without a front end that fails for want of it fails every time; a
        # test that keeps time (the pacing, a daemon's wait) can miss it once beside the other
        # trials and builds, so each gets three tries.
        ("tests", ["ctest", "--preset", "native", "-j", str(jobs), "-E", f"^{THIS_TEST}$",
                   "--timeout", "300", "--repeat", "until-pass:3"]),
    ]
    with open(log, "w") as out:
        for step, command in steps:
            out.write("$ " + " ".join(command) + "\n")
            out.flush()
            done = subprocess.run(command, cwd=copy, stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, text=True, env=environment)
            out.write(done.stdout)
            if done.returncode != 0:
                return folder, step, time.monotonic() - start, log, 0
    with open(log) as f:
        text = f.read()
    # ctest passes a run that found no tests: a trial must have run some.
    tests = 0
    for line in text.splitlines():
        if "tests failed out of" in line:
            tests = int(line.rsplit(" ", 1)[1])
    if tests == 0:
        return folder, "tests (none ran)", time.monotonic() - start, log, 0
    return folder, None, time.monotonic() - start, log, tests


def tail(path, lines=25):
    with open(path, errors="replace") as f:
        return "".join(f.readlines()[-lines:])


def main():
    parser = Parser(__doc__)
    parser.add_argument("source", help="the source folder, a git clone")
    parser.add_argument("scratch", help="where the trees without a folder are built")
    parser.add_argument("--jobs", type=int, default=8, help="build and test jobs in all")
    parser.add_argument("--only", action="append", default=[], metavar="FOLDER",
                        help=f"a front end to take out (all of {', '.join(FRONT_ENDS)} unless told)")
    options = parser.parse_args()
    source = os.path.abspath(options.source)
    for folder in options.only:
        if folder not in FRONT_ENDS:
            parser.error(f"{folder} is not a front end ({', '.join(FRONT_ENDS)})")
    folders = [f for f in options.only or FRONT_ENDS
               if os.path.isfile(os.path.join(source, f, "CMakeLists.txt"))]
    if not folders:
        parser.error("none of the front ends is in the source")
    names = known_files(source)
    share = max(1, options.jobs // len(folders))
    failed = 0
    with concurrent.futures.ThreadPoolExecutor(len(folders)) as pool:
        runs = [pool.submit(trial, source, names, os.path.abspath(options.scratch), folder, share)
                for folder in folders]
        for run in runs:
            folder, step, seconds, log, tests = run.result()
            if step:
                failed += 1
                print(f"FAIL without {folder}/: {step} failed ({seconds:.0f} s); {log} ends:")
                print(tail(log))
            else:
                print(f"ok   without {folder}/: configured, built, {tests} tests passed "
                      f"({seconds:.0f} s)")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
