/*
 * Lets the user drag, turn, scale, flip, lock and remove the opened stencil through a small panel
 * of four handles, and decides which input goes on to the canvas. Presses, moves and releases
 * arrive by mousePressEvent or eventFilter and run through HandlePress, HandleMove and
 * FinishTransformation, which start, apply and end a drag. The handle positions stored by
 * LayoutHandlePanel feed the hit test, and the hit test leaves behind the hover flags and
 * mInsidePanel. Press handling, cursor choice and ConsumesCanvasPress read those fields, so a hit
 * test at the current point has to come first. Inverting, flipping and removing are left to the
 * owner's hooks.
 */
#include "qt/canvas/stencil_overlay.h"

#include "model/stencils/stencil_content.h"
#include "painter/stencils_manager.h"
#include "qt/canvas/glwidget.h"
#include "qt/canvas/stencil_behaviour.h"
#include "qt/widgets/cursors.h"
#include "qt/widgets/dpi_manager.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QGestureEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTabletEvent>
#include <QTimer>
#include <QTouchDevice>
#include <QTouchEvent>

#include <algorithm>
#include <cmath>

namespace {

// The panel's lengths at 96 dpi: rounded ones through the DPI factor, unrounded ones as its ratio.
int stencil_panel_scaled(int value)
{
    // Never below one pixel, so a panel length cannot vanish at a small factor.
    return std::max(1, DpiManager::Scale(value));
}

float stencil_panel_ratio()
{
    // Scaling a large number keeps the fraction that rounding to whole pixels would lose: at a
    // factor of 1.5 this is 14400 / 9600 = 1.5.
    return float(DpiManager::Scale(9600)) / 9600.0f;
}

QPointF stencil_map(const AffineTransformMapper::Matrix& m, QPointF p)
{
    double x = 0.0, y = 0.0;
    m.Map(p.x(), p.y(), &x, &y);
    return QPointF(x, y);
}

int stencil_round(double v)
{
    // Rounds to the nearest pixel on both sides of zero, where a plain cast would pull negative
    // view positions towards zero: -2.7 gives -3, not -2.
    return int(std::lround(v));
}

} // namespace

// Any hook may be empty, so each is tested before its call. The parameter is moved from in the
// initialiser list; the body must use mHooks, not hooks.
StencilOverlay::StencilOverlay(GLWidget* canvas, Hooks hooks)
    : TransformOverlayInterface(canvas), mHooks(std::move(hooks))
{
    mPaintingAllowed = true;
    mFlipAllowed = false;
    mMinSize = 10.0;
    setObjectName(QStringLiteral("StencilOverlay"));
    CreateMenu();
    // While the stencil is dragged by a finger, the canvas's own recogniser leaves the touch alone.
    connect(this, &TransformOverlayInterface::TransformationStarted, this, [this]() {
        if (mHooks.canvasTouch)
            mHooks.canvasTouch(false);
    });
    connect(this, &TransformOverlayInterface::TransformationFinished, this, [this]() {
        if (mHooks.canvasTouch)
            mHooks.canvasTouch(true);
        if (mpGLWidget)
            mpGLWidget->SimulateMouseMove();
    });
    // Starts in the same state that the end of a drag restores: the canvas's recogniser is on
    // until a transformation begins.
    if (mHooks.canvasTouch)
        mHooks.canvasTouch(true);
    // A second finger after a touch-pad touch that began beside the stencil reports that press now.
    mTouchHandler.onMultiTouch = [this]() {
        // FilterTouch stored the landing point in mPointerPos when it set mTouchBeganOutside, so
        // the reported point is where the first finger came down.
        if (mTouchBeganOutside)
            emit StencilOutsidePressed(QPoint(qRound(mPointerPos.x()), qRound(mPointerPos.y())));
    };
    connect(this, &TransformOverlayInterface::Closed, this, [this]() {
        if (mpMenu && mpMenu->isVisible())
            mpMenu->hide();
        if (StencilBehaviour* b = GetStencilBehaviour())
            b->SetColor(StencilsManager::GetInactiveColor());
        if (mpGLWidget)
            mpGLWidget->SimulateMouseMove();
    });
    // Has to follow CreateMenu, which makes the action that receives the shortcut.
    UpdateShortcuts();
}

StencilOverlay::~StencilOverlay() = default;

StencilBehaviour* StencilOverlay::GetStencilBehaviour() const
{
    // Null both when there is no behaviour and when it is of another type; callers have to test
    // the result.
    return dynamic_cast<StencilBehaviour*>(mBehaviour.get());
}

bool StencilOverlay::Locked() const
{
    // Without a behaviour the overlay counts as locked, so ConsumesCanvasPress does not claim
    // presses for a stencil that is not there.
    return !mBehaviour || mBehaviour->mLocked;
}

bool StencilOverlay::MoveCanvasHeld() const
{
    return mHooks.moveCanvasHeld && mHooks.moveCanvasHeld();
}

void StencilOverlay::CreateMenu()
{
    // The overlay is the menu's parent and so deletes it; the actions belong to the menu in turn.
    mpMenu = new QMenu(this);
    mpInvert = mpMenu->addAction(tr("Invert"));
    mpFlipH = mpMenu->addAction(tr("Flip Horizontally"));
    mpFlipV = mpMenu->addAction(tr("Flip Vertically"));
    mpLock = mpMenu->addAction(tr("Lock"));
    for (QAction* a : {mpInvert, mpFlipH, mpFlipV, mpLock})
        a->setCheckable(true);
    mpMenu->addSeparator();
    mpRemove = mpMenu->addAction(tr("Remove"));
    connect(mpInvert, &QAction::triggered, this, [this](bool) {
        if (mHooks.invert)
            mHooks.invert();
    });
    connect(mpFlipH, &QAction::triggered, this, [this](bool) {
        if (mHooks.flip)
            mHooks.flip(true);
    });
    connect(mpFlipV, &QAction::triggered, this, [this](bool) {
        if (mHooks.flip)
            mHooks.flip(false);
    });
    // Locking is not an undo step: it only keeps the stencil from being dragged.
    connect(mpLock, &QAction::triggered, this, [this](bool) {
        // The click has already toggled the action's own check mark. The mark is then set again
        // from the behaviour, which holds the real state.
        if (StencilBehaviour* b = GetStencilBehaviour())
            b->SetLocked(!b->mLocked);
        SetCheckedMenuActions();
    });
    connect(mpRemove, &QAction::triggered, this, [this](bool) {
        if (mHooks.remove)
            mHooks.remove();
    });
    connect(mpMenu, &QMenu::aboutToHide, this, [this]() {
        if (mpGLWidget)
            mpGLWidget->SimulateMouseMove();
        // The pointer may have travelled while the menu was open, so the hover flags are worked
        // out again from its present position.
        const QWidget* host = parentWidget() ? parentWidget() : this;
        LayoutHandlesAt(QPointF(host->mapFromGlobal(QCursor::pos())));
        // ShowMenu measures the time since this moment to tell a closing press from a new one.
        mMenuHiddenTimer.start();
        mMenuHiddenOnce = true;
    });
    // The filter notes presses on the menu in mMenuClicked, which keeps the same click from
    // reaching the canvas as a stroke.
    mpMenu->installEventFilter(this);
}

void StencilOverlay::UpdateShortcuts()
{
    if (mpRemove && mHooks.removeShortcut)
        mpRemove->setShortcut(QKeySequence(mHooks.removeShortcut(), QKeySequence::NativeText));
}

// Copies the stencil's state into the check marks. setChecked does not emit triggered, so this
// cannot run the invert, flip or lock handlers.
void StencilOverlay::SetCheckedMenuActions()
{
    StencilBehaviour* b = GetStencilBehaviour();
    if (!b || !b->GetContent())
        return;
    mpInvert->setChecked(b->GetContent()->IsInverted());
    mpFlipH->setChecked(b->GetContent()->IsFlippedHorizontally());
    mpFlipV->setChecked(b->GetContent()->IsFlippedVertically());
    mpLock->setChecked(b->mLocked);
}

void StencilOverlay::ShowMenu()
{
    // The press that closed the menu on its own handle does not open it again.
    if (mMenuHiddenOnce && mMenuHiddenTimer.isValid() &&
        float(mMenuHiddenTimer.nsecsElapsed()) * 1e-9f < 0.1f)
        return;
    // Puts the menu's top left corner at the lower left corner of its handle: at 96 dpi, a handle
    // centred on (252, 76) opens the menu at (238, 90).
    const int s = stencil_panel_scaled(14);
    const QWidget* host = parentWidget() ? parentWidget() : this;
    SetCheckedMenuActions();
    // exec runs its own event loop and returns once the menu has closed, so the chosen action's
    // handler and other events run inside this call.
    mpMenu->exec(host->mapToGlobal(QPoint(mMenuCentre.x() - s, mMenuCentre.y() + s)));
}

void StencilOverlay::Deselect()
{
    // Set before the touch is handed back, so that events arriving from then on find the overlay
    // deselected: HandlePress and HandleMove ignore them and ConsumesCanvasPress lets them
    // through.
    mDeselected = true;
    if (StencilBehaviour* b = GetStencilBehaviour())
        b->SetColor(StencilsManager::GetInactiveColor());
    // The finger that missed the stencil goes on painting on the canvas. Only a touch under way is
    // handed back: after a mouse press, the next touch must start as any other.
    if (!mTouchBeganOutside && TouchInProgress() && mHooks.handTouchBack)
        mHooks.handTouchBack();
    Repaint();
}

bool StencilOverlay::TouchInProgress() const
{
    return mTouchHandler.pressed || mTouchHandler.multiTouch || mTouchHandler.touchActive;
}

void StencilOverlay::ForwardCanvasTouch(QTouchEvent* event)
{
    if (!event)
        return;
    // The fingers are tracked before the handler sees the event, in the same order as in
    // FilterTouch.
    TrackPinchFingers(event);
    mTouchHandler.HandleTouchEvent(event, true);
}

void StencilOverlay::ForwardCanvasPress(QMouseEvent* event)
{
    // Marks the press as the overlay's own even if no drag starts: until the release, moves are
    // kept from the canvas unless the stencil is locked, and the release goes through
    // FinishTransformation.
    mPressForwarded = true;
    HandlePress(event, nullptr);
}

void StencilOverlay::ContinuePressAsMove()
{
    // A touch-pad touch that began beside the stencil only switched to the one under it.
    if (mTouchBeganOutside)
        return;
    // A right press is made up because HandlePress treats a plain left press outside the panel as
    // painting. The right button gets past that test and starts a drag if the stencil lies under
    // mPointerPos.
    QMouseEvent press(QEvent::MouseButtonPress, mPointerPos, Qt::RightButton, Qt::RightButton,
                      QApplication::keyboardModifiers());
    mPressForwarded = true;
    HandlePress(&press, nullptr);
}

void StencilOverlay::SetContentTransform(const AffineTransform& t)
{
    // The placement and the base of a drag change together; otherwise the next drag step would
    // start from the old placement.
    mTransform = t;
    mDragStartTransform = t;
    Repaint();
}

void StencilOverlay::UpdateGeometry(Viewport*)
{
    if (StencilBehaviour* b = GetStencilBehaviour())
        b->SetColor(StencilsManager::GetStencilsColor());
    SetSnapToCanvas(false);
    const BoundingBox<int> box = mBehaviour ? mBehaviour->GetBoundingBox() : BoundingBox<int>();
    const double w = double(box.Width()), h = double(box.Height());
    // The limits are scales, not lengths. A 400 x 200 box with a minimum of 10 gives a = 10 / 200
    // = 0.05; with a largest size of 8000, b would be 8000 / 400 = 20.
    const double a = mMinSize / std::min(w, h), b = mMaxSize / std::max(w, h);
    // Sorted because std::clamp needs its lower limit first. A long thin box can swap them: 10 x
    // 10000 with a largest size of 8000 gives a = 1 and b = 0.8.
    const double lo = std::min(a, b), hi = std::max(a, b);
    // Stencils scale uniformly, between 10 pixels on the short side and the largest size on the long one.
    const double s = std::clamp(std::fabs(mTransform.GetScaleX()), lo, hi);
    // An empty box divides by zero and makes the limits infinite; the scale is then left as it
    // was.
    if (std::isfinite(s) && s > 0.0)
        mTransform.SetScale(s);
    // Taken after the clamp, so a drag starts from the limited scale.
    mDragStartTransform = mTransform;
    SetCheckedMenuActions();
}

// ---- the handle panel ---------------------------------------------------------------------------------

void StencilOverlay::LayoutHandlePanel(const AffineTransformMapper& contentToView)
{
    // Places the panel beside the stencil's corner that is seen at the top right when the stencil
    // is unturned. The results are view pixels, stored for both painting and hit testing.
    StencilBehaviour* b = GetStencilBehaviour();
    if (!b)
        return;
    const BoundingBox<int> box = b->IsInverted() ? b->GetInvertedContentBox() : b->GetContentBox();
    const bool valid = !box.IsEmpty();
    const double x1 = box.x0, y1 = box.y0;
    const double w = valid ? double(box.Width()) : 0.0, h = valid ? double(box.Height()) : 0.0;
    const QPointF p00 = stencil_map(contentToView.forward, QPointF(x1, y1));
    const QPointF p10 = stencil_map(contentToView.forward, QPointF(x1 + w, y1));
    const QPointF p01 = stencil_map(contentToView.forward, QPointF(x1, y1 + h));
    const QPointF p11 = stencil_map(contentToView.forward, QPointF(x1 + w, y1 + h));
    const double fx = contentToView.flip_x, fy = contentToView.flip_y;
    // The edge from s to e is the one that looks like the top edge, from left to right. Flipping
    // swaps the content's corners on screen: with only x flipped, the content's right corner p10
    // appears on the left, so s = p10 and e = p00. The starting values serve the case where both
    // axes are flipped.
    QPointF s = p11, e = p01;
    if (fx > 0 && fy > 0) {
        s = p00;
        e = p10;
    } else if (fx < 0 && fy > 0) {
        s = p10;
        e = p00;
    } else if (fx > 0 && fy < 0) {
        s = p01;
        e = p11;
    }
    const float dx = float(e.x() - s.x()), dy = float(e.y() - s.y());
    const float len = std::sqrt(dx * dx + dy * dy);
    // A stencil without width has no edge direction; a horizontal one is assumed, which avoids
    // dividing by zero.
    const float ux = len > 0.0f ? dx / len : 1.0f, uy = len > 0.0f ? dy / len : 0.0f;
    const float d = 38.0f * stencil_panel_ratio();
    // Moves d along the edge and d away from the stencil. With e = (200, 100), a horizontal edge
    // and 96 dpi, the centre is (200 + 38, 100 - 38) = (238, 62).
    const QPoint a(stencil_round(e.x() + d * ux + d * uy), stencil_round(e.y() + d * uy - d * ux));
    const int g = stencil_panel_scaled(14), t = stencil_panel_scaled(30);
    // The four handles form an upright square however the stencil is turned. Around (238, 62) at
    // 96 dpi, move sits at (224, 48) and menu at (252, 76), and the panel covers 60 x 60 pixels
    // from (208, 32).
    mMoveCentre = a + QPoint(-g, -g);
    mRotateCentre = a + QPoint(g, -g);
    mScaleCentre = a + QPoint(-g, g);
    mMenuCentre = a + QPoint(g, g);
    mPanelRect = QRect(a.x() - t, a.y() - t, 2 * t, 2 * t);
}

void StencilOverlay::PaintHandles(QPainter* painter, const AffineTransformMapper& contentToView)
{
    StencilBehaviour* b = GetStencilBehaviour();
    if (mDeselected || !b || !painter)
        return;
    // Laid out at each paint, since the view or the stencil may have moved; the hit test reads
    // these centres without working them out again.
    LayoutHandlePanel(contentToView);
    painter->save();
    // The layout is already in view pixels, so any transform left on the painter would be applied
    // a second time.
    painter->resetTransform();
    QColor colour = b->GetColor();
    colour.setAlpha(int(b->GetOpacity() * 255.0f));
    painter->setPen(Qt::NoPen);
    painter->setBrush(colour);
    painter->setRenderHint(QPainter::Antialiasing, true);
    const float ratio = stencil_panel_ratio();
    painter->drawRoundedRect(QRectF(mPanelRect), 5.0 * ratio, 5.0 * ratio, Qt::AbsoluteSize);
    painter->setBrush(colour.lighter(165));
    const int hl = stencil_panel_scaled(13), icon = stencil_panel_scaled(10);
    static const char* const icons[] = {
        ":/icons/final/hires/stencils/move.png", ":/icons/final/hires/stencils/rotate.png",
        ":/icons/final/hires/stencils/scale.png", ":/icons/final/hires/stencils/menu.png"};
    // The order must match icons and hovered, as one index k serves all three arrays.
    const QPoint centres[] = {mMoveCentre, mRotateCentre, mScaleCentre, mMenuCentre};
    const bool hovered[] = {mMoveHovered, mRotateHovered, mScaleHovered, mMenuHovered};
    for (int k = 0; k < 4; ++k) {
        const QPoint c = centres[k];
        // No highlight while the canvas is being moved, when a press on a handle would not start a
        // drag.
        if (hovered[k] && !MoveCanvasHeld() && !mViewportMoving)
            painter->drawRoundedRect(QRectF(QRect(c.x() - hl, c.y() - hl, 2 * hl, 2 * hl)), 3.0 * ratio,
                                     3.0 * ratio, Qt::AbsoluteSize);
        // A picture the resources lack draws nothing; the handle still takes the pointer.
        const QImage image(QString::fromLatin1(icons[k]));
        if (!image.isNull())
            painter->drawImage(
                QPointF(c.x() - icon, c.y() - icon),
                image.scaled(2 * icon, 2 * icon, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    painter->restore();
}

// Besides returning the hit, this refreshes the hover flags and mInsidePanel although it is const.
// Several callers ignore the result and call it just for that.
HandleHit StencilOverlay::LayoutHandlesAt(QPointF p) const
{
    const AffineTransformMapper c = mapper_of(GetTransform());
    return HitTestHandles(p, c, c.Inverted(), mCanvasToView, mViewToCanvas);
}

// Tests the handles first, then the stencil's own pixels. Handle distances are measured in view
// pixels, so the reach does not depend on zoom, while the grabbed point and pivot are returned in
// content coordinates.
HandleHit StencilOverlay::HitTestHandles(QPointF viewPos, const AffineTransformMapper&,
                                         const AffineTransformMapper& canvasToContent,
                                         const AffineTransformMapper&,
                                         const AffineTransformMapper& viewToCanvas) const
{
    HandleHit hit;
    StencilBehaviour* b = GetStencilBehaviour();
    if (!b)
        return hit;
    const BoundingBox<int> box = b->GetBoundingBox();
    const QPointF centre =
        box.IsEmpty() ? QPointF(box.x0, box.y0)
                      : QPointF(box.x0 + double(box.Width()) * 0.5, box.y0 + double(box.Height()) * 0.5);
    const auto toContent = [&](QPointF q) {
        return stencil_map(canvasToContent.forward, stencil_map(viewToCanvas.forward, q));
    };
    const float x = float(viewPos.x()), y = float(viewPos.y());
    const auto dist = [&](QPoint c) {
        const float ddx = x - float(c.x()), ddy = y - float(c.y());
        return std::sqrt(ddx * ddx + ddy * ddy);
    };
    const float reach = 14.0f * stencil_panel_ratio();
    // Shrinks with each handle that is hit, so where rounding makes two reaches overlap the nearer
    // handle wins. With a reach of 14, a handle 9 away lowers it to 9 and a later one must be
    // closer than that.
    float best = reach;
    int kind = TransformHandleKind::None;
    const float dm = dist(mMoveCentre), ds = dist(mScaleCentre), dr = dist(mRotateCentre);
    mMoveHovered = dm < best;
    if (mMoveHovered) {
        kind = TransformHandleKind::Move;
        best = dm;
        hit.grabbed = hit.pivot = toContent(viewPos);
    }
    mScaleHovered = ds < best;
    if (mScaleHovered) {
        kind = TransformHandleKind::CornerPrimary;
        best = ds;
        // Scaling is measured from the handle's centre rather than from the pointer, with the
        // middle of the stencil as the fixed point.
        hit.grabbed = toContent(QPointF(mScaleCentre));
        hit.pivot = centre;
    }
    mRotateHovered = dr < best;
    if (mRotateHovered) {
        kind = TransformHandleKind::Rotate;
        best = dr;
        hit.grabbed = toContent(viewPos);
        hit.pivot = centre;
    }
    // While the menu is open its handle keeps its hover state, wherever the pointer goes. The menu
    // handle does not change kind either: HandlePress looks at mMenuHovered instead.
    if (!mpMenu || !mpMenu->isVisible())
        mMenuHovered = dist(mMenuCentre) < best;
    mInsidePanel = mPanelRect.contains(QPoint(int(x), int(y)));
    if (best < reach) {
        hit.kind = kind;
        return hit;
    }
    const QPointF inContent = toContent(viewPos);
    // The stencil's pixels act as one large move handle. Points in its box that HitTest rejects
    // are no hit.
    if (b->HitTest(QPoint(int(inContent.x()), int(inContent.y())))) {
        hit.kind = TransformHandleKind::Move;
        hit.grabbed = hit.pivot = inContent;
        return hit;
    }
    return HandleHit();
}

bool StencilOverlay::GetCursor(int* cursorId, QTransform*)
{
    // False means the overlay has no cursor to offer here.
    if (mCanvasPressActive || mViewportMoving)
        return false;
    int id = 0;
    const bool locked = mBehaviour && mBehaviour->mLocked;
    if (Dragging() && locked) {
        id = CursorId::LAYER_LOCKED;
    } else if (!Dragging() && QGuiApplication::mouseButtons() != Qt::NoButton) {
        // A button held without a drag keeps the cursor it was pressed with, so it does not change
        // as the pointer crosses the handles.
        id = mLastCursorId;
    } else {
        int kind = mHit.kind;
        if (kind == TransformHandleKind::None && mInsidePanel) {
            const QWidget* host = parentWidget() ? parentWidget() : this;
            // The stored hit may be out of date inside the panel, so the real pointer position is
            // tested again.
            kind = LayoutHandlesAt(QPointF(host->mapFromGlobal(QCursor::pos()))).kind;
        }
        if (kind == TransformHandleKind::Rotate)
            id = locked ? CursorId::LAYER_LOCKED : CursorId::ROTATE2;
        else if (kind == TransformHandleKind::Move)
            id = locked ? CursorId::LAYER_LOCKED : CursorId::MOVE;
        else if (kind == TransformHandleKind::CornerPrimary)
            id = locked ? CursorId::LAYER_LOCKED : CursorId::SCALE_CROSS3;
        else if (mInsidePanel)
            id = CursorId::BASIC;
        else
            return false;
    }
    mLastCursorId = id;
    if (cursorId)
        *cursorId = id;
    return true;
}

// The tool's cursor gives way during a drag, over the panel and while the menu is open.
bool StencilOverlay::ShowsToolCursor() const
{
    if (Dragging() || mInsidePanel)
        return false;
    return !mpMenu || !mpMenu->isVisible();
}

// ---- input --------------------------------------------------------------------------------------------

void StencilOverlay::mousePressEvent(QMouseEvent* event)
{
    HandlePress(event, nullptr);
    // Tells eventFilter that this press was already handled; without it, the ignored event would
    // run HandlePress a second time when it reaches the canvas.
    mPressSeen = true;
    // On to the canvas, whose filter (below) decides whether it paints with it.
    event->ignore();
}

// Takes either a mouse or a touch event, the other being null. The press ends in one of four ways:
// left to the canvas, opening the menu, starting a drag, or reported as outside the stencil.
void StencilOverlay::HandlePress(QMouseEvent* mouse, QTouchEvent* touch)
{
    // Cleared before the early returns, so a flag from an earlier touch-pad touch does not outlive
    // the next press.
    mTouchBeganOutside = false;
    if (!mouse && !touch)
        return;
    if (!MoveCanvasHeld() && mViewportMoving && !Locked())
        return;
    if (mDeselected || mMenuClicked || mCanvasPressActive)
        return;
    QPointF p;
    if (mouse) {
        TakePointer(mouse);
        p = mPointerPos;
    } else {
        if (touch->touchPoints().isEmpty())
            return;
        // The landing point, not the present one: the finger may have slid before the press is
        // handled.
        p = touch->touchPoints().first().startPos();
    }
    // Must come before the tests below, which read the mInsidePanel and mMenuHovered it refreshes.
    const HandleHit hit = LayoutHandlesAt(p);
    const bool held = MoveCanvasHeld();
    if (mouse) {
        if (mInsidePanel) {
            if (held || mouse->buttons() == Qt::RightButton)
                return;
        } else if (!held && mouse->button() != Qt::RightButton) {
            // A plain press outside the panel paints through the mask.
            mCanvasPressActive = true;
            return;
        }
    } else if (mInsidePanel && held) {
        return;
    }
    mPointerPos = p;
    // Tested before the hit, because stencil pixels can lie beneath the menu handle and would
    // otherwise start a drag.
    if (mMenuHovered) {
        // A finger opens the menu once it lifts (or by the mouse press some systems make of it).
        if (mouse)
            ShowMenu();
        else
            mMenuPressedByTouch = true;
        return;
    }
    if (hit.kind != TransformHandleKind::None) {
        BeginDrag(p, ToCanvas(p));
        return;
    }
    // A press on the panel between the handles does nothing; only one that misses both panel and
    // stencil is reported.
    if (!mInsidePanel)
        emit StencilOutsidePressed(QPoint(qRound(p.x()), qRound(p.y())));
}

void StencilOverlay::HandleMove(QMouseEvent* mouse, QTouchEvent* touch)
{
    if (mDeselected || (!MoveCanvasHeld() && mViewportMoving) || mMenuClicked)
        return;
    if (mouse) {
        const QPointF p(qRound(mouse->localPos().x()), qRound(mouse->localPos().y()));
        // Hover changes only while no button is down, so painting past the panel does not light
        // its handles.
        if (mouse->buttons() == Qt::NoButton && !Dragging()) {
            LayoutHandlesAt(p);
            Repaint();
        }
        mPointerPos = p;
    } else {
        if (!touch || touch->touchPoints().isEmpty())
            return;
        mPointerPos = touch->touchPoints().first().pos();
    }
    if (Dragging())
        ApplyDrag(mPointerPos, ToCanvas(mPointerPos));
}

void StencilOverlay::FinishTransformation(QMouseEvent* mouse, QTouchEvent* touch)
{
    // Comes before the early return below, so lifting the finger still clears the pending menu
    // press.
    if (touch && mMenuPressedByTouch)
        OpenMenuAfterTouch();
    if ((!MoveCanvasHeld() && mViewportMoving && !Locked()) || mDeselected)
        return;
    TransformOverlayInterface::FinishTransformation(mouse, touch);
    // The drag may have carried the panel away from the pointer, so hover is tested again at the
    // release. A lifted finger has no hover to update.
    if (mouse)
        LayoutHandlesAt(QPointF(qRound(mouse->localPos().x()), qRound(mouse->localPos().y())));
    Repaint();
    if (mpGLWidget)
        mpGLWidget->SimulateMouseMove();
}

void StencilOverlay::OpenMenuAfterTouch()
{
    // Cleared at once, so a mouse press the system makes of the same touch does not open the menu
    // again through eventFilter.
    mMenuPressedByTouch = false;
    // Not inside the touch's delivery: the menu runs its own event loop.
    QTimer::singleShot(0, this, [this]() {
        // The overlay may have been closed or deselected before the timer fires. Naming this as
        // the context also drops the call if the overlay is destroyed first.
        if (isVisible() && !mDeselected)
            ShowMenu();
    });
}

// True keeps the event from the canvas. Outside the panel a plain left press is let through and
// paints, while a right press, or any press with the canvas key held, is kept unless the stencil
// is locked. Inside the panel the key reverses this: held, the press goes to the canvas; otherwise
// the panel keeps it.
bool StencilOverlay::ConsumesCanvasPress(Qt::MouseButton button) const
{
    if (mDeselected)
        return false;
    if (MoveCanvasHeld()) {
        if (mInsidePanel)
            return false;
        if (mMenuClicked)
            return true;
    } else {
        if (mViewportMoving)
            return false;
        if (mMenuClicked)
            return true;
    }
    if (TouchInProgress())
        return true;
    if (mInsidePanel)
        return true;
    if (!MoveCanvasHeld() && button != Qt::RightButton)
        return false;
    return !Locked();
}

bool StencilOverlay::HandleKeyPress(QKeyEvent* event)
{
    // A key during a pinch belongs to the gesture: a shortcut would remove or undo the stencil under
    // the fingers.
    if (mTouchHandler.multiTouch)
        return true;
    if (event->isAutoRepeat() || event->key() != Qt::Key_Shift)
        return false;
    mShiftHeld = event->modifiers().testFlag(Qt::ShiftModifier);
    // Applies the drag again at the last pointer position, so that Shift takes effect without
    // waiting for a move.
    if (mShiftHeld && Dragging())
        ApplyDrag(mPointerPos, ToCanvas(mPointerPos));
    return true;
}

bool StencilOverlay::HandleKeyRelease(QKeyEvent* event)
{
    if (event->isAutoRepeat() || event->key() != Qt::Key_Shift)
        return false;
    mShiftHeld = false;
    if (!Dragging())
        return false;
    ApplyDrag(mPointerPos, ToCanvas(mPointerPos));
    return true;
}

bool StencilOverlay::eventFilter(QObject* watched, QEvent* e)
{
    // The menu's events are only watched, never stopped. The flag lasts until the next press or
    // release on the canvas clears it.
    if (watched == mpMenu) {
        if (e->type() == QEvent::MouseButtonPress)
            mMenuClicked = true;
        return false;
    }
    if (watched != parent() || !isVisible())
        return GLWidgetOverlay::eventFilter(watched, e);
    // Three results: 1 stops the event, 0 passes it to the canvas at once, and -1 means it was not
    // taken as a touch and goes on to the switch.
    const int touch = FilterTouch(e);
    if (touch >= 0)
        return touch == 1;
    const auto firstMove = [this]() {
        if (!mSwallowFirstMove)
            return false;
        mSwallowFirstMove = false;
        return true;
    };
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* m = static_cast<QMouseEvent*>(e);
        // The press some systems make of a touch on the menu handle opens the menu.
        if (mMenuPressedByTouch && e->type() == QEvent::MouseButtonPress) {
            mMenuPressedByTouch = false;
            mPressSeen = false;
            ShowMenu();
            return true;
        }
        // The canvas gets the pointer's events first wherever the overlay does not.
        if (!mPressSeen && e->type() == QEvent::MouseButtonPress && !TouchInProgress())
            HandlePress(m, nullptr);
        mPressSeen = false;
        // Asked before mMenuClicked is cleared, since that flag is one of the reasons to keep the
        // press.
        const bool r = ConsumesCanvasPress(m->button());
        mMenuClicked = false;
        return r;
    }
    case QEvent::MouseButtonRelease: {
        auto* m = static_cast<QMouseEvent*>(e);
        // Read before FinishTransformation, which tests hover again and may change the answer.
        bool r = ConsumesCanvasPress(m->button());
        if (mPressForwarded || Dragging()) {
            FinishTransformation(m, nullptr);
            // Cleared only after the drag has been finished; the release of a forwarded press is
            // kept from the canvas unless the stencil is locked.
            mPressForwarded = false;
            r = !Locked();
        } else {
            mCanvasPressActive = false;
            mMenuClicked = false;
        }
        // Sent for each release that gets this far, after any drag has ended, so listeners see the
        // final state.
        emit CanvasReleased();
        return r;
    }
    case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(e);
        HandleMove(m, nullptr);
        if (mPressForwarded || Dragging())
            return !Locked();
        return firstMove();
    }
    case QEvent::TabletMove:
        return firstMove();
    case QEvent::TabletPress:
    case QEvent::TabletRelease: {
        auto* t = static_cast<QTabletEvent*>(e);
        return ConsumesCanvasPress(t->button());
    }
    case QEvent::Gesture:
        // A pinch scales and turns the stencil.
        if (mDeselected)
            return false;
        HandleGesture(static_cast<QGestureEvent*>(e));
        return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        return TransformOverlayInterface::eventFilter(watched, e);
    default:
        return GLWidgetOverlay::eventFilter(watched, e);
    }
}

int StencilOverlay::FilterTouch(QEvent* e)
{
    if (mViewportMoving && !MoveCanvasHeld())
        return -1;
    TrackPinchFingers(e);
    if (mTouchHandedOver) {
        // The flag stays set until the handler accepts an event; that event ends the handover and
        // is kept from the canvas.
        if (!mTouchHandler.HandleTouchEvent(e, true))
            return -1;
        mTouchHandedOver = false;
        return 1;
    }
    if (!mTouchHandler.HandleTouchEvent(e, false))
        return -1;
    const QEvent::Type type = e->type();
    if (type == QEvent::TouchBegin) {
        auto* t = static_cast<QTouchEvent*>(e);
        // A touch pad reports no press until it clicks: where the finger landed decides whether a
        // second finger means "beside the stencil".
        if (t->device() && t->device()->type() == QTouchDevice::TouchPad && !t->touchPoints().isEmpty()) {
            const QPointF p = t->touchPoints().first().pos();
            const QPointF c = ToCanvas(p);
            double ix = 0.0, iy = 0.0;
            // Maps the finger back into the stencil's own pixels. A transform that cannot be
            // inverted may give infinite or NaN values, which must not be converted to int, hence
            // the isfinite tests.
            mapper_of(GetTransform()).inverse.Map(c.x(), c.y(), &ix, &iy);
            StencilBehaviour* b = GetStencilBehaviour();
            const bool hit =
                b && std::isfinite(ix) && std::isfinite(iy) && b->HitTest(QPoint(qRound(ix), qRound(iy)));
            mTouchBeganOutside = !hit;
            // Kept for onMultiTouch, which reports this point if a second finger follows.
            if (!hit)
                mPointerPos = p;
        }
    } else if (type == QEvent::TouchUpdate && !mTouchHandler.pressed && !mTouchHandler.multiTouch) {
        // An update with neither a press nor a pinch under way is of no use to the overlay and
        // goes to the canvas.
        return 0;
    }
    // After deselection the handler still follows the touch, but the canvas receives it as well.
    return mDeselected ? 0 : 1;
}
