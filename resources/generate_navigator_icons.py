#!/usr/bin/env python3
"""Writes the navigator panel's button pictures into resources/icons/final/hires/.

Light line drawings on a 32-unit grid with the shapes of generate_panel_icons.py, like the other small
panel icons, so they read on the dark panels: a magnifier with minus, plus, "1:1" and a frame for the
zoom row, turning arrows, a reset mark and a mirror for the rotation row.

Only the standard library is used; running the script again gives the same files.

Usage: python3 resources/generate_navigator_icons.py
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from generate_panel_icons import (LIGHT, MID, Surface, arc, arrow_head, box, capsule, circle,  # noqa: E402
                                  mirrored, polygon, union, write)

ACCENT = (110, 170, 235)


def icon():
    # Shown at their own size on the 24 x 24 buttons.
    return Surface(20, 20, 20 / 32.0)


def magnifier(s):
    s.stroke(circle(13.5, 13.5, 8.5), 2.6, LIGHT)
    s.fill(capsule(20.0, 20.0, 27.5, 27.5, 2.4), LIGHT)


def zoom_out():
    s = icon()
    magnifier(s)
    s.fill(box(13.5, 13.5, 4.5, 1.2), ACCENT)
    return s


def zoom_in():
    s = icon()
    magnifier(s)
    s.fill(union(box(13.5, 13.5, 4.5, 1.2), box(13.5, 13.5, 1.2, 4.5)), ACCENT)
    return s


def zoom_100():
    """"1:1" in bars."""
    s = icon()
    one = box(0.0, 0.0, 1.3, 7.0)
    for x in (8.5, 23.5):
        s.fill(lambda px, py, x=x: one(px - x, py - 16.0), LIGHT)
        s.fill(polygon([(x - 1.3, 9.0), (x + 1.3, 9.0), (x - 4.0, 12.0), (x - 4.5, 10.5)]), LIGHT)
    s.fill(union(circle(16.0, 12.5, 1.6), circle(16.0, 20.0, 1.6)), ACCENT)
    return s


def zoom_fit():
    """A frame with four corner arrows pointing outwards."""
    s = icon()
    s.stroke(box(16.0, 16.0, 7.0, 5.5, 1.0), 1.6, MID)
    for (tx, ty), (dx, dy) in (((4.0, 4.0), (-1, -1)), ((28.0, 4.0), (1, -1)),
                               ((4.0, 28.0), (-1, 1)), ((28.0, 28.0), (1, 1))):
        s.fill(arrow_head((tx, ty), (dx, dy), 6.0, 3.5), ACCENT)
    return s


def turning_arrow(clockwise):
    s = icon()
    line = arc(16.0, 17.0, 9.0, -200.0, 20.0)
    head = arrow_head((27.0, 21.5), (0.2, 1.0), 6.5, 4.5)
    if not clockwise:
        line, head = mirrored(line, 32.0), mirrored(head, 32.0)
    s.stroke(line, 2.6, LIGHT)
    s.fill(head, ACCENT)
    return s


def rotate_reset():
    """A full turn with a zero mark: back to no rotation."""
    s = icon()
    s.stroke(arc(16.0, 16.0, 10.5, -60.0, 240.0), 2.4, LIGHT)
    s.fill(arrow_head((22.5, 4.5), (1.0, 0.35), 6.0, 4.0), LIGHT)
    s.stroke(circle(16.0, 16.0, 3.5), 1.8, ACCENT)
    return s


def rotate_mirror():
    """Two triangles facing each other across a dashed axis."""
    s = icon()
    s.fill(polygon([(14.0, 7.0), (14.0, 25.0), (4.0, 25.0)]), LIGHT)
    s.stroke(polygon([(18.0, 7.0), (18.0, 25.0), (28.0, 25.0)]), 1.6, LIGHT)
    for y in (4.0, 10.0, 16.0, 22.0, 28.0):
        s.fill(box(16.0, y, 0.7, 1.8), ACCENT)
    return s


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "icons", "final", "hires")
    drawn = [("zoom-out", zoom_out), ("zoom-in", zoom_in), ("zoom-100", zoom_100), ("zoom-fit", zoom_fit),
             ("rotate-left", lambda: turning_arrow(False)), ("rotate-right", lambda: turning_arrow(True)),
             ("rotate-reset", rotate_reset), ("rotate-mirror", rotate_mirror)]
    for name, make in drawn:
        print("icons/final/hires/" + write(root, name + ".png", make().encode()))


if __name__ == "__main__":
    main()
