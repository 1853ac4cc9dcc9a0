/*
 * Holds the part of the watercolour engine that does not depend on how cells are stored: grid
 * geometry, paper loading, exchange of cells with layers and other engines, the bookkeeping of a
 * step and the drawing on the canvas. The grid is the canvas plus a border of four cells a side,
 * and most methods translate between the two. For drawing, the structure maps of the fluid layers
 * are summed from the bottom up, the layers are blended over the paper, and the slope of the sum
 * lights the result. That happens either call by call or in one sweep over the rows, and both
 * routes share the same plan of sum changes and the same row code. A saved copy of the sum below
 * the current layer spares later passes the lower layers, until a reload request discards it.
 */
#include "model/fluid/fluid_engine.h"
#include "core/parallel_team.h"
#include "model/fluid/canvas_rows.h"
#include "model/fluid/fluid_layer_cells.h"

#include "core/array_limits.h"
#include "core/dbg.h"
#include "core/debug_session.h"
#include "core/simplex_noise.h"
#include "core/zeroed_array.h"
#include "model/fluid/fluid.h"
#include "model/fluid/fluid_layer_dump.h"
#include "model/fluid/fluid_params.h"
#include "model/fluid/layer_fluid.h"
#include "model/image/image.h"
#include "model/image/image_blend.h"
#include "model/image/pixels_indices_iterator.h"
#include "model/image/qimage_utils.h"
#include "model/layers/layer_manager.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <omp.h>
#include <smmintrin.h>
#include <stdexcept>
#include <vector>

// Lookup tables shared by every engine of the process; they are filled once, by the first Resize
// that gets past its size checks.
float gAmountToOpacity[kAmountTableSize];
float gOpacityToAmount[kAmountTableSize];

namespace {

void ensure_amount_tables()
{
    // Engines may be built on several threads; call_once lets one of them fill the tables while
    // the others wait for it.
    static std::once_flag once;
    std::call_once(once, [] { FluidEngine::BuildAmountTables(gAmountToOpacity, gOpacityToAmount); });
}

} // namespace

// Bytes of a whole cell, with all the channels kept in it: Float3 is 12, not 4. None gives 0, so a
// size computed from it covers nothing.
std::size_t FluidEngine_CellType::Size(Enum type)
{
    switch (type) {
    case UInt8:
    case Int8:
        return 1;
    case Int32:
    case Float:
        return 4;
    case Float2:
        return 8;
    case Float3:
        return 12;
    case None:
        break;
    }
    return 0;
}

// Builds the curve from amount to opacity, where each unit covers 0.2 % of what is still open (1 -
// 0.998^i), and its inverse, indexed by opacity times 3000.
void FluidEngine::BuildAmountTables(float* toOpacity, float* toAmount)
{
    toOpacity[0] = 0.0f;
    toAmount[0] = 0.0f;
    // -1 marks entries that no amount has reached; real amounts are never negative.
    for (int j = 1; j < kAmountTableSize; ++j)
        toAmount[j] = -1.0f;
    for (int i = 1; i < kAmountTableSize; ++i) {
        toOpacity[i] = float(double(toOpacity[i - 1]) * 0.998 + 0.002);
        // The min keeps the index within the table. Amount 1 has opacity 0.002 and lands on entry
        // 6; amount 2 has 0.003996 and lands on 11. Where several amounts share an entry, the
        // largest stays.
        const int k = int(std::min(toOpacity[i] * 3000.0f, 3000.0f));
        toAmount[k] = float(i);
    }
    for (int j = 1; j < kAmountTableSize; ++j) {
        // Gaps take the amount of the nearest filled entry below: 1 to 5 get 0, and 7 to 10 get
        // the 1 of entry 6. Going upwards matters, since each gap reads the entry just completed.
        if (toAmount[j] == -1.0f)
            toAmount[j] = toAmount[j - 1];
    }
    // After the reverse table has used the computed values.
    toOpacity[2999] = 1.0f;
    // The computed curve ends at about 0.9975, so without these two entries the largest amounts
    // would never read as fully opaque.
    toOpacity[3000] = 1.0f;
}

// Sets up the geometry and the two sum arrays only; the engine counts as unusable until its cell
// buffers are allocated as well.
FluidEngine::FluidEngine(int width, int height, FluidParams* params) : mpParams(params)
{
    Resize(width, height);
}

FluidEngine::~FluidEngine() = default;

// Sets a new canvas size and puts the step state back to its start. The checks and allocations
// that can throw come first, and the members are changed only after them. The cell buffers no
// longer match afterwards, so they must be allocated again before the next step.
void FluidEngine::Resize(int width, int height)
{
    if (width < 0 || height < 0)
        throw std::invalid_argument("Invalid canvas size");
    // Widened to 64 bits before adding the border or multiplying, so that a huge size reaches the
    // length checks as its true value and not as an overflowed one.
    const std::int64_t gridWidth = std::int64_t(width) + 8;
    const std::int64_t gridHeight = std::int64_t(height) + 8;
    const std::int64_t pixels = std::int64_t(width) * height;
    check_array_length(std::size_t(pixels));
    check_array_length(std::size_t(fluid_grid_cells_plain(width, height)));

    ensure_amount_tables();
    // Both arrays first, so that a failure leaves the engine as it was.
    ZeroedArray<float> saved = make_zeroed_array<float>(std::size_t(pixels));
    ZeroedArray<float> sum = make_zeroed_array<float>(std::size_t(pixels));

    mWidth = width;
    mHeight = height;
    // Four border cells on every side; the code here reads entry 0 as the left border and entry 2
    // as the top one.
    for (int& b : mBorder)
        b = 4;
    mGridWidth = int(gridWidth);
    mGridHeight = int(gridHeight);
    mCellCount = gridWidth * gridHeight;
    // Boxes include both ends. A canvas of 100 x 50 has a grid of 108 x 58, a canvas box of 4..103
    // by 4..53 and a full box of 1..106 by 1..56, which leaves out the outermost ring of cells.
    mCanvasBox = BoundingBox<int>(4, 4, width + 3, height + 3);
    mFullBox = BoundingBox<int>(1, 1, width + 6, height + 6);
    mActiveBox = mFullBox;
    // Deliberately inside out: the first box added by min and max replaces all four sides, so no
    // separate flag for "nothing yet" is needed.
    mChangedBox = BoundingBox<int>(width + 6, height + 6, 1, 1);
    mSnapshotBox = BoundingBox<int>();
    mHasActiveArea = 0;
    mMaxVelocity = 0.0f;
    mStepIndex = 0;
    mStepsSinceReset = 0;
    mpStructureSumSaved = std::move(saved);
    mpStructureSum = std::move(sum);
    // Keeps Update, the exports and the layer copies from touching cell buffers laid out for the
    // old size.
    mBuffersValid = false;
}

// Size 0 x 0 still leaves a grid of 8 x 8 border cells in the numbers, but the sum arrays become
// empty and the buffers invalid.
void FluidEngine::ReleaseBuffers()
{
    Resize(0, 0);
}

// This version, like the two that follow, changes no cell; it only asks for a whole render.
void FluidEngine::WetAll()
{
    InvalidateAll();
}

void FluidEngine::DryAll()
{
    InvalidateAll();
}

void FluidEngine::FastDry()
{
    InvalidateAll();
}

// The plain layout: both velocity components share a cell of two floats, and the three colour
// channels share a cell of three. Code that reads the raw arrays has to check these types first,
// as an engine may answer differently.
FluidEngine_CellType::Enum FluidEngine::GetLayerCellType(FluidEngine_LayerType::Enum type) const
{
    switch (type) {
    case FluidEngine_LayerType::U:
    case FluidEngine_LayerType::V:
        return FluidEngine_CellType::Float2;
    case FluidEngine_LayerType::Flow:
    case FluidEngine_LayerType::ChangeMap:
    case FluidEngine_LayerType::Stencils:
        return FluidEngine_CellType::UInt8;
    case FluidEngine_LayerType::Paper:
        return FluidEngine_CellType::Int8;
    case FluidEngine_LayerType::DensR:
    case FluidEngine_LayerType::DensG:
    case FluidEngine_LayerType::DensB:
    case FluidEngine_LayerType::MidR:
    case FluidEngine_LayerType::MidG:
    case FluidEngine_LayerType::MidB:
        return FluidEngine_CellType::Float3;
    case FluidEngine_LayerType::Mass:
    case FluidEngine_LayerType::DensA:
    case FluidEngine_LayerType::DensS:
    case FluidEngine_LayerType::MidA:
    case FluidEngine_LayerType::MidS:
    case FluidEngine_LayerType::Temp1:
    case FluidEngine_LayerType::Temp2:
        return FluidEngine_CellType::Float;
    }
    return FluidEngine_CellType::None;
}

// Position of a type within its shared cell. DensG is float 1 of the cell that also holds DensR
// and DensB, so its value for cell c sits at index 3 * c + 1.
int FluidEngine::GetLayerChannel(FluidEngine_LayerType::Enum type) const
{
    switch (type) {
    case FluidEngine_LayerType::V:
    case FluidEngine_LayerType::DensG:
    case FluidEngine_LayerType::MidG:
        return 1;
    case FluidEngine_LayerType::DensB:
    case FluidEngine_LayerType::MidB:
        return 2;
    default:
        return 0;
    }
}

bool FluidEngine::IsDry()
{
    const auto* mass = static_cast<const float*>(GetLayer(FluidEngine_LayerType::Mass));
    // Without a mass layer of plain floats there is nothing to scan, and the engine counts as dry.
    if (!mass || GetLayerCellType(FluidEngine_LayerType::Mass) != FluidEngine_CellType::Float)
        return true;
    // The scan covers the border cells too and stops at the first wet one, so a dry grid is the
    // slowest case.
    for (std::int64_t i = 0; i < mCellCount; ++i) {
        if (mass[i] > 0.0f)
            return false;
    }
    return true;
}

ColorAPremul FluidEngine::GetColorAt(int, int)
{
    return ColorAPremul(0, 0, 0, 0);
}

// Zeroes the layers numbered up to Temp2; types with higher numbers keep their contents.
void FluidEngine::Clear()
{
    std::vector<void*> cleared;
    for (int t = 0; t <= FluidEngine_LayerType::Temp2; ++t) {
        const auto type = FluidEngine_LayerType::Enum(t);
        // Types that share cells may return the same pointer. It is remembered so that the block,
        // which is cleared with the full cell size, is not cleared again for every channel.
        void* p = GetLayer(type);
        if (!p || std::find(cleared.begin(), cleared.end(), p) != cleared.end())
            continue;
        cleared.push_back(p);
        zero_large_block(p, std::size_t(mCellCount) * FluidEngine_CellType::Size(GetLayerCellType(type)));
    }
}

// Turns a picture into signed relief, in four steps: grey, contrast stretched to the full range,
// scaled or tiled to the grid, and moved to -128..127. An empty path or a missing file returns
// quietly and keeps the paper there is, while a picture that cannot be read throws.
void FluidEngine::LoadPaper()
{
    const QString path = QString::fromStdString(mpParams->mPaperFilename);
    if (path.isEmpty() || !QFile::exists(path))
        return;
    QImageReader reader(path);
    // Checked before decoding, so a refused file never reaches the reader; the message below then
    // gives the reason for the refusal instead of the reader's error.
    const bool fits = png_file_chunks_fit(path);
    QImage picture = fits ? reader.read() : QImage();
    if (picture.isNull())
        throw std::runtime_error(QString("Unable to load the image '%1'.\n\nError: %2")
                                     .arg(path, fits ? reader.errorString() : png_chunks_refusal())
                                     .toStdString());
    if (picture.width() <= 0 || picture.height() <= 0)
        throw std::runtime_error("Invalid image");
    // The loops below treat each scan line as an array of 32-bit QRgb, which needs this format.
    picture = picture.convertToFormat(QImage::Format_ARGB32);
    if (picture.isNull())
        throw std::bad_alloc();

    const int w = picture.width();
    const int h = picture.height();
    std::int64_t sum = 0; // 255 * w * h outgrows 32 bits on large papers
    int lowest = 255;
    int highest = 0;
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // The grey goes into the red channel, which serves as the working value from here on.
            const int g = (qRed(row[x]) + qGreen(row[x]) + qBlue(row[x])) / 3;
            sum += g;
            lowest = std::min(lowest, g);
            highest = std::max(highest, g);
            row[x] = qRgba(g, 0, 0, 255);
        }
    }
    const int mean = int(sum / (std::int64_t(w) * h));
    const int shift = 127 - mean;
    const int lo = lowest + shift;
    const int hi = highest + shift;
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int v = qRed(row[x]) + shift;
            int red;
            // A picture of one grey has no range to divide by. Its shifted value is 127, so it
            // stays 127 and becomes a relief of -1 everywhere.
            if (lo == hi) {
                red = ((v % 256) + 256) % 256;
            } else {
                // Stretches the greys so that the darkest is 0 and the lightest 255. With greys
                // from 50 to 150, a grey of 100 gives 127.5, which is cut to 127.
                const float s = float(v - lo) * 255.0f / float(hi - lo);
                red = int(std::min(std::max(s, 0.0f), 255.0f));
            }
            row[x] = qRgba(red, 0, 0, 255);
        }
    }

    QImage scaled;
    // Without tiling the picture is stretched over the whole grid, border included, whatever its
    // proportions.
    if (!mpParams->mPaperTile) {
        scaled = picture.scaled(mGridWidth, mGridHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    } else {
        // Rounds to the nearest size, halves upwards: 50 pixels at scale 0.75 give 37.5 and so 38.
        const int sw = int(std::floor(double(w) * mpParams->mPaperScale + 0.5));
        const int sh = int(std::floor(double(h) * mpParams->mPaperScale + 0.5));
        // A scale that rounds a side to 0 leaves the image null, and the check below then throws.
        if (sw > 0 && sh > 0)
            scaled = picture.scaled(sw, sh, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (scaled.isNull() || scaled.width() <= 0 || scaled.height() <= 0)
        throw std::bad_alloc();
    scaled = scaled.convertToFormat(QImage::Format_ARGB32);

    // The whole relief first, so that a failure leaves the layer as it was.
    std::vector<std::int8_t> relief(static_cast<std::size_t>(mCellCount));
    const int sw = scaled.width();
    const int sh = scaled.height();
    for (int y = 0; y < mGridHeight; ++y) {
        // The remainders repeat a tile over the grid. A stretched picture is as large as the grid,
        // so for it they change nothing.
        const auto* row = reinterpret_cast<const QRgb*>(scaled.constScanLine(y % sh));
        std::int8_t* out = relief.data() + std::int64_t(y) * mGridWidth;
        for (int x = 0; x < mGridWidth; ++x)
            out[x] = std::int8_t(qRed(row[x % sw]) - 128);
    }

    // Without a paper layer, or with one of another cell type, the relief is dropped and only the
    // render request at the end remains.
    void* layer = GetLayer(FluidEngine_LayerType::Paper);
    if (layer) {
        switch (GetLayerCellType(FluidEngine_LayerType::Paper)) {
        case FluidEngine_CellType::Int8:
            std::memcpy(layer, relief.data(), relief.size());
            break;
        case FluidEngine_CellType::Float: {
            auto* cells = static_cast<float*>(layer);
            for (std::size_t i = 0; i < relief.size(); ++i)
                cells[i] = float(relief[i]);
            break;
        }
        default:
            break;
        }
    }
    InvalidateAll();
}

std::string FluidEngine::LayerTypeName(int type)
{
    static const char* const names[] = {"LayerU",     "LayerV",     "LayerFlow",      "LayerMass",
                                        "LayerDensR", "LayerDensG", "LayerDensB",     "LayerDensA",
                                        "LayerDensS", "LayerMidR",  "LayerMidG",      "LayerMidB",
                                        "LayerMidA",  "LayerMidS",  "LayerChangeMap", "LayerTemp1"};
    // The table ends at Temp1, so this test also guards its bounds. Types with no name here, Temp2
    // among them, fall through to "LayerNone".
    if (type >= 0 && type <= FluidEngine_LayerType::Temp1)
        return names[type];
    if (type == FluidEngine_LayerType::Stencils)
        return "LayerStencils";
    if (type == FluidEngine_LayerType::Paper)
        return "LayerPaper";
    return "LayerNone";
}

namespace {

int clamp_to_int(std::int64_t v, int lo, int hi)
{
    // The upper limit is applied last and so wins if the limits cross, as they do for the upper
    // sides of an empty canvas.
    return int(std::min<std::int64_t>(std::max<std::int64_t>(v, lo), hi));
}

} // namespace

// Moves a canvas box by the left and top border and cuts it to the grid.
BoundingBox<int> FluidEngine::CanvasToEngineBox(BoundingBox<int> box) const
{
    if (box.IsEmpty())
        return BoundingBox<int>();
    // Lower sides are held only from below and upper sides only from above. A box beyond the grid
    // thus comes out inverted, not squeezed onto the edge: on a canvas 100 wide, columns 200 to
    // 210 give x0 = 204 and x1 = 107.
    return BoundingBox<int>(clamp_to_int(std::int64_t(box.x0) + mBorder[0], 0, INT32_MAX),
                            clamp_to_int(std::int64_t(box.y0) + mBorder[2], 0, INT32_MAX),
                            clamp_to_int(std::int64_t(box.x1) + mBorder[0], INT32_MIN, mGridWidth - 1),
                            clamp_to_int(std::int64_t(box.y1) + mBorder[2], INT32_MIN, mGridHeight - 1));
}

// The inverse move, cut to the canvas. A box wholly in the left border, cells 0 to 3, gives x0 = 0
// and x1 = -1, an inverted box.
BoundingBox<int> FluidEngine::EngineToCanvasBox(BoundingBox<int> box) const
{
    if (box.IsEmpty())
        return BoundingBox<int>();
    return BoundingBox<int>(clamp_to_int(std::int64_t(box.x0) - mBorder[0], 0, INT32_MAX),
                            clamp_to_int(std::int64_t(box.y0) - mBorder[2], 0, INT32_MAX),
                            clamp_to_int(std::int64_t(box.x1) - mBorder[0], INT32_MIN, mWidth - 1),
                            clamp_to_int(std::int64_t(box.y1) - mBorder[2], INT32_MIN, mHeight - 1));
}

// Grows the box to cover both; coordinates are engine cells with both ends included.
void FluidEngine::AddChangedBox(int x0, int y0, int x1, int y1)
{
    mChangedBox.x0 = std::min(mChangedBox.x0, x0);
    mChangedBox.y0 = std::min(mChangedBox.y0, y0);
    mChangedBox.x1 = std::max(mChangedBox.x1, x1);
    mChangedBox.y1 = std::max(mChangedBox.y1, y1);
}

// The changed box itself is not reset here. While it is still in its inside-out starting state,
// adding it leaves a non-empty active box within the full box as it was.
void FluidEngine::AddChangedBoxToActiveBox()
{
    mActiveBox.x0 = std::min(mActiveBox.x0, mChangedBox.x0);
    mActiveBox.y0 = std::min(mActiveBox.y0, mChangedBox.y0);
    mActiveBox.x1 = std::max(mActiveBox.x1, mChangedBox.x1);
    mActiveBox.y1 = std::max(mActiveBox.y1, mChangedBox.y1);
}

// Replaces the pending render box and does not join it, so a caller that needs two areas must pass
// a box covering both.
void FluidEngine::InvalidateBox(int x0, int y0, int x1, int y1)
{
    mRenderBox = BoundingBox<int>(std::max(x0, mFullBox.x0), std::max(y0, mFullBox.y0),
                                  std::min(x1, mFullBox.x1), std::min(y1, mFullBox.y1));
    mRenderPending = true;
}

void FluidEngine::InvalidateAll()
{
    mRenderBox = mFullBox;
    mRenderPending = true;
}

// Only sets atomics, so it may be called from any thread. The request waits until a pass takes it
// with an exchange, while the saved sum stops being used at once.
void FluidEngine::RequestStructureReload()
{
    mStructureReloadRequested.store(1);
    mStructureSumSavedValid.store(false);
}

Image* FluidEngine::GetTargetImage() const
{
    return mpOwner ? mpOwner->GetTargetImage() : nullptr;
}

float* FluidEngine::GetTargetStructure() const
{
    return mpOwner ? mpOwner->GetTargetStructure() : nullptr;
}

bool FluidEngine::CheckInterrupt(const char* file, int line) const
{
    // The file and line are those of the caller, so the debug output shows where the step was
    // left.
    if (!InterruptDue())
        return false;
    print_dbg_line(file, line, "FluidEngine INTERRUPT return");
    return true;
}

// One pass: runs the step, settles an interrupt, draws a developer view if one is chosen, and
// tells the image what changed. Returns the count of non-zero cells in that view, or 0 in normal
// rendering.
int FluidEngine::Update(Image* target, int mode, int shownLayer)
{
    if (!mBuffersValid)
        return 0;
    // A render-only pass moves nothing: counted, it would shift which later steps run the full
    // diffusion, projection and drying by the number of passes a stroke took.
    const bool renderOnly =
        mode == FluidStepMode::RenderOnly || (mpParams->mPaused && mode != FluidStepMode::Forced);
    // The step is told its index because, as noted above, some of its work falls on certain steps
    // only; false means that it did not run to its end.
    const bool whole = Step(mStepIndex, target, mode);
    // A render covers what changed, not the cells a step goes over.
    const bool moved = whole && mode != FluidStepMode::RenderOnly && !mpParams->mPaused;
    mLastStepCells = moved ? SteppedCells() : 0;
    if (moved)
        mSimulationSteps.fetch_add(1);

    bool expected = true;
    // The exchange succeeds only if an interrupt was requested, and takes the request back. The
    // render box is then kept for the next pass; in the other case the rendering is done and the
    // box is emptied.
    if (!mInterruptRequested.compare_exchange_strong(expected, false))
        mRenderBox = BoundingBox<int>();

    int shown = 0;
    if (shownLayer != FluidEngine_LayerType::kNormalRendering) {
        shown = DrawShownLayer(target, shownLayer);
        // The normal rendering is whole again once the view is switched off.
        InvalidateAll();
    }

    // The box of active cells is moved onto the image and cut to the image's own size, which need
    // not be the engine's. Render-only, forced and paused passes send no such notice.
    if (target && !mpParams->mPaused && mode == FluidStepMode::Normal && !mActiveBox.IsEmpty()) {
        const BoundingBox<int> box(
            clamp_to_int(std::int64_t(mActiveBox.x0) - mBorder[0], 0, INT32_MAX),
            clamp_to_int(std::int64_t(mActiveBox.y0) - mBorder[2], 0, INT32_MAX),
            clamp_to_int(std::int64_t(mActiveBox.x1) - mBorder[0], INT32_MIN, target->GetWidth() - 1),
            clamp_to_int(std::int64_t(mActiveBox.y1) - mBorder[2], INT32_MIN, target->GetHeight() - 1));
        if (!box.IsEmpty())
            target->NotifyChanged(box);
    }
    // Render-only passes hold the index still but do count in the total below.
    if (!renderOnly)
        ++mStepIndex;
    ++mStepsSinceReset;
    return shown;
}

namespace {

// True if the raw casts of the layer copies below fit this engine. It checks the kinds of cell
// that they read or write.
bool plain_layout(const FluidEngine& e)
{
    using T = FluidEngine_LayerType;
    using C = FluidEngine_CellType;
    return e.GetLayerCellType(T::Flow) == C::UInt8 && e.GetLayerCellType(T::MidA) == C::Float &&
           e.GetLayerCellType(T::DensA) == C::Float && e.GetLayerCellType(T::MidS) == C::Float &&
           e.GetLayerCellType(T::MidR) == C::Float3;
}

// The layer needs an image and maps of exactly the canvas size, because the copies index them with
// the canvas width and make no further checks. A null layer is answered with false.
bool fits_canvas(const LayerFluid* layer, int width, int height)
{
    const Image* image = layer ? layer->GetImage() : nullptr;
    return image && image->GetWidth() == width && image->GetHeight() == height && layer->mpFlow &&
           layer->mpMidA && layer->mpStructure && layer->GetMapSize() == std::int64_t(width) * height;
}

} // namespace

// Copies the flow and the amount of paint from the canvas part of the grid into the layer. The
// colours, the structure and the border cells are not written here.
bool FluidEngine::StoreToLayerFluid(LayerFluid* layer)
{
    // Paint still waiting must reach the cells first, or it would be missing from the layer.
    FlushPendingPaint();
    if (!mBuffersValid || !plain_layout(*this) || !fits_canvas(layer, mWidth, mHeight))
        return false;
    const auto* flow = static_cast<const std::uint8_t*>(GetLayer(FluidEngine_LayerType::Flow));
    const auto* midA = static_cast<const float*>(GetLayer(FluidEngine_LayerType::MidA));
    const auto* densA = static_cast<const float*>(GetLayer(FluidEngine_LayerType::DensA));
    if (!flow || !midA || !densA)
        return false;
    const int left = mBorder[0], top = mBorder[2];
    for (int y = 0; y < mHeight; ++y) {
        // Index of the grid cell under the row's first pixel; the layer's maps have no border and
        // use the canvas width instead.
        const std::int64_t row = std::int64_t(y + top) * mGridWidth + left;
        const std::int64_t pixel = std::int64_t(y) * mWidth;
        for (int x = 0; x < mWidth; ++x) {
            const float carried = densA[row + x];
            layer->mpFlow[pixel + x] = flow[row + x];
            // Paint still carried by the water is added to the settled amount: 10 settled and 2.5
            // carried store 12.5. A negative or NaN carried value adds nothing.
            layer->mpMidA[pixel + x] = midA[row + x] + (carried > 0.0f ? carried : 0.0f);
        }
    }
    mRenderPending = false;
    return true;
}

// Replaces the engine's state with that of the layer. Everything that can refuse is checked before
// Clear, so a false answer leaves the cells as they were.
bool FluidEngine::LoadFromLayerFluid(LayerFluid* layer)
{
    if (!mBuffersValid || !plain_layout(*this) || !fits_canvas(layer, mWidth, mHeight))
        return false;
    auto* flow = static_cast<std::uint8_t*>(GetLayer(FluidEngine_LayerType::Flow, 2));
    auto* midA = static_cast<float*>(GetLayer(FluidEngine_LayerType::MidA, 2));
    auto* midS = static_cast<float*>(GetLayer(FluidEngine_LayerType::MidS, 2));
    auto* midRGB = static_cast<float*>(GetLayer(FluidEngine_LayerType::MidR, 2));
    if (!flow || !midA || !midS || !midRGB)
        return false;
    // The copies fill only some of the layers; clearing first keeps old water, velocity and
    // carried paint from acting on the new ones.
    Clear();
    const int left = mBorder[0], top = mBorder[2];
    layer->CopyFlowToEngine(flow, left, top, mGridWidth);
    layer->CopyMidAToEngine(midA, left, top, mGridWidth);
    layer->CopyStructureToEngine(midS, left, top, mGridWidth);
    // The three channels lie next to each other in one cell, hence the starts at +0, +1 and +2.
    layer->CopyColorToEngine(midRGB, midRGB + 1, midRGB + 2, left, top, mGridWidth);
    InvalidateAll();
    return true;
}

bool FluidCanvasState::Carries(FluidEngine_LayerType::Enum type)
{
    // The change map and the two temporaries are left out of exports and copies; the range check
    // also turns away numbers that are no layer at all.
    return type != FluidEngine_LayerType::ChangeMap && type != FluidEngine_LayerType::Temp1 &&
           type != FluidEngine_LayerType::Temp2 && type >= 0 && type < FluidEngine_LayerType::kCount;
}

int FluidEngine::Layer_GetTypeId(int type)
{
    switch (type) {
    case FluidEngine_LayerType::Flow:
    case FluidEngine_LayerType::Stencils:
        return 3;
    case FluidEngine_LayerType::ChangeMap:
    case FluidEngine_LayerType::Paper:
        return 2;
    default:
        break;
    }
    // A valid layer not named above is of kind 0; a number outside the range is an error of the
    // caller and throws.
    if (type >= 0 && type < FluidEngine_LayerType::kCount)
        return 0;
    throw std::runtime_error(
        QString("FluidEngine::Layer_GetTypeId(): invalid fluid layer type:%1").arg(type).toStdString());
}

void FluidEngine::ForEachLayerType(const std::function<void(FluidEngine_LayerType::Enum)>& f)
{
    for (int t = 0; t < FluidEngine_LayerType::kCount; ++t)
        f(FluidEngine_LayerType::Enum(t));
}

// Writes one plane of floats per carried layer, canvas-sized and without the border, so that the
// state does not depend on the engine's cell layout.
bool FluidEngine::ExportCanvasState(FluidCanvasState& state)
{
    FlushPendingPaint();
    if (!mBuffersValid)
        return false;
    state.width = mWidth;
    state.height = mHeight;
    const std::size_t pixels = std::size_t(mWidth) * std::size_t(mHeight);
    ForEachLayerType([&](FluidEngine_LayerType::Enum type) {
        std::vector<float>& plane = state.planes[type];
        // Emptied before the test below, so a state object used again keeps no plane of an earlier
        // export; an empty plane means that the layer was not there.
        plane.clear();
        const FluidLayerCells cells(*this, type);
        if (!FluidCanvasState::Carries(type) || !cells.p)
            return;
        plane.resize(pixels);
        for (int y = 0; y < mHeight; ++y) {
            const std::int64_t row = std::int64_t(y + mBorder[2]) * mGridWidth + mBorder[0];
            float* out = plane.data() + std::int64_t(y) * mWidth;
            for (int x = 0; x < mWidth; ++x)
                out[x] = cells.Get(row + x);
        }
    });
    return true;
}

// Makes this engine a copy of the other one's canvas, resizing and allocating itself if needed.
// Copying from itself is reported but counts as success.
bool FluidEngine::CopyStateFrom(FluidEngine* other)
{
    if (!other)
        return false;
    if (other == this) {
        print_warning(std::string("Cannot copy Fluid layers from itself"));
        return true;
    }
    // Even with equal sizes the buffers may be invalid, and then only Allocate is needed. An
    // exception from either call becomes a false result.
    if (other->mWidth != mWidth || other->mHeight != mHeight || !mBuffersValid) {
        bool ok = false;
        try {
            if (other->mWidth != mWidth || other->mHeight != mHeight)
                Resize(other->mWidth, other->mHeight);
            ok = Allocate();
        } catch (const std::exception&) {
            ok = false;
        }
        if (!ok) {
            print_error(
                std::string("Failed to copy state from other engine because of inequal dimensions and "
                            "because this engine failed to reset"));
            return false;
        }
    }
    // The other engine puts its waiting paint into its cells first, so that the copy includes it.
    other->FlushPendingPaint();
    BeginCopyState();
    const bool ok = CopyCanvasCells(*other, *this);
    // Reached whether or not the copy succeeded, so the begin call above has its end.
    EndCopyState();
    return ok;
}

// Copies cell by cell through accessors that convert to and from float, so the two engines may
// store their layers differently. The sizes must match; the borders may differ, as each side
// computes its own offset.
bool FluidEngine::CopyCanvasCells(FluidEngine& from, FluidEngine& to)
{
    if (from.mWidth != to.mWidth || from.mHeight != to.mHeight || !from.IsUsable() || !to.IsUsable())
        return false;
    const int w = from.mWidth, h = from.mHeight;
    ForEachLayerType([&](FluidEngine_LayerType::Enum type) {
        const FluidLayerCells dst(to, type);
        if (!FluidCanvasState::Carries(type) || !dst.p)
            return;
        const FluidLayerCells src(from, type);
        // A layer the sender lacks is no paint and an open stencil.
        const float absent = type == FluidEngine_LayerType::Stencils ? 255.0f : 0.0f;
        for (int y = 0; y < h; ++y) {
            const std::int64_t rs = std::int64_t(y + from.mBorder[2]) * from.mGridWidth + from.mBorder[0];
            const std::int64_t rd = std::int64_t(y + to.mBorder[2]) * to.mGridWidth + to.mBorder[0];
            // Without a source layer the fill value is written, so that cells of the receiver's
            // earlier picture do not survive.
            for (int x = 0; x < w; ++x)
                dst.Set(rd + x, src.p ? src.Get(rs + x) : absent);
        }
    });
    // The next step searches and renders everything again.
    to.mActiveBox.Add(to.mFullBox);
    to.InvalidateAll();
    return true;
}

// ------------------------------------------------------------------ drawing fluid layers on the canvas

namespace {

// The compositing loops below run their rows on all threads once a box is large enough to pay for
// waking them (a brush dab's box stays on this thread).
bool canvas_worth_threads(const BoundingBox<int>& box)
{
    // 65536 pixels is a box of 256 x 256. The width is widened first, so the product is computed
    // in 64 bits.
    return std::int64_t(box.x1 - box.x0 + 1) * (box.y1 - box.y0 + 1) >= 65536;
}

// Float to int toward zero, saturated far outside every range used here; NaN gives 0.
int trunc_saturated(float v)
{
    // NaN is the one value unequal to itself. It and the two limits are handled first because
    // converting a NaN or an out-of-range float to int is undefined.
    if (!(v == v))
        return 0;
    if (v > 1.0e6f)
        return 1000000;
    if (v < -1.0e6f)
        return -1000000;
    return int(v);
}

// The relief shading of a premultiplied channel byte c of alpha A by a shade d, in two tables per alpha:
// the straight byte u of c, and the shaded premultiplied byte of u + d (truncated, 0..255). They hold
// what the per-pixel arithmetic gave, computed once with the same operations.
struct ShadeTables {
    // Row A serves alpha A; both tables of a row lie together, as a pixel needs the two of them
    // for the same alpha.
    struct Row {
        unsigned char straight[256];
        unsigned char shaded[256];
    };
    Row rows[256];

    ShadeTables()
    {
        for (int A = 0; A < 256; ++A) {
            Row& r = rows[A];
            const float fa = float(A);
            const float a = fa * 0.003921569f;
            // Alpha 0 has no straight colour; the zero here avoids the division, and its entries
            // all stay 0.
            const float inv = A ? 255.0f / fa : 0.0f;
            for (int c = 0; c < 256; ++c) {
                int u = 0;
                if (A) {
                    const float v = float(c) * inv;
                    // Rounds to nearest and caps at 255, which also covers bytes larger than their
                    // alpha. With alpha 128, byte 64 gives 127.5 and so 128.
                    u = v >= 254.5f ? 255 : int(v + 0.5f);
                }
                r.straight[c] = (unsigned char)u;
            }
            for (int n = 0; n < 256; ++n) {
                float value;
                if (n > 254)
                    value = 255.0f * a + 0.5f;
                else if (n > 0)
                    value = float(n) * a + 0.5f;
                else
                    value = 0.5f;
                // Never more than alpha, as premultiplied colour requires; for alpha 0 this turns
                // the 0.5 into 0. With alpha 128, n = 128 gives 64.75 and so 64, the byte that the
                // table above started from.
                r.shaded[n] = (unsigned char)(int(std::min(value, fa)));
            }
        }
    }
};

const ShadeTables& shade_tables()
{
    // Built on first use; the language makes that first call wait-free of races, so rows lit on
    // several threads share one copy.
    static const ShadeTables tables;
    return tables;
}

// Relief of a paper cell whatever the engine keeps it in.
struct PaperCells {
    const void* p = nullptr;
    bool bytes = true;

    // Any cell type other than float or signed byte is treated as no paper. `bytes` then stays
    // true, and the callers take the table path with entry 0.
    explicit PaperCells(FluidEngine& e)
    {
        p = e.GetLayer(FluidEngine_LayerType::Paper);
        const auto type = e.GetLayerCellType(FluidEngine_LayerType::Paper);
        if (type == FluidEngine_CellType::Float)
            bytes = false;
        else if (type != FluidEngine_CellType::Int8)
            p = nullptr;
    }
    float operator()(std::int64_t c) const
    {
        if (!p)
            return 0.0f;
        return bytes ? float(static_cast<const std::int8_t*>(p)[c]) : static_cast<const float*>(p)[c];
    }
};

// What the canvas drawing of one pass reads, and its per-row work over the columns x0..x1, so that the
// pass drawn call by call and the pass drawn row by row give the same bytes.
struct CanvasRows {
    // Parameters, pixels and paper are borrowed, so the object is made for a pass and must not
    // outlive the buffers it points to.
    const FluidParams& P;
    PaperCells paper;
    unsigned char* px;
    std::int64_t imageWidth;
    std::int64_t gridWidth;
    int left, top, width, height;
    // Both columns are included; they must lie within the canvas and the image, since the row
    // methods do not cut them.
    int x0, x1;
    // A byte paper has 256 values: its lit colour and its shade come from tables made once a pass, with
    // the very arithmetic of the float path, so both give the same bytes.
    unsigned char paperColour[256][4];
    float paperShade[256];

    CanvasRows(FluidEngine& e, Image* image, int from, int to)
        : P(*e.mpParams), paper(e), px(image ? image->GetPixels() : nullptr),
          imageWidth(image ? image->GetWidth() : 0), gridWidth(e.mGridWidth), left(e.mBorder[0]),
          top(e.mBorder[2]), width(e.mWidth), height(e.mHeight), x0(from), x1(to)
    {
        // A float paper leaves both tables unfilled; nothing reads them on that path.
        if (!BytePaper())
            return;
        const ColorAPremul p = premultiplied(P.mPaperColor);
        const float k = PaperK(), l = PaperL(), k1 = ShadeK(), k0 = ShadeL();
        // The index is the byte's bit pattern, not its value: entry 200 belongs to the relief -56.
        for (int i = 0; i < 256; ++i) {
            // A missing paper reads 0 everywhere: the entry of the value 0.
            const float v = float(std::int8_t(i));
            // Must stay the same expression as in the float path and the vector spans, or pixels
            // at the end of a row could differ by one from their neighbours.
            const float t = v * k - l;
            paperColour[i][0] = Channel(t + float(p.b));
            paperColour[i][1] = Channel(t + float(p.g));
            paperColour[i][2] = Channel(t + float(p.r));
            paperColour[i][3] = 255;
            paperShade[i] = v * k1 - k0;
        }
    }

    float PaperK() const { return P.renderPaperContrast * P.renderPaperMultiplier / 255.0f; }
    float PaperL() const { return P.renderPaperMultiplier * P.renderPaperLightness; }
    // Multiplies by 1/255 where PaperK divides by 255. The two can round differently, so changing
    // one form into the other may change drawn bytes.
    float ShadeK() const { return P.renderPaintContrast * P.renderPaperMultiplier * (1.0f / 255.0f); }
    float ShadeL() const { return P.renderPaperMultiplier * P.renderPaintLightness; }
    // True without any paper as well, so the tables also serve that case.
    bool BytePaper() const { return !paper.p || paper.bytes; }
    // The table index of a byte paper cell (a missing paper reads 0).
    unsigned char PaperIndex(std::int64_t c) const
    {
        return paper.p ? (unsigned char)(static_cast<const std::int8_t*>(paper.p)[c]) : 0;
    }

    // 0 below 1 and for NaN, 255 from 255 up, else truncated; without branches, since the paper
    // texture makes them unpredictable.
    static unsigned char Channel(float v)
    {
        // Written so that the comparison is false for a NaN, which gives 0; std::max with other
        // operands could let it through to the conversion.
        const float low = 0.0f < v ? v : 0.0f;
        return (unsigned char)(int(low < 255.0f ? low : 255.0f));
    }

    // Grid index of the row's first canvas pixel. With a grid 108 wide and borders of 4, row 2
    // starts at (2 + 4) * 108 + 4 = 652.
    std::int64_t Cells(int y) const { return std::int64_t(y + top) * gridWidth + left; }

    // The paper colour lit by the paper relief, opaque (only with the paper visible).
    void Paper(int y) const
    {
        const std::int64_t row = Cells(y);
        unsigned char* out = px + (std::int64_t(y) * imageWidth) * 4;
        const ColorAPremul p = premultiplied(P.mPaperColor);
        const float k = PaperK(), l = PaperL();
        const float b = float(p.b), g = float(p.g), r = float(p.r);
        const bool bytes = BytePaper();
        // The vector steps compute a byte paper's colours as its table was made.
        const CanvasPaperRow span{out,
                                  bytes ? nullptr : static_cast<const float*>(paper.p) + row,
                                  bytes && paper.p ? static_cast<const std::int8_t*>(paper.p) + row : nullptr,
                                  k,
                                  l,
                                  b,
                                  g,
                                  r};
        // The span returns the first column it did not do, and the loops below finish the row. For
        // columns 0 to 9 with eight lanes it does 0 to 7 and leaves 8 and 9.
        int x = canvas_paper_span(span, x0, x1);
        if (bytes) {
            for (; x <= x1; ++x)
                std::memcpy(out + std::int64_t(x) * 4, paperColour[PaperIndex(row + x)], 4);
            return;
        }
        for (; x <= x1; ++x) {
            const float t = paper(row + x) * k - l;
            // Blue goes into the lowest byte, which is first in memory on this little-endian
            // target and matches the order of the table entries.
            const std::uint32_t lit = std::uint32_t(Channel(t + b)) | std::uint32_t(Channel(t + g)) << 8 |
                                      std::uint32_t(Channel(t + r)) << 16 | 0xFF000000u;
            std::memcpy(out + std::int64_t(x) * 4, &lit, 4);
        }
    }

    // Lights the composited row by the relief of the summed structure S and of the paper.
    void Relief(const float* S, int y) const
    {
        const float k1 = ShadeK(), k0 = ShadeL();
        const float L = P.plasterLimit, B = P.plasterBlendSpeed, H = P.plasterShiness,
                    C = P.plasterContrastLimit;
        // Outside the canvas the sum counts as 0, so thick paint that reaches the edge gets a
        // slope there.
        const auto sum = [&](int x, int y) -> float {
            if (x < 0 || y < 0 || x >= width || y >= height)
                return 0.0f;
            return S[std::int64_t(y) * width + x];
        };
        const ShadeTables& shade = shade_tables();
        const std::int64_t row = Cells(y);
        const float* sums = S + std::int64_t(y) * width;
        const bool innerRow = y > 0 && y < height - 1;
        const bool visible = P.mPaperVisible, bytePaper = BytePaper();
        unsigned char* out = px + (std::int64_t(y) * imageWidth) * 4;
        // Lights one pixel. It serves the columns that the vector span cannot take and has to give
        // exactly the bytes the span would.
        const auto pixel = [&](int x) {
            float d = !visible    ? 0.0f
                      : bytePaper ? paperShade[PaperIndex(row + x)]
                                  : paper(row + x) * k1 - k0;
            const float h = sums[x];
            // At or below the limit, and for a NaN sum, only the paper shades the pixel.
            if (h > L) {
                float dx, dy;
                // With all neighbours present the direct reads give the same values as the checked
                // ones without their tests.
                if (innerRow && x > 0 && x < width - 1) {
                    dx = sums[x + 1] - sums[x - 1];
                    dy = sums[x + width] - sums[x - width];
                } else {
                    dx = sum(x + 1, y) - sum(x - 1, y);
                    dy = sum(x, y + 1) - sum(x, y - 1);
                }
                // Share by which the paint hides the paper grain: 0.25 above the limit at a speed
                // of 2 gives 0.5, so half of the paper's shade remains.
                const float t = std::min((h - L) * B, 1.0f);
                // The slopes count unequally by sign. With dx = 2 and dy = -1 the terms are -0.8,
                // 0.5 and -0.4, together -0.7; with both signs turned they are 0, -0.5 and 0,
                // together -0.5.
                float s = (std::min(-0.4f * dx, 0.0f) + 0.5f * (dx + dy) + std::min(0.4f * dy, 0.0f)) * H;
                s = std::max(-C, std::min(s, C));
                d = s + (1.0f - t) * d;
            }
            // One load and one store a pixel, the bytes kept in a register: the tables cannot alias
            // the canvas then, and no byte store waits for a word load.
            unsigned char* at = out + std::int64_t(x) * 4;
            std::uint32_t v;
            std::memcpy(&v, at, 4);
            // The top byte is the alpha and picks the table row; it is written back unchanged.
            const ShadeTables::Row& alpha = shade.rows[v >> 24];
            std::uint32_t lit = v & 0xFF000000u;
            // The three channels written out, so that their table chains overlap.
            const float f0 = float(alpha.straight[v & 0xFF]) + d;
            const float f1 = float(alpha.straight[(v >> 8) & 0xFF]) + d;
            const float f2 = float(alpha.straight[(v >> 16) & 0xFF]) + d;
            int n0, n1, n2;
            if (d >= -1.0e5f && d <= 1.0e5f) { // far inside the saturation, never NaN
                n0 = int(f0), n1 = int(f1), n2 = int(f2);
            } else {
                n0 = trunc_saturated(f0), n1 = trunc_saturated(f1), n2 = trunc_saturated(f2);
            }
            // Brings the sums into 0..255, the range of the table index.
            const auto clamp = [](int n) { return n > 255 ? 255 : n < 0 ? 0 : n; };
            lit |= std::uint32_t(alpha.shaded[clamp(n0)]) | std::uint32_t(alpha.shaded[clamp(n1)]) << 8 |
                   std::uint32_t(alpha.shaded[clamp(n2)]) << 16;
            std::memcpy(at, &lit, 4);
        };
        int x = x0;
        if (innerRow) {
            // Where all four neighbours exist, a vector step at a time.
            const int from = std::max(x0, 1), to = std::min(x1, width - 2);
            for (; x < from; ++x)
                pixel(x);
            const CanvasReliefRow span{out,
                                       sums,
                                       width,
                                       visible,
                                       bytePaper ? nullptr : static_cast<const float*>(paper.p) + row,
                                       bytePaper && paper.p ? static_cast<const std::int8_t*>(paper.p) + row
                                                            : nullptr,
                                       paperShade,
                                       k1,
                                       k0,
                                       L,
                                       B,
                                       H,
                                       C};
            x = canvas_relief_span(span, x, to);
        }
        for (; x <= x1; ++x)
            pixel(x);
    }
};

using SumChange = FluidEngine::StructureSumChange;

// A change other than ZeroAll on the columns x0..x1 of row y.
void change_sum_row(const SumChange& change, float* sum, float* saved, int width, int y, int x0, int x1)
{
    const std::int64_t row = std::int64_t(y) * width;
    const float* m = change.map;
    const float o = change.opacity;
    switch (change.kind) {
    case SumChange::Restore:
        // Both columns are included, hence the + 1. Only this stretch is copied, so the sum
        // outside the box stays as it is.
        std::memcpy(sum + row + x0, saved + row + x0, std::size_t(x1 - x0 + 1) * sizeof(float));
        break;
    case SumChange::Save:
        std::memcpy(saved + row + x0, sum + row + x0, std::size_t(x1 - x0 + 1) * sizeof(float));
        break;
    case SumChange::Set: {
        int x = x0;
        // Four cells a step with unaligned loads, and the loop after it finishes up to three cells
        // with the same product.
        for (const __m128 vo = _mm_set1_ps(o); x + 3 <= x1; x += 4)
            _mm_storeu_ps(sum + row + x, _mm_mul_ps(_mm_loadu_ps(m + row + x), vo));
        for (; x <= x1; ++x)
            sum[row + x] = m[row + x] * o;
        break;
    }
    case SumChange::Add: {
        // The lanes left out keep their very bits (adding 0 would turn -0 into +0).
        int x = x0;
        // Cells below 1 leave the sum as it was, and so does a NaN. At opacity 0.5 a cell of 2
        // adds 1, while a cell of 0.5 adds nothing.
        for (const __m128 vo = _mm_set1_ps(o), one = _mm_set1_ps(1.0f); x + 3 <= x1; x += 4) {
            const __m128 v = _mm_loadu_ps(m + row + x), was = _mm_loadu_ps(sum + row + x);
            const __m128 added = _mm_add_ps(was, _mm_mul_ps(v, vo));
            _mm_storeu_ps(sum + row + x, _mm_blendv_ps(was, added, _mm_cmpge_ps(v, one)));
        }
        for (; x <= x1; ++x)
            if (m[row + x] >= 1.0f)
                sum[row + x] += m[row + x] * o;
        break;
    }
    // Not a matter of one row: UpdateStructureSum clears the whole array itself, and
    // ComposeWholePass declines such a pass.
    case SumChange::ZeroAll:
        break;
    }
}

// Applies the change to the rows of box, on all threads for a large one.
void change_sum_box(const SumChange& change, float* sum, float* saved, int width, const BoundingBox<int>& box)
{
#pragma omp parallel for schedule(dynamic, kParallelRowChunk) if (canvas_worth_threads(box))
    // Rows touch separate stretches of the arrays, so they may run in any order. A second change
    // must wait until this one has gone over the box.
    for (int y = box.y0; y <= box.y1; ++y)
        change_sum_row(change, sum, saved, width, y, box.x0, box.x1);
}

// Rows first..last split into one contiguous block per thread, by thread number.
void thread_rows(int first, int last, int thread, int threads, int& begin, int& end)
{
    // The first r threads take one row more. Ten rows on four threads give 0..2, 3..5, 6..7 and
    // 8..9; with more threads than rows the surplus ones get end < begin.
    const int n = last - first + 1;
    const int q = n / threads, r = n % threads;
    begin = first + thread * q + std::min(thread, r);
    end = begin + q + (thread < r ? 1 : 0) - 1;
}

} // namespace

// One call of a pass drawn layer by layer. A negative position starts the pass and lays the
// background; the calls from the bottom layer up to position 0 then add to the structure sum, and
// the one for position 0 lights the finished picture.
void FluidEngine::DrawLayerOnCanvasCallbackSync(Image* image, int position, int, const BoundingBox<int>& area,
                                                const ImageOneFrame_PixelsIndicesIterator* pixels)
{
    if (!mpParams)
        return;
    const FluidParams& P = *mpParams;
    // Only pixels of both the canvas and the image.
    BoundingBox<int> box = area;
    if (!box.IsEmpty()) {
        const int w = image ? std::min(image->GetWidth(), mWidth) : mWidth;
        const int h = image ? std::min(image->GetHeight(), mHeight) : mHeight;
        box = BoundingBox<int>(std::max(box.x0, 0), std::max(box.y0, 0), std::min(box.x1, w - 1),
                               std::min(box.y1, h - 1));
    }

    if (position < 0) {
        // A request arriving during this pass waits for the next one.
        mStructureReloadThisPass = mStructureReloadRequested.exchange(0) != 0;
        // The flags above and below are handled even for an empty box, so every background call
        // starts the sum afresh.
        if (image && !box.IsEmpty()) {
            if (P.mPaperVisible) {
                const CanvasRows rows(*this, image, box.x0, box.x1);
#pragma omp parallel for schedule(dynamic, kParallelRowChunk) if (canvas_worth_threads(box))
                for (int y = box.y0; y <= box.y1; ++y)
                    rows.Paper(y);
            } else if (pixels) {
                unsigned char* px = image->GetPixels();
                // Indices are tested against the size of the image, since the pixel list comes
                // from the caller.
                const std::int64_t limit = std::int64_t(image->GetWidth()) * image->GetHeight();
                pixels->ForEach([&](int i) { std::memset(px + std::int64_t(i) * 4, 0, 4); }, limit);
            } else {
                image->FillBox(box, ColorAPremul(0, 0, 0, 0));
            }
        }
        // The layers below will write the sum anew; until one does, its contents belong to an
        // earlier pass.
        mStructureSumValid = false;
        return;
    }

    if (box.IsEmpty())
        return;
    // The sum is brought up to date even for calls with a pixel list, which get no relief.
    UpdateStructureSum(box.x0, box.y0, box.x1, box.y1, position);
    if (position != 0 || pixels || !image || !mpStructureSum)
        return;

    // Relief shading of the summed structure and of the paper. Rows are independent: each writes its
    // own pixels and only reads the sum.
    const CanvasRows rows(*this, image, box.x0, box.x1);
    const float* S = mpStructureSum.get();
#pragma omp parallel for schedule(dynamic, kParallelRowChunk) if (canvas_worth_threads(box))
    for (int y = box.y0; y <= box.y1; ++y)
        rows.Relief(S, y);
}

// Decides, for one layer call, which changes the structure sum needs, without touching any cell.
// Both ways of drawing a pass use it, so they cannot disagree. The two flags are carried from call
// to call: sumValid says that this pass has written the sum, savedValid that the copy of the
// layers below the current one can be used.
void FluidEngine::PlanStructureSumCall(LayerManager& manager, int position, bool reload, bool& sumValid,
                                       bool& savedValid, std::vector<StructureSumChange>& changes) const
{
    const int cur = manager.GetCurrentLayerIndex();
    const int last = manager.GetLayerCount() - 1;
    const auto accumulate = [&]() {
        // A layer that is no fluid layer, or whose map has another size, takes no part in the sum.
        auto* layer = dynamic_cast<LayerFluid*>(manager.GetLayerByIndex(position));
        if (!layer || !layer->mpStructure || layer->GetMapSize() != std::int64_t(mWidth) * mHeight)
            return;
        const float o = layer->GetOpacity();
        const bool shown = layer->IsVisible() && layer->mDoRender;
        // There is something to add to. A saved sum counts too, because it has been restored by
        // the time a later layer adds itself.
        if (sumValid || savedValid) {
            if (shown && o != 0.0f)
                changes.push_back({StructureSumChange::Add, layer->mpStructure.get(), o});
        } else if (shown) {
            // The first shown layer overwrites what the last pass left, so it is written even with
            // opacity 0, when it sets zeros.
            changes.push_back({StructureSumChange::Set, layer->mpStructure.get(), o});
            sumValid = true;
        } else if (position == 0) {
            // The top layer is reached with nothing shown, so the old sum has to be cleared or its
            // relief would remain.
            changes.push_back({StructureSumChange::ZeroAll, nullptr, 0.0f});
            sumValid = true;
        }
    };
    // Three shown fluid layers with layer 1 current: a reload gives Set and Save for layer 2, then
    // Add for 1 and for 0. The next pass skips layer 2, restores for layer 1 and adds 1 and 0. If
    // the current layer is the bottom one, there is nothing to save and the sum starts with it
    // each time.
    if (reload || (cur == position && position == last)) {
        accumulate();
        // The sum of the layers below the current one, kept for the passes that follow.
        if (position == cur + 1 && cur < last && sumValid) {
            changes.push_back({StructureSumChange::Save, nullptr, 0.0f});
            savedValid = true;
        }
    } else if (position == cur) {
        if (savedValid)
            changes.push_back({StructureSumChange::Restore, nullptr, 0.0f});
        // Without a saved copy this starts the sum from the current layer.
        accumulate();
    } else if (position < cur) {
        accumulate();
    }
}

// Draws a whole pass in one sweep over the rows: background, layers, sum and relief. It answers
// false before any pixel or sum has changed, so that the caller can draw the pass call by call.
bool FluidEngine::ComposeWholePass(Image* image, const Image* base, const BoundingBox<int>& area,
                                   const std::vector<LayerCompositeStep>& steps)
{
    // The relief belongs on the finished picture, so the steps must end with the top layer at
    // position 0, and canvas and image must agree in size.
    if (!mpParams || !image || !image->GetPixels() || image->GetWidth() != mWidth ||
        image->GetHeight() != mHeight || steps.empty() || steps.back().position != 0)
        return false;
    // The base is copied with offsets computed for the image, so both need the same layout of
    // rows.
    if (base && (!base->GetPixels() || base->GetPixelCount() != image->GetPixelCount() ||
                 image->GetWidth() != image->GetFullWidth()))
        return false;
    const BoundingBox<int> box = area.Intersected(BoundingBox<int>(0, 0, mWidth - 1, mHeight - 1));
    if (box.IsEmpty())
        return false;
    std::vector<BlendRowsOfImages> blends(steps.size());
    // Every blend is prepared before the first row is drawn; a refusal halfway would leave a mixed
    // picture.
    for (std::size_t i = 0; i < steps.size(); ++i)
        if (steps[i].image && !blends[i].Prepare(image, steps[i].image, steps[i].mode, box))
            return false;
    // Taken as the background call takes it; handed back when the pass goes the other way.
    const bool reload = mStructureReloadRequested.exchange(0) != 0;
    LayerManager* manager = mpOwner ? mpOwner->GetLayerManager() : nullptr;
    // The plan is made on local copies of the flags, which are stored only after the pass has
    // really been drawn.
    std::vector<StructureSumChange> changes;
    bool sumValid = false, savedValid = mStructureSumSavedValid.load();
    if (manager && mpStructureSum && mpStructureSumSaved)
        for (const LayerCompositeStep& step : steps)
            PlanStructureSumCall(*manager, step.position, reload, sumValid, savedValid, changes);
    const bool zeroAll = std::any_of(changes.begin(), changes.end(), [](const StructureSumChange& c) {
        return c.kind == StructureSumChange::ZeroAll;
    });
    // Without the sum there is no relief either; the whole-sum zeroing is left to the pass drawn call
    // by call.
    if (!manager || !mpStructureSum || !mpStructureSumSaved || zeroAll) {
        // The request was taken above and must not be lost, as the other way of drawing still has
        // to act on it.
        if (reload)
            mStructureReloadRequested.store(1);
        return false;
    }
    const bool saves = std::any_of(changes.begin(), changes.end(), [](const StructureSumChange& c) {
        return c.kind == StructureSumChange::Save;
    });

    const CanvasRows rows(*this, image, box.x0, box.x1);
    float* sum = mpStructureSum.get();
    float* saved = mpStructureSumSaved.get();
    const bool paperVisible = mpParams->mPaperVisible;
    // All changes of the pass for one row, in their planned order. That equals going over the box
    // change by change, because a change reads and writes cells of its own row only.
    const auto sumRow = [&](int y) {
        for (const SumChange& c : changes)
            change_sum_row(c, sum, saved, mWidth, y, box.x0, box.x1);
    };
    const std::size_t rowBytes = std::size_t(box.x1 - box.x0 + 1) * 4;
    const auto imageRow = [&](int y) {
        const std::int64_t offset = (std::int64_t(y) * rows.imageWidth + box.x0) * 4;
        // With a base its row is the background, and neither paper nor clearing is needed.
        if (base)
            std::memcpy(rows.px + offset, base->GetPixels() + offset, rowBytes);
        else if (paperVisible)
            rows.Paper(y);
        else
            std::memset(rows.px + offset, 0, rowBytes);
        // The layers are blended in the order of the steps, over the background just written.
        for (const BlendRowsOfImages& blend : blends)
            blend.Run(y, y + 1);
    };
    // Each thread takes a block of rows. The relief of a row reads the sum of the rows beside it, so the
    // sums of the first and last row of every block are ready before any block is lit; then each block
    // goes down its rows, summing and composing one row and lighting the row above it.
#pragma omp parallel if (canvas_worth_threads(box))
    {
        // Blocks depend on the number of threads that really run; on one thread the block is the
        // whole box.
        int begin = 0, end = 0;
        thread_rows(box.y0, box.y1, omp_get_thread_num(), omp_get_num_threads(), begin, end);
        if (begin <= end) {
            // These two rows are what the neighbouring blocks need for their edge rows. A block of
            // one row must be summed once only, since Add would otherwise count twice.
            sumRow(begin);
            if (end != begin)
                sumRow(end);
        }
#pragma omp barrier
        // For a block 0..3, rows 0 and 3 are already summed. Row 0 is composed; then 1 is summed
        // and composed and 0 lit, 2 is summed and composed and 1 lit, 3 is composed and 2 lit.
        for (int y = begin; y <= end; ++y) {
            if (y != begin && y != end)
                sumRow(y);
            imageRow(y);
            // Lighting lags one row because it reads the sum of the row below, and it must follow
            // the blending, as it changes the finished pixels.
            if (y > begin)
                rows.Relief(sum, y - 1);
        }
        // The row after the block was summed by its neighbour before the barrier.
        if (begin <= end)
            rows.Relief(sum, end);
    }

    // The members end up as they would after the same pass drawn call by call.
    mStructureReloadThisPass = reload;
    mStructureSumValid = sumValid;
    if (saves)
        mStructureSumSavedValid.store(true);
    return true;
}

// The call-by-call counterpart of the sum work in ComposeWholePass: plans one layer's changes and
// applies them to the box.
void FluidEngine::UpdateStructureSum(int x0, int y0, int x1, int y1, int position)
{
    LayerManager* manager = mpOwner ? mpOwner->GetLayerManager() : nullptr;
    // Without an owner, a layer manager or the arrays there is no sum, and the relief drawn later
    // uses what the array holds.
    if (!manager || !mpStructureSum || !mpStructureSumSaved)
        return;
    const BoundingBox<int> box(std::max(x0, 0), std::max(y0, 0), std::min(x1, mWidth - 1),
                               std::min(y1, mHeight - 1));
    if (box.IsEmpty())
        return;
    std::vector<StructureSumChange> changes;
    bool savedValid = mStructureSumSavedValid.load();
    // The validity of the sum is passed as the member itself, so the plan for the next layer of
    // the pass sees what this one did.
    PlanStructureSumCall(*manager, position, mStructureReloadThisPass, mStructureSumValid, savedValid,
                         changes);
    for (const StructureSumChange& change : changes) {
        // Clears the whole canvas and not just the box, unlike the other changes.
        if (change.kind == StructureSumChange::ZeroAll)
            std::fill(mpStructureSum.get(), mpStructureSum.get() + std::int64_t(mWidth) * mHeight, 0.0f);
        else
            change_sum_box(change, mpStructureSum.get(), mpStructureSumSaved.get(), mWidth, box);
        if (change.kind == StructureSumChange::Save)
            mStructureSumSavedValid.store(true);
    }
}

// ------------------------------------------------------------------------------- developer views

int FluidEngine::DrawShownLayer(Image* target, int shownLayer)
{
    // Nothing is drawn for a number that is no layer or for a layer without a buffer, and the
    // count is then 0.
    if (!target || shownLayer < 0 || shownLayer >= FluidEngine_LayerType::kCount)
        return 0;
    const auto type = FluidEngine_LayerType::Enum(shownLayer);
    const FluidLayerCells cells(*this, type);
    if (!cells.p)
        return 0;
    const bool bytes = cells.type == FluidEngine_CellType::UInt8 ||
                       cells.type == FluidEngine_CellType::Int8 || cells.type == FluidEngine_CellType::Int32;
    // Cell (x + 1, y + 1) for image pixel (x, y), inside both.
    const int w = std::min(target->GetWidth(), mGridWidth - 1);
    const int h = std::min(target->GetHeight(), mGridHeight - 1);
    unsigned char* px = target->GetPixels();
    int count = 0;
    for (int y = 0; y < h; ++y) {
        const std::int64_t row = std::int64_t(y + 1) * mGridWidth + 1;
        unsigned char* out = px + std::int64_t(y) * target->GetWidth() * 4;
        for (int x = 0; x < w; ++x) {
            unsigned char g;
            if (bytes) {
                // Whole-number layers show as black and white: any value but 0 is white and
                // counts.
                const bool set = cells.Get(row + x) != 0.0f;
                g = set ? 255 : 0;
                count += set ? 1 : 0;
            } else {
                float v = cells.Get(row + x);
                if (type == FluidEngine_LayerType::Flow)
                    v *= 255.0f;
                // The low byte is kept, so values above 1 wrap round and do not saturate: 1.5
                // gives 382 and shows as 126.
                g = (unsigned char)(trunc_saturated(v * 255.0f) & 0xFF);
                count += v != 0.0f ? 1 : 0;
            }
            unsigned char* q = out + std::int64_t(x) * 4;
            q[0] = q[1] = q[2] = g;
            q[3] = 255;
        }
    }
    if (w > 0 && h > 0)
        target->NotifyChanged(BoundingBox<int>(0, 0, w - 1, h - 1));
    return count;
}

// Saves one picture per layer up to the change map, each scaled by the dump code, under names made
// from the layer name, the time and the suffix.
void FluidEngine::DumpLayers(const QString& path, const QString& suffix)
{
    // Read once, so that all pictures of a dump carry the same time.
    const QString time = DebugSession::Instance().GetTimestampText();
    // Each layer is read by this engine's own layout; a layer without a buffer has no picture.
    DumpArray arrays[FluidEngine_LayerType::ChangeMap + 1];
    // Gathered before the parallel loop, so the threads only read what was prepared here.
    for (int t = 0; t <= FluidEngine_LayerType::ChangeMap; ++t)
        arrays[t] = fluid_layer_dump_array(*this, FluidEngine_LayerType::Enum(t));
    const int w = mGridWidth, h = mGridHeight;
    // An exception must not leave a parallel region: a lack of memory is passed on after it.
    std::atomic<bool> outOfMemory{false};
#pragma omp parallel for schedule(dynamic, 1)
    for (int t = 0; t <= FluidEngine_LayerType::ChangeMap; ++t) {
        if (!arrays[t].start)
            continue;
        try {
            const QString name = QString::fromStdString(LayerTypeName(t));
            save_image_normalized(arrays[t], w, h, fluid_dump_picture_path(path, name, time, suffix));
        } catch (const std::bad_alloc&) {
            // Several threads may set this; it is atomic, and the other layers are still written.
            outOfMemory = true;
        }
    }
    if (outOfMemory)
        throw std::bad_alloc();
}

// Fills the canvas cells with smooth noise for trying out the rendering; border cells keep their
// values. With n = 0.2 a cell gets red and blue 105, green 225, amounts of 2400, mass 3.6 and flow
// 211/255.
void FluidEngine::FillDeveloperTestPattern()
{
    using T = FluidEngine_LayerType;
    const FluidLayerCells r(*this, T::DensR), g(*this, T::DensG), b(*this, T::DensB), a(*this, T::DensA),
        s(*this, T::DensS), mass(*this, T::Mass), flow(*this, T::Flow), marks(*this, T::ChangeMap);
    for (int y = 0; y < mHeight; ++y) {
        for (int x = 0; x < mWidth; ++x) {
            const std::int64_t c = std::int64_t(y + mBorder[2]) * mGridWidth + x + mBorder[0];
            const float n = simplex_noise2(float(x) * 0.01f, float(y) * 0.01f);
            // Layers that this engine does not keep are passed over.
            const auto set = [c](const FluidLayerCells& l, float v) {
                if (l.p)
                    l.Set(c, v);
            };
            set(r, 100.0f + 25.0f * n);
            set(b, 100.0f + 25.0f * n);
            set(g, 220.0f + 25.0f * n);
            set(a, 2000.0f * (1.0f + n));
            set(s, 2000.0f * (1.0f + n));
            set(mass, 3.0f * (1.0f + n));
            set(flow, float(trunc_saturated(200.0f + 55.0f * n)) / 255.0f);
            set(marks, 1.0f);
        }
    }
    InvalidateAll();
}

// Mode 4 draws the velocity field as lines over the view; modes 1 to 3 draw bars along one row of
// the grid, one value upwards and one downwards. Other modes and invalid buffers draw nothing.
void FluidEngine::DrawDebugOverlay(QPainter* painter, const QTransform& canvasToView, double zoom,
                                   double mouseX, double mouseY, int mode)
{
    if (!painter || mode <= 0 || mode > 4 || !mBuffersValid)
        return;
    using T = FluidEngine_LayerType;
    const int left = mBorder[0], top = mBorder[2];
    // Takes grid coordinates: the border comes off first, as the view transform expects canvas
    // ones.
    const auto view = [&](double gx, double gy) { return canvasToView.map(QPointF(gx - left, gy - top)); };
    if (mode == 4) {
        const FluidLayerCells u(*this, T::U), v(*this, T::V), mass(*this, T::Mass);
        // The spacing follows the zoom, five cells at zoom 1; the max keeps it at 1 when zoom * 5
        // falls below 1, where a step of 0 would never end.
        const int step = std::max(1, int(zoom * 5.0));
        for (int y = 0; y < mGridHeight; y += step)
            for (int x = 0; x < mGridWidth; x += step) {
                const std::int64_t c = std::int64_t(y) * mGridWidth + x;
                const QPointF from = view(x, y);
                const float du = u.p ? u.Get(c) : 0.0f, dv = v.p ? v.Get(c) : 0.0f;
                // Dark lines mark wet cells and light ones dry cells.
                painter->setPen(mass.p && mass.Get(c) > 0.0f ? QColor(0, 0, 0, 128)
                                                             : QColor(255, 255, 255, 128));
                painter->drawLine(from, from + QPointF(40.0 * du, 40.0 * dv));
            }
        return;
    }
    // The pointer at the left edge of the canvas picks the row.
    if (mouseX < 30.0)
        mOverlayRow = int(mouseY);
    // The row stays where it was while the pointer is elsewhere, so it is limited again on every
    // call in case the canvas has become smaller.
    mOverlayRow = std::min(mOverlayRow, mHeight);
    if (mOverlayRow < 1)
        mOverlayRow = 0;
    const int R = std::min(mOverlayRow, mGridHeight - 1);
    const auto plot = [&](int x, const QColor& color, float up, float down) {
        const QPointF at = view(x, R);
        // Bar lengths are multiplied by the vertical scale of the view, so they grow with the
        // zoom.
        const double s = canvasToView.m22();
        painter->setPen(color);
        painter->drawLine(at, at - QPointF(0.0, double(up) * s));
        painter->drawLine(at, at + QPointF(0.0, double(down) * s));
    };
    const auto value = [&](T::Enum layer, std::int64_t c) {
        const FluidLayerCells l(*this, layer);
        return l.p ? l.Get(c) : 0.0f;
    };
    // The current fluid layer of the document, when it is one of canvas size.
    LayerFluid* current = nullptr;
    if (LayerManager* manager = mpOwner ? mpOwner->GetLayerManager() : nullptr) {
        // The cast gives null for a layer of another kind, and a map of another size is dropped
        // too, because the pixel index below assumes the canvas width.
        current = dynamic_cast<LayerFluid*>(manager->GetCurrentLayer());
        if (current && (!current->mpMidA || !current->mpStructure ||
                        current->GetMapSize() != std::int64_t(mWidth) * mHeight))
            current = nullptr;
    }
    for (int x = 0; x < mGridWidth; ++x) {
        const std::int64_t c = std::int64_t(R) * mGridWidth + x;
        const int cx = x - left, cy = R - top;
        // Border cells have no pixel, so the canvas-sized arrays are read only where this holds.
        const bool inCanvas = cx >= 0 && cy >= 0 && cx < mWidth && cy < mHeight;
        const std::int64_t pixel = inCanvas ? std::int64_t(cy) * mWidth + cx : 0;
        if (mode == 1) {
            // Neighbouring columns take turns at the four channels, so all of them can be read
            // side by side without covering one another.
            switch (x % 4) {
            case 0:
                plot(x, QColor(250, 0, 0), value(T::DensR, c), value(T::MidR, c));
                break;
            case 1:
                plot(x, QColor(0, 250, 0), value(T::DensG, c), value(T::MidG, c));
                break;
            case 2:
                plot(x, QColor(0, 0, 250), value(T::DensB, c), value(T::MidB, c));
                break;
            default:
                plot(x, QColor(100, 100, 100), value(T::DensA, c) * 0.05f, value(T::MidA, c) * 0.05f);
            }
        } else if (mode == 2) {
            // Five sources take turns here: engine amounts and structure, the two summed maps, and
            // the maps of the current layer. The factor 0.05 brings them to a drawable length,
            // 2000 giving 100.
            switch (x % 5) {
            case 0:
                plot(x, QColor(250, 0, 0, 100), value(T::DensA, c) * 0.05f, value(T::MidA, c) * 0.05f);
                break;
            case 2:
                plot(x, QColor(0, 250, 0, 100), value(T::DensS, c) * 0.05f, value(T::MidS, c) * 0.05f);
                break;
            case 3:
                if (inCanvas && mpStructureSum && mpStructureSumSaved)
                    plot(x, QColor(0, 0, 250, 100), mpStructureSum[pixel] * 0.05f,
                         mpStructureSumSaved[pixel] * 0.05f);
                break;
            case 1:
                if (inCanvas && current)
                    plot(x, QColor(250, 250, 0, 100), 0.0f, current->mpMidA[pixel] * 0.05f);
                break;
            default:
                if (inCanvas && current)
                    plot(x, QColor(250, 0, 250, 100), current->mpStructure[pixel] * 0.05f, 0.0f);
                break;
            }
        } else {
            // Mode 3: mass upwards and flow downwards, with factors that give a mass of 1 a bar of
            // 15 and a flow of 1 a bar of 51.
            plot(x, QColor(50, 50, 50, 100), value(T::Mass, c) * 15.0f, value(T::Flow, c) * 255.0f * 0.2f);
        }
    }
    const QPointF at = view(0, R);
    painter->setBackgroundMode(Qt::OpaqueMode);
    painter->setBackground(Qt::black);
    // The x is a fixed place in the view, while the height follows the chosen row.
    const auto label = [&](double x, double dy, const char* text, const QColor& color) {
        painter->setPen(color);
        painter->drawText(QPointF(x, at.y() + dy), QString::fromLatin1(text));
    };
    if (mode == 1) {
        label(5, -15, "densRGBA", Qt::white);
        label(5, 5, "midRGBA", Qt::white);
    } else if (mode == 2) {
        label(5, -15, "densA", QColor(250, 0, 0));
        label(5, 5, "midA", QColor(250, 0, 0));
        label(60, 5, "LayerMidA", QColor(250, 250, 0));
        label(260, -15, "LayerStruct", QColor(250, 0, 250));
        label(120, -15, "densS", QColor(0, 250, 0));
        label(120, 5, "midS", QColor(0, 250, 0));
        label(180, -15, "StructAll", QColor(0, 0, 250));
        label(180, 5, "StructPreblend", QColor(0, 0, 250));
    } else {
        label(5, -15, "mass", Qt::white);
        label(5, 5, "flow", Qt::white);
    }
}
