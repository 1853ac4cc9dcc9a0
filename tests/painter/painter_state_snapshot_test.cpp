// The painter restrictions captured where work is handed over and applied around it: each one that was in
// force is mirrored exactly once, one that was not is left alone.

#include "painter_test_support.h"

#include "actions/actions.h"
#include "painter/painter_state_snapshot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace painter_test;

TEST(PainterStateSnapshot, MirrorsOnlyTheRestrictionsInForceAtTheCapture)
{
    set_engine_setting("CPP");
    PainterAquarelle painter;
    setup_local(painter, 64, 48);
    Actions* actions = painter.GetActions();
    struct Case {
        bool recordingBlocked;
        bool drawingForbidden;
    };
    for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        SCOPED_TRACE(testing::Message()
                     << "blocked " << c.recordingBlocked << " forbidden " << c.drawingForbidden);
        if (c.recordingBlocked)
            actions->CreateNewActions(false);
        if (c.drawingForbidden)
            painter.ChangeCanDrawCounter(false);
        PainterStateSnapshot state(&painter);
        // The caller's region ends before the work runs.
        if (c.recordingBlocked)
            actions->CreateNewActions(true);
        if (c.drawingForbidden)
            painter.ChangeCanDrawCounter(true);
        EXPECT_EQ(state.IsRecordingEnabled(), !c.recordingBlocked);
        EXPECT_EQ(state.IsDrawingEnabled(), !c.drawingForbidden);

        state.Block();
        EXPECT_EQ(state.GetDepth(), 1);
        EXPECT_EQ(actions->IsRecordingBlocked(), c.recordingBlocked);
        EXPECT_EQ(painter.CanDraw(), !c.drawingForbidden);
        state.Unblock();
        EXPECT_EQ(state.GetDepth(), 0);
        EXPECT_FALSE(actions->IsRecordingBlocked());
        EXPECT_TRUE(painter.CanDraw());
    }
}

TEST(PainterStateSnapshot, WithoutPainterOrHistoryNothingIsRestricted)
{
    PainterStateSnapshot none(nullptr);
    EXPECT_TRUE(none.IsRecordingEnabled());
    EXPECT_TRUE(none.IsDrawingEnabled());
    none.Block();
    none.Unblock();
    EXPECT_EQ(none.GetDepth(), 0);

    // A painter before its core set-up has no history: recording counts as enabled.
    PainterAquarelle painter;
    painter.ChangeCanDrawCounter(false);
    PainterStateSnapshot state(&painter);
    painter.ChangeCanDrawCounter(true);
    EXPECT_TRUE(state.IsRecordingEnabled());
    EXPECT_FALSE(state.IsDrawingEnabled());
    state.Block();
    EXPECT_FALSE(painter.CanDraw());
    state.Unblock();
    EXPECT_TRUE(painter.CanDraw());
}

// A block another thread holds at the capture is that thread's own work (the painter inside an undo or a
// dry while the window hands it a command): it does not travel, and the work handed over is recorded.
// The handing thread's own block still does, also while another thread holds one too.
TEST(PainterStateSnapshot, TakesOnlyTheHandingThreadsRecordingBlock)
{
    set_engine_setting("CPP");
    PainterAquarelle painter;
    setup_local(painter, 64, 48);
    Actions* actions = painter.GetActions();
    for (const bool ownBlock : {false, true}) {
        SCOPED_TRACE(testing::Message() << "own block " << ownBlock);
        std::atomic<int> other{0};
        std::thread holder([&] {
            Actions_CreateNewActions_ScopedGuard quiet(actions);
            other.store(1);
            while (other.load() == 1)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        while (other.load() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(actions->IsRecordingBlocked());
        EXPECT_FALSE(actions->IsRecordingBlockedHere());
        std::unique_ptr<PainterStateSnapshot> state;
        {
            std::unique_ptr<Actions_CreateNewActions_ScopedGuard> mine;
            if (ownBlock)
                mine = std::make_unique<Actions_CreateNewActions_ScopedGuard>(actions);
            EXPECT_EQ(actions->IsRecordingBlockedHere(), ownBlock);
            state = std::make_unique<PainterStateSnapshot>(&painter);
        }
        other.store(2);
        holder.join();
        EXPECT_EQ(state->IsRecordingEnabled(), !ownBlock);
        EXPECT_FALSE(actions->IsRecordingBlocked());
        state->Block();
        EXPECT_EQ(actions->IsRecordingBlocked(), ownBlock);
        state->Unblock();
        EXPECT_FALSE(actions->IsRecordingBlocked());
        EXPECT_FALSE(actions->IsRecordingBlockedHere());
    }
}
