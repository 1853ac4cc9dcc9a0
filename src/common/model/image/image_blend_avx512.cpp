// The AVX-512 build of the whole-buffer blend rows, sixteen pixels per step, comparisons in mask
// registers. Only this unit is compiled for AVX-512 F and BW, and image_blend.cpp calls it only where
// the processor has both. Everything it defines after the target switch lives in blend_simd_avx512, so
// no function built for AVX-512 can stand in for another unit's.

// GCC 12 takes the undefined pass-through operand inside several AVX-512 intrinsics
// (_mm512_undefined_*) for a variable used uninitialised; it is not one. The pragmas have to come before
// the intrinsics header, where the warnings are placed.
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "model/image/blend_rows.h"
#include "model/image/color_mix_mode.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>

// clang takes the instruction set as an option instead (fuzz/CMakeLists.txt).
#ifndef __clang__
#pragma GCC push_options
#pragma GCC target("avx2,avx512f,avx512bw")
#endif

#define TAVRINE_BLEND_SIMD_NS blend_simd_avx512
#define TAVRINE_BLEND_AVX2
#define TAVRINE_BLEND_AVX512
#include "model/image/blend_kernels_simd.h"

template <int M> void blend_simd_avx512::blend_rows(const BlendRowsJob& job, int yBegin, int yEnd)
{
    blend_rows_lanes<M, __m512>(job, yBegin, yEnd);
}

#define TAVRINE_BLEND_INSTANTIATE(M)                                                                         \
    template void blend_simd_avx512::blend_rows<M>(const BlendRowsJob&, int, int);
TAVRINE_FOR_EACH_BLEND_MODE(TAVRINE_BLEND_INSTANTIATE)
#undef TAVRINE_BLEND_INSTANTIATE

#ifndef __clang__
#pragma GCC pop_options
#endif
