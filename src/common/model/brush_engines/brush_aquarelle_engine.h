#pragma once

#include "core/color_a.h"
#include "model/brush_engines/brush_preset_aquarelle_params.h"
#include "model/fluid/fluid_engine.h"
#include "model/tool.h"

#include <QVector3D>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>

class BrushAquarelleEngine_Base;
class BrushAquarellePrerendEngine;

// How a paint tool is loaded with paint at a stroke start.
struct LoadingType {
    enum Enum { EMPTY = 1, FULL = 2, DIRTY = 3, NORMAL = 4 };
};

// Parameter ids of the aquarelle brushes that the engines and the brush manager read or write.
struct BrushAquarelleEngineParameterIds {
    enum Enum {
        PaintMidRatio = 11,
        PaintLoadingType = 14,
        PaintEraseMode = 16,
        BlowMaxLimit = 6,
        DryKeepLayerWet = 6,
        EraserKeepLayerWet = 7,
        SmudgeSmearOnlyWet = 8,
    };
};

// The brush's recent stroke samples: x, y in canvas coordinates and a value the engines do not read.
using BrushStrokePoints = std::deque<QVector3D>;

// What the engines and the brush manager need of the aquarelle tool that drives an engine. The
// aquarelle brushes implement it; the engines hold it as their brush.
// The factors an engine set applies to the values that set how much paint a brush lays. The engine
// kinds keep their own deposit rules, and the same values lay several times more paint on the plain
// engine than on the SIMD one (whose deposit takes the paper term off the dab first); presets and tool
// values are written for one engine-neutral brush, and each set scales them to look the same.
struct BrushEngineCalibration {
    float splatOpacity = 1.0f;
    // The tool's PRESSURE (the look of every dab), kept at most 1.
    float pressure = 1.0f;
    // ADD_WATER and the structure rate of a wash.
    float water = 1.0f;
    float structureRate = 1.0f;

    bool operator==(const BrushEngineCalibration& o) const
    {
        return splatOpacity == o.splatOpacity && pressure == o.pressure && water == o.water &&
               structureRate == o.structureRate;
    }
};

class BrushAquarelleEngineClient {
public:
    virtual ~BrushAquarelleEngineClient() = default;

    virtual ToolId::Enum GetEngineToolId() const = 0;
    // The brush's copy of its preset values.
    virtual const BrushPresetAquarelle::Params& GetEnginePresetParams() const = 0;
    // Current value of a parameter of the brush's live set, under the set's lock; false, 0 or 0
    // when the set lacks the id.
    virtual bool ReadEngineBool(int id) const = 0;
    virtual float ReadEngineFloat(int id) const = 0;
    virtual int ReadEngineEnum(int id) const = 0;
    // Stores a value with change notification (erase mode, loading type).
    virtual void WriteEngineBool(int id, bool value) = 0;
    virtual void WriteEngineEnum(int id, int value) = 0;
    // The engine switch hands the tool its set's fluid engine, prerender engine and own engine.
    virtual void SetEngines(FluidEngine* fluidEngine, BrushAquarellePrerendEngine* prerendEngine,
                            BrushAquarelleEngine_Base* engine) = 0;
    // The switch also hands over the set's calibration for this tool.
    virtual void SetEngineCalibration(const BrushEngineCalibration&) {}

    bool IsPaintTool() const { return ToolId::IsAquarellePaint(GetEngineToolId()); }
};

// Engine creation failure.
class BrushAquarelleEngineException : public std::runtime_error {
public:
    explicit BrushAquarelleEngineException(const std::string& text) : std::runtime_error(text) {}
};

// The dab plane: 512 x 512 floats centred on (256, 256), stored in 516 x 516 with row stride 512.
namespace dab_plane {
constexpr int kSide = 512;
constexpr int kCentre = 256;
constexpr int kStride = 512;
constexpr int kAllocSide = 516;
constexpr std::size_t kAllocCount = std::size_t(kAllocSide) * kAllocSide;
// Dab radii beyond this would address cells outside the plane (offsets -256..255) or, with the
// SIMD groups of four, past a row's end.
constexpr int kMaxRadius = 252;
inline std::int64_t Index(int bx, int by)
{
    return std::int64_t(by + kCentre) * kStride + (bx + kCentre);
}
} // namespace dab_plane

// Owned dab plane, 64-byte aligned and zero-filled.
class DabPlane {
public:
    DabPlane();
    ~DabPlane();
    DabPlane(const DabPlane&) = delete;
    DabPlane& operator=(const DabPlane&) = delete;
    float* get() const { return mp; }
    void Fill(float value);

private:
    float* mp = nullptr;
};

// Weight of a pigment amount through the amount-to-opacity table: 0 for amounts at or below 0 and
// NaN (a negative amount must never index before the table), 1 from 3000 on.
inline float engine_weight(float amount)
{
    return fluid_opacity(amount);
}
// Weight of a fraction in 0..1: T[trunc(f * 3000)], T[3000] from 1 on, 0 for f <= 0 and NaN.
inline float engine_weight_fraction(float f)
{
    if (!(f > 0.0f))
        return gAmountToOpacity[0];
    if (f >= 1.0f)
        return gAmountToOpacity[3000];
    const int i = int(f * 3000.0f);
    return gAmountToOpacity[i < 0 ? 0 : (i > 3000 ? 3000 : i)];
}
// The amount of an opacity fraction through the inverse table, the index kept in 0..3000.
inline float engine_amount_of_fraction(float v)
{
    if (!(v > 0.0f))
        return gOpacityToAmount[0];
    const float s = v * 3000.0f;
    const int i = s >= 3000.0f ? 3000 : int(s);
    return gOpacityToAmount[i];
}

// A float layer of any fluid engine: interleaved cells (plain engine) or planes (SIMD engine).
struct EngineFloatLayer {
    float* p = nullptr;
    int stride = 1;
    float& operator[](std::int64_t i) const { return p[i * stride]; }
    explicit operator bool() const { return p != nullptr; }
};
// A byte-like layer (Flow, ChangeMap, Stencils, Paper): bytes on the plain engine, floats or ints
// on others. Reads give the stored value; writes truncate toward zero and, for bytes, saturate.
struct EngineByteLayer {
    void* p = nullptr;
    FluidEngine_CellType::Enum type = FluidEngine_CellType::None;
    float Get(std::int64_t i) const
    {
        switch (type) {
        case FluidEngine_CellType::UInt8:
            return float(static_cast<const std::uint8_t*>(p)[i]);
        case FluidEngine_CellType::Int8:
            return float(static_cast<const std::int8_t*>(p)[i]);
        case FluidEngine_CellType::Int32:
            return float(static_cast<const std::int32_t*>(p)[i]);
        case FluidEngine_CellType::Float:
            return static_cast<const float*>(p)[i];
        default:
            return 0.0f;
        }
    }
    int GetInt(std::int64_t i) const
    {
        switch (type) {
        case FluidEngine_CellType::UInt8:
            return static_cast<const std::uint8_t*>(p)[i];
        case FluidEngine_CellType::Int8:
            return static_cast<const std::int8_t*>(p)[i];
        case FluidEngine_CellType::Int32:
            return static_cast<const std::int32_t*>(p)[i];
        case FluidEngine_CellType::Float: {
            const float v = static_cast<const float*>(p)[i];
            return v >= 2147483520.0f ? 2147483647 : (v > -2147483520.0f ? int(v) : -2147483647);
        }
        default:
            return 0;
        }
    }
    void Set(std::int64_t i, float v) const
    {
        switch (type) {
        case FluidEngine_CellType::UInt8:
            static_cast<std::uint8_t*>(p)[i] = std::uint8_t(v >= 255.0f ? 255 : (v > 0.0f ? int(v) : 0));
            break;
        case FluidEngine_CellType::Int8:
            static_cast<std::int8_t*>(p)[i] = std::int8_t(v >= 127.0f ? 127 : (v > -128.0f ? int(v) : -128));
            break;
        case FluidEngine_CellType::Int32:
            static_cast<std::int32_t*>(p)[i] =
                std::int32_t(v >= 2147483520.0f ? 2147483647 : (v > -2147483520.0f ? int(v) : -2147483647));
            break;
        case FluidEngine_CellType::Float:
            static_cast<float*>(p)[i] = v;
            break;
        default:
            break;
        }
    }
    explicit operator bool() const { return p != nullptr; }
};

EngineFloatLayer engine_float_layer(FluidEngine* engine, FluidEngine_LayerType::Enum type, int hint);
EngineByteLayer engine_byte_layer(FluidEngine* engine, FluidEngine_LayerType::Enum type, int hint);

// The canvas clip of a box relative to (cx, cy): still relative, empty when x0 > x1 or y0 > y1.
void engine_clip_relative(const FluidEngine& engine, int cx, int cy, int& x0, int& y0, int& x1, int& y1);
// Clamps a rectangle in place to the grid less its margins.
void engine_clamp_to_layer(const FluidEngine& engine, int& x0, int& y0, int& x1, int& y1);
// Half away from zero.
inline int engine_round(float v)
{
    return int(v < 0.0f ? v - 0.5f : v + 0.5f);
}
// Newest two stroke samples (elements 3 and 2 of a queue of four) in grid cells; with fewer than two
// samples the direction is zero.
void engine_stroke_direction(const FluidEngine& engine, const BrushStrokePoints* points, int& dx, int& dy);
// A radius kept inside the dab plane's reach; NaN and negatives give 0.
float engine_clamp_radius(float radius);
// The blow drives the wet paint under it: the share `share` (0 to 1) of the pigment settled in the paper of
// wet cell c goes back into its water, its colour mixed into the water's by the amounts, so that the water
// the blow pushes takes it along. The structure layers go alike where the engine has them.
void blow_lifts_settled_pigment(float share, std::int64_t c, const EngineFloatLayer& densA,
                                const EngineFloatLayer (&densRGB)[3], const EngineFloatLayer& midA,
                                const EngineFloatLayer (&midRGB)[3], const EngineFloatLayer* densS = nullptr,
                                const EngineFloatLayer* midS = nullptr);

// The root of every brush engine.
class BrushAquarelleEngine_Base {
public:
    BrushAquarelleEngine_Base(FluidEngine* fluidEngine, BrushAquarellePrerendEngine* prerendEngine)
        : mpFluidEngine(fluidEngine), mpPrerendEngine(prerendEngine)
    {
    }
    virtual ~BrushAquarelleEngine_Base() = default;
    BrushAquarelleEngine_Base(const BrushAquarelleEngine_Base&) = delete;
    BrushAquarelleEngine_Base& operator=(const BrushAquarelleEngine_Base&) = delete;

    BrushAquarelleEngineClient* mpBrush = nullptr;
    FluidEngine* mpFluidEngine = nullptr;
    BrushAquarellePrerendEngine* mpPrerendEngine = nullptr;
};

// The paint engines' interface. Colour planes: 0 R, 1 G, 2 B, 3 spare.
//
// Field names here and in the brushes' per-dab record: colorB/G/R = colour, points = trajectory,
// strokeStart = firstDab, structureRate = structure, wetMode = wetKind, smudge = pressureOpacity,
// kindFactor = stepFactor, midRatioGated = midRatioWet, refill = pickRatio, keepRatio = mixRatio,
// shrinkStructure = relaxStructure, clip* = clampedRect, box* = rect, subSteps/subStepShare =
// steps/invSteps, erase = eraseMode.
class BrushAquarellePaintEngine : public BrushAquarelleEngine_Base {
public:
    struct DrawParams {
        std::int32_t x = 0;
        std::int32_t y = 0;
        float dx = 0.0f;
        float dy = 0.0f;
        std::uint8_t colorB = 0;
        std::uint8_t colorG = 0;
        std::uint8_t colorR = 0;
        const BrushStrokePoints* points = nullptr;
        float size = 0.0f;
        bool strokeStart = false;
        float opacity = 0.0f;
        float addWater = 0.0f;
        float water = 0.0f;
        float force = 0.0f;
        float spread = 0.0f;
        std::int32_t loadingType = LoadingType::NORMAL;
        float structureLimit = 3000.0f;
        float structureRate = 0.0f;
        std::int32_t wetMode = 1;
        float smudge = 0.0f;
        float kindFactor = 1.0f;
        float midRatio = 0.0f;
        float midRatioGated = 0.0f;
        float refill = 0.0f;
        float keepRatio = 1.0f;
        bool shrinkStructure = false;
        std::int32_t clipX0 = 0, clipY0 = 0, clipX1 = -1, clipY1 = -1;
        std::int32_t boxX0 = 0, boxY0 = 0, boxX1 = -1, boxY1 = -1;
        float subSteps = 1.0f;
        float subStepShare = 1.0f;
        bool erase = false;

        // Sub-step k of subSteps: its start cell (sx, sy) and cell (cx, cy), rounded half away from zero.
        // Every engine walks the same cells, so that their strokes can be compared cell for cell.
        void SubStepCells(float k, int& sx, int& sy, int& cx, int& cy) const
        {
            const float N = subSteps;
            const float x0 = float(x) - dx, y0 = float(y) - dy;
            sx = engine_round(x0 + dx * k / N);
            sy = engine_round(y0 + dy * k / N);
            cx = engine_round(x0 + dx * (k + 1.0f) / N);
            cy = engine_round(y0 + dy * (k + 1.0f) / N);
        }
    };

    BrushAquarellePaintEngine(FluidEngine* fluidEngine, BrushAquarellePrerendEngine* prerendEngine)
        : BrushAquarelleEngine_Base(fluidEngine, prerendEngine)
    {
    }
    // Writes 0 into non-null x and y; the live plane of the layer or null.
    virtual float* GetBuffer(int layer, int* x, int* y) = 0;
    virtual void ReleaseBuffer(int layer, float* buffer)
    {
        (void)layer;
        (void)buffer;
    }
    virtual void Draw(DrawParams params) = 0;
    // Whether a line of several dabs deposits what its dabs would one by one. An engine whose deposit
    // saturates on the line's summed strength does not: its brush gathers lines of a fixed count of
    // dabs, so that a stroke does not depend on how the painter's passes cut it into lines.
    virtual bool LineDepositsAddUp() const { return true; }

    // Copies the colour planes of another paint engine; always true.
    bool CopyStateFrom(BrushAquarellePaintEngine* source);

    bool mDirty = true;
    float mColorR = 0.0f;
    float mColorG = 0.0f;
    float mColorB = 0.0f;

protected:
    // Bound to a paint tool; the other engines' brushes make Draw do nothing.
    bool HasPaintBrush() const { return mpBrush && mpBrush->IsPaintTool(); }
    // The dab box is the cells the current brush line stamped (lineBox, in plane cells), relative to the
    // line origin: the brush's own box is reset between flushes and would leave a single cell. Both boxes
    // are kept inside the plane's offsets, and the clip box is re-clipped to the canvas, so that no cell
    // outside the plane or the grid is touched.
    static void ClipToLine(DrawParams& p, const BoundingBox<int>& lineBox, const FluidEngine& engine);
};

// Drags paint along with the brush; keeps the picked-up paint between dabs.
class BrushAquarelleSmudgeEngine : public BrushAquarelleEngine_Base {
public:
    using BrushAquarelleEngine_Base::BrushAquarelleEngine_Base;
    virtual float* GetBuffer(int id, int* x, int* y) = 0;
    virtual void ReleaseBuffer(int id, float* buffer)
    {
        (void)id;
        (void)buffer;
    }
    virtual void Draw(int x, int y, int prevX, int prevY, float opacity, float radius, bool firstDab,
                      float midRatio, float blendVolume) = 0;
    virtual void ClearBuffers() = 0;
    // Copies buffers 0..14 of another smudge engine; ids either lacks are skipped with a warning.
    bool CopyStateFrom(BrushAquarelleSmudgeEngine* source);
};

class BrushAquarelleBlendEngine : public BrushAquarelleEngine_Base {
public:
    using BrushAquarelleEngine_Base::BrushAquarelleEngine_Base;
    virtual void Draw(int x, int y, const BrushStrokePoints* points, float strength, float radius) = 0;
};

class BrushAquarelleWetEngine : public BrushAquarelleEngine_Base {
public:
    using BrushAquarelleEngine_Base::BrushAquarelleEngine_Base;
    virtual void Draw(int x, int y, ColorAPremul colour, const BrushStrokePoints* points, float strength,
                      float radius) = 0;
};

class BrushAquarelleDryEngine : public BrushAquarelleEngine_Base {
public:
    using BrushAquarelleEngine_Base::BrushAquarelleEngine_Base;
    virtual void Draw(int x, int y, ColorAPremul colour, const BrushStrokePoints* points, float strength,
                      float radius) = 0;
};

class BrushAquarelleEraserEngine : public BrushAquarelleEngine_Base {
public:
    using BrushAquarelleEngine_Base::BrushAquarelleEngine_Base;
    virtual void Draw(int x, int y, const BrushStrokePoints* points, float structureInfluence, float radius,
                      float opacity) = 0;
};

class BrushAquarelleBlowEngine : public BrushAquarelleEngine_Base {
public:
    using BrushAquarelleEngine_Base::BrushAquarelleEngine_Base;
    virtual void Draw(int x, int y, int prevX, int prevY, const BrushStrokePoints* points, float strength,
                      float radius) = 0;
};
