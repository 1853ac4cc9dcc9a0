/*
 * Reads from an engine how its layers lie in memory, and provides the two stores that fluid undo
 * keeps such cells in: shared square tiles and flat arrays per slot. Everything is indexed by the
 * same slot number, so a layout's cell sizes decide how large a tile or array becomes. A tile
 * starts as plain cells and may later hold a compressed code instead, which the readers here
 * decode when needed. Tiles, tile tables and arrays announce their size to one shared test hook
 * before they allocate, and new tables and arrays are swapped in only once complete.
 */
#include "actions/fluid_undo_layout.h"

#include "actions/fluid_tile_coder.h"

#include "core/debug_session.h"
#include "debug/array_dump.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <vector>

namespace {

using L = FluidEngine_LayerType;

// The engine layers behind each kept slot; the first one names the slot.
const std::vector<L::Enum>& slot_layers(int slot)
{
    // The row order is the slot number used everywhere, also by the fixed slots 6 and 7 in
    // DumpMidImages. No row may have more than three layers, since Slot::parts has room for three.
    static const std::vector<L::Enum> table[kFluidUndoSlots] = {
        {L::U, L::V},
        {L::Flow},
        {L::Mass},
        {L::DensR, L::DensG, L::DensB},
        {L::DensA},
        {L::DensS},
        {L::MidR, L::MidG, L::MidB},
        {L::MidA},
        {L::MidS},
        {L::ChangeMap},
    };
    return table[slot];
}

std::runtime_error layout_error(const char* text)
{
    // The text is looked up in the "QObject" context, so callers mark their literals with
    // QT_TRANSLATE_NOOP for that same context.
    return std::runtime_error(QCoreApplication::translate("QObject", text).toStdString());
}

int interleaved_channels(FluidEngine_CellType::Enum type)
{
    // Every other type counts as one channel, None included, so a slot whose first layer is absent
    // takes the plane-by-plane branch of Of and is skipped there.
    return type == FluidEngine_CellType::Float2 ? 2 : type == FluidEngine_CellType::Float3 ? 3 : 1;
}

QMutex& hook_mutex()
{
    static QMutex m;
    return m;
}

std::function<void(std::size_t)>& allocation_hook()
{
    static std::function<void(std::size_t)> hook;
    return hook;
}

} // namespace

FluidUndoLayout FluidUndoLayout::Of(FluidEngine* engine)
{
    if (!engine || !engine->IsUsable())
        throw layout_error(QT_TRANSLATE_NOOP("QObject", "The watercolour engine is not ready."));
    FluidUndoLayout layout;
    for (int s = 0; s < kFluidUndoSlots; ++s) {
        const auto& layers = slot_layers(s);
        Slot& slot = layout.kept[s];
        const FluidEngine_CellType::Enum first = engine->GetLayerCellType(layers[0]);
        const int channels = interleaved_channels(first);
        // The first layer's cell type decides for the whole slot: a float pair or triple means one
        // shared buffer, anything else one buffer per layer.
        if (channels > 1) {
            // One interleaved buffer serves every layer of the slot.
            void* p = engine->GetLayer(layers[0], 0);
            // The channel count must match the slot's layers exactly: a Float3 buffer behind U and
            // V would carry a third float that no layer of the slot accounts for.
            if (!p || channels != int(layers.size()))
                throw layout_error(QT_TRANSLATE_NOOP(
                    "QObject", "The watercolour engine keeps its layers in an unknown form."));
            for (std::size_t k = 0; k < layers.size(); ++k) {
                // Each layer must point to the same buffer and sit at the channel of its place in
                // the table, because the single part recorded below copies whole cells and keeps
                // no channel order.
                if (engine->GetLayer(layers[k], 0) != p || engine->GetLayerChannel(layers[k]) != int(k))
                    throw layout_error(QT_TRANSLATE_NOOP(
                        "QObject", "The watercolour engine keeps its layers in an unknown form."));
            }
            slot.parts[0] = Part{layers[0], first, int(FluidEngine_CellType::Size(first)), channels};
            slot.partCount = 1;
        } else {
            for (auto layer : layers) {
                const FluidEngine_CellType::Enum type = engine->GetLayerCellType(layer);
                if (!engine->GetLayer(layer, 0) || type == FluidEngine_CellType::None)
                    continue; // the engine keeps no such layer: nothing to restore
                if (interleaved_channels(type) > 1)
                    throw layout_error(QT_TRANSLATE_NOOP(
                        "QObject", "The watercolour engine keeps its layers in an unknown form."));
                // Parts are appended without gaps, so their order is the byte order inside the
                // packed cell. Three Float planes for DensR, DensG and DensB give parts of 4 bytes
                // each and a cell of 12. If no layer exists, partCount and cellBytes stay 0.
                slot.parts[slot.partCount++] = Part{layer, type, int(FluidEngine_CellType::Size(type)), 1};
            }
        }
        for (int p = 0; p < slot.partCount; ++p)
            slot.cellBytes += slot.parts[p].bytes;
        // FluidTileCoder refuses larger cells and sizes its work room by this limit, so such an
        // engine is turned away here.
        if (slot.cellBytes > kFluidTileMaxCellBytes)
            throw layout_error(
                QT_TRANSLATE_NOOP("QObject", "The watercolour engine keeps its layers in an unknown form."));
    }
    layout.gridWidth = engine->mGridWidth;
    layout.gridHeight = engine->mGridHeight;
    layout.canvasWidth = engine->mWidth;
    layout.canvasHeight = engine->mHeight;
    layout.borderLeft = engine->mBorder[0];
    layout.borderTop = engine->mBorder[2];
    layout.engineType = engine->GetTypeName();
    return layout;
}

FluidUndoLayout FluidUndoLayout::Plain(int gridWidth, int gridHeight)
{
    using C = FluidEngine_CellType;
    FluidUndoLayout layout;
    const Part parts[kFluidUndoSlots] = {
        {L::U, C::Float2, 8, 2},        {L::Flow, C::UInt8, 1, 1},  {L::Mass, C::Float, 4, 1},
        {L::DensR, C::Float3, 12, 3},   {L::DensA, C::Float, 4, 1}, {L::DensS, C::Float, 4, 1},
        {L::MidR, C::Float3, 12, 3},    {L::MidA, C::Float, 4, 1},  {L::MidS, C::Float, 4, 1},
        {L::ChangeMap, C::UInt8, 1, 1},
    };
    for (int s = 0; s < kFluidUndoSlots; ++s) {
        layout.kept[s].parts[0] = parts[s];
        layout.kept[s].partCount = 1;
        layout.kept[s].cellBytes = parts[s].bytes;
    }
    layout.gridWidth = gridWidth;
    layout.gridHeight = gridHeight;
    // The border of 4 cells lies on both sides: a grid 100 wide has a canvas of 92, and one of 5
    // gives 0 rather than -3.
    layout.canvasWidth = std::max(0, gridWidth - 8);
    layout.canvasHeight = std::max(0, gridHeight - 8);
    layout.borderLeft = 4;
    layout.borderTop = 4;
    layout.engineType = "CPP";
    return layout;
}

int FluidUndoLayout::CellBytes() const
{
    int n = 0;
    for (const Slot& s : kept)
        n += s.cellBytes;
    return n;
}

bool FluidUndoLayout::SameCells(const FluidUndoLayout& other) const
{
    // Parts are compared in order, since the same layers packed in another order would give
    // different bytes in a cell.
    for (int s = 0; s < kFluidUndoSlots; ++s) {
        const Slot& a = kept[s];
        const Slot& b = other.kept[s];
        if (a.partCount != b.partCount || a.cellBytes != b.cellBytes)
            return false;
        for (int p = 0; p < a.partCount; ++p) {
            if (a.parts[p].layer != b.parts[p].layer || a.parts[p].cellType != b.parts[p].cellType ||
                a.parts[p].bytes != b.parts[p].bytes)
                return false;
        }
    }
    return true;
}

bool FluidUndoLayout::operator==(const FluidUndoLayout& other) const
{
    // The engine type is left out: two engines with equal cells and sizes compare equal whatever
    // their names.
    return SameCells(other) && gridWidth == other.gridWidth && gridHeight == other.gridHeight &&
           canvasWidth == other.canvasWidth && canvasHeight == other.canvasHeight &&
           borderLeft == other.borderLeft && borderTop == other.borderTop;
}

// ------------------------------------------------------------------------------------------ tiles

namespace {

void check_allocation(std::size_t bytes)
{
    std::function<void(std::size_t)> hook;
    {
        QMutexLocker lock(&hook_mutex());
        // The hook is copied under the lock and called after it is released, so a hook may throw,
        // take its time or replace itself without blocking on the mutex.
        hook = allocation_hook();
    }
    if (hook)
        hook(bytes);
}

} // namespace

std::shared_ptr<FluidTile> FluidTile::Make(int cellBytes)
{
    const std::size_t bytes = std::size_t(kFluidTileCells) * std::size_t(std::max(0, cellBytes));
    // Asked before anything is made, so a hook that throws leaves no tile and no change in the
    // live count. Cells of 12 bytes announce 1024 * 12 = 12288 bytes.
    check_allocation(bytes);
    auto tile = std::make_shared<FluidTile>();
    tile->mBytes.resize(bytes);
    // Counted only after the resize succeeded. Were that to throw, the tile would be destroyed
    // with a held size of 0 and take nothing off the total.
    tile->SetHeld(bytes);
    tile->mCellBytes = std::max(0, cellBytes);
    return tile;
}

namespace {

std::atomic<std::size_t>& live_tile_bytes()
{
    // Relaxed order is enough for these two counters: they are plain sums, and no other data is
    // published through them.
    static std::atomic<std::size_t> bytes{0};
    return bytes;
}

std::atomic<std::size_t>& peak_live_tile_bytes()
{
    static std::atomic<std::size_t> bytes{0};
    return bytes;
}

} // namespace

FluidTile::~FluidTile()
{
    live_tile_bytes().fetch_sub(mHeld.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

void FluidTile::SetHeld(std::size_t bytes) noexcept
{
    const std::size_t old = mHeld.exchange(bytes, std::memory_order_relaxed);
    // One change (modulo 2^N, as unsigned sums are), so that the peak never counts both sizes at once.
    const std::size_t change = bytes - old;
    // Going from 12288 bytes of cells to a code of 4000, the change wraps to the unsigned form of
    // -8288, and adding it lowers the total by just that. fetch_add returns the value before the
    // sum, hence the second addition.
    const std::size_t now = live_tile_bytes().fetch_add(change, std::memory_order_relaxed) + change;
    std::size_t peak = peak_live_tile_bytes().load(std::memory_order_relaxed);
    // A failed exchange loads the current peak into the local variable, so the loop tries again
    // only while this total is still the larger one.
    while (now > peak && !peak_live_tile_bytes().compare_exchange_weak(peak, now, std::memory_order_relaxed))
        ;
}

std::size_t FluidTile::LiveBytesForTest()
{
    return live_tile_bytes().load(std::memory_order_relaxed);
}

std::size_t FluidTile::PeakLiveBytesForTest()
{
    return peak_live_tile_bytes().load(std::memory_order_relaxed);
}

void FluidTile::ResetPeakLiveBytesForTest()
{
    peak_live_tile_bytes().store(LiveBytesForTest(), std::memory_order_relaxed);
}

void FluidTile::DecodeInto(unsigned char* out) const
{
    const std::size_t bytes = std::size_t(kFluidTileCells) * std::size_t(mCellBytes);
    if (!mCoded) {
        std::memcpy(out, mBytes.data(), bytes);
        return;
    }
    // Making the context first lets a lack of memory surface as std::bad_alloc, apart from the
    // logic_error below for a code that does not decode.
    FluidTileCoder::Prepare();
    if (!FluidTileCoder::Decode(mBytes, mCellBytes, out))
        throw std::logic_error("a fluid undo tile does not decode");
}

const unsigned char* FluidTile::Cells(std::vector<unsigned char>& scratch) const
{
    // This pointer goes straight into the tile and holds only until the tile is coded:
    // FluidTileCoder then swaps the code into mBytes and frees the cells. Don't keep it across
    // Install, Settle or CodeNow.
    if (!mCoded)
        return mBytes.data();
    const std::size_t bytes = std::size_t(kFluidTileCells) * std::size_t(mCellBytes);
    // Scratch only grows, so one vector serves tiles of any cell size. The next decode into it
    // overwrites the cells returned before.
    if (scratch.size() < bytes)
        scratch.resize(bytes);
    // A code is made here and never changed: one that does not decode is a fault of this program.
    if (!FluidTileCoder::Decode(mBytes, mCellBytes, scratch.data()))
        throw std::logic_error("a fluid undo tile does not decode");
    return scratch.data();
}

void FluidTileSet::Reset(const BoundingBox<int>& box)
{
    FluidTileSet fresh;
    // A negative corner gives an empty set, as an empty box does: division rounds toward zero, so
    // cell -5 would otherwise land in tile 0.
    if (!box.IsEmpty() && box.x0 >= 0 && box.y0 >= 0) {
        fresh.tx0 = box.x0 / kFluidTileSide;
        fresh.ty0 = box.y0 / kFluidTileSide;
        // x1 and y1 are the last cells inside the box. Cells 40 to 100 run from tile 1 to tile 3,
        // so tw is 3 - 1 + 1 = 3.
        fresh.tw = box.x1 / kFluidTileSide - fresh.tx0 + 1;
        fresh.th = box.y1 / kFluidTileSide - fresh.ty0 + 1;
        check_allocation(fresh.TableBytes());
        for (auto& slot : fresh.tiles)
            slot.resize(std::size_t(fresh.tw) * std::size_t(fresh.th));
    }
    // The last step and one that cannot throw: a failure above leaves the old set whole. The old
    // tiles are let go when fresh is destroyed.
    Swap(fresh);
}

void FluidTileSet::Clear() noexcept
{
    // Swapping with an empty vector also gives back the table's memory, which clear() would keep
    // as capacity.
    for (auto& slot : tiles)
        std::vector<FluidTilePtr>().swap(slot);
    tx0 = ty0 = tw = th = 0;
}

void FluidTileSet::Swap(FluidTileSet& other) noexcept
{
    std::swap(tx0, other.tx0);
    std::swap(ty0, other.ty0);
    std::swap(tw, other.tw);
    std::swap(th, other.th);
    for (int s = 0; s < kFluidUndoSlots; ++s)
        tiles[s].swap(other.tiles[s]);
}

// ------------------------------------------------------------------------------------------ buffer

void FluidLayersBuffer::Free::operator()(unsigned char* p) const
{
    // The arrays come from std::calloc, so they must go back through std::free and not delete[].
    std::free(p);
}

FluidLayersBuffer::~FluidLayersBuffer()
{
    for (int s = kFluidUndoSlots - 1; s >= 0; --s)
        mArrays[s].reset();
}

void FluidLayersBuffer::SetAllocationHookForTest(std::function<void(std::size_t)> hook)
{
    QMutexLocker lock(&hook_mutex());
    allocation_hook() = std::move(hook);
}

void FluidLayersBuffer::Allocate(int width, int height)
{
    // Only the cell sizes of the layout are read, so the grid size passed to Plain does not
    // matter.
    Allocate(width, height, FluidUndoLayout::Plain(0, 0));
}

void FluidLayersBuffer::Allocate(int width, int height, const FluidUndoLayout& layout)
{
    if (width < 0 || height < 0)
        throw std::bad_array_new_length();
    const std::uint64_t cells = std::uint64_t(width) * std::uint64_t(height);
    std::function<void(std::size_t)> hook;
    {
        QMutexLocker lock(&hook_mutex());
        hook = allocation_hook();
    }
    // All ten arrays first; only a complete set replaces the old one.
    std::unique_ptr<unsigned char[], Free> fresh[kFluidUndoSlots];
    for (int s = 0; s < kFluidUndoSlots; ++s) {
        const std::uint64_t cellBytes = std::uint64_t(layout.kept[s].cellBytes);
        // Dividing the limit avoids overflowing the product that is being tested. The zero check
        // comes first because a slot without layers would divide by zero.
        if (cellBytes && cells > std::uint64_t(std::numeric_limits<std::ptrdiff_t>::max()) / cellBytes)
            throw std::bad_array_new_length();
        const std::size_t bytes = std::size_t(cells * cellBytes);
        if (hook)
            hook(bytes);
        // A slot without bytes keeps a null array, so Array() can return null even after a
        // successful Allocate. The hook has still been called for it, with 0.
        if (bytes == 0)
            continue;
        // calloc: the zeros of a large buffer come from fresh pages, not from a pass over them.
        fresh[s].reset(static_cast<unsigned char*>(std::calloc(bytes, 1)));
        if (!fresh[s])
            throw std::bad_alloc();
    }
    for (int s = 0; s < kFluidUndoSlots; ++s) {
        // Nothing from here on can throw. The old arrays move into fresh and are freed on return,
        // so until then both sets take memory together.
        mArrays[s].swap(fresh[s]);
        mCellBytes[s] = layout.kept[s].cellBytes;
    }
    mWidth = width;
    mHeight = height;
}

void FluidLayersBuffer::Release()
{
    for (int s = kFluidUndoSlots - 1; s >= 0; --s)
        mArrays[s].reset();
    mWidth = mHeight = 0;
}

std::size_t FluidLayersBuffer::GetByteCount() const
{
    std::size_t n = 0;
    for (int s = 0; s < kFluidUndoSlots; ++s) {
        // Release leaves the cell sizes standing, so it is the array itself that tells whether a
        // slot counts.
        if (mArrays[s])
            n += std::size_t(GetCellCount()) * std::size_t(mCellBytes[s]);
    }
    return n;
}

void FluidLayersBuffer::Swap(FluidLayersBuffer& other) noexcept
{
    for (int s = 0; s < kFluidUndoSlots; ++s) {
        mArrays[s].swap(other.mArrays[s]);
        std::swap(mCellBytes[s], other.mCellBytes[s]);
    }
    std::swap(mWidth, other.mWidth);
    std::swap(mHeight, other.mHeight);
}

void FluidLayersBuffer::DumpMidImages(const QString& tag) const
{
    const std::int64_t n = GetCellCount();
    if (n <= 0 || !mArrays[7] || !mArrays[6] || mCellBytes[7] < 4 || mCellBytes[6] < 4)
        return;
    // The tag names the file, never a folder.
    QString name = tag;
    name.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    const QString folder = debug_dump_folder();
    QDir().mkpath(folder);
    // Taken once before the loop, so both pictures carry the same time and can be matched.
    const QString time = DebugSession::Instance().GetTimestampText();
    // MidA, then the red of every MidR cell: the first float of both slots' packed cells.
    for (const int slot : {7, 6}) {
        const QString layer =
            QString::fromStdString(FluidEngine::LayerTypeName(slot == 7 ? L::MidA : L::MidR));
        // The four-argument arg() fills all places in one pass, so a tag that itself contains "%1"
        // is not replaced again.
        save_image_normalized(
            DumpArray{mArrays[slot].get(), DumpScalar::Float, 1, std::size_t(mCellBytes[slot])}, mWidth,
            mHeight, QStringLiteral("%1/%2_%3_%4.png").arg(folder, time, name, layer));
    }
}
