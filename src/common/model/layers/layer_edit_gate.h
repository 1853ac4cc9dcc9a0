#pragma once

class Layer;
class PainterQtInterface;

// The one gate of the user's commands into a layer's content (its picture, its strokes, its fields): true
// while the layer is locked or hidden, and the painter's status line says why (PressRefused). Undo and redo
// never ask, so the steps made before the lock still undo. Any thread.
bool refuses_edits(PainterQtInterface* painter, const Layer* layer);
