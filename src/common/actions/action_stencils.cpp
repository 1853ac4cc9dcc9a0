#include "actions/action_stencils.h"

#include "core/exec_in_thread.h"
#include "model/stencils/stencils_manager.h"

#include <QCoreApplication>

ActionStencil::ActionStencil(ActionType::Enum type, const std::shared_ptr<StencilsManager>& manager)
    : Action(type), mManager(manager)
{
}

void ActionStencil::Post(std::function<void(StencilsManager&)> work) const
{
    QCoreApplication* app = QCoreApplication::instance();
    std::weak_ptr<StencilsManager> weak = mManager;
    auto run = [weak, work = std::move(work)]() {
        if (std::shared_ptr<StencilsManager> manager = weak.lock())
            work(*manager);
    };
    if (!app) {
        run();
        return;
    }
    exec_in_thread(app->thread(), std::function<void()>(run), true, "");
}

ActionAddStencil::ActionAddStencil(const std::shared_ptr<StencilsManager>& manager,
                                   const std::shared_ptr<const StencilInfo>& info)
    : ActionStencil(ActionType::ACTION_ADD_STENCIL, manager), mInfo(info)
{
}

void ActionAddStencil::Undo()
{
    const int id = mInfo->id;
    Post([id](StencilsManager& m) { m.RemoveStencil(id); });
}

void ActionAddStencil::Redo()
{
    std::shared_ptr<const StencilInfo> info = mInfo;
    Post([info](StencilsManager& m) { m.AddStencilImpl(info); });
}

ActionRemoveStencil::ActionRemoveStencil(const std::shared_ptr<StencilsManager>& manager,
                                         const std::shared_ptr<const StencilInfo>& info)
    : ActionStencil(ActionType::ACTION_REMOVE_STENCIL, manager), mInfo(info)
{
}

void ActionRemoveStencil::Undo()
{
    std::shared_ptr<const StencilInfo> info = mInfo;
    Post([info](StencilsManager& m) { m.AddStencilImpl(info); });
}

void ActionRemoveStencil::Redo()
{
    const int id = mInfo->id;
    Post([id](StencilsManager& m) { m.RemoveStencil(id); });
}

ActionRemoveAllStencils::ActionRemoveAllStencils(const std::shared_ptr<StencilsManager>& manager, int lastId)
    : ActionStencil(ActionType::ACTION_REMOVE_ALL_STENCILS, manager), mLastId(lastId)
{
}

bool ActionRemoveAllStencils::AddStencil(const std::shared_ptr<const StencilInfo>& info)
{
    if (!info)
        return false;
    mInfos.push_back(info);
    return true;
}

void ActionRemoveAllStencils::Undo()
{
    const auto infos = mInfos;
    const int lastId = mLastId;
    const bool reopen = mReopen;
    Post([infos, lastId, reopen](StencilsManager& m) { m.RestoreStencils(infos, lastId, reopen); });
}

void ActionRemoveAllStencils::Redo()
{
    Post([](StencilsManager& m) { m.Clear(); });
}

ActionTransformStencil::ActionTransformStencil(const std::shared_ptr<StencilsManager>& manager, int id)
    : ActionStencil(ActionType::ACTION_TRANSFORM_STENCIL, manager), mId(id)
{
}

void ActionTransformStencil::Execute(const AffineTransform& t)
{
    const int id = mId;
    Post([id, t](StencilsManager& m) { m.TransformStencil(id, t); });
}

ActionInvertStencil::ActionInvertStencil(const std::shared_ptr<StencilsManager>& manager, int id)
    : ActionStencil(ActionType::ACTION_INVERT_STENCIL, manager), mId(id)
{
}

void ActionInvertStencil::Execute()
{
    const int id = mId;
    Post([id](StencilsManager& m) {
        if (m.InvertStencil(id))
            emit m.Inverted();
    });
}

ActionFlipStencil::ActionFlipStencil(const std::shared_ptr<StencilsManager>& manager, int id, bool horizontal)
    : ActionStencil(ActionType::ACTION_FLIP_STENCIL, manager), mId(id), mHorizontal(horizontal)
{
}

void ActionFlipStencil::Execute()
{
    const int id = mId;
    const bool horizontal = mHorizontal;
    Post([id, horizontal](StencilsManager& m) {
        if (!m.FlipStencil(id, horizontal))
            return;
        if (horizontal)
            emit m.FlippedHorizontally();
        else
            emit m.FlippedVertically();
    });
}

ActionHideStencils::ActionHideStencils(const std::shared_ptr<StencilsManager>& manager, bool hidden)
    : ActionStencil(ActionType::ACTION_HIDE_STENCILS, manager), mHidden(hidden)
{
}

void ActionHideStencils::Undo()
{
    const bool hidden = !mHidden;
    Post([hidden](StencilsManager& m) { m.SetHiddenImpl(hidden); });
}

void ActionHideStencils::Redo()
{
    const bool hidden = mHidden;
    Post([hidden](StencilsManager& m) { m.SetHiddenImpl(hidden); });
}
