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
#include <QFileInfo>
#include <QLineEdit>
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

namespace {

// The Color Set dock of a running window, raised and shown.
PanelColors* shown_colors_panel(MainWindow& window)
{
    PanelColors* panel = window.GetColorsPanel();
    if (!panel)
        return nullptr;
    for (QDockWidget* d : window.GetDocks())
        if (d->objectName() == "DockColors")
            d->raise();
    if (!test_support::wait_until([&]() { return panel->isVisible(); }))
        return nullptr;
    return panel;
}

// The names of the sets, as the list shows them.
QStringList set_names(ColorSetListModel* sets)
{
    QStringList names;
    for (int row = 0; row < sets->rowCount(); ++row)
        names << sets->index(row, 0).data(Qt::DisplayRole).toString();
    return names;
}

} // namespace

// A set added with + is named "New color set"; a double click on its thumbnail opens the name field,
// and the name typed there, with Return, names the set in the list and its file, also at the next start.
TEST(PanelColorsXvfb, ASetIsRenamedByADoubleClickOnItAndKeepsTheNameAtTheNextStart)
{
    test_support::clear_settings();
    const auto run = [](const std::function<void(MainWindow&, PanelColors*)>& step) {
        MainWindow window;
        window.StartPeriodicUpdate();
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 60000));
        ASSERT_TRUE(test_support::wait_until(
            [&]() { return window.windowTitle().contains("TavrineArtwork.tav"); }, 60000));
        PanelColors* panel = shown_colors_panel(window);
        ASSERT_NE(panel, nullptr);
        step(window, panel);
        main_window_test::answer_no_to_questions(&window);
        window.close();
        ASSERT_TRUE(test_support::wait_until([&]() { return !window.isVisible(); }, 60000));
    };
    run([](MainWindow&, PanelColors* panel) {
        ColorSetListModel* sets = panel->GetColorSetListModel();
        const int before = sets->rowCount();
        QTest::mouseClick(panel->findChild<QPushButton*>("buttonColorSetCreate"), Qt::LeftButton);
        ASSERT_EQ(sets->rowCount(), before + 1);
        auto* view = panel->findChild<QAbstractItemView*>("colorSetsView");
        ASSERT_NE(view, nullptr);
        const QModelIndex added = view->currentIndex();
        ASSERT_TRUE(added.isValid());
        // Numbered when a set of that name is stored already.
        const QString addedName = added.data(Qt::DisplayRole).toString();
        EXPECT_TRUE(addedName.startsWith("New color set")) << addedName.toStdString();

        view->scrollTo(added);
        QApplication::processEvents();
        const QRect rect = view->visualRect(added) & view->viewport()->rect();
        ASSERT_FALSE(rect.isEmpty());
        // A double click as the system delivers it: a click, then the double click's press and release.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
        QLineEdit* field = nullptr;
        ASSERT_TRUE(test_support::wait_until([&]() {
            field = view->viewport()->findChild<QLineEdit*>();
            return field && field->isVisible();
        })) << "the name field opens on the double click";
        EXPECT_EQ(field->text(), addedName);
        // Where the user sees it: inside the list, which the dock cuts to a row of thumbnails.
        const QRect seen = view->viewport()->rect();
        EXPECT_TRUE(seen.contains(field->geometry()))
            << "field at " << field->geometry().x() << "," << field->geometry().y() << " " << field->width()
            << "x" << field->height() << " in a list of " << seen.width() << "x" << seen.height();
        panel->grab().save(test_support::output_dir() + "/panel_colors_rename_field.png");
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, "Sunset");
        QTest::keyClick(field, Qt::Key_Return);
        ASSERT_TRUE(test_support::wait_until([&]() { return set_names(sets).contains("Sunset"); }))
            << set_names(sets).join("|").toStdString();
        EXPECT_FALSE(set_names(sets).contains(addedName));
        EXPECT_TRUE(QFileInfo::exists(sets->GetFolderPath() + "/Sunset.png"));
        QApplication::processEvents();
        panel->grab().save(test_support::output_dir() + "/panel_colors_renamed.png");
    });
    run([](MainWindow&, PanelColors* panel) {
        EXPECT_TRUE(set_names(panel->GetColorSetListModel()).contains("Sunset"))
            << set_names(panel->GetColorSetListModel()).join("|").toStdString();
    });
}
