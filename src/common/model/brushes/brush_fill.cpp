/*
 * Paints every pixel of the current bitmap layer in one update pass, then ends the stroke. A
 * gradient is first rendered into a strip one pixel high and then copied across the layer by
 * column or row; a plain colour goes straight to the image. Pixel writes happen under the layer
 * manager's mutex, while change notices follow after its release.
 */
#include "model/brushes/brush_fill.h"

#include "model/brushes/tool_painter_interface.h"
#include "model/colors/gradient.h"
#include "model/colors/paint_color_source.h"
#include "model/image/image.h"
#include "model/layers/layer_bitmap.h"
#include "model/layers/layer_manager.h"

#include <QImage>
#include <QLinearGradient>
#include <QMutexLocker>
#include <QPainter>

BrushFill::BrushFill(const Mouse* mouse, int width, int height, ToolPainterInterface* painter)
    : Brush(ToolId::FILL, mouse, width, height), mPainter(painter)
{
}

BrushFill::~BrushFill() = default;

void BrushFill::UpdateInternal(const AffineTransformMapper&)
{
    if (!IsDrawing())
        return;
    LayerManager* layers = mPainter ? mPainter->GetLayerManager() : nullptr;
    auto* layer = layers ? dynamic_cast<LayerBitmap*>(layers->GetCurrentLayer()) : nullptr;
    Image* image = layer ? layer->GetImage() : nullptr;
    if (image && image->GetWidth() > 0 && image->GetHeight() > 0) {
        // A non-null image implies a non-null painter, so only the palette needs its own check.
        PaintColorSource* palette = mPainter->GetPalette();
        const bool useGradient = palette && palette->IsGradientUsed();
        const int W = image->GetWidth(), H = image->GetHeight();
        if (useGradient) {
            // The atomic is read once so that the strip length and the index used in the copy
            // agree even if the direction changes meanwhile.
            const bool horizontal = mHorizontal.load();
            const int L = horizontal ? W : H;
            QImage strip(L, 1, QImage::Format_ARGB32);
            // A new QImage has undefined pixels, and the gradient is blended over them, so they
            // are cleared first.
            strip.fill(Qt::transparent);
            QLinearGradient gradient(0.0, 0.0, double(L), 0.0);
            if (const Gradient* source = mPainter->GetGradient()) {
                const int n = Gradient::kStopCount;
                // Stops sit at even positions from 0 to 1; with n = 5 the step would be 0.25.
                // Disabled stops are skipped without moving the others.
                const float step = 1.0f / float(n - 1);
                for (int i = 0; i < n; ++i)
                    if (source->IsStopEnabled(i))
                        gradient.setColorAt(double(float(i) * step), source->GetStopColor(i));
            }
            {
                // The inner scope ends the painter before the strip's pixels are read.
                QPainter p(&strip);
                p.fillRect(QRect(0, 0, L, 1), QBrush(gradient));
            }
            const QRgb* line = reinterpret_cast<const QRgb*>(strip.constScanLine(0));
            // The write takes the document's lock: the view composes these pixels in another thread.
            QMutexLocker lock(&layers->GetMutex().mutex);
            ColorAPremul* pixels = image->GetColors();
            for (int y = 0; y < H; ++y) {
                for (int x = 0; x < W; ++x) {
                    // The strip's alpha is not used: pixels are written with alpha 255, where
                    // straight and premultiplied channels are equal.
                    const QRgb c = line[horizontal ? x : y];
                    pixels[std::size_t(y) * std::size_t(W) + std::size_t(x)] = ColorAPremul(
                        (unsigned char)qBlue(c), (unsigned char)qGreen(c), (unsigned char)qRed(c), 255);
                }
            }
        } else {
            const ColorAPremul color =
                premultiplied(palette ? palette->GetCurrentColor() : ColorA<unsigned char>());
            QMutexLocker lock(&layers->GetMutex().mutex);
            image->Fill(color);
        }
        image->NotifyChanged(BoundingBox<int>(0, 0, W - 1, H - 1));
        mStrokeBox.Add(BoundingBox<int>(0, 0, W - 1, H - 1));
    }
    // This runs even when there was no bitmap to fill, so the press does not stay active.
    mDrawing = false;
}
