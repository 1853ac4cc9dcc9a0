#pragma once

#include <cmath>
#include <cstddef>
#include <new>

// The largest array the program accepts, in elements. The 32-bit build refused anything larger by
// running out of address space; here the limit is kept on purpose so that huge sizes from files fail
// the same way instead of exhausting memory.
constexpr std::size_t kMaxArrayLength = 536870911; // 2^29 - 1

// The longest side a canvas may have, in pixels. Every road that takes a size from a file or a recording
// refuses a longer side before the current document goes, and the new-artwork set-up refuses it too.
constexpr int kMaxCanvasSide = 32768;

// Whether a canvas can have that size in pixels: finite sides that round to 1 to kMaxCanvasSide, and a
// fluid grid (the canvas with the engine's border of 8) within kMaxArrayLength. A larger grid could only
// fail its allocation, which would be taken for a lack of memory.
inline bool canvas_size_usable(float width, float height)
{
    const float side = float(kMaxCanvasSide);
    if (!(std::isfinite(width) && std::isfinite(height) && width >= 0.5f && height >= 0.5f && width <= side &&
          height <= side))
        return false;
    const double cells = (std::round(double(width)) + 8.0) * (std::round(double(height)) + 8.0);
    return cells <= double(kMaxArrayLength);
}

// Throws std::bad_array_new_length when n is above kMaxArrayLength.
inline void check_array_length(std::size_t n)
{
    if (n > kMaxArrayLength)
        throw std::bad_array_new_length();
}
