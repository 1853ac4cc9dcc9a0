// The event buffer and the main loop's drain: free and blocking records, one step per pass while a brush
// draws, the held release in drain-all mode, and the end of a pass when its last record is gone.

#include "painter_test_support.h"

#include "model/brushes/brush.h"
#include "painter/brush_manager_aquarelle.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace painter_test;

TEST(PainterEvents, BufferIdsOrderAndPrinting)
{
    EventsBuffer buffer;
    EXPECT_EQ(buffer.GetLastId(), EventsBuffer::kNoId);
    EventsBuffer::Event e(2, [] {});
    buffer.Push(e);
    EXPECT_EQ(e.id, EventsBuffer::kNoId) << "the caller's record keeps its id";
    buffer.Push(EventsBuffer::Event(1, [] {}));
    EXPECT_EQ(buffer.GetLastId(), 1u);
    EventsBuffer::Event out;
    ASSERT_TRUE(buffer.Pop(out));
    EXPECT_EQ(out.id, 0u);
    EXPECT_EQ(out.type, 2);
    std::ostringstream s;
    s << out;
    EXPECT_EQ(s.str().rfind("id:0 type:2 timestamp:", 0), 0u);
    buffer.Clear();
    EXPECT_TRUE(buffer.IsEmpty());
    buffer.Push(EventsBuffer::Event(1, [] {}));
    EXPECT_EQ(buffer.GetLastId(), 2u) << "Clear does not restart the ids";
}

namespace {

struct Drain {
    PainterAquarelle painter;
    std::vector<int> ran;
    Drain()
    {
        set_engine_setting("CPP");
        setup_local(painter);
        painter.MainLoop(); // the watercolour brush becomes active
    }
    void Push(int type, int tag)
    {
        painter.GetEventsBuffer().Push(EventsBuffer::Event(type, [this, tag] { ran.push_back(tag); }));
    }
    Brush* ActiveBrush() { return painter.GetToolManager()->mActiveBrush; }
};

} // namespace

TEST(PainterEvents, OneStepPerCallWhileDrawingAndFreeRecordsInBulkOtherwise)
{
    Drain d;
    ASSERT_NE(d.ActiveBrush(), nullptr);
    bool reached = false;
    for (int i = 0; i < 3; ++i)
        d.Push(EventsBuffer::Type::MOVE, i);
    EXPECT_FALSE(d.painter.ProcessEvents(false, d.painter.GetEventsBuffer().GetLastId(), &reached));
    EXPECT_EQ(d.ran, (std::vector<int>{0, 1, 2})) << "moves are free while nothing draws";
    EXPECT_TRUE(reached);

    d.ran.clear();
    d.ActiveBrush()->StartDrawing();
    for (int i = 0; i < 3; ++i)
        d.Push(EventsBuffer::Type::MOVE, i);
    reached = false;
    const std::uint32_t last = d.painter.GetEventsBuffer().GetLastId();
    EXPECT_TRUE(d.painter.ProcessEvents(false, last, &reached));
    EXPECT_EQ(d.ran, (std::vector<int>{0})) << "one move per call while drawing";
    EXPECT_FALSE(reached);
    d.ActiveBrush()->FinishDrawing();
    d.painter.GetEventsBuffer().Clear();

    // A press runs as the step, the tool switch and the tablet change after it as trailing free records.
    d.ran.clear();
    d.Push(EventsBuffer::Type::PRESS, 1);
    d.Push(EventsBuffer::Type::TOOL_SWITCH, 2);
    d.Push(EventsBuffer::Type::TABLET, 3);
    reached = false;
    EXPECT_TRUE(d.painter.ProcessEvents(false, d.painter.GetEventsBuffer().GetLastId(), &reached));
    EXPECT_EQ(d.ran, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(reached);
}

TEST(PainterEvents, DrainAllHoldsAReleaseOnce)
{
    Drain d;
    d.Push(EventsBuffer::Type::RELEASE, 7);
    bool reached = false;
    const std::uint32_t last = d.painter.GetEventsBuffer().GetLastId();
    EXPECT_FALSE(d.painter.ProcessEvents(true, last, &reached));
    EXPECT_TRUE(d.ran.empty());
    EXPECT_TRUE(d.painter.ProcessEvents(true, last, &reached));
    EXPECT_EQ(d.ran, (std::vector<int>{7}));
}

TEST(PainterEvents, AFailingRecordIsDroppedAndThePassGoesOn)
{
    Drain d;
    d.painter.GetEventsBuffer().Push(
        EventsBuffer::Event(EventsBuffer::Type::PRESS, [] { throw std::runtime_error("bad record"); }));
    d.Push(EventsBuffer::Type::PRESS, 5);
    SignalCount ends(&d.painter, &PainterQtInterface::MainLoopEnd);
    d.painter.MainLoop();
    EXPECT_EQ(d.ran, (std::vector<int>{5}));
    EXPECT_EQ(ends.count(), 1);
    EXPECT_TRUE(d.painter.GetEventsBuffer().IsEmpty());
}

TEST(PainterEvents, APassEndsWhenFinishDrawingDropsItsLastRecord)
{
    Drain d;
    d.ActiveBrush()->StartDrawing();
    // The first step finishes drawing, which empties the buffer: the pass must not wait for the rest.
    d.painter.GetEventsBuffer().Push(
        EventsBuffer::Event(EventsBuffer::Type::PRESS, [&d] { d.painter.FinishDrawing(); }));
    for (int i = 0; i < 3; ++i)
        d.Push(EventsBuffer::Type::MOVE, i);
    SignalCount ends(&d.painter, &PainterQtInterface::MainLoopEnd);
    d.painter.MainLoop();
    EXPECT_EQ(ends.count(), 1);
    EXPECT_TRUE(d.ran.empty());
}

// Ended from outside a pass (a layer command, Esc), a stroke first draws the moves already queued, one
// pass each; ended from inside a pass (above) it runs none.
TEST(PainterEvents, FinishDrawingOutsideAPassDrawsTheQueuedMovesFirst)
{
    Drain d;
    d.ActiveBrush()->StartDrawing();
    for (int i = 0; i < 3; ++i)
        d.Push(EventsBuffer::Type::MOVE, i);
    d.painter.FinishDrawing();
    EXPECT_EQ(d.ran, (std::vector<int>{0, 1, 2}));
    EXPECT_FALSE(d.ActiveBrush()->IsDrawing());
    EXPECT_TRUE(d.painter.GetEventsBuffer().IsEmpty());
}

TEST(PainterEvents, DeferredQueueRunsInOrderAndLaterWorkWaits)
{
    DelayedEvents q("mBeforeMainLoopEvents");
    EXPECT_EQ(q.GetLockName(), QString("DelayedEvents_mBeforeMainLoopEvents_mutex"));
    std::vector<int> order;
    q.Add([&] { order.push_back(1); }, false);
    q.Add(
        [&] {
            order.push_back(2);
            q.Add([&] { order.push_back(4); }, false); // next processing
            q.Add([&] { order.push_back(3); }, true);  // at once
        },
        false);
    q.Add([] { throw std::runtime_error("fails"); }, false);
    q.Add([&] { order.push_back(5); }, false);
    EXPECT_THROW(q.Process(), std::runtime_error);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(q.IsProcessing());
    q.Process();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 5, 4}));
}
