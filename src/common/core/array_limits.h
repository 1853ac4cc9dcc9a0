#pragma once

#include <cstddef>
#include <new>

// The largest array the program accepts, in elements. The 32-bit build refused anything larger by
// running out of address space; here the limit is kept on purpose so that huge sizes from files fail
// the same way instead of exhausting memory.
constexpr std::size_t kMaxArrayLength = 536870911; // 2^29 - 1

// The longest side a canvas may have, in pixels. Every road that takes a size from a file or a recording
// refuses a longer side before the current document goes, and the new-artwork set-up refuses it too.
constexpr int kMaxCanvasSide = 32768;

// Throws std::bad_array_new_length when n is above kMaxArrayLength.
inline void check_array_length(std::size_t n)
{
    if (n > kMaxArrayLength)
        throw std::bad_array_new_length();
}
