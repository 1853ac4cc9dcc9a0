#include "core/named_mutex.h"
#include "core/scoped_guard.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <stdexcept>
#include <thread>

TEST(NamedMutex, KeepsNameAndCopyGetsFreeRecursiveLock)
{
    NamedMutex source("Parameters_mutex");
    std::atomic<bool> held{false}, release{false};
    std::thread holder([&] {
        source.lock();
        held = true;
        while (!release)
            QThread::msleep(1);
        source.unlock();
    });
    while (!held)
        QThread::msleep(1);

    NamedMutex copy(source);
    EXPECT_EQ(copy.GetName(), "Parameters_mutex");
    // The copy is free although the source is held, and it is recursive.
    ASSERT_TRUE(copy.tryLock());
    ASSERT_TRUE(copy.tryLock());
    copy.unlock();
    copy.unlock();
    EXPECT_FALSE(source.tryLock());

    release = true;
    holder.join();
}

TEST(NamedMutex, NonRecursiveModeIsKept)
{
    NamedMutex m("PainterMutex", QMutex::NonRecursive);
    ASSERT_TRUE(m.tryLock());
    EXPECT_FALSE(m.tryLock());
    m.unlock();
}

TEST(NamedMutex, LockTwoReleasesFirstWhileSecondIsBusy)
{
    NamedMutex a("a"), b("b");
    std::atomic<bool> holdsB{false}, gotA{false}, done{false};

    // Another thread holds b, and then needs a before it lets b go.
    std::thread other([&] {
        b.lock();
        holdsB = true;
        a.lock(); // must succeed although the main thread keeps retrying lock_two(a, b)
        gotA = true;
        a.unlock();
        b.unlock();
    });
    while (!holdsB)
        QThread::msleep(1);

    {
        TwoLocksGuard both(a, b);
        EXPECT_TRUE(gotA.load()); // we only got both after the other thread was done with a and b
        done = true;
    }
    other.join();
    EXPECT_TRUE(done.load());
    // Both are free again.
    ASSERT_TRUE(a.tryLock());
    ASSERT_TRUE(b.tryLock());
    a.unlock();
    b.unlock();
}

TEST(ScopedGuard, RunsOnceOnReturnAndBeforeExceptionReachesCaller)
{
    int runs = 0;
    {
        ScopedGuard g([&] { ++runs; });
    }
    EXPECT_EQ(runs, 1);

    bool ranBeforeCatch = false;
    try {
        ScopedGuard g([&] { ranBeforeCatch = true; });
        throw std::runtime_error("leave");
    } catch (const std::runtime_error&) {
        EXPECT_TRUE(ranBeforeCatch);
    }
}
