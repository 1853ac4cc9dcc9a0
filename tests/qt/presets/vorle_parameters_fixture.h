/*
 * Fills two parameter collections, one keyed by brush ids and one by strings ids. The constructor
 * gives each parameter the address of a plain field in the same struct, so the struct has to be
 * used where it was built, not copied. Code under test gets both collections through Sets(), and
 * the short getters then read results from the parameters rather than from the fields.
 */
#pragma once
// The two parameter sets of a Vorle brush, as its set-up makes them, for the older preset tests.

#include "core/parameter_enum_target.h"
#include "core/parameter_types.h"
#include "model/brushes/brush_vorle_parameter_ids.h"
#include "model/frames/image_one_frame.h"

namespace vorle_test {

using BrushIds = BrushVorleParameterIds;
using StringIds = StringsParameterIds;

// The two parameter sets of a Vorle brush with the ranges its set-up gives them.
struct VorleParameters {
    VorleParameters()
    {
        brush.Insert(BrushIds::DO_FILL, new ParameterBool(&doFill, BrushIds::DO_FILL, "DO_FILL", false));
        brush.Insert(BrushIds::FADE,
                     new ParameterFloat(&fade, BrushIds::FADE, "FADE", 0.0f, 1000.0f, 0.0f, 10.0f, 0.0f));
        // The last number is the starting value and matches the field's own initialiser: 5 for
        // detail, 3 for step, 10 for parts.
        brush.Insert(BrushIds::DETAIL, new ParameterInt(&detail, BrushIds::DETAIL, "DETAIL", 1, 20, 5));
        brush.Insert(BrushIds::OPACITY, new ParameterFloat(&opacity, BrushIds::OPACITY, "OPACITY", 0.0f,
                                                           1000.0f, 0.0f, 1.0f, 1.0f));
        brush.Insert(BrushIds::USE_SPLINES,
                     new ParameterBool(&splines, BrushIds::USE_SPLINES, "USE_SPLINES", false));
        brush.Insert(BrushIds::STEP, new ParameterInt(&step, BrushIds::STEP, "STEP", 1, 100, 3));
        brush.Insert(
            BrushIds::USE_ANTI_ALIASING,
            new ParameterBool(&antiAliasing, BrushIds::USE_ANTI_ALIASING, "USE_ANTI_ALIASING", true));
        brush.Insert(BrushIds::BLENDING_MODE,
                     new ParameterEnumTarget<ImageOneFrameMixMode::Enum>(
                         &mixMode, BrushIds::BLENDING_MODE, "BLENDING_MODE", ImageOneFrameMixMode::DEFAULT));
        strings.Insert(StringIds::MOUSE_FOLLOW_MODE, new ParameterEnumTarget<StringsMouseFollowMode::Enum>(
                                                         &follow, StringIds::MOUSE_FOLLOW_MODE,
                                                         "MOUSE_FOLLOW_MODE", StringsMouseFollowMode::NONE));
        strings.Insert(StringIds::PART_NUM,
                       new ParameterInt(&parts, StringIds::PART_NUM, "PART_NUM", 1, 200, 10));
        const StringIds::Enum floats[] = {StringIds::NORM_LEN, StringIds::VEL_INF, StringIds::SLOW_1,
                                          StringIds::MASS_1,   StringIds::MASS_2,  StringIds::DIST_Z,
                                          StringIds::RANDD};
        // floats[i] pairs with floatValues[i], so DIST_Z at index 5 uses floatValues[5]. A further
        // id needs the list, the bound 7 and the field enlarged together. These parameters share
        // the name "F", so only the id tells them apart.
        for (size_t i = 0; i < 7; ++i)
            strings.Insert(floats[i], new ParameterFloat(&floatValues[i], floats[i], "F", 0.0f, 1000.0f, 0.0f,
                                                         1.0f, 0.5f));
    }
    // The pointers lead into this object and are valid only while it lives.
    BrushVorleParameterSets Sets() { return {&brush, &strings}; }
    int Step() { return brush.GetInt(BrushIds::STEP)->GetValue(); }
    int Detail() { return brush.GetInt(BrushIds::DETAIL)->GetValue(); }
    bool Bool(BrushIds::Enum id) { return brush.GetBool(id)->GetValue(); }
    float Fade() { return brush.GetFloat(BrushIds::FADE)->GetValue(); }
    float Opacity() { return brush.GetFloat(BrushIds::OPACITY)->GetValue(); }
    ParameterFloat* Float(StringIds::Enum id) { return strings.GetFloat(id); }

    bool doFill = false, splines = false, antiAliasing = true;
    float fade = 0, opacity = 1;
    int detail = 5, step = 3, parts = 10;
    ImageOneFrameMixMode::Enum mixMode = ImageOneFrameMixMode::DEFAULT;
    StringsMouseFollowMode::Enum follow = StringsMouseFollowMode::NONE;
    float floatValues[7] = {};
    // Declared after the values, so both sets are destroyed before the fields whose addresses
    // their parameters hold.
    Parameters<BrushIds::Enum> brush;
    Parameters<StringIds::Enum> strings;
};

} // namespace vorle_test
