// Touch strokes in the painter thread: the fluid kept around a touch press, and the undo of a stroke
// that a second finger turned into a view gesture.

#include "painter/painter.h"

#include "actions/action_brush_stroke_bitmap.h"
#include "actions/action_brush_stroke_fluid.h"
#include "actions/actions.h"
#include "core/dbg.h"
#include "model/fluid/fluid.h"
#include "model/fluid/fluid_engine.h"
#include "model/fluid/layer_fluid.h"
#include "model/layers/layer.h"
#include "model/layers/layer_manager.h"

#include <algorithm>
#include <cmath>

struct Painter::TouchFluidCopy {
    std::unique_ptr<ActionBrushStrokeFluidTemp> action;
    // The layer the copy was taken of, and whether it still belongs to the stroke being drawn: a copy
    // of an earlier touch must never overwrite newer paint.
    int layerId = -1;
    bool fresh = false;
};

void Painter::TouchFluidCopyDeleter::operator()(TouchFluidCopy* copy) const
{
    delete copy;
}

namespace {

// One edge of the saved box: single-precision sum, half added in double, truncated; clamped first so
// that a wild touch or radius cannot make the conversion undefined.
int box_edge(float v)
{
    const double d = double(v) + 0.5;
    if (!(d > -1e9))
        return -1000000000;
    if (!(d < 1e9))
        return 1000000000;
    return int(d);
}

} // namespace

void Painter::SaveFluidAroundTouch(float x, float y, float radius)
{
    if (!mTouchFluidCopy)
        mTouchFluidCopy.reset(new TouchFluidCopy);
    // Whatever happens below, an older copy no longer belongs to the stroke that starts now.
    mTouchFluidCopy->fresh = false;
    auto* layer = dynamic_cast<LayerFluid*>(mLayerManager ? mLayerManager->GetCurrentLayer() : nullptr);
    FluidEngine* engine = mFluid ? mFluid->GetEngine() : nullptr;
    if (!layer || !engine)
        return;
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(radius)) {
        print_warning(std::string("SaveFluidAroundTouch: the touch is not a number; nothing kept."));
        return;
    }
    const float r = std::min(std::max(radius, 0.0f), 1e8f) + 256.0f;
    const int x0 = std::max(0, box_edge(x - r));
    const int y0 = std::max(0, box_edge(y - r));
    const int x1 = std::min(engine->mGridWidth - 1, box_edge(x + r));
    const int y1 = std::min(engine->mGridHeight - 1, box_edge(y + r));
    try {
        if (!mTouchFluidCopy->action) {
            const int w = x1 < x0 ? 0 : x1 - x0 + 1;
            const int h = y1 < y0 ? 0 : y1 - y0 + 1;
            mTouchFluidCopy->action =
                std::make_unique<ActionBrushStrokeFluidTemp>(mLayerManager.get(), mFluid.get(), w, h);
        }
        if (x1 < x0 || y1 < y0)
            return;
        mTouchFluidCopy->action->UpdateBoundingBox(BoundingBox<int>(x0, y0, x1, y1));
        mTouchFluidCopy->action->CopyLayer(engine, layer->GetId());
    } catch (const std::exception& e) {
        // Without the copy the stroke cannot be given up later; it then stays as painted.
        print_warning(std::string("SaveFluidAroundTouch: ") + e.what());
        return;
    }
    mTouchFluidCopy->layerId = layer->GetId();
    mTouchFluidCopy->fresh = true;
}

void Painter::CancelStroke()
{
    const bool drawing = IsBrushDrawing();
    // Bitmap: the stroke's pixels go back to what they were before it.
    if (mPendingBitmapAction) {
        ExtendPendingBitmapAction();
        if (!drawing && CurrentLayerType() == int(LayerType::BITMAP)) {
            const bool painted = mPendingBitmapAction->HasChanges();
            bool putBack = false;
            try {
                mPendingBitmapAction->Finish();
                if (!mPendingBitmapAction->LostChanges()) {
                    mPendingBitmapAction->Undo();
                    putBack = true;
                }
            } catch (const std::exception& e) {
                print_warning(std::string("CancelStroke: the stroke stays on the layer: ") + e.what());
            }
            delete mPendingBitmapAction;
            mPendingBitmapAction = nullptr;
            // Paint that stays has no step to undo it by: no position holds the file any more.
            if (painted && !putBack && mActions)
                mActions->ChangedWithoutStep();
            FollowPendingSteps();
            UpdateOldSnapPix();
        }
    }
    // Fluid: only the copy taken at the press of the stroke still pending, on the layer it was taken of;
    // a copy of a stroke that is already recorded would wipe paint that belongs to the history.
    TouchFluidCopy* copy = mTouchFluidCopy.get();
    if (copy && copy->fresh && copy->action && mPendingFluidAction &&
        CurrentLayerType() == int(LayerType::FLUID) && mLayerManager->GetCurrentLayerId() == copy->layerId) {
        copy->fresh = false;
        bool restored = true;
        try {
            copy->action->CopyToFluid();
        } catch (const std::exception& e) {
            restored = false;
            print_warning(std::string("CancelStroke: the fluid could not be restored: ") + e.what());
        }
        if (restored) {
            delete mPendingFluidAction;
            mPendingFluidAction = nullptr;
            FollowPendingSteps();
        }
    }
}
