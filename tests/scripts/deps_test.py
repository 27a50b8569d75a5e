#!/usr/bin/env python3
"""scripts/deps on a brand-new machine, played by stand-ins for dpkg-query, dpkg, apt-get,
locale and sudo on the PATH: nothing is installed and no foreign architecture is known. Every
architecture that a package of its list is named with (wine32:i386, libx11-dev:arm64, ...)
must be added before the package lists are fetched, and every package asked for in one
install; a second run, on a machine where all is there, installs nothing.

    deps_test.py SOURCE-FOLDER
"""

import os
import stat
import subprocess
import sys
import tempfile

# Each stand-in writes its arguments to the log, one call a line, and keeps the machine's
# state (the foreign architectures, whether the packages are in) in the state folder.
STANDINS = {
    "dpkg-query": """[ -e "$STATE/installed" ] && printf 'install ok installed' && exit 0
exit 1""",
    "dpkg": """echo "dpkg $*" >>"$STATE/log"
case "$1" in
--print-foreign-architectures) cat "$STATE/architectures" 2>/dev/null || true ;;
--add-architecture) echo "$2" >>"$STATE/architectures" ;;
esac""",
    "apt-get": """echo "apt-get $*" >>"$STATE/log"
case " $* " in *" install "*) touch "$STATE/installed" ;; esac""",
    "locale": "echo C.utf8; echo ja_JP.utf8",
    "sudo": 'exec "$@"',
}


def run(deps, folder, state):
    path = os.path.join(folder, "bin") + os.pathsep + os.environ["PATH"]
    return subprocess.run([deps], capture_output=True, text=True,
                          env=dict(os.environ, PATH=path, STATE=state))


def main():
    deps = os.path.join(os.path.abspath(sys.argv[1]), "scripts", "deps")
    problems = []
    with tempfile.TemporaryDirectory() as folder:
        os.mkdir(os.path.join(folder, "bin"))
        state = os.path.join(folder, "state")
        os.mkdir(state)
        for name, body in STANDINS.items():
            path = os.path.join(folder, "bin", name)
            with open(path, "w") as f:
                f.write("#!/bin/sh\n" + body + "\n")
            os.chmod(path, stat.S_IRWXU)
        done = run(deps, folder, state)
        if done.returncode != 0:
            problems.append(f"the first run gave status {done.returncode}: {done.stderr}")
        with open(os.path.join(state, "log")) as f:
            calls = f.read().splitlines()
        installs = [c.split()[1:] for c in calls if c.startswith("apt-get ") and " install " in c]
        asked = [word for call in installs for word in call if not word.startswith("-")
                 and word != "install"]
        wanted = sorted({word.split(":", 1)[1] for word in asked if ":" in word})
        update = next((i for i, c in enumerate(calls) if c.startswith("apt-get update")), None)
        if len(installs) != 1 or not asked:
            problems.append(f"not one install of the missing packages: {installs}")
        if update is None:
            problems.append("the package lists were not fetched")
        if not wanted:
            problems.append("no package of another architecture was asked for")
        for architecture in wanted:
            added = f"dpkg --add-architecture {architecture}"
            if added not in calls:
                problems.append(f"{architecture} never added, though packages of it are asked "
                                "for: apt-get would not find them")
            elif update is not None and calls.index(added) > update:
                problems.append(f"{architecture} added after the package lists were fetched")
        before = len(calls)
        again = run(deps, folder, state)
        with open(os.path.join(state, "log")) as f:
            later = f.read().splitlines()[before:]
        if again.returncode != 0 or any(c.startswith(("apt-get", "dpkg --add")) for c in later):
            problems.append(f"the second run did more than look: {later}, {again.stderr}")
    for problem in problems:
        print(f"FAIL {problem}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
