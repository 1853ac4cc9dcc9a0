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
            // layer and the stroke was lost. Only a stroke under way is ended: the end drops the pointer
            // input still queued, and a stroke not begun yet is better refused by the closed layer, with
            // the status line's reason, than dropped without a word.
            ToolManager* tools = painter->GetToolManager();
            Brush* brush = tools ? tools->GetCurrentBrush() : nullptr;
            if (brush && brush->IsDrawing())
                painter->FinishDrawing();
            if (LayerManager* layers = painter->GetLayerManager())
                change(*layers);
        },
        "change_layer_flags");
}
