// The program's own look where the style sheet names widgets by their class and object names: the tool
// bar over the canvas (View > Tool Bar), the tool options in the Properties dock as the Tools dock's
// buttons switch them, and the question marks of the SVG export options (File > Export SVG...).
#include "qt/main_window/main_window.h"

#include "main_window_painter_support.h"

#include "model/layers/layer_manager.h"
#include "model/vector/layer_editable.h"
#include "qt/colors/colors_view.h"
#include "qt/dialogs/dialog_export_svg.h"
#include "qt/main_window/stylesheet_manager.h"
#include "qt/panels/panel_colors.h"
#include "qt/panels/panel_controls.h"
#include "qt/panels/panel_layers.h"
#include "qt/widgets/color_button.h"
#include "qt/widgets/dpi_manager.h"
#include "qt/widgets/help_hint_widget.h"
#include "qt/widgets/tool_bar.h"
#include "support/test_settings.h"
#include "support/test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDockWidget>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using main_window_test::in_painter;
using main_window_test::menu_action;
using main_window_test::painter_of;
using test_support::wait_until;

namespace panels_look {

// The window shown on its first artwork with the program's style sheet, as the program starts.
struct StyledWindow {
    StyledWindow()
    {
        test_support::clear_settings();
        StylesheetManager::Instance().Init();
        ready = main_window_test::show_first_artwork(window);
        window.activateWindow();
        ready = ready && QTest::qWaitForWindowActive(&window, 60000);
    }
    ~StyledWindow() { qApp->setStyleSheet(QString()); }
    MainWindow window;
    bool ready = false;
};

// Opens a menu of the menu bar with a click on its title and clicks its entry of that id.
void choose(MainWindow& window, const QString& title, const char* id)
{
    QMenuBar* bar = window.menuBar();
    QMenu* menu = nullptr;
    for (QAction* top : bar->actions())
        if (top->text() == title)
            menu = top->menu();
    ASSERT_NE(menu, nullptr) << title.toStdString();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(menu->menuAction()).center());
    ASSERT_TRUE(wait_until([&] { return menu->isVisible(); })) << title.toStdString();
    QAction* entry = menu_action(window, id);
    ASSERT_NE(entry, nullptr) << id;
    ASSERT_TRUE(menu->actions().contains(entry)) << id;
    const QPoint at = menu->actionGeometry(entry).center();
    QTest::mouseMove(menu, at);
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, at);
}

QDockWidget* dock_named(MainWindow& window, const char* name)
{
    for (QDockWidget* dock : window.GetDocks())
        if (dock->objectName() == name)
            return dock;
    return nullptr;
}

// How many pixels of the picture lie within `tolerance` of the colour in each channel.
int pixels_near(const QImage& picture, QColor colour, int tolerance)
{
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) <= tolerance &&
                std::abs(c.green() - colour.green()) <= tolerance &&
                std::abs(c.blue() - colour.blue()) <= tolerance)
                ++n;
        }
    return n;
}

void save(QWidget* widget, const QString& file)
{
    QApplication::processEvents();
    widget->grab().save(test_support::output_dir() + "/" + file);
}

} // namespace panels_look

using namespace panels_look;

// View > Tool Bar: the tool bar lies on the canvas with flat buttons (none of the push buttons' grey
// fill and dark frame), its handle shows the four-way arrow and its menu button the three bars, blue
// under the pointer.
TEST(MainWindowPanelsLook, ToolBarFromTheViewMenuShowsFlatButtonsAndItsHandlePictures)
{
    StyledWindow w;
    ASSERT_TRUE(w.ready);
    auto* bar = w.window.findChild<ToolBar*>();
    ASSERT_NE(bar, nullptr);
    ASSERT_FALSE(bar->isVisible());
    choose(w.window, "&View", "menuView_tool_bar");
    ASSERT_TRUE(wait_until([&] { return bar->isVisible(); }));
    ASSERT_TRUE(main_window_test::wait_passes(painter_of(w.window), 2));
    save(&w.window, "panels_look_tool_bar_on_canvas.png");

    const QColor buttonFill("#4b4e50"), buttonFrame("#2a2b2c");
    const QList<QPushButton*> buttons = bar->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 6);
    for (QPushButton* b : buttons) {
        SCOPED_TRACE(b->objectName().toStdString());
        const QImage picture = b->grab().toImage();
        // A fill covers the button and a frame its rim; the dimmed picture of a disabled button (Undo and
        // Redo with nothing to take) has a few pixels of those greys in its soft edges.
        const int few = picture.width() * picture.height() / 100;
        EXPECT_LE(pixels_near(picture, buttonFill, 3), few);
        EXPECT_LE(pixels_near(picture, buttonFrame, 3), few);
    }
    // The handle's arrows are dark lines with a light rim; the menu's bars light grey.
    EXPECT_GE(pixels_near(bar->GetMoveButton()->grab().toImage(), QColor(245, 245, 245), 12), 20);
    EXPECT_GE(pixels_near(bar->GetMenuButton()->grab().toImage(), QColor(200, 200, 200), 12), 10);
    EXPECT_EQ(pixels_near(bar->GetMenuButton()->grab().toImage(), QColor(66, 155, 223), 12), 0);
    save(bar, "panels_look_tool_bar.png");

    QTest::mouseMove(bar->GetMenuButton(), bar->GetMenuButton()->rect().center());
    EXPECT_TRUE(wait_until([&] {
        return pixels_near(bar->GetMenuButton()->grab().toImage(), QColor(66, 155, 223), 12) >= 10;
    })) << "the menu button does not light up under the pointer";
    // Flat under the pointer too: none of the push buttons' lighter hover fill.
    EXPECT_EQ(pixels_near(bar->GetMenuButton()->grab().toImage(), QColor("#56595b"), 3), 0);
    save(bar, "panels_look_tool_bar_menu_hover.png");
}

// The Properties dock follows the tool chosen in the Tools dock: each tool's small buttons are 22 pixels
// square with 16-pixel pictures (the mix button 18), the transform tool's number boxes 50 pixels wide.
TEST(MainWindowPanelsLook, PropertiesPanelKeepsItsButtonAndBoxSizesForEveryTool)
{
    StyledWindow w;
    ASSERT_TRUE(w.ready);
    PanelControls* controls = w.window.GetControlsPanel();
    ASSERT_NE(controls, nullptr);
    QDockWidget* dock = dock_named(w.window, "DockProperties");
    ASSERT_NE(dock, nullptr);

    struct Sized {
        const char* name;
        int width, height, icon; // at 96 dpi; no icon for the number boxes
    };
    const struct {
        const char* tool; // the Tools dock's button; none for the brush the program starts with
        const char* file;
        std::vector<Sized> widgets;
    } cases[] = {
        {nullptr,
         "panels_look_properties_watercolor.png",
         {{"buttonPermanent", 22, 22, 16},
          {"buttonNormal", 22, 22, 16},
          {"buttonDirty", 22, 22, 16},
          {"buttonClean", 22, 22, 16},
          {"buttonErase", 22, 22, 16}}},
        {"buttonToolPickColor",
         "panels_look_properties_pick_color.png",
         {{"buttonMixColor", 22, 22, 18},
          {"buttonPickColorLayer", 22, 22, 16},
          {"buttonPickColorAllLayers", 22, 22, 16},
          {"buttonPickColorCanvas", 22, 22, 16}}},
        {"buttonTransform",
         "panels_look_properties_transform.png",
         {{"buttonFlipVertical", 22, 22, 16},
          {"buttonFlipHorizontal", 22, 22, 16},
          {"spinboxPosX", 50, -1, 0},
          {"spinboxPosY", 50, -1, 0},
          {"spinboxWidth", 50, -1, 0},
          {"spinboxHeight", 50, -1, 0},
          {"spinboxAngle", 50, -1, 0}}},
        {"buttonSelection",
         "panels_look_properties_selection.png",
         {{"buttonSelection_rect", 22, 22, 16},
          {"buttonSelection_ellipse", 22, 22, 16},
          {"buttonSelection_poly", 22, 22, 16},
          {"buttonSelection_free", 22, 22, 16},
          {"buttonSelection_new", 22, 22, 16},
          {"buttonSelection_add", 22, 22, 16},
          {"buttonSelection_sub", 22, 22, 16},
          {"buttonSelection_invert", 22, 22, 16}}},
    };
    // The one shown: each tool's option frame has widgets of these names of its own.
    auto shown = [&](const char* name) -> QWidget* {
        for (QWidget* widget : controls->findChildren<QWidget*>(name))
            if (widget->isVisible())
                return widget;
        return nullptr;
    };
    // The style sheet's lengths are scaled for the screen and rounded once per length.
    constexpr int kRounding = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        if (c.tool) {
            auto* toolButton = w.window.findChild<QPushButton*>(c.tool);
            ASSERT_NE(toolButton, nullptr);
            QTest::mouseClick(toolButton, Qt::LeftButton);
        }
        ASSERT_TRUE(wait_until([&] { return shown(c.widgets.front().name) != nullptr; }));
        for (const Sized& s : c.widgets) {
            SCOPED_TRACE(s.name);
            QWidget* widget = nullptr;
            ASSERT_TRUE(wait_until([&] { return (widget = shown(s.name)) != nullptr; }));
            EXPECT_NEAR(widget->width(), DpiManager::Scale(s.width), kRounding);
            if (s.height > 0) {
                EXPECT_NEAR(widget->height(), DpiManager::Scale(s.height), kRounding);
            }
            if (s.icon > 0) {
                auto* button = qobject_cast<QPushButton*>(widget);
                ASSERT_NE(button, nullptr);
                EXPECT_EQ(button->iconSize(), QSize(DpiManager::Scale(s.icon), DpiManager::Scale(s.icon)));
                EXPECT_FALSE(button->icon().isNull());
            }
        }
        // Their check boxes and radio buttons are written in the panel's light text.
        for (QAbstractButton* option : controls->findChildren<QAbstractButton*>()) {
            if (option->isVisible() &&
                (qobject_cast<QCheckBox*>(option) || qobject_cast<QRadioButton*>(option))) {
                EXPECT_EQ(option->palette().color(option->foregroundRole()), QColor("#e0e0e0"))
                    << option->objectName().toStdString();
            }
        }
        save(dock, c.file);
    }
}

// File > Export SVG... on a drawn vector layer: each option's question mark shows its picture in place of
// the "TextLabel" of the form, 15 pixels square; a click opens its hint in a dark framed box.
TEST(MainWindowPanelsLook, SvgExportQuestionMarksShowTheirPictureAndOpenAFramedHint)
{
    StyledWindow w;
    ASSERT_TRUE(w.ready);
    Painter* painter = painter_of(w.window);
    auto* addVector = w.window.GetLayersPanel()->findChild<QAbstractButton*>("buttonNewEditable");
    ASSERT_NE(addVector, nullptr);
    QTest::mouseClick(addVector, Qt::LeftButton);
    auto strokes = [&]() {
        int n = -1;
        in_painter(w.window, [&n](Painter* p) {
            if (auto* layer = dynamic_cast<LayerEditable*>(p->GetLayerManager()->GetCurrentLayer()))
                n = int(layer->GetStrokes().size());
        });
        return n;
    };
    ASSERT_TRUE(wait_until([&] { return strokes() == 0; })) << "no vector layer";
    ASSERT_TRUE(wait_until([&] { return painter->GetToolManager()->mActiveToolId == ToolId::VORLE; }));
    ASSERT_TRUE(main_window_test::ready_to_paint(w.window, 2000, 1500));
    main_window_test::stroke(w.window.GetCanvasWidget(), painter, 300.0f, 400.0f, 1600.0f, 1100.0f);
    ASSERT_TRUE(wait_until([&] { return strokes() == 1; }));

    choose(w.window, "&File", "menuFile_export_svg");
    auto* options = w.window.findChild<DialogExportSvg*>();
    ASSERT_NE(options, nullptr);
    ASSERT_TRUE(wait_until([&] { return options->isVisible(); }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(options, 60000));
    save(options, "panels_look_svg_export_options.png");

    const QColor badge(84, 122, 156), mark(240, 240, 240);
    for (const char* name : {"hintDetail", "hintOpacity", "hintSurfaceShape", "hintStroke"}) {
        SCOPED_TRACE(name);
        auto* hint = options->findChild<HelpHintWidget*>(name);
        ASSERT_NE(hint, nullptr);
        EXPECT_TRUE(hint->text().isEmpty()) << hint->text().toStdString();
        EXPECT_NEAR(hint->width(), DpiManager::Scale(15), 1);
        EXPECT_NEAR(hint->height(), DpiManager::Scale(15), 1);
        const QImage picture = hint->grab().toImage();
        EXPECT_GE(pixels_near(picture, badge, 20), 30);
        EXPECT_GE(pixels_near(picture, mark, 20), 5);
    }

    auto* hint = options->findChild<HelpHintWidget*>("hintSurfaceShape");
    QLabel* popup = hint->GetPopup();
    QTest::mouseClick(hint, Qt::LeftButton, Qt::NoModifier, hint->rect().center());
    ASSERT_TRUE(wait_until([&] { return popup->isVisible(); }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup, 60000));
    const QImage box = popup->grab().toImage();
    box.save(test_support::output_dir() + "/panels_look_svg_export_hint.png");
    const int middle = box.height() / 2;
    EXPECT_EQ(pixels_near(box.copy(0, middle, 1, 1), QColor("#202020"), 3), 1) << "the frame";
    EXPECT_EQ(pixels_near(box.copy(2, middle, 1, 1), QColor("#595959"), 3), 1) << "the ground inside it";
    EXPECT_EQ(popup->palette().color(popup->foregroundRole()), QColor("#d0d0d0"));
    EXPECT_NEAR(popup->font().pixelSize(), DpiManager::Scale(10), 1);
    options->reject();
    EXPECT_TRUE(wait_until([&] { return !options->isVisible(); }));
}

// The Color Set dock where it shares its column with the navigator and the layers, and again with large
// swatches (its menu's "Large Icons"): no part of it scrolls away, the recent strip and the buttons keep
// their sizes (the buttons 22 square) and the colour grid, which gives up its room first, still shows a row.
TEST(MainWindowPanelsLook, ColorSetDockKeepsItsButtonsInViewInAShortColumn)
{
    StyledWindow w;
    ASSERT_TRUE(w.ready);
    QDockWidget* dock = dock_named(w.window, "DockColors");
    ASSERT_NE(dock, nullptr);
    auto* panel = w.window.findChild<PanelColors*>();
    ASSERT_NE(panel, nullptr);
    dock->raise();
    ASSERT_TRUE(wait_until([&] { return panel->isVisible(); }));
    auto* scroll = qobject_cast<QScrollArea*>(dock->widget());
    ASSERT_NE(scroll, nullptr);
    auto* grid = panel->findChild<ColorsView*>("colorsView");
    auto* recent = panel->findChild<ColorsView*>("colorsViewRecent");
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(recent, nullptr);

    const int recentHeight = recent->height();
    auto check = [&](const char* file) {
        // The grid's least height follows its icons once the layouts have run again.
        EXPECT_TRUE(wait_until([&] { return grid->height() >= grid->iconSize().height(); }))
            << "not a row of swatches left: " << grid->height() << " for " << grid->iconSize().height();
        const QRect seen(QPoint(0, 0), scroll->viewport()->size());
        EXPECT_LE(panel->minimumSizeHint().height(), seen.height()) << "the panel needs more than its dock";
        EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
        const QList<QPushButton*> buttons = panel->findChildren<QPushButton*>();
        int checked = 0;
        for (QPushButton* b : buttons) {
            if (!b->isVisibleTo(panel) || qobject_cast<ColorButton*>(b))
                continue;
            ++checked;
            SCOPED_TRACE(b->objectName().toStdString());
            const QRect at(b->mapTo(scroll->viewport(), QPoint(0, 0)), b->size());
            EXPECT_TRUE(seen.contains(at))
                << at.x() << "," << at.y() << " in " << seen.width() << "x" << seen.height();
            EXPECT_NEAR(b->width(), DpiManager::Scale(22), 1);
            EXPECT_NEAR(b->height(), DpiManager::Scale(22), 1);
        }
        EXPECT_EQ(checked, 8);
        // The recent strip keeps its one height.
        EXPECT_EQ(recent->height(), recentHeight);
        save(dock, file);
    };
    {
        SCOPED_TRACE("small swatches");
        check("panels_look_color_set_short.png");
    }

    // Large Icons from the dock's title-bar menu, clicked in the opened menu.
    auto* menuButton = dock->titleBarWidget()->findChild<QPushButton*>("menu-button");
    ASSERT_NE(menuButton, nullptr);
    const int small = grid->iconSize().height();
    bool picked = false;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&]() {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || picked)
            return;
        for (QAction* entry : menu->actions())
            if (entry->text() == "Large Icons") {
                picked = true;
                const QPoint at = menu->actionGeometry(entry).center();
                QTest::mouseMove(menu, at);
                QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, at);
            }
    });
    poll.start();
    // The menu opens at the press, in a loop of its own.
    QTest::mouseClick(menuButton, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return picked && !QApplication::activePopupWidget(); }));
    poll.stop();
    ASSERT_TRUE(wait_until([&] { return grid->iconSize().height() > small; }));
    {
        SCOPED_TRACE("large swatches");
        check("panels_look_color_set_short_large.png");
    }
}
