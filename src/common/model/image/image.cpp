/*
 * Manages premultiplied pixels in one zeroed, aligned block, with drawing, copying, streaming and
 * change tracking on top. Width and height describe the picture at the current sample factor,
 * while the full sizes give its extent at factor 1. Drawing and copying write straight to memory;
 * NotifyChanged then clips the area, adds it to the changed box and runs the callbacks. Operations
 * that need new memory obtain it before they give up the old.
 */
#include "model/image/image.h"

#include "model/image/pixels_indices_iterator.h"

#include <QByteArray>
#include <QDataStream>
#include <QVariant>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <new>
#include <utility>

// The pixel address is not the start of the calloc block, so the default deleter would not do.
void Image::PixelsDeleter::operator()(unsigned char* p) const
{
    FreePixels(p);
}

// Works in 64 bits, so the product of two int sizes cannot overflow before it is compared. The
// exception derives from std::bad_alloc, which lets callers catch both failures as one.
void Image::CheckSize(std::int64_t width, std::int64_t height)
{
    // Sizes come from files and the clipboard too: refuse what the int32 fields cannot hold.
    if (width < 0 || height < 0 || width * height > kMaxPixelCount)
        throw std::bad_array_new_length();
}

Image::PixelsPtr Image::AllocatePixels(std::int64_t count)
{
    // An empty image owns no block and has a null pixel pointer.
    if (count <= 0)
        return PixelsPtr();
    // Rounds up to whole 32-byte groups: 5 pixels take 20 bytes and get 32.
    const std::size_t bytes = (std::size_t(count) * 4 + 31) / 32 * 32;
    // calloc hands a large block over as fresh pages it has not written, so a picture costs memory only
    // where it is drawn (the composite cache of an artwork painted on its bottom layer never is). The
    // pixels start at the next 32-byte boundary after the block's start, which is kept just before them.
    constexpr std::size_t kLead = 32 + sizeof(void*);
    void* block = std::calloc(1, bytes + kLead);
    if (!block)
        throw std::bad_alloc();
    // Leaves room for the saved pointer, then rounds up. With 8-byte pointers a block at 0x1010
    // gives pixels at 0x1020; the shift is at most 39 bytes, within kLead.
    const std::uintptr_t at =
        (reinterpret_cast<std::uintptr_t>(block) + sizeof(void*) + 31) & ~std::uintptr_t(31);
    auto* p = reinterpret_cast<unsigned char*>(at);
    std::memcpy(p - sizeof(void*), &block, sizeof(void*));
    return PixelsPtr(p);
}

// Accepts only null or a pointer from AllocatePixels, because it reads the block's start from just
// before the pixels.
void Image::FreePixels(unsigned char* p) noexcept
{
    if (!p)
        return;
    void* block = nullptr;
    std::memcpy(&block, p - sizeof(void*), sizeof(void*));
    std::free(block);
}

// The callback list exists from the start, since other methods dereference it unchecked.
Image::Image() : mpChangedCallbacks(std::make_unique<ChangedCallbacks>()) {}

Image::Image(int width, int height) : Image()
{
    Resize(width, height);
}

Image::Image(const Image& other)
    : mPixelCount(other.mPixelCount), mWidth(other.mWidth), mHeight(other.mHeight),
      mFullWidth(other.mFullWidth), mFullHeight(other.mFullHeight), mSampleFactor(other.mSampleFactor),
      mOpacity(other.mOpacity), mFillColor(other.mFillColor), mChangedBox(other.mChangedBox),
      mChanged(other.mChanged),
      mpChangedCallbacks(std::make_unique<ChangedCallbacks>(*other.mpChangedCallbacks))
{
    // Every allocated byte is zeroed, not only the width x height picture.
    mpPixels = AllocatePixels(mPixelCount).release();
}

// Starts as an empty image and trades contents, so the source is left empty but usable. Callbacks
// stay with the source.
Image::Image(Image&& other) noexcept : Image()
{
    Swap(other);
}

// The source receives this image's former pixels and frees them when it is destroyed or resized.
Image& Image::operator=(Image&& other) noexcept
{
    Swap(other);
    return *this;
}

Image::~Image()
{
    mpChangedCallbacks.reset();
    FreePixels(mpPixels);
}

void Image::Resize(int width, int height)
{
    CheckSize(width, height);
    // The new memory first: a failure leaves the image as it was.
    PixelsPtr pixels = AllocatePixels(std::int64_t(width) * height);
    mWidth = mFullWidth = width;
    mHeight = mFullHeight = height;
    mSampleFactor = 1.0f;
    // CheckSize has already ensured that this product fits an int.
    mPixelCount = width * height;
    FreePixels(mpPixels);
    mpPixels = pixels.release();
    mFillColor = ColorAPremul();
    // Cleared before the notification, so old areas do not linger. For a nonempty size
    // NotifyChanged then marks the whole image as changed; for an empty one it returns early.
    // Opacity is kept.
    mChangedBox = BoundingBox<int>();
    mChanged = false;
    NotifyChanged(BoundingBox<int>(0, 0, width - 1, height - 1));
}

// Changes only how the memory is read: no pixel is resampled, and rows are now packed at the
// reduced width. A full width of 1000 at factor 3 becomes 333.
void Image::SetSampleFactor(float factor)
{
    mSampleFactor = factor;
    // A factor below 1 (or not a number) would make the picture larger than its memory.
    const auto reduced = [factor](int full) {
        const float v = float(full) * (1.0f / factor);
        // Written as a negation so that not-a-number is caught along with negative values.
        if (!(v >= 0.0f))
            return 0;
        // Also catches the infinity from a factor of 0 before the int conversion, which would be
        // undefined.
        if (v >= float(full))
            return full;
        return int(v);
    };
    mWidth = reduced(mFullWidth);
    mHeight = reduced(mFullHeight);
}

// Covers the whole memory, including what lies beyond a reduced picture, and remembers the colour
// for GetFillColor.
void Image::Fill(ColorAPremul color)
{
    mFillColor = color;
    ColorAPremul* p = GetColors();
    std::fill(p, p + mPixelCount, color);
}

void Image::FillBox(const BoundingBox<int>& box, ColorAPremul color)
{
    // Box corners are inclusive, hence the -1 here and the + 1 at the end of each row fill.
    const BoundingBox<int> b = box.Intersected(BoundingBox<int>(0, 0, mWidth - 1, mHeight - 1));
    if (b.IsEmpty())
        return;
    ColorAPremul* p = GetColors();
    for (int y = b.y0; y <= b.y1; ++y) {
        ColorAPremul* row = p + std::size_t(y) * mWidth;
        std::fill(row + b.x0, row + b.x1 + 1, color);
    }
}

void Image::FillCheckerboard(int cell, ColorAPremul odd, ColorAPremul even)
{
    // A cell of 0 would divide by zero below.
    if (cell < 1)
        return;
    // No single colour describes the pattern, so the remembered fill colour is reset.
    mFillColor = ColorAPremul();
    ColorAPremul* p = GetColors();
    for (int y = 0; y < mHeight; ++y)
        for (int x = 0; x < mWidth; ++x)
            p[std::size_t(y) * mWidth + x] = ((x / cell + y / cell) % 2) ? odd : even;
}

// Bresenham's algorithm with both ends included. From (0,0) to (3,1) it sets (0,0), (1,0), (2,1)
// and (3,1). Points outside the picture are walked but not written, so the visible part keeps the
// slope of the full line.
void Image::DrawLine(int x0, int y0, int x1, int y1, ColorAPremul color)
{
    ColorAPremul* p = GetColors();
    const int dx = std::abs(x1 - x0);
    const int dy = std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1;
    const int sy = y0 < y1 ? 1 : -1;
    int err = dx - dy;
    for (;;) {
        if (x0 >= 0 && x0 < mWidth && y0 >= 0 && y0 < mHeight)
            p[std::size_t(y0) * mWidth + x0] = color;
        if (x0 == x1 && y0 == y1)
            break;
        // Both tests use the error from before this step, so x and y may advance together on a
        // diagonal.
        const int e2 = 2 * err;
        if (e2 > -dy) {
            err -= dy;
            x0 += sx;
        }
        if (e2 < dx) {
            err += dx;
            y0 += sy;
        }
    }
}

void Image::DrawRect(int x, int y, int width, int height, ColorAPremul color)
{
    const int xr = x + width - 1;
    const int yb = y + height - 1;
    DrawLine(x, y, xr, y, color);
    DrawLine(xr, y, xr, yb, color);
    DrawLine(xr, yb, x, yb, color);
    DrawLine(x, yb, x, y, color);
}

// Copies in memory order and leaves sizes, factors and opacity alone, so rows line up only when
// both images have the same width.
void Image::CopyFrom(const Image& source)
{
    if (&source == this)
        return;
    const std::size_t count = std::size_t(std::min(mPixelCount, source.mPixelCount));
    // Empty images have null pixels, which memcpy must not be given.
    if (count)
        std::memcpy(mpPixels, source.mpPixels, count * 4);
    mFillColor = source.mFillColor;
}

namespace {

// Copies a run of n pixels when both ends lie inside both memories.
inline void copy_run(unsigned char* dst, std::int64_t dstCount, std::int64_t dstIndex,
                     const unsigned char* src, std::int64_t srcCount, std::int64_t srcIndex, std::int64_t n)
{
    // A run that does not fit is dropped whole, not trimmed. The full sizes alone do not prove
    // that it fits: an image read from a stream may hold only its reduced picture.
    if (n <= 0 || dstIndex < 0 || srcIndex < 0 || dstIndex + n > dstCount || srcIndex + n > srcCount)
        return;
    // Source and destination may be the same image, so a run may overlap itself.
    std::memmove(dst + dstIndex * 4, src + srcIndex * 4, std::size_t(n) * 4);
}

} // namespace

void Image::CopyBox(const Image& source, const BoundingBox<int>& box)
{
    CopyBoxFrom(source, box.x0, box.y0, box);
}

void Image::CopyBoxFrom(const Image& source, int sourceX, int sourceY, const BoundingBox<int>& box)
{
    if (box.IsEmpty())
        return;
    // Source pixel = destination pixel + offset; clip the box to both images (rows of full width).
    const std::int64_t ox = std::int64_t(sourceX) - box.x0;
    const std::int64_t oy = std::int64_t(sourceY) - box.y0;
    // The -ox term keeps the source column from going negative: box.x0 10 with sourceX -3 gives ox
    // -13, so copying starts at column 13, which reads source column 0.
    const std::int64_t x0 = std::max<std::int64_t>({box.x0, 0, -ox});
    const std::int64_t y0 = std::max<std::int64_t>({box.y0, 0, -oy});
    const std::int64_t x1 = std::min<std::int64_t>({box.x1, mFullWidth - 1, source.mFullWidth - 1 - ox});
    const std::int64_t y1 = std::min<std::int64_t>({box.y1, mFullHeight - 1, source.mFullHeight - 1 - oy});
    if (x0 > x1 || y0 > y1)
        return;
    for (std::int64_t y = y0; y <= y1; ++y)
        copy_run(mpPixels, mPixelCount, y * mFullWidth + x0, source.mpPixels, source.mPixelCount,
                 (y + oy) * source.mFullWidth + x0 + ox, x1 - x0 + 1);
}

// An index names the same memory position in both images, so it means the same pixel only when
// their widths agree.
void Image::CopyIndexed(const Image& source, const ImageOneFrame_PixelsIndicesIterator& pixels)
{
    ColorAPremul* dst = GetColors();
    const ColorAPremul* src = source.GetColors();
    pixels.ForEach([&](int i) { dst[i] = src[i]; }, std::min(mPixelCount, source.mPixelCount));
}

// Listeners stay with their image object and are not told of the exchange; the changed box and
// flag travel with the pixels.
void Image::Swap(Image& other) noexcept
{
    std::swap(mpPixels, other.mpPixels);
    std::swap(mPixelCount, other.mPixelCount);
    std::swap(mWidth, other.mWidth);
    std::swap(mHeight, other.mHeight);
    std::swap(mFullWidth, other.mFullWidth);
    std::swap(mFullHeight, other.mFullHeight);
    std::swap(mSampleFactor, other.mSampleFactor);
    std::swap(mOpacity, other.mOpacity);
    std::swap(mFillColor, other.mFillColor);
    std::swap(mChangedBox, other.mChangedBox);
    std::swap(mChanged, other.mChanged);
}

// Replaces the other image's list, dropping what was registered there.
void Image::CopyChangedCallbacksTo(Image& other) const
{
    if (&other == this)
        return;
    // The copy shares the registrations and starts with clear processing and blocked flags.
    other.mpChangedCallbacks = std::make_unique<ChangedCallbacks>(*mpChangedCallbacks);
}

BoundingBox<int> Image::GetContentBox() const
{
    // Starts inverted so that the first visible pixel sets all four sides. One such pixel at (2,1)
    // gives 2, 1, 2, 1; a fully transparent picture returns the starting values.
    BoundingBox<int> box(mFullWidth, mFullHeight, 0, 0);
    const ColorAPremul* p = GetColors();
    for (int y = 0; y < mHeight; ++y) {
        const ColorAPremul* row = p + std::size_t(y) * mWidth;
        for (int x = 0; x < mWidth; ++x) {
            if (row[x].a != 0) {
                box.x0 = std::min(box.x0, x);
                box.x1 = std::max(box.x1, x);
                box.y0 = std::min(box.y0, y);
                box.y1 = std::max(box.y1, y);
            }
        }
    }
    return box;
}

// Alpha alone decides. Only the current picture is examined, and an empty one counts as
// transparent.
bool Image::IsTransparent() const
{
    const ColorAPremul* p = GetColors();
    const std::size_t n = std::size_t(mWidth) * mHeight;
    for (std::size_t i = 0; i < n; ++i)
        if (p[i].a != 0)
            return false;
    return true;
}

// A box wholly outside the picture neither sets the flag nor runs callbacks.
void Image::NotifyChanged(BoundingBox<int> box)
{
    box.x0 = std::max(box.x0, 0);
    box.y0 = std::max(box.y0, 0);
    box.x1 = std::min(box.x1, mWidth - 1);
    box.y1 = std::min(box.y1, mHeight - 1);
    if (box.y1 < box.y0 || box.x1 < box.x0)
        return;
    if (mChangedBox.IsEmpty())
        mChangedBox = box;
    else
        mChangedBox.Add(box);
    mChanged = true;
    // Runs last, so the changed box and flag are already up to date. Listeners get this clipped
    // box, not the accumulated one.
    mpChangedCallbacks->Process("", box);
}

void Image::ResetChangedBox()
{
    mChangedBox = BoundingBox<int>();
    mChanged = false;
}

void Image::AddChangedCallback(QThread* thread, const ChangedFunction& function, bool callNow)
{
    const BoundingBox<int> whole(0, 0, mWidth - 1, mHeight - 1);
    mpChangedCallbacks->AddAndExecute("", thread, ChangedCallbacks::Function(function), callNow, whole);
}

// Runs over the whole memory and truncates, so it loses precision: 200 at alpha 128 becomes 100,
// and UnpremultiplyAlpha brings back 199.
void Image::PremultiplyAlpha()
{
    unsigned char* p = mpPixels;
    for (std::int64_t i = 0; i < mPixelCount; ++i, p += 4) {
        const float k = float(p[3]) * 0.003921569f;
        for (int c = 2; c >= 0; --c)
            p[c] = static_cast<unsigned char>(std::min(float(p[c]) * k, 255.0f));
    }
}

void Image::UnpremultiplyAlpha()
{
    unsigned char* p = mpPixels;
    for (std::int64_t i = 0; i < mPixelCount; ++i, p += 4) {
        // Alpha 0 would divide by zero and leaves no colour to recover, so the bytes stay as they
        // are.
        if (p[3] == 0)
            continue;
        // Just below 255: an opaque 255 comes back as 254, as stored files expect.
        const float k = 254.99998f / float(p[3]);
        // A colour byte above its alpha would overshoot: 200 at alpha 100 gives about 510, capped
        // to 255.
        for (int c = 2; c >= 0; --c)
            p[c] = static_cast<unsigned char>(std::min(float(p[c]) * k, 255.0f));
    }
}

// The order and types here must match ReadFromStream.
void Image::WriteToStream(QDataStream& stream) const
{
    stream << qint32(mWidth) << qint32(mHeight) << qint32(mFullWidth) << qint32(mFullHeight);
    stream << mSampleFactor << mOpacity;
    stream << QVariant(QByteArray(reinterpret_cast<const char*>(&mFillColor), 4));
    // fromRawData wraps the pixels without copying them, which is enough because the array lives
    // only for this statement. The pixel limit keeps the byte count within an int.
    stream << QVariant(QByteArray::fromRawData(reinterpret_cast<const char*>(mpPixels), int(GetByteCount())));
}

void Image::ReadFromStream(QDataStream& stream)
{
    // Everything goes into locals first; the image changes only when the whole record is sound.
    qint32 width = 0, height = 0, fullWidth = 0, fullHeight = 0;
    float sampleFactor = 1.0f, opacity = 1.0f;
    QVariant fillVariant, pixelsVariant;
    stream >> width >> height >> fullWidth >> fullHeight;
    stream >> sampleFactor >> opacity;
    stream >> fillVariant >> pixelsVariant;
    if (stream.status() != QDataStream::Ok)
        return;

    const auto damaged = [&stream] { stream.setStatus(QDataStream::ReadCorruptData); };
    // Besides limiting the memory, this keeps the picture within the full sizes, so the products
    // below stay in range.
    if (width < 0 || height < 0 || fullWidth < 0 || fullHeight < 0 || width > fullWidth ||
        height > fullHeight || std::int64_t(fullWidth) * fullHeight > kMaxPixelCount)
        return damaged();

    // A fill entry of another type is tolerated and keeps the present colour, unlike a byte array
    // that is too short.
    ColorAPremul fill = mFillColor;
    if (fillVariant.userType() == QMetaType::QByteArray) {
        const QByteArray bytes = fillVariant.toByteArray();
        if (bytes.size() < 4)
            return damaged();
        std::memcpy(&fill, bytes.constData(), 4);
    }

    if (pixelsVariant.userType() != QMetaType::QByteArray)
        return damaged();
    const QByteArray pixels = pixelsVariant.toByteArray();
    const std::int64_t picture = std::int64_t(width) * height;
    const std::int64_t full = std::int64_t(fullWidth) * fullHeight;
    // The writer stores the whole memory, which is the full size at a sample factor other than 1.
    std::int64_t count;
    // A 50 x 40 picture with full size 100 x 80 may come with 16000 or 32000 bytes; other lengths
    // are refused.
    if (pixels.size() == picture * 4)
        count = picture;
    else if (pixels.size() == full * 4)
        count = full;
    else
        return damaged();

    // Allocated before the first field is assigned, because it may throw. An equal pixel count
    // reuses the present block.
    PixelsPtr memory;
    if (count != mPixelCount)
        memory = AllocatePixels(count);

    mWidth = width;
    mHeight = height;
    mFullWidth = fullWidth;
    mFullHeight = fullHeight;
    mSampleFactor = sampleFactor;
    mOpacity = opacity;
    mFillColor = fill;
    if (count != mPixelCount) {
        FreePixels(mpPixels);
        mpPixels = memory.release();
        mPixelCount = int(count);
    }
    // The changed box and callbacks are not touched by reading; the caller reports the new
    // content.
    if (count)
        std::memcpy(mpPixels, pixels.constData(), std::size_t(count) * 4);
}

// Prints each pixel as red, green, blue, alpha, though memory holds blue first.
std::ostream& operator<<(std::ostream& os, const Image& image)
{
    os << "Image[" << image.GetWidth() << ", " << image.GetHeight() << "]" << std::endl;
    const unsigned char* p = image.GetPixels();
    for (int y = 0; y < image.GetHeight(); ++y) {
        os << "  [" << y << "]:";
        for (int x = 0; x < image.GetWidth(); ++x) {
            const unsigned char* q = p + (std::size_t(y) * image.GetWidth() + x) * 4;
            os << " "
               << "(" << std::setw(3) << int(q[2]) << "," << std::setw(3) << int(q[1]) << "," << std::setw(3)
               << int(q[0]) << "," << std::setw(3) << int(q[3]) << ")"
               << "'";
        }
        os << std::endl;
    }
    return os;
}

// If construction throws, the old image stays. Otherwise pointers taken from Get earlier become
// invalid, and the new image starts without change callbacks.
void ImageHolder::Reset(int width, int height)
{
    auto image = std::make_unique<Image>(width, height);
    mpImage.swap(image);
}
