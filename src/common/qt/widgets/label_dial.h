#pragma once

#include <QCommonStyle>
#include <QDial>
#include <QString>

#include <memory>

class QStyleOptionSlider;

// Paints a dial as a shaded knob with notches and a value indicator; the knob body is kept in the
// pixmap cache. Looks at the option only, never at the widget.
void draw_dial(const QStyleOptionSlider* option, QPainter* painter);
// The pixmap-cache key of a dial body: "qdial" and 56 hex digits of state, direction, active controls,
// palette and size.
QString dial_cache_key(const QStyleOptionSlider* option);

// A style that paints dials with draw_dial and hands every other complex control to the style it wraps
// (not owned).
class LabelDialStyle : public QCommonStyle {
public:
    explicit LabelDialStyle(QStyle* base);
    ~LabelDialStyle() override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;

private:
    QStyle* mBase;
};

// A dial that draws a text label over its knob and reports left-button presses and releases.
class LabelDial : public QDial {
    Q_OBJECT
public:
    explicit LabelDial(QWidget* parent = nullptr);
    ~LabelDial() override;

    void SetLabel(const QString& label);
    QString GetLabel() const { return mLabel; }

signals:
    void MousePressed();
    void MouseReleased();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::unique_ptr<LabelDialStyle> mStyle;
    QString mLabel;
};
