#pragma once

// The per-pixel arithmetic of the 23 blend modes on premultiplied BGRA bytes. Every step is written in
// the precision it must have (single unless a double cast says otherwise) and in its grouping: the
// bytes must not depend on the compiler contracting or reordering anything, so this header is only
// used in units built with -ffp-contract=off and without fast-math.

#include "core/color_a.h"
#include "model/image/color_mix_mode.h"
#include "model/image/color_models.h"

#include <cmath>
#include <cstdint>

namespace blend_detail {

constexpr float kC = 0.003921569f;  // 1/255 rounded to float; every division by 255 multiplies by it
constexpr float kC2 = 0.007843138f; // 2/255, the same number in float and double

// v rounded half up into a byte: 0.5 is added in double precision; 0 for v <= 0 (also -infinity).
inline unsigned char store_channel(float v)
{
    return v > 0.0f ? static_cast<unsigned char>(static_cast<int>(double(v) + 0.5)) : 0;
}

// min(F, A) where a formula that is not a number yields A.
inline float clamp_to_alpha(float F, float A)
{
    return F < A ? F : A;
}

// Per-pixel values shared by the channel formulas.
struct Terms {
    float Sa, Da; // alphas as floats
    float as, ad; // c * Sa, c * Da
    float k, kd;  // 1 - as, 1 - ad
    float r1, r2; // 255 / Sa, 255 / Da (dodge, burn, hard mix)
};

template <int M> inline float channel_formula(float s, float d, const Terms& t)
{
    const float Sa = t.Sa, Da = t.Da, as = t.as, ad = t.ad, k = t.k, kd = t.kd;
    if constexpr (M == ColorMixMode::NORMAL) {
        return d * k + s;
    } else if constexpr (M == ColorMixMode::ADDITIVE) {
        return d + s;
    } else if constexpr (M == ColorMixMode::SUBTRACTIVE) {
        return s * (1.0f - kC2 * Da) + d;
    } else if constexpr (M == ColorMixMode::LINEAR_BURN) {
        return (d + s) - as * Da;
    } else if constexpr (M == ColorMixMode::DARKEN) {
        const float x = ad * s, y = as * d;
        return s * kd + (d * k + (y < x ? y : x));
    } else if constexpr (M == ColorMixMode::LIGHTEN) {
        const float x = ad * s, y = as * d;
        return s * kd + (d * k + (x < y ? y : x));
    } else if constexpr (M == ColorMixMode::MULTIPLY) {
        return s * (d * kC + kd) + d * k;
    } else if constexpr (M == ColorMixMode::SCREEN) {
        return (d + s) - s * (d * kC);
    } else if constexpr (M == ColorMixMode::COLOR_DODGE) {
        if (s != Sa) {
            float q = (t.r2 * d) / (255.0f - t.r1 * s);
            q = q < 1.0f ? q : 1.0f;
            return (s * kd + d * k) + q * (as * Da);
        }
        if (d != 0.0f)
            return (s * kd + as * Da) + d * k;
        return s * kd;
    } else if constexpr (M == ColorMixMode::COLOR_BURN) {
        if (s != 0.0f) {
            float q = (255.0f - t.r2 * d) / (t.r1 * s);
            q = q < 1.0f ? q : 1.0f;
            return (d * k + s * kd) + (as * Da) * (1.0f - q);
        }
        if (d == Da)
            return d * k + as * Da;
        return d * k;
    } else if constexpr (M == ColorMixMode::OVERLAY) {
        if (double(Da) > 2.0 * double(d))
            return float((double(d) * double(kC2)) * double(s) + double(s * kd) + double(d * k));
        return float(double(d * k) +
                     ((double(s * kd) + double(ad * Sa)) + 2.0 * double(d * kC - ad) * double(Sa - s)));
    } else if constexpr (M == ColorMixMode::HARD_LIGHT) {
        if (double(Sa) > 2.0 * double(s))
            return float(double(s) * (double(d) * double(kC2)) + double(s * kd) + double(d * k));
        return float(((double(s * kd) + double(as * Da)) + double(s * kC - as) * 2.0 * double(Da - d)) +
                     double(d * k));
    } else if constexpr (M == ColorMixMode::SOFT_LIGHT) {
        const float m = (d * kC) * (255.0f / Da);
        if (Sa >= 2.0f * s)
            return ((kC2 * s - as) * (1.0f - m) + 1.0f) * d + s * kd;
        if (Da >= 4.0f * d) {
            const double M_ = m, AD = ad, AS = as;
            return float(M_ * AD * ((4.0 * M_ + 1.0) * ((M_ - 1.0) * 4.0) + 7.0) *
                             (2.0 * double(s) - double(Sa)) +
                         double(as * d) + (1.0 - AD) * double(s) + double(d) * (1.0 - AS));
        }
        return (2.0f * s - Sa) * ad * (std::sqrt(m) - m) + ((d + s) - s * ad);
    } else if constexpr (M == ColorMixMode::VIVID_LIGHT) {
        const float guard = (s * kd + as * Da) + d * k; // B = 1
        if (std::fabs(double(as)) < 1e-15 || std::fabs(double(s - Sa)) < 1e-15)
            return guard;
        double tt;
        if (Sa < 2.0f * s) {
            tt = double(as * as * d) / (2.0 * double(as - s * kC));
        } else {
            // A burn of s = 0 divides 0 by 0 where d = Da; its limit there is B = 1.
            if (s == 0.0f && d == Da)
                return guard;
            tt = (double(Da) + double((d - Da) * as) / (double(s) * double(kC2))) * double(as);
        }
        return float(double(s * kd) + double(d * k) + tt);
    } else if constexpr (M == ColorMixMode::LINEAR_LIGHT) {
        return (s * (ad + 1.0f) + d) - as * Da;
    } else if constexpr (M == ColorMixMode::PIN_LIGHT) {
        if ((2.0f * s - Sa) * ad > as * d)
            return float(double(s) * (double(ad) + 1.0) + (double(d * k) - double(Da * as)));
        if (as * d > (ad + ad) * s)
            return s * (1.0f + ad) + d * k;
        return s * kd + d;
    } else if constexpr (M == ColorMixMode::HARD_MIX) {
        const float Cb = (d * kC) * t.r2;
        const float Cs = (s * kC) * t.r1;
        if (1.0f - Cb > Cs)
            return s * kd + d * k;
        return (s * kd + (255.0f * ad) * as) + d * k;
    } else if constexpr (M == ColorMixMode::DIFFERENCE) {
        const float x = d * as, y = s * ad;
        return (d + s) - 2.0f * (y < x ? y : x);
    } else if constexpr (M == ColorMixMode::EXCLUSION) {
        return (d + s) - s * (d * kC2);
    } else {
        static_assert(M >= 0 && M <= ColorMixMode::EXCLUSION, "no channel formula for this mode");
        return 0.0f;
    }
}

// 255 / a for every alpha byte, the very floats the division gives; entry 0 is unused.
struct Reciprocals255 {
    float value[256];
    constexpr Reciprocals255() : value()
    {
        for (int a = 1; a < 256; ++a)
            value[a] = 255.0f / float(a);
    }
};
inline constexpr Reciprocals255 kReciprocals255{};

// trunc(min(x * r + 0.5, 255)) in single precision: a straight channel from a premultiplied one.
inline int unpremultiply_channel(int x, float r)
{
    const float p = float(x) * r;
    return p >= 254.5f ? 255 : static_cast<int>(p + 0.5f);
}

// Modes 19 to 22 after the opacity step: mix in HSV, composite at min(sa, da), keep the destination's
// alpha.
template <int M> inline void blend_hsv(unsigned char* dst, const unsigned char* src)
{
    const int sa = src[3], da = dst[3];
    int sStraight[3] = {0, 0, 0}, dStraight[3] = {0, 0, 0};
    if (sa != 0) {
        const float r = kReciprocals255.value[sa];
        for (int i = 0; i < 3; ++i)
            sStraight[i] = unpremultiply_channel(src[i], r);
    }
    if (da != 0) {
        const float r = kReciprocals255.value[da];
        for (int i = 0; i < 3; ++i)
            dStraight[i] = unpremultiply_channel(dst[i], r);
    }
    float hD, sD, vD, hS, sS, vS;
    color_models_detail::rgb_bytes_to_hsv((unsigned char)dStraight[2], (unsigned char)dStraight[1],
                                          (unsigned char)dStraight[0], hD, sD, vD);
    color_models_detail::rgb_bytes_to_hsv((unsigned char)sStraight[2], (unsigned char)sStraight[1],
                                          (unsigned char)sStraight[0], hS, sS, vS);
    unsigned char mix[3] = {0, 0, 0}; // b, g, r; HsvToRgb writes nothing for a hue out of range
    if constexpr (M == ColorMixMode::HUE)
        color_models_detail::hsv_to_rgb_bytes(hS, sD, vD, mix[2], mix[1], mix[0]);
    else if constexpr (M == ColorMixMode::SATURATION)
        color_models_detail::hsv_to_rgb_bytes(hD, sS, vD, mix[2], mix[1], mix[0]);
    else if constexpr (M == ColorMixMode::COLOR)
        color_models_detail::hsv_to_rgb_bytes(hS, sS, vD, mix[2], mix[1], mix[0]);
    else
        color_models_detail::hsv_to_rgb_bytes(hD, sD, vS, mix[2], mix[1], mix[0]);

    const int a = sa < da ? sa : da;
    int v[3];
    int Ab;
    if (a == 0) {
        v[0] = dst[0], v[1] = dst[1], v[2] = dst[2];
        Ab = da;
    } else {
        const float fa = float(a);
        const float ac = fa * kC;
        const float k = 1.0f - ac;
        const float Da = float(da);
        float A = fa + Da * k;
        A = A < 255.0f ? A : 255.0f;
        for (int i = 2; i >= 0; --i) {
            float p = float(mix[i]) * ac + 0.5f;
            p = p < fa ? p : fa;
            const float pt = std::trunc(p);
            v[i] = store_channel(clamp_to_alpha(float(dst[i]) * k + pt, A));
        }
        Ab = static_cast<int>(double(A) + 0.5);
    }
    if (Ab == 0) {
        dst[0] = dst[1] = dst[2] = 0;
    } else {
        const float r = kReciprocals255.value[Ab];
        const float Da = float(da);
        const float cDa = kC * Da;
        for (int i = 2; i >= 0; --i) {
            const int u = unpremultiply_channel(v[i], r);
            float x = float(u) * cDa + 0.5f;
            x = x < Da ? x : Da;
            dst[i] = static_cast<unsigned char>(static_cast<int>(x));
        }
    }
}

} // namespace blend_detail

// A straight channel from a premultiplied one, rounded (0 for alpha 0). Premultiplied again with
// rounding, as ColorA's assignment does, every valid pixel comes back as it was: truncating here
// instead lost a level of some partly transparent pixels at each pass.
inline unsigned char unpremultiplied_byte(unsigned char channel, unsigned char alpha)
{
    return alpha ? static_cast<unsigned char>(blend_detail::unpremultiply_channel(
                       channel, blend_detail::kReciprocals255.value[alpha]))
                 : 0;
}

// Blends one premultiplied source pixel into one destination pixel (both as BGRA bytes) at the given
// opacity. M is a ColorMixMode value 0..22.
template <int M> inline void blend_pixel_bytes(unsigned char* dst, const unsigned char* src, float opacity)
{
    using namespace blend_detail;
    if (src[3] == 0)
        return;
    unsigned char sb[4] = {src[0], src[1], src[2], src[3]};
    if (1.0f > opacity) {
        // A negative opacity would only round every byte to 0 or below; it means none.
        const float o = opacity < 0.0f ? 0.0f : opacity;
        for (int i = 0; i < 4; ++i)
            sb[i] = static_cast<unsigned char>(static_cast<int>(double(float(sb[i]) * o) + 0.5));
    }
    if constexpr (M >= ColorMixMode::HUE) {
        blend_hsv<M>(dst, sb);
    } else {
        if (dst[3] == 0) {
            dst[0] = sb[0], dst[1] = sb[1], dst[2] = sb[2], dst[3] = sb[3];
            return;
        }
        Terms t;
        t.Sa = float(sb[3]);
        t.Da = float(dst[3]);
        t.as = kC * t.Sa;
        t.ad = kC * t.Da;
        t.k = 1.0f - t.as;
        t.kd = 1.0f - t.ad;
        if constexpr (M == ColorMixMode::COLOR_DODGE || M == ColorMixMode::COLOR_BURN ||
                      M == ColorMixMode::HARD_MIX) {
            t.r1 = 255.0f / t.Sa;
            t.r2 = 255.0f / t.Da;
        } else {
            t.r1 = t.r2 = 0.0f;
        }
        float A = t.Da * t.k + t.Sa;
        A = A < 255.0f ? A : 255.0f;
        for (int i = 2; i >= 0; --i)
            dst[i] = store_channel(clamp_to_alpha(channel_formula<M>(float(sb[i]), float(dst[i]), t), A));
        dst[3] = static_cast<unsigned char>(static_cast<int>(double(A) + 0.5));
    }
}

using ColorAPremultiplied = ColorA<unsigned char, std::integral_constant<bool, true>>;

// The per-pixel form: blends a colour into one pixel at an explicit opacity.
template <int M>
inline void BlendPixel(ColorAPremultiplied* destination, ColorAPremultiplied source, float opacity)
{
    blend_pixel_bytes<M>(reinterpret_cast<unsigned char*>(destination),
                         reinterpret_cast<const unsigned char*>(&source), opacity);
}
