// Compositing of the layer stack into the document canvas, and colour sampling.
#include "core/parallel_team.h"
#include "model/layers/layer_manager.h"

#include "core/dbg.h"
#include "model/image/color_mix_mode_names.h"
#include "model/image/image.h"
#include "model/image/image_blend.h"
#include "model/image/pixels_indices_iterator.h"
#include "model/layers/canvas.h"
#include "model/layers/layer_bitmap.h"
#include "model/painter_interface.h"

#include <QMutexLocker>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

inline void to_gray(unsigned char* p)
{
    const double gray = 0.299 * double(p[2]) + 0.587 * double(p[1]) + 0.114 * double(p[0]);
    const unsigned char g = static_cast<unsigned char>(int(gray));
    p[0] = p[1] = p[2] = g;
}

void gray_box(Image& image, const BoundingBox<int>& box)
{
    unsigned char* px = image.GetPixels();
    const int w = image.GetWidth();
    for (int y = box.y0; y <= box.y1; ++y)
        for (int x = box.x0; x <= box.x1; ++x)
            to_gray(px + (std::size_t(y) * w + x) * 4);
}

void gray_pixels(Image& image, const ImageOneFrame_PixelsIndicesIterator& pixels)
{
    unsigned char* px = image.GetPixels();
    pixels.ForEach([&](int i) { to_gray(px + std::size_t(i) * 4); }, image.GetPixelCount());
}

// Rows of a box large enough to pay for waking the threads are shared among them.
bool worth_threads(const BoundingBox<int>& box)
{
    return std::int64_t(box.x1 - box.x0 + 1) * (box.y1 - box.y0 + 1) >= 65536;
}

// A box copy between two images of one layout that steps rows by the width, where a reduced picture
// (sample factor above 1) keeps its rows; the plain box copy steps by the full width.
void copy_box(Image& destination, const Image& source, const BoundingBox<int>& box)
{
    if (destination.GetWidth() == destination.GetFullWidth() && !worth_threads(box)) {
        destination.CopyBox(source, box);
        return;
    }
    const int w = destination.GetWidth();
    const std::size_t run = std::size_t(box.x1 - box.x0 + 1) * 4;
    // Both images have this layout (checked by the caller), so the rows stay inside both.
#pragma omp parallel for schedule(dynamic, kParallelRowChunk) if (worth_threads(box))
    for (int y = box.y0; y <= box.y1; ++y) {
        const std::size_t offset = (std::size_t(y) * w + box.x0) * 4;
        std::memcpy(destination.GetPixels() + offset, source.GetPixels() + offset, run);
    }
}

bool covers(const BoundingBox<int>& outer, const BoundingBox<int>& inner)
{
    return inner.IsEmpty() ||
           (outer.x0 <= inner.x0 && outer.y0 <= inner.y0 && outer.x1 >= inner.x1 && outer.y1 >= inner.y1);
}

bool same_size(const Image& a, const Image& b)
{
    return a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight() &&
           a.GetPixelCount() == b.GetPixelCount();
}

} // namespace

BoundingBox<int> LayerManager::WholeCanvasBox() const
{
    if (!mpCanvas)
        return BoundingBox<int>();
    return BoundingBox<int>(0, 0, mpCanvas->GetWidth() - 1, mpCanvas->GetHeight() - 1);
}

void LayerManager::SetPendingRedrawBox(const BoundingBox<int>& box)
{
    QMutexLocker lock(&mPendingMutex);
    mPendingRedrawBox = box;
}

void LayerManager::ExtendPendingRedrawBox(const BoundingBox<int>& box)
{
    if (box.IsEmpty())
        return;
    QMutexLocker lock(&mPendingMutex);
    if (mPendingRedrawBox.IsEmpty())
        mPendingRedrawBox = box;
    else
        mPendingRedrawBox.Add(box);
}

BoundingBox<int> LayerManager::TakePendingRedrawBox()
{
    QMutexLocker lock(&mPendingMutex);
    BoundingBox<int> box = mPendingRedrawBox;
    mPendingRedrawBox = BoundingBox<int>();
    return box;
}

BoundingBox<int> LayerManager::GetPendingRedrawBox() const
{
    QMutexLocker lock(&mPendingMutex);
    return mPendingRedrawBox;
}

void LayerManager::DrawLayersOnCanvas(const BoundingBox<int>& requested,
                                      const ImageOneFrame_PixelsIndicesIterator* pixels)
{
    if (!mpCanvas)
        return;
    {
        // The working canvas follows the document's size (normally CreateTempCanvas sees to that).
        QMutexLocker lock(&mMutex.mutex);
        if (!mpTempCanvas || !same_size(*mpTempCanvas->GetImage(), *mpCanvas->GetImage())) {
            DBG_WARNING("DrawLayersOnCanvas: the working canvas does not match the document; made anew");
            CreateTempCanvas();
        }
    }
    Canvas& work = *mpTempCanvas;
    Image& working = *work.GetImage();
    const BoundingBox<int> box =
        requested.Intersected(BoundingBox<int>(0, 0, working.GetWidth() - 1, working.GetHeight() - 1));
    if (box.IsEmpty())
        return;
    const auto start = std::chrono::steady_clock::now();

    {
        QMutexLocker workLock(&work.GetMutex().mutex);

        struct Step {
            LayerBitmap* layer;
            int position;
        };
        std::vector<Step> steps;
        int c = 0;
        bool cacheUsable;
        {
            QMutexLocker lock(&mMutex.mutex);
            const int n = int(mLayerOrder.size());
            steps.reserve(std::size_t(n));
            for (int k = 0; k < n; ++k) {
                const int position = mReverseOrder ? n - 1 - k : k;
                Layer* layer = GetLayerByIndex(position);
                if (layer && layer == mpCurrentLayer)
                    c = k;
                steps.push_back({dynamic_cast<LayerBitmap*>(layer), position});
            }
            // The cache holds a copy of the working memory, whatever the sample factor.
            cacheUsable = mpTempImage && mpTempImage->GetPixelCount() == working.GetPixelCount();
        }

        working.ResetChangedBox();

        const auto blends = [](const LayerBitmap* layer) {
            return layer && layer->GetOpacity() > 0.0f && layer->IsVisible() && layer->mDoRender;
        };
        const auto modeOf = [](const LayerBitmap* layer) {
            return layer->mShowWater ? ColorMixMode::NORMAL
                                     : color_mix_mode_sanitized(layer->GetBlendingMode());
        };
        const auto blendStep = [&](const Step& step) {
            LayerBitmap* layer = step.layer;
            if (blends(layer)) {
                const ColorMixMode::Enum mode = modeOf(layer);
                if (pixels) {
                    working.BlendIndexed(layer->GetImage(), mode, pixels);
                } else {
                    working.Blend(layer->GetImage(), mode, box);
                    layer->GetImage()->ResetChangedBox();
                }
            }
            mDrawLayerCallbacks.Process("", &working, step.position, box, pixels);
        };

        // The flag is taken at the start, so that a request arriving during the pass is kept for the next.
        const bool requestedFull = mNeedsFullComposite.exchange(false);
        const bool full = requestedFull || c == 0 || !cacheUsable;
        // A pass without a pixel list may go in one go, from the background when it is full and starts
        // at the current layer, else from the cache. It rewrites every pixel of the box, so what the
        // working image lags inside the box is not copied.
        bool whole = false;
        const bool fromCache = !full;
        // Only a box beyond the caches gains; a brush dab's box goes step by step.
        if ((fromCache || c == 0) && !pixels && worth_threads(box) && mWholePass &&
            mDrawLayerCallbacks.Size() == 1) {
            if (!covers(box, mWorkingBehind))
                CatchUpWorkingImage();
            std::vector<LayerCompositeStep> plan;
            std::vector<LayerBitmap*> blended;
            plan.reserve(steps.size());
            for (int k = 0; k < int(steps.size()); ++k) {
                const Step& step = steps[std::size_t(k)];
                // The cache holds the steps below the current one.
                const bool blendsHere = k >= c && blends(step.layer);
                plan.push_back({blendsHere ? step.layer->GetImage() : nullptr,
                                blendsHere ? modeOf(step.layer) : ColorMixMode::NORMAL, step.position});
                if (blendsHere)
                    blended.push_back(step.layer);
            }
            whole = mWholePass(&working, fromCache ? mpTempImage.get() : nullptr, box, plan);
            if (whole) {
                mWorkingBehind = BoundingBox<int>();
                for (LayerBitmap* layer : blended)
                    layer->GetImage()->ResetChangedBox();
            }
        }
        if (!whole) {
            CatchUpWorkingImage();
            if (full) {
                mDrawLayerCallbacks.Process("", &working, -1, box, pixels);
                for (int k = 0; k < c; ++k)
                    blendStep(steps[std::size_t(k)]);
                if (c > 0 && cacheUsable)
                    mpTempImage->CopyFrom(working);
                else if (c > 0)
                    // Without a cache image the next passes take the full path too.
                    mNeedsFullComposite = true;
            } else {
                mDrawLayerCallbacks.Process("", nullptr, -1, box, nullptr);
                for (int k = 0; k < c; ++k)
                    mDrawLayerCallbacks.Process("", nullptr, steps[std::size_t(k)].position, box, nullptr);
                // With a pixel list only the listed pixels are blended again, so only they come from the
                // cache; the rest of the box keeps its finished composite.
                if (pixels)
                    working.CopyIndexed(*mpTempImage, *pixels);
                else
                    copy_box(working, *mpTempImage, box);
            }
            for (std::size_t k = std::size_t(c); k < steps.size(); ++k)
                blendStep(steps[k]);
        }

        // Only what this pass rewrote is converted; the rest already holds converted pixels, and a second
        // conversion would darken them.
        if (mIsGrayscaleView) {
            if (pixels)
                gray_pixels(working, *pixels);
            else
                gray_box(working, box);
        }
    }

    {
        TwoLocksGuard locks(work.GetMutex(), mpCanvas->GetMutex());
        working.Swap(*mpCanvas->GetImage());
        mpCanvas->GetImage()->NotifyChanged(box);
        // The working image now holds the composite before this pass, which differs only in the box.
        mWorkingBehind = box;
    }
    if (std::int64_t(box.x1 - box.x0 + 1) * (box.y1 - box.y0 + 1) < (std::int64_t(1) << 20)) {
        // A box that fits the caches is copied back at once, while its pixels are still there; a
        // larger one waits until a pass needs it, and a pass that rewrites it anyway spares the copy.
        QMutexLocker workLock(&work.GetMutex().mutex);
        CatchUpWorkingImage();
    }
    const float ms =
        float(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    QMutexLocker lock(&mMutex.mutex);
    mpStatistics->minmax[QStringLiteral("timer_compositing")].Add(ms);
}

void LayerManager::CatchUpWorkingImage()
{
    if (mWorkingBehind.IsEmpty())
        return;
    const BoundingBox<int> behind = mWorkingBehind;
    mWorkingBehind = BoundingBox<int>();
    if (mpCanvas && mpTempCanvas && same_size(*mpTempCanvas->GetImage(), *mpCanvas->GetImage()))
        copy_box(*mpTempCanvas->GetImage(), *mpCanvas->GetImage(), behind);
}

Statistics LayerManager::GetStatistics() const
{
    QMutexLocker lock(&mMutex.mutex);
    return *mpStatistics;
}

void LayerManager::RedrawBox(const BoundingBox<int>& box, const ImageOneFrame_PixelsIndicesIterator* pixels)
{
    SetUpdateBox(box);
    DrawLayersOnCanvas(GetUpdateBox(), pixels);
    if (auto* layer = dynamic_cast<LayerBitmap*>(GetCurrentLayer()))
        layer->UpdateThumbnail();
}

void LayerManager::RedrawCurrentLayer()
{
    auto* layer = dynamic_cast<LayerBitmap*>(GetCurrentLayer());
    if (!layer)
        return;
    SetUpdateBox(
        BoundingBox<int>(0, 0, layer->GetImage()->GetWidth() - 1, layer->GetImage()->GetHeight() - 1));
    DrawLayersOnCanvas(GetUpdateBox(), nullptr);
    layer->UpdateThumbnail();
}

void LayerManager::RedrawWholeLayer(Layer* layer)
{
    auto* current = dynamic_cast<LayerBitmap*>(GetCurrentLayer());
    if (!current)
        return;
    RedrawLayerBox(
        layer,
        BoundingBox<int>(0, 0, current->GetImage()->GetWidth() - 1, current->GetImage()->GetHeight() - 1),
        nullptr);
}

void LayerManager::RedrawLayerBox(Layer* layer, const BoundingBox<int>& box,
                                  const ImageOneFrame_PixelsIndicesIterator* pixels)
{
    SetUpdateBox(box);
    DrawLayersOnCanvas(GetUpdateBox(), pixels);
    if (auto* bitmap = dynamic_cast<LayerBitmap*>(layer))
        bitmap->UpdateThumbnail();
}

void LayerManager::RedrawLayerAtIndex(int position)
{
    if (Layer* layer = GetLayerByIndex(position))
        RedrawWholeLayer(layer);
}

void LayerManager::RedrawLayerBoxAtIndex(int position, const BoundingBox<int>& box,
                                         const ImageOneFrame_PixelsIndicesIterator* pixels)
{
    SetUpdateBox(box);
    DrawLayersOnCanvas(GetUpdateBox(), pixels);
    if (auto* bitmap = dynamic_cast<LayerBitmap*>(GetLayerByIndex(position)))
        bitmap->UpdateThumbnail();
}

void LayerManager::RedrawWholeCanvas()
{
    DrawLayersOnCanvas(WholeCanvasBox(), nullptr);
}

void LayerManager::SetUpdateBox(const BoundingBox<int>& box)
{
    QMutexLocker lock(&mMutex.mutex);
    const int w = mpCanvas ? mpCanvas->GetWidth() : 0, h = mpCanvas ? mpCanvas->GetHeight() : 0;
    mUpdateBox = BoundingBox<int>(std::max(box.x0, 0), std::max(box.y0, 0), std::min(box.x1, w - 1),
                                  std::min(box.y1, h - 1));
}

void LayerManager::ExtendUpdateBox(const BoundingBox<int>& box)
{
    QMutexLocker lock(&mMutex.mutex);
    BoundingBox<int> b = mUpdateBox;
    if (!box.IsEmpty()) {
        if (b.IsEmpty())
            b = box;
        else
            b.Add(box);
    }
    SetUpdateBox(b);
}

void LayerManager::SetUpdateBoxToCanvas()
{
    SetUpdateBox(WholeCanvasBox());
}

void LayerManager::ResetUpdateBox()
{
    QMutexLocker lock(&mMutex.mutex);
    mUpdateBox = BoundingBox<int>();
}

BoundingBox<int> LayerManager::GetUpdateBox() const
{
    QMutexLocker lock(&mMutex.mutex);
    return mUpdateBox;
}

void LayerManager::InvalidateWholeCanvas()
{
    SetPendingRedrawBox(WholeCanvasBox());
}

void LayerManager::InvalidateWholeCanvasForLayer(Layer*)
{
    InvalidateWholeCanvas();
}

void LayerManager::SetBackgroundColor(ColorA<unsigned char> color)
{
    QMutexLocker lock(&mMutex.mutex);
    if (color == mBackgroundColor)
        return;
    mBackgroundColor = color;
    mBackgroundColorCallbacks.Process("", color);
    SetUpdateBoxToCanvas();
}

ColorA<unsigned char> LayerManager::GetBackgroundColor() const
{
    QMutexLocker lock(&mMutex.mutex);
    return mBackgroundColor;
}

void LayerManager::SetIsGrayscaleView(bool on)
{
    const std::weak_ptr<int> alive = mAlive;
    const auto apply = [this, alive, on] {
        if (alive.expired())
            return;
        QMutexLocker lock(&mMutex.mutex);
        mIsGrayscaleView = on;
        // The cache holds colour pixels; the next pass rebuilds everything.
        mNeedsFullComposite = true;
        SetPendingRedrawBox(WholeCanvasBox());
    };
    if (mpPainter)
        mpPainter->ExecuteInPainterThread(apply, "SetIsGrayscaleView");
    else
        apply();
}

void LayerManager::SetReverseOrder(bool reverse)
{
    QMutexLocker lock(&mMutex.mutex);
    mReverseOrder = reverse;
    mNeedsFullComposite = true;
}

bool LayerManager::IsReverseOrder() const
{
    QMutexLocker lock(&mMutex.mutex);
    return mReverseOrder;
}

void LayerManager::SetSampleFactor(float factor)
{
    if (!mpCanvas || factor == mpCanvas->GetSampleFactor())
        return;
    if (mpTempCanvas) {
        // The lag is a box in the present layout.
        QMutexLocker workLock(&mpTempCanvas->GetMutex().mutex);
        CatchUpWorkingImage();
    }
    mpCanvas->SetSampleFactor(factor);
    if (mpTempCanvas)
        mpTempCanvas->SetSampleFactor(factor);
    mNeedsFullComposite = true;
    SetPendingRedrawBox(WholeCanvasBox());
}

void LayerManager::CreateTempCanvas()
{
    QMutexLocker lock(&mMutex.mutex);
    if (!mpCanvas)
        return;
    auto canvas = std::make_unique<Canvas>(float(mpCanvas->GetWidth()), float(mpCanvas->GetHeight()),
                                           QStringLiteral("Temp"));
    auto image = std::make_unique<Image>(mpCanvas->GetImage()->GetWidth(), mpCanvas->GetImage()->GetHeight());
    mpTempCanvas = std::move(canvas);
    mpTempImage = std::move(image);
    mWorkingBehind = BoundingBox<int>();
    mNeedsFullComposite = true;
}

// ------------------------------------------------------------------------------------- colour sampling

ColorAPremul LayerManager::GetColorAt(int x, int y, int layerId, const ColorAPremul& replacement) const
{
    return ComposeColorAt(x, y, premultiplied(GetBackgroundColor()), layerId, replacement);
}

ColorAPremul LayerManager::GetColorAtNoBackground(int x, int y, int layerId,
                                                  const ColorAPremul& replacement) const
{
    return ComposeColorAt(x, y, ColorAPremul(0, 0, 0, 0), layerId, replacement);
}

ColorAPremul LayerManager::ComposeColorAt(int x, int y, ColorAPremul start, int layerId,
                                          const ColorAPremul& replacement) const
{
    QMutexLocker lock(&mMutex.mutex);
    if (!mpCanvas || x < 0 || y < 0 || x >= mpCanvas->GetWidth() || y >= mpCanvas->GetHeight())
        return ColorAPremul(0, 0, 0, 0);
    ColorAPremul result = start;
    const int n = int(mLayerOrder.size());
    for (int k = 0; k < n; ++k) {
        auto* layer = dynamic_cast<LayerBitmap*>(GetLayerByIndex(mReverseOrder ? n - 1 - k : k));
        if (!layer)
            continue;
        const float opacity = layer->GetOpacity();
        if (!(opacity > 0.0f) || !layer->IsVisible() || !layer->mDoRender)
            continue;
        ColorAPremul src;
        if (layer->GetId() == layerId)
            src = replacement;
        else if (!layer->GetPixel(x, y, src))
            continue;
        blend_pixel_function(color_mix_mode_sanitized(layer->GetBlendingMode()))(&result, src, opacity);
    }
    return result;
}
