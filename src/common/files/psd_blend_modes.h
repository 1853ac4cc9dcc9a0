#pragma once

#include "model/image/color_mix_mode.h"

#include <Magick++.h>

#include <QString>

// Blend modes of layered PSD files. The file stores four-character keys; ImageMagick hands a layer's
// mode to the program as a compose operator and takes one for writing. SUBTRACTIVE and HARD_MIX have keys
// but are written as normal layers.

// The mode of a key, compared whole and case-sensitively; any other text gives NORMAL.
ColorMixMode::Enum psd_blend_key_to_mix_mode(const QString& key);
// The compose operator written for a mode; NORMAL and values outside 1..22 give OverCompositeOp.
MagickCore::CompositeOperator mix_mode_to_composite_operator(int mode);
// The mode ImageMagick's reader reports through a layer's compose operator; unknown ones give NORMAL.
ColorMixMode::Enum composite_operator_to_mix_mode(MagickCore::CompositeOperator op);
// The key a mode is written with into the file: that of its operator, so "norm" for SUBTRACTIVE and
// HARD_MIX.
QByteArray mix_mode_to_psd_blend_key(int mode);
// Whether a mode survives a PSD file as itself.
bool psd_keeps_mix_mode(int mode);
