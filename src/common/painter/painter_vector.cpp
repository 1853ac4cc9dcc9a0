// The painter's side of vector layers: their brush, their rendering in the main loop, the HiRes command.
#include "actions/action_vector_strokes.h"
#include "actions/actions.h"
#include "painter/brush_engines/brush_manager_aquarelle.h"
#include "painter/layers/layer_manager.h"
#include "painter/painter.h"
#include "painter/vector/brush_vorle.h"
#include "painter/vector/layer_editable.h"

void Painter::SetupVectorTools()
{
    const int w = mCanvas ? mCanvas->GetWidth() : 0;
    const int h = mCanvas ? mCanvas->GetHeight() : 0;
    mBrushVorle = std::make_unique<BrushVorle>(&mMouse, w, h, &mColors, mLayerManager.get());
    mBrushVorle->SetStrokeFinished([this](int layerId, const std::vector<EditorPath>& before,
                                          const std::vector<EditorPath>& after) {
        if (mActions)
            mActions->Add(new ActionVectorStrokes(ActionType::ACTION_BRUSH_STROKE_EDITABLE, layerId,
                                                  mLayerManager.get(), before, after, int(after.size()) - 1));
    });
    mToolManager->AddTool(ToolId::VORLE, mBrushVorle.get());
    mLayerManager->AddCurrentLayerChangedCallback(
        GetThread(), [this](int id) { OnCurrentLayerKindChanged(mLayerManager->GetLayerById(id)); }, false);
}

void Painter::OnCurrentLayerKindChanged(Layer* layer)
{
    if (!mToolManager || !mBrushVorle)
        return;
    const bool vector = dynamic_cast<LayerEditable*>(layer) != nullptr;
    // The selected tool, not the active one: activation follows later through the events buffer, and
    // two layer changes in a row (as when an artwork is opened) would otherwise see a stale tool.
    const ToolId::Enum active = mToolManager->mSelectedToolId;
    // A vector layer takes only the Vorle brush: switch to it there and back to the earlier tool after.
    if (vector && active != ToolId::VORLE) {
        mToolBeforeVectorLayer = active;
        mToolManager->SelectBrush(ToolId::VORLE);
    } else if (!vector && active == ToolId::VORLE) {
        mToolManager->SelectBrush(mToolBeforeVectorLayer);
    }
}

void Painter::RenderPendingEditableLayers()
{
    if (!mLayerManager)
        return;
    for (int i = 0; i < mLayerManager->GetLayerCount(); ++i)
        if (auto* layer = dynamic_cast<LayerEditable*>(mLayerManager->GetLayerByIndex(i)))
            if (layer->RenderPending())
                layer->UpdateThumbnail();
}

bool Painter::RenderCurrentVectorLayer(bool hiRes, int polygonDetail)
{
    auto* layer = mLayerManager ? dynamic_cast<LayerEditable*>(mLayerManager->GetCurrentLayer()) : nullptr;
    if (!layer)
        return false;
    layer->RenderAll(hiRes, polygonDetail);
    return true;
}
