#pragma once

#include "core/affine_transform.h"

#include <QImage>

#include <memory>

class StencilContent;

// What the stencils manager needs of the canvas widget: the on-canvas overlay of the opened stencil,
// the selection mask and repaints. The manager calls it in the GUI thread, possibly under its own lock;
// the widget calls the manager back (OnOverlayTransformChanged, OnTransformationFinished,
// OnOverlayClosed) never while it holds a lock of its own, so the two can never wait on each other.
class StencilOverlayHost {
public:
    virtual ~StencilOverlayHost() = default;

    // Shows the overlay on that stencil at that placement (an open one is replaced without a report).
    virtual void OpenStencilOverlay(const std::shared_ptr<StencilContent>& content,
                                    const AffineTransform& placement) = 0;
    // Closes the overlay the manager opened, without reporting back.
    virtual void CloseStencilOverlay() = 0;
    // The placement changed by the manager (an undo step, a flip); no transformation is reported back.
    virtual void SetStencilOverlayTransform(const AffineTransform& placement) = 0;
    // The selection as a canvas-sized 8-bit grey mask (255 free), or null when there is none.
    virtual std::shared_ptr<const QImage> GetSelectionMask() { return nullptr; }
    // The stencils' look changed.
    virtual void RepaintStencils() {}
};
