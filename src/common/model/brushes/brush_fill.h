#pragma once

#include "model/brushes/brush.h"

#include <atomic>

class ToolPainterInterface;

// The fill tool: a press fills the whole image of the current layer at once, with the palette's current
// colour or, when the palette uses its gradient, with the current gradient laid across the layer. Not a
// flood fill: the pointer position only starts it. The fill happens in the first pass after the press,
// which also ends the stroke.
class BrushFill : public Brush {
public:
    BrushFill(const Mouse* mouse, int width, int height, ToolPainterInterface* painter);
    ~BrushFill() override;

    void UpdateParameterTargets() override {}
    void UpdateInternal(const AffineTransformMapper& mapper) override;

    ToolPainterInterface* mPainter;
    // Gradient direction: along x (every column one colour) or along y (every row one colour).
    std::atomic<bool> mHorizontal{false};
};
