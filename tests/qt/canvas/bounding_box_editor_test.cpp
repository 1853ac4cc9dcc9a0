#include "qt/canvas/bounding_box_editor.h"

#include "core/parameter_types.h"
#include "model/layers/canvas.h"
#include "model/mouse.h"
#include "qt/canvas/bbox_editor_snap_handler.h"
#include "qt/widgets/dpi_manager.h"
#include "view/viewport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr float kPi = 3.14159265358979f;

Coord2d<float> turn(float a, Coord2d<float> v)
{
    const double c = std::cos(double(a)), s = std::sin(double(a));
    return Coord2d<float>(float(c * v.x - s * v.y), float(s * v.x + c * v.y));
}

// A list of points that does exactly what the editor asks of an edited object, and remembers the calls.
class PointObject : public BoundingBoxEditableObject {
public:
    explicit PointObject(std::vector<Coord2d<float>> p) : points(std::move(p)) {}
    BoundingBox<float> GetBoundingBox() const override
    {
        BoundingBox<float> b(1e30f, 1e30f, -1e30f, -1e30f);
        for (const auto& p : points)
            b = BoundingBox<float>(std::min(b.x0, p.x), std::min(b.y0, p.y), std::max(b.x1, p.x),
                                   std::max(b.y1, p.y));
        return b;
    }
    BoundingBox<float> GetRotatedBoundingBox(float angle, Coord2d<int> c, bool centred) const override
    {
        BoundingBox<float> b(1e30f, 1e30f, -1e30f, -1e30f);
        for (const auto& p : points) {
            const Coord2d<float> r = turn(angle, Coord2d<float>(p.x - float(c.x), p.y - float(c.y)));
            b = BoundingBox<float>(std::min(b.x0, r.x), std::min(b.y0, r.y), std::max(b.x1, r.x),
                                   std::max(b.y1, r.y));
        }
        if (centred && b.x0 <= b.x1) {
            const float cx = (b.x0 + b.x1) * 0.5f, cy = (b.y0 + b.y1) * 0.5f;
            b = BoundingBox<float>(b.x0 - cx, b.y0 - cy, b.x1 - cx, b.y1 - cy);
        }
        return b;
    }
    void Translate(float dx, float dy) override
    {
        ++translates;
        for (auto& p : points)
            p = p + Coord2d<float>(dx, dy);
    }
    void ScaleRotate(float ratio, float rotation, float px, float py) override
    {
        ++scaleRotates;
        for (auto& p : points) {
            const Coord2d<float> r = turn(rotation, Coord2d<float>((p.x - px) / ratio, (p.y - py) / ratio));
            p = Coord2d<float>(px + r.x, py + r.y);
        }
    }
    void ScaleAxis(float ratio, int axis, float frameAngle, float px, float py) override
    {
        ++scaleAxes;
        lastAxis = {ratio, float(axis), frameAngle, px, py};
        for (auto& p : points) {
            Coord2d<float> u = turn(-frameAngle, Coord2d<float>(p.x - px, p.y - py));
            (axis == 0 ? u.x : u.y) /= ratio;
            const Coord2d<float> r = turn(frameAngle, u);
            p = Coord2d<float>(px + r.x, py + r.y);
        }
    }
    std::vector<Coord2d<float>> points;
    int translates = 0, scaleRotates = 0, scaleAxes = 0;
    std::vector<float> lastAxis;
};

std::vector<Coord2d<float>> corners(float x0, float y0, float x1, float y1)
{
    return {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
}

// An editor over a box's four corners; the pointer in view pixels, which equal canvas units without
// a viewport.
struct Frame {
    Frame(float x0, float y0, float x1, float y1, Viewport* viewport = nullptr)
        : object(corners(x0, y0, x1, y1)), editor(&mouse, viewport)
    {
        editor.mObject = &object;
        editor.Update();
    }
    void Hover(Coord2d<float> p)
    {
        mouse.pos_prev = mouse.pos;
        mouse.pos = p;
        mouse.button_pressed = Mouse::BUTTON_NONE;
        editor.MousePress(12);
    }
    void Held(Coord2d<float> p)
    {
        mouse.pos_prev = mouse.pos;
        mouse.pos = p;
        mouse.button_pressed = Mouse::BUTTON_LEFT;
        editor.MousePress(12);
    }
    // Hover on from, press there, drag to each point, release.
    void Drag(Coord2d<float> from, const std::vector<Coord2d<float>>& path)
    {
        Hover(from);
        Held(from);
        for (const auto& p : path)
            Held(p);
        Hover(path.empty() ? from : path.back());
    }
    // The frame's corners are the object's own points: both must agree after every drag.
    void ExpectObjectFollowsFrame(float tolerance = 1e-3f) const
    {
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(editor.mHandles[std::size_t(i)].x, object.points[std::size_t(i)].x, tolerance) << i;
            EXPECT_NEAR(editor.mHandles[std::size_t(i)].y, object.points[std::size_t(i)].y, tolerance) << i;
        }
    }
    Mouse mouse;
    PointObject object;
    BoundingBoxEditor editor;
};

void expect_point(Coord2d<float> p, float x, float y, float tolerance = 1e-3f)
{
    EXPECT_NEAR(p.x, x, tolerance);
    EXPECT_NEAR(p.y, y, tolerance);
}

} // namespace

TEST(BoundingBoxEditor, LaysOutTheFrameAroundTheObject)
{
    Mouse mouse;
    PointObject object(corners(10, 20, 110, 70));
    BoundingBoxEditor editor(&mouse, nullptr);
    editor.mObject = &object;
    EXPECT_EQ(editor.MousePress(12), -1) << "never updated";

    editor.Update(10, 20, 110, 70);
    const std::vector<Coord2d<float>> expected = {{10, 20}, {110, 20}, {10, 70}, {110, 70}, {60, 45},
                                                  {60, 20}, {110, 45}, {60, 70}, {10, 45}};
    EXPECT_EQ(editor.mHandles, expected);
    EXPECT_EQ(editor.GetCenter(), Coord2d<float>(60, 45));
    editor.mNoEdgeHandles = true;
    editor.Update(10, 20, 110, 70);
    EXPECT_EQ(editor.mHandles.size(), 5u);

    // The centre goes to the object as whole numbers: the frame widens to keep enclosing it.
    PointObject offCentre(corners(10.5f, 20, 110.5f, 70));
    BoundingBoxEditor fitted(&mouse, nullptr);
    fitted.mObject = &offCentre;
    fitted.Update();
    expect_point(fitted.mHandles[0], 10, 19.5f);
    expect_point(fitted.mHandles[3], 111, 70.5f);

    // Turned a quarter: handle 0 lies above and to the right of the centre.
    fitted.mAngle = kPi / 2;
    fitted.Update();
    EXPECT_GT(fitted.mHandles[0].x, fitted.mHandles[4].x);
    EXPECT_LT(fitted.mHandles[0].y, fitted.mHandles[4].y);

    // An object without points has no frame.
    PointObject empty({});
    fitted.mObject = &empty;
    fitted.Update();
    EXPECT_TRUE(fitted.mHandles.empty());
    EXPECT_EQ(fitted.MousePress(12), -1);
}

TEST(BoundingBoxEditor, MarginFollowsTheEffectiveDpiButNotTheZoom)
{
    DpiManager::Instance().SetDpi(192.0f);
    Frame f(100, 100, 200, 150);
    f.editor.mHandleMargin = 20.0f;
    f.editor.Update(100, 100, 200, 150);
    DpiManager::Instance().SetDpi(96.0f);
    expect_point(f.editor.mHandles[0], 60, 60);
    expect_point(f.editor.mHandles[3], 240, 190);
}

TEST(BoundingBoxEditor, HitTestTakesNearestHandleThenCentreRingAndInside)
{
    Frame f(0, 0, 200, 200);
    struct Case {
        Coord2d<float> p;
        bool movableCenter, noRing, pivotGrab;
        int index;
    } cases[] = {
        {{11, 0}, false, false, false, 0},
        // 12 units from the corner (radius 12 at 96 dpi, zoom 1) is no longer on it; on the border is
        // not inside.
        {{12, 0}, false, false, false, -1},
        {{12, 1}, false, false, false, 10},
        {{100 + 23, 100}, true, false, false, 4},
        {{100 + 23, 100}, false, false, false, 9},
        // The ring is the whole disc of about 78 pixels around the centre.
        {{100 + 70, 100}, false, false, false, 9},
        {{100 + 70, 100}, false, true, false, 10},
        {{100 + 80, 100 + 10}, false, false, false, 10},
        {{-50, -50}, false, false, false, -1},
        // With the pivot grab, the pivot comes first and the inside counts for nothing.
        {{104, 100}, false, false, true, 10},
        {{30, 30}, false, false, true, -1},
        {{30, 30}, false, true, true, -1},
    };
    for (const Case& c : cases) {
        f.editor.mMovableCenter = c.movableCenter;
        f.editor.mNoRotationRing = c.noRing;
        f.editor.mPivotGrab = c.pivotGrab;
        f.Hover(c.p);
        EXPECT_EQ(f.editor.mHandleIndex, c.index) << c.p;
    }
    // Equally near two handles: the lower index.
    Frame small(0, 0, 10, 10);
    small.Hover({5, 0.0f});
    EXPECT_EQ(small.editor.mHandleIndex, 5);
    small.Hover({2.5f, 0.0f});
    EXPECT_EQ(small.editor.mHandleIndex, 0);
}

TEST(BoundingBoxEditor, EdgeDragFollowsThePointerAndMirrorsAcrossTheReferenceLine)
{
    struct Case {
        Coord2d<float> to;
        float ratio, left, right;
        int mirror;
        float scaleX;
    } cases[] = {
        {{150, 25}, 0.6666667f, 0, 150, 1, 1.5f},
        {{-50, 25}, -2.0f, -50, 0, -1, 0.5f},
    };
    for (const Case& c : cases) {
        Frame f(0, 0, 100, 50);
        f.editor.mPivotAtCenter = false;
        f.Hover({100, 25});
        ASSERT_EQ(f.editor.mHandleIndex, 6);
        f.Held({100, 25});
        // The first event of an edge drag moves nothing.
        EXPECT_EQ(f.object.scaleAxes, 0);
        expect_point(f.editor.mHandles[6], 100, 25);
        f.Held(c.to);
        ASSERT_EQ(f.object.scaleAxes, 1);
        EXPECT_NEAR(f.object.lastAxis[0], c.ratio, 1e-5f);
        EXPECT_EQ(f.object.lastAxis[1], 0.0f);
        EXPECT_EQ(f.object.lastAxis[2], 0.0f);
        expect_point(Coord2d<float>(f.object.lastAxis[3], f.object.lastAxis[4]), 0, 25);
        EXPECT_NEAR(std::min(f.editor.mHandles[0].x, f.editor.mHandles[1].x), c.left, 1e-3f);
        EXPECT_NEAR(std::max(f.editor.mHandles[0].x, f.editor.mHandles[1].x), c.right, 1e-3f);
        EXPECT_EQ(f.editor.mMirrorSign, c.mirror);
        EXPECT_NEAR(f.editor.mScaleX, c.scaleX, 1e-5f);
        EXPECT_EQ(f.editor.mScaleY, 1.0f);
        EXPECT_NEAR(f.editor.mSurfaceScale, c.scaleX, 1e-5f);
        f.ExpectObjectFollowsFrame();
    }
}

TEST(BoundingBoxEditor, CornerDragsScaleAboutThePivotRotateAndMirror)
{
    {
        // Rotate and scale about the centre: the pointer moving out radially doubles the frame.
        Frame f(0, 0, 100, 100);
        f.Drag({0, 0}, {{-50, -50}});
        EXPECT_EQ(f.object.scaleRotates, 2) << "the press itself is a step";
        expect_point(f.editor.mHandles[0], -50, -50);
        expect_point(f.editor.mHandles[3], 150, 150);
        EXPECT_NEAR(f.editor.mScaleX, 2.0f, 1e-4f);
        EXPECT_NEAR(f.editor.mSurfaceScale, 4.0f, 1e-3f);
        EXPECT_NEAR(f.editor.mAngle, 0.0f, 1e-6f);
        f.ExpectObjectFollowsFrame();
    }
    {
        // Around the opposite corner, a quarter turn of the pointer turns the frame a quarter.
        Frame f(0, 0, 100, 100);
        f.editor.mPivotAtCenter = false;
        f.editor.mCornerMode = 1;
        f.Drag({100, 100}, {{50, 120}, {0, 141.42f}, {-100, 100}});
        EXPECT_NEAR(f.editor.mAngle, kPi / 2, 1e-4f);
        expect_point(f.editor.mHandles[0], 0, 0);
        expect_point(f.editor.mHandles[3], -100, 100, 1e-2f);
        EXPECT_NEAR(f.editor.mScaleX, 1.0f, 1e-4f);
        f.ExpectObjectFollowsFrame(1e-2f);
    }
    {
        // Scale only: carrying the pointer across the pivot's vertical line mirrors through the pivot.
        Frame f(0, 0, 100, 100);
        f.editor.mPivotAtCenter = false;
        f.editor.mCornerMode = 2;
        f.Drag({100, 100}, {{150, 10}, {-150, 10}});
        EXPECT_LT(f.editor.mHandles[3].x, 0.0f);
        f.ExpectObjectFollowsFrame();
    }
    {
        // A pointer on the pivot stops at the 0.1 limit instead of dividing by zero.
        Frame f(0, 0, 100, 100);
        f.editor.mCornerMode = 2;
        f.Drag({0, 0}, {{50, 50}});
        for (const auto& h : f.editor.mHandles) {
            EXPECT_TRUE(std::isfinite(h.x) && std::isfinite(h.y));
        }
        // |pivot - Q| = 70.71..., |pivot - P| limited to 0.1: the frame shrinks by 707, and the pointer
        // leaving the left of the pivot's vertical line mirrors it.
        EXPECT_NEAR(f.editor.mHandles[0].x, 50.0f + 50.0f * 0.1f / 70.710678f, 1e-4f);
        f.ExpectObjectFollowsFrame();
    }
}

TEST(BoundingBoxEditor, MoveRingAndCentreDrags)
{
    {
        // A move keeps the grab point under the pointer; the first event only shows the guides.
        Frame f(0, 0, 300, 300);
        f.Hover({40, 30});
        ASSERT_EQ(f.editor.mHandleIndex, 10);
        f.Held({40, 30});
        EXPECT_EQ(f.object.translates, 0);
        f.Held({47, 25});
        f.Held({50, 20});
        expect_point(f.editor.mHandles[0], 10, -10);
        expect_point(f.editor.mHandles[4], 160, 140);
        f.ExpectObjectFollowsFrame();
        EXPECT_EQ(f.editor.mScaleX, 1.0f);
    }
    {
        // The ring turns the frame alone and leaves dragging off after the step.
        Frame f(0, 0, 100, 100);
        f.Hover({50, 20});
        ASSERT_EQ(f.editor.mHandleIndex, 9);
        f.Held({50, 20});
        f.Held({80, 50});
        EXPECT_FALSE(f.editor.mDragging);
        EXPECT_EQ(f.object.scaleRotates + f.object.scaleAxes + f.object.translates, 0);
        EXPECT_NEAR(f.editor.mAngle, kPi / 2, 1e-4f);
        EXPECT_NEAR(f.editor.mScaleX, 1.0f, 1e-4f);
    }
    {
        // A movable centre: near the middle it sticks to it, further out it follows and detaches.
        Frame f(0, 0, 200, 200);
        f.editor.mMovableCenter = true;
        f.Hover({100, 100});
        ASSERT_EQ(f.editor.mHandleIndex, 4);
        EXPECT_EQ(f.editor.GetCursorShape(), 21);
        f.Held({100, 100});
        f.Held({123, 100});
        expect_point(f.editor.mHandles[4], 100, 100);
        EXPECT_TRUE(f.editor.mCenterAttached);
        f.Held({124, 100});
        expect_point(f.editor.mHandles[4], 124, 100);
        EXPECT_FALSE(f.editor.mCenterAttached);
        EXPECT_EQ(f.object.translates + f.object.scaleRotates, 0);
        // Later corner drags turn about the moved centre; a move leaves it in place.
        f.Hover({124, 100});
        f.Drag({50, 50}, {{60, 60}});
        expect_point(f.editor.mHandles[4], 124, 100);
    }
}

TEST(BoundingBoxEditor, FlatFrameEdgeDragStaysFinite)
{
    // A straight horizontal stroke has a box of height 0: its top and bottom reference handles coincide.
    Frame f(0, 50, 100, 50);
    f.Drag({100, 50}, {{150, 50}});
    for (const auto& h : f.editor.mHandles)
        EXPECT_TRUE(std::isfinite(h.x) && std::isfinite(h.y)) << h;
    EXPECT_TRUE(std::isfinite(f.editor.mScaleY));
    EXPECT_TRUE(std::isfinite(f.editor.mSurfaceScale));
    for (const auto& p : f.object.points)
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << p;
    expect_point(f.editor.mHandles[1], 150, 50);
    f.Drag({50, 50}, {{50, 80}});
    for (const auto& p : f.object.points)
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << p;
}

TEST(BoundingBoxEditor, CursorKeepsThePressShapeUntilRefreshed)
{
    Frame f(0, 0, 300, 300);
    struct Case {
        Coord2d<float> p;
        int corner, cursor;
    } cases[] = {{{0, 0}, 0, 13},     {{0, 0}, 1, 19},   {{0, 0}, 2, 16},
                 {{300, 0}, 2, 17},   {{150, 0}, 0, 14}, {{300, 150}, 0, 15},
                 {{150, 100}, 0, 13}, {{30, 70}, 0, 12}, {{-90, -90}, 0, 3}};
    for (const Case& c : cases) {
        f.editor.mCornerMode = c.corner;
        f.Hover(c.p);
        EXPECT_EQ(f.editor.GetCursorShape(), c.cursor) << c.p;
    }
    f.editor.mCornerMode = 0;
    f.Hover({0, 0});
    EXPECT_EQ(f.editor.GetCursorShape(), 13);
    f.Held({0, 0});
    f.editor.mHandleIndex = 10;
    EXPECT_EQ(f.editor.GetCursorShape(), 13);
    f.editor.mCursorRefresh = true;
    EXPECT_EQ(f.editor.GetCursorShape(), 12);
}

// ---- snapping ----------------------------------------------------------------------------------------

namespace {

struct SnapCanvas {
    SnapCanvas()
    {
        canvas = std::make_unique<Canvas>(1000.0f, 800.0f, QStringLiteral("Test"));
        canvas->mSafeBoundary = 50;
        viewport = std::make_unique<Viewport>(canvas.get(), nullptr);
    }
    ~SnapCanvas()
    {
        viewport.reset();
        canvas.reset();
    }
    Coord2d<float> View(Coord2d<float> c) const
    {
        double x = 0.0, y = 0.0;
        viewport->GetMapper().forward.Map(c.x, c.y, &x, &y);
        return Coord2d<float>(float(x), float(y));
    }
    std::unique_ptr<Canvas> canvas;
    std::unique_ptr<Viewport> viewport;
};

} // namespace

TEST(BboxEditorSnapHandler, SnapsTheMovingBoxEdgeAndPivotToCanvasLines)
{
    SnapCanvas sc;
    ASSERT_EQ(sc.viewport->GetScale(), 1.0f);
    Frame f(100, 100, 200, 200, sc.viewport.get());
    auto handler = std::make_shared<BboxEditorSnapHandler>(sc.viewport.get(), &f.editor);
    f.editor.SetSnapHandler(handler);
    EXPECT_EQ(handler->GetTargetsX(), (std::vector<float>{0, 50, 950, 1000}));
    EXPECT_EQ(handler->GetTargetsY(), (std::vector<float>{0, 50, 750, 800}));

    // A displacement that puts the left edge 3 right of x = 50 (the centre far from any line).
    Coord2d<float> d = handler->SnapMoveOffset(Coord2d<float>(-47, 0));
    EXPECT_FLOAT_EQ(d.x, -50.0f);
    ASSERT_TRUE(handler->GetGuideX().has_value());
    EXPECT_EQ(*handler->GetGuideX(), 50.0f);

    // A real move drag lands the box's left edge on the safe-boundary line.
    f.Hover(sc.View({150, 150}));
    f.Held(sc.View({150, 150}));
    f.Held(sc.View({103, 151}));
    expect_point(f.editor.mHandles[0], 50, 101);
    f.ExpectObjectFollowsFrame();
    EXPECT_TRUE(handler->IsSnappedX());
    f.Hover(sc.View({103, 151}));
    EXPECT_FALSE(handler->IsSnappedX()) << "the release clears the guides";

    // An edge drag snaps the pointer on its own axis only; the Y guide stays as it was.
    handler->SnapOffsetY(Coord2d<float>(0, 748 - 150));
    ASSERT_TRUE(handler->IsSnappedY());
    f.mouse.pos = sc.View({953, 10});
    EXPECT_EQ(handler->SnapPointOffsetX(), Coord2d<float>(-3, 0));
    EXPECT_TRUE(handler->IsSnappedY());

    // The pivot: shown but not moved by the offset form, moved by the in-place form.
    f.editor.mHandles[4] = Coord2d<float>(47, 300);
    EXPECT_EQ(handler->SnapPivotOffset(), Coord2d<float>(3, 0));
    EXPECT_EQ(f.editor.mHandles[4], Coord2d<float>(47, 300));
    handler->SnapPivotInPlace();
    EXPECT_EQ(f.editor.mHandles[4], Coord2d<float>(50, 300));
    EXPECT_EQ(handler->GetMode(), 2u);

    // Switched off: displacements unchanged, no pivot moved.
    handler->mEnabled = false;
    EXPECT_EQ(handler->SnapMoveOffset(Coord2d<float>(-47, 0)), Coord2d<float>(-47, 0));
    f.editor.mHandles[4] = Coord2d<float>(47, 300);
    handler->SnapPivotInPlace();
    EXPECT_EQ(f.editor.mHandles[4], Coord2d<float>(47, 300));
}

TEST(BboxEditorSnapHandler, EdgeDragLandsOnTheCanvasEdge)
{
    SnapCanvas sc;
    Frame f(100, 100, 200, 200, sc.viewport.get());
    f.editor.SetSnapHandler(std::make_shared<BboxEditorSnapHandler>(sc.viewport.get(), &f.editor));
    f.editor.mPivotAtCenter = false;
    f.Hover(sc.View({200, 150}));
    ASSERT_EQ(f.editor.mHandleIndex, 6);
    f.Held(sc.View({200, 150}));
    f.Held(sc.View({993, 160}));
    expect_point(f.editor.mHandles[1], 1000, 100);
    f.ExpectObjectFollowsFrame();
}

TEST(SnappedObjects, KindsReadAndWriteTheirPoints)
{
    SnapCanvas sc;
    sc.canvas->SetSampleFactor(2.0f);
    auto point = std::make_shared<Coord2d<float>>(10.0f, 20.0f);
    SampledCoord2dF sampled(point, sc.canvas.get());
    EXPECT_EQ(sampled.GetPosition(), Coord2d<float>(20, 40));
    sampled.SetPosition(Coord2d<float>(30, 30));
    EXPECT_EQ(*point, Coord2d<float>(15, 15));

    auto q = std::make_shared<QPointF>(1.25, 2.5);
    SnappedPointF qp(q);
    EXPECT_EQ(qp.GetPosition(), Coord2d<float>(1.25f, 2.5f));
    qp.SetPosition(Coord2d<float>(3, 4));
    EXPECT_EQ(*q, QPointF(3.0, 4.0));

    Coord2d<float> bound(0, 0);
    ParameterCoord2f parameter(&bound, 0, "p", Coord2d<float>(1, 1));
    int notified = 0;
    parameter.AddCallback(nullptr, [&notified](Parameter*) { ++notified; });
    SnappedParamCoord2dF direct(&parameter);
    direct.SetPosition(Coord2d<float>(1, 1));
    EXPECT_EQ(notified, 0) << "the value last notified";
    direct.SetPosition(Coord2d<float>(5, 6));
    direct.SetPosition(Coord2d<float>(5, 6));
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(parameter.GetValue(), Coord2d<float>(5, 6));
    SampledParamCoord2dF scaled(&parameter, sc.canvas.get());
    EXPECT_EQ(scaled.GetPosition(), Coord2d<float>(10, 12));
    scaled.SetPosition(Coord2d<float>(2, 2));
    EXPECT_EQ(parameter.GetValue(), Coord2d<float>(1, 1));
    EXPECT_EQ(notified, 2);

    Mouse mouse;
    BoundingBoxEditor editor(&mouse, nullptr);
    editor.Update(0, 0, 10, 10);
    SnappedBboxEditorPoint a(&editor, 3), b(&editor, 3);
    a.SetPosition(Coord2d<float>(7, 8));
    EXPECT_EQ(b.GetPosition(), Coord2d<float>(7, 8));
}
