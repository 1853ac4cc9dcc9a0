/*
 * Checks how dragging several rows of a list to one destination is broken into single moves. Each
 * case compares the produced moves with an expected list, then replays them on 0..4 and compares
 * the resulting order. The replay matters because every move is stated in the row numbers left by
 * the moves before it.
 */
#include "core/reorder_moves.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The moves applied to the list 0..n-1 by the rule every caller uses.
std::vector<int> apply(const std::vector<RowMove>& moves, int n)
{
    std::vector<int> list;
    for (int i = 0; i < n; ++i)
        list.push_back(i);
    for (const RowMove& m : moves) {
        if (!row_move_changes_order(m))
            continue;
        // A move is a pair of destination and source row, the destination counted before the
        // source is taken out.
        const int item = list[std::size_t(m.second)];
        list.erase(list.begin() + m.second);
        // Erasing a source above the destination shifts the destination up by one, hence the - 1.
        list.insert(list.begin() + (m.second < m.first ? m.first - 1 : m.first), item);
    }
    return list;
}

} // namespace

TEST(ReorderMoves, MovesAndTheOrderTheyLeave)
{
    struct Case {
        std::vector<int> rows;
        // Destination 5 is past the last row. For rows 1 and 3, moving 1 there leaves 0 2 3 4 1,
        // so row 3 now sits at index 2 and its move is {5, 2}.
        int destination;
        // Unsorted, the rows land in the order given: {3, 1} ends as 3 1, sorted as 1 3.
        bool sorted;
        std::vector<RowMove> moves;
        std::vector<int> order;
    } cases[] = {
        {{}, 0, false, {}, {0, 1, 2, 3, 4}},
        {{1, 3}, 0, false, {{0, 1}, {1, 3}}, {1, 3, 0, 2, 4}},
        {{1, 3}, 2, false, {{2, 1}, {2, 3}}, {0, 1, 3, 2, 4}},
        {{1, 3}, 5, false, {{5, 1}, {5, 2}}, {0, 2, 4, 1, 3}},
        {{1, 2, 3}, 2, false, {{2, 1}, {2, 2}, {3, 3}}, {0, 1, 2, 3, 4}},
        {{0, 4}, 2, false, {{2, 0}, {2, 4}}, {1, 0, 4, 2, 3}},
        {{3, 1}, 0, false, {{0, 3}, {1, 2}}, {3, 1, 0, 2, 4}},
        {{3, 1}, 0, true, {{0, 1}, {1, 3}}, {1, 3, 0, 2, 4}},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(i++);
        const std::vector<RowMove> moves =
            c.sorted ? ReorderMovesSorted(c.rows, c.destination) : ReorderMoves(c.rows, c.destination);
        EXPECT_EQ(moves, c.moves);
        EXPECT_EQ(apply(moves, 5), c.order);
    }
}
