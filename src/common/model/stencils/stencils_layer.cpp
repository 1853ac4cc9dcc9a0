/*
 * Multiplies placed grey pictures into one canvas-sized mask and copies that mask into the fluid
 * engine's cell grid. StencilsImage holds the latest mask between these two steps: SetImage stores
 * it and UpdateStencilsLayer writes it. It remembers the engine and image of the last successful
 * write and skips the copy while both are the same. One mutex guards the mask and these pointers
 * together.
 */
#include "model/stencils/stencils_layer.h"

#include "model/fluid/fluid_engine.h"

#include <QPainter>

#include <cstring>
#include <new>

QImage compose_stencils_mask(int canvasWidth, int canvasHeight, const std::vector<StencilsMaskPart>& parts)
{
    QImage mask(canvasWidth, canvasHeight, QImage::Format_Grayscale8);
    // An empty canvas also gives a null image, but that is returned as it is; only a positive size
    // without an image counts as failed allocation.
    if (mask.isNull() && canvasWidth > 0 && canvasHeight > 0)
        throw std::bad_alloc();
    mask.fill(255);
    if (mask.isNull())
        return mask;
    QPainter painter(&mask);
    painter.setPen(Qt::NoPen);
    painter.setRenderHints(QPainter::RenderHints());
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Multiplying lets overlapping parts add up: 128 over 128 gives about 64, while 255 leaves the
    // pixel as it was.
    painter.setCompositionMode(QPainter::CompositionMode_Multiply);
    for (const StencilsMaskPart& part : parts) {
        if (!part.image || part.image->isNull())
            continue;
        painter.setTransform(part.placement);
        painter.drawImage(0, 0, *part.image);
    }
    painter.end();
    return mask;
}

bool write_stencils_layer(FluidEngine& engine, const QImage* mask)
{
    if (mask && (mask->width() != engine.mWidth || mask->height() != engine.mHeight ||
                 mask->format() != QImage::Format_Grayscale8))
        return false;
    if (engine.GetLayerCellType(FluidEngine_LayerType::Stencils) != FluidEngine_CellType::UInt8)
        return false;
    auto* cells = static_cast<unsigned char*>(engine.GetLayer(FluidEngine_LayerType::Stencils));
    if (!cells)
        return false;
    const std::int64_t gridWidth = engine.mGridWidth;
    std::memset(cells, 255, std::size_t(gridWidth) * std::size_t(engine.mGridHeight));
    if (!mask)
        return true;
    const int left = engine.mBorder[0];
    const int top = engine.mBorder[2];
    // Copied row by row because QImage pads its scan lines and the grid has borders. With 4 border
    // cells left and top, pixel (0, 0) lands in cell 4 * gridWidth + 4.
    for (int y = 0; y < mask->height(); ++y)
        std::memcpy(cells + (std::int64_t(y) + top) * gridWidth + left, mask->constScanLine(y),
                    std::size_t(mask->width()));
    return true;
}

void StencilsImage::SetImage(std::shared_ptr<const QImage> mask)
{
    QMutexLocker lock(&mMutex.mutex);
    mImage = std::move(mask);
    mImageSet = true;
    // A cleared engine pointer cannot equal the non-null engine of the next update, so even a null
    // mask, which equals the cleared image pointer, is written.
    mWrittenEngine = nullptr;
    mWrittenImage = nullptr;
}

std::shared_ptr<const QImage> StencilsImage::GetImage()
{
    QMutexLocker lock(&mMutex.mutex);
    return mImage;
}

bool StencilsImage::UpdateStencilsLayer(FluidEngine* engine)
{
    QMutexLocker lock(&mMutex.mutex);
    if (!engine || !engine->IsUsable())
        return false;
    if (!mImageSet || (engine == mWrittenEngine && mImage.get() == mWrittenImage))
        return true;
    if (!write_stencils_layer(*engine, mImage.get()))
        return false;
    mWrittenEngine = engine;
    mWrittenImage = mImage.get();
    return true;
}

void StencilsImage::Invalidate()
{
    QMutexLocker lock(&mMutex.mutex);
    mWrittenEngine = nullptr;
    mWrittenImage = nullptr;
}
