#!/usr/bin/env python3
"""Writes the shipped brush presets and papers into resources/install/ (Brushes, Papers).

Every picture is drawn here from seeded noise and simple geometry, so that running the script again
gives the same files. A preset is a PNG whose picture is only a preview; the preset itself is in the
PNG's text entries: the tip shape and the grain texture as PNG streams in Base64 under numbered keys
(Shape_0, Texture_0, ...), the 18 parameters as JSON, the name and the tool. Papers are tileable
8-bit grey reliefs.

Usage: python3 resources/generate_brush_presets.py [install folder]
"""

import base64
import io
import json
import os
import sys

import numpy as np
from PIL import Image, ImageDraw, PngImagePlugin

PIECE_BYTES = 51200
LINE_CHARS = 80

DEFAULT_PARAMS = {
    "pressure_size_influence": 0.0,
    "pressure_opacity_influence": 0.0,
    "brush_rotation_follow": False,
    "splat_spacing": 0.25,
    "splat_spacing_jitter": 0.0,
    "splat_scattering_jitter": 0.0,
    "splat_opacity": 1.0,
    "splat_opacity_jitter": 0.0,
    "splat_rotation": 0.0,
    "splat_rotation_jitter": 0.0,
    "splat_size_jitter": 0.0,
    "splat_smudge": False,
    "paper_structure_influence": 0.5,
    "grain_scale": 1.0,
    "grain_follow_shape_size": False,
    "grain_follow_shape_rotation": False,
    "grain_random_start": True,
    "grain_random_splat": False,
}


# ------------------------------------------------------------------------------------------ noise

def periodic_noise(size, feature, seed):
    """Tileable noise in 0..1: white noise low-passed in the frequency domain (periodic by nature)."""
    rng = np.random.default_rng(seed)
    white = rng.standard_normal((size, size))
    f = np.fft.fftfreq(size)
    radius = np.sqrt(f[:, None] ** 2 + f[None, :] ** 2)
    spectrum = np.fft.fft2(white) * np.exp(-(radius * feature) ** 2)
    field = np.real(np.fft.ifft2(spectrum))
    field -= field.min()
    return field / max(field.max(), 1e-12)


def grey_image(values):
    return Image.fromarray(np.clip(np.rint(values), 0, 255).astype(np.uint8), mode="L")


# ------------------------------------------------------------------------------------------ papers

def paper(size, seed, layers, contrast, mean=128.0):
    """A relief of several noise octaves: (feature size in pixels, weight) pairs."""
    relief = np.zeros((size, size))
    for i, (feature, weight) in enumerate(layers):
        relief += weight * periodic_noise(size, feature, seed + i)
    relief = (relief - relief.mean()) / max(relief.std(), 1e-12)
    return grey_image(mean + contrast * relief)


PAPERS = {
    # Hot-pressed: a fine, shallow tooth.
    "Smooth": dict(seed=11, layers=[(2.0, 1.0), (6.0, 0.4)], contrast=14.0),
    # Cold-pressed: the watercolour paper of most painters, a medium tooth with soft hollows.
    "Cold-press": dict(seed=23, layers=[(2.5, 0.6), (7.0, 1.0), (20.0, 0.5)], contrast=26.0),
    # Rough: deep, wide hollows that catch granulating pigment.
    "Rough": dict(seed=37, layers=[(3.0, 0.4), (12.0, 1.0), (34.0, 0.8)], contrast=38.0),
}


# ------------------------------------------------------------------------------------------ shapes

def coords(size):
    c = (np.arange(size) + 0.5) / size * 2.0 - 1.0
    return np.meshgrid(c, c)


def soft_round(size=256, core=0.7):
    x, y = coords(size)
    r = np.sqrt(x * x + y * y)
    v = np.clip((1.0 - r) / (1.0 - core), 0.0, 1.0)
    return grey_image(255.0 * v * v * (3.0 - 2.0 * v))


def hard_round(size=256, edge=0.04):
    x, y = coords(size)
    r = np.sqrt(x * x + y * y)
    return grey_image(255.0 * np.clip((0.96 - r) / edge + 0.5, 0.0, 1.0))


def wobbly_round(size=256, seed=5):
    """A soft round whose rim wanders: the uneven edge of a loaded round brush."""
    x, y = coords(size)
    r = np.sqrt(x * x + y * y)
    angle = np.arctan2(y, x)
    rng = np.random.default_rng(seed)
    rim = 0.86
    for k in range(2, 9):
        rim = rim + rng.uniform(-0.025, 0.025) * np.cos(k * angle + rng.uniform(0, 6.28))
    v = np.clip((rim - r) / 0.35, 0.0, 1.0)
    return grey_image(255.0 * v * v * (3.0 - 2.0 * v))


def bristles(size=256, seed=7, count=34):
    """Parallel streaks of uneven strength inside an oval: a half-dry flat brush."""
    x, y = coords(size)
    rng = np.random.default_rng(seed)
    streaks = np.zeros((size, size))
    for _ in range(count):
        centre = rng.uniform(-0.85, 0.85)
        width = rng.uniform(0.015, 0.05)
        strength = rng.uniform(0.35, 1.0)
        streaks = np.maximum(streaks, strength * np.exp(-((y - centre) / width) ** 2))
    oval = np.clip((1.0 - np.sqrt((x / 0.95) ** 2 + (y / 0.9) ** 2)) / 0.2, 0.0, 1.0)
    return grey_image(255.0 * streaks * oval)


def dry_bristles(size=256, seed=7, count=6):
    """Separate hair streaks along x inside a round, bare between them: a half-dry brush dragged on."""
    x, y = coords(size)
    rng = np.random.default_rng(seed)
    streaks = np.zeros((size, size))
    for centre in np.linspace(-0.8, 0.8, count) + rng.uniform(-0.05, 0.05, count):
        width = rng.uniform(0.07, 0.1)
        strength = rng.uniform(0.85, 1.0)
        streaks = np.maximum(streaks, strength * np.clip(2.0 * (1.0 - np.abs(y - centre) / width), 0.0, 1.0))
    r = np.sqrt(x * x + y * y)
    body = np.clip((0.95 - r) / 0.15, 0.0, 1.0)
    return grey_image(255.0 * body * streaks)


def small_round(size=256, radius=0.4, edge=0.12):
    """A firm round in the middle of the square: the fine point of a round brush."""
    x, y = coords(size)
    r = np.sqrt(x * x + y * y)
    v = np.clip((radius - r) / edge, 0.0, 1.0)
    return grey_image(255.0 * v * v * (3.0 - 2.0 * v))


def chisel(size=256):
    x, y = coords(size)
    v = np.clip((0.95 - np.abs(x)) / 0.08, 0.0, 1.0) * np.clip((0.35 - np.abs(y)) / 0.08, 0.0, 1.0)
    return grey_image(255.0 * v)


def speckled_round(size=256, seed=9):
    """A soft round broken by small holes: chalk and pastel on tooth."""
    x, y = coords(size)
    r = np.sqrt(x * x + y * y)
    body = np.clip((0.95 - r) / 0.25, 0.0, 1.0)
    holes = periodic_noise(size, 1.2, seed)
    return grey_image(255.0 * body * np.clip((holes - 0.3) / 0.3, 0.0, 1.0))


def chalky_round(size=256, seed=13):
    """A round stick of chalk: a firm body whose rim crumbles a little."""
    x, y = coords(size)
    r = np.sqrt(x * x + y * y)
    crumbs = periodic_noise(size, 3.0, seed)
    body = np.clip((0.95 - r + 0.12 * (crumbs - 0.5)) / 0.12, 0.0, 1.0)
    return grey_image(255.0 * body * (0.85 + 0.15 * crumbs))


def airbrush_cloud(size=256):
    x, y = coords(size)
    return grey_image(255.0 * np.exp(-3.0 * (x * x + y * y)) * np.clip(1.0 - np.sqrt(x * x + y * y), 0, 1))


# ------------------------------------------------------------------------------------------ grains

def even_grain(size=512, level=255):
    return grey_image(np.full((size, size), float(level)))


def wash_grain(size=512, seed=41):
    """Nearly even with faint pooling: a wash is never perfectly flat."""
    return grey_image(235.0 + 20.0 * periodic_noise(size, 24.0, seed))


def granulation_grain(size=512, seed=43):
    """Clumps of settling pigment: darker specks gathered in soft clumps on a bright ground."""
    specks = periodic_noise(size, 1.5, seed)
    clumps = periodic_noise(size, 9.0, seed + 1)
    return grey_image(255.0 * np.clip(0.9 + 0.22 * (specks - 0.5) + 0.12 * (clumps - 0.5), 0.0, 1.0))


def settling_grain(size=512, seed=43):
    """Clumps of settled pigment with bare specks of paper between them: a granulating wash."""
    specks = periodic_noise(size, 2.5, seed)
    clumps = periodic_noise(size, 10.0, seed + 1)
    return grey_image(255.0 * np.clip((0.6 * specks + 0.4 * clumps - 0.4) / 0.1, 0.0, 1.0))


def bristle_grain(size=512, seed=47):
    """Fine streaks along x: the tracks of single hairs."""
    rng = np.random.default_rng(seed)
    rows = periodic_noise(size, 1.0, seed)[:, :1]
    streaks = np.repeat(rows, size, axis=1)
    jitter = periodic_noise(size, 30.0, seed + 3)
    return grey_image(255.0 * np.clip(0.25 + 0.9 * streaks * (0.6 + 0.4 * jitter), 0.0, 1.0) +
                      rng.normal(0.0, 1.0, (size, size)))


def tooth_grain(size=512, seed=53):
    """A pencil or pastel on paper: paint only on the peaks of the tooth."""
    return grey_image(255.0 * np.clip((periodic_noise(size, 2.0, seed) - 0.2) / 0.6, 0.0, 1.0))


# ------------------------------------------------------------------------------------------ presets

# Tool, category folder, presets: (name, shape, grain, parameters that differ from the defaults).
# The values are engine-neutral: each engine scales the amount a splat lays (its calibration table),
# so a preset looks the same on the plain and the SIMD engine.
# Hard-edged tips meant to lay a band (marker, acrylic round and flat) are laid 0.04 of the tip's
# width apart: farther apart, every dab's hard edge stays in the stroke and it reads as a string of
# beads, on both engines, whatever the pace.
# A watercolour stroke is laid as a dense train of faint dabs (0.08 of the tip's width apart): farther
# apart, the wet stroke shows each dab as a band across it. Each dab strays a little from the line and
# changes its size, so that the outline wanders as a loaded brush's does, and the paper's tooth takes
# off enough of each dab for the grain to show at the default view.
WATERCOLOR_STROKE = dict(splat_spacing=0.08, splat_size_jitter=0.4, splat_scattering_jitter=0.3,
                         paper_structure_influence=0.6)


def watercolour(**changes):
    params = dict(WATERCOLOR_STROKE)
    params.update(changes)
    return params


# What each preset holds makes its stroke show its name at the same sliders (Size, Pressure, Loading
# and Water are the tool's own, never a preset's):
# - Wet Wash: the even stroke the others are told from.
# - Glazing Brush: dabs under half as strong, for a faint, transparent layer.
# - Mottled Wash: a grain of pigment clumps, placed anew under each dab, and dabs laid a little farther
#   apart. The grain lies in the dab's square and moves with it, so a spot under the train takes the
#   grains of some nine dabs at as many offsets, whose clumps fill each other's gaps: the stroke dries
#   mottled (about one and a half times Wet Wash's fine variation), not speckled. Granulation, pigment
#   settling into the paper's hollows, would need a grain that stays with the canvas, which a preset
#   cannot hold; dabs a quarter of the tip's width apart keep bare specks, but the wet stroke then shows
#   its dabs as bands. Its paper influence (0.5) keeps the plain stroke that mottled at twice the
#   Watercolor tool's default size (1.6 times Wet Wash's; 1.33 at 0.45); a coarser grain (scale 2.7 or
#   3) took the mottling off a 20 px stroke instead.
# - Dry Brush: a tip of separate hair streaks that follows the stroke's direction, laid in a straight
#   train (hardly scattered, one size) so that the streaks stay bare between them, each dab of its own
#   strength. More paper influence would break it further on the plain engine only: its line takes the
#   paper's relief off every dab, where the SIMD deposit takes it off only until a cell holds paint.
#   Its influence is held between two sizes: at 0.45 the SIMD stroke of a brush twice the default
#   size covered 1.6 times the plain one (1.45 at 0.42), at 0.40 the plain stroke of a 20 px brush kept
#   3.9 times Wet Wash's bare gaps, fewer than its name asks (4.9 at 0.42).
# - Detail Round: a small firm round in the middle of the tip's square, a narrow line at any Size,
#   whose size follows the pen; laid densely, as its dabs are small.
# - Wet-in-Wet Bloom: dabs that stray and change size much, for a soft, billowing edge.
WATERCOLOR = [
    ("Wet Wash", "soft_round", "even", watercolour(splat_opacity=0.2)),
    ("Glazing Brush", "soft_round", "even", watercolour(splat_opacity=0.085, paper_structure_influence=0.55)),
    ("Mottled Wash", "soft_round", "settling", watercolour(splat_opacity=0.3, grain_random_splat=True,
                                                           grain_scale=2.5, splat_spacing=0.11,
                                                           paper_structure_influence=0.5)),
    ("Dry Brush", "dry_bristles", "even", watercolour(splat_opacity=0.3, paper_structure_influence=0.42,
                                                      splat_scattering_jitter=0.03, splat_size_jitter=0.0,
                                                      splat_opacity_jitter=0.6, brush_rotation_follow=True)),
    ("Detail Round", "small_round", "wash", watercolour(splat_opacity=0.22, paper_structure_influence=0.55,
                                                       splat_spacing=0.03, splat_scattering_jitter=0.1,
                                                       splat_size_jitter=0.15, pressure_size_influence=0.4)),
    ("Wet-in-Wet Bloom", "soft_round", "wash", watercolour(splat_opacity=0.24, paper_structure_influence=0.4,
                                                          splat_size_jitter=0.8, splat_scattering_jitter=0.6)),
]

TOOLS = [
    ("AQUARELLE_PAINT_WATERCOLOR", "Watercolor", WATERCOLOR),
    ("AQUARELLE_PAINT_ACRYLIC", "Acrylic", [
        ("Acrylic Round", "hard_round", "wash", dict(splat_opacity=0.8, splat_spacing=0.04)),
        ("Acrylic Flat", "chisel", "bristle", dict(splat_opacity=0.85, brush_rotation_follow=True,
                                                    splat_spacing=0.04)),
        ("Acrylic Scumble", "bristles", "tooth", dict(splat_opacity=0.7, paper_structure_influence=0.8,
                                                      splat_rotation_jitter=20.0)),
    ]),
    ("AQUARELLE_PAINT_INK", "Ink", [
        ("Ink Pen", "hard_round", "even", dict(splat_opacity=0.9, splat_spacing=0.1,
                                                pressure_size_influence=0.6)),
        ("Ink Wash", "soft_round", "wash", dict(splat_opacity=0.5)),
    ]),
    ("AQUARELLE_PAINT_PENCIL", "Pencil", [
        ("Graphite Pencil", "hard_round", "even", dict(splat_opacity=0.8, splat_spacing=0.05,
                                                        paper_structure_influence=0.75,
                                                        pressure_opacity_influence=0.4)),
        ("Soft Pencil", "soft_round", "even", dict(splat_opacity=0.85, splat_spacing=0.05,
                                                    paper_structure_influence=0.8)),
    ]),
    ("AQUARELLE_PAINT_PASTEL", "Pastel", [
        ("Soft Pastel", "chalky_round", "even", dict(splat_opacity=0.75, paper_structure_influence=0.66,
                                                      splat_spacing=0.03, splat_rotation_jitter=90.0)),
        ("Pastel Stick", "chisel", "even", dict(splat_opacity=1.0, brush_rotation_follow=True, splat_spacing=0.03,
                                                 splat_rotation=90.0, paper_structure_influence=0.7)),
    ]),
    ("AQUARELLE_PAINT_MARKER", "Marker", [
        ("Felt Marker", "hard_round", "even", dict(splat_opacity=0.7, splat_spacing=0.04)),
        ("Chisel Marker", "chisel", "even", dict(splat_opacity=0.7, brush_rotation_follow=True,
                                                  splat_spacing=0.04)),
    ]),
    ("AQUARELLE_PAINT_AIRBRUSH", "Airbrush", [
        ("Soft Airbrush", "airbrush", "even", dict(splat_opacity=0.25, splat_spacing=0.1)),
        ("Spatter", "speckled_round", "granulation", dict(splat_opacity=0.5, splat_scattering_jitter=0.6,
                                                           splat_size_jitter=0.6, splat_spacing=0.3,
                                                           paper_structure_influence=0.62)),
    ]),
    ("AQUARELLE_SMUDGE", "Smudge", [
        ("Soft Smudge", "soft_round", "even", dict(splat_opacity=0.6)),
        ("Bristle Smudge", "bristles", "bristle", dict(brush_rotation_follow=True)),
    ]),
    ("AQUARELLE_ERASER", "Eraser", [
        ("Soft Eraser", "soft_round", "even", dict()),
        ("Hard Eraser", "hard_round", "even", dict()),
    ]),
    ("AQUARELLE_BLEND", "Blend", [
        ("Soft Blender", "soft_round", "even", dict()),
        ("Textured Blender", "wobbly_round", "granulation", dict(paper_structure_influence=0.7)),
    ]),
    ("AQUARELLE_WET", "Wet", [
        ("Clean Water", "soft_round", "even", dict()),
        ("Water Spray", "speckled_round", "granulation", dict(splat_scattering_jitter=0.4)),
    ]),
    ("AQUARELLE_DRY", "Dry", [
        ("Blotting Paper", "soft_round", "even", dict()),
        ("Hair Dryer", "airbrush", "even", dict(splat_spacing=0.15)),
    ]),
]


def make_shapes():
    return {
        "soft_round": soft_round(),
        "soft_round_wide": soft_round(core=0.45),
        "hard_round": hard_round(),
        "wobbly_round": wobbly_round(),
        "bristles": bristles(),
        "dry_bristles": dry_bristles(),
        "small_round": small_round(),
        "chisel": chisel(),
        "speckled_round": speckled_round(),
        "chalky_round": chalky_round(),
        "airbrush": airbrush_cloud(),
    }


def make_grains():
    return {
        "even": even_grain(),
        "wash": wash_grain(),
        "granulation": granulation_grain(),
        "bristle": bristle_grain(),
        "tooth": tooth_grain(),
        "settling": settling_grain(),
    }


def qt_json(params):
    """The parameters as Qt's indented JSON writer lays them out (keys in ascending order)."""
    def number(v):
        if isinstance(v, bool):
            return "true" if v else "false"
        v = float(v)
        return str(int(v)) if v.is_integer() else repr(v)
    lines = ['    "%s": %s' % (k, number(params[k])) for k in sorted(params)]
    return "{\n" + ",\n".join(lines) + "\n}\n"


def png_bytes(image):
    buffer = io.BytesIO()
    image.save(buffer, format="PNG")
    return buffer.getvalue()


def image_text_parts(name, image):
    """The image as numbered Base64 pieces of 51,200 bytes of PNG stream, lines of 80 characters."""
    stream = png_bytes(image)
    parts = {}
    for k, start in enumerate(range(0, len(stream), PIECE_BYTES)):
        text = base64.b64encode(stream[start:start + PIECE_BYTES]).decode("ascii")
        parts["%s_%d" % (name, k)] = "".join(text[i:i + LINE_CHARS] + "\n" for i in range(0, len(text), LINE_CHARS))
    return parts


def tip_picture(shape, grain, side):
    tip = np.asarray(shape.resize((side, side), Image.LANCZOS), dtype=np.float64)
    g = np.asarray(grain.resize((side, side), Image.LANCZOS), dtype=np.float64)
    return tip * g / 255.0


def preview(shape, grain):
    """256 x 374: the tip in a 224 square, a sample stroke in the band below, white on grey."""
    picture = Image.new("RGBA", (256, 374), (60, 60, 60, 255))
    white = Image.new("RGBA", (256, 374), (255, 255, 255, 255))
    alpha = np.zeros((374, 256))
    alpha[16:240, 16:240] = tip_picture(shape, grain, 224)
    # A gentle S of stamped tips, 32 px wide, inside 32 px margins of the 256 x 102 band.
    stamp = tip_picture(shape, grain, 32) / 255.0
    band = np.zeros((102, 256))
    for i in range(120):
        t = i / 119.0
        cx = 32 + t * (256 - 64)
        cy = 51 + 14 * np.sin(t * 2 * np.pi)
        x0, y0 = int(cx) - 16, int(cy) - 16
        region = band[y0:y0 + 32, x0:x0 + 32]
        region[:] = 1.0 - (1.0 - region) * (1.0 - 0.25 * stamp[:region.shape[0], :region.shape[1]])
    alpha[256:358, :] = np.maximum(alpha[256:358, :], 255.0 * band)
    mask = grey_image(alpha)
    picture.paste(white, (0, 0), mask)
    return picture


def write_preset(path, name, tool, shape, grain, params):
    info = PngImagePlugin.PngInfo()
    entries = {}
    entries.update(image_text_parts("Shape", shape))
    entries.update(image_text_parts("Texture", grain))
    entries["Parameters"] = qt_json(params)
    entries["Name"] = name
    entries["BrushID"] = tool
    for key, value in entries.items():
        if len(value) > 40:
            info.add_text(key, value, zip=True)
        else:
            info.add_text(key, value)
    preview(shape, grain).save(path, format="PNG", pnginfo=info)


def main():
    root = os.path.dirname(os.path.abspath(__file__))
    install = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "install")
    papers = os.path.join(install, "Papers")
    os.makedirs(papers, exist_ok=True)
    for name, spec in PAPERS.items():
        paper(512, **spec).save(os.path.join(papers, name + ".png"), format="PNG")

    shapes = make_shapes()
    grains = make_grains()
    brushes = os.path.join(install, "Brushes")
    order = []
    for tool, category, presets in TOOLS:
        folder = os.path.join(brushes, category)
        os.makedirs(folder, exist_ok=True)
        files = []
        for name, shape, grain, changes in presets:
            params = dict(DEFAULT_PARAMS)
            params.update(changes)
            file_name = name + ".tavrine-brush.png"
            write_preset(os.path.join(folder, file_name), name, tool, shapes[shape], grains[grain], params)
            files.append(file_name)
        order.append("presets_%s=%s" % (category.lower(), ", ".join(files)))
    with open(os.path.join(brushes, "presets.ini"), "w", encoding="utf-8") as ini:
        ini.write("[brushes]\n" + "\n".join(order) + "\n")


if __name__ == "__main__":
    main()
