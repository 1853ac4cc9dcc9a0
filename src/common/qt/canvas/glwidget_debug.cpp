#include "qt/canvas/glwidget.h"

#include "painter/brush_engines/brush_manager_aquarelle.h"
#include "painter/fluid/fluid.h"
#include "painter/fluid/fluid_engine.h"
#include "painter/image/image.h"
#include "painter/layers/canvas.h"
#include "painter/layers/layer_bitmap.h"
#include "painter/layers/layer_manager.h"
#include "painter/painter.h"
#include "view/viewport.h"

#include <QCursor>
#include <QMutexLocker>
#include <QPainter>

#include <cmath>

namespace {

// The stored bytes of one pixel, or false when the point lies outside the image.
bool pixel_at(const Image* image, int x, int y, int out[4])
{
    if (!image || x < 0 || y < 0 || x >= image->GetWidth() || y >= image->GetHeight())
        return false;
    const unsigned char* p =
        image->GetPixels() + (std::size_t(y) * std::size_t(image->GetWidth()) + std::size_t(x)) * 4;
    out[0] = p[2];
    out[1] = p[1];
    out[2] = p[0];
    out[3] = p[3];
    return true;
}

} // namespace

QString GLWidget::DebugInfoText(int line) const
{
    if (line == 0)
        return QStringLiteral("FPS painter:%1 renderer:%2")
            .arg(mPainterFps, 0, 'f', 1)
            .arg(mRendererFps, 0, 'f', 1);
    Viewport* viewport = GetViewport();
    Canvas* canvas = mpPainter ? mpPainter->GetCanvas() : nullptr;
    if (!viewport || !canvas)
        return QString();
    const QPoint m = mapFromGlobal(QCursor::pos());
    double x = 0.0, y = 0.0;
    viewport->GetMapper().inverse.Map(double(float(m.x())), double(float(m.y())), &x, &y);
    const float f = canvas->GetSampleFactor() > 0.0f ? canvas->GetSampleFactor() : 1.0f;
    const float fx = float(x) / f, fy = float(y) / f;
    // Clamped before the cast: a wild view must not make the conversion undefined.
    const int cx = int(std::max(-1e9f, std::min(1e9f, fx)));
    const int cy = int(std::max(-1e9f, std::min(1e9f, fy)));
    QString pixels;
    // Only a glance: when the painter holds its canvas, the pixel part stays empty this time.
    if (canvas->GetMutex().mutex.tryLock()) {
        if (cx >= 0 && cy >= 0 && cx < canvas->GetWidth() && cy < canvas->GetHeight()) {
            int v[4];
            if (LayerManager* layers = mpPainter->GetLayerManager())
                for (int i = 0; i < layers->GetLayerCount(); ++i) {
                    auto* bitmap = dynamic_cast<LayerBitmap*>(layers->GetLayerByIndex(i));
                    // Each layer's own size: a layer may differ from the canvas.
                    if (bitmap && pixel_at(bitmap->GetImage(), cx, cy, v))
                        pixels += QStringLiteral(" l%1(%2,%3,%4,%5)")
                                      .arg(i)
                                      .arg(v[0])
                                      .arg(v[1])
                                      .arg(v[2])
                                      .arg(v[3]);
                }
            if (pixel_at(canvas->GetImageConst(), cx, cy, v))
                pixels += QStringLiteral(" -> c(%1,%2,%3,%4)").arg(v[0]).arg(v[1]).arg(v[2]).arg(v[3]);
        }
        canvas->GetMutex().mutex.unlock();
    }
    QString shown = QStringLiteral("LayerNone");
    int result = 0;
    if (Fluid* fluid = mpPainter->GetFluid()) {
        shown = QString::fromStdString(FluidEngine::LayerTypeName(fluid->mShownLayer));
        result = fluid->mLastUpdateResult;
    }
    const BrushManagerAquarelle* brushes = mpPainter->GetBrushManager();
    const QString engine = QString::fromLatin1(
        BrushManagerAquarelle::EngineTypeToString(brushes ? brushes->mEngineType.load() : EngineType::NONE));
    return QStringLiteral("%8: %6 %7; mouse[%1,%2] -> canvas[%3,%4] %5")
        .arg(m.x())
        .arg(m.y())
        .arg(cx)
        .arg(cy)
        .arg(pixels)
        .arg(shown)
        .arg(result)
        .arg(engine);
}

void GLWidget::DrawDebugInfo(QPainter* painter)
{
    painter->setPen(Qt::white);
    painter->setBackground(QBrush(Qt::black, Qt::SolidPattern));
    painter->setBackgroundMode(Qt::OpaqueMode);
    painter->drawText(QPoint(10, 10), DebugInfoText(0));
    painter->drawText(QPoint(10, 30), DebugInfoText(1));
}
