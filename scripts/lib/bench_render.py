#!/usr/bin/env python3
"""Times the whole renderer process against the same run drawn by the oracle: skyvale-render and
skyvale-render-oracle, one after the other, on the same command line (seed 7, 2000 frames, the
last frame to a PPM file in a scratch folder, at 1920x1080 and at 3840x2160), repeated; writes
each run's wall time to a JSON file for scripts/lib/bench_table.py, which prints the ratios
beside their goals. scripts/bench runs it.

    scripts/lib/bench_render.py RENDER ORACLE-RENDER OUT.json [--repetitions N]
"""

import json
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from shared.usage import Parser


parser = Parser(description=__doc__)
parser.add_argument("render", help="skyvale-render")
parser.add_argument("oracle", help="skyvale-render-oracle")
parser.add_argument("out", help="the JSON file to write")
parser.add_argument("--repetitions", type=int, default=5, metavar="N")
args = parser.parse_args()
if args.repetitions < 1:
    parser.error("--repetitions needs a count of 1 or more")

SIZES = ["1920x1080", "3840x2160"]
runs = []
with tempfile.TemporaryDirectory() as scratch:
    for size in SIZES:
        words = ["--seed", "7", "--size", size, "--frames", "2000"]
        seconds = {"fast": [], "oracle": []}
        for repetition in range(args.repetitions):
            # The two alternate, and which goes first alternates too.
            order = [("fast", args.render), ("oracle", args.oracle)]
            if repetition % 2:
                order.reverse()
            for name, program in order:
                start = time.monotonic()
                subprocess.run([program, *words, "--out", str(Path(scratch) / f"{name}.ppm")],
                               check=True, stderr=subprocess.DEVNULL)
                seconds[name].append(time.monotonic() - start)
            first = (Path(scratch) / "fast.ppm").read_bytes()
            if first != (Path(scratch) / "oracle.ppm").read_bytes():
                sys.exit(f"bench_render.py: the two renderers wrote different pictures at {size}")
        runs.append({"size": size, "command": words, "seconds": seconds})
with open(args.out, "w") as f:
    json.dump({"runs": runs}, f)
