// Mix mode and the colour-step keys of the colour panel.
#include "panel_gradients_test_support.h"

#include <gtest/gtest.h>

using gradients_test::GradientsDock;
using gradients_test::store_palette_setting;

namespace {

// Drives a colour panel in its dock with no painter joined, and checks the colours that clicks,
// mixing and step keys produce. Mixing is tested through the panel, where each click moves the
// colour one step towards the target, and directly through the static mix functions. Step-key
// cases put settings in the store before building a dock, because the panel reads them as it
// starts. The fixture empties the store on both sides of a test; the later clearing also removes
// what a panel writes when it is destroyed.
class PanelGradientsMixTest : public ::testing::Test {
protected:
    void SetUp() override { test_support::clear_settings(); }
    void TearDown() override { test_support::clear_settings(); }
};

} // namespace

TEST_F(PanelGradientsMixTest, MixModeWalksTowardsTheClickedColour)
{
    GradientsDock dock;
    PanelGradients* panel = dock.panel;
    panel->PainterInitializationFinished();
    // Off: a click takes the colour at once.
    panel->OnColorClicked(QColor(10, 200, 30));
    EXPECT_EQ(dock.colour().rgb(), QColor(10, 200, 30).rgb());

    panel->SetMixMode(true);
    panel->SetBasicColor(QColor(0, 0, 0));
    panel->OnColorClicked(QColor(255, 255, 255));
    EXPECT_EQ(panel->GetMixStepCount(), 31);
    // One step of 31 from 0 to 255 is 255 / 31 = 8.2, kept as 8.
    EXPECT_EQ(dock.colour().rgb(), QColor(8, 8, 8).rgb());
    // With the click above this makes 31 in total, and the last must land exactly on the target
    // despite rounding on the way.
    for (int i = 2; i <= 31; ++i)
        panel->OnColorClicked(QColor(255, 255, 255));
    EXPECT_EQ(dock.colour().rgb(), QColor(255, 255, 255).rgb());
    // A click after arrival must neither overshoot nor start moving away.
    panel->OnColorClicked(QColor(255, 255, 255));
    EXPECT_EQ(dock.colour().rgb(), QColor(255, 255, 255).rgb());

    // Close colours: at least two steps.
    panel->SetBasicColor(QColor(100, 100, 100));
    panel->OnColorClicked(QColor(104, 100, 100));
    EXPECT_EQ(panel->GetMixStepCount(), 2);
    EXPECT_EQ(dock.colour().rgb(), QColor(102, 100, 100).rgb());
    panel->OnColorClicked(QColor(104, 100, 100));
    EXPECT_EQ(dock.colour().rgb(), QColor(104, 100, 100).rgb());

    // A slider change between clicks restarts the walk from the new colour with the old step count.
    panel->SetBasicColor(QColor(0, 0, 0));
    panel->OnColorClicked(QColor(255, 0, 0));
    const int count = panel->GetMixStepCount();
    dock.ui()->sliderLumBlue->setValue(0);
    dock.ui()->sliderHueRed->setValue(120);
    dock.ui()->sliderSatGreen->setValue(255);
    dock.ui()->sliderLumBlue->setValue(200);
    EXPECT_EQ(panel->GetMixStep(), 0);
    // Read back rather than assumed, so the expected mix starts from whatever colour the slider
    // edits really left.
    const QColor start = dock.colour();
    panel->OnColorClicked(QColor(255, 0, 0));
    EXPECT_EQ(panel->GetMixStepCount(), count);
    QColor expected(255, 0, 0);
    // The first argument is both input and output: it enters as the target and leaves as the mix.
    // The fraction runs from the start colour (0) to the target (1).
    PanelGradients::MixColorsRgb(expected, start, 1.0f / float(count));
    EXPECT_EQ(dock.colour().rgb(), expected.rgb());
}

TEST_F(PanelGradientsMixTest, HsvMixingTakesTheShortWayAndNoHueFromGrey)
{
    // Expected saturation and value are cut, not rounded: halfway from 0 to 255 gives 127. A grey
    // built with fromHsv keeps its given hue, so 100 to 200 passes 150, while one built from RGB
    // has none and takes the other colour's.
    struct Case {
        QColor start, target;
        float t;
        int hue, saturation, value;
    } cases[] = {
        {QColor::fromHsv(350, 255, 255), QColor::fromHsv(10, 255, 255), 0.25f, 354, 255, 255},
        {QColor::fromHsv(350, 255, 255), QColor::fromHsv(10, 255, 255), 0.5f, 0, 255, 255},
        {QColor::fromHsv(10, 255, 255), QColor::fromHsv(350, 255, 255), 0.25f, 5, 255, 255},
        {QColor::fromHsv(100, 0, 0), QColor::fromHsv(200, 200, 100), 0.5f, 150, 100, 50},
        {QColor::fromHsv(0, 255, 255), QColor::fromHsv(0, 255, 255), 1.0f, 0, 255, 255},
        // Grey to blue stays blue: never the pink or magenta the grey's missing hue would bring.
        {QColor(128, 128, 128), QColor(0, 0, 255), 1.0f / 31.0f, 240, 8, 132},
        {QColor(128, 128, 128), QColor(0, 0, 255), 0.5f, 240, 127, 191},
        {QColor(0, 0, 255), QColor(255, 255, 255), 0.5f, 240, 127, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start.name().toStdString() + " -> " + c.target.name().toStdString() + " at " +
                     std::to_string(c.t));
        QColor mixed = c.target;
        PanelGradients::MixColorsHsv(mixed, c.start, c.t);
        EXPECT_EQ(mixed.hsvHue(), c.hue);
        EXPECT_EQ(mixed.hsvSaturation(), c.saturation);
        EXPECT_EQ(mixed.value(), c.value);
    }
    QColor rgb(255, 255, 255);
    PanelGradients::MixColorsRgb(rgb, QColor(0, 0, 0), 1.0f / 31.0f);
    // Compares whole QColors, not rgb() values, so the result must also be stored as RGB with full
    // alpha.
    EXPECT_EQ(rgb, QColor(8, 8, 8));
}

TEST_F(PanelGradientsMixTest, StepKeysMoveTheRows)
{
    struct Case {
        QVariant sensitivity;
        int model;
        QColor start;
        // Only the sign counts, not the size: 5 and -3 move their rows by +15 and -15, one step of
        // 0.06 * 255 = 15.3 each. Hue steps by 0.06 * 360 = 21.6 and wraps, so 355 becomes 17;
        // other rows stop at 0 and 255.
        std::array<int, 3> deltas;
        std::array<int, 3> rows;
    } cases[] = {
        {QVariant(), 1, QColor::fromHsv(355, 100, 100), {1, 0, 0}, {17, 100, 100}},
        {QVariant(), 1, QColor::fromHsv(10, 100, 100), {-1, 0, 0}, {348, 100, 100}},
        {QVariant(), 1, QColor::fromHsv(10, 100, 100), {0, 5, -3}, {10, 115, 85}},
        {QVariant(), 0, QColor(250, 10, 100), {1, -1, 0}, {255, 0, 100}},
        {QVariant(), 0, QColor(5, 10, 100), {-1, 0, 0}, {0, 10, 100}},
        {0, 1, QColor::fromHsv(100, 100, 100), {1, 1, 0}, {136, 126, 100}},
        {20, 1, QColor::fromHsv(100, 100, 100), {1, 1, 1}, {104, 103, 103}},
        {QVariant("nonsense"), 1, QColor::fromHsv(100, 100, 100), {0, 0, 1}, {100, 100, 115}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start.name().toStdString() + " " + c.sensitivity.toString().toStdString());
        // Each case needs an empty store, or a case without a sensitivity would inherit the
        // previous one's.
        test_support::clear_settings();
        if (c.sensitivity.isValid())
            store_palette_setting("adjust_color_sensitivity", c.sensitivity);
        store_palette_setting("color_type", c.model);
        GradientsDock dock;
        dock.panel->PainterInitializationFinished();
        dock.panel->SetBasicColor(c.start);
        dock.panel->OnPainterColorValueChange(c.deltas[0], c.deltas[1], c.deltas[2]);
        EXPECT_EQ(dock.rows(), c.rows);
        const QColor want = c.model == 0 ? QColor(c.rows[0], c.rows[1], c.rows[2])
                                         : QColor::fromHsv(c.rows[0], c.rows[1], c.rows[2]);
        EXPECT_EQ(dock.colour().rgb(), want.rgb());
    }
    // The sensitivity is read again when the preferences are accepted.
    GradientsDock dock;
    // Nothing clears the store after the loop, so the last case's unreadable sensitivity is still
    // there and the default fraction applies.
    EXPECT_FLOAT_EQ(dock.panel->GetAdjustStepFraction(), 0.06f);
    store_palette_setting("adjust_color_sensitivity", 1);
    dock.panel->LoadAdjustColorSensitivity();
    EXPECT_FLOAT_EQ(dock.panel->GetAdjustStepFraction(), 0.1f);
}
