/*
 * Checks the seven paint tools against a table of expected values, one rig per test. One test
 * reads the parameters of an untouched tool and probes how control values map to sizes and water.
 * The other sends a pen stroke through the sampler and the plain engines, checks where paint
 * landed, then steps the simulation until the canvas is dry. Pigment is summed over the wet and
 * the deposited layer until then, because it may sit in either.
 */
#include "brush_aquarelle_rig.h"

#include "support/test_support.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace aquarelle_brush_test;

namespace {

// What one tool is expected to hold. The name also becomes the test's suffix and part of the
// picture's file name, so it must be unique and use only letters, digits and underscores.
struct KindCase {
    ToolId::Enum id;
    const char* name;
    float sizeMax;
    float size;
    float opacity;
    float addWaterMax;
    float addWater;
    float structure;
};

// A row with addWaterMax 0 marks a kind that cannot lay water, and both tests branch on that; its
// addWater must then be 0 too.
const KindCase kKinds[] = {
    {ToolId::AQUARELLE_PAINT_WATERCOLOR, "watercolor", 120.0f, 31.0f, 0.6f, 3.0f, 0.72f, 0.2f},
    {ToolId::AQUARELLE_PAINT_ACRYLIC, "acrylic", 120.0f, 31.0f, 0.85f, 0.1f, 0.049f, 4.0f},
    {ToolId::AQUARELLE_PAINT_INK, "ink", 20.0f, 6.2f, 0.8f, 0.5f, 0.095f, 0.0f},
    {ToolId::AQUARELLE_PAINT_PENCIL, "pencil", 20.0f, 5.5f, 0.5f, 0.0f, 0.0f, 0.0f},
    {ToolId::AQUARELLE_PAINT_PASTEL, "pastel", 120.0f, 21.0f, 0.5f, 0.0f, 0.0f, 1.0f},
    {ToolId::AQUARELLE_PAINT_MARKER, "marker", 120.0f, 21.0f, 0.5f, 0.0f, 0.0f, 0.0f},
    {ToolId::AQUARELLE_PAINT_AIRBRUSH, "airbrush", 150.0f, 100.0f, 0.5f, 0.0f, 0.0f, 0.0f},
};

class PaintKinds : public ::testing::TestWithParam<KindCase> {};

using L = FluidEngine_LayerType;

} // namespace

// Neither a preset nor a stroke is applied first, so the values read are those the tool was built
// with.
TEST_P(PaintKinds, DefaultsOfTheKind)
{
    const KindCase k = GetParam();
    Rig rig(64, 48);
    BrushAquarellePaintInterface& b = rig.Paint(k.id);
    using Ids = BrushAquarellePaintParameterIds;
    // The count is the same for every kind, so a parameter added to the shared set has to be
    // counted here.
    EXPECT_EQ(b.GetParameterSet().Size(), 18u);
    EXPECT_FLOAT_EQ(b.GetSizeParameter()->GetValue(), k.size);
    EXPECT_FLOAT_EQ(b.GetFloatValue(Ids::OPACITY), k.opacity);
    EXPECT_FLOAT_EQ(b.GetFloatValue(Ids::PRESSURE), 0.55f);
    EXPECT_FLOAT_EQ(b.GetFloatValue(Ids::ADD_WATER), k.addWater);
    EXPECT_FLOAT_EQ(b.GetFloatValue(Ids::STRUCTURE_RATIO), k.structure);
    EXPECT_FLOAT_EQ(b.GetFloatValue(Ids::HARDNESS), 0.5f);
    EXPECT_FLOAT_EQ(b.GetFloatValue(Ids::MID_RATIO), 0.03f);
    EXPECT_EQ(b.ReadEngineEnum(Ids::LOADING_TYPE), int(LoadingType::NORMAL));
    EXPECT_FALSE(b.ReadEngineBool(Ids::ERASE_MODE));
    // The targets hold the defaults before any update.
    EXPECT_FLOAT_EQ(b.mAddWater, k.addWater);
    EXPECT_FLOAT_EQ(b.mStructureRatio, k.structure);
    EXPECT_EQ(b.mLoadingType, LoadingType::NORMAL);
    // SIZE runs from 1.5 at control 1 to the kind's maximum at 100, clamped outside.
    ParameterFloat* size = b.GetSizeParameter();
    size->SetValueOut(1.0f);
    EXPECT_NEAR(size->GetValue(), 1.5f, 1e-4f);
    size->SetValueOut(100.0f);
    // The tolerance grows with the maximum, as float rounding does: 0.0012 at 120 and 0.0015 at
    // 150.
    EXPECT_NEAR(size->GetValue(), k.sizeMax, k.sizeMax * 1e-5f);
    size->SetValueOut(250.0f);
    EXPECT_NEAR(size->GetValue(), k.sizeMax, k.sizeMax * 1e-5f);
    size->SetValueOut(-3.0f);
    EXPECT_NEAR(size->GetValue(), 1.5f, 1e-4f);
    // A degenerate ADD_WATER range maps to its bound, never NaN.
    auto* water = b.GetParameterSet().GetFloat(Ids::ADD_WATER);
    EXPECT_TRUE(std::isfinite(water->GetSteppedValueOut()));
    if (k.addWaterMax == 0.0f) {
        EXPECT_EQ(water->GetSteppedValueOut(), 0.0f);
        // With a range of no width, even a control value of 0.7 has to land on 0.
        water->SetValueOut(0.7f);
        EXPECT_EQ(water->GetValue(), 0.0f);
    }
}

// A scripted pen stroke (a curve with a pressure ramp) paints into the fluid layer through the plain
// engines with the kind's defaults; the simulation then lets it flow and dry.
TEST_P(PaintKinds, ScriptedStrokeFlowsAndDries)
{
    const KindCase k = GetParam();
    // The sampler settings live outside the rig, so the test sets them instead of relying on what
    // an earlier test left.
    set_sampler_settings(1);
    Rig rig(160, 120);
    BrushAquarellePaintInterface& b = rig.Paint(k.id);
    rig.ApplyPreset(b);
    const auto samples = ramp_curve(20.0f, 40.0f, 120.0f, 40.0f, 0.15f, 1.0f);
    rig.Stroke(b, samples);
    EXPECT_FALSE(b.IsDrawing());
    EXPECT_GE(b.GetStrokeDabCount(), 2);
    // A line still waiting for more dabs at the release must have been flushed, or the sums below
    // would miss the end of the stroke.
    EXPECT_TRUE(b.IsLineFlushed());

    const double pigment = rig.Sum(L::DensA) + rig.Sum(L::MidA);
    EXPECT_GT(pigment, 0.0) << k.name;
    // Nothing painted outside the canvas, no NaN anywhere.
    for (auto layer : {L::DensA, L::MidA, L::Mass, L::U, L::V}) {
        EXPECT_TRUE(rig.AllFinite(layer)) << k.name << " layer " << int(layer);
        // Compared with exactly zero, because a border cell must not be touched at all, not even
        // by a trace.
        EXPECT_EQ(rig.BorderSum(layer), 0.0) << k.name << " layer " << int(layer);
    }
    // The paint follows the curve: the middle of the arc carries paint, the corner far from it none.
    EXPECT_GT(rig.Sum(L::DensA, 70, 70, 90, 90) + rig.Sum(L::MidA, 70, 70, 90, 90), 0.0) << k.name;
    // The airbrush, at size 100, is left out: its dab is wide enough to reach this corner from the
    // curve.
    if (k.size < 40.0f) {
        EXPECT_EQ(rig.Sum(L::DensA, 0, 100, 15, 119) + rig.Sum(L::MidA, 0, 100, 15, 119), 0.0) << k.name;
    }

    const double water = rig.Sum(L::Mass);
    // Acrylic has a small positive default of 0.049 but is not required to leave water, so
    // watercolour and ink are the kinds checked.
    const bool lays_water = k.addWater > 0.0f && k.id != ToolId::AQUARELLE_PAINT_ACRYLIC;
    if (lays_water) {
        EXPECT_GT(water, 0.0) << k.name;
    }
    if (k.addWaterMax == 0.0f) {
        EXPECT_EQ(b.GetLastDrawParams().water, 0.0f) << k.name;
    }

    // Flow and dry.
    int steps = 0;
    // Dryness is tested once every 20 steps. The cap of 3000 turns a canvas that never dries into
    // a failed check below instead of an endless loop.
    while (!rig.Engine().IsDry() && steps < 3000) {
        rig.Steps(20);
        steps += 20;
    }
    EXPECT_TRUE(rig.Engine().IsDry()) << k.name << " after " << steps << " steps";
    // Drying must leave the pigment on the paper: an empty deposit would mean it vanished with the
    // water.
    EXPECT_GT(rig.Sum(L::MidA), 0.0) << k.name << ": the pigment settled";
    for (auto layer : {L::DensA, L::MidA, L::Mass})
        EXPECT_TRUE(rig.AllFinite(layer)) << k.name;
    rig.Steps(1);
    // The picture is for viewing only; whether it was saved does not decide the test.
    rig.Picture().save(QDir(test_support::output_dir())
                           .filePath(QStringLiteral("brush_aquarelle_%1.png").arg(QLatin1String(k.name))));
}

// Runs both tests for each row, 14 in all, with the kind's name in place of a row number so that a
// failure tells which tool broke.
INSTANTIATE_TEST_SUITE_P(AllKinds, PaintKinds, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<KindCase>& info) {
                             return std::string(info.param.name);
                         });
