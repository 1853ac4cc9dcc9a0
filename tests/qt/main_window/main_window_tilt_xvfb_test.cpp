// The Tilt dock in the real window under Xvfb, driven by QTest mouse events on its dial: a wet drop runs
// the way the dial is turned, each change of the tilt is one undo step and a click that changes nothing
// records none.
#include "qt/main_window/main_window.h"

#include "main_window_painter_support.h"

#include "actions/actions.h"
#include "core/parameter_types.h"
#include "gl/gl_surface_provider.h"
#include "model/fluid/fluid.h"
#include "model/fluid/fluid_engine.h"
#include "model/image/image.h"
#include "model/layers/layer_bitmap.h"
#include "model/layers/layer_manager.h"
#include "qt/panels/panel_brushes.h"
#include "qt/panels/panel_controls.h"
#include "qt/panels/panel_tilt.h"
#include "qt/widgets/spinbox.h"
#include "qt/widgets/spinbox_line_edit.h"
#include "qt/widgets/tilt_view.h"
#include "support/test_support.h"

#include <QDockWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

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

namespace {

// What a run of wet strokes left on the current layer, over canvas columns x0..x1 and rows y0..y1: the
// lowest row that holds paint, and each row's summed coverage.
struct RunLook {
    int lowest = -1;
    std::vector<double> rows;
    double Below(int row) const
    {
        double sum = 0.0;
        for (std::size_t i = std::size_t(std::max(row, 0)); i < rows.size(); ++i)
            sum += rows[i];
        return sum;
    }
};

RunLook look_at(MainWindow& window, int x0, int x1, int y0, int y1)
{
    RunLook look;
    in_painter(window, [&](Painter* p) {
        auto* layer = dynamic_cast<LayerBitmap*>(p->GetLayerManager()->GetCurrentLayer());
        if (!layer)
            return;
        const Image* image = layer->GetImage();
        for (int y = y0; y <= y1; ++y) {
            double sum = 0.0;
            for (int x = x0; x <= x1; ++x)
                sum += image->GetPixels()[(std::size_t(y) * image->GetWidth() + x) * 4 + 3];
            look.rows.push_back(sum);
            // A few stray grains are no paint.
            if (sum > 255.0 * 3)
                look.lowest = y - y0;
        }
    });
    return look;
}

std::int64_t simulation_steps(MainWindow& window)
{
    std::int64_t n = 0;
    in_painter(window, [&n](Painter* p) { n = p->GetFluid()->GetEngine()->mSimulationSteps.load(); });
    return n;
}

// The shipped look of a user's first minutes: the window, the Tilt dock in front, the watercolour brush
// from the Tools panel with Water and Loading typed to 100 in its options.
struct WetWindow {
    MainWindow window;
    Painter* painter = nullptr;
    TiltView* dial = nullptr;
    QWidget* canvas = nullptr;

    void Open(const QString& engine = QStringLiteral("cpp"))
    {
        ASSERT_TRUE(main_window_test::show_first_artwork(window));
        painter = painter_of(window);
        // The plain engine is the one a new user's settings hold; the OpenGL set steps the same
        // simulation beside its GPU maps.
        if (engine != QLatin1String("cpp")) {
            if (GLSurfaceProvider::Instance().Count() == 0)
                GLSurfaceProvider::Instance().CreateSurfaces(1);
            painter->SwitchEngine(engine);
            ASSERT_TRUE(wait_until([&] { return painter->GetEngineType() != 1; }, 60000));
            ASSERT_TRUE(wait_passes(painter, 2));
        }
        dial = window.GetTiltPanel()->GetTiltView();
        auto* dock = window.findChild<QDockWidget*>("DockTilt");
        ASSERT_NE(dock, nullptr);
        dock->show();
        dock->raise();
        ASSERT_TRUE(
            wait_until([&] { return dial->isVisible() && dial->width() > 60 && dial->height() > 60; }));
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 60000));
        canvas = window.GetCanvasWidget();
        auto* button = window.GetBrushesPanel()->findChild<QPushButton*>("buttonPaintWatercolor");
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
        QWidget* frame = window.GetControlsPanel()->GetFrame(ToolId::AQUARELLE_PAINT_WATERCOLOR);
        ASSERT_NE(frame, nullptr);
        for (const char* name : {"spinboxWater", "spinboxLoading"}) {
            auto* box = frame->findChild<Spinbox*>(name);
            ASSERT_NE(box, nullptr) << name;
            // A click on the text selects it for typing.
            QLineEdit* edit = box->GetLineEdit();
            QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, edit->rect().center());
            ASSERT_TRUE(wait_until([&] { return box->hasFocus() || edit->hasFocus(); }));
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(edit, "100");
            QTest::keyClick(edit, Qt::Key_Return);
            EXPECT_EQ(box->value(), 100) << name;
        }
        ASSERT_TRUE(wait_until([&] { return painter->GetToolManager()->mEnabled.load(); }));
        ASSERT_TRUE(wait_passes(painter, 3));
        canvas->setFocus();
    }

    // The dial pulled from its centre handle straight down to its rim, as a user drags a knob.
    void DragDialDown()
    {
        const QPoint centre(dial->width() / 2, dial->height() / 2);
        const QPoint rim(centre.x(), dial->height() - 2);
        QTest::mousePress(dial, Qt::LeftButton, Qt::NoModifier, centre);
        for (int i = 1; i <= 8; ++i) {
            const QPoint at = centre + (rim - centre) * i / 8;
            QMouseEvent move(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(dial, &move);
        }
        QTest::mouseRelease(dial, Qt::LeftButton, Qt::NoModifier, rim);
        QCoreApplication::processEvents();
    }

    // Two horizontal strokes, 60 canvas pixels apart, then the simulation's own steps for the paint to
    // settle; what they left from 100 rows above the first stroke to 400 below.
    RunLook TwoStrokes(int y)
    {
        RunLook none;
        main_window_test::stroke(canvas, painter, 400, y, 1000, y);
        main_window_test::stroke(canvas, painter, 400, y + 60, 1000, y + 60);
        if (::testing::Test::HasFatalFailure())
            return none;
        const std::int64_t start = simulation_steps(window);
        EXPECT_TRUE(wait_until([&] { return simulation_steps(window) >= start + 300; }, 180000));
        return look_at(window, 300, 1100, y - 100, y + 400);
    }

    // The dial's pixels of the tilt's colour below its handle: the strength line of a downhill tilt.
    int DownhillLinePixels()
    {
        QCoreApplication::processEvents();
        const QImage shot = dial->grab().toImage();
        const int cx = shot.width() / 2, cy = shot.height() / 2;
        int n = 0;
        for (int y = cy + int(dial->GetHandleRadius()) + 2; y < shot.height(); ++y)
            for (int x = cx - 3; x <= cx + 3; ++x) {
                const QColor c = shot.pixelColor(x, y);
                if (std::abs(c.red() - 0x37) < 40 && std::abs(c.green() - 0x96) < 40 &&
                    std::abs(c.blue() - 0xdf) < 40)
                    ++n;
            }
        return n;
    }
    // The rows below the handle the grey strength line of a downhill tilt switched off crosses: three
    // pixels of its grey or more (the thin guide line alone has fewer).
    int GreyDownhillLineRows()
    {
        QCoreApplication::processEvents();
        const QImage shot = dial->grab().toImage();
        const int cx = shot.width() / 2, cy = shot.height() / 2;
        int rows = 0;
        for (int y = cy + int(dial->GetHandleRadius()) + 2; y < shot.height(); ++y) {
            int n = 0;
            for (int x = cx - 3; x <= cx + 3; ++x) {
                const QColor c = shot.pixelColor(x, y);
                if (std::abs(c.red() - 0xa2) < 16 && std::abs(c.green() - 0xa2) < 16 &&
                    std::abs(c.blue() - 0xa2) < 16)
                    ++n;
            }
            rows += n >= 3;
        }
        return rows;
    }
};

} // namespace

// Pulled down from its handle, the dial tilts the canvas: the same two wet strokes run further down
// than on the level canvas, and more paint lies below them, on the plain and on the OpenGL engine.
class MainWindowTiltEngine : public ::testing::TestWithParam<const char*> {};

TEST_P(MainWindowTiltEngine, TheDialPulledDownFromItsHandleMakesWetStrokesRunDownhill)
{
    WetWindow w;
    ASSERT_NO_FATAL_FAILURE(w.Open(QString::fromLatin1(GetParam())));
    const RunLook flat = w.TwoStrokes(150);
    ASSERT_GE(flat.lowest, 0);
    w.window.grab().save(test_support::output_dir() + "/tilt_level_strokes.png");

    w.DragDialDown();
    w.dial->grab().save(test_support::output_dir() + "/tilt_dial_down.png");
    EXPECT_GT(w.DownhillLinePixels(), 20);
    const RunLook tilted = w.TwoStrokes(850);
    w.window.grab().save(test_support::output_dir() + "/tilt_downhill_strokes.png");
    ASSERT_GE(tilted.lowest, 0);
    // Measured: the level run ends 29 rows below its second stroke, the tilted one 50; the paint from
    // ten rows above the level run's end downwards weighs 2.7 times as much tilted.
    EXPECT_GE(tilted.lowest, flat.lowest + 10) << "level " << flat.lowest << ", tilted " << tilted.lowest;
    const double flatBelow = flat.Below(flat.lowest - 10), tiltedBelow = tilted.Below(flat.lowest - 10);
    EXPECT_GT(tiltedBelow, 2.0 * flatBelow) << "level " << flatBelow << ", tilted " << tiltedBelow;
}

INSTANTIATE_TEST_SUITE_P(Engines, MainWindowTiltEngine, ::testing::Values("cpp", "opengl"));

// A tilt is an undo step of its own: Ctrl+Z after the dial's drag gives back the level canvas and the
// dial shows it, the strokes stay; Ctrl+Shift+Z tilts it again.
TEST(MainWindowTilt, CtrlZAfterATiltGivesBackTheLevelCanvasAndKeepsTheStrokes)
{
    WetWindow w;
    ASSERT_NO_FATAL_FAILURE(w.Open());
    main_window_test::stroke(w.canvas, w.painter, 400, 300, 1000, 300);
    main_window_test::stroke(w.canvas, w.painter, 400, 600, 1000, 600);
    ASSERT_TRUE(main_window_test::painter_caught_up(w.painter));
    const auto painted = [&](int y) {
        const RunLook look = look_at(w.window, 300, 1100, y - 40, y + 40);
        return look.Below(0);
    };
    const double first = painted(300), second = painted(600);
    ASSERT_GT(second, 0.0);
    EXPECT_EQ(w.DownhillLinePixels(), 0);

    w.DragDialDown();
    ASSERT_TRUE(main_window_test::painter_caught_up(w.painter));
    EXPECT_GT(w.DownhillLinePixels(), 20);

    w.canvas->setFocus();
    QTest::keyClick(w.canvas, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(wait_until([&] { return fluid_tilt(w.window) == QVector2D(); }));
    ASSERT_TRUE(main_window_test::painter_caught_up(w.painter));
    w.dial->grab().save(test_support::output_dir() + "/tilt_dial_after_undo.png");
    EXPECT_EQ(w.DownhillLinePixels(), 0);
    // Both strokes are still there: the undo took the tilt, not the last stroke. The wet paint may have
    // moved a little meanwhile.
    EXPECT_GT(painted(300), 0.8 * first);
    EXPECT_GT(painted(600), 0.8 * second);

    QTest::keyClick(w.canvas, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(wait_until([&] { return fluid_tilt(w.window).y() > 0.0049f; }));
    ASSERT_TRUE(main_window_test::painter_caught_up(w.painter));
    EXPECT_GT(w.DownhillLinePixels(), 20);

    // Pulled down and brought back to the middle in one drag, the canvas lies flat again: one step.
    {
        const QPoint centre(w.dial->width() / 2, w.dial->height() / 2);
        const QPoint rim(centre.x(), w.dial->height() - 2);
        QTest::mousePress(w.dial, Qt::LeftButton, Qt::NoModifier, centre + QPoint(0, 20));
        for (const QPoint at : {rim, centre + QPoint(0, 4), centre}) {
            QMouseEvent move(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(w.dial, &move);
        }
        QTest::mouseRelease(w.dial, Qt::LeftButton, Qt::NoModifier, centre);
    }
    ASSERT_TRUE(wait_until([&] { return fluid_tilt(w.window) == QVector2D(); }));
    ASSERT_TRUE(main_window_test::painter_caught_up(w.painter));
    EXPECT_EQ(w.DownhillLinePixels(), 0);
    w.canvas->setFocus();
    QTest::keyClick(w.canvas, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(wait_until([&] { return fluid_tilt(w.window).y() > 0.0049f; }));
    ASSERT_TRUE(main_window_test::painter_caught_up(w.painter));
    EXPECT_GT(w.DownhillLinePixels(), 20);

    // A click on the handle switches the tilt off, the line turns grey; Ctrl+Z puts the tilt back in
    // effect and the dial shows it so again.
    const QPoint centre(w.dial->width() / 2, w.dial->height() / 2);
    QTest::mouseClick(w.dial, Qt::LeftButton, Qt::NoModifier, centre);
    ASSERT_TRUE(wait_until([&] { return fluid_tilt(w.window) == QVector2D(); }));
    ASSERT_TRUE(main_window_test::painter_caught_up(w.painter));
    EXPECT_EQ(w.DownhillLinePixels(), 0);
    w.canvas->setFocus();
    QTest::keyClick(w.canvas, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(wait_until([&] { return fluid_tilt(w.window).y() > 0.0049f; }));
    ASSERT_TRUE(main_window_test::painter_caught_up(w.painter));
    w.dial->grab().save(test_support::output_dir() + "/tilt_dial_switch_off_undone.png");
    EXPECT_GT(w.DownhillLinePixels(), 20);
}

// A click on the dial's handle that switches a kept tilt back on is one step: Ctrl+Z gives back the state
// before the click, the tilt off with its vector kept (the dial draws it grey), so that the next click on
// the handle switches the same tilt on again.
TEST(MainWindowTilt, CtrlZAfterAHandleClickThatSwitchedTheTiltOnSwitchesItOffAgain)
{
    WetWindow w;
    ASSERT_NO_FATAL_FAILURE(w.Open());
    w.DragDialDown();
    ASSERT_TRUE(wait_until([&] { return fluid_tilt(w.window).y() > 0.0049f; }));
    const QVector2D tilt = fluid_tilt(w.window);
    const int steps = history_count(w.window);
    const QPoint centre(w.dial->width() / 2, w.dial->height() / 2);

    // Off: the canvas is level and the dial keeps the vector, grey.
    QTest::mouseClick(w.dial, Qt::LeftButton, Qt::NoModifier, centre);
    ASSERT_TRUE(wait_until([&] { return fluid_tilt(w.window) == QVector2D(); }));
    ASSERT_TRUE(wait_until([&] { return w.GreyDownhillLineRows() > 20 && w.DownhillLinePixels() == 0; }))
        << w.GreyDownhillLineRows() << " grey rows, " << w.DownhillLinePixels() << " blue pixels";
    const QImage off = w.dial->grab().toImage();
    // On again: the same tilt, drawn in the tilt's colour.
    QTest::mouseClick(w.dial, Qt::LeftButton, Qt::NoModifier, centre);
    ASSERT_TRUE(wait_until([&] { return fluid_tilt(w.window) == tilt; }));
    ASSERT_TRUE(wait_until([&] { return w.DownhillLinePixels() > 20; }));
    EXPECT_EQ(history_count(w.window), steps + 2);

    w.canvas->setFocus();
    QTest::keyClick(w.canvas, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(wait_until([&] { return fluid_tilt(w.window) == QVector2D(); }));
    ASSERT_TRUE(main_window_test::painter_caught_up(w.painter));
    EXPECT_TRUE(wait_until([&] { return w.GreyDownhillLineRows() > 20 && w.DownhillLinePixels() == 0; }))
        << "the dial after the undo: " << w.GreyDownhillLineRows() << " grey rows, " << w.DownhillLinePixels()
        << " blue pixels";
    w.dial->grab().save(test_support::output_dir() + "/tilt_dial_switch_on_undone.png");
    EXPECT_TRUE(w.dial->grab().toImage() == off) << "the dial does not look as before the click";

    // The handle switches the kept tilt on again.
    QTest::mouseClick(w.dial, Qt::LeftButton, Qt::NoModifier, centre);
    EXPECT_TRUE(wait_until([&] { return fluid_tilt(w.window) == tilt; }))
        << "the tilt is (" << fluid_tilt(w.window).x() << ", " << fluid_tilt(w.window).y() << ")";
    EXPECT_TRUE(wait_until([&] { return w.DownhillLinePixels() > 20; }));
}
