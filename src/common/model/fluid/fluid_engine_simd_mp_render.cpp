// The SIMD+OpenMP engine's render (RenderBlend): the cells' paint and water into the target image.
#include "core/parallel_team.h"
#include "model/fluid/fluid_engine_simd_mp.h"
#include "model/fluid/fluid_engine_simd_mp_lanes.h"

#include "model/fluid/fluid_params.h"
#include "model/fluid/fluid_render_cell.h"
#include "model/image/image.h"

#include <omp.h>

// Draws the changed and render boxes, cut to the canvas, without a step box. RenderBlend gets the
// area as its render box while the active box is empty, so it draws every cell there, marked or
// not, and clears no marks or scratch. It builds its job from these boxes only while
// mDrawnByEvening is false. Afterwards the render and active boxes are put back; the changed box
// stays empty.
void FluidEngineSimdMP::RenderOnly(Image* target)
{
    BoundingBox<int> all = mChangedBox;
    all.Add(mRenderBox);
    all = all.Intersected(mCanvasBox);
    mChangedBox = BoundingBox<int>();
    const BoundingBox<int> keep = mActiveBox;
    mActiveBox = BoundingBox<int>();
    const BoundingBox<int> saved = mRenderBox;
    // PrepareRender joins this box with the changed box, which was emptied above, and so arrives
    // at exactly this area.
    mRenderBox = all;
    RenderBlend(target);
    mRenderBox = saved;
    mActiveBox = keep;
}

namespace {

// The planes RenderBlend draws from and into.
struct RenderPlanes {
    const float *dR, *dG, *dB, *dA, *dS, *mR, *mG, *mB, *mA, *mS;
    const std::int32_t* cm;
    const float* toOpacity;
    // Four bytes a pixel, in the order blue, green, red, alpha, with the colours already
    // multiplied by alpha.
    unsigned char* pixels;
    // May be null; then only the pixels are written.
    float* structure;
};

// Lays the fresh paint over the settled one. With under = 200, top = 100 and both opacities 0.5, k
// is 0.25 and a2 is 0.75, so the mix is (50 + 50) / 0.75 = 133.3. Lanes without settled paint take
// top alone, lanes without fresh paint keep under.
FLUID_AVX2 inline V8 render_mix8(V8 under, V8 top, V8 k, V8 oD, V8 a2, V8 hasDens, V8 over)
{
    // a2 can be 0 in lanes that have neither paint; the quotient there is meaningless, and the
    // selection below drops it.
    const V8 blended = _mm256_div_ps(_mm256_add_ps(_mm256_mul_ps(under, k), _mm256_mul_ps(top, oD)), a2);
    return sel8(hasDens, sel8(over, blended, top), under);
}
// Truncated after rounding up by a half, 0 for NaN and below, 255 at most.
FLUID_AVX2 inline __m256i render_byte8(V8 v)
{
    // The comparison is false for NaN, which becomes 0 before the conversion; converted directly
    // it would turn into the lowest integer. The callers add the half: 99.6 arrives as 100.1 and
    // gives 100.
    return _mm256_cvttps_epi32(
        _mm256_min_ps(sel8(gt8(v, _mm256_setzero_ps()), v, _mm256_setzero_ps()), set8(255.0f)));
}

// RenderBlend's four-cell loop, eight cells at a time, over the cells x.. of a row without the water
// shown; returns the first cell it left. Blocks drawn whole replace the image and the structure
// without reading them; streaming, those on whole vectors go past the caches.
FLUID_AVX2 int render_row8(const RenderPlanes& p, std::int64_t row, std::int64_t pixelRow, int x, int x1,
                           int allX0, int allX1, int bX0, int bX1, bool streaming)
{
    const __m256i step = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), every = _mm256_set1_epi32(-1);
    const __m256i aX0 = _mm256_set1_epi32(allX0), aX1 = _mm256_set1_epi32(allX1);
    const __m256i sX0 = _mm256_set1_epi32(bX0), sX1 = _mm256_set1_epi32(bX1);
    const V8 zero = _mm256_setzero_ps(), one = set8(1.0f), half = set8(0.5f), full = set8(255.0f);
    for (; x + 7 <= x1; x += 8) {
        const std::int64_t c = row + x;
        const __m256i xs = _mm256_add_epi32(_mm256_set1_epi32(x), step);
        // For a row outside a box the caller passes INT32_MAX as the left and INT32_MIN as the
        // right bound, so every lane falls outside and the loop needs no branch for it.
        const __m256i inAll = _mm256_andnot_si256(
            _mm256_or_si256(_mm256_cmpgt_epi32(aX0, xs), _mm256_cmpgt_epi32(xs, aX1)), every);
        const __m256i inB = _mm256_andnot_si256(
            _mm256_or_si256(_mm256_cmpgt_epi32(sX0, xs), _mm256_cmpgt_epi32(xs, sX1)), every);
        // Cells in the first box are drawn whether marked or not, cells in the second only where
        // they are marked.
        const V8 draw = _mm256_or_ps(_mm256_castsi256_ps(inAll),
                                     _mm256_and_ps(_mm256_castsi256_ps(inB), marked_mask8(p.cm + c)));
        if (!any8(draw))
            continue;
        const V8 amA = _mm256_loadu_ps(p.mA + c), adA = _mm256_loadu_ps(p.dA + c);
        const V8 hasMid = gt8(amA, zero);
        // Without settled paint the colour planes of the middle layer are not read.
        V8 alpha = zero, cr = zero, cg = zero, cb = zero;
        if (any8(hasMid)) {
            // The mask leaves alpha at 0 in lanes without settled paint; the mixing below relies
            // on that to take the fresh colour unmixed there.
            alpha = _mm256_and_ps(hasMid, opacity8(p.toOpacity, amA));
            cr = _mm256_and_ps(hasMid, _mm256_loadu_ps(p.mR + c));
            cg = _mm256_and_ps(hasMid, _mm256_loadu_ps(p.mG + c));
            cb = _mm256_and_ps(hasMid, _mm256_loadu_ps(p.mB + c));
        }
        const V8 hasDens = gt8(adA, zero);
        if (any8(hasDens)) {
            const V8 oD = opacity8(p.toOpacity, adA);
            const V8 over = gt8(alpha, zero);
            const V8 k = _mm256_mul_ps(_mm256_sub_ps(one, oD), alpha);
            const V8 a2 = _mm256_add_ps(oD, k);
            cr = render_mix8(cr, _mm256_loadu_ps(p.dR + c), k, oD, a2, hasDens, over);
            cg = render_mix8(cg, _mm256_loadu_ps(p.dG + c), k, oD, a2, hasDens, over);
            cb = render_mix8(cb, _mm256_loadu_ps(p.dB + c), k, oD, a2, hasDens, over);
            alpha = sel8(hasDens, sel8(over, a2, oD), alpha);
        }
        const __m256i A = render_byte8(_mm256_add_ps(_mm256_mul_ps(alpha, full), half));
        // Each colour is multiplied by alpha and then held at or below the alpha byte, the rule
        // for premultiplied pixels. An alpha of 0.5 gives A = 128; a colour of 300 would give 150
        // and is cut to 128.
        const __m256i B = _mm256_min_epi32(render_byte8(_mm256_add_ps(_mm256_mul_ps(cb, alpha), half)), A);
        const __m256i G = _mm256_min_epi32(render_byte8(_mm256_add_ps(_mm256_mul_ps(cg, alpha), half)), A);
        const __m256i R = _mm256_min_epi32(render_byte8(_mm256_add_ps(_mm256_mul_ps(cr, alpha), half)), A);
        const __m256i px =
            _mm256_or_si256(_mm256_or_si256(B, _mm256_slli_epi32(G, 8)),
                            _mm256_or_si256(_mm256_slli_epi32(R, 16), _mm256_slli_epi32(A, 24)));
        const std::int64_t pixel = pixelRow + x;
        auto* out = reinterpret_cast<__m256i*>(p.pixels + pixel * 4);
        float* sOut = p.structure ? p.structure + pixel : nullptr;
        const V8 s = sOut ? _mm256_add_ps(_mm256_loadu_ps(p.dS + c), _mm256_loadu_ps(p.mS + c)) : zero;
        if (_mm256_movemask_ps(draw) == 0xff) {
            // The streaming store faults on an address that is not a multiple of 32. A block is 32
            // bytes long, so the alignment found at the start of a row holds for all its blocks.
            if (streaming && (reinterpret_cast<std::uintptr_t>(out) & 31) == 0) {
                _mm256_stream_si256(out, px);
            } else {
                _mm256_storeu_si256(out, px);
            }
            if (sOut) {
                const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(sOut);
                if (streaming && (at & 31) == 0) {
                    _mm256_stream_ps(sOut, s);
                } else if (streaming && (at & 15) == 0) {
                    // The structure plane can be aligned differently from the pixels; on a 16-byte
                    // boundary the block still goes past the caches, as two halves.
                    _mm_stream_ps(sOut, _mm256_castps256_ps128(s));
                    _mm_stream_ps(sOut + 4, _mm256_extractf128_ps(s, 1));
                } else {
                    _mm256_storeu_ps(sOut, s);
                }
            }
            continue;
        }
        // A block drawn in part has to read the old pixels back. Each lane of draw is all ones or
        // all zeros, so the bytewise blend switches whole pixels.
        _mm256_storeu_si256(out, _mm256_blendv_epi8(_mm256_loadu_si256(out), px, _mm256_castps_si256(draw)));
        if (sOut)
            _mm256_storeu_ps(sOut, sel8(draw, s, _mm256_loadu_ps(sOut)));
    }
    // Streaming stores are weakly ordered; the fence makes them visible before anything this
    // thread stores later, such as its signal that the loop is done.
    if (streaming)
        _mm_sfence();
    return x;
}

// Zeros n bytes from p past the caches.
inline void zero_streaming(void* p, std::size_t n)
{
    auto* bytes = static_cast<unsigned char*>(p);
    // Bytes up to the next 16-byte boundary, which the streaming store requires: an address ending
    // in 5 (mod 16) gives 11, an aligned one 0. For a block shorter than that, n is the limit, and
    // the loop below does not run.
    const std::size_t head = std::min(n, (16 - (reinterpret_cast<std::uintptr_t>(bytes) & 15)) & 15);
    std::memset(bytes, 0, head);
    std::size_t i = head;
    // There is no fence here; clearRow issues one after its three planes.
    for (; i + 16 <= n; i += 16)
        _mm_stream_si128(reinterpret_cast<__m128i*>(bytes + i), _mm_setzero_si128());
    std::memset(bytes + i, 0, n - i);
}

} // namespace

// Fixes what one render draws: the step box b, the box "all" that is drawn regardless of marks,
// and the region around both. It takes over the changed box and empties it, so a second call would
// not find the same area; RenderBlend therefore reuses a stored job instead of preparing it again.
FluidEngineSimdMP::RenderJob FluidEngineSimdMP::PrepareRender(Image* target)
{
    RenderJob job;
    job.b = mActiveBox;
    BoundingBox<int> all = mChangedBox;
    all.Add(mRenderBox);
    job.all = all.Intersected(mCanvasBox);
    mChangedBox = BoundingBox<int>();
    job.region = job.b;
    job.region.Add(job.all);
    // DrawRow computes pixel addresses from the canvas size without checking them, so the target
    // is accepted only when it matches exactly and has pixels. Otherwise the job gets no target,
    // and RenderBlend only clears.
    if (target && target->GetWidth() == mWidth && target->GetHeight() == mHeight && target->GetPixels() &&
        !job.region.IsEmpty()) {
        job.target = target;
        job.pixels = target->GetPixels();
        job.structure = GetTargetStructure();
        job.imageWidth = target->GetWidth();
        // The image and the structure of a box past the caches would be gone from them before the
        // picture is composed anyway.
        job.streamingImage = past_caches(job.region);
    }
    return job;
}

// Draws the cells x0..x1 of one grid row, both ends included, and writes no other row, so threads
// can draw different rows at once. An empty span is normal: RenderBlend passes one when the step
// box reaches the edge of the region.
void FluidEngineSimdMP::DrawRow(const RenderJob& job, int y, int x0, int x1)
{
    if (x0 > x1)
        return;
    const BoundingBox<int> b = job.b, all = job.all;
    const std::int64_t W = mGridWidth;
    const FluidParams& p = *mpParams;
    const bool showWater = p.showWater;
    const float waterR = p.flowColor.r, waterG = p.flowColor.g, waterB = p.flowColor.b;
    unsigned char* pixels = job.pixels;
    float* structure = job.structure;
    const std::int64_t imageWidth = job.imageWidth;
    const float *dR = mDensR.get(), *dG = mDensG.get(), *dB = mDensB.get(), *dA = mDensA.get(),
                *dS = mDensS.get();
    const float *mR = mMidR.get(), *mG = mMidG.get(), *mB = mMidB.get(), *mA = mMidA.get(), *mS = mMidS.get();
    const float *flow = mFlow.get(), *mass = mMass.get();
    const std::int32_t* cm = mChangeMap.get();
    const float* toOpacity = mAmountToOpacity.data();
    const auto cell = [&](std::int64_t c, std::int64_t pixel) __attribute__((always_inline))
    {
        // Draws one cell in full, water included. The water amount joins flow and mass: a flow of
        // 0.5 and a mass of 0.2 give 127.5 * 0.7 + 20 = 109.25.
        const FluidCellPaint paint{mR[c], mG[c], mB[c], mA[c], dR[c], dG[c], dB[c], dA[c]};
        fluid_render_cell(pixels + pixel * 4, paint, showWater, (flow[c] * 255.0f) * 0.7f + mass[c] * 100.0f,
                          waterR, waterG, waterB, [this](float amount) { return Opacity(amount); });
        if (structure)
            structure[pixel] = dS[c] + mS[c];
    };
    // The vector loops leave the water out, so with showWater on every cell goes through the
    // scalar path.
    const bool vec = mVectorized && !showWater;
    const bool eight = vec && mWideVectors;
    const bool streamingImage = job.streamingImage;
    const RenderPlanes planes{dR, dG, dB, dA, dS, mR, mG, mB, mA, mS, cm, toOpacity, pixels, structure};
    const bool rowAll = y >= all.y0 && y <= all.y1;
    const bool rowB = !b.IsEmpty() && y >= b.y0 && y <= b.y1;
    // The grid has one row above the image and kLeftBorder columns to its left: cell (kLeftBorder,
    // 1) is pixel 0.
    const std::int64_t pixelRow = std::int64_t(y - 1) * imageWidth - kLeftBorder;
    int x = x0;
    if (vec && (rowAll || rowB)) {
        if (eight)
            x = render_row8(planes, y * W, pixelRow, x, x1, rowAll ? all.x0 : INT32_MAX,
                            rowAll ? all.x1 : INT32_MIN, rowB ? b.x0 : INT32_MAX, rowB ? b.x1 : INT32_MIN,
                            streamingImage);
        const __m128i step = _mm_setr_epi32(0, 1, 2, 3);
        const __m128i allX0 = _mm_set1_epi32(rowAll ? all.x0 : INT32_MAX);
        const __m128i allX1 = _mm_set1_epi32(rowAll ? all.x1 : INT32_MIN);
        const __m128i bX0 = _mm_set1_epi32(rowB ? b.x0 : INT32_MAX);
        const __m128i bX1 = _mm_set1_epi32(rowB ? b.x1 : INT32_MIN);
        const V4 zero = _mm_setzero_ps(), one = set1(1.0f), half = set1(0.5f);
        const V4 full = set1(255.0f);
        // Picks up what the eight-cell loop left, or the whole span without wide vectors, by the
        // same arithmetic but with ordinary stores only.
        for (; x + 3 <= x1; x += 4) {
            const std::int64_t c = y * W + x;
            const __m128i xs = _mm_add_epi32(_mm_set1_epi32(x), step);
            const __m128i inAll = _mm_andnot_si128(
                _mm_or_si128(_mm_cmplt_epi32(xs, allX0), _mm_cmpgt_epi32(xs, allX1)), _mm_set1_epi32(-1));
            const __m128i inB = _mm_andnot_si128(
                _mm_or_si128(_mm_cmplt_epi32(xs, bX0), _mm_cmpgt_epi32(xs, bX1)), _mm_set1_epi32(-1));
            const V4 draw =
                _mm_or_ps(_mm_castsi128_ps(inAll), _mm_and_ps(_mm_castsi128_ps(inB), marked_mask(cm + c)));
            if (!any(draw))
                continue;
            const V4 amA = ld(mA + c), adA = ld(dA + c);
            const V4 hasMid = _mm_cmpgt_ps(amA, zero);
            V4 alpha = _mm_and_ps(hasMid, opacity4(toOpacity, amA));
            V4 cr = _mm_and_ps(hasMid, ld(mR + c)), cg = _mm_and_ps(hasMid, ld(mG + c)),
               cb = _mm_and_ps(hasMid, ld(mB + c));
            const V4 hasDens = _mm_cmpgt_ps(adA, zero);
            if (any(hasDens)) {
                const V4 oD = opacity4(toOpacity, adA);
                const V4 over = _mm_cmpgt_ps(alpha, zero);
                const V4 k = _mm_mul_ps(_mm_sub_ps(one, oD), alpha);
                const V4 a2 = _mm_add_ps(oD, k);
                const auto mix = [&](V4 under, V4 top) __attribute__((always_inline))
                {
                    const V4 blended = _mm_div_ps(_mm_add_ps(_mm_mul_ps(under, k), _mm_mul_ps(top, oD)), a2);
                    return sel(hasDens, sel(over, blended, top), under);
                };
                cr = mix(cr, ld(dR + c));
                cg = mix(cg, ld(dG + c));
                cb = mix(cb, ld(dB + c));
                alpha = sel(hasDens, sel(over, a2, oD), alpha);
            }
            // Truncated after rounding up by a half, 0 for NaN and below, 255 at most.
            const auto byte = [&](V4 v) __attribute__((always_inline))
            {
                return _mm_cvttps_epi32(_mm_min_ps(sel(_mm_cmpgt_ps(v, zero), v, zero), full));
            };
            const __m128i A = byte(_mm_add_ps(_mm_mul_ps(alpha, full), half));
            const __m128i B = _mm_min_epi32(byte(_mm_add_ps(_mm_mul_ps(cb, alpha), half)), A);
            const __m128i G = _mm_min_epi32(byte(_mm_add_ps(_mm_mul_ps(cg, alpha), half)), A);
            const __m128i R = _mm_min_epi32(byte(_mm_add_ps(_mm_mul_ps(cr, alpha), half)), A);
            const __m128i px = _mm_or_si128(_mm_or_si128(B, _mm_slli_epi32(G, 8)),
                                            _mm_or_si128(_mm_slli_epi32(R, 16), _mm_slli_epi32(A, 24)));
            const std::int64_t pixel = pixelRow + x;
            auto* out = reinterpret_cast<__m128i*>(pixels + pixel * 4);
            if (_mm_movemask_ps(draw) == 15) {
                _mm_storeu_si128(out, px);
                if (structure)
                    st(structure + pixel, _mm_add_ps(ld(dS + c), ld(mS + c)));
                continue;
            }
            const __m128i keep = _mm_castps_si128(draw);
            _mm_storeu_si128(out, _mm_blendv_epi8(_mm_loadu_si128(out), px, keep));
            if (structure)
                st(structure + pixel, sel(draw, _mm_add_ps(ld(dS + c), ld(mS + c)), ld(structure + pixel)));
        }
    }
    for (; x <= x1; ++x) {
        const std::int64_t c = y * W + x;
        const bool inAll = rowAll && x >= all.x0 && x <= all.x1;
        // The same choice as the vector masks, cell by cell.
        if (!inAll && !(cm[c] != 0 && b.Contains(x, y)))
            continue;
        cell(c, pixelRow + x);
    }
}

void FluidEngineSimdMP::RenderBlend(Image* target)
{
    // The evening drew the step box's part of the rows it flagged.
    const bool drawn = mDrawnByEvening;
    // When the step box was drawn ahead, the job made for it is used and the target argument is
    // ignored: a new job would miss the changed box, which the first one took.
    const RenderJob job = drawn ? mRenderJob : PrepareRender(target);
    mDrawnByEvening = false;
    const BoundingBox<int> b = job.b, region = job.region;
    const std::int64_t W = mGridWidth;
    const bool canRender = job.target != nullptr;

    // The next step comes back to these rows only after the whole state of the box went through the
    // caches: when that state is larger than the last-level cache, the zeros go past it, without
    // reading the lines first.
    const bool streaming = past_caches(b);
    // Only the pieces that hold something are cleared: over the paper of the box that no paint reached
    // (a diagonal stroke's box spans half the picture) the pages were never written and cost nothing.
    const auto clear = [streaming](void* p, std::size_t bytes) {
        if (!streaming) {
            clear_sparing_pages(p, bytes);
            return;
        }
        // A piece that is already zero is only read. A row of 1000 floats is 4000 bytes, 15 full
        // pieces and one of 160. The comparison is by bytes, so a piece holding -0.0f is not taken
        // for empty.
        constexpr std::size_t kPiece = 256;
        static const unsigned char zeros[kPiece] = {};
        auto* d = static_cast<unsigned char*>(p);
        for (std::size_t at = 0; at < bytes; at += kPiece) {
            const std::size_t n = std::min(kPiece, bytes - at);
            if (std::memcmp(d + at, zeros, n) != 0)
                zero_streaming(d + at, n);
        }
    };
    // Clears the marks and both scratch planes over the step box's columns of one row. DrawRow
    // reads the marks of that row, so it has to run first.
    const auto clearRow = [this, b, W, streaming, &clear](int y) {
        const std::size_t n = std::size_t(b.x1 - b.x0 + 1);
        const std::int64_t c = y * W + b.x0;
        clear(mChangeMap.get() + c, n * sizeof(std::int32_t));
        clear(mTemp1.get() + c, n * sizeof(float));
        clear(mTemp2.get() + c, n * sizeof(float));
        if (streaming)
            _mm_sfence();
    };
    if (canRender) {
#pragma omp parallel for schedule(dynamic, kParallelRowChunk) if (Worth(region))
        for (int y = region.y0; y <= region.y1; ++y) {
            const bool rowB = !b.IsEmpty() && y >= b.y0 && y <= b.y1;
            // A row drawn ahead is complete inside the step box only; what the region adds to the
            // left and right of it is still to be drawn.
            if (drawn && rowB && mRowDrawn[std::size_t(y - b.y0)] != 0) {
                DrawRow(job, y, region.x0, b.x0 - 1);
                DrawRow(job, y, b.x1 + 1, region.x1);
            } else {
                DrawRow(job, y, region.x0, region.x1);
            }
            // Clearing right after drawing cannot disturb other threads, since drawing a row reads
            // the marks of that row alone.
            if (rowB)
                clearRow(y);
        }
    }

    // The next step starts without marks and with zero scratch in this box; a render clears each row
    // once it is drawn.
    if (!canRender && !b.IsEmpty()) {
#pragma omp parallel for schedule(dynamic, kParallelRowChunk) if (Worth(b))
        for (int y = b.y0; y <= b.y1; ++y)
            clearRow(y);
    }

    // Told only after the parallel loop has ended, when all rows are in place. The box is shifted
    // from grid to image coordinates like pixelRow: grid row 1 is image row 0.
    if (canRender)
        job.target->NotifyChanged(
            BoundingBox<int>(region.x0 - kLeftBorder, region.y0 - 1, region.x1 - kLeftBorder, region.y1 - 1));
}
