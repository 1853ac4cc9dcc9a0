// The core set-up and new artworks on a painter living in the test's own thread (passes driven by hand).

#include "painter_test_support.h"
#include "support/scoped_translation.h"

#include "actions/action_brush_stroke_fluid.h"
#include "actions/actions.h"
#include "core/dbg.h"
#include "core/user_messages.h"
#include "gl/gl_context.h"
#include "model/brush_engines/brush_aquarelle_engine.h"
#include "model/brushes/brush_aquarelle_paint.h"
#include "model/brushes/brush_aquarelle_smudge.h"
#include "model/brushes/brush_aquarelle_wet.h"
#include "model/brushes/brush_pick_color_triple.h"
#include "model/fluid/fluid.h"
#include "model/fluid/fluid_engine.h"
#include "model/fluid/layer_fluid.h"
#include "model/layers/layer_manager.h"
#include "painter/brush_manager_aquarelle.h"
#include "painter/stencils_manager.h"
#include "painter/stencils_test_support.h"
#include "view/viewport.h"

#include <QCoreApplication>
#include <QSurfaceFormat>
#include <QTemporaryDir>

#include <QTimer>

#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

#include <gtest/gtest.h>

using namespace painter_test;

namespace {

struct Local {
    PainterAquarelle painter;
    std::vector<QString> messages;
    UserMessagePresenter old;
    explicit Local(bool defaultArtwork = false)
    {
        set_engine_setting("CPP");
        old = set_user_message_presenter(
            [this](UserMessageKind::Enum, const QString& text) { messages.push_back(text); });
        if (defaultArtwork) {
            EXPECT_TRUE(painter.InitializeCore(nullptr));
            painter.StopPeriodicUpdate();
        } else {
            setup_local(painter);
        }
    }
    ~Local() { set_user_message_presenter(old); }
    int Width() { return painter.GetCanvas()->GetWidth(); }
    int Height() { return painter.GetCanvas()->GetHeight(); }
};

} // namespace

TEST(PainterSetup, DefaultArtworkAndItsState)
{
    Local l(true);
    Painter& p = l.painter;
    EXPECT_TRUE(p.IsCoreInitialized());
    EXPECT_TRUE(p.IsArtworkInitialized());
    EXPECT_EQ(l.Width(), 2000);
    EXPECT_EQ(l.Height(), 1500);
    EXPECT_EQ(p.GetLayerManager()->GetLayerCount(), 1);
    EXPECT_NE(dynamic_cast<LayerFluid*>(p.GetLayerManager()->GetCurrentLayer()), nullptr);
    EXPECT_EQ(p.GetEngineType(), 1);
    EXPECT_EQ(p.GetFluid()->GetEngine()->mGridWidth, 2008);
    EXPECT_EQ(p.GetFluid()->GetEngine()->mGridHeight, 1508);
    EXPECT_EQ(p.GetActions()->GetCount(), 0);
    EXPECT_FALSE(p.GetActions()->IsRecordingBlocked());
    EXPECT_TRUE(p.IsSaved());
    EXPECT_TRUE(p.IsSavedNatively());
    EXPECT_TRUE(p.CanDraw());
    EXPECT_NE(p.GetViewport(), nullptr);
    p.MainLoop();
    EXPECT_EQ(p.GetToolManager()->mActiveToolId, ToolId::AQUARELLE_PAINT_WATERCOLOR);
    EXPECT_TRUE(l.messages.empty());
}

TEST(PainterSetup, SizesRoundHalvesAwayAndTheTimerIsMadeOnce)
{
    Local l;
    SignalCount artwork(&l.painter, &PainterQtInterface::PainterArtworkInitialized);
    l.painter.SetupNewArtwork(
        300.4f, 200.6f, [] {}, false);
    EXPECT_EQ(l.Width(), 300);
    EXPECT_EQ(l.Height(), 201);
    EXPECT_EQ(l.painter.GetFluid()->GetEngine()->mGridWidth, 308);
    EXPECT_EQ(artwork.count(), 1);
    // The first artwork (of the fixture) made the timer; later ones keep it.
    QTimer* first = l.painter.findChild<QTimer*>();
    l.painter.SetupNewArtwork(
        640, 480, [] {}, false);
    EXPECT_EQ(l.painter.findChildren<QTimer*>().size(), 1);
    EXPECT_EQ(l.painter.findChild<QTimer*>(), first);
}

// A brush on "Dirty" loading keeps the paint it picked up until its engine is told to refresh: each new
// or opened artwork tells every paint engine, so nothing of the last artwork's paint comes along.
TEST(PainterSetup, EveryArtworkSetUpRefreshesThePaintEngines)
{
    Local l;
    BrushManagerAquarelle* brushes = l.painter.GetBrushManager();
    ASSERT_NE(brushes, nullptr);
    for (bool simd : {false, true}) {
        const EngineType::Enum type = simd ? EngineType::SIMDMP : EngineType::CPP;
        if (simd) {
            ASSERT_TRUE(brushes->SetEngineType(type, true));
        }
        ASSERT_NE(brushes->GetEngines(type), nullptr);
        for (BrushAquarellePaintEngine* engine : brushes->GetEngines(type)->paintEngines)
            engine->mDirty = false; // as after a stroke
        l.painter.SetupNewArtwork(
            320, 240, [] {}, false);
        for (BrushAquarellePaintEngine* engine : brushes->GetEngines(type)->paintEngines)
            EXPECT_TRUE(engine->mDirty) << BrushManagerAquarelle::EngineTypeToString(type);
    }
}

TEST(PainterSetup, LoaderLayersAreKeptAndOnlyAnAllocationFailureFallsBack)
{
    Local l;
    LayerManager* lm = l.painter.GetLayerManager();
    l.painter.SetupNewArtwork(
        500, 400,
        [lm] {
            lm->CreateNewLayerBitmap(ColorA<unsigned char>(0, 0, 0, 0));
            lm->CreateNewLayerBitmap(ColorA<unsigned char>(0, 0, 0, 0));
            lm->SetCurrentLayerByIndex(0, true);
        },
        false);
    EXPECT_EQ(lm->GetLayerCount(), 2) << "a loader that makes layers gets no extra fluid layer";

    // A loader that fails for another reason (a damaged file) reaches the caller: no fallback, no
    // message that blames memory. The document still ends with a layer.
    try {
        l.painter.SetupNewArtwork(
            1200, 900, [] { throw std::runtime_error("unreadable file"); }, false);
        ADD_FAILURE() << "the failure did not reach the caller";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "unreadable file");
    }
    EXPECT_TRUE(l.messages.empty());
    EXPECT_EQ(l.Width(), 1200);
    EXPECT_EQ(lm->GetLayerCount(), 1);
    EXPECT_FALSE(l.painter.IsArtworkInitialized());
    EXPECT_FALSE(l.painter.GetActions()->IsRecordingBlocked()) << "recording is allowed again";

    // An allocation failure in the loader falls back to the small default document, and the caller
    // learns that it did not get the document it asked for.
    EXPECT_FALSE(l.painter.SetupNewArtwork(
        1200, 900, [] { throw std::bad_alloc(); }, false));
    EXPECT_EQ(l.Width(), 800);
    EXPECT_EQ(l.Height(), 600);
    EXPECT_EQ(lm->GetLayerCount(), 1);
    EXPECT_TRUE(l.painter.IsArtworkInitialized());
    ASSERT_EQ(l.messages.size(), 1u);
    EXPECT_EQ(l.messages[0], QString("Could not allocate enough memory for a new canvas (1200 x 900 pixels), "
                                     "changing to default settings."));
}

// Sizes no canvas can be are refused before anything changes: no fallback, no message that blames
// memory, and the document (its size, its layers) stays as it was.
TEST(PainterSetup, SizesThatNoCanvasCanBeAreRefusedAndChangeNothing)
{
    Local l;
    LayerManager* lm = l.painter.GetLayerManager();
    ASSERT_TRUE(l.painter.SetupNewArtwork(
        640, 480,
        [lm] {
            lm->CreateNewLayerBitmap(ColorA<unsigned char>(0, 0, 0, 0));
            lm->CreateNewLayerBitmap(ColorA<unsigned char>(0, 0, 0, 0));
        },
        false));
    for (auto size :
         {std::pair<float, float>(std::nanf(""), 500.0f), std::pair<float, float>(-20.0f, 300.0f),
          std::pair<float, float>(0.4f, 300.0f), std::pair<float, float>(1e9f, 1e9f),
          // One side too long is refused whatever the area: 40000 x 10 is less than 800 x 600.
          std::pair<float, float>(40000.0f, 10.0f), std::pair<float, float>(100.0f, 32769.0f),
          // Each side within the limit, the fluid grid (8 more each way) not: 32776 x 16381
          // cells, one row past the array limit, and 32768 x 32768.
          std::pair<float, float>(32768.0f, 16373.0f), std::pair<float, float>(32768.0f, 32768.0f)}) {
        bool ran = false;
        try {
            l.painter.SetupNewArtwork(
                size.first, size.second, [&ran] { ran = true; }, false);
            ADD_FAILURE() << size.first << " x " << size.second << " was taken";
        } catch (const canvas_size_refused& e) {
            EXPECT_TRUE(std::isnan(size.first) ? std::isnan(e.Width()) : e.Width() == size.first);
            EXPECT_EQ(e.Height(), size.second);
        }
        EXPECT_FALSE(ran);
        EXPECT_TRUE(l.messages.empty());
        EXPECT_EQ(l.Width(), 640);
        EXPECT_EQ(l.Height(), 480);
        EXPECT_EQ(lm->GetLayerCount(), 2);
        EXPECT_TRUE(l.painter.IsArtworkInitialized());
        EXPECT_FALSE(l.painter.GetActions()->IsRecordingBlocked()) << "recording is allowed";
    }
    // The longest side there is, made.
    EXPECT_TRUE(l.painter.SetupNewArtwork(
        32768.0f, 2.0f, [] {}, false));
    EXPECT_EQ(l.Width(), 32768);
}

TEST(PainterSetup, UnknownEngineSettingFallsBackToThePlainEngine)
{
    // OpenGL cannot start here whatever the machine has: only a core profile is asked for.
    QSurfaceFormat core;
    core.setVersion(4, 3);
    core.setProfile(QSurfaceFormat::CoreProfile);
    gl_set_engine_context_requests({core});
    for (const char* setting : {"OPENGL", "NO_SUCH_ENGINE"}) {
        SCOPED_TRACE(setting);
        // The second run in the user's language: the notice is, the log line stays English.
        const bool german = std::strcmp(setting, "NO_SUCH_ENGINE") == 0;
        std::unique_ptr<test_support::ScopedTranslation> translation;
        if (german) {
            translation = std::make_unique<test_support::ScopedTranslation>(
                std::vector<test_support::ScopedTranslation::Text>{
                    {"Painter", "The OpenGL engine could not be started: %1. The standard engine is used.",
                     "Die OpenGL-Engine konnte nicht starten: %1. Die Standard-Engine wird benutzt."}});
            ASSERT_TRUE(translation->IsInstalled());
        }
        std::vector<QString> messages;
        const UserMessagePresenter old = set_user_message_presenter(
            [&messages](UserMessageKind::Enum, const QString& text) { messages.push_back(text); });
        set_engine_setting(setting);
        PainterAquarelle painter;
        setup_local(painter);
        EXPECT_EQ(painter.GetEngineType(), 1) << setting;
        ASSERT_NE(painter.GetFluid()->GetEngine(), nullptr);
        // Switches by name: unknown names are ignored, the SIMD engine is taken, a missing kind falls back.
        painter.SwitchEngine(QString("bogus"));
        EXPECT_EQ(painter.GetEngineType(), 1);
        painter.SwitchEngine(QString("simdmp"));
        EXPECT_EQ(painter.GetEngineType(), 3);
        painter.SwitchEngine(QString("opencl"));
        EXPECT_EQ(painter.GetEngineType(), 1);
        EXPECT_NE(painter.GetFluid()->GetEngine(), nullptr);
        // OpenGL asked for again: the plain engine stays, and the user has been told once in all.
        painter.SwitchEngine(QString("opengl"));
        EXPECT_EQ(painter.GetEngineType(), 1);
        EXPECT_NE(painter.GetFluid()->GetEngine(), nullptr);
        QCoreApplication::processEvents();
        set_user_message_presenter(old);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].startsWith(german ? "Die OpenGL-Engine konnte nicht starten: No OpenGL 4.3 "
                                                    "compatibility context"
                                                  : "The OpenGL engine could not be started: No OpenGL 4.3 "
                                                    "compatibility context"))
            << messages[0].toStdString();
        EXPECT_TRUE(messages[0].endsWith(german ? ". Die Standard-Engine wird benutzt."
                                                : ". The standard engine is used."))
            << messages[0].toStdString();
    }
    gl_set_engine_context_requests({});
    set_engine_setting("CPP");
}

// The painter reads the stored engine as the preferences page shows it: only "OPENGL" is not the plain
// engine (the SIMD set is chosen on the command line, never stored).
TEST(PainterSetup, StoredEngineReadsAsThePreferencesShowIt)
{
    const struct {
        const char* setting;
        EngineType::Enum engine;
    } cases[] = {{"SIMDMP", EngineType::CPP}, {"CPP", EngineType::CPP}, {"opengl", EngineType::CPP}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        set_engine_setting(c.setting);
        PainterAquarelle painter;
        setup_local(painter);
        EXPECT_EQ(painter.GetEngineType(), int(BrushManagerAquarelle::ReadEngineSetting()));
        EXPECT_EQ(painter.GetEngineType(), int(c.engine));
    }
    set_engine_setting("CPP");
}

TEST(PainterSetup, SavedStateSignals)
{
    Local l;
    SignalCount changed(&l.painter, &PainterQtInterface::SavedStateChanged);
    l.painter.SetSaved(false);
    EXPECT_FALSE(l.painter.IsSaved());
    EXPECT_FALSE(l.painter.IsSavedNatively());
    l.painter.SetSaved(false);
    EXPECT_EQ(changed.count(), 1);
    l.painter.SetSaved(true);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_FALSE(l.painter.IsSavedNatively());
    // A new artwork is saved again, without a signal.
    l.painter.SetSaved(false);
    l.painter.SetupNewArtwork(
        300, 200, [] {}, false);
    EXPECT_TRUE(l.painter.IsSaved());
    EXPECT_TRUE(l.painter.IsSavedNatively());
    EXPECT_EQ(changed.count(), 3);
}

// The main window's saved-state call (after a save in the program's own format) sets the complete-save
// flag alone: an unsaved change stays unsaved.
TEST(PainterSetup, SavedStateCallSetsTheCompleteSaveFlagOnly)
{
    Local l;
    l.painter.SetSaved(false);
    SignalCount changed(&l.painter, &PainterQtInterface::SavedStateChanged);
    l.painter.SetSavedState(true);
    EXPECT_TRUE(l.painter.IsSavedNatively());
    EXPECT_FALSE(l.painter.IsSaved());
    EXPECT_EQ(changed.count(), 1);
    l.painter.SetSaved(true);
    l.painter.SetSavedState(false);
    EXPECT_FALSE(l.painter.IsSavedNatively());
    EXPECT_TRUE(l.painter.IsSaved());
}

// The stencils of an artwork live with the canvas widget; the painter reaches them through its weak
// link. A resize keeps them (they are placed in canvas pixels) and gives the engine of the new size
// their mask; a new artwork starts without them; an engine switch hands the mask to the new engine at
// that engine's own canvas origin.
TEST(PainterSetup, StencilsSurviveAResizeAndReachAnEngineOfAnotherKind)
{
    // Its engine can also be made afresh, without the old one's state, as at start-up.
    struct EnginePainter : PainterAquarelle {
        using Painter::SetEngineTypeNow;
    };
    set_engine_setting("CPP");
    EnginePainter painter;
    setup_local(painter);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto stencils = std::make_shared<StencilsManager>();
    stencils->SetPainter(&painter);
    painter.SetStencilsManager(stencils);
    // 40 x 30 covered at canvas (10, 20).
    const QString file =
        stencils_test::write_rect_picture(dir.path() + "/rect.png", 40, 30, QRect(0, 0, 40, 30));
    const AffineTransform at(0.0, 1.0, 1.0, 1.0, 1.0, 10.0, 20.0);
    ASSERT_TRUE(stencils->AddStencil(file, QString(), &at));
    const auto cellAt = [&](int x, int y) {
        FluidEngine* e = painter.GetFluid()->GetEngine();
        const auto* s = static_cast<const unsigned char*>(e->GetLayer(FluidEngine_LayerType::Stencils));
        return int(
            s[std::size_t(y + e->mBorder[2]) * std::size_t(e->mGridWidth) + std::size_t(x + e->mBorder[0])]);
    };
    const auto settle = [&] {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    };
    settle();
    EXPECT_EQ(cellAt(15, 25), 0);
    EXPECT_EQ(cellAt(5, 25), 255);

    painter.SetupNewArtwork(
        520, 410, [] {}, true);
    settle();
    EXPECT_EQ(stencils->GetCount(), 1);
    EXPECT_EQ(painter.GetFluid()->GetEngine()->mGridWidth, 528);
    EXPECT_EQ(cellAt(15, 25), 0);
    EXPECT_EQ(cellAt(49, 49), 0);
    EXPECT_EQ(cellAt(50, 25), 255);
    EXPECT_EQ(cellAt(500, 400), 255);

    painter.SwitchEngine(int(EngineType::SIMDMP));
    settle();
    ASSERT_EQ(painter.GetEngineType(), int(EngineType::SIMDMP));
    EXPECT_EQ(painter.GetFluid()->GetEngine()->mBorder[0], 16);
    EXPECT_EQ(cellAt(15, 25), 0);
    EXPECT_EQ(cellAt(10, 20), 0);
    EXPECT_EQ(cellAt(9, 20), 255);
    EXPECT_EQ(cellAt(10, 19), 255);
    // Moved while the other engine paints: an engine taken up again without the old one's state gets
    // the mask as it is now, not as that engine last had it.
    const AffineTransform moved(0.0, 1.0, 1.0, 1.0, 1.0, 200.0, 100.0);
    ASSERT_TRUE(stencils->TransformStencil(stencils->GetOpenedId(), moved));
    settle();
    EXPECT_EQ(cellAt(15, 25), 255);
    EXPECT_EQ(cellAt(210, 110), 0);
    ASSERT_TRUE(painter.SetEngineTypeNow(int(EngineType::CPP), false));
    settle();
    EXPECT_EQ(painter.GetFluid()->GetEngine()->mBorder[0], 4);
    EXPECT_EQ(cellAt(15, 25), 255);
    EXPECT_EQ(cellAt(210, 110), 0);

    painter.SetupNewArtwork(
        300, 200, [] {}, false);
    settle();
    EXPECT_EQ(stencils->GetCount(), 0);
    EXPECT_EQ(cellAt(15, 25), 255);
    stencils->SetPainter(nullptr);
}

TEST(PainterSetup, ClosingWritesTheStatisticsLineWhileTheSwitchIsSet)
{
    // The tests' main clears the switch; the program leaves it set and gets the line at its end.
    for (const bool on : {true, false}) {
        Dbg::Instance().engine_statistics = on;
        testing::internal::CaptureStderr();
        {
            ThreadedPainter rig;
            ASSERT_TRUE(rig.Initialize());
        }
        const std::string text = testing::internal::GetCapturedStderr();
        const std::size_t line = text.find("Painter Statistics:\n");
        EXPECT_EQ(line != std::string::npos, on) << text;
        if (on) {
            // A prefixed diagnostic line, then the table and an empty line.
            const std::size_t start =
                text.rfind('\n', line) == std::string::npos ? 0 : text.rfind('\n', line) + 1;
            const std::string head = text.substr(start, line - start);
            EXPECT_EQ(head.front(), '[') << head;
            EXPECT_NE(head.find("../src/common/painter/painter"), std::string::npos) << head;
            EXPECT_NE(text.find("\n\n", line), std::string::npos) << text;
        }
    }
    Dbg::Instance().engine_statistics = false;
}

// The core set-up alone, as at program start and with another canvas: every tool is made for the canvas's
// pixel size, the seven paint tools and the wet tool smudge through the one smudge tool the painter owns,
// each paint tool starts on "Normal" loading, and the undo snapshot of the fluid is sized to the engine's
// grid (the canvas and a border of four cells) and empty, whatever an earlier artwork left in it.
TEST(PainterSetup, TheCoreSetUpLinksTheToolsAndSizesTheFluidSnapshotToItsGrid)
{
    set_engine_setting("CPP");
    const struct {
        int width, height;
    } sizes[] = {{10, 10}, {37, 23}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        // An earlier artwork's snapshot, of another size and not empty.
        FluidSnapshot& snapshot = FluidSnapshot::Instance();
        snapshot.Allocate(5, 3);
        snapshot.FillForTest(0xab);
        ASSERT_GT(snapshot.GetHeldBytes(), 0u);

        PainterAquarelle painter;
        painter.SetupPainterCore(size.width, size.height);
        ASSERT_TRUE(painter.IsCoreInitialized());

        FluidEngine* engine = painter.GetFluid()->GetEngine();
        ASSERT_NE(engine, nullptr);
        EXPECT_EQ(engine->mGridWidth, size.width + 8);
        EXPECT_EQ(engine->mGridHeight, size.height + 8);
        EXPECT_EQ(snapshot.GetWidth(), size.width + 8);
        EXPECT_EQ(snapshot.GetHeight(), size.height + 8);
        EXPECT_TRUE(snapshot.Matches(engine)) << "a first stroke needs no new snapshot";
        // An empty snapshot holds no cells of its own, only its table of tiles.
        EXPECT_LT(snapshot.GetHeldBytes(), 4096u);
        for (int s = 0; s < kFluidUndoSlots; ++s) {
            const int n = snapshot.GetLayout().kept[s].cellBytes;
            ASSERT_GT(n, 0) << "slot " << s;
            std::vector<unsigned char> row(std::size_t(n) * std::size_t(size.width + 8), 0x55);
            for (int y = 0; y < size.height + 8; ++y) {
                snapshot.ReadCells(s, 0, y, size.width + 8, row.data());
                ASSERT_EQ(std::count(row.begin(), row.end(), 0), std::ptrdiff_t(row.size()))
                    << "slot " << s << " row " << y;
            }
        }

        BrushAquarelleSmudge* smudge = painter.GetBrushAquarelleSmudge();
        ASSERT_NE(smudge, nullptr);
        std::vector<Brush*> tools{painter.GetBrushPickColorTriple()};
        for (BrushAquarelle* b : painter.GetAquarelleBrushes())
            tools.push_back(b);
        EXPECT_EQ(tools.size(), 14u) << "the picker and thirteen aquarelle tools";
        for (Brush* tool : tools) {
            ASSERT_NE(tool, nullptr);
            EXPECT_EQ(tool->GetWidth(), size.width) << ToolId::ToString(tool->GetToolId()).toStdString();
            EXPECT_EQ(tool->GetHeight(), size.height) << ToolId::ToString(tool->GetToolId()).toStdString();
        }
        for (int id = ToolId::AQUARELLE_PAINT_WATERCOLOR; id <= ToolId::AQUARELLE_PAINT_AIRBRUSH; ++id) {
            BrushAquarellePaintInterface* paint = painter.GetBrushAquarellePaint(ToolId::Enum(id));
            ASSERT_NE(paint, nullptr) << id;
            EXPECT_EQ(paint->GetToolId(), ToolId::Enum(id));
            EXPECT_EQ(paint->mSmudgeTool, smudge) << ToolId::ToString(ToolId::Enum(id)).toStdString();
            ParameterEnum* loading =
                paint->GetParameterSet().GetEnum(BrushAquarellePaintParameterIds::LOADING_TYPE);
            ASSERT_NE(loading, nullptr) << id;
            EXPECT_EQ(loading->GetValue(), 4) << ToolId::ToString(ToolId::Enum(id)).toStdString();
            EXPECT_EQ(paint->mLoadingType, LoadingType::NORMAL)
                << ToolId::ToString(ToolId::Enum(id)).toStdString();
        }
        ASSERT_NE(painter.GetBrushAquarelleWet(), nullptr);
        EXPECT_EQ(painter.GetBrushAquarelleWet()->mSmudgeTool, smudge);
    }
}
