#!/usr/bin/env python3
"""Draws the Vantoma icons into icons/: a green "V" on a dark rounded square.

Only the standard library: PNG and ICO are written by hand with zlib and struct.
Run from anywhere: python3 tools/draw_icons.py
"""

import math
import struct
import zlib
from pathlib import Path

ICONS = Path(__file__).resolve().parent.parent / "icons"

ACCENT = (0x3D, 0xDC, 0x84)
GROUND_TOP = (0x17, 0x19, 0x1F)
GROUND_BOTTOM = (0x0B, 0x0C, 0x0F)
EDGE = (0x26, 0x2A, 0x31)

# Shapes in a unit square, y pointing down.
INSET = 0.04
RADIUS = 0.22
EDGE_WIDTH = 0.012
MARK = [  # the "V", clockwise from its outer left top
    (0.215, 0.255), (0.372, 0.255), (0.500, 0.560), (0.628, 0.255),
    (0.785, 0.255), (0.572, 0.765), (0.428, 0.765),
]

SUPERSAMPLE = 8  # samples per pixel side where an edge crosses the pixel


def rounded_square_distance(x, y, inset, radius):
    """Signed distance to a rounded square centred in the unit square; negative inside."""
    half = 0.5 - inset - radius
    qx = abs(x - 0.5) - half
    qy = abs(y - 0.5) - half
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - radius


def polygon_distance(x, y, points):
    """Signed distance to a simple polygon; negative inside (even-odd rule)."""
    best = float("inf")
    inside = False
    count = len(points)
    for i in range(count):
        ax, ay = points[i]
        bx, by = points[(i + 1) % count]
        ex, ey = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * ex + (y - ay) * ey) / (ex * ex + ey * ey)))
        best = min(best, math.hypot(x - ax - t * ex, y - ay - t * ey))
        if (ay > y) != (by > y) and x < ax + (y - ay) * ex / ey:
            inside = not inside
    return -best if inside else best


def coverage(distance, x, y, pixel):
    """Share of the pixel at (x, y) inside the shape given by `distance`."""
    centre = distance(x, y)
    if centre > pixel:
        return 0.0
    if centre < -pixel:
        return 1.0
    hits = 0
    for j in range(SUPERSAMPLE):
        sy = y + ((j + 0.5) / SUPERSAMPLE - 0.5) * pixel
        for i in range(SUPERSAMPLE):
            sx = x + ((i + 0.5) / SUPERSAMPLE - 0.5) * pixel
            if distance(sx, sy) < 0.0:
                hits += 1
    return hits / (SUPERSAMPLE * SUPERSAMPLE)


def over(below, colour, alpha):
    """Puts `colour` with `alpha` over a premultiplied (r, g, b, a) pixel."""
    r, g, b, a = below
    keep = 1.0 - alpha
    return (colour[0] / 255 * alpha + r * keep, colour[1] / 255 * alpha + g * keep,
            colour[2] / 255 * alpha + b * keep, alpha + a * keep)


def mix(top, bottom, t):
    return tuple(round(p + (q - p) * t) for p, q in zip(top, bottom))


def draw(size):
    """The icon as rows of (r, g, b, a) bytes, straight alpha."""
    pixel = 1.0 / size
    ground = lambda x, y: rounded_square_distance(x, y, INSET, RADIUS)
    inner = lambda x, y: rounded_square_distance(x, y, INSET + EDGE_WIDTH, RADIUS - EDGE_WIDTH)
    mark = lambda x, y: polygon_distance(x, y, MARK)
    rows = []
    for py in range(size):
        y = (py + 0.5) * pixel
        ground_colour = mix(GROUND_TOP, GROUND_BOTTOM, y)
        row = bytearray()
        for px in range(size):
            x = (px + 0.5) * pixel
            value = (0.0, 0.0, 0.0, 0.0)
            value = over(value, EDGE, coverage(ground, x, y, pixel))
            value = over(value, ground_colour, coverage(inner, x, y, pixel))
            value = over(value, ACCENT, coverage(mark, x, y, pixel))
            alpha = value[3]
            if alpha <= 0.0:
                row += bytes(4)
                continue
            row += bytes(min(255, round(c / alpha * 255)) for c in value[:3])
            row.append(round(alpha * 255))
        rows.append(bytes(row))
    return rows


def png(rows):
    size = len(rows)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    raw = b"".join(b"\x00" + row for row in rows)  # filter type None on every row
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def dib(rows):
    """A 32-bit BGRA bitmap with its AND mask, as an ICO entry holds it."""
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = bytearray()
    mask = bytearray()
    mask_stride = ((size + 31) // 32) * 4
    for row in reversed(rows):  # bottom row first
        bits = bytearray(mask_stride)
        for x in range(size):
            r, g, b, a = row[4 * x:4 * x + 4]
            colour += bytes((b, g, r, a))
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + bytes(colour) + bytes(mask)


def ico(images):
    """An icon file; the 256-pixel image PNG-compressed, the smaller ones as bitmaps."""
    entries = [(size, png(rows) if size >= 256 else dib(rows)) for size, rows in images]
    out = struct.pack("<HHH", 0, 1, len(entries))
    offset = 6 + 16 * len(entries)
    for size, data in entries:
        side = 0 if size >= 256 else size
        out += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(data for _, data in entries)


def main():
    drawn = {}

    def image(size):
        if size not in drawn:
            drawn[size] = draw(size)
        return drawn[size]

    ICONS.mkdir(exist_ok=True)
    (ICONS / "32x32.png").write_bytes(png(image(32)))
    (ICONS / "128x128.png").write_bytes(png(image(128)))
    (ICONS / "128x128@2x.png").write_bytes(png(image(256)))
    (ICONS / "icon.png").write_bytes(png(image(512)))
    (ICONS / "icon.ico").write_bytes(ico([(s, image(s)) for s in (16, 24, 32, 48, 64, 256)]))


if __name__ == "__main__":
    main()
