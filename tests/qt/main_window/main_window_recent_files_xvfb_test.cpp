// File > Open Recent as the user reaches it: the File menu opened with a click, the submenu by the pointer,
// the entry clicked.
#include "qt/main_window/main_window.h"

#include "main_window_canvas_window.h"
#include "main_window_painter_support.h"

#include "qt/main_window/recent_files.h"
#include "support/message_recorder.h"
#include "support/test_support.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using test_support::wait_until;

namespace recent_test {

// The title is compared with its mnemonic mark, so the caller passes "&File", not "File". The
// result is null when no title matches, and also when the matching action has no menu, so it has
// to be checked before use.
QMenu* recent_top_menu(MainWindow& window, const QString& title)
{
    for (QAction* top : window.menuBar()->actions())
        if (top->text() == title)
            return top->menu();
    return nullptr;
}

// The entry's rectangle is in the menu's own coordinates and comes from its layout, so the menu
// should be on screen first. The pointer moves onto the entry before the press, as a user's would.
void recent_click(QMenu* menu, QAction* entry)
{
    const QPoint at = menu->actionGeometry(entry).center();
    QTest::mouseMove(menu, at);
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, at);
}

// The files the Open Recent submenu shows, top down.
QStringList shown_entries(QMenu* recent)
{
    QStringList files;
    // An entry counts only if its data holds a path, so visible commands without one are left out
    // of the comparison.
    for (QAction* a : recent->actions())
        if (a->isVisible() && !a->isSeparator() && !a->data().toString().isEmpty())
            files.append(a->data().toString());
    return files;
}

} // namespace recent_test

// A listed file deleted since: choosing it says so with its path and takes it off the list, the other
// entries stay, and the artwork on the canvas stays open as it was.
TEST(MainWindowRecentFiles, OpeningAListedFileThatIsGoneSaysSoAndTakesItOffTheList)
{
    main_window_test::CanvasWindow w;
    w.Open();
    ASSERT_TRUE(w.ready);
    w.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window, 60000));
    QTemporaryDir folder;
    const QString kept = folder.path() + "/kept.tav";
    const QString gone = folder.path() + "/gone.tav";
    for (const QString& path : {kept, gone}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // One byte is enough: neither file is ever read as an artwork here, since one is deleted
        // and the other is never chosen.
        file.write("x");
    }
    // Opened earlier, the newest last.
    RecentFiles::Add(kept);
    RecentFiles::Add(gone);
    w.window.UpdateRecentFiles();
    // Deleted only after the menu was filled, so the entry is still listed when it is clicked.
    ASSERT_TRUE(QFile::remove(gone));
    const QString title = w.window.windowTitle();

    QMenu* file = recent_test::recent_top_menu(w.window, "&File");
    ASSERT_NE(file, nullptr);
    QMenu* recent = nullptr;
    for (QAction* a : file->actions())
        if (a->menu() && a->menu()->title() == "Open &Recent")
            recent = a->menu();
    ASSERT_NE(recent, nullptr);
    ASSERT_EQ(recent_test::shown_entries(recent), QStringList({gone, kept}));

    test_support::MessageRecorder messages;
    // The pointer owns the timer, which thus ends with the test.
    const std::unique_ptr<QTimer> no(main_window_test::answer_no_to_questions(&w.window));
    QMenuBar* bar = w.window.menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(file->menuAction()).center());
    ASSERT_TRUE(wait_until([&] { return file->isVisible(); }));
    recent_test::recent_click(file, recent->menuAction());
    ASSERT_TRUE(wait_until([&] { return recent->isVisible(); }));
    QAction* entry = recent->actions().first();
    ASSERT_EQ(entry->data().toString(), gone);
    EXPECT_EQ(entry->text(), "&1 gone.tav");
    recent_test::recent_click(recent, entry);

    const QString expected = "File does not exist: '" + QFileInfo(gone).absoluteFilePath() + "'.";
    // The message can come while the open is still under way, so both conditions must hold before
    // the results are compared.
    ASSERT_TRUE(wait_until([&] { return !messages.messages.isEmpty() && !w.window.IsProcessing(); }));
    EXPECT_TRUE(wait_until([&] { return RecentFiles::Load() == QStringList({kept}); }))
        << RecentFiles::Load().join(" | ").toStdString();
    // Comparing the whole list also fails on a second message.
    EXPECT_EQ(messages.messages, QStringList({expected}));
    EXPECT_EQ(recent_test::shown_entries(recent), QStringList({kept}));
    // kept.tav was second and now carries number 1. As first() counts hidden actions too, merely
    // hiding the entry of gone.tav would not pass.
    EXPECT_EQ(recent->actions().first()->text(), "&1 kept.tav");
    EXPECT_TRUE(recent->isEnabled());
    EXPECT_EQ(w.window.windowTitle(), title) << "the open artwork was replaced";
    EXPECT_TRUE(main_window_test::ready_to_paint(w.window, 2000, 1500));
}
