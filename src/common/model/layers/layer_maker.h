#pragma once

#include "model/layers/layer.h"

class LayerBitmap;
class LayerFluid;

// The fluid, vector and corona layer classes stand on floors above the layer stack, so the layer manager
// makes bitmap layers itself and asks a maker for the other kinds. The document's maker knows them all.
class LayerMaker {
public:
    struct Made {
        LayerBitmap* layer = nullptr; // every kind is a bitmap layer
        LayerFluid* fluid = nullptr;  // the same layer when it is a fluid one
    };

    virtual ~LayerMaker() = default;
    // A new layer of the kind at the size with the id; nothing for a kind it does not make.
    virtual Made Make(LayerType::Enum type, int width, int height, int id) const = 0;
};
