#pragma once

// What the thread tests share: a real worker thread with its own event loop, and a wait for the calls
// posted to it.
#include "core/exec_in_thread.h"
#include "support/test_support.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

namespace test_support {

struct Worker {
    QThread thread;
    Worker() { thread.start(); }
    ~Worker()
    {
        thread.quit();
        thread.wait();
    }
};

inline QThread* here()
{
    return QThread::currentThread();
}

// Runs a marker in the thread and waits for it: every call posted there before has been handled then.
inline void drain(QThread* thread)
{
    std::atomic<bool> done{false};
    exec_in_thread(
        thread, [&] { done = true; }, false, "");
    ASSERT_TRUE(wait_until([&] { return done.load(); }));
}

} // namespace test_support
