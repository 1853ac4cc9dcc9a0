#include "core/zeroed_array.h"

#include "core/memory_status.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <unistd.h>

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

// The copy gives memcpy's bytes into a destination of any content, and leaves the untouched zero pages of
// a fresh block that receive zeros untouched: they stay out of the process's memory.
TEST(CopySparingPages, CopiesAsMemcpyAndLeavesZeroPagesUnwritten)
{
    const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE)), pages = 8192, bytes = pages * page;
    std::vector<unsigned char> source(bytes, 0);
    // Paint in two places only, one of them across a page boundary.
    for (std::size_t i = 0; i < 300; ++i) {
        source[5 * page + i] = static_cast<unsigned char>(i + 1);
        source[700 * page - 150 + i] = static_cast<unsigned char>(255 - i);
    }
    auto fresh = make_zeroed_array<unsigned char>(bytes + page);
    auto* block = reinterpret_cast<unsigned char*>(
        (reinterpret_cast<std::uintptr_t>(fresh.get()) + page - 1) / page * page);
    // The process's resident size: a page that only maps the zero page (read, never written) is not in it.
    const std::size_t before = get_process_memory_usage();
    copy_sparing_pages(block, source.data(), bytes);
    const std::size_t after = get_process_memory_usage();
    EXPECT_EQ(std::memcmp(block, source.data(), bytes), 0);
    EXPECT_LT(after, before + bytes / 8)
        << "the zeros went into " << (after - before) / page << " of " << pages << " pages";

    // Over other bytes, every byte is the source's; a value stored over the same bytes leaves them.
    std::vector<unsigned char> other(bytes, 0x5A);
    copy_sparing_pages(other.data(), source.data(), bytes);
    EXPECT_EQ(std::memcmp(other.data(), source.data(), bytes), 0);
    float cell = -0.0f;
    store_sparing(cell, 0.0f);
    EXPECT_FALSE(std::signbit(cell)) << "-0 and +0 are other bytes";
}

// The clear gives memset's zeros over any bytes, and leaves the untouched zero pages of a fresh block
// untouched.
TEST(ClearSparingPages, ZerosAsMemsetAndLeavesZeroPagesUnwritten)
{
    const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE)), pages = 8192, bytes = pages * page;
    auto fresh = make_zeroed_array<unsigned char>(bytes + page);
    auto* block = reinterpret_cast<unsigned char*>(
        (reinterpret_cast<std::uintptr_t>(fresh.get()) + page - 1) / page * page);
    // Written in two places, one across a page boundary, and at the block's last byte.
    std::memset(block + 5 * page + 7, 0x77, 300);
    std::memset(block + 700 * page - 150, 0x66, 300);
    block[bytes - 1] = 1;
    const std::size_t before = get_process_memory_usage();
    clear_sparing_pages(block, bytes);
    const std::size_t after = get_process_memory_usage();
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < bytes; ++i)
        wrong += block[i] != 0;
    EXPECT_EQ(wrong, 0u);
    EXPECT_LT(after, before + bytes / 8)
        << "the zeros went into " << (after - before) / page << " of " << pages << " pages";

    // A length that is no multiple of the pieces, over other bytes, and nothing after it.
    std::vector<unsigned char> other(1000, 0x5A);
    clear_sparing_pages(other.data(), 999);
    EXPECT_EQ(std::count(other.begin(), other.end() - 1, 0), 999);
    EXPECT_EQ(other.back(), 0x5A);
}
