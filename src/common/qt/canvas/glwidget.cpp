#include "qt/canvas/glwidget.h"
#include "qt/canvas/stencil_canvas.h"

#include "qt/canvas/selection_layer_fluid_helper.h"

#include "qt/canvas/gui_new_brush_icon.h"

#include "actions/actions.h"
#include "core/dbg.h"
#include "core/exec_in_thread.h"
#include "core/parameter_types.h"
#include "core/settings.h"
#include "core/user_messages.h"
#include "input/tablet_controller.h"
#include "model/animation/animation_manager.h"
#include "model/brushes/tool_manager.h"
#include "model/corona/layer_corona.h"
#include "model/fluid/fluid.h"
#include "model/fluid/fluid_engine.h"
#include "model/fluid/fluid_params.h"
#include "model/image/image.h"
#include "model/layers/canvas.h"
#include "model/layers/layer.h"
#include "model/layers/layer_manager.h"
#include "painter/painter.h"
#include "painter/painter_aquarelle.h"
#include "painter/painter_thread.h"
#include "qt/canvas/canvas_signs.h"
#include "qt/canvas/corona_field_editor.h"
#include "qt/canvas/stencil_overlay.h"
#include "qt/canvas/tablet_finger_environment.h"
#include "qt/canvas/tool_turn_gate.h"
#include "qt/canvas/transform_overlay_interface.h"
#include "qt/canvas/two_finger_gesture.h"
#include "qt/canvas/vector_path_editor.h"
#include "qt/dialogs/dialog_preferences_page_tools.h"
#include "qt/widgets/cursors.h"
#include "qt/widgets/dpi_manager.h"
#include "qt/widgets/main_window_interface.h"
#include "qt/widgets/pointer_sensitivity.h"
#include "view/renderer_qt.h"
#include "view/view_dpi.h"
#include "view/viewport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

QImage checkerboard_image()
{
    QImage image(20, 20, QImage::Format_RGB32);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            const int v = ((x / 10 + y / 10) % 2) ? 153 : 102;
            image.setPixel(x, y, qRgb(v, v, v));
        }
    return image;
}

} // namespace

void exit_once_messages_are_read()
{
    // exit() reaches only the event loops open now: from the start-up's own event processing, before
    // the main loop runs, it would be lost and the program would run on without its core.
    if (QApplication::activeModalWidget() || QThread::currentThread()->loopLevel() == 0) {
        QTimer::singleShot(100, []() { exit_once_messages_are_read(); });
        return;
    }
    QCoreApplication::exit(1);
}

GLWidget::GLWidget(QWidget* parent)
    : QWidget(parent), mLastFrameTime(std::chrono::steady_clock::now()),
      mTransformOverlayMutex(QStringLiteral("GLWidget_transform_overlay_mutex"), QMutex::Recursive),
      mAlive(std::make_shared<int>(0))
{
    mCheckerboardPixmap = QPixmap::fromImage(checkerboard_image());
    setObjectName(QStringLiteral("GLWidget"));
    mMouseGui.SetName("MouseGui");
    setAcceptDrops(true);
    mpRenderer = std::make_unique<RendererQt>();
    mpPointerSensitivity = std::make_unique<PointerSensitivity>();

    mpPainterThread = new PainterThread(this);
    mpPainterThread->StartAndWait();
    mpPainter = mpPainterThread->GetPainter();
    mpNewBrushIcon = new GuiNewBrushIcon(this, mpPainter);
    mpToolTurnGate = new ToolTurnGate(this, [this] { return mpPainter; });
    {
        // The painter thread reads the capture pointer; it is handed over there.
        Painter* painter = mpPainter;
        GuiNewBrushIcon* capture = mpNewBrushIcon;
        mpPainter->ExecuteInPainterThread([painter, capture] { painter->SetNewBrushCapture(capture); }, "");
    }

    mpViewportThread = new ViewportThread(this, mpPainter, this);
    Painter* painter = mpPainter;
    mpViewportThread->SetCompose([painter]() {
        // The periodic render of the view; nothing until an artwork exists.
        if (!painter->IsArtworkReady())
            return;
        if (Viewport* viewport = painter->GetViewport())
            viewport->Update();
    });
    mpViewportThread->StartAndWait();

    // Runs in the painter thread at the end of its core set-up: from then on the view lives in the
    // viewport thread.
    connect(
        mpPainter, &PainterQtInterface::PainterCoreInitialized, mpPainter,
        [this, painter]() {
            painter->ExecuteInPainterThread(
                [this, painter]() {
                    if (Viewport* viewport = painter->GetViewport())
                        viewport->MoveToThread(mpViewportThread);
                },
                "");
        },
        Qt::DirectConnection);
    // A new artwork: everything shown before is stale.
    connect(mpPainter, &PainterQtInterface::PainterArtworkInitialized, this,
            [this]() { RequestFullUpdate(); });

    connect(mpPainter, &PainterQtInterface::PainterCoreInitialized, this,
            &GLWidget::OnPainterCoreInitialized);
    connect(this, &GLWidget::FpsChanged, this, &GLWidget::UpdateFrameRateRenderer);
    // The debug text's painter rate; sent from the painter thread, queued here.
    connect(mpPainter, &PainterQtInterface::FpsChanged, this, &GLWidget::UpdateFrameRatePainter);
    mpGuiParkReceiver = mpPainter->CreateGuiParkReceiver();

    CursorManager::Instance().mDefaultWidget = this;
    setAttribute(Qt::WA_MouseTracking, true);
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    setAutoFillBackground(false);

    for (QScreen* screen : QGuiApplication::screens())
        connect(screen, &QScreen::geometryChanged, this, [this] { OnScreenResized(0); });
    connect(qApp, &QGuiApplication::screenAdded, this, [this] { OnScreenResized(0); });
    connect(qApp, &QGuiApplication::primaryScreenChanged, this, [this] { OnScreenResized(0); });

    SetUpTouchHandler();
    // A pen tablet's touch surface: its fingers reach this widget as the touch events the controller
    // delivers, so its finger callback has nothing left to do. No source on Linux announces a device
    // yet (XInput gives such a surface to Qt as a touch device of its own).
    mpTabletController =
        std::make_unique<TabletController>(std::make_unique<WidgetTabletFingerEnvironment>());
    mpTabletController->RegisterWidget(this);
    mpTabletController->AddFingerCallback([](int, const TabletFingerPacket&) {});
    // Start-up registers the recogniser; a canvas built without it (tests, tools) still gets one.
    TwoFingerTransformGestureRecognizer::Register();
    PreferencesChanged();
}

GLWidget::~GLWidget()
{
    // A running thread destroyed with its parent would abort the program.
    StopPainterThread();
    mAlive.reset();
    delete mpGuiParkReceiver;
    mpGuiParkReceiver = nullptr;
}

void GLWidget::StopPainterThread()
{
    if (mStopped)
        return;
    mStopped = true;
    // Every handler returns at once from here on.
    if (mpUpdateTimer) {
        mpUpdateTimer->stop();
        delete mpUpdateTimer;
        mpUpdateTimer = nullptr;
    }
    mCoreInitialized = false;
    mAlive = std::make_shared<int>(0);
    // The painter forgets the field editor before it goes.
    if (mpCoronaEditor && mpPainter)
        mpPainter->SetCoronaFieldEditor(nullptr);
    // The stencils let go of the painter before it goes.
    delete mpStencils;
    mpStencils = nullptr;
    if (mpViewportThread) {
        mpViewportThread->quit();
        mpViewportThread->wait();
    }
    if (mpPainterThread) {
        // The painter may ask for a GUI pause while it stops: answer it from here instead of the event
        // loop this thread is not running.
        mpPainterThread->Exit(0);
        while (!mpPainterThread->WaitForEnd(50))
            mpPainterThread->ParkGuiThread();
    }
    // Its queued parks would reach a painter that is gone.
    delete mpGuiParkReceiver;
    mpGuiParkReceiver = nullptr;
    mpPainter = nullptr;
}

Viewport* GLWidget::GetViewport() const
{
    return mpPainter ? mpPainter->GetViewport() : nullptr;
}

// ---- preferences -------------------------------------------------------------------------------------

void GLWidget::PreferencesChanged()
{
    Settings settings;
    settings.beginGroup("tablet");
    mTabletViaMouse = !settings.ValueBool("high_precision", false);
    const bool multitouch = settings.ValueBool("multitouch_enabled", true);
    settings.endGroup();
    SetMultitouchEnabled(multitouch);
    QMutexLocker lock(&mTransformOverlayMutex.mutex);
    // An overlay already open takes the Tools page's step for Shift-rotation at once.
    if (TransformOverlayInterface* overlay = mpTransformOverlay.data()) {
        overlay->mLockingAngle = DialogPreferencesPageTools::GetLockingAngle();
        if (auto* stencil = qobject_cast<StencilOverlay*>(overlay))
            stencil->UpdateShortcuts();
    }
}

bool GLWidget::IsTouchActive() const
{
    if (!mCoreInitialized)
        return false;
    return IsTouchBusy() || (mpTabletController && mpTabletController->IsAvailable());
}

void GLWidget::SetMultitouchEnabled(bool enabled)
{
    mMultitouchEnabled = enabled;
    const Qt::GestureType gesture = TwoFingerTransformGestureRecognizer::registeredType;
    {
        QMutexLocker lock(&mTransformOverlayMutex.mutex);
        if (TransformOverlayInterface* overlay = mpTransformOverlay.data()) {
            overlay->setAttribute(Qt::WA_AcceptTouchEvents, enabled);
            if (enabled) {
                overlay->grabGesture(gesture);
                overlay->grabGesture(Qt::PinchGesture);
            } else {
                overlay->ungrabGesture(gesture);
                overlay->ungrabGesture(Qt::PinchGesture);
            }
        }
    }
    setAttribute(Qt::WA_AcceptTouchEvents, enabled);
    const Qt::GestureType twoFinger = TwoFingerTransformGestureRecognizer::registeredType;
    if (enabled) {
        grabGesture(twoFinger);
        grabGesture(Qt::PinchGesture);
    } else {
        ungrabGesture(twoFinger);
        ungrabGesture(Qt::PinchGesture);
    }
}

// ---- slots -------------------------------------------------------------------------------------------

void GLWidget::StartPeriodicUpdate()
{
    if (mpUpdateTimer)
        mpUpdateTimer->start();
    else
        mPeriodicUpdateRequested = true;
}

void GLWidget::StopPeriodicUpdate()
{
    if (mpUpdateTimer)
        mpUpdateTimer->stop();
}

void GLWidget::ShowDotsSet(bool on)
{
    mShowDots = on;
    UpdateCursor();
}

void GLWidget::ShowCursorSet(bool on)
{
    mShowCursor = on;
    UpdateCursor();
}

void GLWidget::DialogProcessingCanceled()
{
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(), false, 1);
    emit EventPressFromGlWidgetChanged(key);
}

void GLWidget::OnScreenResized(int)
{
    if (!mpPainter || !mCoreInitialized)
        return;
    Painter* painter = mpPainter;
    painter->ExecuteInPainterThread(
        [painter]() {
            if (Viewport* viewport = painter->GetViewport())
                viewport->Reallocate();
        },
        "");
}

void GLWidget::RequestFullUpdate()
{
    mFullRepaintRequested = true;
    Update();
}

void GLWidget::FinishDrawing()
{
    if (mpPainter)
        mpPainter->FinishDrawing();
}

void GLWidget::ClearPointerPressed()
{
    // Called from the painter thread: the GUI members change in the GUI thread only.
    std::weak_ptr<int> alive = mAlive;
    exec_in_thread(
        thread(),
        [this, alive]() {
            if (alive.expired())
                return;
            mPainting = false;
            mStrokeReleased = false;
            mTailMoves = 0;
        },
        true, "");
}

// ---- start-up ----------------------------------------------------------------------------------------

void GLWidget::initializeGL()
{
    if (mGlInitialized || !mpPainter)
        return;
    mpRenderer->Begin();
    mpRenderer->width = width();
    mpRenderer->height = height();
    mGlInitialized = true;
    Painter* painter = mpPainter;
    GLWidget* widget = this;
    QThread* gui = thread();
    painter->ExecuteInPainterThread(
        [painter, widget, gui]() {
            if (painter->InitializeCore(widget))
                return;
            // The message is already on its way to the GUI thread; leave once it has been seen.
            exec_in_thread(
                gui, []() { exit_once_messages_are_read(); }, false, "");
        },
        "");
}

void GLWidget::OnPainterCoreInitialized()
{
    if (!mpPainter || mCoreInitialized)
        return;
    mpToolTurnGate->FollowTurns();
    Viewport* viewport = GetViewport();
    if (!viewport)
        return;
    // A fitted artwork is fitted again to a resized canvas, except when the main window's own dock
    // changes or its layout restore resized it. Only this widget's resizes ask.
    viewport->SetRefitPermission([this] {
        auto* window = dynamic_cast<MainWindowInterface*>(this->window());
        return !window || window->AllowsCanvasRefit();
    });
    viewport->Resize(width(), height(), 0, 0);
    std::weak_ptr<int> alive = mAlive;
    connect(viewport, &Viewport::Updated, this, [this, alive](QRectF r) {
        if (alive.expired())
            return;
        mDirtyRect = mDirtyRect.united(r);
        Update();
    });
    if (ToolManager* tools = mpPainter->GetToolManager())
        tools->AddCursorChangedCallback(
            thread(),
            [this, alive](ToolId::Enum) {
                if (!alive.expired())
                    Update();
            },
            true);

    // The signs that acknowledge whole-canvas operations.
    if (!mpSigns) {
        mpSigns = new CanvasSigns(this);
        CanvasSigns* signs = mpSigns;
        DpiManager::Instance().AddCallback(
            this,
            [signs](int, int dpi) {
                // The engine side follows the same density (the guidelines grid).
                ViewDpi::SetEffectiveDpi(dpi);
                signs->SetDpi(dpi);
            },
            true);
    }
    if (Actions* actions = mpPainter->GetActions()) {
        actions->AddUndoCallback(thread(), [this, alive]() {
            if (alive.expired())
                return;
            CancelLayerTransform();
            if (mpSigns)
                mpSigns->Flash(CanvasSigns::Sign::UNDO);
        });
        actions->AddRedoCallback(thread(), [this, alive]() {
            if (alive.expired())
                return;
            CancelLayerTransform();
            if (mpSigns)
                mpSigns->Flash(CanvasSigns::Sign::REDO);
        });
    }
    SetUpLayerTransformGuard();
    connect(mpPainter, &PainterQtInterface::StartResizingBrush, this, [this, alive]() {
        if (!alive.expired())
            StartResizingBrush();
    });
    connect(mpPainter, &PainterQtInterface::StopResizingBrush, this, [this, alive]() {
        if (!alive.expired())
            StopResizingBrush();
    });
    connect(mpPainter, &PainterQtInterface::CancelResizingBrush, this, [this, alive]() {
        if (alive.expired())
            return;
        Painter* painter = mpPainter;
        painter->ExecuteInPainterThread(
            [painter]() {
                if (ToolManager* tools = painter->GetToolManager())
                    tools->ApplyStoredBrushSize();
            },
            "");
    });
    if (Fluid* fluid = mpPainter->GetFluid()) {
        QThread* gui = thread();
        connect(
            fluid, &Fluid::ActionFluidEnd, fluid,
            [this, alive, gui](int kind) {
                if (kind == 0)
                    return;
                exec_in_thread(
                    gui,
                    [this, alive, kind]() {
                        if (alive.expired())
                            return;
                        // The whole layer was wetted or dried: a layer transform shows a stale copy. A
                        // switch of layers dries the one left, and the transform then moves to the new one.
                        if (kind != int(FluidActionType::FastDry) || !mpPainter ||
                            !mpPainter->IsLayerSwitchPending())
                            CancelLayerTransform();
                        if (mpSigns)
                            mpSigns->FlashFluidAction(kind);
                    },
                    true, "");
            },
            Qt::DirectConnection);
        if (ParameterBool* water = fluid->GetParams().GetParameters().GetBool(FluidParameterIds::showWater))
            water->AddCallback(thread(), [this, alive](Parameter* p) {
                // An open layer transform is kept: its copy of the layer was taken with the water hidden
                // (the dry before it), so showing the water leaves it as it was. The dry's own hiding and
                // the water a tool shows or hides when chosen come here after the frame may have opened.
                if (alive.expired())
                    return;
                if (mpSigns)
                    mpSigns->SetWaterShown(static_cast<ParameterBool*>(p)->GetValue());
            });
    }

    // The path editor follows the current layer (a vector layer binds it).
    if (!mpPathEditor) {
        mpPathEditor = new VectorPathEditor(
            mpPainter,
            [this] {
                Viewport* viewport = GetViewport();
                return viewport ? viewport->GetMapper() : AffineTransformMapper();
            },
            this);
        connect(mpPathEditor, &VectorPathEditor::Changed, this, [this] {
            update();
            emit PathEditorChanged();
        });
        mpPathEditor->Attach();
    }
    // The path editor follows the tool the user chose: a finger holds the blend tool while it touches,
    // and still edits the points of the Vorle brush's strokes.
    if (ToolManager* tools = mpPainter->GetToolManager()) {
        const std::shared_ptr<std::atomic<int>> chosen = mChosenToolId;
        tools->AddToolSelectedCallback(
            mpPainter->GetThread(),
            [tools, chosen](ToolId::Enum id) {
                chosen->store(int(tools->IsTemporaryToolActive() ? tools->mSavedToolId.load() : id));
            },
            true);
    }
    CreateCoronaFieldEditor();

    mCoreInitialized = true;
    SetUpOverlays();
    mpUpdateTimer = new QTimer(this);
    mpUpdateTimer->setInterval(33);
    connect(
        mpUpdateTimer, &QTimer::timeout, mpUpdateTimer,
        [this]() {
            SimulateRestingMove();
            Update();
        },
        Qt::DirectConnection);
    connect(mpUpdateTimer, &QTimer::timeout, mpViewportThread, &ViewportThread::Update);
    if (mPeriodicUpdateRequested)
        mpUpdateTimer->start();
    // The view became valid: nothing of what was shown before is worth keeping.
    RequestFullUpdate();
}

// ---- update step -------------------------------------------------------------------------------------

void GLWidget::Update()
{
    if (!mCursorBox.IsEmpty()) {
        update(QRect(QPoint(mCursorBox.x0 - 2, mCursorBox.y0 - 2),
                     QPoint(mCursorBox.x1 + 2, mCursorBox.y1 + 2)));
        mCursorBox = BoundingBox<int>();
    }
    Viewport* viewport = mCoreInitialized ? GetViewport() : nullptr;
    if (viewport) {
        ToolManager* tools = mpPainter->GetToolManager();
        const float dx = mSimulatedCursorPos.x - mMouseGui.pos.x;
        const float dy = mSimulatedCursorPos.y - mMouseGui.pos.y;
        const float d = std::sqrt(dx * dx + dy * dy);
        // Clamped before the cast: a wild distance must not become undefined.
        const int m = int(std::min(std::max(d * 4.0f, 0.0f), 100000.0f));
        BoundingBox<int> box;
        if (tools)
            box = tools->GetCursorBoundingBox(mMouseGui.pos.x, mMouseGui.pos.y, viewport->GetMapper());
        if (!box.IsEmpty()) {
            // The cursor is drawn with a 2-pixel margin (RenderCursor): a repaint of less cut its edge
            // off while the pointer rested.
            box = BoundingBox<int>(box.x0 - m - 2, box.y0 - m - 2, box.x1 + m + 2, box.y1 + m + 2);
            if (!(tools->mResizingBrush.load() && mMouseGui.button_pressed == Mouse::BUTTON_LEFT))
                mSimulatedCursorPos = mMouseGui.pos;
            mAskedCursorBox = tools->GetCursorBoundingBox(mSimulatedCursorPos.x, mSimulatedCursorPos.y,
                                                          viewport->GetMapper());
            mAskedCursorRect = QRect(QPoint(box.x0, box.y0), QPoint(box.x1, box.y1));
            update(mAskedCursorRect);
        } else {
            mSimulatedCursorPos = mMouseGui.pos;
            mAskedCursorBox = BoundingBox<int>();
            mAskedCursorRect = QRect();
        }
    }
    if (mDirtyRect.width() > 0 && mDirtyRect.height() > 0) {
        const int x0 = int(std::floor(mDirtyRect.x()));
        const int y0 = int(std::floor(mDirtyRect.y()));
        const int x1 = int(std::ceil(mDirtyRect.x() + mDirtyRect.width()));
        const int y1 = int(std::ceil(mDirtyRect.y() + mDirtyRect.height()));
        update(QRect(x0, y0, x1 - x0, y1 - y0));
        mDirtyRect = QRectF(0, 0, 0, 0);
    }
    {
        QMutexLocker lock(&mTransformOverlayMutex.mutex);
        const bool cached = AnimationManager::Instance().showCachedFrame.load();
        // The capture's picture and the fluid's diagnostic views change all over the widget.
        const bool capturing = mpNewBrushIcon->IsActive();
        Fluid* fluid = viewport ? mpPainter->GetFluid() : nullptr;
        const bool diagnostics = fluid && fluid->mDebugCycle != 0;
        // The guide ticks are drawn with every copy of the view, so the repaints of what changed keep
        // them; only their coming and going repaints the whole widget.
        const bool guides = viewport && viewport->IsLockOnGuides();
        const bool handles = CoronaEditorActive() && CurrentLayerShown();
        if (mFullRepaintRequested || capturing || mDebugInfoShown || guides != mShowedGuides || diagnostics ||
            cached || cached != mShowedCachedFrame || handles != mShowedCoronaHandles) {
            mShowedCachedFrame = cached;
            mShowedGuides = guides;
            mShowedCoronaHandles = handles;
            update();
            mFullRepaintRequested = false;
        }
    }
    mPointerMoved = false;
    UpdateCursor();
}

// ---- resize ------------------------------------------------------------------------------------------

void GLWidget::resizeEvent(QResizeEvent* event)
{
    if (!mGlInitialized) {
        mWidgetPos = pos();
        initializeGL();
    }
    const int dx = mWidgetPos.x() - x();
    const int dy = mWidgetPos.y() - y();
    if (mCoreInitialized) {
        if (Viewport* viewport = GetViewport())
            viewport->Resize(width(), height(), dx, dy);
        if (auto* window = dynamic_cast<MainWindowInterface*>(this->window()))
            window->ClearDocksRearranging();
    }
    mpRenderer->width = width();
    mpRenderer->height = height();
    mpNewBrushIcon->SetViewSize(width(), height());
    PlaceCaptureFillAreas();
    if (dx != 0 || dy != 0) {
        if (!mCursorBox.IsEmpty())
            mCursorBox = BoundingBox<int>(mCursorBox.x0 + dx, mCursorBox.y0 + dy, mCursorBox.x1 + dx,
                                          mCursorBox.y1 + dy);
        // The cursor asked for sits elsewhere now: the next step asks again.
        mAskedCursorRect = QRect();
        mMouseGui.Translate(float(dx), float(dy));
    }
    mWidgetPos = pos();
    mViewportRenderPending.store(1);
    QWidget::resizeEvent(event);
    emit Resized(event->size());
}

// ---- painting ----------------------------------------------------------------------------------------

void GLWidget::CountFrame()
{
    const auto now = std::chrono::steady_clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - mLastFrameTime).count();
    mFrameIntervals[mFrameIndex] = float(ms);
    mFrameIndex = (mFrameIndex + 1) % 10;
    if (mFrameCount <= 9)
        ++mFrameCount;
    mLastFrameTime = std::chrono::steady_clock::now();
    float sum = 0.0f;
    for (int i = 0; i < mFrameCount; ++i)
        sum += mFrameIntervals[i];
    const float average = float(double(sum) / double(mFrameCount));
    emit FpsChanged(1000.0f / average);
}

void GLWidget::paintEvent(QPaintEvent* event)
{
    if (!mGlInitialized)
        initializeGL();
    const QRect r = event->rect();
    Viewport* viewport = mCoreInitialized ? GetViewport() : nullptr;
    if (!viewport || !mpPainter->IsArtworkReady()) {
        // Nothing to show yet: the background, not whatever the screen held before.
        QPainter painter(this);
        painter.fillRect(r, viewport ? viewport->GetBackgroundColor() : QColor(110, 110, 110));
        return;
    }
    CountFrame();
    QPainter painter(this);
    painter.setClipRect(r, Qt::ReplaceClip);
    if (mViewportRenderPending.load() != 0) {
        mViewportRenderPending.store(0);
        // Bounded: a painter holding its canvas must not freeze the window; the viewport thread then
        // renders and the dirty area comes back through Updated.
        viewport->UpdateNow(20);
    }
    // During playback and previews a cached animation frame stands for the layers, rendered as it was.
    const QPixmap cached = CachedAnimationFrame();
    if (!cached.isNull()) {
        painter.fillRect(r, viewport->GetBackgroundColor());
        const AffineTransformMapper mapper = viewport->GetMapper();
        // Frames are rendered at the canvas's reduced size, the view maps the artwork's full size: the
        // frame is stretched over the artwork as the live view stretches the canvas (by the sample factor).
        const Canvas* canvas = mpPainter->GetCanvas();
        const Image* image = canvas ? canvas->GetImageConst() : nullptr;
        const double sx = image && cached.width() > 0 ? double(image->GetFullWidth()) / cached.width() : 1.0;
        const double sy =
            image && cached.height() > 0 ? double(image->GetFullHeight()) / cached.height() : 1.0;
        const AffineTransformMapper::Matrix& m = mapper.forward;
        painter.save();
        // Magnified frames show crisp pixels, and so does a view being moved (the fast path).
        const bool smooth = !viewport->IsMoving() && !viewport->IsGestureActive() &&
                            float(mapper.GetHorizontalScale() * sx) < 2.0f;
        painter.setRenderHint(QPainter::Antialiasing, smooth);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
        painter.setTransform(QTransform(m.m11, m.m12, m.m21, m.m22, m.dx, m.dy));
        painter.scale(sx, sy);
        // The frame's transparent parts show the pattern, laid out in canvas space as the live view's.
        painter.drawTiledPixmap(QRectF(0.0, 0.0, cached.width(), cached.height()), mCheckerboardPixmap,
                                QPointF(0.0, 0.0));
        painter.drawPixmap(0, 0, cached);
        painter.restore();
    } else {
        viewport->CopyToWidget(&painter, QRectF(r), true);
    }
    // The navigator follows what is drawn: a switch between the layers and a cached frame, and each new
    // frame (not every repaint of the same one, each of which would rebuild its thumbnail). The
    // new-brush capture shows neither.
    if (!mpNewBrushIcon->IsActive()) {
        const qint64 frameKey = cached.isNull() ? 0 : cached.cacheKey();
        if (frameKey != 0 && frameKey != mDrawnFrameKey)
            emit DrawRenderImage();
        if ((frameKey != 0) != (mDrawnFrameKey != 0))
            emit SwitchImageSource();
        mDrawnFrameKey = frameKey;
    }
    // While a new brush's icon is drawn, its capture canvas sits centred at natural size, with the two
    // swatches that fill it white or black beside it.
    if (mpNewBrushIcon->IsActive()) {
        const QImage capture = mpNewBrushIcon->GetShownPicture();
        if (!capture.isNull())
            painter.drawImage(mpNewBrushIcon->GetOffset(), capture);
        mpNewBrushIcon->RefreshShownPicture();
        painter.save();
        painter.setPen(QColor(128, 128, 128));
        painter.setBrush(Qt::white);
        painter.drawRect(mCaptureWhiteArea);
        painter.setBrush(Qt::black);
        painter.drawRect(mCaptureBlackArea);
        painter.restore();
    }
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    DrawFluidDiagnostics(&painter, viewport);
    PaintOverlays(&painter, event);
    if (mpPathEditor)
        mpPathEditor->Paint(&painter);
    // A hidden corona layer shows nothing of itself: neither its picture nor its fields' handles.
    if (CoronaEditorActive() && CurrentLayerShown())
        mpCoronaEditor->Draw(&painter);
    RenderCursor(&painter, event);
    if (mDebugInfoShown)
        DrawDebugInfo(&painter);
}

void GLWidget::PlaceCaptureFillAreas()
{
    // Two squares beside the centred capture canvas, white over black: to its right, or to its left in a
    // view too narrow for that, or else side by side under it.
    const int side = DpiManager::Scale(32), gap = DpiManager::Scale(12);
    const QPointF offset = mpNewBrushIcon->GetOffset();
    const int left = int(std::floor(offset.x())), top = int(std::floor(offset.y()));
    int x = left + GuiNewBrushIcon::kSide + gap;
    if (x + side > width())
        x = left - gap - side;
    if (x >= 0) {
        mCaptureWhiteArea = QRect(x, top, side, side);
        mCaptureBlackArea = QRect(x, top + side + gap, side, side);
    } else {
        const int y = top + GuiNewBrushIcon::kSide + gap;
        mCaptureWhiteArea = QRect(std::max(0, left), y, side, side);
        mCaptureBlackArea = QRect(std::max(0, left) + side + gap, y, side, side);
    }
    mpNewBrushIcon->SetFillAreas(mCaptureWhiteArea, mCaptureBlackArea);
}

void GLWidget::DrawFluidDiagnostics(QPainter* painter, Viewport* viewport)
{
    // The fluid's diagnostic views (its debug cycle, 0 the normal view) draw over the canvas.
    Fluid* fluid = mpPainter ? mpPainter->GetFluid() : nullptr;
    FluidEngine* engine = fluid ? fluid->GetEngine() : nullptr;
    if (!engine || fluid->mDebugCycle == 0)
        return;
    const AffineTransformMapper mapper = viewport->GetMapper();
    const AffineTransformMapper::Matrix& m = mapper.forward;
    double x = 0.0, y = 0.0;
    mapper.inverse.Map(double(mMouseGui.pos.x), double(mMouseGui.pos.y), &x, &y);
    painter->save();
    engine->DrawDebugOverlay(painter, QTransform(m.m11, m.m12, m.m21, m.m22, m.dx, m.dy),
                             mapper.GetHorizontalScale(), x, y, fluid->mDebugCycle);
    painter->restore();
}

void GLWidget::RenderCursor(QPainter* painter, QPaintEvent* event)
{
    if (!mpUpdateTimer || !mpUpdateTimer->isActive() || !mPointerInside)
        return;
    Viewport* viewport = GetViewport();
    ToolManager* tools = mpPainter ? mpPainter->GetToolManager() : nullptr;
    if (!viewport || !tools)
        return;
    // The cursor's own repaint: it holds the area asked for the cursor, which is still the cursor it was
    // asked for (no tool, size or place changed since).
    const bool own = !mAskedCursorRect.isEmpty() && event->rect().contains(mAskedCursorRect) &&
                     tools->GetCursorBoundingBox(mSimulatedCursorPos.x, mSimulatedCursorPos.y,
                                                 viewport->GetMapper()) == mAskedCursorBox;
    BoundingBox<int> box;
    {
        // The brush takes only leaf locks while it draws.
        QMutexLocker lock(&viewport->GetMutex().mutex);
        box = tools->DrawCursor(painter, mSimulatedCursorPos.x, mSimulatedCursorPos.y, viewport->GetMapper(),
                                viewport->GetRenderImage(), viewport->GetBackgroundColorA());
    }
    if (box.IsEmpty())
        return;
    box = BoundingBox<int>(box.x0 - 2, box.y0 - 2, box.x1 + 2, box.y1 + 2)
              .Intersected(BoundingBox<int>(0, 0, width() - 1, height() - 1));
    if (box.IsEmpty())
        return;
    const QRect qbox(QPoint(box.x0, box.y0), QPoint(box.x1, box.y1));
    // Only the cursor's own repaint that cuts it shows a missed cursor update: the area it asked for
    // holds less than it draws, and every step would show it cut. A repaint of another area may cut it
    // too, and the next step's own repaint draws it whole.
    if (own && !event->rect().contains(qbox)) {
        std::ostringstream text;
        text << "ASSERT FAILED! event->rect(): (" << event->rect().x() << "," << event->rect().y() << " "
             << event->rect().width() << "x" << event->rect().height() << ") cursor bbox:" << box;
        print_dbg_line(__FILE__, __LINE__, text.str());
    }
    mCursorBox.Add(box);
}

void GLWidget::UpdateCursor()
{
    if (!mCoreInitialized || !mpPainter)
        return;
    ToolManager* tools = mpPainter->GetToolManager();
    Viewport* viewport = GetViewport();
    if (!tools || !viewport)
        return;
    const bool resizing = tools->mResizingBrush.load();
    int c = CursorId::BASIC;
    bool outline = tools->mShowCursor.load();
    const int tool = int(tools->mSelectedToolId);
    if (tool == ToolId::ERASER || tool == ToolId::SIMPLE) {
        c = CursorId::TRANSPARENT;
        outline = true;
    } else if (tool == ToolId::VORLE) {
        c = CursorId::BRUSH;
        // The path editor's edit modes show what a press at the pointer would do.
        if (mpPathEditor && tools->mEnabled.load()) {
            const int edit = mpPathEditor->GetCursorShape(mapFromGlobal(QCursor::pos()),
                                                          QGuiApplication::keyboardModifiers());
            if (edit >= 0) {
                c = edit;
                outline = false;
            }
        }
    } else if (tool == ToolId::TRANSFORM && PathEditorTakesInput()) {
        // On a vector layer the stroke's frame shows which handle a press would take.
        const int edit =
            mpPathEditor->GetCursorShape(mapFromGlobal(QCursor::pos()), QGuiApplication::keyboardModifiers());
        if (edit >= 0) {
            c = edit;
            outline = false;
        }
    } else if (tool == ToolId::FILL) {
        LayerManager* layers = mpPainter->GetLayerManager();
        // Without a current layer there is nothing to fill: the plain arrow.
        const bool visible = layers && layers->GetCurrentLayer() && layers->IsCurrentLayerVisible();
        c = visible ? CursorId::BUCKET : CursorId::BASIC;
        outline = false;
    } else if (tool >= ToolId::PICK_COLOR && tool <= ToolId::AQUARELLE_DRY) {
        c = resizing ? CursorId::BASIC : CursorId::TRANSPARENT;
        outline = true;
    }
    // On a corona layer the field editor says what a press at the pointer would do.
    if (CoronaEditorActive() && mPointerInside) {
        const QPoint at = mapFromGlobal(QCursor::pos());
        Mouse m = mMouseGui;
        m.pos = Coord2d<float>(float(at.x()), float(at.y()));
        c = mpCoronaEditor->GetCursorShape(m);
        outline = false;
    }
    // The user's switch over the outline.
    outline = outline && mShowDots;
    bool sign = false;
    if (!tools->mEnabled.load()) {
        LayerManager* layers = mpPainter->GetLayerManager();
        if (Layer* layer = layers ? layers->GetCurrentLayer() : nullptr) {
            const bool pixels = layer->GetType() == LayerType::BITMAP || layer->GetType() == LayerType::FLUID;
            sign = !layer->IsVisible() || layer->IsLocked();
            if (!layer->IsVisible())
                c = pixels ? CursorId::EYE_INVISIBLE : CursorId::EYE_INVISIBLE_ALT;
            else if (layer->IsLocked())
                c = pixels ? CursorId::LAYER_LOCKED : CursorId::LAYER_LOCKED_ALT;
        }
    }
    QTransform overlayTransform;
    if (CoronaEditorActive() || (mpCoronaEditor && mpCoronaEditor->IsCropMode())) {
        // A hidden or locked corona layer says why it does not paint, over the field editor's cursor.
        if (!sign)
            c = mpCoronaEditor->GetCursorShape(mMouseGui);
    } else
        OverlayCursor(&c, &outline, &overlayTransform);
    if (viewport->IsMoving() || mSpaceHeld) {
        c = DraggingLockedStencil() ? CursorId::LAYER_LOCKED : CursorId::MOVE;
        outline = false;
    } else if (mRotating) {
        c = CursorId::ROTATE;
        outline = false;
    }
    if (!mShowCursor && !resizing) {
        c = CursorId::TRANSPARENT;
        outline = false;
    }
    if (LayerManager* layers = mpPainter->GetLayerManager(); layers && layers->IsBusy())
        c = CursorId::WAIT;
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget())
        c = CursorId::DEFAULT;
    tools->mShowCursor.store(outline);
    ApplyCursor(c, overlayTransform);
}

void GLWidget::enterEvent(QEvent* event)
{
    QWidget::enterEvent(event);
    mPointerInside = true;
    UpdateCursor();
}

void GLWidget::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    mPointerInside = false;
    // A widget over the canvas (a sign, the tool bar) gets the arrow back; the upright scale cursors too.
    CursorManager::Instance().ApplyUnderMouse(CursorId::DEFAULT, nullptr, QTransform());
    // The outline left behind is erased by the next update step.
    Update();
}

// ---- the corona field editor ----------------------------------------------------------------------------

void GLWidget::CreateCoronaFieldEditor()
{
    if (mpCoronaEditor || !mpPainter)
        return;
    // The editor's curves use the program's one key store, which the corona archive saves.
    mpCoronaEditor = std::make_unique<CoronaFieldEditor>(mpPainter);
    std::weak_ptr<int> alive = mAlive;
    mpCoronaEditor->AddUpdateCallback(
        thread(),
        [this, alive] {
            if (!alive.expired())
                update();
        },
        false);
    mpPainter->SetCoronaFieldEditor(mpCoronaEditor.get());
    // The editor follows the current layer in this thread: a corona layer hands it its fields, any
    // other layer takes them away.
    if (LayerManager* layers = mpPainter->GetLayerManager())
        layers->AddCurrentLayerChangedCallback(
            thread(),
            [this, alive](int id) {
                if (!alive.expired())
                    BindCoronaFieldEditor(id);
            },
            true);
}

void GLWidget::BindCoronaFieldEditor(int layerId)
{
    if (!mpCoronaEditor || !mpPainter)
        return;
    LayerManager* layers = mpPainter->GetLayerManager();
    auto* corona = dynamic_cast<LayerCorona*>(layers ? layers->GetLayerById(layerId) : nullptr);
    CoronaFields* fields = corona ? corona->GetCoronaFields() : nullptr;
    if (mpCoronaEditor->GetCoronaFields() != fields) {
        mpCoronaEditor->SetCoronaFields(fields);
        // A corona layer made current shows its field handles at once, so that a user sees what to drag.
        if (fields)
            mpCoronaEditor->SetDragging(true);
    }
    update();
}

QPixmap GLWidget::CachedAnimationFrame() const
{
    AnimationManager& store = AnimationManager::Instance();
    return store.showCachedFrame.load() ? store.GetCachedCurrentFrame() : QPixmap();
}

bool GLWidget::CurrentLayerShown() const
{
    LayerManager* layers = mpPainter ? mpPainter->GetLayerManager() : nullptr;
    const Layer* layer = layers ? layers->GetCurrentLayer() : nullptr;
    return !layer || layer->IsVisible();
}

bool GLWidget::CoronaEditorActive() const
{
    return mpCoronaEditor && mpCoronaEditor->GetCoronaFields();
}
