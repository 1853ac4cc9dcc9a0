#pragma once

#include <QSlider>

// A slider whose track click moves the handle's centre under the pointer at once and lets the drag go on
// from there; it reports the start and the end of every left-button gesture.
class QSliderClickNGo : public QSlider {
    Q_OBJECT
public:
    explicit QSliderClickNGo(QWidget* parent = nullptr);
    explicit QSliderClickNGo(Qt::Orientation orientation, QWidget* parent = nullptr);

    QRect HandleRect() const;
    int PixelPosToRangeValue(int pos) const;

signals:
    void MousePressed();
    void MouseReleased();
    void MouseDoubleClicked();
    void MovingStarted();
    void MovingFinished();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    int CentringOffset(const QRect& handle) const;
    int Along(const QPoint& p) const { return orientation() == Qt::Horizontal ? p.x() : p.y(); }

    bool mPressed = false;
    bool mPressedOnHandle = false;
};
