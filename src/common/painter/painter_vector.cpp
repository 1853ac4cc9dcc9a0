// The painter's side of vector layers: their brush, their rendering in the main loop, the HiRes command.
#include "actions/action_vector_strokes.h"
#include "actions/actions.h"
#include "core/exec_in_thread.h"
#include "model/corona/layer_corona.h"
#include "model/layers/canvas.h"
#include "model/layers/layer_manager.h"
#include "model/vector/brush_vorle.h"
#include "model/vector/layer_editable.h"
#include "painter/brush_manager_aquarelle.h"
#include "painter/painter.h"

#include <QCoreApplication>
#include <QThread>

void Painter::SetupVectorTools()
{
    const int w = mCanvas ? mCanvas->GetWidth() : 0;
    const int h = mCanvas ? mCanvas->GetHeight() : 0;
    mBrushVorle = std::make_unique<BrushVorle>(&mMouse, w, h, &mColors, mLayerManager.get());
    mBrushVorle->SetStrokeFinished([this](int layerId, const std::vector<EditorPath>& before,
                                          const std::vector<EditorPath>& after, int selectedBefore) {
        if (mActions)
            mActions->Add(new ActionVectorStrokes(ActionType::ACTION_BRUSH_STROKE_EDITABLE, layerId,
                                                  mLayerManager.get(), before, after, int(after.size()) - 1,
                                                  selectedBefore));
    });
    mBrushVorle->SetGradientSource(&mGradient);
    mToolManager->AddTool(ToolId::VORLE, mBrushVorle.get());
    mLayerManager->AddCurrentLayerChangedCallback(
        GetThread(), [this](int id) { OnCurrentLayerKindChanged(mLayerManager->GetLayerById(id)); }, false);
}

void Painter::OnCurrentLayerKindChanged(Layer* layer)
{
    BindCoronaBrush(layer);
    if (!mToolManager || !mBrushVorle)
        return;
    // Vector layers take only the Vorle brush, corona layers only the corona brush: switch to it there
    // and back to the earlier tool after.
    ToolId::Enum own = ToolId::NONE;
    if (dynamic_cast<LayerEditable*>(layer))
        own = ToolId::VORLE;
    else if (dynamic_cast<LayerCorona*>(layer) && mBrushCorona)
        own = ToolId::CORONA;
    // The selection side of the tool manager belongs to the GUI thread (panels and keys select there):
    // the switch runs there, in the order of the layer changes.
    const std::weak_ptr<int> alive = mSelectionAlive;
    QThread* gui =
        QCoreApplication::instance() ? QCoreApplication::instance()->thread() : QThread::currentThread();
    exec_in_thread(
        gui,
        [this, alive, own] {
            if (!alive.lock() || !mToolManager)
                return;
            // The selected tool, not the active one: activation follows later through the events buffer,
            // and two layer changes in a row (as when an artwork is opened) would otherwise see a stale tool.
            mCurrentLayerOwnTool = own;
            mToolManager->SetLayerOwnTool(own);
            const ToolId::Enum active = mToolManager->mSelectedToolId;
            const bool activeIsOwn = active == ToolId::VORLE || active == ToolId::CORONA;
            if (own != ToolId::NONE && active != own) {
                if (!activeIsOwn)
                    mToolBeforeVectorLayer = active;
                mToolManager->SelectBrush(own);
            } else if (own == ToolId::NONE && activeIsOwn) {
                mToolManager->SelectBrush(mToolBeforeVectorLayer);
            }
        },
        true, "Painter::OnCurrentLayerKindChanged");
}

ToolId::Enum Painter::ToolTakenByCurrentLayer(ToolId::Enum wanted) const
{
    if (mCurrentLayerOwnTool != ToolId::NONE)
        return mCurrentLayerOwnTool;
    const auto other_kinds = [](ToolId::Enum id) {
        return id == ToolId::NONE || id == ToolId::VORLE || id == ToolId::CORONA || id == ToolId::TRANSFORM;
    };
    if (!other_kinds(wanted))
        return wanted;
    // The layer's kind changed under the tool (Convert to Bitmap): the tool used before a vector or
    // corona layer, as a switch to this layer would have given back.
    if (!other_kinds(mToolBeforeVectorLayer))
        return mToolBeforeVectorLayer;
    return mToolManager ? mToolManager->mLastBrushId.load() : ToolId::AQUARELLE_PAINT_WATERCOLOR;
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

bool Painter::RenderVectorLayer(int id, bool hiRes, int polygonDetail)
{
    auto* layer = mLayerManager ? dynamic_cast<LayerEditable*>(mLayerManager->GetLayerById(id)) : nullptr;
    if (!layer)
        return false;
    layer->RenderAll(hiRes, polygonDetail);
    return true;
}
