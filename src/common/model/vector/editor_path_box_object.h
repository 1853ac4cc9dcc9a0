#pragma once

#include "core/bounding_box_editable.h"

class EditorPath;

// A vector stroke as a bounding-box editor moves, turns, mirrors and scales it: the control points are
// transformed and the curve is sampled through them again. A scaling also scales a ribbon's width by
// the mean of the two axes' factors, as a resize of the layer does. The strings the stroke starts from
// and its first pointer undergo the same transform as the points, so that a repainted bundle sets off
// on the path. Works on the path it was given; not owned, no lock (the caller holds the stroke).
class EditorPathBoxObject : public BoundingBoxEditableObject {
public:
    explicit EditorPathBoxObject(EditorPath* path = nullptr) : mpPath(path) {}

    EditorPath* GetPath() const { return mpPath; }
    void SetPath(EditorPath* path) { mpPath = path; }

    // The box of the control points (not of the curve); the empty box for no points.
    BoundingBox<float> GetBoundingBox() const override;
    BoundingBox<float> GetRotatedBoundingBox(float angle, Coord2d<int> centre, bool centred) const override;
    void Translate(float dx, float dy) override;
    // A ratio of 0 or one that is not finite leaves the stroke as it is.
    void ScaleRotate(float ratio, float rotation, float pivotX, float pivotY) override;
    // Axis 0, 1 or -1 (both); any other axis, a ratio of 0 or one that is not finite change nothing.
    void ScaleAxis(float ratio, int axis, float frameAngle, float pivotX, float pivotY) override;

private:
    EditorPath* mpPath;
};
