// What a new user reads in the window with the program's own style sheet: the Layers list's names in every
// state of a row, the timeline's key menu on a closed corona layer (what would be refused reads dimmed), the
// ruler's frame numbers whole at the ends, and the chosen colour set's name in the Color Set dock.
#include "qt/main_window/main_window.h"

#include "main_window_painter_support.h"

#include "model/animation/animation_manager.h"
#include "model/layers/layer.h"
#include "model/layers/layer_manager.h"
#include "painter/painter.h"
#include "qt/colors/color_set_list_model.h"
#include "qt/main_window/stylesheet_manager.h"
#include "qt/panels/layers_view.h"
#include "qt/panels/panel_colors.h"
#include "qt/panels/panel_layers.h"
#include "qt/panels/timeline_dock.h"
#include "qt/panels/timeline_widget.h"
#include "qt/widgets/dpi_manager.h"
#include "support/test_settings.h"
#include "support/test_support.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDockWidget>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using main_window_test::in_painter;
using main_window_test::painter_caught_up;
using main_window_test::painter_of;
using test_support::wait_until;

namespace {

// The program's style sheet for the test's life, at the plain 96 dpi and 100 %.
struct ProgramLook {
    ProgramLook()
    {
        test_support::clear_settings();
        DpiManager::Instance().SetMultiplier(1.0f);
        DpiManager::Instance().SetDpi(96);
        StylesheetManager::Instance().Init();
    }
    ~ProgramLook()
    {
        DpiManager::Instance().SetMultiplier(1.0f);
        qApp->setStyleSheet(QString());
    }
};

// How far the text of a part of a picture stands out from its ground: the ground is the most common grey
// (the median), the text the pixels farthest from it; the mean distance of the farthest twentieth, so that
// antialiased edges count little.
int text_contrast(const QImage& picture, const QRect& part)
{
    std::vector<int> greys;
    const QRect inside = part & picture.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            greys.push_back(qGray(picture.pixel(x, y)));
    if (greys.empty())
        return -1;
    std::vector<int> sorted = greys;
    std::nth_element(sorted.begin(), sorted.begin() + long(sorted.size() / 2), sorted.end());
    const int ground = sorted[sorted.size() / 2];
    for (int& g : greys)
        g = std::abs(g - ground);
    std::sort(greys.begin(), greys.end(), std::greater<int>());
    const std::size_t n = std::max<std::size_t>(1, greys.size() / 20);
    long sum = 0;
    for (std::size_t i = 0; i < n; ++i)
        sum += greys[i];
    return int(sum / long(n));
}

void shot(QWidget* widget, const QString& name)
{
    QApplication::processEvents();
    widget->grab().save(test_support::output_dir() + "/" + name + ".png");
}

// The window on the artwork the program starts with, active, the program's look on.
struct LookWindow {
    explicit LookWindow(const QRect& geometry)
    {
        window.StartPeriodicUpdate();
        window.setGeometry(geometry);
        window.show();
        ready = QTest::qWaitForWindowExposed(&window, 60000) && main_window_test::wait_for_first_title(window) &&
                Activate() && main_window_test::ready_to_paint(window, 2000, 1500);
        painter = painter_of(window);
        panel = window.GetLayersPanel();
        view = panel ? panel->findChild<LayersView*>() : nullptr;
        ready = ready && panel && view;
    }
    bool Activate()
    {
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        return QTest::qWaitForWindowActive(&window, 60000) &&
               wait_until("no modal dialog", [] { return QApplication::activeModalWidget() == nullptr; });
    }
    int LayerCount()
    {
        int n = 0;
        in_painter(window, [&n](Painter* p) { n = p->GetLayerManager()->GetLayerCount(); });
        return n;
    }
    int CurrentId()
    {
        int id = -1;
        in_painter(window, [&id](Painter* p) {
            if (Layer* l = p->GetLayerManager()->GetCurrentLayer())
                id = l->GetId();
        });
        return id;
    }
    // A Layers panel button that adds a layer; the new layer's id.
    int AddLayer(const char* button)
    {
        const int before = LayerCount();
        auto* b = panel->findChild<QPushButton*>(button);
        EXPECT_NE(b, nullptr) << button;
        if (!b)
            return -1;
        QTest::mouseClick(b, Qt::LeftButton);
        EXPECT_TRUE(wait_until("the new layer", [&] { return LayerCount() == before + 1; }));
        EXPECT_TRUE(painter_caught_up(painter));
        return CurrentId();
    }
    int RowOf(int id)
    {
        int row = -1;
        in_painter(window, [&](Painter* p) { row = p->GetLayerManager()->IndexOfLayerId(id); });
        return row;
    }
    void ClickCell(int row, int column)
    {
        ASSERT_GE(row, 0);
        const QModelIndex index = view->model()->index(row, column);
        view->scrollTo(index);
        const QRect rect = view->visualRect(index) & view->viewport()->rect();
        ASSERT_FALSE(rect.isEmpty()) << "row " << row << " column " << column << " is not shown";
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
        ASSERT_TRUE(painter_caught_up(painter));
    }
    bool Is(int id, bool locked, bool visible)
    {
        bool l = !locked, v = !visible;
        in_painter(window, [&](Painter* p) {
            if (Layer* layer = p->GetLayerManager()->GetLayerById(id)) {
                l = layer->IsLocked();
                v = layer->IsVisible();
            }
        });
        return l == locked && v == visible;
    }
    // The row's lock and eye clicked until the layer is in that state.
    void Put(int id, bool locked, bool visible)
    {
        bool l = false, v = true;
        in_painter(window, [&](Painter* p) {
            if (Layer* layer = p->GetLayerManager()->GetLayerById(id)) {
                l = layer->IsLocked();
                v = layer->IsVisible();
            }
        });
        if (l != locked) {
            ASSERT_NO_FATAL_FAILURE(ClickCell(RowOf(id), 3));
        }
        if (v != visible) {
            ASSERT_NO_FATAL_FAILURE(ClickCell(RowOf(id), 0));
        }
        ASSERT_TRUE(wait_until("the row's state", [&] { return Is(id, locked, visible); }));
    }
    void MakeCurrent(int id)
    {
        ASSERT_NO_FATAL_FAILURE(ClickCell(RowOf(id), 2));
        ASSERT_TRUE(wait_until("the layer current", [&] { return CurrentId() == id; }));
    }

    MainWindow window;
    Painter* painter = nullptr;
    PanelLayers* panel = nullptr;
    LayersView* view = nullptr;
    bool ready = false;
};

} // namespace

// Every state a row of the Layers list takes (current or not; open, locked, hidden, both) on a watercolour
// and on a corona layer: its name reads against the row's ground.
TEST(MainWindowLegible, ALayerRowsNameReadsInEveryState)
{
    ProgramLook look;
    LookWindow w(QRect(0, 0, 1280, 1000));
    ASSERT_TRUE(w.ready);
    int first = w.CurrentId();
    const int corona = w.AddLayer("buttonNewCorona");
    const int other = w.AddLayer("buttonNew");
    ASSERT_GE(first, 0);
    ASSERT_GE(corona, 0);
    ASSERT_GE(other, 0);
    const struct {
        const char* name;
        int id;
    } rows[] = {{"watercolour", first}, {"corona", corona}};
    const struct {
        const char* name;
        bool locked, visible;
    } states[] = {{"open", false, true}, {"locked", true, true}, {"hidden", false, false}, {"locked and hidden", true, false}};
    auto contrastOf = [&](int id) {
        QApplication::processEvents();
        w.view->viewport()->update();
        QApplication::processEvents();
        const QImage picture = w.view->viewport()->grab().toImage();
        return text_contrast(picture, w.view->visualRect(w.view->model()->index(w.RowOf(id), 2)));
    };
    for (const auto& state : states) {
        for (const auto& row : rows)
            ASSERT_NO_FATAL_FAILURE(w.Put(row.id, state.locked, state.visible));
        for (bool current : {false, true}) {
            for (const auto& row : rows) {
                const std::string name =
                    std::string(row.name) + " " + state.name + (current ? ", current" : ", not current");
                SCOPED_TRACE(name);
                ASSERT_NO_FATAL_FAILURE(w.MakeCurrent(current ? row.id : other));
                const int contrast = contrastOf(row.id);
                shot(w.panel, QString::fromStdString("legible_layer_row_" + name).replace(' ', '_').remove(','));
                EXPECT_GT(contrast, 100) << "the name hardly stands out from its ground: " << contrast;
            }
        }
    }
}
