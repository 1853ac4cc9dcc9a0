/*
 * Turns a chosen preset into a queued event. The closure owns its preset copy but holds the brush
 * by bare pointer, so the brush must outlive the event.
 */
#include "qt/panels/brush_preset_hand_over.h"

#include "model/brush_engines/brush_preset_aquarelle.h"
#include "model/brushes/brush_aquarelle.h"
#include "painter/events_buffer.h"
#include "painter/painter.h"

void queue_brush_preset(Painter* painter, BrushAquarelle* brush, const BrushPresetAquarelle& preset)
{
    if (!painter || !brush)
        return;
    const BrushAquarellePreset copy(preset);
    painter->PushToEventsBuffer(EventsBuffer::Type::TOOL_SWITCH,
                                [brush, copy]() { brush->SetBrushPreset(copy); });
}
