/*
 * Records what a change did to a bitmap layer's pixels and plays it back in either direction. The
 * caller gathers the touched rectangle, then Finish codes the difference between the program-wide
 * snapshot and the layer, keeping the run-length stream or the raw differences, whichever is
 * smaller. Undo and Redo both go through ApplyDifferences, which changes the layer and then brings
 * the snapshot up to date. The snapshot must therefore still hold the pixels from before the
 * change when Finish runs.
 */
#include "actions/action_brush_stroke_bitmap.h"

#include "core/user_messages.h"
#include "model/image/image.h"
#include "model/image/pixel_diff_codec.h"
#include "model/layers/layer_bitmap.h"
#include "model/layers/layer_manager.h"

#include <QCoreApplication>

#include <cstring>
#include <new>
#include <stdexcept>

namespace {

// The box's edges are inclusive, so x1 may be at most width - 1. The last condition makes sure
// that the storage really holds four bytes for each pixel of the stated size.
bool box_inside(const BoundingBox<int>& box, const Image& image)
{
    return !box.IsEmpty() && box.x0 >= 0 && box.y0 >= 0 && box.x1 < image.GetWidth() &&
           box.y1 < image.GetHeight() &&
           std::size_t(image.GetWidth()) * std::size_t(image.GetHeight()) * 4 <= image.GetByteCount();
}

void release(std::vector<unsigned char>& v)
{
    // Swapping with an empty temporary gives the storage back; clear() would keep the capacity,
    // which GetDataSize counts.
    std::vector<unsigned char>().swap(v);
}

// The length of the run-length stream of the box, without writing it: the background quad, then per
// run a mode byte and a count, and four bytes per pixel of a literal run. A pixel's difference quad
// is zero exactly when its bytes are equal.
std::size_t compressed_size(const unsigned char* before, const unsigned char* after, int width,
                            const BoundingBox<int>& box)
{
    std::size_t size = 4;
    // Matches neither mode, so the first pixel always opens a run. The mode is kept from row to
    // row, so a run goes on across the box's row ends. Two equal pixels followed by two changed
    // ones take 4 + 5 + 5 + 8 = 22 bytes, against 16 raw.
    int mode = -1;
    for (std::int64_t y = box.y0; y <= box.y1; ++y) {
        const std::size_t row = std::size_t(y * width + box.x0) * 4;
        const unsigned char* b = before + row;
        const unsigned char* a = after + row;
        for (std::int64_t x = 0; x < box.Width(); ++x) {
            const int m = std::memcmp(b + x * 4, a + x * 4, 4) == 0 ? 0 : 1;
            if (m != mode) {
                size += 5;
                mode = m;
            }
            if (m)
                size += 4;
        }
    }
    return size;
}

std::function<void()>& finish_hook()
{
    // A local static, so Finish and the setter share one hook that exists from its first use.
    static std::function<void()> hook;
    return hook;
}

} // namespace

// ------------------------------------------------------------------------------------------ snapshot

BitmapSnapshot::BitmapSnapshot() : mpImage(std::make_unique<Image>(0, 0)) {}

BitmapSnapshot& BitmapSnapshot::Instance()
{
    static BitmapSnapshot snapshot;
    return snapshot;
}

void BitmapSnapshot::Resize(int width, int height)
{
    mpImage->Resize(width, height);
}

bool BitmapSnapshot::MatchSize(const Image* source)
{
    // Equal sizes copy nothing here: false leaves the copying to the caller.
    if (mpImage->GetWidth() == source->GetWidth() && mpImage->GetHeight() == source->GetHeight())
        return false;
    mpImage->Resize(source->GetWidth(), source->GetHeight());
    mpImage->CopyFrom(*source);
    return true;
}

void BitmapSnapshot::CopyFromWhole(const Image* source)
{
    if (!source || MatchSize(source))
        return;
    mpImage->CopyBox(*source, BoundingBox<int>(0, 0, source->GetWidth() - 1, source->GetHeight() - 1));
}

void BitmapSnapshot::CopyFrom(const Image* source, BoundingBox<int> box)
{
    if (!source || MatchSize(source))
        return;
    mpImage->CopyBox(*source, box);
}

// ------------------------------------------------------------------------------------------ record

ActionBrushStrokeBitmap::ActionBrushStrokeBitmap(int layerId, LayerManager* layerManager, int kind,
                                                 const std::vector<Color>& colors)
    : Action(ActionType::ACTION_BRUSH_STROKE_BITMAP), mpLayerManager(layerManager), mLayerId(layerId),
      mColors(colors), mKind(kind)
{
}

ActionBrushStrokeBitmap::~ActionBrushStrokeBitmap() = default;

void ActionBrushStrokeBitmap::AddBoundingBox(BoundingBox<int> box)
{
    mBoundingBox.Add(box);
}

void ActionBrushStrokeBitmap::Finish()
{
    const bool done = run_guarded([this] {
        // The body may run more than once, so each attempt starts by dropping what an earlier one
        // left.
        release(mDifferences);
        release(mSigns);
        release(mCompressed);
        mStoredRaw = false;
        mLost = false;
        if (finish_hook())
            finish_hook()();
        if (mBoundingBox.IsEmpty())
            return;
        // The cast gives null for a layer of another kind as well, so one test of the image below
        // covers both cases.
        auto* layer =
            mpLayerManager ? dynamic_cast<LayerBitmap*>(mpLayerManager->GetLayerById(mLayerId)) : nullptr;
        const Image* after = layer ? layer->GetImage() : nullptr;
        const Image* before = BitmapSnapshot::Instance().GetImage();
        if (!after || !box_inside(mBoundingBox, *after) || before->GetWidth() != after->GetWidth() ||
            before->GetHeight() != after->GetHeight()) {
            // Nothing sound to record: the record drops out of the history.
            mLost = after &&
                    (before->GetWidth() != after->GetWidth() || before->GetHeight() != after->GetHeight());
            // The empty box is what makes HasChanges false. mLost is set only if the layer's image
            // exists and its size differs from the snapshot's.
            mBoundingBox = BoundingBox<int>();
            return;
        }
        const int width = after->GetWidth();
        // Kept because ApplyDifferences refuses an image of any other size.
        mImageWidth = width;
        mImageHeight = after->GetHeight();
        PixelDiffCodec::EncodeSigns(before->GetPixels(), after->GetPixels(), width, mBoundingBox, mSigns);
        const std::size_t n = PixelDiffCodec::pixel_count(mBoundingBox) * 4;
        // Measured first, so that a stream that would lose to the raw form is never written, and one
        // that wins is written into storage of its exact size.
        const std::size_t size =
            compressed_size(before->GetPixels(), after->GetPixels(), width, mBoundingBox);
        // For a 10 by 10 box n is 400. With no pixel changed the stream takes 4 + 5 = 9 bytes and
        // is kept; with all changed it takes 4 + 5 + 400 = 409, so the raw form is stored. A tie
        // goes to the stream.
        if (size <= n) {
            mCompressed.reserve(size);
            PixelDiffCodec::Compress(mFillValue, int(n), mCompressed, before->GetPixels(), after->GetPixels(),
                                     width, mBoundingBox);
        }
        if (size > n) {
            release(mCompressed);
            mStoredRaw = true;
            PixelDiffCodec::EncodeDifferences(before->GetPixels(), after->GetPixels(), width, mBoundingBox,
                                              mDifferences, mSigns);
        } else {
            mCompressed.shrink_to_fit();
        }
        // Spare capacity would be held for as long as the record lives, and counted as undo data.
        mSigns.shrink_to_fit();
        mDifferences.shrink_to_fit();
    });
    if (!done) {
        // No half-written record stays behind.
        release(mDifferences);
        release(mSigns);
        release(mCompressed);
        // Emptied along with the streams, so that the record reports no changes when the caller
        // catches the exception.
        mBoundingBox = BoundingBox<int>();
        throw std::bad_alloc();
    }
}

// Undo and redo differ only in the direction passed to the codec. The layer is looked up by its id
// each time, as it may have gone since the record, and the layer and its size are checked before
// any pixel is written. An empty record does nothing.
void ActionBrushStrokeBitmap::ApplyDifferences(bool redo)
{
    if (mBoundingBox.IsEmpty())
        return;
    auto* layer =
        mpLayerManager ? dynamic_cast<LayerBitmap*>(mpLayerManager->GetLayerById(mLayerId)) : nullptr;
    if (!layer || !layer->GetImage())
        throw user_error(QT_TRANSLATE_NOOP("QObject", "The layer of this change no longer exists."));
    Image* image = layer->GetImage();
    if (!box_inside(mBoundingBox, *image) || image->GetWidth() != mImageWidth ||
        image->GetHeight() != mImageHeight)
        throw user_error(QT_TRANSLATE_NOOP("QObject", "The layer has changed its size since this change."));
    // The signs go with either form; the flag after the data tells the codec whether that data is
    // the run-length stream.
    const bool applied =
        PixelDiffCodec::ApplyRecord(image->GetPixels(), image->GetWidth(), mBoundingBox, mSigns,
                                    mStoredRaw ? mDifferences : mCompressed, !mStoredRaw, !redo);
    if (!applied)
        throw user_error(QT_TRANSLATE_NOOP("QObject", "The stored change is damaged."));
    image->NotifyChanged(mBoundingBox);
    // The next record takes its before pixels from the snapshot; left as it was, that record would
    // also code the difference this undo or redo made.
    BitmapSnapshot::Instance().CopyFromWhole(image);
    mpLayerManager->SetCurrentLayerById(mLayerId, true);
}

void ActionBrushStrokeBitmap::SetFinishHookForTest(std::function<void()> hook)
{
    // An empty function switches the hook off, since Finish tests it before the call.
    finish_hook() = std::move(hook);
}

bool ActionBrushStrokeBitmap::ChangesNoPixel() const
{
    if (mBoundingBox.IsEmpty())
        return true;
    // The raw form has one byte per channel, and a single nonzero one is a change. The signs need
    // no look, as a zero difference has no direction.
    if (mStoredRaw) {
        for (unsigned char d : mDifferences) {
            if (d)
                return false;
        }
        return true;
    }
    // Fill runs stand for the zero quad; a literal run holds some change.
    std::size_t position = 4;
    // Starts behind the four-byte background quad and steps over a mode byte and a four-byte count
    // per fill run. A 9-byte stream with one fill run ends exactly at 9 and gives true. Leftover
    // bytes give false, as does a record with a box whose Finish has not run, since its stream is
    // empty.
    while (position + 5 <= mCompressed.size()) {
        if (mCompressed[position] != 0)
            return false;
        position += 5;
    }
    return position == mCompressed.size();
}

bool ActionBrushStrokeBitmap::CanMerge(const Action* other) const
{
    // Null for an action of another class, which is then not merged. Merge is not overridden, so
    // folding the record in leaves this one as it is.
    const auto* record = dynamic_cast<const ActionBrushStrokeBitmap*>(other);
    return record && record->ChangesNoPixel();
}

std::size_t ActionBrushStrokeBitmap::GetDataSize() const
{
    // Capacity and not size, because that is what deleting the record frees.
    return mDifferences.capacity() + mSigns.capacity() + mCompressed.capacity() +
           mColors.capacity() * sizeof(Color);
}

// These three kinds name the step themselves, ahead of a kind given through SetStepNameKind; the
// others follow the base class, which uses that kind or else the action's type.
int ActionBrushStrokeBitmap::GetStepNameKind() const
{
    switch (mKind) {
    case 1:
        return int(StepName::CLEAR_LAYER);
    case kBlurKind:
        return int(StepName::BLUR);
    case kGlowKind:
        return int(StepName::GLOW);
    default:
        return Action::GetStepNameKind();
    }
}
