// Merging, the referential layer and unique names: what the layer stack answers by itself.
#include "model/layers/layer_manager.h"

#include "model/layers/layer_bitmap.h"

#include <QMutexLocker>
#include <QRegularExpression>

#include <algorithm>
#include <set>

// Blends chosen layers into a target, finds the referential layer and numbers duplicate names.
// Merging and naming reach layers through GetLayerByIndex, while the referential search locks
// mMutex and walks mLayers itself. MergeLayers sorts the caller's positions in place, even with a
// null target, and reverses only its own copy for a reversed stack.
void LayerManager::MergeLayers(std::vector<int>& positions, Layer* target)
{
    std::sort(positions.begin(), positions.end());
    if (!target)
        return;
    std::vector<int> order = positions;
    if (IsReverseOrder())
        std::reverse(order.begin(), order.end());
    for (int position : order) {
        Layer* layer = GetLayerByIndex(position);
        // Merging the target into itself would blend it twice.
        if (layer == target || !dynamic_cast<LayerBitmap*>(layer) || !layer->IsVisible())
            continue;
        target->MergeLayer(layer);
    }
}

// The first match in mLayers' own iteration order wins. The lock ends on return and does not cover
// the caller's use of the pointer.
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
    const QRegularExpression pattern(QRegularExpression::escape(name) + QStringLiteral(" (\\d{1,2})"));
    std::set<unsigned> taken;
    for (const QString& other : names) {
        const QRegularExpressionMatch match = pattern.match(other);
        if (match.hasMatch())
            taken.insert(match.captured(1).toUInt());
    }
    // With "Ink", "Ink 02" and "Ink 3" present, 2 and 3 are taken and the result is "Ink 04". At
    // most two digits are captured, so the search stops at 100 at the latest.
    unsigned number = 2;
    while (taken.count(number) && number < 1000)
        ++number;
    return QStringLiteral("%1 %2").arg(name).arg(number, 2, 10, QLatin1Char('0'));
}
