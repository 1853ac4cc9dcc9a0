#!/usr/bin/env python3
"""Writes the handle markers of the canvas overlays and the canvas tool bar's size grip.

The markers are drawn at the size they are shown at, one design unit a pixel, so that their edges fall
on whole pixels: the overlays place them by their integer width and height.
- cursors/snap_key.png (7 x 7): a key point or handle of a selection, a transform or a bounding box; a
  light square in a dark rim, which reads on light and dark paint alike.
- cursors/snap_key_light.png (7 x 7): the same square lit up, for the key point under the pointer.
- cursors/snap_center.png (13 x 13): the centre of a frame, a ring around a dot, in the same colours.
The size grip, icons/final/hires/sizegrip.png, is shown at 10 x 10 pixels by the style sheet and drawn
at four times that: three rows of grey dots in the bottom-right corner, each with a dark shadow below it,
so that it reads on the light tool bar and on the dark docks alike.

The shapes are the signed-distance shapes of generate_panel_icons.py. Only the standard library is used;
running the script again gives the same files.

Usage: python3 resources/generate_handle_markers.py
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from generate_panel_icons import DARK, Surface, box, circle, write  # noqa: E402

FACE = (240, 240, 240)
LIT = (255, 200, 60)
GRIP = (150, 150, 150)


def key_marker(face):
    s = Surface(7, 7, 1.0)
    s.fill(box(3.5, 3.5, 3.5, 3.5), DARK)
    s.fill(box(3.5, 3.5, 2.5, 2.5), face)
    return s


def centre_marker():
    s = Surface(13, 13, 1.0)
    s.stroke(circle(6.5, 6.5, 4.5), 3.4, DARK)
    s.stroke(circle(6.5, 6.5, 4.5), 1.6, FACE)
    s.fill(box(6.5, 6.5, 1.5, 1.5), DARK)
    s.fill(box(6.5, 6.5, 0.5, 0.5), FACE)
    return s


def size_grip():
    s = Surface(40, 40, 4.0)
    # Dots on the three diagonals nearest the corner: 1, 2 and 3 of them.
    dots = [(8.0 - 3.0 * i, 8.0 - 3.0 * j) for i in range(3) for j in range(3) if i + j < 3]
    for x, y in dots:
        s.fill(circle(x + 0.5, y + 0.5, 0.85), DARK)
    for x, y in dots:
        s.fill(circle(x, y, 0.85), GRIP)
    return s


def main():
    root = os.path.dirname(os.path.abspath(__file__))
    drawn = [
        ("cursors/snap_key.png", lambda: key_marker(FACE)),
        ("cursors/snap_key_light.png", lambda: key_marker(LIT)),
        ("cursors/snap_center.png", centre_marker),
        ("icons/final/hires/sizegrip.png", size_grip),
    ]
    for name, make in drawn:
        print(write(root, name, make().encode()))


if __name__ == "__main__":
    main()
