#pragma once

#include <vector>

class Actions;
class Layer;
class LayerBitmap;

// The layer list as the layer actions undo and redo into it: the controller's layers model, which the
// actions cannot name (it records them).
class LayerListTarget {
public:
    virtual ~LayerListTarget() = default;

    virtual Actions* GetActions() const = 0;
    // Puts back a layer an undo step kept at pos, made current.
    virtual void CopyLayerToLayersModel(Layer* layer, int pos) = 0;
    // Replaces the layer at pos by a bitmap layer with a copy of its pixels and name.
    virtual LayerBitmap* ConvertLayersToBitmapLayers(int pos) = 0;
    // Takes the layer at pos out of the document without destroying it.
    virtual void RemoveLayerAtPos(int pos) = 0;
    // Moves the rows before the destination row, as Qt's row moves do; recorded when asked.
    virtual void MoveRow(const std::vector<int>& rows, int destination, bool recordUndo) = 0;
};
