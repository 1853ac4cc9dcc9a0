#include "actions/action_brush_stroke_fluid.h"

#include "actions/fluid_tile_coder.h"

#include "core/coord2d.h"
#include "core/dbg.h"
#include "core/user_messages.h"
#include "core/zeroed_array.h"
#include "model/fluid/fluid.h"
#include "model/fluid/fluid_engine.h"
#include "model/fluid/fluid_layer_cells.h"
#include "model/fluid/layer_fluid.h"
#include "model/layers/layer_bitmap.h"
#include "model/layers/layer_manager.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

namespace {

BoundingBox<int> grid_box(const FluidUndoLayout& layout)
{
    return BoundingBox<int>(0, 0, layout.gridWidth - 1, layout.gridHeight - 1);
}

// One kept slot of an engine: the buffers behind its packed cell.
struct EngineSlot {
    unsigned char* planes[3] = {nullptr, nullptr, nullptr};
    int bytes[3] = {0, 0, 0};
    int partCount = 0;
    int cellBytes = 0;
    std::int64_t gridWidth = 0;
};

EngineSlot engine_slot(FluidEngine* engine, const FluidUndoLayout::Slot& slot, int access)
{
    EngineSlot e;
    e.partCount = slot.partCount;
    e.cellBytes = slot.cellBytes;
    e.gridWidth = engine->mGridWidth;
    for (int p = 0; p < slot.partCount; ++p) {
        e.planes[p] = static_cast<unsigned char*>(engine->GetLayer(slot.parts[p].layer, access));
        e.bytes[p] = slot.parts[p].bytes;
        if (!e.planes[p])
            throw user_error(QT_TRANSLATE_NOOP("QObject", "The watercolour engine is not ready."));
    }
    return e;
}

// The kernels move rectangles of cells between the engine, the snapshot (grid geometry) and packed
// record arrays. Interleaved engine cells are packed cells already: a row is one block move. Planar
// engines have each row gathered from (or scattered to) their planes, part by part.

// Engine rows of box -> destination with row length dstRow whose cell 0 is grid cell (dstX0, dstY0).
void gather(const EngineSlot& e, const BoundingBox<int>& box, unsigned char* dst, std::int64_t dstRow,
            int dstX0, int dstY0)
{
    if (box.IsEmpty() || e.cellBytes == 0)
        return;
    const std::int64_t w = box.Width();
    for (int y = box.y0; y <= box.y1; ++y) {
        const std::int64_t src = std::int64_t(y) * e.gridWidth + box.x0;
        unsigned char* out = dst + ((std::int64_t(y) - dstY0) * dstRow + (box.x0 - dstX0)) * e.cellBytes;
        if (e.partCount == 1) {
            std::memcpy(out, e.planes[0] + src * e.bytes[0], std::size_t(w * e.cellBytes));
            continue;
        }
        int offset = 0;
        for (int p = 0; p < e.partCount; ++p) {
            const unsigned char* in = e.planes[p] + src * e.bytes[p];
            const int n = e.bytes[p];
            if (n == 4)
                for (std::int64_t i = 0; i < w; ++i)
                    std::memcpy(out + i * e.cellBytes + offset, in + i * 4, 4);
            else
                for (std::int64_t i = 0; i < w; ++i)
                    std::memcpy(out + i * e.cellBytes + offset, in + i * n, std::size_t(n));
            offset += n;
        }
    }
}

// Source with row length srcRow whose cell 0 is grid cell (srcX0, srcY0) -> engine rows of box. A cell is
// stored only where the plane holds other bytes: the paper a step's box spans but no paint reached is
// given back as the zeros it holds, and its untouched pages stay untouched (and cost no memory).
void scatter(const unsigned char* src, std::int64_t srcRow, int srcX0, int srcY0, const EngineSlot& e,
             const BoundingBox<int>& box)
{
    if (box.IsEmpty() || e.cellBytes == 0)
        return;
    const std::int64_t w = box.Width();
    for (int y = box.y0; y <= box.y1; ++y) {
        const std::int64_t dst = std::int64_t(y) * e.gridWidth + box.x0;
        const unsigned char* in = src + ((std::int64_t(y) - srcY0) * srcRow + (box.x0 - srcX0)) * e.cellBytes;
        if (e.partCount == 1) {
            copy_sparing_pages(e.planes[0] + dst * e.bytes[0], in, std::size_t(w * e.cellBytes));
            continue;
        }
        int offset = 0;
        for (int p = 0; p < e.partCount; ++p) {
            unsigned char* out = e.planes[p] + dst * e.bytes[p];
            const int n = e.bytes[p];
            if (n == 4) {
                for (std::int64_t i = 0; i < w; ++i)
                    if (std::memcmp(out + i * 4, in + i * e.cellBytes + offset, 4) != 0)
                        std::memcpy(out + i * 4, in + i * e.cellBytes + offset, 4);
            } else {
                for (std::int64_t i = 0; i < w; ++i)
                    if (std::memcmp(out + i * n, in + i * e.cellBytes + offset, std::size_t(n)) != 0)
                        std::memcpy(out + i * n, in + i * e.cellBytes + offset, std::size_t(n));
            }
            offset += n;
        }
    }
}

void copy_action_to_fluid(const unsigned char* action, const EngineSlot& engine, const BoundingBox<int>& box)
{
    scatter(action, box.Width(), box.x0, box.y0, engine, box);
}

void copy_fluid_to_action(const EngineSlot& engine, unsigned char* action, const BoundingBox<int>& box)
{
    print_dbg_line(__FILE__, __LINE__, "copy_fluid_to_action() timer_copy");
    gather(engine, box, action, box.Width(), box.x0, box.y0);
}

// Tiles. A null tile reads as zero cells.
const unsigned char* zero_cells()
{
    static const unsigned char zeros[std::size_t(kFluidTileCells) * kFluidTileMaxCellBytes] = {};
    return zeros;
}

// Reads tiles' cells; a coded tile is decoded into the reader's own room, made with the reader, so a
// reader serves one tile at a time and reading takes no memory.
class TileReader {
public:
    TileReader() : mRoom(std::size_t(kFluidTileCells) * kFluidTileMaxCellBytes) { FluidTileCoder::Prepare(); }
    const unsigned char* operator()(const FluidTilePtr& tile)
    {
        return tile ? tile->Cells(mRoom) : zero_cells();
    }

private:
    std::vector<unsigned char> mRoom;
};

std::size_t tile_bytes(int cellBytes)
{
    return std::size_t(kFluidTileCells) * std::size_t(cellBytes);
}

// The byte offset of grid cell (x, y) in tile (tx, ty).
std::size_t tile_offset(int tx, int ty, int x, int y, int cellBytes)
{
    return (std::size_t(y - ty * kFluidTileSide) * kFluidTileSide + std::size_t(x - tx * kFluidTileSide)) *
           std::size_t(cellBytes);
}

// Calls visit(tx, ty, part) for every tile that box meets, part being the box's cells in it.
template <typename Visit> void for_each_tile(const BoundingBox<int>& box, Visit&& visit)
{
    if (box.IsEmpty() || box.x0 < 0 || box.y0 < 0)
        return;
    for (int ty = box.y0 / kFluidTileSide; ty <= box.y1 / kFluidTileSide; ++ty)
        for (int tx = box.x0 / kFluidTileSide; tx <= box.x1 / kFluidTileSide; ++tx)
            visit(tx, ty, box.Intersected(fluid_tile_cells(tx, ty)));
}

// Engine cells of part into a tile-shaped buffer / from one.
void gather_tile(const EngineSlot& e, int tx, int ty, const BoundingBox<int>& part, unsigned char* tile)
{
    gather(e, part, tile, kFluidTileSide, tx * kFluidTileSide, ty * kFluidTileSide);
}

void scatter_tile(const unsigned char* tile, int tx, int ty, const EngineSlot& e,
                  const BoundingBox<int>& part)
{
    scatter(tile, kFluidTileSide, tx * kFluidTileSide, ty * kFluidTileSide, e, part);
}

// Copies the cells of part from one tile-shaped buffer to another of the same tile.
void copy_tile_part(const unsigned char* from, unsigned char* to, int tx, int ty,
                    const BoundingBox<int>& part, int cellBytes)
{
    const std::size_t row = std::size_t(part.Width()) * std::size_t(cellBytes);
    for (int y = part.y0; y <= part.y1; ++y) {
        const std::size_t at = tile_offset(tx, ty, part.x0, y, cellBytes);
        std::memcpy(to + at, from + at, row);
    }
}

bool tile_part_equal(const unsigned char* a, const unsigned char* b, int tx, int ty,
                     const BoundingBox<int>& part, int cellBytes)
{
    const std::size_t row = std::size_t(part.Width()) * std::size_t(cellBytes);
    for (int y = part.y0; y <= part.y1; ++y) {
        const std::size_t at = tile_offset(tx, ty, part.x0, y, cellBytes);
        if (std::memcmp(a + at, b + at, row) != 0)
            return false;
    }
    return true;
}

EngineSlot* engine_slots(FluidEngine* engine, const FluidUndoLayout& layout, int access, EngineSlot* out)
{
    for (int s = 0; s < kFluidUndoSlots; ++s)
        out[s] = engine_slot(engine, layout.kept[s], access);
    return out;
}

} // namespace

// Where the engine differs from the snapshot inside a box: the cells' bounding box, and per slot the
// tiles that hold such a cell.
struct FluidDifferences {
    BoundingBox<int> box;
    FluidTileSet looked; // only its rectangle: the tiles looked at
    std::vector<unsigned char> tiles[kFluidUndoSlots];

    bool Differs(int slot, int tx, int ty) const
    {
        return looked.Covers(tx, ty) && tiles[slot][std::size_t(ty - looked.ty0) * std::size_t(looked.tw) +
                                                    std::size_t(tx - looked.tx0)];
    }
};

namespace {

// Compares the engine with the snapshot over box (grid cells), tile by tile.
FluidDifferences find_differences(FluidEngine* engine, const FluidSnapshot& snapshot,
                                  const BoundingBox<int>& box)
{
    FluidDifferences found;
    if (box.IsEmpty())
        return found;
    const FluidUndoLayout& layout = snapshot.GetLayout();
    found.looked.tx0 = box.x0 / kFluidTileSide;
    found.looked.ty0 = box.y0 / kFluidTileSide;
    found.looked.tw = box.x1 / kFluidTileSide - found.looked.tx0 + 1;
    found.looked.th = box.y1 / kFluidTileSide - found.looked.ty0 + 1;
    for (auto& t : found.tiles)
        t.assign(std::size_t(found.looked.tw) * std::size_t(found.looked.th), 0);
    EngineSlot kept[kFluidUndoSlots];
    engine_slots(engine, layout, 0, kept);
    std::vector<unsigned char> now(tile_bytes(kFluidTileMaxCellBytes));
    TileReader read;
    for_each_tile(box, [&](int tx, int ty, const BoundingBox<int>& part) {
        for (int s = 0; s < kFluidUndoSlots; ++s) {
            const int n = kept[s].cellBytes;
            if (n == 0)
                continue;
            gather_tile(kept[s], tx, ty, part, now.data());
            const unsigned char* before = read(snapshot.Tile(s, tx, ty));
            const std::size_t row = std::size_t(part.Width()) * std::size_t(n);
            for (int y = part.y0; y <= part.y1; ++y) {
                const std::size_t at = tile_offset(tx, ty, part.x0, y, n);
                const unsigned char* a = before + at;
                const unsigned char* b = now.data() + at;
                if (std::memcmp(a, b, row) == 0)
                    continue;
                found.tiles[s][std::size_t(ty - found.looked.ty0) * std::size_t(found.looked.tw) +
                               std::size_t(tx - found.looked.tx0)] = 1;
                int lo = part.x0, hi = part.x1;
                while (std::memcmp(a + std::size_t(lo - part.x0) * n, b + std::size_t(lo - part.x0) * n,
                                   std::size_t(n)) == 0)
                    ++lo;
                while (std::memcmp(a + std::size_t(hi - part.x0) * n, b + std::size_t(hi - part.x0) * n,
                                   std::size_t(n)) == 0)
                    --hi;
                found.box.Add(BoundingBox<int>(lo, y, hi, y));
            }
        }
    });
    return found;
}

bool all_bytes(const unsigned char* p, std::size_t n, unsigned char value)
{
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] != value)
            return false;
    return true;
}

// Whether every cell of the tile content repeats its first cell.
bool uniform_cells(const unsigned char* p, int cellBytes)
{
    for (int c = 1; c < kFluidTileCells; ++c)
        if (std::memcmp(p, p + std::size_t(c) * std::size_t(cellBytes), std::size_t(cellBytes)) != 0)
            return false;
    return true;
}

// Decodes each coded tile into its tile of cells, on all processors (each thread has its own decoding
// context). Throws std::bad_alloc when a thread could not make its context.
void decode_tiles(const std::vector<std::pair<const FluidTile*, FluidTile*>>& decodes)
{
    const std::int64_t count = std::int64_t(decodes.size());
    bool failed = false;
#pragma omp parallel for schedule(dynamic, 16) if (count > 64) reduction(|| : failed)
    for (std::int64_t i = 0; i < count; ++i) {
        const auto& [coded, cells] = decodes[std::size_t(i)];
        try {
            coded->DecodeInto(cells->Data());
        } catch (...) {
            failed = true;
        }
    }
    if (failed)
        throw std::bad_alloc();
}

LayerBitmap* current_bitmap_layer(LayerManager* layerManager)
{
    return layerManager ? dynamic_cast<LayerBitmap*>(layerManager->GetCurrentLayer()) : nullptr;
}

} // namespace

// ------------------------------------------------------------------------------------------ snapshot

FluidSnapshot::FluidSnapshot() : mLayout(FluidUndoLayout::Plain(0, 0)) {}

FluidSnapshot& FluidSnapshot::Instance()
{
    static FluidSnapshot snapshot;
    return snapshot;
}

void FluidSnapshot::Release()
{
    for (int s = 0; s < kFluidUndoSlots; ++s)
        for (const FluidTilePtr& t : mTiles.tiles[s])
            LetGo(s, t);
    mTiles.Clear();
    for (auto& u : mUniform)
        u.reset();
}

void FluidSnapshot::Allocate(FluidEngine* engine)
{
    const FluidUndoLayout layout = FluidUndoLayout::Of(engine);
    Release();
    mValid = false;
    mTiles.Reset(grid_box(layout));
    mLayout = layout;
    mValid = true;
}

void FluidSnapshot::Allocate(int width, int height)
{
    const FluidUndoLayout layout = FluidUndoLayout::Plain(width, height);
    Release();
    mValid = false;
    mTiles.Reset(grid_box(layout));
    mLayout = layout;
    mValid = true;
}

bool FluidSnapshot::Matches(FluidEngine* engine) const
{
    if (!mValid || !engine || !engine->IsUsable())
        return false;
    const FluidUndoLayout layout = FluidUndoLayout::Of(engine);
    return layout == mLayout;
}

const FluidTilePtr& FluidSnapshot::Tile(int slot, int tx, int ty) const
{
    static const FluidTilePtr none;
    return mValid && mTiles.Covers(tx, ty) ? mTiles.At(slot, tx, ty) : none;
}

void FluidSnapshot::ReadCells(int slot, int x, int y, int count, unsigned char* out) const
{
    const int n = mLayout.kept[slot].cellBytes;
    thread_local TileReader read;
    while (count > 0) {
        const int tx = x / kFluidTileSide, ty = y / kFluidTileSide;
        const int run = std::min(count, (tx + 1) * kFluidTileSide - x);
        std::memcpy(out, read(Tile(slot, tx, ty)) + tile_offset(tx, ty, x, y, n),
                    std::size_t(run) * std::size_t(n));
        out += std::size_t(run) * std::size_t(n);
        x += run;
        count -= run;
    }
}

std::size_t FluidSnapshot::GetHeldBytes() const
{
    std::size_t bytes = mTiles.TableBytes();
    for (int s = 0; s < kFluidUndoSlots; ++s) {
        if (mUniform[s])
            bytes += mUniform[s]->Bytes();
        for (const FluidTilePtr& t : mTiles.tiles[s])
            if (t && t != mUniform[s])
                bytes += t->Bytes();
    }
    return bytes;
}

void FluidSnapshot::StoreTile(int slot, const unsigned char* content, int cellBytes, FluidTilePtr& tile)
{
    const std::size_t bytes = tile_bytes(cellBytes);
    if (all_bytes(content, bytes, 0)) {
        LetGo(slot, tile);
        tile.reset();
        return;
    }
    const bool uniform = uniform_cells(content, cellBytes);
    FluidTilePtr& shared = mUniform[slot];
    thread_local TileReader read;
    if (uniform && shared && std::memcmp(read(shared), content, std::size_t(cellBytes)) == 0) {
        LetGo(slot, tile);
        tile = shared;
        return;
    }
    // Written in place only while no record (and no shared use) holds it.
    if (tile && tile.use_count() == 1 && tile != shared && !tile->IsCoded()) {
        std::memcpy(tile->Data(), content, bytes);
    } else {
        FluidTilePtr fresh = FluidTile::Make(cellBytes);
        std::memcpy(fresh->Data(), content, bytes);
        LetGo(slot, tile);
        tile = std::move(fresh);
    }
    if (uniform)
        shared = tile;
}

void FluidSnapshot::AdoptTiles(FluidTileSet& tiles, const FluidUndoLayout& layout) noexcept
{
    if (!mValid || layout != mLayout)
        return;
    for (int s = 0; s < kFluidUndoSlots; ++s)
        for (int ty = tiles.ty0; ty < tiles.ty0 + tiles.th; ++ty)
            for (int tx = tiles.tx0; tx < tiles.tx0 + tiles.tw; ++tx)
                if (mTiles.Covers(tx, ty)) {
                    FluidTilePtr& given = tiles.At(s, tx, ty);
                    mTiles.At(s, tx, ty).swap(given);
                    // The same tile back is kept, not let go.
                    if (given != mTiles.At(s, tx, ty))
                        LetGo(s, given);
                }
}

void FluidSnapshot::LetGo(int slot, const FluidTilePtr& tile) noexcept
{
    // Still held by a record (beside the snapshot or the set it goes to): from now on only undo reads it.
    if (tile && tile != mUniform[slot] && tile.use_count() > 1)
        FluidTileCoder::Instance().Submit(tile);
}

void FluidSnapshot::FillForTest(unsigned char byte)
{
    for (int s = 0; s < kFluidUndoSlots; ++s) {
        const int n = mLayout.kept[s].cellBytes;
        if (n == 0)
            continue;
        std::vector<unsigned char> content(tile_bytes(n), byte);
        for (FluidTilePtr& t : mTiles.tiles[s])
            StoreTile(s, content.data(), n, t);
    }
}

void FluidSnapshot::Refresh(FluidEngine* engine, const BoundingBox<int>& box)
{
    EngineSlot kept[kFluidUndoSlots];
    engine_slots(engine, mLayout, 0, kept);
    std::vector<unsigned char> content(tile_bytes(kFluidTileMaxCellBytes));
    TileReader read;
    for_each_tile(box, [&](int tx, int ty, const BoundingBox<int>& part) {
        for (int s = 0; s < kFluidUndoSlots; ++s) {
            const int n = kept[s].cellBytes;
            if (n == 0)
                continue;
            FluidTilePtr& tile = mTiles.At(s, tx, ty);
            const std::size_t bytes = tile_bytes(n);
            const unsigned char* before = read(tile);
            std::memcpy(content.data(), before, bytes);
            gather_tile(kept[s], tx, ty, part, content.data());
            if (std::memcmp(content.data(), before, bytes) != 0)
                StoreTile(s, content.data(), n, tile);
        }
    });
}

void FluidSnapshot::CopyFromFluid(FluidEngine* engine, BoundingBox<int> box)
{
    if (!engine || !engine->IsUsable())
        return;
    const bool done = run_guarded([&] {
        BoundingBox<int> b = box;
        if (!Matches(engine)) {
            // Made for another engine or grid, or let go: only the whole engine makes it whole again.
            Allocate(engine);
            b = grid_box(mLayout);
        }
        b.Add(engine->mSnapshotBox);
        Refresh(engine, b.Intersected(grid_box(mLayout)));
    });
    if (!done) {
        // A part refreshed and a part not would give the next record a wrong before state.
        Release();
        mValid = false;
    }
    engine->ResetSnapshotBox();
}

bool FluidSnapshot::RestoreToFluid(FluidEngine* engine, BoundingBox<int> box,
                                   const std::function<bool(int x, int y)>& keep)
{
    if (!engine || !engine->IsUsable() || !Matches(engine) || !keep)
        return false;
    box = box.Intersected(grid_box(mLayout));
    if (box.IsEmpty())
        return true;
    // ReadCells' reader (its decoding room) and the row are made before anything is written: without
    // memory for them nothing changes.
    FluidLayersBuffer row;
    try {
        ReadCells(0, box.x0, box.y0, 0, nullptr);
        row.Allocate(int(box.Width()), 1, mLayout);
    } catch (const std::bad_alloc&) {
        return false;
    }
    EngineSlot targets[kFluidUndoSlots];
    engine_slots(engine, mLayout, 1, targets);
    for (int y = box.y0; y <= box.y1; ++y) {
        int x = box.x0;
        while (x <= box.x1) {
            if (!keep(x, y)) {
                ++x;
                continue;
            }
            int end = x;
            while (end + 1 <= box.x1 && keep(end + 1, y))
                ++end;
            const BoundingBox<int> span(x, y, end, y);
            for (int s = 0; s < kFluidUndoSlots; ++s) {
                if (targets[s].cellBytes == 0)
                    continue;
                ReadCells(s, x, y, end - x + 1, row.Array(s));
                scatter(row.Array(s), span.Width(), x, y, targets[s], span);
            }
            x = end + 1;
        }
    }
    return true;
}

void FluidSnapshot::CopyFromFluidWhole(FluidEngine* engine)
{
    if (!engine)
        return;
    CopyFromFluid(engine, BoundingBox<int>(0, 0, engine->mGridWidth - 1, engine->mGridHeight - 1));
}

// ------------------------------------------------------------------------------------------ record

ActionBrushStrokeFluid::ActionBrushStrokeFluid(int layerId, LayerManager* layerManager, Fluid* fluid,
                                               FluidActionType type)
    : Action(ActionType::ACTION_BRUSH_STROKE_FLUID), mpLayerManager(layerManager), mLayerId(layerId),
      mpFluid(fluid), mFluidActionType(type), mLayout(FluidUndoLayout::Plain(0, 0))
{
}

ActionBrushStrokeFluid::~ActionBrushStrokeFluid() = default;

void ActionBrushStrokeFluid::AddBoundingBox(BoundingBox<int> box)
{
    mBoundingBox.Add(box);
}

void ActionBrushStrokeFluid::AllocateBuffers()
{
    FluidTileSet tiles;
    tiles.Reset(mBoundingBox);
    ReserveHeld(tiles);
    mTiles.Swap(tiles);
    CountHeld(nullptr);
}

void ActionBrushStrokeFluid::ReserveHeld(const FluidTileSet& tiles)
{
    mHeldNext.reserve(std::size_t(tiles.tw) * std::size_t(tiles.th) * kFluidUndoSlots);
}

void ActionBrushStrokeFluid::CountHeld(const FluidDifferences* changing) noexcept
{
    const FluidSnapshot& snapshot = FluidSnapshot::Instance();
    const bool sameCells = snapshot.GetLayout() == mLayout;
    const std::size_t room = mHeldNext.capacity();
    mHeldNext.clear();
    std::size_t sharedBytes = 0;
    for (int s = 0; s < kFluidUndoSlots; ++s) {
        for (int ty = mTiles.ty0; ty < mTiles.ty0 + mTiles.th; ++ty) {
            for (int tx = mTiles.tx0; tx < mTiles.tx0 + mTiles.tw; ++tx) {
                const FluidTilePtr& t = mTiles.At(s, tx, ty);
                if (!t)
                    continue;
                const bool shared =
                    sameCells && (t == snapshot.Tile(s, tx, ty) || t == snapshot.SharedUniform(s));
                // Past the room made (a caller that made none): the rest is not counted.
                if ((!shared || (changing && changing->Differs(s, tx, ty))) && mHeldNext.size() < room) {
                    mHeldNext.push_back(t);
                    if (shared)
                        sharedBytes += t->Bytes();
                }
            }
        }
    }
    // The room was made for every tile of the box; the list keeps only what it lists where memory for
    // that can be had.
    std::vector<FluidTilePtr> list;
    try {
        list.reserve(mHeldNext.size());
        list.assign(mHeldNext.begin(), mHeldNext.end());
    } catch (const std::bad_alloc&) {
        list.swap(mHeldNext);
    }
    {
        std::lock_guard<std::mutex> lock(mHeldMutex);
        mHeld.swap(list);
        mHeldTable = mTiles.TableBytes() + mHeld.capacity() * sizeof(FluidTilePtr);
        mHeldShared = sharedBytes;
    }
    // The list before goes now: a tile it alone held would stay alive uncounted, and look shared to the
    // snapshot and the coder.
    std::vector<FluidTilePtr>().swap(list);
    std::vector<FluidTilePtr>().swap(mHeldNext);
}

void ActionBrushStrokeFluid::ClearHeld() noexcept
{
    std::vector<FluidTilePtr> old;
    {
        std::lock_guard<std::mutex> lock(mHeldMutex);
        mHeld.swap(old);
        mHeldTable = 0;
        mHeldShared = 0;
    }
    std::vector<FluidTilePtr>().swap(mHeldNext);
}

std::size_t ActionBrushStrokeFluid::GetDataSize() const
{
    std::lock_guard<std::mutex> lock(mHeldMutex);
    std::size_t bytes = mHeldTable;
    for (const FluidTilePtr& t : mHeld)
        bytes += t->Bytes();
    return bytes;
}

std::size_t ActionBrushStrokeFluid::GetKeepBytes() const
{
    std::lock_guard<std::mutex> lock(mHeldMutex);
    return mHeldShared;
}

std::size_t ActionBrushStrokeFluid::GetExchangeBytes() const
{
    // Walked in the painter's thread, the one that changes the tiles and puts codes in.
    const FluidSnapshot& snapshot = FluidSnapshot::Instance();
    const bool sameCells = snapshot.GetLayout() == mLayout;
    // Where the record's cells are not the snapshot's, the engine's are copied for the other way; the
    // rest of the box it shares.
    std::size_t copied = 0;
    // Of those, the record's own tiles: what they take, against their cells.
    std::size_t ownBytes = 0, ownCells = 0;
    // What the exchange makes to write back: the cells of the coded tiles it decodes, and of the tiles
    // that the box's edge cuts, which it puts together from the snapshot's and the record's cells.
    std::size_t written = 0;
    for_each_tile(mBoundingBox, [&](int tx, int ty, const BoundingBox<int>& part) {
        if (!mTiles.Covers(tx, ty))
            return;
        const bool whole = part == fluid_tile_cells(tx, ty);
        for (int s = 0; s < kFluidUndoSlots; ++s) {
            const int n = mLayout.kept[s].cellBytes;
            if (n <= 0)
                continue;
            const FluidTilePtr& mine = mTiles.At(s, tx, ty);
            if (sameCells ? mine == snapshot.Tile(s, tx, ty) : !mine)
                continue;
            const std::size_t cells = tile_bytes(n);
            copied += cells;
            if (mine) {
                ownBytes += mine->Bytes();
                ownCells += cells;
            }
            if (!whole || (mine && mine->IsCoded()))
                written += cells;
        }
    });
    // The copy is coded, as the record's own tiles are, before the exchange decodes what it writes back;
    // its codes stand beside its cells until all of them are made.
    const std::size_t codedCopy =
        ownCells > 0 ? std::size_t(double(copied) * double(ownBytes) / double(ownCells)) : copied;
    return codedCopy + std::max(copied, written);
}

std::size_t ActionBrushStrokeFluid::GetTableBytes() const
{
    std::lock_guard<std::mutex> lock(mHeldMutex);
    return mHeldTable;
}

void ActionBrushStrokeFluid::SubmitOwnTiles() const
{
    const FluidSnapshot& snapshot = FluidSnapshot::Instance();
    const bool sameCells = snapshot.GetLayout() == mLayout;
    for (int s = 0; s < kFluidUndoSlots; ++s)
        for (int ty = mTiles.ty0; ty < mTiles.ty0 + mTiles.th; ++ty)
            for (int tx = mTiles.tx0; tx < mTiles.tx0 + mTiles.tw; ++tx) {
                const FluidTilePtr& t = mTiles.At(s, tx, ty);
                if (t && !(sameCells && (t == snapshot.Tile(s, tx, ty) || t == snapshot.SharedUniform(s))))
                    FluidTileCoder::Instance().Submit(t);
            }
}

FluidLayersBuffer ActionBrushStrokeFluid::GetBuffers() const
{
    FluidLayersBuffer buffer;
    const BoundingBox<int> box = mBoundingBox;
    if (box.IsEmpty())
        return buffer;
    buffer.Allocate(int(box.Width()), int(box.Height()), mLayout);
    const std::size_t w = std::size_t(box.Width());
    TileReader read;
    for_each_tile(box, [&](int tx, int ty, const BoundingBox<int>& part) {
        if (!mTiles.Covers(tx, ty))
            return;
        for (int s = 0; s < kFluidUndoSlots; ++s) {
            const int n = buffer.CellBytes(s);
            if (n == 0)
                continue;
            const unsigned char* from = read(mTiles.At(s, tx, ty));
            for (int y = part.y0; y <= part.y1; ++y)
                std::memcpy(buffer.Array(s) + (std::size_t(y - box.y0) * w + std::size_t(part.x0 - box.x0)) *
                                                  std::size_t(n),
                            from + tile_offset(tx, ty, part.x0, y, n),
                            std::size_t(part.Width()) * std::size_t(n));
        }
    });
    return buffer;
}

void ActionBrushStrokeFluid::Finish()
{
    FluidEngine* engine = mpFluid ? mpFluid->GetEngine() : nullptr;
    FluidSnapshot& snapshot = FluidSnapshot::Instance();
    mLost = false;
    if (!engine || !snapshot.Matches(engine)) {
        // No before state for this engine (none in use, or it was switched since the snapshot was
        // made): record nothing rather than a wrong state.
        mLost = !mBoundingBox.IsEmpty();
        mBoundingBox = BoundingBox<int>();
        return;
    }
    mLayout = snapshot.GetLayout();
    AddBoundingBox(engine->mSnapshotBox);
    mBoundingBox = mBoundingBox.Intersected(grid_box(mLayout));
    // The boxes say where the engine may have worked (after an open or an undo, the whole grid, though
    // nothing there is wet); the record holds only the cells that did change.
    const FluidDifferences changed = find_differences(engine, snapshot, mBoundingBox);
    mBoundingBox = changed.box;
    if (mBoundingBox.IsEmpty()) {
        mBoundingBox = BoundingBox<int>();
        return;
    }
    // The snapshot's tiles are the state before: the record shares them. Those the stroke changed are
    // the record's own once the snapshot is refreshed after it.
    const bool done = run_guarded([&] {
        FluidTileSet tiles;
        tiles.Reset(mBoundingBox);
        ReserveHeld(tiles);
        for_each_tile(mBoundingBox, [&](int tx, int ty, const BoundingBox<int>&) {
            for (int s = 0; s < kFluidUndoSlots; ++s)
                tiles.At(s, tx, ty) = snapshot.Tile(s, tx, ty);
        });
        mTiles.Swap(tiles);
    });
    if (!done) {
        mTiles.Clear();
        mBoundingBox = BoundingBox<int>();
        ClearHeld();
        throw std::bad_alloc();
    }
    CountHeld(&changed);
}

FluidEngine* ActionBrushStrokeFluid::EngineForExchange()
{
    FluidEngine* engine = mpFluid ? mpFluid->GetEngine() : nullptr;
    const FluidUndoLayout layout = FluidUndoLayout::Of(engine);
    if (layout.canvasWidth != mLayout.canvasWidth || layout.canvasHeight != mLayout.canvasHeight)
        throw user_error(QT_TRANSLATE_NOOP("QObject", "The canvas has changed its size since this change."));
    if (layout != mLayout)
        ConvertTo(layout);
    FluidSnapshot& snapshot = FluidSnapshot::Instance();
    if (!snapshot.Matches(engine))
        snapshot.CopyFromFluidWhole(engine);
    return engine;
}

namespace {

// Where one engine layer's value sits inside a packed cell of a slot, and how it is stored there.
struct Component {
    int offset = -1; // bytes into the packed cell; -1 when the layout keeps no such layer
    FluidEngine_CellType::Enum type = FluidEngine_CellType::None;
    bool flow = false;
};

Component find_component(const FluidUndoLayout::Slot& slot, FluidEngine_LayerType::Enum layer, int channel,
                         FluidEngine_LayerType::Enum first)
{
    Component c;
    int offset = 0;
    for (int p = 0; p < slot.partCount; ++p) {
        const FluidUndoLayout::Part& part = slot.parts[p];
        if (part.channels > 1 && part.layer == first && channel < part.channels) {
            c.offset = offset + 4 * channel;
            c.type = FluidEngine_CellType::Float;
        } else if (part.channels == 1 && part.layer == layer) {
            c.offset = offset;
            c.type = part.cellType;
        }
        if (c.offset >= 0) {
            c.flow = layer == FluidEngine_LayerType::Flow;
            return c;
        }
        offset += part.bytes;
    }
    return c;
}

// A value on the layer's own scale (Flow as 0..1), as the engines exchange their states.
float read_component(const unsigned char* cell, const Component& c)
{
    switch (c.type) {
    case FluidEngine_CellType::UInt8:
        return c.flow ? float(cell[c.offset]) / 255.0f : float(cell[c.offset]);
    case FluidEngine_CellType::Int8:
        return float(static_cast<signed char>(cell[c.offset]));
    case FluidEngine_CellType::Int32: {
        std::int32_t v;
        std::memcpy(&v, cell + c.offset, 4);
        return float(v);
    }
    case FluidEngine_CellType::Float: {
        float v;
        std::memcpy(&v, cell + c.offset, 4);
        return v;
    }
    default:
        return 0.0f;
    }
}

void write_component(unsigned char* cell, const Component& c, float v)
{
    switch (c.type) {
    case FluidEngine_CellType::UInt8: {
        const float x = c.flow ? v * 255.0f : v;
        cell[c.offset] = static_cast<unsigned char>(!(x > 0.0f)   ? 0.0f
                                                    : x >= 255.0f ? 255.0f
                                                                  : std::floor(x + 0.5f));
        break;
    }
    case FluidEngine_CellType::Int8: {
        const float x = !(v > -128.0f) ? -128.0f : v >= 127.0f ? 127.0f : std::floor(v + 0.5f);
        cell[c.offset] = static_cast<unsigned char>(static_cast<signed char>(x));
        break;
    }
    case FluidEngine_CellType::Int32: {
        const std::int32_t x = v != 0.0f ? 1 : 0;
        std::memcpy(cell + c.offset, &x, 4);
        break;
    }
    case FluidEngine_CellType::Float:
        std::memcpy(cell + c.offset, &v, 4);
        break;
    default:
        break;
    }
}

} // namespace

void ActionBrushStrokeFluid::ConvertTo(const FluidUndoLayout& layout)
{
    // The canvas part of the box: the border cells belong to each engine's own frame.
    const FluidUndoLayout& old = mLayout;
    const BoundingBox<int> canvas(0, 0, old.canvasWidth - 1, old.canvasHeight - 1);
    const BoundingBox<int> c =
        BoundingBox<int>(mBoundingBox.x0 - old.borderLeft, mBoundingBox.y0 - old.borderTop,
                         mBoundingBox.x1 - old.borderLeft, mBoundingBox.y1 - old.borderTop)
            .Intersected(canvas);
    if (c.IsEmpty()) {
        mBoundingBox = BoundingBox<int>();
        mTiles.Clear();
        ClearHeld();
        mLayout = layout;
        return;
    }
    const FluidLayersBuffer held = GetBuffers();
    const BoundingBox<int> box(c.x0 + layout.borderLeft, c.y0 + layout.borderTop, c.x1 + layout.borderLeft,
                               c.y1 + layout.borderTop);
    FluidLayersBuffer converted;
    converted.Allocate(int(box.Width()), int(box.Height()), layout);
    using T = FluidEngine_LayerType;
    static const std::vector<T::Enum> layers[kFluidUndoSlots] = {
        {T::U, T::V},
        {T::Flow},
        {T::Mass},
        {T::DensR, T::DensG, T::DensB},
        {T::DensA},
        {T::DensS},
        {T::MidR, T::MidG, T::MidB},
        {T::MidA},
        {T::MidS},
        {T::ChangeMap},
    };
    const std::int64_t oldRow = mBoundingBox.Width();
    const std::int64_t newRow = box.Width();
    for (int s = 0; s < kFluidUndoSlots; ++s) {
        const int oldBytes = held.CellBytes(s), newBytes = converted.CellBytes(s);
        if (!oldBytes || !newBytes)
            continue;
        for (std::size_t k = 0; k < layers[s].size(); ++k) {
            const Component from = find_component(old.kept[s], layers[s][k], int(k), layers[s][0]);
            const Component to = find_component(layout.kept[s], layers[s][k], int(k), layers[s][0]);
            if (from.offset < 0 || to.offset < 0)
                continue;
            for (int y = c.y0; y <= c.y1; ++y) {
                for (int x = c.x0; x <= c.x1; ++x) {
                    const std::int64_t i = std::int64_t(y + old.borderTop - mBoundingBox.y0) * oldRow +
                                           (x + old.borderLeft - mBoundingBox.x0);
                    const std::int64_t j = std::int64_t(y - c.y0) * newRow + (x - c.x0);
                    write_component(converted.Array(s) + j * newBytes, to,
                                    read_component(held.Array(s) + i * oldBytes, from));
                }
            }
        }
    }
    // Into tiles of their own: the snapshot is of the other engine's cells.
    FluidTileSet tiles;
    tiles.Reset(box);
    std::vector<unsigned char> content(tile_bytes(kFluidTileMaxCellBytes));
    for_each_tile(box, [&](int tx, int ty, const BoundingBox<int>& part) {
        for (int s = 0; s < kFluidUndoSlots; ++s) {
            const int n = converted.CellBytes(s);
            if (n == 0)
                continue;
            std::memset(content.data(), 0, tile_bytes(n));
            for (int y = part.y0; y <= part.y1; ++y)
                std::memcpy(content.data() + tile_offset(tx, ty, part.x0, y, n),
                            converted.Array(s) + (std::size_t(y - box.y0) * std::size_t(newRow) +
                                                  std::size_t(part.x0 - box.x0)) *
                                                     std::size_t(n),
                            std::size_t(part.Width()) * std::size_t(n));
            if (!all_bytes(content.data(), tile_bytes(n), 0)) {
                tiles.At(s, tx, ty) = FluidTile::Make(n);
                std::memcpy(tiles.At(s, tx, ty)->Data(), content.data(), tile_bytes(n));
            }
        }
    });
    ReserveHeld(tiles);
    mTiles.Swap(tiles);
    mBoundingBox = box;
    mLayout = layout;
    CountHeld(nullptr);
    SubmitOwnTiles();
}

bool ActionBrushStrokeFluid::Update()
{
    FluidEngine* engine = mpFluid ? mpFluid->GetEngine() : nullptr;
    if (!engine || !engine->IsUsable() || mBoundingBox.IsEmpty())
        return false;
    FluidSnapshot& snapshot = FluidSnapshot::Instance();
    if (FluidUndoLayout::Of(engine) != mLayout || !snapshot.Matches(engine))
        return false; // the exchange carries the record over first
    // Of the cells the engine went over since the snapshot's refresh, those that changed.
    const FluidDifferences flowed =
        find_differences(engine, snapshot, engine->mSnapshotBox.Intersected(grid_box(mLayout)));
    BoundingBox<int> grown = mBoundingBox;
    grown.Add(flowed.box);
    if (grown == mBoundingBox)
        return true;
    // The grown record is made whole before it replaces the old one: the cells saved so far stay, the
    // new ones are the snapshot's. A tile of both is shared as it is where one side covers it.
    const BoundingBox<int> old = mBoundingBox;
    FluidTileSet next;
    const bool done = run_guarded([&] {
        FluidTileSet tiles;
        tiles.Reset(grown);
        ReserveHeld(tiles);
        std::vector<unsigned char> content(tile_bytes(kFluidTileMaxCellBytes));
        TileReader readFresh, readSaved;
        for_each_tile(grown, [&](int tx, int ty, const BoundingBox<int>& part) {
            const BoundingBox<int> kept = old.Intersected(part);
            for (int s = 0; s < kFluidUndoSlots; ++s) {
                const FluidTilePtr& fresh = snapshot.Tile(s, tx, ty);
                FluidTilePtr& to = tiles.At(s, tx, ty);
                if (kept.IsEmpty() || !mTiles.Covers(tx, ty)) {
                    to = fresh;
                    continue;
                }
                const FluidTilePtr& saved = mTiles.At(s, tx, ty);
                if (saved == fresh || kept == part) {
                    to = saved;
                    continue;
                }
                const int n = mLayout.kept[s].cellBytes;
                if (n == 0)
                    continue;
                const unsigned char* freshCells = readFresh(fresh);
                std::memcpy(content.data(), freshCells, tile_bytes(n));
                copy_tile_part(readSaved(saved), content.data(), tx, ty, kept, n);
                if (std::memcmp(content.data(), freshCells, tile_bytes(n)) == 0) {
                    to = fresh;
                } else if (!all_bytes(content.data(), tile_bytes(n), 0)) {
                    to = FluidTile::Make(n);
                    std::memcpy(to->Data(), content.data(), tile_bytes(n));
                }
            }
        });
        next.Swap(tiles);
    });
    if (!done) {
        std::vector<FluidTilePtr>().swap(mHeldNext);
        throw std::bad_alloc();
    }
    mTiles.Swap(next);
    mBoundingBox = grown;
    CountHeld(&flowed);
    SubmitOwnTiles();
    return true;
}

void ActionBrushStrokeFluid::SwapWithFluid()
{
    FluidEngine* engine = mpFluid ? mpFluid->GetEngine() : nullptr;
    if (!engine || mBoundingBox.IsEmpty())
        return;
    const BoundingBox<int> r = mBoundingBox;
    // What the engine's next step was to go over anyway: the paint still flowing.
    const BoundingBox<int> flowing = engine->mActiveBox.Intersected(
        BoundingBox<int>(0, 0, engine->mGridWidth - 1, engine->mGridHeight - 1));
    FluidSnapshot& snapshot = FluidSnapshot::Instance();
    // The engine's own cells of the box, made before anything is written. (The snapshot's would miss
    // what flowed after its last refresh, and a redo would lose that paint.) Where they are the
    // snapshot's, its tile is shared.
    FluidTileSet held;
    held.Reset(r);
    ReserveHeld(held);
    TileReader readA, readB;
    EngineSlot from[kFluidUndoSlots];
    engine_slots(engine, mLayout, 0, from);
    std::vector<unsigned char> content(tile_bytes(kFluidTileMaxCellBytes));
    for_each_tile(r, [&](int tx, int ty, const BoundingBox<int>& part) {
        for (int s = 0; s < kFluidUndoSlots; ++s) {
            const int n = from[s].cellBytes;
            if (n == 0)
                continue;
            const FluidTilePtr& reference = snapshot.Tile(s, tx, ty);
            const unsigned char* referenceCells = readA(reference);
            std::memcpy(content.data(), referenceCells, tile_bytes(n));
            gather_tile(from[s], tx, ty, part, content.data());
            FluidTilePtr& to = held.At(s, tx, ty);
            if (tile_part_equal(content.data(), referenceCells, tx, ty, part, n))
                to = reference;
            else
                snapshot.StoreTile(s, content.data(), n, to);
        }
    });
    // The copy for the redo is coded at once, on all processors, before the snapshot's cells are decoded
    // below, so that the two never stand as cells side by side: its own tiles, and the snapshot's that it
    // shares and that the snapshot lets go of once the record is written back (where the record's tile
    // differs). A coded tile reads the same, also while the exchange goes on. Where an uncoded whole tile
    // of the record has the snapshot's cells, the snapshot keeps its tile (below) as cells.
    std::vector<FluidTile*> fresh;
    for_each_tile(r, [&](int tx, int ty, const BoundingBox<int>& part) {
        for (int s = 0; s < kFluidUndoSlots; ++s) {
            const FluidTilePtr& t = held.At(s, tx, ty);
            const FluidTilePtr& mine = mTiles.At(s, tx, ty);
            if (t && !t->IsCoded() && t != snapshot.SharedUniform(s) &&
                (t != snapshot.Tile(s, tx, ty) || t != mine) &&
                !(t == snapshot.Tile(s, tx, ty) && mine && !mine->IsCoded() &&
                  part == fluid_tile_cells(tx, ty) &&
                  std::memcmp(mine->Data(), t->Data(), tile_bytes(from[s].cellBytes)) == 0))
                fresh.push_back(t.get());
        }
    });
    FluidTileCoder::CodeNow(fresh);

    // What the snapshot holds for the box once the record is written back, made now too, so that the
    // exchange needs no memory once it has begun: a tile the record lets go of serves the snapshot as it
    // is where it holds those cells. The snapshot keeps cells, not codes (every stroke's end reads it): a
    // coded tile of the record that goes to it whole is decoded into a tile of its own first, on all
    // processors, and the engine is written from these tiles.
    //
    // Cells the exchange leaves as they are are shared, not copied: where the record's cells of a whole
    // tile are the snapshot's, the snapshot keeps its own tile (and the steps that share it keep sharing
    // it); where they are the engine's (nothing changed there since), the copy for the other way is the
    // tile written back. So an undo or a redo keeps only what differs, and rounds of them give back what
    // they took; after a flow between them (the window's passes after each key press) a step took a copy
    // of every such tile of its box and kept it.
    FluidTileSet next;
    next.Reset(r);
    struct Decoded {
        int slot, tx, ty;
    };
    std::vector<std::pair<const FluidTile*, FluidTile*>> decodes;
    std::vector<Decoded> decoded;
    // Whether the engine's cells of part are those of cells (a tile's).
    std::vector<unsigned char> engineCells(tile_bytes(kFluidTileMaxCellBytes));
    const auto engine_has = [&](int s, int tx, int ty, const BoundingBox<int>& part,
                                const unsigned char* cells) {
        gather_tile(from[s], tx, ty, part, engineCells.data());
        return tile_part_equal(engineCells.data(), cells, tx, ty, part, from[s].cellBytes);
    };
    // For the written-back tile to of a whole tile.
    const auto share_whole = [&](int s, int tx, int ty, FluidTilePtr& to) {
        const FluidTilePtr& base = snapshot.Tile(s, tx, ty);
        if (base && std::memcmp(to->Data(), readA(base), tile_bytes(from[s].cellBytes)) == 0)
            to = base;
        else if (engine_has(s, tx, ty, fluid_tile_cells(tx, ty), to->Data()))
            held.At(s, tx, ty) = to;
    };
    for_each_tile(r, [&](int tx, int ty, const BoundingBox<int>& part) {
        const bool whole = part == fluid_tile_cells(tx, ty);
        for (int s = 0; s < kFluidUndoSlots; ++s) {
            const int n = from[s].cellBytes;
            if (n == 0)
                continue;
            const FluidTilePtr& base = snapshot.Tile(s, tx, ty);
            const FluidTilePtr& mine = mTiles.At(s, tx, ty);
            FluidTilePtr& to = next.At(s, tx, ty);
            if (mine == base || (whole && (!mine || !mine->IsCoded()))) {
                to = mine;
                if (mine && mine != base)
                    share_whole(s, tx, ty, to);
                continue;
            }
            if (whole) {
                to = FluidTile::Make(n);
                decodes.emplace_back(mine.get(), to.get());
                decoded.push_back({s, tx, ty});
                continue;
            }
            const unsigned char* baseCells = readA(base);
            const unsigned char* mineCells = readB(mine);
            std::memcpy(content.data(), baseCells, tile_bytes(n));
            copy_tile_part(mineCells, content.data(), tx, ty, part, n);
            if (std::memcmp(content.data(), mineCells, tile_bytes(n)) == 0 && (!mine || !mine->IsCoded()))
                to = mine;
            else if (std::memcmp(content.data(), baseCells, tile_bytes(n)) == 0)
                to = base;
            else
                snapshot.StoreTile(s, content.data(), n, to);
            // The copy for the other way is the snapshot's cells outside the box and the engine's in it.
            if (engine_has(s, tx, ty, part, content.data()))
                held.At(s, tx, ty) = to;
        }
    });
    decode_tiles(decodes);
    for (const Decoded& d : decoded)
        share_whole(d.slot, d.tx, d.ty, next.At(d.slot, d.tx, d.ty));

    EngineSlot into[kFluidUndoSlots];
    engine_slots(engine, mLayout, 2, into);
    for_each_tile(r, [&](int tx, int ty, const BoundingBox<int>& part) {
        for (int s = 0; s < kFluidUndoSlots; ++s)
            if (into[s].cellBytes)
                scatter_tile(readA(next.At(s, tx, ty)), tx, ty, into[s], part);
    });
    mTiles.Swap(held);
    held.Clear();
    snapshot.AdoptTiles(next, mLayout);

    snapshot.CopyFromFluidWhole(engine);
    // The box is marked changed and rendered, and so is what was flowing: the next step goes over both
    // with every cell of them moving, as it went over every cell when the whole grid was marked; the
    // paper beyond, which that one step alone went over, keeps what it held. Marking the whole grid made
    // that step write every plane of both buffers over the whole picture, so that an undo on a large
    // artwork took the room of the artwork again.
    BoundingBox<int> marked = r;
    marked.Add(flowing);
    BoundingBox<int> render = marked;
    if (engine->mRenderPending && !engine->mRenderBox.IsEmpty())
        render.Add(engine->mRenderBox);
    engine->InvalidateBox(render.x0, render.y0, render.x1, render.y1);
    const FluidLayerCells changeMap(*engine, FluidEngine_LayerType::ChangeMap);
    if (changeMap.p) {
        for (int y = marked.y0; y <= marked.y1; ++y) {
            const std::int64_t c0 = std::int64_t(y) * engine->mGridWidth + marked.x0;
            const std::int64_t n = marked.Width();
            if (changeMap.type == FluidEngine_CellType::UInt8)
                std::memset(static_cast<unsigned char*>(changeMap.p) + c0, 1, std::size_t(n));
            else if (changeMap.type == FluidEngine_CellType::Int32)
                std::fill(static_cast<std::int32_t*>(changeMap.p) + c0,
                          static_cast<std::int32_t*>(changeMap.p) + c0 + n, 1);
            else
                for (std::int64_t c = c0; c < c0 + n; ++c)
                    changeMap.Set(c, 1.0f);
        }
    }
    const FluidLayerCells u(*engine, FluidEngine_LayerType::U);
    const FluidLayerCells v(*engine, FluidEngine_LayerType::V);
    const FluidLayerCells temp1(*engine, FluidEngine_LayerType::Temp1);
    const FluidLayerCells temp2(*engine, FluidEngine_LayerType::Temp2);
    if (u.p && v.p && temp1.p && temp2.p) {
        for (int y = r.y0; y <= r.y1; ++y) {
            for (int x = r.x0; x <= r.x1; ++x) {
                const std::int64_t c = std::int64_t(y) * engine->mGridWidth + x;
                temp1.Set(c, u.Get(c));
                temp2.Set(c, v.Get(c));
            }
        }
    }
    // The cells changed outside a step: the engine looks at them again.
    engine->AddChangedBox(r.x0, r.y0, r.x1, r.y1);
    CountHeld(nullptr);
    SubmitOwnTiles();
}

void ActionBrushStrokeFluid::Exchange()
{
    if (mBoundingBox.IsEmpty())
        return;
    if (!mpLayerManager || !dynamic_cast<LayerFluid*>(mpLayerManager->GetLayerById(mLayerId)))
        throw user_error(QT_TRANSLATE_NOOP("QObject", "The layer of this change no longer exists."));
    FluidEngine* engine = EngineForExchange();
    mpLayerManager->SetCurrentLayerById(mLayerId, true);
    // Grown and exchanged, or neither: a failed exchange leaves the record as it was.
    FluidTileSet saved = mTiles;
    const BoundingBox<int> savedBox = mBoundingBox;
    std::vector<FluidTilePtr> savedHeld;
    {
        std::lock_guard<std::mutex> lock(mHeldMutex);
        savedHeld = mHeld;
    }
    try {
        Update();
        SwapWithFluid();
    } catch (...) {
        mTiles.Swap(saved);
        mBoundingBox = savedBox;
        std::vector<FluidTilePtr>().swap(mHeldNext);
        std::lock_guard<std::mutex> lock(mHeldMutex);
        mHeld.swap(savedHeld);
        mHeldTable = mTiles.TableBytes() + mHeld.capacity() * sizeof(FluidTilePtr);
        throw;
    }
    if (LayerBitmap* layer = current_bitmap_layer(mpLayerManager))
        layer->NotifyChanged(engine->EngineToCanvasBox(mBoundingBox));
}

// ------------------------------------------------------------------------------------------ temporary copy

ActionBrushStrokeFluidTemp::ActionBrushStrokeFluidTemp(LayerManager* layerManager, Fluid* fluid, int width,
                                                       int height)
    : mpLayerManager(layerManager), mpFluid(fluid), mpBuffers(std::make_unique<FluidLayersBuffer>()),
      mLayout(FluidUndoLayout::Plain(0, 0))
{
    FluidEngine* engine = fluid ? fluid->GetEngine() : nullptr;
    if (engine && engine->IsUsable())
        mLayout = FluidUndoLayout::Of(engine);
    mpBuffers->Allocate(std::max(0, width), std::max(0, height), mLayout);
}

ActionBrushStrokeFluidTemp::~ActionBrushStrokeFluidTemp() = default;

void ActionBrushStrokeFluidTemp::UpdateBoundingBox(BoundingBox<int> canvasBox)
{
    FluidEngine* engine = mpFluid ? mpFluid->GetEngine() : nullptr;
    mBoundingBox = engine ? engine->CanvasToEngineBox(canvasBox) : BoundingBox<int>();
}

void ActionBrushStrokeFluidTemp::CopyLayer(FluidEngine* engine, int layerId)
{
    const bool done = run_guarded([this, engine, layerId] {
        if (mBoundingBox.IsEmpty() || !engine)
            return;
        mLayerId = layerId;
        const FluidUndoLayout layout = FluidUndoLayout::Of(engine);
        const BoundingBox<int> box = mBoundingBox.Intersected(grid_box(layout));
        if (box.IsEmpty())
            return;
        if (!layout.SameCells(mLayout) || mpBuffers->GetCellCount() < box.Width() * box.Height()) {
            mpBuffers->Allocate(int(box.Width()), int(box.Height()), layout);
        }
        mLayout = layout;
        for (int s = 0; s < kFluidUndoSlots; ++s)
            copy_fluid_to_action(engine_slot(engine, mLayout.kept[s], 0), mpBuffers->Array(s), box);
    });
    if (!done)
        throw std::bad_alloc();
}

void ActionBrushStrokeFluidTemp::CopyToFluid()
{
    FluidEngine* engine = mpFluid ? mpFluid->GetEngine() : nullptr;
    if (mpLayerManager)
        mpLayerManager->SetCurrentLayerById(mLayerId, true);
    if (!engine || !engine->IsUsable() || mBoundingBox.IsEmpty())
        return;
    // Cells taken from another engine or grid cannot be written into this one.
    if (FluidUndoLayout::Of(engine) != mLayout)
        return;
    const BoundingBox<int> box = mBoundingBox.Intersected(grid_box(mLayout));
    for (int s = 0; s < kFluidUndoSlots; ++s)
        copy_action_to_fluid(mpBuffers->Array(s), engine_slot(engine, mLayout.kept[s], 2), box);
    engine->InvalidateBox(box.x0, box.y0, box.x1, box.y1);
    if (LayerBitmap* layer = current_bitmap_layer(mpLayerManager))
        layer->NotifyChanged(engine->EngineToCanvasBox(box));
}

int ActionBrushStrokeFluid::GetStepNameKind() const
{
    switch (mFluidActionType) {
    case CLEAR_LAYER:
        return StepName::CLEAR_LAYER;
    case DRY_ALL:
        return StepName::DRY_LAYER;
    case WET_ALL:
        return StepName::WET_LAYER;
    case FAST_DRY:
        return StepName::FAST_DRY;
    case STROKE:
        break;
    }
    return Action::GetStepNameKind();
}
