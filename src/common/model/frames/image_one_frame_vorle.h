#pragma once

#include "core/zeroed_array.h"
#include "model/frames/image_one_frame.h"

#include <atomic>
#include <cstdint>
#include <memory>

// The frame of the Vorle brush: hit counts of the touched pixels, the touched-pixel list and a colour
// record per list entry, rendered into a layer image in one of three draw modes (0 mix, 1 glow,
// 2 paint; any other value writes black).
class ImageOneFrameVorle : public ImageOneFrame {
public:
    // The list and the records hold this many entries whatever the frame size; slot 0 is never used.
    static constexpr int kCapacity = 2100000;
    static constexpr int kDabSize = 64;

    // Four sums per list entry: the weight (hit count), then the channel bytes 2, 1 and 0.
    struct ColorRecord {
        std::uint32_t weight;
        std::uint32_t sum2;
        std::uint32_t sum1;
        std::uint32_t sum0;
    };

    ImageOneFrameVorle(int width, int height, Palette* palette);
    ~ImageOneFrameVorle() override;

    // Throws std::bad_array_new_length for a negative size or one above the array limit, std::bad_alloc
    // when memory runs out; either way the frame keeps its old buffers.
    void Allocate(int width, int height) override;
    void Reset() override {}
    // Renders the listed pixels into image (of the frame's size), resets their hit counts, reports the
    // changed box widened by 10 to the image and returns it.
    BoundingBox<int> Render(Image* image, int drawMode) override;
    void DrawOnImage(Image* image, int drawMode, float opacity, float alphaResponse, float rampRange,
                     bool refreshLevel) override;
    BoundingBox<int> GetPixelsBoundingBox() override;
    void DumpToFile(const QString& fileName) override;
    void DrawFrame16(float, float, QString) override {}
    void Clear() override;
    const int* GetPixelsIndices() const override { return mpPixelsIndices; }

    // Writers, safe from parallel threads. A list that is full drops further pixels (counted, with one
    // warning line) instead of writing past its end.
    // Mix mode SINGLE_COLOR: lists the pixel when its count reads 0, then counts one hit.
    void AddHit(int pixelIndex);
    // Other mix modes: lists the pixel with its own colour record; returns the slot or -1 when full.
    int AppendPixel(int pixelIndex, const ColorRecord& record);
    // Weight-only fills: the pixel's cell holds its summed weight (saturating). The cell is claimed with
    // a compare-and-swap from 0, so a pixel is listed once however many threads reach it together.
    void AddWeight(int pixelIndex, std::uint32_t weight);
    // Colour fills (one thread per frame): the cell holds the pixel's entry number and repeated hits
    // add into that entry's four sums (saturating). False when the list is full.
    bool AccumulateColour(int pixelIndex, std::uint32_t weight, const unsigned char rgb[3]);
    std::int64_t GetDroppedCount() const { return mDropped.load(); }

    std::uint32_t* GetHitCounts() { return mpHitCounts; }
    const std::uint32_t* GetHitCounts() const { return mpHitCounts; }
    ColorRecord* GetColorRecords() { return mpColorRecords; }
    const std::int32_t* GetDabWeights() const { return mpDabWeights; }

    std::int32_t mIntensity = 1;
    bool mAbsoluteIntensity = false;
    bool mPercentIntensity = false;
    unsigned char mColor[3] = {0, 0, 0}; // channel bytes 0, 1, 2

private:
    int TakeSlot();
    float Divisor() const;

    std::uint32_t* mpHitCounts = nullptr;
    int* mpPixelsIndices = nullptr;
    ColorRecord* mpColorRecords = nullptr;
    std::int32_t* mpDabWeights = nullptr;
    ZeroedArray<std::uint32_t> mHitCounts;
    // Zeroed by the system (calloc): the lists are some 40 MB whatever the frame's size, and a stroke
    // writes only the slots it takes.
    ZeroedArray<int> mPixelsIndices;
    ZeroedArray<ColorRecord> mColorRecords;
    std::unique_ptr<std::int32_t[]> mDabWeights;
    std::atomic<std::int64_t> mDropped{0};
};
