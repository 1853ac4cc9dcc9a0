#pragma once

#include "core/color_a.h"
#include "core/delayed_events.h"
#include "core/parameters.h"
#include "model/colors/paint_color_source.h"

#include <QColor>
#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

class Parameter;
class QPainter;

struct PaletteGradientTargetColor {
    enum Enum { NONE = 0, BLACK = 1, WHITE = 2 };
};

struct PaletteParameterIds {
    enum Enum {
        USE_GRADIENT = 0,
        USE_GRADIENT_TIMING = 1,
        GRADIENT_SPEED = 2,
        GRADIENT_EXP_COEFF1 = 3,
        GRADIENT_EXP_COEFF2 = 4,
        GRADIENT_NORM_MAX = 5,
        GRADIENT_TARGET_COLOR = 6,
    };
};

// Limits the HSL lightness of a colour: mode 1 (black) to at most 1 - amount, mode 2 (white) to at least
// amount; mode 0 or a negative amount leave the colour as it is. The result is opaque and is also written
// into color.
QColor LimitLightness(QColor& color, float amount, int mode);

// The painter's colour state: the current colour, a strip of 3200 colours that brushes read along a
// stroke (at a position they set, or at one that follows the painting time) and the settings of the
// non-linear remapping of colour strips. Its settings are parameters whose bound members change only in
// ProcessDelayedEvents, on the painter thread, so a brush sees one consistent set during a pass.
class Palette : public QObject, public PaintColorSource {
    Q_OBJECT
public:
    static constexpr int kStripLength = 3200;
    using Set = Parameters<PaletteParameterIds::Enum>;

    Palette();
    ~Palette() override;

    // Painter thread, at the start of every pass: bound members take their parameters' values, then the
    // queued events run.
    void ProcessDelayedEvents();
    void AddDelayedEvent(const std::function<void()>& event, bool allowNow);

    // The colour to paint with now: the current colour, or the strip entry at the strip index or at the
    // timed position while the gradient is used. Never reads outside the strip.
    ColorA<unsigned char> GetCurrentColor() const override;
    bool IsGradientUsed() const override { return mUseGradient; }

    // The current colour as the colour panels write it (any thread; one atomic word).
    ColorA<unsigned char> GetBasicColor() const
    {
        return ColorA<unsigned char>::FromWord(mCurrentColor.load());
    }
    void SetBasicColor(ColorA<unsigned char> color) { mCurrentColor.store(color.ToWord()); }

    const std::vector<ColorA<unsigned char>>& GetColorStrip() const { return mColorStrip; }
    // Any length; the lookups read only inside it. Until a strip is given, every pass keeps the strip a
    // lightness ramp of the current colour, so that the corona glows in the colour a user has chosen
    // rather than white on white paper.
    void SetColorStrip(std::vector<ColorA<unsigned char>> strip)
    {
        mColorStrip = std::move(strip);
        mStripGiven = true;
    }

    // Lightness limit toward the target colour, then the strip resampled along the remapping curve.
    std::vector<ColorA<unsigned char>>& ApplyNonlinearity(std::vector<ColorA<unsigned char>>& strip) const;
    // The palette's own strip as a lightness ramp of the current colour, dark (0.1) to white.
    void BuildLightnessStrip();
    // The remapping curve in the square (20, 20)-(120, 120).
    void DrawNonlinearityCurve(QPainter* painter) const;
    // The remapping curve H(t) from 0 to 2 for the coefficients a and b.
    static double Curve(double t, double a, double b);

    Set& GetParameters() { return mParameters; }

    // Written by brushes on the painter thread.
    float mTimeScale = 2.0f;
    int mStripIndex = 0;
    float mTime = 0.0f;

    bool GetUseGradientTiming() const { return mUseGradientTiming; }
    float GetGradientSpeed() const { return mGradientSpeed; }
    float GetCoeff1() const { return mExpCoeff1; }
    float GetCoeff2() const { return mExpCoeff2; }
    float GetNormMax() const { return mNormMax; }
    PaletteGradientTargetColor::Enum GetTargetColor() const { return mTargetColor; }

signals:
    void ParameterChanged(Parameter* parameter);

private:
    std::vector<ColorA<unsigned char>> mColorStrip;
    std::atomic<std::uint32_t> mCurrentColor{0};
    int mStripSize = kStripLength;
    bool mStripGiven = false;
    bool mStripBuilt = false;
    std::uint32_t mStripColour = 0;
    bool mUseGradient = false;
    bool mUseGradientTiming = true;
    float mGradientSpeed = 17.0f;
    float mExpCoeff1 = 0.75f;
    float mExpCoeff2 = 4.1f;
    float mNormMax = 0.34f;
    PaletteGradientTargetColor::Enum mTargetColor = PaletteGradientTargetColor::NONE;
    DelayedEvents mDelayedEvents{""};
    Set mParameters;
};
