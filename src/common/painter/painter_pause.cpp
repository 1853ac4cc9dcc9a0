// Entering the painter thread and the two pause protocols.

#include "painter/painter.h"

#include "core/exec_in_thread.h"
#include "core/lambda_connector.h"
#include "core/scoped_guard.h"
#include "model/fluid/fluid.h"
#include "model/fluid/fluid_engine.h"
#include "painter/painter_state_snapshot.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>

namespace {

QThread* gui_thread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app ? app->thread() : nullptr;
}

std::int64_t steady_ns()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

void Painter::ExecuteInPainterThread(const std::function<void()>& function, const char* name)
{
    exec_in_thread_keepstate(this, GetThread(), function, name ? name : "");
}

std::function<void()> Painter::BehindInputSoFar(const std::function<void()>& function)
{
    const std::uint32_t after = mEventsBuffer.GetNextId();
    return [this, function, after] {
        const std::uint32_t was = mInputAfterWork;
        mInputAfterWork = after;
        ScopedGuard restore([this, was] { mInputAfterWork = was; });
        function();
    };
}

void Painter::QueueBeforeMainLoop(const std::function<void()>& function, bool allowNow)
{
    if (QThread::currentThread() == GetThread()) {
        mBeforeMainLoopEvents.Add(BehindInputSoFar(function), allowNow);
        return;
    }
    // Through this thread's queue, behind the input handed over before it: a tick coming between them
    // (the painter busy until now) would otherwise run a Ctrl+Z or a Clear Layer before the stroke the
    // user made first had even begun. The input that arrives before the next pass is not the command's:
    // a flick and Ctrl+Z twice over end each flick, not both as one.
    exec_in_thread(
        GetThread(), [this, function] { mBeforeMainLoopEvents.Add(BehindInputSoFar(function), false); },
        false, "Painter::QueueBeforeMainLoop");
}

void Painter::PushToEventsBuffer(const EventsBuffer::Event& event)
{
    if (mCoreInitialized.load() && mFluid) {
        if (FluidEngine* engine = mFluid->GetEngine())
            engine->RequestInterrupt();
    }
    EventsBuffer::Event copy(event);
    ExecuteInPainterThread([this, copy] { mEventsBuffer.Push(copy); }, "");
}

void Painter::PushToEventsBuffer(int type, const std::function<void()>& function)
{
    PushToEventsBuffer(EventsBuffer::Event(type, function));
}

// ------------------------------------------------------------------------------ pause and resume

void Painter::Pause()
{
    QMutexLocker lock(&mPauseMutex.mutex);
    mPauseCount.fetch_add(1);
    if (QThread::currentThread() == GetThread())
        return;
    const std::uint64_t acks = mPauseAcks.load();
    if (mTimerActive.load())
        mPauseStartNs.store(steady_ns());
    // Without a running timer no pass can start and no tick would come to acknowledge.
    while (mTimerActive.load() && mPauseAcks.load() == acks) {
        // The painter thread may be waiting for this thread to park (a GUI pause asked for during our
        // wait): park in place, so neither thread waits on the other for ever.
        if (mParkRequested.load() && QThread::currentThread() == gui_thread()) {
            lock.unlock();
            ParkGuiThread();
            lock.relock();
            continue;
        }
        mPauseCondition.wait(&mPauseMutex.mutex, 10);
    }
}

void Painter::Resume()
{
    {
        QMutexLocker lock(&mPauseMutex.mutex);
        if (mPauseCount.load() > 0)
            mPauseCount.fetch_sub(1);
    }
    const std::int64_t start = mPauseStartNs.exchange(0);
    if (start != 0)
        mPauseNanoseconds.store(steady_ns() - start);
    if (mHasTimer.load())
        StartPeriodicUpdate();
}

// ------------------------------------------------------------------------------ GUI pause

void Painter::GuiPause()
{
    QThread* gui = gui_thread();
    if (!gui || gui == GetThread() || QThread::currentThread() == gui)
        return;
    QMutexLocker lock(&mGuiPauseMutex.mutex);
    if (mGuiPauseCount > 0) {
        ++mGuiPauseCount;
        return;
    }
    ++mGuiPauseCount;
    mParkPending = true;
    mParkRequested.store(true);
    emit GuiPauseSignal();
    while (mParkPending)
        mGuiPauseCondition.wait(&mGuiPauseMutex.mutex);
}

void Painter::GuiResume()
{
    QThread* gui = gui_thread();
    if (!gui || gui == GetThread() || QThread::currentThread() == gui)
        return;
    QMutexLocker lock(&mGuiPauseMutex.mutex);
    if (mGuiPauseCount > 0)
        --mGuiPauseCount;
    if (mGuiPauseCount == 0) {
        ++mGuiPauseGeneration;
        mGuiPauseCondition.wakeAll();
    }
}

void Painter::ParkGuiThread()
{
    QMutexLocker lock(&mGuiPauseMutex.mutex);
    // A queued park whose request was already served in place (inside Pause) finds nothing to do.
    if (!mParkPending)
        return;
    mParkPending = false;
    mParkRequested.store(false);
    mGuiPauseCondition.wakeAll();
    const unsigned generation = mGuiPauseGeneration;
    while (mGuiPauseCount > 0 && mGuiPauseGeneration == generation) {
        // While parked the GUI thread runs what the pausing thread hands it (model changes that views
        // must see in step with their notifications); the pausing thread waits for each.
        if (!mGuiWork.empty()) {
            GuiWorkItem* work = mGuiWork.front();
            mGuiWork.pop_front();
            lock.unlock();
            try {
                (*work->function)();
            } catch (...) {
                work->error = std::current_exception();
            }
            lock.relock();
            work->done = true;
            mGuiPauseCondition.wakeAll();
            continue;
        }
        mGuiPauseCondition.wait(&mGuiPauseMutex.mutex);
    }
}

void Painter::RunInParkedGui(const std::function<void()>& function)
{
    QThread* gui = gui_thread();
    if (!gui || QThread::currentThread() == gui) {
        function();
        return;
    }
    QMutexLocker lock(&mGuiPauseMutex.mutex);
    // Without a pause of ours the GUI thread is not parked and would never take the work.
    if (mGuiPauseCount == 0 || mParkPending) {
        lock.unlock();
        function();
        return;
    }
    const int switches = mLayerSwitchSerial.load();
    GuiWorkItem work{&function, nullptr, false};
    mGuiWork.push_back(&work);
    mGuiPauseCondition.wakeAll();
    while (!work.done)
        mGuiPauseCondition.wait(&mGuiPauseMutex.mutex);
    lock.unlock();
    // A current-layer switch made by the work is followed here, before this job goes on: the listeners of
    // this thread were only posted, and the job may delete the layer it left (a failed import's) before
    // they run, while a pass in between paints with brushes that still hold that layer's image.
    if (QThread::currentThread() == GetThread()) {
        FollowCurrentLayerSwitch();
        if (mLayerSwitchSerial.load() != switches)
            UpdateToolImages();
    }
    if (work.error)
        std::rethrow_exception(work.error);
}

int Painter::GetGuiPauseCount()
{
    QMutexLocker lock(&mGuiPauseMutex.mutex);
    return mGuiPauseCount;
}

QObject* Painter::CreateGuiParkReceiver()
{
    auto* receiver = new LambdaConnectorHelper(nullptr, nullptr, [this] { ParkGuiThread(); });
    connect(this, &PainterQtInterface::GuiPauseSignal, receiver, &LambdaConnectorHelper::trigger,
            Qt::QueuedConnection);
    return receiver;
}

// ------------------------------------------------------------------------------ the periodic timer

void Painter::StartPeriodicUpdate()
{
    if (!mHasTimer.load())
        return;
    exec_in_thread(
        GetThread(),
        [this] {
            if (mUpdateTimer) {
                mUpdateTimer->start();
                mTimerActive.store(true);
            }
        },
        true, "");
}

void Painter::StopPeriodicUpdate()
{
    if (!mHasTimer.load())
        return;
    exec_in_thread(
        GetThread(),
        [this] {
            if (mUpdateTimer) {
                mUpdateTimer->stop();
                mTimerActive.store(false);
            }
        },
        true, "");
}
