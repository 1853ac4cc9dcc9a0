// The two pause protocols with real threads: the GUI (this test's thread) holds the main loop still,
// the painter thread parks the GUI, and neither waits on the other for ever.

#include "painter_test_support.h"

#include "core/critical_error.h"
#include "core/user_messages.h"
#include "model/brushes/tool_manager.h"
#include "painter/painter_main_loop_lock.h"

#include <QTimer>

#include <gtest/gtest.h>

using namespace painter_test;

namespace {

struct Ready : ThreadedPainter {
    Ready()
    {
        set_engine_setting("CPP");
        EXPECT_TRUE(InitializeSmall());
        WaitPasses(1);
    }
};

} // namespace

TEST(PainterPause, PauseHoldsThePassesUntilResume)
{
    Watchdog watchdog;
    Ready rig;
    rig.painter->Pause();
    EXPECT_FALSE(rig.painter->IsUpdateTimerActive());
    const std::int64_t passes = rig.painter->GetPassCount();
    // Posted work still runs while paused; passes do not.
    bool ran = false;
    EXPECT_TRUE(rig.Run([&] { ran = true; }));
    EXPECT_TRUE(ran);
    test_support::wait_until([] { return false; }, 200);
    EXPECT_EQ(rig.painter->GetPassCount(), passes);

    // A nested pause returns at once (the timer is stopped); passes come back with the outer resume.
    rig.painter->Pause();
    rig.painter->Resume();
    test_support::wait_until([] { return false; }, 150);
    EXPECT_EQ(rig.painter->GetPassCount(), passes);
    rig.painter->Resume();
    EXPECT_TRUE(rig.WaitPasses(3));
    EXPECT_EQ(rig.painter->GetPauseCount(), 0);
}

TEST(PainterPause, PauseBeforeTheFirstArtworkReturns)
{
    Watchdog watchdog;
    ThreadedPainter rig;
    EXPECT_FALSE(rig.painter->HasUpdateTimer());
    rig.painter->Pause();
    rig.painter->Resume();
    EXPECT_EQ(rig.painter->GetPauseCount(), 0);
}

TEST(PainterPause, GuiPauseAskedWhileTheGuiWaitsInPauseDoesNotDeadlock)
{
    Watchdog watchdog(60);
    Ready rig;
    std::atomic<bool> parkedDone{false};
    // The painter thread is busy (no tick can come) and then asks the GUI to park, while the GUI
    // waits in Pause for a tick.
    rig.painter->ExecuteInPainterThread(
        [&] {
            QThread::msleep(100);
            GUI_PauseResume_ScopedGuard guard(rig.painter);
            parkedDone.store(true);
        },
        "");
    rig.painter->Pause();
    EXPECT_TRUE(parkedDone.load());
    rig.painter->Resume();
    EXPECT_TRUE(rig.WaitPasses(2));
    EXPECT_EQ(rig.painter->GetGuiPauseCount(), 0);
}

TEST(PainterPause, NestedGuiPauseParksTheGuiUntilTheLastResume)
{
    Watchdog watchdog(60);
    Ready rig;
    std::atomic<int> ticks{0};
    QTimer timer;
    timer.setInterval(2);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();
    std::atomic<int> t0{-1}, t1{-1}, t2{-1};
    std::atomic<bool> done{false};
    rig.painter->ExecuteInPainterThread(
        [&] {
            rig.painter->GuiPause();
            rig.painter->GuiPause();
            t0 = ticks.load();
            QThread::msleep(80);
            t1 = ticks.load();
            rig.painter->GuiResume();
            QThread::msleep(80);
            t2 = ticks.load();
            rig.painter->GuiResume();
            done = true;
        },
        "");
    ASSERT_TRUE(test_support::wait_until([&] { return done.load(); }, 60000));
    EXPECT_EQ(t0.load(), t1.load()) << "the GUI handles nothing while parked";
    EXPECT_EQ(t1.load(), t2.load()) << "the first resume of two keeps it parked";
    const int after = ticks.load();
    EXPECT_TRUE(test_support::wait_until([&] { return ticks.load() > after; }, 60000));
}

TEST(PainterPause, AGuiPauseRightAfterAResumeParksTheGuiAgain)
{
    // A failed set-up that is retried at once resumes and pauses back to back: the GUI must not sleep
    // through its own wake-up and leave the second pause waiting for ever.
    Watchdog watchdog(60);
    Ready rig;
    std::atomic<bool> done{false};
    rig.painter->ExecuteInPainterThread(
        [&] {
            for (int i = 0; i < 50; ++i) {
                rig.painter->GuiPause();
                rig.painter->GuiResume();
            }
            done = true;
        },
        "");
    ASSERT_TRUE(test_support::wait_until([&] { return done.load(); }, 60000));
    EXPECT_EQ(rig.painter->GetGuiPauseCount(), 0);
}

TEST(PainterPause, StopWhileThePainterWaitsForTheGuiEnds)
{
    Watchdog watchdog(60);
    auto rig = std::make_unique<Ready>();
    std::atomic<bool> released{false};
    Painter* painter = rig->painter;
    painter->ExecuteInPainterThread(
        [&released, painter] {
            QThread::msleep(50);
            GUI_PauseResume_ScopedGuard guard(painter);
            QThread::msleep(50);
            released = true;
        },
        "");
    rig.reset(); // Stop(): pause (parking in place) and end the thread
    EXPECT_TRUE(released.load());
}

// The canvas widget serves parks while it waits for the thread to end; the thread deletes the painter
// meanwhile, and a park must then find nothing rather than the freed painter.
TEST(PainterPause, ParksServedWhileTheThreadDeletesThePainterAreSafe)
{
    Watchdog watchdog(60);
    Ready rig;
    rig.park.reset();
    rig.thread.Exit(0);
    int served = 0;
    while (!rig.thread.WaitForEnd(0)) {
        rig.thread.ParkGuiThread();
        ++served;
    }
    EXPECT_EQ(rig.thread.GetPainter(), nullptr);
    EXPECT_GT(served, 0);
}

TEST(PainterPause, AFailingRecordIsReportedAndThePainterGoesOn)
{
    Watchdog watchdog;
    Ready rig;
    std::vector<QString> messages;
    const UserMessagePresenter old = set_user_message_presenter(
        [&](UserMessageKind::Enum, const QString& text) { messages.push_back(text); });
    std::atomic<bool> after{false};
    rig.painter->PushToEventsBuffer(EventsBuffer::Type::TOOL_SWITCH,
                                    [] { throw std::runtime_error("broken record"); });
    rig.painter->PushToEventsBuffer(EventsBuffer::Type::TOOL_SWITCH, [&] { after = true; });
    rig.painter->QueueBeforeMainLoop([] { throw std::runtime_error("broken queued work"); }, false);
    EXPECT_TRUE(test_support::wait_until([&] { return after.load() && messages.size() >= 2; }));
    EXPECT_TRUE(rig.WaitPasses(3)) << "passes go on";
    set_user_message_presenter(old);
    ASSERT_GE(messages.size(), 2u);
    EXPECT_TRUE(messages[0].contains("broken") || messages[1].contains("broken"));
}

// A critical error (a set-up that found no memory even for the small canvas, as a mouse replay's may) ends
// the program: the pass lets it go on to the event guard, and no pass runs after it, also while the guard's
// message waits for its OK. Any other failure is shown by the pass and the passes go on.
TEST(PainterPause, ACriticalErrorOfQueuedWorkLeavesThePassAndStopsThePassesAnyOtherStaysInIt)
{
    Watchdog watchdog;
    Ready rig;
    std::vector<QString> messages;
    const UserMessagePresenter old = set_user_message_presenter(
        [&](UserMessageKind::Enum, const QString& text) { messages.push_back(text); });
    struct Case {
        bool critical;
        bool leaves;
        bool passesGoOn;
    };
    for (const Case c : {Case{false, false, true}, Case{true, true, false}}) {
        bool left = false;
        EXPECT_TRUE(rig.Run([&] {
            // Queued and run in this pass, before the timer's next one can take the work.
            rig.painter->QueueBeforeMainLoop(
                [critical = c.critical] {
                    if (critical)
                        throw critical_error("no memory for any canvas");
                    throw std::runtime_error("broken queued work");
                },
                false);
            try {
                rig.painter->Update();
            } catch (const critical_error&) {
                left = true;
            }
        }));
        const char* const name = c.critical ? "critical error" : "other failure";
        EXPECT_EQ(left, c.leaves) << name;
        if (c.passesGoOn) {
            EXPECT_TRUE(rig.WaitPasses(3)) << name << ": passes go on";
        } else {
            const std::int64_t passes = rig.painter->GetPassCount();
            // Several ticks of the 33 ms timer; none may run a pass, nor may a resume bring them back.
            test_support::wait_until([] { return false; }, 250);
            EXPECT_EQ(rig.painter->GetPassCount(), passes) << name << ": no pass after it";
            EXPECT_FALSE(rig.painter->IsUpdateTimerActive()) << name;
            rig.painter->Pause();
            rig.painter->Resume();
            test_support::wait_until([] { return false; }, 150);
            EXPECT_EQ(rig.painter->GetPassCount(), passes) << name << ": no pass after a resume";
        }
    }
    set_user_message_presenter(old);
    ASSERT_EQ(messages.size(), 1u) << "only the other failure is shown by the pass";
    EXPECT_TRUE(messages[0].contains("broken queued work"));
}

TEST(PainterPause, PostedWorkCarriesTheRecordingBlockAndDrawingPermission)
{
    Watchdog watchdog;
    Ready rig;
    rig.Run([&] {}); // settle
    // The GUI's state is read when posting: block recording and drawing here, post, lift them again.
    rig.Run([&] { rig.painter->SetRecordingBlocked(true); });
    rig.painter->ChangeCanDrawCounter(false);
    std::atomic<int> seen{-1};
    std::atomic<bool> done{false};
    rig.painter->ExecuteInPainterThread(
        [&] {
            seen = (rig.painter->IsRecordingBlocked() ? 1 : 0) + (rig.painter->CanDraw() ? 0 : 2);
            done = true;
        },
        "");
    rig.painter->ChangeCanDrawCounter(true);
    ASSERT_TRUE(test_support::wait_until([&] { return done.load(); }));
    // Blocked twice inside the call (carried and still set), drawing refused by the carried block.
    EXPECT_EQ(seen.load(), 3);
    // This hand-over itself carries the block along; the next one no longer does.
    rig.Run([&] { rig.painter->SetRecordingBlocked(false); });
    bool blocked = true;
    rig.Run([&] { blocked = rig.painter->IsRecordingBlocked(); });
    EXPECT_FALSE(blocked);
    EXPECT_TRUE(rig.painter->CanDraw());
}

// The main-loop lock (the Open dialog after a Yes, a save) switches the tools' drawing off while it holds
// the loop, and gives back the permission it found: tools that could not draw before (a hidden or locked
// layer) still cannot after it, and a lock inside another leaves the outer one's state alone.
TEST(PainterPause, TheMainLoopLockGivesBackTheDrawingPermissionItFound)
{
    Watchdog watchdog;
    Ready rig;
    ToolManager* tools = rig.painter->GetToolManager();
    ASSERT_NE(tools, nullptr);
    const int pauses = rig.painter->GetPauseCount();
    for (const bool before : {true, false}) {
        SCOPED_TRACE(before);
        tools->mEnabled.store(before);
        {
            PainterMainLoopLock outer(rig.painter);
            EXPECT_FALSE(tools->mEnabled.load());
            EXPECT_EQ(rig.painter->GetPauseCount(), pauses + 1);
            {
                PainterMainLoopLock inner(rig.painter);
                EXPECT_FALSE(tools->mEnabled.load());
                EXPECT_EQ(rig.painter->GetPauseCount(), pauses + 2);
            }
            EXPECT_FALSE(tools->mEnabled.load()) << "the inner lock found the drawing off";
            EXPECT_EQ(rig.painter->GetPauseCount(), pauses + 1);
        }
        EXPECT_EQ(tools->mEnabled.load(), before);
        EXPECT_EQ(rig.painter->GetPauseCount(), pauses);
    }
    // On the painter thread the lock holds nothing: the pass that takes it is the loop.
    bool enabledInside = false;
    int pausesInside = -1;
    ASSERT_TRUE(rig.Run([&] {
        tools->mEnabled.store(true);
        PainterMainLoopLock own(rig.painter);
        enabledInside = tools->mEnabled.load();
        pausesInside = rig.painter->GetPauseCount();
    }));
    EXPECT_TRUE(enabledInside);
    EXPECT_EQ(pausesInside, pauses);
    EXPECT_TRUE(tools->mEnabled.load());
}
