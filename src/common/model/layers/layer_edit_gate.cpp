// The painter's gate of the user's commands into a layer's content. It reads the layer, so it lives
// with the layers: the painter's interface above them knows a layer by name only.
#include "model/layers/layer.h"
#include "model/painter_interface.h"

QString PainterQtInterface::RefusedEditText()
{
    return tr("The current layer is locked or hidden and cannot be changed.");
}

bool PainterQtInterface::RefusesEdits(const Layer* layer)
{
    if (!layer || (layer->IsVisible() && !layer->IsLocked()))
        return false;
    emit PressRefused(RefusedEditText());
    return true;
}
