// The painter's side of the undo history: stroke actions opened by a press, finished when the stroke
// has ended, the pre-stroke snapshots, undo and redo.

#include "model/vector/brush_vorle.h"
#include "model/vector/layer_editable.h"
#include "painter/painter.h"

#include "core/exec_in_thread.h"
#include "core/scoped_guard.h"
#include "model/brushes/brush.h"
#include "model/fluid/fluid.h"
#include "model/fluid/fluid_engine.h"
#include "model/fluid/layer_fluid.h"
#include "model/image/image.h"
#include "model/layers/canvas.h"
#include "model/layers/layer_bitmap.h"
#include "model/layers/layer_manager.h"
#include "painter/brush_manager_aquarelle.h"

#include <QMutexLocker>

#include <algorithm>
#include <iostream>
#include <malloc.h>
#include <memory>
#include <new>
#include <vector>

#include "actions/action_brush_stroke_bitmap.h"
#include "actions/action_brush_stroke_corona.h"
#include "actions/action_brush_stroke_fluid.h"
#include "actions/action_manipulate_bounding_box.h"
#include "actions/action_path_points.h"
#include "actions/action_vector_stroke_parameters_change.h"
#include "actions/action_vector_strokes.h"
#include "actions/actions.h"
#include "actions/multi_action.h"
#include "core/user_messages.h"
#include "model/layers/canvas.h"
#include "painter/artwork_memory.h"

void Painter::CreateActions()
{
    auto* actions = new Actions();
    // Old steps go while the machine has less free than the next stroke needs beside the floor: a
    // history at its limit leaves room for the stroke, whatever the limit says.
    ActionsMemoryStatus status = ActionsMemoryStatus::System();
    status.processLimit = [this, limit = status.processLimit, usage = status.processUsage,
                           total = status.totalPhysical, available = status.availablePhysical]() {
        const std::uint64_t set = limit();
        const std::uint64_t keep = mStrokeMemoryNeed.load() + ActionsMemoryStatus::FreeMemoryFloor(total());
        const std::uint64_t have = usage() + available();
        return std::min(set, have > keep ? have - keep : 0);
    };
    actions->SetMemoryStatus(status);
    // Read in the thread that changed the history and sent as values: the window's commands follow it.
    const auto tell = [this, actions]() {
        const Actions::StepState state = actions->GetStepState();
        emit HistoryStepsChanged(state.canUndo, state.canRedo, int(state.undoType), int(state.redoType),
                                 state.undoable, quint64(state.serial));
    };
    actions->AddStepsCallback(kAnyThread, tell);
    // Old steps let go for memory: the window's status line says how many are left.
    actions->AddReliefCallback(kAnyThread, [this](int undoable) { emit UndoStepsLetGo(undoable); });
    Actions* old = mActions;
    mActions = actions;
    delete old;
    tell();
    // The out-of-memory relief frees the oldest steps of this history.
    ActionsHolder::Set([this] { return mActions && mActions->FreeOldestActions(); });
}

void Painter::UpdateStrokeMemoryNeed()
{
    if (mCanvas)
        mStrokeMemoryNeed.store(
            ArtworkMemory::StrokeBytes(mCanvas->GetWidth(), mCanvas->GetHeight(), GetEngineType()));
}

void Painter::DestroyActions()
{
    ActionsHolder::Clear();
    delete mActions;
    mActions = nullptr;
}

void Painter::ActionsCreateNewActions(bool enable)
{
    if (mActions)
        mActions->CreateNewActions(enable);
}

bool Painter::ActionsBlocked() const
{
    return mActions && mActions->IsRecordingBlocked();
}

void Painter::GiveBackFreedMemory()
{
    // An undo or redo of wet paint frees about a stroke's cells and codes of many sizes, across the
    // threads that coded them: the allocator would keep those pages, and undo after redo grew the
    // process by hundreds of megabytes a round that nothing used.
    malloc_trim(0);
}

void Painter::ClearActions()
{
    if (mActions)
        mActions->Clear();
}

void Painter::DropHistoryAfterFailedFinish(const std::exception& error)
{
    // Without the failed step the earlier ones cannot be undone in order: all go, and the user is told.
    // The change itself stays as it was painted.
    ClearActions();
    show_exception_error(error, tr("Unable to keep an undo step for this change. The change stays, but it "
                                   "and the changes before it can no longer be undone."));
}

void Painter::KeepStrokeStep(Action* action, bool lost)
{
    if (!action)
        return;
    if (!mActions) {
        delete action;
        return;
    }
    // Read before Add, which may delete the step. A merge that cancels the step out is no change.
    const bool dropped = lost || (action->HasChanges() && mActions->IsRecordingBlocked());
    if (!mActions->Add(action) && dropped)
        mActions->ChangedWithoutStep();
}

void Painter::FollowPendingSteps()
{
    if (!mActions)
        return;
    // A corona stroke renders its layer from its first update on.
    const bool painted = (mPendingBitmapAction && mPendingBitmapAction->HasChanges()) ||
                         (mPendingFluidAction && mPendingFluidAction->HasChanges()) ||
                         mPendingCoronaAction != nullptr;
    mActions->SetChangePending(painted);
}

void Painter::DeletePendingActions()
{
    delete mPendingBitmapAction;
    mPendingBitmapAction = nullptr;
    delete mPendingFluidAction;
    mPendingFluidAction = nullptr;
    delete mPendingCoronaAction;
    mPendingCoronaAction = nullptr;
    FollowPendingSteps();
    // The touch press's copy belongs to the artwork it was taken of, and its buffer only grows.
    mTouchFluidCopy.reset();
}

void Painter::AllocateFluidSnapshot()
{
    if (FluidEngine* engine = mFluid ? mFluid->GetEngine() : nullptr)
        FluidSnapshot::Instance().Allocate(engine);
}

void Painter::OpenStrokeAction(Layer* layer)
{
    if (!layer || !mLayerManager)
        return;
    if (layer->GetType() == LayerType::BITMAP) {
        std::vector<ActionBrushStrokeBitmap::Color> colors;
        int kind = 0;
        if (mToolManager && mToolManager->mActiveToolId == ToolId::FILL) {
            kind = 2;
            for (const ColorA<unsigned char>& c : mColors.GetStrokeColors())
                colors.push_back(ActionBrushStrokeBitmap::Color(c.b, c.g, c.r, c.a));
        }
        // An earlier stroke still pending is recorded first, so its undo step is not lost.
        if (mPendingBitmapAction)
            FinishActionBrushStrokeBitmap();
        mPendingBitmapAction = new ActionBrushStrokeBitmap(layer->GetId(), mLayerManager.get(), kind, colors);
    } else if (layer->GetType() == LayerType::CORONA) {
        // An earlier stroke still pending is recorded first, so its undo step is not lost.
        if (mPendingCoronaAction)
            FinishActionBrushStrokeCorona();
        OpenCoronaStrokeAction(layer->GetId());
    } else if (layer->GetType() == LayerType::FLUID) {
        FinishActionBrushStrokeFluid();
        // Still pending (its stroke had not been seen to end): record it before it is replaced.
        if (mPendingFluidAction)
            RecordPendingFluidAction(BoundingBox<int>());
        FluidEngine* engine = mFluid ? mFluid->GetEngine() : nullptr;
        FluidSnapshot& snapshot = FluidSnapshot::Instance();
        // What flowed since the last step was recorded joins that step, and the snapshot takes the paper
        // as this stroke finds it: its undo gives back that, not the flow of the stroke before rolled
        // back. Where no fluid step of this layer can take the flow (none, a step that changed the cells
        // after it, an engine switched since, or memory for it short), the new step takes it, as before.
        if (engine && engine->IsUsable() && snapshot.Matches(engine) && UpdatePreviousFluidAction(true))
            snapshot.CopyFromFluid(engine, BoundingBox<int>());
        // A snapshot let go for want of memory is made again before this stroke paints, as its state
        // before; without one the stroke could keep no step.
        if (engine && engine->IsUsable() && !snapshot.Matches(engine)) {
            snapshot.CopyFromFluidWhole(engine);
            if (!snapshot.Matches(engine)) {
                DropHistoryAfterFailedFinish(std::bad_alloc());
                // The history's memory is free now: this stroke may keep its step after all.
                snapshot.CopyFromFluidWhole(engine);
            }
        }
        mPendingFluidAction = new ActionBrushStrokeFluid(layer->GetId(), mLayerManager.get(), mFluid.get(),
                                                         ActionBrushStrokeFluid::STROKE);
    }
}

void Painter::OpenCoronaStrokeAction(int layerId)
{
    // The corona's picture also changes between strokes (its fields render again after an edit), so the
    // record keeps the picture as the press finds it.
    const auto open = [this, layerId] {
        auto record = std::make_unique<ActionBrushStrokeCorona>(layerId, mLayerManager.get());
        if (record->TakeBefore())
            mPendingCoronaAction = record.release();
    };
    try {
        open();
    } catch (const std::exception& error) {
        // With the history's memory let go (the user is told), the stroke may keep its step after all.
        DropHistoryAfterFailedFinish(error);
        try {
            open();
        } catch (const std::exception&) {
            // The stroke paints without a step: the file no longer matches any position of the history.
            if (mActions)
                mActions->ChangedWithoutStep();
        }
    }
    FollowPendingSteps();
}

template <class Record> void Painter::KeepPendingStroke(Record*& pending)
{
    try {
        pending->Finish();
    } catch (const std::exception& error) {
        delete pending;
        pending = nullptr;
        DropHistoryAfterFailedFinish(error);
    }
    if (pending)
        KeepStrokeStep(pending, pending->LostChanges());
    pending = nullptr;
}

void Painter::FinishActionBrushStrokeCorona()
{
    if (!mPendingCoronaAction)
        return;
    KeepPendingStroke(mPendingCoronaAction);
    FollowPendingSteps();
}

void Painter::ExtendPendingBitmapAction()
{
    if (mPendingBitmapAction && mLayerManager)
        mPendingBitmapAction->AddBoundingBox(mLayerManager->GetUpdateBox());
    FollowPendingSteps();
}

void Painter::RecordPendingFluidAction(const BoundingBox<int>& refresh)
{
    KeepPendingStroke(mPendingFluidAction);
    FollowPendingSteps();
    if (!refresh.IsEmpty())
        UpdateOldSnapPix(refresh);
}

void Painter::FinishActionBrushStrokeFluid()
{
    if (!mPendingFluidAction)
        return;
    FluidEngine* engine = mFluid ? mFluid->GetEngine() : nullptr;
    if (engine)
        mPendingFluidAction->AddBoundingBox(engine->mActiveBox);
    FollowPendingSteps();
    const BoundingBox<int> region = mPendingFluidAction->GetBoundingBox();
    if (IsBrushDrawing())
        return;
    if (mToolManager && mToolManager->mActiveBrush &&
        mToolManager->mActiveToolId == ToolId::AQUARELLE_PAINT_ACRYLIC && mFluid->GetParams().mPaused)
        mFluid->UpdateAndRender(FluidStepMode::Forced);
    if (CurrentLayerType() != int(LayerType::FLUID))
        return;
    RecordPendingFluidAction(region);
}

void Painter::FinishActionBrushStrokeBitmap()
{
    if (!mPendingBitmapAction)
        return;
    KeepPendingStroke(mPendingBitmapAction);
    FollowPendingSteps();
    UpdateOldSnapPix();
    QMutexLocker lock(&dbg_output_mutex());
    write_dbg_prefix(std::cerr, "../src/common/painter/painter_actions.cpp", __LINE__)
        << "StrokeStatistics_Singleton:" << std::endl
        << std::endl;
}

namespace {

// The fluid record an entry ends with: the entry itself, or the last member of a group.
ActionBrushStrokeFluid* ending_fluid_record(Action* entry)
{
    if (auto* fluid = dynamic_cast<ActionBrushStrokeFluid*>(entry))
        return fluid;
    auto* multi = dynamic_cast<MultiAction*>(entry);
    if (multi && multi->HasChanges())
        return dynamic_cast<ActionBrushStrokeFluid*>(multi->GetLastAction());
    return nullptr;
}

// Whether the step, done and undone, leaves the engine's kept cells alone: a selection, a layer's
// settings, the paper, the stencils, the tilt. A group only of such steps too. Any other kind may have
// changed the cells, and the flow found since is then no longer only the earlier stroke's.
bool leaves_fluid_cells_alone(const Action* entry)
{
    if (const auto* multi = dynamic_cast<const MultiAction*>(entry)) {
        if (entry->GetStoredType() != ActionType::MULTIACTION)
            return false;
        for (std::size_t i = 0; i < multi->GetCount(); ++i)
            if (!leaves_fluid_cells_alone(multi->GetAction(i)))
                return false;
        return true;
    }
    switch (entry->GetType()) {
    case ActionType::ACTION_SELECTION:
    case ActionType::ACTION_LAYER_PARAMETERS_CHANGE:
    case ActionType::ACTION_CHANGE_PAPER:
    case ActionType::ACTION_TILT:
    case ActionType::ACTION_ADD_STENCIL:
    case ActionType::ACTION_REMOVE_STENCIL:
    case ActionType::ACTION_REMOVE_ALL_STENCILS:
    case ActionType::ACTION_TRANSFORM_STENCIL:
    case ActionType::ACTION_INVERT_STENCIL:
    case ActionType::ACTION_FLIP_STENCIL:
    case ActionType::ACTION_HIDE_STENCILS:
        return true;
    default:
        return false;
    }
}

} // namespace

bool Painter::UpdatePreviousFluidAction(bool quiet)
{
    if (!mActions || CurrentLayerType() != int(LayerType::FLUID))
        return false;
    const int layerId = mLayerManager->GetCurrentLayerId();
    bool grown = false;
    try {
        // Under the history's lock: a step the GUI thread records over the memory budget would otherwise
        // delete this entry while it grows. The layer's newest fluid step takes the flow also past the
        // steps after it that left the cells alone (a selection, an opacity, the paper): otherwise the
        // next stroke's step took it, and its undo rolled the earlier stroke's flow back.
        mActions->UseDoneActions([layerId, &grown](Action* entry) {
            if (ActionBrushStrokeFluid* fluid = ending_fluid_record(entry)) {
                // Paint that kept flowing after the stroke was recorded joins the stroke's undo step.
                if (fluid->GetRecordLayerId() == layerId)
                    grown = fluid->Update();
                return false;
            }
            return leaves_fluid_cells_alone(entry);
        });
    } catch (const std::exception& error) {
        if (!quiet)
            DropHistoryAfterFailedFinish(error);
        return false;
    }
    return grown;
}

void Painter::UpdateOldSnapPix(const BoundingBox<int>& box)
{
    if (!mLayerManager)
        return;
    Layer* layer = mLayerManager->GetCurrentLayer();
    if (!layer)
        return;
    if (layer->GetType() == LayerType::BITMAP) {
        if (auto* bitmap = dynamic_cast<LayerBitmap*>(layer))
            BitmapSnapshot::Instance().CopyFrom(bitmap->GetImage(), box);
    } else if (layer->GetType() == LayerType::FLUID) {
        if (FluidEngine* engine = mFluid ? mFluid->GetEngine() : nullptr)
            FluidSnapshot::Instance().CopyFromFluid(engine, box);
    }
}

void Painter::AddBitmapEffectAction(bool glow)
{
    AddBitmapAction(glow ? ActionBrushStrokeBitmap::kGlowKind : ActionBrushStrokeBitmap::kBlurKind);
}

void Painter::AddBitmapAction(int kind)
{
    if (!mActions || ActionsBlocked() || !mLayerManager)
        return;
    auto* layer = dynamic_cast<LayerBitmap*>(mLayerManager->GetCurrentLayer());
    if (!layer || layer->GetType() != LayerType::BITMAP)
        return;
    if (mPendingBitmapAction)
        FinishActionBrushStrokeBitmap();
    mPendingBitmapAction = new ActionBrushStrokeBitmap(layer->GetId(), mLayerManager.get(), kind, {});
    const Image* image = layer->GetImage();
    mPendingBitmapAction->AddBoundingBox(
        BoundingBox<int>(0, 0, image->GetWidth() - 1, image->GetHeight() - 1));
    FinishActionBrushStrokeBitmap();
}

bool Painter::RecordBitmapLayerChange(int layerId, const std::function<void()>& change, int stepName)
{
    if (!mLayerManager)
        return false;
    auto* layer = dynamic_cast<LayerBitmap*>(mLayerManager->GetLayerById(layerId));
    if (!layer || layer->GetType() != LayerType::BITMAP)
        return false;
    if (!mActions || ActionsBlocked()) {
        change();
        return true;
    }
    if (mPendingBitmapAction)
        FinishActionBrushStrokeBitmap();
    // The record codes the change against the program's one snapshot, which holds the current layer:
    // it takes this layer's pixels for the change and the current layer's again afterwards.
    const Image* image = layer->GetImage();
    BitmapSnapshot::Instance().CopyFromWhole(image);
    ScopedGuard restore([this] {
        if (auto* current = dynamic_cast<LayerBitmap*>(mLayerManager->GetCurrentLayer()))
            if (current->GetType() == LayerType::BITMAP)
                BitmapSnapshot::Instance().CopyFromWhole(current->GetImage());
    });
    change();
    auto* action = new ActionBrushStrokeBitmap(layerId, mLayerManager.get(), 0, {});
    if (stepName >= 0)
        action->SetStepNameKind(stepName);
    action->AddBoundingBox(BoundingBox<int>(0, 0, image->GetWidth() - 1, image->GetHeight() - 1));
    try {
        action->Finish();
    } catch (const std::exception& error) {
        delete action;
        DropHistoryAfterFailedFinish(error);
        return true;
    }
    KeepStrokeStep(action, action->LostChanges());
    return true;
}

void Painter::ActionFluidEnd(int type, int stepName)
{
    if (!mActions || ActionsBlocked() || CurrentLayerType() != int(LayerType::FLUID) || !mFluid)
        return;
    FluidEngine* engine = mFluid->GetEngine();
    if (!engine)
        return;
    // A stroke action still pending is recorded first: replacing it would lose its undo step.
    if (mPendingFluidAction)
        RecordPendingFluidAction(BoundingBox<int>());
    try {
        mPendingFluidAction =
            new ActionBrushStrokeFluid(mLayerManager->GetCurrentLayerId(), mLayerManager.get(), mFluid.get(),
                                       ActionBrushStrokeFluid::FluidActionType(type));
        if (stepName >= 0)
            mPendingFluidAction->SetStepNameKind(stepName);
        mPendingFluidAction->AddBoundingBox(engine->GetFullBox());
        mPendingFluidAction->Finish();
    } catch (const std::exception& error) {
        delete mPendingFluidAction;
        mPendingFluidAction = nullptr;
        DropHistoryAfterFailedFinish(error);
    }
    if (mPendingFluidAction)
        KeepStrokeStep(mPendingFluidAction, mPendingFluidAction->LostChanges());
    mPendingFluidAction = nullptr;
    FollowPendingSteps();
    UpdateOldSnapPix();
}

namespace {

// The stroke an undo or redo of a vector step changed; the layer's selected stroke for the steps that
// select the stroke they put in place. An undone stroke list puts none in place: the stroke picked again
// then was not changed by the step.
int step_stroke(Action* action, const LayerEditable& layer, bool undone)
{
    if (undone && dynamic_cast<ActionVectorStrokes*>(action))
        return -1;
    if (auto* points = dynamic_cast<ActionPathPoints*>(action))
        return points->GetStrokeIndex();
    if (auto* box = dynamic_cast<ActionManipulateBoundingBox*>(action))
        return box->GetStroke();
    if (auto* params = dynamic_cast<ActionVectorStrokeParametersChange*>(action))
        return params->GetStroke();
    return layer.GetSelectedStroke();
}

// The layer a stroke step drew on, -1 for other steps. A vector stroke's layer is also to become current
// (*makeCurrent), as it would be to draw the stroke.
int stroke_layer_id(Action* action, bool* makeCurrent)
{
    *makeCurrent = false;
    if (auto* b = dynamic_cast<ActionBrushStrokeBitmap*>(action))
        return b->GetRecordLayerId();
    if (auto* f = dynamic_cast<ActionBrushStrokeFluid*>(action))
        return f->GetRecordLayerId();
    if (auto* c = dynamic_cast<ActionBrushStrokeCorona*>(action))
        return c->GetRecordLayerId();
    if (auto* v = dynamic_cast<ActionVectorStrokes*>(action)) {
        if (v->GetType() != ActionType::ACTION_BRUSH_STROKE_EDITABLE)
            return -1;
        *makeCurrent = true;
        return v->GetLayerId();
    }
    return -1;
}

} // namespace

void Painter::HandStrokeToBrush(Action* action, bool undone)
{
    if (!action || !mBrushVorle || !mLayerManager)
        return;
    switch (action->GetType()) {
    case ActionType::ACTION_BRUSH_STROKE_EDITABLE:
    case ActionType::ACTION_ADD_POINT:
    case ActionType::ACTION_REMOVE_POINT:
    case ActionType::ACTION_MOVE_POINTS:
    case ActionType::ACTION_CHANGE_POINT_TYPE:
    case ActionType::ACTION_GROUP_CHANGE_POINT_TYPE:
    case ActionType::ACTION_MANIPULATE_BOUNDING_BOX:
    case ActionType::ACTION_VECTOR_STROKE_PARAMETERS_CHANGE:
        break;
    default:
        return;
    }
    auto* layer = dynamic_cast<LayerEditable*>(mLayerManager->GetLayerById(action->GetLayerId()));
    EditorPath stroke;
    if (!layer || !layer->GetStroke(step_stroke(action, *layer, undone), &stroke) ||
        !stroke.GetPaintParams().IsVorle())
        return;
    // The brush takes up the settings of the stroke the step changed, its gradient or its colour with
    // them: the palette's gradient is used from now on exactly when that stroke carries one.
    EditorPathPaintParams::BrushHandOff target;
    target.sets = mBrushVorle->GetParameterSets();
    // The hand-off holds a drawing block of its own, so that a block someone else holds outlasts it.
    target.drawing = this;
    target.setGradient = [this](const Gradient& gradient) {
        SetGradient(gradient);
        mColors.SetGradientUsed(true);
    };
    target.setBasicColor = [this](const QColor& colour) {
        mColors.SetBasicColor(ColorA<unsigned char>(
            (unsigned char)colour.blue(), (unsigned char)colour.green(), (unsigned char)colour.red(), 255));
        mColors.SetGradientUsed(false);
    };
    target.parametersChanged = [this] { OnParametersChanged(); };
    BrushVorle::MakeBrushRecord(stroke.GetPaintParams()).ApplyToBrush(target);
}

void Painter::AnnounceStrokeLayer(Action* action)
{
    bool makeCurrent = false;
    const int id = stroke_layer_id(action, &makeCurrent);
    if (id < 0)
        return;
    if (makeCurrent && mLayerManager)
        mLayerManager->SetCurrentLayerById(id, true);
    emit LayerChanged(id);
}

void Painter::Undo()
{
    FinishDrawing();
    if (!mActions)
        return;
    mActions->CreateNewActions(false);
    ScopedGuard unblock([this] { mActions->CreateNewActions(true); });
    if (!mActions->CanUndo())
        return;
    Action* action = mActions->Undo();
    HandStrokeToBrush(action, true);
    AnnounceStrokeLayer(action);
    GiveBackFreedMemory();
}

void Painter::Redo()
{
    FinishDrawing();
    if (!mActions)
        return;
    mActions->CreateNewActions(false);
    ScopedGuard unblock([this] { mActions->CreateNewActions(true); });
    if (!mActions->CanRedo())
        return;
    Action* action = mActions->Redo();
    HandStrokeToBrush(action, false);
    AnnounceStrokeLayer(action);
    GiveBackFreedMemory();
}
