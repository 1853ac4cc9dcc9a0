/*
 * Implements a colour picker whose state is the mode, the slider value and a cursor position in
 * pixels; the colour is computed from these three on demand and not stored. Pointer moves change
 * the cursor, the external slider changes the third channel through SetValue, and SetColor and
 * SetMode work backwards from a colour to slider and cursor. The field image depends only on mode,
 * slider value and size, so it is rebuilt when one of these changes, not when the cursor moves.
 * EmitColorChanges compares the new colour with mReferenceColor, which has to be set beforehand.
 */
#include "qt/colors/single_color_selector.h"

#include "core/bounding_box.h"
#include "model/image/image_qt_conversions.h"

#include <QIcon>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>
#include <QStyleOptionFrame>

#include <algorithm>
#include <cmath>

namespace {

// Single precision throughout, then rounded half away from zero, so field and cursor agree pixel for pixel.
int single_selector_round(float value)
{
    return int(std::lround(double(value)));
}

// Relies on the order of the Mode enum: the three HSV modes come first, the three RGB modes after
// them.
bool single_selector_hsv_mode(int mode)
{
    return mode >= ColorSelector::Hue && mode <= ColorSelector::Val;
}

bool single_selector_valid_mode(int mode)
{
    return mode >= ColorSelector::Hue && mode <= ColorSelector::Blue;
}

// The slider, horizontal and vertical components of a colour in the mode's model, clamped.
void single_selector_components(int mode, const QColor& color, int* slider, int* horizontal, int* vertical)
{
    int a = 0, b = 0, c = 0;
    if (single_selector_hsv_mode(mode))
        ColorSelector::GetHsvClamped(color, &a, &b, &c);
    else
        ColorSelector::GetRgbClamped(color, &a, &b, &c);
    // The slider takes the mode's own channel; the other two keep their order, the first
    // horizontal and the second vertical. In Green mode, RGB (10, 20, 30) gives slider 20,
    // horizontal 10, vertical 30. ColorFromChannels is the inverse, so the two switches must
    // change together.
    switch (mode) {
    case ColorSelector::Hue:
    case ColorSelector::Red:
        *slider = a, *horizontal = b, *vertical = c;
        break;
    case ColorSelector::Sat:
    case ColorSelector::Green:
        *slider = b, *horizontal = a, *vertical = c;
        break;
    default:
        *slider = c, *horizontal = a, *vertical = b;
        break;
    }
}

// The rule matches only a slider whose object name is sliderColorValueC. Each arg call fills the
// lowest marker left, so the colours must be supplied from the top stop downwards.
const char* const kSliderStyleTemplate =
    "#sliderColorValueC::groove:vertical{ background: QLinearGradient( x1: 0, y1: 0, x2: 0, y2: 1, "
    "stop: 0.0 %1, stop: 0.1 %2, stop: 0.2 %3, stop: 0.3 %4, stop: 0.4 %5, stop: 0.5 %6, stop: 0.6 %7, "
    "stop: 0.7 %8, stop: 0.8 %9, stop: 0.9 %10, stop: 1.0 %11); }";

} // namespace

ColorSelector::ColorSelector(QWidget* parent, int mode) : QFrame(parent), mMode(mode)
{
    // With the cursor at its initial (0, 0), the top left corner, a Hue selector taller than one
    // pixel starts at hue 359, saturation 0, value 255, which is white.
    mSliderValue = GetMaxValue();
    if (minimumWidth() == 0)
        setMinimumWidth(1);
    if (minimumHeight() == 0)
        setMinimumHeight(1);
    UpdateFieldImage();
}

ColorSelector::~ColorSelector() = default;

int ColorSelector::GetMaxValue() const
{
    return mMode == Hue ? 359 : 255;
}

// Hue lies on the horizontal axis in Sat and Val modes. It is never on the vertical axis, which is
// why that range is 255 throughout.
int ColorSelector::HorizontalRange() const
{
    return (mMode == Sat || mMode == Val) ? 359 : 255;
}

QRect ColorSelector::GetFieldRect() const
{
    return contentsRect();
}

// Does not clamp: a position outside the field gives a value outside 0 to max, which
// ColorFromChannels and EmitColorChanges check for. With a width of 101 and max 359, x = 50 gives
// 179.5, rounded to 180.
int ColorSelector::ValueFromX(float x, int max) const
{
    const int extent = contentsRect().width() - 1;
    if (extent <= 0)
        return 0;
    return single_selector_round(x * float(max) / float(extent));
}

int ColorSelector::ValueFromY(float y, int max) const
{
    const int extent = contentsRect().height() - 1;
    if (extent <= 0)
        return 0;
    // The axis is inverted, with the maximum at the top. With a height of 101 and max 255, y = 40
    // gives 255 - 102 = 153, and YFromValue(153, 255) leads back to 40.
    return single_selector_round(float(max) - y * float(max) / float(extent));
}

float ColorSelector::XFromValue(int value, int max) const
{
    return float(contentsRect().width() - 1) * (1.0f / float(max)) * float(value);
}

float ColorSelector::YFromValue(int value, int max) const
{
    return float(contentsRect().height() - 1) * (1.0f / float(max)) * float(max - value);
}

int ColorSelector::HueFromX(float x) const
{
    return ValueFromX(x, 359);
}

int ColorSelector::ChannelFromX(float x) const
{
    return ValueFromX(x, 255);
}

int ColorSelector::ChannelFromY(float y) const
{
    return ValueFromY(y, 255);
}

float ColorSelector::XFromHue(int hue) const
{
    return XFromValue(hue, 359);
}

float ColorSelector::XFromChannel(int channel) const
{
    return XFromValue(channel, 255);
}

float ColorSelector::YFromChannel(int channel) const
{
    return YFromValue(channel, 255);
}

void ColorSelector::ChannelsAt(double x, double y, int* horizontal, int* vertical) const
{
    *horizontal = ValueFromX(float(x), HorizontalRange());
    *vertical = ValueFromY(float(y), 255);
}

QColor ColorSelector::ColorFromChannels(int horizontal, int vertical, int slider) const
{
    if (!single_selector_valid_mode(mMode))
        return QColor();
    // Out-of-range channels give an invalid colour, as the colour constructors would, without their warning.
    // A hue of -1 is a grey's, which a switch to Hue keeps until a slider answers: the field then shows
    // the greys, each of its lightness.
    const int sliderMax = GetMaxValue();
    const int sliderMin = mMode == Hue ? -1 : 0;
    if (horizontal < 0 || horizontal > HorizontalRange() || vertical < 0 || vertical > 255 ||
        slider < sliderMin || slider > sliderMax)
        return QColor();
    switch (mMode) {
    case Hue:
        return QColor::fromHsv(slider, horizontal, vertical, 255);
    case Sat:
        return QColor::fromHsv(horizontal, slider, vertical, 255);
    case Val:
        return QColor::fromHsv(horizontal, vertical, slider, 255);
    case Red:
        return QColor::fromRgb(slider, horizontal, vertical, 255);
    case Green:
        return QColor::fromRgb(horizontal, slider, vertical, 255);
    default:
        return QColor::fromRgb(horizontal, vertical, slider, 255);
    }
}

QColor ColorSelector::GetColor() const
{
    int horizontal = 0, vertical = 0;
    ChannelsAt(mCursorX, mCursorY, &horizontal, &vertical);
    return ColorFromChannels(horizontal, vertical, mSliderValue);
}

QColor ColorSelector::GetColorAt(int x, int y) const
{
    int horizontal = 0, vertical = 0;
    ChannelsAt(x, y, &horizontal, &vertical);
    return ColorFromChannels(horizontal, vertical, mSliderValue);
}

QColor ColorSelector::GetSliderColor(int percent) const
{
    int horizontal = 0, vertical = 0;
    ChannelsAt(mCursorX, mCursorY, &horizontal, &vertical);
    // Integer division rounds down: 50 percent in Hue mode is 50 * 359 / 100 = 179.
    return ColorFromChannels(horizontal, vertical, percent * GetMaxValue() / 100);
}

int ColorSelector::GetChannelValue(const QColor& color) const
{
    switch (mMode) {
    case Hue:
        // Qt reports hue -1 for a grey held as RGB; SetMode passes this value on unclamped.
        return color.hsvHue();
    case Sat:
        return color.hsvSaturation();
    case Val:
        return color.value();
    case Red:
        return color.red();
    case Green:
        return color.green();
    case Blue:
        return color.blue();
    default:
        return -1;
    }
}

QPointF ColorSelector::GetPositionOf(const QColor& color) const
{
    if (!single_selector_valid_mode(mMode))
        return QPointF(0, 0);
    int slider = 0, horizontal = 0, vertical = 0;
    single_selector_components(mMode, color, &slider, &horizontal, &vertical);
    // The position keeps its fraction, so a field narrower than the channel range still returns
    // the exact value. With a width of 101, channel 100 lies at about 39.22, which converts back
    // to 100; pixel 39 would give 99.
    return QPointF(double(XFromValue(horizontal, HorizontalRange())), double(YFromValue(vertical, 255)));
}

void ColorSelector::GetHsvClamped(const QColor& color, int* h, int* s, int* v)
{
    color.getHsv(h, s, v);
    *h = std::clamp(*h, 0, 359);
    *s = std::clamp(*s, 0, 255);
    *v = std::clamp(*v, 0, 255);
}

void ColorSelector::GetRgbClamped(const QColor& color, int* r, int* g, int* b)
{
    color.getRgb(r, g, b);
    *r = std::clamp(*r, 0, 255);
    *g = std::clamp(*g, 0, 255);
    *b = std::clamp(*b, 0, 255);
}

void ColorSelector::SetSlider(QSlider* slider)
{
    mSlider = slider;
    if (!slider)
        return;
    slider->setMinimum(0);
    slider->setMaximum(GetMaxValue());
    // Connected after the range is set, so a clamp of the slider's old value is not taken for user
    // input. The setValue below comes back with the value already held, and SetValue returns at
    // once.
    connect(slider, &QSlider::valueChanged, this, &ColorSelector::SetValue);
    slider->setValue(mSliderValue);
    UpdateSliderStyleSheet();
}

void ColorSelector::UpdateFieldImage()
{
    const QRect field = contentsRect();
    QImage image(field.width(), field.height(), QImage::Format_RGB32);
    // A field without area gives a null image; the previous pixmap then stays.
    if (image.isNull())
        return;
    for (int y = 0; y < image.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = GetColorAt(x, y).rgb();
    }
    mFieldPixmap = QPixmap::fromImage(image);
    update();
}

void ColorSelector::UpdateSliderStyleSheet()
{
    if (!mSlider)
        return;
    QString sheet = QString::fromLatin1(kSliderStyleTemplate);
    // The top stop gets 100 percent and the bottom one 0, matching a vertical slider with its
    // maximum at the top.
    for (int percent = 100; percent >= 0; percent -= 10)
        sheet = sheet.arg(GetSliderColor(percent).name());
    mSlider->setStyleSheet(sheet);
}

void ColorSelector::DrawCursor(QPainter* painter, const QPointF& position)
{
    painter->save();
    const int px = qRound(position.x()), py = qRound(position.y());
    // Four arms around an open centre pixel, so the picked colour stays visible.
    QPainterPath path;
    path.moveTo(px, py + 3);
    path.lineTo(px, py + 1);
    path.moveTo(px, py - 1);
    path.lineTo(px, py - 3);
    path.moveTo(px + 3, py);
    path.lineTo(px + 1, py);
    path.moveTo(px - 1, py);
    path.lineTo(px - 3, py);
    const QColor color = GetColor();
    // 383 is about half of the largest sum, 765: on yellow (510) the cross is black, on blue (255)
    // white.
    painter->setPen(color.red() + color.green() + color.blue() > 383 ? QColor(Qt::black) : QColor(Qt::white));
    painter->drawPath(path);
    painter->restore();
}

bool ColorSelector::SetCursorPosition(QPointF position)
{
    const QRect field = contentsRect();
    const QPointF clamped =
        clamp_to_box(position, BoundingBox<int>(0, 0, field.width() - 1, field.height() - 1));
    // False tells PointerMoved that nothing changed, so dragging on against the field's edge sends
    // no repeated signals.
    if (std::abs(clamped.x() - mCursorX) <= 1e-12 && std::abs(clamped.y() - mCursorY) <= 1e-12)
        return false;
    // Records the size the position refers to, so that the next resizeEvent has a base to scale
    // from.
    if (mRecordedWidth <= 0 || mRecordedHeight <= 0) {
        mRecordedWidth = field.width();
        mRecordedHeight = field.height();
    }
    mCursorX = clamped.x();
    mCursorY = clamped.y();
    return true;
}

void ColorSelector::EmitColorChanges()
{
    // SetColor raises this count while slider and cursor do not yet belong to the same colour. The
    // return also skips the style sheet update, which SetColor makes up for itself.
    if (mSuppression > 0)
        return;
    int horizontal = 0, vertical = 0;
    ChannelsAt(mCursorX, mCursorY, &horizontal, &vertical);
    // A cursor left past the field by a shrink reports nothing until it is moved back.
    if (horizontal < 0 || horizontal > HorizontalRange() || vertical < 0 || vertical > 255)
        return;
    const QColor color = ColorFromChannels(horizontal, vertical, mSliderValue);
    const QColor& before = mReferenceColor;
    // A grey has hue -1 in the RGB modes, so moving from a coloured point to a grey one sends
    // ColorHueChanged(-1).
    if (before.hsvHue() != color.hsvHue())
        emit ColorHueChanged(color.hsvHue());
    if (before.hsvSaturation() != color.hsvSaturation())
        emit ColorSatChanged(color.hsvSaturation());
    if (before.value() != color.value())
        emit ColorValChanged(color.value());
    if (before.red() != color.red())
        emit ColorRedChanged(color.red());
    if (before.green() != color.green())
        emit ColorGreenChanged(color.green());
    if (before.blue() != color.blue())
        emit ColorBlueChanged(color.blue());
    emit ColorChanged(color);
    UpdateSliderStyleSheet();
}

void ColorSelector::EmitColorClicked()
{
    emit ColorClicked(GetColor());
}

void ColorSelector::PointerMoved(QMouseEvent* event, bool press)
{
    // Must be taken before the cursor moves, since EmitColorChanges finds the changed channels by
    // comparing with it.
    mReferenceColor = GetColor();
    const QRect field = contentsRect();
    const QPointF local = event->localPos();
    const QPointF requested(qRound(local.x()) - field.left(), qRound(local.y()) - field.top());
    // A press on the cursor's current position sends neither MovingStarted nor a colour, only
    // MousePressed. In click mode ColorClicked replaces all the change signals.
    if (SetCursorPosition(requested)) {
        if (press)
            emit MovingStarted();
        if (clickMode)
            EmitColorClicked();
        else
            EmitColorChanges();
    }
    update();
}

void ColorSelector::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QFrame::mousePressEvent(event);
        return;
    }
    PointerMoved(event, true);
    emit MousePressed();
}

void ColorSelector::mouseMoveEvent(QMouseEvent* event)
{
    // Move events carry no single button, so the held buttons are tested instead.
    if (!(event->buttons() & Qt::LeftButton)) {
        QFrame::mouseMoveEvent(event);
        return;
    }
    PointerMoved(event, false);
}

void ColorSelector::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QFrame::mouseReleaseEvent(event);
        return;
    }
    emit MouseReleased();
    // Sent on every left release, even if the press did not move the cursor and so sent no
    // MovingStarted.
    emit MovingFinished();
}

void ColorSelector::SetValue(int value)
{
    value = std::clamp(value, 0, GetMaxValue());
    if (value == mSliderValue)
        return;
    // Stored before the slider is updated: its valueChanged calls this slot again, and the
    // equality test above ends that second call.
    mSliderValue = value;
    UpdateFieldImage();
    mReferenceColor = GetColor();
    EmitColorChanges();
    if (mSlider)
        mSlider->setValue(value);
}

// Moves slider and cursor without emitting a colour signal of its own, so selectors can be linked
// without echoing each other.
void ColorSelector::SetColor(QColor color)
{
    if (!color.isValid() || colors_equal(color, GetColor()))
        return;
    if (!single_selector_valid_mode(mMode)) {
        UpdateSliderStyleSheet();
        update();
        return;
    }
    int slider = 0, horizontal = 0, vertical = 0;
    single_selector_components(mMode, color, &slider, &horizontal, &vertical);
    ++mSuppression;
    SetValue(slider);
    --mSuppression;
    SetCursorPosition(GetPositionOf(color));
    UpdateSliderStyleSheet();
    update();
}

void ColorSelector::SetMode(int mode)
{
    if (mode == mMode)
        return;
    // Read before mMode changes, because the same cursor and slider value mean another colour in
    // the new mode.
    const QColor color = GetColor();
    mMode = mode;
    // Unclamped: a grey seen in Hue mode keeps hue -1 until the slider answers.
    mSliderValue = GetChannelValue(color);
    UpdateFieldImage();
    SetCursorPosition(GetPositionOf(color));
    if (mSlider) {
        mSlider->setMinimum(0);
        // Order matters so the slider never clamps the new value against the old maximum or vice versa.
        if (mSlider->value() > GetMaxValue()) {
            // Going from hue 300 to red 200, lowering the maximum first would clamp the slider to
            // 255, and SetValue would adopt that. The other way round, the maximum has to rise
            // first, or 300 would be cut to 255.
            mSlider->setValue(mSliderValue);
            mSlider->setMaximum(GetMaxValue());
        } else {
            mSlider->setMaximum(GetMaxValue());
            mSlider->setValue(mSliderValue);
        }
        UpdateSliderStyleSheet();
    }
}

void ColorSelector::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawFrame(&painter);
    QStyleOptionFrame option;
    option.initFrom(this);
    const QRect field = contentsRect();
    if (option.state & QStyle::State_Enabled) {
        painter.drawPixmap(field.topLeft(), mFieldPixmap);
        DrawCursor(&painter, QPointF(field.topLeft()) + QPointF(mCursorX, mCursorY));
    } else {
        // A disabled selector shows the field in the style's disabled look, without a cursor.
        QIcon(mFieldPixmap).paint(&painter, field, Qt::Alignment(), QIcon::Disabled, QIcon::Off);
    }
}

void ColorSelector::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    const QRect field = contentsRect();
    // Keeps the cursor at the same relative place; until a size is recorded the factor is 1. From
    // width 200 to 100, x = 150 becomes 75. The last pixel, 199, becomes 99.5, past the new last
    // pixel 99, and reads as 256 on a 255 range, hence the range check in EmitColorChanges.
    const float fx = mRecordedWidth <= 0 ? 1.0f : float(field.width()) / float(mRecordedWidth);
    const float fy = mRecordedHeight <= 0 ? 1.0f : float(field.height()) / float(mRecordedHeight);
    mCursorX *= double(fx);
    mCursorY *= double(fy);
    mRecordedWidth = field.width();
    mRecordedHeight = field.height();
    UpdateFieldImage();
}
