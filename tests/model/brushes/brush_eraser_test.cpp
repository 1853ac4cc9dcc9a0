/*
 * Runs eraser strokes over filled images and compares the result with the keep factor, the share
 * of a pixel that survives a dab. A fixture ties a mouse, a bitmap layer and the brush together; a
 * test sets parameters, passes points to run_stroke and then reads the pixels, the boxes and the
 * dab count. Parameter changes reach the mask through UpdateParameterTargets, so tests that read
 * the mask without a stroke call it themselves.
 */
#include "brush_test_support.h"

#include "core/random_generator.h"
#include "model/brushes/brush_eraser.h"
#include "model/layers/layer_bitmap.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace brush_test;

namespace {

// Members are built in declaration order and destroyed in reverse. mouse must stay above brush,
// whose constructor takes its address, and brush goes away before the layer whose image it was
// given.
struct EraserFixture {
    EraserFixture(int w = 80, int h = 80) : layer(w, h, 1), brush(&mouse, w, h)
    {
        brush.SetLayerImage(layer.GetImage());
    }
    void Set(BrushEraserParameterIds::Enum id, float v) { brush.GetParameters().GetFloat(id)->SetValue(v); }
    Image& image() { return *layer.GetImage(); }

    Mouse mouse;
    LayerBitmap layer;
    BrushEraser brush;
};

} // namespace

TEST(BrushEraser, OneDabKeepsSeventyPercentAtTheCentre)
{
    for (float hardness : {0.0f, 2.0f, 5.0f}) {
        EraserFixture f;
        fill_image(f.image(), ColorAPremul(200, 100, 255, 255));
        f.Set(BrushEraserParameterIds::OPACITY, 1.0f);
        f.Set(BrushEraserParameterIds::HARDNESS, hardness);
        run_stroke(f.brush, f.mouse, {{40, 40, 1}});
        const ColorAPremul c = f.image().GetColors()[40 * 80 + 40];
        // A centre dab at opacity 1 keeps 1 - 0.3 = 0.7 of the pixel: 255 * 0.7 = 178.5, and the
        // range 177 to 179 leaves room for rounding. Hardness must not matter at the centre.
        EXPECT_GE(c.a, 177) << hardness;
        EXPECT_LE(c.a, 179) << hardness;
        EXPECT_LE(c.r, c.a);
        EXPECT_TRUE(all_valid(f.image()));
        // At the radius and beyond nothing changes.
        EXPECT_EQ(f.image().GetColors()[40 * 80 + 40 + 31].a, 255);
        EXPECT_EQ(f.image().GetColors()[(40 + 22) * 80 + 40 + 22].a, 255); // d = 31.1 > 30.5
    }
}

TEST(BrushEraser, KeepFactorsFollowTheFormula)
{
    EraserFixture f;
    f.Set(BrushEraserParameterIds::SIZE, 10.0f);
    f.Set(BrushEraserParameterIds::OPACITY, 0.5f);
    f.brush.UpdateParameterTargets();
    // The product is formed in double and narrowed once, giving a = 0.15 and a keep factor of 0.85
    // at the centre.
    const float a = float(0.3 * 0.5);
    EXPECT_FLOAT_EQ(f.brush.GetMaskValue(0, 0), 1.0f - a);
    // The offset (-4, 3) lies 5 from the centre of a radius of 10, so t = 0.5, its smoothstep is
    // also 0.5, and the keep factor is 1 - 0.15 * 0.5 = 0.925.
    const float t = 1.0f - 5.0f / 10.0f;
    EXPECT_NEAR(f.brush.GetMaskValue(-4, 3), 1.0f - a * t * t * (3 - 2 * t), 1e-6);
    EXPECT_EQ(f.brush.GetMaskValue(10, 0), 1.0f);
}

TEST(BrushEraser, OpacityZeroChangesNothingAndDrawsNoNumbers)
{
    EraserFixture f;
    fill_image(f.image(), ColorAPremul(10, 20, 30, 40));
    Image before(80, 80);
    before.CopyFrom(f.image());
    f.Set(BrushEraserParameterIds::OPACITY, 0.0f);
    // Seeding just before the stroke makes the final check exact: the next number equals the first
    // one of a fresh generator with the same seed only if the stroke drew none.
    thread_random_generator().Seed(99);
    run_stroke(f.brush, f.mouse, {{40, 40, 1}, {50, 45, 1}, {60, 50, 1}});
    EXPECT_TRUE(changed_box(before, f.image()).IsEmpty());
    RandomGenerator fresh(99);
    EXPECT_EQ(thread_random_generator().Next(), fresh.Next());
}

TEST(BrushEraser, TransparentPixelsStayTransparent)
{
    EraserFixture f;
    f.Set(BrushEraserParameterIds::OPACITY, 1.0f);
    run_stroke(f.brush, f.mouse, {{40, 40, 1}, {45, 40, 1}});
    for (int i = 0; i < f.image().GetPixelCount(); ++i)
        ASSERT_EQ(f.image().GetColors()[i], ColorAPremul());
}

TEST(BrushEraser, ScriptedStrokeErasesAlongItsPathAndReportsTheWholeStroke)
{
    EraserFixture f(240, 80);
    fill_image(f.image(), ColorAPremul(0, 0, 255, 255));
    Image before(240, 80);
    before.CopyFrom(f.image());
    f.Set(BrushEraserParameterIds::SIZE, 8.0f);
    std::vector<StrokePoint> points;
    for (int i = 0; i < 10; ++i)
        points.push_back({20.0f + 20.0f * i, 40.0f, 0.3f + 0.07f * i});
    run_stroke(f.brush, f.mouse, points);
    const BoundingBox<int> erased = changed_box(before, f.image());
    ASSERT_FALSE(erased.IsEmpty());
    const BoundingBox<int> stroke = f.brush.GetStrokeBox();
    // Box corners are inclusive pixels, so containing both corners means containing the whole
    // erased area.
    EXPECT_TRUE(stroke.Contains(erased.x0, erased.y0) && stroke.Contains(erased.x1, erased.y1));
    EXPECT_GT(stroke.Width(), f.brush.GetStepBox().Width() * 3);
    // The walked path runs from the press to the second-newest sample.
    EXPECT_LT(f.image().GetColors()[40 * 240 + 20].a, 255);
    EXPECT_LT(f.image().GetColors()[40 * 240 + 150].a, 255);
    // The last sample is at x = 200, so x = 215 is beyond the reach of a size 8 dab wherever the
    // path ends.
    EXPECT_EQ(f.image().GetColors()[40 * 240 + 215].a, 255);
    EXPECT_TRUE(all_valid(f.image()));
}

TEST(BrushEraser, BadInputGivesNoCrashAndNoChangeOutside)
{
    const float nan = std::nanf("");
    // In turn: a NaN press followed by good points, huge coordinates with a NaN pressure, and a
    // stroke wholly left of the image.
    const std::vector<std::vector<StrokePoint>> strokes = {
        {{nan, nan, 1}, {20, 20, 1}, {30, 20, 1}, {35, 25, 1}},
        {{1e30f, -1e30f, 1}, {5, 5, nan}},
        {{-300, 10, 1}, {-200, 10, 1}},
    };
    for (const auto& stroke : strokes) {
        EraserFixture f(40, 30);
        fill_image(f.image(), ColorAPremul(50, 50, 50, 50));
        run_stroke(f.brush, f.mouse, stroke);
        EXPECT_TRUE(all_valid(f.image()));
        const BoundingBox<int> box = f.brush.GetStrokeBox();
        // An empty box is a valid outcome here. A box that is not empty must lie within the
        // inclusive pixel range 0..39 by 0..29.
        if (!box.IsEmpty()) {
            EXPECT_TRUE(box.x0 >= 0 && box.y0 >= 0 && box.x1 < 40 && box.y1 < 30) << box;
        }
    }
    // A NaN first dab does not become the reference of every later distance.
    EraserFixture f(60, 60);
    fill_image(f.image(), ColorAPremul(50, 50, 50, 50));
    f.Set(BrushEraserParameterIds::SIZE, 4.0f);
    run_stroke(f.brush, f.mouse,
               {{nan, nan, 1}, {10, 10, 1}, {20, 10, 1}, {30, 10, 1}, {40, 10, 1}, {50, 10, 1}});
    EXPECT_GT(f.brush.GetDabCount(), 0);
}

TEST(BrushEraser, WithoutALayerImageNothingHappens)
{
    Mouse mouse;
    BrushEraser brush(&mouse, 30, 30);
    run_stroke(brush, mouse, {{10, 10, 1}, {15, 10, 1}});
    EXPECT_EQ(brush.GetDabCount(), 0);
    EXPECT_TRUE(brush.GetStrokeBox().IsEmpty());
}

TEST(BrushEraser, SizeKeysAndMaskImage)
{
    EraserFixture f;
    ParameterFloat* size = f.brush.GetParameters().GetFloat(BrushEraserParameterIds::SIZE);
    f.brush.IncreaseSize();
    EXPECT_FLOAT_EQ(size->GetValue(), 34.55f);
    // Decreasing at 2.0 must leave the value where it is, so the key respects a lower bound.
    size->SetValue(2.0f);
    f.brush.DecreaseSize();
    EXPECT_FLOAT_EQ(size->GetValue(), 2.0f);
    // The mask side is twice the size with the fraction dropped: 30.5 gives 61, while 30.25 gives
    // 60.5 and so 60.
    const struct {
        float size;
        int side;
    } cases[] = {{30.5f, 61}, {30.25f, 60}};
    for (const auto& c : cases) {
        size->SetValue(c.size);
        f.brush.UpdateParameterTargets();
        const std::unique_ptr<Image> mask = f.brush.GetMaskImage();
        EXPECT_EQ(mask->GetWidth(), c.side);
        // The mask image is white where nothing is erased, so the centre is darker than 255 and
        // the corner is exactly 255.
        EXPECT_LT(mask->GetColors()[30 * c.side + 30].r, 255);
        EXPECT_EQ(mask->GetColors()[0].r, 255);
    }
}
