/*
 * Stores the palette of a corona field set and hands it to a painter. Init and Update both reduce
 * a single-colour palette to a gradient, so Apply can pass on a gradient in either mode, while the
 * source colour is kept beside it.
 */
#include "model/corona/corona_fields_paint_params.h"

#include <ostream>

#include "model/colors/palette.h"
#include "model/painter_interface.h"

// A new record holds a fully transparent gradient and is not marked set.
CoronaFieldsPaintParams::CoronaFieldsPaintParams() : mGradient(QColor(0, 0, 0, 0)) {}

CoronaFieldsPaintParams::CoronaFieldsPaintParams(const CoronaFieldsPaintParams& other)
    : mSet(other.mSet), mGradient(other.mGradient), mUseGradient(other.mUseGradient),
      mTargetColor(other.mTargetColor), mSingleColor(other.mSingleColor)
{
}

CoronaFieldsPaintParams& CoronaFieldsPaintParams::operator=(const CoronaFieldsPaintParams& other)
{
    if (this == &other)
        return *this;
    mSet = other.mSet;
    mGradient = other.mGradient;
    mUseGradient = other.mUseGradient;
    mTargetColor = other.mTargetColor;
    mSingleColor = other.mSingleColor;
    return *this;
}

void CoronaFieldsPaintParams::Init(const Gradient& gradient, const QColor& color, bool useGradient,
                                   int targetColor)
{
    // The argument may be this record's own gradient, in which case there is nothing to copy. The
    // copy has to come before SetMonochrome, which then works on the given gradient.
    if (&gradient != &mGradient)
        mGradient = gradient;
    mUseGradient = useGradient;
    // Cleared for a gradient palette, so that a leftover colour cannot make two equal palettes
    // compare as different.
    mSingleColor = useGradient ? QColor() : color;
    if (!useGradient)
        mGradient.SetMonochrome(color);
    mSet = true;
    mTargetColor = targetColor;
}

void CoronaFieldsPaintParams::Update(const Gradient& gradient, const QColor& color, bool useGradient,
                                     int targetColor)
{
    mUseGradient = useGradient;
    if (useGradient) {
        if (&gradient != &mGradient)
            mGradient = gradient;
    } else {
        // Here the ramp is built on the gradient already stored, and the one passed in is ignored.
        mGradient.SetMonochrome(color);
    }
    mSingleColor = useGradient ? QColor() : color;
    mTargetColor = targetColor;
}

void CoronaFieldsPaintParams::Apply(PainterInterface* painter) const
{
    if (!painter)
        return;
    // The gradient goes first, so the painter already has it when listeners hear of the target
    // colour.
    painter->SetGradient(mGradient);
    ParameterEnum* target =
        painter->GetColorsPalette()->GetParameters().GetEnum(PaletteParameterIds::GRADIENT_TARGET_COLOR);
    target->StoreValue(mTargetColor);
    target->NotifyChanged();
}

bool CoronaFieldsPaintParams::operator==(const CoronaFieldsPaintParams& o) const
{
    // The set mark counts: a fresh record filled through Update differs from one filled through
    // Init with the same inputs. The gradient's name does not.
    return mSet == o.mSet && mUseGradient == o.mUseGradient && mTargetColor == o.mTargetColor &&
           mSingleColor == o.mSingleColor && mGradient.EqualsIgnoringName(o.mGradient);
}

std::ostream& operator<<(std::ostream& out, const CoronaFieldsPaintParams& params)
{
    out << "  use gradient: " << params.UsesGradient() << "\n" << std::flush;
    out << "  gradient: ";
    print_gradient_stops(out, params.GetGradient());
    out << "\n" << std::flush;
    const int target = params.GetTargetColor();
    out << "  target color: "
        << (target == PaletteGradientTargetColor::BLACK   ? "BLACK"
            : target == PaletteGradientTargetColor::WHITE ? "WHITE"
                                                          : "NONE");
    return out;
}
