/*
 * Pins down how a size becomes a point count, how points are laid out, and how the generator
 * repeats. Sizing comes before generating, because it sets both the count and the disc's radius.
 * Two pools given the same calls must produce equal floats.
 */
#include "model/corona/sample_point_pool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

TEST(SamplePointPool, SizesGiveCountsAndBlocks)
{
    struct Case {
        int width, height, count, blocks;
    };
    SamplePointPool pool;
    // Counts are a quarter of the area, cut to a multiple of four and capped: 10 x 10 gives 25, so
    // 24 points in 6 blocks.
    for (const Case& c : {Case{1000, 1000, 250000, 62500}, Case{2000, 2000, 500000, 125000}, Case{3, 5, 0, 0},
                          Case{10, 10, 24, 6}, Case{-4, 100, 0, 0}, Case{100000, 100000, 500000, 125000}}) {
        pool.SetSize(c.width, c.height);
        EXPECT_EQ(pool.GetCount(), c.count) << c.width << "x" << c.height;
        EXPECT_EQ(pool.GetBlocks(), c.blocks) << c.width << "x" << c.height;
    }
    pool.SetCount(10);
    EXPECT_EQ(pool.GetCount(), 8);
    EXPECT_EQ(pool.GetBlocks(), 2);
}

TEST(SamplePointPool, FreshPoolIsZeroAndAligned)
{
    SamplePointPool pool;
    EXPECT_EQ(pool.GetCount(), SamplePointPool::kCapacity);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(pool.GetData()) % 16, 0u);
    const float* d = pool.GetData();
    for (int i = 0; i < SamplePointPool::kCapacity * 2; i += 4999)
        ASSERT_EQ(d[i], 0.0f) << i;
    EXPECT_EQ(d[SamplePointPool::kCapacity * 2 - 1], 0.0f);
}

TEST(SamplePointPool, GeneratesInsideTheDiscAndRepeatsAfterReset)
{
    SamplePointPool a, b;
    a.SetSize(40, 30);
    b.SetSize(40, 30);
    a.Generate(100.0f, 50.0f);
    b.Generate(100.0f, 50.0f);
    const float r = 40.0f;
    bool spread = false;
    for (int blk = 0; blk < a.GetBlocks(); ++blk)
        for (int i = 0; i < 4; ++i) {
            // A block is eight floats, four x then four y: block 1, i = 1 reads x at 9 and y at
            // 13.
            const float x = a.GetData()[blk * 8 + i], y = a.GetData()[blk * 8 + 4 + i];
            ASSERT_EQ(x, b.GetData()[blk * 8 + i]);
            ASSERT_EQ(y, b.GetData()[blk * 8 + 4 + i]);
            const float dx = x - 100.0f, dy = y - 50.0f;
            EXPECT_LE(dx * dx + dy * dy, r * r + 1e-2f);
            // Without a point beyond about 0.71 r, a generator stuck at the centre would pass.
            spread = spread || dx * dx + dy * dy > 0.5f * r * r;
        }
    EXPECT_TRUE(spread);

    // The sequence continues; a reset starts it again.
    const float first = a.GetData()[0];
    a.Generate(100.0f, 50.0f);
    EXPECT_NE(a.GetData()[0], first);
    a.ResetGenerator();
    a.Generate(100.0f, 50.0f);
    EXPECT_EQ(a.GetData()[0], first);
    // Both pools have now generated once since their start state.
    EXPECT_EQ(a.GetStateX(), b.GetStateX());
    EXPECT_EQ(a.GetStateZ(), b.GetStateZ());
}

TEST(SamplePointPool, RadiusZeroPutsEveryPointAtTheCentre)
{
    SamplePointPool pool;
    // SetSize is not called, so the radius stays zero.
    pool.SetCount(64);
    pool.Generate(7.5f, -3.0f);
    for (int blk = 0; blk < pool.GetBlocks(); ++blk)
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(pool.GetData()[blk * 8 + i], 7.5f);
            EXPECT_EQ(pool.GetData()[blk * 8 + 4 + i], -3.0f);
        }
}
