// The SSE4.1 build of the plain fluid engine's row loops, and the choice between the two builds.

#include "model/fluid/fluid_engine_cpp_rows.h"

#include "model/image/image_blend.h"

#define TAVRINE_FLUID_CPP_ROWS_NS fluid_cpp_rows_sse41
#include "model/fluid/fluid_engine_cpp_rows_impl.h"

const FluidCppRows& fluid_cpp_rows()
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2 && blend_kernel_lanes() >= 8 ? fluid_cpp_rows_avx2::kRows : fluid_cpp_rows_sse41::kRows;
}
