#!/usr/bin/env python3
"""Writes the pictures of the preference pages' list into resources/icons/preferences/.

One 48 x 48 picture per page, drawn on a 32-unit grid with the shapes of generate_panel_icons.py: a
coloured body with a dark outline, so that each reads on the light list and on the dark style alike.

Only the standard library is used; running the script again gives the same files.

Usage: python3 resources/generate_preference_icons.py
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from generate_panel_icons import (Surface, arc, box, capsule, circle, ellipse, minus, polygon,  # noqa: E402
                                  turned, union, write)

SIZE = 48
OUTLINE = (45, 50, 60)
PAPER = (236, 236, 230)
BLUE = (70, 130, 200)
ORANGE = (230, 140, 50)
GREEN = (80, 170, 100)
RED = (205, 70, 60)
YELLOW = (235, 200, 70)
GREY = (150, 155, 165)


def surface():
    return Surface(SIZE, SIZE, SIZE / 32.0)


def body(s, shape, colour, outline=1.3):
    s.fill(shape, colour)
    s.stroke(shape, outline, OUTLINE)


def icon_general():
    """A gear: the program's general settings."""
    s = surface()
    teeth = [turned(box(16.0, 5.0, 2.4, 3.2, 0.6), 16.0, 16.0, a) for a in range(0, 360, 45)]
    gear = minus(union(circle(16.0, 16.0, 9.0), *teeth), circle(16.0, 16.0, 3.6))
    body(s, gear, GREY)
    return s


def icon_tools():
    """A round brush, tip up to the left."""
    s = surface()
    handle = capsule(25.0, 27.0, 15.0, 15.0, 2.6)
    ferrule = capsule(15.5, 15.5, 12.0, 11.5, 3.2)
    tip = polygon([(13.5, 9.0), (9.5, 13.5), (3.5, 4.0)])
    body(s, handle, ORANGE)
    body(s, ferrule, GREY)
    body(s, tip, OUTLINE, 0.8)
    return s


def icon_palette():
    """A painter's palette with four paints."""
    s = surface()
    board = minus(ellipse(16.0, 17.0, 13.5, 11.0), circle(21.0, 22.5, 2.6))
    body(s, board, PAPER)
    for (x, y), colour in zip([(9.0, 14.0), (14.0, 10.0), (20.5, 10.5), (24.5, 15.5)], [RED, YELLOW, GREEN, BLUE]):
        body(s, circle(x, y, 2.4), colour, 0.9)
    return s


def icon_tablet():
    """A drawing tablet with its pen."""
    s = surface()
    pad = box(15.0, 18.0, 12.5, 9.0, 2.0)
    body(s, pad, GREY)
    s.fill(box(15.0, 18.0, 9.0, 6.0, 0.8), PAPER)
    pen = capsule(28.5, 3.5, 18.0, 16.5, 1.6)
    body(s, pen, BLUE, 1.0)
    s.fill(circle(17.6, 17.0, 1.0), OUTLINE)
    return s


def icon_keyboard_shortcuts():
    """A keyboard: three rows of keys and a space bar."""
    s = surface()
    board = box(16.0, 16.0, 14.5, 9.0, 2.0)
    body(s, board, GREY)
    for row, y in enumerate((11.0, 15.5)):
        for i in range(6):
            x = 6.0 + i * 4.0 + (1.0 if row else 0.0)
            s.fill(box(x, y, 1.5, 1.5, 0.5), PAPER)
    s.fill(box(16.0, 20.5, 7.5, 1.5, 0.5), PAPER)
    s.fill(box(25.5, 20.5, 1.5, 1.5, 0.5), ORANGE)
    return s


def icon_pen_pressure():
    """A pen tip over a stroke that swells as it is pressed."""
    s = surface()
    stroke = polygon([(3.0, 26.0), (12.0, 23.0), (22.0, 19.0), (29.0, 14.0), (29.5, 20.5), (22.5, 25.0),
                      (12.0, 27.5), (3.0, 27.0)])
    body(s, stroke, BLUE, 1.0)
    pen = capsule(27.0, 3.0, 19.0, 12.0, 2.2)
    body(s, pen, GREY, 1.0)
    body(s, polygon([(17.2, 10.2), (20.8, 13.8), (15.5, 15.5)]), OUTLINE, 0.6)
    return s


def icon_safe_boundary():
    """A canvas with the dashed frame inside which a picture stays safe."""
    s = surface()
    canvas = box(16.0, 16.0, 13.5, 10.5, 1.0)
    body(s, canvas, PAPER)
    inner = box(16.0, 16.0, 9.0, 6.0)
    s.stroke(inner, 1.3, lambda x, y: RED if int((x + y) / 2.0) % 2 == 0 else PAPER)
    return s


def icon_fade():
    """Three squares that grow fainter, the way the active layer fades."""
    s = surface()
    for i, alpha in enumerate((1.0, 0.6, 0.3)):
        square = box(9.0 + i * 7.0, 11.0 + i * 5.0, 6.0, 6.0, 1.2)
        s.fill(square, BLUE, alpha)
        s.stroke(square, 1.0, OUTLINE, alpha)
    return s


def icon_hand_tracker():
    """An open hand, with the arcs of the tracker that sees it."""
    s = surface()
    palm = box(14.0, 22.0, 6.0, 5.5, 2.5)
    fingers = [capsule(x, 15.0, x + dx, top, 1.6)
               for x, dx, top in ((9.5, -0.5, 8.0), (12.5, 0.0, 6.0), (15.5, 0.3, 6.5), (18.5, 0.8, 9.0))]
    thumb = capsule(9.0, 22.5, 4.5, 17.5, 1.7)
    body(s, union(palm, thumb, *fingers), YELLOW, 1.1)
    for r in (4.0, 7.0):
        s.stroke(arc(26.5, 5.5, r, 90.0, 180.0), 1.1, BLUE)
    return s


PAGES = [
    ("general", icon_general),
    ("tools", icon_tools),
    ("palette", icon_palette),
    ("tablet", icon_tablet),
    ("keyboard_shortcuts", icon_keyboard_shortcuts),
    ("pen_pressure", icon_pen_pressure),
    ("safe_boundary", icon_safe_boundary),
    ("fade", icon_fade),
    ("hand_tracker", icon_hand_tracker),
]


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "icons", "preferences")
    for name, draw in PAGES:
        print("icons/preferences/" + write(root, name + ".png", draw().encode()))


if __name__ == "__main__":
    main()
