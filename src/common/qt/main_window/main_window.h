#pragma once

#include "core/delayed_event.h"
#include "qt/widgets/main_window_interface.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QKeySequence>
#include <QMainWindow>
#include <QPointF>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QActionGroup;
class ToolBar;
class QImage;
class QDockWidget;
class QFileDialog;
class QMenu;
class QMenuBar;
class QKeyEvent;
class InstanceLock;
class QTimer;
class TransformOverlayInterface;

class DialogAbout;
class DialogEffectBlur;
class DialogEffectGlow;
class DialogExportSvg;
class DialogFeedback;
class DialogPaperSelect;
class DialogNewArtwork;
class DialogPolygonFiller;
class DialogPreferences;
class DialogProcessing;
class DialogPublish;
class DialogPublishPreferences;
class DialogResizeArtwork;
class DialogFinalRender;
class DialogRendering;
class FinalRenderRun;
class Fluid;
struct RenderParameters;
class TimelineDock;
class KeyframeFieldEditor;
class CoronaFieldEditor;
class CoronaFieldSource;
class DialogTutorial;
class DialogUpdateChecker;
class HandTrackerClient;
class UpdateNoticeMenu;
class LayersModel;
class Painter;
class PainterQtInterface;
class PanelGradients;
class PanelBrushEditor;
class PanelBrushes;
class PanelControls;
class PanelDebug;
class PanelLayers;
class PanelColors;
class PanelNavigator;
class PanelStencils;
class PanelTilt;
class PictureDownload;

// The program's one top-level window: the canvas in the middle, the dock panels around it, the menus,
// and the life cycle of the artwork (new, open, save, close). The document lives in the painter; the
// window hands its work to the painter thread and keeps only the file name and the window's own state.
class MainWindow : public QMainWindow, public MainWindowInterface {
    Q_OBJECT

public:
    MainWindow();
    ~MainWindow() override;

    // The canvas widget (the central widget) and the painter it created; the painter may be null while
    // no painter thread runs.
    QWidget* GetCanvasWidget() const { return mpCanvasWidget; }
    PainterQtInterface* GetPainter() const { return mpPainter; }

    // Keys offered by the application object before delivery; true when the window took the key.
    bool OnKeyPress(QKeyEvent* event);
    bool OnKeyRelease(QKeyEvent* event);

    // The file the artwork belongs to; empty for a new artwork.
    QString GetCurrentFilename() const { return mCurrentFilename; }
    // Names the artwork's file, refreshes the title, the recent list and the dialogs' preselection.
    // Any thread: from another thread it reposts itself to the GUI thread.
    void SetCurrentFilename(const QString& path);

    // The numbered variant of a path for iterative saves ("sketch.tav" to "sketch_1.tav", ...).
    static QString GetIterativeFilename(const QString& path);
    // Whether the format of the suffix keeps every layer and the wet paint: only the native one does,
    // except that a single bitmap layer survives any image format.
    bool CanSaveWithoutLoss(const QString& suffix) const;
    // Selects the first name filter of the dialog that names the suffix.
    static void SelectNameFilterForSuffix(QFileDialog* dialog, const QString& suffix);

    // Runs the function in the GUI thread once the painter core is ready (at once when it is).
    void RequirePainterCoreInitialized(const std::function<void()>& function);

    // Asks whether to save when needed; runs the continuation (always in the GUI thread) once the
    // artwork may be replaced. Never runs it after Cancel or a failed save.
    void CloseArtwork(std::function<void()> then);

    // Saves to path in the painter thread; done runs after a successful save. It saves the document the
    // painter holds when the save runs, also one an open queued before it brings.
    void SaveFile(const QString& path, std::function<void()> done, bool iterative = false);
    // Saves to the current file, or through the Save As dialog when there is none or its format would
    // lose data. Refused (nothing runs, done neither) while a replacing task is on its way, as is the
    // Save As dialog: the name the window holds may be the artwork's that is going.
    void SaveToCurrentFile(std::function<void()> done, bool iterative);
    void SaveFileAs(std::function<void()> done);

    void OpenArtwork(const QString& path, bool rememberFolder = true);
    // Replaces the document with an empty artwork of one fluid layer with the new-artwork dialog's paper
    // (read here: GUI thread); width and height without the margin added on every side; dpi 0 or less
    // keeps the canvas's.
    // False, with the reason shown, for a size the canvas cannot have; the document stays.
    bool SetupNewArtwork(float width, float height, int dpi, int units, int safeBoundary);
    // Resizes the document with its layers in the painter thread; when the new canvas cannot be made it
    // goes back to the previous size (or, failing that, the small default size) and says so. A size no
    // canvas can have is refused here, with a message, changing nothing: false then.
    bool ResizeArtwork(float width, float height, int dpi, int units, int safeBoundary);

    // The new-artwork and scene-settings dialogs, built once with the window.
    DialogNewArtwork* GetNewArtworkDialog() const { return mpDialogNewArtwork; }
    DialogResizeArtwork* GetResizeArtworkDialog() const { return mpDialogResizeArtwork; }
    // The one paper dialog; the layers panel's paper button calls ChooseArtworkPaper, which shows it for
    // the open artwork and applies an accepted choice as one undo step. False when nothing was applied.
    DialogPaperSelect* GetPaperSelectDialog() const { return mpDialogPaperSelect; }
    bool ChooseArtworkPaper();
    DialogAbout* GetAboutDialog() const { return mpDialogAbout; }
    DialogPreferences* GetPreferencesDialog() const { return mpDialogPreferences; }
    DialogEffectBlur* GetBlurDialog() const { return mpDialogEffectBlur; }
    DialogEffectGlow* GetGlowDialog() const { return mpDialogEffectGlow; }
    DialogProcessing* GetProcessingDialog() const { return mpDialogProcessing; }
    // A long operation shows the progress window once it has run this long.
    static constexpr int kProcessingDialogDelayMs = 400;
    DialogTutorial* GetTutorialDialog() const { return mpDialogTutorial.get(); }
    bool IsFirstStartOfVersion() const override { return mFirstShow; }
    // The crop command's check mark (the Layer menu's "Crop Fields").
    void SetCropAction(QAction* action) { mpActionCrop = action; }
    // The canvas's corona field editor; null before the painter core is ready.
    CoronaFieldEditor* GetCoronaFieldEditor() const;

    // Docks in creation order, and those of one area that are docked there.
    const std::vector<QDockWidget*>& GetDocks() const { return mDocks; }
    PanelNavigator* GetNavigatorPanel() const { return mpPanelNavigator; }
    // Null once the panel has gone.
    PanelGradients* GetGradientsPanel() const;
    PanelBrushEditor* GetBrushEditorPanel() const { return mpPanelBrushEditor; }
    PanelBrushes* GetBrushesPanel() const { return mpPanelBrushes; }
    PanelControls* GetControlsPanel() const { return mpPanelControls; }
    TransformOverlayInterface* GetTransformOverlay() const override;
    PanelLayers* GetLayersPanel() const { return mpPanelLayers; }
    PanelColors* GetColorsPanel() const { return mpPanelColors; }
    PanelDebug* GetDebugPanel() const { return mpPanelDebug; }
    PanelStencils* GetStencilsPanel() const { return mpPanelStencils; }
    // The animation timeline, docked at the bottom; hidden until the user shows it.
    TimelineDock* GetTimelineDock() const { return mpTimelineDock; }
    CoronaFieldSource* GetCoronaFieldSource() const { return mpCoronaFieldSource; }
    // Null until the final render is first opened.
    DialogFinalRender* GetFinalRenderDialog() const { return mpDialogFinalRender; }
    FinalRenderRun* GetFinalRenderRun() const { return mpFinalRenderRun; }
    PanelTilt* GetTiltPanel() const { return mpPanelTilt; }
    QList<QDockWidget*> GetDockedDocksInArea(Qt::DockWidgetArea area) const;
    bool TogglePanels();
    bool AllowsCanvasRefit() const override { return !mDocksRearranging && !mLayoutRestorePending; }
    void ClearDocksRearranging() override { mDocksRearranging = false; }
    void SetDefaultDockSizes();
    // A new interface scale: the docked columns widen or narrow with it (their panels keep their rows),
    // and the window is kept within its screen's available area.
    void OnInterfaceScaleChanged(int oldDpi, int newDpi);
    void KeepWindowOnScreen();
    // A dock docked elsewhere or floated: the panels' heights are chosen again once it lies where it
    // was dropped (while a dock is dragged the window's layout holds its arrangement).
    void OnDockMoved();
    void FocusCanvas();

    bool IsKeyForFocusedWidget(QKeyEvent* event) const;
    // The canvas's open transform overlay, then its enabled selection overlay, take a key first.
    bool OfferKeyToCanvasOverlays(QKeyEvent* event, bool press);
    // What Esc ends besides its shortcuts: the stroke, the picked colour, full screen, a hidden menu bar.
    void EscapeFallbacks();
    void RegisterFocusGroup(const QList<QWidget*>& widgets);

    // The file dialogs (Qt's own dialogs, never the platform's).
    QFileDialog* GetOpenDialog() const { return mpFileDialogOpen; }
    QFileDialog* GetSaveAsDialog() const { return mpFileDialogSaveAs; }
    QFileDialog* GetImportDialog() const { return mpFileDialogImport; }

    // The artwork named on the command line, opened once the painter core exists; empty when none.
    QString GetStartupFilename() const { return mStartupFilename; }

    // Test hook: called during construction right after the canvas widget exists; it may throw to make
    // the construction fail there. Empty in the program.
    static void SetConstructionHook(std::function<void()> hook);

    // Processing state of a long operation (open, save, new artwork).
    bool IsProcessing() const { return mProcessingDepth > 0; }
    // An open or a new artwork handed to the painter has not ended yet.
    bool IsReplacingArtwork() const { return mReplacingTasks > 0; }

    // Layer commands (main_window_layers.cpp): the layers panel's commands, for the current layer, run in
    // the painter thread as one undo step each. step -1 moves the layer up one place, 1 down.
    void NewLayer();
    void DuplicateCurrentLayer();
    void MergeCurrentLayer();
    void RemoveCurrentLayer();
    void MoveCurrentLayer(int step);
    // The model every change of the layer stack goes through; null without a painter.
    LayersModel* GetLayersModel();

public slots:
    void CreateNewArtwork();
    void OpenArtwork();
    void OpenDialogAccepted();
    void OpenRecentArtwork();
    void ClearRecentFiles();
    void SaveFile();
    void SaveFileAs();
    void SaveFileIterative();
    void SaveDialogAccepted();
    void ShowImportDialog();
    void ImportFile();
    // The Layers panel's rows were added or removed.
    void OnLayersCountChanged();
    void ResizeArtwork();
    // The final render: the dialog from the menu; its Render starts the render once the dialog is closed.
    void OpenFinalRender();
    void DialogFinalRenderAccepted(RenderParameters& parameters);
    void OnFinalRenderFinished();
    void DialogNewArtworkAccepted();
    void DialogResizeArtworkAccepted();
    void CropPicture();
    void EffectBlur();
    void EffectGlow();
    void HiresRender();
    void ConvertLayerToBitmap();
    void ExportToSvg();
    void DialogExportSvgAccepted();
    void DialogPolygonFillerAccepted();
    // Clears the offer of the new-artwork dialog at this run's first show.
    void DontShowNewArtworkDialogAtStartup();

    void CutToClipboard();
    void CopyToClipboard();
    void PasteFromClipboard();
    void ClearCurrentLayer();
    void SelectAll();
    void SelectNone();
    void InvertSelection();
    void ShowBrushesFolder();
    void OpenHelp();
    void StayOnTop();
    // Hides a shown menu bar, shows a hidden one; the menus' shortcuts work either way.
    void HideAndShowMenuBars();

    void LockOnGuides();
    // Snapping of the view and of the corona field editor, as a corona artwork sets it; the snap
    // action's check mark follows without storing the setting.
    void LockOnGuides(bool on);
    // The corona archive reads the snap action's state and sets it through LockOnGuides(bool).
    void LinkSnapToCanvas();
    void TurnCursorOnOff();
    void ToggleFullscreen();
    void SwitchLock();
    void ShowPanels();
    void SetDefault();
    void OnDockVisibilityChanged();
    void UpdateShowPanelsAction();
    void UpdateRecentFiles();

    void OnMenuShow();
    void OnMenuHide();

    void OnSavedStateChanged();
    // The history's steps as the painter read them: Edit > Undo and Redo and the undo and redo buttons
    // (Tools dock, canvas tool bar) name the step and look disabled where there is none.
    void OnHistoryStepsChanged(bool canUndo, bool canRedo, int undoKind, int redoKind, int undoable,
                               quint64 serial);
    void OnProcessingStart(const QString& title, const QString& text, const QString& doneText);
    void OnProcessingEnd();
    void PainterCoreInitialized();
    // The preferences were accepted: the engine the user chose takes over, keeping the wet paint.
    void OnPreferencesAccepted();

    // Panels under a stroke step aside while it is painted; the layout returns as one step at its end
    // (main_window_painting.cpp).
    void OnPaintingStarted();
    void OnPointerPainting(QPointF position);
    void OnPaintingFinished();
    // A colour clicked in a palette panel: with "automatic_brush_selection" the last paint brush takes
    // over (or is returned to after a held tool), so the colour is painted with at once.
    void OnPaletteColorClicked();

    void OnFocusChanged(QWidget* old, QWidget* now);
    void SplashScreenOnClose();
    void StartPeriodicUpdate();
    // Stops the painter and canvas threads for good: the program is ending (a critical error stops
    // them before its message is shown). The destructor does the same.
    void StopPainter() { StopCanvasThreads(); }
    // The start-up says while its splash screen is open: update notices wait for it.
    void SetSplashOpen(bool open) { mSplashOpen = open; }

signals:
    void RefreshSplashScreen();
    void ProcessingStart(const QString& title, const QString& text, const QString& doneText);
    void ProcessingEnd();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    void InstallKeyboardHandlers();
    void createDockWindows();
    void createDialogs();
    void createMenu();
    void RestoreWindowState();
    void StoreGeometry();

    QAction* AddMenuAction(QMenu* menu, const char* text, const char* id, const QList<QKeySequence>& keys,
                           bool listed);
    // Help > Language: one entry per installed language, rebuilt when the list changes
    // (main_window_language.cpp).
    void AddLanguageMenu(QMenu* help);
    void FillLanguageMenu();
    QMenu* mpMenuLanguage = nullptr;
    QActionGroup* mpLanguageGroup = nullptr;
    // The floating tool bar over the canvas (New, Save, Undo, Redo), hidden until View > Tool Bar
    // (main_window_tool_bar.cpp).
    void CreateCanvasToolBar();
    void ShowCanvasToolBar(bool on);
    ToolBar* mpToolBar = nullptr;
    QAction* mpActionToolBar = nullptr;
    // The keys a focused spin box, combo box or slider owns never reach the menu shortcuts either
    // (main_window_keyboard.cpp).
    void KeepEditorKeysFromShortcuts();
    void ToggleDock(QDockWidget* dock);
    // restoreState of a dock layout saved before the window hid panels itself; the canvas keeps its scale
    // through the resize this brings, and expects none when no docked panel came, went or changed sides.
    void RestoreDockLayout(const QByteArray& state);
    // Hands the painter to the navigator panel once the core is ready and keeps its thumbnail current.
    void ConnectNavigatorPanel();
    // Hands the timeline the current corona layer's fields and the painter's undo history.
    void ConnectTimelineFields();
    // The Layer menu's corona fields commands: crop, the layout commands and the field path editor.
    void AddCoronaFieldsMenu(QMenu* layer);
    // The colour panel's painter, its palette writes, the picked colours and its remembered colour.
    void ConnectPanelGradients();
    // The tool buttons and the tool options: their dock signals, the painter and their set-up
    // (main_window_panel_tools.cpp).
    void ConnectToolPanels();
    void ToolPanelsPainterReady();
    // A new overlay of the canvas for a layer or a picture: its opening and closing reach the tool
    // options panel, which shows its position, size and angle and switches the tool.
    void OnTransformOverlayReset();
    // The Brush Creator edits the presets of the tool options' lists.
    void ConnectBrushEditorPanel(Painter* painter);
    // The Properties panel's selection buttons and the Layers panel's mask button reach the canvas's
    // selection overlay; the overlay's shape and join changes check the panel's buttons.
    void ConnectSelectionPanels();
    void LinkSelectionOverlayToPanels();
    void InitToolPanelTooltips();
    void ConnectPanelLayers();
    void ConnectPanelColors();
    void ConnectPanelStencils();
    void CreateDebugPanel();
    static bool IsDebugSession();

    void CloseArtwork_Process(std::function<void()> then);
    void createArtworkDialogs();
    void createFeatureDialogs();
    // The menu's way to a dialog of a part this version may lack: runs it modally.
    void ExecFeatureDialog(QDialog* dialog);
    void ShowTutorial();
    // Hands the painter to the dialogs that work on the document (main_window_dialog_links.cpp).
    void ConnectDialogsToPainter();
    void ScheduleProcessingDialog();
    void ShowProcessingDialogNow();
    void FinishProcessingDialog();
    // The type of the current layer, read under the layer manager's lock; -1 without one.
    int CurrentLayerType() const;
    // The painter's gate (refuses_edits) on the current layer, read under the layer manager's lock: true,
    // with the reason in the status line, while it is locked or hidden, or while its transparency is
    // locked (the filters' gate: they would paint its transparent parts).
    bool CurrentLayerRefusesEdits();
    // The first show of a run: the tutorial once per version, else the new-artwork offer.
    void OfferTutorialOrNewArtwork();
    // One resize in the painter thread: the new canvas around the existing layers, whose margin is
    // oldMargin; throws when the canvas cannot be made.
    void ResizeArtworkNow(float width, float height, int dpi, int units, int margin, int oldMargin,
                          bool scaleFields = true);
    // cachedFrame: the rendered animation frame a flattened save writes instead of the canvas (taken in
    // the GUI thread, which owns the frame cache); null for none.
    void SaveFile_Process(const QString& path, const std::function<void()>& done, bool iterative,
                          const QString& currentFilename, const QImage& cachedFrame = QImage());
    // untitled: the artwork comes back without a file and with unsaved changes (the autosave recovery).
    // The one gate of every open: the path becomes current, saved and recent only when the file was read
    // whole; any other ending leaves the document the user had or an untitled one.
    void OpenArtwork_Process(const QString& path, bool rememberFolder, bool untitled = false);
    // The new-artwork task in the painter thread; paper gives the artwork its paper (none: the defaults).
    void SetupNewArtwork_Process(float width, float height, int dpi, int units, int safeBoundary,
                                 const std::function<void(Fluid*)>& paper);
    void OfferAutosaveRecovery();
    // Once the recovered copy is open: the title and the Save As dialog name the file the copy was taken
    // of, and the status line says what came back and from when.
    void ShowRecoveredArtwork();
    // The title and the Save As dialog follow the current file, keeping a recovered copy's name.
    void RefreshCurrentFilename();
    // A confirmed close is a normal end: the run's own autosave goes when the window does.
    void MarkNormalEndForAutosave();
    // The window's end is the run's: removes the autosave when the end was normal, keeps it otherwise.
    void EndAutosaveRun();
    // The command line, read once the painter core exists: the artwork to open, the engines and the
    // brush size first; the pointer recordings to replay last.
    void ParseArgs_InitializationStart(const QStringList& args);
    void ParseArgs_InitializationEnd(const QStringList& args);
    void SetDialogDirsFromSettings();
    void RecordRecentFile(const QString& path);
    void RemoveRecentFile(const QString& path);
    void RefreshTitle();

    // The window's links to the canvas widget and the painter (main_window_links.cpp): every call that
    // crosses into the painter or the canvas widget goes through these.
    QWidget* CreateCanvasWidget();
    void ConnectPainter();
    void StopCanvasThreads();
    bool IsPainterCoreInitialized() const;
    // Runs the function in the painter thread (at once when called there).
    void RunInPainterThread(const std::function<void()>& function);
    // As RunInPainterThread, for a task that may put another document in place of this one (an open, a
    // new artwork): until it has ended and what it told the window has arrived, the window's file name
    // may still be the old document's, so saves are refused and closes wait (IsReplacingArtwork).
    void RunReplacingInPainterThread(const std::function<void()>& task);
    void ReplacingTaskEnded();
    // Runs the closes asked while a replacing task was on its way, once none is.
    void RunWaitingCloses();
    // Runs the function before the painter's next main-loop pass.
    void QueueBeforeMainLoop(const std::function<void()>& function);
    // The painter's two saved flags: no unsaved changes; stored natively since the last change. Setting
    // the first marks the history's present position as the file's (true) or leaves none (false).
    bool IsSaved() const;
    bool IsSavedState() const;
    void SetSaved(bool saved);
    void SetSavedState(bool saved);
    // After a step is recorded, undone or redone: the flags say whether the history is back at the
    // position the file holds.
    void FollowSavedStep();
    // Replaces the document with an empty one and runs content in the painter thread. True when the
    // document asked for was made and content ran to its end; false when a lack of memory left the small
    // default canvas (the user was told). Throws canvas_size_refused (nothing changed) and what content
    // throws.
    bool PainterSetupNewArtwork(float width, float height, const std::function<void()>& content);
    // Whether this machine has the memory to paint on an artwork of width x height pixels (its first wet
    // stroke included) in that many layers, with what reading the file takes beside it, once the open one
    // is gone; otherwise tells the user why, with what it would take, naming the file when one is given,
    // and says false. Nothing changes either way.
    bool MemoryTakesArtwork(float width, float height, const QString& shownFile, int layers = 1,
                            std::uint64_t readingBytes = 0) const;
    // Whether a file of that format holds the whole document, so that saving into it leaves nothing
    // unsaved: the native format always; a PSD while every layer is a painted one (bitmap or fluid); any
    // other picture while there is one painted layer, which opens again as it was saved.
    bool FileHoldsArtwork(const QString& suffix) const;
    void PainterUndo();
    void PainterRedo();
    // Every road of the window's undo and redo (the menu, its keys, the tool bar, the Tools panel).
    void RunHistoryStep(bool undo);
    void PausePainterForGood();
    void ShowProcessingAgain();
    void RequestCanvasFullUpdate();
    void StartCanvasPeriodicUpdate();
    void ReleaseHeldKeyboardAction();
    bool OfferKeyToShortcuts(QKeyEvent* event, bool press);
    void CloseCurrentUndoStep();
    void SetCanvasCursorShown(bool shown);
    bool IsCanvasCursorShown() const;
    QString CanvasSizeText() const;
    // Writes the document to path by its suffix; throws on failure. A native file marks the artwork saved;
    // for the other formats the caller does, once it knows whether the file becomes the current one.
    void WriteArtwork(const QString& path, const QString& suffix, const QImage& cachedFrame = QImage());
    // How reading a file into the document ended, where it did not throw.
    enum class ArtworkRead {
        REFUSED,    // refused before the document was touched; the message is shown
        REPLACED,   // a lack of memory left the small default canvas; the file was not read (message shown)
        WHOLE,      // read whole, and the format holds everything an artwork has
        WHOLE_FLAT, // read whole from a format that does not (PSD, flat pictures)
        PART,       // a picture cut short, read as far as it goes: open, untitled (the warning is shown)
    };
    // Reads path into a fresh document by its suffix. An exception means the document is gone and the
    // file was not read, except canvas_size_refused, and what is thrown before PainterSetupNewArtwork
    // (mSetUpsEntered unchanged: the checks before the document goes), both before any change.
    ArtworkRead ReadArtwork(const QString& path, const QString& suffix);
    // Places a dropped picture on the canvas as an imported picture (a new layer).
    void ImportPictureFile(const QString& path);
    void ImportPictureImage(const QImage& image);
    // Downloaded drop data offered to an older brush presets panel's list first; true when it took it.
    bool OfferDownloadToBrushPresets(const QString& url, const QByteArray& data);
    // 0 zoom in, 1 zoom out, 2 zoom 100 %, 3 fit to the window; run before the painter's next pass.
    void ZoomView(int step);
    void ToggleGreyscaleView();
    // Layer menu (main_window_menus.cpp): flips a bool parameter of the current layer in the painter
    // thread; keeps the Show Layer and Tracing Layer marks on the current layer's state.
    void FlipCurrentLayerFlag(int parameterId);
    void FollowCurrentLayerFlags();
    void RunLayerCommand(const std::function<void(Painter*, LayersModel*)>& command);

    QWidget* mpCanvasWidget = nullptr;
    PainterQtInterface* mpPainter = nullptr;
    LayersModel* mpLayersModel = nullptr;

    std::vector<QDockWidget*> mDocks;
    PanelNavigator* mpPanelNavigator = nullptr;
    QPointer<PanelGradients> mpPanelGradients;
    PanelBrushEditor* mpPanelBrushEditor = nullptr;
    PanelBrushes* mpPanelBrushes = nullptr;
    PanelControls* mpPanelControls = nullptr;
    // The Layers dock's panel (main_window_panel_layers.cpp).
    PanelLayers* mpPanelLayers = nullptr;
    PanelColors* mpPanelColors = nullptr;
    // Only in a debug session (main_window_panel_debug.cpp).
    PanelDebug* mpPanelDebug = nullptr;
    PanelStencils* mpPanelStencils = nullptr;
    TimelineDock* mpTimelineDock = nullptr;
    // The timeline animates the current corona layer's fields (main_window_timeline.cpp).
    std::unique_ptr<KeyframeFieldEditor> mpKeyframeFieldEditor;
    // Ends the canvas field selection's link to the timeline's field editor.
    std::function<void()> mUnlinkTimelineFields;
    // Ends this window's subscriptions to the canvas's corona field editor (main_window_corona_editor.cpp).
    std::function<void()> mUnlinkCoronaFieldEditor;
    QAction* mpActionShowFieldHandles = nullptr;
    void AddShowFieldHandlesAction(QMenu* menu);
    void ConnectCoronaFieldEditor();
    // The check marks of Layer > Corona Fields as the editor stands.
    void UpdateCoronaFieldActions();
    CoronaFieldSource* mpCoronaFieldSource = nullptr;
    PanelTilt* mpPanelTilt = nullptr;
    QByteArray mPanelsState;
    bool mPanelsHidden = false;
    // Set while the window shows, hides or restores its docks itself; the canvas clears it once it has
    // taken the resize.
    bool mDocksRearranging = false;
    // Set from construction until the saved window layout has been restored.
    bool mLayoutRestorePending = false;
    bool mPanelsHiddenForPainting = false;
    bool mHasSavedLayout = false;
    // Each docked dock's width as the last scale change set it, and that width at 96 dpi: widths follow
    // the scale from the 96-dpi width, so that rounding does not add up over several changes.
    QHash<QDockWidget*, QPair<int, double>> mScaledDockWidths;
    // Each docked dock's height as the program last laid the columns out, that height at 96 dpi, and the
    // dock's least height then: a new scale gives a dock fitted to its panel (as the Tools dock of the
    // default layout) its new least height, any other its height in 96-dpi units.
    struct LaidOutHeight {
        int height;
        double units;
        int least;
        // The units were asked by a change of scale, not taken from the height: a dock the new scale
        // squeezed to its least is not one fitted to its panel.
        bool asked = false;
    };
    QHash<QDockWidget*, LaidOutHeight> mLaidOutDockHeights;
    void RememberDockHeights();
    // The docks of a column, the heights a change of scale gives them, those in 96-dpi units (below zero
    // for a dock fitted to its panel), and the column's height before.
    struct ColumnHeights {
        QList<QDockWidget*> docks;
        QList<int> heights;
        QList<double> units;
        int held;
    };
    void SetColumnHeights(const QVector<ColumnHeights>& columns);
    void KeepAskedHeights(const QVector<ColumnHeights>& columns);
    // The heights the last change of scale asked, kept as the docks' own while the window's height
    // settles (it may grow past the screen and shrink back in several resizes) and until the user drags
    // a dock's edge or moves a dock.
    QVector<ColumnHeights> mAskedColumns;
    void RememberAskedHeights();
    // Given again once the window, grown past the screen during a change of scale, is back within it:
    // the layout takes a shrinking window's height from every dock alike.
    QVector<ColumnHeights> mColumnHeightsOnScreen;
    void ColumnHeightsOnScreen();
    bool mSaveWindowState = true;
    bool mSaveMaximized = true;
    bool mCloseConfirmed = false;
    bool mCloseRequestedWhileProcessing = false;
    // Replacing tasks handed to the painter and not ended yet (GUI thread only), and the closes of the
    // artwork asked meanwhile, run once none is left.
    int mReplacingTasks = 0;
    std::vector<std::function<void()>> mClosesAfterReplacing;
    bool mShowNewArtworkDialog = true;
    // Counts the painter set-ups PainterSetupNewArtwork went into (painter thread): an open that throws
    // with the count unchanged threw in its checks, with the document still there.
    std::atomic<unsigned> mSetUpsEntered{0};
    // Of the file of the saved position: whether it is native.
    std::atomic<bool> mSavedStepNative{true};

    QMenuBar* mpMenuBar = nullptr;
    QMenu* mpMenuHelp = nullptr;
    QMenu* mpMenuRecent = nullptr;
    std::vector<QAction*> mRecentFileActions;
    QAction* mpActionCut = nullptr;
    QAction* mpActionUndo = nullptr;
    QAction* mpActionRedo = nullptr;
    struct HistorySteps {
        bool canUndo = false;
        bool canRedo = false;
        int undoKind = 0;
        int redoKind = 0;
        int undoable = 0;
        quint64 serial = 0;
    } mHistorySteps;
    // The count of steps the status line's words about steps let go for memory state; -1 when none.
    int mLetGoWordsUndoable = -1;
    // Edit > Undo and Redo show their state while the Edit menu is open; closed, they stay enabled, so
    // that Ctrl+Z reaches a stroke just let go whose step the painter has not told yet.
    bool mEditMenuShown = false;
    void ShowHistorySteps();
    // The canvas's path editor is followed for values typed into a stroke's frame (once).
    bool mTypedValuesFollowed = false;
    void ForgetStaleLetGoWords();
    QAction* mpActionPaste = nullptr;
    QAction* mpActionNewLayer = nullptr;
    QAction* mpActionDuplicateLayer = nullptr;
    QAction* mpActionShowLayer = nullptr;
    QAction* mpActionTracingLayer = nullptr;
    QAction* mpActionUseColorTracing = nullptr;
    QAction* mpActionSnapToCanvas = nullptr;
    // The snap action's check mark, for the corona archive's save in the painter thread.
    std::atomic<bool> mSnapToCanvasChecked{false};
    QAction* mpActionGreyscale = nullptr;
    QAction* mpActionShowCursor = nullptr;
    QAction* mpActionFullscreen = nullptr;
    QAction* mpActionShowPanels = nullptr;
    QAction* mpActionLockPanels = nullptr;

    DialogNewArtwork* mpDialogNewArtwork = nullptr;
    DialogResizeArtwork* mpDialogResizeArtwork = nullptr;
    DialogFinalRender* mpDialogFinalRender = nullptr;
    DialogRendering* mpDialogFinalRendering = nullptr;
    FinalRenderRun* mpFinalRenderRun = nullptr;
    // The play range and the timeline's span before a final render, put back when it ends: a render of
    // frames beyond the span widens it only for as long as it runs.
    int mRangeBeforeRender[2] = {0, 0};
    int mSpanBeforeRender[2] = {0, 0};
    DialogPaperSelect* mpDialogPaperSelect = nullptr;
    DialogPublish* mpDialogPublish = nullptr;
    DialogPublishPreferences* mpDialogPublishPreferences = nullptr;
    DialogAbout* mpDialogAbout = nullptr;
    DialogUpdateChecker* mpDialogUpdateChecker = nullptr;
    DialogFeedback* mpDialogFeedback = nullptr;
    // Not a Qt child: a top-level window of its own that this window owns.
    std::unique_ptr<DialogTutorial> mpDialogTutorial;
    DialogPolygonFiller* mpDialogPolygonFiller = nullptr;
    DialogPreferences* mpDialogPreferences = nullptr;
    DialogExportSvg* mpDialogExportSvg = nullptr;
    DialogEffectBlur* mpDialogEffectBlur = nullptr;
    DialogEffectGlow* mpDialogEffectGlow = nullptr;
    DialogProcessing* mpDialogProcessing = nullptr;
    // Made only once the user turns the hand tracker on; a child of this window.
    HandTrackerClient* mpHandTracker = nullptr;
    QTimer* mpProcessingShowTimer = nullptr;
    // The widget that had the keyboard when the progress window came up: it gets it back at the close.
    QPointer<QWidget> mpFocusBeforeProcessing;
    // Cleared by the first show that finds this version's tutorial seen.
    bool mFirstShow = true;
    QAction* mpActionCrop = nullptr;

    QFileDialog* mpFileDialogOpen = nullptr;
    QFileDialog* mpFileDialogImport = nullptr;
    QFileDialog* mpFileDialogSaveAs = nullptr;
    QFileDialog* mpFileDialogExport = nullptr;
    QFileDialog* mpFileDialogExportSvg = nullptr;

    QString mCurrentFilename;
    // The file a recovered copy was taken of, while the artwork is that copy, untitled: the title names
    // it and Save As offers it, so that only the user writes over it.
    QString mRecoveredFilename;
    // The note of the copy the user chose to open at start, read before the open: its file and what the
    // status line says of it.
    QString mRecoveryFile;
    QString mRecoveryText;
    QString mStartupFilename;
    // An artwork is coming at start (the recovered autosave): the new-artwork offer stands back.
    bool mArtworkChosenAtStart = false;
    // Held while this instance runs, so that a second one leaves this one's autosave alone.
    std::unique_ptr<InstanceLock> mpInstanceLock;
    // The autosave is this run's to remove at a normal end: there was none at start, or the user opened
    // or deleted the one that was there. A copy left undecided, or another instance's, stays unless this
    // run writes over it (more autosaves than when the offer ran; -1 before it has).
    bool mAutosaveIsOurs = false;
    int mAutosavesAtStart = -1;
    // The client for pictures dropped from web pages, made at the first such drop.
    PictureDownload* mpPictureDownload = nullptr;
    // Writes the normal geometry once a resize has settled.
    QTimer* mpGeometryTimer = nullptr;
    QString mExportSuffix;
    std::function<void()> mAfterSaveAs;

    // Long operations nest (a failed open starts a new artwork inside its own bracket): the tool cursor
    // is saved at the outermost start and restored at the outermost end.
    int mProcessingDepth = 0;
    QString mProcessingTitle;
    QString mProcessingText;
    QString mProcessingDoneText;

    DelayedEvent mAfterSplashEvent{"MainWindowAfterSplash"};
    // Online services (main_window_online.cpp).
    void StartOnlineServices();
    UpdateNoticeMenu* mpUpdateNoticeMenu = nullptr;
    bool mSplashOpen = false;
    std::vector<std::function<void()>> mWaitingForCore;
    bool mCoreInitialized = false;
    // The window's share of the core's set-up is under way (it may wait in the recovery question).
    bool mCoreSetUpRunning = false;
    bool mCursorShownBeforeProcessing = true;
    // The canvas's painting signals, the palette clicks, the brush-icon capture and the tool side
    // effects of the core's start (main_window_painting.cpp).
    void ConnectPaintingNotifications();
    // Saves, closes and imports stop the animation's playback first (main_window_files.cpp).
    void StopTimelinePlayback();
    bool HasAtMostOneLayer() const;
    QByteArray mLayoutBeforePainting;

    QHash<QWidget*, int> mFocusGroups;
    int mNextFocusGroup = 0;
    std::vector<QKeySequence> mSliderKeys;
    std::vector<QKeySequence> mSpinBoxKeys;
    std::vector<QKeySequence> mComboBoxKeys;
};
