#pragma once

#include <QColor>
#include <QFrame>
#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QRect>

class QPainter;
class QSlider;

// A stand-alone colour picker: a two-channel field with a crosshair and an external vertical slider for the
// third channel. The mode decides which channel the slider carries, in the HSV or the RGB model.
class ColorSelector : public QFrame {
    Q_OBJECT
public:
    enum Mode { Hue = 0, Sat = 1, Val = 2, Red = 3, Green = 4, Blue = 5 };

    ColorSelector(QWidget* parent, int mode);
    ~ColorSelector() override;

    int GetMode() const { return mMode; }
    int GetMaxValue() const;
    void SetMode(int mode);

    QColor GetColor() const;
    QColor GetColorAt(int x, int y) const;
    QColor GetSliderColor(int percent) const;
    int GetChannelValue(const QColor& color) const;
    QPointF GetPositionOf(const QColor& color) const;
    QRect GetFieldRect() const;
    QPointF GetCursorPosition() const { return QPointF(mCursorX, mCursorY); }
    int GetSliderValue() const { return mSliderValue; }
    const QPixmap& GetFieldPixmap() const { return mFieldPixmap; }

    static void GetHsvClamped(const QColor& color, int* h, int* s, int* v);
    static void GetRgbClamped(const QColor& color, int* r, int* g, int* b);

    // The slider stays owned by its parent; a slider destroyed first is simply forgotten.
    void SetSlider(QSlider* slider);

    // Axis positions and channel values; a channel is 0 when the field has no extent along its axis.
    int HueFromX(float x) const;
    int ChannelFromX(float x) const;
    int ChannelFromY(float y) const;
    float XFromHue(int hue) const;
    float XFromChannel(int channel) const;
    float YFromChannel(int channel) const;
    int ValueFromX(float x, int max) const;
    int ValueFromY(float y, int max) const;
    float XFromValue(int value, int max) const;
    float YFromValue(int value, int max) const;

    // No operation of the widget turns it on; the owner may.
    bool clickMode = false;

signals:
    void ColorChanged(QColor color);
    void ColorHueChanged(int hue);
    void ColorSatChanged(int saturation);
    void ColorValChanged(int value);
    void ColorRedChanged(int red);
    void ColorGreenChanged(int green);
    void ColorBlueChanged(int blue);
    void ColorClicked(QColor color);
    void MousePressed();
    void MouseReleased();
    void MovingStarted();
    void MovingFinished();

public slots:
    void SetValue(int value);
    void SetColor(QColor color);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int HorizontalRange() const;
    // The channels at a field position, before any range check.
    void ChannelsAt(double x, double y, int* horizontal, int* vertical) const;
    QColor ColorFromChannels(int horizontal, int vertical, int slider) const;
    void UpdateFieldImage();
    void UpdateSliderStyleSheet();
    void DrawCursor(QPainter* painter, const QPointF& position);
    bool SetCursorPosition(QPointF position);
    void EmitColorChanges();
    void EmitColorClicked();
    void PointerMoved(QMouseEvent* event, bool press);

    double mCursorX = 0.0;
    double mCursorY = 0.0;
    QPixmap mFieldPixmap;
    int mSliderValue = 0;
    QPointer<QSlider> mSlider;
    int mSuppression = 0;
    int mRecordedWidth = -1;
    int mRecordedHeight = -1;
    int mMode = Hue;
    QColor mReferenceColor;
};
