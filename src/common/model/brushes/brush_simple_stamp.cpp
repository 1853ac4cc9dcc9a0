// The dab stamping of the simple brush: one function per blend mode, so that the pixel loop holds no test
// of the mode. The 19 compositing modes lay their dabs a row at a time (brush_dab_rows.h); the four HSV
// modes go pixel by pixel here. Every step is written in the precision and grouping it must have; this
// unit is built with -ffp-contract=off and without fast-math.

#include "core/random_generator.h"
#include "model/brushes/brush_dab_rows.h"
#include "model/brushes/brush_simple.h"
#include "model/colors/paint_color_source.h"
#include "model/image/color_models.h"
#include "model/image/image.h"

#include <array>
#include <cmath>

namespace {

constexpr float k = 0.003921569f; // 1/255 in single precision

// y + 0.5 in double precision, truncated toward zero.
inline int nearest(float y)
{
    return int(double(y) + 0.5);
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
        d[c] = (unsigned char)premultiply(unpremultiply(x, An), Da);
    }
}

} // namespace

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
    const auto drawn = [](float m) { return m > 0.0f; };
    const DabRows& rows = dab_rows();

    if constexpr (M < ColorMixMode::HUE) {
        const DabColour colour = make_dab_colour(Cb, M);
        const DabRows::StampRow stamp = rows.stamp[M];
        // A transparent brush colour changes nothing, but its cells still draw their random numbers.
        walk_dab_rows(pixels, W, H, mask, x, y, int(R), random, rows.draw_painted, drawn,
                      [&](int n, const float* m, const int* draws, unsigned char* p) {
                          if (Cb[3] != 0)
                              stamp(n, m, draws, colour, p);
                      });
    } else {
        walk_dab_rows(pixels, W, H, mask, x, y, int(R), random, rows.draw_painted, drawn,
                      [&](int n, const float* m, const int* draws, unsigned char* p) {
                          if (Cb[3] == 0)
                              return;
                          for (int i = 0; i < n; ++i) {
                              if (!(m[i] > 0.0f))
                                  continue;
                              const float v = (m[i] - 0.002f) + float(draws[i]) * 1.2207032e-7f;
                              int S[4];
                              if (v < 0.0f) {
                                  S[0] = S[1] = S[2] = S[3] = 0;
                              } else if (v < 1.0f) {
                                  for (int c = 0; c < 4; ++c)
                                      S[c] = nearest(float(Cb[c]) * v);
                              } else {
                                  for (int c = 0; c < 4; ++c)
                                      S[c] = Cb[c];
                              }
                              composite_hsv<M>(p + 4 * i, S);
                          }
                      });
    }
}

namespace {

template <std::size_t... I>
std::array<BrushSimple::StampFunction, sizeof...(I)> make_stamp_table(std::index_sequence<I...>)
{
    return {{&BrushSimple::StampDab<int(I)>...}};
}

} // namespace

BrushSimple::StampFunction BrushSimple::GetStampFunction(int mode)
{
    static const std::array<StampFunction, ColorMixMode::kCount> table =
        make_stamp_table(std::make_index_sequence<ColorMixMode::kCount>());
    // A stored or preset value outside the enumeration stamps as NORMAL.
    if (mode < 0 || mode >= ColorMixMode::kCount)
        return table[ColorMixMode::NORMAL];
    return table[std::size_t(mode)];
}
