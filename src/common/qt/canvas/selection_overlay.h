#pragma once

#include "core/affine_transform_mapper.h"
#include "qt/canvas/overlay_interfaces.h"
#include "qt/canvas/overlay_widget.h"
#include "qt/canvas/transform_overlay.h"

#include <QImage>
#include <QPainterPath>
#include <QRect>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class Actions;
class QKeyEvent;
class QMouseEvent;
class SelectionShapeInterface;
class Viewport;

// A finished rectangle or ellipse under transformation: drawn as a dashed outline through the transform;
// confirming hands the transform to the selection, cancelling drops the shape.
class SelectionBehaviour : public TransformBehaviour {
public:
    using ConfirmCallback = std::function<void(const AffineTransformMapper&)>;
    SelectionBehaviour(const QPainterPath& path, const ConfirmCallback& confirm,
                       const std::function<void()>& cancel);
    void Paint(QPainter& painter, const AffineTransformMapper& contentToCanvas,
               const AffineTransformMapper& canvasToView) override;
    int GetType() const override { return 2; }
    int KeptStepKind() const override;
    BoundingBox<int> GetBoundingBox() const override;
    void Cancel() override;
    void Confirm(const AffineTransformMapper& contentToCanvas) override;
    bool HasContent() const override { return true; }
    const QPainterPath& GetPath() const { return mPath; }

private:
    QPainterPath mPath;
    ConfirmCallback mConfirm;
    std::function<void()> mCancel;
};

// The transform overlays of a selection shape, without the layer overlay's button bar: the rectangle
// has its corners as handles, the ellipse the middles of its box's edges and only its own inside as
// the zone for moving. Around both lies the rotation band of the box.
class SelectionTransformOverlayShape : public TransformOverlay {
    Q_OBJECT
public:
    SelectionTransformOverlayShape(GLWidget* canvasWidget, bool ellipse);

protected:
    // A press outside the frame joins this shape, as Return does, and begins the next one where it was
    // pressed: a new selection, added or taken away as the join type or a held Shift or Alt says.
    bool eventFilter(QObject* watched, QEvent* e) override;
    void UpdateGeometry(Viewport* viewport) override;
    void PaintHandles(QPainter* painter, const AffineTransformMapper& contentToView) override;
    HandleHit HitTestHandles(QPointF viewPos, const AffineTransformMapper& contentToCanvas,
                             const AffineTransformMapper& canvasToContent,
                             const AffineTransformMapper& canvasToView,
                             const AffineTransformMapper& viewToCanvas) const override;

private:
    bool mEllipse;
};

class SelectionTransformOverlayRectangle : public SelectionTransformOverlayShape {
    Q_OBJECT
public:
    explicit SelectionTransformOverlayRectangle(GLWidget* canvasWidget = nullptr)
        : SelectionTransformOverlayShape(canvasWidget, false)
    {
    }
};

class SelectionTransformOverlayEllipse : public SelectionTransformOverlayShape {
    Q_OBJECT
public:
    explicit SelectionTransformOverlayEllipse(GLWidget* canvasWidget = nullptr)
        : SelectionTransformOverlayShape(canvasWidget, true)
    {
    }
};

// The owner and on-canvas editor of the selection: a vector outline in canvas pixels and the 8-bit mask
// made from it (255 selected, 0 not; all 255 when nothing is selected). While the selection tool is
// current it takes the canvas widget's pointer: the user draws rectangles, ellipses, polygons and
// free-hand shapes and joins them as a new selection, added (Shift) or cut out (Alt). Every committed
// change is an undo step. GUI thread.
class SelectionOverlay : public GLWidgetOverlay {
    Q_OBJECT
public:
    // The canvas widget's viewport and the undo history are reached through these; the canvas widget
    // passes its own, tests their stand-ins.
    using ViewportSource = std::function<Viewport*()>;
    using ActionsSource = std::function<Actions*()>;
    // Opens a selection transform overlay (kind 1 rectangle, 2 ellipse) on the behaviour.
    using OverlayOpener = std::function<void(const std::shared_ptr<TransformBehaviour>&, int kind)>;
    // Confirms or cancels the open selection transform overlay.
    using OverlayCloser = std::function<void(bool confirm)>;

    explicit SelectionOverlay(GLWidget* glWidget, const ViewportSource& viewport = {},
                              const ActionsSource& actions = {}, const OverlayOpener& opener = {},
                              const OverlayCloser& closer = {});
    ~SelectionOverlay() override;

    void Paint(QPaintEvent* event, QPainter* painter) override;
    bool GetCursor(int* cursorId, QTransform* cursorTransform) override;

    void SetSelectionType(SelectionShapeType::Type type);
    void SetJoinType(SelectionJoinType::Type type);
    SelectionShapeType::Type GetSelectionType() const { return mSelectionType; }
    SelectionJoinType::Type GetJoinType() const { return mJoinType; }
    void Enable();
    void Disable();
    bool IsInputEnabled() const { return isEnabled(); }
    // Enabled and not blocked by a move of the view: a press on the canvas goes to the shapes.
    bool TakesPointer() const { return isEnabled() && !mInputBlocked; }
    // A press outside the frame of the shape in hand, once that frame has joined its shape: begins the
    // next shape there. A new selection is not emptied first, so a click that only ends the frame
    // keeps what it joined.
    void BeginShapeAfterFrame(QMouseEvent* event);
    // Joins a shape waiting in its transform overlay, drops one still being drawn.
    void FinishCurrentShape();
    // A rectangle, ellipse, polygon or free-hand line the pointer has begun and not yet finished.
    bool IsShapeBeingDrawn() const;
    // The same, readable in any thread (the tool manager asks in the painter thread).
    bool IsShapeBeingDrawnAnyThread() const { return mShapeBeingDrawn.load(); }
    // Whether a command that reads the selection may act now: not while a shape is being drawn; a shape
    // waiting to be confirmed is joined to the selection first.
    bool TakeShapeInHand();
    // A shape not yet joined (being drawn, a polygon being edited; not one waiting in its transform
    // overlay, which is the overlay's): an undo or a redo asked meanwhile gives it up, as Esc does, and
    // the selection is as it was before it. True when there was one.
    bool HasShapeInHand() const;
    bool GiveUpShapeInHand();
    void SetInputBlocked(bool blocked) { mInputBlocked = blocked; }
    // A new artwork of that canvas size: no selection, no shape, join type new.
    void Reset(int width, int height);
    bool OnKeyPress(QKeyEvent* event);
    bool OnKeyRelease(QKeyEvent* event);
    SelectionShapeInterface* GetCurrentShape() const { return mpCurrentShape.get(); }
    bool IsSelectionInProgress() const { return mSelectionInProgress; }

    void SetSelection(const QPainterPath& path, bool recordUndo, bool mergeable);
    void UpdateSelectionMask();
    void UpdateMaskDisplay();
    void TransformSelection(const QTransform& t);
    void ExpandSelection(double width);
    // Blurs the mask alone (radius in pixels); a null mask stays null.
    void BlurMask(double radius);
    void ClearSelectionPath() { mSelectionPath = QPainterPath(); }
    void ClearSelection();
    bool HasSelection() const { return mSelectionPath.elementCount() > 0; }
    QRect GetSelectionRect() const;
    // A copy of the mask: cheap (shared) and safe to read in another thread while this one rebuilds.
    QImage GetSelectionMask() const { return mSelectionMask; }
    const QImage& GetSelectionMaskImage() const { return mSelectionMaskImage; }
    const QPainterPath& GetSelectionPath() const { return mSelectionPath; }
    bool IsMaskShown() const { return mShowMask; }

public slots:
    void CreateSelectionEllipse();
    void CreateSelectionRectangle();
    void CreateSelectionFree();
    void CreateSelectionPolygon();
    void ShowSelectionMask(bool show);
    void SwitchShowSelectionMask();
    void InvertSelection();
    void SelectAll();
    void SelectNone();
    void OnCreateNewSelection();
    void OnAppendSelection();
    void OnSubtractSelection();

signals:
    void SelectionMaskUpdated();
    void SelectionMaskShown(bool shown);
    void SelectionTypeChanged(SelectionShapeType::Type type);
    void SelectionJoinTypeChanged(SelectionJoinType::Type type);
    void EnabledChange(bool enabled);
    void SelectionStarted();
    void SelectionFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void MousePress(QMouseEvent* event);
    void MouseMove(QMouseEvent* event);
    void MouseRelease(QMouseEvent* event);
    void CreateSelection(int type);
    void AcceptSelection();
    void EndTrackedShape(bool accept);
    void CancelSelection();
    void JoinPath(const QPainterPath& shapePath);
    void UpdateShapeMappers(SelectionShapeInterface* shape);
    QPointF ToCanvas(const QPointF& view) const;
    Viewport* GetViewport() const;
    // Keeps mShapeBeingDrawn with the current shape.
    void NoteCurrentShape() { mShapeBeingDrawn.store(IsShapeBeingDrawn()); }

    std::unique_ptr<SelectionShapeInterface> mpCurrentShape;
    std::atomic<bool> mShapeBeingDrawn{false};
    SelectionShapeType::Type mSelectionType = SelectionShapeType::Type(0);
    QPainterPath mSelectionPath;
    QPainterPath mCanvasPath;
    QImage mSelectionMask;
    QImage mSelectionMaskImage;
    SelectionJoinType::Type mJoinType = SelectionJoinType::NEW;
    SelectionJoinType::Type mJoinTypeAfterShape = SelectionJoinType::NEW;
    bool mModifierSetsJoinType = true;
    // The join type now in force came from a held Shift or Alt.
    bool mJoinFromModifier = false;
    bool mShowMask = false;
    bool mInputBlocked = false;
    // Set while BeginShapeAfterFrame hands its press on.
    bool mPressEndsFrame = false;
    // The selection a shape begun in New mode took away at its press: the step the shape makes starts
    // from it when the shape joins, and it comes back when the shape is given up. A click that draws no
    // shape empties the selection as a step of its own.
    std::optional<QPainterPath> mPathBeforeShape;
    // Set while a release is handed to the shape: a shape it cancels was a click.
    bool mReleasing = false;
    bool mSelectionInProgress = false;
    ViewportSource mViewportSource;
    ActionsSource mActionsSource;
    OverlayOpener mOpener;
    OverlayCloser mCloser;
    std::shared_ptr<int> mAlive = std::make_shared<int>(0);
};
