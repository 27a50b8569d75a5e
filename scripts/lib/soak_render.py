#!/usr/bin/env python3
"""The sanitizer soak: skyvale-render of the native-asan build (AddressSanitizer and
UndefinedBehaviorSanitizer, leaks checked at the end) over long runs of several seeds and sizes,
about a million ticks in all, side by side. Each case is run short first and then long, so that
the two peak memory figures show whether memory grows with the ticks, and the long run's picture
is compared with the native build's of the same render. Prints one table; exit status 1 when a
run failed, its picture differed or its memory grew.

    scripts/soak --render                 the full soak (some twenty minutes on six cores)
    scripts/soak --render --scale 0.01    a hundredth of the ticks, for a quick look
    scripts/soak --render --jobs N        runs side by side (default 6)
"""

import concurrent.futures
import hashlib
import os
import subprocess
import sys
import tempfile
import time

from shared.usage import Parser

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# (seed, size, ticks of the long run): the sizes the display meets, from a single pixel to a
# full HD screen, with odd sides and the extreme seeds.
CASES = [
    (1, "1x1", 200000),
    (7, "17x9", 200000),
    (42, "152x112", 200000),
    (1000, "320x240", 180000),
    (123456789, "800x600", 140000),
    (4294967295, "1920x1080", 100000),
]
SHORT_TICKS = 2000
# Peak memory of the long run may exceed the short run's by this much (allocator noise).
MEMORY_SLACK_KB = 4096


def build(preset):
    subprocess.run(["cmake", "--preset", preset, "--log-level=WARNING"], cwd=ROOT, check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", "--preset", preset, "--target", "skyvale-render", "-j6"],
                   cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    return os.path.join(ROOT, "build", preset, "skyvale-render")


def run(renderer, seed, size, ticks, folder, env=None):
    """(exit status, seconds, peak memory in KB, sha256 of the picture, stderr)."""
    out = os.path.join(folder, f"{seed}-{size}-{ticks}-{os.path.basename(os.path.dirname(renderer))}.ppm")
    # GNU time measures the peak: a child forked from this Python process would count the
    # parent's pages it shared before the exec.
    memory = out + ".kb"
    start = time.monotonic()
    done = subprocess.run(["/usr/bin/time", "-q", "-f", "%M", "-o", memory, renderer, "--seed",
                           str(seed), "--size", size, "--frames", str(ticks), "--out", out],
                          stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, env=env)
    seconds = time.monotonic() - start
    peak = int(open(memory).read().split()[-1])
    os.remove(memory)
    digest = None
    if os.path.exists(out):
        digest = hashlib.sha256(open(out, "rb").read()).hexdigest()
        os.remove(out)
    return done.returncode, seconds, peak, digest, done.stderr


def soak_case(asan, native, case, scale, folder):
    seed, size, ticks = case
    ticks = max(1, int(ticks * scale))
    env = dict(os.environ, ASAN_OPTIONS="detect_leaks=1:abort_on_error=1",
               UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1")
    short = run(asan, seed, size, min(SHORT_TICKS, ticks), folder, env)
    long = run(asan, seed, size, ticks, folder, env)
    plain = run(native, seed, size, ticks, folder)
    problems = []
    for name, result in (("short", short), ("long", long), ("native", plain)):
        if result[0] != 0 or result[4]:
            problems.append(f"{name} run: status {result[0]}, {result[4][-300:]!r}")
    if long[3] != plain[3]:
        problems.append("the picture differs from the native build's")
    if long[2] > short[2] + MEMORY_SLACK_KB:
        problems.append(f"memory grew from {short[2]} KB to {long[2]} KB")
    return seed, size, ticks, long[1], short[2], long[2], problems


def main():
    parser = Parser(description=__doc__)
    parser.add_argument("--scale", type=float, default=1.0,
                        help="fraction of each case's ticks to run (default 1)")
    parser.add_argument("--jobs", type=int, default=6, help="runs side by side (default 6)")
    args = parser.parse_args()
    if args.scale <= 0 or args.jobs < 1:
        parser.error("--scale and --jobs must be above 0")

    subprocess.run([os.path.join(ROOT, "scripts", "deps")], check=True)
    asan = build("native-asan")
    native = build("native")
    failed = False
    total_ticks = 0
    started = time.monotonic()
    with tempfile.TemporaryDirectory(dir=os.path.join(ROOT, "build")) as folder:
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
            jobs = [pool.submit(soak_case, asan, native, case, args.scale, folder)
                    for case in CASES]
            print(f"{'seed':>10} {'size':>9} {'ticks':>8} {'seconds':>8} {'ticks/s':>8} "
                  f"{'peak KB short':>13} {'peak KB long':>12}  result")
            for job in jobs:
                seed, size, ticks, seconds, short_kb, long_kb, problems = job.result()
                total_ticks += ticks
                failed = failed or bool(problems)
                print(f"{seed:>10} {size:>9} {ticks:>8} {seconds:>8.0f} {ticks / seconds:>8.0f} "
                      f"{short_kb:>13} {long_kb:>12}  {'; '.join(problems) or 'ok'}", flush=True)
    print(f"{total_ticks} ticks under the sanitizers in {time.monotonic() - started:.0f} s"
          f"{': FAILED' if failed else ', every run clean'}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
