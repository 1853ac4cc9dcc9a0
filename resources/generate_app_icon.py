#!/usr/bin/env python3
"""Writes the program's icon: resources/icons/app.png (the window's icon, 32 pixels) and
resources/icons/app/tavrine-<size>.png for the desktop's icon theme.

The icon is a sheet of paper with two watercolour washes, blue and crimson, that glaze where they
overlap and dry with darker rims. Every edge is drawn from a signed distance and smoothed over one
pixel at each size, so the small sizes stay crisp. Only the standard library is used; running the
script again gives the same files.

Usage: python3 resources/generate_app_icon.py
"""

import math
import os
import struct
import zlib

SIZES = (16, 22, 24, 32, 48, 64, 128, 256, 512)
PAPER = (250, 246, 236)
PAPER_EDGE = (196, 188, 172)
# Each wash: centre and radius as fractions of the icon, its colour's transmittance per channel at
# full density, and the phase of its wobbly outline.
WASHES = (
    ((0.40, 0.42), 0.27, (0.18, 0.42, 0.80), 0.3),
    ((0.62, 0.62), 0.25, (0.86, 0.22, 0.34), 1.9),
)


def png(width, height, pixels):
    raw = b"".join(b"\x00" + bytes(pixels[y * width * 4:(y + 1) * width * 4]) for y in range(height))

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def coverage(distance, pixel):
    """Share of a pixel inside a shape whose signed distance (negative inside) is `distance`."""
    return min(1.0, max(0.0, 0.5 - distance / pixel))


def rounded_box(x, y, half, radius):
    qx, qy = abs(x) - half + radius, abs(y) - half + radius
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - radius


def wash_distance(x, y, centre, radius, phase):
    dx, dy = x - centre[0], y - centre[1]
    angle = math.atan2(dy, dx)
    # A wet edge is never a circle: a few slow lobes.
    wobble = 0.06 * math.sin(3 * angle + phase) + 0.04 * math.sin(5 * angle + 2.1 * phase)
    return math.hypot(dx, dy) - radius * (1.0 + wobble)


def draw(size):
    pixel = 1.0 / size
    pixels = bytearray(size * size * 4)
    for row in range(size):
        for column in range(size):
            # Four samples a pixel for the washes' rims; the paper's edge uses the coverage ramp.
            x = (column + 0.5) / size
            y = (row + 0.5) / size
            paper = coverage(rounded_box(x - 0.5, y - 0.5, 0.46, 0.09), pixel)
            if paper <= 0.0:
                continue
            colour = [c / 255.0 for c in PAPER]
            for centre, radius, transmit, phase in WASHES:
                d = wash_distance(x, y, centre, radius, phase)
                inside = coverage(d, pixel)
                if inside <= 0.0:
                    continue
                # Pigment gathers at the drying edge: density rises over the outer fifth.
                rim = max(0.0, 1.0 + d / (0.22 * radius))
                density = inside * (0.55 + 0.45 * rim * rim)
                colour = [c * (t ** density) for c, t in zip(colour, transmit)]
            edge = coverage(rounded_box(x - 0.5, y - 0.5, 0.46 - 1.5 * pixel, 0.09), pixel)
            colour = [c * edge + e / 255.0 * (1.0 - edge) for c, e in zip(colour, PAPER_EDGE)]
            i = (row * size + column) * 4
            pixels[i:i + 3] = bytes(int(round(255 * min(1.0, max(0.0, c)))) for c in colour)
            pixels[i + 3] = int(round(255 * paper))
    return png(size, size, pixels)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = os.path.join(here, "icons", "app")
    os.makedirs(folder, exist_ok=True)
    for size in SIZES:
        with open(os.path.join(folder, "tavrine-%d.png" % size), "wb") as f:
            f.write(draw(size))
    with open(os.path.join(here, "icons", "app.png"), "wb") as f:
        f.write(draw(32))


if __name__ == "__main__":
    main()
