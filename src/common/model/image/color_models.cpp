/*
 * Converts colours between RGB and HSV, HSL and HCY, in byte and float forms, without keeping
 * state. The byte forms of HSV go to the inline kernels in color_models_detail; the other
 * conversions use the helpers below or do their arithmetic in place. Channel scales differ by
 * model: RGB to HSL works on 0..1, RGB to HCY on 0..255.
 */
#include "model/image/color_models.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kInv255 = 0.003921569f;

using color_models_detail::hsv_to_rgb;
using color_models_detail::round_to_byte;

// With k = 60 / (max - min), each difference spans at most 60 degrees either side of its primary.
// Callers handle grey first, since k would divide by zero. Example: r 1, g 0, b 0.5 gives k 60 and
// -30, which wraps to 330.
float hue_degrees(float r, float g, float b, float max, float k)
{
    if (r == max) {
        float h = (g - b) * k;
        if (h < 0.0f)
            h += 360.0f;
        return h;
    }
    if (g == max)
        return (b - r) * k + 120.0f;
    return (r - g) * k + 240.0f;
}

bool hsl_to_rgb(float h, float s, float l, float& r, float& g, float& b)
{
    // q is the highest channel and p the lowest. Full saturation at l 0.5 gives q 1 and p 0.
    const float q = l < 0.5f ? (s + 1.0f) * l : l + s - s * l;
    const float p = 2.0f * l - q;
    const float u = h * 0.0027777778f;
    const float d = (q - p) * 6.0f;
    // The channels read one curve a third of a turn apart. A hue of 0..360 puts t between -1/3 and
    // 4/3, so a single wrap is enough.
    auto channel = [&](float t) -> float {
        if (t < 0.0f)
            t += 1.0f;
        else if (t > 1.0f)
            t -= 1.0f;
        if (double(t) < 1.0 / 6.0)
            return p + d * t;
        if (t < 0.5f)
            return q;
        if (double(t) < 2.0 / 3.0)
            return float(double(p) + (2.0 / 3.0 - double(t)) * double(d));
        return p;
    };
    r = channel(u + 1.0f / 3.0f);
    g = channel(u);
    b = channel(u - 1.0f / 3.0f);
    return true;
}

// Hue is in turns; outside 0 up to but excluding 1 no sextant matches, and the result is the grey
// of y.
void hcy_to_rgb_unclamped(float h, float c, float y, float& r, float& g, float& b)
{
    const float h6 = 6.0f * h;
    const float x = float((1.0 - std::fabs(std::fmod(double(h6), 2.0) - 1.0)) * double(c));
    float r1 = 0.0f, g1 = 0.0f, b1 = 0.0f;
    if (h6 >= 0.0f && h6 < 1.0f)
        r1 = c, g1 = x;
    else if (h6 >= 1.0f && h6 < 2.0f)
        r1 = x, g1 = c;
    else if (h6 >= 2.0f && h6 < 3.0f)
        g1 = c, b1 = x;
    else if (h6 >= 3.0f && h6 < 4.0f)
        g1 = x, b1 = c;
    else if (h6 >= 4.0f && h6 < 5.0f)
        r1 = x, b1 = c;
    else if (h6 >= 5.0f && h6 < 6.0f)
        r1 = c, b1 = x;
    // Shifts all channels equally so that the weighted sum becomes y. Strong chroma can leave
    // 0..1: h 0, c 1, y 0.5 gives red 1.201, so callers clamp.
    const float m = y - (0.298839f * r1 + 0.586811f * g1 + 0.11434999f * b1);
    r = r1 + m;
    g = g1 + m;
    b = b1 + m;
}

// Clamps first because round_to_byte keeps only the low 8 bits: 1.2 would become 306 and wrap to
// 50.
unsigned char hcy_channel_to_byte(float x)
{
    if (x <= 0.0f)
        return 0;
    if (x >= 1.0f)
        return 255;
    return round_to_byte(x);
}

} // namespace

void HsvToRgb(float h, float s, float v, unsigned char& r, unsigned char& g, unsigned char& b)
{
    color_models_detail::hsv_to_rgb_bytes(h, s, v, r, g, b);
}

void HsvToRgb(float h, float s, float v, float& r, float& g, float& b)
{
    float fr, fg, fb;
    if (!hsv_to_rgb(h, s, v, fr, fg, fb))
        return;
    r = fr;
    g = fg;
    b = fb;
}

void RgbToHsv(unsigned char r, unsigned char g, unsigned char b, float& h, float& s, float& v)
{
    color_models_detail::rgb_bytes_to_hsv(r, g, b, h, s, v);
}

void RgbToHsv(float r, float g, float b, float& h, float& s, float& v)
{
    const float max = std::max(std::max(r, g), b);
    const float min = std::min(std::min(r, g), b);
    v = max;
    h = max == min ? 0.0f : hue_degrees(r, g, b, max, 60.0f / (max - min));
    // Black has no saturation; the test avoids dividing by zero.
    s = max == 0.0f ? 0.0f : 1.0f - min / max;
}

// Nothing is clamped here, so s and l must lie in 0..1 for the bytes not to wrap.
void HslToRgb(float h, float s, float l, unsigned char& r, unsigned char& g, unsigned char& b)
{
    float fr, fg, fb;
    hsl_to_rgb(h, s, l, fr, fg, fb);
    r = round_to_byte(fr);
    g = round_to_byte(fg);
    b = round_to_byte(fb);
}

void HslToRgb(float h, float s, float l, float& r, float& g, float& b)
{
    hsl_to_rgb(h, s, l, r, g, b);
}

void RgbToHsl(unsigned char r, unsigned char g, unsigned char b, float& h, float& s, float& l)
{
    RgbToHsl(float(r) * kInv255, float(g) * kInv255, float(b) * kInv255, h, s, l);
}

void RgbToHsl(float r, float g, float b, float& h, float& s, float& l)
{
    const float max = std::max(std::max(r, g), b);
    const float min = std::min(std::min(r, g), b);
    const float d = max - min;
    l = (max + min) * 0.5f;
    if (max == min) {
        h = 0.0f;
        s = 0.0f;
        return;
    }
    h = hue_degrees(r, g, b, max, 60.0f / d);
    // The divisor is the largest spread possible at this lightness. Max 1 and min 0.5 give l 0.75
    // and s 0.5 / 0.5 = 1.
    s = l <= 0.5f ? d / (l + l) : d / ((1.0f - l) + (1.0f - l));
}

void HcyToRgb(float h, float c, float y, unsigned char& r, unsigned char& g, unsigned char& b)
{
    float fr, fg, fb;
    hcy_to_rgb_unclamped(h, c, y, fr, fg, fb);
    r = hcy_channel_to_byte(fr);
    g = hcy_channel_to_byte(fg);
    b = hcy_channel_to_byte(fb);
}

void HcyToRgb(float h, float c, float y, float& r, float& g, float& b)
{
    hcy_to_rgb_unclamped(h, c, y, r, g, b);
    r = std::min(std::max(r, 0.0f), 1.0f);
    g = std::min(std::max(g, 0.0f), 1.0f);
    b = std::min(std::max(b, 0.0f), 1.0f);
}

void RgbToHcy(unsigned char r, unsigned char g, unsigned char b, float& h, float& c, float& y)
{
    RgbToHcy(float(r), float(g), float(b), h, c, y);
}

void RgbToHcy(float r, float g, float b, float& h, float& c, float& y)
{
    const float max = std::max(std::max(r, g), b);
    const float min = std::min(std::min(r, g), b);
    const float d = max - min;
    // With red on top the quotient may be negative, so 6 is added and fmod wraps it: 255, 0, 128
    // gives about 5.498 sixths, or 0.916 turns.
    if (d == 0.0f)
        h = 0.0f;
    else if (r == max)
        h = float(std::fmod(double((g - b) / d) + 6.0, 6.0)) * 0.16666667f;
    else if (g == max)
        h = ((b - r) / d + 2.0f) * 0.16666667f;
    else
        h = ((r - g) / d + 4.0f) * 0.16666667f;
    c = d * kInv255;
    y = (0.298839f * r + 0.586811f * g + 0.11434999f * b) * kInv255;
}
