/*
 * Drives the fluid engine on small canvases and checks what its steps must keep: no negative
 * water, pigment conserved, usable colours, consistent buffer pairs, and the same bytes for any
 * team size tried. The whole-step tests lay paint in the current arrays with PlaceDrop and advance
 * it with Run; the drying and advection tests fill the arrays themselves, call a single engine
 * pass from Current to Next and compare the two sides. Drops are placed in canvas coordinates,
 * while Index takes grid coordinates, which include the border. Tests that change the OpenMP
 * thread count put the old one back at their end.
 */
#include "fluid_test_util.h"

#include "core/parallel_team.h"

#include "support/test_support.h"

#include <QImage>

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <functional>

using fluid_test::FluidCanvas;

// TAVRINE_OWN_UNIT: its colours share their names with the SIMD engine test's, of other types.
namespace {

const FluidCellRGB kBlue{30.0f, 60.0f, 200.0f};
const FluidCellRGB kRed{220.0f, 40.0f, 30.0f};
const FluidCellRGB kGreen{40.0f, 170.0f, 60.0f};

// A small deterministic generator for test states.
struct Lcg {
    std::uint32_t state;
    float Next() // 0..1
    {
        // The unsigned state wraps modulo 2^32, which is well defined, so a seed gives the same
        // values on any platform. Dropping the low 8 bits leaves 24, which a float holds exactly:
        // the largest result is 16777215/16777216, just below 1.
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / float(1u << 24);
    }
};

// Mean grid row weighted by the water in each cell, border rows included. Without any water this
// is 0/0 and gives NaN, so a caller has to know that the canvas is still wet.
double center_of_mass_y(const FluidCanvas& c)
{
    const FluidEngineCPP& e = *c.engine;
    double sum = 0.0, weighted = 0.0;
    for (int y = 0; y < e.mGridHeight; ++y)
        for (int x = 0; x < e.mGridWidth; ++x) {
            const float m = e.mMass.Current()[c.Index(x, y)];
            sum += m;
            weighted += double(m) * y;
        }
    return weighted / sum;
}

// Outside the union of a pair's two boxes its arrays hold equal values. The outer two-cell ring is
// left out: the boundary presets write it into the next array of every step, outside the boxes.
template <class Cell> bool pair_consistent(const FluidEngineCPP& e, const FluidBufferPairOf<Cell>& p)
{
    for (int y = 2; y < e.mGridHeight - 2; ++y)
        for (int x = 2; x < e.mGridWidth - 2; ++x) {
            // A cell inside either box may differ, because one array can hold a newer value there
            // than the other; only cells outside both are compared.
            if (p.mBox[0].Contains(x, y) || p.mBox[1].Contains(x, y))
                continue;
            const std::int64_t i = std::int64_t(y) * e.mGridWidth + x;
            // Compares bits rather than values, so 0.0 against -0.0 counts as a difference and two
            // identical NaNs do not.
            if (std::memcmp(&p.mpBuffer[0][i], &p.mpBuffer[1][i], sizeof(Cell)) != 0) {
                ADD_FAILURE() << "cell " << x << "," << y << " boxes " << p.mBox[0] << " " << p.mBox[1]
                              << " size " << sizeof(Cell);
                return false;
            }
        }
    return true;
}

// The && chain stops at the first pair that differs, so a failure reports one cell of one pair,
// and the printed cell size helps to tell which pair it was.
bool pairs_consistent(const FluidEngineCPP& e)
{
    return pair_consistent(e, e.mMass) && pair_consistent(e, e.mDensA) && pair_consistent(e, e.mDensS) &&
           pair_consistent(e, e.mDensRGB) && pair_consistent(e, e.mMidA) && pair_consistent(e, e.mMidS) &&
           pair_consistent(e, e.mMidRGB) && pair_consistent(e, e.mUV);
}

// The rendered canvas over white paper, as a person would see it.
QImage over_white(const Image& image)
{
    QImage out(image.GetWidth(), image.GetHeight(), QImage::Format_RGB32);
    const unsigned char* p = image.GetPixels();
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x) {
            const unsigned char* px = p + (std::int64_t(y) * image.GetWidth() + x) * 4;
            const int a = px[3];
            // The picture has premultiplied colour in blue, green, red, alpha order, so white
            // paper adds 255 - a to each channel. With a = 100 and a blue of 40 the result is 40 +
            // 155 = 195. This stays within 255 only while no colour exceeds its alpha, which
            // HoldAfterEveryStep checks.
            out.setPixel(x, y, qRgb(px[2] + 255 - a, px[1] + 255 - a, px[0] + 255 - a));
        }
    return out;
}

} // namespace

TEST(FluidSimulation, DropSpreadsDriesAndSettlesWithDarkerRims)
{
    FluidCanvas c(64, 64);
    FluidEngineCPP& e = *c.engine;
    c.PlaceDrop(32, 32, 8, 0.5f, 200.0f, kBlue, 20.0f);
    const int initialWet = c.WetCells();
    // Taken before the first step, while all of the drop's pigment is still in the floating layer;
    // the settled total is measured against it at the end.
    const double pigment = c.Sum(e.mDensA.Current());

    // Between drying steps (every fourth) the wet area grows.
    c.Run(1);
    int wet = c.WetCells();
    for (int s = 1; s < 4; ++s) {
        c.Run(1);
        EXPECT_GT(c.WetCells(), wet) << "step " << s;
        wet = c.WetCells();
    }
    EXPECT_GT(wet, initialWet);

    c.Run(400);
    EXPECT_TRUE(e.IsDry());
    EXPECT_EQ(c.Sum(e.mMass.Current()), 0.0);
    // The pigment has to change layers rather than vanish: almost nothing is left floating, and
    // the settled sum matches the initial amount to one part in ten thousand.
    EXPECT_LT(c.Sum(e.mDensA.Current()), pigment * 1e-6);
    EXPECT_NEAR(c.Sum(e.mMidA.Current()), pigment, pigment * 1e-4);

    // Edge darkening: the rim holds more settled pigment than the middle.
    const float* mid = e.mMidA.Current();
    // Scans the grid row through the drop's centre. Canvas cell 32 is grid cell 36 because of the
    // border of 4, and the loop covers the 64 canvas columns, so the rim is found wherever the
    // spreading stopped.
    float rim = 0.0f;
    for (int x = 4; x < 4 + 64; ++x)
        rim = std::max(rim, mid[c.Index(x, 36)]);
    const float centre = mid[c.Index(36, 36)];
    EXPECT_GT(centre, 0.0f);
    EXPECT_GT(rim, 1.5f * centre);
    // The settled colour is the drop's colour.
    const FluidCellRGB col = e.mMidRGB.Current()[c.Index(36, 36)];
    // The canvas holds a single colour, so mixing between cells can only bring rounding errors,
    // and half a colour level is enough room for them.
    EXPECT_NEAR(col.b, kBlue.b, 0.5f);
    EXPECT_NEAR(col.r, kBlue.r, 0.5f);
}

// One starting state for the invariant test. The name becomes the suffix of the test's name, so it
// must be unique and made of letters, digits and underscores; setup runs on a new canvas before
// the first step.
struct InvariantState {
    const char* name;
    std::function<void(FluidCanvas&)> setup;
};

class FluidInvariants : public ::testing::TestWithParam<InvariantState> {};

TEST_P(FluidInvariants, HoldAfterEveryStep)
{
    FluidCanvas c(48, 40);
    GetParam().setup(c);
    FluidEngineCPP& e = *c.engine;
    // Drying comes every fourth step, so 48 steps take in twelve of them, and checking after each
    // single step shows the first one that breaks a rule.
    for (int step = 0; step < 48; ++step) {
        c.Run(1);
        SCOPED_TRACE(step);
        for (std::int64_t i = 0; i < e.mCellCount; ++i) {
            ASSERT_GE(e.mMass.Current()[i], 0.0f);
            for (const FluidCellRGB* rgb : {&e.mDensRGB.Current()[i], &e.mMidRGB.Current()[i]})
                for (float v : {rgb->r, rgb->g, rgb->b}) {
                    ASSERT_GE(v, 0.0f);
                    // The small excess over 255 leaves room for float rounding when colours are
                    // mixed as weighted means.
                    ASSERT_LE(v, 255.001f);
                }
            ASSERT_LE(e.mpFlow[i], 255);
        }
        const unsigned char* px = c.image.GetPixels();
        // Premultiplied colour can't exceed its alpha. Compositing relies on this: over_white
        // would leave the 0 to 255 range otherwise.
        for (int i = 0; i < c.image.GetPixelCount(); ++i)
            for (int k = 0; k < 3; ++k)
                ASSERT_LE(px[i * 4 + k], px[i * 4 + 3]);
        ASSERT_TRUE(pairs_consistent(e));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fluid, FluidInvariants,
    ::testing::Values(
        InvariantState{"drop", [](FluidCanvas& c) { c.PlaceDrop(20, 20, 7, 1.0f, 150.0f, kBlue, 15.0f); }},
        InvariantState{"tilted_drops",
                       [](FluidCanvas& c) {
                           c.fluid.GetParams().tiltSpeedX = -0.004f;
                           c.fluid.GetParams().tiltSpeedY = 0.005f;
                           c.PlaceDrop(15, 12, 6, 3.0f, 300.0f, kRed, 5.0f);
                           c.PlaceDrop(30, 25, 5, 2.0f, 100.0f, kGreen, 0.0f);
                       }},
        InvariantState{"thick_paint",
                       [](FluidCanvas& c) { c.PlaceDrop(24, 20, 9, 2.0f, 4000.0f, kGreen, 2500.0f); }},
        InvariantState{"edge_and_stencil",
                       [](FluidCanvas& c) {
                           FluidEngineCPP& e = *c.engine;
                           for (int y = 0; y < e.mGridHeight; ++y)
                               e.mpStencils[c.Index(20, y)] = 0;
                           e.mpStencils[c.Index(24, 10)] = 128;
                           // Both drops reach over the canvas edge and PlaceDrop writes canvas
                           // cells only, so they are cut off there. The first covers canvas
                           // columns 0 to 10, grid columns 4 to 14, and so starts to the left of
                           // the stencil column at grid 20.
                           c.PlaceDrop(1, 20, 9, 5.0f, 200.0f, kRed, 0.0f);
                           c.PlaceDrop(46, 2, 6, 1.0f, 50.0f, kBlue, 30.0f);
                       }},
        InvariantState{"show_water_rewet",
                       [](FluidCanvas& c) {
                           c.fluid.GetParams().showWater = true;
                           FluidEngineCPP& e = *c.engine;
                           for (int y = 10; y < 30; ++y)
                               for (int x = 10; x < 30; ++x) {
                                   // The settled patch is given in grid cells 10 to 29, while the
                                   // drop below is in canvas coordinates and covers grid cells 14
                                   // to 34. Wet red paint therefore starts partly on settled green
                                   // and partly on bare cells.
                                   e.mMidA.Current()[c.Index(x, y)] = 400.0f;
                                   e.mMidRGB.Current()[c.Index(x, y)] = kGreen;
                               }
                           c.PlaceDrop(20, 20, 10, 8.0f, 10.0f, kRed, 0.0f);
                       }}),
    [](const ::testing::TestParamInfo<InvariantState>& info) { return std::string(info.param.name); });

TEST(FluidDrying, NeverAddsWaterAndConservesPigmentPerCell)
{
    for (bool dryAll : {false, true}) {
        for (float structure : {0.0f, 30.0f, 1500.0f}) {
            SCOPED_TRACE(testing::Message() << "dryAll " << dryAll << " structure " << structure);
            FluidCanvas c(24, 24);
            FluidEngineCPP& e = *c.engine;
            FluidParams& p = c.fluid.GetParams();
            p.mDryAllRequested = dryAll;
            // The seed is the same for each case, and the structure draws are made even when
            // structure is 0, so the six cases share their water, pigment and colours and differ
            // only in structure and the dry-all request.
            Lcg rng{7};
            for (std::int64_t i = 0; i < e.mCellCount; ++i) {
                // The first draw leaves about a fifth of the cells without water, so that dry
                // cells holding pigment are covered too; the second draw is made only for the wet
                // ones.
                e.mMass.Current()[i] = rng.Next() < 0.2f ? 0.0f : rng.Next() * 3.0f;
                e.mDensA.Current()[i] = rng.Next() * 500.0f;
                e.mDensS.Current()[i] = rng.Next() * structure;
                e.mMidA.Current()[i] = rng.Next() < 0.3f ? 0.0f : rng.Next() * 800.0f;
                e.mMidS.Current()[i] = rng.Next() * structure;
                e.mDensRGB.Current()[i] = FluidCellRGB{rng.Next() * 255, rng.Next() * 255, rng.Next() * 255};
                e.mMidRGB.Current()[i] = FluidCellRGB{rng.Next() * 255, rng.Next() * 255, rng.Next() * 255};
            }
            // The box bounds are inclusive and leave out the outer two-cell ring; the checks below
            // run over exactly these cells.
            e.mActiveBox = BoundingBox<int>(2, 2, e.mGridWidth - 3, e.mGridHeight - 3);
            // Reads the current arrays and writes the next ones. The pairs are not switched here,
            // so Current still holds the state before drying and Next the state after it.
            e.DryDensity(e.mMass.Next(), e.mMidRGB.Next(), e.mMidA.Next(), e.mMidS.Next(), e.mDensRGB.Next(),
                         e.mDensA.Next(), e.mDensS.Next(), e.mMass.Current(), e.mMidRGB.Current(),
                         e.mMidA.Current(), e.mMidS.Current(), e.mDensRGB.Current(), e.mDensA.Current(),
                         e.mDensS.Current());
            // The request holds for one pass: DryDensity clears it, or later steps would go on
            // drying everything.
            EXPECT_FALSE(p.mDryAllRequested);
            for (int y = 2; y <= e.mGridHeight - 3; ++y)
                for (int x = 2; x <= e.mGridWidth - 3; ++x) {
                    const std::int64_t i = c.Index(x, y);
                    ASSERT_LE(e.mMass.Next()[i], e.mMass.Current()[i]);
                    ASSERT_GE(e.mMass.Next()[i], 0.0f);
                    if (dryAll) {
                        ASSERT_EQ(e.mMass.Next()[i], 0.0f);
                    }
                    // Drying moves pigment between the floating and the settled layer of the same
                    // cell, in either direction, so neither layer is conserved alone but their sum
                    // is.
                    const float a0 = e.mDensA.Current()[i] + e.mMidA.Current()[i];
                    const float a1 = e.mDensA.Next()[i] + e.mMidA.Next()[i];
                    ASSERT_NEAR(a1, a0, 2e-4f * a0);
                    const float s0 = e.mDensS.Current()[i] + e.mMidS.Current()[i];
                    const float s1 = e.mDensS.Next()[i] + e.mMidS.Next()[i];
                    // With structure 0 the relative part of the tolerance is 0 and would demand
                    // exact equality; the absolute term allows a tiny remainder.
                    ASSERT_NEAR(s1, s0, 2e-4f * s0 + 1e-6f);
                    for (const FluidCellRGB* rgb : {&e.mDensRGB.Next()[i], &e.mMidRGB.Next()[i]})
                        for (float v : {rgb->r, rgb->g, rgb->b})
                            ASSERT_TRUE(v >= 0.0f && v <= 255.001f) << v;
                }
        }
    }
}

TEST(FluidDensityAdvection, ConservesWaterAndPigmentOverTheActiveBox)
{
    struct Case {
        const char* name;
        float speed;      // velocity components in -speed..speed
        int changeModulo; // cells with (x + 2y) % modulo == 0 are not simulated (0: all simulated)
    };
    for (const Case& k :
         {Case{"rest", 0.0f, 0}, Case{"flow", 0.6f, 0}, Case{"flow_partly_simulated", 0.6f, 3},
          Case{"fast", 1.7f, 4}, Case{"beyond_a_chunk", 9.0f, 4}}) {
        SCOPED_TRACE(k.name);
        FluidCanvas c(40, 36);
        FluidEngineCPP& e = *c.engine;
        Lcg rng{11};
        const BoundingBox<int> A(8, 8, 39, 35);
        e.mActiveBox = A;
        for (int y = 0; y < e.mGridHeight; ++y)
            for (int x = 0; x < e.mGridWidth; ++x) {
                const std::int64_t i = c.Index(x, y);
                // Stale sums from earlier steps must not shrink this step's pulls.
                e.mpRatioSum[i] = std::int64_t(rng.Next() * 3.0f * FluidEngineCPP::kRatioOne);
                // Paint and velocity are set only in grid cells 11 to 36 by 11 to 32. The margin
                // of three empty cells keeps paint away from the box's edge, so the sums over A
                // can be expected to match; a long pull that reaches beyond the inner cells finds
                // nothing to take.
                const bool inside = x >= A.x0 + 3 && x <= A.x1 - 3 && y >= A.y0 + 3 && y <= A.y1 - 3;
                if (!inside)
                    continue;
                e.mMass.Current()[i] = rng.Next() * 2.0f;
                e.mDensA.Current()[i] = rng.Next() * 300.0f;
                e.mDensS.Current()[i] = rng.Next() * 20.0f;
                e.mDensRGB.Current()[i] = FluidCellRGB{rng.Next() * 255, rng.Next() * 255, rng.Next() * 255};
                // The velocities go into the next array because that is the one passed to
                // AddVectDensity below.
                e.mUV.Next()[i] = FluidCellUV{(rng.Next() * 2 - 1) * k.speed, (rng.Next() * 2 - 1) * k.speed};
                // With modulo 3, cell (11, 11) gives 33 % 3 == 0 and is not simulated. Simulated
                // cells then lie beside cells that are not, and paint pulled across that border
                // must still be counted once.
                e.mpChangeMap[i] = (k.changeModulo && (x + 2 * y) % k.changeModulo == 0) ? 0 : 1;
            }
        e.AddVectDensity(e.mpFlow.get(), e.mpRatioSum.get(), e.mMass.Next(), e.mDensRGB.Next(),
                         e.mDensA.Next(), e.mDensS.Next(), e.mMass.Current(), e.mDensRGB.Current(),
                         e.mDensA.Current(), e.mDensS.Current(), e.mUV.Next(), e.mpChangeMap.get());
        // Adds up in double over the box, so that the test's own rounding stays far below the
        // tolerance of two parts in a million.
        auto sum = [&](const float* f) {
            double s = 0.0;
            for (int y = A.y0; y <= A.y1; ++y)
                for (int x = A.x0; x <= A.x1; ++x)
                    s += f[c.Index(x, y)];
            return s;
        };
        for (auto* pair : {&e.mMass, &e.mDensA, &e.mDensS}) {
            const double before = sum(pair->Current()), after = sum(pair->Next());
            EXPECT_NEAR(after, before, before * 2e-6);
        }
        // At rest each cell pulls only from itself with a ratio of 1, so the water must come
        // through bit for bit and not just nearly.
        if (k.speed == 0.0f) {
            for (int y = A.y0; y <= A.y1; ++y)
                for (int x = A.x0; x <= A.x1; ++x)
                    ASSERT_EQ(e.mMass.Next()[c.Index(x, y)], e.mMass.Current()[c.Index(x, y)]);
        }
        for (int y = A.y0; y <= A.y1; ++y)
            for (int x = A.x0; x <= A.x1; ++x) {
                const FluidCellRGB& rgb = e.mDensRGB.Next()[c.Index(x, y)];
                for (float v : {rgb.r, rgb.g, rgb.b})
                    ASSERT_TRUE(v >= 0.0f && v <= 255.001f) << v;
            }
        // The ring sink and the flow ring.
        EXPECT_EQ(e.mMass.Next()[c.Index(0, 5)], 0.0f);
        EXPECT_EQ(e.mpFlow[c.Index(5, 1)], 1);
    }
}

TEST(FluidDensityAdvection, KeptPigmentKeepsItsColour)
{
    FluidCanvas c(20, 20);
    FluidEngineCPP& e = *c.engine;
    e.mActiveBox = BoundingBox<int>(4, 4, 20, 20);
    const std::int64_t blue = c.Index(12, 12), red = c.Index(11, 12);
    e.mDensA.Current()[blue] = 90.0f;
    e.mDensRGB.Current()[blue] = FluidCellRGB{0, 0, 255};
    e.mDensA.Current()[red] = 10.0f;
    e.mDensRGB.Current()[red] = FluidCellRGB{255, 0, 0};
    e.mpChangeMap[blue] = 1;
    e.mpChangeMap[c.Index(13, 12)] = 1;
    // The cell to the right pulls all of the blue cell; the blue cell pulls 10% from its left.
    e.mUV.Next()[c.Index(13, 12)] = FluidCellUV{1.0f, 0.0f};
    e.mUV.Next()[blue] = FluidCellUV{0.1f, 0.0f};
    e.AddVectDensity(e.mpFlow.get(), e.mpRatioSum.get(), e.mMass.Next(), e.mDensRGB.Next(), e.mDensA.Next(),
                     e.mDensS.Next(), e.mMass.Current(), e.mDensRGB.Current(), e.mDensA.Current(),
                     e.mDensS.Current(), e.mUV.Next(), e.mpChangeMap.get());
    // blue: ratio sum 0.9 (itself) + 1 (right neighbour) > 1 keeps nothing and pulls 0.1 red + 0.9/1.9 blue.
    const FluidCellRGB& mixed = e.mDensRGB.Next()[blue];
    // The pull from the left brings 0.1 * 10 = 1 of red, while 0.9 / 1.9 * 90, about 42.6, of blue
    // stays, so the mix must be mostly blue with a trace of red.
    EXPECT_GT(mixed.b, mixed.r);
    EXPECT_GT(mixed.r, 0.0f);
    // A cell that keeps a large own amount and pulls almost nothing keeps its colour.
    FluidCanvas d(20, 20);
    FluidEngineCPP& f = *d.engine;
    f.mActiveBox = BoundingBox<int>(4, 4, 20, 20);
    f.mDensA.Current()[blue] = 90.0f;
    f.mDensRGB.Current()[blue] = FluidCellRGB{0, 0, 255};
    f.mDensRGB.Next()[blue] = FluidCellRGB{255, 255, 0}; // stale content of the next array
    f.mpChangeMap[blue] = 1;
    f.mUV.Next()[blue] = FluidCellUV{1.0f, 0.0f}; // pulls only from an empty cell
    f.AddVectDensity(f.mpFlow.get(), f.mpRatioSum.get(), f.mMass.Next(), f.mDensRGB.Next(), f.mDensA.Next(),
                     f.mDensS.Next(), f.mMass.Current(), f.mDensRGB.Current(), f.mDensA.Current(),
                     f.mDensS.Current(), f.mUV.Next(), f.mpChangeMap.get());
    // Blue and red are the channels in which the stale yellow differs from the right colour, so a
    // pass that left the old next value in place would fail both checks. No other cell pulls from
    // this one, so its 90 stays exact.
    EXPECT_EQ(f.mDensRGB.Next()[blue].b, 255.0f);
    EXPECT_EQ(f.mDensRGB.Next()[blue].r, 0.0f);
    EXPECT_EQ(f.mDensA.Next()[blue], 90.0f);
}

TEST(FluidSimulation, DryCanvasIsUnchangedBySteps)
{
    FluidCanvas c(40, 30);
    FluidEngineCPP& e = *c.engine;
    for (int y = 8; y < 20; ++y)
        for (int x = 6; x < 30; ++x) {
            // The amount differs from column to column, so paint shifted sideways by even one cell
            // would change the bytes.
            e.mMidA.Current()[c.Index(x, y)] = 50.0f + x;
            e.mMidRGB.Current()[c.Index(x, y)] = kRed;
            e.mMidS.Current()[c.Index(x, y)] = 12.0f;
            e.mpFlow[c.Index(x, y)] = 40;
        }
    e.InvalidateAll();
    c.Run(2);
    // Takes the state after two steps, so that work left over from InvalidateAll is done first.
    // Only the current arrays are compared: the pairs may switch as long as what they show stays
    // the same.
    const auto state = fluid_test::engine_bytes(e, true);
    const std::vector<unsigned char> pixels(c.image.GetPixels(),
                                            c.image.GetPixels() + c.image.GetByteCount());
    // Guards the comparison below, which an entirely blank picture would pass without proving
    // anything.
    EXPECT_GT(std::count_if(pixels.begin(), pixels.end(), [](unsigned char v) { return v != 0; }), 0);
    c.Run(30);
    EXPECT_EQ(fluid_test::engine_bytes(e, true), state);
    EXPECT_EQ(std::vector<unsigned char>(c.image.GetPixels(), c.image.GetPixels() + c.image.GetByteCount()),
              pixels);
    EXPECT_TRUE(e.IsDry());
}

TEST(FluidSimulation, TiltMakesPaintRunDownhill)
{
    for (float tilt : {0.0f, 0.005f}) {
        FluidCanvas c(48, 64);
        c.fluid.GetParams().tiltSpeedY = tilt;
        c.PlaceDrop(24, 20, 8, 3.0f, 200.0f, kBlue);
        const double y0 = center_of_mass_y(c);
        c.Run(80);
        // Some water must be left, or the centre of mass would be NaN.
        ASSERT_FALSE(c.engine->IsDry());
        const double moved = center_of_mass_y(c) - y0;
        if (tilt > 0.0f)
            EXPECT_GT(moved, 1.0) << "tilt " << tilt;
        else
            EXPECT_NEAR(moved, 0.0, 0.05);
    }
}

TEST(FluidSimulation, StepCanBeInterruptedOnAnyRow)
{
    // One thread, so that the n-th interrupt check is the same row in every run.
    const int threads = omp_get_max_threads();
    omp_set_num_threads(1);
    FluidCanvas base(36, 30);
    base.PlaceDrop(18, 15, 7, 2.0f, 200.0f, kBlue, 20.0f);
    base.fluid.GetParams().tiltSpeedX = 0.003f;
    base.Run(8); // some velocity; the next step index (8) dries and runs the full diffusion

    auto prepare = [&](FluidCanvas& c) { fluid_test::copy_canvas(base, c); };
    const auto before = fluid_test::engine_bytes(*base.engine, true);

    FluidCanvas full(36, 30);
    prepare(full);
    // The countdown is far too long to run out in one step. It serves as a counter: what is
    // missing from 2^40 afterwards is the number of interrupt checks a whole step makes.
    full.engine->RequestInterruptAfterChecks(std::int64_t(1) << 40);
    full.Run(1);
    const std::int64_t checks = (std::int64_t(1) << 40) - full.engine->GetInterruptCountdown();
    full.engine->RequestInterruptAfterChecks(0);
    const auto after = fluid_test::engine_bytes(*full.engine, true);
    ASSERT_GT(checks, 100);
    ASSERT_NE(after, before);

    // The current arrays of the velocity pair and of the seven pairs the drying group switches.
    const std::size_t uvBytes = std::size_t(full.engine->mCellCount) * 8;
    const std::size_t flowBytes = std::size_t(full.engine->mCellCount);
    // Cuts the dump by its layout in engine_bytes: 44 bytes per cell for the seven pairs, then 8
    // for the velocity and 1 for the flow. A change of order or cell size there has to be followed
    // here. The flow is in neither part, so it is not compared for a step that was cut short.
    auto dryPart = [&](const std::vector<unsigned char>& s) {
        return std::vector<unsigned char>(s.begin(), s.end() - std::ptrdiff_t(uvBytes + flowBytes));
    };
    auto uvPart = [&](const std::vector<unsigned char>& s) {
        return std::vector<unsigned char>(s.end() - std::ptrdiff_t(uvBytes + flowBytes),
                                          s.end() - std::ptrdiff_t(flowBytes));
    };
    std::vector<unsigned char> dried;
    int interrupted = 0;
    // Tries each check of the step as the stopping point, on a new copy of the same state, so that
    // no run inherits anything from the one before.
    for (std::int64_t k = 1; k <= checks; ++k) {
        FluidCanvas c(36, 30);
        prepare(c);
        c.engine->RequestInterruptAfterChecks(k);
        c.Run(1);
        const auto state = fluid_test::engine_bytes(*c.engine, true);
        ASSERT_TRUE(pairs_consistent(*c.engine)) << "check " << k;
        ASSERT_FALSE(c.engine->mInterruptRequested.load()) << "the request is consumed";
        if (state == after)
            continue; // stopped after the last check that could stop it
        ++interrupted;
        // A step that is cut short must not have switched the velocity pair, whichever row it
        // stopped on.
        ASSERT_EQ(uvPart(state), uvPart(before)) << "check " << k;
        if (dryPart(state) != dryPart(before)) {
            // Stopped after the drying group: always the same dried state.
            if (dried.empty())
                dried = dryPart(state);
            ASSERT_EQ(dryPart(state), dried) << "check " << k;
        }
        // The next step completes normally from the consistent state.
        c.engine->SetInterruptible(false);
        c.Run(1);
        for (std::int64_t i = 0; i < c.engine->mCellCount; ++i)
            ASSERT_GE(c.engine->mMass.Current()[i], 0.0f);
    }
    // Makes sure that the loop really cut steps short: if most requests came too late to matter,
    // the checks above would hardly have run.
    EXPECT_GT(interrupted, int(checks / 2));
    // At least one stop has to fall after the drying group, or the comparison of dried states
    // would have tested nothing.
    EXPECT_FALSE(dried.empty());
    omp_set_num_threads(threads);
}

TEST(FluidSimulation, ResultsDoNotDependOnTheThreadCount)
{
    const int threads = omp_get_max_threads();
    std::vector<unsigned char> reference, referencePixels;
    // Odd sizes split the rows unevenly. The program's team follows the free processors, so it may
    // take any size up to all of them and change between steps (0 here: a new size every step); its
    // rate trial runs one less, three quarters and half of that (14, 11 and 7 of 15).
    for (int n : {1, 2, 3, 4, 5, 7, 8, 11, 13, 14, 15, 16, parallel_team_size(), 0}) {
        omp_set_num_threads(n > 0 ? n : 1);
        FluidCanvas c(300, 260);
        c.fluid.GetParams().tiltSpeedX = 0.002f;
        c.fluid.GetParams().tiltSpeedY = 0.004f;
        c.PlaceDrop(38, 36, 30, 2.0f, 300.0f, kRed, 20.0f);
        // The drops lie near opposite corners so that their joint box is large: canvas columns 8
        // to 293 by rows 6 to 255, which is 286 * 250 = 71500 cells and above the 65536 asserted
        // below.
        c.PlaceDrop(258, 220, 35, 4.0f, 150.0f, kBlue, 0.0f);
        if (n > 0) {
            c.Run(13);
        } else {
            const int sizes[] = {7, 1, 16, 3, 12, 2};
            for (int step = 0; step < 13; ++step) {
                // Thirteen steps go through the six sizes twice and end on 7 again. Neighbouring
                // entries differ, so the team changes before each step after the first.
                omp_set_num_threads(sizes[step % 6]);
                c.Run(1);
            }
        }
        // Takes both arrays of each pair and the scratch buffers too, so a difference that has not
        // yet reached the current arrays or the picture is also found.
        const auto state = fluid_test::engine_bytes(*c.engine);
        const std::vector<unsigned char> pixels(c.image.GetPixels(),
                                                c.image.GetPixels() + c.image.GetByteCount());
        // The first run, with one thread, sets the reference for all later sizes, so 1 has to stay
        // at the head of the list.
        if (reference.empty()) {
            reference = state;
            referencePixels = pixels;
            ASSERT_GT(c.engine->mActiveBox.Width() * c.engine->mActiveBox.Height(), 65536);
        } else {
            // Compares inside EXPECT_TRUE so that a failure prints the thread count and not the
            // contents of two very large vectors.
            EXPECT_TRUE(state == reference) << n << " threads";
            EXPECT_TRUE(pixels == referencePixels) << n << " threads";
        }
    }
    omp_set_num_threads(threads);
}

TEST(FluidSimulation, PicturesOfDropsDrying)
{
    FluidCanvas flat(200, 140);
    flat.PlaceDrop(50, 50, 22, 1.0f, 250.0f, kBlue, 20.0f);
    flat.PlaceDrop(100, 80, 18, 1.5f, 400.0f, kRed, 20.0f);
    flat.PlaceDrop(150, 55, 25, 0.8f, 150.0f, kGreen, 5.0f);
    flat.PlaceDrop(120, 60, 10, 1.5f, 300.0f, kBlue, 20.0f); // runs into the red and green ones
    FluidCanvas tilted(120, 200);
    tilted.fluid.GetParams().tiltSpeedY = 0.005f;
    tilted.PlaceDrop(60, 40, 20, 3.0f, 300.0f, kRed, 10.0f);
    const QString dir = test_support::output_dir();
    int done = 0;
    for (int steps : {1, 20, 80, 400}) {
        // The step counts are totals, so each round runs only the difference: 1, 19, 60 and 320
        // steps on the same canvases.
        flat.Run(steps - done);
        tilted.Run(steps - done);
        done = steps;
        EXPECT_TRUE(
            over_white(flat.image).save(dir + QString("/fluid_drops_%1.png").arg(steps, 3, 10, QChar('0'))));
        // The step number is padded to three digits, as in 001 and 020, so the files sort in the
        // order of time. The pictures are for looking at; the test itself checks only that they
        // were saved and that the flat canvas ends up dry.
        EXPECT_TRUE(over_white(tilted.image)
                        .save(dir + QString("/fluid_drops_tilted_%1.png").arg(steps, 3, 10, QChar('0'))));
    }
    EXPECT_TRUE(flat.engine->IsDry());
}
