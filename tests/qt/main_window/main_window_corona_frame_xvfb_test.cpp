// The frame around several selected corona fields in the real window under Xvfb: its handles show the
// scale and rotate cursors under the pointer, and Shift and Control held on the keyboard choose what its
// corners do (releasing one keeps the other's choice).
#include "qt/main_window/main_window.h"

#include "main_window_painter_support.h"

#include "painter/corona/corona_fields.h"
#include "painter/corona/layer_corona.h"
#include "painter/layers/canvas.h"
#include "painter/layers/layer_manager.h"
#include "qt/canvas/glwidget.h"
#include "qt/overlays/bounding_box_editor.h"
#include "qt/overlays/corona_field_editor.h"
#include "qt/widgets/cursors.h"
#include "support/test_support.h"
#include "view/viewport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using main_window_test::in_painter;
using test_support::wait_until;

namespace corona_frame_test {

// A window on a small artwork with a corona layer added from the Layers dock, its fields gathered in
// the middle of the artwork (so that the frame around them lies well inside the canvas), keys routed as
// in the program.
struct FrameWindow {
    FrameWindow()
    {
        ready = main_window_test::show_first_artwork(window);
        if (!ready)
            return;
        window.SetupNewArtwork(320, 240, 72, 0, 0);
        ready = wait_until([&] { return window.windowTitle().contains("320 x 240"); }, 60000) &&
                main_window_test::ready_to_paint(window, 320, 240);
        painter = main_window_test::painter_of(window);
        canvas = qobject_cast<GLWidget*>(window.GetCanvasWidget());
        auto* add = window.findChild<QAbstractButton*>("buttonNewCorona");
        ready = ready && painter && canvas && add;
        if (!ready)
            return;
        QTest::mouseClick(add, Qt::LeftButton);
        editor = canvas->GetCoronaFieldEditor();
        ready = editor && wait_until([&] { return editor->GetCoronaFields() != nullptr; }, 10000);
        if (!ready)
            return;
        in_painter(window, [](Painter* p) {
            auto* layer = dynamic_cast<LayerCorona*>(p->GetLayerManager()->GetCurrentLayer());
            CoronaFields* fields = layer->GetCoronaFields();
            const float f = p->GetCanvas()->GetSampleFactor();
            const Coord2d<float> at[] = {{120, 90}, {200, 100}, {160, 150}};
            fields->CountParameter()->SetValueOutClamped(3);
            for (int i = 0; i < 3; ++i)
                fields->FieldAt(i)->Pos()->SetValue(Coord2d<float>(at[i].x / f, at[i].y / f));
        });
        window.activateWindow();
        ready = QTest::qWaitForWindowActive(&window) && editor->IsDragging();
    }
    QPoint InWindow(float viewX, float viewY) const
    {
        return canvas->mapTo(&window, QPoint(int(std::lround(viewX)), int(std::lround(viewY))));
    }
    // A handle of the frame, in window pixels.
    QPoint Handle(int index) const
    {
        const Coord2d<float> p = editor->GetBoundingBoxEditor()->mHandles[std::size_t(index)];
        double x = 0, y = 0;
        painter->GetViewport()->GetMapper().forward.Map(double(p.x), double(p.y), &x, &y);
        return InWindow(float(x), float(y));
    }
    QWindow* Handle() const { return window.windowHandle(); }
    MainWindow window;
    main_window_test::KeyRouter router{window};
    Painter* painter = nullptr;
    GLWidget* canvas = nullptr;
    CoronaFieldEditor* editor = nullptr;
    bool ready = false;
};

// A Shift drag of a band over the whole canvas selects every field: the frame appears around them.
bool select_every_field(FrameWindow& w)
{
    const QPoint from = w.InWindow(3, 3), to = w.InWindow(w.canvas->width() - 4, w.canvas->height() - 4);
    QTest::mouseMove(w.Handle(), from);
    QTest::mousePress(w.Handle(), Qt::LeftButton, Qt::ShiftModifier, from);
    for (int i = 1; i <= 8; ++i) {
        QTest::mouseMove(w.Handle(), from + (to - from) * i / 8);
        QTest::qWait(20);
    }
    QTest::mouseRelease(w.Handle(), Qt::LeftButton, Qt::ShiftModifier, to);
    return wait_until(
        [&] { return w.editor->GetSelectedFields().size() == 3 && w.editor->GetBoundingBoxEditor(); }, 10000);
}

bool cursor_becomes(FrameWindow& w, int id)
{
    return wait_until([&] { return w.canvas->GetCursorId() == id; }, 5000);
}

} // namespace corona_frame_test

using corona_frame_test::FrameWindow;

// Over the frame around several fields the pointer shows what a drag there does: a corner turns and
// scales, an edge scales along its axis, the inside moves; away from the frame the plain pointer.
TEST(MainWindowCoronaFrame, TheFrameHandlesShowTheScaleAndRotateCursors)
{
    FrameWindow w;
    ASSERT_TRUE(w.ready);
    ASSERT_TRUE(corona_frame_test::select_every_field(w));
    BoundingBoxEditor* box = w.editor->GetBoundingBoxEditor();
    ASSERT_GE(box->mHandles.size(), std::size_t(9));
    QTest::qWait(300);
    w.window.grab().save(test_support::output_dir() + "/corona_frame_several_fields.png");

    struct Case {
        int handle;
        std::vector<int> cursors;
    };
    const Case cases[] = {
        {0, {CursorId::ROTATE}},
        {3, {CursorId::ROTATE}},
        {5, {CursorId::SCALE_VERT, CursorId::SCALE_HORIZ}},
        {6, {CursorId::SCALE_VERT, CursorId::SCALE_HORIZ}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handle);
        QTest::mouseMove(w.Handle(), w.Handle(c.handle));
        ASSERT_TRUE(wait_until(
            [&] {
                const int id = w.canvas->GetCursorId();
                return std::find(c.cursors.begin(), c.cursors.end(), id) != c.cursors.end();
            },
            5000))
            << "cursor " << w.canvas->GetCursorId();
    }
    // The two edges across each other scale along the other axis.
    QTest::mouseMove(w.Handle(), w.Handle(5));
    ASSERT_TRUE(wait_until([&] { return w.canvas->GetCursorId() != CursorId::BASIC; }, 5000));
    const int first = w.canvas->GetCursorId();
    QTest::mouseMove(w.Handle(), w.Handle(6));
    ASSERT_TRUE(wait_until([&] { return w.canvas->GetCursorId() != first; }, 5000));

    // Far from the frame and the fields: the plain pointer.
    QTest::mouseMove(w.Handle(), w.InWindow(4, 4));
    EXPECT_TRUE(corona_frame_test::cursor_becomes(w, CursorId::BASIC)) << w.canvas->GetCursorId();
}

// Shift and Control held over a corner of the frame: Shift scales the corners only, Control turns
// them only. Letting go of one key while the other is held keeps the held key's choice; letting go of
// both gives the corners back both.
TEST(MainWindowCoronaFrame, ReleasingOneModifierKeepsTheOtherHeldKeysCornerMode)
{
    FrameWindow w;
    ASSERT_TRUE(w.ready);
    ASSERT_TRUE(corona_frame_test::select_every_field(w));
    w.window.FocusCanvas();
    ASSERT_TRUE(wait_until([&] { return QApplication::focusWidget() == w.canvas; }, 10000));
    QTest::mouseMove(w.Handle(), w.Handle(0));
    ASSERT_TRUE(corona_frame_test::cursor_becomes(w, CursorId::ROTATE)) << w.canvas->GetCursorId();
    BoundingBoxEditor* box = w.editor->GetBoundingBoxEditor();

    struct Step {
        bool press;
        Qt::Key key;
        // What the event carries, as the X server reports it: the modifiers held before the event.
        Qt::KeyboardModifiers before;
        int corners; // the frame's corner mode afterwards: 0 both, 1 turn only, 2 scale only
    };
    const Step shiftFirst[] = {
        {true, Qt::Key_Shift, Qt::NoModifier, 2},
        {true, Qt::Key_Control, Qt::ShiftModifier, 1},
        {false, Qt::Key_Shift, Qt::ShiftModifier | Qt::ControlModifier, 1},
        {false, Qt::Key_Control, Qt::ControlModifier, 0},
    };
    const Step controlFirst[] = {
        {true, Qt::Key_Control, Qt::NoModifier, 1},
        {true, Qt::Key_Shift, Qt::ControlModifier, 2},
        {false, Qt::Key_Control, Qt::ShiftModifier | Qt::ControlModifier, 2},
        {false, Qt::Key_Shift, Qt::ShiftModifier, 0},
    };
    for (const auto* steps : {shiftFirst, controlFirst}) {
        for (int i = 0; i < 4; ++i) {
            const Step& s = steps[i];
            SCOPED_TRACE(std::to_string(int(s.key)) + (s.press ? " down" : " up"));
            // One key event alone, through the window system as the X server's (QTest's own key
            // functions press and release the modifiers around a key).
            QTest::simulateEvent(w.Handle(), s.press, s.key, s.before, QString(), false);
            ASSERT_TRUE(wait_until([&] { return box->mCornerMode == s.corners; }, 5000))
                << "corner mode " << box->mCornerMode;
            const int expected = s.corners == 0   ? int(CursorId::ROTATE)
                                 : s.corners == 1 ? int(CursorId::ROTATE_ALT)
                                                  : int(CursorId::SCALE_CROSS1);
            EXPECT_TRUE(corona_frame_test::cursor_becomes(w, expected)) << w.canvas->GetCursorId();
        }
    }
}
