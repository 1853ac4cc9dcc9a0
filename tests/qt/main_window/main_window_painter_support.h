#pragma once
// What the main-window tests do with the painter behind a real window: run work in its thread, wait for
// its passes, find menu actions, wait until a stroke can be painted, paint one with the mouse, and say
// "No" to the window's questions.
#include "main_window_key_router.h"

#include "model/brushes/tool_manager.h"
#include "painter/painter.h"
#include "qt/dialogs/dialog_processing.h"
#include "qt/dialogs/dialog_question.h"
#include "qt/main_window/main_window.h"
#include "support/file_dialog_answer.h"
#include "support/test_settings.h"
#include "support/test_support.h"
#include "view/viewport.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointF>
#include <QPushButton>
#include <QRectF>
#include <QString>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace main_window_test {

// What a wait on the painter saw: its passes, whether its loop is held and its tools take input.
inline std::string describe_painter(Painter* painter)
{
    if (!painter)
        return "no painter";
    return "painter at pass " + std::to_string(painter->GetPassCount()) + ", held " +
           std::to_string(painter->GetPauseCount()) + " times, tools " +
           (painter->GetToolManager()->mEnabled.load() ? "on" : "off") + ", events buffer " +
           (painter->GetEventsBuffer().IsEmpty() ? "empty" : "not empty");
}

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
    ASSERT_TRUE(test_support::wait_until(
        "the painter thread to run a call", [&]() { return done->load(); }, 60000,
        [painter]() { return describe_painter(painter); }));
}

// False when the painter did not run n more passes within the time limit.
inline test_support::WaitResult wait_passes(Painter* painter, int n)
{
    const std::int64_t target = painter->GetPassCount() + n;
    const std::string what =
        std::to_string(n) + " more painter passes (to pass " + std::to_string(target) + ")";
    return test_support::wait_until(
        what.c_str(), [&]() { return painter->GetPassCount() >= target; }, 60000,
        [painter]() { return describe_painter(painter); });
}

// Once the window has handled its pending events, the painter every call queued to it by then and one pass
// more, and the window what came back: where a test looks for what an input did, or did not do, this is
// over however slowly a busy machine runs them, where a fixed wait may be too short.
inline test_support::WaitResult painter_caught_up(Painter* painter)
{
    QCoreApplication::processEvents();
    auto queued = std::make_shared<std::atomic<bool>>(false);
    painter->ExecuteInPainterThread([queued]() { queued->store(true); }, "");
    test_support::WaitResult caught_up = test_support::wait_until(
        "the painter to run the calls queued to it and empty its events buffer",
        [&]() { return queued->load() && painter->GetEventsBuffer().IsEmpty(); }, 60000,
        [painter, queued]() {
            return std::string(queued->load() ? "the queued call ran; " : "the queued call did not run; ") +
                   describe_painter(painter);
        });
    if (caught_up)
        caught_up = wait_passes(painter, 1);
    // A released stroke draws on until its smoothed point reaches where the button was let go, and its
    // step is recorded at its end: caught up means that end too, as a user's next command comes after it.
    for (int pass = 0; caught_up && pass < 1000; ++pass) {
        auto finishing = std::make_shared<std::atomic<int>>(-1);
        painter->ExecuteInPainterThread(
            [painter, finishing]() { finishing->store(painter->BrushFinishingRelease() ? 1 : 0); }, "");
        caught_up = test_support::wait_until(
            "the painter to say whether a released stroke is still drawn",
            [&]() { return finishing->load() >= 0; }, 60000,
            [painter]() { return describe_painter(painter); });
        if (!caught_up || finishing->load() == 0)
            break;
        caught_up = wait_passes(painter, 1);
    }
    QCoreApplication::processEvents();
    return caught_up;
}

// Waits until the window's title names its first artwork.
inline test_support::WaitResult wait_for_first_title(MainWindow& window)
{
    return test_support::wait_until(
        "the title to name the first artwork, TavrineArtwork.tav",
        [&]() { return window.windowTitle().contains("TavrineArtwork.tav"); }, 60000,
        [&]() { return "title '" + window.windowTitle().toStdString() + "'"; });
}

inline QAction* menu_action(MainWindow& window, const char* id)
{
    for (QAction* a : window.actions())
        if (a->property("id").toString() == id)
            return a;
    return nullptr;
}

// Waits until a stroke can start on an artwork of that size: the artwork's work is over, the tools take
// input and the whole picture sits in the view, so that canvas points land where they are meant to.
// File > Open Recent > the entry of path, with the mouse, as a user picks it.
inline void choose_recent(MainWindow& window, const QString& path)
{
    QMenu* file = nullptr;
    for (QAction* top : window.menuBar()->actions())
        if (top->text() == "&File")
            file = top->menu();
    ASSERT_NE(file, nullptr);
    QMenu* recent = nullptr;
    for (QAction* a : file->actions())
        if (a->menu() && a->menu()->title() == "Open &Recent")
            recent = a->menu();
    ASSERT_NE(recent, nullptr);
    QMenuBar* bar = window.menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(file->menuAction()).center());
    ASSERT_TRUE(test_support::wait_until(
        "the File menu to open", [&] { return file->isVisible(); }, 60000));
    const auto click = [](QMenu* menu, QAction* entry) {
        const QPoint at = menu->actionGeometry(entry).center();
        QTest::mouseMove(menu, at);
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, at);
    };
    click(file, recent->menuAction());
    ASSERT_TRUE(test_support::wait_until(
        "the Open Recent menu to open", [&] { return recent->isVisible(); }, 60000));
    QAction* entry = nullptr;
    for (QAction* a : recent->actions())
        if (a->isVisible() && a->data().toString() == path)
            entry = a;
    ASSERT_NE(entry, nullptr) << "no recent entry for " << path.toStdString();
    click(recent, entry);
}

inline test_support::WaitResult ready_to_paint(MainWindow& window, double width, double height)
{
    Painter* painter = painter_of(window);
    QWidget* canvas = window.GetCanvasWidget();
    const std::string what = "the window to take strokes on a " + std::to_string(int(width)) + " x " +
                             std::to_string(int(height)) + " artwork, all of it in view";
    const auto saw = [&]() {
        const AffineTransformMapper mapper = painter->GetViewport()->GetMapper();
        double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
        mapper.forward.Map(0.0, 0.0, &x0, &y0);
        mapper.forward.Map(width, height, &x1, &y1);
        const bool progress = window.GetProcessingDialog() && window.GetProcessingDialog()->isVisible();
        return std::string(window.IsReplacingArtwork() ? "replacing the artwork, " : "") +
               (window.IsProcessing() ? "processing, " : "") + (progress ? "progress dialog up, " : "") +
               "title '" + window.windowTitle().toStdString() + "', corners at (" + std::to_string(int(x0)) +
               ", " + std::to_string(int(y0)) + ") and (" + std::to_string(int(x1)) + ", " +
               std::to_string(int(y1)) + ") of a " + std::to_string(canvas->width()) + " x " +
               std::to_string(canvas->height()) + " view; " + describe_painter(painter);
    };
    return test_support::wait_until(
        what.c_str(),
        [&]() {
            // The artwork asked for may not have replaced the old one yet, whose view could pass below.
            if (window.IsReplacingArtwork() || window.IsProcessing() ||
                !painter->GetToolManager()->mEnabled.load())
                return false;
            // A slow new artwork leaves its progress dialog in front, modal, for a moment with its finish
            // text: the window's keys and clicks wait for it.
            if (window.GetProcessingDialog() && window.GetProcessingDialog()->isVisible())
                return false;
            const AffineTransformMapper mapper = painter->GetViewport()->GetMapper();
            double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
            mapper.forward.Map(0.0, 0.0, &x0, &y0);
            mapper.forward.Map(width, height, &x1, &y1);
            const QRectF view(0, 0, canvas->width(), canvas->height());
            return view.contains(QPointF(x0, y0)) && view.contains(QPointF(x1, y1));
        },
        60000, saw);
}

// Shows the window with fresh settings at 1200 x 900 and waits until its first artwork (2000 x 1500)
// takes strokes; false when it did not come up in time.
inline test_support::WaitResult show_first_artwork(MainWindow& window)
{
    test_support::clear_settings();
    window.StartPeriodicUpdate();
    window.resize(1200, 900);
    window.show();
    test_support::WaitResult shown = wait_for_first_title(window);
    return shown ? ready_to_paint(window, 2000, 1500) : shown;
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
        ASSERT_TRUE(wait_passes(painter, 1));
    }
    send(QEvent::MouseButtonRelease, at(1.0f), Qt::LeftButton, Qt::NoButton);
    // The canvas hands its events on through the painter thread's queue: once a call queued behind them
    // has run they are all in the painter's buffer, and once that is empty and one more pass is over, the
    // whole stroke is on the canvas. A busy machine can hold the last segment back past a fixed count.
    auto queued = std::make_shared<std::atomic<bool>>(false);
    painter->ExecuteInPainterThread([queued]() { queued->store(true); }, "");
    ASSERT_TRUE(test_support::wait_until(
        "the painter to take the whole stroke from its queue",
        [&]() { return queued->load() && painter->GetEventsBuffer().IsEmpty(); }, 60000,
        [painter]() { return describe_painter(painter); }));
    ASSERT_TRUE(wait_passes(painter, 1));
}

// Answers "No" to every question the window asks (replacing an artwork that is not stored whole).
inline QTimer* answer_no_to_questions(QWidget* parent)
{
    auto* timer = new QTimer(parent);
    QObject::connect(timer, &QTimer::timeout, [] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(w);
                box && box->isVisible() && box->button(QMessageBox::No))
                box->button(QMessageBox::No)->click();
            else if (auto* q = qobject_cast<DialogQuestion*>(w);
                     q && q->isVisible() && q->GetButton(QuestionButton::NO))
                q->GetButton(QuestionButton::NO)->click();
        }
    });
    timer->start(30);
    return timer;
}

// Answers the file dialog of that object name ("FileDialogOpen", "FileDialogImport", "FileDialogSaveAs")
// with path once it shows: its name set once and its button pressed (support/file_dialog_answer.h).
// What the status line says where a locked or hidden layer refuses a command: it names the lock, the eye
// or both.
inline QString closed_layer_words(bool locked, bool hidden, bool transform = false)
{
    const char* closed = locked && hidden ? "locked and hidden" : (locked ? "locked" : "hidden");
    return QString("The current layer is %1 and cannot be %2.")
        .arg(QLatin1String(closed), QLatin1String(transform ? "transformed" : "changed"));
}

inline QTimer* answer_file_dialog(const char* dialogName, const QString& path)
{
    return test_support::answer_file_dialog(dialogName, path);
}

// Saves the artwork as path and opens it again, answering "No" when the window asks whether to keep the
// open one; waits until `opened` holds (a minute at most).
inline void save_and_open_again(MainWindow& window, const QString& path, const std::function<bool()>& opened)
{
    bool saved = false;
    window.SaveFile(path, [&saved]() { saved = true; });
    ASSERT_TRUE(test_support::wait_until(
        "the save to end", [&]() { return saved; }, 60000, [&]() { return test_support::describe_modal(); }));
    const std::unique_ptr<QTimer> no(answer_no_to_questions(&window));
    window.OpenArtwork(path);
    ASSERT_TRUE(test_support::wait_until("the artwork to open again", opened, 60000, [&]() {
        return "title '" + window.windowTitle().toStdString() + "'; " + test_support::describe_modal();
    }));
}

} // namespace main_window_test
