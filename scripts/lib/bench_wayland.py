#!/usr/bin/env python3
"""Runs skyvale-wayland on a headless sway with one output at 1920x1080 and at 3840x2160, and
the X11 display skyvale on a window of the same size on a private Xvfb display beside it, in
one run, the two in turn (each round starting with the other), so that both see the same
machine. Prints each one's CPU use as a share of one core (from /proc/PID/stat, after a
warm-up; the median of the rounds) with its server's over the same seconds (sway composites
the client's buffer; the X server copies every rectangle put into the window), and the goal:
the client and sway together use no more than the X11 display and its X server together. The
ticks and frames per second are the programs' own --fps totals. scripts/bench --wayland builds
the programs and runs this.

    scripts/lib/bench_wayland.py [--seconds N] [--rounds N] CLIENT SKYVALE TEST-WINDOW
"""

import os
import re
import signal
import statistics
import subprocess
import sys
import time

from shared.sway import Sway, SwayError
from shared.usage import Parser
from shared.xvfb import Xvfb, XvfbError

SIZES = ["1920x1080", "3840x2160"]
WARM_UP = 2.0


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as file:
        fields = file.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime and stime, fields 14 and 15


def measure(command, env, server_pid, seconds, window=None):
    """The CPU shares of command and of its server over the same seconds, and its stderr."""
    show = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            text=True)
    time.sleep(WARM_UP)
    clock = os.sysconf("SC_CLK_TCK")
    start = time.monotonic()
    used_before, served_before = cpu_ticks(show.pid), cpu_ticks(server_pid)
    time.sleep(seconds)
    used = cpu_ticks(show.pid) - used_before
    served = cpu_ticks(server_pid) - served_before
    elapsed = time.monotonic() - start
    show.send_signal(signal.SIGTERM)
    _, err = show.communicate(timeout=30)
    if window is not None:
        window.stdin.close()
        window.wait(10)
    if show.returncode != 0:
        sys.exit(f"bench_wayland: {command[0]} ended with {show.returncode}: {err.strip()}")
    totals = re.search(r"([\d.]+) ticks/s +([\d.]+) frames/s", err)
    if not totals:
        sys.exit(f"bench_wayland: no --fps totals from {command[0]}: {err.strip()}")
    return (100.0 * used / clock / elapsed, 100.0 * served / clock / elapsed,
            float(totals.group(1)), float(totals.group(2)))


def main():
    parser = Parser(description=__doc__)
    parser.add_argument("--seconds", type=float, default=10.0,
                        help="how long each workload is measured per round, after a 2 s "
                             "warm-up (default 10)")
    parser.add_argument("--rounds", type=int, default=3,
                        help="rounds of all workloads; the median is shown (default 3)")
    parser.add_argument("client")
    parser.add_argument("skyvale")
    parser.add_argument("test_window")
    args = parser.parse_args()

    sways = {}
    try:
        xvfb = Xvfb("3840x2160x24")
    except XvfbError as error:
        sys.exit(f"bench_wayland: {error}")
    results = {(size, kind): [] for size in SIZES for kind in ("wayland", "x11")}
    try:
        for size in SIZES:
            width, height = (int(side) for side in size.split("x"))
            sways[size] = Sway([(width, height, 0, 0, 1)])
        for round_number in range(args.rounds):
            for size in SIZES:
                kinds = ["wayland", "x11"] if round_number % 2 == 0 else ["x11", "wayland"]
                for kind in kinds:
                    if kind == "wayland":
                        sway = sways[size]
                        figures = measure([args.client, "--fps", "--seed", "9"], sway.env,
                                          sway.process.pid, args.seconds)
                    else:
                        window = subprocess.Popen([args.test_window, "window", size],
                                                  env=xvfb.env, stdin=subprocess.PIPE,
                                                  stdout=subprocess.PIPE, text=True)
                        window_id = window.stdout.readline().strip()
                        figures = measure([args.skyvale, "--fps", "--seed", "9", "--scale", "1",
                                           "--window-id", window_id], xvfb.env,
                                          xvfb.process.pid, args.seconds, window)
                    results[(size, kind)].append(figures)
    except SwayError as error:
        sys.exit(f"bench_wayland: {error}")
    finally:
        for sway in sways.values():
            sway.stop()
        xvfb.stop()

    print(f"skyvale-wayland on a headless sway (pixman) with one output of the size, and the X11 "
          f"display on a window of that size on Xvfb, {args.seconds:g} s each after a "
          f"{WARM_UP:g} s warm-up, {args.rounds} rounds in turn; CPU in % of one core, the "
          f"median of the rounds; ticks and frames shown per second the lowest round. Goal: the "
          f"client and sway together use no more than the X11 display and its X server\n")
    print("| size | front end | CPU | its server | sum | ticks/s | frames shown/s | goal |")
    print("|---|---|---|---|---|---|---|---|")
    for size in SIZES:
        sums = {}
        for kind in ("wayland", "x11"):
            rows = results[(size, kind)]
            sums[kind] = statistics.median(client + server for client, server, _, _ in rows)
        for kind, name, server in (("wayland", "skyvale-wayland", "sway"),
                                   ("x11", "skyvale (X11)", "Xvfb")):
            rows = results[(size, kind)]
            client = statistics.median(row[0] for row in rows)
            served = statistics.median(row[1] for row in rows)
            ticks = min(row[2] for row in rows)
            frames = min(row[3] for row in rows)
            goal = ""
            if kind == "wayland":
                met = "met" if sums["wayland"] <= sums["x11"] else "not met"
                goal = f"≤ {sums['x11']:.1f}: {met}"
            print(f"| {size} | {name} | {client:.1f} | {server} {served:.1f} | "
                  f"{sums[kind]:.1f} | {ticks:.1f} | {frames:.1f} | {goal} |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
