#!/usr/bin/env python3
"""scripts/wine-run never holds its set-up lock past its own life: a call whose set-up fails
(wineboot exits 1) leaves nothing that keeps the lock, and the next call goes through at once.
And a wine that dies of SIGSEGV (Wine's own crash, never a program's) is run once more, once.

    wine_run_test.py

Runs against a state folder of its own, with stand-ins for wineboot and wineserver first on
PATH, and a stand-in for wine in the second half. The wineboot stand-in leaves a process behind, as the real one leaves Wine's server and
its helpers, which keeps whatever descriptors it was given; it is ended at the end. The Xvfb
that the first call starts is real, as it is what outlives the call, and is ended too.
"""

import os
import signal
import stat
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__)))), "scripts", "lib"))
from shared import wine  # noqa: E402

# What the wineboot stand-in leaves running: it keeps every descriptor it was given but its output.
LINGER = """sleep 120 </dev/null >/dev/null 2>&1 &
echo $! >>"$SKYVALE_WINE_STATE/lingering"
"""
WINEBOOT = """#!/bin/sh
# Fails the first time; then makes the prefix, as the real one would.
""" + LINGER + """
if [ ! -e "$SKYVALE_WINE_STATE/wineboot-failed" ]; then
    touch "$SKYVALE_WINE_STATE/wineboot-failed"
    exit 1
fi
mkdir -p "$WINEPREFIX" && touch "$WINEPREFIX/system.reg"
"""
WINESERVER = "#!/bin/sh\nexit 0\n"
# Counts its calls; its one argument says how the "program" ends.
WINE = """#!/bin/sh
calls=$(($(cat "$SKYVALE_WINE_STATE/wine-calls" 2>/dev/null || echo 0) + 1))
echo "$calls" >"$SKYVALE_WINE_STATE/wine-calls"
case "$1" in
crash-once) [ "$calls" = 1 ] && { echo first; kill -SEGV $$; }; echo second; exit 3 ;;
crash-always) echo crashed; kill -SEGV $$ ;;
fault) echo faulted; exit 5 ;;
esac
"""
# (the stand-in's argument, the exit status, the output and the number of runs wanted)
CRASHES = [
    ("crash-once", 3, "second\n", 1 + 1),     # Wine's crash: the second run's answer
    ("crash-always", 139, "crashed\n", 2),    # no third run
    ("fault", 5, "faulted\n", 1),             # a program's own fault is its answer
]


def stand_in(folder, name, text):
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, stat.S_IRWXU)


def end_lingering(path):
    try:
        with open(path) as f:
            pids = [int(word) for word in f.read().split()]
    except FileNotFoundError:
        return
    for pid in pids:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


def main():
    if len(sys.argv) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    failures = []
    with tempfile.TemporaryDirectory(prefix="wine-run-lock.") as top:
        tools = os.path.join(top, "bin")
        os.mkdir(tools)
        stand_in(tools, "wineboot", WINEBOOT)
        stand_in(tools, "wineserver", WINESERVER)
        base = dict(os.environ, PATH=tools + os.pathsep + os.environ["PATH"],
                    SKYVALE_WINE_STATE=os.path.join(top, "state"),
                    SKYVALE_DISPLAY_BASE=str(400 + os.getpid() % 200), SKYVALE_SCREEN="64x64x24")
        try:
            try:
                wine.environment(base, timeout=60)
                failures.append("the failing set-up succeeded")
            except subprocess.CalledProcessError as error:
                if error.returncode != 2 or "wineboot failed" not in error.stderr:
                    failures.append(f"the failing set-up gave status {error.returncode}, "
                                    f"{error.stderr!r}")
            try:
                env = wine.environment(base, timeout=30)
                if not env.get("DISPLAY", "").startswith(":"):
                    failures.append(f"the next call gave no display: {env.get('DISPLAY')!r}")
            except subprocess.TimeoutExpired:
                failures.append("the next call waited for the lock: something the failed call "
                                "started holds it")
            except subprocess.CalledProcessError as error:
                failures.append(f"the next call gave status {error.returncode}, "
                                f"{error.stderr!r}")
            stand_in(tools, "wine", WINE)
            calls = os.path.join(top, "state", "wine-calls")
            for program, status, output, runs in CRASHES:
                if os.path.exists(calls):
                    os.remove(calls)
                done = subprocess.run([wine.WINE_RUN, program], env=base, capture_output=True,
                                      text=True, timeout=60)
                with open(calls) as f:
                    made = int(f.read())
                retried = "running crash" in done.stderr
                if (done.returncode, done.stdout, made, retried) != (status, output, runs, runs == 2):
                    failures.append(f"{program}: status {done.returncode}, output {done.stdout!r}, "
                                    f"{made} runs, stderr {done.stderr!r}")
        finally:
            wine.stop(base)
            end_lingering(os.path.join(top, "state", "lingering"))
    for failure in failures:
        print(f"FAIL {failure}", flush=True)
    if failures:
        return 1
    print("wine-run: the lock ends with each call, and Wine's own crash is run again once",
          flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
