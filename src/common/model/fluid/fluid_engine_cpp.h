#pragma once

#include "model/fluid/fluid_buffer_pair.h"
#include "model/fluid/fluid_engine.h"
#include "model/fluid/fluid_even.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

struct FluidCppRows;

// The plain engine: grid-sized arrays in main memory, sub-steps as OpenMP row loops over the active
// box. Results do not depend on the number of threads.
class FluidEngineCPP : public FluidEngine {
public:
    // Throws FluidException "Failed to initialize FluidEngineCPP" when Allocate fails, or passes on
    // the allocation error.
    FluidEngineCPP(int width, int height, FluidParams* params);
    ~FluidEngineCPP() override;

    void WetAll() override;
    void DryAll() override;
    void FastDry() override;
    std::string GetTypeName() const override { return "CPP"; }
    // The active box stays that of the step after it.
    std::int64_t SteppedCells() const override { return mActiveBox.Width() * mActiveBox.Height(); }
    ColorAPremul GetColorAt(int x, int y) override;
    bool Allocate() override;
    void ReleaseBuffers() override;
    bool Step(std::int64_t stepIndex, Image* target, int mode) override;
    void* GetLayer(FluidEngine_LayerType::Enum type, int hint = 0) override;
    void Clear() override;
    // The base's layer pictures, then the previous arrays of the colour, the pigment and the water.
    void DumpLayers(const QString& path, const QString& suffix) override;

    // Every cell open to change again.
    void ResetStencils();

    // Renders with the whole simulated area as active box.
    void RenderBlendAll(Image* target);

    // The two-cell outer ring of a grid buffer: low x, high x, low y, high y.
    template <class T> void SetBoundary(T* grid, T lowX, T highX, T lowY, T highY);
    void SetBoundaryUV(FluidCellUV* grid);
    void SetBoundaryZero(float* grid);
    void SetBoundaryOne(unsigned char* grid);
    void SetBoundaryU(float* grid);
    void SetBoundaryV(float* grid);

    // Sub-steps, in the order of a step. Each works inside mActiveBox only.
    void ComputeBoundingBox(unsigned char* changeMap, const float* mass);
    void DryDensity(float* massNext, FluidCellRGB* midRGBNext, float* midANext, float* midSNext,
                    FluidCellRGB* densRGBNext, float* densANext, float* densSNext, const float* massCur,
                    const FluidCellRGB* midRGBCur, const float* midACur, const float* midSCur,
                    const FluidCellRGB* densRGBCur, const float* densACur, const float* densSCur);
    void Diffusion(unsigned char* flow, FluidCellUV* out, const FluidCellUV* uv, const std::int8_t* paper,
                   const float* mass, const float* densS, const float* midS, const unsigned char* changeMap,
                   const unsigned char* stencils);
    void DiffusionLight(unsigned char* flow, FluidCellUV* out, const FluidCellUV* uv,
                        const std::int8_t* paper, const float* mass, const unsigned char* changeMap,
                        const unsigned char* stencils);
    void AddVectVelocity(std::int64_t* ratioSum, FluidCellUV* velocityOut, const FluidCellUV* velocityIn,
                         const unsigned char* changeMap);
    void ProjectVelocity(FluidCellUV* velocity, float* pressure, float* divergence,
                         const unsigned char* changeMap, const unsigned char* stencils);
    void AddVectDensity(unsigned char* flow, std::int64_t* ratioSum, float* massNext,
                        FluidCellRGB* densRGBNext, float* densANext, float* densSNext, const float* massCur,
                        const FluidCellRGB* densRGBCur, const float* densACur, const float* densSCur,
                        const FluidCellUV* velocity, const unsigned char* changeMap);
    // Evens out the water between wet neighbours, carrying its pigment and structure (fluid_even.h), and
    // renders the rows of the fused render (mFused) as it finishes them. produce(y): the pull of row y.
    template <class Produce>
    void EvenWetNeighbours(const BoundingBox<int>& A, float* massNext, FluidCellRGB* densRGBNext,
                           float* densANext, float* densSNext, const unsigned char* changeMap,
                           const Produce& produce);
    FluidEvenScratch mEven;
    // Renders the region of the mode (RenderRegion) and notifies it. rendered: cells of that region
    // whose pixels and structure these arrays gave already, left as they are.
    void RenderBlend(Image* target, int mode, const FluidCellRGB* midRGB, const float* midA,
                     const float* midS, const FluidCellRGB* densRGB, const float* densA, const float* densS,
                     const unsigned char* flow, const float* mass, float* structureMap,
                     const BoundingBox<int>& rendered = BoundingBox<int>());

    // Ratio sums are fixed point with 32 fractional bits: integer sums do not depend on the order
    // in which threads add their weights.
    static constexpr double kRatioOne = 4294967296.0;

    ZeroedArray<unsigned char> mpFlow;
    ZeroedArray<std::int64_t> mpRatioSum;
    // The ratio sums as floats, for the density advection's pull.
    ZeroedArray<float> mpRatio;
    ZeroedArray<unsigned char> mpChangeMap;
    ZeroedArray<float> mpTemp1;
    ZeroedArray<float> mpTemp2;
    ZeroedArray<unsigned char> mpStencils;
    ZeroedArray<std::int8_t> mpPaper;
    ZeroedArray<FluidCellUV> mpVelocityTemp;
    FluidBufferPair mMidS;
    FluidBufferPair mMidA;
    FluidBufferPairRGB mMidRGB;
    FluidBufferPairUV mUV;
    FluidBufferPairRGB mDensRGB;
    FluidBufferPair mDensA;
    FluidBufferPair mDensS;
    FluidBufferPair mMass;

private:
    // The opacity of the amounts 0..2999, then 1 (3000 and over) and 0 (negative or NaN), for the
    // row loops that read it without branches.
    std::array<float, 3002> mOpacityTable{};

    // The rows of the active box on the canvas that the density pull renders as it writes them,
    // while they are in the caches; the step's render then covers the rest of its region.
    struct FusedRender {
        BoundingBox<int> box; // empty: the pull renders nothing
        Image* target = nullptr;
        float* structure = nullptr;
        // The drying ran before the pull: these stay the step's current arrays.
        const FluidCellRGB* midRGB = nullptr;
        const float* midA = nullptr;
        const float* midS = nullptr;
        // One per row of the box: rendered from the pull's values.
        std::vector<unsigned char> rendered;
    };
    FusedRender mFused;
    // The pull renders the rows of mFused (a step without the evening), or the evening runs with the pull.
    bool mRenderInPull = false, mEvenInPull = false;

    template <class Cell>
    void CopyOutsideBBoxes(std::vector<BoundingBox<int>> boxes, FluidBufferPairOf<Cell>* pair);
    std::vector<BoundingBox<int>> BandsAround(const BoundingBox<int>& inner) const;
    void Render(Image* target, int mode, const BoundingBox<int>& rendered = BoundingBox<int>());
    // The cells a render of the mode covers, on the canvas.
    BoundingBox<int> RenderRegion(int mode) const;
    // Only a canvas-sized target takes the pixels in place.
    bool TakesPixels(const Image* target) const;
    // One row of cells without the water (the structure too when given). Pointers at the row's first
    // cell, pixel and structure value.
    void RenderPaintRow(const FluidCppRows& rows, int n, const FluidCellRGB* midRGB, const float* midA,
                        const float* midS, const FluidCellRGB* densRGB, const float* densA,
                        const float* densS, unsigned char* pixels, float* structure) const;
    // Sets mFused for the pull of a step that ends with a normal render into target.
    void StartFusedRender(Image* target, const BoundingBox<int>& active);
    // Row y of mFused's box from the paint arrays given (grid bases) and the mid arrays of mFused.
    void RenderFusedRow(const FluidCppRows& rows, int y, const FluidCellRGB* densRGB, const float* densA,
                        const float* densS);
    // A step cut short after its pull: the rows rendered from the values it drops show the current
    // arrays again, as a render of them would. Returns false, the step's result.
    bool DropFusedRender();
};
