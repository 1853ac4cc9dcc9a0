// The canvas's hold of its mouse input while the selection tool's turn comes from a real painter thread,
// also under ThreadSanitizer: the turn's overlay work runs in the painter's queued activation and reaches
// this thread posted, the canvas answers a press only after it. Choices from both threads, as the panels
// and the tool keys make them; the water display of the Water tool follows the same activations.
#include "painter/painter_test_support.h"

#include "core/exec_in_thread.h"
#include "model/brushes/tool_manager.h"
#include "model/tool.h"
#include "qt/canvas/tool_turn_gate.h"
#include "support/test_support.h"

#include <QApplication>
#include <QMouseEvent>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <memory>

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
