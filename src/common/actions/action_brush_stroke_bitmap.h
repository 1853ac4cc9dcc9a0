#pragma once

#include "actions/action.h"
#include "core/bounding_box.h"
#include "core/color_a.h"

#include <functional>
#include <memory>
#include <vector>

class Image;
class LayerManager;

// The one program-wide copy of the current bitmap layer's pixels from before the running change. The
// painter refreshes it between strokes; a bitmap record takes its before pixels from it.
class BitmapSnapshot {
public:
    static BitmapSnapshot& Instance();

    void Resize(int width, int height);
    // Every copy takes the whole source when the sizes differ (the snapshot is resized first).
    void CopyFromWhole(const Image* source);
    void CopyFrom(const Image* source, BoundingBox<int> box);
    Image* GetImage() const { return mpImage.get(); }

private:
    BitmapSnapshot();
    // True when the sizes differed and the whole source was taken.
    bool MatchSize(const Image* source);

    std::unique_ptr<Image> mpImage;
};

// The undo record of a change to a bitmap layer's pixels: per-channel differences to the snapshot and
// a sign bit per channel over a rectangle, run-length coded unless the raw form is shorter.
class ActionBrushStrokeBitmap : public Action {
public:
    using Color = ColorA<unsigned char, std::integral_constant<bool, false>>;
    // 0 a stroke or a whole-layer change, 1 the layer was cleared, 2 a stroke of the fill tool.
    ActionBrushStrokeBitmap(int layerId, LayerManager* layerManager, int kind,
                            const std::vector<Color>& colors);
    ~ActionBrushStrokeBitmap() override;

    // Grows the recorded rectangle (layer image pixels); an empty box is ignored.
    void AddBoundingBox(BoundingBox<int> box);
    // Codes the change of the rectangle from the snapshot to the layer. Stores nothing (and then has no
    // changes) when the layer is gone, is no bitmap layer, or does not match the rectangle or the
    // snapshot's size. Throws std::bad_alloc when memory cannot be obtained after freeing old undo steps.
    void Finish();
    // Throws std::runtime_error when the layer has gone or changed its size since the record.
    void ApplyDifferences(bool redo);

    void Undo() override { ApplyDifferences(false); }
    void Redo() override { ApplyDifferences(true); }
    TAVRINE_ACTION_FIXED_SLOTS(ActionType::ACTION_BRUSH_STROKE_BITMAP)
    // Folds only a following record that changes no pixel (it is then dropped); any real change, on any
    // layer, stays an entry of its own.
    bool CanMerge(const Action* other) const override;
    bool HasChanges() const override { return !mBoundingBox.IsEmpty(); }
    // True when Finish found paint to record but no sound state before it, and so stored nothing.
    bool LostChanges() const { return mLost; }

    // True when the stored data changes no pixel.
    bool ChangesNoPixel() const;
    // Called at the start of every attempt of Finish; tests make it throw std::bad_alloc.
    static void SetFinishHookForTest(std::function<void()> hook);

    // Bytes held by the record's streams.
    std::size_t GetDataSize() const override;

    const BoundingBox<int>& GetBoundingBox() const { return mBoundingBox; }
    int GetRecordLayerId() const { return mLayerId; }
    // The kinds: 0 a stroke, 1 a cleared layer, and the Layer menu's filters.
    static constexpr int kBlurKind = 2;
    static constexpr int kGlowKind = 3;
    int GetKind() const { return mKind; }
    int GetStepNameKind() const override;
    const std::vector<Color>& GetColors() const { return mColors; }
    bool IsStoredRaw() const { return mStoredRaw; }
    const std::vector<unsigned char>& GetSigns() const { return mSigns; }
    const std::vector<unsigned char>& GetDifferences() const { return mDifferences; }
    const std::vector<unsigned char>& GetCompressed() const { return mCompressed; }

private:
    LayerManager* mpLayerManager;
    int mLayerId;
    std::vector<unsigned char> mDifferences;
    std::vector<unsigned char> mSigns;
    std::vector<unsigned char> mCompressed;
    BoundingBox<int> mBoundingBox;
    bool mLost = false;
    bool mStoredRaw = false;
    unsigned char mFillValue[4] = {0, 0, 0, 0};
    std::vector<Color> mColors;
    int mKind;
    // The layer image's size when the record was made: differences apply only to that geometry.
    int mImageWidth = 0;
    int mImageHeight = 0;
};
