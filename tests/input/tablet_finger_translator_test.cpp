/*
 * Checks how finger packets from a tablet become Qt touch events. TabletFingerTranslator turns one
 * packet into at most one event and remembers the target and the earlier positions, so the packets
 * of a test form a sequence and their order matters. TabletController sits above it: it keeps the
 * devices, the registered widgets and the callbacks, and takes packets from another thread. A fake
 * environment supplies the cursor, the screen and the choice of receiver, so the tests need
 * neither a tablet nor real windows.
 */
#include "input/tablet_controller.h"
#include "input/tablet_finger_translator.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QTouchDevice>
#include <QTouchEvent>

#include <thread>

namespace {

// A screen of 1920 x 1080 at the origin; the receiver holds the cursor when its rectangle does.
struct FakeFingerEnvironment : TabletFingerEnvironment {
    QPoint CursorPos() const override { return cursor; }
    QRect ScreenRect(const std::vector<QObject*>&) const override { return QRect(0, 0, 1920, 1080); }
    QObject* ChooseTarget(const std::vector<QObject*>& receivers, QPoint c) const override
    {
        // A popup wins over every registered receiver, without regard to the cursor.
        if (popup)
            return popup;
        for (QObject* r : receivers)
            if (area.contains(c))
                return r;
        return nullptr;
    }
    // Local coordinates are global ones minus (100, 50), the top left corner of the receiver.
    QPointF MapFromGlobal(QObject*, QPointF p) const override { return p - QPointF(area.topLeft()); }
    // A fixed value that is not the default, so that a test can see that the modifiers were really
    // asked for.
    Qt::KeyboardModifiers Modifiers() const override { return Qt::ShiftModifier; }
    QPoint cursor{400, 300};
    QRect area{100, 50, 1000, 800};
    QObject* popup = nullptr;
};

// Builds one contact. The tests use state 1 for a finger going down, 2 for one that stays down and
// 3 for one that lifts.
TabletFinger finger(int id, float x, float y, int state, bool confident = true)
{
    TabletFinger f;
    f.id = id;
    f.x = x;
    f.y = y;
    f.state = state;
    f.confident = confident;
    return f;
}

struct Fingers {
    std::optional<TabletTouchEvent> Send(int frame, std::vector<TabletFinger> f)
    {
        TabletFingerPacket p;
        p.frame = frame;
        p.fingers = std::move(f);
        return translator.Translate(device, p, {&receiver}, env);
    }
    // Id, type and number of fingers. Type 1 is a display, which reports positions in pixels; type
    // 0 is a pad, which reports fractions of its surface.
    TabletDeviceInfo device{3, 1, 10};
    FakeFingerEnvironment env;
    QObject receiver;
    TabletFingerTranslator translator;
};

} // namespace

TEST(TabletFingerTranslator, DisplaySequenceBeginsMovesAndEnds)
{
    Fingers t;
    auto begin = t.Send(1, {finger(7, 960, 540, 1), finger(2, 480, 270, 1)});
    ASSERT_TRUE(begin);
    EXPECT_EQ(begin->type, QEvent::TouchBegin);
    EXPECT_EQ(begin->target, &t.receiver);
    EXPECT_EQ(begin->states, Qt::TouchPointStates(Qt::TouchPointPressed));
    EXPECT_EQ(begin->modifiers, Qt::ShiftModifier);
    ASSERT_EQ(begin->points.size(), 2);
    EXPECT_EQ(begin->points[0].id(), 2); // sorted by id
    EXPECT_EQ(begin->points[0].screenPos(), QPointF(480, 270));
    // (480, 270) on the screen less the receiver's corner (100, 50). The normalized position below
    // is taken from the screen size: 960 / 1920 and 540 / 1080.
    EXPECT_EQ(begin->points[0].pos(), QPointF(380, 220));
    EXPECT_EQ(begin->points[1].normalizedPos(), QPointF(0.5, 0.5));
    EXPECT_FALSE(t.translator.IsTouchPending());

    auto update = t.Send(2, {finger(2, 490, 280, 2), finger(7, 970, 550, 2)});
    ASSERT_TRUE(update);
    EXPECT_EQ(update->type, QEvent::TouchUpdate);
    EXPECT_EQ(update->states, Qt::TouchPointStates(Qt::TouchPointMoved));
    // The start position stays for the whole sequence, while the last position follows one packet
    // behind. Both are equal here, and they differ from the third packet on.
    EXPECT_EQ(update->points[0].startScreenPos(), QPointF(480, 270));
    EXPECT_EQ(update->points[0].lastScreenPos(), QPointF(480, 270));
    EXPECT_EQ(update->points[0].screenPos(), QPointF(490, 280));
    auto next = t.Send(3, {finger(2, 500, 280, 2), finger(7, 980, 550, 2)});
    EXPECT_EQ(next->points[0].lastScreenPos(), QPointF(490, 280));
    EXPECT_EQ(next->points[0].startScreenPos(), QPointF(480, 270));

    auto end = t.Send(4, {finger(2, 500, 280, 3), finger(7, 980, 550, 3)});
    ASSERT_TRUE(end);
    EXPECT_EQ(end->type, QEvent::TouchEnd);
    EXPECT_EQ(end->states, Qt::TouchPointStates(Qt::TouchPointReleased));
    // The target is dropped at the end, so the next sequence chooses its receiver anew.
    EXPECT_EQ(t.translator.GetTarget(), nullptr);
}

TEST(TabletFingerTranslator, PadFingersMapAboutTheCursorAnchor)
{
    Fingers t;
    t.device.type = 0;
    auto begin = t.Send(1, {finger(1, 0.5f, 0.5f, 1), finger(2, 0.75f, 0.5f, 1)});
    ASSERT_TRUE(begin);
    EXPECT_EQ(begin->points[0].screenPos(), QPointF(400, 300));
    // The first finger sits on the cursor at (400, 300), and the others keep their distance from
    // it, scaled to the screen: (0.75 - 0.5) * 1920 = 480, so 400 + 480 = 880. The normalized
    // position remains the raw pad value.
    EXPECT_EQ(begin->points[1].screenPos(), QPointF(880, 300));
    EXPECT_EQ(begin->points[1].normalizedPos(), QPointF(0.75, 0.5));
    // A single finger re-anchors: it is where the cursor is now.
    t.env.cursor = QPoint(600, 500);
    auto one = t.Send(2, {finger(1, 0.1f, 0.9f, 2)});
    EXPECT_EQ(one->points[0].screenPos(), QPointF(600, 500));
}

TEST(TabletFingerTranslator, LowConfidenceClosesTheSequence)
{
    {
        // In the first frame: nothing for the whole sequence, until the next first frame.
        Fingers t;
        EXPECT_FALSE(t.Send(1, {finger(1, 10, 10, 1, false)}));
        EXPECT_FALSE(t.Send(2, {finger(1, 20, 10, 2)}));
        EXPECT_FALSE(t.Send(3, {finger(1, 20, 10, 3)}));
        auto again = t.Send(1, {finger(1, 10, 10, 1)});
        ASSERT_TRUE(again);
        EXPECT_EQ(again->type, QEvent::TouchBegin);
    }
    {
        // Later: that packet ends the sequence although a finger is still down, and the rest is dropped.
        Fingers t;
        t.Send(1, {finger(1, 10, 10, 1)});
        // Finger 2 is the doubtful one, yet it ends the sequence for finger 1 as well.
        auto end = t.Send(2, {finger(1, 20, 10, 2), finger(2, 30, 10, 2, false)});
        ASSERT_TRUE(end);
        EXPECT_EQ(end->type, QEvent::TouchEnd);
        EXPECT_FALSE(t.Send(3, {finger(1, 30, 10, 2)}));
    }
}

TEST(TabletFingerTranslator, ReceiverIsChosenWhenTheCursorReachesIt)
{
    Fingers t;
    t.env.cursor = QPoint(5, 5); // outside the receiver
    EXPECT_FALSE(t.Send(1, {finger(1, 10, 10, 1)}));
    // The sequence has begun without a receiver, and the translator goes on looking for one with
    // each packet.
    EXPECT_TRUE(t.translator.IsTouchPending());
    t.env.cursor = QPoint(400, 300);
    // The finger is in state 2, not 1, but this is the first event that the receiver gets.
    auto late = t.Send(2, {finger(1, 20, 10, 2)});
    ASSERT_TRUE(late);
    EXPECT_EQ(late->type, QEvent::TouchBegin) << "the receiver must see the sequence begin";
    EXPECT_FALSE(t.translator.IsTouchPending());

    // A popup takes a new sequence wherever the cursor is.
    t.Send(3, {finger(1, 20, 10, 3)});
    QObject popup;
    t.env.popup = &popup;
    t.env.cursor = QPoint(5, 5);
    auto begin = t.Send(1, {finger(1, 10, 10, 1)});
    ASSERT_TRUE(begin);
    EXPECT_EQ(begin->target, &popup);
}

TEST(TabletFingerTranslator, PacketsWithoutFingers)
{
    Fingers t;
    // A first frame without fingers has no finger to anchor to, and must not read one.
    auto begin = t.Send(1, {});
    ASSERT_TRUE(begin);
    EXPECT_EQ(begin->type, QEvent::TouchBegin);
    EXPECT_TRUE(begin->points.isEmpty());
    // No finger is left down, so an empty packet also closes the sequence.
    auto end = t.Send(2, {});
    ASSERT_TRUE(end);
    EXPECT_EQ(end->type, QEvent::TouchEnd);
    EXPECT_EQ(t.translator.GetTarget(), nullptr);
}

namespace {

// Stands in for a widget and notes the type and the device of each touch event. Returning true
// marks the event as handled.
struct TouchSink : QObject {
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::TouchBegin || e->type() == QEvent::TouchUpdate ||
            e->type() == QEvent::TouchEnd) {
            auto* t = static_cast<QTouchEvent*>(e);
            types.push_back(e->type());
            devices.push_back(t->device());
            return true;
        }
        return QObject::event(e);
    }
    std::vector<QEvent::Type> types;
    std::vector<QTouchDevice*> devices;
};

} // namespace

TEST(TabletController, WithoutDevicesNothingIsEverPosted)
{
    TouchSink sink;
    TabletController c(std::make_unique<FakeFingerEnvironment>());
    c.RegisterWidget(&sink);
    int called = 0;
    c.AddFingerCallback([&](int, const TabletFingerPacket&) { ++called; });
    EXPECT_TRUE(c.GetDeviceIDs().empty());
    EXPECT_FALSE(c.IsAvailable());
    c.SetHitRect(QRect(0, 0, 10, 10), -1);
    TabletFingerPacket p;
    p.frame = 1;
    p.fingers = {finger(1, 10, 10, 1)};
    // Device 4 was never added, so its packet reaches neither the callback nor the widget.
    c.DeliverPacket(4, p);
    QCoreApplication::processEvents();
    EXPECT_TRUE(sink.types.empty());
    EXPECT_EQ(called, 0);
}

TEST(TabletController, PacketsFromAnotherThreadArriveAsTouchEvents)
{
    TouchSink sink;
    TabletController c(std::make_unique<FakeFingerEnvironment>());
    c.RegisterWidget(&sink);
    // Registering the same widget twice must not double its events; the count of three below would
    // show it.
    c.RegisterWidget(&sink);
    c.AddDevice({1, 1, 10});
    c.AddDevice({5, 0, 2});
    // The id is already taken, so the type and the finger count given here are ignored.
    c.AddDevice({5, 1, 7}); // known: nothing changes
    EXPECT_EQ(c.GetDeviceIDs(), (std::vector<int>{1, 5}));
    const QTouchDevice* screen = c.GetTouchDevice(1);
    const QTouchDevice* pad = c.GetTouchDevice(5);
    EXPECT_EQ(screen->name(), "Wacom MultiTouch 1");
    EXPECT_EQ(screen->type(), QTouchDevice::TouchScreen);
    EXPECT_EQ(pad->type(), QTouchDevice::TouchPad);
    EXPECT_EQ(pad->maximumTouchPoints(), 2);
    EXPECT_EQ(int(screen->capabilities()), 0x23);
    std::vector<int> heard;
    c.AddFingerCallback([&](int id, const TabletFingerPacket&) { heard.push_back(id); });

    std::thread runtime([&] {
        for (int frame = 1; frame <= 3; ++frame) {
            TabletFingerPacket p;
            p.frame = frame;
            // Frame 1 puts the finger down, frame 2 moves it and frame 3 lifts it.
            p.fingers = {finger(1, 400.0f + frame, 300, frame == 1 ? 1 : frame == 3 ? 3 : 2)};
            c.PostPacket(1, p);
        }
    });
    // The thread ends before this one handles any event, so PostPacket must not wait for delivery.
    // The packets are handled only when wait_until runs the event loop.
    runtime.join();
    ASSERT_TRUE(test_support::wait_until([&] { return sink.types.size() == 3; }, 60000));
    EXPECT_EQ(sink.types,
              (std::vector<QEvent::Type>{QEvent::TouchBegin, QEvent::TouchUpdate, QEvent::TouchEnd}));
    EXPECT_EQ(sink.devices[0], screen);
    EXPECT_EQ(heard, (std::vector<int>{1, 1, 1}));

    // A device that left: its late packets make nothing; it keeps its touch device for its return.
    c.RemoveDevice(1);
    TabletFingerPacket late;
    late.frame = 1;
    late.fingers = {finger(1, 10, 10, 1)};
    // Processing the pending events afterwards would bring out a touch event that had been posted
    // in spite of the removal.
    c.DeliverPacket(1, late);
    QCoreApplication::processEvents();
    EXPECT_EQ(sink.types.size(), 3u);
    c.AddDevice({1, 1, 10});
    // Compares pointers: the same QTouchDevice is used again, so a pointer kept from before the
    // removal stays valid.
    EXPECT_EQ(c.GetTouchDevice(1), screen);
}
