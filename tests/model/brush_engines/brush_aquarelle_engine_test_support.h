/*
 * Supplies the aquarelle engine tests with a tool and a brush whose settings are plain public
 * fields, with simple shape and texture images, and with helpers that run the dab sequence and
 * measure layers. A test calls prepare_prerender once to load the images, then stamp_dab for each
 * dab; the line box this leaves in the prerender engine is what paint_params turns into a paint
 * record. The helpers keep no state of their own, so the order of calls shows in the engine passed
 * in.
 */
#pragma once

#include "model/brush_engines/brush_aquarelle_engine.h"
#include "model/brush_engines/brush_aquarelle_prerend_engine.h"
#include "model/brushes/brush.h"
#include "model/brushes/tool_painter_interface.h"
#include "model/fluid/fluid.h"
#include "model/fluid/fluid_engine.h"

#include <QImage>
#include <QPainter>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

namespace aquarelle_test {

// An aquarelle tool as far as the engines and the manager see it.
class TestAquarelleTool : public Tool, public BrushAquarelleEngineClient {
public:
    explicit TestAquarelleTool(ToolId::Enum id) : Tool(id) {}

    ToolId::Enum GetEngineToolId() const override { return mToolId; }
    const BrushPresetAquarelle::Params& GetEnginePresetParams() const override { return params; }
    // An id that was not set reads as false, and find is used so that reading does not add it to
    // the map. The float and enum readers fall back to 0 in the same way.
    bool ReadEngineBool(int id) const override
    {
        const auto it = bools.find(id);
        return it != bools.end() && it->second;
    }
    float ReadEngineFloat(int id) const override
    {
        const auto it = floats.find(id);
        return it == floats.end() ? 0.0f : it->second;
    }
    int ReadEngineEnum(int id) const override
    {
        const auto it = enums.find(id);
        return it == enums.end() ? 0 : it->second;
    }
    // Logs the tool's id for each bool written, even if the value stays the same. Enum writes are
    // stored without an entry in the log.
    void WriteEngineBool(int id, bool value) override
    {
        bools[id] = value;
        writes.push_back(mToolId);
    }
    void WriteEngineEnum(int id, int value) override { enums[id] = value; }
    // Records the pointers without owning them; they are valid as long as the engines of the test
    // are.
    void SetEngines(FluidEngine* f, BrushAquarellePrerendEngine* p, BrushAquarelleEngine_Base* e) override
    {
        fluidEngine = f;
        prerendEngine = p;
        engine = e;
    }

    BrushPresetAquarelle::Params params;
    std::map<int, bool> bools;
    std::map<int, float> floats;
    std::map<int, int> enums;
    std::vector<ToolId::Enum> writes;
    FluidEngine* fluidEngine = nullptr;
    BrushAquarellePrerendEngine* prerendEngine = nullptr;
    BrushAquarelleEngine_Base* engine = nullptr;
};

// A brush of a tool id (for the manager's current-brush paths).
class TestAquarelleBrush : public Brush, public BrushAquarelleEngineClient {
public:
    explicit TestAquarelleBrush(ToolId::Enum id) : Brush(id, nullptr, 64, 64) {}
    void UpdateParameterTargets() override {}
    void UpdateInternal(const AffineTransformMapper&) override {}
    ToolId::Enum GetEngineToolId() const override { return mToolId; }
    const BrushPresetAquarelle::Params& GetEnginePresetParams() const override { return params; }
    bool ReadEngineBool(int id) const override
    {
        const auto it = bools.find(id);
        return it != bools.end() && it->second;
    }
    // Unlike the test tool, the brush stores bools alone: floats and enums read as 0, and enum
    // writes and engine pointers are dropped.
    float ReadEngineFloat(int) const override { return 0.0f; }
    int ReadEngineEnum(int) const override { return 0; }
    void WriteEngineBool(int id, bool value) override { bools[id] = value; }
    void WriteEngineEnum(int, int) override {}
    void SetEngines(FluidEngine*, BrushAquarellePrerendEngine*, BrushAquarelleEngine_Base*) override {}
    BrushPresetAquarelle::Params params;
    std::map<int, bool> bools;
};

// Hands out no canvas, so it suits just those paths that never use one.
class TestPainter : public ToolPainterInterface {
public:
    Canvas* GetCanvas() override { return nullptr; }
};

// A white disc on transparent: the dab shape.
inline QImage disc_shape()
{
    QImage image(128, 128, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::white);
    // Without a pen the disc ends exactly at the image's edge; an outline would be drawn across it
    // and change the shape's rim.
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(0, 0, 128, 128));
    return image;
}

// A uniform texture gives the same grain at each cell, so differences within a dab come from its
// shape.
inline QImage white_texture()
{
    QImage image(512, 512, QImage::Format_ARGB32);
    image.fill(Qt::white);
    return image;
}

// Half the diagonal of a square with half side radius, so the square still fits when it is turned.
// The result is rounded to the nearest cell: 10 gives 14, 3.6 gives 5. Radii are expected to be
// zero or more.
inline int half_diagonal(float radius)
{
    return int(std::sqrt(radius * radius + radius * radius) + 0.5f);
}

// The brush's per-dab sequence on a prerender engine: shape at size, the dab, its line stamp.
inline void stamp_dab(BrushAquarellePrerendEngine& prerend, float cx, float cy, float radius, int index,
                      float ox, float oy, int mode, float opacity = 1.0f, float paintLimit = 1500.0f,
                      float paperInfluence = 0.0f)
{
    BrushPresetAquarelle::Params params;
    // The shape must be scaled before the dab is computed from it, and the dab computed before
    // BrushLine stamps it. Passing true twice recomputes mask and look for each dab, so no result
    // is carried over.
    prerend.SetShape(half_diagonal(radius));
    BrushAquarellePrerendEngine::ComputeMask_Parameters mask;
    mask.size = radius;
    mask.extent = radius;
    BrushAquarellePrerendEngine::ComputeLook_Parameters look;
    look.extent = radius;
    look.opacity = opacity;
    prerend.ComputeBrushOne(true, true, mask, look, params);
    BrushAquarellePrerendEngine::BrushLine_Parameters line;
    line.mode = mode;
    line.extent = radius;
    line.index = index;
    line.x = cx;
    line.y = cy;
    // Both positions are truncated before the subtraction, giving whole cells from the dab to the
    // line's origin. A dab at 90 on a line begun at 100 has offset 10 and lands at 256 - 10 = 246.
    line.offsetX = int(ox) - int(cx);
    line.offsetY = int(oy) - int(cy);
    line.paintLimit = paintLimit;
    line.paperInfluence = paperInfluence;
    prerend.BrushLine(line);
}

// Comes before the first stamp_dab, which rescales the shape but never touches the texture. Grain
// scale 1 without the window fills the whole texture buffer.
inline void prepare_prerender(BrushAquarellePrerendEngine& prerend, float radius)
{
    prerend.SetShapeImage(disc_shape(), half_diagonal(radius));
    prerend.SetTextureImage(white_texture(), half_diagonal(radius), 1.0f, false);
}

// A paint record for a line whose origin is (ox, oy) in grid cells, with the dab box of the line.
inline BrushAquarellePaintEngine::DrawParams paint_params(const BrushAquarellePrerendEngine& prerend,
                                                          const FluidEngine& fe, int ox, int oy, float size)
{
    BrushAquarellePaintEngine::DrawParams p;
    p.x = ox;
    p.y = oy;
    p.colorR = 200;
    p.colorG = 40;
    p.colorB = 30;
    p.size = size;
    p.opacity = 0.5f;
    p.addWater = 0.3f;
    p.water = 1.0f;
    p.structureRate = 0.1f;
    p.structureLimit = 1000.0f;
    p.wetMode = 1;
    p.loadingType = LoadingType::NORMAL;
    p.keepRatio = 1.0f;
    // The line box is in buffer cells with the origin at 256, while the record counts from the
    // origin: 252..260 becomes -4..4. The box has to be read after the last stamp.
    p.boxX0 = prerend.mLineBox.x0 - 256;
    p.boxY0 = prerend.mLineBox.y0 - 256;
    p.boxX1 = prerend.mLineBox.x1 - 256;
    p.boxY1 = prerend.mLineBox.y1 - 256;
    // The clip starts as the full box and is then narrowed for the grid; the box itself keeps the
    // size of the line.
    p.clipX0 = p.boxX0;
    p.clipY0 = p.boxY0;
    p.clipX1 = p.boxX1;
    p.clipY1 = p.boxY1;
    engine_clip_relative(fe, p.x, p.y, p.clipX0, p.clipY0, p.clipX1, p.clipY1);
    return p;
}

// Sum of a float layer over the canvas cells.
inline double canvas_sum(FluidEngine& fe, FluidEngine_LayerType::Enum type)
{
    const EngineFloatLayer layer = engine_float_layer(&fe, type, 0);
    double sum = 0.0;
    for (int y = 0; y < fe.mHeight; ++y)
        for (int x = 0; x < fe.mWidth; ++x)
            sum += layer[std::int64_t(y + fe.mBorder[2]) * fe.mGridWidth + x + fe.mBorder[0]];
    return sum;
}

// Goes over the whole grid, border included, unlike canvas_sum. A dab that wrongly marks border
// cells therefore raises the count.
inline std::int64_t count_nonzero(FluidEngine& fe, FluidEngine_LayerType::Enum type)
{
    const EngineByteLayer layer = engine_byte_layer(&fe, type, 0);
    std::int64_t n = 0;
    for (std::int64_t i = 0; i < std::int64_t(fe.mGridWidth) * fe.mGridHeight; ++i)
        n += layer.Get(i) != 0.0f ? 1 : 0;
    return n;
}

} // namespace aquarelle_test
