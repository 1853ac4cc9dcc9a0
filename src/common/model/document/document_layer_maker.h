#pragma once

#include "model/layers/layer_maker.h"

// Makes the layers of every kind a document holds: bitmap, vector (editable), corona and fluid.
const LayerMaker& document_layer_maker();
