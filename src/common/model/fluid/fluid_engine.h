#pragma once

#include "core/bounding_box.h"
#include "core/color_a.h"
#include "core/coord2d.h"
#include "core/zeroed_array.h"

#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class Fluid;
class FluidParams;
class Image;
class ImageOneFrame_PixelsIndicesIterator;
class LayerFluid;
class LayerManager;
struct LayerCompositeStep;
class QPainter;
class QTransform;

// The engine layers through which the rest of the program reaches an engine's buffers.
struct FluidEngine_LayerType {
    enum Enum {
        U = 0,
        V = 1,
        Flow = 2,
        Mass = 3,
        DensR = 4,
        DensG = 5,
        DensB = 6,
        DensA = 7,
        DensS = 8,
        MidR = 9,
        MidG = 10,
        MidB = 11,
        MidA = 12,
        MidS = 13,
        ChangeMap = 14,
        Temp1 = 15,
        Temp2 = 16,
        Stencils = 17,
        Paper = 18,
    };
    static constexpr int kCount = 19;
    // Not a layer: the owner's value for the normal rendering.
    static constexpr int kNormalRendering = 19;
};

// How one cell of a buffer returned by GetLayer is laid out. Engines differ: the plain engine keeps
// interleaved velocity and colour cells and byte maps, others may keep one float plane per channel.
struct FluidEngine_CellType {
    enum Enum { None, UInt8, Int8, Int32, Float, Float2, Float3 };
    static std::size_t Size(Enum type);
};

// The simulated state of one engine in a form every engine reads and writes: one float plane per
// layer of canvas-sized rows (canvas pixel (x, y) at y * width + x), Flow on the scale 0..1, the
// change map and the scratch layers left out. A missing plane is a layer the engine has no buffer for.
struct FluidCanvasState {
    int width = 0;
    int height = 0;
    std::vector<float> planes[FluidEngine_LayerType::kCount];

    // The layers the state carries: the paint, the water and its motion, the stencils and the paper.
    static bool Carries(FluidEngine_LayerType::Enum type);
};

// The mode that the owner passes through Update to Step.
struct FluidStepMode {
    enum Enum { RenderOnly = 0, Forced = 1, Normal = 2 };
};

// Amount of pigment (0..3000) to opacity and back; built once, read-only afterwards.
constexpr int kAmountTableSize = 3001;
extern float gAmountToOpacity[kAmountTableSize];
extern float gOpacityToAmount[kAmountTableSize];

// Opacity of a pigment amount: 0 for negative amounts and NaN, 1 from 3000 on.
inline float fluid_opacity(float amount)
{
    if (!(amount >= 0.0f))
        return 0.0f;
    if (amount >= 3000.0f)
        return 1.0f;
    return gAmountToOpacity[int(amount)];
}

// The abstract base of the watercolour engines: the grid (the canvas plus a border), the boxes that
// say where the simulation is active and what must be rendered, the interrupt hand-off and the
// per-frame Update. Boxes are in grid cells unless their name says canvas.
class FluidEngine {
public:
    FluidEngine(int width, int height, FluidParams* params);
    virtual ~FluidEngine();
    FluidEngine(const FluidEngine&) = delete;
    FluidEngine& operator=(const FluidEngine&) = delete;

    // Fills the two amount tables (kAmountTableSize floats each); the one builder of both.
    static void BuildAmountTables(float* toOpacity, float* toAmount);

    virtual void WetAll();
    virtual void DryAll();
    virtual void FastDry();
    // True when no cell of the Mass layer holds more than 0.
    virtual bool IsDry();
    virtual std::string GetTypeName() const = 0;
    // The rendered colour of canvas pixel (x, y); transparent outside the canvas.
    virtual ColorAPremul GetColorAt(int x, int y);
    // (Re)creates every buffer for the current grid; on failure the old buffers stay and the engine
    // stays unusable (IsUsable() false) until an Allocate succeeds.
    virtual bool Allocate() = 0;
    // One simulation step; false when it stopped early (interrupt) or the engine is unusable.
    virtual bool Step(std::int64_t stepIndex, Image* target, int mode) = 0;
    // The cells the step just finished covered on this processor's threads; none by default (a step
    // of the GPU).
    virtual std::int64_t SteppedCells() const { return 0; }
    // The current buffer of a layer, laid out as GetLayerCellType says, or null.
    virtual void* GetLayer(FluidEngine_LayerType::Enum type, int hint = 0) = 0;
    // Cell layout of the buffer GetLayer returns; the default is the plain engine's layout.
    virtual FluidEngine_CellType::Enum GetLayerCellType(FluidEngine_LayerType::Enum type) const;
    // Float offset of the layer's channel inside its cell (V: 1; G: 1; B: 2; else 0).
    virtual int GetLayerChannel(FluidEngine_LayerType::Enum type) const;
    virtual void BeginCopyState() {}
    virtual void EndCopyState() {}
    // Brings the CPU arrays up to date with paint an engine keeps elsewhere (the GPU), before they
    // are read from outside the engine's own step.
    virtual void FlushPendingPaint() {}
    // After each painting pass of a stroke: an engine that paints elsewhere (the GPU) brings what the
    // user sees up to date without a step.
    virtual void PaintPassDone() {}
    // The first painting pass of a paint stroke around a grid cell, before its first dab: an engine
    // that paints elsewhere (the GPU) takes the stroke's start from the CPU arrays. firstDab: the grid
    // cells the brush expects its first dab to cover (it may land elsewhere).
    virtual void PaintStrokeStarts(Coord2d<int> cell, const BoundingBox<int>& firstDab)
    {
        (void)cell;
        (void)firstDab;
    }
    // Takes over the simulated state of another engine of any kind through FluidCanvasState,
    // resizing this engine first when the canvas sizes differ; false when that fails. Copying from
    // itself changes nothing and gives true.
    virtual bool CopyStateFrom(FluidEngine* other);
    // Copies the layers a state carries cell by cell from one engine's grid into another's of the same
    // canvas size, whatever their kinds, without an intermediate copy of the canvas.
    static bool CopyCanvasCells(FluidEngine& from, FluidEngine& to);
    bool CopyStateFrom(FluidEngine& other) { return CopyStateFrom(&other); }
    // This engine's state into the canonical form; false while the engine is unusable.
    bool ExportCanvasState(FluidCanvasState& state);
    // Element type of a layer in the copy: 0 float, 2 signed byte, 3 unsigned byte; throws
    // std::runtime_error for a value outside 0..18.
    static int Layer_GetTypeId(int type);
    // Calls f for the layers 0 to 18 in ascending order.
    static void ForEachLayerType(const std::function<void(FluidEngine_LayerType::Enum)>& f);
    // Zero in every cell of layers 0 to 16; Stencils and Paper keep their contents.
    virtual void Clear();

    // A new canvas size; the buffers follow with Allocate. Throws std::invalid_argument for a
    // negative size, std::bad_array_new_length above the array limit, std::bad_alloc; the engine is
    // unchanged then.
    void Resize(int width, int height);
    // Gives back every canvas-sized buffer: the engine is left at size 0 and unusable until a Resize
    // and an Allocate (a later CopyStateFrom does both). For an engine set that is kept while another
    // one is in use.
    virtual void ReleaseBuffers();
    // Fills the Paper layer from the paper image of the parameters (stretched or tiled).
    void LoadPaper();

    // Engine to layer: flow and settled amount of every canvas pixel; pigment still carried by the
    // water counts as settled, so that a stored layer keeps all the paint its image shows. False,
    // with nothing changed, for a layer that is not canvas-sized or an engine of another layout.
    virtual bool StoreToLayerFluid(LayerFluid* layer);
    // Layer to engine: flow, settled amount, structure and colour; everything else is cleared and the
    // whole area is rendered again. False, with nothing changed, as for StoreToLayerFluid.
    virtual bool LoadFromLayerFluid(LayerFluid* layer);

    static std::string LayerTypeName(int type);
    // Clamped to the grid / the canvas; an empty box stays empty.
    BoundingBox<int> CanvasToEngineBox(BoundingBox<int> box) const;
    BoundingBox<int> EngineToCanvasBox(BoundingBox<int> box) const;
    void AddChangedBox(int x0, int y0, int x1, int y1);
    // The brush's union after a stroke update that drew: the active box takes in the changed box.
    void AddChangedBoxToActiveBox();
    void InvalidateBox(int x0, int y0, int x1, int y1);
    void InvalidateAll();
    BoundingBox<int> GetFullBox() const { return mFullBox; }
    void ResetSnapshotBox() { mSnapshotBox = BoundingBox<int>(); }
    void RequestInterrupt() { mInterruptRequested.store(true); }
    void RequestStructureReload();
    void SetInterruptible(bool interruptible) { mInterruptible = interruptible; }
    bool IsUsable() const { return mBuffersValid; }
    // Requests an interrupt at the n-th interrupt check from now (n > 0), so that tests can stop a
    // step on any row.
    void RequestInterruptAfterChecks(std::int64_t n) { mInterruptCountdown.store(n); }
    // What is left of that count; tests use it to find how many checks a step makes.
    std::int64_t GetInterruptCountdown() const { return mInterruptCountdown.load(); }

    Image* GetTargetImage() const;
    float* GetTargetStructure() const;
    // The per-frame entry: one Step, the interrupt hand-off and the change notification; with a
    // shown layer other than 19 that layer is painted instead (the count of DrawShownLayer).
    int Update(Image* target, int mode, int shownLayer);

    // The layer manager's drawing callback: the paper background before the first layer (position
    // -1), the structure sum after each layer, the relief shading after the top one (position 0).
    // Box in canvas pixels; pixels, when given, restricts the pass to a list of pixel indices.
    void DrawLayerOnCanvasCallbackSync(Image* image, int position, int layerCount,
                                       const BoundingBox<int>& box,
                                       const ImageOneFrame_PixelsIndicesIterator* pixels);
    void UpdateStructureSum(int x0, int y0, int x1, int y1, int position);
    // The layer manager's whole-pass compositor: the pass over box of the steps in order (the
    // background, or the base image's box, then each step's blend and structure sum, and the relief
    // after the top layer), done row by row while a row's pixels are in the caches, with the bytes and
    // the state of the pass drawn call by call through DrawLayerOnCanvasCallbackSync. False, with
    // nothing changed, for a pass it does not take: images not of the canvas's size or layout, no top
    // layer last, a hidden top layer that zeroes the whole sum.
    bool ComposeWholePass(Image* image, const Image* base, const BoundingBox<int>& box,
                          const std::vector<LayerCompositeStep>& steps);

    // One change of the structure sum for a layer position over a box: Set and Add from the layer's
    // structure map at its opacity; ZeroAll zeroes the whole sum.
    struct StructureSumChange {
        enum Kind { Restore, Set, Add, Save, ZeroAll } kind;
        const float* map;
        float opacity;
    };

    // Developer view: engine layer shown (0..18) into the target, image pixel (x, y) showing cell
    // (x + 1, y + 1); returns the number of non-zero cells shown. Nothing for other values.
    int DrawShownLayer(Image* target, int shownLayer);
    // Developer overlay over the canvas: modes 1 to 3 plot one grid row, 4 the velocity field,
    // 0 nothing. mouseCanvas is the pointer in canvas pixels.
    void DrawDebugOverlay(QPainter* painter, const QTransform& canvasToView, double zoom, double mouseX,
                          double mouseY, int mode);
    // One image file per engine layer 0 to 14 under path ("<path>/<layer name>/<time>_<suffix>_<name>.bmp").
    virtual void DumpLayers(const QString& path, const QString& suffix);
    void DumpLayersTo(const QString& path, const QString& suffix) { DumpLayers(path, suffix); }
    // Developer fill of every canvas cell with noise-shaped paint and water.
    void FillDeveloperTestPattern();

    BoundingBox<int> mActiveBox;
    BoundingBox<int> mChangedBox;
    int mWidth = 0;
    int mHeight = 0;
    int mGridWidth = 0;
    int mGridHeight = 0;
    std::int64_t mCellCount = 0;
    int mHasActiveArea = 0;
    float mMaxVelocity = 0.0f;
    FluidParams* mpParams = nullptr;
    Fluid* mpOwner = nullptr;
    BoundingBox<int> mCanvasBox;
    BoundingBox<int> mFullBox;
    BoundingBox<int> mRenderBox;
    BoundingBox<int> mSnapshotBox;
    bool mRenderPending = false;
    std::atomic<int> mStructureReloadRequested{0};
    int mBorder[4] = {4, 4, 4, 4}; // left, right, top, bottom
    // The current dab's cells as offsets from its centre (min x, max x, min y, max y): the kind
    // engines set it, the brush reads it after each dab and resets it.
    int mBrushExtent[4] = {0, 0, 0, 0};
    std::atomic<bool> mInterruptRequested{false};
    std::atomic<bool> mInterruptible{false};
    // The steps since a resize or a stroke's end that were not render-only passes: the engines time
    // their periodic sub-steps by it. mStepsSinceReset counts every update since the resize.
    std::int64_t mStepIndex = 0;
    std::int64_t mStepsSinceReset = 0;
    // The cells the last Update's step covered; 0 for a render, a paused canvas, a step cut short or
    // one that ran on the GPU (the team's rate trial measures the passes by it).
    std::int64_t mLastStepCells = 0;
    // The steps that moved the simulation on: whole, not a render and not on a paused canvas. A pass
    // of the painter may make none (a render, a step cut short), so what the paint has done is
    // counted here; read from any thread.
    std::atomic<std::int64_t> mSimulationSteps{0};
    bool mStructureSumValid = false;
    std::atomic<bool> mStructureSumSavedValid{false};
    // Zeroed by the system: the pages cost nothing until the sums reach them.
    ZeroedArray<float> mpStructureSumSaved;
    ZeroedArray<float> mpStructureSum;
    // The reload request taken at the start of the compositing pass that serves it.
    bool mStructureReloadThisPass = false;

private:
    // The changes UpdateStructureSum makes for a position, appended to changes; sumValid and savedValid
    // go from what they are before the call to what they are after it.
    void PlanStructureSumCall(LayerManager& manager, int position, bool reload, bool& sumValid,
                              bool& savedValid, std::vector<StructureSumChange>& changes) const;

public:
    // The grid row the developer overlay plots.
    int mOverlayRow = 0;

protected:
    bool InterruptDue() const
    {
        if (mInterruptCountdown.load(std::memory_order_relaxed) > 0 && mInterruptCountdown.fetch_sub(1) == 1)
            const_cast<std::atomic<bool>&>(mInterruptRequested).store(true);
        return mInterruptible && mInterruptRequested.load();
    }
    // Writes the interrupt line when an interrupt is due and says so.
    bool CheckInterrupt(const char* file, int line) const;

    // The buffers match the grid; cleared by Resize, set by a successful Allocate.
    bool mBuffersValid = false;
    mutable std::atomic<std::int64_t> mInterruptCountdown{0};
};

#define FLUID_INTERRUPTED() CheckInterrupt(__FILE__, __LINE__)
