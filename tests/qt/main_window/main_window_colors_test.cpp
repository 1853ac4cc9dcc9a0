// The Color Set dock through the real window and its painter thread: a colour the panel gives becomes
// the colour the brushes paint with, and a stroke of a paint tool, not of another tool, puts that colour
// at the front of the recent colours.
#include "qt/main_window/main_window.h"

#include "main_window_painter_support.h"

#include "core/settings.h"
#include "model/brushes/tool_manager.h"
#include "model/image/to_qcolor.h"
#include "model/tool.h"
#include "painter/auto_saver.h"
#include "painter/painter.h"
#include "qt/colors/colors_model.h"
#include "qt/dialogs/dialog_preferences.h"
#include "qt/keyboard/keyboard_action_manager.h"
#include "qt/panels/panel_colors.h"
#include "qt/panels/panel_gradients.h"
#include "support/message_recorder.h"
#include "support/test_settings.h"
#include "support/test_support.h"

#include <QApplication>
#include <QDockWidget>
#include <QPushButton>

#include <gtest/gtest.h>

using main_window_test::in_painter;
using main_window_test::painter_of;
using main_window_test::ready_to_paint;
using main_window_test::stroke;
using main_window_test::wait_passes;
using test_support::wait_until;

namespace {

class MainWindowColors : public ::testing::Test {
protected:
    void SetUp() override { test_support::clear_settings(); }
    void TearDown() override { AutoSaver::Instance().RemoveFiles(); }
};

QColor front_recent(PanelColors* panel)
{
    ColorsModel* recent = panel->GetRecentModel();
    return recent->rowCount() ? recent->GetColor(0) : QColor();
}

} // namespace

TEST_F(MainWindowColors, PanelColourReachesThePainterAndPaintStrokesBecomeRecent)
{
    MainWindow window;
    test_support::MessageRecorder messages;
    window.StartPeriodicUpdate();
    window.show();
    ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains("TavrineArtwork.tav"); }, 60000));
    QWidget* canvas = window.GetCanvasWidget();
    Painter* painter = painter_of(window);
    PanelColors* panel = window.GetColorsPanel();
    ASSERT_NE(panel, nullptr);
    window.SetupNewArtwork(320, 240, 72, 0, 0);
    ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains("320 x 240"); }, 60000));
    ASSERT_TRUE(ready_to_paint(window, 320, 240));

    // The colour a person picks on the panel's basic-colour button.
    QColor picked;
    panel->SetColorDialog([&picked](const QColor&, QWidget*) { return picked; });
    auto pick = [&](const QColor& color) {
        picked = color;
        panel->findChild<QPushButton*>("buttonBasicColor")->click();
        return wait_until([&]() { return to_qcolor(painter->GetColors().GetBasicColor()) == color; });
    };
    auto select_tool = [&](ToolId::Enum id) {
        in_painter(window, [id](Painter* p) { p->GetToolManager()->SelectBrush(id); });
    };

    struct Case {
        ToolId::Enum tool;
        QColor color;
        QColor recentAfter;
    };
    const QColor teal(0, 128, 128), plum(142, 69, 133), ochre(204, 119, 34);
    const Case cases[] = {
        {ToolId::AQUARELLE_PAINT_WATERCOLOR, teal, teal},
        {ToolId::ERASER, plum, teal},
        {ToolId::AQUARELLE_PAINT_AIRBRUSH, ochre, ochre},
        {ToolId::AQUARELLE_BLEND, plum, ochre},
    };
    float y = 40.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.tool));
        // The colour first: a colour picked on the panel brings back the last paint brush (the Tools
        // page's automatic brush selection), and the tool under test is chosen after it.
        ASSERT_TRUE(pick(c.color));
        select_tool(c.tool);
        ASSERT_NE(window.GetGradientsPanel(), nullptr);
        EXPECT_EQ(window.GetGradientsPanel()->GetBasicColor().rgb(), c.color.rgb())
            << "the Color dock shows it";
        stroke(canvas, painter, 40.0f, y, 260.0f, y);
        y += 40.0f;
        ASSERT_TRUE(wait_passes(painter, 3));
        QApplication::processEvents();
        if (c.recentAfter == c.color)
            EXPECT_TRUE(wait_until([&]() { return front_recent(panel) == c.recentAfter; }));
        else
            EXPECT_EQ(front_recent(panel), c.recentAfter);
    }
    window.GetDocks()[5]->raise();
    wait_passes(painter, 2);
    QApplication::processEvents();
    window.grab().save(test_support::output_dir() + "/main_window_colors.png");
}

// Accepted preferences bring the colour-step keys' sensitivity to the Color dock.
TEST_F(MainWindowColors, AcceptedPreferencesReloadTheColourStepSensitivity)
{
    MainWindow window;
    PanelGradients* gradients = window.GetGradientsPanel();
    ASSERT_NE(gradients, nullptr);
    EXPECT_FLOAT_EQ(gradients->GetAdjustStepFraction(), 0.06f);
    {
        Settings settings;
        settings.beginGroup("palette");
        settings.setValue("adjust_color_sensitivity", 1);
        settings.endGroup();
    }
    window.OnPreferencesAccepted();
    EXPECT_FLOAT_EQ(gradients->GetAdjustStepFraction(), 0.1f);
}

// The Layer menu's "Use Color Tracing" and the panel's tracing button are one switch of the painter, and
// the Mix Color button's tip names its shortcut.
TEST_F(MainWindowColors, ColorTracingMenuAndButtonShowOneStateAndMixTipNamesItsKey)
{
    MainWindow window;
    window.StartPeriodicUpdate();
    window.show();
    ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains("TavrineArtwork.tav"); }, 60000));
    Painter* painter = painter_of(window);
    PanelColors* panel = window.GetColorsPanel();
    ASSERT_NE(panel, nullptr);
    QAction* menu = main_window_test::menu_action(window, "menuLayers_enable_color_tracing");
    ASSERT_NE(menu, nullptr);
    auto* button = panel->findChild<QPushButton*>("buttonUseColorTracing");
    ASSERT_NE(button, nullptr);

    menu->trigger();
    EXPECT_TRUE(menu->isChecked());
    EXPECT_TRUE(button->isChecked());
    EXPECT_TRUE(painter->IsEnabledColorTracing());
    button->click();
    EXPECT_FALSE(button->isChecked());
    EXPECT_FALSE(menu->isChecked());
    EXPECT_FALSE(painter->IsEnabledColorTracing());

    auto* mix = panel->findChild<QPushButton*>("buttonMixColor");
    EXPECT_EQ(mix->toolTip(), "Mix Color (X)");
    // Changed shortcuts show in the tips once the preferences are accepted.
    const auto action = KeyboardActionManager::Instance().GetAction("mix_mode");
    ASSERT_TRUE(action);
    action->SetShortcut("M", false);
    ASSERT_NE(window.GetPreferencesDialog(), nullptr);
    emit window.GetPreferencesDialog()->accepted();
    EXPECT_EQ(mix->toolTip(), "Mix Color (M)");
    action->SetShortcut("X", false);
}

// With Mix Color on, each click on a swatch takes the painting colour a step towards the swatch, and
// enough clicks reach it; with mix mode off one click gives the swatch itself.
TEST_F(MainWindowColors, MixModeMixesClickedSwatchesStepByStep)
{
    MainWindow window;
    window.StartPeriodicUpdate();
    window.show();
    ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains("TavrineArtwork.tav"); }, 60000));
    Painter* painter = painter_of(window);
    PanelColors* panel = window.GetColorsPanel();
    PanelGradients* gradients = window.GetGradientsPanel();
    ASSERT_TRUE(panel && gradients);
    auto painted = [&] { return to_qcolor(painter->GetColors().GetBasicColor()).rgb(); };

    const QColor white(255, 255, 255), blue(0, 0, 255);
    gradients->SetColor(white);
    ASSERT_TRUE(wait_until([&] { return painted() == white.rgb(); }));
    panel->findChild<QPushButton*>("buttonMixColor")->click();
    ASSERT_TRUE(wait_until([&] { return gradients->GetMixMode(); }));

    emit panel->ColorsViewClicked(blue);
    ASSERT_TRUE(wait_until([&] { return painted() != white.rgb(); }));
    const QColor first = QColor::fromRgb(painted());
    EXPECT_NE(first.rgb(), blue.rgb()) << "the first click mixes, it does not replace";
    EXPECT_LT(first.red(), 255);
    EXPECT_GT(first.red(), 0);
    // Each click mixes from the colour the painter holds: the next one waits for it, as a user's does.
    for (int i = 0; i < 200 && painted() != blue.rgb(); ++i) {
        const QRgb before = painted();
        emit panel->ColorsViewClicked(blue);
        wait_until([&] { return painted() != before; }, 2000);
    }
    EXPECT_TRUE(wait_until([&] { return painted() == blue.rgb(); }));

    // Mix mode off: one click is the swatch.
    panel->findChild<QPushButton*>("buttonMixColor")->click();
    ASSERT_TRUE(wait_until([&] { return !gradients->GetMixMode(); }));
    const QColor red(255, 0, 0);
    emit panel->ColorsViewClicked(red);
    EXPECT_TRUE(wait_until([&] { return painted() == red.rgb(); }));
}
