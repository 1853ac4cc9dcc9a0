#pragma once
// A preset chosen in the tool options, handed to its brush in the painter thread.

class BrushAquarelle;
class BrushPresetAquarelle;
class Painter;

// Queues the preset for the brush with the tool switches. The brush gets a copy made now: the list's
// preset may be edited in place while the event waits. GUI thread; nothing without painter or brush.
void queue_brush_preset(Painter* painter, BrushAquarelle* brush, const BrushPresetAquarelle& preset);
