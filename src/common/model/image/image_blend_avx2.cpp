// The AVX2 build of the whole-buffer blend rows, eight pixels per step. Only this unit is compiled for
// AVX2, and image_blend.cpp calls it only where the processor has it. Everything it defines after the
// target switch lives in blend_simd_avx2, so no function built for AVX2 can stand in for another unit's.

#include "model/image/blend_rows.h"
#include "model/image/color_mix_mode.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>

// clang takes the instruction set as an option instead (fuzz/CMakeLists.txt).
#ifndef __clang__
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

#define TAVRINE_BLEND_SIMD_NS blend_simd_avx2
#define TAVRINE_BLEND_AVX2
#include "model/image/blend_kernels_simd.h"

template <int M> void blend_simd_avx2::blend_rows(const BlendRowsJob& job, int yBegin, int yEnd)
{
    blend_rows_lanes<M, __m256>(job, yBegin, yEnd);
}

#define TAVRINE_BLEND_INSTANTIATE(M)                                                                         \
    template void blend_simd_avx2::blend_rows<M>(const BlendRowsJob&, int, int);
TAVRINE_FOR_EACH_BLEND_MODE(TAVRINE_BLEND_INSTANTIATE)
#undef TAVRINE_BLEND_INSTANTIATE

#ifndef __clang__
#pragma GCC pop_options
#endif
