/*
 * Resizes a widget's parent in proportion from a corner grip, and separately lays out a box of
 * items at their own sizes. A press records the pointer, the parent's geometry and how far each
 * edge may travel; a move recomputes the whole geometry from that record, so rounding does not
 * build up from move to move; a left-button release ends it. The layout shares no state with the
 * grip.
 */
#include "qt/widgets/size_grip.h"

#include <QAbstractScrollArea>
#include <QLayout>
#include <QMouseEvent>
#include <QScreen>

#include <climits>

struct DMSizeGripPrivate {
    QPoint pressPoint;
    QRect startGeometry;
    // Signed limits of the travel since the press: an upper bound for a right or bottom edge, a
    // lower bound for a left or top one. INT_MAX and -INT_MAX stand for no limit.
    int dxMax = 0;
    int dyMax = 0;
    Qt::Corner corner = Qt::BottomRightCorner;
    bool pressed = false;

    bool Bottom() const { return corner == Qt::BottomLeftCorner || corner == Qt::BottomRightCorner; }
    bool Left() const { return corner == Qt::TopLeftCorner || corner == Qt::BottomLeftCorner; }
};

namespace {

QPoint rounded(const QPointF& p)
{
    return QPoint(qRound(p.x()), qRound(p.y()));
}

} // namespace

DMSizeGrip::DMSizeGrip(QWidget* parent) : QSizeGrip(parent), d(std::make_unique<DMSizeGripPrivate>())
{
    const bool ltr = layoutDirection() == Qt::LeftToRight;
    // Right-to-left layouts have the grip at the lower left. The direction is read just once,
    // here.
    d->corner = ltr ? Qt::BottomRightCorner : Qt::BottomLeftCorner;
    setCursor(ltr ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
}

DMSizeGrip::~DMSizeGrip() = default;

void DMSizeGrip::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    QSizeGrip::mousePressEvent(event);
    QWidget* target = parentWidget();
    if (!target)
        return;
    d->pressPoint = rounded(event->screenPos());
    d->pressed = true;
    d->startGeometry = target->geometry();
    QRect room;
    bool limitH = true, limitV = true;
    if (target->isWindow()) {
        if (QScreen* screen = target->screen())
            room = screen->availableGeometry();
    } else if (QWidget* container = target->parentWidget()) {
        // The container is the viewport when its parent is a scroll area. An axis is then limited
        // only if its scroll bar is always off; otherwise the content may outgrow the viewport and
        // be scrolled.
        if (auto* scroll = qobject_cast<QAbstractScrollArea*>(container->parentWidget())) {
            limitH = scroll->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff;
            limitV = scroll->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff;
        }
        room = container->contentsRect();
    } else {
        limitH = limitV = false;
    }
    const QRect frame = target->frameGeometry();
    const int title = std::max(0, target->y() - frame.y());
    const int side = std::max(0, (frame.width() - target->width()) / 2);
    const int bottom = std::max(0, frame.height() - target->height() - title);
    const QRect& g = d->startGeometry;
    if (d->Bottom())
        d->dyMax = limitV ? room.bottom() - g.bottom() - bottom : INT_MAX;
    else
        d->dyMax = limitV ? room.top() - g.top() + title : -INT_MAX;
    if (d->Left())
        d->dxMax = limitH ? room.left() - g.left() + side : -INT_MAX;
    else
        d->dxMax = limitH ? room.right() - g.right() - side : INT_MAX;
}

void DMSizeGrip::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() != Qt::LeftButton) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    QWidget* target = parentWidget();
    if (!d->pressed || !target || target->testAttribute(Qt::WA_WState_ConfigPending))
        return;
    const QPoint p = rounded(event->screenPos());
    const qint64 dx = qint64(p.x()) - d->pressPoint.x();
    const qint64 dy = qint64(p.y()) - d->pressPoint.y();
    const qint64 w0 = d->startGeometry.width();
    const qint64 h0 = d->startGeometry.height();
    // An empty parent has no proportions to keep.
    if (w0 < 1 || h0 < 1)
        return;
    const qint64 maxW = target->maximumSize().width();
    const qint64 maxH = target->maximumSize().height();
    qint64 h, H, w, W;
    // The size the pointer asks for and the largest permitted size are kept apart, because scaling
    // by the other axis can push a side past its limit later.
    if (d->Bottom()) {
        h = h0 + std::min<qint64>(dy, d->dyMax);
        H = d->dyMax == INT_MAX ? maxH : std::min<qint64>(maxH, h0 + d->dyMax);
    } else {
        h = h0 - std::max<qint64>(dy, d->dyMax);
        H = d->dyMax == -INT_MAX ? maxH : std::min<qint64>(maxH, h0 - d->dyMax);
    }
    if (!d->Left()) {
        w = w0 + std::min<qint64>(dx, d->dxMax);
        W = d->dxMax == INT_MAX ? maxW : std::min<qint64>(maxW, w0 + d->dxMax);
    } else {
        w = w0 - std::max<qint64>(dx, d->dxMax);
        W = d->dxMax == -INT_MAX ? maxW : std::min<qint64>(maxW, w0 - d->dxMax);
    }
    const double sx = double(w) / double(w0);
    const double sy = double(h) / double(h0);
    // The axis with the larger factor leads. From 200 x 100 with dx 20 and dy 50, the factors are
    // 1.1 and 1.5, so the width becomes 300; if W is 250, the width stops there and the height
    // falls back to 100 * 1.25 = 125.
    if (sx > sy) {
        h = qint64(sx * double(h0));
        if (h > H) {
            h = H;
            w = qint64(double(w0) * (double(H) / double(h0)));
        }
    } else {
        w = qint64(sy * double(w0));
        if (w > W) {
            w = W;
            h = qint64(double(h0) * (double(W) / double(w0)));
        }
    }
    // The products are 64-bit, so they are clamped before they are narrowed to int.
    // closestAcceptableSize then applies the parent's own size constraints, which can alter the
    // proportions.
    const auto clampInt = [](qint64 v) { return int(std::clamp<qint64>(v, 0, QWIDGETSIZE_MAX)); };
    const QSize size = QLayout::closestAcceptableSize(target, QSize(clampInt(w), clampInt(h)));
    QRect g(QPoint(0, 0), size);
    const QRect& s = d->startGeometry;
    // The corner opposite the grip stays where it was at the press, so the position is derived
    // from the final size.
    switch (d->corner) {
    case Qt::BottomRightCorner:
        g.moveTopLeft(s.topLeft());
        break;
    case Qt::BottomLeftCorner:
        g.moveTopRight(s.topRight());
        break;
    case Qt::TopLeftCorner:
        g.moveBottomRight(s.bottomRight());
        break;
    case Qt::TopRightCorner:
        g.moveBottomLeft(s.bottomLeft());
        break;
    }
    target->setGeometry(g);
}

void DMSizeGrip::mouseReleaseEvent(QMouseEvent* event)
{
    QSizeGrip::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton) {
        d->pressed = false;
        d->pressPoint = QPoint();
    } else {
        QWidget::mouseReleaseEvent(event);
    }
}

DMBoxLayout::DMBoxLayout(QBoxLayout::Direction direction, QWidget* parent) : QBoxLayout(direction, parent) {}

DMBoxLayout::~DMBoxLayout() = default;

void DMBoxLayout::setGeometry(const QRect& rect)
{
    if (rect == geometry())
        return;
    // QLayout's version records the rectangle for the comparison above; QBoxLayout's would also
    // distribute the space among the items.
    QLayout::setGeometry(rect);
    QRect r = alignment() ? alignmentRect(rect) : rect;
    r = r.marginsRemoved(contentsMargins());
    Direction dir = direction();
    if (parentWidget() && parentWidget()->layoutDirection() == Qt::RightToLeft) {
        if (dir == LeftToRight)
            dir = RightToLeft;
        else if (dir == RightToLeft)
            dir = LeftToRight;
    }
    int position = dir == LeftToRight ? r.left() : r.top();
    for (int i = 0; i < count(); ++i) {
        QLayoutItem* item = itemAt(i);
        int extent = 0;
        if (dir == LeftToRight) {
            // An expanding item takes the row's height as its width: a row 24 pixels high makes it
            // 24 wide.
            extent = (item->expandingDirections() & Qt::Horizontal) ? r.height() : item->sizeHint().width();
            item->setGeometry(QRect(position, r.top(), extent, r.height()));
        } else if (dir == TopToBottom) {
            extent = (item->expandingDirections() & Qt::Vertical) ? r.width() : item->sizeHint().height();
            item->setGeometry(QRect(r.left(), position, r.width(), extent));
        }
        // An item without extent takes no spacing unless it is a visible widget. With a spacer in
        // the middle, extents 20, 0 and 30 and spacing 4 start at 0, 24 and 24.
        const bool visibleWidget = item->widget() && item->widget()->isVisible();
        if (visibleWidget || extent != 0)
            position += extent + spacing();
    }
}
