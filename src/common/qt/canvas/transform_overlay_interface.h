#pragma once

#include "core/affine_transform.h"
#include "core/affine_transform_mapper.h"
#include "core/callbacks.h"
#include "input/touch_handler.h"
#include "qt/canvas/overlay_widget.h"
#include "qt/canvas/snap_handler.h"
#include "qt/canvas/transform_behaviour.h"

#include <QLineF>
#include <QPoint>
#include <QPointF>
#include <QSize>

#include <functional>
#include <memory>

class QGestureEvent;
class QKeyEvent;
class QMouseEvent;
class QPinchGesture;
class TwoFingerTransformGesture;
class QThread;
class QTouchEvent;
class Viewport;

struct TransformHandleKind {
    enum Enum {
        None = 0,
        CornerPrimary,
        CornerSecondary,
        EdgeLeftRight,
        EdgeTopBottom,
        Rotate,
        Move,
        Outside
    };
};

struct HandleEdges {
    enum Enum { Left = 1, Right = 2, Top = 4, Bottom = 8, Centre = 16, RotateZone = 32, Outside = 64 };
};

// What lies under a pointer: the kind, the edge bits, the grabbed point and the fixed point of the
// drag, both in content coordinates.
struct HandleHit {
    int kind = TransformHandleKind::None;
    int edges = 0;
    QPointF grabbed;
    QPointF pivot;
};

// The on-canvas transform editor: holds the content (a behaviour) and the transform being edited,
// turns pointer drags and keys into moves, scales, rotations and mirrorings, snaps to the canvas,
// paints the content with its handles and runs Confirm and Cancel. The concrete overlays lay out the
// handles. Lives in the GUI thread; sees the canvas widget's input through its event filter.
class TransformOverlayInterface : public GLWidgetOverlay {
    Q_OBJECT
public:
    // The snap handler of the overlay: the canvas edges and the safe-boundary lines attract the
    // pointer during a handle drag and the content's own points during a move.
    class OverlaySnapHandler : public SnapHandlerInterface {
    public:
        OverlaySnapHandler(Viewport* viewport, TransformOverlayInterface* overlay);
        std::vector<float> GetTargetsX() override;
        std::vector<float> GetTargetsY() override;
        SnappedObjects GetSnappedObjects() override;
        // Content points carried along with the transform.
        void SetPoints(const std::vector<QPointF>& points) { mPoints = points; }
        const std::vector<QPointF>& GetPoints() const { return mPoints; }

    private:
        std::vector<float> Targets(bool xAxis) const;
        TransformOverlayInterface* mpOverlay;
        std::vector<QPointF> mPoints;
    };

    explicit TransformOverlayInterface(GLWidget* canvasWidget = nullptr);
    ~TransformOverlayInterface() override;

    void Open(const std::shared_ptr<TransformBehaviour>& behaviour, Viewport* viewport,
              const AffineTransformMapper& canvasToView, const AffineTransformMapper& viewToCanvas,
              const AffineTransform& transform);
    // Closes without telling the behaviour.
    void Close();
    void ResetDragState(bool notify);
    virtual void FinishTransformation(QMouseEvent* mouse, QTouchEvent* touch);

    // Runs after every change of the transformation, posted to the thread unless it is the current one.
    virtual void AddTransformationCallback(QThread* thread, const std::function<void()>& callback);
    int GetBehaviourType() const { return mBehaviour ? mBehaviour->GetType() : 0; }
    const std::shared_ptr<TransformBehaviour>& GetBehaviour() const { return mBehaviour; }
    // A handle (or the box) is held by the pointer.
    bool IsHandleDragged() const { return mHit.kind != TransformHandleKind::None; }

    virtual QPoint GetContentsPosition() const;
    virtual QSize GetContentsSize() const;
    virtual double GetContentsRotationAngle() const;
    // 1 mirrors left to right, 2 top to bottom, about the centre of the content box.
    virtual void Flip(int flipFlags);
    void SetSnapToCanvas(bool on);

    void Paint(QPaintEvent* event, QPainter* painter) override;
    bool GetCursor(int* cursorId, QTransform* cursorTransform) override;

    // True when p lies outside the quadrilateral a-b-c-d grown outward by margin.
    bool IsOutsideQuad(QPointF p, QPointF a, QPointF b, QPointF c, QPointF d, double margin) const;

    virtual bool HandleKeyPress(QKeyEvent* event);
    virtual bool HandleKeyRelease(QKeyEvent* event);
    // Two-finger gestures change the content through the gesture transform, folded in at their end.
    bool HandleGesture(QGestureEvent* event);
    void HandlePinchGesture(QPinchGesture* gesture);
    void HandleTwoFingerGesture(TwoFingerTransformGesture* gesture);
    // Hands the final transform to the behaviour and closes; callers check visibility.
    void ConfirmTransformation();
    const TouchHandler& GetTouchHandler() const { return mTouchHandler; }
    // Once the program's own two-finger gesture has been seen, pinches are left alone for good.
    static bool HasSeenTwoFingerGesture() { return sTwoFingerGestureSeen; }
    // A test process meets many canvases: a test of the pinch path starts from a program that has seen none.
    static void ForgetTwoFingerGestureForTests() { sTwoFingerGestureSeen = false; }
    virtual void HandlePress(QMouseEvent* mouse, QTouchEvent* touch);
    virtual void HandleMove(QMouseEvent* mouse, QTouchEvent* touch);
    void BeginDrag(QPointF viewPos, QPointF canvasPos);
    void ApplyDrag(QPointF viewPos, QPointF canvasPos);
    int GetHandleKind() const;
    int HitTestAt(QPointF viewPos) const;

    // The current transform: mTransform followed by the running gesture's.
    AffineTransform GetTransform() const { return mTransform.Combined(mGestureTransform); }
    void SetTransform(const AffineTransform& t) { mTransform = t; }
    OverlaySnapHandler* GetSnapHandler() const { return mpSnapHandler.get(); }
    const AffineTransformMapper& GetCanvasToView() const { return mCanvasToView; }
    const AffineTransformMapper& GetViewToCanvas() const { return mViewToCanvas; }
    // The view changed: new mappers for painting, hit tests and drags.
    void SetViewMappers(const AffineTransformMapper& canvasToView, const AffineTransformMapper& viewToCanvas);

    double mMinSize = 1.0;
    double mMaxSize = 100000.0;
    int mLockingAngle = 45;
    // Strokes go on under the open overlay (the stencil's); the canvas hands it to the painter's loop.
    bool mPaintingAllowed = false;
    bool mViewportMoving = false;
    bool mShiftHeld = false;
    bool mAltHeld = false;
    bool mFlipAllowed = true;

public slots:
    void Confirm();
    void Cancel();
    virtual void SetContentsWidth(int width);
    virtual void SetContentsHeight(int height);
    virtual void SetContentsX(int x);
    virtual void SetContentsY(int y);
    virtual void SetContentsRotationAngle(double degrees);

signals:
    void Opened();
    void Closed();
    void TransformationChanged();
    void TransformationStarted();
    void TransformationFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

    virtual void UpdateGeometry(Viewport* viewport);
    // The concrete overlays draw their frame and handles and say what lies under a view position.
    virtual void PaintHandles(QPainter* painter, const AffineTransformMapper& contentToView);
    virtual HandleHit HitTestHandles(QPointF viewPos, const AffineTransformMapper& contentToCanvas,
                                     const AffineTransformMapper& canvasToContent,
                                     const AffineTransformMapper& canvasToView,
                                     const AffineTransformMapper& viewToCanvas) const;
    void RunTransformationCallbacks();
    QPointF ToCanvas(QPointF view) const;
    void TakePointer(QMouseEvent* mouse);
    // The first touch point as the pointer; false without one.
    bool TakePointer(QTouchEvent* touch);
    void FoldGesture();
    // Keeps where the two fingers of a touch event were pressed and are now, for the pinch's scale.
    void TrackPinchFingers(QEvent* e);

    std::shared_ptr<TransformBehaviour> mBehaviour;
    AffineTransformMapper mCanvasToView;
    AffineTransformMapper mViewToCanvas;
    AffineTransform mTransform;
    AffineTransform mGestureTransform;
    AffineTransform mDragStartTransform;
    AffineTransformMapper mContentToCanvas;
    AffineTransformMapper mCanvasToContent;
    HandleHit mHit;
    QPointF mDragOffset;
    double mDragStartAngle = 0.0;
    int mInitialSigns[2] = {1, 1};
    int mCurrentSigns[2] = {1, 1};
    QPointF mPointerPos;
    std::unique_ptr<OverlaySnapHandler> mpSnapHandler;
    bool mTransformTouched = false;
    bool mPressedOutside = false;
    Viewport* mpViewport = nullptr;
    Callbacks_Impl<CALLBACKS_THREADED>::CallbackWeakPtr mViewCallback;

    TouchHandler mTouchHandler;
    // The two fingers of the touch the filter saw last: where they were pressed and where they are.
    bool mPinchFingers = false;
    QLineF mPinchStartLine;
    QLineF mPinchLine;

private:
    static bool sTwoFingerGestureSeen;
    Callbacks_Impl<(CallbacksMode)2> mTransformationCallbacks;
    std::shared_ptr<int> mAlive = std::make_shared<int>(0);
};
