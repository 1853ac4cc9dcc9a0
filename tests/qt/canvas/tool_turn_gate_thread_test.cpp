// The canvas's hold of its mouse input while the selection tool's turn comes from a real painter thread,
// also under ThreadSanitizer: the turn's overlay work runs in the painter's queued activation and reaches
// this thread posted, the canvas answers a press only after it. Choices from both threads, as the panels
// and the tool keys make them; the water display of the Water tool follows the same activations.
#include "painter/painter_test_support.h"

#include "core/exec_in_thread.h"
#include "model/brushes/tool_manager.h"
#include "model/tool.h"
#include "qt/canvas/tool_turn_gate.h"
#include "support/pen_event.h"
#include "support/test_support.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QTabletEvent>
#include <QThread>
#include <QTouchDevice>
#include <QTouchEvent>
#include <QWidget>

#include <atomic>
#include <memory>
#include <string>

#include <gtest/gtest.h>

using namespace painter_test;

namespace {

// The canvas: counts the presses that reach it as strokes.
class StrokeCanvas : public QWidget {
public:
    int strokes = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++strokes; }
};

// The selection overlay's part: while it takes the pointer, presses are shapes and never reach the canvas.
class Overlay : public QObject {
public:
    bool taking = false;
    int shapes = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (!taking || (e->type() != QEvent::MouseButtonPress && e->type() != QEvent::MouseMove &&
                        e->type() != QEvent::MouseButtonRelease))
            return false;
        shapes += e->type() == QEvent::MouseButtonPress ? 1 : 0;
        return true;
    }
};

// The selection tool as the canvas widget's is: its turns post the overlay's change to the GUI thread.
class SelectionTool : public Tool {
public:
    SelectionTool(Overlay* overlay, QThread* gui) : Tool(ToolId::SELECTION), mOverlay(overlay), mGui(gui) {}
    void Activate() override { Turn(true); }
    void Deactivate() override { Turn(false); }
    std::atomic<int> outsidePainter{0};
    QThread* painterThread = nullptr;

private:
    void Turn(bool on)
    {
        if (QThread::currentThread() != painterThread)
            outsidePainter.fetch_add(1);
        Overlay* overlay = mOverlay;
        exec_in_thread(
            mGui, [overlay, on] { overlay->taking = on; }, false, "");
    }
    Overlay* mOverlay;
    QThread* mGui;
};

std::string name_of(QEvent::Type type)
{
    switch (type) {
    case QEvent::TabletPress:
        return "pen press";
    case QEvent::TabletMove:
        return "pen move";
    case QEvent::TabletRelease:
        return "pen release";
    case QEvent::MouseButtonPress:
        return "mouse press";
    case QEvent::MouseMove:
        return "mouse move";
    case QEvent::MouseButtonRelease:
        return "mouse release";
    case QEvent::TouchBegin:
        return "touch begin";
    case QEvent::TouchUpdate:
        return "touch update";
    case QEvent::TouchEnd:
        return "touch end";
    default:
        return std::to_string(int(type));
    }
}

// The canvas's log of the pointer input that reaches it: the kind, the pen's buttons and pressure, the
// fingers' ids. It takes the pen's events itself, or leaves them to the mouse Qt makes of them.
class LoggingCanvas : public QWidget {
public:
    LoggingCanvas()
    {
        setAttribute(Qt::WA_AcceptTouchEvents);
        // Qt's touch delivery sets it at the sequence's start; sent events go by it.
        setAttribute(Qt::WA_WState_AcceptedTouchBeginEvent);
    }
    bool takesPen = true;
    std::string log;

protected:
    bool event(QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease: {
            const auto* t = static_cast<QTabletEvent*>(e);
            log += name_of(t->type()) + " b" + std::to_string(int(t->buttons())) + " p" +
                   std::to_string(int(t->pressure() * 10)) + "; ";
            e->setAccepted(takesPen);
            return true;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
            log += name_of(e->type()) + "; ";
            return true;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            log += std::string(e->type() == QEvent::KeyPress ? "key press " : "key release ") +
                   QKeySequence(static_cast<QKeyEvent*>(e)->key()).toString().toStdString() + "; ";
            e->accept();
            return true;
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
            log += name_of(e->type());
            for (const QTouchEvent::TouchPoint& p : static_cast<QTouchEvent*>(e)->touchPoints())
                log += " #" + std::to_string(p.id()) + "@" + std::to_string(int(p.pos().x()));
            log += "; ";
            e->accept();
            return true;
        default:
            return QWidget::event(e);
        }
    }
};

// A pen event as Qt delivers it, along the widget's row at y 20.
void pen(QWidget* w, QEvent::Type type, qreal x)
{
    test_support::send_pen_event(w, type, QPointF(x, 20.0), QTabletEvent::Pen, 0.6);
}

void two_fingers(QWidget* w, QTouchDevice* device, QEvent::Type type, qreal x)
{
    const Qt::TouchPointState state = type == QEvent::TouchBegin ? Qt::TouchPointPressed
                                      : type == QEvent::TouchEnd ? Qt::TouchPointReleased
                                                                 : Qt::TouchPointMoved;
    QList<QTouchEvent::TouchPoint> points;
    for (const int id : {3, 5}) {
        QTouchEvent::TouchPoint p(id);
        p.setState(state);
        p.setPos(QPointF(x + id, 40.0));
        points.append(p);
    }
    QTouchEvent touch(type, device, Qt::NoModifier, state, points);
    QApplication::sendEvent(w, &touch);
}

void key(QWidget* w, QEvent::Type type, int key)
{
    QKeyEvent e(type, key, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void click(QWidget* w)
{
    const QPointF p(20, 20);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseMove, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, p, w->mapToGlobal(p.toPoint()), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
}

} // namespace

// The painter runs its passes only when asked (they read the settings file, whose sharing inside Qt
// ThreadSanitizer cannot see), so every press here is made while the turns wait in its events buffer.
TEST(ToolTurnGateThread, APressWaitsForTheSelectionToolsTurnFromThePainter)
{
    set_engine_setting("CPP");
    ThreadedPainter rig;
    ASSERT_TRUE(rig.InitializeSmall(200, 150));
    ToolManager* tools = rig.painter->GetToolManager();
    StrokeCanvas canvas;
    Overlay overlay;
    canvas.installEventFilter(&overlay);
    auto* gate = new ToolTurnGate(&canvas, [&rig]() -> Painter* { return rig.painter; });
    gate->FollowTurns();
    SelectionTool selection(&overlay, QThread::currentThread());
    ASSERT_TRUE(rig.Run([&] {
        rig.painter->StopPeriodicUpdate();
        selection.painterThread = QThread::currentThread();
        tools->AddTool(ToolId::SELECTION, &selection);
    }));
    const auto waterShown = [&] {
        bool shown = false;
        rig.Run([&] { shown = rig.painter->IsWaterShown(); });
        return shown;
    };
    const auto passes = [&] {
        return rig.Run([&] {
            rig.painter->MainLoop();
            rig.painter->MainLoop();
        });
    };
    ASSERT_TRUE(passes());

    // The Selection tool's button, a drag at once: a shape, not a stroke.
    tools->SelectBrush(ToolId::SELECTION);
    click(&canvas);
    EXPECT_EQ(canvas.strokes + overlay.shapes, 0) << "the press went on before the tool's turn";
    ASSERT_TRUE(passes());
    ASSERT_TRUE(
        test_support::wait_until("the held press", [&] { return canvas.strokes + overlay.shapes > 0; }));
    EXPECT_EQ(overlay.shapes, 1);
    EXPECT_EQ(canvas.strokes, 0);

    // A brush's key (chosen in the painter thread), a stroke at once: a stroke, not a shape.
    tools->AnnounceChoice();
    rig.painter->ExecuteInPainterThread(
        [tools] {
            tools->SelectBrush(ToolId::AQUARELLE_WET);
            tools->AnnouncedChoiceMade();
        },
        "");
    click(&canvas);
    ASSERT_TRUE(passes());
    ASSERT_TRUE(test_support::wait_until("the held press", [&] { return canvas.strokes > 0; }));
    EXPECT_EQ(overlay.shapes, 1) << "the stroke became a shape";
    EXPECT_TRUE(waterShown()) << "the Water tool's activation showed no water";

    // A brush after a brush passes at once: no turn of an overlay is on its way.
    tools->SelectBrush(ToolId::AQUARELLE_PAINT_INK);
    click(&canvas);
    EXPECT_EQ(canvas.strokes, 2) << "a press waited with no overlay turn on its way";
    ASSERT_TRUE(passes());
    EXPECT_FALSE(waterShown()) << "the water shown by the Water tool stayed";
    EXPECT_EQ(selection.outsidePainter.load(), 0) << "a turn ran outside the painter thread";
    ASSERT_TRUE(rig.Run([&] { tools->mTools.erase(ToolId::SELECTION); }));
    QCoreApplication::processEvents();
}

// A pen stroke and a two-finger touch made while the Selection tool's turn waits in the painter reach the
// canvas after it, each event once and in order, the pen's buttons and pressure and the fingers' ids as
// they were, and a key pressed between them in its place (the Return that closes what was just drawn).
// The mouse events Qt made of the held pen events follow them only where the canvas leaves the pen to
// the mouse. A key with nothing held goes on at once.
TEST(ToolTurnGateThread, HeldPenAndTouchInputReachesTheCanvasOnceAndInOrder)
{
    set_engine_setting("CPP");
    ThreadedPainter rig;
    ASSERT_TRUE(rig.InitializeSmall(200, 150));
    ToolManager* tools = rig.painter->GetToolManager();
    QTouchDevice screen;
    screen.setType(QTouchDevice::TouchScreen);
    QTouchDevice* device = &screen;
    for (const bool takesPen : {true, false}) {
        SCOPED_TRACE(takesPen ? "the canvas takes the pen" : "the canvas leaves the pen to the mouse");
        LoggingCanvas canvas;
        canvas.takesPen = takesPen;
        auto* gate = new ToolTurnGate(&canvas, [&rig]() -> Painter* { return rig.painter; });
        gate->FollowTurns();
        ASSERT_TRUE(rig.Run([&] { rig.painter->StopPeriodicUpdate(); }));
        key(&canvas, QEvent::KeyPress, Qt::Key_Escape);
        EXPECT_EQ(canvas.log, "key press Esc; ") << "a key waited with nothing held";
        canvas.log.clear();
        // Each loop turns the other way: the selection tool's turn is the one on its way.
        tools->SelectBrush(takesPen ? ToolId::SELECTION : ToolId::AQUARELLE_PAINT_INK);
        pen(&canvas, QEvent::TabletPress, 10);
        pen(&canvas, QEvent::TabletMove, 30);
        pen(&canvas, QEvent::TabletRelease, 50);
        key(&canvas, QEvent::KeyPress, Qt::Key_Return);
        key(&canvas, QEvent::KeyRelease, Qt::Key_Return);
        two_fingers(&canvas, device, QEvent::TouchBegin, 100);
        two_fingers(&canvas, device, QEvent::TouchUpdate, 120);
        two_fingers(&canvas, device, QEvent::TouchEnd, 140);
        EXPECT_EQ(canvas.log, "") << "input went on before the tool's turn";
        ASSERT_TRUE(rig.Run([&] {
            rig.painter->MainLoop();
            rig.painter->MainLoop();
        }));
        ASSERT_TRUE(test_support::wait_until("the held input", [&] {
            QCoreApplication::processEvents();
            return !gate->IsHolding();
        }));
        const std::string fingers = "key press Return; key release Return; touch begin #3@103 #5@105; touch "
                                    "update #3@123 #5@125; touch end #3@143 #5@145; ";
        if (takesPen) {
            EXPECT_EQ(canvas.log, "pen press b1 p6; pen move b1 p6; pen release b0 p0; " + fingers);
        } else {
            EXPECT_EQ(canvas.log,
                      "pen press b1 p6; mouse press; pen move b1 p6; mouse move; pen release b0 p0; "
                      "mouse release; " +
                          fingers);
        }
        delete gate;
    }
    ASSERT_TRUE(rig.Run([&] { tools->SelectBrush(ToolId::AQUARELLE_PAINT_INK); }));
    QCoreApplication::processEvents();
}
