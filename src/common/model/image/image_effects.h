#pragma once

#include "core/color_a.h"
#include "core/range_map.h"

class Image;

// Effects that change an image in place. The blur keeps its work buffers between calls (a live preview
// runs it again and again); the Finish operations release them. Calls come from one thread at a time;
// blur and glow share their rows and columns among the OpenMP threads, with the same bytes for any
// number of them. None of them reports a change: the caller refreshes the layer.
class ImageEffects {
public:
    static constexpr int kMaxRadius = 50;

    // A two-pass box blur with a window of 2 * radius + 1 (radius clamped to 50), edge pixels repeated. A
    // null image releases the work buffers; a radius below 1 does nothing.
    static void FastBlur(Image* image, int radius);
    // Adds a twice-blurred copy amplified by strength (at least 0), saturating at 255. A null image does
    // what FinishGlow does.
    static void Glow(Image* image, float strength, int radius);
    static void FinishFastBlur();
    static void FinishGlow();
    // Adds a colour rising from nothing at the first pixel to colour x alpha / 255 at the last.
    static void AddColorRamp(Image* image, ColorA<unsigned char> color);
};

// The slider maps of the blur and glow dialogs: 0..100 to a glow strength of 0..1.5 and to a radius of
// 0..50.
class EffectRangeMaps {
public:
    static EffectRangeMaps& Instance();

    const RangeMapLinear& GetStrengthMap() const { return mStrength; }
    const RangeMapLinear& GetRadiusMap() const { return mRadius; }

private:
    EffectRangeMaps();
    RangeMapLinear mStrength;
    RangeMapLinear mRadius;
};
