/*
 * Hands work to another thread together with the restrictions of the thread that hands it over.
 * The constructor samples them, the posted closure carries its own copy of the snapshot, and in
 * the target thread that copy blocks, runs the function and unblocks. A caller already in the
 * target thread takes no snapshot.
 */
#include "painter/painter_state_snapshot.h"

#include "actions/actions.h"
#include "core/exec_in_thread.h"
#include "core/scoped_guard.h"
#include "model/painter_interface.h"

#include <QThread>

#include <utility>

PainterStateSnapshot::PainterStateSnapshot(PainterInterface* painter) : mPainter(painter)
{
    // Without a painter both flags stay true, so SetEnabled merely counts depth.
    if (!mPainter)
        return;
    Actions* actions = mPainter->GetActions();
    // The block of the handing thread only: the painter is often inside one of its own (an undo, a dry)
    // when the window hands it a command, and the command would then leave no undo step.
    mRecordingEnabled = !actions || !actions->IsRecordingBlockedHere();
    mDrawingEnabled = mPainter->CanDraw();
}

void PainterStateSnapshot::SetEnabled(bool enable)
{
    // The depth gates nothing: two Block calls make it 2 and both reach the painter, so each needs
    // its own Unblock.
    mDepth += enable ? -1 : 1;
    if (!mPainter)
        return;
    if (!mRecordingEnabled) {
        if (Actions* actions = mPainter->GetActions())
            actions->CreateNewActions(enable);
    }
    if (!mDrawingEnabled)
        mPainter->ChangeCanDrawCounter(enable);
}

namespace {

void post_keepstate(PainterQtInterface* painter, QThread* thread, std::function<void()> function,
                    const char* name)
{
    // Taken before posting: inside the closure the recording query would answer for the target
    // thread.
    PainterStateSnapshot state(painter);
    exec_in_thread(
        thread,
        [state, function = std::move(function)]() mutable {
            state.Block();
            // Set up after Block, so it undoes only a completed one: depth goes 0, 1, 0.
            ScopedGuard lift([&state] { state.Unblock(); });
            function();
        },
        true, name ? name : "");
}

} // namespace

void exec_in_thread_keepstate(PainterQtInterface* painter, QThread* thread,
                              const std::function<void()>& function, const char* name)
{
    if (QThread::currentThread() == thread) {
        exec_in_thread(thread, function, true, name ? name : "");
        return;
    }
    post_keepstate(painter, thread, function, name);
}

void exec_in_thread_keepstate(PainterQtInterface* painter, QThread* thread, std::function<void()>&& function,
                              const char* name)
{
    if (QThread::currentThread() == thread) {
        exec_in_thread(thread, function, true, name ? name : "");
        return;
    }
    // Moved into the by-value parameter; the const overload copies, leaving the caller's function
    // intact.
    post_keepstate(painter, thread, std::move(function), name);
}
