#pragma once

#include "qt/overlays/transform_behaviour.h"

class Painter;

// A whole fluid or bitmap layer under transformation. Made in the painter thread with the layer
// current: the layer leaves the composition, the tools are off, and the overlay shows a copy of its
// pixels. Confirm resamples the layer (for a fluid layer all four maps) as one undo step; Cancel shows
// the layer again as it was. Either way the layer is shown again and the tools come back.
class LayerBehaviour : public BitmapBehaviour, public std::enable_shared_from_this<LayerBehaviour> {
public:
    // Painter thread. A layer that is neither fluid nor bitmap leaves the behaviour without content.
    LayerBehaviour(int layerId, Painter* painter);

    int GetType() const override { return 1; }
    void Cancel() override;
    void Confirm(const AffineTransformMapper& contentToCanvas) override;
    int GetLayerId() const { return mLayerId; }

    // The jobs themselves (painter thread); public for the tests that drive a painter directly.
    void CancelInPainterThread();
    void ConfirmInPainterThread(const AffineTransformMapper& contentToCanvas);

private:
    int mLayerId;
    Painter* mpPainter;
};
