#pragma once
// The real window on its first artwork for tests that press, drag and type at canvas points: window events
// at the canvas's own points, screenshots, the tool chosen as the tool panel chooses it.
#include "main_window_painter_support.h"

#include "model/brushes/brush.h"
#include "model/brushes/tool_manager.h"
#include "painter/painter.h"
#include "qt/canvas/glwidget.h"
#include "qt/main_window/main_window.h"
#include "support/test_support.h"
#include "view/viewport.h"

#include <QCoreApplication>
#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QString>
#include <QTest>
#include <QWindow>

#include <QThread>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>

namespace main_window_test {

// The painter's thread kept busy, as by a long fluid step, until Release or the end of the scope (at most
// 20 s): pointer input and work sent meanwhile queue up behind it. started says whether the hold began.
struct PainterHold {
    // tickFirst: the timer's tick comes the moment the painter is free, before the input handed to it
    // meanwhile (as it may on a busy machine).
    explicit PainterHold(Painter* painter, bool tickFirst = false)
        : state(std::make_shared<std::atomic<int>>(0))
    {
        const std::shared_ptr<std::atomic<int>> held = state;
        painter->ExecuteInPainterThread(
            [held, painter, tickFirst] {
                held->store(1);
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                while (held->load() == 1 && std::chrono::steady_clock::now() < until)
                    QThread::msleep(5);
                if (tickFirst)
                    painter->Update();
            },
            "");
        started = test_support::wait_until("the painter's thread held", [held] { return held->load() == 1; });
    }
    ~PainterHold() { Release(); }
    PainterHold(const PainterHold&) = delete;
    PainterHold& operator=(const PainterHold&) = delete;
    void Release() { state->store(2); }

    std::shared_ptr<std::atomic<int>> state;
    bool started = false;
};

struct CanvasWindow {
    // Shows the window (show_first_artwork) and notes its canvas and painter; ready says whether it came up,
    // and a failure what it waited for where it did not.
    void Open()
    {
        const test_support::WaitResult shown = show_first_artwork(window);
        ready = shown;
        if (!shown)
            ADD_FAILURE() << shown.message();
        canvas = qobject_cast<GLWidget*>(window.GetCanvasWidget());
        painter = painter_of(window);
    }
    // Canvas pixel to a point of the top-level window, where the platform delivers pointer events.
    QPoint At(double x, double y) const
    {
        double vx = 0.0, vy = 0.0;
        painter->GetViewport()->GetMapper().forward.Map(x, y, &vx, &vy);
        return canvas->mapTo(&window, QPoint(int(std::lround(vx)), int(std::lround(vy))));
    }
    QWindow* Handle() { return window.windowHandle(); }
    // A drag with the left button between canvas points. The held pointer moves by window events only: a
    // real pointer motion would say no button is held.
    void Drag(QPointF from, QPointF to, int steps = 8, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QTest::mousePress(Handle(), Qt::LeftButton, m, At(from.x(), from.y()));
        for (int i = 1; i <= steps; ++i)
            QTest::mouseMove(Handle(), At(from.x() + (to.x() - from.x()) * i / steps,
                                          from.y() + (to.y() - from.y()) * i / steps));
        QTest::mouseRelease(Handle(), Qt::LeftButton, m, At(to.x(), to.y()));
    }
    // A press of the left button at a canvas point, and the wait for its stroke to be under way.
    test_support::WaitResult PressStroke(QPointF at)
    {
        QTest::mousePress(Handle(), Qt::LeftButton, Qt::NoModifier, At(at.x(), at.y()));
        return test_support::wait_until("the stroke under way", [this] {
            Brush* brush = painter->GetToolManager()->mSelectedBrush.load();
            return brush && brush->IsDrawing();
        });
    }
    // The held pointer's moves from one canvas point to another, by window events.
    void MoveHeld(QPointF from, QPointF to, int steps = 8)
    {
        for (int i = 1; i <= steps; ++i)
            QTest::mouseMove(Handle(), At(from.x() + (to.x() - from.x()) * i / steps,
                                          from.y() + (to.y() - from.y()) * i / steps));
    }
    // The canvas points near the start and halfway along a drag where the canvas shows no paint against
    // `blank`, as text (empty when painted at both): the brush follows the pointer a little behind.
    std::string UnpaintedAlong(const QImage& blank, QPointF from, QPointF to) const
    {
        const QImage painted = canvas->grab().toImage();
        std::string missing;
        for (const double f : {0.03, 0.5}) {
            const QPointF p = from + (to - from) * f;
            const QPoint at = canvas->mapFrom(&window, At(p.x(), p.y()));
            if (painted.pixel(at) == blank.pixel(at))
                missing += "no paint at canvas " + std::to_string(int(p.x())) + "," +
                           std::to_string(int(p.y())) + " ";
        }
        return missing;
    }
    void Shot(const QString& name)
    {
        QCoreApplication::processEvents();
        QTest::qWait(60);
        window.grab().save(test_support::output_dir() + "/" + name + ".png");
    }
    void SelectTool(ToolId::Enum id)
    {
        in_painter(window, [id](Painter* p) { p->GetToolManager()->SelectBrush(id); });
        QCoreApplication::processEvents();
    }

    MainWindow window;
    GLWidget* canvas = nullptr;
    Painter* painter = nullptr;
    bool ready = false;
};

} // namespace main_window_test
