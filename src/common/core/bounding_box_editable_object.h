#pragma once

#include "core/bounding_box.h"
#include "core/coord2d.h"

// What the on-canvas bounding-box editor moves, turns and stretches: it shows the object's box and hands
// the user's drags back as transforms. Angles are in radians; a ratio above 1 shrinks the object.
class BoundingBoxEditableObject {
public:
    virtual ~BoundingBoxEditableObject() = default;

    virtual BoundingBox<float> GetBoundingBox() const = 0;
    // The box in the frame turned by angle about pivot (the pivot is not added back); with centred the
    // box is shifted so that its own centre is the origin.
    virtual BoundingBox<float> GetRotatedBoundingBox(float angle, Coord2d<int> pivot, bool centred) const = 0;
    virtual void Translate(float dx, float dy) = 0;
    virtual void ScaleRotate(float ratio, float rotation, float pivotX, float pivotY) = 0;
    // axis 0 stretches the frame's x, 1 its y, -1 both; the frame is turned by frameAngle.
    virtual void ScaleAxis(float ratio, int axis, float frameAngle, float pivotX, float pivotY) = 0;
};
