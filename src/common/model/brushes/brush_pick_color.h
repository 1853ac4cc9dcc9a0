#pragma once

#include "core/bounding_box.h"
#include "core/parameter_types.h"
#include "model/brushes/brush.h"

#include <QColor>
#include <QPixmap>

#include <atomic>
#include <memory>

class ToolPainterInterface;

// The pick-colour tool: while the pointer is held down it samples the colour under the pointer on every
// pass and hands it to the painter, as the new current colour or, in mix mode, as a colour to mix in.
class BrushPickColor : public Brush {
public:
    // Where a pixel's colour is read.
    struct PickSource {
        enum Enum { CURRENT_LAYER = 0, ALL_LAYERS = 1, ALL_LAYERS_AND_CANVAS = 2 };
    };

    BrushPickColor(const Mouse* mouse, int width, int height, ToolPainterInterface* painter);
    ~BrushPickColor() override;

    BoundingBox<int> GetBoundingBox(float x, float y, const AffineTransformMapper& canvasToView) override;
    BoundingBox<int> DrawCursor(QPainter* painter, float x, float y,
                                const AffineTransformMapper& canvasToView,
                                const BoundingBox<int>& documentBox, const Image* viewImage,
                                ColorA<unsigned char> background) override;
    void UpdateParameterTargets() override {}
    void UpdateInternal(const AffineTransformMapper& viewToCanvas) override;

    // Makes the colour current when the picker was selected the current colour again (in the painter
    // thread).
    void ResetBasicColor();
    // The premultiplied colour of one pixel from the pick source; false outside the canvas.
    bool GetPixelColor(int x, int y, ColorAPremul& out) const;
    // The weighted colour of the neighbourhood chosen by the sample size; transparent when nothing counts.
    ColorAPremul GetAverageColor(int x, int y) const;
    // The canvas widened by the sample reach.
    BoundingBox<float> GetPickArea() const;
    // The reach of the sample size: 0, 1 or 2 pixels (0 for any other value).
    int GetSampleReach() const;
    // Un-premultiplied, opaque.
    static QColor ToOpaqueColor(const ColorAPremul& color);
    // Each colour channel times 255 / alpha, truncated; alpha kept; all 0 for alpha 0.
    static QColor ToQColorPremultiplied(const ColorAPremul& color);

    ParameterBool* GetMixModeActiveParameter() { return &mMixModeActiveParameter; }
    bool IsMixModeActive() const { return mMixModeActive; }
    Coord2d<float> GetLastPickPos() const { return mLastPickPos; }

    ToolPainterInterface* mPainter;
    QColor mBasicColor = QColor(0, 0, 0, 0);
    std::atomic<int> mPickSource{PickSource::ALL_LAYERS_AND_CANVAS};
    std::atomic<int> mSampleSize{0};

protected:
    // Whether the view position lies over the canvas widened by the sample reach.
    bool IsOverPickArea(float x, float y, const AffineTransformMapper& canvasToView) const;
    // The 43 x 43 ring that frames the cursor disc, drawn once.
    static const QPixmap& FramePixmap();

    Coord2d<float> mLastPickPos;
    bool mMixModeActive = false;
    ParameterBool mMixModeActiveParameter;
};
