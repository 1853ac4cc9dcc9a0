// The tool options panel: construction, set-up, tool switching, the title and the tooltips.
#include "qt/panels/panel_controls.h"

#include "qt/dialogs/dialog_brush_import_question.h"

#include "core/application_info.h"
#include "core/callbacks.h"
#include "core/exec_in_thread.h"
#include "core/settings.h"
#include "model/brushes/tool_manager.h"
#include "painter/painter.h"
#include "qt/keyboard/keyboard_action_manager.h"
#include "qt/panels/ui_panel_controls.h"
#include "qt/presets/brush_presets_list_model.h"
#include "qt/widgets/dock_widget.h"
#include "qt/widgets/dpi_manager.h"
#include "qt/widgets/list_view_drop_sort.h"
#include "qt/widgets/list_widgets.h"
#include "qt/widgets/spinbox.h"
#include "qt/widgets/titlebar_widget.h"
#include "qt/widgets/widget_states.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// An id with no registered action gives an empty string, so callers can join the result into a
// tooltip without a check of their own.
QString panel_controls_hint(const QString& id)
{
    const auto action = KeyboardActionManager::Instance().GetAction(id);
    return action ? action->GetShortcutHint() : QString();
}

// Returns 1 when the answer is CurrentTool and 2 for any other result. applyToAll may be null;
// otherwise it is written whatever the answer was.
int panel_controls_import_question(QWidget* parent, bool showApplyToAll, ToolId::Enum current,
                                   ToolId::Enum presetTool, const QString& name, bool* applyToAll)
{
    DialogBrushImportQuestion dialog(showApplyToAll, current, presetTool, name, parent);
    const int answer = dialog.exec();
    if (applyToAll)
        *applyToAll = dialog.IsApplyToAll();
    return answer == DialogBrushImportQuestion::CurrentTool ? 1 : 2;
}

} // namespace

// Sets up only what works without a painter. The tool frames, presets and stored tool follow in
// PainterInitializationFinished.
PanelControls::PanelControls(QWidget* parent) : QWidget(parent), mpUi(new Ui_PanelControls)
{
    // Must come first, as the rest of the constructor reaches into the form's widgets.
    mpUi->setupUi(this);
    // The style sheet's ground also under a floating dock, which has no main window behind it.
    setAttribute(Qt::WA_StyledBackground);
    // A parent of another type is allowed; the panel then simply gets no collapse signal.
    if (auto* dock = qobject_cast<DockWidget*>(parent))
        connect(dock, &DockWidget::PanelCollapsed, this, &PanelControls::OnPanelCollapsed);

    const ApplicationInfoBase& info = detail::ApplicationInfo::Instance();
    mpUi->labelVersion->setText(tr("%1 beta v.%2").arg(info.GetProductName(), info.GetVersionText()));
    mpUi->labelVersion->hide();
    // Stays hidden until PainterInitializationFinished has built the tool frames and shows it.
    mpUi->frameToolSettings->hide();

    for (Spinbox* box : {mpUi->spinboxPosX, mpUi->spinboxPosY, mpUi->spinboxWidth, mpUi->spinboxHeight})
        box->SetAlwaysEditable(true);
    mpUi->spinboxAngle->SetAlwaysEditable(true);
    mpUi->spinboxAngle->mStepMode = SpinboxStepMode::Cyclic;
    // A typed number reaches the overlay once, when it is complete, never through its first digits.
    for (QAbstractSpinBox* box :
         std::initializer_list<QAbstractSpinBox*>{mpUi->spinboxPosX, mpUi->spinboxPosY, mpUi->spinboxWidth,
                                                  mpUi->spinboxHeight, mpUi->spinboxAngle})
        box->setKeyboardTracking(false);

    // The dialogs are kept as function members, so a caller can put others in their place. For
    // this one an empty string means that the user cancelled.
    mDialogs.exportPath = [](QWidget* p, const QString& folder, const QString& fileName) {
        QFileDialog dialog(p, tr("Save Brush Preset"), folder, tr("Brush preset files (*.png)"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // AnyFile lets the user type the name of a file that does not exist yet.
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.selectFile(fileName);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        return dialog.selectedFiles().first();
    };
    // Several files may be picked at once; an empty list means that the user cancelled.
    mDialogs.importPaths = [](QWidget* p, const QString& folder) {
        QFileDialog dialog(p, tr("Open Brush Preset"), folder, tr("Brush preset files (*.png)"));
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFiles);
        if (dialog.exec() != QDialog::Accepted)
            return QStringList();
        return dialog.selectedFiles();
    };
    mDialogs.question = [](QWidget* p, const QString& title, const QString& text) {
        QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, p);
        // Plain text, so that a name containing characters such as "<" is shown as written and not
        // read as markup.
        box.setTextFormat(Qt::PlainText);
        // Enter answers No, and closing the box also counts as No, because only Yes returns true.
        box.setDefaultButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes;
    };
    mDialogs.warning = [](QWidget* p, const QString& title, const QString& text) {
        QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, p);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    };
    mDialogs.importQuestion = panel_controls_import_question;

    // Guarded by the panel: a DPI change after the panel has gone reaches nothing.
    DpiManager::Instance().AddCallback(
        this, [this](int, int newDpi) { OnDpiChanged(newDpi); }, false);
    // The callback above serves later changes; the DPI in force now is applied by hand.
    OnDpiChanged(DpiManager::Instance().GetDpi());
    // Leaves the menu actions unset when the parent is no dock with a suitable title bar, which is
    // why they are tested before use elsewhere.
    InitTitlebarMenu(parent);
}

// The callbacks are disconnected first, so that none of them can reach the form after it is
// deleted.
PanelControls::~PanelControls()
{
    for (auto& handle : mCallbackHandles)
        handle->Disconnect();
    delete mpUi;
    mpUi = nullptr;
    Settings settings;
    settings.beginGroup("tools");
    // Written as an unsigned number under the same group and key that
    // PainterInitializationFinished reads at the next start.
    settings.setValue("selected_tool_id", unsigned(mCurrentToolId));
    settings.endGroup();
}

// Takes ownership of the connection until the panel is destroyed. Null handles are dropped here,
// so the destructor can call Disconnect on each entry without a test.
void PanelControls::KeepCallback(std::unique_ptr<CallbackConnectionInterface> handle)
{
    if (handle)
        mCallbackHandles.push_back(std::move(handle));
}

void PanelControls::InitTitlebarMenu(QWidget* parent)
{
    auto* dock = qobject_cast<QDockWidget*>(parent);
    auto* titlebar = dock ? qobject_cast<TitlebarWidget*>(dock->titleBarWidget()) : nullptr;
    if (!titlebar || !titlebar->GetMenu())
        return;
    // Reached only with a title bar menu present. Code that asks for this panel's settings
    // therefore has to cope with getting none.
    ApplicationSettings::Instance().AddWidget(this, false);
    QMenu* menu = titlebar->GetMenu();
    mpResetAction = menu->addAction(tr("Reset to Default"));
    // Passing this as the context object ends the connection with the panel; the lambda drops the
    // checked flag that triggered sends.
    connect(mpResetAction, &QAction::triggered, this, [this]() { OnResetToDefault(); });
    menu->addSeparator();
    mpImportAction = menu->addAction(tr("Import Brush Preset"));
    connect(mpImportAction, &QAction::triggered, this, &PanelControls::ImportBrushPresets);
    mpExportAction = menu->addAction(tr("Export Brush Preset"));
    connect(mpExportAction, &QAction::triggered, this, &PanelControls::ExportBrushPreset);
}

// Resets the settings kept for the current tool's frame and leaves those of the other tools alone.
// Without settings or a frame for the tool it does nothing.
void PanelControls::OnResetToDefault()
{
    const auto settings = ApplicationSettings::Instance().GetWidgetSettings(this);
    QWidget* frame = mFrames.value(mCurrentToolId, nullptr);
    if (!settings || !frame)
        return;
    if (const auto child = settings->GetWidgetSettings(frame))
        child->ResetToDefaults();
}

void PanelControls::PainterInitializationFinished()
{
    if (!mpPainter || !mpPainter->GetToolManager())
        return;
    // While this is false ShowTool returns at once, so no tool switch can run on half-filled frame
    // and preset maps. It has to be true again before the stored tool is selected below, or that
    // selection would be dropped.
    mInitializationFinished = false;
    InitMinimumHeights();
    mParametersMap.Clear();
    OnDpiChanged(DpiManager::Instance().GetDpi());
    InitFramePickColor();
    InitFrameTransform();
    InitFrameSelection();
    CreateBrushFrames();
    mInitializationFinished = true;

    // A notice can be overtaken by a later selection (the painter picks the Vorle brush by itself on a
    // vector layer): only the tool still selected is followed, or panel and painter would keep handing
    // the stale one back to each other.
    mpPainter->GetToolManager()->AddToolSelectedCallback(
        this,
        [this](ToolId::Enum id) {
            ToolManager* tools = mpPainter ? mpPainter->GetToolManager() : nullptr;
            if (tools && id != tools->mSelectedToolId)
                return;
            // Shown, not selected again: the painter thread may have moved on since the check (a hold
            // key's release), and a selection from here would put the tool it left back for good.
            ShowTool(id, false);
        },
        false);

    Settings settings;
    settings.beginGroup("tools");
    // The stored number is cast unchecked, so the test below lets only Aquarelle paint tools
    // through. After a session that ended on another kind of tool, the panel keeps the tool it
    // already has.
    const auto stored = ToolId::Enum(settings.ValueUInt("selected_tool_id", 7));
    settings.endGroup();
    if (ToolId::IsAquarellePaint(stored))
        SelectTool(stored);

    // Loaded only now because the frames whose values are restored have to exist first.
    if (const auto states = ApplicationSettings::Instance().GetWidgetSettings(this))
        states->Load();
    // Needed even after SelectTool: if the stored tool equals the current one, or was not
    // accepted, ShowTool did nothing and the frames would not yet match the tool.
    RefreshToolPanels();
    UpdateFrameLayout(true);
    mpUi->frameToolSettings->show();
    UpdateTooltips();
}

// For choices made on this side: the panel switches and the painter is told. The painter's own
// notices go to ShowTool with select false instead.
void PanelControls::SelectTool(ToolId::Enum id)
{
    ShowTool(id, true);
}

void PanelControls::ShowTool(ToolId::Enum id, bool select)
{
    // Nothing to switch before the painter is there (an overlay signal can come that early).
    if (id == mCurrentToolId || !mpPainter || !mInitializationFinished)
        return;
    mPreviousToolId = mCurrentToolId;
    // Set before SelectBrush below: when the painter reports the selection back, ShowTool finds
    // the same id and returns, which ends the round trip.
    mCurrentToolId = id;
    UpdateFrameLayout(true, id);
    // With select false the pointer is null, so the painter is left alone; a missing tool manager
    // is skipped by the same test.
    if (ToolManager* tools = select ? mpPainter->GetToolManager() : nullptr)
        tools->SelectBrush(id);
    RefreshToolPanels();
    OnStrokeFrameChanged();
    // Tools without presets have no entry in these maps and get null, which turns import and
    // export off below.
    mpCurrentPresetModel = mPresetModels.value(id, nullptr);
    BrushPresetAquarelleSelectionModel* selection = mPresetSelectionModels.value(id, nullptr);
    const bool hasPresets = selection && mpCurrentPresetModel;
    if (hasPresets)
        OnBrushPresetCurrentChanged(selection->currentIndex(), QModelIndex());
    if (mpImportAction)
        mpImportAction->setEnabled(hasPresets);
    if (mpExportAction)
        mpExportAction->setEnabled(hasPresets);
}

// Without a dock around the panel the answer is false. A docked dock is a child widget of the main
// window; a floating one is a window itself.
bool PanelControls::IsFloating() const
{
    QDockWidget* dock = DockWidget::Around(this);
    return dock && dock->isWindow();
}

void PanelControls::RefreshToolPanels()
{
    // The lambda may run later on the GUI thread. The guarded pointer turns null if the panel is
    // destroyed before then, and the work is skipped.
    QPointer<PanelControls> self(this);
    exec_in_thread(
        qApp ? qApp->thread() : thread(),
        [self]() {
            if (!self)
                return;
            PanelControls* p = self;
            emit p->SelectedToolChanged(p->mCurrentToolId);
            // The other frames are hidden before the current one is shown, so two are not visible
            // together and the layout is not stretched for both. A frame stored under two ids also
            // ends up visible this way.
            for (auto it = p->mFrames.begin(); it != p->mFrames.end(); ++it)
                if (it.key() != p->mCurrentToolId && it.value())
                    it.value()->hide();
            if (QWidget* frame = p->mFrames.value(p->mCurrentToolId, nullptr)) {
                frame->show();
                // Reset is switched off for the transform frame and on again for any other.
                if (p->mpResetAction)
                    p->mpResetAction->setEnabled(frame != p->mpUi->frameTransform);
            }
            p->UpdateTitle();
            // Worked out after the frames have been switched, so the minimum sizes are updated
            // with the new tool's frame already showing.
            const bool floating = p->IsFloating();
            p->UpdateMinimumWidth(floating);
            p->UpdateMinimumHeight(floating);
        },
        true, "");
}

void PanelControls::UpdateTitle()
{
    if (!mpPainter || !mpPainter->GetToolManager())
        return;
    QDockWidget* dock = DockWidget::Around(this);
    if (!dock)
        return;
    // The overlay tools may not be registered with the tool manager; their frame still names them.
    Tool* tool = mpPainter->GetToolManager()->GetTool(mCurrentToolId);
    // An id known neither to the tool manager nor to the frames leaves the old title standing.
    if (!tool && !mFrames.contains(mCurrentToolId))
        return;
    if (auto* titlebar = qobject_cast<TitlebarWidget*>(dock->titleBarWidget()))
        titlebar->SetTitle(Tool::GetToolName(tool ? tool->GetToolId() : mCurrentToolId));
}

// Hidden frames are disabled too, so a tool chosen while the mode is on appears with its controls
// already disabled.
void PanelControls::DrawingBrushIconModeChanged(bool on)
{
    for (QWidget* frame : mFrames)
        if (frame)
            frame->setDisabled(on);
}

// The shortcuts are read at the moment of the call, so it has to run again for a changed key to
// show in the tips.
void PanelControls::UpdateTooltips()
{
    struct LoadingTip {
        const char* name;
        const char* text;
        const char* action;
    };
    // The table keeps the source texts, marked by QT_TR_NOOP, and tr() runs when a tip is set.
    // Being static, it would otherwise hold on to the language of the first call.
    static const LoadingTip tips[] = {
        {"buttonClean", QT_TR_NOOP("Clean Brush"), "loading_empty"},
        {"buttonPermanent", QT_TR_NOOP("Permanent Brush"), "loading_full"},
        {"buttonDirty", QT_TR_NOOP("Dirty Brush"), "loading_dirty"},
        {"buttonNormal", QT_TR_NOOP("Normal Brush"), "loading_normal"},
        {"buttonErase", QT_TR_NOOP("Erase Brush"), "switch_erase_mode"},
    };
    // Walks the ids as numbers, so the paint tools must stay together in the enum between these
    // two. Ids without a frame are skipped.
    for (int id = ToolId::AQUARELLE_PAINT_WATERCOLOR; id <= ToolId::AQUARELLE_PAINT_AIRBRUSH; ++id) {
        QWidget* frame = mFrames.value(id, nullptr);
        if (!frame)
            continue;
        for (const LoadingTip& tip : tips) {
            // Looked up by object name within the tool's own frame; a brush that lacks one of
            // these buttons just goes without that tip.
            auto* button = frame->findChild<QAbstractButton*>(QString::fromLatin1(tip.name));
            if (!button)
                continue;
            const QString hint = panel_controls_hint(QString::fromLatin1(tip.action));
            // Each action can have a second one with the prefix "hold_": for "loading_dirty" it is
            // "hold_loading_dirty".
            const QString hold =
                panel_controls_hint(QStringLiteral("hold_") + QString::fromLatin1(tip.action));
            // The slash appears only when both hints exist: "D" and "F" give "D/F", while "D"
            // alone stays "D".
            const QString both = !hint.isEmpty() && !hold.isEmpty() ? hint + "/" + hold : hint + hold;
            button->setToolTip(tr(tip.text) + " " + both);
        }
    }
    mpUi->buttonSelection_rect->setToolTip(tr("Rectangle"));
    mpUi->buttonSelection_ellipse->setToolTip(tr("Ellipse"));
    mpUi->buttonSelection_poly->setToolTip(tr("Polygon"));
    mpUi->buttonSelection_free->setToolTip(tr("Freehand"));
    mpUi->buttonSelection_new->setToolTip(tr("New Selection"));
    // Shift here and Alt below are written into the tip and not asked from the keyboard manager,
    // so they do not follow changed shortcuts.
    mpUi->buttonSelection_add->setToolTip(tr("Add to Selection") + " (Shift)");
    mpUi->buttonSelection_sub->setToolTip(tr("Subtract from Selection") + " (Alt)");
    QString invert = tr("Invert Selection");
    // The action is tested first so that no space is appended when there is none.
    if (KeyboardActionManager::Instance().GetAction(QStringLiteral("menuEdit_invertSelection")))
        invert += " " + panel_controls_hint(QStringLiteral("menuEdit_invertSelection"));
    mpUi->buttonSelection_invert->setToolTip(invert);
}

// Returns null for a tool without a preset list, so callers must test the result.
QListView* PanelControls::GetPresetList(ToolId::Enum id) const
{
    return mPresetLists.value(id, nullptr);
}
