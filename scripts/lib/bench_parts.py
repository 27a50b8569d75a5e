#!/usr/bin/env python3
"""Sums one callgrind_annotate listing (on stdin) of skyvale-count-frames' ten counted frames
into instructions per frame: the clear, the launches and the drawing. scripts/bench --callgrind
runs it once for each path.

    callgrind_annotate --threshold=100 OUT | scripts/lib/bench_parts.py PATH
"""

import re
import sys

from shared.usage import Parser


parser = Parser(description=__doc__)
parser.add_argument("path", help="the name printed before the figures: fast or baseline")
args = parser.parse_args()

parts = {"clear": 0, "launch": 0, "drawing": 0}
total = 0
for line in sys.stdin:
    m = re.match(r"\s*([\d,]+) \(\s*[\d.]+%\)\s+(.*)", line)
    if not m:
        continue
    count, name = int(m.group(1).replace(",", "")), m.group(2)
    if "PROGRAM TOTALS" in name:
        total = count
    elif re.search(r"memset|FillRect|FillSpan", name):
        parts["clear"] += count
    elif re.search(r"InitStar|LaunchStar|LaunchBurst|PickBurst|ProjectPoint|Rotate|sincos|s_sin|RandUnit|TruncToScreen|DegToRad|rng::", name):
        parts["launch"] += count
    else:
        parts["drawing"] += count
per = lambda n: f"{n / 10 / 1e6:.2f} M"
print(f"{args.path:9} per frame: total {per(total)}, " + ", ".join(f"{k} {per(v)}" for k, v in parts.items()))
