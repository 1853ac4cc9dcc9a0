// The AVX2 build of the evening's row loops, eight lanes a step (never FMA: the bytes stay those of the
// SSE4.1 build).

#include "model/fluid/fluid_even.h"

// clang takes the instruction set as an option instead (fuzz/CMakeLists.txt).
#ifndef __clang__
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

#define TAVRINE_FLUID_EVEN_LANES 8
#define TAVRINE_FLUID_EVEN_ROWS_NS fluid_even_rows_avx2
#include "model/fluid/fluid_even_rows_impl.h"

#ifndef __clang__
#pragma GCC pop_options
#endif
