#pragma once

#include "actions/action.h"

#include <memory>
#include <vector>

// Child actions undone and redone as one step: undo visits them last to first, redo first to last.
// The group owns its children.
class MultiAction : public Action {
public:
    explicit MultiAction(ActionType::Enum type = ActionType::MULTIACTION) : Action(type) {}
    ~MultiAction() override;

    // Appends a child (not null) and takes it over.
    void AddAction(std::unique_ptr<Action> action);
    std::size_t GetCount() const { return mChildren.size(); }
    Action* GetAction(std::size_t index) const { return mChildren[index].get(); }
    // The newest child, or null.
    Action* GetLastAction() const { return mChildren.empty() ? nullptr : mChildren.back().get(); }

    // A child that throws stops the pass; the children already visited are put back as they were
    // (best effort) before the exception goes on, so a retry starts from a consistent group.
    void Undo() override;
    void Redo() override;
    void OnAdded() const override {}
    ActionType::Enum GetType() const override { return ActionType::MULTIACTION; }
    int GetLayerId() const override { return -1; }
    // Child by child; only after CanMerge said yes.
    void Merge(Action* other) override;
    // Another group of the same number of children, each pair mergeable, and every child of the other
    // with changes.
    bool CanMerge(const Action* other) const override;
    // False for an empty group and for a group with a child without changes.
    bool HasChanges() const override;
    // The children's data; 0 when one of them does not count its own.
    std::size_t GetDataSize() const override;
    // The parts' sum; the largest part's (they are undone one after another).
    std::size_t GetKeepBytes() const override;
    std::size_t GetExchangeBytes() const override;

protected:
    std::vector<std::unique_ptr<Action>> mChildren;
};
