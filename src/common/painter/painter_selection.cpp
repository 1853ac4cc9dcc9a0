/*
 * Keeps a grey selection mask behind a mutex and puts back what the current stroke changed outside
 * it. Clipping works on its own copy of the mask and takes the old contents from the fluid or the
 * bitmap snapshot, depending on the current layer's type. Those snapshots must therefore still
 * hold the state before the stroke when it runs.
 */
#include "painter/painter.h"

#include "actions/action_brush_stroke_bitmap.h"
#include "actions/action_brush_stroke_fluid.h"
#include "model/fluid/fluid.h"
#include "model/fluid/fluid_engine.h"
#include "model/image/image.h"
#include "model/layers/layer_bitmap.h"
#include "model/layers/layer_manager.h"

#include <QMutexLocker>

#include <cstring>

void Painter::SetSelectionMask(const QImage& mask)
{
    // Only the grey mask is read; any other picture means no selection.
    const QImage kept = mask.format() == QImage::Format_Grayscale8 ? mask : QImage();
    QMutexLocker lock(&mSelectionMaskMutex.mutex);
    mSelectionMask = kept;
}

bool Painter::HasSelectionMask() const
{
    QMutexLocker lock(&mSelectionMaskMutex.mutex);
    return !mSelectionMask.isNull();
}

QImage Painter::GetSelectionMask() const
{
    QMutexLocker lock(&mSelectionMaskMutex.mutex);
    return mSelectionMask;
}

void Painter::ClipStrokeToSelection()
{
    QImage mask;
    {
        // Held only for the copy, which shares its pixels: a mask set during the clipping neither
        // waits for it nor alters it.
        QMutexLocker lock(&mSelectionMaskMutex.mutex);
        mask = mSelectionMask;
    }
    if (mask.isNull() || !mLayerManager)
        return;
    Layer* layer = mLayerManager->GetCurrentLayer();
    if (!layer)
        return;
    // Half-covered edge pixels count as selected; the rest goes back to what it was.
    auto unselected = [&mask](int x, int y) {
        // The bounds test comes first, since constScanLine needs a valid row. Anything beyond the
        // mask is unselected; a value of 127 is restored, 128 stays.
        return x < 0 || y < 0 || x >= mask.width() || y >= mask.height() || mask.constScanLine(y)[x] < 128;
    };
    if (layer->GetType() == LayerType::FLUID) {
        FluidEngine* engine = mFluid ? mFluid->GetEngine() : nullptr;
        if (!engine || !engine->IsUsable())
            return;
        BoundingBox<int> box = engine->mSnapshotBox;
        box.Add(engine->mChangedBox);
        box.Add(engine->mActiveBox);
        // Engine cells are offset from mask pixels by the border: with left = 4 and a mask 100
        // wide, the inclusive x range is 4 to 103, and the lambda below subtracts the offset
        // again.
        const int left = engine->mBorder[0], top = engine->mBorder[2];
        const BoundingBox<int> canvas(left, top, left + mask.width() - 1, top + mask.height() - 1);
        box = box.Intersected(canvas);
        if (box.IsEmpty())
            return;
        const bool restored = FluidSnapshot::Instance().RestoreToFluid(
            engine, box, [&](int gx, int gy) { return unselected(gx - left, gy - top); });
        if (restored) {
            engine->mRenderBox.Add(box);
            engine->mRenderPending = true;
        }
    } else if (layer->GetType() == LayerType::BITMAP && mPendingBitmapAction) {
        auto* bitmap = dynamic_cast<LayerBitmap*>(layer);
        Image* image = bitmap ? bitmap->GetImage() : nullptr;
        const Image* before = BitmapSnapshot::Instance().GetImage();
        // One stride and offset serve both images, so their sizes must match.
        if (!image || !before || before->GetWidth() != image->GetWidth() ||
            before->GetHeight() != image->GetHeight())
            return;
        const BoundingBox<int> box = mPendingBitmapAction->GetBoundingBox().Intersected(
            BoundingBox<int>(0, 0, image->GetWidth() - 1, image->GetHeight() - 1));
        if (box.IsEmpty())
            return;
        // Four bytes a pixel: at width 100, pixel (3, 2) starts at byte 2 * 400 + 12 = 812.
        const std::size_t stride = std::size_t(image->GetWidth()) * 4;
        for (int y = box.y0; y <= box.y1; ++y)
            for (int x = box.x0; x <= box.x1; ++x)
                if (unselected(x, y))
                    std::memcpy(image->GetPixels() + y * stride + std::size_t(x) * 4,
                                before->GetPixels() + y * stride + std::size_t(x) * 4, 4);
        image->NotifyChanged(box);
        mLayerManager->RedrawBox(box, nullptr);
    }
}
