// Creation, duplication, merging and naming of layers.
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
#include <QRegularExpression>

#include <algorithm>
#include <set>
#include <stdexcept>

// Builds, names, fills and connects a layer at the canvas's full size, or 0 x 0 without a canvas,
// but does not put it in the stack: that is left to the caller. An unknown type throws after its
// id has been taken, so ids can have gaps.
Layer* LayerManager::CreateNewLayer(LayerType::Enum type, ColorA<unsigned char> color)
{
    if (mpPainter)
        mpPainter->DryFluidToActiveLayer(true);
    int id;
    {
        QMutexLocker lock(&mMutex.mutex);
        // The lock covers just the increment: threads creating layers at once get different ids,
        // and it is not held while the layer is built.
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

    // The number follows the layer count, not the id: with three layers present the new one is
    // "Layer 4" even if its id is 9.
    layer->SetName("Layer " + std::to_string(GetLayerCount() + 1));

    Image* image = layer->GetImage();
    // The fill comes before the callbacks below are attached, so it does not reach the manager's
    // redraw box.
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

    // Runs in the manager's own thread, unlike the parameter callback above, so the manager may be
    // gone by the time it is delivered; hence the test of alive first.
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
    // The cast cannot give null here: the FLUID case builds a LayerFluid, and a failure throws.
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
    // Unlike CreateNewLayerFluid, this leaves the layer outside the stack, so the caller has to
    // add it or delete it.
    return dynamic_cast<LayerFluid*>(CreateNewLayer(LayerType::FLUID, ColorA<unsigned char>(0, 0, 0, 0)));
}

LayerBitmap* LayerManager::CreateLayerBitmap(ColorA<unsigned char> color)
{
    return dynamic_cast<LayerBitmap*>(CreateNewLayer(LayerType::BITMAP, color));
}

// Returns null, before anything is created, for a position without a layer and for types other
// than bitmap and fluid.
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
        // The source is held by pointer, so it does not matter if adding the copy shifted the
        // positions.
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

// Sorts the caller's vector in place, even when there is no target. Positions 4, 1, 3 are merged
// as 1, 3, 4, or as 4, 3, 1 in reverse order; the caller sees 1, 3, 4 either way.
void LayerManager::MergeLayers(std::vector<int>& positions, Layer* target)
{
    std::sort(positions.begin(), positions.end());
    if (!target)
        return;
    std::vector<int> order = positions;
    if (IsReverseOrder())
        std::reverse(order.begin(), order.end());
    for (int position : order) {
        // A position without a layer is skipped as well: dynamic_cast of null gives null, and that
        // test stands before the IsVisible call.
        Layer* layer = GetLayerByIndex(position);
        // Merging the target into itself would blend it twice.
        if (layer == target || !dynamic_cast<LayerBitmap*>(layer) || !layer->IsVisible())
            continue;
        target->MergeLayer(layer);
    }
}

// If several layers are marked, the first in the order of mLayers is returned; null means none is.
Layer* LayerManager::GetReferentialLayer() const
{
    QMutexLocker lock(&mMutex.mutex);
    for (auto& entry : mLayers)
        if (entry.second->IsReferential())
            return entry.second;
    return nullptr;
}

QString LayerManager::MakeUniqueLayerName(const QString& name) const
{
    std::vector<QString> names;
    const int n = GetLayerCount();
    for (int i = 0; i < n; ++i)
        if (Layer* layer = GetLayerByIndex(i))
            names.push_back(QString::fromStdString(layer->GetName()));
    if (std::find(names.begin(), names.end(), name) == names.end())
        return name;
    // The name is escaped so that characters such as brackets or dots in it match literally.
    const QRegularExpression pattern(QRegularExpression::escape(name) + QStringLiteral(" (\\d{1,2})"));
    std::set<unsigned> taken;
    for (const QString& other : names) {
        const QRegularExpressionMatch match = pattern.match(other);
        if (match.hasMatch())
            taken.insert(match.captured(1).toUInt());
    }
    // Counting starts at 2 because the unnumbered name stands for the first. The lowest free
    // number is taken: with "Sky", "Sky 02" and "Sky 04" present, "Sky" becomes "Sky 03".
    unsigned number = 2;
    while (taken.count(number) && number < 1000)
        ++number;
    return QStringLiteral("%1 %2").arg(name).arg(number, 2, 10, QLatin1Char('0'));
}
