// A layer's eye, padlock and alpha lock changed while a stroke is being drawn on it, the mouse button still
// held: by Layer > Show Layer (Alt+L, S), the row's eye, the row's padlock, and the Layers panel's Lock and
// Lock Alpha buttons, with the painter busy so that the drag's moves are still queued when the flag comes.
#include "qt/main_window/main_window.h"

#include "main_window_canvas_window.h"
#include "main_window_painter_support.h"

#include "actions/actions.h"
#include "model/brushes/brush.h"
#include "model/brushes/tool_manager.h"
#include "model/layers/layer.h"
#include "model/layers/layer_manager.h"
#include "painter/painter.h"
#include "qt/canvas/glwidget.h"
#include "qt/panels/layers_view.h"
#include "qt/panels/panel_layers.h"
#include "support/test_support.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QApplication>
#include <QMenu>
#include <QPixmap>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>

using main_window_test::in_painter;
using main_window_test::wait_passes;
using test_support::wait_until;

namespace layer_flags_test {

struct FlagsWindow : main_window_test::CanvasWindow {
    FlagsWindow()
    {
        Open();
        window.activateWindow();
        ready = ready && QTest::qWaitForWindowActive(&window, 60000);
        window.FocusCanvas();
        if (PanelLayers* panel = window.GetLayersPanel())
            view = panel->findChild<LayersView*>();
        ready = ready && view;
    }
    bool Drawing()
    {
        bool drawing = false;
        in_painter(window, [&drawing](Painter* p) {
            Brush* brush = p->GetToolManager()->GetCurrentBrush();
            drawing = brush && brush->IsDrawing();
        });
        return drawing;
    }
    int Steps()
    {
        int steps = 0;
        in_painter(window, [&steps](Painter* p) { steps = p->GetActions()->GetCurrentIndex() + 1; });
        return steps;
    }
    // The current layer's eye, padlock and alpha lock, read in the painter's thread.
    struct Flags {
        bool visible = true, locked = false, alpha = false;
    };
    Flags Current()
    {
        Flags f;
        in_painter(window, [&f](Painter* p) {
            if (Layer* l = p->GetLayerManager()->GetCurrentLayer()) {
                f.visible = l->IsVisible();
                f.locked = l->IsLocked();
                f.alpha = l->IsLockedAlpha();
            }
        });
        return f;
    }
    int CurrentRow()
    {
        int row = -1;
        in_painter(window, [&row](Painter* p) { row = p->GetLayerManager()->GetCurrentLayerIndex(); });
        return row;
    }
    void ClickCell(int row, int column)
    {
        const QModelIndex index = view->model()->index(row, column);
        const QRect rect = view->visualRect(index) & view->viewport()->rect();
        ASSERT_FALSE(rect.isEmpty()) << "row " << row << " column " << column << " is not shown";
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    }
    void ClickButton(const char* name)
    {
        auto* b = window.GetLayersPanel()->findChild<QAbstractButton*>(name);
        ASSERT_NE(b, nullptr) << name;
        ASSERT_TRUE(b->isVisible()) << name;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // The picture a row's cell shows, as its delegate paints it.
    QImage Cell(int row, int column)
    {
        return view->model()
            ->index(row, column)
            .data()
            .value<QPixmap>()
            .toImage()
            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    LayersView* view = nullptr;
    main_window_test::KeyRouter router{window};
};

QImage icon(const char* file, QSize size)
{
    return QPixmap(QStringLiteral(":/icons/final/") + QLatin1String(file))
        .scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation)
        .toImage()
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace layer_flags_test

using layer_flags_test::FlagsWindow;

// Each road ends the stroke where the drag had taken it, then sets the flag: what the stroke painted stays
// whole and is one undo step, the rest of the held drag paints nothing, the row shows the new eye or
// padlock, and Ctrl+Z takes the stroke back. Set first in the window's thread, the flag raced the stroke:
// its queued moves met a locked layer, or the stroke went on over the lock where nothing ended it.
TEST(MainWindowLayerFlags, AFlagChangedMidStrokeEndsTheStrokeFirst)
{
    struct Road {
        const char* name;
        std::function<void(FlagsWindow&, int row)> use;
        FlagsWindow::Flags after;
        int column;       // the row's cell that shows it
        const char* icon; // and its picture
        // How far along the drag the stroke is painted at least: as far as the pointer took it, on the
        // road through the menu too (the Alt of Alt+L lends the colour picker, its hold key, on the way).
        double reach = 0.95;
    };
    const Road roads[] = {
        {"Alt+L then S",
         [](FlagsWindow& w, int) {
             QTest::keyClick(w.Handle(), Qt::Key_L, Qt::AltModifier);
             ASSERT_TRUE(wait_until("the Layer menu", [] {
                 return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr;
             }));
             QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_S);
         },
         {false, false, false},
         0,
         "hires/tav-eye-invisible.png"},
        {"the row's eye",
         [](FlagsWindow& w, int row) { w.ClickCell(row, 0); },
         {false, false, false},
         0,
         "hires/tav-eye-invisible.png"},
        {"the row's padlock",
         [](FlagsWindow& w, int row) { w.ClickCell(row, 3); },
         {true, true, false},
         3,
         "hires/layer-locked-small.png"},
        {"the Lock button",
         [](FlagsWindow& w, int) { w.ClickButton("buttonLock"); },
         {true, true, false},
         3,
         "hires/layer-locked-small.png"},
        {"the Lock Alpha button",
         [](FlagsWindow& w, int) { w.ClickButton("buttonLockAlpha"); },
         {true, false, true},
         3,
         "hires/layer-locked-alpha.png"},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        FlagsWindow w;
        ASSERT_TRUE(w.ready);
        ASSERT_TRUE(wait_passes(w.painter, 3));
        QCoreApplication::processEvents();
        const QImage blank = w.canvas->grab().toImage();
        const int steps = w.Steps();
        const int row = w.CurrentRow();
        ASSERT_GE(row, 0);
        const QSize iconSize = w.Cell(row, road.column).size();

        const QPointF from(400, 500), to(1000, 500), past(1000, 1100);
        w.window.FocusCanvas();
        QSignalSpy said(w.window.statusBar(), &QStatusBar::messageChanged);
        ASSERT_TRUE(w.PressStroke(from));
        {
            main_window_test::PainterHold hold(w.painter);
            ASSERT_TRUE(hold.started);
            w.MoveHeld(from, to);
            road.use(w, row);
            QCoreApplication::processEvents();
        }
        EXPECT_TRUE(wait_until("the stroke ended", [&] { return !w.Drawing(); }));
        const FlagsWindow::Flags f = w.Current();
        EXPECT_EQ(f.visible, road.after.visible);
        EXPECT_EQ(f.locked, road.after.locked);
        EXPECT_EQ(f.alpha, road.after.alpha);
        EXPECT_TRUE(wait_until("the row's new picture", [&] {
            return w.Cell(row, road.column) == layer_flags_test::icon(road.icon, iconSize);
        }));

        // The button is still held: the drag goes on away from the stroke and lets go there.
        w.MoveHeld(to, past);
        ASSERT_TRUE(wait_passes(w.painter, 3));
        EXPECT_FALSE(w.Drawing()) << "the drag after the flag painted again";
        QTest::mouseRelease(w.Handle(), Qt::LeftButton, Qt::NoModifier, w.At(past.x(), past.y()));
        ASSERT_TRUE(wait_passes(w.painter, 5));
        EXPECT_TRUE(wait_until("the stroke's undo step", [&] { return w.Steps() == steps + 1; }))
            << "steps " << w.Steps() - steps;
        // A flag that closed the layer under the held drag says why the rest of it paints nothing.
        {
            QStringList texts;
            for (const QList<QVariant>& args : said)
                texts << args.first().toString();
            const bool closes = road.after.locked || !road.after.visible;
            const QString why = main_window_test::closed_layer_words(road.after.locked, !road.after.visible);
            EXPECT_EQ(texts.contains(why), closes) << texts.join(" | ").toStdString();
        }

        // A hidden layer is shown again, by its eye, to be looked at.
        if (!road.after.visible) {
            w.ClickCell(row, 0);
            ASSERT_TRUE(wait_until("the layer shown again", [&] { return w.Current().visible; }));
            ASSERT_TRUE(wait_passes(w.painter, 3));
        }
        QCoreApplication::processEvents();
        w.Shot(QString("layer_flags_") + QString(road.name).replace(' ', '_').replace('\'', ""));
        const QImage shown = w.canvas->grab().toImage();
        for (const double k : {0.03, 0.5, road.reach}) {
            const QPointF p = from + (to - from) * k;
            const QPoint at = w.canvas->mapFrom(&w.window, w.At(p.x(), p.y()));
            EXPECT_NE(shown.pixel(at), blank.pixel(at)) << "the stroke before the flag is cut at " << p.x();
        }
        for (const double k : {0.3, 0.6, 1.0}) {
            const QPointF p = to + (past - to) * k;
            const QPoint at = w.canvas->mapFrom(&w.window, w.At(p.x(), p.y()));
            EXPECT_EQ(shown.pixel(at), blank.pixel(at)) << "the drag after the flag painted at " << p.y();
        }
        EXPECT_EQ(w.Steps(), steps + 1) << "the flag made an undo step of its own";

        w.window.FocusCanvas();
        QTest::keyClick(w.Handle(), Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(wait_until("the undo", [&] { return w.Steps() == steps; }));
        ASSERT_TRUE(wait_passes(w.painter, 5));
        QCoreApplication::processEvents();
        const QImage undone = w.canvas->grab().toImage();
        const QPoint mid = w.canvas->mapFrom(&w.window, w.At(700, 500));
        EXPECT_EQ(undone.pixel(mid), blank.pixel(mid)) << "Ctrl+Z left the stroke";
        w.Shot(QString("layer_flags_undone_") + QString(road.name).replace(' ', '_').replace('\'', ""));
    }
}

// The road of the report, at a person's pace: a press, five moves, Alt+L, S (Show Layer hides it), five moves
// on, the release, and Alt+L, S again to look: the stroke before the menu is there whole and is one undo
// step, the drag after it painted nothing on the hidden layer, and the status line said so. (Nothing was
// said, and the user took the rest for lost.)
TEST(MainWindowLayerFlags, ShowLayerFromTheMenuMidStrokeKeepsThePartBeforeAndSaysWhy)
{
    FlagsWindow w;
    ASSERT_TRUE(w.ready);
    ASSERT_TRUE(wait_passes(w.painter, 3));
    QCoreApplication::processEvents();
    const QImage blank = w.canvas->grab().toImage();
    const int steps = w.Steps();
    const auto menu_s = [&w] {
        QTest::keyClick(w.Handle(), Qt::Key_L, Qt::AltModifier);
        ASSERT_TRUE(wait_until("the Layer menu", [] {
            return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr;
        }));
        // The user reads the menu: the stroke its opening ended is over in the painter before S.
        ASSERT_TRUE(main_window_test::painter_caught_up(w.painter));
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_S);
        ASSERT_TRUE(main_window_test::painter_caught_up(w.painter));
    };
    const QPointF from(300, 500), to(1000, 500), past(1700, 500);
    const auto moves = [&w](QPointF a, QPointF b) {
        for (int i = 1; i <= 5; ++i) {
            QTest::mouseMove(w.Handle(),
                             w.At(a.x() + (b.x() - a.x()) * i / 5, a.y() + (b.y() - a.y()) * i / 5));
            ASSERT_TRUE(wait_passes(w.painter, 2));
        }
    };
    w.window.FocusCanvas();
    QSignalSpy said(w.window.statusBar(), &QStatusBar::messageChanged);
    ASSERT_TRUE(w.PressStroke(from));
    ASSERT_NO_FATAL_FAILURE(moves(from, to));
    ASSERT_NO_FATAL_FAILURE(menu_s());
    EXPECT_FALSE(w.Current().visible);
    ASSERT_NO_FATAL_FAILURE(moves(to, past));
    QTest::mouseRelease(w.Handle(), Qt::LeftButton, Qt::NoModifier, w.At(past.x(), past.y()));
    ASSERT_TRUE(main_window_test::painter_caught_up(w.painter));
    // The refusal is posted to the window's thread: it may come after the painter has caught up.
    QStringList texts;
    EXPECT_TRUE(wait_until("the status line to say the layer is hidden", [&] {
        texts.clear();
        for (const QList<QVariant>& args : said)
            texts << args.first().toString();
        return texts.contains(main_window_test::closed_layer_words(false, true));
    })) << texts.join(" | ").toStdString();

    ASSERT_NO_FATAL_FAILURE(menu_s());
    ASSERT_TRUE(wait_until("the layer shown again", [&] { return w.Current().visible; }));
    ASSERT_TRUE(wait_passes(w.painter, 3));
    QCoreApplication::processEvents();
    // Shown again, the layer takes strokes: the line no longer says it is hidden.
    EXPECT_NE(w.window.statusBar()->currentMessage(), main_window_test::closed_layer_words(false, true));
    w.Shot("layer_flags_show_layer_mid_stroke");
    const QImage shown = w.canvas->grab().toImage();
    // Paint near a point: the watercolour's grain leaves single pixels of paper inside a stroke.
    const auto painted_near = [&](QPointF p) {
        const QPoint at = w.canvas->mapFrom(&w.window, w.At(p.x(), p.y()));
        int changed = 0;
        for (int dy = -4; dy <= 4; ++dy)
            for (int dx = -4; dx <= 4; ++dx)
                changed += shown.pixel(at + QPoint(dx, dy)) != blank.pixel(at + QPoint(dx, dy));
        return changed;
    };
    // The brush sets down a little after the press point.
    for (const double k : {0.2, 0.5, 0.95})
        EXPECT_GT(painted_near(from + (to - from) * k), 0)
            << "the stroke before the menu is cut at " << (from + (to - from) * k).x();
    for (const double k : {0.3, 0.6, 1.0})
        EXPECT_EQ(painted_near(to + (past - to) * k), 0)
            << "the drag on the hidden layer painted at " << (to + (past - to) * k).x();
    EXPECT_EQ(w.Steps(), steps + 1) << "the stroke is one undo step";
}
