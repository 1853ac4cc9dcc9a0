#pragma once

#include <QImage>

class LayerBitmap;

// The selection arithmetic on layer data. The mask is 8-bit grey of the layer's size, 255 where selected;
// a null mask selects everything.

// Limits the layer to the selection, or with clearSelected to the rest of it: pixels, and for a fluid layer
// flow (scaled as an amount), pigment (scaled as an opacity) and paper structure. Pixels kept whole stay
// exactly as they were, and water on bare paper is scaled by the mask. False, changing nothing, for a mask
// of another size.
bool apply_selection_mask(LayerBitmap* layer, const QImage& mask, bool clearSelected);
// Bit 1: some painted pixel is selected; bit 2: some painted pixel is not.
int classify_selected_paint(const LayerBitmap* layer, const QImage& mask);
