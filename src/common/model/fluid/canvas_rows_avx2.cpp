// The AVX2 build of the canvas drawing's spans, eight pixels a step. Only this unit is compiled for
// AVX2, and canvas_rows_sse41.cpp calls it only where the processor has it.

#include "model/fluid/canvas_rows.h"

#include <immintrin.h>

#include <cstdint>

// clang takes the instruction set as an option instead (fuzz/CMakeLists.txt).
#ifndef __clang__
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

#define TAVRINE_CANVAS_SIMD_NS canvas_rows_avx2
#define TAVRINE_CANVAS_AVX2
#include "model/fluid/canvas_rows_simd.h"

#ifndef __clang__
#pragma GCC pop_options
#endif
