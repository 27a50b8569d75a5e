#!/usr/bin/env python3
"""Runs skyvale --window-id on a private Xvfb display for a while at 1920x1080 and at 3840x2160
and prints, against the goals, the program's own CPU use as a share of one core (from
/proc/PID/stat, after a warm-up), and the ticks and frames per second that it counted itself
(its --fps totals). scripts/bench --x11 builds the programs and runs this.

    scripts/lib/bench_x11.py [--seconds N] SKYVALE TEST-WINDOW
"""

import argparse
import os
import re
import signal
import subprocess
import sys
import time


class Parser(argparse.ArgumentParser):
    """Usage errors are one line on stderr and exit status 2."""

    def error(self, message):
        sys.stderr.write(f"{self.prog}: {message} (see --help)\n")
        sys.exit(2)


# (size, most CPU in % of one core)
SIZES = [("1920x1080", 20.0), ("3840x2160", 50.0)]
TICK_GOAL = 200.0
FRAME_GOAL = 58.0
WARM_UP = 2.0


def start_xvfb():
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "3840x2160x24", "-noreset",
         "-nolisten", "tcp"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        number = pipe.readline().strip()
    if not number:
        sys.exit("bench_x11: Xvfb did not start")
    return server, dict(os.environ, DISPLAY=":" + number)


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as file:
        fields = file.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime and stime, fields 14 and 15


def measure(skyvale, test_window, env, size, seconds):
    window = subprocess.Popen([test_window, "window", size], env=env, stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, text=True)
    window_id = window.stdout.readline().strip()
    show = subprocess.Popen([skyvale, "--window-id", window_id, "--fps", "--seed", "9"], env=env,
                            stderr=subprocess.PIPE, text=True)
    time.sleep(WARM_UP)
    clock = os.sysconf("SC_CLK_TCK")
    start, used_before = time.monotonic(), cpu_ticks(show.pid)
    time.sleep(seconds)
    used = cpu_ticks(show.pid) - used_before
    elapsed = time.monotonic() - start
    show.send_signal(signal.SIGTERM)
    _, err = show.communicate(timeout=30)
    window.stdin.close()
    window.wait(10)
    totals = re.search(r"([\d.]+) ticks/s +([\d.]+) frames/s", err)
    if show.returncode != 0 or not totals:
        sys.exit(f"bench_x11: skyvale ended with {show.returncode}: {err.strip()}")
    return 100.0 * used / clock / elapsed, float(totals.group(1)), float(totals.group(2))


def main():
    parser = Parser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--seconds", type=float, default=30.0,
                        help="how long each size is measured, after a 2 s warm-up (default 30)")
    parser.add_argument("skyvale")
    parser.add_argument("test_window")
    args = parser.parse_args()

    server, env = start_xvfb()
    rows = []
    try:
        for size, cpu_goal in SIZES:
            cpu, ticks, frames = measure(args.skyvale, args.test_window, env, size, args.seconds)
            rows.append((size, cpu, cpu_goal, ticks, frames))
    finally:
        server.terminate()
        server.wait(10)

    print(f"skyvale --window-id on Xvfb, {args.seconds:g} s per size "
          f"(CPU after a {WARM_UP:g} s warm-up; ticks and frames over the whole run)\n")
    print("| size | CPU, % of one core | goal | ticks/s | goal | frames shown/s | goal |")
    print("|---|---|---|---|---|---|---|")
    for size, cpu, cpu_goal, ticks, frames in rows:
        def met(ok):
            return "met" if ok else "not met"
        print(f"| {size} | {cpu:.1f} | ≤ {cpu_goal:g} ({met(cpu <= cpu_goal)}) | {ticks:.1f} | "
              f"200 ± 1 % ({met(abs(ticks - TICK_GOAL) <= TICK_GOAL / 100)}) | {frames:.1f} | "
              f"≥ {FRAME_GOAL:g} ({met(frames >= FRAME_GOAL)}) |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
