// The painter's small commands: view moves and zoom, engine switches, switches of the main loop, the
// clearing of the current layer and the preferences.

#include "model/corona/brush_corona.h"
#include "model/corona/layer_corona.h"
#include "model/layers/layer_edit_gate.h"
#include "painter/painter.h"

#include "actions/action_vector_strokes.h"
#include "actions/actions.h"
#include "core/dbg.h"
#include "core/exec_in_thread.h"
#include "core/scoped_guard.h"
#include "model/animation/animation_manager.h"
#include "model/brushes/brush.h"
#include "model/fluid/fluid.h"
#include "model/fluid/fluid_engine.h"
#include "model/fluid/layer_fluid.h"
#include "model/fluid/layer_selection_mask.h"
#include "model/frames/image_one_frame.h"
#include "model/layers/canvas.h"
#include "model/layers/layer_bitmap.h"
#include "model/layers/layer_manager.h"
#include "model/vector/layer_editable.h"
#include "model/vector/layer_editable_interface.h"
#include "painter/brush_manager_aquarelle.h"
#include "painter/canvas_widget_interface.h"
#include "view/viewport.h"

#include <cmath>

void Painter::ZoomIn()
{
    if (mViewport)
        mViewport->ZoomIn();
}

void Painter::ZoomOut()
{
    if (mViewport)
        mViewport->ZoomOut();
}

void Painter::Zoom100()
{
    if (mViewport)
        mViewport->Zoom100();
}

void Painter::StartMovingViewport()
{
    if (mViewport && !mViewport->IsMoving()) {
        mViewport->MovingStart();
        if (mCanvasWidget)
            mCanvasWidget->ViewportMovingStarted();
    }
    if (mToolManager)
        mToolManager->mShowCursor.store(false);
}

void Painter::EndMovingViewport()
{
    if (!mViewport || !mViewport->IsMoving())
        return;
    mViewport->MovingEnd();
    if (!IsMovingViewport() && mCanvasWidget)
        mCanvasWidget->ViewportMovingFinished();
}

void Painter::StartRotatingViewport()
{
    if (!IsMovingViewport()) {
        mMovingViewport.store(1);
        if (mCanvasWidget)
            mCanvasWidget->ViewportMovingStarted();
    }
    if (mToolManager)
        mToolManager->mShowCursor.store(false);
}

void Painter::EndRotatingViewport()
{
    if (!IsMovingViewport())
        return;
    mMovingViewport.store(0);
    if ((!mViewport || !mViewport->IsMoving()) && mCanvasWidget)
        mCanvasWidget->ViewportMovingFinished();
}

void Painter::SwitchEngineType()
{
    ExecuteInPainterThread(
        [this] {
            if (!mToolManager)
                return;
            // The cycle skips kinds this build cannot make (it would otherwise retry them for ever).
            const int current = int(mToolManager->mEngineType.load());
            const int next = current == EngineType::CPP ? EngineType::OPENGL : EngineType::CPP;
            SetEngineTypeNow(next, true);
            UpdateToolImages();
            if (mLayerManager)
                mLayerManager->InvalidateWholeCanvas();
        },
        "");
}

void Painter::SwitchRepaintingWholeCanvas()
{
    ExecuteInPainterThread([this] { mRepaintWholeCanvas = !mRepaintWholeCanvas; }, "");
}

void Painter::SetSavedState(bool saved)
{
    // The complete-save flag; the no-unsaved-change flag is the document's own (SetSaved).
    SetSavedNatively(saved);
}

void Painter::PreferencesChanged()
{
    // No kept state: re-reading preferences records nothing and draws nothing.
    exec_in_thread(
        GetThread(),
        [this] {
            if (mViewport)
                mViewport->PreferencesChanged();
            if (mWacomController)
                mWacomController->LoadSettings();
        },
        true, "");
}

void Painter::SetIsDrawingBrushIcon(bool enabled)
{
    QueueBeforeMainLoop([this, enabled] { SetIsDrawingBrushIcon_Process(enabled); }, true);
}

void Painter::RepaintAllEditableLayers()
{
    // In the painter thread: the marks are read by the layers' rendering there.
    ExecuteInPainterThread(
        [this] {
            if (!mLayerManager || mLayerManager->GetLayerCount() == 0) {
                emit ProcessingSetProgressMax(0);
                emit ProcessingFinish();
                return;
            }
            int count = 0;
            for (int i = 0; i < mLayerManager->GetLayerCount(); ++i) {
                auto* editable = dynamic_cast<LayerEditableInterface*>(mLayerManager->GetLayerByIndex(i));
                if (!editable || !editable->HasStrokePoints())
                    continue;
                ++count;
                editable->SetNeedsRepaint(true);
            }
            emit ProcessingSetProgressMax(count);
            if (count != 0) {
                emit ProcessingShow(tr("Processing..."), tr("Rendering vector layers..."), tr("Done."),
                                    false);
                mEditableRepaintPending = true;
            }
            // The display is modal and cannot be cancelled: it must hear the end, also of no work.
            CheckEditableRepaintFinished();
        },
        "");
}

void Painter::CheckEditableRepaintFinished()
{
    if (mLayerManager) {
        for (int i = 0; i < mLayerManager->GetLayerCount(); ++i) {
            auto* editable = dynamic_cast<LayerEditableInterface*>(mLayerManager->GetLayerByIndex(i));
            if (editable && editable->NeedsRepaint())
                return;
        }
    }
    mEditableRepaintPending = false;
    emit ProcessingFinish();
}

void Painter::RepaintEditorVorleStroke(bool highQuality, EditorPath* path, int layerId)
{
    (void)highQuality;
    (void)path;
    (void)layerId;
    ExecuteInPainterThread([] {}, "");
}

void Painter::ReinitStrings()
{
    ExecuteInPainterThread([] {}, "");
}

void Painter::SwitchDrawStrings()
{
    ExecuteInPainterThread([] {}, "");
}

void Painter::SetSampleFactor(float factor)
{
    // A factor that is not a positive number would divide by zero in the resampling.
    if (!std::isfinite(factor) || factor <= 0.0f) {
        print_warning(QString("Sample factor %1 is refused.").arg(double(factor)));
        return;
    }
    ExecuteInPainterThread([this, factor] { SetSampleFactor_Process(factor, false); }, "");
}

void Painter::SetSampleFactor_Process(float factor, bool fromFile)
{
    if (!mCanvas || !mLayerManager || !std::isfinite(factor) || factor <= 0.0f)
        return;
    // The corona brush spreads its points over four cells only at full resolution.
    if (mBrushCorona)
        mBrushCorona->SetBilinearDepositAllowed(factor == 1.0f && IsCoronaRefinementEnabled());
    auto* corona = dynamic_cast<LayerCorona*>(mLayerManager->GetFirstLayerOfType(LayerType::CORONA));
    // Frames cached at the old factor become unavailable; the cache posts this to the GUI thread.
    AnimationManager::Instance().frameCache.SetSampleFactor(factor);
    {
        // The images are reallocated while the GUI stands still; a failure still resumes it.
        GuiPause();
        ScopedGuard resume([this] { GuiResume(); });
        // The layer manager brings the canvas and its temporary canvas along and redraws all.
        mLayerManager->SetSampleFactor(factor);
        // The corona renders at the reduced size, its fields in the units of that size (the brush's
        // frame follows the layer's picture).
        if (corona && !fromFile && corona->GetImage()->GetSampleFactor() != factor)
            corona->SetSampleFactor(factor, true);
        if (mTargetImage)
            mTargetImage->SetFrameBox(mCanvas->GetSafeBox());
    }
    if (corona && !fromFile)
        corona->render_requested = true;
    emit SampleFactorChanged(factor);
}

void Painter::ClearCurrentLayer()
{
    ClearCurrentLayerInside(GetSelectionMask());
}

void Painter::ClearCurrentLayerInside(const QImage& selection)
{
    QueueBeforeMainLoop([this, selection] { ClearCurrentLayer_Process(selection); }, true);
}

void Painter::ClearCurrentLayer_Process(const QImage& selection)
{
    // While a new brush's icon is drawn, "clear" empties that drawing, never the document.
    if (IsNewBrushCaptureActive()) {
        mNewBrushIcon->ClearCapture();
        return;
    }
    if (!mLayerManager)
        return;
    if (Layer* layer = mLayerManager->GetCurrentLayer()) {
        if (refuses_edits(this, layer))
            return;
        layer->SetLockedAlpha(false);
    }
    FinishDrawing();
    if (IsBrushDrawing())
        return;
    Layer* layer = mLayerManager->GetCurrentLayer();
    if (!layer) {
        mLayerManager->InvalidateWholeCanvas();
        emit LayerCleared();
        return;
    }
    if (auto* fluid = dynamic_cast<LayerFluid*>(layer)) {
        // Fluid: what is wet is stored first, then layer and simulation are emptied and the clear is
        // recorded as one whole-grid fluid step (the fast dry before it is not a step of its own). The
        // step's before state is the paint as the user saw it, still wet: its undo gives that back, not
        // the dried paint (outside a selection too).
        FinishPendingStrokeAction();
        UpdateOldSnapPix();
        SetRecordingBlocked(true);
        try {
            DryFluidToActiveLayer(true, false);
        } catch (...) {
            SetRecordingBlocked(false);
            throw;
        }
        SetRecordingBlocked(false);
        emit LayerCleared();
        // With a selection only the selected part is cleared.
        if (selection.isNull())
            fluid->Clear();
        else
            apply_selection_mask(fluid, selection, true);
        if (FluidEngine* engine = mFluid ? mFluid->GetEngine() : nullptr) {
            engine->LoadFromLayerFluid(fluid);
            engine->InvalidateAll();
        }
        ActionFluidEnd(1);
    } else if (auto* editable = dynamic_cast<LayerEditable*>(layer)) {
        // A vector layer's pixels are its strokes' rendering: the strokes go, whole, and come back on
        // undo (a selection does not cut strokes).
        std::vector<EditorPath> before = editable->GetStrokes();
        const int selected = editable->GetSelectedStroke();
        editable->Clear();
        if (mActions && !before.empty()) {
            auto* step = new ActionVectorStrokes(ActionType::ACTION_BRUSH_STROKE_EDITABLE, editable->GetId(),
                                                 mLayerManager.get(), std::move(before), {}, -1, selected);
            step->SetStepNameKind(StepName::CLEAR_LAYER);
            mActions->Add(step);
        }
        editable->UpdateThumbnail();
        emit LayerCleared();
    } else if (auto* bitmap = dynamic_cast<LayerBitmap*>(layer)) {
        if (selection.isNull())
            bitmap->Clear();
        else if (apply_selection_mask(bitmap, selection, true))
            bitmap->NotifyWholeChanged();
        AddBitmapAction(1);
        emit LayerCleared();
        // A corona layer's picture is drawn again from its fields at once: the clear looks like nothing
        // happened, so the status line says why.
        if (layer->GetType() == LayerType::CORONA)
            emit PressRefused(tr("A corona layer is drawn from its fields: clearing it draws them again."));
    }
    mLayerManager->InvalidateWholeCanvas();
}
