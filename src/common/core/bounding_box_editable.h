#pragma once

#include "core/bounding_box.h"
#include "core/coord2d.h"

// Something a bounding-box editor frames and transforms: a vector stroke, its particle strings, the
// selected corona fields, a placed picture. Canvas coordinates; angles in radians.
class BoundingBoxEditableObject {
public:
    virtual ~BoundingBoxEditableObject() = default;
    // The axis-aligned box of the object; x1 < x0 or y1 < y0 means empty.
    virtual BoundingBox<float> GetBoundingBox() const = 0;
    // Every point turned by angle about centre, taken relative to centre, and bounded; centred shifts
    // the box so that its own centre is (0, 0).
    virtual BoundingBox<float> GetRotatedBoundingBox(float angle, Coord2d<int> centre,
                                                     bool centred) const = 0;
    virtual void Translate(float dx, float dy) = 0;
    // p becomes pivot + R(rotation) * ((p - pivot) / ratio); a negative ratio mirrors through the pivot.
    virtual void ScaleRotate(float ratio, float rotation, float pivotX, float pivotY) = 0;
    // Scales by 1 / ratio about the pivot along axis 0 (x) or 1 (y) of the frame turned by frameAngle;
    // -1 scales along both.
    virtual void ScaleAxis(float ratio, int axis, float frameAngle, float pivotX, float pivotY) = 0;
};
