#pragma once

#include <QColor>
#include <QEvent>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QPointF>

#include <functional>

class ColorSelectorInterface;
class QPainter;

// One part of a composed colour selector (a field, a slider or ring, a swatch): its rectangle in the
// selector, a cached picture, the marker of the current colour and the translation between its own
// state and the selector's colour.
class ColorSelectorComponentInterface : public QObject {
    Q_OBJECT
public:
    ColorSelectorComponentInterface(ColorSelectorInterface* owner, QObject* parent = nullptr);

    virtual void UpdateFromColor(const QColor& color) = 0;
    virtual bool UpdateFromPosition(int x, int y, QEvent::Type type) = 0;
    virtual void PaintContent(QPainter* painter) = 0;
    virtual void PaintMarker(QPainter* painter);
    virtual bool Contains(int x, int y) const;

    void SetGeometry(int x, int y, int width, int height);
    void Paint(QPainter* painter);
    // In selector coordinates; the marker can be grabbed where it sticks out.
    bool IsUnder(int x, int y) const;
    bool PickAt(int x, int y, QEvent::Type type);

    ColorSelectorInterface* owner;
    int x = 0, y = 0, width = 2, height = 2;
    bool dirty = true;
    double markerX = 0.0, markerY = 0.0;
};

class ColorSelectorPointComponent : public ColorSelectorComponentInterface {
    Q_OBJECT
public:
    using ColorSelectorComponentInterface::ColorSelectorComponentInterface;
    void UpdateFromColor(const QColor& color) override;
    bool UpdateFromPosition(int x, int y, QEvent::Type type) override;
    QPointF point;
};

class ColorSelectorValueComponent : public ColorSelectorComponentInterface {
    Q_OBJECT
public:
    using ColorSelectorComponentInterface::ColorSelectorComponentInterface;
    void UpdateFromColor(const QColor& color) override;
    bool UpdateFromPosition(int x, int y, QEvent::Type type) override;
    virtual int PositionToValue(int x, int y) const = 0;
    int value = 0;
    bool fieldIndependent = false;
};

class ColorSelectorComponentRectangle : public ColorSelectorPointComponent {
    Q_OBJECT
public:
    using ColorSelectorPointComponent::ColorSelectorPointComponent;
    void PaintContent(QPainter* painter) override;
    QPixmap pixmap;
    int pixmapWidth = 0, pixmapHeight = 0;

private:
    void RebuildPixmap();
};

class ColorSelectorComponentHSlider : public ColorSelectorValueComponent {
    Q_OBJECT
public:
    using ColorSelectorValueComponent::ColorSelectorValueComponent;
    void PaintContent(QPainter* painter) override;
    int PositionToValue(int x, int y) const override;
    QPixmap pixmap;
    int pixmapWidth = 0, pixmapHeight = 0;
};

class ColorSelectorComponentVSlider : public ColorSelectorValueComponent {
    Q_OBJECT
public:
    using ColorSelectorValueComponent::ColorSelectorValueComponent;
    void PaintContent(QPainter* painter) override;
    int PositionToValue(int x, int y) const override;
    QPixmap pixmap;
    int pixmapWidth = 0, pixmapHeight = 0;
};

// The hue ring: outer radius half the smaller side, inner radius 0.8 of it.
class ColorSelectorComponentRing : public ColorSelectorValueComponent {
    Q_OBJECT
public:
    using ColorSelectorValueComponent::ColorSelectorValueComponent;
    void PaintContent(QPainter* painter) override;
    bool Contains(int x, int y) const override;
    int PositionToValue(int x, int y) const override;
    int GetOuterRadius() const { return diameter > 0 ? diameter / 2 : 0; }
    int GetInnerRadius() const { return int(GetOuterRadius() * 0.8); }
    QPointF GetCenter() const { return QPointF(width * 0.5f, height * 0.5f); }
    QImage image;
    int diameter = 0;

private:
    void RebuildImage();
    int RingValue(float dx, float dy) const;
};

// The swatch of the current colour; a left press opens the colour dialog.
class ColorSelectorColorViewComponent : public ColorSelectorComponentInterface {
    Q_OBJECT
public:
    using ColorSelectorComponentInterface::ColorSelectorComponentInterface;
    void UpdateFromColor(const QColor&) override {}
    bool UpdateFromPosition(int x, int y, QEvent::Type type) override;
    void PaintContent(QPainter* painter) override;
    void PaintMarker(QPainter*) override {}

    // Asks the user for a colour (QColorDialog::getColor unless replaced, for instance by tests); an
    // invalid colour means cancelled.
    static std::function<QColor(const QColor& initial)>& ColorDialog();
};

// The swatch with a round hole where the selector's ring lies; presses in the hole reach the ring.
class ColorSelectorColorCutComponent : public ColorSelectorColorViewComponent {
    Q_OBJECT
public:
    using ColorSelectorColorViewComponent::ColorSelectorColorViewComponent;
    struct Circle {
        int cx = 0, cy = 0, radius = 0;
    };
    Circle GetCircle() const;
    void PaintContent(QPainter* painter) override;
    bool Contains(int x, int y) const override;
    // The pixel of the swatch at selector position (sx, sy) for a circle and colour, as ARGB.
    static QRgb CutPixel(int sx, int sy, const Circle& circle, const QColor& color);
};
