// A layer's settings changed by every road of the Layers panel in turn (the Opacity box and slider, the
// blend list, a rename in the row, the Lock and Lock Alpha buttons, the row's eye), in several orders, then
// Ctrl+Z and Ctrl+Shift+Z: the row gives back what the user set last, and a stroke on the locked layer is
// still refused. The name, the locks and the eye are no undo steps: the undo of an opacity or blend step put
// back the name and the lock of its own time, and the next strokes changed the layer the user had locked.
#include "qt/main_window/main_window.h"

#include "main_window_canvas_window.h"
#include "main_window_key_router.h"
#include "main_window_painter_support.h"

#include "actions/actions.h"
#include "model/image/image.h"
#include "model/layers/canvas.h"
#include "model/layers/layer_bitmap.h"
#include "model/layers/layer_manager.h"
#include "painter/painter.h"
#include "qt/canvas/glwidget.h"
#include "qt/panels/layers_view.h"
#include "qt/panels/panel_layers.h"
#include "qt/widgets/combo_box_base.h"
#include "support/item_view_click.h"
#include "support/test_support.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using main_window_test::in_painter;
using main_window_test::painter_caught_up;
using test_support::wait_until;

namespace layer_settings_test {

// The picture the canvas shows: its grab less the undo or redo sign, which an undo or redo flashes in the
// canvas's corner for about two seconds, begun and ended at the machine's pace.
QImage picture_of(QWidget* canvas)
{
    QImage shot = canvas->grab().toImage();
    if (auto* sign = canvas->findChild<QLabel*>(QStringLiteral("actionLabel"))) {
        QPainter painter(&shot);
        painter.fillRect(sign->geometry(), Qt::black);
    }
    return shot;
}

QImage icon(const char* file, QSize size)
{
    return QPixmap(QStringLiteral(":/icons/final/") + QLatin1String(file))
        .scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation)
        .toImage()
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// What the chosen row and the panel's controls show of the layer.
struct Shown {
    std::string name;
    std::string padlock; // "open", "locked" or "alpha locked", by the row's picture
    bool eye = true;     // the row's open eye
    std::string rowOpacity;
    int box = -1;
    std::string blend;

    bool operator==(const Shown& o) const
    {
        return name == o.name && padlock == o.padlock && eye == o.eye && rowOpacity == o.rowOpacity &&
               box == o.box && blend == o.blend;
    }
};

std::ostream& operator<<(std::ostream& out, const Shown& s)
{
    return out << "'" << s.name << "' " << s.padlock << (s.eye ? " shown" : " hidden") << ", row opacity "
               << s.rowOpacity << ", box " << s.box << ", " << s.blend;
}

struct SettingsWindow : main_window_test::CanvasWindow {
    SettingsWindow()
    {
        Open();
        window.activateWindow();
        ready = ready && QTest::qWaitForWindowActive(&window, 60000);
        panel = window.GetLayersPanel();
        view = panel ? panel->findChild<LayersView*>() : nullptr;
        box = panel ? panel->findChild<QSpinBox*>("spinboxOpacity") : nullptr;
        slider = panel ? panel->findChild<QSlider*>("sliderOpacity") : nullptr;
        blend = panel ? panel->findChild<ComboBoxBase*>("comboboxBlending") : nullptr;
        ready = ready && view && box && slider && blend;
    }
    int Row() const
    {
        const std::vector<int> rows = view->GetSelectedRows();
        return rows.size() == 1 ? rows[0] : -1;
    }
    QImage Cell(int row, int column) const
    {
        return view->model()
            ->index(row, column)
            .data()
            .value<QPixmap>()
            .toImage()
            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    Shown Read()
    {
        QCoreApplication::processEvents();
        Shown s;
        const int row = Row();
        if (row < 0)
            return s;
        QAbstractItemModel* model = view->model();
        s.name = model->index(row, 2).data().toString().toStdString();
        const QImage padlock = Cell(row, 3);
        s.padlock = padlock == icon("hires/layer-locked-small.png", padlock.size())     ? "locked"
                    : padlock == icon("hires/layer-locked-alpha.png", padlock.size())   ? "alpha locked"
                    : padlock == icon("hires/layer-unlocked-small.png", padlock.size()) ? "open"
                                                                                        : "unknown";
        const QImage eye = Cell(row, 0);
        s.eye = eye == icon("hires/tav-eye-visible.png", eye.size());
        s.rowOpacity = model->index(row, 4).data().toString().toStdString();
        s.box = box->value();
        s.blend = blend->currentText().toStdString();
        return s;
    }
    void Settle() { ASSERT_TRUE(painter_caught_up(painter)); }
    void Button(const char* name)
    {
        auto* b = panel->findChild<QAbstractButton*>(name);
        ASSERT_NE(b, nullptr) << name;
        ASSERT_TRUE(b->isVisible()) << name;
        QTest::mouseClick(b, Qt::LeftButton);
        Settle();
    }
    QRect CellRect(int row, int column) const
    {
        const QModelIndex index = view->model()->index(row, column);
        view->scrollTo(index);
        return view->visualRect(index) & view->viewport()->rect();
    }
    void TypeOpacity(const char* value)
    {
        QTest::mouseClick(box, Qt::LeftButton);
        ASSERT_TRUE(wait_until("the Opacity box's focus", [&] { return box->hasFocus(); }));
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, value);
        QTest::keyClick(box, Qt::Key_Return);
        Settle();
    }
    // A click on the slider's groove at a fraction of its length: the handle jumps there.
    void ClickSlider(double at)
    {
        const QPoint p(int(slider->width() * at), slider->height() / 2);
        QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, p);
        Settle();
    }
    void PickBlend(ColorMixMode::Enum mode)
    {
        QTest::mouseClick(blend, Qt::LeftButton);
        QAbstractItemView* list = blend->view();
        ASSERT_TRUE(wait_until("the blend list open", [&] { return list->isVisible(); }));
        // The list takes no release within a double click's time of opening.
        QTest::qWait(QApplication::doubleClickInterval() + 100);
        test_support::click_item(list, blend->model()->index(panel->BlendModeToIndex(int(mode)), 0));
        ASSERT_TRUE(wait_until("the blend list closed", [&] { return !list->isVisible(); }));
        Settle();
    }
    // A double click on the row's name, Ctrl+A, the name typed and Return.
    void Rename(const char* name)
    {
        const int row = Row();
        ASSERT_GE(row, 0);
        const QRect rect = CellRect(row, 2);
        ASSERT_FALSE(rect.isEmpty());
        // As the pointer gives them, through the window: press, release, and the second press a double click.
        QTest::mouseDClick(Handle(), Qt::LeftButton, Qt::NoModifier,
                           view->viewport()->mapTo(&window, rect.center()));
        ASSERT_TRUE(wait_until("the name's field open", [&] {
            return QApplication::focusWidget() && view->isAncestorOf(QApplication::focusWidget()) &&
                   QApplication::focusWidget() != view;
        }));
        QWidget* field = QApplication::focusWidget();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, name);
        QTest::keyClick(field, Qt::Key_Return);
        ASSERT_TRUE(wait_until("the row renamed", [&] {
            return view->model()->index(row, 2).data().toString() == QLatin1String(name);
        }));
        Settle();
    }
    void ClickEye()
    {
        const QRect rect = CellRect(Row(), 0);
        ASSERT_FALSE(rect.isEmpty());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
        Settle();
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers)
    {
        window.FocusCanvas();
        QTest::keyClick(canvas, key, modifiers);
        Settle();
    }
    int Steps()
    {
        int steps = 0;
        in_painter(window, [&steps](Painter* p) { steps = p->GetActions()->GetCurrentIndex() + 1; });
        return steps;
    }

    PanelLayers* panel = nullptr;
    LayersView* view = nullptr;
    QSpinBox* box = nullptr;
    QSlider* slider = nullptr;
    ComboBoxBase* blend = nullptr;
    main_window_test::KeyRouter router{window};
};

enum class Road { BOX, SLIDER, BLEND, RENAME, LOCK, LOCK_ALPHA, EYE };

const char* road_name(Road r)
{
    switch (r) {
    case Road::BOX:
        return "box 40";
    case Road::SLIDER:
        return "slider";
    case Road::BLEND:
        return "Multiply";
    case Road::RENAME:
        return "rename";
    case Road::LOCK:
        return "Lock";
    case Road::LOCK_ALPHA:
        return "Lock Alpha";
    case Road::EYE:
        return "eye";
    }
    return "";
}

} // namespace layer_settings_test

using layer_settings_test::Road;
using layer_settings_test::SettingsWindow;
using layer_settings_test::Shown;

// Each order begins with the panel's New Layer; the first is the road of the report (the box at 40, the
// rename, Lock) and must end "Sky", locked, at 40.
TEST(MainWindowLayerSettings, UndoAndRedoGiveTheRowBackAsTheUserLeftIt)
{
    const std::vector<std::vector<Road>> orders = {
        {Road::BOX, Road::RENAME, Road::LOCK},
        {Road::BOX, Road::SLIDER, Road::BLEND, Road::RENAME, Road::LOCK, Road::LOCK_ALPHA, Road::EYE},
        {Road::RENAME, Road::LOCK_ALPHA, Road::SLIDER, Road::EYE, Road::LOCK, Road::BLEND},
        {Road::SLIDER, Road::LOCK, Road::RENAME, Road::BOX},
        {Road::BLEND, Road::EYE, Road::RENAME, Road::LOCK_ALPHA, Road::BOX, Road::LOCK},
        {Road::LOCK_ALPHA, Road::BLEND, Road::EYE, Road::EYE, Road::SLIDER, Road::RENAME, Road::LOCK},
    };
    for (const std::vector<Road>& order : orders) {
        std::string name;
        for (Road r : order)
            name += std::string(name.empty() ? "" : ", ") + layer_settings_test::road_name(r);
        SCOPED_TRACE(name);
        SettingsWindow w;
        ASSERT_TRUE(w.ready);
        ASSERT_NO_FATAL_FAILURE(w.Button("buttonNew"));
        ASSERT_TRUE(wait_until("the new layer's row chosen",
                               [&] { return w.view->model()->rowCount() == 2 && w.Row() == 0; }));

        // What each road is to leave, as the user set it.
        Shown expected = w.Read();
        bool locked = false, hidden = false;
        for (Road r : order) {
            SCOPED_TRACE(layer_settings_test::road_name(r));
            switch (r) {
            case Road::BOX:
                ASSERT_NO_FATAL_FAILURE(w.TypeOpacity("40"));
                expected.box = 40;
                expected.rowOpacity = "40";
                break;
            case Road::SLIDER:
                ASSERT_NO_FATAL_FAILURE(w.ClickSlider(0.25));
                ASSERT_LT(w.box->value(), 60) << "the slider's click moved nothing";
                expected.box = w.box->value();
                expected.rowOpacity = std::to_string(expected.box);
                break;
            case Road::BLEND:
                ASSERT_NO_FATAL_FAILURE(w.PickBlend(ColorMixMode::MULTIPLY));
                expected.blend = "Multiply";
                break;
            case Road::RENAME:
                ASSERT_NO_FATAL_FAILURE(w.Rename("Sky"));
                expected.name = "Sky";
                break;
            case Road::LOCK:
                ASSERT_NO_FATAL_FAILURE(w.Button("buttonLock"));
                locked = true;
                expected.padlock = "locked";
                break;
            case Road::LOCK_ALPHA:
                ASSERT_NO_FATAL_FAILURE(w.Button("buttonLockAlpha"));
                if (!locked)
                    expected.padlock = "alpha locked";
                break;
            case Road::EYE:
                ASSERT_NO_FATAL_FAILURE(w.ClickEye());
                hidden = !hidden;
                expected.eye = !hidden;
                break;
            }
            EXPECT_EQ(w.Read(), expected);
        }
        if (order.size() == 3) {
            EXPECT_EQ(expected.name, "Sky");
            EXPECT_EQ(expected.padlock, "locked");
            EXPECT_EQ(expected.box, 40);
        }
        const int steps = w.Steps();

        ASSERT_NO_FATAL_FAILURE(w.Key(Qt::Key_Z, Qt::ControlModifier));
        ASSERT_TRUE(wait_until("the undo", [&] { return w.Steps() == steps - 1; }));
        const Shown undone = w.Read();
        EXPECT_EQ(undone.name, expected.name) << "the undo took the rename back";
        EXPECT_EQ(undone.padlock, expected.padlock) << "the undo took the lock back";
        EXPECT_EQ(undone.eye, expected.eye) << "the undo took the eye back";
        EXPECT_FALSE(undone == expected) << "the undo changed nothing the user sees";
        w.Shot(QString::fromStdString("layer_settings_undone_" + std::to_string(&order - &orders[0])));

        ASSERT_NO_FATAL_FAILURE(w.Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier));
        ASSERT_TRUE(wait_until("the redo", [&] { return w.Steps() == steps; }));
        EXPECT_EQ(w.Read(), expected) << "after the redo";
        w.Shot(QString::fromStdString("layer_settings_redone_" + std::to_string(&order - &orders[0])));

        // A stroke on the locked layer is refused, and the status line says why.
        ASSERT_NO_FATAL_FAILURE(w.Settle());
        ASSERT_TRUE(main_window_test::wait_passes(w.painter, 3));
        QCoreApplication::processEvents();
        const QImage before = layer_settings_test::picture_of(w.canvas);
        QSignalSpy said(w.window.statusBar(), &QStatusBar::messageChanged);
        ASSERT_NO_FATAL_FAILURE(main_window_test::stroke(w.canvas, w.painter, 300, 700, 1700, 700));
        ASSERT_NO_FATAL_FAILURE(w.Settle());
        ASSERT_TRUE(main_window_test::wait_passes(w.painter, 3));
        QCoreApplication::processEvents();
        EXPECT_EQ(layer_settings_test::picture_of(w.canvas), before)
            << "the stroke painted on the locked layer";
        EXPECT_EQ(w.Steps(), steps) << "the stroke made a step";
        QStringList texts;
        for (const QList<QVariant>& args : said)
            texts << args.first().toString();
        EXPECT_TRUE(texts.contains(main_window_test::closed_layer_words(locked, hidden)))
            << texts.join(" | ").toStdString();
    }
}

// Layer > Duplicate Layer (Alt+L, D) and the panel's Duplicate button on the bottom row of a list longer than
// its view: the copy is chosen and its row in view, the next Opacity goes to it, and Ctrl+Z chooses the
// original again. (The original stayed chosen, scrolled out of view by the copy's row above it, and took
// the opacity meant for the copy.)
TEST(MainWindowLayerSettings, ADuplicateIsChosenAndInView)
{
    const struct {
        const char* name;
        std::function<void(SettingsWindow&)> duplicate;
    } roads[] = {
        {"Layer > Duplicate Layer",
         [](SettingsWindow& w) {
             w.window.FocusCanvas();
             QTest::keyClick(w.Handle(), Qt::Key_L, Qt::AltModifier);
             ASSERT_TRUE(wait_until("the Layer menu", [] {
                 return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr;
             }));
             QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_D);
             w.Settle();
         }},
        {"the panel's Duplicate", [](SettingsWindow& w) { w.Button("buttonDuplicate"); }},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        SettingsWindow w;
        ASSERT_TRUE(w.ready);
        // More rows than the list shows.
        for (int i = 0; i < 11; ++i)
            ASSERT_NO_FATAL_FAILURE(w.Button("buttonNew"));
        const int rows = w.view->model()->rowCount();
        ASSERT_EQ(rows, 12);
        ASSERT_GT(w.view->verticalHeader()->length(), w.view->viewport()->height())
            << "the list shows all its rows";
        // The bottom row chosen by a click.
        const QRect bottom = w.CellRect(rows - 1, 2);
        ASSERT_FALSE(bottom.isEmpty());
        QTest::mouseClick(w.view->viewport(), Qt::LeftButton, Qt::NoModifier, bottom.center());
        ASSERT_TRUE(wait_until("the bottom row chosen", [&] { return w.Row() == rows - 1; }));
        w.Settle();
        // Its own row at the top of the view: the copy's row above it is out of view unless the list follows.
        w.view->scrollTo(w.view->model()->index(rows - 1, 2), QAbstractItemView::PositionAtTop);
        QCoreApplication::processEvents();
        const int steps = w.Steps();

        ASSERT_NO_FATAL_FAILURE(road.duplicate(w));
        ASSERT_TRUE(wait_until("the copy's row", [&] { return w.view->model()->rowCount() == rows + 1; }));
        w.Settle();
        EXPECT_TRUE(wait_until("the copy chosen",
                               [&] { return w.Row() == rows - 1 && w.Read().name == "Layer 1 copy (1)"; }))
            << "chosen: row " << w.Row() << ", " << w.Read();
        const QRect chosen = w.view->visualRect(w.view->model()->index(std::max(0, w.Row()), 2));
        EXPECT_TRUE(w.view->viewport()->rect().contains(chosen))
            << "the chosen row is out of view, at " << chosen.y() << " of " << w.view->viewport()->height();
        w.Shot(QString("layer_duplicate_chosen_") + (road.name[0] == 'L' ? "menu" : "button"));

        ASSERT_NO_FATAL_FAILURE(w.TypeOpacity("30"));
        QAbstractItemModel* model = w.view->model();
        EXPECT_EQ(model->index(rows - 1, 4).data().toString().toStdString(), "30") << "the copy's opacity";
        EXPECT_EQ(model->index(rows, 2).data().toString().toStdString(), "Layer 1");
        EXPECT_EQ(model->index(rows, 4).data().toString().toStdString(), "100") << "the original's opacity";

        // The opacity and the duplicate undone: the original is chosen again.
        ASSERT_NO_FATAL_FAILURE(w.Key(Qt::Key_Z, Qt::ControlModifier));
        ASSERT_NO_FATAL_FAILURE(w.Key(Qt::Key_Z, Qt::ControlModifier));
        ASSERT_TRUE(wait_until("the undo", [&] { return w.Steps() == steps; }));
        EXPECT_TRUE(wait_until(
            "the original chosen again",
            [&] { return model->rowCount() == rows && w.Row() == rows - 1 && w.Read().name == "Layer 1"; }))
            << "chosen: row " << w.Row() << ", " << w.Read();
        // And redone: the copy again.
        ASSERT_NO_FATAL_FAILURE(w.Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier));
        EXPECT_TRUE(
            wait_until("the copy chosen again",
                       [&] { return model->rowCount() == rows + 1 && w.Read().name == "Layer 1 copy (1)"; }))
            << "chosen: row " << w.Row() << ", " << w.Read();
    }
}

namespace layer_settings_test {

// What the canvas shows: the composed canvas, the current layer's alpha (read in the painter thread between
// two passes) and the view.
struct Composed {
    std::vector<unsigned char> canvas;
    std::vector<unsigned char> alpha;
    int width = 0;
    QImage view;
};

Composed composed(SettingsWindow& w)
{
    Composed c;
    main_window_test::in_painter(w.window, [&c](Painter* painter) {
        const Image* image = painter->GetCanvas()->GetImage();
        c.width = image->GetWidth();
        c.canvas.assign(image->GetPixels(), image->GetPixels() + image->GetByteCount());
        auto* layer = dynamic_cast<LayerBitmap*>(painter->GetLayerManager()->GetCurrentLayer());
        if (const Image* own = layer ? layer->GetImage() : nullptr)
            for (std::size_t i = 3; i < own->GetByteCount(); i += 4)
                c.alpha.push_back(own->GetPixels()[i]);
    });
    QCoreApplication::processEvents();
    c.view = w.canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
    return c;
}

// Where the layer holds paint in neither, the two canvases and the two views, as text ("" when they are the
// same): the paint may still flow between the two, the paper around it may not change. The view is compared
// outside the view's rectangle of the paint (and 3 pixels around it).
std::string paper_differences(SettingsWindow& w, const Composed& a, const Composed& b)
{
    if (a.canvas.size() != b.canvas.size() || a.alpha.size() * 4 != a.canvas.size() ||
        a.alpha.size() != b.alpha.size() || a.view.size() != b.view.size())
        return "the canvases differ in size";
    int n = 0, x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    for (std::size_t p = 0; p < a.alpha.size(); ++p) {
        const int x = int(p % std::size_t(a.width)), y = int(p / std::size_t(a.width));
        if (a.alpha[p] != 0 || b.alpha[p] != 0) {
            x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            continue;
        }
        for (int k = 0; k < 4; ++k)
            if (a.canvas[p * 4 + k] != b.canvas[p * 4 + k]) {
                ++n;
                break;
            }
    }
    QRect paint;
    if (x1 >= 0)
        paint = QRect(w.canvas->mapFrom(&w.window, w.At(x0, y0)), w.canvas->mapFrom(&w.window, w.At(x1, y1)))
                    .adjusted(-3, -3, 3, 3);
    int v = 0, most = 0;
    QRect where;
    for (int y = 0; y < a.view.height(); ++y)
        for (int x = 0; x < a.view.width(); ++x) {
            const QRgb p = a.view.pixel(x, y), q = b.view.pixel(x, y);
            if (paint.contains(x, y) || p == q)
                continue;
            ++v;
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q))});
            where |= QRect(x, y, 1, 1);
        }
    std::string text;
    if (n > 0)
        text += std::to_string(n) + " paper pixels of the canvas differ; ";
    if (v > 0)
        text += std::to_string(v) + " view pixels differ, by up to " + std::to_string(most) + ", within " +
                std::to_string(where.x()) + "," + std::to_string(where.y()) + " " +
                std::to_string(where.width()) + "x" + std::to_string(where.height()) + " (the paint's " +
                std::to_string(paint.x()) + "," + std::to_string(paint.y()) + " " +
                std::to_string(paint.width()) + "x" + std::to_string(paint.height()) + ")";
    return text;
}

} // namespace layer_settings_test

// A wet stroke, the Opacity box at 40 and Return, then Ctrl+Z and Ctrl+Shift+Z, on a view that shows the
// whole canvas smaller than it is: the canvas and the view show the paper around the stroke as before each
// step. (The view redrew the stroke's box from the box's own pixels, without their neighbours: the view
// pixels along its edge differed by a level from those the opacity step had drawn from the whole canvas, a
// faint frame around the stroke.)
TEST(MainWindowLayerSettings, AnOpacityStepUndoneAndRedoneLeavesNoFrameAroundAStroke)
{
    using layer_settings_test::Composed;
    // In both orders the last two steps are undone and redone one by one; each time the canvas and the view
    // are to show what they showed once that step was done. The paper before the stroke is not compared:
    // the brush's outline stands where the stroke ended.
    for (const bool strokeFirst : {true, false}) {
        SCOPED_TRACE(strokeFirst ? "a stroke, then the opacity" : "the opacity, then a stroke");
        SettingsWindow w;
        ASSERT_TRUE(w.ready);
        w.window.resize(1270, 1000);
        main_window_test::menu_action(w.window, "menuView_zoom_fit")->trigger();
        w.Settle();
        const double cx = w.painter->GetCanvas()->GetWidth() / 2.0,
                     cy = w.painter->GetCanvas()->GetHeight() / 2.0;
        w.SelectTool(ToolId::AQUARELLE_PAINT_WATERCOLOR);
        const auto paint = [&] {
            w.Drag({cx - 150, cy - 100}, {cx + 150, cy + 100}, 12);
            w.Settle();
            ASSERT_TRUE(main_window_test::wait_passes(w.painter, 10));
        };
        const auto opacity = [&] {
            ASSERT_NO_FATAL_FAILURE(w.TypeOpacity("40"));
            ASSERT_TRUE(main_window_test::wait_passes(w.painter, 3));
        };
        ASSERT_NO_FATAL_FAILURE(strokeFirst ? paint() : opacity());
        const Composed first = layer_settings_test::composed(w);
        ASSERT_NO_FATAL_FAILURE(strokeFirst ? opacity() : paint());
        const Composed second = layer_settings_test::composed(w);
        ASSERT_GT(
            std::count_if(second.alpha.begin(), second.alpha.end(), [](unsigned char a) { return a != 0; }),
            1000)
            << "the stroke painted nothing";
        const int steps = w.Steps();

        ASSERT_NO_FATAL_FAILURE(w.Key(Qt::Key_Z, Qt::ControlModifier));
        ASSERT_TRUE(wait_until("the undo", [&] { return w.Steps() == steps - 1; }));
        ASSERT_TRUE(main_window_test::wait_passes(w.painter, 3));
        if (strokeFirst) {
            EXPECT_EQ(layer_settings_test::paper_differences(w, layer_settings_test::composed(w), first), "")
                << "the opacity undone";
        }
        w.Shot(QString("opacity_frame_undone_") + (strokeFirst ? "stroke_first" : "opacity_first"));

        ASSERT_NO_FATAL_FAILURE(w.Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier));
        ASSERT_TRUE(wait_until("the redo", [&] { return w.Steps() == steps; }));
        ASSERT_TRUE(main_window_test::wait_passes(w.painter, 3));
        EXPECT_EQ(layer_settings_test::paper_differences(w, layer_settings_test::composed(w), second), "")
            << "redone";
    }
}
