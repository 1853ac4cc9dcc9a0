// A new document of any size on the existing painter core: resize, empty and refill.

#include "painter/painter.h"

#include "actions/actions.h"
#include "model/animation/animation_manager.h"

#include "core/application_info.h"
#include "core/array_limits.h"
#include "core/dbg.h"
#include "core/scoped_guard.h"
#include "core/user_messages.h"
#include "model/fluid/fluid.h"
#include "model/fluid/fluid_engine.h"
#include "model/fluid/layer_fluid.h"
#include "model/image/image.h"
#include "model/layers/canvas.h"
#include "model/layers/layer_manager.h"
#include "painter/brush_manager_aquarelle.h"
#include "painter/canvas_widget_interface.h"
#include "painter/painter_main_loop_lock.h"
#include "painter/stencils_manager.h"
#include "view/viewport.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QTimer>

#include <cmath>
#include <new>

namespace {

const char* const kArtworkFile = "../src/common/painter/painter.cpp";

} // namespace

void Painter::SetupNewArtwork()
{
    const auto size = detail::ApplicationInfo::Instance().GetDefaultCanvasSize();
    SetupNewArtwork(
        float(size.first), float(size.second), [] {}, false);
}

// Only an allocation failure falls back to the small canvas, and the caller learns it: an open that took
// the fallback for its file would leave the file current over an empty canvas that the next Save writes
// into it. Any other failure (a damaged file in the loader, above all) reaches the caller as it is.
bool Painter::SetupNewArtwork(float width, float height, std::function<void()> loader, bool keepLayers)
{
    // Refused before anything changes: the document the user had stays, its animation keys too.
    if (!canvas_size_usable(width, height))
        throw canvas_size_refused(width, height);
    GUI_PauseResume_ScopedGuard guiPause(this);
    mArtworkInitialized.store(false);
    // The old artwork's animated parameters go with its layers: their keys go first, now, in the parked
    // GUI thread. A clear posted from here would run after the loader stored the new artwork's keys.
    if (!keepLayers)
        RunInParkedGui([] { AnimationManager::Instance().ClearKeyframes(); });
    try {
        SetupNewArtwork_Impl(width, height, loader, keepLayers);
        return true;
    } catch (const std::bad_alloc& e) {
        // A resize keeps the layers: a fallback here would drop them and report nothing to the caller,
        // which has its own way back to the previous size.
        if (keepLayers)
            throw;
        print_error(QString("New artwork of %1 x %2 failed: %3")
                        .arg(double(width))
                        .arg(double(height))
                        .arg(QString::fromLocal8Bit(e.what())));
    }
    const auto small = detail::ApplicationInfo::Instance().GetSmallSize();
    const QString fatal =
        QCoreApplication::translate(
            "Painter", "Could not allocate enough memory for a new canvas. \n\n Try to close other "
                       "applications and run %1 again.")
            .arg(detail::ApplicationInfo::Instance().GetProductName());
    if (float(small.first * small.second) >= width * height)
        throw critical_error(fatal.toStdString());
    try {
        SetupNewArtwork(
            float(small.first), float(small.second), [] {}, false);
        show_error(QCoreApplication::translate(
                       "Painter",
                       "Could not allocate enough memory for a new canvas (%1 x %2 pixels), changing to "
                       "default settings.")
                       .arg(double(width))
                       .arg(double(height)));
    } catch (const std::exception&) {
        throw critical_error(fatal.toStdString());
    }
    return false;
}

void Painter::SetupNewArtwork_Impl(float width, float height, const std::function<void()>& loader,
                                   bool keepLayers)
{
    if (!mCanvas || !mLayerManager || !mFluid || !mFluid->GetEngine())
        throw std::runtime_error("The painter core is not set up.");

    const char* fn = "SetupNewArtwork";
    QMutexLocker mainLoop(&mMainLoopMutex.mutex);
    RunPhase(kArtworkFile, fn, "t2", [] {});
    RunPhase(kArtworkFile, fn, "t4", [&] { ClearActions(); });
    ActionsCreateNewActions(false);
    bool unblocked = false;
    ScopedGuard recording([&] {
        if (!unblocked)
            ActionsCreateNewActions(true);
    });
    RunPhase(kArtworkFile, fn, "t5", [&] {
        mSaved.store(true);
        mSavedNatively.store(true);
        // The empty history of the new document is its unchanged state.
        if (mActions)
            mActions->MarkSaved();
        DeletePendingActions();
    });
    RunPhase(kArtworkFile, fn, "t6", [&] {
        mCanvas->Resize(width, height, Units::PIXELS);
        mLayerManager->CreateTempCanvas();
        const int w = mCanvas->GetWidth(), h = mCanvas->GetHeight();
        mFluid->ResetToDefaults(false);
        FluidEngine* engine = mFluid->GetEngine();
        // The resize leaves the old planes unusable: they go before the new ones are made, so that the
        // two are never held at once.
        engine->ReleaseBuffers();
        engine->Resize(w, h);
        if (!engine->Allocate())
            throw std::bad_alloc();
        // Engine sets built later are sized for this canvas, not the start-up one.
        mToolManager->mWidth = w;
        mToolManager->mHeight = h;
        UpdateStrokeMemoryNeed();
    });
    RunPhase(kArtworkFile, fn, "t7", [&] {
        if (!mViewport)
            return;
        mViewport->FitToWindow();
        // A new document is never shown mirrored.
        const AffineTransform t = mViewport->GetTransform();
        if (t.GetFlipX() * t.GetFlipY() < 0.0)
            mViewport->Flip();
    });
    RunPhase(kArtworkFile, fn, "t8", [] {});
    RunPhase(kArtworkFile, fn, "t9", [&] { AllocateFluidSnapshot(); });
    RunPhase(kArtworkFile, fn, "t10", [&] {
        // A resize keeps the stencils: they are placed in canvas pixels. Their mask is composed again
        // for the engine's new size.
        std::shared_ptr<StencilsManager> stencils = GetStencilsManager();
        if (!keepLayers) {
            if (stencils)
                stencils->Clear();
            else if (mCanvasWidget)
                mCanvasWidget->ClearStencils();
        }
        if (stencils) {
            stencils->InvalidateEngineLayer();
            stencils->UpdateStencilsLayer(mFluid->GetEngine());
        }
    });
    RunPhase(kArtworkFile, fn, "t11", [&] {
        const auto rebuild = [&] {
            if (!keepLayers) {
                // The editor lets go of the fields before their layers go.
                DetachCoronaFieldEditor();
                mLayerManager->Clear();
            }
            // The document always ends with a layer, also when the loader fails half-way.
            ScopedGuard atLeastOneLayer([this] {
                if (mLayerManager->GetLayerCount() > 0)
                    return;
                // Opaque white: the paper of a new artwork.
                mLayerManager->CreateNewLayerFluid(ColorA<unsigned char>(255, 255, 255, 255));
                mLayerManager->SetCurrentLayerByIndex(0, true);
                mLayerManager->InvalidateWholeCanvas();
            });
            loader();
        };
        // The layer panel sees the whole rebuild as one reset of its model.
        if (mLayersModel)
            mLayersModel->ResetWrapper(rebuild);
        else
            rebuild();
    });
    RunPhase(kArtworkFile, fn, "t12", [&] {
        AttachCoronaFieldEditorToCurrentLayer();
        UpdateOldSnapPix();
        UpdateToolImages();
    });
    RunPhase(kArtworkFile, fn, "t15", [&] {
        const Image* image = mCanvas->GetImage();
        ScratchImagePair::Instance().Allocate(image->GetWidth(), image->GetHeight(), mCanvas->mSafeBoundary);
    });
    unblocked = true;
    ActionsCreateNewActions(true);
    mArtworkInitialized.store(true);
    if (!mUpdateTimer) {
        RunPhase(kArtworkFile, fn, "t38", [&] {
            mUpdateTimer = new QTimer(this);
            connect(
                mUpdateTimer, &QTimer::timeout, mUpdateTimer, [this] { Update(); }, Qt::DirectConnection);
            mUpdateTimer->setTimerType(Qt::PreciseTimer);
            mUpdateTimer->setInterval(33);
            mHasTimer.store(true);
            StartPeriodicUpdate();
        });
    }
    RunPhase(kArtworkFile, fn, "t14", [&] {
        if (!mCoreInitialized.load())
            return;
        DrawingBlockScope noDrawing(this);
        emit PainterArtworkInitialized();
    });
}
