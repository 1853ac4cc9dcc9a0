/*
 * Exercises the smudge and blend engines, plain and SIMD, on small hand-made fluids. A test writes
 * dab weights straight into a prerender buffer, sets a few cells of paint, water or stencil, calls
 * Draw and reads the cells back. The plain smudge takes its weights from the brush-one buffer,
 * while the SIMD smudge and the plain blend are given theirs in the line buffer. Smudging picks up
 * at the previous dab's position and lays down at the current one, so a drag passes each position
 * on as the next call's previous one. The closing scenario runs such a drag through two bands of
 * paint on both smudge engines.
 */
#include "brush_aquarelle_engine_test_support.h"

#include "core/random_generator.h"
#include "model/brush_engines/brush_aquarelle_engine_cpp.h"
#include "model/brush_engines/brush_aquarelle_engine_simd_mp.h"
#include "model/fluid/fluid_engine_cpp.h"
#include "model/fluid/fluid_engine_simd_mp.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <tuple>

using namespace aquarelle_test;
using Layer = FluidEngine_LayerType;

namespace {

// Ties a fluid, its engine and a matching prerender together for either engine set. The fluid is
// declared first because the engine is built with a pointer to its parameters.
template <class Engine, class Prerend> struct Rig {
    Fluid fluid;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<Prerend> prerend;
    TestAquarelleTool tool{ToolId::AQUARELLE_SMUDGE};

    Rig(int w, int h) : engine(std::make_unique<Engine>(w, h, &fluid.GetParams()))
    {
        // The plain prerender is built on the fluid engine and the SIMD one takes no argument, so
        // the choice has to be made at compile time.
        if constexpr (std::is_same<Prerend, BrushAquarellePrerendEngineCPP>::value)
            prerend = std::make_unique<Prerend>(engine.get());
        else
            prerend = std::make_unique<Prerend>();
        fluid.AttachEngine(engine.get());
    }
    // The engine is destroyed before the fluid, so it is detached while both still exist.
    ~Rig() { fluid.AttachEngine(nullptr); }
    std::int64_t Cell(int gx, int gy) const { return std::int64_t(gy) * engine->mGridWidth + gx; }
    // Returns a reference, so tests use it to set cells as well as to read them. The coordinates
    // are grid cells; a canvas position needs the border added first.
    float& F(Layer::Enum type, int gx, int gy) const
    {
        return engine_float_layer(engine.get(), type, 0)[Cell(gx, gy)];
    }
};
using PlainRig = Rig<FluidEngineCPP, BrushAquarellePrerendEngineCPP>;
using SimdRig = Rig<FluidEngineSimdMP, BrushAquarellePrerendEngineSimdMP>;

} // namespace

TEST(BrushAquarelleEngineSmudge, PlainInPlaceKeepsPaintAndSmearOnlyWetLeavesDriedPaint)
{
    PlainRig rig(40, 40);
    BrushAquarelleSmudgeEngineCPP smudge(rig.engine.get(), rig.prerend.get());
    smudge.mpBrush = &rig.tool;
    // The smudge scales a weight by 0.995, as the factor w below shows, so this value gives a full
    // weight of 1. Picking up and laying down in the same cell must then return the same paint.
    rig.prerend->GetBrushOneBuffer()[dab_plane::Index(0, 0)] = 1.0f / 0.995f;
    rig.F(Layer::DensA, 20, 20) = 1500.0f;
    rig.F(Layer::DensR, 20, 20) = 90.0f;
    rig.F(Layer::Mass, 20, 20) = 0.7f;
    smudge.Draw(20, 20, 20, 20, 1.0f, 0.5f, false, 0.4f, 1.0f);
    EXPECT_NEAR(rig.F(Layer::DensA, 20, 20), 1500.0f, 1e-2);
    EXPECT_NEAR(rig.F(Layer::DensR, 20, 20), 90.0f, 1e-3);
    EXPECT_NEAR(rig.F(Layer::Mass, 20, 20), 0.7f, 1e-5);
    // A radius of 0.5 covers just the centre cell, so the extent is 0.
    EXPECT_EQ(rig.engine->mBrushExtent[1], 0);
    EXPECT_EQ(smudge.GetBuffer(11, nullptr, nullptr), nullptr);
    EXPECT_NE(smudge.GetBuffer(15, nullptr, nullptr), nullptr);
    EXPECT_EQ(smudge.GetBuffer(18, nullptr, nullptr), nullptr);

    // Deposited (dried) paint, thin or thick, is laid one cell on at the dab's weight; with SMEAR_ONLY_WET
    // it stays where it dried, and the wet paint beside it still moves.
    rig.prerend->GetBrushOneBuffer()[dab_plane::Index(0, 0)] = 1.0f;
    const float w = 0.995f;
    for (const bool onlyWet : {false, true})
        for (float amount : {300.0f, 800.0f}) {
            rig.tool.bools[BrushAquarelleEngineParameterIds::SmudgeSmearOnlyWet] = onlyWet;
            // Source and target are reset on each pass, since the target still holds the previous
            // pass's result. An amount of 300 should arrive as 298.5 and 800 as 796; the settled
            // amount stays at 0 when only wet paint may be smeared.
            rig.F(Layer::MidA, 10, 10) = amount;
            rig.F(Layer::MidA, 12, 10) = 0.0f;
            rig.F(Layer::DensA, 10, 10) = amount;
            rig.F(Layer::DensA, 12, 10) = 0.0f;
            smudge.Draw(12, 10, 10, 10, 1.0f, 0.5f, false, 0.4f, 1.0f);
            EXPECT_NEAR(rig.F(Layer::MidA, 12, 10), onlyWet ? 0.0f : amount * w, 1e-3) << amount;
            EXPECT_NEAR(rig.F(Layer::DensA, 12, 10), amount * w, 1e-3) << amount;
        }
}

// A closed stencil keeps the cell's water and its flow map, with SMEAR_ONLY_WET off as on; an open one lets
// both follow the brush.
TEST(BrushAquarelleEngineSmudge, PlainClosedStencilKeepsWaterAndFlowUnderIt)
{
    for (bool onlyWet : {false, true})
        for (unsigned char stencil : {0, 255}) {
            // A fresh rig for each combination keeps water and flow from one case out of the next.
            PlainRig rig(40, 40);
            BrushAquarelleSmudgeEngineCPP smudge(rig.engine.get(), rig.prerend.get());
            smudge.mpBrush = &rig.tool;
            rig.tool.bools[BrushAquarelleEngineParameterIds::SmudgeSmearOnlyWet] = onlyWet;
            rig.prerend->GetBrushOneBuffer()[dab_plane::Index(0, 0)] = 1.0f;
            unsigned char* stencils = static_cast<unsigned char*>(rig.engine->GetLayer(Layer::Stencils));
            // The flow is written here as raw bytes, so full flow is 255.
            unsigned char* flow = static_cast<unsigned char*>(rig.engine->GetLayer(Layer::Flow, 2));
            rig.F(Layer::Mass, 10, 10) = 2.0f;
            rig.F(Layer::MidA, 10, 10) = 800.0f;
            flow[rig.Cell(10, 10)] = 255;
            rig.F(Layer::Mass, 12, 10) = 0.0f;
            flow[rig.Cell(12, 10)] = 0;
            stencils[rig.Cell(12, 10)] = stencil;
            smudge.Draw(12, 10, 10, 10, 1.0f, 0.5f, false, 0.4f, 1.0f);
            const std::string row =
                "only wet " + std::to_string(onlyWet) + ", stencil " + std::to_string(stencil);
            if (stencil == 0) {
                EXPECT_EQ(rig.F(Layer::Mass, 12, 10), 0.0f) << row;
                EXPECT_EQ(flow[rig.Cell(12, 10)], 0) << row;
                EXPECT_EQ(rig.F(Layer::MidA, 12, 10), 0.0f) << row;
            } else {
                // At weight 0.995 a full transfer brings about 1.99 of the 2.0 water and about 253
                // of the 255 flow, so the limits leave a little room.
                EXPECT_GT(rig.F(Layer::Mass, 12, 10), 1.9f) << row;
                EXPECT_GT(flow[rig.Cell(12, 10)], 250) << row;
            }
        }
}

TEST(BrushAquarelleEngineSmudge, PlainPreviousDabOutsidePicksNothingButDrawsOnce)
{
    PlainRig rig(40, 40);
    BrushAquarelleSmudgeEngineCPP smudge(rig.engine.get(), rig.prerend.get());
    smudge.mpBrush = &rig.tool;
    rig.prerend->GetBrushOneBuffer()[dab_plane::Index(0, 0)] = 1.0f;
    rig.F(Layer::Mass, 20, 20) = 0.5f;
    thread_random_generator().Seed(3);
    // The previous position lies far off the grid, so there is nothing to pick up and the water
    // must stay as it is. The brush extent is still set from the radius.
    smudge.Draw(20, 20, -100, -100, 1.0f, 2.0f, false, 0.4f, 1.0f);
    EXPECT_EQ(rig.F(Layer::Mass, 20, 20), 0.5f);
    EXPECT_EQ(rig.engine->mBrushExtent[0], -2);
    // A second generator with the same seed is advanced once. If its next number equals the next
    // one of the thread's generator, Draw has used one random number even though it moved no
    // paint.
    RandomGenerator g(3);
    g.Next();
    EXPECT_EQ(thread_random_generator().Next(), g.Next());
}

TEST(BrushAquarelleEngineSmudge, SimdMarksUnpickedCellsAndSkipsThem)
{
    SimdRig rig(64, 64);
    BrushAquarelleSmudgeEngineSimdMP smudge(rig.engine.get(), rig.prerend.get());
    FluidEngine& fe = *rig.engine;
    float* line = rig.prerend->GetLineBuffer();
    // Weight 1 over an 11 by 11 square, enough for the radius of 5 used below.
    for (int dy = -5; dy <= 5; ++dy)
        for (int dx = -5; dx <= 5; ++dx)
            line[dab_plane::Index(dx, dy)] = 1.0f;
    const int left = fe.mBorder[0], top = fe.mBorder[2];
    // The previous dab sits at the canvas's left edge: its left half is clamped away.
    for (int gx = left; gx < left + 12; ++gx)
        rig.F(Layer::DensA, gx, top + 20) = 2000.0f;
    // Offset -3 from the previous dab falls left of the canvas, so it is marked as not picked, and
    // its target at left + 7 keeps its paint and stays unmarked. Offset 2 was picked up inside the
    // canvas, so its target at left + 12 is marked as changed.
    smudge.Draw(left + 10, top + 20, left, top + 20, 1.0f, 5.0f, false, 0.4f, 1.0f);
    EXPECT_EQ(smudge.GetBuffer(10, nullptr, nullptr)[dab_plane::Index(-3, 0)],
              BrushAquarelleSmudgeEngineSimdMP::kNotPicked);
    EXPECT_EQ(rig.F(Layer::DensA, left + 7, top + 20), 2000.0f); // offset -3: not deposited
    EXPECT_EQ(engine_byte_layer(&fe, Layer::ChangeMap, 0).Get(rig.Cell(left + 7, top + 20)), 0.0f);
    EXPECT_NE(engine_byte_layer(&fe, Layer::ChangeMap, 0).Get(rig.Cell(left + 12, top + 20)), 0.0f);
    // Radius 0: an empty disc, nothing picked or laid down.
    SimdRig empty(32, 32);
    BrushAquarelleSmudgeEngineSimdMP none(empty.engine.get(), empty.prerend.get());
    // The whole change map is counted, so a single cell touched by the empty disc would fail the
    // test.
    none.Draw(20, 10, 18, 10, 1.0f, 0.0f, false, 0.4f, 1.0f);
    EXPECT_EQ(count_nonzero(*empty.engine, Layer::ChangeMap), 0);
    EXPECT_EQ(none.GetBuffer(15, nullptr, nullptr), nullptr);
}

// Blends the same two cells twice, first under closed stencils, then under open ones. The second
// half relies on the first having changed no paint.
TEST(BrushAquarelleEngineBlend, PlainClosedStencilsChangeNoPaint)
{
    PlainRig rig(40, 40);
    BrushAquarelleBlendEngineCPP blend(rig.engine.get(), rig.prerend.get());
    blend.mpBrush = &rig.tool;
    float* line = rig.prerend->GetLineBuffer();
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx)
            line[dab_plane::Index(dx, dy)] = 1.0f;
    rig.F(Layer::DensA, 20, 20) = 1000.0f;
    rig.F(Layer::DensA, 21, 20) = 0.0f;
    rig.F(Layer::DensR, 20, 20) = 100.0f;
    unsigned char* stencils = static_cast<unsigned char*>(rig.engine->GetLayer(Layer::Stencils));
    for (std::int64_t i = 0; i < std::int64_t(rig.engine->mGridWidth) * rig.engine->mGridHeight; ++i)
        stencils[i] = 0;
    blend.Draw(20, 20, nullptr, 0.5f, 2.0f);
    EXPECT_EQ(rig.F(Layer::DensA, 20, 20), 1000.0f);
    EXPECT_EQ(count_nonzero(*rig.engine, Layer::ChangeMap), 0);
    // The extent is set from the radius even when the stencils let nothing through.
    EXPECT_EQ(rig.engine->mBrushExtent[1], 2);
    // Open stencils: the two cells move toward their mean.
    for (std::int64_t i = 0; i < std::int64_t(rig.engine->mGridWidth) * rig.engine->mGridHeight; ++i)
        stencils[i] = 255;
    blend.Draw(20, 20, nullptr, 0.5f, 2.0f);
    EXPECT_LT(rig.F(Layer::DensA, 20, 20), 1000.0f);
    EXPECT_GT(rig.F(Layer::DensA, 21, 20), 0.0f);
    // The neighbour was empty and had red 0. It still ends at exactly 100, because colours are
    // averaged by amount and the one painted cell supplies all the weight.
    EXPECT_FLOAT_EQ(rig.F(Layer::DensR, 21, 20), 100.0f);
}

// At strength 0 no paint or water may move, yet an empty cell next to paint takes over its colour.
TEST(BrushAquarelleEngineBlend, SimdStrengthZeroKeepsAmountsButColoursEmptyCells)
{
    SimdRig rig(40, 40);
    BrushAquarelleBlendEngineSimdMP blend(rig.engine.get(), rig.prerend.get());
    FluidEngine& fe = *rig.engine;
    const int gx = 20 + fe.mBorder[0], gy = 20 + fe.mBorder[2];
    rig.F(Layer::DensA, gx, gy) = 1000.0f;
    rig.F(Layer::DensG, gx, gy) = 150.0f;
    rig.F(Layer::Mass, gx + 1, gy) = 0.4f;
    blend.Draw(gx, gy, nullptr, 0.0f, 3.0f);
    EXPECT_EQ(rig.F(Layer::DensA, gx, gy), 1000.0f);
    EXPECT_EQ(rig.F(Layer::DensA, gx + 1, gy), 0.0f);
    EXPECT_EQ(rig.F(Layer::Mass, gx + 1, gy), 0.4f);
    EXPECT_FLOAT_EQ(rig.F(Layer::DensG, gx + 1, gy), 150.0f);
    // The offsets -3 to 3 in both directions make 7 * 7 = 49 cells, marked although their amounts
    // stay the same.
    EXPECT_EQ(count_nonzero(fe, Layer::ChangeMap), 49);
}

namespace {

// Two wet bands across the canvas, a blue one above a yellow one, each with paint in the water and paint
// settled on the paper, and a smudge dragged down through both one pixel a dab, as the tool places its
// dabs, from the bare paper above them, at the strength of the shipped Soft Smudge. What a painter looks
// for: each band's paint goes along with the brush, in its colour, and the bands keep their paint where
// the brush crossed them (the bare paper it started on is not carried through them).
struct SmudgeCase {
    // Used as the suffix of the test's name, so it may hold only characters that GoogleTest
    // accepts there.
    const char* engine;
    bool simd;
};

// Total paint in a region and its mean red and blue, weighted by amount.
struct Paint {
    double amount = 0.0, red = 0.0, blue = 0.0;
};

// Adds up wet and settled paint over a canvas rectangle whose edges are included. Red and blue are
// first summed as amount times colour and then divided by the total: 1200 at blue 200 with 600 at
// blue 50 gives 150. A region without paint keeps 0 for both, which avoids a division by zero.
template <class R> Paint paint_in(R& rig, int x0, int y0, int x1, int y1)
{
    Paint p;
    const int ox = rig.engine->mBorder[0], oy = rig.engine->mBorder[2];
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            for (const auto& [amount, red, blue] :
                 {std::array<Layer::Enum, 3>{Layer::DensA, Layer::DensR, Layer::DensB},
                  std::array<Layer::Enum, 3>{Layer::MidA, Layer::MidR, Layer::MidB}}) {
                // A negative amount counts as none, so it can neither lower the total nor turn a
                // colour's share around.
                const double a = std::max(0.0f, rig.F(amount, ox + x, oy + y));
                p.amount += a;
                p.red += a * rig.F(red, ox + x, oy + y);
                p.blue += a * rig.F(blue, ox + x, oy + y);
            }
    if (p.amount > 0.0) {
        p.red /= p.amount;
        p.blue /= p.amount;
    }
    return p;
}

// Fills canvas columns 10 to 110 with twice as much wet paint as settled paint, both in the same
// colour, so a mean colour does not depend on which of the two layers moved.
template <class R> void lay_band(R& rig, int y0, int y1, float red, float green, float blue)
{
    const int ox = rig.engine->mBorder[0], oy = rig.engine->mBorder[2];
    for (int y = y0; y <= y1; ++y)
        for (int x = 10; x <= 110; ++x) {
            rig.F(Layer::DensA, ox + x, oy + y) = 1200.0f;
            rig.F(Layer::MidA, ox + x, oy + y) = 600.0f;
            rig.F(Layer::Mass, ox + x, oy + y) = 1.0f;
            for (const auto& [layers, value] :
                 {std::pair<std::array<Layer::Enum, 2>, float>{{Layer::DensR, Layer::MidR}, red},
                  {{Layer::DensG, Layer::MidG}, green},
                  {{Layer::DensB, Layer::MidB}, blue}})
                for (const Layer::Enum l : layers)
                    rig.F(l, ox + x, oy + y) = value;
        }
}

// A soft round dab, weighing 1 at its centre and nothing at its rim.
template <class R, class Smudge> void drag_through_bands(R& rig, Smudge& smudge, float* weights)
{
    const int r = 8;
    // The weight is 1 - d * d / 64: 0.75 at a distance of 4 and 0 at 8. The corners of the square
    // would go negative and are cut to 0. The weights are written once and serve the whole drag.
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx)
            weights[dab_plane::Index(dx, dy)] =
                std::max(0.0f, 1.0f - float(dx * dx + dy * dy) / float(r * r));
    lay_band(rig, 60, 71, 40.0f, 60.0f, 200.0f);    // blue
    lay_band(rig, 100, 111, 220.0f, 200.0f, 30.0f); // yellow
    // Columns 52 to 68 are the brush's path, 60 plus or minus 8. Each band holds 17 * 12 * 1800 =
    // 367200 there, measured before the drag as the yardstick for the limits below.
    const Paint blueCrossed = paint_in(rig, 52, 60, 68, 71), yellowCrossed = paint_in(rig, 52, 100, 68, 111);
    // The areas below the bands must start empty, so that paint found there later can only have
    // come with the brush.
    ASSERT_EQ(paint_in(rig, 40, 73, 80, 98).amount + paint_in(rig, 40, 113, 80, 170).amount, 0.0);
    const int ox = rig.engine->mBorder[0], oy = rig.engine->mBorder[2];
    // The first dab reaches down to row 48, well above the blue band at 60, so the drag begins on
    // bare paper. Each dab picks up one row above where it lays down, and the flag is true for the
    // first dab alone.
    for (int y = 40; y <= 140; ++y)
        smudge.Draw(ox + 60, oy + y, ox + 60, oy + y - 1, 1.0f, float(r), y == 40, 0.9f, 1.0f);
    // Bringing in bare paper would thin the band along the path; at least 95 percent of its paint
    // has to remain.
    for (const auto& [band, crossed, y0, y1] :
         {std::tuple<const char*, Paint, int, int>{"blue", blueCrossed, 60, 71},
          {"yellow", yellowCrossed, 100, 111}})
        EXPECT_GT(paint_in(rig, 52, y0, 68, y1).amount, 0.95 * crossed.amount)
            << "the smudge cut a channel through the " << band << " band";
    // Each band's paint is drawn out down the drag, below the band, in its own colour.
    const Paint blue = paint_in(rig, 40, 73, 80, 98), yellow = paint_in(rig, 40, 113, 80, 170);
    // The area is wider than the brush, so paint that spreads sideways still counts. A fifth of
    // what the path held must have travelled down, with the colour still close to the band's own:
    // blue was laid at 200 and red at 40.
    EXPECT_GT(blue.amount, 0.2 * blueCrossed.amount) << "the blue was not carried along the drag";
    EXPECT_GT(blue.blue, 150.0) << "blue carried in another colour";
    EXPECT_LT(blue.red, 100.0) << "blue carried in another colour";
    EXPECT_GT(yellow.amount, 0.2 * yellowCrossed.amount) << "the yellow was not carried along the drag";
    EXPECT_GT(yellow.red, 150.0) << "yellow carried in another colour";
}

} // namespace

class SmudgeCarriesPaint : public testing::TestWithParam<SmudgeCase> {};

TEST_P(SmudgeCarriesPaint, DownThroughTwoWetBandsAndKeepsTheBandsItCrosses)
{
    // The two engine sets are different types, so the run-time flag selects between two
    // instantiations of the same drag. Each gets the buffer its smudge reads the weights from.
    if (GetParam().simd) {
        SimdRig rig(120, 200);
        BrushAquarelleSmudgeEngineSimdMP smudge(rig.engine.get(), rig.prerend.get());
        // The drag runs at strength 0.6 in both branches, so the same limits apply to both
        // engines.
        rig.tool.params.splat_opacity = 0.6;
        smudge.mpBrush = &rig.tool;
        drag_through_bands(rig, smudge, rig.prerend->GetLineBuffer());
    } else {
        PlainRig rig(120, 200);
        BrushAquarelleSmudgeEngineCPP smudge(rig.engine.get(), rig.prerend.get());
        rig.tool.params.splat_opacity = 0.6;
        smudge.mpBrush = &rig.tool;
        drag_through_bands(rig, smudge, rig.prerend->GetBrushOneBuffer());
    }
}

// The OpenGL engine set smudges with the plain engine's code on its fluid engine's cells.
INSTANTIATE_TEST_SUITE_P(Engines, SmudgeCarriesPaint,
                         testing::Values(SmudgeCase{"CPP", false}, SmudgeCase{"SIMDMP", true}),
                         [](const testing::TestParamInfo<SmudgeCase>& info) { return info.param.engine; });
