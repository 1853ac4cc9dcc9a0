#pragma once

// The plain fluid engine's row loops, built twice from one source (fluid_engine_cpp_rows_impl.h): for
// SSE4.1 and for AVX2, without FMA, so that both give the same IEEE results lane for lane; the engine
// takes the set fluid_cpp_rows() picks once per sub-step.

#include "model/fluid/fluid_buffer_pair.h"

#include <cstdint>
#include <vector>

struct TraceLimits {
    int x0, y0, x1, y1; // the taps stay inside, x1 > x0 and y1 > y0
};

// Trace limits as the row loops use them.
struct PullLimits {
    float lx, hx, ly, hy;
    int xLast, yLast;
    explicit PullLimits(const TraceLimits& l)
        : lx(float(l.x0)), hx(float(l.x1)), ly(float(l.y0)), hy(float(l.y1)), xLast(l.x1 - 1), yLast(l.y1 - 1)
    {
    }
};

// What the drying reads of the parameters, and the opacity table's ends (mOpacityTable) as values the
// compiler cannot fold into the table's addresses, which it could then not gather from.
struct Drying {
    float D, wetme, wetWater, drymeSub, drymeEdge, drymeStruct, plasterLimit, full, none;
    const float* opacity;
};

// What the full diffusion reads of the parameters and the box.
struct FullDiffusion {
    float diffuseUV, maxDiffuseUV, plasterFlowLimit, paintStruct, paintStructLimit, paperFactor, waterSpeed,
        maxLimitUV, tiltX, tiltY, massLimit, X0, Y0, X1, Y1;
    int cells;
};

// The row buffers of the full diffusion's three loops, and the row it makes.
struct DiffusionRow {
    std::vector<float> vx, vy, flow;
    std::vector<int> ahead;
    std::vector<FluidCellUV> out;
    void Resize(int n)
    {
        for (auto* v : {&vx, &vy, &flow})
            v->resize(std::size_t(n));
        ahead.resize(std::size_t(n));
        out.resize(std::size_t(n));
    }
};

// What the light diffusion reads of the parameters and the box.
struct LightDiffusion {
    float massLimit2, maxLimitUV, tiltX, tiltY, X0, Y0, X1, Y1;
};

// The traces of a row of cells for the scatter (back_trace, written without branches so that the
// loop vectorises, as in pull_row): the first tap, its row and the four weights, and the cells whose
// traces reach too far. Pointers point at the row's first cell.
struct TraceRow {
    std::vector<int> t00, iy, far;
    std::vector<float> w00, w10, w01, w11;
    void Resize(int n)
    {
        for (auto* v : {&t00, &iy, &far})
            v->resize(std::size_t(n));
        for (auto* v : {&w00, &w10, &w01, &w11})
            v->resize(std::size_t(n));
    }
};

// What the pull of a row hands to the colour mix: the tap and the pigment each tap gives; and the row's
// new water, pigment, structure and colour before they go into the planes.
struct PullRow {
    std::vector<int> t00;
    std::vector<float> a00, a10, a01, a11, aKeep, total;
    std::vector<float> mass, densA, densS;
    std::vector<FluidCellRGB> rgb;
    void Resize(int n)
    {
        for (auto* v : {&a00, &a10, &a01, &a11, &aKeep, &total, &mass, &densA, &densS})
            v->resize(std::size_t(n));
        t00.resize(std::size_t(n));
        rgb.resize(std::size_t(n));
    }
};

struct PixelBGRA {
    unsigned char b, g, r, a;
};

// The row loops of one instruction set. Pointers point at the row's first cell unless said otherwise
// (see each loop in fluid_engine_cpp_rows_impl.h).
struct FluidCppRows {
    void (*mark_wet_row)(int n, const float* mass, unsigned char* wet, unsigned char* marks);
    void (*mark_edge_row)(int n, unsigned char* up, unsigned char* mid, unsigned char* down, int& lo,
                          int& hi);
    void (*dry_row)(int n, int W, const Drying& p, const float* massCur, const FluidCellRGB* midRGBCur,
                    const float* midACur, const float* midSCur, const FluidCellRGB* densRGBCur,
                    const float* densACur, const float* densSCur, float* massNext, FluidCellRGB* midRGBNext,
                    float* midANext, float* midSNext, FluidCellRGB* densRGBNext, float* densANext,
                    float* densSNext);
    void (*diffusion_row)(int x0, int y, int n, int W, const FullDiffusion& p, const FluidCellUV* uv,
                          const std::int8_t* paper, const float* mass, const float* densS, const float* midS,
                          const unsigned char* changeMap, const unsigned char* stencils,
                          const float* massGrid, const unsigned char* flowGrid, FluidCellUV* out,
                          DiffusionRow& b);
    void (*diffusion_light_row)(int x0, float fy, int n, int W, const LightDiffusion& p,
                                const FluidCellUV* uv, const float* mass, const unsigned char* changeMap,
                                const unsigned char* stencils, FluidCellUV* out);
    float (*velocity_row)(int row, int x0, float fy, int n, int W, const PullLimits& l, const FluidCellUV* in,
                          const unsigned char* changeMap, FluidCellUV* out);
    void (*trace_row)(int x0, int y, int n, int W, const PullLimits& l, const FluidCellUV* velocity,
                      int* t00s, int* iys, float* w00s, float* w10s, float* w01s, float* w11s);
    void (*pull_row)(int row, int x0, int y, int n, int W, const PullLimits& l, const float* ratio,
                     const unsigned char* changeMap, const FluidCellUV* velocity, const float* mass,
                     const float* densA, const float* densS, float* massNext, float* densANext,
                     float* densSNext, int* t00s, float* a00s, float* a10s, float* a01s, float* a11s,
                     float* aKeeps, float* totals);
    void (*mix_row)(int row, int n, int W, const unsigned char* changeMap, const FluidCellRGB* rgb,
                    FluidCellRGB* rgbNext, const PullRow& b);
    // `indices` holds 2 n ints.
    void (*render_row)(int n, const float* opacity, const FluidCellRGB* midRGB, const float* midA,
                       const FluidCellRGB* densRGB, const float* densA, int* indices, PixelBGRA* out);
};

namespace fluid_cpp_rows_sse41 {
extern const FluidCppRows kRows;
} // namespace fluid_cpp_rows_sse41

namespace fluid_cpp_rows_avx2 {
extern const FluidCppRows kRows;
} // namespace fluid_cpp_rows_avx2

// The AVX2 set where the processor has it and the blend kernels' cap (set_blend_kernel_lanes_limit)
// allows eight lanes, else the SSE4.1 set: tests hold both to the same bytes.
const FluidCppRows& fluid_cpp_rows();
