#include "qt/main_window/main_window.h"

#include "core/settings.h"
#include "support/test_settings.h"
#include "support/test_support.h"

#include <QApplication>
#include <QThread>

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
