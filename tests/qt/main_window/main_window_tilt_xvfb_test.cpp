// The Tilt dock in the real window under Xvfb, driven by QTest mouse events on its dial: a wet drop runs
// the way the dial is turned, each change of the tilt is one undo step and a click that changes nothing
// records none.
#include "qt/main_window/main_window.h"

#include "main_window_painter_support.h"

#include "actions/actions.h"
#include "core/parameter_types.h"
#include "model/fluid/fluid.h"
#include "model/image/image.h"
#include "model/layers/layer_bitmap.h"
#include "model/layers/layer_manager.h"
#include "qt/panels/panel_tilt.h"
#include "qt/widgets/tilt_view.h"
#include "support/test_support.h"

#include <QDockWidget>
#include <QTest>

#include <gtest/gtest.h>

using main_window_test::in_painter;
using main_window_test::painter_of;
using main_window_test::wait_passes;
using test_support::wait_until;

namespace {

QVector2D fluid_tilt(MainWindow& window)
{
    QVector2D t;
    in_painter(window, [&t](Painter* p) {
        auto& set = p->GetFluid()->GetParams().GetParameters();
        t = QVector2D(set.GetFloat(FluidParameterIds::tiltSpeedX)->GetValue(),
                      set.GetFloat(FluidParameterIds::tiltSpeedY)->GetValue());
    });
    return t;
}

int history_count(MainWindow& window)
{
    int n = -1;
    in_painter(window, [&n](Painter* p) { n = p->GetActions()->GetCount(); });
    return n;
}

// The x of the paint's centre of mass on the current layer, weighted by coverage, over a canvas box; -1
// without paint.
double paint_centre_x(MainWindow& window, int x0, int x1, int y0, int y1)
{
    double sum = 0.0, weighted = 0.0;
    in_painter(window, [&](Painter* p) {
        auto* layer = dynamic_cast<LayerBitmap*>(p->GetLayerManager()->GetCurrentLayer());
        if (!layer)
            return;
        const Image* image = layer->GetImage();
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const int a = image->GetPixels()[(std::size_t(y) * image->GetWidth() + x) * 4 + 3];
                sum += a;
                weighted += double(a) * x;
            }
    });
    return sum > 0.0 ? weighted / sum : -1.0;
}

} // namespace

TEST(MainWindowTilt, TurningTheDialMakesAWetDropRunThatWayOneUndoStepPerChange)
{
    MainWindow window;
    ASSERT_TRUE(main_window_test::show_first_artwork(window));
    Painter* painter = painter_of(window);
    PanelTilt* panel = window.GetTiltPanel();
    ASSERT_NE(panel, nullptr);
    TiltView* dial = panel->GetTiltView();
    ASSERT_EQ(dial->GetPainter(), painter);
    auto* dock = window.findChild<QDockWidget*>("DockTilt");
    ASSERT_NE(dock, nullptr);
    dock->show();
    dock->raise();
    ASSERT_TRUE(wait_until([&] { return dial->isVisible() && dial->width() > 60 && dial->height() > 60; }));

    // A wet drop of watercolour in the middle of the canvas.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 60000));
    QWidget* canvas = window.GetCanvasWidget();
    canvas->setFocus();
    in_painter(window,
               [](Painter* p) { p->GetToolManager()->SelectBrush(ToolId::AQUARELLE_PAINT_WATERCOLOR); });
    QCoreApplication::processEvents();
    ASSERT_TRUE(wait_until([&]() { return painter->GetToolManager()->mEnabled.load(); }));
    main_window_test::stroke(canvas, painter, 950, 750, 1050, 750);
    ASSERT_TRUE(wait_until([&] { return paint_centre_x(window, 700, 1300, 600, 900) > 0.0; }));
    // The shipped watercolour dries within seconds: the wet tool goes over the drop so that it holds
    // water enough to run while the dial is turned.
    in_painter(window, [](Painter* p) { p->GetToolManager()->SelectBrush(ToolId::AQUARELLE_WET); });
    QCoreApplication::processEvents();
    main_window_test::stroke(canvas, painter, 950, 750, 1050, 750);
    in_painter(window, [](Painter* p) {
        p->GetFluid()->GetParams().GetParameters().GetFloat(FluidParameterIds::dryme)->SetValue(0.0f);
    });
    ASSERT_TRUE(wait_passes(painter, 10));
    QCoreApplication::processEvents();
    window.grab().save(test_support::output_dir() + "/tilt_drop_before.png");
    const double before = paint_centre_x(window, 700, 1300, 600, 900);

    // Turn the dial to the right edge: full strength to the right.
    const int steps = history_count(window);
    const QPoint centre(dial->width() / 2, dial->height() / 2);
    const QPoint right(dial->width() - 2, dial->height() / 2);
    QTest::mousePress(dial, Qt::LeftButton, Qt::NoModifier, centre + QPoint(20, 0));
    QTest::mouseMove(dial, right);
    QMouseEvent drag(QEvent::MouseMove, right, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(dial, &drag);
    QTest::mouseRelease(dial, Qt::LeftButton, Qt::NoModifier, right);
    ASSERT_TRUE(wait_until([&] { return fluid_tilt(window).x() > 0.0049f; }));
    EXPECT_EQ(fluid_tilt(window).y(), 0.0f);
    EXPECT_EQ(history_count(window), steps + 1);
    dial->grab().save(test_support::output_dir() + "/tilt_dial_right.png");

    // The wet paint runs to the right. On a loaded machine the run showed in the layer later than after
    // these passes (once not at all within them): the test then waits for it, half a minute at most.
    ASSERT_TRUE(wait_passes(painter, 120));
    double after = before;
    wait_until(
        [&] {
            after = paint_centre_x(window, 700, 1300, 600, 900);
            return after > before + 1.0;
        },
        60000);
    window.grab().save(test_support::output_dir() + "/tilt_drop_after.png");
    EXPECT_GT(after, before + 1.0) << "before " << before << ", after " << after;

    // Clicking the same place again changes nothing and records nothing.
    QTest::mouseClick(dial, Qt::LeftButton, Qt::NoModifier, right);
    ASSERT_TRUE(wait_passes(painter, 2));
    EXPECT_EQ(history_count(window), steps + 1);
    // The handle switches the tilt off: one more step, and undo brings it back.
    QTest::mouseClick(dial, Qt::LeftButton, Qt::NoModifier, centre);
    ASSERT_TRUE(wait_until([&] { return fluid_tilt(window).x() == 0.0f; }));
    EXPECT_EQ(history_count(window), steps + 2);
    in_painter(window, [](Painter* p) { p->Undo(); });
    EXPECT_GT(fluid_tilt(window).x(), 0.0049f);
    ASSERT_TRUE(wait_until([&] { return dial->GetTilt().x() > 0.0049f; }));
}
