// The plain engine renders the active box's rows inside its density pull and the rest of the region
// afterwards: the picture a step leaves must be the one a render of the state it leaves gives.
#include "fluid_test_util.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cstring>
#include <vector>

using fluid_test::FluidCanvas;

namespace step_render_test {

const FluidCellRGB kWash{30.0f, 60.0f, 200.0f};
const FluidCellRGB kDab{220.0f, 40.0f, 30.0f};

// The whole canvas rendered from the engine's current arrays into a picture and structure map of its
// own; the engine's boxes are left as they were.
struct FreshRender {
    Image image;
    std::vector<float> structure;

    explicit FreshRender(FluidEngineCPP& e)
        : image(e.mWidth, e.mHeight), structure(std::size_t(e.mWidth) * e.mHeight, -1.0f)
    {
        const BoundingBox<int> changed = e.mChangedBox, render = e.mRenderBox;
        e.mChangedBox = e.mFullBox;
        e.mRenderBox = BoundingBox<int>();
        e.RenderBlend(&image, FluidStepMode::RenderOnly, e.mMidRGB.Current(), e.mMidA.Current(),
                      e.mMidS.Current(), e.mDensRGB.Current(), e.mDensA.Current(), e.mDensS.Current(),
                      e.mpFlow.get(), e.mMass.Current(), structure.data());
        e.mChangedBox = changed;
        e.mRenderBox = render;
    }
};

std::vector<unsigned char> pixels_of(const Image& image)
{
    return std::vector<unsigned char>(image.GetPixels(), image.GetPixels() + image.GetByteCount());
}

// Settled paint without water, as a dry brush leaves it: in the changed box, not the active one.
void place_dry_dab(FluidCanvas& c, int cx, int cy, int radius, FluidCellRGB color)
{
    FluidEngineCPP& e = *c.engine;
    const int left = e.mBorder[0], top = e.mBorder[2];
    for (int y = cy - radius; y <= cy + radius; ++y)
        for (int x = cx - radius; x <= cx + radius; ++x) {
            const std::int64_t i = c.Index(x + left, y + top);
            e.mMidA.Current()[i] += 300.0f;
            e.mMidS.Current()[i] += 40.0f;
            e.mMidRGB.Current()[i] = color;
        }
    e.AddChangedBox(cx - radius + left, cy - radius + top, cx + radius + left, cy + radius + top);
}

TEST(FluidStepRender, PictureIsARenderOfTheStateEachStepLeaves)
{
    // Big enough for the row loops to run in teams.
    FluidCanvas c(360, 260);
    FluidEngineCPP& e = *c.engine;
    c.fluid.GetParams().tiltSpeedX = 0.003f;
    c.PlaceDrop(160, 130, 128, 2.0f, 250.0f, kWash, 20.0f);
    c.Run(1);
    int besideActive = 0;
    for (int step = 0; step < 12; ++step) {
        SCOPED_TRACE(testing::Message() << "step " << step);
        // Dry paint in a corner the water does not reach: the render covers it beside the active box.
        BoundingBox<int> dab;
        if (step % 3 == 1) {
            place_dry_dab(c, 340 - step, 10 + step, 6, kDab);
            dab = e.mChangedBox;
        }
        const auto before = pixels_of(c.image);
        c.Run(1);
        ASSERT_FALSE(e.mActiveBox.IsEmpty());
        if (!dab.IsEmpty() && dab.Intersected(e.mActiveBox) != dab)
            ++besideActive;
        const FreshRender fresh(e);
        ASSERT_TRUE(pixels_of(c.image) == pixels_of(fresh.image));
        ASSERT_TRUE(c.structure == fresh.structure);
        EXPECT_TRUE(pixels_of(c.image) != before);
    }
    EXPECT_EQ(besideActive, 4);
    EXPECT_GT(e.mActiveBox.Width() * e.mActiveBox.Height(), 65536);
}

TEST(FluidStepRender, StepCutShortInThePullLeavesNoRowOfItsValues)
{
    // One thread, so that the n-th interrupt check is the same row in every run.
    const int threads = omp_get_max_threads();
    omp_set_num_threads(1);
    FluidCanvas base(40, 34);
    base.PlaceDrop(20, 17, 9, 2.0f, 300.0f, kWash, 20.0f);
    base.fluid.GetParams().tiltSpeedY = 0.004f;
    base.Run(5);

    auto prepare = [&](FluidCanvas& c) { fluid_test::copy_canvas(base, c); };
    // Steps 5 (no drying) and 8 (drying first, whose arrays the engine keeps when cut short later).
    for (int extra : {0, 3}) {
        SCOPED_TRACE(testing::Message() << "step " << 5 + extra);
        base.Run(extra);
        const auto before = pixels_of(base.image);

        FluidCanvas full(40, 34);
        prepare(full);
        full.engine->RequestInterruptAfterChecks(std::int64_t(1) << 40);
        full.Run(1);
        const std::int64_t checks = (std::int64_t(1) << 40) - full.engine->GetInterruptCountdown();
        full.engine->RequestInterruptAfterChecks(0);
        const auto after = fluid_test::engine_bytes(*full.engine, true);
        const auto stepped = pixels_of(full.image);
        ASSERT_TRUE(stepped != before);

        const std::size_t rowBytes = std::size_t(full.image.GetWidth()) * 4;
        const std::size_t rowFloats = std::size_t(full.image.GetWidth());
        int cut = 0, dried = 0;
        for (std::int64_t k = 1; k <= checks; ++k) {
            FluidCanvas c(40, 34);
            prepare(c);
            c.engine->RequestInterruptAfterChecks(k);
            c.Run(1);
            if (fluid_test::engine_bytes(*c.engine, true) == after)
                continue; // the step went through
            // Each row shows the picture before the step or a render of the arrays the step kept.
            const FreshRender fresh(*c.engine);
            const auto shown = pixels_of(c.image), kept = pixels_of(fresh.image);
            for (int y = 0; y < c.image.GetHeight(); ++y) {
                const std::size_t p = std::size_t(y) * rowBytes, s = std::size_t(y) * rowFloats;
                const bool asBefore = std::memcmp(&shown[p], &before[p], rowBytes) == 0 &&
                                      std::memcmp(&c.structure[s], &base.structure[s], rowFloats * 4) == 0;
                const bool asKept = std::memcmp(&shown[p], &kept[p], rowBytes) == 0 &&
                                    std::memcmp(&c.structure[s], &fresh.structure[s], rowFloats * 4) == 0;
                ASSERT_TRUE(asBefore || asKept) << "check " << k << " row " << y;
            }
            // Without drying the arrays kept are those before the step.
            if (extra == 0) {
                ASSERT_TRUE(shown == before) << "check " << k;
            }
            dried += kept != before ? 1 : 0;
            ++cut;
        }
        EXPECT_GT(cut, int(checks / 2));
        EXPECT_EQ(dried > 0, extra == 3);
    }
    omp_set_num_threads(threads);
}

} // namespace step_render_test
