/*
 * Converts colours between RGB channels of 0 to 255 and hue, saturation and value, passing through
 * unit-range floats. The mixing-space pair copies its channels unchanged.
 */
#include "core/color_helpers.h"

#include <algorithm>

void rgb_to_hsv(float r, float g, float b, float* h, float* s, float* v)
{
    r *= 0.003921569f;
    g *= 0.003921569f;
    b *= 0.003921569f;
    const float mn = std::min(r, std::min(g, b));
    const float mx = std::max(r, std::max(g, b));
    if (mx == mn) {
        *h = 0.0f;
        *s = 0.0f;
        *v = mn;
        // Greys leave here, black included, so neither division below can meet a zero divisor.
        return;
    }
    float d, k;
    if (r == mn) {
        d = g - b;
        k = 3.0f;
    } else if (b == mn) {
        // Blue is tested before green so that pure red, where both are the minimum, gets 60 * (1 -
        // 1) = 0 and not 360.
        d = r - g;
        k = 1.0f;
    } else {
        d = b - r;
        k = 5.0f;
    }
    *h = 60.0f * (k + d / (mn - mx));
    *s = (mx - mn) / mx;
    *v = mx;
}

void hsv_to_rgb(float h, float s, float v, float* r, float* g, float* b)
{
    // The whole part of q picks the 60-degree sector and f is the position inside it. Hue 90 with
    // s = v = 1 gives sector 1, f about 0.5, and so about (127.5, 255, 0).
    const float q = h * 0.016666668f;
    const int i = int(q);
    const float f = q - float(i);
    const float m = (1.0f - s) * v;
    const float n = (1.0f - s * f) * v;
    const float k = (1.0f - s * (1.0f - f)) * v;
    float rr, gg, bb;
    switch (i) {
    case 0:
        rr = v, gg = k, bb = m;
        break;
    case 1:
        rr = n, gg = v, bb = m;
        break;
    case 2:
        rr = m, gg = v, bb = k;
        break;
    case 3:
        rr = m, gg = n, bb = v;
        break;
    case 4:
        rr = k, gg = m, bb = v;
        break;
    default:
        rr = v, gg = m, bb = n;
        break;
    }
    *r = rr * 255.0f;
    *g = gg * 255.0f;
    *b = bb * 255.0f;
}

void rgb_to_mix_color(float r, float g, float b, float* x, float* y, float* z)
{
    *x = r;
    *y = g;
    *z = b;
}

void mix_color_to_rgb(float x, float y, float z, float* r, float* g, float* b)
{
    *r = x;
    *g = y;
    *b = z;
}
