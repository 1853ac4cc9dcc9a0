// The evening of the water between wet neighbours, as each CPU engine runs it inside a whole step: it
// moves water, pigment and structure from cell to cell and must neither make nor lose any of them.
#include "fluid_test_util.h"

#include "core/random_generator.h"
#include "model/fluid/fluid_engine_simd_mp.h"
#include "model/fluid/fluid_params.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <memory>

namespace {

struct EvenWashCell {
    float water = 0.0f, pigment = 0.0f, structure = 0.0f, settled = 0.0f;
    float r = 0.0f, g = 0.0f, b = 0.0f, paper = 0.0f;
};

// Deep water of uneven levels over rough paper, from the canvas's left edge over most of it, carrying
// pigment and structure, with settled pigment under it: the same wash for every engine. Returns its box
// in canvas cells.
template <class Set> BoundingBox<int> lay_even_wash(int width, int height, const Set& set)
{
    RandomGenerator random(23);
    const BoundingBox<int> box(0, 6, width * 3 / 4, height - 7);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            EvenWashCell c;
            c.paper = float(int(random.Next() % 256) - 128);
            if (box.Contains(x, y)) {
                c.water = 0.4f + float(random.Next() % 2000) / 1000.0f;
                c.pigment = 20.0f + float(random.Next() % 400);
                c.structure = float(random.Next() % 12);
                c.settled = float(random.Next() % 300);
                c.r = float(random.Next() % 256);
                c.g = float(random.Next() % 256);
                c.b = float(random.Next() % 256);
            }
            set(x, y, c);
        }
    return box;
}

struct EvenTotals {
    double water = 0.0, pigment = 0.0, structure = 0.0;
};

double even_sum(const float* values, std::int64_t count)
{
    double s = 0.0;
    for (std::int64_t i = 0; i < count; ++i)
        s += values[i];
    return s;
}

// One engine with the wash, and the same step of it with and without the evening.
class EvenWash {
public:
    virtual ~EvenWash() = default;
    virtual bool Step(std::int64_t index) = 0;
    // The step of that index with everything but the evening.
    virtual bool StepWithoutEvening(std::int64_t index) = 0;
    virtual EvenTotals Sum() const = 0;
    virtual const float* Water() const = 0;
    virtual std::int64_t Cells() const = 0;
};

class PlainEvenWash : public EvenWash {
public:
    PlainEvenWash(int width, int height) : c(width, height)
    {
        c.fluid.GetParams().dryEnabled = false;
        FluidEngineCPP& e = *c.engine;
        const int left = e.mBorder[0], top = e.mBorder[2];
        const BoundingBox<int> box = lay_even_wash(width, height, [&](int x, int y, const EvenWashCell& w) {
            const std::int64_t i = c.Index(x + left, y + top);
            e.mpPaper[i] = std::int8_t(w.paper);
            if (w.water <= 0.0f)
                return;
            e.mMass.Current()[i] = w.water;
            e.mDensA.Current()[i] = w.pigment;
            e.mDensS.Current()[i] = w.structure;
            e.mDensRGB.Current()[i] = FluidCellRGB{w.r, w.g, w.b};
            e.mMidA.Current()[i] = w.settled;
            e.mMidRGB.Current()[i] = FluidCellRGB{w.b, w.g, w.r};
            e.mpFlow[i] = 255;
        });
        e.AddChangedBox(box.x0 + left, box.y0 + top, box.x1 + left, box.y1 + top);
        e.AddChangedBoxToActiveBox();
    }
    bool Step(std::int64_t index) override { return c.engine->Step(index, &c.image, FluidStepMode::Normal); }
    // The plain engine evens every second step: the step before runs the same sub-steps but that one
    // (the drying is off; neither step diffuses fully or projects).
    bool StepWithoutEvening(std::int64_t index) override { return Step(index - 1); }
    EvenTotals Sum() const override
    {
        const FluidEngineCPP& e = *c.engine;
        const std::int64_t n = e.mCellCount;
        return EvenTotals{even_sum(e.mMass.Current(), n),
                          even_sum(e.mDensA.Current(), n) + even_sum(e.mMidA.Current(), n),
                          even_sum(e.mDensS.Current(), n) + even_sum(e.mMidS.Current(), n)};
    }
    const float* Water() const override { return c.engine->mMass.Current(); }
    std::int64_t Cells() const override { return c.engine->mCellCount; }

    fluid_test::FluidCanvas c;
};

class SimdEvenWash : public EvenWash {
public:
    SimdEvenWash(int width, int height) : c(width, height)
    {
        c.fluid.GetParams().dryEnabled = false;
        FluidEngineSimdMP& e = *c.engine;
        e.SetParallelMinCells(1);
        const BoundingBox<int> box = lay_even_wash(width, height, [&](int x, int y, const EvenWashCell& w) {
            const std::int64_t i = e.Cell(x, y);
            e.mPaper.get()[i] = w.paper;
            if (w.water <= 0.0f)
                return;
            e.mMass.get()[i] = w.water;
            e.mDensA.get()[i] = w.pigment;
            e.mDensS.get()[i] = w.structure;
            e.mDensR.get()[i] = w.r;
            e.mDensG.get()[i] = w.g;
            e.mDensB.get()[i] = w.b;
            e.mMidA.get()[i] = w.settled;
            e.mMidR.get()[i] = w.b;
            e.mMidG.get()[i] = w.g;
            e.mMidB.get()[i] = w.r;
            e.mFlow.get()[i] = 1.0f;
        });
        e.AddChangedBox(box.x0 + e.mBorder[0], box.y0 + e.mBorder[2], box.x1 + e.mBorder[0],
                        box.y1 + e.mBorder[2]);
        e.AddChangedBoxToActiveBox();
    }
    bool Step(std::int64_t index) override { return c.engine->Step(index, &c.image, FluidStepMode::Normal); }
    // The SIMD engine evens every step: its sub-steps in the step's order, the transport without it (no
    // drying, and the velocity only saved on these indices).
    bool StepWithoutEvening(std::int64_t index) override
    {
        EXPECT_NE(index % 4, 0) << "a step that takes the forces";
        FluidEngineSimdMP& e = *c.engine;
        // The search of the step's box over the whole canvas finds what the step's own search finds.
        e.SetFullScan(true);
        e.ComputeBoundingBox();
        e.SaveVelocity();
        e.Diffusion();
        e.ProjectVelocity();
        e.AddVectDensity();
        return true;
    }
    EvenTotals Sum() const override
    {
        const FluidEngineSimdMP& e = *c.engine;
        const std::int64_t n = e.mCellCount;
        return EvenTotals{even_sum(e.mMass.get(), n),
                          even_sum(e.mDensA.get(), n) + even_sum(e.mMidA.get(), n),
                          even_sum(e.mDensS.get(), n) + even_sum(e.mMidS.get(), n)};
    }
    const float* Water() const override { return c.engine->mMass.get(); }
    std::int64_t Cells() const override { return c.engine->mCellCount; }

    fluid_test::EngineCanvas<FluidEngineSimdMP> c;
};

struct EvenThreadCount {
    int saved = omp_get_max_threads();
    ~EvenThreadCount() { omp_set_num_threads(saved); }
};

} // namespace

// A whole step with the evening keeps the water, the pigment (carried and settled) and the structure, on
// the plain engine (which evens on every second step, with its pull) and on the SIMD engine (along the
// rows with its pull on even steps, down the columns after its transport on odd ones). The wash is large
// enough for several threads to share the evening's rows; that it moved a good deal of water is read
// against the same step without it.
TEST(FluidEvening, AStepKeepsTheWaterPigmentAndStructureOnBothCpuEngines)
{
    EvenThreadCount threads;
    omp_set_num_threads(4);
    const struct {
        const char* name;
        bool simd;
        std::int64_t step;
    } cases[] = {{"plain, with the pull", false, 2},
                 {"SIMD, along the rows with the pull", true, 2},
                 {"SIMD, down the columns after the transport", true, 5}};
    const int width = 264, height = 256; // over the plain engine's threshold for threads
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        auto make = [&]() -> std::unique_ptr<EvenWash> {
            if (k.simd)
                return std::make_unique<SimdEvenWash>(width, height);
            return std::make_unique<PlainEvenWash>(width, height);
        };
        const std::unique_ptr<EvenWash> evened = make(), plain = make();
        const EvenTotals before = evened->Sum();
        ASSERT_GT(before.water, 0.0);
        ASSERT_TRUE(evened->Step(k.step));
        ASSERT_TRUE(plain->StepWithoutEvening(k.step));
        const EvenTotals after = evened->Sum();

        double moved = 0.0;
        for (std::int64_t i = 0; i < evened->Cells(); ++i)
            moved += std::fabs(double(evened->Water()[i]) - double(plain->Water()[i]));
        moved /= 2.0;
        EXPECT_GT(moved, before.water * 0.02) << "the evening carried water";
        // Float rounding keeps each sum to well under a hundred-millionth; a hundredth of the flows lost
        // on one side of their faces is a hundred times more.
        EXPECT_NEAR(after.water, before.water, before.water * 1e-8) << "moved " << moved;
        EXPECT_NEAR(after.pigment, before.pigment, before.pigment * 1e-8);
        EXPECT_NEAR(after.structure, before.structure, before.structure * 1e-8);
        // The step without the evening keeps them too: what the evening moves is all it changes.
        EXPECT_NEAR(plain->Sum().water, before.water, before.water * 1e-8);
    }
}
