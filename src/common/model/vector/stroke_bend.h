#pragma once

#include "core/coord2d.h"

#include <vector>

class EditorPath;

// How far the edits of a stroke's points moved the canvas around it: at a position, the move of the
// nearest place of the curve through where the points were swept to the same place of the curve through
// the points now (both sampled as the path samples its curve). A Vorle stroke is painted by its first sweep
// carried along by this field, so that a point edit bends the stroke without changing its look.
class StrokeBend {
public:
    // Empty (no move anywhere) for a stroke none of whose points moved since its strings swept it.
    explicit StrokeBend(const EditorPath& path);

    bool IsEmpty() const { return mSwept.empty(); }
    Coord2d<float> At(Coord2d<float> q) const;
    Coord2d<float> Apply(Coord2d<float> q) const { return q + At(q); }

private:
    // The move at segment i (from curve sample i to i + 1), t along it.
    Coord2d<float> MoveAt(int segment, float t) const;

    std::vector<Coord2d<float>> mSwept;
    std::vector<Coord2d<float>> mMove;
    // Segments by grid cell, so that a query looks near itself first.
    float mCell = 8.0f;
    float mX0 = 0.0f, mY0 = 0.0f;
    int mColumns = 0, mRows = 0;
    std::vector<std::vector<int>> mCells;
};
