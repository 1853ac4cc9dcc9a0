#!/usr/bin/python3
"""Independent reader and writer of layered PSD files for the tests (psd-tools and raw structures).

read FILE:  prints JSON: size, depth, and per layer name, bbox, opacity, visible, blend mode and the
            layer's RGBA pixels (hex), plus the composite from the file.
write FILE: writes a 3-layer RGB PSD by hand (raw channels) and checks that psd-tools reads it back.
"""
import json
import struct
import sys

from psd_tools import PSDImage


def read(path):
    psd = PSDImage.open(path)
    out = {"width": psd.width, "height": psd.height, "depth": psd.depth,
           "channels": psd.channels, "mode": str(psd.color_mode), "layers": []}
    for layer in psd:
        image = layer.topil()
        pixels = ""
        if image is not None:
            pixels = image.convert("RGBA").tobytes().hex()
        out["layers"].append({
            "name": layer.name, "left": layer.left, "top": layer.top,
            "width": layer.width, "height": layer.height,
            "opacity": layer.opacity, "visible": layer.visible,
            "blend": layer.blend_mode.value.decode("latin-1") if isinstance(layer.blend_mode.value, bytes) else str(layer.blend_mode.value),
            "pixels": pixels,
        })
    composite = psd.topil()
    out["composite"] = composite.convert("RGBA").tobytes().hex() if composite is not None else ""
    print(json.dumps(out))


def pascal(name):
    data = name.encode("utf-8")[:255]
    raw = bytes([len(data)]) + data
    while len(raw) % 4:
        raw += b"\0"
    return raw


def luni(name):
    units = name.encode("utf-16-be")
    body = struct.pack(">I", len(units) // 2) + units
    if len(body) % 2:
        body += b"\0"
    return b"8BIMluni" + struct.pack(">I", len(body)) + body


def write(path, kind="three"):
    width, height = 6, 4
    layers = [
        # name, blend key, opacity, hidden, rgba function, rect (top, left, bottom, right)
        ("Grund é", b"norm", 255, False, lambda x, y: (200, 30 + x * 10, 40 + y * 20, 255), (0, 0, 4, 6)),
        ("Half", b"norm", 128, False, lambda x, y: (10, 220, 90, 255), (1, 1, 3, 5)),
        ("Multiply hidden", b"mul ", 255, True, lambda x, y: (0, 0, 255, 128), (0, 2, 4, 6)),
    ]
    if kind == "review":
        # Paper, red and blue as a review met them, opaque, with partly transparent edges.
        width, height = 8, 6
        red_alpha = [255, 255, 200, 128, 37, 255]
        blue_alpha = [255, 200, 255, 128]
        layers = [
            ("paper", b"norm", 255, False, lambda x, y: (245, 240, 230, 255), (0, 0, 6, 8)),
            ("red", b"norm", 255, False, lambda x, y: (220, 30, 30, red_alpha[x]), (1, 1, 5, 7)),
            ("blue", b"norm", 255, False, lambda x, y: (40, 90, 230, blue_alpha[x] if y else 255), (2, 0, 6, 4)),
        ]
    elif kind == "many":
        layers = [("L%d" % i, b"norm", 255, False, lambda x, y: (1, 2, 3, 255), (i % 4, i % 6, i % 4 + 1, i % 6 + 1))
                  for i in range(1000)]
    elif kind == "empty":
        layers = [layers[0], ("Empty", b"scrn", 255, False, lambda x, y: (0, 0, 0, 0), (0, 0, 0, 0)), layers[2]]
    records = b""
    channel_data = b""
    for name, key, opacity, hidden, pixel, (top, left, bottom, right) in layers:
        w, h = right - left, bottom - top
        planes = [bytearray(), bytearray(), bytearray(), bytearray()]
        for y in range(h):
            for x in range(w):
                rgba = pixel(x, y)
                for c in range(4):
                    planes[c].append(rgba[c])
        ids = [0, 1, 2, -1]
        record = struct.pack(">iiiiH", top, left, bottom, right, 4)
        for cid, plane in zip(ids, [planes[0], planes[1], planes[2], planes[3]]):
            record += struct.pack(">hI", cid, 2 + len(plane))
        flags = 0x02 if hidden else 0x00
        extra = struct.pack(">I", 0) + struct.pack(">I", 0) + pascal(name) + luni(name)
        record += b"8BIM" + key + struct.pack(">BBBB", opacity, 0, flags, 0) + struct.pack(">I", len(extra)) + extra
        records += record
        for plane in [planes[0], planes[1], planes[2], planes[3]]:
            channel_data += struct.pack(">H", 0) + bytes(plane)
    layer_info = struct.pack(">h", -len(layers)) + records + channel_data
    if len(layer_info) % 2:
        layer_info += b"\0"
    layer_and_mask = struct.pack(">I", len(layer_info)) + layer_info + struct.pack(">I", 0)
    merged = bytearray()
    for c in range(3):
        merged += bytes([128] * (width * height))
    data = b"8BPS" + struct.pack(">H", 1) + b"\0" * 6 + struct.pack(">HIIHH", 3, height, width, 8, 3)
    data += struct.pack(">I", 0) + struct.pack(">I", 0)
    data += struct.pack(">I", len(layer_and_mask)) + layer_and_mask
    data += struct.pack(">H", 0) + bytes(merged)
    with open(path, "wb") as f:
        f.write(data)
    psd = PSDImage.open(path)
    assert [layer.name for layer in psd] == [l[0] for l in layers], [layer.name for layer in psd]
    print("ok")


if __name__ == "__main__":
    if sys.argv[1] == "read":
        read(sys.argv[2])
    else:
        write(sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else "three")
