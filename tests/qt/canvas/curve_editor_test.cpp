#include "qt/canvas/curve_editor.h"

#include "actions/action_modify_curve.h"
#include "corona_editor_rig.h"
#include "qt/widgets/dpi_manager.h"

#include <QPainter>
#include <QPen>

#include <gtest/gtest.h>

#include <cmath>

using corona_test::mouse_at;
using corona_test::Rig;

namespace {

// A press, moves and the release on the curve editor, as the field editor forwards them.
void drag(Rig& rig, Coord2d<float> from, Coord2d<float> to)
{
    rig.editor->MousePress(mouse_at(from.x, from.y, true));
    rig.editor->MouseMove(mouse_at((from.x + to.x) / 2, (from.y + to.y) / 2, true));
    rig.editor->MouseMove(mouse_at(to.x, to.y, true));
    rig.editor->MouseRelease(mouse_at(to.x, to.y, false));
}

void expect_near(Coord2d<float> a, Coord2d<float> b, float eps = 1e-3f)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
}

Coord2d<float> xy(const std::vector<float>& v)
{
    return Coord2d<float>(v.at(0), v.at(1));
}

} // namespace

TEST(CurveEditor, HandleAlignmentKeepsTheLengthAndTakesTheDirection)
{
    struct Case {
        Coord2d<float> handle, anchor, direction, expected;
    };
    const Case cases[] = {
        {{3, 4}, {0, 0}, {-1, 0}, {-5, 0}},
        {{10, 10}, {10, 10}, {0.6f, 0.8f}, {10, 10}}, // on its anchor it stays
        {{13, 14}, {10, 10}, {0, 1}, {10, 15}},
    };
    for (const Case& c : cases)
        expect_near(CurveEditor::AlignHandle(c.handle, c.anchor, c.direction), c.expected);
}

TEST(CurveEditor, MarkersAndPensScaleWithTheDpi)
{
    DpiManager& dpi = DpiManager::Instance();
    const float before = dpi.GetScreenDpi();
    struct Case {
        float dpi;
        int pixmapWidth;
        double drawnWidth;
        double pen;
    };
    const Case cases[] = {{96, 96, 24, 1.05}, {192, 96, 48, 2.1}, {96, 2, 0, 1.05}, {144, 44, 17, 1.575}};
    for (const Case& c : cases) {
        dpi.SetDpi(c.dpi);
        QPixmap p(c.pixmapWidth, c.pixmapWidth);
        const QRectF r = CurveEditor::PointPixmapRect(100, 50, p);
        EXPECT_EQ(r.width(), c.drawnWidth) << c.dpi;
        EXPECT_DOUBLE_EQ(r.center().x(), 100.0) << c.dpi;
        EXPECT_NEAR(CurveEditor::PointPen(false, false).widthF(), c.pen, 1e-6) << c.dpi;
    }
    dpi.SetDpi(before);
    EXPECT_EQ(CurveEditor::PointPen(true, true).color(), QColor(255, 200, 60));
    EXPECT_EQ(CurveEditor::PointPen(false, true).color(), QColor(100, 160, 240));
    EXPECT_EQ(CurveEditor::PointPen(false, false).color(), QColor(170, 170, 170));
}

TEST(CurveEditor, HitTestPrefersTheEarlierKeyAndSkipsTheEndHandles)
{
    Rig rig;
    rig.editor->SetSelection({0});
    rig.Animate(0, {{1, {100, 100}}, {5, {104, 100}}, {30, {200, 100}}});
    // Both key points lie within the radius of (102, 100): the smaller frame wins.
    EXPECT_EQ(rig.curve().HitTest(mouse_at(102, 100, false)), 1);
    EXPECT_EQ(rig.curve().GetGrabbedPart(), CurveEditor::KEY_POINT);
    EXPECT_EQ(rig.curve().HitTest(mouse_at(150, 160, false)), -1);

    // Handles answer only in edit mode, and never the first key's in-handle or the last one's out-handle.
    CurveKeyframe last = rig.Key(0, 30);
    last.in_handles = {180, 140};
    last.out_handles = {220, 60};
    last.manual_handles = true;
    rig.store.SetKeyframe(rig.pos(0), last, true, true);
    EXPECT_EQ(rig.curve().HitTest(mouse_at(180, 140, false)), -1);
    rig.curve().SetEditMode(true);
    EXPECT_EQ(rig.curve().HitTest(mouse_at(180, 140, false)), 30);
    EXPECT_EQ(rig.curve().GetGrabbedPart(), CurveEditor::IN_HANDLE);
    EXPECT_EQ(rig.curve().HitTest(mouse_at(220, 60, false)), -1);
    // Without a selected field nothing is shown or hit.
    rig.editor->ClearSelection();
    EXPECT_EQ(rig.curve().HitTest(mouse_at(100, 100, false)), -1);
}

TEST(CurveEditor, KeyPointDragMovesItsHandlesAndUndoesAndRedoesToTheValue)
{
    Rig rig;
    rig.editor->SetSelection({1});
    rig.Animate(1, {{1, {50, 50}}, {10, {150, 80}}, {20, {250, 50}}});
    const CurveKeyframe before = rig.Key(1, 10);
    drag(rig, {150, 80}, {170, 120});
    const CurveKeyframe after = rig.Key(1, 10);
    expect_near(xy(after.values), {170, 120});
    // The handles went along and stay automatic: the animation store places them again from the
    // neighbours at the key's new value.
    Keyframe expected(10, {170, 120});
    ASSERT_TRUE(rig.animation.ComputeAutoHandles(Keyframe(1, {50, 50}), expected, Keyframe(20, {250, 50})));
    EXPECT_FALSE(after.manual_handles);
    expect_near(xy(after.in_handles), xy(expected.in_handles));
    expect_near(xy(after.out_handles), xy(expected.out_handles));
    EXPECT_NE(after.out_handles, before.out_handles);
    ASSERT_TRUE(rig.actions.CanUndo());

    ASSERT_NE(rig.actions.Undo(), nullptr);
    EXPECT_TRUE(rig.Key(1, 10) == before);
    ASSERT_NE(rig.actions.Redo(), nullptr);
    EXPECT_TRUE(rig.Key(1, 10) == after);
    ASSERT_NE(rig.actions.Undo(), nullptr);
    EXPECT_TRUE(rig.Key(1, 10) == before);
}

TEST(CurveEditor, HandleDragMirrorsTheOtherHandleAndUndoPutsBothBack)
{
    Rig rig;
    rig.editor->SetSelection({0});
    rig.Animate(0, {{1, {50, 50}}, {10, {150, 80}}, {20, {250, 50}}});
    rig.curve().SetEditMode(true);
    const CurveKeyframe before = rig.Key(0, 10);
    const Coord2d<float> out = xy(before.out_handles);
    const float inLength = std::hypot(before.in_handles[0] - 150.0f, before.in_handles[1] - 80.0f);
    // The out-handle to straight above the key: the in-handle turns to straight below, keeping its length.
    drag(rig, out, {150, 20});
    const CurveKeyframe after = rig.Key(0, 10);
    EXPECT_TRUE(after.manual_handles);
    expect_near(xy(after.out_handles), {150, 20});
    expect_near(xy(after.in_handles), {150, 80 + inLength});
    expect_near(xy(after.values), {150, 80});
    ASSERT_NE(rig.actions.Undo(), nullptr);
    EXPECT_TRUE(rig.Key(0, 10) == before);
    ASSERT_NE(rig.actions.Redo(), nullptr);
    EXPECT_TRUE(rig.Key(0, 10) == after);

    // Onto its own key point: the partner goes to the key plus (its length, 0).
    drag(rig, {150, 20}, {150, 80});
    const CurveKeyframe onPoint = rig.Key(0, 10);
    expect_near(xy(onPoint.in_handles), {150 + inLength, 80}, 2e-2f);
}

TEST(CurveEditor, ClosedLoopLinksTheFirstAndLastHandles)
{
    Rig rig;
    rig.animation.looping = true;
    rig.editor->SetSelection({0});
    rig.Animate(0, {{1, {100, 100}}, {10, {200, 150}}, {20, {100, 100}}});
    rig.curve().SetEditMode(true);
    ASSERT_TRUE(rig.store.IsClosedLoop());
    CurveKeyframe first = rig.Key(0, 1);
    first.out_handles = {130, 100};
    first.manual_handles = true;
    rig.store.SetKeyframe(rig.pos(0), first, true, true);
    drag(rig, {130, 100}, {100, 130});
    // The last key's in-handle turned about the shared point to the far side of the dragged one.
    const CurveKeyframe last = rig.Key(0, 20);
    const float length = std::hypot(last.in_handles[0] - 100.0f, last.in_handles[1] - 100.0f);
    expect_near(xy(last.in_handles), {100, 100 - length});
    EXPECT_TRUE(last.manual_handles);
}

TEST(CurveEditor, APressThatChangesNothingRecordsNothing)
{
    Rig rig;
    rig.editor->SetSelection({0});
    rig.Animate(0, {{1, {100, 100}}, {10, {200, 150}}});
    rig.editor->MousePress(mouse_at(100, 100, true));
    rig.editor->MouseRelease(mouse_at(100, 100, false));
    EXPECT_FALSE(rig.actions.CanUndo());
    // A press on empty canvas starts nothing and keeps the drag point.
    const Coord2d<float> dragPoint = rig.curve().GetDragPoint();
    EXPECT_FALSE(rig.curve().MousePress(mouse_at(20, 20, true)));
    EXPECT_EQ(rig.curve().GetDragFrame(), -1);
    EXPECT_FALSE(rig.curve().HasPendingAction());
    expect_near(rig.curve().GetDragPoint(), dragPoint);
}

TEST(CurveEditor, KeyPointsSnapToOtherFieldsOnlyWithLockOnGuides)
{
    for (bool lock : {false, true}) {
        Rig rig;
        // Field 2 sits at (320, 250): a key dragged near its x snaps there.
        rig.editor->SetSelection({0});
        rig.editor->SetLockOnGuides(lock);
        rig.Animate(0, {{1, {100, 100}}, {10, {200, 180}}});
        drag(rig, {200, 180}, {316, 181});
        const float x = rig.Key(0, 10).values[0];
        EXPECT_FLOAT_EQ(x, lock ? 320.0f : 316.0f) << lock;
    }
}

TEST(CurveEditor, WorksInFieldUnitsWithASampleFactor)
{
    Rig rig(2.0f);
    rig.editor->SetSelection({0});
    rig.Animate(0, {{1, {50, 50}}, {10, {100, 40}}});
    // The key at (100, 40) in field units is at (200, 80) in the view.
    EXPECT_EQ(rig.curve().HitTest(mouse_at(200, 80, false)), 10);
    drag(rig, {200, 80}, {220, 100});
    expect_near(xy(rig.Key(0, 10).values), {110, 50});
}

TEST(CurveEditor, KeysOfTheWrongArityAreLeftAlone)
{
    Rig rig;
    rig.editor->SetSelection({0});
    // A key of one value on a position (a hostile file's) is neither drawn nor hit nor dragged.
    rig.store.SetKeyframe(rig.pos(0), CurveKeyframe(1, {100.0f}), true, false);
    rig.Animate(0, {{10, {200, 150}}});
    EXPECT_EQ(rig.curve().HitTest(mouse_at(200, 150, false)), 10);
    QImage image(400, 300, QImage::Format_ARGB32);
    QPainter p(&image);
    rig.editor->Draw(&p);
}

TEST(CurveEditor, UndoAfterTheFieldSetIsGoneRestoresNothingAndIsSafe)
{
    Rig rig;
    auto other = std::make_unique<CoronaFields>();
    rig.editor->SetCoronaFields(other.get());
    int one = 1;
    other->CountParameter()->SetValueOutClamped(one);
    other->FieldAt(0)->Pos()->SetValue(Coord2d<float>(100, 100));
    rig.editor->SetSelection({0});
    rig.store.SetKeyframe(other->FieldAt(0)->Pos(), CurveKeyframe(1, {100, 100}), true, false);
    rig.store.SetKeyframe(other->FieldAt(0)->Pos(), CurveKeyframe(9, {200, 100}), true, false);
    drag(rig, {200, 100}, {220, 130});
    ASSERT_TRUE(rig.actions.CanUndo());
    // The layer and its fields are deleted while the record is still in the history.
    rig.editor->SetCoronaFields(&rig.fields);
    other.reset();
    EXPECT_NE(rig.actions.Undo(), nullptr);
    EXPECT_NE(rig.actions.Redo(), nullptr);
}
