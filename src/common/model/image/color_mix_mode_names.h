#pragma once

#include "model/image/color_mix_mode.h"

#include <QString>

#include <string>

// Keys and display names of the blend modes. The key (ColorMixMode::ToString) is what artwork
// descriptions store; the display name is what the layers panel shows. Both are stateless and safe in
// any thread.

// The mode whose key equals the text exactly (case-sensitive, no trimming); any other text gives NORMAL.
ColorMixMode::Enum color_mix_mode_from_string(const std::string& key);

// The translated display name of a mode; a value outside 0..22 gives the translation of the key
// "NORMAL" (not of the display name), as the layers panel has always shown it.
QString color_mix_mode_to_ui_string(ColorMixMode::Enum mode);

// A stored or pasted mode value made safe for indexing the 23-entry kernel tables.
inline ColorMixMode::Enum color_mix_mode_sanitized(int mode)
{
    return (mode >= 0 && mode < 23) ? ColorMixMode::Enum(mode) : ColorMixMode::NORMAL;
}
