#!/usr/bin/env python3
"""Writes the canvas cursors into resources/cursors/ and the two layer-state cursors into
resources/icons/final/hires/.

Every cursor is a black body inside a white rim one pixel wide, so that it reads over light paper and
dark paint alike; shapes are drawn on the pixel grid (one unit a pixel) with the signed-distance shapes of
generate_panel_icons.py, so straight edges stay crisp. Arrows keep their tip on the hot spot that
src/common/qt/widgets/cursors.cpp gives them: (1, 1) for the arrows, (1, 31) for the pipettes, (5, 5)
for the brush ring, (15, 15) for the cross hair and the centre for the rest.

Only the standard library is used; running the script again gives the same files.

Usage: python3 resources/generate_cursors.py
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from generate_panel_icons import (Surface, arc, arrow_head, box, capsule, circle, ellipse, minus,  # noqa: E402
                                  mirrored, png, polygon, turned, union, write)

BLACK = (20, 20, 20)
WHITE = (255, 255, 255)
RED = (215, 50, 45)
RIM = 1.0


def surface(size=32):
    return Surface(size, size, 1.0)


def body(s, shape, colour=BLACK, rim=RIM):
    """The shape in its colour inside a white rim."""
    s.fill(lambda x, y: shape(x, y) - rim, WHITE)
    s.fill(shape, colour)


def thick(shape, width):
    """The outline of a shape (or a line, given as its distance) widened to a band of the given width."""
    return lambda x, y: abs(shape(x, y)) - width / 2.0


# ---------------------------------------------------------------- the arrow and its badges

ARROW = polygon([(1.0, 1.0), (1.0, 18.0), (5.0, 14.0), (8.0, 21.0), (10.5, 20.0), (7.5, 13.0), (13.0, 13.0)])


def arrow(badge=None):
    s = surface()
    body(s, ARROW)
    if badge:
        badge(s)
    return s


BX, BY = 21.0, 23.0  # centre of a badge, right of the arrow's tail


def badge_plus(size):
    def draw(s):
        bar = union(box(BX, BY, size, 1.0), box(BX, BY, 1.0, size))
        body(s, bar)
    return draw


def badge_minus(s):
    body(s, box(BX, BY, 5.0, 1.0))


def badge_disabled(s):
    ring = thick(circle(BX, BY, 5.0), 2.0)
    slash = capsule(BX - 3.5, BY - 3.5, BX + 3.5, BY + 3.5, 1.0)
    body(s, union(ring, slash), RED)


def badge_square_dot(s):
    frame = minus(box(BX, BY, 5.0, 5.0), box(BX, BY, 3.0, 3.0))
    body(s, union(frame, circle(BX, BY, 1.5)))


def badge_wave(s):
    def wave(x, y):
        # distance to y = BY + 2.5 sin(...) along x in [BX - 6, BX + 6], close enough for a 2 px line
        xc = max(BX - 6.0, min(BX + 6.0, x))
        yc = BY + 2.5 * math.sin((xc - BX) * math.pi / 4.0)
        return math.hypot(x - xc, (y - yc) * 0.8)
    body(s, thick(wave, 2.0))


def badge_ring_dot(s):
    body(s, union(thick(circle(BX, BY, 4.5), 1.8), circle(BX, BY, 1.5)))


def badge_disc(s):
    body(s, circle(BX, BY, 4.5), BLACK)
    s.fill(circle(BX, BY, 3.5), WHITE)


# ---------------------------------------------------------------- arrows of the handles

def double_arrow(degrees, c=16.0, reach=13.0, head=6.0, half=5.5):
    """A double arrow through the centre, along the angle in degrees (0: horizontal, y down)."""
    shaft = box(c, c, reach - head + 1.0, 1.0)
    left = polygon([(c - reach, c), (c - reach + head, c - half), (c - reach + head, c + half)])
    right = polygon([(c + reach, c), (c + reach - head, c - half), (c + reach - head, c + half)])
    return turned(union(shaft, left, right), c, c, degrees)


def scale_cursor(degrees):
    s = surface()
    body(s, double_arrow(degrees))
    return s


def move_cursor():
    s = surface()
    body(s, union(double_arrow(0.0), double_arrow(90.0)))
    return s


def scale_cross3_cursor():
    """Four diagonal arrows pointing out of the centre."""
    s = surface()
    body(s, union(double_arrow(45.0, 16.0, 15.0, 5.5, 4.5), double_arrow(-45.0, 16.0, 15.0, 5.5, 4.5)))
    return s


def rotate_cursor(clockwise):
    """Three quarters of a circle with an arrow head at its end."""
    s = surface()
    r, end = 9.0, 200.0
    line = thick(arc(16.0, 16.0, r, -70.0, end), 2.4)
    e = math.radians(end)
    p = (16.0 + r * math.cos(e), 16.0 + r * math.sin(e))
    t = (-math.sin(e), math.cos(e))  # the way round that the angle grows: clockwise on the screen
    head = arrow_head((p[0] + t[0] * 4.5, p[1] + t[1] * 4.5), t, 8.0, 5.5)
    shape = union(line, head)
    if not clockwise:
        shape = mirrored(shape, 32.0)
    body(s, shape)
    return s


# ---------------------------------------------------------------- tool cursors

def brush_cursor():
    s = surface()
    body(s, thick(circle(5.5, 5.5, 3.5), 1.4))
    return s


def cross_cursor():
    """A thin cross hair with an open middle, centred on the pixel (15, 15)."""
    s = surface()
    arms = union(box(15.5, 7.0, 0.5, 6.0), box(15.5, 24.0, 0.5, 6.0),
                 box(7.0, 15.5, 6.0, 0.5), box(24.0, 15.5, 6.0, 0.5))
    body(s, arms)
    s.fill(box(15.5, 15.5, 0.5, 0.5), BLACK)
    return s


def pipette(length, mix):
    """A pipette lying from its tip on the hot spot at the bottom-left towards the top-right."""
    s = surface()
    k = length / 30.0
    u, n = (0.7071, -0.7071), (0.7071, 0.7071)
    tip = (1.4, 31.6)

    def at(d, side=0.0):
        return (tip[0] + u[0] * d * k + n[0] * side, tip[1] + u[1] * d * k + n[1] * side)

    cone = polygon([tip, at(5.0, 1.7), at(5.0, -1.7)])
    tube = capsule(*at(5.0), *at(18.0), 1.7)
    collar = capsule(*at(18.0, 3.0), *at(18.0, -3.0), 1.3)
    bulb = capsule(*at(21.0), *at(26.5), 3.3 * max(0.85, k))
    body(s, union(cone, tube, collar, bulb))
    s.fill(capsule(*at(6.5), *at(16.0), 0.6), (120, 170, 230))
    if mix:
        body(s, union(box(24.0, 24.0, 5.0, 1.0), box(24.0, 24.0, 1.0, 5.0)))
    return s


def bucket_cursor():
    """A drop, 24 x 24, round at the bottom and pointed at the top."""
    s = surface(24)
    drop = union(circle(12.0, 14.5, 6.5),
                 polygon([(12.0, 2.5), (17.8, 11.8), (6.2, 11.8)]))
    body(s, drop, (60, 120, 210))
    s.fill(ellipse(9.5, 15.0, 1.4, 2.6), (200, 225, 255))
    return s


def transparent_cursor():
    return png(1, 1, [0, 0, 0, 0])


# ---------------------------------------------------------------- layer-state cursors

def eye_invisible():
    """A crossed-out eye, white on a dark shadow."""
    s = surface()
    lids = union(thick(arc(16.0, 26.0, 14.0, -135.0, -45.0), 2.2), thick(arc(16.0, 6.0, 14.0, 45.0, 135.0), 2.2))
    pupil = circle(16.0, 16.0, 3.5)
    slash = capsule(7.0, 25.0, 25.0, 7.0, 1.2)
    shape = union(lids, pupil, slash)
    s.fill(lambda x, y: shape(x - 1.0, y - 1.0) - 1.0, (0, 0, 0), 0.45)
    s.fill(shape, WHITE)
    s.stroke(shape, 1.0, BLACK)
    return s


def layer_locked():
    """A padlock, 24 x 24, light body on a dark shadow."""
    s = surface(24)
    shackle = thick(union(arc(12.0, 9.5, 4.5, 180.0, 360.0), box(7.5, 11.0, 0.0, 1.5), box(16.5, 11.0, 0.0, 1.5)),
                    2.2)
    lock_body = box(12.0, 15.5, 7.0, 5.5, 1.2)
    shape = union(shackle, lock_body)
    s.fill(lambda x, y: shape(x - 1.0, y - 1.0) - 1.0, (0, 0, 0), 0.55)
    s.fill(shape, (235, 235, 235))
    s.stroke(shape, 1.0, BLACK)
    s.fill(union(circle(12.0, 14.5, 1.6), box(12.0, 17.0, 0.7, 2.0)), BLACK)
    return s


CURSORS = [
    ("brush", brush_cursor),
    ("basic", arrow),
    ("basic_disabled", lambda: arrow(badge_disabled)),
    ("basic_edit", lambda: arrow(badge_square_dot)),
    ("basic_edit_soft", lambda: arrow(badge_square_dot)),
    ("basic_add_remove", lambda: arrow(badge_plus(3.5))),
    ("basic_trans_curve", arrow),
    ("basic_trans_string", lambda: arrow(badge_wave)),
    ("basic_edit1", lambda: arrow(badge_ring_dot)),
    ("basic_edit2", lambda: arrow(badge_disc)),
    ("move1", move_cursor),
    ("rotate1", lambda: rotate_cursor(True)),
    ("rotate2", lambda: rotate_cursor(False)),
    ("scale_vert", lambda: scale_cursor(90.0)),
    ("scale_horiz", lambda: scale_cursor(0.0)),
    ("scale_cross1", lambda: scale_cursor(45.0)),
    ("scale_cross2", lambda: scale_cursor(-45.0)),
    ("scale_cross3", scale_cross3_cursor),
    ("basic_plus", lambda: arrow(badge_plus(5.0))),
    ("basic_minus", lambda: arrow(badge_minus)),
    ("bucket", bucket_cursor),
    ("dropper", lambda: pipette(30.0, False)),
    ("color_picker", lambda: pipette(22.0, False)),
    ("color_picker_mix", lambda: pipette(22.0, True)),
    ("cross", cross_cursor),
]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    names = [write(here, "cursors/transparent.png", transparent_cursor())]
    for name, make in CURSORS:
        names.append(write(here, "cursors/%s.png" % name, make().encode()))
    names.append(write(here, "icons/final/hires/tav-eye-invisible-shadow.png", eye_invisible().encode()))
    names.append(write(here, "icons/final/hires/layer-locked-shadow.png", layer_locked().encode()))
    for n in names:
        print(n)


if __name__ == "__main__":
    main()
