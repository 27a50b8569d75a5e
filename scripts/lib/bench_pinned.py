#!/usr/bin/env python3
"""Today's engine against the pinned one (cmake/PinnedEngine.cmake): skyvale-bench-pinned's interleaved
times of ComposeFrame and AdvanceFrame at 640x480, 1920x1080 and 3840x2160, and beside them the
instructions of each tick from callgrind, which the machine's load does not move. Each goal is
printed beside its figure. scripts/bench --pinned runs it.

    scripts/lib/bench_pinned.py BENCH-PINNED [--repetitions N] [--ticks N] [--jobs N]
                                [--no-callgrind] [--json FILE]

The callgrind runs (one per size, tick kind and engine) go several at a time, --jobs (6 unless
told); each takes about half a minute.
"""

import concurrent.futures
import json
import os
import re
import subprocess
import sys
import tempfile

from shared.usage import Parser

SIZES = ["640x480", "1920x1080", "3840x2160"]
KINDS = ["compose", "advance"]

# (what, size or None for every size, kind, "ratio" or "instructions", the most it may be)
GOALS = [
    ("ComposeFrame, today / pinned", "1920x1080", "compose", "ratio", 0.5),
    ("ComposeFrame, today / pinned", "3840x2160", "compose", "ratio", 0.5),
    ("AdvanceFrame, today / pinned", None, "advance", "ratio", 0.25),
    ("instructions per composed tick", "1920x1080", "compose", "instructions", 2.4e6),
    ("instructions per advanced tick", None, "advance", "instructions", 0.08e6),
]


def time_engines(program, repetitions, ticks):
    out = subprocess.run([program, "--repetitions", str(repetitions), "--ticks", str(ticks)],
                         check=True, stdout=subprocess.PIPE, text=True).stdout
    rows = {}
    for line in out.splitlines()[1:]:
        size, kind, today, old, ratio, lowest, highest = line.split()
        rows[(size, kind)] = {"today_ms": float(today), "pinned_ms": float(old),
                              "ratio": float(ratio), "lowest": float(lowest),
                              "highest": float(highest)}
    return rows


def count_instructions(program, kind, engine, size, ticks, scratch):
    out = os.path.join(scratch, f"callgrind.{kind}.{engine}.{size}.out")
    result = subprocess.run(
        ["valgrind", "--tool=callgrind", "--instr-atstart=no", f"--callgrind-out-file={out}",
         program, "--count", kind, engine, size, "--ticks", str(ticks)],
        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if result.returncode != 0:
        sys.exit(f"bench_pinned.py: callgrind of {kind} {engine} {size} failed:\n{result.stderr}")
    m = re.search(r"I\s+refs:\s+([\d,]+)", result.stderr)
    if not m:
        sys.exit(f"bench_pinned.py: no instruction count from callgrind:\n{result.stderr}")
    return int(m.group(1).replace(",", "")) / ticks


def mega(n):
    return f"{n / 1e6:.3f} M"


def main():
    parser = Parser(description=__doc__)
    parser.add_argument("program", help="skyvale-bench-pinned")
    parser.add_argument("--repetitions", type=int, default=3, metavar="N")
    parser.add_argument("--ticks", type=int, default=1400, metavar="N")
    parser.add_argument("--jobs", type=int, default=6, metavar="N")
    parser.add_argument("--no-callgrind", action="store_true", help="the times only")
    parser.add_argument("--json", metavar="FILE", help="also write the figures to FILE")
    args = parser.parse_args()
    for name in ("repetitions", "ticks", "jobs"):
        if getattr(args, name) < 1:
            parser.error(f"--{name} needs a count of 1 or more")

    # The times first, on their own; then the counts, several at a time.
    times = time_engines(args.program, args.repetitions, args.ticks)
    instructions = {}
    if not args.no_callgrind:
        with tempfile.TemporaryDirectory() as scratch, \
                concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
            futures = {(size, kind, engine): pool.submit(count_instructions, args.program, kind,
                                                         engine, size, args.ticks, scratch)
                       for size in SIZES for kind in KINDS for engine in ("today", "pinned")}
            for key, future in futures.items():
                instructions[key] = future.result()

    print(f"Seed 7, ticks 601 to {600 + args.ticks}; times are medians of single ticks, both "
          f"engines in one process, ticks interleaved; ratio = today / pinned, the median of "
          f"{args.repetitions} repetitions (lowest .. highest).")
    print()
    header = f"{'size':<10} {'tick':<8} {'today ms':>9} {'pinned ms':>10} {'ratio':>7} " \
             f"{'range':>13}"
    if instructions:
        header += f" {'today instr':>12} {'pinned instr':>13} {'ratio':>6}"
    print(header)
    for size in SIZES:
        for kind in KINDS:
            t = times[(size, kind)]
            line = f"{size:<10} {kind:<8} {t['today_ms']:>9.4f} {t['pinned_ms']:>10.4f} " \
                   f"{t['ratio']:>7.3f} {t['lowest']:>6.3f}..{t['highest']:<6.3f}"
            if instructions:
                a = instructions[(size, kind, "today")]
                b = instructions[(size, kind, "pinned")]
                line += f" {mega(a):>12} {mega(b):>13} {a / b:>6.3f}"
            print(line)
    print()
    print(f"{'goal':<34} {'size':<10} {'figure':>10} {'goal':>10}  met")
    for what, goal_size, kind, measure, most in GOALS:
        for size in SIZES if goal_size is None else [goal_size]:
            if measure == "ratio":
                figure = times[(size, kind)]["ratio"]
                shown, goal = f"{figure:.3f}", f"<= {most}"
            elif instructions:
                figure = instructions[(size, kind, "today")]
                shown, goal = mega(figure), f"<= {most / 1e6:g} M"
            else:
                continue
            print(f"{what:<34} {size:<10} {shown:>10} {goal:>10}  "
                  f"{'yes' if figure <= most else 'no'}")
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"times": {f"{s}/{k}": v for (s, k), v in times.items()},
                       "instructions": {f"{s}/{k}/{e}": v
                                        for (s, k, e), v in instructions.items()}}, f, indent=1)


main()
