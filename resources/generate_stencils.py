#!/usr/bin/env python3
"""Writes the shipped stencil library into resources/install/Stencils/.

A stencil is an 8-bit grey PNG of its coverage: 255 where the stencil covers the paper and keeps paint
out, 0 where paint passes. The shapes are cut out of a covering sheet (paint goes through the circle,
the star...); the torn-paper edge covers the top and lets paint reach the bottom below a ragged tear;
the brush-stroke mask is a hole in the form of one broad stroke with bristle streaks and dry ends.

Every edge comes from a signed distance or a seeded noise, so running the script again gives the same
files. Only the standard library is used.

Usage: python3 resources/generate_stencils.py [install folder]
"""

import math
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from generate_panel_icons import box, circle, polygon  # noqa: E402  the shapes as signed distances


# ---------------------------------------------------------------- PNG


def grey_png(width, height, rows):
    raw = b"".join(b"\x00" + bytes(row) for row in rows)

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def render(width, height, coverage):
    """coverage(x, y) in 0..1 at pixel centres."""
    rows = []
    for py in range(height):
        row = bytearray(width)
        for px in range(width):
            c = coverage(px + 0.5, py + 0.5)
            row[px] = max(0, min(255, int(round(c * 255.0))))
        rows.append(row)
    return grey_png(width, height, rows)


# ---------------------------------------------------------------- noise


def hash01(i, seed):
    """A repeatable pseudo-random value in 0..1 for an integer lattice point."""
    h = (i * 374761393 + seed * 668265263) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    return ((h ^ (h >> 16)) & 0xFFFFFF) / float(0xFFFFFF)


def value_noise(t, seed):
    i = math.floor(t)
    f = t - i
    f = f * f * (3.0 - 2.0 * f)
    return hash01(i, seed) * (1.0 - f) + hash01(i + 1, seed) * f


def fractal(t, seed, octaves=5):
    total, amp, norm = 0.0, 1.0, 0.0
    for o in range(octaves):
        total += amp * (value_noise(t * (2 ** o), seed + 17 * o) - 0.5)
        norm += amp
        amp *= 0.55
    return total / norm


# ---------------------------------------------------------------- shapes


def edge(d, softness=1.0):
    """Coverage of a hole whose signed distance is d (negative inside the hole): 0 inside, 1 outside."""
    return max(0.0, min(1.0, 0.5 + d / softness))


def star(cx, cy, outer, inner, tips):
    pts = []
    for k in range(2 * tips):
        r = outer if k % 2 == 0 else inner
        a = -math.pi / 2 + k * math.pi / tips
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return polygon(pts)


def cut_out(size, shape):
    return render(size, size, lambda x, y: edge(shape(x, y)))


# ---------------------------------------------------------------- torn paper


def torn_paper(width, height):
    """Covers above a ragged tear; a fibrous fringe of partial cover hangs under it."""
    base = height * 0.45

    def cover(x, y):
        t = x / width
        tear = base + height * 0.12 * fractal(t * 6.0, 11) + height * 0.025 * fractal(t * 60.0, 23, 3)
        d = y - tear
        if d < 0:
            return 1.0
        # Fibres: thin streaks of paper beyond the tear, thinning out within a few pixels.
        fibre = value_noise(x * 0.9, 37) * value_noise(x * 0.23, 41)
        reach = 2.0 + 14.0 * fibre
        return max(0.0, 1.0 - d / reach) * (0.35 + 0.65 * fibre) if d < reach else 0.0

    return render(width, height, cover)


# ---------------------------------------------------------------- brush stroke


def brush_stroke(width, height):
    """A hole in the form of a broad stroke from left to right along a gentle curve."""
    x0, x1 = width * 0.06, width * 0.94
    mid = height * 0.5

    def centre(t):
        return mid + height * 0.12 * math.sin(t * math.pi * 1.3 - 0.4)

    def cover(x, y):
        t = (x - x0) / (x1 - x0)
        if t < -0.05 or t > 1.05:
            return 1.0
        tc = max(0.0, min(1.0, t))
        # Full width in the middle, a round start and a thinning dry end.
        half = height * 0.3 * (math.sin(min(1.0, tc / 0.08) * math.pi / 2) ** 0.5) * (1.0 - 0.55 * tc ** 3)
        v = (y - centre(tc)) / max(1e-6, half)
        # Ragged top and bottom edges.
        rim = 1.0 + 0.06 * fractal(x / width * 40.0 + (0.0 if v < 0 else 50.0), 5, 3)
        d = (abs(v) - rim) * half
        if t < 0.0:
            d = max(d, (x0 - x) * 1.0)
        if t > 1.0:
            d = max(d, x - x1)
        hole = 1.0 - edge(d)
        if hole <= 0.0:
            return 1.0
        # Bristle streaks along the stroke, and gaps of dry brush towards its end.
        streak = value_noise(v * 9.0 + 3.0, 71)
        dry = max(0.0, tc - 0.55) / 0.45
        gap = value_noise(v * 14.0, 73) * value_noise(x * 0.05, 79)
        paint = 1.0 - 0.25 * streak * (0.3 + dry) - (1.0 if gap > 0.55 - 0.35 * dry and dry > 0 else 0.0) * dry
        paint = max(0.0, min(1.0, paint))
        return 1.0 - hole * paint

    return render(width, height, cover)


# ---------------------------------------------------------------- the library


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "install")
    folder = os.path.join(root, "Stencils")
    os.makedirs(folder, exist_ok=True)
    s = 512
    files = {
        "Circle.png": lambda: cut_out(s, circle(s / 2, s / 2, s * 0.4)),
        "Square.png": lambda: cut_out(s, box(s / 2, s / 2, s * 0.38, s * 0.38, s * 0.04)),
        "Star.png": lambda: cut_out(s, star(s / 2, s * 0.53, s * 0.45, s * 0.19, 5)),
        "Triangle.png": lambda: cut_out(s, polygon([(s * 0.5, s * 0.1), (s * 0.92, s * 0.86), (s * 0.08, s * 0.86)])),
        "Torn Paper Edge.png": lambda: torn_paper(1024, 512),
        "Brush Stroke.png": lambda: brush_stroke(1024, 384),
    }
    for name, make in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(make())
        print(os.path.join("Stencils", name))


if __name__ == "__main__":
    main()
