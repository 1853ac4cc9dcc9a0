// The plain fluid engine's row loops (fluid_engine_cpp_rows.h), compiled once per instruction set: the
// including unit names the namespace in TAVRINE_FLUID_CPP_ROWS_NS and sets the target. Each loop has
// no branches so that the compiler vectorises it; the operations of a cell stay in the order of the
// cell's formula, so every set gives the same bytes.

#include "model/fluid/fluid_engine_cpp_rows.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

// gcc moves what only one side of a select uses into a branch, which its vectoriser then cannot
// undo: the row loops that need it keep their work where it is written.
#if defined(__GNUC__) && !defined(__clang__)
#define TAVRINE_NO_SINK __attribute__((optimize("no-tree-sink")))
#else
#define TAVRINE_NO_SINK
#endif

// A row loop inlined into its caller may lose its parameters' __restrict, and with it the
// vectoriser's freedom from run-time alias checks: such loops stay functions of their own.
#if defined(__GNUC__)
#define TAVRINE_NO_INLINE __attribute__((noinline))
#else
#define TAVRINE_NO_INLINE
#endif

namespace TAVRINE_FLUID_CPP_ROWS_NS {
namespace {

inline float clampf(float v, float lo, float hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// The marks of a row's wet cells and their two neighbours, in two loops without branches that
// vectorise: the cells whose water and their neighbours' is above 0, then every cell next to or on
// one of them marked 1. `mass` and `marks` point at the row's first cell, whose neighbours lie inside
// the grid; `wet` holds n + 4 bytes.
TAVRINE_NO_INLINE void mark_wet_row(int n, const float* __restrict mass, unsigned char* __restrict wet,
                                    unsigned char* __restrict marks)
{
    wet[0] = wet[1] = wet[n + 2] = wet[n + 3] = 0;
    for (int i = 0; i < n; ++i)
        wet[i + 2] = (unsigned char)(mass[i - 1] + mass[i] + mass[i + 1] > 0.0f);
    for (int i = -1; i <= n; ++i) {
        const bool hit = (wet[i + 1] | wet[i + 2] | wet[i + 3]) != 0;
        marks[i] = hit ? 1 : marks[i];
    }
}

// One row of the vertical pass over a strip of at most 64 cells: where the marks of a cell and those
// above and below it sum to 1, the three become edges (2; the one below only if unmarked), without
// branches so that it vectorises. Gives the first and the last of those cells in lo and hi, lo > hi
// when none.
TAVRINE_NO_INLINE TAVRINE_NO_SINK void mark_edge_row(int n, unsigned char* __restrict up,
                                                     unsigned char* __restrict mid,
                                                     unsigned char* __restrict down, int& lo, int& hi)
{
    unsigned char edges[64];
    int any = 0;
    for (int i = 0; i < n; ++i) {
        const int s = int(std::int8_t(up[i])) + int(std::int8_t(mid[i])) + int(std::int8_t(down[i]));
        const bool edge = s == 1;
        // As masks: gcc makes conditional stores of the choices, which do not vectorise.
        const unsigned char all = (unsigned char)-int(edge);
        const unsigned char below = (unsigned char)-int(edge & (down[i] == 0));
        up[i] = (unsigned char)((2 & all) | (up[i] & ~all));
        mid[i] = (unsigned char)((2 & all) | (mid[i] & ~all));
        down[i] = (unsigned char)((2 & below) | (down[i] & ~below));
        edges[i] = (unsigned char)edge;
        any |= int(edge);
    }
    lo = n;
    hi = -1;
    if (any == 0)
        return;
    for (int i = 0; i < n; ++i)
        if (edges[i] != 0) {
            lo = std::min(lo, i);
            hi = i;
        }
}

// fluid_opacity without branches, from the engine's table.
inline float opacity_at(const Drying& p, float amount)
{
    const float index = amount >= 0.0f ? (amount >= p.full ? p.full : amount) : p.none;
    return p.opacity[int(index)];
}

// The drying of a row, without branches so that it vectorises, in the order of operations of the
// cell's formula; in three loops: the water left (written to massNext and read back, so that the
// compiler does not tie the later choices to this one), the pigment and colours, and the dry cells,
// which keep everything. Pointers point at the row's first cell; the structure's neighbours lie inside
// the grid.
TAVRINE_NO_INLINE void dry_water(int n, int W, const Drying& p, const float* __restrict massCur,
                                 const float* __restrict midSCur, const float* __restrict densSCur,
                                 float* __restrict massNext)
{
    const float D = p.D, drymeSub = p.drymeSub, drymeEdge = p.drymeEdge;
    const float drymeStruct = p.drymeStruct, plasterLimit = p.plasterLimit;
    for (int i = 0; i < n; ++i) {
        const float m = massCur[i];
        const float mS = midSCur[i];
        const float* up = densSCur + i - W;
        const float* mid = densSCur + i;
        const float* down = densSCur + i + W;
        const int count = int(up[-1] > 10.0f) + int(up[0] > 10.0f) + int(up[1] > 10.0f) +
                          int(mid[-1] > 10.0f) + int(mid[0] > 10.0f) + int(mid[1] > 10.0f) +
                          int(down[-1] > 10.0f) + int(down[0] > 10.0f) + int(down[1] > 10.0f);
        const bool edge = (mS < plasterLimit) & (count != 9);
        const float e = edge ? (float(count) * 0.11111111f - 1.0f) * drymeEdge : 0.0f;
        const float w = (e - drymeStruct) * D + drymeSub * m;
        massNext[i] = w >= 0.0001f ? w - 0.0001f : 0.0f;
    }
}

TAVRINE_NO_INLINE TAVRINE_NO_SINK void
dry_paint(int n, const Drying& p, const float* __restrict massCur, const FluidCellRGB* __restrict midRGBCur,
          const float* __restrict midACur, const float* __restrict midSCur,
          const FluidCellRGB* __restrict densRGBCur, const float* __restrict densACur,
          const float* __restrict densSCur, const float* __restrict massNext,
          FluidCellRGB* __restrict midRGBNext, float* __restrict midANext, float* __restrict midSNext,
          FluidCellRGB* __restrict densRGBNext, float* __restrict densANext, float* __restrict densSNext)
{
    const float wetme = p.wetme, wetWater = p.wetWater;
    const Drying q0 = p;
    for (int i = 0; i < n; ++i) {
        const float m = massCur[i];
        const float m2 = massNext[i];
        const float dR = densRGBCur[i].r, dG = densRGBCur[i].g, dB = densRGBCur[i].b;
        const float dA = densACur[i];
        const float dS = densSCur[i];
        const float mR = midRGBCur[i].r, mG = midRGBCur[i].g, mB = midRGBCur[i].b;
        const float mA = midACur[i];
        const float mS = midSCur[i];
        const float r = clampf(m2 / m, 0.0f, 1.0f);
        const float dep = dA * (1.0f - r);
        const float depS = dS * (1.0f - r);

        const float oM = opacity_at(q0, mA);
        const float oD = opacity_at(q0, dep);
        const float k = oM * (1.0f - oD);
        const bool settled = oM > 0.0f;
        const float m2R = settled ? (mR * k + dR * oD) / (oD + k) : dR;
        const float m2G = settled ? (mG * k + dG * oD) / (oD + k) : dG;
        const float m2B = settled ? (mB * k + dB * oD) / (oD + k) : dB;
        float mA2 = mA + dep;
        float mS2 = mS + depS;
        float dA2 = std::max(dA - dep, 0.0f);
        float dS2 = std::max(dS - depS, 0.0f);

        const bool wets = (m2 > 0.0f) & (mA2 > 0.0f);
        const float oD2 = opacity_at(q0, dA2);
        const float oM2 = opacity_at(q0, mA2);
        const float q = clampf((std::max(m2 - oD2, 0.0f) * wetWater + 1.0f) * wetme, 0.0f, 1.0f);
        const float t = oM2 * q;
        const float t2 = t >= 0.0001f ? t - 0.0001f : 0.0f;
        const float k2 = oD2 * (1.0f - t2);
        const bool moving = oD2 > 0.0f;
        const float wR = moving ? (dR * k2 + m2R * t2) / (t2 + k2) : m2R;
        const float wG = moving ? (dG * k2 + m2G * t2) / (t2 + k2) : m2G;
        const float wB = moving ? (dB * k2 + m2B * t2) / (t2 + k2) : m2B;
        const float a = mA2 * q;
        const float s = mS2 * q;
        const float dA3 = dA2 + a, mA3 = std::max(mA2 - a, 0.0f);
        const float dS3 = dS2 + s, mS3 = std::max(mS2 - s, 0.0f);
        dA2 = wets ? dA3 : dA2;
        mA2 = wets ? mA3 : mA2;
        dS2 = wets ? dS3 : dS2;
        mS2 = wets ? mS3 : mS2;
        densRGBNext[i].r = wets ? wR : dR;
        densRGBNext[i].g = wets ? wG : dG;
        densRGBNext[i].b = wets ? wB : dB;
        densANext[i] = dA2;
        densSNext[i] = dS2;
        midRGBNext[i].r = m2R;
        midRGBNext[i].g = m2G;
        midRGBNext[i].b = m2B;
        midANext[i] = mA2;
        midSNext[i] = mS2;
    }
}

TAVRINE_NO_INLINE void dry_keep(int n, const float* massCur, const FluidCellRGB* midRGBCur,
                                const float* midACur, const float* midSCur, const FluidCellRGB* densRGBCur,
                                const float* densACur, const float* densSCur, float* massNext,
                                FluidCellRGB* midRGBNext, float* midANext, float* midSNext,
                                FluidCellRGB* densRGBNext, float* densANext, float* densSNext)
{
    for (int i = 0; i < n; ++i) {
        if (massCur[i] <= 0.0f) {
            massNext[i] = massCur[i];
            densRGBNext[i] = densRGBCur[i];
            densANext[i] = densACur[i];
            densSNext[i] = densSCur[i];
            midRGBNext[i] = midRGBCur[i];
            midANext[i] = midACur[i];
            midSNext[i] = midSCur[i];
        }
    }
}

// relief_difference without branches.
template <class T> inline T relief_of(T a, T c, T b)
{
    const bool aHigher = a > c;
    const bool bHigher = b > c;
    const T across = a - b, down = c - b, up = a - c;
    return aHigher == bHigher ? across : (aHigher ? down : up);
}

// One row of the full diffusion, without branches so that it vectorises (see diffusion_light_row), in
// three loops: the velocity up to its look-ahead, the flow there (bytes the vectoriser cannot gather),
// the rest. The look-ahead's step stays within four cells (k scales the velocity to a length under
// 4), so its offsets fit an int. Pointers point at the row's first cell; `massGrid` and `flowGrid` at
// the whole grid's.
TAVRINE_NO_INLINE TAVRINE_NO_SINK void
diffusion_ahead(int x0, int y, int n, int W, const FullDiffusion& p, const FluidCellUV* __restrict uv,
                const std::int8_t* __restrict paper, const float* __restrict mass,
                const float* __restrict densS, const float* __restrict midS, float* __restrict vxs,
                float* __restrict vys, int* __restrict aheads)
{
    const float diffuseUV = p.diffuseUV, maxDiffuseUV = p.maxDiffuseUV, plasterFlowLimit = p.plasterFlowLimit;
    const float paintStruct = p.paintStruct, paintStructLimit = p.paintStructLimit,
                paperFactor = p.paperFactor;
    for (int i = 0; i < n; ++i) {
        const float u = uv[i].u, v = uv[i].v;
        const float gx = clampf((mass[i - 1] - mass[i + 1]) * diffuseUV, -maxDiffuseUV, maxDiffuseUV);
        const float gy = clampf((mass[i - W] - mass[i + W]) * diffuseUV, -maxDiffuseUV, maxDiffuseUV);
        const float ux = gx + u;
        const float uy = gy + v;
        const float sx = clampf(relief_of(midS[i - 1], midS[i], midS[i + 1]) * paintStruct, -paintStructLimit,
                                paintStructLimit);
        const float sy = clampf(relief_of(midS[i - W], midS[i], midS[i + W]) * paintStruct, -paintStructLimit,
                                paintStructLimit);
        const int px = relief_of<int>(paper[i - 1], paper[i], paper[i + 1]);
        const int py = relief_of<int>(paper[i - W], paper[i], paper[i + W]);
        const float h = 1.5f - float(int(paper[i]) + 128) * 0.003921569f;
        const bool plaster = densS[i] + midS[i] >= plasterFlowLimit;
        const float paintX = ux + sx, paintY = uy + sy;
        const float paperX = float(px) * paperFactor + ux * h, paperY = float(py) * paperFactor + uy * h;
        const float vx = plaster ? paintX : paperX;
        const float vy = plaster ? paintY : paperY;
        const float k = 4.0f / (std::sqrt(vx * vx + vy * vy) + 0.1f);
        vxs[i] = vx;
        vys[i] = vy;
        aheads[i] = (y + int(vy * k)) * W + (x0 + i + int(vx * k));
    }
}

TAVRINE_NO_INLINE TAVRINE_NO_SINK void
diffusion_rest(int x0, float fy, int n, int W, const FullDiffusion& p, const FluidCellUV* __restrict uv,
               const float* __restrict mass, const unsigned char* __restrict changeMap,
               const unsigned char* __restrict stencils, const float* __restrict massGrid,
               const float* __restrict vxs, const float* __restrict vys, const int* __restrict aheads,
               const float* __restrict flows, FluidCellUV* __restrict out)
{
    const float waterSpeed = p.waterSpeed, maxLimitUV = p.maxLimitUV, tiltX = p.tiltX, tiltY = p.tiltY;
    const float massLimit = p.massLimit, X0 = p.X0, Y0 = p.Y0, X1 = p.X1, Y1 = p.Y1;
    const int cells = p.cells;
    for (int i = 0; i < n; ++i) {
        const float m = mass[i];
        const float u = uv[i].u, v = uv[i].v;
        float vx = vxs[i], vy = vys[i];
        const int j = aheads[i];
        const bool ahead = (j > 0) & (j < cells);
        const int jj = std::min(std::max(j, 0), cells - 1);
        const float f = clampf(massGrid[jj] - waterSpeed + flows[i] * 0.011764707f, 0.05f, 1.0f);
        const float gxf = vx * f, gyf = vy * f;
        vx = ahead ? gxf : vx;
        vy = ahead ? gyf : vy;
        vx = clampf(vx, -maxLimitUV, maxLimitUV);
        vy = clampf(vy, -maxLimitUV, maxLimitUV);
        vx += tiltX * m;
        vy += tiltY * m;
        const float ax = (vx + (uv[i - 1].u + uv[i + 1].u + uv[i - W].u + uv[i + W].u)) * 0.2f;
        const float ay = (vy + (uv[i - 1].v + uv[i + 1].v + uv[i - W].v + uv[i + W].v)) * 0.2f;
        const bool deep = m > massLimit;
        vx = deep ? ax : vx;
        vy = deep ? ay : vy;
        const float s = float(stencils[i]) * 0.003921569f;
        vx *= s;
        vy *= s;
        const float fx = float(x0 + i);
        vx = ((fx - vx < X0) | (fx - vx > X1)) ? 0.0f : vx;
        vy = ((fy - vy < Y0) | (fy - vy > Y1)) ? 0.0f : vy;
        const bool moves = changeMap[i] != 0;
        vx = moves ? vx : u;
        vy = moves ? vy : v;
        const bool dry = m <= 0.0f;
        out[i].u = dry ? vx * 0.5f : vx;
        out[i].v = dry ? vy * 0.5f : vy;
    }
}

void diffusion_row(int x0, int y, int n, int W, const FullDiffusion& p, const FluidCellUV* uv,
                   const std::int8_t* paper, const float* mass, const float* densS, const float* midS,
                   const unsigned char* changeMap, const unsigned char* stencils, const float* massGrid,
                   const unsigned char* flowGrid, FluidCellUV* out, DiffusionRow& b)
{
    diffusion_ahead(x0, y, n, W, p, uv, paper, mass, densS, midS, b.vx.data(), b.vy.data(), b.ahead.data());
    const int last = p.cells - 1;
    for (int i = 0; i < n; ++i) {
        const int j = b.ahead[std::size_t(i)];
        b.flow[std::size_t(i)] = float(flowGrid[j < 0 ? 0 : (j > last ? last : j)]);
    }
    diffusion_rest(x0, float(y), n, W, p, uv, mass, changeMap, stencils, massGrid, b.vx.data(), b.vy.data(),
                   b.ahead.data(), b.flow.data(), out);
}

// One row of the light diffusion, without branches so that it vectorises: every cell computes both
// sides and keeps one. The neighbours of every cell of the active box lie inside the grid. Pointers
// point at the row's first cell.
TAVRINE_NO_SINK void diffusion_light_row(int x0, float fy, int n, int W, const LightDiffusion& p,
                                         const FluidCellUV* __restrict uv, const float* __restrict mass,
                                         const unsigned char* __restrict changeMap,
                                         const unsigned char* __restrict stencils,
                                         FluidCellUV* __restrict out)
{
    const float massLimit2 = p.massLimit2, maxLimitUV = p.maxLimitUV, tiltX = p.tiltX, tiltY = p.tiltY;
    const float X0 = p.X0, Y0 = p.Y0, X1 = p.X1, Y1 = p.Y1;
    for (int i = 0; i < n; ++i) {
        const float m = mass[i];
        const float u = uv[i].u, v = uv[i].v;
        const float su = (uv[i].u + uv[i - 1].u + uv[i + 1].u + uv[i - W].u + uv[i + W].u) * 0.2f;
        const float sv = (uv[i].v + uv[i - 1].v + uv[i + 1].v + uv[i - W].v + uv[i + W].v) * 0.2f;
        const bool smooth = m > massLimit2;
        float vx = smooth ? su : u;
        float vy = smooth ? sv : v;
        vx = clampf(vx, -maxLimitUV, maxLimitUV);
        vy = clampf(vy, -maxLimitUV, maxLimitUV);
        const float s = float(stencils[i]) * 0.003921569f;
        vx = (vx + tiltX * m) * s;
        vy = (vy + tiltY * m) * s;
        const float fx = float(x0 + i);
        vx = ((fx - vx < X0) | (fx - vx > X1)) ? 0.0f : vx;
        vy = ((fy - vy < Y0) | (fy - vy > Y1)) ? 0.0f : vy;
        const bool moves = changeMap[i] != 0;
        vx = moves ? vx : u;
        vy = moves ? vy : v;
        const bool dry = m <= 0.0f;
        out[i].u = dry ? vx * 0.5f : vx;
        out[i].v = dry ? vy * 0.5f : vy;
    }
}

// One row of the velocity advection, without branches (see pull_row's trace): a cell that does not
// move keeps its velocity. Pointers with the row's offset point at the row's first cell; `in` is the
// whole grid's. Returns the largest speed of the moving cells.
TAVRINE_NO_SINK float velocity_row(int row, int x0, float fy, int n, int W, const PullLimits& l,
                                   const FluidCellUV* __restrict in,
                                   const unsigned char* __restrict changeMap, FluidCellUV* __restrict out)
{
    const float lx = l.lx, hx = l.hx, ly = l.ly, hy = l.hy;
    const int xLast = l.xLast, yLast = l.yLast;
    for (int i = 0; i < n; ++i) {
        const int c = row + i;
        const float u = in[c].u, v = in[c].v;
        float px = float(x0 + i) - u;
        px = px >= lx ? px : lx;
        px = px > hx ? hx : px;
        int ix = int(px);
        ix = ix < xLast ? ix : xLast;
        const float fx = px - float(ix);
        float py = fy - v;
        py = py >= ly ? py : ly;
        py = py > hy ? hy : py;
        int iy = int(py);
        iy = iy < yLast ? iy : yLast;
        const float fyr = py - float(iy);
        const float w00 = (1.0f - fx) * (1.0f - fyr);
        const float w10 = fx * (1.0f - fyr);
        const float w01 = (1.0f - fx) * fyr;
        const float w11 = fx * fyr;
        const int t00 = iy * W + ix;
        const FluidCellUV s00 = in[t00], s10 = in[t00 + 1], s01 = in[t00 + W], s11 = in[t00 + W + 1];
        const float nu = w10 * s10.u + w01 * s01.u + w00 * s00.u + w11 * s11.u;
        const float nv = w01 * s01.v + w10 * s10.v + w00 * s00.v + w11 * s11.v;
        const bool moves = changeMap[i] != 0;
        out[i].u = moves ? nu : u;
        out[i].v = moves ? nv : v;
    }
    float most = 0.0f;
    for (int i = 0; i < n; ++i)
        if (changeMap[i] != 0)
            most = std::max(most, std::max(std::fabs(in[row + i].u), std::fabs(in[row + i].v)));
    return most;
}

TAVRINE_NO_INLINE void trace_row(int x0, int y, int n, int W, const PullLimits& l,
                                 const FluidCellUV* __restrict velocity, int* __restrict t00s,
                                 int* __restrict iys, float* __restrict w00s, float* __restrict w10s,
                                 float* __restrict w01s, float* __restrict w11s)
{
    const float fy0 = float(y);
    const float lx = l.lx, hx = l.hx, ly = l.ly, hy = l.hy;
    const int xLast = l.xLast, yLast = l.yLast;
    for (int i = 0; i < n; ++i) {
        float px = float(x0 + i) - velocity[i].u;
        px = px >= lx ? px : lx;
        px = px > hx ? hx : px;
        int ix = int(px);
        ix = ix < xLast ? ix : xLast;
        const float fx = px - float(ix);
        float py = fy0 - velocity[i].v;
        py = py >= ly ? py : ly;
        py = py > hy ? hy : py;
        int iy = int(py);
        iy = iy < yLast ? iy : yLast;
        const float fy = py - float(iy);
        t00s[i] = iy * W + ix;
        iys[i] = iy;
        w00s[i] = (1.0f - fx) * (1.0f - fy);
        w10s[i] = fx * (1.0f - fy);
        w01s[i] = (1.0f - fx) * fy;
        w11s[i] = fx * fy;
    }
}

// The water, pigment and structure a row of cells pulls along its traces (back_trace, written without
// branches so that the loop vectorises: a clamped coordinate at the top cell gives the same tap and a
// fraction of exactly 1). Pointers with the row's offset point at the row's first cell; the current
// arrays are the whole grid's.
void pull_row(int row, int x0, int y, int n, int W, const PullLimits& l, const float* __restrict ratio,
              const unsigned char* __restrict changeMap, const FluidCellUV* __restrict velocity,
              const float* __restrict mass, const float* __restrict densA, const float* __restrict densS,
              float* __restrict massNext, float* __restrict densANext, float* __restrict densSNext,
              int* __restrict t00s, float* __restrict a00s, float* __restrict a10s, float* __restrict a01s,
              float* __restrict a11s, float* __restrict aKeeps, float* __restrict totals)
{
    const float fy0 = float(y);
    const float lx = l.lx, hx = l.hx, ly = l.ly, hy = l.hy;
    const int xLast = l.xLast, yLast = l.yLast;
    for (int i = 0; i < n; ++i) {
        const int c = row + i;
        const float R = ratio[c];
        const float keep = 1.0f - (R > 1.0f ? 1.0f : R);
        float px = float(x0 + i) - velocity[i].u;
        px = px >= lx ? px : lx;
        px = px > hx ? hx : px;
        int ix = int(px);
        ix = ix < xLast ? ix : xLast;
        const float fx = px - float(ix);
        float py = fy0 - velocity[i].v;
        py = py >= ly ? py : ly;
        py = py > hy ? hy : py;
        int iy = int(py);
        iy = iy < yLast ? iy : yLast;
        const float fy = py - float(iy);
        const float w00 = (1.0f - fx) * (1.0f - fy);
        const float w10 = fx * (1.0f - fy);
        const float w01 = (1.0f - fx) * fy;
        const float w11 = fx * fy;
        const int t00 = iy * W + ix, t10 = t00 + 1, t01 = t00 + W, t11 = t00 + W + 1;
        const float r00 = w00 / std::max(1.0f, ratio[t00]);
        const float r10 = w10 / std::max(1.0f, ratio[t10]);
        const float r01 = w01 / std::max(1.0f, ratio[t01]);
        const float r11 = w11 / std::max(1.0f, ratio[t11]);
        const float m = mass[c], a = densA[c], s = densS[c];
        const float a00 = std::max(0.0f, densA[t00] * r00);
        const float a10 = std::max(0.0f, densA[t10] * r10);
        const float a01 = std::max(0.0f, densA[t01] * r01);
        const float a11 = std::max(0.0f, densA[t11] * r11);
        const float mp = std::max(0.0f, mass[t10] * r10) + std::max(0.0f, mass[t01] * r01) +
                         std::max(0.0f, mass[t00] * r00) + std::max(0.0f, mass[t11] * r11) + keep * m;
        const float ap = a10 + a01 + a00 + a11 + keep * a;
        const float sp = std::max(0.0f, densS[t10] * r10) + std::max(0.0f, densS[t01] * r01) +
                         std::max(0.0f, densS[t00] * r00) + std::max(0.0f, densS[t11] * r11) + keep * s;
        // Not simulated, but it may be pulled from: it keeps what nobody took.
        const bool still = changeMap[i] == 0;
        const bool untaken = R == 0.0f;
        massNext[i] = still ? (untaken ? m : keep * m) : mp;
        densANext[i] = still ? (untaken ? a : keep * a) : ap;
        densSNext[i] = still ? (untaken ? s : keep * s) : sp;
        // The kept pigment keeps its colour in the mix.
        const float aKeep = std::max(0.0f, keep * a);
        t00s[i] = t00;
        a00s[i] = a00;
        a10s[i] = a10;
        a01s[i] = a01;
        a11s[i] = a11;
        aKeeps[i] = aKeep;
        totals[i] = (a10 + a01 + a00 + a11) + aKeep;
    }
}

// The colour a row of cells gets from the pigment its taps give (pull_row's).
void mix_row(int row, int n, int W, const unsigned char* __restrict changeMap,
             const FluidCellRGB* __restrict rgb, FluidCellRGB* __restrict rgbNext, const PullRow& b)
{
    for (int i = 0; i < n; ++i) {
        const int c = row + i;
        const std::size_t k = std::size_t(i);
        const float total = b.total[k];
        if (changeMap[i] == 0 || !(total > 0.001f)) {
            rgbNext[i] = rgb[c];
            continue;
        }
        const float inv = 1.0f / total;
        const int t00 = b.t00[k], t10 = t00 + 1, t01 = t00 + W, t11 = t00 + W + 1;
        const float a00 = b.a00[k], a10 = b.a10[k], a01 = b.a01[k], a11 = b.a11[k], aKeep = b.aKeep[k];
        const FluidCellRGB &c00 = rgb[t00], &c10 = rgb[t10], &c01 = rgb[t01], &c11 = rgb[t11], &cc = rgb[c];
        rgbNext[i].r = (a01 * c01.r + a10 * c10.r + a00 * c00.r + a11 * c11.r + aKeep * cc.r) * inv;
        rgbNext[i].g = (a01 * c01.g + a10 * c10.g + a00 * c00.g + a11 * c11.g + aKeep * cc.g) * inv;
        rgbNext[i].b = (a01 * c01.b + a10 * c10.b + a00 * c00.b + a11 * c11.b + aKeep * cc.b) * inv;
    }
}

// Where fluid_opacity reads an amount in the engine's table (mOpacityTable): an amount of 3000 and
// over reads 1 after the table's amounts, a negative or NaN amount 0 after that. Its own loop: the
// compiler would turn the choice into one of addresses, which the vectoriser cannot gather from.
TAVRINE_NO_INLINE void opacity_indices(int n, const float* __restrict amount, int* __restrict index)
{
    for (int i = 0; i < n; ++i) {
        const float a = amount[i];
        index[i] = int(a >= 0.0f ? (a >= 3000.0f ? 3000.0f : a) : 3001.0f);
    }
}

// A colour channel's fluid_to_premultiplied without branches, before its conversion and its limit of
// 255 (render_cells applies it with the alpha's): 0 for a value not above 0 or NaN.
inline float above_zero(float v)
{
    return v > 0.0f ? v : 0.0f;
}

// The alpha channel's fluid_to_premultiplied before its conversion: at most 255.
inline float alpha_channel(float alpha)
{
    const float v = alpha * 255.0f + 0.5f;
    return v > 0.0f ? (v >= 255.0f ? 255.0f : v) : 0.0f;
}

// render_cells stores a pixel as one 32-bit word, blue in its lowest byte.
static_assert(sizeof(PixelBGRA) == 4, "a pixel is one 32-bit word");
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "render_cells packs PixelBGRA for a little-endian processor"
#endif

// fluid_render_cell without the water, for a row of cells: both sides of each choice are computed
// and one is kept, so that the loop vectorises. Pointers point at the row's first cell and pixel.
TAVRINE_NO_INLINE void render_cells(int n, const float* __restrict opacity,
                                    const FluidCellRGB* __restrict midRGB, const float* __restrict midA,
                                    const FluidCellRGB* __restrict densRGB, const float* __restrict densA,
                                    const int* __restrict midIndex, const int* __restrict densIndex,
                                    PixelBGRA* __restrict out)
{
    for (int i = 0; i < n; ++i) {
        const float mA = midA[i], dA = densA[i];
        const bool mid = mA > 0.0f;
        const float oM = opacity[midIndex[i]];
        const float sr = midRGB[i].r, sg = midRGB[i].g, sb = midRGB[i].b;
        float cr = mid ? sr : 0.0f;
        float cg = mid ? sg : 0.0f;
        float cb = mid ? sb : 0.0f;
        float alpha = mid ? oM : 0.0f;
        const float tr = densRGB[i].r, tg = densRGB[i].g, tb = densRGB[i].b;
        const float oT = opacity[densIndex[i]];
        const float kk = (1.0f - oT) * alpha;
        const float a2 = oT + kk;
        const float mr = (cr * kk + tr * oT) / a2;
        const float mg = (cg * kk + tg * oT) / a2;
        const float mb = (cb * kk + tb * oT) / a2;
        const bool over = alpha > 0.0f;
        const bool dens = dA > 0.0f;
        cr = dens ? (over ? mr : tr) : cr;
        cg = dens ? (over ? mg : tg) : cg;
        cb = dens ? (over ? mb : tb) : cb;
        alpha = dens ? (over ? a2 : oT) : alpha;
        // A colour above its alpha would not be premultiplied: it takes the alpha, which also stands
        // for the colour's own limit of 255. The least is taken in floats, before the conversion,
        // which keeps the order: the same bytes for fewer steps.
        const float a = alpha_channel(alpha);
        const float b = above_zero(cb * alpha + 0.5f);
        const float g = above_zero(cg * alpha + 0.5f);
        const float r = above_zero(cr * alpha + 0.5f);
        // One store of the whole pixel: stored a byte at a time, the loop would run at the bytes' width.
        const std::uint32_t pixel = std::uint32_t(int(b < a ? b : a)) |
                                    std::uint32_t(int(g < a ? g : a)) << 8 |
                                    std::uint32_t(int(r < a ? r : a)) << 16 | std::uint32_t(int(a)) << 24;
        std::memcpy(out + i, &pixel, sizeof pixel);
    }
}

void dry_row(int n, int W, const Drying& p, const float* massCur, const FluidCellRGB* midRGBCur,
             const float* midACur, const float* midSCur, const FluidCellRGB* densRGBCur,
             const float* densACur, const float* densSCur, float* massNext, FluidCellRGB* midRGBNext,
             float* midANext, float* midSNext, FluidCellRGB* densRGBNext, float* densANext, float* densSNext)
{
    dry_water(n, W, p, massCur, midSCur, densSCur, massNext);
    dry_paint(n, p, massCur, midRGBCur, midACur, midSCur, densRGBCur, densACur, densSCur, massNext,
              midRGBNext, midANext, midSNext, densRGBNext, densANext, densSNext);
    dry_keep(n, massCur, midRGBCur, midACur, midSCur, densRGBCur, densACur, densSCur, massNext, midRGBNext,
             midANext, midSNext, densRGBNext, densANext, densSNext);
}

void render_row(int n, const float* opacity, const FluidCellRGB* midRGB, const float* midA,
                const FluidCellRGB* densRGB, const float* densA, int* indices, PixelBGRA* out)
{
    opacity_indices(n, midA, indices);
    opacity_indices(n, densA, indices + n);
    render_cells(n, opacity, midRGB, midA, densRGB, densA, indices, indices + n, out);
}

} // namespace

extern const FluidCppRows kRows;
const FluidCppRows kRows{mark_wet_row, mark_edge_row, dry_row,  diffusion_row, diffusion_light_row,
                         velocity_row, trace_row,     pull_row, mix_row,       render_row};

} // namespace TAVRINE_FLUID_CPP_ROWS_NS

#undef TAVRINE_NO_SINK
#undef TAVRINE_NO_INLINE
