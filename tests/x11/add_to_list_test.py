#!/usr/bin/env python3
"""skyvale-add-to-xscreensaver on real files: what it writes, and what it refuses to touch.

    add_to_list_test.py PROGRAM LIST_WRITER [writers]

Each case gets a fresh HOME. When the tests run as root, the program runs as an unprivileged
user, as a user would run it, so that file ownership and permissions mean what they mean for a
user. Whatever happens, no copy may be left beside the file and a refused file keeps its bytes.
LIST_WRITER (ListWriter.c) is preloaded where another program writes the file during the edit.
With writers, only the cases where another program writes the file during the edit, which an
emulated program cannot start (they show as skipped under an emulator); without it, every other
case.
"""

import fcntl
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                                "lib"))
from shared import skips  # noqa: E402
from shared.emulator import Emulator  # noqa: E402

NOBODY = 65534
AS_ROOT = os.geteuid() == 0
NEW_LINE = "\t\t\t\tskyvale --root\t\t\t\t    \\n\n"
WRITTEN = ("# XScreenSaver Preferences File\nmode:\t\trandom\n\nprograms:\t\t\\\n"
           "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
           "-\t\t\t\tpyro --root\t\t\t\t    \\n\n\n\npointerHysteresis:  10\n")
ADDED = WRITTEN.replace("pyro --root\t\t\t\t    \\n\n",
                        "pyro --root\t\t\t\t    \\n\\\n" + NEW_LINE)

failures = []


def fail(message):
    failures.append(message)
    print(f"FAIL {message}", flush=True)


def user_ids():
    return (NOBODY, NOBODY) if AS_ROOT else (os.getuid(), os.getgid())


def run(program, home, *args, env_home=None, extra=None):
    env = {"PATH": "/usr/bin:/bin", "HOME": home if env_home is None else env_home}
    env.update(extra or {})
    # A cross build's program runs through its emulator.
    emulator = Emulator()
    env = emulator.environment(env)
    command = [*emulator.words, program, *args]
    if AS_ROOT:
        command = ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups",
                   *command]
    try:
        return subprocess.run(command, env=env, capture_output=True, text=True, timeout=10)
    except subprocess.TimeoutExpired:
        fail(f"{' '.join(args) or 'a run'} in {home} hung")
        return None


def give(path):
    uid, gid = user_ids()
    os.lchown(path, uid, gid)


def write(path, text, mode=0o644, owned=True):
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, mode)
    if owned:
        give(path)


def read(path):
    with open(path) as f:
        return f.read()


def leftovers(home):
    return [name for name in os.listdir(home) if ".skyvale-" in name and name not in KEPT]


# Copies that must stay: another run's, still at work, and a name the program never makes.
KEPT = (".xscreensaver.skyvale-inUse1", ".xscreensaver.skyvale-short")


# Each case: (name, prepare(home) -> path of the settings file, expected status, the stdout or
# stderr words that must show, check(home, path) -> problem or None).

def missing(home):
    return os.path.join(home, ".xscreensaver")


def check_created(home, path):
    if read(path) != "programs:\t\\\n" + NEW_LINE:
        return f"made {read(path)!r}"
    mode = stat.S_IMODE(os.stat(path).st_mode)
    if mode != 0o644:
        return f"made with mode {mode:o}, not 644 (umask 022)"
    return None


def written(home):
    path = os.path.join(home, ".xscreensaver")
    write(path, WRITTEN, 0o600)
    return path


def check_added(home, path):
    if read(path) != ADDED:
        return f"wrote {read(path)!r}"
    mode = stat.S_IMODE(os.stat(path).st_mode)
    if mode != 0o600:
        return f"the mode became {mode:o}, not the file's 600"
    return None


def listed(home):
    path = os.path.join(home, ".xscreensaver")
    write(path, ADDED, 0o600)
    os.utime(path, (1000000000, 1000000000))
    return path


def check_untouched(text):
    def check(home, path):
        now = read(path)
        if now != text:
            return f"changed to {now!r}" if len(now) < 1000 else f"changed, to {len(now)} bytes"
        return None
    return check


def check_listed_untouched(home, path):
    if os.stat(path).st_mtime != 1000000000:
        return "rewrote a file that lists skyvale already"
    return check_untouched(ADDED)(home, path)


def symlink(home):
    target = os.path.join(home, "dotfiles-xscreensaver")
    write(target, WRITTEN)
    path = os.path.join(home, ".xscreensaver")
    os.symlink(target, path)
    give(path)
    return path


def check_symlink(home, path):
    if not os.path.islink(path):
        return "the symbolic link was replaced"
    return check_untouched(WRITTEN)(home, os.path.join(home, "dotfiles-xscreensaver"))


def folder(home):
    path = os.path.join(home, ".xscreensaver")
    os.mkdir(path)
    give(path)
    return path


def check_folder(home, path):
    return None if os.path.isdir(path) and not os.listdir(path) else "the folder changed"


def pipe(home):
    path = os.path.join(home, ".xscreensaver")
    os.mkfifo(path)
    give(path)
    return path


def check_pipe(home, path):
    return None if stat.S_ISFIFO(os.lstat(path).st_mode) else "the pipe was replaced"


def two_lists(home):
    path = os.path.join(home, ".xscreensaver")
    write(path, "programs: maze\\n\nprograms: qix\\n\n")
    return path


def others(home):
    path = os.path.join(home, ".xscreensaver")
    write(path, WRITTEN, owned=False)
    return path


def read_only_home(home):
    path = os.path.join(home, ".xscreensaver")
    write(path, WRITTEN)
    os.chmod(home, 0o555)
    return path


def too_large(home):
    path = os.path.join(home, ".xscreensaver")
    write(path, WRITTEN + "#" * ((1 << 20) - len(WRITTEN)) + "\n")
    return path


def largest(home):
    path = os.path.join(home, ".xscreensaver")
    write(path, "#" * ((1 << 20) - 1) + "\n")
    return path


def check_largest(home, path):
    return None if read(path).endswith("\n" + "programs:\t\\\n" + NEW_LINE) else "not added"


HELD = []


def copies_left(home):
    """Copies that killed runs left beside the file, one that a live run holds, and a name that
    only looks alike."""
    path = written(home)
    for name in (".xscreensaver.skyvale-Ab3dE9", ".xscreensaver.skyvale-000000") + KEPT:
        write(os.path.join(home, name), "half a copy")
    held = open(os.path.join(home, KEPT[0]))
    fcntl.flock(held, fcntl.LOCK_EX)
    HELD.append(held)
    return path


def check_copies_left(home, path):
    problem = check_added(home, path)
    for held in HELD:
        held.close()
    HELD.clear()
    if problem:
        return problem
    for name in KEPT:
        if not os.path.exists(os.path.join(home, name)):
            return f"removed {name}"
    for name in KEPT:
        os.remove(os.path.join(home, name))
    return None


CASES = [
    ("no file yet", missing, 0, "added \"skyvale --root\"", check_created),
    ("the largest file it reads", largest, 0, "added", check_largest),
    ("a file too large", too_large, 1, "too large",
     check_untouched(WRITTEN + "#" * ((1 << 20) - len(WRITTEN)) + "\n")),
    ("copies left by killed runs", copies_left, 0, "added", check_copies_left),
    ("a file the settings dialog wrote", written, 0, "added", check_added),
    ("listed already", listed, 0, "already", check_listed_untouched),
    ("a symbolic link", symlink, 1, "symbolic link", check_symlink),
    ("a folder", folder, 1, "not a regular file", check_folder),
    ("a named pipe", pipe, 1, "not a regular file", check_pipe),
    ("two lists", two_lists, 1, "two programs lists",
     check_untouched("programs: maze\\n\nprograms: qix\\n\n")),
]
if AS_ROOT:
    # Only where the program can run as another user than the file's owner, and where the
    # folder's permissions bind it.
    CASES += [
        ("another user's file", others, 1, "belongs to another user", check_untouched(WRITTEN)),
        ("a home folder it cannot write", read_only_home, 1, "no new copy beside it",
         check_untouched(WRITTEN)),
    ]


# Another program writes the file during the edit, through LIST_WRITER: (name, prepare, the
# moment, the way it writes, what it writes). Each time the edit must refuse and keep the other
# program's file.
THEIRS = WRITTEN.replace("pyro", "qix ")
WRITER_CASES = [
    ("a file made meanwhile", missing, "fsync", "rename", THEIRS),
    ("rewritten by rename meanwhile", written, "fsync", "rename", THEIRS),
    ("rewritten in place meanwhile", written, "fsync", "in-place", THEIRS + "fade: False\n"),
    # The same size and times: only the bytes differ, on a file system that can swap two names
    # and on one that cannot, where the look before the rename is the only one.
    ("rewritten in place meanwhile, its times kept", written, "fsync", "same-time", THEIRS),
    ("the same where names cannot be swapped", written, "fsync", "same-time-no-swap", THEIRS),
    # Between the last look and the replacement.
    ("rewritten by rename after the last look", written, "last-look", "rename", THEIRS),
    ("rewritten in place after the last look", written, "last-look", "in-place", THEIRS),
    ("written in place through the old file after the swap", written, "settle", "in-place",
     THEIRS),
    # Its bytes end as they were, but what was read may be torn.
    ("written while it was read", written, "read", "put-back", THEIRS),
    # A second run, started while the first is between its copy and its rename, adds skyvale
    # itself, and the first one then finds the change.
    ("a second run meanwhile", written, "fsync", "run", None),
    # A program that opens the file during the edit, reads it and writes it back through the
    # same descriptor 100 ms later, longer than any look the edit takes: its open waits on the
    # edit's lease, which the edit gives up.
    ("opened during the edit, written through it 100 ms later", written, "fsync", "hold", THEIRS),
    ("the same, opened after the last look", written, "last-look", "hold", THEIRS),
    ("the same, opened through the old file after the swap", written, "settle", "hold", THEIRS),
    # A copy made from the old file and renamed in just after the swap: its change stands, and
    # the edit must not say that it added skyvale.
    ("renamed over just after the swap", written, "swapped", "rename", THEIRS,
     {"status": "rewritten by another program"}),
    # Where the file system gives no lease, the times and bytes still tell.
    ("rewritten in place meanwhile, no lease", written, "fsync", "in-place", THEIRS,
     {"SKYVALE_WRITER_NO_LEASE": "1"}),
    ("rewritten in place after the last look, no lease", written, "last-look", "in-place",
     THEIRS, {"SKYVALE_WRITER_NO_LEASE": "1"}),
    ("written through the old file after the swap, no lease", written, "settle", "in-place",
     THEIRS, {"SKYVALE_WRITER_NO_LEASE": "1"}),
    ("the same where names cannot be swapped, no lease", written, "fsync", "same-time-no-swap",
     THEIRS, {"SKYVALE_WRITER_NO_LEASE": "1"}),
]


def run_beside_a_live_copy(copy, writer, top):
    """A run that finds another run's copy still in use leaves it alone."""
    home = os.path.join(top, "live-copy")
    os.mkdir(home, 0o755)
    give(home)
    path = written(home)
    marker = os.path.join(top, "paused")
    env = {"PATH": "/usr/bin:/bin", "HOME": home, "LD_PRELOAD": writer,
           "SKYVALE_WRITER_AT": "fsync", "SKYVALE_WRITER_HOW": "pause",
           "SKYVALE_WRITER_PATH": path, "SKYVALE_WRITER_TEXT": marker}
    emulator = Emulator()
    env = emulator.environment(env)
    command = [*emulator.words, copy]
    if AS_ROOT:
        os.chmod(top, 0o777)
        command = ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups",
                   *command]
    first = subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             text=True)
    try:
        for _ in range(2000):
            if os.path.exists(marker) or first.poll() is not None:
                break
            time.sleep(0.005)
        copies = leftovers(home)
        if not os.path.exists(marker) or len(copies) != 1:
            fail(f"a live copy: the first run did not pause with its copy ({copies})")
            return
        # Meanwhile the settings dialog lists skyvale, and a second run finds it there.
        write(path + ".dialog", ADDED)
        os.rename(path + ".dialog", path)
        second = run(copy, home)
        if second is None or second.returncode != 0 or "already" not in second.stdout:
            fail(f"a live copy: the second run gave {second and second.stdout!r}")
        if leftovers(home) != copies:
            fail(f"a live copy: the second run removed the first one's copy")
    finally:
        if os.path.exists(marker):
            os.remove(marker)
        out, err = first.communicate(timeout=20)
        os.chmod(top, 0o755)
    if first.returncode != 1 or "changed while it was read" not in err or read(path) != ADDED:
        fail(f"a live copy: the first run gave status {first.returncode}, {err!r}")
    if leftovers(home):
        fail(f"a live copy: left {leftovers(home)}")


def run_held_cases(copy, top):
    """A program that has the file open for writing when the edit starts: the edit waits for it
    to close the file, up to a second, and then edits what it wrote, or gives up."""
    theirs_added = ADDED.replace("pyro", "qix ")
    for name, hold, status, words, expected in (
            ("held open for writing for a moment, then written through it", 0.3, 0, "added",
             theirs_added),
            ("held open for writing past the edit's wait", 2.5, 1,
             "is open for writing in another program", THEIRS)):
        home = os.path.join(top, "held-" + name.split()[-1])
        os.mkdir(home, 0o755)
        give(home)
        path = written(home)
        with open(path, "r+") as held:
            held.read()
            edit = Popen(copy, home)
            time.sleep(hold)
            # It waits while the file is held, and gives up after about a second.
            gave_up = edit.poll() is not None
            held.seek(0)
            held.truncate()
            held.write(THEIRS)
        out, err = edit.communicate(timeout=20)
        shown = out if status == 0 else err
        if edit.returncode != status or words not in shown:
            fail(f"{name}: status {edit.returncode}, stdout {out!r}, stderr {err!r}")
        if read(path) != expected:
            fail(f"{name}: the file became {read(path)!r}")
        if gave_up != (status == 1):
            fail(f"{name}: {'gave up' if gave_up else 'still waited'} after {hold} s")
        if leftovers(home):
            fail(f"{name}: left {leftovers(home)}")


def Popen(program, home):
    env = {"PATH": "/usr/bin:/bin", "HOME": home}
    emulator = Emulator()
    env = emulator.environment(env)
    command = [*emulator.words, program]
    if AS_ROOT:
        command = ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups",
                   *command]
    return subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            text=True)


def run_writer_cases(copy, writer, top):
    """The cases where another program writes the file during the edit (the writers group)."""
    for number, (name, prepare, at, how, theirs, *more) in enumerate(WRITER_CASES):
        more = dict(more[0]) if more else {}
        words = more.pop("status", "changed while it was read")
        home = os.path.join(top, f"writer{number}")
        os.mkdir(home, 0o755)
        give(home)
        path = prepare(home)
        before = read(path) if os.path.exists(path) else None
        if theirs is None:
            theirs = copy
        done = run(copy, home, extra={
            "LD_PRELOAD": writer, "SKYVALE_WRITER_AT": at, "SKYVALE_WRITER_HOW": how,
            "SKYVALE_WRITER_PATH": path, "SKYVALE_WRITER_TEXT": theirs,
            **({"SKYVALE_WRITER_FROZEN": "1"} if how.startswith("same-time") else {}),
            **({"SKYVALE_WRITER_NO_SWAP": "1", "SKYVALE_WRITER_HOW": "same-time"}
               if how.endswith("no-swap") else {}), **more})
        if done is None:
            continue
        if done.returncode != 1 or words not in done.stderr or (done.stdout and how != "run"):
            fail(f"{name}: status {done.returncode}, stdout {done.stdout!r}, "
                 f"stderr {done.stderr!r}")
        expected = {"put-back": before, "run": ADDED}.get(how, theirs)
        if read(path) != expected:
            fail(f"{name}: the file became {read(path)!r}")
        if leftovers(home):
            fail(f"{name}: left {leftovers(home)}")


def main():
    if len(sys.argv) not in (3, 4) or sys.argv[3:] not in ([], ["writers"]):
        print(__doc__, file=sys.stderr)
        return 2
    program = os.path.abspath(sys.argv[1])
    writer = os.path.abspath(sys.argv[2])
    writers = sys.argv[3:] == ["writers"]
    if writers and Emulator().words:
        # The other program runs on a thread of the edit's process, and under qemu's user mode
        # with the cross build's C library a new thread never starts; a second run is started
        # from inside the first, by path, which no emulator takes without the kernel's binfmt
        # handler. The lease and the looks are the kernel's and the same code's on every target.
        skips.skip("another program writing during the edit: the emulated program can start "
                   "no thread and no second run")
    os.umask(0o022)
    with tempfile.TemporaryDirectory(prefix="add-to-list.") as top:
        os.chmod(top, 0o755)
        # The program may lie where the unprivileged user cannot reach it.
        copy = os.path.join(top, "skyvale-add-to-xscreensaver")
        shutil.copy(program, copy)
        os.chmod(copy, 0o755)
        if writers:
            run_writer_cases(copy, writer, top)
            return finish()
        for number, (name, prepare, status, words, check) in enumerate(CASES):
            home = os.path.join(top, f"home{number}")
            os.mkdir(home, 0o755)
            give(home)
            path = prepare(home)
            done = run(copy, home)
            if done is None:
                continue
            shown = done.stdout if status == 0 else done.stderr
            if done.returncode != status or words not in shown or shown.count("\n") != 1:
                fail(f"{name}: status {done.returncode}, stdout {done.stdout!r}, "
                     f"stderr {done.stderr!r}")
            os.chmod(home, 0o755)
            problem = check(home, path)
            if problem:
                fail(f"{name}: {problem}")
            if leftovers(home):
                fail(f"{name}: left {leftovers(home)}")
            if status == 0 and name not in ("listed already", "the largest file it reads"):
                # A second run finds it there and leaves the file as it is (the largest file
                # has grown past the limit).
                before = read(path)
                again = run(copy, home)
                if again is None or again.returncode != 0 or "already" not in again.stdout \
                        or read(path) != before:
                    fail(f"{name}: the second run gave {again and again.stdout!r}")

        run_held_cases(copy, top)

        # A file system that gives no lease: the edit goes on without one.
        home = os.path.join(top, "no-lease")
        os.mkdir(home, 0o755)
        give(home)
        path = written(home)
        done = run(copy, home, extra={"LD_PRELOAD": writer, "SKYVALE_WRITER_NO_LEASE": "1"})
        if done is None or done.returncode != 0 or "added" not in done.stdout \
                or check_added(home, path) or leftovers(home):
            fail(f"no lease: status {done and done.returncode}, {done and done.stderr!r}, "
                 f"{check_added(home, path)}")
        run_beside_a_live_copy(copy, writer, top)

        # The command line: --help, and anything else refused before any file is looked at.
        home = os.path.join(top, "options")
        os.mkdir(home, 0o755)
        give(home)
        # Bad input gives status 1, as it does for skyvale, with one line naming the word.
        for args, status, shown in ((["--help"], 0, "usage: skyvale-add-to-xscreensaver"),
                                    (["--version"], 0, "skyvale-add-to-xscreensaver 1."),
                                    (["--bogus"], 1, "unknown option: --bogus (see --help)"),
                                    (["--help", "x"], 1, "unexpected word: x"),
                                    (["--version", "-h"], 1, "unknown option: -h"),
                                    (["x\x1b]0;t\x07"], 1, "unexpected word: x\\x1B]0;t\\x07"),
                                    ([""], 1, 'unexpected word: ""')):
            done = run(copy, home, *args)
            output = done and (done.stdout if status == 0 else done.stderr)
            if done is None or done.returncode != status or os.listdir(home) \
                    or not output.startswith(shown) and f": {shown}" not in output \
                    or status and output.count("\n") != 1:
                fail(f"{' '.join(args)}: status {done and done.returncode}, {output!r}, "
                     f"{os.listdir(home)}")
        done = run(copy, home, env_home="relative/home")
        if done is None or done.returncode != 1 or "$HOME" not in done.stderr:
            fail(f"a relative HOME: status {done and done.returncode}, {done and done.stderr!r}")
    return finish()


def finish():
    if failures:
        print(f"{len(failures)} failure(s)", flush=True)
        return 1
    print("add-to-xscreensaver: all passed", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
