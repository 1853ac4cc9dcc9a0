#include "painter/layer_flags.h"

#include "model/layers/layer_manager.h"
#include "model/painter_interface.h"

#include <utility>

void change_layer_flags(PainterQtInterface* painter, std::function<void(LayerManager&)> change)
{
    if (!painter)
        return;
    painter->ExecuteInPainterThread(
        [painter, change = std::move(change)] {
            // Set from the window's thread, a flag raced the stroke: its first dabs after the lock, or its
            // end drawn on a layer already hidden.
            painter->FinishDrawing();
            if (LayerManager* layers = painter->GetLayerManager())
                change(*layers);
        },
        "change_layer_flags");
}
