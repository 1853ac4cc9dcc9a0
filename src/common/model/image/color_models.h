#pragma once

// Conversions between straight RGB and the cylindrical models HSV, HSL and HCY. 8-bit channels are
// straight 0..255; hue in degrees for HSV and HSL, in turns for HCY; other components 0..1.
// The non-separable blend modes and the simple brush depend on these exact bytes.

// Writes nothing for a hue of 360 or more (or of -60 or less): callers initialise the outputs.
void HsvToRgb(float h, float s, float v, unsigned char& r, unsigned char& g, unsigned char& b);
// r, g, b in the scale of v.
void HsvToRgb(float h, float s, float v, float& r, float& g, float& b);
void RgbToHsv(unsigned char r, unsigned char g, unsigned char b, float& h, float& s, float& v);
// Channels 0..1.
void RgbToHsv(float r, float g, float b, float& h, float& s, float& v);

void HslToRgb(float h, float s, float l, unsigned char& r, unsigned char& g, unsigned char& b);
// r, g, b in 0..1.
void HslToRgb(float h, float s, float l, float& r, float& g, float& b);
void RgbToHsl(unsigned char r, unsigned char g, unsigned char b, float& h, float& s, float& l);
// Channels 0..1.
void RgbToHsl(float r, float g, float b, float& h, float& s, float& l);

void HcyToRgb(float h, float c, float y, unsigned char& r, unsigned char& g, unsigned char& b);
// r, g, b in 0..1.
void HcyToRgb(float h, float c, float y, float& r, float& g, float& b);
void RgbToHcy(unsigned char r, unsigned char g, unsigned char b, float& h, float& c, float& y);
// Channels 0..255.
void RgbToHcy(float r, float g, float b, float& h, float& c, float& y);

#include <algorithm>
#include <cmath>

// The 8-bit HSV pair inlined for the blend kernels; the functions above give the same results.
namespace color_models_detail {

// x * 255 in single precision, + 0.5 in double, truncated, low 8 bits kept. Values no float channel
// should hold (huge or not a number) give 0 instead of an undefined conversion.
inline unsigned char round_to_byte(float x)
{
    const double t = std::trunc(double(x * 255.0f) + 0.5);
    if (!(t > -2147483648.0 && t < 2147483648.0))
        return 0;
    return static_cast<unsigned char>(static_cast<unsigned int>(static_cast<int>(t)) & 0xFFu);
}

// False, writing nothing, when the hue lies outside the six sextants.
inline bool hsv_to_rgb(float h, float s, float v, float& r, float& g, float& b)
{
    const float x = h * 0.016666668f;
    // i = trunc(x) is a sextant 0..5 exactly when -1 < x < 6 (hues just below 0 fall in sextant 0).
    if (!(x > -1.0f && x < 6.0f))
        return false;
    const int i = static_cast<int>(x);
    const float f = x - float(i);
    const float p = (1.0f - s) * v;
    const float q = (1.0f - f * s) * v;
    const float t = ((f - 1.0f) * s + 1.0f) * v;
    switch (i) {
    case 0:
        r = v, g = t, b = p;
        break;
    case 1:
        r = q, g = v, b = p;
        break;
    case 2:
        r = p, g = v, b = t;
        break;
    case 3:
        r = p, g = q, b = v;
        break;
    case 4:
        r = t, g = p, b = v;
        break;
    default:
        r = v, g = p, b = q;
        break;
    }
    return true;
}

inline void hsv_to_rgb_bytes(float h, float s, float v, unsigned char& r, unsigned char& g, unsigned char& b)
{
    float fr, fg, fb;
    if (!hsv_to_rgb(h, s, v, fr, fg, fb))
        return;
    r = round_to_byte(fr);
    g = round_to_byte(fg);
    b = round_to_byte(fb);
}

inline void rgb_bytes_to_hsv(unsigned char r, unsigned char g, unsigned char b, float& h, float& s, float& v)
{
    const int M = std::max(std::max(int(r), int(g)), int(b));
    const int m = std::min(std::min(int(r), int(g)), int(b));
    v = float(double(M) * 0.00392156862745098);
    const float vmin = float(double(m) * 0.00392156862745098);
    if (M == m) {
        h = 0.0f;
    } else {
        const float k = 60.0f / (v - vmin);
        const float c = 0.003921569f;
        const float rf = float(r) * c, gf = float(g) * c, bf = float(b) * c;
        if (int(r) == M) {
            h = (gf - bf) * k;
            if (h < 0.0f)
                h += 360.0f;
        } else if (int(g) == M) {
            h = (bf - rf) * k + 120.0f;
        } else {
            h = (rf - gf) * k + 240.0f;
        }
    }
    s = M == 0 ? 0.0f : 1.0f - vmin / v;
}

} // namespace color_models_detail
