#include "actions/fluid_tile_coder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> floats_to_cells(const std::vector<float>& values)
{
    std::vector<unsigned char> cells(values.size() * 4);
    std::memcpy(cells.data(), values.data(), cells.size());
    return cells;
}

// A smooth field, as a wet area's water and pigment are: each component its own slope and wave.
std::vector<unsigned char> smooth_cells(int cellBytes)
{
    if (cellBytes % 4 != 0) {
        std::vector<unsigned char> cells(std::size_t(kFluidTileCells) * std::size_t(cellBytes));
        for (std::size_t i = 0; i < cells.size(); ++i)
            cells[i] = (i / std::size_t(cellBytes)) % kFluidTileSide < 20 ? 1 : 0;
        return cells;
    }
    const int components = cellBytes / 4;
    std::vector<float> values;
    for (int y = 0; y < kFluidTileSide; ++y)
        for (int x = 0; x < kFluidTileSide; ++x)
            for (int c = 0; c < components; ++c)
                values.push_back(float(c + 1) *
                                     (0.3f + 0.01f * float(x) + 0.02f * std::sin(0.2f * float(y))) -
                                 (c == 1 ? 0.5f : 0.0f));
    return floats_to_cells(values);
}

std::vector<unsigned char> noise_cells(int cellBytes)
{
    std::mt19937 random(7);
    std::vector<unsigned char> cells(std::size_t(kFluidTileCells) * std::size_t(cellBytes));
    for (unsigned char& b : cells)
        b = static_cast<unsigned char>(random() & 0xff);
    return cells;
}

// Every kind of float a cell can hold, on a smooth ground so that the tile is worth coding.
std::vector<unsigned char> special_cells()
{
    std::vector<float> values;
    for (int i = 0; i < kFluidTileCells; ++i)
        values.push_back(0.25f + 0.001f * float(i % kFluidTileSide));
    const float specials[] = {0.0f,
                              -0.0f,
                              -1.5f,
                              std::numeric_limits<float>::denorm_min(),
                              -std::numeric_limits<float>::denorm_min(),
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::max(),
                              std::numeric_limits<float>::lowest()};
    for (std::size_t k = 0; k < sizeof specials / sizeof specials[0]; ++k)
        values[k * 97] = specials[k];
    std::vector<unsigned char> cells = floats_to_cells(values);
    // A NaN with a payload of its own, which must come back bit for bit.
    const std::uint32_t payload = 0x7fa12345u;
    std::memcpy(cells.data() + 4 * 500, &payload, 4);
    return cells;
}

} // namespace

// Every cell size the engines have, every kind of content: a code decodes to the very bytes; a tile of
// noise is not coded at all (its code would save nothing), a smooth one costs a fraction.
TEST(FluidTileCoderTest, CodesDecodeToTheSameBytes)
{
    struct Case {
        std::string name;
        int cellBytes;
        std::vector<unsigned char> cells;
        bool coded;
    };
    std::vector<Case> cases;
    for (int n : {1, 2, 4, 8, 12, 16}) {
        cases.push_back({"smooth " + std::to_string(n), n, smooth_cells(n), true});
        cases.push_back({"noise " + std::to_string(n), n, noise_cells(n), false});
        cases.push_back({"zeros " + std::to_string(n), n,
                         std::vector<unsigned char>(std::size_t(kFluidTileCells) * std::size_t(n)), true});
    }
    cases.push_back({"special floats", 4, special_cells(), true});
    for (const Case& c : cases) {
        const std::vector<unsigned char> code = FluidTileCoder::Encode(c.cells.data(), c.cellBytes);
        if (!c.coded) {
            EXPECT_TRUE(code.empty()) << c.name << ": " << code.size() << " of " << c.cells.size();
            continue;
        }
        ASSERT_FALSE(code.empty()) << c.name;
        EXPECT_LT(code.size() * 2, c.cells.size()) << c.name;
        std::vector<unsigned char> back(c.cells.size(), 0xee);
        ASSERT_TRUE(FluidTileCoder::Decode(code, c.cellBytes, back.data())) << c.name;
        EXPECT_TRUE(back == c.cells) << c.name;
    }
}

TEST(FluidTileCoderTest, ACodeOfAnotherSizeOrBrokenDoesNotDecode)
{
    const std::vector<unsigned char> cells = smooth_cells(12);
    std::vector<unsigned char> code = FluidTileCoder::Encode(cells.data(), 12);
    ASSERT_FALSE(code.empty());
    std::vector<unsigned char> back(cells.size());
    EXPECT_FALSE(FluidTileCoder::Decode(code, 4, back.data()))
        << "a code of 12-byte cells read as 4-byte ones";
    code.resize(code.size() / 2);
    EXPECT_FALSE(FluidTileCoder::Decode(code, 12, back.data()));
}

// A tile that a record holds, once the snapshot lets go of it, is coded in the coder's thread and
// takes its code at the next Install: it then costs its code, and reads as the cells it had. A tile
// nobody holds any more is not coded; nor is one of noise, which keeps its cells.
TEST(FluidTileCoderTest, AHeldTileTakesItsCodeAndReadsTheSame)
{
    FluidTileCoder& coder = FluidTileCoder::Instance();
    coder.Settle();
    const std::vector<unsigned char> cells = smooth_cells(12);
    FluidTilePtr held = FluidTile::Make(12);
    std::memcpy(held->Data(), cells.data(), cells.size());
    FluidTilePtr noise = FluidTile::Make(12);
    const std::vector<unsigned char> noisy = noise_cells(12);
    std::memcpy(noise->Data(), noisy.data(), noisy.size());
    FluidTilePtr dropped = FluidTile::Make(12);
    std::memcpy(dropped->Data(), cells.data(), cells.size());
    std::weak_ptr<FluidTile> droppedWatch = dropped;

    coder.Submit(held);
    coder.Submit(held); // once is enough
    coder.Submit(noise);
    coder.Submit(dropped);
    dropped.reset();
    EXPECT_EQ(held->Bytes(), cells.size()) << "nothing changes before the codes are installed";
    EXPECT_FALSE(held->IsCoded());
    coder.Settle();
    EXPECT_EQ(coder.Pending(), 0u);
    EXPECT_TRUE(droppedWatch.expired()) << "the coder holds no tile that nobody else holds";

    ASSERT_TRUE(held->IsCoded());
    EXPECT_LT(held->Bytes() * 2, cells.size());
    std::vector<unsigned char> room(std::size_t(kFluidTileCells) * kFluidTileMaxCellBytes);
    EXPECT_EQ(std::memcmp(held->Cells(room), cells.data(), cells.size()), 0);
    EXPECT_FALSE(noise->IsCoded());
    EXPECT_EQ(noise->Bytes(), noisy.size());
    EXPECT_EQ(std::memcmp(noise->Cells(room), noisy.data(), noisy.size()), 0);
    // Refused once, never offered again: nothing is queued.
    coder.Submit(noise);
    coder.Submit(held);
    EXPECT_EQ(coder.Pending(), 0u);
}
