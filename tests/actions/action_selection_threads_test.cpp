// A selection's undo step is recorded in the GUI thread (SelectionOverlay::SetSelection) while the
// painter thread records its own steps over the memory budget, whose trim deletes the entries before
// the newest, among them the step the GUI thread looks at. Also run under ThreadSanitizer (tests/tsan).

#include "actions/action_selection.h"
#include "actions/actions.h"
#include "support/actions_memory_fakes.h"

#include <gtest/gtest.h>

#include <QPainterPath>

#include <atomic>
#include <thread>

namespace {

// A step as the painter thread records it at a stroke's end; it holds nothing shared.
class StrokeStep : public Action {
public:
    StrokeStep() : Action(ActionType::ACTION_BRUSH_STROKE_BITMAP) {}
    void Undo() override {}
    void Redo() override {}
    TAVRINE_ACTION_FIXED_SLOTS(ActionType::ACTION_BRUSH_STROKE_BITMAP)
};

QPainterPath rect_path(int x)
{
    QPainterPath p;
    p.addRect(QRectF(x, 10, 30, 20));
    return p;
}

} // namespace

TEST(ActionSelectionThreads, ASelectionIsRecordedWhileAnotherThreadTrimsTheHistory)
{
    Actions actions;
    actions.SetMemoryStatus(test_support::always_over_budget());
    const ActionSelection::ApplyPath apply = [](const QPainterPath&) {};

    std::atomic<bool> done{false};
    std::thread painter([&] {
        for (int round = 0; round < 5000; ++round)
            actions.Add(new StrokeStep());
        done.store(true);
    });
    int recorded = 0;
    while (!done.load()) {
        // Mergeable: a selection step the next one may fold into, current until the next stroke.
        ActionSelection::Record(&actions, rect_path(recorded % 100), rect_path(recorded % 100 + 1), true,
                                apply);
        ++recorded;
    }
    painter.join();
    EXPECT_GT(recorded, 0);

    // With the other thread quiet, a selection step that an undo or redo closed takes the next one again.
    actions.Clear();
    ActionSelection::Record(&actions, rect_path(0), rect_path(1), true, apply);
    actions.CloseCurrentAction();
    ActionSelection::Record(&actions, rect_path(1), rect_path(2), true, apply);
    ASSERT_EQ(actions.GetCount(), 1);
    auto* step = dynamic_cast<ActionSelection*>(actions.GetAction(0));
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->GetPathBefore(), rect_path(0));
    EXPECT_EQ(step->GetPathAfter(), rect_path(2));
}
