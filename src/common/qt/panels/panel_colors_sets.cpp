// The colours panel's colour sets: switching, creating, duplicating and removing them, the first-start
// set, sets from a picture or from the recent colours, and the entries of the dock's title-bar menu.
#include "qt/panels/panel_colors.h"
#include "qt/panels/panel_colors_ui.h"

#include "core/settings.h"
#include "core/user_messages.h"
#include "model/colors/color_quantizer.h"
#include "qt/colors/color_set_list_model.h"
#include "qt/colors/colors_model.h"
#include "qt/colors/colors_view.h"
#include "qt/colors/palette_color_item_delegate.h"
#include "qt/widgets/list_view_drop_sort.h"
#include "qt/widgets/titlebar_widget.h"

#include <QAction>
#include <QDir>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <exception>

namespace {

// Colours a picture gives a new set.
constexpr int kPanelColorsPictureColors = 16;

} // namespace

void PanelColors::SelectColorSet(int row)
{
    // The colours follow by way of the view: currentChanged runs OnColorSetsView_currentChanged,
    // which fills the list. Selecting the row that is already current emits nothing.
    ui->colorSetsView->setCurrentIndex(mpColorSetListModel->index(row, 0));
}

int PanelColors::InsertAndSelect(const ColorSet& set)
{
    // A negative row means that the set was not inserted; the current set then stays, and the
    // caller can tell from the result.
    const int row = mpColorSetListModel->InsertColorSet(set);
    if (row >= 0)
        SelectColorSet(row);
    return row;
}

void PanelColors::ShowColorSetName()
{
    const QModelIndex current = ui->colorSetsView->currentIndex();
    const QString name = current.isValid() ? current.data(Qt::DisplayRole).toString() : QString();
    ui->labelColorSetName->setText(name);
    ui->labelColorSetName->setToolTip(name);
}

// Replaces the shown colours with those of the new current set; without one the list stays empty.
// The entries are copied, so editing the list does not touch the set until
// OnColorsModel_ColorsChanged writes them back.
void PanelColors::OnColorSetsView_currentChanged(const QModelIndex& current, const QModelIndex&)
{
    ShowColorSetName();
    mpColorsModel->Clear();
    if (current.isValid()) {
        const QVector<ColorEntry>& colors = mpColorSetListModel->GetColorSet(current.row()).GetColors();
        mpColorsModel->InsertColors(std::vector<ColorEntry>(colors.begin(), colors.end()));
        // The entries go in as the set stores them, so hue order has to be made again after each
        // switch.
        if (ui->buttonColorOrder->isChecked())
            mpColorsModel->SortByColor();
        mpColorsView->UpdateScrollBarPolicy();
    }
    // After the switch has settled: the sets changed so far reach their files.
    QPointer<ColorSetListModel> sets(mpColorSetListModel);
    // Qt drops the call when the panel, its context object, is destroyed first; the guarded
    // pointer covers a list model that goes earlier.
    QTimer::singleShot(0, this, [sets] {
        if (sets)
            sets->SaveModified();
    });
}

// Writes the shown entries back into the current set through the list model. SaveModified is a
// separate step: it runs after a switch, after the default set is made and in the destructor.
void PanelColors::OnColorsModel_ColorsChanged()
{
    const QModelIndex current = ui->colorSetsView->currentIndex();
    if (!current.isValid())
        return;
    const std::vector<ColorEntry>& entries = mpColorsModel->GetEntries();
    mpColorSetListModel->SetColorSetColors(QVector<ColorEntry>(entries.begin(), entries.end()), current);
}

void PanelColors::on_buttonColorSetCreate_clicked()
{
    CreateEmptyColorSet(tr("New color set"));
}

void PanelColors::CreateEmptyColorSet(const QString& name)
{
    ColorSet set;
    set.SetName(name);
    InsertAndSelect(set);
}

bool PanelColors::HasDefaultColorSet() const
{
    // Compared by exact name, so this text has to stay the same as in CreateDefaultColorSet.
    const QString name = tr("Default color set");
    for (int row = 0; row < mpColorSetListModel->rowCount(); ++row)
        if (mpColorSetListModel->GetColorSet(row).GetName() == name)
            return true;
    return false;
}

void PanelColors::CreateDefaultColorSet()
{
    // The new set becomes current first, so that the colours loaded into the list below belong to
    // it; they are then written back and saved explicitly.
    CreateEmptyColorSet(tr("Default color set"));
    try {
        mpColorsModel->LoadFromFile(mColorsFolder + QStringLiteral("/default.colors"), false);
    } catch (const std::exception&) {
        // No starting colours shipped: a set to paint with all the same.
        mpColorsModel->GenerateRandomColors(100);
    }
    OnColorsModel_ColorsChanged();
    mpColorSetListModel->SaveModified();
    // Told as soon as the set is in its file: a program killed before its end makes no second one.
    Settings settings;
    settings.beginGroup("palette");
    settings.setValue("default_colorset_exists", "1");
    settings.endGroup();
}

void PanelColors::on_buttonColorSetDuplicate_clicked()
{
    DuplicateColorSet();
}

void PanelColors::DuplicateColorSet()
{
    const int current = CurrentSetRow();
    if (current < 0)
        return;
    // What the list shows, also before the set was written back or saved; new ids in the copy.
    ColorSet copy = mpColorSetListModel->GetColorSet(current);
    QVector<ColorEntry> entries;
    // The loop variable is a copy, so setting its id to -1 leaves the ids of the shown entries
    // alone.
    for (ColorEntry entry : mpColorsModel->GetEntries()) {
        entry.id = -1;
        entries.push_back(entry);
    }
    copy.SetColors(entries);
    InsertAndSelect(copy);
}

void PanelColors::on_buttonColorSetRemove_clicked()
{
    // The last set is never removed: the panel always has a set to add colours to.
    const int current = CurrentSetRow();
    if (mpColorSetListModel->rowCount() <= 1 || current < 0)
        return;
    const ColorSet& set = mpColorSetListModel->GetColorSet(current);
    // An empty set goes without a question, as no colours are lost. In the message box No is the
    // default button, so pressing Enter alone does not remove the set.
    if (!set.GetColors().isEmpty()) {
        const QString title = tr("Remove existing color set");
        const QString text =
            tr("Do you want to remove color set %1?")
                .arg(QLatin1Char('\'') + mpColorSetListModel->index(current, 0).data().toString() +
                     QLatin1Char('\''));
        const bool yes = mQuestion
                             ? mQuestion(this, title, text)
                             : QMessageBox::question(this, title, text, QMessageBox::Yes | QMessageBox::No,
                                                     QMessageBox::No) == QMessageBox::Yes;
        if (!yes)
            return;
    }
    mpColorSetListModel->removeRows(current, 1);
}

void PanelColors::CreateColorSetFromRecentColors()
{
    ColorSet set;
    set.SetName(tr("New color set"));
    // The entries are copied at this moment: later strokes change the recent list but not the set.
    // An empty recent list gives an empty set.
    const std::vector<ColorEntry>& recent = mpRecentModel->GetEntries();
    set.SetColors(QVector<ColorEntry>(recent.begin(), recent.end()));
    InsertAndSelect(set);
}

void PanelColors::OnOpenPictureDialogAccepted()
{
    const QStringList files = mpOpenPictureDialog->selectedFiles();
    if (files.isEmpty())
        return;
    CreateColorSetFromPicture(files.first());
}

bool PanelColors::CreateColorSetFromPicture(const QString& path)
{
    // Remembered before the picture is read, so the dialog starts in this folder again, also in
    // the next run, even when the picture turns out to be unusable.
    const QString folder = QFileInfo(path).absolutePath();
    mpOpenPictureDialog->setDirectory(folder);
    Settings settings;
    settings.beginGroup("palette");
    settings.setValue("picture_file_path", folder);
    settings.endGroup();

    std::vector<QColor> colors;
    QString error;
    if (!CreateColorsFromPicture(path, colors, &error)) {
        show_error(error);
        return false;
    }
    ColorSet set;
    // baseName stops at the first dot: beach.old.png gives the name beach.
    set.SetName(QFileInfo(path).baseName());
    // The id -1 stands for an entry without an id of its own yet, as in DuplicateColorSet.
    for (const QColor& color : colors)
        set.GetColors().push_back(ColorEntry(color, -1, QString()));
    // A set that could not be inserted counts as a failure too, although the picture was read.
    return InsertAndSelect(set) >= 0;
}

bool PanelColors::CreateColorsFromPicture(const QString& path, std::vector<QColor>& colors, QString* error)
{
    // Read, scaled and quantised in memory: no scaled copy in a shared temporary folder.
    colors.clear();
    ColorQuantizer quantizer;
    colors = quantizer.CreateColorSetFromFile(path, kPanelColorsPictureColors, false, {}, error);
    return !colors.empty();
}

// ---------------------------------------------------------------------------------------- title-bar menu

void PanelColors::AddTitleBarActions(QWidget* parent)
{
    // The dock may hold the panel inside a scroll area.
    TitlebarWidget* titleBar = TitlebarWidget::OfDockAround(parent);
    QMenu* menu = titleBar ? titleBar->GetMenu() : nullptr;
    // Without a title-bar menu there is nothing to fill. The second test stops a repeated call,
    // which would put the same entries into the menu twice.
    if (!menu || mpActionLargeIcons)
        return;

    mpActionLargeIcons = menu->addAction(tr("Large Icons"));
    mpActionLargeIcons->setObjectName(QStringLiteral("actionColorsLargeIcons"));
    mpActionLargeIcons->setCheckable(true);
    Settings settings;
    settings.beginGroup("palette");
    // Checked before toggled is connected, so that restoring the state does not run ApplyIconSize,
    // which would reset the list and write the setting again.
    mpActionLargeIcons->setChecked(settings.value("large_icons", "0").toString() == "1");
    settings.endGroup();
    mLargeIcons = mpActionLargeIcons->isChecked();
    connect(mpActionLargeIcons, &QAction::toggled, this, [this] { ApplyIconSize(); });

    menu->addSeparator();
    mpActionShowColorNames = menu->addAction(tr("Show Color Names"));
    mpActionShowColorNames->setObjectName(QStringLiteral("actionShowColorNames"));
    mpActionShowColorNames->setCheckable(true);
    mpActionShowColorNames->setChecked(!mpColorsDelegate->iconsOnly);
    ApplyColorNames(mpActionShowColorNames->isChecked());
    // triggered follows an activation of the entry, not setChecked, so SetColorNamesMode has to
    // call ApplyColorNames itself after changing the check mark.
    connect(mpActionShowColorNames, &QAction::triggered, this, [this](bool on) { ApplyColorNames(on); });

    menu->addSeparator();
    QAction* fromPicture = menu->addAction(tr("Create Color Set from Image File"));
    fromPicture->setObjectName(QStringLiteral("actionColorSetFromImage"));
    // The result of exec is not needed: the accepted signal leads to OnOpenPictureDialogAccepted.
    connect(fromPicture, &QAction::triggered, this, [this] { mpOpenPictureDialog->exec(); });
    QAction* fromRecent = menu->addAction(tr("Create Color Set from Last Used Colors"));
    fromRecent->setObjectName(QStringLiteral("actionColorSetFromRecent"));
    connect(fromRecent, &QAction::triggered, this, [this] { CreateColorSetFromRecentColors(); });
}

void PanelColors::ApplyColorNames(bool shown)
{
    // The delegate's flag is the inverse of shown, and the destructor saves show_color_names from
    // it. The model can be edited only while the names are visible.
    mpColorsDelegate->SetIconsOnly(!shown);
    mpColorsModel->editable = shown;
    mpColorsModel->Reset();
    mpColorsView->UpdateScrollBarPolicy();
}

void PanelColors::SetColorNamesMode(int mode)
{
    if (mode == 0 || mode == 1) {
        // Works without the menu entry as well: the check mark is updated only if there is one,
        // while the list follows in both cases.
        if (mpActionShowColorNames)
            mpActionShowColorNames->setChecked(mode == 1);
        ApplyColorNames(mode == 1);
        return;
    }
    mpColorsModel->Reset();
    mpColorsView->UpdateScrollBarPolicy();
}
