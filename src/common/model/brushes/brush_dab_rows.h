#pragma once

// The row loops of the simple brush's and the eraser's dabs, written for the compiler to vectorise
// (brush_dab_rows_impl.h): one row of a dab's box at a time, the mask row beside the pixel row, every
// operation of a channel in the order and precision of its formula, so that a row gives the bytes the
// same pixels stamped one by one give. Built for SSE4.1 and AVX2, without FMA, so that both sets give
// the same bytes.

#include "core/random_generator.h"
#include "model/brushes/dab_mask.h"
#include "model/brushes/dab_rounding.h"
#include "model/image/color_mix_mode.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

// The brush colour of a dab, premultiplied (blue, green, red, alpha), as bytes and as floats, and of
// each colour channel the mask values from which and below which a cell's source may take a light side
// of SOFT_LIGHT (Sa < 2 Sc); outside them every cell's source takes the dark one.
struct DabColour {
    int c[4];
    float f[4];
    float lightFrom[3], lightBelow[3];
};

// A source byte is its product c w or a w rounded to nearest (w the scaled mask value, below 1 wherever
// a byte is not the colour's), so within 1/2 of c w (1 +- u), u the float's half ulp. A light source has
// Sc >= 1, so c w (1 + u) >= 1/2, and where 2c < a, Sa <= 2 Sc - 1, so w (a (1 - u) - 2c (1 + u)) < 1/2.
// w lies within 0.002 of the mask value (the dither adds up to 0.004 to the mask value less 0.002),
// give or take a rounding error far below the margins of 1e-4. The bounds are left 0 but for
// SOFT_LIGHT, the one mode that reads them (their divisions cost a small dab's stamp a few per cent).
inline DabColour make_dab_colour(const int bytes[4], int mode)
{
    DabColour colour{};
    for (int i = 0; i < 4; ++i) {
        colour.c[i] = bytes[i];
        colour.f[i] = float(bytes[i]);
    }
    if (mode != ColorMixMode::SOFT_LIGHT)
        return colour;
    const double u = 1.0 / 16777216.0, a = double(bytes[3]);
    for (int i = 0; i < 3; ++i) {
        const double c = double(bytes[i]);
        colour.lightFrom[i] = c > 0.0 ? float(0.5 / (c * (1.0 + u)) - 0.0021) : HUGE_VALF;
        const double gap = a * (1.0 - u) - 2.0 * c * (1.0 + u);
        colour.lightBelow[i] = 2.0 * c < a ? float(0.5 / gap + 0.0021) : HUGE_VALF;
    }
    return colour;
}

struct DabRows {
    // The modes with one colour formula per channel, NORMAL to EXCLUSION.
    static constexpr int kCompositingModes = ColorMixMode::HUE;

    // n pixels of a row (4 bytes each), their mask values and the random draws of the cells whose mask
    // value is above 0 (a cell at or below 0 is left as it is, whatever its draw holds).
    using StampRow = void (*)(int n, const float* mask, const int* draws, const DabColour& colour,
                              unsigned char* pixels);
    StampRow stamp[kCompositingModes];
    // The eraser's row: draws of the cells whose keep factor is not at least 1.
    void (*erase)(int n, const float* mask, const int* draws, unsigned char* pixels);

    // The random draws of a row's cells, from the generator state `state`, when the cells that draw
    // form one run (or none): the simple brush's those whose mask value is above 0, the eraser's those
    // whose keep factor is not at least 1. Gives the values n calls of Next give, in walk order, into
    // the run's entries of `draws`, and the state after them; gives false, and draws nothing, when the
    // cells are not one run.
    using DrawRun = bool (*)(int n, const float* mask, std::uint32_t& state, int* draws);
    DrawRun draw_painted;
    DrawRun draw_erased;
};

namespace dab_rows_sse41 {
extern const DabRows kRows;
} // namespace dab_rows_sse41

namespace dab_rows_avx2 {
extern const DabRows kRows;
} // namespace dab_rows_avx2

// The set of the blend kernels' width (blend_kernel_lanes: what the processor has, within the cap
// set_blend_kernel_lanes_limit sets), AVX2 at most.
const DabRows& dab_rows();

// The walk of a dab's box that the simple brush and the eraser share: row offsets dy = -n..n (row
// trunc(dy + y)) and column offsets dx = -n..n (column trunc(dx + x)), top to bottom and left to right,
// of the cells inside the image. A cell draws a random number when draws(its mask value) holds, in walk
// order (drawRun draws a row's run of them at once); row(count, mask, draws, pixels) then lays a run of
// cells. The mask is symmetric in dx and dy (fill_dab_mask writes every value to both cells), so the
// row of offset dy is read in place of its column. Where two offsets share a column or skip one (a
// centre just left of column 0, or a sum that rounds up to the next integer), the row goes cell by
// cell: a pixel met twice takes its second cell over the result of its first.
template <class Draws, class Row>
void walk_dab_rows(unsigned char* pixels, int W, int H, const float* mask, float x, float y, int n,
                   RandomGenerator& random, DabRows::DrawRun drawRun, Draws draws, Row row)
{
    int first = 0, last = -1, column = 0, previous = 0;
    bool contiguous = true;
    for (int dx = -n; dx <= n; ++dx) {
        const int col = int(float(dx) + x);
        if (col < 0 || col >= W)
            continue;
        if (last < first) {
            first = dx;
            column = col;
        } else if (col != previous + 1) {
            contiguous = false;
        }
        previous = col;
        last = dx;
    }
    if (last < first)
        return;
    const int count = last - first + 1;
    // The cells outside a row's run keep what an earlier row left: a value, which the row loops do not use.
    int cellDraws[DabMask::kSide];
    std::fill(cellDraws, cellDraws + count, 0);
    for (int dy = -n; dy <= n; ++dy) {
        const int rowIndex = int(float(dy) + y);
        if (rowIndex < 0 || rowIndex >= H)
            continue;
        const float* m = mask + std::size_t(DabMask::kCentre + dy) * DabMask::kSide +
                         std::size_t(DabMask::kCentre + first);
        std::uint32_t state = random.GetState();
        if (drawRun(count, m, state, cellDraws)) {
            random.Seed(state);
        } else {
            for (int i = 0; i < count; ++i)
                cellDraws[i] = draws(m[i]) ? random.Next() : 0;
        }
        unsigned char* line = pixels + std::size_t(rowIndex) * std::size_t(W) * 4;
        if (contiguous) {
            row(count, m, cellDraws, line + std::size_t(column) * 4);
            continue;
        }
        for (int i = 0; i < count; ++i)
            row(1, m + i, cellDraws + i, line + std::size_t(int(float(first + i) + x)) * 4);
    }
}
