#pragma once

#include "model/brush_engines/brush_aquarelle_engine.h"

#include <cstdint>
#include <memory>

// The paint engine of the SIMD+OpenMP set: a footprint of the brush size and the brush line, stroke-
// start reset, refill, pick-up, deposit and a velocity push, the last four row by row over the
// footprint (split over OpenMP threads for large footprints). Every row is computed on its own, so the
// bytes do not depend on the thread count.
class BrushAquarellePaintEngineSimdMP : public BrushAquarellePaintEngine {
public:
    BrushAquarellePaintEngineSimdMP(FluidEngine* fluidEngine, BrushAquarellePrerendEngine* prerendEngine);
    ~BrushAquarellePaintEngineSimdMP() override;

    float* GetBuffer(int layer, int* x, int* y) override;
    void Draw(DrawParams params) override;
    // The deposit takes the line's summed strength through a clamp and the opacity-to-amount table:
    // a line of five dabs lays far less than its dabs one by one, and more in its middle than at its
    // ends.
    bool LineDepositsAddUp() const override { return false; }

    void StrokeStartFill(const DrawParams& p);
    void Refill(const DrawParams& p);
    void PickUp(const DrawParams& p);
    void Deposit(const DrawParams& p);
    void PushVelocity(const DrawParams& p);

    // Footprints below this many cells run on the calling thread: starting a parallel region costs
    // more than small dabs take. Results are the same either way.
    static constexpr std::int64_t kParallelMinCells = 1024;
    // Most threads a dab uses; 0 takes half of the processors (at most the runtime's thread count)
    // and leaves the calling thread alone for a while after a stalled region. Results never depend
    // on it.
    int mTeamLimit = 0;
    // Dabs after a stalled parallel region that run on the calling thread (see Run).
    static constexpr int kMinStallBackoff = 16;
    static constexpr int kMaxStallBackoff = 4096;

    std::unique_ptr<DabPlane> mpPlaneR;
    std::unique_ptr<DabPlane> mpPlaneG;
    std::unique_ptr<DabPlane> mpPlaneB;

private:
    // The clamped footprint relative to the line origin, and the plane columns the stages read in
    // its rows.
    struct Footprint {
        int r = 0, bx0 = 0, by0 = 0, bx1 = -1, by1 = -1;
        int depositX0 = 0, pickX0 = 0, pickX1 = -1, readX0 = 0, readX1 = -1;
        bool Empty() const { return bx0 > bx1 || by0 > by1; }
    };
    Footprint GetFootprint(const DrawParams& p) const;

    enum Stage { kRefill = 1, kPickUp = 2, kDeposit = 4, kPush = 8 };
    struct RowWork;
    // The planes, constants and footprint of the stages that apply to this dab; false when none does.
    bool Prepare(const DrawParams& p, int stages, RowWork& work) const;
    // The stages, row by row over the footprint, on OpenMP threads when the footprint is large.
    void Run(const DrawParams& p, int stages);

    int mSerialDabs = 0;
    int mStallBackoff = kMinStallBackoff;
};

class BrushAquarelleSmudgeEngineSimdMP : public BrushAquarelleSmudgeEngine {
public:
    static constexpr int kBufferCount = 15;
    static constexpr float kNotPicked = -99.0f;

    BrushAquarelleSmudgeEngineSimdMP(FluidEngine* fluidEngine, BrushAquarellePrerendEngine* prerendEngine);
    ~BrushAquarelleSmudgeEngineSimdMP() override;

    float* GetBuffer(int id, int* x, int* y) override;
    void Draw(int x, int y, int prevX, int prevY, float opacity, float radius, bool firstDab, float midRatio,
              float blendVolume) override;
    void ClearBuffers() override;

    std::unique_ptr<DabPlane> mpBuffers[kBufferCount];
};

class BrushAquarelleBlendEngineSimdMP : public BrushAquarelleBlendEngine {
public:
    using BrushAquarelleBlendEngine::BrushAquarelleBlendEngine;
    void Draw(int x, int y, const BrushStrokePoints* points, float strength, float radius) override;
};

class BrushAquarelleWetEngineSimdMP : public BrushAquarelleWetEngine {
public:
    using BrushAquarelleWetEngine::BrushAquarelleWetEngine;
    void Draw(int x, int y, ColorAPremul colour, const BrushStrokePoints* points, float strength,
              float radius) override;
};

class BrushAquarelleDryEngineSimdMP : public BrushAquarelleDryEngine {
public:
    using BrushAquarelleDryEngine::BrushAquarelleDryEngine;
    void Draw(int x, int y, ColorAPremul colour, const BrushStrokePoints* points, float strength,
              float radius) override;
};

class BrushAquarelleEraserEngineSimdMP : public BrushAquarelleEraserEngine {
public:
    using BrushAquarelleEraserEngine::BrushAquarelleEraserEngine;
    void Draw(int x, int y, const BrushStrokePoints* points, float structureInfluence, float radius,
              float opacity) override;
};

class BrushAquarelleBlowEngineSimdMP : public BrushAquarelleBlowEngine {
public:
    using BrushAquarelleBlowEngine::BrushAquarelleBlowEngine;
    void Draw(int x, int y, int prevX, int prevY, const BrushStrokePoints* points, float strength,
              float radius) override;
};

// The paper height as the SIMD engines normalise it: (value + 128) / 255 times the scale plus the
// offset. Nothing changes these after the parameters are made.
constexpr float kPaperHeightOffset = 0.0f;
constexpr float kPaperHeightScale = 1.0f;
