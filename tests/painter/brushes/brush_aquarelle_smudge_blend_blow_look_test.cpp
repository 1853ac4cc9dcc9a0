// The Smudge, Blend and Blow tools on watercolour paint as a painter meets them, on the plain and the SIMD
// engine: shipped presets, real strokes, the fluid's own steps, judged by the pictures.
#include "brush_aquarelle_rig.h"
#include "core/random_generator.h"
#include "shipped_preset.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QDir>

#include <array>
#include <cmath>
#include <cstdio>
#include <map>

using namespace aquarelle_brush_test;

namespace {

constexpr int kWidth = 200, kHeight = 160;

double optical_density(QRgb c)
{
    const double lum = 0.2126 * qRed(c) + 0.7152 * qGreen(c) + 0.0722 * qBlue(c);
    return -std::log10(std::max(lum, 0.5) / 255.0);
}

// Mean optical density and mean channels over a box of the picture (inclusive).
struct BoxLook {
    double density = 0.0, red = 0.0, green = 0.0, blue = 0.0;
};

BoxLook box_look(const QImage& picture, int x0, int y0, int x1, int y1)
{
    BoxLook l;
    int n = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const QRgb c = picture.pixel(x, y);
            l.density += optical_density(c);
            l.red += qRed(c);
            l.green += qGreen(c);
            l.blue += qBlue(c);
            ++n;
        }
    if (n > 0) {
        l.density /= n;
        l.red /= n;
        l.green /= n;
        l.blue /= n;
    }
    return l;
}

struct EngineCase {
    const char* name;
    EngineType::Enum type;
};

const EngineCase kEngines[] = {{"CPP", EngineType::CPP}, {"SIMDMP", EngineType::SIMDMP}};

std::shared_ptr<BrushPresetAquarelle> preset(const char* category, const char* name)
{
    return test_support::shipped_preset(QString::fromLatin1(category), QString::fromLatin1(name));
}

// Horizontal watercolour strokes of one colour (b, g, r) over rows y0..y1, left to flow.
void paint_field(Rig& rig, ColorA<unsigned char> colour, int y0, int y1, int x0 = 20, int x1 = 180)
{
    rig.colors.color = colour;
    BrushAquarellePaintInterface& brush = rig.Paint(ToolId::AQUARELLE_PAINT_WATERCOLOR);
    const auto wash = preset("Watercolor", "Wet Wash");
    ASSERT_TRUE(wash);
    brush.SetBrushPreset(BrushAquarellePreset(*wash));
    brush.GetSizeParameter()->SetValue(14.0f);
    for (int y = y0; y <= y1; y += 6)
        rig.Stroke(brush, straight(float(x0), float(y), float(x1), float(y), 40, -1.0f));
    rig.Steps(20);
}

void dry(Rig& rig)
{
    rig.Engine().FastDry();
    rig.Steps(1);
}

void save(const QImage& picture, const std::string& name)
{
    const QDir out(test_support::test_output_path());
    out.mkpath(QStringLiteral("."));
    picture.save(out.filePath(QString::fromStdString(name) + QStringLiteral(".png")));
}

} // namespace

class SmudgeBlendBlowLook : public testing::TestWithParam<EngineCase> {};

// A blue field, wet or dried, and three drags of a shipped smudge: one that starts inside the field, one
// from the bare paper above it into it, one out of it onto the bare paper below. The field keeps its paint
// along the first two (no pale channel where a drag starts, no white carried in); the third draws the wet
// paint out past the field's end, in its blue.
TEST_P(SmudgeBlendBlowLook, SmudgeDrawsTheFieldOutAndLeavesNoChannelWhereTheDragStarts)
{
    for (const char* smudgePreset : {"Soft Smudge", "Bristle Smudge"})
        for (const bool dried : {false, true}) {
            SCOPED_TRACE(std::string(smudgePreset) + (dried ? " dried" : " wet"));
            set_sampler_settings(0);
            thread_random_generator().Seed(7);
            Rig rig(kWidth, kHeight, GetParam().type);
            paint_field(rig, ColorA<unsigned char>(200, 90, 30, 255), 30, 130);
            if (dried)
                dry(rig);
            const QImage before = rig.Picture();
            const auto p = preset("Smudge", smudgePreset);
            ASSERT_TRUE(p);
            rig.smudge->SetBrushPreset(BrushAquarellePreset(*p));
            rig.smudge->GetSizeParameter()->SetValue(16.0f);
            rig.Stroke(*rig.smudge, straight(100.0f, 50.0f, 100.0f, 110.0f, 30, -1.0f));
            rig.Stroke(*rig.smudge, straight(150.0f, 4.0f, 150.0f, 110.0f, 40, -1.0f));
            rig.Stroke(*rig.smudge, straight(60.0f, 100.0f, 60.0f, 156.0f, 30, -1.0f));
            rig.Steps(4);
            const QImage after = rig.Picture();
            save(after,
                 std::string("smudge_") + GetParam().name + "_" + smudgePreset + (dried ? "_dried" : "_wet"));
            const BoxLook pathBefore = box_look(before, 95, 50, 105, 100),
                          path = box_look(after, 95, 50, 105, 100);
            const BoxLook fromBareBefore = box_look(before, 145, 40, 155, 100),
                          fromBare = box_look(after, 145, 40, 155, 100);
            const BoxLook drawnOut = box_look(after, 56, 142, 64, 150),
                          bare = box_look(after, 20, 142, 30, 150);
            std::printf("%s %s %s: started inside %.3f -> %.3f, from bare paper %.3f -> %.3f, drawn out %.3f "
                        "(bare %.3f)\n",
                        GetParam().name, smudgePreset, dried ? "dried" : "wet", pathBefore.density,
                        path.density, fromBareBefore.density, fromBare.density, drawnOut.density,
                        bare.density);
            EXPECT_GE(path.density, 0.9 * pathBefore.density) << "the smudge cut a channel where it started";
            EXPECT_GE(fromBare.density, 0.9 * fromBareBefore.density)
                << "a drag from bare paper carried white";
            if (!dried) {
                EXPECT_GE(drawnOut.density - bare.density, 0.1 * fromBareBefore.density)
                    << "the paint was not drawn out";
                EXPECT_GT(drawnOut.blue, drawnOut.red) << "the paint drawn out is not the field's blue";
            }
        }
}

// "Smudge Only Wet" ticked: a drag out of a dried field onto the bare paper draws no paint out, and one
// out of a wet field does.
TEST_P(SmudgeBlendBlowLook, SmudgeOnlyWetLeavesDriedPaintWhereItDried)
{
    for (const bool dried : {false, true}) {
        SCOPED_TRACE(dried ? "dried" : "wet");
        set_sampler_settings(0);
        thread_random_generator().Seed(7);
        Rig rig(kWidth, kHeight, GetParam().type);
        paint_field(rig, ColorA<unsigned char>(200, 90, 30, 255), 30, 100);
        if (dried)
            dry(rig);
        const QImage before = rig.Picture();
        const auto p = preset("Smudge", "Soft Smudge");
        ASSERT_TRUE(p);
        rig.smudge->SetBrushPreset(BrushAquarellePreset(*p));
        rig.smudge->GetSizeParameter()->SetValue(16.0f);
        rig.smudge->GetParameterSet()
            .GetBool(BrushAquarelleSmudgeParameterIds::SMEAR_ONLY_WET)
            ->SetValue(true);
        rig.Stroke(*rig.smudge, straight(100.0f, 60.0f, 100.0f, 150.0f, 40, -1.0f));
        rig.Steps(4);
        const QImage after = rig.Picture();
        save(after, std::string("smudge_only_wet_") + GetParam().name + (dried ? "_dried" : "_wet"));
        const double out =
            box_look(after, 95, 115, 105, 135).density - box_look(before, 95, 115, 105, 135).density;
        const double field = box_look(before, 95, 50, 105, 80).density;
        const double path = box_look(after, 95, 60, 105, 90).density;
        std::printf("%s only wet %s: drawn out %.3f of a field of %.3f, path %.3f\n", GetParam().name,
                    dried ? "dried" : "wet", out, field, path);
        if (dried) {
            EXPECT_LT(out, 0.03 * field) << "dried paint was smeared";
            EXPECT_GT(path, 0.9 * field) << "dried paint was smeared";
        } else {
            EXPECT_GT(out, 0.1 * field) << "wet paint was not smeared";
        }
    }
}

// A blue field above a yellow one, touching, and the Soft Blender dragged along the seam: the colours mix
// there, wet and dried; away from the seam each field keeps its colour.
TEST_P(SmudgeBlendBlowLook, BlendMixesTheColoursWhereTwoFieldsTouch)
{
    for (const bool dried : {false, true}) {
        SCOPED_TRACE(dried ? "dried" : "wet");
        set_sampler_settings(0);
        thread_random_generator().Seed(7);
        Rig rig(kWidth, kHeight, GetParam().type);
        paint_field(rig, ColorA<unsigned char>(200, 90, 30, 255), 30, 74);
        paint_field(rig, ColorA<unsigned char>(20, 200, 230, 255), 86, 130);
        if (dried)
            dry(rig);
        const QImage before = rig.Picture();
        const auto p = preset("Blend", "Soft Blender");
        ASSERT_TRUE(p);
        rig.blend->SetBrushPreset(BrushAquarellePreset(*p));
        rig.blend->GetSizeParameter()->SetValue(16.0f);
        for (int i = 0; i < 3; ++i)
            rig.Stroke(*rig.blend, straight(30.0f, 80.0f, 170.0f, 80.0f, 40, -1.0f));
        rig.Steps(4);
        const QImage after = rig.Picture();
        save(before, std::string("blend_before_") + GetParam().name + (dried ? "_dried" : "_wet"));
        save(after, std::string("blend_") + GetParam().name + (dried ? "_dried" : "_wet"));
        const BoxLook blueWas = box_look(before, 60, 70, 140, 75), blueIs = box_look(after, 60, 70, 140, 75);
        const BoxLook yellowWas = box_look(before, 60, 85, 140, 90),
                      yellowIs = box_look(after, 60, 85, 140, 90);
        std::printf(
            "%s blend %s: blue side r %.0f g %.0f b %.0f -> r %.0f g %.0f b %.0f; yellow side r %.0f g %.0f "
            "b %.0f -> r %.0f g %.0f b %.0f\n",
            GetParam().name, dried ? "dried" : "wet", blueWas.red, blueWas.green, blueWas.blue, blueIs.red,
            blueIs.green, blueIs.blue, yellowWas.red, yellowWas.green, yellowWas.blue, yellowIs.red,
            yellowIs.green, yellowIs.blue);
        // Next to the seam each side turns toward the other's colour: the blue's lead of blue over red,
        // and the yellow's of red over blue, shrink by a quarter at least.
        EXPECT_LT(blueIs.blue - blueIs.red, 0.75 * (blueWas.blue - blueWas.red))
            << "no yellow mixed into the blue";
        EXPECT_LT(yellowIs.red - yellowIs.blue, 0.75 * (yellowWas.red - yellowWas.blue))
            << "no blue mixed into the yellow";
        // Away from the seam the fields keep their colours.
        for (const auto& [x0, y0, x1, y1] : {std::array<int, 4>{60, 36, 140, 50}, {60, 110, 140, 124}}) {
            const BoxLook was = box_look(before, x0, y0, x1, y1), is = box_look(after, x0, y0, x1, y1);
            EXPECT_NEAR(is.red, was.red, 6.0) << "the blend reached far from the seam";
            EXPECT_NEAR(is.blue, was.blue, 6.0) << "the blend reached far from the seam";
        }
    }
}

namespace {

// The density-weighted middle row of the paint over the bare paper in columns x0..x1.
double paint_middle_row(const QImage& picture, int x0, int x1)
{
    double sum = 0.0, rows = 0.0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = x0; x <= x1; ++x) {
            const double d = optical_density(picture.pixel(x, y));
            sum += d;
            rows += d * y;
        }
    return sum > 0.0 ? rows / sum : 0.0;
}

} // namespace

// Drags of the Blow tool down across a watercolour stroke push its wet paint down along the drag, and
// a second round of drags further; paint that has dried stays, and so does the part of the stroke the
// drags left alone.
TEST_P(SmudgeBlendBlowLook, BlowPushesWetPaintAlongTheDragAndLeavesDriedPaint)
{
    for (const bool dried : {false, true}) {
        SCOPED_TRACE(dried ? "dried" : "wet");
        set_sampler_settings(0);
        thread_random_generator().Seed(7);
        Rig rig(kWidth, kHeight, GetParam().type);
        BrushAquarellePaintInterface& brush = rig.Paint(ToolId::AQUARELLE_PAINT_WATERCOLOR);
        const auto wash = preset("Watercolor", "Wet Wash");
        ASSERT_TRUE(wash);
        brush.SetBrushPreset(BrushAquarellePreset(*wash));
        brush.GetSizeParameter()->SetValue(14.0f);
        rig.colors.color = ColorA<unsigned char>(200, 90, 30, 255);
        rig.Stroke(brush, straight(20.0f, 60.0f, 180.0f, 60.0f, 40, -1.0f));
        rig.Steps(2);
        if (dried)
            dry(rig);
        const QImage before = rig.Picture();
        rig.ApplyPreset(*rig.blow);
        rig.blow->GetSizeParameter()->SetValue(12.0f);
        double moved[2] = {0.0, 0.0};
        for (int round = 0; round < 2; ++round) {
            for (int x = 70; x <= 130; x += 10)
                rig.Stroke(*rig.blow, straight(float(x), 40.0f, float(x), 130.0f, 20, -1.0f));
            rig.Steps(20);
            moved[round] = paint_middle_row(rig.Picture(), 75, 125) - paint_middle_row(before, 75, 125);
        }
        const QImage after = rig.Picture();
        save(after, std::string("blow_") + GetParam().name + (dried ? "_dried" : "_wet"));
        const double still = paint_middle_row(after, 20, 35) - paint_middle_row(before, 20, 35);
        std::printf("%s blow %s: the dragged part moved %.1f px down, %.1f after a second round; the part "
                    "left alone %.1f px\n",
                    GetParam().name, dried ? "dried" : "wet", moved[0], moved[1], still);
        EXPECT_LT(std::abs(still), 1.5) << "the part of the stroke the drags left alone moved";
        if (dried) {
            EXPECT_LT(std::abs(moved[1]), 1.0) << "the blow moved dried paint";
        } else {
            EXPECT_GT(moved[0], 3.0) << "the blow did not push the wet paint along the drag";
            EXPECT_GT(moved[1], moved[0] + 1.0) << "a second round of drags pushed the paint no further";
        }
    }
}

// The OpenGL engine set smudges, blends and blows with the plain engine's code (its window test is
// main_window_smudge_blow_xvfb_test.cpp).
INSTANTIATE_TEST_SUITE_P(Engines, SmudgeBlendBlowLook, testing::ValuesIn(kEngines),
                         [](const testing::TestParamInfo<EngineCase>& info) { return info.param.name; });
