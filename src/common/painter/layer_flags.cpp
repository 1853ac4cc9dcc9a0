#include "painter/layer_flags.h"

#include "model/brushes/brush.h"
#include "model/brushes/tool_manager.h"
#include "model/layers/layer_manager.h"
#include "model/painter_interface.h"

#include <utility>

void change_layer_flags(PainterQtInterface* painter, std::function<void(LayerManager&)> change)
{
    if (!painter)
        return;
    painter->ExecuteInPainterThread(
        [painter, change = std::move(change)] {
            // Set from the window's thread, a flag raced the stroke: its queued moves met a locked or hidden
            // layer and the stroke was lost. The stroke made before the click, under way or still queued,
            // is drawn and ended first; the flag then holds for the strokes after it.
            ToolManager* tools = painter->GetToolManager();
            if (tools && tools->GetCurrentBrush())
                painter->FinishDrawing();
            if (LayerManager* layers = painter->GetLayerManager())
                change(*layers);
        },
        "change_layer_flags");
}
