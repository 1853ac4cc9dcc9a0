#include "model/corona/brush_corona.h"

#include "model/corona/corona_fields.h"
#include "model/corona/layer_corona.h"
#include "model/frames/image_one_frame_float.h"
#include "model/image/image.h"
#include "model/image/image_effects.h"
#include "model/layers/layer_manager.h"

#include <QMutexLocker>

#include <algorithm>

const float BrushCorona::kVariationTable[2][50] = {
    {1,      1.915f, 0.35f,  1.535f, 0.945f, 1.35f,  1.98f,  0.265f, 0.725f, 1.28f,  1.795f, 0.025f, 1.815f,
     1.32f,  0.135f, 1.115f, 1.455f, 0.46f,  0.575f, 1.68f,  0.945f, 0.69f,  0.841f, 0.011f, 2,      1.311f,
     0.217f, 0.51f,  1.837f, 1.241f, 1.67f,  0.281f, 0.567f, 1.021f, 1.587f, 0.091f, 0.327f, 0.111f, 1.627f,
     0.431f, 1.417f, 1.751f, 0.767f, 0.871f, 1.971f, 1.242f, 0.991f, 1.147f, 0.301f, 0.004f},
    {1,     1.04f, 0.96f, 1.08f, 0.92f, 1.12f, 0.88f, 1.16f, 0.84f, 1.2f,  0.8f,  1.24f, 0.76f,
     1.28f, 0.72f, 1.32f, 0.68f, 1.36f, 0.64f, 1.4f,  0.6f,  1.44f, 0.56f, 1.48f, 0.52f, 1.52f,
     0.48f, 1.56f, 0.44f, 1.6f,  0.4f,  1.64f, 0.36f, 1.68f, 0.32f, 1.72f, 0.28f, 1.78f, 0.24f,
     1.82f, 0.2f,  1.88f, 0.16f, 1.92f, 0.12f, 1.96f, 0.08f, 2,     0.04f, 0.001f},
};

BrushCorona::BrushCorona(const Mouse* mouse, int width, int height, Palette* palette)
    : Brush(ToolId::CORONA, mouse, width, height), mpPalette(palette)
{
}

BrushCorona::~BrushCorona() = default;

void BrushCorona::MouseRelease()
{
    FinishDrawing();
}

void BrushCorona::FinishDrawing()
{
    // The layer being left finishes its counted render over the passes: the switch of tools that comes
    // with the new layer, or a release, does not cut it short.
    if (mLeaving && LeavesOverPasses())
        return;
    Brush::FinishDrawing();
    FlushEffects();
    // The effects' work memory is kept only while a render runs.
    ImageEffects::FinishGlow();
}

void BrushCorona::FlushEffects()
{
    if (mEffectsPending)
        if (LayerCorona* layer = GetCoronaLayer())
            layer->ApplyEffects(false);
    mEffectsPending = false;
}

int BrushCorona::EffectsInterval(int pixels, bool costly) const
{
    if (!costly)
        return 1;
    return std::clamp(pixels / mCostlyEffectsPixels, 1, kMaxEffectsInterval);
}

void BrushCorona::UpdateCursorOutline(float, float, const AffineTransformMapper&)
{
    // The pointer plays no part in the result: no outline.
    mCursorOutline.clear();
    mCursorBox = BoundingBox<float>();
}

void BrushCorona::SetCoronaLayer(LayerManager* layers, int layerId)
{
    layerId = layers ? layerId : -1;
    if (layers == mpLayers && layerId == mLayerId && !mpFields) {
        // Back on the leaving layer: its render goes on as its own.
        mLeaving = false;
        return;
    }
    if (mLeaving || (mpLayers && LeavesOverPasses())) {
        mLeaving = true;
        mpNextLayers = layers;
        mNextLayerId = layerId;
        return;
    }
    LeaveBinding();
    mpLayers = layers;
    mLayerId = layerId;
    mpFields = nullptr;
    StartFresh();
}

void BrushCorona::SetCoronaFields(CoronaFields* fields)
{
    if (fields && fields == mpFields)
        return;
    mLeaving = false;
    LeaveBinding();
    mpFields = fields;
    mpLayers = nullptr;
    mLayerId = -1;
    StartFresh();
}

bool BrushCorona::LeavesOverPasses() const
{
    LayerCorona* layer = GetCoronaLayer();
    const bool pending = mRenderRequested.load();
    const bool counted = pending ? mRequestedUpdates.load() > 0 : IsDrawing() && mUpdatesLeft > 0;
    return counted && layer && layer->IsVisible() && !layer->IsLocked();
}

bool BrushCorona::ContinueLeaving(std::chrono::steady_clock::time_point deadline)
{
    if (!mLeaving)
        return false;
    const AffineTransformMapper mapper;
    // A render counts down, so this ends; one that stops counting (its layer gone, locked or hidden) is
    // left as LeaveBinding leaves it.
    bool first = true;
    while (LeavesOverPasses() && (first || std::chrono::steady_clock::now() < deadline)) {
        const int left = mRenderRequested.load() ? mRequestedUpdates.load() + 1 : mUpdatesLeft;
        Update(mapper);
        first = false;
        if (LeavesOverPasses() && !mRenderRequested.load() && mUpdatesLeft >= left)
            break;
    }
    if (LeavesOverPasses())
        return true;
    mLeaving = false;
    LeaveBinding();
    mpLayers = mpNextLayers;
    mLayerId = mNextLayerId;
    mpFields = nullptr;
    mpNextLayers = nullptr;
    mNextLayerId = -1;
    StartFresh();
    return false;
}

void BrushCorona::LeaveBinding()
{
    const bool bound = mpFields || mLayerId >= 0;
    if (!bound) {
        // A request made before any fields were bound waits for them.
        FlushEffects();
        return;
    }
    LayerCorona* layer = GetCoronaLayer();
    const bool pending = mRenderRequested.load();
    const bool counted = pending ? mRequestedUpdates.load() > 0 : IsDrawing() && mUpdatesLeft > 0;
    const bool editable = !layer || (layer->IsVisible() && !layer->IsLocked());
    if (counted && editable && GetCoronaFields()) {
        // The render ends here on its own layer: its picture shows the fields it was started for.
        // Its updates are counted, so this ends (the bound guards a run that would not count down).
        const AffineTransformMapper mapper;
        const int most = (pending ? mRequestedUpdates.load() : mUpdatesLeft) + 1;
        for (int i = 0; i < most && (IsDrawing() || mRenderRequested.load()); ++i)
            Update(mapper);
    }
    if (IsDrawing() || mRenderRequested.load()) {
        // Unfinished (a stroke, a preview, or a layer that takes no changes now): the layer renders
        // again from the start when it is current and takes changes again.
        mRenderRequested.store(false);
        FinishDrawing();
        if (layer)
            layer->render_requested = true;
    }
    mUpdatesLeft = 0;
    FlushEffects();
}

void BrushCorona::FollowRenderDrops()
{
    LayerCorona* layer = GetCoronaLayer();
    if (!layer || layer->RenderDrops() == mDropsSeen)
        return;
    mDropsSeen = layer->RenderDrops();
    // Its landings belong to a picture the layer no longer shows: nothing of it is built or drawn.
    mRenderRequested.store(false);
    mUpdatesLeft = 0;
    mEffectsPending = false;
    if (IsDrawing())
        Brush::FinishDrawing();
}

void BrushCorona::StartFresh()
{
    if (LayerCorona* layer = GetCoronaLayer())
        mDropsSeen = layer->RenderDrops();
    // The frame and the points held the last binding's render: the next render starts from nothing.
    if (mFrame)
        mFrame->Clear();
    mUpdateCount = 0;
    mVariation = 1.0f;
    ResetSamplePoints();
}

LayerCorona* BrushCorona::GetCoronaLayer() const
{
    return mpLayers ? dynamic_cast<LayerCorona*>(mpLayers->GetLayerById(mLayerId)) : nullptr;
}

CoronaFields* BrushCorona::GetCoronaFields() const
{
    if (mpLayers) {
        LayerCorona* layer = GetCoronaLayer();
        return layer ? layer->GetCoronaFields() : nullptr;
    }
    return mpFields;
}

void BrushCorona::RequestRender(int updates)
{
    mRequestedUpdates.store(std::max(0, updates));
    mRenderRequested.store(true);
}

void BrushCorona::RestartRender(int updates)
{
    // Asked for after any picture put in so far.
    if (LayerCorona* layer = GetCoronaLayer())
        mDropsSeen = layer->RenderDrops();
    if (mFrame)
        mFrame->Clear();
    mUpdateCount = 0;
    mVariation = 1.0f;
    ResetSamplePoints();
    RequestRender(updates);
}

bool BrushCorona::IsOpenEnded() const
{
    if (mRenderRequested.load())
        return mRequestedUpdates.load() == 0;
    return IsDrawing() && mUpdatesLeft == 0;
}

void BrushCorona::MousePress(const Mouse&)
{
    mUpdatesLeft = 0;
    mUpdatesSinceEffects = kMaxEffectsInterval;
    mVariation = 1.0f;
    mRequestedRun = false;
    if (LayerCorona* layer = GetCoronaLayer())
        mDropsSeen = layer->RenderDrops();
    ForgetLandingsBehindNoPicture();
    ResetSamplePoints();
}

void BrushCorona::ForgetLandingsBehindNoPicture()
{
    // A picture put in from elsewhere (an undo step, a file) replaced the one these landings made: drawn
    // on, they would bring back what the layer no longer shows.
    const LayerCorona* layer = GetCoronaLayer();
    if (mFrame && layer && !layer->IsBuiltFromRaw())
        mFrame->Clear();
}

void BrushCorona::ResetSamplePoints()
{
    CoronaFields* fields = GetCoronaFields();
    if (!fields)
        return;
    int w, h;
    {
        QMutexLocker lock(&fields->GetMutex().mutex);
        w = fields->canvasWidth;
        h = fields->canvasHeight;
    }
    mSamples.SetSize(w, h);
    mSamples.ResetGenerator();
    mSamples.Generate(float(double(w) * 0.5), float(double(h) * 0.5));
}

float BrushCorona::VariationFactor(int type, int number, float scale, int n)
{
    const int row = std::clamp(type, 0, 1);
    const int count = std::clamp(number, 1, 50);
    const int index = (n / kRedrawInterval) % count;
    return float(1.0 + (double(kVariationTable[row][index]) - 1.0) * double(scale));
}

bool BrushCorona::IsTiling() const
{
    return mFrame ? mFrame->mTiling : mTiling;
}

void BrushCorona::SetTiling(bool on)
{
    mTiling = on;
    if (mFrame)
        mFrame->mTiling = on;
}

void BrushCorona::PrepareFrame(int width, int height)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (!mFrame) {
        mFrame = std::make_unique<ImageOneFrameFloat>(width, height, mpPalette);
        mFrame->mTiling = mTiling;
    } else if (mFrame->GetWidth() != width || mFrame->GetHeight() != height) {
        mFrame->Allocate(width, height);
    } else {
        return;
    }
    mFrame->SetFrameBox(BoundingBox<int>(0, 0, width - 1, height - 1));
    mFrame->Clear();
    mAccumulator.assign(std::size_t(mFrame->GetBufferWidth()) * std::size_t(mFrame->GetBufferHeight()), 0u);
}

void BrushCorona::FillFrameUniform()
{
    if (!mFrame)
        return;
    mFrame->Clear();
    const int fw = std::min(mWidth, mFrame->GetWidth()), fh = std::min(mHeight, mFrame->GetHeight());
    float* buffer = mFrame->GetBuffer();
    const std::size_t stride = std::size_t(mFrame->GetBufferWidth());
    for (int y = 0; y < fh; ++y)
        for (int x = 0; x < fw; ++x)
            buffer[std::size_t(y) * stride + std::size_t(x)] += 1.0f;
}

void BrushCorona::ComputeForceGrid()
{
    const CoronaFields* live = GetCoronaFields();
    const int w = std::max(mWidth, 0), h = std::max(mHeight, 0);
    mForceGrid.assign(std::size_t(w) * std::size_t(h), ForceRecord());
    if (!live)
        return;
    struct Field {
        float x, y, mass, z, length;
    };
    std::vector<Field> active;
    {
        // One copy of the active fields: the GUI thread may edit the set meanwhile.
        const CoronaFields fields(*live);
        const int count = std::clamp(fields.ActiveCount(), 0, CoronaFields::kFieldCount);
        for (int p = 0; p < count; ++p)
            if (const CoronaField* f = fields.FieldAt(p)) {
                const Coord2d<float> pos = f->Pos()->GetValue();
                active.push_back({pos.x, pos.y, f->Mass()->GetValue(), f->DistZ()->GetValue(),
                                  f->DistLength()->GetValue()});
            }
    }
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y) {
            ForceRecord& r = mForceGrid[std::size_t(y) * std::size_t(w) + std::size_t(x)];
            for (const Field& f : active) {
                const float dx = f.x - float(x), dy = f.y - float(y);
                const float d2 = dx * dx + dy * dy;
                if (d2 > f.length) {
                    const float weight = f.mass / (d2 + f.z);
                    r.forceX += dx * weight;
                    r.forceY += dy * weight;
                } else {
                    r.inside = true;
                }
            }
        }
}

void BrushCorona::RunPass(const CoronaFields& fields, bool deposit)
{
    if (!deposit) {
        RenderPass<false, false, false>(fields);
        return;
    }
    const bool tiling = mFrame && mFrame->mTiling;
    const bool bilinear = IsBilinear();
    if (tiling)
        bilinear ? RenderPass<true, true, true>(fields) : RenderPass<true, false, true>(fields);
    else
        bilinear ? RenderPass<false, true, true>(fields) : RenderPass<false, false, true>(fields);
}

void BrushCorona::UpdateInternal(const AffineTransformMapper&)
{
    CoronaFields* live = GetCoronaFields();
    // Without a field set (no corona layer yet, or it was removed) nothing renders.
    if (!live)
        return;
    FollowRenderDrops();
    if (mRenderRequested.exchange(false)) {
        mDrawing = true;
        mRequestedRun = true;
        mUpdatesLeft = mRequestedUpdates.load();
        mUpdatesSinceEffects = kMaxEffectsInterval;
        ForgetLandingsBehindNoPicture();
    }
    if (!IsDrawing())
        return;
    // One snapshot for the whole update: the GUI thread may edit the live set meanwhile.
    const CoronaFields fields(*live);
    // A corona layer takes the render raw and builds its picture with the effects; a bare field set
    // is coloured straight onto the brush's image with its opacity.
    LayerCorona* layer = GetCoronaLayer();
    if (layer) {
        layer->RenderStarts();
        // A stroke's picture is the user's; a render's is finished at its last update.
        layer->picture_unfinished = mRequestedRun;
    }
    Image* target = layer ? layer->GetRawImage() : mpLayerImage;
    const int w = target ? target->GetWidth() : fields.canvasWidth;
    const int h = target ? target->GetHeight() : fields.canvasHeight;
    PrepareFrame(w, h);

    const int n = mUpdateCount;
    if (n > 0 && n % kRedrawInterval == 0) {
        mSamples.Generate(float(double(fields.canvasWidth) * 0.5), float(double(fields.canvasHeight) * 0.5));
        mVariation =
            VariationFactor(int(fields.variationsType), fields.variationsNumber, fields.variationsScale, n);
        for (int i = 0; i < kWarmUpPasses; ++i)
            RunPass(fields, false);
    }
    RunPass(fields, true);

    const bool last = mUpdatesLeft == 1;
    if (target && target->GetWidth() == mFrame->GetWidth() && target->GetHeight() == mFrame->GetHeight()) {
        mFrame->DrawOnImage(target, 0, layer ? 1.0f : fields.opacity, 0.5f, 0.5f, true);
        if (layer) {
            // Blur and glow on a large layer cost several renders: the picture follows every few.
            const int interval =
                EffectsInterval(target->GetWidth() * target->GetHeight(), layer->HasCostlyEffects());
            if (++mUpdatesSinceEffects >= interval || last) {
                layer->ApplyEffects(false);
                mUpdatesSinceEffects = 0;
                mEffectsPending = false;
            } else {
                mEffectsPending = true;
            }
        }
    }
    if (layer)
        ++layer->iterations;
    if (last) {
        mUpdatesLeft = 0;
        if (layer)
            layer->picture_unfinished = false;
        FinishDrawing();
    } else if (mUpdatesLeft > 0) {
        --mUpdatesLeft;
    }
}
