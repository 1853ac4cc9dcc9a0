#pragma once

#include "core/color_a.h"
#include "core/coord2d.h"

#include <cstdint>
#include <vector>

class ImageOneFrameVorle;

// Diagnostics of the filler, for a developer's session; no rendering step uses them.
// An RGB buffer as a binary PPM ("P6 w h 255 " and the bytes); nothing is written when the file
// cannot be opened.
void write_ppm_rgb(const char* path, const unsigned char* rgb, int width, int height);
// The largest distance between two of the points; 0 for fewer than two.
float max_point_distance(const std::vector<Coord2d<float>>& points);
// A record buffer of 600 rows of 100 records of 8 floats that a developer may fill while debugging.
constexpr int kPolygonsBufRows = 600;
constexpr int kPolygonsBufRecords = 100;
extern float polygons_buf[kPolygonsBufRows][kPolygonsBufRecords][8];
// Writes polygons_buf as text to "polygons_buf.out" in the current folder (a row per line, each value
// followed by a blank), then clears it, written or not.
void dump_polygons_buf();

// Turns polygons into anti-aliased per-pixel coverage (0..255) with Anti-Grain Geometry. The covers
// are read straight from the rasteriser's scanlines: no scratch raster is cleared per polygon and no
// clip box is set, so the covers equal those of rendering opaque white into a 600 x 600 RGB window
// whose pixel (300, 300) holds the first vertex's integer part.
class PolygonFiller {
public:
    static constexpr int kWindow = 600;
    static constexpr int kCentre = 300;
    // Corners farther than this from the first vertex overflow AGG's 1/256 integer grid: such polygons
    // are skipped.
    static constexpr float kMaxReach = 1048576.0f;

    // Calls sink(canvasX, canvasY, cover) for every pixel the polygon covers, in scanline order; with
    // window, only pixels of the 600 x 600 window around the first vertex. Polygons with a non-finite
    // or far-off corner produce nothing.
    template <class Sink>
    static void RasterizePolygon(const float* xs, const float* ys, int count, Sink&& sink,
                                 bool window = true);

    // Calls sink(x, y, cover) for every pixel covered by the union of the polygons (each scaled by
    // scale; the non-zero rule over polygons turned the same way), in scanline order. Polygons with a
    // non-finite corner or one beyond kMaxReach after scaling are left out.
    template <class Sink>
    static void RasterizeUnion(const std::vector<std::vector<Coord2d<float>>>& polygons, float scale,
                               Sink&& sink);

    // Adds a quadrilateral (corners in order) into the frame: weight w = trunc(cover * 256 / area)
    // per pixel, the area being replaced by its square root below 1. Mix mode 2 adds weights only (safe
    // from several threads); other modes add the weight and the weighted colour (one thread per frame).
    // Without the frame's wrap the last canvas column and row take nothing; with it pixels fold into
    // the frame box.
    void FillQuad(ImageOneFrameVorle* frame, float x0, float y0, float x1, float y1, float x2, float y2,
                  float x3, float y3, int mixMode, const ColorA<unsigned char>* colour) const;

private:
    // Collects (x, y, cover) runs of one polygon from AGG; not a template over AGG types, to keep its
    // headers out of every includer.
    struct CoverRun {
        int x;
        int y;
        int length;
        const std::uint8_t* covers;
    };
    using RunVisitor = void (*)(void* context, const CoverRun& run);
    static void RasterizeRuns(const float* xs, const float* ys, int count, bool window, int* originX,
                              int* originY, RunVisitor visitor, void* context);
    static void RasterizeUnionRuns(const std::vector<std::vector<Coord2d<float>>>& polygons, float scale,
                                   RunVisitor visitor, void* context);
};

template <class Sink>
void PolygonFiller::RasterizePolygon(const float* xs, const float* ys, int count, Sink&& sink, bool window)
{
    struct Context {
        Sink* sink;
        int ox;
        int oy;
    } context{&sink, 0, 0};
    RasterizeRuns(
        xs, ys, count, window, &context.ox, &context.oy,
        [](void* c, const CoverRun& run) {
            auto* ctx = static_cast<Context*>(c);
            for (int i = 0; i < run.length; ++i)
                if (run.covers[i] != 0)
                    (*ctx->sink)(run.x + i + ctx->ox, run.y + ctx->oy, int(run.covers[i]));
        },
        &context);
}

template <class Sink>
void PolygonFiller::RasterizeUnion(const std::vector<std::vector<Coord2d<float>>>& polygons, float scale,
                                   Sink&& sink)
{
    RasterizeUnionRuns(
        polygons, scale,
        [](void* c, const CoverRun& run) {
            auto* s = static_cast<Sink*>(c);
            for (int i = 0; i < run.length; ++i)
                if (run.covers[i] != 0)
                    (*s)(run.x + i, run.y, int(run.covers[i]));
        },
        &sink);
}
