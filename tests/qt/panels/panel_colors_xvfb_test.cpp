// The Color Set dock in the whole program, driven by real mouse events as a person would: a swatch of
// the current set becomes the painting colour, a painted stroke puts its colour into the recent colours,
// and a click on another set's thumbnail shows that set.

#include "qt/main_window/main_window_painter_support.h"

#include "model/image/to_qcolor.h"
#include "qt/colors/color_set_list_model.h"
#include "qt/colors/colors_model.h"
#include "qt/colors/colors_view.h"
#include "qt/panels/panel_colors.h"
#include "qt/widgets/titlebar_widget.h"
#include "support/item_view_click.h"
#include "support/test_settings.h"
#include "support/test_support.h"

#include <QAbstractItemView>
#include <QAction>
#include <QDockWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

TEST(PanelColorsXvfb, SwatchPaintsStrokeBecomesRecentAndThumbnailSwitchesSets)
{
    test_support::clear_settings();
    MainWindow window;
    window.StartPeriodicUpdate();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 60000));
    ASSERT_TRUE(test_support::wait_until(
        [&]() { return window.windowTitle().contains("TavrineArtwork.tav"); }, 60000));
    Painter* painter = main_window_test::painter_of(window);
    window.SetupNewArtwork(320, 240, 72, 0, 0);
    ASSERT_TRUE(
        test_support::wait_until([&]() { return window.windowTitle().contains("320 x 240"); }, 60000));
    ASSERT_TRUE(main_window_test::ready_to_paint(window, 320, 240));

    PanelColors* panel = window.GetColorsPanel();
    ASSERT_NE(panel, nullptr);
    QDockWidget* dock = nullptr;
    for (QDockWidget* d : window.GetDocks())
        if (d->objectName() == "DockColors")
            dock = d;
    ASSERT_NE(dock, nullptr);
    dock->raise();
    ASSERT_TRUE(test_support::wait_until([&]() { return panel->isVisible(); }));
    QTest::qWait(100);

    // The dock's title-bar menu carries the panel's entries.
    auto* titlebar = qobject_cast<TitlebarWidget*>(dock->titleBarWidget());
    ASSERT_NE(titlebar, nullptr);
    QStringList entries;
    for (QAction* a : titlebar->GetMenu()->actions())
        entries << a->text();
    EXPECT_TRUE(entries.contains("Large Icons")) << entries.join("|").toStdString();
    EXPECT_TRUE(entries.contains("Create Color Set from Image File")) << entries.join("|").toStdString();

    // The first start's set is current; a click on its third swatch paints with that colour.
    ColorsModel* colors = panel->GetColorsModel();
    ASSERT_GE(colors->rowCount(), 3);
    const QColor swatch = colors->GetColor(2);
    test_support::click_item(panel->GetColorsView(), colors->index(2, 0));
    EXPECT_TRUE(test_support::wait_until(
        [&]() { return to_qcolor(painter->GetColors().GetBasicColor()).rgb() == swatch.rgb(); }));

    // A stroke with it: the colour heads the recent colours.
    main_window_test::stroke(window.GetCanvasWidget(), painter, 40.0f, 60.0f, 280.0f, 160.0f);
    ASSERT_TRUE(main_window_test::wait_passes(painter, 3));
    EXPECT_TRUE(test_support::wait_until([&]() {
        QApplication::processEvents();
        ColorsModel* recent = panel->GetRecentModel();
        return recent->rowCount() > 0 && recent->GetColor(0).rgb() == swatch.rgb();
    }));

    // A second set, made with the + button, is empty; the first set's thumbnail brings its colours back.
    ColorSetListModel* sets = panel->GetColorSetListModel();
    const int before = sets->rowCount();
    const std::vector<ColorEntry> firstColours = colors->GetEntries();
    QTest::mouseClick(panel->findChild<QPushButton*>("buttonColorSetCreate"), Qt::LeftButton);
    ASSERT_EQ(sets->rowCount(), before + 1);
    EXPECT_EQ(colors->rowCount(), 0);
    auto* setsView = panel->findChild<QAbstractItemView*>("colorSetsView");
    ASSERT_NE(setsView, nullptr);
    QApplication::processEvents();
    test_support::click_item(setsView, sets->index(1, 0));
    EXPECT_EQ(setsView->currentIndex().row(), 1);
    EXPECT_EQ(colors->rowCount(), int(firstColours.size()));

    main_window_test::wait_passes(painter, 2);
    QApplication::processEvents();
    window.grab().save(test_support::output_dir() + "/panel_colors_window.png");
    dock->grab().save(test_support::output_dir() + "/panel_colors_window_dock.png");
}
