/*
 * Turns editable paths into pixels: a path becomes a set of polygons, these are summed on a finer
 * grid into one coverage byte per pixel, and the coverage is blended into an image as
 * premultiplied colour. RenderStrokes drives this for a list of strokes, through Compose, which
 * calls Coverage, which calls BuildOutline. Nothing is kept between calls. The corners x1 and y1
 * belong to a pixel box.
 */
#include "painter/vector/stroke_renderer.h"

#include "painter/image/image.h"
#include "painter/vector/editor_path.h"
#include "painter/vector/polygon_filler.h"

#include <omp.h>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kStrokeCapSides = 24;

// The comparison is negated so that a NaN, like a negative pressure, also gives full width. The
// result is above 0 and at most 1, so no radius exceeds half the stroke width.
float stroke_renderer_pressure(float p)
{
    // A source without pressure stores 0: paint such points at full width.
    if (!(p > 0.0f))
        return 1.0f;
    return std::min(p, 1.0f);
}

void stroke_renderer_disc(std::vector<std::vector<Coord2d<float>>>& out, Coord2d<float> c, float r)
{
    if (!(r > 0.0f))
        return;
    std::vector<Coord2d<float>> disc;
    disc.reserve(kStrokeCapSides);
    for (int k = 0; k < kStrokeCapSides; ++k) {
        const double a = 2.0 * M_PI * k / kStrokeCapSides;
        disc.emplace_back(c.x + r * float(std::cos(a)), c.y + r * float(std::sin(a)));
    }
    out.push_back(std::move(disc));
}
} // namespace

// Builds a ribbon: one quad between each two neighbouring curve samples, then a disc at both ends.
// The polygons may overlap, which Coverage allows for by capping its sums. The result is empty
// without points, without a positive finite width, or when a curve sample is not finite.
std::vector<std::vector<Coord2d<float>>> StrokeRenderer::BuildOutline(const EditorPath& path)
{
    std::vector<std::vector<Coord2d<float>>> out;
    const auto& points = path.GetPoints();
    if (points.empty())
        return out;
    const float half = std::max(path.GetPaintParams().width, 0.0f) * 0.5f;
    if (!std::isfinite(half) || half <= 0.0f)
        return out;
    // Curve samples with their radius; sample 10 i is control point i, pressures are interpolated.
    struct Sample {
        Coord2d<float> p;
        float r;
    };
    std::vector<Sample> samples;
    const auto& curve = path.GetCurve();
    if (curve.size() < 2) {
        stroke_renderer_disc(out, Coord2d<float>(points[0].x, points[0].y),
                             half * stroke_renderer_pressure(points[0].pressure));
        return out;
    }
    for (std::size_t i = 0; i < curve.size(); ++i) {
        // With control pressures 0.5 and 1.0 around a segment of a path of width 10, the sample at
        // t = 0.4 gets the radius 5 * (0.5 + 0.5 * 0.4) = 3.5. The last control point has no
        // successor, so both indices are clamped to it.
        const std::size_t seg = std::min(i / 10, points.size() - 1);
        const float t = float(i % 10) * 0.1f;
        const float p0 = stroke_renderer_pressure(points[seg].pressure);
        const float p1 = stroke_renderer_pressure(points[std::min(seg + 1, points.size() - 1)].pressure);
        const Sample s{curve[i], half * (p0 + (p1 - p0) * t)};
        if (!std::isfinite(s.p.x) || !std::isfinite(s.p.y))
            return {};
        // Neighbouring samples must differ, or the direction at an end of the curve could have
        // length zero. Of equal ones the first stays, with its radius.
        if (!samples.empty() && samples.back().p == s.p)
            continue;
        samples.push_back(s);
    }
    if (samples.size() == 1) {
        stroke_renderer_disc(out, samples[0].p, samples[0].r);
        return out;
    }
    const int n = int(samples.size());
    std::vector<Coord2d<float>> left(n), right(n);
    for (int i = 0; i < n; ++i) {
        const Coord2d<float> a = samples[std::max(i - 1, 0)].p;
        const Coord2d<float> b = samples[std::min(i + 1, n - 1)].p;
        float tx = b.x - a.x, ty = b.y - a.y;
        const float len = std::sqrt(tx * tx + ty * ty);
        if (len > 0.0f) {
            tx /= len;
            ty /= len;
        }
        const float r = samples[i].r;
        // The edge points lie at right angles to the direction: a sample at (10, 5) with direction
        // (1, 0) and radius 3 gives left (10, 8) and right (10, 2).
        left[i] = Coord2d<float>(samples[i].p.x - ty * r, samples[i].p.y + tx * r);
        right[i] = Coord2d<float>(samples[i].p.x + ty * r, samples[i].p.y - tx * r);
    }
    out.reserve(std::size_t(n) + 1);
    for (int i = 0; i + 1 < n; ++i)
        out.push_back({left[i], left[i + 1], right[i + 1], right[i]});
    stroke_renderer_disc(out, samples.front().p, samples.front().r);
    stroke_renderer_disc(out, samples.back().p, samples.back().r);
    return out;
}

BoundingBox<int> StrokeRenderer::PaintedPixelBox(const EditorPath& path)
{
    // The limit of 1e9 keeps the conversion to int and the one-pixel margin within the range of
    // int. An extent from 3.2 to 7.5 becomes 2 to 9.
    const BoundingBox<float> f = path.GetPaintedBox();
    if (f.IsEmpty() || !std::isfinite(f.x0) || !std::isfinite(f.x1) || !std::isfinite(f.y0) ||
        !std::isfinite(f.y1) || std::fabs(f.x0) > 1e9f || std::fabs(f.x1) > 1e9f || std::fabs(f.y0) > 1e9f ||
        std::fabs(f.y1) > 1e9f)
        return BoundingBox<int>();
    return BoundingBox<int>(int(std::floor(f.x0)) - 1, int(std::floor(f.y0)) - 1, int(std::ceil(f.x1)) + 1,
                            int(std::ceil(f.y1)) + 1);
}

std::vector<std::uint8_t> StrokeRenderer::Coverage(const EditorPath& path, const BoundingBox<int>& box,
                                                   int supersample, int threads)
{
    if (box.IsEmpty())
        return {};
    const int s = std::max(1, std::min(supersample, 8));
    const std::int64_t bw = box.Width(), bh = box.Height();
    std::vector<std::uint8_t> result(std::size_t(bw * bh), 0);
    const BoundingBox<int> painted = PaintedPixelBox(path).Intersected(box);
    if (painted.IsEmpty())
        return result;
    const auto outline = BuildOutline(path);
    // Sums over the painted part of box at the render resolution.
    const int sx0 = painted.x0 * s, sy0 = painted.y0 * s;
    const int sw = int(painted.Width()) * s, sh = int(painted.Height()) * s;
    std::vector<std::uint32_t> sums(std::size_t(sw) * std::size_t(sh), 0);
    const int teamSize = threads > 0 ? threads : omp_get_max_threads();
    const int count = int(outline.size());
#pragma omp parallel for schedule(dynamic, 16) num_threads(teamSize)
    for (int q = 0; q < count; ++q) {
        const auto& poly = outline[q];
        std::vector<float> xs(poly.size()), ys(poly.size());
        for (std::size_t k = 0; k < poly.size(); ++k) {
            xs[k] = poly[k].x * float(s);
            ys[k] = poly[k].y * float(s);
        }
        // Wide strokes at a high supersampling outgrow the filler's window: no window here.
        PolygonFiller::RasterizePolygon(
            xs.data(), ys.data(), int(poly.size()),
            [&](int x, int y, int c) {
                // Without a window the filler can report positions beyond sums, so they are
                // dropped before the index is formed.
                const int lx = x - sx0, ly = y - sy0;
                if (lx < 0 || ly < 0 || lx >= sw || ly >= sh)
                    return;
                // Polygons handled by different threads can meet in one cell, so the addition is
                // atomic. Relaxed order is enough, as the sums are read only after the parallel
                // loop has joined its threads.
                __atomic_fetch_add(&sums[std::size_t(ly) * sw + lx], std::uint32_t(c), __ATOMIC_RELAXED);
            },
            false);
    }
    const int divisor = s * s;
    const int ox = painted.x0 - box.x0, oy = painted.y0 - box.y0;
    for (int y = 0; y < int(painted.Height()); ++y) {
        for (int x = 0; x < int(painted.Width()); ++x) {
            // Each cell is capped at 255 before averaging, so a full cell counts once however many
            // polygons overlap there. With s = 2 and cells of 255, 255, 0 and 0 the pixel gets
            // (510 + 2) / 4 = 128.
            std::uint32_t total = 0;
            for (int j = 0; j < s; ++j)
                for (int i = 0; i < s; ++i)
                    total += std::min<std::uint32_t>(sums[std::size_t(y * s + j) * sw + (x * s + i)], 255u);
            result[std::size_t(oy + y) * bw + (ox + x)] = std::uint8_t((total + divisor / 2) / divisor);
        }
    }
    return result;
}

void StrokeRenderer::Compose(const EditorPath& path, Image* image, const BoundingBox<int>& box,
                             int supersample, int threads)
{
    if (!image || !image->GetPixels())
        return;
    const BoundingBox<int> clip =
        box.Intersected(BoundingBox<int>(0, 0, image->GetWidth() - 1, image->GetHeight() - 1))
            .Intersected(PaintedPixelBox(path));
    if (clip.IsEmpty())
        return;
    const std::vector<std::uint8_t> cover = Coverage(path, clip, supersample, threads);
    const EditorPathPaintParams& paint = path.GetPaintParams();
    const float opacity = std::isfinite(paint.opacity) ? std::max(0.0f, std::min(paint.opacity, 1.0f)) : 1.0f;
    const int alpha = int(std::lround(opacity * 255.0f));
    unsigned char* pixels = image->GetPixels();
    const int width = image->GetWidth();
    const int cw = int(clip.Width());
    for (int y = clip.y0; y <= clip.y1; ++y) {
        for (int x = clip.x0; x <= clip.x1; ++x) {
            const int c = cover[std::size_t(y - clip.y0) * cw + (x - clip.x0)];
            if (c == 0)
                continue;
            // Coverage 128 at alpha 128 gives a = 64. A colour channel of 200 then adds 50, an old
            // value of 100 keeps 75, and the pixel becomes 125. As colour and old value are both
            // weighted, by a and 255 - a, the sum cannot pass 255.
            const int a = (c * alpha + 127) / 255;
            if (a == 0)
                continue;
            unsigned char* px = pixels + (std::size_t(y) * width + x) * 4;
            const int src[4] = {(paint.colour.b * a + 127) / 255, (paint.colour.g * a + 127) / 255,
                                (paint.colour.r * a + 127) / 255, a};
            for (int k = 0; k < 4; ++k)
                px[k] = (unsigned char)(src[k] + (px[k] * (255 - a) + 127) / 255);
        }
    }
}

// Strokes are drawn in list order, later ones on top. Compose blends over what is there, so the
// box is reset first; otherwise rendering twice would add the strokes twice. The change is
// announced once, after the last stroke.
void StrokeRenderer::RenderStrokes(const std::vector<EditorPath>& strokes, Image* image, BoundingBox<int> box,
                                   int supersample, int threads)
{
    if (!image || !image->GetPixels())
        return;
    box = box.Intersected(BoundingBox<int>(0, 0, image->GetWidth() - 1, image->GetHeight() - 1));
    if (box.IsEmpty())
        return;
    image->FillBox(box, ColorAPremul());
    for (const EditorPath& stroke : strokes)
        Compose(stroke, image, box, supersample, threads);
    image->NotifyChanged(box);
}
