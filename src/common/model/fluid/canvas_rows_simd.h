// The paper and relief spans of canvas_rows.h, written once for both vector widths. Only
// canvas_rows_sse41.cpp and canvas_rows_avx2.cpp include this, each after naming its namespace in
// TAVRINE_CANVAS_SIMD_NS (and the AVX2 one after switching its target and defining
// TAVRINE_CANVAS_AVX2). Nothing here calls a function of another header: an inline function built
// for AVX2 could otherwise stand in for the baseline one of another unit.

#include "model/fluid/canvas_rows.h"

#include <immintrin.h>

#include <cstdint>

namespace TAVRINE_CANVAS_SIMD_NS {
namespace {

#ifdef TAVRINE_CANVAS_AVX2
// The vector operations the spans are written against, here with eight lanes. The SSE4.1 variant
// below must offer the same names with the same operand order, because the spans are compiled once
// against each. Loads and stores are the unaligned forms, so a step may start at any column.
struct V {
    using F = __m256;
    using I = __m256i;
    static constexpr int N = 8;
    static F load(const float* p) { return _mm256_loadu_ps(p); }
    static void store(float* p, F v) { _mm256_storeu_ps(p, v); }
    static I loadi(const unsigned char* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    // N signed bytes as floats.
    static F loadBytes(const std::int8_t* p)
    {
        // The load takes exactly eight bytes, so it reads no cell past the eight pixels of the
        // step; a full register load would reach beyond the end of a row.
        return _mm256_cvtepi32_ps(_mm256_cvtepi8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
    }
    static void storei(unsigned char* p, I v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static F set(float v) { return _mm256_set1_ps(v); }
    static I seti(int v) { return _mm256_set1_epi32(v); }
    static F add(F a, F b) { return _mm256_add_ps(a, b); }
    static F sub(F a, F b) { return _mm256_sub_ps(a, b); }
    static F mul(F a, F b) { return _mm256_mul_ps(a, b); }
    static F div(F a, F b) { return _mm256_div_ps(a, b); }
    static F min(F a, F b) { return _mm256_min_ps(a, b); }
    static F max(F a, F b) { return _mm256_max_ps(a, b); }
    // An ordered comparison: a NaN on either side gives false, as the scalar h > L does.
    static F greater(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_GT_OQ); }
    // The value for a false mask comes first; the sign bit of a mask lane decides.
    static F select(F no, F yes, F mask) { return _mm256_blendv_ps(no, yes, mask); }
    static bool any(F mask) { return _mm256_movemask_ps(mask) != 0; }
    // Each of the 32 bytes gives one mask bit, so a full match sets every bit of the int, which is
    // -1.
    static bool allEqual(I a, I b) { return _mm256_movemask_epi8(_mm256_cmpeq_epi32(a, b)) == -1; }
    static F toFloat(I v) { return _mm256_cvtepi32_ps(v); }
    static I truncated(F v) { return _mm256_cvttps_epi32(v); }
    static F towardZero(F v) { return _mm256_round_ps(v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC); }
    static I band(I a, I b) { return _mm256_and_si256(a, b); }
    static I bor(I a, I b) { return _mm256_or_si256(a, b); }
    static I mini(I a, I b) { return _mm256_min_epi32(a, b); }
    // A logical shift fills with zeros. Moving the alpha byte down by 24 therefore gives 255 for
    // 0xFF, where an arithmetic shift would give -1.
    template <int n> static I right(I v) { return _mm256_srli_epi32(v, n); }
    template <int n> static I left(I v) { return _mm256_slli_epi32(v, n); }
};
#else
// The four-lane twin of the struct above; any operation added to one is needed in the other.
struct V {
    using F = __m128;
    using I = __m128i;
    static constexpr int N = 4;
    static F load(const float* p) { return _mm_loadu_ps(p); }
    static void store(float* p, F v) { _mm_storeu_ps(p, v); }
    static I loadi(const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static F loadBytes(const std::int8_t* p) { return _mm_cvtepi32_ps(_mm_cvtepi8_epi32(_mm_loadu_si32(p))); }
    static void storei(unsigned char* p, I v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static F set(float v) { return _mm_set1_ps(v); }
    static I seti(int v) { return _mm_set1_epi32(v); }
    static F add(F a, F b) { return _mm_add_ps(a, b); }
    static F sub(F a, F b) { return _mm_sub_ps(a, b); }
    static F mul(F a, F b) { return _mm_mul_ps(a, b); }
    static F div(F a, F b) { return _mm_div_ps(a, b); }
    static F min(F a, F b) { return _mm_min_ps(a, b); }
    static F max(F a, F b) { return _mm_max_ps(a, b); }
    static F greater(F a, F b) { return _mm_cmpgt_ps(a, b); }
    static F select(F no, F yes, F mask) { return _mm_blendv_ps(no, yes, mask); }
    static bool any(F mask) { return _mm_movemask_ps(mask) != 0; }
    // Sixteen bytes give sixteen mask bits, so a full match is 0xFFFF here and not -1.
    static bool allEqual(I a, I b) { return _mm_movemask_epi8(_mm_cmpeq_epi32(a, b)) == 0xFFFF; }
    static F toFloat(I v) { return _mm_cvtepi32_ps(v); }
    static I truncated(F v) { return _mm_cvttps_epi32(v); }
    static F towardZero(F v) { return _mm_round_ps(v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC); }
    static I band(I a, I b) { return _mm_and_si128(a, b); }
    static I bor(I a, I b) { return _mm_or_si128(a, b); }
    static I mini(I a, I b) { return _mm_min_epi32(a, b); }
    template <int n> static I right(I v) { return _mm_srli_epi32(v, n); }
    template <int n> static I left(I v) { return _mm_slli_epi32(v, n); }
};
#endif

using F = V::F;
using I = V::I;

} // namespace

// Works out a shade d for every lane, first from the paper and then from the slope of the sum, and
// adds it to the straight colour of the pixels in place. The pixels must already be composited,
// since their bytes are both input and output.
int relief_span(const CanvasReliefRow& row, int x, int to)
{
    const F L = V::set(row.L), B = V::set(row.B), H = V::set(row.H), C = V::set(row.C), negC = V::set(-row.C),
            k1 = V::set(row.k1), k0 = V::set(row.k0);
    const F zero = V::set(0.0f), one = V::set(1.0f), half = V::set(0.5f), full = V::set(255.0f),
            tenth4 = V::set(0.4f), minusTenth4 = V::set(-0.4f), byteScale = V::set(0.003921569f);
    const I low = V::seti(0xFF), top = V::seti(255), alphaBits = V::seti(int(0xFF000000u));
    const float* sums = row.sums;
    const int w = row.width;
    // A step runs only if its last lane is still at or before `to`. With eight lanes, x = 1 and to
    // = 20, steps run at 1 and 9 and 17 is returned, which leaves 17 to 20 to the caller.
    for (; x + V::N - 1 <= to; x += V::N) {
        F d;
        if (!row.visible) {
            d = zero;
        } else if (row.floatPaper) {
            d = V::sub(V::mul(V::load(row.floatPaper + x), k1), k0);
        } else if (row.bytePaper) {
            // The table's entry of a byte is this very product and difference.
            d = V::sub(V::mul(V::loadBytes(row.bytePaper + x), k1), k0);
        } else {
            d = V::set(row.paperShade[0]);
        }
        const F h = V::load(sums + x);
        const F raised = V::greater(h, L);
        // If no lane is above the limit, the neighbour loads are skipped; the result is the same,
        // as the select below would keep every d.
        if (V::any(raised)) {
            // These loads reach one column to either side and the next lines one row up and down,
            // which is why the caller keeps the span off the edges of the canvas.
            const F dx = V::sub(V::load(sums + x + 1), V::load(sums + x - 1));
            const F dy = V::sub(V::load(sums + x + w), V::load(sums + x - w));
            const F t = V::min(one, V::mul(V::sub(h, L), B));
            F s = V::add(V::add(V::min(zero, V::mul(minusTenth4, dx)), V::mul(half, V::add(dx, dy))),
                         V::min(zero, V::mul(tenth4, dy)));
            s = V::mul(s, H);
            // With the operands this way round a NaN slope passes through the min and then becomes
            // -C in the max, as in the scalar path. Swapping either pair would change that.
            s = V::max(V::min(C, s), negC);
            d = V::select(d, V::add(s, V::mul(V::sub(one, t), d)), raised);
        }
        unsigned char* at = row.out + std::int64_t(x) * 4;
        const I v = V::loadi(at);
        const I alphas = V::band(v, alphaBits);
        I c0, c1, c2;
        // One pixel that is not opaque sends the whole step down the general branch; both branches
        // give the same bytes for the opaque ones.
        if (V::allEqual(alphas, alphaBits)) {
            // Opaque, as everything on visible paper is: the straight byte is the byte and the shading
            // gives back its n, so only the saturation of c + d is left.
            const auto opaque = [&](I c) {
                return V::truncated(V::min(V::max(V::add(V::toFloat(c), d), zero), full));
            };
            c0 = opaque(V::band(v, low));
            c1 = opaque(V::band(V::right<8>(v), low));
            c2 = opaque(V::band(V::right<16>(v), low));
        } else {
            const F fa = V::toFloat(V::right<24>(v));
            // A transparent pixel divides by zero here; its shaded bytes are 0 whatever u is.
            const F inv = V::div(full, fa);
            const F a = V::mul(fa, byteScale);
            const auto channel = [&](I c) {
                const F straight = V::mul(V::toFloat(c), inv);
                // The straight value is capped at 255 because a colour byte larger than its alpha
                // would divide out to more.
                const I u = V::mini(V::truncated(V::add(straight, half)), top);
                // The sum is cut to a whole number before alpha is applied, like the index into
                // the scalar tables. With alpha 128, byte 64 and d = 10.7, u is 128 and n is 138,
                // which ends as 69; keeping 138.7 would end as 70.
                const F n = V::towardZero(V::min(V::max(V::add(V::toFloat(u), d), zero), full));
                // The min with alpha keeps the premultiplied rule that no colour byte exceeds its
                // alpha.
                return V::truncated(V::min(fa, V::add(V::mul(n, a), half)));
            };
            c0 = channel(V::band(v, low));
            c1 = channel(V::band(V::right<8>(v), low));
            c2 = channel(V::band(V::right<16>(v), low));
        }
        // Each channel lies in 0..255, so the shifted values cannot spill into one another, and
        // alpha goes back unchanged.
        V::storei(at, V::bor(V::bor(alphas, c0), V::bor(V::left<8>(c1), V::left<16>(c2))));
    }
    return x;
}

// Overwrites the pixels without reading them and looks at no neighbours, so it may start at column
// 0 and run to the last one.
int paper_span(const CanvasPaperRow& row, int x, int to)
{
    const F k = V::set(row.k), l = V::set(row.l), zero = V::set(0.0f), full = V::set(255.0f);
    const F b = V::set(row.b), g = V::set(row.g), r = V::set(row.r);
    const I opaque = V::seti(int(0xFF000000u));
    // The max returns its second operand for a NaN, so a NaN channel becomes 0 before the
    // conversion to int.
    const auto channel = [&](F t, F c) { return V::truncated(V::min(V::max(V::add(t, c), zero), full)); };
    for (; x + V::N - 1 <= to; x += V::N) {
        const F cells = row.cells       ? V::load(row.cells + x)
                        : row.byteCells ? V::loadBytes(row.byteCells + x)
                                        : zero;
        const F t = V::sub(V::mul(cells, k), l);
        const I lit = V::bor(V::bor(channel(t, b), V::left<8>(channel(t, g))),
                             V::bor(V::left<16>(channel(t, r)), opaque));
        V::storei(row.out + std::int64_t(x) * 4, lit);
    }
    return x;
}

} // namespace TAVRINE_CANVAS_SIMD_NS
