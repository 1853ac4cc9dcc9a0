/*
 * Checks the undo record for a panel that edits either a gradient or a basic colour, first alone
 * and then inside a real history. Two helpers repeat the panel's sequence of storing before,
 * changing, storing after and adding, so consecutive calls can merge in the history. Undo and redo
 * write back through GradientUndoTarget, which a fake panel implements with plain values that the
 * tests compare.
 */
#include "actions/action_change_gradient.h"
#include "actions/actions.h"
#include "model/colors/gradient.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct GradientPanelFake : GradientUndoTarget {
    Gradient gradient{QColor(0, 0, 0, 0)};
    QColor color{255, 0, 0};
    int gradientSets = 0;
    void SetGradientWithoutUndo(const Gradient& g) override
    {
        gradient.Assign(g);
        ++gradientSets;
    }
    void SetBasicColorWithoutUndo(const QColor& c) override { color = c; }
};

struct GradientHistory {
    GradientHistory()
    {
        ActionsMemoryStatus calm;
        // Reports a fixed value in place of the machine's physical memory, so the history in these
        // tests does not depend on the computer they run on.
        calm.totalPhysical = [] { return std::uint64_t(0); };
        actions.SetMemoryStatus(calm);
    }
    Actions actions;
};

// The panel's way of changing its gradient: record before, change, record after, add.
bool gradient_change(Actions& actions, GradientPanelFake& panel, int stop, const QColor& c)
{
    // The flag true makes this a gradient record; color_change() passes false for a colour record.
    // HasChanges() looks at the stored pair that belongs to the flag.
    auto action = std::make_unique<ActionChangeGradient>(&panel, true);
    action->StoreGradientBefore(panel.gradient);
    panel.gradient.SetStopColor(stop, c);
    action->StoreGradientAfter(panel.gradient);
    return actions.Add(std::move(action));
}

bool color_change(Actions& actions, GradientPanelFake& panel, const QColor& c)
{
    auto action = std::make_unique<ActionChangeGradient>(&panel, false);
    action->StoreColorBefore(panel.color);
    panel.color = c;
    action->StoreColorAfter(panel.color);
    return actions.Add(std::move(action));
}

} // namespace

TEST(ActionChangeGradient, HasChangesTable)
{
    GradientPanelFake panel;
    ActionChangeGradient named(&panel, true);
    Gradient a(QColor(0, 0, 0, 0)), b(QColor(0, 0, 0, 0));
    b.mName = "other name";
    named.StoreGradientBefore(a);
    // With the before side alone there is nothing to compare, so the record counts as unchanged.
    EXPECT_FALSE(named.HasChanges());
    named.StoreGradientAfter(b);
    EXPECT_FALSE(named.HasChanges()) << "names are not compared";
    b.SetStopEnabled(3, false);
    named.StoreGradientAfter(b); // replaces the earlier copy
    EXPECT_TRUE(named.HasChanges());
    EXPECT_FALSE(named.GetGradientAfter()->mStopEnabled[3]);

    ActionChangeGradient color(&panel, false);
    // The two sides may be stored in either order: blue alone gives no change, blue and blue gives
    // none, and red to blue gives one.
    color.StoreColorAfter(Qt::blue);
    EXPECT_FALSE(color.HasChanges());
    color.StoreColorBefore(Qt::blue);
    EXPECT_FALSE(color.HasChanges());
    color.StoreColorBefore(Qt::red);
    EXPECT_TRUE(color.HasChanges());

    // A change of kind mixes the two pairs: the old side is a colour and the new side a gradient.
    // It counts as a change once both are stored, without comparing them.
    ActionChangeGradient kind(&panel, true);
    kind.SetKindChanged(true);
    kind.StoreColorBefore(Qt::red);
    EXPECT_FALSE(kind.HasChanges());
    kind.StoreGradientAfter(a);
    EXPECT_TRUE(kind.HasChanges());
    // Merging is refused in both directions between gradient and colour records, and also into a
    // gradient record from one that changed the kind.
    EXPECT_FALSE(named.CanMerge(&color));
    EXPECT_FALSE(color.CanMerge(&named));
    EXPECT_FALSE(named.CanMerge(&kind));
    EXPECT_EQ(named.GetType(), ActionType::ACTION_CHANGE_GRADIENT);
    EXPECT_EQ(named.GetLayerId(), -1);
}

TEST(ActionChangeGradient, MergedGradientChangesUndoTogether)
{
    GradientHistory h;
    GradientPanelFake panel;
    const Gradient start = panel.gradient;
    ASSERT_TRUE(gradient_change(h.actions, panel, 2, QColor(1, 2, 3)));
    gradient_change(h.actions, panel, 5, QColor(4, 5, 6));
    // The second change merged into the first, so one entry spans both stops: its before side is
    // the state ahead of stop 2 and its after side the state behind stop 5.
    EXPECT_EQ(h.actions.GetCount(), 1);
    const Gradient end = panel.gradient;
    h.actions.Undo();
    EXPECT_TRUE(panel.gradient.EqualsIgnoringName(start));
    h.actions.Redo();
    EXPECT_TRUE(panel.gradient.EqualsIgnoringName(end));
}

TEST(ActionChangeGradient, ColourChangeBackToTheStartLeavesNoEntry)
{
    GradientHistory h;
    GradientPanelFake panel;
    ASSERT_TRUE(color_change(h.actions, panel, QColor(0, 255, 0)));
    // The first record goes from red to green and this one from green to red. Merged they go from
    // red to red, which is no change, so the entry itself is removed.
    color_change(h.actions, panel, QColor(255, 0, 0));
    EXPECT_EQ(h.actions.GetCount(), 0);
    ASSERT_TRUE(color_change(h.actions, panel, QColor(0, 0, 9)));
    gradient_change(h.actions, panel, 1, QColor(7, 7, 7));
    EXPECT_EQ(h.actions.GetCount(), 2) << "a gradient record does not merge into a colour record";
    h.actions.Undo();
    h.actions.Undo();
    // The first undo takes back the gradient and the second the colour, from (0, 0, 9) to the red
    // the panel started with.
    EXPECT_EQ(panel.color, QColor(255, 0, 0));
}
