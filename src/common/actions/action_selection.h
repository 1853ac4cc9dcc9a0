#pragma once

#include "actions/action.h"

#include <QPainterPath>

#include <functional>

class Actions;

// A change of the selection outline. Runs of mergeable changes collapse into one record; a change
// recorded as not mergeable ends the run after merging into it.
class ActionSelection : public Action {
public:
    using ApplyPath = std::function<void(const QPainterPath&)>;
    ActionSelection(const QPainterPath& before, const QPainterPath& after, bool mergeable,
                    const ApplyPath& apply);

    // Lets the current selection record take the next change again (after an undo or redo closed it).
    void RestoreMergeable() { SetMergeable(mMergeableDefault); }
    // Records a change of the selection in the history: a selection record that is the current entry
    // takes it again first. Any thread; another may record or trim meanwhile.
    static bool Record(Actions* actions, const QPainterPath& before, const QPainterPath& after,
                       bool mergeable, const ApplyPath& apply);

    // Throw std::bad_function_call when no function was given.
    void Undo() override { mApplyPath(mPathBefore); }
    void Redo() override { mApplyPath(mPathAfter); }
    void OnAdded() const override {}
    ActionType::Enum GetType() const override { return mType; }
    int GetLayerId() const override { return -1; }
    bool CanMerge(const Action* other) const override;
    void Merge(Action* other) override;

    const QPainterPath& GetPathBefore() const { return mPathBefore; }
    const QPainterPath& GetPathAfter() const { return mPathAfter; }
    bool IsMergeableDefault() const { return mMergeableDefault; }

private:
    QPainterPath mPathBefore;
    QPainterPath mPathAfter;
    ApplyPath mApplyPath;
    bool mMergeableDefault;
};

// Switching canvas tiling: undo and redo both switch it again. The main window hands in its switch
// (MainWindow::SetTiling); the engine side knows no window.
class ActionSwitchTiling : public Action {
public:
    explicit ActionSwitchTiling(std::function<void()> switchTiling)
        : Action(ActionType::ACTION_SWITCH_TILING), mSwitchTiling(std::move(switchTiling))
    {
    }
    void Undo() override { Switch(); }
    void Redo() override { Switch(); }
    TAVRINE_ACTION_FIXED_SLOTS(ActionType::ACTION_SWITCH_TILING)

private:
    void Switch()
    {
        if (mSwitchTiling)
            mSwitchTiling();
    }
    std::function<void()> mSwitchTiling;
};
