#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

// A colour with alpha in the pixel byte order of Image: blue, green, red, alpha.
// The second argument tells whether the colour bytes are premultiplied by alpha.
template <class T, class Premultiplied = std::integral_constant<bool, false>> struct ColorA {
    static constexpr bool kPremultiplied = Premultiplied::value;

    T b = T();
    T g = T();
    T r = T();
    T a = T();

    ColorA() = default;
    ColorA(T b_, T g_, T r_, T a_) : b(b_), g(g_), r(r_), a(a_) {}

    // Straight to premultiplied, one byte colour. The arithmetic is fixed to the bit: k = a / 255 as a
    // float product with the nearest float to 1/255, then min(s * k + 0.5, a) truncated, so a colour
    // byte never ends above its alpha.
    template <class P2, class Self = ColorA,
              std::enable_if_t<Self::kPremultiplied && !P2::value && std::is_same<T, unsigned char>::value,
                               int> = 0>
    ColorA& operator=(const ColorA<T, P2>& straight)
    {
        if (static_cast<const void*>(&straight) == static_cast<const void*>(this))
            return *this;
        const unsigned char alpha = straight.a;
        const float fa = float(alpha);
        const float k = fa * 0.003921569f;
        const auto channel = [&](unsigned char s) {
            float t = float(s) * k + 0.5f;
            if (t > fa)
                t = fa;
            return static_cast<unsigned char>(t);
        };
        r = channel(straight.r);
        g = channel(straight.g);
        b = channel(straight.b);
        a = alpha;
        return *this;
    }

    bool operator==(const ColorA& o) const { return b == o.b && g == o.g && r == o.r && a == o.a; }
    bool operator!=(const ColorA& o) const { return !(*this == o); }
    T& operator[](int i) { return (&b)[i]; }
    const T& operator[](int i) const { return (&b)[i]; }

    // The 32-bit word 0xAARRGGBB whose little-endian memory form these four bytes are.
    template <class Self = ColorA, std::enable_if_t<sizeof(Self) == 4, int> = 0> std::uint32_t ToWord() const
    {
        return std::uint32_t(a) << 24 | std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | std::uint32_t(b);
    }
    template <class Self = ColorA, std::enable_if_t<sizeof(Self) == 4, int> = 0>
    static ColorA FromWord(std::uint32_t w)
    {
        return ColorA(T(w & 0xFF), T((w >> 8) & 0xFF), T((w >> 16) & 0xFF), T(w >> 24));
    }
};

using ColorAPremul = ColorA<unsigned char, std::integral_constant<bool, true>>;
static_assert(sizeof(ColorA<unsigned char>) == 4, "a colour is four bytes in pixel order");
static_assert(sizeof(ColorAPremul) == 4, "a colour is four bytes in pixel order");

// The premultiplied form of a straight colour (the converting assignment above).
inline ColorAPremul premultiplied(const ColorA<unsigned char>& straight)
{
    ColorAPremul result;
    result = straight;
    return result;
}

// A colour without alpha, channels in the order blue, green, red.
template <class T> struct Color {
    T b = T();
    T g = T();
    T r = T();

    Color() = default;
    Color(T b_, T g_, T r_) : b(b_), g(g_), r(r_) {}

    bool operator==(const Color& o) const { return b == o.b && g == o.g && r == o.r; }
    bool operator!=(const Color& o) const { return !(*this == o); }
    T& operator[](int i) { return (&b)[i]; }
    const T& operator[](int i) const { return (&b)[i]; }
};
