#include "core/callbacks.h"

#include "core/bounding_box.h"

#include "support/test_support.h"
#include "support/thread_test_support.h"

#include <gtest/gtest.h>

#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <unordered_set>
#include <vector>

namespace {

using test_support::here;
using test_support::Worker;

using IntList = Callbacks<int>;

} // namespace

static_assert(std::is_same<Callbacks<int>, Callbacks_Impl<CallbacksMode(2), int>>::value,
              "Callbacks is the mode-2 list under its own name");
static_assert(CALLBACKS_DIRECT == 0 && CALLBACKS_THREADED == 2, "mode numbers are fixed");

TEST(Callbacks, EmptyAndBlockedListsCallNothing)
{
    IntList list;
    list.Process("", 1); // empty: nothing happens
    int calls = 0;
    list.Add(here(), [&](int) { ++calls; });
    list.SetBlocked(true);
    EXPECT_TRUE(list.IsBlocked());
    list.Process("", 1);
    list.SetBlocked(false);
    EXPECT_EQ(calls, 0); // unblocking replays nothing
    list.Process("", 1);
    EXPECT_EQ(calls, 1);
}

TEST(Callbacks, CalledInRegistrationOrderAndBlockedRegistrationSkipped)
{
    IntList list;
    std::vector<int> order;
    list.Add(here(), [&](int v) { order.push_back(10 + v); });
    auto second = list.Add(kAnyThread, [&](int v) { order.push_back(20 + v); });
    list.Add(here(), [&](int v) { order.push_back(30 + v); });
    CallbackConnection<IntList> c(second, &list);
    c.Block();
    list.Process("", 1);
    EXPECT_EQ(order, (std::vector<int>{11, 31}));
    c.Unblock();
    order.clear();
    list.Process("", 2);
    EXPECT_EQ(order, (std::vector<int>{12, 22, 32}));
}

TEST(Callbacks, OtherThreadRegistrationIsPostedWithValuesOfTheProcessTime)
{
    Worker w;
    Callbacks<const std::unordered_set<int>&> list;
    QMutex m;
    std::vector<std::unordered_set<int>> received;
    std::atomic<int> wrongThread{0};
    std::atomic<bool> insideProcess{false};
    list.Add(&w.thread, [&](const std::unordered_set<int>& s) {
        if (QThread::currentThread() != &w.thread)
            ++wrongThread;
        QMutexLocker l(&m);
        received.push_back(s);
    });
    std::unordered_set<int> set{1, 2};
    {
        // Hold the receiver's lock so the posted call cannot run during Process.
        QMutexLocker l(&m);
        insideProcess = true;
        list.Process("", set);
        EXPECT_TRUE(received.empty());
        insideProcess = false;
    }
    set.insert(3); // changed right after notifying
    list.Process("", set);
    ASSERT_TRUE(test_support::wait_until([&] {
        QMutexLocker l(&m);
        return received.size() == 2;
    }));
    EXPECT_EQ(wrongThread.load(), 0);
    EXPECT_EQ(received[0], (std::unordered_set<int>{1, 2}));
    EXPECT_EQ(received[1], (std::unordered_set<int>{1, 2, 3}));
}

TEST(Callbacks, PostedCallsKeepPostingOrderAcrossRegistrationsAndPasses)
{
    Worker w;
    IntList list;
    QMutex m;
    std::vector<int> order;
    for (int r = 0; r < 3; ++r)
        list.Add(&w.thread, [&, r](int v) {
            QMutexLocker l(&m);
            order.push_back(v * 10 + r);
        });
    for (int v = 0; v < 50; ++v)
        list.Process("", v);
    ASSERT_TRUE(test_support::wait_until([&] {
        QMutexLocker l(&m);
        return order.size() == 150;
    }));
    for (int v = 0; v < 50; ++v)
        for (int r = 0; r < 3; ++r)
            EXPECT_EQ(order[v * 3 + r], v * 10 + r);
}

TEST(Callbacks, OnePassMixesDirectAndPostedCalls)
{
    Worker w;
    IntList list;
    std::atomic<int> posted{0};
    int direct = 0;
    list.Add(&w.thread, [&](int) { ++posted; });
    list.Add(kAnyThread, [&](int) { ++direct; });
    list.Process("", 0);
    EXPECT_EQ(direct, 1);
    ASSERT_TRUE(test_support::wait_until([&] { return posted.load() == 1; }));
}

TEST(Callbacks, ModeZeroCallsEverythingInNotifyingThread)
{
    Worker w;
    Callbacks_Impl<CALLBACKS_DIRECT, int> list;
    int calls = 0;
    list.Add(&w.thread, [&](int) {
        EXPECT_EQ(QThread::currentThread(), here());
        ++calls;
    });
    list.Add(nullptr, [&](int) { ++calls; });
    list.Process("", 3);
    EXPECT_EQ(calls, 2);
}

TEST(Callbacks, RegistrationAddedDuringPassIsCalledNextPass)
{
    IntList list;
    int inner = 0;
    bool added = false;
    list.Add(here(), [&](int) {
        if (!added) {
            added = true;
            list.Add(here(), [&](int) { ++inner; });
        }
    });
    list.Process("", 0);
    EXPECT_EQ(inner, 0);
    list.Process("", 0);
    EXPECT_EQ(inner, 1);
}

TEST(Callbacks, BlockingTheListDuringAPassStopsTheRest)
{
    IntList list;
    int later = 0;
    list.Add(here(), [&](int) { list.SetBlocked(true); });
    list.Add(here(), [&](int) { ++later; });
    list.Process("", 0);
    EXPECT_EQ(later, 0);
}

TEST(Callbacks, ThrowingFunctionEndsPassAndLeavesListUsable)
{
    IntList list;
    std::vector<int> calls;
    bool shouldThrow = true;
    list.Add(here(), [&](int) { calls.push_back(1); });
    list.Add(here(), [&](int) {
        calls.push_back(2);
        if (shouldThrow)
            throw std::runtime_error("boom");
    });
    list.Add(here(), [&](int) { calls.push_back(3); });
    EXPECT_THROW(list.Process("", 0), std::runtime_error);
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
    EXPECT_FALSE(list.IsProcessing());
    EXPECT_EQ(list.Size(), 3u);
    shouldThrow = false;
    calls.clear();
    list.Process("", 0);
    EXPECT_EQ(calls, (std::vector<int>{1, 2, 3}));
    // The list is not left locked: another thread can take its lock.
    // A std::thread: its join is one ThreadSanitizer sees (QThread::wait is in the uninstrumented Qt).
    std::thread t([&] { list.Add(kAnyThread, [](int) {}); });
    t.join();
    EXPECT_EQ(list.Size(), 4u);
}

TEST(Callbacks, AddAndExecuteAndExecute)
{
    IntList list;
    int calls = 0;
    list.AddAndExecute(
        "", here(), [&](int) { ++calls; }, false, 1);
    EXPECT_EQ(calls, 0);
    list.AddAndExecute(
        "", here(), [&](int v) { calls += v; }, true, 5);
    EXPECT_EQ(calls, 5);
    list.SetBlocked(true);
    list.AddAndExecute(
        "", here(), [&](int) { ++calls; }, true, 1);
    EXPECT_EQ(calls, 5);
    EXPECT_EQ(list.Size(), 3u);
    Worker w;
    std::atomic<int> posted{0};
    list.Execute(
        "", &w.thread, [&](int) { ++posted; }, 1);
    list.Execute(
        "", here(), [&](int) { ++calls; }, 1);
    EXPECT_EQ(calls, 5);
    list.SetBlocked(false);
    list.Execute(
        "", here(), [&](int) { ++calls; }, 1);
    EXPECT_EQ(calls, 6);
    list.Execute(
        "", &w.thread, [&](int v) { posted += v; }, 7);
    ASSERT_TRUE(test_support::wait_until([&] { return posted.load() == 7; }));
}

TEST(Callbacks, EmptyFunctionThrowsBadFunctionCallOnDirectCall)
{
    IntList list;
    list.Add(here(), IntList::Function());
    EXPECT_THROW(list.Process("", 0), std::bad_function_call);
}

TEST(Callbacks, DisconnectOnceThenExpired)
{
    IntList list;
    int calls = 0;
    CallbackConnection<IntList> c(list.Add(here(), [&](int) { ++calls; }), &list);
    EXPECT_FALSE(c.IsExpired());
    EXPECT_TRUE(c.Disconnect());
    EXPECT_TRUE(c.IsExpired());
    EXPECT_FALSE(c.Disconnect());
    list.Process("", 0);
    EXPECT_EQ(calls, 0);

    CallbackConnection<IntList> d(list.Add(here(), [&](int) { ++calls; }), &list);
    list.Clear();
    EXPECT_TRUE(d.IsExpired());
    EXPECT_FALSE(d.Disconnect());
    d.Block(); // does nothing, does not fail
    d.Unblock();
}

TEST(Callbacks, DestroyingConnectionKeepsRegistration)
{
    IntList list;
    int calls = 0;
    {
        CallbackConnection<IntList> c(list.Add(here(), [&](int) { ++calls; }), &list);
    }
    list.Process("", 0);
    EXPECT_EQ(calls, 1);
}

TEST(Callbacks, DisconnectDuringOwnCallKeepsRegistrationAliveUntilReturn)
{
    IntList list;
    CallbackConnection<IntList> c;
    bool sawExpired = true;
    int after = 0;
    c = CallbackConnection<IntList>(list.Add(here(),
                                             [&](int) {
                                                 EXPECT_TRUE(c.Disconnect());
                                                 sawExpired = c.IsExpired(); // the pass still holds it
                                                 std::string keep(100,
                                                                  'x'); // touch the stack; registration alive
                                                 (void)keep;
                                             }),
                                    &list);
    list.Add(here(), [&](int) { ++after; });
    list.Process("", 0);
    EXPECT_FALSE(sawExpired);
    EXPECT_TRUE(c.IsExpired());
    EXPECT_EQ(after, 1);
    EXPECT_EQ(list.Size(), 1u);
}

TEST(Callbacks, ClearDuringPassIsSafe)
{
    IntList list;
    int calls = 0;
    list.Add(here(), [&](int) { list.Clear(); });
    list.Add(here(), [&](int) { ++calls; });
    list.Process("", 0); // the second registration was part of the pass (snapshot)
    EXPECT_EQ(list.Size(), 0u);
    list.Process("", 0);
    EXPECT_LE(calls, 1);
}

TEST(Callbacks, PostedCallRunsEvenWhenRegistrationBlockedOrRemovedAfterPosting)
{
    Worker w;
    IntList list;
    std::atomic<int> posted{0};
    QMutex gate;
    gate.lock(); // hold the worker in the first call until we are done
    list.Add(&w.thread, [&](int) {
        QMutexLocker l(&gate);
        ++posted;
    });
    CallbackConnection<IntList> c(list.Add(&w.thread, [&](int) { ++posted; }), &list);
    list.Process("", 0);
    c.Block();
    c.Disconnect();
    list.Clear();
    gate.unlock();
    ASSERT_TRUE(test_support::wait_until([&] { return posted.load() == 2; }));
}

TEST(Callbacks, GuardedProcessSkipsPostedCallWhenTokenExpired)
{
    Worker w;
    IntList list;
    std::atomic<int> posted{0};
    std::atomic<int> direct{0};
    QMutex gate;
    list.Add(&w.thread, [&](int) {
        QMutexLocker l(&gate);
        ++posted;
    });
    list.Add(here(), [&](int) { ++direct; });
    auto token = std::make_shared<int>(0);
    gate.lock();
    list.ProcessGuarded(token, "", 1); // first call: blocks in gate
    list.ProcessGuarded(token, "", 2); // second: queued behind it
    EXPECT_EQ(direct.load(), 2);
    token.reset(); // the owner dies before the queued call runs
    gate.unlock();
    // A marker call posted after the two: when it has run, both earlier calls have been handled.
    std::atomic<bool> marker{false};
    exec_in_thread(
        &w.thread, [&] { marker = true; }, false, "");
    ASSERT_TRUE(test_support::wait_until([&] { return marker.load(); }));
    EXPECT_LE(posted.load(), 1); // the first may already have passed its check
}

TEST(Callbacks, CopySharesRegistrationsAndStartsUnblocked)
{
    IntList list;
    int calls = 0;
    CallbackConnection<IntList> c(list.Add(here(), [&](int) { ++calls; }), &list);
    list.SetBlocked(true);
    IntList copy(list);
    EXPECT_FALSE(copy.IsBlocked());
    EXPECT_EQ(copy.GetMutex().GetName(), QStringLiteral("Callbacks_mutex"));
    copy.Process("", 0);
    EXPECT_EQ(calls, 1);
    c.Block(); // silences it in both lists
    copy.Process("", 0);
    EXPECT_EQ(calls, 1);
    c.Unblock();
    list.SetBlocked(false);
    EXPECT_TRUE(c.Disconnect()); // from the connection's list only
    list.Process("", 0);
    EXPECT_EQ(calls, 1);
    copy.Process("", 0);
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(c.IsExpired());
    copy.Clear();
    EXPECT_TRUE(c.IsExpired());
}

TEST(Callbacks, ArgumentsAsDeclaredAndNoArgumentList)
{
    Worker w;
    Callbacks<const BoundingBox<int>> boxes;
    std::atomic<int> sum{0};
    boxes.Add(&w.thread, [&](const BoundingBox<int> b) { sum += b.x0 + b.y0 + b.x1 + b.y1; });
    boxes.Add(here(), [&](const BoundingBox<int> b) { sum += b.x1; });
    boxes.Process("", BoundingBox<int>(1, 2, 3, 4));
    ASSERT_TRUE(test_support::wait_until([&] { return sum.load() == 13; }));

    Callbacks<> none;
    std::atomic<int> n{0};
    none.Add(&w.thread, [&] { ++n; });
    none.Add(kAnyThread, [&] { ++n; });
    none.Process("");
    ASSERT_TRUE(test_support::wait_until([&] { return n.load() == 2; }));

    Callbacks<int, bool> two;
    int got = 0;
    two.Add(here(), [&](int a, bool b) { got = b ? a : -a; });
    two.Process("", 4, false);
    EXPECT_EQ(got, -4);
}

TEST(Callbacks, ConcurrentAddDisconnectAndProcess)
{
    IntList list;
    std::atomic<int> calls{0};
    std::atomic<bool> stop{false};
    // A std::thread: its join is one ThreadSanitizer sees. Behind QThread::wait (uninstrumented Qt) the
    // thread's last reads of this test's stack were taken for a race with the next test's use of it.
    std::thread mutator([&] {
        while (!stop) {
            CallbackConnection<IntList> c(list.Add(kAnyThread, [&](int) { ++calls; }), &list);
            std::this_thread::yield();
            c.Disconnect();
        }
    });
    for (int i = 0; i < 20000; ++i)
        list.Process("", i);
    stop = true;
    mutator.join();
    EXPECT_EQ(list.Size(), 0u);
}

TEST(CallbackConnection, WorksThroughInterface)
{
    Callbacks<int> list;
    int calls = 0;
    std::unique_ptr<CallbackConnectionInterface> c(
        new CallbackConnection<Callbacks<int>>(list.Add(here(), [&](int) { ++calls; }), &list));
    c->Block();
    list.Process("", 0);
    EXPECT_EQ(calls, 0);
    c->Unblock();
    list.Process("", 0);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(c->Disconnect());
    EXPECT_TRUE(c->IsExpired());
}

TEST(Callbacks, LongListKeepsOrderAndSurvivesSelfRemoval)
{
    IntList list;
    std::vector<int> order;
    std::vector<CallbackConnection<IntList>> connections(20);
    for (int i = 0; i < 20; ++i)
        connections[i] = CallbackConnection<IntList>(list.Add(here(),
                                                              [&, i](int) {
                                                                  order.push_back(i);
                                                                  if (i % 3 == 0)
                                                                      connections[i].Disconnect();
                                                              }),
                                                     &list);
    list.Process("", 0);
    ASSERT_EQ(order.size(), 20u);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(order[i], i);
    EXPECT_EQ(list.Size(), 13u);
    order.clear();
    list.Process("", 0);
    EXPECT_EQ(order.size(), 13u);
    for (int i = 0; i < 13; ++i)
        EXPECT_NE(order[i] % 3, 0);
}

namespace {
struct NoCopy {
    NoCopy() = default;
    NoCopy(const NoCopy&) = delete;
    int v = 7;
};
} // namespace

TEST(Callbacks, DirectListTakesNonCopyableReferenceArguments)
{
    Callbacks_Impl<CALLBACKS_DIRECT, const NoCopy&, int> list;
    int got = 0;
    list.Add(nullptr, [&](const NoCopy& n, int k) { got = n.v + k; });
    NoCopy n;
    list.Process("", n, 1);
    EXPECT_EQ(got, 8);
}
