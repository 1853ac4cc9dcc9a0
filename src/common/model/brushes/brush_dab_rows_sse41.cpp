// The SSE4.1 build of the dab row loops (the program's own instruction set), and the choice between the
// builds.

#include "model/brushes/brush_dab_rows.h"

#include "model/image/image_blend.h"

#define TAVRINE_DAB_ROWS_NS dab_rows_sse41
#define TAVRINE_DAB_ROWS_LANES 4
#include "model/brushes/brush_dab_rows_impl.h"

const DabRows& dab_rows()
{
    // AVX2 at most: no processor a test runs on has AVX-512, and rows that never ran are not handed out.
    return blend_kernel_lanes() >= 8 ? dab_rows_avx2::kRows : dab_rows_sse41::kRows;
}
