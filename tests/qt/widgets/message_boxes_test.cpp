/*
 * Drives the message functions through real modal message boxes. On the GUI thread a call blocks
 * inside the box's own event loop, so a test arms close_next_box first; its timer fires within
 * that loop, copies what the box shows into a SeenBox and clicks OK. PresenterScope installs the
 * presenter and, at the end of a test, takes it away together with the main window, since both
 * outlive a single test.
 */
#include "qt/widgets/message_boxes.h"

#include "core/application_info.h"
#include "core/user_messages.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <memory>

namespace {

struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QWidget* parent = nullptr;
    QMessageBox::StandardButtons buttons;
};

// Closes the next modal box once the GUI loop shows it, noting what it showed.
void close_next_box(SeenBox* seen, bool* closed)
{
    // The timer has no parent and must outlive this function; it frees itself after closing a box.
    // seen and closed are kept as bare pointers, so the caller's variables must live until then.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, seen, closed] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // No box is up yet; the timer repeats, so the next tick looks again.
        if (!box)
            return;
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->icon = box->icon();
        seen->parent = box->parentWidget();
        seen->buttons = box->standardButtons();
        box->button(QMessageBox::Ok)->click();
        *closed = true;
        // Stopped at once so that a later tick cannot close another box. Deletion is deferred
        // because this code runs inside the timer's own signal.
        timer->stop();
        timer->deleteLater();
    });
    timer->start(10);
}

struct PresenterScope {
    PresenterScope() { install_message_boxes(); }
    ~PresenterScope()
    {
        set_user_message_presenter({});
        ClearMainWindow();
    }
};

} // namespace

TEST(MessageBoxes, GuiThreadBlocksUntilClosedWithAppNameTitleAndOkOnly)
{
    PresenterScope scope;
    ASSERT_EQ(GetMainWindow(), nullptr);
    const struct {
        void (*request)(const QString&);
        QMessageBox::Icon icon;
    } kinds[] = {{&show_error, QMessageBox::Critical},
                 {&show_info, QMessageBox::Information},
                 {&show_warning, QMessageBox::Warning}};
    for (const auto& kind : kinds) {
        SeenBox seen;
        bool closed = false;
        // Must come before the request, which does not return while the box is open.
        close_next_box(&seen, &closed);
        kind.request(QStringLiteral("Something happened."));
        EXPECT_TRUE(closed); // the call returned only after the box was closed
        EXPECT_EQ(seen.title, detail::ApplicationInfo::Instance().GetApplicationName());
        EXPECT_FALSE(seen.title.isEmpty());
        EXPECT_EQ(seen.text, QStringLiteral("Something happened."));
        EXPECT_EQ(seen.icon, kind.icon);
        EXPECT_EQ(seen.parent, nullptr);
        EXPECT_EQ(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    }
}

TEST(MessageBoxes, ParentIsTheMainWindowWhileItLives)
{
    PresenterScope scope;
    auto window = std::make_unique<QWidget>();
    EXPECT_EQ(SetMainWindow(window.get()), window.get());
    EXPECT_EQ(GetMainWindow(nullptr), window.get());
    SeenBox seen;
    bool closed = false;
    close_next_box(&seen, &closed);
    // std::bad_alloc becomes the text "Not enough memory", placed after the caller's message and a
    // blank line.
    show_exception_error(std::bad_alloc(), QStringLiteral("Unable to redo your action."));
    EXPECT_EQ(seen.parent, window.get());
    EXPECT_EQ(seen.text, QStringLiteral("Unable to redo your action.\n\nError: Not enough memory"));

    // A destroyed window is never used as a parent.
    window.reset();
    EXPECT_EQ(GetMainWindow(), nullptr);
    auto second = std::make_unique<QWidget>();
    SetMainWindow(second.get());
    // Here the window is still alive, so it is the call and not a destruction that makes the
    // getter return null.
    ClearMainWindow();
    EXPECT_EQ(GetMainWindow(), nullptr);
}

TEST(MessageBoxes, OtherThreadsReturnAtOnceAndTheBoxFollows)
{
    PresenterScope scope;
    bool returned = false;
    QThread* worker = QThread::create([&] {
        show_warning(QStringLiteral("From the painter"));
        returned = true;
    });
    // QThread::wait runs no events on this thread, so a worker waiting for its box would use up
    // the 10 seconds and fail here.
    worker->start();
    // The worker cannot finish while a box it waited for is still open: it does not wait.
    ASSERT_TRUE(worker->wait(10000));
    delete worker;
    EXPECT_TRUE(returned);
    SeenBox seen;
    bool closed = false;
    // Arming this late is enough: the box needs the GUI loop, which has not run since the worker
    // started.
    close_next_box(&seen, &closed);
    EXPECT_TRUE(test_support::wait_until([&] { return closed; }));
    EXPECT_EQ(seen.text, QStringLiteral("From the painter"));
    EXPECT_EQ(seen.icon, QMessageBox::Warning);
}
