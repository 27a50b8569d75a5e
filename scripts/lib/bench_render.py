#!/usr/bin/env python3
"""Times the whole renderer process against the same run drawn by the oracle: skyvale-render and
skyvale-render-oracle, one after the other, on the same command line (seed 7, 1920x1080, 2000
frames, the last frame to a PPM file in a scratch folder), repeated; writes each run's wall time
to a JSON file for scripts/lib/bench_table.py. scripts/bench runs it.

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

words = ["--seed", "7", "--size", "1920x1080", "--frames", "2000"]
seconds = {"fast": [], "oracle": []}
with tempfile.TemporaryDirectory() as scratch:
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
            sys.exit("bench_render.py: the two renderers wrote different pictures")
with open(args.out, "w") as f:
    json.dump({"command": words, "seconds": seconds}, f)
