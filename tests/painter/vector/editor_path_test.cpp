/*
 * Exercises an editable stroke path: its interpolated curve, snap detection, falloff dragging,
 * change notification, copying, radius search and angles. Each test builds its paths from literal
 * points through one helper, which also computes the curve, then runs the operation and checks the
 * result. Snap flags play two roles: detection writes them, and a falloff drag treats them as the
 * nodes where its influence ends.
 */
#include "painter/vector/editor_path.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The points differ only in position. The curve is computed once, after the last point, so callers
// can read it straight away.
EditorPath path_of(const std::vector<Coord2d<float>>& points)
{
    EditorPath path;
    for (const auto& p : points)
        path.AppendPoint(p.x, p.y, 0.5f, 2, 1);
    path.ComputeSplinePoints();
    return path;
}

std::vector<int> snaps(const EditorPath& path)
{
    std::vector<int> out;
    for (int i = 0; i < path.GetPointCount(); ++i)
        if (path.GetPoints()[i].isSnap)
            out.push_back(i);
    return out;
}

} // namespace

TEST(EditorPath, CurvePassesThroughEveryControlPoint)
{
    EXPECT_TRUE(path_of({{5, 5}}).GetCurve().empty());
    const EditorPath two = path_of({{0, 0}, {10, 20}});
    // Each gap between points gives 10 samples, plus one closing sample: 2 points make 10 * 1 + 1
    // = 11, and 5 points make 41. The assertion ends the test on a mismatch, because front() and
    // back() on an empty vector are undefined.
    ASSERT_EQ(two.GetCurve().size(), 11u);
    EXPECT_EQ(two.GetCurve().front(), Coord2d<float>(0, 0));
    EXPECT_EQ(two.GetCurve().back(), Coord2d<float>(10, 20));
    const EditorPath wave = path_of({{0, 0}, {10, 30}, {20, -5}, {35, 12}, {50, 0}});
    ASSERT_EQ(wave.GetCurve().size(), 41u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(wave.GetCurve()[10 * i].x, wave.GetPoints()[i].x, 1e-4) << i;
        EXPECT_NEAR(wave.GetCurve()[10 * i].y, wave.GetPoints()[i].y, 1e-4) << i;
    }
}

TEST(EditorPath, SnapPointsFollowCornersLengthAndShortSegments)
{
    struct Case {
        const char* name;
        std::vector<Coord2d<float>> points;
        float scale;
        std::vector<int> expected;
    };
    std::vector<Coord2d<float>> straight;
    for (int i = 0; i < 12; ++i)
        straight.emplace_back(float(i) * 20.0f, 0.0f);
    std::vector<Coord2d<float>> corner;
    for (int i = 0; i <= 5; ++i)
        corner.emplace_back(float(i) * 10.0f, 0.0f);
    // Starts at 1 because the first loop already added (50, 0); repeating it would create a
    // zero-length segment. The whole path is 100 units long, below the 150 limit, so index 5 is
    // flagged for its corner and not for length.
    for (int i = 1; i <= 5; ++i)
        corner.emplace_back(50.0f, float(i) * 10.0f);
    const Case cases[] = {
        {"too few points change nothing", {{0, 0}, {100, 0}}, 1.0f, {}},
        // Runs of 150 view pixels: 20 canvas units each, 150 reached at the 8th segment.
        {"length at scale 1", straight, 1.0f, {0, 8, 11}},
        // At scale 2 a run reaches 150 after 75 canvas units (4 segments of 20).
        {"length at scale 2", straight, 2.0f, {0, 4, 8, 11}},
        {"right-angle corner", corner, 1.0f, {0, 5, 10}},
        {"short segment", {{0, 0}, {30, 0}, {30.5f, 0}, {60, 0}}, 1.0f, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        // Detection writes its flags into the path, so each case needs a fresh one.
        EditorPath path = path_of(c.points);
        path.DetectSnapPoints(c.scale);
        EXPECT_EQ(snaps(path), c.expected) << c.name;
    }
}

TEST(EditorPath, FalloffDragMovesTheNodeFullyAndFadesTowardsTheNeighbouringNodes)
{
    EditorPath path = path_of({{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}});
    path.SetPointSnap(0, true);
    path.SetPointSnap(2, true);
    path.SetPointSnap(4, true);
    EditorPath::Falloff falloff;
    // The falloff for point 2 reaches the neighbouring nodes 0 and 4 inclusive, hence 5 entries.
    path.ComputeFalloff(2, falloff, 1.0f);
    ASSERT_EQ(falloff.size(), 5u);
    path.MoveWithFalloff(falloff, 0.0f, 10.0f, 2);
    // The node itself moves by the whole offset, the points halfway by half, the end nodes not at all.
    EXPECT_FLOAT_EQ(path.GetPoints()[2].y, 10.0f);
    EXPECT_NEAR(path.GetPoints()[1].y, 5.0f, 1e-5);
    EXPECT_NEAR(path.GetPoints()[3].y, 5.0f, 1e-5);
    EXPECT_EQ(path.GetPoints()[0].y, 0.0f);
    EXPECT_EQ(path.GetPoints()[4].y, 0.0f);
    // The curve follows at once.
    EXPECT_NEAR(path.GetCurve()[20].y, 10.0f, 1e-5);

    // An end point follows the pointer fully.
    path.ComputeFalloff(4, falloff, 1.0f);
    path.MoveWithFalloff(falloff, 5.0f, 0.0f, 4);
    EXPECT_FLOAT_EQ(path.GetPoints()[4].x, 45.0f);
}

TEST(EditorPath, OutOfRangeIndicesAreIgnored)
{
    EditorPath path = path_of({{0, 0}, {10, 0}, {20, 0}});
    int notified = 0;
    path.SetChangedFunction([&] { ++notified; });
    // With 3 points the valid indices are 0 to 2, so 3 is the first one past the end.
    path.RemovePoint(3);
    path.RemovePoint(-1);
    path.InsertPoint(5, PathPoint());
    path.MovePoint(7, Coord2d<float>(1, 1));
    EXPECT_EQ(path.GetPointCount(), 3);
    EXPECT_EQ(notified, 0);
    path.RemovePoint(2);
    EXPECT_TRUE(path.GetPoints().back().isSnap);
    EXPECT_EQ(notified, 1);
}

TEST(EditorPath, AssignmentCopiesTheStrokeAndAnnouncesIt)
{
    EditorPath a = path_of({{0, 0}, {10, 0}});
    EditorPath b = path_of({{5, 5}, {6, 9}, {1, 2}});
    int notified = 0;
    a.SetChangedFunction([&] { ++notified; });
    a = b;
    EXPECT_EQ(a, b);
    EXPECT_EQ(notified, 1);
    // The hook stays with its own path.
    b.AppendPoint(1, 1, 0, 2, 1);
    EXPECT_EQ(notified, 1);
    // Pressure and snap flags are not part of the comparison.
    EditorPath c = a;
    // Flipping the flag, instead of setting a fixed value, guarantees that the two paths really
    // differ in it.
    c.SetPointSnap(1, !c.GetPoints()[1].isSnap);
    EXPECT_EQ(c, a);
}

TEST(EditorPath, FindPointsInRadiusExcludesTheRadiusItself)
{
    const EditorPath path = path_of({{0, 0}, {3, 4}, {10, 0}});
    std::vector<int> found;
    EditorPath::FindPointsInRadius(5.0f, 0.0f, 0.0f, false, path.GetPoints(), found);
    EXPECT_EQ(found, std::vector<int>{0});
    // Point (3, 4) lies exactly 5 from the origin, so only the slightly larger radius finds it.
    // The vector is reused: getting {0, 1} and not {0, 0, 1} shows that a search replaces earlier
    // results.
    EditorPath::FindPointsInRadius(5.01f, 0.0f, 0.0f, false, path.GetPoints(), found);
    EXPECT_EQ(found, (std::vector<int>{0, 1}));
}

TEST(EditorPath, CoincidingNeighboursGiveAStraightAngle)
{
    // The first two points coincide, so the segment leading into point 1 has no direction from
    // which to take an angle.
    EditorPath path = path_of({{0, 0}, {0, 0}, {10, 0}});
    path.ComputePointAngles();
    EXPECT_EQ(path.GetPoints()[1].angle, 180.0f);
    EXPECT_FALSE(std::isnan(path.GetPoints()[1].angle));
}
