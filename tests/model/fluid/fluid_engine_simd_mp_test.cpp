#include "model/fluid/fluid_engine_simd_mp.h"

#include "core/parallel_team.h"
#include "core/random_generator.h"
#include "fluid_test_util.h"
#include "model/fluid/fluid.h"
#include "model/fluid/fluid_engine_cpp.h"
#include "model/fluid/fluid_params.h"
#include "model/fluid/layer_fluid.h"
#include "model/image/image.h"
#include "support/test_support.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {

using LT = FluidEngine_LayerType;

struct Rgb {
    float r, g, b;
};

// The SIMD engine on its canvas.
struct SimdCanvas : fluid_test::EngineCanvas<FluidEngineSimdMP> {
    using EngineCanvas::EngineCanvas;

    FluidParams& Params() { return fluid.GetParams(); }

    // A round drop as a brush lays it, reported through the changed box. Canvas coordinates.
    void PlaceDrop(float cx, float cy, float radius, float water, float pigment, Rgb color, float s = 0.0f)
    {
        FluidEngineSimdMP& e = *engine;
        BoundingBox<int> box;
        for (int y = 0; y < e.mHeight; ++y) {
            for (int x = 0; x < e.mWidth; ++x) {
                const float dx = float(x) - cx, dy = float(y) - cy;
                if (dx * dx + dy * dy > radius * radius)
                    continue;
                const std::int64_t c = e.Cell(x, y);
                e.mMass.get()[c] += water;
                e.mDensA.get()[c] += pigment;
                e.mDensS.get()[c] += s;
                e.mDensR.get()[c] = color.r;
                e.mDensG.get()[c] = color.g;
                e.mDensB.get()[c] = color.b;
                e.mFlow.get()[c] = 1.0f;
                box.Add(x + e.mBorder[0], y + e.mBorder[2]);
            }
        }
        e.AddChangedBox(box.x0, box.y0, box.x1, box.y1);
        e.AddChangedBoxToActiveBox();
    }

    // A paper relief that is the same for every run.
    void RoughPaper(std::uint32_t seed)
    {
        RandomGenerator random(seed);
        for (std::int64_t i = 0; i < engine->mCellCount; ++i)
            engine->mPaper.get()[i] = float(random.Next() % 256 - 128);
    }

    double CanvasSum(const FluidAlignedPlane<float>& plane) const
    {
        double s = 0.0;
        for (int y = 0; y < engine->mHeight; ++y)
            for (int x = 0; x < engine->mWidth; ++x)
                s += plane.get()[engine->Cell(x, y)];
        return s;
    }
    double GridSum(const FluidAlignedPlane<float>& plane) const
    {
        double s = 0.0;
        for (std::int64_t i = 0; i < engine->mCellCount; ++i)
            s += plane.get()[i];
        return s;
    }
    double Pigment() const { return GridSum(engine->mDensA) + GridSum(engine->mMidA); }
    double Water() const { return GridSum(engine->mMass); }
    int WetCells(float least = 0.0f) const
    {
        int n = 0;
        for (std::int64_t i = 0; i < engine->mCellCount; ++i)
            n += engine->mMass.get()[i] > least ? 1 : 0;
        return n;
    }
};

// Every plane, the image and the structure map, byte for byte.
std::vector<unsigned char> state_bytes(SimdCanvas& c)
{
    FluidEngineSimdMP& e = *c.engine;
    std::vector<unsigned char> out;
    const auto put = [&](const void* p, std::size_t bytes) {
        const auto* b = static_cast<const unsigned char*>(p);
        out.insert(out.end(), b, b + bytes);
    };
    for (int t = 0; t < LT::kCount; ++t) {
        const auto type = LT::Enum(t);
        put(e.GetLayer(type),
            std::size_t(e.mCellCount) * FluidEngine_CellType::Size(e.GetLayerCellType(type)));
    }
    put(c.image.GetPixels(), c.image.GetByteCount());
    put(c.structure.data(), c.structure.size() * sizeof(float));
    return out;
}

const Rgb kBlue{30.0f, 60.0f, 200.0f};
const Rgb kRed{210.0f, 40.0f, 30.0f};
const Rgb kYellow{230.0f, 200.0f, 20.0f};

struct ThreadGuard {
    int saved = omp_get_max_threads();
    ~ThreadGuard() { omp_set_num_threads(saved); }
};

} // namespace

TEST(FluidEngineSimdMP, GeometryPadsRowsToWholeVectorBlocks)
{
    Fluid fluid;
    const struct {
        int w, h, right, stride;
    } cases[] = {{16, 4, 16, 48}, {15, 4, 1, 32}, {17, 3, 15, 48}, {1, 1, 15, 32}, {0, 2, 16, 32}};
    for (const auto& k : cases) {
        FluidEngineSimdMP e(k.w, k.h, &fluid.GetParams());
        EXPECT_EQ(e.mBorder[0], 16);
        EXPECT_EQ(e.mBorder[1], k.right) << k.w;
        EXPECT_EQ(e.mBorder[2], 1);
        EXPECT_EQ(e.mBorder[3], 1);
        EXPECT_EQ(e.mGridWidth, k.stride) << k.w;
        EXPECT_EQ(e.mGridHeight, k.h + 2);
        EXPECT_EQ(e.mCellCount, std::int64_t(k.stride) * (k.h + 2));
        EXPECT_EQ(e.mCanvasBox, BoundingBox<int>(16, 1, k.w + 15, k.h));
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(e.mMass.get()) % 64, 0u);
    }
}

TEST(FluidEngineSimdMP, InterfaceOfANewEngine)
{
    SimdCanvas c(20, 10);
    FluidEngineSimdMP& e = *c.engine;
    EXPECT_EQ(e.GetTypeName(), "SimdMP");
    EXPECT_TRUE(e.IsDry());
    EXPECT_TRUE(e.IsUsable());
    const ColorAPremul none = e.GetColorAt(3, 4);
    EXPECT_EQ(none.r, 0);
    EXPECT_EQ(none.a, 0);
    std::vector<void*> seen;
    for (int t = 0; t < LT::kCount; ++t) {
        void* p = e.GetLayer(LT::Enum(t));
        ASSERT_NE(p, nullptr) << t; // structure and stencils have planes too
        for (void* q : seen)
            EXPECT_NE(p, q) << t;
        seen.push_back(p);
    }
    EXPECT_EQ(e.GetLayer(LT::Enum(19)), nullptr);
    EXPECT_EQ(e.GetLayerCellType(LT::ChangeMap), FluidEngine_CellType::Int32);
    EXPECT_EQ(e.GetLayerCellType(LT::Stencils), FluidEngine_CellType::UInt8);
    EXPECT_EQ(e.GetLayerCellType(LT::Flow), FluidEngine_CellType::Float);
    EXPECT_EQ(e.GetLayerCellType(LT::Paper), FluidEngine_CellType::Float);
    EXPECT_EQ(e.mStencils.get()[e.Cell(5, 5)], 255);
}

// Same start, 12 steps: 1, 2, 3, 5, 8 and 15 threads and the program's own team size (one fewer than
// the processors), the vector and the scalar loops, the tracked and the whole-canvas wet-area search
// must all give the same bytes.
TEST(FluidEngineSimdMP, BytesDoNotDependOnThreadsVectorsOrSearch)
{
    ThreadGuard guard;
    omp_set_dynamic(0);
    struct WideGuard {
        ~WideGuard() { FluidEngineSimdMP::SetWideVectorsAllowed(true); }
    } wideGuard;
    struct Variant {
        const char* name;
        float tiltY;
        float noise;
        int projectCycles;
        int spread;
    };
    const Variant variants[] = {{"plain", 0.003f, 0.0f, 1, 0},
                                {"jitter", 0.0f, 0.02f, 1, 0},
                                {"sweeps", -0.002f, 0.0f, 2, 0},
                                {"spread", 0.0f, 0.0f, 1, 1}};
    for (const int width : {64, 65, 63}) {
        for (const Variant& v : variants) {
            if (width != 64 && v.name != variants[0].name)
                continue;
            std::vector<unsigned char> reference;
            const struct {
                int threads;
                bool vectorized;
                bool fullScan;
            } runs[] = {{1, true, false},  {2, true, false},  {3, true, false},
                        {4, true, false},  {5, true, false},  {7, true, false},
                        {8, true, false},  {11, true, false}, {14, true, false},
                        {15, true, false}, {16, true, false}, {parallel_team_size(), true, false},
                        {0, true, false}, // the team follows the load: a new size every step
                        {1, false, false}, {2, false, true}};
            for (const auto& run : runs) {
                omp_set_num_threads(run.threads > 0 ? run.threads : 1);
                SimdCanvas c(width, 37);
                c.engine->SetVectorized(run.vectorized);
                c.engine->SetFullScan(run.fullScan);
                c.engine->SetParallelMinCells(0);
                FluidParams& p = c.Params();
                p.tiltSpeedY = v.tiltY;
                p.tiltSpeedX = 0.001f;
                p.velocityNoise = v.noise;
                p.projectCycles = v.projectCycles;
                p.massSpreadRadius = v.spread;
                p.massSpreadForce = v.spread ? 0.01f : 0.0f;
                c.RoughPaper(11);
                c.PlaceDrop(20.0f, 18.0f, 9.0f, 1.5f, 400.0f, kBlue, 20.0f);
                c.PlaceDrop(float(width) - 3.0f, 30.0f, 6.0f, 0.8f, 2500.0f, kRed, 5.0f);
                c.PlaceDrop(40.0f, 2.0f, 4.0f, 0.3f, 60.0f, kYellow);
                thread_random_generator().Seed(5);
                if (run.threads > 0) {
                    c.Run(12);
                } else {
                    const int sizes[] = {7, 1, 16, 3, 12, 2};
                    for (int step = 0; step < 12; ++step) {
                        omp_set_num_threads(sizes[step % 6]);
                        c.Run(1);
                    }
                }
                const std::vector<unsigned char> bytes = state_bytes(c);
                if (reference.empty())
                    reference = bytes;
                else
                    EXPECT_TRUE(bytes == reference)
                        << "width " << width << " " << v.name << " threads " << run.threads << " vectorized "
                        << run.vectorized << " full scan " << run.fullScan;
            }
        }
    }
}

TEST(FluidEngineSimdMP, DryCanvasStaysUnchanged)
{
    SimdCanvas c(40, 30);
    c.RoughPaper(3);
    c.engine->mMidA.get()[c.engine->Cell(4, 5)] = 300.0f; // settled paint, no water
    c.engine->mMidR.get()[c.engine->Cell(4, 5)] = 100.0f;
    c.Run(1);
    const std::vector<unsigned char> before = state_bytes(c);
    c.Run(9);
    EXPECT_TRUE(state_bytes(c) == before);
    EXPECT_TRUE(c.engine->mActiveBox.IsEmpty());
    EXPECT_TRUE(c.engine->GetLiveBox().IsEmpty());
}

// With drying off the transport moves paint and water without making or losing any, also where
// the paint runs against the canvas edges and out of the first and last rows.
TEST(FluidEngineSimdMP, TransportConservesPaintAndWater)
{
    for (const float tilt : {0.005f, -0.005f}) {
        SimdCanvas c(48, 32);
        FluidParams& p = c.Params();
        p.dryEnabled = false;
        p.tiltSpeedY = tilt;
        p.tiltSpeedX = tilt;
        c.RoughPaper(8);
        c.PlaceDrop(24.0f, 16.0f, 7.0f, 2.0f, 500.0f, kBlue, 10.0f);
        c.PlaceDrop(1.0f, 1.0f, 4.0f, 2.0f, 300.0f, kRed);
        c.PlaceDrop(46.0f, 30.0f, 4.0f, 2.0f, 300.0f, kYellow);
        const double pigment = c.Pigment(), water = c.Water();
        const double structure = c.GridSum(c.engine->mDensS) + c.GridSum(c.engine->mMidS);
        for (int s = 0; s < 60; ++s) {
            c.Run(1);
            ASSERT_NEAR(c.Pigment(), pigment, pigment * 1e-5) << "step " << s;
            ASSERT_NEAR(c.Water(), water, water * 1e-5) << "step " << s;
        }
        EXPECT_NEAR(c.GridSum(c.engine->mDensS) + c.GridSum(c.engine->mMidS), structure, structure * 1e-5);
        // Something moved: the test is not trivially true.
        EXPECT_GT(c.WetCells(), 0);
    }
}

TEST(FluidEngineSimdMP, WaterNeverNegativeAndDriesAway)
{
    SimdCanvas c(48, 40);
    c.Params().tiltSpeedY = 0.004f;
    c.RoughPaper(21);
    c.PlaceDrop(20.0f, 15.0f, 8.0f, 1.0f, 800.0f, kBlue);
    c.PlaceDrop(30.0f, 25.0f, 5.0f, 3.0f, 50.0f, kRed);
    double last = c.Water();
    for (int s = 0; s < 120; ++s) {
        c.Run(1);
        const double now = c.Water();
        EXPECT_LE(now, last * (1.0 + 1e-6)) << "step " << s;
        last = now;
        if (s % 10 != 0)
            continue;
        for (std::int64_t i = 0; i < c.engine->mCellCount; ++i)
            ASSERT_TRUE(c.engine->mMass.get()[i] >= 0.0f && c.engine->mDensA.get()[i] >= 0.0f &&
                        c.engine->mMidA.get()[i] >= 0.0f);
    }
    const double pigment = c.Pigment();
    c.engine->DryAll(); // steps once through the owner
    EXPECT_FALSE(c.Params().mDryAllRequested);
    EXPECT_LT(c.Water(), last * 0.01);
    EXPECT_GT(c.GridSum(c.engine->mMidA), c.GridSum(c.engine->mDensA) * 10.0);
    EXPECT_NEAR(c.Pigment(), pigment, pigment * 0.02);
}

TEST(FluidEngineSimdMP, TiltRunsDownhillAndDropsSpread)
{
    double centre[3];
    const float tilts[3] = {-0.005f, 0.0f, 0.005f};
    for (int k = 0; k < 3; ++k) {
        SimdCanvas c(40, 60);
        c.Params().tiltSpeedY = tilts[k];
        c.PlaceDrop(20.0f, 30.0f, 6.0f, 2.0f, 300.0f, kBlue);
        int wet = c.WetCells();
        for (int s = 0; s < 8; ++s) {
            c.Run(1);
            if (k == 1) {
                EXPECT_GE(c.WetCells(), wet) << "step " << s;
                wet = c.WetCells();
            }
        }
        c.Run(40);
        double sum = 0.0, sy = 0.0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 40; ++x) {
                const float m = c.engine->mMass.get()[c.engine->Cell(x, y)];
                sum += m;
                sy += double(m) * y;
            }
        centre[k] = sy / sum;
    }
    EXPECT_LT(centre[0], centre[1] - 0.02);
    EXPECT_GT(centre[2], centre[1] + 0.02);
}

TEST(FluidEngineSimdMP, PausedOrRenderOnlyStepsLeaveTheStateAlone)
{
    SimdCanvas c(32, 32);
    c.PlaceDrop(16.0f, 16.0f, 5.0f, 1.0f, 200.0f, kBlue);
    c.Run(3);
    FluidEngineSimdMP& e = *c.engine;
    const double water = c.Water();
    const std::vector<float> u(e.mU.get(), e.mU.get() + e.mCellCount);
    c.Params().mPaused = true;
    c.Run(5);
    EXPECT_EQ(c.Water(), water);
    EXPECT_TRUE(std::equal(u.begin(), u.end(), e.mU.get()));
    c.Params().mPaused = false;
    c.Run(5, FluidStepMode::RenderOnly);
    EXPECT_EQ(c.Water(), water);
    // A dry request still dries while paused.
    c.Params().mPaused = true;
    e.FastDry();
    EXPECT_LT(c.Water(), water * 0.01);
    EXPECT_TRUE(std::equal(u.begin(), u.end(), e.mU.get()));
}

TEST(FluidEngineSimdMP, InterruptedStepKeepsPaintAndGoesOn)
{
    SimdCanvas c(40, 40);
    c.Params().dryEnabled = false;
    c.Params().tiltSpeedY = 0.004f;
    c.PlaceDrop(20.0f, 20.0f, 8.0f, 1.5f, 300.0f, kBlue);
    c.Run(2);
    FluidEngineSimdMP& e = *c.engine;
    const double pigment = c.Pigment(), water = c.Water();
    e.SetInterruptible(true);
    for (const int checks : {1, 5, 30, 60}) {
        e.RequestInterruptAfterChecks(checks);
        EXPECT_FALSE(e.Step(e.mStepIndex, &c.image, FluidStepMode::Normal));
        e.mInterruptRequested.store(false);
        e.RequestInterruptAfterChecks(0);
        for (std::int64_t i = 0; i < e.mCellCount; ++i) {
            ASSERT_EQ(e.mTemp1.get()[i], 0.0f);
            ASSERT_EQ(e.mTemp2.get()[i], 0.0f);
        }
        EXPECT_NEAR(c.Pigment(), pigment, pigment * 1e-5);
        EXPECT_NEAR(c.Water(), water, water * 1e-5);
    }
    e.SetInterruptible(false);
    c.Run(10);
    EXPECT_NEAR(c.Pigment(), pigment, pigment * 1e-5);
    EXPECT_NEAR(c.Water(), water, water * 1e-5);
}

// A box whose state is larger than the caches is cleared past them; rows whose ends are not on
// whole vectors must be cleared to the last cell too, or the next step sees stale marks.
TEST(FluidEngineSimdMP, LargeStepBoxEndsWithoutMarksOrScratch)
{
    SimdCanvas c(531, 411);
    FluidEngineSimdMP& e = *c.engine;
    c.RoughPaper(4);
    for (int y = 0; y < e.mHeight; ++y)
        for (int x = 0; x < e.mWidth; ++x)
            e.mMass.get()[e.Cell(x, y)] = 0.5f;
    e.mChangedBox.Add(e.mCanvasBox);
    c.PlaceDrop(200.0f, 150.0f, 60.0f, 1.5f, 500.0f, kBlue, 10.0f);
    c.Run(2);
    ASSERT_GT(std::int64_t(e.mSnapshotBox.Width()) * e.mSnapshotBox.Height(), std::int64_t(200000));
    for (std::int64_t i = 0; i < e.mCellCount; ++i) {
        ASSERT_EQ(e.mChangeMap.get()[i], 0) << i;
        ASSERT_EQ(e.mTemp1.get()[i], 0.0f) << i;
        ASSERT_EQ(e.mTemp2.get()[i], 0.0f) << i;
    }
}

TEST(FluidEngineSimdMP, ClearKeepsPaperAndStencils)
{
    SimdCanvas c(24, 12);
    c.RoughPaper(2);
    FluidEngineSimdMP& e = *c.engine;
    e.mStencils.get()[e.Cell(3, 3)] = 7;
    const std::vector<float> paper(e.mPaper.get(), e.mPaper.get() + e.mCellCount);
    c.PlaceDrop(10.0f, 6.0f, 4.0f, 1.0f, 100.0f, kRed, 3.0f);
    c.Run(2);
    e.Clear();
    EXPECT_TRUE(std::equal(paper.begin(), paper.end(), e.mPaper.get()));
    EXPECT_EQ(e.mStencils.get()[e.Cell(3, 3)], 7);
    EXPECT_TRUE(e.IsDry());
    EXPECT_EQ(c.Pigment(), 0.0);
    EXPECT_EQ(c.CanvasSum(e.mFlow), 0.0);
}

// The outer canvas rows and columns are paper like any other: the border frame lies outside them.
TEST(FluidEngineSimdMP, EdgeRowsKeepTheirPaint)
{
    SimdCanvas c(20, 10);
    FluidEngineSimdMP& e = *c.engine;
    for (const auto& xy : {std::pair<int, int>{0, 0}, {19, 9}, {5, 0}, {7, 9}}) {
        e.mMidA.get()[e.Cell(xy.first, xy.second)] = 500.0f;
        e.mMidR.get()[e.Cell(xy.first, xy.second)] = 90.0f;
    }
    c.PlaceDrop(5.0f, 0.0f, 2.0f, 1.0f, 100.0f, kBlue);
    c.Run(8);
    EXPECT_GT(e.mMidA.get()[e.Cell(0, 0)], 499.0f);
    EXPECT_GT(e.mMidA.get()[e.Cell(19, 9)], 499.0f);
    EXPECT_GT(e.mMidA.get()[e.Cell(7, 9)], 499.0f);
    EXPECT_GT(c.Pigment(), 2000.0);
    EXPECT_EQ(e.mFlow.get()[e.Cell(0, 0) - 1], 1.0f); // the border itself
}

TEST(FluidEngineSimdMP, ProjectionRemovesDivergence)
{
    // A block of marked cells at rest but for U = 1 at one cell: pressures -0.25 and +0.25 beside it,
    // and the cell keeps 0.75.
    SimdCanvas c(16, 8);
    FluidEngineSimdMP& e = *c.engine;
    c.Params().projectForce = 1.0f;
    e.mActiveBox = BoundingBox<int>(16 + 2, 1 + 2, 16 + 12, 1 + 5);
    for (int y = 2; y <= 5; ++y)
        for (int x = 2; x <= 12; ++x) {
            e.mChangeMap.get()[e.Cell(x, y)] = 1;
            e.mFlow.get()[e.Cell(x, y)] = 1.0f;
        }
    for (const bool vec : {true, false}) {
        e.SetVectorized(vec);
        std::fill(e.mU.get(), e.mU.get() + e.mCellCount, 0.0f);
        std::fill(e.mV.get(), e.mV.get() + e.mCellCount, 0.0f);
        e.mU.get()[e.Cell(7, 3)] = 1.0f;
        e.ProjectVelocity();
        EXPECT_EQ(e.mTemp1.get()[e.Cell(6, 3)], -0.25f);
        EXPECT_EQ(e.mTemp1.get()[e.Cell(8, 3)], 0.25f);
        EXPECT_EQ(e.mU.get()[e.Cell(7, 3)], 0.75f);
    }
}

TEST(FluidEngineSimdMP, DrainedCellSettlesItsPigment)
{
    SimdCanvas c(16, 8);
    FluidEngineSimdMP& e = *c.engine;
    const std::int64_t i = e.Cell(4, 4);
    e.mActiveBox = BoundingBox<int>(16, 1, 31, 8);
    e.mDensA.get()[i] = 5.0f;
    e.mMidA.get()[i] = 2.0f;
    e.mMidR.get()[i] = 77.0f;
    e.DryDensity();
    EXPECT_EQ(e.mDensA.get()[i], 0.0f);
    EXPECT_EQ(e.mMidA.get()[i], 7.0f);
    EXPECT_EQ(e.mMidR.get()[i], 77.0f);
}

TEST(FluidEngineSimdMP, UndoSnapshotBoxCoversTheStep)
{
    SimdCanvas c(64, 64);
    c.Run(2);
    c.engine->ResetSnapshotBox();
    c.PlaceDrop(30.0f, 40.0f, 3.0f, 1.0f, 100.0f, kBlue);
    c.Run(1);
    const BoundingBox<int> box = c.engine->EngineToCanvasBox(c.engine->mSnapshotBox);
    ASSERT_FALSE(box.IsEmpty());
    EXPECT_LE(box.x0, 27);
    EXPECT_GE(box.x1, 33);
    EXPECT_LE(box.y0, 37);
    EXPECT_GE(box.y1, 43);
    EXPECT_GT(box.x0, 10);
    EXPECT_LT(box.y1, 60);
}

// Settled paint goes plain -> SIMD -> plain without a change, and a wet drop goes on flowing.
TEST(FluidEngineSimdMP, StateRoundTripWithThePlainEngine)
{
    fluid_test::FluidCanvas plain(37, 21);
    FluidEngineCPP& pe = *plain.engine;
    RandomGenerator random(4);
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 37; ++x) {
            const std::int64_t i = plain.Index(x + 4, y + 4);
            pe.mMidA.Current()[i] = float(random.Next() % 3001);
            pe.mMidRGB.Current()[i] = FluidCellRGB{float(random.Next() % 256), float(random.Next() % 256),
                                                   float(random.Next() % 256)};
            pe.mMidS.Current()[i] = float(random.Next() % 50);
            pe.mpFlow[i] = std::uint8_t(random.Next() % 256);
            pe.mpPaper[i] = std::int8_t(random.Next() % 256 - 128);
            pe.mpStencils[i] = std::uint8_t(random.Next() % 2 ? 255 : random.Next() % 256);
        }

    Fluid fluid;
    FluidEngineSimdMP simd(5, 5, &fluid.GetParams());
    ASSERT_TRUE(simd.CopyStateFrom(&pe));
    ASSERT_EQ(simd.mWidth, 37);
    ASSERT_EQ(simd.mHeight, 21);
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 37; ++x) {
            const std::int64_t i = plain.Index(x + 4, y + 4);
            ASSERT_EQ(simd.mPaper.get()[simd.Cell(x, y)], float(pe.mpPaper[i]));
            ASSERT_EQ(simd.mMidA.get()[simd.Cell(x, y)], pe.mMidA.Current()[i]);
            ASSERT_EQ(simd.mMidG.get()[simd.Cell(x, y)], pe.mMidRGB.Current()[i].g);
        }

    fluid_test::FluidCanvas back(37, 21);
    ASSERT_TRUE(simd.CopyStateTo(back.engine.get()));
    FluidEngineCPP& be = *back.engine;
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 37; ++x) {
            const std::int64_t i = plain.Index(x + 4, y + 4);
            ASSERT_EQ(be.mMidA.Current()[i], pe.mMidA.Current()[i]);
            ASSERT_EQ(be.mMidRGB.Current()[i].r, pe.mMidRGB.Current()[i].r);
            ASSERT_EQ(be.mMidRGB.Current()[i].g, pe.mMidRGB.Current()[i].g);
            ASSERT_EQ(be.mMidRGB.Current()[i].b, pe.mMidRGB.Current()[i].b);
            ASSERT_EQ(be.mMidS.Current()[i], pe.mMidS.Current()[i]);
            ASSERT_EQ(be.mpFlow[i], pe.mpFlow[i]) << x << "," << y;
            ASSERT_EQ(be.mpPaper[i], pe.mpPaper[i]);
            ASSERT_EQ(be.mpStencils[i], pe.mpStencils[i]);
        }

    // Copying from itself is refused politely.
    EXPECT_TRUE(simd.CopyStateFrom(&simd));
}

TEST(FluidEngineSimdMP, RendersLikeThePlainEngine)
{
    fluid_test::FluidCanvas plain(33, 17);
    FluidEngineCPP& pe = *plain.engine;
    RandomGenerator random(9);
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 33; ++x) {
            const std::int64_t i = plain.Index(x + 4, y + 4);
            pe.mMidA.Current()[i] = float(random.Next() % 3200);
            pe.mMidRGB.Current()[i] = FluidCellRGB{float(random.Next() % 256), float(random.Next() % 256),
                                                   float(random.Next() % 256)};
            pe.mMidS.Current()[i] = float(random.Next() % 50);
        }
    pe.InvalidateAll();
    pe.RenderBlendAll(&plain.image);

    SimdCanvas c(33, 17);
    ASSERT_TRUE(c.engine->CopyStateFrom(&pe));
    c.Run(1);
    ASSERT_EQ(c.image.GetByteCount(), plain.image.GetByteCount());
    for (std::size_t i = 0; i < c.image.GetByteCount(); ++i)
        ASSERT_EQ(int(c.image.GetPixels()[i]), int(plain.image.GetPixels()[i])) << "byte " << i;
    EXPECT_TRUE(c.structure == plain.structure);
    // Premultiplied with alpha over transparency: what is under the layer shows through.
    int transparent = 0;
    for (int i = 0; i < c.image.GetPixelCount(); ++i)
        transparent += c.image.GetPixels()[i * 4 + 3] < 255 ? 1 : 0;
    EXPECT_GT(transparent, 0);
}

// With the water shown, a cell of water without pigment takes the flow colour channel for channel,
// in both engines alike.
TEST(FluidEngineSimdMP, ShownWaterTakesTheFlowColour)
{
    fluid_test::FluidCanvas plain(12, 6);
    SimdCanvas simd(12, 6);
    for (FluidParams* p : {&plain.fluid.GetParams(), &simd.Params()}) {
        p->showWater = true;
        p->flowColor = ColorA<unsigned char>(10, 60, 200, 255);
    }
    plain.PlaceDrop(6.0f, 3.0f, 2.0f, 2.0f, 0.0f, FluidCellRGB{30.0f, 60.0f, 200.0f});
    simd.PlaceDrop(6.0f, 3.0f, 2.0f, 2.0f, 0.0f, kBlue);
    plain.Run(1, FluidStepMode::RenderOnly);
    simd.Run(1, FluidStepMode::RenderOnly);
    const std::size_t at = (3 * 12 + 6) * 4;
    const unsigned char* px = simd.image.GetPixels() + at;
    EXPECT_GT(px[3], 0);
    // Blue, green, red in the proportions of the flow colour, premultiplied.
    EXPECT_LT(px[0], px[1]);
    EXPECT_LT(px[1], px[2]);
    EXPECT_LE(px[2], px[3]);
    EXPECT_NEAR(double(px[2]) / px[3], 200.0 / 255.0, 0.02);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(int(px[i]), int(plain.image.GetPixels()[at + std::size_t(i)])) << "channel " << i;
}

TEST(FluidEngineSimdMP, WetDropContinuesAfterAnEngineSwitch)
{
    fluid_test::FluidCanvas plain(48, 48);
    plain.fluid.GetParams().dryEnabled = false;
    plain.PlaceDrop(24.0f, 24.0f, 6.0f, 1.0f, 300.0f, FluidCellRGB{30.0f, 60.0f, 200.0f});
    plain.Run(3);

    SimdCanvas c(48, 48);
    c.Params().dryEnabled = false;
    ASSERT_TRUE(c.engine->CopyStateFrom(plain.engine.get()));
    const double pigment = c.Pigment(), water = c.Water();
    ASSERT_GT(water, 10.0);
    // Traces of water below the settling limit do not count.
    const int wet = c.WetCells(1e-6f);
    c.Run(20);
    EXPECT_NEAR(c.Pigment(), pigment, pigment * 1e-5);
    EXPECT_NEAR(c.Water(), water, water * 1e-5);
    EXPECT_GE(c.WetCells(1e-6f), wet);
}

// The paper's height shapes how fast a wash dries: its hollows dry first and hold more of the
// pigment, its peaks stay wet longest, and no height makes water. A wash dried on the default paper
// so shows the paper as grain.
TEST(FluidEngineSimdMP, WashDriesGrainedByThePaper)
{
    SimdCanvas c(120, 120);
    FluidEngineSimdMP& e = *c.engine;
    const QString paper = test_support::source_path("resources/install/Papers/Aquarelle.png");
    c.Params().mPaperFilename = paper.toStdString();
    e.LoadPaper();
    c.PlaceDrop(60.0f, 60.0f, 50.0f, 1.0f, 300.0f, kBlue);

    // One drying pass over the wash: every cell loses water, the hollows more than the peaks.
    const std::vector<float> before(e.mMass.get(), e.mMass.get() + e.mCellCount);
    e.DryDensity();
    double lowLoss = 0.0, highLoss = 0.0;
    int low = 0, high = 0;
    for (int y = 30; y < 90; ++y)
        for (int x = 30; x < 90; ++x) {
            const std::int64_t i = e.Cell(x, y);
            ASSERT_LE(e.mMass.get()[i], before[std::size_t(i)]) << x << "," << y;
            const float h = e.mPaper.get()[i];
            if (h < -64.0f) {
                lowLoss += before[std::size_t(i)] - e.mMass.get()[i];
                ++low;
            } else if (h > 32.0f) {
                highLoss += before[std::size_t(i)] - e.mMass.get()[i];
                ++high;
            }
        }
    ASSERT_GT(low, 0);
    ASSERT_GT(high, 0);
    EXPECT_GT(lowLoss / low, 1.3 * (highLoss / high)) << "the hollows dry no faster than the peaks";

    for (int s = 0; s < 1500 && c.Water() > 1e-3; ++s)
        c.Run(1);
    e.DryAll();
    // The settled pigment inside the wash, away from its rim, against the paper's height.
    double sum = 0.0, squares = 0.0, h = 0.0, hh = 0.0, ah = 0.0;
    int n = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 120; ++x) {
            if ((x - 60) * (x - 60) + (y - 60) * (y - 60) > 30 * 30)
                continue;
            const std::int64_t i = e.Cell(x, y);
            const double a = e.mMidA.get()[i] + e.mDensA.get()[i], p = e.mPaper.get()[i];
            sum += a;
            squares += a * a;
            h += p;
            hh += p * p;
            ah += a * p;
            ++n;
        }
    const double mean = sum / n, variance = squares / n - mean * mean;
    const double hMean = h / n, hVariance = hh / n - hMean * hMean;
    const double correlation = (ah / n - mean * hMean) / std::sqrt(variance * hVariance);
    std::printf("dried wash: mean %.1f, variation %.3f of it, correlation with the paper %.2f\n", mean,
                std::sqrt(variance) / mean, correlation);
    EXPECT_GT(mean, 50.0);
    EXPECT_GE(std::sqrt(variance) / mean, 0.15) << "the dried wash hardly shows the paper";
    EXPECT_LE(correlation, -0.5) << "the hollows do not hold the pigment";
}

// The paper's scale and offset in the drying draw its relief out and nothing else: on a flat paper the
// same drops dry to the same state as at a scale of 1.
TEST(FluidEngineSimdMP, FlatPaperDriesAsAtScaleOne)
{
    SimdCanvas now(64, 48), before(64, 48);
    before.Params().paperDryScale = 1.0f;
    before.Params().paperDryOffset = 0.0f;
    ASSERT_NE(now.Params().paperDryScale, 1.0f);
    for (SimdCanvas* c : {&now, &before}) {
        c->PlaceDrop(20.0f, 20.0f, 9.0f, 1.5f, 400.0f, kBlue);
        c->PlaceDrop(45.0f, 30.0f, 6.0f, 0.4f, 900.0f, kRed);
        thread_random_generator().Seed(3);
        c->Run(80);
    }
    // The same up to the last bits of the float arithmetic.
    const FluidEngineSimdMP &a = *now.engine, &b = *before.engine;
    for (const auto plane :
         {&FluidEngineSimdMP::mMass, &FluidEngineSimdMP::mDensA, &FluidEngineSimdMP::mMidA}) {
        double most = 0.0;
        for (std::int64_t i = 0; i < a.mCellCount; ++i)
            most = std::max(most, double(std::fabs((a.*plane).get()[i] - (b.*plane).get()[i])) /
                                      std::max(1.0, double(std::fabs((b.*plane).get()[i]))));
        EXPECT_LT(most, 1e-4);
    }
    EXPECT_GT(now.Water(), 1.0);
}

TEST(FluidEngineSimdMP, WetAllRaisesFlowWhereThePaperIsLow)
{
    SimdCanvas c(16, 4);
    FluidEngineSimdMP& e = *c.engine;
    e.mPaper.get()[e.Cell(1, 1)] = -128.0f;
    e.mPaper.get()[e.Cell(2, 1)] = 127.0f;
    e.mFlow.get()[e.Cell(3, 1)] = 0.9f;
    e.mPaper.get()[e.Cell(3, 1)] = 127.0f;
    e.WetAll();
    EXPECT_EQ(e.mFlow.get()[e.Cell(1, 1)], 1.0f);
    EXPECT_EQ(e.mFlow.get()[e.Cell(2, 1)], 0.0f);
    EXPECT_EQ(e.mFlow.get()[e.Cell(3, 1)], 0.9f);
    EXPECT_EQ(e.mChangeMap.get()[e.Cell(15, 3)], 1);
}

TEST(FluidEngineSimdMP, PictureOfDropsNextToThePlainEngine)
{
    ThreadGuard guard;
    omp_set_num_threads(2);
    const int w = 192, h = 144;
    const struct {
        float x, y, r, water, pigment;
        Rgb color;
    } drops[] = {{50, 45, 18, 1.0f, 600.0f, kBlue},
                 {112, 60, 22, 1.5f, 300.0f, kRed},
                 {82, 98, 15, 0.8f, 1500.0f, kYellow},
                 {150, 105, 10, 2.0f, 900.0f, kBlue}};
    SimdCanvas c(w, h);
    fluid_test::FluidCanvas plain(w, h);
    c.RoughPaper(17);
    for (const auto& d : drops) {
        c.PlaceDrop(d.x, d.y, d.r, d.water, d.pigment, d.color, 10.0f);
        plain.PlaceDrop(d.x, d.y, d.r, d.water, d.pigment, FluidCellRGB{d.color.r, d.color.g, d.color.b},
                        10.0f);
    }
    c.Params().tiltSpeedY = 0.002f;
    plain.fluid.GetParams().tiltSpeedY = 0.002f;
    c.Run(100);
    plain.Run(100);

    const auto save = [&](const Image& image, const char* name) {
        QImage paint(image.GetPixels(), image.GetWidth(), image.GetHeight(),
                     QImage::Format_ARGB32_Premultiplied);
        QImage sheet(image.GetWidth(), image.GetHeight(), QImage::Format_ARGB32_Premultiplied);
        sheet.fill(Qt::white);
        QPainter painter(&sheet);
        painter.drawImage(0, 0, paint);
        painter.end();
        const QString path = test_support::output_dir() + "/" + name;
        EXPECT_TRUE(sheet.save(path)) << path.toStdString();
    };
    save(c.image, "fluid_engine_simd_mp_drops.png");
    save(plain.image, "fluid_engine_simd_mp_drops_plain.png");

    // Paint shows where the drops were, and the paper around stays clear.
    const unsigned char* px = c.image.GetPixels();
    EXPECT_GT(px[(45 * w + 50) * 4 + 3], 0);
    EXPECT_EQ(px[(5 * w + 5) * 4 + 3], 0);
}

TEST(FluidEngineSimdMP, FluidLayerLoadsAndStores)
{
    const int w = 21, h = 13;
    LayerFluid layer(w, h, 1);
    RandomGenerator random(12);
    for (int i = 0; i < w * h; ++i) {
        layer.mpFlow[i] = std::uint8_t(random.Next() % 256);
        layer.mpMidA[i] = float(random.Next() % 3000);
        layer.mpStructure[i] = float(random.Next() % 40);
        unsigned char* px = layer.GetImage()->GetPixels() + i * 4;
        px[0] = px[1] = px[2] = px[3] = 255;
        px[2] = std::uint8_t(random.Next() % 256);
    }
    SimdCanvas c(w, h);
    FluidEngineSimdMP& e = *c.engine;
    c.PlaceDrop(5.0f, 5.0f, 3.0f, 1.0f, 50.0f, kBlue);
    ASSERT_TRUE(e.LoadFromLayerFluid(&layer));
    EXPECT_TRUE(e.IsDry());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int i = y * w + x;
            ASSERT_EQ(e.mMidA.get()[e.Cell(x, y)], layer.mpMidA[i]);
            ASSERT_EQ(e.mMidS.get()[e.Cell(x, y)], layer.mpStructure[i]);
            ASSERT_EQ(e.mMidR.get()[e.Cell(x, y)], float(layer.GetImage()->GetPixels()[i * 4 + 2]));
            ASSERT_EQ(e.mDensA.get()[e.Cell(x, y)], 0.0f);
        }

    LayerFluid out(w, h, 2);
    e.mDensA.get()[e.Cell(2, 3)] = 7.0f; // carried pigment is stored as settled
    ASSERT_TRUE(e.StoreToLayerFluid(&out));
    for (int i = 0; i < w * h; ++i) {
        ASSERT_EQ(out.mpFlow[i], layer.mpFlow[i]);
        ASSERT_EQ(out.mpMidA[i], layer.mpMidA[i] + (i == 3 * w + 2 ? 7.0f : 0.0f));
    }
    LayerFluid wrong(w + 1, h, 3);
    EXPECT_FALSE(e.StoreToLayerFluid(&wrong));
    EXPECT_FALSE(e.LoadFromLayerFluid(&wrong));
}

// A grid too large for the array limit: the old planes stay, the engine refuses to step until a
// later allocation succeeds, and a state copy reports the failure.
TEST(FluidEngineSimdMP, FailedAllocationLeavesNoMixedGrids)
{
    SimdCanvas c(20, 10);
    FluidEngineSimdMP& e = *c.engine;
    c.PlaceDrop(5.0f, 5.0f, 3.0f, 1.0f, 50.0f, kBlue);
    float* mass = e.mMass.get();
    // 32 cells a row times 20000002 rows is above the limit; the base geometry is not.
    e.Resize(1, 20000000);
    EXPECT_THROW(e.Allocate(), std::bad_array_new_length);
    EXPECT_FALSE(e.IsUsable());
    EXPECT_EQ(e.mMass.get(), mass);
    EXPECT_EQ(e.GetLayer(LT::Mass), nullptr);
    EXPECT_FALSE(e.Step(1, &c.image, FluidStepMode::Normal));
    e.Clear();
    e.WetAll();

    fluid_test::FluidCanvas plain(4, 4);
    plain.engine->Resize(1, 20000000);
    EXPECT_FALSE(e.CopyStateFrom(plain.engine.get()));

    e.Resize(20, 10);
    ASSERT_TRUE(e.Allocate());
    EXPECT_TRUE(e.IsUsable());
    EXPECT_TRUE(e.IsDry());
    c.Run(2);
}

// Drying sees its left and upper neighbours already dried. The vector loops on several threads must
// give the scalar sweep's bytes, and an interrupt must leave what a serial sweep stopped at some row
// leaves: whole rows dried above it, untouched rows below.
TEST(FluidEngineSimdMP, DryingOnThreadsStopsBetweenWholeRows)
{
    ThreadGuard guard;
    omp_set_dynamic(0);
    // Rows of several runs of cells, so that rows overlap in time; bands of rows that end short of a
    // whole band, and rows of one run.
    struct Size {
        int w, h;
    };
    for (const Size size : {Size{301, 40}, Size{301, 43}, Size{37, 27}}) {
        const int w = size.w, h = size.h;
        // Pigment amounts around 10, so that the neighbour count changes as the cells dry.
        const auto make = [&](bool vectorized) {
            auto c = std::make_unique<SimdCanvas>(w, h);
            FluidEngineSimdMP& e = *c->engine;
            c->RoughPaper(7);
            RandomGenerator random(9);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const std::int64_t i = e.Cell(x, y);
                    e.mMass.get()[i] = 0.05f + float(random.Next() % 100) * 0.01f;
                    e.mDensA.get()[i] = 9.0f + float(random.Next() % 200) * 0.01f;
                    e.mMidA.get()[i] = float(random.Next() % 50);
                    e.mDensR.get()[i] = float(random.Next() % 256);
                    e.mMidR.get()[i] = float(random.Next() % 256);
                    e.mFlow.get()[i] = 1.0f;
                }
            c->Params().dryme = 0.01f;
            e.mActiveBox = e.mCanvasBox;
            e.SetParallelMinCells(0);
            e.SetVectorized(vectorized);
            return c;
        };
        const auto planes = [](FluidEngineSimdMP& e) {
            return std::vector<const FluidAlignedPlane<float>*>{&e.mMass,  &e.mFlow,  &e.mDensR, &e.mDensG,
                                                                &e.mDensB, &e.mDensA, &e.mDensS, &e.mMidR,
                                                                &e.mMidG,  &e.mMidB,  &e.mMidA,  &e.mMidS};
        };
        const auto rowEqual = [&](FluidEngineSimdMP& a, FluidEngineSimdMP& b, int y) {
            const auto pa = planes(a), pb = planes(b);
            for (std::size_t k = 0; k < pa.size(); ++k)
                if (std::memcmp(pa[k]->get() + a.Cell(0, y), pb[k]->get() + b.Cell(0, y),
                                sizeof(float) * w) != 0)
                    return false;
            return true;
        };

        omp_set_num_threads(1);
        // The reference is the scalar sweep on one thread.
        auto original = make(false);
        auto dried = make(false);
        dried->engine->DryDensity();
        for (int y = 0; y < h; ++y)
            ASSERT_FALSE(rowEqual(*original->engine, *dried->engine, y)) << y;

        for (const int threads : {2, 3, 5, 8, 15}) {
            for (const int checks : {0, 1, 6, 23}) {
                omp_set_num_threads(threads);
                auto c = make(true);
                FluidEngineSimdMP& e = *c->engine;
                e.SetInterruptible(true);
                e.RequestInterruptAfterChecks(checks);
                e.DryDensity();
                int first = 0;
                while (first < h && rowEqual(e, *dried->engine, first))
                    ++first;
                if (checks == 0)
                    EXPECT_EQ(first, h) << threads;
                else
                    EXPECT_LT(first, h) << threads << " " << checks;
                for (int y = first; y < h; ++y)
                    EXPECT_TRUE(rowEqual(e, *original->engine, y))
                        << w << "x" << h << " " << threads << " " << checks << " row " << y;
            }
        }
    }
}

// The transport takes its demand sums either from each source's 3 x 3 askers or, where a far trace
// reaches, from askers scattering into bands; both must give the scalar sweep's bytes, also when a
// few fast cells sit among slow ones.
TEST(FluidEngineSimdMP, TransportWithSlowAndFarTracesMatchesTheScalarSweep)
{
    ThreadGuard guard;
    omp_set_dynamic(0);
    const int w = 70, h = 90;
    // The whole canvas, or a box inside it whose end rows trace past it.
    const auto run = [&](bool vectorized, int threads, float fast, bool inner) {
        omp_set_num_threads(threads);
        auto c = std::make_unique<SimdCanvas>(w, h);
        FluidEngineSimdMP& e = *c->engine;
        e.SetVectorized(vectorized);
        e.SetParallelMinCells(0);
        const BoundingBox<int> canvas = e.mCanvasBox;
        const BoundingBox<int> box =
            inner ? BoundingBox<int>(canvas.x0 + 6, canvas.y0 + 12, canvas.x0 + 61, canvas.y1 - 14) : canvas;
        RandomGenerator random(21);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::int64_t i = e.Cell(x, y);
                const int gx = e.mCanvasBox.x0 + x, gy = e.mCanvasBox.y0 + y;
                const bool in = gx >= box.x0 && gx <= box.x1 && gy >= box.y0 && gy <= box.y1;
                e.mChangeMap.get()[i] = !in || (x % 13 == 5 && y % 7 == 3) ? 0 : 1;
                e.mMass.get()[i] = 0.2f + float(random.Next() % 100) * 0.01f;
                e.mDensA.get()[i] = float(random.Next() % 300);
                e.mDensS.get()[i] = float(random.Next() % 30);
                e.mDensR.get()[i] = float(random.Next() % 256);
                e.mDensG.get()[i] = float(random.Next() % 256);
                e.mDensB.get()[i] = float(random.Next() % 256);
                e.mU.get()[i] = float(int(random.Next() % 161) - 80) * 0.01f;
                e.mV.get()[i] = float(int(random.Next() % 161) - 80) * 0.01f;
            }
        // Fast cells near the top and at the left edge; traces leaving the canvas at the bottom.
        e.mV.get()[e.Cell(30, 10)] = fast;
        e.mU.get()[e.Cell(0, 11)] = fast;
        e.mV.get()[e.Cell(40, h - 1)] = -3.0f;
        e.mV.get()[e.Cell(30, 13)] = -fast;
        e.mActiveBox = box;
        e.AddVectDensity();
        return c;
    };
    for (const bool inner : {false, true})
        for (const float fast : {0.5f, 2.5f, 40.0f}) {
            auto reference = run(false, 1, fast, inner);
            for (const int threads : {1, 3, 8}) {
                auto c = run(true, threads, fast, inner);
                for (const auto plane :
                     {&FluidEngineSimdMP::mDensR, &FluidEngineSimdMP::mDensG, &FluidEngineSimdMP::mDensB,
                      &FluidEngineSimdMP::mDensA, &FluidEngineSimdMP::mDensS, &FluidEngineSimdMP::mMass,
                      &FluidEngineSimdMP::mTemp1, &FluidEngineSimdMP::mTemp2}) {
                    const FluidAlignedPlane<float>& a = (*c->engine).*plane;
                    const FluidAlignedPlane<float>& b = (*reference->engine).*plane;
                    EXPECT_EQ(std::memcmp(a.get(), b.get(), a.size() * sizeof(float)), 0)
                        << "fast " << fast << " threads " << threads << " inner " << inner;
                }
            }
        }
}

// Where the processor has eight-cell loops, they must give the bytes of the four-cell loops and of
// the scalar sweep: slow traces that start next to their cell, fast ones that reach further, closed
// stencils, and every row tail width.
TEST(FluidEngineSimdMP, EightCellLoopsGiveTheFourCellBytes)
{
    ThreadGuard guard;
    omp_set_dynamic(0);
    struct WideGuard {
        ~WideGuard() { FluidEngineSimdMP::SetWideVectorsAllowed(true); }
    } wideGuard;
    struct Variant {
        const char* name;
        float tilt;
        float depth;
    };
    const Variant variants[] = {{"slow", 0.001f, 1.0f}, {"fast", 0.02f, 8.0f}};
    for (const int width : {64, 65, 63, 91}) {
        for (const Variant& v : variants) {
            std::vector<unsigned char> reference;
            const struct {
                int threads;
                bool vectorized, wide;
            } runs[] = {
                {1, true, false}, {1, true, true}, {5, true, true}, {8, true, true}, {1, false, false}};
            for (const auto& run : runs) {
                omp_set_num_threads(run.threads);
                FluidEngineSimdMP::SetWideVectorsAllowed(run.wide);
                SimdCanvas c(width, 45);
                FluidEngineSimdMP& e = *c.engine;
                e.SetVectorized(run.vectorized);
                e.SetParallelMinCells(0);
                FluidParams& p = c.Params();
                p.tiltSpeedX = v.tilt;
                p.tiltSpeedY = -0.7f * v.tilt;
                c.RoughPaper(3);
                for (int y = 0; y < e.mHeight; ++y)
                    for (int x = 0; x < e.mWidth; ++x)
                        if ((x / 5 + y / 3) % 4 == 0)
                            e.mStencils.get()[e.Cell(x, y)] = std::uint8_t((x * 37 + y * 11) % 256);
                c.PlaceDrop(22.0f, 20.0f, 14.0f, v.depth, 400.0f, kBlue, 20.0f);
                c.PlaceDrop(float(width) - 6.0f, 30.0f, 9.0f, 0.8f * v.depth, 2600.0f, kRed, 5.0f);
                c.PlaceDrop(30.0f, 40.0f, 5.0f, 0.3f, 9.0f, kYellow);
                c.Run(10);
                p.showWater = true;
                c.Run(3);
                p.showWater = false;
                c.Run(3);
                const std::vector<unsigned char> bytes = state_bytes(c);
                if (reference.empty())
                    reference = bytes;
                else
                    EXPECT_TRUE(bytes == reference)
                        << "width " << width << " " << v.name << " threads " << run.threads << " vectorized "
                        << run.vectorized << " wide " << run.wide;
            }
        }
    }
}

// Where the CPU has AVX2 the engine takes eight cells at a time and reads its transport snapshot
// from records; the four-cell loops with the snapshot planes must give the same bytes, in whole
// steps (slow and fast water) and in the transport alone with traces that reach far.
TEST(FluidEngineSimdMP, EightAndFourCellLoopsGiveTheSameBytes)
{
    ThreadGuard guard;
    omp_set_dynamic(0);
    struct WideGuard {
        ~WideGuard() { FluidEngineSimdMP::SetWideVectorsAllowed(true); }
    } wideGuard;
    const auto steps = [](int width, float tilt, float water) {
        auto c = std::make_unique<SimdCanvas>(width, 41);
        c->engine->SetParallelMinCells(0);
        c->Params().tiltSpeedX = -0.5f * tilt;
        c->Params().tiltSpeedY = tilt;
        c->RoughPaper(3);
        c->PlaceDrop(18.0f, 15.0f, 10.0f, water, 700.0f, kBlue, 10.0f);
        c->PlaceDrop(float(width) - 6.0f, 33.0f, 7.0f, water, 1800.0f, kRed, 4.0f);
        thread_random_generator().Seed(9);
        c->Run(14);
        return state_bytes(*c);
    };
    const auto transport = [](int width, float fast) {
        auto c = std::make_unique<SimdCanvas>(width, 41);
        FluidEngineSimdMP& e = *c->engine;
        e.SetParallelMinCells(0);
        RandomGenerator random(8);
        for (int y = 0; y < 41; ++y)
            for (int x = 0; x < width; ++x) {
                const std::int64_t i = e.Cell(x, y);
                e.mChangeMap.get()[i] = x % 11 == 4 && y % 5 == 2 ? 0 : 1;
                e.mMass.get()[i] = 0.2f + float(random.Next() % 100) * 0.01f;
                e.mDensA.get()[i] = float(random.Next() % 300);
                e.mDensS.get()[i] = float(random.Next() % 30);
                e.mDensR.get()[i] = float(random.Next() % 256);
                e.mDensG.get()[i] = float(random.Next() % 256);
                e.mDensB.get()[i] = float(random.Next() % 256);
                e.mU.get()[i] = float(int(random.Next() % 181) - 90) * 0.01f;
                e.mV.get()[i] = float(int(random.Next() % 181) - 90) * 0.01f;
            }
        e.mV.get()[e.Cell(20, 8)] = fast;
        e.mU.get()[e.Cell(width - 1, 30)] = -fast;
        e.mActiveBox = e.mCanvasBox;
        e.AddVectDensity();
        return state_bytes(*c);
    };
    struct Case {
        const char* name;
        float a, b;
        bool whole;
    };
    const Case cases[] = {{"slow water", 0.003f, 1.5f, true},
                          {"fast water", 0.02f, 8.0f, true},
                          {"near traces", 0.7f, 0.0f, false},
                          {"far traces", 3.0f, 0.0f, false}};
    // The widest canvas's step box holds more than the caches, so that its passes stream.
    for (const int width : {64, 65, 63, 79, 6007})
        for (const int threads : {1, 3})
            for (const Case& k : cases) {
                if (width > 1000 && (threads == 1 || !k.whole))
                    continue;
                omp_set_num_threads(threads);
                std::vector<unsigned char> bytes[2];
                for (const bool wide : {false, true}) {
                    FluidEngineSimdMP::SetWideVectorsAllowed(wide);
                    bytes[wide] = k.whole ? steps(width, k.a, k.b) : transport(width, k.a);
                }
                EXPECT_TRUE(bytes[0] == bytes[1]) << k.name << " width " << width << " threads " << threads;
            }
}

// The engine's speed work must not change a byte, and the tests above compare its paths with one
// another, where one mistake made in all of them would pass. These scenes pin every plane, the image
// and the structure map after their steps to the digests the engine gave before its passes were
// threaded, fused and streamed: wet canvases in slow and in fast (far-tracing) water, drops with
// jitter and spread, and boxes large enough that the passes stream past the caches. A deliberate
// change of the simulation's formulas changes them too; print the new digests then.
TEST(FluidEngineSimdMP, KnownScenesKeepTheirBytes)
{
    ThreadGuard guard;
    omp_set_dynamic(0);
    omp_set_num_threads(3);
    struct Scene {
        const char* name;
        int width, height, steps;
        bool wet;    // the whole canvas wet, else three drops
        bool fast;   // tilted and deep
        bool jitter; // velocity noise and mass spread
        std::uint64_t digest;
    };
    const Scene scenes[] = {
        {"wet slow", 203, 157, 12, true, false, false, 0xe0d5a1bc53ba8fbdull},
        {"wet fast", 203, 157, 24, true, true, false, 0x1d77c81d6b2494f1ull},
        {"drops with jitter and spread", 97, 61, 16, false, false, true, 0x8adccd6ac9d4cd99ull},
        {"large wet fast", 811, 677, 6, true, true, false, 0x26022e436df8efb4ull}};
    for (const Scene& s : scenes) {
        SimdCanvas c(s.width, s.height);
        FluidEngineSimdMP& e = *c.engine;
        FluidParams& p = c.Params();
        // The paper's share in the drying the digests were taken with.
        p.paperDryScale = 1.0f;
        p.paperDryOffset = 0.0f;
        c.RoughPaper(21);
        if (s.fast) {
            p.tiltSpeedX = 0.004f;
            p.tiltSpeedY = 0.005f;
        }
        if (s.jitter) {
            p.velocityNoise = 0.02f;
            p.massSpreadRadius = 1;
            p.massSpreadForce = 0.01f;
        }
        if (s.wet) {
            const float depth = s.fast ? 8.0f : 1.5f;
            for (int y = 0; y < s.height; ++y)
                for (int x = 0; x < s.width; ++x) {
                    const std::int64_t i = e.Cell(x, y);
                    e.mMass.get()[i] = depth * (1.0f + 0.3f * float((x * 7 + y * 13) % 17) / 17.0f);
                    e.mDensA.get()[i] = 200.0f;
                    e.mDensS.get()[i] = 20.0f;
                    e.mDensR.get()[i] = 40.0f;
                    e.mDensG.get()[i] = 80.0f;
                    e.mDensB.get()[i] = 200.0f;
                    e.mFlow.get()[i] = 1.0f;
                }
            const BoundingBox<int> box = e.mCanvasBox;
            e.AddChangedBox(box.x0, box.y0, box.x1, box.y1);
            e.AddChangedBoxToActiveBox();
        } else {
            c.PlaceDrop(20.0f, 18.0f, 9.0f, 1.5f, 400.0f, kBlue, 20.0f);
            c.PlaceDrop(float(s.width) - 3.0f, 30.0f, 6.0f, 0.8f, 2500.0f, kRed, 5.0f);
            c.PlaceDrop(40.0f, 2.0f, 4.0f, 0.3f, 60.0f, kYellow);
        }
        thread_random_generator().Seed(7);
        c.Run(s.steps);
        std::uint64_t digest = 14695981039346656037ull;
        for (const unsigned char b : state_bytes(c))
            digest = (digest ^ b) * 1099511628211ull;
        EXPECT_EQ(digest, s.digest) << s.name << ": 0x" << std::hex << digest << "ull";
    }
}

// The painter's team compares its sizes by the cells a step covered: both CPU engines count the cells
// of a whole step, and none for a render, a paused canvas or a step cut short.
TEST(FluidEngineSimdMP, BothCpuEnginesCountTheCellsOfAWholeStep)
{
    const int w = 80, h = 60;
    SimdCanvas simd(w, h);
    fluid_test::FluidCanvas plain(w, h);
    simd.PlaceDrop(40.0f, 30.0f, 12.0f, 1.0f, 400.0f, kBlue);
    plain.PlaceDrop(40.0f, 30.0f, 12.0f, 1.0f, 400.0f, FluidCellRGB{kBlue.r, kBlue.g, kBlue.b});
    const struct {
        const char* name;
        Fluid& fluid;
        FluidEngine& engine;
    } engines[] = {{"SIMD", simd.fluid, *simd.engine}, {"plain", plain.fluid, *plain.engine}};
    for (const auto& e : engines) {
        e.fluid.UpdateAndRender(FluidStepMode::Normal);
        // The drop's cells and not the whole grid.
        EXPECT_GE(e.engine.mLastStepCells, 24 * 24) << e.name;
        EXPECT_LT(e.engine.mLastStepCells, std::int64_t(w) * h) << e.name;
        e.fluid.UpdateAndRender(FluidStepMode::RenderOnly);
        EXPECT_EQ(e.engine.mLastStepCells, 0) << e.name << ": a render";
        e.fluid.GetParams().mPaused = true;
        e.fluid.UpdateAndRender(FluidStepMode::Normal);
        EXPECT_EQ(e.engine.mLastStepCells, 0) << e.name << ": paused";
        e.fluid.GetParams().mPaused = false;
        e.engine.SetInterruptible(true);
        e.engine.RequestInterruptAfterChecks(1);
        e.fluid.UpdateAndRender(FluidStepMode::Normal);
        e.engine.SetInterruptible(false);
        EXPECT_EQ(e.engine.mLastStepCells, 0) << e.name << ": cut short";
        e.fluid.UpdateAndRender(FluidStepMode::Normal);
        EXPECT_GE(e.engine.mLastStepCells, 24 * 24) << e.name << ": the next step";
    }
}

// As the plain engine's FluidEngineMemory test: two drops at opposite corners make a step box of the
// whole grid, and the steps may write only the planes' pages near the paint (and the flow of the
// grid's frame), with the eight-cell loops and the pulls' records as with the four-cell loops and the
// scratch planes.
TEST(FluidEngineSimdMP, StepsLeaveTheDryPaperOfTheBoxUnwritten)
{
    const int width = 2400, height = 1600;
    for (const bool wide : {true, false}) {
        SCOPED_TRACE(wide ? "eight-cell loops" : "four-cell loops");
        FluidEngineSimdMP::SetWideVectorsAllowed(wide);
        SimdCanvas c(width, height);
        FluidEngineSimdMP::SetWideVectorsAllowed(true);
        // The planes as a large artwork's are made, pages never written (see FluidEngineMemory).
        c.engine->Clear();
        // The first passes after the open render the whole canvas, as they do before a first stroke.
        c.Run(2);
        c.PlaceDrop(30.0f, 30.0f, 12.0f, 3.0f, 150.0f, kBlue);
        c.PlaceDrop(float(width - 30), float(height - 30), 12.0f, 3.0f, 150.0f, kRed);
        // Every kind of step: the forces and the saved velocity, the diffusion, the projection, both
        // evenings and the drying.
        c.Run(12);
        FluidEngineSimdMP& e = *c.engine;
        const BoundingBox<int> live = e.GetLiveBox();
        EXPECT_LE(live.x0, e.mBorder[0] + 30);
        EXPECT_GE(live.x1, e.mBorder[0] + width - 30) << "the box spans the canvas";

        struct Plane {
            const char* name;
            const void* cells;
            std::size_t bytes;
        };
        const auto plane = [](const char* name, const auto& p) {
            return Plane{name, p.get(), p.size() * sizeof(*p.get())};
        };
        const std::vector<Plane> planes = {
            plane("U", e.mU),
            plane("V", e.mV),
            plane("water", e.mMass),
            plane("flow", e.mFlow),
            plane("red", e.mDensR),
            plane("green", e.mDensG),
            plane("blue", e.mDensB),
            plane("pigment", e.mDensA),
            plane("structure", e.mDensS),
            plane("settled red", e.mMidR),
            plane("settled green", e.mMidG),
            plane("settled blue", e.mMidB),
            plane("settled", e.mMidA),
            plane("settled structure", e.mMidS),
            plane("marks", e.mChangeMap),
            plane("temp 1", e.mTemp1),
            plane("temp 2", e.mTemp2),
            plane("scratch water", e.mScratchMass),
            plane("scratch red", e.mScratchR),
            plane("scratch green", e.mScratchG),
            plane("scratch blue", e.mScratchB),
            plane("scratch pigment", e.mScratchA),
            plane("scratch structure", e.mScratchS),
        };
        for (const Plane& p : planes) {
            // The scratch planes are empty where the pulls take records instead.
            if (p.bytes == 0)
                continue;
            const std::int64_t written = fluid_test::written_bytes(p.cells, p.bytes);
            if (written < 0)
                GTEST_SKIP() << "the page map cannot be read here";
            // The flow of the grid's frame is 1, on the pages of each row's end and the next row's start.
            const double frame =
                p.cells == e.mFlow.get() ? 2.0 * double(e.mGridHeight) * double(sysconf(_SC_PAGESIZE)) : 0.0;
            EXPECT_LT(double(written), frame + 0.05 * double(p.bytes))
                << p.name << ": " << written / 1024 << " of " << p.bytes / 1024 << " KiB written";
        }
    }
}

// A switch of engines carries the state into the other engine's fresh planes: the paint's cells are
// written there, the paper's zeros leave their pages unwritten, both ways.
TEST(FluidEngineSimdMP, AnEngineSwitchWritesThePaintOnly)
{
    const int width = 2400, height = 1600;
    fluid_test::FluidCanvas plain(width, height);
    plain.PlaceDrop(30.0f, 30.0f, 12.0f, 3.0f, 150.0f, FluidCellRGB{0.2f, 0.4f, 0.8f});
    plain.PlaceDrop(float(width - 30), float(height - 30), 12.0f, 3.0f, 150.0f,
                    FluidCellRGB{0.8f, 0.3f, 0.1f});
    plain.Run(3);

    Fluid fluid;
    FluidEngineSimdMP simd(width, height, &fluid.GetParams());
    // The planes as a large artwork's are made, pages never written (see FluidEngineMemory).
    simd.Clear();
    ASSERT_TRUE(simd.CopyStateFrom(plain.engine.get()));
    const double page = double(sysconf(_SC_PAGESIZE));
    const auto check = [page](const char* name, const void* cells, std::size_t bytes) {
        const std::int64_t written = fluid_test::written_bytes(cells, bytes);
        if (written < 0)
            return;
        EXPECT_LT(double(written), 0.05 * double(bytes) + 64.0 * page)
            << name << ": " << written / 1024 << " of " << bytes / 1024 << " KiB written";
    };
    for (const auto& [name, plane] : {std::pair<const char*, const FluidAlignedPlane<float>*>{"U", &simd.mU},
                                      {"V", &simd.mV},
                                      {"water", &simd.mMass},
                                      {"pigment", &simd.mDensA},
                                      {"red", &simd.mDensR},
                                      {"settled", &simd.mMidA},
                                      {"settled red", &simd.mMidR},
                                      {"structure", &simd.mDensS}})
        check(name, plane->get(), plane->size() * sizeof(float));
    EXPECT_EQ(simd.mMass.get()[simd.Cell(30, 30)], plain.engine->mMass.Current()[plain.Index(34, 34)]);

    fluid_test::FluidCanvas back(width, height);
    back.engine->Clear();
    ASSERT_TRUE(simd.CopyStateTo(back.engine.get()));
    const FluidEngineCPP& be = *back.engine;
    const std::size_t n = std::size_t(be.mCellCount);
    check("back: water", be.mMass.Current(), n * sizeof(float));
    check("back: pigment", be.mDensA.Current(), n * sizeof(float));
    check("back: colour", be.mDensRGB.Current(), n * sizeof(FluidCellRGB));
    check("back: velocity", be.mUV.Current(), n * sizeof(FluidCellUV));
    check("back: settled", be.mMidA.Current(), n * sizeof(float));
    EXPECT_EQ(be.mMass.Current()[back.Index(34, 34)], plain.engine->mMass.Current()[plain.Index(34, 34)]);
}
