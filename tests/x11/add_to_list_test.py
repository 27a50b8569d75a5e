#!/usr/bin/env python3
"""skyvale-add-to-xscreensaver on real files: what it writes, and what it refuses to touch.

    add_to_list_test.py PROGRAM

Each case gets a fresh HOME. When the tests run as root, the program runs as an unprivileged
user, as a user would run it, so that file ownership and permissions mean what they mean for a
user. Whatever happens, no copy may be left beside the file and a refused file keeps its bytes.
"""

import os
import shutil
import stat
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                                "lib"))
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


def run(program, home, *args, env_home=None):
    env = {"PATH": "/usr/bin:/bin", "HOME": home if env_home is None else env_home}
    # A cross build's program runs through its emulator.
    command = [*Emulator().words, program, *args]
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
    return [name for name in os.listdir(home) if ".skyvale-" in name]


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
        if read(path) != text:
            return f"changed to {read(path)!r}"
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


CASES = [
    ("no file yet", missing, 0, "added \"skyvale --root\"", check_created),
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


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    program = os.path.abspath(sys.argv[1])
    os.umask(0o022)
    with tempfile.TemporaryDirectory(prefix="add-to-list.") as top:
        os.chmod(top, 0o755)
        # The program may lie where the unprivileged user cannot reach it.
        copy = os.path.join(top, "skyvale-add-to-xscreensaver")
        shutil.copy(program, copy)
        os.chmod(copy, 0o755)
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
            if status == 0 and name != "listed already":
                # A second run finds it there and leaves the file as it is.
                before = read(path)
                again = run(copy, home)
                if again is None or again.returncode != 0 or "already" not in again.stdout \
                        or read(path) != before:
                    fail(f"{name}: the second run gave {again and again.stdout!r}")

        # The command line: --help, and anything else refused before any file is looked at.
        home = os.path.join(top, "options")
        os.mkdir(home, 0o755)
        give(home)
        for args, status in ((["--help"], 0), (["--bogus"], 2), (["--help", "x"], 2)):
            done = run(copy, home, *args)
            if done is None or done.returncode != status or os.listdir(home):
                fail(f"{' '.join(args)}: status {done and done.returncode}, {os.listdir(home)}")
        done = run(copy, home, env_home="relative/home")
        if done is None or done.returncode != 1 or "$HOME" not in done.stderr:
            fail(f"a relative HOME: status {done and done.returncode}, {done and done.stderr!r}")
    if failures:
        print(f"{len(failures)} failure(s)", flush=True)
        return 1
    print("add-to-xscreensaver: all passed", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
