#include "qt/canvas/tool_turn_gate.h"

#include "core/exec_in_thread.h"
#include "model/brushes/tool_manager.h"
#include "painter/events_buffer.h"
#include "painter/painter.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QThread>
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

bool is_press(const QEvent* e)
{
    return e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick;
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

bool ToolTurnGate::eventFilter(QObject* watched, QEvent* e)
{
    if (watched != mCanvas || e == mPassing || !is_mouse_input(e))
        return false;
    // Moves and releases wait only behind a held press; the turn a key asks for in the middle of a stroke
    // is the painter's to end it with.
    if (mHeld.empty() && (!is_press(e) || !TurnOnItsWay()))
        return false;
    mHeld.push_back(std::make_unique<QMouseEvent>(*static_cast<QMouseEvent*>(e)));
    if (!mAsking)
        AskPainter();
    return true;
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
        if (is_press(mHeld.front().get()) && TurnOnItsWay()) {
            if (!mAsking)
                AskPainter();
            break;
        }
        const std::unique_ptr<QMouseEvent> event = std::move(mHeld.front());
        mHeld.pop_front();
        const QEvent* passingBefore = mPassing;
        mPassing = event.get();
        if (mCanvas)
            QCoreApplication::sendEvent(mCanvas, event.get());
        mPassing = passingBefore;
    }
    mHandingOn = false;
}
