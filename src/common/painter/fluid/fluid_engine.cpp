/*
 * Manages the geometry and bookkeeping of the fluid grid and moves data between it, the paper
 * picture and a fluid layer. The canvas lies inside the grid behind a border of 4 cells, so every
 * exchange with the canvas shifts coordinates by that border. Resize sets up the geometry and
 * marks the cell buffers invalid; until they are valid again, Update and both layer transfers
 * return without effect. An Update runs one Step, settles which area still needs rendering and
 * reports the active area to the target image.
 */
#include "painter/fluid/fluid_engine.h"

#include "core/array_limits.h"
#include "core/dbg.h"
#include "painter/fluid/fluid.h"
#include "painter/fluid/fluid_params.h"
#include "painter/image.h"
#include "painter/layer_fluid.h"

#include <QFile>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>
#include <vector>

// The first table is indexed by a whole amount, the second by opacity * 3000. Both are shared by
// all engines and hold useful values only after the first successful pass through Resize.
float gAmountToOpacity[kAmountTableSize];
float gOpacityToAmount[kAmountTableSize];

namespace {

void ensure_amount_tables()
{
    // The tables are global, so engines made at the same time in several threads must not fill
    // them twice.
    static std::once_flag once;
    std::call_once(once, [] { FluidEngine::BuildAmountTables(gAmountToOpacity, gOpacityToAmount); });
}

} // namespace

// Bytes per cell, counting all channels. Clear multiplies this by the cell count, so None with its
// 0 bytes clears nothing.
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

void FluidEngine::BuildAmountTables(float* toOpacity, float* toAmount)
{
    toOpacity[0] = 0.0f;
    toAmount[0] = 0.0f;
    // -1 marks the slots that no amount falls into; they are filled further down.
    for (int j = 1; j < kAmountTableSize; ++j)
        toAmount[j] = -1.0f;
    for (int i = 1; i < kAmountTableSize; ++i) {
        // Each step covers 0.2 % of what is still uncovered: amount 1 gives 0.002, amount 2 gives
        // 0.003996, approaching 1 without reaching it.
        toOpacity[i] = float(double(toOpacity[i - 1]) * 0.998 + 0.002);
        // Amount 1 falls into slot 6 and amount 2 into slot 11. From about amount 900 on, the
        // steps are smaller than a slot, so several amounts can share one and the largest stays.
        const int k = int(std::min(toOpacity[i] * 3000.0f, 3000.0f));
        toAmount[k] = float(i);
    }
    // A gap takes over the slot before it, so the order must be ascending: slots 1 to 5 become 0
    // and slots 7 to 10 become 1.
    for (int j = 1; j < kAmountTableSize; ++j) {
        if (toAmount[j] == -1.0f)
            toAmount[j] = toAmount[j - 1];
    }
    // After the reverse table has used the computed values.
    toOpacity[2999] = 1.0f;
    // The computed curve ends near 0.9975; the forced 1 makes the highest amounts fully opaque.
    toOpacity[3000] = 1.0f;
}

FluidEngine::FluidEngine(int width, int height, FluidParams* params) : mpParams(params)
{
    Resize(width, height);
}

FluidEngine::~FluidEngine() = default;

void FluidEngine::Resize(int width, int height)
{
    if (width < 0 || height < 0)
        throw std::invalid_argument("Invalid canvas size");
    // Four border cells on each side. The products are formed in 64 bits so that the length checks
    // see the true size, not an overflowed one.
    const std::int64_t gridWidth = std::int64_t(width) + 8;
    const std::int64_t gridHeight = std::int64_t(height) + 8;
    const std::int64_t pixels = std::int64_t(width) * height;
    check_array_length(std::size_t(pixels));
    check_array_length(std::size_t(gridWidth * gridHeight));

    ensure_amount_tables();
    // Both arrays first, so that a failure leaves the engine as it was.
    std::unique_ptr<float[]> saved(new float[std::size_t(pixels)]());
    std::unique_ptr<float[]> sum(new float[std::size_t(pixels)]());

    mWidth = width;
    mHeight = height;
    for (int& b : mBorder)
        b = 4;
    mGridWidth = int(gridWidth);
    mGridHeight = int(gridHeight);
    mCellCount = gridWidth * gridHeight;
    // Both corners are inclusive. For width 100 the grid has columns 0 to 107, the canvas takes 4
    // to 103, and the full box 1 to 106, leaving out the outermost ring.
    mCanvasBox = BoundingBox<int>(4, 4, width + 3, height + 3);
    mFullBox = BoundingBox<int>(1, 1, width + 6, height + 6);
    mActiveBox = mFullBox;
    // Deliberately inside out, with the first corner at the far end: the first AddChangedBox
    // within the full box then yields exactly its own box.
    mChangedBox = BoundingBox<int>(width + 6, height + 6, 1, 1);
    mSnapshotBox = BoundingBox<int>();
    mHasActiveArea = 0;
    mMaxVelocity = 0.0f;
    mStepIndex = 0;
    mStepsSinceReset = 0;
    mpStructureSumSaved = std::move(saved);
    mpStructureSum = std::move(sum);
    // The cell buffers still have the old size, so nothing may use them until they are made anew.
    mBuffersValid = false;
}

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

// Types that are components of one cell report the type of the whole cell: DensG is Float3, and
// GetLayerChannel says it is component 1. A caller needs both to find a value.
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
    // Without a Mass layer of plain floats the grid counts as dry. Otherwise the border cells are
    // scanned too, and the first positive mass ends the search.
    const auto* mass = static_cast<const float*>(GetLayer(FluidEngine_LayerType::Mass));
    if (!mass || GetLayerCellType(FluidEngine_LayerType::Mass) != FluidEngine_CellType::Float)
        return true;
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

void FluidEngine::Clear()
{
    // Several types may share one buffer, such as the three colour channels of a Float3 layer.
    // Remembering the pointers clears each buffer once.
    std::vector<void*> cleared;
    for (int t = 0; t <= FluidEngine_LayerType::Temp2; ++t) {
        const auto type = FluidEngine_LayerType::Enum(t);
        void* p = GetLayer(type);
        if (!p || std::find(cleared.begin(), cleared.end(), p) != cleared.end())
            continue;
        cleared.push_back(p);
        std::memset(p, 0, std::size_t(mCellCount) * FluidEngine_CellType::Size(GetLayerCellType(type)));
    }
}

// Turns the paper picture into a signed relief: grey values, stretched to the full range, fitted
// or tiled to the grid, then centred on zero. An empty path or a missing file keeps the present
// relief, while a file that can not be decoded throws.
void FluidEngine::LoadPaper()
{
    const QString path = QString::fromStdString(mpParams->mPaperFilename);
    if (path.isEmpty() || !QFile::exists(path))
        return;
    QImageReader reader(path);
    QImage picture = reader.read();
    if (picture.isNull())
        throw std::runtime_error(QString("Unable to load the image '%1'.\n\nError: %2")
                                     .arg(path, reader.errorString())
                                     .toStdString());
    if (picture.width() <= 0 || picture.height() <= 0)
        throw std::runtime_error("Invalid image");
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
            const int g = (qRed(row[x]) + qGreen(row[x]) + qBlue(row[x])) / 3;
            sum += g;
            lowest = std::min(lowest, g);
            highest = std::max(highest, g);
            // The grey value travels in the red channel alone. Alpha is forced to 255 so that
            // transparency in the picture can not weigh on the smooth scaling below.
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
            // A picture of a single grey has no range to stretch, and the other branch would
            // divide by zero. The shift has already brought each of its pixels to 127.
            if (lo == hi) {
                red = ((v % 256) + 256) % 256;
            } else {
                // Stretches the darkest grey to 0 and the lightest to 255. With greys from 50 to
                // 150 and a mean of 90, shift is 37 and lo is 87; grey 100 becomes 137, then 50 *
                // 255 / 100, cut to 127.
                const float s = float(v - lo) * 255.0f / float(hi - lo);
                red = int(std::min(std::max(s, 0.0f), 255.0f));
            }
            row[x] = qRgba(red, 0, 0, 255);
        }
    }

    QImage scaled;
    // Without tiling the picture is stretched over the whole grid, border included, and its
    // proportions are not kept.
    if (!mpParams->mPaperTile) {
        scaled = picture.scaled(mGridWidth, mGridHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    } else {
        // Rounded to the nearest pixel. If a side comes out as 0, scaled stays null and the check
        // below throws.
        const int sw = int(std::floor(double(w) * mpParams->mPaperScale + 0.5));
        const int sh = int(std::floor(double(h) * mpParams->mPaperScale + 0.5));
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
        // The modulo repeats the tile: with a tile 150 wide, column 160 reads column 10. A
        // stretched picture has the grid's size, so it is read once.
        const auto* row = reinterpret_cast<const QRgb*>(scaled.constScanLine(y % sh));
        std::int8_t* out = relief.data() + std::int64_t(y) * mGridWidth;
        // Maps 0..255 to -128..127, which just fills an Int8.
        for (int x = 0; x < mGridWidth; ++x)
            out[x] = std::int8_t(qRed(row[x % sw]) - 128);
    }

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
    // Indexed directly by the enum value, so the order must match FluidEngine_LayerType from its
    // first value up to Temp1.
    static const char* const names[] = {"LayerU",     "LayerV",     "LayerFlow",      "LayerMass",
                                        "LayerDensR", "LayerDensG", "LayerDensB",     "LayerDensA",
                                        "LayerDensS", "LayerMidR",  "LayerMidG",      "LayerMidB",
                                        "LayerMidA",  "LayerMidS",  "LayerChangeMap", "LayerTemp1"};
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
    // The lower limit is applied first, so hi wins if the limits cross. Taking 64 bits lets
    // callers add or subtract a border near the ends of int without overflow.
    return int(std::min<std::int64_t>(std::max<std::int64_t>(v, lo), hi));
}

} // namespace

BoundingBox<int> FluidEngine::CanvasToEngineBox(BoundingBox<int> box) const
{
    if (box.IsEmpty())
        return BoundingBox<int>();
    // The first corner is limited only from below and the last only from above, so a box entirely
    // off the grid comes out inside out and is not folded onto the edge. For a canvas 100 wide, x
    // from 90 to 150 becomes 94 to 107, and 200 to 210 becomes 204 to 107.
    return BoundingBox<int>(clamp_to_int(std::int64_t(box.x0) + mBorder[0], 0, INT32_MAX),
                            clamp_to_int(std::int64_t(box.y0) + mBorder[2], 0, INT32_MAX),
                            clamp_to_int(std::int64_t(box.x1) + mBorder[0], INT32_MIN, mGridWidth - 1),
                            clamp_to_int(std::int64_t(box.y1) + mBorder[2], INT32_MIN, mGridHeight - 1));
}

BoundingBox<int> FluidEngine::EngineToCanvasBox(BoundingBox<int> box) const
{
    if (box.IsEmpty())
        return BoundingBox<int>();
    // The limits here are the canvas, not the grid: for width 100 the full box, 1 to 106, becomes
    // 0 to 99, which cuts off the border.
    return BoundingBox<int>(clamp_to_int(std::int64_t(box.x0) - mBorder[0], 0, INT32_MAX),
                            clamp_to_int(std::int64_t(box.y0) - mBorder[2], 0, INT32_MAX),
                            clamp_to_int(std::int64_t(box.x1) - mBorder[0], INT32_MIN, mWidth - 1),
                            clamp_to_int(std::int64_t(box.y1) - mBorder[2], INT32_MIN, mHeight - 1));
}

void FluidEngine::AddChangedBox(int x0, int y0, int x1, int y1)
{
    mChangedBox.x0 = std::min(mChangedBox.x0, x0);
    mChangedBox.y0 = std::min(mChangedBox.y0, y0);
    mChangedBox.x1 = std::max(mChangedBox.x1, x1);
    mChangedBox.y1 = std::max(mChangedBox.y1, y1);
}

void FluidEngine::AddChangedBoxToActiveBox()
{
    // While no change has been added, the changed box is still inside out and its corners do not
    // widen an active box within the full box. The changed box itself is not reset here.
    mActiveBox.x0 = std::min(mActiveBox.x0, mChangedBox.x0);
    mActiveBox.y0 = std::min(mActiveBox.y0, mChangedBox.y0);
    mActiveBox.x1 = std::max(mActiveBox.x1, mChangedBox.x1);
    mActiveBox.y1 = std::max(mActiveBox.y1, mChangedBox.y1);
}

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

void FluidEngine::RequestStructureReload()
{
    // Besides asking for the reload, the saved sum is declared outdated, since it was built from
    // the layers as they were.
    mStructureReloadRequested.store(1);
    mStructureSumSavedValid.store(false);
}

Image* FluidEngine::GetTargetImage() const
{
    // The target is held by the owning Fluid and asked for each time, so a new SetTarget takes
    // effect without telling the engine.
    return mpOwner ? mpOwner->GetTargetImage() : nullptr;
}

float* FluidEngine::GetTargetStructure() const
{
    return mpOwner ? mpOwner->GetTargetStructure() : nullptr;
}

// Lets a long computation break off: true means the caller should return. File and line only tell
// the debug output where that happened.
bool FluidEngine::CheckInterrupt(const char* file, int line) const
{
    if (!InterruptDue())
        return false;
    print_dbg_line(file, line, "FluidEngine INTERRUPT return");
    return true;
}

int FluidEngine::Update(Image* target, int mode, int shownLayer)
{
    if (!mBuffersValid)
        return 0;
    Step(mStepIndex, target, mode);

    // Consumes a pending interrupt in one atomic step. If there was one, the render box is kept so
    // that the unfinished area is rendered later; if not, the area counts as done and the box is
    // emptied.
    bool expected = true;
    if (!mInterruptRequested.compare_exchange_strong(expected, false))
        mRenderBox = BoundingBox<int>();

    // Has to follow the emptying above, or the full box would be lost. Showing a single layer thus
    // renders everything at each update.
    if (shownLayer != FluidEngine_LayerType::kNormalRendering)
        InvalidateAll();

    // Shifted like EngineToCanvasBox, but limited by the target's own size. A paused engine or
    // another step mode reports nothing.
    if (target && !mpParams->mPaused && mode == FluidStepMode::Normal && !mActiveBox.IsEmpty()) {
        const BoundingBox<int> box(
            clamp_to_int(std::int64_t(mActiveBox.x0) - mBorder[0], 0, INT32_MAX),
            clamp_to_int(std::int64_t(mActiveBox.y0) - mBorder[2], 0, INT32_MAX),
            clamp_to_int(std::int64_t(mActiveBox.x1) - mBorder[0], INT32_MIN, target->GetWidth() - 1),
            clamp_to_int(std::int64_t(mActiveBox.y1) - mBorder[2], INT32_MIN, target->GetHeight() - 1));
        if (!box.IsEmpty())
            target->NotifyChanged(box);
    }
    ++mStepIndex;
    ++mStepsSinceReset;
    return 0;
}

namespace {

bool plain_layout(const FluidEngine& e)
{
    using T = FluidEngine_LayerType;
    using C = FluidEngine_CellType;
    // The transfers below cast the raw buffers to these exact cell types; with any other layout
    // they would read the cells wrongly, so they refuse to run.
    return e.GetLayerCellType(T::Flow) == C::UInt8 && e.GetLayerCellType(T::MidA) == C::Float &&
           e.GetLayerCellType(T::DensA) == C::Float && e.GetLayerCellType(T::MidS) == C::Float &&
           e.GetLayerCellType(T::MidR) == C::Float3;
}

bool fits_canvas(const LayerFluid* layer, int width, int height)
{
    // A null layer fails here. The size checks guarantee that each canvas pixel has an entry in
    // the layer's maps, so the copy loops need no bounds checks.
    const Image* image = layer ? layer->GetImage() : nullptr;
    return image && image->GetWidth() == width && image->GetHeight() == height && layer->mpFlow &&
           layer->mpMidA && layer->mpStructure && layer->GetMapSize() == std::int64_t(width) * height;
}

} // namespace

bool FluidEngine::StoreToLayerFluid(LayerFluid* layer)
{
    if (!mBuffersValid || !plain_layout(*this) || !fits_canvas(layer, mWidth, mHeight))
        return false;
    const auto* flow = static_cast<const std::uint8_t*>(GetLayer(FluidEngine_LayerType::Flow));
    const auto* midA = static_cast<const float*>(GetLayer(FluidEngine_LayerType::MidA));
    const auto* densA = static_cast<const float*>(GetLayer(FluidEngine_LayerType::DensA));
    if (!flow || !midA || !densA)
        return false;
    const int left = mBorder[0], top = mBorder[2];
    for (int y = 0; y < mHeight; ++y) {
        // Grid index of the row's first canvas pixel. For a canvas 100 wide the grid is 108 wide,
        // so pixel (0, 0) is cell 4 * 108 + 4 = 436.
        const std::int64_t row = std::int64_t(y + top) * mGridWidth + left;
        const std::int64_t pixel = std::int64_t(y) * mWidth;
        for (int x = 0; x < mWidth; ++x) {
            const float carried = densA[row + x];
            layer->mpFlow[pixel + x] = flow[row + x];
            // DensA gets no map of its own here, so its positive part is added to MidA: 0.5 with
            // 0.2 stores 0.7, while 0.5 with -0.1 stays 0.5.
            layer->mpMidA[pixel + x] = midA[row + x] + (carried > 0.0f ? carried : 0.0f);
        }
    }
    mRenderPending = false;
    return true;
}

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
    // Comes after all checks, so a refused load leaves the engine as it was. It also zeroes what
    // the layer does not supply, such as Mass, and the border cells.
    Clear();
    const int left = mBorder[0], top = mBorder[2];
    layer->CopyFlowToEngine(flow, left, top, mGridWidth);
    layer->CopyMidAToEngine(midA, left, top, mGridWidth);
    layer->CopyStructureToEngine(midS, left, top, mGridWidth);
    // The three colours are interleaved in one Float3 buffer, so green and blue start one and two
    // floats after red.
    layer->CopyColorToEngine(midRGB, midRGB + 1, midRGB + 2, left, top, mGridWidth);
    InvalidateAll();
    return true;
}
