// Strokes painted with the mouse in the real window end where the button was let go: the Lazy Mouse
// smooths the path and catches up with a held pointer, it never cuts the stroke short. Each paint kind is
// chosen with its Tools button and drawn at three paces: one move and a quick release, one move with the
// button held, and a quick flick of a few moves.
#include "main_window_canvas_window.h"
#include "main_window_key_router.h"

#include "actions/actions.h"
#include "core/settings.h"
#include "model/brushes/tool_manager.h"
#include "model/image/image.h"
#include "model/layers/layer_manager.h"
#include "model/vector/layer_editable.h"
#include "qt/canvas/selection_overlay.h"
#include "qt/panels/panel_brushes.h"
#include "qt/panels/panel_layers.h"
#include "support/test_settings.h"

#include <QAbstractButton>
#include <QAction>
#include <QEventLoop>
#include <QKeySequence>
#include <QPushButton>
#include <QTabletEvent>
#include <QTest>
#include <QTouchDevice>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Qt's window-system entry, the road a tablet's events take into the program from the platform, and Qt's
// own mouse events made of the ones nobody takes (QtGui exports it; its header comes only with Qt's
// private development files).
class QWindowSystemInterface {
public:
    static bool handleTabletEvent(QWindow* window, ulong timestamp, const QPointF& local,
                                  const QPointF& global, int device, int pointerType,
                                  Qt::MouseButtons buttons, qreal pressure, int xTilt, int yTilt,
                                  qreal tangentialPressure, qreal rotation, int z, qint64 uid,
                                  Qt::KeyboardModifiers modifiers);
    static bool flushWindowSystemEvents(QEventLoop::ProcessEventsFlags flags);
};

namespace stroke_reach_window {

using main_window_test::in_painter;
using main_window_test::painter_caught_up;
using main_window_test::wait_passes;
using test_support::wait_until;

enum class Pace { QuickRelease, Held, Flick };

const char* pace_name(Pace pace)
{
    switch (pace) {
    case Pace::QuickRelease:
        return "one move, released after 50 ms";
    case Pace::Held:
        return "one move, held 600 ms";
    case Pace::Flick:
        return "a flick of five moves in 150 ms";
    }
    return "";
}

struct ReachWindow : main_window_test::CanvasWindow {
    ReachWindow()
    {
        Open();
        window.activateWindow();
        canvas->setFocus();
    }
    bool Drawing() const
    {
        Brush* brush = painter->GetToolManager()->mSelectedBrush.load();
        return brush && brush->IsDrawing();
    }
    void ClickTool(ToolId::Enum id)
    {
        QPushButton* b = window.GetBrushesPanel() ? window.GetBrushesPanel()->GetButton(id) : nullptr;
        ASSERT_NE(b, nullptr) << id;
        QTest::mouseClick(b, Qt::LeftButton);
        ASSERT_TRUE(painter_caught_up(painter));
        ASSERT_TRUE(
            wait_until("the tool active", [&] { return painter->GetToolManager()->mActiveToolId == id; }));
    }
    using CanvasWindow::Shot;
    QImage Shot()
    {
        // The brush's outline follows the pointer: it waits off the canvas, over the dock.
        QTest::mouseMove(Handle(), QPoint(20, window.height() - 20));
        QTest::qWait(100);
        QCoreApplication::processEvents();
        return canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    // The canvas pixel of the canvas widget's shot at an artwork point.
    QPoint Pixel(double x, double y) const { return canvas->mapFrom(&window, At(x, y)); }
    // Whether the shot shows paint the shot before did not within 12 artwork pixels of a point, above or
    // below it (the grained kinds leave paper between their dabs).
    bool PaintedAt(const QImage& before, const QImage& after, double x, double y) const
    {
        for (double dy = -12.0; dy <= 12.0; dy += 1.5) {
            const QPoint p = Pixel(x, y + dy);
            if (!after.rect().contains(p))
                continue;
            const QRgb a = after.pixel(p), b = before.pixel(p);
            if (std::abs(qRed(a) - qRed(b)) > 3 || std::abs(qGreen(a) - qGreen(b)) > 3 ||
                std::abs(qBlue(a) - qBlue(b)) > 3)
                return true;
        }
        return false;
    }
    // How far along the row y the new paint goes, from x0 on, in artwork pixels; x0 when none.
    double Reach(const QImage& before, const QImage& after, double x0, double x1, double y) const
    {
        double reach = x0;
        for (double x = x0; x <= x1 + 120.0; x += 2.0)
            if (PaintedAt(before, after, x, y))
                reach = x;
        return reach;
    }
    void Stroke(QPointF from, QPointF to, Pace pace)
    {
        QTest::mousePress(Handle(), Qt::LeftButton, Qt::NoModifier, At(from.x(), from.y()));
        switch (pace) {
        case Pace::QuickRelease:
            QTest::mouseMove(Handle(), At(to.x(), to.y()));
            QTest::qWait(50);
            break;
        case Pace::Held:
            QTest::mouseMove(Handle(), At(to.x(), to.y()));
            QTest::qWait(600);
            break;
        case Pace::Flick:
            for (int i = 1; i <= 5; ++i) {
                QTest::mouseMove(Handle(), At(from.x() + (to.x() - from.x()) * i / 5, from.y()));
                QTest::qWait(30);
            }
            break;
        }
        QTest::mouseRelease(Handle(), Qt::LeftButton, Qt::NoModifier, At(to.x(), to.y()));
        ASSERT_TRUE(painter_caught_up(painter));
        ASSERT_TRUE(wait_until("the stroke's end", [&] { return !Drawing(); }));
        ASSERT_TRUE(painter_caught_up(painter));
        ASSERT_TRUE(wait_passes(painter, 3));
    }

    // A pen event at an artwork point as the platform hands it to Qt (the tip down or up), delivered at once.
    void Pen(QEvent::Type type, QPointF at)
    {
        PenInWindow(QPointF(At(at.x(), at.y())), type != QEvent::TabletRelease);
    }
    // The pen at a point of the top-level window, its tip down or hovering.
    void PenInWindow(QPointF local, bool down)
    {
        const QPointF global(Handle()->mapToGlobal(local.toPoint()));
        penTime += 16;
        QWindowSystemInterface::handleTabletEvent(
            Handle(), penTime, local, global, int(QTabletEvent::Stylus), int(QTabletEvent::Pen),
            down ? Qt::LeftButton : Qt::NoButton, down ? 0.8 : 0.0, 0, 0, 0.0, 0.0, 0, 7, Qt::NoModifier);
        QWindowSystemInterface::flushWindowSystemEvents(QEventLoop::AllEvents);
    }
    void PenDrag(QPointF from, QPointF to, int steps)
    {
        Pen(QEvent::TabletPress, from);
        for (int i = 1; i <= steps; ++i)
            Pen(QEvent::TabletMove, from + (to - from) * (double(i) / steps));
        Pen(QEvent::TabletRelease, to);
    }
    void FingerDrag(QPointF from, QPointF to, int steps)
    {
        const auto view = [this](QPointF p) { return canvas->mapFrom(&window, At(p.x(), p.y())); };
        QTest::touchEvent(canvas, touchScreen).press(0, view(from), canvas);
        for (int i = 1; i <= steps; ++i)
            QTest::touchEvent(canvas, touchScreen)
                .move(0, view(from + (to - from) * (double(i) / steps)), canvas);
        QTest::touchEvent(canvas, touchScreen).release(0, view(to), canvas);
    }
    // How many of the two corners of the rectangle from-to that a drag between them does not pass show
    // a change against `before` (a selection frame's handles).
    int FramedCorners(const QImage& before, const QImage& after, QPointF from, QPointF to) const
    {
        int framed = 0;
        for (const QPointF corner : {QPointF(to.x(), from.y()), QPointF(from.x(), to.y())}) {
            const QPoint c = Pixel(corner.x(), corner.y());
            bool changed = false;
            for (int dy = -4; dy <= 4 && !changed; ++dy)
                for (int dx = -4; dx <= 4 && !changed; ++dx) {
                    const QPoint q = c + QPoint(dx, dy);
                    if (!after.rect().contains(q))
                        continue;
                    const QRgb a = after.pixel(q), b = before.pixel(q);
                    changed = std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                                  std::abs(qBlue(a) - qBlue(b)) >
                              60;
                }
            framed += changed ? 1 : 0;
        }
        return framed;
    }

    main_window_test::KeyRouter router{window};
    QTouchDevice* touchScreen = QTest::createTouchDevice(QTouchDevice::TouchScreen);
    ulong penTime = 1000;
};

} // namespace stroke_reach_window

using main_window_test::painter_caught_up;
using stroke_reach_window::Pace;
using stroke_reach_window::ReachWindow;

TEST(StrokeReachWindow, EveryPaintKindEndsAtTheReleaseAtEveryPace)
{
    ReachWindow w;
    ASSERT_TRUE(w.ready);
    // The stored strength (1): the smoothed point moves two thirds of the way on each pass.
    {
        Settings settings;
        settings.beginGroup(QStringLiteral("tools"));
        ASSERT_EQ(settings.ValueInt(QStringLiteral("lazy_mouse_strength"), 1), 1);
    }
    double y = 110.0;
    for (const ToolId::Enum tool :
         {ToolId::AQUARELLE_PAINT_WATERCOLOR, ToolId::AQUARELLE_PAINT_ACRYLIC, ToolId::AQUARELLE_PAINT_INK,
          ToolId::AQUARELLE_PAINT_PENCIL, ToolId::AQUARELLE_PAINT_PASTEL, ToolId::AQUARELLE_PAINT_MARKER,
          ToolId::AQUARELLE_PAINT_AIRBRUSH}) {
        ASSERT_NO_FATAL_FAILURE(w.ClickTool(tool));
        for (const Pace pace : {Pace::QuickRelease, Pace::Held, Pace::Flick}) {
            SCOPED_TRACE(std::string(Tool::GetToolName(tool).toStdString()) + ", " +
                         stroke_reach_window::pace_name(pace));
            const QPointF from(400.0, y), to(1500.0, y);
            const QImage before = w.Shot();
            ASSERT_NO_FATAL_FAILURE(w.Stroke(from, to, pace));
            const QImage after = w.Shot();
            const double reach = w.Reach(before, after, from.x(), to.x(), y);
            // The paint reaches the release point (the grained kinds leave paper between their
            // specks, the width of a speck or two).
            EXPECT_GE(reach, to.x() - 24.0) << "the stroke ends at x " << reach << " of " << to.x();
            // Painted on the way there too, not only at its ends (the grained kinds lay their paint in
            // specks: anywhere within 40 pixels of halfway).
            const double mid = (from.x() + to.x()) / 2.0;
            bool halfway = false;
            for (double x = mid - 40.0; x <= mid + 40.0 && !halfway; x += 2.0)
                halfway = w.PaintedAt(before, after, x, y);
            EXPECT_TRUE(halfway) << "no paint halfway";
            y += 62.0;
        }
        w.Shot(QString("stroke_reach_") + QString::number(int(tool)));
    }
}

// Ctrl+Z with the button still held, on a machine too busy to have reached the drag's moves: the stroke
// is drawn as far as the drag went and recorded, then the undo takes it; Redo brings back the whole drag,
// not the stroke cut at its press. Alone, and behind Esc, whose end of the stroke comes first.
TEST(StrokeReachWindow, CtrlZBeforeTheReleaseTakesTheWholeDragAsOneStep)
{
    for (const bool esc : {false, true}) {
        SCOPED_TRACE(esc ? "Esc, then Ctrl+Z" : "Ctrl+Z");
        ReachWindow w;
        ASSERT_TRUE(w.ready);
        ASSERT_NO_FATAL_FAILURE(w.ClickTool(ToolId::AQUARELLE_PAINT_ACRYLIC));
        const int steps = w.painter->GetActions()->GetCurrentIndex();
        const QPointF from(400.0, 700.0), to(1500.0, 700.0);
        const QImage before = w.Shot();
        ASSERT_TRUE(w.PressStroke(from));
        {
            main_window_test::PainterHold hold(w.painter);
            ASSERT_TRUE(hold.started);
            w.MoveHeld(from, to);
            if (esc)
                QTest::keyClick(w.Handle(), Qt::Key_Escape);
            QTest::keyClick(w.Handle(), Qt::Key_Z, Qt::ControlModifier);
            QCoreApplication::processEvents();
        }
        ASSERT_TRUE(painter_caught_up(w.painter));
        QTest::mouseRelease(w.Handle(), Qt::LeftButton, Qt::NoModifier, w.At(to.x(), to.y()));
        ASSERT_TRUE(painter_caught_up(w.painter));
        ASSERT_TRUE(wait_until("the stroke's end", [&] { return !w.Drawing(); }));
        ASSERT_TRUE(painter_caught_up(w.painter));
        EXPECT_EQ(w.painter->GetActions()->GetCurrentIndex(), steps) << "the undo left a step";
        const QImage undone = w.Shot();
        EXPECT_DOUBLE_EQ(w.Reach(before, undone, from.x(), to.x(), from.y()), from.x())
            << "paint stayed after the undo";

        QTest::keyClick(w.Handle(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        ASSERT_TRUE(wait_until("the redone stroke",
                               [&] { return w.painter->GetActions()->GetCurrentIndex() == steps + 1; }));
        ASSERT_TRUE(painter_caught_up(w.painter));
        ASSERT_TRUE(wait_passes(w.painter, 3));
        const QImage redone = w.Shot();
        w.Shot(esc ? "stroke_reach_esc_ctrl_z_redone" : "stroke_reach_ctrl_z_redone");
        EXPECT_GE(w.Reach(before, redone, from.x(), to.x(), from.y()), to.x() - 24.0)
            << "the redone stroke ends short of the drag";
        EXPECT_TRUE(w.PaintedAt(before, redone, (from.x() + to.x()) / 2.0, from.y())) << "no paint halfway";
    }
}

// A stroke begun right after a brush's button in the Tools dock, on a machine too busy to have taken the
// click yet: the brush chosen paints it, after a watercolour stroke whose wet paint is still working.
TEST(StrokeReachWindow, AStrokeRightAfterABrushButtonIsPaintedByThatBrush)
{
    ReachWindow w;
    ASSERT_TRUE(w.ready);
    ASSERT_NO_FATAL_FAILURE(w.ClickTool(ToolId::AQUARELLE_PAINT_WATERCOLOR));
    w.Drag(QPointF(400.0, 100.0), QPointF(1500.0, 100.0), 12);
    double y = 200.0;
    bool oneMove = false;
    for (const ToolId::Enum tool :
         {ToolId::AQUARELLE_PAINT_ACRYLIC, ToolId::AQUARELLE_PAINT_INK, ToolId::AQUARELLE_PAINT_PENCIL,
          ToolId::AQUARELLE_PAINT_PASTEL, ToolId::AQUARELLE_PAINT_MARKER, ToolId::AQUARELLE_PAINT_AIRBRUSH,
          ToolId::AQUARELLE_PAINT_WATERCOLOR}) {
        oneMove = !oneMove;
        SCOPED_TRACE(Tool::GetToolName(tool).toStdString() + (oneMove ? ", one move" : ", twelve moves"));
        const QPointF from(400.0, y), to(1500.0, y);
        const QImage before = w.Shot();
        const int steps = w.painter->GetActions()->GetCurrentIndex();
        {
            main_window_test::PainterHold hold(w.painter);
            ASSERT_TRUE(hold.started);
            QPushButton* b = w.window.GetBrushesPanel()->GetButton(tool);
            ASSERT_NE(b, nullptr);
            QTest::mouseClick(b, Qt::LeftButton);
            // A window busy with the click too gives the drag's moves as one.
            w.Drag(from, to, oneMove ? 1 : 12);
            QCoreApplication::processEvents();
        }
        ASSERT_TRUE(painter_caught_up(w.painter));
        ASSERT_TRUE(wait_until("the stroke's end", [&] { return !w.Drawing(); }));
        ASSERT_TRUE(painter_caught_up(w.painter));
        ASSERT_TRUE(wait_passes(w.painter, 3));
        EXPECT_EQ(w.painter->GetToolManager()->mActiveToolId, tool);
        // Its own undo step (the wet stroke before may record its own meanwhile).
        EXPECT_TRUE(wait_until("the stroke's undo step",
                               [&] { return w.painter->GetActions()->GetCurrentIndex() > steps; }));
        const QImage after = w.Shot();
        EXPECT_GE(w.Reach(before, after, from.x(), to.x(), y), to.x() - 24.0)
            << "the stroke is short or lost";
        // Painted on the way (a one-move drag's first stretch is laid at the weight a mouse stroke
        // starts with, too pale to see for the grained kinds).
        if (!oneMove) {
            EXPECT_TRUE(w.PaintedAt(before, after, (from.x() + to.x()) / 2.0, y)) << "no paint halfway";
        }
        y += 150.0;
    }
    w.Shot("stroke_reach_after_brush_buttons");
}

// The Selection tool and the brushes chosen right before a drag on a machine too busy to have taken the
// choices yet, by their Tools buttons and by their keys (M, B): the tool chosen last acts on the drag. The
// selection overlay takes its turn in the painter's order; a press made before that turn had come went
// where the overlay stood before (a stroke right after a brush button became a selection, a drag right
// after M was lost). Judged on the canvas: paint along the drag and no frame at its corners, or the
// rectangle's frame with its corner handles and no paint.
TEST(StrokeReachWindow, TheToolChosenLastBeforeADragActsOnIt)
{
    ReachWindow w;
    ASSERT_TRUE(w.ready);
    struct Choice {
        bool key;
        ToolId::Enum tool; // for a key: SELECTION is M, anything else B (the last brush)
    };
    struct Road {
        const char* name;
        ToolId::Enum before; // active before the painter is held
        std::vector<Choice> choices;
        bool paints;
    };
    const Road roads[] = {
        {"Selection active, a brush button, a stroke",
         ToolId::SELECTION,
         {{false, ToolId::AQUARELLE_PAINT_INK}},
         true},
        {"the Selection button, a brush button, a stroke",
         ToolId::AQUARELLE_PAINT_WATERCOLOR,
         {{false, ToolId::SELECTION}, {false, ToolId::AQUARELLE_PAINT_INK}},
         true},
        {"the Selection button, a drag", ToolId::AQUARELLE_PAINT_INK, {{false, ToolId::SELECTION}}, false},
        {"Selection active, a brush button, the Selection button, a drag",
         ToolId::SELECTION,
         {{false, ToolId::AQUARELLE_PAINT_INK}, {false, ToolId::SELECTION}},
         false},
        {"Selection active, B, a stroke", ToolId::SELECTION, {{true, ToolId::AQUARELLE_PAINT_INK}}, true},
        {"M, a drag", ToolId::AQUARELLE_PAINT_INK, {{true, ToolId::SELECTION}}, false},
    };
    SelectionOverlay* selection = w.canvas->GetSelectionOverlay();
    ASSERT_NE(selection, nullptr);
    for (int i = 0; i < int(std::size(roads)); ++i) {
        const Road& road = roads[i];
        SCOPED_TRACE(road.name);
        // A region of its own for each road, three across and two down.
        const QPointF from(150.0 + 650.0 * (i % 3), 200.0 + 700.0 * (i / 3));
        const QPointF to = from + QPointF(400.0, 400.0);
        ASSERT_NO_FATAL_FAILURE(w.ClickTool(road.before));
        const ToolId::Enum last = road.paints ? ToolId::AQUARELLE_PAINT_INK : ToolId::SELECTION;
        const int steps = w.painter->GetActions()->GetCurrentIndex();
        const QImage before = w.Shot();
        {
            main_window_test::PainterHold hold(w.painter);
            ASSERT_TRUE(hold.started);
            for (const Choice& c : road.choices) {
                if (c.key) {
                    QTest::keyClick(w.Handle(), c.tool == ToolId::SELECTION ? Qt::Key_M : Qt::Key_B);
                } else {
                    QPushButton* b = w.window.GetBrushesPanel()->GetButton(c.tool);
                    ASSERT_NE(b, nullptr);
                    QTest::mouseClick(b, Qt::LeftButton);
                }
            }
            w.Drag(from, to, 12);
            QCoreApplication::processEvents();
        }
        ASSERT_TRUE(painter_caught_up(w.painter));
        ASSERT_TRUE(wait_until("the last tool chosen active",
                               [&] { return w.painter->GetToolManager()->mActiveToolId == last; }));
        ASSERT_TRUE(wait_until("the stroke's end", [&] { return !w.Drawing(); }));
        if (road.paints) {
            EXPECT_TRUE(wait_until("the stroke's undo step",
                                   [&] { return w.painter->GetActions()->GetCurrentIndex() > steps; }));
        } else {
            EXPECT_TRUE(wait_until("the rectangle's frame", [&] {
                QCoreApplication::processEvents();
                return w.canvas->IsTransformOverlayVisible();
            }));
        }
        ASSERT_TRUE(painter_caught_up(w.painter));
        ASSERT_TRUE(wait_passes(w.painter, 3));
        const QImage after = w.Shot();
        w.Shot(QString("stroke_reach_last_tool_%1").arg(i));
        // Paint along the drag, past its first stretch (laid at the weight a mouse stroke starts with) and
        // off the frame's pivot and edges.
        int painted = 0;
        for (const double f : {0.65, 0.9}) {
            const QPointF p = from + (to - from) * f;
            painted += w.PaintedAt(before, after, p.x(), p.y()) ? 1 : 0;
        }
        // The frame's handles at the two corners the stroke does not pass.
        const int framed = w.FramedCorners(before, after, from, to);
        if (road.paints) {
            EXPECT_EQ(painted, 2) << "the stroke is not painted";
            EXPECT_EQ(framed, 0) << "a selection frame shows";
        } else {
            EXPECT_EQ(painted, 0) << "the drag painted";
            EXPECT_EQ(framed, 2) << "no selection frame";
            // The frame joins its shape; the next road starts with nothing selected.
            QTest::keyClick(w.Handle(), Qt::Key_Return);
            selection->SelectNone();
            ASSERT_TRUE(painter_caught_up(w.painter));
        }
    }
}

// The pen and a finger right after a tool key that takes or leaves the Selection tool, on a machine too
// busy to have taken the key yet: the tool chosen acts on them as on the mouse. The pen read by its own
// events (the Tablet page's high precision) and through the mouse events Qt makes of them. M before a pen
// drag: its rectangle is selected and nothing painted. B with a rectangle's frame still open: the frame
// closes where it was drawn and the pen's stroke inside it paints; a finger's drag there leaves the
// selection where it was drawn (a finger makes no selection). Before the pen's and the finger's presses
// waited as the mouse's do, a pen drag after M began a stroke the selection then took no press of, and a
// pen stroke or a finger's drag after B went to the frame that was closing (the finger moved it).
TEST(StrokeReachWindow, ThePenAndAFingerRightAfterAToolKeyActOnTheToolChosen)
{
    enum class By { Pen, Finger };
    struct Road {
        const char* name;
        By by;
        bool toSelection; // M from the ink brush; else B from the Selection tool with a frame open
    };
    const Road roads[] = {
        {"M, a pen drag", By::Pen, true},
        {"a rectangle's frame open, B, a pen stroke inside it", By::Pen, false},
        {"a rectangle's frame open, B, a finger's stroke inside it", By::Finger, false},
    };
    for (const bool penEvents : {true, false}) {
        SCOPED_TRACE(penEvents ? "pen events" : "mouse events made of the pen");
        test_support::clear_settings();
        Settings().setValue("tablet/high_precision", penEvents);
        ReachWindow w;
        ASSERT_TRUE(w.ready);
        SelectionOverlay* selection = w.canvas->GetSelectionOverlay();
        ASSERT_NE(selection, nullptr);
        for (int i = 0; i < int(std::size(roads)); ++i) {
            const Road& road = roads[i];
            // The finger reads no pen setting: once is enough.
            if (road.by == By::Finger && !penEvents)
                continue;
            SCOPED_TRACE(road.name);
            const QPointF from(250.0 + 650.0 * i, 400.0), to = from + QPointF(400.0, 400.0);
            // The stroke after B, inside the rectangle (a selection clips it).
            const QPointF strokeFrom = from + QPointF(60.0, 200.0), strokeTo = from + QPointF(340.0, 200.0);
            const QImage blank = w.Shot();
            if (road.toSelection) {
                ASSERT_NO_FATAL_FAILURE(w.ClickTool(ToolId::AQUARELLE_PAINT_INK));
            } else {
                ASSERT_NO_FATAL_FAILURE(w.ClickTool(ToolId::SELECTION));
                w.Drag(from, to, 12);
                ASSERT_TRUE(painter_caught_up(w.painter));
                ASSERT_TRUE(wait_until("the rectangle's frame", [&] {
                    QCoreApplication::processEvents();
                    return w.canvas->IsTransformOverlayVisible();
                }));
            }
            const int steps = w.painter->GetActions()->GetCurrentIndex();
            const QImage before = w.Shot();
            {
                main_window_test::PainterHold hold(w.painter);
                ASSERT_TRUE(hold.started);
                QTest::keyClick(w.Handle(), road.toSelection ? Qt::Key_M : Qt::Key_B);
                if (road.toSelection)
                    w.PenDrag(from, to, 12);
                else if (road.by == By::Pen)
                    w.PenDrag(strokeFrom, strokeTo, 12);
                else
                    w.FingerDrag(strokeFrom, strokeTo, 12);
                QCoreApplication::processEvents();
            }
            const ToolId::Enum chosen = road.toSelection ? ToolId::SELECTION : ToolId::AQUARELLE_PAINT_INK;
            ASSERT_TRUE(painter_caught_up(w.painter));
            ASSERT_TRUE(wait_until("the tool chosen active",
                                   [&] { return w.painter->GetToolManager()->mActiveToolId == chosen; }));
            ASSERT_TRUE(wait_until("the stroke's end", [&] { return !w.Drawing(); }));
            if (road.toSelection) {
                EXPECT_TRUE(wait_until("the rectangle's frame", [&] {
                    QCoreApplication::processEvents();
                    return w.canvas->IsTransformOverlayVisible();
                }));
            } else {
                EXPECT_TRUE(wait_until("the stroke's undo step",
                                       [&] { return w.painter->GetActions()->GetCurrentIndex() > steps; }));
            }
            ASSERT_TRUE(painter_caught_up(w.painter));
            ASSERT_TRUE(wait_passes(w.painter, 3));
            const QImage after = w.Shot();
            w.Shot(QString("stroke_reach_pen_finger_%1_%2").arg(penEvents ? "pen" : "pen_as_mouse").arg(i));
            if (road.toSelection) {
                int painted = 0;
                for (const double f : {0.65, 0.9}) {
                    const QPointF p = from + (to - from) * f;
                    painted += w.PaintedAt(before, after, p.x(), p.y()) ? 1 : 0;
                }
                EXPECT_EQ(painted, 0) << "the drag painted";
                EXPECT_EQ(w.FramedCorners(before, after, from, to), 2) << "no selection frame";
                QTest::keyClick(w.Handle(), Qt::Key_Return);
            } else {
                EXPECT_FALSE(w.canvas->IsTransformOverlayVisible()) << "the frame is still open";
                // The selection's outline where the rectangle was drawn.
                EXPECT_EQ(w.FramedCorners(blank, after, from, to), 2) << "the selection moved";
                // Along the stroke, short of its end: how far a quick pen stroke reaches is no matter here.
                int painted = 0;
                for (const double f : {0.35, 0.6}) {
                    const QPointF p = strokeFrom + (strokeTo - strokeFrom) * f;
                    painted += w.PaintedAt(before, after, p.x(), p.y()) ? 1 : 0;
                }
                if (road.by == By::Pen) {
                    EXPECT_EQ(painted, 2) << "the stroke is not painted";
                }
            }
            selection->SelectNone();
            ASSERT_TRUE(painter_caught_up(w.painter));
        }
    }
    test_support::clear_settings();
}

// With the pen read by its own events, a pen stroke begun right after B while the Selection tool's turn
// away was on its way, and lifted only once its press had gone on: the pen then hovering over a Tools
// button lights it, as it does after any stroke. The press Qt had made of the held pen event counted a
// button down with no release to come, and every hover went to the canvas until the next press.
TEST(StrokeReachWindow, APenStrokeBegunDuringAToolTurnLeavesTheHoverToTheWidgetsUnderThePen)
{
    test_support::clear_settings();
    Settings().setValue("tablet/high_precision", true);
    ReachWindow w;
    ASSERT_TRUE(w.ready);
    ASSERT_NO_FATAL_FAILURE(w.ClickTool(ToolId::SELECTION));
    QPushButton* button = w.window.GetBrushesPanel()->GetButton(ToolId::AQUARELLE_PAINT_PENCIL);
    ASSERT_NE(button, nullptr);
    const int steps = w.painter->GetActions()->GetCurrentIndex();
    const QPointF from(400.0, 600.0), to(1400.0, 600.0);
    const QImage before = w.Shot();
    {
        main_window_test::PainterHold hold(w.painter);
        ASSERT_TRUE(hold.started);
        QTest::keyClick(w.Handle(), Qt::Key_B);
        w.Pen(QEvent::TabletPress, from);
        for (int i = 1; i <= 4; ++i)
            w.Pen(QEvent::TabletMove, from + (to - from) * (i / 10.0));
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(painter_caught_up(w.painter));
    ASSERT_TRUE(wait_until("the stroke under way", [&] { return w.Drawing(); }));
    for (int i = 5; i <= 10; ++i)
        w.Pen(QEvent::TabletMove, from + (to - from) * (i / 10.0));
    w.Pen(QEvent::TabletRelease, to);
    ASSERT_TRUE(painter_caught_up(w.painter));
    ASSERT_TRUE(wait_until("the stroke's end", [&] { return !w.Drawing(); }));
    ASSERT_TRUE(wait_until("the stroke's undo step",
                           [&] { return w.painter->GetActions()->GetCurrentIndex() > steps; }));
    EXPECT_TRUE(ToolId::IsAquarellePaint(w.painter->GetToolManager()->mActiveToolId));

    const QPointF over(button->mapTo(&w.window, button->rect().center()));
    w.PenInWindow(over + QPointF(-3.0, 0.0), false);
    w.PenInWindow(over, false);
    EXPECT_TRUE(wait_until("the Tools button under the pen", [&] {
        QCoreApplication::processEvents();
        return button->underMouse();
    })) << "the hover went elsewhere";
    w.Shot("stroke_reach_pen_hover_after_turn");
    const QImage after = w.Shot();
    EXPECT_TRUE(w.PaintedAt(before, after, (from.x() + to.x()) / 2.0, from.y()))
        << "the stroke is not painted";
    test_support::clear_settings();
}

// Another tool chosen right after a flick (its key, or another brush's button in the Tools dock), or its key
// pressed while the button is still held at the stroke's end: the stroke ends where the pointer was (the
// smoothed point catches up first), on the tool that drew it, and the chosen tool acts after it. Every
// paint kind.
TEST(StrokeReachWindow, AToolChosenDuringAStrokeEndsItWhereThePointerWas)
{
    ReachWindow w;
    ASSERT_TRUE(w.ready);
    // KeyHeldBusy: the painter too busy to have drawn the last move when the key comes. AltHeld: the colour
    // picker's hold key held over the release, let go after it (the brush comes back).
    enum class Road { KeyAfter, KeyHeld, ButtonAfter, KeyHeldBusy, AltHeld };
    std::vector<std::pair<ToolId::Enum, Road>> cases;
    for (const ToolId::Enum tool :
         {ToolId::AQUARELLE_PAINT_WATERCOLOR, ToolId::AQUARELLE_PAINT_ACRYLIC, ToolId::AQUARELLE_PAINT_INK,
          ToolId::AQUARELLE_PAINT_PENCIL, ToolId::AQUARELLE_PAINT_PASTEL, ToolId::AQUARELLE_PAINT_MARKER,
          ToolId::AQUARELLE_PAINT_AIRBRUSH})
        for (const Road road : {Road::KeyAfter, Road::KeyHeld, Road::ButtonAfter})
            cases.emplace_back(tool, road);
    for (const ToolId::Enum tool : {ToolId::AQUARELLE_PAINT_WATERCOLOR, ToolId::AQUARELLE_PAINT_ACRYLIC})
        for (const Road road : {Road::KeyHeldBusy, Road::AltHeld})
            cases.emplace_back(tool, road);
    double y = 100.0;
    for (const auto& [tool, road] : cases) {
        {
            SCOPED_TRACE(Tool::GetToolName(tool).toStdString() +
                         (road == Road::KeyAfter      ? ", E right after the release"
                          : road == Road::KeyHeld     ? ", E while the button is held"
                          : road == Road::KeyHeldBusy ? ", E while the button is held, the painter busy"
                          : road == Road::AltHeld     ? ", Alt held over the release"
                                                      : ", another brush's button right after the release"));
            ASSERT_NO_FATAL_FAILURE(w.ClickTool(tool));
            const ToolId::Enum next = road == Road::AltHeld       ? tool
                                      : road != Road::ButtonAfter ? ToolId::AQUARELLE_ERASER
                                      : tool == ToolId::AQUARELLE_PAINT_PENCIL
                                          ? ToolId::AQUARELLE_PAINT_INK
                                          : ToolId::AQUARELLE_PAINT_PENCIL;
            QPushButton* nextButton = w.window.GetBrushesPanel()->GetButton(next);
            ASSERT_NE(nextButton, nullptr);
            const int steps = w.painter->GetActions()->GetCurrentIndex();
            const QPointF from(400.0, y), to(1500.0, y);
            const QImage before = w.Shot();
            std::unique_ptr<main_window_test::PainterHold> hold;
            if (road == Road::KeyHeldBusy) {
                hold = std::make_unique<main_window_test::PainterHold>(w.painter);
                ASSERT_TRUE(hold->started);
            }
            QTest::mousePress(w.Handle(), Qt::LeftButton, Qt::NoModifier, w.At(from.x(), from.y()));
            for (int i = 1; i <= 5; ++i) {
                QTest::mouseMove(w.Handle(), w.At(from.x() + (to.x() - from.x()) * i / 5, y));
                QTest::qWait(20);
            }
            if (road == Road::KeyHeld || road == Road::KeyHeldBusy) {
                QTest::keyClick(w.Handle(), Qt::Key_E);
                QTest::qWait(30);
            } else if (road == Road::AltHeld) {
                QTest::keyPress(w.Handle(), Qt::Key_Alt);
                QTest::qWait(30);
            }
            QTest::mouseRelease(w.Handle(), Qt::LeftButton, Qt::NoModifier, w.At(to.x(), to.y()));
            if (road == Road::KeyAfter)
                QTest::keyClick(w.Handle(), Qt::Key_E);
            else if (road == Road::ButtonAfter)
                QTest::mouseClick(nextButton, Qt::LeftButton);
            else if (road == Road::AltHeld)
                QTest::keyRelease(w.Handle(), Qt::Key_Alt);
            QCoreApplication::processEvents();
            hold.reset();
            ASSERT_TRUE(painter_caught_up(w.painter));
            ASSERT_TRUE(wait_until("the chosen tool",
                                   [&] { return w.painter->GetToolManager()->mActiveToolId == next; }));
            ASSERT_TRUE(wait_until("the stroke's end", [&] { return !w.Drawing(); }));
            ASSERT_TRUE(wait_until("the stroke's undo step",
                                   [&] { return w.painter->GetActions()->GetCurrentIndex() == steps + 1; }));
            ASSERT_TRUE(wait_passes(w.painter, 3));
            const QImage after = w.Shot();
            EXPECT_GE(w.Reach(before, after, from.x(), to.x(), y), to.x() - 24.0) << "the stroke ends short";
            y += 52.0;
        }
    }
    w.Shot("stroke_reach_tool_chosen");
}

// Quick strokes one after the other, as in hatching: the next press comes while the stroke before is
// still on its way to its release. Each is a stroke of its own, with its own undo step, and nothing is
// painted between the end of one and the start of the next.
TEST(StrokeReachWindow, QuickStrokesOneAfterAnotherStayApart)
{
    ReachWindow w;
    ASSERT_TRUE(w.ready);
    ASSERT_NO_FATAL_FAILURE(w.ClickTool(ToolId::AQUARELLE_PAINT_ACRYLIC));
    ASSERT_TRUE(painter_caught_up(w.painter));
    const int steps = w.painter->GetActions()->GetCurrentIndex();
    const QImage before = w.Shot();
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "on a busy machine" : "at the window's pace");
        const double y0 = held ? 900.0 : 300.0, y1 = y0 + 300.0;
        std::unique_ptr<main_window_test::PainterHold> hold;
        if (held)
            hold = std::make_unique<main_window_test::PainterHold>(w.painter);
        QTest::mousePress(w.Handle(), Qt::LeftButton, Qt::NoModifier, w.At(400.0, y0));
        QTest::mouseMove(w.Handle(), w.At(1500.0, y0));
        QTest::qWait(20);
        QTest::mouseRelease(w.Handle(), Qt::LeftButton, Qt::NoModifier, w.At(1500.0, y0));
        QTest::qWait(30);
        QTest::mousePress(w.Handle(), Qt::LeftButton, Qt::NoModifier, w.At(400.0, y1));
        QTest::mouseMove(w.Handle(), w.At(1500.0, y1));
        QTest::qWait(20);
        QTest::mouseRelease(w.Handle(), Qt::LeftButton, Qt::NoModifier, w.At(1500.0, y1));
        hold.reset();
        ASSERT_TRUE(painter_caught_up(w.painter));
        ASSERT_TRUE(wait_until("the strokes' end", [&] { return !w.Drawing(); }));
        ASSERT_TRUE(painter_caught_up(w.painter));
        ASSERT_TRUE(wait_passes(w.painter, 3));
        const QImage after = w.Shot();
        w.Shot(held ? "stroke_reach_quick_strokes_busy" : "stroke_reach_quick_strokes");
        EXPECT_GE(w.Reach(before, after, 400.0, 1500.0, y0), 1500.0 - 24.0) << "the first stroke ends short";
        EXPECT_GE(w.Reach(before, after, 400.0, 1500.0, y1), 1500.0 - 24.0) << "the second stroke ends short";
        // Between them, along the line from the first's release to the second's press: paper only.
        for (double t = 0.2; t <= 0.8; t += 0.1) {
            const double x = 1500.0 + (400.0 - 1500.0) * t, y = y0 + (y1 - y0) * t;
            EXPECT_FALSE(w.PaintedAt(before, after, x, y))
                << "paint between the strokes at " << x << "," << y;
        }
    }
    EXPECT_TRUE(wait_until("four undo steps",
                           [&] { return w.painter->GetActions()->GetCurrentIndex() == steps + 4; }))
        << "steps " << w.painter->GetActions()->GetCurrentIndex() - steps;
}

// A whole quick stroke made while the painter is too busy to begin it, and a command right after it: the
// stroke is the user's as much as one the painter had begun. New Layer and the Lock button keep it on the
// layer it was drawn on; Ctrl+Z takes that stroke, not the step before it; Clear Layer clears it too. The
// painter's tick comes the moment it is free, before the input handed to it meanwhile.
TEST(StrokeReachWindow, AStrokeNotBegunBeforeACommandIsDrawnFirst)
{
    struct Road {
        const char* name;
        std::function<void(ReachWindow&)> command;
        bool strokeStays;
        int stepsAdded; // steps after the earlier stroke's
        bool earlierStays = true;
    };
    const auto click = [](const char* name) {
        return [name](ReachWindow& w) {
            auto* b = w.window.GetLayersPanel()->findChild<QAbstractButton*>(name);
            ASSERT_NE(b, nullptr) << name;
            QTest::mouseClick(b, Qt::LeftButton);
        };
    };
    const Road roads[] = {
        {"the new layer button", click("buttonNew"), true, 2},
        {"the Lock button", click("buttonLock"), true, 1},
        {"Ctrl+Z", [](ReachWindow& w) { QTest::keyClick(w.Handle(), Qt::Key_Z, Qt::ControlModifier); }, false,
         0},
        {"Del (Clear Layer)", [](ReachWindow& w) { QTest::keyClick(w.Handle(), Qt::Key_Delete); }, false, 2,
         false},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        ReachWindow w;
        ASSERT_TRUE(w.ready);
        ASSERT_NO_FATAL_FAILURE(w.ClickTool(ToolId::AQUARELLE_PAINT_ACRYLIC));
        const QImage blank = w.Shot();
        ASSERT_NO_FATAL_FAILURE(w.Stroke(QPointF(400.0, 150.0), QPointF(1500.0, 150.0), Pace::Flick));
        const int steps = w.painter->GetActions()->GetCurrentIndex();
        const QPointF from(400.0, 500.0), to(1500.0, 500.0);
        const QImage before = w.Shot();
        {
            main_window_test::PainterHold hold(w.painter, true);
            ASSERT_TRUE(hold.started);
            w.Drag(from, to, 12);
            road.command(w);
            QCoreApplication::processEvents();
        }
        ASSERT_TRUE(painter_caught_up(w.painter));
        ASSERT_TRUE(wait_until("the stroke's end", [&] { return !w.Drawing(); }));
        ASSERT_TRUE(painter_caught_up(w.painter));
        ASSERT_TRUE(
            wait_until("the steps",
                       [&] { return w.painter->GetActions()->GetCurrentIndex() == steps + road.stepsAdded; }))
            << "steps " << w.painter->GetActions()->GetCurrentIndex() << " of " << steps << " before";
        ASSERT_TRUE(wait_passes(w.painter, 3));
        const QImage after = w.Shot();
        w.Shot(QString("stroke_not_begun_") + QString::number(int(&road - roads)));
        if (road.strokeStays) {
            EXPECT_GE(w.Reach(before, after, from.x(), to.x(), from.y()), to.x() - 24.0)
                << "the stroke is lost or cut short";
        } else {
            EXPECT_DOUBLE_EQ(w.Reach(before, after, from.x(), to.x(), from.y()), from.x())
                << "the undo left the stroke";
        }
        EXPECT_EQ(w.PaintedAt(blank, after, 950.0, 150.0), road.earlierStays)
            << (road.earlierStays ? "the stroke before is gone" : "the stroke before is not cleared");
    }
}

namespace stroke_reach_window {

// The current vector layer's picture as the painter holds it, and its stroke count (-1 on another kind).
struct VectorPicture {
    int strokes = -1;
    int width = 0;
    std::vector<unsigned char> pixels;

    // How far along the row y the paint goes, from x0 on, within 12 pixels above or below; x0 when none.
    int Reach(int x0, int y) const
    {
        int reach = x0;
        const int height = width > 0 ? int(pixels.size()) / (4 * width) : 0;
        for (int yy = std::max(y - 12, 0); yy <= std::min(y + 12, height - 1); ++yy)
            for (int x = x0; x < width; ++x)
                if (pixels[(std::size_t(yy) * std::size_t(width) + std::size_t(x)) * 4 + 3] > 10)
                    reach = std::max(reach, x);
        return reach;
    }
};

VectorPicture vector_picture(ReachWindow& w)
{
    VectorPicture picture;
    in_painter(w.window, [&picture](Painter* p) {
        auto* layer = dynamic_cast<LayerEditable*>(p->GetLayerManager()->GetCurrentLayer());
        if (!layer || !layer->GetImage())
            return;
        const Image* image = layer->GetImage();
        picture.strokes = layer->GetStrokeCount();
        picture.width = image->GetWidth();
        picture.pixels.assign(image->GetPixels(), image->GetPixels() + image->GetByteCount());
    });
    return picture;
}

} // namespace stroke_reach_window

// The Vorle brush on a vector layer: its strings trail the pointer, and a quick stroke used to end where
// they were at the release, a stub of a flick. Each pace paints on to the release point, and each
// stroke's undo step holds it whole: Ctrl+Z takes the strokes off, Ctrl+Shift+Z gives the same picture.
TEST(StrokeReachWindow, AVorleStrokeOnAVectorLayerEndsAtTheReleaseAtEveryPace)
{
    using stroke_reach_window::vector_picture;
    ReachWindow w;
    ASSERT_TRUE(w.ready);
    auto* addVector = w.window.GetLayersPanel()->findChild<QAbstractButton*>("buttonNewEditable");
    ASSERT_NE(addVector, nullptr);
    QTest::mouseClick(addVector, Qt::LeftButton);
    ASSERT_TRUE(wait_until("the vector layer", [&] { return vector_picture(w).strokes == 0; }));
    ASSERT_TRUE(wait_until("the Vorle brush",
                           [&] { return w.painter->GetToolManager()->mActiveToolId == ToolId::VORLE; }));
    ASSERT_TRUE(painter_caught_up(w.painter));
    const stroke_reach_window::VectorPicture blank = vector_picture(w);
    const int steps = w.painter->GetActions()->GetCurrentIndex();
    double y = 200.0;
    int strokes = 0;
    for (const Pace pace : {Pace::QuickRelease, Pace::Held, Pace::Flick}) {
        SCOPED_TRACE(stroke_reach_window::pace_name(pace));
        const QPointF from(300.0, y), to(700.0, y);
        ASSERT_NO_FATAL_FAILURE(w.Stroke(from, to, pace));
        const stroke_reach_window::VectorPicture after = vector_picture(w);
        EXPECT_EQ(after.strokes, ++strokes);
        const int reach = after.Reach(int(from.x()), int(y));
        EXPECT_GE(reach, int(to.x()) - 24) << "the stroke ends at x " << reach << " of " << to.x();
        // Painted on the way there too.
        bool halfway = false;
        for (int x = 460; x <= 540 && !halfway; x += 2)
            halfway = after.Reach(x, int(y)) > x;
        EXPECT_TRUE(halfway) << "no paint halfway";
        y += 150.0;
    }
    w.Shot("stroke_reach_vorle");
    const stroke_reach_window::VectorPicture all = vector_picture(w);
    ASSERT_TRUE(wait_until("three undo steps",
                           [&] { return w.painter->GetActions()->GetCurrentIndex() == steps + 3; }));
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(w.Handle(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(wait_until("the strokes undone", [&] {
        const stroke_reach_window::VectorPicture p = vector_picture(w);
        return p.strokes == 0 && p.pixels == blank.pixels;
    }));
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(w.Handle(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(wait_until("the strokes redone whole", [&] {
        const stroke_reach_window::VectorPicture p = vector_picture(w);
        return p.strokes == 3 && p.pixels == all.pixels;
    }));
    for (const int row : {200, 350, 500})
        EXPECT_GE(vector_picture(w).Reach(300, row), 700 - 24) << "the redone stroke at y " << row;

    // Two flicks one after the other, the second pressed while the first is still on its way to its
    // release: it waits for that stroke's end, and is a whole stroke of its own.
    for (const int row : {650, 800}) {
        QTest::mousePress(w.Handle(), Qt::LeftButton, Qt::NoModifier, w.At(300.0, row));
        QTest::mouseMove(w.Handle(), w.At(700.0, row));
        QTest::qWait(20);
        QTest::mouseRelease(w.Handle(), Qt::LeftButton, Qt::NoModifier, w.At(700.0, row));
        QTest::qWait(30);
    }
    ASSERT_TRUE(painter_caught_up(w.painter));
    ASSERT_TRUE(wait_until("the strokes' end", [&] { return !w.Drawing(); }));
    ASSERT_TRUE(painter_caught_up(w.painter));
    // The layer's picture settles once the last tail is drawn and committed: it is the state the undo
    // below must give back.
    ASSERT_TRUE(wait_until("the quick strokes' picture settled", [&] {
        const stroke_reach_window::VectorPicture a = vector_picture(w);
        wait_passes(w.painter, 3);
        return a.strokes == 5 && a.pixels == vector_picture(w).pixels;
    }));
    const stroke_reach_window::VectorPicture quick = vector_picture(w);
    EXPECT_EQ(quick.strokes, 5);
    for (const int row : {650, 800})
        EXPECT_GE(quick.Reach(300, row), 700 - 24) << "the quick stroke at y " << row;
    w.Shot("stroke_reach_vorle_quick");

    // Ctrl+Z right after a flick's release, on a machine too busy to have drawn any of it: the undo ends
    // the stroke first, drawn on to its release point, and takes it; Ctrl+Shift+Z gives it back whole.
    {
        main_window_test::PainterHold hold(w.painter);
        ASSERT_TRUE(hold.started);
        QTest::mousePress(w.Handle(), Qt::LeftButton, Qt::NoModifier, w.At(300.0, 950.0));
        QTest::mouseMove(w.Handle(), w.At(700.0, 950.0));
        QTest::mouseRelease(w.Handle(), Qt::LeftButton, Qt::NoModifier, w.At(700.0, 950.0));
        QTest::keyClick(w.Handle(), Qt::Key_Z, Qt::ControlModifier);
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(painter_caught_up(w.painter));
    ASSERT_TRUE(wait_until(
        "the flick undone",
        [&] {
            const stroke_reach_window::VectorPicture p = vector_picture(w);
            return p.strokes == 5 && p.pixels == quick.pixels;
        },
        60000, [&] { return std::to_string(vector_picture(w).strokes) + " strokes"; }));
    QTest::keyClick(w.Handle(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(wait_until("the flick redone", [&] { return vector_picture(w).strokes == 6; }));
    EXPECT_GE(vector_picture(w).Reach(300, 950), 700 - 24) << "the redone flick ends short";
}

// A Vorle flick on a vector layer with a tool key pressed before the release, on a painter too busy to have
// drawn the last move when the key came: the stroke's path keeps the point the pointer had reached, and its
// paint reaches there.
TEST(StrokeReachWindow, AVorleStrokeEndedByAToolKeyKeepsItsLastPoint)
{
    using stroke_reach_window::vector_picture;
    ReachWindow w;
    ASSERT_TRUE(w.ready);
    auto* addVector = w.window.GetLayersPanel()->findChild<QAbstractButton*>("buttonNewEditable");
    ASSERT_NE(addVector, nullptr);
    double y = 200.0;
    for (const Qt::Key key : {Qt::Key_I, Qt::Key_N, Qt::Key_E}) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        QTest::mouseClick(addVector, Qt::LeftButton);
        ASSERT_TRUE(wait_until("a new vector layer", [&] { return vector_picture(w).strokes == 0; }));
        ASSERT_TRUE(wait_until("the Vorle brush",
                               [&] { return w.painter->GetToolManager()->mActiveToolId == ToolId::VORLE; }));
        ASSERT_TRUE(painter_caught_up(w.painter));
        const QPointF from(300.0, y), to(700.0, y);
        {
            // A busy painter: the last move, the key and the release all wait for it.
            main_window_test::PainterHold hold(w.painter);
            ASSERT_TRUE(hold.started);
            QTest::mousePress(w.Handle(), Qt::LeftButton, Qt::NoModifier, w.At(from.x(), from.y()));
            for (int i = 1; i <= 5; ++i) {
                QTest::mouseMove(w.Handle(), w.At(from.x() + (to.x() - from.x()) * i / 5, y));
                QTest::qWait(20);
            }
            QTest::keyClick(w.Handle(), key);
            QTest::mouseRelease(w.Handle(), Qt::LeftButton, Qt::NoModifier, w.At(to.x(), to.y()));
            QCoreApplication::processEvents();
        }
        ASSERT_TRUE(painter_caught_up(w.painter));
        ASSERT_TRUE(wait_until("the stroke's end", [&] { return !w.Drawing(); }));
        ASSERT_TRUE(wait_until("the stroke kept", [&] { return vector_picture(w).strokes == 1; }));
        ASSERT_TRUE(painter_caught_up(w.painter));
        float lastX = 0.0f;
        in_painter(w.window, [&](Painter* p) {
            auto* layer = dynamic_cast<LayerEditable*>(p->GetLayerManager()->GetCurrentLayer());
            EditorPath path;
            if (layer && layer->GetStroke(0, &path) && path.GetPointCount() > 0)
                lastX = path.GetPoints().back().x;
        });
        EXPECT_NEAR(lastX, float(to.x()), 2.0f) << "the path ends short of the pointer";
        EXPECT_GE(vector_picture(w).Reach(int(from.x()), int(y)), int(to.x()) - 24) << "the paint ends short";
        // Back to the Vorle brush for the next layer's stroke: a new vector layer chooses it.
        y += 150.0;
    }
}

// Quick flicks, each taken back with Ctrl+Z at once, as a user tries a mark and drops it: each Ctrl+Z
// takes the flick just made, alone. The next flick, already on its way when the painter took the undo,
// neither joined the one before nor let the undo reach the stroke before them all.
TEST(StrokeReachWindow, QuickFlicksEachUndoneAtOnceTakeOnlyThemselves)
{
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "on a busy machine" : "at the window's pace");
        ReachWindow w;
        ASSERT_TRUE(w.ready);
        const QImage blank = w.Shot();
        ASSERT_NO_FATAL_FAILURE(w.Stroke(QPointF(400.0, 150.0), QPointF(1500.0, 150.0), Pace::Flick));
        const int steps = w.painter->GetActions()->GetCurrentIndex();
        constexpr int kFlicks = 3;
        const auto row = [](int k) { return 400.0 + 200.0 * k; };
        {
            std::unique_ptr<main_window_test::PainterHold> hold;
            if (held)
                hold = std::make_unique<main_window_test::PainterHold>(w.painter, true);
            for (int k = 0; k < kFlicks; ++k) {
                QTest::mousePress(w.Handle(), Qt::LeftButton, Qt::NoModifier, w.At(400.0, row(k)));
                QTest::mouseMove(w.Handle(), w.At(950.0, row(k)));
                QTest::mouseMove(w.Handle(), w.At(1500.0, row(k)));
                QTest::mouseRelease(w.Handle(), Qt::LeftButton, Qt::NoModifier, w.At(1500.0, row(k)));
                QTest::keyClick(w.Handle(), Qt::Key_Z, Qt::ControlModifier);
            }
        }
        ASSERT_TRUE(painter_caught_up(w.painter));
        ASSERT_TRUE(wait_until("the strokes' end", [&] { return !w.Drawing(); }));
        ASSERT_TRUE(painter_caught_up(w.painter));
        ASSERT_TRUE(wait_passes(w.painter, 3));
        QAction* undo = main_window_test::menu_action(w.window, "menuEdit_undo");
        QAction* redo = main_window_test::menu_action(w.window, "menuEdit_redo");
        ASSERT_TRUE(undo && redo);
        ASSERT_TRUE(
            wait_until("Edit to name the stroke on both sides",
                       [&] { return undo->text() == "&Undo Stroke" && redo->text() == "&Redo Stroke"; }))
            << undo->text().toStdString() << " / " << redo->text().toStdString();
        const QImage undone = w.Shot();
        w.Shot(held ? "stroke_reach_flicks_undone_busy" : "stroke_reach_flicks_undone");
        EXPECT_TRUE(w.PaintedAt(blank, undone, 950.0, 150.0)) << "an undo took the stroke before the flicks";
        for (int k = 0; k < kFlicks; ++k)
            EXPECT_DOUBLE_EQ(w.Reach(blank, undone, 400.0, 1500.0, row(k)), 400.0)
                << "flick " << k << " stayed";
        EXPECT_EQ(w.painter->GetActions()->GetCurrentIndex(), steps);

        // The redo gives back the last flick whole, and it alone.
        QTest::keyClick(w.Handle(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        ASSERT_TRUE(wait_until("the redo", [&] { return redo->text() == "&Redo"; }));
        ASSERT_TRUE(painter_caught_up(w.painter));
        ASSERT_TRUE(wait_passes(w.painter, 3));
        const QImage redone = w.Shot();
        w.Shot(held ? "stroke_reach_flick_redone_busy" : "stroke_reach_flick_redone");
        EXPECT_GE(w.Reach(blank, redone, 400.0, 1500.0, row(kFlicks - 1)), 1500.0 - 24.0)
            << "the last flick came back short";
        for (int k = 0; k < kFlicks - 1; ++k)
            EXPECT_DOUBLE_EQ(w.Reach(blank, redone, 400.0, 1500.0, row(k)), 400.0)
                << "flick " << k << " came back with the last";
        for (double t = 0.2; t <= 0.8; t += 0.1)
            EXPECT_FALSE(w.PaintedAt(blank, redone, 1500.0 + (400.0 - 1500.0) * t,
                                     row(kFlicks - 2) + (row(kFlicks - 1) - row(kFlicks - 2)) * t))
                << "paint from the flick before into the last";
    }
}
