// Esc as the way out of what a user may be stuck in, and the menu keys while the menu bar is hidden: real
// key presses through the window's key router, the menu entry clicked in the opened menu.
#include "qt/main_window/main_window.h"

#include "main_window_canvas_window.h"
#include "main_window_painter_support.h"

#include "actions/actions.h"
#include "model/brushes/brush.h"
#include "model/brushes/tool_manager.h"
#include "model/layers/layer_manager.h"
#include "painter/painter.h"
#include "qt/canvas/glwidget.h"
#include "qt/panels/panel_layers.h"
#include "support/test_support.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <string>

using main_window_test::in_painter;
using main_window_test::wait_passes;
using test_support::wait_until;

namespace escape_test {

struct EscapeWindow : main_window_test::CanvasWindow {
    EscapeWindow()
    {
        Open();
        window.activateWindow();
        ready = ready && QTest::qWaitForWindowActive(&window, 60000);
        window.FocusCanvas();
    }
    // Menus take the activation for a moment: keys reach the shortcuts once it is back.
    bool Focus()
    {
        window.activateWindow();
        const bool active = QTest::qWaitForWindowActive(&window, 60000);
        window.FocusCanvas();
        return active && wait_until([&] { return QApplication::focusWidget() == canvas; });
    }
    bool Drawing()
    {
        bool drawing = false;
        in_painter(window, [&drawing](Painter* p) {
            Brush* brush = p->GetToolManager()->GetCurrentBrush();
            drawing = brush && brush->IsDrawing();
        });
        return drawing;
    }
    int Steps()
    {
        int steps = 0;
        in_painter(window, [&steps](Painter* p) { steps = p->GetActions()->GetCurrentIndex() + 1; });
        return steps;
    }
    main_window_test::KeyRouter router{window};
};

QMenu* escape_top_menu(MainWindow& window, const QString& title)
{
    for (QAction* top : window.menuBar()->actions())
        if (top->text() == title)
            return top->menu();
    return nullptr;
}

} // namespace escape_test

using escape_test::EscapeWindow;

// View > Enter Full Screen, then the menu bar hidden: one Esc leaves full screen and brings the menu bar back
// in the same press, and the menu entry's mark follows.
TEST(MainWindowEscape, EscLeavesFullScreenAndShowsAHiddenMenuBarInOnePress)
{
    EscapeWindow w;
    ASSERT_TRUE(w.ready);
    QMenuBar* bar = w.window.menuBar();
    QMenu* view = escape_test::escape_top_menu(w.window, "&View");
    ASSERT_NE(view, nullptr);
    QAction* fullscreen = main_window_test::menu_action(w.window, "menuWindow_fullscreen");
    ASSERT_NE(fullscreen, nullptr);
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(view->menuAction()).center());
    ASSERT_TRUE(wait_until([&] { return view->isVisible(); }));
    const QPoint at = view->actionGeometry(fullscreen).center();
    QTest::mouseMove(view, at);
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(wait_until([&] { return w.window.windowState().testFlag(Qt::WindowFullScreen); }));
    EXPECT_TRUE(fullscreen->isChecked());
    // The menu bar has no entry of its own: the window's slot hides it.
    w.window.HideAndShowMenuBars();
    ASSERT_TRUE(wait_until([&] { return bar->isHidden(); }));
    ASSERT_TRUE(w.Focus());

    QTest::keyClick(w.Handle(), Qt::Key_Escape);
    EXPECT_TRUE(wait_until([&] {
        return !w.window.windowState().testFlag(Qt::WindowFullScreen) && bar->isVisible();
    })) << "full screen "
        << w.window.windowState().testFlag(Qt::WindowFullScreen) << ", menu bar shown " << bar->isVisible();
    EXPECT_FALSE(fullscreen->isChecked());
    w.Shot("escape_1_left_full_screen");
}

// Esc while the mouse button is still held ends the stroke there, as one step of the history; the rest of
// the drag starts no stroke and adds no step.
TEST(MainWindowEscape, EscInTheMiddleOfAStrokeEndsIt)
{
    EscapeWindow w;
    ASSERT_TRUE(w.ready);
    ASSERT_TRUE(wait_passes(w.painter, 3));
    ASSERT_TRUE(w.Focus());
    const int steps = w.Steps();

    QTest::mousePress(w.Handle(), Qt::LeftButton, Qt::NoModifier, w.At(400, 500));
    for (int i = 1; i <= 8; ++i) {
        QTest::mouseMove(w.Handle(), w.At(400 + 50 * i, 500));
        ASSERT_TRUE(wait_passes(w.painter, 1));
    }
    ASSERT_TRUE(wait_until([&] { return w.Drawing(); })) << "the stroke never started";

    QTest::keyClick(w.Handle(), Qt::Key_Escape);
    EXPECT_TRUE(wait_until([&] { return !w.Drawing(); })) << "Esc left the stroke going";
    ASSERT_TRUE(wait_passes(w.painter, 3));
    EXPECT_EQ(w.Steps(), steps + 1) << "the ended stroke is not one step of the history";

    // The button is still held: the drag goes on far from the stroke and lets go there.
    for (int i = 1; i <= 8; ++i) {
        QTest::mouseMove(w.Handle(), w.At(800 + 100 * i, 500 + 80 * i));
        ASSERT_TRUE(wait_passes(w.painter, 1));
        EXPECT_FALSE(w.Drawing()) << "the drag after Esc painted again";
    }
    QTest::mouseRelease(w.Handle(), Qt::LeftButton, Qt::NoModifier, w.At(1600, 1140));
    ASSERT_TRUE(wait_passes(w.painter, 5));
    EXPECT_FALSE(w.Drawing());
    EXPECT_EQ(w.Steps(), steps + 1);
    w.Shot("escape_2_stroke_ended");
}

// A stroke ended from outside while the painter's thread is busy (a long fluid step) keeps the drag made
// before the end: Esc, the brush resize key and a second pointer on the Layers dock's new layer button.
// The end ran ahead of the drag's queued moves and dropped them: the stroke stopped at its first dab, or
// was lost with no step of its own.
TEST(MainWindowEscape, AStrokeEndedWhileThePainterIsBusyKeepsItsDrag)
{
    struct Road {
        const char* name;
        int steps;
    };
    for (const Road& road : {Road{"Esc", 1}, Road{"the resize key", 1}, Road{"the new layer button", 2}}) {
        SCOPED_TRACE(road.name);
        EscapeWindow w;
        ASSERT_TRUE(w.ready);
        ASSERT_TRUE(wait_passes(w.painter, 3));
        ASSERT_TRUE(w.Focus());
        QCoreApplication::processEvents();
        const QImage blank = w.canvas->grab().toImage();
        const int steps = w.Steps();

        const QPointF from(400, 500), to(1000, 500);
        ASSERT_TRUE(w.PressStroke(from));
        {
            main_window_test::PainterHold hold(w.painter);
            ASSERT_TRUE(hold.started);
            w.MoveHeld(from, to);
            if (road.steps == 2) {
                auto* button = w.window.GetLayersPanel()->findChild<QAbstractButton*>("buttonNew");
                ASSERT_NE(button, nullptr);
                QTest::mouseClick(button, Qt::LeftButton);
            } else if (std::string(road.name) == "Esc") {
                QTest::keyClick(w.Handle(), Qt::Key_Escape);
            } else {
                QTest::keyPress(w.Handle(), Qt::Key_Control);
            }
            QCoreApplication::processEvents();
        }
        EXPECT_TRUE(wait_until("the stroke ended", [&] { return !w.Drawing(); }));
        QTest::mouseRelease(w.Handle(), Qt::LeftButton, Qt::NoModifier, w.At(to.x(), to.y()));
        if (std::string(road.name) == "the resize key")
            QTest::keyRelease(w.Handle(), Qt::Key_Control);
        ASSERT_TRUE(wait_passes(w.painter, 5));
        EXPECT_TRUE(wait_until("the stroke's undo step", [&] { return w.Steps() == steps + road.steps; }))
            << "steps " << w.Steps() - steps;
        w.Shot(QString("escape_busy_") + QString(road.name).replace(' ', '_'));
        // Painted along the drag, not only where it began.
        EXPECT_EQ(w.UnpaintedAlong(blank, from, to), "");
    }
}

// With the menu bar hidden the menus' keys still work: G switches the greyscale view both ways and Ctrl+T
// chooses the transform tool.
TEST(MainWindowEscape, MenuKeysWorkWhileTheMenuBarIsHidden)
{
    EscapeWindow w;
    ASSERT_TRUE(w.ready);
    QMenuBar* bar = w.window.menuBar();
    w.window.HideAndShowMenuBars();
    ASSERT_TRUE(wait_until([&] { return bar->isHidden(); }));
    ASSERT_TRUE(w.Focus());
    auto greyscale = [&w] {
        bool on = false;
        in_painter(w.window, [&on](Painter* p) { on = p->GetLayerManager()->IsGrayscaleView(); });
        return on;
    };
    ASSERT_FALSE(greyscale());
    QTest::keyClick(w.canvas, Qt::Key_G);
    EXPECT_TRUE(wait_until([&] { return greyscale(); })) << "G did not reach View > Greyscale";
    QTest::keyClick(w.canvas, Qt::Key_G);
    EXPECT_TRUE(wait_until([&] { return !greyscale(); }));

    ToolManager* tools = w.painter->GetToolManager();
    w.SelectTool(ToolId::AQUARELLE_ERASER);
    ASSERT_EQ(tools->mSelectedToolId, ToolId::AQUARELLE_ERASER);
    QTest::keyClick(w.canvas, Qt::Key_T, Qt::ControlModifier);
    EXPECT_TRUE(wait_until([&] { return tools->mSelectedToolId == ToolId::TRANSFORM; }))
        << "Ctrl+T did not reach Layer > Transform Layer";
    EXPECT_TRUE(bar->isHidden()) << "a menu key brought the menu bar back";
}
