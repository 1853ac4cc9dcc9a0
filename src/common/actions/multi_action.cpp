/*
 * Makes several recorded actions act as one undo step by passing the work on to the children in
 * mChildren. Undo and Redo change the children and, when one throws, go back over the finished
 * ones in reverse to restore them. CanMerge must accept a group before Merge pairs its children
 * with this group's, and the size queries reduce the children's figures to one.
 */
#include "actions/multi_action.h"

#include <algorithm>

#include "core/dbg.h"

#include <cassert>
#include <exception>
#include <string>

namespace {

// Putting a group back after a child failed: a second failure cannot travel (the first one does), so
// it is written out.
template <class F> void roll_back(const char* what, F&& step)
{
    try {
        step();
    } catch (const std::exception& e) {
        print_error(std::string(what) + " failed: " + e.what());
    } catch (...) {
        print_error(std::string(what) + " failed");
    }
}

} // namespace

MultiAction::~MultiAction()
{
    // First to last, as they were recorded.
    for (auto& child : mChildren)
        child.reset();
}

void MultiAction::AddAction(std::unique_ptr<Action> action)
{
    // The assert is gone in builds with NDEBUG, where a null is dropped instead; the loops below
    // call children without a null check.
    assert(action);
    if (action)
        mChildren.push_back(std::move(action));
}

void MultiAction::Undo()
{
    std::size_t i = mChildren.size();
    try {
        // i drops only after a child's Undo returns, so when the middle one of three throws, i is
        // 2 and just child 2 is redone.
        while (i > 0) {
            mChildren[i - 1]->Undo();
            --i;
        }
    } catch (...) {
        // Children i .. end were undone: redo them so that the group is whole again.
        for (std::size_t k = i; k < mChildren.size(); ++k)
            roll_back("Redoing a grouped action after a failed undo", [&] { mChildren[k]->Redo(); });
        throw;
    }
}

void MultiAction::Redo()
{
    std::size_t i = 0;
    try {
        for (; i < mChildren.size(); ++i)
            mChildren[i]->Redo();
    } catch (...) {
        // k is unsigned, so it stops at 0 and indexes with k - 1; child i, which threw, is not
        // undone.
        for (std::size_t k = i; k > 0; --k)
            roll_back("Undoing a grouped action after a failed redo", [&] { mChildren[k - 1]->Undo(); });
        throw;
    }
}

void MultiAction::Merge(Action* other)
{
    auto* group = static_cast<MultiAction*>(other);
    for (std::size_t i = 0; i < mChildren.size() && i < group->mChildren.size(); ++i)
        mChildren[i]->Merge(group->mChildren[i].get());
}

bool MultiAction::CanMerge(const Action* other) const
{
    const auto* group = dynamic_cast<const MultiAction*>(other);
    // HasChanges also turns down an empty group, so two empty groups do not merge.
    if (!group || !group->HasChanges() || group->mChildren.size() != mChildren.size())
        return false;
    for (std::size_t i = 0; i < mChildren.size(); ++i) {
        if (!mChildren[i]->CanMerge(group->mChildren[i].get()))
            return false;
    }
    return true;
}

bool MultiAction::HasChanges() const
{
    if (mChildren.empty())
        return false;
    for (const auto& child : mChildren) {
        if (!child->HasChanges())
            return false;
    }
    return true;
}

std::size_t MultiAction::GetKeepBytes() const
{
    std::size_t bytes = 0;
    for (const auto& child : mChildren)
        bytes += child->GetKeepBytes();
    return bytes;
}

std::size_t MultiAction::GetExchangeBytes() const
{
    std::size_t bytes = 0;
    for (const auto& child : mChildren)
        bytes = std::max(bytes, child->GetExchangeBytes());
    return bytes;
}

std::size_t MultiAction::GetDataSize() const
{
    std::size_t bytes = 0;
    for (const auto& child : mChildren) {
        const std::size_t own = child->GetDataSize();
        // Sizes 100, 0 and 50 give 0, not 150.
        if (own == 0)
            return 0;
        bytes += own;
    }
    return bytes;
}
