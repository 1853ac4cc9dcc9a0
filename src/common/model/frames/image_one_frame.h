#pragma once

#include "core/bounding_box.h"

#include <QString>

#include <atomic>
#include <climits>
#include <memory>

class Image;
class Palette;

// How the Vorle rendering reads a frame's touched pixels: SINGLE_COLOR gives every listed pixel the
// frame's colour weighted by its hit count; the other values take each entry's own colour record.
struct ImageOneFrameMixMode {
    enum Enum {
        DEFAULT = 0,
        COLOR_RECORDS = 1,
        SINGLE_COLOR = 2,
    };
    static const char* ToString(int mode);
};

// The buffer in which a brush collects one frame of drawing before it is put onto an image. The base
// keeps what every kind shares: sizes, frame box, mix mode, the touched-pixel count, the tiling flag,
// the palette, the alpha table and the corona palette.
class ImageOneFrame {
public:
    static constexpr int kAlphaTableSize = 100000;
    static constexpr int kCoronaPaletteSize = 3200;

    // Builds the alpha table; the derived constructor sizes the frame through Allocate.
    ImageOneFrame(int width, int height, Palette* palette);
    virtual ~ImageOneFrame();
    ImageOneFrame(const ImageOneFrame&) = delete;
    ImageOneFrame& operator=(const ImageOneFrame&) = delete;

    // Sets the sizes, mix mode 0, scale 1 and a new zeroed corona palette; keeps the touched-pixel
    // count, frame box and tiling flag. Throws std::bad_alloc and then leaves the frame as it was.
    virtual void Allocate(int width, int height);
    virtual void Reset() = 0;
    virtual BoundingBox<int> Render(Image* image, int drawMode) = 0;
    virtual void DrawOnImage(Image* image, int drawMode, float opacity, float alphaResponse, float rampRange,
                             bool refreshLevel) = 0;
    virtual BoundingBox<int> GetPixelsBoundingBox() = 0;
    virtual void DumpToFile(const QString& fileName) = 0;
    virtual void DrawFrame16(float alphaResponse, float rampRange, QString name) = 0;
    virtual void Clear() = 0;
    // The touched-pixel list (entry 0 first), or null for a kind without one.
    virtual const int* GetPixelsIndices() const = 0;

    // Starts a frame: empties the touched-pixel list and stores the mode.
    void SetMixMode(ImageOneFrameMixMode::Enum mode);
    ImageOneFrameMixMode::Enum GetMixMode() const { return mMixMode; }
    void SetFrameBox(BoundingBox<int> box);
    const BoundingBox<int>& GetFrameBox() const { return mFrameBox; }
    int GetFrameWidth() const { return mFrameWidth; }
    int GetFrameHeight() const { return mFrameHeight; }
    // Rebuilds the corona palette from the palette's strip; nothing before the first Allocate.
    void UpdateCoronaPalette();

    int GetWidth() const { return mWidth; }
    int GetHeight() const { return mHeight; }
    float GetScale() const { return mScale; }
    // The used length of the touched-pixel list (1 for an empty list), never beyond its capacity.
    int GetPixelsIndicesCount() const;
    const float* GetAlphaTable() const { return mpAlphaTable; }
    // The table every frame starts with, for readers of opacities that have no frame of their own.
    static const float* StandardAlphaTable();
    // kCoronaPaletteSize entries of blue, green, red; null before the first Allocate.
    const unsigned char* GetCoronaPalette() const { return mCoronaPalette.get(); }
    Palette* GetPalette() const { return mpPalette; }

    // Written directly by the tiling action.
    bool mTiling = false;

protected:
    int mWidth = 0;
    int mHeight = 0;
    // Index of the next free slot of the touched-pixel list; slot 0 is never used. Writers take slots
    // with a fetch-and-add.
    std::atomic<int> mPixelsIndicesCount{1};
    // Slots a kind's list holds; the count may run past it when writers overflow the list.
    int mPixelsIndicesCapacity = INT_MAX;
    int mAllocWidth = 0;
    int mAllocHeight = 0;
    float mScale = 1.0f;
    BoundingBox<int> mFrameBox;
    int mFrameWidth = 0;
    int mFrameHeight = 0;
    ImageOneFrameMixMode::Enum mMixMode = ImageOneFrameMixMode::DEFAULT;
    Palette* mpPalette = nullptr;
    float* mpAlphaTable = nullptr;
    std::unique_ptr<float[]> mAlphaTable;
    std::unique_ptr<unsigned char[]> mCoronaPalette;
};
