#!/usr/bin/env python3
"""Writes the markers of the corona editors into resources/cursors/.

Each marker is drawn at four times the size it is shown at. The curve editor's (cursors/hires/): a ring
for a key point (44 x 44, shown at 11 x 11) and a small disc for a tangent handle (28 x 28, shown at
7 x 7), in a light and in a warm "dragged" variant. The field editor's (cursors/, 84 x 84): a ring for a
field's position (snap_17) and a disc, a square and a diamond for its mass, distance z and distance length
handles (snap_13_a, _b, _c), each plain, blue (selected) and red (the active part). Only the standard
library is used; running the script again gives the same files.

Usage: python3 resources/generate_corona_markers.py
"""

import math
import os
import struct
import zlib


def rgba_png(size, pixel):
    rows = []
    for y in range(size):
        row = bytearray(b"\x00")
        for x in range(size):
            row += bytes(pixel(x + 0.5, y + 0.5))
        rows.append(bytes(row))
    raw = b"".join(rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def marker(size, inner, outer, fill, edge):
    c = size / 2.0

    def pixel(x, y):
        d = math.hypot(x - c, y - c)
        cover = max(0.0, min(1.0, outer - d + 0.5))
        if cover <= 0.0:
            return (0, 0, 0, 0)
        colour = fill if d <= inner else edge
        return (colour[0], colour[1], colour[2], int(round(255 * cover)))

    return rgba_png(size, pixel)


def shape_marker(size, kind, colour):
    c = size / 2.0
    r = size * 0.3

    def pixel(x, y):
        dx, dy = abs(x - c), abs(y - c)
        if kind == "a":
            d = math.hypot(dx, dy) - r
        elif kind == "b":
            d = max(dx, dy) - r * 0.85
        else:
            d = (dx + dy) - r * 1.2
        cover = max(0.0, min(1.0, 0.5 - d))
        edge = max(0.0, min(1.0, 0.5 - (d + 4)))
        if cover <= 0.0:
            return (0, 0, 0, 0)
        # A dark rim around the coloured face, so the marker reads on any paint.
        rgb = colour if edge > 0.5 else (30, 30, 30)
        return (rgb[0], rgb[1], rgb[2], int(round(255 * cover)))

    return rgba_png(size, pixel)


def field_markers():
    colours = {"": (225, 225, 225), "_blue": (100, 160, 240), "_red": (255, 200, 60)}
    files = {}
    for suffix, colour in colours.items():
        files["snap_17%s.png" % suffix] = marker(84, 20, 34, (30, 30, 30), colour)
        for kind in "abc":
            files["snap_13%s_%s.png" % (suffix, kind)] = shape_marker(84, kind, colour)
    return files


def main():
    base = os.path.join(os.path.dirname(os.path.abspath(__file__)), "cursors")
    for name, data in field_markers().items():
        with open(os.path.join(base, name), "wb") as f:
            f.write(data)
    folder = os.path.join(base, "hires")
    os.makedirs(folder, exist_ok=True)
    files = {
        "snap_9_selection.png": marker(44, 12, 20, (40, 40, 40), (235, 235, 235)),
        "snap_9_key.png": marker(44, 12, 20, (40, 40, 40), (255, 200, 60)),
        "snap_selection.png": marker(28, 0, 12, (235, 235, 235), (235, 235, 235)),
        "snap_key.png": marker(28, 0, 12, (255, 200, 60), (255, 200, 60)),
    }
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
