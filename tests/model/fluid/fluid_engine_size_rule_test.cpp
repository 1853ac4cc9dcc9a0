// The canvas size rule against every engine's own grid: each size the rule accepts gives every engine a
// grid it can allocate (its planes fail only for lack of memory), and the next size beyond the rule's edge
// is refused by the rule up front.
#include "core/array_limits.h"
#include "fluid_test_util.h"
#include "model/fluid/fluid_engine_cpp.h"
#include "model/fluid/fluid_engine_simd_mp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

namespace {

struct Engine {
    const char* name;
    std::function<std::int64_t(int, int)> cells;
};

// The OpenGL engine is the plain one with a renderer on top: its grid is the plain engine's.
const Engine kEngines[] = {
    {"plain and OpenGL", fluid_grid_cells_plain},
    {"SIMD", fluid_grid_cells_simd},
};

// The tallest canvas of that width the rule accepts; 0 when none.
int tallest_accepted(int width)
{
    int low = 0, high = kMaxCanvasSide;
    while (low < high) {
        const int mid = low + (high - low + 1) / 2;
        if (canvas_size_usable(float(width), float(mid)))
            low = mid;
        else
            high = mid - 1;
    }
    return low;
}

} // namespace

TEST(CanvasSizeRule, TheLargestAcceptedSizesFitEveryEnginesGrid)
{
    const std::int64_t limit = std::int64_t(kMaxArrayLength);
    // Widths at the edges: the longest side, the square's side and its neighbours, every remainder of
    // the SIMD rows' multiple of 16, and sizes far from any edge.
    std::vector<int> widths = {1,     2,     100,   4096,  16368, 16384, 23152,
                               23160, 23161, 23168, 32752, 32767, 32768};
    for (int r = 0; r < 16; ++r)
        widths.push_back(32736 + r);
    for (const int width : widths) {
        const int height = tallest_accepted(width);
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        ASSERT_GE(height, 1) << "every width up to the longest side has some canvas";
        for (const Engine& engine : kEngines)
            EXPECT_LE(engine.cells(width, height), limit)
                << engine.name << ": an accepted size fails to allocate";
        // The rule is the engines' limit, not tighter: the next row would overflow one of them.
        if (height < kMaxCanvasSide) {
            EXPECT_FALSE(canvas_size_usable(float(width), float(height + 1)));
            bool someEngineOverflows = false;
            for (const Engine& engine : kEngines)
                someEngineOverflows |= engine.cells(width, height + 1) > limit;
            EXPECT_TRUE(someEngineOverflows) << "the rule refuses a size every engine can make";
        }
    }
    // The sizes users met: the tall poster at the longest side and the largest square.
    struct Size {
        int w, h;
        bool accepted;
    };
    for (const Size s : {Size{32768, 16366, true}, Size{32768, 16367, false}, Size{32768, 16372, false},
                         Size{23160, 23160, false}, Size{23152, 23152, true}}) {
        SCOPED_TRACE(std::to_string(s.w) + " x " + std::to_string(s.h));
        EXPECT_EQ(canvas_size_usable(float(s.w), float(s.h)), s.accepted);
        if (s.accepted) {
            for (const Engine& engine : kEngines)
                EXPECT_LE(engine.cells(s.w, s.h), limit) << engine.name;
        }
    }
}

// The functions the rule uses are the engines' own: a real engine's grid has exactly their cell count.
TEST(CanvasSizeRule, TheRulesGridIsTheEnginesOwn)
{
    struct Size {
        int w, h;
    };
    for (const Size s : {Size{1, 1}, Size{15, 3}, Size{16, 9}, Size{17, 2}, Size{33, 40}, Size{200, 7}}) {
        SCOPED_TRACE(std::to_string(s.w) + " x " + std::to_string(s.h));
        fluid_test::EngineCanvas<FluidEngineCPP> plain(s.w, s.h);
        fluid_test::EngineCanvas<FluidEngineSimdMP> simd(s.w, s.h);
        EXPECT_EQ(plain.engine->mCellCount, fluid_grid_cells_plain(s.w, s.h));
        EXPECT_EQ(std::int64_t(plain.engine->mGridWidth) * plain.engine->mGridHeight,
                  plain.engine->mCellCount);
        EXPECT_EQ(simd.engine->mCellCount, fluid_grid_cells_simd(s.w, s.h));
        EXPECT_EQ(std::int64_t(simd.engine->mGridWidth) * simd.engine->mGridHeight, simd.engine->mCellCount);
    }
}
