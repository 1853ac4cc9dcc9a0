#pragma once

// A small painter for the watercolour brushes: a fluid with the real engine sets, the brush manager
// and every watercolour tool as the painter's set-up creates them, and a stroke driver that turns
// scripted pointer samples into main-loop passes.

#include "core/affine_transform_mapper.h"
#include "core/settings.h"
#include "fixed_brush_preset.h"
#include "model/brush_engines/brush_aquarelle_prerend_engine.h"
#include "model/brushes/brush_aquarelle_blend.h"
#include "model/brushes/brush_aquarelle_blow.h"
#include "model/brushes/brush_aquarelle_dry.h"
#include "model/brushes/brush_aquarelle_eraser.h"
#include "model/brushes/brush_aquarelle_paint.h"
#include "model/brushes/brush_aquarelle_smudge.h"
#include "model/brushes/brush_aquarelle_wet.h"
#include "model/brushes/tool_painter_interface.h"
#include "model/colors/paint_color_source.h"
#include "model/fluid/fluid.h"
#include "model/fluid/fluid_engine.h"
#include "model/image/image.h"
#include "model/mouse.h"
#include "painter/brush_manager_aquarelle.h"

#include <QImage>

#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

namespace aquarelle_brush_test {

class Colors : public PaintColorSource {
public:
    ColorA<unsigned char> GetCurrentColor() const override { return color; }
    ColorA<unsigned char> color{160, 70, 30, 255}; // b, g, r, a: a deep blue
};

class Painter : public ToolPainterInterface {
public:
    Canvas* GetCanvas() override { return nullptr; }
};

// A soft round dab shape and an even grain.
inline QImage soft_disc_shape()
{
    return soft_disc_brush_shape();
}

inline QImage even_texture()
{
    return even_brush_texture();
}

// One pointer sample of a scripted stroke: canvas position, pen pressure (negative: a mouse) and time.
struct PointerSample {
    float x = 0.0f;
    float y = 0.0f;
    float pressure = -1.0f;
    int timeMs = 0;
};

// Sets the sampler's two settings for the rest of the test.
inline void set_sampler_settings(int lazy, int sensitivity = 4)
{
    Settings s;
    s.beginGroup("tools");
    s.setValue("lazy_mouse_strength", lazy);
    s.endGroup();
    s.beginGroup("tablet");
    s.setValue("pen_pressure_sensitivity_idx", sensitivity);
    s.endGroup();
}

struct Rig {
    int width;
    int height;
    Painter painter;
    Colors colors;
    Mouse mouse;
    Fluid fluid;
    Image layer;
    Image rendered;
    std::vector<float> structure;
    // The tools outlive the manager, which detaches them when it goes.
    std::unique_ptr<BrushAquarelleSmudge> smudge;
    std::vector<std::unique_ptr<BrushAquarellePaintInterface>> paints;
    std::unique_ptr<BrushAquarelleEraser> eraser;
    std::unique_ptr<BrushAquarelleBlend> blend;
    std::unique_ptr<BrushAquarelleBlow> blow;
    std::unique_ptr<BrushAquarelleWet> wet;
    std::unique_ptr<BrushAquarelleDry> dry;
    std::unique_ptr<BrushManagerAquarelle> manager;
    AffineTransformMapper mapper;
    // Each pass of a stroke ends with the fluid's render-only update, as the painter's main loop runs
    // it while a brush draws; off, a stroke runs no fluid update at all.
    bool renderEachPass = false;

    Rig(int w, int h, EngineType::Enum type = EngineType::CPP)
        : width(w), height(h), layer(w, h), rendered(w, h), structure(std::size_t(w) * std::size_t(h), 0.0f)
    {
        smudge = std::make_unique<BrushAquarelleSmudge>(&mouse, w, h, &colors);
        paints.push_back(std::make_unique<BrushAquarellePaintWatercolor>(&mouse, w, h, &colors));
        paints.push_back(std::make_unique<BrushAquarellePaintAcrylic>(&mouse, w, h, &colors));
        paints.push_back(std::make_unique<BrushAquarellePaintInk>(&mouse, w, h, &colors));
        paints.push_back(std::make_unique<BrushAquarellePaintPencil>(&mouse, w, h, &colors));
        paints.push_back(std::make_unique<BrushAquarellePaintPastel>(&mouse, w, h, &colors));
        paints.push_back(std::make_unique<BrushAquarellePaintMarker>(&mouse, w, h, &colors));
        paints.push_back(std::make_unique<BrushAquarellePaintAirbrush>(&mouse, w, h, &colors));
        for (auto& p : paints) {
            p->CreateParameters();
            p->mSmudgeTool = smudge.get();
        }
        eraser = std::make_unique<BrushAquarelleEraser>(&mouse, w, h, &colors);
        blend = std::make_unique<BrushAquarelleBlend>(&mouse, w, h, &colors);
        blow = std::make_unique<BrushAquarelleBlow>(&mouse, w, h, &colors);
        wet = std::make_unique<BrushAquarelleWet>(&mouse, w, h, &colors);
        wet->mSmudgeTool = smudge.get();
        dry = std::make_unique<BrushAquarelleDry>(&mouse, w, h, &colors);

        manager = std::make_unique<BrushManagerAquarelle>(w, h, &painter);
        manager->mpFluid = &fluid;
        for (BrushAquarelle* b : All())
            manager->AddTool(b->GetToolId(), b);
        manager->SetEngineType(type, false);
        fluid.SetTarget(&rendered, structure.data());
        for (BrushAquarelle* b : All())
            b->SetLayerImage(&layer);
    }

    // The brushes' values as they stand, without the engine set's calibration (for the formulas).
    void ClearCalibration()
    {
        for (BrushAquarelle* b : All())
            b->SetEngineCalibration(BrushEngineCalibration());
    }

    std::vector<BrushAquarelle*> All() const
    {
        std::vector<BrushAquarelle*> all{smudge.get()};
        for (const auto& p : paints)
            all.push_back(p.get());
        for (BrushAquarelle* b :
             std::vector<BrushAquarelle*>{eraser.get(), blend.get(), blow.get(), wet.get(), dry.get()})
            all.push_back(b);
        return all;
    }

    BrushAquarellePaintInterface& Paint(ToolId::Enum id)
    {
        return *paints[std::size_t(id - ToolId::AQUARELLE_PAINT_WATERCOLOR)];
    }

    FluidEngine& Engine() const { return *fluid.GetEngine(); }

    void ApplyPreset(BrushAquarelle& brush, BrushAquarellePresetParams params = BrushAquarellePresetParams())
    {
        brush.SetBrushPreset(BrushAquarellePreset(params, soft_disc_shape(), even_texture()));
    }

    void MoveTo(const PointerSample& s)
    {
        mouse.Update(Coord2d<float>(s.x, s.y), Mouse::TimePoint(std::chrono::milliseconds(s.timeMs)));
    }

    // Press at the first sample, one main-loop pass per sample, release after the last; then passes
    // with a still pointer until the stroke has ended (the tail of a mouse stroke).
    void Stroke(BrushAquarelle& brush, const std::vector<PointerSample>& samples, bool release = true)
    {
        if (samples.empty())
            return;
        MoveTo(samples.front());
        mouse.Press(Coord2d<float>(samples.front().x, samples.front().y));
        brush.StartDrawing();
        brush.MousePress(mouse);
        for (std::size_t i = 1; i < samples.size(); ++i) {
            MoveTo(samples[i]);
            if (samples[i].pressure >= 0.0f || std::isnan(samples[i].pressure))
                brush.SetPressure(samples[i].pressure);
            Pass(brush);
        }
        if (!release)
            return;
        brush.MouseRelease();
        for (int i = 0; i < 50 && brush.IsDrawing(); ++i) {
            mouse.Refresh();
            Pass(brush);
        }
    }

    void Pass(BrushAquarelle& brush)
    {
        brush.Update(mapper);
        if (renderEachPass)
            fluid.UpdateAndRender(FluidStepMode::RenderOnly);
    }

    // Simulation steps with rendering into the canvas image.
    void Steps(int n)
    {
        for (int i = 0; i < n; ++i)
            fluid.UpdateAndRender(FluidStepMode::Normal);
    }

    // The rendered canvas over white paper.
    QImage Picture() const
    {
        QImage out(rendered.GetWidth(), rendered.GetHeight(), QImage::Format_RGB32);
        const unsigned char* p = rendered.GetPixels();
        for (int y = 0; y < rendered.GetHeight(); ++y)
            for (int x = 0; x < rendered.GetWidth(); ++x) {
                const unsigned char* px = p + (std::int64_t(y) * rendered.GetWidth() + x) * 4;
                const int a = px[3];
                out.setPixel(x, y, qRgb(px[2] + 255 - a, px[1] + 255 - a, px[0] + 255 - a));
            }
        return out;
    }

    // Sum of a float layer over a canvas rectangle (inclusive), and whether the whole grid is finite.
    double Sum(FluidEngine_LayerType::Enum type, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1) const
    {
        FluidEngine& e = Engine();
        // Paint an engine keeps on the GPU is read back first, as for any reader outside its step.
        e.FlushPendingPaint();
        if (x1 < 0)
            x1 = e.mWidth - 1;
        if (y1 < 0)
            y1 = e.mHeight - 1;
        const EngineFloatLayer l = engine_float_layer(&e, type, 0);
        double sum = 0.0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                sum += l[std::int64_t(y + e.mBorder[2]) * e.mGridWidth + x + e.mBorder[0]];
        return sum;
    }
    bool AllFinite(FluidEngine_LayerType::Enum type) const
    {
        FluidEngine& e = Engine();
        const EngineFloatLayer l = engine_float_layer(&e, type, 0);
        for (std::int64_t i = 0; i < std::int64_t(e.mGridWidth) * e.mGridHeight; ++i)
            if (!std::isfinite(l[i]))
                return false;
        return true;
    }
    // Sum over the grid's border ring, outside the canvas.
    double BorderSum(FluidEngine_LayerType::Enum type) const
    {
        FluidEngine& e = Engine();
        const EngineFloatLayer l = engine_float_layer(&e, type, 0);
        double sum = 0.0;
        for (int y = 0; y < e.mGridHeight; ++y)
            for (int x = 0; x < e.mGridWidth; ++x) {
                const int cx = x - e.mBorder[0], cy = y - e.mBorder[2];
                if (cx < 0 || cy < 0 || cx >= e.mWidth || cy >= e.mHeight)
                    sum += std::fabs(l[std::int64_t(y) * e.mGridWidth + x]);
            }
        return sum;
    }
};

// A curve with a pressure ramp: a quarter of a sine wave across the canvas, 6 px per pass.
inline std::vector<PointerSample> ramp_curve(float x0, float y0, float length, float amplitude, float p0,
                                             float p1, int count = 40)
{
    std::vector<PointerSample> s;
    for (int i = 0; i < count; ++i) {
        const float t = float(i) / float(count - 1);
        PointerSample p;
        p.x = x0 + length * t;
        p.y = y0 + amplitude * std::sin(3.14159265f * t);
        p.pressure = p0 + (p1 - p0) * t;
        p.timeMs = i * 33;
        s.push_back(p);
    }
    return s;
}

inline std::vector<PointerSample> straight(float x0, float y0, float x1, float y1, int count, float pressure)
{
    std::vector<PointerSample> s;
    for (int i = 0; i < count; ++i) {
        const float t = float(i) / float(count - 1);
        s.push_back(PointerSample{x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, pressure, i * 33});
    }
    return s;
}

} // namespace aquarelle_brush_test
