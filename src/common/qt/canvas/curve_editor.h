#pragma once

#include "core/callbacks.h"
#include "core/coord2d.h"
#include "qt/canvas/snap_handler.h"

#include <QPixmap>

#include <functional>
#include <memory>

class ActionModifyCurve;
class CoronaFieldEditor;
class KeyframeStoreInterface;
class Mouse;
class PainterInterface;
class Parameter;
class ParameterCoord2f;
class QPainter;
class QPen;
class QThread;
class Viewport;
struct CurveKeyframe;

// Shows and reshapes the motion path of one corona field: the cubic Bezier segments between the keys
// of its position parameter, a marker on each key and, in edit mode, the tangent handles. A key point
// drags with both its handles (snapping to the other fields and the grid); a handle drags with its
// partner kept on the line through the key. Each drag is one undo record, handed over to the field
// editor, which owns this editor. Field units are canvas units over the canvas's sample factor;
// pointer positions are view pixels. GUI thread only.
class CurveEditor {
public:
    // Points on the shown curve: the key point, or its in- or out-handle.
    enum Part { KEY_POINT = 0, IN_HANDLE = 1, OUT_HANDLE = 2 };

    CurveEditor(PainterInterface* painter, CoronaFieldEditor* fieldEditor,
                KeyframeStoreInterface* store = nullptr);
    virtual ~CurveEditor();
    CurveEditor(const CurveEditor&) = delete;
    CurveEditor& operator=(const CurveEditor&) = delete;

    // The frame of the key whose point or handle is under the pointer, or -1; a hit also sets the
    // grabbed parameter and part.
    int HitTest(const Mouse& mouse);
    // Starts a drag on what is under the pointer; true when it did.
    bool MousePress(const Mouse& mouse);
    void MouseMove(const Mouse& mouse);
    void MouseRelease(const Mouse& mouse);
    // 11 (the edit pointer) while dragging or over a point, otherwise 3.
    int GetCursorShape(const Mouse& mouse);
    void Draw(QPainter* painter);

    void SetEditMode(bool on);
    bool IsEditMode() const { return mEditMode; }
    // Every key of the shown field's path gets automatic handles again, as one undo step.
    void ResetTangents();

    // A new pending undo record of the parameter's key at frame (all keys for -1), unless one is pending.
    void BeginAction(Parameter* parameter, int frame);
    void StoreActionAfter();
    std::unique_ptr<ActionModifyCurve> TakeAction();
    bool HasPendingAction() const { return mPendingAction != nullptr; }

    void AddCallback(QThread* thread, const std::function<void()>& fn, bool callNow);
    SnapHandlerInterface* GetSnapHandler() const;
    int GetDragFrame() const { return mDragFrame; }
    int GetGrabbedPart() const { return mGrabbedPart; }
    Coord2d<float> GetDragPoint() const { return *mDragPoint; }

    // The handle keeps its distance from the anchor and takes the unit direction.
    static Coord2d<float> AlignHandle(Coord2d<float> handle, Coord2d<float> anchor, Coord2d<float> direction);
    // The pen of a key point or handle: warm while dragged, blue when set by hand, grey otherwise.
    static QPen PointPen(bool dragged, bool selected);
    // Sets that pen and picks the marker of the state.
    void SetPointPen(QPainter* painter, bool dragged, bool selected, QPixmap* marker) const;
    // The marker's target: a quarter of its pixel size, scaled for the DPI, centred on (x, y).
    static QRectF PointPixmapRect(float x, float y, const QPixmap& pixmap);
    static void DrawPointPixmap(QPainter* painter, float x, float y, const QPixmap& pixmap);
    // Hit radius in view pixels.
    static float HitRadius();

private:
    class SnapHandler;

    // The position parameter of the field editor's first selected field, null when none.
    ParameterCoord2f* ShownParameter() const;
    float SampleFactor() const;
    Coord2d<float> ToView(float x, float y) const;
    Coord2d<float> ViewToFields(float x, float y) const;
    void RequestInteractiveRender();

    PainterInterface* mPainter;
    CoronaFieldEditor* mFieldEditor;
    KeyframeStoreInterface* mStore;
    Viewport* mViewport;
    std::unique_ptr<SnapHandler> mSnapHandler;
    std::shared_ptr<Coord2d<float>> mDragPoint;
    QPixmap mKeyMarker;
    QPixmap mKeyMarkerActive;
    QPixmap mHandleMarker;
    QPixmap mHandleMarkerActive;
    Parameter* mGrabbedParam = nullptr;
    int mDragFrame = -1;
    int mGrabbedPart = KEY_POINT;
    bool mEditMode = false;
    Callbacks_Impl<CALLBACKS_THREADED> mCallbacks;
    std::unique_ptr<ActionModifyCurve> mPendingAction;
};
