// A save long enough to show the "Saving..." window: the window takes the keyboard while it shows, and at
// its close the main window gets it back on the canvas, so that the next tool key works at once.
#include "main_window_canvas_window.h"
#include "main_window_key_router.h"

#include "files/file_format_aquarelle.h"
#include "qt/dialogs/dialog_processing.h"

#include <QApplication>
#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <string>

using test_support::wait_until;

namespace {

std::string focus_name()
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return "nothing";
    return std::string(focus->metaObject()->className()) + " \"" + focus->objectName().toStdString() + "\"";
}

} // namespace

TEST(MainWindowSavingFocus, TheCanvasHasTheKeyboardBackWhenTheSavingWindowCloses)
{
    main_window_test::CanvasWindow w;
    w.Open();
    ASSERT_TRUE(w.ready);
    main_window_test::KeyRouter router(w.window);
    w.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window, 60000));
    w.canvas->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(wait_until("the canvas focused", [&] { return QApplication::focusWidget() == w.canvas; }));
    QTemporaryDir folder;
    w.window.SetCurrentFilename(folder.path() + "/busy.tav");
    DialogProcessing* saving = w.window.GetProcessingDialog();
    ASSERT_NE(saving, nullptr);

    // The save waits at its first archive entry until the "Saving..." window has come up.
    QSemaphore shown;
    std::atomic<bool> entered{false};
    FileFormatAquarelle::SetEntryHook([&](const QString&) {
        if (!entered.exchange(true))
            shown.tryAcquire(1, 60000);
    });
    QTest::keyClick(w.Handle(), Qt::Key_S, Qt::ControlModifier);
    const bool up = wait_until("the Saving window", [&] { return saving->isVisible(); });
    shown.release();
    ASSERT_TRUE(up);
    ASSERT_TRUE(wait_until("the save's end and the Saving window's close", [&] {
        return !saving->isVisible() && QFile::exists(folder.path() + "/busy.tav");
    }));
    FileFormatAquarelle::SetEntryHook({});
    ASSERT_TRUE(wait_until(
        "the keyboard back on the canvas", [&] { return QApplication::focusWidget() == w.canvas; }, 5000,
        [] { return "the keyboard is on " + focus_name(); }));
    EXPECT_TRUE(w.window.isActiveWindow());
    // The next key goes where the keyboard is, as the user's does: the Eraser's.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_E);
    ASSERT_TRUE(main_window_test::painter_caught_up(w.painter));
    EXPECT_TRUE(wait_until("the Eraser", [&] {
        return w.painter->GetToolManager()->mActiveToolId == ToolId::AQUARELLE_ERASER;
    }));
}
