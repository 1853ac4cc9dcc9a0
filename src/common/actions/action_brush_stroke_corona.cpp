#include "actions/action_brush_stroke_corona.h"

#include "core/user_messages.h"
#include "model/corona/layer_corona.h"
#include "model/image/image.h"
#include "model/image/pixel_diff_codec.h"
#include "model/layers/layer_manager.h"

#include <QCoreApplication>

#include <cstring>
#include <new>

namespace {

const unsigned char kTransparent[4] = {0, 0, 0, 0};

// The length of the picture run-length coded against transparency, without writing it: the background
// quad, then per run a kind byte and a count, and four bytes per pixel of a literal run.
std::size_t coded_size(const unsigned char* pixels, std::size_t count)
{
    std::size_t size = 4;
    int kind = -1;
    for (std::size_t i = 0; i < count; ++i) {
        const int k = std::memcmp(pixels + i * 4, kTransparent, 4) == 0 ? 0 : 1;
        if (k != kind) {
            size += 5;
            kind = k;
        }
        if (k)
            size += 4;
    }
    return size;
}

void release(std::vector<unsigned char>& v)
{
    std::vector<unsigned char>().swap(v);
}

} // namespace

bool CoronaPicture::Keep(const LayerCorona& layer)
{
    const Image* image = layer.GetImage();
    if (!image || image->GetWidth() <= 0 || image->GetHeight() <= 0 ||
        std::size_t(image->GetWidth()) * std::size_t(image->GetHeight()) * 4 > image->GetByteCount())
        return false;
    const std::size_t count = std::size_t(image->GetWidth()) * std::size_t(image->GetHeight());
    const unsigned char* pixels = image->GetPixels();
    const bool kept = run_guarded([&] {
        release(bytes);
        if (coded_size(pixels, count) < count * 4) {
            std::vector<unsigned char> plain(pixels, pixels + count * 4);
            PixelDiffCodec::CompressQuads(kTransparent, plain, bytes);
            bytes.shrink_to_fit();
            coded = true;
        } else {
            bytes.assign(pixels, pixels + count * 4);
            coded = false;
        }
    });
    if (!kept) {
        release(bytes);
        throw std::bad_alloc();
    }
    width = image->GetWidth();
    height = image->GetHeight();
    iterations = layer.iterations.load();
    return true;
}

void CoronaPicture::Put(LayerCorona& layer) const
{
    Image* image = layer.GetImage();
    const std::size_t count = std::size_t(width) * std::size_t(height);
    if (!image || image->GetWidth() != width || image->GetHeight() != height ||
        count * 4 > image->GetByteCount())
        throw user_error(QT_TRANSLATE_NOOP("QObject", "The layer has changed its size since this change."));
    unsigned char* pixels = image->GetPixels();
    if (coded) {
        // A dry run first: the stream must hold exactly the picture's pixels, or no pixel changes.
        PixelDiffCodec::State check;
        unsigned char quad[4];
        for (std::size_t i = 0; i < count; ++i)
            if (!check.Next(bytes, quad))
                throw user_error(QT_TRANSLATE_NOOP("QObject", "The stored change is damaged."));
        if (check.kind != -1 || std::size_t(check.position) != bytes.size())
            throw user_error(QT_TRANSLATE_NOOP("QObject", "The stored change is damaged."));
        PixelDiffCodec::State read;
        for (std::size_t i = 0; i < count; ++i)
            read.Next(bytes, pixels + i * 4);
    } else {
        if (bytes.size() != count * 4)
            throw user_error(QT_TRANSLATE_NOOP("QObject", "The stored change is damaged."));
        std::memcpy(pixels, bytes.data(), count * 4);
    }
    layer.iterations = iterations;
    // A render the fields asked for, or one still running, stands for a picture this replaces.
    layer.render_requested = false;
    layer.DropRendersInFlight();
    layer.picture_unfinished = false;
    // Reported as a picture from elsewhere: the layer shows it as it is.
    image->NotifyChanged(BoundingBox<int>(0, 0, width - 1, height - 1));
}

void CoronaPicture::Release()
{
    release(bytes);
    width = height = 0;
}

ActionBrushStrokeCorona::ActionBrushStrokeCorona(int layerId, LayerManager* layerManager)
    : Action(ActionType::ACTION_BRUSH_STROKE_BITMAP), mpLayerManager(layerManager), mLayerId(layerId)
{
}

ActionBrushStrokeCorona::~ActionBrushStrokeCorona() = default;

bool ActionBrushStrokeCorona::Keep(Picture& picture)
{
    auto* layer =
        mpLayerManager ? dynamic_cast<LayerCorona*>(mpLayerManager->GetLayerById(mLayerId)) : nullptr;
    return layer && picture.Keep(*layer);
}

bool ActionBrushStrokeCorona::TakeBefore()
{
    mTaken = false;
    auto* layer =
        mpLayerManager ? dynamic_cast<LayerCorona*>(mpLayerManager->GetLayerById(mLayerId)) : nullptr;
    const Image* image = layer ? layer->GetImage() : nullptr;
    if (!image || image->GetWidth() <= 0 || image->GetHeight() <= 0 ||
        std::size_t(image->GetWidth()) * std::size_t(image->GetHeight()) * 4 > image->GetByteCount())
        return false;
    mWidth = image->GetWidth();
    mHeight = image->GetHeight();
    // Pressed while the fields still render: the user is to get their finished picture back, which
    // depends on them alone, not the part drawn so far.
    mRenderBefore = layer->render_requested.load() || layer->picture_unfinished.load();
    if (mRenderBefore) {
        release(mBefore.bytes);
        mTaken = true;
        return true;
    }
    mTaken = Keep(mBefore);
    return mTaken;
}

void ActionBrushStrokeCorona::Finish()
{
    mChanged = false;
    mLost = false;
    if (!mTaken)
        return;
    auto* layer =
        mpLayerManager ? dynamic_cast<LayerCorona*>(mpLayerManager->GetLayerById(mLayerId)) : nullptr;
    const Image* image = layer ? layer->GetImage() : nullptr;
    if (!image || image->GetWidth() != mWidth || image->GetHeight() != mHeight) {
        // Nothing sound to record: the record drops out of the history.
        mLost = image != nullptr;
        release(mBefore.bytes);
        return;
    }
    try {
        Keep(mAfter);
    } catch (...) {
        release(mBefore.bytes);
        throw;
    }
    mChanged = mRenderBefore || !(mAfter == mBefore);
    if (!mChanged) {
        release(mBefore.bytes);
        release(mAfter.bytes);
    }
}

void ActionBrushStrokeCorona::Put(const Picture& picture)
{
    if (!mChanged)
        return;
    auto* layer =
        mpLayerManager ? dynamic_cast<LayerCorona*>(mpLayerManager->GetLayerById(mLayerId)) : nullptr;
    if (!layer || !layer->GetImage())
        throw user_error(QT_TRANSLATE_NOOP("QObject", "The layer of this change no longer exists."));
    picture.Put(*layer);
    mpLayerManager->SetCurrentLayerById(mLayerId, true);
}

void ActionBrushStrokeCorona::Undo()
{
    if (!mRenderBefore || !mChanged) {
        Put(mBefore);
        return;
    }
    auto* layer =
        mpLayerManager ? dynamic_cast<LayerCorona*>(mpLayerManager->GetLayerById(mLayerId)) : nullptr;
    if (!layer || !layer->GetImage())
        throw user_error(QT_TRANSLATE_NOOP("QObject", "The layer of this change no longer exists."));
    // The fields from the start; what was rendering over the layer stops first.
    layer->DropRendersInFlight();
    layer->render_requested = true;
    mpLayerManager->SetCurrentLayerById(mLayerId, true);
}

void ActionBrushStrokeCorona::Redo()
{
    Put(mAfter);
}

std::size_t ActionBrushStrokeCorona::GetDataSize() const
{
    return mBefore.bytes.capacity() + mAfter.bytes.capacity();
}
