// The SSE4.1 build of the canvas drawing's spans, four pixels a step, and the choice between the two.

#include "model/fluid/canvas_rows.h"

#include "model/image/image_blend.h"

#define TAVRINE_CANVAS_SIMD_NS canvas_rows_sse41
#include "model/fluid/canvas_rows_simd.h"

namespace {

bool use_avx2()
{
    static const bool available = __builtin_cpu_supports("avx2");
    return available && blend_kernel_lanes() >= 8;
}

} // namespace

int canvas_relief_span(const CanvasReliefRow& row, int x, int to)
{
    return use_avx2() ? canvas_rows_avx2::relief_span(row, x, to)
                      : canvas_rows_sse41::relief_span(row, x, to);
}

int canvas_paper_span(const CanvasPaperRow& row, int x, int to)
{
    return use_avx2() ? canvas_rows_avx2::paper_span(row, x, to) : canvas_rows_sse41::paper_span(row, x, to);
}
