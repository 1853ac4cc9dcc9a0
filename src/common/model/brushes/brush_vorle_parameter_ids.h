#pragma once

#include "core/parameters.h"

// The parameter ids of the Vorle brush and of its string simulation, fixed because the older preset
// files store them.
struct BrushVorleParameterIds {
    enum Enum {
        DO_FILL = 0,
        DO_FILL_POLYGONS = 1,
        FILL_POLYGONS_DETAIL = 2,
        FADE = 3,
        DETAIL = 4,
        OPACITY = 5,
        USE_SPLINES = 6,
        STEP = 7,
        USE_ANTI_ALIASING = 8,
        BLENDING_MODE = 9,
        DRAW_STRINGS = 10,
    };
};

struct StringsParameterIds {
    enum Enum {
        MOUSE_FOLLOW_MODE = 0,
        PART_NUM = 1,
        MASS_1 = 2,
        MASS_2 = 3,
        RANDD = 4,
        SLOW_1 = 5,
        NORM_LEN = 6,
        VEL_INF = 7,
        DIST_Z = 8,
    };
};

struct StringsMouseFollowMode {
    enum Enum {
        NONE = 0,
        FOLLOW = 1,
        FOLLOW_SMOOTH = 2,
    };
};

// The two parameter sets of one Vorle brush, as its owner hands them out.
struct BrushVorleParameterSets {
    Parameters<BrushVorleParameterIds::Enum>* brush = nullptr;
    Parameters<StringsParameterIds::Enum>* strings = nullptr;
};
