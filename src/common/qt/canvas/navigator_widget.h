#pragma once

#include "core/named_mutex.h"

#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QTransform>
#include <QWidget>

#include <memory>

class Image;
class PainterInterface;

// The thumbnail of the navigator panel: a scaled copy of the canvas with the canvas's aspect ratio,
// centred, with the outline of what the canvas view shows. Drags and wheel turns over it are reported
// as canvas points and steps; the panel turns them into view operations.
//
// The scaling runs in the painter thread into a temporary image, which is then swapped with the shown
// thumbnail under a short lock. Lock order: the temporary lock, then the thumbnail lock.
class NavigatorWidget : public QWidget {
    Q_OBJECT

public:
    explicit NavigatorWidget(QWidget* parent = nullptr);
    ~NavigatorWidget() override;

    // The painter must outlive the widget's jobs: stop the painter thread before destroying the widget.
    void SetPainter(PainterInterface* painter);
    void ReinitCanvasThumbnail(QSize size);

    QSize GetThumbnailSize() const;
    QRect GetCanvasRect() const;
    // Where the thumbnail's top-left corner lies in the widget.
    QPointF GetThumbnailPosition() const;
    // The canvas point under a widget position.
    QPointF MapToCanvas(QPoint widget_position) const;

signals:
    void Resized(int width, int height);
    void Moved(int x, int y, int previous_x, int previous_y);
    void MovingFinished();
    void Scaled(float steps);

public slots:
    void Redraw();
    void SetTransform(const QTransform& canvas_to_view);
    void SetViewportRect(const QRectF& rect);
    void SetCanvasRect(const QRect& rect);
    void UpdateCanvasThumbnail();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void RefreshJob(PainterInterface* painter);
    void LockBoth();
    void UnlockBoth();
    float SampleFactor() const;

    PainterInterface* mpPainter = nullptr;
    mutable NamedMutex mCanvasThumbnailTempMutex;
    std::unique_ptr<Image> mpCanvasThumbnailTemp;
    mutable NamedMutex mCanvasThumbnailMutex;
    std::unique_ptr<Image> mpCanvasThumbnail;
    QTransform mTransform;
    QRectF mViewportRect;
    QRect mCanvasRect;
    QPointF mLastPosition;
    std::shared_ptr<int> mAlive;
};
