/*
 * Draws the parts of a colour selector and turns pointer positions into colours. A pick enters
 * through PickAt, which clamps it to the part's rectangle; UpdateFromPosition then stores the new
 * point or value and hands the matching colour to the owner's SetColor. A colour from outside
 * takes the other way through UpdateFromColor, where field and slider mark each other dirty
 * because their pictures can depend on one another. Cached pictures are rebuilt in PaintContent
 * when dirty or when the size differs. The marker is also placed there, so IsUnder tests against
 * the marker as last painted.
 */
#include "qt/colors/color_selector_components.h"

#include "qt/colors/color_selector.h"
#include "qt/widgets/dpi_manager.h"

#include <QColorDialog>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr float kSelectorPi = 3.14159265358979f;

int selector_round(double v)
{
    return int(std::lround(v));
}

} // namespace

ColorSelectorComponentInterface::ColorSelectorComponentInterface(ColorSelectorInterface* owner_,
                                                                 QObject* parent)
    : QObject(parent), owner(owner_)
{
}

void ColorSelectorComponentInterface::SetGeometry(int x_, int y_, int width_, int height_)
{
    x = x_;
    y = y_;
    // Two pixels is the least size: width - 1 and height - 1 stay at 1 or more, which the sliders
    // divide by and PickAt uses as its upper clamp bound.
    width = std::max(width_, 2);
    height = std::max(height_, 2);
    dirty = true;
}

// Moves the origin to the part's corner, so PaintContent draws in local coordinates, and restores
// the painter so that pens set there do not reach the next part. The dirty flag is cleared last
// because PaintContent reads it to decide on a rebuild.
void ColorSelectorComponentInterface::Paint(QPainter* painter)
{
    painter->save();
    painter->translate(QPointF(x, y));
    PaintContent(painter);
    painter->restore();
    dirty = false;
}

// Takes coordinates relative to the part, unlike IsUnder and PickAt, which subtract x and y first;
// overrides have to keep to that.
bool ColorSelectorComponentInterface::Contains(int px, int py) const
{
    return px >= 0 && px < width && py >= 0 && py < height;
}

bool ColorSelectorComponentInterface::IsUnder(int px, int py) const
{
    const int lx = px - x, ly = py - y;
    if (Contains(lx, ly))
        return true;
    const float dx = float(lx - markerX), dy = float(ly - markerY);
    return std::sqrt(dx * dx + dy * dy) <= float(owner->GetMarkerSize() * 0.5);
}

bool ColorSelectorComponentInterface::PickAt(int px, int py, QEvent::Type type)
{
    // A drag that leaves the part sticks to its nearest edge: with x = 10 and width = 100, px =
    // 150 gives lx = 99.
    const int lx = std::clamp(px - x, 0, width - 1);
    const int ly = std::clamp(py - y, 0, height - 1);
    return UpdateFromPosition(lx, ly, type);
}

void ColorSelectorComponentInterface::PaintMarker(QPainter* painter)
{
    const double d = owner->GetMarkerSize();
    const int w1 = DpiManager::Scale(4), w2 = DpiManager::Scale(2);
    // Half the wide pen is taken off the radius so that the black ring ends at d / 2, the distance
    // IsUnder accepts. With d = 16 and w1 = 4, r is 6 and the stroke covers 4 to 8.
    const double r = (d - w1) * 0.5;
    const QRectF circle(markerX - r, markerY - r, 2 * r, 2 * r);
    painter->setPen(QPen(QColor(0, 0, 0, 255), w1));
    painter->drawEllipse(circle);
    painter->setPen(QPen(QColor(255, 255, 255, 255), w2));
    painter->drawEllipse(circle);
}

void ColorSelectorPointComponent::UpdateFromColor(const QColor& color)
{
    point = owner->GetPositionOf(color);
    // A slider flagged fieldIndependent keeps its picture when the field's point moves, which
    // saves a rebuild.
    if (auto* slider = owner->GetSlider(); slider && !slider->fieldIndependent)
        slider->dirty = true;
}

bool ColorSelectorPointComponent::UpdateFromPosition(int px, int py, QEvent::Type)
{
    if (std::abs(px - point.x()) <= 1e-12 && std::abs(py - point.y()) <= 1e-12)
        return false;
    // The point is stored before the owner is called, so whatever SetColor sets off already finds
    // the new position.
    point = QPointF(px, py);
    owner->SetColor(owner->GetColorAt(px, py), false);
    return true;
}

void ColorSelectorValueComponent::UpdateFromColor(const QColor& color)
{
    value = owner->GetChannelValue(color);
    if (auto* field = owner->GetFieldComponent())
        field->dirty = true;
}

bool ColorSelectorValueComponent::UpdateFromPosition(int px, int py, QEvent::Type)
{
    const int v = PositionToValue(px, py);
    // Neighbouring pixels can share one value on a short slider; moving between them returns false
    // and leaves the owner alone.
    if (v == value)
        return false;
    value = v;
    owner->SetColor(owner->GetSliderColor(v), false);
    return true;
}

void ColorSelectorComponentRectangle::RebuildPixmap()
{
    QImage image(pixmapWidth, pixmapHeight, QImage::Format_RGB32);
    // If the image cannot be allocated, the previous pixmap stays in use.
    if (image.isNull())
        return;
    for (int py = 0; py < pixmapHeight; ++py) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(py));
        for (int px = 0; px < pixmapWidth; ++px)
            line[px] = owner->GetColorAt(px, py).rgb();
    }
    pixmap = QPixmap::fromImage(image);
}

void ColorSelectorComponentRectangle::PaintContent(QPainter* painter)
{
    if (dirty || width != pixmapWidth || height != pixmapHeight) {
        // RebuildPixmap sizes its image from these two fields, so they have to be set before the
        // call.
        pixmapWidth = width;
        pixmapHeight = height;
        RebuildPixmap();
    }
    painter->drawPixmap(0, 0, pixmap);
    const QPointF m = owner->GetMarkerPoint();
    // The half pixel puts the marker on the centre of its pixel instead of the corner.
    markerX = m.x() + 0.5;
    markerY = m.y() + 0.5;
    PaintMarker(painter);
}

namespace {

// Colours each pixel through the same PositionToValue and GetSliderColor that a pick uses, so the
// colour shown under the pointer is the one picked. Both straight sliders share it as a template
// because each declares its own pixmap fields.
template <class Slider> void selector_rebuild_slider(Slider& s)
{
    QImage image(s.pixmapWidth, s.pixmapHeight, QImage::Format_RGB32);
    if (image.isNull())
        return;
    for (int py = 0; py < s.pixmapHeight; ++py) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(py));
        for (int px = 0; px < s.pixmapWidth; ++px)
            line[px] = s.owner->GetSliderColor(s.PositionToValue(px, py)).rgb();
    }
    s.pixmap = QPixmap::fromImage(image);
}

template <class Slider> void selector_refresh_slider(Slider& s, QPainter* painter)
{
    if (s.dirty || s.width != s.pixmapWidth || s.height != s.pixmapHeight) {
        s.pixmapWidth = s.width;
        s.pixmapHeight = s.height;
        selector_rebuild_slider(s);
    }
    painter->drawPixmap(0, 0, s.pixmap);
}

} // namespace

int ColorSelectorComponentHSlider::PositionToValue(int px, int) const
{
    const int M = owner->GetMaxValue();
    // Integer division rounds down, and the last pixel gives exactly M: with M = 359 and width =
    // 101, px = 50 gives 179 and px = 100 gives 359.
    return width - 1 > 0 ? (M * px) / (width - 1) : 0;
}

void ColorSelectorComponentHSlider::PaintContent(QPainter* painter)
{
    selector_refresh_slider(*this, painter);
    const int M = owner->GetMaxValue();
    markerX = M > 0 ? double(float(width - 1) * float(value) / float(M)) : 0.0;
    markerY = double(float(height) * 0.5f);
    PaintMarker(painter);
}

int ColorSelectorComponentVSlider::PositionToValue(int, int py) const
{
    const int M = owner->GetMaxValue();
    // The top row is M and the bottom row 0: with M = 359 and height = 101, py = 50 gives 359 -
    // 179 = 180.
    return height - 1 > 0 ? M - (M * py) / (height - 1) : 0;
}

void ColorSelectorComponentVSlider::PaintContent(QPainter* painter)
{
    selector_refresh_slider(*this, painter);
    const int M = owner->GetMaxValue();
    markerX = double(float(width) * 0.5f);
    markerY = M > 0 ? double(float(height - 1) * float(M - value) / float(M)) : 0.0;
    PaintMarker(painter);
}

int ColorSelectorComponentRing::RingValue(float dx, float dy) const
{
    const int M = owner->GetMaxValue();
    const float a = std::atan2(dy, dx);
    // Maps the angle to 0..M, starting at the left and growing clockwise on screen, since y points
    // down. The shift by M / 12 below moves zero 30 degrees on, to the upper left. Straight up
    // with M = 359, t is 89.75 and the result 59.83, rounded to 60.
    const float t = (a + kSelectorPi) * float(M) * (1.0f / (2.0f * kSelectorPi));
    double v;
    if (t >= float(M) / 12.0f)
        v = double(t) - double(M) / 12.0;
    else
        v = double(t) + double(M) * 11.0 / 12.0;
    return selector_round(v);
}

bool ColorSelectorComponentRing::Contains(int px, int py) const
{
    const QPointF c = GetCenter();
    const float dx = float(px) - float(c.x()), dy = float(py) - float(c.y());
    const float d2 = dx * dx + dy * dy;
    // Both radii come from diameter, which PaintContent sets, so before the first paint the band
    // is empty and contains no point.
    const float R = float(GetOuterRadius()), r = float(GetInnerRadius());
    return r * r < d2 && d2 < R * R;
}

// Only the angle counts, so a drag that strays into the hole or past the rim still sets a value.
int ColorSelectorComponentRing::PositionToValue(int px, int py) const
{
    const QPointF c = GetCenter();
    return RingValue(float(px) - float(c.x()), float(py) - float(c.y()));
}

void ColorSelectorComponentRing::RebuildImage()
{
    image = QImage(diameter, diameter, QImage::Format_ARGB32);
    if (image.isNull())
        return;
    const int R = GetOuterRadius(), r = GetInnerRadius();
    const float cx = float(image.width()) * 0.5f, cy = float(image.height()) * 0.5f;
    for (int py = 0; py < image.height(); ++py) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(py));
        for (int px = 0; px < image.width(); ++px) {
            const float dx = float(px) - cx, dy = float(py) - cy;
            const float d2 = dx * dx + dy * dy;
            if (d2 >= float(R * R) || d2 <= float(r * r)) {
                line[px] = 0;
                continue;
            }
            // D is the distance in 1/256 pixel, which gives both rims a one-pixel fade. With R =
            // 100, a pixel at distance 99.5 has D = 25472 and alpha 25600 - 25472 = 128.
            const int D = int(256.0f * std::sqrt(d2));
            int alpha = 255;
            if (D >= 256 * R - 255)
                alpha = 256 * R - D;
            if (D <= 256 * r + 255)
                alpha = D - 256 * r;
            alpha = std::clamp(alpha, 0, 255);
            const QColor c = owner->GetRingColor(RingValue(dx, dy));
            line[px] = (QRgb(alpha) << 24) | (QRgb(c.red()) << 16) | (QRgb(c.green()) << 8) | QRgb(c.blue());
        }
    }
}

void ColorSelectorComponentRing::PaintContent(QPainter* painter)
{
    const int side = std::min(width, height);
    if (dirty) {
        diameter = side;
        RebuildImage();
    }
    if (diameter != side) {
        diameter = side;
        RebuildImage();
    }
    painter->drawImage(width / 2 - image.width() / 2, height / 2 - image.height() / 2, image);
    const int M = owner->GetMaxValue();
    const float pi = kSelectorPi;
    // The inverse of RingValue: for a value in 0..M, theta ends up as 150 degrees minus value / M
    // of a turn. Value 60 of 359 gives about 90 degrees, the top. Here angles grow anticlockwise,
    // hence the minus sign in markerY.
    float theta = (float(M - value) / float(M) - 1.0f) * 2.0f * pi;
    if (theta >= 7.0f * pi / 6.0f)
        theta -= 7.0f * pi / 6.0f;
    else
        theta += 5.0f * pi / 6.0f;
    const int R = GetOuterRadius(), r = GetInnerRadius();
    const double rm = R > 0 ? (R + r) * 0.5 : 0.0;
    markerX = width * 0.5 + rm * std::cos(theta);
    markerY = height * 0.5 - rm * std::sin(theta);
    PaintMarker(painter);
}

// Returns a reference to one function shared by all swatches, so assigning to it changes the
// dialog for each of them.
std::function<QColor(const QColor&)>& ColorSelectorColorViewComponent::ColorDialog()
{
    static std::function<QColor(const QColor&)> dialog = [](const QColor& initial) {
        return QColorDialog::getColor(initial, nullptr, QString());
    };
    return dialog;
}

bool ColorSelectorColorViewComponent::UpdateFromPosition(int, int, QEvent::Type type)
{
    // Moves and releases are ignored; otherwise a drag that began on the swatch would ask for a
    // colour again at each step.
    if (type != QEvent::MouseButtonPress)
        return false;
    const QColor chosen = ColorDialog()(owner->GetColor());
    if (!chosen.isValid())
        return false;
    // Unlike field and slider picks, this passes true: the swatch holds no point or value itself,
    // so the other components have to take theirs from the chosen colour.
    owner->SetColor(chosen, true);
    return true;
}

void ColorSelectorColorViewComponent::PaintContent(QPainter* painter)
{
    painter->fillRect(QRect(QPoint(0, 0), QPoint(width - 1, height - 1)), owner->GetColor());
}

ColorSelectorColorCutComponent::Circle ColorSelectorColorCutComponent::GetCircle() const
{
    Circle c;
    const ColorSelectorComponentInterface* ring = owner->GetSliderComponent();
    if (!ring)
        return c; // no ring: no hole
    const QMargins m = owner->contentsMargins();
    // The circle is in selector coordinates. A 200 x 200 ring at (10, 10) with margins of 10 gives
    // centre (110, 110) and radius 10 + 100 = 110, so the margin widens the gap around the ring.
    c.cx = ring->x + ring->width / 2;
    c.cy = ring->y + ring->height / 2;
    c.radius = std::max(m.left(), m.top()) + std::min(ring->width, ring->height) / 2;
    return c;
}

QRgb ColorSelectorColorCutComponent::CutPixel(int sx, int sy, const Circle& circle, const QColor& color)
{
    const long long dx = sx - circle.cx, dy = sy - circle.cy;
    const long long d2 = dx * dx + dy * dy;
    const long long r = circle.radius;
    if (d2 <= r * r)
        return 0;
    // Alpha rises from 0 to 255 over the first pixel outside the circle: with radius 100, dx = 100
    // and dy = 10, D is 25727 and alpha 127.
    const long long D = (long long)(256.0 * std::sqrt(double(d2)));
    long long alpha = D - 256 * r;
    if (D - 255 > 256 * r)
        alpha = 255;
    alpha = std::clamp<long long>(alpha, 0, 255);
    return (QRgb(alpha) << 24) | (QRgb(color.red()) << 16) | (QRgb(color.green()) << 8) | QRgb(color.blue());
}

void ColorSelectorColorCutComponent::PaintContent(QPainter* painter)
{
    QImage image(width, height, QImage::Format_ARGB32);
    const Circle circle = GetCircle();
    const QColor color = owner->GetColor();
    for (int r = 0; r < height; ++r) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(r));
        // CutPixel expects selector coordinates, like the circle, so the part's own offset is
        // added to each column and row.
        for (int c = 0; c < width; ++c)
            line[c] = CutPixel(x + c, y + r, circle, color);
    }
    painter->drawImage(0, 0, image);
}

bool ColorSelectorColorCutComponent::Contains(int px, int py) const
{
    if (!ColorSelectorComponentInterface::Contains(px, py))
        return false;
    const Circle c = GetCircle();
    const long long dx = px + x - c.cx, dy = py + y - c.cy;
    // The strict comparison matches CutPixel, which clears pixels up to and including the radius:
    // cleared pixels refuse the press, while the faded rim accepts it.
    return dx * dx + dy * dy > (long long)c.radius * c.radius;
}
