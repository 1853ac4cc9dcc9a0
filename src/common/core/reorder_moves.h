#pragma once

#include <utility>
#include <vector>

// One single-row move of a list: (destination, source), both counted in the list before the move. The
// item goes before the row `destination` (Qt's row-move convention): it ends at destination - 1 when it
// came from above, at destination otherwise; destination == source or source + 1 moves nothing.
using RowMove = std::pair<int, int>;

// The single-row moves that bring the rows, in the given order, before the destination row, one block.
std::vector<RowMove> ReorderMoves(std::vector<int> rows, int destination);
// The same for the rows sorted ascending first.
std::vector<RowMove> ReorderMovesSorted(std::vector<int> rows, int destination);

// Whether the move changes the order (the others are the ones Qt's beginMoveRows refuses).
inline bool row_move_changes_order(const RowMove& move)
{
    return move.first != move.second && move.first != move.second + 1;
}
