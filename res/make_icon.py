#!/usr/bin/env python3
"""Draws the program's icon, a firework burst on a round night sky, as a 32 x 32, 16-colour .ico.

    make_icon.py OUTPUT.ico

The picture is computed here from a few lines of geometry, so the icon has no binary source.
"""
import math
import struct
import sys

SIZE = 32
# The 16 colours of a 4-bit icon, the VGA palette that every Windows version draws the same,
# as (red, green, blue).
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
NAVY, RED, YELLOW, MAGENTA, CYAN, WHITE, GREEN = 4, 9, 11, 13, 14, 15, 10
RAY_COLOURS = [RED, YELLOW, MAGENTA, CYAN, GREEN, YELLOW]
RAYS = 12


def pixel(x, y):
    """Palette index of a pixel, or None where the icon is transparent; y counts from the top."""
    dx = x + 0.5 - SIZE / 2
    dy = y + 0.5 - SIZE / 2
    r = math.hypot(dx, dy)
    if r > SIZE / 2:
        return None
    if r < 2.2:
        return WHITE
    angle = math.atan2(dy, dx) % (2 * math.pi)
    step = 2 * math.pi / RAYS
    ray = int(round(angle / step)) % RAYS
    off_ray = abs(angle - ray * step)
    off_ray = min(off_ray, 2 * math.pi - off_ray) * r  # distance from the ray's centre line
    if 3.0 < r < 11.5 and off_ray < 0.75:
        return RAY_COLOURS[ray % len(RAY_COLOURS)]
    tip_x = math.cos(ray * step) * 12.8
    tip_y = math.sin(ray * step) * 12.8
    if math.hypot(dx - tip_x, dy - tip_y) < 1.3:
        return WHITE
    return NAVY


def icon_bytes():
    rows = [[pixel(x, y) for x in range(SIZE)] for y in range(SIZE)]
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 4, 0, 0, 0, 0, 16, 0)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in PALETTE)
    colour = bytearray()
    mask = bytearray()
    for row in reversed(rows):  # the bitmap is stored bottom row first
        for x in range(0, SIZE, 2):
            left = row[x] or 0
            right = row[x + 1] or 0
            colour.append(left << 4 | right)
        bits = 0
        for x in range(SIZE):
            bits = bits << 1 | (1 if row[x] is None else 0)
        mask += struct.pack(">I", bits)
    image = header + palette + bytes(colour) + bytes(mask)
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + entry + image


def main():
    if len(sys.argv) != 2 or sys.argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        return 0 if len(sys.argv) == 2 else 2
    with open(sys.argv[1], "wb") as out:
        out.write(icon_bytes())
    return 0


if __name__ == "__main__":
    sys.exit(main())
