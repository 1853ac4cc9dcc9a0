#include "painter/brush_manager_aquarelle.h"

#include "core/dbg.h"
#include "core/settings.h"
#include "gl/brush_aquarelle_engine_opengl.h"
#include "gl/fluid_engine_opengl.h"
#include "gl/gl_brush_renderer.h"
#include "gl/scoped_gl_context.h"
#include "model/brush_engines/brush_aquarelle_engine_cpp.h"
#include "model/brush_engines/brush_aquarelle_engine_simd_mp.h"
#include "model/brush_engines/brush_aquarelle_prerend_engine.h"
#include "model/brushes/brush.h"
#include "model/fluid/fluid.h"
#include "model/fluid/fluid_engine_cpp.h"
#include "model/fluid/fluid_engine_simd_mp.h"

#include <cstring>
#include <new>
#include <string>

namespace {

const char* const kEngineNames[] = {"engine_none", "engine_cpp", "engine_opencl", "engine_simdmp",
                                    "engine_opengl"};

BrushAquarelleEngineClient* client_of(Tool* tool)
{
    return dynamic_cast<BrushAquarelleEngineClient*>(tool);
}

// The fluid state of one engine into another, whatever their kinds; each engine converts through its
// own cell types.
bool copy_fluid_state(FluidEngine* from, FluidEngine* to)
{
    return to->CopyStateFrom(from);
}

} // namespace

BrushManagerAquarelle::Engines::~Engines()
{
    delete smudgeEngine;
    for (int i = 6; i >= 0; --i)
        delete paintEngines[i];
    delete eraserEngine;
    delete wetEngine;
    delete dryEngine;
    delete blowEngine;
    delete blendEngine;
    delete prerendEngine;
    delete fluidEngine;
}

BrushAquarelleEngine_Base* BrushManagerAquarelle::Engines::EngineOfTool(ToolId::Enum id) const
{
    if (id >= ToolId::AQUARELLE_PAINT_WATERCOLOR && id <= ToolId::AQUARELLE_PAINT_AIRBRUSH)
        return paintEngines[id - ToolId::AQUARELLE_PAINT_WATERCOLOR];
    switch (id) {
    case ToolId::AQUARELLE_SMUDGE:
        return smudgeEngine;
    case ToolId::AQUARELLE_ERASER:
        return eraserEngine;
    case ToolId::AQUARELLE_BLEND:
        return blendEngine;
    case ToolId::AQUARELLE_BLOW:
        return blowEngine;
    case ToolId::AQUARELLE_WET:
        return wetEngine;
    case ToolId::AQUARELLE_DRY:
        return dryEngine;
    default:
        return nullptr;
    }
}

BrushManagerAquarelle::BrushManagerAquarelle(int width, int height, ToolPainterInterface* painter)
    : ToolManager(painter), mWidth(width), mHeight(height)
{
}

BrushManagerAquarelle::~BrushManagerAquarelle()
{
    // The tools belong to the painter and may be gone already; the fluid must not keep an engine of
    // ours. The painter destroys the manager before the fluid.
    if (mpFluid) {
        for (const auto& entry : mEngines)
            if (mpFluid->GetEngine() == entry.second->fluidEngine)
                mpFluid->AttachEngine(nullptr);
    }
    mEngines.clear();
}

BrushManagerAquarelle::Engines* BrushManagerAquarelle::GetEngines(EngineType::Enum type) const
{
    const auto it = mEngines.find(type);
    return it == mEngines.end() ? nullptr : it->second.get();
}

bool BrushManagerAquarelle::CreateEngines(EngineType::Enum type)
{
    if (type != EngineType::CPP && type != EngineType::SIMDMP && type != EngineType::OPENGL) {
        print_warning("Not any suitable engine of type " + std::to_string(int(type)));
        return false;
    }
    if (GetEngines(type))
        return true;
    if (!mpFluid) {
        print_error(std::string("The brush engines need the fluid before they are built"));
        return false;
    }
    FluidParams* params = &mpFluid->GetParams();
    // A throwing constructor leaves nothing behind: the partly built set goes with this pointer.
    auto set = std::make_unique<Engines>();
    if (type == EngineType::CPP) {
        set->fluidEngine = new FluidEngineCPP(mWidth, mHeight, params);
        set->prerendEngine = new BrushAquarellePrerendEngineCPP(set->fluidEngine);
        FluidEngine* fe = set->fluidEngine;
        BrushAquarellePrerendEngine* pe = set->prerendEngine;
        for (auto& paint : set->paintEngines)
            paint = new BrushAquarellePaintEngineCPP(fe, pe);
        set->smudgeEngine = new BrushAquarelleSmudgeEngineCPP(fe, pe);
        set->eraserEngine = new BrushAquarelleEraserEngineCPP(fe, pe);
        set->blendEngine = new BrushAquarelleBlendEngineCPP(fe, pe);
        set->blowEngine = new BrushAquarelleBlowEngineCPP(fe, pe);
        set->wetEngine = new BrushAquarelleWetEngineCPP(fe, pe);
        set->dryEngine = new BrushAquarelleDryEngineCPP(fe, pe);
    } else if (type == EngineType::OPENGL) {
        // The paint tools paint on the GPU; the other tools keep the plain engines over the same
        // CPU arrays, which each step hands back to the GPU.
        auto* gl = new FluidEngineOpenGL(mWidth, mHeight, params);
        set->fluidEngine = gl;
        ScopedGLContext guard(gl->GetContext(), gl->GetRenderer()->Surface());
        auto* prerend = new BrushAquarellePrerendEngineOpenGL(gl);
        set->prerendEngine = prerend;
        for (auto& paint : set->paintEngines)
            paint = new BrushAquarellePaintEngineOpenGL(gl, prerend);
        FluidEngine* fe = gl;
        set->smudgeEngine = new BrushAquarelleSmudgeEngineCPP(fe, prerend);
        set->eraserEngine = new BrushAquarelleEraserEngineCPP(fe, prerend);
        set->blendEngine = new BrushAquarelleBlendEngineCPP(fe, prerend);
        set->blowEngine = new BrushAquarelleBlowEngineCPP(fe, prerend);
        set->wetEngine = new BrushAquarelleWetEngineCPP(fe, prerend);
        set->dryEngine = new BrushAquarelleDryEngineCPP(fe, prerend);
    } else {
        set->fluidEngine = new FluidEngineSimdMP(mWidth, mHeight, params);
        set->prerendEngine = new BrushAquarellePrerendEngineSimdMP();
        FluidEngine* fe = set->fluidEngine;
        BrushAquarellePrerendEngine* pe = set->prerendEngine;
        for (auto& paint : set->paintEngines)
            paint = new BrushAquarellePaintEngineSimdMP(fe, pe);
        set->smudgeEngine = new BrushAquarelleSmudgeEngineSimdMP(fe, pe);
        set->eraserEngine = new BrushAquarelleEraserEngineSimdMP(fe, pe);
        set->blendEngine = new BrushAquarelleBlendEngineSimdMP(fe, pe);
        set->blowEngine = new BrushAquarelleBlowEngineSimdMP(fe, pe);
        set->wetEngine = new BrushAquarelleWetEngineSimdMP(fe, pe);
        set->dryEngine = new BrushAquarelleDryEngineSimdMP(fe, pe);
    }
    mEngines[type] = std::move(set);
    return true;
}

bool BrushManagerAquarelle::CopyState(Engines& from, Engines& to)
{
    if (!copy_fluid_state(from.fluidEngine, to.fluidEngine))
        return false;
    if (!to.prerendEngine->CopyStateFrom(from.prerendEngine))
        return false;
    for (int i = 0; i < 7; ++i)
        if (!to.paintEngines[i]->CopyStateFrom(from.paintEngines[i]))
            return false;
    return to.smudgeEngine->CopyStateFrom(from.smudgeEngine);
}

BrushEngineCalibration brush_engine_calibration(EngineType::Enum type, ToolId::Enum tool)
{
    // Measured on a stroke across the watercolour paper, left to flow and dry: with these factors a
    // neutral wash (splat opacity 0.5 at the tool's defaults) covers about 0.4 of the paper on both
    // engines, stays translucent, dries with a darker rim and glazes. On the plain engine a full-water
    // wash at the neutral structure rate stays above the structure limit that lets the rim form, so
    // a wash lays less water and structure there; the SIMD deposit needs the full look of the dab to
    // rise above the paper term. The other wet kinds and the marker keep their water and structure
    // (their own limits and drying); their opacity and pressure follow the same deposit rules.
    //
    // The dry media (pencil, pastel, airbrush) lay pigment without water. On the plain engine the
    // paper's tooth shows only where the dab's look lies below the paper term the brush line takes
    // off each dab (above it every cell fills and the stroke becomes a flat band); the SIMD engine
    // takes the paper height off the summed line instead, so its line must stay near 1 to let the
    // relief through, and it needs more opacity to lay the same amount. Measured on the shipped
    // pencil and pastel presets, a straight stroke on the watercolour paper at a slow and a fast
    // pace, dried: these looks and opacities give a pencil a clear line (about 0.7 to 0.9 of its
    // core covered) and a pastel a strong grainy stroke (0.7 to 0.9), the paper's relief showing
    // through (the plain engine leaves its hollows bare; the SIMD deposit, by its own rule, fills
    // the hollows first and leaves the peaks lighter), and the engines within a factor of 1.3. The
    // airbrush keeps the full look: its speckled tip loses its faintest dots on the SIMD engine
    // whatever the factor, and 2 is where its two presets read as the same brush on both engines.
    BrushEngineCalibration c;
    if (!ToolId::IsAquarellePaint(tool))
        return c;
    const bool simd = type == EngineType::SIMDMP;
    switch (tool) {
    case ToolId::AQUARELLE_PAINT_PENCIL:
        c.pressure = (simd ? 0.22f : 0.55f) / 0.55f;
        c.splatOpacity = simd ? 1.8f : 1.0f;
        return c;
    case ToolId::AQUARELLE_PAINT_PASTEL:
        c.pressure = (simd ? 0.25f : 0.5f) / 0.55f;
        c.splatOpacity = simd ? 1.4f : 1.0f;
        return c;
    case ToolId::AQUARELLE_PAINT_AIRBRUSH:
        c.pressure = 1.0f / 0.55f;
        c.splatOpacity = simd ? 3.5f : 0.45f;
        return c;
    default:
        break;
    }
    const bool wash = tool == ToolId::AQUARELLE_PAINT_WATERCOLOR;
    switch (type) {
    case EngineType::SIMDMP:
        c.splatOpacity = 1.3f;
        c.pressure = 1.0f / 0.55f;
        // A wash lays half the tool's water, with more opacity: its rim dries darker than its middle at
        // a slow and a fast pace, and a glaze across it darkens it. With the full water a stroke at the
        // default size stays wet long after the 20 seconds a painter waits, and a glaze lifts so much of
        // the paint under it that it hardly darkens; with much less, a slow stroke lays so much pigment
        // that its middle is as dark as its rim. Measured with the lines of the step limit's dabs that
        // this engine's washes lay (about as dense as the plain engine's washes; rim 1.5 to 2.2 times
        // the middle in the window, a glaze 1.4 to 1.5 times).
        if (wash) {
            c.water = 0.5f;
            c.splatOpacity = 2.3f;
        }
        break;
    default:
        // The plain engine and those built on its deposit (OpenGL). A wash with a quarter of the water
        // dries at the default size within the 20 seconds a painter waits, its rim darker than its
        // middle; more water stays wet and evens the rim out. Its structure at one and a half times the
        // tool's rate gives the dried stroke both grain and rim at the default view: measured in the
        // window on the default paper, the six watercolour presets' middles vary by 0.16 to 0.21 of
        // their density and their rims are 1.5 to 1.6 times it; at half the rate 0.13 to 0.15 and
        // 1.35 to 1.45.
        c.splatOpacity = 0.55f;
        if (wash) {
            c.water = 0.25f;
            c.structureRate = 1.5f;
        }
        break;
    }
    return c;
}

void BrushManagerAquarelle::Bind(EngineType::Enum type)
{
    Engines* set = GetEngines(type);
    mEngineType = type;
    mpFluid->AttachEngine(set->fluidEngine);
    for (int id = ToolId::AQUARELLE_PAINT_WATERCOLOR; id <= ToolId::AQUARELLE_DRY; ++id) {
        BrushAquarelleEngineClient* client = client_of(GetTool(ToolId::Enum(id)));
        if (!client)
            continue;
        BrushAquarelleEngine_Base* engine = set->EngineOfTool(ToolId::Enum(id));
        client->SetEngines(set->fluidEngine, set->prerendEngine, engine);
        client->SetEngineCalibration(brush_engine_calibration(type, ToolId::Enum(id)));
        engine->mpBrush = client;
    }
}

bool BrushManagerAquarelle::SetEngineType(EngineType::Enum type, bool copyState)
{
    if (type == EngineType::NONE) {
        print_warning(std::string("Cannot set engine of type NONE, defaulting to C++ engine"));
        type = EngineType::CPP;
    }
    if (!CreateEngines(type)) {
        print_error(std::string("Failed to create engine of type ") + EngineTypeToString(type));
        return false;
    }
    Engines* current = GetEngines(mEngineType);
    Engines* next = GetEngines(type);
    // Before the first switch there is nothing to carry over.
    if (copyState && current && !CopyState(*current, *next))
        return false;
    // A kept set gave its buffers back when it was left: without a state to carry over it starts
    // empty at the canvas size, as a new set does.
    if (!next->fluidEngine->IsUsable()) {
        next->fluidEngine->Resize(mWidth, mHeight);
        if (!next->fluidEngine->Allocate())
            return false;
    }
    Bind(type);
    // The fluid state of the sets not in use is never read again: the next switch to one of them
    // carries the current state over into fresh buffers. Their canvas-sized planes go now.
    for (const auto& entry : mEngines)
        if (entry.first != type)
            entry.second->fluidEngine->ReleaseBuffers();
    return true;
}

bool BrushManagerAquarelle::ApplyEngineSetting()
{
    const EngineType::Enum stored = ReadEngineSetting();
    try {
        if (SetEngineType(stored, false))
            return true;
    } catch (const std::exception& e) {
        print_error(std::string("The engines of type ") + EngineTypeToString(stored) +
                    " cannot start: " + e.what());
    }
    // A type this build has no engines for, or whose engines cannot start: the painter still needs a set.
    return stored != EngineType::CPP && SetEngineType(EngineType::CPP, false);
}

bool BrushManagerAquarelle::CycleEngineType(bool copyState)
{
    switch (mEngineType.load()) {
    case EngineType::CPP:
        return SetEngineType(EngineType::OPENGL, copyState);
    case EngineType::OPENGL:
        return SetEngineType(EngineType::OPENCL, copyState);
    default:
        return SetEngineType(EngineType::CPP, copyState);
    }
}

EngineType::Enum BrushManagerAquarelle::ReadEngineSetting()
{
    Settings settings;
    settings.beginGroup("general");
    const QString text = settings.value("engine", QStringLiteral("CPP")).toString();
    // Only the two choices of the Preferences page are stored; the SIMD+OpenMP engines are reached with
    // "-fluid-engine simdmp" for one run, so a page saved with the CPU choice never changes the engine.
    return text == QLatin1String("OPENGL") ? EngineType::OPENGL : EngineType::CPP;
}

void BrushManagerAquarelle::WriteEngineSetting(EngineType::Enum type)
{
    Settings settings;
    settings.beginGroup("general");
    settings.setValue("engine",
                      type == EngineType::OPENGL ? QStringLiteral("OPENGL") : QStringLiteral("CPP"));
}

const char* BrushManagerAquarelle::EngineTypeToString(EngineType::Enum type)
{
    const int i = int(type);
    return i >= 0 && i <= 4 ? kEngineNames[i] : kEngineNames[0];
}

EngineType::Enum BrushManagerAquarelle::EngineTypeFromString(const char* text)
{
    if (!text)
        return EngineType::NONE;
    for (int i = 0; i <= 4; ++i)
        if (std::strcmp(text, kEngineNames[i]) == 0)
            return EngineType::Enum(i);
    return EngineType::NONE;
}

void BrushManagerAquarelle::MarkPaintEnginesDirty()
{
    if (mEngineType != EngineType::NONE)
        MarkPaintEnginesDirty(mEngineType);
}

void BrushManagerAquarelle::MarkPaintEnginesDirty(EngineType::Enum type)
{
    if (Engines* set = GetEngines(type))
        for (BrushAquarellePaintEngine* paint : set->paintEngines)
            paint->mDirty = true;
}

void BrushManagerAquarelle::ToggleEraseMode()
{
    BrushAquarelleEngineClient* current = dynamic_cast<BrushAquarelleEngineClient*>(mSelectedBrush.load());
    if (!current || !current->IsPaintTool())
        return;
    const bool value = !current->ReadEngineBool(BrushAquarelleEngineParameterIds::PaintEraseMode);
    static const ToolId::Enum kOrder[] = {ToolId::AQUARELLE_PAINT_ACRYLIC,   ToolId::AQUARELLE_PAINT_AIRBRUSH,
                                          ToolId::AQUARELLE_PAINT_INK,       ToolId::AQUARELLE_PAINT_MARKER,
                                          ToolId::AQUARELLE_PAINT_PASTEL,    ToolId::AQUARELLE_PAINT_PENCIL,
                                          ToolId::AQUARELLE_PAINT_WATERCOLOR};
    for (ToolId::Enum id : kOrder)
        if (BrushAquarelleEngineClient* client = client_of(GetTool(id)))
            client->WriteEngineBool(BrushAquarelleEngineParameterIds::PaintEraseMode, value);
}

void BrushManagerAquarelle::ApplyLoadingType(ToolId::Enum tool, LoadingType::Enum type, bool remember)
{
    if (tool != ToolId::AQUARELLE_PAINT_WATERCOLOR && tool != ToolId::AQUARELLE_PAINT_ACRYLIC)
        return;
    BrushAquarelleEngineClient* client = client_of(GetTool(tool));
    if (!client)
        return;
    const int previous = client->ReadEngineEnum(BrushAquarelleEngineParameterIds::PaintLoadingType);
    client->WriteEngineEnum(BrushAquarelleEngineParameterIds::PaintLoadingType, int(type));
    if (remember) {
        mSavedLoadingTool = tool;
        mSavedLoadingType = LoadingType::Enum(previous);
    }
}

void BrushManagerAquarelle::SetLoadingType(LoadingType::Enum type, bool remember)
{
    ApplyLoadingType(mActiveToolId, type, remember);
}

void BrushManagerAquarelle::RestoreLoadingType()
{
    ApplyLoadingType(mSavedLoadingTool, mSavedLoadingType, false);
}
