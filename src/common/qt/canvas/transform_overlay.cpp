/*
 * Places nine handles, a rotation band and an Ok/Cancel bar around the content of a layer
 * transform, decides which of them lies under a point, and paints them. UpdateGeometry runs once
 * the base class has stored the content and its transform; it fits a picture into the canvas and
 * hands the snap points over. HitTestHandles and PaintHandles then work from the same bounding
 * box, the first in view pixels for the pointer, the second for the painter. The dragging itself
 * happens in the base class, which uses the grabbed and pivot points returned here. The bar is a
 * sibling widget on the canvas, so its place and visibility are kept in step by hand.
 */
#include "qt/canvas/transform_overlay.h"

#include "model/layers/canvas.h"
#include "qt/canvas/glwidget.h"
#include "qt/widgets/cursors.h"
#include "qt/widgets/dpi_manager.h"
#include "view/viewport.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QLayout>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace {

float transform_overlay_dpi_base()
{
    // The scaled DPI as the overlays take it: dpi x multiplier, truncated.
    return float(DpiManager::Instance().GetDpi());
}

// At least 1, so that a very small DPI value can't give the bar an empty size.
int transform_overlay_round_min1(float v)
{
    return std::max(1, int(std::round(v)));
}

QPointF transform_overlay_apply(const QTransform& t, double x, double y)
{
    return t.map(QPointF(x, y));
}

} // namespace

// At 96 DPI this gives 150 x 26 pixels. PlaceControls treats it as a minimum and lets the layout
// enlarge it.
QSize TransformOverlay::BarSize()
{
    const float s = transform_overlay_dpi_base();
    return QSize(transform_overlay_round_min1(s * 1.5625f), transform_overlay_round_min1(s * 0.2708333f));
}

// 16 view pixels at 96 DPI. It does not depend on the zoom, so handles stay equally easy to grab.
double TransformOverlay::HandleRadius()
{
    return transform_overlay_dpi_base() * 0.16666667f;
}

// 40 view pixels at 96 DPI, measured outward from the content's edges.
double TransformOverlay::BandWidth()
{
    return transform_overlay_dpi_base() * 0.4166667f;
}

int TransformOverlay::NearestHandle(const QPointF* views, int count, QPointF pos)
{
    // Starting from the radius lets one comparison both limit the reach and find the minimum. At
    // 96 DPI a handle exactly 16 pixels away is a miss.
    float best = float(HandleRadius());
    int candidate = -1;
    for (int i = 0; i < count; ++i) {
        const float dx = float(views[i].x() - pos.x()), dy = float(views[i].y() - pos.y());
        const float d = float(std::sqrt(double(dx * dx + dy * dy)));
        if (d < best) {
            best = d;
            candidate = i;
        }
    }
    return candidate;
}

TransformOverlay::TransformOverlay(GLWidget* canvasWidget) : TransformOverlayInterface(canvasWidget)
{
    // Parented to the canvas when there is one, so hiding, moving or deleting the overlay doesn't
    // carry over to the bar; the show, hide and resize events and the destructor do that.
    mpScalableImageControls = new QWidget(canvasWidget ? static_cast<QWidget*>(canvasWidget) : this);
    mpScalableImageControls->setObjectName("mpScalableImageControls");
    auto* layout = new QHBoxLayout(mpScalableImageControls);
    layout->setContentsMargins(2, 2, 2, 2);
    mpOk = new QPushButton(tr("Ok"), mpScalableImageControls);
    mpCancel = new QPushButton(tr("Cancel"), mpScalableImageControls);
    layout->addWidget(mpOk);
    layout->addWidget(mpCancel);
    connect(mpOk, &QPushButton::clicked, this, &TransformOverlayInterface::Confirm);
    connect(mpCancel, &QPushButton::clicked, this, &TransformOverlayInterface::Cancel);
    mpScalableImageControls->hide();
    DpiManager::Instance().AddCallback(
        this, [this](int, int) { PlaceControls(); }, true);
}

TransformOverlay::~TransformOverlay()
{
    // The pointer is null if the canvas has already deleted its child. Otherwise the bar would
    // outlive the overlay that its buttons serve.
    if (mpScalableImageControls)
        delete mpScalableImageControls.data();
}

// Puts the bar at the bottom centre of the canvas. It runs on show, on resize, on a DPI change and
// at each geometry update, because all of these can change the bar's size or its place.
void TransformOverlay::PlaceControls()
{
    QWidget* host = parentWidget();
    if (!host || !mpScalableImageControls)
        return;
    // The bar grows to what its buttons need in the interface's font and scale (a button taller than
    // the bar was cut by the canvas's bottom edge) and stays inside the canvas.
    QSize bar = BarSize();
    if (QLayout* layout = mpScalableImageControls->layout())
        bar = bar.expandedTo(layout->minimumSize()).expandedTo(layout->sizeHint());
    const int W = host->width(), H = host->height();
    // The host's size counts as at least 1, so the bar keeps a valid size before the canvas is
    // laid out. On an 800 x 600 canvas a 150 x 26 bar then lands at x = 400 - 75 = 325, y = 574.
    bar = bar.boundedTo(QSize(std::max(1, W), std::max(1, H)));
    mpScalableImageControls->setGeometry(std::max(0, W / 2 - bar.width() / 2), std::max(0, H - bar.height()),
                                         bar.width(), bar.height());
    mpScalableImageControls->raise();
}

void TransformOverlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    PlaceControls();
}

void TransformOverlay::showEvent(QShowEvent* event)
{
    TransformOverlayInterface::showEvent(event);
    PlaceControls();
    // Overlays that clear mShowControls share this path and keep the bar hidden.
    mpScalableImageControls->setVisible(mShowControls);
}

void TransformOverlay::hideEvent(QHideEvent* event)
{
    TransformOverlayInterface::hideEvent(event);
    mpScalableImageControls->hide();
}

// Open calls this after it has set mBehaviour and mTransform and created the snap handler. The fit
// below edits mTransform, so it must not run earlier.
void TransformOverlay::UpdateGeometry(Viewport* viewport)
{
    PlaceControls();
    if (!mBehaviour)
        return;
    const BoundingBox<int> box = mBehaviour->GetBoundingBox();
    Canvas* canvas = viewport ? viewport->GetCanvas() : nullptr;
    // Only shrinks, then centres. On a 1000 x 1000 canvas a 4000 x 2000 picture becomes 1000 x 500
    // at (0, 250), and a 200 x 100 one keeps its size and goes to (400, 450).
    if (mFitsPictures && mBehaviour->GetType() == 2 && canvas && !box.IsEmpty()) {
        float w = float(box.Width()), h = float(box.Height());
        const float CW = float(canvas->GetWidth()), CH = float(canvas->GetHeight());
        const float a = w / h;
        if (w > CW) {
            h = CW / a;
            w = CW;
        }
        float top = 0.0f;
        // Tested after the width was limited, since a tall picture can still be too high. A 500 x
        // 3000 picture on a 1000 x 1000 canvas ends 167 wide and 1000 high, with left at 417.
        if (h > CH) {
            w = a * CH;
            h = CH;
        } else {
            top = std::round((CH - h) * 0.5f);
        }
        const float left = std::round((CW - w) * 0.5f);
        // A thin picture keeps at least one pixel per side: a zero size would make the placement singular.
        SetContentsWidth(std::max(1, int(std::round(w))));
        SetContentsHeight(std::max(1, int(std::round(h))));
        // The position follows the size, because SetContentsX and SetContentsY measure the corner
        // of the content as it is scaled at that moment.
        SetContentsX(int(left));
        SetContentsY(int(top));
    }
    if (mpSnapHandler) {
        // x1 and y1 are the last pixels inside the box, so one is added to reach the outer edge. A
        // box from 0 to 99 gives the points 0, 100 and the centre 50. They stay in content
        // coordinates; the snap handler maps them when it needs them.
        const double X2 = box.x1 + 1, Y2 = box.y1 + 1;
        const double cx = box.IsEmpty() ? box.x0 : box.x0 + box.Width() / 2.0;
        const double cy = box.IsEmpty() ? box.y0 : box.y0 + box.Height() / 2.0;
        mpSnapHandler->SetPoints({QPointF(box.x0, box.y0), QPointF(X2, box.y0), QPointF(box.x0, Y2),
                                  QPointF(X2, Y2), QPointF(cx, cy)});
    }
}

// Tests in order of priority: a handle within reach, the inside of the content, the rotation band,
// and last the outside. Without content the hit stays at its default.
HandleHit TransformOverlay::HitTestHandles(QPointF pos, const AffineTransformMapper& contentToCanvas,
                                           const AffineTransformMapper& canvasToContent,
                                           const AffineTransformMapper& canvasToView,
                                           const AffineTransformMapper& viewToCanvas) const
{
    HandleHit none;
    if (!mBehaviour)
        return none;
    // Qt applies the left factor first, so C goes from content through canvas to view, and N takes
    // the same way back.
    const QTransform C = to_qtransform(contentToCanvas) * to_qtransform(canvasToView);
    const QTransform N = to_qtransform(viewToCanvas) * to_qtransform(canvasToContent);
    const BoundingBox<int> box = mBehaviour->GetBoundingBox();
    const double x1 = box.x0, y1 = box.y0, X2 = box.x1 + 1.0, Y2 = box.y1 + 1.0;
    const double w = box.IsEmpty() ? 0.0 : double(box.Width()),
                 h = box.IsEmpty() ? 0.0 : double(box.Height());
    const double cx = x1 + w / 2.0, cy = y1 + h / 2.0;
    const QPointF q = N.map(pos);
    struct Row {
        QPointF view;
        int kind, edges;
        QPointF grabbed, pivot;
    };
    // The numbers in edges are bits: 1 left, 2 right, 4 top, 8 bottom, 16 centre, so the top left
    // corner is 1 + 4 = 5. The pivot is the opposite corner or edge middle, which stays put while
    // the grabbed point moves. On equal distance the earlier row wins, so corners go before edges
    // and edges before the centre. Far sides are pulled back one view pixel.
    const Row rows[] = {
        {transform_overlay_apply(C, x1, y1), 1, 5, {x1, y1}, {X2, Y2}},
        {transform_overlay_apply(C, X2, y1) - QPointF(1, 0), 2, 6, {X2, y1}, {x1, Y2}},
        {transform_overlay_apply(C, x1, Y2) - QPointF(0, 1), 2, 9, {x1, Y2}, {X2, y1}},
        {transform_overlay_apply(C, X2, Y2) - QPointF(1, 1), 1, 10, {X2, Y2}, {x1, y1}},
        {transform_overlay_apply(C, cx, y1), 4, 4, {cx, y1}, {cx, Y2}},
        {transform_overlay_apply(C, cx, Y2) - QPointF(0, 1), 4, 8, {cx, Y2}, {cx, y1}},
        {transform_overlay_apply(C, x1, cy), 3, 1, {x1, cy}, {X2, cy}},
        {transform_overlay_apply(C, X2, cy) - QPointF(1, 0), 3, 2, {X2, cy}, {x1, cy}},
        {transform_overlay_apply(C, cx, cy), 6, 16, q, q},
    };
    QPointF views[9];
    for (int i = 0; i < 9; ++i)
        views[i] = rows[i].view;
    const int candidate = NearestHandle(views, 9, pos);
    HandleHit hit;
    if (candidate >= 0) {
        hit.kind = rows[candidate].kind;
        hit.edges = rows[candidate].edges;
        hit.grabbed = rows[candidate].grabbed;
        hit.pivot = rows[candidate].pivot;
        return hit;
    }
    // Compared in content coordinates, where the box is upright whatever the rotation.
    if (x1 < q.x() && q.x() < X2 && y1 < q.y() && q.y() < Y2) {
        hit.kind = TransformHandleKind::Move;
        hit.edges = HandleEdges::Centre;
        hit.grabbed = hit.pivot = q;
        return hit;
    }
    // Rows 3 and 2 are swapped because IsOutsideQuad needs the corners in order around the
    // outline, not row by row.
    if (!IsOutsideQuad(pos, rows[0].view, rows[1].view, rows[3].view, rows[2].view, BandWidth())) {
        hit.kind = TransformHandleKind::Rotate;
        hit.edges = HandleEdges::RotateZone;
        hit.grabbed = q;
        hit.pivot = QPointF(cx, cy);
        return hit;
    }
    hit.kind = TransformHandleKind::Outside;
    hit.edges = HandleEdges::Outside;
    return hit;
}

// Draws the frame through the full content transform, but the markers through one that only turns
// them, so they keep their pixel size at any zoom.
void TransformOverlay::PaintHandles(QPainter* painter, const AffineTransformMapper& contentToView)
{
    if (!mBehaviour || !painter)
        return;
    const QTransform T = to_qtransform(contentToView);
    painter->save();
    painter->setTransform(T);
    QPen pen;
    pen.setWidthF(1.1);
    // A cosmetic pen keeps its width of 1.1 pixels however far the content is scaled.
    pen.setCosmetic(true);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    const BoundingBox<int> box = mBehaviour->GetBoundingBox();
    const double x1 = box.x0, y1 = box.y0, X2 = box.x1 + 1.0, Y2 = box.y1 + 1.0;
    const double w = box.IsEmpty() ? 0.0 : double(box.Width()),
                 h = box.IsEmpty() ? 0.0 : double(box.Height());
    const double cx = x1 + w / 2.0, cy = y1 + h / 2.0;
    const QRectF frame(x1, y1, w, h);
    painter->drawRects(&frame, 1);
    static const QPixmap key(":/cursors/snap_key.png");
    static const QPixmap centre(":/cursors/snap_center.png");
    const QPointF points[] = {{x1, y1}, {cx, y1}, {X2, y1}, {x1, cy}, {cx, cy},
                              {X2, cy}, {x1, Y2}, {cx, Y2}, {X2, Y2}};
    for (int i = 0; i < 9; ++i) {
        const QPixmap& pixmap = i == 4 ? centre : key;
        const QPointF p = T.map(points[i]);
        // Turns the marker about its own view position. setTransform replaces the content
        // transform, which is why p is already mapped to the view.
        QTransform r;
        r.translate(p.x(), p.y());
        r.rotate(contentToView.angle);
        r.translate(-p.x(), -p.y());
        painter->setTransform(r);
        if (pixmap.isNull()) {
            // Without the marker pictures a small square shows the handle.
            painter->setPen(QPen(Qt::black, 1.0));
            painter->setBrush(i == 4 ? Qt::white : Qt::gray);
            painter->drawRect(QRectF(p.x() - 3.5, p.y() - 3.5, 7, 7));
            continue;
        }
        const double hw = pixmap.width() * 0.5, hh = pixmap.height() * 0.5;
        painter->drawPixmap(QPoint(int(p.x() - hw), int(p.y() - hh)), pixmap);
    }
    painter->restore();
}

bool TransformOverlay::GetCursor(int* cursorId, QTransform* cursorTransform)
{
    // Between drags the pointer over the bar gets the plain cursor. During a drag mHit is set, and
    // the handle's cursor stays even when the pointer crosses the buttons.
    if (mHit.kind == TransformHandleKind::None && mShowControls && mpScalableImageControls &&
        mpScalableImageControls->isVisible() &&
        mpScalableImageControls->geometry().contains(
            mpScalableImageControls->parentWidget()->mapFromGlobal(QCursor::pos()))) {
        if (cursorId)
            *cursorId = CursorId::DEFAULT;
        return true;
    }
    return TransformOverlayInterface::GetCursor(cursorId, cursorTransform);
}
