// The Layers panel's list shows its scroll bar only once the bottom row is cut off: layers added with the
// panel's New Layer button, one taken away again with Ctrl+Z.
#include "qt/main_window/main_window.h"

#include "main_window_canvas_window.h"
#include "main_window_painter_support.h"

#include "qt/panels/layers_view.h"
#include "qt/panels/panel_layers.h"
#include "support/test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using test_support::wait_until;

namespace layers_scroll_test {

// Whether the bottom row lies wholly inside the list, clear of its bottom edge.
bool last_row_shown_whole(LayersView* view)
{
    const int rows = view->model()->rowCount();
    const QRect last = view->visualRect(view->model()->index(rows - 1, 1));
    const QRect area(QPoint(0, 0), view->viewport()->size());
    return !last.isEmpty() && last.top() >= 0 && last.bottom() < area.bottom();
}

} // namespace layers_scroll_test

TEST(MainWindowLayersScroll, TheScrollBarComesWithACutOffBottomRowAndGoesWithIt)
{
    using layers_scroll_test::last_row_shown_whole;
    main_window_test::CanvasWindow w;
    main_window_test::KeyRouter router{w.window};
    w.Open();
    ASSERT_TRUE(w.ready);
    LayersView* view = w.window.GetLayersPanel()->GetLayersView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(
        wait_until([&] { return view->isVisible() && view->model() && view->model()->rowCount() > 0; }));
    auto* add = w.window.GetLayersPanel()->findChild<QAbstractButton*>("buttonNew");
    ASSERT_NE(add, nullptr);
    QScrollBar* bar = view->verticalScrollBar();

    ASSERT_TRUE(last_row_shown_whole(view)) << "the list starts too short to test";
    EXPECT_FALSE(bar->isVisible());
    int cutAt = -1;
    for (int i = 0; i < 40 && cutAt < 0; ++i) {
        const int rows = view->model()->rowCount();
        QTest::mouseClick(add, Qt::LeftButton);
        ASSERT_TRUE(wait_until([&] { return view->model()->rowCount() == rows + 1; }));
        ASSERT_TRUE(main_window_test::wait_passes(w.painter, 2));
        QCoreApplication::processEvents();
        view->scrollToTop();
        QCoreApplication::processEvents();
        if (last_row_shown_whole(view)) {
            // A lone row touches the top edge and so counts as not strictly inside: no bar either way.
            if (rows + 1 > 1) {
                EXPECT_EQ(view->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff) << rows + 1 << " rows";
            }
            EXPECT_FALSE(bar->isVisible()) << rows + 1 << " rows, all shown";
        } else {
            cutAt = rows + 1;
        }
    }
    ASSERT_GT(cutAt, 0) << "the bottom row never reached the edge";
    EXPECT_EQ(view->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_TRUE(wait_until([&] { return bar->isVisible(); })) << cutAt << " rows, the last cut off";
    w.Shot("layers_scroll_1_cut_off");

    // The layer taken away again: every row fits, and the bar goes.
    w.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window, 60000));
    w.window.FocusCanvas();
    QTest::keyClick(w.canvas, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(wait_until([&] { return view->model()->rowCount() == cutAt - 1; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(wait_until(
        [&] { return view->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff && !bar->isVisible(); }));
    EXPECT_TRUE(last_row_shown_whole(view));
    w.Shot("layers_scroll_2_fits_again");
}
