// The dab stamping of the simple brush: one function per blend mode, so that the pixel loop holds no test
// of the mode. Every step is written in the precision and grouping it must have; this unit is built with
// -ffp-contract=off and without fast-math.

#include "core/random_generator.h"
#include "painter/brushes/brush_simple.h"
#include "painter/brushes/paint_color_source.h"
#include "painter/image/color_models.h"
#include "painter/image/image.h"

#include <array>
#include <cmath>

namespace {

constexpr float k = 0.003921569f;  // 1/255 in single precision
constexpr float k2 = 0.007843138f; // 2/255 in single precision

// y + 0.5 in double precision, truncated toward zero.
inline int nearest(float y)
{
    // The sum needs double precision: in float the largest number below 0.5 plus 0.5 rounds to 1
    // and would give 1, where double stays just under 1 and gives 0.
    return int(double(y) + 0.5);
}

// The colour term X of the compositing modes for one channel.
template <int M>
inline float channel_term(float Sc, float Dc, float Sa, float Da, bool& writeDirect, int& direct)
{
    // Sc and Dc are premultiplied channels and Sa and Da alphas, 0..255; sa and da are the alphas
    // as 0..1. base holds the two parts where source and destination do not overlap, so several
    // modes add just their overlap to it. Da is not 0 here, because composite handles that case
    // first, which keeps 255 / Da finite.
    const float sa = Sa * k;
    const float da = Da * k;
    const float base = Sc * (1.0f - da) + Dc * (1.0f - sa);
    (void)writeDirect;
    (void)direct;
    (void)base;
    if constexpr (M == ColorMixMode::NORMAL) {
        return Sc + Dc * (1.0f - sa);
    } else if constexpr (M == ColorMixMode::ADDITIVE) {
        return Sc + Dc;
    } else if constexpr (M == ColorMixMode::SUBTRACTIVE) {
        // Over an opaque pixel the factor is about -1, so X is Dc - Sc; a negative X becomes 0 in
        // composite.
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
        float B;
        // Sc equal to Sa, for a full or a transparent source, would bring a division by zero, so
        // its result is written out: 0 over black, else 1. Otherwise, with both alphas 255, Sc =
        // 128 and Dc = 64 give 64 / 127, about 0.50, and X is about 128.5.
        if (Sc == Sa) {
            B = Dc != 0.0f ? 1.0f : 0.0f;
        } else {
            const float q = Dc * (255.0f / Da) / (255.0f - Sc * (255.0f / Sa));
            B = q < 1.0f ? q : 1.0f;
        }
        return base + sa * Da * B;
    } else if constexpr (M == ColorMixMode::COLOR_BURN) {
        float B;
        // Sc = 0 also covers a transparent source, so the quotient below does not divide by zero.
        if (Sc == 0.0f) {
            B = Dc == Da ? 1.0f : 0.0f;
        } else {
            const float q = (255.0f - Dc * (255.0f / Da)) / (Sc * (255.0f / Sa));
            B = 1.0f - (q < 1.0f ? q : 1.0f);
        }
        return base + sa * Da * B;
    } else if constexpr (M == ColorMixMode::OVERLAY) {
        const double S = Sc, D = Dc, SA = Sa, a = sa, d = da, K = k, K2 = k2;
        const double B = S * (1.0 - d) + D * (1.0 - a);
        // The destination chooses the half: below half its alpha it multiplies, from there on it
        // screens. With both alphas 255, Sc = 128 and Dc = 64 give 2 * 128 * 64 / 255, about
        // 64.25. HARD_LIGHT swaps the roles and lets the source choose.
        if (Da > 2.0f * Dc)
            return float(B + D * S * K2);
        return float(B + d * SA + (D * K - d) * 2.0 * (SA - S));
    } else if constexpr (M == ColorMixMode::HARD_LIGHT) {
        const double S = Sc, D = Dc, DA = Da, a = sa, d = da, K = k, K2 = k2;
        const double B = S * (1.0 - d) + D * (1.0 - a);
        if (Sa > 2.0f * Sc)
            return float(B + S * K2 * D);
        return float(B + a * DA + 2.0 * (DA - D) * (S * K - a));
    } else if constexpr (M == ColorMixMode::SOFT_LIGHT) {
        const float Cb = (Dc * k) * (255.0f / Da);
        if (Sa >= 2.0f * Sc)
            return Dc * (1.0f + (Sc * k2 - sa) * (1.0f - Cb)) + Sc * (1.0f - da);
        // Up to a straight destination of 0.25 a polynomial replaces the square root. At Cb = 0.25
        // both lifts are 0.25, so the two formulas meet without a step.
        if (Da >= 4.0f * Dc) {
            const double S = Sc, D = Dc, SA = Sa, a = sa, d = da, C = Cb;
            const double B = S * (1.0 - d) + D * (1.0 - a);
            return float(B + D * a + (2.0 * S - SA) * d * C * ((4.0 * C + 1.0) * 4.0 * (C - 1.0) + 7.0));
        }
        return (2.0f * Sc - Sa) * da * (std::sqrt(Cb) - Cb) + (Dc + Sc - Sc * da);
    } else if constexpr (M == ColorMixMode::VIVID_LIGHT) {
        // Sc = Sa would make the divisor a - S * K zero, and a transparent source has no colour to
        // divide by.
        if (std::fabs(sa) < 1e-15f || std::fabs(Sc - Sa) < 1e-15f)
            return base + sa * Da;
        const double S = Sc, D = Dc, DA = Da, a = sa, d = da, K = k, K2 = k2;
        const double B = S * (1.0 - d) + D * (1.0 - a);
        if (Sa < 2.0f * Sc)
            return float(B + a * a * D / (2.0 * (a - S * K)));
        // The burn half divides by the source channel: for Sc = 0 its limits are written out.
        if (Sc == 0.0f) {
            writeDirect = true;
            direct = Dc < Da ? 0 : -1; // -1: nearest(A)
            return 0.0f;
        }
        return float(B + a * (DA + a * (D - DA) / (S * K2)));
    } else if constexpr (M == ColorMixMode::LINEAR_LIGHT) {
        return Sc * (1.0f + da) + (Dc - sa * Da);
    } else if constexpr (M == ColorMixMode::PIN_LIGHT) {
        // With both alphas 255 and Dc = 100, Sc = 200 gives 2 * 200 - 255 = 145, Sc = 30 gives 60
        // and Sc = 128 leaves 100.
        if ((2.0f * Sc - Sa) * da > sa * Dc) {
            const double S = Sc, D = Dc, DA = Da, a = sa, d = da;
            return float(S * (1.0 + d) + (D * (1.0 - a) - a * DA));
        }
        if (sa * Dc > 2.0f * Sc * da)
            return Sc * (1.0f + da) + Dc * (1.0f - sa);
        return Sc * (1.0f - da) + Dc;
    } else if constexpr (M == ColorMixMode::HARD_MIX) {
        // A transparent source has no colour to compare: the plain composite (no 0 * infinity).
        if (Sa == 0.0f)
            return base;
        const float Cs = (Sc * k) * (255.0f / Sa);
        const float Cb = (Dc * k) * (255.0f / Da);
        if (1.0f - Cb > Cs)
            return base;
        return base + 255.0f * sa * da;
    } else if constexpr (M == ColorMixMode::DIFFERENCE) {
        const float a = Dc * sa, b = Sc * da;
        return (Dc + Sc) - 2.0f * (b < a ? b : a);
    } else {
        static_assert(M == ColorMixMode::EXCLUSION, "no colour term for this mode");
        return (Dc + Sc) - Dc * (Sc * k2);
    }
}

// Steps 7 and 8 of the frame for the compositing modes.
template <int M> inline void composite(unsigned char* d, const int S[4])
{
    if (d[3] == 0) {
        d[0] = (unsigned char)S[0];
        d[1] = (unsigned char)S[1];
        d[2] = (unsigned char)S[2];
        d[3] = (unsigned char)S[3];
        return;
    }
    const float Sa = float(S[3]);
    const float Da = float(d[3]);
    const float sa = Sa * k;
    float A = Sa + Da * (1.0f - sa);
    if (A > 255.0f)
        A = 255.0f;
    unsigned char out[3];
    for (int c = 0; c < 3; ++c) {
        bool writeDirect = false;
        int direct = 0;
        const float X = channel_term<M>(float(S[c]), float(d[c]), Sa, Da, writeDirect, direct);
        if (writeDirect) {
            out[c] = (unsigned char)(direct < 0 ? nearest(A) : direct);
            continue;
        }
        // A premultiplied channel may not exceed its alpha, so X is capped at A before both are
        // rounded alike; the test against 0 catches negative terms, which have no place in a byte.
        const float Xc = A < X ? A : X;
        out[c] = Xc > 0.0f ? (unsigned char)nearest(Xc) : 0;
    }
    d[0] = out[0];
    d[1] = out[1];
    d[2] = out[2];
    d[3] = (unsigned char)nearest(A);
}

// Premultiplied channel to straight: 255 from 254.5 on, else rounded; alpha 0 gives 0.
inline int unpremultiply(int c, int a)
{
    if (a == 0)
        return 0;
    const float u = float(c) * (255.0f / float(a));
    return u >= 254.5f ? 255 : int(u + 0.5f);
}

// Straight channel to premultiplied with alpha a: trunc(min(c * (a k) + 0.5, a)).
inline int premultiply(int c, int a)
{
    const float fa = float(a);
    float t = float(c) * (fa * k) + 0.5f;
    if (t > fa)
        t = fa;
    return int(t);
}

// The four HSV modes, for every destination pixel (transparent ones included).
template <int M> inline void composite_hsv(unsigned char* d, const int S[4])
{
    const int Sa = S[3], Da = d[3];
    float hD, sD, vD, hS, sS, vS;
    RgbToHsv((unsigned char)unpremultiply(d[2], Da), (unsigned char)unpremultiply(d[1], Da),
             (unsigned char)unpremultiply(d[0], Da), hD, sD, vD);
    RgbToHsv((unsigned char)unpremultiply(S[2], Sa), (unsigned char)unpremultiply(S[1], Sa),
             (unsigned char)unpremultiply(S[0], Sa), hS, sS, vS);
    float h, s, v;
    if constexpr (M == ColorMixMode::HUE) {
        h = hS, s = sD, v = vD;
    } else if constexpr (M == ColorMixMode::SATURATION) {
        h = hD, s = sS, v = vD;
    } else if constexpr (M == ColorMixMode::COLOR) {
        h = hS, s = sS, v = vD;
    } else {
        static_assert(M == ColorMixMode::LUMINOSITY, "not an HSV mode");
        h = hD, s = sD, v = vS;
    }
    // HsvToRgb writes nothing for a hue outside 0..359: start from the grey of the value.
    const unsigned char grey = (unsigned char)int(double(v * 255.0f) + 0.5);
    unsigned char r = grey, g = grey, b = grey;
    HsvToRgb(h, s, v, r, g, b);

    // The new colour is laid over the pixel with the smaller of the two alphas. With no overlap a
    // visible pixel stays as it is and a transparent one is cleared to four zeros.
    const int a2 = Sa < Da ? Sa : Da;
    if (a2 == 0) {
        if (Da == 0)
            d[0] = d[1] = d[2] = d[3] = 0;
        return;
    }
    const int P[3] = {premultiply(b, a2), premultiply(g, a2), premultiply(r, a2)};
    const float Pa = float(a2);
    const float pa = Pa * k;
    const float fDa = float(Da);
    float A = Pa + fDa * (1.0f - pa);
    if (A > 255.0f)
        A = 255.0f;
    const int An = nearest(A);
    for (int c = 0; c < 3; ++c) {
        const float X = float(P[c]) + float(d[c]) * (1.0f - pa);
        const float Xc = A < X ? A : X;
        const int x = Xc > 0.0f ? nearest(Xc) : 0;
        // The pixel's alpha stays Da, so the channel is divided by the composite alpha An and
        // multiplied by Da again. Sa = 200 and Da = 100 give a2 = 100 and An = 161, and the result
        // returns to the scale of 100.
        d[c] = (unsigned char)premultiply(unpremultiply(x, An), Da);
    }
}

} // namespace

// Stamps one dab around mCurrentPoint straight into the layer's pixels: each mask value scales the
// premultiplied colour, and the mode's composite merges it with the pixel. Without a layer image
// it does nothing; without a palette it uses a default-built colour.
template <int M> void BrushSimple::StampDab(BrushSimple* brush)
{
    Image* image = brush->mpLayerImage;
    if (!image)
        return;
    const int W = image->GetWidth();
    const int H = image->GetHeight();
    unsigned char* pixels = image->GetPixels();
    const ColorA<unsigned char> straight =
        brush->mpPalette ? brush->mpPalette->GetCurrentColor() : ColorA<unsigned char>();
    const ColorAPremul C = premultiplied(straight);
    const int Cb[4] = {C.b, C.g, C.r, C.a};
    const float R = brush->GetEffectiveRadius();
    const float x = brush->mCurrentPoint.x;
    const float y = brush->mCurrentPoint.y;
    const float* mask = brush->mpMask.get();
    RandomGenerator& random = thread_random_generator();

    // The cast truncates toward zero, so R = 3.7 runs from -3 to 3 and the dab stays symmetrical.
    const int start = int(-R);
    for (int dy = start; float(dy) <= R; ++dy) {
        const int row = int(float(dy) + y);
        for (int dx = start; float(dx) <= R; ++dx) {
            const int col = int(float(dx) + x);
            if (col < 0 || col >= W || row >= H || row < 0)
                continue;
            // The mask is stored column by column, dx choosing the line, and the index relies on
            // offsets no larger than kMaskCentre.
            const float m = mask[std::size_t(kMaskCentre + dx) * kMaskSide + std::size_t(kMaskCentre + dy)];
            if (!(m > 0.0f))
                continue;
            // One number is drawn for each pixel under the mask, even when the colour is
            // transparent, so the random sequence advances equally for both; moving the draw below
            // the alpha test would change later dabs.
            const int r = random.Next();
            // The small random shift breaks up the steps of a soft edge; v can leave 0..1, which
            // the cases below handle.
            const float v = (m - 0.002f) + float(r) * 1.2207032e-7f;
            if (Cb[3] == 0)
                continue;
            int S[4];
            if (v < 0.0f) {
                S[0] = S[1] = S[2] = S[3] = 0;
            } else if (v < 1.0f) {
                for (int i = 0; i < 4; ++i)
                    S[i] = nearest(float(Cb[i]) * v);
            } else {
                for (int i = 0; i < 4; ++i)
                    S[i] = Cb[i];
            }
            unsigned char* d = pixels + (std::size_t(row) * std::size_t(W) + std::size_t(col)) * 4;
            // Relies on the enumeration listing the four HSV modes last, from HUE on.
            if constexpr (M >= ColorMixMode::HUE)
                composite_hsv<M>(d, S);
            else
                composite<M>(d, S);
        }
    }
}

namespace {

template <std::size_t... I>
std::array<BrushSimple::StampFunction, sizeof...(I)> make_stamp_table(std::index_sequence<I...>)
{
    return {{&BrushSimple::StampDab<int(I)>...}};
}

} // namespace

// The table is built on the first call, which C++ makes thread-safe for a local static, and later
// calls only index it.
BrushSimple::StampFunction BrushSimple::GetStampFunction(int mode)
{
    static const std::array<StampFunction, ColorMixMode::kCount> table =
        make_stamp_table(std::make_index_sequence<ColorMixMode::kCount>());
    // A stored or preset value outside the enumeration stamps as NORMAL.
    if (mode < 0 || mode >= ColorMixMode::kCount)
        return table[ColorMixMode::NORMAL];
    return table[std::size_t(mode)];
}
