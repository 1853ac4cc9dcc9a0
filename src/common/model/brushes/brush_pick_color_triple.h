#pragma once

#include "model/brushes/brush_pick_color.h"

#include <QImage>
#include <QMutex>

#include <memory>

// The colour picker the painter creates: a ring preview centred on the pointer with the palette's current
// colour (upper half), the colour current when the picker was selected (lower half) and the colour under
// the pointer (middle ring), a transparent centre and a crosshair. Sizes follow the DPI scale.
class BrushPickColorTriple : public BrushPickColor {
public:
    BrushPickColorTriple(const Mouse* mouse, int width, int height, ToolPainterInterface* painter);
    ~BrushPickColorTriple() override;

    BoundingBox<int> GetBoundingBox(float x, float y, const AffineTransformMapper& canvasToView) override;
    BoundingBox<int> DrawCursor(QPainter* painter, float x, float y,
                                const AffineTransformMapper& canvasToView,
                                const BoundingBox<int>& documentBox, const Image* viewImage,
                                ColorA<unsigned char> background) override;

    // The five sizes and a new preview image from the current DPI scale.
    void UpdatePreviewSizes();
    // Side of the preview image (0 before the first size update).
    int GetPreviewSide() const;
    // A copy of the preview as last painted.
    QImage GetPreviewImage() const;

    double mOuterDiameter = 0.0;
    double mMiddleDiameter = 0.0;
    double mInnerDiameter = 0.0;
    double mCrossOuter = 0.0;
    double mCrossInner = 0.0;

private:
    mutable QMutex mPreviewMutex;
    std::unique_ptr<QImage> mpPreviewImage;
    // Expires with the picker; the DPI callback tests it.
    std::shared_ptr<int> mAlive = std::make_shared<int>(0);
};
