/*
 * Carries stencil undo and redo from the thread that runs the history over to the application's
 * thread. Each step copies what it needs out of its members into a lambda and gives it to Post,
 * which supplies the manager when the work runs. Nothing is reported back, so Undo and Redo may
 * return before the stencils have changed.
 */
#include "actions/action_stencils.h"

#include "core/exec_in_thread.h"
#include "model/stencils/stencils_manager_interface.h"

#include <QCoreApplication>

ActionStencil::ActionStencil(ActionType::Enum type, const std::shared_ptr<StencilsManagerInterface>& manager)
    : Action(type), mManager(manager)
{
}

void ActionStencil::Post(std::function<void(StencilsManagerInterface&)> work) const
{
    QCoreApplication* app = QCoreApplication::instance();
    // A local copy, because capturing the member would capture this, and the step may be deleted
    // before the work runs.
    std::weak_ptr<StencilsManagerInterface> weak = mManager;
    auto run = [weak, work = std::move(work)]() {
        // The lock holds the manager for the length of the work; if it is already gone, the work
        // is dropped silently.
        if (std::shared_ptr<StencilsManagerInterface> manager = weak.lock())
            work(*manager);
    };
    // Without an application object there is no thread to post to, so the work runs in the
    // caller's.
    if (!app) {
        run();
        return;
    }
    exec_in_thread(app->thread(), std::function<void()>(run), true, "");
}

ActionAddStencil::ActionAddStencil(const std::shared_ptr<StencilsManagerInterface>& manager,
                                   const std::shared_ptr<const StencilInfo>& info)
    : ActionStencil(ActionType::ACTION_ADD_STENCIL, manager), mInfo(info)
{
}

void ActionAddStencil::Undo()
{
    // The record is read here, in the calling thread, so it must not be null; only the id travels
    // on.
    const int id = mInfo->id;
    Post([id](StencilsManagerInterface& m) { m.RemoveStencil(id); });
}

void ActionAddStencil::Redo()
{
    // The shared pointer keeps the record alive until the posted work has run, even if the history
    // drops this step first.
    std::shared_ptr<const StencilInfo> info = mInfo;
    Post([info](StencilsManagerInterface& m) { m.AddStencilImpl(info); });
}

ActionRemoveStencil::ActionRemoveStencil(const std::shared_ptr<StencilsManagerInterface>& manager,
                                         const std::shared_ptr<const StencilInfo>& info)
    : ActionStencil(ActionType::ACTION_REMOVE_STENCIL, manager), mInfo(info)
{
}

void ActionRemoveStencil::Undo()
{
    std::shared_ptr<const StencilInfo> info = mInfo;
    Post([info](StencilsManagerInterface& m) { m.AddStencilImpl(info); });
}

void ActionRemoveStencil::Redo()
{
    const int id = mInfo->id;
    Post([id](StencilsManagerInterface& m) { m.RemoveStencil(id); });
}

ActionRemoveAllStencils::ActionRemoveAllStencils(const std::shared_ptr<StencilsManagerInterface>& manager,
                                                 int lastId)
    : ActionStencil(ActionType::ACTION_REMOVE_ALL_STENCILS, manager), mLastId(lastId)
{
}

bool ActionRemoveAllStencils::AddStencil(const std::shared_ptr<const StencilInfo>& info)
{
    // Keeps null records out of the list that Undo later hands to RestoreStencils.
    if (!info)
        return false;
    mInfos.push_back(info);
    return true;
}

void ActionRemoveAllStencils::Undo()
{
    // Copies the list but not the records, which stay shared with the step.
    const auto infos = mInfos;
    const int lastId = mLastId;
    const bool reopen = mReopen;
    Post([infos, lastId, reopen](StencilsManagerInterface& m) { m.RestoreStencils(infos, lastId, reopen); });
}

void ActionRemoveAllStencils::Redo()
{
    Post([](StencilsManagerInterface& m) { m.Clear(); });
}

ActionTransformStencil::ActionTransformStencil(const std::shared_ptr<StencilsManagerInterface>& manager,
                                               int id)
    : ActionStencil(ActionType::ACTION_TRANSFORM_STENCIL, manager), mId(id)
{
}

// Serves both directions: Undo passes the stored transform from before, Redo the one from after,
// captured by value.
void ActionTransformStencil::Execute(const AffineTransform& t)
{
    const int id = mId;
    Post([id, t](StencilsManagerInterface& m) { m.TransformStencil(id, t); });
}

ActionInvertStencil::ActionInvertStencil(const std::shared_ptr<StencilsManagerInterface>& manager, int id)
    : ActionStencil(ActionType::ACTION_INVERT_STENCIL, manager), mId(id)
{
}

void ActionInvertStencil::Execute()
{
    const int id = mId;
    Post([id](StencilsManagerInterface& m) {
        // Inverting is its own reverse, so undo and redo share this; the notice goes out only when
        // the manager reports success.
        if (m.InvertStencil(id))
            m.NotifyInverted();
    });
}

ActionFlipStencil::ActionFlipStencil(const std::shared_ptr<StencilsManagerInterface>& manager, int id,
                                     bool horizontal)
    : ActionStencil(ActionType::ACTION_FLIP_STENCIL, manager), mId(id), mHorizontal(horizontal)
{
}

void ActionFlipStencil::Execute()
{
    // Both members go into locals so that the lambda does not hold this.
    const int id = mId;
    const bool horizontal = mHorizontal;
    Post([id, horizontal](StencilsManagerInterface& m) {
        if (m.FlipStencil(id, horizontal))
            m.NotifyFlipped(horizontal);
    });
}

ActionHideStencils::ActionHideStencils(const std::shared_ptr<StencilsManagerInterface>& manager, bool hidden)
    : ActionStencil(ActionType::ACTION_HIDE_STENCILS, manager), mHidden(hidden)
{
}

void ActionHideStencils::Undo()
{
    // For a step recorded with hidden true, undo sets false and redo sets true.
    const bool hidden = !mHidden;
    Post([hidden](StencilsManagerInterface& m) { m.SetHiddenImpl(hidden); });
}

void ActionHideStencils::Redo()
{
    const bool hidden = mHidden;
    Post([hidden](StencilsManagerInterface& m) { m.SetHiddenImpl(hidden); });
}
