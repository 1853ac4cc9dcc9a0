/*
 * Turns touch events into a two-finger gesture by comparing the segment between the fingers now
 * with the one stored at the start. The first two-finger update fixes the start segment; later
 * ones set the current segment and trigger. Lifting a finger marks the start as pending again, so
 * the next segment is measured afresh. A flag shared by all gesture objects gives a tablet's
 * fingers precedence over other devices.
 */
#include "qt/canvas/two_finger_gesture.h"

#include "core/settings.h"

#include <QTouchDevice>
#include <QTouchEvent>
#include <QWidget>

#include <algorithm>

// Qt::CustomGesture doubles as the mark for "not registered yet", which Register() tests.
Qt::GestureType TwoFingerTransformGestureRecognizer::registeredType = Qt::CustomGesture;

namespace {

// A sequence from a pen tablet's touch surface shuts other devices out until it ends.
bool gTabletTouchActive = false;

bool is_tablet_finger_device(const QTouchDevice* device)
{
    return device && device->name().contains(QStringLiteral("wacom"), Qt::CaseInsensitive);
}

} // namespace

void TwoFingerTransformGesture::TouchHistory::Add(QPointF p, int size)
{
    size = std::max(1, std::min(16, size));
    points[next] = p;
    // With the default size of 1, next stays 0 and each position replaces the last. With size 4
    // the slots run 0, 1, 2, 3, 0 and count stops at 4.
    next = (next + 1) % size;
    if (count < size)
        ++count;
}

QPointF TwoFingerTransformGesture::TouchHistory::Average() const
{
    if (count == 0)
        return QPointF();
    QPointF sum;
    for (int i = 0; i < count; ++i)
        sum += points[i];
    return sum / count;
}

void TwoFingerTransformGestureRecognizer::Register()
{
    if (registeredType != Qt::CustomGesture)
        return;
    registeredType = QGestureRecognizer::registerRecognizer(new TwoFingerTransformGestureRecognizer);
}

float TwoFingerTransformGestureRecognizer::TrackpadFactor(int setting)
{
    // Linear: 1 gives 0.5, 30 about 1.09 and 100 gives 2.5. The clamp below catches settings
    // outside that range.
    const double f = (double(setting) - 1.0) * 2.0 / 99.0 + 0.5;
    return std::max(0.5f, std::min(2.5f, float(f)));
}

QGesture* TwoFingerTransformGestureRecognizer::create(QObject* target)
{
    // Widgets get touch events only with this attribute; a target that is no widget is left as it
    // is.
    if (auto* widget = qobject_cast<QWidget*>(target))
        widget->setAttribute(Qt::WA_AcceptTouchEvents);
    return new TwoFingerTransformGesture;
}

void TwoFingerTransformGestureRecognizer::reset(QGesture* gesture)
{
    // While a device is set, recognize() ignores other non-tablet devices, so clearing it lets the
    // next sequence come from any of them.
    static_cast<TwoFingerTransformGesture*>(gesture)->device = nullptr;
    QGestureRecognizer::reset(gesture);
}

QGestureRecognizer::Result TwoFingerTransformGestureRecognizer::recognize(QGesture* state, QObject*,
                                                                          QEvent* event)
{
    const QEvent::Type type = event->type();
    // A sequence the system takes away ends like a lifted hand; otherwise a tablet's shut-out of the
    // other devices would outlive it.
    const bool cancelled = type == QEvent::TouchCancel;
    // The cast to QTouchEvent below is valid only for these four types.
    if (type != QEvent::TouchBegin && type != QEvent::TouchUpdate && type != QEvent::TouchEnd && !cancelled)
        return Ignore;
    auto* g = static_cast<TwoFingerTransformGesture*>(state);
    auto* touch = static_cast<QTouchEvent*>(event);
    QTouchDevice* device = touch->device();
    const bool tabletFingers = is_tablet_finger_device(device);
    if (gTabletTouchActive && !tabletFingers && !(cancelled && !device))
        return Ignore;
    if (tabletFingers)
        gTabletTouchActive = true;
    else if (g->device && g->device != device)
        return Ignore;
    const bool started = g->state() != Qt::NoGesture;
    auto restart = [g] {
        g->startPending = true;
        g->fingerHistory[0].Clear();
        g->fingerHistory[1].Clear();
    };
    if (type == QEvent::TouchBegin) {
        restart();
        g->startLine = g->currentLine = QLineF();
        return MayBeGesture;
    }
    if (type == QEvent::TouchEnd || cancelled) {
        restart();
        if (tabletFingers || (cancelled && !device))
            gTabletTouchActive = false;
        return started ? FinishGesture : CancelGesture;
    }
    const QList<QTouchEvent::TouchPoint>& points = touch->touchPoints();
    const int n = points.size();
    const Qt::TouchPointStates states = touch->touchPointStates();
    if (n <= 1) {
        restart();
        g->startLine = g->currentLine = QLineF();
        return n == 1 ? CancelGesture : MayBeGesture;
    }
    if (n == 2 && (states & Qt::TouchPointReleased) && started) {
        g->startPending = true;
        if (tabletFingers)
            gTabletTouchActive = false;
        return FinishGesture;
    }
    // The first two points may now be other fingers, so the segment must start again. Triggering
    // with startPending set lets the consumer see the break; both lines keep their former values.
    if (n >= 3 &&
        (((states & Qt::TouchPointPressed) && tabletFingers) || (states & Qt::TouchPointReleased))) {
        g->startPending = true;
        return TriggerGesture;
    }
    g->fingerHistory[0].Add(points[0].pos(), g->historySize);
    g->fingerHistory[1].Add(points[1].pos(), g->historySize);
    const bool pad = device && device->type() == QTouchDevice::TouchPad;
    if (g->startPending) {
        g->sensitivity = 1.0f;
        if (pad) {
            Settings settings;
            settings.beginGroup("tablet");
            g->sensitivity = TrackpadFactor(settings.ValueInt("trackpad_sensitivity", 30));
            settings.endGroup();
        }
        g->startLine = QLineF(g->fingerHistory[0].Average(), g->fingerHistory[1].Average());
        if (pad) {
            const double f = g->sensitivity;
            const QPointF s0 = g->startLine.p1();
            const QPointF m0 = (g->startLine.p1() + g->startLine.p2()) * 0.5;
            const QPointF p2 = g->startLine.p2();
            // Centres the scaled segment on the first finger. Fingers at x 100 and 200 with f = 2
            // have their middle at 150, so the line runs from 0 to 200 and offset is -100.
            g->startLine = QLineF(s0 + f * (s0 - m0), s0 + f * (p2 - m0));
            g->offset = (1.0 - f) * s0;
        }
        g->device = device;
        g->startPending = false;
        return MayBeGesture;
    }
    const double f = g->sensitivity;
    g->currentLine = QLineF(g->fingerHistory[0].Average() * f, g->fingerHistory[1].Average() * f);
    // Puts the scaled positions in the start line's frame, so resting fingers give equal lines. In
    // the example above, 200 and 400 shift by -100 - 100 to 0 and 200; a finger's movement counts
    // f times.
    if (pad) {
        const QPointF h = (g->startLine.p2() - g->startLine.p1()) * 0.5;
        g->currentLine.translate(g->offset - h);
    }
    return TriggerGesture;
}
