#include "qt/canvas/tool_turn_gate.h"

#include "core/exec_in_thread.h"
#include "model/brushes/tool_manager.h"
#include "painter/events_buffer.h"
#include "painter/painter.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTabletEvent>
#include <QThread>
#include <QTouchEvent>
#include <QWidget>

#include <algorithm>

namespace {

bool is_mouse_input(const QEvent* e)
{
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        return true;
    default:
        return false;
    }
}

bool is_tablet_input(const QEvent* e)
{
    return e->type() == QEvent::TabletPress || e->type() == QEvent::TabletMove ||
           e->type() == QEvent::TabletRelease;
}

bool is_pointer_input(const QEvent* e)
{
    switch (e->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        return true;
    default:
        return is_mouse_input(e) || is_tablet_input(e);
    }
}

bool is_press(const QEvent* e)
{
    return e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick ||
           e->type() == QEvent::TabletPress || e->type() == QEvent::TouchBegin;
}

std::unique_ptr<QEvent> copy_of(const QEvent* e)
{
    if (is_mouse_input(e))
        return std::make_unique<QMouseEvent>(*static_cast<const QMouseEvent*>(e));
    if (is_tablet_input(e)) {
        // Its implicit copy would share, and delete twice, the part that keeps the buttons.
        const auto* t = static_cast<const QTabletEvent*>(e);
        auto copy = std::make_unique<QTabletEvent>(
            t->type(), t->posF(), t->globalPosF(), int(t->deviceType()), int(t->pointerType()), t->pressure(),
            t->xTilt(), t->yTilt(), t->tangentialPressure(), t->rotation(), t->z(), t->modifiers(),
            t->uniqueId(), t->button(), t->buttons());
        copy->setTimestamp(t->timestamp());
        return copy;
    }
    return std::make_unique<QTouchEvent>(*static_cast<const QTouchEvent*>(e));
}

// Answers in the gate's thread when the painter has run the record, or dropped it unrun (a cleared buffer,
// the painter's end): held input never waits for ever. The painter's thread touches nothing of the gate.
struct Answer {
    QThread* thread = nullptr;
    std::function<void()> answer;
    ~Answer() { exec_in_thread(thread, std::move(answer), false, "ToolTurnGate::Answered"); }
};

} // namespace

ToolTurnGate::ToolTurnGate(QWidget* canvas, std::function<Painter*()> painter)
    : QObject(canvas), mCanvas(canvas), mPainter(std::move(painter))
{
    Raise();
}

ToolTurnGate::~ToolTurnGate() = default;

void ToolTurnGate::Raise()
{
    // Installing again puts the filter first.
    if (mCanvas)
        mCanvas->installEventFilter(this);
}

void ToolTurnGate::FollowTurns()
{
    Painter* painter = mPainter ? mPainter() : nullptr;
    ToolManager* tools = painter ? painter->GetToolManager() : nullptr;
    if (!tools)
        return;
    const std::weak_ptr<int> alive = mAlive;
    QThread* gui = thread();
    tools->SetTurnNotice([this, alive, gui](std::uint64_t turns) {
        exec_in_thread(
            gui,
            [this, alive, turns] {
                if (alive.lock())
                    Noticed(turns);
            },
            false, "ToolTurnGate::Noticed");
    });
}

bool ToolTurnGate::TurnOnItsWay() const
{
    Painter* painter = mPainter ? mPainter() : nullptr;
    ToolManager* tools = painter ? painter->GetToolManager() : nullptr;
    // A tool key's choice not made yet may be one.
    return tools && (tools->GetOverlayTurnsAsked() > mSeen || tools->IsAnnouncedChoicePending());
}

bool ToolTurnGate::MadeOfLastPenEvent(const QMouseEvent* mouse) const
{
    // Qt makes it (a move to the pen's place first, if the pointer was elsewhere) while the pen event's
    // delivery is still on its way, at the pen's place.
    if (mMade == Made::None || mouse->source() != Qt::MouseEventSynthesizedByQt ||
        (mouse->screenPos() - mMadeAt).manhattanLength() > 1.0)
        return false;
    switch (mouse->type()) {
    case QEvent::MouseMove:
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        return mMadeFrom == QEvent::TabletPress;
    case QEvent::MouseButtonRelease:
        return mMadeFrom == QEvent::TabletRelease;
    default:
        return false;
    }
}

void ToolTurnGate::TakeMade(const QEvent* pen, Made made)
{
    mMade = made;
    mMadeFrom = pen->type();
    mMadeAt = static_cast<const QTabletEvent*>(pen)->globalPosF();
}

bool ToolTurnGate::eventFilter(QObject* watched, QEvent* e)
{
    if (watched != mCanvas || e == mPassing)
        return false;
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
        // A key that reaches the canvas behind held input goes after it: the Return that closes the
        // polygon just clicked would otherwise come before its points. (A shortcut is the window's.)
        if (mHeld.empty())
            return false;
        mHeld.push_back(Held{std::make_unique<QKeyEvent>(*static_cast<QKeyEvent*>(e)), {}});
        e->accept();
        return true;
    }
    if (!is_pointer_input(e))
        return false;
    if (is_mouse_input(e) && MadeOfLastPenEvent(static_cast<QMouseEvent*>(e))) {
        // Until the next pen event: the double click Qt makes of a second tap follows its press.
        const Made made = mMade;
        if (made == Made::Hold && !mHeld.empty()) {
            mHeld.back().made.push_back(std::make_unique<QMouseEvent>(*static_cast<QMouseEvent*>(e)));
            return true;
        }
        if (e->type() == QEvent::MouseButtonRelease)
            mReleaseOwed = false;
        else if (e->type() != QEvent::MouseMove && made == Made::Drop)
            mReleaseOwed = true;
        return made == Made::Drop;
    }
    mMade = Made::None;
    // Moves and releases wait only behind a held press; the turn a key asks for in the middle of a stroke
    // is the painter's to end it with.
    if (mHeld.empty() && (!is_press(e) || !TurnOnItsWay())) {
        if (!mReleaseOwed || e->type() != QEvent::TabletRelease)
            return false;
        // The pen stroke whose press the gate held ends: the canvas takes its release here, and the
        // mouse release Qt makes of it, unaccepted, ends the button Qt counts down (the next hover went
        // to the canvas, wherever the pen was).
        std::unique_ptr<QEvent> release = copy_of(e);
        const bool taken = Send(release.get());
        mReleaseOwed = false;
        TakeMade(e, taken ? Made::Drop : Made::Pass);
        e->setAccepted(false);
        return true;
    }
    mHeld.push_back(Held{copy_of(e), {}});
    // Unaccepted, a pen event has Qt make its mouse event now, which waits with it; a mouse or touch
    // event taken here is the canvas's (a touch sequence's later events come to it only so).
    if (is_tablet_input(e)) {
        e->setAccepted(false);
        TakeMade(e, Made::Hold);
    } else {
        e->accept();
    }
    if (!mAsking)
        AskPainter();
    return true;
}

bool ToolTurnGate::Send(QEvent* event)
{
    const QEvent* passingBefore = mPassing;
    mPassing = event;
    // As Qt hands a pen event on: unaccepted, the canvas accepts what it takes itself.
    if (is_tablet_input(event))
        event->setAccepted(false);
    if (mCanvas)
        QCoreApplication::sendEvent(mCanvas, event);
    mPassing = passingBefore;
    return event->isAccepted();
}

void ToolTurnGate::AskPainter()
{
    Painter* painter = mPainter ? mPainter() : nullptr;
    ToolManager* tools = painter ? painter->GetToolManager() : nullptr;
    if (!tools) {
        Answered(mSeen);
        return;
    }
    mAsking = true;
    const std::uint64_t asked = tools->GetOverlayTurnsAsked();
    const std::weak_ptr<int> alive = mAlive;
    auto answer = std::make_shared<Answer>();
    answer->thread = thread();
    answer->answer = [this, alive, asked] {
        if (alive.lock())
            Answered(asked);
    };
    // Behind the activations queued so far: a tool work record is kept in its place when the pointer's
    // records are dropped, and runs as soon as the painter reaches it.
    painter->PushToEventsBuffer(EventsBuffer::Type::TOOL_SWITCH, [answer] {});
}

void ToolTurnGate::Answered(std::uint64_t asked)
{
    mAsking = false;
    mSeen = std::max(mSeen, asked);
    HandOn();
}

void ToolTurnGate::Noticed(std::uint64_t turns)
{
    mSeen = std::max(mSeen, turns);
    HandOn();
}

void ToolTurnGate::HandOn()
{
    // A handler that opens a dialog runs the event loop: an answer then leaves the rest to the loop below.
    if (mHandingOn)
        return;
    mHandingOn = true;
    while (!mHeld.empty()) {
        // A turn asked for since (a key pressed while the input waited) is waited for too.
        if (is_press(mHeld.front().event.get()) && TurnOnItsWay()) {
            if (!mAsking)
                AskPainter();
            break;
        }
        Held held = std::move(mHeld.front());
        mHeld.pop_front();
        const bool taken = Send(held.event.get());
        if (!is_tablet_input(held.event.get()))
            continue;
        // Handed on before Qt made its mouse events (no painter to wait for): they follow what the
        // canvas did with it as they come.
        if (mHeld.empty() && mMade == Made::Hold)
            mMade = taken ? Made::Drop : Made::Pass;
        // The mouse events Qt made of a pen event the canvas takes itself would not have been made.
        for (const std::unique_ptr<QMouseEvent>& mouse : held.made) {
            if (!taken)
                Send(mouse.get());
            if (mouse->type() == QEvent::MouseButtonRelease)
                mReleaseOwed = false;
            else if (mouse->type() != QEvent::MouseMove && taken)
                mReleaseOwed = true;
        }
    }
    mHandingOn = false;
}
