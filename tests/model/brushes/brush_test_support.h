/*
 * Lets brushes and the tool manager run without a real painter or window. TestPainter answers
 * queries from public fields that a test sets, and records what it is told in vectors and counters
 * that the test reads afterwards. Its events run at once unless queueEvents is set; then they wait
 * for RunEvents, so a test can look at the state between a request and its execution. run_stroke
 * drives a whole stroke, and the image helpers compare or check the pixels it leaves.
 */
#pragma once

// A small stand-in for the painter (its canvas, document, palette, colour handler and event queue) and a
// stroke driver, shared by the brush and tool tests.

#include "core/affine_transform_mapper.h"
#include "model/brushes/brush.h"
#include "model/brushes/tool_painter_interface.h"
#include "model/colors/gradient.h"
#include "model/colors/paint_color_source.h"
#include "model/image/image.h"
#include "model/layers/canvas.h"
#include "model/mouse.h"
#include "model/painter_interface.h"

#include <functional>
#include <memory>
#include <vector>

namespace brush_test {

class TestColors : public PaintColorSource {
public:
    ColorA<unsigned char> GetCurrentColor() const override { return color; }
    bool IsGradientUsed() const override { return useGradient; }

    ColorA<unsigned char> color; // straight b, g, r, a
    bool useGradient = false;
};

class TestPainter : public PainterQtInterface, public ToolPainterInterface {
public:
    TestPainter(int width, int height) : canvas(float(width), float(height), QStringLiteral("test")) {}

    Canvas* GetCanvas() override { return &canvas; }
    LayerManager* GetLayerManager() override { return layers; }
    Fluid* GetFluid() override { return fluid; }
    PaintColorSource* GetPalette() override { return &colors; }
    ToolManager* GetToolManager() override { return toolManager; }
    bool IsArtworkReady() override { return artworkReady; }
    void ExecuteInPainterThread(const std::function<void()>& function, const char*) override { function(); }
    void PushToEventsBuffer(int type, const std::function<void()>& function) override
    {
        // Noted at the push, not at the run, so eventTypes also covers events still waiting.
        eventTypes.push_back(type);
        if (queueEvents)
            queued.push_back(function);
        else
            function();
    }
    void RunEvents()
    {
        // The list is moved aside first: an event may push another, which then waits for the next
        // RunEvents instead of growing the vector being walked. A moved-from vector has no
        // guaranteed content, hence the clear.
        auto events = std::move(queued);
        queued.clear();
        for (auto& e : events)
            e();
    }
    // Only noted: colors.color keeps its value, so GetPalette goes on giving the old colour.
    void SetCurrentColor(const QColor& color) override { currentColors.push_back(color); }
    void EmitColorClicked(const QColor& color) override { clickedColors.push_back(color); }
    const Gradient* GetGradient() override { return gradient.get(); }
    bool IsWaterShown() override { return water; }
    void SetWaterShown(bool on) override
    {
        water = on;
        ++waterSets;
    }
    int GetDpi() override { return dpi; }
    void AddDpiCallback(const std::function<void(int, int)>& function) override
    {
        dpiCallbacks.push_back(function);
    }

    Canvas canvas;
    // This pointer and the two below are not owned, and stay null until a test sets them.
    LayerManager* layers = nullptr;
    Fluid* fluid = nullptr;
    ToolManager* toolManager = nullptr;
    TestColors colors;
    std::unique_ptr<Gradient> gradient;
    bool artworkReady = true;
    bool queueEvents = false;
    std::vector<std::function<void()>> queued;
    std::vector<int> eventTypes;
    std::vector<QColor> currentColors;
    std::vector<QColor> clickedColors;
    bool water = false;
    int waterSets = 0;
    int dpi = 96;
    std::vector<std::function<void(int, int)>> dpiCallbacks;
};

struct StrokePoint {
    float x;
    float y;
    float pressure;
};

// Press at the first point, one Update pass per point (the pointer moved there first), release, and one
// more pass so that the stroke end is announced.
inline void run_stroke(Brush& brush, Mouse& mouse, const std::vector<StrokePoint>& points)
{
    const AffineTransformMapper mapper;
    if (points.empty())
        return;
    // The mouse must be the one the brush was built with: later moves are not passed to the brush,
    // which can see them only through that pointer.
    mouse.Press(Coord2d<float>(points[0].x, points[0].y));
    brush.StartDrawing();
    brush.MousePress(mouse);
    brush.SetPressure(points[0].pressure);
    brush.Update(mapper);
    for (std::size_t i = 1; i < points.size(); ++i) {
        mouse.Move(Coord2d<float>(points[i].x, points[i].y));
        brush.SetPressure(points[i].pressure);
        brush.Update(mapper);
    }
    brush.MouseRelease();
    brush.Update(mapper);
}

// The box of the pixels that differ between two images of one size.
inline BoundingBox<int> changed_box(const Image& a, const Image& b)
{
    // Stays empty when nothing differs. The index uses the width of a for both images, so b must
    // have the same size.
    BoundingBox<int> box;
    for (int y = 0; y < a.GetHeight(); ++y)
        for (int x = 0; x < a.GetWidth(); ++x) {
            const std::size_t i = std::size_t(y) * std::size_t(a.GetWidth()) + std::size_t(x);
            if (a.GetColors()[i] != b.GetColors()[i])
                box.Add(x, y);
        }
    return box;
}

inline void fill_image(Image& image, ColorAPremul color)
{
    for (int i = 0; i < image.GetPixelCount(); ++i)
        image.GetColors()[i] = color;
}

inline bool all_valid(const Image& image)
{
    for (int i = 0; i < image.GetPixelCount(); ++i) {
        const ColorAPremul c = image.GetColors()[i];
        // A premultiplied channel cannot exceed its alpha: r = 10 with a = 5 fails, and a fully
        // transparent pixel must be all zero.
        if (c.r > c.a || c.g > c.a || c.b > c.a)
            return false;
    }
    return true;
}

} // namespace brush_test
