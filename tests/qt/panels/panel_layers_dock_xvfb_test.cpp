// The Layers and Color Set docks in the whole program at the default screen (1280 x 1024): every control
// of the panels lies inside what the dock shows, none cut off at the right, and the Layers buttons' tips
// carry their shortcuts.

#include "model/layers/layer.h"
#include "model/layers/layer_manager.h"
#include "qt/main_window/main_window.h"
#include "qt/main_window/main_window_painter_support.h"
#include "qt/main_window/stylesheet_manager.h"
#include "qt/panels/layers_view.h"
#include "qt/panels/panel_colors.h"
#include "qt/panels/panel_layers.h"
#include "qt/widgets/titlebar_widget.h"
#include "support/test_settings.h"
#include "support/test_support.h"
#include "support/titlebar_menu.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The visible part of w, in the coordinates of the dock that holds it.
QRect layers_dock_visible_in(QWidget* w, QDockWidget* dock)
{
    QRect visible = QRect(w->mapTo(dock, QPoint(0, 0)), w->size());
    for (QWidget* p = w->parentWidget(); p && p != dock; p = p->parentWidget())
        visible &= QRect(p->mapTo(dock, QPoint(0, 0)), p->size());
    return visible;
}

QDockWidget* layers_dock_named(MainWindow& window, const char* name)
{
    for (QDockWidget* dock : window.GetDocks())
        if (dock->objectName() == name)
            return dock;
    return nullptr;
}

void layers_dock_expect_whole(QWidget* panel, QDockWidget* dock)
{
    QList<QWidget*> controls;
    for (QAbstractButton* b : panel->findChildren<QAbstractButton*>())
        controls << b;
    for (QAbstractSpinBox* s : panel->findChildren<QAbstractSpinBox*>())
        controls << s;
    for (QComboBox* c : panel->findChildren<QComboBox*>())
        controls << c;
    // A box's value needs its own least width, which the program's style sheet widens.
    for (QAbstractSpinBox* s : panel->findChildren<QAbstractSpinBox*>()) {
        if (s->isVisibleTo(panel)) {
            EXPECT_GE(s->width(), s->minimumSizeHint().width())
                << s->objectName().toStdString() << " cuts its value";
        }
    }
    // The panel's texts are drawn for the dock's own background, not a light fill of the scroll area's.
    EXPECT_FALSE(panel->autoFillBackground()) << panel->objectName().toStdString();
    int checked = 0;
    for (QWidget* w : controls) {
        if (!w->isVisibleTo(panel) || w->objectName().isEmpty() || w->objectName().startsWith("qt_"))
            continue;
        ++checked;
        const QRect visible = layers_dock_visible_in(w, dock);
        EXPECT_EQ(visible.width(), w->width())
            << w->objectName().toStdString() << " shows " << visible.width() << " of " << w->width() << " px";
    }
    EXPECT_GT(checked, 0);
}

} // namespace

TEST(PanelLayersDockXvfb, WholePanelsShowAtTheDefaultScreen)
{
    test_support::clear_settings();
    // With the program's own style sheet, which pads the controls as the user sees them.
    StylesheetManager::Instance().Init();
    struct PlainStyleAgain {
        ~PlainStyleAgain() { qApp->setStyleSheet(QString()); }
    } plainStyleAgain;
    MainWindow window;
    window.StartPeriodicUpdate();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 60000));
    ASSERT_TRUE(test_support::wait_until(
        [&]() { return window.windowTitle().contains("TavrineArtwork.tav"); }, 60000));
    QTest::qWait(300);
    QApplication::processEvents();
    window.grab().save(test_support::output_dir() + "/panel_layers_dock_window.png");

    QDockWidget* layers = layers_dock_named(window, "DockLayers");
    ASSERT_NE(layers, nullptr);
    ASSERT_TRUE(layers->isVisible());
    layers_dock_expect_whole(window.GetLayersPanel(), layers);
    // The simulation buttons' tips name their shortcuts from the keyboard actions; none gives an empty hint.
    struct Tip {
        const char* button;
        const char* text;
    };
    const Tip tips[] = {
        {"buttonShowWet", "Show Wet (H)"},
        {"buttonFastDry", "Fast Dry (F) (water is removed, but layer remains wet)"},
        {"buttonDryAll", "Dry the Layer "},
        {"buttonWetAll", "Wet the Layer "},
        {"buttonPlaySimulation", "Pause Diffusion "},
        {"buttonClean", "Clear Layer (Del)"},
        {"buttonSelection_showMask", "Show | Hide Selection "},
    };
    for (const Tip& tip : tips) {
        auto* button = window.GetLayersPanel()->findChild<QAbstractButton*>(QString::fromLatin1(tip.button));
        ASSERT_NE(button, nullptr) << tip.button;
        EXPECT_EQ(button->toolTip(), QString::fromLatin1(tip.text)) << tip.button;
    }

    // The opacity column holds a full layer's "100" whole, as its delegate measures it.
    LayersView* view = window.GetLayersPanel()->findChild<LayersView*>();
    ASSERT_NE(view, nullptr);
    ASSERT_GT(view->model()->rowCount(), 0);
    const QModelIndex opacity = view->model()->index(0, 4);
    ASSERT_EQ(opacity.data().toString(), "100");
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.font = view->font();
    option.features |= QStyleOptionViewItem::HasDisplay;
    EXPECT_LE(view->itemDelegateForColumn(4)
                  ? view->itemDelegateForColumn(4)->sizeHint(option, opacity).width()
                  : view->itemDelegate()->sizeHint(option, opacity).width(),
              view->columnWidth(4));
    layers->grab().save(test_support::output_dir() + "/panel_layers_dock.png");

    QDockWidget* colorSet = layers_dock_named(window, "DockColors");
    ASSERT_NE(colorSet, nullptr);
    colorSet->raise();
    QTest::qWait(100);
    QApplication::processEvents();
    layers_dock_expect_whole(window.GetColorsPanel(), colorSet);
    colorSet->grab().save(test_support::output_dir() + "/panel_colors_dock.png");
}

// The Layers dock's title-bar menu carries the Layer menu's "&Tracing Layer": choosing it there marks
// the current layer as the tracing layer and again unmarks it, and the check mark, which both menus
// share, follows.
TEST(PanelLayersDockXvfb, TheTitleBarsTracingLayerEntryMarksTheCurrentLayer)
{
    test_support::clear_settings();
    MainWindow window;
    window.StartPeriodicUpdate();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 60000));
    ASSERT_TRUE(test_support::wait_until(
        [&]() { return window.windowTitle().contains("TavrineArtwork.tav"); }, 60000));
    QDockWidget* layers = layers_dock_named(window, "DockLayers");
    ASSERT_NE(layers, nullptr);
    layers->show();
    layers->raise();
    auto* bar = qobject_cast<TitlebarWidget*>(layers->titleBarWidget());
    ASSERT_NE(bar, nullptr);
    QAction* tracing = main_window_test::menu_action(window, "menuLayers_do_render_structure");
    ASSERT_NE(tracing, nullptr);
    EXPECT_TRUE(bar->GetMenu()->actions().contains(tracing)) << "the Layer menu's own entry";
    const auto referential = [&] {
        bool on = false;
        main_window_test::in_painter(window, [&](Painter* painter) {
            on = painter->GetLayerManager()->GetCurrentLayer()->IsReferential();
        });
        return on;
    };
    ASSERT_FALSE(referential());
    ASSERT_FALSE(tracing->isChecked());
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on);
        ASSERT_TRUE(test_support::wait_until(
            [&] { return test_support::choose_titlebar_entry(bar, QStringLiteral("&Tracing Layer")); }));
        EXPECT_TRUE(test_support::wait_until([&] { return referential() == on; }));
        EXPECT_TRUE(test_support::wait_until([&] { return tracing->isChecked() == on; }));
    }
}
