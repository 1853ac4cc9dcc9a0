// A selection move given up undoes its cut in the painter thread, while the GUI thread goes on recording
// its own steps (a selection, an opacity change) over the memory budget, whose trim deletes every entry
// before the newest. Also run under ThreadSanitizer (tests/tsan).

#include "painter_test_support.h"

#include "actions/actions.h"
#include "painter/selection_move_cancel.h"
#include "support/actions_memory_fakes.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

using namespace painter_test;

namespace {

// Waits in the painter thread without turning its event loop, which would run the queued jobs inside.
void spin_until(const std::atomic<bool>& flag)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!flag.load() && std::chrono::steady_clock::now() < limit)
        std::this_thread::yield();
}

// What the steps saw: shared with them, outliving them.
struct Seen {
    std::atomic<int> cutsUndone{0};
    std::atomic<int> guiStepsUndone{0};
    std::atomic<bool> undoing{false};
    std::atomic<bool> guiRecorded{true};
};

// The cut, as the move records it into its group; its undo can wait until the GUI thread has recorded.
class CutStep : public Action {
public:
    explicit CutStep(std::shared_ptr<Seen> seen) : Action(ActionType::ACTION_BRUSH_STROKE_BITMAP), mSeen(seen)
    {
    }
    void Undo() override
    {
        mSeen->undoing.store(true);
        spin_until(mSeen->guiRecorded);
        mSeen->cutsUndone.fetch_add(1);
    }
    void Redo() override {}
    TAVRINE_ACTION_FIXED_SLOTS(ActionType::ACTION_BRUSH_STROKE_BITMAP)

private:
    std::shared_ptr<Seen> mSeen;
};

// A step as the GUI thread records it; it must never be undone here.
class GuiStep : public Action {
public:
    explicit GuiStep(std::shared_ptr<Seen> seen) : Action(ActionType::ACTION_SELECTION), mSeen(seen) {}
    void Undo() override { mSeen->guiStepsUndone.fetch_add(1); }
    void Redo() override {}
    TAVRINE_ACTION_FIXED_SLOTS(ActionType::ACTION_SELECTION)

private:
    std::shared_ptr<Seen> mSeen;
};

struct Rig {
    ThreadedPainter painter;
    Actions* actions = nullptr;
    int layerId = -1;

    bool Open()
    {
        set_engine_setting("CPP");
        if (!painter.InitializeSmall(120, 90))
            return false;
        actions = painter.painter->GetActions();
        return painter.Run([this] {
            painter.painter->StopPeriodicUpdate();
            actions->Clear();
            actions->SetMemoryStatus(test_support::always_over_budget());
            layerId = painter.painter->GetLayerManager()->GetCurrentLayerId();
        });
    }
    // The move's start in the painter thread: a group opened and the cut recorded into it, left open.
    std::uint64_t Cut(const std::shared_ptr<Seen>& seen)
    {
        std::uint64_t entry = 0;
        painter.Run([&] {
            actions->BeginMultiAction();
            actions->Add(new CutStep(seen));
            entry = actions->GetCurrentSerial();
        });
        return entry;
    }
    ~Rig()
    {
        if (actions)
            painter.Run([this] { actions->Clear(); });
    }
};

} // namespace

// The GUI thread records while the cut's undo runs: the group it undoes is out of the trim's reach, and
// the GUI's step stays recorded, current, and is not undone.
TEST(SelectionMoveCancelThreads, AStepRecordedWhileTheCutIsUndoneStaysAndFreesNothing)
{
    Rig rig;
    ASSERT_TRUE(rig.Open());
    auto seen = std::make_shared<Seen>();
    seen->guiRecorded.store(false);
    const std::uint64_t cut = rig.Cut(seen);
    ASSERT_NE(cut, 0u);

    selection_move_cancel(rig.painter.painter, cut, rig.layerId)();
    ASSERT_TRUE(test_support::wait_until([&] { return seen->undoing.load(); }, 60000));
    auto* gui = new GuiStep(seen);
    rig.actions->Add(gui);
    seen->guiRecorded.store(true);
    ASSERT_TRUE(rig.painter.Run([] {}));

    EXPECT_EQ(seen->cutsUndone.load(), 1);
    EXPECT_EQ(seen->guiStepsUndone.load(), 0);
    int count = -1;
    const Action* current = nullptr;
    bool redo = true;
    ASSERT_TRUE(rig.painter.Run([&] {
        count = rig.actions->GetCount();
        current = rig.actions->GetCurrentAction();
        redo = rig.actions->CanRedo();
    }));
    EXPECT_EQ(count, 1) << "the cut's group is gone, the GUI's step is there";
    EXPECT_EQ(current, gui);
    EXPECT_FALSE(redo);
}

// The GUI thread records before the painter thread takes the cancel up: the cut is no longer the current
// step and nothing is undone. Then both threads run free, many times over.
TEST(SelectionMoveCancelThreads, AStepRecordedBeforeTheCancelRunsIsNeverUndone)
{
    Rig rig;
    ASSERT_TRUE(rig.Open());
    auto seen = std::make_shared<Seen>();
    const std::uint64_t cut = rig.Cut(seen);
    ASSERT_NE(cut, 0u);

    // The painter thread is held until the GUI's step is in.
    std::atomic<bool> release{false};
    rig.painter.painter->ExecuteInPainterThread([&release] { spin_until(release); }, "");
    selection_move_cancel(rig.painter.painter, cut, rig.layerId)();
    auto* gui = new GuiStep(seen);
    rig.actions->Add(gui);
    release.store(true);
    ASSERT_TRUE(rig.painter.Run([] {}));
    EXPECT_EQ(seen->cutsUndone.load(), 0);
    EXPECT_EQ(seen->guiStepsUndone.load(), 0);
    const Action* current = nullptr;
    ASSERT_TRUE(rig.painter.Run([&] { current = rig.actions->GetCurrentAction(); }));
    EXPECT_EQ(current, gui);

    for (int round = 0; round < 200; ++round) {
        const std::uint64_t entry = rig.Cut(seen);
        ASSERT_NE(entry, 0u);
        selection_move_cancel(rig.painter.painter, entry, rig.layerId)();
        for (int i = 0; i < 3; ++i)
            rig.actions->Add(new GuiStep(seen));
        ASSERT_TRUE(rig.painter.Run([] {}));
    }
    EXPECT_EQ(seen->guiStepsUndone.load(), 0);
}
