#!/usr/bin/env python3
"""Draws the program's icon, a firework burst on a round night sky, as a 32 x 32, 16-colour .ico,
or the same drawing at another size as a PNG for the browser page.

    make_icon.py OUTPUT.ico
    make_icon.py --png SIZE OUTPUT.png             transparent outside the round sky
    make_icon.py --png SIZE --maskable OUTPUT.png  on black to the edges, the sky within the
                                                   middle 80 %, which every mask shape keeps

The picture is computed here from a few lines of geometry, so the icon has no binary source.
"""
import math
import struct
import sys
import zlib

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
    return colour_at(x + 0.5, y + 0.5)


def colour_at(u, v):
    """Palette index at the point (u, v) of the 32-unit drawing, or None outside it."""
    dx = u - SIZE / 2
    dy = v - SIZE / 2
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


def png_bytes(size, maskable):
    """The drawing at size x size pixels, each sampled at its centre, as an RGBA PNG."""
    # A maskable icon may be cut to any shape that keeps the middle circle of 80 % of its side.
    drawn = size * 0.8 if maskable else size
    margin = (size - drawn) / 2
    rows = bytearray()
    for y in range(size):
        rows.append(0)  # no filter
        for x in range(size):
            index = colour_at((x + 0.5 - margin) * SIZE / drawn, (y + 0.5 - margin) * SIZE / drawn)
            if index is None:
                rows += bytes((0, 0, 0, 255 if maskable else 0))
            else:
                rows += bytes(PALETTE[index]) + b"\xff"
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


def main():
    args = sys.argv[1:]
    if args in (["-h"], ["--help"]):
        print(__doc__.strip())
        return 0
    if len(args) == 1 and not args[0].startswith("-"):
        data = icon_bytes()
    elif len(args) in (3, 4) and args[0] == "--png" and args[1].isdigit() and \
            16 <= int(args[1]) <= 1024 and (len(args) == 3 or args[2] == "--maskable"):
        data = png_bytes(int(args[1]), len(args) == 4)
    else:
        sys.stderr.write("make_icon.py: give OUTPUT.ico, or --png SIZE (16 to 1024) "
                         "[--maskable] OUTPUT.png (see --help)\n")
        return 2
    with open(args[-1], "wb") as out:
        out.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
