/*
 * Strokes built by stroke_of are drawn by StrokeRenderer, either as bare 8-bit coverage or
 * composed into an Image, and the results are compared with known areas, pixel values or a second
 * render of the same strokes. Boxes include both corners, so (0, 0, 99, 49) is 100 by 50 pixels
 * and pixel (x, y) sits at index y * 100 + x. The supersampling factor may change edge pixels
 * slightly, the thread count of RenderStrokes may change nothing. The tests share no state; one of
 * them also saves two pictures to the test output folder.
 */
#include "model/image/image.h"
#include "model/vector/editor_path.h"
#include "model/vector/stroke_renderer.h"
#include "support/test_support.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Every point gets the same 1.0f as its third value, so the stroke keeps its full width along its
// length, which the area test relies on. ComputeSplinePoints runs once, after the last point is
// in. An empty list is allowed and gives a stroke without points.
EditorPath stroke_of(const std::vector<Coord2d<float>>& points, float width, ColorA<unsigned char> colour,
                     float opacity = 1.0f)
{
    EditorPath path;
    EditorPathPaintParams paint;
    paint.width = width;
    paint.colour = colour;
    paint.opacity = opacity;
    path.SetPaintParams(paint);
    for (const auto& p : points)
        path.AppendPoint(p.x, p.y, 1.0f, 2, 1);
    path.ComputeSplinePoints();
    return path;
}

// Runs from x = 20 to 260 with y between 40 and 140; with half the width of 18 added it still fits
// the 280 x 180 box, so nothing is clipped.
EditorPath wavy_stroke()
{
    std::vector<Coord2d<float>> points;
    for (int i = 0; i <= 40; ++i)
        points.emplace_back(20.0f + 6.0f * float(i), 90.0f + 50.0f * std::sin(float(i) * 0.3f));
    return stroke_of(points, 18.0f, ColorA<unsigned char>(200, 60, 20, 255));
}

} // namespace

TEST(StrokeRenderer, CoverageOfAStraightStrokeIsItsArea)
{
    const EditorPath path = stroke_of({{20, 20}, {80, 20}}, 10.0f, ColorA<unsigned char>(0, 0, 0, 255));
    const BoundingBox<int> box(0, 0, 99, 49);
    const std::vector<std::uint8_t> cover = StrokeRenderer::Coverage(path, box, 1);
    double total = 0.0;
    for (std::uint8_t c : cover)
        total += c / 255.0;
    // A 60 x 10 band with two round ends of radius 5 (the 24-gon ends lose about 1 %).
    const double area = 60.0 * 10.0 + M_PI * 25.0;
    // The expected area is 600 + 78.5 = 678.5 pixels, so the sum may be off by about 13.6.
    EXPECT_NEAR(total, area, area * 0.02);
    // Inside the band every pixel is fully covered; away from it nothing.
    EXPECT_EQ(cover[std::size_t(20) * 100 + 50], 255);
    // The band covers y = 15 to 25 and its left cap ends at x = 15, so row 17 is inside while row
    // 30 and column 10 are outside.
    EXPECT_EQ(cover[std::size_t(17) * 100 + 50], 255);
    EXPECT_EQ(cover[std::size_t(30) * 100 + 50], 0);
    EXPECT_EQ(cover[std::size_t(20) * 100 + 10], 0);
}

TEST(StrokeRenderer, HiResRenderMatchesTheNormalRenderWithinATolerance)
{
    const EditorPath path = wavy_stroke();
    const BoundingBox<int> box(0, 0, 279, 179);
    const auto normal = StrokeRenderer::Coverage(path, box, 1);
    const auto hiRes = StrokeRenderer::Coverage(path, box, 4);
    // Supersampling refines the samples, not the output size, so entry i is the same pixel in both
    // vectors.
    ASSERT_EQ(normal.size(), hiRes.size());
    double sum = 0.0;
    int most = 0, over8 = 0;
    for (std::size_t i = 0; i < normal.size(); ++i) {
        const int d = std::abs(int(normal[i]) - int(hiRes[i]));
        sum += d;
        most = std::max(most, d);
        over8 += d > 8;
    }
    // Both approximate the same coverage: they differ on edge pixels only, by a few steps.
    EXPECT_LT(sum / double(normal.size()), 0.5);
    EXPECT_LE(most, 4);
    EXPECT_EQ(over8, 0);
    std::printf("HiRes against normal: mean %.3f, largest %d, %d pixels above 8 of %zu\n",
                sum / double(normal.size()), most, over8, normal.size());

    Image a(280, 180), b(280, 180);
    StrokeRenderer::RenderStrokes({path}, &a, box, 1);
    StrokeRenderer::RenderStrokes({path}, &b, box, 4);
    // QImage wraps the pixel memory without copying it, so the Image must outlive the wrapper.
    QImage picture(a.GetPixels(), 280, 180, 280 * 4, QImage::Format_ARGB32_Premultiplied);
    picture.save(test_support::output_dir() + "/vector_stroke_normal.png");
    QImage(b.GetPixels(), 280, 180, 280 * 4, QImage::Format_ARGB32_Premultiplied)
        .save(test_support::output_dir() + "/vector_stroke_hires.png");
}

TEST(StrokeRenderer, ThreadCountDoesNotChangeTheBytes)
{
    std::vector<EditorPath> strokes;
    // Neighbouring waves overlap in places and are translucent, so strokes composed in a different
    // order would give different bytes.
    for (int k = 0; k < 6; ++k) {
        std::vector<Coord2d<float>> points;
        for (int i = 0; i <= 20; ++i)
            points.emplace_back(10.0f + 12.0f * float(i),
                                20.0f + 25.0f * float(k) + 15.0f * std::sin(float(i + k)));
        strokes.push_back(
            stroke_of(points, 14.0f, ColorA<unsigned char>(40 * k, 200 - 30 * k, 90, 255), 0.7f));
    }
    for (int supersample : {1, 4}) {
        Image one(280, 180), many(280, 180);
        StrokeRenderer::RenderStrokes(strokes, &one, BoundingBox<int>(0, 0, 279, 179), supersample, 1);
        StrokeRenderer::RenderStrokes(strokes, &many, BoundingBox<int>(0, 0, 279, 179), supersample, 8);
        EXPECT_EQ(0, std::memcmp(one.GetPixels(), many.GetPixels(), one.GetByteCount())) << supersample;
        // Two blank images would also compare equal, so this makes sure something was painted.
        EXPECT_FALSE(one.IsTransparent());
    }
}

TEST(StrokeRenderer, ComposesColourAndOpacitySourceOver)
{
    struct Case {
        const char* name;
        float opacity;
        ColorAPremul background;
        ColorAPremul expected; // at a fully covered pixel
    };
    // Half opacity gives alpha 0.5 * 255, rounded to 128, and premultiplied colour 10, 30, 100.
    // White behind it adds the remaining 255 - 128 = 127 to each channel, which gives 137, 157,
    // 227.
    const Case cases[] = {
        {"opaque on transparent", 1.0f, ColorAPremul(0, 0, 0, 0), ColorAPremul(20, 60, 200, 255)},
        {"half on transparent", 0.5f, ColorAPremul(0, 0, 0, 0), ColorAPremul(10, 30, 100, 128)},
        {"half on white", 0.5f, ColorAPremul(255, 255, 255, 255), ColorAPremul(137, 157, 227, 255)},
        {"NaN opacity paints opaque", std::nanf(""), ColorAPremul(0, 0, 0, 0),
         ColorAPremul(20, 60, 200, 255)},
    };
    for (const Case& c : cases) {
        Image image(100, 50);
        image.Fill(c.background);
        const EditorPath path =
            stroke_of({{20, 25}, {80, 25}}, 12.0f, ColorA<unsigned char>(20, 60, 200, 255), c.opacity);
        StrokeRenderer::Compose(path, &image, BoundingBox<int>(0, 0, 99, 49), 1);
        // Row 25 is the stroke's centre line; row 5 lies above its top edge at y = 19 and must
        // keep the background exactly.
        EXPECT_EQ(image.GetColors()[25 * 100 + 50], c.expected) << c.name;
        EXPECT_EQ(image.GetColors()[5 * 100 + 50], c.background) << c.name;
    }
}

TEST(StrokeRenderer, HostileStrokesPaintNothingAndDoNotHang)
{
    const float nan = std::nanf("");
    struct Case {
        const char* name;
        std::vector<Coord2d<float>> points;
        float width;
    };
    // One bad value drops the whole stroke: the finite points (10, 10) and (30, 30) lie inside the
    // image, yet nothing may be painted there.
    const Case cases[] = {
        {"NaN point", {{10, 10}, {nan, 20}, {30, 30}}, 10.0f},
        {"huge coordinates", {{10, 10}, {3e30f, 20}}, 10.0f},
        {"infinite width", {{10, 10}, {40, 20}}, INFINITY},
        {"zero width", {{10, 10}, {40, 20}}, 0.0f},
        {"no points", {}, 10.0f},
    };
    for (const Case& c : cases) {
        Image image(64, 64);
        const EditorPath path = stroke_of(c.points, c.width, ColorA<unsigned char>(0, 0, 0, 255));
        StrokeRenderer::RenderStrokes({path}, &image, BoundingBox<int>(0, 0, 63, 63), 4);
        EXPECT_TRUE(image.IsTransparent()) << c.name;
    }
}

// A single point has no direction, so it is drawn as a disc with the width as diameter. With
// radius 5 around (20, 20), the pixels 7 to the right and 10 above stay empty.
TEST(StrokeRenderer, ADotIsADisc)
{
    Image image(40, 40);
    const EditorPath dot = stroke_of({{20, 20}}, 10.0f, ColorA<unsigned char>(0, 0, 0, 255));
    StrokeRenderer::RenderStrokes({dot}, &image, BoundingBox<int>(0, 0, 39, 39), 1);
    EXPECT_EQ(image.GetColors()[20 * 40 + 20].a, 255);
    EXPECT_EQ(image.GetColors()[20 * 40 + 27].a, 0);
    EXPECT_EQ(image.GetColors()[10 * 40 + 20].a, 0);
}
