/*
 * Two threads with a Qt event loop each: one owns the painter, the other composes the canvas view.
 * StartAndWait and run meet through mRunning and mStarted, so a caller goes on once the thread has
 * made its preparations. PainterThread ends in a fixed order: pause the painter, leave the loop,
 * take the pointer away and delete the painter inside run, then let the waiting thread go.
 */
#include "painter/painter_thread.h"

#include "core/exec_in_thread.h"
#include "core/parallel_team.h"
#include "core/thread_sanitizer.h"
#include "painter/canvas_widget_interface.h"
#include "painter/painter_aquarelle.h"
#include "view/viewport.h"

#include <QMutexLocker>

#include <omp.h>

#include <climits>

PainterThread::PainterThread(QObject* parent) : QThread(parent)
{
    setObjectName("PainterThread");
}

PainterThread::~PainterThread()
{
    if (isRunning()) {
        Exit(0);
        WaitForEnd(ULONG_MAX);
    }
    // Only a painter that never ran in its thread is still here.
    delete mPainter.exchange(nullptr);
}

void PainterThread::CreatePainter()
{
    mPainter.store(new PainterAquarelle(nullptr));
}

void PainterThread::StartAndWait()
{
    QMutexLocker lock(&mMutex.mutex);
    start(QThread::InheritPriority);
    // The flag is tested under the mutex that run holds to set it, so a wake-up sent before this
    // wait is not lost and a spurious one just waits again.
    while (!mRunning)
        mStarted.wait(&mMutex.mutex);
}

void PainterThread::run()
{
    // OpenMP keeps the team size and the dynamic adjustment per thread.
    omp_set_dynamic(0);
    use_parallel_team_size();
    if (!mPainter.load())
        CreatePainter();
    {
        QMutexLocker lock(&mMutex.mutex);
        mRunning = true;
        mStarted.wakeAll();
    }
    exec();
    // The painter and its timer belong to this thread: they go here, not in the thread that owns us.
    PainterAquarelle* painter = nullptr;
    {
        // The lock waits for an Exit or ParkGuiThread that is using the painter right now; whoever
        // comes later finds null.
        QMutexLocker lock(&mPainterMutex.mutex);
        painter = mPainter.exchange(nullptr);
    }
    // Deleted outside the lock, so a ParkGuiThread called meanwhile finds null and returns instead
    // of blocking until the destructor is done.
    delete painter;
    // Qt's end-of-thread hand-over to wait() is invisible to ThreadSanitizer.
    tsan_release(this);
}

bool PainterThread::WaitForEnd(unsigned long ms)
{
    const bool ended = wait(ms);
    if (ended)
        tsan_acquire(this);
    return ended;
}

void PainterThread::Exit(int code)
{
    {
        QMutexLocker lock(&mPainterMutex.mutex);
        if (PainterAquarelle* painter = mPainter.load())
            painter->Pause();
    }
    exit(code);
}

void PainterThread::ParkGuiThread()
{
    QMutexLocker lock(&mPainterMutex.mutex);
    if (PainterAquarelle* painter = mPainter.load())
        painter->ParkGuiThread();
}

void PainterThread::Stop()
{
    if (!isRunning())
        return;
    Exit(0);
    WaitForEnd(ULONG_MAX);
}

ViewportThread::ViewportThread(QObject* parent, Painter* painter, CanvasWidgetInterface* widget)
    : QThread(parent), mPainter(painter), mWidget(widget)
{
    setObjectName("ViewportThread");
}

ViewportThread::~ViewportThread()
{
    if (isRunning()) {
        exit(0);
        wait();
    }
}

void ViewportThread::StartAndWait()
{
    QMutexLocker lock(&mMutex.mutex);
    start(QThread::InheritPriority);
    while (!mRunning)
        mStarted.wait(&mMutex.mutex);
}

void ViewportThread::run()
{
    omp_set_dynamic(0);
    use_parallel_team_size();
    {
        QMutexLocker lock(&mMutex.mutex);
        mRunning = true;
        mStarted.wakeAll();
    }
    exec();
}

void ViewportThread::Update()
{
    if (mWidget && mWidget->IsWaitingForPaintAfterResize())
        return;
    // A slow composition must not pile up posted ones behind it.
    if (mPending.exchange(true))
        return;
    exec_in_thread(
        this,
        [this] {
            // Clears mPending on each way out of the task, the early returns included; a flag left
            // set would make Update skip every later tick.
            struct Done {
                std::atomic<bool>& f;
                ~Done() { f.store(false); }
            } done{mPending};
            if (!mPainter || !mPainter->IsArtworkInitialized())
                return;
            if (mCompose)
                mCompose();
            else if (Viewport* viewport = mPainter->GetViewport())
                viewport->Update();
            else
                return;
            ++mCompositions;
        },
        true, "");
}
