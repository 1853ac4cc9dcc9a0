#pragma once

#include "model/colors/gradient.h"

#include <QColor>

#include <iosfwd>

class PainterInterface;

// The palette of a corona field set: a gradient, or one colour whose lightness ramp the gradient then
// holds, and the palette's target colour (PaletteGradientTargetColor values). A plain value; the field
// set holds one.
class CoronaFieldsPaintParams {
public:
    CoronaFieldsPaintParams();
    CoronaFieldsPaintParams(const CoronaFieldsPaintParams& other);
    CoronaFieldsPaintParams& operator=(const CoronaFieldsPaintParams& other);

    // Fills the record from what a reader parsed and marks it set. Without useGradient the stored
    // gradient becomes the ramp of color (keeping the given gradient's name and options).
    void Init(const Gradient& gradient, const QColor& color, bool useGradient, int targetColor);
    // The same inputs, without marking the record set; the gradient is copied only for a gradient palette.
    void Update(const Gradient& gradient, const QColor& color, bool useGradient, int targetColor);
    // Hands the gradient to the painter and the target colour to its palette (which notifies when the
    // value changes). Without a painter nothing.
    void Apply(PainterInterface* painter) const;

    bool IsSet() const { return mSet; }
    const Gradient& GetGradient() const { return mGradient; }
    bool UsesGradient() const { return mUseGradient; }
    int GetTargetColor() const { return mTargetColor; }
    // The colour a single-colour palette was made from (invalid for a gradient palette): kept so that
    // the palette can be written and read back exactly.
    const QColor& GetSingleColor() const { return mSingleColor; }

    bool operator==(const CoronaFieldsPaintParams& other) const;
    bool operator!=(const CoronaFieldsPaintParams& other) const { return !(*this == other); }

private:
    bool mSet = false;
    Gradient mGradient;
    bool mUseGradient = false;
    int mTargetColor = 0;
    QColor mSingleColor;
};

// A readable form of the palette for debugging: whether the gradient is used, its stops and the target
// colour ("BLACK", "WHITE" or "NONE"), ending without a line end. Nothing reads it back.
std::ostream& operator<<(std::ostream& out, const CoronaFieldsPaintParams& params);
