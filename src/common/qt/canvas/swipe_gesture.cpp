/*
 * Recognises a three-finger swipe from raw touch events and reports its directions, angle and
 * velocity in a SwipeGesture. After Register, Qt calls create for a target, recognize for its
 * events and reset between gestures. The phase carries the state between events: 1 after a touch
 * begins, 2 once three fingers were seen, 0 when the sequence can no longer become a swipe.
 */
#include "qt/canvas/swipe_gesture.h"

#include "qt/widgets/dpi_manager.h"

#include <QLineF>
#include <QTouchEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>

// Qt::CustomGesture stands for not registered yet, which lets Register run more than once without
// adding a second recogniser.
Qt::GestureType SwipeGestureRecognizer::registeredType = Qt::CustomGesture;

void SwipeGestureRecognizer::Register()
{
    if (registeredType != Qt::CustomGesture)
        return;
    registeredType = QGestureRecognizer::registerRecognizer(new SwipeGestureRecognizer);
}

int SwipeGestureRecognizer::Threshold()
{
    // A dpi of 96 gives 30 pixels, and 120 gives 37.5, rounded to 38.
    const float t = float(DpiManager::Instance().GetDpi()) * 0.3125f;
    return std::max(1, int(std::lround(t)));
}

QGesture* SwipeGestureRecognizer::create(QObject* target)
{
    // Widgets receive no touch events without this attribute.
    if (auto* widget = qobject_cast<QWidget*>(target))
        widget->setAttribute(Qt::WA_AcceptTouchEvents);
    return new SwipeGesture;
}

void SwipeGestureRecognizer::reset(QGesture* gesture)
{
    auto* g = static_cast<SwipeGesture*>(gesture);
    g->horizontal = g->vertical = SwipeGesture::NONE;
    g->angle = 0.0;
    g->phase = 0;
    g->velocity = 0.0;
    // Null anchors tell recognize that the swipe has not yet passed the threshold.
    for (QPoint& a : g->anchors)
        a = QPoint();
    g->clock.invalidate();
    QGestureRecognizer::reset(gesture);
}

QGestureRecognizer::Result SwipeGestureRecognizer::recognize(QGesture* state, QObject*, QEvent* event)
{
    auto* g = static_cast<SwipeGesture*>(state);
    // MayBeGesture does not start a gesture, so this is true only after an earlier trigger. A
    // touch that ends before one is cancelled.
    const bool started = g->state() != Qt::NoGesture;
    switch (event->type()) {
    case QEvent::TouchBegin:
        g->velocity = 1.0;
        g->clock.start();
        g->phase = 1;
        return MayBeGesture;
    case QEvent::TouchEnd:
        return started ? FinishGesture : CancelGesture;
    case QEvent::TouchCancel:
        // The system took the sequence away: whatever the fingers did is no swipe.
        g->phase = 0;
        return CancelGesture;
    case QEvent::TouchUpdate:
        break;
    default:
        return Ignore;
    }
    const auto* touch = static_cast<QTouchEvent*>(event);
    const QList<QTouchEvent::TouchPoint>& points = touch->touchPoints();
    const int n = points.size();
    const int threshold = Threshold();
    // Phase 0 lasts until the next TouchBegin, so a third finger added to a pan cannot turn it
    // into a swipe.
    if (g->phase == 0)
        return CancelGesture;
    if (n == 2 && g->phase != 2) {
        // The two movements are added, so a pinch of +40 and -40 cancels out, while two fingers at
        // +20 each make 40.
        const QPointF d = (points[0].screenPos() - points[0].startScreenPos()) +
                          (points[1].screenPos() - points[1].startScreenPos());
        // Two fingers moving together are a pan, not the start of a swipe.
        if (std::hypot(float(d.x()), float(d.y())) > float(threshold)) {
            g->phase = 0;
            return CancelGesture;
        }
        return MayBeGesture;
    }
    if (n > 3)
        return CancelGesture;
    if (n != 3) {
        // After three fingers, lifting one is tolerated, but putting a new one down cancels.
        if (g->phase == 2)
            return (touch->touchPointStates() & Qt::TouchPointPressed) ? CancelGesture : Ignore;
        return Ignore;
    }

    g->phase = 2;
    double sx = 0.0, sy = 0.0;
    for (int i = 0; i < 3; ++i) {
        sx += points[i].screenPos().x() - points[i].startScreenPos().x();
        sy += points[i].screenPos().y() - points[i].startScreenPos().y();
    }
    const QPoint total(int(std::trunc(sx)), int(std::trunc(sy)));
    // The total is a sum over three fingers: a threshold of 30 is reached when each moves 10 the
    // same way.
    if (std::hypot(float(total.x()), float(total.y())) < float(threshold))
        return MayBeGesture;
    if (g->anchors[0].isNull())
        for (int i = 0; i < 3; ++i)
            g->anchors[i] = points[i].startScreenPos().toPoint();
    double px = 0.0, py = 0.0, ax = 0.0, ay = 0.0;
    for (int i = 0; i < 3; ++i) {
        px += points[i].screenPos().x();
        py += points[i].screenPos().y();
        ax += g->anchors[i].x();
        ay += g->anchors[i].y();
    }
    const int xDist = int(std::trunc((px - ax) * (1.0 / 3.0)));
    const int yDist = int(std::trunc((py - ay) * (1.0 / 3.0)));
    const int distance = xDist >= yDist ? xDist : yDist;
    qint64 elapsed = g->clock.isValid() ? g->clock.restart() : 0;
    // Two updates within one millisecond would otherwise divide by zero.
    if (elapsed == 0)
        elapsed = 1;
    // Older speed fades by a tenth per update: from 1.0, a distance of 24 in 8 ms gives 3.9.
    g->velocity = 0.9 * g->velocity + double(distance) / double(elapsed);
    g->angle = QLineF(points[0].startScreenPos(), points[0].screenPos()).angle();
    // The anchors stay put on small steps, so slow movement adds up until it exceeds kMoveStep.
    if (std::abs(xDist) <= kMoveStep && std::abs(yDist) <= kMoveStep)
        return started ? TriggerGesture : MayBeGesture;

    for (int i = 0; i < 3; ++i)
        g->anchors[i] = points[i].screenPos().toPoint();
    const int newHorizontal = xDist > 0 ? SwipeGesture::RIGHT : SwipeGesture::LEFT;
    const int newVertical = yDist > 0 ? SwipeGesture::DOWN : SwipeGesture::UP;
    // The first full step fixes both directions; a later step against either one by more than
    // kTurnTolerance cancels the swipe.
    if (g->horizontal == SwipeGesture::NONE)
        g->horizontal = newHorizontal;
    if (g->vertical == SwipeGesture::NONE)
        g->vertical = newVertical;
    if ((g->vertical != newVertical && std::abs(yDist) > kTurnTolerance) ||
        (g->horizontal != newHorizontal && std::abs(xDist) > kTurnTolerance))
        return CancelGesture;
    return TriggerGesture;
}
