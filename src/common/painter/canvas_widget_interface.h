#pragma once

// What the painter needs of the canvas widget. The widget lives on the GUI side; the engine only sees
// this interface, so that it runs without a window. Every query may be called from the painter thread;
// the widget answers under its own overlay lock. The defaults describe a painter without a widget.
class CanvasWidgetInterface {
public:
    virtual ~CanvasWidgetInterface() = default;

    // A transform overlay is open and visible.
    virtual bool IsTransformOverlayVisible() const { return false; }
    // The open overlay is the stencil overlay (false when none is open).
    virtual bool IsStencilOverlayOpen() const { return false; }
    // Forgets that the pointer is pressed, so that further moves of this press are no longer drawing.
    virtual void ClearPointerPressed() {}
    // The moving-viewport flag of the open overlays.
    virtual void ViewportMovingStarted() {}
    virtual void ViewportMovingFinished() {}
    // True from a resize of the widget until its next paint: the view is not composed meanwhile.
    virtual bool IsWaitingForPaintAfterResize() const { return false; }
    // Removes every stencil of the widget (a new artwork starts without stencils).
    virtual void ClearStencils() {}
};
