// The AVX2 build of the plain fluid engine's row loops, eight lanes a step. Only this unit is compiled
// for AVX2 (never FMA: the results stay those of the SSE4.1 build), and fluid_cpp_rows() hands it out
// only where the processor has it.

#include "model/fluid/fluid_engine_cpp_rows.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

// clang takes the instruction set as an option instead (fuzz/CMakeLists.txt).
#ifndef __clang__
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

#define TAVRINE_FLUID_CPP_ROWS_NS fluid_cpp_rows_avx2
#include "model/fluid/fluid_engine_cpp_rows_impl.h"

#ifndef __clang__
#pragma GCC pop_options
#endif
