/*
 * Translates the program's blend modes to and from the four-character keys of PSD files and
 * ImageMagick's compose operators. Two constant tables, both laid out by mode number, drive the
 * lookups: going from a mode indexes a table, going back searches it. Adding or reordering modes
 * therefore means changing both tables and the bounds in the functions together.
 */
#include "files/psd_blend_modes.h"

namespace {

struct KeyMode {
    const char* key;
    ColorMixMode::Enum mode;
};

// In the order of the modes, so that a mode indexes its key.
const KeyMode kKeys[23] = {
    {"norm", ColorMixMode::NORMAL},       {"lddg", ColorMixMode::ADDITIVE},
    {"fsub", ColorMixMode::SUBTRACTIVE},  {"lbrn", ColorMixMode::LINEAR_BURN},
    {"dark", ColorMixMode::DARKEN},       {"lite", ColorMixMode::LIGHTEN},
    {"mul ", ColorMixMode::MULTIPLY},     {"scrn", ColorMixMode::SCREEN},
    {"div ", ColorMixMode::COLOR_DODGE},  {"idiv", ColorMixMode::COLOR_BURN},
    {"over", ColorMixMode::OVERLAY},      {"hLit", ColorMixMode::HARD_LIGHT},
    {"sLit", ColorMixMode::SOFT_LIGHT},   {"vLit", ColorMixMode::VIVID_LIGHT},
    {"lLit", ColorMixMode::LINEAR_LIGHT}, {"pLit", ColorMixMode::PIN_LIGHT},
    {"hMix", ColorMixMode::HARD_MIX},     {"diff", ColorMixMode::DIFFERENCE},
    {"smud", ColorMixMode::EXCLUSION},    {"hue ", ColorMixMode::HUE},
    {"sat ", ColorMixMode::SATURATION},   {"colr", ColorMixMode::COLOR},
    {"lum ", ColorMixMode::LUMINOSITY},
};

using MagickCore::CompositeOperator;

// Modes 1 to 22.
const CompositeOperator kOperators[22] = {
    MagickCore::LinearDodgeCompositeOp, MagickCore::OverCompositeOp,        MagickCore::LinearBurnCompositeOp,
    MagickCore::DarkenCompositeOp,      MagickCore::LightenCompositeOp,     MagickCore::MultiplyCompositeOp,
    MagickCore::ScreenCompositeOp,      MagickCore::ColorDodgeCompositeOp,  MagickCore::ColorBurnCompositeOp,
    MagickCore::OverlayCompositeOp,     MagickCore::HardLightCompositeOp,   MagickCore::SoftLightCompositeOp,
    MagickCore::VividLightCompositeOp,  MagickCore::LinearLightCompositeOp, MagickCore::PinLightCompositeOp,
    MagickCore::OverCompositeOp,        MagickCore::DifferenceCompositeOp,  MagickCore::ExclusionCompositeOp,
    MagickCore::HueCompositeOp,         MagickCore::SaturateCompositeOp,    MagickCore::ColorizeCompositeOp,
    MagickCore::LuminizeCompositeOp,
};

} // namespace

ColorMixMode::Enum psd_blend_key_to_mix_mode(const QString& key)
{
    // Keys are padded to four characters with spaces, which count in the comparison: "mul " is
    // MULTIPLY, but "mul" falls through to NORMAL.
    if (key.isEmpty())
        return ColorMixMode::NORMAL;
    for (const KeyMode& k : kKeys)
        if (key.compare(QLatin1String(k.key), Qt::CaseSensitive) == 0)
            return k.mode;
    return ColorMixMode::NORMAL;
}

CompositeOperator mix_mode_to_composite_operator(int mode)
{
    // The unsigned subtraction folds both bounds into one test: mode 0 wraps to the largest
    // unsigned value and 23 becomes 22, both above 21.
    const unsigned index = unsigned(mode) - 1u;
    return index <= 21u ? kOperators[index] : MagickCore::OverCompositeOp;
}

ColorMixMode::Enum composite_operator_to_mix_mode(CompositeOperator op)
{
    // OverCompositeOp fills the slots of modes 2 and 16, so it is skipped as a match; otherwise a
    // plain layer would come back as mode 2.
    for (int mode = 1; mode <= 22; ++mode)
        if (kOperators[mode - 1] == op && op != MagickCore::OverCompositeOp)
            return ColorMixMode::Enum(mode);
    return ColorMixMode::NORMAL;
}

QByteArray mix_mode_to_psd_blend_key(int mode)
{
    // The test also guards the index, being false for any mode outside the table. The length of 4
    // is given outright, so a key's trailing space is kept and no terminator is counted.
    return psd_keeps_mix_mode(mode) ? QByteArray(kKeys[mode].key, 4) : QByteArray("norm", 4);
}

bool psd_keeps_mix_mode(int mode)
{
    // Mode 0 is included: NORMAL has its own key although it has no slot in kOperators.
    return mode >= 0 && mode <= 22 && mode != ColorMixMode::SUBTRACTIVE && mode != ColorMixMode::HARD_MIX;
}
