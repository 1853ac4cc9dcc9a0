#pragma once

#include "qt/canvas/snap_handler.h"

class BoundingBoxEditor;

// A handle point of a bounding-box editor: reads and moves the editor's point in place.
class SnappedBboxEditorPoint : public SnappedObjectInterface {
public:
    SnappedBboxEditorPoint(BoundingBoxEditor* editor, int index) : mpEditor(editor), mIndex(index) {}
    Coord2d<float> GetPosition() const override;
    void SetPosition(const Coord2d<float>& p) override;

private:
    BoundingBoxEditor* mpEditor;
    int mIndex;
};

// Snapping of a bounding-box editor: the moving box (corners 0 and 3 and the centre), the dragged
// edge point or the pivot meet the canvas edges and the safe-boundary lines (not the canvas centre).
class BboxEditorSnapHandler : public SnapHandlerInterface {
public:
    BboxEditorSnapHandler(Viewport* viewport, BoundingBoxEditor* editor);

    std::vector<float> GetTargetsX() override;
    std::vector<float> GetTargetsY() override;
    SnappedObjects GetSnappedObjects() override;

    // The box moved by the proposed displacement; returns the snapped displacement.
    Coord2d<float> SnapMoveOffset(const Coord2d<float>& offset);
    // The pointer's correction on one axis, (cx, 0) or (0, cy).
    Coord2d<float> SnapPointOffsetX();
    Coord2d<float> SnapPointOffsetY();
    // Moves the pivot (handle 4) onto a target in reach.
    void SnapPivotInPlace();
    // Shows the pivot's guides and returns its correction without moving it.
    Coord2d<float> SnapPivotOffset();

    // 0 the moving box, 1 the pointer, 2 the pivot.
    unsigned GetMode() const { return mMode; }

protected:
    BoundingBoxEditor* mpEditor;
    unsigned mMode = 0;
};
