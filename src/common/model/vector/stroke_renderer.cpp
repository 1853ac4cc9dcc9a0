/*
 * Turns a stroke's curve into polygons, the polygons into a coverage byte per pixel, and the
 * coverage into premultiplied pixels. BuildEdges finds the centres, radii and sides that
 * BuildOutline makes into triangles and round ends; Coverage rasterises these at a higher
 * resolution and averages them down, and ComposeCoverage blends the colour in. RenderStrokes
 * clears a box and takes a list of strokes through these steps, leaving Vorle strokes to
 * BrushVorle. It notifies the image once at the end, which Compose does not do.
 */
#include "model/vector/stroke_renderer.h"

#include "model/image/image.h"
#include "model/vector/brush_vorle.h"
#include "model/vector/editor_path.h"
#include "model/vector/polygon_filler.h"

#include <omp.h>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kStrokeCapSides = 24;

// The result lies above 0 and up to 1. The negated test also catches NaN, and a pressure over 1
// does not widen the stroke: 0.3 stays 0.3, 1.7 becomes 1.
float stroke_renderer_pressure(float p)
{
    // A source without pressure stores 0: paint such points at full width.
    if (!(p > 0.0f))
        return 1.0f;
    return std::min(p, 1.0f);
}

// A half disc behind an end of the ribbon, from one side point round to the other: it shares the
// ribbon's end edge exactly, so the two never overlap (AGG adds overlapping covers within a pixel).
void stroke_renderer_cap(std::vector<std::vector<Coord2d<float>>>& out, Coord2d<float> c, Coord2d<float> from,
                         Coord2d<float> to)
{
    const double a0 = std::atan2(double(from.y - c.y), double(from.x - c.x));
    const double r = std::hypot(double(from.x - c.x), double(from.y - c.y));
    if (!(r > 0.0))
        return;
    std::vector<Coord2d<float>> cap;
    // Both side points go in as they are, and just the 11 points between them, 15 degrees apart,
    // are computed: a side point worked out through cos and sin could miss the ribbon's corner by
    // rounding.
    cap.push_back(from);
    const int steps = kStrokeCapSides / 2;
    // The arc runs round the side away from the ribbon.
    const double cross =
        double(from.x - c.x) * double(to.y - c.y) - double(from.y - c.y) * double(to.x - c.x);
    const double sense = cross >= 0.0 ? 1.0 : -1.0;
    for (int k = 1; k < steps; ++k) {
        const double a = a0 + sense * M_PI * k / steps;
        cap.emplace_back(c.x + float(r * std::cos(a)), c.y + float(r * std::sin(a)));
    }
    cap.push_back(to);
    out.push_back(std::move(cap));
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

StrokeRenderer::Edges StrokeRenderer::BuildEdges(const EditorPath& path)
{
    Edges edges;
    const auto& points = path.GetPoints();
    if (points.empty())
        return edges;
    const float half = std::max(path.GetPaintParams().width, 0.0f) * 0.5f;
    if (!std::isfinite(half) || half <= 0.0f)
        return edges;
    const auto& curve = path.GetCurve();
    // Too short a curve for a direction: one centre with its radius and no sides, which
    // BuildOutline turns into a disc.
    if (curve.size() < 2) {
        edges.centre.emplace_back(points[0].x, points[0].y);
        edges.radius.push_back(half * stroke_renderer_pressure(points[0].pressure));
        return edges;
    }
    // Sample 10 i is control point i; pressures are interpolated between.
    for (std::size_t i = 0; i < curve.size(); ++i) {
        // Sample 23 lies 0.3 of the way from point 2 to point 3: pressures 0.5 and 1 there give
        // 0.65 of the half width. At the last point both indices are clamped to it.
        const std::size_t seg = std::min(i / 10, points.size() - 1);
        const float t = float(i % 10) * 0.1f;
        const float p0 = stroke_renderer_pressure(points[seg].pressure);
        const float p1 = stroke_renderer_pressure(points[std::min(seg + 1, points.size() - 1)].pressure);
        if (!std::isfinite(curve[i].x) || !std::isfinite(curve[i].y))
            return {};
        // A repeated sample would leave an end of the curve without a direction. Skipping it does
        // not disturb the pressures, as i still counts the curve's own samples.
        if (!edges.centre.empty() && edges.centre.back() == curve[i])
            continue;
        edges.centre.push_back(curve[i]);
        edges.radius.push_back(half * (p0 + (p1 - p0) * t));
    }
    const int n = int(edges.centre.size());
    if (n < 2)
        return edges;
    edges.left.resize(std::size_t(n));
    edges.right.resize(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        const Coord2d<float> a = edges.centre[std::size_t(std::max(i - 1, 0))];
        const Coord2d<float> b = edges.centre[std::size_t(std::min(i + 1, n - 1))];
        float tx = b.x - a.x, ty = b.y - a.y;
        const float len = std::sqrt(tx * tx + ty * ty);
        // Where the curve turns back onto the same place, the direction stays zero and both sides
        // fall on the centre.
        if (len > 0.0f) {
            tx /= len;
            ty /= len;
        }
        const Coord2d<float> c = edges.centre[std::size_t(i)];
        const float r = edges.radius[std::size_t(i)];
        // The sides lie a quarter turn off the direction: heading (1, 0) at centre (5, 5) with
        // radius 2 gives left (5, 7) and right (5, 3).
        edges.left[std::size_t(i)] = Coord2d<float>(c.x - ty * r, c.y + tx * r);
        edges.right[std::size_t(i)] = Coord2d<float>(c.x + ty * r, c.y - tx * r);
    }
    return edges;
}

std::vector<std::vector<Coord2d<float>>> StrokeRenderer::BuildOutline(const EditorPath& path)
{
    std::vector<std::vector<Coord2d<float>>> out;
    const Edges edges = BuildEdges(path);
    if (edges.centre.size() == 1) {
        stroke_renderer_disc(out, edges.centre[0], edges.radius[0]);
        return out;
    }
    if (edges.left.empty())
        return out;
    const auto& left = edges.left;
    const auto& right = edges.right;
    const int n = int(left.size());
    out.reserve(2 * std::size_t(n) + 2);
    // Two triangles per step rather than a quad: on the inner side of a tight bend a quad folds into a
    // bow-tie, whose reversed half would cancel its neighbour's cover under the non-zero rule.
    for (int i = 0; i + 1 < n; ++i) {
        out.push_back({left[i], left[i + 1], right[i + 1]});
        out.push_back({left[i], right[i + 1], right[i]});
    }
    // The order of the sides matters: for a stroke heading along +x, growing angles from left to
    // right pass behind the start, and from right to left pass beyond the end.
    stroke_renderer_cap(out, edges.centre.front(), left.front(), right.front());
    stroke_renderer_cap(out, edges.centre.back(), right.back(), left.back());
    return out;
}

BoundingBox<int> StrokeRenderer::PaintedPixelBox(const EditorPath& path)
{
    // A Vorle stroke paints where its strings swept, not along its points.
    if (path.GetPaintParams().IsVorle())
        return BrushVorle::MeasurePath(path, 0, 0);
    const BoundingBox<float> f = path.GetPaintedBox();
    // The limit keeps the casts to int and the extra pixel below within range. A box from 3.2 to
    // 7.5 becomes 2 to 9, both ends included.
    if (f.IsEmpty() || !std::isfinite(f.x0) || !std::isfinite(f.x1) || !std::isfinite(f.y0) ||
        !std::isfinite(f.y1) || std::fabs(f.x0) > 1e9f || std::fabs(f.x1) > 1e9f || std::fabs(f.y0) > 1e9f ||
        std::fabs(f.y1) > 1e9f)
        return BoundingBox<int>();
    return BoundingBox<int>(int(std::floor(f.x0)) - 1, int(std::floor(f.y0)) - 1, int(std::ceil(f.x1)) + 1,
                            int(std::ceil(f.y1)) + 1);
}

std::vector<std::uint8_t> StrokeRenderer::Coverage(const EditorPath& path, const BoundingBox<int>& box,
                                                   int supersample)
{
    if (box.IsEmpty())
        return {};
    const int s = std::max(1, std::min(supersample, 8));
    const std::int64_t bw = box.Width(), bh = box.Height();
    std::vector<std::uint8_t> result(std::size_t(bw * bh), 0);
    // The result has the size of box whatever the stroke reaches; pixels outside the painted part
    // keep their 0.
    const BoundingBox<int> painted = PaintedPixelBox(path).Intersected(box);
    if (painted.IsEmpty())
        return result;
    // Only the polygons that reach the box change its coverage.
    std::vector<std::vector<Coord2d<float>>> outline;
    for (auto& poly : BuildOutline(path)) {
        BoundingBox<float> pb;
        for (const auto& c : poly)
            pb.Add(c.x, c.y);
        // The pixel painted.x1 extends to painted.x1 + 1, hence 2 on the far sides against 1 on
        // the near ones: a margin of one pixel all round.
        if (pb.x1 >= float(painted.x0) - 1.0f && pb.x0 <= float(painted.x1) + 2.0f &&
            pb.y1 >= float(painted.y0) - 1.0f && pb.y0 <= float(painted.y1) + 2.0f)
            outline.push_back(std::move(poly));
    }
    // Sums over the painted part of box at the render resolution. All polygons go into one
    // rasterisation: the covers are those of their union, so overlaps at bends and ends are exact.
    const int sx0 = painted.x0 * s, sy0 = painted.y0 * s;
    const int sw = int(painted.Width()) * s, sh = int(painted.Height()) * s;
    std::vector<std::uint8_t> sums(std::size_t(sw) * std::size_t(sh), 0);
    PolygonFiller::RasterizeUnion(outline, float(s), [&](int x, int y, int c) {
        // x and y count sub-pixels of the whole canvas: with s = 4 and painted.x0 = 10, x = 43
        // lands in column 3. Positions outside the painted part are dropped, as a polygon may
        // reach past it.
        const int lx = x - sx0, ly = y - sy0;
        if (lx >= 0 && ly >= 0 && lx < sw && ly < sh)
            sums[std::size_t(ly) * sw + lx] = std::uint8_t(c);
    });
    // Half the divisor is added to round: at s = 2, two full and two empty sub-pixels give (510 +
    // 2) / 4 = 128.
    const int divisor = s * s;
    const int ox = painted.x0 - box.x0, oy = painted.y0 - box.y0;
    for (int y = 0; y < int(painted.Height()); ++y) {
        for (int x = 0; x < int(painted.Width()); ++x) {
            std::uint32_t total = 0;
            for (int j = 0; j < s; ++j)
                for (int i = 0; i < s; ++i)
                    total += sums[std::size_t(y * s + j) * sw + (x * s + i)];
            result[std::size_t(oy + y) * bw + (ox + x)] = std::uint8_t((total + divisor / 2) / divisor);
        }
    }
    return result;
}

void StrokeRenderer::Compose(const EditorPath& path, Image* image, const BoundingBox<int>& box,
                             int supersample)
{
    if (!image || !image->GetPixels())
        return;
    const BoundingBox<int> clip = ComposeBox(path, *image, box);
    if (!clip.IsEmpty())
        ComposeCoverage(path, Coverage(path, clip, supersample), clip, image);
}

BoundingBox<int> StrokeRenderer::ComposeBox(const EditorPath& path, const Image& image,
                                            const BoundingBox<int>& box)
{
    return box.Intersected(BoundingBox<int>(0, 0, image.GetWidth() - 1, image.GetHeight() - 1))
        .Intersected(PaintedPixelBox(path));
}

void StrokeRenderer::ComposeCoverage(const EditorPath& path, const std::vector<std::uint8_t>& cover,
                                     const BoundingBox<int>& clip, Image* image)
{
    // The cover is read row by row at the clip's width, so one of another size paints nothing.
    // RenderStrokes also counts on this return for strokes whose clip is empty.
    if (clip.IsEmpty() || cover.size() != std::size_t(clip.Width() * clip.Height()))
        return;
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
            // Adding 127 rounds to the nearest value: coverage 128 at alpha 128 gives 16511 / 255
            // = 64.
            const int a = (c * alpha + 127) / 255;
            if (a == 0)
                continue;
            unsigned char* px = pixels + (std::size_t(y) * width + x) * 4;
            // Bytes are blue, green, red, alpha, with the colours multiplied by a. A source byte
            // is at most a and the kept share of the pixel at most 255 - a, so the sum fits a
            // byte: red 255 at a = 64 over white gives 64 + 191 = 255.
            const int src[4] = {(paint.colour.b * a + 127) / 255, (paint.colour.g * a + 127) / 255,
                                (paint.colour.r * a + 127) / 255, a};
            for (int k = 0; k < 4; ++k)
                px[k] = (unsigned char)(src[k] + (px[k] * (255 - a) + 127) / 255);
        }
    }
}

void StrokeRenderer::RenderStrokes(const std::vector<EditorPath>& strokes, Image* image, BoundingBox<int> box,
                                   int supersample, int threads)
{
    if (!image || !image->GetPixels())
        return;
    box = box.Intersected(BoundingBox<int>(0, 0, image->GetWidth() - 1, image->GetHeight() - 1));
    if (box.IsEmpty())
        return;
    // Cleared even for an empty list, so that the box holds the given strokes and nothing older.
    image->FillBox(box, ColorAPremul());
    const int count = int(strokes.size());
    if (std::any_of(strokes.begin(), strokes.end(),
                    [](const EditorPath& s) { return s.GetPaintParams().IsVorle(); })) {
        // A Vorle stroke blends into what lies under it: every stroke in turn, in order.
        for (const EditorPath& s : strokes) {
            if (s.GetPaintParams().IsVorle()) {
                BrushVorle::RenderPath(s, image, box);
            } else {
                const BoundingBox<int> clip = ComposeBox(s, *image, box);
                if (!clip.IsEmpty())
                    ComposeCoverage(s, Coverage(s, clip, supersample), clip, image);
            }
        }
        image->NotifyChanged(box);
        return;
    }
    // Coverages are independent of each other: made in parallel, composed in stroke order.
    std::vector<BoundingBox<int>> clips(count);
    std::vector<std::vector<std::uint8_t>> covers(count);
    const int team = threads > 0 ? threads : omp_get_max_threads();
#pragma omp parallel for schedule(dynamic, 1) num_threads(team) if (count > 1)
    for (int i = 0; i < count; ++i) {
        clips[i] = ComposeBox(strokes[i], *image, box);
        if (!clips[i].IsEmpty())
            covers[i] = Coverage(strokes[i], clips[i], supersample);
    }
    for (int i = 0; i < count; ++i)
        ComposeCoverage(strokes[i], covers[i], clips[i], image);
    image->NotifyChanged(box);
}
