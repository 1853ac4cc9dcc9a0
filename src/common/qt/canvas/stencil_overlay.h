#pragma once

#include "qt/canvas/transform_overlay_interface.h"

#include <QElapsedTimer>
#include <QPoint>
#include <QRect>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class StencilBehaviour;

// The on-canvas editor of the opened stencil. The canvas stays paintable under it: instead of handles
// around the stencil it shows a small panel of four handles (move, rotate, scale, menu) beyond the
// stencil's top-right corner. A plain left press outside the panel paints through the mask; a right
// press, or any press while "move_canvas" is held, drags the stencil by its pixels. After a press
// outside the stencil it is deselected: open but inert until the canvas closes it when the press ends.
class StencilOverlay : public TransformOverlayInterface {
    Q_OBJECT
public:
    // What the overlay asks of its surroundings; any may be empty.
    struct Hooks {
        std::function<bool()> moveCanvasHeld;
        std::function<void()> invert;
        std::function<void(bool horizontal)> flip;
        std::function<void()> remove;
        std::function<QString()> removeShortcut;
        // Whether the canvas's own recogniser sees touch updates (off during a drag of the stencil).
        std::function<void(bool on)> canvasTouch;
        // The canvas's recogniser takes the running touch over at its next event.
        std::function<void()> handTouchBack;
    };

    explicit StencilOverlay(GLWidget* canvas, Hooks hooks = Hooks());
    ~StencilOverlay() override;

    // The manager's calls.
    void Deselect();
    bool IsDeselected() const { return mDeselected; }
    // A canvas press that picked the stencil starts its drag at once.
    void ForwardCanvasPress(QMouseEvent* event);
    // A touch on the canvas that picked the stencil goes on here, as the sequence it already is.
    void ForwardCanvasTouch(QTouchEvent* event);
    // The press that switched to this stencil goes on as a move drag.
    void ContinuePressAsMove();
    // A touch the canvas began (on this stencil, before the overlay opened) goes on here at its next
    // event.
    void SetTouchHandedOver(bool on) { mTouchHandedOver = on; }
    bool IsTouchHandedOver() const { return mTouchHandedOver; }
    bool IsTouchBeganOutside() const { return mTouchBeganOutside; }
    bool IsMenuPressedByTouch() const { return mMenuPressedByTouch; }
    void SetContentTransform(const AffineTransform& t);
    void UpdateShortcuts();

    StencilBehaviour* GetStencilBehaviour() const;

    // The panel as last laid out, in view coordinates.
    QRect GetPanelRect() const { return mPanelRect; }
    QPoint GetMoveHandleCentre() const { return mMoveCentre; }
    QPoint GetRotateHandleCentre() const { return mRotateCentre; }
    QPoint GetScaleHandleCentre() const { return mScaleCentre; }
    QPoint GetMenuHandleCentre() const { return mMenuCentre; }
    // Lays the panel out beyond the top-right corner of the stencil's content box under the mapper
    // (content to view), turned with the stencil but never itself turned.
    void LayoutHandlePanel(const AffineTransformMapper& contentToView);
    QMenu* GetMenu() const { return mpMenu; }
    QAction* GetLockAction() const { return mpLock; }

    bool GetCursor(int* cursorId, QTransform* cursorTransform) override;
    bool ShowsToolCursor() const override;
    bool HandleKeyPress(QKeyEvent* event) override;
    bool HandleKeyRelease(QKeyEvent* event) override;
    void HandlePress(QMouseEvent* mouse, QTouchEvent* touch) override;
    void HandleMove(QMouseEvent* mouse, QTouchEvent* touch) override;
    void FinishTransformation(QMouseEvent* mouse, QTouchEvent* touch) override;

public slots:
    void SetCheckedMenuActions();

signals:
    // A press, in view coordinates, that hit neither a handle nor the stencil.
    void StencilOutsidePressed(QPoint position);
    // The canvas saw the release of a press; a deselected overlay is closed then.
    void CanvasReleased();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void mousePressEvent(QMouseEvent* event) override;
    void UpdateGeometry(Viewport* viewport) override;
    void PaintHandles(QPainter* painter, const AffineTransformMapper& contentToView) override;
    HandleHit HitTestHandles(QPointF viewPos, const AffineTransformMapper& contentToCanvas,
                             const AffineTransformMapper& canvasToContent,
                             const AffineTransformMapper& canvasToView,
                             const AffineTransformMapper& viewToCanvas) const override;

private:
    void CreateMenu();
    void ShowMenu();
    bool MoveCanvasHeld() const;
    bool Dragging() const { return mHit.kind != TransformHandleKind::None; }
    bool Locked() const;
    bool ConsumesCanvasPress(Qt::MouseButton button) const;
    bool TouchInProgress() const;
    // The touch stage of the canvas filter: true or false decides the event, empty passes it on.
    int FilterTouch(QEvent* e);
    // A tap on the menu handle opens the menu when the finger lifts, unless a mouse press made of the
    // touch opened it first.
    void OpenMenuAfterTouch();
    HandleHit LayoutHandlesAt(QPointF p) const;

    Hooks mHooks;
    bool mCanvasPressActive = false;
    bool mDeselected = false;
    bool mPressForwarded = false;
    mutable bool mMoveHovered = false;
    mutable bool mScaleHovered = false;
    mutable bool mRotateHovered = false;
    mutable bool mMenuHovered = false;
    mutable bool mInsidePanel = false;
    bool mMenuPressedByTouch = false;
    bool mMenuClicked = false;
    bool mTouchBeganOutside = false;
    bool mTouchHandedOver = false;
    bool mSwallowFirstMove = true;
    // The overlay's own press handler ran for the press the canvas filter sees next.
    bool mPressSeen = false;
    QPoint mMoveCentre, mRotateCentre, mScaleCentre, mMenuCentre;
    QRect mPanelRect;
    QMenu* mpMenu = nullptr;
    QElapsedTimer mMenuHiddenTimer;
    bool mMenuHiddenOnce = false;
    QAction* mpInvert = nullptr;
    QAction* mpFlipH = nullptr;
    QAction* mpFlipV = nullptr;
    QAction* mpLock = nullptr;
    QAction* mpRemove = nullptr;
    int mLastCursorId = 0;
};
