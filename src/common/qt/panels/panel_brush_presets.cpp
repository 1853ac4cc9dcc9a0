/*
 * Shows the stored brush presets in a table, applies the chosen one to the Vorle brush, and adds
 * or deletes presets. A selection in the table runs through the model to Parse, which fills the
 * parameter sets that the provider hands out, and signals then tell the outside what changed. A
 * new preset takes several steps across two threads: the painter thread switches to icon drawing,
 * later copies the picture, and the GUI thread stores it and ends the drawing. The painter, the
 * capture and the provider are set from outside and may be missing, so the entry points test for
 * them.
 */
#include "qt/panels/panel_brush_presets.h"

#include "core/exec_in_thread.h"
#include "core/user_messages.h"
#include "model/brushes/tool_manager.h"
#include "model/painter_interface.h"
#include "qt/canvas/gui_new_brush_icon.h"
#include "qt/panels/panel_brush_presets_ui.h"
#include "qt/presets/brush_presets_model.h"
#include "qt/startup/application.h"

#include <QDir>
#include <QMessageBox>
#include <QPointer>

#include <stdexcept>

namespace {

bool brush_presets_ask(QWidget* parent, const QString& title, const QString& question)
{
    // Plain text: a preset's name must not turn the question into markup.
    QMessageBox box(QMessageBox::Question, title, question, QMessageBox::Yes | QMessageBox::No, parent);
    box.setTextFormat(Qt::PlainText);
    // With No as the default and the only refusing button, both Enter and Escape leave the preset
    // alone.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

} // namespace

// The preset exists from the start, so GetCurrentPreset can return a reference before anything was
// chosen. The button slots need no connect here: setupUi ties them by their names.
PanelBrushPresets::PanelBrushPresets(QWidget* parent)
    : QWidget(parent), mCurrentPreset(std::make_unique<BrushPreset>()), mAskQuestion(&brush_presets_ask)
{
    ui = new Ui_PanelBrushPresets;
    ui->setupUi(this);
    const QString folder = Application::GetUserDataPath() + QStringLiteral("/Brushes");
    // mkpath also succeeds when the folder is already there, so the message means a real failure.
    // The panel is built all the same, with a model on that folder.
    if (!QDir().mkpath(folder))
        show_error(
            QCoreApplication::translate("PanelBrushPresets", "Unable to create the Brushes directory '%1'")
                .arg(folder));
    mModel = new BrushPresetsModel(QDir(folder), this);
    ui->tableView->SetModel(mModel);
    // A click on a preset (also on the one already selected), or a preset just dropped, applies it.
    connect(ui->tableView, &BrushPresetsView::SelectionChanged, this,
            &PanelBrushPresets::ViewSelectionChanged);
    UpdateNewButton();
}

// The destructor stands here and not in the header, because the unique_ptr needs the full
// BrushPreset type to delete it. Deleting ui frees only the struct of pointers; the widgets go
// with the panel.
PanelBrushPresets::~PanelBrushPresets()
{
    delete ui;
}

void PanelBrushPresets::SetPainter(PainterQtInterface* painter)
{
    mPainter = painter;
    UpdateNewButton();
}

void PanelBrushPresets::PainterInitializationFinished()
{
    mModel->Init();
    ui->tableView->Init();
}

void PanelBrushPresets::SetVorleProvider(VorleProvider provider)
{
    mVorle = std::move(provider);
    UpdateNewButton();
}

// The provider is asked at this moment only. The button follows a change in its answer the next
// time the painter or the provider is set.
void PanelBrushPresets::UpdateNewButton()
{
    // Without a painter and its Vorle brush there is nothing to draw the icon with.
    const BrushVorleParameterSets sets = mVorle ? mVorle() : BrushVorleParameterSets();
    ui->buttonNew->setEnabled(mPainter && sets.brush && sets.strings);
}

int PanelBrushPresets::GetSelectedRow() const
{
    return ui->tableView->GetSelectedRow();
}

// A row without a preset changes nothing. Otherwise the preset is copied first, so Parse works on
// the panel's own copy and not on the model's entry. Without a provider or its brush, Parse is
// skipped and the user gets the same message as for a text that cannot be read.
void PanelBrushPresets::ViewSelectionChanged(int row)
{
    const BrushPreset* chosen = mModel->GetPreset(row);
    if (!chosen)
        return;
    *mCurrentPreset = *chosen;
    ColorA<unsigned char> color(0, 0, 0, 0);
    Gradient gradient(QColor(0, 0, 0, 0));
    const bool blending = ui->checkboxUseBlendingMode->isChecked();
    const BrushVorleParameterSets sets = mVorle ? mVorle() : BrushVorleParameterSets();
    bool isColor = true;
    const bool parsed =
        sets.brush && sets.strings && mCurrentPreset->Parse(sets, blending, &color, &gradient, &isColor);
    if (!parsed)
        show_error(QCoreApplication::translate("PanelBrushPresets", "Brush loading failed!"));
    // Sent after a failure too, since Parse may have set some parameters before it stopped.
    emit BrushParametersChanged();
    // The colour source is known only when the whole text was read.
    if (!parsed || !ui->checkboxUseColor->isChecked())
        return;
    if (isColor)
        emit ChangeBasicColor(color);
    else
        emit ChangeGradient(gradient);
}

// The work is handed to the painter thread with the painter's pointer alone; nothing in it touches
// the panel, which may be gone by the time it runs.
void PanelBrushPresets::on_buttonNew_clicked()
{
    if (!mPainter)
        return;
    PainterQtInterface* painter = mPainter;
    mPainter->ExecuteInPainterThread(
        [painter] {
            if (ToolManager* tools = painter->GetToolManager())
                tools->SelectBrush(ToolId::VORLE);
            // Set after the tool is selected, and set even when there is no tool manager.
            painter->SetIsDrawingBrushIcon(true);
        },
        "");
}

// Two hops: the painter thread copies the picture, then the GUI thread finishes the preset. The
// capture travels as a raw pointer and has to outlive the first hop.
void PanelBrushPresets::SaveNewBrush(QString name)
{
    if (!mPainter || !mCapture)
        return;
    // The picture is copied where the painter draws it, and comes back here to be kept.
    QPointer<PanelBrushPresets> self(this);
    GuiNewBrushIcon* capture = mCapture;
    QThread* gui = thread();
    mPainter->ExecuteInPainterThread(
        [self, capture, gui, name] {
            const QImage picture = capture->CopyCapturePicture();
            exec_in_thread(
                gui,
                [self, name, picture] {
                    // Tested on the panel's own thread, where widgets are deleted, so the panel
                    // cannot vanish between the test and the call.
                    if (self)
                        self->FinishNewBrush(name, picture);
                },
                true, "");
        },
        "");
}

void PanelBrushPresets::FinishNewBrush(const QString& name, const QImage& picture)
{
    BrushPreset preset;
    const BrushVorleParameterSets sets = mVorle ? mVorle() : BrushVorleParameterSets();
    // Without a gradient the colour is stored whatever mIsBasicColorUsed says; the transparent
    // fallback only fills the argument then.
    const bool useColor = mIsBasicColorUsed() || !mGradient;
    const Gradient fallback(QColor(0, 0, 0, 0));
    preset.Serialize(sets, mBasicColor(), mGradient ? *mGradient : fallback, useColor);
    preset.thumbnail = QPixmap::fromImage(picture);
    preset.SetName(name);
    try {
        // A failure arrives as an exception. The early return below skips the end of icon drawing,
        // so the picture remains on the capture.
        mModel->AddPreset(preset, true, nullptr);
    } catch (const std::exception& error) {
        // The drawing stays, so that it can be saved again or given up.
        show_error(QString::fromUtf8(error.what()));
        if (mCapture)
            mCapture->AllowSaveAgain();
        return;
    }
    PainterQtInterface* painter = mPainter;
    GuiNewBrushIcon* capture = mCapture;
    mPainter->ExecuteInPainterThread(
        [painter, capture] {
            // Both calls run in one task on the painter thread, so drawing is switched off before
            // the capture is reset.
            painter->SetIsDrawingBrushIcon(false);
            capture->ResetCapture();
        },
        "");
}

void PanelBrushPresets::on_buttonDelete_clicked()
{
    const int row = GetSelectedRow();
    // A negative row means that nothing is selected.
    if (row < 0)
        return;
    const QString name = mModel->data(mModel->index(row, 0), Qt::DisplayRole).toString();
    if (!mAskQuestion(this, QStringLiteral("Tavrine"),
                      QCoreApplication::translate("PanelBrushPresets",
                                                  "Are you sure you want to delete the brush '%1'?")
                          .arg(name)))
        return;
    mModel->RemovePreset(row);
}

// The share button takes no clicks from here until OnPublishEnd.
void PanelBrushPresets::OnPublishBegin()
{
    ui->buttonShare->setEnabled(false);
}

void PanelBrushPresets::OnPublishEnd()
{
    ui->buttonShare->setEnabled(true);
}
