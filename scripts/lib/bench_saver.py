#!/usr/bin/env python3
"""Runs the Windows saver full screen under Wine, on a private Xvfb display of each size, and
prints against the goals its own CPU use as a share of one core (from /proc/PID/stat, after a
warm-up) and the ticks per second that it counted itself. Two builds run in the same session,
alternating, pair after pair: the saver as it ships, which sends only what changed, and the
same saver built to send the whole frame on every tick, the cost that the changed tiles save.
scripts/bench --saver builds both and runs this.

With --pinned, a third build takes its turn in every pair: the saver as it ships but on the
pinned engine (cmake/PinnedEngine.cmake), and a second table gives the shipped saver's CPU against it.

    scripts/lib/bench_saver.py [--seconds N] [--pairs N] [--pinned PINNED.scr]
                               CHANGED.scr WHOLE.scr
"""

import os
import statistics
import subprocess
import sys
import tempfile
import time

from shared import wine
from shared.usage import Parser

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# (size, dots per inch, most CPU in % of one core, fewest ticks per second, most CPU as a share
# of the whole-frame present's); None where there is no goal. The last row is a 4K screen
# scaled to 200 %, where each frame pixel goes out as a 2x2 block.
GOALS = [("1280x720", 96, 25.0, None, None), ("1920x1080", 96, 25.0, 100.0, 0.3),
         ("3840x2160", 96, 35.0, 95.0, None), ("3840x2160", 192, None, None, None)]
# The most CPU of the shipped saver as a share of the same saver on the pinned engine.
PINNED_GOALS = {("1920x1080", 96): 0.8}
DESKTOP_KEY = r"HKCU\Control Panel\Desktop"
WARM_UP = 2.0
START_LIMIT = 30.0


def wine_environment(size):
    """A display of this size with a Wine prefix of its own, made on first use and kept."""
    state = os.path.join(ROOT, "build", "bench-saver", size)
    return wine.environment(dict(os.environ, SKYVALE_WINE_STATE=state,
                                 SKYVALE_SCREEN=size + "x24"))


def set_dpi(env, dpi):
    """The prefix's screen at this many dots per inch (96 by removing the setting)."""
    if dpi == 96:
        args = ["reg", "delete", DESKTOP_KEY, "/v", "LogPixels", "/f"]
    else:
        args = ["reg", "add", DESKTOP_KEY, "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(dpi),
                "/f"]
    wine.run(env, ["wine", *args])


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as file:
        fields = file.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime and stime, fields 14 and 15


def counted(path):
    """The saver's own tick count and millisecond clock, as it last wrote them."""
    for _ in range(100):
        with open(path) as file:
            words = file.read().split()
        if len(words) == 2:
            return int(words[0]), int(words[1])
        time.sleep(0.01)  # caught between the file's truncation and its write
    sys.exit("bench_saver: the saver wrote no tick count")


def measure(program, env, seconds):
    """(CPU in % of one core, ticks per second) of one full-screen run."""
    with tempfile.TemporaryDirectory() as folder:
        record = os.path.join(folder, "ticks")
        run_env = dict(env, SKYVALE_BENCH_TICKS_FILE="Z:" + record.replace("/", "\\"))
        saver = subprocess.Popen(["wine", program, "/s"], env=run_env, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            # The first count comes after 100 ticks; then the warm-up.
            deadline = time.monotonic() + START_LIMIT
            while not os.path.exists(record) and time.monotonic() < deadline:
                time.sleep(0.1)
            if not os.path.exists(record):
                sys.exit("bench_saver: the saver did not start (no tick count after %g s)"
                         % START_LIMIT)
            time.sleep(WARM_UP)
            hertz = os.sysconf("SC_CLK_TCK")
            cpu_start, clock_start = cpu_ticks(saver.pid), time.monotonic()
            ticks_start = counted(record)
            time.sleep(seconds)
            cpu_end, clock_end = cpu_ticks(saver.pid), time.monotonic()
            ticks_end = counted(record)
            subprocess.run(["xdotool", "key", "space"], env=env, check=True, timeout=30)
            saver.wait(timeout=30)
        finally:
            if saver.poll() is None:
                saver.kill()
                saver.wait(timeout=30)
    cpu = 100.0 * (cpu_end - cpu_start) / hertz / (clock_end - clock_start)
    rate = 1000.0 * (ticks_end[0] - ticks_start[0]) / max(1, ticks_end[1] - ticks_start[1])
    return cpu, rate


def main():
    parser = Parser(description=__doc__)
    parser.add_argument("--seconds", type=float, default=10.0,
                        help="measured seconds of each run (default 10)")
    parser.add_argument("--pairs", type=int, default=3,
                        help="runs of each build per size, alternating (default 3)")
    parser.add_argument("--pinned", metavar="PINNED.scr",
                        help="the saver on the pinned engine, a third build in every pair")
    parser.add_argument("changed")
    parser.add_argument("whole")
    options = parser.parse_args()
    for program in (options.changed, options.whole, *([options.pinned] if options.pinned else [])):
        if not os.path.isfile(program):
            parser.error(f"no such program: {program}")

    rows = []
    pinned_rows = []
    for size, dpi, cpu_goal, tick_goal, share_goal in GOALS:
        env = wine_environment(size)
        set_dpi(env, dpi)
        try:
            runs = {"changed": [], "whole": [], "pinned": []}
            programs = {"changed": options.changed, "whole": options.whole,
                        "pinned": options.pinned}
            for pair in range(options.pairs):
                # Each pair in the other order, so that neither build always goes first.
                order = ["changed", "whole"] if pair % 2 == 0 else ["whole", "changed"]
                if options.pinned:
                    # The pinned build right before or after the shipped one, by turns.
                    at = order.index("changed") + (pair // 2) % 2
                    order.insert(at, "pinned")
                for build in order:
                    runs[build].append(measure(programs[build], env, options.seconds))
        finally:
            set_dpi(env, 96)
            wine.stop(env)
        changed_cpu = statistics.median(cpu for cpu, _ in runs["changed"])
        changed_rate = statistics.median(rate for _, rate in runs["changed"])
        whole_cpu = statistics.median(cpu for cpu, _ in runs["whole"])
        whole_rate = statistics.median(rate for _, rate in runs["whole"])
        label = size if dpi == 96 else f"{size} at {dpi * 100 // 96} %"
        if options.pinned:
            pinned_rows.append((label, changed_cpu,
                                statistics.median(cpu for cpu, _ in runs["pinned"]),
                                statistics.median(a[0] / b[0] for a, b in
                                                  zip(runs["changed"], runs["pinned"]) if b[0] > 0),
                                PINNED_GOALS.get((size, dpi))))
        rows.append((label, changed_cpu, changed_rate, whole_cpu, whole_rate, cpu_goal, tick_goal,
                     share_goal))

    def met(ok):
        return "met" if ok else "MISSED"

    print(f"Windows saver under Wine, median of {options.pairs} alternating runs of "
          f"{options.seconds:g} s per build")
    print()
    print("| size | CPU, % of one core | goal | ticks/s | goal | whole frame: CPU | ticks/s "
          "| CPU against whole frame | goal |")
    print("|---|---|---|---|---|---|---|---|---|")
    for size, cpu, rate, whole_cpu, whole_rate, cpu_goal, tick_goal, share_goal in rows:
        share = cpu / whole_cpu if whole_cpu > 0 else float("inf")
        cpu_text = f"≤ {cpu_goal:g} ({met(cpu <= cpu_goal)})" if cpu_goal else "-"
        tick_text = f"≥ {tick_goal:g} ({met(rate >= tick_goal - 0.5)})" if tick_goal else "-"
        share_text = f"≤ {share_goal:g} ({met(share <= share_goal)})" if share_goal else "-"
        print(f"| {size} | {cpu:.1f} | {cpu_text} | {rate:.1f} | "
              f"{tick_text} | {whole_cpu:.1f} | {whole_rate:.1f} | {share:.2f} | {share_text} |")
    if pinned_rows:
        print()
        print("The shipped saver against the same saver on the pinned engine, their runs side by "
              "side in every pair; the ratio is the median of the pairs' own")
        print()
        print("| size | CPU, % of one core | on the pinned engine | ratio | goal |")
        print("|---|---|---|---|---|")
        for size, cpu, pinned_cpu, ratio, goal in pinned_rows:
            goal_text = f"≤ {goal:g} ({met(ratio <= goal)})" if goal else "-"
            print(f"| {size} | {cpu:.1f} | {pinned_cpu:.1f} | {ratio:.2f} | {goal_text} |")


if __name__ == "__main__":
    main()
