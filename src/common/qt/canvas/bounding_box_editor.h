#pragma once

#include "core/bounding_box.h"
#include "core/bounding_box_editable.h"
#include "core/coord2d.h"

#include <QColor>

#include <memory>
#include <vector>

class BboxEditorSnapHandler;
class Mouse;
class QPainter;
class Viewport;

// A frame of handles around one object on the canvas that turns pointer drags into moves, uniform and
// one-axis scalings, mirrorings and rotations of the object; the ring turns the frame alone. Works in
// canvas coordinates; reads the pointer (view coordinates) from a Mouse record and maps it through the
// viewport. Owners set the flags directly, route every pointer event to MousePress and paint with Draw.
// Copied member by member (a copy shares the snap handler and the object). GUI thread, no locks.
//
// Handles: 0-3 the corners (0 at the smaller x and y of the unturned frame, 3 opposite), 4 the centre
// (a custom pivot with mMovableCenter), 5-8 the edge middles (0-1, 1-3, 2-3, 0-2); the hit test also
// answers 9 (rotation ring), 10 (inside, or the pivot with mPivotGrab) and -1 (nothing).
class BoundingBoxEditor {
public:
    BoundingBoxEditor(Mouse* mouse, Viewport* viewport);
    virtual ~BoundingBoxEditor();
    BoundingBoxEditor(const BoundingBoxEditor&) = default;
    BoundingBoxEditor& operator=(const BoundingBoxEditor&) = default;

    std::shared_ptr<BboxEditorSnapHandler> GetSnapHandler() const { return mSnapHandler; }
    void SetSnapHandler(const std::shared_ptr<BboxEditorSnapHandler>& handler) { mSnapHandler = handler; }

    // Lays the frame out at mAngle around the object's box.
    void Update();
    // Lays out an unturned frame over the rectangle (the object's box when it is inverted).
    void Update(float x0, float y0, float x1, float y1);
    // Refits the frame, turned by mAngle and centred on (cx, cy), to the object.
    void UpdateRotated(float cx, float cy, float margin);

    BoundingBox<float> GetBoundingBox() const;
    // Midpoint of the smallest and largest x and y of the corners.
    Coord2d<float> GetCenter() const;
    // Moves the frame (not a detached centre) and the object.
    void Translate(float dx, float dy);
    // The frame's own width (handles 0-1) and height (1-3), turned with it; 0 without a frame.
    float GetFrameLength(int axis) const;
    // Scales the frame and the object along the frame's axis 0 or 1 so that the frame has that length,
    // handle 0 staying put; false for a frame flat on that axis or a length below a pixel.
    bool SetFrameLength(int axis, float length);
    // Turns the frame and the object by radians about the frame's centre.
    void Turn(float radians);
    // Whether the canvas point lies in the quadrilateral of handles 0, 1, 3, 2.
    bool Contains(const Coord2d<float>& p) const;
    std::shared_ptr<Coord2d<float>> GetPointerPosition() const;

    int HandleAt(int handleSize);
    int RingHitTest(float x, float y, int halfWidth, int radius) const;
    // The one entry for pointer moves, presses and releases: hit tests while the button is up, runs one
    // drag step on the last handle while it is held. Returns the handle index, -1 without a frame.
    int MousePress(int handleSize);
    int GetCursorShape();

    void Draw(QPainter* painter);
    void DrawOutline(QPainter* painter);
    void DrawRotationRing(QPainter* painter, int radius);
    void DrawHandles(QPainter* painter);

    // One drag step each.
    void DragMove();
    void DragEdge();
    void DragCenter();
    void DragRotateScale(bool apply, bool rotate, bool scale);
    void RotateFrame() { DragRotateScale(false, true, false); }
    void DragRotate() { DragRotateScale(true, true, false); }
    void DragScale() { DragRotateScale(true, false, true); }

    // The handle fixed by a corner or edge drag while mPivotAtCenter is off; -1 for the others.
    static int OppositeHandle(int index);

    Mouse* mMouse;
    BoundingBoxEditableObject* mObject = nullptr;
    Viewport* mViewport;
    std::shared_ptr<BboxEditorSnapHandler> mSnapHandler;
    bool mDragging = false;
    bool mButtonHeld = false;
    // The event before this one had the button held too: false on the first drag event.
    bool mContinuingDrag = false;
    int mHandleIndex = -1;
    int mCursorId = 3;
    // Makes GetCursorShape recompute while the button is held.
    bool mCursorRefresh = false;
    QColor mOutlineColor = QColor("#c8c8c8");
    float mAngle = 0.0f; // radians
    std::vector<Coord2d<float>> mHandles;
    int mMirrorSign = 1;
    float mSurfaceScale = 1.0f;
    float mScaleX = 1.0f;
    float mScaleY = 1.0f;
    Coord2d<float> mPivot{0.0f, 0.0f};
    // Corner drags: 0 rotate and scale, 1 rotate only, 2 scale only.
    int mCornerMode = 0;
    bool mNoRotationRing = false;
    bool mNoEdgeHandles = false;
    bool mPivotAtCenter = true;
    bool mPivotGrab = false;
    bool mMovableCenter = false;
    bool mShowCenterCross = false;
    bool mCenterAttached = true;
    Coord2d<float> mGrabOffset{0.0f, 0.0f};
    // Gap between the object's box and the frame, in 96-dpi pixels (canvas units, not zoomed).
    float mHandleMargin = 0.0f;

private:
    Coord2d<float> ToCanvas(float x, float y) const;
    Coord2d<float> ToView(const Coord2d<float>& p) const;
    float ViewScale() const;
    Coord2d<float> Pointer() const;
    Coord2d<float> PreviousPointer() const;
    // Multiplies the accumulated scales by the frame's new width and height over the old ones.
    void AccumulateScales(float oldWidth, float oldHeight);
    float FrameWidth() const;
    float FrameHeight() const;
};
