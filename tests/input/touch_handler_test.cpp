#include "input/touch_handler.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTest>
#include <QTouchDevice>
#include <QTouchEvent>

#include <memory>
#include <string>
#include <vector>

namespace {

using test_support::wait_until;

// The handler with its callbacks writing a log: "press", "move", "release", "cancel", "multi".
struct Recorder {
    explicit Recorder(QTouchDevice::DeviceType type)
    {
        device.setType(type);
        handler.onPress = [this](QTouchEvent*) { log.push_back("press"); };
        handler.onMove = [this](QTouchEvent*) { log.push_back("move"); };
        handler.onRelease = [this](QTouchEvent*) { log.push_back("release"); };
        handler.onCancel = [this](QTouchEvent*) { log.push_back("cancel"); };
        handler.onMultiTouch = [this]() { log.push_back("multi"); };
    }
    bool Touch(QEvent::Type type, std::vector<QPointF> points, QPointF start = QPointF(100, 100),
               bool restart = false)
    {
        QList<QTouchEvent::TouchPoint> list;
        for (std::size_t i = 0; i < points.size(); ++i) {
            QTouchEvent::TouchPoint t{int(i)};
            t.setPos(points[i]);
            t.setStartPos(i == 0 ? start : points[i]);
            t.setState(type == QEvent::TouchEnd ? Qt::TouchPointReleased : Qt::TouchPointMoved);
            list.append(t);
        }
        QTouchEvent e(type, &device, Qt::NoModifier, Qt::TouchPointMoved, list);
        return handler.HandleTouchEvent(&e, restart);
    }
    bool Mouse(QEvent::Type type, Qt::MouseButton button)
    {
        QMouseEvent e(type, QPointF(10, 10), button, type == QEvent::MouseButtonPress ? button : Qt::NoButton,
                      Qt::NoModifier);
        return handler.HandleTouchEvent(&e, false);
    }
    std::string Log() const
    {
        std::string s;
        for (const std::string& l : log)
            s += (s.empty() ? "" : " ") + l;
        return s;
    }
    QTouchDevice device;
    TouchHandler handler;
    std::vector<std::string> log;
};

} // namespace

TEST(TouchHandler, TapOnAScreenPressesAndReleasesWithoutCommitting)
{
    Recorder r(QTouchDevice::TouchScreen);
    EXPECT_TRUE(r.Touch(QEvent::TouchBegin, {QPointF(100, 100)}));
    EXPECT_TRUE(r.handler.pressed);
    EXPECT_TRUE(r.Touch(QEvent::TouchEnd, {QPointF(100, 100)}));
    EXPECT_EQ(r.Log(), "press release");
    EXPECT_FALSE(r.handler.committed);
    // The synthesised release after the end belongs to the touch and resets it.
    EXPECT_TRUE(r.handler.touchActive);
    EXPECT_TRUE(r.Mouse(QEvent::MouseButtonRelease, Qt::LeftButton));
    EXPECT_FALSE(r.handler.touchActive);
    // A second end of the same sequence is swallowed without effect.
    EXPECT_TRUE(r.Touch(QEvent::TouchEnd, {QPointF(100, 100)}));
    EXPECT_EQ(r.Log(), "press release");
}

TEST(TouchHandler, WithoutTheSynthesisedReleaseTheGraceTimerResets)
{
    Recorder r(QTouchDevice::TouchScreen);
    r.Touch(QEvent::TouchBegin, {QPointF(100, 100)});
    r.Touch(QEvent::TouchEnd, {QPointF(100, 100)});
    EXPECT_TRUE(r.handler.touchActive);
    EXPECT_TRUE(wait_until([&] { return !r.handler.touchActive; }, 60000));
}

// Quick taps on a screen, the next one before the last one's grace for a release is over: each is a press
// and a release of its own, as a user dabbing with a finger expects.
TEST(TouchHandler, ATapInsideTheLastTapsReleaseGraceIsAPressOfItsOwn)
{
    Recorder r(QTouchDevice::TouchScreen);
    for (int tap = 0; tap < 3; ++tap) {
        const QPointF at(100 + 20 * tap, 100);
        EXPECT_TRUE(r.Touch(QEvent::TouchBegin, {at}, at));
        EXPECT_TRUE(r.Touch(QEvent::TouchEnd, {at}, at));
        EXPECT_TRUE(r.handler.releaseTimer.isActive());
    }
    EXPECT_EQ(r.Log(), "press release press release press release");
    EXPECT_FALSE(r.handler.committed);
}

TEST(TouchHandler, CommitByDistanceIsStrictlyMoreThan200Pixels)
{
    struct Case {
        double distance;
        bool committed;
    };
    for (const Case c : {Case{200.0, false}, Case{200.5, true}, Case{50.0, false}}) {
        Recorder r(QTouchDevice::TouchScreen);
        r.Touch(QEvent::TouchBegin, {QPointF(100, 100)});
        r.Touch(QEvent::TouchUpdate, {QPointF(100 + c.distance, 100)});
        EXPECT_EQ(r.handler.committed, c.committed) << c.distance;
        // A committed stroke keeps its finger: a second one only moves it on.
        r.Touch(QEvent::TouchUpdate, {QPointF(100 + c.distance, 100), QPointF(400, 400)});
        EXPECT_EQ(r.Log(), c.committed ? "press move move" : "press move cancel multi") << c.distance;
    }
}

TEST(TouchHandler, SecondFingerBeforeTheCommitHandsTheTouchToTheGesture)
{
    Recorder r(QTouchDevice::TouchScreen);
    r.Touch(QEvent::TouchBegin, {QPointF(100, 100)});
    r.Touch(QEvent::TouchUpdate, {QPointF(110, 100), QPointF(300, 300)});
    r.Touch(QEvent::TouchUpdate, {QPointF(120, 100), QPointF(320, 300)});
    r.Touch(QEvent::TouchEnd, {QPointF(120, 100)});
    EXPECT_EQ(r.Log(), "press cancel multi");
    EXPECT_TRUE(r.handler.multiTouch);
    EXPECT_FALSE(r.handler.pressed);
    // The gesture's mark outlives the touch a little, then clears.
    r.Mouse(QEvent::MouseButtonRelease, Qt::LeftButton);
    EXPECT_TRUE(wait_until([&] { return !r.handler.multiTouch; }, 60000));
}

TEST(TouchHandler, HeldFingerCommitsAfterItsDelay)
{
    Recorder r(QTouchDevice::TouchScreen);
    r.Touch(QEvent::TouchBegin, {QPointF(100, 100)});
    ASSERT_TRUE(wait_until([&] { return r.handler.committed; }, 60000));
    r.Touch(QEvent::TouchUpdate, {QPointF(101, 100), QPointF(300, 300)});
    EXPECT_EQ(r.Log(), "press move");
    // An update without points still moves.
    r.Touch(QEvent::TouchUpdate, {});
    EXPECT_EQ(r.Log(), "press move move");
}

TEST(TouchHandler, TouchpadStrokesStartWithAClickInsideTheTouchWindow)
{
    Recorder r(QTouchDevice::TouchPad);
    r.Touch(QEvent::TouchBegin, {QPointF(100, 100)});
    r.Touch(QEvent::TouchUpdate, {QPointF(110, 100)});
    EXPECT_EQ(r.Log(), "move");
    EXPECT_FALSE(r.Mouse(QEvent::MouseButtonPress, Qt::LeftButton));
    EXPECT_TRUE(r.handler.touchpadClickPending);
    r.Touch(QEvent::TouchUpdate, {QPointF(120, 100)});
    r.Touch(QEvent::TouchUpdate, {QPointF(130, 100)});
    // A touch end while pressed only waits for the button.
    r.Touch(QEvent::TouchEnd, {QPointF(130, 100)});
    EXPECT_EQ(r.Log(), "move press move");
    EXPECT_TRUE(r.Mouse(QEvent::MouseButtonRelease, Qt::LeftButton));
    EXPECT_EQ(r.Log(), "move press move release");
    EXPECT_FALSE(r.handler.touchActive);
}

TEST(TouchHandler, MouseButtonsOutsideATouch)
{
    Recorder r(QTouchDevice::TouchScreen);
    // A press with no touch: the mouse holds a button, and a release gives it back to the owner.
    EXPECT_FALSE(r.Mouse(QEvent::MouseButtonPress, Qt::LeftButton));
    EXPECT_TRUE(r.handler.mouseButtonHeld);
    EXPECT_FALSE(r.Mouse(QEvent::MouseButtonRelease, Qt::RightButton));
    EXPECT_FALSE(r.handler.mouseButtonHeld);
    EXPECT_FALSE(r.Mouse(QEvent::MouseButtonRelease, Qt::LeftButton));
    EXPECT_TRUE(r.log.empty());
    // A touch pad sequence that begins while the mouse holds a button produces moves, no press.
    Recorder pad(QTouchDevice::TouchPad);
    pad.Mouse(QEvent::MouseButtonPress, Qt::LeftButton);
    pad.Touch(QEvent::TouchBegin, {QPointF(100, 100)});
    pad.Touch(QEvent::TouchUpdate, {QPointF(110, 100)});
    EXPECT_EQ(pad.Log(), "move");
}

TEST(TouchHandler, TakingOverASequenceReportsThePressAtOnce)
{
    Recorder r(QTouchDevice::TouchPad);
    QMouseEvent m(QEvent::MouseMove, QPointF(1, 1), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    EXPECT_FALSE(r.handler.HandleTouchEvent(&m, true));
    EXPECT_TRUE(r.Touch(QEvent::TouchUpdate, {QPointF(120, 100)}, QPointF(100, 100), true));
    EXPECT_EQ(r.Log(), "press");
    // Another device while this sequence is open is swallowed.
    QTouchDevice other;
    other.setType(QTouchDevice::TouchScreen);
    QTouchEvent e(QEvent::TouchUpdate, &other, Qt::NoModifier, Qt::TouchPointMoved, {});
    EXPECT_TRUE(r.handler.HandleTouchEvent(&e, false));
    EXPECT_EQ(r.Log(), "press");
}

TEST(TouchHandler, CancelledSequenceLeavesNothingStuck)
{
    struct Case {
        const char* name;
        QTouchDevice::DeviceType type;
        bool twoFingers;
        const char* log;
    };
    const Case cases[] = {
        {"screen stroke", QTouchDevice::TouchScreen, false, "press move cancel"},
        {"screen gesture", QTouchDevice::TouchScreen, true, "press cancel multi"},
        {"pad moves", QTouchDevice::TouchPad, false, "move"},
    };
    for (const Case& c : cases) {
        Recorder r(c.type);
        r.Touch(QEvent::TouchBegin, {QPointF(100, 100)});
        if (c.twoFingers)
            r.Touch(QEvent::TouchUpdate, {QPointF(110, 100), QPointF(300, 300)});
        else
            r.Touch(QEvent::TouchUpdate, {QPointF(110, 100)});
        EXPECT_TRUE(r.Touch(QEvent::TouchCancel, {}));
        EXPECT_EQ(r.Log(), c.log) << c.name;
        EXPECT_FALSE(r.handler.pressed) << c.name;
        EXPECT_FALSE(r.handler.multiTouch) << c.name;
        EXPECT_FALSE(r.handler.touchActive) << c.name;
        EXPECT_FALSE(r.handler.committed) << c.name;
        EXPECT_EQ(r.handler.device, nullptr) << c.name;
        // The next sequence starts afresh: a touch end of the cancelled one is swallowed and a new
        // stroke presses and releases as usual.
        r.log.clear();
        r.Touch(QEvent::TouchEnd, {QPointF(110, 100)});
        EXPECT_TRUE(r.log.empty()) << c.name;
        r.device.setType(QTouchDevice::TouchScreen);
        r.Touch(QEvent::TouchBegin, {QPointF(100, 100)});
        r.Touch(QEvent::TouchEnd, {QPointF(100, 100)});
        EXPECT_EQ(r.Log(), "press release") << c.name;
    }
}

TEST(TouchHandler, AnEarlierPressNeverCommitsALaterStroke)
{
    Recorder r(QTouchDevice::TouchScreen);
    // A quick tap arms a check; the next stroke starts 150 ms later, so the tap's check fires 100 ms
    // into it.
    r.Touch(QEvent::TouchBegin, {QPointF(100, 100)});
    r.Touch(QEvent::TouchEnd, {QPointF(100, 100)});
    r.Mouse(QEvent::MouseButtonRelease, Qt::LeftButton);
    QTest::qWait(150);
    QElapsedTimer sinceStroke;
    sinceStroke.start();
    r.Touch(QEvent::TouchBegin, {QPointF(100, 100)});
    QTest::qWait(170); // past the tap's check, short of this stroke's own
    if (sinceStroke.elapsed() >= TouchHandler::kCommitDelayMs - 10)
        GTEST_SKIP() << "the machine was too slow to land between the two checks";
    EXPECT_FALSE(r.handler.committed);
    r.Touch(QEvent::TouchUpdate, {QPointF(105, 100), QPointF(300, 300)});
    EXPECT_EQ(r.Log(), "press release press cancel multi");
}

TEST(TouchHandler, DestroyedWhileItsTimersRunCallsNothing)
{
    QTouchDevice device;
    device.setType(QTouchDevice::TouchScreen);
    auto log = std::make_shared<std::vector<std::string>>();
    auto touch = [&](TouchHandler& handler) {
        QTouchEvent::TouchPoint t{0};
        t.setPos(QPointF(5, 5));
        t.setStartPos(QPointF(5, 5));
        QTouchEvent e(QEvent::TouchBegin, &device, Qt::NoModifier, Qt::TouchPointPressed, {t});
        handler.HandleTouchEvent(&e, false);
    };
    {
        // A held finger starts the commit delay; the handler goes before it runs out.
        TouchHandler handler;
        handler.onPress = [log](QTouchEvent*) { log->push_back("press"); };
        handler.onRelease = [log](QTouchEvent*) { log->push_back("release"); };
        handler.onCancel = [log](QTouchEvent*) { log->push_back("cancel"); };
        touch(handler);
    }
    const std::vector<std::string> atDestruction = *log;
    // One made and destroyed before any callback was set.
    {
        TouchHandler bare;
    }
    QTest::qWait(700);
    EXPECT_EQ(*log, atDestruction);
}
