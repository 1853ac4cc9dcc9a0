#include "painter/layer_flags.h"

#include "model/brushes/brush.h"
#include "model/brushes/tool_manager.h"
#include "model/layers/layer.h"
#include "model/layers/layer_edit_gate.h"
#include "model/layers/layer_manager.h"
#include "model/painter_interface.h"

#include <utility>

void change_layer_flags(PainterQtInterface* painter, std::function<void(LayerManager&)> change)
{
    if (!painter)
        return;
    // Read here, in the window's thread, in order with the canvas's events: by the time the job runs, the
    // stroke the menu ended may be over in the painter too.
    const bool cutByMenu = painter->StrokeCutByFocus();
    painter->ExecuteInPainterThread(
        [painter, cutByMenu, change = std::move(change)] {
            // Set from the window's thread, a flag raced the stroke: its queued moves met a locked or hidden
            // layer and the stroke was lost. The stroke made before the click, under way or still queued,
            // is drawn and ended first; the flag then holds for the strokes after it.
            ToolManager* tools = painter->GetToolManager();
            Brush* brush = tools ? tools->GetCurrentBrush() : nullptr;
            const bool drawing = cutByMenu || (brush && brush->IsDrawing());
            if (brush)
                painter->FinishDrawing();
            LayerManager* layers = painter->GetLayerManager();
            if (!layers)
                return;
            const Layer* current = layers->GetCurrentLayer();
            const bool wasOpen = current && current->IsVisible() && !current->IsLocked();
            change(*layers);
            // The stroke ended here; the rest of its drag, the button still held, paints nothing on the
            // layer just closed: the status line says why, as it does for a press there.
            current = layers->GetCurrentLayer();
            if (drawing && wasOpen && current && (current->IsLocked() || !current->IsVisible()))
                emit painter->PressRefused(refused_edit_text(current));
        },
        "change_layer_flags");
}
