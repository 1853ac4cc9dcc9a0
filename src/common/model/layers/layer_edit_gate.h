#pragma once

class Layer;
class PainterQtInterface;
class QString;

// The one gate of the user's commands into a layer's content (its picture, its strokes, its fields): true
// while the layer is locked or hidden, and the painter's status line says why (PressRefused). Undo and redo
// never ask, so the steps made before the lock still undo. Any thread.
bool refuses_edits(PainterQtInterface* painter, const Layer* layer);

// The words of that gate, naming what closes the layer: its lock, its eye or both (both words without a
// layer); the second for the transform tool and the stroke frames.
QString refused_edit_text(const Layer* layer);
QString refused_transform_text(const Layer* layer);

// Whether the layer's Lock Transparency keeps its transparent parts out of reach: a watercolour or picture
// layer whose alpha is locked, as the brushes keep it (their paint goes only where the layer has paint). A
// command that would move paint or spread it there (the layer's transform frame, a filter) is refused on
// such a layer, in the words below. Any thread.
bool holds_transparency(const Layer* layer);
// The transform frame's words on such a layer, and a filter's.
QString transparency_transform_text();
QString transparency_filter_text();

// The gate of the whole-layer water commands (Wet the Layer, Dry the Layer, the Layers panel's Fast Dry;
// their buttons and their keys): true unless the current layer is a fluid layer, open and shown; why then
// holds the words for the status line (empty without a current layer), which the caller shows on its own
// road. The simulation works on the fluid layer it follows, which is the current one only while a fluid
// layer is current; so the command acts on the layer the user chose, behind its lock and eye, and is
// recorded as that layer's undo step. Any thread.
bool refuses_water(const Layer* layer, QString* why);
