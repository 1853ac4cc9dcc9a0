#pragma once

#include <QColor>
#include <QPixmap>
#include <QPoint>
#include <QPushButton>

// A push button that shows a colour inside its frame, or a grey checker pattern in its transparent state
// (no colour at all; the stored colour is kept). Its colour can be dragged onto another colour button.
class ColorButton : public QPushButton {
    Q_OBJECT
public:
    explicit ColorButton(QWidget* parent = nullptr);

    QColor GetColor() const { return mColor; }
    bool IsTransparent() const { return mTransparent; }
    // The cached picture of the colour area (for tests and screenshots).
    const QPixmap& GetPixmap() const { return mPixmap; }
    QRect ColorRect() const;

    QSize sizeHint() const override;

public slots:
    // An invalid colour is ignored; alpha 0 enters the transparent state.
    void SetColor(QColor color);
    void SetTransparent();

signals:
    void ColorChanged(QColor color);
    void ColorHueChanged(int hue);
    void ColorSatChanged(int saturation);
    void ColorValChanged(int value);
    void ColorRedChanged(int red);
    void ColorGreenChanged(int green);
    void ColorBlueChanged(int blue);
    void MouseDoubleClicked();
    void DragStarted();
    void ColorDropped(QColor oldColor, QColor droppedColor, QObject* source);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void ApplyColor(const QColor& color);
    void EmitChanges(const QColor& oldColor, const QColor& newColor);
    void UpdatePixmap();
    void StartDrag();

    QPixmap mPixmap;
    QColor mColor;
    bool mTransparent = false;
    QPoint mDragStart;
};
