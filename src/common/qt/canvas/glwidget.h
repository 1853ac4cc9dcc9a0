#pragma once

#include "core/affine_transform.h"
#include "core/bounding_box.h"
#include "core/coord2d.h"
#include "core/named_mutex.h"
#include "input/touch_handler.h"
#include "model/mouse.h"
#include "painter/canvas_widget_interface.h"

#include <QBrush>
#include <QKeyEvent>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

class CanvasSigns;
class GuiNewBrushIcon;
class PointerSensitivity;
class QGestureEvent;
class Painter;
class PainterThread;
class Renderer;
class QTabletEvent;
class QTimer;
class QTouchEvent;
class QTransform;
class SelectionLayerFluidHelper;
class TabletController;
class ToolTurnGate;
class SelectionOverlay;
class StencilCanvas;
class TransformBehaviour;
class TransformOverlayInterface;
class Viewport;
class ViewportThread;
class VectorPathEditor;
class CoronaFieldEditor;

// The canvas view of the main window: a plain QWidget that shows the painter's view image, turns mouse,
// pen and touch input into the painter's pointer records, and draws the brush outline over the canvas.
// It owns the painter thread (which owns the painter) and the viewport thread.
//
// Lock order: mTransformOverlayMutex, then "ViewportMutex", then the canvas lock. The painter never takes
// mTransformOverlayMutex: its queries read atomics that the GUI thread keeps.
class GLWidget : public QWidget, public CanvasWidgetInterface {
    Q_OBJECT

public:
    explicit GLWidget(QWidget* parent = nullptr);
    ~GLWidget() override;

    // Stops the viewport thread, then the painter thread, and waits for both. GUI thread only; call
    // before destroying the widget. Afterwards the painter is gone and every handler returns at once.
    void StopPainterThread();

    Painter* GetPainter() const { return mpPainter; }
    GuiNewBrushIcon* GetNewBrushIcon() const { return mpNewBrushIcon; }
    // The holder of mouse input while a tool turn is on its way (tool_turn_gate.h); an overlay made later
    // puts it first among the filters again.
    ToolTurnGate* GetToolTurnGate() const { return mpToolTurnGate; }
    // The path editor of vector layers; null until the painter is up.
    VectorPathEditor* GetPathEditor() const { return mpPathEditor; }
    // Whether the path editor may take the pointer, the arrow keys, and Return and Esc for the values typed
    // into its frame now: a vector layer that is shown and not locked, the tools enabled, no new brush's
    // icon being drawn, and the Vorle brush the chosen tool (one held for a while by a key, the pen's eraser
    // end or a finger counts as the tool it gives back), or the transform tool in the editor's two
    // transform modes.
    bool PathEditorTakesInput() const;
    // Layer > Path Editor > Transform Stroke (Strings): on a vector layer the transform tool frames the
    // picked stroke (or its strings), as the T key does; on a locked or hidden one the status line says
    // why, and the tool and the editor's mode stay as they were.
    void ChooseStrokeFrame(int mode);
    // Esc with a stroke's frame up: the frame ends, and the tool and the editor's mode chosen before it
    // come back. False when no stroke's frame is up.
    bool EndStrokeFrame();
    // The field editor of the current corona layer (made with the painter core, handed to the painter).
    CoronaFieldEditor* GetCoronaFieldEditor() const { return mpCoronaEditor.get(); }
    // Shift and Control pressed or released while the corona field handles show: they choose what the
    // frame around several fields does. True when the editor took the key.
    bool OfferModifierKeyToFields(QKeyEvent* event, bool press);
    // Where the new-brush capture shows its white and black fill areas (view pixels).
    QRect GetCaptureWhiteArea() const { return mCaptureWhiteArea; }
    QRect GetCaptureBlackArea() const { return mCaptureBlackArea; }
    PainterThread* GetPainterThread() const { return mpPainterThread; }
    ViewportThread* GetViewportThread() const { return mpViewportThread; }
    Renderer* GetRenderer() const { return mpRenderer.get(); }
    // The painter's viewport, or null before the core exists.
    Viewport* GetViewport() const;
    bool IsCoreInitialized() const { return mCoreInitialized; }
    bool IsPainting() const { return mPainting; }
    // Whether the brush outline follows the pointer over the canvas.
    bool IsPointerInside() const { return mPointerInside; }
    const Mouse& GetMouseGui() const { return mMouseGui; }
    QTimer* GetUpdateTimer() const { return mpUpdateTimer; }
    CanvasSigns* GetSigns() const { return mpSigns; }
    // The id (CursorId) of the system cursor shown over the canvas.
    int GetCursorId() const { return mCursorId; }

    // Re-reads the tablet settings.
    void PreferencesChanged();
    void SetMultitouchEnabled(bool enabled);

    // The painter's end of the current drawing.
    void FinishDrawing();
    // A synthetic move at the cursor's current position.
    void SimulateMouseMove();
    // One move at the resting pointer while a stroke runs (at most one per rest).
    void SimulateRestingMove();
    // Chooses the system cursor and whether the brush outline is drawn.
    void UpdateCursor();
    void RequestFullUpdate();
    // Held keyboard actions: "move_canvas" pans with the left button, "rotate" turns the view with a
    // left drag about the view centre. Switching a mode off ends the pan it drove.
    void SetMoveCanvasMode(bool on);
    void SetRotateMode(bool on);
    bool IsRotateMode() const { return mRotating; }
    // The developer's text overlay: frame rates, engine, pointer and the pixels under it.
    void SetDebugInfoShown(bool on) { mDebugInfoShown = on; }
    void DrawDebugInfo(QPainter* painter);
    // One line of it (0: frame rates, 1: engine, pointer and pixels, 2: the plain engine's cell under
    // the pointer, empty elsewhere). Line 2 is read in the painter thread and shown one frame late.
    QString DebugInfoText(int line) const;
    // Asks the painter thread for a fresh line 2.
    void RefreshDebugFluidLine();

    // Touch: the recogniser of one-finger strokes, and whether a touch owns the pointer now: one on the
    // canvas, or a tablet's touch sequence begun that no widget has taken yet.
    const TouchHandler& GetTouchHandler() const { return mTouchHandler; }
    bool IsTouchActive() const;
    // Once a two-finger transform gesture has been seen, pinch gestures are left alone for the run.
    static bool HasSeenTwoFingerGesture() { return sTwoFingerGestureSeen; }

    // The on-canvas editors (glwidget_overlays.cpp). The transform overlay is the one open now (null when
    // none); a closed one is deleted. Kind 0 is the layer and picture overlay, 1 and 2 the selection
    // rectangle and ellipse overlays. Any thread; the work runs in the GUI thread, which first confirms
    // an overlay still open. `arriving`: the frame holds content coming from elsewhere (a paste from an
    // artwork of another size, an imported picture), whose handles may lie out of view; the view then goes
    // to the whole frame. A frame of what the canvas holds already (T, Ctrl+T) keeps the view.
    void OpenOverlay(const std::shared_ptr<TransformBehaviour>& behaviour, const AffineTransform& transform,
                     int kind = 0, bool arriving = false);
    TransformOverlayInterface* GetTransformOverlay() const;
    // Every road to an undo or a redo (the keys, the Edit menu, the tool bar, the Tools panel) asks here
    // first, in the GUI thread. A frame whose change is not in the history yet (a layer, a selected part,
    // a pasted piece or picture being placed, a selection shape waiting or still being drawn) is given
    // up, as Esc gives it up, and the history is not stepped: true. A frame under which painting goes on (a
    // stencil) records each change as a step of its own, so the step is the history's: false, as with no
    // frame open.
    bool TakeHistoryStepInFrame(bool undo);
    // The step an undo takes while such a frame is open (the one confirming it would make), or -1 when no
    // frame would take the step. HistoryFrameChanged tells when a frame or a selection shape comes or goes.
    int HistoryStepOfOpenFrame();
    // True while an open layer transform is cancelled to reopen on the new current layer.
    bool IsRetargetingLayerTransform() const { return mRetargeting; }
    SelectionOverlay* GetSelectionOverlay() const;
    // Cut, copy and paste of the selected part of the current layer; connected with the overlays.
    SelectionLayerFluidHelper* GetSelectionLayerFluidHelper() const { return mpSelectionClipboard.get(); }

    // CanvasWidgetInterface: answered from atomics, never under the overlay lock.
    bool IsTransformOverlayVisible() const override { return mOverlayVisible.load(); }
    bool IsStencilOverlayOpen() const override { return mOverlayIsStencil.load(); }
    void ClearPointerPressed() override;
    void ViewportMovingStarted() override;
    void ViewportMovingFinished() override;
    bool IsWaitingForPaintAfterResize() const override { return mViewportRenderPending.load() != 0; }
    void ClearStencils() override;
    // The stencils of the canvas (their manager, overlay and view); null until the painter is up.
    StencilCanvas* GetStencilCanvas() const { return mpStencils; }
    // Makes the stencil overlay the open overlay: an overlay of another kind is applied first.
    void InstallStencilOverlay(TransformOverlayInterface* overlay);
    bool IsMoveCanvasHeld() const { return mSpaceHeld; }
    // While a stencil overlay is open, touch updates reach the canvas's own recogniser only with this
    // on; the overlay turns it off for the time of each of its drags.
    void SetStencilTouchEnabled(bool on) { mStencilTouchEnabled = on; }
    bool IsStencilTouchEnabled() const { return mStencilTouchEnabled; }
    // The canvas's recogniser takes the running touch over at its next event (a touch that missed the
    // stencil of a deselected overlay paints).
    void HandTouchBack() { mTouchStartAtOnce = true; }
    // The key of "remove_opened_stencil" as text, shown by the stencil overlay's menu; the main window
    // sets it whenever the shortcuts are read.
    void SetRemoveStencilShortcut(const QString& text);
    const QString& GetRemoveStencilShortcut() const { return mRemoveStencilShortcut; }

    // A stencil path dropped on the canvas is taken only when it names a regular file inside the data
    // folder's stencil library; the canonical path, or empty when refused.
    static QString AcceptedStencilPath(const QString& path);

signals:
    void EventPressFromGlWidgetChanged(QKeyEvent event);
    void EventReleaseFromGlWidgetChanged(QKeyEvent event);
    void FpsChanged(float fps);
    void DrawRenderImage();
    void SwitchImageSource();
    void PointerPaintingSignal(QPointF position);
    void PaintingStarted();
    void PaintingFinished();
    void TransformOverlayReset();
    void HistoryFrameChanged();
    // The transform tool found nothing it can move on the current layer (locked, hidden, a corona
    // layer) and opened nothing.
    void LayerTransformRefused();
    // The vector path editor or one of its stroke frames changed.
    void PathEditorChanged();
    // The selection and transform overlays exist (once the painter core is ready).
    void OverlaysReady();
    void Resized(QSize size);
    // A stencil of the library was dropped at a canvas position, for the stencils to open it.
    void StencilDropped(QString path, QString hash, QPointF position);

public slots:
    // The transform tool: dries the fluid into the active layer (painter thread); a layer can be moved
    // only in a transform overlay, which the canvas does not have yet.
    void StartMovingLayer();
    // Places a picture file, or a picture from memory, on the canvas as a new layer (undoable). A
    // picture that cannot be taken is reported and leaves the document as it was.
    void ImportPicture(const QString& path);
    void ImportPicture(const QImage& image, const QString& name);
    void ImportPicture(const QImage& image);
    void StartPeriodicUpdate();
    void StopPeriodicUpdate();
    void ShowDotsSet(bool on);
    bool ShowDotsGet() const { return mShowDots; }
    TabletController* GetTabletControllerForTests() const { return mpTabletController.get(); }
    void ShowCursorSet(bool on);
    bool ShowCursorGet() const { return mShowCursor; }
    void UpdateFrameRatePainter(float fps) { mPainterFps = fps; }
    void UpdateFrameRateRenderer(float fps) { mRendererFps = fps; }
    void OnPainterCoreInitialized();
    void DialogProcessingCanceled();
    void OnScreenResized(int screen);
    void Update();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void tabletEvent(QTabletEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    virtual bool gestureEvent(QGestureEvent* event);
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void initializeGL();
    void SetUpOverlays();
    void PaintOverlays(QPainter* painter, QPaintEvent* event);
    // The open overlay's cursor and whether the tool outline stays; false when no overlay decides.
    bool OverlayCursor(int* cursorId, bool* outline, QTransform* cursorTransform = nullptr);
    // Sets the chosen cursor on the canvas, its overlays or a child under the pointer (glwidget_cursor.cpp).
    void ApplyCursor(int id, const QTransform& overlayTransform);
    // The fluid's diagnostic view over the canvas, when one is on.
    void DrawFluidDiagnostics(QPainter* painter, Viewport* viewport);
    // The new-brush capture's white and black fill areas, beside its canvas (view pixels).
    void PlaceCaptureFillAreas();
    QRect mCaptureWhiteArea;
    QRect mCaptureBlackArea;
    bool DraggingLockedStencil() const;
    // An open stencil that is neither held nor under the pointer leaves the cursor to the selection overlay.
    bool StencilAsideForSelection() const;
    // While an overlay takes the pointer, the pen comes as mouse events.
    bool OverlayTakesTablet() const;
    void OnToolSelectedForOverlays(int id);
    // While the transform tool is current, a change of the document under an open layer transform
    // cancels it (undo, redo, layer list, lock, clear, whole-layer wet or dry, water shown), and a new
    // current layer gets the transform in its place.
    void SetUpLayerTransformGuard();
    // The view goes to a frame just opened when part of it lies out of sight.
    void ShowWholeFrame(TransformOverlayInterface* overlay, Viewport* viewport);
    void CancelLayerTransform();
    // Lock Transparency set on the layer an open frame moves: the frame closes, its move dropped, and the
    // status line says why.
    void DropFrameOnLockedTransparency(int layerId);
    void RetargetLayerTransform(int layerId);
    void RenderCursor(QPainter* painter, QPaintEvent* event);
    void CountFrame();

    void PointerPressEvent(QMouseEvent* mouse, QTabletEvent* tablet, QTouchEvent* touch);
    void PointerMoveEvent(QMouseEvent* mouse, QTabletEvent* tablet, QTouchEvent* touch);
    void PointerReleaseEvent(QMouseEvent* mouse, QTabletEvent* tablet, QTouchEvent* touch);
    void FinishPointerEvent(QEvent::Type type, Coord2d<float> position, Mouse::EButton button,
                            bool send_release, bool reset_touch_gesture);
    void SetUpTouchHandler();
    // A selection is being drawn: touches go to it, not to the stencils.
    bool SelectionInProgress() const;
    // At the end of a touch or a gesture a deselected stencil overlay closes (after its delivery).
    void CloseStencilOverlayIfDeselected();
    void OnTouchStrokeCancelled(QTouchEvent* event);
    void PushTouchContinuation();
    Coord2d<float> ToCanvas(Coord2d<float> view_position) const;
    bool IsTouchBusy() const
    {
        return mTouchHandler.pressed || mTouchHandler.multiTouch || mTouchHandler.touchActive;
    }
    void StartMovingViewport();
    void EndMovingViewport();
    void PushRecord(int type, const std::function<void()>& painter_call);
    // The tool manager's "Resize Brush" mode (held key); the drag's size steps go to the painter.
    bool IsResizingBrush() const;
    void ChangeBrushSizeInPainter(float steps);
    // "Resize Brush" pressed or released; a press with the left button held turns the stroke into the
    // brush-size drag.
    void StartResizingBrush();
    void StopResizingBrush();
    void ApplyPressureInPainter(QEvent::Type type, float pressure);

    bool mGlInitialized = false;
    bool mStopped = false;
    bool mCoreInitialized = false;
    Painter* mpPainter = nullptr;
    // The new-brush capture (a child of this widget, handed to the painter).
    GuiNewBrushIcon* mpNewBrushIcon = nullptr;
    VectorPathEditor* mpPathEditor = nullptr;
    std::unique_ptr<CoronaFieldEditor> mpCoronaEditor;
    // True while the corona field editor owns the pointer action of the held button.
    bool mCoronaPress = false;
    // True while the vector path editor owns the pointer action of the held button.
    bool mPathEditorPress = false;
    // The last update step saw a cached animation frame shown: a switch repaints the whole widget.
    bool mShowedCachedFrame = false;
    // The last update step saw the view's guides on (its lock on guides): a switch repaints the whole widget.
    bool mShowedGuides = false;
    // Whether the corona fields' handles were shown: they reach past the paper, where no repaint of the
    // canvas's changes goes, so their coming and going repaints the whole widget.
    bool mShowedCoronaHandles = false;
    // The cached animation frame the last paint drew (its pixmap's cache key), 0 for the layers.
    qint64 mDrawnFrameKey = 0;
    // True while a left drag sizes the brush (from its press to its release).
    bool mResizeDrag = false;
    // "Resize Brush" is held, as the GUI thread saw its press and release; the tool manager's flag
    // follows in the painter thread.
    bool mResizeKeyHeld = false;
    bool mRetargeting = false;
    // Between a layer-list change's two notices (about to change, changed): a current-layer change then
    // starts no layer transform (SetUpLayerTransformGuard).
    bool mLayerListChanging = false;
    std::unique_ptr<PointerSensitivity> mpPointerSensitivity;
    void CreateCoronaFieldEditor();
    void BindCoronaFieldEditor(int layerId);
    // Whether the current layer is shown (true without one).
    bool CurrentLayerShown() const;
    bool CoronaEditorActive() const;
    // The cached frame the canvas shows instead of the layers; null when it shows the layers.
    QPixmap CachedAnimationFrame() const;
    PainterThread* mpPainterThread = nullptr;
    ViewportThread* mpViewportThread = nullptr;
    QTimer* mpUpdateTimer = nullptr;
    float mFrameIntervals[10] = {};
    int mFrameCount = 0;
    int mFrameIndex = 0;
    std::chrono::steady_clock::time_point mLastFrameTime;
    bool mPeriodicUpdateRequested = false;
    Mouse mMouseGui;
    Coord2d<float> mSimulatedCursorPos;
    QRectF mDirtyRect;
    BoundingBox<int> mCursorBox;
    // The cursor's own repaint, asked at each update step: the box the cursor said it covers and the
    // area asked for it. Other repaints (a child widget's area given back, a stroke's dirty area) may
    // cut the cursor; the next step's own repaint draws it whole.
    BoundingBox<int> mAskedCursorBox;
    QRect mAskedCursorRect;
    bool mPointerMoved = false;
    QPoint mWidgetPos;
    QPixmap mCheckerboardPixmap;
    std::unique_ptr<Renderer> mpRenderer;
    NamedMutex mTransformOverlayMutex;
    bool mShowDots = true;
    bool mShowCursor = true;
    bool mFullRepaintRequested = false;
    std::atomic<int> mViewportRenderPending{0};
    bool mMousePressed = false;
    bool mTabletPressed = false;
    bool mPainting = false;
    bool mStrokeReleased = false;
    bool mTabletViaMouse = true;
    TouchHandler mTouchHandler;
    // The next touch event starts a stroke at once (a stencil overlay handed the touch back).
    bool mTouchStartAtOnce = false;
    bool mStencilTouchEnabled = false;
    bool mTouchOnStencil = false;
    static bool sTwoFingerGestureSeen;
    QString mDebugFluidLine;
    int mTailMoves = 0;
    bool mFinishing = false;
    int mWheelDelta = 0;
    float mRotationDragOffset = 0.0f;
    bool mRotating = false;
    bool mSpaceHeld = false;
    float mPainterFps = 0.0f;
    float mRendererFps = 0.0f;
    bool mRestingMoveSent = false;
    // The brush outline is drawn only while the pointer is over the canvas.
    bool mPointerInside = false;
    int mCursorId = -1;
    CanvasSigns* mpSigns = nullptr;
    bool mDebugInfoShown = false;
    bool mMultitouchEnabled = true;
    // What the painter thread may ask about the open overlay.
    std::atomic<bool> mOverlayVisible{false};
    // The open overlay's own permission to paint under it: only the stencil overlay gives it.
    std::atomic<bool> mOverlayIsStencil{false};
    QObject* mpGuiParkReceiver = nullptr;
    QPointer<TransformOverlayInterface> mpTransformOverlay;
    QPointer<SelectionOverlay> mpSelectionOverlay;
    ToolTurnGate* mpToolTurnGate = nullptr;
    StencilCanvas* mpStencils = nullptr;
    std::unique_ptr<SelectionLayerFluidHelper> mpSelectionClipboard;
    std::unique_ptr<TabletController> mpTabletController;
    int mOverlayToolId = -1;
    QString mRemoveStencilShortcut;
    // Whether the transform tool is the chosen one, for the painter thread's layer read that opens its
    // overlay: shared, so that a read still queued outlives the widget.
    std::shared_ptr<std::atomic<bool>> mTransformToolChosen = std::make_shared<std::atomic<bool>>(false);
    // The tool the user chose, seen through a held tool; written in the painter thread, where the tool
    // manager's choice and its held tool change together.
    std::shared_ptr<std::atomic<int>> mChosenToolId = std::make_shared<std::atomic<int>>(0); // NONE
    // Expires when the widget dies or its painter stops; posted calls check it.
    std::shared_ptr<int> mAlive;
};

// After a failed start-up (GUI thread): ends the program with code 1 once the failure's message box is
// closed and an event loop runs that the exit can end.
void exit_once_messages_are_read();

class FluidEngine;
// The debug overlay's line of the plain engine's cell under canvas pixel (cx, cy) (border included);
// empty for another engine type or outside the grid. Painter thread.
QString fluid_cell_debug_text(FluidEngine* engine, int engineType, int cx, int cy);
