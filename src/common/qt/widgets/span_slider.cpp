/*
 * Puts two handles on a QSlider, which supplies the range, the tracking setting and the style
 * metrics. Mouse and key input becomes new handle positions; with tracking on, a changed position
 * goes through triggerAction to setSpan, which sorts, clamps, stores and announces the values.
 * With tracking off, the positions run ahead during a drag and movePressedHandle commits them at
 * the release. When free movement lets one handle pass the other, swapControls exchanges their
 * roles so that the gesture continues. A drag that starts on the groove moves both ends together.
 */
#include "qt/widgets/span_slider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOptionSlider>
#include <QStylePainter>

#include <algorithm>

namespace {

int bound(int a, int x, int b)
{
    return std::max(a, std::min(x, b));
}

} // namespace

SpanSliderPrivate::SpanSliderPrivate(SpanSlider* slider) : q(slider) {}

SpanSliderPrivate::~SpanSliderPrivate() = default;

void SpanSliderPrivate::initStyleOption(QStyleOptionSlider* option, SpanSlider::SpanHandle handle) const
{
    q->initStyleOption(option);
    option->sliderPosition = handle == SpanSlider::LowerHandle ? lowerPos : upperPos;
    option->sliderValue = handle == SpanSlider::LowerHandle ? lower : upper;
}

int SpanSliderPrivate::pick(const QPoint& pt) const
{
    return q->orientation() == Qt::Horizontal ? pt.x() : pt.y();
}

// pos is the handle's leading edge. A horizontal groove at x 5, 120 wide, with a handle of 20
// gives start 5 and end 105; over a range of 0 to 100 that is not inverted, pos 55 maps to 50.
int SpanSliderPrivate::pixelPosToRangeValue(int pos) const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect gr = q->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, q);
    const QRect sr = q->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, q);
    int start = 0, end = 0;
    if (q->orientation() == Qt::Horizontal) {
        const int length = sr.width();
        start = gr.x();
        end = gr.right() - length + 1;
    } else {
        const int length = sr.height();
        start = gr.y();
        end = gr.bottom() - length + 1;
    }
    return QStyle::sliderValueFromPosition(q->minimum(), q->maximum(), pos - start, end - start,
                                           option.upsideDown);
}

void SpanSliderPrivate::handleMousePress(const QPoint& pos, QStyle::SubControl& control, int value,
                                         SpanSlider::SpanHandle handle)
{
    QStyleOptionSlider option;
    initStyleOption(&option, handle);
    const QStyle::SubControl old = control;
    control = q->style()->hitTestComplexControl(QStyle::CC_Slider, &option, pos, q);
    const QRect sr = q->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, q);
    if (control == QStyle::SC_SliderHandle || control == QStyle::SC_SliderGroove) {
        // The value at the press is what a drag falls back to when the pointer strays too far. The
        // offset keeps the grabbed point under the pointer: a handle starting at 40 and pressed at
        // 46 gives 6, and a move to 56 puts its edge at 50.
        position = value;
        offset = pick(pos - sr.topLeft());
        q->setSliderDown(true);
        lastPressed = SpanSlider::NoHandle;
        if (control == QStyle::SC_SliderHandle) {
            lastPressed = handle;
            emit q->sliderPressed(handle);
        }
    }
    if (control != old)
        q->update(sr);
}

// Paints over the two ends of the groove and leaves the part between the handle centres as the
// style drew it, so it has to run after the groove and before the handles.
void SpanSliderPrivate::drawOutsideSpan(QStylePainter* painter, const QRect& spanRect) const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    QRect groove = q->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, q);
    if (q->orientation() == Qt::Horizontal)
        groove.adjust(0, 0, -1, 0);
    else
        groove.adjust(0, 0, 0, -1);
    painter->setRenderHint(QPainter::Antialiasing);
    const QColor colour(QStringLiteral("#1e1e1e"));
    if (q->orientation() == Qt::Horizontal) {
        painter->fillRect(QRect(groove.topLeft(), QPoint(spanRect.left(), spanRect.bottom())), colour);
        painter->fillRect(QRect(QPoint(spanRect.right(), spanRect.top()), groove.bottomRight()), colour);
    } else {
        painter->fillRect(QRect(groove.topLeft(), QPoint(spanRect.right(), spanRect.top())), colour);
        painter->fillRect(QRect(QPoint(spanRect.left(), spanRect.bottom()), groove.bottomRight()), colour);
    }
}

void SpanSliderPrivate::drawHandle(QStylePainter* painter, SpanSlider::SpanHandle handle) const
{
    QStyleOptionSlider option;
    initStyleOption(&option, handle);
    option.subControls = QStyle::SC_SliderHandle;
    const QStyle::SubControl pressed = handle == SpanSlider::LowerHandle ? lowerPressed : upperPressed;
    if (pressed == QStyle::SC_SliderHandle) {
        option.activeSubControls = pressed;
        option.state |= QStyle::State_Sunken;
    }
    painter->drawComplexControl(QStyle::CC_Slider, option);
}

// Works out a new position for the step and end actions, then commits both positions as values
// unless the groove is being dragged. SliderMove falls to the default case and so only commits,
// which is how the position setters and the release use it. With main true the action goes to
// mainControl, otherwise to the other handle.
void SpanSliderPrivate::triggerAction(QAbstractSlider::SliderAction action, bool main)
{
    int value = 0;
    bool noAction = false;
    bool isUpper = false;
    const int min = q->minimum();
    const int max = q->maximum();
    const SpanSlider::SpanHandle altControl =
        mainControl == SpanSlider::LowerHandle ? SpanSlider::UpperHandle : SpanSlider::LowerHandle;
    // setLowerPosition and setUpperPosition call back into this method when tracking is on; the
    // flag stops that recursion.
    blockTracking = true;
    const SpanSlider::SpanHandle target = main ? mainControl : altControl;
    isUpper = target == SpanSlider::UpperHandle;
    const int current = isUpper ? upper : lower;
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
        value = bound(min, current + q->singleStep(), max);
        break;
    case QAbstractSlider::SliderSingleStepSub:
        value = bound(min, current - q->singleStep(), max);
        break;
    case QAbstractSlider::SliderToMinimum:
        value = min;
        break;
    case QAbstractSlider::SliderToMaximum:
        value = max;
        break;
    default:
        noAction = true;
        break;
    }
    if (!noAction) {
        if (!isUpper) {
            if (movement == SpanSlider::NoCrossing)
                value = std::min(value, upper);
            else if (movement == SpanSlider::NoOverlapping)
                value = std::min(value, upper - 1);
            // With both ends at 20, a step of 1 up on the lower handle gives 21. The roles swap,
            // upperPos becomes 21, lowerPos stays 20 and the span ends as 20 to 21; the same key
            // goes on moving that handle.
            if (movement == SpanSlider::FreeMovement && value > upper) {
                swapControls();
                q->setUpperPosition(value);
            } else {
                q->setLowerPosition(value);
            }
        } else {
            if (movement == SpanSlider::NoCrossing)
                value = std::max(value, lower);
            else if (movement == SpanSlider::NoOverlapping)
                value = std::max(value, lower + 1);
            if (movement == SpanSlider::FreeMovement && value < lower) {
                swapControls();
                q->setLowerPosition(value);
            } else {
                q->setUpperPosition(value);
            }
        }
    }
    blockTracking = false;
    if (spanPressed != QStyle::SC_SliderGroove) {
        q->setLowerValue(lowerPos);
        q->setUpperValue(upperPos);
    }
}

// Exchanges the values and the roles but not the positions, so the caller has to set the moved
// handle's position next. lower may exceed upper until setSpan sorts them.
void SpanSliderPrivate::swapControls()
{
    std::swap(lower, upper);
    std::swap(lowerPressed, upperPressed);
    lastPressed = lastPressed == SpanSlider::LowerHandle ? SpanSlider::UpperHandle : SpanSlider::LowerHandle;
    mainControl = mainControl == SpanSlider::LowerHandle ? SpanSlider::UpperHandle : SpanSlider::LowerHandle;
}

// The arguments are not needed, since setSpan clamps to the range already in force. A span of 20
// to 80 becomes 20 to 50 when the maximum drops to 50.
void SpanSliderPrivate::updateRange(int, int)
{
    q->setSpan(lower, upper);
}

// Runs on sliderReleased. With tracking on, position and value normally agree by then and nothing
// happens; with it off, this is where the dragged handle's value changes.
void SpanSliderPrivate::movePressedHandle()
{
    switch (lastPressed) {
    case SpanSlider::LowerHandle:
        if (lowerPos != lower)
            triggerAction(QAbstractSlider::SliderMove, mainControl == SpanSlider::LowerHandle);
        break;
    case SpanSlider::UpperHandle:
        if (upperPos != upper)
            triggerAction(QAbstractSlider::SliderMove, mainControl == SpanSlider::UpperHandle);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------- SpanSlider

SpanSlider::SpanSlider(QWidget* parent) : QSlider(parent), d(std::make_unique<SpanSliderPrivate>(this))
{
    // Both constructors make the same two connections, so a change to one belongs in the other.
    connect(this, SIGNAL(rangeChanged(int, int)), d.get(), SLOT(updateRange(int, int)));
    connect(this, SIGNAL(sliderReleased()), d.get(), SLOT(movePressedHandle()));
}

SpanSlider::SpanSlider(Qt::Orientation orientation, QWidget* parent)
    : QSlider(orientation, parent), d(std::make_unique<SpanSliderPrivate>(this))
{
    connect(this, SIGNAL(rangeChanged(int, int)), d.get(), SLOT(updateRange(int, int)));
    connect(this, SIGNAL(sliderReleased()), d.get(), SLOT(movePressedHandle()));
}

SpanSlider::~SpanSlider() = default;

// The stored pair can be out of order between a swap and the next setSpan, so the smaller one is
// picked here and the larger one in upperValue.
int SpanSlider::lowerValue() const
{
    return std::min(d->lower, d->upper);
}
int SpanSlider::upperValue() const
{
    return std::max(d->lower, d->upper);
}
int SpanSlider::lowerPosition() const
{
    return d->lowerPos;
}
int SpanSlider::upperPosition() const
{
    return d->upperPos;
}
int SpanSlider::spanPosition() const
{
    return d->spanPos;
}
SpanSlider::HandleMovementMode SpanSlider::handleMovementMode() const
{
    return d->movement;
}
void SpanSlider::setHandleMovementMode(HandleMovementMode mode)
{
    d->movement = mode;
}

// A value past the other end is not refused: with a span of 20 to 60, setting the lower value to
// 80 gives 60 to 80, because setSpan sorts the pair.
void SpanSlider::setLowerValue(int lower)
{
    setSpan(lower, d->upper);
}
void SpanSlider::setUpperValue(int upper)
{
    setSpan(d->lower, upper);
}

// In a range of 0 to 100, the pair 120 and 30 becomes 30 and 100. A slot on lowerValueChanged
// still reads the old upper value; spanChanged comes once both are stored.
void SpanSlider::setSpan(int lower, int upper)
{
    const int low = bound(minimum(), std::min(lower, upper), maximum());
    const int upp = bound(minimum(), std::max(lower, upper), maximum());
    if (low == d->lower && upp == d->upper)
        return;
    if (low != d->lower) {
        d->lower = low;
        d->lowerPos = low;
        emit lowerValueChanged(low);
    }
    if (upp != d->upper) {
        d->upper = upp;
        d->upperPos = upp;
        emit upperValueChanged(upp);
    }
    d->spanPos = low + (upp - low) / 2;
    emit spanChanged(d->lower, d->upper);
    update();
}

void SpanSlider::setLowerPosition(int lower)
{
    if (d->lowerPos == lower)
        return;
    d->lowerPos = lower;
    d->spanPos = lower + (d->upperPos - lower) / 2;
    if (!hasTracking())
        update();
    if (isSliderDown())
        emit lowerPositionChanged(lower);
    if (hasTracking() && !d->blockTracking)
        d->triggerAction(SliderMove, d->mainControl == LowerHandle);
}

void SpanSlider::setUpperPosition(int upper)
{
    if (d->upperPos == upper)
        return;
    d->upperPos = upper;
    d->spanPos = d->lowerPos + (upper - d->lowerPos) / 2;
    if (!hasTracking())
        update();
    if (isSliderDown())
        emit upperPositionChanged(upper);
    if (hasTracking() && !d->blockTracking)
        d->triggerAction(SliderMove, d->mainControl == UpperHandle);
}

// Shifts both ends by one distance and keeps the width at the edges of the range. In 0 to 100, a
// span of 60 to 90 asked to move its middle from 75 to 95 would be 80 to 110, so it becomes 70 to
// 100. The values change at once, whatever the tracking setting.
void SpanSlider::setSpanPosition(int spanPos)
{
    if (spanPos == d->spanPos)
        return;
    const int delta = spanPos - d->spanPos;
    int newLower = d->lowerPos + delta;
    int newUpper = d->upperPos + delta;
    if (newUpper > maximum()) {
        newUpper = maximum();
        newLower = maximum() - d->upperPos + d->lowerPos;
    }
    if (newLower < minimum()) {
        newLower = minimum();
        newUpper = minimum() - d->lowerPos + d->upperPos;
    }
    setSpan(newLower, newUpper);
    d->spanPos = newLower + (newUpper - newLower) / 2;
}

void SpanSlider::keyPressEvent(QKeyEvent* event)
{
    QAbstractSlider::keyPressEvent(event);
    bool main = true;
    SliderAction action = SliderNoAction;
    // Arrows along the slider move the main handle and arrows across it the other one. Home drives
    // the lower handle and End the upper one, whichever is main.
    switch (event->key()) {
    case Qt::Key_Left:
        main = orientation() == Qt::Horizontal;
        action = !invertedAppearance() ? SliderSingleStepSub : SliderSingleStepAdd;
        break;
    case Qt::Key_Right:
        main = orientation() == Qt::Horizontal;
        action = !invertedAppearance() ? SliderSingleStepAdd : SliderSingleStepSub;
        break;
    case Qt::Key_Up:
        main = orientation() == Qt::Vertical;
        action = invertedControls() ? SliderSingleStepSub : SliderSingleStepAdd;
        break;
    case Qt::Key_Down:
        main = orientation() == Qt::Vertical;
        action = invertedControls() ? SliderSingleStepAdd : SliderSingleStepSub;
        break;
    case Qt::Key_Home:
        main = d->mainControl == LowerHandle;
        action = SliderToMinimum;
        break;
    case Qt::Key_End:
        main = d->mainControl == UpperHandle;
        action = SliderToMaximum;
        break;
    default:
        event->ignore();
        break;
    }
    if (action != SliderNoAction)
        d->triggerAction(action, main);
}

void SpanSlider::mousePressEvent(QMouseEvent* event)
{
    if (minimum() == maximum() || (event->buttons() ^ event->button())) {
        event->ignore();
        return;
    }
    // The upper handle is tested first and so wins where the two overlap. Its mark may be left as
    // groove, which is why later checks compare with SC_SliderHandle and not with SC_None.
    d->handleMousePress(event->pos(), d->upperPressed, d->upper, UpperHandle);
    if (d->upperPressed != QStyle::SC_SliderHandle) {
        d->handleMousePress(event->pos(), d->lowerPressed, d->lower, LowerHandle);
        if (d->lowerPressed != QStyle::SC_SliderHandle) {
            d->spanPressed = d->lowerPressed;
            if (d->spanPressed == QStyle::SC_SliderGroove) {
                const int v = d->pixelPosToRangeValue(d->pick(event->pos()));
                // Inside the span the grabbed point is kept: a span of 20 to 60 has its middle at
                // 40, a press at 50 stores 10, and a move to 55 then asks for a middle of 45.
                // Outside it, the span moves its middle to the press as far as the range allows.
                if (d->lowerPos <= v && v <= d->upperPos) {
                    d->spanOffset = v - d->spanPos;
                } else {
                    setSpanPosition(v);
                    d->spanOffset = 0;
                }
            }
        }
    }
    d->firstMovement = true;
    event->accept();
}

void SpanSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (d->lowerPressed != QStyle::SC_SliderHandle && d->upperPressed != QStyle::SC_SliderHandle &&
        d->spanPressed != QStyle::SC_SliderGroove) {
        event->ignore();
        return;
    }
    if (d->spanPressed == QStyle::SC_SliderGroove) {
        const int v = d->pixelPosToRangeValue(d->pick(event->pos()));
        if (d->lowerPos <= v && v <= d->upperPos)
            setSpanPosition(v - d->spanOffset);
        else
            setSpanPosition(v);
        event->accept();
        return;
    }
    QStyleOptionSlider option;
    d->initStyleOption(&option);
    const int m = style()->pixelMetric(QStyle::PM_MaximumDragDistance, &option, this);
    int newPosition = d->pixelPosToRangeValue(d->pick(event->pos()) - d->offset);
    // A negative metric means no limit. Beyond the margin, the handle returns to its value at the
    // press.
    if (m >= 0) {
        const QRect r = rect().adjusted(-m, -m, m, m);
        if (!r.contains(event->pos()))
            newPosition = d->position;
    }
    // Handles at the same value overlap and the press took the upper one, so the first move
    // decides which is meant. With both at 40, a move to 35 swaps the roles and gives 35 to 40;
    // without the swap, NoCrossing would hold the upper handle at 40.
    if (d->firstMovement) {
        if (d->lower == d->upper) {
            if (newPosition < lowerValue()) {
                d->swapControls();
                d->firstMovement = false;
            }
        } else {
            d->firstMovement = false;
        }
    }
    if (d->lowerPressed == QStyle::SC_SliderHandle) {
        if (d->movement == NoCrossing)
            newPosition = std::min(newPosition, upperValue());
        else if (d->movement == NoOverlapping)
            newPosition = std::min(newPosition, upperValue() - 1);
        // The swap carries the pressed mark over to the upper handle, so the next move takes the
        // other branch.
        if (d->movement == FreeMovement && newPosition > d->upper) {
            d->swapControls();
            setUpperPosition(newPosition);
        } else {
            setLowerPosition(newPosition);
        }
    } else if (d->upperPressed == QStyle::SC_SliderHandle) {
        if (d->movement == NoCrossing)
            newPosition = std::max(newPosition, lowerValue());
        else if (d->movement == NoOverlapping)
            newPosition = std::max(newPosition, lowerValue() + 1);
        if (d->movement == FreeMovement && newPosition < d->lower) {
            d->swapControls();
            setLowerPosition(newPosition);
        } else {
            setUpperPosition(newPosition);
        }
    }
    event->accept();
}

void SpanSlider::mouseReleaseEvent(QMouseEvent* event)
{
    QSlider::mouseReleaseEvent(event);
    // The press never went to QSlider's handler, so the slider is released by hand. That emits
    // sliderReleased and commits a pending position; the marks are cleared afterwards, because the
    // commit reads spanPressed.
    setSliderDown(false);
    d->lowerPressed = QStyle::SC_None;
    d->upperPressed = QStyle::SC_None;
    d->spanPressed = QStyle::SC_None;
    update();
}

void SpanSlider::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.sliderValue = 0;
    option.sliderPosition = 0;
    option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderTickmarks;
    painter.drawComplexControl(QStyle::CC_Slider, option);

    option.sliderPosition = d->lowerPos;
    const QRect lr = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    const int lc = d->pick(lr.center());
    option.sliderPosition = d->upperPos;
    const QRect ur = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    const int uc = d->pick(ur.center());
    // With an inverted appearance the lower handle can have the larger pixel coordinate.
    const int a = std::min(lc, uc);
    const int b = std::max(lc, uc);
    QRect spanRect;
    if (orientation() == Qt::Horizontal)
        spanRect = QRect(QPoint(a, lr.top()), QPoint(b, lr.bottom()));
    else
        spanRect = QRect(QPoint(lr.left(), a), QPoint(lr.right(), b));
    d->drawOutsideSpan(&painter, spanRect);
    // The handle pressed last is drawn on top, so it stays visible when the two overlap.
    if (d->lastPressed == LowerHandle) {
        d->drawHandle(&painter, UpperHandle);
        d->drawHandle(&painter, LowerHandle);
    } else {
        d->drawHandle(&painter, LowerHandle);
        d->drawHandle(&painter, UpperHandle);
    }
}
