// The AVX2 build of the whole-buffer blend rows, eight pixels per step. Only this unit is compiled for
// AVX2, and image_blend.cpp calls it only where the processor has it. Everything it defines after the
// target switch lives in blend_simd_avx2, so no function built for AVX2 can stand in for another unit's.

#include "painter/blend_rows.h"
#include "painter/color_mix_mode.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#pragma GCC push_options
#pragma GCC target("avx2")

#define TAVRINE_BLEND_SIMD_NS blend_simd_avx2
#define TAVRINE_BLEND_AVX2
#include "painter/blend_kernels_simd.h"

template <int M> void blend_simd_avx2::blend_rows(const BlendRowsJob& job, int yBegin, int yEnd)
{
    blend_rows_lanes<M, __m256>(job, yBegin, yEnd);
}

#define TAVRINE_BLEND_INSTANTIATE(M)                                                                         \
    template void blend_simd_avx2::blend_rows<M>(const BlendRowsJob&, int, int);
TAVRINE_BLEND_INSTANTIATE(0)
TAVRINE_BLEND_INSTANTIATE(1)
TAVRINE_BLEND_INSTANTIATE(2)
TAVRINE_BLEND_INSTANTIATE(3)
TAVRINE_BLEND_INSTANTIATE(4)
TAVRINE_BLEND_INSTANTIATE(5)
TAVRINE_BLEND_INSTANTIATE(6)
TAVRINE_BLEND_INSTANTIATE(7)
TAVRINE_BLEND_INSTANTIATE(8)
TAVRINE_BLEND_INSTANTIATE(9)
TAVRINE_BLEND_INSTANTIATE(10)
TAVRINE_BLEND_INSTANTIATE(11)
TAVRINE_BLEND_INSTANTIATE(12)
TAVRINE_BLEND_INSTANTIATE(13)
TAVRINE_BLEND_INSTANTIATE(14)
TAVRINE_BLEND_INSTANTIATE(15)
TAVRINE_BLEND_INSTANTIATE(16)
TAVRINE_BLEND_INSTANTIATE(17)
TAVRINE_BLEND_INSTANTIATE(18)
TAVRINE_BLEND_INSTANTIATE(19)
TAVRINE_BLEND_INSTANTIATE(20)
TAVRINE_BLEND_INSTANTIATE(21)
TAVRINE_BLEND_INSTANTIATE(22)
#undef TAVRINE_BLEND_INSTANTIATE

#pragma GCC pop_options
