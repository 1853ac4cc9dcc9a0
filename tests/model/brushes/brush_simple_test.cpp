/*
 * Checks the simple paint brush against a second implementation of its stamping rules and against
 * general rules for strokes, boxes and unusual input. A reference dab takes radius and mask from
 * the brush under test but computes dither, blending and rounding itself, then is compared byte
 * for byte. Dabs consume numbers from the thread's random generator, so tests that compare pixels
 * exactly seed it immediately before the stroke. Most strokes go through run_stroke; tests that
 * watch single steps send press, pressure, move and update by hand in the same order.
 */
#include "brush_test_support.h"

#include "core/random_generator.h"
#include "model/brushes/brush_simple.h"
#include "model/image/color_models.h"
#include "model/layers/layer_bitmap.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace brush_test;

namespace {

// Brings a byte to the range 0..1, as 255 * k is 1. k2 is twice that, for formulas with a factor
// of 2.
constexpr float k = 0.003921569f;
constexpr float k2 = 0.007843138f;

// Rounds to the nearest integer, halves upward. The cast truncates toward zero, so this holds for
// values that are not negative, which is what the callers pass.
int near_(float y)
{
    // The sum is made in double on purpose: in float, 0.49999997 + 0.5 would round up to 1 and the
    // result would be 1 instead of 0.
    return int(double(y) + 0.5);
}

// The colour terms of a few modes, written again from their formulas.
float reference_term(int mode, float Sc, float Dc, float Sa, float Da)
{
    // Sc and Dc are premultiplied and stay on the 0..255 scale; only the alphas are brought to
    // 0..1. For NORMAL, Sc = 100, Dc = 50 and Sa = 128 give 100 + 50 * 0.498 = 124.9.
    const float sa = Sa * k, da = Da * k;
    switch (mode) {
    case ColorMixMode::NORMAL:
        return Sc + Dc * (1.0f - sa);
    case ColorMixMode::ADDITIVE:
        return Sc + Dc;
    case ColorMixMode::SUBTRACTIVE:
        // Over an opaque pixel the factor becomes 1 - 2 = -1 and the term is Dc - Sc, which can be
        // negative. The caller raises such results to 0.
        return Sc * (1.0f - Da * k2) + Dc;
    case ColorMixMode::LINEAR_BURN:
        return Sc + Dc - sa * Da;
    case ColorMixMode::DARKEN:
        return std::min(da * Sc, sa * Dc) + Sc * (1.0f - da) + Dc * (1.0f - sa);
    case ColorMixMode::LIGHTEN:
        return std::max(da * Sc, sa * Dc) + Sc * (1.0f - da) + Dc * (1.0f - sa);
    case ColorMixMode::MULTIPLY:
        return Dc * (Sc * k + (1.0f - sa)) + Sc * (1.0f - da);
    case ColorMixMode::SCREEN:
        return (Dc + Sc) - Dc * (Sc * k);
    case ColorMixMode::LINEAR_LIGHT:
        // On opaque colours this is 2 * Sc + Dc - 255, so it can leave the byte range at both
        // ends; the caller limits it.
        return Sc * (1.0f + da) + (Dc - sa * Da);
    case ColorMixMode::DIFFERENCE:
        return (Dc + Sc) - 2.0f * std::min(Dc * sa, Sc * da);
    case ColorMixMode::EXCLUSION:
        return (Dc + Sc) - Dc * (Sc * k2);
    }
    // A mode without a formula here fails the test instead of being compared with a meaningless 0.
    ADD_FAILURE() << "no reference for mode " << mode;
    return 0.0f;
}

// One dab as the stamping rules lay it down, with the same random draws.
void reference_dab(int mode, const BrushSimple& brush, Image& image, ColorA<unsigned char> straight, float x,
                   float y, std::uint32_t seed)
{
    // A separate generator with the same seed replays the brush's draws, so cells must be visited
    // in the same order and each draw must happen at the same point.
    RandomGenerator random(seed);
    const ColorAPremul C = premultiplied(straight);
    // The order matches the bytes of a pixel in memory, so index i means the same channel in Cv, S
    // and d.
    const int Cv[4] = {C.b, C.g, C.r, C.a};
    const float R = brush.GetEffectiveRadius();
    // The start is truncated toward zero: R = 9.5 gives offsets -9 to 9.
    for (int dy = int(-R); float(dy) <= R; ++dy) {
        // Offset and centre are added as float and then truncated, so -9 with y = 20.6 gives 11.6
        // and row 11. Rounding the centre first would move cells.
        const int row = int(float(dy) + y);
        for (int dx = int(-R); float(dx) <= R; ++dx) {
            const int col = int(float(dx) + x);
            // Cells outside the image are skipped before the draw, so they use up no random
            // number. The same goes for cells with an empty mask below.
            if (col < 0 || col >= image.GetWidth() || row >= image.GetHeight() || row < 0)
                continue;
            const float m = brush.GetMaskValue(dx, dy);
            if (!(m > 0.0f))
                continue;
            const float v = (m - 0.002f) + float(random.Next()) * 1.2207032e-7f;
            // This comes after the draw: a fully transparent colour paints nothing but still
            // advances the generator.
            if (Cv[3] == 0)
                continue;
            // All four channels are scaled by the same v, so no colour can end up above its alpha.
            // A negative v gives 0, and a v of 1 or more takes the colour unscaled.
            int S[4];
            for (int i = 0; i < 4; ++i)
                S[i] = v < 0.0f ? 0 : (v < 1.0f ? near_(float(Cv[i]) * v) : Cv[i]);
            unsigned char* d = image.GetPixels() + (std::size_t(row) * image.GetWidth() + col) * 4;
            // Over a transparent pixel there is nothing to blend with, so the source is stored as
            // it is, whatever the mode.
            if (d[3] == 0) {
                for (int i = 0; i < 4; ++i)
                    d[i] = (unsigned char)S[i];
                continue;
            }
            const float Sa = float(S[3]), Da = float(d[3]);
            // Alpha grows the same way in each of these modes: Sa = 100 over Da = 200 gives 100 +
            // 200 * 0.608 = 221.6, stored as 222.
            const float A = std::min(Sa + Da * (1.0f - Sa * k), 255.0f);
            for (int c = 0; c < 3; ++c) {
                // The colour is limited by the unrounded A. Both are rounded the same way
                // afterwards, so the stored colour never exceeds the stored alpha.
                const float X = std::min(reference_term(mode, float(S[c]), float(d[c]), Sa, Da), A);
                d[c] = (unsigned char)(X > 0.0f ? near_(X) : 0);
            }
            d[3] = (unsigned char)near_(A);
        }
    }
}

// mouse and colors come before brush because its constructor takes their addresses.
struct SimpleFixture {
    SimpleFixture(int w = 64, int h = 64) : layer(w, h, 1), brush(&mouse, w, h, &colors)
    {
        brush.SetLayerImage(layer.GetImage());
    }
    void Set(BrushSimpleParameterIds::Enum id, float v) { brush.GetParameters().GetFloat(id)->SetValue(v); }
    void SetMode(int mode)
    {
        brush.GetParameters().GetEnum(BrushSimpleParameterIds::BLENDING_MODE)->SetValue(mode);
    }
    Image& image() { return *layer.GetImage(); }

    Mouse mouse;
    TestColors colors;
    LayerBitmap layer;
    BrushSimple brush;
};

} // namespace

TEST(BrushSimple, ClickPaintsOneDabWithTheBytesOfItsModeFormula)
{
    const int modes[] = {ColorMixMode::NORMAL,      ColorMixMode::ADDITIVE, ColorMixMode::SUBTRACTIVE,
                         ColorMixMode::LINEAR_BURN, ColorMixMode::DARKEN,   ColorMixMode::LIGHTEN,
                         ColorMixMode::MULTIPLY,    ColorMixMode::SCREEN,   ColorMixMode::LINEAR_LIGHT,
                         ColorMixMode::DIFFERENCE,  ColorMixMode::EXCLUSION};
    const ColorA<unsigned char> colours[] = {ColorA<unsigned char>(40, 120, 220, 255),
                                             ColorA<unsigned char>(200, 30, 90, 160)};
    for (int mode : modes) {
        for (const auto& colour : colours) {
            SimpleFixture f;
            f.colors.color = colour;
            f.Set(BrushSimpleParameterIds::SIZE, 9.5f);
            f.Set(BrushSimpleParameterIds::OPACITY, 0.8f);
            f.Set(BrushSimpleParameterIds::HARDNESS, 2.0f);
            f.SetMode(mode);
            fill_image(f.image(), ColorAPremul(50, 100, 150, 200));
            // Half of the image stays transparent: there the source is laid down unchanged.
            for (int y = 0; y < 64; ++y)
                for (int x = 32; x < 64; ++x)
                    f.image().GetColors()[y * 64 + x] = ColorAPremul();
            // The copy is taken once both halves are in place, so brush and reference start from
            // the same pixels.
            Image expected(64, 64);
            expected.CopyFrom(f.image());

            f.brush.UpdateParameterTargets();
            thread_random_generator().Seed(4242);
            // With a radius of 9.5 around x = 31.3 the dab covers columns 22 to 40. It crosses
            // column 32 and so tests both the blended and the transparent half.
            run_stroke(f.brush, f.mouse, {{31.3f, 20.6f, 0.5f}});
            // This has to follow the stroke's setup, as it asks the brush for the radius and mask
            // that were really used.
            reference_dab(mode, f.brush, expected, colour, 31.3f, 20.6f, 4242);

            EXPECT_EQ(f.brush.GetDabCount(), 1) << mode;
            // The whole image is compared, so a write outside the dab fails as well.
            EXPECT_EQ(std::memcmp(expected.GetPixels(), f.image().GetPixels(), expected.GetByteCount()), 0)
                << "mode " << ColorMixMode::ToString(mode);
            EXPECT_TRUE(all_valid(f.image())) << mode;
        }
    }
}

TEST(BrushSimple, OpaqueNormalAndMultiplyOnOpaquePixels)
{
    // A hard, fully opaque mask: cells whose dither is not negative take the colour itself.
    SimpleFixture f;
    f.colors.color = ColorA<unsigned char>(10, 100, 200, 255);
    f.Set(BrushSimpleParameterIds::SIZE, 20.0f);
    f.Set(BrushSimpleParameterIds::OPACITY, 1.0f);
    f.Set(BrushSimpleParameterIds::HARDNESS, 5.0f);
    fill_image(f.image(), ColorAPremul(128, 64, 32, 255));
    f.SetMode(ColorMixMode::MULTIPLY);
    run_stroke(f.brush, f.mouse, {{32.0f, 32.0f, 1.0f}});
    int exact = 0;
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx) {
            const ColorAPremul c = f.image().GetColors()[(32 + dy) * 64 + 32 + dx];
            // Sc * Dc / 255 rounded, or one less where the source was scaled by just under 1.
            const int r = int(200.0 * 32 / 255 + 0.5), g = int(100.0 * 64 / 255 + 0.5),
                      b = int(10.0 * 128 / 255 + 0.5);
            EXPECT_NEAR(c.r, r, 1);
            EXPECT_NEAR(c.g, g, 1);
            EXPECT_NEAR(c.b, b, 1);
            EXPECT_EQ(c.a, 255);
            exact += c.r == r && c.g == g && c.b == b;
        }
    // At least one cell must match exactly; otherwise a result that is one off everywhere would
    // pass the tolerance above.
    EXPECT_GT(exact, 0);
}

TEST(BrushSimple, MaskFollowsSizeOpacityAndHardness)
{
    SimpleFixture f;
    f.Set(BrushSimpleParameterIds::SIZE, 10.0f);
    f.Set(BrushSimpleParameterIds::OPACITY, 0.5f);
    f.Set(BrushSimpleParameterIds::HARDNESS, 0.0f);
    f.brush.UpdateParameterTargets();
    EXPECT_FLOAT_EQ(f.brush.GetMaskValue(0, 0), 0.5f);
    EXPECT_EQ(f.brush.GetMaskValue(10, 0), 0.0f); // on the rim
    EXPECT_EQ(f.brush.GetMaskValue(8, 7), 0.0f);  // outside the circle
    // t = 1 - d / R at hardness 1 or below; smoothstep of it.
    const float t = 1.0f - 5.0f / 10.0f;
    EXPECT_NEAR(f.brush.GetMaskValue(3, 4), 0.5f * t * t * (3 - 2 * t), 1e-6);
    const float atHardness0 = f.brush.GetMaskValue(3, 4);
    f.Set(BrushSimpleParameterIds::HARDNESS, 1.0f);
    f.brush.UpdateParameterTargets();
    EXPECT_EQ(f.brush.GetMaskValue(3, 4), atHardness0);
    EXPECT_EQ(f.brush.GetMaskValue(-3, 4), atHardness0);
    f.Set(BrushSimpleParameterIds::OPACITY, 0.0f);
    f.brush.UpdateParameterTargets();
    // The offsets run past the radius of 10 on both sides, so centre, slope and outside are all
    // covered.
    for (int d = -11; d <= 11; ++d)
        EXPECT_EQ(f.brush.GetMaskValue(d, d / 2), 0.0f);
}

TEST(BrushSimple, StrokeBoxCoversTheWholeStrokeNotOnlyTheLastStep)
{
    SimpleFixture f(200, 100);
    f.colors.color = ColorA<unsigned char>(0, 0, 255, 255);
    f.Set(BrushSimpleParameterIds::SIZE, 6.0f);
    f.Set(BrushSimpleParameterIds::STEP, 10.0f);
    Image before(200, 100);
    before.CopyFrom(f.image());
    std::vector<StrokePoint> points;
    // The points run from x = 20 to 176 in a zigzag of 6 pixels, with the pressure rising from 0.2
    // to 0.8.
    for (int i = 0; i <= 12; ++i)
        points.push_back({20.0f + 13.0f * i, 50.0f + (i % 2) * 6.0f, 0.2f + 0.05f * i});
    BoundingBox<int> unionOfSteps;
    // Drive the passes by hand to watch the per-step boxes.
    const AffineTransformMapper mapper;
    f.mouse.Press(Coord2d<float>(points[0].x, points[0].y));
    f.brush.StartDrawing();
    f.brush.MousePress(f.mouse);
    for (std::size_t i = 0; i < points.size(); ++i) {
        // The first point was already given by the press, so moving starts with the second.
        if (i > 0)
            f.mouse.Move(Coord2d<float>(points[i].x, points[i].y));
        f.brush.SetPressure(points[i].pressure);
        f.brush.Update(mapper);
        // The step box describes one pass and has to be collected after each update.
        unionOfSteps.Add(f.brush.GetStepBox());
    }
    f.brush.MouseRelease();
    const BoundingBox<int> painted = changed_box(before, f.image());
    ASSERT_FALSE(painted.IsEmpty());
    const BoundingBox<int> stroke = f.brush.GetStrokeBox();
    EXPECT_EQ(stroke, unionOfSteps);
    EXPECT_TRUE(stroke.Contains(painted.x0, painted.y0) && stroke.Contains(painted.x1, painted.y1))
        << stroke << " " << painted;
    // The stroke reaches far beyond the last step's area.
    EXPECT_GT(stroke.Width(), f.brush.GetStepBox().Width() * 3);
    EXPECT_TRUE(f.image().IsChanged());
    // The image's own changed box holds the whole stroke as well.
    const BoundingBox<int> notified = f.image().GetChangedBox();
    EXPECT_TRUE(notified.Contains(painted.x0, painted.y0) && notified.Contains(painted.x1, painted.y1));
}

TEST(BrushSimple, DabsAreSpacedBySizeTimesStep)
{
    SimpleFixture f(300, 60);
    f.colors.color = ColorA<unsigned char>(0, 0, 0, 255);
    const AffineTransformMapper mapper;
    f.mouse.Press(Coord2d<float>(10, 30));
    f.brush.StartDrawing();
    f.brush.MousePress(f.mouse);
    f.brush.Update(mapper);
    EXPECT_EQ(f.brush.GetDabCount(), 1);
    for (float x : {60.f, 110.f, 160.f, 210.f, 260.f}) {
        f.mouse.Move(Coord2d<float>(x, 30));
        f.brush.Update(mapper);
    }
    // Defaults SIZE 25, STEP 20: 10 pixels apart along the walked curve, which trails the pointer by two
    // samples (10 to 210 is walked).
    const std::int64_t n = f.brush.GetDabCount();
    // The walked 200 pixels at a spacing of 10 give 20 dabs plus the one from the press. One more
    // or fewer is accepted, so the range is 20 to 22.
    EXPECT_GE(n, 1 + 200 / 10 - 1);
    EXPECT_LE(n, 1 + 200 / 10 + 1);
    // A resting pointer adds nothing.
    f.mouse.Refresh();
    f.brush.Update(mapper);
    f.brush.Update(mapper);
    EXPECT_EQ(f.brush.GetDabCount(), n);
}

TEST(BrushSimple, BlendModeOutsideTheEnumerationStampsAsNormal)
{
    for (int bad : {23, 99, -1}) {
        SimpleFixture normal, odd;
        for (SimpleFixture* f : {&normal, &odd}) {
            f->colors.color = ColorA<unsigned char>(30, 60, 90, 200);
            fill_image(f->image(), ColorAPremul(20, 40, 60, 120));
        }
        odd.SetMode(bad);
        // Both strokes get the same seed; without it the dither alone would make the images
        // differ.
        thread_random_generator().Seed(7);
        run_stroke(normal.brush, normal.mouse, {{30, 30, 1}, {34, 31, 1}, {40, 33, 1}});
        thread_random_generator().Seed(7);
        run_stroke(odd.brush, odd.mouse, {{30, 30, 1}, {34, 31, 1}, {40, 33, 1}});
        // The brush keeps reporting the odd number. The change to normal happens when the stamp
        // function is chosen, as the last check of this test shows.
        EXPECT_EQ(odd.brush.GetWorkingBlendMode(), bad);
        EXPECT_EQ(
            std::memcmp(normal.image().GetPixels(), odd.image().GetPixels(), normal.image().GetByteCount()),
            0)
            << bad;
    }
    EXPECT_EQ(BrushSimple::GetStampFunction(1000), BrushSimple::GetStampFunction(ColorMixMode::NORMAL));
}

TEST(BrushSimple, WithoutALayerImageNothingHappens)
{
    Mouse mouse;
    TestColors colors;
    colors.color = ColorA<unsigned char>(0, 0, 255, 255);
    BrushSimple brush(&mouse, 50, 40, &colors);
    run_stroke(brush, mouse, {{10, 10, 1}, {20, 20, 1}});
    EXPECT_EQ(brush.GetDabCount(), 0);
    EXPECT_TRUE(brush.GetStrokeBox().IsEmpty());
    EXPECT_EQ(brush.GetWidth(), 50);
    brush.StampDabAt(5, 5); // stamping directly is as harmless
    EXPECT_EQ(brush.GetDabCount(), 0);
}

TEST(BrushSimple, NotANumberAndFarAwayPositionsStampNothingOutsideTheImage)
{
    const float nan = std::nanf("");
    const float inf = std::numeric_limits<float>::infinity();
    // The lists mix NaN, huge, infinite and far negative positions, and also pressures that are
    // NaN, above 1 or below 0.
    const std::vector<std::vector<StrokePoint>> strokes = {
        {{nan, 10, 1}, {20, 20, 1}, {30, 20, 1}},
        {{10, nan, 1}, {nan, nan, nan}, {12, 12, 1}},
        {{1e30f, 1e30f, 1}, {-1e30f, 5, 1}, {5, -1e30f, 1}},
        {{inf, 5, 1}, {-inf, 5, 2.5f}, {5, 5, -3}},
        {{-500, -500, 1}, {-400, -450, 1}, {-300, -400, 1}},
    };
    for (const auto& stroke : strokes) {
        SimpleFixture f(40, 30);
        f.colors.color = ColorA<unsigned char>(255, 0, 0, 255);
        run_stroke(f.brush, f.mouse, stroke);
        EXPECT_TRUE(all_valid(f.image()));
        const BoundingBox<int> box = f.brush.GetStrokeBox();
        if (!box.IsEmpty()) {
            EXPECT_TRUE(box.x0 >= 0 && box.y0 >= 0 && box.x1 < 40 && box.y1 < 30) << box;
        }
        // The pressure is held in 0..1 whatever arrives.
        EXPECT_GE(f.brush.GetPressure(), 0.0f);
        EXPECT_LE(f.brush.GetPressure(), 1.0f);
    }
}

TEST(BrushSimple, OversizedRadiusIsHeldInsideTheMask)
{
    SimpleFixture f(600, 600);
    f.colors.color = ColorA<unsigned char>(0, 255, 0, 255);
    // SetValue does not clamp; the mask and the dab still stay inside their room.
    f.Set(BrushSimpleParameterIds::SIZE, 5000.0f);
    run_stroke(f.brush, f.mouse, {{300, 300, 1}});
    EXPECT_EQ(f.brush.GetEffectiveRadius(), BrushSimple::kMaxMaskRadius);
    EXPECT_EQ(f.brush.GetDabCount(), 1);
    // NaN fails every comparison, so an ordinary limit check can let it through. The radius must
    // end up at the smallest size.
    f.Set(BrushSimpleParameterIds::SIZE, std::nanf(""));
    run_stroke(f.brush, f.mouse, {{300, 300, 1}});
    EXPECT_EQ(f.brush.GetEffectiveRadius(), BrushSimple::kMinSize);
}

TEST(BrushSimple, SizeKeysAndMaskImage)
{
    SimpleFixture f;
    ParameterFloat* size = f.brush.GetParameters().GetFloat(BrushSimpleParameterIds::SIZE);
    f.brush.IncreaseSize();
    EXPECT_FLOAT_EQ(size->GetValue(), 28.5f);
    // From 95 a step would go past the end of the range, so the key has to stop at 100. Below, 1.5
    // stops at 1 in the same way.
    size->SetValue(95.0f);
    f.brush.IncreaseSize();
    EXPECT_FLOAT_EQ(size->GetValue(), 100.0f);
    size->SetValue(1.5f);
    f.brush.DecreaseSize();
    EXPECT_FLOAT_EQ(size->GetValue(), 1.0f);
    EXPECT_EQ(f.brush.GetSizeParameter(), nullptr);

    // Twice 25.25 is 50.5, and the fraction is dropped, so both sizes give a side of 50.
    for (float s : {25.0f, 25.25f}) {
        size->SetValue(s);
        f.brush.UpdateParameterTargets();
        const std::unique_ptr<Image> mask = f.brush.GetMaskImage();
        EXPECT_EQ(mask->GetWidth(), 50);
        EXPECT_EQ(mask->GetHeight(), 50);
        // In this mask image bright means paint: the centre is light, the corner black, and the
        // image itself opaque.
        EXPECT_GT(mask->GetColors()[25 * 50 + 25].r, 100);
        EXPECT_EQ(mask->GetColors()[0].r, 0);
        EXPECT_EQ(mask->GetColors()[0].a, 255);
    }
}

TEST(BrushSimple, SnapshotIsTakenAtPress)
{
    SimpleFixture f;
    // Before the first press the snapshot is empty. It is filled when the stroke begins and can
    // still be read after the stroke has ended.
    EXPECT_EQ(f.brush.GetParametersSnapshot().Size(), 0u);
    f.Set(BrushSimpleParameterIds::OPACITY, 0.25f);
    run_stroke(f.brush, f.mouse, {{10, 10, 1}});
    EXPECT_EQ(f.brush.GetParametersSnapshot().Size(), 5u);
    EXPECT_FLOAT_EQ(f.brush.GetParametersSnapshot().GetFloat(BrushSimpleParameterIds::OPACITY)->GetValue(),
                    0.25f);
    EXPECT_TRUE(f.brush.IsStrokeEnded());
}

TEST(BrushSimple, TransparentColourChangesNothingInAnyMode)
{
    // This covers the complete enumeration, including the modes for which the reference above has
    // no formula.
    for (int mode = 0; mode < ColorMixMode::kCount; ++mode) {
        SimpleFixture f;
        f.colors.color = ColorA<unsigned char>(200, 100, 50, 0);
        fill_image(f.image(), ColorAPremul(20, 40, 60, 90));
        Image before(64, 64);
        before.CopyFrom(f.image());
        f.SetMode(mode);
        run_stroke(f.brush, f.mouse, {{30, 30, 1}, {40, 35, 1}, {50, 40, 1}});
        EXPECT_TRUE(changed_box(before, f.image()).IsEmpty()) << ColorMixMode::ToString(mode);
    }
}

TEST(BrushSimple, HsvModesKeepEveryAlphaAndLeaveTransparentPixels)
{
    for (int mode :
         {ColorMixMode::HUE, ColorMixMode::SATURATION, ColorMixMode::COLOR, ColorMixMode::LUMINOSITY}) {
        SimpleFixture f;
        f.colors.color = ColorA<unsigned char>(200, 30, 120, 230);
        f.Set(BrushSimpleParameterIds::OPACITY, 1.0f);
        f.SetMode(mode);
        // The left half is transparent and the right half has alpha 180, with no colour above it.
        // The dab is centred on the border at x = 32 and reaches both.
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                f.image().GetColors()[y * 64 + x] =
                    x < 32 ? ColorAPremul(0, 0, 0, 0) : ColorAPremul((unsigned char)(x), 90, 150, 180);
        Image before(64, 64);
        before.CopyFrom(f.image());
        run_stroke(f.brush, f.mouse, {{32, 32, 1}});
        bool changed = false;
        for (int i = 0; i < 64 * 64; ++i) {
            ASSERT_EQ(f.image().GetColors()[i].a, before.GetColors()[i].a) << mode;
            if (before.GetColors()[i].a == 0) {
                ASSERT_EQ(f.image().GetColors()[i], ColorAPremul()) << mode;
            }
            changed = changed || f.image().GetColors()[i] != before.GetColors()[i];
        }
        // Without this check a brush that paints nothing would satisfy all the alpha comparisons.
        EXPECT_TRUE(changed) << mode;
        EXPECT_TRUE(all_valid(f.image())) << mode;
    }
}

TEST(BrushSimple, VividLightBurnOfABlackSourceIsWrittenWithoutDividing)
{
    SimpleFixture f;
    f.colors.color = ColorA<unsigned char>(0, 0, 0, 255);
    f.Set(BrushSimpleParameterIds::OPACITY, 0.7f);
    f.SetMode(ColorMixMode::VIVID_LIGHT);
    // Blue below its alpha, green and red equal to it.
    const ColorAPremul d(100, 200, 200, 200);
    fill_image(f.image(), d);
    run_stroke(f.brush, f.mouse, {{32, 32, 1}});
    int stamped = 0;
    for (int i = 0; i < 64 * 64; ++i) {
        const ColorAPremul c = f.image().GetColors()[i];
        // Pixels still equal to the fill count as not stamped. The total is checked at the end so
        // that the loop cannot pass without testing a pixel.
        if (c == d)
            continue;
        ++stamped;
        ASSERT_EQ(c.b, 0);
        ASSERT_EQ(c.g, c.a);
        ASSERT_EQ(c.r, c.a);
    }
    EXPECT_GT(stamped, 100);
}

TEST(BrushSimple, OneDrawPerStampedCellAndRowZeroTwiceNearTheTopEdge)
{
    SimpleFixture f;
    f.colors.color = ColorA<unsigned char>(0, 0, 255, 255);
    f.Set(BrushSimpleParameterIds::SIZE, 3.0f);
    // The mask is read before any stroke, so the new size has to be applied first.
    f.brush.UpdateParameterTargets();
    // Truncation toward zero puts the offsets -1 and 0 of a centre at y = 0.3 both on row 0.
    int cells = 0, rowZero = 0;
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx) {
            const int row = int(float(dy) + 0.3f);
            // This counts the cells for which the brush should draw a number: the row is in the
            // image and the mask is above zero. Columns need no test, as 30 plus or minus 3 is
            // well inside.
            if (row < 0 || f.brush.GetMaskValue(dx, dy) <= 0.0f)
                continue;
            ++cells;
            rowZero += row == 0;
        }
    thread_random_generator().Seed(5);
    run_stroke(f.brush, f.mouse, {{30.0f, 0.3f, 1.0f}});
    RandomGenerator replay(5);
    for (int i = 0; i < cells; ++i)
        replay.Next();
    // The numbers agree only if the stroke drew exactly as many as were counted.
    EXPECT_EQ(thread_random_generator().Next(), replay.Next());
    // Within a radius of 3 a single mask row has at most 5 cells above zero, so more than 5 on row
    // 0 needs both rows.
    EXPECT_GT(rowZero, 5); // two mask rows land there
}
