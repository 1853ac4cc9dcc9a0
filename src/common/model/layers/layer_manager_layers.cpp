// Creation and duplication of layers of every kind.
#include "model/layers/layer_manager.h"

#include "core/parameter_types.h"
#include "model/image/image.h"
#include "model/layers/canvas.h"
#include "model/layers/layer_bitmap.h"
#include "model/layers/layer_maker.h"
#include "model/painter_interface.h"

#include <QMutexLocker>
#include <QObject>

#include <stdexcept>

// The new layer is not in the stack yet: the caller has to pass it to AddLayer or delete it.
Layer* LayerManager::CreateNewLayer(LayerType::Enum type, ColorA<unsigned char> color)
{
    return CreateMadeLayer(type, color).layer;
}

// Shared by all the creators here. It throws instead of returning a null layer, so callers use the
// result's layer unchecked, but they must test its fluid pointer.
LayerMaker::Made LayerManager::CreateMadeLayer(LayerType::Enum type, ColorA<unsigned char> color)
{
    if (mpPainter)
        mpPainter->DryFluidToActiveLayer(true);
    int id;
    {
        QMutexLocker lock(&mMutex.mutex);
        // Incrementing under the lock gives concurrent creators different ids; the lock is
        // released before the layer is built.
        id = ++mLastLayerId;
    }
    // The full size is used because a sample factor above 1 reduces the plain width and height.
    // Without a canvas the layer is 0 by 0.
    const int width = mpCanvas ? mpCanvas->GetImage()->GetFullWidth() : 0;
    const int height = mpCanvas ? mpCanvas->GetImage()->GetFullHeight() : 0;

    LayerMaker::Made made;
    // Without a layer maker only BITMAP can be built; other types leave the layer null and end in
    // the throw below.
    if (mpLayerMaker)
        made = mpLayerMaker->Make(type, width, height, id);
    else if (type == LayerType::BITMAP)
        made.layer = new LayerBitmap(width, height, id);
    LayerBitmap* layer = made.layer;
    if (!layer)
        throw std::runtime_error(QObject::tr("Invalid layer type.").toStdString());

    layer->SetName("Layer " + std::to_string(GetLayerCount() + 1));

    Image* image = layer->GetImage();
    // Filling and notifying come before this method's changed callback is attached, so the initial
    // fill does not reach it and adds nothing to the pending redraw box.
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
            // A change at or above the current layer needs only this box, since those layers are
            // blended again in each pass that covers it.
            ExtendPendingRedrawBox(box);
            // New pixels below the current layer make the cached composite stale.
            if (IsBelowCurrentLayer(id))
                mNeedsFullComposite = true;
        },
        true);
    return made;
}

LayerFluid* LayerManager::CreateNewLayerFluid(ColorA<unsigned char> color)
{
    const LayerMaker::Made made = CreateMadeLayer(LayerType::FLUID, color);
    // The layer was never added to the stack, so deleting it is all the cleanup needed.
    if (!made.fluid) {
        delete made.layer;
        return nullptr;
    }
    AddLayer(made.layer, -1);
    return made.fluid;
}

LayerBitmap* LayerManager::CreateNewLayerBitmap(ColorA<unsigned char> color)
{
    LayerBitmap* layer = CreateMadeLayer(LayerType::BITMAP, color).layer;
    AddLayer(layer, -1);
    return layer;
}

LayerFluid* LayerManager::CreateLayerFluid()
{
    const LayerMaker::Made made = CreateMadeLayer(LayerType::FLUID, ColorA<unsigned char>(0, 0, 0, 0));
    if (!made.fluid)
        delete made.layer;
    return made.fluid;
}

LayerBitmap* LayerManager::CreateLayerBitmap(ColorA<unsigned char> color)
{
    return CreateMadeLayer(LayerType::BITMAP, color).layer;
}

Layer* LayerManager::DuplicateLayerAtIndex(int position)
{
    Layer* source = GetLayerByIndex(position);
    if (!source)
        return nullptr;
    const ColorA<unsigned char> transparent(0, 0, 0, 0);
    // An unlisted type returns null before anything is created.
    switch (source->GetType()) {
    case LayerType::BITMAP:
    case LayerType::EDITABLE:
    case LayerType::FLUID: {
        Layer* copy = CreateNewLayer(source->GetType(), transparent);
        AddLayer(copy, -1);
        copy->CopyFrom(source);
        return copy;
    }
    default:
        return nullptr;
    }
}
