#pragma once

#include "model/brush_engines/brush_aquarelle_engine.h"
#include "model/brushes/tool_manager.h"

#include <atomic>
#include <map>
#include <memory>

class Fluid;
class FluidEngine;

// The engine implementations.
struct EngineType {
    enum Enum { NONE = 0, CPP = 1, OPENCL = 2, SIMDMP = 3, OPENGL = 4 };
};

// The calibration an engine set applies to a tool's brush values (see BrushEngineCalibration).
BrushEngineCalibration brush_engine_calibration(EngineType::Enum type, ToolId::Enum tool);

// The painter's tool manager that also owns the engines of the watercolour tools: one engine set
// per engine type, built on first use and kept, and the switch that binds a set to the fluid and to
// every aquarelle tool, carrying the state over on request.
class BrushManagerAquarelle : public ToolManager {
public:
    // The engines of one type; deleted in reverse order (smudge first, fluid engine last).
    struct Engines {
        FluidEngine* fluidEngine = nullptr;
        BrushAquarellePrerendEngine* prerendEngine = nullptr;
        BrushAquarelleBlendEngine* blendEngine = nullptr;
        BrushAquarelleBlowEngine* blowEngine = nullptr;
        BrushAquarelleDryEngine* dryEngine = nullptr;
        BrushAquarelleWetEngine* wetEngine = nullptr;
        BrushAquarelleEraserEngine* eraserEngine = nullptr;
        BrushAquarellePaintEngine* paintEngines[7] = {};
        BrushAquarelleSmudgeEngine* smudgeEngine = nullptr;

        Engines() = default;
        ~Engines();
        Engines(const Engines&) = delete;
        Engines& operator=(const Engines&) = delete;
        // The set's engine of an aquarelle tool (7..19), or null.
        BrushAquarelleEngine_Base* EngineOfTool(ToolId::Enum id) const;
    };

    BrushManagerAquarelle(int width, int height, ToolPainterInterface* painter);
    ~BrushManagerAquarelle() override;

    // Makes the type current, building its set when needed; with copyState the current set's state
    // is carried over first. False when the type has no engines or a copy fails; construction errors
    // pass through.
    bool SetEngineType(EngineType::Enum type, bool copyState);
    bool CreateEngines(EngineType::Enum type);
    // A switch to the stored type without state transfer; the plain set when that type cannot be built.
    bool ApplyEngineSetting();
    bool CycleEngineType(bool copyState);
    static EngineType::Enum ReadEngineSetting();
    static void WriteEngineSetting(EngineType::Enum type);
    static const char* EngineTypeToString(EngineType::Enum type);
    static EngineType::Enum EngineTypeFromString(const char* text);

    void MarkPaintEnginesDirty() override;
    void MarkPaintEnginesDirty(EngineType::Enum type);
    void ToggleEraseMode();
    void SetLoadingType(LoadingType::Enum type, bool remember);
    void RestoreLoadingType();
    void ApplyLoadingType(ToolId::Enum tool, LoadingType::Enum type, bool remember);

    // The set of a type, or null when it was not built.
    Engines* GetEngines(EngineType::Enum type) const;

    Fluid* mpFluid = nullptr;
    // Read by the canvas view's overlay on another thread.
    std::atomic<EngineType::Enum> mEngineType{EngineType::NONE};
    std::map<EngineType::Enum, std::unique_ptr<Engines>> mEngines;
    int mWidth = 0;
    int mHeight = 0;
    ToolId::Enum mSavedLoadingTool = ToolId::NONE;
    LoadingType::Enum mSavedLoadingType = LoadingType::NORMAL;

private:
    bool CopyState(Engines& from, Engines& to);
    void Bind(EngineType::Enum type);
};
