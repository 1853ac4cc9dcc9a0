// The painter's undo history keeps free, beside its floor, what the next wet stroke on the open artwork
// takes at its peak: a history at its limit leaves room for the stroke instead of the kernel's end.

#include "painter_test_support.h"

#include "actions/actions.h"
#include "core/memory_status.h"
#include "model/layers/canvas.h"
#include "painter/artwork_memory.h"
#include "painter/brush_manager_aquarelle.h"

#include <gtest/gtest.h>

using namespace painter_test;

namespace {

// A step as the Layers panel records it; it holds nothing.
class PanelStep : public Action {
public:
    PanelStep() : Action(ActionType::ACTION_SELECTION) {}
    void Undo() override {}
    void Redo() override {}
    TAVRINE_ACTION_FIXED_SLOTS(ActionType::ACTION_SELECTION)
};

int undoable(Actions* actions)
{
    int n = 0;
    while (actions->CanUndo() && actions->Undo())
        ++n;
    return n;
}

} // namespace

TEST(PainterUndoRoom, OldStepsGoWhileTheNextStrokeWouldNotFit)
{
    set_engine_setting("CPP");
    ThreadedPainter rig;
    ASSERT_TRUE(rig.InitializeSmall(2000, 1500));
    const std::uint64_t floor = ActionsMemoryStatus::FreeMemoryFloor(get_total_physical_memory());
    const std::uint64_t stroke = ArtworkMemory::StrokeBytes(2000, 1500, EngineType::CPP);
    ASSERT_GT(stroke, std::uint64_t(100) << 20);
    struct Case {
        const char* name;
        std::uint64_t available;
        bool kept;
    };
    // Half the stroke's need above the floor: the floor alone would keep every step.
    const Case cases[] = {{"room for the stroke", floor + 2 * stroke, true},
                          {"the floor's room only", floor + stroke / 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int steps = 0;
        ASSERT_TRUE(rig.Run([&] {
            Actions* actions = rig.painter->GetActions();
            actions->Clear();
            set_available_physical_memory_for_test(floor + 4 * stroke);
            for (int i = 0; i < 5; ++i)
                actions->Add(new PanelStep());
            set_available_physical_memory_for_test(c.available);
            actions->Add(new PanelStep());
            set_available_physical_memory_for_test(std::nullopt);
            steps = undoable(actions);
        }));
        if (c.kept)
            EXPECT_EQ(steps, 6);
        else
            EXPECT_LT(steps, 6);
        EXPECT_GE(steps, 1) << "the step just taken stays";
    }
}

// A refusal shows the need rounded up and the free memory rounded down to a tenth of a GB: a need only
// just above the free memory never shows as the same figure (13.6 GB needed, 13.6 GB free).
TEST(ArtworkMemoryFigures, TheNeedRoundsUpAndTheFreeMemoryDown)
{
    struct Case {
        std::uint64_t need, free;
        std::uint64_t shownNeed, shownFree;
    };
    const Case cases[] = {
        {13'640'000'000u, 13'560'000'000u, 137, 135}, // 13.6 and 13.6 with the nearest tenth
        {13'600'000'001u, 13'600'000'000u, 137, 136}, // one byte apart
        {13'600'000'000u, 13'599'999'999u, 136, 135}, // a whole tenth needed
        {50'100'000'000u, 17'300'000'000u, 501, 173}, {1u, 0u, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.need) + " / " + std::to_string(c.free));
        EXPECT_EQ(ArtworkMemory::NeedTenthsOfGb(c.need), c.shownNeed);
        EXPECT_EQ(ArtworkMemory::FreeTenthsOfGb(c.free), c.shownFree);
        EXPECT_GT(ArtworkMemory::NeedTenthsOfGb(c.need), ArtworkMemory::FreeTenthsOfGb(c.free));
    }
}
