/*
 * Emits one move per row, in the given order or sorted, and carries the destination from each move
 * to the next.
 */
#include "core/reorder_moves.h"

#include <algorithm>

std::vector<RowMove> ReorderMoves(std::vector<int> rows, int destination)
{
    std::vector<RowMove> moves;
    moves.reserve(rows.size());
    // Moving 5 before 2 makes the next d 3; moving 1 before 4 keeps it 4, as the item ends at 3.
    int d = destination;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int s = rows[i];
        moves.emplace_back(d, s);
        // The next item goes right behind the one just placed.
        const int next = s >= d ? d + 1 : d;
        for (std::size_t j = i + 1; j < rows.size(); ++j) {
            int& r = rows[j];
            r = r + (r >= next ? 1 : 0) - (r > s ? 1 : 0);
        }
        d = next;
    }
    return moves;
}

std::vector<RowMove> ReorderMovesSorted(std::vector<int> rows, int destination)
{
    std::sort(rows.begin(), rows.end());
    return ReorderMoves(std::move(rows), destination);
}
