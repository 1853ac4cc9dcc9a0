#include "input/touch_handler.h"

#include <QMouseEvent>
#include <QTouchDevice>
#include <QTouchEvent>

#include <cmath>

TouchHandler::TouchHandler() : mLastEvent(std::make_unique<QTouchEvent>(QEvent::TouchEnd))
{
    releaseTimer.setSingleShot(true);
    releaseTimer.setInterval(kReleaseGraceMs);
    touchWindowTimer.setSingleShot(true);
    touchWindowTimer.setInterval(kTouchWindowMs);
    multiTouchTimer.setSingleShot(true);
    multiTouchTimer.setInterval(kMultiTouchHoldMs);
    QObject::connect(&releaseTimer, &QTimer::timeout, &releaseTimer, [this] { ResetGesture(); });
    QObject::connect(&multiTouchTimer, &QTimer::timeout, &multiTouchTimer, [this] { multiTouch = false; });
}

TouchHandler::~TouchHandler() = default;

bool TouchHandler::IsTouchScreen(const QTouchDevice* d) const
{
    return d && d->type() == QTouchDevice::TouchScreen;
}

bool TouchHandler::IsTouchPad(const QTouchDevice* d) const
{
    return d && d->type() == QTouchDevice::TouchPad;
}

void TouchHandler::Store(QTouchEvent* event)
{
    *mLastEvent = *event;
}

void TouchHandler::ResetGesture()
{
    device = nullptr;
    pressed = false;
    touchpadClickPending = false;
    touchActive = false;
    committed = false;
    touchWindowTimer.stop();
    multiTouchTimer.start();
}

void TouchHandler::ReportPress(QTouchEvent* event)
{
    if (pressed)
        return;
    pressed = true;
    const unsigned generation = ++mPressGeneration;
    onPress(event);
    // Each press arms its own check, which dies with the handler (the timer is its context) and commits
    // only the press that armed it: a quick tap must not shorten the next stroke's delay.
    QTimer::singleShot(kCommitDelayMs, Qt::PreciseTimer, &releaseTimer, [this, generation] {
        if (!multiTouch && pressed && generation == mPressGeneration)
            committed = true;
    });
}

bool TouchHandler::BeginTouch(QTouchEvent* event)
{
    // A finger down again while the last tap still waits for a release Qt makes only of touches that
    // nobody accepted: that tap is over, and this one is a press of its own.
    if (touchEnded && releaseTimer.isActive()) {
        releaseTimer.stop();
        ResetGesture();
    }
    touchActive = true;
    device = event->device();
    Store(event);
    touchWindowTimer.start();
    touchEnded = false;
    if (multiTouchTimer.isActive()) {
        multiTouchTimer.stop();
        multiTouch = false;
    }
    if (IsTouchScreen(device)) {
        releaseSeen = false;
        ReportPress(event);
    } else if (mouseButtonHeld) {
        ResetGesture();
    }
    event->accept();
    return true;
}

bool TouchHandler::HandleMouseRelease()
{
    if (!pressed && !multiTouch && !touchActive) {
        touchpadClickPending = false;
        return false;
    }
    if (IsTouchScreen(device)) {
        if (!touchEnded) {
            // The synthesised release came before the touch end.
            releaseSeen = true;
            return true;
        }
        releaseTimer.stop();
        ResetGesture();
        return true;
    }
    if (IsTouchPad(device) && !multiTouch)
        onRelease(mLastEvent.get());
    ResetGesture();
    return true;
}

bool TouchHandler::HandleCancel(QTouchEvent* event)
{
    // The system took the sequence away (a grab, a window change): no release will follow, so nothing
    // may stay pressed or marked, or the owner would ignore the mouse until the next touch.
    if (pressed && onCancel)
        onCancel(event);
    releaseTimer.stop();
    ResetGesture();
    multiTouchTimer.stop();
    multiTouch = false;
    touchEnded = true;
    releaseSeen = true;
    event->accept();
    return true;
}

bool TouchHandler::HandleTouchEvent(QEvent* event, bool restart)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::TouchCancel)
        return HandleCancel(static_cast<QTouchEvent*>(event));
    if (restart) {
        if (type != QEvent::TouchBegin && type != QEvent::TouchUpdate)
            return false;
        auto* touch = static_cast<QTouchEvent*>(event);
        const bool r = BeginTouch(touch);
        if (IsTouchPad(touch->device()))
            ReportPress(touch);
        return r;
    }
    switch (type) {
    case QEvent::TouchBegin:
        return BeginTouch(static_cast<QTouchEvent*>(event));
    case QEvent::TouchUpdate: {
        auto* touch = static_cast<QTouchEvent*>(event);
        // Two devices never drive one stroke.
        if (device && device != touch->device())
            return true;
        if (!pressed && touchpadClickPending && IsTouchPad(touch->device())) {
            touchpadClickPending = false;
            // The press carries the touch state stored before this update.
            ReportPress(mLastEvent.get());
            touch->accept();
            return true;
        }
        Store(touch);
        if (multiTouch) {
            touch->accept();
            return true;
        }
        const QList<QTouchEvent::TouchPoint>& points = touch->touchPoints();
        if (points.isEmpty()) {
            onMove(touch);
            touch->accept();
            return true;
        }
        if (points.size() >= 2 && !committed) {
            if (pressed && onCancel)
                onCancel(touch);
            pressed = false;
            multiTouch = true;
            if (onMultiTouch)
                onMultiTouch();
            touch->accept();
            return true;
        }
        if (pressed) {
            const QPointF d = points.first().pos() - points.first().startPos();
            if (float(std::sqrt(d.x() * d.x() + d.y() * d.y())) > kCommitDistance)
                committed = true;
        }
        onMove(touch);
        touch->accept();
        return true;
    }
    case QEvent::TouchEnd: {
        auto* touch = static_cast<QTouchEvent*>(event);
        if (touchEnded)
            return true;
        Store(touch);
        touchEnded = true;
        if (IsTouchScreen(device)) {
            if (!multiTouch)
                onRelease(touch);
            if (releaseSeen)
                ResetGesture();
            else
                releaseTimer.start();
        } else if (!pressed) {
            // A touch pad stroke that is still pressed ends with the button release instead.
            ResetGesture();
        }
        touch->accept();
        return true;
    }
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (!device) {
            ResetGesture();
            mouseButtonHeld = true;
        } else if (IsTouchPad(device) && touchWindowTimer.isActive() && mouse->button() == Qt::LeftButton) {
            touchpadClickPending = true;
        } else if (IsTouchScreen(device)) {
            // The synthesised press is the owner's business.
        } else {
            ResetGesture();
            mouseButtonHeld = true;
        }
        return false;
    }
    case QEvent::MouseButtonRelease: {
        mouseButtonHeld = false;
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            return false;
        return HandleMouseRelease();
    }
    default:
        return false;
    }
}
