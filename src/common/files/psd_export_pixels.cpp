/*
 * Fills ImageMagick images with the pixels of a canvas box and draws the paper as a picture of its
 * own. Both copy functions run through copy_box_to_magick, which sets up the target, walks it row
 * by row and hands each source pixel to a small function that decides how premultiplied colour is
 * stored. The paper takes another path: render_values gathers the fluid's settings and height
 * layer once, then a pixel loop shifts the paper colour by the height under it.
 */
#include "files/psd_export_pixels.h"

#include "core/parameters.h"
#include "model/fluid/fluid.h"
#include "model/fluid/fluid_engine.h"
#include "model/image/blend_pixel.h"
#include "model/image/image.h"

#include <Magick++.h>

#include <algorithm>

namespace {

// The heights are borrowed from the engine's paper layer and not freed here. They stay null
// without a fluid or an engine, which height_at reads as flat paper.
struct RenderValues {
    float paperContrast = 0, paperLightness = 0, multiplier = 0;
    ColorA<unsigned char> paperColor;
    const signed char* heights = nullptr;
    int gridWidth = 0;
};

RenderValues render_values(Fluid* fluid)
{
    RenderValues v;
    if (!fluid)
        return v;
    auto& set = fluid->GetParams().GetParameters();
    const auto f = [&](FluidParameterIds::Enum id) { return set.GetFloat(id)->GetValue(); };
    v.paperContrast = f(FluidParameterIds::renderPaperContrast);
    v.paperLightness = f(FluidParameterIds::renderPaperLightness);
    v.multiplier = f(FluidParameterIds::renderPaperMultiplier);
    v.paperColor = set.GetColor(FluidParameterIds::mPaperColor)->GetValue();
    if (FluidEngine* engine = fluid->GetEngine()) {
        v.heights = static_cast<const signed char*>(engine->GetLayer(FluidEngine_LayerType::Paper, 0));
        v.gridWidth = engine->mGridWidth;
    }
    return v;
}

// The paper height under canvas position (x, y): the grid has a border of four cells.
float height_at(const RenderValues& v, int x, int y)
{
    // With a gridWidth of 108, canvas position (0, 0) is index 4 * 108 + 4 = 436. Nothing is
    // checked here, so the position must lie within the grid and its border.
    return v.heights ? float(v.heights[std::int64_t(y + 4) * v.gridWidth + (x + 4)]) : 0.0f;
}

unsigned char clamp_byte(float v)
{
    // The fraction is cut off, not rounded: 203.8 gives 203.
    const int i = int(v);
    return static_cast<unsigned char>(std::min(255, std::max(0, i)));
}

void prepare(Magick::Image* target, int resolution)
{
    // Magick images share their pixels by reference; this gives the target its own copy before it
    // is written.
    target->modifyImage();
    target->density(
        Magick::Geometry(std::size_t(std::max(resolution, 0)), std::size_t(std::max(resolution, 0))));
    target->resolutionUnits(Magick::PixelsPerInchResolution);
    target->page(Magick::Geometry(target->columns(), target->rows(), 0, 0));
}

void put(Magick::PixelPacket& p, unsigned char r, unsigned char g, unsigned char b, unsigned char a)
{
    p.red = psd_to_quantum(r);
    p.green = psd_to_quantum(g);
    p.blue = psd_to_quantum(b);
    // The library stores opacity the other way round: alpha 255 becomes 0, alpha 0 becomes 65535.
    p.opacity = psd_to_quantum(static_cast<unsigned char>(255 - a));
}

} // namespace

unsigned char psd_unpremultiply(unsigned char channel, unsigned char alpha)
{
    return unpremultiplied_byte(channel, alpha);
}

namespace {

// The box's pixels into the target, each written by put_pixel(row pixel, premultiplied colour); a pixel
// outside the source comes as clear black.
template <typename PutPixel>
void copy_box_to_magick(const Image& source, Magick::Image* target, int resolution,
                        const BoundingBox<int>& box, bool withAlpha, PutPixel put_pixel)
{
    prepare(target, resolution);
    if (withAlpha)
        target->matte(true);
    // The target's own size sets how much is copied; the box gives just the position of its first
    // pixel.
    const int w = int(target->columns());
    const ColorAPremul* src = source.GetColors();
    for (int r = 0; r < int(target->rows()); ++r) {
        Magick::PixelPacket* row = target->setPixels(0, r, std::size_t(w), 1);
        const int y = box.y0 + r;
        for (int c = 0; c < w; ++c) {
            const int x = box.x0 + c;
            const bool inside = x >= 0 && y >= 0 && x < source.GetWidth() && y < source.GetHeight();
            put_pixel(row[c], inside ? src[std::size_t(y) * source.GetWidth() + x] : ColorAPremul{});
        }
        // Hands the finished row back to the image; it must come before the next setPixels call.
        target->syncPixels();
    }
}

} // namespace

void copy_image_to_magick(const Image& source, Magick::Image* target, int resolution,
                          const BoundingBox<int>& box)
{
    copy_box_to_magick(source, target, resolution, box, false,
                       [](Magick::PixelPacket& pixel, const ColorAPremul& p) {
                           put(pixel, psd_unpremultiply(p.r, p.a), psd_unpremultiply(p.g, p.a),
                               psd_unpremultiply(p.b, p.a), p.a);
                       });
}

void copy_composite_to_magick(const Image& source, Magick::Image* target, int resolution,
                              const BoundingBox<int>& box)
{
    copy_box_to_magick(source, target, resolution, box, true,
                       [](Magick::PixelPacket& pixel, const ColorAPremul& p) {
                           // Clear pixels come out white. Premultiplied channels never exceed the alpha: the
                           // sum stays within a byte.
                           const auto on_white = [&](unsigned char v) {
                               // Colour 64 at alpha 128 gives 64 + 127 = 191, the white filling
                               // what the alpha leaves open.
                               return static_cast<unsigned char>(std::min(255, int(v) + 255 - int(p.a)));
                           };
                           put(pixel, on_white(p.r), on_white(p.g), on_white(p.b), p.a);
                       });
}

void make_paper_picture(Fluid* fluid, const BoundingBox<int>& box, Image* picture)
{
    const RenderValues v = render_values(fluid);
    // The box's far corner is inclusive: x0 = 0 and x1 = 99 make 100 columns. An inverted box
    // gives an empty picture and the loops don't run.
    const int w = box.x1 - box.x0 + 1, h = box.y1 - box.y0 + 1;
    picture->Resize(std::max(w, 0), std::max(h, 0));
    const ColorA<unsigned char> c = v.paperColor;
    const float ka = float(c.a) * (1.0f / 255.0f);
    const auto pre = [&](unsigned char ch) {
        // Premultiplies with rounding, never above the alpha: channel 200 at alpha 128 gives 100.
        return float(int(std::min(float(ch) * ka + 0.5f, float(c.a))));
    };
    const float pr = pre(c.r), pg = pre(c.g), pb = pre(c.b);
    const float k = v.paperContrast * v.multiplier * (1.0f / 255.0f);
    const float d = v.multiplier * v.paperLightness;
    ColorAPremul* out = picture->GetColors();
    for (int r = 0; r < h; ++r)
        for (int col = 0; col < w; ++col) {
            // With k = 0.4, d = 1 and a height of 12 the shift is 3.8, so a base channel of 200
            // ends as 203.
            const float f = height_at(v, box.x0 + col, box.y0 + r) * k - d;
            out[std::size_t(r) * w + col] =
                ColorAPremul(clamp_byte(f + pb), clamp_byte(f + pg), clamp_byte(f + pr), 255);
        }
}
