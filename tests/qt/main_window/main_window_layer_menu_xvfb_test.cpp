// The Layer menu as a person meets it: a paste merged down keeps the name of the layer below, and Convert to
// Bitmap is dimmed in the open menu where it cannot act, while its key still says why in the program's
// words for the command.
#include "qt/main_window/main_window.h"

#include "main_window_canvas_window.h"
#include "main_window_key_router.h"
#include "main_window_painter_support.h"

#include "actions/actions.h"
#include "model/layers/layer_manager.h"
#include "model/vector/layer_editable.h"
#include "painter/painter.h"
#include "qt/canvas/glwidget.h"
#include "qt/panels/layers_view.h"
#include "qt/panels/panel_layers.h"
#include "support/message_recorder.h"
#include "support/test_support.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using main_window_test::in_painter;
using main_window_test::painter_caught_up;
using test_support::wait_until;

namespace layer_menu_test {

struct MenuWindow : main_window_test::CanvasWindow {
    MenuWindow()
    {
        Open();
        window.activateWindow();
        ready = ready && QTest::qWaitForWindowActive(&window, 60000);
        panel = window.GetLayersPanel();
        view = panel ? panel->findChild<LayersView*>() : nullptr;
        ready = ready && view;
    }
    void Settle() { ASSERT_TRUE(painter_caught_up(painter)); }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        window.FocusCanvas();
        QTest::keyClick(canvas, key, modifiers);
        Settle();
    }
    void Button(const char* name)
    {
        auto* b = panel->findChild<QAbstractButton*>(name);
        ASSERT_NE(b, nullptr) << name;
        ASSERT_TRUE(b->isVisible()) << name;
        QTest::mouseClick(b, Qt::LeftButton);
        Settle();
    }
    // Alt+L: the Layer menu open, as the keyboard opens it.
    QMenu* OpenLayerMenu()
    {
        window.FocusCanvas();
        QTest::keyClick(Handle(), Qt::Key_L, Qt::AltModifier);
        if (!wait_until("the Layer menu",
                        [] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }))
            return nullptr;
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }
    // Alt+L and the entry's underlined letter.
    void MenuKey(Qt::Key key)
    {
        QMenu* menu = OpenLayerMenu();
        ASSERT_NE(menu, nullptr);
        QTest::keyClick(menu, key);
        ASSERT_TRUE(
            wait_until("the menu closed", [] { return QApplication::activePopupWidget() == nullptr; }));
        Settle();
    }
    // The rows' names, top first.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (int row = 0; row < view->model()->rowCount(); ++row)
            names.push_back(view->model()->index(row, 2).data().toString().toStdString());
        return names;
    }
    int Steps()
    {
        int steps = 0;
        in_painter(window, [&steps](Painter* p) { steps = p->GetActions()->GetCurrentIndex() + 1; });
        return steps;
    }

    PanelLayers* panel = nullptr;
    LayersView* view = nullptr;
    main_window_test::KeyRouter router{window};
    test_support::MessageRecorder messages;
};

} // namespace layer_menu_test

using layer_menu_test::MenuWindow;

// A stroke, Ctrl+A, Ctrl+C, Ctrl+V, and the paste merged down by Layer > Merge Layers (Alt+L, M) or the
// panel's Merge: the one row left is "Layer 1", and Ctrl+Z gives both rows back with their names. (The
// merge took the pasted layer's name, and "Layer 1" was gone.)
TEST(MainWindowLayerMenu, APasteMergedDownKeepsTheNameOfTheLayerBelow)
{
    const struct {
        const char* name;
        std::function<void(MenuWindow&)> merge;
    } roads[] = {
        {"Layer > Merge Layers", [](MenuWindow& w) { w.MenuKey(Qt::Key_M); }},
        {"the panel's Merge", [](MenuWindow& w) { w.Button("buttonCollapse"); }},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        MenuWindow w;
        ASSERT_TRUE(w.ready);
        ASSERT_NO_FATAL_FAILURE(main_window_test::stroke(w.canvas, w.painter, 300, 600, 1700, 600));
        ASSERT_NO_FATAL_FAILURE(w.Settle());
        ASSERT_NO_FATAL_FAILURE(w.Key(Qt::Key_A, Qt::ControlModifier));
        ASSERT_NO_FATAL_FAILURE(w.Key(Qt::Key_C, Qt::ControlModifier));
        ASSERT_NO_FATAL_FAILURE(w.Key(Qt::Key_V, Qt::ControlModifier));
        ASSERT_NO_FATAL_FAILURE(w.Key(Qt::Key_D, Qt::ControlModifier));
        const std::vector<std::string> pasted{"Layer 1 copy (1)", "Layer 1"};
        ASSERT_TRUE(wait_until("the paste's row", [&] { return w.Names() == pasted; }));
        ASSERT_TRUE(
            wait_until("the paste chosen", [&] { return w.view->GetSelectedRows() == std::vector<int>{0}; }));
        const int steps = w.Steps();

        ASSERT_NO_FATAL_FAILURE(road.merge(w));
        EXPECT_TRUE(wait_until("the merged row", [&] { return w.Names().size() == 1; }));
        EXPECT_EQ(w.Names(), std::vector<std::string>{"Layer 1"});
        EXPECT_EQ(w.Steps(), steps + 1);
        w.Shot(QString("layer_menu_merged_") + (road.name[0] == 'L' ? "menu" : "button"));

        ASSERT_NO_FATAL_FAILURE(w.Key(Qt::Key_Z, Qt::ControlModifier));
        EXPECT_TRUE(wait_until("the undo", [&] { return w.Names() == pasted; }));
        ASSERT_NO_FATAL_FAILURE(w.Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier));
        EXPECT_TRUE(wait_until("the redo", [&] { return w.Names() == std::vector<std::string>{"Layer 1"}; }));
        EXPECT_TRUE(w.messages.messages.isEmpty()) << w.messages.messages.join("\n").toStdString();
    }
}

// Layer > Convert to Bitmap in the open menu: dimmed on a fluid layer, on a locked and on a hidden vector
// layer, and a click on it converts nothing; bright on an open vector layer, where a click converts it. Its
// key (the action outside the menu) still reaches the command, whose refusal names the command's own words.
TEST(MainWindowLayerMenu, ConvertToBitmapIsDimmedWhereItCannotAct)
{
    MenuWindow w;
    ASSERT_TRUE(w.ready);
    QAction* convert = main_window_test::menu_action(w.window, "menuLayers_convert_to_bitmap");
    ASSERT_NE(convert, nullptr);
    const auto dimmed = [&](const char* when) {
        QMenu* menu = w.OpenLayerMenu();
        ASSERT_NE(menu, nullptr) << when;
        EXPECT_FALSE(convert->isEnabled()) << when << ": Convert to Bitmap is not dimmed";
        menu->grab().save(test_support::output_dir() + "/layer_menu_convert_" +
                          QString(when).replace(' ', '_') + ".png");
        const std::vector<std::string> names = w.Names();
        const int steps = w.Steps();
        // A click on the dimmed entry does nothing.
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(convert).center());
        QCoreApplication::processEvents();
        if (QApplication::activePopupWidget())
            QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
        ASSERT_TRUE(
            wait_until("the menu closed", [] { return QApplication::activePopupWidget() == nullptr; }));
        ASSERT_NO_FATAL_FAILURE(w.Settle());
        EXPECT_EQ(w.Names(), names) << when;
        EXPECT_EQ(w.Steps(), steps) << when;
        EXPECT_TRUE(convert->isEnabled()) << when << ": still dimmed with the menu closed";
    };

    // The first artwork's fluid layer.
    ASSERT_NO_FATAL_FAILURE(dimmed("on a fluid layer"));
    w.messages.messages.clear();
    convert->trigger();
    EXPECT_EQ(w.messages.messages, QStringList{"Only vector layers can be converted to bitmap layers."});

    // A vector layer with a stroke.
    ASSERT_NO_FATAL_FAILURE(w.Button("buttonNewEditable"));
    ASSERT_TRUE(wait_until("the vector tool",
                           [&] { return w.painter->GetToolManager()->mActiveToolId == ToolId::VORLE; }));
    ASSERT_NO_FATAL_FAILURE(main_window_test::stroke(w.canvas, w.painter, 300, 500, 1700, 900));
    ASSERT_NO_FATAL_FAILURE(w.Settle());

    ASSERT_NO_FATAL_FAILURE(w.Button("buttonLock"));
    ASSERT_NO_FATAL_FAILURE(dimmed("on a locked vector layer"));
    ASSERT_NO_FATAL_FAILURE(w.Button("buttonLock"));
    ASSERT_NO_FATAL_FAILURE(w.MenuKey(Qt::Key_S)); // Show Layer: hidden
    ASSERT_NO_FATAL_FAILURE(dimmed("on a hidden vector layer"));
    ASSERT_NO_FATAL_FAILURE(w.MenuKey(Qt::Key_S)); // shown again

    // Open and shown: bright, and B converts the layer.
    QMenu* menu = w.OpenLayerMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(convert->isEnabled()) << "dimmed on an open vector layer";
    const int steps = w.Steps();
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(convert).center());
    ASSERT_TRUE(wait_until("the menu closed", [] { return QApplication::activePopupWidget() == nullptr; }));
    ASSERT_NO_FATAL_FAILURE(w.Settle());
    EXPECT_TRUE(wait_until("the conversion", [&] {
        bool vector = true;
        in_painter(w.window, [&vector](Painter* p) {
            vector = dynamic_cast<LayerEditable*>(p->GetLayerManager()->GetCurrentLayer()) != nullptr;
        });
        return !vector && w.Steps() == steps + 1;
    }));
}

// The commands of one layer kind in the open Layer menu: Blur and Glow bright only on an open bitmap layer
// (a vector layer converted), HiRes Render and Convert to Bitmap only on an open vector layer; each dimmed on
// the other kinds and on a locked layer (the filters also with Lock Transparency), and all enabled again once
// the menu closes, for their keys.
TEST(MainWindowLayerMenu, TheCommandsOfOneLayerKindAreDimmedOnTheOthers)
{
    MenuWindow w;
    ASSERT_TRUE(w.ready);
    const char* const ids[] = {"menuLayers_effect_blur", "menuLayers_effect_glow", "menuLayers_hires_render",
                               "menuLayers_convert_to_bitmap"};
    const auto bright = [&](const char* when, std::vector<bool> expected) {
        QMenu* menu = w.OpenLayerMenu();
        ASSERT_NE(menu, nullptr) << when;
        std::vector<bool> shown;
        for (const char* id : ids) {
            QAction* action = main_window_test::menu_action(w.window, id);
            ASSERT_NE(action, nullptr) << id;
            shown.push_back(action->isEnabled());
        }
        EXPECT_EQ(shown, expected) << when << " (Blur, Glow, HiRes Render, Convert to Bitmap)";
        menu->grab().save(test_support::output_dir() + "/layer_menu_kinds_" +
                          QString(when).replace(' ', '_') + ".png");
        QTest::keyClick(menu, Qt::Key_Escape);
        ASSERT_TRUE(
            wait_until("the menu closed", [] { return QApplication::activePopupWidget() == nullptr; }));
        for (const char* id : ids)
            EXPECT_TRUE(main_window_test::menu_action(w.window, id)->isEnabled())
                << when << ": " << id << " still dimmed with the menu closed";
    };
    const auto current_type = [&] {
        int type = -1;
        in_painter(w.window,
                   [&type](Painter* p) { type = int(p->GetLayerManager()->GetCurrentLayer()->GetType()); });
        return type;
    };

    ASSERT_EQ(current_type(), int(LayerType::FLUID));
    ASSERT_NO_FATAL_FAILURE(bright("on a fluid layer", {false, false, false, false}));

    ASSERT_NO_FATAL_FAILURE(w.Button("buttonNewEditable"));
    ASSERT_TRUE(wait_until("the vector layer", [&] { return current_type() == int(LayerType::EDITABLE); }));
    ASSERT_NO_FATAL_FAILURE(bright("on a vector layer", {false, false, true, true}));

    // The vector layer with a stroke, converted from the Layer menu: a bitmap layer.
    ASSERT_TRUE(wait_until("the vector tool",
                           [&] { return w.painter->GetToolManager()->mActiveToolId == ToolId::VORLE; }));
    ASSERT_NO_FATAL_FAILURE(main_window_test::stroke(w.canvas, w.painter, 300, 500, 1700, 900));
    ASSERT_NO_FATAL_FAILURE(w.Settle());
    {
        QMenu* menu = w.OpenLayerMenu();
        ASSERT_NE(menu, nullptr);
        QAction* convert = main_window_test::menu_action(w.window, "menuLayers_convert_to_bitmap");
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(convert).center());
        ASSERT_TRUE(
            wait_until("the menu closed", [] { return QApplication::activePopupWidget() == nullptr; }));
    }
    ASSERT_TRUE(wait_until("the bitmap layer", [&] { return current_type() == int(LayerType::BITMAP); }));
    ASSERT_NO_FATAL_FAILURE(bright("on a bitmap layer", {true, true, false, false}));
    ASSERT_NO_FATAL_FAILURE(w.Button("buttonLock"));
    ASSERT_NO_FATAL_FAILURE(bright("on a locked bitmap layer", {false, false, false, false}));
    ASSERT_NO_FATAL_FAILURE(w.Button("buttonLock"));
    ASSERT_NO_FATAL_FAILURE(w.MenuKey(Qt::Key_S)); // Show Layer: hidden
    ASSERT_NO_FATAL_FAILURE(bright("on a hidden bitmap layer", {false, false, false, false}));
    ASSERT_NO_FATAL_FAILURE(w.MenuKey(Qt::Key_S)); // shown again
    // Lock Transparency: a filter would paint the transparent parts it keeps.
    ASSERT_NO_FATAL_FAILURE(w.Button("buttonLockAlpha"));
    ASSERT_NO_FATAL_FAILURE(
        bright("on a bitmap layer with its transparency locked", {false, false, false, false}));
}
