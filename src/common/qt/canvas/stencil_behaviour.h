#pragma once

#include "qt/canvas/transform_behaviour.h"

#include <QColor>
#include <QPoint>

#include <memory>

class StencilContent;

// The content of the stencil overlay: one stencil shown in its colour, drawn through its placement and
// picked by its pixels. The mask and the stored flags are the stencil's own (StencilContent); this keeps
// the coloured picture the view shows. No pixels are ever transformed: the manager keeps the placement.
class StencilBehaviour : public BitmapBehaviour {
public:
    StencilBehaviour(std::shared_ptr<StencilContent> content, const QColor& color, float opacity);

    void Paint(QPainter& painter, const AffineTransformMapper& contentToCanvas,
               const AffineTransformMapper& canvasToView) override;
    int GetType() const override { return 2; }
    // Always the whole picture.
    BoundingBox<int> GetBoundingBox() const override;
    void Cancel() override {}
    void Confirm(const AffineTransformMapper&) override {}

    // True where p (picture pixels) lies on the picture and has some coverage.
    bool HitTest(const QPoint& p) const;

    const QColor& GetColor() const { return mColor; }
    float GetOpacity() const { return mOpacity; }
    // Recolour only when a value differs.
    void SetColor(const QColor& color);
    void SetOpacity(float opacity);
    void SetColorAndOpacity(const QColor& color, float opacity);
    // Remakes the shown picture from the mask, for example after the stencil was inverted.
    void UpdateImgColor();

    // The boxes of the covering pixels and of the pixels that cover once inverted, centred on each other.
    const BoundingBox<int>& GetContentBox() const { return mCoverBox; }
    const BoundingBox<int>& GetInvertedContentBox() const { return mInvertedBox; }
    const std::shared_ptr<StencilContent>& GetContent() const { return mContent; }
    const QImage& GetDisplayImage() const { return mImage; }
    bool IsInverted() const;
    void SetLocked(bool locked);

    // The picture a mask shows: the colour in every pixel, the coverage times the opacity as alpha.
    static QImage MakeDisplayImage(const QImage& mask, const QColor& color, float opacity);
    // Draws a shown picture through the placement and the view, smoothed.
    static void PaintImage(QPainter& painter, const QImage& image,
                           const AffineTransformMapper& contentToCanvas,
                           const AffineTransformMapper& canvasToView);

    // Centres box b on box a or a on b, whichever lies inside the other (each keeps its smaller margin).
    static void CentreBoxes(BoundingBox<int>& a, BoundingBox<int>& b);

private:
    std::shared_ptr<StencilContent> mContent;
    QColor mColor;
    float mOpacity = 1.0f;
    BoundingBox<int> mCoverBox;
    BoundingBox<int> mInvertedBox;
};
