/*
 * Checks the aquarelle brush engines, plain and SIMD, on small grids against values worked out by
 * hand. A prerender engine first computes a dab and stamps it into a 512 x 512 line buffer, where
 * cell (256, 256) stands for the line's origin; a wet, dry, eraser or blow engine then reads those
 * weights in Draw and changes the layers of the fluid engine. Several tests of the second stage
 * write a weight straight into a buffer, so that the expected cell follows from one formula. Draw
 * takes grid coordinates, which count the border around the canvas.
 */
#include "brush_aquarelle_engine_test_support.h"

#include "core/random_generator.h"
#include "model/brush_engines/angle_window.h"
#include "model/brush_engines/brush_aquarelle_engine_cpp.h"
#include "model/brush_engines/brush_aquarelle_engine_simd_mp.h"
#include "model/fluid/fluid_engine_cpp.h"
#include "model/fluid/fluid_engine_simd_mp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace aquarelle_test;
using Layer = FluidEngine_LayerType;

namespace {

// Owns a fluid with the plain engines attached to it. The engine takes the address of the fluid's
// parameters and the prerender engine takes the engine, so the members must stay declared in this
// order and a rig must stay where it was built.
struct PlainRig {
    Fluid fluid;
    std::unique_ptr<FluidEngineCPP> engine;
    std::unique_ptr<BrushAquarellePrerendEngineCPP> prerend;
    TestAquarelleTool paintTool{ToolId::AQUARELLE_PAINT_WATERCOLOR};
    TestAquarelleTool kindTool{ToolId::AQUARELLE_WET};

    PlainRig(int w, int h)
        : engine(std::make_unique<FluidEngineCPP>(w, h, &fluid.GetParams())),
          prerend(std::make_unique<BrushAquarellePrerendEngineCPP>(engine.get()))
    {
        fluid.AttachEngine(engine.get());
    }
    // Members are destroyed in reverse order, engine before fluid. Detaching here keeps the fluid
    // from holding a pointer to an engine that is already gone.
    ~PlainRig() { fluid.AttachEngine(nullptr); }
    // Takes grid coordinates, border included, just as Draw does. The cast comes before the
    // product, so the index is formed in 64 bits.
    std::int64_t Cell(int x, int y) const { return std::int64_t(y) * engine->mGridWidth + x; }
};

// Same ownership and detach order as PlainRig, but this prerender engine is built without a fluid
// engine. Cells are indexed through the engine's own Cell, which takes canvas coordinates:
// Cell(20, 20) belongs to a Draw at 20 plus the border.
struct SimdRig {
    Fluid fluid;
    std::unique_ptr<FluidEngineSimdMP> engine;
    std::unique_ptr<BrushAquarellePrerendEngineSimdMP> prerend;

    SimdRig(int w, int h)
        : engine(std::make_unique<FluidEngineSimdMP>(w, h, &fluid.GetParams())),
          prerend(std::make_unique<BrushAquarellePrerendEngineSimdMP>())
    {
        fluid.AttachEngine(engine.get());
    }
    ~SimdRig() { fluid.AttachEngine(nullptr); }
};

} // namespace

// Inputs below the range, above it and NaN must all end on an entry that exists, the highest being
// 3000. NaN needs its own check because each ordered comparison with it is false, so a clamp
// written the wrong way round would let it through to the index.
TEST(BrushAquarelleEngineTables, WeightsNeverIndexOutsideTheTables)
{
    Fluid fluid;
    FluidEngineCPP engine(4, 4, &fluid.GetParams()); // builds the tables
    EXPECT_EQ(engine_weight(-5.0f), 0.0f);
    EXPECT_EQ(engine_weight(std::nanf("")), 0.0f);
    EXPECT_EQ(engine_weight(0.5f), 0.0f);
    EXPECT_NEAR(engine_weight(100.0f), 0.18143f, 1e-5);
    EXPECT_EQ(engine_weight(3000.0f), 1.0f);
    EXPECT_EQ(engine_weight(1e30f), 1.0f);
    EXPECT_EQ(engine_weight_fraction(-1.0f), 0.0f);
    EXPECT_EQ(engine_weight_fraction(1.5f), gAmountToOpacity[3000]);
    EXPECT_EQ(engine_amount_of_fraction(-0.5f), gOpacityToAmount[0]);
    EXPECT_EQ(engine_amount_of_fraction(std::nanf("")), gOpacityToAmount[0]);
    EXPECT_EQ(engine_amount_of_fraction(7.0f), gOpacityToAmount[3000]);
}

// Follows the line bookkeeping over three dabs: the box of one dab, the union of two, and the
// restart at index 0.
TEST(BrushAquarellePrerendEngine, LineWindowStampAndLineRestart)
{
    PlainRig rig(200, 200);
    prepare_prerender(*rig.prerend, 10.0f);
    BrushAquarellePrerendEngine& pe = *rig.prerend;
    // Extent 3.6: the window reaches 4 cells, the stamp 3.
    stamp_dab(pe, 100.0f, 100.0f, 3.6f, 0, 100.0f, 100.0f, 2);
    // Boxes include both ends: 256 - 4 = 252 and 256 + 4 = 260. Cell 260 is inside the window but
    // beyond the stamp of 3, so it must still be 0 while the centre is not.
    EXPECT_EQ(pe.mDabBox, BoundingBox<int>(252, 252, 260, 260));
    const float* line = pe.GetLineBuffer();
    EXPECT_GT(line[256 * 512 + 256], 0.0f);
    EXPECT_EQ(line[256 * 512 + 260], 0.0f);
    // Offsets (10, -20) centre the dab on line cell (246, 276).
    stamp_dab(pe, 90.0f, 120.0f, 3.0f, 1, 100.0f, 100.0f, 2);
    EXPECT_EQ(pe.mDabBox, BoundingBox<int>(243, 273, 249, 279));
    EXPECT_EQ(pe.mLineBox, BoundingBox<int>(243, 252, 260, 279)); // union of both windows
    EXPECT_GT(line[276 * 512 + 246], 0.0f);
    // The next line start zeroes exactly the finished line.
    const BoundingBox<int> finished = pe.mLineBox;
    // Index 0 begins a new line. Since this dab adds nothing itself, any value found below would
    // be a remnant of the line before.
    stamp_dab(pe, 150.0f, 150.0f, 2.0f, 0, 150.0f, 150.0f, 1);
    EXPECT_EQ(pe.mPrevLineBox, finished);
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x)
            ASSERT_EQ(line[y * 512 + x], 0.0f) << x << "," << y; // mode 1 draws nothing
}

// Two equal dabs on one spot tell the modes apart: mode 2 adds the weights, mode 0 covers what is
// left. If one dab weighed 0.6 at the centre, mode 2 would give 1.2 and mode 0 would give 0.6 +
// 0.4 x 0.6 = 0.84.
TEST(BrushAquarellePrerendEngine, ModeZeroComposesOverModeTwoSums)
{
    PlainRig rig(100, 100);
    prepare_prerender(*rig.prerend, 6.0f);
    stamp_dab(*rig.prerend, 50.0f, 50.0f, 6.0f, 0, 50.0f, 50.0f, 2, 0.6f);
    stamp_dab(*rig.prerend, 50.0f, 50.0f, 6.0f, 1, 50.0f, 50.0f, 2, 0.6f);
    const float* line = rig.prerend->GetLineBuffer();
    const float one = rig.prerend->GetBrushOneBuffer()[256 * 512 + 256];
    EXPECT_NEAR(line[256 * 512 + 256], 2.0f * one, 1e-6);
    // Index 0 clears the mode 2 sum first; without the restart, mode 0 would compose over the old
    // line.
    stamp_dab(*rig.prerend, 50.0f, 50.0f, 6.0f, 0, 50.0f, 50.0f, 0, 0.6f);
    stamp_dab(*rig.prerend, 50.0f, 50.0f, 6.0f, 1, 50.0f, 50.0f, 0, 0.6f);
    EXPECT_NEAR(line[256 * 512 + 256], one + (1.0f - one) * one, 1e-6);
}

// A radius of 400 gives a half diagonal of 566, more than the buffer holds on either side of its
// centre, so shape, texture and stamp all have to cut their loops. The large grain offsets push
// the texture lookup out of range as well.
TEST(BrushAquarellePrerendEngine, RadiiBeyondTheBuffersAreClamped)
{
    // Under the sanitizers any write outside a 516 x 516 buffer fails the test.
    PlainRig rig(64, 64);
    prepare_prerender(*rig.prerend, 400.0f);
    rig.prerend->mGrainOffsetX = 1000;
    rig.prerend->mGrainOffsetY = -1000;
    stamp_dab(*rig.prerend, 30.0f, 30.0f, 400.0f, 0, 30.0f, 30.0f, 2);
    // The offsets are 270 and -330, which puts the dab's centre at (-14, 586), outside the buffer
    // altogether. The line box must still end up within 0 to 511.
    stamp_dab(*rig.prerend, 30.0f, 30.0f, 400.0f, 1, 300.0f, -300.0f, 0);
    EXPECT_LE(rig.prerend->mLineBox.x1, 511);
    EXPECT_GE(rig.prerend->mLineBox.x0, 0);
    SimdRig simd(64, 64);
    prepare_prerender(*simd.prerend, 400.0f);
    stamp_dab(*simd.prerend, 30.0f, 30.0f, 1000.0f, 0, 30.0f, 30.0f, 2);
    EXPECT_GT(simd.prerend->GetLineBuffer()[256 * 512 + 256], 0.0f);
}

// Covers what sets the SIMD prerender engine apart: it exposes no buffer for a single dab, so its
// result can be seen in the line buffer alone.
TEST(BrushAquarellePrerendEngine, SimdStampsWithoutPaperAndFallsBackToOurTexture)
{
    SimdRig rig(100, 100);
    BrushAquarellePrerendEngineSimdMP& pe = *rig.prerend;
    EXPECT_EQ(pe.GetSpareBufferA(), nullptr);
    EXPECT_EQ(pe.GetBrushOneBuffer(), nullptr);
    // No resource collection in this build: the buffers hold our own images of those names.
    const QImage texture = brush_engine_resource_image(BrushAquarellePrerendEngineSimdMP::kDefaultTexture);
    ASSERT_FALSE(texture.isNull());
    // The samples are the first pixel, (488, 1) and (17, 300), which would expose swapped axes or
    // a wrong row length. Texture values are the red channel scaled to 0..1.
    for (int i : {0, 1000, 512 * 300 + 17})
        EXPECT_FLOAT_EQ(pe.GetTextureBuffer()[i], float(qRed(texture.pixel(i % 512, i / 512))) / 255.0f);
    EXPECT_TRUE(brush_engine_resource_image(":/images/tavrine/no_such_image.png").isNull());
    // The SIMD line has the same dab as the plain one without its paper term (influence 0 here).
    PlainRig plain(100, 100);
    prepare_prerender(pe, 8.0f);
    prepare_prerender(*plain.prerend, 8.0f);
    stamp_dab(pe, 50.0f, 50.0f, 8.0f, 0, 50.0f, 50.0f, 2, 0.7f, 1500.0f, 0.0f);
    stamp_dab(*plain.prerend, 50.0f, 50.0f, 8.0f, 0, 50.0f, 50.0f, 2, 0.7f, 1500.0f, 0.0f);
    // Compared exactly, so both engines must do the same float operations in the same order.
    // Radius 8 reaches 248 to 264, and the wider window also checks that nothing is written around
    // the dab.
    for (int y = 240; y < 272; ++y)
        for (int x = 240; x < 272; ++x)
            ASSERT_EQ(pe.GetLineBuffer()[y * 512 + x], plain.prerend->GetLineBuffer()[y * 512 + x]);
    // Clear must empty the line and leave the texture alone; otherwise the next dab would be
    // computed without its grain.
    const float textureBefore = pe.GetTextureBuffer()[1000];
    pe.Clear();
    EXPECT_EQ(pe.GetLineBuffer()[256 * 512 + 256], 0.0f);
    EXPECT_EQ(pe.GetTextureBuffer()[1000], textureBefore);
}

// The last argument of SetTexture limits the refresh to a window around the centre; with false the
// whole buffer is rewritten. The texture is black with a white square over its middle half, so the
// corners show which part was used.
TEST(BrushAquarellePrerendEngine, TextureWindowAndGrainScale)
{
    PlainRig rig(64, 64);
    QImage texture(512, 512, QImage::Format_ARGB32);
    texture.fill(Qt::black);
    QPainter(&texture).fillRect(128, 128, 256, 256, Qt::white);
    rig.prerend->mTexture = texture;
    // A marker that no texture value in 0..1 could produce: if it survives, the cell was not
    // written.
    rig.prerend->GetTextureBuffer()[0] = 7.0f;
    rig.prerend->SetTexture(40, 1.0f, true);
    const float* t = rig.prerend->GetTextureBuffer();
    EXPECT_EQ(t[0], 7.0f); // outside the 80 x 80 window at 216..295
    rig.prerend->SetTexture(40, 2.0f, false);
    // Grain scale 2 magnifies the central white square over the whole buffer.
    EXPECT_NEAR(t[0], 1.0f, 0.02f);
    EXPECT_NEAR(t[511 * 512 + 511], 1.0f, 0.02f);
    rig.prerend->SetTexture(40, -3.0f, false); // no crop for a scale at or below 0: kept usable
}

// ComputeBrushOneIfChanged may reuse the last dab while the change is small. The slack in size
// grows with the dab (1 to 1.05 and 200 to 209 both pass), while the slack in rotation shrinks: 9
// passes at size 1, but 0.6 is too much at size 200.
TEST(BrushAquarellePrerendEngine, GateTolerances)
{
    // The pairs r0 and r1 are the sizes of the first and second call; rot1 and op1 apply to the
    // second. The flags mask and look say which part the second call has to compute again. In
    // these rows a new mask brings a new look with it, while a look can change alone.
    struct Case {
        float r0, r1, rot1, op1;
        bool grainRandom;
        bool mask, look;
    };
    const Case cases[] = {
        {1.0f, 1.05f, 0.0f, 0.5f, false, false, false},    {1.0f, 1.15f, 0.0f, 0.5f, false, true, true},
        {1.0f, 1.0f, 9.0f, 0.5f, false, false, false},     {1.0f, 1.0f, 11.0f, 0.5f, false, true, true},
        {200.0f, 209.0f, 0.4f, 0.5f, false, false, false}, {200.0f, 200.0f, 0.6f, 0.5f, false, true, true},
        {10.0f, 10.0f, 0.0f, 0.515f, false, false, true},  {10.0f, 10.0f, 0.0f, 0.505f, false, false, false},
        {10.0f, 10.0f, 0.0f, 0.5f, true, false, true},
    };
    for (const Case& c : cases) {
        BrushAquarellePrerendEngine::ComputeMask_Parameters mask;
        mask.size = c.r0;
        BrushAquarellePrerendEngine::ComputeLook_Parameters look;
        look.opacity = 0.5f;
        // Counts the parts asked for and then runs the base class computation, so that the state
        // the gate compares against is kept as usual. A fresh probe for each case starts with no
        // remembered dab.
        struct Probe : BrushAquarellePrerendEngineSimdMP {
            int masks = 0, looks = 0;
            void ComputeBrushOne(bool m, bool l, ComputeMask_Parameters mp, ComputeLook_Parameters lp,
                                 const BrushPresetAquarelle::Params& p) override
            {
                // The flags add 0 or 1, so a call that asks for neither part leaves both counts as
                // they were.
                masks += m;
                looks += l;
                BrushAquarellePrerendEngine::ComputeBrushOne(m, l, mp, lp, p);
            }
        } probe;
        BrushPresetAquarelle::Params params;
        params.grain_random_splat = c.grainRandom;
        // The forced first call computes both parts, which is why the counts below start from 1
        // and reach 2 only when the second call recomputes.
        probe.ComputeBrushOneIfChanged(mask, look, params, true);
        mask.size = c.r1;
        mask.rotation = c.rot1;
        look.opacity = c.op1;
        probe.ComputeBrushOneIfChanged(mask, look, params, false);
        EXPECT_EQ(probe.masks, c.mask ? 2 : 1) << c.r0 << " " << c.r1 << " " << c.rot1;
        EXPECT_EQ(probe.looks, c.look ? 2 : 1) << c.r0 << " " << c.op1;
    }
}

// Angles are unwrapped against the samples before them, so a mean may lie outside 0..360. An empty
// window averages to 0.
TEST(BrushAquarelleEngineAngleWindow, AddAndAverage)
{
    AngleWindow fresh;
    EXPECT_EQ(fresh.Average(1.0f), 0.0f);
    struct Case {
        std::vector<float> samples;
        float factor;
        float mean;
        std::size_t kept;
    };
    // In the first row 10 and 30 are stored as 370 and 390, giving (350 + 370 + 390) / 3 = 370. In
    // the fifth, 280 becomes -80 and the mean with 10 is -35. That step of 90 is kept, while the
    // step of 100 in the last row drops the older sample. Factor 0.04 of five samples is less than
    // one, yet the newest still counts, hence 5.
    const Case cases[] = {
        {{350.0f, 10.0f, 30.0f}, 1.0f, 370.0f, 3}, {{0.0f, 80.0f}, 1.0f, 40.0f, 2},
        {{10.0f, 350.0f}, 1.0f, 0.0f, 2},          {{1, 2, 3, 4, 5}, 0.04f, 5.0f, 5},
        {{10.0f, 280.0f}, 1.0f, -35.0f, 2},        {{0.0f, 100.0f}, 1.0f, 100.0f, 1},
    };
    for (const Case& c : cases) {
        AngleWindow w;
        for (float s : c.samples)
            w.Add(s);
        EXPECT_EQ(w.Samples().size(), c.kept);
        EXPECT_NEAR(w.Average(c.factor), c.mean, 1e-4);
    }
    AngleWindow full;
    // The window holds 20 samples; the 21st pushes out the oldest, 0. Steps of 1 are too small to
    // restart it.
    for (int i = 0; i < 21; ++i)
        full.Add(float(i));
    EXPECT_EQ(full.Samples().size(), 20u);
    EXPECT_EQ(full.Samples().front(), 1.0f);
}

// The two engines visit different cells for one radius, which is truncated first: 20.5 counts as
// 20, so the plain square has 41 x 41 cells.
TEST(BrushAquarelleEngineFootprint, PlainSquareAndSimdDiscCounts)
{
    // ChangeMap marks every processed cell, whatever its weight.
    const float radii[] = {0.0f, 0.9f, 1.0f, 2.0f, 5.0f, 10.0f, 20.5f, 100.0f};
    for (float radius : radii) {
        const int r = int(radius);
        PlainRig plain(260, 260);
        BrushAquarelleWetEngineCPP wet(plain.engine.get(), plain.prerend.get());
        wet.Draw(130, 130, ColorAPremul(), nullptr, 0.5f, radius);
        EXPECT_EQ(count_nonzero(*plain.engine, Layer::ChangeMap), std::int64_t(2 * r + 1) * (2 * r + 1))
            << radius;
        EXPECT_EQ(plain.engine->mBrushExtent[1], r);
        SimdRig simd(260, 260);
        BrushAquarelleWetEngineSimdMP swet(simd.engine.get(), simd.prerend.get());
        swet.Draw(140, 130, ColorAPremul(), nullptr, 0.5f, radius);
        // The comparison is strict, so cells exactly at distance r are left out. Radius 0 marks
        // nothing, radius 1 the centre alone and radius 2 nine cells, where the plain engine marks
        // 1, 9 and 25.
        std::int64_t disc = 0;
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx)
                disc += float(r * r) - float(dx * dx + dy * dy) > 0.0f ? 1 : 0;
        EXPECT_EQ(count_nonzero(*simd.engine, Layer::ChangeMap), disc) << radius;
    }
}

// Covers the limits of a dab: the largest radius, a partial overlap with the canvas and none at
// all.
TEST(BrushAquarelleEngineFootprint, RadiusAboveReachIsClampedAndEdgesClip)
{
    PlainRig plain(520, 520);
    BrushAquarelleDryEngineCPP dry(plain.engine.get(), plain.prerend.get());
    dry.Draw(264, 264, ColorAPremul(), nullptr, 0.5f, 5000.0f);
    // 505 is 2 x 252 + 1, so a radius of 5000 is cut to 252. The 520 cell canvas leaves room for
    // the full square around 264, and clipping cannot hide a wrong limit.
    EXPECT_EQ(count_nonzero(*plain.engine, Layer::ChangeMap), std::int64_t(505) * 505);
    // A dab across the canvas corner touches canvas cells only; one wholly outside still widens the box.
    PlainRig edge(40, 30);
    BrushAquarelleWetEngineCPP wet(edge.engine.get(), edge.prerend.get());
    wet.Draw(5, 5, ColorAPremul(), nullptr, 0.5f, 3.0f);
    // The square would cover grid cells 2 to 8, 49 in all. Two rows and two columns fall on the
    // border, which leaves 5 x 5.
    EXPECT_EQ(count_nonzero(*edge.engine, Layer::ChangeMap), 5 * 5);
    // Seeded after the first dab so that the second dab's use alone is measured. The next number
    // must be the second one of seed 7: Draw takes exactly one number even if it touches no cell,
    // which keeps a random sequence independent of clipping.
    thread_random_generator().Seed(7);
    wet.Draw(-50, -50, ColorAPremul(), nullptr, 0.5f, 3.0f);
    EXPECT_EQ(thread_random_generator().Next(), [] {
        RandomGenerator g(7);
        g.Next();
        return g.Next();
    }());
    EXPECT_EQ(edge.engine->mBrushExtent[0], -3);
}

// Runs the three engines one after another on the same centre cell, each starting from what the
// previous one left, so the blocks cannot be reordered freely. The raw layer pointers are read
// again after each Draw and rely on the layers staying in place.
TEST(BrushAquarelleEngineKinds, PlainWetDryEraserFormulas)
{
    PlainRig rig(64, 64);
    prepare_prerender(*rig.prerend, 6.0f);
    stamp_dab(*rig.prerend, 32.0f, 32.0f, 6.0f, 0, 32.0f, 32.0f, 0);
    // The expected values are built from the dab's real centre weight, since the antialiased and
    // scaled shape need not give exactly 1.
    const float d = rig.prerend->GetBrushOneBuffer()[256 * 512 + 256];
    ASSERT_GT(d, 0.9f);
    rig.kindTool.params.splat_opacity = 1.0;
    float* mass = static_cast<float*>(rig.engine->GetLayer(Layer::Mass));
    unsigned char* flow = static_cast<unsigned char*>(rig.engine->GetLayer(Layer::Flow));
    const std::int64_t c = rig.Cell(32, 32);
    BrushAquarelleWetEngineCPP wet(rig.engine.get(), rig.prerend.get());
    wet.mpBrush = &rig.kindTool;
    wet.Draw(32, 32, ColorAPremul(), nullptr, 0.001f, 6.0f);
    const float base = 0.001f * 10.0f;
    // Written with the multiplications in this order because float rounding depends on it. For d =
    // 1, v is about 0.01, and wetness becomes int(0.01 x 4096) = 40.
    const float v = 255.0f * (d * (base * (1.0f / 255.0f)));
    EXPECT_FLOAT_EQ(mass[c], v);
    EXPECT_EQ(flow[c], int(v * 4096.0f));
    wet.Draw(32, 32, ColorAPremul(), nullptr, 100.0f, 6.0f);
    EXPECT_EQ(mass[c], rig.fluid.GetParams().massMax);
    EXPECT_EQ(flow[c], 255);
    // Dry at full strength: the water floor and no wetness; keep-wet leaves Flow.
    BrushAquarelleDryEngineCPP dry(rig.engine.get(), rig.prerend.get());
    dry.mpBrush = &rig.kindTool;
    // Keep-wet must be tried while Flow is still 255 from the wet dab; after the pass without it,
    // Flow is 0 and there would be nothing left to keep.
    rig.kindTool.bools[BrushAquarelleEngineParameterIds::DryKeepLayerWet] = true;
    dry.Draw(32, 32, ColorAPremul(), nullptr, 0.5f, 6.0f);
    EXPECT_FLOAT_EQ(mass[c], 0.00001f);
    EXPECT_EQ(flow[c], 255);
    rig.kindTool.bools[BrushAquarelleEngineParameterIds::DryKeepLayerWet] = false;
    dry.Draw(32, 32, ColorAPremul(), nullptr, 0.5f, 6.0f);
    EXPECT_EQ(flow[c], 0);
    // Eraser, full strength, no paper influence: amounts gone.
    float* densA = static_cast<float*>(rig.engine->GetLayer(Layer::DensA));
    float* midA = static_cast<float*>(rig.engine->GetLayer(Layer::MidA));
    densA[c] = 500.0f;
    midA[c] = 900.0f;
    BrushAquarelleEraserEngineCPP eraser(rig.engine.get(), rig.prerend.get());
    eraser.mpBrush = &rig.kindTool;
    eraser.Draw(32, 32, nullptr, 0.0f, 6.0f, 1.0f);
    // For d = 1 the bound is 51, so about nine tenths of the pigment in the water has to go. The
    // settled pigment merely has to shrink.
    EXPECT_LT(densA[c], 500.0f * (1.0f - 0.9f * d) + 1.0f);
    EXPECT_LT(midA[c], 900.0f);
}

// The third and fourth arguments of Draw name the cell the wetness comes from, here two cells to
// the left of the target. A new rig for each case keeps other cells dry.
TEST(BrushAquarelleEngineKinds, PlainBlowMixesWetnessAndSaturates)
{
    struct Case {
        float strength;
        int source, target, expected;
    };
    // Strength 0.1: source x 255/256 rounded; 0.2 on a dry cell keeps its own; 1.0 saturates.
    const Case cases[] = {
        {0.1f, 200, 0, 199}, {0.1f, 128, 0, 128}, {0.2f, 50, 100, 100}, {1.0f, 255, 200, 255}};
    for (const Case& k : cases) {
        PlainRig rig(64, 64);
        prepare_prerender(*rig.prerend, 1.0f);
        // Weight 1 at the centre cell only.
        rig.prerend->GetBrushOneBuffer()[256 * 512 + 256] = 1.0f;
        unsigned char* flow = static_cast<unsigned char*>(rig.engine->GetLayer(Layer::Flow));
        flow[rig.Cell(30, 32)] = std::uint8_t(k.source);
        flow[rig.Cell(32, 32)] = std::uint8_t(k.target);
        TestAquarelleTool blowTool(ToolId::AQUARELLE_BLOW);
        blowTool.floats[BrushAquarelleEngineParameterIds::BlowMaxLimit] = 0.7f;
        BrushAquarelleBlowEngineCPP blow(rig.engine.get(), rig.prerend.get());
        blow.mpBrush = &blowTool;
        // The stencil scale needs a weight of at least 1 / (strength / 255 x 255).
        blow.Draw(32, 32, 30, 32, nullptr, k.strength, 0.5f);
        EXPECT_EQ(int(flow[rig.Cell(32, 32)]), k.expected) << k.strength << " " << k.source;
    }
}

// With a weight set at the centre alone, the single cell c carries the result. It is named twice:
// in canvas coordinates for the layers and with the border added for Draw.
TEST(BrushAquarelleEngineKinds, SimdKindsFollowTheirOwnFormulas)
{
    SimdRig rig(64, 64);
    FluidEngineSimdMP& fe = *rig.engine;
    float* line = rig.prerend->GetLineBuffer();
    line[256 * 512 + 256] = 0.3f;
    const std::int64_t c = fe.Cell(20, 20);
    const std::int64_t gx = 20 + fe.mBorder[0], gy = 20 + fe.mBorder[2];
    EngineFloatLayer mass = engine_float_layer(&fe, Layer::Mass, 0);
    EngineByteLayer flow = engine_byte_layer(&fe, Layer::Flow, 0);
    mass[c] = 1.0f;
    flow.Set(c, 1.0f);
    BrushAquarelleDryEngineSimdMP dry(&fe, rig.prerend.get());
    dry.Draw(int(gx), int(gy), ColorAPremul(), nullptr, 0.5f, 2.0f);
    // The product is formed in double and rounded to float once, as the exact comparison demands:
    // 0.7 x 0.999 = 0.6993. Wetness is cut to a whole number, so int(0.7) leaves the cell dry.
    EXPECT_EQ(mass[c], float(double(1.0f - 0.3f) * (double(1.0f) * 0.999)));
    EXPECT_EQ(flow.Get(c), float(int(1.0f - 0.3f)));
    // Eraser: one factor per dab where the weight beats the paper term.
    EngineFloatLayer densA = engine_float_layer(&fe, Layer::DensA, 0);
    densA[c] = 100.0f;
    // Removes the paper's share from the eraser's threshold, so that the weight of 0.3 is enough
    // to pass it.
    fe.mpParams->structToBrush = 0.0f;
    BrushAquarelleEraserEngineSimdMP eraser(&fe, rig.prerend.get());
    eraser.Draw(int(gx), int(gy), nullptr, 2.0f, 2.0f, 1.0f);
    // The factor is 1 - 0.1 x 2 = 0.8 and takes 100 to 80. It does not depend on the weight 0.3,
    // which merely decides whether the cell is erased.
    EXPECT_EQ(densA[c], 100.0f * float(1.0 - 0.1 * 2.0));
    eraser.Draw(int(gx), int(gy), nullptr, 10.0f, 2.0f, 1.0f); // q = 0: nothing
    EXPECT_EQ(densA[c], 100.0f * float(1.0 - 0.1 * 2.0));
}

// The blow drives wet paint: under a wet cell it lifts its share of the pigment settled in the paper back
// into the water, which the push then carries; a dry cell keeps its settled pigment. Both engines.
TEST(BrushAquarelleEngineKinds, BlowLiftsSettledPigmentIntoTheWaterItDrives)
{
    for (const bool simd : {false, true}) {
        SCOPED_TRACE(simd ? "simd" : "plain");
        // One of the two rigs is built per pass and owns what fe points to, so both pointers live
        // outside the branches.
        std::unique_ptr<PlainRig> plain;
        std::unique_ptr<SimdRig> fast;
        FluidEngine* fe = nullptr;
        std::int64_t wet = 0, dry = 0;
        int gx = 0, gy = 0;
        if (simd) {
            fast = std::make_unique<SimdRig>(64, 64);
            fe = fast->engine.get();
            fast->prerend->GetLineBuffer()[256 * 512 + 256] = 1.0f;
            wet = fast->engine->Cell(20, 20);
            dry = fast->engine->Cell(40, 20);
            gx = 20 + fe->mBorder[0];
            gy = 20 + fe->mBorder[2];
        } else {
            plain = std::make_unique<PlainRig>(64, 64);
            fe = plain->engine.get();
            prepare_prerender(*plain->prerend, 1.0f);
            plain->prerend->GetBrushOneBuffer()[256 * 512 + 256] = 1.0f;
            wet = plain->Cell(32, 32);
            dry = plain->Cell(40, 32);
            gx = 32;
            gy = 32;
        }
        EngineFloatLayer mass = engine_float_layer(fe, Layer::Mass, 0);
        EngineFloatLayer densA = engine_float_layer(fe, Layer::DensA, 0),
                         midA = engine_float_layer(fe, Layer::MidA, 0);
        EngineFloatLayer densB = engine_float_layer(fe, Layer::DensB, 0),
                         midB = engine_float_layer(fe, Layer::MidB, 0);
        // Wet and dry cell start with the same pigment, and only the water added to the wet one
        // can explain a different outcome.
        for (const std::int64_t c : {wet, dry}) {
            midA[c] = 1000.0f;
            midB[c] = 200.0f;
            densA[c] = 500.0f;
            densB[c] = 20.0f;
        }
        mass[wet] = 1.0f;
        TestAquarelleTool blowTool(ToolId::AQUARELLE_BLOW);
        blowTool.floats[BrushAquarelleEngineParameterIds::BlowMaxLimit] = 0.7f;
        const float strength = 0.5f;
        // The second position is the dry cell: 20 + 20 = 40 on the SIMD grid, 32 + 8 = 40 on the
        // plain one.
        for (const int x : {gx, gx + (simd ? 20 : 8)}) {
            if (simd) {
                BrushAquarelleBlowEngineSimdMP blow(fe, fast->prerend.get());
                blow.Draw(x, gy, x, gy - 2, nullptr, strength, 1.0f);
            } else {
                BrushAquarelleBlowEngineCPP blow(fe, plain->prerend.get());
                blow.mpBrush = &blowTool;
                blow.Draw(x, gy, x, gy - 2, nullptr, strength, 0.5f);
            }
        }
        // The wet cell: half the settled pigment (the blow's weight) is in its water now, in the mixed
        // colour.
        EXPECT_NEAR(midA[wet], 500.0f, 0.01f);
        EXPECT_NEAR(densA[wet], 1000.0f, 0.01f);
        // The water held 500 at colour 20 and receives 500 at colour 200, so the mix weighted by
        // amount is 110. Adding or replacing the colour would give another number.
        EXPECT_NEAR(densB[wet], (20.0f * 500.0f + 200.0f * 500.0f) / 1000.0f, 0.01f);
        // The dry cell keeps its pigment where it lies.
        EXPECT_EQ(midA[dry], 1000.0f);
        EXPECT_EQ(densA[dry], 500.0f);
    }
}

// The SIMD engine marks a cell wet or dry: a cell the blow drives stays wet when the cell behind it is dry,
// so that its water moves on.
TEST(BrushAquarelleEngineKinds, SimdBlowKeepsTheCellsItDrivesWet)
{
    SimdRig rig(64, 64);
    FluidEngineSimdMP& fe = *rig.engine;
    float* line = rig.prerend->GetLineBuffer();
    // Full weight over 7 x 7 cells covers the dab of radius 3 completely, so the wetness rule
    // alone decides the result.
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx)
            line[(256 + dy) * 512 + 256 + dx] = 1.0f;
    EngineFloatLayer mass = engine_float_layer(&fe, Layer::Mass, 0);
    EngineByteLayer flow = engine_byte_layer(&fe, Layer::Flow, 0);
    // A wet band, rows 20 to 26; the paper above it dry.
    for (int y = 20; y <= 26; ++y)
        for (int x = 10; x <= 50; ++x) {
            mass[fe.Cell(x, y)] = 1.0f;
            flow.Set(fe.Cell(x, y), 1.0f);
        }
    const int gx = 30 + fe.mBorder[0], gy = 22 + fe.mBorder[2];
    BrushAquarelleBlowEngineSimdMP blow(&fe, rig.prerend.get());
    // Each cell looks one row up for its source. Row 20 is the telling one: its source, row 19, is
    // dry, and copying that wetness would stop the band's edge from moving.
    blow.Draw(gx, gy, gx, gy - 1, nullptr, 0.1f, 3.0f);
    for (int y = 20; y <= 26; ++y)
        EXPECT_EQ(flow.Get(fe.Cell(30, y)), 1.0f) << "row " << y;
    // Dry paper under the dab, behind the band, is not made wet.
    EXPECT_EQ(flow.Get(fe.Cell(30, 19)), 0.0f);
}
