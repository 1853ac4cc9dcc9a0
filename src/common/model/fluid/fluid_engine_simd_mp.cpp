// The SIMD+OpenMP fluid engine: its planes, a step's order of passes, the exchange with layers and
// other engines, and the border frame. Each pass has a file of its own (fluid_engine_simd_mp_*.cpp).
#include "model/fluid/fluid_engine_simd_mp.h"
#include "model/fluid/fluid_engine_simd_mp_lanes.h"

#include "core/array_limits.h"
#include "core/dbg.h"
#include "core/zeroed_array.h"
#include "model/fluid/fluid.h"
#include "model/fluid/fluid_exception.h"
#include "model/fluid/fluid_layer_cells.h"
#include "model/fluid/fluid_params.h"
#include "model/fluid/layer_fluid.h"
#include "model/image/image.h"

#include <omp.h>

#include <cmath>
#include <exception>

namespace {

std::int64_t period_of(float interval)
{
    if (!(interval >= 1.0f))
        return 1;
    if (interval >= 1.0e9f)
        return 1000000000;
    return std::int64_t(interval);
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
    static_assert(kLeftBorder == kFluidSimdLeftBorder, "the size rule pads as the planes do");
    const std::int64_t stride = fluid_grid_simd_stride(w);
    const int right = int(stride - w - kLeftBorder);
    const std::int64_t rows = std::int64_t(h) + 2;
    const std::int64_t cells = fluid_grid_cells_simd(w, h);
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

void FluidEngineSimdMP::ReleaseBuffers()
{
    FluidEngine::ReleaseBuffers();
    for (FluidAlignedPlane<float>* plane :
         {&mU,     &mV,           &mFlow,     &mMass,     &mDensR,    &mDensG,    &mDensB,    &mDensA,
          &mDensS, &mMidR,        &mMidG,     &mMidB,     &mMidA,     &mMidS,     &mTemp1,    &mTemp2,
          &mPaper, &mScratchMass, &mScratchR, &mScratchG, &mScratchB, &mScratchA, &mScratchS, &mPullRecords})
        *plane = FluidAlignedPlane<float>();
    mChangeMap = FluidAlignedPlane<std::int32_t>();
    mStencils = FluidAlignedPlane<std::uint8_t>();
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
        zero_large_block(plane->get(), plane->size() * sizeof(float));
    zero_large_block(mPullRecords.get(), mPullRecords.size() * sizeof(float));
    zero_large_block(mChangeMap.get(), mChangeMap.size() * sizeof(std::int32_t));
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
            // The cleared planes' pages that would only receive zeros stay unwritten.
            store_sparing(mFlow.get()[c], float(flow[i]) / 255.0f);
            store_sparing(mMidR.get()[c], rgb[i * 3]);
            store_sparing(mMidG.get()[c], rgb[i * 3 + 1]);
            store_sparing(mMidB.get()[c], rgb[i * 3 + 2]);
        }
    mLiveBox = mCanvasBox;
    InvalidateAll();
    return true;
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
    mDrawnByEvening = false;

    // What brushes and operations between steps reported joins the area the search looks at.
    mLiveBox.Add(mChangedBox);
    mLiveBox.Add(mActiveBox);
    mLiveBox = mLiveBox.Intersected(mCanvasBox);
    // The first update after a resize renders the whole canvas, and so does the first step after the
    // counter restarts; the render-only passes before that step, which leave the counter at 0, do not.
    if (mStepsSinceReset == 0)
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
    if (frame == 0)
        mRenderBox.Add(mCanvasBox);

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
        // The evening changes the pulled rows again: it draws each row as it finishes it.
        AddVectDensityAndEven(target, frame);
        // The drying's cadence follows the water's speed, as on the plain engine: fast water dries
        // every step at a quarter of the rate.
        p.UpdateFrameSteps(mMaxVelocity);
    }

    RenderBlend(target);
    mLiveBox = mActiveBox;
    mActiveBox = BoundingBox<int>();
    return true;
}

namespace {

// As the plain engine does: a unit of the paper's height weighs in the level as the forces weigh it
// against the water's slope, and only water deeper than about massLimit evens out.
float even_paper_mass(const FluidParams& p)
{
    return p.diffuseUV > 0.0f ? p.paperStruct * (1.0f / 255.0f) / p.diffuseUV : 0.0f;
}

// The line deposit saturates on the line's summed strength, so each line of dabs leaves a step of
// pigment at its outline inside the water, and this engine's deep washes (some four times the plain
// engine's water) hardly flow: in the water a wash is laid with, the pigment evens out too. Once the
// wash has thinned to 4 massLimit it stops, so that it dries grained by the paper. A fifth of the
// difference a step takes the outlines out within a second.
// The faces along the rows even out on the steps of even number, those down the columns on the
// others, each with twice the share (a step's share on both axes would cost twice as much, and on one
// axis a cell swings past its neighbours only at a half).
FluidEvenPigment even_pigment(const FluidParams& p)
{
    return FluidEvenPigment{2.0f * 0.2f, 4.0f * p.massLimit, 8.0f * p.massLimit};
}

int even_axes(std::int64_t stepIndex)
{
    return stepIndex % 2 == 0 ? kFluidEvenAcross : kFluidEvenDown;
}

} // namespace

void FluidEngineSimdMP::EvenWetNeighbours(Image* target, std::int64_t stepIndex)
{
    const FluidParams& p = *mpParams;
    BeginEveningDraw(target);
    fluid_even_wet_neighbours(
        mActiveBox, mGridWidth, mMass.get(), mDensA.get(), mDensS.get(), mDensR.get(), mDensG.get(),
        mDensB.get(), 1, mChangeMap.get(), mPaper.get(), even_paper_mass(p), 0.5f * p.massLimit,
        1.5f * p.massLimit, 2.0f * kFluidEvenSharePerStep, mEven, Worth(mActiveBox), even_pigment(p),
        even_axes(stepIndex), FluidEvenRowsGiven{}, [this](int y) { DrawEvenedRow(y); });
}

void FluidEngineSimdMP::BeginEveningDraw(Image* target)
{
    // Each row of the step box is final once evened: it is drawn then, while its values are in the
    // caches, and the render draws the rest.
    mRenderJob = PrepareRender(target);
    mDrawnByEvening = mRenderJob.target && !mRenderJob.b.IsEmpty();
    if (mDrawnByEvening)
        mRowDrawn.assign(std::size_t(mRenderJob.b.y1 - mRenderJob.b.y0 + 1), 0);
}

void FluidEngineSimdMP::DrawEvenedRow(int y)
{
    const BoundingBox<int> b = mRenderJob.b;
    if (mDrawnByEvening && y >= b.y0 && y <= b.y1) {
        DrawRow(mRenderJob, y, b.x0, b.x1);
        mRowDrawn[std::size_t(y - b.y0)] = 1;
    }
}

void FluidEngineSimdMP::AddVectDensityAndEven(Image* target, std::int64_t stepIndex)
{
    if (even_axes(stepIndex) != kFluidEvenAcross) {
        AddVectDensity();
        EvenWetNeighbours(target, stepIndex);
        return;
    }
    // Nothing after the pulls reads a pulled row but the evening of that row itself, and the faces
    // along a row read no other: each row is evened and drawn as its pull finishes.
    BeginEveningDraw(target);
    mEvenInPull = true;
    AddVectDensity();
    mEvenInPull = false;
}

void FluidEngineSimdMP::EvenPulledRow(int y)
{
    const FluidParams& p = *mpParams;
    static thread_local std::vector<float> pool;
    fluid_even_row_across(mActiveBox, y, mGridWidth, mMass.get(), mDensA.get(), mDensS.get(), mDensR.get(),
                          mDensG.get(), mDensB.get(), mChangeMap.get(), mPaper.get(), even_paper_mass(p),
                          0.5f * p.massLimit, 1.5f * p.massLimit, 2.0f * kFluidEvenSharePerStep,
                          even_pigment(p), pool);
    DrawEvenedRow(y);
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
        store_sparing(plane->get()[c], 0.0f);
    // The ends of every row lie on pages of their own: stored where they hold other values only.
    store_sparing(mFlow.get()[c], 1.0f);
}

void FluidEngineSimdMP::ClearBorderSides(const BoundingBox<int>& near, int y)
{
    border_sides(mWidth, mGridWidth, near, y, [this](std::int64_t c) { ClearBorderCell(c); });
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
