// The one-time set-up of the painter core, run in the painter thread with the GUI paused.

#include "painter/painter.h"

#include "actions/action_brush_stroke_fluid.h"
#include "core/dbg.h"
#include "core/scoped_guard.h"
#include "core/settings.h"
#include "core/user_messages.h"
#include "model/brushes/brush_aquarelle_blend.h"
#include "model/brushes/brush_aquarelle_blow.h"
#include "model/brushes/brush_aquarelle_dry.h"
#include "model/brushes/brush_aquarelle_eraser.h"
#include "model/brushes/brush_aquarelle_paint.h"
#include "model/brushes/brush_aquarelle_smudge.h"
#include "model/brushes/brush_aquarelle_wet.h"
#include "model/brushes/brush_pick_color_triple.h"
#include "model/document/document_layer_maker.h"
#include "model/fluid/fluid.h"
#include "model/fluid/fluid_engine.h"
#include "model/fluid/layer_fluid.h"
#include "model/layers/canvas.h"
#include "model/layers/layer_manager.h"
#include "painter/brush_manager_aquarelle.h"
#include "painter/stencils_manager.h"
#include "view/viewport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>

#include <iostream>

namespace {

const char* const kSetupFile = "../src/common/painter/painter_setup.cpp";

} // namespace

// One phase line on the standard output: "<file>:<function>(): Timer tN duration: <s> FPS: <1/s>".
void Painter::RunPhase(const char* file, const char* function, const char* label,
                       const std::function<void()>& f)
{
    QElapsedTimer timer;
    timer.start();
    f();
    const float seconds = float(double(timer.nsecsElapsed()) * 1e-9);
    QMutexLocker lock(&dbg_output_mutex());
    std::cout << file << ":" << function << "(): Timer " << label << " duration: " << seconds
              << " FPS: " << 1.0f / seconds << std::endl;
}

bool Painter::InitializeCore(CanvasWidgetInterface* widget)
{
    bool failed = false;
    QString error;
    {
        GUI_PauseResume_ScopedGuard guard(this);
        mCanvasWidget = widget;
        try {
            SetupPainterCore(10, 10);
        } catch (const std::exception& e) {
            failed = true;
            error = exception_message(e);
        }
        if (!failed) {
            SetupNewArtwork();
            return true;
        }
    }
    // Reported once the GUI pause is released: a parked GUI thread could not show the box.
    show_error(tr("Unable to initialize the application.\n\nError: %1").arg(error));
    return false;
}

void Painter::SetupPainterCore(int width, int height)
{
    mCoreInitialized.store(false);
    QElapsedTimer t36;
    bool t36Started = false;

    CreateActions();
    ActionsCreateNewActions(false);
    ScopedGuard recording([this] { ActionsCreateNewActions(true); });

    RunPhase(kSetupFile, "SetupPainterCore", "t2", [&] { DeletePendingActions(); });
    RunPhase(kSetupFile, "SetupPainterCore", "t3",
             [&] { mCanvas = std::make_unique<Canvas>(float(width), float(height), QString()); });
    RunPhase(kSetupFile, "SetupPainterCore", "t4", [] {});
    RunPhase(kSetupFile, "SetupPainterCore", "t7", [&] {
        // The new view is built before the old one goes: a failure leaves the painter a view.
        auto viewport = std::make_unique<Viewport>(mCanvas.get(), nullptr);
        viewport->FitToWindow();
        mViewport = std::move(viewport);
    });
    RunPhase(kSetupFile, "SetupPainterCore", "t8", [&] {
        mLayerManager = std::make_unique<LayerManager>(this, &document_layer_maker());
        mLayerManager->SetReverseOrder(true);
    });
    RunPhase(kSetupFile, "SetupPainterCore", "t9", [] {});
    RunPhase(kSetupFile, "SetupPainterCore", "t10", [] {});
    RunPhase(kSetupFile, "SetupPainterCore", "t11", [] {});
    SetupPainterCore_Brushes();
    RunPhase(kSetupFile, "SetupPainterCore", "t21", [&] { AllocateFluidSnapshot(); });
    RunPhase(kSetupFile, "SetupPainterCore", "t24", [] {});
    RunPhase(kSetupFile, "SetupPainterCore", "t25", [] {});
    RunPhase(kSetupFile, "SetupPainterCore", "t34", [&] {
        UpdateToolImages();
        mRecentSamples.assign(3, Mouse::Sample(0.0f, 0.0f, 0.0f));
        mRecentSamplesLimit = 3;
        t36.start();
        t36Started = true;
    });
    {
        const float seconds = t36Started ? float(double(t36.nsecsElapsed()) * 1e-9) : 0.0f;
        QMutexLocker lock(&dbg_output_mutex());
        std::cout << kSetupFile << ":SetupPainterCore(): Timer t36 duration: " << seconds
                  << " FPS: " << 1.0f / seconds << std::endl;
    }
    RunPhase(kSetupFile, "SetupPainterCore", "t35", [&] {
        mCoreInitialized.store(true);
        DrawingBlockScope noDrawing(this);
        emit PainterCoreInitialized();
    });
}

void Painter::SetupPainterCore_Brushes()
{
    const int w = mCanvas->GetWidth(), h = mCanvas->GetHeight();

    // The fluid follows the document; its whole-layer changes become undo steps.
    mFluid = std::make_unique<Fluid>();
    mFluid->SetLayerManager(mLayerManager.get());
    connect(
        mFluid.get(), &Fluid::ActionFluidEnd, this, [this](int type) { ActionFluidEnd(type); },
        Qt::DirectConnection);

    // Fluid hand-off before the current layer changes, and the load of the new one after it.
    mLayerManager->AddCurrentLayerChangedSyncCallback(
        [this](int) {
            mPendingLayerSwitches.fetch_add(1);
            mLayerSwitchSerial.fetch_add(1);
            // A bitmap stroke still pending belongs to the layer being left: record it now, or it would
            // grow with the next layer's changes.
            if (mPendingBitmapAction) {
                ExtendPendingBitmapAction();
                FinishActionBrushStrokeBitmap();
            }
            FinishActionBrushStrokeCorona();
            DryFluidToActiveLayer(true);
        },
        false);
    mLayerManager->AddCurrentLayerChangedCallback(
        GetThread(),
        [this](int) {
            ScopedGuard done([this] { mPendingLayerSwitches.fetch_sub(1); });
            FollowCurrentLayerSwitch();
        },
        true);
    mFluid->RegisterDrawLayerCallback();

    mToolManager = std::make_unique<BrushManagerAquarelle>(w, h, this);

    RunPhase(kSetupFile, "SetupPainterCore_Brushes", "t14", [&] {
        mPickColor = std::make_unique<BrushPickColorTriple>(&mMouse, w, h, this);
        mToolManager->AddToolSelectedCallback(
            GetThread(),
            [this](ToolId::Enum id) {
                // The picker starts from the colour in use, so its cursor shows it before the first pick.
                if (id == ToolId::PICK_COLOR && mPickColor) {
                    const ColorA<unsigned char> c = mColors.GetBasicColor();
                    mPickColor->mBasicColor = QColor(c.r, c.g, c.b, c.a);
                }
                UpdateToolsEnabled();
            },
            true);
        mToolManager->AddTool(ToolId::PICK_COLOR, mPickColor.get());

        mSmudge = std::make_unique<BrushAquarelleSmudge>(&mMouse, w, h, &mColors);
        mPaints.clear();
        mPaints.push_back(std::make_unique<BrushAquarellePaintWatercolor>(&mMouse, w, h, &mColors));
        mPaints.push_back(std::make_unique<BrushAquarellePaintAcrylic>(&mMouse, w, h, &mColors));
        mPaints.push_back(std::make_unique<BrushAquarellePaintInk>(&mMouse, w, h, &mColors));
        mPaints.push_back(std::make_unique<BrushAquarellePaintPencil>(&mMouse, w, h, &mColors));
        mPaints.push_back(std::make_unique<BrushAquarellePaintPastel>(&mMouse, w, h, &mColors));
        mPaints.push_back(std::make_unique<BrushAquarellePaintMarker>(&mMouse, w, h, &mColors));
        mPaints.push_back(std::make_unique<BrushAquarellePaintAirbrush>(&mMouse, w, h, &mColors));
        for (auto& p : mPaints) {
            p->CreateParameters();
            p->mSmudgeTool = mSmudge.get();
        }
        mEraser = std::make_unique<BrushAquarelleEraser>(&mMouse, w, h, &mColors);
        mBlend = std::make_unique<BrushAquarelleBlend>(&mMouse, w, h, &mColors);
        mBlow = std::make_unique<BrushAquarelleBlow>(&mMouse, w, h, &mColors);
        mWet = std::make_unique<BrushAquarelleWet>(&mMouse, w, h, &mColors);
        mWet->mSmudgeTool = mSmudge.get();
        mDry = std::make_unique<BrushAquarelleDry>(&mMouse, w, h, &mColors);
        for (BrushAquarelle* b : GetAquarelleBrushes())
            mToolManager->AddTool(b->GetToolId(), b);

        mToolManager->SelectBrush(ToolId::AQUARELLE_PAINT_WATERCOLOR);
        mToolManager->mpFluid = mFluid.get();
        ApplyEngineSetting();
        mToolManager->SelectBrush(ToolId::AQUARELLE_PAINT_WATERCOLOR);
        mToolManager->AddStrokeFinishedCallback(
            GetThread(),
            [this](ToolId::Enum) {
                if (FluidEngine* engine = mFluid ? mFluid->GetEngine() : nullptr)
                    engine->mStepIndex = 0;
            },
            true);
        connect(
            this, &PainterQtInterface::PainterArtworkInitialized, this,
            [this] {
                ResetPaintToolsForNewArtwork();
                // A brush on "Dirty" loading would carry the last artwork's picked-up paint into this one.
                if (mToolManager)
                    mToolManager->MarkPaintEnginesDirty();
            },
            Qt::DirectConnection);
    });
    RunPhase(kSetupFile, "SetupPainterCore_Brushes", "t15", [&] {
        SetupVectorTools();
        SetupCoronaTools();
    });
    RunPhase(kSetupFile, "SetupPainterCore_Brushes", "t16", [&] {
        mLayerManager->AddCurrentLayerParameterChangedCallback(
            GetThread(),
            [this](int, Parameter* parameter) {
                if (parameter && (parameter->GetId() == LayerParameterIds::VISIBLE ||
                                  parameter->GetId() == LayerParameterIds::LOCKED))
                    UpdateToolsEnabled();
            },
            true);
    });
    RunPhase(kSetupFile, "SetupPainterCore_Brushes", "t17", [&] {
        mLayerManager->AddCurrentLayerChangedCallback(
            GetThread(),
            [this](int id) {
                if (id != mLayerManager->GetCurrentLayerId() || !mLayerManager->GetLayerById(id))
                    return;
                UpdateOldSnapPix();
            },
            true);
    });
    RunPhase(kSetupFile, "SetupPainterCore_Brushes", "t18", [&] {
        mLayerManager->AddCurrentLayerChangedCallback(
            GetThread(), [this](int) { UpdateToolImages(); }, true);
    });
}

void Painter::FollowCurrentLayerSwitch()
{
    const int serial = mLayerSwitchSerial.load();
    if (!mFluid || !mLayerManager || serial == mEngineLayerSerial)
        return;
    mEngineLayerSerial = serial;
    auto* layer = dynamic_cast<LayerFluid*>(mLayerManager->GetCurrentLayer());
    FluidEngine* engine = mFluid->GetEngine();
    if (layer && engine) {
        engine->LoadFromLayerFluid(layer);
        mFluid->SetTarget(layer->GetImage(), layer->mpStructure.get());
    } else if (!layer) {
        // The fluid keeps working on the last fluid layer while another kind is current, but not on one
        // that is gone (a new document without fluid layers, say).
        bool targetAlive = false;
        for (int i = 0; i < mLayerManager->GetLayerCount() && !targetAlive; ++i)
            if (auto* fluid = dynamic_cast<LayerFluid*>(mLayerManager->GetLayerByIndex(i)))
                targetAlive = fluid->GetImage() == mFluid->GetTargetImage();
        if (!targetAlive)
            mFluid->SetTarget(nullptr, nullptr);
    }
}

void Painter::ResetPaintToolsForNewArtwork()
{
    for (auto& p : mPaints) {
        auto& set = p->GetParameterSet();
        if (auto* loading = set.GetEnum(BrushAquarellePaintParameterIds::LOADING_TYPE))
            loading->SetValue(4);
        if (auto* erase = set.GetBool(BrushAquarellePaintParameterIds::ERASE_MODE))
            erase->SetValue(false);
    }
}

void Painter::ApplyEngineSetting()
{
    // One reader of the setting for the painter, the preferences page and the clean-exit guard.
    SetEngineTypeNow(int(BrushManagerAquarelle::ReadEngineSetting()), false);
}

bool Painter::SetEngineTypeNow(int engineType, bool copyState)
{
    const auto type = EngineType::Enum(engineType);
    if (!mToolManager)
        return false;
    bool ok = false;
    QString reason = QStringLiteral("this build has no such engine");
    FluidEngine* before = mFluid ? mFluid->GetEngine() : nullptr;
    if (copyState && before) {
        // What flowed since the last stroke joins its undo step while the engine it flowed on is there.
        FinishActionBrushStrokeFluid();
        UpdatePreviousFluidAction();
    }
    try {
        ok = mToolManager->SetEngineType(type, copyState);
    } catch (const std::exception& e) {
        reason = QString::fromLocal8Bit(e.what());
    }
    if (!ok && type != EngineType::CPP) {
        // A missing engine kind falls back to the plain engine: the painter never runs without one.
        if (type == EngineType::OPENGL) {
            while (reason.endsWith(QLatin1Char('.')))
                reason.chop(1);
            const char* const text = QT_TRANSLATE_NOOP(
                "Painter", "The OpenGL engine could not be started: %1. The standard engine is used.");
            print_warning(QString(text).arg(reason));
            // The user hears of it once a session, not again at every later attempt.
            if (!mOpenGLFailureShown.exchange(true))
                show_warning(QCoreApplication::translate("Painter", text).arg(reason));
        } else
            print_warning(QString("The fluid engine %1 is not available (%2); the plain engine is used.")
                              .arg(BrushManagerAquarelle::EngineTypeToString(type))
                              .arg(reason));
        ok = mToolManager->SetEngineType(EngineType::CPP, copyState);
    } else if (!ok) {
        print_error(QString("The plain fluid engine cannot be created: %1").arg(reason));
    }
    if (!mFluid->GetEngine())
        throw std::runtime_error(tr("No fluid engine could be created.").toUtf8().toStdString());
    // The undo snapshot is the state before the next stroke, which the new engine holds now: taken
    // again in its layout, or the next stroke would record no undo step.
    if (copyState && mFluid->GetEngine() != before)
        FluidSnapshot::Instance().CopyFromFluidWhole(mFluid->GetEngine());
    UpdateStrokeMemoryNeed();
    // A new engine starts with every cell free: the stencils' mask is written into it again.
    if (auto stencils = GetStencilsManager()) {
        stencils->InvalidateEngineLayer();
        stencils->UpdateStencilsLayer(mFluid->GetEngine());
    }
    return ok && mToolManager->mEngineType.load() == type;
}

std::shared_ptr<StencilsManager> Painter::GetStencilsManager()
{
    QMutexLocker lock(&mStencilsMutex.mutex);
    return mStencils.lock();
}

std::shared_ptr<StencilsManagerInterface> Painter::GetStencilsManagerInterface()
{
    return GetStencilsManager();
}

void Painter::SetStencilsManager(const std::shared_ptr<StencilsManager>& stencils)
{
    QMutexLocker lock(&mStencilsMutex.mutex);
    mStencils = stencils;
}

void Painter::SwitchEngine(int engineType)
{
    const auto type = EngineType::Enum(engineType);
    ExecuteInPainterThread(
        [this, type] {
            if (!mToolManager || type == mToolManager->mEngineType.load())
                return;
            SetEngineTypeNow(int(type), true);
            UpdateToolImages();
            if (mLayerManager)
                mLayerManager->InvalidateWholeCanvas();
        },
        "");
}

void Painter::SwitchEngine(const QString& name)
{
    EngineType::Enum type = EngineType::NONE;
    if (name == QLatin1String("cpp"))
        type = EngineType::CPP;
    else if (name == QLatin1String("simdmp"))
        type = EngineType::SIMDMP;
    else if (name == QLatin1String("opengl"))
        type = EngineType::OPENGL;
    else if (name == QLatin1String("opencl"))
        type = EngineType::OPENCL;
    if (type == EngineType::NONE) {
        print_warning(QString("Unknown fluid engine \"%1\" is ignored.").arg(name));
        return;
    }
    SwitchEngine(int(type));
}
