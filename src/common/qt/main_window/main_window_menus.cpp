/*
 * Builds the main window's menu bar and keeps its changing entries in step with the program.
 * createMenu makes most entries through AddMenuAction and wires them to window methods, dialogs or
 * the painter; the docks must exist by then, because the Window menu looks them up by object name.
 * A layer flag flipped from the menu goes to the painter, and its new value comes back through a
 * callback that posts the check mark to the window's thread. Undo and Redo take their texts from
 * one stored record, mHistorySteps, overlaid with whatever the canvas has open at that moment.
 * Recent files fill a fixed pool of actions that are shown or hidden as the stored list changes.
 */
#include "qt/main_window/main_window.h"

#include "qt/panels/timeline_dock.h"

#include "actions/action.h"
#include "core/application_info.h"
#include "core/exec_in_thread.h"
#include "core/lambda_connector.h"
#include "core/named_mutex.h"
#include "core/settings.h"
#include "core/user_messages.h"
#include "model/brushes/tool_manager.h"
#include "model/layers/layer.h"
#include "model/layers/layer_edit_gate.h"
#include "model/layers/layer_manager.h"
#include "painter/layer_flags.h"
#include "painter/painter.h"
#include "qt/canvas/glwidget.h"
#include "qt/canvas/vector_path_editor.h"
#include "qt/dialogs/dialog_about.h"
#include "qt/dialogs/dialog_preferences.h"
#include "qt/dialogs/unavailable_dialogs.h"
#include "qt/main_window/recent_files.h"
#include "qt/online/dialog_publish.h"
#include "qt/panels/panel_brushes.h"
#include "qt/panels/panel_layers.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QDockWidget>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace {

// The menu's "name" property: the text without mnemonics and without ellipses.
QString action_name(QString text)
{
    // Both removals edit the by-value copy, so the caller's text keeps its mnemonics: "Save
    // &As..." gives "Save As". Just the three-dot form is taken out; a single ellipsis character
    // in a translation would stay.
    text.remove('&');
    text.remove("...");
    return text;
}

// The parser ignores letter case, so "Ctrl+z" means the Z key without Shift. Shift has to be
// written out, as in "Ctrl+Shift+z".
QKeySequence key(const char* text)
{
    return QKeySequence(QString::fromLatin1(text), QKeySequence::NativeText);
}

} // namespace

// Makes an action owned by the window, gives it its keys and properties, and puts it at the end of
// the menu. It connects nothing: the caller wires the returned action. The text is the
// untranslated literal, marked with QT_TR_NOOP by the caller, because the translation tools can't
// see a string that reaches tr() through a variable.
QAction* MainWindow::AddMenuAction(QMenu* menu, const char* text, const char* id,
                                   const QList<QKeySequence>& keys, bool listed)
{
    const QString translated = tr(text);
    auto* action = new QAction(translated, this);
    // A held key fires the command once. Entries that should repeat, such as the two zoom steps,
    // turn this on again after the call.
    action->setAutoRepeat(false);
    // Platform keys may repeat a key of the list (the standard Close key is Ctrl+W here); a key listed
    // twice makes the shortcut ambiguous and the action would never fire.
    QList<QKeySequence> unique;
    // Keeps the first of several equal sequences and the order of the rest; the first one is the
    // key the menu shows. For Quit, where the standard Close key is Ctrl+W, the list Ctrl+W,
    // Ctrl+Q, Ctrl+W becomes Ctrl+W, Ctrl+Q. An empty sequence, which a standard key gives on a
    // platform without a binding for it, is never counted as a repeat.
    for (const QKeySequence& k : keys) {
        bool taken = false;
        // ExactMatch is asked for because matches() also reports partial matches, where one
        // sequence is merely the beginning of a longer one; those are different shortcuts and both
        // stay.
        for (const QKeySequence& u : unique)
            taken = taken || (!k.isEmpty() && u.matches(k) == QKeySequence::ExactMatch);
        if (!taken)
            unique.append(k);
    }
    action->setShortcuts(unique);
    // With the application context the key also works while another window of the program, such as
    // a floating dock, has the focus.
    action->setShortcutContext(Qt::ApplicationShortcut);
    // The id is not translated, so an entry can be found by it in any language, as createMenu does
    // for the Website entry. The name beside it is the translated text and changes with the
    // language.
    action->setProperty("id", QString::fromLatin1(id));
    action->setProperty("name", action_name(translated));
    action->setProperty("show_in_pref", listed);
    menu->addAction(action);
    // A shortcut works through a widget that holds the action. The window holds it besides the
    // menu, so the key doesn't depend on the menu being reachable from the menu bar.
    addAction(action);
    return action;
}

// To be called once, since it appends to mRecentFileActions and makes new menus each time. The
// handlers capture the window and read members such as mpPainter or mpDialogPublish when an entry
// is chosen, so those may be set later. The docks, on the other hand, are looked up while this
// runs.
void MainWindow::createMenu()
{
    mpMenuBar = new QMenuBar(this);
    QMenu* file = new QMenu(tr("&File"), mpMenuBar);
    mpMenuRecent = new QMenu(tr("Open &Recent"));
    QMenu* edit = new QMenu(tr("&Edit"), mpMenuBar);
    QMenu* layer = new QMenu(tr("&Layer"), mpMenuBar);
    QMenu* view = new QMenu(tr("&View"), mpMenuBar);
    QMenu* window = new QMenu(tr("&Window"), mpMenuBar);
    mpMenuHelp = new QMenu(tr("&Help"), mpMenuBar);
    // The order of this list is the order of the titles on the bar.
    for (QMenu* menu : {file, edit, layer, view, window, mpMenuHelp}) {
        mpMenuBar->addAction(menu->menuAction());
        connect(menu, &QMenu::aboutToShow, this, &MainWindow::OnMenuShow);
        connect(menu, &QMenu::aboutToHide, this, &MainWindow::OnMenuHide);
    }
    // Connects to the form of triggered without an argument, so handlers wired this way don't
    // learn the checked state. Entries that need it, such as Use Color Tracing, call connect
    // directly.
    auto on = [](QAction* action, std::function<void()> f) {
        new LambdaConnectorHelper(action, SIGNAL(triggered()), f);
    };
    const QList<QKeySequence> none;

    // File
    connect(AddMenuAction(file, QT_TR_NOOP("&New..."), "menuFile_new", {QKeySequence::New}, true),
            &QAction::triggered, this, &MainWindow::CreateNewArtwork);
    // OpenArtwork is overloaded; qOverload<>() picks the version without parameters, and Qt then
    // drops the checked flag that triggered carries. Without it the address would be ambiguous.
    // SaveFile and SaveFileAs need the same.
    connect(AddMenuAction(file, QT_TR_NOOP("&Open..."), "menuFile_open", {QKeySequence::Open}, true),
            &QAction::triggered, this, qOverload<>(&MainWindow::OpenArtwork));
    file->addMenu(mpMenuRecent);
    // A pool of 15 hidden actions, made once and reused: UpdateRecentFiles gives them texts and
    // paths and shows as many as there are files. They are created ahead of the separator and
    // Clear List, so the files stand above both.
    for (int i = 0; i < 15; ++i) {
        auto* action = new QAction(this);
        mRecentFileActions.push_back(action);
        action->setVisible(false);
        connect(action, &QAction::triggered, this, &MainWindow::OpenRecentArtwork);
        mpMenuRecent->addAction(action);
    }
    mpMenuRecent->addSeparator();
    connect(AddMenuAction(mpMenuRecent, QT_TR_NOOP("&Clear List"), "menuRecent_clear_list", none, false),
            &QAction::triggered, this, &MainWindow::ClearRecentFiles);
    connect(AddMenuAction(file, QT_TR_NOOP("&Save"), "menuFile_save", {QKeySequence::Save}, true),
            &QAction::triggered, this, qOverload<>(&MainWindow::SaveFile));
    connect(AddMenuAction(file, QT_TR_NOOP("Save &As..."), "menuFile_save_as", {key("Ctrl+Shift+s")}, true),
            &QAction::triggered, this, qOverload<>(&MainWindow::SaveFileAs));
    connect(AddMenuAction(file, QT_TR_NOOP("Iterative &Save"), "menuFile_save_iterative", {key("Ctrl+Alt+s")},
                          true),
            &QAction::triggered, this, &MainWindow::SaveFileIterative);
    file->addSeparator();
    connect(AddMenuAction(file, QT_TR_NOOP("&Import..."), "menuFile_import", {key("Ctrl+Shift+o")}, true),
            &QAction::triggered, this, &MainWindow::ShowImportDialog);
    on(AddMenuAction(file, QT_TR_NOOP("Scene Se&ttings..."), "menuFile_scene_settings", none, true),
       [this]() { ResizeArtwork(); });
    on(AddMenuAction(file, QT_TR_NOOP("Export &SVG..."), "menuFile_export_svg", none, false),
       [this]() { ExportToSvg(); });
    on(AddMenuAction(file, QT_TR_NOOP("Final &Render..."), "menuFile_final_render", none, false),
       [this]() { OpenFinalRender(); });
    file->addSeparator();
    // The picture published is the frame shown when the user chose it: kept before the stop of the
    // playback renders the layers anew.
    on(AddMenuAction(file, QT_TR_NOOP("&Publish..."), "menuFile_publish", none, true), [this]() {
        if (mpDialogPublish)
            mpDialogPublish->KeepShownFrame();
        StopTimelinePlayback();
        ExecFeatureDialog(mpDialogPublish);
    });
    on(AddMenuAction(file, QT_TR_NOOP("&Publish Preferences..."), "menuFile_publish_prefs", none, false),
       [this]() { ExecFeatureDialog(mpDialogPublishPreferences); });
    file->addSeparator();
    on(AddMenuAction(file, QT_TR_NOOP("P&references..."), "menuFile_preferences", {key("Ctrl+,")}, true),
       [this]() { ExecFeatureDialog(mpDialogPreferences); });
    file->addSeparator();
    // Quit goes through close(), so the window gets a close event and may still refuse to close.
    connect(AddMenuAction(file, QT_TR_NOOP("&Quit"), "menuFile_quit",
                          {key("Ctrl+w"), QKeySequence::Quit, QKeySequence::Close}, false),
            &QAction::triggered, this, &MainWindow::close);

    // Edit
    mpActionUndo = AddMenuAction(edit, QT_TR_NOOP("&Undo"), "menuEdit_undo", {key("Ctrl+z")}, true);
    on(mpActionUndo, [this]() { PainterUndo(); });
    mpActionRedo = AddMenuAction(edit, QT_TR_NOOP("&Redo"), "menuEdit_redo", {key("Ctrl+Shift+z")}, true);
    on(mpActionRedo, [this]() { PainterRedo(); });
    // While this menu is open, Undo and Redo are dimmed when they have nothing to do; while it is
    // closed both stay enabled. ShowHistorySteps reads the flag, so the flag has to be set before
    // the call here and in the handler for hiding.
    connect(edit, &QMenu::aboutToShow, this, [this]() {
        mEditMenuShown = true;
        ShowHistorySteps();
    });
    connect(edit, &QMenu::aboutToHide, this, [this]() {
        mEditMenuShown = false;
        ShowHistorySteps();
    });
    edit->addSeparator();
    mpActionCut = AddMenuAction(edit, QT_TR_NOOP("Cu&t"), "menuEdit_cut", {QKeySequence::Cut}, true);
    connect(mpActionCut, &QAction::triggered, this, &MainWindow::CutToClipboard);
    connect(AddMenuAction(edit, QT_TR_NOOP("&Copy"), "menuEdit_copy", {QKeySequence::Copy}, true),
            &QAction::triggered, this, &MainWindow::CopyToClipboard);
    mpActionPaste = AddMenuAction(edit, QT_TR_NOOP("&Paste"), "menuEdit_paste", {QKeySequence::Paste}, true);
    connect(mpActionPaste, &QAction::triggered, this, &MainWindow::PasteFromClipboard);
    // Paste stays enabled: with nothing of ours on the clipboard it says so.
    edit->addSeparator();
    connect(
        AddMenuAction(edit, QT_TR_NOOP("Select All"), "menuEdit_selectAll", {QKeySequence::SelectAll}, true),
        &QAction::triggered, this, &MainWindow::SelectAll);
    connect(AddMenuAction(edit, QT_TR_NOOP("Deselect All"), "menuEdit_selectNone", {key("Ctrl+d")}, true),
            &QAction::triggered, this, &MainWindow::SelectNone);
    connect(AddMenuAction(edit, QT_TR_NOOP("Invert Selection"), "menuEdit_invertSelection",
                          {key("Ctrl+Shift+i")}, true),
            &QAction::triggered, this, &MainWindow::InvertSelection);

    // Layer
    mpActionNewLayer = AddMenuAction(layer, QT_TR_NOOP("&New Layer"), "menuLayers_new_layer", none, true);
    on(mpActionNewLayer, [this]() { NewLayer(); });
    mpActionDuplicateLayer =
        AddMenuAction(layer, QT_TR_NOOP("&Duplicate Layer"), "menuLayers_duplicate_layer", none, true);
    on(mpActionDuplicateLayer, [this]() { DuplicateCurrentLayer(); });
    on(AddMenuAction(layer, QT_TR_NOOP("&Merge Layers"), "menuLayers_merge_layer", none, true),
       [this]() { MergeCurrentLayer(); });
    on(AddMenuAction(layer, QT_TR_NOOP("&Remove Layer"), "menuLayers_delete_layer", none, true),
       [this]() { RemoveCurrentLayer(); });
    layer->addSeparator();
    mpActionShowLayer = AddMenuAction(layer, QT_TR_NOOP("&Show Layer"), "menuLayers_show_layer", none, true);
    // Qt flips the mark of a checkable action by itself on a click, before the handler runs. The
    // mark is then set to the layer's real flag by the callback from FollowCurrentLayerFlags.
    mpActionShowLayer->setCheckable(true);
    // Every layer selected in the list flips; without the panel, the current layer.
    on(mpActionShowLayer, [this]() {
        if (mpPanelLayers && mpPanelLayers->GetLayersModel())
            mpPanelLayers->ChangeCurrentLayerVisibility();
        else
            FlipCurrentLayerFlag(LayerParameterIds::VISIBLE);
    });
    layer->addSeparator();
    mpActionTracingLayer =
        AddMenuAction(layer, QT_TR_NOOP("&Tracing Layer"), "menuLayers_do_render_structure", none, true);
    mpActionTracingLayer->setCheckable(true);
    on(mpActionTracingLayer, [this]() { FlipCurrentLayerFlag(LayerParameterIds::IS_REFERENTIAL); });
    // The two marks follow the current layer, whoever changes it.
    RequirePainterCoreInitialized([this]() { FollowCurrentLayerFlags(); });
    mpActionUseColorTracing =
        AddMenuAction(layer, QT_TR_NOOP("&Use Color Tracing"), "menuLayers_enable_color_tracing", none, true);
    mpActionUseColorTracing->setCheckable(true);
    mpActionUseColorTracing->setChecked(false);
    // Here the checked state itself is wanted: the painter is set to the value of the mark, not
    // flipped.
    connect(mpActionUseColorTracing, &QAction::triggered, this, [this](bool on) {
        // The downcast is not checked at run time, so it relies on mpPainter pointing at a
        // Painter.
        if (mpPainter)
            static_cast<Painter*>(mpPainter)->SetEnabledColorTracing(on);
    });
    layer->addSeparator();
    // As the tool button: the painter opens the transform overlay on the current layer.
    on(AddMenuAction(layer, QT_TR_NOOP("&Transform Layer"), "menuLayers_move", {key("Ctrl+t")}, true),
       [this]() {
           if (mpPanelBrushes)
               mpPanelBrushes->SelectTransform();
       });
    QAction* blur = AddMenuAction(layer, QT_TR_NOOP("&Blur..."), "menuLayers_effect_blur", none, true);
    on(blur, [this]() { EffectBlur(); });
    QAction* glow = AddMenuAction(layer, QT_TR_NOOP("&Glow..."), "menuLayers_effect_glow", none, true);
    on(glow, [this]() { EffectGlow(); });
    QAction* hires =
        AddMenuAction(layer, QT_TR_NOOP("&HiRes Render"), "menuLayers_hires_render", none, false);
    on(hires, [this]() { HiresRender(); });
    QAction* convert =
        AddMenuAction(layer, QT_TR_NOOP("Convert to &Bitmap"), "menuLayers_convert_to_bitmap", none, true);
    on(convert, [this]() { ConvertLayerToBitmap(); });
    {
        // The layer commands that act on one kind of layer are dimmed where they cannot act (another kind,
        // or a locked or hidden layer; the filters also where Lock Transparency keeps the layer's
        // transparent parts); enabled again once the menu closes, so that a key or a toolbar reaching the
        // command still hears why it refuses.
        const std::vector<std::pair<QAction*, LayerType::Enum>> kinds{{blur, LayerType::BITMAP},
                                                                      {glow, LayerType::BITMAP},
                                                                      {hires, LayerType::EDITABLE},
                                                                      {convert, LayerType::EDITABLE}};
        // Takes kinds by copy, because the vector is a local of this block and the handler runs
        // long after it is gone. An example: on a visible, unlocked EDITABLE layer, HiRes Render
        // and Convert to Bitmap are enabled while Blur and Glow are dimmed. On a visible, unlocked
        // BITMAP layer that holds its transparency, all four are dimmed.
        connect(layer, &QMenu::aboutToShow, this, [this, kinds]() {
            LayerManager* layers = mpPainter ? mpPainter->GetLayerManager() : nullptr;
            // These starting values stand for "no layer": without a painter, a layer manager or a
            // current layer, open stays false and all four commands are dimmed.
            int type = -1;
            bool open = false, transparencyKept = false;
            if (layers) {
                // The current layer is read under the layers' mutex and what matters is copied
                // into locals. The lock ends with this block, before the actions are touched.
                std::lock_guard<NamedMutex> lock(layers->GetMutex());
                if (const Layer* current = layers->GetCurrentLayer()) {
                    type = int(current->GetType());
                    open = current->IsVisible() && !current->IsLocked();
                    transparencyKept = holds_transparency(current);
                }
            }
            for (const auto& kind : kinds)
                kind.first->setEnabled(open && type == int(kind.second) &&
                                       !(kind.second == LayerType::BITMAP && transparencyKept));
        });
        connect(layer, &QMenu::aboutToHide, this, [kinds]() {
            for (const auto& kind : kinds)
                kind.first->setEnabled(true);
        });
    }
    // The path editor's modes on vector layers: drawing strokes, or editing the picked stroke's points.
    {
        QMenu* pathEditor = layer->addMenu(tr("&Path Editor"));
        pathEditor->setObjectName(QStringLiteral("menuLayers_path_editor"));
        // An action group is exclusive by default, so checking one mode clears the mark of the one
        // checked before.
        auto* modes = new QActionGroup(this);
        // One row for each mode, in menu order. The texts are merely marked for translation here;
        // AddMenuAction translates them.
        const struct {
            const char* text;
            const char* id;
            int mode;
        } entries[] = {
            {QT_TR_NOOP("&Draw Strokes"), "menuLayers_path_draw", VectorPathEditor::INITIAL},
            {QT_TR_NOOP("&Edit Points"), "menuLayers_path_edit", VectorPathEditor::EDIT},
            {QT_TR_NOOP("&Soft Edit Points"), "menuLayers_path_soft_edit", VectorPathEditor::SOFT_EDIT},
            {QT_TR_NOOP("&Add or Remove Points"), "menuLayers_path_add_remove", VectorPathEditor::ADD_REMOVE},
            {QT_TR_NOOP("&Transform Stroke"), "menuLayers_path_transform", VectorPathEditor::TRANSFORM},
            {QT_TR_NOOP("Transform Stroke &Strings"), "menuLayers_path_transform_strings",
             VectorPathEditor::TRANSFORM_STRINGS},
        };
        // The editor falls back to drawing by itself (on an empty layer): the marks follow it.
        connect(pathEditor, &QMenu::aboutToShow, this, [this, modes]() {
            auto* canvas = qobject_cast<GLWidget*>(mpCanvasWidget);
            // Without a canvas or a path editor the menu shows the drawing mode.
            const int mode = canvas && canvas->GetPathEditor() ? canvas->GetPathEditor()->GetMode()
                                                               : int(VectorPathEditor::INITIAL);
            // The mode of a row is kept in the action's data. A mode below INITIAL is raised to
            // INITIAL, so Draw Strokes carries the mark instead of no row matching.
            for (QAction* action : modes->actions())
                action->setChecked(action->data().toInt() == std::max(mode, int(VectorPathEditor::INITIAL)));
        });
        for (const auto& e : entries) {
            QAction* action = AddMenuAction(pathEditor, e.text, e.id, none, false);
            action->setData(e.mode);
            action->setCheckable(true);
            action->setChecked(e.mode == VectorPathEditor::INITIAL);
            modes->addAction(action);
            // The handler outlives both the loop and the table, so it captures this plain int and
            // not the row.
            const int mode = e.mode;
            on(action, [this, mode]() {
                auto* canvas = qobject_cast<GLWidget*>(mpCanvasWidget);
                // With no canvas or no path editor there is nothing to set, and the next opening
                // of the menu puts the mark back on Draw Strokes.
                if (!canvas || !canvas->GetPathEditor())
                    return;
                // The transform modes are the transform tool's, as on the T key's road.
                if (mode == VectorPathEditor::TRANSFORM || mode == VectorPathEditor::TRANSFORM_STRINGS) {
                    canvas->ChooseStrokeFrame(mode);
                    return;
                }
                // Set first: the frame let go keeps what was typed into it.
                canvas->GetPathEditor()->SetMode(mode);
                // The drawing and point modes are the Vorle brush's: the transform tool is left for it.
                ToolManager* tools = mpPainter ? mpPainter->GetToolManager() : nullptr;
                // A change of tool happens just when the transform tool is the selected one; under
                // another tool the chosen mode is set and that tool stays.
                if (tools && tools->mSelectedToolId == ToolId::TRANSFORM &&
                    mode != VectorPathEditor::TRANSFORM && mode != VectorPathEditor::TRANSFORM_STRINGS)
                    tools->SelectBrush(ToolId::VORLE);
            });
        }
    }
    AddCoronaFieldsMenu(layer);
    on(AddMenuAction(layer, QT_TR_NOOP("&Clear Layer"), "menuLayers_clear_layer", {key("Del")}, true),
       [this]() { ClearCurrentLayer(); });

    // View
    QAction* zoomIn =
        AddMenuAction(view, QT_TR_NOOP("Zoom &In"), "menuView_zoom_in",
                      {key("+"), QKeySequence(Qt::Key_Equal), QKeySequence(QKeySequence::ZoomIn),
                       QKeySequence(Qt::CTRL + Qt::Key_Equal)},
                      true);
    // Zooming goes on while the key is held, so the repeat that AddMenuAction switched off comes
    // back for this entry and for Zoom Out.
    zoomIn->setAutoRepeat(true);
    // The argument of ZoomView is the number of a command, not a factor: these four entries pass 0
    // for in, 1 for out, 2 for 100% and 3 for fit.
    on(zoomIn, [this]() { ZoomView(0); });
    QAction* zoomOut = AddMenuAction(view, QT_TR_NOOP("Zoom &Out"), "menuView_zoom_out",
                                     {key("-"), QKeySequence(QKeySequence::ZoomOut)}, true);
    zoomOut->setAutoRepeat(true);
    on(zoomOut, [this]() { ZoomView(1); });
    on(AddMenuAction(view, QT_TR_NOOP("Zoom &100%"), "menuView_zoom_100",
                     {key("0"), QKeySequence(Qt::CTRL + Qt::Key_0)}, true),
       [this]() { ZoomView(2); });
    on(AddMenuAction(view, QT_TR_NOOP("&Fit to Screen"), "menuView_zoom_fit", {key(".")}, true),
       [this]() { ZoomView(3); });
    view->addSeparator();
    mpActionSnapToCanvas =
        AddMenuAction(view, QT_TR_NOOP("Snap to &Canvas"), "menuView_snap_to_canvas", none, true);
    connect(mpActionSnapToCanvas, &QAction::triggered, this, [this]() { LockOnGuides(); });
    mpActionSnapToCanvas->setCheckable(true);
    {
        Settings settings;
        settings.beginGroup("mainwindow");
        // With nothing stored the entry starts checked. Setting the mark from code doesn't emit
        // triggered, so LockOnGuides is not run by this restore.
        mpActionSnapToCanvas->setChecked(settings.ValueBool("snap_to_canvas", true));
        settings.endGroup();
    }
    LinkSnapToCanvas();
    view->addSeparator();
    mpActionGreyscale =
        AddMenuAction(view, QT_TR_NOOP("&Greyscale"), "menuView_greyscale_view", {key("G")}, true);
    on(mpActionGreyscale, [this]() { ToggleGreyscaleView(); });
    mpActionGreyscale->setCheckable(true);
    view->addSeparator();
    mpActionShowCursor = AddMenuAction(view, QT_TR_NOOP("&Show Cursor"), "menuView_cursor", none, true);
    connect(mpActionShowCursor, &QAction::triggered, this, &MainWindow::TurnCursorOnOff);
    mpActionShowCursor->setCheckable(true);
    mpActionShowCursor->setChecked(true);
    view->addSeparator();
    mpActionToolBar = AddMenuAction(view, QT_TR_NOOP("&Tool Bar"), "menuView_tool_bar", none, true);
    mpActionToolBar->setCheckable(true);
    connect(mpActionToolBar, &QAction::triggered, this, &MainWindow::ShowCanvasToolBar);
    // The ids of this entry and the full screen one begin with menuWindow although both stand in
    // the View menu. An id is a key, not a description of the place, so moving an entry is no
    // reason to change it.
    QAction* stayOnTop =
        AddMenuAction(view, QT_TR_NOOP("&Stay on Top"), "menuWindow_stay_on_top", none, true);
    connect(stayOnTop, &QAction::triggered, this, &MainWindow::StayOnTop);
    stayOnTop->setCheckable(true);
    mpActionFullscreen =
        AddMenuAction(view, QT_TR_NOOP("&Enter Full Screen"), "menuWindow_fullscreen", none, true);
    connect(mpActionFullscreen, &QAction::triggered, this, &MainWindow::ToggleFullscreen);
    mpActionFullscreen->setCheckable(true);

    // Window: the dock toggles in the order of the menu, which differs from the creation order.
    static const struct {
        const char* objectName;
        const char* id;
    } toggles[] = {
        {"DockTools", "menuWindow_panel_brushes"},       {"DockProperties", "menuWindow_panel_controls"},
        {"DockGradients", "menuWindow_panel_gradients"}, {"DockColors", "menuWindow_panel_colors"},
        {"DockTilt", "menuWindow_panel_tilt"},           {"DockNavigator", "menuWindow_panel_navigator"},
        {"DockLayers", "menuWindow_panel_layers"},       {"DockBrushEditor", "menuWindow_panel_brush_editor"},
        {"DockStencils", "menuWindow_panel_stencils"}};
    for (const auto& toggle : toggles) {
        QDockWidget* dock = findChild<QDockWidget*>(QString::fromLatin1(toggle.objectName));
        if (!dock)
            continue;
        // This action belongs to the dock, and Qt keeps its check mark in step with the dock's
        // visibility. That is why it isn't made by AddMenuAction and gets the same three
        // properties by hand.
        QAction* action = dock->toggleViewAction();
        action->setProperty("id", QString::fromLatin1(toggle.id));
        action->setProperty("name", dock->windowTitle());
        action->setProperty("show_in_pref", true);
        window->addAction(action);
        // As in AddMenuAction, the window holds the action too, so a key given to it works without
        // the menu.
        addAction(action);
    }
    if (mpTimelineDock)
        window->addAction(mpTimelineDock->toggleViewAction());
    // A dock shown again by its entry (or its key) comes in front of the docks it shares a tab group with:
    // the toolkit's toggle only shows it, behind the tab that was in front.
    for (QDockWidget* dock : findChildren<QDockWidget*>()) {
        // triggered comes from the entry or its key, not from code that shows or hides the dock,
        // so a change of visibility made by code doesn't reorder the tabs. The dock is also the
        // context object: the connection goes with it, and the captured pointer is never used
        // after its end.
        connect(dock->toggleViewAction(), &QAction::triggered, dock, [dock](bool shown) {
            if (shown)
                dock->raise();
        });
    }
    window->addSeparator();
    {
        // The Tab at the end is just a hint in the text; the action gets no shortcut here. Because
        // the text is put together after the translation, this entry can't go through
        // AddMenuAction, which translates a single literal, and repeats its steps instead.
        const QString text = tr("&Show &Panels") + "     Tab";
        mpActionShowPanels = new QAction(text, this);
        mpActionShowPanels->setAutoRepeat(false);
        mpActionShowPanels->setShortcutContext(Qt::ApplicationShortcut);
        mpActionShowPanels->setProperty("id", QString("menuWindow_show_panels"));
        mpActionShowPanels->setProperty("name", action_name(text));
        mpActionShowPanels->setProperty("show_in_pref", false);
        window->addAction(mpActionShowPanels);
        addAction(mpActionShowPanels);
        connect(mpActionShowPanels, &QAction::triggered, this, &MainWindow::ShowPanels);
        mpActionShowPanels->setCheckable(true);
    }
    mpActionLockPanels = AddMenuAction(window, QT_TR_NOOP("&Lock Panels"), "menuWindow_lock", none, false);
    connect(mpActionLockPanels, &QAction::triggered, this, &MainWindow::SwitchLock);
    mpActionLockPanels->setCheckable(true);
    window->addSeparator();
    connect(AddMenuAction(window, QT_TR_NOOP("Reset to Default"), "menuWindow_set_default", none, false),
            &QAction::triggered, this, &MainWindow::SetDefault);

    // Help
    connect(
        AddMenuAction(mpMenuHelp, QT_TR_NOOP("&Help"), "menuHelp_help", {QKeySequence::HelpContents}, true),
        &QAction::triggered, this, &MainWindow::OpenHelp);
    on(AddMenuAction(mpMenuHelp, QT_TR_NOOP("&Send Feedback..."), "menuHelp_feedback", none, true),
       [this]() { ExecFeatureDialog(mpDialogFeedback); });
    on(AddMenuAction(mpMenuHelp, QT_TR_NOOP("Tavrine &Website"), "menuHelp_website", none, true), [this]() {
        // Goes by the About dialog's own button handler, so the menu and that button open the site
        // the same way.
        if (mpDialogAbout)
            mpDialogAbout->on_buttonWebsite_clicked();
    });
    // No site configured: no entry that leads nowhere.
    for (QAction* action : mpMenuHelp->actions())
        if (action->property("id").toString() == "menuHelp_website")
            action->setVisible(!detail::ApplicationInfo::Instance().GetProductUrl().isEmpty());
    on(AddMenuAction(mpMenuHelp, QT_TR_NOOP("Intro &Tutorial"), "menuHelp_tutorial", none, true),
       [this]() { ShowTutorial(); });
    AddLanguageMenu(mpMenuHelp);
    on(AddMenuAction(mpMenuHelp, QT_TR_NOOP("&About Tavrine"), "menuHelp_about", none, false),
       [this]() { ExecFeatureDialog(mpDialogAbout); });
    mpMenuHelp->addSeparator();
    connect(AddMenuAction(mpMenuHelp, QT_TR_NOOP("&Show Library Folder..."), "menuHelp_show_sys_folder", none,
                          true),
            &QAction::triggered, this, &MainWindow::ShowBrushesFolder);

    setMenuBar(mpMenuBar);
    // Comes after the Show Panels action and the dock entries have been made.
    UpdateShowPanelsAction();
}

// Inverts one boolean parameter of the current layer. parameterId is a LayerParameterIds value and
// must name a parameter that GetBool finds on the layer, since the result is used as it comes. The
// check mark is not touched here: it follows when the change is reported to the callback of
// FollowCurrentLayerFlags.
void MainWindow::FlipCurrentLayerFlag(int parameterId)
{
    // Showing and marking layers keeps no undo step, as in the layers panel.
    if (!mpPainter)
        return;
    // The layer is looked up when the flip runs, not when the entry is chosen, so the one changed
    // is whichever is current by then. With no current layer nothing happens. The id is captured
    // by value because the flip may run after this method has returned.
    const auto flip = [parameterId](LayerManager& layers) {
        if (Layer* layer = layers.GetCurrentLayer()) {
            ParameterBool* flag = layer->mParameters.GetBool(LayerParameterIds::Enum(parameterId));
            flag->SetValue(!flag->GetValue());
        }
    };
    // The eye ends the stroke under way first, as everywhere; the tracing mark leaves it going.
    if (parameterId == LayerParameterIds::VISIBLE) {
        change_layer_flags(mpPainter, flip);
        return;
    }
    // The task gets a copy of the painter pointer and not the window, so it reads no window member
    // from the other thread.
    PainterQtInterface* painter = mpPainter;
    RunInPainterThread([painter, flip]() {
        if (LayerManager* layers = painter->GetLayerManager())
            flip(*layers);
    });
}

// Registers the callback that keeps the marks of Show Layer and Tracing Layer equal to the current
// layer's flags. createMenu hands it over to run once the painter's core is ready. A second call
// would register a second callback and set the marks twice for a change.
void MainWindow::FollowCurrentLayerFlags()
{
    PainterQtInterface* painter = mpPainter;
    if (!painter)
        return;
    QueueBeforeMainLoop([this, painter]() {
        LayerManager* layers = painter->GetLayerManager();
        if (!layers)
            return;
        // Read in the painter thread, where the parameter cannot go away; the marks are set in ours.
        layers->AddCurrentLayerParameterChangedCallback(
            kAnyThread,
            [this](int, Parameter* parameter) {
                // The callback hears of parameters of different types; those that aren't boolean
                // drop out here, and the id check below leaves just the two flags with a mark.
                auto* flag = dynamic_cast<ParameterBool*>(parameter);
                if (!flag)
                    return;
                const int id = flag->GetId();
                if (id != LayerParameterIds::VISIBLE && id != LayerParameterIds::IS_REFERENTIAL)
                    return;
                // The value is read now and travels as a plain bool. The queued call carries the
                // id and this copy, never the parameter pointer, which could be gone by the time
                // it runs.
                const bool on = flag->GetValue();
                // Queued with the window as its context, the call runs in the window's thread and
                // is dropped if the window is destroyed first. Calls posted from one thread run in
                // the order of posting, so after two quick flips the mark ends on the later value.
                QMetaObject::invokeMethod(
                    this,
                    [this, id, on]() {
                        QAction* action =
                            id == LayerParameterIds::VISIBLE ? mpActionShowLayer : mpActionTracingLayer;
                        // setChecked doesn't emit triggered, so setting the mark here can't start
                        // another flip of the flag.
                        if (action)
                            action->setChecked(on);
                    },
                    Qt::QueuedConnection);
            },
            true);
    });
}

void MainWindow::OnMenuShow() {}

void MainWindow::OnMenuHide() {}

// Reads the stored list again and lays it over the pool of actions. With 3 files the first 3
// actions are shown and the other 12 hidden; with 20 files shown is 15 and the last 5 have no
// entry.
void MainWindow::UpdateRecentFiles()
{
    const QStringList files = RecentFiles::Load();
    // The type is given to std::min explicitly because the list's size is not an int in newer
    // versions of Qt, and the two arguments would then differ in type.
    const int shown = std::min<int>(files.size(), int(mRecentFileActions.size()));
    for (int i = 0; i < int(mRecentFileActions.size()); ++i) {
        QAction* action = mRecentFileActions[std::size_t(i)];
        if (i < shown) {
            action->setText(RecentFiles::MenuText(i, files[i]));
            // The path itself travels in the action's data; the text is made for display and also
            // depends on the position in the list.
            action->setData(files[i]);
            action->setVisible(true);
        } else {
            action->setVisible(false);
        }
    }
    // An empty list disables the whole submenu, Clear List included.
    if (mpMenuRecent)
        mpMenuRecent->setEnabled(!files.isEmpty());
}

void MainWindow::RecordRecentFile(const QString& path)
{
    // Changes the stored list alone; the entries show the new file after the next
    // UpdateRecentFiles.
    RecentFiles::Add(path);
}

void MainWindow::RemoveRecentFile(const QString& path)
{
    // The stored list is changed first, because UpdateRecentFiles fills the entries from it. The
    // files behind the removed one then move up a place. ClearRecentFiles keeps the same order.
    RecentFiles::Remove(path);
    UpdateRecentFiles();
}

void MainWindow::ClearRecentFiles()
{
    RecentFiles::Clear();
    UpdateRecentFiles();
}

namespace {

// The name of a step of the history by its kind (ActionType::Enum), as Undo and Redo show it.
const char* history_step_name(int kind)
{
    // The layer's own commands, by their buttons' names.
    switch (kind) {
    // The StepName values are tried before the ActionType ones, so a number present in both would
    // get the name from this switch. The names returned are untranslated literals:
    // QT_TRANSLATE_NOOP just marks them, and history_command_text translates them, under the same
    // "MainWindow" context, which has to agree in both places.
    case StepName::CLEAR_LAYER:
        return QT_TRANSLATE_NOOP("MainWindow", "Clear Layer");
    case StepName::DRY_LAYER:
        return QT_TRANSLATE_NOOP("MainWindow", "Dry the Layer");
    case StepName::WET_LAYER:
        return QT_TRANSLATE_NOOP("MainWindow", "Wet the Layer");
    case StepName::FAST_DRY:
        return QT_TRANSLATE_NOOP("MainWindow", "Fast Dry");
    case StepName::PASTE:
        return QT_TRANSLATE_NOOP("MainWindow", "Paste");
    case StepName::IMPORT:
        return QT_TRANSLATE_NOOP("MainWindow", "Import");
    case StepName::BLUR:
        return QT_TRANSLATE_NOOP("MainWindow", "Blur");
    case StepName::GLOW:
        return QT_TRANSLATE_NOOP("MainWindow", "Glow");
    case StepName::TRANSFORM:
        return QT_TRANSLATE_NOOP("MainWindow", "Transform");
    case StepName::CUT:
        return QT_TRANSLATE_NOOP("MainWindow", "Cut");
    default:
        break;
    }
    // Numbers outside the enum are turned away before the cast. This includes -1, which
    // ShowHistorySteps passes when there is no step to name; the null result makes the command
    // show its plain text.
    if (kind < 0 || kind >= ActionType::kCount)
        return nullptr;
    // There is no default case, so a compiler that warns about unhandled enumerators points here
    // when a kind is added without a name.
    switch (ActionType::Enum(kind)) {
    case ActionType::ACTION_ADD_POINT:
        return QT_TRANSLATE_NOOP("MainWindow", "Add Point");
    case ActionType::ACTION_REMOVE_POINT:
        return QT_TRANSLATE_NOOP("MainWindow", "Remove Point");
    // The kinds of stroke differ by the layer they were drawn on, which the menu doesn't tell
    // apart.
    case ActionType::ACTION_BRUSH_STROKE_BITMAP:
    case ActionType::ACTION_BRUSH_STROKE_EDITABLE:
    case ActionType::ACTION_BRUSH_STROKE_FLUID:
        return QT_TRANSLATE_NOOP("MainWindow", "Stroke");
    case ActionType::ACTION_CHANGE_LAYER_ORDER:
        return QT_TRANSLATE_NOOP("MainWindow", "Move Layer");
    case ActionType::ACTION_CHANGE_POINT_TYPE:
    case ActionType::ACTION_GROUP_CHANGE_POINT_TYPE:
        return QT_TRANSLATE_NOOP("MainWindow", "Point Type");
    case ActionType::ACTION_COLLAPSE_LAYER:
        return QT_TRANSLATE_NOOP("MainWindow", "Merge Layers");
    case ActionType::ACTION_DELETE_LAYER:
    case ActionType::ACTION_REMOVE_LAYER:
        return QT_TRANSLATE_NOOP("MainWindow", "Delete Layer");
    case ActionType::ACTION_DUPLICATE_LAYER:
        return QT_TRANSLATE_NOOP("MainWindow", "Duplicate Layer");
    case ActionType::ACTION_LAYER_PARAMETERS_CHANGE:
        return QT_TRANSLATE_NOOP("MainWindow", "Layer Settings");
    // Also the name shown for values typed into a stroke's frame, for which ShowHistorySteps uses
    // this kind before any step exists.
    case ActionType::ACTION_MANIPULATE_BOUNDING_BOX:
        return QT_TRANSLATE_NOOP("MainWindow", "Transform");
    case ActionType::ACTION_MOVE_POINTS:
        return QT_TRANSLATE_NOOP("MainWindow", "Move Points");
    case ActionType::ACTION_NEW_LAYER:
        return QT_TRANSLATE_NOOP("MainWindow", "New Layer");
    case ActionType::ACTION_VECTOR_STROKE_PARAMETERS_CHANGE:
        return QT_TRANSLATE_NOOP("MainWindow", "Stroke Settings");
    case ActionType::ACTION_CONVERT_LAYER_TO_BITMAP:
        return QT_TRANSLATE_NOOP("MainWindow", "Convert Layer");
    case ActionType::ACTION_TILT:
        return QT_TRANSLATE_NOOP("MainWindow", "Tilt");
    case ActionType::ACTION_CHANGE_CORONA_FIELDS:
        return QT_TRANSLATE_NOOP("MainWindow", "Corona Fields");
    case ActionType::ACTION_CHANGE_PARAMETER:
    case ActionType::ACTION_CHANGE_PARAMETERS:
        return QT_TRANSLATE_NOOP("MainWindow", "Settings");
    case ActionType::ACTION_CHANGE_GRADIENT:
        return QT_TRANSLATE_NOOP("MainWindow", "Gradient");
    case ActionType::ACTION_ADD_KEYFRAMES:
        return QT_TRANSLATE_NOOP("MainWindow", "Add Keyframes");
    case ActionType::ACTION_REMOVE_KEYFRAMES:
        return QT_TRANSLATE_NOOP("MainWindow", "Remove Keyframes");
    case ActionType::ACTION_MOVE_KEYFRAMES:
        return QT_TRANSLATE_NOOP("MainWindow", "Move Keyframes");
    case ActionType::ACTION_CHANGE_SAMPLE_FACTOR:
        return QT_TRANSLATE_NOOP("MainWindow", "Quality");
    case ActionType::ACTION_SWITCH_TILING:
        return QT_TRANSLATE_NOOP("MainWindow", "Tiling");
    case ActionType::ACTION_MODIFY_CURVE:
        return QT_TRANSLATE_NOOP("MainWindow", "Curve");
    case ActionType::ACTION_SELECTION:
        return QT_TRANSLATE_NOOP("MainWindow", "Selection");
    case ActionType::ACTION_ADD_STENCIL:
        return QT_TRANSLATE_NOOP("MainWindow", "Add Stencil");
    case ActionType::ACTION_REMOVE_STENCIL:
        return QT_TRANSLATE_NOOP("MainWindow", "Remove Stencil");
    case ActionType::ACTION_REMOVE_ALL_STENCILS:
        return QT_TRANSLATE_NOOP("MainWindow", "Remove Stencils");
    case ActionType::ACTION_TRANSFORM_STENCIL:
        return QT_TRANSLATE_NOOP("MainWindow", "Move Stencil");
    case ActionType::ACTION_INVERT_STENCIL:
        return QT_TRANSLATE_NOOP("MainWindow", "Invert Stencil");
    case ActionType::ACTION_FLIP_STENCIL:
        return QT_TRANSLATE_NOOP("MainWindow", "Flip Stencil");
    case ActionType::ACTION_HIDE_STENCILS:
        return QT_TRANSLATE_NOOP("MainWindow", "Hide Stencils");
    case ActionType::ACTION_CHANGE_PAPER:
        return QT_TRANSLATE_NOOP("MainWindow", "Paper");
    // A group of actions has no single name, so it leaves the switch and gets null: the menu then
    // reads plain "Undo".
    case ActionType::MULTIACTION:
        break;
    }
    return nullptr;
}

// "Undo Stroke", or the command's plain name for a step without a name of its own.
QString history_command_text(const char* command, const char* commandWithStep, bool can, int kind)
{
    // The kind counts just when the command can act. With can true and the kind of a new layer,
    // "&Undo %1" becomes "&Undo New Layer"; with can false the same kind gives "&Undo".
    const char* step = can ? history_step_name(kind) : nullptr;
    if (!step)
        return QCoreApplication::translate("MainWindow", command);
    // The step's name is translated on its own and then put in place of %1, so a translation of
    // the phrase is free to place it before or after the verb.
    return QCoreApplication::translate("MainWindow", commandWithStep)
        .arg(QCoreApplication::translate("MainWindow", step));
}

} // namespace

// Takes over the state of the history and shows it. The serial orders the reports: if 8 has been
// stored and 7 arrives late, 7 is dropped, while a second report with 8 is accepted.
void MainWindow::OnHistoryStepsChanged(bool canUndo, bool canRedo, int undoKind, int redoKind, int undoable,
                                       quint64 serial)
{
    // Two threads may tell in either order: the later reading wins.
    if (serial < mHistorySteps.serial)
        return;
    // The values fill the fields of HistorySteps by position, so their order here has to match the
    // order of the declaration.
    mHistorySteps = {canUndo, canRedo, undoKind, redoKind, undoable, serial};
    ShowHistorySteps();
    ForgetStaleLetGoWords();
}

// Works out the texts and the enabled state of Undo and Redo and gives them to the menu entries
// and the buttons. It runs after a new report and when the Edit menu opens or closes, and can be
// repeated freely, since it derives everything anew from the stored record and the canvas.
void MainWindow::ShowHistorySteps()
{
    // The overlays below change this copy. The stored record stays as reported, so once a frame is
    // closed the next call shows the plain history again.
    HistorySteps s = mHistorySteps;
    auto* canvas = qobject_cast<GLWidget*>(mpCanvasWidget);
    // A frame whose change is not a step yet (a layer's transform, a piece or picture being placed, a
    // selection shape): Undo and Redo both give it up, so Undo names its change and Redo, which redoes
    // nothing then, is plain but there to take.
    if (const int frame = canvas ? canvas->HistoryStepOfOpenFrame() : -1; frame >= 0) {
        s.canUndo = true;
        s.undoKind = frame;
        s.canRedo = true;
        // -1 is no kind, so Redo shows its plain text although it is enabled. With a transform
        // open the pair reads "Undo Transform" and "Redo".
        s.redoKind = -1;
    }
    // Values typed into a vector stroke's frame and not kept yet: Undo takes them (a transform of the
    // stroke), and Redo, which keeps them first, has nothing after them to redo.
    if (canvas && canvas->GetPathEditor() && canvas->GetPathEditor()->HasTypedValues()) {
        // This test comes after the one for an open frame and overrides it: where both hold, Redo
        // ends up unavailable.
        s.canUndo = true;
        s.undoKind = ActionType::ACTION_MANIPULATE_BOUNDING_BOX;
        // redoKind may keep its old value, because a command that can't act is shown without a
        // step name.
        s.canRedo = false;
    }
    const QString undo =
        history_command_text(QT_TR_NOOP("&Undo"), QT_TR_NOOP("&Undo %1"), s.canUndo, s.undoKind);
    const QString redo =
        history_command_text(QT_TR_NOOP("&Redo"), QT_TR_NOOP("&Redo %1"), s.canRedo, s.redoKind);
    if (mpActionUndo) {
        mpActionUndo->setText(undo);
        // Dimmed only while the Edit menu is open and there is nothing to undo. A disabled action
        // ignores its shortcut, so with the menu closed the entry stays enabled and the key still
        // reaches PainterUndo. Redo follows the same rule.
        mpActionUndo->setEnabled(!mEditMenuShown || s.canUndo);
    }
    if (mpActionRedo) {
        mpActionRedo->setText(redo);
        mpActionRedo->setEnabled(!mEditMenuShown || s.canRedo);
    }
    // The Tools dock's arrows and the canvas tool bar's buttons.
    const auto show = [this](const char* name, const QString& text, bool can) {
        // More than one button may carry the same object name, so all of them are looked up and
        // updated. Unlike the menu entries, the buttons are dimmed whether or not the Edit menu is
        // open.
        for (QPushButton* button : findChildren<QPushButton*>(QString::fromLatin1(name))) {
            button->setEnabled(can);
            // remove() edits in place, so it works on a copy of the text. A tooltip doesn't
            // interpret the mnemonic sign: "&Undo Stroke" is shown as "Undo Stroke".
            button->setToolTip(QString(text).remove(QLatin1Char('&')));
        }
    };
    show("buttonUndo", undo, s.canUndo);
    show("buttonRedo", redo, s.canRedo);
}
