#include "core/delayed_events.h"

#include "core/scoped_guard.h"

#include <QMutexLocker>

DelayedEvents::DelayedEvents(const std::string& name)
    : mName(name), mMutex(QString::fromStdString("DelayedEvents_" + name + "_mutex"), QMutex::Recursive)
{
}

DelayedEvents::~DelayedEvents() = default;

void DelayedEvents::Add(const std::function<void()>& function, bool allowNow)
{
    mMutex.lock();
    if (allowNow && mProcessing) {
        mMutex.unlock();
        function();
        return;
    }
    (mProcessing ? mLater : mQueue).push_back(function);
    mMutex.unlock();
}

void DelayedEvents::Process()
{
    QMutexLocker lock(&mMutex.mutex);
    mProcessing = true;
    ScopedGuard finish([this] {
        // Runs with the lock held (taken again by the loop before it leaves).
        mProcessing = false;
        for (auto& f : mLater)
            mQueue.push_back(std::move(f));
        mLater.clear();
    });
    while (!mQueue.empty()) {
        std::function<void()> f = mQueue.front();
        lock.unlock();
        try {
            f();
        } catch (...) {
            lock.relock();
            mQueue.pop_front();
            throw;
        }
        lock.relock();
        mQueue.pop_front();
    }
}

bool DelayedEvents::IsEmpty() const
{
    QMutexLocker lock(&mMutex.mutex);
    return mQueue.empty();
}

bool DelayedEvents::IsProcessing() const
{
    QMutexLocker lock(&mMutex.mutex);
    return mProcessing;
}
