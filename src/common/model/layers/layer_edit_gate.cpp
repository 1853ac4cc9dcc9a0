#include "model/layers/layer_edit_gate.h"

#include "model/layers/layer.h"
#include "model/painter_interface.h"

bool refuses_edits(PainterQtInterface* painter, const Layer* layer)
{
    if (!layer || (layer->IsVisible() && !layer->IsLocked()))
        return false;
    if (painter)
        emit painter->PressRefused(PainterQtInterface::RefusedEditText());
    return true;
}
