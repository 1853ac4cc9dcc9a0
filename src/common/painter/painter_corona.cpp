// The painter's side of corona layers: the corona brush, its binding to the current corona layer, the
// renders that field changes ask for, and the field editor's binding at a new artwork.
#include "model/animation/animation_manager.h"
#include "model/corona/brush_corona.h"
#include "model/corona/corona_field_editor_interface.h"
#include "model/corona/layer_corona.h"
#include "model/layers/canvas.h"
#include "model/layers/layer_manager.h"
#include "painter/canvas_widget_interface.h"
#include "painter/painter.h"

namespace {

// One update a pass made a frame of 5000 iterations last minutes on a canvas of any size: a render (no
// stroke of the user's) goes on while the pass has used less than two thirds of its 33 ms.
constexpr auto kCoronaPassShare = std::chrono::milliseconds(22);

} // namespace

void Painter::SetupCoronaTools()
{
    const int w = mCanvas ? mCanvas->GetWidth() : 0;
    const int h = mCanvas ? mCanvas->GetHeight() : 0;
    mBrushCorona = std::make_unique<BrushCorona>(&mMouse, w, h, &mColors);
    mToolManager->AddTool(ToolId::CORONA, mBrushCorona.get());
}

void Painter::BindCoronaBrush(Layer* layer)
{
    if (!mBrushCorona)
        return;
    // By id: a corona layer removed later leaves the brush with nothing to render, never a dangling set.
    if (auto* corona = dynamic_cast<LayerCorona*>(layer))
        mBrushCorona->SetCoronaLayer(mLayerManager.get(), corona->GetId());
    else
        mBrushCorona->SetCoronaLayer(mLayerManager.get(), -1); // no layer of this document
}

void Painter::RunCoronaStep()
{
    if (!mBrushCorona || !mLayerManager || !mToolManager)
        return;
    // A layer left during a counted render finishes it over the passes, whichever layer is current now;
    // the next layer's own render starts after it.
    if (mBrushCorona->ContinueLeaving(std::chrono::steady_clock::now() + kCoronaPassShare))
        return;
    auto* layer = dynamic_cast<LayerCorona*>(mLayerManager->GetCurrentLayer());
    const bool active = layer && mToolManager->mActiveBrush == mBrushCorona.get();
    if (!active)
        return;
    if (mBrushCorona->GetCoronaLayerId() != layer->GetId())
        BindCoronaBrush(layer);
    // A picture an undo put back ends the render begun before it, also one asked for but not begun: an
    // open-ended preview left waiting would take the place of the render asked for below.
    mBrushCorona->FollowRenderDrops();
    // A change of the fields renders the layer again for a while, from the start: a render that was
    // still running on the old fields would leave them blended into the new picture. A stroke or a
    // drag's preview in progress already renders every update from the live fields; the drag's end asks
    // for its own render.
    const bool requested = layer->render_requested.exchange(false);
    if (requested && !mBrushCorona->IsOpenEnded()) {
        layer->iterations = 0;
        // The picture shown is on its way out: an edit that starts now is undone to what this renders.
        layer->picture_unfinished = true;
        mBrushCorona->RestartRender(BrushCorona::kRequestedRenderUpdates);
        // The layers show the new render from now on; the timeline hears of it (it skips cached frames).
        AnimationManager::Instance().showCachedFrame = false;
        emit CoronaRenderStarted();
    } else if (mBrushCorona->IsDrawing()) {
        AnimationManager::Instance().showCachedFrame = false;
    }
}

void Painter::RunMoreCoronaUpdates(std::chrono::steady_clock::time_point passStart)
{
    mCoronaUpdatesLastPass.store(0);
    if (!mBrushCorona || !mToolManager || mToolManager->mActiveBrush != mBrushCorona.get())
        return;
    // A locked or hidden layer turns the tools off, and the pass's brush update drew nothing. Its lock and
    // eye keep the user's strokes out, not a render of the fields: the frames of the keys (a frame change,
    // Render Animation Preview, playback) only read them. An open transform frame holds the render too.
    const bool toolsOn = mToolManager->mEnabled.load();
    if (!toolsOn) {
        auto* layer = dynamic_cast<LayerCorona*>(mLayerManager ? mLayerManager->GetCurrentLayer() : nullptr);
        const bool overlay = mCanvasWidget && mCanvasWidget->IsTransformOverlayVisible() &&
                             !mCanvasWidget->IsStencilOverlayOpen();
        const bool closed = layer && (!layer->IsVisible() || layer->IsLocked());
        if (!closed || overlay || mBrushCorona->GetCoronaLayerId() != layer->GetId())
            return;
    }
    // More updates while the pass has its share left; the result is the same: each update takes its own
    // snapshot of the fields. A render that cannot go on waits for the next pass: an update that counted
    // nothing down ends the loop.
    constexpr auto kShare = kCoronaPassShare;
    const AffineTransformMapper mapper = GetViewMapper();
    int turns = 0;
    if (!toolsOn && !mBrushCorona->IsRunningRequestedRender() && mBrushCorona->IsRenderRequested()) {
        // The update that starts the render asked for.
        mBrushCorona->Update(mapper);
        ++turns;
    }
    while (mBrushCorona->IsRunningRequestedRender() &&
           std::chrono::steady_clock::now() - passStart < kShare) {
        const int left = mBrushCorona->GetUpdatesLeft();
        mBrushCorona->Update(mapper);
        ++turns;
        if (mBrushCorona->IsRunningRequestedRender() && mBrushCorona->GetUpdatesLeft() >= left)
            break;
    }
    mCoronaUpdatesLastPass.store(turns);
}

void Painter::SetCoronaFieldEditor(CoronaFieldEditorInterface* editor)
{
    mCoronaFieldEditor = editor;
}

void Painter::DetachCoronaFieldEditor()
{
    if (mCoronaFieldEditor)
        mCoronaFieldEditor->SetCoronaFields(nullptr);
}

void Painter::AttachCoronaFieldEditorToCurrentLayer()
{
    if (!mCoronaFieldEditor || !mLayerManager)
        return;
    // The current layer's fields, or none: the editor never keeps a set of another layer or artwork.
    auto* corona = dynamic_cast<LayerCorona*>(mLayerManager->GetCurrentLayer());
    mCoronaFieldEditor->SetCoronaFields(corona ? corona->GetCoronaFields() : nullptr);
}
