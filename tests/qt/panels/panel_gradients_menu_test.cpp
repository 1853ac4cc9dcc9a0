// The colour panel's title-bar menu: the actions, their rules and the selector each choice makes.
#include "panel_gradients_test_support.h"

#include <QMenu>
#include <QSignalSpy>

#include <gtest/gtest.h>

using gradients_test::GradientsDock;
using gradients_test::palette_setting;
using gradients_test::store_palette_setting;

namespace {

// Drives the colour panel through its menu actions and checks which selector, rows and buttons
// result. A test stores palette settings first and builds the dock afterwards, because the panel
// takes its starting state from them. Triggering an action then changes the panel, and the helpers
// read the outcome back as one state or as a selector class name. The fixture clears the settings
// before and after each test, so that nothing stored by one run reaches the next.
class PanelGradientsMenuTest : public ::testing::Test {
protected:
    void SetUp() override { test_support::clear_settings(); }
    void TearDown() override { test_support::clear_settings(); }
};

struct MenuState {
    bool circle, square, sliders;
    bool selectorShown, spacerShown, buttonsShown;
    bool componentsEnabled, modelsEnabled;
    // In the cases below, 0 means no selector, 1 the Square action's and 2 the Circle action's.
    int kind;
};

// isHidden() reads each widget's own flag, so the result doesn't depend on the dock being on
// screen. Channel action 0 and the HSL action stand in for their groups. The values must follow
// the field order of MenuState, since neighbouring bools could be swapped without a compile error.
MenuState menu_state(const GradientsDock& d)
{
    PanelGradients* p = d.panel;
    return {p->GetCircleAction()->isChecked(),
            p->GetSquareAction()->isChecked(),
            p->GetSlidersAction()->isChecked(),
            !p->GetColorSelector()->isHidden(),
            !d.ui()->spacerWidget->isHidden(),
            !d.ui()->widgetColorButtons->isHidden(),
            p->GetComponentAction(0)->isEnabled(),
            p->GetHslAction()->isEnabled(),
            p->GetSelectorKind()};
}

// Compares field by field with EXPECT, so one run reports every field that differs.
void expect_state(const MenuState& got, const MenuState& want)
{
    EXPECT_EQ(got.circle, want.circle);
    EXPECT_EQ(got.square, want.square);
    EXPECT_EQ(got.sliders, want.sliders);
    EXPECT_EQ(got.selectorShown, want.selectorShown);
    EXPECT_EQ(got.spacerShown, want.spacerShown);
    EXPECT_EQ(got.buttonsShown, want.buttonsShown);
    EXPECT_EQ(got.componentsEnabled, want.componentsEnabled);
    EXPECT_EQ(got.modelsEnabled, want.modelsEnabled);
    EXPECT_EQ(got.kind, want.kind);
}

QString selector_class(const GradientsDock& d)
{
    return gradients_test::selector_kind_name(d.panel->GetColorSelector());
}

} // namespace

// Eleven entries are expected: eight checkable actions and three separators, which show up as "-"
// in the list of texts.
TEST_F(PanelGradientsMenuTest, MenuHoldsTheActionsInOrder)
{
    GradientsDock dock;
    QMenu* menu = dock.dock->GetTitlebar()->GetMenu();
    QStringList texts;
    for (QAction* a : menu->actions())
        texts << (a->isSeparator() ? QString("-") : a->text());
    EXPECT_EQ(texts, (QStringList{"Circle", "Square", "-", "Sliders", "-", "HSL", "RGB", "-", "Hue",
                                  "Saturation", "Lightness"}));
    for (QAction* a : menu->actions())
        EXPECT_TRUE(a->isSeparator() || a->isCheckable()) << a->text().toStdString();
    // A second call builds nothing more.
    EXPECT_TRUE(dock.panel->SetupTitlebarMenu(dock.dock.get()));
    EXPECT_EQ(menu->actions().size(), 11);
}

TEST_F(PanelGradientsMenuTest, ActionsKeepTheirRules)
{
    // Each case starts from its own stored state. The expected states follow a pattern: spacer and
    // buttons show just when there is no selector, channels are enabled for kind 1 alone, and
    // models are enabled for kind 1 or whenever the rows show. With kind 2 and the rows switched
    // off, for instance, both groups are disabled.
    struct Step {
        const char* what;
        int kindBefore;      // the stored kind the panel starts with
        bool slidersBefore;  // the stored rows visibility
        const char* trigger; // the action the user chooses
        MenuState after;
        // Class names don't match the action names: Circle gives ColorSelectorSquareH and Square
        // gives ColorSelectorClassicH.
        const char* selector; // the class of the selector afterwards; null: unchanged object
    } steps[] = {
        {"rows hidden, Square again: the selector stays",
         1,
         false,
         "Square",
         {false, true, false, true, false, false, true, true, 1},
         nullptr},
        {"no selector: Sliders cannot go off",
         0,
         true,
         "Sliders",
         {false, false, true, false, true, true, false, true, 0},
         nullptr},
        {"rows shown, Circle again: the selector goes off",
         2,
         true,
         "Circle",
         {false, false, true, false, true, true, false, true, 0},
         nullptr},
        {"rows shown, Square again: the selector goes off",
         1,
         true,
         "Square",
         {false, false, true, false, true, true, false, true, 0},
         nullptr},
        {"Square to Circle",
         1,
         false,
         "Circle",
         {true, false, false, true, false, false, false, false, 2},
         "ColorSelectorSquareH"},
        {"Circle to Square",
         2,
         false,
         "Square",
         {false, true, false, true, false, false, true, true, 1},
         "ColorSelectorClassicH"},
        {"rows off beside a selector",
         2,
         true,
         "Sliders",
         {true, false, false, true, false, false, false, false, 2},
         nullptr},
        {"no selector: Circle comes back",
         0,
         true,
         "Circle",
         {true, false, true, true, false, false, false, true, 2},
         "ColorSelectorSquareH"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // A dock writes its palette settings when destroyed, so the previous case's values have to
        // go before the new ones are stored.
        test_support::clear_settings();
        store_palette_setting("color_selector_type", s.kindBefore);
        store_palette_setting("visible_sliders", s.slidersBefore);
        GradientsDock dock;
        // Kept for an identity check: switching the selector off hides the object but doesn't
        // replace it.
        ColorSelectorInterface* before = dock.panel->GetColorSelector();
        // std::string makes this compare text, not pointers. Any name other than Square or Circle
        // falls through to Sliders.
        QAction* action = s.trigger == std::string("Square")   ? dock.panel->GetSquareAction()
                          : s.trigger == std::string("Circle") ? dock.panel->GetCircleAction()
                                                               : dock.panel->GetSlidersAction();
        action->trigger();
        expect_state(menu_state(dock), s.after);
        EXPECT_EQ(dock.ui()->frameSliders->isHidden(), !s.after.sliders);
        if (s.selector)
            EXPECT_EQ(selector_class(dock), s.selector);
        else
            EXPECT_EQ(dock.panel->GetColorSelector(), before);
        // Never neither the rows nor a selector.
        EXPECT_TRUE(s.after.sliders || s.after.selectorShown);
    }
}

// The steps run on one dock and build on each other. Changing the model keeps the channel index:
// with channel 1 chosen, going from RGB to HSL turns ColorSelectorClassicG into
// ColorSelectorClassicS. The last step triggers HSL while it is already chosen and must change
// nothing.
TEST_F(PanelGradientsMenuTest, ModelAndChannelChooseTheSquareSelector)
{
    store_palette_setting("color_selector_type", 1);
    store_palette_setting("color_type", 1);
    // Channel index 0 together with model 1 (HSL) gives the hue selector checked first.
    store_palette_setting("radio_button_mode", 0);
    GradientsDock dock;
    PanelGradients* panel = dock.panel;
    EXPECT_EQ(selector_class(dock), "ColorSelectorClassicH");
    struct Step {
        QAction* action;
        const char* selector;
        std::array<const char*, 3> texts;
        int model, component;
    } steps[] = {
        {panel->GetRgbAction(), "ColorSelectorClassicR", {"Red", "Green", "Blue"}, 0, 0},
        {panel->GetComponentAction(1), "ColorSelectorClassicG", {"Red", "Green", "Blue"}, 0, 1},
        {panel->GetHslAction(), "ColorSelectorClassicS", {"Hue", "Saturation", "Lightness"}, 1, 1},
        {panel->GetComponentAction(2), "ColorSelectorClassicV", {"Hue", "Saturation", "Lightness"}, 1, 2},
        {panel->GetHslAction(), "ColorSelectorClassicV", {"Hue", "Saturation", "Lightness"}, 1, 2},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.selector);
        s.action->trigger();
        EXPECT_EQ(selector_class(dock), s.selector);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(panel->GetComponentAction(i)->text(), s.texts[std::size_t(i)]);
        EXPECT_EQ(panel->GetColorModel(), s.model);
        EXPECT_EQ(panel->GetComponentMode(), s.component);
        EXPECT_EQ(panel->GetSelectorKind(), 1);
        // indexOf() gives -1 for a widget outside the layout, so 0 proves that the new selector
        // was inserted.
        EXPECT_EQ(dock.ui()->layoutColorSelectorC->indexOf(panel->GetColorSelector()), 0);
        EXPECT_EQ(dock.ui()->layoutColorSelectorC->count(), 1) << "the old selector left the layout";
    }
    // The circle keeps the channel actions' check state, disabled.
    panel->GetCircleAction()->trigger();
    EXPECT_FALSE(panel->GetComponentAction(2)->isEnabled());
    EXPECT_TRUE(panel->GetComponentAction(2)->isChecked());
    // Destroying the dock makes the panel write its settings, so they can be read only after this.
    // Expected are the last choices: channel 2, model 1 and the circle's kind 2.
    dock.dock.reset();
    EXPECT_EQ(palette_setting("radio_button_mode").toInt(), 2);
    EXPECT_EQ(palette_setting("color_type").toInt(), 1);
    EXPECT_EQ(palette_setting("color_selector_type").toInt(), 2);
}

TEST_F(PanelGradientsMenuTest, NewSelectorsCarryMixModeAndReportEachClickOnce)
{
    // Starting from the circle makes the Square action build a new selector. It is created after
    // mix mode was set, so it has to pick the mode up from the panel.
    store_palette_setting("color_selector_type", 2);
    GradientsDock dock;
    dock.panel->SetMixMode(true);
    dock.panel->GetSquareAction()->trigger();
    ColorSelectorInterface* selector = dock.panel->GetColorSelector();
    EXPECT_TRUE(selector->mixMode);
    // Attached after the switch, so the count covers just the two signals emitted below.
    QSignalSpy clicked(dock.panel, &PanelGradients::ColorClicked);
    const QColor before = dock.colour();
    // Emitting the selector's signal directly stands in for a pick with the mouse.
    emit selector->ColorClicked(QColor(0, 255, 0));
    // One mix step from the button's colour towards green, in HSV (the hue selector).
    EXPECT_NE(dock.colour().rgb(), before.rgb());
    EXPECT_EQ(dock.panel->GetMixStep(), 1);
    emit selector->MousePressed();
    // The total over both signals is one: a pick followed by a press must not be reported twice.
    EXPECT_EQ(clicked.count(), 1);
}
