#include "painter/painter.h"

#include "actions/action_brush_stroke_bitmap.h"
#include "actions/action_brush_stroke_corona.h"
#include "actions/action_brush_stroke_fluid.h"
#include "actions/actions.h"
#include "core/dbg.h"
#include "core/lambda_connector.h"
#include "core/parameter_types.h"
#include "core/user_messages.h"
#include "model/brushes/brush_aquarelle_blend.h"
#include "model/brushes/brush_aquarelle_blow.h"
#include "model/brushes/brush_aquarelle_dry.h"
#include "model/brushes/brush_aquarelle_eraser.h"
#include "model/brushes/brush_aquarelle_paint.h"
#include "model/brushes/brush_aquarelle_smudge.h"
#include "model/brushes/brush_aquarelle_wet.h"
#include "model/brushes/brush_eraser.h"
#include "model/brushes/brush_pick_color_triple.h"
#include "model/brushes/brush_simple.h"
#include "model/corona/brush_corona.h"
#include "model/fluid/fluid.h"
#include "model/fluid/fluid_engine.h"
#include "model/fluid/layer_fluid.h"
#include "model/frames/image_one_frame.h"
#include "model/layers/canvas.h"
#include "model/layers/layer_bitmap.h"
#include "model/layers/layer_manager.h"
#include "model/vector/brush_vorle.h"
#include "painter/brush_manager_aquarelle.h"
#include "painter/canvas_widget_interface.h"
#include "view/mouse_recorder.h"
#include "view/viewport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMutexLocker>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <cstdio>
#include <iostream>

void PainterColors::SetGradientUsed(bool on)
{
    Parameter* use = GetParameters().Get(PaletteParameterIds::USE_GRADIENT);
    static_cast<ParameterBool*>(use)->SetValue(on);
    use->UpdateTargetVar();
}

std::vector<ColorA<unsigned char>> PainterColors::GetStrokeColors() const
{
    if (IsGradientUsed())
        return GetColorStrip();
    return {GetBasicColor()};
}

void Painter::SetGradient(const Gradient& gradient)
{
    mGradient.Assign(gradient);
    mColors.SetColorStrip(gradient_color_strip(mGradient, Palette::kStripLength));
}

Painter::Painter(QObject* parent) : PainterQtInterface(parent)
{
    const char* const file = "../src/common/painter/painter";
    setObjectName("Painter");
    mMouse.SetName("MousePainter");
    mLastFrameTime = std::chrono::system_clock::now();
    RunPhase(file, "Painter", "t1", [] {});
    RunPhase(file, "operator()", "t6",
             [this] { mColors.SetCurrentColor(ColorA<unsigned char>(0, 0, 255, 255)); });
    RunPhase(file, "Painter", "t3", [this] { mStatistics = Statistics(); });
    RunPhase(file, "Painter", "t4", [this] {
        mMouseRecorder = std::make_unique<MouseRecorder>();
        mMouseRecorderFileName = "mouse_recorder.dat";
    });
    mRepaintWholeCanvas = false;
    RunPhase(file, "Painter", "t6", [] {});
    RunPhase(file, "Painter", "t9", [] {});
    mWacomController = std::make_unique<WacomController>(this);
    mFader = std::make_unique<Fader>(this);
    // A child of the fader (same thread), so it goes with it.
    new LambdaConnectorHelper(mFader.get(), SIGNAL(Toggled()), [this] { OnFaderToggled(); });
    RunPhase(file, "Painter", "t10", [this] {
        if (QCoreApplication* app = QCoreApplication::instance())
            connect(app, &QCoreApplication::aboutToQuit, this, &Painter::OnAboutToQuit, Qt::DirectConnection);
    });
}

Painter::~Painter()
{
    // A diagnostic line under the output lock, so that another thread's line cannot cut through it.
    if (Dbg::Instance().engine_statistics) {
        QMutexLocker lock(&dbg_output_mutex());
        write_dbg_prefix(std::cerr, "../src/common/painter/painter", __LINE__)
            << "Painter Statistics:" << std::endl;
        PrintStatistics(std::cerr);
        std::cerr << std::endl;
        std::cerr.flush();
    }
    mCoreInitialized.store(false);
    if (mUpdateTimer)
        mUpdateTimer->stop();
    // Not through DeletePendingActions: the history's listeners, the window among them, are going too
    // and hear nothing more.
    delete mPendingBitmapAction;
    mPendingBitmapAction = nullptr;
    delete mPendingFluidAction;
    mPendingFluidAction = nullptr;
    delete mPendingCoronaAction;
    mPendingCoronaAction = nullptr;
    // The tool manager refers to the tools and the fluid; it goes first, the document after it.
    mToolManager.reset();
    mDry.reset();
    mWet.reset();
    mBlow.reset();
    mBlend.reset();
    mEraser.reset();
    mPaints.clear();
    mSmudge.reset();
    mPickColor.reset();
    mFluid.reset();
    mLayerManager.reset();
    // The viewport reads the canvas: it goes first.
    mViewport.reset();
    mCanvas.reset();
    DestroyActions();
}

Canvas* Painter::GetCanvas()
{
    if (IsNewBrushCaptureActive())
        return mNewBrushIcon->GetCaptureCanvas();
    return mCanvas.get();
}

ToolManager* Painter::GetToolManager()
{
    return mToolManager.get();
}

BrushSimple* Painter::GetBrushSimple()
{
    return mToolManager ? dynamic_cast<BrushSimple*>(mToolManager->GetBrush(ToolId::SIMPLE)) : nullptr;
}

BrushEraser* Painter::GetBrushEraser()
{
    return mToolManager ? dynamic_cast<BrushEraser*>(mToolManager->GetBrush(ToolId::ERASER)) : nullptr;
}

BrushAquarellePaintInterface* Painter::GetBrushAquarellePaint(ToolId::Enum id)
{
    const int i = int(id) - int(ToolId::AQUARELLE_PAINT_WATERCOLOR);
    if (i < 0 || i >= int(mPaints.size()))
        return nullptr;
    return mPaints[std::size_t(i)].get();
}

std::vector<BrushAquarelle*> Painter::GetAquarelleBrushes() const
{
    std::vector<BrushAquarelle*> all;
    if (mSmudge)
        all.push_back(mSmudge.get());
    for (const auto& p : mPaints)
        all.push_back(p.get());
    for (BrushAquarelle* b :
         std::vector<BrushAquarelle*>{mEraser.get(), mBlend.get(), mBlow.get(), mWet.get(), mDry.get()})
        if (b)
            all.push_back(b);
    return all;
}

AffineTransformMapper Painter::GetViewMapper() const
{
    if (mViewport && mViewport->GetViewWidth() > 0 && mViewport->GetViewHeight() > 0)
        return mViewport->GetMapper();
    return AffineTransformMapper();
}

void Painter::StoreCurrentColor(const QColor& color)
{
    mColors.SetCurrentColor(ColorA<unsigned char>((unsigned char)color.blue(), (unsigned char)color.green(),
                                                  (unsigned char)color.red(), (unsigned char)color.alpha()));
    if (mToolManager)
        mToolManager->MarkPaintEnginesDirty();
}

void Painter::SetCurrentColor(const QColor& color)
{
    StoreCurrentColor(color);
    std::function<void(const QColor&)> handler;
    {
        std::lock_guard<std::mutex> lock(mColorPickedMutex);
        handler = mColorPickedHandler;
    }
    // Called without the lock: the handler may post to another thread.
    if (handler)
        handler(color);
}

void Painter::SetColorPickedHandler(const std::function<void(const QColor&)>& handler)
{
    std::lock_guard<std::mutex> lock(mColorPickedMutex);
    mColorPickedHandler = handler;
}

void Painter::OnPaletteChanged()
{
    if (mToolManager)
        mToolManager->MarkPaintEnginesDirty();
}

bool Painter::IsWaterShown()
{
    return mFluid && mFluid->GetParams().GetParameters().GetBool(FluidParameterIds::showWater)->GetValue();
}

void Painter::SetWaterShown(bool on)
{
    // The fluid's parameters and render box belong to the painter thread. The tools' activation runs there
    // and shows the water at once: put off to the next pass, the next activation read the display before
    // it changed (a Water tool taken right after another tool kept the display off).
    const auto show = [this, on]() {
        if (!mFluid)
            return;
        mFluid->GetParams().GetParameters().GetBool(FluidParameterIds::showWater)->SetValue(on);
        if (FluidEngine* engine = mFluid->GetEngine())
            engine->InvalidateAll();
    };
    if (QThread::currentThread() == GetThread())
        show();
    else
        QueueBeforeMainLoop(show, true);
}

int Painter::GetEngineType() const
{
    return mToolManager ? int(mToolManager->mEngineType.load()) : 0;
}

void Painter::SetSaved(bool saved)
{
    if (mSaved.load() == saved)
        return;
    mSaved.store(saved);
    if (!saved)
        mSavedNatively.store(false);
    emit SavedStateChanged();
}

void Painter::SetCanDraw(bool canDraw)
{
    if (mToolManager)
        mToolManager->mEnabled.store(canDraw);
}

void Painter::ChangeCanDrawCounter(bool allow)
{
    // Named after the permission: true lifts a block, false adds one.
    if (allow)
        mDrawingBlockCount.fetch_sub(1);
    else
        mDrawingBlockCount.fetch_add(1);
}

bool Painter::IsBrushDrawing() const
{
    if (!mToolManager)
        return false;
    Brush* brush = mToolManager->mActiveBrush;
    return brush && brush->IsDrawing();
}

int Painter::CurrentLayerType() const
{
    if (!mLayerManager)
        return -1;
    Layer* layer = mLayerManager->GetCurrentLayer();
    return layer ? int(layer->GetType()) : -1;
}

void Painter::UpdateToolsEnabled()
{
    if (!mToolManager || !mLayerManager)
        return;
    Layer* layer = mLayerManager->GetCurrentLayer();
    if (!layer || !dynamic_cast<LayerBitmap*>(layer))
        return;
    const bool overlay =
        mCanvasWidget && mCanvasWidget->IsTransformOverlayVisible() && !mCanvasWidget->IsStencilOverlayOpen();
    const bool allowed = layer->IsVisible() &&
                         (!layer->IsLocked() || mToolManager->mActiveToolId == ToolId::PICK_COLOR) &&
                         !overlay;
    // A refused layer still lets the tools paint into an active new-brush capture.
    mToolManager->mEnabled.store(allowed || IsNewBrushCaptureActive());
}

void Painter::UpdateToolImages()
{
    if (!mToolManager || !mLayerManager)
        return;
    if (IsNewBrushCaptureActive()) {
        mToolManager->SetTargetImage(mNewBrushIcon->GetCaptureFrame());
        Canvas* canvas = mNewBrushIcon->GetCaptureCanvas();
        mToolManager->SetLayerImage(canvas ? canvas->GetImage() : nullptr);
        return;
    }
    if (mTargetImage)
        mToolManager->SetTargetImage(mTargetImage.get());
    // Without a current bitmap-kind layer the tools keep the image they had.
    if (auto* bitmap = dynamic_cast<LayerBitmap*>(mLayerManager->GetCurrentLayer()))
        mToolManager->SetLayerImage(bitmap->GetImage());
}

void Painter::OnFaderToggled()
{
    if (!mToolManager || !mLayerManager)
        return;
    UpdateToolImages();
    mLayerManager->InvalidateWholeCanvas();
}

void Painter::SetIsDrawingBrushIcon_Process(bool enabled)
{
    if (mNewBrushIcon)
        mNewBrushIcon->SetActive(enabled);
    UpdateToolImages();
    UpdateToolsEnabled();
    emit DrawingBrushIconModeChanged(enabled);
}

bool Painter::IsBusy() const
{
    return IsBrushDrawing() || !mEventsBuffer.IsEmpty();
}

void Painter::DryFluidToActiveLayer(bool fastDry)
{
    DryFluidToActiveLayer(fastDry, true);
}

void Painter::DryFluidToActiveLayer(bool fastDry, bool refreshUndoBase)
{
    if (!mFluid || !mLayerManager || mLayerManager->GetCurrentLayerIndex() < 0)
        return;
    auto* layer = dynamic_cast<LayerFluid*>(mLayerManager->GetCurrentLayer());
    FluidEngine* engine = mFluid->GetEngine();
    if (!layer || !engine)
        return;
    UpdatePreviousFluidAction();
    ParameterBool* showWater = mFluid->GetParams().GetParameters().GetBool(FluidParameterIds::showWater);
    const bool shown = showWater->GetValue();
    if (shown) {
        showWater->SetValue(false);
        engine->InvalidateAll();
    }
    const bool dry = fastDry && !engine->IsDry();
    if (dry) {
        // The stroke still pending is its own step, before whatever asked for the dry.
        if (mPendingFluidAction && !ActionsBlocked())
            RecordPendingFluidAction(BoundingBox<int>());
        // The dry is part of what asked for it (a save, a merge, a copy): no undo step of its own, or an
        // undo after a save would only wet the paint again.
        Actions_CreateNewActions_ScopedGuard quiet(mActions);
        engine->FastDry();
    }
    // A pending fast dry is applied by the render-only step; storing before it would keep the wet state
    // and leave the dry to act on whatever layer is loaded next.
    mFluid->UpdateAndRender(FluidStepMode::RenderOnly);
    showWater->SetValue(shown);
    engine->StoreToLayerFluid(layer);
    // The next stroke's undo starts from the dried paint. A stroke still pending (recording was blocked)
    // keeps the state from before it: its step, recorded at its end, takes the dry along.
    if (dry && !mPendingFluidAction && refreshUndoBase)
        UpdateOldSnapPix();
}

void Painter::OnAboutToQuit()
{
    QThreadPool::globalInstance()->waitForDone(2000);
}

void Painter::SaveArtworkSafely(const QString& path)
{
    if (!mArtworkWriter)
        throw std::runtime_error("No artwork writer is installed.");
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        throw std::runtime_error(
            QString("Unable to create the folder '%1'.").arg(info.absolutePath()).toStdString());
    // The present state of the wet paint goes into the layer without drying it.
    DryFluidToActiveLayer(false);
    const QString temp = info.absoluteFilePath() + ".tmp";
    QFile::remove(temp);
    try {
        mArtworkWriter(temp);
    } catch (...) {
        QFile::remove(temp);
        throw;
    }
    if (!QFileInfo::exists(temp))
        throw std::runtime_error(
            QCoreApplication::translate("Painter", "Unable to write the file '%1'.").arg(path).toStdString());
    // POSIX rename replaces the old copy in one step, so a reader never meets a half-written file.
    if (std::rename(QFile::encodeName(temp).constData(),
                    QFile::encodeName(info.absoluteFilePath()).constData()) != 0) {
        QFile::remove(temp);
        throw std::runtime_error(
            QCoreApplication::translate("Painter", "Unable to write the file '%1'.").arg(path).toStdString());
    }
}

void Painter::TimeStat(const char* name, std::chrono::steady_clock::time_point start, bool markDrawing)
{
    const float ms =
        float(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    QString key = QString::fromLatin1(name);
    if (markDrawing && IsBrushDrawing())
        key += "_d";
    mStatistics.minmax[key].Add(ms);
}

void Painter::PrintStatistics(std::ostream& os) const
{
    // The painter's passes, the brushes' stages of the last stroke, the corona passes of the whole run.
    for (const Statistics& table : {mStatistics, GetGlobalStatistics(), BrushCorona::GetPassStatistics()}) {
        for (auto it = table.minmax.constBegin(); it != table.minmax.constEnd(); ++it)
            os << it.key().toStdString() << " " << it.value() << std::endl;
        for (auto it = table.sums.constBegin(); it != table.sums.constEnd(); ++it)
            os << it.key().toStdString() << " " << it.value() << std::endl;
    }
}
