/*
 * Blurs, glows and tints an image's pixel bytes in place, four bytes to a pixel. The blur runs
 * rows into four integer planes and then columns back into the pixels, and turns window sums into
 * averages through a lookup table. The glow blurs a private copy twice with it and adds the
 * amplified result to the source. Work memory and that copy are static and shared between calls,
 * so two calls must not overlap; the Finish methods give the memory back, and a null image passed
 * to the blur or the glow does the same.
 */
#include "model/image/image_effects.h"

#include "core/array_limits.h"
#include "model/image/image.h"

#include <omp.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// Largest table the blur can need: 256 * 101 = 25856 entries, while the greatest window sum is 255
// * 101 = 25755, so a sum is a valid index without a bounds test.
constexpr int kDivisionEntries = 256 * (2 * ImageEffects::kMaxRadius + 1);

// Process-wide work memory of the blur, kept from one call to the next.
struct BlurBuffers {
    // One plane per channel, holding the averages of the horizontal pass until the vertical pass
    // has read them.
    std::vector<std::int32_t> planes[4];
    std::vector<std::int32_t> windowEnd;
    // Sized together with windowEnd; Prepare tests the size of windowEnd alone, so the two must
    // stay the same length.
    std::vector<std::int32_t> windowStart;
    std::vector<std::int32_t> division;
    // Not sized by Prepare: FastBlur assigns it afresh, since the running sums have to start at
    // zero.
    std::vector<std::int32_t> columnSums;

    // Sized for the image at hand: buffers made for a smaller image are replaced, so that a larger image
    // without a release in between cannot overrun them.
    void Prepare(std::size_t pixels, std::size_t side)
    {
        check_array_length(pixels);
        check_array_length(side);
        // Buffers grow here and do not shrink, and old contents may remain, which is harmless
        // because FastBlur writes the entries it reads.
        for (auto& plane : planes)
            if (plane.size() < pixels)
                plane.assign(pixels, 0);
        if (windowEnd.size() < side) {
            windowEnd.assign(side, 0);
            windowStart.assign(side, 0);
        }
        if (division.size() < std::size_t(kDivisionEntries))
            division.assign(kDivisionEntries, 0);
    }

    void Release()
    {
        // Swapping with an empty temporary frees the storage; clear() would keep the capacity.
        for (auto& plane : planes)
            std::vector<std::int32_t>().swap(plane);
        std::vector<std::int32_t>().swap(windowEnd);
        std::vector<std::int32_t>().swap(windowStart);
        std::vector<std::int32_t>().swap(division);
        std::vector<std::int32_t>().swap(columnSums);
    }
};

BlurBuffers& blur_buffers()
{
    static BlurBuffers buffers;
    return buffers;
}

// Holds the glow's blurred copy between calls, so that repeated glows at one size need no new
// allocation.
Image& glow_image()
{
    static Image image;
    return image;
}

} // namespace

void ImageEffects::FinishFastBlur()
{
    blur_buffers().Release();
}

void ImageEffects::FinishGlow()
{
    Image& work = glow_image();
    // An already empty copy is left alone, so calling this twice does no extra work.
    if (work.GetPixelCount() > 0)
        work.Resize(0, 0);
    FinishFastBlur();
}

void ImageEffects::FastBlur(Image* image, int radius)
{
    if (!image) {
        FinishFastBlur();
        return;
    }
    if (radius < 1)
        return;
    // The clamp is what keeps the window within the 101 pixels kDivisionEntries is made for.
    const int r = std::min(radius, kMaxRadius);
    const int w = image->GetWidth();
    const int h = image->GetHeight();
    if (w <= 0 || h <= 0)
        return;
    const int window = 2 * r + 1;
    BlurBuffers& b = blur_buffers();
    b.Prepare(std::size_t(w) * h, std::size_t(std::max(w, h)));

    std::int32_t* div = b.division.data();
    // Rebuilt per call because the quotients depend on the radius. With radius 1 the window is 3
    // and the loop fills 768 entries, enough for the largest sum, 765.
    div[0] = 0;
    for (int i = 1; i < 256 * window; ++i)
        div[i] = i / window;

    unsigned char* px = image->GetPixels();
    std::int32_t* end = b.windowEnd.data();
    std::int32_t* start = b.windowStart.data();

    // Horizontal pass into the planes, the rows side by side on the threads. Every sum is a sum of
    // integers, so neither the split nor the order changes a byte.
    for (int x = 0; x < w; ++x) {
        // Pixel entering and pixel leaving when the window moves from x to x + 1, both clamped.
        // With r = 1 and w = 4, the sum at x = 0 is p0 + p0 + p1; adding end[0] = 2 and dropping
        // start[0] = 0 gives p0 + p1 + p2 for x = 1.
        end[x] = std::min(x + r + 1, w - 1);
        start[x] = std::max(x - r, 0);
    }
    std::int32_t* planes[4] = {b.planes[0].data(), b.planes[1].data(), b.planes[2].data(),
                               b.planes[3].data()};
#pragma omp parallel for schedule(static)
    for (int y = 0; y < h; ++y) {
        const std::size_t s = std::size_t(y) * w;
        std::int32_t sum[4] = {0, 0, 0, 0};
        // The first window is summed in full with clamped indices; later ones follow by one
        // addition and one subtraction.
        for (int i = -r; i <= r; ++i) {
            const unsigned char* p = px + (s + std::size_t(std::clamp(i, 0, w - 1))) * 4;
            for (int c = 0; c < 4; ++c)
                sum[c] += p[c];
        }
        for (int x = 0; x < w; ++x) {
            // The average is stored before the window slides, so the sum still belongs to x.
            for (int c = 0; c < 4; ++c)
                planes[c][s + x] = div[sum[c]];
            const unsigned char* in = px + (s + std::size_t(end[x])) * 4;
            const unsigned char* out = px + (s + std::size_t(start[x])) * 4;
            for (int c = 0; c < 4; ++c)
                sum[c] += in[c] - out[c];
        }
    }

    // Vertical pass back into the pixels. The window bounds (as row offsets) are the same for every
    // column; each thread takes a band of columns and runs it row after row, so that the planes are read
    // in memory order.
    for (int y = 0; y < h; ++y) {
        end[y] = std::min(y + r + 1, h - 1) * w;
        start[y] = std::max(y - r, 0) * w;
    }
    std::vector<std::int32_t>& sumsBuffer = b.columnSums;
    // Four blocks of w sums, one per channel. A thread touches just its own columns in a block, so
    // the shared array needs no locking.
    sumsBuffer.assign(std::size_t(w) * 4, 0);
    std::int32_t* sums = sumsBuffer.data();
#pragma omp parallel
    {
        const int t = omp_get_thread_num(), nt = omp_get_num_threads();
        // Neighbouring bands meet without gap or overlap: w = 10 on 4 threads gives the bounds 0,
        // 2, 5, 7, 10. The 64-bit product keeps w * t from overflowing.
        const int x0 = int(std::int64_t(w) * t / nt), x1 = int(std::int64_t(w) * (t + 1) / nt);
        for (int i = -r; i <= r; ++i) {
            const std::size_t row = std::size_t(std::clamp(i, 0, h - 1)) * w;
            for (int c = 0; c < 4; ++c) {
                const std::int32_t* plane = planes[c] + row;
                std::int32_t* sum = sums + std::size_t(c) * w;
                for (int x = x0; x < x1; ++x)
                    sum[x] += plane[x];
            }
        }
        for (int y = 0; y < h; ++y) {
            unsigned char* out = px + std::size_t(y) * w * 4;
            for (int c = 0; c < 4; ++c) {
                const std::int32_t* in = planes[c] + end[y];
                const std::int32_t* leave = planes[c] + start[y];
                std::int32_t* sum = sums + std::size_t(c) * w;
                for (int x = x0; x < x1; ++x) {
                    // Overwriting the pixels is possible here because the vertical sums read from
                    // the planes, not from the image.
                    out[std::size_t(x) * 4 + c] = static_cast<unsigned char>(div[sum[x]]);
                    sum[x] += in[x] - leave[x];
                }
            }
        }
    }
}

void ImageEffects::Glow(Image* image, float strength, int radius)
{
    // Not a number counts as no strength.
    const float s = strength > 0.0f ? strength : 0.0f;
    Image& work = glow_image();
    if (!image) {
        FinishGlow();
        return;
    }
    if (work.GetFullWidth() != image->GetFullWidth() || work.GetFullHeight() != image->GetFullHeight()) {
        // Prepare does not shrink buffers, so they are released on a size change and the next blur
        // allocates them to fit.
        work.Resize(image->GetFullWidth(), image->GetFullHeight());
        FinishFastBlur();
    }
    const int factor = int(image->GetSampleFactor());
    if (int(work.GetSampleFactor()) != factor) {
        work.SetSampleFactor(float(factor));
        FinishFastBlur();
    }
    // The source must be copied before blurring, as its unblurred pixels are the base of the final
    // sum. A radius below 1 leaves the copy sharp, and the glow then just adds the image's own
    // scaled bytes.
    work.CopyFrom(*image);
    FastBlur(&work, radius);
    FastBlur(&work, radius);

    unsigned char table[256];
    for (int i = 0; i < 256; ++i) {
        const float v = float(i) * s;
        // Clamped before the cast, since a float beyond the byte range has no defined conversion.
        // At strength 1.5, 100 becomes 150 and 200 becomes 255.
        table[i] = static_cast<unsigned char>(v < 255.0f ? v : 255.0f);
    }
    unsigned char* p = image->GetPixels();
    const unsigned char* g = work.GetPixels();
    const std::ptrdiff_t bytes = std::ptrdiff_t(std::min(image->GetPixelCount(), work.GetPixelCount())) * 4;
#pragma omp parallel for schedule(static)
    // Runs over bytes, not pixels, so the fourth channel is brightened like the others.
    for (std::ptrdiff_t i = 0; i < bytes; ++i)
        p[i] = static_cast<unsigned char>(std::min(255, int(p[i]) + int(table[g[i]])));
}

void ImageEffects::AddColorRamp(Image* image, ColorA<unsigned char> color)
{
    // A zero alpha would add nothing and would also divide by zero below.
    if (!image || color.a == 0)
        return;
    const int n = image->GetPixelCount();
    if (n <= 0)
        return;
    const float a = float(color.a);
    const int step = int(float(n) / a);
    float k[3];
    // The alpha cancels out, leaving about color[i] / 255 as the amount added per level.
    for (int i = 0; i < 3; ++i)
        k[i] = (float(color[i]) * (a * 0.003921569f)) * (1.0f / a);
    // The added colour changes in levels along the buffer's pixel order. With fewer pixels than
    // alpha, step is 0 and the level moves on at each pixel.
    int level = 0;
    int counter = step;
    int add[3] = {0, 0, 0};
    unsigned char* p = image->GetPixels();
    for (int j = 0; j < n; ++j, p += 4) {
        if (counter == 0) {
            for (int i = 0; i < 3; ++i)
                add[i] = int(float(level) * k[i]);
            ++level;
            counter = step;
        } else {
            --counter;
        }
        // Saturates instead of wrapping, and leaves the fourth byte as it was.
        for (int i = 0; i < 3; ++i)
            p[i] = static_cast<unsigned char>(std::min(255, int(p[i]) + add[i]));
    }
}

EffectRangeMaps& EffectRangeMaps::Instance()
{
    static EffectRangeMaps maps;
    return maps;
}

// Slider position 50 gives strength 0.75 and radius 25; the radius range ends at the blur's own
// limit of 50.
EffectRangeMaps::EffectRangeMaps() : mStrength(0.0f, 100.0f, 0.0f, 1.5f), mRadius(0.0f, 100.0f, 0.0f, 50.0f)
{
}
