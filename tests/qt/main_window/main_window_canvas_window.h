#pragma once
// The real window on its first artwork for tests that press, drag and type at canvas points: window events
// at the canvas's own points, screenshots, the tool chosen as the tool panel chooses it.
#include "main_window_painter_support.h"

#include "model/brushes/tool_manager.h"
#include "painter/painter.h"
#include "qt/canvas/glwidget.h"
#include "qt/main_window/main_window.h"
#include "support/test_support.h"
#include "view/viewport.h"

#include <QCoreApplication>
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

namespace main_window_test {

// The painter's thread kept busy, as by a long fluid step, until Release or the end of the scope (at most
// 20 s): pointer input and work sent meanwhile queue up behind it. started says whether the hold began.
struct PainterHold {
    explicit PainterHold(Painter* painter) : state(std::make_shared<std::atomic<int>>(0))
    {
        const std::shared_ptr<std::atomic<int>> held = state;
        painter->ExecuteInPainterThread(
            [held] {
                held->store(1);
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                while (held->load() == 1 && std::chrono::steady_clock::now() < until)
                    QThread::msleep(5);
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
