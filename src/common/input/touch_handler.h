#pragma once

#include <QTimer>

#include <functional>
#include <memory>

class QEvent;
class QTouchDevice;
class QTouchEvent;

// Tells a one-finger stroke from the first finger of a multi-finger gesture. Its owner hands it every
// event that reaches the widget (touch events and mouse presses and releases) and stops processing an
// event it reports consumed. On a touch screen a finger reports its press at once; the stroke is
// committed after 250 ms or a move of more than 200 pixels, and a second finger before that cancels the
// press and hands the sequence to the gestures. On a touch pad a finger only moves, until a left click
// within 600 ms of the touch starts the stroke; the button release ends it. A sequence the system takes
// away (TouchCancel) cancels the stroke and leaves the handler idle. GUI thread only.
class TouchHandler {
public:
    TouchHandler();
    ~TouchHandler();
    TouchHandler(const TouchHandler&) = delete;
    TouchHandler& operator=(const TouchHandler&) = delete;

    // True: the event is handled. restart: the owner takes over a sequence begun at another owner.
    bool HandleTouchEvent(QEvent* event, bool restart);
    // Forgets the current touch.
    void ResetGesture();

    static constexpr int kCommitDelayMs = 250;
    static constexpr float kCommitDistance = 200.0f;
    static constexpr int kReleaseGraceMs = 200;
    static constexpr int kTouchWindowMs = 600;
    static constexpr int kMultiTouchHoldMs = 600;

    // A press was reported and the stroke was neither ended nor cancelled.
    bool pressed = false;
    // The stroke is committed: a second finger no longer makes it a gesture.
    bool committed = false;
    // A multi-finger gesture has taken the sequence over.
    bool multiTouch = false;
    bool touchEnded = true;
    bool releaseSeen = true;
    // A sequence has begun and the handler has not been reset since.
    bool touchActive = false;
    bool touchpadClickPending = false;
    bool mouseButtonHeld = false;
    QTimer releaseTimer;
    QTimer touchWindowTimer;
    QTimer multiTouchTimer;
    QTouchDevice* device = nullptr;

    std::function<void(QTouchEvent*)> onCancel;
    std::function<void(QTouchEvent*)> onPress;
    std::function<void(QTouchEvent*)> onRelease;
    std::function<void(QTouchEvent*)> onMove;
    std::function<void()> onMultiTouch;

private:
    bool BeginTouch(QTouchEvent* event);
    bool HandleMouseRelease();
    void ReportPress(QTouchEvent* event);
    void Store(QTouchEvent* event);
    bool IsTouchScreen(const QTouchDevice* d) const;
    bool IsTouchPad(const QTouchDevice* d) const;

    bool HandleCancel(QTouchEvent* event);

    std::unique_ptr<QTouchEvent> mLastEvent;
    // Counts presses: a commit check armed by one press never commits a later one.
    unsigned mPressGeneration = 0;
};
