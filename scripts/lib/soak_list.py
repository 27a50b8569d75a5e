#!/usr/bin/env python3
"""skyvale-add-to-xscreensaver against other programs writing ~/.xscreensaver at the same time.
Each round gives a fresh HOME a settings file A, starts the edit and, after a random pause
within the time the edit takes to replace the file, another writer puts its file B there: by
writing a copy and renaming it over (as xscreensaver-settings does); in place, truncating the
file and writing it in two parts; or holding it open, reading it, and writing B through the
same descriptor 100 ms later, longer than any look the edit takes at the file it swapped out.
The file left at the end must be B (the edit refused, or came first and was replaced), or B
with skyvale added (the edit came after). A with skyvale added is a lost update: the writer's
change was overwritten by a copy of the older file, or written to a file no longer in place.
Anything else is a torn file. Prints one table, the goal beside it; exit status 1 on any lost
update, torn file or copy left behind.

    scripts/soak --list [--rounds N]    N rounds of each writer (default 2000)
"""

import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from shared.usage import Parser

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# A file as the settings dialog writes it, a few kilobytes like the daemon's own, and the other
# writer's version of it: another timeout and another program.
PROGRAMS = "".join(f"\t\t\t\thack{n} --root\t\t\t\t    \\n\\\n" for n in range(60))
A = ("# XScreenSaver Preferences File\ntimeout:\t0:10:00\nmode:\t\trandom\n\nprograms:\t\t\\\n"
     + PROGRAMS + "\t\t\t\tmaze --root\t\t\t\t    \\n\n\n\npointerHysteresis:  10\n")
B = A.replace("0:10:00", "0:25:00").replace("maze --root", "qix --root ")
WRITERS = ("rename", "in-place", "held-open")
# How long the held-open writer keeps the file open before it writes.
HOLD = 0.1


# The edit's refusals when another program writes the file meanwhile.
REFUSALS = (b"changed while it was read", b"is open for writing in another program",
            b"was rewritten by another program")


def build():
    subprocess.run(["cmake", "--preset", "native", "--log-level=WARNING"], cwd=ROOT, check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", "--preset", "native", "--target",
                    "skyvale-add-to-xscreensaver", "-j4"], cwd=ROOT, check=True,
                   stdout=subprocess.DEVNULL)
    return os.path.join(ROOT, "build", "native", "skyvale-add-to-xscreensaver")


def write_file(path, text):
    with open(path, "w") as f:
        f.write(text)


def edited(program, text, folder):
    """The edit's result for text, run alone."""
    home = tempfile.mkdtemp(dir=folder)
    write_file(os.path.join(home, ".xscreensaver"), text)
    subprocess.run([program], env={"HOME": home}, check=True, stdout=subprocess.DEVNULL)
    with open(os.path.join(home, ".xscreensaver")) as f:
        result = f.read()
    shutil.rmtree(home)
    return result


def other_writer(kind, path):
    if kind == "rename":
        write_file(path + ".new", B)
        os.rename(path + ".new", path)
        return
    if kind == "held-open":
        with open(path, "r+") as f:
            f.read()
            time.sleep(HOLD)
            f.seek(0)
            f.truncate()
            f.write(B)
        return
    half = len(B) // 2
    with open(path, "w") as f:
        f.write(B[:half])
        f.flush()
        f.write(B[half:])


def swap_time(program, folder):
    """The median time from the edit's start until its copy replaces the file, in seconds: the
    span in which another writer can meet it (the edit then still waits a moment)."""
    times = []
    for _ in range(21):
        home = tempfile.mkdtemp(dir=folder)
        path = os.path.join(home, ".xscreensaver")
        write_file(path, A)
        inode = os.stat(path).st_ino
        start = time.monotonic()
        edit = subprocess.Popen([program], env={"HOME": home}, stdout=subprocess.DEVNULL)
        while edit.poll() is None and os.stat(path).st_ino == inode:
            pass
        times.append(time.monotonic() - start)
        edit.wait()
        shutil.rmtree(home)
    return statistics.median(times)


def main():
    parser = Parser(description=__doc__)
    parser.add_argument("--rounds", type=int, default=2000, help="rounds of each writer")
    parser.add_argument("--program", help="the edit to run (default: the native build's)")
    args = parser.parse_args()
    if args.rounds < 1:
        parser.error("--rounds takes a number of at least 1")
    program = os.path.abspath(args.program) if args.program else build()
    random.seed(1)
    failed = False
    with tempfile.TemporaryDirectory(prefix="soak-list.") as folder:
        expected = {B: "kept", edited(program, B, folder): "kept"}
        lost = edited(program, A, folder)
        span = 1.5 * swap_time(program, folder)
        print(f"the writer starts 0 to {span * 1000:.1f} ms after the edit, 1.5 times the time "
              "until the edit's copy replaces the file\n")
        print("| writer | rounds | added | refused | lost updates | torn files | copies left |"
              " goal |")
        print("|---|---|---|---|---|---|---|---|")
        for kind in WRITERS:
            counts = {"added": 0, "refused": 0, "lost": 0, "torn": 0, "left": 0}
            for _ in range(args.rounds):
                home = tempfile.mkdtemp(dir=folder)
                path = os.path.join(home, ".xscreensaver")
                write_file(path, A)
                pause = random.uniform(0, span)
                edit = subprocess.Popen([program], env={"HOME": home},
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                time.sleep(pause)
                other_writer(kind, path)
                err = edit.communicate()[1]
                counts["refused" if edit.returncode else "added"] += 1
                with open(path) as f:
                    final = f.read()
                if final == lost:
                    counts["lost"] += 1
                elif final not in expected:
                    counts["torn"] += 1
                if any(".skyvale-" in name for name in os.listdir(home)):
                    counts["left"] += 1
                if edit.returncode and not any(
                        words in err for words in REFUSALS):
                    print(f"an unexpected refusal: {err.decode(errors='replace').strip()}")
                    failed = True
                shutil.rmtree(home)
            bad = counts["lost"] + counts["torn"] + counts["left"]
            failed = failed or bad > 0
            print(f"| {kind} | {args.rounds} | {counts['added']} | {counts['refused']} | "
                  f"{counts['lost']} | {counts['torn']} | {counts['left']} | 0 lost, 0 torn, "
                  f"0 left |")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
