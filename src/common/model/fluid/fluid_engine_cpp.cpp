/*
 * Simulates watercolour on the processor over a grid that is the canvas plus a border, and paints
 * the result into the target image. Step drives it: ComputeBoundingBox finds the wet cells,
 * DryDensity exchanges water and pigment with the paper, the diffusion and velocity passes make
 * the motion, AddVectDensity carries water and pigment along it, and Render writes pixels and
 * structure. Paired planes are read from Current and written to Next inside the active box;
 * CopyOutsideBBoxes then completes Next before Switch swaps the two. Interrupts are polled per row
 * and tested before each switch, so a stage cut short leaves its Current planes as they were. The
 * row arithmetic is reached through the functions that fluid_cpp_rows gives, and some rows are
 * rendered during the transport while their values are still in the caches.
 */
#include "model/fluid/fluid_engine_cpp.h"
#include "core/debug_session.h"
#include "core/parallel_team.h"
#include "model/fluid/fluid_engine_cpp_rows.h"
#include "model/fluid/fluid_layer_dump.h"

#include "model/fluid/fluid.h"
#include "model/fluid/fluid_even.h"
#include "model/fluid/fluid_exception.h"
#include "model/fluid/fluid_params.h"
#include "model/fluid/fluid_render_cell.h"
#include "model/image/image.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The evening of wet neighbours every second step: this engine's shallow washes take the rate so.
constexpr int kEvenCadence = 2;
// The full diffusion every fourth step, the light one on the others; the velocity is projected every
// third step.
constexpr int kFullDiffusionCadence = 4;
// Cadences of 4 and 3 meet every twelfth step: step 8 runs the full diffusion without a
// projection, step 9 a projection after the light diffusion, and step 12 both.
constexpr int kProjectionCadence = 3;

// Index 0 is due for each cadence, so a step with index 0 starts with the full diffusion and a
// projection. The cadence must not be 0.
inline bool step_due(std::int64_t stepIndex, int cadence)
{
    return stepIndex % cadence == 0;
}

// Below this many cells a team costs more than it saves; the results are the same either way.
inline bool worth_threads(const BoundingBox<int>& box)
{
    // A square box reaches the limit at 256 by 256 cells. The same test is used by the parallel
    // loops here and handed on to the evening pass.
    return box.Width() * box.Height() >= 65536;
}

// The count is in cells, not bytes. It must not be negative: the conversion to size_t would turn
// it into a huge request.
template <class Cell> ZeroedArray<Cell> new_zeroed(std::int64_t count)
{
    return make_zeroed_array<Cell>(std::size_t(count));
}

// The loops make their rows in a copy and write them into the planes where they differ: the active
// box of a diagonal stroke spans half the picture, and over the paper no paint reached both buffers of
// each plane hold zeros on pages that were never written (and cost nothing) until a zero is stored.
template <class Cell> void put_row(Cell* plane, const std::vector<Cell>& row)
{
    // The length written is the length of the vector, not of the active box. Callers keep these
    // vectors from row to row and pass to pass, so each must be resized to the row's width first;
    // a vector left longer would overwrite cells to the right of the box.
    copy_sparing_pages(plane, row.data(), row.size() * sizeof(Cell));
}

} // namespace

FluidEngineCPP::FluidEngineCPP(int width, int height, FluidParams* params)
    : FluidEngine(width, height, params)
{
    // The call names the class because the engine is still being built and a derived override
    // could not run yet. An engine that cannot get its buffers is not handed out at all: the
    // constructor throws.
    if (!FluidEngineCPP::Allocate())
        throw FluidException("Failed to initialize FluidEngineCPP");
}

FluidEngineCPP::~FluidEngineCPP() = default;

// Makes each array with one entry per grid cell, border included, then installs them together. The
// result is a blank sheet: no paint, no water, no motion, stencils at 255 and the paper loaded
// anew. An allocation that throws leaves before the first move, with the old arrays still in
// place.
bool FluidEngineCPP::Allocate()
{
    const std::int64_t n = mCellCount;
    // Every array first; the old ones are replaced only when all exist, so a failure leaves the
    // engine as it was.
    auto uv0 = new_zeroed<FluidCellUV>(n), uv1 = new_zeroed<FluidCellUV>(n);
    auto velocityTemp = new_zeroed<FluidCellUV>(n);
    auto flow = new_zeroed<unsigned char>(n);
    auto ratioSum = new_zeroed<std::int64_t>(n);
    auto ratio = new_zeroed<float>(n);
    auto midRGB0 = new_zeroed<FluidCellRGB>(n), midRGB1 = new_zeroed<FluidCellRGB>(n);
    auto midA0 = new_zeroed<float>(n), midA1 = new_zeroed<float>(n);
    auto midS0 = new_zeroed<float>(n), midS1 = new_zeroed<float>(n);
    auto changeMap = new_zeroed<unsigned char>(n);
    auto temp1 = new_zeroed<float>(n);
    auto temp2 = new_zeroed<float>(n);
    auto paper = new_zeroed<std::int8_t>(n);
    auto stencils = new_zeroed<unsigned char>(n);
    auto densRGB0 = new_zeroed<FluidCellRGB>(n), densRGB1 = new_zeroed<FluidCellRGB>(n);
    auto densA0 = new_zeroed<float>(n), densA1 = new_zeroed<float>(n);
    auto densS0 = new_zeroed<float>(n), densS1 = new_zeroed<float>(n);
    auto mass0 = new_zeroed<float>(n), mass1 = new_zeroed<float>(n);
    // The stencils are the one plane whose neutral value is not 0. At 255 WetAll can raise the
    // flow to its maximum and ProjectVelocity applies its whole force; at 0 WetAll would wet
    // nothing and the projection would push nothing.
    std::memset(stencils.get(), 255, std::size_t(n));

    mUV.mpBuffer[0] = std::move(uv0);
    mUV.mpBuffer[1] = std::move(uv1);
    mpVelocityTemp = std::move(velocityTemp);
    mpFlow = std::move(flow);
    mpRatioSum = std::move(ratioSum);
    mpRatio = std::move(ratio);
    mMidRGB.mpBuffer[0] = std::move(midRGB0);
    mMidRGB.mpBuffer[1] = std::move(midRGB1);
    mMidA.mpBuffer[0] = std::move(midA0);
    mMidA.mpBuffer[1] = std::move(midA1);
    mMidS.mpBuffer[0] = std::move(midS0);
    mMidS.mpBuffer[1] = std::move(midS1);
    mpChangeMap = std::move(changeMap);
    mpTemp1 = std::move(temp1);
    mpTemp2 = std::move(temp2);
    mpPaper = std::move(paper);
    mpStencils = std::move(stencils);
    mDensRGB.mpBuffer[0] = std::move(densRGB0);
    mDensRGB.mpBuffer[1] = std::move(densRGB1);
    mDensA.mpBuffer[0] = std::move(densA0);
    mDensA.mpBuffer[1] = std::move(densA1);
    mDensS.mpBuffer[0] = std::move(densS0);
    mDensS.mpBuffer[1] = std::move(densS1);
    mMass.mpBuffer[0] = std::move(mass0);
    mMass.mpBuffer[1] = std::move(mass1);
    // Both buffers of a pair hold zeros now, so either could be current. Later the indices drift
    // apart, because drying switches the pigment and mass pairs, and transport switches mass, Dens
    // and velocity but not Mid. One pair's index therefore says nothing about another's.
    mUV.mCurrent = mMidRGB.mCurrent = mMidA.mCurrent = mMidS.mCurrent = 0;
    mDensRGB.mCurrent = mDensA.mCurrent = mDensS.mCurrent = mMass.mCurrent = 0;
    // Set before LoadPaper runs, since GetLayer gives null for every layer while this is false.
    mBuffersValid = true;
    // The first 3000 entries are the shared table. The two added ones hold what fluid_opacity
    // returns without a lookup: 1 from 3000 on, and 0 for negative amounts and NaN. The drying and
    // rendering rows get this table instead of the global one.
    std::copy(gAmountToOpacity, gAmountToOpacity + 3000, mOpacityTable.begin());
    mOpacityTable[3000] = 1.0f;
    mOpacityTable[3001] = 0.0f;

    // The new paper plane is all zeros, so the paper image has to be loaded after each allocation
    // and not just the first.
    LoadPaper();
    return true;
}

// The base class goes first and marks the engine unusable, and GetLayer, Step and Clear then
// refuse to touch the arrays freed here. The pairs' current indices are left as they are; the next
// Allocate sets them to 0.
void FluidEngineCPP::ReleaseBuffers()
{
    FluidEngine::ReleaseBuffers();
    for (int i = 0; i < 2; ++i) {
        mUV.mpBuffer[i].reset();
        mMidRGB.mpBuffer[i].reset();
        mMidA.mpBuffer[i].reset();
        mMidS.mpBuffer[i].reset();
        mDensRGB.mpBuffer[i].reset();
        mDensA.mpBuffer[i].reset();
        mDensS.mpBuffer[i].reset();
        mMass.mpBuffer[i].reset();
    }
    mpVelocityTemp.reset();
    mpFlow.reset();
    mpRatioSum.reset();
    mpRatio.reset();
    mpChangeMap.reset();
    mpTemp1.reset();
    mpTemp2.reset();
    mpPaper.reset();
    mpStencils.reset();
}

// Gives a pointer to cell 0 of the whole grid, border included. Layers that share an interleaved
// buffer give the same pointer: DensR, DensG and DensB all return the colour cells, and the caller
// adds the offset from GetLayerChannel, 1 for DensG. For a paired layer the pointer names the
// current buffer at this moment, so it must be fetched again after a Step or an Allocate. The hint
// is ignored.
void* FluidEngineCPP::GetLayer(FluidEngine_LayerType::Enum type, int)
{
    if (!mBuffersValid)
        return nullptr;
    switch (type) {
    case FluidEngine_LayerType::U:
    case FluidEngine_LayerType::V:
        return mUV.Current();
    case FluidEngine_LayerType::Flow:
        return mpFlow.get();
    case FluidEngine_LayerType::Mass:
        return mMass.Current();
    case FluidEngine_LayerType::DensR:
    case FluidEngine_LayerType::DensG:
    case FluidEngine_LayerType::DensB:
        return mDensRGB.Current();
    case FluidEngine_LayerType::DensA:
        return mDensA.Current();
    case FluidEngine_LayerType::DensS:
        return mDensS.Current();
    case FluidEngine_LayerType::MidR:
    case FluidEngine_LayerType::MidG:
    case FluidEngine_LayerType::MidB:
        return mMidRGB.Current();
    case FluidEngine_LayerType::MidA:
        return mMidA.Current();
    case FluidEngine_LayerType::MidS:
        return mMidS.Current();
    case FluidEngine_LayerType::ChangeMap:
        return mpChangeMap.get();
    case FluidEngine_LayerType::Temp1:
        return mpTemp1.get();
    case FluidEngine_LayerType::Temp2:
        return mpTemp2.get();
    case FluidEngine_LayerType::Stencils:
        return mpStencils.get();
    case FluidEngine_LayerType::Paper:
        return mpPaper.get();
    }
    // Reached by a number cast to the enum that matches no layer.
    return nullptr;
}

// Adds to the base class's pictures those of the other buffer of the colour, amount and mass
// pairs, so that the state before and after a transport can be compared.
void FluidEngineCPP::DumpLayers(const QString& path, const QString& suffix)
{
    FluidEngine::DumpLayers(path, suffix);
    if (!mBuffersValid)
        return;
    // The arrays the next step writes: what the last step read.
    const QString time = DebugSession::Instance().GetTimestampText();
    const int w = mGridWidth, h = mGridHeight;
    // Passing the address of the first r together with three channels relies on the colour cell
    // being three packed floats, which EvenWetNeighbours asserts.
    save_image_normalized<float, 3>(
        &mDensRGB.Next()->r, w, h,
        fluid_dump_picture_path(path, QStringLiteral("DensRGB_prev"), time, suffix));
    save_image_normalized<float, 1>(
        mDensA.Next(), w, h, fluid_dump_picture_path(path, QStringLiteral("DensA_prev"), time, suffix));
    save_image_normalized<float, 1>(mMass.Next(), w, h,
                                    fluid_dump_picture_path(path, QStringLiteral("Mass_prev"), time, suffix));
}

// Both buffers of each pair are zeroed, not just the current one: CopyOutsideBBoxes refreshes Next
// inside the pair's valid box alone, so old paint left in the other buffer could come back after a
// switch. The float ratios are not zeroed because AddVectDensity rewrites them for the active box
// and its ring before reading them. The boxes and the image are not touched.
void FluidEngineCPP::Clear()
{
    if (!mBuffersValid)
        return;
    const std::size_t n = std::size_t(mCellCount);
    zero_large_block(mpFlow.get(), n);
    zero_large_block(mpRatioSum.get(), n * sizeof(std::int64_t));
    zero_large_block(mpChangeMap.get(), n);
    zero_large_block(mpTemp1.get(), n * sizeof(float));
    zero_large_block(mpTemp2.get(), n * sizeof(float));
    zero_large_block(mpVelocityTemp.get(), n * sizeof(FluidCellUV));
    for (int i = 0; i < 2; ++i) {
        zero_large_block(mMidS.mpBuffer[i].get(), n * sizeof(float));
        zero_large_block(mMidA.mpBuffer[i].get(), n * sizeof(float));
        zero_large_block(mMidRGB.mpBuffer[i].get(), n * sizeof(FluidCellRGB));
        zero_large_block(mUV.mpBuffer[i].get(), n * sizeof(FluidCellUV));
        zero_large_block(mDensRGB.mpBuffer[i].get(), n * sizeof(FluidCellRGB));
        zero_large_block(mDensA.mpBuffer[i].get(), n * sizeof(float));
        zero_large_block(mDensS.mpBuffer[i].get(), n * sizeof(float));
        zero_large_block(mMass.mpBuffer[i].get(), n * sizeof(float));
    }
}

// Builds the full plane aside and then swaps it in, so an allocation that throws keeps the old
// stencils. A pointer obtained earlier from GetLayer for the stencils is no longer valid
// afterwards.
void FluidEngineCPP::ResetStencils()
{
    auto stencils = new_zeroed<unsigned char>(mCellCount);
    std::memset(stencils.get(), 255, std::size_t(mCellCount));
    mpStencils = std::move(stencils);
}

namespace {

// A float colour channel as a byte: NaN and negatives give 0, large values 255.
inline unsigned char to_byte(float v)
{
    // Written as a negated comparison so that NaN enters this branch too; a plain test for v <= 0
    // would let NaN through to the cast.
    if (!(v > 0.0f))
        return 0;
    // The limit has to be tested before the cast, since converting a float beyond the range of
    // unsigned char is undefined. What is left is cut off, not rounded: 254.9 gives 254.
    if (v >= 255.0f)
        return 255;
    return (unsigned char)(v);
}

} // namespace

// Blends the Dens pigment, which the water carries, over the Mid pigment, which stays where it is,
// each with the opacity of its amount, and returns the colour premultiplied. An amount of 0 or
// less drops its colour from the blend altogether, so a stale colour in an empty cell does not
// show.
ColorAPremul FluidEngineCPP::GetColorAt(int x, int y)
{
    if (!mBuffersValid || x < 0 || y < 0 || x >= mWidth || y >= mHeight)
        return ColorAPremul(0, 0, 0, 0);
    // Pixel to cell adds the left and top border. With borders of 4 and a grid 108 cells wide,
    // pixel (0, 0) is cell 4 * 108 + 4 = 436.
    const std::int64_t c = std::int64_t(y + mBorder[2]) * mGridWidth + x + mBorder[0];
    float r = 0.0f, g = 0.0f, b = 0.0f, o = 0.0f;
    const float midA = mMidA.Current()[c];
    float oM = 0.0f;
    if (midA > 0.0f) {
        const FluidCellRGB& m = mMidRGB.Current()[c];
        r = m.r;
        g = m.g;
        b = m.b;
        oM = fluid_opacity(midA);
    }
    const float densA = mDensA.Current()[c];
    if (densA > 0.0f) {
        const FluidCellRGB& d = mDensRGB.Current()[c];
        const float oD = fluid_opacity(densA);
        if (oM > 0.0f) {
            // The lower pigment counts by what the upper lets through. With both opacities at 0.5,
            // w is 0.25 and o is 0.75, so the upper colour weighs two thirds and the lower one
            // third. Since oM is above 0 here, o is above 0 and the divisions hold.
            const float w = (1.0f - oD) * oM;
            o = oD + w;
            r = (r * w + d.r * oD) / o;
            g = (g * w + d.g * oD) / o;
            b = (b * w + d.b * oD) / o;
        } else {
            o = oD;
            r = d.r;
            g = d.g;
            b = d.b;
        }
    } else {
        o = oM;
    }
    const unsigned char alpha = to_byte(o * 255.0f);
    // 0.003921569 is 1/255, so k is the alpha as a fraction. A channel of 200 at alpha 128 gives
    // 100.4, plus 0.5 for rounding, cut to 100. The minimum keeps each channel at or below alpha,
    // as a premultiplied colour requires.
    const float k = float(alpha) * 0.003921569f;
    const auto channel = [&](float v) {
        return (unsigned char)(std::min(float(to_byte(v)) * k + 0.5f, float(alpha)));
    };
    return ColorAPremul(channel(b), channel(g), channel(r), alpha);
}

// Raises the flow of each cell to its stencil value and never lowers it: a flow of 100 becomes 255
// under a stencil of 255, and stays 100 under one of 40. No step is run here; the wet area is
// picked up by the next one. The owner is told after the loop, when the flow is complete.
void FluidEngineCPP::WetAll()
{
    InvalidateAll();
    if (mBuffersValid) {
        const BoundingBox<int> box = mFullBox;
        const int W = mGridWidth;
        unsigned char* flow = mpFlow.get();
        const unsigned char* stencils = mpStencils.get();
#pragma omp parallel for schedule(dynamic, kParallelRowChunk) if (worth_threads(box))
        for (int y = box.y0; y <= box.y1; ++y) {
            const std::int64_t row = std::int64_t(y) * W;
            for (int x = box.x0; x <= box.x1; ++x)
                flow[row + x] = std::max(flow[row + x], stencils[row + x]);
        }
    }
    if (mpOwner)
        mpOwner->EmitActionFluidEnd(FluidActionType::WetAll);
}

// Works in two parts. Here the flow drops by the stencil value and the current velocity becomes 0;
// the drying itself is done by DryDensity, which sees mDryAllRequested. The flag must be set
// before UpdateAndRender, because it makes Step dry even on a paused canvas. Without an owner no
// step runs here and the request waits for the next one.
void FluidEngineCPP::DryAll()
{
    InvalidateAll();
    mpParams->mDryAllRequested = true;
    if (mBuffersValid) {
        const BoundingBox<int> box = mFullBox;
        const int W = mGridWidth;
        unsigned char* flow = mpFlow.get();
        const unsigned char* stencils = mpStencils.get();
        FluidCellUV* uv = mUV.Current();
#pragma omp parallel for schedule(dynamic, kParallelRowChunk) if (worth_threads(box))
        for (int y = box.y0; y <= box.y1; ++y) {
            const std::int64_t row = std::int64_t(y) * W;
            for (int x = box.x0; x <= box.x1; ++x) {
                // Subtracted as int so that it cannot wrap: 100 - 255 is -155 and becomes 0, where
                // a byte would turn it into 101.
                flow[row + x] = (unsigned char)std::max(0, int(flow[row + x]) - int(stencils[row + x]));
                uv[row + x] = FluidCellUV{0.0f, 0.0f};
            }
        }
    }
    if (mpOwner) {
        mpOwner->UpdateAndRender(FluidStepMode::Normal);
        mpOwner->EmitActionFluidEnd(FluidActionType::DryAll);
    }
}

// Differs from DryAll in that the flow keeps its values and the stencils play no part: the
// velocity of the whole grid, border included, is zeroed, and the requested drying is run at once
// through the owner.
void FluidEngineCPP::FastDry()
{
    mpParams->mDryAllRequested = true;
    InvalidateAll();
    if (mBuffersValid)
        std::memset(mUV.Current(), 0, std::size_t(mCellCount) * sizeof(FluidCellUV));
    if (mpOwner) {
        mpOwner->UpdateAndRender(FluidStepMode::Normal);
        mpOwner->EmitActionFluidEnd(FluidActionType::FastDry);
    }
}

// Writes a frame two cells thick: the outermost line of mFullBox and the line just outside it. The
// grid must therefore reach at least one cell beyond that box on each side. The active box stops
// one cell inside mFullBox, so the passes over it do not overwrite the frame.
template <class T> void FluidEngineCPP::SetBoundary(T* grid, T lowX, T highX, T lowY, T highY)
{
    const std::int64_t W = mGridWidth;
    const BoundingBox<int> f = mFullBox;
    // The ends of every row lie on pages of their own: a frame of zeros is stored only where it is not
    // there already (see put_row).
    for (int y = 0; y < mGridHeight; ++y) {
        T* row = grid + y * W;
        store_sparing(row[f.x0 - 1], lowX);
        store_sparing(row[f.x0], lowX);
        store_sparing(row[f.x1], highX);
        store_sparing(row[f.x1 + 1], highX);
    }
    // Leaving here keeps the left and right sides written and the top and bottom as they were.
    // Step tests the interrupt again after the passes that set a frame.
    if (FLUID_INTERRUPTED())
        return;
    // Rows come after columns and span the whole grid width, so the corner cells end up with the
    // low or high value of y, not of x.
    for (int x = 0; x < mGridWidth; ++x) {
        store_sparing(grid[(f.y0 - 1) * W + x], lowY);
        store_sparing(grid[f.y0 * W + x], lowY);
        store_sparing(grid[f.y1 * W + x], highY);
        store_sparing(grid[(f.y1 + 1) * W + x], highY);
    }
    // The result is dropped because nothing follows; the call still counts as one interrupt check
    // and writes the interrupt line when one is due.
    FLUID_INTERRUPTED();
}

// The template's body is in this source file, so other sources can use it for these three cell
// types alone. A further type used from elsewhere needs its own instantiation here.
template void FluidEngineCPP::SetBoundary<FluidCellUV>(FluidCellUV*, FluidCellUV, FluidCellUV, FluidCellUV,
                                                       FluidCellUV);
template void FluidEngineCPP::SetBoundary<float>(float*, float, float, float, float);
template void FluidEngineCPP::SetBoundary<unsigned char>(unsigned char*, unsigned char, unsigned char,
                                                         unsigned char, unsigned char);

// The frame's velocity points outwards, -0.1 on the low sides and 0.1 on the high ones. Content is
// traced back to x - u, so a cell on the left edge samples 0.1 cells to its right, towards the
// inside of the grid.
void FluidEngineCPP::SetBoundaryUV(FluidCellUV* grid)
{
    SetBoundary(grid, FluidCellUV{-0.1f, 0.0f}, FluidCellUV{0.1f, 0.0f}, FluidCellUV{0.0f, -0.1f},
                FluidCellUV{0.0f, 0.1f});
}

// For amounts: whatever the transport brought to the frame is removed there, so pigment and water
// end at the edge of the grid.
void FluidEngineCPP::SetBoundaryZero(float* grid)
{
    SetBoundary(grid, 0.0f, 0.0f, 0.0f, 0.0f);
}

// The type is named explicitly because the literal 1 is an int and the deduction from the grid
// pointer would conflict with it.
void FluidEngineCPP::SetBoundaryOne(unsigned char* grid)
{
    SetBoundary<unsigned char>(grid, 1, 1, 1, 1);
}

// The u part of SetBoundaryUV for a plane that holds u alone. Top and bottom are written last, so
// the corners get 0 here as they do there.
void FluidEngineCPP::SetBoundaryU(float* grid)
{
    SetBoundary(grid, -0.1f, 0.1f, 0.0f, 0.0f);
}

// The v part of SetBoundaryUV in the same way; here the corners take -0.1 at the top and 0.1 at
// the bottom.
void FluidEngineCPP::SetBoundaryV(float* grid)
{
    SetBoundary(grid, 0.0f, 0.0f, -0.1f, 0.1f);
}

// Completes Next after a pass that wrote it inside the active box alone; without this, a switch
// would bring back older cells around the box. Cells outside CurrentBox are skipped, so both
// buffers must already agree there. The boxes are taken by value because they are clipped in
// place.
template <class Cell>
void FluidEngineCPP::CopyOutsideBBoxes(std::vector<BoundingBox<int>> boxes, FluidBufferPairOf<Cell>* pair)
{
    if (FLUID_INTERRUPTED())
        return;
    const BoundingBox<int> valid = pair->CurrentBox();
    const Cell* from = pair->Current();
    Cell* to = pair->Next();
    const std::int64_t W = mGridWidth;
    for (BoundingBox<int>& box : boxes) {
        // A band that misses the valid box becomes empty here and is passed over by the tests
        // below.
        box = box.Intersected(valid);
        if (box.y0 > box.y1)
            continue;
        // An interrupt can leave Next partly copied. That does no harm as long as the caller tests
        // the interrupt before it switches the pair, which Step does.
        for (int y = box.y0; y <= box.y1; ++y) {
            if (FLUID_INTERRUPTED())
                return;
            // Where nothing is wet both hold the same (mostly zeros): those pages stay unwritten.
            if (box.x0 <= box.x1)
                copy_sparing_pages(to + y * W + box.x0, from + y * W + box.x0,
                                   std::size_t(box.x1 - box.x0 + 1) * sizeof(Cell));
        }
    }
}

namespace {

// The cells of o around a, which lies inside it: the bands above, left, right and below (some may be
// empty).
std::vector<BoundingBox<int>> bands_between(const BoundingBox<int>& o, const BoundingBox<int>& a)
{
    // With no inner box the whole outer box is one band, so the caller copies or renders all of
    // it.
    if (a.IsEmpty())
        return {o};
    // The four bands do not overlap and together cover o without a. For o from (0, 0) to (9, 9)
    // and a from (3, 4) to (5, 6) they hold 40, 9, 12 and 30 cells: 91, which is 100 less the 9 of
    // a.
    return {BoundingBox<int>(o.x0, o.y0, o.x1, a.y0 - 1), BoundingBox<int>(o.x0, a.y0, a.x0 - 1, a.y1),
            BoundingBox<int>(a.x1 + 1, a.y0, o.x1, a.y1), BoundingBox<int>(o.x0, a.y1 + 1, o.x1, o.y1)};
}

} // namespace

// Measured against mFullBox: the grid cells outside it lie in no band, so CopyOutsideBBoxes does
// not carry them over.
std::vector<BoundingBox<int>> FluidEngineCPP::BandsAround(const BoundingBox<int>& a) const
{
    return bands_between(mFullBox, a);
}

namespace {

// Slope of c between its neighbours a (left or above) and b (right or below): central on a peak, in
// a valley or on flat ground, otherwise the lower side.
template <class T> inline T relief_difference(T a, T c, T b)
{
    // The result is positive where the ground falls from a towards b. For a, c, b of 5, 3, 1 it is
    // c - b = 2; for 1, 3, 5 it is a - c = -2; for the valley 5, 3, 4 it is a - b = 1. An equal
    // neighbour counts as not higher.
    const bool aHigher = a > c;
    const bool bHigher = b > c;
    if (aHigher == bHigher)
        return a - b;
    return aHigher ? c - b : a - c;
}

// Taps and weights of one semi-Lagrangian back-trace. The sample point is kept inside [lo, hi] on
// both axes so that all four taps lie there, whatever the velocity.
struct BackTrace {
    // The upper left tap; the other three are one cell to the right, one below, and both. In the
    // weight names the first digit is the step in x and the second the step in y, and the four
    // weights add up to 1 apart from rounding.
    int ix, iy;
    float w00, w10, w01, w11;
};

// Splits a coordinate into the lower tap i and the share f of tap i + 1. Needs 0 <= lo < hi.
// Between 0 and 9, 3.25 gives i = 3 and f = 0.25. The upper limit itself gives i = 8 and f = 1
// instead of i = 9, because tap i + 1 must stay within the limit.
inline void split_axis(float p, int lo, int hi, int& i, float& f)
{
    // The negated comparison also moves NaN to lo, so a broken velocity cannot become an index.
    if (!(p >= float(lo)))
        p = float(lo);
    if (p > float(hi))
        p = float(hi);
    i = int(p); // p >= 0: truncation is the floor
    if (i >= hi) {
        i = hi - 1;
        f = 1.0f;
    } else {
        f = p - float(i);
    }
}

// The trace in its plain form, which the row loops (trace_row, pull_row, velocity_row) compute
// without branches.
inline BackTrace back_trace(int x, int y, float u, float v, const TraceLimits& lim)
{
    BackTrace t;
    float fx, fy;
    // The content that arrives at x comes from x - u. For x = 10 and u = 0.25 the sample is at
    // 9.75: ix is 9 and fx 0.75, so with no vertical motion w00 is 0.25 and w10 is 0.75.
    split_axis(float(x) - u, lim.x0, lim.x1, t.ix, fx);
    split_axis(float(y) - v, lim.y0, lim.y1, t.iy, fy);
    t.w00 = (1.0f - fx) * (1.0f - fy);
    t.w10 = fx * (1.0f - fy);
    t.w01 = (1.0f - fx) * fy;
    t.w11 = fx * fy;
    return t;
}

// int64(double(w) * kRatioOne) for a weight in [0, 1], without the double: scaling by 2^32 is exact
// in float too, and so is the truncation of the product.
inline std::int64_t to_ratio(float w)
{
    // A weight of 0.25 becomes 2^30. Whole numbers add up to the same sum in any order, which
    // float additions would not, so the transport does not depend on how threads share the rows.
    return std::int64_t(w * float(FluidEngineCPP::kRatioOne));
}

inline float from_ratio(std::int64_t r)
{
    // 1.0 stands for one whole cell asked for; a cell tapped by three traces at one half each
    // gives 1.5. At 2^32 per unit, 64 bits have room for about 2^31 units, far from overflow in
    // practice.
    return float(double(r) / FluidEngineCPP::kRatioOne);
}

// Adds the near traces of the moving cells among n to the ratio sums and lists the others' cells in
// `far`, returning their count; a near trace's taps lie within `reach` rows of row y. A function of
// its own, on plain pointers: inside the chunk loop, whose far traces call out, gcc reloaded every
// array's address at every cell.
[[gnu::noinline]] int scatter_row(int n, int y, int reach, std::int64_t W,
                                  const unsigned char* __restrict moves, const int* __restrict t00s,
                                  const int* __restrict iys, const float* __restrict w00s,
                                  const float* __restrict w10s, const float* __restrict w01s,
                                  const float* __restrict w11s, std::int64_t* __restrict ratioSum,
                                  int* __restrict far)
{
    int farCount = 0;
    for (int i = 0; i < n; ++i) {
        if (moves[i] == 0)
            continue;
        const int iy = iys[i];
        // Tests iy + 1 as well because a trace taps two rows. With a reach of 7 and y = 20, iy
        // from 13 to 26 counts as near, touching rows 13 to 27.
        if (iy < y - reach || iy + 1 > y + reach) {
            far[farCount++] = i;
            continue;
        }
        const std::int64_t t00 = t00s[i];
        ratioSum[t00] += to_ratio(w00s[i]);
        ratioSum[t00 + 1] += to_ratio(w10s[i]);
        ratioSum[t00 + W] += to_ratio(w01s[i]);
        ratioSum[t00 + W + 1] += to_ratio(w11s[i]);
    }
    return farCount;
}

} // namespace

// Decides where this step works. With a render pending, the active box becomes that area joined
// with the old active box, and neither the change map nor mHasActiveArea is renewed. Otherwise the
// map is cleared around the old box, wet cells are marked row by row from the mass, the marks are
// extended between rows, and the box around what was found, with a margin, becomes the new active
// box.
void FluidEngineCPP::ComputeBoundingBox(unsigned char* changeMap, const float* mass)
{
    const FluidCppRows& rows = fluid_cpp_rows();
    // One cell inside mFullBox, which leaves the frame of SetBoundary outside the active box and
    // lets the passes read a cell's direct neighbours without tests.
    const BoundingBox<int> L(mFullBox.x0 + 1, mFullBox.y0 + 1, mFullBox.x1 - 1, mFullBox.y1 - 1);
    // The brush widens the active box without clamps: keep the search inside the limit box.
    const BoundingBox<int> A = mActiveBox.Intersected(L);

    if (!mRenderBox.IsEmpty()) {
        // mRenderBox itself grows as well, so that the render at the end of the step covers the
        // old active area too.
        BoundingBox<int> R = mRenderBox;
        R.Add(A);
        mRenderBox = R;
        mActiveBox = R.Intersected(L);
        // The step then works on the whole pending area: fluid undo must save it too.
        if (!mActiveBox.IsEmpty())
            mSnapshotBox.Add(mActiveBox);
        return;
    }

    const std::int64_t W = mGridWidth;
    const bool empty = A.IsEmpty();
    if (!empty) {
        // Clears one cell more than the box on each side: the edge pass reads the rows above and
        // below, and an old mark there would count as a wet neighbour.
        const int cx0 = std::max(A.x0 - 1, 0), cx1 = std::min(A.x1 + 1, mGridWidth - 1);
        const int cy0 = std::max(A.y0 - 1, 0), cy1 = std::min(A.y1 + 1, mGridHeight - 1);
#pragma omp parallel for schedule(dynamic, kParallelRowChunk) if (worth_threads(A))
        for (int y = cy0; y <= cy1; ++y) {
            // An OpenMP loop cannot be left early, so once an interrupt is due the remaining rows
            // are skipped one by one, and the test after the loop does the returning. The other
            // parallel loops follow the same pattern.
            if (InterruptDue())
                continue;
            std::memset(changeMap + y * W + cx0, 0, std::size_t(cx1 - cx0 + 1));
        }
    }
    if (FLUID_INTERRUPTED())
        return;

    // The wet marking leaves out the canvas's first and last row, whatever the active box covers.
    const int ya = std::max(A.y0, mCanvasBox.y0 + 1);
    const int yb = std::min(A.y1, mCanvasBox.y1 - 1);
    if (!empty) {
#pragma omp parallel for schedule(guided, 1) if (worth_threads(A))
        for (int y = ya; y <= yb; ++y) {
            if (InterruptDue())
                continue;
            static thread_local std::vector<unsigned char> wet;
            wet.resize(std::size_t(A.x1 - A.x0 + 5));
            rows.mark_wet_row(A.x1 - A.x0 + 1, mass + y * W + A.x0, wet.data(), changeMap + y * W + A.x0);
        }
    }
    if (FLUID_INTERRUPTED())
        return;

    // The vertical pass runs each column from top to bottom, so that its marks are those of one
    // top-to-bottom sweep whatever the number of threads: columns are independent.
    BoundingBox<int> F(mFullBox.x1, mFullBox.y1, mFullBox.x0, mFullBox.y0);
    // Where the search reached the canvas limit, the edge pass starts two rows further out, in the
    // border. For canvas rows 4 to 103, ya = 5 gives yc = 3 and yb = 102 gives yd = 104. Otherwise
    // it covers the same rows as the wet marking.
    const int yc = (ya == mCanvasBox.y0 + 1) ? mCanvasBox.y0 - 1 : ya;
    const int yd = (yb == mCanvasBox.y1 - 1) ? mCanvasBox.y1 + 1 : yb;
    if (!empty && yc <= yd) {
        const int columns = A.x1 - A.x0 + 1;
        // Strips of whole cache lines.
        constexpr int kStrip = 64;
#pragma omp parallel if (worth_threads(A))
        {
            // Each thread collects its own box and merges it once under the lock, so the threads
            // do not wait for each other at every row.
            BoundingBox<int> found = F;
#pragma omp for schedule(dynamic, 1)
            // Rounded up so that the last strip may be narrower: 130 columns make strips of 64, 64
            // and 2. A strip belongs to one thread, which walks it downwards.
            for (int strip = 0; strip < (columns + kStrip - 1) / kStrip; ++strip) {
                const int sx0 = A.x0 + strip * kStrip;
                const int sx1 = std::min(sx0 + kStrip - 1, A.x1);
                for (int y = yc; y <= yd; ++y) {
                    if (InterruptDue())
                        break;
                    const std::int64_t row = y * W + sx0;
                    int lo, hi;
                    rows.mark_edge_row(sx1 - sx0 + 1, changeMap + row - W, changeMap + row,
                                       changeMap + row + W, lo, hi);
                    // lo and hi are offsets from the strip's first column, with lo above hi when
                    // the row gave nothing. Adding the two ends is enough to take in what lies
                    // between them.
                    if (lo <= hi) {
                        found.Add(sx0 + lo, y);
                        found.Add(sx0 + hi, y);
                    }
                }
            }
#pragma omp critical(fluid_found_box)
            {
                F.x0 = std::min(F.x0, found.x0);
                F.y0 = std::min(F.y0, found.y0);
                F.x1 = std::max(F.x1, found.x1);
                F.y1 = std::max(F.y1, found.y1);
            }
        }
    }
    if (FLUID_INTERRUPTED())
        return;

    // F starts inside out, with its low corner at the far end of the full box. If no thread found
    // a cell it is still inside out and there is no active area.
    mHasActiveArea = (F.x1 >= F.x0 && F.y1 >= F.y0) ? 1 : 0;
    // Five cells of room on each side, cut at the limit box: columns 100 to 120 become 95 to 125.
    // The later passes of the step treat cells inside this box only.
    const BoundingBox<int> active(std::max(F.x0 - 5, L.x0), std::max(F.y0 - 5, L.y0),
                                  std::min(F.x1 + 5, L.x1), std::min(F.y1 + 5, L.y1));
    mActiveBox = active;
    if (!active.IsEmpty())
        mSnapshotBox.Add(active);
}

// Reads the current planes and writes the next ones over the active box. Step fills the cells
// around the box and switches the seven pairs afterwards; until then the state in use is the
// undried one.
void FluidEngineCPP::DryDensity(float* massNext, FluidCellRGB* midRGBNext, float* midANext, float* midSNext,
                                FluidCellRGB* densRGBNext, float* densANext, float* densSNext,
                                const float* massCur, const FluidCellRGB* midRGBCur, const float* midACur,
                                const float* midSCur, const FluidCellRGB* densRGBCur, const float* densACur,
                                const float* densSCur)
{
    const FluidCppRows& rows = fluid_cpp_rows();
    const bool dryAll = mpParams->mDryAllRequested;
    // A dry-all request replaces the normal rate dryme by 1000 for this pass. The struct is filled
    // by position, so a field added or moved there has to be matched here; exchanged floats would
    // give no error.
    const Drying p{dryAll ? 1000.0f : mpParams->dryme,
                   mpParams->wetme,
                   mpParams->wetWater,
                   mpParams->drymeSub,
                   mpParams->drymeEdge,
                   mpParams->drymeStruct,
                   mpParams->plasterLimit,
                   3000.0f,
                   3001.0f,
                   mOpacityTable.data()};
    const BoundingBox<int> A = mActiveBox;
    const std::int64_t W = mGridWidth;
    const int n = A.x1 - A.x0 + 1;

    // Its rows are made in copies (put_row).
    const std::size_t rgbBytes = std::size_t(n) * sizeof(FluidCellRGB),
                      planeBytes = std::size_t(n) * sizeof(float);
#pragma omp parallel for schedule(dynamic, kParallelRowChunk) if (worth_threads(A))
    for (int y = A.y0; y <= A.y1; ++y) {
        if (InterruptDue())
            continue;
        const std::int64_t c = y * W + A.x0;
        static thread_local std::vector<FluidCellRGB> rgb, densRGB;
        static thread_local std::vector<float> a, s, mass, densA, densS;
        // The buffers outlive the pass, and the active box changes its width from step to step.
        // They are set to exactly n cells because put_row writes as many as they hold.
        rgb.resize(std::size_t(n));
        densRGB.resize(std::size_t(n));
        for (auto* v : {&a, &s, &mass, &densA, &densS})
            v->resize(std::size_t(n));
        // The Mid planes start from what Next already holds, because the row function does not
        // promise to write them in every cell. Without this, a cell it passes over would receive
        // leftovers of another row from the reused buffer.
        std::memcpy(rgb.data(), midRGBNext + c, rgbBytes);
        std::memcpy(a.data(), midANext + c, planeBytes);
        std::memcpy(s.data(), midSNext + c, planeBytes);
        // The water and the pigment in it are written in every cell by the row's loops.
        rows.dry_row(n, int(W), p, massCur + c, midRGBCur + c, midACur + c, midSCur + c, densRGBCur + c,
                     densACur + c, densSCur + c, mass.data(), rgb.data(), a.data(), s.data(), densRGB.data(),
                     densA.data(), densS.data());
        put_row(midRGBNext + c, rgb);
        put_row(midANext + c, a);
        put_row(midSNext + c, s);
        put_row(massNext + c, mass);
        put_row(densRGBNext + c, densRGB);
        put_row(densANext + c, densA);
        put_row(densSNext + c, densS);
    }
    if (FLUID_INTERRUPTED())
        return;
    // Cleared after the interrupt test: a dry-all that was cut short stays requested and the next
    // step does it again in full.
    if (dryAll)
        mpParams->mDryAllRequested = false;
}

// Makes a new velocity for the active box from the old one, the water, the pigment's structure and
// the paper. It goes to out, a plane apart from the mUV pair, so rows that read their neighbours
// see old values throughout. Flow is the one other plane changed, in the second loop.
void FluidEngineCPP::Diffusion(unsigned char* flow, FluidCellUV* out, const FluidCellUV* uv,
                               const std::int8_t* paper, const float* mass, const float* densS,
                               const float* midS, const unsigned char* changeMap,
                               const unsigned char* stencils)
{
    const FluidCppRows& rows = fluid_cpp_rows();
    const FluidParams& p = *mpParams;
    const float diffuseUV = p.diffuseUV;
    const float maxDiffuseUV = p.maxDiffuseUV;
    const float plasterFlowLimit = p.plasterFlowLimit;
    const float paintStruct = p.paintStruct;
    const float paintStructLimit = p.paintStructLimit;
    // EvenWetNeighbours divides this same product by diffuseUV to weigh the paper's height in its
    // water level, so the two have to be changed together.
    const float paperFactor = p.paperStruct * 0.003921569f;
    const float waterSpeed = p.waterSpeed;
    const float maxLimitUV = p.maxLimitUV;
    const float tiltX = p.tiltSpeedX;
    const float tiltY = p.tiltSpeedY;
    const float massLimit = p.massLimit;
    const float X0 = float(mFullBox.x0), Y0 = float(mFullBox.y0);
    const float X1 = float(mFullBox.x1), Y1 = float(mFullBox.y1);
    const BoundingBox<int> A = mActiveBox;
    const std::int64_t W = mGridWidth;

    // Filled by position in the order of the struct's fields. The last value is the number of
    // cells in the grid, since the row function also gets the whole mass and flow planes to look
    // further than the row itself.
    const FullDiffusion fd{diffuseUV,
                           maxDiffuseUV,
                           plasterFlowLimit,
                           paintStruct,
                           paintStructLimit,
                           paperFactor,
                           waterSpeed,
                           maxLimitUV,
                           tiltX,
                           tiltY,
                           massLimit,
                           X0,
                           Y0,
                           X1,
                           Y1,
                           int(mCellCount)};
    const int n = A.x1 - A.x0 + 1;
    // The look-ahead reads the flow as it was before this pass; the marks of deep water follow in a
    // second pass, so that no row sees another row's marks whatever the thread count.
#pragma omp parallel if (worth_threads(A))
    {
        static thread_local DiffusionRow buffer;
        buffer.Resize(n);
#pragma omp for schedule(dynamic, 1)
        for (int y = A.y0; y <= A.y1; ++y) {
            if (InterruptDue())
                continue;
            const int row = int(y * W) + A.x0;
            rows.diffusion_row(A.x0, y, n, int(W), fd, uv + row, paper + row, mass + row, densS + row,
                               midS + row, changeMap + row, stencils + row, mass, flow, buffer.out.data(),
                               buffer);
            put_row(out + row, buffer.out);
        }
    }
    if (FLUID_INTERRUPTED())
        return;
#pragma omp parallel for schedule(dynamic, kParallelRowChunk) if (worth_threads(A))
    for (int y = A.y0; y <= A.y1; ++y) {
        if (InterruptDue())
            continue;
        for (int x = A.x0; x <= A.x1; ++x) {
            const std::int64_t i = y * W + x;
            // A marked cell with more than 4 of water counts as fully wet from now on; exactly 4
            // does not. Flow has no second buffer, so these marks stay even if the step is
            // interrupted later.
            if (changeMap[i] != 0 && mass[i] > 4.0f)
                flow[i] = 255;
        }
    }
    FLUID_INTERRUPTED();
}

// Stands in for the full pass on the steps between. It takes the same leading arguments but leaves
// flow and paper unnamed and unused, gets no pigment structure, and marks nothing as wet. Its
// result goes to the same plane, so AddVectVelocity need not know which of the two ran.
void FluidEngineCPP::DiffusionLight(unsigned char*, FluidCellUV* out, const FluidCellUV* uv,
                                    const std::int8_t*, const float* mass, const unsigned char* changeMap,
                                    const unsigned char* stencils)
{
    const FluidCppRows& rows = fluid_cpp_rows();
    const LightDiffusion p{mpParams->massLimit2, mpParams->maxLimitUV, mpParams->tiltSpeedX,
                           mpParams->tiltSpeedY, float(mFullBox.x0),   float(mFullBox.y0),
                           float(mFullBox.x1),   float(mFullBox.y1)};
    const BoundingBox<int> A = mActiveBox;
    const std::int64_t W = mGridWidth;
    const int n = A.x1 - A.x0 + 1;

#pragma omp parallel for schedule(dynamic, 1) if (worth_threads(A))
    for (int y = A.y0; y <= A.y1; ++y) {
        if (InterruptDue())
            continue;
        const std::int64_t i = y * W + A.x0;
        static thread_local std::vector<FluidCellUV> made;
        made.resize(std::size_t(n));
        rows.diffusion_light_row(A.x0, float(y), n, int(W), p, uv + i, mass + i, changeMap + i, stencils + i,
                                 made.data());
        put_row(out + i, made);
    }
    FLUID_INTERRUPTED();
}

// The ratio sums are cleared by the density advection, over the active box and its ring.
void FluidEngineCPP::AddVectVelocity(std::int64_t*, FluidCellUV* velocityOut, const FluidCellUV* velocityIn,
                                     const unsigned char* changeMap)
{
    const FluidCppRows& rows = fluid_cpp_rows();
    const BoundingBox<int> A = mActiveBox;
    const std::int64_t W = mGridWidth;
    // The traces may read anywhere in the grid. They take copies of the velocity and remove
    // nothing from the source, so they need no limit to the active box as the transport of pigment
    // does.
    const PullLimits lim(TraceLimits{0, 0, mGridWidth - 1, mGridHeight - 1});
    const int n = A.x1 - A.x0 + 1;
    float maxVelocity = 0.0f;

#pragma omp parallel for schedule(dynamic, 1) reduction(max : maxVelocity) if (worth_threads(A))
    for (int y = A.y0; y <= A.y1; ++y) {
        if (InterruptDue())
            continue;
        const int row = int(y * W) + A.x0;
        static thread_local std::vector<FluidCellUV> made;
        made.resize(std::size_t(n));
        // Each row call returns the largest speed it met, and the reduction joins the threads'
        // maxima, so no lock is needed.
        maxVelocity = std::max(maxVelocity, rows.velocity_row(row, A.x0, float(y), n, int(W), lim, velocityIn,
                                                              changeMap + row, made.data()));
        put_row(velocityOut + row, made);
    }
    // Stored ahead of the interrupt test, so after a pass cut short it covers the finished rows
    // alone. Step then returns before UpdateFrameSteps could use it.
    mMaxVelocity = maxVelocity;
    if (FLUID_INTERRUPTED())
        return;
    SetBoundaryUV(velocityOut);
}

// Takes out the parts of the motion that pile water up or thin it out, working in place on
// velocity. Each of the three sweeps reads neighbours that the sweep before it made, so they
// cannot be joined into one loop. With projectCycles at 0 or below nothing is changed.
void FluidEngineCPP::ProjectVelocity(FluidCellUV* velocity, float* pressure, float* divergence,
                                     const unsigned char* changeMap, const unsigned char* stencils)
{
    if (mpParams->projectCycles <= 0)
        return;
    const float projectForce = mpParams->projectForce;
    const BoundingBox<int> A = mActiveBox;
    const std::int64_t W = mGridWidth;
    const float X0 = float(mFullBox.x0), Y0 = float(mFullBox.y0);
    const float X1 = float(mFullBox.x1), Y1 = float(mFullBox.y1);

#pragma omp parallel for schedule(dynamic, kParallelRowChunk) if (worth_threads(A))
    for (int y = A.y0; y <= A.y1; ++y) {
        if (InterruptDue())
            continue;
        for (int x = A.x0; x <= A.x1; ++x) {
            const std::int64_t c = y * W + x;
            // Inflow less outflow, so it is positive where water piles up: a left neighbour with u
            // = 1 and no other motion gives 1.
            if (changeMap[c] != 0)
                divergence[c] =
                    ((velocity[c - W].v + velocity[c - 1].u) - velocity[c + W].v) - velocity[c + 1].u;
        }
    }
    if (FLUID_INTERRUPTED())
        return;
#pragma omp parallel for schedule(dynamic, kParallelRowChunk) if (worth_threads(A))
    for (int y = A.y0; y <= A.y1; ++y) {
        if (InterruptDue())
            continue;
        for (int x = A.x0; x <= A.x1; ++x) {
            const std::int64_t c = y * W + x;
            // Two relaxation rounds from zero pressure written as one formula. A single cell of
            // divergence 1 gives itself a pressure of 0.25 and each of its four neighbours 0.0625.
            if (changeMap[c] != 0)
                pressure[c] = 0.25f * (divergence[c] + 0.25f * (divergence[c - 1] + divergence[c + 1] +
                                                                divergence[c - W] + divergence[c + W]));
        }
    }
    if (FLUID_INTERRUPTED())
        return;
#pragma omp parallel for schedule(dynamic, 1) if (worth_threads(A))
    for (int y = A.y0; y <= A.y1; ++y) {
        if (InterruptDue())
            continue;
        for (int x = A.x0; x <= A.x1; ++x) {
            const std::int64_t c = y * W + x;
            if (changeMap[c] == 0)
                continue;
            // The stencil scales the push from 0 at 0 to the full force at 255. With projectForce
            // 1 and a full stencil k is 0.5, so a pressure of 0.25 on the left and 0 on the right
            // adds 0.125 to u, away from the higher side.
            const float k = 0.5f * projectForce * (float(stencils[c]) * 0.003921569f);
            const float u = velocity[c].u + k * (pressure[c - 1] - pressure[c + 1]);
            const float v = velocity[c].v + k * (pressure[c - W] - pressure[c + W]);
            // A speed whose trace would start outside mFullBox becomes 0 on that axis; the other
            // axis keeps its own. At x = X0 + 2 a u of 3 would reach X0 - 1, so it is dropped.
            velocity[c].u = (float(x) - u < X0 || float(x) - u > X1) ? 0.0f : u;
            velocity[c].v = (float(y) - v < Y0 || float(y) - v > Y1) ? 0.0f : v;
        }
    }
    if (FLUID_INTERRUPTED())
        return;
    SetBoundaryUV(velocity);
}

template <class Produce>
void FluidEngineCPP::EvenWetNeighbours(const BoundingBox<int>& A, float* massNext, FluidCellRGB* densRGBNext,
                                       float* densANext, float* densSNext, const unsigned char* changeMap,
                                       const Produce& produce)
{
    // The colour goes to the evening as three float pointers with a stride of 3. Padding or a
    // further member in the cell would put that stride out of step.
    static_assert(sizeof(FluidCellRGB) == 3 * sizeof(float), "a colour is three floats");
    // A unit of the paper's height weighs in the level as the flow weighs it against the water's slope
    // (the full diffusion's paperFactor over diffuseUV).
    const FluidParams& p = *mpParams;
    const FluidCppRows& rows = fluid_cpp_rows();
    // A diffuseUV of 0 would divide by zero, so the paper then has no weight. Otherwise
    // paperStruct 51 with diffuseUV 0.1 gives 2. The two limits passed below are half and one and
    // a half times massLimit: a limit of 2 makes the share ramp from 1 to 3.
    const float paperMass = p.diffuseUV > 0.0f ? p.paperStruct * 0.003921569f / p.diffuseUV : 0.0f;
    // Deep water as the full diffusion counts it (over massLimit its velocity takes its neighbours'),
    // the share ramping in from half of that to half as much again.
    fluid_even_wet_neighbours(A, mGridWidth, massNext, densANext, densSNext, &densRGBNext[0].r,
                              &densRGBNext[0].g, &densRGBNext[0].b, 3, changeMap, mpPaper.get(), paperMass,
                              0.5f * p.massLimit, 1.5f * p.massLimit, kEvenCadence * kFluidEvenSharePerStep,
                              mEven, worth_threads(A), FluidEvenPigment{}, kFluidEvenBoth, produce,
                              [&](int y) {
                                  // The values the step's render would read back from memory (see
                                  // StartFusedRender): each row renders once the evening has written it.
                                  if (y >= mFused.box.y0 && y <= mFused.box.y1 && !InterruptDue())
                                      RenderFusedRow(rows, y, densRGBNext, densANext, densSNext);
                              });
}

// Moves water and pigment along the velocity in two phases. First each marked cell traces back and
// adds its four weights to the cells it wants to take from; then every cell is pulled using those
// totals. The totals must be whole before the first pull, or a cell tapped by many traces would
// give away more than it holds. Afterwards the frame is reset, even for an empty active box.
void FluidEngineCPP::AddVectDensity(unsigned char* flow, std::int64_t* ratioSum, float* massNext,
                                    FluidCellRGB* densRGBNext, float* densANext, float* densSNext,
                                    const float* massCur, const FluidCellRGB* densRGBCur,
                                    const float* densACur, const float* densSCur, const FluidCellUV* velocity,
                                    const unsigned char* changeMap)
{
    const FluidCppRows& rows = fluid_cpp_rows();
    const BoundingBox<int> A = mActiveBox;
    const std::int64_t W = mGridWidth;
    if (!A.IsEmpty()) {
        // Every tap lies in the active box plus one cell, and every ratio sum there starts at 0, so
        // what a cell hands out is what it loses.
        const TraceLimits lim{std::max(A.x0 - 1, 0), std::max(A.y0 - 1, 0),
                              std::min(A.x1 + 1, mGridWidth - 1), std::min(A.y1 + 1, mGridHeight - 1)};
        // Rows go in chunks; the even chunks run together, then the odd ones. A trace that stays
        // within half a chunk of its row only touches rows that no other chunk of the same parity
        // touches, so plain additions are safe; the rare longer traces are added afterwards. Integer
        // sums make the result independent of the order.
        constexpr int kChunk = 16;
        // This is 7. A chunk of rows 16 to 31 then touches rows 9 to 38 with its near traces, and
        // the next chunk of the same parity, rows 48 to 63, starts at 41, so the two cannot meet.
        constexpr int kReach = kChunk / 2 - 1;
        // A row's traces go in strips whose buffers stay in the first-level cache.
        constexpr int kStrip = 128;
        // Rounded up: 40 rows make three chunks, the last with 8 rows.
        const int chunks = (A.y1 - A.y0 + 1 + kChunk - 1) / kChunk;
        const std::size_t limBytes = std::size_t(lim.x1 - lim.x0 + 1) * sizeof(std::int64_t);
        // The band of rows a chunk owns: its own and half a chunk on either side, the first and
        // the last band reaching out to the limits. The bands of one parity tile the limit rows,
        // and a row of a band is touched by near traces of that chunk and its two neighbours only.
        // An even chunk clears its band just before its traces add to it (the rows are then still
        // in cache); an odd chunk, the last to touch its band, turns the sums there into floats.
        const auto band = [&](int chunk, int& from, int& to) {
            // For rows from 100 in five chunks, the even bands are lim.y0 to 123, 124 to 155 and
            // 156 to lim.y1, and the odd ones lim.y0 to 139 and 140 to lim.y1. Each set covers the
            // limit rows once, with no gap.
            from = chunk <= 1 ? lim.y0 : A.y0 + chunk * kChunk - kChunk / 2;
            to = chunk + 2 >= chunks ? lim.y1 : A.y0 + chunk * kChunk + kChunk + kChunk / 2 - 1;
        };
        float* ratio = mpRatio.get();
        const auto convert_rows = [&](int from, int to) {
            static thread_local std::vector<float> made;
            made.resize(std::size_t(lim.x1 - lim.x0 + 1));
            for (int y = from; y <= to; ++y) {
                const std::int64_t row = y * W + lim.x0;
                for (std::size_t x = 0; x < made.size(); ++x)
                    made[x] = from_ratio(ratioSum[row + std::int64_t(x)]);
                put_row(ratio + row, made);
            }
        };
        std::vector<std::pair<std::int64_t, BackTrace>> far;
        const PullLimits pl{lim};
        const int Wi = int(W);
        const int n = A.x1 - A.x0 + 1;
        // The end of the first parallel loop is a barrier: by the time an odd chunk adds its
        // weights, the even chunks have cleared every row it can touch.
        for (int parity = 0; parity < 2; ++parity) {
#pragma omp parallel for schedule(dynamic, 1) if (worth_threads(A))
            for (int chunk = parity; chunk < chunks; chunk += 2) {
                const int yEnd = std::min(A.y0 + (chunk + 1) * kChunk - 1, A.y1);
                static thread_local TraceRow traces;
                traces.Resize(std::min(n, kStrip));
                TraceRow& b = traces;
                int from, to;
                band(chunk, from, to);
                if (parity == 0)
                    for (int y = from; y <= to; ++y)
                        clear_sparing_pages(ratioSum + y * W + lim.x0, limBytes);
                for (int y = A.y0 + chunk * kChunk; y <= yEnd; ++y) {
                    std::atomic_thread_fence(std::memory_order_seq_cst);
                    if (InterruptDue())
                        continue;
                    for (int x = 0; x < n; x += kStrip) {
                        const int m = std::min(kStrip, n - x);
                        const std::int64_t at = y * W + A.x0 + x;
                        rows.trace_row(A.x0 + x, y, m, Wi, pl, velocity + at, b.t00.data(), b.iy.data(),
                                       b.w00.data(), b.w10.data(), b.w01.data(), b.w11.data());
                        const int farCount = scatter_row(m, y, kReach, W, changeMap + at, b.t00.data(),
                                                         b.iy.data(), b.w00.data(), b.w10.data(),
                                                         b.w01.data(), b.w11.data(), ratioSum, b.far.data());
                        // The list is shared by the threads, hence the lock. The order of its
                        // entries varies from run to run, which the whole-number sums do not
                        // notice.
                        for (int j = 0; j < farCount; ++j) {
                            const std::size_t k = std::size_t(b.far[std::size_t(j)]);
                            const std::int64_t t00 = b.t00[k];
                            const int iy = b.iy[k];
                            const BackTrace t{
                                int(t00 - std::int64_t(iy) * W), iy, b.w00[k], b.w10[k], b.w01[k], b.w11[k]};
#pragma omp critical(fluid_far_traces)
                            far.emplace_back(t00, t);
                        }
                    }
                }
                // The sums as floats, once: each is read by the four cells that tap it and by its
                // own.
                if (parity == 1)
                    convert_rows(from, to);
            }
        }
        // A single chunk leaves no odd one to convert its band.
        if (chunks == 1)
            convert_rows(lim.y0, lim.y1);
        // Done on one thread, since these traces may land in rows of any chunk and two of them may
        // share a cell.
        for (const auto& f : far) {
            ratioSum[f.first] += to_ratio(f.second.w00);
            ratioSum[f.first + 1] += to_ratio(f.second.w10);
            ratioSum[f.first + W] += to_ratio(f.second.w01);
            ratioSum[f.first + W + 1] += to_ratio(f.second.w11);
        }
        // The taps of the longer traces, converted again now that their sums are whole.
        for (const auto& f : far)
            for (const std::int64_t i : {f.first, f.first + 1, f.first + W, f.first + W + 1})
                ratio[i] = from_ratio(ratioSum[i]);
        // If rows were skipped the totals are too small, and a pull with them would hand out paint
        // more than once. Nothing may be pulled from here on.
        if (FLUID_INTERRUPTED())
            return;

        // pull_row works out the amounts and leaves each cell's taps, shares and total in b;
        // mix_row needs them to blend the colours, so it has to come second. Each row writes its
        // own cells in Next and reads the shared planes alone, so the rows can run in any order.
        const auto pull = [&](int y, PullRow& b) {
            const int row = y * Wi + A.x0;
            rows.pull_row(row, A.x0, y, n, Wi, pl, ratio, changeMap + row, velocity + row, massCur, densACur,
                          densSCur, b.mass.data(), b.densA.data(), b.densS.data(), b.t00.data(), b.a00.data(),
                          b.a10.data(), b.a01.data(), b.a11.data(), b.aKeep.data(), b.total.data());
            rows.mix_row(row, n, Wi, changeMap + row, densRGBCur, b.rgb.data(), b);
            put_row(massNext + row, b.mass);
            put_row(densANext + row, b.densA);
            put_row(densSNext + row, b.densS);
            put_row(densRGBNext + row, b.rgb);
        };
        // Step sets exactly one of mEvenInPull and mRenderInPull. With the evening, rows are
        // rendered from its callback, since the pulled values are not yet final; without it, right
        // after the pull.
        if (mEvenInPull) {
            // The evening reads each row right after its pull, while it is in the caches.
            EvenWetNeighbours(A, massNext, densRGBNext, densANext, densSNext, changeMap, [&](int y) {
                static thread_local PullRow buffer;
                buffer.Resize(n);
                std::atomic_thread_fence(std::memory_order_seq_cst);
                if (!InterruptDue())
                    pull(y, buffer);
            });
        } else {
            const bool render = mRenderInPull;
            const int renderFrom = mFused.box.y0, renderTo = mFused.box.y1;
#pragma omp parallel if (worth_threads(A))
            {
                static thread_local PullRow buffer;
                buffer.Resize(n);
#pragma omp for schedule(guided, 1)
                for (int y = A.y0; y <= A.y1; ++y) {
                    std::atomic_thread_fence(std::memory_order_seq_cst);
                    if (InterruptDue())
                        continue;
                    pull(y, buffer);
                    // The values the step's render would read back from memory (see StartFusedRender).
                    if (render && y >= renderFrom && y <= renderTo)
                        RenderFusedRow(rows, y, densRGBNext, densANext, densSNext);
                }
            }
        }
        if (FLUID_INTERRUPTED())
            return;
    }
    // The colour and the structure get no frame here. With an amount of 0 the colour counts for
    // nothing in GetColorAt.
    SetBoundaryZero(densANext);
    SetBoundaryZero(massNext);
    SetBoundaryOne(flow);
}

// Runs one update and returns true when it is complete, a pure render included. False means an
// interrupt or missing buffers. A stage's pairs are switched only after its last interrupt test,
// so a cut step leaves a consistent state: the one before the step, or the dried one if the drying
// had already been switched.
bool FluidEngineCPP::Step(std::int64_t stepIndex, Image* target, int mode)
{
    if (!mBuffersValid)
        return false;
    FluidParams& params = *mpParams;

    // The first update after a resize opens the active box to the whole grid and renders before
    // the boxes are put to use below.
    if (mStepsSinceReset == 0)
        RenderBlendAll(target);

    // In these areas the current buffers may have been changed since the last step, by the brush
    // for instance. Their boxes must take the areas in, or CopyOutsideBBoxes would not carry the
    // changed cells into Next and they would be lost at the switch.
    BoundingBox<int> B;
    B.Add(mChangedBox);
    B.Add(mRenderBox);
    if (!B.IsEmpty()) {
        mDensRGB.CurrentBox().Add(B);
        mDensA.CurrentBox().Add(B);
        mDensS.CurrentBox().Add(B);
        mMidRGB.CurrentBox().Add(B);
        mMidA.CurrentBox().Add(B);
        mMidS.CurrentBox().Add(B);
        mMass.CurrentBox().Add(B);
        mUV.CurrentBox().Add(B);
    }

    // Set when a step should dry but not move anything: it goes as far as the drying and then
    // renders.
    bool forced = false;
    // A render-only update does just that unless a dry-all is waiting, in which case one drying
    // pass is run. A paused canvas behaves the same, with the Forced mode as a second way in.
    if (mode == FluidStepMode::RenderOnly) {
        if (!params.mDryAllRequested) {
            Render(target, mode);
            return true;
        }
        forced = true;
    } else if (params.mPaused) {
        if (mode != FluidStepMode::Forced && !params.mDryAllRequested) {
            Render(target, mode);
            return true;
        }
        forced = true;
    }

    // Has to come before the passes below, which rely on the active box and the change map it
    // sets.
    ComputeBoundingBox(mpChangeMap.get(), mMass.Current());
    if (FLUID_INTERRUPTED())
        return false;

    // With nothing wet there is nothing to dry, so a waiting dry-all request counts as done. In
    // the Forced mode the canvas is not rendered here.
    if (mHasActiveArea == 0 && !forced) {
        params.mDryAllRequested = false;
        if (mode != FluidStepMode::Forced)
            Render(target, mode);
        return true;
    }

    const BoundingBox<int> A = mActiveBox;
    mRenderPending = true;

    // The maximum with 1 keeps the remainder below from dividing by zero. With mFrameSteps at 3,
    // drying runs on indices 0, 3 and 6; a dry-all request or the Forced mode dries at once.
    const std::int64_t period = std::max<std::int64_t>(1, std::int64_t(params.mFrameSteps));
    if (params.mDryAllRequested || mode == FluidStepMode::Forced || stepIndex % period == 0) {
        DryDensity(mMass.Next(), mMidRGB.Next(), mMidA.Next(), mMidS.Next(), mDensRGB.Next(), mDensA.Next(),
                   mDensS.Next(), mMass.Current(), mMidRGB.Current(), mMidA.Current(), mMidS.Current(),
                   mDensRGB.Current(), mDensA.Current(), mDensS.Current());
        // Next now differs from Current inside A, so A is recorded in its boxes: once the pair is
        // switched, CopyOutsideBBoxes relies on that box to know which cells to carry over.
        if (!A.IsEmpty()) {
            mMass.NextBox().Add(A);
            mMidRGB.NextBox().Add(A);
            mMidA.NextBox().Add(A);
            mMidS.NextBox().Add(A);
            mDensRGB.NextBox().Add(A);
            mDensA.NextBox().Add(A);
            mDensS.NextBox().Add(A);
        }
        if (FLUID_INTERRUPTED())
            return false;
        // The drying wrote the active box alone. The bands bring the rest of Next up to date, so
        // that it can replace Current as a whole.
        const std::vector<BoundingBox<int>> bands = BandsAround(A);
        CopyOutsideBBoxes(bands, &mDensRGB);
        CopyOutsideBBoxes(bands, &mDensA);
        CopyOutsideBBoxes(bands, &mDensS);
        CopyOutsideBBoxes(bands, &mMidRGB);
        CopyOutsideBBoxes(bands, &mMidA);
        CopyOutsideBBoxes(bands, &mMidS);
        CopyOutsideBBoxes(bands, &mMass);
        if (FLUID_INTERRUPTED())
            return false;
        // The seven pairs form one state and are switched together, with no interrupt test between
        // them: half of them switched would mix dried pigment with undried water.
        mDensRGB.Switch();
        mDensA.Switch();
        mDensS.Switch();
        mMidRGB.Switch();
        mMidA.Switch();
        mMidS.Switch();
        mMass.Switch();
    }

    // A forced step ends here: the drying is shown, while velocity and transport stay untouched.
    if (forced) {
        Render(target, mode);
        return true;
    }

    // Either pass leaves its result in mpVelocityTemp and not in the mUV pair.
    if (step_due(stepIndex, kFullDiffusionCadence))
        Diffusion(mpFlow.get(), mpVelocityTemp.get(), mUV.Current(), mpPaper.get(), mMass.Current(),
                  mDensS.Current(), mMidS.Current(), mpChangeMap.get(), mpStencils.get());
    else
        DiffusionLight(mpFlow.get(), mpVelocityTemp.get(), mUV.Current(), mpPaper.get(), mMass.Current(),
                       mpChangeMap.get(), mpStencils.get());
    if (FLUID_INTERRUPTED())
        return false;

    // Moves the velocity along itself from the temporary plane into mUV.Next. The pair is switched
    // much later, together with the transported paint, so the passes between are handed mUV.Next
    // explicitly as this step's velocity.
    AddVectVelocity(mpRatioSum.get(), mUV.Next(), mpVelocityTemp.get(), mpChangeMap.get());
    if (!A.IsEmpty())
        mUV.NextBox().Add(A);
    if (FLUID_INTERRUPTED())
        return false;

    // Corrects mUV.Next in place, after it was moved and before the paint follows it. Temp1 and
    // Temp2 serve as pressure and divergence.
    if (step_due(stepIndex, kProjectionCadence)) {
        ProjectVelocity(mUV.Next(), mpTemp1.get(), mpTemp2.get(), mpChangeMap.get(), mpStencils.get());
        if (!A.IsEmpty())
            mUV.NextBox().Add(A);
        if (FLUID_INTERRUPTED())
            return false;
    }

    // The step ends with a normal render, which covers the active box: the evening renders its rows
    // where it runs, else the pull.
    const bool evening = fluid_even_due(stepIndex, kEvenCadence);
    // Must come after the drying has switched the Mid pairs, since it keeps pointers to their
    // current buffers for the rows rendered during the transport.
    StartFusedRender(target, A);
    mRenderInPull = !evening;
    mEvenInPull = evening;
    AddVectDensity(mpFlow.get(), mpRatioSum.get(), mMass.Next(), mDensRGB.Next(), mDensA.Next(),
                   mDensS.Next(), mMass.Current(), mDensRGB.Current(), mDensA.Current(), mDensS.Current(),
                   mUV.Next(), mpChangeMap.get());
    mRenderInPull = mEvenInPull = false;
    if (!A.IsEmpty()) {
        mMass.NextBox().Add(A);
        mDensRGB.NextBox().Add(A);
        mDensA.NextBox().Add(A);
        mDensS.NextBox().Add(A);
        mUV.NextBox().Add(A);
    }
    // Rows may already have been painted from the Next planes, which are now given up.
    // DropFusedRender paints them again from Current and returns the false that this step has to
    // report.
    if (FLUID_INTERRUPTED())
        return DropFusedRender();
    // Outside the active box only: the rows the step rendered stay as it left them.
    const std::vector<BoundingBox<int>> bands = BandsAround(A);
    CopyOutsideBBoxes(bands, &mMass);
    CopyOutsideBBoxes(bands, &mDensRGB);
    CopyOutsideBBoxes(bands, &mDensA);
    CopyOutsideBBoxes(bands, &mDensS);
    CopyOutsideBBoxes(bands, &mUV);
    if (FLUID_INTERRUPTED())
        return DropFusedRender();
    // The Mid pairs are not switched: the transport moves the Dens pigment and leaves the Mid
    // pigment in place.
    mMass.Switch();
    mDensRGB.Switch();
    mDensA.Switch();
    mDensS.Switch();
    mUV.Switch();

    // The fastest speed of this step sets how many steps pass between dryings from now on.
    params.UpdateFrameSteps(mMaxVelocity);
    // The box is taken out and emptied before the render, so that the pointers kept for this step
    // are not used by a later one. Render then paints only what the fused rows did not cover.
    const BoundingBox<int> rendered = mFused.box;
    mFused.box = BoundingBox<int>();
    Render(target, mode, rendered);
    return true;
}

// Prepares the rendering of rows during the transport. The box is emptied first, so each early
// return means that nothing is fused and Render paints the whole region. The Dens planes are not
// kept here, because their Next buffers are handed over with each row.
void FluidEngineCPP::StartFusedRender(Image* target, const BoundingBox<int>& active)
{
    FusedRender& f = mFused;
    f.box = BoundingBox<int>();
    // The water view renders cell by cell, from the flow and the mass too.
    if (!TakesPixels(target) || mpParams->showWater)
        return;
    // The boundary presets write the grid's outer ring only, and the active box lies inside the
    // limit box: what the pull writes on the canvas is what the render reads.
    const BoundingBox<int> box = active.Intersected(mCanvasBox);
    if (box.IsEmpty())
        return;
    f.box = box;
    f.target = target;
    f.structure = GetTargetStructure();
    f.midRGB = mMidRGB.Current();
    f.midA = mMidA.Current();
    f.midS = mMidS.Current();
    // One mark per row, all unset: if the step is cut short, DropFusedRender needs to know which
    // rows were painted.
    f.rendered.assign(std::size_t(box.Height()), 0);
}

void FluidEngineCPP::RenderFusedRow(const FluidCppRows& rows, int y, const FluidCellRGB* densRGB,
                                    const float* densA, const float* densS)
{
    FusedRender& f = mFused;
    const std::int64_t c0 = std::int64_t(y) * mGridWidth + f.box.x0;
    // Takes off the border on both axes to get from cells to pixels. For row 10, a box starting at
    // column 14, borders of 4 and an image 100 wide, this is 6 * 100 + 10 = 610, which is byte
    // 2440 at 4 bytes per pixel; the structure map uses the same index.
    const std::int64_t pixel0 = std::int64_t(y - mBorder[2]) * f.target->GetWidth() + (f.box.x0 - mBorder[0]);
    RenderPaintRow(rows, int(f.box.Width()), f.midRGB + c0, f.midA + c0, f.midS + c0, densRGB + c0,
                   densA + c0, densS + c0, f.target->GetPixels() + pixel0 * 4,
                   f.structure ? f.structure + pixel0 : nullptr);
    // Marked after the row is painted. Each row has a mark of its own, at its offset from the top
    // of the box.
    f.rendered[std::size_t(y - f.box.y0)] = 1;
}

// Takes back rows painted by a step that did not finish. The pairs were not switched, so Current
// still holds the state before the transport, and the Mid pointers kept in mFused are still the
// current ones. Returns false in all cases so that Step can pass it straight on.
bool FluidEngineCPP::DropFusedRender()
{
    const BoundingBox<int> box = mFused.box;
    if (box.IsEmpty())
        return false;
    const FluidCppRows& rows = fluid_cpp_rows();
    BoundingBox<int> again;
    // The box spans the first to the last painted row; rows between them that were never painted
    // are skipped by the same mark in the loop below.
    for (int y = box.y0; y <= box.y1; ++y)
        if (mFused.rendered[std::size_t(y - box.y0)])
            again.Add(BoundingBox<int>(box.x0, y, box.x1, y));
    if (!again.IsEmpty()) {
        const FluidCellRGB* densRGB = mDensRGB.Current();
        const float* densA = mDensA.Current();
        const float* densS = mDensS.Current();
#pragma omp parallel for schedule(dynamic, kParallelRowChunk) if (worth_threads(again))
        for (int y = again.y0; y <= again.y1; ++y)
            if (mFused.rendered[std::size_t(y - box.y0)])
                RenderFusedRow(rows, y, densRGB, densA, densS);
        mFused.target->NotifyChanged(EngineToCanvasBox(again));
    }
    mFused.box = BoundingBox<int>();
    return false;
}

// Reads the current buffers, so within a step it has to come after the switches. The box rendered
// holds cells whose pixels are already up to date and are left out.
void FluidEngineCPP::Render(Image* target, int mode, const BoundingBox<int>& rendered)
{
    RenderBlend(target, mode, mMidRGB.Current(), mMidA.Current(), mMidS.Current(), mDensRGB.Current(),
                mDensA.Current(), mDensS.Current(), mpFlow.get(), mMass.Current(), GetTargetStructure(),
                rendered);
}

// The widened active box counts when a render is pending: RenderRegion then joins it to
// mRenderBox.
void FluidEngineCPP::RenderBlendAll(Image* target)
{
    mActiveBox = mFullBox;
    Render(target, FluidStepMode::RenderOnly);
}

// Picks the cells to paint in three cases. With a render pending, its box and the active box;
// during a running simulation, what the brush changed and the active box; on a paused canvas or
// for a render-only update, the brush's changes alone. Border cells have no pixel, so the result
// is cut to the canvas.
BoundingBox<int> FluidEngineCPP::RenderRegion(int mode) const
{
    BoundingBox<int> R;
    if (!mRenderBox.IsEmpty()) {
        R = mRenderBox;
        R.Add(mActiveBox);
    } else if (mode != FluidStepMode::RenderOnly && !mpParams->mPaused) {
        R = mChangedBox;
        if (R.IsEmpty())
            R = mActiveBox;
        else
            R.Add(mActiveBox);
    } else {
        R = mChangedBox;
    }
    return R.Intersected(mCanvasBox);
}

// The rows are written through a pixel index computed from the width, so a null image, one of
// another size or one without pixels has to be turned away.
bool FluidEngineCPP::TakesPixels(const Image* target) const
{
    return target && target->GetWidth() == mWidth && target->GetHeight() == mHeight && target->GetPixels();
}

namespace {

// The structure a layer's cells leave on the canvas.
inline void structure_row(int n, const float* densS, const float* midS, float* out)
{
    for (int i = 0; i < n; ++i)
        out[i] = densS[i] + midS[i];
}

} // namespace

void FluidEngineCPP::RenderPaintRow(const FluidCppRows& rows, int n, const FluidCellRGB* midRGB,
                                    const float* midA, const float* midS, const FluidCellRGB* densRGB,
                                    const float* densA, const float* densS, unsigned char* pixels,
                                    float* structure) const
{
    // Scratch space for two indices per cell, one for each of the two pigment amounts. It is kept
    // per thread because several rows are rendered at once.
    static thread_local std::vector<int> indices;
    indices.resize(std::size_t(2 * n));
    rows.render_row(n, mOpacityTable.data(), midRGB, midA, densRGB, densA, indices.data(),
                    reinterpret_cast<PixelBGRA*>(pixels));
    if (structure)
        structure_row(n, densS, midS, structure);
}

// Paints the region RenderRegion chooses, less the part already rendered, and writes the structure
// map next to the pixels. The cell planes are indexed by grid cell and the image and structure map
// by canvas pixel, so the two offsets are computed apart.
void FluidEngineCPP::RenderBlend(Image* target, int mode, const FluidCellRGB* midRGB, const float* midA,
                                 const float* midS, const FluidCellRGB* densRGB, const float* densA,
                                 const float* densS, const unsigned char* flow, const float* mass,
                                 float* structureMap, const BoundingBox<int>& rendered)
{
    const FluidCppRows& rows = fluid_cpp_rows();
    // Has to be read before the next line empties mChangedBox, one of the boxes it is made from.
    // The changed box is given up even when the target is refused below.
    const BoundingBox<int> R = RenderRegion(mode);
    mChangedBox = BoundingBox<int>(mFullBox.x1, mFullBox.y1, mFullBox.x0, mFullBox.y0);

    // The pixels are written in place: only a canvas-sized target can take them.
    if (!TakesPixels(target))
        return;
    if (R.IsEmpty())
        return;

    const bool showWater = mpParams->showWater;
    const float waterR = mpParams->flowColor.r, waterG = mpParams->flowColor.g,
                waterB = mpParams->flowColor.b;
    const std::int64_t W = mGridWidth;
    const int left = mBorder[0], top = mBorder[2];
    const std::int64_t imageWidth = target->GetWidth();
    unsigned char* pixels = target->GetPixels();

    // The pull renders no water: with it shown, every cell again.
    const BoundingBox<int> done = showWater ? BoundingBox<int>() : rendered.Intersected(R);
    // The part already rendered was cut to R, as bands_between requires of its inner box. When it
    // is empty, the whole of R comes back as one band.
    for (const BoundingBox<int>& box : bands_between(R, done)) {
        if (box.IsEmpty())
            continue;
        const int n = box.x1 - box.x0 + 1;
#pragma omp parallel for schedule(dynamic, kParallelRowChunk) if (worth_threads(box))
        for (int y = box.y0; y <= box.y1; ++y) {
            const std::int64_t c0 = y * W + box.x0;
            const std::int64_t pixel0 = std::int64_t(y - top) * imageWidth + (box.x0 - left);
            float* structure = structureMap ? structureMap + pixel0 : nullptr;
            if (!showWater) {
                RenderPaintRow(rows, n, midRGB + c0, midA + c0, midS + c0, densRGB + c0, densA + c0,
                               densS + c0, pixels + pixel0 * 4, structure);
                continue;
            }
            for (int x = box.x0; x <= box.x1; ++x) {
                const std::int64_t c = y * W + x;
                const std::int64_t pixel = std::int64_t(y - top) * imageWidth + (x - left);
                // With the water shown, each cell is painted alone, because the tint depends on
                // flow and mass too. A flow of 255 and a mass of 1 give 178.5 + 100 = 278.5 as the
                // water value.
                const FluidCellPaint paint{midRGB[c].r,  midRGB[c].g,  midRGB[c].b,  midA[c],
                                           densRGB[c].r, densRGB[c].g, densRGB[c].b, densA[c]};
                fluid_render_cell(pixels + pixel * 4, paint, showWater,
                                  float(flow[c]) * 0.7f + mass[c] * 100.0f, waterR, waterG, waterB,
                                  [](float amount) { return fluid_opacity(amount); });
            }
            if (structure)
                structure_row(n, densS + c0, midS + c0, structure);
        }
    }
    // Reports all of R, including the rows painted during the transport: those were written
    // without a notification of their own.
    const BoundingBox<int> changed = EngineToCanvasBox(R);
    if (!changed.IsEmpty())
        target->NotifyChanged(changed);
}
