/*
 * Keeps the canvas image and the size fields in step, derives boxes and a size text from them, and
 * fills, swaps or copies the picture. The constructor and Resize set image and fields together
 * under the mutex, which the fills, Swap and copy_canvas_frame take as well. The plain getters,
 * the boxes and SetSampleFactor take no lock, so a caller that needs them to agree while another
 * thread works holds the mutex itself. It is recursive, so that caller may still use the locking
 * methods.
 */
#include "model/layers/canvas.h"

#include "model/image/image.h"
#include "model/image/image_qt_conversions.h"
#include "model/image/pixels_indices_iterator.h"

#include <QMutexLocker>

#include <cmath>

int Canvas::Round(float x)
{
    const float ax = std::fabs(x);
    // From 2^23 on a float has no fraction bits left, so there is nothing to round.
    if (!(ax < 8388608.0f))
        return int(x);
    // The addend is the largest float below 0.5. Adding 0.5 itself would lift 0.49999997 to 1,
    // while halves still go up because the sum is rounded: 2.5 gives 3.
    const float r = std::trunc(ax + 0.49999997f);
    return int(x < 0.0f ? -r : r);
}

Canvas::Canvas(float width, float height, const QString& name)
    : mMutex(QStringLiteral("Canvas") + name + QStringLiteral("Mutex"), QMutex::Recursive)
{
    mpImage = std::make_unique<Image>();
    QMutexLocker lock(&mMutex.mutex);
    mpImage->Resize(Round(width), Round(height));
    mResolution = 72.0f;
    // The fields keep the unrounded size: a width of 100.6 makes an image 101 wide and leaves
    // 100.6 here.
    mWidth = mDocumentWidth = width;
    mHeight = mDocumentHeight = height;
    mSampleFactor = 1.0f;
    mSafeBoundary = 0;
    mUnits = Units::PIXELS;
}

// Defined here because the unique_ptr needs the complete Image type to delete it.
Canvas::~Canvas() = default;

void Canvas::Resize(float width, float height, Units::Enum units)
{
    QMutexLocker lock(&mMutex.mutex);
    mpImage->Resize(Round(width), Round(height));
    mUnits = units;
    mResolution = 72.0f;
    mSafeBoundary = 0;
    mWidth = mDocumentWidth = width;
    mHeight = mDocumentHeight = height;
    mSampleFactor = 1.0f;
}

int Canvas::GetWidth() const
{
    return mpImage->GetWidth();
}

int Canvas::GetHeight() const
{
    return mpImage->GetHeight();
}

BoundingBox<int> Canvas::GetImageBox() const
{
    // Corners are inclusive: an image of 100 x 50 gives (0, 0, 99, 49).
    return BoundingBox<int>(0, 0, mpImage->GetWidth() - 1, mpImage->GetHeight() - 1);
}

BoundingBox<int> Canvas::GetDocumentBox() const
{
    return BoundingBox<int>(0, 0, int(mDocumentWidth - 1.0f), int(mDocumentHeight - 1.0f));
}

BoundingBox<int> Canvas::GetSafeBox() const
{
    const int m = mSafeBoundary;
    // An image side of 120 with a margin of 10 gives 10 to 109, the 100 pixels of the artwork.
    return BoundingBox<int>(m, m, mpImage->GetWidth() - 1 - m, mpImage->GetHeight() - 1 - m);
}

QString Canvas::GetSizeString() const
{
    const int m = mSafeBoundary;
    const float r = mResolution;
    switch (mUnits) {
    case Units::PIXELS:
        return QStringLiteral("%1 x %2 pixels")
            .arg(mpImage->GetFullWidth() - 2 * m)
            .arg(mpImage->GetFullHeight() - 2 * m);
    case Units::CENTIMETERS: {
        // The margin comes off both ends in pixels before the conversion: a side of 740 with a
        // margin of 10 at resolution 72 is 10 inches or 25.4 cm. Scaling by 100 around Round keeps
        // two decimals.
        const auto cm = [&](float side) {
            const float inches = (side - float(2 * m)) / r;
            const float centimeters = float(double(inches) * 2.54);
            return double(float(Round(centimeters * 100.0f)) * 0.01f);
        };
        return QStringLiteral("%1 x %2 cm").arg(cm(mDocumentWidth), 0, 'g').arg(cm(mDocumentHeight), 0, 'g');
    }
    case Units::INCHES: {
        const auto in = [&](float side) {
            const float inches = (side - float(2 * m)) / r;
            return double(float(Round(inches * 100.0f)) * 0.01f);
        };
        return QStringLiteral("%1 x %2 inches")
            .arg(in(mDocumentWidth), 0, 'g')
            .arg(in(mDocumentHeight), 0, 'g');
    }
    }
    return QString();
}

void Canvas::SetSampleFactor(float factor)
{
    // Works from the document size, so calls do not compound: a document width of 1000 gives 500
    // at factor 2 and then 250 at factor 4. The factor must not be 0.
    const float inv = 1.0f / factor;
    mSampleFactor = factor;
    mWidth = mDocumentWidth * inv;
    mHeight = mDocumentHeight * inv;
    mpImage->SetSampleFactor(factor);
}

void Canvas::FillBox(const BoundingBox<int>& box, ColorA<unsigned char> color)
{
    QMutexLocker lock(&mMutex.mutex);
    mpImage->FillBox(box, premultiplied(color));
}

void Canvas::FillPixels(const ImageOneFrame_PixelsIndicesIterator& pixels, ColorA<unsigned char> color)
{
    QMutexLocker lock(&mMutex.mutex);
    const ColorAPremul c = premultiplied(color);
    ColorAPremul* out = mpImage->GetColors();
    if (!out)
        return;
    pixels.ForEach([&](int i) { out[i] = c; }, mpImage->GetPixelCount());
}

void Canvas::Swap(Canvas& other)
{
    if (&other == this)
        return;
    // No other thread may be using the other canvas meanwhile.
    QMutexLocker lock(&mMutex.mutex);
    mpImage->Swap(*other.mpImage);
    std::swap(mWidth, other.mWidth);
    std::swap(mHeight, other.mHeight);
    std::swap(mDocumentWidth, other.mDocumentWidth);
    std::swap(mDocumentHeight, other.mDocumentHeight);
    std::swap(mSampleFactor, other.mSampleFactor);
    std::swap(mSafeBoundary, other.mSafeBoundary);
    std::swap(mUnits, other.mUnits);
}

QImage copy_canvas_frame(Canvas& canvas)
{
    // One lock covers the sizes and the pixels, so a Resize cannot come between creating the copy
    // and filling it.
    QMutexLocker lock(&canvas.GetMutex().mutex);
    if (!canvas.GetImage())
        return QImage();
    QImage image(canvas.GetWidth(), canvas.GetHeight(), QImage::Format_ARGB32);
    copy_image_to_qimage(*canvas.GetImage(), image, canvas.GetImageBox());
    return image;
}
