#pragma once

#include "actions/action.h"

#include <cstddef>
#include <vector>

class LayerCorona;
class LayerManager;

// A corona layer's whole picture with the count of renders behind it: what a corona record puts back.
// Kept run-length coded against transparency (where the corona does not reach) or as it is, whichever
// is shorter.
struct CoronaPicture {
    std::vector<unsigned char> bytes;
    bool coded = false;
    int iterations = 0;
    int width = 0;
    int height = 0;
    bool operator==(const CoronaPicture& o) const { return coded == o.coded && bytes == o.bytes; }

    // The layer's picture as it is now; false, keeping nothing, when it has no sound picture. Throws
    // std::bad_alloc, keeping nothing.
    bool Keep(const LayerCorona& layer);
    // Puts the picture back as one from elsewhere, with its count, and drops a render the fields asked
    // for before or one still running (it stands for a picture this replaces). Throws a std::exception with
    // the user's text when the layer has changed its size or the picture is damaged; the layer is then left
    // as it is.
    void Put(LayerCorona& layer) const;
    void Release();
};

// The undo record of a corona brush stroke: the corona layer's whole picture as the press found it and as
// the stroke left it, with the count of renders behind each. A corona picture also changes between strokes
// (its fields render again after an edit, or on another frame of the timeline), so the record puts a
// picture back whole rather than a difference: its undo gives the picture from before the press whatever
// was rendered since, and its redo the stroke's. A picture is kept run-length coded against transparency
// (where the corona does not reach) or as it is, whichever is shorter. Its kind is the bitmap stroke's: a
// corona layer's picture is a bitmap, and the step is "Stroke".
class ActionBrushStrokeCorona : public Action {
public:
    ActionBrushStrokeCorona(int layerId, LayerManager* layerManager);
    ~ActionBrushStrokeCorona() override;

    // Keeps the layer's picture as it is now as the one before. False, keeping nothing, when the layer is
    // gone or is no corona layer. Throws std::bad_alloc when memory cannot be obtained after freeing old
    // undo steps. A picture a render of the fields has not finished yet (or is asked to draw afresh) is
    // not kept: the picture before is that render finished, which the undo renders from the start.
    bool TakeBefore();
    // Keeps the picture as the stroke left it. Keeps nothing, and then has no changes, when nothing was
    // taken before or the layer has gone, or when its picture changed its size meanwhile (LostChanges says
    // so). Throws std::bad_alloc as TakeBefore, keeping nothing.
    void Finish();
    // True when Finish found the stroke's picture but no sound picture before it, and so kept nothing.
    bool LostChanges() const { return mLost; }

    // Throw a std::exception with the user's text when the layer has gone, has changed its size since the
    // record, or the kept picture is damaged; the picture is then left as it is.
    void Undo() override;
    void Redo() override;
    TAVRINE_ACTION_FIXED_SLOTS(ActionType::ACTION_BRUSH_STROKE_BITMAP)
    // A stroke that left the picture as it found it is no step.
    bool HasChanges() const override { return mChanged; }
    // Bytes of the pictures kept.
    std::size_t GetDataSize() const override;
    int GetRecordLayerId() const { return mLayerId; }
    // Whether the picture before (or after) is kept run-length coded rather than as it is.
    bool IsPictureCoded(bool before) const { return (before ? mBefore : mAfter).coded; }

private:
    using Picture = CoronaPicture;
    // The layer's picture into `picture`; false when there is no corona layer of that id.
    bool Keep(Picture& picture);
    void Put(const Picture& picture);

    LayerManager* mpLayerManager;
    int mLayerId;
    // The layer image's size at the press: the pictures are of that size.
    int mWidth = 0;
    int mHeight = 0;
    Picture mBefore;
    Picture mAfter;
    bool mTaken = false;
    bool mRenderBefore = false;
    bool mChanged = false;
    bool mLost = false;
};
