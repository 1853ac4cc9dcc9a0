#include "model/layers/layer_edit_gate.h"

#include "model/layers/layer.h"
#include "model/painter_interface.h"

#include <QCoreApplication>

bool refuses_edits(PainterQtInterface* painter, const Layer* layer)
{
    if (!layer || (layer->IsVisible() && !layer->IsLocked()))
        return false;
    if (painter)
        emit painter->PressRefused(PainterQtInterface::RefusedEditText(layer));
    return true;
}

bool refuses_water(const Layer* layer, QString* why)
{
    if (why)
        why->clear();
    if (!layer)
        return true;
    // The kind first: a lock or an eye would not be the reason on another kind of layer.
    const char* text = nullptr;
    if (layer->GetType() != LayerType::FLUID)
        text = QT_TRANSLATE_NOOP("PanelLayers", "Wetting and drying work on fluid layers only.");
    else if (layer->IsLocked())
        text = QT_TRANSLATE_NOOP("PanelLayers", "The layer is locked.");
    else if (!layer->IsVisible())
        text = QT_TRANSLATE_NOOP("PanelLayers", "The layer is hidden.");
    if (!text)
        return false;
    if (why)
        *why = QCoreApplication::translate("PanelLayers", text);
    return true;
}
