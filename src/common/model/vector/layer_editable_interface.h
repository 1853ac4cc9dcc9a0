#pragma once

// What the painter needs of a layer that holds one vector stroke and draws it into its own pixels. No such
// layer exists yet; a layer implementing this beside its layer class is found by the painter's repaint
// of all editable layers.
class LayerEditableInterface {
public:
    virtual ~LayerEditableInterface() = default;

    // The layer has a stroke with at least one control point.
    virtual bool HasStrokePoints() const = 0;
    virtual void SetNeedsRepaint(bool needs) = 0;
    // Still waiting for its new rendering.
    virtual bool NeedsRepaint() const = 0;
};
