// The frame around several selected corona fields in the real window under Xvfb: its handles show the
// scale and rotate cursors under the pointer, and Shift and Control held on the keyboard choose what its
// corners do (releasing one keeps the other's choice). Presses on empty canvas paint with the corona
// brush; Shift clicks there hide the handles, which the Layer menu follows; a render takes the moves.
#include "qt/main_window/main_window.h"

#include "main_window_painter_support.h"

#include "model/animation/animation_manager.h"
#include "model/corona/brush_corona.h"
#include "model/corona/corona_fields.h"
#include "model/corona/layer_corona.h"
#include "model/layers/canvas.h"
#include "model/layers/layer_manager.h"
#include "qt/canvas/bounding_box_editor.h"
#include "qt/canvas/corona_field_editor.h"
#include "qt/canvas/glwidget.h"
#include "qt/panels/timeline_dock.h"
#include "qt/widgets/cursors.h"
#include "support/test_support.h"
#include "view/viewport.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QSignalSpy>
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
        ready = editor && wait_until([&] { return editor->GetCoronaFields() != nullptr; });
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
            // The timeline renders a frame to the layer's own target; 40 iterations, as a file could
            // hold, keep the frames quick.
            fields->GetParameters()
                .GetInt(CoronaFieldsParameterIds::TARGET_ITERATIONS)
                ->SetValueOutClamped(40);
        });
        window.activateWindow();
        ready = QTest::qWaitForWindowActive(&window, 60000) && editor->IsDragging();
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
bool render_finished(FrameWindow& w);

// A band drawn with Shift over the whole view, once the fields' render has ended. On a loaded machine the
// first band can come before the canvas has taken the new artwork's view; it is drawn again, as a user
// would, until the three fields are selected.
bool select_every_field(FrameWindow& w)
{
    if (!render_finished(w))
        return false;
    for (int attempt = 0; attempt < 4; ++attempt) {
        const QPoint from = w.InWindow(3, 3), to = w.InWindow(w.canvas->width() - 4, w.canvas->height() - 4);
        QTest::mouseMove(w.Handle(), from);
        QTest::mousePress(w.Handle(), Qt::LeftButton, Qt::ShiftModifier, from);
        for (int i = 1; i <= 8; ++i) {
            QTest::mouseMove(w.Handle(), from + (to - from) * i / 8);
            QTest::qWait(20);
        }
        QTest::mouseRelease(w.Handle(), Qt::LeftButton, Qt::ShiftModifier, to);
        if (wait_until(
                [&] { return w.editor->GetSelectedFields().size() == 3 && w.editor->GetBoundingBoxEditor(); },
                5000))
            return true;
    }
    return false;
}

bool cursor_becomes(FrameWindow& w, int id)
{
    return wait_until([&] { return w.canvas->GetCursorId() == id; });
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
        ASSERT_TRUE(wait_until([&] {
            const int id = w.canvas->GetCursorId();
            return std::find(c.cursors.begin(), c.cursors.end(), id) != c.cursors.end();
        })) << "cursor "
            << w.canvas->GetCursorId();
    }
    // The two edges across each other scale along the other axis.
    QTest::mouseMove(w.Handle(), w.Handle(5));
    ASSERT_TRUE(wait_until([&] { return w.canvas->GetCursorId() != CursorId::BASIC; }));
    const int first = w.canvas->GetCursorId();
    QTest::mouseMove(w.Handle(), w.Handle(6));
    ASSERT_TRUE(wait_until([&] { return w.canvas->GetCursorId() != first; }));

    // Far from the frame and the fields: the plain pointer.
    QTest::mouseMove(w.Handle(), w.InWindow(4, 4));
    EXPECT_TRUE(corona_frame_test::cursor_becomes(w, CursorId::BASIC)) << w.canvas->GetCursorId();
}

namespace corona_frame_test {

std::vector<Coord2d<float>> positions(FrameWindow& w)
{
    std::vector<Coord2d<float>> at;
    in_painter(w.window, [&at](Painter* p) {
        CoronaFields* fields =
            dynamic_cast<LayerCorona*>(p->GetLayerManager()->GetCurrentLayer())->GetCoronaFields();
        for (int i = 0; i < fields->GetCountValue(); ++i)
            at.push_back(fields->FieldAt(i)->Pos()->GetValue());
    });
    return at;
}

// A drag with the left button through window events, in six steps of `step` window pixels.
void drag(FrameWindow& w, QPoint from, QPoint step)
{
    QTest::mouseMove(w.Handle(), from);
    QTest::mousePress(w.Handle(), Qt::LeftButton, Qt::NoModifier, from);
    for (int i = 1; i <= 6; ++i) {
        QTest::mouseMove(w.Handle(), from + step * i);
        QTest::qWait(20);
    }
    QTest::mouseRelease(w.Handle(), Qt::LeftButton, Qt::NoModifier, from + step * 6);
}

} // namespace corona_frame_test

// A drag that starts on one of the selected fields, inside the frame around them, moves them all, as a
// drag from anywhere else inside the frame does: the selection stays as it was.
TEST(MainWindowCoronaFrame, ADragFromOneOfTheSelectedFieldsMovesThemAll)
{
    FrameWindow w;
    ASSERT_TRUE(w.ready);
    ASSERT_TRUE(corona_frame_test::select_every_field(w));
    ASSERT_TRUE(corona_frame_test::render_finished(w));
    const std::vector<Coord2d<float>> before = corona_frame_test::positions(w);
    ASSERT_EQ(before.size(), 3u);
    // Field 1's position, where the pointer finds that field.
    const float f = w.painter->GetCanvas()->GetSampleFactor();
    double vx = 0, vy = 0;
    w.painter->GetViewport()->GetMapper().forward.Map(double(before[1].x * f), double(before[1].y * f), &vx,
                                                      &vy);
    Mouse over;
    over.pos = over.pos_prev = Coord2d<float>(float(std::lround(vx)), float(std::lround(vy)));
    ASSERT_EQ(w.editor->GetFieldPartAt(over).index, 1);
    ASSERT_TRUE(w.editor->GetBoundingBoxEditor()->Contains(Coord2d<float>(before[1].x * f, before[1].y * f)));
    const QPoint on = w.InWindow(over.pos.x, over.pos.y);
    corona_frame_test::drag(w, on, QPoint(5, 4));
    ASSERT_TRUE(wait_until([&] { return corona_frame_test::positions(w)[1].x != before[1].x; }));
    ASSERT_TRUE(corona_frame_test::render_finished(w));
    w.window.grab().save(test_support::output_dir() + "/corona_frame_dragged_from_a_field.png");
    const std::vector<Coord2d<float>> after = corona_frame_test::positions(w);
    const Coord2d<float> moved(after[1].x - before[1].x, after[1].y - before[1].y);
    EXPECT_GT(moved.x, 1.0f);
    EXPECT_GT(moved.y, 1.0f);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(after[std::size_t(i)].x - before[std::size_t(i)].x, moved.x, 1e-3) << i;
        EXPECT_NEAR(after[std::size_t(i)].y - before[std::size_t(i)].y, moved.y, 1e-3) << i;
    }
    EXPECT_EQ(w.editor->GetSelectedFields().size(), 3u);
    EXPECT_NE(w.editor->GetBoundingBoxEditor(), nullptr);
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
    ASSERT_TRUE(wait_until([&] { return QApplication::focusWidget() == w.canvas; }));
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
            ASSERT_TRUE(wait_until([&] { return box->mCornerMode == s.corners; }))
                << "corner mode " << box->mCornerMode;
            const int expected = s.corners == 0   ? int(CursorId::ROTATE)
                                 : s.corners == 1 ? int(CursorId::ROTATE_ALT)
                                                  : int(CursorId::SCALE_CROSS1);
            EXPECT_TRUE(corona_frame_test::cursor_becomes(w, expected)) << w.canvas->GetCursorId();
        }
    }
}

namespace corona_frame_test {

bool brush_renders(FrameWindow& w)
{
    bool drawing = false;
    in_painter(w.window,
               [&drawing](Painter* p) { drawing = p->GetBrushCorona() && p->GetBrushCorona()->IsDrawing(); });
    return drawing;
}

bool render_finished(FrameWindow& w)
{
    return wait_until([&] { return !brush_renders(w); }, 60000);
}

// A window point over the artwork far from the three gathered fields.
QPoint beside_the_fields(FrameWindow& w)
{
    double x = 0, y = 0;
    w.painter->GetViewport()->GetMapper().forward.Map(40.0, 210.0, &x, &y);
    return w.InWindow(float(x), float(y));
}

void click(FrameWindow& w, QPoint at, Qt::KeyboardModifiers modifiers)
{
    QTest::mouseMove(w.Handle(), at);
    QTest::mousePress(w.Handle(), Qt::LeftButton, modifiers, at);
    QTest::qWait(50);
    QTest::mouseRelease(w.Handle(), Qt::LeftButton, modifiers, at);
}

} // namespace corona_frame_test

// With the handles shown, a plain press on empty canvas paints with the corona brush (it renders the
// fields anew while held) and leaves the handles shown; a Shift click there hides them, and Layer >
// Corona Fields > Show Field Handles follows. A press while they are hidden moves no field and shows
// them again; the menu entry shows and hides them too.
TEST(MainWindowCoronaFrame, EmptyCanvasPaintsAShiftClickHidesTheHandlesAndTheMenuFollows)
{
    FrameWindow w;
    ASSERT_TRUE(w.ready);
    QAction* handles = main_window_test::menu_action(w.window, "menuLayers_show_field_handles");
    ASSERT_NE(handles, nullptr);
    ASSERT_TRUE(corona_frame_test::render_finished(w));
    EXPECT_TRUE(handles->isChecked());
    const QPoint beside = corona_frame_test::beside_the_fields(w);

    QTest::mouseMove(w.Handle(), beside);
    QTest::mousePress(w.Handle(), Qt::LeftButton, Qt::NoModifier, beside);
    EXPECT_TRUE(wait_until([&] { return corona_frame_test::brush_renders(w); }));
    QTest::mouseRelease(w.Handle(), Qt::LeftButton, Qt::NoModifier, beside);
    ASSERT_TRUE(corona_frame_test::render_finished(w));
    EXPECT_TRUE(w.editor->IsDragging());
    EXPECT_TRUE(handles->isChecked());

    corona_frame_test::click(w, beside, Qt::ShiftModifier);
    ASSERT_TRUE(wait_until([&] { return !w.editor->IsDragging(); }));
    EXPECT_TRUE(wait_until([&] { return !handles->isChecked(); }));

    // Hidden, the field under the pointer is painted over, not dragged; the release shows the handles.
    Coord2d<float> before;
    in_painter(w.window, [&before](Painter* p) {
        before = dynamic_cast<LayerCorona*>(p->GetLayerManager()->GetCurrentLayer())
                     ->GetCoronaFields()
                     ->FieldAt(0)
                     ->Pos()
                     ->GetValue();
    });
    const float f = w.painter->GetCanvas()->GetSampleFactor();
    double vx = 0, vy = 0;
    w.painter->GetViewport()->GetMapper().forward.Map(double(before.x * f), double(before.y * f), &vx, &vy);
    const QPoint on = w.InWindow(float(vx), float(vy));
    corona_frame_test::drag(w, on, QPoint(5, 4));
    ASSERT_TRUE(wait_until([&] { return w.editor->IsDragging(); }));
    ASSERT_TRUE(corona_frame_test::render_finished(w));
    EXPECT_TRUE(wait_until([&] { return handles->isChecked(); }));
    Coord2d<float> after;
    in_painter(w.window, [&after](Painter* p) {
        after = dynamic_cast<LayerCorona*>(p->GetLayerManager()->GetCurrentLayer())
                    ->GetCoronaFields()
                    ->FieldAt(0)
                    ->Pos()
                    ->GetValue();
    });
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);

    // The menu entry, as a user picks it.
    handles->trigger();
    EXPECT_FALSE(w.editor->IsDragging());
    handles->trigger();
    EXPECT_TRUE(w.editor->IsDragging());
    ASSERT_TRUE(corona_frame_test::render_finished(w));
}

// Fields moved on the canvas are rendered afresh by the next animation render: its start reads and
// clears the editor's record of the move.
TEST(MainWindowCoronaFrame, ARenderStartTakesTheFieldMoveOfTheCanvas)
{
    FrameWindow w;
    ASSERT_TRUE(w.ready);
    TimelineDock* dock = w.window.GetTimelineDock();
    ASSERT_NE(dock, nullptr);
    if (!dock->isVisible())
        dock->toggleViewAction()->trigger();
    ASSERT_TRUE(wait_until([&] { return dock->isVisible(); }));
    QTest::qWait(300);
    ASSERT_TRUE(corona_frame_test::render_finished(w));
    ASSERT_TRUE(corona_frame_test::select_every_field(w));
    auto* addKey = dock->findChild<QAbstractButton*>("buttonAddKeyframe");
    ASSERT_NE(addKey, nullptr);
    QTest::mouseClick(addKey, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return AnimationManager::Instance().HasKeyframesInRange(); }));
    w.editor->ClearGeometryEdited();

    // The frame's corner dragged outwards scales the three fields.
    corona_frame_test::drag(w, w.Handle(3), QPoint(3, 2));
    ASSERT_TRUE(wait_until([&] { return w.editor->IsGeometryEdited(); }));
    ASSERT_TRUE(corona_frame_test::render_finished(w));

    QSignalSpy modes(dock, &TimelineDock::RenderModeChanged);
    main_window_test::menu_action(w.window, "menuLayers_render_preview")->trigger();
    ASSERT_TRUE(wait_until([&] { return modes.count() >= 1; }));
    EXPECT_TRUE(modes[0][0].toBool());
    EXPECT_FALSE(w.editor->IsGeometryEdited());
    EXPECT_TRUE(wait_until([&] { return !AnimationManager::Instance().renderMode; }, 120000));
    ASSERT_TRUE(corona_frame_test::render_finished(w));
}
