#pragma once

#include "core/color_a.h"

#include <vector>

// The painter's colour palette as the frame buffers see it: a strip of display colours (blue, green,
// red, alpha) that colour ramps are read from, and the palette's non-linear re-mapping of a strip.
// The colour subsystem builds its palettes, colour sets and settings on top of this.
class Palette {
public:
    static constexpr int kStripLength = 3200;

    // A strip of kStripLength entries running from opaque white to opaque black.
    Palette();

    const std::vector<ColorA<unsigned char>>& GetColorStrip() const { return mColorStrip; }
    void SetColorStrip(std::vector<ColorA<unsigned char>> strip) { mColorStrip = std::move(strip); }

    // Re-maps the strip in place by the palette's non-linear settings; a palette without such settings
    // leaves it as it is.
    void ApplyNonlinearity(std::vector<ColorA<unsigned char>>& strip) const;

private:
    std::vector<ColorA<unsigned char>> mColorStrip;
};
