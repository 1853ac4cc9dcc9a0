#pragma once

// The vector spans of the canvas drawing's paper and relief rows, built for SSE4.1 (four pixels a step)
// and for AVX2 (eight); canvas_relief_span() and canvas_paper_span() pick what the processor has. Each
// span does the operations of the per-pixel path in the same order (max/min take their operands in the
// order of std::max and std::min, so NaN goes the same way), so every width gives the same bytes.

#include <cstdint>

// One row of the relief: the canvas pixels, the summed structure and the paper of the row's first
// column; the shade d of a pixel comes from the float paper, or from the byte paper by the arithmetic of
// its table (a byte converts to its float exactly).
struct CanvasReliefRow {
    unsigned char* out;
    const float* sums;
    int width; // between a sum and the one below it
    bool visible;
    const float* floatPaper;      // null with byte paper
    const std::int8_t* bytePaper; // null with float paper, or with no paper at all (the entry of 0)
    const float* paperShade;      // 256 entries, by the byte's bits
    float k1, k0, L, B, H, C;
};

// The lit paper of one row: t = cell * k - l, each channel saturated from t + colour. The cells are
// float or byte paper; with neither (no paper) every cell reads 0.
struct CanvasPaperRow {
    unsigned char* out;
    const float* cells;
    const std::int8_t* byteCells;
    float k, l, b, g, r;
};

namespace canvas_rows_sse41 {
// Both light the pixels from x on, a whole step at a time, while the step ends at or before `to`, and
// return the first pixel left. The relief's pixels must have all four neighbours in the sum.
int relief_span(const CanvasReliefRow& row, int x, int to);
int paper_span(const CanvasPaperRow& row, int x, int to);
} // namespace canvas_rows_sse41

namespace canvas_rows_avx2 {
int relief_span(const CanvasReliefRow& row, int x, int to);
int paper_span(const CanvasPaperRow& row, int x, int to);
} // namespace canvas_rows_avx2

// The widest spans the processor has, within the blend kernels' cap (set_blend_kernel_lanes_limit),
// so that tests reach the narrower ones too.
int canvas_relief_span(const CanvasReliefRow& row, int x, int to);
int canvas_paper_span(const CanvasPaperRow& row, int x, int to);
