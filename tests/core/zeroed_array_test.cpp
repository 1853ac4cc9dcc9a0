#include "core/zeroed_array.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct ZeroCase {
    std::size_t offset; // from a page boundary
    std::size_t bytes;
};

} // namespace

// The block is zero afterwards and nothing around it changes, wherever it starts and ends on its pages:
// a page handed back whole at either end would zero the neighbours' bytes.
TEST(ZeroLargeBlock, ZerosExactlyTheBlockWhereverItLies)
{
    const std::size_t mb = std::size_t(1) << 20;
    const std::vector<ZeroCase> cases = {
        {0, 100},           {3, 4093},   {0, mb - 1},         {0, mb},         {1, mb}, {4095, mb + 2},
        {17, 3 * mb + 123}, {0, 4 * mb}, {100, 2 * mb - 200}, {4000, mb + 96},
    };
    const std::size_t page = 4096, guard = 2 * page;
    for (const ZeroCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "offset " << c.offset << ", " << c.bytes << " bytes");
        const std::size_t total = guard + c.offset + c.bytes + guard;
        auto storage = make_zeroed_array<unsigned char>(total + page);
        auto* base = reinterpret_cast<unsigned char*>(
            (reinterpret_cast<std::uintptr_t>(storage.get()) + page - 1) / page * page);
        std::memset(base, 0xA5, total);
        unsigned char* block = base + guard + c.offset;
        zero_large_block(block, c.bytes);
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < c.bytes; ++i)
            wrong += block[i] != 0;
        EXPECT_EQ(wrong, 0u);
        std::size_t touched = 0;
        for (unsigned char* p = base; p < block; ++p)
            touched += *p != 0xA5;
        for (unsigned char* p = block + c.bytes; p < base + total; ++p)
            touched += *p != 0xA5;
        EXPECT_EQ(touched, 0u);
        // Written again afterwards, the pages hold what is written.
        std::memset(block, 0x3C, c.bytes);
        EXPECT_EQ(block[0], 0x3C);
        EXPECT_EQ(block[c.bytes - 1], 0x3C);
    }
}

TEST(ZeroedArray, StartsAsZerosAndRefusesWhatCannotExist)
{
    struct Cell {
        float r, g, b;
    };
    auto cells = make_zeroed_array<Cell>(1 << 20);
    EXPECT_EQ(cells[0].r, 0.0f);
    EXPECT_EQ(cells[(1 << 20) - 1].b, 0.0f);
    EXPECT_NE(make_zeroed_array<float>(0), nullptr);
    EXPECT_THROW(make_zeroed_array<Cell>(SIZE_MAX / 4), std::bad_array_new_length);
}
