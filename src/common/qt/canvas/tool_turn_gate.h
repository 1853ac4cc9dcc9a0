#pragma once

#include <QEvent>
#include <QObject>
#include <QPointF>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class Painter;
class QMouseEvent;
class QWidget;

// Holds the canvas's pointer input (mouse, pen, touch) while a turn that changes what takes the pointer
// is on its way (one that takes or leaves the selection tool, or leaves the transform tool). That turn's
// work (the selection overlay taking the pointer or letting it go, an open transform confirmed)
// comes with the painter's queued activation, in order with the pointer input queued there; the overlays,
// though, take the pointer in this thread before anything is queued. A press made before that work has
// come would go where the overlays stood before it: a stroke right after a brush button became a
// selection, a drag right after the Selection tool's key was lost. Such a press (a mouse button, the
// pen's tip, a finger) and everything after it wait here until the painter's notice of the turn comes,
// posted after its overlay work (or the answer of a record pushed behind the turns queued so far), and go
// on to the canvas as they came, with the keys that reach the canvas meanwhile in their places. Any other
// press passes at once (a brush after a brush): held, it would let a command sent after it overtake it.
// A held pen event is left unaccepted, so Qt makes its mouse event at once; that one waits with it and
// goes on only if the canvas, when the pen event reaches it, leaves it to the mouse (the pen read through
// its mouse events, an overlay taking the pointer), as Qt would have made it only then. GUI thread.
class ToolTurnGate : public QObject {
public:
    // Watches the canvas (its first event filter, see Raise); the painter's tool manager counts the turns.
    // The painter is asked for each time (null once it is gone).
    ToolTurnGate(QWidget* canvas, std::function<Painter*()> painter);
    ~ToolTurnGate() override;
    ToolTurnGate(const ToolTurnGate&) = delete;
    ToolTurnGate& operator=(const ToolTurnGate&) = delete;

    // First among the canvas's event filters again: an overlay made later put its own in front.
    void Raise();
    // Follows the painter's turns from now on (the tool manager's notice, posted here): a press made once
    // the last turn's work has come passes at once. Call when the painter's core is up.
    void FollowTurns();
    bool IsHolding() const { return !mHeld.empty(); }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    struct Held {
        std::unique_ptr<QEvent> event;
        // The mouse events Qt made of a held pen event.
        std::vector<std::unique_ptr<QMouseEvent>> made;
    };
    // What becomes of the mouse events Qt makes of the pen event the filter has just taken.
    enum class Made { None, Hold, Pass, Drop };

    bool TurnOnItsWay() const;
    void AskPainter();
    void Answered(std::uint64_t asked);
    void Noticed(std::uint64_t turns);
    void HandOn();
    bool MadeOfLastPenEvent(const QMouseEvent* mouse) const;
    void TakeMade(const QEvent* pen, Made made);
    bool Send(QEvent* event);

    QWidget* mCanvas;
    std::function<Painter*()> mPainter;
    std::deque<Held> mHeld;
    Made mMade = Made::None;
    QEvent::Type mMadeFrom = QEvent::None;
    QPointF mMadeAt;
    // The canvas took a held pen press itself and the mouse press Qt made of it was dropped: Qt counts
    // a mouse button down until it makes the release of that pen stroke.
    bool mReleaseOwed = false;
    // Every overlay turn counted up to this one has been taken and its work has reached this thread.
    std::uint64_t mSeen = 0;
    bool mAsking = false;
    bool mHandingOn = false;
    // The event being handed on passes the filter.
    const QEvent* mPassing = nullptr;
    // Expires with the gate: an answer that comes later does nothing.
    std::shared_ptr<int> mAlive = std::make_shared<int>(0);
};
