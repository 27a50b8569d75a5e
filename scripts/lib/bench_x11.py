#!/usr/bin/env python3
"""Runs skyvale --window-id on a window of a private Xvfb display at 1920x1080 and at 3840x2160
(at 4K also with --scale 2), and fireworkx from xscreensaver-data-extra beside it as the peer,
in one run, each workload in turn and the rounds one after another, so that all of them see the
same machine. Prints each one's CPU use as a share of one core (from /proc/PID/stat, after a
warm-up; the median of the rounds), the X server's over the same seconds (it copies every
rectangle put into the window) and their sum against the goals and against fireworkx's sum at
the same size, and for skyvale the ticks and frames per second that it counted itself (its
--fps totals). scripts/bench --x11 builds the programs and runs this.

With --pinned, the same display built on the pinned engine (cmake/PinnedEngine.cmake) runs beside each
skyvale workload, after it in one round and before it in the next, and a second table gives the CPU of today's build against it, the median
of the rounds' own ratios.

    scripts/lib/bench_x11.py [--seconds N] [--rounds N] [--peer PATH] [--pinned PATH]
                             SKYVALE TEST-WINDOW
"""

import os
import re
import signal
import statistics
import subprocess
import sys
import time

from shared.usage import Parser
from shared.xvfb import Xvfb, XvfbError


# (program, window size, scale, most CPU of the display and its X server together, in % of one
# core; None: the peer, no goal)
WORKLOADS = [
    ("skyvale", "1920x1080", 1, 12.0),
    ("fireworkx", "1920x1080", None, None),
    ("skyvale", "3840x2160", 1, 20.0),
    ("skyvale", "3840x2160", 2, 12.0),
    ("fireworkx", "3840x2160", None, None),
]
# The most CPU of today's build as a share of the pinned engine's, per window size and scale.
PINNED_GOALS = {("1920x1080", 1): 0.75}
TICK_GOAL = 200.0
FRAME_GOAL = 58.0
WARM_UP = 2.0
PEER = "/usr/libexec/xscreensaver/fireworkx"


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as file:
        fields = file.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime and stime, fields 14 and 15


def measure(command, test_window, env, server_pid, size, seconds):
    """The CPU shares of command run on a window of the size and of the X server over the same
    seconds, and the command's stderr."""
    window = subprocess.Popen([test_window, "window", size], env=env, stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, text=True)
    window_id = window.stdout.readline().strip()
    show = subprocess.Popen([*command, "-window-id", window_id], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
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
    window.stdin.close()
    window.wait(10)
    if show.returncode not in (0, -signal.SIGTERM):
        sys.exit(f"bench_x11: {command[0]} ended with {show.returncode}: {err.strip()}")
    return 100.0 * used / clock / elapsed, 100.0 * served / clock / elapsed, err


def main():
    parser = Parser(description=__doc__)
    parser.add_argument("--seconds", type=float, default=15.0,
                        help="how long each workload is measured per round, after a 2 s "
                             "warm-up (default 15)")
    parser.add_argument("--rounds", type=int, default=3,
                        help="rounds of all workloads; the median is shown (default 3)")
    parser.add_argument("--peer", default=PEER,
                        help=f"the peer display (default {PEER}, from xscreensaver-data-extra)")
    parser.add_argument("--pinned", metavar="PATH",
                        help="skyvale built on the pinned engine, run beside each skyvale "
                             "workload")
    parser.add_argument("skyvale")
    parser.add_argument("test_window")
    args = parser.parse_args()
    if not os.access(args.peer, os.X_OK):
        sys.exit(f"bench_x11: no peer at {args.peer} (install xscreensaver-data-extra)")

    try:
        server = Xvfb("3840x2160x24")
    except XvfbError as error:
        sys.exit(f"bench_x11: {error}")
    env = server.env
    cpu = {i: [] for i in range(len(WORKLOADS))}
    served = {i: [] for i in range(len(WORKLOADS))}
    ticks = {i: [] for i in range(len(WORKLOADS))}
    frames = {i: [] for i in range(len(WORKLOADS))}
    pinned = {i: [] for i in range(len(WORKLOADS))}
    try:
        for round_number in range(args.rounds):
            for i, (program, size, scale, _) in enumerate(WORKLOADS):
                if program == "skyvale":
                    command = [args.skyvale, "--fps", "--seed", "9", "--scale", str(scale)]
                else:
                    command = [args.peer]
                # Every other round the pinned build goes first, so neither always follows.
                pinned_first = args.pinned and program == "skyvale" and round_number % 2 == 1
                if pinned_first:
                    share, _, _ = measure([args.pinned, *command[1:]], args.test_window, env,
                                          server.process.pid, size, args.seconds)
                    pinned[i].append(share)
                share, server_share, err = measure(command, args.test_window, env,
                                                   server.process.pid, size, args.seconds)
                cpu[i].append(share)
                served[i].append(server_share)
                if program == "skyvale":
                    totals = re.search(r"([\d.]+) ticks/s +([\d.]+) frames/s", err)
                    if not totals:
                        sys.exit(f"bench_x11: no --fps totals from skyvale: {err.strip()}")
                    ticks[i].append(float(totals.group(1)))
                    frames[i].append(float(totals.group(2)))
                    if args.pinned and not pinned_first:
                        share, _, _ = measure([args.pinned, *command[1:]], args.test_window,
                                              env, server.process.pid, size, args.seconds)
                        pinned[i].append(share)
    finally:
        server.stop()

    def met(ok):
        return "met" if ok else "not met"

    print(f"Each workload on its own window of a 3840x2160 Xvfb display, {args.seconds:g} s "
          f"after a {WARM_UP:g} s warm-up, {args.rounds} rounds in turn; CPU is the median, "
          f"ticks and frames shown per second the lowest round. The X server's CPU is counted "
          f"over the same seconds; the goal is for the sum\n")
    print("| program | window | CPU, % of one core | its X server | sum | goal | against the "
          "peer's sum | ticks/s | goal | frames shown/s | goal |")
    print("|---|---|---|---|---|---|---|---|---|---|---|")
    sums = {i: statistics.median(a + b for a, b in zip(cpu[i], served[i]))
            for i in range(len(WORKLOADS))}
    peer_sum = {size: sums[i] for i, (program, size, _, _) in enumerate(WORKLOADS)
                if program != "skyvale"}
    for i, (program, size, scale, goal) in enumerate(WORKLOADS):
        share, server_share = statistics.median(cpu[i]), statistics.median(served[i])
        name = program if scale is None else f"skyvale --scale {scale}"
        figures = f"| {share:.1f} | {server_share:.1f} | {sums[i]:.1f}"
        if goal is None:
            print(f"| {name} (peer) | {size} {figures} | (peer) | | | | | |")
            continue
        peer = peer_sum.get(size)
        against = f"{peer / sums[i]:.1f}x less ({peer:.1f})" if peer and sums[i] > 0 else ""
        low_ticks, low_frames = min(ticks[i]), min(frames[i])
        print(f"| {name} | {size} {figures} | ≤ {goal:g}: {met(sums[i] <= goal)} | {against} | "
              f"{low_ticks:.1f} | 200 ± 1 %: {met(abs(low_ticks - TICK_GOAL) <= TICK_GOAL / 100)}"
              f" | {low_frames:.1f} | ≥ {FRAME_GOAL:g}: {met(low_frames >= FRAME_GOAL)} |")
    if args.pinned:
        print(f"\nToday's engine against the pinned one: the same display on each, run one "
              f"beside the other, in turns; the ratio is the median of the {args.rounds} rounds' "
              f"own\n")
        print("| program | window | CPU today | CPU pinned | ratio | goal |")
        print("|---|---|---|---|---|---|")
        for i, (program, size, scale, _) in enumerate(WORKLOADS):
            if not pinned[i]:
                continue
            ratio = statistics.median(a / b for a, b in zip(cpu[i], pinned[i]) if b > 0)
            goal = PINNED_GOALS.get((size, scale))
            goal_text = f"≤ {goal:g}: {met(ratio <= goal)}" if goal else "-"
            print(f"| skyvale --scale {scale} | {size} | {statistics.median(cpu[i]):.1f} | "
                  f"{statistics.median(pinned[i]):.1f} | {ratio:.2f} | {goal_text} |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
