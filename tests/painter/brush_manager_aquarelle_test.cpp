/*
 * Drives the brush manager through its engine sets: binding them to tools, switching with and
 * without carrying the paint over, refusing types it cannot build, and storing the chosen type. A
 * rig supplies a fluid and test tools; SetEngineType must succeed before draw_every_tool runs,
 * because that helper paints through the engine pointers the manager put into those tools. The
 * preference and clean-exit tests share the stored keys "engine" and "clean_exit", so they write
 * or remove the keys they depend on first. The OpenGL context requests are shared by the whole
 * process as well and are put back after use.
 */
#include "painter/brush_manager_rig.h"

#include "core/platform_paths.h"
#include "core/settings.h"
#include "gl/gl_context.h"
#include "model/brush_engines/brush_aquarelle_engine_cpp.h"
#include "model/brush_engines/brush_aquarelle_engine_simd_mp.h"
#include "model/fluid/fluid_engine_cpp.h"
#include "model/fluid/fluid_engine_simd_mp.h"
#include "painter/clean_exit_guard.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLockFile>
#include <QSurfaceFormat>

#include <cstring>
#include <vector>

using namespace aquarelle_test;
using Layer = FluidEngine_LayerType;

namespace {

// One dab of every aquarelle tool through the engines the manager bound to it, centred on canvas
// pixel (cx, cy). Returns how much of the canvas each dab marked as changed.
std::vector<std::int64_t> draw_every_tool(ManagerRig& rig, int cx, int cy)
{
    std::vector<std::int64_t> marked;
    TestAquarelleTool& paintTool = rig.Tool(ToolId::AQUARELLE_PAINT_WATERCOLOR);
    FluidEngine& fe = *paintTool.fluidEngine;
    BrushAquarellePrerendEngine& pe = *paintTool.prerendEngine;
    // Dabs and draws are placed in grid cells, which start at the border, so the left and top
    // borders are added. The points list below stays in canvas pixels: for cx = 48 it holds x =
    // 42, 44, 46 and 48.
    const int gx = cx + fe.mBorder[0], gy = cy + fe.mBorder[2];
    prepare_prerender(pe, 8.0f);
    BrushStrokePoints points;
    for (int i = 0; i < 4; ++i)
        points.push_back(QVector3D(float(cx - 6 + 2 * i), float(cy), 0.0f));
    // Counts the marked cells and then zeroes the whole map, borders included. Without the reset a
    // tool that changed nothing would pass on the marks of the tool before it.
    auto changed = [&] {
        const std::int64_t n = count_nonzero(fe, Layer::ChangeMap);
        EngineByteLayer map = engine_byte_layer(&fe, Layer::ChangeMap, 0);
        for (std::int64_t i = 0; i < std::int64_t(fe.mGridWidth) * fe.mGridHeight; ++i)
            map.Set(i, 0.0f);
        return n;
    };
    // Relies on the thirteen tool ids being consecutive, as does the rig's own indexing. The paint
    // tools come first, so the later ones work on a canvas that already holds pigment and water.
    for (int id = ToolId::AQUARELLE_PAINT_WATERCOLOR; id <= ToolId::AQUARELLE_DRY; ++id) {
        TestAquarelleTool& tool = rig.Tool(ToolId::Enum(id));
        // One fluid engine and one prerender engine serve every tool of a set; the tool's own
        // engine differs and must point back to the tool it is bound to.
        EXPECT_EQ(tool.fluidEngine, &fe);
        EXPECT_EQ(tool.prerendEngine, &pe);
        EXPECT_EQ(tool.engine->mpBrush, &tool);
        const bool paint = ToolId::IsAquarellePaint(ToolId::Enum(id));
        // The dab buffers are shared, so each tool stamps its dab anew before it draws. The last
        // argument is 2 for the paint tools and 0 for the others.
        stamp_dab(pe, float(gx), float(gy), 8.0f, 0, float(gx), float(gy), paint ? 2 : 0);
        if (paint) {
            BrushAquarellePaintEngine::DrawParams p = paint_params(pe, fe, gx, gy, 8.0f);
            p.strokeStart = true;
            p.points = &points;
            // Ids up to ink draw in wet mode, the paint ids after it in dry mode.
            p.wetMode = id <= ToolId::AQUARELLE_PAINT_INK ? 1 : 0;
            // The tool holds its engine as a base pointer. These static casts are valid because
            // the manager binds to each id the engine kind that belongs to it; a wrong binding
            // would not be caught by the cast itself.
            static_cast<BrushAquarellePaintEngine*>(tool.engine)->Draw(p);
        } else if (id == ToolId::AQUARELLE_SMUDGE) {
            // Smudge and blow take two positions. They are kept 3 and 2 cells apart so that there
            // is a movement to work with.
            static_cast<BrushAquarelleSmudgeEngine*>(tool.engine)
                ->Draw(gx + 3, gy, gx, gy, 1.0f, 8.0f, false, 0.4f, 1.0f);
        } else if (id == ToolId::AQUARELLE_ERASER) {
            static_cast<BrushAquarelleEraserEngine*>(tool.engine)->Draw(gx, gy, &points, 0.0f, 8.0f, 1.0f);
        } else if (id == ToolId::AQUARELLE_BLEND) {
            static_cast<BrushAquarelleBlendEngine*>(tool.engine)->Draw(gx, gy, &points, 0.5f, 8.0f);
        } else if (id == ToolId::AQUARELLE_BLOW) {
            static_cast<BrushAquarelleBlowEngine*>(tool.engine)
                ->Draw(gx, gy, gx - 2, gy, &points, 0.1f, 8.0f);
        } else if (id == ToolId::AQUARELLE_WET) {
            static_cast<BrushAquarelleWetEngine*>(tool.engine)
                ->Draw(gx, gy, ColorAPremul(), &points, 0.25f, 8.0f);
        } else {
            // The loop ends at AQUARELLE_DRY, so dry is the one id that reaches this branch.
            static_cast<BrushAquarelleDryEngine*>(tool.engine)
                ->Draw(gx, gy, ColorAPremul(), &points, 0.5f, 8.0f);
        }
        marked.push_back(changed());
    }
    return marked;
}

} // namespace

TEST(BrushManagerAquarelle, BothSetsBindAndDrawEveryTool)
{
    for (EngineType::Enum type : {EngineType::CPP, EngineType::SIMDMP}) {
        ManagerRig rig(96, 80);
        // A fresh rig has no earlier set, so there is nothing to carry over and the copy flag is
        // false.
        ASSERT_TRUE(rig.manager.SetEngineType(type, false));
        EXPECT_EQ(rig.manager.mEngineType, type);
        FluidEngine* fe = rig.manager.GetEngines(type)->fluidEngine;
        EXPECT_EQ(rig.fluid.GetEngine(), fe);
        // Comparing the type with the result of the cast checks both directions: the CPP type must
        // give the CPP class, and the SIMDMP type must not.
        EXPECT_EQ(type == EngineType::CPP, dynamic_cast<FluidEngineCPP*>(fe) != nullptr);
        EXPECT_EQ(type == EngineType::SIMDMP, dynamic_cast<BrushAquarellePaintEngineSimdMP*>(
                                                  rig.Tool(ToolId::AQUARELLE_PAINT_INK).engine) != nullptr);
        const std::vector<std::int64_t> marked = draw_every_tool(rig, 48, 40);
        // Tool ids start at 7, so the message for index 0 names tool 7. More than 20 changed cells
        // rules out a dab that barely touched the canvas.
        for (std::size_t i = 0; i < marked.size(); ++i)
            EXPECT_GT(marked[i], 20) << "tool " << i + 7 << " type " << int(type);
        // Pigment may lie in either of the two layers, so their sums are added before the test.
        EXPECT_GT(canvas_sum(*fe, Layer::DensA) + canvas_sum(*fe, Layer::MidA), 0.0);
        EXPECT_GT(canvas_sum(*fe, Layer::Mass), 0.0);
    }
}

// The paint has to survive a round trip from CPP to SIMDMP and back, including work done in
// between. Sums are compared before and after each switch.
TEST(BrushManagerAquarelle, SwitchKeepsThePaintBothWays)
{
    ManagerRig rig(96, 80);
    ASSERT_TRUE(rig.manager.SetEngineType(EngineType::CPP, false));
    draw_every_tool(rig, 30, 30);
    FluidEngine& plain = *rig.manager.GetEngines(EngineType::CPP)->fluidEngine;
    BrushAquarellePaintEngine* plainPaint = rig.manager.GetEngines(EngineType::CPP)->paintEngines[0];
    const double densA = canvas_sum(plain, Layer::DensA);
    const double midA = canvas_sum(plain, Layer::MidA);
    ASSERT_GT(densA + midA, 0.0);
    // Single values planted in a paint engine, the smudge engine and the prerender line buffer.
    // They are not part of the fluid, so finding them after the switch shows that the brush
    // engines' own buffers are carried too.
    plainPaint->GetBuffer(0, nullptr, nullptr)[12345] = 77.0f;
    rig.manager.GetEngines(EngineType::CPP)->smudgeEngine->GetBuffer(9, nullptr, nullptr)[99] = 0.5f;
    rig.manager.GetEngines(EngineType::CPP)->prerendEngine->GetLineBuffer()[777] = 0.25f;

    ASSERT_TRUE(rig.manager.SetEngineType(EngineType::SIMDMP, true));
    BrushManagerAquarelle::Engines* simd = rig.manager.GetEngines(EngineType::SIMDMP);
    EXPECT_EQ(rig.fluid.GetEngine(), simd->fluidEngine);
    // The tolerance is relative with a small floor: for a sum of 1000 it is 0.001 + 0.001 = 0.002.
    EXPECT_NEAR(canvas_sum(*simd->fluidEngine, Layer::DensA), densA, 1e-6 * densA + 1e-3);
    EXPECT_NEAR(canvas_sum(*simd->fluidEngine, Layer::MidA), midA, 1e-6 * midA + 1e-3);
    EXPECT_EQ(simd->paintEngines[0]->GetBuffer(0, nullptr, nullptr)[12345], 77.0f);
    EXPECT_EQ(simd->smudgeEngine->GetBuffer(9, nullptr, nullptr)[99], 0.5f);
    EXPECT_EQ(simd->prerendEngine->GetLineBuffer()[777], 0.25f);
    // The set left behind holds no planes meanwhile: the way back carries the state into fresh ones.
    EXPECT_FALSE(plain.IsUsable());
    // The engine object outlives its planes, so the reference stays good while a layer request
    // gives null.
    EXPECT_EQ(plain.GetLayer(Layer::Mass), nullptr);

    // Paint more with the SIMD set, then carry it back.
    draw_every_tool(rig, 60, 40);
    // Taken after the second round of painting. A way back that merely revived the old CPP state
    // would miss this amount.
    const double simdDensA = canvas_sum(*simd->fluidEngine, Layer::DensA);
    simd->paintEngines[3]->GetBuffer(2, nullptr, nullptr)[5] = 12.0f;
    ASSERT_TRUE(rig.manager.SetEngineType(EngineType::CPP, true));
    // The way back reuses the first CPP set instead of adding a third, which is why the reference
    // to its fluid engine can still be compared here.
    EXPECT_EQ(rig.manager.mEngines.size(), 2u);
    EXPECT_EQ(rig.fluid.GetEngine(), &plain);
    EXPECT_NEAR(canvas_sum(plain, Layer::DensA), simdDensA, 1e-6 * simdDensA + 1e-3);
    EXPECT_EQ(rig.manager.GetEngines(EngineType::CPP)->paintEngines[3]->GetBuffer(2, nullptr, nullptr)[5],
              12.0f);
    // Onto itself: every buffer stays.
    ASSERT_TRUE(rig.manager.SetEngineType(EngineType::CPP, true));
    EXPECT_NEAR(canvas_sum(plain, Layer::DensA), simdDensA, 1e-6 * simdDensA + 1e-3);
}

TEST(BrushManagerAquarelle, TypesWithoutEnginesFailAndChangeNothing)
{
    ManagerRig rig(40, 30);
    testing::internal::CaptureStderr();
    // NONE counts as a success, since the manager falls back to CPP. The engine bound here is the
    // one the refused requests below must leave in place.
    EXPECT_TRUE(rig.manager.SetEngineType(EngineType::NONE, false));
    EXPECT_EQ(rig.manager.mEngineType, EngineType::CPP);
    FluidEngine* bound = rig.fluid.GetEngine();
    EXPECT_FALSE(rig.manager.SetEngineType(EngineType::OPENCL, true));
    // A value outside the enum is refused like OPENCL. The warning prints its number, 7, while the
    // error prints the name for unknown types, engine_none.
    EXPECT_FALSE(rig.manager.SetEngineType(EngineType::Enum(7), false));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("WARNING: Cannot set engine of type NONE, defaulting to C++ engine"),
              std::string::npos);
    EXPECT_NE(err.find("WARNING: Not any suitable engine of type 2"), std::string::npos);
    EXPECT_NE(err.find("ERROR: Failed to create engine of type engine_opencl"), std::string::npos);
    EXPECT_NE(err.find("WARNING: Not any suitable engine of type 7"), std::string::npos);
    EXPECT_NE(err.find("ERROR: Failed to create engine of type engine_none"), std::string::npos);
    EXPECT_EQ(rig.manager.mEngineType, EngineType::CPP);
    EXPECT_EQ(rig.fluid.GetEngine(), bound);
    EXPECT_EQ(rig.manager.mEngines.size(), 1u);
    // OpenGL where no fit context can be had (here: only a core profile is asked for): the failure
    // comes out as the exception the painter's switch turns into its message, and nothing changes.
    QSurfaceFormat core;
    core.setVersion(4, 3);
    core.setProfile(QSurfaceFormat::CoreProfile);
    gl_set_engine_context_requests({core});
    EXPECT_THROW(rig.manager.SetEngineType(EngineType::OPENGL, false), std::exception);
    // The cycle from CPP asks for OPENGL next.
    EXPECT_THROW(rig.manager.CycleEngineType(true), std::exception);
    // The request list is not owned by the rig, so it is emptied again; otherwise later tests
    // would still ask for the core profile.
    gl_set_engine_context_requests({});
    EXPECT_EQ(rig.manager.mEngineType, EngineType::CPP);
    EXPECT_EQ(rig.fluid.GetEngine(), bound);
    EXPECT_EQ(rig.manager.mEngines.size(), 1u);
}

TEST(BrushManagerAquarelle, StoredPreferenceNamesAndFallback)
{
    struct Case {
        const char* stored;
        EngineType::Enum read;
    };
    // The match is exact and sensitive to case: "OPENGL" selects the GPU engines, and the other
    // spellings read as CPP, as does "SIMDMP".
    const Case cases[] = {{"OPENGL", EngineType::OPENGL}, {"opengl", EngineType::CPP},
                          {"OpenGL", EngineType::CPP},    {"SIMDMP", EngineType::CPP},
                          {"simdmp", EngineType::CPP},    {"CPP", EngineType::CPP}};
    for (const Case& c : cases) {
        {
            // The inner scope closes the writing Settings object before the preference is read
            // through another one.
            Settings s;
            s.setValue("engine", c.stored);
        }
        EXPECT_EQ(BrushManagerAquarelle::ReadEngineSetting(), c.read) << c.stored;
    }
    {
        Settings s;
        s.remove("engine");
    }
    EXPECT_EQ(BrushManagerAquarelle::ReadEngineSetting(), EngineType::CPP);
    // The SIMD engines are a choice of one run ("-fluid-engine simdmp"), never stored.
    BrushManagerAquarelle::WriteEngineSetting(EngineType::SIMDMP);
    EXPECT_EQ(Settings().value("engine").toString(), QString("CPP"));
    BrushManagerAquarelle::WriteEngineSetting(EngineType::CPP);
    EXPECT_EQ(Settings().value("engine").toString(), QString("CPP"));
    BrushManagerAquarelle::WriteEngineSetting(EngineType::OPENGL);
    EXPECT_EQ(Settings().value("engine").toString(), QString("OPENGL"));
    // A stored type whose engines cannot start (no fit OpenGL context): the painter still gets the plain
    // set.
    QSurfaceFormat core;
    core.setVersion(4, 3);
    core.setProfile(QSurfaceFormat::CoreProfile);
    gl_set_engine_context_requests({core});
    // "OPENGL" is still stored from the write above, so ApplyEngineSetting first tries a type that
    // cannot start here. It still returns true because the plain set takes its place.
    ManagerRig rig(32, 32);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(rig.manager.ApplyEngineSetting());
    testing::internal::GetCapturedStderr();
    gl_set_engine_context_requests({});
    EXPECT_EQ(rig.manager.mEngineType, EngineType::CPP);
    // Leaves CPP in the store, as the OPENGL written above would otherwise outlive this test.
    BrushManagerAquarelle::WriteEngineSetting(EngineType::CPP);

    EXPECT_EQ(BrushManagerAquarelle::EngineTypeFromString("engine_simdmp"), EngineType::SIMDMP);
    // Names must match in full: a trailing blank or capitals give NONE, and so does a null
    // pointer.
    EXPECT_EQ(BrushManagerAquarelle::EngineTypeFromString("engine_simdmp "), EngineType::NONE);
    EXPECT_EQ(BrushManagerAquarelle::EngineTypeFromString("ENGINE_CPP"), EngineType::NONE);
    EXPECT_EQ(BrushManagerAquarelle::EngineTypeFromString(nullptr), EngineType::NONE);
    EXPECT_STREQ(BrushManagerAquarelle::EngineTypeToString(EngineType::Enum(9)), "engine_none");
    EXPECT_STREQ(BrushManagerAquarelle::EngineTypeToString(EngineType::OPENGL), "engine_opengl");
}

TEST(BrushManagerAquarelle, DirtyEraseModeAndLoadingTypes)
{
    ManagerRig rig(32, 32);
    rig.manager.MarkPaintEnginesDirty();                           // no set yet: nothing
    ASSERT_TRUE(rig.manager.SetEngineType(EngineType::CPP, true)); // no set to copy from yet
    // The flags are cleared first, so a true value afterwards can come from the call alone.
    for (BrushAquarellePaintEngine* e : rig.manager.GetEngines(EngineType::CPP)->paintEngines)
        e->mDirty = false;
    rig.manager.MarkPaintEnginesDirty();
    for (BrushAquarellePaintEngine* e : rig.manager.GetEngines(EngineType::CPP)->paintEngines)
        EXPECT_TRUE(e->mDirty);

    TestAquarelleBrush ink(ToolId::AQUARELLE_PAINT_INK);
    rig.manager.mSelectedBrush = &ink;
    rig.manager.ToggleEraseMode();
    const std::vector<ToolId::Enum> order = {
        ToolId::AQUARELLE_PAINT_ACRYLIC,   ToolId::AQUARELLE_PAINT_AIRBRUSH, ToolId::AQUARELLE_PAINT_INK,
        ToolId::AQUARELLE_PAINT_MARKER,    ToolId::AQUARELLE_PAINT_PASTEL,   ToolId::AQUARELLE_PAINT_PENCIL,
        ToolId::AQUARELLE_PAINT_WATERCOLOR};
    std::size_t written = 0;
    for (const auto& tool : rig.tools)
        written += tool->writes.size();
    // One write for each of the seven paint tools and none for the other six: the erase mode is
    // common to the paint tools, whichever of them is selected.
    EXPECT_EQ(written, 7u);
    for (ToolId::Enum id : order)
        EXPECT_TRUE(rig.Tool(id).ReadEngineBool(BrushAquarelleEngineParameterIds::PaintEraseMode));
    TestAquarelleBrush smudge(ToolId::AQUARELLE_SMUDGE);
    rig.manager.mSelectedBrush = &smudge;
    // With a tool selected that does not paint, the toggle does nothing, so the flag set through
    // ink stays on.
    rig.manager.ToggleEraseMode();
    EXPECT_TRUE(rig.Tool(ToolId::AQUARELLE_PAINT_PENCIL)
                    .ReadEngineBool(BrushAquarelleEngineParameterIds::PaintEraseMode));

    // Held loading actions: pressed and released, the watercolour tool is as before.
    TestAquarelleTool& water = rig.Tool(ToolId::AQUARELLE_PAINT_WATERCOLOR);
    water.enums[BrushAquarelleEngineParameterIds::PaintLoadingType] = LoadingType::DIRTY;
    rig.manager.RestoreLoadingType(); // nothing saved: no effect
    EXPECT_EQ(water.enums[BrushAquarelleEngineParameterIds::PaintLoadingType], LoadingType::DIRTY);
    rig.manager.mActiveToolId = ToolId::AQUARELLE_PAINT_INK;
    // Loading actions apply to the active tool when it is watercolour. With ink active nothing is
    // saved, so a later restore would have nothing to put back.
    rig.manager.SetLoadingType(LoadingType::FULL, true);
    EXPECT_EQ(rig.manager.mSavedLoadingTool, ToolId::NONE);
    rig.manager.mActiveToolId = ToolId::AQUARELLE_PAINT_WATERCOLOR;
    // The old type is saved before the new one is written: DIRTY is kept, FULL takes its place,
    // and the restore brings DIRTY back.
    rig.manager.SetLoadingType(LoadingType::FULL, true);
    EXPECT_EQ(water.enums[BrushAquarelleEngineParameterIds::PaintLoadingType], LoadingType::FULL);
    rig.manager.RestoreLoadingType();
    EXPECT_EQ(water.enums[BrushAquarelleEngineParameterIds::PaintLoadingType], LoadingType::DIRTY);
}

TEST(BrushManagerAquarelle, CleanExitGuardRevertsGpuAfterACrashOnce)
{
    std::vector<QString> shown;
    auto show = [&](const QString& text) { shown.push_back(text); };
    {
        Settings s;
        s.remove("clean_exit");
        s.setValue("engine", "OPENGL");
    }
    {
        // The guard writes false when it is built and true when it is destroyed. A run that ends
        // without the destructor leaves false behind, and the next start reads that as a crash. A
        // missing key counts as clean.
        CleanExitGuard guard(show); // first start: clean
        EXPECT_FALSE(Settings().value("clean_exit").toBool());
    }
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(Settings().value("clean_exit").toBool());
    {
        Settings s;
        s.setValue("clean_exit", false); // a crashed run
    }
    {
        // False together with a stored "OPENGL" gives one message and turns the preference to CPP.
        CleanExitGuard guard(show);
    }
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], QString(CleanExitGuard::kRevertMessage));
    EXPECT_EQ(BrushManagerAquarelle::ReadEngineSetting(), EngineType::CPP);
    {
        Settings s;
        s.setValue("clean_exit", false);
    }
    {
        // The record says crash again, but there is no GPU choice left to revert, so the count
        // stays at one.
        CleanExitGuard guard(show);
    } // the preference is CPP by now
    EXPECT_EQ(shown.size(), 1u);
}

// A run started while another one holds the data folder's instance lock finds "clean_exit" false because
// that run is alive, not because it crashed: the live run's GPU choice and its record stay as they are.
TEST(BrushManagerAquarelle, CleanExitGuardLeavesALiveRunAlone)
{
    std::vector<QString> shown;
    auto show = [&](const QString& text) { shown.push_back(text); };
    {
        Settings s;
        s.setValue("clean_exit", false); // the other run is running
        s.setValue("engine", "OPENGL");
    }
    // The lock file can be created only in a folder that exists.
    QDir().mkpath(user_data_path() + "/Data");
    QLockFile other(user_data_path() + "/Data/instance.lock");
    // A timeout of 0 means no waiting: the lock is had at once or the test stops.
    ASSERT_TRUE(other.tryLock(0));
    {
        CleanExitGuard guard(show);
    }
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(BrushManagerAquarelle::ReadEngineSetting(), EngineType::OPENGL);
    // The default of true makes a removed record fail this check too, not just one written as
    // true.
    EXPECT_FALSE(Settings().value("clean_exit", true).toBool()) << "the live run's record was written over";
    // Once the other run has ended without writing its end, the next start takes it for a crash.
    other.unlock();
    {
        CleanExitGuard guard(show);
    }
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(BrushManagerAquarelle::ReadEngineSetting(), EngineType::CPP);
    // With the lock free the second guard owns the record, so its destructor marks a clean end.
    EXPECT_TRUE(Settings().value("clean_exit").toBool());
}
