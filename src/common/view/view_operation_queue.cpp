/*
 * Collects functions from several threads and runs them one after another in the thread that calls
 * Process. One mutex guards both lists and the processing flag, and it is released while a
 * function runs, so that function may itself call Add or Queue.
 */
#include "view/view_operation_queue.h"

#include <QMutexLocker>

ViewOperationQueue::ViewOperationQueue(const std::string& name)
    : mName(name),
      mMutex(QStringLiteral("DelayedEvents_") + QString::fromStdString(name) + QStringLiteral("_mutex"))
{
}

bool ViewOperationQueue::RunsAtOnceLocked() const
{
    if (mProcessing)
        return true;
    for (const bool* flag : mRunAtOnceFlags)
        if (flag && *flag)
            return true;
    return false;
}

void ViewOperationQueue::Add(const std::function<void()>& f)
{
    if (!f)
        throw std::bad_function_call();
    {
        QMutexLocker lock(&mMutex.mutex);
        if (!RunsAtOnceLocked()) {
            mQueue.push_back(f);
            return;
        }
    }
    // Reached only after the lock's scope has ended, so f can use the queue again.
    f();
}

void ViewOperationQueue::Queue(const std::function<void()>& f)
{
    if (!f)
        throw std::bad_function_call();
    QMutexLocker lock(&mMutex.mutex);
    if (mProcessing)
        mSecondQueue.push_back(f);
    else
        mQueue.push_back(f);
}

void ViewOperationQueue::Process()
{
    QMutexLocker lock(&mMutex.mutex);
    if (mProcessing)
        return; // a nested pass would run work out of order
    mProcessing = true;
    struct EndOfPass {
        ViewOperationQueue* self;
        ~EndOfPass()
        {
            self->mProcessing = false;
            for (auto& f : self->mSecondQueue)
                self->mQueue.push_back(std::move(f));
            self->mSecondQueue.clear();
        }
    };
    // Declared after the lock and so destroyed before it: the flag and the lists are reset with
    // the mutex held, on an exception too. Work left in mQueue stays ahead of what the second list
    // adds.
    EndOfPass end{this};
    while (!mQueue.empty()) {
        std::function<void()> f = std::move(mQueue.front());
        mQueue.pop_front();
        lock.unlock();
        // Takes the lock back even when f throws, since both the loop test and EndOfPass need it.
        struct Relock {
            QMutexLocker* l;
            ~Relock() { l->relock(); }
        } relock{&lock};
        f();
    }
}

bool ViewOperationQueue::IsProcessing() const
{
    QMutexLocker lock(&mMutex.mutex);
    return mProcessing;
}

bool ViewOperationQueue::IsEmpty() const
{
    QMutexLocker lock(&mMutex.mutex);
    return mQueue.empty() && mSecondQueue.empty();
}

void ViewOperationQueue::AddRunAtOnceFlag(const bool* flag)
{
    QMutexLocker lock(&mMutex.mutex);
    mRunAtOnceFlags.push_back(flag);
}
