/*
 * Turns a layer type into a newly allocated layer of the matching class, through one stateless
 * maker shared by all callers.
 */
#include "model/document/document_layer_maker.h"

#include "model/corona/layer_corona.h"
#include "model/fluid/layer_fluid.h"
#include "model/layers/layer_bitmap.h"
#include "model/vector/layer_editable.h"

namespace {

class DocumentLayerMaker : public LayerMaker {
public:
    Made Make(LayerType::Enum type, int width, int height, int id) const override
    {
        Made made;
        switch (type) {
        case LayerType::BITMAP:
            made.layer = new LayerBitmap(width, height, id);
            break;
        case LayerType::EDITABLE:
            made.layer = new LayerEditable(width, height, id);
            break;
        case LayerType::FLUID:
            // Both fields point to the same object, so it must be deleted only once.
            made.fluid = new LayerFluid(width, height, id);
            made.layer = made.fluid;
            break;
        case LayerType::CORONA:
            made.layer = new LayerCorona(width, height, id);
            break;
        }
        return made;
    }
};

} // namespace

const LayerMaker& document_layer_maker()
{
    // Built on the first call, and only once even when several threads make that call together.
    static const DocumentLayerMaker maker;
    return maker;
}
