#pragma once

#include <string>

// The 23 blend modes; the value indexes the blend tables and the key is the mode's name.
struct ColorMixMode {
    // Backed by int so that a stored value outside the table (from a file or preset) is still a valid
    // value of the type; the blends treat it as NORMAL.
    enum Enum : int {
        NORMAL = 0,
        ADDITIVE,
        SUBTRACTIVE,
        LINEAR_BURN,
        DARKEN,
        LIGHTEN,
        MULTIPLY,
        SCREEN,
        COLOR_DODGE,
        COLOR_BURN,
        OVERLAY,
        HARD_LIGHT,
        SOFT_LIGHT,
        VIVID_LIGHT,
        LINEAR_LIGHT,
        PIN_LIGHT,
        HARD_MIX,
        DIFFERENCE,
        EXCLUSION,
        HUE,
        SATURATION,
        COLOR,
        LUMINOSITY,
    };
    static constexpr int kCount = 23;

    static bool IsValid(int mode) { return mode >= 0 && mode < kCount; }

    // The key of a mode ("NORMAL", "ADDITIVE", ...), which artwork descriptions store; any value outside
    // 0..22 gives "NORMAL", the mode the blends use for it.
    static std::string ToString(int mode)
    {
        static const char* const keys[kCount] = {
            "NORMAL",     "ADDITIVE",    "SUBTRACTIVE",  "LINEAR_BURN", "DARKEN",    "LIGHTEN",
            "MULTIPLY",   "SCREEN",      "COLOR_DODGE",  "COLOR_BURN",  "OVERLAY",   "HARD_LIGHT",
            "SOFT_LIGHT", "VIVID_LIGHT", "LINEAR_LIGHT", "PIN_LIGHT",   "HARD_MIX",  "DIFFERENCE",
            "EXCLUSION",  "HUE",         "SATURATION",   "COLOR",       "LUMINOSITY"};
        return IsValid(mode) ? keys[mode] : keys[NORMAL];
    }
};
