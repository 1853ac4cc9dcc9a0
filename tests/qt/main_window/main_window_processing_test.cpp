#include "qt/main_window/main_window.h"

#include "core/settings.h"
#include "files/file_format_aquarelle.h"
#include "qt/dialogs/dialog_processing.h"
#include "support/test_settings.h"
#include "support/test_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Emits the window's processing signals from a thread of its own, as the painter thread does.
void emit_from_thread(MainWindow& window, const std::function<void()>& emitter)
{
    QThread* thread = QThread::create(emitter);
    thread->start();
    thread->wait();
    delete thread;
    (void)window;
}

} // namespace

TEST(MainWindowProcessing, NestedOperationsRestoreTheCursorOnlyAtTheOutermostEnd)
{
    {
        test_support::clear_settings();
    }
    MainWindow window;
    emit_from_thread(window, [&]() {
        emit window.ProcessingStart("Open Artwork", "Opening an artwork...", "Done.");
        // A failed open starts a new artwork inside its own bracket.
        emit window.ProcessingStart("New Artwork", "Creating a new artwork...", "Done.");
    });
    ASSERT_TRUE(test_support::wait_until([&]() { return window.IsProcessing(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor,
              Qt::WaitCursor);

    emit_from_thread(window, [&]() { emit window.ProcessingEnd(); });
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.IsProcessing());
    emit_from_thread(window, [&]() { emit window.ProcessingEnd(); });
    ASSERT_TRUE(test_support::wait_until([&]() { return !window.IsProcessing(); }));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // An end without a start changes nothing.
    emit window.ProcessingEnd();
    EXPECT_FALSE(window.IsProcessing());
}

TEST(MainWindowProcessing, CloseDuringAnOperationWaitsForItsEnd)
{
    MainWindow window;
    window.show();
    emit window.ProcessingStart("Saving...", "Saving the artwork...", "Artwork saved.");
    EXPECT_TRUE(window.IsProcessing());
    window.close();
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.isVisible());
    emit window.ProcessingEnd();
    // The close asked meanwhile comes back by itself once the operation has ended.
    EXPECT_TRUE(test_support::wait_until([&]() { return !window.isVisible(); }));
}

// Two saves, the second started as the first one's progress window shows its finish text: the first
// one's delayed close must not end the window of the second, which closes once the second is done.
TEST(MainWindowProcessing, TwoQuickLongSavesShareTheProgressWindowUntilTheLastEnds)
{
    test_support::clear_settings();
    QTemporaryDir folder;
    MainWindow window;
    window.StartPeriodicUpdate();
    window.show();
    ASSERT_TRUE(
        test_support::wait_until([&]() { return window.windowTitle().contains("TavrineArtwork.tav"); }));
    DialogProcessing* dialog = window.GetProcessingDialog();
    ASSERT_NE(dialog, nullptr);
    // A slow disk: every entry of the archive takes a while.
    FileFormatAquarelle::SetEntryHook([](const QString&) { QThread::msleep(250); });

    // The window's visibility over time, and the moment each save ended.
    QElapsedTimer clock;
    clock.start();
    std::vector<std::pair<qint64, bool>> shown;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout,
                     [&]() { shown.emplace_back(clock.elapsed(), dialog->isVisible()); });
    watch.start();
    std::vector<qint64> ends;
    QString secondTitle;
    bool screenshot = false;
    QObject::connect(
        &window, &MainWindow::ProcessingEnd, &window,
        [&]() {
            ends.push_back(clock.elapsed());
            if (ends.size() == 1)
                window.SaveFile(folder.path() + "/second.tav", []() {});
        },
        Qt::QueuedConnection);
    QTimer::singleShot(MainWindow::kProcessingDialogDelayMs + 300, &window, [&]() {
        screenshot = window.grab().save(test_support::output_dir() + "/processing_save.png");
        if (dialog->isVisible())
            dialog->grab().save(test_support::output_dir() + "/processing_dialog.png");
    });
    window.SaveFile(folder.path() + "/first.tav", []() {});
    ASSERT_TRUE(test_support::wait_until([&]() { return ends.size() == 2; }, 120000));
    ASSERT_TRUE(test_support::wait_until([&]() { return !dialog->isVisible(); }));
    FileFormatAquarelle::SetEntryHook({});
    watch.stop();
    EXPECT_TRUE(screenshot);
    ASSERT_GT(ends[1] - ends[0], 1200) << "the second save was too quick to show the fault";

    bool shownDuringFirst = false, hiddenDuringSecond = false, shownAfterSecond = false;
    for (const auto& [at, visible] : shown) {
        if (at < ends[0] && visible)
            shownDuringFirst = true;
        if (at > ends[0] + 100 && at < ends[1] - 50 && !visible)
            hiddenDuringSecond = true;
        if (at > ends[1] + 100 && at < ends[1] + 600 && visible)
            shownAfterSecond = true;
    }
    EXPECT_TRUE(shownDuringFirst) << "a long save shows the progress window";
    EXPECT_FALSE(hiddenDuringSecond) << "the first save's delayed close ended the second one's window";
    EXPECT_TRUE(shownAfterSecond) << "the finish text stays a moment";
    EXPECT_TRUE(QFile::exists(folder.path() + "/first.tav"));
    EXPECT_TRUE(QFile::exists(folder.path() + "/second.tav"));
    window.close();
}
