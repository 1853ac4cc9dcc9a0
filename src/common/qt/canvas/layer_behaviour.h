#pragma once

#include "qt/canvas/transform_behaviour.h"

#include <QRect>

#include <functional>
#include <memory>

class LayerBitmap;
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

    // Runs just before a layer's pixels are copied for the preview; a test's hook throws std::bad_alloc
    // there, as a machine short of memory would fail the copy. Set while no transform starts.
    static void SetCopyHookForTest(std::function<void()> hook);

protected:
    // A behaviour for content that is not a document layer yet.
    explicit LayerBehaviour(Painter* painter);

    int mLayerId = -1;
    Painter* mpPainter;
};

// A fluid or bitmap layer that is not part of the document yet (a pasted one) under transformation.
// Made in the painter thread; the overlay shows its painted part and the tools are off. Confirm resamples
// it to the canvas size and inserts it above the current layer, current, as one undo step; Cancel (or
// the behaviour's end without Confirm) drops it and gives the tools back.
class LayerPasteBehaviour : public LayerBehaviour {
public:
    LayerPasteBehaviour(std::unique_ptr<LayerBitmap> layer, Painter* painter);
    // A document layer moved in place, as LayerBehaviour does: nothing is added.
    LayerPasteBehaviour(int layerId, Painter* painter);
    ~LayerPasteBehaviour() override;

    void Cancel() override;
    void Confirm(const AffineTransformMapper& contentToCanvas) override;
    // A piece being placed lands as the paste's step; a layer moved in place as a transform.
    int KeptStepKind() const override;
    const LayerBitmap* GetPendingLayer() const { return mpPending.get(); }

    void CancelPasteInPainterThread();
    void ConfirmPasteInPainterThread(const AffineTransformMapper& contentToCanvas);

    // Inserts a layer made outside the document above the current one, makes it current and records its
    // creation (painter thread). False, the layer deleted, when there is no layers model to take it.
    static bool AddNewLayer(Painter* painter, std::unique_ptr<LayerBitmap> layer);
    // The layer resampled through the mapper into a new layer of the canvas size (painter thread).
    static std::unique_ptr<LayerBitmap> ResampledToCanvas(Painter* painter, const LayerBitmap& layer,
                                                          const AffineTransformMapper& contentToCanvas);

private:
    std::unique_ptr<LayerBitmap> mpPending;
};

// The selected part of a layer under transformation: a part cut out of its layer, added as a new layer
// where Confirm places it, or, when the layer has no paint outside the selection, the layer itself. The
// callbacks run in the caller's thread after the work is posted, so that the selection can follow the
// content. A behaviour dropped without Confirm or Cancel (its overlay replaced or destroyed) runs the
// cancel callback from its destructor, so whatever the callers opened for the move is closed.
class LayerSelectionBehaviour : public LayerPasteBehaviour {
public:
    using ConfirmCallback = std::function<void(const AffineTransformMapper&)>;
    using CancelCallback = std::function<void()>;
    // box: the selection's rectangle in layer pixels (inclusive); a null one keeps the content box.
    LayerSelectionBehaviour(std::unique_ptr<LayerBitmap> cutPart, Painter* painter, ConfirmCallback onConfirm,
                            CancelCallback onCancel, const QRect& box);
    LayerSelectionBehaviour(int layerId, Painter* painter, ConfirmCallback onConfirm, CancelCallback onCancel,
                            const QRect& box);
    ~LayerSelectionBehaviour() override;

    void Cancel() override;
    void Confirm(const AffineTransformMapper& contentToCanvas) override;
    // A cut part is pending too, but its move is the transform of the selected part.
    int KeptStepKind() const override { return TransformBehaviour::KeptStepKind(); }

private:
    void SetBox(const QRect& box);

    ConfirmCallback mOnConfirm;
    CancelCallback mOnCancel;
    bool mFinished = false;
};
