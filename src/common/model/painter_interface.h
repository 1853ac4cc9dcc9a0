#pragma once

#include "model/tool.h"

#include <QColor>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>

class Actions;
class BrushAquarelleBlend;
class BrushAquarelleEraser;
class BrushAquarellePaintInterface;
class BrushAquarelleSmudge;
class BrushCorona;
class BrushEraser;
class BrushSimple;
class BrushVorle;
class CanvasWidgetInterface;
class Canvas;
class CoronaFieldEditorInterface;
class Fluid;
class Gradient;
class LayerManager;
class Mouse;
class Palette;
class QThread;
class StencilsManagerInterface;
class ToolManager;
class Viewport;

// A size no canvas can have (canvas_size_usable: not finite, below half a pixel, a side above
// kMaxCanvasSide or a fluid grid above kMaxArrayLength), refused by SetupNewArtwork before anything of the
// document changed. Its what() is no user text: callers say it in their own words.
class canvas_size_refused : public std::runtime_error {
public:
    canvas_size_refused(float width, float height)
        : std::runtime_error("canvas size refused"), mWidth(width), mHeight(height)
    {
    }
    float Width() const { return mWidth; }
    float Height() const { return mHeight; }

private:
    float mWidth, mHeight;
};

// The painter's operations as the rest of the program calls them. The defaults describe a painter
// without that part (a test painter, or the document model alone).
class PainterInterface {
public:
    virtual ~PainterInterface() = default;

    // The document canvas (the brush-icon capture's canvas while that capture is active).
    virtual Canvas* GetCanvas() = 0;
    virtual LayerManager* GetLayerManager() { return nullptr; }
    virtual Fluid* GetFluid() { return nullptr; }
    virtual ToolManager* GetToolManager() { return nullptr; }
    virtual Actions* GetActions() { return nullptr; }
    virtual Mouse* GetMouse() { return nullptr; }
    virtual Viewport* GetViewport() { return nullptr; }
    // The brushes by kind, as the pen-pressure routing reaches them; null when the painter has none.
    virtual BrushSimple* GetBrushSimple() { return nullptr; }
    virtual BrushEraser* GetBrushEraser() { return nullptr; }
    virtual BrushVorle* GetBrushVorle() { return nullptr; }
    virtual BrushAquarellePaintInterface* GetBrushAquarellePaint(ToolId::Enum id)
    {
        (void)id;
        return nullptr;
    }
    virtual BrushAquarelleSmudge* GetBrushAquarelleSmudge() { return nullptr; }
    virtual BrushAquarelleEraser* GetBrushAquarelleEraser() { return nullptr; }
    virtual BrushAquarelleBlend* GetBrushAquarelleBlend() { return nullptr; }
    virtual BrushCorona* GetBrushCorona() { return nullptr; }
    // The painter's colours (the palette and gradient the colour panels show), as the artwork files
    // store and restore them; none without a painter.
    virtual Palette* GetColorsPalette() { return nullptr; }
    virtual void SetGradient(const Gradient& gradient) { (void)gradient; }
    // The document's sample factor as a file sets it; by default nothing.
    virtual void SetSampleFactor_Process(float factor, bool fromFile)
    {
        (void)factor;
        (void)fromFile;
    }
    virtual CanvasWidgetInterface* GetCanvasWidget() { return nullptr; }
    // The stencils of the document; none without a canvas widget.
    virtual std::shared_ptr<StencilsManagerInterface> GetStencilsManagerInterface() { return nullptr; }
    // The on-canvas corona field editor the canvas widget made; none without a widget.
    virtual CoronaFieldEditorInterface* GetCoronaFieldEditor() { return nullptr; }
    // The canvas widget's own pointer state; none without a widget.
    virtual Mouse* GetGuiMouse() { return nullptr; }

    // Runs the function in the painter thread; by default at once.
    virtual void ExecuteInPainterThread(const std::function<void()>& function, const char* name)
    {
        (void)name;
        function();
    }
    // New-brush capture: switches icon drawing on or off before the next main-loop pass; by default nothing.
    virtual void SetIsDrawingBrushIcon(bool enabled) { (void)enabled; }

    // Runs the function at the start of the next main-loop pass; by default at once.
    virtual void QueueBeforeMainLoop(const std::function<void()>& function, bool allowNow)
    {
        (void)allowNow;
        function();
    }

    // Dries the wet paint of the fluid engine into the active fluid layer; by default nothing.
    virtual void DryFluidToActiveLayer(bool) {}
    virtual bool IsArtworkInitialized() { return true; }
    // Replaces the document with an empty one of that size and runs the loader to fill it. True when the
    // document asked for was made and the loader ran to its end; false when a lack of memory left the
    // small default canvas in its place (the user was told). Throws canvas_size_refused, with the
    // document unchanged, for a size no canvas can have; what the loader throws reaches the caller.
    virtual bool SetupNewArtwork(float width, float height, std::function<void()> loader, bool keepLayers)
    {
        (void)width;
        (void)height;
        (void)keepLayers;
        loader();
        return true;
    }
    virtual void SetSaved(bool) {}
    virtual bool IsSaved() { return true; }
    virtual void AddBitmapAction() {}
    // The same for a filter of the Layer menu, named by it in Undo and Redo (glow: Glow, else Blur).
    virtual void AddBitmapEffectAction(bool glow) { (void)glow; }
    virtual void ActionFluidEnd() {}
    // Ends a stroke in progress; by default nothing.
    virtual void FinishDrawing() {}
    virtual void PreferencesChanged() {}

    // Pause and resume hold the main loop still from another thread; the GUI pause parks the GUI thread
    // while the painter thread changes what the user interface reads.
    virtual void Pause() {}
    virtual void Resume() {}
    virtual void GuiPause() {}
    virtual void GuiResume() {}
    // Runs the function in the GUI thread while the caller holds a GUI pause: the parked GUI thread runs
    // it and the caller waits; an exception comes back to the caller. Without a parked GUI thread (no
    // pause held, or the caller is the GUI thread) it runs at once in the caller's thread.
    virtual void RunInParkedGui(const std::function<void()>& function) { function(); }

    // The undo history's recording block: true adds one block (new actions are dropped), false lifts one.
    virtual void SetRecordingBlocked(bool block) { (void)block; }
    virtual bool IsRecordingBlocked() { return false; }

    // The drawing permission carried along with posted work; one count of blocks, drawing allowed at 0.
    // allow true lifts one block, false adds one. A block for a scope is `DrawingBlockScope`.
    virtual void ChangeCanDrawCounter(bool allow) { (void)allow; }
    virtual bool CanDraw() { return true; }
};

// One drawing block for a scope: added at construction, lifted at destruction (also when an exception
// leaves the scope), so that a block someone else holds outlasts it. No painter, no block.
class DrawingBlockScope {
public:
    explicit DrawingBlockScope(PainterInterface* painter) : mPainter(painter)
    {
        if (mPainter)
            mPainter->ChangeCanDrawCounter(false);
    }
    ~DrawingBlockScope()
    {
        if (mPainter)
            mPainter->ChangeCanDrawCounter(true);
    }
    DrawingBlockScope(const DrawingBlockScope&) = delete;
    DrawingBlockScope& operator=(const DrawingBlockScope&) = delete;

private:
    PainterInterface* mPainter;
};

// The GUI pause for a scope; used off the GUI thread.
class GUI_PauseResume_ScopedGuard {
public:
    explicit GUI_PauseResume_ScopedGuard(PainterInterface* painter);
    ~GUI_PauseResume_ScopedGuard();
    GUI_PauseResume_ScopedGuard(const GUI_PauseResume_ScopedGuard&) = delete;
    GUI_PauseResume_ScopedGuard& operator=(const GUI_PauseResume_ScopedGuard&) = delete;

private:
    PainterInterface* mPainter;
};

// The painter as a Qt object: the signals by which it reports. Receivers in other threads get them
// queued.
class PainterQtInterface : public QObject, public PainterInterface {
    Q_OBJECT

public:
    using QObject::QObject;
    ~PainterQtInterface() override = default;

    // The thread the painter's document work runs in.
    virtual QThread* GetThread() const { return thread(); }

    // Window thread: the canvas lost the keyboard (a menu opened) mid-stroke and ended the stroke there,
    // the button still held. A flag closing the layer then says why the rest of that drag paints nothing.
    void SetStrokeCutByFocus(bool cut) { mStrokeCutByFocus.store(cut); }
    bool StrokeCutByFocus() const { return mStrokeCutByFocus.load(); }

signals:
    void PainterCoreInitialized();
    void PainterArtworkInitialized();
    void FpsChanged(float fps);
    void MainLoopBegin();
    void MainLoopEnd();
    void ReplayMouseFinished();
    void LayerChanged(int layerId);
    void LayerCleared();
    void DrawingBrushIconModeChanged(bool on);
    void MouseClicked();
    void DrawingStarted();
    // A press that paints nothing because the chosen tool does not paint on the current layer's kind, or a
    // command a locked or hidden layer refuses (refuses_edits): the words for the status line.
    void PressRefused(QString text);
    void SavedStateChanged();
    // What Undo and Redo would take now (Actions::GetStepState, read where the history changed): whether
    // there is a step each way and its kind (an ActionType::Enum), and how many steps can be undone.
    // Readings may arrive out of order from two threads: the one with the larger serial is the later.
    void HistoryStepsChanged(bool canUndo, bool canRedo, int undoKind, int redoKind, int undoable,
                             quint64 serial);
    // Old undo steps were let go to keep the program within its memory limit; undoable steps are left.
    void UndoStepsLetGo(int undoable);
    void ColorClicked(QColor color);
    void GuiPauseSignal();
    void RedrawGLWidget();
    // The Layers panel's selection holds from RepaintStarted to RepaintFinished. Nothing emits them at
    // present, so it never holds.
    void RepaintStarted();
    void RepaintFinished(bool, bool, bool);
    // A corona render begins its run of updates (a field edit, a frame of the timeline); the timeline
    // hears of it. It freezes nothing: the brush renders only the current corona layer.
    void CoronaRenderStarted();
    // The keyboard action "Enable/Disable Tilt" was triggered.
    void TiltEnableDisable();
    // The layer keys: the layers list moves or steps its selected rows.
    void MoveLayersUp();
    void MoveLayersDown();
    void SelectPrevLayer();
    void SelectNextLayer();
    void Progress(int, int, int, bool);
    void ProcessingSetProgressMax(int value);
    void ProcessingShow(QString title, QString labelProcessing, QString labelDone, bool cancelable);
    void ProcessingAddProgress(int value);
    void ProcessingFinish();
    void SampleFactorChanged(float factor);
    // An autosave ended; ok false when writing failed.
    void AutoSaveFinished(bool ok);
    // The colour-step keys: +1 or -1 per component (hue/red, saturation/green, lightness/blue), 0 none.
    void ColorValueChanged(int hueRed, int saturationGreen, int lightnessBlue);
    // The timeline's keyboard actions; the timeline dock answers them as its buttons do.
    void AddKeyframe_signal();
    void Remove_signal();
    void PrevKeyframe_signal();
    void NextKeyframe_signal();
    void PrevFrame_signal();
    void NextFrame_signal();
    void StartFrame_signal();
    void EndFrame_signal();
    void PlayAnimation_signal();
    // "Resize Brush" pressed, released, cancelled: the canvas widget runs the brush-size drag.
    void StartResizingBrush();
    void StopResizingBrush();
    void CancelResizingBrush();

private:
    std::atomic<bool> mStrokeCutByFocus{false};
};
