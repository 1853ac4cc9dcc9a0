// Stepwise changes of the basic colour: mix mode walks from the colour of the first click towards the
// clicked colour, one step per click; the adjust keys move a row by a fraction of its range.
#include "qt/panels/panel_gradients.h"

#include "core/settings.h"
#include "qt/colors/color_selector.h"
#include "qt/panels/panel_gradients_ui.h"

#include <QSlider>

#include <algorithm>
#include <cmath>

namespace {

// Cuts towards zero instead of rounding: 127.5 becomes 127.
int gradients_mix_cut(float v)
{
    return int(v);
}

} // namespace

void PanelGradients::SetMixMode(bool on)
{
    mMixMode = on;
    // Only the present selector is told here; later ones receive mMixMode when they are created.
    if (mSelector)
        mSelector->mixMode = on;
}

void PanelGradients::OnColorSelectorColorClicked(QColor color)
{
    OnColorClicked(color, false);
}

void PanelGradients::OnColorClicked(QColor color, bool forceRgb)
{
    if (!mMixMode) {
        SetBasicColor(color);
        return;
    }
    // Another colour starts a new walk from the current basic colour. mLastClickedColor is invalid
    // at first, so the first click counts as new.
    if (color != mLastClickedColor) {
        mMixStep = 0;
        mMixStartColor = mUi->color->GetColor();
        mLastClickedColor = color;
        const int dr = mMixStartColor.red() - color.red();
        const int dg = mMixStartColor.green() - color.green();
        const int db = mMixStartColor.blue() - color.blue();
        int s = 31;
        {
            Settings settings;
            settings.beginGroup("palette");
            s = settings.ValueInt("mixmode_sensitivity", 31);
            settings.endGroup();
        }
        const float distance = std::sqrt(float(dr * dr + dg * dg + db * db));
        // The step count grows with the RGB distance. From black to white the distance is about
        // 441.7, which at sensitivity 31 gives 31 steps; a distance of 10 gives about 0.7 and is
        // raised to 2.
        const float steps = float(s) * 0.0022641188f * distance;
        mMixStepCount = std::max(2, int(std::lround(double(steps))));
    }
    // At the last step t is 1 and the result is the clicked colour itself; further clicks stay
    // there.
    if (mMixStep < mMixStepCount)
        ++mMixStep;
    const float t = float(mMixStep) / float(mMixStepCount);
    QColor mixed = color;
    const bool rgb = forceRgb || (mSelector && mSelector->IsRgb());
    if (rgb)
        MixColorsRgb(mixed, mMixStartColor, t);
    else
        MixColorsHsv(mixed, mMixStartColor, t);
    // Tells OnCColorChanged that this change is a mix step. Without it the step would return to 0
    // and the start colour would move along with every click.
    mMixingFlag = true;
    SetBasicColor(mixed);
    mMixingFlag = false;
}

void PanelGradients::MixColorsRgb(QColor& target, const QColor& start, float t)
{
    const float u = 1.0f - t;
    const int r = gradients_mix_cut(float(target.red()) * t + float(start.red()) * u);
    const int g = gradients_mix_cut(float(target.green()) * t + float(start.green()) * u);
    const int b = gradients_mix_cut(float(target.blue()) * t + float(start.blue()) * u);
    target = QColor(r, g, b, 255);
}

void PanelGradients::MixColorsHsv(QColor& target, const QColor& start, float t)
{
    int startHue = start.hsvHue();
    int targetHue = target.hsvHue();
    // A grey has no hue: the coloured end's hue holds for both, so the walk passes through no other hue.
    if (startHue < 0)
        startHue = targetHue;
    if (targetHue < 0)
        targetHue = startHue;
    const float u = 1.0f - t;
    int h = startHue;
    if (startHue >= 0) {
        const float d = float(std::abs(startHue - targetHue));
        const float e = 359.0f - d;
        // The direct way is taken for hues up to 179 apart. Otherwise the walk goes through the
        // end of the hue circle, which is e long.
        if (e >= d) {
            h = gradients_mix_cut(float(targetHue) * t + float(startHue) * u);
        } else if (startHue > targetHue) {
            // From 350 to 10, e is 19. At t = 0.25 the hue is 354.75, cut to 354; at t = 0.5 the
            // step of 9.5 would pass 359, so it is counted back from the target: 10 - 9.5, cut to
            // 0.
            if (359.0f - float(startHue) >= t * e)
                h = gradients_mix_cut(float(startHue) + t * e);
            else
                h = gradients_mix_cut(float(targetHue) - u * e);
        } else {
            if (float(startHue) >= t * e)
                h = gradients_mix_cut(float(startHue) - t * e);
            else
                h = gradients_mix_cut(float(targetHue) + u * e);
        }
    }
    const int s = gradients_mix_cut(float(target.hsvSaturation()) * t + float(start.hsvSaturation()) * u);
    const int v = gradients_mix_cut(float(target.value()) * t + float(start.value()) * u);
    // If both colours are grey, h is still -1, which Qt takes as no hue.
    target = QColor::fromHsv(h, s, v, 255);
}

void PanelGradients::LoadAdjustColorSensitivity()
{
    Settings settings;
    settings.beginGroup("palette");
    // An unreadable value falls back to the built-in default.
    const float v = settings.ValueFloat("adjust_color_sensitivity", 5.0f);
    settings.endGroup();
    // The default 5 gives 0.06 of the range per key step and values from 10 upwards give 0.01. The
    // negated test also sends NaN to 0.1.
    mAdjustStepFraction = !(v >= 1.0f) ? 0.1f : std::max(11.0f - v, 1.0f) * 0.01f;
}

void PanelGradients::OnPainterColorValueChange(int d1, int d2, int d3)
{
    const int deltas[] = {d1, d2, d3};
    for (int row = 0; row < 3; ++row) {
        const int d = deltas[row];
        if (d == 0)
            continue;
        QSlider* slider = RowSlider(row);
        const int range = slider->maximum() - slider->minimum() + 1;
        if (range == 1)
            continue;
        const int step = int(std::lround(double(range) * double(mAdjustStepFraction) * (d > 0 ? 1.0 : -1.0)));
        int next = slider->value() + step;
        // Hue is a circle and wraps; the other rows stop at the slider's ends. With range 360 and
        // fraction 0.06 the step is 22, so 350 goes to 372 and then to 12.
        if (row == 0 && mColorModel == MODEL_HSL) {
            if (next < slider->minimum())
                next += range;
            else if (next > slider->maximum())
                next -= range;
        }
        // From here the change runs like a drag of the slider: its slot writes the spin box, which
        // sets the new colour.
        slider->setValue(next);
    }
}
