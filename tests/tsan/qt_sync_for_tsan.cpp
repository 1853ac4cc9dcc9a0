// Qt is not built with ThreadSanitizer, so the locking inside QMutex and the re-locking inside
// QWaitCondition::wait are invisible to it, and every hand-over through a QMutex looks like a race.
// This program's own definitions of those members run first (the program's symbols come before the
// library's), call Qt's, and tell ThreadSanitizer what they did. Only this test program has them.
#include <QDeadlineTimer>
#include <QMutex>
#include <QThreadPool>
#include <QWaitCondition>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>

extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();

namespace {

template <class F> F qt_function(const char* symbol)
{
    void* f = dlsym(RTLD_NEXT, symbol);
    if (!f) {
        std::fprintf(stderr, "qt_sync_for_tsan: %s not found in Qt\n", symbol);
        std::abort();
    }
    return reinterpret_cast<F>(f);
}

} // namespace

void QMutex::lock() QT_MUTEX_LOCK_NOEXCEPT
{
    static const auto f = qt_function<void (*)(QMutex*)>("_ZN6QMutex4lockEv");
    f(this);
    __tsan_acquire(this);
}

bool QMutex::tryLock(int timeout) QT_MUTEX_LOCK_NOEXCEPT
{
    static const auto f = qt_function<bool (*)(QMutex*, int)>("_ZN6QMutex7tryLockEi");
    const bool locked = f(this, timeout);
    if (locked)
        __tsan_acquire(this);
    return locked;
}

void QMutex::unlock() noexcept
{
    static const auto f = qt_function<void (*)(QMutex*)>("_ZN6QMutex6unlockEv");
    __tsan_release(this);
    f(this);
}

bool QWaitCondition::wait(QMutex* lockedMutex, QDeadlineTimer deadline)
{
    static const auto f = qt_function<bool (*)(QWaitCondition*, QMutex*, QDeadlineTimer)>(
        "_ZN14QWaitCondition4waitEP6QMutex14QDeadlineTimer");
    __tsan_release(lockedMutex);
    const bool woken = f(this, lockedMutex, deadline);
    __tsan_acquire(lockedMutex);
    return woken;
}

bool QWaitCondition::wait(QMutex* lockedMutex, unsigned long time)
{
    static const auto f =
        qt_function<bool (*)(QWaitCondition*, QMutex*, unsigned long)>("_ZN14QWaitCondition4waitEP6QMutexm");
    __tsan_release(lockedMutex);
    const bool woken = f(this, lockedMutex, time);
    __tsan_acquire(lockedMutex);
    return woken;
}

// Qt Gui scales and converts large images on the threads of Qt's global pool, and both the hand-over of
// that work and the deletion of its runnables happen inside Qt, unseen. Those pool threads run only
// Qt's own work (our code never starts work on the global pool), so their accesses are ignored.
void QThreadPool::start(std::function<void()> functionToRun, int priority)
{
    static const auto f = qt_function<void (*)(QThreadPool*, std::function<void()>, int)>(
        "_ZN11QThreadPool5startESt8functionIFvvEEi");
    // From the first such work until the pool thread ends (the runnable is deleted after it ran).
    struct IgnoreUntilThreadEnd {
        IgnoreUntilThreadEnd() { __tsan_ignore_thread_begin(); }
        ~IgnoreUntilThreadEnd() { __tsan_ignore_thread_end(); }
    };
    f(
        this,
        [run = std::move(functionToRun)] {
            thread_local IgnoreUntilThreadEnd ignore;
            run();
        },
        priority);
}
