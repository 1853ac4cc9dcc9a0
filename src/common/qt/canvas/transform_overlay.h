#pragma once

#include "qt/canvas/transform_overlay_interface.h"
#include <QPointer>

class QPushButton;

// The transform editor of a whole layer and of an imported picture: a frame with nine handles, a
// rotation band around it and an "Ok" / "Cancel" bar at the bottom centre of the canvas.
class TransformOverlay : public TransformOverlayInterface {
    Q_OBJECT
public:
    explicit TransformOverlay(GLWidget* canvasWidget = nullptr);
    ~TransformOverlay() override;

    bool GetCursor(int* cursorId, QTransform* cursorTransform) override;
    QWidget* GetControls() const { return mpScalableImageControls; }
    QPushButton* GetOkButton() const { return mpOk; }
    QPushButton* GetCancelButton() const { return mpCancel; }

    // Sizes at the scaled DPI: the bar, the handle radius and the rotation band, in view pixels.
    static QSize BarSize();
    static double HandleRadius();
    static double BandWidth();
    // Of the handles' view positions, the nearest one closer to pos than the handle radius (the first
    // of equally near ones); -1 for none.
    static int NearestHandle(const QPointF* views, int count, QPointF pos);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void UpdateGeometry(Viewport* viewport) override;
    void PaintHandles(QPainter* painter, const AffineTransformMapper& contentToView) override;
    HandleHit HitTestHandles(QPointF viewPos, const AffineTransformMapper& contentToCanvas,
                             const AffineTransformMapper& canvasToContent,
                             const AffineTransformMapper& canvasToView,
                             const AffineTransformMapper& viewToCanvas) const override;
    void PlaceControls();
    // The selection overlays of a shape have no button bar.
    bool mShowControls = true;
    // Pictures (content kind 2) are fitted into the canvas and centred when opened; shapes are not.
    bool mFitsPictures = true;
    // The bar is a child of the canvas widget (the overlay lets the pointer through to it).
    QPointer<QWidget> mpScalableImageControls; // a child of the canvas, which may go first
    QPushButton* mpOk = nullptr;
    QPushButton* mpCancel = nullptr;
};
