#!/usr/bin/env python3
"""Prints the table of a skyvale-bench run (every frame workload, disc and launch, the fast path
beside the baseline, and the frame-speed goals as measured ratios) from its JSON results, and
optionally draws the growth with live stars and with area. scripts/bench runs it.

    scripts/lib/bench_table.py RESULTS.json [--goals GOALS.json] [--render RENDER.json] [--plot FILE]
"""

import json
import re

from shared.usage import Parser

parser = Parser(description=__doc__)
parser.add_argument("results", help="Google Benchmark's JSON output of skyvale-bench")
parser.add_argument("--plot", metavar="FILE", help="also draw the growth plot into FILE (matplotlib)")
parser.add_argument("--goals", metavar="FILE", help="skyvale-bench's JSON output of the Goal/ benchmarks, if apart")
parser.add_argument("--render", metavar="FILE", help="scripts/lib/bench_render.py's timings of the whole renderer")
args = parser.parse_args()
plot = args.plot

with open(args.results) as f:
    data = json.load(f)
runs = {re.sub(r"/(iterations:\d+|manual_time)", "", b["name"]): b for b in data["benchmarks"]}

def get(name, counter):
    run = runs.get(name)
    return None if run is None else run.get(counter)

def cell(value, digits=3):
    return "-" if value is None else f"{value:.{digits}f}"

context = data["context"]
print(f"# skyvale-bench, {context['date']}, {context['num_cpus']} CPUs at {context['mhz_per_cpu']} MHz")
print()
print("| benchmark | unit | fast mean | fast p99 | fast max | baseline mean | baseline p99 | baseline max | fast / baseline |")
print("|---|---|---|---|---|---|---|---|---|")
sizes = ["152x112", "1920x1080", "3840x2160"]
frames = [f"{w}/{s}" for w in ("steady", "full", "empty") for s in sizes] + ["biggest-launch/1920x1080"]
for name in frames:
    f = [get(f"Frame/fast/{name}", c) for c in ("mean_ms", "p99_ms", "max_ms")]
    b = [get(f"Frame/baseline/{name}", c) for c in ("mean_ms", "p99_ms", "max_ms")]
    ratio = f[0] / b[0] if f[0] and b[0] else None
    print(f"| frame {name} | ms | " + " | ".join(cell(v) for v in f + b) + f" | {cell(ratio, 2)} |")
for name in sorted({k.split("/", 2)[2] for k in runs if k.startswith("Stars/")}, key=int):
    f = get(f"Stars/fast/{name}", "mean_ms")
    b = get(f"Stars/baseline/{name}", "mean_ms")
    print(f"| {name} live stars, 1920x1080: clear, step, draw | ms | {cell(f)} | | | {cell(b)} | | | {cell(f / b if f and b else None, 2)} |")
for clip in ("inside", "clipped"):
    for radius in range(7):
        f = get(f"AddDisc/fast/{clip}/{radius}", "ns_per_disc")
        b = get(f"AddDisc/baseline/{clip}/{radius}", "ns_per_disc")
        print(f"| AddDisc radius {radius}, {clip} | ns | {cell(f, 1)} | | | {cell(b, 1)} | | | {cell(f / b if f and b else None, 2)} |")
for pattern in range(1, 12):
    run = runs.get(f"Launch/{pattern}")
    if run:
        label = "default (11-19)" if pattern == 11 else str(pattern)
        print(f"| launch pattern {label}, {int(run['stars'])} stars | us | {cell(run['real_time'], 1)} | | | | | | |")

print()
print("| goal | measured | target | met |")
print("|---|---|---|---|")
def goal(text, value, limit, unit=""):
    if value is None:
        print(f"| {text} | - | {limit}{unit} | - |")
    else:
        print(f"| {text} | {value:.3f}{unit} | {limit}{unit} | {'yes' if value <= limit else 'no'} |")
# The goals: steady frames 601 to 2000 of seed 7, the median frame of each repetition, the two
# paths' repetitions interleaved; the ratio is of the medians over the repetitions.
import statistics
reps = {}
goal_runs = list(data["benchmarks"])
if args.goals:
    with open(args.goals) as f:
        goal_runs += json.load(f)["benchmarks"]
for b in goal_runs:
    if b["name"].startswith("Goal/") and b.get("run_type", "iteration") == "iteration" and "median_ms" in b:
        reps.setdefault(b["run_name"].split("/iterations")[0], []).append(b["median_ms"])
def goal_ratio(size):
    f, b = reps.get(f"Goal/fast/steady/{size}"), reps.get(f"Goal/baseline/steady/{size}")
    if not f or not b:
        return None, ""
    fm, bm = statistics.median(f), statistics.median(b)
    return fm / bm, f"{fm:.3f} / {bm:.3f} ms, {len(f)} repetitions"
for size, limit in (("1920x1080", 0.30), ("3840x2160", 0.12), ("640x480", 0.40)):
    ratio, detail = goal_ratio(size)
    goal(f"steady {size}, fast / oracle, median frame ({detail})", ratio, limit)
# The whole renderer process against the same process drawing through the oracle: 2000 frames
# and the picture written, the ratio of the medians.
RENDER_GOALS = {"1920x1080": 0.12, "3840x2160": 0.065}
if args.render:
    with open(args.render) as f:
        render = json.load(f)
    # A file of an older run holds the one size it timed.
    for run in render.get("runs", [{"size": "1920x1080", "seconds": render.get("seconds")}]):
        seconds = run["seconds"]
        fm, om = statistics.median(seconds["fast"]), statistics.median(seconds["oracle"])
        goal(f"renderer process, {run['size']}, 2000 frames, / oracle's ({fm:.2f} / {om:.2f} s, "
             f"{len(seconds['fast'])} runs)", fm / om, RENDER_GOALS.get(run["size"], 1))
goal("slowest frame, 5,000 steady ticks at 1920x1080", get("Frame/fast/steady/1920x1080", "max_ms"), 5, " ms")
goal("slowest frame, 5,000 full-table ticks at 1920x1080", get("Frame/fast/full/1920x1080", "max_ms"), 5, " ms")

if plot:
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    fig, (left, right) = plt.subplots(1, 2, figsize=(9, 3.4))
    for impl, style in (("fast", "o-"), ("baseline", "s--")):
        points = sorted((int(k.split("/")[2]), v["mean_ms"]) for k, v in runs.items() if k.startswith(f"Stars/{impl}/"))
        left.plot([p[0] for p in points], [p[1] for p in points], style, label=impl)
    left.set_xlabel("live stars (1920x1080)")
    left.set_ylabel("ms per frame")
    left.legend()
    left.grid(alpha=0.3)
    for work, style in (("steady", "o-"), ("empty", "s--")):
        points = []
        for k, v in runs.items():
            m = re.match(rf"(?:Frame|Area)/fast/{work}/(\d+)x(\d+)$", k)
            if m:
                points.append((int(m.group(1)) * int(m.group(2)) / 1e6, v["mean_ms"]))
        points.sort()
        right.plot([p[0] for p in points], [p[1] for p in points], style, label=f"fast, {work}")
    right.set_xlabel("surface, megapixels")
    right.set_ylabel("ms per frame")
    right.legend()
    right.grid(alpha=0.3)
    fig.tight_layout()
    fig.savefig(plot, dpi=80)
