#pragma once

#include <cstdint>
#include <type_traits>

// A colour with alpha in the pixel byte order of Image: blue, green, red, alpha.
// The second argument tells whether the colour bytes are premultiplied by alpha.
template <class T, class Premultiplied = std::integral_constant<bool, false>>
struct ColorA {
    T b = T();
    T g = T();
    T r = T();
    T a = T();

    ColorA() = default;
    ColorA(T b_, T g_, T r_, T a_) : b(b_), g(g_), r(r_), a(a_) {}

    bool operator==(const ColorA& o) const { return b == o.b && g == o.g && r == o.r && a == o.a; }
    bool operator!=(const ColorA& o) const { return !(*this == o); }
    T& operator[](int i) { return (&b)[i]; }
    const T& operator[](int i) const { return (&b)[i]; }
};

using ColorAPremul = ColorA<unsigned char, std::integral_constant<bool, true>>;
static_assert(sizeof(ColorA<unsigned char>) == 4, "a colour is four bytes in pixel order");
