// Corona layers in the real window under Xvfb: a user adds one from the Layers dock, the corona brush
// becomes the tool and renders the fields, and a press on the canvas renders them again.
#include "qt/main_window/main_window.h"

#include "main_window_painter_support.h"

#include "painter/auto_saver.h"
#include "painter/corona/brush_corona.h"
#include "painter/corona/layer_corona.h"
#include "painter/image/image.h"
#include "painter/layers/canvas.h"
#include "painter/layers/layer_manager.h"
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

struct CoronaWindowState {
    bool corona = false;
    bool coronaTool = false;
    bool drawing = false;
    int iterations = 0;
    std::vector<unsigned char> pixels;
    BoundingBox<int> content;
    // How far the composed canvas is from the white paper at its darkest (red channel).
    int canvasDepth = 0;
};

CoronaWindowState corona_window_state(MainWindow& window)
{
    CoronaWindowState s;
    in_painter(window, [&s](Painter* painter) {
        s.coronaTool = painter->GetToolManager()->mActiveToolId == ToolId::CORONA;
        s.drawing = painter->GetBrushCorona() && painter->GetBrushCorona()->IsDrawing();
        auto* layer = dynamic_cast<LayerCorona*>(painter->GetLayerManager()->GetCurrentLayer());
        if (!layer)
            return;
        s.corona = true;
        s.iterations = layer->iterations;
        const Image* image = layer->GetImage();
        s.pixels.assign(image->GetPixels(), image->GetPixels() + image->GetByteCount());
        s.content = image->GetContentBox();
        const Image* canvas = painter->GetCanvas()->GetImage();
        for (int i = 0; i < canvas->GetWidth() * canvas->GetHeight(); ++i)
            s.canvasDepth = std::max(s.canvasDepth, 255 - int(canvas->GetColors()[i].r));
    });
    return s;
}

} // namespace

TEST(MainWindowCorona, AddACoronaLayerAndPaintWithTheCoronaBrush)
{
    MainWindow window;
    test_support::MessageRecorder messages;
    ASSERT_TRUE(main_window_test::show_first_artwork(window));
    QWidget* canvas = window.GetCanvasWidget();
    ASSERT_NE(canvas, nullptr);
    Painter* painter = painter_of(window);
    window.SetupNewArtwork(320, 240, 72, 0, 0);
    ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains("320 x 240"); }, 60000));
    ASSERT_TRUE(ready_to_paint(window, 320, 240));

    const int paperDepth = corona_window_state(window).canvasDepth;
    // The corona takes its colours from the palette: a deep blue ramp, as a user's gradient would give.
    in_painter(window, [](Painter* p) {
        std::vector<ColorA<unsigned char>> strip(3200);
        for (int i = 0; i < 3200; ++i)
            strip[std::size_t(i)] = ColorA<unsigned char>(200, (unsigned char)(i * 60 / 3200), 20, 255);
        p->GetColors().SetColorStrip(strip);
    });

    auto* addCorona = window.findChild<QAbstractButton*>("buttonNewCorona");
    ASSERT_NE(addCorona, nullptr);
    EXPECT_FALSE(addCorona->toolTip().isEmpty());
    QTest::mouseClick(addCorona, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&]() { return corona_window_state(window).corona; }, 10000));
    ASSERT_TRUE(wait_until([&]() { return corona_window_state(window).coronaTool; }, 10000));

    // A new layer asks for its first render: the fields appear without a press, and the render ends.
    ASSERT_TRUE(wait_until(
        [&]() {
            const CoronaWindowState s = corona_window_state(window);
            return s.iterations > 0 && !s.drawing;
        },
        60000));
    const CoronaWindowState first = corona_window_state(window);
    ASSERT_FALSE(first.content.IsEmpty());
    // It shows on the canvas over the paper.
    ASSERT_TRUE(
        wait_until([&]() { return corona_window_state(window).canvasDepth > paperDepth + 40; }, 10000));
    QTest::qWait(300);
    window.grab().save(test_support::output_dir() + "/corona_window_1_new_layer.png");

    // A press held on the canvas renders the fields from a fresh cloud of points until the release.
    ASSERT_TRUE(test_support::wait_for_no_modal_dialog());
    const AffineTransformMapper mapper = painter->GetViewport()->GetMapper();
    double vx = 0, vy = 0;
    mapper.forward.Map(160, 120, &vx, &vy);
    const QPoint at = canvas->mapTo(canvas->window(), QPoint(int(std::lround(vx)), int(std::lround(vy))));
    QWindow* handle = window.windowHandle();
    QTest::mouseMove(handle, at);
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(wait_until([&]() { return corona_window_state(window).drawing; }, 10000));
    ASSERT_TRUE(wait_passes(painter, 45));
    const CoronaWindowState held = corona_window_state(window);
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(wait_until([&]() { return !corona_window_state(window).drawing; }, 10000));
    const CoronaWindowState painted = corona_window_state(window);
    EXPECT_GE(held.iterations, first.iterations + 40);
    EXPECT_FALSE(painted.content.IsEmpty());
    // The press rendered again: 45 more passes of landings change the picture.
    EXPECT_NE(painted.pixels, first.pixels);
    QTest::qWait(300);
    window.grab().save(test_support::output_dir() + "/corona_window_2_painted.png");
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
    AutoSaver::Instance().RemoveFiles();
}
