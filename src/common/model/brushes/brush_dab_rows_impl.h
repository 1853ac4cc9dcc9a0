// The dab row loops (brush_dab_rows.h), compiled once per instruction set: the including unit names the
// namespace in TAVRINE_DAB_ROWS_NS, the set's floats a vector in TAVRINE_DAB_ROWS_LANES, and sets the
// target. A pixel's work is written without branches: every side of a choice is computed and one kept,
// which changes no value (a side that is not kept may divide by zero; it is never converted to an
// integer). Rounding to an integer is in single precision, exact for the values rounded (dab_rounding.h).
// Each channel keeps the operations of its formula in their order and precision, the double ones in
// double (but for steps that are exact either way), so every set gives the same bytes.

#include "model/brushes/brush_dab_rows.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

// gcc moves what only one side of a select uses into a branch, and threads the branches of selects
// whose values it knows (a term held to 255 rounds to 255) into paths, neither of which its vectoriser
// can undo: the stamp rows keep their work where it is written. They are also scheduled before their
// registers are allocated, weighing the registers in use: a step's long chains (a division, a square
// root) then overlap the next step's work, with fewer spills, which takes a tenth off a dab.
#if defined(__GNUC__) && !defined(__clang__)
#define TAVRINE_KEEP_SELECTS                                                                                 \
    __attribute__((optimize("no-tree-sink", "no-thread-jumps", "schedule-insns", "sched-pressure")))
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

// The sides of SOFT_LIGHT a channel computes: the dark one only, the two in single precision, or all
// three. A row computes only the sides its cells take (soft_light_row).
constexpr int kDarkSide = 0;
constexpr int kFloatSides = 1;
constexpr int kAllSides = 2;

// The colour term X of the compositing modes for one channel (of SOFT_LIGHT, of the sides `Sides`).
template <int M, int Sides = kAllSides>
inline float channel_term(float Sc, float Dc, float Sa, float Da, int& direct)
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
        if constexpr (Sides == kDarkSide)
            return dark;
        const float lightLight = (2.0f * Sc - Sa) * da * (std::sqrt(Cb) - Cb) + (Dc + Sc - Sc * da);
        if constexpr (Sides == kFloatSides)
            return Sa >= 2.0f * Sc ? dark : lightLight;
        // The formula's B + D a is S (1 - d) + D (1 - a) + D a: each of its steps is exact in double (bytes
        // times floats, and their sums, within 2^-32 and 2^10), and so is S (1 - d) + D, the same value.
        const double S = Sc, D = Dc, SA = Sa, d = da, C = Cb;
        const float lightDark =
            float((S * (1.0 - d) + D) + (2.0 * S - SA) * d * C * ((4.0 * C + 1.0) * 4.0 * (C - 1.0) + 7.0));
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
template <int M, int Sides>
inline std::uint32_t composite_channel(float Sc, float Dc, float Sa, float Da, float A, int An)
{
    int direct = kNoDirect;
    const float X = channel_term<M, Sides>(Sc, Dc, Sa, Da, direct);
    const float Xc = A < X ? A : X;
    // Rounded only where it is the byte written: a term that is not a number becomes 0 either way.
    const int rounded = dab_nearest(Xc > 0.0f ? Xc : 0.0f);
    const int written = direct == kNoDirect ? rounded : (direct == kDirectAlpha ? An : direct);
    return std::uint32_t(written);
}

// The source bytes of a cell: the brush colour scaled by the dithered mask value m.
inline void cell_source(float m, int draw, const DabColour& colour, int& S0, int& S1, int& S2, int& S3)
{
    const float v = (m - 0.002f) + float(draw) * 1.2207032e-7f;
    // Below 0 the source is 0: the colour times 0 rounds to 0.
    const float w = v < 0.0f ? 0.0f : v;
    const bool scaled = v < 1.0f;
    // Rounded whichever byte is kept (a rounding inside one side of the choice keeps the loop scalar).
    const int R0 = dab_nearest(colour.f[0] * w), R1 = dab_nearest(colour.f[1] * w),
              R2 = dab_nearest(colour.f[2] * w), R3 = dab_nearest(colour.f[3] * w);
    S0 = scaled ? R0 : colour.c[0];
    S1 = scaled ? R1 : colour.c[1];
    S2 = scaled ? R2 : colour.c[2];
    S3 = scaled ? R3 : colour.c[3];
}

// A row of a dab in compositing mode M: the dithered mask value scales the brush colour into the
// source S, which lies on a transparent pixel as it is and is composited onto any other. Of SOFT_LIGHT,
// the channels compute the sides Sides % 3, Sides / 3 % 3 and Sides / 9 (blue, green, red).
template <int M, int Sides = kAllSides * 13>
TAVRINE_KEEP_SELECTS void stamp_loop(int n, const float* __restrict mask, const int* __restrict draws,
                                     const DabColour& colour, unsigned char* __restrict pixels)
{
    const DabColour c = colour;
    for (int i = 0; i < n; ++i) {
        const float m = mask[i];
        int S0, S1, S2, S3;
        cell_source(m, draws[i], c, S0, S1, S2, S3);
        std::uint32_t D;
        std::memcpy(&D, pixels + 4 * i, sizeof D);
        const float Sa = float(S3);
        const float Da = float(D >> 24);
        const float sa = Sa * k;
        float A = Sa + Da * (1.0f - sa);
        A = A > 255.0f ? 255.0f : A;
        const int An = dab_nearest(A);
        const std::uint32_t b = composite_channel<M, Sides % 3>(float(S0), float(D & 0xffu), Sa, Da, A, An);
        const std::uint32_t g =
            composite_channel<M, Sides / 3 % 3>(float(S1), float((D >> 8) & 0xffu), Sa, Da, A, An);
        const std::uint32_t r =
            composite_channel<M, Sides / 9>(float(S2), float((D >> 16) & 0xffu), Sa, Da, A, An);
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

constexpr int kNoCellDrawn = -1;

// The Sides of stamp_loop for the bits of soft_light_sides: of each channel, the dark side alone, the
// two in single precision, or all three; kNoCellDrawn where no cell is drawn on.
struct SoftLightSides {
    int of[128];
};

constexpr SoftLightSides make_soft_light_sides()
{
    SoftLightSides sides{};
    for (unsigned bits = 0; bits < 128u; ++bits) {
        int sum = 0;
        for (int channel = 2; channel >= 0; --channel) {
            const unsigned b = bits >> (2 * channel);
            sum = 3 * sum + (b & 2u ? kAllSides : (b & 1u ? kFloatSides : kDarkSide));
        }
        sides.of[bits] = bits & 64u ? sum : kNoCellDrawn;
    }
    return sides;
}

constexpr SoftLightSides kSoftLightSides = make_soft_light_sides();

// The sides of SOFT_LIGHT the cells of each vector step of a row may take, joined (the cells' bits or'ed),
// into `joined`: of channel c, bit 2c where a light side, bit 2c + 1 where the double one, and bit 6
// where a cell is drawn on (its mask value above 0). A cell whose byte is not composited (not drawn on,
// or its pixel transparent) takes none. A source's side is judged by the mask value against the
// colour's bounds (DabColour), without the source's bytes: they over-count only faint cells, and a loop
// of more sides than its cells take gives the same bytes. Of the channels not in kLight (bit c for
// channel c), no source takes a light side; of those in kOpen, every source from the lower bound on
// (no upper bound to test). A step's cells are joined in the vector they are judged in, not stored a
// cell at a time and joined again. Where `last`, one step more after them: lastMask and lastPixels, the
// padded copies of a row's cells after its whole steps (one call a row).
template <unsigned kLight, unsigned kOpen>
TAVRINE_KEEP_SELECTS void
soft_light_sides(int steps, const float* __restrict mask, const unsigned char* __restrict pixels, bool last,
                 const float* __restrict lastMask, const unsigned char* __restrict lastPixels,
                 const DabColour& colour, std::uint32_t* __restrict joined)
{
    constexpr int kStep = TAVRINE_DAB_ROWS_LANES;
    // A lower bound of at least the least float above 0 holds only mask values above 0: the test of
    // the cell being drawn on is in it.
    // Static, so that the lambdas below read it without a capture in every compiler.
    static constexpr float kAboveZero = std::numeric_limits<float>::denorm_min();
    const auto from = [&colour](int c) {
        return colour.lightFrom[c] > kAboveZero ? colour.lightFrom[c] : kAboveZero;
    };
    const float from0 = from(0), from1 = from(1), from2 = from(2);
    const float below0 = colour.lightBelow[0], below1 = colour.lightBelow[1], below2 = colour.lightBelow[2];
    const auto judge = [=](const float* __restrict m, const unsigned char* __restrict p) {
        std::uint32_t bits = 0u;
        // Kept a loop for the vectoriser: unrolled first, it would be vectorised across the steps.
#pragma GCC unroll 1
        for (int i = 0; i < kStep; ++i) {
            std::uint32_t D;
            std::memcpy(&D, p + 4 * i, sizeof D);
            // In integers, and joined without branches, which would keep the loop scalar.
            const int Da = int(D >> 24);
            const float v = m[i];
            const unsigned opaque = unsigned(Da > 0);
            const unsigned l0 = (kLight >> 0 & 1u) & opaque & unsigned(v >= from0) &
                                ((kOpen >> 0 & 1u) | unsigned(v < below0));
            const unsigned l1 = (kLight >> 1 & 1u) & opaque & unsigned(v >= from1) &
                                ((kOpen >> 1 & 1u) | unsigned(v < below1));
            const unsigned l2 = (kLight >> 2 & 1u) & opaque & unsigned(v >= from2) &
                                ((kOpen >> 2 & 1u) | unsigned(v < below2));
            // Four times a channel byte, in place.
            const unsigned d0 = l0 & (unsigned(int((D << 2) & 0x3fcu) > Da) ^ 1u);
            const unsigned d1 = l1 & (unsigned(int((D >> 6) & 0x3fcu) > Da) ^ 1u);
            const unsigned d2 = l2 & (unsigned(int((D >> 14) & 0x3fcu) > Da) ^ 1u);
            bits |= l0 | d0 << 1 | l1 << 2 | d1 << 3 | l2 << 4 | d2 << 5 | unsigned(v > 0.0f) << 6;
        }
        return bits;
    };
    for (int step = 0; step < steps; ++step)
        joined[step] = judge(mask + kStep * step, pixels + 4 * kStep * step);
    if (last)
        joined[steps] = judge(lastMask, lastPixels);
}

using SoftLightLoop = void (*)(int, const float*, const int*, const DabColour&, unsigned char*);

template <std::size_t... I>
constexpr std::array<SoftLightLoop, sizeof...(I)> soft_light_loops(std::index_sequence<I...>)
{
    return {{&stamp_loop<ColorMixMode::SOFT_LIGHT, int(I)>...}};
}

// The loop of SOFT_LIGHT for each Sides: a cell computes every side it could take and keeps one, and
// within a row the cells mostly take one side a channel (the source's side depends on the brush colour
// alone, but for the faint cells), so a run of cells computes only those its cells take.
constexpr auto kSoftLightLoops = soft_light_loops(std::make_index_sequence<27>());

using SoftLightJudge = void (*)(int, const float*, const unsigned char*, bool, const float*,
                                const unsigned char*, const DabColour&, std::uint32_t*);

template <std::size_t... I>
constexpr std::array<SoftLightJudge, sizeof...(I)> soft_light_judges(std::index_sequence<I...>)
{
    return {{&soft_light_sides<(unsigned(I) & 7u), (unsigned(I) >> 3 & unsigned(I) & 7u)>...}};
}

// soft_light_sides of each kLight + 8 kOpen.
constexpr auto kSoftLightJudges = soft_light_judges(std::make_index_sequence<64>());

// The sides of every vector step of `steps` from `mask` and `pixels`, and where `last` of the step of
// `lastMask` and `lastPixels`, into `joined` (soft_light_sides built for the channels whose bounds hold
// a mask value, and of those the ones without an upper bound: the others take the dark side only).
inline void judge_soft_light_steps(int steps, const float* mask, const unsigned char* pixels, bool last,
                                   const float* lastMask, const unsigned char* lastPixels,
                                   const DabColour& colour, std::uint32_t* joined)
{
    unsigned judge = 0u;
    for (int channel = 0; channel < 3; ++channel) {
        judge |= colour.lightFrom[channel] < colour.lightBelow[channel] ? 1u << channel : 0u;
        judge |= colour.lightBelow[channel] == HUGE_VALF ? 8u << channel : 0u;
    }
    kSoftLightJudges[judge](steps, mask, pixels, last, lastMask, lastPixels, colour, joined);
}

// A SOFT_LIGHT row: each run of vector steps whose cells take the same sides by the loop of those sides
// (the faint cells at a row's ends may take sides its middle does not), and the cells after the last
// whole step in a step of their own over copies padded with cells whose mask value is 0 (as
// by_whole_steps, but in one pass of the row and padded to a vector step, not 16 cells); a step with no
// cell drawn on is left as it is.
inline void soft_light_row(int n, const float* mask, const int* draws, const DabColour& colour,
                           unsigned char* pixels)
{
    constexpr int kStep = TAVRINE_DAB_ROWS_LANES;
    constexpr int kMaxSteps = DabMask::kSide / kStep + 1;
    const int whole = n / kStep, rest = n - kStep * whole;
    // The row's mask values and pixels mostly come from the second level cache: asked for at once, they
    // arrive while the first steps are judged, not one line after another.
    for (int at = 0; at < n; at += 16) {
        __builtin_prefetch(mask + at);
        __builtin_prefetch(pixels + 4 * at);
    }
    // The whole steps' bits, then the last step's (judged in its copies).
    std::uint32_t taken[kMaxSteps];
    float restMask[kStep];
    int restDraws[kStep];
    unsigned char restPixels[4 * kStep] = {};
    // Mostly none of them is drawn on: then they are neither copied nor judged (they lie in the corners
    // of a round dab's box, but for the rows near its middle).
    bool restDrawn = false;
    for (int i = 0; i < rest; ++i)
        restDrawn = restDrawn || mask[kStep * whole + i] > 0.0f;
    if (restDrawn) {
        for (int i = 0; i < kStep; ++i) {
            const bool in = i < rest;
            restMask[i] = in ? mask[kStep * whole + i] : 0.0f;
            restDraws[i] = in ? draws[kStep * whole + i] : 0;
        }
        std::memcpy(restPixels, pixels + 4 * kStep * whole, std::size_t(4 * rest));
    }
    judge_soft_light_steps(whole, mask, pixels, restDrawn, restMask, restPixels, colour, taken);
    const auto step_sides = [&taken](int step) { return kSoftLightSides.of[taken[step] & 127u]; };
    // A run is of steps of equal bits, which take equal sides; steps of other bits take other sides
    // (light bits are set only beside the drawn bit, double bits only beside their light bit).
    for (int first = 0; first < whole;) {
        const std::uint32_t bits = taken[first];
        int end = first + 1;
        while (end < whole && taken[end] == bits)
            ++end;
        const int sides = step_sides(first);
        if (sides != kNoCellDrawn) {
            const int at = kStep * first;
            kSoftLightLoops[std::size_t(sides)](kStep * (end - first), mask + at, draws + at, colour,
                                                pixels + 4 * at);
        }
        first = end;
    }
    if (!restDrawn)
        return;
    const int restSides = step_sides(whole);
    if (restSides == kNoCellDrawn)
        return;
    kSoftLightLoops[std::size_t(restSides)](kStep, restMask, restDraws, colour, restPixels);
    std::memcpy(pixels + 4 * kStep * whole, restPixels, std::size_t(4 * rest));
}

template <int M>
void stamp_row(int n, const float* mask, const int* draws, const DabColour& colour, unsigned char* pixels)
{
    if constexpr (M == ColorMixMode::SOFT_LIGHT) {
        soft_light_row(n, mask, draws, colour, pixels);
    } else {
        by_whole_steps(n, mask, draws, pixels,
                       [&colour](int count, const float* m, const int* d, unsigned char* p) {
                           stamp_loop<M>(count, m, d, colour, p);
                       });
    }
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
