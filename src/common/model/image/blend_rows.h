#pragma once

// The row loops of the whole-buffer blends, built twice: with SSE4.1 (four pixels per step, every
// x86-64 machine the program runs on) and with AVX2 (eight pixels per step), chosen at run time where
// the processor has it. Both give the bytes of the per-pixel form.

#include <cstdint>

struct BlendRowsJob {
    unsigned char* dst;
    const unsigned char* src;
    std::int64_t width;       // destination row length in pixels
    std::int64_t sourceWidth; // source row length in pixels
    int factor;               // source pixel (factor x, factor y) for destination pixel (x, y)
    bool scaled;              // false: source pixel (x, y) in the destination's layout
    int x0, count;            // the pixels x0 .. x0 + count - 1 of each row
    float opacity;
    // The opacity step on integers, (b opacityMul + opacityBias) >> 15, where opacityFixed says that
    // this gives its byte for every byte b.
    bool opacityFixed;
    int opacityMul, opacityBias;
};

// X(M) for every blend mode M, 0..22: the explicit instantiations of the mode templates. (clang-format 14
// lays this list out differently at each run.)
// clang-format off
#define TAVRINE_FOR_EACH_BLEND_MODE(X)                                                                       \
    X(0) X(1) X(2) X(3) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(11)                                            \
    X(12) X(13) X(14) X(15) X(16) X(17) X(18) X(19) X(20) X(21) X(22)
// clang-format on

namespace blend_simd_sse41 {
// Blends the rows yBegin .. yEnd - 1 of the job. M is a ColorMixMode value 0..22.
template <int M> void blend_rows(const BlendRowsJob& job, int yBegin, int yEnd);
} // namespace blend_simd_sse41

namespace blend_simd_avx2 {
// The same on eight pixels per step; call only where the processor has AVX2.
template <int M> void blend_rows(const BlendRowsJob& job, int yBegin, int yEnd);
} // namespace blend_simd_avx2
