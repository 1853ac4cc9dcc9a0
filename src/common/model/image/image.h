#pragma once

#include "core/bounding_box.h"
#include "core/callbacks.h"
#include "core/color_a.h"
#include "model/image/color_mix_mode.h"

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>

class QDataStream;
class QThread;
class ImageOneFrame_PixelsIndicesIterator;

// Pixel memory is the little-endian form of 0xAARRGGBB, which is QImage's ARGB32 premultiplied only on
// such hosts.
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "pixel byte order assumes a little-endian host");

// A premultiplied 8-bit BGRA pixel buffer with a changed box and change callbacks.
// Pixel (x, y) is pixel y * width + x; rows have no gaps. The owner serialises access to pixels and sizes;
// only the callback list has a lock of its own.
class Image {
public:
    using ChangedCallbacks = Callbacks_Impl<(CallbacksMode)2, BoundingBox<int> const>;
    using ChangedFunction = std::function<void(const BoundingBox<int>&)>;

    // The largest pixel count an image takes: its byte count must fit an int32.
    static constexpr std::int64_t kMaxPixelCount = INT32_MAX / 4;

    Image();
    Image(int width, int height);
    // Same sizes and factors, zeroed pixels, shared change callbacks; pixels are copied with CopyFrom.
    Image(const Image& other);
    Image(Image&& other) noexcept;
    Image& operator=(Image&& other) noexcept;
    Image& operator=(const Image&) = delete;
    virtual ~Image();

    static int GetQImageFormat() { return 6; }  // QImage::Format_ARGB32_Premultiplied
    static int GetGLFormat() { return 0x80E1; } // GL_BGRA
    static int GetGLType() { return 0x1401; }   // GL_UNSIGNED_BYTE

    // Fresh transparent pixels at the new size, sample factor 1, empty changed box; reports the whole image.
    // Throws std::bad_alloc (and keeps the image as it was) when the memory cannot be had or the size is
    // negative or too large.
    void Resize(int width, int height);

    // None of the writes below reports a change: the caller calls NotifyChanged.
    void Fill(ColorAPremul color);
    void FillBox(const BoundingBox<int>& box, ColorAPremul color);
    void FillCheckerboard(int cell, ColorAPremul odd, ColorAPremul even);
    void DrawLine(int x0, int y0, int x1, int y1, ColorAPremul color);
    void DrawRect(int x, int y, int width, int height, ColorAPremul color);

    void CopyFrom(const Image& source);
    void CopyBox(const Image& source, const BoundingBox<int>& box);
    void CopyBoxFrom(const Image& source, int sourceX, int sourceY, const BoundingBox<int>& box);
    void CopyIndexed(const Image& source, const ImageOneFrame_PixelsIndicesIterator& pixels);
    // Exchanges everything but the change callbacks.
    void Swap(Image& other) noexcept;
    void CopyChangedCallbacksTo(Image& other) const;

    BoundingBox<int> GetContentBox() const;
    bool IsTransparent() const;

    void NotifyChanged(BoundingBox<int> box);
    void ResetChangedBox();
    void AddChangedCallback(QThread* thread, const ChangedFunction& function, bool callNow);

    // Blending (implemented with the blend kernels).
    void Blend(const Image* source, ColorMixMode::Enum mode, const BoundingBox<int>& box);
    void BlendIndexed(const Image* source, ColorMixMode::Enum mode,
                      const ImageOneFrame_PixelsIndicesIterator* pixels);

    void PremultiplyAlpha();
    void UnpremultiplyAlpha();

    void WriteToStream(QDataStream& stream) const;
    // Reads what WriteToStream wrote. A short, damaged or inconsistent record changes nothing and sets
    // the stream's status to QDataStream::ReadCorruptData (unless it already reports an error).
    void ReadFromStream(QDataStream& stream);

    unsigned char* GetPixels() { return mpPixels; }
    const unsigned char* GetPixels() const { return mpPixels; }
    ColorAPremul* GetColors() { return reinterpret_cast<ColorAPremul*>(mpPixels); }
    const ColorAPremul* GetColors() const { return reinterpret_cast<const ColorAPremul*>(mpPixels); }
    int GetPixelCount() const { return mPixelCount; }
    std::size_t GetByteCount() const { return std::size_t(mPixelCount) * 4; }
    int GetWidth() const { return mWidth; }
    int GetHeight() const { return mHeight; }
    int GetFullWidth() const { return mFullWidth; }
    int GetFullHeight() const { return mFullHeight; }
    float GetSampleFactor() const { return mSampleFactor; }
    // Width and height become the full sizes times 1 / factor, truncated; the memory stays as it is.
    void SetSampleFactor(float factor);
    float GetOpacity() const { return mOpacity; }
    void SetOpacity(float opacity) { mOpacity = opacity; }
    ColorAPremul GetFillColor() const { return mFillColor; }
    const BoundingBox<int>& GetChangedBox() const { return mChangedBox; }
    bool IsChanged() const { return mChanged; }
    ChangedCallbacks& GetChangedCallbacks() const { return *mpChangedCallbacks; }

private:
    // Pixel memory aligned to 32 bytes, zeroed, freed with FreePixels.
    struct PixelsDeleter {
        void operator()(unsigned char* p) const;
    };
    using PixelsPtr = std::unique_ptr<unsigned char, PixelsDeleter>;
    static PixelsPtr AllocatePixels(std::int64_t count);
    static void FreePixels(unsigned char* p) noexcept;
    static void CheckSize(std::int64_t width, std::int64_t height);

    unsigned char* mpPixels = nullptr;
    int mPixelCount = 0;
    int mWidth = 0;
    int mHeight = 0;
    int mFullWidth = 0;
    int mFullHeight = 0;
    float mSampleFactor = 1.0f;
    float mOpacity = 1.0f;
    ColorAPremul mFillColor;
    BoundingBox<int> mChangedBox;
    bool mChanged = false;
    std::unique_ptr<ChangedCallbacks> mpChangedCallbacks;
};

std::ostream& operator<<(std::ostream& os, const Image& image);

// Owns at most one heap image.
class ImageHolder {
public:
    ImageHolder() = default;
    // Makes the new image first, then drops the old one.
    void Reset(int width, int height);
    Image* Get() const { return mpImage.get(); }
    Image* operator->() const { return mpImage.get(); }
    explicit operator bool() const { return bool(mpImage); }

private:
    std::unique_ptr<Image> mpImage;
};
