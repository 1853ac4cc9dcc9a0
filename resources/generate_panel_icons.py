#!/usr/bin/env python3
"""Writes the tool and option icons of the dock panels into resources/icons/final/.

Plain stand-in pictures: a rounded tile in the tool's colour with a short label in a 3 x 5 pixel font,
so that each button can be told apart. Only the standard library is used; running the script again
gives the same files.

Usage: python3 resources/generate_panel_icons.py
"""

import os
import struct
import zlib

FONT = {
    "A": ["010", "101", "111", "101", "101"], "B": ["110", "101", "110", "101", "110"],
    "C": ["011", "100", "100", "100", "011"], "D": ["110", "101", "101", "101", "110"],
    "E": ["111", "100", "110", "100", "111"], "F": ["111", "100", "110", "100", "100"],
    "G": ["011", "100", "101", "101", "011"], "H": ["101", "101", "111", "101", "101"],
    "I": ["111", "010", "010", "010", "111"], "K": ["101", "101", "110", "101", "101"],
    "L": ["100", "100", "100", "100", "111"], "M": ["101", "111", "111", "101", "101"],
    "N": ["110", "101", "101", "101", "101"], "O": ["010", "101", "101", "101", "010"],
    "P": ["110", "101", "110", "100", "100"], "R": ["110", "101", "110", "101", "101"],
    "S": ["011", "100", "010", "001", "110"], "T": ["111", "010", "010", "010", "010"],
    "U": ["101", "101", "101", "101", "111"], "V": ["101", "101", "101", "101", "010"],
    "W": ["101", "101", "111", "111", "101"], "X": ["101", "101", "010", "101", "101"],
    "Y": ["101", "101", "010", "010", "010"], "<": ["001", "010", "100", "010", "001"],
    ">": ["100", "010", "001", "010", "100"], "+": ["000", "010", "111", "010", "000"],
    "-": ["000", "000", "111", "000", "000"], "|": ["010", "010", "010", "010", "010"],
    "~": ["000", "011", "110", "000", "000"],
}


def png(width, height, pixels):
    raw = b"".join(b"\x00" + bytes(pixels[y * width * 4:(y + 1) * width * 4]) for y in range(height))
    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def tile(width, height, colour, text, vertical=False, text_colour=(255, 255, 255)):
    px = [0] * (width * height * 4)
    r = max(2, min(width, height) // 6)
    for y in range(height):
        for x in range(width):
            dx = max(r - x, x - (width - 1 - r), 0)
            dy = max(r - y, y - (height - 1 - r), 0)
            if dx * dx + dy * dy <= r * r:
                shade = 1.0 - 0.25 * y / max(1, height - 1)
                px[(y * width + x) * 4:(y * width + x) * 4 + 4] = [int(c * shade) for c in colour] + [255]
    scale = max(1, min(width, height) // 10)
    glyph_w, glyph_h = 3 * scale, 5 * scale
    if vertical:
        total_w, total_h = glyph_w, len(text) * (glyph_h + scale) - scale
    else:
        total_w, total_h = len(text) * (glyph_w + scale) - scale, glyph_h
    ox, oy = (width - total_w) // 2, (height - total_h) // 2
    for i, ch in enumerate(text):
        rows = FONT[ch]
        gx = ox + (0 if vertical else i * (glyph_w + scale))
        gy = oy + (i * (glyph_h + scale) if vertical else 0)
        for row, bits in enumerate(rows):
            for col, bit in enumerate(bits):
                if bit != "1":
                    continue
                for sy in range(scale):
                    for sx in range(scale):
                        x, y = gx + col * scale + sx, gy + row * scale + sy
                        if 0 <= x < width and 0 <= y < height:
                            px[(y * width + x) * 4:(y * width + x) * 4 + 4] = list(text_colour) + [255]
    return png(width, height, px)


def write(root, name, data):
    path = os.path.join(root, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    return name


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "icons", "final")
    names = []
    kinds = [("watercolor", "WC", (40, 110, 200)), ("acrylic", "AC", (200, 80, 40)),
             ("spray", "AI", (120, 60, 170)), ("ink", "IN", (30, 30, 90)), ("marker", "MA", (200, 40, 120)),
             ("pastel", "PA", (220, 150, 60)), ("pencil", "PE", (110, 110, 110)),
             ("eraser", "ER", (170, 170, 150))]
    for base, label, colour in kinds:
        off = tuple(int(c * 0.35 + 40) for c in colour)
        hover = tuple(min(255, int(c * 0.6 + 70)) for c in colour)
        for suffix, c in (("-off", off), ("", colour), ("-hover", hover)):
            names.append(write(root, "tav-brush-%s%s.png" % (base, suffix), tile(40, 120, c, label, True)))
            names.append(write(root, "tav-brush-%s-land%s.png" % (base, suffix), tile(120, 40, c, label)))
    hires = [("tav-tools-blend", "BL", (70, 130, 90)), ("tav-tools-smudge", "SM", (120, 100, 70)),
             ("tav-tools-wet", "WE", (40, 120, 200)), ("tav-tools-sponge", "DR", (170, 130, 60)),
             ("tav-tools-blow", "BW", (90, 160, 180)), ("tav-tools-pick", "PK", (150, 70, 150)),
             ("tav-tools-resize", "TR", (90, 90, 90)), ("tav-tools-selection", "SE", (60, 90, 140)),
             ("undo", "<", (80, 80, 80)), ("redo", ">", (80, 80, 80)),
             ("tav-mix-color", "MX", (160, 80, 140)), ("pick-layer", "L", (90, 90, 130)),
             ("pick-layers", "LL", (90, 90, 130)), ("pick-paper", "LP", (90, 90, 130)),
             ("flip-vertical", "-", (90, 110, 90)), ("flip-horizontal", "|", (90, 110, 90)),
             ("brush-loading-empty", "CL", (120, 120, 120)), ("brush-loading-full", "PE", (40, 110, 200)),
             ("brush-loading-dirty", "DI", (130, 100, 60)), ("brush-loading-normal", "NO", (60, 140, 90)),
             ("brush-loading-erase", "ER", (170, 60, 60)), ("brush-editor", "ED", (100, 80, 150)),
             ("layer-duplicate-5", "+", (70, 120, 70)), ("layer-remove-2", "-", (150, 60, 60)),
             ("selection/selection-rectangle", "R", (60, 90, 140)), ("selection/selection-ellipse", "O", (60, 90, 140)),
             ("selection/selection-polygon", "P", (60, 90, 140)), ("selection/selection-freehand", "F", (60, 90, 140)),
             ("selection/selection-new", "N", (80, 80, 120)), ("selection/selection-add", "+", (80, 80, 120)),
             ("selection/selection-subtract", "-", (80, 80, 120)), ("selection/selection-invert", "I", (80, 80, 120))]
    for name, label, colour in hires:
        names.append(write(root, "hires/%s.png" % name, tile(40, 40, colour, label)))
    for n in names:
        print("icons/final/" + n)


if __name__ == "__main__":
    main()
