#pragma once

#include "core/bounding_box.h"
#include "model/fluid/fluid_engine.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The ten engine layers that fluid undo keeps, in the order of a FluidLayersBuffer's arrays:
// U (with V), Flow, Mass, DensR (with G, B), DensA, DensS, MidR (with G, B), MidA, MidS, ChangeMap.
constexpr int kFluidUndoSlots = 10;

// How one engine keeps those layers: per kept slot the engine buffers that make up one packed cell.
// The plain engine hands out interleaved cells (U and V in one float pair, the colour channels in one
// float triple, byte maps), so a packed cell is its own cell and every copy is a row move (54 bytes
// a cell). An engine with one plane per channel (the SIMD engine) gets its planes gathered into one
// packed cell and scattered back, channel after channel; its own cell types are kept as they are, so
// that the record restores its bytes exactly.
struct FluidUndoLayout {
    struct Part {
        FluidEngine_LayerType::Enum layer = FluidEngine_LayerType::U;
        FluidEngine_CellType::Enum cellType = FluidEngine_CellType::None;
        int bytes = 0;    // bytes of this part inside the packed cell
        int channels = 1; // floats of an interleaved part, else 1
    };
    struct Slot {
        Part parts[3];
        int partCount = 0;
        int cellBytes = 0;
    };

    Slot kept[kFluidUndoSlots];
    int gridWidth = 0;
    int gridHeight = 0;
    int canvasWidth = 0;
    int canvasHeight = 0;
    int borderLeft = 0;
    int borderTop = 0;
    std::string engineType;

    // The layout of a usable engine; throws std::runtime_error (user text) for a missing or unusable
    // engine or one whose layers cannot be read this way.
    static FluidUndoLayout Of(FluidEngine* engine);
    // The plain engine's layout for a grid of that size (cell sizes 8, 1, 4, 12, 4, 4, 12, 4, 4, 1).
    static FluidUndoLayout Plain(int gridWidth, int gridHeight);

    int CellBytes() const;
    bool SameCells(const FluidUndoLayout& other) const;
    bool operator==(const FluidUndoLayout& other) const;
    bool operator!=(const FluidUndoLayout& other) const { return !(*this == other); }
};

// Fluid undo keeps its cells in tiles of kFluidTileSide x kFluidTileSide grid cells, one tile a kept
// slot, aligned to the grid's origin. A tile's cells are packed row after row (kFluidTileSide cells a
// row) with the slot's cell size. Tiles are shared, not copied: the snapshot and every record that holds
// the same cells hold the same tile, so a cell that a stroke did not change costs a record nothing. A
// shared tile is never written; a null tile stands for cells of zero bytes only.
constexpr int kFluidTileSide = 32;
constexpr int kFluidTileCells = kFluidTileSide * kFluidTileSide;
// The largest packed cell of a slot that tiles take (the engines' cells are at most 12 bytes).
constexpr int kFluidTileMaxCellBytes = 16;

class FluidTile {
public:
    // A zero-filled tile of cells of cellBytes each. Throws std::bad_alloc (the test hook of
    // FluidLayersBuffer sees every tile's byte count first).
    static std::shared_ptr<FluidTile> Make(int cellBytes);
    FluidTile() = default;
    ~FluidTile();
    FluidTile(const FluidTile&) = delete;
    FluidTile& operator=(const FluidTile&) = delete;

    // The cells to fill, of a tile not yet shared (never a coded one).
    unsigned char* Data() { return mBytes.data(); }
    // The packed cells: the tile's own, or its code decoded into scratch (which needs room for
    // kFluidTileCells * kFluidTileMaxCellBytes bytes, so that reading takes no memory).
    const unsigned char* Cells(std::vector<unsigned char>& scratch) const;
    // Its cells into out (kFluidTileCells * CellBytes() bytes), from any thread that only reads the tile.
    // Throws std::bad_alloc when this thread's decoding context cannot be made.
    void DecodeInto(unsigned char* out) const;
    // What the tile takes: its cells, or its code once coded. Read from any thread.
    std::size_t Bytes() const { return mHeld.load(std::memory_order_relaxed); }
    bool IsCoded() const { return mCoded; }
    int CellBytes() const { return mCellBytes; }
    // What every tile alive takes together (Bytes() summed), counted as tiles are made, coded and freed:
    // tests weigh what the records and the snapshot say they hold against it.
    static std::size_t LiveBytesForTest();
    // The most LiveBytesForTest() stood at since the last reset (which starts it from what is alive).
    static std::size_t PeakLiveBytesForTest();
    static void ResetPeakLiveBytesForTest();

private:
    friend class FluidTileCoder;
    // Sets what the tile takes, and the count of all tiles with it.
    void SetHeld(std::size_t bytes) noexcept;
    std::vector<unsigned char> mBytes; // the cells, or their code
    std::atomic<std::size_t> mHeld{0};
    int mCellBytes = 0;
    bool mCoded = false;
    // The coder's marks, set and read in the tiles' own thread only.
    bool mQueued = false;
    bool mRefused = false;
};

using FluidTilePtr = std::shared_ptr<FluidTile>;

// The tiles, per kept slot, of a rectangle of whole tiles (tile coordinates: grid cell / kFluidTileSide).
struct FluidTileSet {
    int tx0 = 0, ty0 = 0, tw = 0, th = 0;
    std::vector<FluidTilePtr> tiles[kFluidUndoSlots];

    // The tiles that cover the grid cells of box (all null); an empty box gives no tiles. Throws
    // std::bad_alloc, leaving the set as it was (the test hook of FluidLayersBuffer sees the table's
    // byte count first).
    void Reset(const BoundingBox<int>& box);
    void Clear() noexcept;
    void Swap(FluidTileSet& other) noexcept;
    bool Covers(int tx, int ty) const { return tx >= tx0 && ty >= ty0 && tx < tx0 + tw && ty < ty0 + th; }
    FluidTilePtr& At(int slot, int tx, int ty)
    {
        return tiles[slot][std::size_t(ty - ty0) * std::size_t(tw) + std::size_t(tx - tx0)];
    }
    const FluidTilePtr& At(int slot, int tx, int ty) const
    {
        return tiles[slot][std::size_t(ty - ty0) * std::size_t(tw) + std::size_t(tx - tx0)];
    }
    // What the tile table itself takes (the pointers, not the tiles).
    std::size_t TableBytes() const
    {
        return std::size_t(tw) * std::size_t(th) * kFluidUndoSlots * sizeof(FluidTilePtr);
    }
};

// The grid cells of tile (tx, ty).
inline BoundingBox<int> fluid_tile_cells(int tx, int ty)
{
    return BoundingBox<int>(tx * kFluidTileSide, ty * kFluidTileSide,
                            tx * kFluidTileSide + kFluidTileSide - 1,
                            ty * kFluidTileSide + kFluidTileSide - 1);
}

// Ten arrays of packed cells for a rectangle (or for the whole grid, as the snapshot), width x height
// cells each. Allocation is all or nothing: on failure the buffer keeps its old arrays and size.
class FluidLayersBuffer {
public:
    FluidLayersBuffer() = default;
    ~FluidLayersBuffer();
    FluidLayersBuffer(const FluidLayersBuffer&) = delete;
    FluidLayersBuffer& operator=(const FluidLayersBuffer&) = delete;
    FluidLayersBuffer(FluidLayersBuffer&&) = default;

    // Zero-filled arrays with the plain engine's cell sizes.
    void Allocate(int width, int height);
    // Zero-filled arrays with the cell sizes of the layout. Throws std::bad_alloc, or
    // std::bad_array_new_length for a size beyond any array.
    void Allocate(int width, int height, const FluidUndoLayout& layout);
    void Release();

    unsigned char* Array(int slot) const { return mArrays[slot].get(); }
    int CellBytes(int slot) const { return mCellBytes[slot]; }
    int GetWidth() const { return mWidth; }
    int GetHeight() const { return mHeight; }
    std::int64_t GetCellCount() const { return std::int64_t(mWidth) * mHeight; }
    std::size_t GetByteCount() const;
    void Swap(FluidLayersBuffer& other) noexcept;

    // Developer diagnostic: MidA and the red of MidR as grey pictures "<time>_<tag>_<layer>.png" in the
    // Debug folder of the data folder.
    void DumpMidImages(const QString& tag) const;

    // Called before every array allocation with its byte count; tests make it throw std::bad_alloc.
    static void SetAllocationHookForTest(std::function<void(std::size_t)> hook);

private:
    struct Free {
        void operator()(unsigned char* p) const;
    };
    std::unique_ptr<unsigned char[], Free> mArrays[kFluidUndoSlots];
    int mCellBytes[kFluidUndoSlots] = {};
    int mWidth = 0;
    int mHeight = 0;
};
