#!/usr/bin/env python3
"""Writes the pictures of the stencil handles, two colour-panel buttons and the tutorial.

- icons/final/hires/stencils/{move,rotate,scale,menu}.png: the four handles of the stencil panel on the
  canvas, dark line drawings that read on the stencil's own tint;
- icons/final/hires/list-order.png and tav-trace-image.png: "Order by Hue" and "Use Color Tracing";
- icons/final/hires/panel-{menu,collapse,rotate}-button[-hover].png: the dock title bars' buttons;
- icons/final/tutorial-{previous,next}[-off].png and tutorial-close.png: the tutorial's buttons;
- images/tutorial_default.png: the page shown when no tutorial pages are installed;
- install/Tutorial/*.png: the tutorial pages installed beside the program.

The icons use the drawing surface of generate_panel_icons.py; the pages are SVG text rendered by
rsvg-convert (librsvg2-bin), the only tool besides the standard library. Running the script again gives
the same files.

Usage: python3 resources/generate_dock_pictures.py
"""

import math
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from generate_panel_icons import (LIGHT, MID, Surface, arc, arrow_head, box, capsule, circle,  # noqa: E402
                                  icon, minus, polygon, union, write)

INK = (38, 38, 42)
ACCENT = (90, 170, 240)


# ---------------------------------------------------------------- stencil handles (32 x 32 units)


def handle_surface():
    # Drawn at 64 px: the panel shows them at 20 px (40 px at 192 dpi).
    return Surface(64, 64, 2.0)


def outlined(s, shape, width):
    """A dark line with a light rim, so it reads on any stencil tint."""
    s.stroke(shape, width + 2.2, (245, 245, 245), 0.85)
    s.stroke(shape, width, INK)


def icon_handle_move():
    s = handle_surface()
    c = 16.0
    lines = union(capsule(5.5, c, 26.5, c, 0.01), capsule(c, 5.5, c, 26.5, 0.01))
    heads = union(arrow_head((3.0, c), (-1, 0), 6.0, 4.2), arrow_head((29.0, c), (1, 0), 6.0, 4.2),
                  arrow_head((c, 3.0), (0, -1), 6.0, 4.2), arrow_head((c, 29.0), (0, 1), 6.0, 4.2))
    s.stroke(lines, 4.6, (245, 245, 245), 0.85)
    s.fill(heads, (245, 245, 245), 0.85, )
    s.stroke(heads, 2.2, (245, 245, 245), 0.85)
    s.stroke(lines, 2.4, INK)
    s.fill(heads, INK)
    return s


def icon_handle_rotate():
    s = handle_surface()
    ring = arc(16.0, 16.5, 10.0, -80.0, 200.0)
    outlined(s, ring, 2.6)
    # The arrow head at the open end, pointing on round the circle (clockwise on screen).
    a = math.radians(-80.0)
    tip = (16.0 + 10.0 * math.cos(a) + 5.5, 16.5 + 10.0 * math.sin(a) + 0.6)
    head = arrow_head(tip, (1.0, 0.12), 7.0, 5.0)
    s.stroke(head, 2.2, (245, 245, 245), 0.85)
    s.fill(head, INK)
    return s


def icon_handle_scale():
    s = handle_surface()
    frame = box(11.5, 20.5, 7.5, 7.5, 1.0)
    outlined(s, frame, 2.0)
    diagonal = capsule(14.0, 18.0, 24.0, 8.0, 0.01)
    outlined(s, diagonal, 2.4)
    head = arrow_head((28.0, 4.0), (1, -1), 8.0, 5.0)
    s.stroke(head, 2.2, (245, 245, 245), 0.85)
    s.fill(head, INK)
    return s


def icon_handle_menu():
    s = handle_surface()
    for y in (9.0, 16.0, 23.0):
        bar = capsule(7.0, y, 25.0, y, 0.01)
        outlined(s, bar, 3.0)
    return s


# ---------------------------------------------------------------- colour panel buttons


def icon_list_order():
    """Swatches rising in hue: Order by Hue."""
    s = icon()
    hues = [(230, 70, 60), (240, 170, 40), (120, 190, 70), (60, 140, 230), (150, 90, 210)]
    for i, colour in enumerate(hues):
        x = 5.0 + i * 5.5
        h = 5.0 + i * 3.6
        bar = box(x, 27.0 - h / 2.0, 2.2, h / 2.0, 0.8)
        s.fill(bar, colour)
        s.stroke(bar, 0.8, LIGHT, 0.7)
    s.stroke(capsule(3.0, 29.5, 29.0, 29.5, 0.01), 1.2, MID)
    return s


def icon_trace_image():
    """A framed picture with a dropper taking its colour: Use Color Tracing."""
    s = Surface(72, 72, 2.25)
    frame = box(13.0, 14.0, 10.5, 9.0, 1.5)
    s.fill(frame, lambda x, y: (70, 140, 200) if y < 13.0 else (90, 160, 80))
    s.fill(polygon([(4.0, 23.0), (11.0, 14.0), (16.0, 19.0), (19.0, 16.0), (23.5, 23.0)]), (60, 110, 60))
    s.fill(circle(18.0, 8.5, 2.3), (250, 220, 90))
    s.stroke(frame, 1.3, LIGHT)
    tube = capsule(20.0, 26.0, 27.0, 19.0, 2.2)
    s.fill(tube, (80, 80, 86))
    s.stroke(tube, 1.0, LIGHT)
    s.fill(circle(28.5, 17.5, 3.0), (200, 200, 206))
    s.fill(capsule(16.5, 29.5, 19.5, 26.5, 0.9), LIGHT)
    s.fill(circle(15.5, 30.5, 1.4), (90, 160, 80))
    return s


# ---------------------------------------------------------------- dock title bar buttons (16 x 16 units)

TITLE_IDLE = (200, 200, 200)
TITLE_HOVER = (66, 155, 223)


def title_surface():
    return Surface(32, 32, 2.0)


def title_menu(colour):
    s = title_surface()
    for y in (4.5, 8.0, 11.5):
        s.stroke(capsule(3.5, y, 12.5, y, 0.01), 1.6, colour)
    return s


def title_collapse(colour):
    s = title_surface()
    s.fill(polygon([(3.0, 11.0), (8.0, 4.5), (13.0, 11.0)]), colour)
    return s


def title_rotate(colour):
    """Float or dock again: a small window over a larger one."""
    s = title_surface()
    s.stroke(box(6.5, 9.5, 4.0, 3.5, 0.6), 1.3, colour)
    s.fill(box(10.0, 6.0, 4.0, 3.5, 0.6), colour)
    return s


# ---------------------------------------------------------------- tutorial buttons


def tutorial_arrow(forward, enabled):
    s = Surface(100, 100, 100 / 32.0)
    disc = circle(16.0, 16.0, 14.5)
    fill = (40, 110, 170) if enabled else (90, 90, 90)
    s.fill(disc, fill, 0.92 if enabled else 0.55)
    s.stroke(disc, 1.2, (235, 235, 235), 0.9 if enabled else 0.4)
    d = 1.0 if forward else -1.0
    chevron = polygon([(16.0 - 3.5 * d, 8.0), (16.0 + 5.5 * d, 16.0), (16.0 - 3.5 * d, 24.0),
                       (16.0 - 6.5 * d, 21.0), (16.0 + 0.5 * d, 16.0), (16.0 - 6.5 * d, 11.0)])
    s.fill(chevron, (255, 255, 255), 1.0 if enabled else 0.45)
    return s


def tutorial_close():
    s = Surface(48, 48, 48 / 32.0)
    disc = circle(16.0, 16.0, 14.5)
    s.fill(disc, (60, 60, 64), 0.9)
    s.stroke(disc, 1.4, (235, 235, 235), 0.9)
    cross = union(capsule(10.0, 10.0, 22.0, 22.0, 0.01), capsule(22.0, 10.0, 10.0, 22.0, 0.01))
    s.stroke(cross, 3.2, (255, 255, 255))
    return s


# ---------------------------------------------------------------- tutorial pages (SVG text)


PAGE_W, PAGE_H = 1200, 750


def escape(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def page_svg(number, title, lines, note):
    out = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d">' % (PAGE_W, PAGE_H),
           '<defs><linearGradient id="g" x1="0" y1="0" x2="0" y2="1">'
           '<stop offset="0" stop-color="#f6f1e6"/><stop offset="1" stop-color="#e7dcc6"/></linearGradient>'
           '<radialGradient id="w" cx="0.5" cy="0.5" r="0.5">'
           '<stop offset="0" stop-color="#4a8fd0" stop-opacity="0.55"/>'
           '<stop offset="0.7" stop-color="#4a8fd0" stop-opacity="0.25"/>'
           '<stop offset="1" stop-color="#4a8fd0" stop-opacity="0"/></radialGradient></defs>',
           '<rect x="0" y="0" width="%d" height="%d" rx="18" fill="url(#g)" stroke="#3c3f41" '
           'stroke-width="6"/>' % (PAGE_W, PAGE_H),
           # A wash of watercolour in the corner, as the program paints it.
           '<ellipse cx="1060" cy="120" rx="170" ry="100" fill="url(#w)"/>',
           '<ellipse cx="1000" cy="180" rx="100" ry="60" fill="url(#w)" opacity="0.7"/>',
           '<text x="80" y="120" font-family="DejaVu Sans" font-size="22" fill="#8a7a60">%s</text>' % escape(number),
           '<text x="80" y="178" font-family="DejaVu Sans" font-weight="bold" font-size="46" '
           'fill="#2d3a4a">%s</text>' % escape(title)]
    y = 262
    for line in lines:
        if line.startswith("- "):
            out.append('<circle cx="96" cy="%d" r="6" fill="#4a8fd0"/>' % (y - 8))
            out.append('<text x="120" y="%d" font-family="DejaVu Sans" font-size="27" fill="#333">%s</text>'
                       % (y, escape(line[2:])))
        else:
            # A line that goes on from the one above keeps its indent.
            x = 120 if line.startswith("  ") else 80
            out.append('<text x="%d" y="%d" font-family="DejaVu Sans" font-size="27" fill="#333">%s</text>'
                       % (x, y, escape(line.strip())))
        y += 50
    if note:
        out.append('<text x="80" y="%d" font-family="DejaVu Sans" font-style="italic" font-size="23" '
                   'fill="#6a6050">%s</text>' % (PAGE_H - 110, escape(note)))
    out.append('</svg>')
    return "\n".join(out)


PAGES = [
    ("01_welcome.png", "1 of 5", "Welcome to Tavrine",
     ["Tavrine paints with water: wet paint flows, blends and dries",
      "on the paper while you watch.",
      "",
      "- The canvas sits in the middle of the window.",
      "- Around it are the docks: Tools, the brush's own (Watercolor),",
      "  Layers, Color, Color Set, Navigator and Stencils.",
      "- Every dock can float or close; the Window menu brings it back."],
     "Use the arrows below to page through this tour; the cross closes it."),
    ("02_painting.png", "2 of 5", "Painting with water",
     ["- Pick a brush in the Tools dock: watercolor, acrylic, pastel,",
      "  pencil, ink pen, marker or airbrush.",
      "- Size, Pressure, Loading and Water are in the dock under it.",
      "- Paint stays wet and keeps spreading until it dries.",
      "- H shows where the layer is wet, F dries it fast.",
      "- Blend, smudge, wet and blow tools work the wet paint."],
     "Tip: tilt the canvas and wet paint runs downhill."),
    ("03_layers.png", "3 of 5", "Layers",
     ["- The buttons under the list add, copy, merge and remove layers.",
      "- Click a row to paint on it; Ctrl-click picks several rows.",
      "- Ctrl+[ and Ctrl+] move the picked rows up and down;",
      "  Alt+[ and Alt+] step to the layer above or below.",
      "- Click an eye to hide a layer, Alt-click it to show it alone.",
      "- Layer > Convert to Bitmap turns a vector layer into pixels."],
     "Each of these is one step for Edit > Undo (Ctrl+Z)."),
    ("04_colors.png", "4 of 5", "Colours",
     ["- Click a swatch in the Color Set dock to paint with it.",
      "- The strip above the swatches keeps your recent colours.",
      "- + adds the painting colour to the set, - removes a swatch.",
      "- The lower list holds your colour sets: make, copy or remove",
      "  one, or build a set from a picture with the dock's menu.",
      "- X toggles mix mode: the next pick mixes into the brush."],
     None),
    ("05_paper_and_saving.png", "5 of 5", "Paper and saving",
     ["- The paper button in the Layers dock opens Select Canvas:",
      "  choose a texture, its strength and scale, and a paper colour.",
      "- File > Save keeps all in a .tav file: every layer (fluid,",
      "  vector, corona), the paint still wet and the timeline.",
      "- Save As with a .png or .jpg name writes a flat picture,",
      "  with a .psd name a layered PSD.",
      "- Help > Intro Tutorial brings this tour back at any time."],
     "Enjoy painting!"),
]

DEFAULT_PAGE = ("", "Tavrine", ["This is where the tutorial would be.",
                                "Its pages belong in the \"Tutorial\" folder beside the program."], None)


def render_svg(svg, path):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with tempfile.NamedTemporaryFile("w", suffix=".svg", delete=False) as f:
        f.write(svg)
        name = f.name
    try:
        subprocess.run(["rsvg-convert", "-w", str(PAGE_W), "-h", str(PAGE_H), "-o", path, name], check=True)
    finally:
        os.unlink(name)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    icons = os.path.join(here, "icons", "final")
    names = []
    for name, make in (("move", icon_handle_move), ("rotate", icon_handle_rotate), ("scale", icon_handle_scale),
                       ("menu", icon_handle_menu)):
        names.append("icons/final/" + write(icons, "hires/stencils/%s.png" % name, make().encode()))
    names.append("icons/final/" + write(icons, "hires/list-order.png", icon_list_order().encode()))
    names.append("icons/final/" + write(icons, "hires/tav-trace-image.png", icon_trace_image().encode()))
    for name, make in (("menu", title_menu), ("collapse", title_collapse), ("rotate", title_rotate)):
        names.append("icons/final/" + write(icons, "hires/panel-%s-button.png" % name, make(TITLE_IDLE).encode()))
        names.append("icons/final/" + write(icons, "hires/panel-%s-button-hover.png" % name,
                                            make(TITLE_HOVER).encode()))
    for forward, base in ((False, "tutorial-previous"), (True, "tutorial-next")):
        names.append("icons/final/" + write(icons, base + ".png", tutorial_arrow(forward, True).encode()))
        names.append("icons/final/" + write(icons, base + "-off.png", tutorial_arrow(forward, False).encode()))
    names.append("icons/final/" + write(icons, "tutorial-close.png", tutorial_close().encode()))

    number, title, lines, note = DEFAULT_PAGE
    render_svg(page_svg(number, title, lines, note), os.path.join(here, "images", "tutorial_default.png"))
    names.append("images/tutorial_default.png")
    for file, number, title, lines, note in PAGES:
        render_svg(page_svg(number, title, lines, note), os.path.join(here, "install", "Tutorial", file))
    for n in names:
        print(n)


if __name__ == "__main__":
    main()
