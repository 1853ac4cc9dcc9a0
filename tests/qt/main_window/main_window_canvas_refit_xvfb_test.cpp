// The window's own layout changes and the canvas's view under Xvfb: Tab hides and shows the panels
// without rescaling a fitted artwork, a resize of the window by the user still fits it again, Scene
// Settings stops the timeline first, and the menu bar hides and shows.
#include "qt/main_window/main_window.h"

#include "main_window_painter_support.h"

#include "qt/canvas/glwidget.h"
#include "qt/dialogs/dialog_new_artwork.h"
#include "qt/panels/timeline_dock.h"
#include "support/test_support.h"
#include "view/viewport.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

using test_support::wait_until;

namespace canvas_refit_test {

// The window shown with its first artwork (fitted to the canvas), active, keys routed as in the program.
struct RefitWindow {
    RefitWindow()
    {
        ready = main_window_test::show_first_artwork(window);
        window.activateWindow();
        ready = ready && QTest::qWaitForWindowActive(&window, 60000);
        window.FocusCanvas();
        canvas = qobject_cast<GLWidget*>(window.GetCanvasWidget());
        painter = main_window_test::painter_of(window);
        ready = ready && canvas && painter &&
                wait_until([&] { return QApplication::focusWidget() == canvas; }) && Settle();
    }
    // The window's first layout passes are over: the canvas keeps its size for a while and the view has
    // taken it.
    bool Settle()
    {
        QSize last = canvas->size();
        return wait_until([&] {
            QTest::qWait(300);
            const bool same = canvas->size() == last;
            last = canvas->size();
            return same && View()->GetViewWidth() == canvas->width() &&
                   View()->GetViewHeight() == canvas->height();
        });
    }
    Viewport* View() const { return painter->GetViewport(); }
    int VisibleDocks() const
    {
        int n = 0;
        for (QDockWidget* dock : window.findChildren<QDockWidget*>())
            n += dock->isVisible() ? 1 : 0;
        return n;
    }
    // Where the artwork's top-left corner shows, in window pixels.
    QPointF CornerInWindow() const
    {
        const AffineTransformMapper m = View()->GetMapper();
        return QPointF(canvas->mapTo(&window, QPoint(0, 0))) + QPointF(m.forward.dx, m.forward.dy);
    }
    MainWindow window;
    main_window_test::KeyRouter router{window};
    GLWidget* canvas = nullptr;
    Painter* painter = nullptr;
    bool ready = false;
};

// Waits until the canvas has its new size and the view has taken it.
bool settled(RefitWindow& w, QSize before)
{
    return wait_until([&] { return w.canvas->size() != before; }) && wait_until([&] {
               QTest::qWait(50);
               return w.View()->GetViewWidth() == w.canvas->width() &&
                      w.View()->GetViewHeight() == w.canvas->height();
           });
}

void screenshot(MainWindow& window, const char* name)
{
    QTest::qWait(200);
    window.grab().save(test_support::output_dir() + "/" + name + ".png");
}

} // namespace canvas_refit_test

using canvas_refit_test::RefitWindow;

// The first artwork shows fitted. Tab hides the panels: the canvas grows, and the artwork keeps its
// scale and its place on the screen (it is not fitted again to the larger view). Tab once more brings
// the panels back at the same scale. A window resized afterwards by the user fits the artwork again:
// the window's own rearranging is over.
TEST(MainWindowCanvasRefit, TabTwiceKeepsTheScaleOfAFittedArtwork)
{
    RefitWindow w;
    ASSERT_TRUE(w.ready);
    ASSERT_GT(w.VisibleDocks(), 0);
    const float fitted = w.View()->GetScale();
    const QPointF corner = w.CornerInWindow();
    const QSize withPanels = w.canvas->size();
    canvas_refit_test::screenshot(w.window, "refit_1_fitted");

    QTest::keyClick(w.window.windowHandle(), Qt::Key_Tab);
    ASSERT_TRUE(wait_until([&] { return w.VisibleDocks() == 0; }));
    ASSERT_TRUE(canvas_refit_test::settled(w, withPanels));
    EXPECT_GT(w.canvas->width() * w.canvas->height(), withPanels.width() * withPanels.height());
    EXPECT_FLOAT_EQ(w.View()->GetScale(), fitted);
    EXPECT_NEAR(w.CornerInWindow().x(), corner.x(), 0.5);
    EXPECT_NEAR(w.CornerInWindow().y(), corner.y(), 0.5);
    EXPECT_TRUE(w.window.AllowsCanvasRefit()) << "the canvas took the resize";
    canvas_refit_test::screenshot(w.window, "refit_2_panels_hidden");

    const QSize without = w.canvas->size();
    QTest::keyClick(w.window.windowHandle(), Qt::Key_Tab);
    ASSERT_TRUE(wait_until([&] { return w.VisibleDocks() > 0; }));
    ASSERT_TRUE(canvas_refit_test::settled(w, without));
    EXPECT_EQ(w.canvas->size(), withPanels);
    EXPECT_FLOAT_EQ(w.View()->GetScale(), fitted);
    EXPECT_NEAR(w.CornerInWindow().x(), corner.x(), 0.5);
    EXPECT_NEAR(w.CornerInWindow().y(), corner.y(), 0.5);
    canvas_refit_test::screenshot(w.window, "refit_3_panels_shown");

    // The user makes the window smaller: the fitted artwork is fitted to the smaller canvas.
    const QSize shown = w.canvas->size();
    w.window.resize(w.window.width() - 200, w.window.height() - 150);
    ASSERT_TRUE(canvas_refit_test::settled(w, shown));
    EXPECT_TRUE(wait_until([&] { return w.View()->GetScale() < fitted * 0.95f; }))
        << "scale " << w.View()->GetScale() << " fitted " << fitted;
}

// With every panel floating, Tab hides them and brings them back without touching the canvas's size. No
// resize of the canvas follows the window's own change then, so none may be kept for it: the user's next
// resize of the window fits the artwork again, as if the panels had never moved.
TEST(MainWindowCanvasRefit, TabOverFloatingPanelsLeavesTheNextResizeFitting)
{
    RefitWindow w;
    ASSERT_TRUE(w.ready);
    const QSize docked = w.canvas->size();
    for (QDockWidget* dock : w.window.GetDocks())
        if (dock->isVisible())
            dock->setFloating(true);
    ASSERT_TRUE(canvas_refit_test::settled(w, docked));
    ASSERT_TRUE(w.Settle());
    const QSize alone = w.canvas->size();
    const int floating = w.VisibleDocks();
    ASSERT_GT(floating, 0);
    canvas_refit_test::screenshot(w.window, "refit_floating_1");

    w.window.FocusCanvas();
    QTest::keyClick(w.window.windowHandle(), Qt::Key_Tab);
    ASSERT_TRUE(wait_until([&] { return w.VisibleDocks() == 0; }));
    QTest::keyClick(w.window.windowHandle(), Qt::Key_Tab);
    ASSERT_TRUE(wait_until([&] { return w.VisibleDocks() == floating; }));
    ASSERT_TRUE(w.Settle());
    EXPECT_EQ(w.canvas->size(), alone);
    EXPECT_TRUE(w.window.AllowsCanvasRefit()) << "the window still waits for a resize of its own";
    canvas_refit_test::screenshot(w.window, "refit_floating_2_back");

    const float scale = w.View()->GetScale();
    w.window.resize(w.window.width() - 200, w.window.height() - 150);
    ASSERT_TRUE(canvas_refit_test::settled(w, alone));
    EXPECT_TRUE(wait_until([&] { return w.View()->GetScale() < scale * 0.95f; }))
        << "scale " << w.View()->GetScale() << " before " << scale;
}

// With the timeline playing, File > Scene Settings shows its dialog with the playback stopped.
TEST(MainWindowCanvasRefit, SceneSettingsWhilePlayingStopsThePlaybackFirst)
{
    RefitWindow w;
    ASSERT_TRUE(w.ready);
    TimelineDock* dock = w.window.GetTimelineDock();
    ASSERT_NE(dock, nullptr);
    if (!dock->isVisible())
        dock->toggleViewAction()->trigger();
    ASSERT_TRUE(wait_until([&] { return dock->isVisible(); }));
    auto* play = dock->findChild<QAbstractButton*>("buttonPlay");
    ASSERT_NE(play, nullptr);
    QTest::mouseClick(play, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return play->isChecked(); }));

    DialogResizeArtwork* dialog = w.window.GetResizeArtworkDialog();
    ASSERT_NE(dialog, nullptr);
    bool seen = false, playingWhileShown = true;
    auto* timer = new QTimer(&w.window);
    QObject::connect(timer, &QTimer::timeout, &w.window, [&] {
        if (QApplication::activeModalWidget() != dialog)
            return;
        timer->stop();
        seen = true;
        playingWhileShown = play->isChecked();
        dialog->reject();
    });
    timer->start(20);
    QMenuBar* bar = w.window.menuBar();
    QMenu* file = nullptr;
    for (QAction* top : bar->actions())
        if (top->text() == "&File")
            file = top->menu();
    ASSERT_NE(file, nullptr);
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(file->menuAction()).center());
    ASSERT_TRUE(wait_until([&] { return file->isVisible(); }));
    QAction* entry = nullptr;
    for (QAction* a : file->actions())
        if (a->property("id").toString() == QLatin1String("menuFile_scene_settings"))
            entry = a;
    ASSERT_NE(entry, nullptr);
    const QPoint at = file->actionGeometry(entry).center();
    QTest::mouseMove(file, at);
    QTest::mouseClick(file, Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(wait_until([&] { return seen; }));
    EXPECT_FALSE(playingWhileShown);
    EXPECT_FALSE(play->isChecked());
}

// The menu bar hides and shows again, also when asked from another thread; Esc on the canvas brings
// a hidden menu bar back.
TEST(MainWindowCanvasRefit, TheMenuBarHidesAndShowsAgain)
{
    RefitWindow w;
    ASSERT_TRUE(w.ready);
    QMenuBar* bar = w.window.menuBar();
    ASSERT_TRUE(bar->isVisible());
    w.window.HideAndShowMenuBars();
    EXPECT_FALSE(bar->isVisible());
    // Called from another thread, it changes the bar in the window's own.
    QThread* other = QThread::create([&w] { w.window.HideAndShowMenuBars(); });
    other->start();
    ASSERT_TRUE(wait_until([&] { return other->isFinished(); }));
    delete other;
    EXPECT_TRUE(wait_until([&] { return bar->isVisible(); }));

    w.window.HideAndShowMenuBars();
    ASSERT_FALSE(bar->isVisible());
    w.window.FocusCanvas();
    QTest::keyClick(w.window.windowHandle(), Qt::Key_Escape);
    EXPECT_TRUE(wait_until([&] { return bar->isVisible(); }));
}
