// The Vorle brush in the real window under Xvfb, driven by QTest mouse and key events: strokes in two
// follow modes on a vector layer, their strings' sweep on the canvas, undo and redo of a stroke.
#include "qt/main_window/main_window.h"

#include "main_window_painter_support.h"

#include "actions/actions.h"
#include "painter/auto_saver.h"
#include "painter/image/image.h"
#include "painter/layers/layer_manager.h"
#include "painter/vector/brush_vorle.h"
#include "painter/vector/layer_editable.h"
#include "support/message_recorder.h"
#include "support/test_settings.h"
#include "support/test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QWindow>

#include <cmath>

#include <gtest/gtest.h>

using main_window_test::in_painter;
using main_window_test::painter_of;
using main_window_test::ready_to_paint;
using main_window_test::wait_passes;
using test_support::wait_until;

namespace {

struct VorleWindowState {
    int strokes = -1;
    bool vorle = false;
    std::vector<unsigned char> pixels;
    BoundingBox<int> content;
};

VorleWindowState vorle_window_state(MainWindow& window)
{
    VorleWindowState s;
    in_painter(window, [&s](Painter* painter) {
        s.vorle = painter->GetToolManager()->mActiveToolId == ToolId::VORLE;
        auto* layer = dynamic_cast<LayerEditable*>(painter->GetLayerManager()->GetCurrentLayer());
        if (!layer)
            return;
        s.strokes = layer->GetStrokeCount();
        const Image* image = layer->GetImage();
        s.pixels.assign(image->GetPixels(), image->GetPixels() + image->GetByteCount());
        s.content = image->GetContentBox();
    });
    return s;
}

// A wave drawn with QTest's mouse on the canvas, a painter pass between moves. The events go through
// the window, as the system's would: QTest's widget form moves the real cursor, without the button.
void vorle_qtest_stroke(QWidget* canvas, Painter* painter, float y)
{
    const AffineTransformMapper mapper = painter->GetViewport()->GetMapper();
    QWindow* window = canvas->window()->windowHandle();
    // The window's input goes to a modal dialog in front, as a user's does.
    ASSERT_TRUE(test_support::wait_for_no_modal_dialog());
    auto view = [&](float cx, float cy) {
        double x = 0, y = 0;
        mapper.forward.Map(cx, cy, &x, &y);
        return canvas->mapTo(canvas->window(), QPoint(int(std::lround(x)), int(std::lround(y))));
    };
    QTest::mouseMove(window, view(40, y));
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, view(40, y));
    ASSERT_TRUE(wait_passes(painter, 1));
    for (int i = 1; i <= 12; ++i) {
        QTest::mouseMove(window, view(40.0f + 20.0f * float(i), y + 18.0f * std::sin(0.6f * float(i))));
        ASSERT_TRUE(wait_passes(painter, 1));
    }
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, view(280, y + 18.0f * std::sin(7.2f)));
}

} // namespace

TEST(MainWindowVorle, StrokesOfTwoFollowModesPaintUndoAndRedo)
{
    test_support::clear_settings();
    MainWindow window;
    test_support::MessageRecorder messages;
    window.StartPeriodicUpdate();
    window.resize(1000, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains("TavrineArtwork.tav"); }, 60000));
    QWidget* canvas = window.GetCanvasWidget();
    ASSERT_NE(canvas, nullptr);
    Painter* painter = painter_of(window);
    window.SetupNewArtwork(320, 240, 72, 0, 0);
    ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains("320 x 240"); }, 60000));
    ASSERT_TRUE(ready_to_paint(window, 320, 240));

    auto* addVector = window.findChild<QAbstractButton*>("buttonNewEditable");
    ASSERT_NE(addVector, nullptr);
    QTest::mouseClick(addVector, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&]() { return vorle_window_state(window).strokes == 0; }, 10000));
    ASSERT_TRUE(wait_until([&]() { return vorle_window_state(window).vorle; }, 10000));
    ASSERT_TRUE(ready_to_paint(window, 320, 240));

    // Follow mode 0 (free strings, filled spans), then mode 2 (the head on the pointer), as a preset
    // would set them.
    const struct {
        int mode;
        float y;
        const char* shot;
    } rows[] = {{0, 80, "vorle_window_1_free.png"}, {2, 170, "vorle_window_2_head.png"}};
    std::vector<unsigned char> afterFirst;
    for (const auto& r : rows) {
        in_painter(window, [&r](Painter* p) {
            p->GetBrushVorle()
                ->GetStringsParameters()
                .GetEnum(StringsParameterIds::MOUSE_FOLLOW_MODE)
                ->SetValue(r.mode);
            p->GetBrushVorle()
                ->GetParameters()
                .GetFloat(BrushVorleParameterIds::OPACITY)
                ->SetValueOutClamped(0.7f);
        });
        const int before = vorle_window_state(window).strokes;
        vorle_qtest_stroke(canvas, painter, r.y);
        ASSERT_TRUE(wait_until([&]() { return vorle_window_state(window).strokes == before + 1; }, 60000))
            << r.mode;
        const VorleWindowState s = vorle_window_state(window);
        // The sweep lies around the stroke's row and spreads along it.
        ASSERT_FALSE(s.content.IsEmpty()) << r.mode;
        EXPECT_GT(s.content.Width(), 120) << r.mode;
        EXPECT_LT(s.content.y0, int(r.y) + 10) << r.mode;
        if (afterFirst.empty())
            afterFirst = s.pixels;
        QTest::qWait(300);
        window.grab().save(test_support::output_dir() + "/" + r.shot);
    }
    const VorleWindowState both = vorle_window_state(window);
    EXPECT_NE(both.pixels, afterFirst);

    // Ctrl+Z takes the second stroke off the canvas, Ctrl+Shift+Z brings the same pixels back.
    QApplication::setActiveWindow(&window);
    QTest::keyClick(window.windowHandle(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(wait_until([&]() { return vorle_window_state(window).strokes == 1; }, 10000));
    ASSERT_TRUE(wait_until([&]() { return vorle_window_state(window).pixels == afterFirst; }, 10000));
    QTest::qWait(300);
    window.grab().save(test_support::output_dir() + "/vorle_window_3_undone.png");
    QTest::keyClick(window.windowHandle(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(wait_until([&]() { return vorle_window_state(window).strokes == 2; }, 10000));
    ASSERT_TRUE(wait_until([&]() { return vorle_window_state(window).pixels == both.pixels; }, 10000));
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
    AutoSaver::Instance().RemoveFiles();
}
