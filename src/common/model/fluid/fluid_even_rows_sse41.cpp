// The SSE4.1 build of the evening's row loops, and the choice between the two builds.

#include "model/fluid/fluid_even.h"

#include "model/image/image_blend.h"

#define TAVRINE_FLUID_EVEN_LANES 4
#define TAVRINE_FLUID_EVEN_ROWS_NS fluid_even_rows_sse41
#include "model/fluid/fluid_even_rows_impl.h"

namespace fluid_even_rows_avx2 {
extern const fluid_even_detail::Rows kRows;
} // namespace fluid_even_rows_avx2

const fluid_even_detail::Rows& fluid_even_detail::rows()
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2 && blend_kernel_lanes() >= 8 ? fluid_even_rows_avx2::kRows : fluid_even_rows_sse41::kRows;
}
