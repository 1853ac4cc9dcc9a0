#pragma once

#include "model/fluid/fluid_engine.h"
#include "model/fluid/fluid_even.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

// One grid plane of cells on 64-byte boundaries, zero-filled when made. The zeros come from calloc,
// which takes fresh pages from the system without writing them: a large canvas is not touched page
// by page before its first step needs it.
template <class T> class FluidAlignedPlane {
public:
    FluidAlignedPlane() = default;
    explicit FluidAlignedPlane(std::size_t count) : mCount(count)
    {
        if (count > (SIZE_MAX - 64 - kMaxShift) / sizeof(T))
            throw std::bad_alloc();
        // Large blocks start at the same offset in their pages, so cell c of every plane would fall
        // into the same cache sets, and the passes read a dozen planes at c at once. Successive planes
        // start three cache lines further on.
        static std::atomic<unsigned> made{0};
        const std::size_t shift = 192 * (made.fetch_add(1, std::memory_order_relaxed) % 21);
        void* raw = std::calloc(count * sizeof(T) + 64 + shift, 1);
        if (!raw)
            throw std::bad_alloc();
        // malloc aligns to at least 8 bytes: there is room for its pointer before the aligned start.
        const std::uintptr_t start =
            ((reinterpret_cast<std::uintptr_t>(raw) + 64) & ~std::uintptr_t(63)) + shift;
        void** base = reinterpret_cast<void**>(start) - 1;
        *base = raw;
        mp.reset(reinterpret_cast<T*>(start));
    }
    T* get() const { return mp.get(); }
    std::size_t size() const { return mCount; }
    void Fill(T value)
    {
        for (std::size_t i = 0; i < mCount; ++i)
            mp[i] = value;
    }

private:
    static constexpr std::size_t kMaxShift = 192 * 20;
    struct Free {
        void operator()(T* p) const { std::free(reinterpret_cast<void**>(p)[-1]); }
    };
    std::unique_ptr<T[], Free> mp;
    std::size_t mCount = 0;
};

// The SIMD+OpenMP engine: one float plane per quantity, rows padded to multiples of 16 cells with the
// canvas starting at column 16 and row 1, vector loops over 4 cells and OpenMP row loops. Passes with
// a real order dependency (hole filling, drying, the demand sums, Gauss-Seidel sweeps, jitter draws)
// keep their serial order, so the bytes do not depend on the number of threads.
class FluidEngineSimdMP : public FluidEngine {
public:
    // Throws FluidException "Failed to initialize FluidEngineSimdMP" when Allocate fails, or passes on
    // the allocation error.
    FluidEngineSimdMP(int width, int height, FluidParams* params);
    ~FluidEngineSimdMP() override;

    void WetAll() override;
    void DryAll() override;
    void FastDry() override;
    std::string GetTypeName() const override { return "SimdMP"; }
    // The step leaves its active box in the live box.
    std::int64_t SteppedCells() const override { return mLiveBox.Width() * mLiveBox.Height(); }
    // All planes and tables for the current canvas size; the old ones stay when memory runs out.
    bool Allocate() override;
    void ReleaseBuffers() override;
    bool Step(std::int64_t frame, Image* target, int mode) override;
    void* GetLayer(FluidEngine_LayerType::Enum type, int hint = 0) override;
    FluidEngine_CellType::Enum GetLayerCellType(FluidEngine_LayerType::Enum type) const override;
    int GetLayerChannel(FluidEngine_LayerType::Enum) const override { return 0; }
    // Every plane but Paper and Stencils to zero.
    void Clear() override;
    // Flow as bytes (rounded) and settled plus carried pigment into a canvas-sized fluid layer.
    bool StoreToLayerFluid(LayerFluid* layer) override;
    // Flow, settled amount, structure and colour from the layer; everything else cleared.
    bool LoadFromLayerFluid(LayerFluid* layer) override;

    // The simulated state of any engine, converted through GetLayer and the layer cell types: canvas
    // cells only, Flow bytes 0..255 as 0..1 and back (rounded), velocity, amounts and colours as
    // floats. Resizes this engine when the sizes differ; false when that fails.
    bool CopyStateFrom(FluidEngine* other) override;
    // The same conversion in the other direction, into an engine of the same canvas size.
    bool CopyStateTo(FluidEngine* other);

    // The scalar reference instead of the vector loops (same formulas, same bytes).
    void SetVectorized(bool on) { mVectorized = on; }
    bool IsVectorized() const { return mVectorized; }
    // Engines allocated afterwards take eight cells at a time with AVX2 where the CPU has it (the
    // default), or the four-cell loops everywhere (same bytes).
    static void SetWideVectorsAllowed(bool on);
    // Searches the whole canvas for wet cells instead of the tracked wet area (same result).
    void SetFullScan(bool on) { mFullScan = on; }
    // Boxes of fewer cells run on one thread (same result; forking costs more than it saves).
    void SetParallelMinCells(std::int64_t cells) { mParallelMinCells = cells; }

    // The sub-steps, in the order of a step; each works inside the step box (mActiveBox).
    void ComputeBoundingBox();
    void DryDensity();
    void AddVectVelocity();
    void SaveVelocity();
    void Diffusion();
    void ProjectVelocity();
    // Pass 1 takes the demands and, band by band as they are whole, the transport ratios and the
    // snapshot (pass 2); pass 3 pulls; pass 4 clears the border frame.
    template <int Pass> void AddVectDensity_Impl();
    void AddVectDensity();
    // Evens out the water between wet neighbours, carrying its pigment and structure (fluid_even.h).
    // Draws the rows of the step box into target as they are final (mRowDrawn).
    void EvenWetNeighbours(Image* target, std::int64_t stepIndex);
    // The transport with the evening: on the steps that even along the rows, each row is evened and
    // drawn as soon as it is pulled (EvenPulledRow), while its values are in the caches; on the
    // others the evening follows the transport.
    void AddVectDensityAndEven(Image* target, std::int64_t stepIndex);
    void RenderBlend(Image* target);

    // Canvas pixel (x, y) is cell (x + 16, y + 1).
    std::int64_t Cell(int x, int y) const
    {
        return std::int64_t(y + mBorder[2]) * mGridWidth + x + mBorder[0];
    }
    const float* GetAmountToOpacity() const { return mAmountToOpacity.data(); }
    // Bounds every cell that may be wet or marked; the wet-area search looks only there.
    BoundingBox<int> GetLiveBox() const { return mLiveBox; }

    FluidAlignedPlane<float> mU, mV, mFlow, mMass;
    FluidAlignedPlane<float> mDensR, mDensG, mDensB, mDensA, mDensS;
    FluidAlignedPlane<float> mMidR, mMidG, mMidB, mMidA, mMidS;
    FluidAlignedPlane<std::int32_t> mChangeMap;
    FluidAlignedPlane<float> mTemp1, mTemp2, mPaper;
    FluidAlignedPlane<float> mScratchMass, mScratchR, mScratchG, mScratchB, mScratchA, mScratchS;
    FluidAlignedPlane<std::uint8_t> mStencils;

private:
    FluidEvenScratch mEven;
    float Opacity(float amount) const;
    bool Worth(const BoundingBox<int>& box) const { return box.Width() * box.Height() >= mParallelMinCells; }
    bool Interrupted(bool due);
    void AbortStep();
    // The frame of border cells around the canvas, as far as it lies within two cells of the box;
    // without the sides of the box's own rows unless asked.
    void ClearBorderFrame(const BoundingBox<int>& near, bool sides = true);
    void ClearBorderSides(const BoundingBox<int>& near, int y);
    void ClearBorderCell(std::int64_t c);
    bool mSidesCleared = false;
    void RenderOnly(Image* target);
    // Transport ratios of one row of the step box and the snapshot the pulls read.
    void DemandRatiosRow(int y, std::size_t bytes);
    // One thread's traces of three asker rows for GatherRows.
    struct AskerRows {
        std::vector<float> weights;
        std::vector<std::int32_t> codes;
    };
    // The demand sums, ratios and snapshot of rows r0..r1 when no trace that reaches them leaves the
    // 3 x 3 cells around its asker: source by source, askers in row order.
    void GatherRows(int r0, int r1, AskerRows& mine);
    std::vector<AskerRows> mAskerRows;
    // Per grid row the largest trace of its marked cells in either direction, then in y.
    void PrepareRowReach();
    void NoteRowReach(int y, float dx, float dy);
    std::vector<float> mRowReach;

    std::vector<float> mAmountToOpacity;
    std::vector<float> mOpacityToAmount;
    BoundingBox<int> mLiveBox;
    bool mVectorized = true;
    bool mFullScan = false;
    std::int64_t mParallelMinCells = 65536;
    bool mStepInterrupted = false;
    // Candidates of the hole filling and the demand bands' reach, kept to spare allocations.
    std::vector<std::vector<std::int64_t>> mHoleCandidates;
    // The largest |U| and |V| times force of the marked cells, known since this step's projection.
    float mMaxTraceX = 0.0f, mMaxTraceY = 0.0f;
    bool mTraceReachKnown = false;
    // How far the last row of each band of the drying wavefront has come, one cache line per band; on
    // CPUs with AVX2, per chunk of rows whether its counts are found.
    struct alignas(64) RowProgress {
        std::atomic<int> cells{0};
    };
    std::unique_ptr<RowProgress[]> mRowDone;
    int mRowDoneCount = 0;
    // n progress counters at zero, kept to spare allocations.
    RowProgress* ResetRowProgress(int n);
    // The drying's 3 x 3 counts per cell of the step box and its rows of masks, kept to spare allocations.
    std::vector<std::uint8_t> mDryCounts;
    std::vector<std::int32_t> mDryMasks;
    // Eight-cell loops: the processor has AVX2 and they were allowed when the planes were made.
    bool mWideVectors = false;
    // The snapshot the pulls read on CPUs with AVX2: per cell one record of eight floats, the values
    // a pull takes from one tap (see SnapshotRow); empty where the six mScratch planes serve instead.
    FluidAlignedPlane<float> mPullRecords;
    // This step's records go past the caches (large, and read only by pass 3).
    bool mStreamRecords = false;
    void SnapshotRow(int y, std::size_t bytes);
    // Per row of the step box: how many far traces may reach it (the demand pass), sized once.
    std::vector<int> mFarReached;
    // The pulls of one row of the step box (pass 3).
    void PullRow(int y);
    // Per row of the step box whether the demand pass pulled it already, and pass 3's own rows.
    std::vector<char> mRowPulled;
    std::vector<int> mPullRows;
    // Per pair of neighbouring bands of the demand pass, how many of the two are whole.
    std::unique_ptr<std::atomic<int>[]> mBandsDone;
    // Per such pair whether the rows of their edge are all claimed.
    std::unique_ptr<std::atomic<int>[]> mEdgeSwept;
    int mBandsDoneCount = 0;
    std::vector<int> mBandStarts;
    // What a step's render draws: the marked cells of the step box and every cell of the boxes asked
    // for a full render, into the target when it fits.
    struct RenderJob {
        BoundingBox<int> b, all, region;
        Image* target = nullptr;
        unsigned char* pixels = nullptr;
        float* structure = nullptr;
        std::int64_t imageWidth = 0;
        bool streamingImage = false;
    };
    RenderJob PrepareRender(Image* target);
    // Cells x0..x1 of row y that the job draws.
    void DrawRow(const RenderJob& job, int y, int x0, int x1);
    // Once the evening has finished a row of the step box, it is drawn at once, while its densities are
    // still in the caches; the render then draws only the rest.
    RenderJob mRenderJob;
    bool mDrawnByEvening = false;
    void BeginEveningDraw(Image* target);
    void DrawEvenedRow(int y);
    std::vector<char> mRowDrawn;
    // Set while the pulls even and draw their rows (EvenPulledRow, from PullRow).
    bool mEvenInPull = false;
    void EvenPulledRow(int y);
};
