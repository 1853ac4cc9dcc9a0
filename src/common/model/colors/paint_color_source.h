#pragma once

#include "core/color_a.h"

// What the brushes read of the palette: the colour to paint with now (straight, not premultiplied) and
// whether painting takes its colours from the gradient. The painter's palette provides it.
class PaintColorSource {
public:
    virtual ~PaintColorSource() = default;
    virtual ColorA<unsigned char> GetCurrentColor() const = 0;
    virtual bool IsGradientUsed() const { return false; }
};
