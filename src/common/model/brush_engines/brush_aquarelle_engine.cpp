/*
 * Holds what the aquarelle engines share: the aligned dab plane, views of fluid layers that hide
 * their cell layout, clipping of dab boxes, and the copying of paint state from one engine to
 * another. Boxes relative to the dab centre are first kept within the plane's offsets and then cut
 * to the canvas, so both limits hold when an engine walks the cells.
 */
#include "model/brush_engines/brush_aquarelle_engine.h"

#include "core/dbg.h"

#include <algorithm>
#include <cstring>
#include <new>

DabPlane::DabPlane()
    : mp(static_cast<float*>(::operator new[](dab_plane::kAllocCount * sizeof(float), std::align_val_t(64))))
{
    std::memset(mp, 0, dab_plane::kAllocCount * sizeof(float));
}

// Memory from the aligned form of new must be returned through the aligned delete with the same
// alignment.
DabPlane::~DabPlane()
{
    ::operator delete[](mp, std::align_val_t(64));
}

void DabPlane::Fill(float value)
{
    std::fill(mp, mp + dab_plane::kAllocCount, value);
}

EngineFloatLayer engine_float_layer(FluidEngine* engine, FluidEngine_LayerType::Enum type, int hint)
{
    EngineFloatLayer layer;
    float* p = static_cast<float*>(engine->GetLayer(type, hint));
    if (!p)
        return layer;
    const FluidEngine_CellType::Enum cell = engine->GetLayerCellType(type);
    // A cell of four floats gives stride 4. A cell smaller than a float would give 0 and is raised
    // to 1.
    const int stride = int(FluidEngine_CellType::Size(cell) / sizeof(float));
    layer.stride = stride < 1 ? 1 : stride;
    // Only interleaved cells need the channel offset; with stride 1 the pointer is used as it
    // came.
    layer.p = p + (layer.stride > 1 ? engine->GetLayerChannel(type) : 0);
    return layer;
}

EngineByteLayer engine_byte_layer(FluidEngine* engine, FluidEngine_LayerType::Enum type, int hint)
{
    EngineByteLayer layer;
    layer.p = engine->GetLayer(type, hint);
    // With type None, Get returns 0 and Set does nothing, so a missing layer is never dereferenced
    // through them.
    layer.type = layer.p ? engine->GetLayerCellType(type) : FluidEngine_CellType::None;
    return layer;
}

void engine_clip_relative(const FluidEngine& engine, int cx, int cy, int& x0, int& y0, int& x1, int& y1)
{
    const BoundingBox<int>& c = engine.mCanvasBox;
    // Goes to canvas coordinates, clips, and comes back: with cx 10, x0 -20 and a canvas starting
    // at 0, x0 becomes -10.
    x0 = std::max(cx + x0, c.x0) - cx;
    y0 = std::max(cy + y0, c.y0) - cy;
    x1 = std::min(cx + x1, c.x1) - cx;
    y1 = std::min(cy + y1, c.y1) - cy;
}

void blow_lifts_settled_pigment(float share, std::int64_t c, const EngineFloatLayer& densA,
                                const EngineFloatLayer (&densRGB)[3], const EngineFloatLayer& midA,
                                const EngineFloatLayer (&midRGB)[3], const EngineFloatLayer* densS,
                                const EngineFloatLayer* midS)
{
    const float settled = midA[c];
    // The negated comparisons also turn away NaN.
    if (!(settled > 0.0f) || !(share > 0.0f))
        return;
    const float lifted = settled * std::min(share, 1.0f);
    const float held = std::max(densA[c], 0.0f);
    // Colours are mixed before the amounts change, as the weights are the old ones. With 100
    // settled, share 0.25 and 75 held, the new colour is a quarter paper and three quarters water.
    for (int ch = 0; ch < 3; ++ch)
        densRGB[ch][c] =
            held > 0.0f ? (midRGB[ch][c] * lifted + densRGB[ch][c] * held) / (lifted + held) : midRGB[ch][c];
    densA[c] = held + lifted;
    // The amount lifted is exactly what the water gained. The paper's colour stays, since what
    // remains there has the same mix.
    midA[c] = settled - lifted;
    if (densS && midS && *densS && *midS) {
        const float s = (*midS)[c] * std::min(share, 1.0f);
        (*densS)[c] += s;
        (*midS)[c] -= s;
    }
}

namespace {

int clamp_offset(int v)
{
    return std::max(-dab_plane::kCentre, std::min(v, dab_plane::kCentre - 1));
}

} // namespace

void BrushAquarellePaintEngine::ClipToLine(DrawParams& p, const BoundingBox<int>& lineBox,
                                           const FluidEngine& engine)
{
    // An empty line box leaves the boxes the caller put in p, which are still clamped below.
    if (!lineBox.IsEmpty()) {
        p.boxX0 = p.clipX0 = lineBox.x0 - dab_plane::kCentre;
        p.boxY0 = p.clipY0 = lineBox.y0 - dab_plane::kCentre;
        p.boxX1 = p.clipX1 = lineBox.x1 - dab_plane::kCentre;
        p.boxY1 = p.clipY1 = lineBox.y1 - dab_plane::kCentre;
    }
    p.boxX0 = clamp_offset(p.boxX0);
    p.boxY0 = clamp_offset(p.boxY0);
    p.boxX1 = clamp_offset(p.boxX1);
    p.boxY1 = clamp_offset(p.boxY1);
    p.clipX0 = clamp_offset(p.clipX0);
    p.clipY0 = clamp_offset(p.clipY0);
    p.clipX1 = clamp_offset(p.clipX1);
    p.clipY1 = clamp_offset(p.clipY1);
    // Only the clip box is cut to the canvas; the dab box keeps its full extent within the plane.
    engine_clip_relative(engine, p.x, p.y, p.clipX0, p.clipY0, p.clipX1, p.clipY1);
}

void engine_clamp_to_layer(const FluidEngine& engine, int& x0, int& y0, int& x1, int& y1)
{
    // Borders are ordered left, right, top, bottom, and the upper bounds are inclusive: a width of
    // 100 with borders of 4 gives 4 to 95. A rectangle wholly outside comes out reversed, meaning
    // empty.
    x0 = std::max(x0, engine.mBorder[0]);
    x1 = std::min(x1, engine.mGridWidth - engine.mBorder[1] - 1);
    y0 = std::max(y0, engine.mBorder[2]);
    y1 = std::min(y1, engine.mGridHeight - engine.mBorder[3] - 1);
}

void engine_stroke_direction(const FluidEngine& engine, const BrushStrokePoints* points, int& dx, int& dy)
{
    dx = dy = 0;
    if (!points || points->size() < 2)
        return;
    // Elements 3 and 2 of the usual four samples; a shorter queue gives its newest two.
    const std::size_t newest = std::min<std::size_t>(3, points->size() - 1);
    const QVector3D& p3 = (*points)[newest];
    const QVector3D& p2 = (*points)[newest - 1];
    const float ox = float(engine.mBorder[0]);
    const float oy = float(engine.mBorder[2]);
    // Each position is cut to its cell before subtracting, so moving from 10.9 to 11.1 counts as
    // one cell and a move within a cell as none.
    dx = int(p3.x() + ox) - int(p2.x() + ox);
    dy = int(p3.y() + oy) - int(p2.y() + oy);
}

float engine_clamp_radius(float radius)
{
    // Written as a negation so that NaN gives 0 too.
    if (!(radius > 0.0f))
        return 0.0f;
    return std::min(radius, float(dab_plane::kMaxRadius));
}

namespace {

bool copy_block(float* to, const float* from, int toX, int toY, int fromX, int fromY)
{
    // Both origins are 0 in every engine; anything else would leave the allocation.
    if (toX != 0 || toY != 0 || fromX != 0 || fromY != 0)
        return false;
    // memcpy must not be given overlapping blocks, so a plane copied onto itself is skipped.
    if (to != from)
        std::memcpy(to, from, dab_plane::kAllocCount * sizeof(float));
    return true;
}

} // namespace

bool BrushAquarellePaintEngine::CopyStateFrom(BrushAquarellePaintEngine* source)
{
    // Copies the three colour planes; the spare plane, the mColor values and mDirty stay as they
    // are.
    for (int layer = 0; layer < 3; ++layer) {
        int tx = 0, ty = 0, sx = 0, sy = 0;
        float* to = GetBuffer(layer, &tx, &ty);
        float* from = source->GetBuffer(layer, &sx, &sy);
        if (!to || !from)
            print_warning("Layer #" + std::to_string(layer) + " is NULL");
        else if (!copy_block(to, from, tx, ty, sx, sy))
            print_warning("Layer #" + std::to_string(layer) + " has an origin outside its plane");
        // Released even when null or not copied, so every GetBuffer has its match and an override
        // must accept null.
        ReleaseBuffer(layer, to);
        source->ReleaseBuffer(layer, from);
    }
    return true;
}

bool BrushAquarelleSmudgeEngine::CopyStateFrom(BrushAquarelleSmudgeEngine* source)
{
    // The upper bound is inclusive, and a buffer that can't be copied doesn't stop the ones after
    // it.
    for (int id = 0; id <= 14; ++id) {
        int tx = 0, ty = 0, sx = 0, sy = 0;
        float* to = GetBuffer(id, &tx, &ty);
        float* from = source->GetBuffer(id, &sx, &sy);
        if (!to || !from)
            print_warning("Layer #" + std::to_string(id) + " is NULL");
        else if (!copy_block(to, from, tx, ty, sx, sy))
            print_warning("Layer #" + std::to_string(id) + " has an origin outside its plane");
        ReleaseBuffer(id, to);
        source->ReleaseBuffer(id, from);
    }
    return true;
}
