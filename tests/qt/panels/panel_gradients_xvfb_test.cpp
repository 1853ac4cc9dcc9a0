// The colour panel as a user meets it, on a real window under the virtual display: pick a colour on the
// ring, on a slider and with the pick tool from the canvas and paint with it; the colour-step keys; the
// title-bar menu; the panel at several dock widths (pictures in the test output folder).
#include "panel_gradients_test_support.h"

#include "qt/main_window/main_window_painter_support.h"

#include "model/image/image.h"
#include "model/layers/canvas.h"
#include "qt/keyboard/keyboard_action_manager.h"
#include "support/test_support.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>

using gradients_test::GradientsDock;
using gradients_test::palette_colour;
using gradients_test::store_palette_setting;
using main_window_test::in_painter;
using main_window_test::KeyRouter;
using main_window_test::painter_of;
using test_support::wait_until;

namespace {

// The middle of the ring on its left side, in selector coordinates.
QPoint ring_point(ColorSelectorInterface* selector)
{
    ColorSelectorComponentInterface* ring = selector->GetSliderComponent();
    ColorSelectorComponentInterface* field = selector->GetFieldComponent();
    const int y = selector->height() / 2;
    int first = -1, last = -1;
    for (int x = 0; x < selector->width() / 2; ++x) {
        const bool onRing = ring->Contains(x, y) && !(field && field->Contains(x, y));
        if (onRing && first < 0)
            first = x;
        if (onRing)
            last = x;
    }
    return first < 0 ? QPoint(-1, -1) : QPoint((first + last) / 2, y);
}

// The mean colour of the painted pixels (clearly off white) of the canvas inside a canvas rectangle.
QColor painted_colour(MainWindow& window, const QRect& area, int* count = nullptr)
{
    double r = 0, g = 0, b = 0;
    int n = 0;
    in_painter(window, [&](Painter* painter) {
        const Image* image = painter->GetCanvas()->GetImage();
        const unsigned char* p = image->GetPixels();
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const unsigned char* px = p + (std::int64_t(y) * image->GetWidth() + x) * 4;
                const int a = px[3];
                const int cr = px[2] + 255 - a, cg = px[1] + 255 - a, cb = px[0] + 255 - a;
                if (255 * 3 - (cr + cg + cb) < 60)
                    continue;
                r += cr;
                g += cg;
                b += cb;
                ++n;
            }
    });
    if (count)
        *count = n;
    if (n == 0)
        return QColor();
    return QColor(int(r / n), int(g / n), int(b / n));
}

// The artwork point inside the area whose neighbourhood holds the most paint: a pick there takes the
// stroke's own colour, not a pale grain of the paper that the view's rounding may land on.
QPoint densest_paint(MainWindow& window, const QRect& area)
{
    QPoint best = area.center();
    long bestPaint = -1;
    in_painter(window, [&](Painter* painter) {
        const Image* image = painter->GetCanvas()->GetImage();
        const unsigned char* p = image->GetPixels();
        const int reach = 6;
        for (int cy = area.top() + reach; cy <= area.bottom() - reach; cy += 2)
            for (int cx = area.left() + reach; cx <= area.right() - reach; cx += 2) {
                long paint = 0;
                for (int y = cy - reach; y <= cy + reach; ++y)
                    for (int x = cx - reach; x <= cx + reach; ++x) {
                        // How far the pixel over white is from white, as painted_colour sees it.
                        const unsigned char* px = p + (std::int64_t(y) * image->GetWidth() + x) * 4;
                        paint += 3 * long(px[3]) - px[0] - px[1] - px[2];
                    }
                if (paint > bestPaint) {
                    bestPaint = paint;
                    best = QPoint(cx, cy);
                }
            }
    });
    return best;
}

ToolId::Enum selected_tool(MainWindow& window)
{
    ToolId::Enum id = ToolId::NONE;
    in_painter(window, [&](Painter* painter) { id = painter->GetToolManager()->mSelectedToolId; });
    return id;
}

int hue_distance(int a, int b)
{
    const int d = std::abs(a - b) % 360;
    return std::min(d, 360 - d);
}

void save_picture(QWidget* widget, const QString& name)
{
    widget->grab().save(test_support::output_dir() + "/" + name);
}

class PanelGradientsWindowTest : public ::testing::Test {
protected:
    void SetUp() override { test_support::clear_settings(); }
    void TearDown() override { test_support::clear_settings(); }
};

} // namespace

TEST_F(PanelGradientsWindowTest, PickOnRingSliderAndCanvasThenPaintWithIt)
{
    store_palette_setting("visible_sliders", true);
    MainWindow window;
    window.StartPeriodicUpdate();
    window.resize(1200, 900);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 60000));
    ASSERT_TRUE(wait_until([&] { return window.windowTitle().contains("TavrineArtwork.tav"); }));
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    PanelGradients* panel = window.GetGradientsPanel();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(wait_until([&] { return panel->IsPainterReady(); }));
    Painter* painter = painter_of(window);
    ASSERT_TRUE(main_window_test::ready_to_paint(window, 2000, 1500));
    QCoreApplication::processEvents();
    save_picture(&window, "panel_gradients_window_start.png");

    // 1. The ring: a click on its left side picks a hue there.
    ColorSelectorInterface* selector = panel->GetColorSelector();
    ASSERT_TRUE(selector && selector->isVisible());
    const QPoint onRing = ring_point(selector);
    ASSERT_GE(onRing.x(), 0);
    const QColor before = panel->GetBasicColor();
    QTest::mouseClick(selector, Qt::LeftButton, Qt::NoModifier, onRing);
    const QColor ringColour = panel->GetBasicColor();
    EXPECT_NE(ringColour.rgb(), before.rgb());
    EXPECT_EQ(ringColour.hsvHue(), selector->GetColor().hsvHue());
    EXPECT_EQ(palette_colour(painter).rgb(), ringColour.rgb());
    EXPECT_EQ(panel->GetUi()->spinboxHueRed->value(), ringColour.hsvHue());
    // Full saturation and value make the colour of the stroke easy to tell.
    panel->GetUi()->spinboxSatGreen->setValue(255);
    panel->GetUi()->spinboxLumBlue->setValue(230);
    const QColor first = panel->GetBasicColor();
    QWidget* canvas = window.GetCanvasWidget();
    main_window_test::stroke(canvas, painter, 300, 300, 900, 300);
    ASSERT_TRUE(main_window_test::wait_passes(painter, 15));
    int count = 0;
    const QColor stroke1 = painted_colour(window, QRect(300, 250, 600, 100), &count);
    ASSERT_GT(count, 100);
    EXPECT_LE(hue_distance(stroke1.hsvHue(), first.hsvHue()), 20)
        << stroke1.name().toStdString() << " for " << first.name().toStdString();

    // 2. The hue slider, dragged with the mouse to its right quarter.
    QSlider* slider = panel->GetUi()->sliderHueRed;
    ASSERT_TRUE(slider->isVisible());
    const QPoint from(slider->width() / 10, slider->height() / 2);
    const QPoint to(slider->width() * 3 / 4, slider->height() / 2);
    // A synthetic move carries no button under X unless it is sent with one, as a real drag does.
    auto send = [slider](QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, p, slider->mapToGlobal(p), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(slider, &e);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= 8; ++i)
        send(QEvent::MouseMove, from + (to - from) * i / 8, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    const QColor sliderColour = panel->GetBasicColor();
    EXPECT_NEAR(slider->value(), slider->maximum() * 3 / 4, 30);
    EXPECT_EQ(sliderColour.hsvHue(), slider->value());
    EXPECT_GT(hue_distance(sliderColour.hsvHue(), first.hsvHue()), 40);
    EXPECT_EQ(palette_colour(painter).rgb(), sliderColour.rgb());
    EXPECT_EQ(selector->GetColor().hsvHue(), sliderColour.hsvHue());
    main_window_test::stroke(canvas, painter, 300, 700, 900, 700);
    ASSERT_TRUE(main_window_test::wait_passes(painter, 15));
    const QColor stroke2 = painted_colour(window, QRect(300, 650, 600, 100), &count);
    ASSERT_GT(count, 100);
    EXPECT_LE(hue_distance(stroke2.hsvHue(), sliderColour.hsvHue()), 20)
        << stroke2.name().toStdString() << " for " << sliderColour.name().toStdString();

    // 3. The pick tool ("I") on the first stroke, then back to the brush ("B") and paint.
    KeyRouter router(window);
    window.FocusCanvas();
    QTest::keyClick(canvas, Qt::Key_I);
    ASSERT_TRUE(wait_until([&] { return selected_tool(window) == ToolId::PICK_COLOR; }));
    const QPoint dense = densest_paint(window, QRect(400, 280, 400, 40));
    main_window_test::stroke(canvas, painter, dense.x(), dense.y(), dense.x() + 1, dense.y());
    ASSERT_TRUE(wait_until([&] {
        return hue_distance(panel->GetBasicColor().hsvHue(), stroke1.hsvHue()) <= 10;
    })) << panel->GetBasicColor().name().toStdString()
        << " picked; stroke " << stroke1.name().toStdString();
    const QColor picked = panel->GetBasicColor();
    EXPECT_EQ(panel->GetUi()->spinboxHueRed->value(), picked.hsvHue());
    EXPECT_EQ(palette_colour(painter).rgb(), picked.rgb());
    QTest::keyClick(canvas, Qt::Key_B);
    ASSERT_TRUE(wait_until([&] { return selected_tool(window) == ToolId::AQUARELLE_PAINT_WATERCOLOR; }));
    main_window_test::stroke(canvas, painter, 300, 1100, 900, 1100);
    ASSERT_TRUE(main_window_test::wait_passes(painter, 15));
    const QColor stroke3 = painted_colour(window, QRect(300, 1050, 600, 100), &count);
    ASSERT_GT(count, 100);
    EXPECT_LE(hue_distance(stroke3.hsvHue(), picked.hsvHue()), 20)
        << stroke3.name().toStdString() << " for " << picked.name().toStdString();
    save_picture(&window, "panel_gradients_window_three_strokes.png");

    // 4. The colour-step keys change what the panel shows.
    KeyboardActionManager& keys = KeyboardActionManager::Instance();
    keys.GetAction("color_change_hue_p")->SetShortcut("F9", true);
    keys.GetAction("color_change_lum_m")->SetShortcut("F11", true);
    panel->SetBasicColor(QColor::fromHsv(350, 200, 200));
    QTest::keyClick(canvas, Qt::Key_F9);
    ASSERT_TRUE(wait_until([&] { return panel->GetUi()->spinboxHueRed->value() == 12; }))
        << panel->GetUi()->spinboxHueRed->value();
    QTest::keyClick(canvas, Qt::Key_F11);
    ASSERT_TRUE(wait_until([&] { return panel->GetUi()->spinboxLumBlue->value() == 185; }));
    EXPECT_EQ(panel->GetBasicColor().rgb(), QColor::fromHsv(12, 200, 185).rgb());
    EXPECT_EQ(palette_colour(painter).rgb(), QColor::fromHsv(12, 200, 185).rgb());
    save_picture(panel, "panel_gradients_window_after_keys.png");
    main_window_test::answer_no_to_questions(&window);
    window.close();
}

TEST_F(PanelGradientsWindowTest, TitlebarMenuSwitchesSelectorsAndWidthsRearrange)
{
    store_palette_setting("visible_sliders", true);
    GradientsDock dock(true, QSize(300, 420));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dock.dock.get(), 60000));
    PanelGradients* panel = dock.panel;
    panel->PainterInitializationFinished();
    QPushButton* menuButton = dock.dock->GetTitlebar()->GetMenuButton();

    // Chooses an item of the title-bar menu with the mouse, as a user does.
    auto choose = [&](const QString& text) {
        bool clicked = false;
        QObject scope;
        test_support::when_shown(
            &scope, [] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); },
            [&](QWidget* shown) {
                auto* menu = static_cast<QMenu*>(shown);
                for (QAction* a : menu->actions())
                    if (a->text() == text) {
                        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier,
                                          menu->actionGeometry(a).center());
                        clicked = true;
                        return;
                    }
                menu->close();
            });
        QTest::mousePress(menuButton, Qt::LeftButton, Qt::NoModifier, menuButton->rect().center());
        QTest::mouseRelease(menuButton, Qt::LeftButton, Qt::NoModifier, menuButton->rect().center());
        QCoreApplication::processEvents();
        return clicked;
    };
    struct Step {
        const char* item;
        const char* selector;
        int kind;
    } steps[] = {{"Square", "ColorSelectorClassicH", 1}, {"Saturation", "ColorSelectorClassicS", 1},
                 {"RGB", "ColorSelectorClassicG", 1},    {"Circle", "ColorSelectorSquareH", 2},
                 {"Circle", "ColorSelectorSquareH", 0},  {"Square", "ColorSelectorClassicG", 1}};
    int n = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.item);
        // The title bar takes a press within 100 ms of its menu closing for the press that closed it: a
        // wait longer than that rule, which a busy machine only makes longer.
        QTest::qWait(300);
        ASSERT_TRUE(choose(s.item));
        EXPECT_EQ(panel->GetSelectorKind(), s.kind);
        EXPECT_EQ(gradients_test::selector_kind_name(panel->GetColorSelector()), s.selector);
        EXPECT_EQ(panel->GetColorSelector()->isVisible(), s.kind != 0);
        save_picture(dock.dock.get(), QString("panel_gradients_menu_%1_%2.png").arg(++n).arg(s.item));
    }

    // The square selector with the rows, at a narrow, a medium and a wide dock.
    panel->SetBasicColor(QColor::fromHsv(30, 200, 220));
    for (int width : {150, 230, 420}) {
        SCOPED_TRACE(width);
        dock.SetPanelWidth(width);
        // Laid out again once the dock's resize has reached the panel.
        wait_until(
            [&]() {
                return panel->GetLayoutMode() == (width < 184 ? 1 : 2) &&
                       panel->GetUi()->sliderHueRed->isVisible() == (width >= 184);
            },
            60000);
        EXPECT_EQ(panel->GetLayoutMode(), width < 184 ? 1 : 2);
        EXPECT_EQ(panel->GetUi()->sliderHueRed->isVisible(), width >= 184);
        save_picture(dock.dock.get(), QString("panel_gradients_width_%1.png").arg(width));
    }
}
