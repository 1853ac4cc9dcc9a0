/*
 * Samples a stroke's spline twice, through the swept and through the current positions of its
 * points, and keeps the difference of each pair of samples as a move. The constructor does this
 * work once and sorts the curve's segments into a uniform grid. At searches that grid in growing
 * square rings for the segment nearest to a position, and MoveAt blends the moves at its two ends.
 * Without a bend, or with a sample that is not finite, both lists stay empty and At returns a zero
 * move.
 */
#include "model/vector/stroke_bend.h"

#include "model/vector/editor_path.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// Cells per side at most: a long stroke gets larger cells rather than a huge grid.
constexpr int kStrokeBendMaxCells = 256;
} // namespace

StrokeBend::StrokeBend(const EditorPath& path)
{
    if (!path.IsBent())
        return;
    // Along the curves through the points, as the path editor draws the stroke: sampled through where
    // the points were swept and through where they are now, sample by sample.
    std::vector<PathPoint> swept = path.GetPoints();
    for (PathPoint& p : swept) {
        const Coord2d<float> s = p.Swept();
        p.x = s.x;
        p.y = s.y;
    }
    std::vector<Coord2d<float>> now;
    EditorPath::ComputeSplinePoints(swept, mSwept);
    EditorPath::ComputeSplinePoints(path.GetPoints(), now);
    if (swept.size() == 1) {
        mSwept.push_back(Coord2d<float>(swept[0].x, swept[0].y));
        now.push_back(Coord2d<float>(path.GetPoints()[0].x, path.GetPoints()[0].y));
    }
    float x0 = std::numeric_limits<float>::max(), y0 = x0, x1 = -x0, y1 = -x0;
    // Moves pair samples by index, so lists of different length are dropped, and so is the whole
    // curve at the first sample that is not finite: it could not be turned into a cell number.
    bool usable = mSwept.size() == now.size() && !mSwept.empty();
    for (std::size_t k = 0; usable && k < mSwept.size(); ++k) {
        const Coord2d<float> s = mSwept[k], m = now[k] - s;
        if (!std::isfinite(s.x) || !std::isfinite(s.y) || !std::isfinite(m.x) || !std::isfinite(m.y)) {
            usable = false;
            break;
        }
        mMove.push_back(m);
        x0 = std::min(x0, s.x);
        y0 = std::min(y0, s.y);
        x1 = std::max(x1, s.x);
        y1 = std::max(y1, s.y);
    }
    if (!usable) {
        mSwept.clear();
        mMove.clear();
        return;
    }
    const float extent = std::max(x1 - x0, y1 - y0);
    // An extent of 5100 gives cells of 5100 / 255 = 20 and 256 of them a side; an extent of 100
    // keeps the least size 8 and needs 12 + 1 = 13.
    mCell = std::max(8.0f, extent / float(kStrokeBendMaxCells - 1));
    mX0 = x0;
    mY0 = y0;
    mColumns = std::min(kStrokeBendMaxCells, int((x1 - x0) / mCell) + 1);
    mRows = std::min(kStrokeBendMaxCells, int((y1 - y0) / mCell) + 1);
    mCells.assign(std::size_t(mColumns) * std::size_t(mRows), {});
    auto column = [&](float x) { return std::max(0, std::min(mColumns - 1, int((x - mX0) / mCell))); };
    auto row = [&](float y) { return std::max(0, std::min(mRows - 1, int((y - mY0) / mCell))); };
    // A one-point stroke is one segment from the point to itself.
    const int segments = std::max(1, int(mSwept.size()) - 1);
    for (int i = 0; i < segments; ++i) {
        const Coord2d<float> a = mSwept[std::size_t(i)];
        const Coord2d<float> b = mSwept[std::min(std::size_t(i + 1), mSwept.size() - 1)];
        // A segment goes into each cell its bounding box touches, crossed or not, so a query may
        // meet it more than once.
        for (int r = row(std::min(a.y, b.y)); r <= row(std::max(a.y, b.y)); ++r)
            for (int c = column(std::min(a.x, b.x)); c <= column(std::max(a.x, b.x)); ++c)
                mCells[std::size_t(r) * std::size_t(mColumns) + std::size_t(c)].push_back(i);
    }
}

Coord2d<float> StrokeBend::MoveAt(int segment, float t) const
{
    const Coord2d<float> a = mMove[std::size_t(segment)];
    const Coord2d<float> b = mMove[std::min(std::size_t(segment + 1), mMove.size() - 1)];
    return a + (b - a) * t;
}

Coord2d<float> StrokeBend::At(Coord2d<float> q) const
{
    if (mSwept.empty() || !std::isfinite(q.x) || !std::isfinite(q.y))
        return Coord2d<float>(0.0f, 0.0f);
    const int cx = std::max(0, std::min(mColumns - 1, int(std::floor((q.x - mX0) / mCell))));
    const int cy = std::max(0, std::min(mRows - 1, int(std::floor((q.y - mY0) / mCell))));
    float best = std::numeric_limits<float>::max();
    int bestSegment = 0;
    float bestT = 0.0f;
    auto consider = [&](int i) {
        const Coord2d<float> a = mSwept[std::size_t(i)];
        const Coord2d<float> b = mSwept[std::min(std::size_t(i + 1), mSwept.size() - 1)];
        const float vx = b.x - a.x, vy = b.y - a.y, len2 = vx * vx + vy * vy;
        // Projects q onto the segment: from (0, 0) to (10, 0), q = (4, 3) gives t = 40 / 100 =
        // 0.4. A segment without length takes t = 0 instead of dividing by zero.
        float t = len2 > 0.0f ? ((q.x - a.x) * vx + (q.y - a.y) * vy) / len2 : 0.0f;
        t = std::max(0.0f, std::min(1.0f, t));
        const float dx = a.x + vx * t - q.x, dy = a.y + vy * t - q.y;
        const float d2 = dx * dx + dy * dy;
        if (d2 < best) {
            best = d2;
            bestSegment = i;
            bestT = t;
        }
    };
    const int rings = std::max(mColumns, mRows);
    for (int r = 0; r <= rings; ++r) {
        for (int y = cy - r; y <= cy + r; ++y) {
            if (y < 0 || y >= mRows)
                continue;
            const bool edgeRow = y == cy - r || y == cy + r;
            // The top and bottom rows of a ring are walked cell by cell; the rows between jump 2 *
            // r from the left side to the right, as the inner rings were searched before.
            for (int x = cx - r; x <= cx + r; x += edgeRow ? 1 : 2 * std::max(r, 1)) {
                if (x >= 0 && x < mColumns)
                    for (int i : mCells[std::size_t(y) * std::size_t(mColumns) + std::size_t(x)])
                        consider(i);
                if (r == 0)
                    break;
            }
        }
        // Every cell of a further ring is at least r cells away.
        const float reach = float(r) * mCell;
        if (best < std::numeric_limits<float>::max() && best <= reach * reach)
            break;
    }
    return MoveAt(bestSegment, bestT);
}
