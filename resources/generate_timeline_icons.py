#!/usr/bin/env python3
"""Writes the timeline dock's button images (the Layers dock shows its pause image too), the folder
image and the canvas tool bar's save image into resources/icons/final/hires/.

Light shapes on a transparent ground (72 x 72 for the timeline, 64 x 64 for the folder and the save
image), each edge
smoothed by 4 x 4 supersampling. Only the standard library is used; running it again gives the same files.

Usage: python3 resources/generate_timeline_icons.py
"""

import os

from generate_panel_icons import png

LIGHT = (222, 222, 222)
ACCENT = (225, 95, 43)


def inside(poly, x, y):
    hit = False
    n = len(poly)
    for i in range(n):
        x1, y1 = poly[i]
        x2, y2 = poly[(i + 1) % n]
        if (y1 > y) != (y2 > y) and x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
            hit = not hit
    return hit


def draw(size, shapes):
    """shapes: list of (colour, kind, data); kind "poly" (points) or "ring" (cx, cy, r_out, r_in)."""
    pixels = [0] * (size * size * 4)
    for py in range(size):
        for px in range(size):
            for colour, kind, data in shapes:
                cover = 0
                for sy in range(4):
                    for sx in range(4):
                        x = px + (sx + 0.5) / 4
                        y = py + (sy + 0.5) / 4
                        if kind == "poly":
                            cover += inside(data, x, y)
                        else:
                            cx, cy, ro, ri = data
                            d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
                            cover += ri <= d <= ro
                if cover:
                    a = cover * 255 // 16
                    i = (py * size + px) * 4
                    old = pixels[i + 3]
                    if a >= old:
                        pixels[i:i + 4] = [colour[0], colour[1], colour[2], a]
    return png(size, size, pixels)


def box(x0, y0, x1, y1):
    return [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]


def tri_right(x0, y0, x1, y1):
    return [(x0, y0), (x1, (y0 + y1) / 2), (x0, y1)]


def tri_left(x0, y0, x1, y1):
    return [(x1, y0), (x0, (y0 + y1) / 2), (x1, y1)]


def diamond(cx, cy, r):
    return [(cx, cy - r), (cx + r, cy), (cx, cy + r), (cx - r, cy)]


def L(p):
    return (LIGHT, "poly", p)


def A(p):
    return (ACCENT, "poly", p)


ICONS = {
    "timeline-start.png": [L(box(14, 16, 22, 56)), L(tri_left(22, 16, 58, 56))],
    "timeline-end.png": [L(tri_right(14, 16, 50, 56)), L(box(50, 16, 58, 56))],
    "timeline-previous-frame.png": [L(tri_left(18, 16, 54, 56))],
    "timeline-next-frame.png": [L(tri_right(18, 16, 54, 56))],
    "timeline-previous-keyframe.png": [A(diamond(20, 36, 12)), L(tri_left(32, 18, 60, 54))],
    "timeline-next-keyframe.png": [L(tri_right(12, 18, 40, 54)), A(diamond(52, 36, 12))],
    "timeline-play.png": [L(tri_right(20, 12, 58, 60))],
    "timeline-pause.png": [L(box(18, 14, 31, 58)), L(box(41, 14, 54, 58))],
    "timeline-stop.png": [L(box(18, 18, 54, 54))],
    "timeline-key-add.png": [A(diamond(30, 36, 18)), L(box(50, 32, 66, 40)), L(box(54, 28, 62, 44))],
    "timeline-key-remove.png": [A(diamond(30, 36, 18)), L(box(50, 32, 66, 40))],
    "timeline-settings.png": [(LIGHT, "ring", (36, 36, 26, 14)), L(box(32, 4, 40, 20)), L(box(32, 52, 40, 68)),
                              L(box(4, 32, 20, 40)), L(box(52, 32, 68, 40))],
}

FOLDER = [L([(6, 14), (26, 14), (32, 20), (58, 20), (58, 52), (6, 52)])]

# A diskette: its outline with the cut corner (the inner edge walked back through a bridge, so the
# inside stays open), the shutter at the top with its slot, the label at the bottom.
SAVE = [
    L([(8, 8), (46, 8), (56, 18), (56, 56), (8, 56), (8, 8), (13, 13), (13, 51), (51, 51), (51, 20), (44, 13),
       (13, 13)]),
    L(box(19, 8, 43, 25)),
    A(box(34, 12, 39, 21)),
    L(box(17, 33, 47, 51)),
]


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "icons", "final", "hires")
    os.makedirs(out, exist_ok=True)
    for name, shapes in ICONS.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(draw(72, shapes))
    with open(os.path.join(out, "folder.png"), "wb") as f:
        f.write(draw(64, FOLDER))
    with open(os.path.join(out, "save.png"), "wb") as f:
        f.write(draw(64, SAVE))


if __name__ == "__main__":
    main()
