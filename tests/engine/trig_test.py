#!/usr/bin/env python3
"""The engine's sine and cosine against mpmath at 200 bits, rounded once to the nearest double.

    trig_test.py [--emulator CMD] PROBE

PROBE is the trig-probe program of the build under test (run through CMD for a cross build).
It must give the correctly rounded value on every one of the 32,768 launch angles (which this
script computes again, in Python's IEEE doubles, to be sure the probe tested the right ones)
and on a table of other arguments: the quadrant boundaries, zeros, the reduction's far end.
"""

import math
import os
import struct
import subprocess
import sys

import mpmath

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                                "lib"))
from shared.usage import Parser  # noqa: E402

mpmath.mp.prec = 200


def from_bits(text):
    return struct.unpack("<d", struct.pack("<Q", int(text, 16)))[0]


def bits(value):
    return struct.unpack("<Q", struct.pack("<d", value))[0]


def launch_angle(n):
    # DegToRad((n / 32768 - 0.5) * 180): pi times the degrees, then the stored 1/180.
    return (3.141592653589793 * ((n * 3.0517578125e-05 - 0.5) * 180)) * 0.005555555555555556


def reference(angle):
    if angle == 0:
        return angle, 1.0  # mpmath has no negative zero; the sine of one is that zero
    x = mpmath.mpf(angle)  # exact
    return float(mpmath.sin(x)), float(mpmath.cos(x))


# Other arguments: (name, argument). Zeros keep their sign in the sine; beyond the reduction's
# end the platform answers and only the zeros, infinities and NaN are held here.
OTHER = [
    ("zero", 0.0),
    ("negative zero", -0.0),
    ("tiny", 5e-324),
    ("below the series", 2.0 ** -28),
    ("at the series", 2.0 ** -27),
    ("just under pi/4", math.nextafter(math.pi / 4, 0)),
    ("pi/4", math.pi / 4),
    ("just over pi/4", math.nextafter(math.pi / 4, 1)),
    ("pi/2", math.pi / 2),
    ("-pi/2", -math.pi / 2),
    ("pi", math.pi),
    ("-pi", -math.pi),
    ("3 pi/2", 3 * math.pi / 2),
    ("2 pi", 2 * math.pi),
    ("one", 1.0),
    ("22", 22.0),
    ("355", 355.0),
    ("-1000.5", -1000.5),
    ("reduction's end", 2.0 ** 20),
]
NOT_A_NUMBER = [("infinity", math.inf), ("-infinity", -math.inf), ("NaN", math.nan)]


def run_probe(command, args):
    done = subprocess.run(command + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          text=True, timeout=300)
    if done.returncode != 0:
        sys.exit(f"probe failed ({done.returncode}): {done.stderr.strip()[-2000:]}")
    return [tuple(from_bits(w) for w in line.split()) for line in done.stdout.splitlines()]


def same(a, b):
    return bits(a) == bits(b) or (math.isnan(a) and math.isnan(b))


def main():
    parser = Parser(__doc__)
    parser.add_argument("--emulator", default="")
    parser.add_argument("probe")
    options = parser.parse_args()
    command = options.emulator.split() + [options.probe]
    failures = []

    rows = run_probe(command, [])
    if len(rows) != 32768:
        sys.exit(f"the probe printed {len(rows)} launch angles, not 32768")
    for n, (angle, sine, cosine) in enumerate(rows):
        if bits(angle) != bits(launch_angle(n)):
            failures.append(f"launch value {n}: angle {angle!r}, not {launch_angle(n)!r}")
            continue
        want_sine, want_cosine = reference(angle)
        if not same(sine, want_sine) or not same(cosine, want_cosine):
            failures.append(f"launch value {n}, angle {angle!r}: sin {sine!r} cos {cosine!r}, "
                            f"not {want_sine!r} {want_cosine!r}")

    args = [value.hex() for _, value in OTHER] + ["inf", "-inf", "nan"]
    rows = run_probe(command, args)
    for (name, value), (angle, sine, cosine) in zip(OTHER + NOT_A_NUMBER, rows):
        if not same(angle, value):
            failures.append(f"{name}: the probe read {angle!r}")
        elif math.isfinite(value):
            want = reference(value)
            if not same(sine, want[0]) or not same(cosine, want[1]):
                failures.append(f"{name}: sin {sine!r} cos {cosine!r}, not {want[0]!r} {want[1]!r}")
        elif not (math.isnan(sine) and math.isnan(cosine)):
            failures.append(f"{name}: sin {sine!r} cos {cosine!r}, not NaN")

    for line in failures[:20]:
        print("FAIL", line)
    if failures:
        sys.exit(f"{len(failures)} arguments wrong")
    print("all 32768 launch angles and", len(OTHER) + len(NOT_A_NUMBER), "other arguments exact")


if __name__ == "__main__":
    main()
