// What the canvas draws over the artwork in the real window under Xvfb: the new-brush capture's white
// and black fill areas fill its canvas at a press, the fluid's diagnostic view shows over the canvas
// while it is on, and a cached animation frame lies over the transparency pattern.
#include "qt/main_window/main_window.h"

#include "main_window_painter_support.h"

#include "model/animation/animation_manager.h"
#include "model/fluid/fluid.h"
#include "model/fluid/fluid_engine.h"
#include "model/image/image.h"
#include "model/layers/layer_bitmap.h"
#include "model/layers/layer_manager.h"
#include "qt/canvas/glwidget.h"
#include "qt/canvas/gui_new_brush_icon.h"
#include "support/test_support.h"
#include "view/viewport.h"

#include <QApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using main_window_test::in_painter;
using test_support::wait_until;

namespace canvas_capture_test {

struct CaptureWindow {
    CaptureWindow()
    {
        ready = main_window_test::show_first_artwork(window);
        window.activateWindow();
        ready = ready && QTest::qWaitForWindowActive(&window, 60000);
        canvas = qobject_cast<GLWidget*>(window.GetCanvasWidget());
        painter = main_window_test::painter_of(window);
        ready = ready && canvas && painter && main_window_test::wait_passes(painter, 2);
    }
    QPoint InWindow(QPoint view) const { return canvas->mapTo(&window, view); }
    std::vector<unsigned char> Document()
    {
        std::vector<unsigned char> pixels;
        in_painter(window, [&pixels](Painter* p) {
            auto* layer = dynamic_cast<LayerBitmap*>(p->GetLayerManager()->GetCurrentLayer());
            if (!layer)
                return;
            const Image* image = layer->GetImage();
            pixels.assign(image->GetPixels(), image->GetPixels() + image->GetByteCount());
        });
        return pixels;
    }
    MainWindow window;
    main_window_test::KeyRouter router{window};
    GLWidget* canvas = nullptr;
    Painter* painter = nullptr;
    bool ready = false;
};

QRgb capture_centre(CaptureWindow& w, GuiNewBrushIcon* capture)
{
    QImage picture;
    in_painter(w.window, [&](Painter*) { picture = capture->CopyCapturePicture(); });
    return picture.isNull() ? 0 : picture.pixel(GuiNewBrushIcon::kSide / 2, GuiNewBrushIcon::kSide / 2);
}

void click(CaptureWindow& w, QPoint at)
{
    QTest::mouseMove(w.window.windowHandle(), at);
    QTest::mouseClick(w.window.windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
}

// Pixels of the canvas in the fluid overlay's pure row-plot colours, as the screen shows them (what the
// canvas has repainted, not a fresh paint of the whole widget).
int plot_pixels(CaptureWindow& w)
{
    const QPoint origin = w.canvas->mapToGlobal(QPoint(0, 0));
    const QImage shot = w.window.windowHandle()
                            ->screen()
                            ->grabWindow(0, origin.x(), origin.y(), w.canvas->width(), w.canvas->height())
                            .toImage();
    int n = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            const int high = std::max({c.red(), c.green(), c.blue()});
            const int low = c.red() + c.green() + c.blue() - high;
            n += high >= 240 && low <= 20 ? 1 : 0;
        }
    return n;
}

} // namespace canvas_capture_test

using canvas_capture_test::CaptureWindow;

// The capture switched on (as the new-preset button of the presets panel does): beside its canvas
// sit a white and a black swatch. A press on the white one fills the capture white, one on the black
// one black again; neither paints a stroke, and the document is untouched.
TEST(MainWindowCanvasCapture, APressInAFillAreaFillsTheCapture)
{
    CaptureWindow w;
    ASSERT_TRUE(w.ready);
    GuiNewBrushIcon* capture = w.canvas->GetNewBrushIcon();
    ASSERT_NE(capture, nullptr);
    const std::vector<unsigned char> document = w.Document();
    w.painter->SetIsDrawingBrushIcon(true);
    ASSERT_TRUE(
        wait_until([&] { return capture->IsActive() && capture->GetControls()->isVisible(); }, 60000));
    const QRect white = w.canvas->GetCaptureWhiteArea(), black = w.canvas->GetCaptureBlackArea();
    ASSERT_FALSE(white.isEmpty());
    ASSERT_FALSE(black.isEmpty());
    EXPECT_TRUE(w.canvas->rect().contains(white) && w.canvas->rect().contains(black));
    EXPECT_FALSE(white.intersects(black));
    const QRectF shown(capture->GetOffset(), QSizeF(GuiNewBrushIcon::kSide, GuiNewBrushIcon::kSide));
    EXPECT_FALSE(shown.intersects(QRectF(white)) || shown.intersects(QRectF(black)))
        << "the swatches lie beside the capture canvas";
    ASSERT_EQ(qGray(canvas_capture_test::capture_centre(w, capture)), 0) << "the capture starts black";

    canvas_capture_test::click(w, w.InWindow(white.center()));
    ASSERT_TRUE(
        wait_until([&] { return canvas_capture_test::capture_centre(w, capture) == qRgb(255, 255, 255); }));
    // The view shows the swatches and the filled capture.
    ASSERT_TRUE(wait_until([&] {
        QTest::qWait(50);
        const QImage shot = w.canvas->grab().toImage();
        return shot.pixel(white.center()) == qRgb(255, 255, 255) &&
               shot.pixel(black.center()) == qRgb(0, 0, 0) &&
               shot.pixel(shown.center().toPoint()) == qRgb(255, 255, 255);
    }));
    w.window.grab().save(test_support::output_dir() + "/capture_fill_areas_white.png");

    canvas_capture_test::click(w, w.InWindow(black.center()));
    ASSERT_TRUE(wait_until([&] { return canvas_capture_test::capture_centre(w, capture) == qRgb(0, 0, 0); }));
    ASSERT_TRUE(main_window_test::wait_passes(w.painter, 3));
    EXPECT_EQ(canvas_capture_test::capture_centre(w, capture), qRgb(0, 0, 0)) << "no stroke on the capture";

    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_TRUE(w.window.OnKeyPress(&esc));
    ASSERT_TRUE(wait_until([&] { return !capture->IsActive(); }, 60000));
    EXPECT_EQ(w.Document(), document);
}

// The fluid's diagnostic views, switched by its debug cycle: the row plot of the paint under the
// pointer's row shows over the canvas while the cycle is 1 and goes with the normal view.
TEST(MainWindowCanvasCapture, TheFluidDiagnosticViewShowsOverTheCanvas)
{
    CaptureWindow w;
    ASSERT_TRUE(w.ready);
    Fluid* fluid = w.painter->GetFluid();
    ASSERT_NE(fluid, nullptr);
    // Paint and water in every cell, so that the plot has values to show.
    in_painter(w.window, [](Painter* p) { p->GetFluid()->GetEngine()->FillDeveloperTestPattern(); });
    ASSERT_TRUE(main_window_test::wait_passes(w.painter, 3));
    // The pointer at the artwork's left edge picks the plotted row: its middle.
    double x = 0, y = 0;
    w.painter->GetViewport()->GetMapper().forward.Map(10.0, 750.0, &x, &y);
    QTest::mouseMove(w.window.windowHandle(), w.InWindow(QPoint(int(x), int(y))));
    ASSERT_TRUE(main_window_test::painter_caught_up(w.painter));
    const int before = canvas_capture_test::plot_pixels(w);

    EXPECT_EQ(fluid->NextDebugCycle(), 1);
    ASSERT_TRUE(wait_until([&] { return canvas_capture_test::plot_pixels(w) > before + 200; }))
        << "plot pixels " << canvas_capture_test::plot_pixels(w) << " before " << before;
    w.window.grab().save(test_support::output_dir() + "/fluid_diagnostic_row_plot.png");

    while (fluid->NextDebugCycle() != 0) {
    }
    EXPECT_TRUE(wait_until([&] { return canvas_capture_test::plot_pixels(w) <= before + 20; }))
        << "plot pixels " << canvas_capture_test::plot_pixels(w) << " before " << before;
}

// An animation frame shown from the cache lies over the transparency pattern, laid out in canvas space:
// the frame's transparent half shows the pattern's two greys, its opaque half its own colour.
TEST(MainWindowCanvasCapture, ACachedFrameShowsThePatternUnderItsTransparentParts)
{
    CaptureWindow w;
    ASSERT_TRUE(w.ready);
    AnimationManager& store = AnimationManager::Instance();
    // A frame at a tenth of the artwork's size: red on the left, transparent on the right.
    QImage frame(200, 150, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::transparent);
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 100; ++x)
            frame.setPixel(x, y, qRgb(220, 30, 30));
    // Stored as the frame the current one shows (the first keyed one, without keys the current one), at
    // the cache's own target.
    const int shownFrame =
        std::max(std::min(store.currentFrame, store.GetLastKeyframeFrame()), store.GetFirstKeyframeFrame(-1));
    store.frameCache.SetFrame(shownFrame, QPixmap::fromImage(frame), store.frameCache.GetTargetIterations());
    ASSERT_FALSE(store.GetCachedCurrentFrame().isNull());
    store.showCachedFrame = true;

    // The screen over the frame's right half, in canvas widget pixels.
    const AffineTransformMapper m = w.painter->GetViewport()->GetMapper();
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    m.forward.Map(1100.0, 100.0, &x0, &y0);
    m.forward.Map(1900.0, 1400.0, &x1, &y1);
    const QPoint origin = w.canvas->mapToGlobal(QPoint(int(x0), int(y0)));
    int dark = 0, light = 0, red = 0;
    const bool shown = wait_until(
        [&] {
            QTest::qWait(50);
            const QImage shot = w.window.windowHandle()
                                    ->screen()
                                    ->grabWindow(0, origin.x(), origin.y(), int(x1 - x0), int(y1 - y0))
                                    .toImage();
            dark = light = 0;
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x) {
                    const QRgb c = shot.pixel(x, y);
                    dark += c == qRgb(102, 102, 102) ? 1 : 0;
                    light += c == qRgb(153, 153, 153) ? 1 : 0;
                }
            return dark > 100 && light > 100;
        },
        60000);
    double rx = 0, ry = 0;
    m.forward.Map(500.0, 750.0, &rx, &ry);
    red = w.canvas->grab().toImage().pixel(int(rx), int(ry)) == qRgb(220, 30, 30) ? 1 : 0;
    w.window.grab().save(test_support::output_dir() + "/cached_frame_pattern.png");
    store.showCachedFrame = false;
    store.frameCache.Clear(true);
    EXPECT_TRUE(shown) << "pattern pixels " << dark << " and " << light;
    EXPECT_EQ(red, 1);
}
