/*
 * Keeps the main loop paused for a scope on another thread, and owns one shared image pair that
 * each successful Allocate replaces, ending pointers taken from it earlier.
 */
#include "painter/painter_main_loop_lock.h"

#include "model/brushes/tool_manager.h"
#include "model/painter_interface.h"

#include <QImage>
#include <QThread>

#include <new>

PainterMainLoopLock::PainterMainLoopLock(PainterQtInterface* painter) : mPainter(painter)
{
    if (!mPainter || QThread::currentThread() == mPainter->GetThread())
        return;
    mActive = true;
    if (ToolManager* tools = mPainter->GetToolManager()) {
        mSavedDrawingPermission = tools->mEnabled.load();
        tools->mEnabled.store(false);
    }
    mPainter->Pause();
}

PainterMainLoopLock::~PainterMainLoopLock()
{
    if (!mActive)
        return;
    // The saved permission goes back before the loop resumes, so the next pass already runs with
    // it.
    if (ToolManager* tools = mPainter->GetToolManager())
        tools->mEnabled.store(mSavedDrawingPermission);
    mPainter->Resume();
}

ScratchImagePair& ScratchImagePair::Instance()
{
    static ScratchImagePair pair;
    return pair;
}

ScratchImagePair::~ScratchImagePair()
{
    delete mOuter;
    delete mInner;
}

void ScratchImagePair::Allocate(int fullWidth, int fullHeight, int margin)
{
    // The margin comes off both sides: 1100 x 900 with margin 50 gives 1000 x 800.
    const int w = fullWidth - 2 * margin, h = fullHeight - 2 * margin;
    if (w <= 0 || h <= 0)
        throw std::bad_alloc();
    auto* inner = new QImage(w, h, QImage::Format_ARGB32);
    delete mInner;
    mInner = inner;
    delete mOuter;
    // Cleared at once, so a throw below leaves no pointer to the deleted image.
    mOuter = nullptr;
    if (mInner->isNull())
        throw std::bad_alloc();
    if (margin > 0) {
        mOuter = new QImage(fullWidth, fullHeight, QImage::Format_ARGB32);
        if (mOuter->isNull())
            throw std::bad_alloc();
    }
}
