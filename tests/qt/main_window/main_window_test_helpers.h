#pragma once
// What the window tests share beyond the key router: work run in the painter thread, waiting for the
// painter's passes, a mouse stroke on the canvas, and "No" to the window's questions.
#include "main_window_key_router.h"

#include "support/test_support.h"
#include "view/viewport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace main_window_test {

// Runs f in the painter thread and waits for it.
inline void in_painter(MainWindow& window, const std::function<void(Painter*)>& f)
{
    Painter* painter = painter_of(window);
    auto done = std::make_shared<std::atomic<bool>>(false);
    painter->ExecuteInPainterThread(
        [painter, f, done]() {
            f(painter);
            done->store(true);
        },
        "");
    ASSERT_TRUE(test_support::wait_until([&]() { return done->load(); }, 60000));
}

inline void wait_passes(Painter* painter, int n)
{
    const std::int64_t target = painter->GetPassCount() + n;
    ASSERT_TRUE(test_support::wait_until([&]() { return painter->GetPassCount() >= target; }, 60000));
}

// A stroke with the mouse on the canvas widget, from canvas point (x0, y0) to (x1, y1), a pass between
// moves.
inline void stroke(QWidget* canvas, Painter* painter, float x0, float y0, float x1, float y1)
{
    const AffineTransformMapper mapper = painter->GetViewport()->GetMapper();
    auto at = [&](float t) {
        double x = 0.0, y = 0.0;
        mapper.forward.Map(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, &x, &y);
        return QPointF(x, y);
    };
    auto send = [canvas](QEvent::Type type, QPointF p, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, p, QPointF(canvas->mapToGlobal(p.toPoint())), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(canvas, &e);
    };
    send(QEvent::MouseButtonPress, at(0.0f), Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= 12; ++i) {
        send(QEvent::MouseMove, at(float(i) / 12.0f), Qt::NoButton, Qt::LeftButton);
        wait_passes(painter, 1);
    }
    send(QEvent::MouseButtonRelease, at(1.0f), Qt::LeftButton, Qt::NoButton);
}

// Answers "No" to every question the window asks (replacing an artwork that is not stored whole).
inline QTimer* answer_no_to_questions(QWidget* parent)
{
    auto* timer = new QTimer(parent);
    QObject::connect(timer, &QTimer::timeout, [] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() && box->button(QMessageBox::No))
                box->button(QMessageBox::No)->click();
        }
    });
    timer->start(30);
    return timer;
}

} // namespace main_window_test
