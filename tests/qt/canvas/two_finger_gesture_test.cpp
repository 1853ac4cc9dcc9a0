/*
 * Feeds hand-built touch events straight to two gesture recognizers, with no widget and no event
 * loop, and checks both the returned result and the state left in the gesture object. A small
 * harness per recognizer holds a device, the recognizer and one gesture, so consecutive sends on
 * one harness form one touch sequence and their order matters. Some state lives outside the
 * harnesses: the application settings, the DPI manager and the shut-out that one tablet's sequence
 * puts on other devices. Tests that touch these put them back or end the sequence, since later
 * tests run in the same process.
 */
#include "qt/canvas/two_finger_gesture.h"

#include "core/settings.h"
#include "qt/canvas/swipe_gesture.h"
#include "qt/widgets/dpi_manager.h"

#include <gtest/gtest.h>

#include <QLineF>
#include <QTouchDevice>
#include <QTouchEvent>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// One device with its own recognizer and gesture. Two of these in a test act as two devices
// touched at the same time, so whatever passes between them is shared by the recognizer instances.
struct Fingers {
    explicit Fingers(QTouchDevice::DeviceType type, const QString& name = QString())
    {
        device.setType(type);
        device.setName(name);
        // The gesture is not handed to Qt's gesture manager, so the harness owns it. The downcast
        // relies on create() returning the recognizer's own gesture type.
        gesture.reset(static_cast<TwoFingerTransformGesture*>(recognizer.create(nullptr)));
    }
    QGestureRecognizer::Result Send(QEvent::Type type, std::vector<QPointF> points,
                                    Qt::TouchPointStates states = Qt::TouchPointMoved)
    {
        QList<QTouchEvent::TouchPoint> list;
        for (std::size_t i = 0; i < points.size(); ++i) {
            // The index serves as the touch id, so a finger keeps its identity between sends only
            // if the points are passed in the same order.
            QTouchEvent::TouchPoint t{int(i)};
            t.setPos(points[i]);
            list.append(t);
        }
        // The states describe the event as a whole; the points' own states are not set. A press or
        // release is therefore visible to the recognizer only through this argument.
        QTouchEvent e(type, &device, Qt::NoModifier, states, list);
        return recognizer.recognize(gesture.get(), nullptr, &e);
    }
    QTouchDevice device;
    TwoFingerTransformGestureRecognizer recognizer;
    std::unique_ptr<TwoFingerTransformGesture> gesture;
};

} // namespace

TEST(TwoFingerTransformGesture, TrackpadSensitivityFactor)
{
    struct Case {
        int setting;
        float factor;
    };
    // Settings 1 to 100 map linearly onto 0.5 to 2.5: 30 gives 0.5 + 29 * 2 / 99 = 1.0858586.
    // Values outside that range are clamped to the nearer end, so 0 and -7 act as 1 and 150 acts
    // as 100.
    for (const Case c : {Case{1, 0.5f}, Case{30, 1.0858586f}, Case{100, 2.5f}, Case{0, 0.5f}, Case{150, 2.5f},
                         Case{-7, 0.5f}})
        EXPECT_NEAR(TwoFingerTransformGestureRecognizer::TrackpadFactor(c.setting), c.factor, 1e-6f)
            << c.setting;
}

TEST(TwoFingerTransformGesture, SegmentsFollowTwoFingersOnAScreen)
{
    Fingers f(QTouchDevice::TouchScreen);
    using R = QGestureRecognizer;
    EXPECT_EQ(f.Send(QEvent::TouchBegin, {QPointF(10, 10)}, Qt::TouchPointPressed), R::MayBeGesture);
    EXPECT_EQ(f.gesture->startLine, QLineF());
    // An update without points keeps the sequence open, whereas one with a single finger cancels
    // it.
    EXPECT_EQ(f.Send(QEvent::TouchUpdate, {}), R::MayBeGesture);
    EXPECT_EQ(f.Send(QEvent::TouchUpdate, {QPointF(10, 10)}), R::CancelGesture);
    // The first two-finger update starts the segment, the next one moves it.
    EXPECT_EQ(f.Send(QEvent::TouchUpdate, {QPointF(100, 100), QPointF(200, 100)}), R::MayBeGesture);
    EXPECT_EQ(f.gesture->startLine, QLineF(100, 100, 200, 100));
    EXPECT_FALSE(f.gesture->startPending);
    EXPECT_EQ(f.Send(QEvent::TouchUpdate, {QPointF(90, 100), QPointF(230, 120)}), R::TriggerGesture);
    EXPECT_EQ(f.gesture->currentLine, QLineF(90, 100, 230, 120));
    // A third finger on a screen does not restart; lifting one of three does.
    EXPECT_EQ(f.Send(QEvent::TouchUpdate, {QPointF(90, 100), QPointF(230, 120), QPointF(5, 5)},
                     Qt::TouchPointMoved | Qt::TouchPointPressed),
              R::TriggerGesture);
    EXPECT_FALSE(f.gesture->startPending);
    EXPECT_EQ(f.Send(QEvent::TouchUpdate, {QPointF(90, 100), QPointF(230, 120), QPointF(5, 5)},
                     Qt::TouchPointMoved | Qt::TouchPointReleased),
              R::TriggerGesture);
    // The lift still reports a trigger; only the flag changes, marking that a segment has yet to
    // be started.
    EXPECT_TRUE(f.gesture->startPending);
    EXPECT_EQ(f.Send(QEvent::TouchEnd, {}), R::CancelGesture); // never started by Qt here
}

TEST(TwoFingerTransformGesture, TouchpadMotionIsScaledAboutTheFirstFinger)
{
    // Stored before the touches begin so that the gesture picks it up, and removed below so that
    // it does not reach later tests.
    Settings().setValue("tablet/trackpad_sensitivity", 50); // factor about 1.49
    Fingers f(QTouchDevice::TouchPad);
    f.Send(QEvent::TouchBegin, {QPointF(100, 100)}, Qt::TouchPointPressed);
    f.Send(QEvent::TouchUpdate, {QPointF(100, 100), QPointF(140, 100)});
    Settings().remove("tablet/trackpad_sensitivity");
    // Taken from the gesture, so the expectations follow the factor in use. With 1.49, fingers at
    // x 100 and 140 give a start segment of about 59.6 pixels, from 70.2 to 129.8.
    const double s = f.gesture->sensitivity;
    // The start segment keeps its direction, is s times as long and has its middle at the first finger.
    EXPECT_NEAR(f.gesture->startLine.length(), 40.0 * s, 1e-4);
    const QPointF mid = (f.gesture->startLine.p1() + f.gesture->startLine.p2()) / 2.0;
    EXPECT_NEAR(mid.x(), 100.0, 1e-4);
    EXPECT_NEAR(mid.y(), 100.0, 1e-4);
    // Both fingers 10 pixels to the right: both ends s * 10 pixels to the right.
    f.Send(QEvent::TouchUpdate, {QPointF(110, 100), QPointF(150, 100)});
    EXPECT_NEAR(f.gesture->currentLine.x1() - f.gesture->startLine.x1(), 10.0 * s, 1e-3);
    EXPECT_NEAR(f.gesture->currentLine.x2() - f.gesture->startLine.x2(), 10.0 * s, 1e-3);
}

TEST(TwoFingerTransformGesture, ATabletSequenceShutsOtherDevicesOut)
{
    Fingers tablet(QTouchDevice::TouchPad, QStringLiteral("Wacom MultiTouch 3"));
    Fingers screen(QTouchDevice::TouchScreen);
    using R = QGestureRecognizer;
    tablet.Send(QEvent::TouchBegin, {QPointF(1, 1)}, Qt::TouchPointPressed);
    EXPECT_EQ(screen.Send(QEvent::TouchBegin, {QPointF(1, 1)}, Qt::TouchPointPressed), R::Ignore);
    // Besides being the step under test, this end matters to later tests: an open tablet sequence
    // would keep shutting out their screens.
    tablet.Send(QEvent::TouchEnd, {});
    EXPECT_EQ(screen.Send(QEvent::TouchBegin, {QPointF(1, 1)}, Qt::TouchPointPressed), R::MayBeGesture);
}

TEST(TwoFingerTransformGesture, ACancelledSequenceEndsLikeALiftedHand)
{
    using R = QGestureRecognizer;
    Fingers tablet(QTouchDevice::TouchPad, QStringLiteral("WACOM MultiTouch 7"));
    Fingers screen(QTouchDevice::TouchScreen);
    tablet.Send(QEvent::TouchBegin, {QPointF(1, 1)}, Qt::TouchPointPressed);
    tablet.Send(QEvent::TouchUpdate, {QPointF(10, 10), QPointF(50, 10)});
    EXPECT_FALSE(tablet.gesture->startPending);
    EXPECT_EQ(tablet.Send(QEvent::TouchCancel, {}), R::CancelGesture);
    // As after a lifted finger, the next segment has to start afresh instead of continuing the
    // cancelled one.
    EXPECT_TRUE(tablet.gesture->startPending);
    // The shut-out of the other devices ends with the cancelled sequence.
    EXPECT_EQ(screen.Send(QEvent::TouchBegin, {QPointF(1, 1)}, Qt::TouchPointPressed), R::MayBeGesture);
}

namespace {

struct SwipeFingers {
    SwipeFingers()
    {
        device.setType(QTouchDevice::TouchScreen);
        gesture.reset(static_cast<SwipeGesture*>(recognizer.create(nullptr)));
    }
    // Each finger as (start, now) in screen coordinates.
    QGestureRecognizer::Result Send(QEvent::Type type, std::vector<std::pair<QPointF, QPointF>> fingers,
                                    Qt::TouchPointStates states = Qt::TouchPointMoved)
    {
        QList<QTouchEvent::TouchPoint> list;
        for (std::size_t i = 0; i < fingers.size(); ++i) {
            QTouchEvent::TouchPoint t{int(i)};
            // Swipe travel is measured between the start and current screen positions, so these
            // are set here and the local position used for the two-finger gesture is not.
            t.setStartScreenPos(fingers[i].first);
            t.setScreenPos(fingers[i].second);
            list.append(t);
        }
        QTouchEvent e(type, &device, Qt::NoModifier, states, list);
        return recognizer.recognize(gesture.get(), nullptr, &e);
    }
    // Three fingers that started at (100,100), (150,100), (200,100), each moved by (dx, dy).
    QGestureRecognizer::Result Three(double dx, double dy, Qt::TouchPointStates states = Qt::TouchPointMoved)
    {
        // The offsets count from the fingers' starting points, not from the previous call:
        // Three(50, 0) followed by Three(100, 0) is a second step of 50.
        std::vector<std::pair<QPointF, QPointF>> f;
        for (double x : {100.0, 150.0, 200.0})
            f.push_back({QPointF(x, 100), QPointF(x + dx, 100 + dy)});
        return Send(QEvent::TouchUpdate, f, states);
    }
    QTouchDevice device;
    SwipeGestureRecognizer recognizer;
    std::unique_ptr<SwipeGesture> gesture;
};

// Resets the multiplier of the process-wide DPI manager on scope exit, which also covers a test
// left early by a failed ASSERT. The DPI itself is not restored.
struct DpiRestore {
    ~DpiRestore() { DpiManager::Instance().SetMultiplier(1.0f); }
};

} // namespace

TEST(SwipeGesture, ThresholdFollowsTheInterfaceScale)
{
    DpiRestore restore;
    DpiManager::Instance().SetDpi(96.0f);
    DpiManager::Instance().SetMultiplier(1.0f);
    EXPECT_EQ(SwipeGestureRecognizer::Threshold(), 30);
    DpiManager::Instance().SetMultiplier(2.0f);
    EXPECT_EQ(SwipeGestureRecognizer::Threshold(), 60);
}

TEST(SwipeGesture, ThreeFingersMovingTogetherSetDirectionAndAngle)
{
    DpiRestore restore;
    DpiManager::Instance().SetDpi(96.0f);
    DpiManager::Instance().SetMultiplier(1.0f);
    using R = QGestureRecognizer;
    // Expected outcome for one joint move. A move of 9 sums to 27 over three fingers and leaves
    // the anchor null; 40 passes the sum, but the anchor stays at the start; 41 triggers and
    // brings the anchor to the finger's current position. An axis without travel counts as left or
    // up.
    struct Case {
        const char* name;
        double dx, dy;
        R::Result result;
        int horizontal, vertical;
        QPoint anchor;
    };
    // The summed travel must reach 30 pixels; an average step of 40 on both axes is no move yet.
    const Case cases[] = {
        {"short of the threshold", 9, 0, R::MayBeGesture, 0, 0, QPoint()},
        {"a step of 40", 40, 40, R::MayBeGesture, 0, 0, QPoint(100, 100)},
        {"41 to the right", 41, 0, R::TriggerGesture, SwipeGesture::RIGHT, SwipeGesture::UP,
         QPoint(141, 100)},
        {"50 down", 0, 50, R::TriggerGesture, SwipeGesture::LEFT, SwipeGesture::DOWN, QPoint(100, 150)},
        {"60 left and up", -60, -50, R::TriggerGesture, SwipeGesture::LEFT, SwipeGesture::UP, QPoint(40, 50)},
    };
    for (const Case& c : cases) {
        SwipeFingers s;
        EXPECT_EQ(s.Send(QEvent::TouchBegin, {}, Qt::TouchPointPressed), R::MayBeGesture);
        EXPECT_EQ(s.Three(c.dx, c.dy), c.result) << c.name;
        EXPECT_EQ(s.gesture->horizontal, c.horizontal) << c.name;
        EXPECT_EQ(s.gesture->vertical, c.vertical) << c.name;
        // Phase 2 is reached as soon as three fingers are down, even when the move is too short to
        // trigger.
        EXPECT_EQ(s.gesture->phase, 2) << c.name;
        EXPECT_EQ(s.gesture->anchors[0], c.anchor) << c.name;
        if (c.result == R::TriggerGesture) {
            // QLineF angles run counter-clockwise from the right with y pointing down, so the 50
            // down case expects 270 degrees.
            EXPECT_NEAR(s.gesture->angle, QLineF(0, 0, c.dx, c.dy).angle(), 1e-9) << c.name;
        }
    }
}

TEST(SwipeGesture, TurningAgainstTheDirectionCancels)
{
    DpiRestore restore;
    DpiManager::Instance().SetDpi(96.0f);
    DpiManager::Instance().SetMultiplier(1.0f);
    using R = QGestureRecognizer;
    // After the first step the direction is right and up. The second step is 50 to the right and
    // 15 or 16 down, measured from the new anchor: 15 against the direction is tolerated, 16 is
    // not.
    for (const auto& c : {std::pair<int, R::Result>{15, R::TriggerGesture}, {16, R::CancelGesture}}) {
        SwipeFingers s;
        s.Send(QEvent::TouchBegin, {}, Qt::TouchPointPressed);
        ASSERT_EQ(s.Three(50, 0), R::TriggerGesture); // right, and up for a yDist of 0
        EXPECT_EQ(s.Three(100, c.first), c.second) << c.first;
    }
}

TEST(SwipeGesture, OtherFingerCountsAndCancels)
{
    DpiRestore restore;
    DpiManager::Instance().SetDpi(96.0f);
    DpiManager::Instance().SetMultiplier(1.0f);
    using R = QGestureRecognizer;
    const QPointF a(100, 100), b(200, 100);
    {
        // Two fingers moving together beyond the threshold are a pan.
        SwipeFingers s;
        s.Send(QEvent::TouchBegin, {}, Qt::TouchPointPressed);
        // The sum over two fingers is 20 here, below the threshold of 30; the next update brings
        // it to 40.
        EXPECT_EQ(s.Send(QEvent::TouchUpdate, {{a, a + QPointF(10, 0)}, {b, b + QPointF(10, 0)}}),
                  R::MayBeGesture);
        EXPECT_EQ(s.Send(QEvent::TouchUpdate, {{a, a + QPointF(20, 0)}, {b, b + QPointF(20, 0)}}),
                  R::CancelGesture);
        EXPECT_EQ(s.gesture->phase, 0);
        // No new TouchBegin has come, so a third finger with ample travel cannot revive the
        // sequence.
        EXPECT_EQ(s.Three(60, 0), R::CancelGesture);
    }
    {
        SwipeFingers s;
        s.Send(QEvent::TouchBegin, {}, Qt::TouchPointPressed);
        // A fourth finger cancels even though nothing has moved.
        EXPECT_EQ(s.Send(QEvent::TouchUpdate, {{a, a}, {a, a}, {a, a}, {a, a}}), R::CancelGesture);
    }
    {
        // After three fingers, fewer are ignored unless one is pressed.
        SwipeFingers s;
        s.Send(QEvent::TouchBegin, {}, Qt::TouchPointPressed);
        // The travel of 15 in total does not trigger; having seen three fingers is enough to
        // change how the smaller counts below are treated.
        s.Three(5, 0);
        EXPECT_EQ(s.Send(QEvent::TouchUpdate, {{a, a}, {b, b}}, Qt::TouchPointReleased), R::Ignore);
        EXPECT_EQ(s.Send(QEvent::TouchUpdate, {{a, a}, {b, b}}, Qt::TouchPointPressed), R::CancelGesture);
    }
    {
        SwipeFingers s;
        s.Send(QEvent::TouchBegin, {}, Qt::TouchPointPressed);
        s.Three(60, 0);
        EXPECT_EQ(s.Send(QEvent::TouchCancel, {}), R::CancelGesture);
        EXPECT_EQ(s.gesture->phase, 0);
        // Qt's gesture manager would normally call this; without it the test has to. Direction,
        // anchors and clock are checked only after it, while the phase is already 0 after the
        // cancel.
        s.recognizer.reset(s.gesture.get());
        EXPECT_EQ(s.gesture->horizontal, 0);
        EXPECT_TRUE(s.gesture->anchors[0].isNull());
        EXPECT_FALSE(s.gesture->clock.isValid());
    }
}
