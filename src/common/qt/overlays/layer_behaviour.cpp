#include "qt/overlays/layer_behaviour.h"

#include "core/color_a.h"
#include "core/scoped_guard.h"
#include "core/user_messages.h"
#include "painter/brushes/tool_manager.h"
#include "painter/fluid/fluid.h"
#include "painter/fluid/fluid_engine.h"
#include "painter/image/image.h"
#include "painter/image/resampling.h"
#include "painter/layers/layer_fluid.h"
#include "painter/layers/layer_manager.h"
#include "painter/painter.h"

#include <QObject>

#include <cstring>

namespace {

LayerBitmap* layer_behaviour_pixels_layer(Painter* painter, int id)
{
    LayerManager* layers = painter ? painter->GetLayerManager() : nullptr;
    Layer* layer = layers ? layers->GetLayerById(id) : nullptr;
    if (!layer || (layer->GetType() != LayerType::BITMAP && layer->GetType() != LayerType::FLUID))
        return nullptr;
    return dynamic_cast<LayerBitmap*>(layer);
}

// Shows the layer again and gives the tools back, whatever happened before.
void layer_behaviour_restore(Painter* painter, int id)
{
    LayerManager* layers = painter->GetLayerManager();
    if (LayerBitmap* layer = layer_behaviour_pixels_layer(painter, id))
        layer->SetDoRender(true);
    if (layers) {
        layers->SetNeedsFullComposite();
        layers->RedrawCurrentLayer();
    }
    painter->UpdateToolsEnabled();
}

} // namespace

LayerBehaviour::LayerBehaviour(int layerId, Painter* painter) : mLayerId(layerId), mpPainter(painter)
{
    LayerBitmap* layer = layer_behaviour_pixels_layer(painter, layerId);
    if (!layer || !layer->GetImage())
        return;
    Image* image = layer->GetImage();
    mContentBox = image->GetContentBox();
    // The preview is a copy: the simulation may keep writing into the layer while the overlay is open.
    mImage = QImage(image->GetPixels(), image->GetWidth(), image->GetHeight(),
                    int(std::size_t(image->GetWidth()) * 4), QImage::Format_ARGB32_Premultiplied)
                 .copy();
    if (mImage.isNull())
        return;
    layer->SetDoRender(false);
    if (ToolManager* tools = painter->GetToolManager())
        tools->mEnabled.store(false);
    if (LayerManager* layers = painter->GetLayerManager())
        layers->SetNeedsFullComposite();
}

void LayerBehaviour::Cancel()
{
    std::shared_ptr<LayerBehaviour> self = shared_from_this();
    mpPainter->ExecuteInPainterThread([self]() { self->CancelInPainterThread(); }, "");
}

void LayerBehaviour::Confirm(const AffineTransformMapper& contentToCanvas)
{
    std::shared_ptr<LayerBehaviour> self = shared_from_this();
    mpPainter->ExecuteInPainterThread(
        [self, contentToCanvas]() { self->ConfirmInPainterThread(contentToCanvas); }, "");
}

void LayerBehaviour::CancelInPainterThread()
{
    GUI_PauseResume_ScopedGuard pause(mpPainter);
    layer_behaviour_restore(mpPainter, mLayerId);
}

void LayerBehaviour::ConfirmInPainterThread(const AffineTransformMapper& m)
{
    Painter* painter = mpPainter;
    GUI_PauseResume_ScopedGuard pause(painter);
    const int id = mLayerId;
    ScopedGuard restore([painter, id] { layer_behaviour_restore(painter, id); });
    LayerManager* layers = painter->GetLayerManager();
    LayerBitmap* layer = layer_behaviour_pixels_layer(painter, id);
    if (!layers || !layer || !layer->GetImage())
        return;
    if (!is_usable_mapper(m)) {
        show_error(QObject::tr("Unable to move the layer.\n\nError: %1")
                       .arg(QObject::tr("The layer would have no size or an invalid placement.")));
        return;
    }
    const AffineMatrix matrix = {m.forward.m11, m.forward.m12, m.forward.m21,
                                 m.forward.m22, m.forward.dx,  m.forward.dy};
    // Nothing moved: no undo step and no resampling blur.
    if (matrix == AffineMatrix{1, 0, 0, 1, 0, 0})
        return;
    try {
        Image* image = layer->GetImage();
        const int W = image->GetWidth(), H = image->GetHeight();
        const BoundingBox<int> whole(0, 0, W - 1, H - 1);
        using Pixel = ColorA<unsigned char>;
        if (layer->GetType() == LayerType::FLUID) {
            auto* fluidLayer = static_cast<LayerFluid*>(layer);
            Fluid* fluid = painter->GetFluid();
            FluidEngine* engine = fluid ? fluid->GetEngine() : nullptr;
            // Only the current fluid layer is in the engine; a moved layer that is no longer current is
            // left as it was.
            if (!engine || layers->GetCurrentLayerId() != id ||
                fluidLayer->GetMapSize() != std::int64_t(W) * H)
                return;
            painter->FinishPendingStrokeAction();
            painter->DryFluidToActiveLayer(true);
            // The undo step returns to the layer as the user saw it when confirming.
            painter->UpdateOldSnapPix();
            // All four maps are made before any is replaced: a failure leaves the layer whole.
            auto pixels = transform_image_new<Pixel>(reinterpret_cast<const Pixel*>(image->GetPixels()), W, H,
                                                     W * 4, matrix);
            auto flow = transform_image_new<std::uint8_t>(fluidLayer->mpFlow.get(), W, H, W, matrix);
            auto midA = transform_image_new<float>(fluidLayer->mpMidA.get(), W, H, W * 4, matrix);
            auto structure = transform_image_new<float>(fluidLayer->mpStructure.get(), W, H, W * 4, matrix);
            std::memcpy(image->GetPixels(), pixels.get(), std::size_t(W) * H * 4);
            fluidLayer->mpFlow = std::move(flow);
            fluidLayer->mpMidA = std::move(midA);
            fluidLayer->mpStructure = std::move(structure);
            engine->LoadFromLayerFluid(fluidLayer);
            fluid->SetTarget(image, fluidLayer->mpStructure.get());
            engine->InvalidateAll();
            painter->ActionFluidEnd(0);
        } else {
            painter->RecordBitmapLayerChange(id, [image, W, H, &matrix]() {
                auto pixels = transform_image_new<Pixel>(reinterpret_cast<const Pixel*>(image->GetPixels()),
                                                         W, H, W * 4, matrix);
                std::memcpy(image->GetPixels(), pixels.get(), std::size_t(W) * H * 4);
            });
        }
        image->NotifyChanged(whole);
        layers->RedrawBox(whole, nullptr);
    } catch (const std::exception& e) {
        show_error(QObject::tr("Unable to move the layer.\n\nError: %1").arg(exception_message(e)));
    }
}
