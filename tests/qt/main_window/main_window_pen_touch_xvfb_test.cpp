// The pen and the fingers on a real window under the virtual display: the pen's eraser end holds the
// eraser for as long as it touches and the tip paints with the brush again afterwards, on both of the
// Tablet page's roads; the pen pans the view with its side button and under Space; the pen and a finger
// edit a vector stroke's points and frame as the mouse does; "Enable multi-touch" switched on the Tablet
// page acts on the canvas at OK; a tablet's touch sequence not yet taken by a widget holds the shortcuts.
#include "qt/main_window/main_window.h"

#include "main_window_canvas_window.h"
#include "main_window_key_router.h"
#include "main_window_painter_support.h"

#include "actions/actions.h"
#include "core/settings.h"
#include "input/tablet_controller.h"
#include "model/brushes/tool_manager.h"
#include "model/layers/layer_manager.h"
#include "model/vector/layer_editable.h"
#include "painter/painter.h"
#include "qt/canvas/glwidget.h"
#include "qt/canvas/vector_path_editor.h"
#include "qt/dialogs/dialog_preferences.h"
#include "qt/dialogs/dialog_preferences_page_tablet.h"
#include "qt/panels/layers_view.h"
#include "qt/panels/panel_layers.h"
#include "qt/widgets/list_widgets.h"
#include "support/pen_event.h"
#include "support/test_settings.h"
#include "support/test_support.h"
#include "view/viewport.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabletEvent>
#include <QTest>
#include <QTimer>
#include <QTouchDevice>

#include <gtest/gtest.h>

using main_window_test::in_painter;
using main_window_test::painter_of;
using main_window_test::wait_passes;
using test_support::wait_until;

namespace {

ToolId::Enum pen_selected_tool(MainWindow& window)
{
    ToolId::Enum id = ToolId::NONE;
    in_painter(window, [&id](Painter* p) { id = p->GetToolManager()->mSelectedToolId; });
    return id;
}

// The mean grey of the canvas widget's picture over a rectangle of artwork pixels.
double mean_grey(const QImage& view, Painter* painter, const QRectF& area)
{
    const AffineTransformMapper mapper = painter->GetViewport()->GetMapper();
    double sum = 0.0;
    int count = 0;
    for (double y = area.top(); y <= area.bottom(); y += 4.0)
        for (double x = area.left(); x <= area.right(); x += 4.0) {
            double vx = 0.0, vy = 0.0;
            mapper.forward.Map(x, y, &vx, &vy);
            sum += qGray(view.pixel(int(vx), int(vy)));
            ++count;
        }
    return count > 0 ? sum / count : 255.0;
}

// One pen event on the canvas widget, touching with the tip or a side button held (tip Qt::RightButton).
void pen_event(QWidget* canvas, QEvent::Type type, QPointF at, QTabletEvent::PointerType end,
               Qt::MouseButton tip = Qt::LeftButton)
{
    test_support::send_pen_event(canvas, type, at, end, 0.8, tip);
}

// A pen stroke from artwork point (x0, y) to (x1, y), a painter pass between moves; `held` runs while the
// pen still touches.
void pen_stroke(MainWindow& window, QTabletEvent::PointerType end, double x0, double x1, double y,
                const std::function<void()>& held = {})
{
    QWidget* canvas = window.GetCanvasWidget();
    Painter* painter = painter_of(window);
    const AffineTransformMapper mapper = painter->GetViewport()->GetMapper();
    auto at = [&](double x) {
        double vx = 0.0, vy = 0.0;
        mapper.forward.Map(x, y, &vx, &vy);
        return QPointF(vx, vy);
    };
    pen_event(canvas, QEvent::TabletPress, at(x0), end);
    ASSERT_TRUE(wait_passes(painter, 1));
    for (int i = 1; i <= 16; ++i) {
        pen_event(canvas, QEvent::TabletMove, at(x0 + (x1 - x0) * i / 16.0), end);
        ASSERT_TRUE(wait_passes(painter, 1));
    }
    if (held)
        held();
    pen_event(canvas, QEvent::TabletRelease, at(x1), end);
    // Everything the canvas handed on is in the painter's buffer once a call queued behind it has run;
    // once the buffer is empty and a few more passes are over, the stroke is on the canvas.
    auto queued = std::make_shared<std::atomic<bool>>(false);
    painter->ExecuteInPainterThread([queued]() { queued->store(true); }, "");
    ASSERT_TRUE(wait_until([&]() { return queued->load() && painter->GetEventsBuffer().IsEmpty(); }, 60000));
    ASSERT_TRUE(wait_passes(painter, 5));
}

QImage view_of(MainWindow& window, const QString& name)
{
    QCoreApplication::processEvents();
    const QImage view = window.GetCanvasWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    view.save(test_support::output_dir() + "/" + name + ".png");
    return view;
}

void close_pen_window(MainWindow& window)
{
    main_window_test::answer_no_to_questions(&window);
    window.close();
    ASSERT_TRUE(wait_until([&]() { return !window.isVisible(); }, 60000));
}

} // namespace

// The layout binds the pen's eraser end to "hold_eraser": a stroke with it takes the paint of a brush
// stroke away where it passes and leaves the rest; the tip then paints with the brush again. Both ways
// the Tablet page offers to read the pen: its own events, or the mouse events Qt makes of them.
TEST(MainWindowPen, TheEraserEndErasesWhileItTouchesAndTheTipPaintsAgain)
{
    struct Road {
        const char* name;
        bool penEvents;
    };
    for (const Road& road : {Road{"pen events", true}, Road{"mouse events made of the pen", false}}) {
        SCOPED_TRACE(road.name);
        test_support::clear_settings();
        Settings().setValue("tablet/high_precision", road.penEvents);
        MainWindow window;
        ASSERT_TRUE(main_window_test::show_first_artwork(window));
        Painter* painter = painter_of(window);
        const ToolId::Enum brush = pen_selected_tool(window);
        ASSERT_TRUE(ToolId::IsAquarellePaint(brush)) << int(brush);
        const QString tag = road.penEvents ? "pen" : "pen_as_mouse";
        const QImage blank = view_of(window, tag + "_0_blank");
        const QRectF band(400, 560, 1200, 80), erased(850, 580, 300, 40), kept(450, 580, 300, 40);
        const double paper = mean_grey(blank, painter, erased);

        ASSERT_NO_FATAL_FAILURE(pen_stroke(window, QTabletEvent::Pen, 300, 1700, 600));
        const QImage painted = view_of(window, tag + "_1_tip_stroke");
        ASSERT_LT(mean_grey(painted, painter, erased), paper - 20) << "the tip painted nothing";
        ASSERT_LT(mean_grey(painted, painter, band), paper - 20);

        ToolId::Enum whileTouching = ToolId::NONE;
        for (int pass = 0; pass < 3; ++pass)
            ASSERT_NO_FATAL_FAILURE(pen_stroke(window, QTabletEvent::Eraser, 800, 1200, 600,
                                               [&]() { whileTouching = pen_selected_tool(window); }));
        EXPECT_EQ(whileTouching, ToolId::AQUARELLE_ERASER);
        EXPECT_TRUE(wait_until([&]() { return pen_selected_tool(window) == brush; }))
            << "the brush did not come back after the eraser end, tool " << int(pen_selected_tool(window));
        const QImage rubbed = view_of(window, tag + "_2_eraser_end");
        const double erasedGrey = mean_grey(rubbed, painter, erased);
        EXPECT_GT(erasedGrey, mean_grey(painted, painter, erased) + 15) << "the eraser end took nothing away";
        EXPECT_LT(mean_grey(rubbed, painter, kept), paper - 20) << "paint away from the eraser went too";

        // The tip again: a brush stroke below, and the erased part stays as it is.
        const QRectF below(850, 980, 300, 40);
        ASSERT_NO_FATAL_FAILURE(pen_stroke(window, QTabletEvent::Pen, 700, 1300, 1000));
        const QImage after = view_of(window, tag + "_3_tip_again");
        EXPECT_LT(mean_grey(after, painter, below), paper - 20) << "the tip no longer paints";
        EXPECT_EQ(pen_selected_tool(window), brush);
        close_pen_window(window);
    }
    test_support::clear_settings();
}

namespace {

QPointF pen_view_translation(Painter* painter)
{
    const AffineTransformMapper mapper = painter->GetViewport()->GetMapper();
    return QPointF(mapper.forward.dx, mapper.forward.dy);
}

// The window lays its docks out after it is shown, and the view fits the artwork again: true once the
// view has stayed put for a while of events and painter passes.
bool pen_view_settled(Painter* painter)
{
    const QPointF before = pen_view_translation(painter);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 400)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return wait_passes(painter, 2) && pen_view_translation(painter) == before;
}

} // namespace

namespace {

// Whether the view shows paint the view before did not within a few artwork pixels of a point (the grained
// and faint dabs leave paper between them).
bool painted_near(const QImage& before, const QImage& after, Painter* painter, double x, double y)
{
    const AffineTransformMapper mapper = painter->GetViewport()->GetMapper();
    for (double dy = -12.0; dy <= 12.0; dy += 1.5)
        for (double dx = -20.0; dx <= 20.0; dx += 2.0) {
            double vx = 0.0, vy = 0.0;
            mapper.forward.Map(x + dx, y + dy, &vx, &vy);
            const QPoint p{int(vx), int(vy)};
            if (!after.rect().contains(p))
                continue;
            const QRgb a = after.pixel(p), b = before.pixel(p);
            if (std::abs(qRed(a) - qRed(b)) > 3 || std::abs(qGreen(a) - qGreen(b)) > 3 ||
                std::abs(qBlue(a) - qBlue(b)) > 3)
                return true;
        }
    return false;
}

} // namespace

// A pen stroke lifted while the smoothed point still trails the pen ends where the pen was lifted, as the
// mouse's does: the stroke begun, then its last move and the lift handed on while the painter is busy
// (one move far, or a flick of five), as a quick hand on a busy machine gives them. It ended at the
// smoothed point, short of the lift by the Lazy Mouse's lag. Both of the Tablet page's roads.
TEST(MainWindowPen, AQuickPenStrokeEndsWhereThePenWasLifted)
{
    struct Road {
        const char* name;
        bool penEvents;
    };
    for (const Road& road : {Road{"pen events", true}, Road{"mouse events made of the pen", false}}) {
        SCOPED_TRACE(road.name);
        test_support::clear_settings();
        Settings().setValue("tablet/high_precision", road.penEvents);
        MainWindow window;
        ASSERT_TRUE(main_window_test::show_first_artwork(window));
        Painter* painter = painter_of(window);
        ASSERT_TRUE(ToolId::IsAquarellePaint(pen_selected_tool(window)));
        QWidget* canvas = window.GetCanvasWidget();
        const QString tag = road.penEvents ? "pen_quick" : "pen_as_mouse_quick";
        ASSERT_TRUE(pen_view_settled(painter));
        double y = 500.0;
        for (const int moves : {1, 5}) {
            SCOPED_TRACE(moves == 1 ? "one move far, then the lift" : "a flick of five moves, then the lift");
            const QImage before = view_of(window, tag + "_before_" + QString::number(moves));
            const AffineTransformMapper mapper = painter->GetViewport()->GetMapper();
            auto at = [&](double x) {
                double vx = 0.0, vy = 0.0;
                mapper.forward.Map(x, y, &vx, &vy);
                return QPointF(vx, vy);
            };
            const double x0 = 400.0, x1 = 1500.0;
            // Begun and painting: a few moves, a pass each.
            const double begun = x0 + 200.0;
            pen_event(canvas, QEvent::TabletPress, at(x0), QTabletEvent::Pen);
            ASSERT_TRUE(wait_passes(painter, 1));
            for (int i = 1; i <= 4; ++i) {
                pen_event(canvas, QEvent::TabletMove, at(x0 + (begun - x0) * i / 4), QTabletEvent::Pen);
                ASSERT_TRUE(wait_passes(painter, 1));
            }
            {
                main_window_test::PainterHold hold(painter);
                ASSERT_TRUE(hold.started);
                for (int i = 1; i <= moves; ++i)
                    pen_event(canvas, QEvent::TabletMove, at(begun + (x1 - begun) * i / moves),
                              QTabletEvent::Pen);
                pen_event(canvas, QEvent::TabletRelease, at(x1), QTabletEvent::Pen);
                QCoreApplication::processEvents();
            }
            auto queued = std::make_shared<std::atomic<bool>>(false);
            painter->ExecuteInPainterThread([queued]() { queued->store(true); }, "");
            ASSERT_TRUE(wait_until("the lift taken by the painter",
                                   [&]() { return queued->load() && painter->GetEventsBuffer().IsEmpty(); }));
            ASSERT_TRUE(wait_until("the stroke's end", [&]() {
                bool drawing = true;
                in_painter(window, [&drawing](Painter* p) {
                    Brush* brush = p->GetToolManager()->GetCurrentBrush();
                    drawing = brush && brush->IsDrawing();
                });
                return !drawing;
            }));
            ASSERT_TRUE(wait_passes(painter, 5));
            const QImage after = view_of(window, tag + "_after_" + QString::number(moves));
            // The last stretch before the lift is painted, and so is the middle.
            EXPECT_TRUE(painted_near(before, after, painter, x1 - 30.0, y))
                << "the stroke ends short of the lift";
            EXPECT_TRUE(painted_near(before, after, painter, (x0 + x1) / 2.0, y)) << "no paint halfway";
            y += 200.0;
        }
        close_pen_window(window);
    }
    test_support::clear_settings();
}

// Default tablet mode (the pen's strokes come as the mouse events Qt makes of it): a drag with the pen's
// side button pans the view, and so does a tip drag while Space is held; the view follows the pen to
// the end of each drag, and the next pen stroke paints.
TEST(MainWindowPen, ThePenPansWithItsSideButtonAndUnderSpaceAndPaintsAfterwards)
{
    MainWindow window;
    ASSERT_TRUE(main_window_test::show_first_artwork(window));
    main_window_test::KeyRouter router(window);
    QWidget* canvas = window.GetCanvasWidget();
    Painter* painter = painter_of(window);
    ASSERT_TRUE(wait_until([&]() { return pen_view_settled(painter); }, 60000));
    struct Road {
        const char* name;
        Qt::MouseButton tip;
        bool space;
        QPointF by;
        double strokeY;
    };
    for (const Road& road : {Road{"side button", Qt::RightButton, false, QPointF(120, 80), 500},
                             Road{"Space held", Qt::LeftButton, true, QPointF(-90, -60), 1000}}) {
        SCOPED_TRACE(road.name);
        const QPointF before = pen_view_translation(painter);
        const QPointF start(canvas->width() / 2.0, canvas->height() / 2.0);
        if (road.space)
            QTest::keyPress(canvas, Qt::Key_Space);
        pen_event(canvas, QEvent::TabletPress, start, QTabletEvent::Pen, road.tip);
        for (int i = 1; i <= 10; ++i) {
            pen_event(canvas, QEvent::TabletMove, start + road.by * (i / 10.0), QTabletEvent::Pen, road.tip);
            ASSERT_TRUE(wait_passes(painter, 1));
        }
        // The view follows the pen while it moves.
        EXPECT_TRUE(wait_until(
            [&]() {
                const QPointF moved = pen_view_translation(painter) - before;
                return std::abs(moved.x() - road.by.x()) < 1.5 && std::abs(moved.y() - road.by.y()) < 1.5;
            },
            60000))
            << "the view moved by " << (pen_view_translation(painter) - before).x() << ", "
            << (pen_view_translation(painter) - before).y();
        pen_event(canvas, QEvent::TabletRelease, start + road.by, QTabletEvent::Pen, road.tip);
        if (road.space)
            QTest::keyRelease(canvas, Qt::Key_Space);
        ASSERT_TRUE(main_window_test::painter_caught_up(painter));
        EXPECT_FALSE(painter->GetViewport()->IsMoving()) << "the pan did not end";
        view_of(window, QString("pen_pan_%1").arg(road.space ? "space" : "side_button"));

        // The pen is free again: its next stroke paints.
        const QRectF band(850, road.strokeY - 20, 300, 40);
        const double paper = mean_grey(view_of(window, "pen_pan_before_stroke"), painter, band);
        ASSERT_NO_FATAL_FAILURE(pen_stroke(window, QTabletEvent::Pen, 700, 1300, road.strokeY));
        EXPECT_LT(mean_grey(view_of(window, "pen_pan_stroke"), painter, band), paper - 20)
            << "the pen paints nothing after the pan";
    }
    close_pen_window(window);
    test_support::clear_settings();
}

// Default tablet mode: the eraser end touches with its side button held, which pans the view; it is let
// go while the view still moves. The eraser it held is let go with it: the brush comes back.
TEST(MainWindowPen, TheEraserEndLetGoDuringASideButtonPanGivesTheBrushBack)
{
    test_support::clear_settings();
    MainWindow window;
    ASSERT_TRUE(main_window_test::show_first_artwork(window));
    QWidget* canvas = window.GetCanvasWidget();
    Painter* painter = painter_of(window);
    ASSERT_TRUE(wait_until([&]() { return pen_view_settled(painter); }, 60000));
    const ToolId::Enum brush = pen_selected_tool(window);
    ASSERT_TRUE(ToolId::IsAquarellePaint(brush)) << int(brush);
    const QPointF start(canvas->width() / 2.0, canvas->height() / 2.0), by(100, 60);
    const QPointF before = pen_view_translation(painter);
    pen_event(canvas, QEvent::TabletPress, start, QTabletEvent::Eraser, Qt::RightButton);
    ASSERT_TRUE(wait_until([&]() { return pen_selected_tool(window) == ToolId::AQUARELLE_ERASER; }, 60000));
    for (int i = 1; i <= 10; ++i) {
        pen_event(canvas, QEvent::TabletMove, start + by * (i / 10.0), QTabletEvent::Eraser, Qt::RightButton);
        ASSERT_TRUE(wait_passes(painter, 1));
    }
    ASSERT_TRUE(painter->GetViewport()->IsMoving());
    pen_event(canvas, QEvent::TabletRelease, start + by, QTabletEvent::Eraser, Qt::RightButton);
    ASSERT_TRUE(main_window_test::painter_caught_up(painter));
    EXPECT_FALSE(painter->GetViewport()->IsMoving()) << "the pan did not end";
    const QPointF moved = pen_view_translation(painter) - before;
    EXPECT_NEAR(moved.x(), by.x(), 1.5);
    EXPECT_NEAR(moved.y(), by.y(), 1.5);
    EXPECT_TRUE(wait_until([&]() { return pen_selected_tool(window) == brush; }, 60000))
        << "the eraser stayed held, tool " << int(pen_selected_tool(window));
    close_pen_window(window);
    test_support::clear_settings();
}

namespace {

// How a drag reaches the canvas below: the pen's own events (high precision), a finger on a screen, or
// the mouse.
enum class PenOrFinger { Pen, Finger, Mouse };

void pen_mouse_event(QWidget* canvas, QEvent::Type type, QPointF p, Qt::MouseButton button,
                     Qt::MouseButtons held, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// A press, moves and a release at view points, a painter pass between moves; then everything the canvas
// handed on has run, and a finger's touch is over.
void pen_or_finger_drag(GLWidget* canvas, Painter* painter, PenOrFinger source, QTouchDevice* screen,
                        const std::vector<QPointF>& points)
{
    if (source == PenOrFinger::Pen) {
        pen_event(canvas, QEvent::TabletPress, points.front(), QTabletEvent::Pen);
        for (std::size_t i = 1; i < points.size(); ++i) {
            ASSERT_TRUE(wait_passes(painter, 1));
            pen_event(canvas, QEvent::TabletMove, points[i], QTabletEvent::Pen);
        }
        pen_event(canvas, QEvent::TabletRelease, points.back(), QTabletEvent::Pen);
    } else if (source == PenOrFinger::Mouse) {
        pen_mouse_event(canvas, QEvent::MouseButtonPress, points.front(), Qt::LeftButton, Qt::LeftButton);
        for (std::size_t i = 1; i < points.size(); ++i) {
            ASSERT_TRUE(wait_passes(painter, 1));
            pen_mouse_event(canvas, QEvent::MouseMove, points[i], Qt::NoButton, Qt::LeftButton);
        }
        pen_mouse_event(canvas, QEvent::MouseButtonRelease, points.back(), Qt::LeftButton, Qt::NoButton);
    } else {
        QTest::touchEvent(canvas, screen).press(0, points.front().toPoint(), canvas);
        for (std::size_t i = 1; i < points.size(); ++i) {
            ASSERT_TRUE(wait_passes(painter, 1));
            QTest::touchEvent(canvas, screen).move(0, points[i].toPoint(), canvas);
        }
        QTest::touchEvent(canvas, screen).release(0, points.back().toPoint(), canvas);
    }
    ASSERT_TRUE(wait_until([&]() { return !canvas->IsTouchActive(); }, 60000));
    ASSERT_TRUE(main_window_test::painter_caught_up(painter));
}

struct PenVectorState {
    int layerId = -1;
    int selected = -1;
    int steps = 0;
    bool vorle = false;
    std::vector<EditorPath> strokes;
};

PenVectorState pen_vector_state(MainWindow& window)
{
    PenVectorState s;
    in_painter(window, [&s](Painter* painter) {
        s.vorle = painter->GetToolManager()->mActiveToolId == ToolId::VORLE;
        s.steps = painter->GetActions()->GetCurrentIndex() + 1;
        if (auto* layer = dynamic_cast<LayerEditable*>(painter->GetLayerManager()->GetCurrentLayer())) {
            s.layerId = layer->GetId();
            s.selected = layer->GetSelectedStroke();
            s.strokes = layer->GetStrokes();
        }
    });
    return s;
}

QPointF pen_vector_view(Painter* painter, double x, double y)
{
    double vx = 0, vy = 0;
    painter->GetViewport()->GetMapper().forward.Map(x, y, &vx, &vy);
    return QPointF(vx, vy);
}

void pen_vector_mode(MainWindow& window, const char* id)
{
    QAction* chosen = nullptr;
    for (QAction* action : window.findChildren<QAction*>())
        if (action->property("id").toString() == QLatin1String(id))
            chosen = action;
    ASSERT_NE(chosen, nullptr) << id;
    chosen->trigger();
}

// A mouse event through the canvas's own handlers, as the window delivers it.
void pen_mouse_event(QWidget* canvas, QEvent::Type type, QPointF p, Qt::MouseButton button,
                     Qt::MouseButtons held, Qt::KeyboardModifiers modifiers)
{
    QMouseEvent e(type, p, QPointF(canvas->mapToGlobal(p.toPoint())), button, held, modifiers);
    QApplication::sendEvent(canvas, &e);
}

// The window with high precision on, a vector layer from the Layers panel's button and two waves the
// Vorle brush drew on it with the mouse; the last one drawn is the picked one.
void pen_two_waves(MainWindow& window)
{
    window.StartPeriodicUpdate();
    window.resize(1200, 800);
    window.show();
    ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains("TavrineArtwork.tav"); }, 60000));
    window.SetupNewArtwork(480, 320, 72, 0, 0);
    ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains("480 x 320"); }, 60000));
    ASSERT_TRUE(main_window_test::ready_to_paint(window, 480, 320));
    auto* canvas = qobject_cast<GLWidget*>(window.GetCanvasWidget());
    ASSERT_NE(canvas, nullptr);
    Painter* painter = painter_of(window);
    auto* addVector = window.findChild<QAbstractButton*>("buttonNewEditable");
    ASSERT_NE(addVector, nullptr);
    QTest::mouseClick(addVector, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&]() { return pen_vector_state(window).layerId >= 0; }, 60000));
    ASSERT_TRUE(wait_until([&]() { return pen_vector_state(window).vorle; }, 60000));
    ASSERT_TRUE(main_window_test::ready_to_paint(window, 480, 320));
    for (const double y : {100.0, 220.0}) {
        auto send = [canvas](QEvent::Type type, QPointF p, Qt::MouseButton button, Qt::MouseButtons held) {
            pen_mouse_event(canvas, type, p, button, held);
        };
        auto wave = [&](int i) {
            return pen_vector_view(painter, 60.0 + 24.0 * i, y + 25.0 * std::sin(i * 0.55));
        };
        send(QEvent::MouseButtonPress, wave(0), Qt::LeftButton, Qt::LeftButton);
        for (int i = 1; i <= 14; ++i) {
            ASSERT_TRUE(wait_passes(painter, 1));
            send(QEvent::MouseMove, wave(i), Qt::NoButton, Qt::LeftButton);
        }
        send(QEvent::MouseButtonRelease, wave(14), Qt::LeftButton, Qt::NoButton);
        ASSERT_TRUE(main_window_test::painter_caught_up(painter));
    }
    ASSERT_TRUE(wait_until([&]() { return pen_vector_state(window).strokes.size() == 2; }, 60000));
    ASSERT_EQ(pen_vector_state(window).selected, 1);
}

// One road of the test below, in a window of its own.
void pen_or_finger_edits_a_vector_stroke(PenOrFinger source, QTouchDevice* screen)
{
    const char* tag = source == PenOrFinger::Pen ? "pen" : "finger";
    {
        test_support::clear_settings();
        Settings().setValue("tablet/high_precision", true);
        MainWindow window;
        ASSERT_NO_FATAL_FAILURE(pen_two_waves(window));
        auto* canvas = qobject_cast<GLWidget*>(window.GetCanvasWidget());
        Painter* painter = painter_of(window);
        const PenVectorState drawn = pen_vector_state(window);
        const EditorPath& wave = drawn.strokes[0];

        // Edit Points; a tap on the first wave's curve picks it.
        ASSERT_NO_FATAL_FAILURE(pen_vector_mode(window, "menuLayers_path_edit"));
        const Coord2d<float> onCurve = wave.GetCurve()[wave.GetCurve().size() / 3];
        ASSERT_NO_FATAL_FAILURE(pen_or_finger_drag(canvas, painter, source, screen,
                                                   {pen_vector_view(painter, onCurve.x, onCurve.y)}));
        ASSERT_TRUE(wait_until([&]() { return pen_vector_state(window).selected == 0; }, 60000))
            << "the tap picked nothing, " << pen_vector_state(window).strokes.size() << " strokes";
        EXPECT_EQ(pen_vector_state(window).strokes.size(), 2u);
        EXPECT_EQ(pen_vector_state(window).steps, drawn.steps);

        // A drag of an inner point 30 canvas pixels down bends the curve there.
        int point = -1;
        for (int i = wave.GetPointCount() / 2; i > 0 && point < 0; --i)
            if (!wave.GetPoints()[std::size_t(i)].isSnap)
                point = i;
        ASSERT_GT(point, 0);
        ASSERT_LT(point, wave.GetPointCount() - 1);
        const PathPoint from = wave.GetPoints()[std::size_t(point)];
        std::vector<QPointF> drag;
        for (int i = 0; i <= 3; ++i)
            drag.push_back(pen_vector_view(painter, from.x, from.y + 10.0 * i));
        ASSERT_NO_FATAL_FAILURE(pen_or_finger_drag(canvas, painter, source, screen, drag));
        // The plain point first becomes a node (its own step), then the move.
        ASSERT_TRUE(wait_until([&]() { return pen_vector_state(window).steps == drawn.steps + 2; }, 60000))
            << pen_vector_state(window).steps - drawn.steps << " steps";
        const PenVectorState bent = pen_vector_state(window);
        ASSERT_EQ(bent.strokes.size(), 2u) << "the drag painted a stroke";
        EXPECT_EQ(bent.strokes[1], drawn.strokes[1]);
        const PathPoint& moved = bent.strokes[0].GetPoints()[std::size_t(point)];
        EXPECT_NEAR(moved.x, from.x, 1.5);
        EXPECT_NEAR(moved.y, from.y + 30.0, 1.5);
        view_of(window, QString("vector_%1_point_dragged").arg(tag));

        // Transform Stroke: a drag inside the frame moves the whole stroke.
        ASSERT_NO_FATAL_FAILURE(pen_vector_mode(window, "menuLayers_path_transform"));
        const EditorPath beforeMove = bent.strokes[0];
        const BoundingBox<float> box = beforeMove.GetPaintedBox();
        const QPointF centre((box.x0 + box.x1) / 2.0, (box.y0 + box.y1) / 2.0);
        ASSERT_NO_FATAL_FAILURE(
            pen_or_finger_drag(canvas, painter, source, screen,
                               {pen_vector_view(painter, centre.x(), centre.y()),
                                pen_vector_view(painter, centre.x() + 8, centre.y() + 5),
                                pen_vector_view(painter, centre.x() + 15, centre.y() + 10)}));
        auto movedBy = [&](const EditorPath& s, double dx, double dy) {
            for (int i = 0; i < s.GetPointCount(); ++i)
                if (std::abs(s.GetPoints()[i].x - (beforeMove.GetPoints()[i].x + dx)) > 1.5 ||
                    std::abs(s.GetPoints()[i].y - (beforeMove.GetPoints()[i].y + dy)) > 1.5)
                    return false;
            return s.GetPointCount() == beforeMove.GetPointCount();
        };
        EXPECT_TRUE(wait_until(
            [&]() {
                const PenVectorState s = pen_vector_state(window);
                return s.strokes.size() == 2 && movedBy(s.strokes[0], 15, 10) &&
                       s.strokes[1] == drawn.strokes[1];
            },
            60000))
            << pen_vector_state(window).strokes.size() << " strokes";
        view_of(window, QString("vector_%1_frame_dragged").arg(tag));
        ASSERT_NO_FATAL_FAILURE(pen_vector_mode(window, "menuLayers_path_draw"));
        close_pen_window(window);
    }
}

} // namespace

// With high precision on, the pen and a finger reach the vector path editor as the mouse does: in Edit
// Points a tap picks the stroke and a drag bends it at a point; in Transform Stroke a drag inside its
// frame moves it. Neither paints a stroke of its own.
TEST(MainWindowPenTouch, ThePenAndAFingerEditAVectorStrokeAndPaintNone)
{
    QTouchDevice* screen = QTest::createTouchDevice(QTouchDevice::TouchScreen);
    for (const PenOrFinger source : {PenOrFinger::Pen, PenOrFinger::Finger}) {
        SCOPED_TRACE(source == PenOrFinger::Pen ? "pen" : "finger");
        pen_or_finger_edits_a_vector_stroke(source, screen);
    }
    test_support::clear_settings();
}

namespace {

// The drag of an inner plain point of the first wave, 30 canvas pixels down, in view points.
std::vector<QPointF> pen_point_drag(Painter* painter, const EditorPath& wave, int* point)
{
    *point = -1;
    for (int i = wave.GetPointCount() / 2; i > 0 && *point < 0; --i)
        if (!wave.GetPoints()[std::size_t(i)].isSnap)
            *point = i;
    std::vector<QPointF> drag;
    if (*point <= 0)
        return drag;
    const PathPoint from = wave.GetPoints()[std::size_t(*point)];
    for (int i = 0; i <= 3; ++i)
        drag.push_back(pen_vector_view(painter, from.x, from.y + 10.0 * i));
    return drag;
}

// Clicks a column of the current layer's row in the Layers panel (0 the eye, 3 the padlock).
void pen_click_layer_column(MainWindow& window, int column)
{
    PanelLayers* panel = window.GetLayersPanel();
    ASSERT_NE(panel, nullptr);
    auto* view = panel->findChild<LayersView*>();
    ASSERT_NE(view, nullptr);
    ASSERT_FALSE(view->GetSelectedRows().empty());
    const QModelIndex index = view->model()->index(view->GetSelectedRows().front(), column);
    view->scrollTo(index);
    const QRect rect = view->visualRect(index) & view->viewport()->rect();
    ASSERT_FALSE(rect.isEmpty());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
}

bool pen_tools_enabled(MainWindow& window)
{
    bool enabled = false;
    in_painter(window, [&enabled](Painter* p) { enabled = p->GetToolManager()->mEnabled.load(); });
    return enabled;
}

} // namespace

// The padlock clicked in the Layers panel: the cursor shows it, and neither the mouse, the pen nor a
// finger drags a point of the vector layer's strokes, nor do the arrow keys move a framed stroke. With
// the layer open again the mouse bends it; with the selection tool chosen a finger does not.
TEST(MainWindowPenTouch, ALockedVectorLayerOrAnotherToolTakesNoPointEdit)
{
    QTouchDevice* screen = QTest::createTouchDevice(QTouchDevice::TouchScreen);
    test_support::clear_settings();
    Settings().setValue("tablet/high_precision", true);
    MainWindow window;
    main_window_test::KeyRouter router(window);
    ASSERT_NO_FATAL_FAILURE(pen_two_waves(window));
    auto* canvas = qobject_cast<GLWidget*>(window.GetCanvasWidget());
    Painter* painter = painter_of(window);
    ASSERT_NO_FATAL_FAILURE(pen_vector_mode(window, "menuLayers_path_edit"));
    // The second wave is the picked one: its inner point is what the drags take.
    const PenVectorState drawn = pen_vector_state(window);
    int point = -1;
    const std::vector<QPointF> drag = pen_point_drag(painter, drawn.strokes[1], &point);
    ASSERT_GT(point, 0);

    ASSERT_NO_FATAL_FAILURE(pen_click_layer_column(window, 3));
    ASSERT_TRUE(wait_until([&]() { return !pen_tools_enabled(window); }, 60000));
    for (const PenOrFinger source : {PenOrFinger::Mouse, PenOrFinger::Pen, PenOrFinger::Finger}) {
        SCOPED_TRACE(source == PenOrFinger::Pen ? "pen" : source == PenOrFinger::Finger ? "finger" : "mouse");
        ASSERT_NO_FATAL_FAILURE(pen_or_finger_drag(canvas, painter, source, screen, drag));
        ASSERT_TRUE(wait_passes(painter, 3));
        const PenVectorState after = pen_vector_state(window);
        EXPECT_EQ(after.strokes, drawn.strokes);
        EXPECT_EQ(after.steps, drawn.steps);
    }
    // Transform Stroke: the arrow keys leave the framed stroke where it is.
    ASSERT_NO_FATAL_FAILURE(pen_vector_mode(window, "menuLayers_path_transform"));
    canvas->setFocus();
    QTest::keyClick(canvas, Qt::Key_Right);
    QTest::keyClick(canvas, Qt::Key_Down, Qt::ShiftModifier);
    ASSERT_TRUE(main_window_test::painter_caught_up(painter));
    ASSERT_TRUE(wait_passes(painter, 3));
    EXPECT_EQ(pen_vector_state(window).strokes, drawn.strokes);
    EXPECT_EQ(pen_vector_state(window).steps, drawn.steps);
    view_of(window, "vector_locked_no_edit");

    // Open again: the mouse bends the curve at the point (a node first, then the move).
    ASSERT_NO_FATAL_FAILURE(pen_vector_mode(window, "menuLayers_path_edit"));
    ASSERT_NO_FATAL_FAILURE(pen_click_layer_column(window, 3));
    ASSERT_TRUE(wait_until([&]() { return pen_tools_enabled(window); }, 60000));
    ASSERT_NO_FATAL_FAILURE(pen_or_finger_drag(canvas, painter, PenOrFinger::Mouse, screen, drag));
    ASSERT_TRUE(wait_until([&]() { return pen_vector_state(window).steps == drawn.steps + 2; }, 60000))
        << pen_vector_state(window).steps - drawn.steps << " steps";
    const PenVectorState bent = pen_vector_state(window);
    EXPECT_NEAR(bent.strokes[1].GetPoints()[std::size_t(point)].y,
                drawn.strokes[1].GetPoints()[std::size_t(point)].y + 30.0, 1.5);

    // The selection tool (M): a finger makes its selection, and the points stay.
    canvas->setFocus();
    QTest::keyClick(canvas, Qt::Key_M);
    ASSERT_TRUE(wait_until([&]() { return pen_selected_tool(window) == ToolId::SELECTION; }, 60000));
    std::vector<QPointF> again;
    for (int i = 0; i <= 3; ++i)
        again.push_back(pen_vector_view(painter, bent.strokes[1].GetPoints()[std::size_t(point)].x,
                                        bent.strokes[1].GetPoints()[std::size_t(point)].y - 10.0 * i));
    ASSERT_NO_FATAL_FAILURE(pen_or_finger_drag(canvas, painter, PenOrFinger::Finger, screen, again));
    ASSERT_TRUE(wait_passes(painter, 3));
    EXPECT_EQ(pen_vector_state(window).strokes, bent.strokes);
    EXPECT_EQ(pen_vector_state(window).steps, bent.steps);
    close_pen_window(window);
    test_support::clear_settings();
}

// Control, the default "Resize Brush" key, pressed and let go on the canvas around a click: in Draw
// Strokes the click picks the stroke under it, in Edit Points it removes the point; neither sizes the
// brush. Control pressed in the middle of a point drag leaves the drag to the editor: the release ends
// it, the point stays where it was let go, and the next stroke is drawn.
TEST(MainWindowPenTouch, ControlClickEditsVectorsAndControlDuringAPointDragLeavesTheDragWhole)
{
    test_support::clear_settings();
    MainWindow window;
    main_window_test::KeyRouter router(window);
    ASSERT_NO_FATAL_FAILURE(pen_two_waves(window));
    auto* canvas = qobject_cast<GLWidget*>(window.GetCanvasWidget());
    Painter* painter = painter_of(window);
    VectorPathEditor* editor = canvas->GetPathEditor();
    ASSERT_NE(editor, nullptr);
    const PenVectorState drawn = pen_vector_state(window);
    auto control_click = [&](QPointF at) {
        canvas->setFocus();
        QTest::keyPress(canvas, Qt::Key_Control, Qt::ControlModifier);
        pen_mouse_event(canvas, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton,
                        Qt::ControlModifier);
        pen_mouse_event(canvas, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton,
                        Qt::ControlModifier);
        QTest::keyRelease(canvas, Qt::Key_Control, Qt::NoModifier);
        ASSERT_TRUE(main_window_test::painter_caught_up(painter));
        ASSERT_TRUE(wait_passes(painter, 3));
    };

    // Draw Strokes: Control+click on the first wave picks it.
    const EditorPath& first = drawn.strokes[0];
    const Coord2d<float> onCurve = first.GetCurve()[first.GetCurve().size() / 3];
    ASSERT_NO_FATAL_FAILURE(control_click(pen_vector_view(painter, onCurve.x, onCurve.y)));
    EXPECT_TRUE(wait_until([&]() { return pen_vector_state(window).selected == 0; }, 60000))
        << "picked " << pen_vector_state(window).selected;
    EXPECT_EQ(pen_vector_state(window).strokes, drawn.strokes);
    EXPECT_EQ(pen_vector_state(window).steps, drawn.steps);

    // Edit Points: Control+click on an inner point removes it.
    ASSERT_NO_FATAL_FAILURE(pen_vector_mode(window, "menuLayers_path_edit"));
    const int removed = first.GetPointCount() / 2;
    const PathPoint& gone = first.GetPoints()[std::size_t(removed)];
    ASSERT_NO_FATAL_FAILURE(control_click(pen_vector_view(painter, gone.x, gone.y)));
    EXPECT_TRUE(wait_until(
        [&]() { return pen_vector_state(window).strokes[0].GetPointCount() == first.GetPointCount() - 1; },
        60000))
        << pen_vector_state(window).strokes[0].GetPointCount() << " of " << first.GetPointCount();
    EXPECT_EQ(pen_vector_state(window).steps, drawn.steps + 1);
    view_of(window, "vector_control_click_removed_point");

    // Control in the middle of a point drag: the editor keeps the drag to its release.
    const PenVectorState before = pen_vector_state(window);
    int point = -1;
    const std::vector<QPointF> drag = pen_point_drag(painter, before.strokes[0], &point);
    ASSERT_GT(point, 0);
    canvas->setFocus();
    pen_mouse_event(canvas, QEvent::MouseButtonPress, drag[0], Qt::LeftButton, Qt::LeftButton);
    ASSERT_TRUE(wait_passes(painter, 1));
    pen_mouse_event(canvas, QEvent::MouseMove, drag[1], Qt::NoButton, Qt::LeftButton);
    ASSERT_TRUE(wait_passes(painter, 1));
    QTest::keyPress(canvas, Qt::Key_Control, Qt::ControlModifier);
    for (std::size_t i = 2; i < drag.size(); ++i) {
        pen_mouse_event(canvas, QEvent::MouseMove, drag[i], Qt::NoButton, Qt::LeftButton,
                        Qt::ControlModifier);
        ASSERT_TRUE(wait_passes(painter, 1));
    }
    pen_mouse_event(canvas, QEvent::MouseButtonRelease, drag.back(), Qt::LeftButton, Qt::NoButton,
                    Qt::ControlModifier);
    QTest::keyRelease(canvas, Qt::Key_Control, Qt::NoModifier);
    EXPECT_FALSE(editor->IsDragging()) << "the editor still holds the point";
    ASSERT_TRUE(main_window_test::painter_caught_up(painter));
    ASSERT_TRUE(wait_until([&]() { return pen_vector_state(window).steps == before.steps + 2; }, 60000))
        << pen_vector_state(window).steps - before.steps << " steps";
    const PenVectorState dragged = pen_vector_state(window);
    const float wanted = before.strokes[0].GetPoints()[std::size_t(point)].y + 30.0f;
    EXPECT_NEAR(dragged.strokes[0].GetPoints()[std::size_t(point)].y, wanted, 1.5);
    // The pointer hovers away: the point stays where it was let go.
    for (int i = 1; i <= 5; ++i) {
        pen_mouse_event(canvas, QEvent::MouseMove, drag.back() + QPointF(15.0 * i, 20.0 * i), Qt::NoButton,
                        Qt::NoButton);
        ASSERT_TRUE(wait_passes(painter, 1));
    }
    ASSERT_TRUE(main_window_test::painter_caught_up(painter));
    EXPECT_EQ(pen_vector_state(window).strokes, dragged.strokes);

    // Draw Strokes: the next drag paints a new stroke, its press and release both reach the painter.
    ASSERT_NO_FATAL_FAILURE(pen_vector_mode(window, "menuLayers_path_draw"));
    std::vector<QPointF> line;
    for (int i = 0; i <= 10; ++i)
        line.push_back(pen_vector_view(painter, 80.0 + 30.0 * i, 290.0));
    ASSERT_NO_FATAL_FAILURE(pen_or_finger_drag(canvas, painter, PenOrFinger::Mouse, nullptr, line));
    EXPECT_TRUE(wait_until([&]() { return pen_vector_state(window).strokes.size() == 3; }, 60000))
        << pen_vector_state(window).strokes.size() << " strokes";
    EXPECT_EQ(pen_vector_state(window).strokes[0], dragged.strokes[0]);
    view_of(window, "vector_control_during_drag");
    close_pen_window(window);
    test_support::clear_settings();
}

namespace {

// The tool chosen while one finger rests on the canvas (a touch screen through the window, as the
// platform delivers it), and back once it is lifted.
ToolId::Enum tool_under_a_finger(MainWindow& window, QTouchDevice* screen)
{
    QWidget* canvas = window.GetCanvasWidget();
    Painter* painter = painter_of(window);
    const QPoint at = canvas->rect().center();
    QTest::touchEvent(canvas, screen).press(0, at, canvas);
    // Long enough for a held binding to have chosen its tool, which the press queues in the painter.
    EXPECT_TRUE(wait_passes(painter, 3));
    QTest::touchEvent(canvas, screen).move(0, at + QPoint(30, 0), canvas);
    EXPECT_TRUE(wait_passes(painter, 3));
    const ToolId::Enum held = pen_selected_tool(window);
    QTest::touchEvent(canvas, screen).release(0, at + QPoint(30, 0), canvas);
    EXPECT_TRUE(wait_passes(painter, 3));
    return held;
}

// Ticks or clears "Enable multi-touch" on the Tablet page of Preferences (File menu) and presses OK.
void set_multitouch_in_preferences(MainWindow& window, bool enabled)
{
    DialogPreferences* dialog = window.GetPreferencesDialog();
    bool shown = false;
    QTimer::singleShot(0, dialog, [&]() {
        shown = dialog->isVisible();
        ListWidgetOneColumn* list = dialog->GetContents();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                          list->visualItemRect(list->item(3)).center());
        auto* page = qobject_cast<DialogPreferencesPageTablet*>(dialog->GetPage(3));
        if (page && page->checkboxMultitouch->isChecked() != enabled)
            QTest::mouseClick(page->checkboxMultitouch, Qt::LeftButton, Qt::NoModifier,
                              QPoint(4, page->checkboxMultitouch->height() / 2));
        EXPECT_TRUE(page && page->checkboxMultitouch->isChecked() == enabled);
        QTest::mouseClick(dialog->GetButtonBox()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    main_window_test::menu_action(window, "menuFile_preferences")->trigger();
    EXPECT_TRUE(shown);
    EXPECT_FALSE(dialog->isVisible());
}

} // namespace

// The layout binds a finger to "hold_blend". With "Enable multi-touch" cleared at OK the canvas takes no
// touches (a finger reaches it as the mouse Qt makes of it, with the brush), ticked again it takes them
// and the finger holds the blend tool: both in the running window, without a restart.
TEST(MainWindowTouch, EnableMultiTouchActsOnTheCanvasAtOk)
{
    test_support::clear_settings();
    MainWindow window;
    ASSERT_TRUE(main_window_test::show_first_artwork(window));
    QWidget* canvas = window.GetCanvasWidget();
    QTouchDevice* screen = QTest::createTouchDevice(QTouchDevice::TouchScreen);
    const ToolId::Enum brush = pen_selected_tool(window);
    ASSERT_TRUE(canvas->testAttribute(Qt::WA_AcceptTouchEvents));
    ASSERT_EQ(tool_under_a_finger(window, screen), ToolId::AQUARELLE_BLEND);
    ASSERT_TRUE(wait_until([&]() { return pen_selected_tool(window) == brush; }));
    // A quick tap and a finger down again at once, as a user dabs: the second touch holds the blend tool
    // too.
    {
        const QPoint at = canvas->rect().center() + QPoint(0, 80);
        QTest::touchEvent(canvas, screen).press(0, at, canvas);
        QTest::touchEvent(canvas, screen).release(0, at, canvas);
        EXPECT_EQ(tool_under_a_finger(window, screen), ToolId::AQUARELLE_BLEND)
            << "the second tap lost its press";
        ASSERT_TRUE(wait_until([&]() { return pen_selected_tool(window) == brush; }));
    }

    struct Step {
        const char* name;
        bool enabled;
        ToolId::Enum underFinger;
    };
    for (const Step& step :
         {Step{"cleared", false, brush}, Step{"ticked again", true, ToolId::AQUARELLE_BLEND}}) {
        SCOPED_TRACE(step.name);
        set_multitouch_in_preferences(window, step.enabled);
        EXPECT_EQ(Settings().value("tablet/multitouch_enabled").toBool(), step.enabled);
        EXPECT_EQ(canvas->testAttribute(Qt::WA_AcceptTouchEvents), step.enabled);
        EXPECT_EQ(tool_under_a_finger(window, screen), step.underFinger);
        EXPECT_TRUE(wait_until([&]() { return pen_selected_tool(window) == brush; }))
            << "tool " << int(pen_selected_tool(window));
    }
    view_of(window, "touch_after_multitouch_ticked_again");
    close_pen_window(window);
    test_support::clear_settings();
}

// A tablet's touch surface has begun a sequence that no widget has taken yet (the pointer is off the
// canvas): the finger is the user's input now, and a tool shortcut switches nothing under it. Once the
// sequence is over the shortcut works again.
TEST(MainWindowTouch, ATabletTouchSequenceNoWidgetTookYetHoldsTheToolShortcutsBack)
{
    MainWindow window;
    ASSERT_TRUE(main_window_test::show_first_artwork(window));
    main_window_test::KeyRouter router(window);
    auto* canvas = qobject_cast<GLWidget*>(window.GetCanvasWidget());
    ASSERT_NE(canvas, nullptr);
    TabletController* controller = canvas->GetTabletControllerForTests();
    ASSERT_NE(controller, nullptr);
    controller->AddDevice({1, 1, 10});
    const ToolId::Enum brush = pen_selected_tool(window);
    ASSERT_NE(brush, ToolId::AQUARELLE_SMUDGE);
    // The pointer rests just above the canvas, over no widget that takes fingers.
    QCursor::setPos(canvas->mapToGlobal(QPoint(canvas->width() / 2, -4)));
    ASSERT_TRUE(
        wait_until([&] { return !canvas->rect().contains(canvas->mapFromGlobal(QCursor::pos())); }, 60000));
    auto packet = [&](int frameNumber, int state) {
        TabletFingerPacket p;
        p.frame = frameNumber;
        const QPoint at = canvas->mapToGlobal(canvas->rect().center());
        p.fingers = {TabletFinger{1, float(at.x()), float(at.y()), true, state}};
        controller->DeliverPacket(1, p);
    };
    packet(1, 1);
    EXPECT_TRUE(canvas->IsTouchActive());
    QTest::keyClick(canvas, Qt::Key_S);
    ASSERT_TRUE(main_window_test::painter_caught_up(painter_of(window)));
    EXPECT_EQ(pen_selected_tool(window), brush) << "a shortcut switched the tool under the touch";

    packet(2, 3);
    EXPECT_FALSE(canvas->IsTouchActive());
    QTest::keyClick(canvas, Qt::Key_S);
    EXPECT_TRUE(wait_until([&]() { return pen_selected_tool(window) == ToolId::AQUARELLE_SMUDGE; }, 60000))
        << "tool " << int(pen_selected_tool(window));
    close_pen_window(window);
    test_support::clear_settings();
}
