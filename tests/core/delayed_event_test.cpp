/*
 * Tests two ways of putting work off: DelayedEvent, which holds one function until Process() runs
 * it, and ThreadBase, whose thread can be paused, restarted and stopped. The thread tests drive a
 * small looping subclass and wait on its semaphore, so that they look at a run only after it has
 * really begun.
 */
#include "core/delayed_event.h"
#include "core/thread_base.h"

#include "support/test_support.h"

#include <QSemaphore>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

TEST(DelayedEventTest, OnlyTheLatestWaitingFunctionRuns)
{
    DelayedEvent e("update");
    EXPECT_EQ(e.mutex.GetName(), "DelayedEvent_update_mutex");
    EXPECT_EQ(DelayedEvent("").mutex.GetName(), "DelayedEvent__mutex");

    std::vector<int> calls;
    e.Process(); // nothing waiting
    EXPECT_TRUE(calls.empty());
    e.Post([&] { calls.push_back(1); });
    // Replaces the function posted before, so Process() runs only this one and the first is
    // dropped.
    e.Post([&] { calls.push_back(2); });
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(e.IsPending());
    e.Process();
    EXPECT_EQ(calls, std::vector<int>({2}));
    EXPECT_FALSE(e.IsPending());
    e.Process();
    EXPECT_EQ(calls, std::vector<int>({2}));
}

TEST(DelayedEventTest, PostDuringProcessingRunsAtOnce)
{
    DelayedEvent e("x");
    std::vector<int> calls;
    e.Post([&] {
        calls.push_back(1);
        e.Post([&] { calls.push_back(2); });
        calls.push_back(3);
    });
    e.Process();
    EXPECT_EQ(calls, std::vector<int>({1, 2, 3}));
    EXPECT_FALSE(e.IsPending());

    // A linked object's processing counts as this one's.
    DelayedEvent other("other");
    e.linked.push_back(&other);
    // While other is processing, e.Post() runs its function at once because other is in e.linked;
    // nothing stays pending in e.
    other.Post([&] { e.Post([&] { calls.push_back(4); }); });
    other.Process();
    EXPECT_EQ(calls.back(), 4);
    EXPECT_FALSE(e.IsPending());
}

TEST(DelayedEventTest, ThrowingFunctionClearsTheFlags)
{
    DelayedEvent e("x");
    e.Post([] { throw std::runtime_error("boom"); });
    EXPECT_THROW(e.Process(), std::runtime_error);
    // A flag left set by the exception would make the next Post() run at once; ran staying 0 below
    // shows that it waits again.
    EXPECT_FALSE(e.processing);
    EXPECT_FALSE(e.IsPending());
    int ran = 0;
    e.Post([&] { ++ran; });
    EXPECT_EQ(ran, 0);
    e.Process();
    EXPECT_EQ(ran, 1);
}

TEST(DelayedEventTest, PostFromAnotherThread)
{
    DelayedEvent e("x");
    std::atomic<int> value{0};
    // Posting from a thread does not run the function there: value is still 0 after the join and
    // changes only in Process().
    std::thread t([&] { e.Post([&] { value = 7; }); });
    t.join();
    EXPECT_EQ(value.load(), 0);
    e.Process();
    EXPECT_EQ(value.load(), 7);
}

namespace {

// Runs until asked to stop.
class LoopingThread : public ThreadBase {
public:
    // The loop below belongs to this class: stop it before this part is gone.
    ~LoopingThread() override { WaitForStop(); }

    std::atomic<int> runs{0};
    // Released once per run, so each acquire() in a test matches one start.
    QSemaphore started;

protected:
    void run() override
    {
        ++runs;
        {
            // Set before started is released, so a test that got past acquire() can count on the
            // flag.
            QMutexLocker lock(&mutex.mutex);
            start_flag = true;
        }
        started.release();
        while (!stop_requested_now())
            QThread::msleep(1);
    }

private:
    bool stop_requested_now()
    {
        // The request is set from another thread, hence the lock for each look at it.
        QMutexLocker lock(&mutex.mutex);
        return stop_requested;
    }
};

} // namespace

TEST(ThreadBaseTest, PausesAndRestarts)
{
    LoopingThread t;
    t.StartIfNotPaused();
    t.started.acquire();
    EXPECT_TRUE(t.isRunning());

    // Returns only when the loop has ended, since the next line already expects a stopped thread.
    t.PauseOrResume(false);
    EXPECT_FALSE(t.isRunning());
    EXPECT_EQ(t.GetPauseCount(), 1);
    t.StartIfNotPaused(); // still paused
    EXPECT_FALSE(t.isRunning());
    // Clears the pause (count 1 back to 0) and begins a second run.
    t.Restart();
    t.started.acquire();
    EXPECT_TRUE(t.isRunning());
    EXPECT_EQ(t.runs.load(), 2);
    EXPECT_EQ(t.GetPauseCount(), 0);

    t.WaitForStop();
    EXPECT_FALSE(t.isRunning());
    EXPECT_EQ(t.GetPauseCount(), 0);
    // Without a start flag the stop request always reads as set.
    EXPECT_TRUE(t.TakeStopRequest());
}

TEST(ThreadBaseTest, ProcessingTimerRestartsTheThread)
{
    LoopingThread t;
    t.StartIfNotPaused();
    t.started.acquire();
    // The thread is still running here, so the timer has to end the first run and start another,
    // which gives runs == 2.
    t.RestartProcessingTimer();
    EXPECT_TRUE(t.IsProcessingPending());
    ASSERT_TRUE(test_support::wait_until([&] { return !t.IsProcessingPending(); }));
    t.started.acquire();
    EXPECT_EQ(t.runs.load(), 2);
    EXPECT_TRUE(t.isRunning());
    EXPECT_EQ(t.GetPauseCount(), 0);
}
