#pragma once

#include "core/affine_transform.h"
#include "core/affine_transform_mapper.h"
#include "core/bounding_box.h"
#include "core/critical_error.h"
#include "core/dbg.h"
#include "core/delayed_events.h"
#include "core/named_mutex.h"
#include "model/brushes/tool_painter_interface.h"
#include "model/colors/gradient.h"
#include "model/colors/paint_color_source.h"
#include "model/colors/palette.h"
#include "model/mouse.h"
#include "model/painter_interface.h"
#include "model/tool.h"
#include "painter/events_buffer.h"
#include "painter/fader.h"
#include "painter/layer_list_model_interface.h"
#include "painter/new_brush_capture_interface.h"
#include "painter/painter_main_loop_lock.h"
#include "painter/painter_state_snapshot.h"
#include "painter/wacom_controller.h"
#include "view/mouse_recorder.h"

#include <QElapsedTimer>
#include <QImage>
#include <QWaitCondition>

#include <atomic>
#include <chrono>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

class Action;
class ActionBrushStrokeBitmap;
class ActionBrushStrokeCorona;
class ActionBrushStrokeFluid;
class BrushAquarelle;
class BrushAquarelleBlend;
class BrushAquarelleBlow;
class BrushAquarelleDry;
class BrushAquarelleEraser;
class BrushAquarellePaintInterface;
class BrushAquarelleSmudge;
class BrushAquarelleWet;
class BrushManagerAquarelle;
class BrushPickColorTriple;
class BrushCorona;
class BrushVorle;
class CoronaFieldEditorInterface;
class Canvas;
class EditorPath;
class ImageOneFrame;
class Layer;
class LayerFluid;
class QTimer;
class Viewport;
class StencilsManager;
class MouseRecorder;

// The painter's palette as the brushes read it: the current colour, or the strip along the stroke while
// the gradient is used. The strip comes from the painter's gradient.
class PainterColors : public Palette {
public:
    void SetCurrentColor(ColorA<unsigned char> color) { SetBasicColor(color); }
    // Applies at once (the painter's own thread), besides announcing the parameter.
    void SetGradientUsed(bool on);
    // The colours a stroke records: the strip while the gradient is used, else the current colour alone.
    std::vector<ColorA<unsigned char>> GetStrokeColors() const;
};

// Writes an artwork file (the native writer of the files side); the autosave calls it in the painter
// thread with the painter paused. Throws with a user text on failure.
using ArtworkWriter = std::function<void(const QString& path)>;

// The controller between the user interface and the document: it lives in its own thread with an event
// loop (PainterThread), owns the document, the tools, the fluid and the undo history, takes pointer input
// through its event buffer, runs the main loop every 33 ms, opens and finishes the stroke actions, and
// holds the GUI thread still while it changes what the user interface reads.
class Painter : public PainterQtInterface, public ToolPainterInterface {
    Q_OBJECT

public:
    explicit Painter(QObject* parent = nullptr);
    ~Painter() override;

    // ------------------------------------------------------------------------------ set-up
    // The canvas widget's first hand-over, run in the painter thread: GUI pause, the widget recorded,
    // the core set up at 10 x 10 and the default artwork. A failure of the core set-up is reported
    // ("Unable to initialize the application.") after the GUI pause is released; returns false then.
    bool InitializeCore(CanvasWidgetInterface* widget);
    // Builds the whole core once; throws on failure (nothing announced then).
    void SetupPainterCore(int width, int height);
    // The default artwork: 2000 x 1500 with one opaque white fluid layer.
    void SetupNewArtwork();
    bool SetupNewArtwork(float width, float height, std::function<void()> loader, bool keepLayers) override;
    // Engine switches run in the painter thread (1 plain, 2 OpenCL, 3 SIMD+OpenMP, 4 OpenGL); a kind
    // that cannot be built falls back to the plain engine with a warning. The names are those of the
    // "-fluid-engine" switch: "cpp", "opencl", "opengl", "simdmp"; an unknown name is ignored.
    void SwitchEngine(int engineType);
    void SwitchEngine(const QString& name);
    int GetEngineType() const;
    bool IsCoreInitialized() const { return mCoreInitialized.load(); }
    bool IsArtworkInitialized() override { return mArtworkInitialized.load(); }
    bool IsArtworkReady() override { return mArtworkInitialized.load(); }

    // ------------------------------------------------------------------------------ getters
    Canvas* GetCanvas() override;
    LayerManager* GetLayerManager() override { return mLayerManager.get(); }
    Fluid* GetFluid() override { return mFluid.get(); }
    ToolManager* GetToolManager() override;
    BrushManagerAquarelle* GetBrushManager() { return mToolManager.get(); }
    // GUI thread: the tool the current layer's kind lets act in place of the one wanted (a vector layer
    // takes the Vorle brush only, a corona layer the corona brush only, and those two paint nowhere
    // else), as the layer switches last made it.
    ToolId::Enum ToolTakenByCurrentLayer(ToolId::Enum wanted) const;
    Actions* GetActions() override { return mActions; }
    Mouse* GetMouse() override { return &mMouse; }
    Viewport* GetViewport() override { return mViewport.get(); }
    CanvasWidgetInterface* GetCanvasWidget() override { return mCanvasWidget; }
    void SetCanvasWidget(CanvasWidgetInterface* widget) { mCanvasWidget = widget; }
    // The canvas widget owns the stencils; the painter only reaches them while they live. Any thread.
    std::shared_ptr<StencilsManager> GetStencilsManager();
    std::shared_ptr<StencilsManagerInterface> GetStencilsManagerInterface() override;
    void SetStencilsManager(const std::shared_ptr<StencilsManager>& stencils);
    PaintColorSource* GetPalette() override { return &mColors; }
    PainterColors& GetColors() { return mColors; }
    Palette* GetColorsPalette() override { return &mColors; }
    // The gradient that painting takes its colours from; setting it fills the palette's strip.
    const Gradient* GetGradient() override { return &mGradient; }
    void SetGradient(const Gradient& gradient) override;
    Statistics& GetStatistics() { return mStatistics; }
    EventsBuffer& GetEventsBuffer() { return mEventsBuffer; }
    QThread* GetThread() const override { return thread(); }
    BrushPickColorTriple* GetBrushPickColorTriple() { return mPickColor.get(); }
    BrushAquarelleSmudge* GetBrushAquarelleSmudge() override { return mSmudge.get(); }
    BrushSimple* GetBrushSimple() override;
    BrushEraser* GetBrushEraser() override;
    // The paint kinds, watercolour first (7 entries, null before the set-up).
    BrushAquarellePaintInterface* GetBrushAquarellePaint(ToolId::Enum id) override;
    BrushAquarellePaintInterface* GetBrushAquarellePaintWatercolor()
    {
        return GetBrushAquarellePaint(ToolId::AQUARELLE_PAINT_WATERCOLOR);
    }
    BrushAquarelleEraser* GetBrushAquarelleEraser() override { return mEraser.get(); }
    // The brush of vector layers; null before the set-up.
    BrushVorle* GetBrushVorle() override { return mBrushVorle.get(); }
    BrushCorona* GetBrushCorona() override { return mBrushCorona.get(); }
    // Updates the last pass asked of the corona brush for a counted render, after its own brush update.
    int GetCoronaUpdatesLastPass() const { return mCoronaUpdatesLastPass.load(); }
    // The canvas widget's corona field editor (null: none); the painter binds it at a new artwork.
    void SetCoronaFieldEditor(CoronaFieldEditorInterface* editor);
    CoronaFieldEditorInterface* GetCoronaFieldEditor() override { return mCoronaFieldEditor; }
    // Renders what changed in every editable layer's strokes (painter thread; the main loop calls it).
    void RenderPendingEditableLayers();
    // Renders the vector layer of that id again at the HiRes or the normal setting (painter thread); false
    // when no vector layer has the id.
    bool RenderVectorLayer(int id, bool hiRes, int polygonDetail = 0);
    BrushAquarelleBlend* GetBrushAquarelleBlend() override { return mBlend.get(); }
    BrushAquarelleBlow* GetBrushAquarelleBlow() { return mBlow.get(); }
    BrushAquarelleWet* GetBrushAquarelleWet() { return mWet.get(); }
    BrushAquarelleDry* GetBrushAquarelleDry() { return mDry.get(); }
    // Every aquarelle brush the set-up made (smudge, paints, eraser, blend, blow, wet, dry).
    std::vector<BrushAquarelle*> GetAquarelleBrushes() const;
    // The view mapping (canvas to view) handed to the tools: the viewport's once it has a view size,
    // before that the identity.
    AffineTransformMapper GetViewMapper() const;

    // ------------------------------------------------------------------------------ entering the thread
    void ExecuteInPainterThread(const std::function<void()>& function, const char* name) override;
    void QueueBeforeMainLoop(const std::function<void()>& function, bool allowNow) override;
    // Hands an input record to the main loop (posted to the painter thread) and cuts a running fluid
    // step short.
    void PushToEventsBuffer(const EventsBuffer::Event& event);
    void PushToEventsBuffer(int type, const std::function<void()>& function) override;

    // ------------------------------------------------------------------------------ pauses
    void Pause() override;
    void Resume() override;
    void GuiPause() override;
    void GuiResume() override;
    // Hands the function to the GUI thread parked by this thread's GUI pause and waits for it; a
    // current-layer switch it made is followed (the fluid, the tools' images) before it returns.
    void RunInParkedGui(const std::function<void()>& function) override;
    // The GUI side of the GUI pause: parks the calling (GUI) thread while a park is requested. The
    // canvas widget connects GuiPauseSignal to it with a queued connection (CreateGuiParkReceiver).
    void ParkGuiThread();
    // A receiver living in the calling (GUI) thread, owned by the caller, whose slot parks the thread.
    QObject* CreateGuiParkReceiver();
    int GetPauseCount() const { return mPauseCount.load(); }
    int GetGuiPauseCount();

    void SetRecordingBlocked(bool block) override { ActionsCreateNewActions(!block); }
    bool IsRecordingBlocked() override { return ActionsBlocked(); }
    void ChangeCanDrawCounter(bool allow) override;
    bool CanDraw() override { return mDrawingBlockCount.load() == 0; }

    // ------------------------------------------------------------------------------ main loop
    // One tick of the 33 ms timer (painter thread).
    void Update();
    // A change of the current layer is being followed (its dry of the layer left included); any thread.
    bool IsLayerSwitchPending() const { return mPendingLayerSwitches.load() > 0; }
    // One pass.
    void MainLoop();
    // The event drain of a pass; true when a blocking record ran.
    bool ProcessEvents(bool drainAll, std::uint32_t lastId, bool* lastIdReached);
    // True while a tool choice at the front of the records waits for the stroke being drawn to reach
    // the pointer (ending it there first when the button is still held, once the move just taken,
    // justStepped, is drawn).
    bool HoldToolChoice(bool justStepped);
    // The application step, once per iteration of a pass.
    virtual void MainLoop_AppSpecific(bool finalPass) = 0;
    // An iteration's work after its draining step: the replay step (when asked), the application step
    // and the stroke ends.
    void RunIteration(bool reachedLast, bool replay);
    // Whether the drawing brush moves on with no new input (a smoothed point catching up, a tail).
    bool BrushWantsPassWithoutInput() const;
    bool BrushFinishingRelease() const;
    // Runs the tablet records, tool switches and hover moves queued up to lastId ahead of a press; true
    // when a press of a brush stroke not begun yet is next.
    bool TakeRecordsBeforeQueuedPress(std::uint32_t lastId);
    void StartPeriodicUpdate();
    void StopPeriodicUpdate();
    bool HasUpdateTimer() const { return mHasTimer.load(); }
    bool IsUpdateTimerActive() const { return mTimerActive.load(); }
    void PauseMainLoop() { Pause(); }
    // A pointer to the lock the main loop holds for a whole pass.
    NamedMutex& GetMainLoopMutex() { return mMainLoopMutex; }
    // A hold count on the fluid step: while above 0 the application step leaves the fluid alone.
    std::atomic<int> mFluidHoldCount{0};

    // ------------------------------------------------------------------------------ pointer input
    void mousePressEvent(const Mouse& mouse);
    void mousePressEvent();
    // The release of a stroke at position; a stroke still on its way there ends at it, unless the input
    // carries on after the release (a finger's last moves, which the canvas adds behind it).
    void mouseReleaseEvent(const Coord2d<float>& position, Mouse::EButton button, bool carriesOn = false);
    void mouseReleaseEvent();
    void UpdateMouse(const Coord2d<float>& position, Mouse::TimePoint time);
    // Pushes the records the canvas widget pushes for one pointer sample (painter thread or not).
    void PushMouseMove(Coord2d<float> position);
    void PushMousePress(const Mouse& mouse);
    void PushMouseRelease(Coord2d<float> position, Mouse::EButton button);
    // Touch strokes: the fluid around a touch press is kept (radius in canvas pixels), so that a stroke
    // a second finger gives up can be undone with CancelStroke (after the tool manager ended it).
    void SaveFluidAroundTouch(float x, float y, float radius);
    void CancelStroke();

    // ------------------------------------------------------------------------------ view and switches
    // Zoom and pan act on the viewport in the caller's thread (the viewport queues the change).
    void ZoomIn();
    void ZoomOut();
    void Zoom100();
    void StartMovingViewport();
    void EndMovingViewport();
    // The rotate hold: while on, the canvas widget turns a left-button drag into a rotation.
    void StartRotatingViewport();
    void EndRotatingViewport();
    virtual bool IsMovingViewport() { return mMovingViewport.load() != 0; }
    // Plain <-> OpenGL (a kind that cannot be made falls back to plain); runs in the painter thread.
    void SwitchEngineType();
    void SwitchEngineToCpp() { SwitchEngine(1); }
    void SwitchEngineToOpenCL() { SwitchEngine(2); }
    void SwitchEngineToSimdMP() { SwitchEngine(3); }
    void SwitchEngineToOpenGL() { SwitchEngine(4); }
    void SwitchRepaintingWholeCanvas();
    void SetSavedState(bool saved);
    void PreferencesChanged() override;
    void SetIsDrawingBrushIcon(bool enabled) override;
    // Refuses factors that are not positive numbers.
    void SetSampleFactor(float factor);
    // The change itself, in the painter thread: the canvas, the first corona layer (its fields scaled
    // to its new size) and the corona brush take the factor, and the layer renders again. A document
    // just read from a file (`fromFile`) takes the factor as saved: its corona layers already hold it
    // and their pictures, so nothing is scaled or rendered.
    void SetSampleFactor_Process(float factor, bool fromFile) override;
    // Empties the current layer in the painter thread (recorded for undo); a locked or hidden layer stays.
    // The selection is the one held when asked, not the one the painter holds when the job runs.
    virtual void ClearCurrentLayer();
    // The same inside a mask taken by the caller (null: the whole layer).
    void ClearCurrentLayerInside(const QImage& selection);
    void ClearCurrentLayer_Process(const QImage& selection);

    // ------------------------------------------------------------------------------ recording and replay
    // Toggles recording the pointer state once per main-loop iteration; the toggle that stops it
    // writes the file. Runs in the painter thread.
    void RecordMouse(const QString& fileName);
    void RecordMouse();
    // Replays a recording as input records, passes back to back; ReplayMouseFinished at the end. A
    // recording of another canvas size sets up a new artwork of that size first. A bad file is
    // reported with a warning and finishes at once.
    void ReplayMouse(const QString& fileName);
    void ReplayMouse();
    void RecordMouse_Process(const QString& fileName);
    void ReplayMouse_Process(const QString& fileName);
    bool IsReplayingMouse() const;
    bool IsRecordingMouse() const;
    MouseRecorder* GetMouseRecorder() { return mMouseRecorder.get(); }

    // ------------------------------------------------------------------------------ strokes and undo
    void FinishDrawing() override;
    // Draws the pointer input queued so far, and lets the brush catch up with the pointer, so that a
    // stroke ended from outside (a layer command, Undo, Esc, the resize key) is drawn as far as the user
    // took it; a stroke queued whole or in part before the painter began it is drawn too. Input records
    // only: the work queued for the next pass (an undo, a panel's command) waits
    // for it, after the stroke's end. Not inside an iteration of a pass, nor in a pause.
    void DrawQueuedStrokeInput();
    void FinishPendingStrokeAction();
    void FinishActionBrushStrokeFluid();
    void FinishActionBrushStrokeBitmap();
    // True when the history's current entry is a fluid step of the current layer and it grew without
    // failing (it then covers every cell that differs from the snapshot). A failure empties the history
    // and says so, unless quiet: the step then stays as it was (the growth is all or nothing).
    bool UpdatePreviousFluidAction(bool quiet = false);
    void UpdateOldSnapPix();
    void UpdateOldSnapPix(const BoundingBox<int>& box);
    bool HasPendingFluidAction() const { return mPendingFluidAction != nullptr; }
    bool HasPendingBitmapAction() const { return mPendingBitmapAction != nullptr; }
    bool HasPendingCoronaAction() const { return mPendingCoronaAction != nullptr; }
    void AddBitmapAction() override { AddBitmapAction(0); }
    void AddBitmapEffectAction(bool glow) override;
    // A whole-layer change of the current bitmap layer as one undo step (kind 1: the layer was cleared).
    void AddBitmapAction(int kind);
    // Runs a change of the bitmap layer `layerId` (current or not) and records it as one undo step of
    // that layer; false, and nothing run, when that layer is no bitmap layer. stepName (a StepName kind)
    // names the step in Undo and Redo; -1 names it as a stroke.
    bool RecordBitmapLayerChange(int layerId, const std::function<void()>& change, int stepName = -1);
    void ActionFluidEnd() override { ActionFluidEnd(0); }
    void ActionFluidEnd(int type, int stepName = -1);
    virtual void Undo();
    virtual void Redo();

    // ------------------------------------------------------------------------------ document
    void DryFluidToActiveLayer(bool fastDry) override;
    // As DryFluidToActiveLayer; with refreshUndoBase false a fast dry leaves the undo's before state as it
    // was, for a step that takes the dry along and must return to the paint as it was before it.
    void DryFluidToActiveLayer(bool fastDry, bool refreshUndoBase);
    // Loads the current layer into the fluid engine when a switch has not been followed yet (painter
    // thread). A switch made by a change handed to the GUI thread would otherwise be followed only by a
    // posted call, after the painter job that made it has gone on (an undo group's next step, say).
    void FollowCurrentLayerSwitch();
    void UpdateToolImages();
    void UpdateToolsEnabled();
    void SetSaved(bool saved) override;
    bool IsSaved() override { return mSaved.load(); }
    bool IsSavedNatively() const { return mSavedNatively.load(); }
    // The complete-save flag: stored in the native format since the last change; a change is signalled.
    void SetSavedNatively(bool saved)
    {
        if (mSavedNatively.exchange(saved) != saved)
            emit SavedStateChanged();
    }
    void SetCanDraw(bool canDraw);
    // After an undo or redo of a vector stroke's step: the Vorle brush takes up that stroke's settings.
    void HandStrokeToBrush(Action* action, bool undone);
    // After an undo or redo of a stroke step: LayerChanged for its layer, which a vector stroke's step
    // also makes current.
    void AnnounceStrokeLayer(Action* action);
    bool IsEnabledColorTracing() const { return mColorTracing.load(); }
    void SetEnabledColorTracing(bool on) { mColorTracing.store(on); }
    // The main window's hooks. One that is not installed runs nothing (the object hook gives null): the
    // main window installs the press hook alone, and a painter may run without a main window.
    void SetHookGetObject(const std::function<QObject*()>& hook) { mHookGetObject = hook; }
    void SetHookGradient(const std::function<void(const Gradient&)>& hook) { mHookGradient = hook; }
    void SetHookPress(const std::function<void(const QColor&)>& hook) { mHookPress = hook; }
    void SetHookSelectCurrentLayer(const std::function<void()>& hook) { mHookSelectCurrentLayer = hook; }
    QObject* RunHookGetObject() { return mHookGetObject ? mHookGetObject() : nullptr; }
    void RunHookGradient(const Gradient& gradient)
    {
        if (mHookGradient)
            mHookGradient(gradient);
    }
    void RunHookPress(const QColor& color)
    {
        if (mHookPress)
            mHookPress(color);
    }
    void RunHookSelectCurrentLayer()
    {
        if (mHookSelectCurrentLayer)
            mHookSelectCurrentLayer();
    }
    // Runs the first stored hook (the one without argument that returns the panel object).
    void RunStoredCallback() { RunHookGetObject(); }
    void EmitColorClicked(const QColor& color) override { emit ColorClicked(color); }
    void SetCurrentColor(const QColor& color) override;
    // Stores a colour the colour panels chose: they show it already, so nothing is announced back (an
    // announcement queued behind a later choice would bring the earlier colour back for a moment).
    void StoreCurrentColor(const QColor& color);

    // ------------------------------------------------------------------------------ colour panel
    // Called (in the thread of the pick) with every colour SetCurrentColor stores, so that the colour
    // panel shows what the pick tool took; any thread may install or clear it.
    void SetColorPickedHandler(const std::function<void(const QColor&)>& handler);
    bool IsWaterShown() override;
    void SetWaterShown(bool on) override;
    void OnAboutToQuit();

    // ------------------------------------------------------------------------------ tool binding
    // The brush panel's new-brush capture (borrowed; null: none, which counts as inactive).
    void SetNewBrushCapture(NewBrushCaptureInterface* capture) { mNewBrushIcon = capture; }
    NewBrushCaptureInterface* GetNewBrushCapture() const { return mNewBrushIcon; }
    bool IsNewBrushCaptureActive() const { return mNewBrushIcon && mNewBrushIcon->IsActive(); }
    // Switches the capture and re-targets the tools; painter thread (SetIsDrawingBrushIcon queues it).
    void SetIsDrawingBrushIcon_Process(bool enabled);
    // The painter's own frame for the frame-by-frame brushes; nothing makes one yet, so it stays null.
    ImageOneFrame* GetTargetImage() const { return mTargetImage.get(); }
    Fader* GetFader() const { return mFader.get(); }
    // The layer panel's model (borrowed; null: none): a new artwork's layer rebuild is one reset of it.
    void SetLayersModel(LayerListModelInterface* model) { mLayersModel = model; }
    LayerListModelInterface* GetLayersModel() const { return mLayersModel; }
    WacomController* GetWacomController() const { return mWacomController.get(); }

    // ------------------------------------------------------------------------------ editable layers
    // Marks every editable layer with a stroke for a new rendering and opens the processing display
    // when there is one; ProcessingFinish follows once all marked layers have rendered (at once when
    // none was marked). Runs in the painter thread.
    void RepaintAllEditableLayers();
    // Hooks of a per-stroke repaint; they have no effect in the painter.
    virtual void RepaintEditorVorleStroke(bool highQuality = true, EditorPath* path = nullptr,
                                          int layerId = -1);
    void ReinitStrings();
    void SwitchDrawStrings();
    bool IsWaitingForEditableRepaint() const { return mEditableRepaintPending; }

    // ------------------------------------------------------------------------------ small queries
    // A brush is drawing, or input records wait.
    bool IsBusy() const;
    bool IsCoronaRefinementEnabled() const { return mCoronaRefinement.load() != 0; }
    void SetCoronaRefinementEnabled(bool on) { mCoronaRefinement.store(on ? 1 : 0); }
    // The canvas widget's own pointer state (borrowed).
    Mouse* GetGuiMouse() override { return mWidgetMouse; }
    Mouse* GetWidgetMouse() const { return mWidgetMouse; }
    void SetWidgetMouse(Mouse* mouse) { mWidgetMouse = mouse; }
    // The process-wide scratch images (shared by every painter); the outer one is the plain one while no
    // bordered image exists.
    QImage* GetScratchImage() { return ScratchImagePair::Instance().GetInnerImage(); }
    QImage* GetScratchOuterImage() { return ScratchImagePair::Instance().GetOuterImage(); }
    // Duration of the last pause of the main loop (from the pause to its resume).
    qint64 GetLastPauseNanoseconds() const { return mPauseNanoseconds.load(); }

    // ------------------------------------------------------------------------------ autosave
    // The artwork writer (the native format); until one is installed autosave reports a failure.
    void SetArtworkWriter(const ArtworkWriter& writer) { mArtworkWriter = writer; }
    bool HasArtworkWriter() const { return bool(mArtworkWriter); }
    // Stores the live wet paint into the current fluid layer (the painting does not change) and writes
    // the artwork to path through a temporary file in the same folder renamed over it; painter thread.
    // Throws with a user text on failure; the old file stays as it was.
    void SaveArtworkSafely(const QString& path);

    // ------------------------------------------------------------------------------ statistics
    // The table of timings the destructor prints below its "Painter Statistics:" line (while
    // Dbg::engine_statistics is set), one row a name.
    void PrintStatistics(std::ostream& os) const;
    std::int64_t GetPassCount() const { return mPassCount.load(); }

public slots:
    // The colour panel wrote the palette's basic colour: the paint engines take it up at their next dab.
    void OnPaletteChanged();
    // The tool options report changed brush parameters here; the brushes take them up themselves.
    void OnParametersChanged() {}

    // ------------------------------------------------------------------------------ selection
    // The selection strokes paint into: an 8-bit grey mask of the canvas size, 255 where selected; a
    // null image when nothing is selected. Any thread; the painter keeps a shared copy.
    void SetSelectionMask(const QImage& mask);
    bool HasSelectionMask() const;
    // The mask as last set (a shared copy; null: nothing selected). Any thread.
    QImage GetSelectionMask() const;
    // Puts back what the running stroke changed outside the selection (painter thread).
    void ClipStrokeToSelection();

protected:
    // The tools' re-targeting at a fader toggle: the binding of UpdateToolImages, then a full redraw.
    void OnFaderToggled();
    // Emits ProcessingFinish once no editable layer waits for its rendering any more.
    void CheckEditableRepaintFinished();
    // Both set-up halves.
    void SetupPainterCore_Brushes();
    void RunPhase(const char* file, const char* function, const char* label, const std::function<void()>& f);
    void SetupNewArtwork_Impl(float width, float height, const std::function<void()>& loader,
                              bool keepLayers);
    bool ToolPress();
    void ResetPaintToolsForNewArtwork();
    void ApplyEngineSetting();
    bool SetEngineTypeNow(int engineType, bool copyState);
    void AllocateFluidSnapshot();
    bool IsBrushDrawing() const;
    int CurrentLayerType() const;
    void DeletePendingActions();
    void ExtendPendingBitmapAction();
    // Finishes and records the pending fluid action, then refreshes the snapshot over refresh.
    void RecordPendingFluidAction(const BoundingBox<int>& refresh);
    // Opens the stroke action of a press that started a stroke on a bitmap, corona or fluid layer.
    void OpenStrokeAction(Layer* layer);
    // The pending record of a corona stroke, with the layer's picture as the press finds it.
    void OpenCoronaStrokeAction(int layerId);
    // Records the pending corona stroke with the picture it left.
    void FinishActionBrushStrokeCorona();
    void CreateActions();
    void DestroyActions();
    void ActionsCreateNewActions(bool enable);
    bool ActionsBlocked() const;
    void ClearActions();
    // Hands the pages the allocator keeps of freed blocks back to the system.
    void GiveBackFreedMemory();
    // A stroke's data could not be copied into its undo step (memory): the history is emptied and the
    // user told; the stroke's paint stays.
    void DropHistoryAfterFailedFinish(const std::exception& error);
    // Hands a finished stroke step to the history (which owns it from then on). A stroke that painted
    // marks the artwork changed even when its step is not kept (lost by Finish, or recording blocked).
    void KeepStrokeStep(Action* action, bool lost);
    // Finishes a pending stroke record and hands it to the history; one whose Finish fails (memory) is
    // dropped with the history, the user told. pending is empty after it.
    template <class Record> void KeepPendingStroke(Record*& pending);
    // Tells the history whether a stroke step still open has painted (Actions::SetChangePending): the
    // artwork counts as changed from the pass its paint lands on the layer, not only once the step is
    // recorded. Called wherever a pending step grows, is recorded or goes.
    void FollowPendingSteps();
    void MainLoopReplayMouse();
    AffineTransform CurrentViewTransform() const;
    // Records a phase's milliseconds under its name ("_d" appended while a brush draws, when asked).
    void TimeStat(const char* name, std::chrono::steady_clock::time_point start, bool markDrawing = true);

    // What the next wet stroke on the open artwork may take at its peak (ArtworkMemory::StrokeBytes):
    // the undo history keeps that much free beside its floor. Set at each set-up and engine switch.
    std::atomic<std::uint64_t> mStrokeMemoryNeed{0};
    void UpdateStrokeMemoryNeed();

    // Document members, created by the set-up; destroyed in reverse order.
    Actions* mActions = nullptr;
    std::unique_ptr<Canvas> mCanvas;
    std::unique_ptr<Viewport> mViewport;
    std::unique_ptr<LayerManager> mLayerManager;
    std::unique_ptr<Fluid> mFluid;
    std::unique_ptr<BrushManagerAquarelle> mToolManager;
    std::unique_ptr<BrushPickColorTriple> mPickColor;
    std::unique_ptr<BrushAquarelleSmudge> mSmudge;
    std::vector<std::unique_ptr<BrushAquarellePaintInterface>> mPaints;
    std::unique_ptr<BrushAquarelleEraser> mEraser;
    std::unique_ptr<BrushAquarelleBlend> mBlend;
    std::unique_ptr<BrushAquarelleBlow> mBlow;
    std::unique_ptr<BrushAquarelleWet> mWet;
    std::unique_ptr<BrushAquarelleDry> mDry;
    // Vector layers (painter_vector.cpp): their brush, and the tool to return to on leaving them.
    void SetupVectorTools();
    void SetupCoronaTools();
    void BindCoronaBrush(Layer* layer);
    // Painter thread, once per pass before the brush update: a field change renders the layer again.
    void RunCoronaStep();
    // Painter thread, after the brush update: more updates of a render the fields asked for, while the
    // pass that began at passStart has time for them.
    void RunMoreCoronaUpdates(std::chrono::steady_clock::time_point passStart);
    void DetachCoronaFieldEditor();
    void AttachCoronaFieldEditorToCurrentLayer();
    void OnCurrentLayerKindChanged(Layer* layer);
    std::unique_ptr<BrushVorle> mBrushVorle;
    std::unique_ptr<BrushCorona> mBrushCorona;
    CoronaFieldEditorInterface* mCoronaFieldEditor = nullptr;
    std::atomic<int> mCoronaUpdatesLastPass{0};
    // GUI thread: the tool switch of a layer change runs there.
    ToolId::Enum mToolBeforeVectorLayer = ToolId::AQUARELLE_PAINT_WATERCOLOR;
    // GUI thread: the only tool the current layer takes (VORLE, CORONA), NONE for the other kinds.
    ToolId::Enum mCurrentLayerOwnTool = ToolId::NONE;
    // Expires with the painter; the switches posted to the GUI thread test it.
    std::shared_ptr<int> mSelectionAlive = std::make_shared<int>(0);

    PainterColors mColors;
    Gradient mGradient{QColor(0, 0, 0, 0)};
    // Whether the last pass was drawing: a new stroke restarts the palette's time.
    bool mPaletteStrokeRunning = false;
    // The OpenGL engine's failure was shown to the user.
    std::atomic<bool> mOpenGLFailureShown{false};
    Mouse mMouse;
    std::deque<Mouse::Sample> mRecentSamples;
    int mRecentSamplesLimit = 3;
    CanvasWidgetInterface* mCanvasWidget = nullptr;
    std::weak_ptr<StencilsManager> mStencils;
    mutable NamedMutex mStencilsMutex{"Painter_stencils_mutex"};

    ActionBrushStrokeBitmap* mPendingBitmapAction = nullptr;
    ActionBrushStrokeFluid* mPendingFluidAction = nullptr;
    ActionBrushStrokeCorona* mPendingCoronaAction = nullptr;
    // The copy SaveFluidAroundTouch took; defined in painter_touch.cpp.
    struct TouchFluidCopy;
    struct TouchFluidCopyDeleter {
        void operator()(TouchFluidCopy* copy) const;
    };
    std::unique_ptr<TouchFluidCopy, TouchFluidCopyDeleter> mTouchFluidCopy;

    // Flags read across threads.
    std::atomic<bool> mCoreInitialized{false};
    std::atomic<bool> mArtworkInitialized{false};
    std::atomic<bool> mSaved{true};
    std::atomic<bool> mSavedNatively{true};
    std::atomic<bool> mColorTracing{false};
    std::atomic<int> mDrawingBlockCount{0};
    std::atomic<int> mPendingLayerSwitches{0};
    // Counts current-layer switches; the engine holds the current layer once mEngineLayerSerial (painter
    // thread) has caught up with it.
    std::atomic<int> mLayerSwitchSerial{0};
    int mEngineLayerSerial = -1;
    std::atomic<int> mMovingViewport{0};
    std::function<QObject*()> mHookGetObject;
    std::function<void(const Gradient&)> mHookGradient;
    std::function<void(const QColor&)> mHookPress;
    std::mutex mColorPickedMutex;
    std::function<void(const QColor&)> mColorPickedHandler;
    std::function<void()> mHookSelectCurrentLayer;
    std::atomic<int> mCoronaRefinement{1};
    Mouse* mWidgetMouse = nullptr;
    NewBrushCaptureInterface* mNewBrushIcon = nullptr;
    LayerListModelInterface* mLayersModel = nullptr;
    std::unique_ptr<ImageOneFrame> mTargetImage;
    std::unique_ptr<WacomController> mWacomController;
    std::unique_ptr<Fader> mFader;
    bool mEditableRepaintPending = false;

    // Main loop.
    QTimer* mUpdateTimer = nullptr;
    std::atomic<bool> mHasTimer{false};
    std::atomic<bool> mTimerActive{false};
    std::atomic<bool> mEndedByCriticalError{false};
    NamedMutex mMainLoopMutex{"MainLoopMutex", QMutex::Recursive};
    DelayedEvents mBeforeMainLoopEvents{"mBeforeMainLoopEvents"};
    EventsBuffer mEventsBuffer;
    float mFrameTimes[10] = {};
    int mFrameTimesCount = 0;
    int mFrameTimesIndex = 0;
    std::chrono::system_clock::time_point mLastFrameTime;
    bool mRepaintWholeCanvas = false;
    bool mNestedPass = false;
    // The pass is in its iterations (draining records and stepping), not in the work queued before them.
    bool mInIteration = false;
    // Steps a press has waited for the released stroke before it to end; bounded, so that a brush that
    // never says it is there cannot hold the press for ever.
    static constexpr int kPressHoldSteps = 200;
    int mPressHeldSteps = 0;
    // The same for another tool's choice (HoldToolChoice).
    int mToolChoiceHeldSteps = 0;
    // DrawQueuedStrokeInput is running.
    bool mDraining = false;
    // While work queued for the next pass runs: the events buffer's next id when the work was queued.
    // The input from that id on came after the command (a next flick, already on its way): the stroke
    // the command ends is the one before it. kNoId outside such work.
    std::uint32_t mInputAfterWork = EventsBuffer::kNoId;
    // Runs function as queued work, with the input handed over before it marked (mInputAfterWork).
    std::function<void()> BehindInputSoFar(const std::function<void()>& function);
    std::uint64_t mRecordsRun = 0;
    std::unique_ptr<MouseRecorder> mMouseRecorder;
    QString mMouseRecorderFileName = "mouse_recorder.dat";
    QElapsedTimer mMouseReplayTimer;
    Mouse mLastReplayed;
    bool mReleaseHeld = false;
    std::atomic<std::int64_t> mPassCount{0};
    NamedMutex mMainLoopEndMutex{"PainterMainLoopEnd_mutex", QMutex::NonRecursive};
    QWaitCondition mMainLoopEndCondition;

    // Pause protocols.
    std::atomic<int> mPauseCount{0};
    std::atomic<std::uint64_t> mPauseAcks{0};
    // Steady-clock nanoseconds when the waiting pause began (0: none is measured).
    std::atomic<std::int64_t> mPauseStartNs{0};
    std::atomic<qint64> mPauseNanoseconds{0};
    NamedMutex mPauseMutex{"Painter_pause_mutex", QMutex::NonRecursive};
    QWaitCondition mPauseCondition;
    int mGuiPauseCount = 0;
    // Counts the GUI pauses that have ended: a parked GUI thread leaves when its own pause ends, even
    // when the painter pauses it again before it has woken.
    unsigned mGuiPauseGeneration = 0;
    bool mParkPending = false;
    std::atomic<bool> mParkRequested{false};
    // Work handed to the parked GUI thread (RunInParkedGui); guarded by mGuiPauseMutex.
    struct GuiWorkItem {
        const std::function<void()>* function;
        std::exception_ptr error;
        bool done;
    };
    std::deque<GuiWorkItem*> mGuiWork;
    NamedMutex mGuiPauseMutex{"Painter_guipause_mutex", QMutex::NonRecursive};
    mutable NamedMutex mSelectionMaskMutex{"Painter_selection_mask_mutex", QMutex::NonRecursive};
    QImage mSelectionMask;
    QWaitCondition mGuiPauseCondition;

    Statistics mStatistics;
    ArtworkWriter mArtworkWriter;

    friend class PainterTestAccess;
};
