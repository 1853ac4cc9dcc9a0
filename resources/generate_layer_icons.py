#!/usr/bin/env python3
"""Writes the Layers dock's own pictures into resources/icons/final/: the wet-canvas buttons, the
visibility eyes, the padlocks, the selection mask, clean, merge and the layered export.

Light line drawings with a colour accent on a transparent ground, to read on the dark panels, drawn with
the signed-distance shapes of generate_panel_icons.py. The eyes and buttons are 64 x 64 (32 design units);
the padlocks are 32 x 48, upright, because a layer row shows its padlock in an 8 x 12 cell. The pause
image is drawn with the other timeline buttons by generate_timeline_icons.py.

Only the standard library is used; running the script again gives the same files.

Usage: python3 resources/generate_layer_icons.py
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from generate_panel_icons import (DARK, LIGHT, MID, Surface, arc, arrow_head, box, capsule, circle,  # noqa: E402
                                  dashes, drop, icon, intersect, polygon, shade, sheet, union, write)

WATER = (60, 150, 240)
SUN = (245, 190, 50)
VECTOR = (240, 200, 40)
MASK = (230, 70, 60)


# ---------------------------------------------------------------- wet and dry


def icon_show_wet():
    """A drop seen through a lens: show where the paint is still wet."""
    s = icon()
    d = drop(13.0, 17.5, 7.5)
    s.fill(d, lambda x, y: shade(WATER, 1.15 - (y - 4.0) / 60.0), 0.55)
    s.stroke(d, 1.2, (190, 225, 255))
    lens = circle(21.0, 20.0, 6.0)
    s.fill(lens, (255, 255, 255), 0.18)
    s.stroke(lens, 1.6, LIGHT)
    s.fill(capsule(25.5, 24.5, 29.5, 28.5, 1.6), LIGHT)
    return s


def canvas_sheet(s, colour, alpha):
    """The artwork's sheet, seen at an angle, filling the lower half of the picture."""
    base = sheet(22.0)
    s.fill(base, colour, alpha)
    s.stroke(base, 1.1, LIGHT)


def icon_wet_canvas():
    """Water poured on the sheet: wet the whole artwork."""
    s = icon()
    canvas_sheet(s, WATER, 0.75)
    for cx, cy, r in ((16.0, 10.0, 4.2), (8.5, 7.5, 2.4), (23.5, 7.5, 2.4)):
        d = drop(cx, cy, r)
        s.fill(d, lambda x, y: shade(WATER, 1.2 - (y - 2.0) / 40.0))
        s.stroke(d, 0.9, (190, 225, 255))
    return s


def icon_dry_canvas():
    """A sun over the sheet: dry the whole artwork."""
    s = icon()
    canvas_sheet(s, (226, 214, 186), 0.9)
    s.fill(circle(16.0, 9.5, 4.2), SUN)
    for i in range(8):
        a = math.radians(45.0 * i)
        c, n = math.cos(a), math.sin(a)
        s.fill(capsule(16.0 + 6.2 * c, 9.5 + 6.2 * n, 16.0 + 8.4 * c, 9.5 + 8.4 * n, 0.9), SUN)
    return s


def icon_fast_dry():
    """A drop and two chevrons: dry the wet paint at once."""
    s = icon()
    d = drop(10.5, 18.5, 6.5)
    s.fill(d, lambda x, y: shade(WATER, 1.15 - (y - 4.0) / 60.0))
    s.stroke(d, 1.2, (190, 225, 255))
    for x in (19.0, 25.0):
        chevron = union(capsule(x, 11.0, x + 5.0, 17.0, 0.01), capsule(x + 5.0, 17.0, x, 23.0, 0.01))
        s.stroke(chevron, 2.4, SUN)
    return s


# ---------------------------------------------------------------- eyes


def eye_shape():
    return intersect(circle(16.0, 27.0, 17.0), circle(16.0, 5.0, 17.0))


def icon_eye(iris, visible):
    """An open eye, or the same eye dimmed and struck through. A layer row is light unless the layer is
    locked, so the open eye has a dark rim that holds it on white as well as on the dark panel."""
    s = icon()
    outer = eye_shape()
    if visible:
        s.fill(outer, (235, 235, 235))
        s.stroke(outer, 1.4, DARK)
        s.fill(circle(16.0, 16.0, 6.0), iris)
        s.fill(circle(16.0, 16.0, 2.6), DARK)
    else:
        s.stroke(outer, 1.4, MID)
        s.fill(circle(16.0, 16.0, 4.0), shade(iris, 0.6))
        slash = capsule(6.0, 26.0, 26.0, 6.0, 0.01)
        s.stroke(slash, 4.4, DARK)
        s.stroke(slash, 1.8, LIGHT)
    return s


# ---------------------------------------------------------------- padlocks (16 x 24 units)


def padlock(state, colour):
    """state: "open", "closed" or "alpha" (closed, its body a chequer of the layer's transparency)."""
    s = Surface(32, 48, 2.0)
    body = box(8.0, 17.0, 7.0, 6.5, 1.3)
    if state == "open":
        # Lifted: the right leg still in the body, the left one free above it.
        shackle = union(arc(8.0, 5.0, 4.0, 180.0, 360.0), capsule(12.0, 5.0, 12.0, 10.5, 0.01),
                        capsule(4.0, 5.0, 4.0, 6.5, 0.01))
    else:
        shackle = union(arc(8.0, 7.5, 4.0, 180.0, 360.0), capsule(4.0, 7.5, 4.0, 10.5, 0.01),
                        capsule(12.0, 7.5, 12.0, 10.5, 0.01))
    s.stroke(shackle, 2.2, colour)
    if state == "alpha":
        chequer = lambda x, y: LIGHT if (int(x / 2.6) + int(y / 2.6)) % 2 == 0 else MID  # noqa: E731
        s.fill(body, chequer)
        s.stroke(body, 1.0, LIGHT)
    elif state == "closed":
        s.fill(body, colour)
        s.fill(union(circle(8.0, 16.0, 1.6), box(8.0, 18.5, 0.7, 2.0)), DARK)
    else:
        s.stroke(body, 1.6, colour)
        s.fill(circle(8.0, 16.5, 1.4), colour)
    return s


# ---------------------------------------------------------------- layer buttons


def icon_selection_visible():
    """The selection's dashed frame with its mask shown inside."""
    s = icon()
    frame = box(16.0, 16.0, 12.0, 9.5)
    s.fill(frame, MASK, 0.45)
    s.stroke(frame, 1.6, dashes)
    inner = intersect(circle(16.0, 22.0, 10.0), circle(16.0, 10.0, 10.0))
    s.fill(inner, (235, 235, 235))
    s.fill(circle(16.0, 16.0, 2.6), DARK)
    return s


def sparkle(cx, cy, r):
    k = r * 0.28
    return polygon([(cx, cy - r), (cx + k, cy - k), (cx + r, cy), (cx + k, cy + k), (cx, cy + r),
                    (cx - k, cy + k), (cx - r, cy), (cx - k, cy - k)])


def icon_clean():
    """An empty sheet and a sparkle: clear the layer's paint."""
    s = icon()
    base = sheet(19.0)
    s.fill(base, (60, 64, 72), 0.95)
    s.stroke(base, 1.2, LIGHT)
    s.fill(sparkle(24.0, 7.5, 5.5), LIGHT)
    s.fill(sparkle(16.5, 19.0, 3.0), (190, 225, 255))
    return s


def icon_collapse():
    """Two sheets and an arrow into the lower: merge a layer into the one below."""
    s = icon()
    lower = sheet(24.0)
    s.fill(lower, WATER, 0.95)
    s.stroke(lower, 1.1, LIGHT)
    upper = sheet(10.0)
    s.fill(upper, (60, 64, 72), 0.95)
    s.stroke(upper, 1.1, MID)
    s.fill(capsule(16.0, 6.5, 16.0, 15.5, 1.3), LIGHT)
    s.fill(arrow_head((16.0, 21.0), (0.0, 1.0), 5.5, 4.5), LIGHT)
    return s


def icon_export_layered(enabled=True):
    """A stack of sheets and an arrow leaving it: save the layers into one layered picture."""
    s = icon()
    accent = (90, 200, 120) if enabled else MID
    for i, cy in enumerate((24.0, 18.5, 13.0)):
        shape = lambda x, y, c=cy: sheet(c)(x + 4.0, y)  # noqa: E731  the stack sits left of centre
        last = i == 2
        s.fill(shape, (70, 150, 235) if last and enabled else (60, 64, 72), 0.95)
        s.stroke(shape, 1.1, (LIGHT if enabled else MID) if last else MID)
    s.fill(capsule(19.0, 11.0, 26.0, 4.5, 1.3), accent)
    s.fill(arrow_head((29.5, 1.5), (1.0, -0.9), 5.5, 4.3), accent)
    return s


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "icons", "final")
    drawn = [
        ("hires/tav-tools-show_wet-2", icon_show_wet), ("hires/tav-tools-wet-canvas", icon_wet_canvas),
        ("hires/tav-tools-dry-canvas", icon_dry_canvas), ("hires/tav-tools-fast-dry", icon_fast_dry),
        ("hires/tav-eye-visible", lambda: icon_eye((90, 170, 240), True)),
        ("hires/tav-eye-invisible", lambda: icon_eye((90, 170, 240), False)),
        # A vector layer's row: the eye in the vector strokes' yellow.
        ("eye-visible-vector", lambda: icon_eye(VECTOR, True)),
        ("eye-invisible-vector", lambda: icon_eye(VECTOR, False)),
        # The lock button shows its open padlock bright; a row's open padlock stays dim.
        ("hires/layer-unlocked-small-B", lambda: padlock("open", LIGHT)),
        ("hires/layer-unlocked-small", lambda: padlock("open", MID)),
        ("hires/layer-locked-small", lambda: padlock("closed", LIGHT)),
        ("hires/layer-locked-alpha", lambda: padlock("alpha", LIGHT)),
        ("hires/selection/selection-visible", icon_selection_visible),
        ("hires/layer-clean", icon_clean), ("hires/layer-collapse-2", icon_collapse),
        ("layer-export-layered", icon_export_layered),
        ("disabled/layer-export-layered", lambda: icon_export_layered(False)),
    ]
    for name, make in drawn:
        print("icons/final/" + write(root, "%s.png" % name, make().encode()))


if __name__ == "__main__":
    main()
