#!/usr/bin/env python3
"""Writes the tool and option icons of the dock panels into resources/icons/final/.

Each picture is drawn from a few shapes (circles, capsules, boxes, polygons, arcs) given as signed
distance functions, so every edge is smoothed at any size. The paint kinds are drawn as the tool
itself (brush, pencil, pen...), upright with the tip at the top, in three states: dimmed ("-off"),
full colour (checked) and half-lit ("-hover"); "-land" files are the same pictures turned a quarter
so that the tip points right. The small tool and option icons are light line drawings with a
colour accent, to read on the dark panels.

Only the standard library is used; running the script again gives the same files.

Usage: python3 resources/generate_panel_icons.py
"""

import math
import os
import struct
import zlib

LIGHT = (222, 222, 222)
MID = (140, 140, 140)
DARK = (40, 40, 40)


# ---------------------------------------------------------------- PNG and the drawing surface


def png(width, height, pixels):
    raw = b"".join(b"\x00" + bytes(pixels[y * width * 4:(y + 1) * width * 4]) for y in range(height))

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


class Surface:
    """Premultiplied float RGBA pixels; shapes are given in design units, `scale` pixels each."""

    def __init__(self, width, height, scale):
        self.w, self.h, self.s = width, height, scale
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(width * height)]

    def fill(self, sdf, colour, alpha=1.0, box=None):
        """Paints where sdf < 0; colour is an RGB tuple or a function of (x, y) in design units."""
        x0, y0, x1, y1 = 0, 0, self.w, self.h
        if box:
            x0 = max(0, int(box[0] * self.s) - 2)
            y0 = max(0, int(box[1] * self.s) - 2)
            x1 = min(self.w, int(box[2] * self.s) + 3)
            y1 = min(self.h, int(box[3] * self.s) + 3)
        for py in range(y0, y1):
            for px in range(x0, x1):
                x, y = (px + 0.5) / self.s, (py + 0.5) / self.s
                cover = 0.5 - sdf(x, y) * self.s
                if cover <= 0.0:
                    continue
                a = min(1.0, cover) * alpha
                c = colour(x, y) if callable(colour) else colour
                if len(c) == 4:
                    a *= c[3] / 255.0
                p = self.px[py * self.w + px]
                for i in range(3):
                    p[i] = c[i] / 255.0 * a + p[i] * (1.0 - a)
                p[3] = a + p[3] * (1.0 - a)

    def stroke(self, sdf, width, colour, alpha=1.0, box=None):
        self.fill(lambda x, y: abs(sdf(x, y)) - width / 2.0, colour, alpha, box)

    def pixels(self):
        out = []
        for r, g, b, a in self.px:
            if a <= 0.0:
                out += [0, 0, 0, 0]
            else:
                out += [min(255, int(round(r / a * 255))), min(255, int(round(g / a * 255))),
                        min(255, int(round(b / a * 255))), min(255, int(round(a * 255)))]
        return out

    def encode(self, turn=False):
        data = self.pixels()
        if not turn:
            return png(self.w, self.h, data)
        # A quarter turn clockwise: the top (the tip) ends on the right.
        w, h = self.h, self.w
        turned = [0] * (w * h * 4)
        for y in range(self.h):
            for x in range(self.w):
                nx, ny = self.h - 1 - y, x
                turned[(ny * w + nx) * 4:(ny * w + nx) * 4 + 4] = data[(y * self.w + x) * 4:(y * self.w + x) * 4 + 4]
        return png(w, h, turned)


# ---------------------------------------------------------------- shapes (signed distances)


def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def ellipse(cx, cy, rx, ry):
    # Close to a true distance for moderate ratios, which is all the edges need.
    k = min(rx, ry)
    return lambda x, y: (math.hypot((x - cx) / rx, (y - cy) / ry) - 1.0) * k


def capsule(ax, ay, bx, by, r):
    def d(x, y):
        vx, vy = bx - ax, by - ay
        t = ((x - ax) * vx + (y - ay) * vy) / max(1e-9, vx * vx + vy * vy)
        t = max(0.0, min(1.0, t))
        return math.hypot(x - ax - vx * t, y - ay - vy * t) - r
    return d


def box(cx, cy, hw, hh, r=0.0):
    def d(x, y):
        qx, qy = abs(x - cx) - hw + r, abs(y - cy) - hh + r
        return math.hypot(max(qx, 0.0), max(qy, 0.0)) + min(max(qx, qy), 0.0) - r
    return d


def polygon(points):
    n = len(points)

    def d(x, y):
        best = (x - points[0][0]) ** 2 + (y - points[0][1]) ** 2
        sign = 1.0
        j = n - 1
        for i in range(n):
            (xi, yi), (xj, yj) = points[i], points[j]
            ex, ey = xj - xi, yj - yi
            wx, wy = x - xi, y - yi
            t = max(0.0, min(1.0, (wx * ex + wy * ey) / max(1e-9, ex * ex + ey * ey)))
            bx, by = wx - ex * t, wy - ey * t
            best = min(best, bx * bx + by * by)
            c1, c2, c3 = y >= yi, y < yj, ex * wy > ey * wx
            if (c1 and c2 and c3) or (not c1 and not c2 and not c3):
                sign = -sign
            j = i
        return sign * math.sqrt(best)
    return d


def arc(cx, cy, r, a0, a1):
    """The circle's line between two angles in degrees (y down, 0 to the right); distance to the line."""
    lo, hi = min(a0, a1), max(a0, a1)

    def d(x, y):
        a = math.degrees(math.atan2(y - cy, x - cx))
        for k in (-360, 0, 360):
            if lo <= a + k <= hi:
                return abs(math.hypot(x - cx, y - cy) - r)
        ends = [(cx + r * math.cos(math.radians(t)), cy + r * math.sin(math.radians(t))) for t in (lo, hi)]
        return min(math.hypot(x - ex, y - ey) for ex, ey in ends)
    return d


def union(*shapes):
    return lambda x, y: min(s(x, y) for s in shapes)


def intersect(*shapes):
    return lambda x, y: max(s(x, y) for s in shapes)


def minus(a, b):
    return lambda x, y: max(a(x, y), -b(x, y))


def mirrored(shape, width):
    return lambda x, y: shape(width - x, y)


def turned(shape, cx, cy, degrees):
    c, s = math.cos(math.radians(-degrees)), math.sin(math.radians(-degrees))
    return lambda x, y: shape(cx + (x - cx) * c - (y - cy) * s, cy + (x - cx) * s + (y - cy) * c)


def arrow_head(tip, direction, length, half_width):
    dx, dy = direction
    n = math.hypot(dx, dy)
    dx, dy = dx / n, dy / n
    bx, by = tip[0] - dx * length, tip[1] - dy * length
    return polygon([tip, (bx - dy * half_width, by + dx * half_width), (bx + dy * half_width, by - dx * half_width)])


def shade(colour, k):
    return tuple(max(0, min(255, int(c * k))) for c in colour[:3])


def vertical_gloss(colour, x0, x1):
    """A round body lit from the left: light at a third of the width, darker at the edges."""
    def f(x, y):
        t = (x - x0) / max(1e-9, x1 - x0)
        return shade(colour, 1.25 - 0.55 * abs(t - 0.33) * 2.0)
    return f


# ---------------------------------------------------------------- the paint kinds (20 x 60 units)


def handle(s, colour, top=30.0):
    s.fill(polygon([(8.0, top), (12.0, top), (11.2, 57.0), (8.8, 57.0)]), vertical_gloss(colour, 8.0, 12.0))
    s.fill(circle(10.0, 57.0, 1.2), shade(colour, 0.9))


def ferrule(s, cy, hw, hh):
    s.fill(box(10.0, cy, hw, hh, 0.6), vertical_gloss((190, 190, 196), 10.0 - hw, 10.0 + hw))
    for k in (-0.55, 0.55):
        s.fill(box(10.0, cy + hh * k, hw, 0.25), (120, 120, 128), 0.8)


def draw_watercolor(s, paint):
    handle(s, (150, 70, 40))
    ferrule(s, 25.5, 2.3, 4.0)
    hair = union(circle(10.0, 17.0, 3.3), polygon([(6.75, 17.6), (13.25, 17.6), (10.0, 3.0)]))
    s.fill(hair, lambda x, y: (222, 202, 160) if y > 14.5 else paint)
    s.fill(intersect(hair, box(8.6, 14.0, 0.6, 6.0)), (255, 255, 255), 0.25)


def draw_acrylic(s, paint):
    handle(s, (200, 90, 40))
    ferrule(s, 25.0, 3.4, 4.5)
    hair = box(10.0, 15.0, 3.2, 5.8, 0.8)
    s.fill(hair, lambda x, y: (228, 212, 176) if y > 14.0 else paint)
    s.fill(box(10.0, 9.6, 3.2, 0.4), shade(paint, 0.7), 0.6)


def draw_pastel(s, paint):
    stick = polygon([(6.0, 57.0), (14.0, 57.0), (14.0, 11.0), (6.0, 16.0)])
    s.fill(intersect(stick, box(10.0, 34.0, 4.0, 24.0, 1.2)), vertical_gloss(paint, 6.0, 14.0))
    s.fill(polygon([(6.0, 16.0), (14.0, 11.0), (14.0, 12.6), (6.0, 17.6)]), shade(paint, 1.3), 0.8)
    s.fill(box(10.0, 45.0, 4.2, 10.0, 0.6), vertical_gloss((232, 224, 206), 5.8, 14.2))
    s.fill(box(10.0, 45.0, 4.2, 2.2), shade(paint, 0.85))


def draw_pencil(s, paint):
    body = box(10.0, 36.0, 3.6, 16.0)
    s.fill(body, vertical_gloss((242, 190, 40), 6.4, 13.6))
    s.fill(box(10.0, 36.0, 0.3, 16.0), (190, 140, 20), 0.7)
    s.fill(box(10.0, 53.6, 3.7, 1.6), vertical_gloss((200, 200, 206), 6.3, 13.7))
    s.fill(box(10.0, 57.0, 3.6, 2.2, 1.0), (238, 140, 150))
    s.fill(polygon([(6.4, 20.2), (13.6, 20.2), (10.0, 5.0)]), (232, 200, 150))
    s.fill(polygon([(8.55, 11.2), (11.45, 11.2), (10.0, 5.0)]), paint)


def draw_ink(s, paint):
    s.fill(box(10.0, 41.0, 3.4, 16.5, 2.2), vertical_gloss((60, 95, 170), 6.6, 13.4))
    s.fill(box(10.0, 31.0, 3.45, 0.8), vertical_gloss((214, 176, 60), 6.5, 13.5))
    s.fill(polygon([(7.0, 24.5), (13.0, 24.5), (13.3, 29.8), (6.7, 29.8)]), (30, 30, 36))
    nib = polygon([(6.9, 24.6), (13.1, 24.6), (12.0, 16.0), (10.0, 3.0), (8.0, 16.0)])
    s.fill(nib, vertical_gloss((220, 190, 90), 6.9, 13.1))
    s.fill(capsule(10.0, 4.5, 10.0, 17.0, 0.32), (60, 50, 30))
    s.fill(circle(10.0, 18.2, 0.95), (60, 50, 30))
    s.fill(circle(10.0, 3.6, 0.9), paint)


def draw_marker(s, paint):
    s.fill(box(10.0, 40.0, 4.2, 16.0, 1.6), vertical_gloss((230, 230, 232), 5.8, 14.2))
    s.fill(box(10.0, 40.0, 4.25, 4.0), shade(paint, 0.95))
    s.fill(box(10.0, 54.5, 4.3, 3.0, 1.2), vertical_gloss(paint, 5.7, 14.3))
    s.fill(polygon([(6.0, 24.5), (14.0, 24.5), (12.2, 17.0), (7.8, 17.0)]), vertical_gloss((150, 150, 156), 6.0, 14.0))
    s.fill(polygon([(7.9, 17.2), (12.1, 17.2), (12.1, 11.0), (7.9, 8.0)]), paint)


def draw_spray(s, paint):
    s.fill(box(10.0, 40.0, 2.7, 17.0, 1.4), vertical_gloss((184, 184, 192), 7.3, 12.7))
    s.fill(polygon([(7.3, 23.4), (12.7, 23.4), (10.6, 16.5), (9.4, 16.5)]), vertical_gloss((200, 200, 208), 7.3, 12.7))
    s.fill(box(15.0, 28.0, 2.4, 2.6, 0.8), vertical_gloss((184, 184, 192), 12.6, 17.4))
    s.fill(box(15.0, 26.0, 2.1, 0.7, 0.3), paint)
    s.fill(capsule(10.0, 30.0, 13.2, 28.5, 0.6), (150, 150, 158))
    s.fill(box(10.0, 35.0, 1.4, 1.6, 0.5), (90, 90, 98))
    # The spray: dots thinning out as they leave the nozzle.
    seed = 7
    for i in range(46):
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        t = (seed % 1000) / 1000.0
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        u = (seed % 1000) / 1000.0 - 0.5
        y = 15.5 - t * 13.0
        x = 10.0 + u * (1.2 + t * 8.0)
        s.fill(circle(x, y, 0.45 + 0.35 * (1.0 - t)), paint, 1.0 - 0.55 * t, (x - 1, y - 1, x + 1, y + 1))


def draw_eraser(s, paint):
    s.fill(box(10.0, 34.0, 4.8, 22.0, 2.0), vertical_gloss(paint, 5.2, 14.8))
    s.fill(box(10.0, 43.0, 4.9, 13.0, 0.6), vertical_gloss((60, 120, 200), 5.1, 14.9))
    s.fill(box(10.0, 43.0, 4.9, 1.2), (235, 235, 240), 0.9)
    s.fill(box(10.0, 13.4, 4.2, 0.5, 0.5), (255, 255, 255), 0.35)


KINDS = [
    ("watercolor", draw_watercolor, (50, 130, 225)),
    ("acrylic", draw_acrylic, (240, 130, 30)),
    ("pastel", draw_pastel, (232, 120, 160)),
    ("pencil", draw_pencil, (70, 70, 76)),
    ("ink", draw_ink, (20, 30, 60)),
    ("marker", draw_marker, (214, 40, 130)),
    ("spray", draw_spray, (160, 90, 220)),
    ("eraser", draw_eraser, (240, 140, 150)),
]


def kind_states(draw, paint):
    """The three states of a paint kind: (suffix, surface)."""
    out = []
    for suffix, saturation, light in (("-off", 0.35, 0.72), ("", 1.0, 1.0), ("-hover", 0.7, 0.9)):
        s = Surface(40, 120, 2.0)
        draw(s, paint)
        for p in s.px:
            if p[3] <= 0.0:
                continue
            grey = (p[0] * 0.3 + p[1] * 0.59 + p[2] * 0.11)
            for i in range(3):
                p[i] = (grey + (p[i] - grey) * saturation) * light
        out.append((suffix, s))
    return out


# ---------------------------------------------------------------- the small icons (32 x 32 units)


def icon():
    return Surface(64, 64, 2.0)


def dashes(x, y):
    return LIGHT if int((x + y) / 2.4) % 2 == 0 else MID


def icon_blend():
    s = icon()
    a, b = circle(12.0, 16.0, 8.0), circle(20.0, 16.0, 8.0)
    s.fill(a, (60, 130, 230))
    s.fill(b, (240, 200, 40))
    s.fill(intersect(a, b), (80, 180, 80))
    s.stroke(union(a, b), 1.4, LIGHT)
    return s


def icon_smudge():
    s = icon()
    streak = polygon([(3.0, 27.0), (6.0, 23.5), (21.0, 14.0), (24.0, 19.0), (8.0, 28.5)])
    s.fill(streak, lambda x, y: (220, 70, 60, int(60 + 190 * min(1.0, max(0.0, (x - 3.0) / 20.0)))))
    finger = capsule(20.5, 16.5, 25.5, 7.5, 4.0)
    s.fill(finger, (230, 200, 176))
    s.stroke(finger, 1.2, LIGHT)
    s.stroke(arc(21.8, 14.4, 2.0, 120, 300), 1.0, (170, 130, 110))
    return s


def drop(cx, cy, r):
    return union(circle(cx, cy, r), polygon([(cx - r * 0.92, cy - r * 0.38), (cx + r * 0.92, cy - r * 0.38), (cx, cy - r * 2.3)]))


def icon_wet():
    s = icon()
    d = drop(16.0, 19.5, 8.0)
    s.fill(d, lambda x, y: shade((60, 150, 240), 1.15 - (y - 4.0) / 60.0))
    s.stroke(d, 1.2, (190, 225, 255))
    s.stroke(arc(16.0, 19.5, 5.0, 120, 190), 1.6, (255, 255, 255), 0.8)
    return s


def icon_sponge():
    s = icon()
    body = box(16.0, 19.0, 12.0, 8.5, 3.2)
    s.fill(body, lambda x, y: shade((236, 196, 70), 1.1 - (y - 10.0) / 50.0))
    for cx, cy, r in ((9.0, 15.0, 1.6), (15.0, 13.5, 1.2), (21.5, 16.0, 1.8), (11.5, 22.0, 1.3),
                      (18.0, 21.5, 1.5), (24.0, 23.0, 1.0), (6.5, 23.5, 0.9)):
        s.fill(circle(cx, cy, r), (170, 120, 30))
    s.stroke(body, 1.2, LIGHT)
    s.fill(drop(27.0, 6.0, 1.8), (120, 190, 255))
    return s


def icon_blow():
    s = icon()
    colour = (200, 228, 245)
    line = union(capsule(4.0, 11.0, 20.0, 11.0, 0.01), arc(20.0, 7.0, 4.0, -150, 90))
    s.stroke(line, 2.0, colour)
    s.stroke(capsule(3.0, 17.0, 27.0, 17.0, 0.01), 2.0, colour)
    s.stroke(union(capsule(5.0, 23.0, 17.0, 23.0, 0.01), arc(17.0, 27.0, 4.0, -90, 150)), 2.0, colour)
    return s


def icon_pick():
    s = icon()
    tube = capsule(8.5, 23.5, 19.0, 13.0, 2.7)
    s.fill(tube, (80, 80, 86))
    s.fill(intersect(tube, polygon([(0, 32), (0, 20), (12, 20), (12, 32)])), (220, 70, 60))
    s.stroke(tube, 1.1, LIGHT)
    s.fill(capsule(4.5, 27.5, 8.0, 24.0, 1.0), LIGHT)
    s.fill(turned(box(19.5, 12.5, 4.4, 1.3, 0.5), 19.5, 12.5, -45.0), LIGHT)
    s.fill(circle(24.0, 8.0, 4.6), (200, 200, 206))
    s.fill(circle(3.4, 29.4, 1.5), (220, 70, 60))
    return s


def icon_transform():
    s = icon()
    frame = box(16.0, 16.0, 10.0, 10.0)
    s.stroke(frame, 1.2, LIGHT)
    for cx in (6.0, 26.0):
        for cy in (6.0, 26.0):
            s.fill(box(cx, cy, 2.4, 2.4), (90, 170, 240))
            s.stroke(box(cx, cy, 2.4, 2.4), 0.8, LIGHT)
    s.stroke(union(capsule(10.5, 16.0, 21.5, 16.0, 0.01), capsule(16.0, 10.5, 16.0, 21.5, 0.01)), 1.4, LIGHT)
    for tip, d in (((9.0, 16.0), (-1, 0)), ((23.0, 16.0), (1, 0)), ((16.0, 9.0), (0, -1)), ((16.0, 23.0), (0, 1))):
        s.fill(arrow_head(tip, d, 3.0, 2.3), LIGHT)
    return s


def icon_selection():
    s = icon()
    s.stroke(box(14.0, 13.0, 10.5, 8.0), 1.6, dashes)
    cursor = polygon([(19.0, 17.0), (19.0, 30.0), (22.0, 27.0), (24.4, 31.5), (26.4, 30.5), (24.0, 26.0), (28.5, 26.0)])
    s.fill(cursor, (250, 250, 250))
    s.stroke(cursor, 0.9, DARK)
    return s


def curved_arrow(s, colour, flip):
    line = arc(17.0, 18.0, 8.5, -200, 80)
    head = arrow_head((6.8, 20.5), (-0.25, 1.0), 5.5, 4.2)
    if flip:
        line, head = mirrored(line, 32.0), mirrored(head, 32.0)
    s.stroke(line, 2.6, colour)
    s.fill(head, colour)


def icon_undo():
    s = icon()
    curved_arrow(s, LIGHT, False)
    return s


def icon_redo():
    s = icon()
    curved_arrow(s, LIGHT, True)
    return s


def icon_mix():
    s = icon()
    for cx, cy, c in ((11.5, 12.5, (230, 60, 60)), (20.5, 12.5, (60, 120, 240)), (16.0, 20.5, (245, 205, 40))):
        s.fill(circle(cx, cy, 7.5), c, 0.72)
    s.stroke(union(circle(11.5, 12.5, 7.5), circle(20.5, 12.5, 7.5), circle(16.0, 20.5, 7.5)), 1.1, LIGHT)
    return s


def icon_eye_stencil():
    """An open eye with an iris in the stencils' red: show or hide the stencils."""
    s = icon()
    outer = intersect(circle(16.0, 27.0, 17.0), circle(16.0, 5.0, 17.0))
    s.fill(outer, (235, 235, 235))
    s.stroke(outer, 1.2, LIGHT)
    s.fill(circle(16.0, 16.0, 6.0), (245, 40, 0))
    s.fill(circle(16.0, 16.0, 2.6), DARK)
    return s


def icon_import():
    """A downward arrow into an open tray: a picture file becomes a stencil."""
    s = icon()
    tray = union(capsule(5.0, 20.0, 5.0, 27.0, 1.2), capsule(5.0, 27.0, 27.0, 27.0, 1.2),
                 capsule(27.0, 27.0, 27.0, 20.0, 1.2))
    s.fill(tray, LIGHT)
    s.fill(capsule(16.0, 4.0, 16.0, 16.0, 1.6), (70, 150, 235))
    s.fill(arrow_head((16.0, 22.0), (0.0, 1.0), 7.0, 6.0), (70, 150, 235))
    return s


def sheet(cy):
    return polygon([(3.0, cy), (16.0, cy - 6.0), (29.0, cy), (16.0, cy + 6.0)])


def icon_layers(count, paper):
    s = icon()
    if paper:
        base = sheet(24.0)
        s.fill(base, lambda x, y: (226, 214, 186) if (int(x * 1.7) + int(y * 2.3)) % 5 else (200, 186, 156))
        s.stroke(base, 1.0, LIGHT)
    tops = [16.0, 11.0, 6.0][:count] if count > 1 else [16.0]
    if paper:
        tops = [18.5, 13.5, 8.5]
    for i, cy in enumerate(tops):
        last = i == len(tops) - 1
        shape = sheet(cy)
        s.fill(shape, (70, 150, 235) if last else (60, 64, 72), 0.95)
        s.stroke(shape, 1.1, LIGHT if last else MID)
    return s


def plus_badge(s, colour):
    """A small plus at the lower right: the button adds a layer of that kind."""
    s.fill(circle(25.0, 25.0, 6.2), DARK)
    s.fill(union(capsule(21.5, 25.0, 28.5, 25.0, 1.1), capsule(25.0, 21.5, 25.0, 28.5, 1.1)), colour)


def icon_add_fluid(enabled=True):
    """A drop of wet paint and a plus: a new watercolour layer."""
    s = icon()
    blue = (60, 150, 240) if enabled else MID
    d = drop(12.5, 18.0, 6.5)
    s.fill(d, lambda x, y: shade(blue, 1.15 - (y - 4.0) / 60.0))
    s.stroke(d, 1.2, LIGHT)
    plus_badge(s, LIGHT)
    return s


def icon_add_vector(enabled=True):
    """A curved path with its nodes and a plus: a new vector-stroke layer."""
    s = icon()
    ink = (240, 200, 40) if enabled else MID
    s.stroke(union(arc(11.0, 17.0, 7.0, 180, 360), arc(19.0, 11.0, 7.0, 0, 180)), 1.8, ink)
    for cx, cy in ((4.0, 17.0), (18.0, 17.0), (26.0, 11.0)):
        node = box(cx, cy, 2.0, 2.0)
        s.fill(node, DARK)
        s.stroke(node, 1.0, LIGHT)
    plus_badge(s, LIGHT)
    return s


def icon_add_corona(enabled=True):
    """A ring of points around a centre and a plus: a new corona layer."""
    s = icon()
    glow = (150, 110, 240) if enabled else MID
    for i in range(10):
        a = math.radians(36.0 * i)
        s.fill(circle(13.0 + 8.5 * math.cos(a), 13.0 + 8.5 * math.sin(a), 1.7), glow)
    s.fill(circle(13.0, 13.0, 2.6), LIGHT if enabled else MID)
    plus_badge(s, LIGHT)
    return s


def icon_flip(vertical):
    s = icon()
    filled = polygon([(3.0, 26.0), (14.0, 26.0), (14.0, 6.0)])
    hollow = polygon([(29.0, 26.0), (18.0, 26.0), (18.0, 6.0)])
    axis = capsule(16.0, 2.0, 16.0, 30.0, 0.01)
    if vertical:
        filled, hollow, axis = (turned(filled, 16.0, 16.0, -90.0), turned(hollow, 16.0, 16.0, -90.0),
                                turned(axis, 16.0, 16.0, -90.0))
    s.fill(filled, (90, 170, 240))
    s.stroke(filled, 1.1, LIGHT)
    s.stroke(hollow, 1.1, LIGHT)
    s.stroke(axis, 1.0, lambda x, y: LIGHT if int((x + y) / 2.0) % 2 == 0 else (0, 0, 0, 0))
    return s


def brush_head(s, hair_colour, bristles_at):
    """A round brush seen at an angle, tip at the lower right; the hair coloured by hair_colour(t),
    t from 0 at the tip to 1 at the ferrule."""
    angle = -40.0
    c = (16.0, 16.0)
    upright = union(circle(16.0, 20.5, 4.6), polygon([(11.6, 21.2), (20.4, 21.2), (16.0, 3.0)]))
    hair = turned(lambda x, y: upright(x, 32.0 - y), c[0], c[1], angle)
    s.fill(hair, lambda x, y: hair_colour(bristles_at(x, y)))
    s.stroke(hair, 1.0, LIGHT)
    ferrule = turned(box(16.0, 29.2, 3.8, 3.2, 0.6), c[0], c[1], angle + 180.0)
    s.fill(ferrule, (190, 190, 196))
    s.stroke(ferrule, 0.8, LIGHT)


def along_brush(x, y):
    # 0 at the tip (lower right), 1 near the ferrule (upper left).
    tx, ty, bx, by = 24.5, 26.0, 11.0, 11.0
    t = ((x - tx) * (bx - tx) + (y - ty) * (by - ty)) / ((bx - tx) ** 2 + (by - ty) ** 2)
    return max(0.0, min(1.0, t))


def icon_loading(kind):
    s = icon()
    pale = (236, 228, 206)
    blue = (50, 130, 225)
    brown = (140, 100, 60)
    if kind == "empty":
        brush_head(s, lambda t: pale, along_brush)
        for r, d in ((2.6, 0), (1.4, 45)):
            s.fill(turned(polygon([(7.0, 24.0 - r * 1.6), (7.6, 24.0), (7.0, 24.0 + r * 1.6), (6.4, 24.0)]),
                          7.0, 24.0, d), (255, 255, 255))
            s.fill(turned(polygon([(7.0 - r * 1.6, 24.0), (7.0, 23.4), (7.0 + r * 1.6, 24.0), (7.0, 24.6)]),
                          7.0, 24.0, d), (255, 255, 255))
    elif kind == "full":
        brush_head(s, lambda t: blue, along_brush)
    elif kind == "normal":
        brush_head(s, lambda t: blue if t < 0.64 else pale, along_brush)
    elif kind == "dirty":
        brush_head(s, lambda t: blue if t < 0.45 else (brown if t < 0.78 else (196, 186, 160)), along_brush)
    elif kind == "erase":
        brush_head(s, lambda t: (240, 240, 244), along_brush)
        cross = union(capsule(3.0, 20.0, 11.0, 28.0, 0.01), capsule(11.0, 20.0, 3.0, 28.0, 0.01))
        s.stroke(cross, 2.6, (230, 70, 70))
    return s


def icon_editor():
    s = icon()
    for y, knob in ((8.0, 20.0), (16.0, 10.0), (24.0, 16.0)):
        s.stroke(capsule(4.0, y, 28.0, y, 0.01), 1.6, MID)
        s.stroke(capsule(4.0, y, knob, y, 0.01), 1.6, (90, 170, 240))
        s.fill(circle(knob, y, 2.8), LIGHT)
    return s


def selection_shape(name):
    if name == "rectangle":
        return box(16.0, 16.0, 11.0, 8.5)
    if name == "ellipse":
        return ellipse(16.0, 16.0, 12.0, 9.0)
    if name == "polygon":
        return polygon([(5.0, 22.0), (9.0, 6.0), (21.0, 9.0), (27.0, 19.0), (17.0, 26.0)])

    def lasso(x, y):
        a = math.atan2(y - 15.0, x - 16.0)
        r = 9.5 + 1.8 * math.sin(3.0 * a) + 0.9 * math.cos(5.0 * a)
        return (math.hypot(x - 16.0, y - 15.0) - r) * 0.8
    return lasso


def icon_selection_shape(name):
    s = icon()
    s.stroke(selection_shape(name), 1.6, dashes)
    if name == "freehand":
        s.fill(circle(24.5, 26.5, 1.6), LIGHT)
    return s


def icon_selection_mode(mode):
    s = icon()
    a = box(12.5, 13.0, 8.5, 7.5)
    b = box(19.5, 19.0, 8.5, 7.5)
    accent = (90, 170, 240)
    if mode == "new":
        s.fill(b, accent, 0.85)
        s.stroke(b, 1.3, LIGHT)
        s.stroke(a, 1.2, dashes)
    elif mode == "add":
        s.fill(union(a, b), accent, 0.85)
        s.stroke(union(a, b), 1.3, LIGHT)
        s.stroke(union(capsule(25.0, 4.0, 25.0, 10.0, 0.01), capsule(22.0, 7.0, 28.0, 7.0, 0.01)), 1.8, LIGHT)
    elif mode == "subtract":
        s.fill(minus(a, b), accent, 0.85)
        s.stroke(minus(a, b), 1.3, LIGHT)
        s.stroke(b, 1.1, dashes)
        s.stroke(capsule(23.0, 4.0, 29.0, 4.0, 0.01), 1.8, LIGHT)
    elif mode == "invert":
        outer = box(16.0, 16.0, 13.0, 11.0)
        inner = ellipse(16.0, 16.0, 6.5, 5.0)
        s.fill(minus(outer, inner), accent, 0.85)
        s.stroke(outer, 1.2, LIGHT)
        s.stroke(inner, 1.3, dashes)
    return s


# ---------------------------------------------------------------- stand-ins still drawn as labelled tiles

FONT = {
    "+": ["000", "010", "111", "010", "000"], "-": ["000", "000", "111", "000", "000"],
}


def tile(width, height, colour, text):
    px = [0] * (width * height * 4)
    r = max(2, min(width, height) // 6)
    for y in range(height):
        for x in range(width):
            dx = max(r - x, x - (width - 1 - r), 0)
            dy = max(r - y, y - (height - 1 - r), 0)
            if dx * dx + dy * dy <= r * r:
                k = 1.0 - 0.25 * y / max(1, height - 1)
                px[(y * width + x) * 4:(y * width + x) * 4 + 4] = [int(c * k) for c in colour] + [255]
    scale = max(1, min(width, height) // 10)
    total_w = len(text) * (3 * scale + scale) - scale
    ox, oy = (width - total_w) // 2, (height - 5 * scale) // 2
    for i, ch in enumerate(text):
        for row, bits in enumerate(FONT[ch]):
            for col, bit in enumerate(bits):
                if bit != "1":
                    continue
                for sy in range(scale):
                    for sx in range(scale):
                        x, y = ox + i * 4 * scale + col * scale + sx, oy + row * scale + sy
                        px[(y * width + x) * 4:(y * width + x) * 4 + 4] = [255, 255, 255, 255]
    return png(width, height, px)


# ----------------------------------------------------------------


def write(root, name, data):
    path = os.path.join(root, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    return name


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "icons", "final")
    names = []
    for base, draw, paint in KINDS:
        for suffix, surface in kind_states(draw, paint):
            names.append(write(root, "tav-brush-%s%s.png" % (base, suffix), surface.encode()))
            names.append(write(root, "tav-brush-%s-land%s.png" % (base, suffix), surface.encode(turn=True)))
    drawn = [
        ("tav-tools-blend", icon_blend), ("tav-tools-smudge", icon_smudge), ("tav-tools-wet", icon_wet),
        ("tav-tools-sponge", icon_sponge), ("tav-tools-blow", icon_blow), ("tav-tools-pick", icon_pick),
        ("tav-tools-resize", icon_transform), ("tav-tools-selection", icon_selection), ("undo", icon_undo),
        ("redo", icon_redo), ("tav-mix-color", icon_mix), ("pick-layer", lambda: icon_layers(1, False)),
        ("pick-layers", lambda: icon_layers(3, False)), ("pick-paper", lambda: icon_layers(3, True)),
        ("flip-vertical", lambda: icon_flip(True)), ("flip-horizontal", lambda: icon_flip(False)),
        ("brush-editor", icon_editor), ("tav-eye-stencil", icon_eye_stencil), ("layer-import", icon_import),
    ]
    for kind in ("empty", "full", "dirty", "normal", "erase"):
        drawn.append(("brush-loading-" + kind, lambda k=kind: icon_loading(k)))
    for shape in ("rectangle", "ellipse", "polygon", "freehand"):
        drawn.append(("selection/selection-" + shape, lambda n=shape: icon_selection_shape(n)))
    for mode, file in (("new", "new"), ("add", "add"), ("subtract", "subtract"), ("invert", "invert")):
        drawn.append(("selection/selection-" + file, lambda m=mode: icon_selection_mode(m)))
    for name, make in drawn:
        names.append(write(root, "hires/%s.png" % name, make().encode()))
    # The Layers dock's buttons that add a layer of each kind (the vector and corona ones are greyed
    # while the current layer cannot take one).
    names.append(write(root, "hires/layer-add-2.png", icon_add_fluid().encode()))
    for name, make in (("layer-add-vector-3", icon_add_vector), ("layer-add-corona", icon_add_corona)):
        names.append(write(root, "%s.png" % name, make().encode()))
        names.append(write(root, "disabled/%s.png" % name, make(False).encode()))
    # Shared with the layers and colours panels, which draw their own set; kept as they were.
    for name, label, colour in (("layer-duplicate-5", "+", (70, 120, 70)), ("layer-remove-2", "-", (150, 60, 60))):
        names.append(write(root, "hires/%s.png" % name, tile(40, 40, colour, label)))
    for n in names:
        print("icons/final/" + n)


if __name__ == "__main__":
    main()
