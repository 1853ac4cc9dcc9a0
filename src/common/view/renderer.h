#pragma once

#include "core/color_a.h"
#include "core/coord2d.h"

#include <vector>

// Points with one colour each, drawn by Renderer::DrawPoints.
struct ColoredPoints {
    std::vector<Coord2d<float>> points;
    std::vector<ColorA<unsigned char>> colors;
    int count = 0;
};

// The drawing back end of the canvas view. The canvas widget owns the one instance, keeps width and
// height equal to its own size and hands it to the painter core.
class Renderer {
public:
    virtual ~Renderer() = default;

    virtual void Begin() = 0;
    virtual void DrawRects(float x, float y, float w, float h) = 0;
    virtual void DrawPoints(const ColoredPoints& points) = 0;
    virtual void ReservedA() {}
    virtual void SetPenColor(unsigned char r, unsigned char g, unsigned char b, unsigned char a) = 0;
    virtual int GetDesktopWidth() = 0;
    virtual int GetDesktopHeight() = 0;
    virtual int GetDevicePixelRatio() = 0;
    virtual int GetMaxSize() = 0;
    virtual void ReservedB() {}

    int width = 0;
    int height = 0;
};
