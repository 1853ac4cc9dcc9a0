#pragma once

#include "core/bounding_box.h"
#include "core/coord2d.h"

#include <cstdint>
#include <vector>

class EditorPath;
class Image;

// Renders vector strokes into layer pixels. A stroke is a ribbon along its sampled curve, as wide as
// its width times the pressure at each point, with round ends; its quads and ends are rasterised
// together (the coverage of their union), then composed source-over in the stroke's colour and
// opacity. Several strokes are rasterised in parallel and composed in order: the same bytes with any
// thread count.
class StrokeRenderer {
public:
    // The ribbon's centre samples (distinct, finite) with their radius, and its two edges beside them (only
    // with two samples or more). Empty for an empty or zero-width stroke.
    struct Edges {
        std::vector<Coord2d<float>> centre;
        std::vector<float> radius;
        std::vector<Coord2d<float>> left, right;
    };
    static Edges BuildEdges(const EditorPath& path);

    // The ribbon as polygons in canvas coordinates: two triangles between consecutive curve samples and
    // a disc at each end.
    static std::vector<std::vector<Coord2d<float>>> BuildOutline(const EditorPath& path);

    // Coverage (0..255) of the stroke over box, rendered at supersample x the canvas resolution and
    // averaged back down; one byte per pixel of the box, rows top to bottom.
    static std::vector<std::uint8_t> Coverage(const EditorPath& path, const BoundingBox<int>& box,
                                              int supersample);

    // Composes the stroke over image within box (clipped to the image); reports nothing.
    static void Compose(const EditorPath& path, Image* image, const BoundingBox<int>& box, int supersample);

    // Clears box of image and composes the given strokes into it in order; reports the change.
    static void RenderStrokes(const std::vector<EditorPath>& strokes, Image* image, BoundingBox<int> box,
                              int supersample, int threads = 0);

    // The part of box (clipped to the image) that the stroke can paint.
    static BoundingBox<int> ComposeBox(const EditorPath& path, const Image& image,
                                       const BoundingBox<int>& box);
    // Composes a coverage made for clip.
    static void ComposeCoverage(const EditorPath& path, const std::vector<std::uint8_t>& cover,
                                const BoundingBox<int>& clip, Image* image);

    // The pixel box a stroke paints into, widened by a pixel.
    static BoundingBox<int> PaintedPixelBox(const EditorPath& path);
};
