// The final render from the menu: the dialog, and the render it starts with the timeline dock.
#include "qt/main_window/main_window.h"

#include "model/animation/animation_manager.h"
#include "model/animation/final_render_settings.h"
#include "painter/keyframe_field_editor.h"
#include "painter/painter.h"
#include "qt/dialogs/dialog_final_render.h"
#include "qt/dialogs/dialog_rendering.h"
#include "qt/panels/final_render_run.h"
#include "qt/panels/timeline_dock.h"

#include <QTimer>

#include <algorithm>

void MainWindow::OpenFinalRender()
{
    if (mpFinalRenderRun && mpFinalRenderRun->IsRunning())
        return;
    if (!mpDialogFinalRender) {
        mpDialogFinalRender = new DialogFinalRender(this);
        connect(mpDialogFinalRender, &DialogFinalRender::Accepted, this,
                &MainWindow::DialogFinalRenderAccepted);
    }
    mpDialogFinalRender->SetPainter(mpPainter);
    // The timeline comes up with the render it shows (DialogFinalRenderAccepted): a dialog closed with
    // Cancel or Esc leaves the window as it was.
    mpDialogFinalRender->exec();
}

void MainWindow::DialogFinalRenderAccepted(RenderParameters& parameters)
{
    // The record lives only during the signal; the render starts once the dialog has returned.
    const RenderParameters p = parameters;
    QTimer::singleShot(0, this, [this, p]() {
        if (!mpTimelineDock || (mpFinalRenderRun && mpFinalRenderRun->IsRunning()))
            return;
        // The timeline shows what is rendered.
        mpTimelineDock->show();
        if (!mpDialogFinalRendering)
            mpDialogFinalRendering = new DialogRendering(this);
        if (!mpFinalRenderRun) {
            mpFinalRenderRun = new FinalRenderRun(mpTimelineDock, mpDialogFinalRendering, this);
            connect(mpFinalRenderRun, &FinalRenderRun::Finished, this, &MainWindow::OnFinalRenderFinished);
        }
        AnimationManager& store = AnimationManager::Instance();
        // A preview still running ends here, with its word in the status line (the frames done are
        // kept): the render's frames are its own.
        if (store.renderMode && !store.finalRender)
            mpTimelineDock->StartRender(false);
        // The frame the user was at comes back once the render is over.
        mpTimelineDock->KeepUserFrame();
        mRangeBeforeRender[0] = store.min;
        mRangeBeforeRender[1] = store.max;
        mSpanBeforeRender[0] = store.totalMin;
        mSpanBeforeRender[1] = store.totalMax;
        // A range the dialog allows beyond the timeline's bounds widens them first.
        if (p.firstFrame < store.totalMin || p.lastFrame > store.totalMax)
            store.SetBounds(std::min(store.totalMin, p.firstFrame), std::max(store.totalMax, p.lastFrame));
        store.SetRange(p.firstFrame, p.lastFrame);
        store.SetCurrentFrame(p.firstFrame);
        // The dialog's steps for this render; the fields' own count comes back once it is over.
        if (KeyframeFieldEditor* editor = mpTimelineDock->GetFieldEditor())
            if (AnimatedFieldSource* source = editor->GetSource())
                source->SetTargetIterations(p.iterations);
        if (!mpFinalRenderRun->Start(load_final_render_settings()))
            OnFinalRenderFinished();
    });
}

void MainWindow::OnFinalRenderFinished()
{
    // A render that wrote nothing (nothing to render, refused, cancelled before a frame) leaves no empty
    // folder of its own making behind.
    if (mpDialogFinalRender)
        mpDialogFinalRender->RemoveEmptyMadeFolders();
    AnimationManager& store = AnimationManager::Instance();
    if (mRangeBeforeRender[1] > 0)
        store.SetRange(mRangeBeforeRender[0], mRangeBeforeRender[1]);
    // The span after the range it holds.
    if (mSpanBeforeRender[1] > 0)
        store.SetBounds(mSpanBeforeRender[0], mSpanBeforeRender[1]);
    mRangeBeforeRender[0] = mRangeBeforeRender[1] = 0;
    mSpanBeforeRender[0] = mSpanBeforeRender[1] = 0;
    // The preview's count again, for the source and for the frame cache: frames the preview cached
    // before the render count as cached again (the ruler's marks, playback).
    if (mpTimelineDock)
        if (KeyframeFieldEditor* editor = mpTimelineDock->GetFieldEditor())
            if (AnimatedFieldSource* source = editor->GetSource()) {
                source->SetTargetIterations(0);
                store.frameCache.SetTargetIterations(source->GetTargetIterations());
            }
    if (mpTimelineDock)
        mpTimelineDock->ReturnToUserFrame();
}
