#include "qt/canvas/curve_editor.h"

#include "corona_editor_rig.h"
#include "support/test_support.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// A window that shows the corona field editor over a dark canvas and hands it the pointer, as the
// canvas widget does: view pixels, the left button held between press and release.
class EditorWindow : public QWidget {
public:
    EditorWindow()
    {
        resize(400, 300);
        rig.editor->AddUpdateCallback(
            kAnyThread, [this] { update(); }, false);
    }

    corona_test::Rig rig;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(30, 30, 34));
        rig.editor->Draw(&p);
    }
    void mousePressEvent(QMouseEvent* e) override { rig.editor->MousePress(Record(e, true)); }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        rig.editor->MouseMove(Record(e, e->buttons() & Qt::LeftButton));
        update();
    }
    void mouseReleaseEvent(QMouseEvent* e) override { rig.editor->MouseRelease(Record(e, false)); }

private:
    Mouse Record(QMouseEvent* e, bool held)
    {
        mMouse.pos_prev = mMouse.pos;
        mMouse.pos = Coord2d<float>(float(e->localPos().x()), float(e->localPos().y()));
        mMouse.moved = mMouse.pos.x != mMouse.pos_prev.x || mMouse.pos.y != mMouse.pos_prev.y;
        mMouse.button_pressed = held ? Mouse::BUTTON_LEFT : Mouse::BUTTON_NONE;
        if (!held)
            mMouse.pos_release = mMouse.pos;
        return mMouse;
    }
    Mouse mMouse;
};

void save(QWidget& w, const char* name)
{
    QApplication::processEvents();
    w.grab().save(test_support::output_dir() + "/" + name + ".png");
}

} // namespace

TEST(CurveEditorWindow, DraggingAKeyOfAFieldsPathUndoesAndRedoes)
{
    EditorWindow w;
    w.rig.Animate(0, {{1, {60, 220}}, {10, {160, 80}}, {20, {300, 200}}});
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, 60000));
    QWindow* window = w.windowHandle();

    // A click on the field's marker selects it; its path then shows.
    const Coord2d<float> field = w.rig.pos(0)->GetValue();
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(int(field.x), int(field.y)));
    ASSERT_EQ(w.rig.editor->GetFirstSelectedField(), 0);
    const CurveKeyframe before = w.rig.Key(0, 10);
    save(w, "corona_curve_before");

    // The middle key dragged through real pointer events.
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, QPoint(160, 80));
    for (int i = 1; i <= 5; ++i)
        QTest::mouseMove(window, QPoint(160 + 10 * i, 80 + 12 * i));
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, QPoint(210, 140));
    const CurveKeyframe after = w.rig.Key(0, 10);
    EXPECT_FLOAT_EQ(after.values[0], 210.0f);
    EXPECT_FLOAT_EQ(after.values[1], 140.0f);
    // Its automatic handles follow, placed by the animation store from the neighbours.
    Keyframe expected(10, {210, 140});
    ASSERT_TRUE(
        w.rig.animation.ComputeAutoHandles(Keyframe(1, {60, 220}), expected, Keyframe(20, {300, 200})));
    EXPECT_FLOAT_EQ(after.out_handles[0], expected.out_handles[0]);
    EXPECT_FLOAT_EQ(after.in_handles[1], expected.in_handles[1]);
    EXPECT_NE(after.out_handles, before.out_handles);
    save(w, "corona_curve_dragged");

    ASSERT_NE(w.rig.actions.Undo(), nullptr);
    EXPECT_TRUE(w.rig.Key(0, 10) == before);
    w.update();
    save(w, "corona_curve_undone");
    ASSERT_NE(w.rig.actions.Redo(), nullptr);
    EXPECT_TRUE(w.rig.Key(0, 10) == after);
    w.update();
    save(w, "corona_curve_redone");
    // One drag, one undo step; before it, the click that selected the field.
    ASSERT_NE(w.rig.actions.Undo(), nullptr);
    EXPECT_TRUE(w.rig.Key(0, 10) == before);
    ASSERT_NE(w.rig.actions.Undo(), nullptr);
    EXPECT_TRUE(w.rig.editor->GetSelectedFields().empty());
    EXPECT_FALSE(w.rig.actions.CanUndo());
}
