#include "painter/fluid/fluid_engine_simd_mp.h"

#include "core/array_limits.h"
#include "core/dbg.h"
#include "core/random_generator.h"
#include "painter/fluid/fluid.h"
#include "painter/fluid/fluid_exception.h"
#include "painter/fluid/fluid_layer_cells.h"
#include "painter/fluid/fluid_params.h"
#include "painter/fluid/fluid_render_cell.h"
#include "painter/image/image.h"
#include "painter/layers/layer_fluid.h"

#include <immintrin.h>
#include <omp.h>
#include <immintrin.h>
#include <smmintrin.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <thread>

namespace {

constexpr int kLeftBorder = 16;
constexpr float kInv255 = 0.003921569f;

using V4 = __m128;

// min and max as the SSE instructions define them, so that scalar and vector paths agree on NaN.
inline float vmin(float a, float b)
{
    return a < b ? a : b;
}
inline float vmax(float a, float b)
{
    return a > b ? a : b;
}

inline V4 ld(const float* p)
{
    return _mm_loadu_ps(p);
}
inline void st(float* p, V4 v)
{
    _mm_storeu_ps(p, v);
}
inline V4 set1(float v)
{
    return _mm_set1_ps(v);
}
// mask ? a : b
inline V4 sel(V4 mask, V4 a, V4 b)
{
    return _mm_blendv_ps(b, a, mask);
}
inline V4 marked_mask(const std::int32_t* changeMap)
{
    const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(changeMap));
    const __m128i zero = _mm_cmpeq_epi32(m, _mm_setzero_si128());
    return _mm_castsi128_ps(_mm_xor_si128(zero, _mm_set1_epi32(-1)));
}
inline bool any(V4 mask)
{
    return _mm_movemask_ps(mask) != 0;
}
// Stencil bytes as 0..1 and the lanes where the stencil is not fully open.
inline V4 stencil_factor(const std::uint8_t* s, V4* notOpen)
{
    std::int32_t raw;
    std::memcpy(&raw, s, 4);
    const __m128i bytes = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(raw));
    *notOpen =
        _mm_castsi128_ps(_mm_xor_si128(_mm_cmpeq_epi32(bytes, _mm_set1_epi32(255)), _mm_set1_epi32(-1)));
    return _mm_mul_ps(_mm_cvtepi32_ps(bytes), set1(kInv255));
}

struct D2 {
    __m128d lo, hi;
};
inline D2 wide(V4 v)
{
    return {_mm_cvtps_pd(v), _mm_cvtps_pd(_mm_movehl_ps(v, v))};
}
inline V4 narrow(D2 d)
{
    return _mm_movelh_ps(_mm_cvtpd_ps(d.lo), _mm_cvtpd_ps(d.hi));
}

// The opacity of four amounts: 0 for NaN and up to 0, 1 from 3000 on, the table between.
inline V4 opacity4(const float* table, V4 v)
{
    const V4 positive = _mm_cmpgt_ps(v, _mm_setzero_ps());
    const V4 big = _mm_cmpge_ps(v, set1(3000.0f));
    const V4 inTable = _mm_andnot_ps(big, positive);
    const __m128i i = _mm_cvttps_epi32(_mm_and_ps(inTable, v));
    const V4 t = _mm_setr_ps(table[_mm_cvtsi128_si32(i)], table[_mm_extract_epi32(i, 1)],
                             table[_mm_extract_epi32(i, 2)], table[_mm_extract_epi32(i, 3)]);
    return sel(big, set1(1.0f), _mm_and_ps(inTable, _mm_min_ps(set1(1.0f), t)));
}

// p[s[l]], p[s[l] + 1], p[s[l] + W], p[s[l] + W + 1] of four lanes l, as t[0..3]: each pair of
// neighbours comes with one 8-byte load.
inline void pair_rows(const float* p, const std::int64_t* s, std::int64_t W, V4* t)
{
    for (int r = 0; r < 2; ++r) {
        const std::int64_t o = r * W;
        V4 lo = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + s[0] + o)));
        lo = _mm_loadh_pi(lo, reinterpret_cast<const __m64*>(p + s[1] + o));
        V4 hi = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + s[2] + o)));
        hi = _mm_loadh_pi(hi, reinterpret_cast<const __m64*>(p + s[3] + o));
        t[2 * r] = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));
        t[2 * r + 1] = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1));
    }
}

// The demand one asker at (AX, AY) from a source makes of it: the source is the tap
// (-AX - kx, -AY - ky) of a trace that starts at the asker's cell (kx, ky), kx and ky in {-1, 0};
// code (kx + 1) + 2 (ky + 1), 4 for an asker that keeps everything (only itself), -1 for none.
template <int AX, int AY, int KX, int KY>
inline void gather_tap(__m128i k, const float* const (*wr)[4], int i, V4& w, V4& valid)
{
    constexpr int tx = -AX - KX, ty = -AY - KY;
    if constexpr (tx >= 0 && tx <= 1 && ty >= 0 && ty <= 1) {
        const V4 hit = _mm_castsi128_ps(_mm_cmpeq_epi32(k, _mm_set1_epi32((KX + 1) + 2 * (KY + 1))));
        w = _mm_or_ps(w, _mm_and_ps(hit, _mm_loadu_ps(wr[AY + 1][tx + 2 * ty] + i)));
        valid = _mm_or_ps(valid, hit);
    }
}

template <int AX, int AY>
inline void gather_slot(const std::int32_t* const* kr, const float* const (*wr)[4], int i0, V4 a, V4 m,
                        V4& sumA, V4& sumM)
{
    const int i = i0 + AX;
    const __m128i k = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kr[AY + 1] + i));
    V4 w = _mm_setzero_ps(), valid = _mm_setzero_ps();
    gather_tap<AX, AY, -1, -1>(k, wr, i, w, valid);
    gather_tap<AX, AY, 0, -1>(k, wr, i, w, valid);
    gather_tap<AX, AY, -1, 0>(k, wr, i, w, valid);
    gather_tap<AX, AY, 0, 0>(k, wr, i, w, valid);
    if constexpr (AX == 0 && AY == 0) {
        const V4 hit = _mm_castsi128_ps(_mm_cmpeq_epi32(k, _mm_set1_epi32(4)));
        w = _mm_or_ps(w, _mm_and_ps(hit, _mm_loadu_ps(wr[1][0] + i)));
        valid = _mm_or_ps(valid, hit);
    }
    sumA = _mm_blendv_ps(sumA, _mm_add_ps(sumA, _mm_mul_ps(w, a)), valid);
    sumM = _mm_blendv_ps(sumM, _mm_add_ps(sumM, _mm_mul_ps(w, m)), valid);
}

// One-sided difference of a centre value between its neighbours a (left or up) and b.
inline float relief(float a, float c, float b)
{
    if (a > c)
        return b > c ? a - b : c - b;
    return b > c ? a - c : a - b;
}
inline V4 relief4(V4 a, V4 c, V4 b)
{
    const V4 agt = _mm_cmpgt_ps(a, c), bgt = _mm_cmpgt_ps(b, c);
    const V4 ab = _mm_sub_ps(a, b);
    return sel(agt, sel(bgt, ab, _mm_sub_ps(c, b)), sel(bgt, _mm_sub_ps(a, c), ab));
}

// A back-trace point inside [lo, hiPlusOne) truncates to a cell of the canvas; NaN and huge values
// fail the test before any conversion.
inline bool inside(float s, float lo, float hiPlusOne)
{
    return s >= lo && s < hiPlusOne;
}

std::int64_t period_of(float interval)
{
    if (!(interval >= 1.0f))
        return 1;
    if (interval >= 1.0e9f)
        return 1000000000;
    return std::int64_t(interval);
}

// The source cells of a back-trace and their weights; a held cell stays where it is.
struct Trace {
    std::int64_t s00;
    int iy;
    float w00, w10, w01, w11;
    bool held;
};

inline Trace trace_at(int x, int y, float dx, float dy, std::int64_t W, float cx0, float cx1, float cy0,
                      float cy1)
{
    Trace t;
    const float sx = float(x) - dx, sy = float(y) - dy;
    if (!inside(sx, cx0, cx1) || !inside(sy, cy0, cy1)) {
        t.s00 = std::int64_t(y) * W + x;
        t.iy = y;
        t.w00 = 1.0f;
        t.w10 = t.w01 = t.w11 = 0.0f;
        t.held = true;
        return t;
    }
    const int ix = int(sx), iy = int(sy);
    const float fx = sx - float(ix), fy = sy - float(iy);
    t.s00 = std::int64_t(iy) * W + ix;
    t.iy = iy;
    t.w00 = (1.0f - fx) * (1.0f - fy);
    t.w10 = fx * (1.0f - fy);
    t.w01 = (1.0f - fx) * fy;
    t.w11 = fx * fy;
    t.held = false;
    return t;
}

// The back-traces of the four cells x..x + 3 of row fy by dx, dy: where each starts (its own cell
// where it leaves the canvas lx..hx, ly..hy), whether it stays inside, and the cell it starts in.
struct Traces4 {
    V4 sx, sy, in;
    __m128i ix, iy;
};
inline Traces4 traces4(int x, V4 dx, V4 dy, V4 fy, V4 lx, V4 hx, V4 ly, V4 hy)
{
    const V4 fx4 = _mm_add_ps(set1(float(x)), _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f));
    const V4 sx = _mm_sub_ps(fx4, dx), sy = _mm_sub_ps(fy, dy);
    Traces4 t;
    t.in = _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(sx, lx), _mm_cmplt_ps(sx, hx)),
                      _mm_and_ps(_mm_cmpge_ps(sy, ly), _mm_cmplt_ps(sy, hy)));
    t.sx = sel(t.in, sx, fx4);
    t.sy = sel(t.in, sy, fy);
    t.ix = _mm_cvttps_epi32(t.sx);
    t.iy = _mm_cvttps_epi32(t.sy);
    return t;
}

// The border cells beside row y of a canvas w cells wide in rows of W cells, as far as they lie
// within two cells of near.
template <class Cell> void border_sides(int w, int W, const BoundingBox<int>& near, int y, Cell cell)
{
    const std::int64_t row = std::int64_t(y) * W;
    if (near.x0 - 2 <= kLeftBorder - 1) {
        cell(row + kLeftBorder - 2);
        cell(row + kLeftBorder - 1);
    }
    const int xEnd = std::min({w + 17, W - 1, near.x1 + 2});
    for (int x = std::max(w + kLeftBorder, near.x0 - 2); x <= xEnd; ++x)
        cell(row + x);
}

// The frame of border cells around a canvas of w x h cells, as far as it lies within two cells of
// near; without the sides of near's own rows unless asked. Only border cells: the first and last
// canvas rows hold the user's paint.
template <class Cell>
void border_frame(int w, int h, int W, const BoundingBox<int>& near, bool sides, Cell cell)
{
    const int xBegin = std::max(kLeftBorder - 2, near.x0 - 2);
    const int xEnd = std::min({w + 17, W - 1, near.x1 + 2});
    for (const int y : {0, h + 1})
        if (y >= near.y0 - 1 && y <= near.y1 + 1)
            for (int x = xBegin; x <= xEnd; ++x)
                cell(std::int64_t(y) * W + x);
    const int yBegin = std::max(1, near.y0 - 1), yEnd = std::min(h, near.y1 + 1);
    for (int y = yBegin; y <= yEnd; ++y)
        if (sides || y < near.y0 || y > near.y1)
            border_sides(w, W, near, y, cell);
}

} // namespace

FluidEngineSimdMP::FluidEngineSimdMP(int width, int height, FluidParams* params)
    : FluidEngine(width, height, params)
{
    if (!FluidEngineSimdMP::Allocate())
        throw FluidException("Failed to initialize FluidEngineSimdMP");
}

FluidEngineSimdMP::~FluidEngineSimdMP() = default;

namespace {

std::atomic<bool> gWideAllowed{true};

// Every pass takes eight cells at a time with AVX2 where the CPU has it and the planes were made so
// (the pulls then read eight-float records instead of the six snapshot planes).
bool wide_pulls()
{
    static const bool avx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return avx2 && gWideAllowed.load(std::memory_order_relaxed);
}

} // namespace

void FluidEngineSimdMP::SetWideVectorsAllowed(bool on)
{
    gWideAllowed.store(on, std::memory_order_relaxed);
}

bool FluidEngineSimdMP::Allocate()
{
    const int w = mWidth, h = mHeight;
    const int right = 16 - (w % 16);
    const std::int64_t stride = std::int64_t(w) + kLeftBorder + right;
    const std::int64_t rows = std::int64_t(h) + 2;
    const std::int64_t cells = stride * rows;
    check_array_length(std::size_t(cells));
    const std::size_t n = std::size_t(cells);

    // Everything first: a failure leaves the engine as it was.
    FluidAlignedPlane<float> u(n), v(n), flow(n), mass(n);
    FluidAlignedPlane<float> densR(n), densG(n), densB(n), densA(n), densS(n);
    FluidAlignedPlane<float> midR(n), midG(n), midB(n), midA(n), midS(n);
    FluidAlignedPlane<std::int32_t> changeMap(n);
    FluidAlignedPlane<float> temp1(n), temp2(n), paper(n);
    const bool wide = wide_pulls();
    const std::size_t scratch = wide ? 0 : n;
    FluidAlignedPlane<float> sMass(scratch), sR(scratch), sG(scratch), sB(scratch), sA(scratch), sS(scratch);
    FluidAlignedPlane<float> pullRecords(wide ? n * 8 : 0);
    FluidAlignedPlane<std::uint8_t> stencils(n);
    stencils.Fill(255);
    std::vector<float> toOpacity(kAmountTableSize), toAmount(kAmountTableSize);
    BuildAmountTables(toOpacity.data(), toAmount.data());

    mU = std::move(u);
    mV = std::move(v);
    mFlow = std::move(flow);
    mMass = std::move(mass);
    mDensR = std::move(densR);
    mDensG = std::move(densG);
    mDensB = std::move(densB);
    mDensA = std::move(densA);
    mDensS = std::move(densS);
    mMidR = std::move(midR);
    mMidG = std::move(midG);
    mMidB = std::move(midB);
    mMidA = std::move(midA);
    mMidS = std::move(midS);
    mChangeMap = std::move(changeMap);
    mTemp1 = std::move(temp1);
    mTemp2 = std::move(temp2);
    mPaper = std::move(paper);
    mScratchMass = std::move(sMass);
    mScratchR = std::move(sR);
    mScratchG = std::move(sG);
    mScratchB = std::move(sB);
    mScratchA = std::move(sA);
    mScratchS = std::move(sS);
    mPullRecords = std::move(pullRecords);
    mWideVectors = wide;
    mStencils = std::move(stencils);
    mAmountToOpacity.swap(toOpacity);
    mOpacityToAmount.swap(toAmount);

    mBorder[0] = kLeftBorder;
    mBorder[1] = right;
    mBorder[2] = 1;
    mBorder[3] = 1;
    mGridWidth = int(stride);
    mGridHeight = int(rows);
    mCellCount = cells;
    mCanvasBox = BoundingBox<int>(kLeftBorder, 1, w + kLeftBorder - 1, h);
    mFullBox = mCanvasBox;
    mActiveBox = mCanvasBox;
    mLiveBox = mCanvasBox;
    mChangedBox = BoundingBox<int>();
    mRenderBox = BoundingBox<int>();
    mBuffersValid = true;
    // The planes are fresh zeros: of the border frame only Flow needs its 1. Setting nothing else
    // leaves the other planes' pages untouched until the paint reaches them.
    float* borderFlow = mFlow.get();
    border_frame(w, h, mGridWidth, mCanvasBox, true, [borderFlow](std::int64_t c) { borderFlow[c] = 1.0f; });

    LoadPaper();
    return true;
}

void* FluidEngineSimdMP::GetLayer(FluidEngine_LayerType::Enum type, int)
{
    if (!mBuffersValid)
        return nullptr;
    switch (type) {
    case FluidEngine_LayerType::U:
        return mU.get();
    case FluidEngine_LayerType::V:
        return mV.get();
    case FluidEngine_LayerType::Flow:
        return mFlow.get();
    case FluidEngine_LayerType::Mass:
        return mMass.get();
    case FluidEngine_LayerType::DensR:
        return mDensR.get();
    case FluidEngine_LayerType::DensG:
        return mDensG.get();
    case FluidEngine_LayerType::DensB:
        return mDensB.get();
    case FluidEngine_LayerType::DensA:
        return mDensA.get();
    case FluidEngine_LayerType::DensS:
        return mDensS.get();
    case FluidEngine_LayerType::MidR:
        return mMidR.get();
    case FluidEngine_LayerType::MidG:
        return mMidG.get();
    case FluidEngine_LayerType::MidB:
        return mMidB.get();
    case FluidEngine_LayerType::MidA:
        return mMidA.get();
    case FluidEngine_LayerType::MidS:
        return mMidS.get();
    case FluidEngine_LayerType::ChangeMap:
        return mChangeMap.get();
    case FluidEngine_LayerType::Temp1:
        return mTemp1.get();
    case FluidEngine_LayerType::Temp2:
        return mTemp2.get();
    case FluidEngine_LayerType::Stencils:
        return mStencils.get();
    case FluidEngine_LayerType::Paper:
        return mPaper.get();
    }
    return nullptr;
}

FluidEngine_CellType::Enum FluidEngineSimdMP::GetLayerCellType(FluidEngine_LayerType::Enum type) const
{
    if (int(type) < 0 || int(type) >= FluidEngine_LayerType::kCount)
        return FluidEngine_CellType::None;
    if (type == FluidEngine_LayerType::ChangeMap)
        return FluidEngine_CellType::Int32;
    if (type == FluidEngine_LayerType::Stencils)
        return FluidEngine_CellType::UInt8;
    return FluidEngine_CellType::Float;
}

void FluidEngineSimdMP::Clear()
{
    if (!mBuffersValid)
        return;
    // Paper and Stencils are the sheet, not the paint: they survive.
    for (auto* plane :
         {&mU,           &mV,        &mFlow,     &mMass,     &mDensR,    &mDensG,   &mDensB, &mDensA,
          &mDensS,       &mMidR,     &mMidG,     &mMidB,     &mMidA,     &mMidS,    &mTemp1, &mTemp2,
          &mScratchMass, &mScratchR, &mScratchG, &mScratchB, &mScratchA, &mScratchS})
        std::memset(plane->get(), 0, plane->size() * sizeof(float));
    std::memset(mPullRecords.get(), 0, mPullRecords.size() * sizeof(float));
    std::memset(mChangeMap.get(), 0, mChangeMap.size() * sizeof(std::int32_t));
    ClearBorderFrame(mCanvasBox);
}

namespace {

bool layer_fits(const LayerFluid* layer, int width, int height)
{
    const Image* image = layer ? layer->GetImage() : nullptr;
    return image && image->GetWidth() == width && image->GetHeight() == height && layer->mpFlow &&
           layer->mpMidA && layer->mpStructure && layer->GetMapSize() == std::int64_t(width) * height;
}

} // namespace

bool FluidEngineSimdMP::StoreToLayerFluid(LayerFluid* layer)
{
    if (!mBuffersValid || !layer_fits(layer, mWidth, mHeight))
        return false;
    for (int y = 0; y < mHeight; ++y) {
        const std::int64_t pixel = std::int64_t(y) * mWidth;
        for (int x = 0; x < mWidth; ++x) {
            const std::int64_t c = Cell(x, y);
            const float f = mFlow.get()[c] * 255.0f;
            layer->mpFlow[pixel + x] = std::uint8_t(!(f > 0.0f)   ? 0.0f
                                                    : f >= 255.0f ? 255.0f
                                                                  : std::floor(f + 0.5f));
            const float carried = mDensA.get()[c];
            layer->mpMidA[pixel + x] = mMidA.get()[c] + (carried > 0.0f ? carried : 0.0f);
        }
    }
    mRenderPending = false;
    return true;
}

bool FluidEngineSimdMP::LoadFromLayerFluid(LayerFluid* layer)
{
    if (!mBuffersValid || !layer_fits(layer, mWidth, mHeight))
        return false;
    // The layer's own layouts first: bytes for Flow, interleaved triples for the colour.
    const std::size_t pixels = std::size_t(mWidth) * mHeight;
    std::vector<std::uint8_t> flow(pixels);
    std::vector<float> rgb(pixels * 3);
    layer->CopyFlowToEngine(flow.data(), 0, 0, mWidth);
    layer->CopyColorToEngine(rgb.data(), rgb.data() + 1, rgb.data() + 2, 0, 0, mWidth);
    Clear();
    layer->CopyMidAToEngine(mMidA.get(), mBorder[0], mBorder[2], mGridWidth);
    layer->CopyStructureToEngine(mMidS.get(), mBorder[0], mBorder[2], mGridWidth);
    for (int y = 0; y < mHeight; ++y)
        for (int x = 0; x < mWidth; ++x) {
            const std::size_t i = std::size_t(y) * mWidth + x;
            const std::int64_t c = Cell(x, y);
            mFlow.get()[c] = float(flow[i]) / 255.0f;
            mMidR.get()[c] = rgb[i * 3];
            mMidG.get()[c] = rgb[i * 3 + 1];
            mMidB.get()[c] = rgb[i * 3 + 2];
        }
    mLiveBox = mCanvasBox;
    InvalidateAll();
    return true;
}

__attribute__((always_inline)) inline float FluidEngineSimdMP::Opacity(float amount) const
{
    if (!(amount > 0.0f))
        return 0.0f;
    if (amount >= 3000.0f)
        return 1.0f;
    return vmin(1.0f, mAmountToOpacity[std::size_t(amount)]);
}

void FluidEngineSimdMP::WetAll()
{
    InvalidateAll();
    if (mBuffersValid && !mCanvasBox.IsEmpty()) {
        const std::int64_t W = mGridWidth;
        const BoundingBox<int> b = mCanvasBox;
        float* flow = mFlow.get();
        const float* paper = mPaper.get();
        const std::uint8_t* stencils = mStencils.get();
        std::int32_t* changeMap = mChangeMap.get();
#pragma omp parallel for schedule(static) if (Worth(mCanvasBox))
        for (int y = b.y0; y <= b.y1; ++y) {
            for (int x = b.x0; x <= b.x1; ++x) {
                const std::int64_t c = y * W + x;
                const float t = (paper[c] + 128.0f) * kInv255;
                float target = float(2.0 * (1.0 - double(t)));
                // A stencil keeps the paper under it as dry as it was.
                if (stencils[c] != 255)
                    target *= float(stencils[c]) * kInv255;
                float f = flow[c];
                if (target > f)
                    f = target;
                flow[c] = vmin(vmax(f, 0.0f), 1.0f);
                changeMap[c] = 1;
            }
        }
        mLiveBox.Add(mCanvasBox);
    }
    if (mpOwner)
        mpOwner->EmitActionFluidEnd(FluidActionType::WetAll);
}

void FluidEngineSimdMP::DryAll()
{
    InvalidateAll();
    mpParams->mDryAllRequested = true;
    if (mBuffersValid && !mCanvasBox.IsEmpty()) {
        const std::int64_t W = mGridWidth;
        const BoundingBox<int> b = mCanvasBox;
        std::int32_t* changeMap = mChangeMap.get();
#pragma omp parallel for schedule(static) if (Worth(mCanvasBox))
        for (int y = b.y0; y <= b.y1; ++y)
            std::fill(changeMap + y * W + b.x0, changeMap + y * W + b.x1 + 1, 1);
        mLiveBox.Add(mCanvasBox);
    }
    if (mpOwner) {
        mpOwner->UpdateAndRender(FluidStepMode::Normal);
        mpOwner->EmitActionFluidEnd(FluidActionType::DryAll);
    }
}

void FluidEngineSimdMP::FastDry()
{
    mpParams->mDryAllRequested = true;
    InvalidateAll();
    if (mpOwner) {
        mpOwner->UpdateAndRender(FluidStepMode::Normal);
        mpOwner->EmitActionFluidEnd(FluidActionType::FastDry);
    }
}

bool FluidEngineSimdMP::Interrupted(bool due)
{
    if (due || mStepInterrupted) {
        if (!mStepInterrupted)
            print_dbg_line(__FILE__, __LINE__, "FluidEngine INTERRUPT return");
        mStepInterrupted = true;
    }
    return mStepInterrupted;
}

void FluidEngineSimdMP::AbortStep()
{
    // The marks stay for the next step (a wet cell marks up to 3 cells around it); the scratch planes
    // go back to zero.
    if (!mLiveBox.IsEmpty())
        mLiveBox = BoundingBox<int>(mLiveBox.x0 - 3, mLiveBox.y0 - 3, mLiveBox.x1 + 3, mLiveBox.y1 + 3)
                       .Intersected(mCanvasBox);
    const BoundingBox<int> b = mActiveBox;
    if (!b.IsEmpty()) {
        const std::int64_t W = mGridWidth;
        for (int y = b.y0; y <= b.y1; ++y) {
            std::fill(mTemp1.get() + y * W + b.x0, mTemp1.get() + y * W + b.x1 + 1, 0.0f);
            std::fill(mTemp2.get() + y * W + b.x0, mTemp2.get() + y * W + b.x1 + 1, 0.0f);
        }
        mLiveBox.Add(b);
        mRenderBox.Add(b);
    }
    mActiveBox = BoundingBox<int>();
    mTraceReachKnown = false;
}

bool FluidEngineSimdMP::Step(std::int64_t frame, Image* target, int mode)
{
    if (!mBuffersValid)
        return false;
    FluidParams& p = *mpParams;
    mStepInterrupted = false;
    mTraceReachKnown = false;
    mDrawInPulls = false;

    // What brushes and operations between steps reported joins the area the search looks at.
    mLiveBox.Add(mChangedBox);
    mLiveBox.Add(mActiveBox);
    mLiveBox = mLiveBox.Intersected(mCanvasBox);
    if (frame == 0)
        mRenderBox.Add(mCanvasBox);

    bool forced = false;
    if (mode == FluidStepMode::RenderOnly || (p.mPaused && mode != FluidStepMode::Forced)) {
        if (!p.mDryAllRequested) {
            RenderOnly(target);
            return true;
        }
        forced = true;
    } else if (p.mPaused) {
        forced = true;
    }

    ComputeBoundingBox();
    if (mStepInterrupted) {
        AbortStep();
        return false;
    }

    if (p.mDryAllRequested || mode == FluidStepMode::Forced || frame % period_of(p.mFrameSteps) == 0)
        DryDensity();
    if (mStepInterrupted) {
        AbortStep();
        return false;
    }

    if (!forced) {
        // The forces save the velocity for the diffusion row by row.
        if (frame % period_of(p.velocityStepInterval) == 0)
            AddVectVelocity();
        else
            SaveVelocity();
        if (!mStepInterrupted)
            Diffusion();
        if (!mStepInterrupted)
            ProjectVelocity();
        if (!mStepInterrupted)
            Interrupted(InterruptDue());
        if (mStepInterrupted) {
            AbortStep();
            return false;
        }
        // Once begun, the transport runs to its end: half of it would create or lose paint.
        mRenderJob = PrepareRender(target);
        mDrawInPulls = mRenderJob.target && !mRenderJob.b.IsEmpty();
        if (mDrawInPulls)
            mRowDrawn.assign(std::size_t(mRenderJob.b.y1 - mRenderJob.b.y0 + 1), 0);
        AddVectDensity();
    }

    RenderBlend(target);
    mLiveBox = mActiveBox;
    mActiveBox = BoundingBox<int>();
    return true;
}

namespace {

// Eight-cell loops are built for AVX2 function by function and run only where mWideVectors says the
// processor has it; every lane does what the four-cell loops do, so the bytes stay the same.
#define FLUID_AVX2 __attribute__((target("avx2")))

using V8 = __m256;

FLUID_AVX2 inline V8 ld8(const float* p)
{
    return _mm256_loadu_ps(p);
}
FLUID_AVX2 inline V8 set8(float v)
{
    return _mm256_set1_ps(v);
}
// stencil_factor on eight cells.
FLUID_AVX2 inline V8 stencil_factor8(const std::uint8_t* s, V8* notOpen)
{
    const __m256i bytes = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s)));
    *notOpen = _mm256_castsi256_ps(
        _mm256_xor_si256(_mm256_cmpeq_epi32(bytes, _mm256_set1_epi32(255)), _mm256_set1_epi32(-1)));
    return _mm256_mul_ps(_mm256_cvtepi32_ps(bytes), set8(kInv255));
}
// mask ? a : b
FLUID_AVX2 inline V8 sel8(V8 mask, V8 a, V8 b)
{
    return _mm256_blendv_ps(b, a, mask);
}
FLUID_AVX2 inline V8 gt8(V8 a, V8 b)
{
    return _mm256_cmp_ps(a, b, _CMP_GT_OQ);
}
FLUID_AVX2 inline V8 marked_mask8(const std::int32_t* changeMap)
{
    const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(changeMap));
    return _mm256_castsi256_ps(
        _mm256_xor_si256(_mm256_cmpeq_epi32(m, _mm256_setzero_si256()), _mm256_set1_epi32(-1)));
}
FLUID_AVX2 inline bool any8(V8 mask)
{
    return _mm256_movemask_ps(mask) != 0;
}
// opacity4 on eight amounts.
FLUID_AVX2 inline V8 opacity8(const float* table, V8 v)
{
    const V8 positive = gt8(v, _mm256_setzero_ps());
    const V8 big = _mm256_cmp_ps(v, set8(3000.0f), _CMP_GE_OQ);
    const V8 inTable = _mm256_andnot_ps(big, positive);
    const __m256i i = _mm256_cvttps_epi32(_mm256_and_ps(inTable, v));
    const V8 t = _mm256_i32gather_ps(table, i, 4);
    return sel8(big, set8(1.0f), _mm256_and_ps(inTable, _mm256_min_ps(set8(1.0f), t)));
}

} // namespace

namespace {

// The wet-area search's blocks of eight wet cells amid wet neighbours and without holes, from cell x
// of row y on: they mark themselves only. Returns the first cell of a block that is not like that.
// In rows no other thread marks (own), a block's marks are one store.
FLUID_AVX2 int wet_interior8(const float* mass, const float* flow, std::int32_t* changeMap, std::int64_t W,
                             int y, int x, int x1, BoundingBox<int>& local, bool own)
{
    const V8 zero = _mm256_setzero_ps(), low = set8(0.2f);
    const int start = x;
    for (; x + 7 <= x1; x += 8) {
        const std::int64_t c = y * W + x;
        const V8 zl = _mm256_cmp_ps(ld8(mass + c - 1), zero, _CMP_EQ_OQ);
        const V8 zr = _mm256_cmp_ps(ld8(mass + c + 1), zero, _CMP_EQ_OQ);
        const V8 zu = _mm256_cmp_ps(ld8(mass + c - W), zero, _CMP_EQ_OQ);
        const V8 zd = _mm256_cmp_ps(ld8(mass + c + W), zero, _CMP_EQ_OQ);
        const V8 anyZero = _mm256_or_ps(_mm256_or_ps(zl, zr), _mm256_or_ps(zu, zd));
        const V8 wet = gt8(ld8(mass + c), zero);
        const __m256i count =
            _mm256_add_epi32(_mm256_add_epi32(_mm256_castps_si256(zl), _mm256_castps_si256(zr)),
                             _mm256_add_epi32(_mm256_castps_si256(zu), _mm256_castps_si256(zd)));
        const V8 hole = _mm256_and_ps(_mm256_cmp_ps(ld8(flow + c), low, _CMP_LT_OQ),
                                      _mm256_castsi256_ps(_mm256_cmpgt_epi32(count, _mm256_set1_epi32(-2))));
        if (_mm256_movemask_ps(hole) != 0 || _mm256_movemask_ps(_mm256_and_ps(wet, anyZero)) != 0 ||
            _mm256_movemask_ps(wet) != 0xff)
            break;
        if (own)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(changeMap + c), _mm256_set1_epi32(1));
        else
            for (int l = 0; l < 8; ++l)
                __atomic_store_n(&changeMap[c + l], 1, __ATOMIC_RELAXED);
    }
    if (x > start) {
        local.Add(start, y);
        local.Add(x - 1, y);
    }
    return x;
}

} // namespace

void FluidEngineSimdMP::ComputeBoundingBox()
{
    const BoundingBox<int> canvas = mCanvasBox;
    BoundingBox<int> scan = mCanvasBox;
    if (!mFullScan) {
        // Hole filling needs a wet neighbour, so one cell around the wet area is enough.
        const BoundingBox<int> live = mLiveBox;
        scan = live.IsEmpty()
                   ? BoundingBox<int>()
                   : BoundingBox<int>(live.x0 - 1, live.y0 - 1, live.x1 + 1, live.y1 + 1).Intersected(canvas);
    }
    mActiveBox = BoundingBox<int>();
    if (scan.IsEmpty() || canvas.IsEmpty())
        return;

    const std::int64_t W = mGridWidth;
    const float* mass = mMass.get();
    float* flow = mFlow.get();
    std::int32_t* changeMap = mChangeMap.get();
    const int threads = std::max(1, omp_get_max_threads());
    // Kept between steps, so that the lists keep their capacity.
    std::vector<std::vector<std::int64_t>>& candidates = mHoleCandidates;
    if (candidates.size() < std::size_t(threads))
        candidates.resize(std::size_t(threads));
    for (std::vector<std::int64_t>& list : candidates)
        list.clear();
    BoundingBox<int> found;
    bool interrupted = false;
    const bool vec = mVectorized;
    const bool eight = vec && mWideVectors;

#pragma omp parallel num_threads(threads) if (Worth(scan))
    {
        BoundingBox<int> local;
        std::vector<std::int64_t>& mine = candidates[std::size_t(omp_get_thread_num())];
        bool stop = false;
        const auto cell = [&](int x, int y) __attribute__((always_inline))
        {
            const std::int64_t c = y * W + x;
            const bool l0 = mass[c - 1] == 0.0f, r0 = mass[c + 1] == 0.0f;
            const bool u0 = mass[c - W] == 0.0f, d0 = mass[c + W] == 0.0f;
            const int zeros = int(l0) + int(r0) + int(u0) + int(d0);
            // Only the cell itself changes its Flow, so the candidates are known before the fill.
            if (double(flow[c]) < 0.2 && zeros <= 1)
                mine.push_back(c);
            if (mass[c] > 0.0f) {
                const BoundingBox<int> r =
                    BoundingBox<int>(x - (l0 ? 3 : 0), y - (u0 ? 3 : 0), x + (r0 ? 3 : 0), y + (d0 ? 3 : 0))
                        .Intersected(canvas);
                for (int yy = r.y0; yy <= r.y1; ++yy)
                    for (int xx = r.x0; xx <= r.x1; ++xx)
                        __atomic_store_n(&changeMap[yy * W + xx], 1, __ATOMIC_RELAXED);
                local.Add(r);
            } else if (__atomic_load_n(&changeMap[c], __ATOMIC_RELAXED) != 0) {
                // A mark set by a rectangle of this pass lies inside that rectangle anyway.
                local.Add(x, y);
            }
        };
        // Bands in row order, so that the lists follow the rows. A rim cell marks up to 3 rows
        // around it: the rows further than that from the band's ends are marked by this thread only.
        const int n = omp_get_num_threads(), t = omp_get_thread_num();
        const int rows = scan.y1 - scan.y0 + 1;
        const int r0 = scan.y0 + int(std::int64_t(rows) * t / n);
        const int r1 = scan.y0 + int(std::int64_t(rows) * (t + 1) / n) - 1;
        for (int y = r0; y <= r1; ++y) {
            if (stop || InterruptDue()) {
                stop = true;
                break;
            }
            const bool own = y >= r0 + 3 && y <= r1 - 3;
            int x = scan.x0;
            if (vec) {
                const V4 zero = _mm_setzero_ps(), low = set1(0.2f);
                for (; x + 3 <= scan.x1; x += 4) {
                    if (eight) {
                        x = wet_interior8(mass, flow, changeMap, W, y, x, scan.x1, local, own);
                        if (x + 3 > scan.x1)
                            break;
                    }
                    const std::int64_t c = y * W + x;
                    const V4 m = ld(mass + c);
                    const V4 zl = _mm_cmpeq_ps(ld(mass + c - 1), zero),
                             zr = _mm_cmpeq_ps(ld(mass + c + 1), zero);
                    const V4 zu = _mm_cmpeq_ps(ld(mass + c - W), zero),
                             zd = _mm_cmpeq_ps(ld(mass + c + W), zero);
                    const V4 anyZero = _mm_or_ps(_mm_or_ps(zl, zr), _mm_or_ps(zu, zd));
                    const V4 wet = _mm_cmpgt_ps(m, zero);
                    // Flow < 0.2 in double is Flow < 0.2f; at most one dry neighbour is a count of -1 or 0.
                    const __m128i count =
                        _mm_add_epi32(_mm_add_epi32(_mm_castps_si128(zl), _mm_castps_si128(zr)),
                                      _mm_add_epi32(_mm_castps_si128(zu), _mm_castps_si128(zd)));
                    const V4 hole = _mm_and_ps(_mm_cmplt_ps(ld(flow + c), low),
                                               _mm_castsi128_ps(_mm_cmpgt_epi32(count, _mm_set1_epi32(-2))));
                    const int wetMask = _mm_movemask_ps(wet);
                    const int edgeMask = _mm_movemask_ps(_mm_and_ps(wet, anyZero));
                    if (_mm_movemask_ps(hole) != 0 || edgeMask != 0 || wetMask != 15) {
                        // Rims, holes and dry cells one by one.
                        for (int l = 0; l < 4; ++l)
                            cell(x + l, y);
                        continue;
                    }
                    // Four wet cells amid wet neighbours mark themselves only.
                    for (int l = 0; l < 4; ++l)
                        __atomic_store_n(&changeMap[c + l], 1, __ATOMIC_RELAXED);
                    local.Add(x, y);
                    local.Add(x + 3, y);
                }
            }
            for (; x <= scan.x1; ++x)
                cell(x, y);
        }
#pragma omp critical(fluid_simd_found)
        {
            found.Add(local);
            interrupted = interrupted || stop;
        }
    }
    if (Interrupted(interrupted))
        return;

    // In place and in row order, as one serial sweep would do it.
    for (const std::vector<std::int64_t>& list : candidates)
        for (const std::int64_t c : list)
            flow[c] = 0.25f * (flow[c - 1] + flow[c + 1] + flow[c - W] + flow[c + W]);

    if (found.IsEmpty())
        return;
    mActiveBox = BoundingBox<int>(std::max(found.x0 - 5, canvas.x0), std::max(found.y0 - 5, canvas.y0),
                                  std::min(found.x1 + 5, canvas.x1), std::min(found.y1 + 5, canvas.y1));
    // The area a fluid-stroke undo must save.
    mSnapshotBox.Add(mActiveBox);
}

namespace {

// The least float f with double(f) >= limit: for every float v, double(v) < limit is v < f.
float float_limit(double limit)
{
    float f = float(limit);
    while (double(f) < limit)
        f = std::nextafter(f, INFINITY);
    while (double(std::nextafter(f, -INFINITY)) >= limit)
        f = std::nextafter(f, -INFINITY);
    return f;
}

FLUID_AVX2 inline __m256d low_pd(V8 v)
{
    return _mm256_cvtps_pd(_mm256_castps256_ps128(v));
}
FLUID_AVX2 inline __m256d high_pd(V8 v)
{
    return _mm256_cvtps_pd(_mm256_extractf128_ps(v, 1));
}
FLUID_AVX2 inline V8 narrow8(__m256d lo, __m256d hi)
{
    return _mm256_set_m128(_mm256_cvtpd_ps(hi), _mm256_cvtpd_ps(lo));
}
// A lane mask of four floats as a mask of four doubles.
FLUID_AVX2 inline __m256d mask_pd(__m128 m)
{
    return _mm256_castsi256_pd(_mm256_cvtepi32_epi64(_mm_castps_si128(m)));
}

struct DryPlanes {
    float *mass, *flow, *dR, *dG, *dB, *dA, *dS, *mR, *mG, *mB, *mA, *mS;
    const float *paper, *toOpacity;
    std::int64_t W;
    float flowDry, paperDryScale, paperOffset, drymeStruct, drymeSub, wetWater;
    double drymeEdge, k, wetme;
    bool evaporate;
    // double(v) below 1e-8, 0.001 and 0.0001 as float comparisons.
    float tiny, lowFlow, lowMix;
};

// Where the eight-cell drying takes the 3 x 3 counts of dA > 10 from and where its results go:
// Neighbours counts the planes around the cells and dries them in place; Masks counts the mask rows
// of DryRows and only finds the counts and the new masks; Stored dries in place with the counts Masks
// found.
enum class DryCounts { Neighbours, Masks, Stored };

// One row's dA > 10 masks (-1 or 0) around a row dried apart from the rows next to it, column x of the
// step box at [x], and its counts: per cell the 3 x 3 count in the low four bits and 16 where it ends
// above 10.
struct DryRows {
    const std::int32_t* up;   // the row above, dried
    const std::int32_t* was;  // this row as it was
    const std::int32_t* down; // the row below, as it was
    std::int32_t* dried;      // this row dried, as far as it is
    std::uint8_t* counts;
};
constexpr int kDriedBit = 16, kCountBits = 15;

FLUID_AVX2 inline __m256i ld8i(const std::int32_t* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// The low bytes of eight lanes.
FLUID_AVX2 inline void store_bytes8(std::uint8_t* out, __m256i v)
{
    const __m256i low =
        _mm256_shuffle_epi8(v, _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                                0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1));
    const std::uint32_t lo = std::uint32_t(_mm256_cvtsi256_si32(low)),
                        hi = std::uint32_t(_mm256_extract_epi32(low, 4));
    const std::uint64_t both = std::uint64_t(hi) << 32 | lo;
    std::memcpy(out, &both, sizeof both);
}

// The dA > 10 masks of n cells.
FLUID_AVX2 void ten_masks8(const float* dA, std::int32_t* out, int n)
{
    int i = 0;
    for (; i + 8 <= n; i += 8)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                            _mm256_castps_si256(gt8(ld8(dA + i), set8(10.0f))));
    for (; i < n; ++i)
        out[i] = dA[i] > 10.0f ? -1 : 0;
}

// DryDensity's four-cell step on eight cells at once, from cell x of the row at first on (column x of
// rows in DryRows); unless the counts are Stored, as long as the seven inner left neighbours the
// vector counted as they were stay on the same side of the threshold. Returns the first cell it left.
template <DryCounts C>
FLUID_AVX2 int dry_run8(const DryPlanes& p, std::int64_t first, int x, int x1, const DryRows& rows)
{
    constexpr bool inPlace = C != DryCounts::Masks;
    const V8 zero = _mm256_setzero_ps(), one = set8(1.0f), ten = set8(10.0f);
    const std::int64_t W = p.W;
    // Masks counts the left neighbour of a vector as it was, so that the vectors do not wait for one
    // another, and gives way to the cells one by one after a vector whose last cell crossed.
    bool leftCrossed = C == DryCounts::Masks && x + 8 <= x1 && rows.dried[x - 1] != rows.was[x - 1];
    for (; x + 8 <= x1; x += 8) {
        const std::int64_t c = first + x;
        V8 ms = ld8(p.mass + c), a = ld8(p.dA + c), sS = ld8(p.dS + c), ma = ld8(p.mA + c),
           mS8 = ld8(p.mS + c);
        V8 r8 = ld8(p.dR + c), g8 = ld8(p.dG + c), b8 = ld8(p.dB + c);
        V8 mr = ld8(p.mR + c), mg = ld8(p.mG + c), mb = ld8(p.mB + c);
        const V8 before = gt8(a, ten);
        __m256i count = _mm256_setzero_si256();
        if (C == DryCounts::Masks) {
            const __m256i up = _mm256_add_epi32(_mm256_add_epi32(ld8i(rows.up + x - 1), ld8i(rows.up + x)),
                                                ld8i(rows.up + x + 1));
            const __m256i cur = _mm256_add_epi32(_mm256_add_epi32(ld8i(rows.was + x - 1), ld8i(rows.was + x)),
                                                 ld8i(rows.was + x + 1));
            const __m256i down = _mm256_add_epi32(
                _mm256_add_epi32(ld8i(rows.down + x - 1), ld8i(rows.down + x)), ld8i(rows.down + x + 1));
            count = _mm256_sub_epi32(count, _mm256_add_epi32(_mm256_add_epi32(up, cur), down));
        }
        const V8 tiny = _mm256_cmp_ps(ms, set8(p.tiny), _CMP_LT_OQ);
        ma = sel8(tiny, _mm256_add_ps(ma, a), ma);
        mS8 = sel8(tiny, _mm256_add_ps(mS8, sS), mS8);
        ms = sel8(tiny, zero, ms);
        a = sel8(tiny, zero, a);
        sS = sel8(tiny, zero, sS);
        V8 f = _mm256_mul_ps(ld8(p.flow + c), set8(p.flowDry));
        f = sel8(_mm256_cmp_ps(f, set8(p.lowFlow), _CMP_LT_OQ), zero, f);
        const V8 wet = gt8(ms, zero);
        {
            const __m256d fifth = _mm256_set1_pd(0.2);
            const V8 m5 = narrow8(_mm256_mul_pd(low_pd(ms), fifth), _mm256_mul_pd(high_pd(ms), fifth));
            f = sel8(wet, _mm256_min_ps(_mm256_max_ps(m5, f), one), f);
        }
        if (p.evaporate && any8(wet)) {
            if (C == DryCounts::Neighbours)
                for (int yy = -1; yy <= 1; ++yy)
                    for (int xx = -1; xx <= 1; ++xx)
                        count = _mm256_sub_epi32(count,
                                                 _mm256_castps_si256(gt8(ld8(p.dA + c + yy * W + xx), ten)));
            if (C == DryCounts::Stored)
                count = _mm256_and_si256(
                    _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows.counts + x))),
                    _mm256_set1_epi32(kCountBits));
            const V8 nine = _mm256_castsi256_ps(_mm256_cmpeq_epi32(count, _mm256_set1_epi32(9)));
            const V8 ef = _mm256_mul_ps(_mm256_cvtepi32_ps(count), set8(1.0f / 9.0f));
            const __m256d oneD = _mm256_set1_pd(1.0);
            const __m256d eLo =
                _mm256_andnot_pd(mask_pd(_mm256_castps256_ps128(nine)), _mm256_sub_pd(low_pd(ef), oneD));
            const __m256d eHi =
                _mm256_andnot_pd(mask_pd(_mm256_extractf128_ps(nine, 1)), _mm256_sub_pd(high_pd(ef), oneD));
            const V8 pp =
                _mm256_mul_ps(set8(kInv255 * p.paperDryScale), _mm256_add_ps(ld8(p.paper + c), set8(128.0f)));
            const V8 firstF = _mm256_mul_ps(_mm256_add_ps(pp, set8(p.paperOffset)), set8(p.drymeStruct));
            const V8 lastF = _mm256_mul_ps(set8(p.drymeSub), ms);
            const __m256d edge = _mm256_set1_pd(p.drymeEdge), kk = _mm256_set1_pd(p.k);
            V8 m2 = narrow8(
                _mm256_add_pd(_mm256_mul_pd(_mm256_add_pd(low_pd(firstF), _mm256_mul_pd(eLo, edge)), kk),
                              low_pd(lastF)),
                _mm256_add_pd(_mm256_mul_pd(_mm256_add_pd(high_pd(firstF), _mm256_mul_pd(eHi, edge)), kk),
                              high_pd(lastF)));
            m2 = sel8(_mm256_cmp_ps(m2, zero, _CMP_GE_OQ), m2, zero);
            const V8 r = _mm256_min_ps(_mm256_max_ps(_mm256_div_ps(m2, ms), zero), one);
            const V8 t = _mm256_mul_ps(_mm256_sub_ps(one, r), a);
            if (inPlace) {
                const V8 tS = _mm256_mul_ps(_mm256_sub_ps(one, r), sS);
                const V8 oa = opacity8(p.toOpacity, ma), bo = opacity8(p.toOpacity, t);
                const V8 over = gt8(oa, zero);
                const V8 wgt = _mm256_mul_ps(oa, _mm256_sub_ps(one, bo));
                const V8 inv = _mm256_div_ps(one, _mm256_add_ps(bo, wgt));
                const V8 nr = sel8(
                    over, _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(r8, bo), _mm256_mul_ps(mr, wgt)), inv),
                    r8);
                const V8 ng = sel8(
                    over, _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(g8, bo), _mm256_mul_ps(mg, wgt)), inv),
                    g8);
                const V8 nb = sel8(
                    over, _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(b8, bo), _mm256_mul_ps(mb, wgt)), inv),
                    b8);
                mr = sel8(wet, nr, mr);
                mg = sel8(wet, ng, mg);
                mb = sel8(wet, nb, mb);
                mS8 = sel8(wet, _mm256_add_ps(mS8, tS), mS8);
                sS = sel8(wet, _mm256_max_ps(_mm256_sub_ps(sS, tS), zero), sS);
            }
            ms = sel8(wet, m2, ms);
            ma = sel8(wet, _mm256_add_ps(ma, t), ma);
            a = sel8(wet, _mm256_max_ps(_mm256_sub_ps(a, t), zero), a);
        }
        const V8 wetting = _mm256_and_ps(gt8(ms, zero), gt8(ma, zero));
        if (any8(wetting)) {
            const V8 co = opacity8(p.toOpacity, a);
            const V8 gf = _mm256_mul_ps(_mm256_max_ps(_mm256_sub_ps(ms, co), zero), set8(p.wetWater));
            const __m256d oneD = _mm256_set1_pd(1.0), wm = _mm256_set1_pd(p.wetme);
            const V8 g =
                _mm256_min_ps(_mm256_max_ps(narrow8(_mm256_mul_pd(_mm256_add_pd(low_pd(gf), oneD), wm),
                                                    _mm256_mul_pd(_mm256_add_pd(high_pd(gf), oneD), wm)),
                                            zero),
                              one);
            const V8 q = _mm256_mul_ps(ma, g);
            if (inPlace) {
                const V8 d = opacity8(p.toOpacity, ma);
                const V8 qS = _mm256_mul_ps(mS8, g);
                V8 e2 = _mm256_mul_ps(g, d);
                e2 = sel8(_mm256_cmp_ps(e2, set8(p.lowMix), _CMP_LT_OQ), zero, e2);
                const V8 seen = gt8(co, zero);
                const V8 fw = _mm256_mul_ps(co, _mm256_sub_ps(one, e2));
                const V8 inv = _mm256_div_ps(one, _mm256_add_ps(e2, fw));
                const V8 nr =
                    sel8(seen,
                         _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(mr, e2), _mm256_mul_ps(r8, fw)), inv), mr);
                const V8 ng =
                    sel8(seen,
                         _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(mg, e2), _mm256_mul_ps(g8, fw)), inv), mg);
                const V8 nb =
                    sel8(seen,
                         _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(mb, e2), _mm256_mul_ps(b8, fw)), inv), mb);
                r8 = sel8(wetting, nr, r8);
                g8 = sel8(wetting, ng, g8);
                b8 = sel8(wetting, nb, b8);
                sS = sel8(wetting, _mm256_add_ps(sS, qS), sS);
                mS8 = sel8(wetting, _mm256_max_ps(_mm256_sub_ps(mS8, qS), zero), mS8);
            }
            a = sel8(wetting, _mm256_add_ps(a, q), a);
            ma = sel8(wetting, _mm256_max_ps(_mm256_sub_ps(ma, q), zero), ma);
        }
        const V8 after = gt8(a, ten);
        const int crossed = _mm256_movemask_ps(_mm256_xor_ps(before, after));
        if (C == DryCounts::Neighbours && (crossed & 0x7f) != 0)
            return x;
        if (C == DryCounts::Masks) {
            if ((crossed & 0x7f) != 0 || leftCrossed)
                return x;
            leftCrossed = crossed != 0;
            const __m256i dried = _mm256_castps_si256(after);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(rows.dried + x), dried);
            store_bytes8(rows.counts + x,
                         _mm256_or_si256(count, _mm256_and_si256(dried, _mm256_set1_epi32(kDriedBit))));
            continue;
        }
        _mm256_storeu_ps(p.mass + c, ms);
        _mm256_storeu_ps(p.flow + c, f);
        _mm256_storeu_ps(p.dR + c, r8);
        _mm256_storeu_ps(p.dG + c, g8);
        _mm256_storeu_ps(p.dB + c, b8);
        _mm256_storeu_ps(p.dA + c, a);
        _mm256_storeu_ps(p.dS + c, sS);
        _mm256_storeu_ps(p.mR + c, mr);
        _mm256_storeu_ps(p.mG + c, mg);
        _mm256_storeu_ps(p.mB + c, mb);
        _mm256_storeu_ps(p.mA + c, ma);
        _mm256_storeu_ps(p.mS + c, mS8);
    }
    return x;
}

} // namespace

namespace {

// Colour t over colour u, in place of u: weights wt and wu over their sum; t alone where nothing is
// under it.
inline void over3(bool under, float t0, float t1, float t2, float& u0, float& u1, float& u2, float wt,
                  float wu, float sum)
{
    if (!under) {
        u0 = t0;
        u1 = t1;
        u2 = t2;
        return;
    }
    const float s = 1.0f / sum;
    u0 = (t0 * wt + u0 * wu) * s;
    u1 = (t1 * wt + u1 * wu) * s;
    u2 = (t2 * wt + u2 * wu) * s;
}

// Amounts q and qS from one layer's pigment and structure to the other's; what is left is not negative.
inline void move_share(float& from, float& fromS, float& to, float& toS, float q, float qS)
{
    to += q;
    toS += qS;
    from = vmax(from - q, 0.0f);
    fromS = vmax(fromS - qS, 0.0f);
}

} // namespace

FluidEngineSimdMP::RowProgress* FluidEngineSimdMP::ResetRowProgress(int n)
{
    if (mRowDoneCount < n) {
        mRowDone.reset(new RowProgress[std::size_t(n)]);
        mRowDoneCount = n;
    }
    for (int i = 0; i < n; ++i)
        mRowDone[std::size_t(i)].cells.store(0, std::memory_order_relaxed);
    return mRowDone.get();
}

void FluidEngineSimdMP::DryDensity()
{
    FluidParams& p = *mpParams;
    const bool dryAll = p.mDryAllRequested;
    const BoundingBox<int> b = mActiveBox;
    const std::int64_t W = mGridWidth;
    const double k = dryAll ? 1000.0 : double(p.dryme);
    const float flowDry = p.flowDry, drymeStruct = p.drymeStruct, drymeSub = p.drymeSub;
    const double drymeEdge = p.drymeEdge, wetme = p.wetme;
    const float wetWater = p.wetWater, paperDryScale = p.paperDryScale;
    const float paperOffset = p.paperDryOffset - 2.0f;
    const bool evaporate = p.dryEnabled || dryAll;
    float *mass = mMass.get(), *flow = mFlow.get();
    float *dR = mDensR.get(), *dG = mDensG.get(), *dB = mDensB.get(), *dA = mDensA.get(), *dS = mDensS.get();
    float *mR = mMidR.get(), *mG = mMidG.get(), *mB = mMidB.get(), *mA = mMidA.get(), *mS = mMidS.get();
    const float* paper = mPaper.get();

    // One cell in place, or with store false only its dA after drying; count() gives its 3x3 count of
    // dA > 10 as the serial sweep sees it, the left and upper neighbours already dried.
    const auto dry1 = [&](std::int64_t c, auto count, bool store) __attribute__((always_inline))
    {
        float ms = mass[c], a = dA[c], sS = dS[c], ma = mA[c], mSc = mS[c];
        float r = dR[c], g = dG[c], bl = dB[c], mr = mR[c], mg = mG[c], mb = mB[c];
        if (double(ms) < 1e-8) {
            ma += a;
            mSc += sS;
            ms = 0.0f;
            a = 0.0f;
            sS = 0.0f;
        }
        float f = flow[c] * flowDry;
        if (double(f) < 0.001)
            f = 0.0f;
        if (ms > 0.0f)
            f = vmin(vmax(float(double(ms) * 0.2), f), 1.0f);

        if (ms > 0.0f && evaporate) {
            const int n = count();
            const double e = n == 9 ? 0.0 : double(float(n) * (1.0f / 9.0f)) - 1.0;
            const float pp = kInv255 * paperDryScale * (paper[c] + 128.0f);
            const float first = (pp + paperOffset) * drymeStruct;
            const float last = drymeSub * ms;
            float m2 = float((double(first) + e * drymeEdge) * k + double(last));
            if (!(m2 >= 0.0f))
                m2 = 0.0f;
            const float rr = vmin(vmax(m2 / ms, 0.0f), 1.0f);
            const float t = (1.0f - rr) * a;
            const float tS = (1.0f - rr) * sS;
            ms = m2;
            if (store) {
                const float oa = Opacity(ma);
                const float bo = Opacity(t);
                const float wgt = oa * (1.0f - bo);
                over3(oa > 0.0f, r, g, bl, mr, mg, mb, bo, wgt, bo + wgt);
            }
            move_share(a, sS, ma, mSc, t, tS);
        }

        if (ms > 0.0f && ma > 0.0f) {
            const float co = Opacity(a);
            float gg = float((double(vmax(ms - co, 0.0f) * wetWater) + 1.0) * wetme);
            gg = vmin(vmax(gg, 0.0f), 1.0f);
            const float q = ma * gg;
            const float qS = mSc * gg;
            if (store) {
                const float d = Opacity(ma);
                float e2 = gg * d;
                if (double(e2) < 0.0001)
                    e2 = 0.0f;
                const float fw = co * (1.0f - e2);
                over3(co > 0.0f, mr, mg, mb, r, g, bl, e2, fw, e2 + fw);
            }
            move_share(ma, mSc, a, sS, q, qS);
        }
        if (store) {
            mass[c] = ms;
            flow[c] = f;
            dR[c] = r;
            dG[c] = g;
            dB[c] = bl;
            dA[c] = a;
            dS[c] = sS;
            mR[c] = mr;
            mG[c] = mg;
            mB[c] = mb;
            mA[c] = ma;
            mS[c] = mSc;
        }
        return a;
    };
    const auto cell = [&](std::int64_t c) __attribute__((always_inline))
    {
        dry1(
            c,
            [&] {
                int n = 0;
                for (int yy = -1; yy <= 1; ++yy)
                    for (int xx = -1; xx <= 1; ++xx)
                        n += dA[c + yy * W + xx] > 10.0f ? 1 : 0;
                return n;
            },
            true);
    };

    // Four cells at once. The count of a cell sees its left neighbour dried; the vector takes the
    // three inner left neighbours as they were, and gives way to the cell-by-cell sweep when
    // drying moved one of them across the threshold.
    const float* toOpacity = mAmountToOpacity.data();
    const auto below = [](V4 v, double limit) __attribute__((always_inline))
    {
        const D2 d = wide(v);
        const __m128d l = _mm_set1_pd(limit);
        return _mm_shuffle_ps(_mm_castpd_ps(_mm_cmplt_pd(d.lo, l)), _mm_castpd_ps(_mm_cmplt_pd(d.hi, l)),
                              _MM_SHUFFLE(2, 0, 2, 0));
    };
    const auto cell4 = [&](std::int64_t c) __attribute__((always_inline))
    {
        const V4 zero = _mm_setzero_ps(), one = set1(1.0f), ten = set1(10.0f);
        V4 ms = ld(mass + c), a = ld(dA + c), sS = ld(dS + c), ma = ld(mA + c), mS4 = ld(mS + c);
        V4 r4 = ld(dR + c), g4 = ld(dG + c), b4 = ld(dB + c);
        V4 mr = ld(mR + c), mg = ld(mG + c), mb = ld(mB + c);
        const V4 before = _mm_cmpgt_ps(a, ten);
        const V4 tiny = below(ms, 1e-8);
        ma = sel(tiny, _mm_add_ps(ma, a), ma);
        mS4 = sel(tiny, _mm_add_ps(mS4, sS), mS4);
        ms = sel(tiny, zero, ms);
        a = sel(tiny, zero, a);
        sS = sel(tiny, zero, sS);
        V4 f = _mm_mul_ps(ld(flow + c), set1(flowDry));
        f = sel(below(f, 0.001), zero, f);
        const V4 wet = _mm_cmpgt_ps(ms, zero);
        {
            D2 md = wide(ms);
            const __m128d fifth = _mm_set1_pd(0.2);
            md.lo = _mm_mul_pd(md.lo, fifth);
            md.hi = _mm_mul_pd(md.hi, fifth);
            f = sel(wet, _mm_min_ps(_mm_max_ps(narrow(md), f), one), f);
        }
        if (evaporate && any(wet)) {
            __m128i count = _mm_setzero_si128();
            for (int yy = -1; yy <= 1; ++yy)
                for (int xx = -1; xx <= 1; ++xx)
                    count =
                        _mm_sub_epi32(count, _mm_castps_si128(_mm_cmpgt_ps(ld(dA + c + yy * W + xx), ten)));
            const V4 nine = _mm_castsi128_ps(_mm_cmpeq_epi32(count, _mm_set1_epi32(9)));
            D2 e = wide(_mm_mul_ps(_mm_cvtepi32_ps(count), set1(1.0f / 9.0f)));
            e.lo =
                _mm_andnot_pd(_mm_castps_pd(_mm_unpacklo_ps(nine, nine)), _mm_sub_pd(e.lo, _mm_set1_pd(1.0)));
            e.hi =
                _mm_andnot_pd(_mm_castps_pd(_mm_unpackhi_ps(nine, nine)), _mm_sub_pd(e.hi, _mm_set1_pd(1.0)));
            const V4 pp = _mm_mul_ps(set1(kInv255 * paperDryScale), _mm_add_ps(ld(paper + c), set1(128.0f)));
            const D2 first = wide(_mm_mul_ps(_mm_add_ps(pp, set1(paperOffset)), set1(drymeStruct)));
            const D2 last = wide(_mm_mul_ps(set1(drymeSub), ms));
            const __m128d edge = _mm_set1_pd(drymeEdge), kk = _mm_set1_pd(k);
            D2 m2d;
            m2d.lo = _mm_add_pd(_mm_mul_pd(_mm_add_pd(first.lo, _mm_mul_pd(e.lo, edge)), kk), last.lo);
            m2d.hi = _mm_add_pd(_mm_mul_pd(_mm_add_pd(first.hi, _mm_mul_pd(e.hi, edge)), kk), last.hi);
            V4 m2 = narrow(m2d);
            m2 = sel(_mm_cmpge_ps(m2, zero), m2, zero);
            const V4 r = _mm_min_ps(_mm_max_ps(_mm_div_ps(m2, ms), zero), one);
            const V4 t = _mm_mul_ps(_mm_sub_ps(one, r), a);
            const V4 tS = _mm_mul_ps(_mm_sub_ps(one, r), sS);
            const V4 oa = opacity4(toOpacity, ma), bo = opacity4(toOpacity, t);
            const V4 over = _mm_cmpgt_ps(oa, zero);
            const V4 wgt = _mm_mul_ps(oa, _mm_sub_ps(one, bo));
            const V4 inv = _mm_div_ps(one, _mm_add_ps(bo, wgt));
            const auto mix = [&](V4 dens, V4 mid) __attribute__((always_inline))
            {
                return sel(over, _mm_mul_ps(_mm_add_ps(_mm_mul_ps(dens, bo), _mm_mul_ps(mid, wgt)), inv),
                           dens);
            };
            mr = sel(wet, mix(r4, mr), mr);
            mg = sel(wet, mix(g4, mg), mg);
            mb = sel(wet, mix(b4, mb), mb);
            ms = sel(wet, m2, ms);
            ma = sel(wet, _mm_add_ps(ma, t), ma);
            mS4 = sel(wet, _mm_add_ps(mS4, tS), mS4);
            a = sel(wet, _mm_max_ps(_mm_sub_ps(a, t), zero), a);
            sS = sel(wet, _mm_max_ps(_mm_sub_ps(sS, tS), zero), sS);
        }
        const V4 wetting = _mm_and_ps(_mm_cmpgt_ps(ms, zero), _mm_cmpgt_ps(ma, zero));
        if (any(wetting)) {
            const V4 co = opacity4(toOpacity, a), d = opacity4(toOpacity, ma);
            D2 gd = wide(_mm_mul_ps(_mm_max_ps(_mm_sub_ps(ms, co), zero), set1(wetWater)));
            const __m128d oneD = _mm_set1_pd(1.0), wm = _mm_set1_pd(wetme);
            gd.lo = _mm_mul_pd(_mm_add_pd(gd.lo, oneD), wm);
            gd.hi = _mm_mul_pd(_mm_add_pd(gd.hi, oneD), wm);
            const V4 g = _mm_min_ps(_mm_max_ps(narrow(gd), zero), one);
            const V4 q = _mm_mul_ps(ma, g), qS = _mm_mul_ps(mS4, g);
            V4 e2 = _mm_mul_ps(g, d);
            e2 = sel(below(e2, 0.0001), zero, e2);
            const V4 seen = _mm_cmpgt_ps(co, zero);
            const V4 fw = _mm_mul_ps(co, _mm_sub_ps(one, e2));
            const V4 inv = _mm_div_ps(one, _mm_add_ps(e2, fw));
            const auto mix = [&](V4 mid, V4 dens) __attribute__((always_inline))
            {
                return sel(seen, _mm_mul_ps(_mm_add_ps(_mm_mul_ps(mid, e2), _mm_mul_ps(dens, fw)), inv), mid);
            };
            r4 = sel(wetting, mix(mr, r4), r4);
            g4 = sel(wetting, mix(mg, g4), g4);
            b4 = sel(wetting, mix(mb, b4), b4);
            a = sel(wetting, _mm_add_ps(a, q), a);
            sS = sel(wetting, _mm_add_ps(sS, qS), sS);
            ma = sel(wetting, _mm_max_ps(_mm_sub_ps(ma, q), zero), ma);
            mS4 = sel(wetting, _mm_max_ps(_mm_sub_ps(mS4, qS), zero), mS4);
        }
        // The three left neighbours the vector counted as they were must still be on the same side.
        if ((_mm_movemask_ps(_mm_xor_ps(before, _mm_cmpgt_ps(a, ten))) & 7) != 0)
            return false;
        st(mass + c, ms);
        st(flow + c, f);
        st(dR + c, r4);
        st(dG + c, g4);
        st(dB + c, b4);
        st(dA + c, a);
        st(dS + c, sS);
        st(mR + c, mr);
        st(mG + c, mg);
        st(mB + c, mb);
        st(mA + c, ma);
        st(mS + c, mS4);
        return true;
    };
    const bool vec = mVectorized;
    const bool eight = vec && mWideVectors;
    const DryPlanes planes{mass,
                           flow,
                           dR,
                           dG,
                           dB,
                           dA,
                           dS,
                           mR,
                           mG,
                           mB,
                           mA,
                           mS,
                           paper,
                           toOpacity,
                           W,
                           flowDry,
                           paperDryScale,
                           paperOffset,
                           drymeStruct,
                           drymeSub,
                           wetWater,
                           drymeEdge,
                           k,
                           wetme,
                           evaporate,
                           eight ? float_limit(1e-8) : 0.0f,
                           eight ? float_limit(0.001) : 0.0f,
                           eight ? float_limit(0.0001) : 0.0f};
    // Cells x0..x1 - 1 of a row, from its first cell.
    const auto run = [&](std::int64_t first, int x0, int x1) __attribute__((always_inline))
    {
        int x = x0;
        // Eight cells where the vector may, else the two halves.
        if (eight)
            while (x + 8 <= x1) {
                x = dry_run8<DryCounts::Neighbours>(planes, first, x, x1, DryRows{});
                if (x + 8 > x1)
                    break;
                for (const int half : {0, 4})
                    if (!cell4(first + x + half))
                        for (int l = 0; l < 4; ++l)
                            cell(first + x + half + l);
                x += 8;
            }
        if (vec)
            for (; x + 4 <= x1; x += 4)
                if (!cell4(first + x))
                    for (int l = 0; l < 4; ++l)
                        cell(first + x + l);
        for (; x < x1; ++x)
            cell(first + x);
    };

    if (b.IsEmpty()) {
        if (dryAll)
            p.mDryAllRequested = false;
        return;
    }
    const int rows = b.y1 - b.y0 + 1, width = b.x1 - b.x0 + 1;
    const int threads = Worth(b) ? std::min(std::max(1, omp_get_max_threads()), rows) : 1;
    if (threads == 1) {
        for (int y = b.y0; y <= b.y1; ++y) {
            if (Interrupted(InterruptDue()))
                return;
            run(y * W + b.x0, 0, width);
        }
    } else if (eight) {
        // The serial sweep's counts first, then the cells, by whichever thread is free. A chunk of rows
        // finds the counts and new dA > 10 masks of its cells without changing any, taking the row
        // above the chunk as it was. In chunk order, once the chunk above is whole, a chunk whose row
        // above ended with other masks finds its rows again until a row's new masks come out as
        // before; then it is whole too. A row dries in place with its counts once its chunk and the
        // one below are whole. Rows are handed out in order, so an interrupt leaves whole rows above
        // and untouched rows below; the threads do not wait on one another as the wavefront does.
        const int chunks = std::min(rows, 4 * threads);
        const std::size_t span = std::size_t(width) + 16;
        if (mDryCounts.size() < std::size_t(rows) * std::size_t(width))
            mDryCounts.resize(std::size_t(rows) * std::size_t(width));
        // Per thread five mask rows; per chunk the row above it as it was.
        const std::size_t perThread = 5 * span;
        if (mDryMasks.size() < std::size_t(threads) * perThread + std::size_t(chunks) * span)
            mDryMasks.resize(std::size_t(threads) * perThread + std::size_t(chunks) * span);
        RowProgress* done = ResetRowProgress(chunks);
        std::uint8_t* const counts = mDryCounts.data();
        std::int32_t* const aboveRows = mDryMasks.data() + std::size_t(threads) * perThread;
        const auto firstRow = [&](int chunk) { return int(std::int64_t(chunk) * rows / chunks); };
        const auto start = [&](int r) { return std::int64_t(b.y0 + r) * W + b.x0; };
        // Mask rows hold columns -1..width at [1..width + 2].
        const auto oldMasks = [&](std::int32_t* m, int r) {
            ten_masks8(dA + start(r) - 1, m - 1, width + 2);
        };
        const auto findRow = [&](int r, const DryRows& in) {
            const std::int64_t first = start(r);
            const std::int32_t *up = in.up, *was = in.was, *down = in.down;
            std::int32_t* dried = in.dried;
            dried[-1] = was[-1];
            dried[width] = was[width];
            const auto one = [&](int x) {
                const int n = -(up[x - 1] + up[x] + up[x + 1] + dried[x - 1] + was[x] + was[x + 1] +
                                down[x - 1] + down[x] + down[x + 1]);
                dried[x] = dry1(
                               first + x, [n] { return n; }, false) > 10.0f
                               ? -1
                               : 0;
                in.counts[x] = std::uint8_t(n | (dried[x] & kDriedBit));
            };
            int x = 0;
            while (x + 8 <= width) {
                x = dry_run8<DryCounts::Masks>(planes, first, x, width, in);
                if (x + 8 > width)
                    break;
                for (int l = 0; l < 8; ++l)
                    one(x + l);
                x += 8;
            }
            for (; x < width; ++x)
                one(x);
        };
        std::atomic<int> next{0}, nextChunk{0}, whole{0};
        std::atomic<bool> stop{false}, settling{false};
        // Chunk f's counts after the chunks above it are whole: once the chunk above is whole, where it
        // ends with other masks than the chunk took for the row above, its rows are found again until
        // a row's new masks come out as before.
        const auto settle = [&](int f, std::int32_t* up, std::int32_t* cur, std::int32_t* down,
                                std::int32_t* dried, std::int32_t* was) {
            if (f == 0)
                return;
            const int r0 = firstRow(f), r1 = firstRow(f + 1);
            // The row above as the chunk above left it; the columns beside the box stay.
            const std::int32_t* above = aboveRows + std::size_t(f) * span + 1;
            up[-1] = above[-1];
            up[width] = above[width];
            bool same = true;
            for (int x = 0; x < width; ++x) {
                up[x] = counts[std::size_t(r0 - 1) * width + x] & kDriedBit ? -1 : 0;
                same = same && up[x] == above[x];
            }
            for (int r = r0; r < r1 && !same; ++r) {
                std::uint8_t* row = counts + std::size_t(r) * width;
                for (int x = 0; x < width; ++x)
                    was[x] = row[x] & kDriedBit ? -1 : 0;
                oldMasks(cur, r);
                oldMasks(down, r + 1);
                findRow(r, DryRows{up, cur, down, dried, row});
                same = std::memcmp(was, dried, width * sizeof *dried) == 0;
                std::swap(up, dried);
            }
        };
        // A row may dry once its chunk and the chunk below are whole: no one reads it as it was then.
        const auto ready = [&](int r) {
            const int w = whole.load(std::memory_order_acquire);
            return w == chunks || r < firstRow(std::max(0, w - 1));
        };
#pragma omp parallel num_threads(threads)
        {
            std::int32_t* const mine = mDryMasks.data() + std::size_t(omp_get_thread_num()) * perThread;
            std::int32_t *up = mine + 1, *cur = up + span, *down = cur + span, *dried = down + span,
                         *was = dried + span;
            // Three threads in eight count while chunks are left, so that the counting, which computes,
            // runs beside the drying, which waits on memory.
            const bool countsFirst = omp_get_thread_num() < threads * 3 / 8;
            for (int spins = 0;;) {
                const int r = next.load(std::memory_order_relaxed);
                if (r >= rows || stop.load(std::memory_order_relaxed))
                    break;
                if (ready(r) && !(countsFirst && nextChunk.load(std::memory_order_relaxed) < chunks)) {
                    if (InterruptDue()) {
                        stop.store(true, std::memory_order_relaxed);
                        break;
                    }
                    int claimed = r;
                    if (!next.compare_exchange_strong(claimed, r + 1))
                        continue;
                    const std::int64_t first = start(r);
                    std::uint8_t* const row = counts + std::size_t(r) * width;
                    const DryRows in{nullptr, nullptr, nullptr, nullptr, row};
                    int x = dry_run8<DryCounts::Stored>(planes, first, 0, width, in);
                    for (; x < width; ++x)
                        dry1(
                            first + x, [&] { return row[x] & kCountBits; }, true);
                    spins = 0;
                    continue;
                }
                const int chunk = nextChunk.load(std::memory_order_relaxed);
                if (chunk < chunks) {
                    int claimed = chunk;
                    if (!nextChunk.compare_exchange_strong(claimed, chunk + 1))
                        continue;
                    const int r0 = firstRow(chunk), r1 = firstRow(chunk + 1);
                    std::int32_t* const above = aboveRows + std::size_t(chunk) * span + 1;
                    oldMasks(above, r0 - 1);
                    std::memcpy(up - 1, above - 1, (width + 2) * sizeof *up);
                    oldMasks(cur, r0);
                    for (int rr = r0; rr < r1; ++rr) {
                        oldMasks(down, rr + 1);
                        findRow(rr, DryRows{up, cur, down, dried, counts + std::size_t(rr) * width});
                        std::int32_t* const upWas = up;
                        up = dried;
                        dried = upWas;
                        std::swap(cur, down);
                    }
                    done[chunk].cells.store(1);
                    // The chunks whose rows are found and whose chunk above is whole become whole in
                    // order, one thread at a time; a chunk found while another thread settles is seen
                    // by it once it lets go.
                    while (!settling.exchange(true)) {
                        int f = whole.load();
                        for (; f < chunks && done[f].cells.load() != 0; ++f) {
                            settle(f, up, cur, down, dried, was);
                            whole.store(f + 1, std::memory_order_release);
                        }
                        settling.store(false);
                        if (f == chunks || done[f].cells.load() == 0)
                            break;
                    }
                    spins = 0;
                    continue;
                }
                ++spins < 4096 ? _mm_pause() : std::this_thread::yield();
            }
        }
        if (Interrupted(next.load() < rows))
            return;
    } else {
        // A wavefront of bands of kBand rows that go round the threads. A row may dry a cell once the
        // row above is done one cell beyond it, so every cell sees exactly what the serial sweep shows
        // it. Inside a band, each row's run of a column block ends one cell before the run of the row
        // above; bands wait only on the last row of the band above. One thread keeps the rows of a
        // band, so the dried cells a row counts come from its own caches, not from another core's.
        constexpr int kBand = 8, kRun = 64;
        const int bands = (rows + kBand - 1) / kBand;
        RowProgress* done = ResetRowProgress(bands);
        // The first row an interrupt stopped before it began; rows above it finish, rows below never start.
        std::atomic<int> stopRow{rows};
        const int blocks = (width + kBand - 1 + kRun - 1) / kRun;
#pragma omp parallel for schedule(static, 1) num_threads(threads)
        for (int k = 0; k < bands; ++k) {
            const int i0 = k * kBand;
            if (stopRow.load(std::memory_order_relaxed) < i0)
                continue;
            // Rows of the band that began; an interrupt before a row's first cells leaves it and those
            // below untouched.
            const int n = std::min(kBand, rows - i0);
            int live = n;
            bool stopped = false;
            for (int j = 0; j < blocks && !stopped; ++j) {
                const bool last = j + 1 == blocks;
                for (int r = 0; r < live; ++r) {
                    const int x0 = std::max(0, j * kRun - r);
                    const int x1 = last ? width : std::min(width, (j + 1) * kRun - r);
                    if (j == 0) {
                        if (InterruptDue()) {
                            int seen = stopRow.load();
                            while (i0 + r < seen && !stopRow.compare_exchange_weak(seen, i0 + r)) {
                            }
                            live = r;
                            break;
                        }
                    }
                    if (r == 0 && k > 0) {
                        const int need = std::min(x1 + 1, width);
                        for (int spins = 0; done[k - 1].cells.load(std::memory_order_acquire) < need;
                             ++spins) {
                            if (stopRow.load(std::memory_order_relaxed) < i0) {
                                stopped = true;
                                break;
                            }
                            if (spins < 4096)
                                _mm_pause();
                            else
                                std::this_thread::yield();
                        }
                        if (stopped)
                            break;
                    }
                    if (x0 < x1)
                        run(std::int64_t(b.y0 + i0 + r) * W + b.x0, x0, x1);
                }
                if (live == n && !stopped)
                    done[k].cells.store(last ? width : std::max(0, std::min(width, (j + 1) * kRun - (n - 1))),
                                        std::memory_order_release);
            }
        }
        if (Interrupted(stopRow.load() < rows))
            return;
    }
    if (dryAll)
        p.mDryAllRequested = false;
}

namespace {

struct ForcePlanes {
    float *U, *V, *T1, *T2;
    const float *mass, *flow, *dA, *mA, *paper;
    const std::int32_t* cm;
    const std::uint8_t* stencils;
    float massLimit, diffuseUV, plasterLimit, paperStruct, paintStruct, paintStructMax, tiltX, tiltY;
};

FLUID_AVX2 inline V8 five_point_fifth8(const float* p, std::int64_t c, std::int64_t W)
{
    const V8 sum =
        _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(_mm256_add_ps(ld8(p + c - 1), ld8(p + c + 1)), ld8(p + c)),
                                    ld8(p + c - W)),
                      ld8(p + c + W));
    const __m256d k = _mm256_set1_pd(0.2);
    return narrow8(_mm256_mul_pd(low_pd(sum), k), _mm256_mul_pd(high_pd(sum), k));
}

// The smoothing of very wet cells in AddVectVelocity's four-cell loop, eight cells at a time, over
// the cells x..x1 of the row at row; returns the first cell it left.
FLUID_AVX2 int smooth_row8(const ForcePlanes& p, std::int64_t W, std::int64_t row, int x, int x1)
{
    const V8 limit = set8(p.massLimit);
    for (; x + 7 <= x1; x += 8) {
        const std::int64_t c = row + x;
        const V8 wet = gt8(ld8(p.mass + c), limit);
        if (!any8(wet))
            continue;
        _mm256_storeu_ps(p.T1 + c, sel8(wet, five_point_fifth8(p.U, c, W), ld8(p.T1 + c)));
        _mm256_storeu_ps(p.T2 + c, sel8(wet, five_point_fifth8(p.V, c, W), ld8(p.T2 + c)));
    }
    return x;
}

FLUID_AVX2 inline V8 relief8(V8 a, V8 c, V8 b)
{
    const V8 agt = gt8(a, c), bgt = gt8(b, c);
    const V8 ab = _mm256_sub_ps(a, b);
    return sel8(agt, sel8(bgt, ab, _mm256_sub_ps(c, b)), sel8(bgt, _mm256_sub_ps(a, c), ab));
}

// The forces of AddVectVelocity's four-cell loop without spread or jitter, eight cells at a time,
// over the cells x..x1 of the row at row; returns the first cell it left.
FLUID_AVX2 int force_row8(const ForcePlanes& p, std::int64_t W, std::int64_t row, int x, int x1)
{
    const V8 limit = set8(p.massLimit), dUV = set8(p.diffuseUV), plaster = set8(p.plasterLimit);
    const V8 ps = set8(p.paintStruct), psMax = set8(p.paintStructMax), psMin = set8(-p.paintStructMax);
    const V8 inv255 = set8(kInv255), paperK = set8(p.paperStruct), five = set8(5.0f);
    const V8 lowMass = set8(0.2f);
    const bool usePaint = p.paintStruct > 0.0f, usePaper = p.paperStruct > 0.0f;
    for (; x + 7 <= x1; x += 8) {
        const std::int64_t c = row + x;
        const V8 marked = marked_mask8(p.cm + c);
        if (!any8(marked))
            continue;
        const V8 m = ld8(p.mass + c);
        const V8 wet = gt8(m, limit);
        V8 u = sel8(wet, ld8(p.T1 + c), ld8(p.U + c));
        V8 v = sel8(wet, ld8(p.T2 + c), ld8(p.V + c));
        u = _mm256_add_ps(u, _mm256_mul_ps(_mm256_sub_ps(ld8(p.mass + c - 1), ld8(p.mass + c + 1)), dUV));
        v = _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(ld8(p.mass + c - W), ld8(p.mass + c + W)), dUV), v);
        const V8 s = _mm256_add_ps(ld8(p.dA + c), ld8(p.mA + c));
        const V8 heavy = _mm256_cmp_ps(s, plaster, _CMP_GE_OQ);
        const V8 light = _mm256_cmp_ps(s, plaster, _CMP_LT_OQ);
        V8 nu = u, nv = v;
        if (usePaint && any8(heavy)) {
            const V8 a = ld8(p.mA + c);
            const V8 gx = _mm256_min_ps(
                _mm256_max_ps(_mm256_mul_ps(relief8(ld8(p.mA + c - 1), a, ld8(p.mA + c + 1)), ps), psMin),
                psMax);
            const V8 gy = _mm256_min_ps(
                _mm256_max_ps(_mm256_mul_ps(relief8(ld8(p.mA + c - W), a, ld8(p.mA + c + W)), ps), psMin),
                psMax);
            nu = sel8(heavy, _mm256_add_ps(u, gx), nu);
            nv = sel8(heavy, _mm256_add_ps(v, gy), nv);
        }
        if (usePaper && any8(light)) {
            const V8 pc = ld8(p.paper + c);
            const V8 gx = _mm256_mul_ps(relief8(ld8(p.paper + c - 1), pc, ld8(p.paper + c + 1)), inv255);
            const V8 gy = _mm256_mul_ps(relief8(ld8(p.paper + c - W), pc, ld8(p.paper + c + W)), inv255);
            const V8 kk = sel8(_mm256_cmp_ps(m, lowMass, _CMP_LT_OQ),
                               _mm256_mul_ps(paperK, _mm256_mul_ps(five, m)), paperK);
            nu = sel8(light, _mm256_add_ps(u, _mm256_mul_ps(gx, kk)), nu);
            nv = sel8(light, _mm256_add_ps(v, _mm256_mul_ps(gy, kk)), nv);
        }
        u = nu;
        v = nv;
        if (p.tiltX != 0.0f)
            u = _mm256_add_ps(u, _mm256_mul_ps(set8(p.tiltX), m));
        if (p.tiltY != 0.0f)
            v = _mm256_add_ps(v, _mm256_mul_ps(set8(p.tiltY), m));
        const V8 f = ld8(p.flow + c);
        u = _mm256_mul_ps(u, f);
        v = _mm256_mul_ps(v, f);
        V8 notOpen;
        const V8 sf = stencil_factor8(p.stencils + c, &notOpen);
        if (any8(notOpen)) {
            u = sel8(notOpen, _mm256_mul_ps(u, sf), u);
            v = sel8(notOpen, _mm256_mul_ps(v, sf), v);
        }
        _mm256_storeu_ps(p.U + c, sel8(marked, u, ld8(p.U + c)));
        _mm256_storeu_ps(p.V + c, sel8(marked, v, ld8(p.V + c)));
    }
    return x;
}

// SaveVelocity's four-cell loop, eight cells at a time, over the cells x..x1 of the row at row;
// returns the first cell it left. Streaming, where the row's blocks lie on whole vectors: whole
// marked blocks go past the caches, without reading the old lines.
FLUID_AVX2 int save_row8(const float* U, const float* V, float* T1, float* T2, const std::int32_t* cm,
                         std::int64_t row, int x, int x1, bool streaming)
{
    streaming = streaming && ((row + x) & 7) == 0;
    for (; x + 7 <= x1; x += 8) {
        const std::int64_t c = row + x;
        const V8 marked = marked_mask8(cm + c);
        if (streaming && _mm256_movemask_ps(marked) == 0xff) {
            _mm256_stream_ps(T1 + c, ld8(U + c));
            _mm256_stream_ps(T2 + c, ld8(V + c));
            continue;
        }
        _mm256_storeu_ps(T1 + c, sel8(marked, ld8(U + c), ld8(T1 + c)));
        _mm256_storeu_ps(T2 + c, sel8(marked, ld8(V + c), ld8(T2 + c)));
    }
    if (streaming)
        _mm_sfence();
    return x;
}

struct SavePlanes {
    const float *U, *V;
    float *T1, *T2;
    const std::int32_t* cm;
};

// The velocity of the marked cells x..x1 of the row at row into the scratch planes, for the diffusion.
inline void save_row(const SavePlanes& p, std::int64_t row, int x, int x1, bool vec, bool eight,
                     bool streaming)
{
    if (eight)
        x = save_row8(p.U, p.V, p.T1, p.T2, p.cm, row, x, x1, streaming);
    if (vec) {
        for (; x + 3 <= x1; x += 4) {
            const std::int64_t c = row + x;
            const V4 marked = marked_mask(p.cm + c);
            st(p.T1 + c, sel(marked, ld(p.U + c), ld(p.T1 + c)));
            st(p.T2 + c, sel(marked, ld(p.V + c), ld(p.T2 + c)));
        }
    }
    for (; x <= x1; ++x) {
        const std::int64_t c = row + x;
        if (p.cm[c] != 0) {
            p.T1[c] = p.U[c];
            p.T2[c] = p.V[c];
        }
    }
}

// About the last-level cache of the processors the engine is tuned on; above it, planes that a pass
// writes and the next pass reads only after the whole box are written past the caches.
constexpr std::int64_t kLastLevelCacheBytes = std::int64_t(16) << 20;

// The state of the cells of box b (about 84 bytes a cell) is larger than the last-level cache: a
// pass's rows are gone from the caches when the next pass comes back to them.
bool past_caches(const BoundingBox<int>& b)
{
    return !b.IsEmpty() && std::int64_t(b.Width()) * b.Height() * 84 > kLastLevelCacheBytes;
}

} // namespace

void FluidEngineSimdMP::AddVectVelocity()
{
    const FluidParams& p = *mpParams;
    const BoundingBox<int> b = mActiveBox;
    if (b.IsEmpty())
        return;
    const std::int64_t W = mGridWidth;
    float *U = mU.get(), *V = mV.get(), *T1 = mTemp1.get(), *T2 = mTemp2.get();
    const float *mass = mMass.get(), *flow = mFlow.get(), *dA = mDensA.get(), *mA = mMidA.get(),
                *paper = mPaper.get();
    const std::int32_t* cm = mChangeMap.get();
    const std::uint8_t* stencils = mStencils.get();
    const float massLimit = p.massLimit, diffuseUV = p.diffuseUV, plasterLimit = p.plasterLimit;
    const float paperStruct = p.paperStruct, paintStruct = p.paintStruct, paintStructMax = p.paintStructMax;
    const float tiltX = p.tiltSpeedX, tiltY = p.tiltSpeedY;
    const int R = p.massSpreadRadius;
    const float spreadForce = p.massSpreadForce;
    const float noise = p.velocityNoise, noiseBias = p.velocityNoiseBias;
    const BoundingBox<int> canvas = mCanvasBox;
    const bool vec = mVectorized;
    const bool eight = vec && mWideVectors;
    const ForcePlanes planes{U,
                             V,
                             T1,
                             T2,
                             mass,
                             flow,
                             dA,
                             mA,
                             paper,
                             cm,
                             stencils,
                             massLimit,
                             diffuseUV,
                             plasterLimit,
                             paperStruct,
                             paintStruct,
                             paintStructMax,
                             tiltX,
                             tiltY};
    // The velocity of each row goes into the scratch planes once its forces are done, while the
    // row is in the caches.
    const SavePlanes saved{U, V, T1, T2, cm};
    bool interrupted = false;

    // Pass 1: smoothing of very wet cells.
    const auto smoothRow = [&](int y) __attribute__((always_inline))
    {
        int x = b.x0;
        const std::int64_t row = y * W;
        if (eight)
            x = smooth_row8(planes, W, row, x, b.x1);
        if (vec) {
            const V4 limit = set1(massLimit);
            for (; x + 3 <= b.x1; x += 4) {
                const std::int64_t c = row + x;
                const V4 wet = _mm_cmpgt_ps(ld(mass + c), limit);
                if (!any(wet))
                    continue;
                const V4 su =
                    _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_add_ps(ld(U + c - 1), ld(U + c + 1)), ld(U + c)),
                                          ld(U + c - W)),
                               ld(U + c + W));
                const V4 sv =
                    _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_add_ps(ld(V + c - 1), ld(V + c + 1)), ld(V + c)),
                                          ld(V + c - W)),
                               ld(V + c + W));
                D2 du = wide(su), dv = wide(sv);
                const __m128d k = _mm_set1_pd(0.2);
                du.lo = _mm_mul_pd(du.lo, k);
                du.hi = _mm_mul_pd(du.hi, k);
                dv.lo = _mm_mul_pd(dv.lo, k);
                dv.hi = _mm_mul_pd(dv.hi, k);
                st(T1 + c, sel(wet, narrow(du), ld(T1 + c)));
                st(T2 + c, sel(wet, narrow(dv), ld(T2 + c)));
            }
        }
        for (; x <= b.x1; ++x) {
            const std::int64_t c = row + x;
            if (mass[c] > massLimit) {
                T1[c] = float(double((((U[c - 1] + U[c + 1]) + U[c]) + U[c - W]) + U[c + W]) * 0.2);
                T2[c] = float(double((((V[c - 1] + V[c + 1]) + V[c]) + V[c - W]) + V[c + W]) * 0.2);
            }
        }
    };
    const int rows = b.y1 - b.y0 + 1;
    const int team = Worth(b) ? std::max(1, omp_get_max_threads()) : 1;
    // Without jitter, on bands of at least two rows, the forces run with the smoothing, row by row.
    const bool fused = noise <= 0.0f && rows >= 2 * team;
    if (!fused) {
#pragma omp parallel for schedule(static) reduction(|| : interrupted) if (Worth(b))
        for (int y = b.y0; y <= b.y1; ++y) {
            if (InterruptDue()) {
                interrupted = true;
                continue;
            }
            smoothRow(y);
        }
    }
    if (Interrupted(interrupted))
        return;

    const auto cell = [&](std::int64_t c, int x, int y, RandomGenerator* random) {
        const float m = mass[c];
        float u, v;
        if (m > massLimit) {
            u = T1[c];
            v = T2[c];
        } else {
            u = U[c];
            v = V[c];
        }
        u += (mass[c - 1] - mass[c + 1]) * diffuseUV;
        v = (mass[c - W] - mass[c + W]) * diffuseUV + v;
        if (m > 0.0f && R > 0) {
            for (int dy = -R; dy <= R; ++dy) {
                const int yy = std::min(std::max(y + dy, canvas.y0), canvas.y1);
                for (int dx = -R; dx <= R; ++dx) {
                    const int xx = std::min(std::max(x + dx, canvas.x0), canvas.x1);
                    const float d = (mass[yy * W + xx] - m) * spreadForce;
                    u += float(dx) * d;
                    v += float(dy) * d;
                }
            }
        }
        const float s = dA[c] + mA[c];
        if (random) {
            const int r1 = random->Next();
            const int r2 = random->Next();
            if (!(s >= plasterLimit)) {
                const float j1 = noise * (1.0f / 32768.0f) * float(r1);
                const float j2 = (1.0f / 32768.0f) * noise * float(r2);
                if (double(m) > 0.2) {
                    u = j1 + (u - noiseBias);
                    v = (v - noiseBias) + j2;
                } else {
                    u += (j1 - noiseBias) * (5.0f * m);
                    v += (j2 - noiseBias) * (5.0f * m);
                }
            }
        }
        if (s >= plasterLimit && paintStruct > 0.0f) {
            const float gx = vmin(vmax(relief(mA[c - 1], mA[c], mA[c + 1]) * paintStruct, -paintStructMax),
                                  paintStructMax);
            const float gy = vmin(vmax(relief(mA[c - W], mA[c], mA[c + W]) * paintStruct, -paintStructMax),
                                  paintStructMax);
            u = u + gx;
            v = v + gy;
        } else if (s < plasterLimit && paperStruct > 0.0f) {
            const float gx = relief(paper[c - 1], paper[c], paper[c + 1]) * kInv255;
            const float gy = relief(paper[c - W], paper[c], paper[c + W]) * kInv255;
            float kk = paperStruct;
            if (double(m) <= 0.2)
                kk = paperStruct * (5.0f * m);
            u = u + gx * kk;
            v = v + gy * kk;
        }
        if (tiltX != 0.0f)
            u = u + tiltX * m;
        if (tiltY != 0.0f)
            v = v + tiltY * m;
        u = u * flow[c];
        v = v * flow[c];
        if (stencils[c] != 255) {
            const float sf = float(stencils[c]) * kInv255;
            u = u * sf;
            v = v * sf;
        }
        U[c] = u;
        V[c] = v;
    };

    if (noise > 0.0f) {
        // The draws follow the row order.
        RandomGenerator& random = thread_random_generator();
        for (int y = b.y0; y <= b.y1; ++y) {
            if (Interrupted(InterruptDue()))
                return;
            for (int x = b.x0; x <= b.x1; ++x) {
                const std::int64_t c = y * W + x;
                if (cm[c] != 0)
                    cell(c, x, y, &random);
            }
            save_row(saved, y * W, b.x0, b.x1, vec, eight, false);
        }
        return;
    }

    const bool vec2 = vec && R <= 0;
    const auto forceRow = [&](int y) __attribute__((always_inline))
    {
        const std::int64_t row = y * W;
        int x = b.x0;
        if (vec2 && eight)
            x = force_row8(planes, W, row, x, b.x1);
        if (vec2) {
            const V4 limit = set1(massLimit), dUV = set1(diffuseUV), plaster = set1(plasterLimit);
            const V4 ps = set1(paintStruct), psMax = set1(paintStructMax), psMin = set1(-paintStructMax);
            const V4 inv255 = set1(kInv255), paperK = set1(paperStruct), five = set1(5.0f);
            const V4 lowMass = set1(0.2f);
            const bool usePaint = paintStruct > 0.0f, usePaper = paperStruct > 0.0f;
            for (; x + 3 <= b.x1; x += 4) {
                const std::int64_t c = row + x;
                const V4 marked = marked_mask(cm + c);
                if (!any(marked))
                    continue;
                const V4 m = ld(mass + c);
                const V4 wet = _mm_cmpgt_ps(m, limit);
                V4 u = sel(wet, ld(T1 + c), ld(U + c));
                V4 v = sel(wet, ld(T2 + c), ld(V + c));
                u = _mm_add_ps(u, _mm_mul_ps(_mm_sub_ps(ld(mass + c - 1), ld(mass + c + 1)), dUV));
                v = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(ld(mass + c - W), ld(mass + c + W)), dUV), v);
                const V4 s = _mm_add_ps(ld(dA + c), ld(mA + c));
                const V4 heavy = _mm_cmpge_ps(s, plaster);
                const V4 light = _mm_cmplt_ps(s, plaster);
                V4 nu = u, nv = v;
                if (usePaint && any(heavy)) {
                    const V4 a = ld(mA + c);
                    const V4 gx = _mm_min_ps(
                        _mm_max_ps(_mm_mul_ps(relief4(ld(mA + c - 1), a, ld(mA + c + 1)), ps), psMin), psMax);
                    const V4 gy = _mm_min_ps(
                        _mm_max_ps(_mm_mul_ps(relief4(ld(mA + c - W), a, ld(mA + c + W)), ps), psMin), psMax);
                    nu = sel(heavy, _mm_add_ps(u, gx), nu);
                    nv = sel(heavy, _mm_add_ps(v, gy), nv);
                }
                if (usePaper && any(light)) {
                    const V4 pc = ld(paper + c);
                    const V4 gx = _mm_mul_ps(relief4(ld(paper + c - 1), pc, ld(paper + c + 1)), inv255);
                    const V4 gy = _mm_mul_ps(relief4(ld(paper + c - W), pc, ld(paper + c + W)), inv255);
                    // m <= 0.2 in double is m < 0.2f in float.
                    const V4 kk =
                        sel(_mm_cmplt_ps(m, lowMass), _mm_mul_ps(paperK, _mm_mul_ps(five, m)), paperK);
                    nu = sel(light, _mm_add_ps(u, _mm_mul_ps(gx, kk)), nu);
                    nv = sel(light, _mm_add_ps(v, _mm_mul_ps(gy, kk)), nv);
                }
                u = nu;
                v = nv;
                if (tiltX != 0.0f)
                    u = _mm_add_ps(u, _mm_mul_ps(set1(tiltX), m));
                if (tiltY != 0.0f)
                    v = _mm_add_ps(v, _mm_mul_ps(set1(tiltY), m));
                const V4 f = ld(flow + c);
                u = _mm_mul_ps(u, f);
                v = _mm_mul_ps(v, f);
                V4 notOpen;
                const V4 sf = stencil_factor(stencils + c, &notOpen);
                if (any(notOpen)) {
                    u = sel(notOpen, _mm_mul_ps(u, sf), u);
                    v = sel(notOpen, _mm_mul_ps(v, sf), v);
                }
                st(U + c, sel(marked, u, ld(U + c)));
                st(V + c, sel(marked, v, ld(V + c)));
            }
        }
        for (; x <= b.x1; ++x) {
            const std::int64_t c = row + x;
            if (cm[c] != 0)
                cell(c, x, y, nullptr);
        }
        // Nothing reads the row's velocity or scratch again before the diffusion.
        save_row(saved, row, b.x0, b.x1, vec, eight, false);
    };
    if (fused) {
        // A row's forces change U and V, which the smoothing of the rows around it reads: they come
        // one row behind its smoothing, and the end rows of each band, which the neighbouring bands
        // read, are smoothed before any band changes a velocity.
        std::atomic<bool> stopped{false};
#pragma omp parallel num_threads(team)
        {
            const int n = omp_get_num_threads(), t = omp_get_thread_num();
            const int r0 = b.y0 + int(std::int64_t(rows) * t / n);
            const int r1 = b.y0 + int(std::int64_t(rows) * (t + 1) / n) - 1;
            bool stop = false;
            for (const int y : {r0, r1}) {
                if (InterruptDue()) {
                    stop = true;
                    break;
                }
                smoothRow(y);
            }
            if (stop)
                stopped.store(true);
#pragma omp barrier
            stop = stop || stopped.load();
            for (int y = r0 + 1; y < r1 && !stop; ++y) {
                if (InterruptDue()) {
                    stop = true;
                    break;
                }
                smoothRow(y);
                forceRow(y - 1);
            }
            if (stop)
                stopped.store(true);
            else
                for (int y = std::max(r0, r1 - 1); y <= r1; ++y)
                    forceRow(y);
        }
        Interrupted(stopped.load());
        return;
    }
#pragma omp parallel for schedule(static) reduction(|| : interrupted) if (Worth(b))
    for (int y = b.y0; y <= b.y1; ++y) {
        if (InterruptDue()) {
            interrupted = true;
            continue;
        }
        forceRow(y);
    }
    Interrupted(interrupted);
}

void FluidEngineSimdMP::SaveVelocity()
{
    const BoundingBox<int> b = mActiveBox;
    if (b.IsEmpty())
        return;
    const SavePlanes planes{mU.get(), mV.get(), mTemp1.get(), mTemp2.get(), mChangeMap.get()};
    const bool vec = mVectorized;
    const bool eight = vec && mWideVectors;
    const bool streaming = past_caches(b);
#pragma omp parallel for schedule(static) if (Worth(b))
    for (int y = b.y0; y <= b.y1; ++y)
        save_row(planes, y * mGridWidth, b.x0, b.x1, vec, eight, streaming);
}

namespace {

// The bilinear taps p[s], p[s + 1], p[s + W], p[s + W + 1] of eight traces that start in the cell or
// the one before it in x and in y (back: lanes where the offsets are -1), straight from the rows.
FLUID_AVX2 inline void near_taps8(const float* p, std::int64_t c, std::int64_t W, V8 backX, V8 backY, V8* t)
{
    const V8 topL = sel8(backY, ld8(p + c - W - 1), ld8(p + c - 1));
    const V8 topC = sel8(backY, ld8(p + c - W), ld8(p + c));
    const V8 topR = sel8(backY, ld8(p + c - W + 1), ld8(p + c + 1));
    const V8 botL = sel8(backY, ld8(p + c - 1), ld8(p + c + W - 1));
    const V8 botC = sel8(backY, ld8(p + c), ld8(p + c + W));
    const V8 botR = sel8(backY, ld8(p + c + 1), ld8(p + c + W + 1));
    t[0] = sel8(backX, topL, topC);
    t[1] = sel8(backX, topC, topR);
    t[2] = sel8(backX, botL, botC);
    t[3] = sel8(backX, botC, botR);
}
// The same taps of any eight traces starting at cells s: each pair of neighbours comes with one
// 8-byte load, and the pairs of lanes 0, 1, 4, 5 and of 2, 3, 6, 7 part into the taps in registers.
FLUID_AVX2 inline void far_taps8(const float* p, const std::int64_t* s, std::int64_t W, V8* t)
{
    for (int r = 0; r < 2; ++r) {
        const float* q = p + r * W;
        const auto pairs = [&](int a, int b) __attribute__((always_inline))
        {
            const V4 v = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(q + s[a])));
            return _mm_loadh_pi(v, reinterpret_cast<const __m64*>(q + s[b]));
        };
        const V8 even = _mm256_set_m128(pairs(4, 5), pairs(0, 1));
        const V8 odd = _mm256_set_m128(pairs(6, 7), pairs(2, 3));
        t[2 * r] = _mm256_shuffle_ps(even, odd, _MM_SHUFFLE(2, 0, 2, 0));
        t[2 * r + 1] = _mm256_shuffle_ps(even, odd, _MM_SHUFFLE(3, 1, 3, 1));
    }
}
FLUID_AVX2 inline V8 bilinear8(const V8* w, const V8* t)
{
    return _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(w[2], t[2]), _mm256_mul_ps(w[1], t[1])),
                                       _mm256_mul_ps(w[0], t[0])),
                         _mm256_mul_ps(w[3], t[3]));
}

struct DiffusionPlanes {
    float *U, *V;
    const float *T1, *T2;
    const std::int32_t* cm;
    const std::uint8_t* stencils;
    float cx0, cx1, cy0, cy1;
};

// Diffusion's four-cell loop, eight cells at a time, over the cells x.. of row y; returns the first
// cell it left.
FLUID_AVX2 int diffusion_row8(const DiffusionPlanes& p, std::int64_t W, int y, int x, int x1)
{
    const V8 one = set8(1.0f), zero = _mm256_setzero_ps();
    const V8 lx = set8(p.cx0), hx = set8(p.cx1), ly = set8(p.cy0), hy = set8(p.cy1);
    const V8 fy = set8(float(y));
    const V8 steps = _mm256_setr_ps(0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), minusOne = _mm256_set1_epi32(-1);
    for (; x + 7 <= x1; x += 8) {
        const std::int64_t c = y * W + x;
        const V8 marked = marked_mask8(p.cm + c);
        if (!any8(marked)) {
            _mm256_storeu_ps(p.U + c, zero);
            _mm256_storeu_ps(p.V + c, zero);
            continue;
        }
        const V8 fx8 = _mm256_add_ps(set8(float(x)), steps);
        V8 sx = _mm256_sub_ps(fx8, ld8(p.T1 + c));
        V8 sy = _mm256_sub_ps(fy, ld8(p.T2 + c));
        const V8 in = _mm256_and_ps(
            _mm256_and_ps(_mm256_cmp_ps(sx, lx, _CMP_GE_OQ), _mm256_cmp_ps(sx, hx, _CMP_LT_OQ)),
            _mm256_and_ps(_mm256_cmp_ps(sy, ly, _CMP_GE_OQ), _mm256_cmp_ps(sy, hy, _CMP_LT_OQ)));
        sx = sel8(in, sx, fx8);
        sy = sel8(in, sy, fy);
        const __m256i ix = _mm256_cvttps_epi32(sx), iy = _mm256_cvttps_epi32(sy);
        const V8 ex = _mm256_sub_ps(sx, _mm256_cvtepi32_ps(ix)),
                 ey = _mm256_sub_ps(sy, _mm256_cvtepi32_ps(iy));
        const V8 w[4] = {_mm256_mul_ps(_mm256_sub_ps(one, ex), _mm256_sub_ps(one, ey)),
                         _mm256_mul_ps(ex, _mm256_sub_ps(one, ey)), _mm256_mul_ps(_mm256_sub_ps(one, ex), ey),
                         _mm256_mul_ps(ex, ey)};
        // Slow traces start in the cell or the one before it: the taps come from the rows around.
        const __m256i kx = _mm256_sub_epi32(ix, _mm256_add_epi32(_mm256_set1_epi32(x), lanes));
        const __m256i ky = _mm256_sub_epi32(iy, _mm256_set1_epi32(y));
        const V8 backX = _mm256_castsi256_ps(_mm256_cmpeq_epi32(kx, minusOne));
        const V8 backY = _mm256_castsi256_ps(_mm256_cmpeq_epi32(ky, minusOne));
        const __m256i near = _mm256_and_si256(
            _mm256_or_si256(_mm256_cmpeq_epi32(kx, minusOne), _mm256_cmpeq_epi32(kx, _mm256_setzero_si256())),
            _mm256_or_si256(_mm256_cmpeq_epi32(ky, minusOne),
                            _mm256_cmpeq_epi32(ky, _mm256_setzero_si256())));
        V8 tu[4], tv[4];
        if (_mm256_movemask_ps(_mm256_andnot_ps(_mm256_castsi256_ps(near), _mm256_and_ps(marked, in))) == 0) {
            near_taps8(p.T1, c, W, backX, backY, tu);
            near_taps8(p.T2, c, W, backX, backY, tv);
        } else {
            // The cells fit in 32 bits (check_array_length).
            const __m256i s32 = _mm256_add_epi32(_mm256_mullo_epi32(iy, _mm256_set1_epi32(int(W))), ix);
            alignas(32) std::int64_t s0[8];
            _mm256_store_si256(reinterpret_cast<__m256i*>(s0),
                               _mm256_cvtepi32_epi64(_mm256_castsi256_si128(s32)));
            _mm256_store_si256(reinterpret_cast<__m256i*>(s0 + 4),
                               _mm256_cvtepi32_epi64(_mm256_extracti128_si256(s32, 1)));
            far_taps8(p.T1, s0, W, tu);
            far_taps8(p.T2, s0, W, tv);
        }
        V8 u = bilinear8(w, tu), v = bilinear8(w, tv);
        V8 notOpen;
        const V8 sf = stencil_factor8(p.stencils + c, &notOpen);
        if (any8(notOpen)) {
            u = sel8(notOpen, _mm256_mul_ps(u, sf), u);
            v = sel8(notOpen, _mm256_mul_ps(v, sf), v);
        }
        _mm256_storeu_ps(p.U + c, _mm256_and_ps(marked, sel8(in, u, ld8(p.U + c))));
        _mm256_storeu_ps(p.V + c, _mm256_and_ps(marked, sel8(in, v, ld8(p.V + c))));
    }
    return x;
}

} // namespace

void FluidEngineSimdMP::Diffusion()
{
    const BoundingBox<int> b = mActiveBox;
    if (b.IsEmpty())
        return;
    const std::int64_t W = mGridWidth;
    float *U = mU.get(), *V = mV.get();
    const float *T1 = mTemp1.get(), *T2 = mTemp2.get();
    const std::int32_t* cm = mChangeMap.get();
    const std::uint8_t* stencils = mStencils.get();
    const float cx0 = float(mCanvasBox.x0), cx1 = float(mCanvasBox.x1) + 1.0f;
    const float cy0 = float(mCanvasBox.y0), cy1 = float(mCanvasBox.y1) + 1.0f;
    const bool vec = mVectorized;
    const bool eight = vec && mWideVectors;
    const DiffusionPlanes planes{U, V, T1, T2, cm, stencils, cx0, cx1, cy0, cy1};
    bool interrupted = false;
#pragma omp parallel for schedule(static) reduction(|| : interrupted) if (Worth(b))
    for (int y = b.y0; y <= b.y1; ++y) {
        if (InterruptDue()) {
            interrupted = true;
            continue;
        }
        int x = b.x0;
        if (eight)
            x = diffusion_row8(planes, W, y, x, b.x1);
        if (vec) {
            const V4 one = set1(1.0f), zero = _mm_setzero_ps();
            const V4 lx = set1(cx0), hx = set1(cx1), ly = set1(cy0), hy = set1(cy1);
            const V4 fy = set1(float(y));
            for (; x + 3 <= b.x1; x += 4) {
                const std::int64_t c = y * W + x;
                const V4 marked = marked_mask(cm + c);
                if (!any(marked)) {
                    st(U + c, zero);
                    st(V + c, zero);
                    continue;
                }
                const Traces4 t = traces4(x, ld(T1 + c), ld(T2 + c), fy, lx, hx, ly, hy);
                const V4 sx = t.sx, sy = t.sy, in = t.in;
                const __m128i ix = t.ix, iy = t.iy;
                const V4 ex = _mm_sub_ps(sx, _mm_cvtepi32_ps(ix)), ey = _mm_sub_ps(sy, _mm_cvtepi32_ps(iy));
                const V4 w00 = _mm_mul_ps(_mm_sub_ps(one, ex), _mm_sub_ps(one, ey));
                const V4 w10 = _mm_mul_ps(ex, _mm_sub_ps(one, ey));
                const V4 w01 = _mm_mul_ps(_mm_sub_ps(one, ex), ey);
                const V4 w11 = _mm_mul_ps(ex, ey);
                std::int64_t s0[4];
                s0[0] = std::int64_t(_mm_cvtsi128_si32(iy)) * W + _mm_cvtsi128_si32(ix);
                s0[1] = std::int64_t(_mm_extract_epi32(iy, 1)) * W + _mm_extract_epi32(ix, 1);
                s0[2] = std::int64_t(_mm_extract_epi32(iy, 2)) * W + _mm_extract_epi32(ix, 2);
                s0[3] = std::int64_t(_mm_extract_epi32(iy, 3)) * W + _mm_extract_epi32(ix, 3);
                V4 tu[4], tv[4];
                pair_rows(T1, s0, W, tu);
                pair_rows(T2, s0, W, tv);
                V4 u = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(w01, tu[2]), _mm_mul_ps(w10, tu[1])),
                                             _mm_mul_ps(w00, tu[0])),
                                  _mm_mul_ps(w11, tu[3]));
                V4 v = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(w01, tv[2]), _mm_mul_ps(w10, tv[1])),
                                             _mm_mul_ps(w00, tv[0])),
                                  _mm_mul_ps(w11, tv[3]));
                V4 notOpen;
                const V4 sf = stencil_factor(stencils + c, &notOpen);
                if (any(notOpen)) {
                    u = sel(notOpen, _mm_mul_ps(u, sf), u);
                    v = sel(notOpen, _mm_mul_ps(v, sf), v);
                }
                // Unmarked cells stop; a trace leaving the canvas keeps the cell's velocity.
                st(U + c, _mm_and_ps(marked, sel(in, u, ld(U + c))));
                st(V + c, _mm_and_ps(marked, sel(in, v, ld(V + c))));
            }
        }
        for (; x <= b.x1; ++x) {
            const std::int64_t c = y * W + x;
            if (cm[c] == 0) {
                U[c] = 0.0f;
                V[c] = 0.0f;
                continue;
            }
            const float sx = float(x) - T1[c];
            if (!inside(sx, cx0, cx1))
                continue;
            const float sy = float(y) - T2[c];
            if (!inside(sy, cy0, cy1))
                continue;
            const int ix = int(sx), iy = int(sy);
            const float fx = sx - float(ix), fy = sy - float(iy);
            const float w00 = (1.0f - fx) * (1.0f - fy), w10 = fx * (1.0f - fy);
            const float w01 = (1.0f - fx) * fy, w11 = fx * fy;
            const std::int64_t s = std::int64_t(iy) * W + ix;
            float u = w01 * T1[s + W] + w10 * T1[s + 1] + w00 * T1[s] + w11 * T1[s + W + 1];
            float v = w01 * T2[s + W] + w10 * T2[s + 1] + w00 * T2[s] + w11 * T2[s + W + 1];
            if (stencils[c] != 255) {
                const float sf = float(stencils[c]) * kInv255;
                u = u * sf;
                v = v * sf;
            }
            U[c] = u;
            V[c] = v;
        }
    }
    Interrupted(interrupted);
}

namespace {

struct ProjectPlanes {
    float *U, *V, *T1;
    const float *T2, *flow;
    const std::int32_t* cm;
    const std::uint8_t* stencils;
};

FLUID_AVX2 inline V8 divergence8(const ProjectPlanes& p, std::int64_t c, std::int64_t W)
{
    return _mm256_sub_ps(_mm256_sub_ps(_mm256_add_ps(ld8(p.U + c - 1), ld8(p.V + c - W)), ld8(p.V + c + W)),
                         ld8(p.U + c + 1));
}
FLUID_AVX2 inline V8 around8(const ProjectPlanes& p, std::int64_t n, std::int64_t W, V8 in)
{
    return sel8(_mm256_and_ps(in, marked_mask8(p.cm + n)), divergence8(p, n, W), ld8(p.T2 + n));
}
// (a + 0.25 b) 0.25 in double, lane by lane.
FLUID_AVX2 inline V8 pressure8(V8 a, V8 b)
{
    const __m256d quarter = _mm256_set1_pd(0.25);
    const __m256d alo = _mm256_cvtps_pd(_mm256_castps256_ps128(a)),
                  ahi = _mm256_cvtps_pd(_mm256_extractf128_ps(a, 1));
    const __m256d blo = _mm256_cvtps_pd(_mm256_castps256_ps128(b)),
                  bhi = _mm256_cvtps_pd(_mm256_extractf128_ps(b, 1));
    const __m128 lo =
        _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_add_pd(alo, _mm256_mul_pd(quarter, blo)), quarter));
    const __m128 hi =
        _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_add_pd(ahi, _mm256_mul_pd(quarter, bhi)), quarter));
    return _mm256_set_m128(hi, lo);
}

// The one-cycle pressure of ProjectVelocity's four-cell loop, eight cells at a time, over the cells
// x.. of row y of box b; returns the first cell it left.
FLUID_AVX2 int pressure_row8(const ProjectPlanes& p, std::int64_t W, const BoundingBox<int>& b, int y, int x)
{
    const std::int64_t row = y * W;
    const bool upIn = y > b.y0, downIn = y < b.y1;
    const V8 every = _mm256_castsi256_ps(_mm256_set1_epi32(-1));
    const V8 notFirst = _mm256_castsi256_ps(_mm256_setr_epi32(0, -1, -1, -1, -1, -1, -1, -1));
    const V8 notLast = _mm256_castsi256_ps(_mm256_setr_epi32(-1, -1, -1, -1, -1, -1, -1, 0));
    for (; x + 7 <= b.x1; x += 8) {
        const std::int64_t c = row + x;
        const V8 marked = marked_mask8(p.cm + c);
        if (!any8(marked))
            continue;
        const V8 leftIn = x > b.x0 ? every : notFirst;
        const V8 rightIn = x + 7 < b.x1 ? every : notLast;
        const V8 up = upIn ? around8(p, c - W, W, every) : ld8(p.T2 + c - W);
        const V8 down = downIn ? around8(p, c + W, W, every) : ld8(p.T2 + c + W);
        const V8 n = _mm256_add_ps(
            _mm256_add_ps(_mm256_add_ps(around8(p, c - 1, W, leftIn), around8(p, c + 1, W, rightIn)), up),
            down);
        _mm256_storeu_ps(p.T1 + c, sel8(marked, pressure8(divergence8(p, c, W), n), ld8(p.T1 + c)));
    }
    return x;
}

// What the cells b.x0 - 1 .. b.x1 + 1 of row y give the pressure of the cells around them: their
// divergence where they are marked and in the box, Temp2 elsewhere, into d.
FLUID_AVX2 void neighbour_row8(const ProjectPlanes& p, std::int64_t W, const BoundingBox<int>& b, int y,
                               float* d)
{
    const std::int64_t c0 = y * W + b.x0 - 1;
    const int n = b.x1 - b.x0 + 3;
    if (y < b.y0 || y > b.y1) {
        std::memcpy(d, p.T2 + c0, std::size_t(n) * sizeof(float));
        return;
    }
    d[0] = p.T2[c0];
    d[n - 1] = p.T2[c0 + n - 1];
    int i = 1;
    for (; i + 8 <= n - 1; i += 8) {
        const std::int64_t c = c0 + i;
        _mm256_storeu_ps(d + i, sel8(marked_mask8(p.cm + c), divergence8(p, c, W), ld8(p.T2 + c)));
    }
    for (; i < n - 1; ++i) {
        const std::int64_t c = c0 + i;
        d[i] = p.cm[c] != 0 ? p.U[c - 1] + p.V[c - W] - p.V[c + W] - p.U[c + 1] : p.T2[c];
    }
}

// pressure_row8 with the neighbours' parts from neighbour_row8 of rows y - 1 (up), y (mid) and
// y + 1 (down), so that each divergence is worked out once.
FLUID_AVX2 int pressure_rows8(const ProjectPlanes& p, std::int64_t W, const BoundingBox<int>& b, int y, int x,
                              const float* up, const float* mid, const float* down)
{
    const std::int64_t row = y * W;
    for (; x + 7 <= b.x1; x += 8) {
        const std::int64_t c = row + x;
        const V8 marked = marked_mask8(p.cm + c);
        if (!any8(marked))
            continue;
        // The marked cells' own parts are their divergences.
        const int i = x - b.x0 + 1;
        const V8 n = _mm256_add_ps(
            _mm256_add_ps(_mm256_add_ps(ld8(mid + i - 1), ld8(mid + i + 1)), ld8(up + i)), ld8(down + i));
        _mm256_storeu_ps(p.T1 + c, sel8(marked, pressure8(ld8(mid + i), n), ld8(p.T1 + c)));
    }
    return x;
}

// a - f b in double, lane by lane, f already in double.
FLUID_AVX2 inline V8 less_product8(V8 a, __m256d flo, __m256d fhi, V8 b)
{
    const __m256d alo = _mm256_cvtps_pd(_mm256_castps256_ps128(a)),
                  ahi = _mm256_cvtps_pd(_mm256_extractf128_ps(a, 1));
    const __m256d blo = _mm256_cvtps_pd(_mm256_castps256_ps128(b)),
                  bhi = _mm256_cvtps_pd(_mm256_extractf128_ps(b, 1));
    return _mm256_set_m128(_mm256_cvtpd_ps(_mm256_sub_pd(ahi, _mm256_mul_pd(fhi, bhi))),
                           _mm256_cvtpd_ps(_mm256_sub_pd(alo, _mm256_mul_pd(flo, blo))));
}

// ProjectVelocity's four-cell velocity update, eight cells at a time, over the cells x..x1 of row y;
// raises the row's reach and returns the first cell it left.
FLUID_AVX2 int project_row8(const ProjectPlanes& p, std::int64_t W, int y, int x, int x1, float force,
                            float traceForce, float* rowX, float* rowY)
{
    const std::int64_t row = y * W;
    const __m256d cd = _mm256_set1_pd(double(force));
    const V8 tf = set8(traceForce), signBit = set8(-0.0f);
    V8 top = _mm256_setzero_ps(), side = _mm256_setzero_ps();
    for (; x + 7 <= x1; x += 8) {
        const std::int64_t c = row + x;
        const V8 marked = marked_mask8(p.cm + c);
        V8 f = ld8(p.flow + c);
        V8 notOpen;
        const V8 sf = stencil_factor8(p.stencils + c, &notOpen);
        f = sel8(notOpen, _mm256_mul_ps(f, sf), f);
        const __m256d flo = _mm256_mul_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(f)), cd);
        const __m256d fhi = _mm256_mul_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(f, 1)), cd);
        const V8 newU =
            less_product8(ld8(p.U + c), flo, fhi, _mm256_sub_ps(ld8(p.T1 + c + 1), ld8(p.T1 + c - 1)));
        const V8 newV =
            less_product8(ld8(p.V + c), flo, fhi, _mm256_sub_ps(ld8(p.T1 + c + W), ld8(p.T1 + c - W)));
        _mm256_storeu_ps(p.U + c, sel8(marked, newU, ld8(p.U + c)));
        _mm256_storeu_ps(p.V + c, sel8(marked, newV, ld8(p.V + c)));
        // NaN lanes do not raise the maximum: they are held in place.
        top = _mm256_max_ps(_mm256_and_ps(_mm256_andnot_ps(signBit, _mm256_mul_ps(newV, tf)), marked), top);
        side = _mm256_max_ps(_mm256_and_ps(_mm256_andnot_ps(signBit, _mm256_mul_ps(newU, tf)), marked), side);
    }
    alignas(32) float lanes[8], sides[8];
    _mm256_store_ps(lanes, top);
    _mm256_store_ps(sides, side);
    for (int l = 0; l < 8; ++l) {
        *rowY = vmax(lanes[l], *rowY);
        *rowX = vmax(sides[l], *rowX);
    }
    return x;
}

} // namespace

void FluidEngineSimdMP::ProjectVelocity()
{
    const FluidParams& p = *mpParams;
    const int N = p.projectCycles;
    const BoundingBox<int> b = mActiveBox;
    if (N < 1 || b.IsEmpty())
        return;
    const std::int64_t W = mGridWidth;
    float *U = mU.get(), *V = mV.get(), *T1 = mTemp1.get(), *T2 = mTemp2.get();
    const float* flow = mFlow.get();
    const std::int32_t* cm = mChangeMap.get();
    const std::uint8_t* stencils = mStencils.get();
    const bool vec = mVectorized;
    const bool eight = vec && mWideVectors;
    const ProjectPlanes planes{U, V, T1, T2, flow, cm, stencils};
    bool interrupted = false;

    const int rows = b.y1 - b.y0 + 1;
    const int team = Worth(b) ? std::max(1, omp_get_max_threads()) : 1;
    // One pressure cycle on bands of at least four rows runs with the velocity update, row by row.
    const bool fused = N == 1 && rows >= 4 * team;
    // The divergence of a cell and of its four neighbours straight from U and V, so that the
    // pressure needs no pass of its own; a neighbour outside the marked box keeps Temp2.
    const auto divergence = [&](std::int64_t c) __attribute__((always_inline))
    {
        return U[c - 1] + V[c - W] - V[c + W] - U[c + 1];
    };
    const auto div4 = [&](std::int64_t c) __attribute__((always_inline))
    {
        return _mm_sub_ps(_mm_sub_ps(_mm_add_ps(ld(U + c - 1), ld(V + c - W)), ld(V + c + W)), ld(U + c + 1));
    };
    // parts: the neighbour rows y - 1, y, y + 1 from neighbour_row8, or null.
    const auto pressureRow = [&](int y, const float* const* parts) __attribute__((always_inline))
    {
        const std::int64_t row = y * W;
        const bool upIn = y > b.y0, downIn = y < b.y1;
        int x = b.x0;
        if (eight && parts)
            x = pressure_rows8(planes, W, b, y, x, parts[0], parts[1], parts[2]);
        else if (eight)
            x = pressure_row8(planes, W, b, y, x);
        if (vec) {
            const __m128d quarter = _mm_set1_pd(0.25);
            const V4 every = _mm_castsi128_ps(_mm_set1_epi32(-1));
            for (; x + 3 <= b.x1; x += 4) {
                const std::int64_t c = row + x;
                const V4 marked = marked_mask(cm + c);
                if (!any(marked))
                    continue;
                const V4 leftIn = x > b.x0 ? every : _mm_castsi128_ps(_mm_setr_epi32(0, -1, -1, -1));
                const V4 rightIn = x + 3 < b.x1 ? every : _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
                const auto around = [&](std::int64_t n, V4 in) __attribute__((always_inline))
                {
                    return sel(_mm_and_ps(in, marked_mask(cm + n)), div4(n), ld(T2 + n));
                };
                // Rows outside the box are not even read: the grid may end there.
                const V4 up = upIn ? around(c - W, every) : ld(T2 + c - W);
                const V4 down = downIn ? around(c + W, every) : ld(T2 + c + W);
                const V4 n = _mm_add_ps(
                    _mm_add_ps(_mm_add_ps(around(c - 1, leftIn), around(c + 1, rightIn)), up), down);
                const D2 dd = wide(div4(c)), dn = wide(n);
                D2 r;
                r.lo = _mm_mul_pd(_mm_add_pd(dd.lo, _mm_mul_pd(quarter, dn.lo)), quarter);
                r.hi = _mm_mul_pd(_mm_add_pd(dd.hi, _mm_mul_pd(quarter, dn.hi)), quarter);
                st(T1 + c, sel(marked, narrow(r), ld(T1 + c)));
            }
        }
        for (; x <= b.x1; ++x) {
            const std::int64_t c = row + x;
            if (cm[c] == 0)
                continue;
            const auto around = [&](std::int64_t nb, bool in) {
                return in && cm[nb] != 0 ? divergence(nb) : T2[nb];
            };
            const float n = around(c - 1, x > b.x0) + around(c + 1, x < b.x1) + around(c - W, upIn) +
                            around(c + W, downIn);
            T1[c] = float((double(divergence(c)) + 0.25 * double(n)) * 0.25);
        }
    };
    if (N == 1 && !fused) {
#pragma omp parallel for schedule(static) reduction(|| : interrupted) if (Worth(b))
        for (int y = b.y0; y <= b.y1; ++y) {
            if (InterruptDue()) {
                interrupted = true;
                continue;
            }
            pressureRow(y, nullptr);
        }
    }
    if (N != 1) {
#pragma omp parallel for schedule(static) reduction(|| : interrupted) if (Worth(b))
        for (int y = b.y0; y <= b.y1; ++y) {
            if (InterruptDue()) {
                interrupted = true;
                continue;
            }
            const std::int64_t row = y * W;
            int x = b.x0;
            if (vec) {
                for (; x + 3 <= b.x1; x += 4) {
                    const std::int64_t c = row + x;
                    const V4 marked = marked_mask(cm + c);
                    const V4 d = _mm_sub_ps(
                        _mm_sub_ps(_mm_add_ps(ld(U + c - 1), ld(V + c - W)), ld(V + c + W)), ld(U + c + 1));
                    st(T2 + c, sel(marked, d, ld(T2 + c)));
                    if (N != 1)
                        st(T1 + c, sel(marked, _mm_setzero_ps(), ld(T1 + c)));
                }
            }
            for (; x <= b.x1; ++x) {
                const std::int64_t c = row + x;
                if (cm[c] == 0)
                    continue;
                T2[c] = U[c - 1] + V[c - W] - V[c + W] - U[c + 1];
                if (N != 1)
                    T1[c] = 0.0f;
            }
        }
        if (Interrupted(interrupted))
            return;

        for (int sweep = 0; sweep < 2 * N && !interrupted; ++sweep) {
            for (int y = b.y0; y <= b.y1; ++y) {
                if (InterruptDue()) {
                    interrupted = true;
                    break;
                }
                for (int x = b.x0; x <= b.x1; ++x) {
                    const std::int64_t c = y * W + x;
                    if (cm[c] != 0)
                        T1[c] = (T1[c - 1] + T1[c + 1] + T2[c] + T1[c - W] + T1[c + W]) * 0.25f;
                }
            }
        }
    }
    if (Interrupted(interrupted))
        return;

    const float force = p.projectForce * 0.5f;
    // The transport that follows traces back by these velocities; how far up or down they reach
    // comes along.
    const float traceForce = p.force;
    // The new velocity of row y, and its reach.
    const auto updateRow = [&](int y, float& rowX, float& rowY) __attribute__((always_inline))
    {
        const std::int64_t row = y * W;
        int x = b.x0;
        if (eight)
            x = project_row8(planes, W, y, x, b.x1, force, traceForce, &rowX, &rowY);
        if (vec) {
            const __m128d cd = _mm_set1_pd(double(force));
            const V4 tf = set1(traceForce), signBit = set1(-0.0f);
            V4 top = _mm_setzero_ps(), side = _mm_setzero_ps();
            for (; x + 3 <= b.x1; x += 4) {
                const std::int64_t c = row + x;
                const V4 marked = marked_mask(cm + c);
                V4 f = ld(flow + c);
                V4 notOpen;
                const V4 sf = stencil_factor(stencils + c, &notOpen);
                f = sel(notOpen, _mm_mul_ps(f, sf), f);
                const D2 fd = wide(f);
                const D2 fc = {_mm_mul_pd(fd.lo, cd), _mm_mul_pd(fd.hi, cd)};
                const D2 dx = wide(_mm_sub_ps(ld(T1 + c + 1), ld(T1 + c - 1)));
                const D2 dy = wide(_mm_sub_ps(ld(T1 + c + W), ld(T1 + c - W)));
                const D2 u = wide(ld(U + c)), v = wide(ld(V + c));
                const D2 nu = {_mm_sub_pd(u.lo, _mm_mul_pd(fc.lo, dx.lo)),
                               _mm_sub_pd(u.hi, _mm_mul_pd(fc.hi, dx.hi))};
                const D2 nv = {_mm_sub_pd(v.lo, _mm_mul_pd(fc.lo, dy.lo)),
                               _mm_sub_pd(v.hi, _mm_mul_pd(fc.hi, dy.hi))};
                const V4 newU = narrow(nu), newV = narrow(nv);
                st(U + c, sel(marked, newU, ld(U + c)));
                st(V + c, sel(marked, newV, ld(V + c)));
                // NaN lanes do not raise the maximum: they are held in place.
                top = _mm_max_ps(_mm_and_ps(_mm_andnot_ps(signBit, _mm_mul_ps(newV, tf)), marked), top);
                side = _mm_max_ps(_mm_and_ps(_mm_andnot_ps(signBit, _mm_mul_ps(newU, tf)), marked), side);
            }
            float lanes[4], sides[4];
            _mm_storeu_ps(lanes, top);
            _mm_storeu_ps(sides, side);
            for (int l = 0; l < 4; ++l) {
                rowY = vmax(lanes[l], rowY);
                rowX = vmax(sides[l], rowX);
            }
        }
        for (; x <= b.x1; ++x) {
            const std::int64_t c = row + x;
            if (cm[c] == 0)
                continue;
            float f = flow[c];
            if (stencils[c] != 255)
                f = f * (float(stencils[c]) * kInv255);
            const double fc = double(f) * double(force);
            U[c] = float(double(U[c]) - fc * double(T1[c + 1] - T1[c - 1]));
            V[c] = float(double(V[c]) - fc * double(T1[c + W] - T1[c - W]));
            rowY = vmax(std::fabs(V[c] * traceForce), rowY);
            rowX = vmax(std::fabs(U[c] * traceForce), rowX);
        }
    };
    PrepareRowReach();
    float maxDx = 0.0f, maxDy = 0.0f;
    if (fused) {
        std::atomic<bool> stopped{false};
#pragma omp parallel num_threads(team) reduction(max : maxDx, maxDy)
        {
            const int n = omp_get_num_threads(), t = omp_get_thread_num();
            const int r0 = b.y0 + int(std::int64_t(rows) * t / n);
            const int r1 = b.y0 + int(std::int64_t(rows) * (t + 1) / n) - 1;
            bool stop = false;
            for (const int y : {r0, r0 + 1, r1 - 1, r1}) {
                if (InterruptDue()) {
                    stop = true;
                    break;
                }
                pressureRow(y, nullptr);
            }
            if (stop)
                stopped.store(true);
#pragma omp barrier
            stop = stop || stopped.load();
            const auto finish = [&](int y) {
                float rowX = 0.0f, rowY = 0.0f;
                updateRow(y, rowX, rowY);
                NoteRowReach(y, rowX, rowY);
                maxDx = vmax(rowX, maxDx);
                maxDy = vmax(rowY, maxDy);
            };
            // The neighbour parts of three rows in turn; a row's part is worked out before the
            // update of the row above it changes the velocity it reads.
            const std::size_t span = std::size_t(b.x1 - b.x0 + 3);
            std::vector<float> ring(eight ? 3 * span : 0);
            const auto part = [&](int y) { return ring.data() + std::size_t(y % 3) * span; };
            if (eight && !stop)
                for (int y = r0 + 1; y <= std::min(r0 + 2, r1 - 1); ++y)
                    neighbour_row8(planes, W, b, y, part(y));
            for (int y = r0 + 2; y <= r1 - 2 && !stop; ++y) {
                if (InterruptDue()) {
                    stop = true;
                    break;
                }
                if (eight) {
                    neighbour_row8(planes, W, b, y + 1, part(y + 1));
                    const float* const parts[3] = {part(y - 1), part(y), part(y + 1)};
                    pressureRow(y, parts);
                } else {
                    pressureRow(y, nullptr);
                }
                finish(y - 2);
            }
            if (stop)
                stopped.store(true);
            else
                for (int y = r1 - 3; y <= r1; ++y)
                    finish(y);
        }
        interrupted = stopped.load();
    } else
#pragma omp parallel for schedule(static) reduction(||                                                       \
                                                    : interrupted) reduction(max                             \
                                                                             : maxDx, maxDy) if (Worth(b))
        for (int y = b.y0; y <= b.y1; ++y) {
            if (InterruptDue()) {
                interrupted = true;
                continue;
            }
            float rowX = 0.0f, rowY = 0.0f;
            updateRow(y, rowX, rowY);
            NoteRowReach(y, rowX, rowY);
            maxDx = vmax(rowX, maxDx);
            maxDy = vmax(rowY, maxDy);
        }
    if (Interrupted(interrupted))
        return;
    mMaxTraceX = maxDx;
    mMaxTraceY = maxDy;
    mTraceReachKnown = true;
}

namespace {

// What the traces of an asker row need.
struct TraceArgs {
    const float *U, *V;
    const std::int32_t* cm;
    std::int64_t W;
    float force, cx0, cx1, cy0, cy1;
    int x0, x1;
};

// The back-traces of the eight cells x..x + 7 of row fy from their velocities U and V (at the first
// of them) times f: where each starts (its own cell where it leaves the canvas lx..hx, ly..hy), whether
// it stays inside, and the cell it starts in.
struct Traces8 {
    __m256 sx, sy, in;
    __m256i ix, iy;
};
FLUID_AVX2 inline Traces8 traces8(const float* U, const float* V, int x, __m256 fy, __m256 f, __m256 lx,
                                  __m256 hx, __m256 ly, __m256 hy)
{
    const __m256 fx8 = _mm256_add_ps(_mm256_set1_ps(float(x)),
                                     _mm256_setr_ps(0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f));
    const __m256 sx = _mm256_sub_ps(fx8, _mm256_mul_ps(_mm256_loadu_ps(U), f));
    const __m256 sy = _mm256_sub_ps(fy, _mm256_mul_ps(_mm256_loadu_ps(V), f));
    Traces8 t;
    t.in = _mm256_and_ps(_mm256_and_ps(_mm256_cmp_ps(sx, lx, _CMP_GE_OQ), _mm256_cmp_ps(sx, hx, _CMP_LT_OQ)),
                         _mm256_and_ps(_mm256_cmp_ps(sy, ly, _CMP_GE_OQ), _mm256_cmp_ps(sy, hy, _CMP_LT_OQ)));
    t.sx = _mm256_blendv_ps(fx8, sx, t.in);
    t.sy = _mm256_blendv_ps(fy, sy, t.in);
    t.ix = _mm256_cvttps_epi32(t.sx);
    t.iy = _mm256_cvttps_epi32(t.sy);
    return t;
}

// What the scattered demands of a band add to.
struct ScatterSums {
    const float *dA, *mass;
    float *T1, *T2;
    const std::int32_t* cm;
    int r0, r1; // the band's source rows

    // Weight w of source s in row sy: nothing for a source outside the band or unmarked.
    void Add(std::int64_t s, int sy, float w) const
    {
        if (sy < r0 || sy > r1 || cm[s] == 0)
            return;
        T1[s] += w * dA[s];
        T2[s] += w * mass[s];
    }

    // The marked lanes m of N askers one by one, with every check: a trace that left the canvas
    // (not in inside) asks its own cell for everything.
    template <int N>
    void AddLanes(std::int64_t W, int m, int inside, const std::int32_t* ix, const std::int32_t* iy,
                  const float (&w)[4][N]) const
    {
        for (int l = 0; l < N; ++l) {
            if (!(m & (1 << l)))
                continue;
            const std::int64_t s = std::int64_t(iy[l]) * W + ix[l];
            if (!(inside & (1 << l))) {
                Add(s, iy[l], 1.0f);
                continue;
            }
            Add(s, iy[l], w[0][l]);
            Add(s + 1, iy[l], w[1][l]);
            Add(s + W, iy[l] + 1, w[2][l]);
            Add(s + W + 1, iy[l] + 1, w[3][l]);
        }
    }
};

// Four fields (from `field` on) of the records off cells after lane[l], the records of eight lanes
// l: f[k] holds field field + k of every lane.
__attribute__((target("avx2"))) inline void load_fields8(const float* const* lane, std::int64_t off,
                                                         int field, __m256* f)
{
    const std::int64_t at = 8 * off + field;
    __m256 m[4];
#pragma GCC unroll 4
    for (int l = 0; l < 4; ++l)
        m[l] = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(lane[l] + at)),
                                    _mm_loadu_ps(lane[l + 4] + at), 1);
    const __m256 m0 = m[0], m1 = m[1], m2 = m[2], m3 = m[3];
    const __m256 t0 = _mm256_unpacklo_ps(m0, m1), t1 = _mm256_unpackhi_ps(m0, m1);
    const __m256 t2 = _mm256_unpacklo_ps(m2, m3), t3 = _mm256_unpackhi_ps(m2, m3);
    f[0] = _mm256_shuffle_ps(t0, t2, 0x44);
    f[1] = _mm256_shuffle_ps(t0, t2, 0xEE);
    f[2] = _mm256_shuffle_ps(t1, t3, 0x44);
    f[3] = _mm256_shuffle_ps(t1, t3, 0xEE);
}

// Records of eight cells from eight planes of eight cells: record l holds lane l of each plane.
__attribute__((target("avx2"))) inline void store_records8(float* out, const __m256* f, bool stream)
{
    const __m256 t0 = _mm256_unpacklo_ps(f[0], f[1]), t1 = _mm256_unpackhi_ps(f[0], f[1]);
    const __m256 t2 = _mm256_unpacklo_ps(f[2], f[3]), t3 = _mm256_unpackhi_ps(f[2], f[3]);
    const __m256 t4 = _mm256_unpacklo_ps(f[4], f[5]), t5 = _mm256_unpackhi_ps(f[4], f[5]);
    const __m256 t6 = _mm256_unpacklo_ps(f[6], f[7]), t7 = _mm256_unpackhi_ps(f[6], f[7]);
    const __m256 u0 = _mm256_shuffle_ps(t0, t2, 0x44), u1 = _mm256_shuffle_ps(t0, t2, 0xEE);
    const __m256 u2 = _mm256_shuffle_ps(t1, t3, 0x44), u3 = _mm256_shuffle_ps(t1, t3, 0xEE);
    const __m256 u4 = _mm256_shuffle_ps(t4, t6, 0x44), u5 = _mm256_shuffle_ps(t4, t6, 0xEE);
    const __m256 u6 = _mm256_shuffle_ps(t5, t7, 0x44), u7 = _mm256_shuffle_ps(t5, t7, 0xEE);
    const __m256 r[8] = {_mm256_permute2f128_ps(u0, u4, 0x20), _mm256_permute2f128_ps(u1, u5, 0x20),
                         _mm256_permute2f128_ps(u2, u6, 0x20), _mm256_permute2f128_ps(u3, u7, 0x20),
                         _mm256_permute2f128_ps(u0, u4, 0x31), _mm256_permute2f128_ps(u1, u5, 0x31),
                         _mm256_permute2f128_ps(u2, u6, 0x31), _mm256_permute2f128_ps(u3, u7, 0x31)};
    // Large snapshots go past the caches: the pulls come back to them only after the whole box.
#pragma GCC unroll 8
    for (int l = 0; l < 8; ++l) {
        if (stream)
            _mm256_stream_ps(out + 8 * l, r[l]);
        else
            _mm256_storeu_ps(out + 8 * l, r[l]);
    }
}

// The records of cells x0..x1 of one row: A, Mass and S (zero where unmarked, as a pull takes them),
// T1, T2, R, G, B. Before the demands (fresh), T1 and T2 are zero where marked, to add up to.
__attribute__((target("avx2"))) void write_records(float* rec, const float* const* planes,
                                                   const std::int32_t* cm, std::int64_t c0, int n,
                                                   bool stream, bool fresh = false)
{
    int i = 0;
    for (; i + 7 < n; i += 8) {
        const std::int64_t c = c0 + i;
        const __m256 marked = marked_mask8(cm + c);
        // Where every cell is marked, fresh sums need nothing of the planes.
        const bool allFresh = fresh && _mm256_movemask_ps(marked) == 0xff;
        __m256 f[8];
#pragma GCC unroll 8
        for (int k = 0; k < 8; ++k) {
            if (fresh && (k == 3 || k == 4))
                f[k] =
                    allFresh ? _mm256_setzero_ps() : _mm256_andnot_ps(marked, _mm256_loadu_ps(planes[k] + c));
            else
                f[k] = _mm256_loadu_ps(planes[k] + c);
            if (k < 3)
                f[k] = _mm256_and_ps(marked, f[k]);
        }
        store_records8(rec + 8 * c, f, stream);
    }
    for (; i < n; ++i) {
        const std::int64_t c = c0 + i;
        for (int k = 0; k < 8; ++k) {
            const bool zero = cm[c] == 0 ? k < 3 : fresh && (k == 3 || k == 4);
            rec[8 * c + k] = zero ? 0.0f : planes[k][c];
        }
    }
    if (stream)
        _mm_sfence();
}

// The demand sums of a band kept in the snapshot records: a source's amounts (A, Mass) and sums
// (T1, T2) are pairs of its record, so one source is one pair of adds. An unmarked source's record
// holds no amounts, and adding a zero amount leaves a sum of non-negative terms as it was, so
// the amounts themselves tell which sums to add to.
struct RecordSums {
    float* rec;
    int r0, r1, x0, x1; // the band's source rows, the box's columns

    // Pairs start at any float: loads and stores of eight unaligned bytes.
    FLUID_AVX2 static __m128 pair(const float* p)
    {
        return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
    }
    FLUID_AVX2 static void store(float* p, __m128 v)
    {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_castps_si128(v));
    }
    FLUID_AVX2 static __m128 added(__m128 sums, __m128 amounts, float w)
    {
        const __m128 n = _mm_add_ps(sums, _mm_mul_ps(_mm_set1_ps(w), amounts));
        return _mm_blendv_ps(sums, n, _mm_cmpneq_ps(amounts, _mm_setzero_ps()));
    }
    // Weight w of source s at column sx of row sy: nothing for a source outside the band or the box.
    FLUID_AVX2 void Add(std::int64_t s, int sx, int sy, float w) const
    {
        if (sy < r0 || sy > r1 || sx < x0 || sx > x1)
            return;
        float* r = rec + 8 * s;
        store(r + 3, added(pair(r + 3), pair(r), w));
    }
    template <int N>
    FLUID_AVX2 void AddLanes(std::int64_t W, int m, int inside, const std::int32_t* ix,
                             const std::int32_t* iy, const float (&w)[4][N]) const
    {
        for (int l = 0; l < N; ++l) {
            if (!(m & (1 << l)))
                continue;
            const std::int64_t s = std::int64_t(iy[l]) * W + ix[l];
            if (!(inside & (1 << l))) {
                Add(s, ix[l], iy[l], 1.0f);
                continue;
            }
            Add(s, ix[l], iy[l], w[0][l]);
            Add(s + 1, ix[l] + 1, iy[l], w[1][l]);
            Add(s + W, ix[l], iy[l] + 1, w[2][l]);
            Add(s + W + 1, ix[l] + 1, iy[l] + 1, w[3][l]);
        }
    }
};

// The scatter of asker row y into the records of source rows r0..r1, eight askers at a time, then
// the row's end cell by cell: the same adds in the same order as the four-cell and cell loops.
FLUID_AVX2 void scatter_records_row(const TraceArgs& a, const RecordSums& d, int y)
{
    const std::int64_t W = a.W, row = std::int64_t(y) * W;
    float* rec = d.rec;
    const int r0 = d.r0, r1 = d.r1;
    struct Source {
        __m128 am, t;
    };
    const auto source = [&](std::int64_t c) __attribute__((always_inline))
    {
        return Source{RecordSums::pair(rec + 8 * c), RecordSums::pair(rec + 8 * c + 3)};
    };
    const auto keep = [&](const Source& v, std::int64_t c) __attribute__((always_inline))
    {
        RecordSums::store(rec + 8 * c + 3, v.t);
    };
    const auto add = [](Source & v, float w) __attribute__((always_inline))
    {
        v.t = RecordSums::added(v.t, v.am, w);
    };
    // The right-hand sources of the last asker, not stored yet: the next asker's left-hand ones
    // most of the time.
    std::int64_t cs = -1;
    Source ct{}, cb{};
    const auto flush = [&]() __attribute__((always_inline))
    {
        if (cs >= 0) {
            keep(ct, cs);
            keep(cb, cs + W);
            cs = -1;
        }
    };
    const __m256 one = _mm256_set1_ps(1.0f), f = _mm256_set1_ps(a.force);
    const __m256 lx = _mm256_set1_ps(a.cx0), hx = _mm256_set1_ps(a.cx1), ly = _mm256_set1_ps(a.cy0),
                 hy = _mm256_set1_ps(a.cy1);
    const __m256 fy = _mm256_set1_ps(float(y));
    const __m256i lowRow = _mm256_set1_epi32(r0 - 2), highRow = _mm256_set1_epi32(r1 + 1);
    const __m256i firstRow = _mm256_set1_epi32(r0 - 1), lastRow = _mm256_set1_epi32(r1);
    const __m256i firstCol = _mm256_set1_epi32(a.x0 - 1), lastCol = _mm256_set1_epi32(a.x1);
    int x = a.x0;
    for (; x + 7 <= a.x1; x += 8) {
        const std::int64_t c = row + x;
        const int m = _mm256_movemask_ps(marked_mask8(a.cm + c));
        if (m == 0)
            continue;
        const Traces8 t = traces8(a.U + c, a.V + c, x, fy, f, lx, hx, ly, hy);
        const __m256i ix = t.ix, iy = t.iy;
        const __m256i reaches =
            _mm256_and_si256(_mm256_cmpgt_epi32(iy, lowRow), _mm256_cmpgt_epi32(highRow, iy));
        if ((_mm256_movemask_ps(_mm256_castsi256_ps(reaches)) & m) == 0)
            continue;
        const __m256 ex = _mm256_sub_ps(t.sx, _mm256_cvtepi32_ps(ix)),
                     ey = _mm256_sub_ps(t.sy, _mm256_cvtepi32_ps(iy));
        alignas(32) float w[4][8];
        _mm256_store_ps(
            w[0], _mm256_blendv_ps(one, _mm256_mul_ps(_mm256_sub_ps(one, ex), _mm256_sub_ps(one, ey)), t.in));
        _mm256_store_ps(w[1], _mm256_mul_ps(ex, _mm256_sub_ps(one, ey)));
        _mm256_store_ps(w[2], _mm256_mul_ps(_mm256_sub_ps(one, ex), ey));
        _mm256_store_ps(w[3], _mm256_mul_ps(ex, ey));
        alignas(32) std::int32_t lx8[8], ly8[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(lx8), ix);
        _mm256_store_si256(reinterpret_cast<__m256i*>(ly8), iy);
        const int inside = _mm256_movemask_ps(t.in);
        const __m256i within = _mm256_and_si256(
            _mm256_and_si256(_mm256_cmpgt_epi32(iy, firstRow), _mm256_cmpgt_epi32(lastRow, iy)),
            _mm256_and_si256(_mm256_cmpgt_epi32(ix, firstCol), _mm256_cmpgt_epi32(lastCol, ix)));
        if ((m & ~(inside & _mm256_movemask_ps(_mm256_castsi256_ps(within)))) == 0) {
            for (int l = 0; l < 8; ++l) {
                if (!(m & (1 << l)))
                    continue;
                const std::int64_t s = std::int64_t(ly8[l]) * W + lx8[l];
                Source t0, b0;
                if (s == cs) {
                    t0 = ct;
                    b0 = cb;
                } else {
                    flush();
                    t0 = source(s);
                    b0 = source(s + W);
                }
                ct = source(s + 1);
                cb = source(s + W + 1);
                add(t0, w[0][l]);
                keep(t0, s);
                add(ct, w[1][l]);
                add(b0, w[2][l]);
                keep(b0, s + W);
                add(cb, w[3][l]);
                cs = s + 1;
            }
            continue;
        }
        flush();
        d.AddLanes(W, m, inside, lx8, ly8, w);
    }
    flush();
    for (; x <= a.x1; ++x) {
        const std::int64_t c = row + x;
        if (a.cm[c] == 0)
            continue;
        const Trace t = trace_at(x, y, a.U[c] * a.force, a.V[c] * a.force, W, a.cx0, a.cx1, a.cy0, a.cy1);
        if (t.held) {
            d.Add(c, x, y, 1.0f);
            continue;
        }
        const int sx = int(t.s00 - std::int64_t(t.iy) * W);
        d.Add(t.s00, sx, t.iy, t.w00);
        d.Add(t.s00 + 1, sx + 1, t.iy, t.w10);
        d.Add(t.s00 + W, sx, t.iy + 1, t.w01);
        d.Add(t.s00 + W + 1, sx + 1, t.iy + 1, t.w11);
    }
}

// The demand sums of cells c0.. of one row turned into their ratios, in the records and in T1, T2.
// An unmarked cell's record holds what T1 and T2 hold, so every cell can be written back.
FLUID_AVX2 void records_to_ratios(float* rec, float* T1, float* T2, const std::int32_t* cm, std::int64_t c0,
                                  int n)
{
    const __m256 zero = _mm256_setzero_ps();
    int i = 0;
    for (; i + 7 < n; i += 8) {
        const std::int64_t c = c0 + i;
        const float* r0 = rec + 8 * c;
        const float* const lanes[8] = {r0, r0 + 8, r0 + 16, r0 + 24, r0 + 32, r0 + 40, r0 + 48, r0 + 56};
        // A, Mass, S, T1 and T2, R, G, B of the eight records.
        __m256 f[8];
        load_fields8(lanes, 0, 0, f);
        load_fields8(lanes, 0, 4, f + 4);
        const __m256 marked = marked_mask8(cm + c);
        const __m256 t1 = f[3], t2 = f[4];
        const __m256 q1 = _mm256_blendv_ps(
            t1, _mm256_blendv_ps(t1, _mm256_div_ps(f[0], t1), _mm256_cmp_ps(t1, zero, _CMP_GT_OQ)), marked);
        const __m256 q2 = _mm256_blendv_ps(
            t2, _mm256_blendv_ps(t2, _mm256_div_ps(f[1], t2), _mm256_cmp_ps(t2, zero, _CMP_GT_OQ)), marked);
        _mm256_storeu_ps(T1 + c, q1);
        _mm256_storeu_ps(T2 + c, q2);
        // Pairs (T1, T2) of cells 0, 1, 4, 5 and 2, 3, 6, 7.
        const __m256 lo = _mm256_unpacklo_ps(q1, q2), hi = _mm256_unpackhi_ps(q1, q2);
        const __m128 l0 = _mm256_castps256_ps128(lo), l1 = _mm256_extractf128_ps(lo, 1);
        const __m128 h0 = _mm256_castps256_ps128(hi), h1 = _mm256_extractf128_ps(hi, 1);
        float* r = rec + 8 * c + 3;
        RecordSums::store(r, l0);
        RecordSums::store(r + 8, _mm_movehl_ps(l0, l0));
        RecordSums::store(r + 16, h0);
        RecordSums::store(r + 24, _mm_movehl_ps(h0, h0));
        RecordSums::store(r + 32, l1);
        RecordSums::store(r + 40, _mm_movehl_ps(l1, l1));
        RecordSums::store(r + 48, h1);
        RecordSums::store(r + 56, _mm_movehl_ps(h1, h1));
    }
    const __m128 zero4 = _mm_setzero_ps();
    for (; i < n; ++i) {
        const std::int64_t c = c0 + i;
        if (cm[c] == 0)
            continue;
        float* r = rec + 8 * c;
        const __m128 t = RecordSums::pair(r + 3), am = RecordSums::pair(r);
        const __m128 q = _mm_blendv_ps(t, _mm_div_ps(am, t), _mm_cmpgt_ps(t, zero4));
        RecordSums::store(r + 3, q);
        T1[c] = _mm_cvtss_f32(q);
        T2[c] = _mm_cvtss_f32(_mm_movehdup_ps(q));
    }
}

} // namespace

template <> void FluidEngineSimdMP::AddVectDensity_Impl<1>()
{
    const BoundingBox<int> b = mActiveBox;
    if (b.IsEmpty())
        return;
    const std::int64_t W = mGridWidth;
    const float force = mpParams->force;
    const float *U = mU.get(), *V = mV.get(), *dA = mDensA.get(), *mass = mMass.get();
    float *T1 = mTemp1.get(), *T2 = mTemp2.get();
    const std::int32_t* cm = mChangeMap.get();
    const bool vec = mVectorized;
    // The projection usually tells how far the traces reach; otherwise one look at V.
    float maxDx = mMaxTraceX, maxDy = mMaxTraceY;
    if (!mTraceReachKnown) {
        PrepareRowReach();
        maxDx = maxDy = 0.0f;
#pragma omp parallel for schedule(static) reduction(max : maxDx, maxDy) if (Worth(b))
        for (int y = b.y0; y <= b.y1; ++y) {
            const std::int64_t row = y * W;
            int x = b.x0;
            float rowX = 0.0f, rowY = 0.0f;
            if (vec) {
                const V4 f = set1(force);
                const V4 signBit = set1(-0.0f);
                V4 top = _mm_setzero_ps(), side = _mm_setzero_ps();
                for (; x + 3 <= b.x1; x += 4) {
                    const std::int64_t c = row + x;
                    const V4 marked = marked_mask(cm + c);
                    if (!any(marked))
                        continue;
                    const V4 dx = _mm_mul_ps(ld(U + c), f), dy = _mm_mul_ps(ld(V + c), f);
                    // NaN lanes do not raise the maximum: they are held in place.
                    top = _mm_max_ps(_mm_and_ps(_mm_andnot_ps(signBit, dy), marked), top);
                    side = _mm_max_ps(_mm_and_ps(_mm_andnot_ps(signBit, dx), marked), side);
                }
                float lanes[4], sides[4];
                _mm_storeu_ps(lanes, top);
                _mm_storeu_ps(sides, side);
                for (int l = 0; l < 4; ++l) {
                    rowY = vmax(lanes[l], rowY);
                    rowX = vmax(sides[l], rowX);
                }
            }
            for (; x <= b.x1; ++x) {
                const std::int64_t c = row + x;
                if (cm[c] == 0)
                    continue;
                rowY = vmax(std::fabs(V[c] * force), rowY);
                rowX = vmax(std::fabs(U[c] * force), rowX);
            }
            NoteRowReach(y, rowX, rowY);
            maxDx = vmax(rowX, maxDx);
            maxDy = vmax(rowY, maxDy);
        }
    }
    mTraceReachKnown = false;
    mMaxTraceX = maxDx;
    mMaxTraceY = maxDy;
    // The demand sums: each source adds its askers in row order; the traces come from U and V, which
    // nothing here writes, so bands may read each other's rows. Bands of source rows run in
    // parallel; each band walks the asking rows that can reach it, in the same order.
    const float cx0 = float(mCanvasBox.x0), cx1 = float(mCanvasBox.x1) + 1.0f;
    const float cy0 = float(mCanvasBox.y0), cy1 = float(mCanvasBox.y1) + 1.0f;
    const int rows = b.y1 - b.y0 + 1;
    const bool banded = maxDy < 64.0f;
    const int reach = banded ? int(maxDy) + 2 : rows;
    const int threads = std::max(1, omp_get_max_threads());
    // Below 0.9 cells a trace starts in the cell of its asker or the one before it, rounding
    // included, as long as coordinates keep a fraction finer than a tenth. A band that no longer
    // trace reaches lets each source gather its demand from the 3 x 3 askers around it.
    const bool gatherable = vec && mGridWidth < (1 << 20) && mGridHeight < (1 << 20);
    const float* rowFar = mRowReach.data();
    const float* rowDy = mRowReach.data() + mGridHeight;
    // Per row of the box whether a trace that leaves the 3 x 3 cells around its asker may reach it:
    // such rows take the scattered demands, runs of the others gather.
    bool gathering = gatherable;
    std::vector<int>& reached = mFarReached;
    if (gathering) {
        reached.assign(std::size_t(rows) + 1, 0);
        for (int y = b.y0; y <= b.y1; ++y) {
            if (rowFar[y] < 0.9f)
                continue;
            if (!(rowDy[y] < 1.0e6f)) {
                gathering = false;
                break;
            }
            const int far = int(rowDy[y]) + 2;
            ++reached[std::size_t(std::max(b.y0, y - far) - b.y0)];
            --reached[std::size_t(std::min(b.y1, y + far) - b.y0 + 1)];
        }
        for (int i = 1; i <= rows; ++i)
            reached[std::size_t(i)] += reached[std::size_t(i - 1)];
    }
    const auto scattered = [&](int y) { return !gathering || reached[std::size_t(y - b.y0)] != 0; };
    const int bandThreads = banded ? threads : 1;
    const int bandRows = banded ? std::max(8, (rows + 6 * threads - 1) / (6 * threads)) : rows;
    // The first row of each band and one past the box. Large bands first, a third of a thread's
    // share of the rows left, down to bandRows: the first bands walk few askers beyond their own rows,
    // and the last ones to finish are short.
    std::vector<int>& starts = mBandStarts;
    starts.clear();
    for (int r = 0; r < rows;) {
        starts.push_back(b.y0 + r);
        r += std::max(bandRows, (rows - r + 3 * threads - 1) / (3 * threads));
    }
    const int bands = int(starts.size());
    starts.push_back(b.y1 + 1);
    if (gatherable && mAskerRows.size() < std::size_t(threads))
        mAskerRows.resize(std::size_t(threads));
    const std::size_t bytes = std::size_t(b.x1 - b.x0 + 1) * sizeof(float);
    // Eight askers at a time where the CPU has AVX2.
    const bool wide = vec && mWideVectors;
    const TraceArgs traces{U, V, cm, W, force, cx0, cx1, cy0, cy1, b.x0, b.x1};
    // With eight-lane loops and records, the far-trace demands add up in the records themselves.
    const bool recordsFirst = wide && mPullRecords.size() != 0;
    float* records = mPullRecords.get();
    const float* recordPlanes[8] = {dA, mass, mDensS.get(), T1, T2, mDensR.get(), mDensG.get(), mDensB.get()};
    const int width = b.x1 - b.x0 + 1;
    // Traces start at most reach - 1 rows away, so a row at least reach rows inside its band reads
    // only the band's snapshot; such rows are pulled in the band, those within two neighbouring
    // bands by the second of the two to be whole, the others in pass 3.
    constexpr int kRunRows = 16;
    const bool early = banded;
    if (early)
        mRowPulled.assign(std::size_t(rows), 0);
    else
        mRowPulled.clear();
    if (early && bands > 1) {
        if (mBandsDoneCount < bands - 1) {
            mBandsDone.reset(new std::atomic<int>[std::size_t(bands - 1)]);
            mEdgeSwept.reset(new std::atomic<int>[std::size_t(bands - 1)]);
            mBandsDoneCount = bands - 1;
        }
        for (int i = 0; i < bands - 1; ++i) {
            mBandsDone[std::size_t(i)].store(0, std::memory_order_relaxed);
            mEdgeSwept[std::size_t(i)].store(0, std::memory_order_relaxed);
        }
    }
    // The vector loops take each row by how far its own traces reach, the scalar reference by the
    // farthest of all.
    const bool rowWise = vec;
    // Asker rows whose own traces stay short of source rows r0..r1.
    const auto missesBand = [&](int y, int r0, int r1) {
        if (!rowWise || !(rowDy[y] < 1.0e6f))
            return false;
        const int far = int(rowDy[y]) + 2;
        return y + far < r0 || y - far > r1;
    };
    // Whether row y may pull once rows e0..e1 around it have their snapshot: its traces stay within
    // them.
    const auto pullable = [&](int y) { return !rowWise || rowDy[y] < 1.0e6f; };
    const auto pullsWithin = [&](int y, int e0, int e1) {
        const int far = rowWise ? int(rowDy[y]) + 2 : reach;
        return (y - far >= e0 || e0 == b.y0) && (y + far <= e1 || e1 == b.y1);
    };
    // Records of more than about the last-level cache that only pass 3 reads go past the caches.
    mStreamRecords = !early && std::int64_t(b.Width()) * b.Height() * 32 > kLastLevelCacheBytes;
    // The rows by the edge between bands e and e + 1 read both snapshots: once both bands are whole,
    // the rows whose traces stay within the two and that neither band pulled are pulled there,
    // rather than in pass 3 after everyone. No row an edge may pull is one another edge may pull
    // (the reach goes first); the rows are claimed one by one, so that threads without bands left
    // share an edge with the thread that completed it.
    const auto pullEdge = [&](int edge) {
        const int e0 = starts[std::size_t(edge)], e1 = starts[std::size_t(edge) + 2] - 1;
        for (int y = e0; y <= e1; ++y) {
            if (!pullable(y) || !pullsWithin(y, e0, e1))
                continue;
            char* pulled = &mRowPulled[std::size_t(y - b.y0)];
            if (__atomic_load_n(pulled, __ATOMIC_RELAXED) == 0 &&
                __atomic_exchange_n(pulled, char(1), __ATOMIC_RELAXED) == 0)
                PullRow(y);
        }
        mEdgeSwept[std::size_t(edge)].store(1, std::memory_order_relaxed);
    };
#pragma omp parallel num_threads(bandThreads) if (Worth(b))
    {
#pragma omp for schedule(dynamic, 1) nowait
        for (int band = 0; band < bands; ++band) {
            const int b0 = starts[std::size_t(band)], b1 = starts[std::size_t(band) + 1] - 1;
            const auto scatter = [&](int r0, int r1) {
                const int ya = std::max(b.y0, r0 - reach), yb = std::min(b.y1, r1 + reach);
                if (recordsFirst) {
                    // The snapshot first, then the demands add up in its records.
                    for (int y = r0; y <= r1; ++y)
                        write_records(records, recordPlanes, cm, y * W + b.x0, width, false, true);
                    const RecordSums sums{records, r0, r1, b.x0, b.x1};
                    for (int y = ya; y <= yb; ++y)
                        if (!missesBand(y, r0, r1))
                            scatter_records_row(traces, sums, y);
                    for (int y = r0; y <= r1; ++y)
                        records_to_ratios(records, T1, T2, cm, y * W + b.x0, width);
                    return;
                }
                // The band's own demands start from zero.
                for (int y = r0; y <= r1; ++y) {
                    int x = b.x0;
                    if (vec) {
                        const V4 zero = _mm_setzero_ps();
                        for (; x + 3 <= b.x1; x += 4) {
                            const std::int64_t c = y * W + x;
                            const V4 marked = marked_mask(cm + c);
                            st(T1 + c, sel(marked, zero, ld(T1 + c)));
                            st(T2 + c, sel(marked, zero, ld(T2 + c)));
                        }
                    }
                    for (; x <= b.x1; ++x) {
                        const std::int64_t c = y * W + x;
                        if (cm[c] != 0) {
                            T1[c] = 0.0f;
                            T2[c] = 0.0f;
                        }
                    }
                }
                const ScatterSums sums{dA, mass, T1, T2, cm, r0, r1};
                for (int y = ya; y <= yb; ++y) {
                    if (missesBand(y, r0, r1))
                        continue;
                    int x = b.x0;
                    if (vec) {
                        const V4 one = set1(1.0f), f = set1(force);
                        const V4 lx = set1(cx0), hx = set1(cx1), ly = set1(cy0), hy = set1(cy1);
                        const V4 fy = set1(float(y));
                        const __m128i lowRow = _mm_set1_epi32(r0 - 1), highRow = _mm_set1_epi32(r1);
                        for (; x + 3 <= b.x1; x += 4) {
                            const std::int64_t c = y * W + x;
                            const V4 marked = marked_mask(cm + c);
                            if (!any(marked))
                                continue;
                            // A trace that leaves the canvas asks its own cell for everything.
                            const Traces4 t = traces4(x, _mm_mul_ps(ld(U + c), f), _mm_mul_ps(ld(V + c), f),
                                                      fy, lx, hx, ly, hy);
                            const V4 sx = t.sx, sy = t.sy, in = t.in;
                            const __m128i ix = t.ix, iy = t.iy;
                            // Sources in rows iy and iy + 1; none of them in this band: nothing to add.
                            const __m128i reaches =
                                _mm_and_si128(_mm_cmpgt_epi32(iy, _mm_sub_epi32(lowRow, _mm_set1_epi32(1))),
                                              _mm_cmpgt_epi32(highRow, _mm_sub_epi32(iy, _mm_set1_epi32(1))));
                            if (_mm_movemask_ps(_mm_and_ps(marked, _mm_castsi128_ps(reaches))) == 0)
                                continue;
                            const V4 ex = _mm_sub_ps(sx, _mm_cvtepi32_ps(ix)),
                                     ey = _mm_sub_ps(sy, _mm_cvtepi32_ps(iy));
                            alignas(16) float w[4][4];
                            _mm_store_ps(w[0],
                                         sel(in, _mm_mul_ps(_mm_sub_ps(one, ex), _mm_sub_ps(one, ey)), one));
                            _mm_store_ps(w[1], _mm_mul_ps(ex, _mm_sub_ps(one, ey)));
                            _mm_store_ps(w[2], _mm_mul_ps(_mm_sub_ps(one, ex), ey));
                            _mm_store_ps(w[3], _mm_mul_ps(ex, ey));
                            alignas(16) std::int32_t lx4[4], ly4[4];
                            _mm_store_si128(reinterpret_cast<__m128i*>(lx4), ix);
                            _mm_store_si128(reinterpret_cast<__m128i*>(ly4), iy);
                            sums.AddLanes(W, _mm_movemask_ps(marked), _mm_movemask_ps(in), lx4, ly4, w);
                        }
                    }
                    for (; x <= b.x1; ++x) {
                        const std::int64_t c = y * W + x;
                        if (cm[c] == 0)
                            continue;
                        const Trace t = trace_at(x, y, U[c] * force, V[c] * force, W, cx0, cx1, cy0, cy1);
                        if (t.held) {
                            sums.Add(c, y, 1.0f);
                            continue;
                        }
                        sums.Add(t.s00, t.iy, t.w00);
                        sums.Add(t.s00 + 1, t.iy, t.w10);
                        sums.Add(t.s00 + W, t.iy + 1, t.w01);
                        sums.Add(t.s00 + W + 1, t.iy + 1, t.w11);
                    }
                }
                // The band's demands are whole now: the transport ratios and the snapshot of its rows.
                for (int y = r0; y <= r1; ++y)
                    DemandRatiosRow(y, bytes);
            };
            // Runs of rows alike; the sums are the same either way, only faster gathered. Short gathered
            // runs, so that the band's own pulls follow its snapshot closely (a scattered run walks the
            // askers of reach rows around it, so it stays whole).
            int next = b0;
            for (int r0 = b0; r0 <= b1;) {
                const bool far = scattered(r0);
                int r1 = r0;
                while (r1 < b1 && (far || r1 - r0 + 1 < kRunRows) && scattered(r1 + 1) == far)
                    ++r1;
                if (far)
                    scatter(r0, r1);
                else
                    GatherRows(r0, r1, mAskerRows[std::size_t(omp_get_thread_num())]);
                // A row whose traces stay within the band's snapshot rows pulls now: nothing else
                // reads its densities any more, and what it pulls from is the snapshot. Past the step
                // box nothing is written until pass 4.
                for (int y = next; early && y <= r1; ++y) {
                    char& pulled = mRowPulled[std::size_t(y - b.y0)];
                    if (pulled == 0 && pullable(y) && pullsWithin(y, b0, r1)) {
                        PullRow(y);
                        pulled = 1;
                    }
                    if (y == next && pulled != 0)
                        ++next;
                }
                r0 = r1 + 1;
            }
            // The second of two neighbouring bands to be whole pulls their edge.
            for (int side = 0; early && side < 2; ++side) {
                const int edge = band - 1 + side;
                if (edge >= 0 && edge < bands - 1 &&
                    mBandsDone[std::size_t(edge)].fetch_add(1, std::memory_order_acq_rel) == 1)
                    pullEdge(edge);
            }
        }
        // Out of bands: help with the edges still open until every edge is swept. A waiting thread
        // gives way after a while, in case there are more threads than cores.
        int idle = 0;
        for (bool open = early && bands > 1; open;) {
            open = false;
            bool helped = false;
            for (int e = 0; e < bands - 1; ++e) {
                if (mEdgeSwept[std::size_t(e)].load(std::memory_order_relaxed) != 0)
                    continue;
                if (mBandsDone[std::size_t(e)].load(std::memory_order_acquire) < 2) {
                    open = true;
                } else {
                    pullEdge(e);
                    helped = true;
                }
            }
            idle = helped ? 0 : idle + 1;
            if (open && idle < 64)
                _mm_pause();
            else if (open)
                std::this_thread::yield();
        }
    }
}

void FluidEngineSimdMP::SnapshotRow(int y, std::size_t bytes)
{
    // The whole row part: unmarked cells are never pulled from.
    const std::int64_t c0 = std::int64_t(y) * mGridWidth + mActiveBox.x0;
    if (mPullRecords.size() != 0) {
        const float* planes[8] = {mDensA.get(), mMass.get(),  mDensS.get(), mTemp1.get(),
                                  mTemp2.get(), mDensR.get(), mDensG.get(), mDensB.get()};
        write_records(mPullRecords.get(), planes, mChangeMap.get(), c0, int(bytes / sizeof(float)),
                      mStreamRecords);
        return;
    }
    std::memcpy(mScratchR.get() + c0, mDensR.get() + c0, bytes);
    std::memcpy(mScratchG.get() + c0, mDensG.get() + c0, bytes);
    std::memcpy(mScratchB.get() + c0, mDensB.get() + c0, bytes);
    std::memcpy(mScratchA.get() + c0, mDensA.get() + c0, bytes);
    std::memcpy(mScratchS.get() + c0, mDensS.get() + c0, bytes);
    std::memcpy(mScratchMass.get() + c0, mMass.get() + c0, bytes);
}

namespace {

// The four-cell trace loop of GatherRows eight cells at a time, the same operations per cell;
// returns the first column left.
__attribute__((target("avx2"))) int gather_fill8(const TraceArgs& a, int r, std::int32_t* code,
                                                 float* const* w)
{
    constexpr int kHeld = 4, kNone = -1;
    const std::int64_t row = std::int64_t(r) * a.W;
    const __m256 one = _mm256_set1_ps(1.0f), f = _mm256_set1_ps(a.force);
    const __m256 lx = _mm256_set1_ps(a.cx0), hx = _mm256_set1_ps(a.cx1), ly = _mm256_set1_ps(a.cy0),
                 hy = _mm256_set1_ps(a.cy1);
    const __m256 fy = _mm256_set1_ps(float(r));
    const __m256i step = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    int x = a.x0;
    for (; x + 7 <= a.x1; x += 8) {
        const std::int64_t c = row + x;
        const int i = x - a.x0 + 1;
        const __m256 marked = marked_mask8(a.cm + c);
        const Traces8 t = traces8(a.U + c, a.V + c, x, fy, f, lx, hx, ly, hy);
        const __m256 sx = t.sx, sy = t.sy, in = t.in;
        const __m256i ix = t.ix, iy = t.iy;
        const __m256 ex = _mm256_sub_ps(sx, _mm256_cvtepi32_ps(ix)),
                     ey = _mm256_sub_ps(sy, _mm256_cvtepi32_ps(iy));
        _mm256_storeu_ps(
            w[0] + i,
            _mm256_blendv_ps(one, _mm256_mul_ps(_mm256_sub_ps(one, ex), _mm256_sub_ps(one, ey)), in));
        _mm256_storeu_ps(w[1] + i, _mm256_mul_ps(ex, _mm256_sub_ps(one, ey)));
        _mm256_storeu_ps(w[2] + i, _mm256_mul_ps(_mm256_sub_ps(one, ex), ey));
        _mm256_storeu_ps(w[3] + i, _mm256_mul_ps(ex, ey));
        const __m256i kx = _mm256_sub_epi32(ix, _mm256_add_epi32(_mm256_set1_epi32(x), step));
        const __m256i ky = _mm256_sub_epi32(iy, _mm256_set1_epi32(r));
        __m256i k = _mm256_add_epi32(_mm256_add_epi32(kx, _mm256_set1_epi32(1)),
                                     _mm256_slli_epi32(_mm256_add_epi32(ky, _mm256_set1_epi32(1)), 1));
        k = _mm256_blendv_epi8(_mm256_set1_epi32(kHeld), k, _mm256_castps_si256(in));
        k = _mm256_blendv_epi8(_mm256_set1_epi32(kNone), k, _mm256_castps_si256(marked));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(code + i), k);
    }
    return x;
}

// Where the eight-source loops write the snapshot of what they finish: the records (none: the
// caller takes the snapshot), the planes as write_records reads them, and whether past the caches.
struct RecordOut {
    float* rec;
    const float* const* planes;
    bool stream;
};

// The records of the eight cells from c on, while their amounts a, m and ratios q1, q2 are at hand;
// A, Mass and S only where marked.
__attribute__((target("avx2"))) inline void snapshot8(const RecordOut& out, std::int64_t c, __m256 marked,
                                                      __m256 a, __m256 m, __m256 q1, __m256 q2)
{
    const __m256 f[8] = {_mm256_and_ps(marked, a),
                         _mm256_and_ps(marked, m),
                         _mm256_and_ps(marked, _mm256_loadu_ps(out.planes[2] + c)),
                         q1,
                         q2,
                         _mm256_loadu_ps(out.planes[5] + c),
                         _mm256_loadu_ps(out.planes[6] + c),
                         _mm256_loadu_ps(out.planes[7] + c)};
    store_records8(out.rec + 8 * c, f, out.stream);
}

// gather_tap and gather_slot for eight sources.
template <int AX, int AY, int KX, int KY>
__attribute__((target("avx2"))) inline void gather_tap8(__m256i k, const float* const (*wr)[4], int i,
                                                        __m256& w, __m256& valid)
{
    constexpr int tx = -AX - KX, ty = -AY - KY;
    if constexpr (tx >= 0 && tx <= 1 && ty >= 0 && ty <= 1) {
        const __m256 hit =
            _mm256_castsi256_ps(_mm256_cmpeq_epi32(k, _mm256_set1_epi32((KX + 1) + 2 * (KY + 1))));
        w = _mm256_or_ps(w, _mm256_and_ps(hit, _mm256_loadu_ps(wr[AY + 1][tx + 2 * ty] + i)));
        valid = _mm256_or_ps(valid, hit);
    }
}

template <int AX, int AY>
__attribute__((target("avx2"))) inline void gather_slot8(const std::int32_t* const* kr,
                                                         const float* const (*wr)[4], int i0, __m256 a,
                                                         __m256 m, __m256& sumA, __m256& sumM)
{
    const int i = i0 + AX;
    const __m256i k = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kr[AY + 1] + i));
    __m256 w = _mm256_setzero_ps(), valid = _mm256_setzero_ps();
    gather_tap8<AX, AY, -1, -1>(k, wr, i, w, valid);
    gather_tap8<AX, AY, 0, -1>(k, wr, i, w, valid);
    gather_tap8<AX, AY, -1, 0>(k, wr, i, w, valid);
    gather_tap8<AX, AY, 0, 0>(k, wr, i, w, valid);
    if constexpr (AX == 0 && AY == 0) {
        const __m256 hit = _mm256_castsi256_ps(_mm256_cmpeq_epi32(k, _mm256_set1_epi32(4)));
        w = _mm256_or_ps(w, _mm256_and_ps(hit, _mm256_loadu_ps(wr[1][0] + i)));
        valid = _mm256_or_ps(valid, hit);
    }
    sumA = _mm256_blendv_ps(sumA, _mm256_add_ps(sumA, _mm256_mul_ps(w, a)), valid);
    sumM = _mm256_blendv_ps(sumM, _mm256_add_ps(sumM, _mm256_mul_ps(w, m)), valid);
}

// The four-cell demand gathering and ratios of GatherRows eight sources at a time; returns the
// first column left.
__attribute__((target("avx2"))) int gather_sums8(const std::int32_t* const* kr, const float* const (*wr)[4],
                                                 const float* dA, const float* mass, float* T1, float* T2,
                                                 const std::int32_t* cm, std::int64_t row, int x0, int x1,
                                                 const RecordOut& out)
{
    const __m256 zero = _mm256_setzero_ps();
    int x = x0;
    for (; x + 7 <= x1; x += 8) {
        const std::int64_t c = row + x;
        const __m256 marked = marked_mask8(cm + c);
        if (_mm256_movemask_ps(marked) == 0) {
            // Unmarked cells hand out nothing and keep T1 and T2.
            if (out.rec)
                snapshot8(out, c, marked, zero, zero, _mm256_loadu_ps(T1 + c), _mm256_loadu_ps(T2 + c));
            continue;
        }
        const __m256 a = _mm256_loadu_ps(dA + c), m = _mm256_loadu_ps(mass + c);
        __m256 sumA = zero, sumM = zero;
        // The askers in row order.
        const int i = x - x0 + 1;
        gather_slot8<-1, -1>(kr, wr, i, a, m, sumA, sumM);
        gather_slot8<0, -1>(kr, wr, i, a, m, sumA, sumM);
        gather_slot8<1, -1>(kr, wr, i, a, m, sumA, sumM);
        gather_slot8<-1, 0>(kr, wr, i, a, m, sumA, sumM);
        gather_slot8<0, 0>(kr, wr, i, a, m, sumA, sumM);
        gather_slot8<1, 0>(kr, wr, i, a, m, sumA, sumM);
        gather_slot8<-1, 1>(kr, wr, i, a, m, sumA, sumM);
        gather_slot8<0, 1>(kr, wr, i, a, m, sumA, sumM);
        gather_slot8<1, 1>(kr, wr, i, a, m, sumA, sumM);
        const __m256 r1 =
            _mm256_blendv_ps(sumA, _mm256_div_ps(a, sumA), _mm256_cmp_ps(sumA, zero, _CMP_GT_OQ));
        const __m256 r2 =
            _mm256_blendv_ps(sumM, _mm256_div_ps(m, sumM), _mm256_cmp_ps(sumM, zero, _CMP_GT_OQ));
        const __m256 q1 = _mm256_blendv_ps(_mm256_loadu_ps(T1 + c), r1, marked);
        const __m256 q2 = _mm256_blendv_ps(_mm256_loadu_ps(T2 + c), r2, marked);
        _mm256_storeu_ps(T1 + c, q1);
        _mm256_storeu_ps(T2 + c, q2);
        if (out.rec)
            snapshot8(out, c, marked, a, m, q1, q2);
    }
    if (out.rec && out.stream)
        _mm_sfence();
    return x;
}

} // namespace

void FluidEngineSimdMP::GatherRows(int r0, int r1, AskerRows& mine)
{
    const BoundingBox<int> b = mActiveBox;
    const std::int64_t W = mGridWidth;
    const float force = mpParams->force;
    const float *U = mU.get(), *V = mV.get(), *dA = mDensA.get(), *mass = mMass.get();
    float *T1 = mTemp1.get(), *T2 = mTemp2.get();
    const std::int32_t* cm = mChangeMap.get();
    const float cx0 = float(mCanvasBox.x0), cx1 = float(mCanvasBox.x1) + 1.0f;
    const float cy0 = float(mCanvasBox.y0), cy1 = float(mCanvasBox.y1) + 1.0f;
    const int width = b.x1 - b.x0 + 1;
    // Askers from one column left of the box to one right of it, with room for a block of four.
    const int cols = width + 6;
    const std::size_t bytes = std::size_t(width) * sizeof(float);
    // An asker's code tells which cell its trace starts from: (kx + 1) + 2 (ky + 1) for the cell at
    // (x + kx, y + ky), kHeld when it asks its own cell for everything, kNone when it does not ask.
    constexpr int kHeld = 4, kNone = -1;
    // Eight columns at a time where the CPU has AVX2, as for the pulls.
    const bool wide = mPullRecords.size() != 0;
    const TraceArgs traces{U, V, cm, W, force, cx0, cx1, cy0, cy1, b.x0, b.x1};
    const float* recordPlanes[8] = {dA, mass, mDensS.get(), T1, T2, mDensR.get(), mDensG.get(), mDensB.get()};
    const RecordOut out{wide ? mPullRecords.get() : nullptr, recordPlanes, mStreamRecords};

    {
        mine.weights.resize(std::size_t(cols) * 12);
        mine.codes.resize(std::size_t(cols) * 3);
        const auto codesOf = [&](int r) { return mine.codes.data() + std::size_t(r % 3) * cols; };
        const auto weightsOf = [&](int r, int tap) {
            return mine.weights.data() + (std::size_t(r % 3) * 4 + std::size_t(tap)) * cols;
        };
        // The traces of asker row r, column x at index x - b.x0 + 1.
        const auto fill = [&](int r) {
            std::int32_t* code = codesOf(r);
            float* w[4] = {weightsOf(r, 0), weightsOf(r, 1), weightsOf(r, 2), weightsOf(r, 3)};
            std::fill(code, code + cols, kNone);
            if (r < b.y0 || r > b.y1)
                return;
            const std::int64_t row = std::int64_t(r) * W;
            const V4 one = set1(1.0f), f = set1(force);
            const V4 lx = set1(cx0), hx = set1(cx1), ly = set1(cy0), hy = set1(cy1);
            const V4 fy = set1(float(r));
            const __m128i step = _mm_setr_epi32(0, 1, 2, 3);
            int x = wide ? gather_fill8(traces, r, code, w) : b.x0;
            for (; x + 3 <= b.x1; x += 4) {
                const std::int64_t c = row + x;
                const int i = x - b.x0 + 1;
                const V4 marked = marked_mask(cm + c);
                const Traces4 t =
                    traces4(x, _mm_mul_ps(ld(U + c), f), _mm_mul_ps(ld(V + c), f), fy, lx, hx, ly, hy);
                const V4 sx = t.sx, sy = t.sy, in = t.in;
                const __m128i ix = t.ix, iy = t.iy;
                const V4 ex = _mm_sub_ps(sx, _mm_cvtepi32_ps(ix)), ey = _mm_sub_ps(sy, _mm_cvtepi32_ps(iy));
                st(w[0] + i, sel(in, _mm_mul_ps(_mm_sub_ps(one, ex), _mm_sub_ps(one, ey)), one));
                st(w[1] + i, _mm_mul_ps(ex, _mm_sub_ps(one, ey)));
                st(w[2] + i, _mm_mul_ps(_mm_sub_ps(one, ex), ey));
                st(w[3] + i, _mm_mul_ps(ex, ey));
                const __m128i kx = _mm_sub_epi32(ix, _mm_add_epi32(_mm_set1_epi32(x), step));
                const __m128i ky = _mm_sub_epi32(iy, _mm_set1_epi32(r));
                __m128i k = _mm_add_epi32(_mm_add_epi32(kx, _mm_set1_epi32(1)),
                                          _mm_slli_epi32(_mm_add_epi32(ky, _mm_set1_epi32(1)), 1));
                k = _mm_castps_si128(sel(in, _mm_castsi128_ps(k), _mm_castsi128_ps(_mm_set1_epi32(kHeld))));
                k = _mm_castps_si128(
                    sel(marked, _mm_castsi128_ps(k), _mm_castsi128_ps(_mm_set1_epi32(kNone))));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(code + i), k);
            }
            for (; x <= b.x1; ++x) {
                const std::int64_t c = row + x;
                const int i = x - b.x0 + 1;
                if (cm[c] == 0)
                    continue;
                const Trace t = trace_at(x, r, U[c] * force, V[c] * force, W, cx0, cx1, cy0, cy1);
                w[0][i] = t.w00;
                w[1][i] = t.w10;
                w[2][i] = t.w01;
                w[3][i] = t.w11;
                const int ix = int(t.s00 - std::int64_t(t.iy) * W);
                code[i] = t.held ? kHeld : (ix - x + 1) + 2 * (t.iy - r + 1);
            }
        };

        fill(r0 - 1);
        fill(r0);
        for (int y = r0; y <= r1; ++y) {
            fill(y + 1);
            const std::int64_t row = y * W;
            int x = b.x0;
            const V4 zero = _mm_setzero_ps();
            const std::int32_t* kr[3] = {codesOf(y - 1), codesOf(y), codesOf(y + 1)};
            const float* wr[3][4];
            for (int r = 0; r < 3; ++r)
                for (int t = 0; t < 4; ++t)
                    wr[r][t] = weightsOf(y - 1 + r, t);
            if (wide)
                x = gather_sums8(kr, wr, dA, mass, T1, T2, cm, row, b.x0, b.x1, out);
            // The eight-source loop took the snapshot of the cells it did.
            const int snapped = x;
            for (; x + 3 <= b.x1; x += 4) {
                const std::int64_t c = row + x;
                const V4 marked = marked_mask(cm + c);
                if (!any(marked))
                    continue;
                const V4 a = ld(dA + c), m = ld(mass + c);
                V4 sumA = zero, sumM = zero;
                // The askers in row order.
                const int i = x - b.x0 + 1;
                gather_slot<-1, -1>(kr, wr, i, a, m, sumA, sumM);
                gather_slot<0, -1>(kr, wr, i, a, m, sumA, sumM);
                gather_slot<1, -1>(kr, wr, i, a, m, sumA, sumM);
                gather_slot<-1, 0>(kr, wr, i, a, m, sumA, sumM);
                gather_slot<0, 0>(kr, wr, i, a, m, sumA, sumM);
                gather_slot<1, 0>(kr, wr, i, a, m, sumA, sumM);
                gather_slot<-1, 1>(kr, wr, i, a, m, sumA, sumM);
                gather_slot<0, 1>(kr, wr, i, a, m, sumA, sumM);
                gather_slot<1, 1>(kr, wr, i, a, m, sumA, sumM);
                const V4 r1 = sel(_mm_cmpgt_ps(sumA, zero), _mm_div_ps(a, sumA), sumA);
                const V4 r2 = sel(_mm_cmpgt_ps(sumM, zero), _mm_div_ps(m, sumM), sumM);
                st(T1 + c, sel(marked, r1, ld(T1 + c)));
                st(T2 + c, sel(marked, r2, ld(T2 + c)));
            }
            for (; x <= b.x1; ++x) {
                const std::int64_t c = row + x;
                if (cm[c] == 0)
                    continue;
                float sumA = 0.0f, sumM = 0.0f;
                for (int ay = -1; ay <= 1; ++ay) {
                    for (int ax = -1; ax <= 1; ++ax) {
                        const int i = x + ax - b.x0 + 1;
                        const int k = codesOf(y + ay)[i];
                        int tap = -1;
                        if (k == kHeld) {
                            if (ax == 0 && ay == 0)
                                tap = 0;
                        } else if (k != kNone) {
                            const int tx = -ax - (k % 2 - 1), ty = -ay - (k / 2 - 1);
                            if (tx >= 0 && tx <= 1 && ty >= 0 && ty <= 1)
                                tap = tx + 2 * ty;
                        }
                        if (tap < 0)
                            continue;
                        const float w = weightsOf(y + ay, tap)[i];
                        sumA += w * dA[c];
                        sumM += w * mass[c];
                    }
                }
                T1[c] = sumA > 0.0f ? dA[c] / sumA : sumA;
                T2[c] = sumM > 0.0f ? mass[c] / sumM : sumM;
            }
            if (out.rec)
                write_records(out.rec, recordPlanes, cm, row + snapped, b.x1 - snapped + 1, out.stream);
            else
                SnapshotRow(y, bytes);
        }
    }
}

void FluidEngineSimdMP::PrepareRowReach()
{
    if (mRowReach.size() < std::size_t(mGridHeight) * 2)
        mRowReach.resize(std::size_t(mGridHeight) * 2);
}

void FluidEngineSimdMP::NoteRowReach(int y, float dx, float dy)
{
    mRowReach[std::size_t(y)] = vmax(dx, dy);
    mRowReach[std::size_t(mGridHeight) + std::size_t(y)] = dy;
}

void FluidEngineSimdMP::DemandRatiosRow(int y, std::size_t bytes)
{
    const BoundingBox<int> b = mActiveBox;
    const std::int64_t W = mGridWidth;
    float *T1 = mTemp1.get(), *T2 = mTemp2.get();
    const float *dA = mDensA.get(), *mass = mMass.get();
    const std::int32_t* cm = mChangeMap.get();
    const std::int64_t row = y * W;
    int x = b.x0;
    if (mVectorized) {
        const V4 zero = _mm_setzero_ps();
        for (; x + 3 <= b.x1; x += 4) {
            const std::int64_t c = row + x;
            const V4 marked = marked_mask(cm + c);
            const V4 t1 = ld(T1 + c), t2 = ld(T2 + c);
            const V4 r1 = sel(_mm_cmpgt_ps(t1, zero), _mm_div_ps(ld(dA + c), t1), t1);
            const V4 r2 = sel(_mm_cmpgt_ps(t2, zero), _mm_div_ps(ld(mass + c), t2), t2);
            st(T1 + c, sel(marked, r1, t1));
            st(T2 + c, sel(marked, r2, t2));
        }
    }
    for (; x <= b.x1; ++x) {
        const std::int64_t c = row + x;
        if (cm[c] == 0)
            continue;
        if (T1[c] > 0.0f)
            T1[c] = dA[c] / T1[c];
        if (T2[c] > 0.0f)
            T2[c] = mass[c] / T2[c];
    }
    SnapshotRow(y, bytes);
}

namespace {

// What the pulls of a row read and write.
struct PullPlanes {
    const float *U, *V, *T1, *T2, *rec;
    float *dR, *dG, *dB, *dA, *dS, *mass;
    const std::int32_t* cm;
    std::int64_t W;
    float force, cx0, cx1, cy0, cy1;
    BoundingBox<int> box;
};

// The least float whose double is at least v: double(s) >= v exactly when s >= it.
float least_float_from(double v)
{
    float t = float(v);
    if (double(t) < v)
        t = std::nextafter(t, HUGE_VALF);
    return t;
}

// What nobody asked for stays where it is, eight lanes.
__attribute__((target("avx2"))) inline __m256 stay8(__m256 content, __m256 ratio)
{
    const __m256 one = _mm256_set1_ps(1.0f);
    return sel8(_mm256_cmp_ps(ratio, one, _CMP_GT_OQ), _mm256_sub_ps(content, _mm256_div_ps(content, ratio)),
                _mm256_and_ps(_mm256_cmp_ps(ratio, _mm256_setzero_ps(), _CMP_EQ_OQ), content));
}

// The pulls of row y in blocks of eight cells, the same operations as the four-cell loop, with the
// taps from the records; a block with a tap outside the step box goes cell by cell. Returns the
// first cell not done.
template <class Cell>
__attribute__((target("avx2"))) int pull_row_wide(const PullPlanes& p, int y, const Cell& cell)
{
    const BoundingBox<int> b = p.box;
    const std::int64_t W = p.W, row = y * W;
    const __m256 f = _mm256_set1_ps(p.force), one = _mm256_set1_ps(1.0f), zero = _mm256_setzero_ps();
    const __m256 lx = _mm256_set1_ps(p.cx0), hx = _mm256_set1_ps(p.cx1), ly = _mm256_set1_ps(p.cy0),
                 hy = _mm256_set1_ps(p.cy1);
    const __m256 fy = _mm256_set1_ps(float(y));
    const __m256 least = _mm256_set1_ps(least_float_from(0.00001));
    const __m256i lowX = _mm256_set1_epi32(b.x0 - 1), highX = _mm256_set1_epi32(b.x1);
    const __m256i lowY = _mm256_set1_epi32(b.y0 - 1), highY = _mm256_set1_epi32(b.y1);
    int x = b.x0;
    for (; x + 7 <= b.x1; x += 8) {
        const std::int64_t d = row + x;
        const __m256 marked = marked_mask8(p.cm + d);
        const int markedBits = _mm256_movemask_ps(marked);
        if (markedBits == 0)
            continue;
        // A trace that leaves the canvas holds the cell in place.
        const Traces8 t = traces8(p.U + d, p.V + d, x, fy, f, lx, hx, ly, hy);
        const __m256 sx = t.sx, sy = t.sy, in = t.in;
        const __m256i ix = t.ix, iy = t.iy;
        // Records outside the step box are not this step's: such cells pull one by one.
        const __m256i inBox =
            _mm256_and_si256(_mm256_and_si256(_mm256_cmpgt_epi32(ix, lowX), _mm256_cmpgt_epi32(highX, ix)),
                             _mm256_and_si256(_mm256_cmpgt_epi32(iy, lowY), _mm256_cmpgt_epi32(highY, iy)));
        if ((_mm256_movemask_ps(_mm256_castsi256_ps(inBox)) & markedBits) != markedBits) {
            for (int l = 0; l < 8; ++l)
                if (markedBits & (1 << l))
                    cell(x + l, y);
            continue;
        }
        const __m256 ex = _mm256_sub_ps(sx, _mm256_cvtepi32_ps(ix)),
                     ey = _mm256_sub_ps(sy, _mm256_cvtepi32_ps(iy));
        alignas(32) std::int32_t lx8[8], ly8[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(lx8), ix);
        _mm256_store_si256(reinterpret_cast<__m256i*>(ly8), iy);
        // Each lane's first tap record.
        const float* lanes[8];
        for (int l = 0; l < 8; ++l)
            lanes[l] = p.rec + 8 * (std::int64_t(ly8[l]) * W + lx8[l]);
        // The taps in order; the colour sums take taps 1 and 2 before tap 0, so tap 0's part of them
        // waits, and the amounts start from tap 0 and what stays of the cell's own values (still its
        // snapshot: nothing was pulled into it yet).
        const __m256 rx = _mm256_sub_ps(one, ex), ry = _mm256_sub_ps(one, ey);
        const std::int64_t offsets[4] = {0, 1, W, W + 1};
        __m256 sumA = zero, mixR = zero, mixG = zero, mixB = zero;
        __m256 nA = zero, nS = zero, nM = zero, firstA = zero, first[3] = {zero, zero, zero};
#pragma GCC unroll 4
        for (int i = 0; i < 4; ++i) {
            const __m256 w = i == 0   ? _mm256_mul_ps(rx, ry)
                             : i == 1 ? _mm256_mul_ps(ex, ry)
                             : i == 2 ? _mm256_mul_ps(rx, ey)
                                      : _mm256_mul_ps(ex, ey);
            // A, Mass and S (zero where unmarked), T1; then T2, R, G, B.
            __m256 f[8];
            load_fields8(lanes, offsets[i], 0, f);
            load_fields8(lanes, offsets[i], 4, f + 4);
            __m256 pA = _mm256_mul_ps(w, f[0]), pM = _mm256_mul_ps(w, f[1]), pS = _mm256_mul_ps(w, f[2]);
            if (i == 0) {
                firstA = pA;
                first[0] = f[5];
                first[1] = f[6];
                first[2] = f[7];
            } else if (i == 1) {
                sumA = pA;
                mixR = _mm256_mul_ps(pA, f[5]);
                mixG = _mm256_mul_ps(pA, f[6]);
                mixB = _mm256_mul_ps(pA, f[7]);
            } else {
                sumA = _mm256_add_ps(sumA, pA);
                mixR = _mm256_add_ps(mixR, _mm256_mul_ps(pA, f[5]));
                mixG = _mm256_add_ps(mixG, _mm256_mul_ps(pA, f[6]));
                mixB = _mm256_add_ps(mixB, _mm256_mul_ps(pA, f[7]));
                if (i == 2) {
                    sumA = _mm256_add_ps(sumA, firstA);
                    mixR = _mm256_add_ps(mixR, _mm256_mul_ps(firstA, first[0]));
                    mixG = _mm256_add_ps(mixG, _mm256_mul_ps(firstA, first[1]));
                    mixB = _mm256_add_ps(mixB, _mm256_mul_ps(firstA, first[2]));
                }
            }
            const __m256 low1 = _mm256_cmp_ps(f[3], one, _CMP_LT_OQ);
            pA = sel8(low1, _mm256_mul_ps(pA, f[3]), pA);
            pS = sel8(low1, _mm256_mul_ps(pS, f[3]), pS);
            pM = sel8(_mm256_cmp_ps(f[4], one, _CMP_LT_OQ), _mm256_mul_ps(pM, f[4]), pM);
            if (i == 0) {
                const __m256 t1 = _mm256_loadu_ps(p.T1 + d), t2 = _mm256_loadu_ps(p.T2 + d);
                nA = _mm256_add_ps(pA, stay8(_mm256_loadu_ps(p.dA + d), t1));
                nS = _mm256_add_ps(stay8(_mm256_loadu_ps(p.dS + d), t1), pS);
                nM = _mm256_add_ps(stay8(_mm256_loadu_ps(p.mass + d), t2), pM);
            } else {
                nA = _mm256_add_ps(nA, pA);
                nS = _mm256_add_ps(nS, pS);
                nM = _mm256_add_ps(nM, pM);
            }
        }
        const __m256 recolour =
            _mm256_and_ps(_mm256_and_ps(marked, in), _mm256_and_ps(_mm256_cmp_ps(sumA, least, _CMP_GE_OQ),
                                                                   _mm256_cmp_ps(sumA, zero, _CMP_GT_OQ)));
        if (_mm256_movemask_ps(recolour) != 0) {
            const __m256 inv = _mm256_div_ps(one, sumA);
            _mm256_storeu_ps(p.dR + d, sel8(recolour, _mm256_mul_ps(mixR, inv), _mm256_loadu_ps(p.dR + d)));
            _mm256_storeu_ps(p.dG + d, sel8(recolour, _mm256_mul_ps(mixG, inv), _mm256_loadu_ps(p.dG + d)));
            _mm256_storeu_ps(p.dB + d, sel8(recolour, _mm256_mul_ps(mixB, inv), _mm256_loadu_ps(p.dB + d)));
        }
        _mm256_storeu_ps(p.dA + d, sel8(marked, nA, _mm256_loadu_ps(p.dA + d)));
        _mm256_storeu_ps(p.dS + d, sel8(marked, nS, _mm256_loadu_ps(p.dS + d)));
        _mm256_storeu_ps(p.mass + d, sel8(marked, nM, _mm256_loadu_ps(p.mass + d)));
    }
    return x;
}

} // namespace

void FluidEngineSimdMP::PullRow(int y)
{
    const BoundingBox<int> b = mActiveBox;
    const std::int64_t W = mGridWidth;
    const float force = mpParams->force;
    const float *U = mU.get(), *V = mV.get(), *T1 = mTemp1.get(), *T2 = mTemp2.get();
    // The snapshot: the records (stride 8) or the six planes.
    const bool wide = mPullRecords.size() != 0;
    const std::int64_t k = wide ? 8 : 1;
    const float* rec = mPullRecords.get();
    const float *sR = wide ? rec + 5 : mScratchR.get(), *sG = wide ? rec + 6 : mScratchG.get(),
                *sB = wide ? rec + 7 : mScratchB.get(), *sA = wide ? rec : mScratchA.get(),
                *sS = wide ? rec + 2 : mScratchS.get(), *sM = wide ? rec + 1 : mScratchMass.get();
    float *dR = mDensR.get(), *dG = mDensG.get(), *dB = mDensB.get(), *dA = mDensA.get(), *dS = mDensS.get(),
          *mass = mMass.get();
    const std::int32_t* cm = mChangeMap.get();
    const float cx0 = float(mCanvasBox.x0), cx1 = float(mCanvasBox.x1) + 1.0f;
    const float cy0 = float(mCanvasBox.y0), cy1 = float(mCanvasBox.y1) + 1.0f;

    const bool vec = mVectorized;
    const PullPlanes planes{U, V, T1, T2, rec, dR, dG, dB, dA, dS, mass, cm, W, force, cx0, cx1, cy0, cy1, b};

    const auto cell = [&](int x, int y) {
        const std::int64_t d = y * W + x;
        const Trace t = trace_at(x, y, U[d] * force, V[d] * force, W, cx0, cx1, cy0, cy1);
        const std::int64_t s[4] = {t.s00, t.s00 + 1, t.s00 + W, t.s00 + W + 1};
        const float w[4] = {t.w00, t.w10, t.w01, t.w11};
        float pA[4], pM[4], pS[4];
        for (int i = 0; i < 4; ++i) {
            // Cells outside the step's active set hand out nothing: they lose nothing either.
            const bool on = cm[s[i]] != 0;
            pA[i] = on ? w[i] * sA[s[i] * k] : 0.0f;
            pM[i] = on ? w[i] * sM[s[i] * k] : 0.0f;
            pS[i] = on ? w[i] * sS[s[i] * k] : 0.0f;
        }
        if (!t.held) {
            const float S = pA[1] + pA[2] + pA[0] + pA[3];
            if (double(S) >= 0.00001 && S > 0.0f) {
                const float inv = 1.0f / S;
                const auto mix = [&](const float* ch) {
                    return (pA[1] * ch[s[1] * k] + pA[2] * ch[s[2] * k] + pA[0] * ch[s[0] * k] +
                            pA[3] * ch[s[3] * k]) *
                           inv;
                };
                dR[d] = mix(sR);
                dG[d] = mix(sG);
                dB[d] = mix(sB);
            }
        }
        for (int i = 0; i < 4; ++i) {
            if (T1[s[i]] < 1.0f) {
                pA[i] *= T1[s[i]];
                pS[i] *= T1[s[i]];
            }
        }
        for (int i = 0; i < 4; ++i)
            if (T2[s[i]] < 1.0f)
                pM[i] *= T2[s[i]];
        // What nobody asked for stays where it is.
        const auto stay = [](float content, float ratio) {
            if (ratio > 1.0f)
                return content - content / ratio;
            return ratio == 0.0f ? content : 0.0f;
        };
        const float stayA = stay(sA[d * k], T1[d]);
        const float stayS = stay(sS[d * k], T1[d]);
        const float stayM = stay(sM[d * k], T2[d]);
        dA[d] = pA[0] + stayA + pA[1] + pA[2] + pA[3];
        dS[d] = stayS + pS[0] + pS[1] + pS[2] + pS[3];
        mass[d] = stayM + pM[0] + pM[1] + pM[2] + pM[3];
    };

    {
        const std::int64_t row = y * W;
        int x = b.x0;
        if (vec && wide)
            x = pull_row_wide(planes, y, cell);
        else if (vec) {
            const V4 f = set1(force), one = set1(1.0f), zero = _mm_setzero_ps();
            const V4 lx = set1(cx0), hx = set1(cx1), ly = set1(cy0), hy = set1(cy1);
            const V4 fy = set1(float(y));
            const __m128d least = _mm_set1_pd(0.00001);
            for (; x + 3 <= b.x1; x += 4) {
                const std::int64_t d = row + x;
                const V4 marked = marked_mask(cm + d);
                if (!any(marked))
                    continue;
                // A trace that leaves the canvas holds the cell in place.
                const Traces4 t =
                    traces4(x, _mm_mul_ps(ld(U + d), f), _mm_mul_ps(ld(V + d), f), fy, lx, hx, ly, hy);
                const V4 sx = t.sx, sy = t.sy, in = t.in;
                const __m128i ix = t.ix, iy = t.iy;
                const V4 ex = _mm_sub_ps(sx, _mm_cvtepi32_ps(ix)), ey = _mm_sub_ps(sy, _mm_cvtepi32_ps(iy));
                const V4 w00 = _mm_mul_ps(_mm_sub_ps(one, ex), _mm_sub_ps(one, ey));
                const V4 w10 = _mm_mul_ps(ex, _mm_sub_ps(one, ey));
                const V4 w01 = _mm_mul_ps(_mm_sub_ps(one, ex), ey);
                const V4 w11 = _mm_mul_ps(ex, ey);
                std::int64_t s0[4];
                s0[0] = std::int64_t(_mm_extract_epi32(iy, 0)) * W + _mm_extract_epi32(ix, 0);
                s0[1] = std::int64_t(_mm_extract_epi32(iy, 1)) * W + _mm_extract_epi32(ix, 1);
                s0[2] = std::int64_t(_mm_extract_epi32(iy, 2)) * W + _mm_extract_epi32(ix, 2);
                s0[3] = std::int64_t(_mm_extract_epi32(iy, 3)) * W + _mm_extract_epi32(ix, 3);
                // The four taps of four traces: two neighbours at a time from each of two rows.
                const auto taps = [&](const float* p, V4* t) __attribute__((always_inline))
                {
                    pair_rows(p, s0, W, t);
                };
                const V4 w[4] = {w00, w10, w01, w11};
                V4 on[4], tA[4], tM[4], tS[4];
                pair_rows(reinterpret_cast<const float*>(cm), s0, W, on);
                taps(sA, tA);
                taps(sM, tM);
                taps(sS, tS);
                V4 pA[4], pM[4], pS[4];
                for (int i = 0; i < 4; ++i) {
                    const V4 active = _mm_castsi128_ps(_mm_xor_si128(
                        _mm_cmpeq_epi32(_mm_castps_si128(on[i]), _mm_setzero_si128()), _mm_set1_epi32(-1)));
                    pA[i] = _mm_and_ps(active, _mm_mul_ps(w[i], tA[i]));
                    pM[i] = _mm_and_ps(active, _mm_mul_ps(w[i], tM[i]));
                    pS[i] = _mm_and_ps(active, _mm_mul_ps(w[i], tS[i]));
                }
                const V4 S = _mm_add_ps(_mm_add_ps(_mm_add_ps(pA[1], pA[2]), pA[0]), pA[3]);
                const V4 big =
                    _mm_shuffle_ps(_mm_castpd_ps(_mm_cmpge_pd(_mm_cvtps_pd(S), least)),
                                   _mm_castpd_ps(_mm_cmpge_pd(_mm_cvtps_pd(_mm_movehl_ps(S, S)), least)),
                                   _MM_SHUFFLE(2, 0, 2, 0));
                const V4 recolour =
                    _mm_and_ps(_mm_and_ps(marked, in), _mm_and_ps(big, _mm_cmpgt_ps(S, zero)));
                if (any(recolour)) {
                    const V4 inv = _mm_div_ps(one, S);
                    const auto mix = [&](const float* ch) __attribute__((always_inline))
                    {
                        V4 t[4];
                        taps(ch, t);
                        return _mm_mul_ps(_mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(pA[1], t[1]),
                                                                           _mm_mul_ps(pA[2], t[2])),
                                                                _mm_mul_ps(pA[0], t[0])),
                                                     _mm_mul_ps(pA[3], t[3])),
                                          inv);
                    };
                    st(dR + d, sel(recolour, mix(sR), ld(dR + d)));
                    st(dG + d, sel(recolour, mix(sG), ld(dG + d)));
                    st(dB + d, sel(recolour, mix(sB), ld(dB + d)));
                }
                V4 r1[4], r2[4];
                taps(T1, r1);
                taps(T2, r2);
                for (int i = 0; i < 4; ++i) {
                    const V4 low1 = _mm_cmplt_ps(r1[i], one);
                    pA[i] = sel(low1, _mm_mul_ps(pA[i], r1[i]), pA[i]);
                    pS[i] = sel(low1, _mm_mul_ps(pS[i], r1[i]), pS[i]);
                    pM[i] = sel(_mm_cmplt_ps(r2[i], one), _mm_mul_ps(pM[i], r2[i]), pM[i]);
                }
                const auto stay = [&](V4 content, V4 ratio) {
                    return sel(_mm_cmpgt_ps(ratio, one), _mm_sub_ps(content, _mm_div_ps(content, ratio)),
                               _mm_and_ps(_mm_cmpeq_ps(ratio, zero), content));
                };
                const V4 t1 = ld(T1 + d), t2 = ld(T2 + d);
                const V4 stayA = stay(ld(sA + d), t1), stayS = stay(ld(sS + d), t1),
                         stayM = stay(ld(sM + d), t2);
                const V4 nA =
                    _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_add_ps(pA[0], stayA), pA[1]), pA[2]), pA[3]);
                const V4 nS =
                    _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_add_ps(stayS, pS[0]), pS[1]), pS[2]), pS[3]);
                const V4 nM =
                    _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_add_ps(stayM, pM[0]), pM[1]), pM[2]), pM[3]);
                st(dA + d, sel(marked, nA, ld(dA + d)));
                st(dS + d, sel(marked, nS, ld(dS + d)));
                st(mass + d, sel(marked, nM, ld(mass + d)));
            }
        }
        for (; x <= b.x1; ++x)
            if (cm[row + x] != 0)
                cell(x, y);
        // Nothing here reads the border of the planes it writes: the row's side frame goes now.
        ClearBorderSides(b, y);
    }
    // Nothing changes the row any more.
    if (mDrawInPulls) {
        DrawRow(mRenderJob, y, b.x0, b.x1);
        mRowDrawn[std::size_t(y - b.y0)] = 1;
    }
}

template <> void FluidEngineSimdMP::AddVectDensity_Impl<3>()
{
    const BoundingBox<int> b = mActiveBox;
    if (b.IsEmpty())
        return;
    // The rows the demand pass did not pull already.
    std::vector<int>& rows = mPullRows;
    rows.clear();
    const bool some = mRowPulled.size() == std::size_t(b.y1 - b.y0 + 1);
    for (int y = b.y0; y <= b.y1; ++y)
        if (!some || mRowPulled[std::size_t(y - b.y0)] == 0)
            rows.push_back(y);
    mRowPulled.clear();
    const int n = int(rows.size());
    // Mostly the demand pass pulled every row: no threads to start then.
    if (n == 0) {
        mSidesCleared = true;
        return;
    }
#pragma omp parallel for schedule(static) if (Worth(b))
    for (int i = 0; i < n; ++i)
        PullRow(rows[std::size_t(i)]);
    mSidesCleared = true;
}

template <> void FluidEngineSimdMP::AddVectDensity_Impl<4>()
{
    // Nothing reaches the border but through the cells next to it, so the frame beside the step box
    // is all there is to clear; the pulls already took the sides of the box's own rows.
    ClearBorderFrame(mActiveBox, !mSidesCleared);
    mSidesCleared = false;
}

void FluidEngineSimdMP::AddVectDensity()
{
    AddVectDensity_Impl<1>();
    AddVectDensity_Impl<3>();
    AddVectDensity_Impl<4>();
}

void FluidEngineSimdMP::ClearBorderFrame(const BoundingBox<int>& near, bool sides)
{
    if (!mBuffersValid || near.IsEmpty())
        return;
    border_frame(mWidth, mHeight, mGridWidth, near, sides, [this](std::int64_t c) { ClearBorderCell(c); });
}

void FluidEngineSimdMP::ClearBorderCell(std::int64_t c)
{
    for (FluidAlignedPlane<float>* plane :
         {&mDensR, &mDensG, &mDensB, &mDensA, &mDensS, &mMass, &mMidR, &mMidG, &mMidB, &mMidA, &mMidS})
        plane->get()[c] = 0.0f;
    mFlow.get()[c] = 1.0f;
}

void FluidEngineSimdMP::ClearBorderSides(const BoundingBox<int>& near, int y)
{
    border_sides(mWidth, mGridWidth, near, y, [this](std::int64_t c) { ClearBorderCell(c); });
}

void FluidEngineSimdMP::RenderOnly(Image* target)
{
    BoundingBox<int> all = mChangedBox;
    all.Add(mRenderBox);
    all = all.Intersected(mCanvasBox);
    mChangedBox = BoundingBox<int>();
    const BoundingBox<int> keep = mActiveBox;
    mActiveBox = BoundingBox<int>();
    const BoundingBox<int> saved = mRenderBox;
    mRenderBox = all;
    RenderBlend(target);
    mRenderBox = saved;
    mActiveBox = keep;
}

namespace {

// The planes RenderBlend draws from and into.
struct RenderPlanes {
    const float *dR, *dG, *dB, *dA, *dS, *mR, *mG, *mB, *mA, *mS;
    const std::int32_t* cm;
    const float* toOpacity;
    unsigned char* pixels;
    float* structure;
};

FLUID_AVX2 inline V8 render_mix8(V8 under, V8 top, V8 k, V8 oD, V8 a2, V8 hasDens, V8 over)
{
    const V8 blended = _mm256_div_ps(_mm256_add_ps(_mm256_mul_ps(under, k), _mm256_mul_ps(top, oD)), a2);
    return sel8(hasDens, sel8(over, blended, top), under);
}
// Truncated after rounding up by a half, 0 for NaN and below, 255 at most.
FLUID_AVX2 inline __m256i render_byte8(V8 v)
{
    return _mm256_cvttps_epi32(
        _mm256_min_ps(sel8(gt8(v, _mm256_setzero_ps()), v, _mm256_setzero_ps()), set8(255.0f)));
}

// RenderBlend's four-cell loop, eight cells at a time, over the cells x.. of a row without the water
// shown; returns the first cell it left. Blocks drawn whole replace the image and the structure
// without reading them; streaming, those on whole vectors go past the caches.
FLUID_AVX2 int render_row8(const RenderPlanes& p, std::int64_t row, std::int64_t pixelRow, int x, int x1,
                           int allX0, int allX1, int bX0, int bX1, bool streaming)
{
    const __m256i step = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), every = _mm256_set1_epi32(-1);
    const __m256i aX0 = _mm256_set1_epi32(allX0), aX1 = _mm256_set1_epi32(allX1);
    const __m256i sX0 = _mm256_set1_epi32(bX0), sX1 = _mm256_set1_epi32(bX1);
    const V8 zero = _mm256_setzero_ps(), one = set8(1.0f), half = set8(0.5f), full = set8(255.0f);
    for (; x + 7 <= x1; x += 8) {
        const std::int64_t c = row + x;
        const __m256i xs = _mm256_add_epi32(_mm256_set1_epi32(x), step);
        const __m256i inAll = _mm256_andnot_si256(
            _mm256_or_si256(_mm256_cmpgt_epi32(aX0, xs), _mm256_cmpgt_epi32(xs, aX1)), every);
        const __m256i inB = _mm256_andnot_si256(
            _mm256_or_si256(_mm256_cmpgt_epi32(sX0, xs), _mm256_cmpgt_epi32(xs, sX1)), every);
        const V8 draw = _mm256_or_ps(_mm256_castsi256_ps(inAll),
                                     _mm256_and_ps(_mm256_castsi256_ps(inB), marked_mask8(p.cm + c)));
        if (!any8(draw))
            continue;
        const V8 amA = _mm256_loadu_ps(p.mA + c), adA = _mm256_loadu_ps(p.dA + c);
        const V8 hasMid = gt8(amA, zero);
        // Without settled paint the colour planes of the middle layer are not read.
        V8 alpha = zero, cr = zero, cg = zero, cb = zero;
        if (any8(hasMid)) {
            alpha = _mm256_and_ps(hasMid, opacity8(p.toOpacity, amA));
            cr = _mm256_and_ps(hasMid, _mm256_loadu_ps(p.mR + c));
            cg = _mm256_and_ps(hasMid, _mm256_loadu_ps(p.mG + c));
            cb = _mm256_and_ps(hasMid, _mm256_loadu_ps(p.mB + c));
        }
        const V8 hasDens = gt8(adA, zero);
        if (any8(hasDens)) {
            const V8 oD = opacity8(p.toOpacity, adA);
            const V8 over = gt8(alpha, zero);
            const V8 k = _mm256_mul_ps(_mm256_sub_ps(one, oD), alpha);
            const V8 a2 = _mm256_add_ps(oD, k);
            cr = render_mix8(cr, _mm256_loadu_ps(p.dR + c), k, oD, a2, hasDens, over);
            cg = render_mix8(cg, _mm256_loadu_ps(p.dG + c), k, oD, a2, hasDens, over);
            cb = render_mix8(cb, _mm256_loadu_ps(p.dB + c), k, oD, a2, hasDens, over);
            alpha = sel8(hasDens, sel8(over, a2, oD), alpha);
        }
        const __m256i A = render_byte8(_mm256_add_ps(_mm256_mul_ps(alpha, full), half));
        const __m256i B = _mm256_min_epi32(render_byte8(_mm256_add_ps(_mm256_mul_ps(cb, alpha), half)), A);
        const __m256i G = _mm256_min_epi32(render_byte8(_mm256_add_ps(_mm256_mul_ps(cg, alpha), half)), A);
        const __m256i R = _mm256_min_epi32(render_byte8(_mm256_add_ps(_mm256_mul_ps(cr, alpha), half)), A);
        const __m256i px =
            _mm256_or_si256(_mm256_or_si256(B, _mm256_slli_epi32(G, 8)),
                            _mm256_or_si256(_mm256_slli_epi32(R, 16), _mm256_slli_epi32(A, 24)));
        const std::int64_t pixel = pixelRow + x;
        auto* out = reinterpret_cast<__m256i*>(p.pixels + pixel * 4);
        float* sOut = p.structure ? p.structure + pixel : nullptr;
        const V8 s = sOut ? _mm256_add_ps(_mm256_loadu_ps(p.dS + c), _mm256_loadu_ps(p.mS + c)) : zero;
        if (_mm256_movemask_ps(draw) == 0xff) {
            if (streaming && (reinterpret_cast<std::uintptr_t>(out) & 31) == 0) {
                _mm256_stream_si256(out, px);
            } else {
                _mm256_storeu_si256(out, px);
            }
            if (sOut) {
                const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(sOut);
                if (streaming && (at & 31) == 0) {
                    _mm256_stream_ps(sOut, s);
                } else if (streaming && (at & 15) == 0) {
                    _mm_stream_ps(sOut, _mm256_castps256_ps128(s));
                    _mm_stream_ps(sOut + 4, _mm256_extractf128_ps(s, 1));
                } else {
                    _mm256_storeu_ps(sOut, s);
                }
            }
            continue;
        }
        _mm256_storeu_si256(out, _mm256_blendv_epi8(_mm256_loadu_si256(out), px, _mm256_castps_si256(draw)));
        if (sOut)
            _mm256_storeu_ps(sOut, sel8(draw, s, _mm256_loadu_ps(sOut)));
    }
    if (streaming)
        _mm_sfence();
    return x;
}

// Zeros n bytes from p past the caches.
inline void zero_streaming(void* p, std::size_t n)
{
    auto* bytes = static_cast<unsigned char*>(p);
    const std::size_t head = std::min(n, (16 - (reinterpret_cast<std::uintptr_t>(bytes) & 15)) & 15);
    std::memset(bytes, 0, head);
    std::size_t i = head;
    for (; i + 16 <= n; i += 16)
        _mm_stream_si128(reinterpret_cast<__m128i*>(bytes + i), _mm_setzero_si128());
    std::memset(bytes + i, 0, n - i);
}

} // namespace

FluidEngineSimdMP::RenderJob FluidEngineSimdMP::PrepareRender(Image* target)
{
    RenderJob job;
    job.b = mActiveBox;
    BoundingBox<int> all = mChangedBox;
    all.Add(mRenderBox);
    job.all = all.Intersected(mCanvasBox);
    mChangedBox = BoundingBox<int>();
    job.region = job.b;
    job.region.Add(job.all);
    if (target && target->GetWidth() == mWidth && target->GetHeight() == mHeight && target->GetPixels() &&
        !job.region.IsEmpty()) {
        job.target = target;
        job.pixels = target->GetPixels();
        job.structure = GetTargetStructure();
        job.imageWidth = target->GetWidth();
        // The image and the structure of a box past the caches would be gone from them before the
        // picture is composed anyway.
        job.streamingImage = past_caches(job.region);
    }
    return job;
}

void FluidEngineSimdMP::DrawRow(const RenderJob& job, int y, int x0, int x1)
{
    if (x0 > x1)
        return;
    const BoundingBox<int> b = job.b, all = job.all;
    const std::int64_t W = mGridWidth;
    const FluidParams& p = *mpParams;
    const bool showWater = p.showWater;
    const float waterR = p.flowColor.r, waterG = p.flowColor.g, waterB = p.flowColor.b;
    unsigned char* pixels = job.pixels;
    float* structure = job.structure;
    const std::int64_t imageWidth = job.imageWidth;
    const float *dR = mDensR.get(), *dG = mDensG.get(), *dB = mDensB.get(), *dA = mDensA.get(),
                *dS = mDensS.get();
    const float *mR = mMidR.get(), *mG = mMidG.get(), *mB = mMidB.get(), *mA = mMidA.get(), *mS = mMidS.get();
    const float *flow = mFlow.get(), *mass = mMass.get();
    const std::int32_t* cm = mChangeMap.get();
    const float* toOpacity = mAmountToOpacity.data();
    const auto cell = [&](std::int64_t c, std::int64_t pixel) __attribute__((always_inline))
    {
        const FluidCellPaint paint{mR[c], mG[c], mB[c], mA[c], dR[c], dG[c], dB[c], dA[c]};
        fluid_render_cell(pixels + pixel * 4, paint, showWater, (flow[c] * 255.0f) * 0.7f + mass[c] * 100.0f,
                          waterR, waterG, waterB, [this](float amount) { return Opacity(amount); });
        if (structure)
            structure[pixel] = dS[c] + mS[c];
    };
    const bool vec = mVectorized && !showWater;
    const bool eight = vec && mWideVectors;
    const bool streamingImage = job.streamingImage;
    const RenderPlanes planes{dR, dG, dB, dA, dS, mR, mG, mB, mA, mS, cm, toOpacity, pixels, structure};
    const bool rowAll = y >= all.y0 && y <= all.y1;
    const bool rowB = !b.IsEmpty() && y >= b.y0 && y <= b.y1;
    const std::int64_t pixelRow = std::int64_t(y - 1) * imageWidth - kLeftBorder;
    int x = x0;
    if (vec && (rowAll || rowB)) {
        if (eight)
            x = render_row8(planes, y * W, pixelRow, x, x1, rowAll ? all.x0 : INT32_MAX,
                            rowAll ? all.x1 : INT32_MIN, rowB ? b.x0 : INT32_MAX, rowB ? b.x1 : INT32_MIN,
                            streamingImage);
        const __m128i step = _mm_setr_epi32(0, 1, 2, 3);
        const __m128i allX0 = _mm_set1_epi32(rowAll ? all.x0 : INT32_MAX);
        const __m128i allX1 = _mm_set1_epi32(rowAll ? all.x1 : INT32_MIN);
        const __m128i bX0 = _mm_set1_epi32(rowB ? b.x0 : INT32_MAX);
        const __m128i bX1 = _mm_set1_epi32(rowB ? b.x1 : INT32_MIN);
        const V4 zero = _mm_setzero_ps(), one = set1(1.0f), half = set1(0.5f);
        const V4 full = set1(255.0f);
        for (; x + 3 <= x1; x += 4) {
            const std::int64_t c = y * W + x;
            const __m128i xs = _mm_add_epi32(_mm_set1_epi32(x), step);
            const __m128i inAll = _mm_andnot_si128(
                _mm_or_si128(_mm_cmplt_epi32(xs, allX0), _mm_cmpgt_epi32(xs, allX1)), _mm_set1_epi32(-1));
            const __m128i inB = _mm_andnot_si128(
                _mm_or_si128(_mm_cmplt_epi32(xs, bX0), _mm_cmpgt_epi32(xs, bX1)), _mm_set1_epi32(-1));
            const V4 draw =
                _mm_or_ps(_mm_castsi128_ps(inAll), _mm_and_ps(_mm_castsi128_ps(inB), marked_mask(cm + c)));
            if (!any(draw))
                continue;
            const V4 amA = ld(mA + c), adA = ld(dA + c);
            const V4 hasMid = _mm_cmpgt_ps(amA, zero);
            V4 alpha = _mm_and_ps(hasMid, opacity4(toOpacity, amA));
            V4 cr = _mm_and_ps(hasMid, ld(mR + c)), cg = _mm_and_ps(hasMid, ld(mG + c)),
               cb = _mm_and_ps(hasMid, ld(mB + c));
            const V4 hasDens = _mm_cmpgt_ps(adA, zero);
            if (any(hasDens)) {
                const V4 oD = opacity4(toOpacity, adA);
                const V4 over = _mm_cmpgt_ps(alpha, zero);
                const V4 k = _mm_mul_ps(_mm_sub_ps(one, oD), alpha);
                const V4 a2 = _mm_add_ps(oD, k);
                const auto mix = [&](V4 under, V4 top) __attribute__((always_inline))
                {
                    const V4 blended = _mm_div_ps(_mm_add_ps(_mm_mul_ps(under, k), _mm_mul_ps(top, oD)), a2);
                    return sel(hasDens, sel(over, blended, top), under);
                };
                cr = mix(cr, ld(dR + c));
                cg = mix(cg, ld(dG + c));
                cb = mix(cb, ld(dB + c));
                alpha = sel(hasDens, sel(over, a2, oD), alpha);
            }
            // Truncated after rounding up by a half, 0 for NaN and below, 255 at most.
            const auto byte = [&](V4 v) __attribute__((always_inline))
            {
                return _mm_cvttps_epi32(_mm_min_ps(sel(_mm_cmpgt_ps(v, zero), v, zero), full));
            };
            const __m128i A = byte(_mm_add_ps(_mm_mul_ps(alpha, full), half));
            const __m128i B = _mm_min_epi32(byte(_mm_add_ps(_mm_mul_ps(cb, alpha), half)), A);
            const __m128i G = _mm_min_epi32(byte(_mm_add_ps(_mm_mul_ps(cg, alpha), half)), A);
            const __m128i R = _mm_min_epi32(byte(_mm_add_ps(_mm_mul_ps(cr, alpha), half)), A);
            const __m128i px = _mm_or_si128(_mm_or_si128(B, _mm_slli_epi32(G, 8)),
                                            _mm_or_si128(_mm_slli_epi32(R, 16), _mm_slli_epi32(A, 24)));
            const std::int64_t pixel = pixelRow + x;
            auto* out = reinterpret_cast<__m128i*>(pixels + pixel * 4);
            if (_mm_movemask_ps(draw) == 15) {
                _mm_storeu_si128(out, px);
                if (structure)
                    st(structure + pixel, _mm_add_ps(ld(dS + c), ld(mS + c)));
                continue;
            }
            const __m128i keep = _mm_castps_si128(draw);
            _mm_storeu_si128(out, _mm_blendv_epi8(_mm_loadu_si128(out), px, keep));
            if (structure)
                st(structure + pixel, sel(draw, _mm_add_ps(ld(dS + c), ld(mS + c)), ld(structure + pixel)));
        }
    }
    for (; x <= x1; ++x) {
        const std::int64_t c = y * W + x;
        const bool inAll = rowAll && x >= all.x0 && x <= all.x1;
        if (!inAll && !(cm[c] != 0 && b.Contains(x, y)))
            continue;
        cell(c, pixelRow + x);
    }
}

void FluidEngineSimdMP::RenderBlend(Image* target)
{
    // The pulls drew the step box's part of the rows they flagged.
    const bool drawn = mDrawInPulls;
    const RenderJob job = drawn ? mRenderJob : PrepareRender(target);
    mDrawInPulls = false;
    const BoundingBox<int> b = job.b, region = job.region;
    const std::int64_t W = mGridWidth;
    const bool canRender = job.target != nullptr;

    // The next step comes back to these rows only after the whole state of the box went through the
    // caches: when that state is larger than the last-level cache, the zeros go past it, without
    // reading the lines first.
    const bool streaming = past_caches(b);
    const auto clearRow = [this, b, W, streaming](int y) {
        const std::size_t n = std::size_t(b.x1 - b.x0 + 1);
        const std::int64_t c = y * W + b.x0;
        if (streaming) {
            zero_streaming(mChangeMap.get() + c, n * sizeof(std::int32_t));
            zero_streaming(mTemp1.get() + c, n * sizeof(float));
            zero_streaming(mTemp2.get() + c, n * sizeof(float));
            _mm_sfence();
            return;
        }
        std::memset(mChangeMap.get() + c, 0, n * sizeof(std::int32_t));
        std::memset(mTemp1.get() + c, 0, n * sizeof(float));
        std::memset(mTemp2.get() + c, 0, n * sizeof(float));
    };
    if (canRender) {
#pragma omp parallel for schedule(static) if (Worth(region))
        for (int y = region.y0; y <= region.y1; ++y) {
            const bool rowB = !b.IsEmpty() && y >= b.y0 && y <= b.y1;
            if (drawn && rowB && mRowDrawn[std::size_t(y - b.y0)] != 0) {
                DrawRow(job, y, region.x0, b.x0 - 1);
                DrawRow(job, y, b.x1 + 1, region.x1);
            } else {
                DrawRow(job, y, region.x0, region.x1);
            }
            if (rowB)
                clearRow(y);
        }
    }

    // The next step starts without marks and with zero scratch in this box; a render clears each row
    // once it is drawn.
    if (!canRender && !b.IsEmpty()) {
#pragma omp parallel for schedule(static) if (Worth(b))
        for (int y = b.y0; y <= b.y1; ++y)
            clearRow(y);
    }

    if (canRender)
        job.target->NotifyChanged(
            BoundingBox<int>(region.x0 - kLeftBorder, region.y0 - 1, region.x1 - kLeftBorder, region.y1 - 1));
}

bool FluidEngineSimdMP::CopyStateFrom(FluidEngine* other)
{
    if (!other)
        return false;
    if (other == this) {
        print_warning(std::string("Cannot copy Fluid layers from itself"));
        return true;
    }
    if (other->mWidth != mWidth || other->mHeight != mHeight || !IsUsable()) {
        try {
            Resize(other->mWidth, other->mHeight);
            if (!Allocate())
                throw std::bad_alloc();
        } catch (const std::exception&) {
            print_error(
                std::string("Failed to copy state from other engine because of inequal dimensions and "
                            "because this engine failed to reset"));
            return false;
        }
    }
    BeginCopyState();
    const bool ok = CopyCanvasCells(*other, *this);
    mLiveBox = mCanvasBox;
    EndCopyState();
    return ok;
}

bool FluidEngineSimdMP::CopyStateTo(FluidEngine* other)
{
    if (!other || other == this)
        return other == this;
    if (other->mWidth != mWidth || other->mHeight != mHeight || !other->IsUsable()) {
        try {
            other->Resize(mWidth, mHeight);
            if (!other->Allocate())
                throw std::bad_alloc();
        } catch (const std::exception& e) {
            print_error(std::string("Failed to copy state to other engine because of inequal dimensions and "
                                    "because that engine failed to reset (") +
                        e.what() + ")");
            return false;
        }
    }
    other->BeginCopyState();
    const bool ok = CopyCanvasCells(*this, *other);
    other->EndCopyState();
    return ok;
}
