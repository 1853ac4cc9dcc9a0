// The dab row loops (brush_dab_rows.h), compiled once per instruction set: the including unit names the
// namespace in TAVRINE_DAB_ROWS_NS and sets the target. A pixel's work is written without branches:
// every side of a choice is computed and one kept, which changes no value (a side that is not kept may
// divide by zero; it is never converted to an integer). Rounding to an integer is in single precision,
// exact for the values rounded (dab_rounding.h). Each channel keeps the operations of its
// formula in their order and precision, the double ones in double, so every set gives the same bytes.

#include "model/brushes/brush_dab_rows.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

// gcc moves what only one side of a select uses into a branch, and threads the branches of selects
// whose values it knows (a term held to 255 rounds to 255) into paths, neither of which its vectoriser
// can undo: the stamp rows keep their work where it is written.
#if defined(__GNUC__) && !defined(__clang__)
#define TAVRINE_KEEP_SELECTS __attribute__((optimize("no-tree-sink", "no-thread-jumps")))
#else
#define TAVRINE_KEEP_SELECTS
#endif

namespace TAVRINE_DAB_ROWS_NS {
namespace {

constexpr float k = 0.003921569f;  // 1/255 in single precision
constexpr float k2 = 0.007843138f; // 2/255 in single precision

// Of a channel term, the byte to write instead of the rounded term: none, 0, or nearest(A).
constexpr int kNoDirect = -2;
constexpr int kDirectAlpha = -1;

// The colour term X of the compositing modes for one channel.
template <int M> inline float channel_term(float Sc, float Dc, float Sa, float Da, int& direct)
{
    const float sa = Sa * k;
    const float da = Da * k;
    const float base = Sc * (1.0f - da) + Dc * (1.0f - sa);
    (void)direct;
    (void)base;
    if constexpr (M == ColorMixMode::NORMAL) {
        return Sc + Dc * (1.0f - sa);
    } else if constexpr (M == ColorMixMode::ADDITIVE) {
        return Sc + Dc;
    } else if constexpr (M == ColorMixMode::SUBTRACTIVE) {
        return Sc * (1.0f - Da * k2) + Dc;
    } else if constexpr (M == ColorMixMode::LINEAR_BURN) {
        return Sc + Dc - sa * Da;
    } else if constexpr (M == ColorMixMode::DARKEN) {
        const float a = da * Sc, b = sa * Dc;
        return (b < a ? b : a) + Sc * (1.0f - da) + Dc * (1.0f - sa);
    } else if constexpr (M == ColorMixMode::LIGHTEN) {
        const float a = da * Sc, b = sa * Dc;
        return (a < b ? b : a) + Sc * (1.0f - da) + Dc * (1.0f - sa);
    } else if constexpr (M == ColorMixMode::MULTIPLY) {
        return Dc * (Sc * k + (1.0f - sa)) + Sc * (1.0f - da);
    } else if constexpr (M == ColorMixMode::SCREEN) {
        return (Dc + Sc) - Dc * (Sc * k);
    } else if constexpr (M == ColorMixMode::COLOR_DODGE) {
        const float q = Dc * (255.0f / Da) / (255.0f - Sc * (255.0f / Sa));
        const float divided = q < 1.0f ? q : 1.0f;
        const float B = Sc == Sa ? (Dc != 0.0f ? 1.0f : 0.0f) : divided;
        return base + sa * Da * B;
    } else if constexpr (M == ColorMixMode::COLOR_BURN) {
        const float q = (255.0f - Dc * (255.0f / Da)) / (Sc * (255.0f / Sa));
        const float divided = 1.0f - (q < 1.0f ? q : 1.0f);
        const float B = Sc == 0.0f ? (Dc == Da ? 1.0f : 0.0f) : divided;
        return base + sa * Da * B;
    } else if constexpr (M == ColorMixMode::OVERLAY) {
        const double S = Sc, D = Dc, SA = Sa, a = sa, d = da, K = k, K2 = k2;
        const double B = S * (1.0 - d) + D * (1.0 - a);
        const float dark = float(B + D * S * K2);
        const float light = float(B + d * SA + (D * K - d) * 2.0 * (SA - S));
        return Da > 2.0f * Dc ? dark : light;
    } else if constexpr (M == ColorMixMode::HARD_LIGHT) {
        const double S = Sc, D = Dc, DA = Da, a = sa, d = da, K = k, K2 = k2;
        const double B = S * (1.0 - d) + D * (1.0 - a);
        const float dark = float(B + S * K2 * D);
        const float light = float(B + a * DA + 2.0 * (DA - D) * (S * K - a));
        return Sa > 2.0f * Sc ? dark : light;
    } else if constexpr (M == ColorMixMode::SOFT_LIGHT) {
        const float Cb = (Dc * k) * (255.0f / Da);
        const float dark = Dc * (1.0f + (Sc * k2 - sa) * (1.0f - Cb)) + Sc * (1.0f - da);
        const double S = Sc, D = Dc, SA = Sa, a = sa, d = da, C = Cb;
        const double B = S * (1.0 - d) + D * (1.0 - a);
        const float lightDark =
            float(B + D * a + (2.0 * S - SA) * d * C * ((4.0 * C + 1.0) * 4.0 * (C - 1.0) + 7.0));
        const float lightLight = (2.0f * Sc - Sa) * da * (std::sqrt(Cb) - Cb) + (Dc + Sc - Sc * da);
        return Sa >= 2.0f * Sc ? dark : (Da >= 4.0f * Dc ? lightDark : lightLight);
    } else if constexpr (M == ColorMixMode::VIVID_LIGHT) {
        // Either of the two below 1e-15 (one test of the smaller: a choice between two tests' results
        // does not vectorise).
        const float alphaGap = std::fabs(sa), channelGap = std::fabs(Sc - Sa);
        const bool plain = (alphaGap < channelGap ? alphaGap : channelGap) < 1e-15f;
        const double S = Sc, D = Dc, DA = Da, a = sa, d = da, K = k, K2 = k2;
        const double B = S * (1.0 - d) + D * (1.0 - a);
        const float dodge = float(B + a * a * D / (2.0 * (a - S * K)));
        const float burn = float(B + a * (DA + a * (D - DA) / (S * K2)));
        const bool dodging = Sa < 2.0f * Sc;
        // The burn half divides by the source channel: for Sc = 0 its limits are written out.
        // Chosen by one test at a time, for the same reason.
        const int limit = Sc == 0.0f ? (Dc < Da ? 0 : kDirectAlpha) : kNoDirect;
        const int burnt = dodging ? kNoDirect : limit;
        direct = plain ? kNoDirect : burnt;
        return plain ? base + sa * Da : (dodging ? dodge : burn);
    } else if constexpr (M == ColorMixMode::LINEAR_LIGHT) {
        return Sc * (1.0f + da) + (Dc - sa * Da);
    } else if constexpr (M == ColorMixMode::PIN_LIGHT) {
        const double S = Sc, D = Dc, DA = Da, a = sa, d = da;
        const float above = float(S * (1.0 + d) + (D * (1.0 - a) - a * DA));
        const float below =
            sa * Dc > 2.0f * Sc * da ? Sc * (1.0f + da) + Dc * (1.0f - sa) : Sc * (1.0f - da) + Dc;
        return (2.0f * Sc - Sa) * da > sa * Dc ? above : below;
    } else if constexpr (M == ColorMixMode::HARD_MIX) {
        const float Cs = (Sc * k) * (255.0f / Sa);
        const float Cb = (Dc * k) * (255.0f / Da);
        const float mixed = 1.0f - Cb > Cs ? base : base + 255.0f * sa * da;
        // A transparent source has no colour to compare: the plain composite.
        return Sa == 0.0f ? base : mixed;
    } else if constexpr (M == ColorMixMode::DIFFERENCE) {
        const float a = Dc * sa, b = Sc * da;
        return (Dc + Sc) - 2.0f * (b < a ? b : a);
    } else {
        static_assert(M == ColorMixMode::EXCLUSION, "no colour term for this mode");
        return (Dc + Sc) - Dc * (Sc * k2);
    }
}

// One channel byte of the composite: the term held to A, rounded where above 0, else 0.
template <int M>
inline std::uint32_t composite_channel(float Sc, float Dc, float Sa, float Da, float A, int An)
{
    int direct = kNoDirect;
    const float X = channel_term<M>(Sc, Dc, Sa, Da, direct);
    const float Xc = A < X ? A : X;
    // Rounded only where it is the byte written: a term that is not a number becomes 0 either way.
    const int rounded = dab_nearest(Xc > 0.0f ? Xc : 0.0f);
    const int written = direct == kNoDirect ? rounded : (direct == kDirectAlpha ? An : direct);
    return std::uint32_t(written);
}

// A row of a dab in compositing mode M: the dithered mask value scales the brush colour into the
// source S, which lies on a transparent pixel as it is and is composited onto any other.
template <int M>
TAVRINE_KEEP_SELECTS void stamp_loop(int n, const float* __restrict mask, const int* __restrict draws,
                                     const DabColour& colour, unsigned char* __restrict pixels)
{
    const float Cf0 = colour.f[0], Cf1 = colour.f[1], Cf2 = colour.f[2], Cf3 = colour.f[3];
    const int C0 = colour.c[0], C1 = colour.c[1], C2 = colour.c[2], C3 = colour.c[3];
    for (int i = 0; i < n; ++i) {
        const float m = mask[i];
        const float v = (m - 0.002f) + float(draws[i]) * 1.2207032e-7f;
        // Below 0 the source is 0: the colour times 0 rounds to 0.
        const float w = v < 0.0f ? 0.0f : v;
        const bool scaled = v < 1.0f;
        // Rounded whichever byte is kept (a rounding inside one side of the choice keeps the loop scalar).
        const int R0 = dab_nearest(Cf0 * w), R1 = dab_nearest(Cf1 * w), R2 = dab_nearest(Cf2 * w),
                  R3 = dab_nearest(Cf3 * w);
        const int S0 = scaled ? R0 : C0, S1 = scaled ? R1 : C1, S2 = scaled ? R2 : C2, S3 = scaled ? R3 : C3;
        std::uint32_t D;
        std::memcpy(&D, pixels + 4 * i, sizeof D);
        const float Sa = float(S3);
        const float Da = float(D >> 24);
        const float sa = Sa * k;
        float A = Sa + Da * (1.0f - sa);
        A = A > 255.0f ? 255.0f : A;
        const int An = dab_nearest(A);
        const std::uint32_t b = composite_channel<M>(float(S0), float(D & 0xffu), Sa, Da, A, An);
        const std::uint32_t g = composite_channel<M>(float(S1), float((D >> 8) & 0xffu), Sa, Da, A, An);
        const std::uint32_t r = composite_channel<M>(float(S2), float((D >> 16) & 0xffu), Sa, Da, A, An);
        const std::uint32_t composed = b | g << 8 | r << 16 | std::uint32_t(An) << 24;
        const std::uint32_t source =
            std::uint32_t(S0) | std::uint32_t(S1) << 8 | std::uint32_t(S2) << 16 | std::uint32_t(S3) << 24;
        const std::uint32_t out = m > 0.0f ? (D >> 24 == 0 ? source : composed) : D;
        std::memcpy(pixels + 4 * i, &out, sizeof out);
    }
}

// A row of an eraser dab: alpha and colour bytes times the dithered keep factor, truncated, each colour
// byte held to the new alpha.
void erase_row(int n, const float* __restrict mask, const int* __restrict draws,
               unsigned char* __restrict pixels)
{
    for (int i = 0; i < n; ++i) {
        const float m = mask[i];
        float f = m - 0.002f + float(draws[i]) * 1.2207032e-7f;
        f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
        std::uint32_t p;
        std::memcpy(&p, pixels + 4 * i, sizeof p);
        int alpha = int(float(p >> 24) * f);
        alpha = alpha < 0 ? 0 : (alpha > 255 ? 255 : alpha);
        std::uint32_t out = std::uint32_t(alpha) << 24;
        for (int c = 0; c < 3; ++c) {
            int v = int(float((p >> (8 * c)) & 0xffu) * f);
            v = v > alpha ? alpha : v;
            out |= std::uint32_t(v < 0 ? 0 : v) << (8 * c);
        }
        out = m >= 1.0f ? p : out;
        std::memcpy(pixels + 4 * i, &out, sizeof out);
    }
}

// A stamp row over whole steps of the widest vectors: the cells up to the last whole step of 16 in
// place, the rest in a step of its own over copies padded with cells whose mask value is 0. Vectorised
// loops leave the cells after their last whole step to a scalar loop, which, running every side of
// every choice, costs more than a step for a few cells (and a small dab's rows are all such cells).
// The eraser's cells are cheap enough to go without.
template <class Loop>
inline void by_whole_steps(int n, const float* mask, const int* draws, unsigned char* pixels, Loop loop)
{
    constexpr int kStep = 16;
    const int whole = n - n % kStep;
    if (whole > 0)
        loop(whole, mask, draws, pixels);
    const int rest = n - whole;
    if (rest == 0)
        return;
    float restMask[kStep] = {};
    int restDraws[kStep] = {};
    unsigned char restPixels[4 * kStep] = {};
    // Copied a cell at a time: a few cells, where a call of the library's copy costs more.
    for (int i = 0; i < rest; ++i) {
        restMask[i] = mask[whole + i];
        restDraws[i] = draws[whole + i];
        std::memcpy(restPixels + 4 * i, pixels + 4 * (whole + i), 4);
    }
    loop(kStep, restMask, restDraws, restPixels);
    for (int i = 0; i < rest; ++i)
        std::memcpy(pixels + 4 * (whole + i), restPixels + 4 * i, 4);
}

template <int M>
void stamp_row(int n, const float* mask, const int* draws, const DabColour& colour, unsigned char* pixels)
{
    by_whole_steps(n, mask, draws, pixels,
                   [&colour](int count, const float* m, const int* d, unsigned char* p) {
                       stamp_loop<M>(count, m, d, colour, p);
                   });
}

// The generator's jumps: j + 1 steps take the state s to a[j] s + c[j].
struct Jumps {
    std::uint32_t a[DabMask::kSide], c[DabMask::kSide];
};

constexpr Jumps make_jumps()
{
    Jumps jumps{};
    std::uint32_t a = 1u, c = 0u;
    for (int j = 0; j < DabMask::kSide; ++j) {
        a = a * RandomGenerator::kMultiplier;
        c = c * RandomGenerator::kMultiplier + RandomGenerator::kIncrement;
        jumps.a[j] = a;
        jumps.c[j] = c;
    }
    return jumps;
}

constexpr Jumps kJumps = make_jumps();

// The draws of a row whose drawing cells are one run: each value from the row's first state by its
// jump, so that the values do not wait on each other.
template <bool kErase>
bool draw_run(int n, const float* __restrict mask, std::uint32_t& state, int* __restrict draws)
{
    int count = 0, first = n, last = -1;
    for (int i = 0; i < n; ++i) {
        const bool drawn = kErase ? !(mask[i] >= 1.0f) : mask[i] > 0.0f;
        count += drawn ? 1 : 0;
        const int from = drawn ? i : n, to = drawn ? i : -1;
        first = from < first ? from : first;
        last = to > last ? to : last;
    }
    if (count == 0)
        return true;
    if (last - first + 1 != count)
        return false;
    const std::uint32_t s = state;
    int* out = draws + first;
    for (int j = 0; j < count; ++j)
        out[j] = int(((kJumps.a[j] * s + kJumps.c[j]) >> 16) & 0x7fffu);
    state = kJumps.a[count - 1] * s + kJumps.c[count - 1];
    return true;
}

template <std::size_t... I> constexpr DabRows make_rows(std::index_sequence<I...>)
{
    return DabRows{{&stamp_row<int(I)>...}, &erase_row, &draw_run<false>, &draw_run<true>};
}

} // namespace

extern const DabRows kRows;
const DabRows kRows = make_rows(std::make_index_sequence<DabRows::kCompositingModes>());

} // namespace TAVRINE_DAB_ROWS_NS

#undef TAVRINE_KEEP_SELECTS
