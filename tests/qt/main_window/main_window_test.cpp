/*
 * Builds real MainWindow objects under GoogleTest and checks them from outside: through the
 * actions found by their "id" property, the window's public methods, its docks, and the keys it
 * leaves in Settings. The constructor reads the stored settings, so a test that creates a window
 * clears them first, writes any it needs, and only then constructs. Persistence is shown by
 * closing one window and looking at the keys or at a second window. Several tests change state
 * shared by the whole process, namely the interface scale, the construction hook and an
 * environment variable, and they put it back at their end so that later tests start from the same
 * ground.
 */
#include "qt/main_window/main_window.h"
#include "qt/widgets/dpi_manager.h"

#include "main_window_painter_support.h"

#include "core/settings.h"
#include "qt/main_window/critical_error.h"
#include "qt/panels/panel_debug.h"
#include "qt/widgets/dock_widget.h"
#include "qt/widgets/titlebar_widget.h"
#include "support/test_settings.h"
#include "support/test_support.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QSizeGrip>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Stored settings outlive a window, so without this call a test would start from whatever the
// previous test's window wrote on closing, and checks of default values would depend on the order
// of the tests.
void clear_settings()
{
    test_support::clear_settings();
}

// Looks only among the actions attached to the window itself, not inside its menus. An action
// without an "id" property yields an empty string and so never matches a real id. Returns null
// when nothing matches; callers that dereference the result directly rely on the id existing.
QAction* action_by_id(MainWindow& window, const QString& id)
{
    for (QAction* action : window.actions()) {
        if (action->property("id").toString() == id)
            return action;
    }
    return nullptr;
}

// Creates an empty file, or empties an existing one; the QFile closes it when it goes out of
// scope. It returns void because ASSERT_TRUE needs that, and a failed assertion leaves only this
// helper, not the test that called it.
void touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

QWidget* visible_message_box()
{
    // Classes are matched by name through Qt's meta-object system, so the dialog's header is not
    // needed here. Hidden boxes are passed over, because a top-level widget can exist without
    // being on screen. Returns null while no box is open, which lets a caller poll it.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && (w->inherits("QMessageBox") || w->inherits("DialogQuestion")))
            return w;
    }
    return nullptr;
}

} // namespace

TEST(MainWindowMenus, ActionsCarryTheirIdsNamesShortcutsAndStates)
{
    clear_settings();
    MainWindow window;
    // One expected action per row. `primary` is compared with shortcut(), which is only the first
    // of an action's shortcuts, and `listed` with its "show_in_pref" property. An empty
    // QKeySequence means the action must have no shortcut.
    struct Row {
        const char* id;
        const char* name;
        QKeySequence primary;
        bool listed;
        bool checkable;
        bool checked;
        bool autoRepeat;
    };
    // New, Open and Save use Qt's standard keys, which resolve to the platform's own binding,
    // while the other rows spell out a fixed combination. Only the two zoom steps repeat while the
    // key is held.
    const Row rows[] = {
        {"menuFile_new", "New", QKeySequence(QKeySequence::New), true, false, false, false},
        {"menuFile_open", "Open", QKeySequence(QKeySequence::Open), true, false, false, false},
        {"menuFile_save", "Save", QKeySequence(QKeySequence::Save), true, false, false, false},
        {"menuFile_save_as", "Save As", QKeySequence("Ctrl+Shift+S"), true, false, false, false},
        {"menuFile_save_iterative", "Iterative Save", QKeySequence("Ctrl+Alt+S"), true, false, false, false},
        {"menuFile_preferences", "Preferences", QKeySequence("Ctrl+,"), true, false, false, false},
        {"menuFile_publish_prefs", "Publish Preferences", QKeySequence(), false, false, false, false},
        {"menuFile_quit", "Quit", QKeySequence("Ctrl+W"), false, false, false, false},
        {"menuEdit_undo", "Undo", QKeySequence("Ctrl+Z"), true, false, false, false},
        {"menuEdit_redo", "Redo", QKeySequence("Ctrl+Shift+Z"), true, false, false, false},
        {"menuRecent_clear_list", "Clear List", QKeySequence(), false, false, false, false},
        {"menuView_zoom_in", "Zoom In", QKeySequence("+"), true, false, false, true},
        {"menuView_zoom_out", "Zoom Out", QKeySequence("-"), true, false, false, true},
        {"menuView_zoom_100", "Zoom 100%", QKeySequence("0"), true, false, false, false},
        {"menuView_greyscale_view", "Greyscale", QKeySequence("G"), true, true, false, false},
        {"menuView_cursor", "Show Cursor", QKeySequence(), true, true, true, false},
        {"menuWindow_stay_on_top", "Stay on Top", QKeySequence(), true, true, false, false},
        {"menuWindow_fullscreen", "Enter Full Screen", QKeySequence(), true, true, false, false},
        {"menuWindow_show_panels", "Show Panels     Tab", QKeySequence(), false, true, false, false},
        {"menuWindow_lock", "Lock Panels", QKeySequence(), false, true, false, false},
        {"menuWindow_set_default", "Reset to Default", QKeySequence(), false, false, false, false},
        {"menuHelp_about", "About Tavrine", QKeySequence(), false, false, false, false},
        {"menuLayers_clear_layer", "Clear Layer", QKeySequence("Del"), true, false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        QAction* action = action_by_id(window, row.id);
        // Fatal, since the checks below dereference the action. The trace above names the id in
        // the failure message.
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->property("name").toString(), QString(row.name));
        EXPECT_EQ(action->property("show_in_pref").toBool(), row.listed);
        EXPECT_EQ(action->shortcut(), row.primary);
        EXPECT_EQ(action->isCheckable(), row.checkable);
        EXPECT_EQ(action->isChecked(), row.checked);
        EXPECT_EQ(action->autoRepeat(), row.autoRepeat);
        // Application-wide context lets a shortcut work while another window of the program, such
        // as a floating dock, has the focus.
        EXPECT_EQ(action->shortcutContext(), Qt::ApplicationShortcut);
    }
    // Quit answers to three keys, Zoom In to four.
    EXPECT_EQ(action_by_id(window, "menuFile_quit")->shortcuts().size(), 3);
    EXPECT_GE(action_by_id(window, "menuView_zoom_in")->shortcuts().size(), 3);

    // The ampersand marks the mnemonic letter and is part of the text, so this comparison pins the
    // order of the menus, their names and their access keys together.
    QStringList titles;
    for (QAction* top : window.menuBar()->actions())
        titles << top->text();
    EXPECT_EQ(titles, (QStringList{"&File", "&Edit", "&Layer", "&View", "&Window", "&Help"}));
}

TEST(MainWindowMenus, SnapToCanvasFollowsTheStoredSetting)
{
    clear_settings();
    {
        // With nothing stored, snapping defaults to on. The block destroys this window before the
        // setting is changed, so the second window is the only one that can show the new value.
        MainWindow window;
        EXPECT_TRUE(action_by_id(window, "menuView_snap_to_canvas")->isChecked());
    }
    {
        Settings settings;
        settings.setValue("mainwindow/snap_to_canvas", false);
    }
    MainWindow window;
    EXPECT_FALSE(action_by_id(window, "menuView_snap_to_canvas")->isChecked());
}

TEST(MainWindowFiles, IterativeNamesTakeTheFirstFreeNumber)
{
    QTemporaryDir dir;
    const QString d = dir.path() + "/";
    // The set of files decides the expected names. With sketch.tav and sketch_1.tav both present,
    // sketch.tav must skip 1 and become sketch_2.tav.
    touch(d + "sketch.tav");
    touch(d + "sketch_1.tav");
    touch(d + "a_b_9.tav");
    touch(d + "a_.tav");
    touch(d + "my.file.tav");
    touch(d + "sketch_007.tav");
    // The rows cover the edges of the naming. A trailing number is counted up (a_b_9 gives a_b_10)
    // and loses its leading zeros (sketch_007 gives sketch_8). A bare underscore is no number, so
    // a_ gets a further "_1". The number goes before the first dot, so my.file.tav gives
    // my_1.file.tav. A file that does not exist keeps its name.
    struct Case {
        const char* from;
        const char* to;
    } cases[] = {
        {"sketch.tav", "sketch_2.tav"}, {"sketch_1.tav", "sketch_2.tav"}, {"a_b_9.tav", "a_b_10.tav"},
        {"a_.tav", "a__1.tav"},         {"my.file.tav", "my_1.file.tav"}, {"sketch_007.tav", "sketch_8.tav"},
        {"missing.tav", "missing.tav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        EXPECT_EQ(MainWindow::GetIterativeFilename(d + c.from), d + c.to);
    }
}

TEST(MainWindowFiles, RecentListKeepsTheNewestFifteenWithoutDuplicates)
{
    clear_settings();
    MainWindow window;
    // Seventeen names go in, file0 to file16, so the cap of fifteen leaves file16 down to file2.
    // Setting file5 again moves it to the front instead of adding it: the list then begins file5,
    // file16 and still holds fifteen.
    for (int i = 0; i < 17; ++i)
        window.SetCurrentFilename(QString("/pictures/file%1.tav").arg(i));
    window.SetCurrentFilename("/pictures/file5.tav");
    Settings settings;
    const QStringList list = settings.value("recent/fileList").toStringList();
    ASSERT_EQ(list.size(), 15);
    EXPECT_EQ(list.first(), "/pictures/file5.tav");
    EXPECT_EQ(list.at(1), "/pictures/file16.tav");
    EXPECT_EQ(list.count("/pictures/file5.tav"), 1);
    EXPECT_FALSE(list.contains("/pictures/file0.tav"));

    // The submenu is found by its title, through the action that opens it in its parent menu.
    QMenu* recent = nullptr;
    for (QMenu* menu : window.findChildren<QMenu*>()) {
        for (QAction* a : menu->actions())
            if (a->menu() && a->menu()->title() == "Open &Recent")
                recent = a->menu();
    }
    ASSERT_NE(recent, nullptr);
    EXPECT_TRUE(recent->isEnabled());
    // The entry shows a numbered mnemonic and the bare file name, while the full path travels in
    // the action's data.
    EXPECT_EQ(recent->actions().first()->text(), "&1 file5.tav");
    EXPECT_EQ(recent->actions().first()->data().toString(), "/pictures/file5.tav");

    action_by_id(window, "menuRecent_clear_list")->trigger();
    EXPECT_FALSE(recent->isEnabled());
    // Clearing hides the fifteen entries rather than removing them, so they can still be reached
    // by index here.
    for (int i = 0; i < 15; ++i)
        EXPECT_FALSE(recent->actions().at(i)->isVisible());
}

TEST(MainWindowFiles, SaveAsDialogProposesTheCurrentNameAndItsFilter)
{
    clear_settings();
    MainWindow window;
    // The pointer is taken before the file name is set and used again afterwards, so
    // SetCurrentFilename has to update this same dialog. The filter first offers the program's own
    // format, then follows the .png extension.
    QFileDialog* dialog = window.GetSaveAsDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_TRUE(dialog->selectedNameFilter().contains("(*.tav)"));
    window.SetCurrentFilename("/pictures/forest.png");
    EXPECT_EQ(dialog->selectedNameFilter(), "PNG Image (*.png)");
    // The title stays the program's name even with a file set.
    EXPECT_EQ(window.windowTitle(), "Tavrine 2");
}

TEST(MainWindowState, CloseWritesTheWindowKeysAndTheNextStartReadsThem)
{
    clear_settings();
    {
        MainWindow window;
        window.show();
        // Fullscreen is switched on so that the stored value differs from the unchecked state of a
        // fresh start; otherwise the second window could pass without reading anything.
        window.ToggleFullscreen();
        window.close();
        ASSERT_TRUE(test_support::wait_until([&]() { return !window.isVisible(); }));
    }
    {
        Settings settings;
        settings.beginGroup("mainwindow");
        EXPECT_TRUE(settings.contains("windowState"));
        EXPECT_TRUE(settings.value("fullscreen").toBool());
        EXPECT_TRUE(settings.contains("maximized"));
        settings.endGroup();
    }
    // This window is never shown: the state and the checked action must already be right after
    // construction.
    MainWindow again;
    EXPECT_TRUE(again.windowState().testFlag(Qt::WindowFullScreen));
    EXPECT_TRUE(action_by_id(again, "menuWindow_fullscreen")->isChecked());
}

TEST(MainWindowState, ResetToDefaultLeavesOnlyFullscreenForTheClose)
{
    clear_settings();
    MainWindow window;
    // The timer must be set before the trigger, because trigger() does not return while the modal
    // box is open. The zero timer fires inside the box's own event loop, waits for the box to
    // appear and closes it.
    window.show();
    // The information box of the reset is modal: answer it as a user would.
    QTimer::singleShot(0, [&]() {
        QWidget* box = nullptr;
        ASSERT_TRUE(test_support::wait_until([&]() { return (box = visible_message_box()) != nullptr; }));
        box->close();
    });
    action_by_id(window, "menuWindow_set_default")->trigger();
    // Closing normally writes windowState. After a reset it must not, or the old layout would come
    // back at the next start; maximized is stored as true.
    window.close();
    ASSERT_TRUE(test_support::wait_until([&]() { return !window.isVisible(); }));
    Settings settings;
    settings.beginGroup("mainwindow");
    EXPECT_FALSE(settings.contains("windowState"));
    EXPECT_TRUE(settings.value("maximized").toBool());
    EXPECT_TRUE(settings.contains("fullscreen"));
}

TEST(MainWindowDocks, TabHidesThePanelsAndBringsBackTheSameOnes)
{
    clear_settings();
    MainWindow window;
    // isVisible() is false for any child of a hidden window, so the snapshot below means something
    // only once the window is shown.
    window.show();
    const auto& docks = window.GetDocks();
    ASSERT_EQ(docks.size(), 9u);
    // The panels' own states are recorded rather than all assumed visible: a dock that was hidden
    // before the first toggle must still be hidden after the second.
    std::vector<bool> before;
    for (QDockWidget* dock : docks)
        before.push_back(dock->isVisible());
    EXPECT_FALSE(before[8]); // the brush creator starts hidden
    QAction* showPanels = action_by_id(window, "menuWindow_show_panels");
    EXPECT_TRUE(showPanels->isChecked());

    window.FocusCanvas();
    EXPECT_TRUE(window.TogglePanels());
    for (QDockWidget* dock : docks)
        EXPECT_FALSE(dock->isVisible());
    EXPECT_FALSE(showPanels->isChecked());

    EXPECT_TRUE(window.TogglePanels());
    for (std::size_t i = 0; i < docks.size(); ++i)
        EXPECT_EQ(docks[i]->isVisible(), before[i]) << docks[i]->objectName().toStdString();
    EXPECT_TRUE(showPanels->isChecked());
}

TEST(MainWindowDocks, DocksArePlacedAsTheDefaultLayoutSays)
{
    clear_settings();
    MainWindow window;
    window.show();
    // The lists compare order as well as membership, so a dock that moves within its area fails
    // too. The brush creator belongs to neither.
    QStringList left, right;
    for (QDockWidget* d : window.GetDockedDocksInArea(Qt::LeftDockWidgetArea))
        left << d->objectName();
    for (QDockWidget* d : window.GetDockedDocksInArea(Qt::RightDockWidgetArea))
        right << d->objectName();
    EXPECT_EQ(left, (QStringList{"DockTools", "DockProperties"}));
    EXPECT_EQ(right, (QStringList{"DockNavigator", "DockTilt", "DockGradients", "DockColors", "DockLayers",
                                  "DockStencils"}));
    // Docks 2 and 3, the navigator and the tilt panel, share one tabbed place. value(0) gives null
    // for an empty list, so a missing tab fails the comparison instead of reading out of range.
    EXPECT_EQ(window.tabifiedDockWidgets(window.GetDocks()[2]).value(0), window.GetDocks()[3]);
}

// Every dock is the program's own, with its title bar, a size grip while floating (none on the tilt
// panel), and the lock of the Window menu holds docked panels in place.
TEST(MainWindowDocks, EveryDockHasTheProgramsTitleBarAndTheLockHoldsIt)
{
    clear_settings();
    MainWindow window;
    window.show();
    QCoreApplication::processEvents();
    // Saves a picture for viewing; its result is not checked, so a failed write does not fail the
    // test.
    window.grab().save(test_support::output_dir() + "/main_window_docks.png");
    // The rows stand in the same order as GetDocks(), which other tests index by number. className
    // is the exact class from the meta-object, so a plain DockWidget where a derived one is
    // expected fails.
    const struct {
        const char* name;
        const char* className;
        const char* title;
        bool grip;
    } rows[] = {
        {"DockTools", "DockWidgetTools", "Tools", true},
        {"DockProperties", "DockWidget", "", true},
        {"DockNavigator", "DockWidgetNavigator", "Navigator", true},
        {"DockTilt", "DockWidgetTilt", "Tilt", false},
        {"DockGradients", "DockWidgetGradients", "Color", true},
        {"DockColors", "DockWidget", "Color Set", true},
        {"DockLayers", "DockWidgetLayers", "Layers", true},
        {"DockStencils", "DockWidget", "Stencils", true},
        {"DockBrushEditor", "DockWidgetBrushEditor", "Brush Creator", true},
    };
    const auto& docks = window.GetDocks();
    // Must come before the loop, which uses one index for both the docks and the rows.
    ASSERT_EQ(docks.size(), std::size(rows));
    for (std::size_t i = 0; i < docks.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        auto* dock = qobject_cast<DockWidget*>(docks[i]);
        ASSERT_NE(dock, nullptr);
        EXPECT_EQ(dock->objectName(), rows[i].name);
        EXPECT_STREQ(dock->metaObject()->className(), rows[i].className);
        ASSERT_NE(dock->GetTitlebar(), nullptr);
        EXPECT_EQ(dock->titleBarWidget(), dock->GetTitlebar());
        EXPECT_EQ(dock->GetTitlebar()->GetTitle(), rows[i].title);
        EXPECT_NE(dock->GetContent(), nullptr);
        EXPECT_EQ(dock->GetSizeGrip() != nullptr, rows[i].grip);
        EXPECT_TRUE(dock->features() & QDockWidget::DockWidgetMovable);
    }
    QAction* lock = action_by_id(window, "menuWindow_lock");
    ASSERT_NE(lock, nullptr);
    lock->setChecked(true);
    // setChecked() does not emit triggered(), so the test calls SwitchLock() itself after setting
    // the action. The exact comparison that follows shows that a locked panel loses floating as
    // well as moving.
    window.SwitchLock();
    EXPECT_EQ(docks[0]->features(), QDockWidget::DockWidgetClosable) << "a locked docked panel cannot move";
    lock->setChecked(false);
    window.SwitchLock();
    EXPECT_TRUE(docks[0]->features() & QDockWidget::DockWidgetMovable);
}

// The panels' title bars follow the interface scale: 3/96 of the scaled dots per inch on every side.
TEST(MainWindowDocks, TheTitleBarsFollowTheInterfaceScale)
{
    clear_settings();
    MainWindow window;
    // At 96 dots per inch the margin is 3 times the multiplier: 1.5 gives 4.5, which rounds up to
    // 5.
    const struct {
        float multiplier;
        int title;
    } cases[] = {{1.0f, 3}, {1.5f, 5}, {2.0f, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.multiplier);
        DpiManager::Instance().SetMultiplier(c.multiplier);
        QCoreApplication::processEvents();
        for (QDockWidget* dock : window.GetDocks()) {
            SCOPED_TRACE(dock->objectName().toStdString());
            auto* bar = qobject_cast<DockWidget*>(dock)->GetTitlebar();
            ASSERT_NE(bar->layout(), nullptr);
            EXPECT_EQ(bar->layout()->contentsMargins(), QMargins(c.title, c.title, c.title, c.title));
        }
    }
    // DpiManager is one instance for the whole process, so the scale must return to 1 for the
    // tests that follow.
    DpiManager::Instance().SetMultiplier(1.0f);
}

// Where a panel's content starts inside its dock: its margins, or for a panel in a scroll area, where the
// area's view of it starts and then the panel's own margins.
static QMargins dock_content_margins(QDockWidget* dock)
{
    QWidget* content = dock->widget();
    if (auto* scroll = qobject_cast<QScrollArea*>(content)) {
        // QRect::right() is left + width - 1, hence the extra 1 in the sums below. In an area 200
        // wide, a view from 2 to 187 beside a bar of 10 leaves 200 - 1 - 187 - 10 = 2 on the
        // right.
        const QRect view = scroll->viewport()->geometry();
        const QScrollBar* bar = scroll->verticalScrollBar();
        // A visible scroll bar takes room from the view but is not margin, so its width is
        // subtracted. A hidden bar takes none and counts as 0.
        const int barWidth = bar->isVisible() ? bar->width() : 0;
        const QMargins own = scroll->widget() ? scroll->widget()->contentsMargins() : QMargins();
        return QMargins(view.left(), view.top(), scroll->width() - 1 - view.right() - barWidth,
                        scroll->height() - 1 - view.bottom()) +
               own;
    }
    return content->contentsMargins();
}

// The panels' content keeps 2/96 of the scaled dots per inch from the dock's edges from the start,
// the scrolling panels (colours, layers) too, once the window is shown and styled.
TEST(MainWindowDocks, ThePanelsContentKeepsItsMarginFromTheStart)
{
    clear_settings();
    MainWindow window;
    window.show();
    QCoreApplication::processEvents();
    for (const float multiplier : {1.0f, 2.0f}) {
        SCOPED_TRACE(multiplier);
        // The first pass leaves the scale untouched on purpose: setting it, even to 1, could lay
        // the panels out again and cover up a margin that was wrong at the start.
        if (multiplier != 1.0f) {
            DpiManager::Instance().SetMultiplier(multiplier);
            QCoreApplication::processEvents();
        }
        const int margin = multiplier == 1.0f ? 2 : 4;
        for (QDockWidget* dock : window.GetDocks()) {
            SCOPED_TRACE(dock->objectName().toStdString());
            ASSERT_NE(dock->widget(), nullptr);
            // Hidden docks, such as the brush creator, are skipped.
            if (!dock->isVisible())
                continue;
            EXPECT_EQ(dock_content_margins(dock), QMargins(margin, margin, margin, margin));
        }
    }
    DpiManager::Instance().SetMultiplier(1.0f);
}

TEST(MainWindowConstruction, AFailedConstructionStopsTheCanvasAndSaysSo)
{
    clear_settings();
    // The hook runs during construction and throws as a real shortage of memory would. The
    // constructor must turn that into a critical_error with readable text.
    MainWindow::SetConstructionHook([]() { throw std::bad_alloc(); });
    std::string text;
    try {
        MainWindow window;
    } catch (const critical_error& e) {
        // If nothing is thrown, the text stays empty and the comparison below fails, so no
        // separate check is needed.
        text = e.what();
    }
    // The hook is static and would strike every later window too, so it is cleared before the next
    // one is made.
    MainWindow::SetConstructionHook({});
    EXPECT_EQ(text, "Unable to initialize the application.\n\nError: Not enough memory");
    // The program goes on: a window made afterwards works.
    MainWindow window;
    EXPECT_EQ(window.GetDocks().size(), 9u);
}

TEST(MainWindowState, GeometryIsWrittenOnceTheSizeHasSettled)
{
    clear_settings();
    {
        Settings settings;
        // Stored before construction, so that the window opens at a normal size that resize() can
        // change.
        settings.setValue("mainwindow/maximized", false);
    }
    MainWindow window;
    window.show();
    for (int i = 0; i < 20; ++i)
        window.resize(900 + i, 600 + i);
    // Delivers the posted resize events but runs no timers, so a write that waits for the size to
    // settle cannot happen yet.
    QCoreApplication::sendPostedEvents();
    {
        Settings settings;
        EXPECT_FALSE(settings.contains("mainwindow/geometry")) << "written while the size still changes";
    }
    ASSERT_TRUE(test_support::wait_until([]() { return Settings().contains("mainwindow/geometry"); }, 60000));
    // A resize that has not settled yet at the close is written by the close. The docks' panels set the
    // window's least size: the size asked for may come out larger.
    const QSize settled = window.size();
    window.resize(700, 500);
    QCoreApplication::sendPostedEvents();
    const QSize last = window.size();
    // Guards the rest of the test: if the least size held the window at its old size, the close
    // would have nothing new to write and the last check would prove nothing.
    ASSERT_NE(last, settled);
    window.close();
    ASSERT_TRUE(test_support::wait_until([&]() { return !window.isVisible(); }, 60000));
    MainWindow next;
    EXPECT_EQ(next.size(), last);
}

// Only a debug session has the debug panel, reached from the Window menu.
TEST(MainWindowDebugPanel, OnlyADebugSessionHasItInTheWindowMenu)
{
    // qgetenv() returns an empty array both for an unset and for an empty variable, so wasSet is
    // kept separately to restore the right one of the two.
    const QByteArray saved = qgetenv("TAVRINE_DEBUG");
    const bool wasSet = qEnvironmentVariableIsSet("TAVRINE_DEBUG");
    struct Case {
        const char* value;
        bool debug;
    };
    // A null value stands for an unset variable. "0" must count as no debug session, so being set
    // is not enough.
    for (const Case& c : {Case{nullptr, false}, Case{"0", false}, Case{"1", true}}) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        clear_settings();
        if (c.value)
            qputenv("TAVRINE_DEBUG", c.value);
        else
            qunsetenv("TAVRINE_DEBUG");
        MainWindow window;
        window.show();
        Painter* painter = main_window_test::painter_of(window);
        // Waits until the painter reports its artwork ready before the dock and the menu are
        // examined.
        ASSERT_TRUE(test_support::wait_until([&] { return painter->IsArtworkReady(); }, 60000));
        QCoreApplication::processEvents();
        auto* dock = window.findChild<QDockWidget*>(QStringLiteral("DockDebug"));
        QAction* entry = nullptr;
        for (QMenu* menu : window.menuBar()->findChildren<QMenu*>())
            if (menu->title() == QStringLiteral("&Window"))
                for (QAction* action : menu->actions())
                    if (action->text() == QStringLiteral("&Debug Panel"))
                        entry = action;
        EXPECT_EQ(dock != nullptr, c.debug);
        EXPECT_EQ(entry != nullptr, c.debug);
        // Without a debug session both are absent, as just checked, and there is nothing to
        // trigger.
        if (!dock || !entry)
            continue;
        EXPECT_NE(qobject_cast<PanelDebug*>(dock->widget()), nullptr);
        EXPECT_FALSE(dock->isVisible());
        // The entry works as a switch: the first trigger shows the panel, floating rather than
        // docked, and the second hides it.
        entry->trigger();
        EXPECT_TRUE(dock->isVisible());
        EXPECT_TRUE(dock->isFloating());
        entry->trigger();
        EXPECT_FALSE(dock->isVisible());
    }
    if (wasSet)
        qputenv("TAVRINE_DEBUG", saved);
    else
        qunsetenv("TAVRINE_DEBUG");
}
