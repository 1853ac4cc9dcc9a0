#pragma once

#include <functional>

class LayerManager;
class PainterQtInterface;

// The one way the window changes a layer's eye, padlock or alpha lock (the rows' icons, their drags and
// the solo, the Layers panel's buttons, Layer > Show Layer). `change` runs in the painter thread after the
// stroke in progress has ended: the stroke is drawn as far as the pointer took it and is one undo step,
// and nothing of it lands past the lock or the eye; when the change closed the current layer under that
// stroke, the status line says why the rest of the drag paints nothing. The rows, the panel's buttons, the
// menu's mark and the transform frame follow from the flags' own notices. It returns at once.
void change_layer_flags(PainterQtInterface* painter, std::function<void(LayerManager&)> change);
