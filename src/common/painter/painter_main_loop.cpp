// The 33 ms tick, one pass of the main loop and its event drain.

#include "painter/painter.h"

#include "actions/fluid_tile_coder.h"
#include "core/critical_error.h"
#include "core/parallel_team.h"
#include "core/user_messages.h"
#include "gl/scoped_gl_context.h"
#include "model/brushes/brush.h"
#include "model/layers/layer_manager.h"
#include "painter/brush_manager_aquarelle.h"
#include "painter/canvas_widget_interface.h"

#include <QMutexLocker>
#include <QThread>
#include <QTimer>

#include <cmath>

namespace {

// The drain runs records one at a time; a failing record is reported and the loop goes on with the
// next one, so one bad record never wedges the painter.
void run_record(EventsBuffer::Event& event, std::uint64_t& counter)
{
    ++counter;
    try {
        event.function();
    } catch (const std::exception& e) {
        print_error(QString("Input record %1 of type %2 failed: %3")
                        .arg(event.id)
                        .arg(event.type)
                        .arg(QString::fromLocal8Bit(e.what())));
        show_error(exception_message(e));
    }
}

} // namespace

void Painter::Update()
{
    if (mPauseCount.load() > 0) {
        QMutexLocker lock(&mPauseMutex.mutex);
        if (mPauseCount.load() > 0) {
            if (mUpdateTimer)
                mUpdateTimer->stop();
            mTimerActive.store(false);
            mPauseAcks.fetch_add(1);
            mPauseCondition.wakeAll();
        }
        return;
    }
    // After a critical error the document may be half torn down; the program is ending.
    if (mEndedByCriticalError.load())
        return;
    if (!mMainLoopMutex.tryLock()) {
        mStatistics.sums["count_main_loop_locked"].Add(1.0);
        return;
    }
    // The lock is released on every way out, an exception included.
    struct Unlock {
        NamedMutex& m;
        ~Unlock() { m.unlock(); }
    } unlock{mMainLoopMutex};
    if (mCoreInitialized.load()) {
        const auto start = std::chrono::steady_clock::now();
        try {
            MainLoop();
        } catch (const critical_error&) {
            // The program ends on it (the event guard tells the user and quits): no pass may go on,
            // also while the message waits for its OK.
            mEndedByCriticalError.store(true);
            if (mUpdateTimer && mUpdateTimer->thread() == QThread::currentThread())
                mUpdateTimer->stop();
            mTimerActive.store(false);
            mMainLoopEndCondition.wakeAll();
            throw;
        } catch (const std::exception& e) {
            print_error(QString("Main loop pass failed: %1").arg(QString::fromLocal8Bit(e.what())));
            show_error(exception_message(e));
        }
        TimeStat("timer_main_loop", start);
    }
    mMainLoopEndCondition.wakeAll();
}

void Painter::MainLoop()
{
    if (!mCoreInitialized.load())
        return;
    // The OpenGL engine's entries in this pass make its context current once, not each on its own.
    GLPassHold glHold;

    const auto passStart = std::chrono::steady_clock::now();
    // A replay runs its passes back to back inside this one.
    if (!mNestedPass && IsReplayingMouse()) {
        mNestedPass = true;
        struct Clear {
            bool& f;
            ~Clear() { f = false; }
        } clear{mNestedPass};
        while (IsReplayingMouse()) {
            const int index = mMouseRecorder->mReplayIndex;
            const std::uint64_t run = mRecordsRun;
            MainLoop();
            // A pass that neither replayed nor ran a record (a brush still ending its stroke on a timer
            // of this thread) cannot progress here: go back to the event loop and go on at the next tick.
            if (IsReplayingMouse() && index == mMouseRecorder->mReplayIndex && run == mRecordsRun)
                return;
        }
        TimeStat("timer_main_loop_part1a", passStart, false);
    }
    ++mPassCount;
    // Undo tiles coded meanwhile take their codes in place of their cells.
    FluidTileCoder::Instance().Install();
    // The team fits the processors the rest of the machine leaves free (a no-op in threads that don't
    // follow the load, and between its quarter-second samples).
    follow_free_processors();

    // Work queued for this pass; a failing function is reported and the rest waits for the next pass.
    const auto queuedStart = std::chrono::steady_clock::now();
    if (!mBeforeMainLoopEvents.IsEmpty()) {
        try {
            mBeforeMainLoopEvents.Process();
        } catch (const critical_error&) {
            // A replay's set-up that found no memory even for the small canvas has left no document.
            throw;
        } catch (const std::exception& e) {
            print_error(QString("Queued painter work failed: %1").arg(QString::fromLocal8Bit(e.what())));
            show_error(exception_message(e));
        }
    }

    TimeStat("timer_main_loop_part1b", queuedStart, false);

    // Frame rate over the last ten intervals between passes.
    const auto fpsStart = std::chrono::steady_clock::now();
    {
        const auto now = std::chrono::system_clock::now();
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now - mLastFrameTime).count();
        mFrameTimes[mFrameTimesIndex] = float(ns / 1000000);
        mFrameTimesIndex = (mFrameTimesIndex + 1) % 10;
        if (mFrameTimesCount <= 9)
            ++mFrameTimesCount;
        mLastFrameTime = std::chrono::system_clock::now();
        float sum = 0.0f;
        for (int i = 0; i < mFrameTimesCount; ++i)
            sum += mFrameTimes[i];
        const float mean = float(double(sum) / double(mFrameTimesCount));
        emit FpsChanged(1000.0f / mean);
    }
    TimeStat("timer_main_loop_part1c", fpsStart, false);

    const auto lastIdStart = std::chrono::steady_clock::now();
    const std::uint32_t lastId = mEventsBuffer.GetLastId();
    TimeStat("timer_main_loop_part1d", lastIdStart);
    TimeStat("timer_main_loop_part1", passStart);
    bool reachedLast = false;
    struct InIteration {
        bool& f;
        const bool was;
        explicit InIteration(bool& flag) : f(flag), was(flag) { f = true; }
        ~InIteration() { f = was; }
    } inIteration{mInIteration};
    while (!reachedLast) {
        const auto drainStart = std::chrono::steady_clock::now();
        const ToolId::Enum tool = mToolManager ? mToolManager->mActiveToolId : ToolId::NONE;
        bool drainAll = tool == ToolId::PICK_COLOR || tool == ToolId::AQUARELLE_BLOW;
        if (!drainAll && mCanvasWidget && mCanvasWidget->IsTransformOverlayVisible() &&
            !mCanvasWidget->IsStencilOverlayOpen())
            drainAll = true;
        const bool stepped = ProcessEvents(drainAll, lastId, &reachedLast);
        TimeStat("timer_main_loop_processEvents", drainStart);
        // While drawing without new input there is nothing to step: the pass ends here. The corona
        // brush renders without input, one step every pass, and a brush whose smoothed point still
        // trails the pointer (a held button, a release's tail) moves on: the stroke reaches the pointer.
        if (!drainAll && !stepped && IsBrushDrawing() && tool != ToolId::CORONA &&
            !BrushWantsPassWithoutInput())
            return;
        if (lastId == EventsBuffer::kNoId)
            reachedLast = true;
        // Ids only grow, so an empty buffer means lastId is gone: consumed, or dropped when drawing was
        // finished; waiting for it would never end the pass.
        if (!reachedLast && mEventsBuffer.IsEmpty())
            reachedLast = true;

        const auto stepStart = std::chrono::steady_clock::now();
        RunIteration(reachedLast, true);
        TimeStat("timer_main_loop_part2", stepStart);
    }
    RenderPendingEditableLayers();
    if (mEditableRepaintPending)
        CheckEditableRepaintFinished();
    const auto endStart = std::chrono::steady_clock::now();
    emit MainLoopEnd();
    TimeStat("timer_main_loop_part3", endStart);
}

void Painter::RunIteration(bool reachedLast, bool replay)
{
    if (replay)
        MainLoopReplayMouse();
    emit MainLoopBegin();
    if (IsRecordingMouse())
        mMouseRecorder->mRecords.push_back(mMouse);
    mRecentSamples.push_back(Mouse::Sample(mMouse.pos.x, mMouse.pos.y, 0.0f));
    while (int(mRecentSamples.size()) > mRecentSamplesLimit)
        mRecentSamples.pop_front();
    if (mRepaintWholeCanvas && mLayerManager)
        mLayerManager->InvalidateWholeCanvas();
    MainLoop_AppSpecific(reachedLast);

    // Stroke ends.
    const auto endStart = std::chrono::steady_clock::now();
    if (mPendingBitmapAction) {
        ExtendPendingBitmapAction();
        if (!IsBrushDrawing() && CurrentLayerType() == int(LayerType::BITMAP))
            FinishActionBrushStrokeBitmap();
    }
    if (mPendingCoronaAction && !IsBrushDrawing())
        FinishActionBrushStrokeCorona();
    TimeStat("timer_main_loop_part23", endStart);
    const auto fluidEndStart = std::chrono::steady_clock::now();
    FinishActionBrushStrokeFluid();
    TimeStat("timer_main_loop_part231", fluidEndStart);
}

bool Painter::BrushWantsPassWithoutInput() const
{
    Brush* brush = mToolManager ? mToolManager->mActiveBrush : nullptr;
    return brush && mToolManager->mEnabled.load() && brush->IsDrawing() && brush->WantsPassWithoutInput();
}

bool Painter::BrushFinishingRelease() const
{
    Brush* brush = mToolManager ? mToolManager->mActiveBrush : nullptr;
    return brush && mToolManager->mEnabled.load() && brush->IsFinishingRelease();
}

bool Painter::TakeRecordsBeforeQueuedPress(std::uint32_t lastId)
{
    if (lastId == EventsBuffer::kNoId || IsBrushDrawing())
        return false;
    for (;;) {
        const std::uint32_t front = mEventsBuffer.GetFrontId();
        if (front == EventsBuffer::kNoId || front > lastId)
            return false;
        const int type = mEventsBuffer.GetFrontType();
        if (type == EventsBuffer::Type::PRESS) {
            Brush* brush = mToolManager ? mToolManager->mActiveBrush : nullptr;
            return brush && mToolManager->mEnabled.load();
        }
        if (type != EventsBuffer::Type::TABLET && !EventsBuffer::IsToolWork(type) &&
            type != EventsBuffer::Type::MOVE)
            return false;
        EventsBuffer::Event event;
        if (!mEventsBuffer.Pop(event))
            return false;
        run_record(event, mRecordsRun);
    }
}

bool Painter::HoldToolChoice(bool justStepped)
{
    if (mEventsBuffer.GetFrontType() != EventsBuffer::Type::TOOL_CHOICE || !IsBrushDrawing()) {
        mToolChoiceHeldSteps = 0;
        return false;
    }
    // Another tool chosen while the button is held ends the stroke where the pointer is, as a release
    // there does; the choice then waits while the brush catches up with that point. Taken at once, it
    // cut the stroke at the smoothed point, short of the pointer by the Lazy Mouse's lag (a tool key
    // right after a flick too).
    if (mMouse.button_pressed == Mouse::BUTTON_LEFT) {
        // A move taken by this drain is drawn by the iteration after it: released before, the Vorle
        // brush's path ended at the point before it.
        if (justStepped)
            return true;
        mouseReleaseEvent(mMouse.pos, Mouse::BUTTON_LEFT, false);
    }
    if (IsBrushDrawing() && BrushFinishingRelease() && mToolChoiceHeldSteps < kPressHoldSteps) {
        ++mToolChoiceHeldSteps;
        return true;
    }
    mToolChoiceHeldSteps = 0;
    return false;
}

bool Painter::ProcessEvents(bool drainAll, std::uint32_t lastId, bool* lastIdReached)
{
    if (mEventsBuffer.IsEmpty())
        return false;
    auto isFree = [this] {
        const int type = mEventsBuffer.GetFrontType();
        if (type == EventsBuffer::Type::TABLET || EventsBuffer::IsToolWork(type))
            return true;
        return type == EventsBuffer::Type::MOVE && !IsBrushDrawing();
    };
    bool processed = false;
    for (;;) {
        // Leading (or trailing) free records.
        while (!mEventsBuffer.IsEmpty() && isFree()) {
            if (HoldToolChoice(processed))
                return processed;
            EventsBuffer::Event event;
            if (!mEventsBuffer.Pop(event))
                break;
            run_record(event, mRecordsRun);
            if (event.id == lastId) {
                *lastIdReached = true;
                return processed;
            }
        }
        if (processed && !drainAll)
            return true;
        if (mEventsBuffer.IsEmpty())
            return processed;
        // A press while the stroke before is still drawn to its release point waits for that stroke's
        // end: taken now, it would carry on the old stroke from there to the new press. (An end from
        // outside draws what is queued as one stroke, and drops the rest.)
        if (!mDraining && mEventsBuffer.GetFrontType() == EventsBuffer::Type::PRESS &&
            BrushFinishingRelease()) {
            if (mPressHeldSteps < kPressHoldSteps) {
                ++mPressHeldSteps;
                return processed;
            }
        }
        mPressHeldSteps = 0;
        if (drainAll && mEventsBuffer.GetFrontType() == EventsBuffer::Type::RELEASE) {
            if (!mReleaseHeld) {
                mReleaseHeld = true;
                return processed;
            }
            mReleaseHeld = false;
        }
        EventsBuffer::Event event;
        if (!mEventsBuffer.Pop(event))
            return processed;
        run_record(event, mRecordsRun);
        if (event.id == lastId)
            *lastIdReached = true;
        processed = true;
    }
}
