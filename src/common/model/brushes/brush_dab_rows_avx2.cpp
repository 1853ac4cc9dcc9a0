// The AVX2 build of the dab row loops, eight lanes a step. Only this unit is compiled for AVX2 (never
// FMA: the results stay those of the SSE4.1 build), and dab_rows() hands it out only where the
// processor has it.

#include "model/brushes/brush_dab_rows.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

// clang takes the instruction set as an option instead (fuzz/CMakeLists.txt).
#ifndef __clang__
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

#define TAVRINE_DAB_ROWS_NS dab_rows_avx2
#define TAVRINE_DAB_ROWS_LANES 8
#include "model/brushes/brush_dab_rows_impl.h"

#ifndef __clang__
#pragma GCC pop_options
#endif
