// The application object's guard around event delivery: key routing, the focus rule and exceptions.
#include "qt/startup/event_guard.h"

#include "core/critical_error.h"
#include "startup_test_support.h"
#include "support/test_support.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QThread>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <string>

using startup_test::MessageCapture;

namespace {

struct GuardFixture : public ::testing::Test {
    GuardFixture()
    {
        // Records the exit code instead of ending the process, so a test can check both the code
        // and that the exit was asked for once.
        guard.SetExit([this](int code) { exits.push_back(code); });
    }

    // Sends an event whose delivery runs the thrower. The inner true is reached only if nothing is
    // thrown, so a false result comes from the guard's own handling of the failure.
    bool deliverThrowing(std::function<void()> thrower)
    {
        QEvent event(QEvent::User);
        return guard.Notify(&target, &event, [&] {
            thrower();
            return true;
        });
    }

    EventGuard guard;
    QObject target;
    std::vector<int> exits;
};

const char* const kSaved = "Your artwork was saved. It will be opened next time you run Tavrine 2";
const char* const kNotSaved = "Your artwork could not be saved.";

} // namespace

TEST_F(GuardFixture, KeysGoToTheMainWindowFirst)
{
    int delivered = 0;
    std::vector<int> offered;
    EventGuard::Hooks hooks;
    hooks.keyPress = [&](QKeyEvent* event) {
        offered.push_back(event->key());
        return event->key() == Qt::Key_Space;
    };
    hooks.keyRelease = [&](QKeyEvent*) { return false; };
    guard.SetHooks(hooks);
    auto deliver = [&] {
        ++delivered;
        return true;
    };
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier);
    // True although nothing was delivered: a key the window took counts as handled.
    EXPECT_TRUE(guard.Notify(&target, &space, deliver));
    EXPECT_EQ(delivered, 0) << "a key the window took never reaches the focused widget";
    EXPECT_TRUE(guard.Notify(&target, &a, deliver));
    EXPECT_TRUE(guard.Notify(&target, &up, deliver));
    // A was offered but refused, and the release was refused by its own hook, so both reached the
    // delivery. The release is missing from the offered list because only keyPress writes to it.
    EXPECT_EQ(delivered, 2);
    EXPECT_EQ(offered, (std::vector<int>{Qt::Key_Space, Qt::Key_A}));

    guard.ClearHooks();
    EXPECT_TRUE(guard.Notify(&target, &space, deliver));
    EXPECT_EQ(delivered, 3) << "without a main window keys are delivered normally";
}

TEST_F(GuardFixture, CriticalErrorStopsThePainterShowsItsTextAndEndsWithCodeOne)
{
    // The message's own event loop would run the painter's passes over what failed: they stop first.
    std::vector<std::string> order;
    // The hook and the message write to one list, which makes their relative order visible.
    MessageCapture capture([&](UserMessageKind::Enum, const QString&) { order.push_back("message"); });
    int rescues = 0;
    EventGuard::Hooks hooks;
    // A rescue that would succeed is on offer, so a count of 0 shows that it was passed over, not
    // that it was lacking.
    hooks.rescueSave = [&](std::function<void(bool)> done) {
        ++rescues;
        done(true);
    };
    hooks.stopPainter = [&] { order.push_back("stop"); };
    guard.SetHooks(hooks);
    // The text holds non-ASCII letters to check that the exception's bytes are read as UTF-8.
    EXPECT_FALSE(deliverThrowing([] { throw critical_error("Unable to go on. Ünïcode stays."); }));
    EXPECT_EQ(capture.messages, QStringList{QString::fromUtf8("Unable to go on. Ünïcode stays.")});
    EXPECT_EQ(order, (std::vector<std::string>{"stop", "message"}));
    EXPECT_EQ(exits, std::vector<int>{1});
    EXPECT_EQ(rescues, 0) << "no rescue save after a critical error";
}

TEST_F(GuardFixture, OtherExceptionRescuesTheArtworkAndSaysSoOnlyWhenSaved)
{
    struct Case {
        bool saves;
        const char* farewell;
    };
    for (const Case& c : {Case{true, kSaved}, Case{false, kNotSaved}}) {
        // Each case needs a new guard, since a guard goes on reporting that it is handling a
        // failure after the first one. That is also why deliverThrowing(), which uses the
        // fixture's guard, is not called here.
        EventGuard local;
        std::vector<int> localExits;
        local.SetExit([&](int code) { localExits.push_back(code); });
        int folders = 0;
        int stops = 0;
        EventGuard::Hooks hooks;
        // Answers at once with the result of the case, so the closing message is already captured
        // when Notify() returns.
        hooks.rescueSave = [&](std::function<void(bool)> done) { done(c.saves); };
        hooks.showAutoSaveFolder = [&] { ++folders; };
        hooks.stopPainter = [&] { ++stops; };
        local.SetHooks(hooks);
        MessageCapture capture;
        QEvent event(QEvent::User);
        EXPECT_FALSE(local.Notify(&target, &event, []() -> bool { throw std::bad_alloc(); }));
        EXPECT_EQ(capture.messages, (QStringList{"Not enough memory", c.farewell}));
        // The folder is shown only after a successful save, while the painter is stopped in both
        // cases.
        EXPECT_EQ(folders, c.saves ? 1 : 0);
        EXPECT_EQ(stops, 1);
        EXPECT_EQ(localExits, std::vector<int>{1});
    }
}

TEST_F(GuardFixture, WithoutAnArtworkTheMessageIsShownAndTheProgramEnds)
{
    // No hooks are set, so neither a rescue nor a closing message follows: one message, then the
    // exit.
    MessageCapture capture;
    EXPECT_FALSE(deliverThrowing([] { throw std::runtime_error("Broken handler"); }));
    EXPECT_EQ(capture.messages, QStringList{"Broken handler"});
    EXPECT_EQ(exits, std::vector<int>{1});
}

TEST_F(GuardFixture, ASecondFailureWhileTheFirstIsShownIsOnlyLogged)
{
    // The message box runs an event loop of its own; an event delivered there fails again.
    bool nestedReturned = false;
    MessageCapture capture([&](UserMessageKind::Enum, const QString& text) {
        // Acts on the first text only; otherwise a second message, if one were shown, would throw
        // again from here. The inner Notify() returns false without a message or an exit, so one
        // text and one code remain at the end.
        if (text == "first")
            nestedReturned = !deliverThrowing([] { throw std::runtime_error("second"); });
    });
    EXPECT_FALSE(deliverThrowing([] { throw std::runtime_error("first"); }));
    EXPECT_TRUE(nestedReturned);
    EXPECT_EQ(capture.messages, QStringList{"first"});
    EXPECT_EQ(exits, std::vector<int>{1});
    // Still set after the exit was asked for, because the recorded exit does not end the process
    // here.
    EXPECT_TRUE(guard.IsHandlingFailure());
}

TEST_F(GuardFixture, AFailureInAnotherThreadDoesNotWaitForTheGuiThread)
{
    MessageCapture capture;
    std::atomic<bool> threadReturned{false};
    std::unique_ptr<QThread> thread(QThread::create([&] {
        QEvent event(QEvent::User);
        // Created inside the thread, so the receiver belongs to the thread that delivers the
        // event.
        QObject local;
        guard.Notify(&local, &event, []() -> bool { throw std::runtime_error("painter failed"); });
        threadReturned = true;
    }));
    thread->start();
    // The GUI thread is blocked here and handles no events. A guard that waited for the message to
    // be shown would never return, and the wait would run out after 10 seconds.
    ASSERT_TRUE(thread->wait(10000)) << "the failing thread must not block";
    EXPECT_TRUE(threadReturned);
    EXPECT_TRUE(capture.messages.isEmpty()) << "the message is shown in the GUI thread";
    // Events are handled again from here on, so the message can appear. It comes before the exit,
    // so once a code is recorded the text can be checked.
    ASSERT_TRUE(test_support::wait_until([&] { return !exits.empty(); }));
    EXPECT_EQ(capture.messages, QStringList{"painter failed"});
}

TEST(EventGuardFocus, ClickElsewhereTakesTheFocusFromASpinBox)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* spin = new QSpinBox;
    auto* button = new QPushButton("elsewhere");
    layout->addWidget(spin);
    layout->addWidget(button);
    window.show();
    QApplication::setActiveWindow(&window);
    // A widget reports hasFocus() only in the active window, so activation has to be waited for
    // before the focus is set.
    ASSERT_TRUE(test_support::wait_until([&] { return window.isActiveWindow(); }));
    spin->setFocus();
    ASSERT_TRUE(test_support::wait_until([&] { return spin->hasFocus(); }));

    EventGuard guard;
    auto press = [&](QObject* receiver) {
        QMouseEvent event(QEvent::MouseButtonPress, QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        // The delivery does nothing, so no widget reacts to the press itself and any change of
        // focus is the guard's work.
        guard.Notify(receiver, &event, [] { return true; });
    };
    // One click arrives twice: inner delivery to the widget, then the window's.
    QLineEdit* edit = spin->findChild<QLineEdit*>();
    // The line edit inside the spin box is the widget a real click on its text reaches, not the
    // spin box itself.
    ASSERT_NE(edit, nullptr);
    press(edit);
    press(&window);
    EXPECT_TRUE(spin->hasFocus()) << "a click into the spin box keeps its focus";
    // The button never handles this press, so it cannot take the focus; the spin box loses it
    // through the guard alone.
    press(button);
    EXPECT_FALSE(spin->hasFocus());
}
