/*
 * Holds the painter's colour choice and the strip that brushes sample. Settings live in parameters
 * bound to plain members; a pass first refreshes those members, then runs queued events, and then
 * rebuilds the lightness strip if needed. GetCurrentColor reads the result, choosing between the
 * basic colour, a fixed strip entry and a timed one. ApplyNonlinearity remaps a strip its caller
 * passes in and does not touch the palette's own.
 */
#include "model/colors/palette.h"

#include "core/parameter_enum_target.h"
#include "core/parameter_types.h"
#include "model/image/to_qcolor.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace {

ColorA<unsigned char> palette_color_from_qcolor(const QColor& c)
{
    // ColorA takes blue first, then green, red and alpha; swapping the order would exchange red
    // and blue in the strips.
    return ColorA<unsigned char>((unsigned char)c.blue(), (unsigned char)c.green(), (unsigned char)c.red(),
                                 (unsigned char)c.alpha());
}

} // namespace

QColor LimitLightness(QColor& color, float amount, int mode)
{
    if (mode == 0 || amount < 0.0f)
        return color;
    amount = std::min(amount, 1.0f);
    float lightness = float(color.lightnessF());
    // Black caps the lightness and white raises it: with amount 0.75, a lightness of 0.5 becomes
    // 0.25 for black and 0.75 for white. Every other non-zero mode takes the white branch.
    if (mode == PaletteGradientTargetColor::BLACK)
        lightness = std::min(1.0f - amount, lightness);
    else
        lightness = std::max(lightness, amount);
    lightness = std::clamp(lightness, 0.0f, 1.0f);
    color = QColor::fromHslF(color.hslHueF(), color.hslSaturationF(), lightness, 1.0);
    return color;
}

// The callbacks are attached in one loop after the last Insert, so a new parameter has to be
// inserted above that loop to be announced through ParameterChanged.
Palette::Palette()
{
    using Ids = PaletteParameterIds;
    mParameters.Insert(Ids::USE_GRADIENT, new ParameterBool(&mUseGradient, Ids::USE_GRADIENT,
                                                            "PaletteParameterIds::USE_GRADIENT", false));
    mParameters.Insert(Ids::USE_GRADIENT_TIMING,
                       new ParameterBool(&mUseGradientTiming, Ids::USE_GRADIENT_TIMING,
                                         "PaletteParameterIds::USE_GRADIENT_TIMING", true));
    mParameters.Insert(Ids::GRADIENT_SPEED,
                       new ParameterFloat(&mGradientSpeed, Ids::GRADIENT_SPEED,
                                          "PaletteParameterIds::GRADIENT_SPEED", 2.0f, 50.0f, 17.0f));
    mParameters.Insert(Ids::GRADIENT_EXP_COEFF1,
                       new ParameterFloat(&mExpCoeff1, Ids::GRADIENT_EXP_COEFF1,
                                          "PaletteParameterIds::GRADIENT_EXP_COEFF1", -8.0f, 8.0f, 0.75f));
    mParameters.Insert(Ids::GRADIENT_EXP_COEFF2,
                       new ParameterFloat(&mExpCoeff2, Ids::GRADIENT_EXP_COEFF2,
                                          "PaletteParameterIds::GRADIENT_EXP_COEFF2", -7.0f, 9.0f, 4.1f));
    // The range is stored as given (1 down to 0): it only sets the slider mapping.
    mParameters.Insert(Ids::GRADIENT_NORM_MAX,
                       new ParameterFloat(&mNormMax, Ids::GRADIENT_NORM_MAX,
                                          "PaletteParameterIds::GRADIENT_NORM_MAX", 1.0f, 0.0f, 0.34f));
    mParameters.Insert(Ids::GRADIENT_TARGET_COLOR,
                       new ParameterEnumTarget<PaletteGradientTargetColor::Enum>(
                           &mTargetColor, Ids::GRADIENT_TARGET_COLOR,
                           "PaletteParameterIds::GRADIENT_TARGET_COLOR", PaletteGradientTargetColor::NONE));
    // Announced on the palette's thread; the first call runs at once, before anybody listens.
    mParameters.ForEach([this](PaletteParameterIds::Enum, Parameter* parameter) {
        parameter->AddCallback(
            thread(), [this](Parameter* p) { emit ParameterChanged(p); }, true);
    });
    // Gives lookups a full-length white strip until the first pass builds the lightness ramp or a
    // caller supplies a strip.
    mColorStrip.assign(kStripLength, ColorA<unsigned char>(255, 255, 255, 255));
}

Palette::~Palette() = default;

void Palette::ProcessDelayedEvents()
{
    mParameters.UpdateTargetVars();
    // Events run before the strip check, so a colour or strip set by an event that runs here
    // already counts in this pass.
    mDelayedEvents.Process();
    const std::uint32_t colour = mCurrentColor.load();
    if (!mStripGiven && (!mStripBuilt || colour != mStripColour)) {
        BuildLightnessStrip();
        mStripColour = colour;
        mStripBuilt = true;
    }
}

void Palette::AddDelayedEvent(const std::function<void()>& event, bool allowNow)
{
    mDelayedEvents.Add(event, allowNow);
}

ColorA<unsigned char> Palette::GetCurrentColor() const
{
    if (!mUseGradient)
        return GetBasicColor();
    // A strip longer than 3200 entries is read only in its first 3200; an empty one falls back to
    // the basic colour.
    const int n = std::min(mStripSize, int(mColorStrip.size()));
    if (n <= 0)
        return GetBasicColor();
    if (!mUseGradientTiming)
        return mColorStrip[std::size_t(std::clamp(mStripIndex, 0, n - 1))];
    // The product in single precision as the brushes always had it; the index is taken in double and
    // wrapped into the strip, so a negative, huge or NaN time cannot index outside it.
    const float product = mTime * mGradientSpeed * mTimeScale;
    double k = std::isfinite(product) ? std::trunc(double(product)) : 0.0;
    // Time 100 at speed 17 and time scale 2 gives 3400, which wraps to entry 200 of 3200. A
    // product of -10 leaves a remainder of -10 and becomes entry 3190.
    k = std::fmod(k, double(n));
    if (k < 0.0)
        k += double(n);
    return mColorStrip[std::size_t(std::clamp(int(k), 0, n - 1))];
}

// The cubic runs from H(0) = 0 to H(1) = 2 whatever the coefficients; its slope is 1 - a at the
// start and b at the end. With 0.75 and 4.1, H(0.5) is about 0.519.
double Palette::Curve(double t, double a, double b)
{
    return (1.0 - a) * t + (2.0 * a - b + 4.0) * t * t + (b - a - 3.0) * t * t * t;
}

std::vector<ColorA<unsigned char>>&
Palette::ApplyNonlinearity(std::vector<ColorA<unsigned char>>& strip) const
{
    const float a = mExpCoeff1;
    const float b = mExpCoeff2;
    const int count = int(strip.size());
    // Index 3199 maps to 1, so a strip of kStripLength entries spans the whole curve.
    const float step = 1.0f / 3199.0f;
    if (mTargetColor != PaletteGradientTargetColor::NONE) {
        for (int i = 0; i < count; ++i) {
            // LimitLightness writes into its argument, so it gets a local colour. With a target
            // set, the entries come out opaque.
            QColor c = to_qcolor(strip[std::size_t(i)]);
            strip[std::size_t(i)] =
                palette_color_from_qcolor(LimitLightness(c, float(i) * step, mTargetColor));
        }
    }
    if (count == 0)
        return strip;
    // One pixel per entry, in a format with straight alpha, so that the row can be copied back
    // below without undoing a premultiplication.
    QImage image(count, 1, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QLinearGradient gradient(0.0, 0.0, double(image.width()), 0.0);
    const float step2 = 1.0f / (3199.0f * 3199.0f);
    // Every tenth entry becomes a gradient stop, 320 for a full strip, and Qt interpolates the
    // colours between them.
    for (int i = 0; i < count; i += 10) {
        const float t = float(i) * step;
        const float t2 = float(i) * float(i) * step2;
        // Half of Curve, in single precision, which brings 0..2 down to a gradient position in
        // 0..1. With the default coefficients an entry near the middle moves to about 0.26.
        float position = 0.5f * ((b - a - 3.0f) * t2 * t + (1.0f - a) * t + (2.0f * a - b + 4.0f) * t2);
        // Tested before the clamp, because std::clamp would pass a NaN through.
        if (std::isnan(position))
            position = 0.0f;
        position = std::clamp(position, 0.0f, 1.0f);
        gradient.setColorAt(double(position), to_qcolor(strip[std::size_t(i)]));
    }
    {
        QPainter painter(&image);
        painter.fillRect(QRect(QPoint(0, 0), QPoint(image.width() - 1, image.height() - 1)),
                         QBrush(gradient));
    }
    const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(0));
    for (int i = 0; i < count; ++i) {
        const QRgb p = line[i];
        strip[std::size_t(i)] = ColorA<unsigned char>((unsigned char)qBlue(p), (unsigned char)qGreen(p),
                                                      (unsigned char)qRed(p), (unsigned char)qAlpha(p));
    }
    return strip;
}

void Palette::BuildLightnessStrip()
{
    const ColorA<unsigned char> current = GetBasicColor();
    // Alpha is dropped here: the ramp is opaque even when the current colour is translucent.
    const QColor base(current.r, current.g, current.b, 255);
    float h = float(base.hslHueF());
    float s = float(base.hslSaturationF());
    if (h > 1.0f)
        h -= 1.0f;
    // Qt reports hue -1 for a grey, which becomes 0 here; its saturation is 0, so the ramp stays
    // grey.
    if (h < 0.0f)
        h += 1.0f;
    h = std::clamp(h, 0.0f, 1.0f);
    s = std::clamp(s, 0.0f, 1.0f);
    const float step = 1.0f / 3199.0f;
    // Restores the full length in case the strip held another number of entries.
    mColorStrip.resize(kStripLength);
    for (int i = 0; i < kStripLength; ++i) {
        const float t = float(i) * step;
        float lightness = float(double(0.1f) + (1.0 - double(0.1f)) * double(t));
        lightness = std::clamp(lightness, 0.1f, 1.0f);
        const QColor c = QColor::fromHslF(h, s, lightness, 1.0);
        mColorStrip[std::size_t(i)] = ColorA<unsigned char>((unsigned char)std::clamp(c.blue(), 0, 255),
                                                            (unsigned char)std::clamp(c.green(), 0, 255),
                                                            (unsigned char)std::clamp(c.red(), 0, 255), 255);
    }
}

void Palette::DrawNonlinearityCurve(QPainter* painter) const
{
    // The pen stays set on the caller's painter afterwards.
    painter->setPen(QPen(Qt::white, 1));
    QPainterPath path;
    path.moveTo(20, 120);
    const float step = 1.0f / 99.0f;
    for (int i = 0; i < 100; ++i) {
        const float t = float(i) * step;
        // Painter y grows downward, so the value is subtracted: H = 0 lies at y = 120 and H = 2 at
        // y = 20. Coefficients that push the curve outside 0..2 draw beyond the square, as nothing
        // clips it here.
        path.lineTo(20.0 + 100.0 * double(t), 120.0 - 50.0 * Curve(double(t), mExpCoeff1, mExpCoeff2));
    }
    painter->drawPath(path);
}
