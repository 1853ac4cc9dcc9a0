#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <new>

// The largest array the program accepts, in elements. The 32-bit build refused anything larger by
// running out of address space; here the limit is kept on purpose so that huge sizes from files fail
// the same way instead of exhausting memory.
#ifdef TAVRINE_FUZZ_CAPS
// The fuzz build's loaders run under the fuzzer's memory limit of 4 GB a process: a grid of 2^29 floats
// and the planes beside it would pass the cap and still go over it. The cap is lowered there, so that an
// input that makes a loader allocate beyond it is a finding.
constexpr std::size_t kMaxArrayLength = 16777215; // 2^24 - 1
#else
constexpr std::size_t kMaxArrayLength = 536870911; // 2^29 - 1
#endif

// The longest side a canvas may have, in pixels. Every road that takes a size from a file or a recording
// refuses a longer side before the current document goes, and the new-artwork set-up refuses it too.
constexpr int kMaxCanvasSide = 32768;

// The cells of each fluid engine's grid for a canvas of w x h pixels (sides of 0 to kMaxCanvasSide). The
// plain engine, and the OpenGL one built on it, adds four cells on every side. The SIMD engine pads every
// row to a multiple of 16 cells, 16 of them on the left and 1 to 16 on the right, and adds a row above and
// below. The engines size their planes with these.
constexpr int kFluidSimdLeftBorder = 16;
inline std::int64_t fluid_grid_cells_plain(int w, int h)
{
    return (std::int64_t(w) + 8) * (std::int64_t(h) + 8);
}
inline std::int64_t fluid_grid_simd_stride(int w)
{
    return std::int64_t(w) + kFluidSimdLeftBorder + (16 - w % 16);
}
inline std::int64_t fluid_grid_cells_simd(int w, int h)
{
    return fluid_grid_simd_stride(w) * (std::int64_t(h) + 2);
}

// Whether every engine's grid for a canvas of w x h pixels (sides of 0 to kMaxCanvasSide) stays within
// kMaxArrayLength: whichever engine is chosen, such a canvas fails only for lack of memory.
inline bool fluid_grids_fit(int w, int h)
{
    const auto limit = std::int64_t(kMaxArrayLength);
    return fluid_grid_cells_plain(w, h) <= limit && fluid_grid_cells_simd(w, h) <= limit;
}

// Whether a canvas can have that size in pixels: finite sides that round to 1 to kMaxCanvasSide, and
// every engine's fluid grid within kMaxArrayLength (fluid_grids_fit). A larger grid could only fail its
// allocation, which would be taken for a lack of memory.
inline bool canvas_size_usable(float width, float height)
{
    const float side = float(kMaxCanvasSide);
    if (!(std::isfinite(width) && std::isfinite(height) && width >= 0.5f && height >= 0.5f && width <= side &&
          height <= side))
        return false;
    return fluid_grids_fit(int(std::lround(width)), int(std::lround(height)));
}

// Throws std::bad_array_new_length when n is above kMaxArrayLength.
inline void check_array_length(std::size_t n)
{
    if (n > kMaxArrayLength)
        throw std::bad_array_new_length();
}
