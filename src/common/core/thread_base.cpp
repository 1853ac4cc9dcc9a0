/*
 * Starts, stops and pauses a worker thread through a stop request and a pause count, both changed
 * under one mutex. A stop sets the request, which a loop polling TakeStopRequest picks up, and
 * waits for the thread to end; StartLocked refuses while a pause is outstanding. The processing
 * timer pauses and restarts the thread when it fires.
 */
#include "core/thread_base.h"

#include "core/scoped_guard.h"

#include <QMetaObject>
#include <QMutexLocker>

ThreadBase::ThreadBase(QObject* parent) : QThread(parent), mutex("PaintingThreadMutex", QMutex::Recursive)
{
    processing_timer.setSingleShot(true);
    connect(&processing_timer, &QTimer::timeout, this, &ThreadBase::OnProcessingTimeout);
}

ThreadBase::~ThreadBase()
{
    WaitForStop();
}

void ThreadBase::WaitForStop()
{
    {
        QMutexLocker lock(&mutex.mutex);
        stop_requested = true;
        if (!isRunning())
            return;
        // The extra pause keeps StartIfNotPaused on another thread from withdrawing the request
        // during the wait. The lock is released first because TakeStopRequest needs it.
        ++pause_count;
    }
    ScopedGuard unpause([this] {
        QMutexLocker lock(&mutex.mutex);
        --pause_count;
    });
    wait();
}

void ThreadBase::PauseOrResume(bool resume)
{
    {
        QMutexLocker lock(&mutex.mutex);
        if (resume) {
            --pause_count;
            return;
        }
        ++pause_count;
    }
    // Waiting with the lock held would block a thread that looks at its stop request.
    if (isRunning())
        WaitForStop();
}

void ThreadBase::StartLocked()
{
    if (pause_count > 0)
        return;
    stop_requested = false;
    if (!isRunning()) {
        start_flag = false;
        start(QThread::LowPriority);
    }
}

void ThreadBase::Restart()
{
    QMutexLocker lock(&mutex.mutex);
    // Pauses nest: after two of them the first Restart leaves 1 and starts nothing, the second
    // reaches 0 and starts the thread.
    --pause_count;
    StartLocked();
}

void ThreadBase::StartIfNotPaused()
{
    QMutexLocker lock(&mutex.mutex);
    StartLocked();
}

bool ThreadBase::TakeStopRequest()
{
    QMutexLocker lock(&mutex.mutex);
    const bool result = start_flag ? stop_requested : true;
    start_flag = false;
    stop_requested = false;
    return result;
}

bool ThreadBase::IsProcessingPending()
{
    QMutexLocker lock(&mutex.mutex);
    return processing_pending;
}

int ThreadBase::GetPauseCount()
{
    QMutexLocker lock(&mutex.mutex);
    return pause_count;
}

void ThreadBase::RestartProcessingTimer()
{
    {
        QMutexLocker lock(&mutex.mutex);
        processing_pending = true;
    }
    QMetaObject::invokeMethod(this, "RestartProcessingTimer_impl", Qt::AutoConnection);
}

void ThreadBase::StopAndRestartProcessingTimer()
{
    if (isRunning()) {
        WaitForStop();
        RestartProcessingTimer();
    } else if (IsProcessingPending()) {
        RestartProcessingTimer();
    }
}

void ThreadBase::RestartProcessingTimer_impl()
{
    // A new request begins the delay again: requests at 0 and 600 ms fire once, at 1600 ms.
    processing_timer.stop();
    processing_timer.start(1000);
}

void ThreadBase::OnProcessingTimeout()
{
    PauseOrResume(false);
    {
        QMutexLocker lock(&mutex.mutex);
        // Cleared before Restart, so the restarted thread no longer sees this request as pending.
        processing_pending = false;
    }
    Restart();
}
