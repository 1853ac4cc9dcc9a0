// The road a new user walks, with real mouse and key events on the real window under Xvfb: start, new
// artwork, a watercolour stroke, undo, redo, Save As through the file dialog, quit, start again, open, and
// the canvas is the one that was saved. Screenshots of every step go to test-output/.
#include "qt/dialogs/dialog_new_artwork.h"
#include "qt/main_window/main_window.h"

#include "core/user_messages.h"
#include "model/image/image.h"
#include "model/image/image_qt_conversions.h"
#include "model/layers/canvas.h"
#include "model/painter_interface.h"
#include "painter/painter.h"
#include "qt/startup/resources.h"
#include "support/file_dialog_answer.h"
#include "support/message_recorder.h"
#include "support/test_support.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>

using test_support::wait_until;

namespace {

using test_support::MessageRecorder;

// The composited canvas, copied in the painter thread.
QImage canvas_image(MainWindow& window)
{
    PainterQtInterface* painter = window.GetPainter();
    QImage copy;
    QSemaphore done;
    painter->ExecuteInPainterThread(
        [&]() {
            // As the user sees it: the premultiplied canvas over white.
            if (Canvas* canvas = painter->GetCanvas()) {
                if (const Image* image = canvas->GetImage()) {
                    copy = QImage(image->GetWidth(), image->GetHeight(), QImage::Format_RGB32);
                    copy.fill(Qt::white);
                    QPainter p(&copy);
                    p.drawImage(0, 0, to_qimage_const_format(*image, QImage::Format_ARGB32_Premultiplied));
                }
            }
            done.release();
        },
        "");
    EXPECT_TRUE(wait_until("the painter thread to copy the canvas", [&] { return done.tryAcquire(1); }));
    return copy;
}

// Waits for n more passes of the painter's loop: the paint flows, dries and reaches the view only in them,
// however slowly a busy machine runs them.
bool wait_passes(MainWindow& window, int n)
{
    auto* painter = static_cast<Painter*>(window.GetPainter());
    const std::int64_t target = painter->GetPassCount() + n;
    return wait_until([&]() { return painter->GetPassCount() >= target; }, 60000);
}

// The canvas once two looks a few passes apart agree.
QImage settled_canvas(MainWindow& window)
{
    QImage last = canvas_image(window);
    for (int i = 0; i < 50; ++i) {
        if (!wait_passes(window, 6))
            return QImage();
        QImage now = canvas_image(window);
        if (now == last)
            return now;
        last = now;
    }
    return last;
}

// Pixels that differ between two pictures of one size by more than the tolerance in any channel.
int differing_pixels(const QImage& a, const QImage& b, int tolerance)
{
    if (a.size() != b.size())
        return a.width() * a.height() + 1;
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const QRgb* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int d =
                std::max({std::abs(qRed(pa[x]) - qRed(pb[x])), std::abs(qGreen(pa[x]) - qGreen(pb[x])),
                          std::abs(qBlue(pa[x]) - qBlue(pb[x])), std::abs(qAlpha(pa[x]) - qAlpha(pb[x]))});
            count += d > tolerance ? 1 : 0;
        }
    }
    return count;
}

// Largest channel difference between two pictures of one size.
int max_difference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return 256;
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const QRgb* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            worst =
                std::max({worst, std::abs(qRed(pa[x]) - qRed(pb[x])), std::abs(qGreen(pa[x]) - qGreen(pb[x])),
                          std::abs(qBlue(pa[x]) - qBlue(pb[x])), std::abs(qAlpha(pa[x]) - qAlpha(pb[x]))});
        }
    }
    return worst;
}

void screenshot(QWidget& window, const char* name)
{
    window.grab().save(test_support::output_dir() + "/app_road_" + name + ".png");
}

void show_and_wait_for_core(MainWindow& window)
{
    window.StartPeriodicUpdate();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 60000));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 60000));
    ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains("TavrineArtwork.tav"); }, 60000))
        << window.windowTitle().toStdString();
}

// Answers the next file dialog with the path: its name set once, its button pressed.
void answer_file_dialog(const QString& path)
{
    test_support::answer_next_file_dialog(nullptr, path);
}

void key(MainWindow& window, Qt::Key k, Qt::KeyboardModifiers modifiers)
{
    // Without a window manager nothing gives the window back its activation after a dialog closed.
    if (!window.isActiveWindow()) {
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 60000));
    }
    QTest::keyClick(window.GetCanvasWidget(), k, modifiers);
}

} // namespace

TEST(AppRoad, NewPaintUndoRedoSaveQuitReopen)
{
    init_tavrine_resources();
    MessageRecorder messages;
    QTemporaryDir folder;
    const QString path = folder.path() + "/a.tav";
    QImage saved;
    {
        MainWindow window;
        show_and_wait_for_core(window);
        screenshot(window, "1_start");

        int ended = 0;
        QObject::connect(&window, &MainWindow::ProcessingEnd, &window, [&]() { ++ended; });
        // New asks for the size first: the dialog's defaults are taken with its OK button.
        bool accepted = false;
        QTimer::singleShot(0, [&accepted]() {
            DialogNewArtwork* dialog = nullptr;
            ASSERT_TRUE(wait_until([&]() {
                for (QWidget* w : QApplication::topLevelWidgets()) {
                    if (auto* d = qobject_cast<DialogNewArtwork*>(w); d && d->isVisible())
                        dialog = d;
                }
                return dialog != nullptr;
            }));
            QTest::qWait(200);
            screenshot(*dialog, "1a_new_dialog");
            auto* buttons = dialog->findChild<QDialogButtonBox*>();
            ASSERT_NE(buttons, nullptr);
            QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
            ASSERT_NE(ok, nullptr);
            QTest::mouseClick(ok, Qt::LeftButton);
            accepted = true;
        });
        key(window, Qt::Key_N, Qt::ControlModifier);
        ASSERT_TRUE(wait_until([&]() { return accepted; }, 60000));
        ASSERT_TRUE(wait_until([&]() { return ended == 1 && !window.IsProcessing(); }, 60000));
        const QImage blank = settled_canvas(window);
        ASSERT_FALSE(blank.isNull());
        screenshot(window, "1b_new");

        // A stroke across the middle of the canvas.
        QWidget* canvas = window.GetCanvasWidget();
        const QPoint from(canvas->width() / 3, canvas->height() / 2);
        const QPoint to(2 * canvas->width() / 3, canvas->height() / 2 + 40);
        QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, from);
        for (int i = 1; i <= 30; ++i) {
            const QPoint p = from + (to - from) * i / 30;
            QMouseEvent move(QEvent::MouseMove, p, canvas->mapToGlobal(p), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(canvas, &move);
            QTest::qWait(15);
        }
        QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, to);
        // The paint flows on after the stroke; the title marks the change.
        ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains("*"); }, 60000))
            << window.windowTitle().toStdString();
        // A second and a half of the painter's passes.
        ASSERT_TRUE(wait_passes(window, 45));
        wait_until([&]() { return max_difference(canvas_image(window), blank) > 40; }, 60000);
        const QImage painted = canvas_image(window);
        EXPECT_GT(max_difference(painted, blank), 40);
        screenshot(window, "2_painted");
        painted.save(test_support::output_dir() + "/app_road_canvas_painted.png");

        key(window, Qt::Key_Z, Qt::ControlModifier);
        const bool undone =
            wait_until([&]() { return max_difference(canvas_image(window), blank) <= 2; }, 60000);
        canvas_image(window).save(test_support::output_dir() + "/app_road_canvas_undone.png");
        ASSERT_TRUE(undone) << max_difference(canvas_image(window), blank) << " "
                            << differing_pixels(canvas_image(window), blank, 2);
        screenshot(window, "3_undone");

        key(window, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        ASSERT_TRUE(wait_until([&]() { return max_difference(canvas_image(window), blank) > 40; }, 60000));
        screenshot(window, "4_redone");

        answer_file_dialog(path);
        key(window, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        ASSERT_TRUE(wait_until([&]() {
            return QFile::exists(path) && window.windowTitle().contains("a.tav") &&
                   !window.windowTitle().contains("*") && !window.IsProcessing();
        })) << window.windowTitle().toStdString();
        saved = canvas_image(window);
        screenshot(window, "5_saved");
        // Saving dried the paint: nothing changes any more in a second and a half of passes, and the
        // artwork stays saved.
        ASSERT_TRUE(wait_passes(window, 45));
        EXPECT_FALSE(window.windowTitle().contains("*")) << window.windowTitle().toStdString();
        EXPECT_LE(max_difference(canvas_image(window), saved), 2);

        // Quit: the work is saved, so nothing is asked.
        key(window, Qt::Key_W, Qt::ControlModifier);
        ASSERT_TRUE(wait_until([&]() { return !window.isVisible(); }, 60000)) << [&]() {
            std::string shown = window.isActiveWindow() ? "active;" : "inactive;";
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible())
                    shown += std::string(w->metaObject()->className()) + " ";
            return shown;
        }();
    }
    {
        MainWindow window;
        show_and_wait_for_core(window);
        answer_file_dialog(path);
        key(window, Qt::Key_O, Qt::ControlModifier);
        ASSERT_TRUE(wait_until([&]() {
            return window.windowTitle().contains("a.tav") && !window.IsProcessing();
        })) << window.windowTitle().toStdString();
        wait_until([&]() { return max_difference(canvas_image(window), saved) <= 2; }, 60000);
        const QImage reopened = canvas_image(window);
        screenshot(window, "6_reopened");
        EXPECT_LE(max_difference(reopened, saved), 2);
        window.close();
        ASSERT_TRUE(wait_until([&]() { return !window.isVisible(); }, 60000));
    }
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
}
