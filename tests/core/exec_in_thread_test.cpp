/*
 * Checks that exec_in_thread runs a function in the chosen thread, either directly when that is
 * the calling thread and direct calls are allowed, or later from the target's event loop. Queued
 * work goes through a FunctorCallConsumer, one per thread, which is created on demand and goes
 * away when the thread finishes. The queued functions capture local variables by reference, so
 * each test waits for them to run before it returns.
 */
#include "core/exec_in_thread.h"

#include "support/test_support.h"
#include "support/thread_test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using test_support::Worker;

} // namespace

TEST(ExecInThread, DirectCallRunsBeforeReturn)
{
    bool ran = false;
    exec_in_thread(
        QThread::currentThread(), [&] { ran = true; }, true, "");
    EXPECT_TRUE(ran);
}

TEST(ExecInThread, WithoutDirectRunsOnlyFromEventLoop)
{
    bool ran = false;
    // With the direct flag off, the call is queued even though the target is the current thread,
    // so nothing runs until wait_until lets events through.
    exec_in_thread(
        QThread::currentThread(), [&] { ran = true; }, false, "");
    EXPECT_FALSE(ran);
    ASSERT_TRUE(test_support::wait_until([&] { return ran; }));
}

TEST(ExecInThread, PostedFunctionsRunInTargetThreadInPostingOrder)
{
    Worker w;
    QMutex m;
    std::vector<int> order;
    std::atomic<int> wrongThread{0};
    const int n = 200;
    for (int i = 0; i < n; ++i) {
        // i is captured by value because the loop has moved on by the time the function runs; the
        // mutex guards order, which both threads use.
        exec_in_thread(
            &w.thread,
            [&, i] {
                if (QThread::currentThread() != &w.thread)
                    ++wrongThread;
                QMutexLocker l(&m);
                order.push_back(i);
            },
            true, "");
    }
    ASSERT_TRUE(test_support::wait_until([&] {
        QMutexLocker l(&m);
        return int(order.size()) == n;
    }));
    EXPECT_EQ(wrongThread.load(), 0);
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(order[i], i);
}

TEST(ExecInThread, ConsumerIsReusedAndRenewedAfterRestart)
{
    QThread thread;
    thread.start();
    // The pointer is good only until the thread finishes. It is not compared with the later
    // consumer, whose address could be the same.
    FunctorCallConsumer* first = FunctorCallConsumer::GetForThread(&thread);
    EXPECT_EQ(FunctorCallConsumer::GetForThread(&thread), first);
    EXPECT_EQ(first->thread(), &thread);
    thread.quit();
    thread.wait();
    // The finished() signal deleted the consumer; a restarted thread gets a new one that works.
    thread.start();
    std::atomic<bool> ran{false};
    exec_in_thread(
        &thread, [&] { ran = (QThread::currentThread() == &thread); }, true, "");
    ASSERT_TRUE(test_support::wait_until([&] { return ran.load(); }));
    // A QThread must not be destroyed while running, so it is stopped before it goes out of scope.
    thread.quit();
    thread.wait();
}

TEST(ExecInThread, RacingFirstPostsEndWithOneConsumer)
{
    Worker target;
    std::atomic<int> runs{0};
    std::atomic<bool> go{false};
    // std::threads: their joins are ones ThreadSanitizer sees (QThread::wait is in the uninstrumented Qt).
    std::vector<std::thread> posters;
    for (int i = 0; i < 4; ++i) {
        posters.emplace_back([&] {
            // Holds every poster here until go is set, so their first posts compete to create the
            // consumer. All four functions must still run.
            while (!go)
                QThread::yieldCurrentThread();
            exec_in_thread(
                &target.thread,
                [&] {
                    if (QThread::currentThread() == &target.thread)
                        ++runs;
                },
                true, "");
        });
    }
    go = true;
    for (std::thread& p : posters)
        p.join();
    ASSERT_TRUE(test_support::wait_until([&] { return runs.load() == 4; }));
    FunctorCallConsumer* c = FunctorCallConsumer::GetForThread(&target.thread);
    EXPECT_EQ(FunctorCallConsumer::GetForThread(&target.thread), c);
}

TEST(ExecInThread, EmptyFunctionCalledDirectlyThrowsInCaller)
{
    std::function<void()> empty;
    // The direct call happens inside exec_in_thread, so the exception reaches the caller instead
    // of the event loop.
    EXPECT_THROW(exec_in_thread(QThread::currentThread(), empty, true, ""), std::bad_function_call);
}
