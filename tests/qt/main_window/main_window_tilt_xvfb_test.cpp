// The Tilt dock in the real window under Xvfb, driven by QTest mouse events on its dial: a wet drop runs
// the way the dial is turned, each change of the tilt is one undo step and a click that changes nothing
// records none.
#include "qt/main_window/main_window.h"

#include "main_window_painter_support.h"

#include "actions/actions.h"
#include "core/parameter_types.h"
#include "painter/brush_aquarelle_test_support.h"
#include "painter/brushes/brush_aquarelle_paint.h"
#include "painter/fluid/fluid.h"
#include "qt/panels/panel_tilt.h"
#include "qt/tilt_view.h"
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

// The x of the paint's centre of mass in a canvas picture: darkness-weighted, over the box around the drop.
double paint_centre_x(const QImage& image, const QImage& paper, const QRect& box)
{
    double sum = 0.0, weighted = 0.0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const int d = std::max(0, qGray(paper.pixel(x, y)) - qGray(image.pixel(x, y)));
            sum += d;
            weighted += double(d) * x;
        }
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

    // A wet drop of watercolour in the middle of the canvas, with a soft round brush.
    in_painter(window, [](Painter* p) {
        p->GetToolManager()->SelectBrush(ToolId::AQUARELLE_PAINT_WATERCOLOR);
        auto* brush = p->GetBrushAquarellePaintWatercolor();
        brush->GetSizeParameter()->SetValue(120.0f);
        brush->SetBrushPreset(BrushAquarellePreset(BrushAquarellePresetParams(),
                                                   aquarelle_brush_test::soft_disc_shape(),
                                                   aquarelle_brush_test::even_texture()));
    });
    ASSERT_TRUE(wait_passes(painter, 2));
    QWidget* canvas = window.GetCanvasWidget();
    const QImage paper = canvas->grab().toImage();
    main_window_test::stroke(canvas, painter, 990, 750, 1010, 750);
    ASSERT_TRUE(wait_passes(painter, 10));
    const QImage drop = canvas->grab().toImage();
    drop.save(test_support::output_dir() + "/tilt_drop_before.png");
    const AffineTransformMapper mapper = painter->GetViewport()->GetMapper();
    double cx = 0, cy = 0;
    mapper.forward.Map(1000.0, 750.0, &cx, &cy);
    const QRect box(int(cx) - 160, int(cy) - 100, 320, 200);
    const double before = paint_centre_x(drop, paper, box);
    ASSERT_GT(before, 0.0);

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

    // The wet paint runs to the right.
    ASSERT_TRUE(wait_passes(painter, 120));
    const QImage ran = canvas->grab().toImage();
    ran.save(test_support::output_dir() + "/tilt_drop_after.png");
    const double after = paint_centre_x(ran, paper, box);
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
