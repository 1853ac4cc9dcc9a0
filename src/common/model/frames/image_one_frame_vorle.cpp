/*
 * Gathers weight per frame pixel in a 32-bit cell and lists the touched pixels, so that drawing
 * and resetting walk the list instead of the whole frame. A zero cell means "not listed yet".
 * AddHit and AddWeight keep the running weight in the cell, while AccumulateColour keeps there the
 * slot of a colour record, so the two uses must not mix on one frame before the cells are zeroed.
 * Render turns the list into pixels and zeroes the cells it visits, but it leaves the list count
 * alone.
 */
#include "model/frames/image_one_frame_vorle.h"

#include "core/array_limits.h"
#include "core/dbg.h"
#include "model/image/image.h"

#include <QFile>
#include <QTextStream>

#include <omp.h>

#include <algorithm>
#include <climits>
#include <cmath>

ImageOneFrameVorle::ImageOneFrameVorle(int width, int height, Palette* palette)
    : ImageOneFrame(width, height, palette)
{
    mPixelsIndicesCapacity = kCapacity;
    Allocate(width, height);
    mDabWeights.reset(new std::int32_t[kDabSize * kDabSize]);
    mpDabWeights = mDabWeights.get();
    for (int a = 0; a < kDabSize; ++a)
        for (int b = 0; b < kDabSize; ++b) {
            // The weight falls linearly from 64 at cell (31, 31): distance 10 gives 48, distance
            // 20 gives 32. From distance 40 on the formula reaches zero or less, and the floor of
            // 1 keeps every cell contributing.
            const int dx = 31 - a, dy = 31 - b;
            const float distance = std::sqrt(float(dx * dx + dy * dy));
            const int weight = int((1.0f - 0.025f * distance) * 64.0f);
            mpDabWeights[kDabSize * a + b] = std::max(weight, 1);
        }
}

ImageOneFrameVorle::~ImageOneFrameVorle() = default;

void ImageOneFrameVorle::Allocate(int width, int height)
{
    if (width < 0 || height < 0)
        throw std::bad_array_new_length();
    const std::size_t pixels = std::size_t(width) * std::size_t(height);
    check_array_length(pixels);
    // Everything new exists before anything of the frame changes.
    auto hits = make_zeroed_array<std::uint32_t>(pixels);
    // The list and the records are sized by the fixed capacity, not by the frame, and share one
    // index: record i belongs to list entry i.
    auto list = make_zeroed_array<int>(kCapacity);
    auto records = make_zeroed_array<ColorRecord>(kCapacity);
    ImageOneFrame::Allocate(width, height);
    mHitCounts = std::move(hits);
    mPixelsIndices = std::move(list);
    mColorRecords = std::move(records);
    mpHitCounts = mHitCounts.get();
    mpPixelsIndices = mPixelsIndices.get();
    mpColorRecords = mColorRecords.get();
}

// Hands out the next list slot, or -1 when none is left. Slot 0 is never given, because a cell
// value of 0 has to mean "no slot". The count must therefore stand at 1 or more before the first
// call; from 0 the call would count as an overflow and mark the list full.
int ImageOneFrameVorle::TakeSlot()
{
    const int slot = mPixelsIndicesCount.fetch_add(1);
    if (slot >= 1 && slot < kCapacity)
        return slot;
    // Keep the count from wrapping however many writers overflow.
    mPixelsIndicesCount.store(kCapacity);
    // Only the call that moves the drop counter off zero logs, so a full list does not warn once
    // per pixel.
    if (mDropped.fetch_add(1) == 0)
        DBG_WARNING("the Vorle frame's touched-pixel list is full ("
                    << kCapacity - 1 << " pixels); further pixels are dropped");
    return -1;
}

void ImageOneFrameVorle::AddHit(int pixelIndex)
{
    if (pixelIndex < 0 || std::int64_t(pixelIndex) >= std::int64_t(mWidth) * mHeight)
        return;
    if (__atomic_load_n(&mpHitCounts[pixelIndex], __ATOMIC_RELAXED) == 0) {
        const int slot = TakeSlot();
        if (slot > 0)
            mpPixelsIndices[slot] = pixelIndex;
    }
    __atomic_fetch_add(&mpHitCounts[pixelIndex], 1u, __ATOMIC_RELAXED);
}

namespace {
// Stops at the 32-bit maximum, since a sum that wrapped to 0 would make a listed pixel look
// untouched.
std::uint32_t vorle_frame_saturating_add(std::uint32_t a, std::uint64_t b)
{
    const std::uint64_t sum = std::uint64_t(a) + b;
    return sum > UINT32_MAX ? UINT32_MAX : std::uint32_t(sum);
}
} // namespace

// Several threads may add to one pixel: the exchange from 0 to weight succeeds for just one of
// them, and that one lists the pixel. Zero weight is turned away first, as it would list the pixel
// and still leave its cell at 0.
void ImageOneFrameVorle::AddWeight(int pixelIndex, std::uint32_t weight)
{
    if (weight == 0 || pixelIndex < 0 || std::int64_t(pixelIndex) >= std::int64_t(mWidth) * mHeight)
        return;
    std::uint32_t* cell = &mpHitCounts[pixelIndex];
    std::uint32_t expected = 0;
    if (__atomic_compare_exchange_n(cell, &expected, weight, false, __ATOMIC_RELAXED, __ATOMIC_RELAXED)) {
        const int slot = TakeSlot();
        if (slot > 0)
            mpPixelsIndices[slot] = pixelIndex;
        else
            __atomic_store_n(cell, 0u, __ATOMIC_RELAXED); // not listed: it would never be rendered or reset
        return;
    }
    // A failed exchange puts the cell's current value into expected, so each retry adds to fresh
    // data.
    while (!__atomic_compare_exchange_n(cell, &expected, vorle_frame_saturating_add(expected, weight), true,
                                        __ATOMIC_RELAXED, __ATOMIC_RELAXED)) {
    }
}

// Returns false only when the list is full; zero weight or an index outside the frame is ignored
// and returns true. Cell and record are accessed without atomics, so two threads must not work on
// the same pixel at once.
bool ImageOneFrameVorle::AccumulateColour(int pixelIndex, std::uint32_t weight, const unsigned char rgb[3])
{
    if (weight == 0 || pixelIndex < 0 || std::int64_t(pixelIndex) >= std::int64_t(mWidth) * mHeight)
        return true;
    std::uint32_t& cell = mpHitCounts[pixelIndex];
    if (cell == 0) {
        const int slot = TakeSlot();
        if (slot <= 0)
            return false;
        cell = std::uint32_t(slot);
        mpPixelsIndices[slot] = pixelIndex;
        mpColorRecords[slot] = ColorRecord{0, 0, 0, 0};
    }
    ColorRecord& r = mpColorRecords[cell];
    r.weight = vorle_frame_saturating_add(r.weight, weight);
    // The channels are stored in reverse: rgb[0] goes to sum2, which Render writes to the third
    // byte of the pixel. Weight 64 with rgb[0] = 200 adds 12800, and 12800 / 64 gives back 200.
    r.sum2 = vorle_frame_saturating_add(r.sum2, std::uint64_t(weight) * rgb[0]);
    r.sum1 = vorle_frame_saturating_add(r.sum1, std::uint64_t(weight) * rgb[1]);
    r.sum0 = vorle_frame_saturating_add(r.sum0, std::uint64_t(weight) * rgb[2]);
    return true;
}

// Neither checks the index nor touches the pixel's cell, so a pixel appended twice gets two
// entries. Render skips entries that are out of range.
int ImageOneFrameVorle::AppendPixel(int pixelIndex, const ColorRecord& record)
{
    const int slot = TakeSlot();
    if (slot > 0) {
        mpPixelsIndices[slot] = pixelIndex;
        mpColorRecords[slot] = record;
    }
    return slot;
}

// An intensity of 50 scales weights by about 0.39 by default, by 0.5 as a percentage and by 50 as
// a plain absolute value. The percent flag counts only together with the absolute one.
float ImageOneFrameVorle::Divisor() const
{
    if (!mAbsoluteIntensity)
        return 128.0f;
    return mPercentIntensity ? 100.0f : 1.0f;
}

// Each index addresses frame and image alike, so the image needs the frame's width for the rows to
// line up. Records keep their weight after drawing, so the list count must be put back before the
// next batch or the same colours are drawn again.
BoundingBox<int> ImageOneFrameVorle::Render(Image* image, int drawMode)
{
    BoundingBox<int> box;
    const int count = GetPixelsIndicesCount();
    const int w = mWidth;
    // Entries that are not pixels of both the frame and the image are skipped.
    std::int64_t limit = std::int64_t(mWidth) * mHeight;
    if (image)
        limit = std::min<std::int64_t>(limit, image->GetPixels() ? image->GetPixelCount() : 0);
    else if (mIntensity > 0)
        return box;
    int* list = mpPixelsIndices;
    std::uint32_t* hits = mpHitCounts;

    // Without intensity nothing is drawn, but the cells are still zeroed so the pixels can be
    // listed afresh. This path also works without an image.
    if (mIntensity <= 0) {
        for (int i = 1; i < count; ++i) {
            const int p = list[i];
            if (p < 0 || p >= limit)
                continue;
            hits[p] = 0;
            box.Add(p % w, p / w);
        }
    } else {
        unsigned char* pixels = image->GetPixels();
        const float* alphaTable = mpAlphaTable;
        const float intensity = float(mIntensity) / Divisor();
        const bool singleColor = mMixMode == ImageOneFrameMixMode::SINGLE_COLOR;
        const int entries = std::max(count - 1, 0);
        const int threads = count > 999 ? omp_get_num_procs() : 1;
#pragma omp parallel num_threads(threads)
        {
            const int t = omp_get_thread_num(), n = omp_get_num_threads();
            // The first r threads take one extra entry. Ten entries on four threads give 1-3, 4-6,
            // 7-8 and 9-10.
            const int q = entries / n, r = entries % n;
            const int first = 1 + (t < r ? t * (q + 1) : r + t * q);
            const int last = first + (t < r ? q + 1 : q);
            BoundingBox<int> local;
            for (int i = first; i < last; ++i) {
                const int p = list[i];
                if (p < 0 || p >= limit)
                    continue;
                unsigned char* px = pixels + std::size_t(p) * 4;
                std::uint32_t weight;
                float color[3];
                if (singleColor) {
                    weight = __atomic_load_n(&hits[p], __ATOMIC_RELAXED);
                    if (weight == 0) {
#pragma omp critical(vorle_retire)
                        {
                            weight = __atomic_load_n(&hits[p], __ATOMIC_RELAXED);
                            if (weight == 0)
                                list[i] = -1;
                        }
                    }
                    color[0] = mColor[0], color[1] = mColor[1], color[2] = mColor[2];
                } else {
                    // The cell holds a slot number in this mode, so the weight comes from the
                    // record at the same list position.
                    const ColorRecord& rec = mpColorRecords[i];
                    weight = rec.weight;
                    const std::uint32_t sums[3] = {rec.sum0, rec.sum1, rec.sum2};
                    for (int k = 0; k < 3; ++k)
                        color[k] = float(weight > 0 ? sums[k] / weight : sums[k]);
                }
                const float H = float(weight) * intensity;
                const int A = px[3];
                float a, alpha, E;
                int alphaByte;
                // Converting a float of 2^32 or more to 32 bits is undefined, so values near that
                // limit are taken as fully opaque.
                if (H > 4294966272.0f) {
                    a = 1.0f, alpha = 1.0f, alphaByte = 255, E = 6871.9458f;
                } else {
                    const std::uint32_t u = std::uint32_t(H);
                    E = float(double(u) * 1.6e-06);
                    // One table entry covers 32 units: a scaled weight of 2500 reads entry 78.
                    // From 3200000 on the index would reach 100000, and the pixel is simply
                    // opaque.
                    const std::uint32_t hitsIndex = u / 32;
                    if (hitsIndex < 100000u) {
                        a = alphaTable[hitsIndex];
                        alpha = (float(A) * 0.003921569f) * (1.0f - a) + a;
                        alphaByte = int(alpha * 255.0f);
                    } else {
                        a = 1.0f, alpha = 1.0f, alphaByte = 255;
                    }
                }
                int out[3];
                for (int k = 0; k < 3; ++k) {
                    const float c = color[k];
                    const float b = float(px[k]);
                    switch (drawMode) {
                    case 0:
                        out[k] = int(c * a + b * (1.0f - a));
                        break;
                    case 1:
                        // Adds light in proportion to E. The floor of 10 lets even a black channel
                        // brighten.
                        out[k] = int(std::min(255.0f, std::trunc(std::max(c, 10.0f) * E + b)));
                        break;
                    case 2: {
                        float rch;
                        if (A == 0) {
                            const bool black = px[0] == 0 && px[1] == 0 && px[2] == 0;
                            rch = black ? c : b;
                        } else {
                            // Stored channels are premultiplied, so the darker-of-two choice needs
                            // the colour divided by its alpha first. With A = 255, b = 200, c =
                            // 100 and a = 0.5 the mix is about 150; E = 0.1 then takes off 10, and
                            // the result is multiplied by alpha again. A = 0 is handled apart
                            // because of the division.
                            const float un = std::min(b * 254.99998f / float(A), 255.0f);
                            const float cl = std::min(c, un);
                            rch = (un * (float(A) * 0.003921569f) * (1.0f - a) + cl * a) / alpha;
                        }
                        const float r2 = std::trunc(rch - 100.0f * E);
                        const float x = r2 * alpha;
                        out[k] = x > 0.0f ? int(std::min(x, 255.0f)) : 0;
                        break;
                    }
                    default:
                        out[k] = 0;
                        break;
                    }
                }
                for (int k = 0; k < 3; ++k)
                    px[k] = static_cast<unsigned char>(std::min(std::max(out[k], 0), 255));
                px[3] = static_cast<unsigned char>(std::min(std::max(alphaByte, 0), 255));
                hits[p] = 0;
                local.Add(p % w, p / w);
            }
#pragma omp critical(vorle_box)
            box.Add(local);
        }
    }
    // The margin of 10 pixels is clipped to the image here, whereas GetPixelsBoundingBox leaves it
    // unclipped.
    if (!box.IsEmpty() && image) {
        box.x0 = std::max(box.x0 - 10, 0);
        box.y0 = std::max(box.y0 - 10, 0);
        box.x1 = std::min(box.x1 + 10, image->GetWidth() - 1);
        box.y1 = std::min(box.y1 + 10, image->GetHeight() - 1);
    }
    if (image)
        image->NotifyChanged(box);
    return box;
}

void ImageOneFrameVorle::DrawOnImage(Image* image, int drawMode, float, float, float, bool)
{
    Render(image, drawMode);
}

// Goes by the list alone, so pixels already drawn still count while their entries remain. A pixel
// at x = 3 gives a left edge of -7.
BoundingBox<int> ImageOneFrameVorle::GetPixelsBoundingBox()
{
    BoundingBox<int> box;
    const int count = GetPixelsIndicesCount();
    const std::int64_t limit = std::int64_t(mWidth) * mHeight;
    for (int i = 1; i < count; ++i) {
        const int p = mpPixelsIndices[i];
        if (p < 0 || p >= limit)
            continue;
        box.Add(p % mWidth, p / mWidth);
    }
    return BoundingBox<int>(box.x0 - 10, box.y0 - 10, box.x1 + 10, box.y1 + 10);
}

// Writes one text line per row. After AccumulateColour the numbers are record slots, not weights.
// If the file cannot be opened, nothing is reported.
void ImageOneFrameVorle::DumpToFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return;
    QTextStream out(&file);
    for (int y = 0; y < mHeight; ++y) {
        const std::uint32_t* row = mpHitCounts + std::size_t(y) * std::size_t(mWidth);
        for (int x = 0; x < mWidth; ++x) {
            if (x > 0)
                out << ' ';
            out << row[x];
        }
        out << '\n';
    }
}

// Zeroes the cells only; list and count stay, so a pixel touched again takes a new slot.
void ImageOneFrameVorle::Clear()
{
    std::fill(mpHitCounts, mpHitCounts + std::size_t(mWidth) * std::size_t(mHeight), 0u);
}
