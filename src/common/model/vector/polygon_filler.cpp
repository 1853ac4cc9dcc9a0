/*
 * Turns polygons into coverage runs with AGG and adds a quad's weight to a frame. RasterizePolygon
 * and RasterizeUnion call RasterizeRuns and RasterizeUnionRuns, which sweep the scanlines and pass
 * each run to a plain function pointer; that visitor unpacks it into one sink call per covered
 * pixel. FillQuad supplies such a sink, which scales the cover by the quad's area, then folds or
 * drops the pixel. The remaining functions are debugging helpers outside this path.
 */
#include "model/vector/polygon_filler.h"

#include "core/coord2d.h"
#include "core/geometry.h"
#include "model/frames/image_one_frame_vorle.h"

#include <agg_rasterizer_scanline_aa.h>
#include <agg_scanline_u.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

void PolygonFiller::RasterizeRuns(const float* xs, const float* ys, int count, bool window, int* originX,
                                  int* originY, RunVisitor visitor, void* context)
{
    // The first vertex is tested before its conversion to int, which is undefined for NaN,
    // infinities and values outside int's range.
    if (count < 3 || !std::isfinite(xs[0]) || !std::isfinite(ys[0]))
        return;
    // The first vertex's integer part goes to the window's centre; its fraction stays, so the covers do
    // not depend on where the polygon lies on the canvas.
    if (std::fabs(xs[0]) >= 2147483520.0f || std::fabs(ys[0]) >= 2147483520.0f)
        return;
    // The cast truncates towards zero: xs[0] = -2.25 gives X0 = -2 and dx = 302, so the vertex
    // lands at 299.75. Column 299 plus the origin of -302 is canvas column -3, where the vertex
    // lies.
    const int X0 = int(xs[0]);
    const int Y0 = int(ys[0]);
    const float dx = (float(kCentre) + (xs[0] - float(X0))) - xs[0];
    const float dy = (float(kCentre) + (ys[0] - float(Y0))) - ys[0];
    for (int i = 0; i < count; ++i) {
        if (!std::isfinite(xs[i]) || !std::isfinite(ys[i]) || std::fabs(xs[i] - xs[0]) > kMaxReach ||
            std::fabs(ys[i] - ys[0]) > kMaxReach)
            return;
    }
    // One rasteriser and scanline per thread, kept between calls: a fresh rasteriser allocates and frees
    // its 64 KB cell block for every quad, and with several threads those frees return memory to the
    // system over and over, so the team ran slower than one thread. The visitor must not fill again.
    thread_local agg::rasterizer_scanline_aa<> ras;
    thread_local agg::scanline_u8 sl;
    ras.reset();
    ras.move_to_d(double(xs[0] + dx), double(ys[0] + dy));
    for (int i = 1; i < count; ++i)
        ras.line_to_d(double(xs[i] + dx), double(ys[i] + dy));
    // This closes the outline and sorts its cells; false means there are none. The origins are set
    // before the sweep because RasterizePolygon's visitor adds them to each run.
    if (!ras.rewind_scanlines())
        return;
    *originX = X0 - kCentre;
    *originY = Y0 - kCentre;
    sl.reset(ras.min_x(), ras.max_x());
    while (ras.sweep_scanline(sl)) {
        const int y = sl.y();
        if (window && (y < 0 || y >= kWindow))
            continue;
        unsigned spans = sl.num_spans();
        auto span = sl.begin();
        for (; spans > 0; --spans, ++span) {
            // The window's columns 0..599 are all a render into it could touch.
            int x = span->x;
            int length = span->len;
            const std::uint8_t* covers = span->covers;
            // A run at x = -3 with length 10 becomes x = 0 with length 7, and covers advances by
            // 3, one cover per pixel. x is zeroed last because the other two need its old value. A
            // run wholly outside ends with no positive length.
            if (window && x < 0) {
                length += x;
                covers -= x;
                x = 0;
            }
            if (window && x + length > kWindow)
                length = kWindow - x;
            if (length > 0)
                visitor(context, CoverRun{x, y, length, covers});
        }
    }
}

void PolygonFiller::RasterizeUnionRuns(const std::vector<std::vector<Coord2d<float>>>& polygons, float scale,
                                       RunVisitor visitor, void* context)
{
    // The outlines share one rasteriser, so overlapping polygons yield a single cover per pixel.
    // Nothing is shifted here: the reach limit counts from (0, 0).
    agg::rasterizer_scanline_aa<> ras;
    bool any = false;
    std::vector<double> xs, ys;
    for (const auto& polygon : polygons) {
        if (polygon.size() < 3)
            continue;
        xs.clear();
        ys.clear();
        double area = 0.0;
        bool usable = true;
        for (const Coord2d<float>& p : polygon) {
            const double x = double(p.x) * scale, y = double(p.y) * scale;
            if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > kMaxReach ||
                std::fabs(y) > kMaxReach) {
                usable = false;
                break;
            }
            xs.push_back(x);
            ys.push_back(y);
        }
        if (!usable)
            continue;
        // The sum is twice the signed area; just its sign matters. The square (0,0), (1,0), (1,1),
        // (0,1) gives 2 and keeps its order; reversed it gives -2 and is walked backwards.
        const std::size_t n = xs.size();
        for (std::size_t i = 0; i < n; ++i)
            area += xs[i] * ys[(i + 1) % n] - xs[(i + 1) % n] * ys[i];
        // One turning sense for all: under the non-zero rule overlaps then add up instead of cancelling.
        ras.move_to_d(xs[0], ys[0]);
        if (area >= 0.0)
            for (std::size_t i = 1; i < n; ++i)
                ras.line_to_d(xs[i], ys[i]);
        else
            for (std::size_t i = n - 1; i >= 1; --i)
                ras.line_to_d(xs[i], ys[i]);
        ras.close_polygon();
        any = true;
    }
    if (!any || !ras.rewind_scanlines())
        return;
    agg::scanline_u8 sl;
    sl.reset(ras.min_x(), ras.max_x());
    while (ras.sweep_scanline(sl)) {
        unsigned spans = sl.num_spans();
        auto span = sl.begin();
        for (; spans > 0; --spans, ++span)
            visitor(context, CoverRun{span->x, sl.y(), span->len, span->covers});
    }
}

void PolygonFiller::FillQuad(ImageOneFrameVorle* frame, float x0, float y0, float x1, float y1, float x2,
                             float y2, float x3, float y3, int mixMode,
                             const ColorA<unsigned char>* colour) const
{
    if (!frame)
        return;
    const std::vector<Coord2d<float>> corners{{x0, y0}, {x1, y1}, {x2, y2}, {x3, y3}};
    // Dividing by the area gives quads of different sizes about the same total weight: area 64
    // gives scale 4, so a full cover of 255 adds 1020. Below 1 the root lets the total shrink:
    // area 0.25 gives scale 512, not 1024.
    float area = std::fabs(polygon_area(corners));
    if (area < 1.0f)
        area = std::sqrt(area);
    const float scale = 256.0f / area;
    const int W = frame->GetWidth();
    const int H = frame->GetHeight();
    const bool wrap = frame->mTiling;
    const BoundingBox<int> box = frame->GetFrameBox();
    // An empty frame box (the default) has no size to fold into.
    const std::int64_t boxW = box.Width();
    const std::int64_t boxH = box.Height();
    if (wrap && (boxW < 1 || boxH < 1))
        return;
    unsigned char rgb[3] = {0, 0, 0};
    if (colour) {
        rgb[0] = colour->r;
        rgb[1] = colour->g;
        rgb[2] = colour->b;
    }
    const float xs[4] = {x0, x1, x2, x3};
    const float ys[4] = {y0, y1, y2, y3};
    RasterizePolygon(xs, ys, 4, [&](int gx, int gy, int c) {
        if (!wrap && (gx < 0 || gx >= W - 1 || gy < 0 || gy >= H - 1))
            return;
        // The test below is negated so that NaN is rejected too; converting it or an oversized
        // value to int would be undefined.
        const float v = float(c) * scale;
        // A bow-tie quad has almost no area: its scale is huge or infinite.
        if (!(v < 2147483648.0f))
            return;
        // Truncation drops faint pixels: with an area of 70000 even a full cover gives 0.93, so
        // the quad adds nothing.
        const int w = int(v);
        if (w <= 0)
            return;
        // With a box starting at 10 and 100 wide, gx = -5 gives a remainder of -15, then 85, and
        // ends at 95.
        if (wrap) {
            // Floor arithmetic, not a loop: far-off pixels fold in one step.
            gx = box.x0 + int(((std::int64_t(gx) - box.x0) % boxW + boxW) % boxW);
            gy = box.y0 + int(((std::int64_t(gy) - box.y0) % boxH + boxH) % boxH);
            // Folding guarantees a place in the box, not on the canvas, hence a second bounds
            // test; this one admits the last column and row.
            if (gx < 0 || gx >= W || gy < 0 || gy >= H)
                return;
        }
        const int idx = gy * W + gx;
        if (mixMode == 2)
            frame->AddWeight(idx, std::uint32_t(w));
        else
            frame->AccumulateColour(idx, std::uint32_t(w), rgb);
    });
}

float polygons_buf[kPolygonsBufRows][kPolygonsBufRecords][8];

void write_ppm_rgb(const char* path, const unsigned char* rgb, int width, int height)
{
    std::FILE* file = path ? std::fopen(path, "wb") : nullptr;
    if (!file)
        return;
    std::fprintf(file, "P6 %u %d 255 ", unsigned(width), height);
    if (rgb && width > 0 && height > 0)
        std::fwrite(rgb, 1, std::size_t(width) * std::size_t(height) * 3, file);
    std::fclose(file);
}

float max_point_distance(const std::vector<Coord2d<float>>& points)
{
    float largest = 0.0f;
    for (std::size_t i = 0; i < points.size(); ++i)
        for (std::size_t j = i + 1; j < points.size(); ++j) {
            const float dx = points[j].x - points[i].x, dy = points[j].y - points[i].y;
            largest = std::max(largest, dx * dx + dy * dy);
        }
    return std::sqrt(largest);
}

void dump_polygons_buf()
{
    {
        std::ofstream out("polygons_buf.out", std::ios::trunc);
        // The stream is tested per row, so a failed open or write ends the loop early, while the
        // clearing below still runs.
        for (int r = 0; out && r < kPolygonsBufRows; ++r) {
            for (int k = 0; k < kPolygonsBufRecords; ++k)
                for (int v = 0; v < 8; ++v)
                    out << double(polygons_buf[r][k][v]) << ' ';
            out << '\n';
        }
    }
    std::memset(polygons_buf, 0, sizeof(polygons_buf));
}
