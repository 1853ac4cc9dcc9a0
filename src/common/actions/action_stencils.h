#pragma once

#include "actions/action.h"
#include "core/affine_transform.h"

#include <functional>
#include <list>
#include <memory>

class StencilsManagerInterface;
struct StencilInfo;

// The stencil steps of the undo history. The manager carries out each change itself and then records
// the step; the history runs Undo and Redo in the painter thread, and each posts its work to the GUI
// thread, where the manager lives. The posted work holds copies of the step's data and the manager
// weakly, so it may outlive the step and the manager. Stencil steps never merge.
class ActionStencil : public Action {
public:
    void OnAdded() const override {}
    ActionType::Enum GetType() const override { return mType; }
    int GetLayerId() const override { return -1; }
    bool CanMerge(const Action*) const override { return false; }

protected:
    ActionStencil(ActionType::Enum type, const std::shared_ptr<StencilsManagerInterface>& manager);
    // Runs work with the manager in the GUI thread (at once when already there).
    void Post(std::function<void(StencilsManagerInterface&)> work) const;

    std::weak_ptr<StencilsManagerInterface> mManager;
};

class ActionAddStencil : public ActionStencil {
public:
    ActionAddStencil(const std::shared_ptr<StencilsManagerInterface>& manager,
                     const std::shared_ptr<const StencilInfo>& info);
    void Undo() override;
    void Redo() override;

private:
    std::shared_ptr<const StencilInfo> mInfo;
};

class ActionRemoveStencil : public ActionStencil {
public:
    ActionRemoveStencil(const std::shared_ptr<StencilsManagerInterface>& manager,
                        const std::shared_ptr<const StencilInfo>& info);
    void Undo() override;
    void Redo() override;

private:
    std::shared_ptr<const StencilInfo> mInfo;
};

class ActionRemoveAllStencils : public ActionStencil {
public:
    ActionRemoveAllStencils(const std::shared_ptr<StencilsManagerInterface>& manager, int lastId);
    // Appends a record; false (nothing appended) for a null one.
    bool AddStencil(const std::shared_ptr<const StencilInfo>& info);
    void SetReopenFirst(bool reopen) { mReopen = reopen; }
    void Undo() override;
    // Posted like every other step, so that the GUI thread keeps undo and redo in their order.
    void Redo() override;
    int GetCount() const { return int(mInfos.size()); }

private:
    int mLastId;
    std::list<std::shared_ptr<const StencilInfo>> mInfos;
    bool mReopen = false;
};

class ActionTransformStencil : public ActionStencil {
public:
    ActionTransformStencil(const std::shared_ptr<StencilsManagerInterface>& manager, int id);
    void StoreBefore(const AffineTransform& t) { mBefore = t; }
    void StoreAfter(const AffineTransform& t) { mAfter = t; }
    void Undo() override { Execute(mBefore); }
    void Redo() override { Execute(mAfter); }
    bool HasChanges() const override { return mBefore != mAfter; }

private:
    void Execute(const AffineTransform& t);
    int mId;
    AffineTransform mBefore;
    AffineTransform mAfter;
};

class ActionInvertStencil : public ActionStencil {
public:
    ActionInvertStencil(const std::shared_ptr<StencilsManagerInterface>& manager, int id);
    void Undo() override { Execute(); }
    void Redo() override { Execute(); }

private:
    void Execute();
    int mId;
};

class ActionFlipStencil : public ActionStencil {
public:
    ActionFlipStencil(const std::shared_ptr<StencilsManagerInterface>& manager, int id, bool horizontal);
    void Undo() override { Execute(); }
    void Redo() override { Execute(); }

private:
    void Execute();
    int mId;
    bool mHorizontal;
};

// Keeps the state it switched to: undo shows what was before, redo what was after, whatever happened
// in between without a step of its own.
class ActionHideStencils : public ActionStencil {
public:
    ActionHideStencils(const std::shared_ptr<StencilsManagerInterface>& manager, bool hidden);
    void Undo() override;
    void Redo() override;

private:
    bool mHidden;
};
