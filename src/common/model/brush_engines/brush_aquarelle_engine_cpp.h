/*
 * Declares the concrete aquarelle brush engines, each deriving from a matching base class and
 * doing its work in an override of Draw, plus a small timing facility. Callers hand Draw the
 * position and settings of a move. The paint, smudge and blow engines also own DabPlane buffers,
 * which live as long as the engine, while the blend, wet and dry engines and the eraser add no
 * members of their own. Timing flows from a scoped timer into a named entry of the statistics, and
 * the paint engine holds both the statistics and pointers to entries.
 */
#pragma once

#include "model/brush_engines/brush_aquarelle_engine.h"

#include <QElapsedTimer>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

// Elapsed time per named phase of an engine.
struct BrushEngineTimerStatistics {
    struct Entry {
        // Both totals start at zero, so an entry created by its first lookup in the map can be
        // added to at once.
        std::int64_t count = 0;
        std::int64_t nanoseconds = 0;
    };
    // A std::map keeps its elements in place when others are inserted, so references and pointers
    // to an entry survive the adding of new phases. Erasing or clearing entries would leave them
    // dangling.
    std::map<std::string, Entry> entries;
    std::string ToString() const;
};

// Stops a phase timer when its scope is left, also by an exception.
class BrushEngineScopedTimer {
public:
    BrushEngineScopedTimer(BrushEngineTimerStatistics::Entry& entry) : mEntry(entry) { mTimer.start(); }
    // Adds to the totals instead of replacing them: two scopes of 300 ns and 500 ns leave count 2
    // and nanoseconds 800. With nested scopes, the inner time is also part of the outer entry.
    ~BrushEngineScopedTimer()
    {
        ++mEntry.count;
        mEntry.nanoseconds += mTimer.nsecsElapsed();
    }
    // A copy would add the same scope to the entry a second time.
    BrushEngineScopedTimer(const BrushEngineScopedTimer&) = delete;
    BrushEngineScopedTimer& operator=(const BrushEngineScopedTimer&) = delete;

private:
    // Not owned; the entry must outlive the timer, as the destructor writes to it.
    BrushEngineTimerStatistics::Entry& mEntry;
    QElapsedTimer mTimer;
};

// The plain paint engine: carries the brush colour in three planes, picks up canvas colour and
// deposits pigment, water and structure along the sub-steps of the move, or erases.
class BrushAquarellePaintEngineCPP : public BrushAquarellePaintEngine {
public:
    BrushAquarellePaintEngineCPP(FluidEngine* fluidEngine, BrushAquarellePrerendEngine* prerendEngine);
    ~BrushAquarellePaintEngineCPP() override;

    float* GetBuffer(int layer, int* x, int* y) override;
    void Draw(DrawParams params) override;

    BrushEngineTimerStatistics mStatistics;
    std::unique_ptr<DabPlane> mpPlaneR;
    std::unique_ptr<DabPlane> mpPlaneG;
    std::unique_ptr<DabPlane> mpPlaneB;
    std::unique_ptr<DabPlane> mpPlaneSpare;

private:
    // Only declared here, which is enough for the helpers below because they take it by reference.
    struct Layers;
    void Reload(const DrawParams& p, const Layers& l);
    void PickUp(const DrawParams& p, const Layers& l, const float* line);
    void DepositNormal(const DrawParams& p, const Layers& l, const float* line);
    void DepositPickUpPaint(const DrawParams& p, const Layers& l, const float* line);
    void Erase(const DrawParams& p, const Layers& l, const float* line);
    void PushVelocity(const DrawParams& p, const Layers& l, const float* line);

    // Non-owning and without default initialisers, so they need a value before a scoped timer can
    // be built from them.
    BrushEngineTimerStatistics::Entry* mpTimerDraw;
    BrushEngineTimerStatistics::Entry* mpTimerPickMix;
    BrushEngineTimerStatistics::Entry* mpTimerPaintSmudge;
    BrushEngineTimerStatistics::Entry* mpTimerPaintSmudgeIter;
};

class BrushAquarelleSmudgeEngineCPP : public BrushAquarelleSmudgeEngine {
public:
    BrushAquarelleSmudgeEngineCPP(FluidEngine* fluidEngine, BrushAquarellePrerendEngine* prerendEngine);
    ~BrushAquarelleSmudgeEngineCPP() override;

    float* GetBuffer(int id, int* x, int* y) override;
    void Draw(int x, int y, int prevX, int prevY, float opacity, float radius, bool firstDab, float midRatio,
              float blendVolume) override;
    void ClearBuffers() override;

    std::unique_ptr<DabPlane> mpSpare0;
    std::unique_ptr<DabPlane> mpPickedDensS;
    std::unique_ptr<DabPlane> mpPickedDensA;
    std::unique_ptr<DabPlane> mpPickedDensR;
    std::unique_ptr<DabPlane> mpPickedDensG;
    std::unique_ptr<DabPlane> mpPickedDensB;
    std::unique_ptr<DabPlane> mpPickedMidS;
    std::unique_ptr<DabPlane> mpPickedMidA;
    std::unique_ptr<DabPlane> mpPickedMidR;
    std::unique_ptr<DabPlane> mpPickedMidG;
    std::unique_ptr<DabPlane> mpPickedMidB;
    std::unique_ptr<DabPlane> mpPickedMass;
    std::unique_ptr<DabPlane> mpPickedFlow;
    std::unique_ptr<DabPlane> mpSpare15;
};

// Inherits the base constructors, so a member added here would need its own default initialiser.
class BrushAquarelleBlendEngineCPP : public BrushAquarelleBlendEngine {
public:
    using BrushAquarelleBlendEngine::BrushAquarelleBlendEngine;
    void Draw(int x, int y, const BrushStrokePoints* points, float strength, float radius) override;
};

class BrushAquarelleWetEngineCPP : public BrushAquarelleWetEngine {
public:
    using BrushAquarelleWetEngine::BrushAquarelleWetEngine;
    void Draw(int x, int y, ColorAPremul colour, const BrushStrokePoints* points, float strength,
              float radius) override;
};

class BrushAquarelleDryEngineCPP : public BrushAquarelleDryEngine {
public:
    using BrushAquarelleDryEngine::BrushAquarelleDryEngine;
    void Draw(int x, int y, ColorAPremul colour, const BrushStrokePoints* points, float strength,
              float radius) override;
};

class BrushAquarelleEraserEngineCPP : public BrushAquarelleEraserEngine {
public:
    using BrushAquarelleEraserEngine::BrushAquarelleEraserEngine;
    // Radius comes before opacity here, but after it in the smudge engine's Draw; swapped floats
    // would still compile.
    void Draw(int x, int y, const BrushStrokePoints* points, float structureInfluence, float radius,
              float opacity) override;
};

class BrushAquarelleBlowEngineCPP : public BrushAquarelleBlowEngine {
public:
    BrushAquarelleBlowEngineCPP(FluidEngine* fluidEngine, BrushAquarellePrerendEngine* prerendEngine);
    void Draw(int x, int y, int prevX, int prevY, const BrushStrokePoints* points, float strength,
              float radius) override;

    // Owned by the engine, and null until a plane is assigned.
    std::unique_ptr<DabPlane> mFlowBuffer;
};
