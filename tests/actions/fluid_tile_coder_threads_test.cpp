#include "actions/fluid_tile_coder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

// The coder's thread reads the cells of tiles that the owning thread goes on reading, while a third
// thread (the history's budget) reads what they take; the codes are put in by the owning thread. Every
// tile reads the same before, while and after, and its size falls to its code's.
TEST(FluidTileCoderThreadsTest, TilesAreReadWhileCodedAndTakeTheirCodes)
{
    FluidTileCoder& coder = FluidTileCoder::Instance();
    coder.Settle();
    constexpr int kTiles = 300;
    std::vector<FluidTilePtr> tiles;
    std::vector<std::vector<unsigned char>> cells;
    for (int t = 0; t < kTiles; ++t) {
        std::vector<float> values;
        for (int i = 0; i < kFluidTileCells * 2; ++i)
            values.push_back(0.1f * float(t) + 0.001f * float(i % 64) + 0.0001f * std::sin(float(i)));
        cells.emplace_back(values.size() * 4);
        std::memcpy(cells.back().data(), values.data(), cells.back().size());
        tiles.push_back(FluidTile::Make(8));
        std::memcpy(tiles.back()->Data(), cells.back().data(), cells.back().size());
    }
    std::atomic<bool> stop{false};
    std::atomic<std::size_t> smallest{~std::size_t(0)};
    std::thread budget([&] {
        while (!stop.load()) {
            std::size_t sum = 0;
            for (const FluidTilePtr& t : tiles)
                sum += t->Bytes();
            if (sum < smallest.load())
                smallest.store(sum);
        }
    });
    for (const FluidTilePtr& t : tiles)
        coder.Submit(t);
    std::vector<unsigned char> room(std::size_t(kFluidTileCells) * kFluidTileMaxCellBytes);
    int installed = 0;
    for (int round = 0; round < 20; ++round) {
        for (int t = 0; t < kTiles; ++t)
            ASSERT_EQ(std::memcmp(tiles[std::size_t(t)]->Cells(room), cells[std::size_t(t)].data(),
                                  cells[std::size_t(t)].size()),
                      0)
                << "tile " << t << ", round " << round;
        installed += coder.Install();
    }
    installed += coder.Settle();
    stop.store(true);
    budget.join();
    EXPECT_EQ(installed, kTiles);
    std::size_t sum = 0;
    for (int t = 0; t < kTiles; ++t) {
        EXPECT_TRUE(tiles[std::size_t(t)]->IsCoded());
        EXPECT_EQ(std::memcmp(tiles[std::size_t(t)]->Cells(room), cells[std::size_t(t)].data(),
                              cells[std::size_t(t)].size()),
                  0);
        sum += tiles[std::size_t(t)]->Bytes();
    }
    EXPECT_LT(sum * 2, std::size_t(kTiles) * kFluidTileCells * 8);
}
