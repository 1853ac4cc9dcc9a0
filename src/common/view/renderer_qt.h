#pragma once

#include "view/renderer.h"

class QPainter;
class QPainterPath;

// The renderer over a QPainter. Neither the painter nor the path belongs to it; without them the drawing
// operations draw nothing.
class RendererQt : public Renderer {
public:
    RendererQt() = default;
    ~RendererQt() override = default;

    void Begin() override;
    // Each value truncated toward zero: left x, top y, width w, height h.
    void DrawRects(float x, float y, float w, float h) override;
    // One round point of width 1 per entry, each in its own colour; the last pen stays set.
    void DrawPoints(const ColoredPoints& points) override;
    void SetPenColor(unsigned char r, unsigned char g, unsigned char b, unsigned char a) override;
    int GetDesktopWidth() override;
    int GetDesktopHeight() override;
    int GetDevicePixelRatio() override;
    int GetMaxSize() override;

    // Adds the points to the path (which keeps what it held) and draws the whole path.
    void DrawPolyline(const std::vector<Coord2d<int>>& points);

    QPainter* painter = nullptr;
    QPainterPath* path = nullptr;
};
