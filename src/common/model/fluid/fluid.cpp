/*
 * Connects the watercolour parameters, the document's layers and the engine that simulates and
 * draws. Parameter edits collect in the set until a pass commits them; the pass sorts the changed
 * ids into repaint, recomposite and paper reload, and then lets the engine update the target
 * image. Layer events arrive through callbacks that may run on other threads, so they reach the
 * engine through an atomic pointer and only ask it for a reload. The layer manager has to be set
 * before the drawing callbacks are registered, and a target and an engine before a pass does
 * anything.
 */
#include "model/fluid/fluid.h"

#include "model/fluid/fluid_engine.h"
#include "model/layers/layer.h"
#include "model/layers/layer_manager.h"

#include "core/exec_in_thread.h"

#include <initializer_list>

Fluid::Fluid()
{
    mParams.ResetToDefaults(true);
}

Fluid::~Fluid() = default;

// The engine, the target and the layer manager stay linked; only the parameters and the view state
// go back.
void Fluid::ResetToDefaults(bool resetTilt)
{
    mParams.ResetToDefaults(resetTilt);
    mDebugCycle = 0;
    mShownLayer = 19;
    mLastUpdateResult = 0;
}

void Fluid::AttachEngine(FluidEngine* engine)
{
    // The links are set before the pointer is published, so a callback on another thread that
    // loads the engine finds its parameters and owner in place. Null detaches the engine, whose
    // own links are left as they are.
    if (engine) {
        engine->mpParams = &mParams;
        engine->mpOwner = this;
    }
    mpEngine.store(engine);
}

// Both pointers are borrowed: the caller must replace or clear them before the image or the map
// goes away.
void Fluid::SetTarget(Image* image, float* structure)
{
    mpTargetImage = image;
    mpTargetStructure = structure;
}

void Fluid::ApplyBackground()
{
    FluidParams::Set& set = mParams.GetParameters();
    const bool visible = set.GetBool(FluidParameterIds::mPaperVisible)->GetValue();
    const ColorA<unsigned char> color = set.GetColor(FluidParameterIds::mPaperColor)->GetValue();
    // Hidden paper gives a fully transparent background instead of the paper colour.
    if (mpLayerManager)
        mpLayerManager->SetBackgroundColor(visible ? color : ColorA<unsigned char>(0, 0, 0, 0));
    if (FluidEngine* engine = mpEngine.load())
        engine->InvalidateAll();
}

void Fluid::SetLayerManager(LayerManager* layerManager)
{
    mpLayerManager = layerManager;
    if (!layerManager)
        return;
    // The engine is looked up when the event arrives, so a later AttachEngine needs no new
    // callbacks.
    auto reload = [this] {
        if (FluidEngine* engine = mpEngine.load())
            engine->RequestStructureReload();
    };
    // Only a layer below the current one changes the structure under it.
    layerManager->AddLayersParameterChangedCallback(
        kAnyThread,
        [this, reload](int id, Parameter* parameter) {
            if (!mpLayerManager || !parameter || parameter->GetId() != LayerParameterIds::VISIBLE)
                return;
            // A larger index lies further down the stack. With layer 2 current, a change of
            // visibility at index 3 asks for a reload and one at index 1 does not; an unknown id
            // gives no reload.
            const int position = mpLayerManager->GetLayerIndexById(id);
            if (position >= 0 && position > mpLayerManager->GetCurrentLayerIndex())
                reload();
        },
        false);
    layerManager->AddLayersChangedCallback(kAnyThread, reload, false);
    layerManager->AddCurrentLayerChangedCallback(
        kAnyThread, [reload](int) { reload(); }, true);
    layerManager->AddCurrentLayerIndexCallback(
        kAnyThread, [reload](int) { reload(); }, true);
    // The paper colour and its visibility make the background; told in this object's thread.
    FluidParams::Set& set = mParams.GetParameters();
    set.GetColor(FluidParameterIds::mPaperColor)
        ->AddTypedCallback(
            thread(), [this](ParameterColor*) { ApplyBackground(); }, true);
    set.GetBool(FluidParameterIds::mPaperVisible)
        ->AddTypedCallback(
            thread(), [this](ParameterBool*) { ApplyBackground(); }, true);
}

void Fluid::RegisterDrawLayerCallback()
{
    if (!mpLayerManager)
        return;
    mpLayerManager->AddDrawLayerCallback(
        [this](Image* image, int position, const BoundingBox<int>& box,
               const ImageOneFrame_PixelsIndicesIterator* pixels) {
            // The pointer is loaded once per call, so the test and the use see the same engine
            // even if another is attached meanwhile.
            FluidEngine* engine = mpEngine.load();
            if (engine && mpLayerManager)
                engine->DrawLayerOnCanvasCallbackSync(image, position, mpLayerManager->GetLayerCount(), box,
                                                      pixels);
        },
        [this](Image* image, const Image* base, const BoundingBox<int>& box,
               const std::vector<LayerCompositeStep>& steps) {
            // Without an engine the answer is false, the same as when the engine declines to
            // compose the pass.
            FluidEngine* engine = mpEngine.load();
            return engine && engine->ComposeWholePass(image, base, box, steps);
        });
}

void Fluid::UpdateAndRender(int mode)
{
    FluidEngine* engine = mpEngine.load();
    // This return comes before the commit, so changes made while there is no target stay pending
    // for a later pass.
    if (!mpTargetImage || !engine)
        return;
    using I = FluidParameterIds;
    // The commit comes first, so that a change made meanwhile is never lost; the groups below
    // then act on what it changed.
    const FluidParams::ChangedSet changed = mParams.CommitChanges();
    const auto any = [&changed](std::initializer_list<I::Enum> ids) {
        for (const I::Enum id : ids)
            if (changed.test(std::size_t(id)))
                return true;
        return false;
    };
    bool paper = false, redraw = false, full = false;
    // A change of the picture, its tiling or its scale asks for everything, so the finer groups
    // need no look.
    if (any({I::mPaperFilename, I::mPaperTile, I::mPaperScale})) {
        engine->InvalidateAll();
        paper = redraw = full = true;
    } else {
        if (any({I::plasterShiness, I::mPaperColor, I::showWater, I::mPaperVisible, I::flowColor}))
            engine->InvalidateAll();
        if (any({I::renderPaperContrast, I::renderPaperLightness, I::renderPaperMultiplier,
                 I::renderPaintContrast, I::renderPaintLightness, I::plasterContrastLimit, I::plasterLimit,
                 I::plasterBlendSpeed}) ||
            any({I::plasterShiness, I::mPaperVisible}))
            redraw = full = true;
        else if (any({I::mPaperColor}))
            full = true;
    }
    // Fields written directly reach the background here; changes through the set already did.
    if (any({I::mPaperColor, I::mPaperVisible}))
        ApplyBackground();
    if (full && mpLayerManager)
        mpLayerManager->SetNeedsFullComposite();
    // The paper is loaded before the update below, so this very pass already renders with it. A
    // load that throws ends the pass here.
    if (paper)
        engine->LoadPaper();
    if (redraw && mpLayerManager)
        mpLayerManager->InvalidateWholeCanvas();
    mLastUpdateResult = engine->Update(mpTargetImage, mode, mShownLayer);
}

int Fluid::NextDebugCycle()
{
    // Runs 0, 1, 2, 3, 4 and back to 0; the engine's overlay draws nothing for 0.
    mDebugCycle = mDebugCycle >= 4 ? 0 : mDebugCycle + 1;
    return mDebugCycle;
}
