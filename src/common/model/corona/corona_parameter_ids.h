#pragma once

// Parameter ids of a corona layer. The numbers are stored in artwork files and keyframes, so they are
// fixed: the field-set parameters 50 to 62, each field's own parameters 63 to 66, the corona brush's
// settings 0 to 5.
struct CoronaFieldsParameterIds {
    enum Enum : int {
        COUNT = 50,
        OPACITY = 51,
        TARGET_ITERATIONS = 52,
        TARGET_ITERATIONS_OVERRIDE = 53,
        DO_TINT = 54,
        DO_GLOW = 55,
        DO_BLUR = 56,
        TINT_STRENGTH = 57,
        TINT_DIRECTION = 58,
        TINT_COLOR = 59,
        GLOW_STRENGTH = 60,
        GLOW_RADIUS = 61,
        BLUR_RADIUS = 62,
        FIELD_POS = 63,
        FIELD_MASS = 64,
        FIELD_DIST_Z = 65,
        FIELD_DIST_LENGTH = 66,
    };
};

struct CoronaBrushParameterIds {
    enum Enum : int {
        VARIATIONS_TYPE = 0,
        VARIATIONS_NUMBER = 1,
        VARIATIONS_SCALE = 2,
        WAVE_TYPE = 3,
        WAVE_LENGTH = 4,
        WAVE_AMPLITUDE = 5,
    };
};

struct CoronaBrushVariationsType {
    enum Enum : int { RANDOM = 0, UNIFORM = 1 };
};

struct CoronaBrushWaveType {
    enum Enum : int { NONE = 0, CIRCLE1 = 1, SQUARE = 2, VERTICAL = 3, HORIZONTAL = 4 };
};

// The edge at which the tint reaches its full colour; it fades out towards the opposite edge.
struct ImageEffectsTintDirection {
    enum Enum : int { UP = 0, DOWN = 1, LEFT = 2, RIGHT = 3 };
};
