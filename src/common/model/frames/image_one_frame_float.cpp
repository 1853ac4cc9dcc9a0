/*
 * Turns a float buffer of accumulated brush intensity into coloured pixels. DrawOnImage and
 * DrawFrame16 pick a compile-time variant of DrawOnImage_Impl, which folds the tiling border,
 * measures the mean level on request, derives the index factors from it and runs an 8-bit or
 * 16-bit colour pass. That pass also samples the buffer, and the sampled mean becomes mLevel for
 * the next draw, so draws without refreshLevel depend on the one before. The buffer is two cells
 * wider and higher than the frame; a bordered frame uses them as a one-cell margin on every side.
 */
#include "model/frames/image_one_frame_float.h"

#include "core/array_limits.h"
#include "core/dbg.h"
#include "model/colors/gradient.h"
#include "model/colors/palette.h"
#include "model/image/image.h"
#include "model/image/to_qcolor.h"

#include <QFile>
#include <QImage>
#include <QTextStream>

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iomanip>

namespace {

constexpr int kLastStripIndex = 3199;
// One below the last entry of the alpha table, so that the 16-bit pass can read entry j + 1 as
// well.
constexpr float kLastAlphaIndex = 99998.0f;

// Rows 0..h-1 split into one contiguous block per thread, by thread number.
void row_block(int height, int thread, int threads, int& begin, int& count)
{
    // The first r threads take one row more: 10 rows on 4 threads give 0-2, 3-5, 6-7 and 8-9. With
    // more threads than rows the later ones get a count of 0.
    const int q = height / threads, r = height % threads;
    if (thread < r) {
        begin = thread * (q + 1);
        count = q + 1;
    } else {
        begin = thread * q + r;
        count = q;
    }
}

// Strip and table indices come from intensities that should not be negative; a negative or undefined
// one is taken as 0 instead of reading before the tables.
inline float clamp_index(float x, float last)
{
    // The negated test is what catches NaN. Written as x <= 0 it would let NaN through to the last
    // line, which would return the highest index.
    if (!(x > 0.0f))
        return 0.0f;
    return x < last ? x : last;
}

} // namespace

ImageOneFrameFloat::ImageOneFrameFloat(int width, int height, Palette* palette)
    : ImageOneFrame(width, height, palette)
{
    // The base constructor does not size anything, so the buffer is made here. The strip must have
    // its length before SetBgColor, which renders one column per strip entry.
    Allocate(width, height);
    const std::size_t stripLength = palette ? palette->GetColorStrip().size() : 0;
    mColorStrip.resize(std::max<std::size_t>(stripLength, kStripLength));
    SetBgColor(ColorA<unsigned char>(0, 0, 0, 255));
}

ImageOneFrameFloat::~ImageOneFrameFloat() = default;

void ImageOneFrameFloat::Allocate(int width, int height)
{
    // Refused before the casts, which would turn a negative sum into a huge size_t. The exception
    // derives from std::bad_alloc, so one handler covers both this and a failed allocation.
    if (width < 0 || height < 0)
        throw std::bad_array_new_length();
    const std::size_t values = std::size_t(width + 2) * std::size_t(height + 2);
    check_array_length(values);
    // The new buffer exists before anything of the frame changes.
    std::unique_ptr<float[]> buffer(new float[values]());
    // This call can throw too, for the corona palette. The old buffer is replaced only afterwards,
    // so a failure leaves the frame with its old sizes and its old data, still matching.
    ImageOneFrame::Allocate(width, height);
    mBuffer = std::move(buffer);
    mpBuffer = mBuffer.get();
    mBufferWidth = width + 2;
    mBufferHeight = height + 2;
}

// Draws nothing for this kind and reports a default box; the picture is made by DrawOnImage.
BoundingBox<int> ImageOneFrameFloat::Render(Image* image, int drawMode)
{
    (void)image;
    (void)drawMode;
    return BoundingBox<int>();
}

BoundingBox<int> ImageOneFrameFloat::GetPixelsBoundingBox()
{
    return BoundingBox<int>();
}

// Wipes the margin cells too, since FoldTilingBorder would otherwise add old paint to the picture,
// and drops the level measured on the erased content.
void ImageOneFrameFloat::Clear()
{
    std::fill(mpBuffer, mpBuffer + std::size_t(mBufferWidth) * std::size_t(mBufferHeight), 0.0f);
    ResetLevel();
}

// The level a draw starts from when it comes without refreshLevel and no earlier draw has left
// one.
void ImageOneFrameFloat::ResetLevel()
{
    mLevel = mBordered ? 0.01f : 0.1f;
}

// Lifts weak intensities and lowers strong ones around the fixed point 25: 4 becomes 10, 25 stays
// 25 and 100 becomes 50. mLevel keeps its value from before the curve until a draw measures again.
void ImageOneFrameFloat::ApplySqrtCurve()
{
    const std::size_t n = std::size_t(mBufferWidth) * std::size_t(mBufferHeight);
    for (std::size_t i = 0; i < n; ++i)
        mpBuffer[i] = float(std::sqrt(double(mpBuffer[i])) * 5.0);
}

void ImageOneFrameFloat::SetBgColor(ColorA<unsigned char> bgColor)
{
    DBG_MSG("bgColor:(" << std::setw(3) << int(bgColor.r) << "," << std::setw(3) << int(bgColor.g) << ","
                        << std::setw(3) << int(bgColor.b) << "," << std::setw(3) << int(bgColor.a) << ")");
    Gradient gradient(QColor(0, 0, 0, 0));
    gradient.SetStopColor(0, to_qcolor(bgColor));
    // The far end of the strip is a grey that contrasts with the background: a grey of 128 sums to
    // 384 and gets the light one, a grey of 129 sums to 387 and gets the dark one.
    const int sum = int(bgColor.r) + int(bgColor.g) + int(bgColor.b);
    gradient.SetStopColor(8, QColor(sum <= 386 ? "#b0b0b0" : "#505050"));
    // Only the two end stops take part, so the strip runs from the background colour to the grey
    // without the gradient's inner stops.
    for (int i = 1; i <= 7; ++i)
        gradient.SetStopEnabled(i, false);

    QImage row(int(mColorStrip.size()), 1, QImage::Format_ARGB32_Premultiplied);
    Gradient::RenderPreview(gradient, &row, false);
    // The row's bytes are blue, green, red, alpha on this (little-endian) host, as the strip stores them.
    std::memcpy(mColorStrip.data(), row.constScanLine(0), mColorStrip.size() * 4);
    if (mpPalette)
        mpPalette->ApplyNonlinearity(mColorStrip);
}

void ImageOneFrameFloat::DumpToFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return;
    QTextStream out(&file);
    // Writes one text line per buffer row, with the two extra rows and columns included, so a dump
    // is larger than the frame.
    for (int y = 0; y < mBufferHeight; ++y) {
        const float* row = mpBuffer + std::size_t(y) * std::size_t(mBufferWidth);
        for (int x = 0; x < mBufferWidth; ++x) {
            if (x > 0)
                out << ' ';
            out << row[x];
        }
        out << '\n';
    }
}

// Adds up every picture cell for an exact mean. Each thread sums its own rows in double and merges
// once at the end, which keeps the lock out of the inner loop; the merge order can vary, and with
// it the last bits of the sum.
template <bool Bordered> ImageOneFrameFloat::PassResult ImageOneFrameFloat::SumPass(int threads) const
{
    PassResult result;
    const int w = mWidth, h = mHeight;
    const std::size_t stride = std::size_t(mBufferWidth);
    // In a bordered buffer the picture starts one row down and one cell in; the row step stays the
    // full buffer width in both cases.
    const float* buffer = mpBuffer + (Bordered ? stride + 1 : 0);
#pragma omp parallel num_threads(std::max(threads, 1))
    {
        int begin, count;
        row_block(h, omp_get_thread_num(), omp_get_num_threads(), begin, count);
        double sum = 0.0;
        std::int64_t n = 0;
        for (int y = begin; y < begin + count; ++y) {
            const float* row = buffer + std::size_t(y) * stride;
            for (int x = 0; x < w; ++x)
                sum += double(row[x]);
            n += w;
        }
#pragma omp critical
        {
            result.sum += sum;
            result.count += n;
        }
    }
    return result;
}

// Maps each intensity to a strip colour and an alpha and writes the pixel premultiplied, replacing
// what the destination held. The strip must reach index 3199, and the destination must hold mWidth
// x mHeight pixels without row padding.
template <bool Bordered, bool CheckOpaqueBackground>
ImageOneFrameFloat::PassResult
ImageOneFrameFloat::ColorPass8(float indexScale, float alphaMultiplier, float alphaOffset, float opacity,
                               const ColorA<unsigned char>* strip,
                               ColorA<unsigned char, std::integral_constant<bool, true>>* destination,
                               int threads) const
{
    PassResult result;
    const int w = mWidth, h = mHeight;
    const std::size_t stride = std::size_t(mBufferWidth);
    const float* buffer = mpBuffer + (Bordered ? stride + 1 : 0);
    const float* alphaTable = mpAlphaTable;
    // Decided once from the first strip entry. If that is opaque, every pixel gets alpha 255 and
    // neither the alpha table nor opacity has an effect.
    const bool opaque = CheckOpaqueBackground && strip[0].a == 255;
    const float alphaScale = opacity * 255.0f;
#pragma omp parallel num_threads(std::max(threads, 1))
    {
        int begin, count;
        row_block(h, omp_get_thread_num(), omp_get_num_threads(), begin, count);
        double sum = 0.0;
        std::int64_t n = 0;
        std::int64_t visited = 0;
        for (int y = begin; y < begin + count; ++y) {
            const float* row = buffer + std::size_t(y) * stride;
            auto* out = destination + std::size_t(y) * std::size_t(w);
            for (int x = 0; x < w; ++x, ++visited) {
                const float v = row[x];
                // One pixel in 32 is enough for the next draw's level. The counter runs on across
                // rows but starts anew in each thread, so 100 pixels in one thread give samples 0,
                // 32, 64 and 96, and the sampled mean can differ slightly with the number of
                // threads.
                if (visited % 32 == 0) {
                    sum += double(v);
                    ++n;
                }
                const float i = clamp_index(v * indexScale, float(kLastStripIndex));
                const ColorA<unsigned char> c = strip[int(i)];
                int A = 255;
                if (!opaque) {
                    // The alpha index uses the strip index with its fraction. With index 1000,
                    // multiplier 10 and offset 0 it is 10000, where the standard table holds about
                    // 0.632, so at opacity 1 the alpha is 161.
                    const float u = clamp_index(i * alphaMultiplier + alphaOffset, kLastAlphaIndex);
                    const float a = std::floor(alphaTable[int(u)] * alphaScale);
                    A = a > 0.0f ? (a < 255.0f ? int(a) : 255) : 0;
                }
                const float fa = float(A);
                const float k = fa * 0.003921569f;
                // Premultiplies with rounding: level 200 at alpha 128 gives 100. The result is
                // capped at the alpha, since a premultiplied channel may not exceed it.
                auto channel = [&](unsigned char ch) {
                    const float x = float(ch) * k + 0.5f;
                    return static_cast<unsigned char>(int(std::floor(x < fa ? x : fa)));
                };
                out[x] = ColorA<unsigned char, std::integral_constant<bool, true>>(
                    channel(c.b), channel(c.g), channel(c.r), (unsigned char)A);
            }
        }
#pragma omp critical
        {
            result.sum += sum;
            result.count += n;
        }
    }
    return result;
}

// The 16-bit counterpart blends between neighbouring strip and alpha entries instead of truncating
// the index. Its colours are not multiplied by alpha, and there is no opacity factor.
template <bool Bordered>
ImageOneFrameFloat::PassResult
ImageOneFrameFloat::ColorPass16(float indexScale, float alphaMultiplier, float alphaOffset,
                                const ColorA<unsigned char>* strip, Color16* destination, int threads) const
{
    PassResult result;
    const int w = mWidth, h = mHeight;
    const std::size_t stride = std::size_t(mBufferWidth);
    const float* buffer = mpBuffer + (Bordered ? stride + 1 : 0);
    const float* alphaTable = mpAlphaTable;
#pragma omp parallel num_threads(std::max(threads, 1))
    {
        int begin, count;
        row_block(h, omp_get_thread_num(), omp_get_num_threads(), begin, count);
        double sum = 0.0;
        std::int64_t n = 0;
        std::int64_t visited = 0;
        for (int y = begin; y < begin + count; ++y) {
            const float* row = buffer + std::size_t(y) * stride;
            Color16* out = destination + std::size_t(y) * std::size_t(w);
            for (int x = 0; x < w; ++x, ++visited) {
                const float v = row[x];
                if (visited % 32 == 0) {
                    sum += double(v);
                    ++n;
                }
                const float i = clamp_index(v * indexScale, float(kLastStripIndex));
                const float u = clamp_index(i * alphaMultiplier + alphaOffset, kLastAlphaIndex);
                // Capped so that k + 1 is still a strip entry; the alpha index above was taken
                // from the uncapped value. At index 3199 the colour is therefore entry 3198 with
                // fraction 0.
                const float i2 = std::min(i, 3198.0f);
                const int k = int(i2);
                const float f = i2 - float(k);
                const int j = int(u);
                const float g = u - float(j);
                auto channel = [&](unsigned char c0, unsigned char c1) {
                    // The factor 257 stretches 8 bits onto 16 exactly, 255 becoming 65535. Halfway
                    // between levels 10 and 20 the result is 15 * 257 = 3855.
                    return static_cast<std::uint16_t>(
                        int(std::floor(((1.0f - f) * float(c0) + f * float(c1)) * 257.0f)));
                };
                out[x].r = channel(strip[k].r, strip[k + 1].r);
                out[x].g = channel(strip[k].g, strip[k + 1].g);
                out[x].b = channel(strip[k].b, strip[k + 1].b);
                out[x].a = static_cast<std::uint16_t>(
                    int(std::floor(((1.0f - g) * alphaTable[j] + g * alphaTable[j + 1]) * 65535.0f)));
            }
        }
#pragma omp critical
        {
            result.sum += sum;
            result.count += n;
        }
    }
    return result;
}

// Gives a strip that can be indexed up to kStripLength - 1. The pointer leads either into the
// palette or into padded, so the caller must keep padded alive, and the palette's strip unchanged,
// while using it.
const ColorA<unsigned char>*
ImageOneFrameFloat::PaletteStrip(std::vector<ColorA<unsigned char>>& padded) const
{
    static const std::vector<ColorA<unsigned char>> empty;
    const std::vector<ColorA<unsigned char>>& strip = mpPalette ? mpPalette->GetColorStrip() : empty;
    if (strip.size() >= std::size_t(kStripLength))
        return strip.data();
    DBG_WARNING("palette strip of " << strip.size() << " entries is shorter than " << kStripLength
                                    << "; padding it with its last entry");
    padded.assign(kStripLength, strip.empty() ? ColorA<unsigned char>() : strip.back());
    std::copy(strip.begin(), strip.end(), padded.begin());
    return padded.data();
}

// Wraps paint from the margin round to the opposite edge of the picture. Rows go first over the
// full width, so a corner deposit travels in two steps: cell (0, 0) moves to row h and from there
// to column w. Emptying the margin keeps a second draw of the same buffer from adding it again.
void ImageOneFrameFloat::FoldTilingBorder()
{
    const int w = mWidth, h = mHeight;
    const std::size_t S = std::size_t(mBufferWidth);
    float* b = mpBuffer;
    auto at = [&](int row, int col) -> float& { return b[std::size_t(row) * S + std::size_t(col)]; };
    for (int x = 0; x < int(S); ++x) {
        at(1, x) += at(h + 1, x);
        at(h, x) += at(0, x);
        at(0, x) = 0.0f;
        at(h + 1, x) = 0.0f;
    }
    for (int r = 0; r <= h + 1; ++r) {
        at(r, 1) += at(r, w + 1);
        at(r, w) += at(r, 0);
        at(r, 0) = 0.0f;
        at(r, w + 1) = 0.0f;
    }
}

template <bool ToBuffer16, bool Bordered, bool CheckOpaqueBackground>
void ImageOneFrameFloat::DrawOnImage_Impl(Image* image, float opacity, float alphaResponse, float rampRange,
                                          bool refreshLevel, QString name)
{
    (void)name;
    const int w = mWidth, h = mHeight;
    // The colour pass takes its row length and row count from the frame, so an image of another
    // size would be written out of step or past its end.
    if (!ToBuffer16 && (!image || image->GetWidth() != w || image->GetHeight() != h || !image->GetPixels())) {
        DBG_WARNING("frame of " << w << " x " << h << " is not drawn into an image of another size");
        return;
    }
    const int threads = ToBuffer16 ? 1 : omp_get_max_threads();

    // Folding comes before the sum and the colour pass, since both skip the margin and would miss
    // the paint in it.
    if (Bordered && mTiling)
        FoldTilingBorder();

    if (refreshLevel) {
        const PassResult all = SumPass<Bordered>(threads);
        mLevel = float(all.sum / double(all.count));
    }

    const float L = mLevel;
    // The intensity that reaches the end of the strip lies between 8 and 300 times the mean. With
    // level 0.1 and rampRange 0.5 the ends are 0.8 and 30, k is 0.125 and the range 4.45, so a
    // cell of 4.45 or more takes the last index.
    const float lo = 8.0f * L, hi = 300.0f * L;
    const float k = float(std::pow(double(rampRange), 3.0));
    float range = lo + k * (hi - lo);
    const float rangeMin = std::min(lo, hi), rangeMax = std::max(lo, hi);
    if (range < rangeMin)
        range = rangeMin;
    if (range > rangeMax)
        range = rangeMax;
    // An empty buffer has level 0 and so range 0, and a NaN level passes both clamps above
    // unchanged; either way a fixed factor replaces the division.
    const float indexScale = (range == 0.0f || std::isnan(range)) ? 0.1f : 3199.0f / range;

    const float r = float(std::pow(double(alphaResponse), 3.0));
    auto clamp = [](float x, float low, float high) { return x < low ? low : (x > high ? high : x); };
    float multiplier, offset;
    // The lower half steepens alpha with intensity: alphaResponse 0.5 gives r = 0.125 and a
    // multiplier of about 433. The upper half flattens it again while raising a base offset, until
    // at 1 the multiplier is 0 and every pixel has the same table entry, 55451. Both halves meet
    // at 1732.84375 for r = 0.5.
    if (r < 0.5f) {
        multiplier = clamp(r * 3465.6875f, 0.0f, 1732.84375f);
        offset = 0.0f;
    } else {
        const float d = 2.0f * (r - 0.5f);
        multiplier = clamp(1732.84375f - 1732.84375f * d, 0.0f, 1732.84375f);
        offset = clamp(55451.0f * d, 0.0f, 55451.0f);
    }

    PassResult sampled;
    if constexpr (ToBuffer16) {
        std::vector<ColorA<unsigned char>> padded;
        const ColorA<unsigned char>* strip = PaletteStrip(padded);
        mBuffer16.assign(std::size_t(w) * std::size_t(h), Color16{0, 0, 0, 0});
        sampled = ColorPass16<Bordered>(indexScale, multiplier, offset, strip, mBuffer16.data(), 1);
    } else {
        std::vector<ColorA<unsigned char>> padded;
        // The opaque-background variant colours with the strip that SetBgColor rendered, the other
        // with the palette's own.
        const ColorA<unsigned char>* strip =
            CheckOpaqueBackground ? mColorStrip.data() : PaletteStrip(padded);
        sampled = ColorPass8<Bordered, CheckOpaqueBackground>(indexScale, multiplier, offset, opacity, strip,
                                                              image->GetColors(), threads);
        image->NotifyChanged(BoundingBox<int>(0, 0, image->GetWidth() - 1, image->GetHeight() - 1));
    }
    // Replaces even a level that was measured exactly above. A following draw without refreshLevel
    // thus scales by this draw's content, one step behind, and saves the full sum.
    mLevel = float(sampled.sum / double(sampled.count));
}

// Turns the two run-time flags into template arguments, so the pixel loops carry no test for them.
// drawMode has no influence here.
void ImageOneFrameFloat::DrawOnImage(Image* image, int drawMode, float opacity, float alphaResponse,
                                     float rampRange, bool refreshLevel)
{
    (void)drawMode;
    const QString none;
    if (mBordered) {
        if (mOpaqueBackground)
            DrawOnImage_Impl<false, true, true>(image, opacity, alphaResponse, rampRange, refreshLevel, none);
        else
            DrawOnImage_Impl<false, true, false>(image, opacity, alphaResponse, rampRange, refreshLevel,
                                                 none);
    } else {
        if (mOpaqueBackground)
            DrawOnImage_Impl<false, false, true>(image, opacity, alphaResponse, rampRange, refreshLevel,
                                                 none);
        else
            DrawOnImage_Impl<false, false, false>(image, opacity, alphaResponse, rampRange, refreshLevel,
                                                  none);
    }
}

// Needs no image: the result stays in mBuffer16. It uses the palette strip even when
// mOpaqueBackground is set, and since it measures and then stores mLevel, it also changes the
// scale of a later DrawOnImage without refreshLevel.
void ImageOneFrameFloat::DrawFrame16(float alphaResponse, float rampRange, QString name)
{
    if (mBordered)
        DrawOnImage_Impl<true, true, false>(nullptr, 1.0f, alphaResponse, rampRange, true, name);
    else
        DrawOnImage_Impl<true, false, false>(nullptr, 1.0f, alphaResponse, rampRange, true, name);
}

// The pass templates are defined in this source, so these instantiations emit them for use from
// other sources; a new combination needed there has to be added to the list.
template ImageOneFrameFloat::PassResult ImageOneFrameFloat::SumPass<false>(int) const;
template ImageOneFrameFloat::PassResult ImageOneFrameFloat::SumPass<true>(int) const;
template ImageOneFrameFloat::PassResult
ImageOneFrameFloat::ColorPass8<false, false>(float, float, float, float, const ColorA<unsigned char>*,
                                             ColorA<unsigned char, std::integral_constant<bool, true>>*,
                                             int) const;
template ImageOneFrameFloat::PassResult
ImageOneFrameFloat::ColorPass8<false, true>(float, float, float, float, const ColorA<unsigned char>*,
                                            ColorA<unsigned char, std::integral_constant<bool, true>>*,
                                            int) const;
template ImageOneFrameFloat::PassResult
ImageOneFrameFloat::ColorPass8<true, false>(float, float, float, float, const ColorA<unsigned char>*,
                                            ColorA<unsigned char, std::integral_constant<bool, true>>*,
                                            int) const;
template ImageOneFrameFloat::PassResult
ImageOneFrameFloat::ColorPass8<true, true>(float, float, float, float, const ColorA<unsigned char>*,
                                           ColorA<unsigned char, std::integral_constant<bool, true>>*,
                                           int) const;
template ImageOneFrameFloat::PassResult ImageOneFrameFloat::ColorPass16<false>(float, float, float,
                                                                               const ColorA<unsigned char>*,
                                                                               Color16*, int) const;
template ImageOneFrameFloat::PassResult
ImageOneFrameFloat::ColorPass16<true>(float, float, float, const ColorA<unsigned char>*, Color16*, int) const;
