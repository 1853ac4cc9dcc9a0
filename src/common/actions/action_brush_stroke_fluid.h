#pragma once

#include "actions/action.h"
#include "actions/fluid_undo_layout.h"
#include "core/bounding_box.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class Fluid;
struct FluidDifferences;
class FluidEngine;
class LayerManager;

// The one program-wide copy of the engine's kept layers over the whole grid. Outside the engine's
// snapshot box it equals the engine; every fluid record takes its before state from it. It is kept in
// tiles (fluid_undo_layout.h): a tile of zero cells takes no memory, and tiles of one repeated cell share
// one copy, so a snapshot holds only where the fluid has been.
class FluidSnapshot {
public:
    static FluidSnapshot& Instance();

    // Sizes the snapshot to the engine's grid and cell layout (zero-filled).
    void Allocate(FluidEngine* engine);
    // Sizes it for the plain engine's layout.
    void Allocate(int width, int height);
    // Copies the box, widened by the engine's snapshot box, from the engine, then empties the
    // engine's snapshot box. A snapshot of another grid or layout than the engine's is first
    // re-made from the whole engine. When memory for it cannot be had (after old undo steps were
    // freed), the snapshot is let go and made whole again at the next refresh; until then no record
    // takes a before state from it (Matches is false). Throws nothing of its own.
    void CopyFromFluid(FluidEngine* engine, BoundingBox<int> box);
    void CopyFromFluidWhole(FluidEngine* engine);
    // True when the snapshot has the engine's grid and cell layout.
    bool Matches(FluidEngine* engine) const;
    // Puts the snapshot's cells back into the engine for every cell of the box (grid cells) that keep
    // says to keep as it was; false, and nothing changed, when the snapshot does not fit the engine or
    // no memory can be had to read it.
    bool RestoreToFluid(FluidEngine* engine, BoundingBox<int> box,
                        const std::function<bool(int x, int y)>& keep);

    const FluidUndoLayout& GetLayout() const { return mLayout; }
    int GetWidth() const { return mValid ? mLayout.gridWidth : 0; }
    int GetHeight() const { return mValid ? mLayout.gridHeight : 0; }
    // The packed cells of slot for count grid cells from (x, y) along the row into out.
    void ReadCells(int slot, int x, int y, int count, unsigned char* out) const;
    // The tile of slot at tile (tx, ty); null for zero cells (or when the snapshot holds nothing).
    const FluidTilePtr& Tile(int slot, int tx, int ty) const;
    // The tile of one repeated cell that the snapshot shares out for slot, or null.
    const FluidTilePtr& SharedUniform(int slot) const { return mUniform[slot]; }
    // The bytes of the tiles the snapshot holds (a shared tile once), its tile table included.
    std::size_t GetHeldBytes() const;
    // Every kept byte of the whole grid set to byte (tests: a snapshot that an earlier artwork filled).
    void FillForTest(unsigned char byte);

    // Keeps content (a tile's packed cells of cellBytes each) in tile: none for zero cells, the shared
    // copy for one repeated cell, else tile itself when nothing shares it or a new tile. Throws
    // std::bad_alloc, leaving tile as it was.
    void StoreTile(int slot, const unsigned char* content, int cellBytes, FluidTilePtr& tile);
    // Takes the tiles of the set's rectangle in place of its own (a snapshot of that layout only); the
    // set gets the tiles given up.
    void AdoptTiles(FluidTileSet& tiles, const FluidUndoLayout& layout) noexcept;

private:
    FluidSnapshot();
    void Refresh(FluidEngine* engine, const BoundingBox<int>& box);
    void Release();
    // A tile the snapshot lets go of that records still hold goes to the coder: only undo reads it now.
    void LetGo(int slot, const FluidTilePtr& tile) noexcept;

    FluidTileSet mTiles;
    FluidTilePtr mUniform[kFluidUndoSlots];
    FluidUndoLayout mLayout;
    bool mValid = true;
};

// The undo record of a fluid stroke or a whole-grid fluid operation: the kept cells of its rectangle
// as they were before. Undo and Redo are one exchange with the engine's cells.
class ActionBrushStrokeFluid : public Action {
public:
    enum FluidActionType { STROKE = 0, CLEAR_LAYER = 1, DRY_ALL = 2, WET_ALL = 3, FAST_DRY = 4 };

    ActionBrushStrokeFluid(int layerId, LayerManager* layerManager, Fluid* fluid, FluidActionType type);
    ~ActionBrushStrokeFluid() override;

    // Grows the rectangle (grid cells); an empty box is ignored.
    void AddBoundingBox(BoundingBox<int> box);
    // Takes in the engine's snapshot box, narrows the rectangle to the cells where the engine differs
    // from the snapshot (what did change) and keeps the snapshot's cells of it: its tiles, shared, so
    // that only the tiles the stroke changed come to cost the record memory. Throws
    // std::bad_alloc when memory cannot be obtained after freeing old undo steps; a record whose
    // snapshot does not serve the engine in use stores nothing.
    void Finish();
    void AllocateBuffers();
    // Grows the rectangle over the cells of the engine's snapshot box that differ from the snapshot
    // (paint that kept flowing), the new cells taken from the snapshot. The record changes only once
    // the grown copy is complete. True when the record now holds the state before that flow (grown, or
    // nothing flowed beyond it); false when it could not look: no usable engine, or the record or the
    // snapshot is of another engine's cells (an engine switch since), whose flow it cannot take.
    bool Update();
    // Writes the record into the engine and keeps what the snapshot held instead; refreshes the
    // snapshot and has the whole grid rendered again.
    void SwapWithFluid();

    void Undo() override { Exchange(); }
    void Redo() override { Exchange(); }
    TAVRINE_ACTION_FIXED_SLOTS(ActionType::ACTION_BRUSH_STROKE_FLUID)
    bool HasChanges() const override { return !mBoundingBox.IsEmpty(); }
    // True when Finish found paint to record but no sound state before it, and so stored nothing.
    bool LostChanges() const { return mLost; }

    const BoundingBox<int>& GetBoundingBox() const { return mBoundingBox; }
    int GetRecordLayerId() const { return mLayerId; }
    FluidActionType GetFluidActionType() const { return mFluidActionType; }
    int GetStepNameKind() const override;
    // The kept cells of the rectangle, unpacked from the tiles into a new buffer (rows of the
    // rectangle's width).
    FluidLayersBuffer GetBuffers() const;
    const FluidUndoLayout& GetLayout() const { return mLayout; }
    const FluidTileSet& GetTilesForTest() const { return mTiles; }
    // What the record holds of its own: the tiles it does not share with the snapshot, or that the
    // snapshot lets go of at its next refresh (where the engine has changed since), and its tile table.
    // Counted in the painter thread whenever the record changes, read from any thread.
    std::size_t GetDataSize() const override;
    // Of what it counts, the tiles the snapshot still shares (it copies them at its next refresh).
    std::size_t GetKeepBytes() const override;
    // What its exchange makes at its peak: the engine's cells for the other way where the record's are
    // not the snapshot's and their codes (coded as the record's own tiles are, before the rest is made),
    // and the cells it decodes or puts together to write back. Read in the painter's thread.
    std::size_t GetExchangeBytes() const override;
    // The part of GetDataSize that is tables (the tile table and the list of the counted tiles).
    std::size_t GetTableBytes() const;

private:
    // The shared body of Undo and Redo.
    void Exchange();
    // The engine in use, checked against the record's layout (a record of another engine is carried
    // over to this one's grid and cells first).
    FluidEngine* EngineForExchange();
    // Carries the record over to another engine's grid and cells (canvas cells only), value by value on
    // each layer's own scale, as an engine switch carries the state.
    void ConvertTo(const FluidUndoLayout& layout);
    // Counts the tiles the record holds of its own; changing, when given, marks the tiles where the
    // engine differs from the snapshot. Needs no memory beyond what ReserveHeld made room for (it keeps a
    // list of the size it lists where it can have one), and lets that room and the list before go.
    void CountHeld(const FluidDifferences* changing) noexcept;
    // Room for CountHeld's list of the tiles of a set of that rectangle. Throws std::bad_alloc.
    void ReserveHeld(const FluidTileSet& tiles);
    void ClearHeld() noexcept;
    // Hands the tiles only the record holds to the coder.
    void SubmitOwnTiles() const;

    LayerManager* mpLayerManager;
    int mLayerId;
    Fluid* mpFluid;
    FluidActionType mFluidActionType;
    BoundingBox<int> mBoundingBox;
    bool mLost = false;
    FluidTileSet mTiles;
    // The tiles counted as the record's own (their size falls once coded) and the bytes of the tile
    // table and of this list, read by GetDataSize from any thread; mHeldNext is CountHeld's room for the
    // next list, made by ReserveHeld and let go by the count.
    mutable std::mutex mHeldMutex;
    std::vector<FluidTilePtr> mHeld;
    std::size_t mHeldTable = 0;
    std::size_t mHeldShared = 0;
    std::vector<FluidTilePtr> mHeldNext;
    FluidUndoLayout mLayout;
};

// The painter's copy of the cells around a pointer press, written back when it cancels the stroke.
class ActionBrushStrokeFluidTemp {
public:
    ActionBrushStrokeFluidTemp(LayerManager* layerManager, Fluid* fluid, int width, int height);
    ~ActionBrushStrokeFluidTemp();

    // The canvas box, moved into the grid and clamped to it.
    void UpdateBoundingBox(BoundingBox<int> canvasBox);
    // Copies the engine's kept cells of the box; the buffer grows by cell count, never shrinks.
    void CopyLayer(FluidEngine* engine, int layerId);
    void CopyToFluid();

    const BoundingBox<int>& GetBoundingBox() const { return mBoundingBox; }
    int GetLayerId() const { return mLayerId; }
    const FluidLayersBuffer& GetBuffers() const { return *mpBuffers; }

private:
    LayerManager* mpLayerManager;
    int mLayerId = 0;
    Fluid* mpFluid;
    BoundingBox<int> mBoundingBox;
    std::unique_ptr<FluidLayersBuffer> mpBuffers;
    FluidUndoLayout mLayout;
};
