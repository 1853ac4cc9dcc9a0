/*
 * Holds the fluid settings and carries their changes to the engine and the layer manager.
 * UpdateAndRender compares the live settings with a snapshot of those applied last, does only as
 * much as the difference asks for, and then runs one engine update on the target image. Changes
 * among the layers take another path: callbacks registered in SetLayerManager turn them into
 * structure reload requests. Engine, target image and layer manager are set from outside, and each
 * may be null.
 */
#include "painter/fluid/fluid.h"

#include "painter/fluid/fluid_engine.h"
#include "painter/layer.h"
#include "painter/layer_manager.h"

#include "core/exec_in_thread.h"

#include <cstring>

Fluid::Fluid()
{
    mParams.ResetToDefaults(true);
}

Fluid::~Fluid() = default;

void Fluid::ResetToDefaults(bool resetTilt)
{
    // The snapshot in mApplied is left alone, so the next UpdateAndRender sees the reset values as
    // changes and applies them.
    mParams.ResetToDefaults(resetTilt);
    mDebugCycle = 0;
    mShownLayer = 19;
    mLastUpdateResult = 0;
}

void Fluid::AttachEngine(FluidEngine* engine)
{
    mpEngine = engine;
    if (engine) {
        engine->mpParams = &mParams;
        engine->mpOwner = this;
        // The engine was made with these settings: its relief and its first render follow them.
        mApplied = Current();
        mApplyAll = false;
    }
}

void Fluid::SetTarget(Image* image, float* structure)
{
    mpTargetImage = image;
    mpTargetStructure = structure;
}

// Gathers just the settings that call for action when they change. The eight floats sit in one
// array so that UpdateAndRender can compare them with a single memcmp.
Fluid::Applied Fluid::Current() const
{
    Applied a;
    a.paperFilename = mParams.mPaperFilename;
    a.paperTile = mParams.mPaperTile;
    a.paperScale = mParams.mPaperScale;
    a.plasterShiness = mParams.plasterShiness;
    a.paperColor = mParams.mPaperColor;
    a.showWater = mParams.showWater;
    a.paperVisible = mParams.mPaperVisible;
    a.flowColor = mParams.flowColor;
    const float redraw[8] = {mParams.renderPaperContrast,   mParams.renderPaperLightness,
                             mParams.renderPaperMultiplier, mParams.renderPaintContrast,
                             mParams.renderPaintLightness,  mParams.plasterContrastLimit,
                             mParams.plasterLimit,          mParams.plasterBlendSpeed};
    std::memcpy(a.redraw, redraw, sizeof(redraw));
    return a;
}

void Fluid::ApplyBackground()
{
    // Hidden paper gives a fully transparent background, whatever its colour.
    if (mpLayerManager)
        mpLayerManager->SetBackgroundColor(mParams.mPaperVisible ? mParams.mPaperColor
                                                                 : ColorA<unsigned char>(0, 0, 0, 0));
    if (mpEngine)
        mpEngine->InvalidateAll();
}

void Fluid::SetLayerManager(LayerManager* layerManager)
{
    mpLayerManager = layerManager;
    if (!layerManager)
        return;
    // Only sets flags in the engine, which is why the callbacks below may run it in any thread.
    auto reload = [this] {
        if (mpEngine)
            mpEngine->RequestStructureReload();
    };
    // Only a layer below the current one changes the structure under it.
    layerManager->AddLayersParameterChangedCallback(
        kAnyThread,
        [this, reload](int id, Parameter* parameter) {
            if (!mpLayerManager || !parameter || parameter->GetId() != LayerParameterIds::VISIBLE)
                return;
            const int position = mpLayerManager->GetLayerIndexById(id);
            // Indices grow downwards: with the current layer at 2, hiding layer 3 reloads the
            // structure and hiding layer 1 does not.
            if (position >= 0 && position > mpLayerManager->GetCurrentLayerIndex())
                reload();
        },
        false);
    layerManager->AddLayersChangedCallback(kAnyThread, reload, false);
    layerManager->AddCurrentLayerChangedCallback(
        kAnyThread, [reload](int) { reload(); }, true);
    layerManager->AddCurrentLayerIndexCallback(
        kAnyThread, [reload](int) { reload(); }, true);
    ApplyBackground();
    // ApplyBackground has just used these two values; recording them keeps the next
    // UpdateAndRender from applying them again.
    mApplied.paperColor = mParams.mPaperColor;
    mApplied.paperVisible = mParams.mPaperVisible;
}

void Fluid::UpdateAndRender(int mode)
{
    // Returning before the comparison leaves the snapshot untouched, so changes made meanwhile are
    // applied once target and engine are there.
    if (!mpTargetImage || !mpEngine)
        return;
    const Applied now = Current();
    // A reference, not a copy: mApplied must not be overwritten until the last comparison below is
    // done.
    const Applied& was = mApplied;
    bool paper = false, redraw = false, full = false;
    if (mApplyAll || now.paperFilename != was.paperFilename || now.paperTile != was.paperTile ||
        now.paperScale != was.paperScale) {
        mpEngine->InvalidateAll();
        paper = redraw = full = true;
    } else {
        const bool engineChanged = now.plasterShiness != was.plasterShiness ||
                                   now.paperColor != was.paperColor || now.showWater != was.showWater ||
                                   now.paperVisible != was.paperVisible || now.flowColor != was.flowColor;
        if (engineChanged)
            mpEngine->InvalidateAll();
        // The bytes are compared, so 0.0 and -0.0 count as different. A new paper colour alone
        // needs a full composite but no canvas redraw; showWater or flowColor alone only
        // invalidates the engine.
        if (std::memcmp(now.redraw, was.redraw, sizeof(now.redraw)) != 0 ||
            now.plasterShiness != was.plasterShiness || now.paperVisible != was.paperVisible)
            redraw = full = true;
        else if (now.paperColor != was.paperColor)
            full = true;
    }
    if (now.paperColor != was.paperColor || now.paperVisible != was.paperVisible)
        ApplyBackground();
    if (full && mpLayerManager)
        mpLayerManager->SetNeedsFullComposite();
    // Stored before LoadPaper, which can throw: a picture that fails to load is then not tried
    // again at every update, but only when a paper setting changes.
    mApplied = now;
    mApplyAll = false;
    if (paper)
        mpEngine->LoadPaper();
    if (redraw && mpLayerManager)
        mpLayerManager->InvalidateWholeCanvas();
    mLastUpdateResult = mpEngine->Update(mpTargetImage, mode, mShownLayer);
}

int Fluid::NextDebugCycle()
{
    // Runs 0, 1, 2, 3, 4 and back to 0.
    mDebugCycle = mDebugCycle >= 4 ? 0 : mDebugCycle + 1;
    return mDebugCycle;
}
