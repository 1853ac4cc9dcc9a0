#include "model/vector/editor_path.h"

#include <gtest/gtest.h>

#include <QColor>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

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
    path.AddChangedCallback(
        kAnyThread, [&] { ++notified; }, false);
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
    a.AddChangedCallback(
        kAnyThread, [&] { ++notified; }, false);
    a = b;
    EXPECT_EQ(a, b);
    EXPECT_EQ(notified, 1);
    // The hook stays with its own path.
    b.AppendPoint(1, 1, 0, 2, 1);
    EXPECT_EQ(notified, 1);
    // Pressure and snap flags are not part of the comparison.
    EditorPath c = a;
    c.SetPointSnap(1, !c.GetPoints()[1].isSnap);
    EXPECT_EQ(c, a);
}

TEST(EditorPath, FindPointsInRadiusExcludesTheRadiusItself)
{
    const EditorPath path = path_of({{0, 0}, {3, 4}, {10, 0}});
    std::vector<int> found;
    EditorPath::FindPointsInRadius(5.0f, 0.0f, 0.0f, false, path.GetPoints(), found);
    EXPECT_EQ(found, std::vector<int>{0});
    EditorPath::FindPointsInRadius(5.01f, 0.0f, 0.0f, false, path.GetPoints(), found);
    EXPECT_EQ(found, (std::vector<int>{0, 1}));
}

TEST(EditorPath, CoincidingNeighboursGiveAStraightAngle)
{
    EditorPath path = path_of({{0, 0}, {0, 0}, {10, 0}});
    path.ComputePointAngles();
    EXPECT_EQ(path.GetPoints()[1].angle, 180.0f);
    EXPECT_FALSE(std::isnan(path.GetPoints()[1].angle));
}

TEST(EditorPath, ChangedListReachesItsOwnObserversOnlyAndCountsPaintChanges)
{
    EditorPath a = path_of({{0, 0}, {10, 0}});
    int notified = 0;
    a.AddChangedCallback(
        kAnyThread, [&] { ++notified; }, true);
    EXPECT_EQ(notified, 1);
    // A copy starts without observers; a change of it leaves the original's alone.
    EditorPath copy(a);
    EXPECT_FALSE(copy.HasChangedCallbacks());
    copy.AppendPoint(3, 3, 0, 2, 1);
    copy.PaintParams().SetGradient(Gradient(QColor(10, 20, 30)), true);
    EXPECT_EQ(notified, 1);
    // A change of its paint parameters is a change of the path; assigning them is announced once.
    a.PaintParams().SetGradient(Gradient(QColor(10, 20, 30)), true);
    EXPECT_EQ(notified, 2);
    EditorPathPaintParams paint;
    paint.width = 30.0f;
    a.SetPaintParams(paint);
    EXPECT_EQ(notified, 3);
    a = copy;
    EXPECT_EQ(notified, 4);
    // A copy of the paint parameters shares the forwarding: it must not reach a path that is gone.
    std::unique_ptr<EditorPathPaintParams> kept;
    {
        EditorPath gone;
        kept = std::make_unique<EditorPathPaintParams>(gone.GetPaintParams());
    }
    kept->SetGradient(Gradient(QColor(1, 2, 3)), true);
    // The flag is copied with the path and announced to nobody.
    a.SetSuppressRepaint(true);
    EXPECT_EQ(notified, 4);
    EXPECT_TRUE(EditorPath(a).IsRepaintSuppressed());
    EXPECT_EQ(EditorPath(a), copy);
}

TEST(EditorPath, PointsBetweenSnapsStopAtTheNeighbouringNodes)
{
    EditorPath path = path_of({{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}, {50, 0}, {60, 0}, {70, 0}});
    for (int i = 0; i < path.GetPointCount(); ++i)
        path.SetPointSnap(i, false);
    struct Case {
        const char* name;
        std::vector<int> snaps;
        int index;
        std::vector<int> before, after;
    };
    const Case cases[] = {
        {"nodes at 2 and 6", {0, 2, 6, 7}, 4, {3}, {5}},
        {"next to both nodes", {0, 3, 5, 7}, 4, {}, {}},
        {"no nodes: from 1 to the second-last", {}, 4, {1, 2, 3}, {5, 6}},
        {"index below 2 has nothing before", {0, 7}, 1, {}, {2, 3, 4, 5, 6}},
        {"the first point", {0, 7}, 0, {}, {1, 2, 3, 4, 5, 6}},
        {"the last point", {0, 3, 7}, 7, {4, 5, 6}, {}},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < path.GetPointCount(); ++i)
            path.SetPointSnap(i, std::find(c.snaps.begin(), c.snaps.end(), i) != c.snaps.end());
        std::vector<int> before{99}, after{99};
        path.GetPointsBetweenSnaps(c.index, before, after);
        EXPECT_EQ(before, c.before) << c.name;
        EXPECT_EQ(after, c.after) << c.name;
    }
}

TEST(EditorPath, ExponentialFalloffFadesWithDistanceAndCutsOffBelowOnePercent)
{
    const Coord2d<float> delta(8.0f, -4.0f);
    EXPECT_EQ(EditorPath::ExponentialFalloff(delta, 0.0f, 1.0f, 2.0f), delta);
    // Sharpness 0: w = e^(-t^exponent).
    const Coord2d<float> one = EditorPath::ExponentialFalloff(delta, 1.0f, 0.0f, 2.0f);
    EXPECT_NEAR(one.x, 8.0f * 0.36787944f, 1e-5f);
    EXPECT_NEAR(one.y, -4.0f * 0.36787944f, 1e-5f);
    // e^-4.5 is 0.0111, still drawn; e^-4.7 is 0.0091, cut off.
    EXPECT_NEAR(EditorPath::ExponentialFalloff(delta, 4.5f, 0.0f, 1.0f).x, 8.0f * 0.011109f, 1e-5f);
    EXPECT_EQ(EditorPath::ExponentialFalloff(delta, 4.7f, 0.0f, 1.0f), Coord2d<float>(0.0f, 0.0f));
    // A higher sharpness reaches further: 10^-1 of the exponent.
    EXPECT_NEAR(EditorPath::ExponentialFalloff(delta, 1.0f, 1.0f, 2.0f).x, 8.0f * std::exp(-0.1f), 1e-5f);
}

namespace {
// A path with strings gathered on its first point and its first pointer there, as the Vorle brush
// leaves them at the press.
EditorPath path_with_strings(const std::vector<Coord2d<float>>& points)
{
    EditorPath path = path_of(points);
    StringVec strings;
    for (int i = 0; i < StringVec::kCapacity; ++i) {
        strings.mX[i] = points.front().x + float(i % 3);
        strings.mY[i] = points.front().y - float(i % 2);
    }
    path.SetStrings(strings);
    Mouse mouse;
    mouse.pos = points.front();
    mouse.pos_prev = points.front();
    path.SetMouse(mouse);
    return path;
}
} // namespace

TEST(EditorPath, ResizeTakesThePointsStringsAndPointerWhereTheLayerPutsThePixels)
{
    struct Case {
        const char* name;
        int oldW, oldH, w, h;
        bool scale;
        int oldMargin, newMargin;
        float sx, sy, tx, ty;
    };
    const Case cases[] = {
        {"twice the size", 320, 240, 640, 480, true, 0, 0, 2.0f, 2.0f, 0.0f, 0.0f},
        {"wider only", 400, 300, 800, 300, true, 0, 0, 2.0f, 1.0f, 0.0f, 0.0f},
        // 1040 x 840 with margin 20 holds 1000 x 800: to 2000 x 1600, margin 10: the scaled picture
        // (2080 x 1680) centred on 2020 x 1620, 30 pixels cut on each side.
        {"margins", 1040, 840, 2000, 1600, true, 20, 10, 2.0f, 2.0f, -30.0f, -30.0f},
        {"not scaling", 1000, 800, 1200, 800, false, 0, 0, 1.0f, 1.0f, 100.0f, 0.0f},
    };
    for (const Case& c : cases) {
        EditorPath path = path_with_strings({{30, 40}, {60, 50}, {90, 45}});
        path.SetSurfaceScale(1.5f);
        const EditorPath was = path;
        int notified = 0;
        path.AddChangedCallback(
            kAnyThread, [&] { ++notified; }, false);
        path.Resize(c.oldW, c.oldH, c.w, c.h, c.scale, c.oldMargin, c.newMargin);
        EXPECT_EQ(notified, 1) << c.name;
        for (int i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(path.GetPoints()[i].x, was.GetPoints()[i].x * c.sx + c.tx) << c.name << i;
            EXPECT_FLOAT_EQ(path.GetPoints()[i].y, was.GetPoints()[i].y * c.sy + c.ty) << c.name << i;
        }
        EXPECT_EQ(path.GetCurve().front(), Coord2d<float>(path.GetPoints()[0].x, path.GetPoints()[0].y))
            << c.name;
        // The strings and the first pointer stay on the first point.
        for (int i : {0, 1, 150, 300}) {
            EXPECT_FLOAT_EQ(path.GetStrings().mX[i], was.GetStrings().mX[i] * c.sx + c.tx) << c.name << i;
            EXPECT_FLOAT_EQ(path.GetStrings().mY[i], was.GetStrings().mY[i] * c.sy + c.ty) << c.name << i;
        }
        EXPECT_FLOAT_EQ(path.GetMouse().pos.x, path.GetPoints()[0].x) << c.name;
        EXPECT_FLOAT_EQ(path.GetMouse().pos.y, path.GetPoints()[0].y) << c.name;
        const float k = 0.5f * (c.sx + c.sy);
        EXPECT_FLOAT_EQ(path.GetSurfaceScale(), 1.5f * k) << c.name;
        EXPECT_FLOAT_EQ(path.GetPaintParams().width, was.GetPaintParams().width * k) << c.name;
        EXPECT_FLOAT_EQ(path.GetViewportScale(), was.GetViewportScale()) << c.name;
    }
}

// A point moved on its own keeps where it was swept (once, however often it moves); a whole-stroke move
// takes that place along. A point put between two bent points bends as they do where it lies, one put on a
// stroke none of whose points moved needs no place of its own; and two strokes whose points lie alike
// but were swept elsewhere are not the same stroke.
TEST(EditorPath, MovedPointsKeepWhereTheyWereSweptAndNewPointsBendWithTheirNeighbours)
{
    EditorPath path = path_of({{0, 0}, {10, 0}, {20, 0}, {30, 0}});
    EXPECT_FALSE(path.IsBent());
    path.InsertPoint(1, PathPoint{});
    EXPECT_FALSE(path.GetPoints()[1].HasSwept());
    path.RemovePoint(1);
    const EditorPath drawn = path;

    path.MovePoint(0, Coord2d<float>(0, -8));
    path.SetPointPosition(1, Coord2d<float>(10, -4));
    path.MovePoint(1, Coord2d<float>(0, -2));
    ASSERT_TRUE(path.IsBent());
    EXPECT_EQ(path.GetPoints()[0].Swept(), Coord2d<float>(0, 0));
    EXPECT_EQ(path.GetPoints()[1].Swept(), Coord2d<float>(10, 0));
    EXPECT_EQ(path.GetPoints()[1].Bend(), Coord2d<float>(0, -6));
    EXPECT_FALSE(path.GetPoints()[2].HasSwept());
    EXPECT_FALSE(path == drawn);

    // A quarter of the way from point 1 (bent 6 up) to point 2 (not bent): bent 4.5 up.
    PathPoint added;
    added.x = 12.5f;
    added.y = -4.5f;
    path.InsertPoint(2, added);
    EXPECT_NEAR(path.GetPoints()[2].Bend().x, 0.0f, 1e-4f);
    EXPECT_NEAR(path.GetPoints()[2].Bend().y, -4.5f, 1e-4f);
    EXPECT_NEAR(path.GetPoints()[2].Swept().y, 0.0f, 1e-4f);
    path.RemovePoint(2);

    // The falloff drag pins every point it moves.
    EditorPath dragged = drawn;
    dragged.SetPointSnap(3, true);
    EditorPath::Falloff falloff;
    dragged.ComputeFalloff(0, falloff, 1.0f);
    dragged.MoveWithFalloff(falloff, 0, -10, 0);
    for (int i = 0; i + 1 < dragged.GetPointCount(); ++i)
        EXPECT_EQ(dragged.GetPoints()[std::size_t(i)].Swept(), drawn.GetPoints()[std::size_t(i)].Swept())
            << i;
    EXPECT_EQ(dragged.GetPoints()[0].Bend(), Coord2d<float>(0, -10));
    EXPECT_LT(dragged.GetPoints()[1].Bend().y, -1.0f);
    EXPECT_TRUE(dragged.GetPoints()[1].HasSwept());

    // Moved back, the stroke is the one drawn again.
    for (int i = 0; i < path.GetPointCount(); ++i)
        path.SetPointPosition(i, drawn.GetPoints()[std::size_t(i)].Swept());
    EXPECT_FALSE(path.IsBent());
    EXPECT_TRUE(path == drawn);

    // A resize takes the places along with the points.
    EditorPath resized = dragged;
    resized.Resize(100, 80, 120, 80, false, 0, 0);
    EXPECT_EQ(resized.GetPoints()[0].Swept(), Coord2d<float>(10, 0));
    EXPECT_EQ(resized.GetPoints()[0].Bend(), Coord2d<float>(0, -10));
}
