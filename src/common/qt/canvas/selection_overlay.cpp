/*
 * Turns mouse and key input on the canvas into a selection path, and renders that path into a
 * grayscale mask and an optional tint. A press creates a shape; when the shape accepts itself, a
 * rectangle or ellipse goes to a transform overlay, a polygon stays editable, and other shapes
 * join the selection at once. Joining applies the current join type, cuts the result to the canvas
 * and passes it to SetSelection, which records the undo step and redraws the mask. An empty path
 * stands for no selection and gives a fully white mask. Shapes end inside their own callbacks, so
 * their deletion is queued instead of done on the spot.
 */
#include "qt/canvas/selection_overlay.h"

#include "actions/action_selection.h"
#include "actions/actions.h"
#include "core/exec_in_thread.h"
#include "core/scoped_guard.h"
#include "qt/canvas/glwidget.h"
#include "qt/canvas/selection_shapes.h"
#include "qt/widgets/cursors.h"
#include "view/viewport.h"

#include <QApplication>
#include <QGraphicsBlurEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPathStroker>
#include <QPixmap>

#include <array>
#include <cmath>
#include <utility>

// ---- the behaviour and overlays of a shape under transformation --------------------------------------

SelectionBehaviour::SelectionBehaviour(const QPainterPath& path, const ConfirmCallback& confirm,
                                       const std::function<void()>& cancel)
    : mPath(path), mConfirm(confirm), mCancel(cancel)
{
}

// The behaviour keeps its path as it was drawn and never changes it; while the user drags the
// frame only contentToCanvas differs, and the outline follows because it is drawn through both
// mappers.
void SelectionBehaviour::Paint(QPainter& painter, const AffineTransformMapper& contentToCanvas,
                               const AffineTransformMapper& canvasToView)
{
    painter.save();
    painter.setWorldTransform(to_qtransform(compose_mappers(contentToCanvas, canvasToView)), false);
    OutlinePens::ForShape().Draw(&painter, mPath);
    painter.restore();
}

BoundingBox<int> SelectionBehaviour::GetBoundingBox() const
{
    const QRectF r = mPath.boundingRect().normalized();
    if (r.isEmpty())
        return BoundingBox<int>(0, 0, 0, 0);
    return BoundingBox<int>(int(std::floor(r.left())), int(std::floor(r.top())),
                            int(std::ceil(r.right())) - 1, int(std::ceil(r.bottom())) - 1);
}

int SelectionBehaviour::KeptStepKind() const
{
    return ActionType::ACTION_SELECTION;
}

void SelectionBehaviour::Cancel()
{
    // Called through a local copy, so the function object stays alive while it runs even if the
    // call leads to this behaviour being destroyed. Confirm does the same.
    const std::function<void()> cancel = mCancel;
    if (cancel)
        cancel();
}

void SelectionBehaviour::Confirm(const AffineTransformMapper& contentToCanvas)
{
    const ConfirmCallback confirm = mConfirm;
    if (confirm)
        confirm(contentToCanvas);
}

SelectionTransformOverlayShape::SelectionTransformOverlayShape(GLWidget* canvasWidget, bool ellipse)
    : TransformOverlay(canvasWidget), mEllipse(ellipse)
{
    mShowControls = false;
    mFitsPictures = false;
}

// A left press outside the frame does two jobs: it confirms the framed shape and is then replayed
// as the first press of the next one. The confirmation has to come first, because MousePress
// creates a shape only when none is in hand. The press is then consumed, so the base class doesn't
// see it.
bool SelectionTransformOverlayShape::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == parent() && isVisible() && !mViewportMoving && e->type() == QEvent::MouseButtonPress) {
        auto* m = static_cast<QMouseEvent*>(e);
        SelectionOverlay* selection = mpGLWidget ? mpGLWidget->GetSelectionOverlay() : nullptr;
        if (m->button() == Qt::LeftButton && !(m->buttons() & Qt::RightButton) && selection &&
            selection->TakesPointer() && HitTestAt(m->localPos()) == TransformHandleKind::Outside) {
            ConfirmTransformation();
            selection->BeginShapeAfterFrame(m);
            return true;
        }
    }
    return TransformOverlay::eventFilter(watched, e);
}

namespace {

// The shape's box as the overlays lay it out: right and bottom are the outer edges.
struct SelectionOverlayBox {
    // Undoes the inclusive far edge of GetBoundingBox: pixels 2 to 7 become x0 = 2 and x1 = 8,
    // with the centre at 5. Without the added one, the right and bottom handles would sit a pixel
    // inside the outline.
    explicit SelectionOverlayBox(const BoundingBox<int>& b)
        : x0(b.x0), y0(b.y0), x1(b.IsEmpty() ? b.x0 : b.x1 + 1.0), y1(b.IsEmpty() ? b.y0 : b.y1 + 1.0),
          cx(x0 + (x1 - x0) / 2.0), cy(y0 + (y1 - y0) / 2.0)
    {
    }
    double x0, y0, x1, y1, cx, cy;
};

// Point and anchor are in content coordinates. The anchor is the opposite corner or edge middle,
// which HitTestHandles returns as the pivot that goes with the grabbed point.
struct SelectionOverlayHandle {
    QPointF point;
    int kind, edges;
    QPointF anchor;
};

// The handles in the order they are searched (and snapped).
std::array<SelectionOverlayHandle, 4> selection_overlay_handles(const SelectionOverlayBox& b, bool ellipse)
{
    // An ellipse touches its box only at the middle of each edge, so its handles sit there; a
    // rectangle has them at its corners. PaintHandles indexes this array through its own order
    // table, so reordering the entries here changes the drawing order as well.
    if (ellipse)
        return {{{{b.cx, b.y0}, TransformHandleKind::EdgeTopBottom, HandleEdges::Top, {b.cx, b.y1}},
                 {{b.cx, b.y1}, TransformHandleKind::EdgeTopBottom, HandleEdges::Bottom, {b.cx, b.y0}},
                 {{b.x0, b.cy}, TransformHandleKind::EdgeLeftRight, HandleEdges::Left, {b.x1, b.cy}},
                 {{b.x1, b.cy}, TransformHandleKind::EdgeLeftRight, HandleEdges::Right, {b.x0, b.cy}}}};
    return {{{{b.x0, b.y0}, TransformHandleKind::CornerPrimary, 5, {b.x1, b.y1}},
             {{b.x1, b.y0}, TransformHandleKind::CornerSecondary, 6, {b.x0, b.y1}},
             {{b.x0, b.y1}, TransformHandleKind::CornerSecondary, 9, {b.x1, b.y0}},
             {{b.x1, b.y1}, TransformHandleKind::CornerPrimary, 10, {b.x0, b.y0}}}};
}

} // namespace

void SelectionTransformOverlayShape::UpdateGeometry(Viewport*)
{
    if (!mBehaviour || !mpSnapHandler)
        return;
    std::vector<QPointF> points;
    for (const SelectionOverlayHandle& h :
         selection_overlay_handles(SelectionOverlayBox(mBehaviour->GetBoundingBox()), mEllipse))
        points.push_back(h.point);
    mpSnapHandler->SetPoints(points);
}

// Handles first (the nearest within the radius, the first searched on ties), then the inside, then the
// rotation band around the box, else outside.
HandleHit SelectionTransformOverlayShape::HitTestHandles(QPointF pos,
                                                         const AffineTransformMapper& contentToCanvas,
                                                         const AffineTransformMapper& canvasToContent,
                                                         const AffineTransformMapper& canvasToView,
                                                         const AffineTransformMapper& viewToCanvas) const
{
    HandleHit hit;
    if (!mBehaviour)
        return hit;
    const SelectionOverlayBox b(mBehaviour->GetBoundingBox());
    const std::array<SelectionOverlayHandle, 4> handles = selection_overlay_handles(b, mEllipse);
    // QTransform products apply from left to right: content to canvas first, then canvas to view.
    // The handles are compared with pos in view coordinates, so the distance to a handle is
    // counted in view units and not in canvas pixels.
    const QTransform C = to_qtransform(contentToCanvas) * to_qtransform(canvasToView);
    QPointF views[4];
    for (int i = 0; i < 4; ++i)
        views[i] = C.map(handles[std::size_t(i)].point);
    const int candidate = NearestHandle(views, 4, pos);
    if (candidate >= 0) {
        const SelectionOverlayHandle& h = handles[std::size_t(candidate)];
        hit.kind = h.kind;
        hit.edges = h.edges;
        hit.grabbed = h.point;
        hit.pivot = h.anchor;
        return hit;
    }
    // The inside test goes the other way and takes the pointer back into content coordinates,
    // where the box is upright however the frame is turned.
    const QPointF q = (to_qtransform(viewToCanvas) * to_qtransform(canvasToContent)).map(pos);
    bool inside = false;
    if (mEllipse) {
        const double rx = (b.x1 - b.x0) / 2.0, ry = (b.y1 - b.y0) / 2.0;
        // A flat box has no inside, and the check also keeps the divisions below from dividing by
        // zero.
        if (rx > 0.0 && ry > 0.0) {
            // Scales the ellipse to a unit circle. With a box of 10 by 4 from the origin, rx is 5
            // and ry is 2; the point (8, 3) gives 0.6 and 0.5, a sum of 0.61, so it is inside. The
            // point (9.5, 3.8) gives 0.9 twice, a sum of 1.62, so it is not.
            const double u = (q.x() - b.cx) / rx, v = (q.y() - b.cy) / ry;
            inside = u * u + v * v < 1.0;
        }
    } else {
        // The comparisons are strict: a point exactly on the edge is not a move and goes on to the
        // rotation band test.
        inside = b.x0 < q.x() && q.x() < b.x1 && b.y0 < q.y() && q.y() < b.y1;
    }
    if (inside) {
        hit.kind = TransformHandleKind::Move;
        hit.edges = HandleEdges::Centre;
        hit.grabbed = hit.pivot = q;
        return hit;
    }
    // The box corners are passed in order around the quad, in view coordinates like pos. The
    // ellipse uses its box here too, so the area between the curve and the box corners rotates
    // instead of moving.
    const QPointF tl = C.map(QPointF(b.x0, b.y0)), tr = C.map(QPointF(b.x1, b.y0));
    const QPointF br = C.map(QPointF(b.x1, b.y1)), bl = C.map(QPointF(b.x0, b.y1));
    if (!IsOutsideQuad(pos, tl, tr, br, bl, BandWidth())) {
        hit.kind = TransformHandleKind::Rotate;
        hit.edges = HandleEdges::RotateZone;
        hit.grabbed = q;
        hit.pivot = QPointF(b.cx, b.cy);
        return hit;
    }
    hit.kind = TransformHandleKind::Outside;
    hit.edges = HandleEdges::Outside;
    return hit;
}

// The key marker at each handle, upright in the view's pixels and turned with the content.
void SelectionTransformOverlayShape::PaintHandles(QPainter* painter,
                                                  const AffineTransformMapper& contentToView)
{
    if (!mBehaviour || !painter)
        return;
    const std::array<SelectionOverlayHandle, 4> handles =
        selection_overlay_handles(SelectionOverlayBox(mBehaviour->GetBoundingBox()), mEllipse);
    // The ellipse draws top, left, right, bottom.
    const int order[2][4] = {{0, 1, 2, 3}, {0, 2, 3, 1}};
    const QTransform T = to_qtransform(contentToView);
    painter->save();
    painter->setWorldTransform(T);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    static const QPixmap key(":/cursors/snap_key.png");
    // The fallback of 7 matches the side of the square drawn below, so either kind of marker is
    // centred on its handle.
    const double hw = int(key.isNull() ? 7 : key.width()) * 0.5,
                 hh = int(key.isNull() ? 7 : key.height()) * 0.5;
    for (int i : order[mEllipse ? 1 : 0]) {
        const QPointF p = T.map(handles[std::size_t(i)].point);
        QTransform r;
        // The calls take effect on points in reverse order: the handle moves to the origin, the
        // turn is applied, and it moves back. This replaces T as the world transform, so the
        // marker turns with the content but keeps its size at every zoom.
        r.translate(p.x(), p.y());
        r.rotate(contentToView.angle);
        r.translate(-p.x(), -p.y());
        painter->setWorldTransform(r);
        const QPointF topLeft = p - QPointF(hw, hh);
        if (key.isNull()) {
            // Without the marker picture a small square shows the handle.
            painter->setPen(QPen(Qt::black, 1.0));
            painter->setBrush(Qt::white);
            painter->drawRect(QRectF(topLeft, QSizeF(7, 7)));
        } else {
            painter->drawPixmap(topLeft, key);
        }
    }
    painter->restore();
}

// ---- the overlay -------------------------------------------------------------------------------------

SelectionOverlay::SelectionOverlay(GLWidget* glWidget, const ViewportSource& viewport,
                                   const ActionsSource& actions, const OverlayOpener& opener,
                                   const OverlayCloser& closer)
    : GLWidgetOverlay(glWidget), mViewportSource(viewport), mActionsSource(actions), mOpener(opener),
      mCloser(closer)
{
    // The overlay lets mouse events through to the canvas widget below and picks them up in
    // eventFilter, where it can decide for each event whether to take it or leave it to the
    // canvas.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Before the first artwork the images exist, so that nothing reads a null mask.
    mSelectionMask = QImage(1, 1, QImage::Format_Grayscale8);
    // White means selected, so this one-pixel mask already reads as no selection, the same state
    // UpdateSelectionMask gives for an empty path.
    mSelectionMask.fill(255);
    mSelectionMaskImage = QImage(1, 1, QImage::Format_ARGB32);
    mSelectionMaskImage.fill(0);
    connect(this, &SelectionOverlay::SelectionStarted, this, [this]() { mSelectionInProgress = true; });
    connect(this, &SelectionOverlay::SelectionFinished, this, [this]() { mSelectionInProgress = false; });
    Disable();
}

SelectionOverlay::~SelectionOverlay() = default;

Viewport* SelectionOverlay::GetViewport() const
{
    // A viewport source, once given, has the last word: if it returns null, there is no fallback
    // to the widget's own viewport, and callers must cope with null.
    if (mViewportSource)
        return mViewportSource();
    return mpGLWidget ? mpGLWidget->GetViewport() : nullptr;
}

QPointF SelectionOverlay::ToCanvas(const QPointF& view) const
{
    Viewport* viewport = GetViewport();
    if (!viewport)
        return view;
    double x = 0.0, y = 0.0;
    // The viewport's mapper goes from canvas to view, so a pointer position needs its inverse.
    // Without a viewport the position is returned unchanged.
    viewport->GetMapper().inverse.Map(view.x(), view.y(), &x, &y);
    return QPointF(x, y);
}

void SelectionOverlay::UpdateShapeMappers(SelectionShapeInterface* shape)
{
    Viewport* viewport = GetViewport();
    if (shape && viewport) {
        const AffineTransformMapper m = viewport->GetMapper();
        shape->SetMappers(m, m.Inverted());
    }
}

void SelectionOverlay::SetSelectionType(SelectionShapeType::Type type)
{
    // A stored or passed value outside the four shapes would make presses create nothing.
    if (type < SelectionShapeType::RECTANGLE || type > SelectionShapeType::FREE_HAND)
        return;
    mSelectionType = type;
    emit SelectionTypeChanged(type);
}

void SelectionOverlay::CreateSelectionEllipse()
{
    SetSelectionType(SelectionShapeType::ELLIPSE);
}
void SelectionOverlay::CreateSelectionRectangle()
{
    SetSelectionType(SelectionShapeType::RECTANGLE);
}
void SelectionOverlay::CreateSelectionFree()
{
    SetSelectionType(SelectionShapeType::FREE_HAND);
}
void SelectionOverlay::CreateSelectionPolygon()
{
    SetSelectionType(SelectionShapeType::POLYGON);
}

void SelectionOverlay::SetJoinType(SelectionJoinType::Type type)
{
    // An explicit choice is no longer tied to a held key; otherwise the next press without Shift
    // or Alt would set the type back to NEW. Setting mJoinTypeAfterShape as well keeps the choice
    // when the current shape ends.
    mJoinFromModifier = false;
    mJoinType = mJoinTypeAfterShape = type;
    emit SelectionJoinTypeChanged(type);
}

void SelectionOverlay::OnCreateNewSelection()
{
    SetJoinType(SelectionJoinType::NEW);
}
void SelectionOverlay::OnAppendSelection()
{
    SetJoinType(SelectionJoinType::APPEND);
}
void SelectionOverlay::OnSubtractSelection()
{
    SetJoinType(SelectionJoinType::SUBTRACT);
}

void SelectionOverlay::Enable()
{
    setVisible(true);
    setEnabled(true);
    // Zero means no shape type has been chosen yet. MousePress starts nothing with it, so the
    // first enabling picks the rectangle.
    if (mSelectionType == 0) {
        mSelectionType = SelectionShapeType::RECTANGLE;
        emit SelectionTypeChanged(mSelectionType);
    }
    setMouseTracking(false);
    emit EnabledChange(true);
}

void SelectionOverlay::Disable()
{
    // Comes before the overlay is switched off: a framed shape or an edited polygon is asked to
    // finish, while a shape still being drawn is dropped.
    FinishCurrentShape();
    setEnabled(false);
    setMouseTracking(true);
    emit EnabledChange(false);
}

void SelectionOverlay::FinishCurrentShape()
{
    if (!mpCurrentShape)
        return;
    const int kind = mpCurrentShape->GetKind();
    if (kind == 5 || kind == 6)
        mpCurrentShape->Finish();
    else
        mpCurrentShape->Cancel();
}

bool SelectionOverlay::IsShapeBeingDrawn() const
{
    // Kinds 1 to 4 have the numbers of the SelectionShapeType values, and 0 stands for no shape,
    // so the range test also covers the empty case.
    const int kind = mpCurrentShape ? mpCurrentShape->GetKind() : 0;
    return kind >= SelectionShapeType::RECTANGLE && kind <= SelectionShapeType::FREE_HAND;
}

bool SelectionOverlay::HasShapeInHand() const
{
    // Reaches one further than IsShapeBeingDrawn and takes in the edited polygon, but not kind 6,
    // whose input belongs to the transform overlay. GiveUpShapeInHand therefore leaves a framed
    // shape alone and returns false.
    const int kind = mpCurrentShape ? mpCurrentShape->GetKind() : 0;
    return kind >= SelectionShapeType::RECTANGLE && kind <= 5;
}

bool SelectionOverlay::GiveUpShapeInHand()
{
    if (!HasShapeInHand())
        return false;
    mpCurrentShape->Cancel();
    return true;
}

bool SelectionOverlay::TakeShapeInHand()
{
    // The press that began a shape has emptied the selection (join type new), so while the shape is
    // being drawn the mask is the whole layer. Dropping the shape and acting then would take all of it:
    // the command does nothing until the shape is finished. A Del in the middle of a polygon may as well
    // have meant its last point.
    if (IsShapeBeingDrawn())
        return false;
    // A shape waiting in its overlay, or a polygon still being edited, joins the selection first: the
    // painter's copy of the mask has not reached it yet.
    FinishCurrentShape();
    return true;
}

void SelectionOverlay::Reset(int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    // Must be emptied before the Cancel below: CancelSelection would otherwise put the old
    // selection back, and one from a canvas of another size would get into the new one.
    mPathBeforeShape.reset();
    if (mpCurrentShape)
        mpCurrentShape->Cancel();
    mpCurrentShape.reset();
    NoteCurrentShape();
    mSelectionPath = QPainterPath();
    mCanvasPath = QPainterPath();
    mCanvasPath.addRect(QRectF(0, 0, width, height));
    mSelectionMask = QImage(width, height, QImage::Format_Grayscale8);
    mSelectionMaskImage = QImage(width, height, QImage::Format_ARGB32);
    // QImage reports a failed allocation by being null, not by throwing. Throwing here stops the
    // overlay from going on without a mask.
    if (mSelectionMask.isNull() || mSelectionMaskImage.isNull())
        throw std::bad_alloc();
    UpdateSelectionMask();
    mJoinType = mJoinTypeAfterShape = SelectionJoinType::NEW;
    emit SelectionJoinTypeChanged(mJoinType);
    mModifierSetsJoinType = true;
    mJoinFromModifier = false;
    mSelectionInProgress = false;
}

// ---- committing --------------------------------------------------------------------------------------

void SelectionOverlay::SetSelection(const QPainterPath& path, bool recordUndo, bool mergeable)
{
    Actions* actions = mActionsSource ? mActionsSource() : nullptr;
    // A path the selection already has is no step: recorded, it would cut the redo steps for nothing (a
    // shape begun in New mode with no selection, then given up).
    if (recordUndo && actions && !(path == mSelectionPath)) {
        // The recorded step can be kept longer than this overlay lives. The lambda holds only a
        // weak reference to mAlive, and it is checked after the switch to the overlay's thread,
        // right before the members are used.
        std::weak_ptr<int> alive = mAlive;
        QThread* gui = thread();
        auto apply = [this, alive, gui](const QPainterPath& p) {
            exec_in_thread(
                gui,
                [this, alive, p]() {
                    if (alive.expired())
                        return;
                    // Cancelling may itself put back the path that the shape's press took away, so
                    // it has to run before the step's own path is assigned.
                    if (mpCurrentShape)
                        mpCurrentShape->Cancel();
                    mSelectionPath = p;
                    UpdateSelectionMask();
                    Repaint();
                },
                true, "");
        };
        // Has to run while mSelectionPath still holds the old path, since that is the state an
        // undo returns to. Code that changes the path itself before calling SetSelection changes
        // what is recorded.
        ActionSelection::Record(actions, mSelectionPath, path, mergeable, apply);
    }
    mSelectionPath = path;
    UpdateSelectionMask();
    Repaint();
}

void SelectionOverlay::UpdateSelectionMask()
{
    if (mSelectionMask.isNull())
        return;
    // The test counts elements, not area: a path with elements but no area takes the other branch
    // and leaves the mask black. Antialiasing gives pixels on the edge values between 0 and 255,
    // so they are partly selected.
    if (mSelectionPath.elementCount() == 0) {
        mSelectionMask.fill(255);
    } else {
        mSelectionMask.fill(0);
        QPainter p(&mSelectionMask);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.drawPath(mSelectionPath);
    }
    UpdateMaskDisplay();
    emit SelectionMaskUpdated();
}

void SelectionOverlay::UpdateMaskDisplay()
{
    // The tint costs a pass over every pixel, so it is not kept up while hidden; ShowSelectionMask
    // builds it when it is turned on.
    if (!mShowMask || mSelectionMaskImage.isNull() || mSelectionMaskImage.size() != mSelectionMask.size())
        return;
    const int w = mSelectionMask.width(), h = mSelectionMask.height();
    for (int y = 0; y < h; ++y) {
        const uchar* m = mSelectionMask.constScanLine(y);
        auto* t = reinterpret_cast<quint32*>(mSelectionMaskImage.scanLine(y));
        // The tint's alpha is half of what the mask lacks, over a constant red. A selected pixel
        // (255) gets alpha 0, an unselected one (0) gets 127, and an edge pixel of 128 gets 63.
        for (int x = 0; x < w; ++x)
            t[x] = (quint32((255u - m[x]) >> 1) << 24) | 0x00FF001Eu;
    }
}

void SelectionOverlay::ShowSelectionMask(bool show)
{
    mShowMask = show;
    if (mShowMask)
        UpdateMaskDisplay();
    Repaint();
    emit SelectionMaskShown(mShowMask);
}

void SelectionOverlay::SwitchShowSelectionMask()
{
    ShowSelectionMask(!mShowMask);
}

// A shape in hand is the selection's next change: these wait for it, or take it in first, so that it
// does not come after them and undo what they did.
void SelectionOverlay::SelectAll()
{
    if (TakeShapeInHand())
        SetSelection(mCanvasPath, true, false);
}

void SelectionOverlay::SelectNone()
{
    if (TakeShapeInHand())
        SetSelection(QPainterPath(), true, false);
}

void SelectionOverlay::InvertSelection()
{
    // With no selection the path is empty and the difference is the whole canvas.
    if (TakeShapeInHand())
        SetSelection(mCanvasPath - mSelectionPath, true, false);
}

void SelectionOverlay::TransformSelection(const QTransform& t)
{
    if (mSelectionPath.isEmpty())
        return;
    // Parts moved off the canvas are cut away for good; a later transform back does not return
    // them, only undo does.
    SetSelection(mCanvasPath.intersected(t.map(mSelectionPath)), true, false);
}

void SelectionOverlay::ExpandSelection(double width)
{
    QPainterPathStroker stroker;
    // The stroke lies half on each side of the outline, so a width of 10 grows the selection by 5
    // pixels. The union fills in the middle again, and mitre joins keep the corners of a rectangle
    // sharp. The path is set directly, so no undo step is recorded here.
    stroker.setWidth(width);
    stroker.setJoinStyle(Qt::MiterJoin);
    const QPainterPath grown = stroker.createStroke(mSelectionPath).simplified().united(mSelectionPath);
    mSelectionPath = grown.intersected(mCanvasPath);
    UpdateSelectionMask();
    Repaint();
}

void SelectionOverlay::BlurMask(double radius)
{
    if (mSelectionMask.isNull()) {
        mSelectionMask = QImage();
        Repaint();
        return;
    }
    // Soft edges for the mask only: the path, the tint and the history stay as they are.
    QGraphicsScene scene;
    // The scene takes ownership of the item and the item of its effect, so both go when the scene
    // leaves this function. The scene is needed because a graphics effect is applied only when its
    // item is rendered.
    auto* item = new QGraphicsPixmapItem(QPixmap::fromImage(mSelectionMask));
    auto* blur = new QGraphicsBlurEffect;
    blur->setBlurRadius(radius);
    blur->setBlurHints(QGraphicsBlurEffect::QualityHint);
    item->setGraphicsEffect(blur);
    scene.addItem(item);
    QImage blurred(mSelectionMask.size(), mSelectionMask.format());
    blurred.fill(Qt::transparent);
    {
        QPainter painter(&blurred);
        scene.render(&painter, QRectF(), QRectF(0, 0, mSelectionMask.width(), mSelectionMask.height()),
                     Qt::KeepAspectRatio);
    }
    // The blur lives in the mask alone, so the next UpdateSelectionMask draws the mask from the
    // path again and the soft edges are gone.
    mSelectionMask = blurred;
    Repaint();
}

void SelectionOverlay::ClearSelection()
{
    mSelectionPath = QPainterPath();
    Repaint();
}

QRect SelectionOverlay::GetSelectionRect() const
{
    if (mSelectionPath.elementCount() == 0)
        return QRect();
    const QRectF r = mSelectionPath.boundingRect();
    // Written as negated comparisons so that a size that is not a number is turned away as well as
    // zero.
    if (!(r.width() > 0.0) || !(r.height() > 0.0))
        return QRect();
    // Two pixels of margin leave room for rounding and soft edges. A path from 10.4 to 20.6 rounds
    // to 10 and 21 and gives 8 to 23, both included, so 16 pixels, before the rectangle is cut to
    // the mask.
    const int left = int(std::round(r.left())), top = int(std::round(r.top()));
    const int right = int(std::round(r.left() + r.width())), bottom = int(std::round(r.top() + r.height()));
    return QRect(QPoint(left - 2, top - 2), QPoint(right + 2, bottom + 2))
        .intersected(QRect(0, 0, mSelectionMask.width(), mSelectionMask.height()));
}

// ---- shapes ------------------------------------------------------------------------------------------

void SelectionOverlay::CreateSelection(int type)
{
    UpdateSelectionMask();
    auto accept = [this]() { AcceptSelection(); };
    auto cancel = [this]() { CancelSelection(); };
    std::unique_ptr<SelectionShapeInterface> shape;
    switch (type) {
    case SelectionShapeType::RECTANGLE:
        shape = std::make_unique<SelectionShapeRectangle>(accept, cancel);
        break;
    case SelectionShapeType::ELLIPSE:
        shape = std::make_unique<SelectionShapeEllipse>(accept, cancel);
        break;
    case SelectionShapeType::POLYGON:
        // Polygon points are placed with separate clicks, so the shape has to follow the pointer
        // with no button down. Both of its endings go through EndTrackedShape, which turns
        // tracking off again.
        setMouseTracking(true);
        shape = std::make_unique<SelectionShapePolygon>([this]() { EndTrackedShape(true); },
                                                        [this]() { EndTrackedShape(false); });
        break;
    case SelectionShapeType::FREE_HAND:
        shape = std::make_unique<SelectionShapeFree>(accept, cancel);
        break;
    default:
        // An unknown type leaves mpCurrentShape empty; MousePress checks for that and puts back
        // the selection it had emptied.
        return;
    }
    UpdateShapeMappers(shape.get());
    mpCurrentShape = std::move(shape);
    NoteCurrentShape();
    emit SelectionStarted();
}

void SelectionOverlay::EndTrackedShape(bool accept)
{
    // Polygons hover without a button while they are drawn or edited.
    setMouseTracking(false);
    if (accept)
        AcceptSelection();
    else
        CancelSelection();
}

void SelectionOverlay::CancelSelection()
{
    // Deleted later: the shape is still inside the call that ran this.
    SelectionShapeInterface* old = mpCurrentShape.release();
    NoteCurrentShape();
    exec_in_thread(
        thread(), [old]() { delete old; }, false, "");
    if (std::optional<QPainterPath> before = std::exchange(mPathBeforeShape, std::nullopt)) {
        if (mReleasing) {
            // A click in New mode drew no shape: it deselects, as a step.
            mSelectionPath = *before;
            SetSelection(QPainterPath(), true, false);
        } else {
            // Given up: the selection the press took away comes back, and the history is as it was.
            SetSelection(*before, false, false);
        }
    }
    // A modifier released while the shape was in hand takes effect only now, through
    // mJoinTypeAfterShape.
    mJoinType = mJoinTypeAfterShape;
    emit SelectionJoinTypeChanged(mJoinType);
    emit SelectionFinished();
    Repaint();
}

void SelectionOverlay::JoinPath(const QPainterPath& shapePath)
{
    // A new selection's step goes from the selection its press took away to the shape.
    if (std::optional<QPainterPath> before = std::exchange(mPathBeforeShape, std::nullopt))
        mSelectionPath = *before;
    // Works on a copy, because SetSelection needs the unchanged mSelectionPath as the old state of
    // the step.
    QPainterPath path = mSelectionPath;
    switch (mJoinType) {
    case SelectionJoinType::APPEND:
        path += shapePath;
        break;
    case SelectionJoinType::SUBTRACT:
        path -= shapePath;
        break;
    case SelectionJoinType::NEW:
        path = shapePath;
        break;
    }
    // The selection never leaves the canvas.
    path = path.intersected(mCanvasPath);
    SetSelection(path, true, false);
    mJoinType = mJoinTypeAfterShape;
    emit SelectionJoinTypeChanged(mJoinType);
    emit SelectionFinished();
}

void SelectionOverlay::AcceptSelection()
{
    // Taken out of the member before anything else, so that a new shape can be put in its place
    // while this one, whose call may still be running, stays alive until the queued deletion at
    // the end.
    std::unique_ptr<SelectionShapeInterface> taken = std::move(mpCurrentShape);
    if (!taken)
        return;
    const int kind = taken->GetKind();
    const QPainterPath shapePath = taken->GetPath();
    if ((kind == 1 || kind == 2) && mOpener) {
        std::weak_ptr<int> alive = mAlive;
        // The shape's path is captured by value since the shape itself is deleted soon after. The
        // mapper passed in carries the whole transformation, so it is applied once to the path as
        // drawn.
        auto confirm = [this, alive, shapePath](const AffineTransformMapper& m) {
            if (alive.expired())
                return;
            JoinPath(to_qtransform(m).map(shapePath));
            // Drops the stand-in shape.
            if (mpCurrentShape && mpCurrentShape->GetKind() == 6) {
                SelectionShapeInterface* old = mpCurrentShape.release();
                exec_in_thread(
                    thread(), [old]() { delete old; }, false, "");
            }
            Repaint();
        };
        auto cancel = [this, alive]() {
            if (alive.expired())
                return;
            if (mpCurrentShape && mpCurrentShape->GetKind() == 6)
                CancelSelection();
        };
        auto behaviour = std::make_shared<SelectionBehaviour>(shapePath, confirm, cancel);
        mpCurrentShape = std::make_unique<SelectionShapeEllipseRectTrans>(
            [this, alive]() {
                if (!alive.expired() && mCloser)
                    mCloser(true);
            },
            [this, alive]() {
                if (!alive.expired() && mCloser)
                    mCloser(false);
            });
        mOpener(behaviour, kind);
    } else if (kind == 3) {
        // A finished polygon stays editable: its vertices can be dragged until a click away accepts it.
        setMouseTracking(true);
        auto polygon = std::make_unique<SelectionShapePolygonTransform>(
            [this]() { EndTrackedShape(true); }, [this]() { EndTrackedShape(false); },
            shapePath.toFillPolygon(QTransform()));
        UpdateShapeMappers(polygon.get());
        mpCurrentShape = std::move(polygon);
    } else if (kind >= 1 && kind <= 5) {
        // Without transform overlays (and for free-hand lines and edited polygons) the shape joins at once.
        JoinPath(shapePath);
    }
    NoteCurrentShape();
    Repaint();
    // The shape may still be running the call that got here.
    SelectionShapeInterface* old = taken.release();
    exec_in_thread(
        thread(), [old]() { delete old; }, false, "");
}

// ---- input -------------------------------------------------------------------------------------------

bool SelectionOverlay::eventFilter(QObject* watched, QEvent* e)
{
    if (watched != parent())
        return GLWidgetOverlay::eventFilter(watched, e);
    if (e->type() == QEvent::ChildAdded)
        return false;
    const bool open = isEnabled() && !mInputBlocked;
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(e);
        // Anything involving the right button is left to the canvas, even a left press or a move
        // while the right button is held.
        if ((m->buttons() & Qt::RightButton) || m->button() == Qt::RightButton || !open)
            return false;
        if (e->type() == QEvent::MouseMove)
            MouseMove(m);
        else
            MousePress(m);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* m = static_cast<QMouseEvent*>(e);
        // Tests only the button being released, unlike the presses above: a left release must
        // reach the shape even with the right button held, or the drag would never end.
        if (m->button() == Qt::RightButton || !open)
            return false;
        MouseRelease(m);
        return true;
    }
    case QEvent::KeyPress:
        // A key is consumed only when it was handled; the others go on to the canvas.
        return open && OnKeyPress(static_cast<QKeyEvent*>(e));
    case QEvent::KeyRelease:
        return open && OnKeyRelease(static_cast<QKeyEvent*>(e));
    default:
        return GLWidgetOverlay::eventFilter(watched, e);
    }
}

void SelectionOverlay::BeginShapeAfterFrame(QMouseEvent* event)
{
    // Set only for the length of this call. It tells MousePress to keep the selection that the
    // frame has just joined instead of emptying it for a new one.
    mPressEndsFrame = true;
    MousePress(event);
    mPressEndsFrame = false;
}

void SelectionOverlay::MousePress(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        Repaint();
        return;
    }
    // The join type is settled only at the press that begins a shape. Later presses, such as the
    // further points of a polygon, skip this block and go straight to the shape.
    if (!mpCurrentShape) {
        const Qt::KeyboardModifiers held = event->modifiers() & (Qt::ShiftModifier | Qt::AltModifier);
        // With both keys held, Shift wins. The value means something only when held is not zero,
        // which the branch using it checks.
        const auto heldJoin =
            held & Qt::ShiftModifier ? SelectionJoinType::APPEND : SelectionJoinType::SUBTRACT;
        // A modifier's release can be taken by someone else (the menu bar takes Alt): a press without
        // the modifier ends the join type it chose.
        if (mJoinFromModifier && !held) {
            mJoinFromModifier = false;
            mJoinType = mJoinTypeAfterShape = SelectionJoinType::NEW;
            emit SelectionJoinTypeChanged(mJoinType);
        } else if (held && (!mJoinFromModifier || mJoinType != heldJoin)) {
            // Shift or Alt pressed while a shape was still framed chose nothing then (nor one pressed
            // while another widget had the keys), and the one let go then may still count as held: the
            // modifier held at this press chooses, as a press of it now.
            mModifierSetsJoinType = true;
            mJoinFromModifier = true;
            mJoinType = mJoinTypeAfterShape = heldJoin;
            emit SelectionJoinTypeChanged(mJoinType);
        }
        if (mSelectionType == 0) {
            Repaint();
            return;
        }
        // A new selection is emptied at the press; the press that ends a shape's frame keeps what the
        // frame joined, so that a click there only ends it. A shape dragged from it replaces that when
        // it is joined (a new selection's join replaces).
        // The emptying is no step yet: the shape's join or a click makes it one, giving up undoes it.
        if (mJoinType == SelectionJoinType::NEW && !mPressEndsFrame) {
            // A path kept earlier stays, as it is the real selection; the current one may already
            // have been emptied.
            if (!mPathBeforeShape)
                mPathBeforeShape = mSelectionPath;
            SetSelection(QPainterPath(), false, false);
        }
        CreateSelection(mSelectionType);
        if (!mpCurrentShape && mPathBeforeShape)
            SetSelection(*std::exchange(mPathBeforeShape, std::nullopt), false, false);
    }
    if (mpCurrentShape && mpCurrentShape->GetKind() != 6)
        mpCurrentShape->MousePress(event, ToCanvas(event->localPos()));
    Repaint();
}

void SelectionOverlay::MouseMove(QMouseEvent* event)
{
    if (!mpCurrentShape)
        return;
    if (mpCurrentShape->GetKind() != 6)
        mpCurrentShape->MouseMove(event, ToCanvas(event->localPos()));
    Repaint();
}

void SelectionOverlay::MouseRelease(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && mpCurrentShape && mpCurrentShape->GetKind() != 6) {
        // Lets CancelSelection tell a click that drew nothing, which deselects, from a shape given
        // up by other means, which brings the selection back. The guard resets the flag even if
        // the shape's release throws.
        mReleasing = true;
        ScopedGuard released([this] { mReleasing = false; });
        mpCurrentShape->MouseRelease(event, ToCanvas(event->localPos()));
    }
    Repaint();
}

bool SelectionOverlay::OnKeyPress(QKeyEvent* event)
{
    if (event->isAutoRepeat())
        return false;
    bool handled = false;
    if (event->key() == Qt::Key_Shift || event->key() == Qt::Key_Alt) {
        // With a shape in hand the modifier is the shape's own business. Clearing the flag makes
        // the key's release leave the join type alone too.
        if (mpCurrentShape) {
            mModifierSetsJoinType = false;
        } else {
            mModifierSetsJoinType = true;
            mJoinFromModifier = true;
            mJoinType = mJoinTypeAfterShape =
                event->key() == Qt::Key_Shift ? SelectionJoinType::APPEND : SelectionJoinType::SUBTRACT;
            emit SelectionJoinTypeChanged(mJoinType);
        }
        handled = true;
    }
    // The shape sees the key even when it was a modifier handled above.
    if (mpCurrentShape && mpCurrentShape->KeyPress(event))
        handled = true;
    Repaint();
    if (mpGLWidget)
        mpGLWidget->UpdateCursor();
    return handled;
}

bool SelectionOverlay::OnKeyRelease(QKeyEvent* event)
{
    if (event->isAutoRepeat())
        return false;
    bool handled = false;
    if (event->key() == Qt::Key_Shift || event->key() == Qt::Key_Alt) {
        if (mModifierSetsJoinType) {
            if (mpCurrentShape) {
                // The shape keeps the join type it was begun with. For example, Shift down, press,
                // Shift up, button up: the shape is still appended, and only then does the type go
                // back to NEW.
                mJoinTypeAfterShape = SelectionJoinType::NEW;
            } else {
                mJoinFromModifier = false;
                mJoinType = mJoinTypeAfterShape = SelectionJoinType::NEW;
                emit SelectionJoinTypeChanged(mJoinType);
            }
        }
        handled = true;
    }
    if (mpCurrentShape && mpCurrentShape->KeyRelease(event))
        handled = true;
    if (mpGLWidget)
        mpGLWidget->UpdateCursor();
    return handled;
}

// ---- painting and cursor -----------------------------------------------------------------------------

void SelectionOverlay::Paint(QPaintEvent* event, QPainter* painter)
{
    Viewport* viewport = GetViewport();
    if (!painter || !viewport)
        return;
    painter->save();
    const AffineTransformMapper m = viewport->GetMapper();
    // From here on everything is drawn in canvas coordinates: the tint image lies at the origin
    // with one pixel for each canvas pixel, and the outlines use the path as stored.
    painter->setWorldTransform(to_qtransform(m), false);
    // Keeps the tint's pixels sharp when zoomed in, so they show the mask as it is.
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (mShowMask)
        painter->drawImage(QPointF(0, 0), mSelectionMaskImage);
    OutlinePens::ForSelection().Draw(painter, mSelectionPath);
    if (mpCurrentShape)
        mpCurrentShape->Paint(event, painter);
    painter->restore();
}

bool SelectionOverlay::GetCursor(int* cursorId, QTransform* cursorTransform)
{
    // The current shape has the first say. A framed shape or edited polygon that gives no cursor
    // gets the plain one, because the plus and minus would announce a join type for a shape that
    // has yet to be begun.
    if (mpCurrentShape && mpCurrentShape->GetCursor(cursorId, cursorTransform))
        return true;
    if (mpCurrentShape && (mpCurrentShape->GetKind() == 5 || mpCurrentShape->GetKind() == 6)) {
        *cursorId = CursorId::BASIC;
        return true;
    }
    switch (mJoinType) {
    case SelectionJoinType::APPEND:
        *cursorId = CursorId::BASIC_PLUS;
        break;
    case SelectionJoinType::SUBTRACT:
        *cursorId = CursorId::BASIC_MINUS;
        break;
    case SelectionJoinType::NEW:
        *cursorId = CursorId::BASIC;
        break;
    }
    return true;
}
