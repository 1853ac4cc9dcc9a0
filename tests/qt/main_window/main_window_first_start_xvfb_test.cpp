// The window's first start, with no layout stored: the docks take their default sizes once the painter is
// ready, at the interface scale of the moment.
#include "qt/main_window/main_window.h"

#include "main_window_painter_support.h"

#include "qt/widgets/dpi_manager.h"
#include "support/test_settings.h"
#include "support/test_support.h"

#include <QDockWidget>
#include <QTest>
#include <QVector>

#include <gtest/gtest.h>

#include <vector>

using test_support::wait_until;

namespace first_start_test {

// The widths of the docks in front; Qt shares the heights out by the docks' minimum sizes as well, and
// differently from one layout to the next.
std::vector<int> dock_widths(MainWindow& window)
{
    std::vector<int> widths;
    // Tools, Properties, Navigator, Color, Layers: the others wait behind a tab or float.
    for (std::size_t i : {0u, 1u, 2u, 4u, 6u})
        widths.push_back(window.GetDocks()[i]->width());
    return widths;
}

QList<QDockWidget*> docked_in(MainWindow& window, Qt::DockWidgetArea area)
{
    QList<QDockWidget*> docks;
    for (QDockWidget* dock : window.GetDocks())
        if (!dock->isFloating() && window.dockWidgetArea(dock) == area)
            docks.append(dock);
    return docks;
}

} // namespace first_start_test

// The first start leaves the docks as wide as Qt makes them for the default widths (196 on the left, 206 on
// the right, where the Layers list's names keep room beside its scroll bar; scaled): they are
// made wider and then given that width, and must come back to the width the start gave them. The heights
// go short over tall (100 over 1000 on the left; 200, 200, 600 a group on the right).
TEST(MainWindowFirstStart, TheDocksTakeTheirDefaultSizesAtTheInterfaceScale)
{
    using namespace first_start_test;
    std::vector<int> leftWidths;
    for (float multiplier : {1.0f, 1.25f}) {
        SCOPED_TRACE(multiplier);
        test_support::clear_settings();
        DpiManager::Instance().SetMultiplier(multiplier);
        {
            MainWindow window;
            window.StartPeriodicUpdate();
            window.show();
            ASSERT_TRUE(
                wait_until([&]() { return window.windowTitle().contains("TavrineArtwork.tav"); }, 60000));
            ASSERT_TRUE(main_window_test::ready_to_paint(window, 2000, 1500));
            QCoreApplication::processEvents();
            const std::vector<int> started = dock_widths(window);
            const QList<QDockWidget*> left = docked_in(window, Qt::LeftDockWidgetArea);
            const QList<QDockWidget*> right = docked_in(window, Qt::RightDockWidgetArea);
            ASSERT_EQ(left.size(), 2);
            ASSERT_EQ(right.size(), 6);
            leftWidths.push_back(left.first()->width());
            EXPECT_EQ(left[0]->width(), left[1]->width());
            // Short over tall on the left; on the right the Layers below the two short groups.
            EXPECT_LT(left[0]->height(), left[1]->height());
            EXPECT_LT(right[0]->height(), right[4]->height());
            EXPECT_LT(right[2]->height(), right[4]->height());
            window.grab().save(test_support::output_dir() + "/first_start_docks_" +
                               QString::number(double(multiplier)) + ".png");

            // Elsewhere first, so that the sizes given next have to move them.
            window.resizeDocks(left, {DpiManager::Scale(320), DpiManager::Scale(320)}, Qt::Horizontal);
            window.resizeDocks(right, QVector<int>(6, DpiManager::Scale(330)).toList(), Qt::Horizontal);
            ASSERT_TRUE(wait_until([&] { return dock_widths(window) != started; }));
            window.resizeDocks(left, QVector<int>(left.size(), DpiManager::Scale(196)).toList(),
                               Qt::Horizontal);
            window.resizeDocks(right, QVector<int>(right.size(), DpiManager::Scale(206)).toList(),
                               Qt::Horizontal);
            EXPECT_TRUE(wait_until([&] { return dock_widths(window) == started; }))
                << "the first start left the docks elsewhere than the default width puts them";
        }
        DpiManager::Instance().SetMultiplier(1.0f);
    }
    ASSERT_EQ(leftWidths.size(), 2u);
    EXPECT_GT(leftWidths[1], leftWidths[0]) << "the default widths do not follow the interface scale";
}
