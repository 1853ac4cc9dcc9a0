// The painter's side of the undo history: stroke actions opened by a press, finished when the stroke
// has ended, the pre-stroke snapshots, undo and redo.

#include "painter/painter.h"

#include "core/scoped_guard.h"
#include "painter/brushes/brush.h"
#include "painter/brush_engines/brush_manager_aquarelle.h"
#include "painter/fluid/fluid.h"
#include "painter/fluid/fluid_engine.h"
#include "painter/layers/canvas.h"
#include "painter/layers/layer_bitmap.h"
#include "painter/layers/layer_fluid.h"
#include "painter/layers/layer_manager.h"

#include <iostream>

#if __has_include("actions/actions.h")
#define TAVRINE_HAVE_ACTIONS 1
#include "actions/action_brush_stroke_bitmap.h"
#include "actions/action_brush_stroke_fluid.h"
#include "actions/actions.h"
#include "actions/multi_action.h"
#include "actions/snapshots.h"
#endif

#ifdef TAVRINE_HAVE_ACTIONS

void Painter::CreateActions()
{
    DestroyActions();
    mActions = new Actions();
}

void Painter::DestroyActions()
{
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
    return mActions && mActions->IsBlocked();
}

void Painter::ClearActions()
{
    if (mActions)
        mActions->Clear();
}

void Painter::DeletePendingActions()
{
    delete mPendingBitmapAction;
    mPendingBitmapAction = nullptr;
    delete mPendingFluidAction;
    mPendingFluidAction = nullptr;
}

#else

// Without an undo history strokes are painted but not recorded.
void Painter::CreateActions() {}
void Painter::DestroyActions() {}
void Painter::ActionsCreateNewActions(bool) {}
bool Painter::ActionsBlocked() const
{
    return false;
}
void Painter::ClearActions() {}
void Painter::DeletePendingActions() {}
void Painter::AllocateFluidSnapshot() {}
void Painter::OpenStrokeAction(Layer*) {}
void Painter::ExtendPendingBitmapAction() {}
void Painter::FinishActionBrushStrokeFluid()
{
    if (IsBrushDrawing())
        return;
}
void Painter::FinishActionBrushStrokeBitmap() {}
void Painter::UpdatePreviousFluidAction() {}
void Painter::UpdateOldSnapPix(const BoundingBox<int>&) {}
void Painter::AddBitmapAction() {}
void Painter::ActionFluidEnd(int) {}
void Painter::Undo()
{
    FinishDrawing();
}
void Painter::Redo()
{
    FinishDrawing();
}

#endif
