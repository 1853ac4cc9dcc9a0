#include "qt/canvas/two_finger_gesture.h"

#include "core/settings.h"

#include <gtest/gtest.h>

#include <QTouchDevice>
#include <QTouchEvent>

#include <cmath>
#include <memory>
#include <vector>

namespace {

struct Fingers {
    explicit Fingers(QTouchDevice::DeviceType type, const QString& name = QString())
    {
        device.setType(type);
        device.setName(name);
        gesture.reset(static_cast<TwoFingerTransformGesture*>(recognizer.create(nullptr)));
    }
    QGestureRecognizer::Result Send(QEvent::Type type, std::vector<QPointF> points,
                                    Qt::TouchPointStates states = Qt::TouchPointMoved)
    {
        QList<QTouchEvent::TouchPoint> list;
        for (std::size_t i = 0; i < points.size(); ++i) {
            QTouchEvent::TouchPoint t{int(i)};
            t.setPos(points[i]);
            list.append(t);
        }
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
    EXPECT_TRUE(f.gesture->startPending);
    EXPECT_EQ(f.Send(QEvent::TouchEnd, {}), R::CancelGesture); // never started by Qt here
}

TEST(TwoFingerTransformGesture, TouchpadMotionIsScaledAboutTheFirstFinger)
{
    Settings().setValue("tablet/trackpad_sensitivity", 50); // factor about 1.49
    Fingers f(QTouchDevice::TouchPad);
    f.Send(QEvent::TouchBegin, {QPointF(100, 100)}, Qt::TouchPointPressed);
    f.Send(QEvent::TouchUpdate, {QPointF(100, 100), QPointF(140, 100)});
    Settings().remove("tablet/trackpad_sensitivity");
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

TEST(TwoFingerTransformGesture, AWacomSequenceShutsOtherDevicesOut)
{
    Fingers wacom(QTouchDevice::TouchPad, QStringLiteral("Wacom MultiTouch 3"));
    Fingers screen(QTouchDevice::TouchScreen);
    using R = QGestureRecognizer;
    wacom.Send(QEvent::TouchBegin, {QPointF(1, 1)}, Qt::TouchPointPressed);
    EXPECT_EQ(screen.Send(QEvent::TouchBegin, {QPointF(1, 1)}, Qt::TouchPointPressed), R::Ignore);
    wacom.Send(QEvent::TouchEnd, {});
    EXPECT_EQ(screen.Send(QEvent::TouchBegin, {QPointF(1, 1)}, Qt::TouchPointPressed), R::MayBeGesture);
}
