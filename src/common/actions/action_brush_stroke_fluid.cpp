#include "actions/action_brush_stroke_fluid.h"

#include "core/coord2d.h"
#include "core/dbg.h"
#include "core/user_messages.h"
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

// Source with row length srcRow whose cell 0 is grid cell (srcX0, srcY0) -> engine rows of box.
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
            std::memcpy(e.planes[0] + dst * e.bytes[0], in, std::size_t(w * e.cellBytes));
            continue;
        }
        int offset = 0;
        for (int p = 0; p < e.partCount; ++p) {
            unsigned char* out = e.planes[p] + dst * e.bytes[p];
            const int n = e.bytes[p];
            if (n == 4)
                for (std::int64_t i = 0; i < w; ++i)
                    std::memcpy(out + i * 4, in + i * e.cellBytes + offset, 4);
            else
                for (std::int64_t i = 0; i < w; ++i)
                    std::memcpy(out + i * n, in + i * e.cellBytes + offset, std::size_t(n));
            offset += n;
        }
    }
}

void copy_fluid_to_snapshot(const EngineSlot& engine, unsigned char* snapshot, const BoundingBox<int>& box)
{
    gather(engine, box, snapshot, engine.gridWidth, 0, 0);
}

void copy_snapshot_to_action(const unsigned char* snapshot, unsigned char* action, int width, int /*height*/,
                             const BoundingBox<int>& box, int cellBytes)
{
    if (box.IsEmpty() || cellBytes == 0)
        return;
    const std::size_t row = std::size_t(box.Width()) * std::size_t(cellBytes);
    for (int y = box.y0; y <= box.y1; ++y)
        std::memcpy(action + std::size_t(y - box.y0) * row,
                    snapshot +
                        (std::size_t(y) * std::size_t(width) + std::size_t(box.x0)) * std::size_t(cellBytes),
                    row);
}

void copy_action_to_fluid(const unsigned char* action, const EngineSlot& engine, const BoundingBox<int>& box)
{
    scatter(action, box.Width(), box.x0, box.y0, engine, box);
}

// A region of sourceW x sourceH cells into a larger one of row length destinationW at (dx, dy).
void copy_action_to_action(const unsigned char* source, unsigned char* destination, Coord2d<int> sourceSize,
                           Coord2d<int> destinationSize, Coord2d<int> position, int cellBytes)
{
    if (sourceSize.x <= 0 || sourceSize.y <= 0 || cellBytes == 0)
        return;
    const std::size_t row = std::size_t(sourceSize.x) * std::size_t(cellBytes);
    for (int r = 0; r < sourceSize.y; ++r)
        std::memcpy(destination + (std::size_t(position.y + r) * std::size_t(destinationSize.x) +
                                   std::size_t(position.x)) *
                                      std::size_t(cellBytes),
                    source + std::size_t(r) * row, row);
}

void copy_fluid_to_action(const EngineSlot& engine, unsigned char* action, const BoundingBox<int>& box)
{
    print_dbg_line(__FILE__, __LINE__, "copy_fluid_to_action() timer_copy");
    gather(engine, box, action, box.Width(), box.x0, box.y0);
}

// The smallest box holding every cell of box whose kept cells differ between the engine and the
// snapshot: outside it the snapshot's before state is the engine's state, and a record needs none of it.
BoundingBox<int> differing_box(FluidEngine* engine, const FluidLayersBuffer& snapshot,
                               const FluidUndoLayout& layout, const BoundingBox<int>& box)
{
    BoundingBox<int> found;
    if (box.IsEmpty())
        return found;
    EngineSlot kept[kFluidUndoSlots];
    for (int s = 0; s < kFluidUndoSlots; ++s)
        kept[s] = engine_slot(engine, layout.kept[s], 0);
    const std::int64_t w = box.Width();
    std::vector<unsigned char> row;
    for (int y = box.y0; y <= box.y1; ++y) {
        // Only cells left of what this row has found so far, or right of it, can widen the box.
        int lo = box.x1 + 1, hi = box.x0 - 1;
        for (int s = 0; s < kFluidUndoSlots; ++s) {
            const EngineSlot& e = kept[s];
            const int n = e.cellBytes;
            if (n == 0)
                continue;
            const unsigned char* before =
                snapshot.Array(s) + (std::int64_t(y) * layout.gridWidth + box.x0) * n;
            const unsigned char* now;
            if (e.partCount == 1) {
                now = e.planes[0] + (std::int64_t(y) * e.gridWidth + box.x0) * e.bytes[0];
            } else {
                row.resize(std::size_t(w * n));
                gather(e, BoundingBox<int>(box.x0, y, box.x1, y), row.data(), w, box.x0, y);
                now = row.data();
            }
            if (std::memcmp(before, now, std::size_t(w * n)) == 0)
                continue;
            for (int x = box.x0; x < lo; ++x)
                if (std::memcmp(before + std::int64_t(x - box.x0) * n, now + std::int64_t(x - box.x0) * n,
                                std::size_t(n)) != 0) {
                    lo = x;
                    break;
                }
            for (int x = box.x1; x > std::max(hi, lo); --x)
                if (std::memcmp(before + std::int64_t(x - box.x0) * n, now + std::int64_t(x - box.x0) * n,
                                std::size_t(n)) != 0) {
                    hi = x;
                    break;
                }
            hi = std::max(hi, lo);
        }
        if (lo <= hi)
            found.Add(BoundingBox<int>(lo, y, hi, y));
    }
    return found;
}

LayerBitmap* current_bitmap_layer(LayerManager* layerManager)
{
    return layerManager ? dynamic_cast<LayerBitmap*>(layerManager->GetCurrentLayer()) : nullptr;
}

} // namespace

// ------------------------------------------------------------------------------------------ snapshot

FluidSnapshot::FluidSnapshot()
    : mpBuffer(std::make_unique<FluidLayersBuffer>()), mLayout(FluidUndoLayout::Plain(0, 0))
{
}

FluidSnapshot& FluidSnapshot::Instance()
{
    static FluidSnapshot snapshot;
    return snapshot;
}

void FluidSnapshot::Allocate(FluidEngine* engine)
{
    const FluidUndoLayout layout = FluidUndoLayout::Of(engine);
    mpBuffer->Allocate(layout.gridWidth, layout.gridHeight, layout);
    mLayout = layout;
}

void FluidSnapshot::Allocate(int width, int height)
{
    FluidUndoLayout layout = FluidUndoLayout::Plain(width, height);
    mpBuffer->Allocate(width, height, layout);
    mLayout = layout;
}

bool FluidSnapshot::Matches(FluidEngine* engine) const
{
    if (!engine || !engine->IsUsable())
        return false;
    const FluidUndoLayout layout = FluidUndoLayout::Of(engine);
    return layout == mLayout && mpBuffer->GetWidth() == layout.gridWidth &&
           mpBuffer->GetHeight() == layout.gridHeight;
}

void FluidSnapshot::CopyFromFluid(FluidEngine* engine, BoundingBox<int> box)
{
    if (!engine || !engine->IsUsable())
        return;
    if (!Matches(engine)) {
        // Made for another engine or grid: only the whole engine can make it whole again.
        Allocate(engine);
        box = grid_box(mLayout);
    }
    box.Add(engine->mSnapshotBox);
    box = box.Intersected(grid_box(mLayout));
    for (int s = 0; s < kFluidUndoSlots; ++s)
        copy_fluid_to_snapshot(engine_slot(engine, mLayout.kept[s], 0), mpBuffer->Array(s), box);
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
    EngineSlot targets[kFluidUndoSlots];
    for (int s = 0; s < kFluidUndoSlots; ++s)
        targets[s] = engine_slot(engine, mLayout.kept[s], 1);
    const std::int64_t row = mLayout.gridWidth;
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
            for (int s = 0; s < kFluidUndoSlots; ++s)
                scatter(mpBuffer->Array(s), row, 0, 0, targets[s], span);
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
      mpFluid(fluid), mFluidActionType(type), mpBuffers(std::make_unique<FluidLayersBuffer>()),
      mLayout(FluidUndoLayout::Plain(0, 0))
{
}

ActionBrushStrokeFluid::~ActionBrushStrokeFluid() = default;

void ActionBrushStrokeFluid::AddBoundingBox(BoundingBox<int> box)
{
    mBoundingBox.Add(box);
}

void ActionBrushStrokeFluid::AllocateBuffers()
{
    if (mBoundingBox.IsEmpty())
        mpBuffers->Allocate(0, 0, mLayout);
    else
        mpBuffers->Allocate(int(mBoundingBox.Width()), int(mBoundingBox.Height()), mLayout);
}

void ActionBrushStrokeFluid::FillFromSnapshot(FluidLayersBuffer& buffer, const BoundingBox<int>& box) const
{
    if (box.IsEmpty())
        return;
    FluidSnapshot& snapshot = FluidSnapshot::Instance();
    buffer.Allocate(int(box.Width()), int(box.Height()), mLayout);
    const FluidLayersBuffer& source = snapshot.GetBuffer();
    for (int s = 0; s < kFluidUndoSlots; ++s)
        copy_snapshot_to_action(source.Array(s), buffer.Array(s), source.GetWidth(), source.GetHeight(), box,
                                buffer.CellBytes(s));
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
    mBoundingBox = differing_box(engine, snapshot.GetBuffer(), mLayout, mBoundingBox);
    if (mBoundingBox.IsEmpty()) {
        mBoundingBox = BoundingBox<int>();
        return;
    }
    const bool done = run_guarded([this] {
        FluidLayersBuffer filled;
        FillFromSnapshot(filled, mBoundingBox);
        mpBuffers->Swap(filled);
    });
    if (!done) {
        mpBuffers->Release();
        mBoundingBox = BoundingBox<int>();
        throw std::bad_alloc();
    }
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
        mpBuffers->Release();
        mLayout = layout;
        return;
    }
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
        const int oldBytes = mpBuffers->CellBytes(s), newBytes = converted.CellBytes(s);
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
                                    read_component(mpBuffers->Array(s) + i * oldBytes, from));
                }
            }
        }
    }
    mpBuffers->Swap(converted);
    mBoundingBox = box;
    mLayout = layout;
}

void ActionBrushStrokeFluid::Update()
{
    FluidEngine* engine = mpFluid ? mpFluid->GetEngine() : nullptr;
    if (!engine || !engine->IsUsable() || mBoundingBox.IsEmpty())
        return;
    if (FluidUndoLayout::Of(engine) != mLayout || !FluidSnapshot::Instance().Matches(engine))
        return; // the exchange carries the record over first
    // Of the cells the engine went over since the snapshot's refresh, those that changed.
    const BoundingBox<int> flowed = differing_box(engine, FluidSnapshot::Instance().GetBuffer(), mLayout,
                                                  engine->mSnapshotBox.Intersected(grid_box(mLayout)));
    BoundingBox<int> grown = mBoundingBox;
    grown.Add(flowed);
    if (grown == mBoundingBox)
        return;
    // The grown copy is made whole before it replaces the record's.
    FluidLayersBuffer next;
    const bool done = run_guarded([&] { FillFromSnapshot(next, grown); });
    if (!done)
        throw std::bad_alloc();
    const Coord2d<int> sourceSize(mpBuffers->GetWidth(), mpBuffers->GetHeight());
    const Coord2d<int> destinationSize(int(grown.Width()), int(grown.Height()));
    const Coord2d<int> position(mBoundingBox.x0 - grown.x0, mBoundingBox.y0 - grown.y0);
    for (int s = 0; s < kFluidUndoSlots; ++s)
        copy_action_to_action(mpBuffers->Array(s), next.Array(s), sourceSize, destinationSize, position,
                              next.CellBytes(s));
    mpBuffers->Swap(next);
    mBoundingBox = grown;
}

void ActionBrushStrokeFluid::SwapWithFluid()
{
    FluidEngine* engine = mpFluid ? mpFluid->GetEngine() : nullptr;
    if (!engine || mBoundingBox.IsEmpty())
        return;
    const BoundingBox<int> r = mBoundingBox;
    // The engine's own cells of the box, allocated before anything is written. (The snapshot's would
    // miss what flowed after its last refresh, and a redo would lose that paint.)
    FluidLayersBuffer held;
    held.Allocate(int(r.Width()), int(r.Height()), mLayout);
    for (int s = 0; s < kFluidUndoSlots; ++s)
        gather(engine_slot(engine, mLayout.kept[s], 0), r, held.Array(s), r.Width(), r.x0, r.y0);

    for (int s = 0; s < kFluidUndoSlots; ++s)
        copy_action_to_fluid(mpBuffers->Array(s), engine_slot(engine, mLayout.kept[s], 2), r);
    mpBuffers->Swap(held);

    FluidSnapshot::Instance().CopyFromFluidWhole(engine);
    engine->InvalidateBox(0, 0, engine->mGridWidth - 1, engine->mGridHeight - 1);

    const FluidLayerCells changeMap(*engine, FluidEngine_LayerType::ChangeMap);
    if (changeMap.p) {
        if (changeMap.type == FluidEngine_CellType::UInt8)
            std::memset(changeMap.p, 1, std::size_t(engine->mCellCount));
        else if (changeMap.type == FluidEngine_CellType::Int32)
            std::fill(static_cast<std::int32_t*>(changeMap.p),
                      static_cast<std::int32_t*>(changeMap.p) + engine->mCellCount, 1);
        else
            for (std::int64_t c = 0; c < engine->mCellCount; ++c)
                changeMap.Set(c, 1.0f);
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
}

void ActionBrushStrokeFluid::Exchange()
{
    if (mBoundingBox.IsEmpty())
        return;
    if (!mpLayerManager || !dynamic_cast<LayerFluid*>(mpLayerManager->GetLayerById(mLayerId)))
        throw user_error(QT_TRANSLATE_NOOP("QObject", "The layer of this change no longer exists."));
    FluidEngine* engine = EngineForExchange();
    mpLayerManager->SetCurrentLayerById(mLayerId, true);
    Update();
    SwapWithFluid();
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
