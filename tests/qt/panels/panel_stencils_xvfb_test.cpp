// The Stencils dock on a real display, with the stencil library the program ships: a person clicks a
// stencil's thumbnail and it lands in the stencils manager; the whole program's dock lists the library
// of the data folder. Screenshots of the dock go to test-output/.

#include "core/file_utils.h"
#include "core/platform_paths.h"
#include "model/stencils/stencil_files.h"
#include "painter/stencils_manager.h"
#include "painter/stencils_test_support.h"
#include "qt/main_window/main_window_painter_support.h"
#include "qt/panels/panel_stencils.h"
#include "qt/presets/stencils_list_model.h"
#include "qt/widgets/dock_widget.h"
#include "qt/widgets/list_view_drop_sort.h"
#include "qt/widgets/titlebar_widget.h"
#include "support/item_view_click.h"
#include "support/test_settings.h"
#include "support/test_support.h"
#include "support/titlebar_menu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Runs the panel inside real, exposed windows and sends its input through the list view and the
// title-bar menu. Two tests build a small main window around a panel, a stand-alone painter and a
// manager, working on a temporary copy of the shipped stencils. The remaining one starts the whole
// program over a copy in the user data folder. The two helpers turn the model's rows into names
// and back, so no test relies on the order of the list. The library has to be copied before the
// panel or the program's window is created.
const QStringList kShipped{"Brush Stroke", "Circle", "Square", "Star", "Torn Paper Edge", "Triangle"};

// Collects the display text of the rows in model order, so a position in the result is also a row
// number.
QStringList stencils_xvfb_names(const StencilsListModel* model)
{
    QStringList names;
    for (int row = 0; row < model->rowCount(); ++row)
        names << model->data(model->index(row)).toString();
    return names;
}

// Gives -1 for a name that is not listed, which model->index turns into an invalid index.
int stencils_xvfb_row(const StencilsListModel* model, const QString& name)
{
    return stencils_xvfb_names(model).indexOf(name);
}

} // namespace

TEST(PanelStencilsXvfb, ClickingAShippedStencilPutsItOnTheCanvas)
{
    test_support::clear_settings();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString library = dir.filePath(QStringLiteral("Stencils"));
    // The panel works on a copy, so nothing it does to its library can change the shipped files in
    // the source tree.
    ASSERT_TRUE(copy_directory(test_support::source_path(QStringLiteral("resources/install/Stencils")),
                               library, false));
    StencilCacheFolder::SetParentForTests(dir.filePath(QStringLiteral("cache")));

    stencils_test::StencilsPainter painter(640, 480);
    auto manager = std::make_shared<StencilsManager>();
    painter.stencils = manager;
    manager->SetPainter(&painter);
    {
        QMainWindow window;
        // The window owns the dock and the dock owns the panel, so both are plain pointers and go
        // away with the window at the end of this block, while the painter and the manager still
        // exist.
        auto* dock = new DockWidget(QStringLiteral("DockStencils"), QStringLiteral("Stencils"), &window);
        dock->SetTitlebar(new TitlebarWidget(dock));
        auto* panel = new PanelStencils(dock, library);
        dock->setWidget(panel);
        window.addDockWidget(Qt::RightDockWidgetArea, dock);
        window.setCentralWidget(new QWidget(&window));
        window.resize(700, 420);
        panel->SetPainter(&painter);
        panel->PainterInitializationFinished();
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 60000));

        StencilsListModel* model = panel->GetListModel();
        QStringList names = stencils_xvfb_names(model);
        // kShipped is in alphabetical order, so a sorted copy is compared. Rows are looked up in
        // the model itself, whose order may differ.
        names.sort(Qt::CaseInsensitive);
        ASSERT_EQ(names, kShipped);
        const int star = stencils_xvfb_row(model, QStringLiteral("Star"));
        test_support::click_item(panel->GetListView(), model->index(star));
        ASSERT_EQ(manager->GetCount(), 1);
        const auto placed = manager->GetStencils().front();
        EXPECT_EQ(placed.content->GetSourcePath(),
                  QDir(library).absoluteFilePath(QStringLiteral("Star.png")));
        EXPECT_TRUE(is_stencil_hash(placed.content->GetOriginHash()));
        EXPECT_EQ(placed.content->GetOriginHash(),
                  file_hash_hex(QDir(library).filePath(QStringLiteral("Star.png")), QCryptographicHash::Md5));
        // A click does not just place the stencil but also opens it.
        EXPECT_EQ(manager->GetOpenedId(), placed.id);
        // The star is a hole in a covering sheet: paint passes in its middle, not at the corner.
        const QImage& mask = *placed.content->GetMask();
        // In this mask 255 lets paint through and 0 holds it back. The pictures the panel stores
        // in its library are the other way round, with 0 for a hole.
        EXPECT_EQ(qGray(mask.pixel(mask.width() / 2, mask.height() / 2)), 255);
        EXPECT_EQ(qGray(mask.pixel(2, 2)), 0);
        EXPECT_TRUE(dock->grab().save(QDir(test_support::output_dir()).filePath("stencils_dock.png")));

        // A second stencil by the brush stroke, with the small items of the title-bar menu.
        panel->GetLargeIconsAction()->trigger();
        // The smaller items have to be laid out before the next click, which needs the item's
        // position on the screen.
        QApplication::processEvents();
        test_support::click_item(panel->GetListView(),
                                 model->index(stencils_xvfb_row(model, QStringLiteral("Brush Stroke"))));
        // The second click adds a stencil and leaves the star where it is.
        EXPECT_EQ(manager->GetCount(), 2);
        EXPECT_TRUE(dock->grab().save(QDir(test_support::output_dir()).filePath("stencils_dock_small.png")));
    }
    // painter.stencils keeps the manager alive until the painter itself is destroyed, so the
    // manager lets go of its painter pointer first.
    manager->SetPainter(nullptr);
    StencilCacheFolder::SetParentForTests(QString());
}

TEST(PanelStencilsXvfb, TheProgramsDockListsTheLibraryOfTheDataFolder)
{
    test_support::clear_settings();
    // The program's own panel reads this folder, so the stencils must be there before MainWindow
    // is constructed.
    const QString library = user_data_path() + QStringLiteral("/Stencils");
    ASSERT_TRUE(copy_directory(test_support::source_path(QStringLiteral("resources/install/Stencils")),
                               library, false));
    MainWindow window;
    window.StartPeriodicUpdate();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 60000));
    // The document is opened after the window appears, so the test waits for its name in the title
    // before it uses the painter and the panel.
    ASSERT_TRUE(test_support::wait_until(
        [&]() { return window.windowTitle().contains("TavrineArtwork.tav"); }, 60000));
    PanelStencils* panel = window.GetStencilsPanel();
    ASSERT_NE(panel, nullptr);
    QDockWidget* dock = nullptr;
    for (QDockWidget* d : window.GetDocks())
        if (d->objectName() == "DockStencils")
            dock = d;
    ASSERT_NE(dock, nullptr);
    // Docked, the panel sits in a scroll area inside its dock.
    EXPECT_EQ(DockWidget::Around(panel), dock);
    // The list is filled some time after the window is shown, hence the wait. Six is the number of
    // names in kShipped.
    ASSERT_TRUE(test_support::wait_until([&]() { return panel->GetListModel()->rowCount() == 6; }, 60000));
    // The cast to the interface makes both sides the same pointer type; a base class pointer may
    // hold a different address from the object's own.
    EXPECT_EQ(panel->GetPainter(), static_cast<PainterInterface*>(window.GetPainter()));
    dock->show();
    // A dock that shares its place with others as a tab has to be in front to be laid out and
    // drawn for the screenshot.
    dock->raise();
    QApplication::processEvents();
    EXPECT_TRUE(dock->grab().save(QDir(test_support::output_dir()).filePath("stencils_dock_program.png")));
    // This folder belongs to no QTemporaryDir, so it is deleted here to keep the stencils out of
    // later tests.
    QDir(library).removeRecursively();
}

// "Remove All Stencils from Canvas", chosen in the dock's title-bar menu, takes every stencil off the
// canvas, the opened one too, as one undo step that brings them all back.
TEST(PanelStencilsXvfb, RemoveAllFromTheTitleBarMenuIsOneUndoStep)
{
    test_support::clear_settings();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString library = dir.filePath(QStringLiteral("Stencils"));
    ASSERT_TRUE(copy_directory(test_support::source_path(QStringLiteral("resources/install/Stencils")),
                               library, false));
    StencilCacheFolder::SetParentForTests(dir.filePath(QStringLiteral("cache")));
    stencils_test::StencilsPainter painter(640, 480);
    auto manager = std::make_shared<StencilsManager>();
    painter.stencils = manager;
    manager->SetPainter(&painter);
    {
        QMainWindow window;
        auto* dock = new DockWidget(QStringLiteral("DockStencils"), QStringLiteral("Stencils"), &window);
        // Kept in a variable because the menu entry is chosen through the title bar further down.
        auto* bar = new TitlebarWidget(dock);
        dock->SetTitlebar(bar);
        auto* panel = new PanelStencils(dock, library);
        dock->setWidget(panel);
        window.addDockWidget(Qt::RightDockWidgetArea, dock);
        window.setCentralWidget(new QWidget(&window));
        window.resize(700, 420);
        panel->SetPainter(&painter);
        panel->PainterInitializationFinished();
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 60000));

        StencilsListModel* model = panel->GetListModel();
        for (const char* name : {"Star", "Circle", "Square"})
            test_support::click_item(panel->GetListView(),
                                     model->index(stencils_xvfb_row(model, QString::fromLatin1(name))));
        ASSERT_EQ(manager->GetCount(), 3);
        // An id of -1 means that no stencil is open, so anything from 0 up shows that removal also
        // has to close one.
        ASSERT_GE(manager->GetOpenedId(), 0) << "the last one placed is opened";
        const int steps = painter.actions.GetCurrentIndex();
        // The choice is tried again until it reports success and then stops, so the command runs
        // once. The index check below would notice a second recorded step.
        ASSERT_TRUE(test_support::wait_until([&] {
            return test_support::choose_titlebar_entry(bar,
                                                       QStringLiteral("Remove All Stencils from Canvas"));
        }));
        EXPECT_EQ(manager->GetCount(), 0);
        EXPECT_EQ(manager->GetOpenedId(), -1);
        // Three stencils are removed but the index moves by one, so a single undo brings back all
        // three.
        EXPECT_EQ(painter.actions.GetCurrentIndex(), steps + 1);
        ASSERT_NE(painter.actions.Undo(), nullptr);
        QCoreApplication::processEvents();
        EXPECT_EQ(manager->GetCount(), 3);
        // With nothing on the canvas the entry records nothing.
        ASSERT_NE(painter.actions.Redo(), nullptr);
        QCoreApplication::processEvents();
        ASSERT_EQ(manager->GetCount(), 0);
        const int empty = painter.actions.GetCurrentIndex();
        ASSERT_TRUE(test_support::wait_until([&] {
            return test_support::choose_titlebar_entry(bar,
                                                       QStringLiteral("Remove All Stencils from Canvas"));
        }));
        // The entry can still be chosen on an empty canvas, but the index must not move, or the
        // user would get an undo step that does nothing.
        EXPECT_EQ(painter.actions.GetCurrentIndex(), empty);
    }
    // The window and its panel are gone by now, so no widget is left to notice that the manager
    // loses its painter.
    manager->SetPainter(nullptr);
    StencilCacheFolder::SetParentForTests(QString());
}
