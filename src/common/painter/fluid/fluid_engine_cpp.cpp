/*
 * Simulates wet paint on a grid of cells and blends the result into an image, with row loops
 * shared out over OpenMP threads. Step drives the passes: it finds and marks the wet area, dries
 * it while pigment passes between a wet (Dens) and a settled (Mid) layer, works out velocities,
 * carries them along themselves, then carries water and wet pigment along them and renders. Paint,
 * water and velocity live in buffer pairs: a pass reads Current and writes Next inside the active
 * box, the bands around that box are copied over, and Switch comes last. An interruption is
 * therefore answered by returning before Switch, which leaves Current whole. The passes share the
 * change map, the active box and the flow map, so their order in Step matters.
 */
#include "painter/fluid/fluid_engine_cpp.h"
#include "core/parallel_team.h"
#include "core/debug_session.h"
#include "debug/fluid_layer_dump.h"

#include "painter/fluid/fluid.h"
#include "painter/fluid/fluid_exception.h"
#include "painter/fluid/fluid_params.h"
#include "painter/fluid/fluid_render_cell.h"
#include "painter/image/image.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

// gcc moves what only one side of a select uses into a branch, which its vectoriser then cannot
// undo: the row loops that need it keep their work where it is written.
#if defined(__GNUC__) && !defined(__clang__)
#define TAVRINE_NO_SINK __attribute__((optimize("no-tree-sink")))
#else
#define TAVRINE_NO_SINK
#endif

// A row loop inlined into its OpenMP body loses its parameters' __restrict, and with it the
// vectoriser's freedom from run-time alias checks: such loops stay functions of their own.
#if defined(__GNUC__)
#define TAVRINE_NO_INLINE __attribute__((noinline))
#else
#define TAVRINE_NO_INLINE
#endif

namespace {

// Below this many cells a team costs more than it saves; the results are the same either way.
inline bool worth_threads(const BoundingBox<int>& box)
{
    // A box of 256 by 256 cells reaches the limit exactly and gets a team; one of 255 by 257, with
    // 65535 cells, stays on the calling thread.
    return box.Width() * box.Height() >= 65536;
}

// The count must not be negative: the cast to std::size_t would turn -1 into the largest possible
// request.
template <class Cell> ZeroedArray<Cell> new_zeroed(std::int64_t count)
{
    return make_zeroed_array<Cell>(std::size_t(count));
}

} // namespace

// The qualified name binds the call to this class's Allocate, so an override in a derived class is
// not reached from here. When the constructor throws, the destructor of this class does not run,
// but the members and the base that were already built are destroyed.
FluidEngineCPP::FluidEngineCPP(int width, int height, FluidParams* params)
    : FluidEngine(width, height, params)
{
    if (!FluidEngineCPP::Allocate())
        throw FluidException("Failed to initialize FluidEngineCPP");
}

FluidEngineCPP::~FluidEngineCPP() = default;

// Can run again on a live engine: the arrays are replaced and their contents start afresh, so
// pointers taken earlier through GetLayer dangle afterwards. The size comes from mCellCount, which
// the base class must have set before this is called.
bool FluidEngineCPP::Allocate()
{
    const std::int64_t n = mCellCount;
    // Every array first; the old ones are replaced only when all exist, so a failure leaves the
    // engine as it was.
    struct PairArrays {
        std::unique_ptr<float[]> a[2];
    };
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
    // 255 is a fully open stencil: the velocity passes multiply by the stencil times 0.003921569,
    // which is 1 for 255 and 0 for 0. Left at zero, the new array would hold all paint still.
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
    // Both halves of each pair are zeroed, so either could be current; starting all of them at 0
    // gives the pairs one common state.
    mUV.mCurrent = mMidRGB.mCurrent = mMidA.mCurrent = mMidS.mCurrent = 0;
    mDensRGB.mCurrent = mDensA.mCurrent = mDensS.mCurrent = mMass.mCurrent = 0;
    mBuffersValid = true;
    // Slots 3000 and 3001 follow the 3000 amounts of the table, so an index alone can express both
    // ends of the range without a branch. An amount of 5000 is cut to index 3000 and reads 1; an
    // amount of -2 is sent to index 3001 and reads 0. The table therefore needs at least 3002
    // entries.
    std::copy(gAmountToOpacity, gAmountToOpacity + 3000, mOpacityTable.begin());
    mOpacityTable[3000] = 1.0f;
    mOpacityTable[3001] = 0.0f;

    LoadPaper();
    return true;
}

// Gives the address of live data, not a copy. Components stored together share one address: U and
// V both give the velocity cells, and the R, G and B names give the colour cells, so the caller
// must pick the component itself. For a pair the address is that of the current half, which stops
// being current at the next Switch. The result is null while the buffers are not valid and for a
// type that has no case here.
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
    return nullptr;
}

// The base class writes its layers first; this adds the other half of three pairs, so that a
// picture from before the last pass can be laid beside the current one. The time is read once,
// which gives the three names the same stamp.
void FluidEngineCPP::DumpLayers(const QString& path, const QString& suffix)
{
    FluidEngine::DumpLayers(path, suffix);
    if (!mBuffersValid)
        return;
    // The arrays the next step writes: what the last step read.
    const QString time = DebugSession::Instance().GetTimestampText();
    const int w = mGridWidth, h = mGridHeight;
    // The address of the first r is passed on as a flat run of floats, three for each cell. That
    // holds as long as FluidCellRGB is exactly r, g and b in this order without padding.
    save_image_normalized<float, 3>(
        &mDensRGB.Next()->r, w, h,
        fluid_dump_picture_path(path, QStringLiteral("DensRGB_prev"), time, suffix));
    save_image_normalized<float, 1>(
        mDensA.Next(), w, h, fluid_dump_picture_path(path, QStringLiteral("DensA_prev"), time, suffix));
    save_image_normalized<float, 1>(mMass.Next(), w, h,
                                    fluid_dump_picture_path(path, QStringLiteral("Mass_prev"), time, suffix));
}

// Empties paint, water, velocities and working arrays but leaves the paper and the stencils, which
// are not results of the simulation. mpRatio is left too, because AddVectDensity writes each ratio
// it reads before reading it. Both halves of each pair are zeroed, so the current index can stay
// where it is.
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

// Opens the stencil everywhere. The new array is filled before it replaces the old one, so a
// failed allocation leaves the old stencil in place; a pointer to the old array is invalid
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
    if (!(v > 0.0f))
        return 0;
    if (v >= 255.0f)
        return 255;
    // Converting a float outside the range of the byte is undefined in C++, so the two tests above
    // must come first. The fraction is cut off, not rounded: 254.9 gives 254.
    return (unsigned char)(v);
}

} // namespace

// Composes one canvas pixel from the current halves: the settled paint is the base and the wet
// paint lies over it. With both opacities 0.5, w is 0.25 and o is 0.75; a settled red of 0 under a
// wet red of 255 gives 255 * 0.5 / 0.75 = 170. Alpha becomes 191 and the premultiplied red 127. A
// position outside the canvas gives a fully transparent colour.
ColorAPremul FluidEngineCPP::GetColorAt(int x, int y)
{
    if (!mBuffersValid || x < 0 || y < 0 || x >= mWidth || y >= mHeight)
        return ColorAPremul(0, 0, 0, 0);
    // The grid is larger than the canvas by its borders, so the pixel is shifted by the left and
    // top border first. With both at 8 and a grid 116 cells wide, pixel (3, 1) is cell 9 * 116 +
    // 11 = 1055.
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
        // The blend divides by o, which stays above 0 here: w can reach 0 only when oD is 1, and
        // then o is 1. Without settled paint the wet colour is taken as it is and nothing is
        // divided.
        if (oM > 0.0f) {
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
    // Alpha is cut to a byte first and the channels are scaled by that byte, not by the exact
    // opacity, so colour and alpha agree in the final pixel.
    const unsigned char alpha = to_byte(o * 255.0f);
    const float k = float(alpha) * 0.003921569f;
    // The half rounds to nearest, and the minimum keeps the premultiplied rule that no channel
    // exceeds alpha: a channel of 255 with alpha 191 comes to about 191.5 before the cut.
    const auto channel = [&](float v) {
        return (unsigned char)(std::min(float(to_byte(v)) * k + 0.5f, float(alpha)));
    };
    // The arguments go in as blue, green, red, alpha; swapping the outer two would exchange red
    // and blue without any compile error.
    return ColorAPremul(channel(b), channel(g), channel(r), alpha);
}

// Raises the flow map to at least the stencil value and adds no water to mMass. An open cell (255)
// goes to 255 whatever it held; a closed cell (0) keeps its value, so 40 stays 40. Without an
// owner the map still changes, but no event is sent.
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

// Takes the stencil value off the flow map, stops the velocities and asks for a complete drying,
// which the owner's update is then meant to carry out. Without an owner nothing here runs a step,
// so the request waits in mDryAllRequested until the next Step. The event goes out after the
// update, not before it.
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
                // The subtraction is done in int and cut at 0 before it returns to a byte: 40 -
                // 255 would otherwise wrap to 41. A closed cell subtracts 0 and keeps its flow.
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

// Asks for the same complete drying as DryAll but leaves the flow map untouched, so the paper
// still counts as wet to the look-ahead in Diffusion. The velocities are cleared over the whole
// grid, including the cells beyond mFullBox; all-zero bytes are 0.0f in each component.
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

// Writes a frame two cells thick: the outermost row or column of mFullBox and the one just beyond
// it. The grid must therefore extend at least one cell past the full box on each side. The columns
// go first and the rows second, so the corners end up with the Y values. With f.x0 = 1, columns 0
// and 1 take lowX.
template <class T> void FluidEngineCPP::SetBoundary(T* grid, T lowX, T highX, T lowY, T highY)
{
    const std::int64_t W = mGridWidth;
    const BoundingBox<int> f = mFullBox;
    for (int y = 0; y < mGridHeight; ++y) {
        T* row = grid + y * W;
        row[f.x0 - 1] = lowX;
        row[f.x0] = lowX;
        row[f.x1] = highX;
        row[f.x1 + 1] = highX;
    }
    if (FLUID_INTERRUPTED())
        return;
    for (int x = 0; x < mGridWidth; ++x) {
        grid[(f.y0 - 1) * W + x] = lowY;
        grid[f.y0 * W + x] = lowY;
        grid[f.y1 * W + x] = highY;
        grid[(f.y1 + 1) * W + x] = highY;
    }
    FLUID_INTERRUPTED();
}

// The template is defined in this source file, so code in other translation units can link only to
// the instances named here. A further cell type used from elsewhere needs its own line.
template void FluidEngineCPP::SetBoundary<FluidCellUV>(FluidCellUV*, FluidCellUV, FluidCellUV, FluidCellUV,
                                                       FluidCellUV);
template void FluidEngineCPP::SetBoundary<float>(float*, float, float, float, float);
template void FluidEngineCPP::SetBoundary<unsigned char>(unsigned char*, unsigned char, unsigned char,
                                                         unsigned char, unsigned char);

void FluidEngineCPP::SetBoundaryUV(FluidCellUV* grid)
{
    SetBoundary(grid, FluidCellUV{-0.1f, 0.0f}, FluidCellUV{0.1f, 0.0f}, FluidCellUV{0.0f, -0.1f},
                FluidCellUV{0.0f, 0.1f});
}

// AddVectDensity ends with this for wet pigment and water, so what reaches the frame is dropped
// there and cannot gather along the border.
void FluidEngineCPP::SetBoundaryZero(float* grid)
{
    SetBoundary(grid, 0.0f, 0.0f, 0.0f, 0.0f);
}

// The type is spelled out because the literal 1 is an int, which would conflict with unsigned char
// when the compiler deduces T.
void FluidEngineCPP::SetBoundaryOne(unsigned char* grid)
{
    SetBoundary<unsigned char>(grid, 1, 1, 1, 1);
}

// For a grid with one component in each cell: these are the horizontal parts of the values that
// SetBoundaryUV writes, and SetBoundaryV has the vertical ones. Changing one of the three means
// changing the others.
void FluidEngineCPP::SetBoundaryU(float* grid)
{
    SetBoundary(grid, -0.1f, 0.1f, 0.0f, 0.0f);
}

void FluidEngineCPP::SetBoundaryV(float* grid)
{
    SetBoundary(grid, 0.0f, 0.0f, -0.1f, 0.1f);
}

// Carries the cells that a pass did not write from Current to Next, so that the halves can be
// switched without older data showing around the active box. It must run before Switch. Cells
// outside CurrentBox are not copied and keep what Next holds, so CurrentBox has to cover the
// places where the halves may differ. The boxes come by value because they are clipped in place.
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
        box = box.Intersected(valid);
        if (box.y0 > box.y1)
            continue;
        for (int y = box.y0; y <= box.y1; ++y) {
            // Leaving here makes Next only partly filled. The caller has to test for the
            // interruption itself before it switches, as Step does.
            if (FLUID_INTERRUPTED())
                return;
            // A band beside a box that touches the edge has no columns. Without this test its
            // negative width would become a huge size for memcpy.
            if (box.x0 <= box.x1)
                std::memcpy(to + y * W + box.x0, from + y * W + box.x0,
                            std::size_t(box.x1 - box.x0 + 1) * sizeof(Cell));
        }
    }
}

// Splits the full box minus a into four bands that do not overlap: above and below at full width,
// left and right at the height of a. With o from 1 to 10 on both axes and a covering columns 4 to
// 6 and rows 3 to 5, they are rows 1 to 2, columns 1 to 3, columns 7 to 10 and rows 6 to 10. Where
// a touches an edge, the band there ends before it starts, and CopyOutsideBBoxes tests for that.
// An empty a gives the whole box.
std::vector<BoundingBox<int>> FluidEngineCPP::BandsAround(const BoundingBox<int>& a) const
{
    const BoundingBox<int>& o = mFullBox;
    if (a.IsEmpty())
        return {o};
    return {BoundingBox<int>(o.x0, o.y0, o.x1, a.y0 - 1), BoundingBox<int>(o.x0, a.y0, a.x0 - 1, a.y1),
            BoundingBox<int>(a.x1 + 1, a.y0, o.x1, a.y1), BoundingBox<int>(o.x0, a.y1 + 1, o.x1, o.y1)};
}

namespace {

// NaN fails both comparisons and comes back as NaN. dry_paint can meet this in a cell without
// water, where it divides 0 by 0, and relies on dry_keep to replace the result.
inline float clampf(float v, float lo, float hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// Slope of c between its neighbours a (left or above) and b (right or below): central on a peak, in
// a valley or on flat ground, otherwise the lower side.
template <class T> inline T relief_difference(T a, T c, T b)
{
    const bool aHigher = a > c;
    const bool bHigher = b > c;
    if (aHigher == bHigher)
        return a - b;
    return aHigher ? c - b : a - c;
}

// Taps and weights of one semi-Lagrangian back-trace. The sample point is kept inside [lo, hi] on
// both axes so that all four taps lie there, whatever the velocity.
struct BackTrace {
    // The upper left of the four taps; the others are one cell to the right, one row down, and
    // both.
    int ix, iy;
    // The first digit is the step in x, the second the step in y: w10 belongs to the right
    // neighbour and w01 to the cell below. Apart from rounding the four sum to 1.
    float w00, w10, w01, w11;
};

struct TraceLimits {
    int x0, y0, x1, y1; // the taps stay inside, x1 > x0 and y1 > y0
};

// Trace limits as the row loops use them.
struct PullLimits {
    // The limits are held twice, as floats to clamp the coordinate and as ints to clamp the tap.
    // xLast and yLast are one below the limit because the second tap is read at ix + 1 and iy + 1.
    // With x1 = 99 a coordinate of 99.0 gives tap 98 and the fraction 1, which is all of cell 99.
    float lx, hx, ly, hy;
    int xLast, yLast;
    explicit PullLimits(const TraceLimits& l)
        : lx(float(l.x0)), hx(float(l.x1)), ly(float(l.y0)), hy(float(l.y1)), xLast(l.x1 - 1), yLast(l.y1 - 1)
    {
    }
};

inline void split_axis(float p, int lo, int hi, int& i, float& f)
{
    // Written as a negation so that NaN, for which any ordering comparison is false, is moved to
    // the low limit too.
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
    split_axis(float(x) - u, lim.x0, lim.x1, t.ix, fx);
    split_axis(float(y) - v, lim.y0, lim.y1, t.iy, fy);
    t.w00 = (1.0f - fx) * (1.0f - fy);
    t.w10 = fx * (1.0f - fy);
    t.w01 = (1.0f - fx) * fy;
    t.w11 = fx * fy;
    return t;
}

// Turns a weight into a fixed-point integer, rounding towards zero. Integer addition gives the
// same sum in any order, which float addition does not, so AddVectDensity can add up claims from
// several threads and still give one result.
inline std::int64_t to_ratio(float w)
{
    return std::int64_t(double(w) * FluidEngineCPP::kRatioOne);
}

// The inverse of to_ratio: a sum of kRatioOne comes back as 1.0, meaning that the traces together
// claim the cell exactly once.
inline float from_ratio(std::int64_t r)
{
    return float(double(r) / FluidEngineCPP::kRatioOne);
}

} // namespace

namespace {

// The marks of a row's wet cells and their two neighbours, in two loops without branches that
// vectorise: the cells whose water and their neighbours' is above 0, then every cell next to or on
// one of them marked 1. `mass` and `marks` point at the row's first cell, whose neighbours lie inside
// the grid; `wet` holds n + 4 bytes.
TAVRINE_NO_INLINE void mark_wet_row(int n, const float* __restrict mass, unsigned char* __restrict wet,
                                    unsigned char* __restrict marks)
{
    // Cell i has its flag at wet[i + 2]. The two flags at each end stand for cells outside the row
    // and must be 0, because the second loop runs from -1 to n and reads one flag to either side.
    wet[0] = wet[1] = wet[n + 2] = wet[n + 3] = 0;
    // Water is tested on the sum of three cells, and the next loop widens the result by one more.
    // A single wet cell 10 thus sets the flags of 9 to 11 and the marks of 8 to 12.
    for (int i = 0; i < n; ++i)
        wet[i + 2] = (unsigned char)(mass[i - 1] + mass[i] + mass[i + 1] > 0.0f);
    for (int i = -1; i <= n; ++i) {
        const bool hit = (wet[i + 1] | wet[i + 2] | wet[i + 3]) != 0;
        // A cell that is not hit gets its own old mark back, so the caller has to clear the map
        // first; ComputeBoundingBox does.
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
    // One flag for each cell of a strip, so n must not exceed 64, the kStrip of
    // ComputeBoundingBox.
    unsigned char edges[64];
    int any = 0;
    for (int i = 0; i < n; ++i) {
        // A cell already turned into an edge counts 2, so a sum of 1 means one plain mark beside
        // two unmarked cells. Swept downwards, the column 0 0 0 1 1 1 0 0 0 becomes 0 2 2 1 1 2 2
        // 2 0: above the wet part two cells are added and the first mark stays 1, below it the
        // last mark turns into 2 and two cells follow.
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
    // An inverted range, which the caller recognises by lo > hi, stands for a row without edges.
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

} // namespace

// Finds the wet part of the old active box, leaves its marks in the change map and sets
// mActiveBox, mHasActiveArea and mSnapshotBox for the step. The horizontal pass marks wet cells
// and their surroundings; the vertical pass turns the upper and lower rims into edges and collects
// the box around them. The search stays inside the old box, so water outside it is not found here.
void FluidEngineCPP::ComputeBoundingBox(unsigned char* changeMap, const float* mass)
{
    // One cell inside the full box on each side, so that a pass over the active box can read its
    // four neighbours without bounds tests.
    const BoundingBox<int> L(mFullBox.x0 + 1, mFullBox.y0 + 1, mFullBox.x1 - 1, mFullBox.y1 - 1);
    // The brush widens the active box without clamps: keep the search inside the limit box.
    const BoundingBox<int> A = mActiveBox.Intersected(L);

    // A pending render box replaces the search: the active box becomes its union with the old one,
    // and the change map and mHasActiveArea stay as the last search left them.
    if (!mRenderBox.IsEmpty()) {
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
        // The ring of one cell is cleared too, since mark_wet_row writes one cell past both ends
        // of a row and mark_edge_row writes the rows above and below.
        const int cx0 = std::max(A.x0 - 1, 0), cx1 = std::min(A.x1 + 1, mGridWidth - 1);
        const int cy0 = std::max(A.y0 - 1, 0), cy1 = std::min(A.y1 + 1, mGridHeight - 1);
#pragma omp parallel for schedule(dynamic, kParallelRowChunk) if (worth_threads(A))
        for (int y = cy0; y <= cy1; ++y) {
            // An OpenMP loop cannot be left with break, so after an interruption the remaining
            // rows are run through empty. The test after the loop then ends the pass. The other
            // parallel loops use the same pattern.
            if (InterruptDue())
                continue;
            std::memset(changeMap + y * W + cx0, 0, std::size_t(cx1 - cx0 + 1));
        }
    }
    if (FLUID_INTERRUPTED())
        return;

    // Water is looked for from one row inside the canvas edges. Marks beyond these rows come from
    // the vertical pass alone.
    const int ya = std::max(A.y0, mCanvasBox.y0 + 1);
    const int yb = std::min(A.y1, mCanvasBox.y1 - 1);
    if (!empty) {
#pragma omp parallel for schedule(guided, 1) if (worth_threads(A))
        for (int y = ya; y <= yb; ++y) {
            if (InterruptDue())
                continue;
            // One buffer for each thread, kept between rows and calls, so that after the first
            // uses resize seldom allocates. The size is n + 4, as mark_wet_row requires.
            static thread_local std::vector<unsigned char> wet;
            wet.resize(std::size_t(A.x1 - A.x0 + 5));
            mark_wet_row(A.x1 - A.x0 + 1, mass + y * W + A.x0, wet.data(), changeMap + y * W + A.x0);
        }
    }
    if (FLUID_INTERRUPTED())
        return;

    // The vertical pass runs each column from top to bottom, so that its marks are those of one
    // top-to-bottom sweep whatever the number of threads: columns are independent.
    BoundingBox<int> F(mFullBox.x1, mFullBox.y1, mFullBox.x0, mFullBox.y0);
    // When the searched rows reach the canvas edge, the vertical pass starts two rows earlier and
    // ends two rows later, so that a rim of paint touching the edge is still found. mark_edge_row
    // also writes the row above, which means the grid needs at least two rows above and below the
    // canvas.
    const int yc = (ya == mCanvasBox.y0 + 1) ? mCanvasBox.y0 - 1 : ya;
    const int yd = (yb == mCanvasBox.y1 - 1) ? mCanvasBox.y1 + 1 : yb;
    if (!empty && yc <= yd) {
        const int columns = A.x1 - A.x0 + 1;
        // Strips of whole cache lines.
        constexpr int kStrip = 64;
#pragma omp parallel if (worth_threads(A))
        {
            // Each thread gathers into its own copy and merges it once at the end. F starts with
            // its corners exchanged, so the first cell found replaces them, and a thread that
            // finds nothing changes nothing in the merge.
            BoundingBox<int> found = F;
#pragma omp for schedule(dynamic, 1)
            // The count is rounded up: 130 columns give three strips of 64, 64 and 2 cells. A
            // strip is worked by one thread from top to bottom and writes no column outside
            // itself.
            for (int strip = 0; strip < (columns + kStrip - 1) / kStrip; ++strip) {
                const int sx0 = A.x0 + strip * kStrip;
                const int sx1 = std::min(sx0 + kStrip - 1, A.x1);
                // The rows must go in ascending order, because each one reads the edges that the
                // previous row has just written.
                for (int y = yc; y <= yd; ++y) {
                    if (InterruptDue())
                        break;
                    const std::int64_t row = y * W + sx0;
                    int lo, hi;
                    mark_edge_row(sx1 - sx0 + 1, changeMap + row - W, changeMap + row, changeMap + row + W,
                                  lo, hi);
                    if (lo <= hi) {
                        // The box needs the extremes only, so the first and the last edge of the
                        // row are enough.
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

    // When no edge was found, F still has its corners exchanged and the flag becomes 0. Step then
    // returns early unless the step is forced.
    mHasActiveArea = (F.x1 >= F.x0 && F.y1 >= F.y0) ? 1 : 0;
    // The box of the edges grows by five cells on each side, within L: columns 100 to 180 become
    // 95 to 185. The next search covers this wider box, which is how the active area can grow from
    // step to step.
    const BoundingBox<int> active(std::max(F.x0 - 5, L.x0), std::max(F.y0 - 5, L.y0),
                                  std::min(F.x1 + 5, L.x1), std::min(F.y1 + 5, L.y1));
    mActiveBox = active;
    if (!active.IsEmpty())
        mSnapshotBox.Add(active);
}

namespace {

// What the drying reads of the parameters, and the opacity table's ends (mOpacityTable) as values the
// compiler cannot fold into the table's addresses, which it could then not gather from.
struct Drying {
    // DryDensity fills the struct by position, so the order of the fields here must match the
    // order of its list. All but the last are floats, and an exchange would compile silently.
    float D, wetme, wetWater, drymeSub, drymeEdge, drymeStruct, plasterLimit, full, none;
    const float* opacity;
};

// fluid_opacity without branches, from the engine's table.
inline float opacity_at(const Drying& p, float amount)
{
    // The amount is cut to a whole index without interpolation: 12.7 reads entry 12. NaN fails the
    // first comparison and goes to the entry for none.
    const float index = amount >= 0.0f ? (amount >= p.full ? p.full : amount) : p.none;
    return p.opacity[int(index)];
}

// The drying of a row, without branches so that it vectorises, in the order of operations of the
// cell's formula; in three loops: the water left (written to massNext and read back, so that the
// compiler does not tie the later choices to this one), the pigment and colours, and the dry cells,
// which keep everything. Pointers point at the row's first cell; the structure's neighbours lie inside
// the grid.
void dry_water(int n, int W, const Drying& p, const float* __restrict massCur,
               const float* __restrict midSCur, const float* __restrict densSCur, float* __restrict massNext)
{
    const float D = p.D, drymeSub = p.drymeSub, drymeEdge = p.drymeEdge;
    const float drymeStruct = p.drymeStruct, plasterLimit = p.plasterLimit;
    for (int i = 0; i < n; ++i) {
        const float m = massCur[i];
        const float mS = midSCur[i];
        const float* up = densSCur + i - W;
        const float* mid = densSCur + i;
        const float* down = densSCur + i + W;
        // Counts the cells of the 3 by 3 block, the cell itself included, whose wet structure
        // exceeds 10. Nine means the inside of a stroke; fewer means its rim or thin paint.
        const int count = int(up[-1] > 10.0f) + int(up[0] > 10.0f) + int(up[1] > 10.0f) +
                          int(mid[-1] > 10.0f) + int(mid[0] > 10.0f) + int(mid[1] > 10.0f) +
                          int(down[-1] > 10.0f) + int(down[0] > 10.0f) + int(down[1] > 10.0f);
        // A single & on the two comparisons evaluates both and avoids the branch that && would
        // bring.
        const bool edge = (mS < plasterLimit) & (count != 9);
        // With a positive drymeEdge the term is negative and makes rims dry faster, the more so
        // the fewer neighbours count. Six of nine give (0.667 - 1) * drymeEdge, a third of it;
        // none give all of it.
        const float e = edge ? (float(count) * 0.11111111f - 1.0f) * drymeEdge : 0.0f;
        // With D = 1, drymeEdge = 0.03, drymeStruct = 0.01, drymeSub = 1 and 0.5 of water, a count
        // of 6 gives e = -0.01 and w = 0.48, and 0.4799 is stored.
        const float w = (e - drymeStruct) * D + drymeSub * m;
        // The small constant loss takes a remainder to exactly 0 instead of letting it shrink for
        // ever. The exact 0 matters, since dry_keep and the diffusion test the water against it.
        massNext[i] = w >= 0.0001f ? w - 0.0001f : 0.0f;
    }
}

// Exchanges pigment in two stages. First the share of the water that was lost leaves the same
// share of wet pigment on the settled layer; then the water that is left lifts a share of the
// settled pigment back. Amounts move between the layers without being created: what one side
// loses, the other gains. It needs massNext filled by dry_water, and its values for cells without
// water are meaningless until dry_keep has run.
TAVRINE_NO_SINK void dry_paint(int n, const Drying& p, const float* __restrict massCur,
                               const FluidCellRGB* __restrict midRGBCur, const float* __restrict midACur,
                               const float* __restrict midSCur, const FluidCellRGB* __restrict densRGBCur,
                               const float* __restrict densACur, const float* __restrict densSCur,
                               const float* __restrict massNext, FluidCellRGB* __restrict midRGBNext,
                               float* __restrict midANext, float* __restrict midSNext,
                               FluidCellRGB* __restrict densRGBNext, float* __restrict densANext,
                               float* __restrict densSNext)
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
        // The share of water left. Falling from 0.5 to 0.4 gives 0.8, so a fifth of the wet
        // pigment settles: of 10, 2 go down and 8 stay. In a cell without water this may be 0 / 0,
        // and the cell is restored afterwards.
        const float r = clampf(m2 / m, 0.0f, 1.0f);
        const float dep = dA * (1.0f - r);
        const float depS = dS * (1.0f - r);

        const float oM = opacity_at(q0, mA);
        const float oD = opacity_at(q0, dep);
        // The fresh deposit covers the older settled paint: it weighs oD, and the paint beneath
        // weighs what still shows through. Where oM is above 0 the divisor oD + k is too;
        // elsewhere the deposit's colour is taken and the quotient is dropped.
        const float k = oM * (1.0f - oD);
        const bool settled = oM > 0.0f;
        const float m2R = settled ? (mR * k + dR * oD) / (oD + k) : dR;
        const float m2G = settled ? (mG * k + dG * oD) / (oD + k) : dG;
        const float m2B = settled ? (mB * k + dB * oD) / (oD + k) : dB;
        float mA2 = mA + dep;
        float mS2 = mS + depS;
        float dA2 = std::max(dA - dep, 0.0f);
        float dS2 = std::max(dS - depS, 0.0f);

        // Lifting needs water that is left and settled pigment, the fresh deposit included. A cell
        // that has just dried out therefore keeps its whole deposit.
        const bool wets = (m2 > 0.0f) & (mA2 > 0.0f);
        const float oD2 = opacity_at(q0, dA2);
        const float oM2 = opacity_at(q0, mA2);
        // The share that is lifted grows with the water exceeding the opacity of the wet layer.
        // With wetme = 0.02, wetWater = 4, water 1 and opacity 0.5 it is (0.5 * 4 + 1) * 0.02 =
        // 0.06, so 0.3 of 5 settled units go up. The clamp to 1 keeps the lift from exceeding what
        // is there.
        const float q = clampf((std::max(m2 - oD2, 0.0f) * wetWater + 1.0f) * wetme, 0.0f, 1.0f);
        const float t = oM2 * q;
        const float t2 = t >= 0.0001f ? t - 0.0001f : 0.0f;
        // The lifted pigment is laid over the wet layer with the weight t2, and the wet colour
        // keeps the part left uncovered. With no wet opacity the lifted colour is used alone.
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
        // Without lifting, the wet colour stays as it was even though some of its pigment settled:
        // a loss changes the amount, not the colour.
        densRGBNext[i].r = wets ? wR : dR;
        densRGBNext[i].g = wets ? wG : dG;
        densRGBNext[i].b = wets ? wB : dB;
        densANext[i] = dA2;
        densSNext[i] = dS2;
        // The settled colour changes through the deposit alone; lifting takes pigment of the same
        // colour away.
        midRGBNext[i].r = m2R;
        midRGBNext[i].g = m2G;
        midRGBNext[i].b = m2B;
        midANext[i] = mA2;
        midSNext[i] = mS2;
    }
}

// Puts back all seven values of the cells that had no water, which dry_water and dry_paint had
// computed along with the rest. It must run last: run earlier, its copies would be overwritten by
// dry_paint.
void dry_keep(int n, const float* massCur, const FluidCellRGB* midRGBCur, const float* midACur,
              const float* midSCur, const FluidCellRGB* densRGBCur, const float* densACur,
              const float* densSCur, float* massNext, FluidCellRGB* midRGBNext, float* midANext,
              float* midSNext, FluidCellRGB* densRGBNext, float* densANext, float* densSNext)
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

} // namespace

// Reads the current halves and writes the next ones, for the active box alone; the caller copies
// the surroundings and switches. Rows can run in any order because a row reads the structure of
// its neighbours from the current half, which no thread writes.
void FluidEngineCPP::DryDensity(float* massNext, FluidCellRGB* midRGBNext, float* midANext, float* midSNext,
                                FluidCellRGB* densRGBNext, float* densANext, float* densSNext,
                                const float* massCur, const FluidCellRGB* midRGBCur, const float* midACur,
                                const float* midSCur, const FluidCellRGB* densRGBCur, const float* densACur,
                                const float* densSCur)
{
    const bool dryAll = mpParams->mDryAllRequested;
    // A complete drying uses 1000 in place of dryme, which makes the loss in dry_water large
    // enough to empty the cells whenever drymeStruct or the rim term takes anything noticeable.
    // The initialisers follow the field order of Drying.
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

#pragma omp parallel for schedule(dynamic, kParallelRowChunk) if (worth_threads(A))
    for (int y = A.y0; y <= A.y1; ++y) {
        if (InterruptDue())
            continue;
        const std::int64_t c = y * W + A.x0;
        // The order of the three calls is fixed: dry_paint reads the water that dry_water has just
        // written, and dry_keep corrects the dry cells after both.
        dry_water(n, int(W), p, massCur + c, midSCur + c, densSCur + c, massNext + c);
        dry_paint(n, p, massCur + c, midRGBCur + c, midACur + c, midSCur + c, densRGBCur + c, densACur + c,
                  densSCur + c, massNext + c, midRGBNext + c, midANext + c, midSNext + c, densRGBNext + c,
                  densANext + c, densSNext + c);
        dry_keep(n, massCur + c, midRGBCur + c, midACur + c, midSCur + c, densRGBCur + c, densACur + c,
                 densSCur + c, massNext + c, midRGBNext + c, midANext + c, midSNext + c, densRGBNext + c,
                 densANext + c, densSNext + c);
    }
    if (FLUID_INTERRUPTED())
        return;
    // The request is dropped only after the loop has run without an interruption; a pass that was
    // broken off leaves it set for the next step.
    if (dryAll)
        mpParams->mDryAllRequested = false;
}

namespace {

// What the full diffusion reads of the parameters and the box.
struct FullDiffusion {
    // Filled by position in Diffusion, so order and list must be changed together. X0 to Y1 are
    // the edges of the full box as floats, and cells is the size of the whole grid, which bounds
    // the look-ahead index.
    float diffuseUV, maxDiffuseUV, plasterFlowLimit, paintStruct, paintStructLimit, paperFactor, waterSpeed,
        maxLimitUV, tiltX, tiltY, massLimit, X0, Y0, X1, Y1;
    int cells;
};

// relief_difference without branches.
template <class T> inline T relief_of(T a, T c, T b)
{
    // With a = 5, c = 3, b = 0 the ground falls to the right and the result is c - b = 3; with a =
    // 0, c = 3, b = 5 it is a - c = -3. A peak, a valley or flat ground gives a - b, which is not
    // halved. A positive value thus pushes towards b.
    const bool aHigher = a > c;
    const bool bHigher = b > c;
    const T across = a - b, down = c - b, up = a - c;
    return aHigher == bHigher ? across : (aHigher ? down : up);
}

// The row buffers of the full diffusion's three loops.
struct DiffusionRow {
    // What diffusion_ahead hands to diffusion_rest for one row: the raw velocity, the index of the
    // cell it points to and the flow found there.
    std::vector<float> vx, vy, flow;
    std::vector<int> ahead;
    void Resize(int n)
    {
        for (auto* v : {&vx, &vy, &flow})
            v->resize(std::size_t(n));
        ahead.resize(std::size_t(n));
    }
};

// One row of the full diffusion, without branches so that it vectorises (see diffusion_light_row), in
// three loops: the velocity up to its look-ahead, the flow there (bytes the vectoriser cannot gather),
// the rest. The look-ahead's step stays within four cells (k scales the velocity to a length under
// 4), so its offsets fit an int. Pointers point at the row's first cell; `massGrid` and `flowGrid` at
// the whole grid's.
TAVRINE_NO_SINK void diffusion_ahead(int x0, int y, int n, int W, const FullDiffusion& p,
                                     const FluidCellUV* __restrict uv, const std::int8_t* __restrict paper,
                                     const float* __restrict mass, const float* __restrict densS,
                                     const float* __restrict midS, float* __restrict vxs,
                                     float* __restrict vys, int* __restrict aheads)
{
    const float diffuseUV = p.diffuseUV, maxDiffuseUV = p.maxDiffuseUV, plasterFlowLimit = p.plasterFlowLimit;
    const float paintStruct = p.paintStruct, paintStructLimit = p.paintStructLimit,
                paperFactor = p.paperFactor;
    for (int i = 0; i < n; ++i) {
        const float u = uv[i].u, v = uv[i].v;
        // Water pushes from the fuller side to the emptier one: 0.8 on the left and 0.3 on the
        // right with diffuseUV = 0.2 give 0.1 to the right. The clamp limits this push before the
        // old velocity is added.
        const float gx = clampf((mass[i - 1] - mass[i + 1]) * diffuseUV, -maxDiffuseUV, maxDiffuseUV);
        const float gy = clampf((mass[i - W] - mass[i + W]) * diffuseUV, -maxDiffuseUV, maxDiffuseUV);
        const float ux = gx + u;
        const float uy = gy + v;
        const float sx = clampf(relief_of(midS[i - 1], midS[i], midS[i + 1]) * paintStruct, -paintStructLimit,
                                paintStructLimit);
        const float sy = clampf(relief_of(midS[i - W], midS[i], midS[i + W]) * paintStruct, -paintStructLimit,
                                paintStructLimit);
        // T is given as int so that the differences are taken there: two paper values can lie 255
        // apart, which an int8 cannot hold.
        const int px = relief_of<int>(paper[i - 1], paper[i], paper[i + 1]);
        const int py = relief_of<int>(paper[i - W], paper[i], paper[i + W]);
        // The height of the paper scales the speed: the lowest value, -128, gives 1.5 and the
        // highest, 127, gives 0.5. Water thus runs faster in the hollows than over the grain.
        const float h = 1.5f - float(int(paper[i]) + 128) * 0.003921569f;
        // Where the structure of both layers together reaches the limit, the relief of the settled
        // paint steers the water and the paper no longer counts. Below it the paper does, both as
        // slope and as speed.
        const bool plaster = densS[i] + midS[i] >= plasterFlowLimit;
        const float paintX = ux + sx, paintY = uy + sy;
        const float paperX = float(px) * paperFactor + ux * h, paperY = float(py) * paperFactor + uy * h;
        const float vx = plaster ? paintX : paperX;
        const float vy = plaster ? paintY : paperY;
        // Shortens or stretches the velocity for the look-ahead. A speed of 0.4 gives k = 4 / 0.5
        // = 8 and a reach of 3.2, so the cell three steps away is read. The added 0.1 prevents a
        // division by 0 in still water and keeps the reach below 4.
        const float k = 4.0f / (std::sqrt(vx * vx + vy * vy) + 0.1f);
        vxs[i] = vx;
        vys[i] = vy;
        // The index refers to the whole grid and may fall outside it near the edges. diffusion_row
        // and diffusion_rest therefore clamp it before they read.
        aheads[i] = (y + int(vy * k)) * W + (x0 + i + int(vx * k));
    }
}

// Turns the raw velocity into the one to store, and the order of its stages has effects: braking
// by the look-ahead, speed limit, tilt, smoothing, stencil, box edges, then the cases that keep or
// fade the old velocity. Tilt comes after the limit and can therefore exceed it.
TAVRINE_NO_SINK void diffusion_rest(int x0, float fy, int n, int W, const FullDiffusion& p,
                                    const FluidCellUV* __restrict uv, const float* __restrict mass,
                                    const unsigned char* __restrict changeMap,
                                    const unsigned char* __restrict stencils,
                                    const float* __restrict massGrid, const float* __restrict vxs,
                                    const float* __restrict vys, const int* __restrict aheads,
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
        // The load happens for every cell, even where its result is dropped, so the index is
        // brought into the grid first.
        const int jj = std::min(std::max(j, 0), cells - 1);
        // Water moves easily towards wet cells and hardly towards dry ones. A flow of 255 adds 255
        // * 0.011764707 = 3; a dry cell ahead with flow 0 and waterSpeed = 0.3 gives -0.3, which
        // is raised to 0.05, a twentieth of the speed.
        const float f = clampf(massGrid[jj] - waterSpeed + flows[i] * 0.011764707f, 0.05f, 1.0f);
        const float gxf = vx * f, gyf = vy * f;
        vx = ahead ? gxf : vx;
        vy = ahead ? gyf : vy;
        vx = clampf(vx, -maxLimitUV, maxLimitUV);
        vy = clampf(vy, -maxLimitUV, maxLimitUV);
        vx += tiltX * m;
        vy += tiltY * m;
        // In deep water the new velocity is averaged with the incoming velocities of the four
        // neighbours. These come from uv, which is not written here, so the result does not depend
        // on the order of the cells.
        const float ax = (vx + (uv[i - 1].u + uv[i + 1].u + uv[i - W].u + uv[i + W].u)) * 0.2f;
        const float ay = (vy + (uv[i - 1].v + uv[i + 1].v + uv[i - W].v + uv[i + W].v)) * 0.2f;
        const bool deep = m > massLimit;
        vx = deep ? ax : vx;
        vy = deep ? ay : vy;
        const float s = float(stencils[i]) * 0.003921569f;
        vx *= s;
        vy *= s;
        const float fx = float(x0 + i);
        // A velocity whose trace would start outside the full box is stopped on that axis alone.
        // With X0 = 1, cell 3 and vx = 2.5 the trace starts at 0.5, so vx becomes 0 while vy can
        // stay.
        vx = ((fx - vx < X0) | (fx - vx > X1)) ? 0.0f : vx;
        vy = ((fy - vy < Y0) | (fy - vy > Y1)) ? 0.0f : vy;
        const bool moves = changeMap[i] != 0;
        vx = moves ? vx : u;
        vy = moves ? vy : v;
        // In cells without water the velocity is halved with each pass, 0.8, 0.4, 0.2, and so
        // fades out instead of stopping at once. This comes after the change map choice and
        // applies to unmarked cells as well.
        const bool dry = m <= 0.0f;
        out[i].u = dry ? vx * 0.5f : vx;
        out[i].v = dry ? vy * 0.5f : vy;
    }
}

// Runs the three loops of a row in their required order. The middle one stays scalar because it
// gathers bytes.
void diffusion_row(int x0, int y, int n, int W, const FullDiffusion& p, const FluidCellUV* uv,
                   const std::int8_t* paper, const float* mass, const float* densS, const float* midS,
                   const unsigned char* changeMap, const unsigned char* stencils, const float* massGrid,
                   const unsigned char* flowGrid, FluidCellUV* out, DiffusionRow& b)
{
    diffusion_ahead(x0, y, n, W, p, uv, paper, mass, densS, midS, b.vx.data(), b.vy.data(), b.ahead.data());
    const int last = p.cells - 1;
    for (int i = 0; i < n; ++i) {
        const int j = b.ahead[std::size_t(i)];
        // Clamps the index the same way as diffusion_rest, so the flow and the water ahead are
        // read from the same cell.
        b.flow[std::size_t(i)] = float(flowGrid[j < 0 ? 0 : (j > last ? last : j)]);
    }
    diffusion_rest(x0, float(y), n, W, p, uv, mass, changeMap, stencils, massGrid, b.vx.data(), b.vy.data(),
                   b.ahead.data(), b.flow.data(), out);
}

} // namespace

// The full variant, which Step uses on every fourth step: it takes in water slopes, paint relief,
// paper and the look-ahead, where DiffusionLight only smooths and tilts. It writes velocities to
// out, which must not be uv, since the rows read the neighbours of their cells in uv.
void FluidEngineCPP::Diffusion(unsigned char* flow, FluidCellUV* out, const FluidCellUV* uv,
                               const std::int8_t* paper, const float* mass, const float* densS,
                               const float* midS, const unsigned char* changeMap,
                               const unsigned char* stencils)
{
    const FluidParams& p = *mpParams;
    const float diffuseUV = p.diffuseUV;
    const float maxDiffuseUV = p.maxDiffuseUV;
    const float plasterFlowLimit = p.plasterFlowLimit;
    const float paintStruct = p.paintStruct;
    const float paintStructLimit = p.paintStructLimit;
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
        // Being static inside the parallel region, the buffer exists once for each thread and
        // keeps its memory between steps.
        static thread_local DiffusionRow buffer;
        buffer.Resize(n);
#pragma omp for schedule(dynamic, 1)
        for (int y = A.y0; y <= A.y1; ++y) {
            if (InterruptDue())
                continue;
            // Cell indices are ints here and in the row loops, so the cell count of the grid has
            // to fit an int.
            const int row = int(y * W) + A.x0;
            diffusion_row(A.x0, y, n, int(W), fd, uv + row, paper + row, mass + row, densS + row, midS + row,
                          changeMap + row, stencils + row, mass, flow, out + row, buffer);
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
            // A marked cell with more than 4 of water gets full flow, which the look-ahead of
            // later full passes reads as thoroughly wet paper.
            if (changeMap[i] != 0 && mass[i] > 4.0f)
                flow[i] = 255;
        }
    }
    FLUID_INTERRUPTED();
}

namespace {

// What the light diffusion reads of the parameters and the box.
struct LightDiffusion {
    // Filled by position in DiffusionLight; the last four are the edges of the full box.
    float massLimit2, maxLimitUV, tiltX, tiltY, X0, Y0, X1, Y1;
};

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
        // The mean of the cell and its four neighbours, all from the incoming velocities. It is
        // used only where the water exceeds massLimit2; a shallower cell starts from its own
        // velocity.
        const float su = (uv[i].u + uv[i - 1].u + uv[i + 1].u + uv[i - W].u + uv[i + W].u) * 0.2f;
        const float sv = (uv[i].v + uv[i - 1].v + uv[i + 1].v + uv[i - W].v + uv[i + W].v) * 0.2f;
        const bool smooth = m > massLimit2;
        float vx = smooth ? su : u;
        float vy = smooth ? sv : v;
        // The limit is applied after the smoothing and before the tilt, so tilt can push the speed
        // above maxLimitUV here as well.
        vx = clampf(vx, -maxLimitUV, maxLimitUV);
        vy = clampf(vy, -maxLimitUV, maxLimitUV);
        const float s = float(stencils[i]) * 0.003921569f;
        vx = (vx + tiltX * m) * s;
        vy = (vy + tiltY * m) * s;
        const float fx = float(x0 + i);
        // The same ending as in diffusion_rest: no trace from outside the full box, the old
        // velocity for unmarked cells, half of it where there is no water. The two loops must
        // agree on these rules, because Step alternates between them on the same data.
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

} // namespace

// Takes the flow map and the paper without reading them, so a step that runs this variant leaves
// no new marks of deep water. Rows read uv and write out, which must be different arrays.
void FluidEngineCPP::DiffusionLight(unsigned char*, FluidCellUV* out, const FluidCellUV* uv,
                                    const std::int8_t*, const float* mass, const unsigned char* changeMap,
                                    const unsigned char* stencils)
{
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
        diffusion_light_row(A.x0, float(y), n, int(W), p, uv + i, mass + i, changeMap + i, stencils + i,
                            out + i);
    }
    FLUID_INTERRUPTED();
}

namespace {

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
        // The trace goes backwards: the cell takes the velocity found where its content came from.
        // Cell 10 with u = 2.25 samples at 7.75, a quarter of cell 7 and three quarters of cell 8.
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
        // The taps are read from the input grid, which stays unchanged during the pass, so
        // neighbouring rows can be advected at the same time.
        const FluidCellUV s00 = in[t00], s10 = in[t00 + 1], s01 = in[t00 + W], s11 = in[t00 + W + 1];
        const float nu = w10 * s10.u + w01 * s01.u + w00 * s00.u + w11 * s11.u;
        const float nv = w01 * s01.v + w10 * s10.v + w00 * s00.v + w11 * s11.v;
        const bool moves = changeMap[i] != 0;
        out[i].u = moves ? nu : u;
        out[i].v = moves ? nv : v;
    }
    float most = 0.0f;
    // The maximum has a loop of its own, so the advection above stays free of a running value. It
    // takes the larger of the two components, not the length of the vector, and looks at the
    // velocities before the advection.
    for (int i = 0; i < n; ++i)
        if (changeMap[i] != 0)
            most = std::max(most, std::max(std::fabs(in[row + i].u), std::fabs(in[row + i].v)));
    return most;
}

} // namespace

// The ratio sums are cleared by the density advection, over the active box and its ring.
void FluidEngineCPP::AddVectVelocity(std::int64_t*, FluidCellUV* velocityOut, const FluidCellUV* velocityIn,
                                     const unsigned char* changeMap)
{
    const BoundingBox<int> A = mActiveBox;
    const std::int64_t W = mGridWidth;
    // Velocities may be sampled from the whole grid. AddVectDensity limits its traces to the
    // active box and one cell around it instead, because there each claim has to be counted.
    const PullLimits lim(TraceLimits{0, 0, mGridWidth - 1, mGridHeight - 1});
    const int n = A.x1 - A.x0 + 1;
    float maxVelocity = 0.0f;

#pragma omp parallel for schedule(dynamic, 1) reduction(max : maxVelocity) if (worth_threads(A))
    for (int y = A.y0; y <= A.y1; ++y) {
        if (InterruptDue())
            continue;
        const int row = int(y * W) + A.x0;
        maxVelocity = std::max(maxVelocity, velocity_row(row, A.x0, float(y), n, int(W), lim, velocityIn,
                                                         changeMap + row, velocityOut + row));
    }
    // After an interruption this maximum may lack rows; Step hands it to UpdateFrameSteps only
    // when it gets to its end.
    mMaxVelocity = maxVelocity;
    if (FLUID_INTERRUPTED())
        return;
    // Cells of the active box can lie near the frame, so the edge values are written again after
    // each pass that changes the velocities.
    SetBoundaryUV(velocityOut);
}

// Weakens places where the flow piles up or tears apart, in three passes: the net inflow of each
// cell, one smoothed pressure estimate from it, and a push from high to low pressure. Each pass
// reads neighbours from the pass before, so they cannot be merged into one loop. The two working
// arrays are free for other uses afterwards.
void FluidEngineCPP::ProjectVelocity(FluidCellUV* velocity, float* pressure, float* divergence,
                                     const unsigned char* changeMap, const unsigned char* stencils)
{
    // projectCycles acts as a switch: any value above 0 gives one round, and a larger one does not
    // repeat it.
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
            // Positive where more flows in than out. With u = 0.2 on the left and -0.2 on the
            // right the value is 0.4; if the neighbours have none, the pressure becomes 0.1 and
            // pushes the cells on both sides away from this one.
            const std::int64_t c = y * W + x;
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
            // The stencil scales the correction as it scales the velocity itself, so a closed cell
            // is not set moving by the pressure around it.
            const float k = 0.5f * projectForce * (float(stencils[c]) * 0.003921569f);
            const float u = velocity[c].u + k * (pressure[c - 1] - pressure[c + 1]);
            const float v = velocity[c].v + k * (pressure[c - W] - pressure[c + W]);
            // Works in place, which is possible because only the pressure is read from neighbours.
            // The correction may turn a trace out of the full box, so the edge rule of the
            // diffusion is applied again.
            velocity[c].u = (float(x) - u < X0 || float(x) - u > X1) ? 0.0f : u;
            velocity[c].v = (float(y) - v < Y0 || float(y) - v > Y1) ? 0.0f : v;
        }
    }
    if (FLUID_INTERRUPTED())
        return;
    SetBoundaryUV(velocity);
}

namespace {

// The traces of a row of cells for the scatter (back_trace, written without branches so that the
// loop vectorises, as in pull_row): the first tap, its row and the four weights. Pointers point at
// the row's first cell.
struct TraceRow {
    // The row of the tap is kept beside its index, so the distance test of the scatter needs no
    // division by the grid width.
    std::vector<int> t00, iy;
    std::vector<float> w00, w10, w01, w11;
    void Resize(int n)
    {
        for (auto* v : {&t00, &iy})
            v->resize(std::size_t(n));
        for (auto* v : {&w00, &w10, &w01, &w11})
            v->resize(std::size_t(n));
    }
};

// Computes the traces of all cells of a row, marked or not; the scatter skips the unmarked ones.
// The limits must be the same as those given to pull_row: if the two differed, cells would pull
// shares that were never counted.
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
        // This form sends NaN to the low limit, as the comparison is then false. The clamps must
        // come before the conversion to int, which is undefined for NaN and for values out of
        // range.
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

// What the pull of a row hands to the colour mix: the tap and the pigment each tap gives.
struct PullRow {
    // Kept for a row so that the colour mix uses exactly the pigment amounts that the pull has
    // moved.
    std::vector<int> t00;
    std::vector<float> a00, a10, a01, a11, aKeep, total;
    void Resize(int n)
    {
        for (auto* v : {&a00, &a10, &a01, &a11, &aKeep, &total})
            v->resize(std::size_t(n));
        t00.resize(std::size_t(n));
    }
};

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
        // ratio is the sum of the shares that traces claim from this cell. Claims of 0.6 leave it
        // 0.4; claims of 1 or more leave it nothing.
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
        // A tap that is claimed more than once over hands out proportionally less. With a ratio of
        // 2, a weight of 0.5 yields 0.25, and all claims together take exactly what the cell has.
        // With a ratio below 1 the weight is used as it is and the rest stays in the cell. This is
        // what conserves water and pigment.
        const float r00 = w00 / std::max(1.0f, ratio[t00]);
        const float r10 = w10 / std::max(1.0f, ratio[t10]);
        const float r01 = w01 / std::max(1.0f, ratio[t01]);
        const float r11 = w11 / std::max(1.0f, ratio[t11]);
        const float m = mass[c], a = densA[c], s = densS[c];
        // With the constant as its first argument std::max returns 0 for NaN as well as for
        // negative amounts, so a bad tap adds nothing.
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
        // An unmarked cell, or one that receives almost no pigment, keeps its own colour: dividing
        // by a tiny total would magnify rounding errors. The negated test also catches a total
        // that is NaN.
        if (changeMap[i] == 0 || !(total > 0.001f)) {
            rgbNext[i] = rgb[c];
            continue;
        }
        // The colour is the average weighted by pigment. Three units of red 200 from the right tap
        // and one kept unit of red 100 give (600 + 100) / 4 = 175.
        const float inv = 1.0f / total;
        const int t00 = b.t00[k], t10 = t00 + 1, t01 = t00 + W, t11 = t00 + W + 1;
        const float a00 = b.a00[k], a10 = b.a10[k], a01 = b.a01[k], a11 = b.a11[k], aKeep = b.aKeep[k];
        const FluidCellRGB &c00 = rgb[t00], &c10 = rgb[t10], &c01 = rgb[t01], &c11 = rgb[t11], &cc = rgb[c];
        rgbNext[i].r = (a01 * c01.r + a10 * c10.r + a00 * c00.r + a11 * c11.r + aKeep * cc.r) * inv;
        rgbNext[i].g = (a01 * c01.g + a10 * c10.g + a00 * c00.g + a11 * c11.g + aKeep * cc.g) * inv;
        rgbNext[i].b = (a01 * c01.b + a10 * c10.b + a00 * c00.b + a11 * c11.b + aKeep * cc.b) * inv;
    }
}

} // namespace

// Moves water, wet pigment and structure in three stages. Each marked cell first enters its claims
// on the four cells it traces back to; the sums are turned into ratios; then each cell pulls its
// shares, reduced where a tap is overclaimed, and keeps what nobody claimed of its own content.
// Colours are mixed by the pigment moved. The settled layer takes no part.
void FluidEngineCPP::AddVectDensity(unsigned char* flow, std::int64_t* ratioSum, float* massNext,
                                    FluidCellRGB* densRGBNext, float* densANext, float* densSNext,
                                    const float* massCur, const FluidCellRGB* densRGBCur,
                                    const float* densACur, const float* densSCur, const FluidCellUV* velocity,
                                    const unsigned char* changeMap)
{
    const BoundingBox<int> A = mActiveBox;
    const std::int64_t W = mGridWidth;
    if (!A.IsEmpty()) {
        // Every tap lies in the active box plus one cell, and every ratio sum there starts at 0, so
        // what a cell hands out is what it loses.
        const TraceLimits lim{std::max(A.x0 - 1, 0), std::max(A.y0 - 1, 0),
                              std::min(A.x1 + 1, mGridWidth - 1), std::min(A.y1 + 1, mGridHeight - 1)};
#pragma omp parallel for schedule(dynamic, kParallelRowChunk) if (worth_threads(A))
        for (int y = lim.y0; y <= lim.y1; ++y)
            std::memset(ratioSum + y * W + lim.x0, 0,
                        std::size_t(lim.x1 - lim.x0 + 1) * sizeof(std::int64_t));

        // Rows go in chunks; the even chunks run together, then the odd ones. A trace that stays
        // within half a chunk of its row only touches rows that no other chunk of the same parity
        // touches, so plain additions are safe; the rare longer traces are added afterwards. Integer
        // sums make the result independent of the order.
        constexpr int kChunk = 16;
        // With 7, a chunk of rows 0 to 15 touches at most rows -7 to 22, and the next chunk of the
        // same parity, rows 32 to 47, touches rows 25 to 54. Raising it to 9 would let the two
        // overlap and race.
        constexpr int kReach = kChunk / 2 - 1;
        // Rounded up: 40 rows give three chunks, of which 0 and 2 run together and 1 follows.
        const int chunks = (A.y1 - A.y0 + 1 + kChunk - 1) / kChunk;
        // Shared by the threads and therefore filled inside a critical section. Its order varies
        // from run to run, which integer sums do not show.
        std::vector<std::pair<std::int64_t, BackTrace>> far;
        const PullLimits pl{lim};
        const int Wi = int(W);
        const int n = A.x1 - A.x0 + 1;
        for (int parity = 0; parity < 2; ++parity) {
#pragma omp parallel for schedule(dynamic, 1) if (worth_threads(A))
            for (int chunk = parity; chunk < chunks; chunk += 2) {
                const int yEnd = std::min(A.y0 + (chunk + 1) * kChunk - 1, A.y1);
                static thread_local TraceRow traces;
                traces.Resize(n);
                TraceRow& b = traces;
                for (int y = A.y0 + chunk * kChunk; y <= yEnd; ++y) {
                    std::atomic_thread_fence(std::memory_order_seq_cst);
                    if (InterruptDue())
                        continue;
                    const std::int64_t row = y * W + A.x0;
                    trace_row(A.x0, y, n, Wi, pl, velocity + row, b.t00.data(), b.iy.data(), b.w00.data(),
                              b.w10.data(), b.w01.data(), b.w11.data());
                    const unsigned char* moves = changeMap + row;
                    for (int i = 0; i < n; ++i) {
                        // An unmarked cell claims nothing. pull_row likewise gives it no gain,
                        // only what is left of its own content.
                        if (moves[i] == 0)
                            continue;
                        const std::size_t k = std::size_t(i);
                        const std::int64_t t00 = b.t00[k];
                        const int iy = b.iy[k];
                        // Both rows of the tap must lie within reach: for y = 100 they may be 93
                        // to 107. The rest wait until no thread is adding.
                        if (iy < y - kReach || iy + 1 > y + kReach) {
                            const BackTrace t{
                                int(t00 - std::int64_t(iy) * W), iy, b.w00[k], b.w10[k], b.w01[k], b.w11[k]};
#pragma omp critical(fluid_far_traces)
                            far.emplace_back(t00, t);
                            continue;
                        }
                        // Plain additions without atomics: the rows touched here belong to this
                        // chunk alone while its parity runs.
                        ratioSum[t00] += to_ratio(b.w00[k]);
                        ratioSum[t00 + 1] += to_ratio(b.w10[k]);
                        ratioSum[t00 + W] += to_ratio(b.w01[k]);
                        ratioSum[t00 + W + 1] += to_ratio(b.w11[k]);
                    }
                }
            }
        }
        for (const auto& f : far) {
            ratioSum[f.first] += to_ratio(f.second.w00);
            ratioSum[f.first + 1] += to_ratio(f.second.w10);
            ratioSum[f.first + W] += to_ratio(f.second.w01);
            ratioSum[f.first + W + 1] += to_ratio(f.second.w11);
        }
        // After an interruption the sums lack claims, so nothing may be pulled by them.
        if (FLUID_INTERRUPTED())
            return;

        // The sums as floats, once: each is read by the four cells that tap it and by its own.
        float* ratio = mpRatio.get();
#pragma omp parallel for schedule(dynamic, kParallelRowChunk) if (worth_threads(A))
        for (int y = lim.y0; y <= lim.y1; ++y) {
            // Covers the ring around the active box too, because a tap may lie there and its ratio
            // is read by pull_row.
            const std::int64_t row = y * W;
            for (int x = lim.x0; x <= lim.x1; ++x)
                ratio[row + x] = from_ratio(ratioSum[row + x]);
        }

#pragma omp parallel if (worth_threads(A))
        {
            static thread_local PullRow buffer;
            buffer.Resize(n);
            PullRow& b = buffer;
#pragma omp for schedule(guided, 1)
            for (int y = A.y0; y <= A.y1; ++y) {
                std::atomic_thread_fence(std::memory_order_seq_cst);
                if (InterruptDue())
                    continue;
                const int row = y * Wi + A.x0;
                // mix_row reads the amounts that pull_row has left in the same buffer, so the two
                // must stay together within one row.
                pull_row(row, A.x0, y, n, Wi, pl, ratio, changeMap + row, velocity + row, massCur, densACur,
                         densSCur, massNext + row, densANext + row, densSNext + row, b.t00.data(),
                         b.a00.data(), b.a10.data(), b.a01.data(), b.a11.data(), b.aKeep.data(),
                         b.total.data());
                mix_row(row, n, Wi, changeMap + row, densRGBCur, densRGBNext + row, b);
            }
        }
        if (FLUID_INTERRUPTED())
            return;
    }
    // Stands outside the test for an empty box, so the frame is renewed even when nothing moved.
    // The flow map gets 1 there, not 0.
    SetBoundaryZero(densANext);
    SetBoundaryZero(massNext);
    SetBoundaryOne(flow);
}

// Advances the simulation by one step and renders. It gives false when the buffers are not valid
// or the step was interrupted, and true otherwise, also when there was nothing to move. stepIndex
// sets the rhythm: drying on multiples of mFrameSteps, full diffusion on multiples of 4,
// projection on multiples of 3, so step 12 has both of the latter and step 13 neither.
bool FluidEngineCPP::Step(std::int64_t stepIndex, Image* target, int mode)
{
    if (!mBuffersValid)
        return false;
    FluidParams& params = *mpParams;

    // On the first step after a reset this widens mActiveBox to the full box, so that the search
    // below is not confined to an old area.
    if (mStepsSinceReset == 0)
        RenderBlendAll(target);

    BoundingBox<int> B;
    B.Add(mChangedBox);
    B.Add(mRenderBox);
    // Cells in these boxes are added to the current box of each pair, so that CopyOutsideBBoxes
    // carries them to the other half when they lie outside the active box. Left out, such cells
    // could vanish at the next Switch.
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

    // A forced step dries and renders but moves nothing. It arises from a render-only call with a
    // drying request, or from a paused engine that has such a request or is called with Forced.
    bool forced = false;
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

    ComputeBoundingBox(mpChangeMap.get(), mMass.Current());
    if (FLUID_INTERRUPTED())
        return false;

    // With nothing wet a request for drying is already fulfilled, so it is dropped here; left set,
    // it would keep forcing steps.
    if (mHasActiveArea == 0 && !forced) {
        params.mDryAllRequested = false;
        if (mode != FluidStepMode::Forced)
            Render(target, mode);
        return true;
    }

    // Copied once: the passes, the boxes added and the bands copied below must all refer to the
    // same area.
    const BoundingBox<int> A = mActiveBox;
    mRenderPending = true;

    // The lower bound of 1 prevents a modulo by 0. With a period of 3, drying runs on steps 0, 3,
    // 6 and so on.
    const std::int64_t period = std::max<std::int64_t>(1, std::int64_t(params.mFrameSteps));
    if (params.mDryAllRequested || mode == FluidStepMode::Forced || stepIndex % period == 0) {
        DryDensity(mMass.Next(), mMidRGB.Next(), mMidA.Next(), mMidS.Next(), mDensRGB.Next(), mDensA.Next(),
                   mDensS.Next(), mMass.Current(), mMidRGB.Current(), mMidA.Current(), mMidS.Current(),
                   mDensRGB.Current(), mDensA.Current(), mDensS.Current());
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
        // The next halves hold new values inside A only, so the surroundings must be copied before
        // the switch, or older contents would show there.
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
        // The seven pairs written by the drying switch together, after the last test for an
        // interruption, so pigment, water and colour belong to the same moment. The velocities are
        // not part of it and stay.
        mDensRGB.Switch();
        mDensA.Switch();
        mDensS.Switch();
        mMidRGB.Switch();
        mMidA.Switch();
        mMidS.Switch();
        mMass.Switch();
    }

    if (forced) {
        Render(target, mode);
        return true;
    }

    // Either variant writes to mpVelocityTemp, because the advection that follows reads its input
    // there and writes to the next half of mUV.
    if ((stepIndex & 3) == 0)
        Diffusion(mpFlow.get(), mpVelocityTemp.get(), mUV.Current(), mpPaper.get(), mMass.Current(),
                  mDensS.Current(), mMidS.Current(), mpChangeMap.get(), mpStencils.get());
    else
        DiffusionLight(mpFlow.get(), mpVelocityTemp.get(), mUV.Current(), mpPaper.get(), mMass.Current(),
                       mpChangeMap.get(), mpStencils.get());
    if (FLUID_INTERRUPTED())
        return false;

    AddVectVelocity(mpRatioSum.get(), mUV.Next(), mpVelocityTemp.get(), mpChangeMap.get());
    if (!A.IsEmpty())
        mUV.NextBox().Add(A);
    if (FLUID_INTERRUPTED())
        return false;

    if (stepIndex % 3 == 0) {
        // Corrects the advected velocities in place, before AddVectDensity uses them to move the
        // paint.
        ProjectVelocity(mUV.Next(), mpTemp1.get(), mpTemp2.get(), mpChangeMap.get(), mpStencils.get());
        if (!A.IsEmpty())
            mUV.NextBox().Add(A);
        if (FLUID_INTERRUPTED())
            return false;
    }

    // Reads the current halves, which on a drying step are the ones just dried, and follows the
    // new velocities, still in the next half of mUV.
    AddVectDensity(mpFlow.get(), mpRatioSum.get(), mMass.Next(), mDensRGB.Next(), mDensA.Next(),
                   mDensS.Next(), mMass.Current(), mDensRGB.Current(), mDensA.Current(), mDensS.Current(),
                   mUV.Next(), mpChangeMap.get());
    if (!A.IsEmpty()) {
        mMass.NextBox().Add(A);
        mDensRGB.NextBox().Add(A);
        mDensA.NextBox().Add(A);
        mDensS.NextBox().Add(A);
        mUV.NextBox().Add(A);
    }
    if (FLUID_INTERRUPTED())
        return false;
    // The Mid pairs are neither copied nor switched here, since moving the paint does not touch
    // the settled layer.
    const std::vector<BoundingBox<int>> bands = BandsAround(A);
    CopyOutsideBBoxes(bands, &mMass);
    CopyOutsideBBoxes(bands, &mDensRGB);
    CopyOutsideBBoxes(bands, &mDensA);
    CopyOutsideBBoxes(bands, &mDensS);
    CopyOutsideBBoxes(bands, &mUV);
    if (FLUID_INTERRUPTED())
        return false;
    mMass.Switch();
    mDensRGB.Switch();
    mDensA.Switch();
    mDensS.Switch();
    mUV.Switch();

    params.UpdateFrameSteps(mMaxVelocity);
    Render(target, mode);
    return true;
}

// Hands over the current halves, so Step calls it after switching; called earlier it would show
// the state before the step.
void FluidEngineCPP::Render(Image* target, int mode)
{
    RenderBlend(target, mode, mMidRGB.Current(), mMidA.Current(), mMidS.Current(), mDensRGB.Current(),
                mDensA.Current(), mDensS.Current(), mpFlow.get(), mMass.Current(), GetTargetStructure());
}

// Leaves mActiveBox at the full box, which the next ComputeBoundingBox takes as its starting area.
void FluidEngineCPP::RenderBlendAll(Image* target)
{
    mActiveBox = mFullBox;
    Render(target, FluidStepMode::RenderOnly);
}

namespace {

// Where fluid_opacity reads an amount in the engine's table (mOpacityTable): an amount of 3000 and
// over reads 1 after the table's amounts, a negative or NaN amount 0 after that. Its own loop: the
// compiler would turn the choice into one of addresses, which the vectoriser cannot gather from.
void opacity_indices(int n, const float* __restrict amount, int* __restrict index)
{
    for (int i = 0; i < n; ++i) {
        const float a = amount[i];
        index[i] = int(a >= 0.0f ? (a >= 3000.0f ? 3000.0f : a) : 3001.0f);
    }
}

// Laid over the bytes of the image, so it must stay four bytes long, in the order of the image's
// pixels. With members of type unsigned char the cast brings no demands on alignment.
struct PixelBGRA {
    unsigned char b, g, r, a;
};

// fluid_to_premultiplied without branches.
inline int premultiplied(float c, float alpha, float limit)
{
    // The half rounds to nearest: an alpha of 0.75 gives 191.75 and so 191. NaN fails the
    // comparison with 0 and gives 0, which keeps the conversion to int defined.
    const float v = c * alpha + 0.5f;
    const float kept = v > 0.0f ? (v >= limit ? limit : v) : 0.0f;
    return int(kept);
}

// fluid_render_cell without the water, for a row of cells: both sides of each choice are computed
// and one is kept, so that the loop vectorises. Pointers point at the row's first cell and pixel.
void render_row(int n, const float* __restrict opacity, const FluidCellRGB* __restrict midRGB,
                const float* __restrict midA, const FluidCellRGB* __restrict densRGB,
                const float* __restrict densA, const int* __restrict midIndex,
                const int* __restrict densIndex, PixelBGRA* __restrict out)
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
        // The same layering as in GetColorAt, wet paint over settled paint. Where neither layer is
        // opaque the quotients are 0 / 0, but over is false then and they are not chosen.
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
        // Alpha is computed first, because the three channels are limited to it below.
        const int a = premultiplied(alpha, 255.0f, 255.0f);
        const int b = premultiplied(cb, alpha, 255.0f);
        const int g = premultiplied(cg, alpha, 255.0f);
        const int r = premultiplied(cr, alpha, 255.0f);
        // A colour above 255 would exceed its alpha: the pixel stays premultiplied.
        out[i].b = (unsigned char)(b < a ? b : a);
        out[i].g = (unsigned char)(g < a ? g : a);
        out[i].r = (unsigned char)(r < a ? r : a);
        out[i].a = (unsigned char)a;
    }
}

} // namespace

// Chooses the area to redraw, writes its pixels and, when a structure map is given, the thickness
// of the paint. The arrays are grids with borders; the image and the structure map are addressed
// by canvas position, without them.
void FluidEngineCPP::RenderBlend(Image* target, int mode, const FluidCellRGB* midRGB, const float* midA,
                                 const float* midS, const FluidCellRGB* densRGB, const float* densA,
                                 const float* densS, const unsigned char* flow, const float* mass,
                                 float* structureMap)
{
    BoundingBox<int> R;
    // A pending render box, joined with the active box, takes precedence. Otherwise a running
    // simulation redraws what was changed and what is active, while a paused engine or a
    // render-only call redraws the changed part alone.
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
    // The borders of the grid have no pixels, so the area is cut to the canvas before any pixel
    // position is computed.
    R = R.Intersected(mCanvasBox);
    // Emptied by exchanging its corners. This happens before the target is tested, so the changes
    // count as handled even when nothing can be drawn.
    mChangedBox = BoundingBox<int>(mFullBox.x1, mFullBox.y1, mFullBox.x0, mFullBox.y0);

    // The pixels are written in place: only a canvas-sized target can take them.
    if (!target || target->GetWidth() != mWidth || target->GetHeight() != mHeight || !target->GetPixels())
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

    const int n = R.x1 - R.x0 + 1;
#pragma omp parallel for schedule(dynamic, kParallelRowChunk) if (worth_threads(R))
    for (int y = R.y0; y <= R.y1; ++y) {
        const std::int64_t c0 = y * W + R.x0;
        // The position of the first cell of the row in the image: the borders are taken off and
        // the width of the image is used, not that of the grid.
        const std::int64_t pixel0 = std::int64_t(y - top) * imageWidth + (R.x0 - left);
        if (!showWater) {
            static thread_local std::vector<int> indices;
            // One buffer holds both index rows, the settled layer in the first n entries and the
            // wet layer in the following n.
            indices.resize(std::size_t(2 * n));
            opacity_indices(n, midA + c0, indices.data());
            opacity_indices(n, densA + c0, indices.data() + n);
            render_row(n, mOpacityTable.data(), midRGB + c0, midA + c0, densRGB + c0, densA + c0,
                       indices.data(), indices.data() + n, reinterpret_cast<PixelBGRA*>(pixels + pixel0 * 4));
        } else {
            // With the water shown, the cells go one at a time through fluid_render_cell, since
            // render_row has no water.
            for (int x = R.x0; x <= R.x1; ++x) {
                const std::int64_t c = y * W + x;
                const std::int64_t pixel = std::int64_t(y - top) * imageWidth + (x - left);
                const FluidCellPaint paint{midRGB[c].r,  midRGB[c].g,  midRGB[c].b,  midA[c],
                                           densRGB[c].r, densRGB[c].g, densRGB[c].b, densA[c]};
                // The water to show combines the flow map and the water itself: a flow of 100 and
                // a mass of 0.5 give 70 + 50 = 120.
                fluid_render_cell(pixels + pixel * 4, paint, showWater,
                                  float(flow[c]) * 0.7f + mass[c] * 100.0f, waterR, waterG, waterB,
                                  [](float amount) { return fluid_opacity(amount); });
            }
        }
        // The map may be null. Otherwise it receives the structure of both layers together, for
        // the redrawn cells only; the rest keeps its earlier values.
        if (structureMap) {
            float* structure = structureMap + pixel0;
            const float* dS = densS + c0;
            const float* mS = midS + c0;
            for (int i = 0; i < n; ++i)
                structure[i] = dS[i] + mS[i];
        }
    }
    // The area is converted from grid to canvas coordinates and reported once, after all rows are
    // written.
    const BoundingBox<int> changed = EngineToCanvasBox(R);
    if (!changed.IsEmpty())
        target->NotifyChanged(changed);
}
