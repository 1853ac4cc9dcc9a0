#include "model/layers/layer_edit_gate.h"

#include "model/layers/layer.h"
#include "model/painter_interface.h"

#include <QCoreApplication>

bool refuses_edits(PainterQtInterface* painter, const Layer* layer)
{
    if (!layer || (layer->IsVisible() && !layer->IsLocked()))
        return false;
    if (painter)
        emit painter->PressRefused(PainterQtInterface::RefusedEditText());
    return true;
}

bool refuses_water(PainterQtInterface* painter, const Layer* layer)
{
    if (!layer)
        return true;
    // The kind first: a lock or an eye would not be the reason on another kind of layer.
    const char* why = nullptr;
    if (layer->GetType() != LayerType::FLUID)
        why = QT_TRANSLATE_NOOP("PanelLayers", "Wetting and drying work on fluid layers only.");
    else if (layer->IsLocked())
        why = QT_TRANSLATE_NOOP("PanelLayers", "The layer is locked.");
    else if (!layer->IsVisible())
        why = QT_TRANSLATE_NOOP("PanelLayers", "The layer is hidden.");
    if (!why)
        return false;
    if (painter)
        emit painter->PressRefused(QCoreApplication::translate("PanelLayers", why));
    return true;
}
