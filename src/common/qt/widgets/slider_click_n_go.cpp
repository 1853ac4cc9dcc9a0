/*
 * Runs a slider drag along one of two paths chosen at the press. On the handle, QSlider handles
 * the gesture itself; on the track, the value jumps first, QSlider is given a press shifted onto
 * the handle, and later moves are mapped here. The gesture signals are emitted around those calls,
 * so listeners depend on their order.
 */
#include "qt/widgets/slider_click_n_go.h"

#include "qt/widgets/ui_utils.h"

#include <QMouseEvent>
#include <QStyleOptionSlider>
#include <QWheelEvent>

QSliderClickNGo::QSliderClickNGo(QWidget* parent) : QSlider(parent) {}
QSliderClickNGo::QSliderClickNGo(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent)
{
}

QRect QSliderClickNGo::HandleRect() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
}

// pos is the handle's leading edge, not its centre, so the usable length is the groove less one
// handle: a groove of 110 pixels and a handle of 10 leave 100.
int QSliderClickNGo::PixelPosToRangeValue(int pos) const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect gr = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QRect sr = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    int start, end;
    if (orientation() == Qt::Horizontal) {
        start = gr.x();
        end = gr.right() - sr.width() + 1;
    } else {
        start = gr.y();
        end = gr.bottom() - sr.height() + 1;
    }
    return QStyle::sliderValueFromPosition(minimum(), maximum(), pos - start, end - start, option.upsideDown);
}

int QSliderClickNGo::CentringOffset(const QRect& handle) const
{
    if (orientation() == Qt::Horizontal)
        return handle.center().x() - handle.left() + 1;
    return handle.center().y() - handle.top() + 1;
}

void QSliderClickNGo::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QSlider::mousePressEvent(event);
        return;
    }
    const QRect handle = HandleRect();
    emit MovingStarted();
    mPressed = true;
    mPressedOnHandle = handle.contains(event->localPos().toPoint());
    if (mPressedOnHandle) {
        QSlider::mousePressEvent(event);
        emit MousePressed();
        return;
    }
    const int value = PixelPosToRangeValue(Along(event->localPos().toPoint()) - CentringOffset(handle));
    setValue(value);
    // setValue does not emit sliderMoved, so it is sent by hand, even when the value stays the
    // same.
    emit sliderMoved(value);
    event->accept();
    // The handle is measured again because setValue may have moved it.
    const QRect moved = HandleRect();
    QPointF local = event->localPos();
    QPointF delta;
    if (orientation() == Qt::Horizontal)
        delta = QPointF(moved.left() - local.x(), 0);
    else
        delta = QPointF(0, moved.top() - local.y());
    QMouseEvent onHandle(event->type(), local + delta, event->windowPos() + delta, event->screenPos() + delta,
                         event->button(), event->buttons(), event->modifiers());
    QSlider::mousePressEvent(&onHandle);
    emit MousePressed();
}

void QSliderClickNGo::mouseMoveEvent(QMouseEvent* event)
{
    if (!mPressed) {
        event->ignore();
        return;
    }
    if (mPressedOnHandle) {
        QSlider::mouseMoveEvent(event);
        return;
    }
    event->accept();
    // QSlider would drag from the leading edge that the shifted press landed on; mapping here
    // keeps the centre under the pointer.
    setSliderPosition(
        PixelPosToRangeValue(Along(event->localPos().toPoint()) - CentringOffset(HandleRect())));
}

void QSliderClickNGo::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    mPressed = false;
    // With tracking off, QSlider commits the value in the call below, so a slot on MovingFinished
    // still sees the old one.
    emit MovingFinished();
    QSlider::mouseReleaseEvent(event);
    emit MouseReleased();
}

void QSliderClickNGo::mouseDoubleClickEvent(QMouseEvent* event)
{
    emit MouseDoubleClicked();
    // QWidget's default passes a double click on to mousePressEvent, so another gesture starts
    // here.
    QWidget::mouseDoubleClickEvent(event);
}

// Unfocused in a panel that scrolls, the wheel goes on to the panel (see wheel_belongs_to_scroll_area).
void QSliderClickNGo::wheelEvent(QWheelEvent* event)
{
    if (wheel_belongs_to_scroll_area(this)) {
        event->ignore();
        return;
    }
    QSlider::wheelEvent(event);
}
