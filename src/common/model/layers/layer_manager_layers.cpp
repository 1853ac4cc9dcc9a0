// Creation and duplication of layers of every kind.
#include "model/layers/layer_manager.h"

#include "core/parameter_types.h"
#include "model/corona/layer_corona.h"
#include "model/layers/canvas.h"
#include "model/image/image.h"
#include "model/layers/layer_bitmap.h"
#include "model/fluid/layer_fluid.h"
#include "model/painter_interface.h"
#include "model/vector/layer_editable.h"

#include <QMutexLocker>
#include <QObject>

#include <stdexcept>

Layer* LayerManager::CreateNewLayer(LayerType::Enum type, ColorA<unsigned char> color)
{
    if (mpPainter)
        mpPainter->DryFluidToActiveLayer(true);
    int id;
    {
        QMutexLocker lock(&mMutex.mutex);
        id = ++mLastLayerId;
    }
    const int width = mpCanvas ? mpCanvas->GetImage()->GetFullWidth() : 0;
    const int height = mpCanvas ? mpCanvas->GetImage()->GetFullHeight() : 0;

    LayerBitmap* layer = nullptr;
    switch (type) {
    case LayerType::BITMAP:
        layer = new LayerBitmap(width, height, id);
        break;
    case LayerType::EDITABLE:
        layer = new LayerEditable(width, height, id);
        break;
    case LayerType::FLUID:
        layer = new LayerFluid(width, height, id);
        break;
    case LayerType::CORONA:
        layer = new LayerCorona(width, height, id);
        break;
    default:
        break;
    }
    if (!layer)
        throw std::runtime_error(QObject::tr("Invalid layer type.").toStdString());

    layer->SetName("Layer " + std::to_string(GetLayerCount() + 1));

    Image* image = layer->GetImage();
    image->Fill(premultiplied(color));
    image->NotifyChanged(BoundingBox<int>(0, 0, image->GetWidth() - 1, image->GetHeight() - 1));

    // A layer taken out of the stack (an undo step) may outlive the manager.
    const std::weak_ptr<int> alive = mAlive;
    layer->AddParametersCallback(
        kAnyThread,
        [this, alive, id](Parameter* p) {
            if (!alive.expired())
                NotifyLayerParameterChanged(id, p);
        },
        true);

    image->AddChangedCallback(
        thread(),
        [this, alive, id](const BoundingBox<int>& box) {
            if (alive.expired() || box.IsEmpty())
                return;
            ExtendPendingRedrawBox(box);
            // New pixels below the current layer make the cached composite stale.
            if (IsBelowCurrentLayer(id))
                mNeedsFullComposite = true;
        },
        true);
    return layer;
}

LayerFluid* LayerManager::CreateNewLayerFluid(ColorA<unsigned char> color)
{
    auto* layer = dynamic_cast<LayerFluid*>(CreateNewLayer(LayerType::FLUID, color));
    AddLayer(layer, -1);
    return layer;
}

LayerBitmap* LayerManager::CreateNewLayerBitmap(ColorA<unsigned char> color)
{
    auto* layer = dynamic_cast<LayerBitmap*>(CreateNewLayer(LayerType::BITMAP, color));
    AddLayer(layer, -1);
    return layer;
}

LayerFluid* LayerManager::CreateLayerFluid()
{
    return dynamic_cast<LayerFluid*>(CreateNewLayer(LayerType::FLUID, ColorA<unsigned char>(0, 0, 0, 0)));
}

LayerBitmap* LayerManager::CreateLayerBitmap(ColorA<unsigned char> color)
{
    return dynamic_cast<LayerBitmap*>(CreateNewLayer(LayerType::BITMAP, color));
}

Layer* LayerManager::DuplicateLayerAtIndex(int position)
{
    Layer* source = GetLayerByIndex(position);
    if (!source)
        return nullptr;
    const ColorA<unsigned char> transparent(0, 0, 0, 0);
    switch (source->GetType()) {
    case LayerType::BITMAP: {
        Layer* copy = CreateNewLayer(LayerType::BITMAP, transparent);
        AddLayer(copy, -1);
        copy->CopyFrom(source);
        return copy;
    }
    case LayerType::FLUID: {
        Layer* copy = CreateNewLayerFluid(transparent);
        if (copy)
            copy->CopyFrom(source);
        return copy;
    }
    default:
        return nullptr;
    }
}
