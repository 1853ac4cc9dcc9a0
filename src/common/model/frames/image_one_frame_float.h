#pragma once

#include "core/color_a.h"
#include "model/frames/image_one_frame.h"

#include <cstdint>
#include <memory>
#include <vector>

// One float intensity per frame pixel, coloured only when the frame is drawn: the intensity, scaled
// against a running level, picks an entry of a 3200-entry colour strip and an opacity from the alpha
// table. The buffer has a one-pixel border on every side.
class ImageOneFrameFloat : public ImageOneFrame {
public:
    static constexpr int kStripLength = 3200;

    struct PassResult {
        double sum = 0.0;
        std::int64_t count = 0;
    };
    // One entry of the 16-bit drawing, unpremultiplied.
    struct Color16 {
        std::uint16_t r, g, b, a;
    };

    ImageOneFrameFloat(int width, int height, Palette* palette);
    ~ImageOneFrameFloat() override;

    // Throws std::bad_array_new_length for a negative size or one above the array limit, std::bad_alloc
    // when memory runs out; either way the frame keeps its old buffer and sizes.
    void Allocate(int width, int height) override;
    void Reset() override {}
    BoundingBox<int> Render(Image* image, int drawMode) override;
    // Colours the buffer into image, which must have the frame's size; drawMode is not used here.
    void DrawOnImage(Image* image, int drawMode, float opacity, float alphaResponse, float rampRange,
                     bool refreshLevel) override;
    BoundingBox<int> GetPixelsBoundingBox() override;
    void DumpToFile(const QString& fileName) override;
    // Colours the buffer at 16 bits per channel into GetBuffer16(); always refreshes the level first.
    void DrawFrame16(float alphaResponse, float rampRange, QString name) override;
    void Clear() override;
    const int* GetPixelsIndices() const override { return nullptr; }

    void ResetLevel();
    void ApplySqrtCurve();
    // Rebuilds the frame's own strip as a ramp from the background colour to a contrasting grey.
    void SetBgColor(ColorA<unsigned char> bgColor);

    float* GetBuffer() { return mpBuffer; }
    const float* GetBuffer() const { return mpBuffer; }
    int GetBufferWidth() const { return mBufferWidth; }
    int GetBufferHeight() const { return mBufferHeight; }
    float GetLevel() const { return mLevel; }
    void SetLevel(float level) { mLevel = level; }
    bool IsBordered() const { return mBordered; }
    void SetBordered(bool bordered) { mBordered = bordered; }
    bool HasOpaqueBackground() const { return mOpaqueBackground; }
    void SetOpaqueBackground(bool opaque) { mOpaqueBackground = opaque; }
    const std::vector<ColorA<unsigned char>>& GetColorStrip() const { return mColorStrip; }
    // Width x height entries after DrawFrame16.
    const std::vector<Color16>& GetBuffer16() const { return mBuffer16; }

    // The passes over the frame rows, split into one contiguous block per thread. Strips hold at least
    // kStripLength entries. The colour passes return the sum and count of every 32nd value of each
    // thread's block (its first value, its 33rd, ...), SumPass of all values.
    template <bool Bordered> PassResult SumPass(int threads) const;
    template <bool Bordered, bool CheckOpaqueBackground>
    PassResult ColorPass8(float indexScale, float alphaMultiplier, float alphaOffset, float opacity,
                          const ColorA<unsigned char>* strip,
                          ColorA<unsigned char, std::integral_constant<bool, true>>* destination,
                          int threads) const;
    template <bool Bordered>
    PassResult ColorPass16(float indexScale, float alphaMultiplier, float alphaOffset,
                           const ColorA<unsigned char>* strip, Color16* destination, int threads) const;

    template <bool ToBuffer16, bool Bordered, bool CheckOpaqueBackground>
    void DrawOnImage_Impl(Image* image, float opacity, float alphaResponse, float rampRange,
                          bool refreshLevel, QString name);

private:
    // The palette's strip, padded to kStripLength with its last entry when it is shorter.
    const ColorA<unsigned char>* PaletteStrip(std::vector<ColorA<unsigned char>>& padded) const;
    void FoldTilingBorder();

    float* mpBuffer = nullptr;
    std::unique_ptr<float[]> mBuffer;
    float mLevel = 0.1f;
    int mBufferWidth = 0;
    int mBufferHeight = 0;
    bool mBordered = true;
    bool mOpaqueBackground = false;
    std::vector<ColorA<unsigned char>> mColorStrip;
    std::vector<Color16> mBuffer16;
};
