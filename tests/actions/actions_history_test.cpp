#include "actions/actions.h"
#include "actions/multi_action.h"
#include "actions_test_support.h"
#include "core/random_generator.h"
#include "core/settings.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QThread>

#include <algorithm>
#include <atomic>
#include <functional>
#include <sstream>
#include <string>

using namespace actions_test;

namespace {

AddToValue* add(Document& doc, int key, int delta, bool mergeable = false)
{
    auto* a = new AddToValue(doc, key, delta);
    a->mergeable = mergeable;
    return a;
}

// The history with memory figures that never ask for trimming.
struct History {
    History()
    {
        ActionsMemoryStatus calm;
        calm.totalPhysical = [] { return std::uint64_t(0); };
        calm.availablePhysical = [] { return std::uint64_t(0); };
        calm.processUsage = [] { return std::uint64_t(0); };
        calm.processLimit = [] { return std::uint64_t(0); };
        actions.SetMemoryStatus(calm);
        actions.AddActionCallback(kAnyThread, [this](ActionType::Enum type) { heard.push_back(type); });
    }
    Actions actions;
    std::vector<ActionType::Enum> heard;
};

} // namespace

TEST(ActionTypeTest, NamesAndPrint)
{
    EXPECT_EQ(ActionType::ToString(ActionType::MULTIACTION), "MULTIACTION");
    EXPECT_EQ(ActionType::ToString(ActionType::ACTION_BRUSH_STROKE_FLUID), "ACTION_BRUSH_STROKE_FLUID");
    EXPECT_EQ(ActionType::ToString(ActionType::ACTION_CHANGE_PAPER), "ACTION_CHANGE_PAPER");
    EXPECT_EQ(ActionType::ToString(ActionType::Enum(39)), "");
    EXPECT_EQ(ActionType::ToString(ActionType::Enum(-1)), "");

    Document doc;
    AddToValue a(doc, 0, 1);
    std::ostringstream out;
    EXPECT_EQ(&a.Print(out), &out);
    EXPECT_EQ(out.str(), "ACTION_CHANGE_PARAMETER");
    EXPECT_TRUE(a.IsMergeable());

    // A group that stores another kind prints that kind but reports MULTIACTION.
    MultiAction group(ActionType::ACTION_CHANGE_PARAMETERS);
    std::ostringstream g;
    group.Print(g);
    EXPECT_EQ(g.str(), "ACTION_CHANGE_PARAMETERS");
    EXPECT_EQ(group.GetType(), ActionType::MULTIACTION);
}

TEST(ActionsTest, DropsActionsWithoutChangesAndWhileBlocked)
{
    Document doc; // outlives the history, whose actions point at it
    History h;
    EXPECT_TRUE(h.actions.Add(add(doc, 0, 1)));
    EXPECT_TRUE(h.actions.Add(add(doc, 1, 1)));
    ASSERT_NE(h.actions.Undo(), nullptr);
    h.heard.clear();

    EXPECT_FALSE(h.actions.Add(add(doc, 0, 0)));
    {
        Actions_CreateNewActions_ScopedGuard outer(&h.actions);
        Actions_CreateNewActions_ScopedGuard inner(&h.actions);
        EXPECT_FALSE(h.actions.Add(add(doc, 2, 5)));
    }
    EXPECT_FALSE(h.actions.IsRecordingBlocked());
    Actions_CreateNewActions_ScopedGuard none(nullptr);
    h.actions.CreateNewActions(true); // an extra unblock stays at zero
    EXPECT_FALSE(h.actions.IsRecordingBlocked());

    EXPECT_EQ(doc.alive, 2);
    EXPECT_TRUE(h.heard.empty());
    EXPECT_EQ(h.actions.GetCount(), 2); // the redo tail stayed
    EXPECT_TRUE(h.actions.CanRedo());
}

TEST(ActionsTest, UndoRedoAndTheRedoTail)
{
    Document doc; // outlives the history, whose actions point at it
    History h;
    int undos = 0, redos = 0;
    h.actions.AddUndoCallback(kAnyThread, [&] { ++undos; });
    h.actions.AddRedoCallback(kAnyThread, [&] { ++redos; });
    EXPECT_EQ(h.actions.Undo(), nullptr);
    EXPECT_EQ(h.actions.Redo(), nullptr);
    EXPECT_EQ(h.actions.GetGroupState(), -1);

    for (int k = 0; k < 4; ++k)
        h.actions.Add(add(doc, k, k + 1));
    EXPECT_EQ(h.heard.size(), 4u);
    EXPECT_EQ(h.actions.GetCurrentIndex(), 3);
    ASSERT_NE(h.actions.Undo(), nullptr);
    ASSERT_NE(h.actions.Undo(), nullptr);
    EXPECT_EQ(doc.values[3], 0);
    EXPECT_EQ(doc.values[2], 0);
    EXPECT_NE(h.actions.Redo(), nullptr);
    EXPECT_EQ(doc.values[2], 3);
    EXPECT_EQ(undos, 2);
    EXPECT_EQ(redos, 1);

    // Recording cuts the one entry still undone.
    h.actions.Add(add(doc, 5, 7));
    EXPECT_EQ(h.actions.GetCount(), 4);
    EXPECT_EQ(doc.alive, 4);
    EXPECT_FALSE(h.actions.CanRedo());
    while (h.actions.Undo()) {
    }
    EXPECT_EQ(doc.values, std::vector<int>(8, 0));
    EXPECT_EQ(h.actions.GetCurrentIndex(), -1);
    while (h.actions.Redo()) {
    }
    EXPECT_EQ(doc.values, (std::vector<int>{1, 2, 3, 0, 0, 7, 0, 0}));
}

TEST(ActionsTest, MergingAndCancellingOut)
{
    Document doc; // outlives the history, whose actions point at it
    History h;
    h.actions.Add(add(doc, 1, 4));
    h.actions.Add(add(doc, 0, 2, true));
    h.heard.clear();
    EXPECT_TRUE(h.actions.Add(add(doc, 0, 3)));
    EXPECT_EQ(h.actions.GetCount(), 2);
    EXPECT_EQ(doc.alive, 2);
    EXPECT_EQ(h.heard, std::vector<ActionType::Enum>{ActionType::ACTION_CHANGE_PARAMETER});

    // -5 cancels 2 + 3: the entry goes, the one before becomes current.
    h.heard.clear();
    EXPECT_FALSE(h.actions.Add(add(doc, 0, -5)));
    EXPECT_EQ(h.actions.GetCount(), 1);
    EXPECT_EQ(h.actions.GetCurrentIndex(), 0);
    EXPECT_EQ(doc.alive, 1);
    EXPECT_TRUE(h.heard.empty());
    EXPECT_EQ(doc.values[0], 0);
}

TEST(ActionsTest, NothingMergesIntoTheEntryThatAnUndoOrRedoMadeCurrent)
{
    Document doc; // outlives the history, whose actions point at it
    History h;
    h.actions.Add(add(doc, 0, 1, true));
    h.actions.Add(add(doc, 1, 1, true));
    h.actions.Undo();
    EXPECT_TRUE(h.actions.Add(add(doc, 0, 10)));
    EXPECT_EQ(h.actions.GetCount(), 2) << "the undo closed entry 0";

    h.actions.Undo();
    h.actions.Redo();
    EXPECT_TRUE(h.actions.Add(add(doc, 0, 100)));
    EXPECT_EQ(h.actions.GetCount(), 3) << "the redo closed the redone entry";

    static_cast<AddToValue*>(h.actions.GetCurrentAction())->mergeable = true;
    h.actions.CloseCurrentAction();
    h.actions.Add(add(doc, 0, 1));
    EXPECT_EQ(h.actions.GetCount(), 4);
    h.actions.ReopenCurrentAction();
    static_cast<AddToValue*>(h.actions.GetCurrentAction())->mergeable = true;
    h.actions.Add(add(doc, 0, 1));
    EXPECT_EQ(h.actions.GetCount(), 4);
}

TEST(ActionsTest, GroupsUndoAsOneStep)
{
    Document doc; // outlives the history, whose actions point at it
    History h;
    h.actions.Add(add(doc, 7, 1));
    h.actions.BeginMultiAction();
    h.actions.EndMultiAction();
    EXPECT_EQ(h.actions.GetCount(), 1);

    h.heard.clear();
    h.actions.BeginMultiAction();
    h.actions.Add(new AddToValue(doc, 0, 1, "a"));
    h.actions.Add(new AddToValue(doc, 1, 1, "b"));
    h.actions.Add(new AddToValue(doc, 2, 1, "c"));
    EXPECT_EQ(h.actions.GetGroupState(), 3);
    h.actions.EndMultiAction();
    EXPECT_EQ(h.actions.GetGroupState(), -1);
    ASSERT_EQ(h.actions.GetCount(), 2);
    auto* group = dynamic_cast<MultiAction*>(h.actions.GetCurrentAction());
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetCount(), 3u);
    EXPECT_EQ(h.heard.size(), 3u);

    doc.log.clear();
    h.actions.Undo();
    EXPECT_EQ(doc.log, (std::vector<std::string>{"undo c", "undo b", "undo a"}));
    EXPECT_EQ(doc.values[7], 1);
    h.actions.Redo();
    EXPECT_EQ(doc.log.back(), "redo c");
}

TEST(ActionsTest, AnOpenGroupWhoseEntryWentStartsANewGroup)
{
    Document doc; // outlives the history, whose actions point at it
    History h;
    h.actions.Add(add(doc, 7, 1));
    h.actions.BeginMultiAction();
    h.actions.Add(add(doc, 0, 1, true));
    ASSERT_EQ(h.actions.GetGroupState(), 1);
    // A group of the same shape that cancels the open one: both go, the group stays open.
    auto* reverse = new MultiAction();
    reverse->AddAction(std::make_unique<AddToValue>(doc, 0, -1));
    EXPECT_FALSE(h.actions.Add(reverse));
    ASSERT_EQ(h.actions.GetCount(), 1);
    EXPECT_EQ(h.actions.GetGroupState(), 1);

    EXPECT_TRUE(h.actions.Add(new AddToValue(doc, 3, 1, "x")));
    EXPECT_EQ(h.actions.GetCount(), 2);
    auto* group = dynamic_cast<MultiAction*>(h.actions.GetCurrentAction());
    ASSERT_NE(group, nullptr) << "the action is stored in a new group, not lost";
    EXPECT_EQ(group->GetCount(), 1u);
    h.actions.EndMultiAction();
    EXPECT_EQ(doc.alive, 2);
    h.actions.Undo();
    EXPECT_EQ(doc.values[3], 0);
}

TEST(ActionsTest, GroupsMergeOnlyWithTheSameShape)
{
    Document doc;
    auto make = [&](std::vector<int> keys) {
        auto* g = new MultiAction();
        for (int k : keys) {
            auto a = std::make_unique<AddToValue>(doc, k, 1);
            a->mergeable = true;
            g->AddAction(std::move(a));
        }
        return g;
    };
    std::unique_ptr<MultiAction> two(make({0, 1}));
    std::unique_ptr<MultiAction> three(make({0, 1, 2}));
    std::unique_ptr<MultiAction> other(make({0, 2}));
    std::unique_ptr<MultiAction> same(make({0, 1}));
    std::unique_ptr<MultiAction> empty(make({}));
    EXPECT_FALSE(two->CanMerge(three.get()));
    EXPECT_FALSE(two->CanMerge(other.get()));
    EXPECT_FALSE(two->CanMerge(empty.get()));
    EXPECT_FALSE(empty->HasChanges());
    ASSERT_TRUE(two->CanMerge(same.get()));
    two->Merge(same.get());
    EXPECT_EQ(two->GetCount(), 2u);
    EXPECT_EQ(same->GetCount(), 2u);

    History h;
    EXPECT_FALSE(h.actions.Add(make({})));
    auto* withEmptyChild = make({0});
    withEmptyChild->AddAction(std::make_unique<AddToValue>(doc, 1, 0));
    EXPECT_FALSE(withEmptyChild->HasChanges());
    EXPECT_FALSE(h.actions.Add(withEmptyChild));
}

TEST(ActionsTest, NestedGroupsUnwindInReverse)
{
    Document doc;
    MultiAction outer;
    auto inner = std::make_unique<MultiAction>();
    inner->AddAction(std::make_unique<AddToValue>(doc, 0, 1, "a"));
    inner->AddAction(std::make_unique<AddToValue>(doc, 1, 1, "b"));
    outer.AddAction(std::move(inner));
    outer.AddAction(std::make_unique<AddToValue>(doc, 2, 1, "c"));
    outer.Undo();
    outer.Redo();
    EXPECT_EQ(doc.log,
              (std::vector<std::string>{"undo c", "undo b", "undo a", "redo a", "redo b", "redo c"}));
}

TEST(ActionsTest, AGroupThatFailsHalfWayIsPutBackWhole)
{
    Document doc; // outlives the history, whose actions point at it
    History h;
    MessageCatcher messages;
    auto* group = new MultiAction();
    group->AddAction(std::make_unique<AddToValue>(doc, 0, 1, "a"));
    auto failing = std::make_unique<AddToValue>(doc, 1, 1, "b");
    AddToValue* b = failing.get();
    group->AddAction(std::move(failing));
    group->AddAction(std::make_unique<AddToValue>(doc, 2, 1, "c"));
    h.actions.Add(group);
    const std::vector<int> done = doc.values;

    b->throwOnUndo = true;
    EXPECT_EQ(h.actions.Undo(), nullptr);
    EXPECT_EQ(doc.values, done) << "c was undone, then redone when b failed";
    EXPECT_EQ(h.actions.GetCurrentIndex(), 0);
    ASSERT_EQ(messages.messages.size(), 1);
    EXPECT_EQ(messages.messages[0], "Unable to undo your action.\n\nError: undo of b failed");

    b->throwOnUndo = false;
    ASSERT_NE(h.actions.Undo(), nullptr);
    EXPECT_EQ(doc.values, std::vector<int>(8, 0)) << "a retry undoes every child exactly once";

    b->throwOnRedo = true;
    EXPECT_EQ(h.actions.Redo(), nullptr);
    EXPECT_EQ(doc.values, std::vector<int>(8, 0));
    EXPECT_EQ(h.actions.GetCurrentIndex(), -1);
    ASSERT_EQ(messages.messages.size(), 2);
    EXPECT_EQ(messages.messages[1], "Unable to redo your action.\n\nError: redo of b failed");
}

TEST(ActionsTest, AFailureWhilePuttingAGroupBackIsWrittenOut)
{
    // b fails; putting c back fails too. The first failure travels, the second is written to stderr.
    struct Case {
        bool undo;
        const char* thrown;
        const char* written;
    };
    for (const Case c : {Case{true, "undo of b failed",
                              "ERROR: Redoing a grouped action after a failed undo "
                              "failed: redo of c failed"},
                         Case{false, "redo of b failed",
                              "ERROR: Undoing a grouped action after a failed redo "
                              "failed: undo of a failed"}}) {
        SCOPED_TRACE(c.thrown);
        Document doc;
        MultiAction group;
        std::vector<AddToValue*> child;
        for (const char* name : {"a", "b", "c"}) {
            auto a = std::make_unique<AddToValue>(doc, int(child.size()), 1, name);
            child.push_back(a.get());
            group.AddAction(std::move(a));
        }
        if (c.undo) {
            group.Redo();
            child[1]->throwOnUndo = true;
            child[2]->throwOnRedo = true;
        } else {
            child[1]->throwOnRedo = true;
            child[0]->throwOnUndo = true;
        }
        testing::internal::CaptureStderr();
        try {
            c.undo ? group.Undo() : group.Redo();
            ADD_FAILURE() << "the child's failure did not travel";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.thrown);
        }
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.written), std::string::npos) << err;
    }
}

TEST(ActionsTest, CountLimitAndFreeingOldest)
{
    Document doc; // outlives the history, whose actions point at it
    History h;
    for (int i = 0; i < 101; ++i)
        h.actions.Add(add(doc, 0, 1));
    EXPECT_EQ(h.actions.GetCount(), 100);
    EXPECT_EQ(h.actions.GetCurrentIndex(), 99);
    EXPECT_EQ(doc.alive, 100);

    struct Case {
        int size, current, freed;
    };
    for (const Case c : {Case{100, 99, 20}, Case{10, 9, 2}, Case{13, 12, 3}, Case{3, 2, 1}, Case{3, 1, 0},
                         Case{1, 0, 0}, Case{10, 4, 2}, Case{5, 2, 1}}) {
        Actions a;
        std::vector<int> told;
        a.AddReliefCallback(kAnyThread, [&told](int undoable) { told.push_back(undoable); });
        for (int i = 0; i < c.size; ++i)
            a.Add(add(doc, 0, 1));
        while (a.GetCurrentIndex() > c.current)
            a.Undo();
        EXPECT_EQ(a.FreeOldestActions(), c.freed > 0) << c.size << " " << c.current;
        EXPECT_EQ(a.GetCount(), c.size - c.freed) << c.size << " " << c.current;
        EXPECT_EQ(a.GetCurrentIndex(), c.current - c.freed);
        // Freed for want of memory, the steps are told as those let go over the limit: how many remain.
        if (c.freed > 0)
            EXPECT_EQ(told, std::vector<int>{c.current - c.freed + 1}) << c.size << " " << c.current;
        else
            EXPECT_TRUE(told.empty());
    }
}

TEST(ActionsTest, UndoStepsDropsWhatItUndid)
{
    Document doc; // outlives the history, whose actions point at it
    History h;
    h.actions.Add(add(doc, 0, 1));
    h.actions.Add(add(doc, 0, 1));
    h.actions.Undo();
    h.actions.UndoSteps(0);
    EXPECT_EQ(h.actions.GetCount(), 1);
    h.actions.UndoSteps(3);
    EXPECT_EQ(h.actions.GetCount(), 0);
    EXPECT_EQ(doc.values[0], 0);
    EXPECT_EQ(doc.alive, 0);
}

// Only the entry named is undone, and only while it is the current one; what it undoes leaves the
// history with it (and the redo tail), and an undo that fails leaves the entry where it was.
TEST(ActionsTest, UndoIfCurrentUndoesOnlyTheNamedCurrentEntry)
{
    Document doc; // outlives the history, whose actions point at it
    History h;
    MessageCatcher messages;
    AddToValue* first = add(doc, 0, 1);
    AddToValue* second = add(doc, 1, 2);
    h.actions.Add(first);
    h.actions.Add(second);
    const std::uint64_t firstSerial = first->GetSerial();
    const std::uint64_t secondSerial = second->GetSerial();
    EXPECT_NE(firstSerial, 0u);
    EXPECT_GT(secondSerial, firstSerial);
    EXPECT_EQ(h.actions.GetCurrentSerial(), secondSerial);
    EXPECT_EQ(h.actions.GetSerialAt(0), firstSerial);

    EXPECT_FALSE(h.actions.UndoIfCurrent(firstSerial)) << "an entry under the current one";
    EXPECT_FALSE(h.actions.UndoIfCurrent(0));
    EXPECT_EQ(doc.values[0], 1);
    EXPECT_EQ(doc.values[1], 2);
    EXPECT_EQ(h.actions.GetCount(), 2);

    second->throwOnUndo = true;
    EXPECT_FALSE(h.actions.UndoIfCurrent(secondSerial));
    EXPECT_EQ(doc.values[1], 2);
    EXPECT_EQ(h.actions.GetCount(), 2);
    EXPECT_EQ(h.actions.GetCurrentAction(), second) << "the failed entry is current again";
    ASSERT_EQ(messages.messages.size(), 1);
    EXPECT_EQ(messages.messages[0], "Unable to undo your action.\n\nError: undo of 1:2 failed");

    second->throwOnUndo = false;
    EXPECT_TRUE(h.actions.UndoIfCurrent(secondSerial));
    EXPECT_EQ(doc.values[1], 0);
    EXPECT_EQ(h.actions.GetCount(), 1) << "the undone entry is deleted, nothing to redo";
    EXPECT_FALSE(h.actions.CanRedo());
    EXPECT_EQ(h.actions.GetCurrentAction(), first);
    EXPECT_EQ(doc.alive, 1);

    // With a redo tail above it: the tail goes too.
    AddToValue* third = add(doc, 2, 3);
    h.actions.Add(third);
    h.actions.Undo();
    EXPECT_TRUE(h.actions.UndoIfCurrent(firstSerial));
    EXPECT_EQ(h.actions.GetCount(), 0);
    EXPECT_EQ(doc.alive, 0);
    EXPECT_EQ(doc.values, std::vector<int>(8, 0));
    // Something recorded next is its own entry, current.
    AddToValue* next = add(doc, 3, 1);
    h.actions.Add(next);
    EXPECT_EQ(h.actions.GetCurrentAction(), next);
}

// Redo steps set aside while steps that may be given up are recorded: put back after those are undone,
// deleted when they are kept, and never leaked by a history cleared or destroyed with them aside.
TEST(ActionsTest, RedoStepsSetAsideComeBackOrGo)
{
    Document doc;
    {
        History h;
        AddToValue* kept = add(doc, 0, 1);
        AddToValue* undone = add(doc, 1, 2);
        h.actions.Add(kept);
        h.actions.Add(undone);
        h.actions.Undo();
        ASSERT_TRUE(h.actions.CanRedo());

        // Given up: the cut undone, the redo back.
        h.actions.SetRedoAside();
        EXPECT_FALSE(h.actions.CanRedo());
        AddToValue* cut = add(doc, 2, 3);
        h.actions.Add(cut);
        ASSERT_TRUE(h.actions.UndoIfCurrent(cut->GetSerial()));
        h.actions.RestoreRedoAside();
        ASSERT_TRUE(h.actions.CanRedo());
        EXPECT_EQ(h.actions.Redo(), undone);
        EXPECT_EQ(doc.values[1], 2);
        h.actions.Undo();

        // Kept: the redo goes, as a new step takes it.
        h.actions.SetRedoAside();
        AddToValue* moved = add(doc, 3, 4);
        h.actions.Add(moved);
        h.actions.DropRedoAside();
        EXPECT_FALSE(h.actions.CanRedo());
        EXPECT_EQ(h.actions.GetCurrentAction(), moved);

        // Aside when the history is cleared, and when it goes.
        h.actions.Undo();
        h.actions.SetRedoAside();
        h.actions.Clear();
        EXPECT_EQ(h.actions.GetCount(), 0);
        AddToValue* last = add(doc, 4, 5);
        h.actions.Add(last);
        h.actions.Add(add(doc, 5, 6));
        h.actions.Undo();
        h.actions.SetRedoAside();
    }
    EXPECT_EQ(doc.alive, 0) << "every step deleted";
}

namespace {

// A step whose storage comes back for the next one made, as a heap hands a freed block out again.
class SlotStep : public AddToValue {
public:
    using AddToValue::AddToValue;
    static void* operator new(std::size_t size)
    {
        if (size > sizeof(slot) || taken)
            return ::operator new(size);
        taken = true;
        return slot;
    }
    static void operator delete(void* p)
    {
        if (p == slot)
            taken = false;
        else
            ::operator delete(p);
    }
    alignas(std::max_align_t) static unsigned char slot[256];
    static bool taken;
};
alignas(std::max_align_t) unsigned char SlotStep::slot[256];
bool SlotStep::taken = false;

} // namespace

// The cut a selection move recorded was undone and deleted; a newer step, at the same address, is
// current when the move's cancel comes: it stays.
TEST(ActionsTest, UndoIfCurrentLeavesANewerEntryAtAFreedEntrysAddress)
{
    Document doc; // outlives the history, whose actions point at it
    History h;
    h.actions.Add(add(doc, 0, 1));
    auto* cut = new SlotStep(doc, 1, 2);
    const void* address = cut;
    h.actions.Add(cut);
    const std::uint64_t cutSerial = h.actions.GetCurrentSerial();
    h.actions.UndoSteps(1);
    ASSERT_FALSE(SlotStep::taken) << "the undone step is deleted";

    auto* newer = new SlotStep(doc, 2, 3);
    ASSERT_EQ(static_cast<const void*>(newer), address) << "the newer step has the old one's address";
    h.actions.Add(newer);
    EXPECT_FALSE(h.actions.UndoIfCurrent(cutSerial));
    EXPECT_EQ(doc.values[2], 3) << "the newer step is not undone";
    EXPECT_EQ(h.actions.GetCount(), 2);
    EXPECT_EQ(h.actions.GetCurrentAction(), newer);
    EXPECT_NE(h.actions.GetCurrentSerial(), cutSerial);

    EXPECT_TRUE(h.actions.UndoIfCurrent(h.actions.GetCurrentSerial()));
    EXPECT_EQ(doc.values[2], 0);
    EXPECT_FALSE(SlotStep::taken);
}

// The done entries are handed out newest first until the user stops; an entry worked on there stays while
// the relief for memory frees older ones meanwhile (as often as it is asked), and the walk goes on with
// the entries left below it.
TEST(ActionsTest, UseDoneActionsWalksBackAndKeepsTheEntryInUse)
{
    Document doc;
    History h;
    for (int i = 0; i < 10; ++i)
        h.actions.Add(add(doc, 0, 1));
    h.actions.Undo();
    std::vector<Action*> entries;
    for (int i = 0; i < 10; ++i)
        entries.push_back(h.actions.GetAction(i));
    std::vector<Action*> seen;
    h.actions.UseDoneActions([&](Action* entry) {
        seen.push_back(entry);
        if (seen.size() == 3) {
            for (int i = 0; i < 5; ++i)
                h.actions.FreeOldestActions();
            EXPECT_EQ(h.actions.GetAction(0), entry) << "the entry in use went, or nothing older did";
        }
        return true;
    });
    // Entries 8, 7 and 6 (the current one first), then none: all below 6 had gone.
    EXPECT_EQ(seen, (std::vector<Action*>{entries[8], entries[7], entries[6]}));
    EXPECT_EQ(h.actions.GetCount(), 4);

    // Stopped by the user.
    seen.clear();
    h.actions.UseDoneActions([&](Action* entry) {
        seen.push_back(entry);
        return false;
    });
    EXPECT_EQ(seen, std::vector<Action*>{entries[8]});
}

TEST(ActionsTest, OutOfMemoryHolderFreesTheOldestSteps)
{
    Document doc;
    {
        History h;
        for (int i = 0; i < 10; ++i)
            h.actions.Add(add(doc, 0, 1));
        h.actions.SetAsOutOfMemoryHolder();
        int attempts = 0;
        EXPECT_TRUE(run_guarded([&] {
            if (++attempts < 3)
                throw std::bad_alloc();
        }));
        EXPECT_EQ(h.actions.GetCount(), 10 - 2 - 2);
    }
    EXPECT_EQ(doc.alive, 0);
    EXPECT_FALSE(ActionsHolder::IsSet()) << "a destroyed history is no longer asked";
}

TEST(ActionsTest, ListenersRunInTheirOwnThread)
{
    // The document outlives the history, whose steps touch it when they are destroyed.
    Document doc;
    Actions actions;
    QThread worker;
    worker.start();
    std::atomic<QThread*> ranIn{nullptr};
    std::atomic<int> type{-1};
    QThread* direct = nullptr;
    actions.AddActionCallback(&worker, [&](ActionType::Enum t) {
        type = int(t);
        ranIn = QThread::currentThread();
    });
    actions.AddActionCallback(QThread::currentThread(),
                              [&](ActionType::Enum) { direct = QThread::currentThread(); });
    actions.Add(add(doc, 0, 1));
    EXPECT_EQ(direct, QThread::currentThread());
    EXPECT_TRUE(test_support::wait_until([&] { return ranIn.load() != nullptr; }));
    EXPECT_EQ(ranIn.load(), &worker);
    EXPECT_EQ(type.load(), int(ActionType::ACTION_CHANGE_PARAMETER));
    worker.quit();
    worker.wait();
}

// ------------------------------------------------------------------------------------------ memory budget

namespace {

// Memory figures made from the live test actions: each holds its bytes, nothing else counts.
ActionsMemoryStatus fake_memory(Document& doc, std::uint64_t total, std::uint64_t limit)
{
    ActionsMemoryStatus s;
    s.totalPhysical = [total] { return total; };
    s.availablePhysical = [total] { return total; }; // plenty free: only the process limit trims
    s.processUsage = [&doc] { return doc.aliveBytes; };
    s.processLimit = [limit] { return limit; };
    return s;
}

} // namespace

TEST(ActionsMemoryTest, TrimsOldEntriesToTheProcessBudget)
{
    Document doc;
    Actions actions;
    const std::uint64_t mb = 1000000;
    actions.SetMemoryStatus(fake_memory(doc, 16000 * mb, 5 * mb));
    for (int i = 0; i < 12; ++i)
        actions.Add(new AddToValue(doc, 0, 1, "", mb));
    EXPECT_EQ(actions.GetCount(), 5);
    EXPECT_EQ(doc.aliveBytes, 5 * mb);
    EXPECT_EQ(actions.GetCurrentIndex(), 4);

    // A single entry beyond the budget stays: the one this Add stored is never the one trimmed.
    actions.Clear();
    actions.Add(new AddToValue(doc, 0, 1, "", 50 * mb));
    EXPECT_EQ(actions.GetCount(), 1);

    // The undone tail is never trimmed while nothing is done.
    actions.Clear();
    actions.SetMemoryStatus(fake_memory(doc, 16000 * mb, 0));
    for (int i = 0; i < 4; ++i)
        actions.Add(new AddToValue(doc, 0, 1, "", mb));
    EXPECT_EQ(actions.GetCount(), 1) << "a budget of 0 keeps only the entry just stored";
}

namespace {

// The process measures its memory in whole pages of this many bytes, as the system does.
constexpr std::uint64_t kPage = 1000;
// A step of size 0 in the rows below: a selection or a parameter change, a few bytes that count nothing
// and that no measure shows, since they stay inside a page.
constexpr std::uint64_t kTinyBytes = 10;

std::uint64_t measured(const Document& doc)
{
    return doc.aliveBytes / kPage * kPage;
}

// How much of its memory an entry says it holds, by its place in the history (0 the oldest).
struct CountedModel {
    const char* name;
    std::function<double(int)> share;
};

// Entries that count none of their data, all of it, or half of it (the budget learns the rest); and
// entries that count less than those the budget measured before them, by a little or by half.
const CountedModel kCountedModels[] = {
    {"counting nothing", [](int) { return 0.0; }},
    {"counting all", [](int) { return 1.0; }},
    {"counting half", [](int) { return 0.5; }},
    {"the oldest counting all, the others 0.1 % less", [](int i) { return i == 0 ? 1.0 : 0.999; }},
    {"the oldest counting all, the others half", [](int i) { return i == 0 ? 1.0 : 0.5; }},
    {"each counting between half and all", [](int i) { return 0.5 + 0.005 * double((i * 37) % 101); }},
};

// Entries of these sizes (MB, oldest first; 0 a tiny step) under no budget; then the budget drops to
// limit MB and one more entry of 1 MB comes. Returns the entries left.
int entries_left_after_budget_drop(const std::vector<int>& sizes, std::uint64_t limit,
                                   const CountedModel& model)
{
    const std::uint64_t mb = 1000000;
    Document doc;
    Actions actions;
    auto paged = [&doc](std::uint64_t total, std::uint64_t processLimit) {
        ActionsMemoryStatus s = fake_memory(doc, total, processLimit);
        s.processUsage = [&doc] { return measured(doc); };
        return s;
    };
    actions.SetMemoryStatus(paged(16000 * mb, ~std::uint64_t(0)));
    int index = 0;
    auto entry = [&](int size) {
        auto* a = new AddToValue(doc, 0, 1, "", size > 0 ? std::uint64_t(size) * mb : kTinyBytes);
        a->countedShare = size > 0 ? model.share(index) : 0.0;
        ++index;
        return a;
    };
    for (int size : sizes)
        actions.Add(entry(size));
    actions.SetMemoryStatus(paged(16000 * mb, limit * mb));
    actions.Add(entry(1));
    EXPECT_EQ(actions.GetCurrentIndex(), actions.GetCount() - 1);
    EXPECT_TRUE(measured(doc) <= limit * mb || actions.GetCount() == 1);
    return actions.GetCount();
}

// The rule the budget keeps: the oldest entry goes while the total is over, never the newest one.
int reference_entries_left(std::vector<int> sizes, std::uint64_t limit)
{
    sizes.push_back(1);
    std::uint64_t total = 0;
    for (int size : sizes)
        total += std::uint64_t(size);
    std::size_t first = 0;
    while (total > limit && sizes.size() - first > 1)
        total -= std::uint64_t(sizes[first++]);
    return int(sizes.size() - first);
}

bool has_tiny_step(const std::vector<int>& sizes)
{
    return std::find(sizes.begin(), sizes.end(), 0) != sizes.end();
}

// Where every entry counts nothing, a tiny step that gives nothing back looks like memory held
// elsewhere, and the trim stops there (MemoryThatDeletingDoesNotGiveBackStopsTheTrim): the rule is
// kept where some entry counts what it holds.
bool rule_applies(const std::vector<int>& sizes, const CountedModel& model)
{
    return !has_tiny_step(sizes) || model.share(0) > 0.0;
}

} // namespace

TEST(ActionsMemoryTest, AnExcessOfManyEntriesGoesOldestFirstAndNoFurther)
{
    // Just the oldest entries that take the process down to the budget go, however the sizes run:
    // small entries before a large one do not make the next batch overshoot, nor do entries that count
    // less than the ones measured before them; a tiny step that gives nothing measurable back does not
    // stop the trim while larger ones behind it would.
    struct Case {
        std::vector<int> sizes;
        std::uint64_t limit;
        int left;
    } cases[] = {
        {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 3, 3},
        {{1, 10, 10, 10, 10}, 15, 2},
        {{10, 10, 1, 1, 1, 1}, 12, 5},
        {{1, 1, 20, 1, 1}, 20, 3},
        {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 2, 2},
        {{5, 1, 1, 20, 1, 5, 20}, 36, 4},
        {{1, 1, 1, 1, 30, 2, 2}, 6, 3},
        {{2, 1, 1, 1, 1, 40, 1, 1, 3}, 45, 4},
        {{1, 1, 1, 50, 50, 1}, 53, 3},
        {{3, 3, 3, 3, 3, 3, 3, 3, 60, 1}, 61, 2},
        {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 25, 25}, 30, 2},
        {{2, 2, 1, 3, 1, 2, 32, 4, 4, 4, 4, 4, 4, 4}, 20, 5},
        {{4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4}, 13, 4},
        {{0, 10, 10, 10, 10, 10}, 21, 3},
        {{0, 0, 0, 10, 0, 10, 10}, 11, 2},
        {{10, 0, 10, 0, 10, 0, 10}, 12, 3},
        {{1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1}, 3, 3},
    };
    for (const CountedModel& model : kCountedModels) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::PrintToString(c.sizes) + " limit " + std::to_string(c.limit) + ", " +
                         model.name);
            ASSERT_EQ(reference_entries_left(c.sizes, c.limit), c.left) << "the row itself";
            if (rule_applies(c.sizes, model)) {
                EXPECT_EQ(entries_left_after_budget_drop(c.sizes, c.limit, model), c.left);
            }
        }
    }
}

TEST(ActionsMemoryTest, RandomHistoriesKeepWhatTheOldestFirstRuleKeeps)
{
    RandomGenerator random(20270101u);
    for (int round = 0; round < 2000; ++round) {
        std::vector<int> sizes(std::size_t(2 + random.Next() % 30));
        std::uint64_t total = 1;
        // Every other history has tiny steps among its entries.
        const bool tiny = round % 2 == 1;
        for (int& size : sizes) {
            // Mostly small entries with a few large ones among them.
            size = random.Next() % 4 == 0 ? 1 + random.Next() % 40 : 1 + random.Next() % 3;
            if (tiny && random.Next() % 5 == 0)
                size = 0;
            total += std::uint64_t(size);
        }
        // With tiny steps, a budget that the newest entry alone fits: below it, deleting them all could
        // not reach the budget, and they give back nothing that shows.
        const std::uint64_t limit =
            tiny ? 1 + std::uint64_t(random.Next()) % std::max<std::uint64_t>(1, total - 1)
                 : std::uint64_t(random.Next()) % total;
        const int expected = reference_entries_left(sizes, limit);
        for (const CountedModel& model : kCountedModels) {
            if (!rule_applies(sizes, model))
                continue;
            SCOPED_TRACE(::testing::PrintToString(sizes) + " limit " + std::to_string(limit) + ", " +
                         model.name);
            ASSERT_EQ(entries_left_after_budget_drop(sizes, limit, model), expected);
        }
    }
}

// Before an undo or redo the history weighs its peak, and before it keeps a step what keeping it takes,
// against the limit: the oldest steps go first, so that the process never passes the limit while the
// exchange runs, and the step undone or redone and the one below it stay. The relief listeners hear how
// many steps can be undone then, and only when steps went.
TEST(ActionsMemoryTest, TheLimitHoldsThroughUndoRedoAndKeepingAStep)
{
    const std::uint64_t mb = 1000000;
    struct Case {
        const char* name;
        std::uint64_t limit;    // MB, set once the ten steps of 1 MB are done
        int undosBefore;        // undone while the limit was ample
        bool redo;              // else an undo
        std::uint64_t exchange; // MB the undo or redo takes at its peak
        int countAfter;
        int undoableAfter;
        std::uint64_t peakAtMost; // MB
    };
    const Case cases[] = {
        {"an undo under a limit with room for half the steps", 8, 0, false, 3, 5, 4, 8},
        {"an undo under a limit of nothing keeps two steps", 0, 0, false, 3, 2, 1, 5},
        {"an undo within the limit lets nothing go", 20, 0, false, 3, 10, 9, 13},
        {"a redo under a limit with room for half the steps", 8, 3, true, 3, 5, 3, 8},
        {"a redo under a limit of nothing keeps two steps and the redo tail", 0, 3, true, 3, 4, 2, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document doc;
        Actions actions;
        std::uint64_t limit = 1000 * mb;
        ActionsMemoryStatus s = fake_memory(doc, 16000 * mb, 0);
        s.processLimit = [&limit] { return limit; };
        actions.SetMemoryStatus(s);
        std::vector<int> told;
        actions.AddReliefCallback(kAnyThread, [&told](int undoable) { told.push_back(undoable); });
        for (int i = 0; i < 10; ++i) {
            auto* a = new AddToValue(doc, 0, 1, "", mb);
            a->countedShare = 1.0;
            a->exchangeBytes = c.exchange * mb;
            actions.Add(a);
        }
        for (int i = 0; i < c.undosBefore; ++i)
            ASSERT_NE(actions.Undo(), nullptr);
        ASSERT_TRUE(told.empty());
        limit = c.limit * mb;
        doc.peakBytes = 0;
        ASSERT_NE(c.redo ? actions.Redo() : actions.Undo(), nullptr);
        EXPECT_EQ(actions.GetCount(), c.countAfter);
        EXPECT_EQ(actions.GetCurrentIndex() + 1, c.undoableAfter);
        EXPECT_LE(doc.peakBytes, c.peakAtMost * mb);
        if (c.countAfter < 10)
            EXPECT_EQ(told, std::vector<int>{c.undoableAfter});
        else
            EXPECT_TRUE(told.empty());
        // What is left undoes and redoes in order.
        const int values = doc.values[0];
        int undone = 0;
        while (actions.CanUndo() && actions.Undo())
            ++undone;
        EXPECT_EQ(doc.values[0], values - undone);
        while (actions.CanRedo() && actions.Redo())
            ;
        EXPECT_EQ(doc.values[0], 10) << "every step left redone";
    }

    // A step that goes before an undo takes the saved position with it: the saved listeners hear of it.
    {
        Document doc;
        Actions actions;
        std::uint64_t limit = 1000 * mb;
        ActionsMemoryStatus s = fake_memory(doc, 16000 * mb, 0);
        s.processLimit = [&limit] { return limit; };
        actions.SetMemoryStatus(s);
        for (int i = 0; i < 5; ++i) {
            auto* a = new AddToValue(doc, 0, 1, "", mb);
            a->countedShare = 1.0;
            actions.Add(a);
            if (i == 0)
                actions.MarkSaved();
        }
        int savedTold = 0;
        actions.AddSavedCallback(kAnyThread, [&savedTold] { ++savedTold; });
        limit = 0;
        ASSERT_NE(actions.Undo(), nullptr);
        EXPECT_EQ(actions.GetCount(), 2);
        EXPECT_EQ(savedTold, 1);
        while (actions.CanUndo() && actions.Undo())
            ;
        EXPECT_FALSE(actions.IsAtSavedStep()) << "the saved step went";
    }

    // Keeping a step: what it will take beside what it holds is made room for before it is kept.
    Document doc;
    Actions actions;
    actions.SetMemoryStatus(fake_memory(doc, 16000 * mb, 8 * mb));
    std::vector<int> told;
    actions.AddReliefCallback(kAnyThread, [&told](int undoable) { told.push_back(undoable); });
    for (int i = 0; i < 7; ++i)
        actions.Add(new AddToValue(doc, 0, 1, "", mb));
    ASSERT_TRUE(told.empty());
    auto* kept = new AddToValue(doc, 0, 1, "", mb);
    kept->keepBytes = 2 * mb;
    actions.Add(kept);
    EXPECT_EQ(actions.GetCount(), 6) << "8 MB held and 2 MB to come against a limit of 8";
    EXPECT_EQ(actions.GetCurrentAction(), kept);
    EXPECT_EQ(told, std::vector<int>{6});
}

TEST(ActionsMemoryTest, BudgetIsSixtyFourBit)
{
    Document doc;
    Actions actions;
    // 6,266,666,496 bytes (the default with 8 GB free) taken as 32 bits would be 1,971,699,200.
    const std::uint64_t limit = 6266666496ull;
    actions.SetMemoryStatus(fake_memory(doc, 32000000000ull, limit));
    for (int i = 0; i < 3; ++i)
        actions.Add(new AddToValue(doc, 0, 1, "", 1500000000ull));
    EXPECT_EQ(actions.GetCount(), 3);
    actions.Add(new AddToValue(doc, 0, 1, "", 1500000000ull));
    EXPECT_EQ(actions.GetCount(), 4);
    actions.Add(new AddToValue(doc, 0, 1, "", 1500000000ull));
    EXPECT_EQ(actions.GetCount(), 4) << "7.5 GB is over the budget: one old entry goes";

    EXPECT_EQ(ActionsMemoryStatus::FreeMemoryFloor(1600000000ull), 300000000ull);
    EXPECT_EQ(ActionsMemoryStatus::FreeMemoryFloor(4000000000ull), 500000000ull);
    EXPECT_NEAR(double(ActionsMemoryStatus::FreeMemoryFloor(8000000000ull)), 833.3e6, 0.1e6);
    EXPECT_EQ(ActionsMemoryStatus::FreeMemoryFloor(16000000000ull), 1500000000ull);
    EXPECT_EQ(ActionsMemoryStatus::FreeMemoryFloor(64000000000ull), 1500000000ull);
}

TEST(ActionsMemoryTest, LowFreeMemoryTrimsAndTotalZeroSkips)
{
    Document doc;
    Actions actions;
    ActionsMemoryStatus s = fake_memory(doc, 8000000000ull, ~std::uint64_t(0));
    // Free memory rises by what the entries give back.
    s.availablePhysical = [&doc] { return 1000000000ull - doc.aliveBytes; };
    actions.SetMemoryStatus(s);
    for (int i = 0; i < 6; ++i)
        actions.Add(new AddToValue(doc, 0, 1, "", 100000000ull));
    // Floor at 8 GB is 833.3 MB free: at most one entry of 100 MB may stay.
    EXPECT_EQ(actions.GetCount(), 1);

    Actions skipped;
    skipped.SetMemoryStatus(fake_memory(doc, 0, 0));
    for (int i = 0; i < 6; ++i)
        skipped.Add(new AddToValue(doc, 0, 1, "", 1));
    EXPECT_EQ(skipped.GetCount(), 6);
}

TEST(ActionsMemoryTest, SettingIsReadAsSixtyFourBitsWithTheDefaultForJunk)
{
    const std::uint64_t builtIn = ActionsMemoryStatus::ReadMemorySetting();
    {
        Settings s;
        s.setValue("memory", "6266666496");
    }
    EXPECT_EQ(ActionsMemoryStatus::ReadMemorySetting(), 6266666496ull);
    {
        Settings s;
        s.setValue("memory", "0");
    }
    EXPECT_EQ(ActionsMemoryStatus::ReadMemorySetting(), 0u);
    {
        Settings s;
        s.setValue("memory", "plenty");
    }
    EXPECT_EQ(ActionsMemoryStatus::ReadMemorySetting(), builtIn);
    Settings().remove("memory");
}

TEST(ActionsMemoryTest, MemoryThatDeletingDoesNotGiveBackStopsTheTrim)
{
    // The process goes above its budget for memory held elsewhere: deleting entries gives nothing
    // back, so each Add trims one old entry and stops instead of emptying the history.
    Document doc;
    Actions actions;
    std::uint64_t usage = 0;
    ActionsMemoryStatus s = fake_memory(doc, 16000000000ull, 1000);
    s.processUsage = [&usage] { return usage; };
    actions.SetMemoryStatus(s);
    for (int i = 0; i < 5; ++i)
        actions.Add(new AddToValue(doc, 0, 1));
    ASSERT_EQ(actions.GetCount(), 5);
    usage = 5000;
    actions.Add(new AddToValue(doc, 0, 1));
    EXPECT_EQ(actions.GetCount(), 5);
    actions.Add(new AddToValue(doc, 0, 1));
    EXPECT_EQ(actions.GetCount(), 5);
    EXPECT_EQ(actions.GetCurrentIndex(), 4);

    // The oldest step counts too little to show (a stroke's record packed small, a selection): it goes,
    // then the next one alone, measured, and nothing more, however far over the process stands.
    Actions packed;
    std::uint64_t held = 0;
    ActionsMemoryStatus p = fake_memory(doc, 16000000000ull, 100000000ull);
    p.processUsage = [&held] { return held; };
    packed.SetMemoryStatus(p);
    auto step = [&doc](std::uint64_t bytes) {
        auto* a = new AddToValue(doc, 0, 1, "", bytes);
        a->countedShare = 1.0;
        return a;
    };
    packed.Add(step(40000));
    for (int i = 0; i < 4; ++i)
        packed.Add(step(2000000));
    held = 110000000ull;
    packed.Add(step(2000000));
    EXPECT_EQ(packed.GetCount(), 4) << "the small step and one measured step go";
    EXPECT_EQ(packed.GetCurrentIndex(), 3);
}

namespace {

// A selection change: a step of the history that changes no pixel.
class SelectionStep : public AddToValue {
public:
    explicit SelectionStep(Document& doc) : AddToValue(doc, 6, 1) {}
    ActionType::Enum GetType() const override { return ActionType::ACTION_SELECTION; }
};

} // namespace

// The saved position follows the history. Each script runs one operation per letter and, after each,
// asks whether the history stands at the saved position ('1') or not ('0'): a add a step, M add a
// mergeable one, m add one that merges into it, s add a selection step, u undo, r redo, S mark saved,
// c clear, f free the oldest steps, x undo the current step by name (UndoIfCurrent), n add a mergeable
// step that takes back what M added, p a stroke's paint lands before its step is recorded (the change
// pending), d the pending change ends (its step recorded or dropped), l a step that painted is not kept
// (ChangedWithoutStep). Each change of the answer is heard by a listener the main window
// follows: a step recorded (but a selection), an undo, a redo or the saved position's own notice (a mark
// is the window's own).
TEST(ActionsTest, TheSavedPositionFollowsUndoRedoAndTheStepsThatGo)
{
    struct Case {
        const char* name;
        std::string ops;
        std::string saved;
    };
    const std::string ten(10, 'a');
    const Case cases[] = {
        {"undo and redo past the mark", "aaaSuurrr", "000100011"},
        {"marked after an undo, redo past it", "aaauSrru", "00001001"},
        {"a new step after an undo cuts the marked position off", "aaSuauuu", "00100000"},
        {"a new history is unchanged until its first step", "aurSu", "01010"},
        {"selection steps at the mark count as it", "aSssuuur", "01111101"},
        {"a selection step after a change does not", "aSasuu", "010001"},
        {"a merge into the marked step changes it", "MSmur", "01000"},
        {"a cleared history has no saved position", "aScau", "01000"},
        {"old steps dropped behind the mark", ten + "uuuuSrrrrfuuuu",
         std::string(14, '0') + "1" + std::string(8, '0') + "1"},
        {"old steps dropped up to the mark: all undone is what was saved",
         ten + std::string(8, 'u') + "S" + std::string(8, 'r') + "f" + std::string(8, 'u'),
         std::string(18, '0') + "1" + std::string(16, '0') + "1"},
        {"the marked step dropped with the position before it",
         ten + std::string(9, 'u') + "S" + std::string(9, 'r') + "f" + std::string(9, 'u'),
         std::string(19, '0') + "1" + std::string(19, '0')},
        {"a step undone by name back to the mark", "aSaxr", "01011"},
        {"the marked step undone by name leaves nothing saved", "aaSxua", "001000"},
        {"a marked mergeable step typed back to its first value goes, nothing saved", "MSnu", "0100"},
        {"typed back in two merges", "MmSnnr", "001000"},
        {"the history emptied at the mark", "aaSc", "0010"},
        {"paint pending at the mark, its stroke dropped unchanged", "aSpd", "0101"},
        {"paint pending at the mark, its step recorded", "aSpadu", "010001"},
        {"a pending stroke whose step is lost leaves nothing saved", "aSplduur", "01000000"},
        {"a save while paint is pending", "apSdu", "00010"},
        {"pending paint after an undo away from the mark", "aaSpudr", "0010001"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.ops.size(), c.saved.size()) << c.name;
        Document doc; // outlives the history, whose actions point at it
        History h;
        int told = 0;
        h.actions.AddUndoCallback(kAnyThread, [&told] { ++told; });
        h.actions.AddRedoCallback(kAnyThread, [&told] { ++told; });
        h.actions.AddSavedCallback(kAnyThread, [&told] { ++told; });
        std::string got;
        for (std::size_t i = 0; i < c.ops.size(); ++i) {
            const char op = c.ops[i];
            const bool before = h.actions.IsAtSavedStep();
            const int toldBefore = told;
            h.heard.clear();
            switch (op) {
            case 'a':
                h.actions.Add(add(doc, 0, 1));
                break;
            case 'M':
                h.actions.Add(add(doc, 7, 1, true));
                break;
            case 'm':
                h.actions.Add(add(doc, 7, 1, true));
                break;
            case 's':
                h.actions.Add(new SelectionStep(doc));
                break;
            case 'u':
                h.actions.Undo();
                break;
            case 'r':
                h.actions.Redo();
                break;
            case 'S':
                h.actions.MarkSaved();
                break;
            case 'c':
                h.actions.Clear();
                break;
            case 'f':
                h.actions.FreeOldestActions();
                break;
            case 'x':
                h.actions.UndoIfCurrent(h.actions.GetCurrentSerial());
                break;
            case 'n':
                h.actions.Add(add(doc, 7, -1, true));
                break;
            case 'p':
                h.actions.SetChangePending(true);
                break;
            case 'd':
                h.actions.SetChangePending(false);
                break;
            case 'l':
                h.actions.ChangedWithoutStep();
                break;
            }
            const bool after = h.actions.IsAtSavedStep();
            got += after ? '1' : '0';
            const bool stepHeard = std::any_of(h.heard.begin(), h.heard.end(), [](ActionType::Enum type) {
                return type != ActionType::ACTION_SELECTION;
            });
            // A mark is the window's own: it knows.
            if (before != after && op != 'S') {
                EXPECT_TRUE(told > toldBefore || stepHeard) << c.name << " (" << c.ops << "): '" << op
                                                            << "' at " << i << " changed the answer unheard";
            }
        }
        EXPECT_EQ(got, c.saved) << c.name << " (" << c.ops << ")";
    }
}

namespace {

// A step of a given kind that changes nothing but is kept (Undo and Redo do nothing).
class KindedStep : public Action {
public:
    explicit KindedStep(ActionType::Enum kind) : Action(kind) {}
    void Undo() override {}
    void Redo() override {}
    void OnAdded() const override {}
    ActionType::Enum GetType() const override { return mType; }
    int GetLayerId() const override { return -1; }
    bool CanMerge(const Action*) const override { return false; }
    void Merge(Action*) override {}
    bool HasChanges() const override { return true; }
};

} // namespace

// What Undo and Redo would take, as the window names it: a step each way or none, its kind (a group by
// its first child that is not a selection), a stroke not recorded yet, and readings that grow in order.
TEST(ActionsTest, TheStepStateNamesWhatUndoAndRedoTake)
{
    Document doc;
    Actions actions;
    std::atomic<int> told{0};
    actions.AddStepsCallback(kAnyThread, [&told] { ++told; });
    std::uint64_t lastSerial = 0;
    const auto read = [&] {
        const Actions::StepState s = actions.GetStepState();
        EXPECT_GT(s.serial, lastSerial) << "a reading must come after the one before";
        lastSerial = s.serial;
        return s;
    };

    Actions::StepState s = read();
    EXPECT_FALSE(s.canUndo);
    EXPECT_FALSE(s.canRedo);

    int before = told;
    ASSERT_TRUE(actions.Add(new AddToValue(doc, 0, 5)));
    EXPECT_GT(told, before) << "a recorded step tells the listeners";
    s = read();
    EXPECT_TRUE(s.canUndo);
    EXPECT_FALSE(s.canRedo);
    EXPECT_EQ(s.undoType, ActionType::ACTION_CHANGE_PARAMETER);

    // A group is named by what it does, not by the selection it began with.
    actions.BeginMultiAction();
    ASSERT_TRUE(actions.Add(new KindedStep(ActionType::ACTION_SELECTION)));
    ASSERT_TRUE(actions.Add(new KindedStep(ActionType::ACTION_COLLAPSE_LAYER)));
    actions.EndMultiAction();
    s = read();
    EXPECT_EQ(s.undoType, ActionType::ACTION_COLLAPSE_LAYER);
    EXPECT_EQ(s.undoable, 2);

    before = told;
    ASSERT_NE(actions.Undo(), nullptr);
    EXPECT_GT(told, before) << "an undo tells the listeners";
    s = read();
    EXPECT_TRUE(s.canUndo);
    EXPECT_TRUE(s.canRedo);
    EXPECT_EQ(s.undoType, ActionType::ACTION_CHANGE_PARAMETER);
    EXPECT_EQ(s.redoType, ActionType::ACTION_COLLAPSE_LAYER);

    ASSERT_NE(actions.Undo(), nullptr);
    s = read();
    EXPECT_FALSE(s.canUndo);
    EXPECT_TRUE(s.canRedo);
    EXPECT_EQ(s.undoable, 0);
    EXPECT_EQ(s.redoType, ActionType::ACTION_CHANGE_PARAMETER);

    before = told;
    ASSERT_NE(actions.Redo(), nullptr);
    EXPECT_GT(told, before) << "a redo tells the listeners";

    // A stroke on the layer whose step is not recorded yet: Undo takes it, and its step will cut the tail.
    actions.SetChangePending(true);
    s = read();
    EXPECT_TRUE(s.canUndo);
    EXPECT_FALSE(s.canRedo);
    EXPECT_EQ(s.undoType, ActionType::ACTION_BRUSH_STROKE_BITMAP);
    actions.SetChangePending(false);

    before = told;
    actions.Clear();
    EXPECT_GT(told, before) << "a cleared history tells the listeners";
    s = read();
    EXPECT_FALSE(s.canUndo);
    EXPECT_FALSE(s.canRedo);
}
