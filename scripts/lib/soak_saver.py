#!/usr/bin/env python3
"""Runs the full-screen saver under Wine while a storm of input that must not end it goes on,
samples the Wine process's resident memory, and ends the saver with a key at the end.
scripts/soak --saver MINUTES runs it after building.

    scripts/lib/soak_saver.py --build-dir BUILD --minutes MINUTES [--samples FILE.csv]

Wine, the prefix and the Xvfb display come from scripts/wine-run (SKYVALE_WINE_STATE chooses
them). The input is real X input from xdotool: middle clicks, the wheel, moves along one axis
only and moves within 3 pixels of where the cursor was when the saver started. Exit status 0
when the saver lived through the storm, ended on the key with exit code 0 and the top of its
memory's band did not rise after the first minute; 1 otherwise.
"""

import os
import random
import subprocess
import sys
import time

from shared import wine
from shared.usage import Parser

SAMPLE_SECONDS = 10
# Rise of the resident set's top after the first minute that counts as a leak. One frame buffer of
# the screen is 2.3 MB at 1024x768; a leak per tick or per event passes this in seconds.
GROWTH_LIMIT_KIB = 4096


def screen_size(env):
    output = subprocess.run(["xdpyinfo"], env=env, capture_output=True, text=True, check=True,
                            timeout=30).stdout
    for line in output.splitlines():
        if "dimensions:" in line:
            width, height = line.split()[1].split("x")
            return int(width), int(height)
    raise SystemExit("soak_saver.py: xdpyinfo gave no screen size")


def resident_kib(pid):
    """The process's resident set in KiB, or None when it is gone."""
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        return None
    return None


class Storm:
    """Batches of xdotool commands, each event one that the saver must not close on."""

    def __init__(self, width, height, centre):
        self.width, self.height = width, height
        self.cx, self.cy = centre
        self.counts = {"middle click": 0, "wheel": 0, "horizontal move": 0,
                       "vertical move": 0, "move within 3 pixels": 0}
        self.random = random.Random(20261220)

    def event(self):
        kind = self.random.choice(list(self.counts))
        self.counts[kind] += 1
        # xdotool's own click waits 100 ms after each one.
        if kind == "middle click":
            return ["mousedown", "2", "sleep", "0.005", "mouseup", "2"]
        if kind == "wheel":
            return ["click", "--delay", "0", self.random.choice(["4", "5", "6", "7"])]
        if kind == "horizontal move":
            return ["mousemove", str(self.random.randrange(self.width)), str(self.cy)]
        if kind == "vertical move":
            return ["mousemove", str(self.cx), str(self.random.randrange(self.height))]
        return ["mousemove", str(self.cx + self.random.randint(-3, 3)),
                str(self.cy + self.random.randint(-3, 3))]

    def batch(self, size):
        words = []
        for _ in range(size):
            words += self.event() + ["sleep", "0.01"]
        return words

    def total(self):
        return sum(self.counts.values())


def main():
    parser = Parser(prog=os.path.basename(sys.argv[0]), description=__doc__)
    parser.add_argument("--build-dir", required=True, help="the win32 build folder")
    parser.add_argument("--minutes", required=True, type=float, help="length of the storm")
    parser.add_argument("--samples", help="write the memory samples here (CSV)")
    options = parser.parse_args()
    build = os.path.abspath(options.build_dir)
    env = wine.environment()
    width, height = screen_size(env)
    centre = (width // 2, height // 2)
    subprocess.run(["xdotool", "mousemove", *map(str, centre)], env=env, check=True, timeout=30)

    saver = subprocess.Popen(["wine", os.path.join(build, "skyvale.scr"), "/s"], env=env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    status, found = wine.probe(env, build, "find", "LUMORA.lmx", "Screen Saver", "20000",
                               timeout=60)
    if status != 0:
        saver.kill()
        raise SystemExit("soak_saver.py: no full-screen saver window appeared")
    window = found.split()[0].split("=", 1)[1]
    time.sleep(1.0)

    storm = Storm(width, height, centre)
    samples = []  # (seconds, resident KiB, events so far)
    failure = None
    start = time.time()
    end = start + options.minutes * 60
    next_sample = start
    while True:
        now = time.time()
        if now >= next_sample:
            rss = resident_kib(saver.pid)
            alive = saver.poll() is None and wine.probe(env, build, "exists", window)[0] == 0
            if not alive or rss is None:
                failure = "the saver ended during the storm, after %.0f s" % (now - start)
                break
            samples.append((round(now - start), rss, storm.total()))
            print("%5d s  %7d KiB  %6d events" % samples[-1], flush=True)
            next_sample += SAMPLE_SECONDS
        if now >= end:
            break
        subprocess.run(["xdotool", *storm.batch(50)], env=env, check=True, timeout=60)
    elapsed = time.time() - start

    ended_on_key = None
    if failure is None:
        subprocess.run(["xdotool", "mousemove", *map(str, centre)], env=env, check=True,
                       timeout=30)
        subprocess.run(["xdotool", "key", "space"], env=env, check=True, timeout=30)
        try:
            ended_on_key = saver.wait(timeout=30)
        except subprocess.TimeoutExpired:
            failure = "the saver did not end on a key press"
        if ended_on_key not in (None, 0):
            failure = "the saver ended with exit code %d" % ended_on_key
    if saver.poll() is None:
        saver.kill()
        saver.wait(timeout=30)

    if options.samples:
        with open(options.samples, "w") as out:
            out.write("seconds,resident_kib,events\n")
            for row in samples:
                out.write("%d,%d,%d\n" % row)

    print()
    print("storm: %d events in %.0f s (%.0f a second)" % (storm.total(), elapsed,
                                                          storm.total() / max(elapsed, 1)))
    for kind, count in storm.counts.items():
        print("  %-22s %6d" % (kind, count))
    if samples:
        rss = [row[1] for row in samples]
        print("resident memory (KiB): first %d, least %d, most %d, last %d" % (
            rss[0], min(rss), max(rss), rss[-1]))
        # The resident set swings within a band as the system's drawing buffers come and go;
        # a leak lifts the top of the band. Its top in the later half of the run, after the
        # first minute, is held against its top in the earlier half.
        warm = [row[1] for row in samples if row[0] >= 60] or rss
        half = len(warm) // 2
        if half > 0:
            earlier, later = max(warm[:half]), max(warm[half:])
            print("top of the band after the first minute: %d KiB in the earlier half, %d KiB "
                  "in the later half (%+d KiB)" % (earlier, later, later - earlier))
            if failure is None and later - earlier > GROWTH_LIMIT_KIB:
                failure = "memory grew by %d KiB" % (later - earlier)
    if failure:
        print("FAIL " + failure)
        return 1
    print("ok: the saver lived through the storm and ended on the key with exit code 0")
    return 0


if __name__ == "__main__":
    sys.exit(main())
