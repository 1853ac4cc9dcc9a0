#include "painter/fluid/fluid.h"

#include "painter/fluid/fluid_engine.h"

Fluid::Fluid()
{
    mParams.ResetToDefaults(true);
}

Fluid::~Fluid() = default;

void Fluid::ResetToDefaults(bool resetTilt)
{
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
        // A fresh engine has loaded the relief from these settings itself.
        mLoadedPaperFilename = mParams.mPaperFilename;
        mLoadedPaperTile = mParams.mPaperTile;
        mLoadedPaperScale = mParams.mPaperScale;
        mPaperLoaded = true;
    }
}

void Fluid::SetTarget(Image* image, float* structure)
{
    mpTargetImage = image;
    mpTargetStructure = structure;
}

void Fluid::UpdateAndRender(int mode)
{
    if (!mpTargetImage || !mpEngine)
        return;
    if (!mPaperLoaded || mLoadedPaperFilename != mParams.mPaperFilename ||
        mLoadedPaperTile != mParams.mPaperTile || mLoadedPaperScale != mParams.mPaperScale) {
        mLoadedPaperFilename = mParams.mPaperFilename;
        mLoadedPaperTile = mParams.mPaperTile;
        mLoadedPaperScale = mParams.mPaperScale;
        mPaperLoaded = true;
        mpEngine->InvalidateAll();
        mpEngine->LoadPaper();
    }
    mLastUpdateResult = mpEngine->Update(mpTargetImage, mode, mShownLayer);
}

int Fluid::NextDebugCycle()
{
    mDebugCycle = mDebugCycle >= 4 ? 0 : mDebugCycle + 1;
    return mDebugCycle;
}
