// The colours panel: its form, the two colour lists and the colour-set list.
#include "qt/panels/panel_colors.h"
#include "qt/panels/panel_colors_ui.h"

#include "core/parameter_types.h"
#include "core/settings.h"
#include "model/brushes/brush_pick_color_triple.h"
#include "model/colors/palette.h"
#include "model/image/image_qt_conversions.h"
#include "model/image/qimage_utils.h"
#include "model/image/to_qcolor.h"
#include "painter/layer_row_icons.h"
#include "painter/painter.h"
#include "qt/colors/color_set_list_model.h"
#include "qt/colors/colors_model.h"
#include "qt/colors/colors_view.h"
#include "qt/colors/palette_color_item_delegate.h"
#include "qt/keyboard/keyboard_action_manager.h"
#include "qt/widgets/color_button.h"
#include "qt/widgets/dpi_manager.h"
#include "qt/widgets/list_view_drop_sort.h"
#include "qt/widgets/list_widgets.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Rounds to the nearest whole pixel, halves away from zero, and gives at least 1, so that a size
// at a small scale cannot vanish: 20.5 becomes 21 and 0.3 becomes 1.
int panel_colors_scaled(float value)
{
    const float v = std::round(value);
    return std::max(1, int(v));
}

} // namespace

PanelColors::PanelColors(QWidget* parent) : QWidget(parent)
{
    Build(ColorSetListModel::GetColorsFolderPath());
}

PanelColors::PanelColors(const QString& colorsFolder, QWidget* parent) : QWidget(parent)
{
    Build(colorsFolder);
}

// Shared by both constructors, and the order matters: models, delegates and stored settings come
// first, then the signal connections and the title-bar entries. Only then is a colour set
// selected, so that its currentChanged already reaches the handler that fills the colour list.
void PanelColors::Build(const QString& colorsFolder)
{
    ui = std::make_unique<Ui_PanelColors>();
    ui->setupUi(this);
    mpColorsView = ui->colorsView;
    mpRecentView = ui->colorsViewRecent;
    mColorsFolder = colorsFolder;
    mpColorsModel = new ColorsModelPalette(this);
    mpRecentModel = new ColorsModelRecent(this);
    mpColorsView->SetModel(mpColorsModel);
    mpRecentView->SetModel(mpRecentModel);
    mpRecentView->dropsDisabled = true;
    mpRecentView->adjustScrollBarOnResize = false;
    // setItemDelegate does not take ownership, so the panel keeps the delegates alive itself. Each
    // list has its own because the swatch sizes differ.
    mpColorsDelegate = std::make_shared<PaletteColorItemDelegate>();
    mpRecentDelegate = std::make_shared<PaletteColorItemDelegate>();
    mpColorsView->setItemDelegate(mpColorsDelegate.get());
    mpRecentView->setItemDelegate(mpRecentDelegate.get());

    Settings settings;
    settings.beginGroup("palette");
    const bool hueOrder = settings.value("button_color_order", "0").toString() == "1";
    mLargeIcons = settings.value("large_icons", "0").toString() == "1";
    const bool names = settings.value("show_color_names", "0").toString() == "1";
    const int selected = settings.value("selected_palette", 0).toInt();
    const bool defaultSetExists = settings.value("default_colorset_exists", "0").toString() == "1";
    const QString pictureFolder = settings.value("picture_file_path").toString();
    settings.endGroup();
    mpColorsDelegate->SetIconsOnly(!names);
    mpColorsModel->editable = names;
    {
        // Only the stored state: the toggle handler would re-sort an empty list.
        QSignalBlocker block(ui->buttonColorOrder);
        ui->buttonColorOrder->setChecked(hueOrder);
    }
    mpColorsModel->orderMode = hueOrder ? ColorsModel::ColorOrder : ColorsModel::NewestFirst;

    mpColorSetListModel = new ColorSetListModel(colorsFolder, this);
    ui->colorSetsView->setModel(mpColorSetListModel);
    // Never an empty selection while sets exist: there is always a current set to show.
    auto* setSelection = new ColorSetSelectionModel(mpColorSetListModel);
    setSelection->setParent(ui->colorSetsView);
    ui->colorSetsView->SetSelectionModel(setSelection);
    ui->colorSetsView->SetItemDelegate(new EditorPositionItemDelegate(ui->colorSetsView));
    // Has to follow SetSelectionModel: the connection is to the selection model in place at this
    // moment, not to one installed later.
    connect(ui->colorSetsView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &PanelColors::OnColorSetsView_currentChanged);
    connect(mpColorSetListModel, &QAbstractItemModel::dataChanged, this, &PanelColors::ShowColorSetName);
    connect(mpColorsModel, &ColorsModelPalette::ColorsChanged, this,
            &PanelColors::OnColorsModel_ColorsChanged);
    connect(mpColorsModel, &QAbstractItemModel::dataChanged, this, [this] { OnColorsModel_ColorsChanged(); });
    // Qt reports the second press of a double click as doubleClicked instead of pressed. Both lead
    // to the same handler, so a quick second click still counts as a choice.
    connect(mpColorsView, &QAbstractItemView::pressed, this, &PanelColors::ColorsViewItemClicked);
    connect(mpColorsView, &QAbstractItemView::doubleClicked, this, &PanelColors::ColorsViewItemClicked);
    connect(mpRecentView, &QAbstractItemView::pressed, this, &PanelColors::ColorsViewRecentItemClicked);
    connect(mpRecentView, &QAbstractItemView::doubleClicked, this, &PanelColors::ColorsViewRecentItemClicked);
    connect(mpColorsView, &ColorsView::CurrentIndexChanged, this, &PanelColors::OnColorsViewIndexChanged);
    connect(mpRecentView, &ColorsView::CurrentIndexChanged, this,
            &PanelColors::OnColorsViewRecentIndexChanged);

    mpOpenPictureDialog = new QFileDialog(this, tr("Open picture"), pictureFolder,
                                          tr("Image Files") + QStringLiteral(" (") + picture_file_patterns() +
                                              QLatin1Char(')'));
    mpOpenPictureDialog->setObjectName(QStringLiteral("openPictureDialog"));
    mpOpenPictureDialog->setDefaultSuffix(QStringLiteral("png"));
    mpOpenPictureDialog->setAcceptMode(QFileDialog::AcceptOpen);
    mpOpenPictureDialog->setFileMode(QFileDialog::ExistingFile);
    connect(mpOpenPictureDialog, &QDialog::accepted, this, &PanelColors::OnOpenPictureDialogAccepted);

    // Comes after the delegate has its stored icons-only state, because the Show Color Names entry
    // takes its check mark from there.
    AddTitleBarActions(parentWidget());

    const bool canWrite = !mpColorSetListModel->GetFolderPath().isEmpty();
    // Two checks, the stored mark and the search by name: a default set that the user removed does
    // not come back, and an existing one is not doubled when the mark is missing.
    if (!defaultSetExists && canWrite && !HasDefaultColorSet())
        CreateDefaultColorSet();
    // A list that is still empty gets one empty set. Otherwise the stored row is used if it still
    // exists: with 3 sets in the list, a stored 5 falls back to row 0.
    if (mpColorSetListModel->rowCount() == 0 && canWrite)
        on_buttonColorSetCreate_clicked();
    else if (mpColorSetListModel->rowCount() > 0)
        SelectColorSet(selected >= 0 && selected < mpColorSetListModel->rowCount() ? selected : 0);
    DpiManager::Instance().AddCallback(
        this, [this](int, int dpi) { OnDpiChanged(dpi); }, true);
    UpdateLayoutOrientation(true);
}

PanelColors::~PanelColors()
{
    // The colours shown belong to the current set: written with the others before the models go.
    if (mpColorSetListModel) {
        OnColorsModel_ColorsChanged();
        mpColorSetListModel->SaveModified();
    }
    Settings settings;
    settings.beginGroup("palette");
    settings.setValue("show_color_names", mpColorsDelegate->iconsOnly ? "0" : "1");
    settings.setValue("button_color_order", ui->buttonColorOrder->isChecked() ? "1" : "0");
    settings.setValue("selected_palette", std::max(0, CurrentSetRow()));
    // Written at every close, whatever sets remain, so that a default set the user removed is not
    // made again at the next start.
    settings.setValue("default_colorset_exists", "1");
    settings.endGroup();
    // The views hold the delegates by pointer: they go first.
    mpColorsView->setItemDelegate(nullptr);
    mpRecentView->setItemDelegate(nullptr);
}

int PanelColors::CurrentSetRow() const
{
    const QModelIndex current = ui->colorSetsView->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void PanelColors::PainterInitializationFinished()
{
    if (!mpPainter)
        return;
    // The callback may run after the panel is gone; the guarded pointer is null then and the
    // callback does nothing.
    QPointer<PanelColors> self(this);
    if (BrushPickColor* picker = mpPainter->GetBrushPickColorTriple()) {
        // The parameter drives the button, so mix mode switched elsewhere shows here too.
        // setChecked does not emit clicked, so on_buttonMixColor_clicked does not run in return.
        picker->GetMixModeActiveParameter()->AddTypedCallback(
            thread(),
            [self](ParameterBool* p) {
                if (!self)
                    return;
                self->ui->buttonMixColor->setChecked(p->GetValue());
                emit self->MixModeToggled(p->GetValue());
            },
            true);
    }
    if (PaintColorSource* palette = mpPainter->GetPalette())
        ui->buttonBasicColor->SetColor(to_qcolor(palette->GetCurrentColor()));
}

void PanelColors::UpdateTooltips()
{
    const auto action = KeyboardActionManager::Instance().GetAction(QStringLiteral("mix_mode"));
    if (action)
        ui->buttonMixColor->setToolTip(tr("Mix Color %1").arg(action->GetShortcutHint()));
}

// ---------------------------------------------------------------------------------------- sizes

void PanelColors::OnDpiChanged(int)
{
    ApplyIconSize();
    UpdateRecentIconSize();
    // The sets' thumbnails follow the interface scale (49 px at 96 dpi).
    const int thumbnail = DpiManager::Scale(49);
    ui->colorSetsView->setIconSize(QSize(thumbnail, thumbnail));
    mpColorSetListModel->SetIconSize(ui->colorSetsView->iconSize());
    // Forced, so that the arrangement is applied afresh even when the width stays on the same side
    // of the new threshold.
    UpdateLayoutOrientation(true);
}

void PanelColors::UpdateRecentIconSize()
{
    // A sixth of the dpi is 16 px at 96 dpi and 24 px at 144. At 144 the pixmap is then 22 px and
    // the view at most 26 px high.
    const float e = float(DpiManager::Instance().GetDpi());
    const int recent = panel_colors_scaled(e / 6.0f);
    mpRecentModel->pixmapSize = recent - 2;
    mpRecentView->setIconSize(QSize(recent, recent));
    mpRecentDelegate->swatchSize = mpRecentView->iconSize();
    mpRecentView->setMaximumHeight(recent + 2);
    mpRecentModel->Reset();
}

QSize PanelColors::sizeHint() const
{
    // The scroll views' own hints are far taller than a docked colour set needs.
    return QSize(DpiManager::Scale(200), DpiManager::Scale(100));
}

void PanelColors::ApplyIconSize()
{
    // Once the menu entry exists, it decides; a panel without a title-bar menu keeps the value
    // read from the settings.
    if (mpActionLargeIcons)
        mLargeIcons = mpActionLargeIcons->isChecked();
    const float e = float(DpiManager::Instance().GetDpi());
    // At 120 dpi a small swatch is 20 px and a large one 40 px, with pixmaps 2 px smaller, and
    // textWidth is 80 px.
    const int swatch = panel_colors_scaled(e / 96.0f * (mLargeIcons ? 32.0f : 16.0f));
    mpColorsDelegate->swatchSize = QSize(swatch, swatch);
    mpColorsDelegate->textWidth = panel_colors_scaled(e * 64.0f / 96.0f);
    mpColorsModel->pixmapSize = swatch - 2;
    mpColorsView->setIconSize(QSize(swatch, swatch));
    mpColorsModel->Reset();
    Settings settings;
    settings.beginGroup("palette");
    settings.setValue("large_icons", mLargeIcons ? "1" : "0");
    settings.endGroup();
}

void PanelColors::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    UpdateLayoutOrientation(false);
}

void PanelColors::UpdateLayoutOrientation(bool force)
{
    if (width() <= 0 || height() <= 0)
        return;
    // Narrow panels stack the two button groups; wide ones keep them in one row.
    const int threshold = panel_colors_scaled(float(DpiManager::Instance().GetDpi()) * 134.0f / 96.0f);
    // The border is 134 px at 96 dpi and 201 px at 144: there a panel 200 px wide is stacked (mode
    // 1) and one of 201 px is not (mode 2).
    const int mode = width() < threshold ? 1 : 2;
    if (mode == mLayoutMode && !force)
        return;
    mLayoutMode = mode;
    QBoxLayout* bar = ui->hlayoutColorsView;
    QBoxLayout* first = ui->horizontalLayout_0;
    QBoxLayout* second = ui->horizontalLayout_1;
    // Gives null for a missing item as well as for one that is no spacer, so the -1 that count() -
    // 1 yields for an empty layout may be passed. The changes below ask this first, so repeated
    // forced calls neither pile up stretches nor take out a button.
    auto spacerAt = [](QBoxLayout* layout, int i) {
        QLayoutItem* item = i >= 0 && i < layout->count() ? layout->itemAt(i) : nullptr;
        return item ? item->spacerItem() : nullptr;
    };
    auto removeAt = [](QBoxLayout* layout, int i) { delete layout->takeAt(i); };
    bar->setDirection(mode == 1 ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    if (mode == 1) {
        // Stacked: the first group pushed to the start of its row, the second to the end.
        if (spacerAt(bar, 1))
            removeAt(bar, 1);
        if (!spacerAt(first, first->count() - 1))
            first->addStretch(0);
        if (!spacerAt(second, 0))
            second->insertStretch(0);
    } else {
        // Side by side, one stretch at index 1 of the bar keeps the groups apart, and the
        // stretches that stacking added inside them have to go.
        if (!spacerAt(bar, 1))
            bar->insertStretch(1);
        if (spacerAt(first, first->count() - 1))
            removeAt(first, first->count() - 1);
        if (spacerAt(second, 0))
            removeAt(second, 0);
    }
}

// ---------------------------------------------------------------------------------------- colour lists

void PanelColors::ColorsViewItemClicked(const QModelIndex& index)
{
    if (!index.isValid() || index.row() >= mpColorsModel->rowCount())
        return;
    emit ColorsViewClicked(mpColorsModel->GetColor(index.row()));
    // The colour has just been sent. The flag tells the next index change not to send it a second
    // time as SelectedColorRecentChanged.
    mColorClicked = true;
    emit ColorClicked();
}

void PanelColors::ColorsViewRecentItemClicked(const QModelIndex& index)
{
    if (!index.isValid() || index.row() >= mpRecentModel->rowCount())
        return;
    emit ColorsViewClicked(mpRecentModel->GetColor(index.row()));
    mColorClicked = true;
    emit ColorClicked();
}

void PanelColors::OnColorsViewIndexChanged(const QModelIndex& index)
{
    // A choice in one list takes the selection away from the other. The signals are blocked
    // because the other list's handler does the same in return and would clear this one.
    if (QItemSelectionModel* selection = mpRecentView->selectionModel()) {
        QSignalBlocker block(selection);
        selection->reset();
        mpRecentModel->Reset();
    }
    // Sends the colour when the index changed without a click, by keyboard for example. A cleared
    // selection has row -1 and sends nothing, and mix mode holds the colour back. The flag is then
    // dropped, as it covers a single change.
    if (!mColorClicked && index.row() >= 0 && index.row() < mpColorsModel->rowCount() &&
        !ui->buttonMixColor->isChecked())
        emit SelectedColorRecentChanged(mpColorsModel->GetColor(index.row()));
    mColorClicked = false;
}

void PanelColors::OnColorsViewRecentIndexChanged(const QModelIndex& index)
{
    // Same steps as OnColorsViewIndexChanged with the two lists exchanged; a change to one belongs
    // in both.
    if (QItemSelectionModel* selection = mpColorsView->selectionModel()) {
        QSignalBlocker block(selection);
        selection->reset();
        mpColorsModel->Reset();
    }
    if (!mColorClicked && index.row() >= 0 && index.row() < mpRecentModel->rowCount() &&
        !ui->buttonMixColor->isChecked())
        emit SelectedColorRecentChanged(mpRecentModel->GetColor(index.row()));
    mColorClicked = false;
}

void PanelColors::AddRecentColor(const QColor& color)
{
    if (mpRecentView->HasSelection()) {
        // Read before AddColor, which can move the rows. When the painted colour is the selected
        // one, the selection follows it to the returned row; painting blue while red is selected
        // clears it instead.
        const QColor selected = mpRecentView->GetColor(mpRecentView->GetSelectedRow());
        const int row = mpRecentModel->AddColor(color);
        // Moving the highlight along is not a choice by the user, so the selection model stays
        // silent and no colour is sent out.
        QSignalBlocker block(mpRecentView->selectionModel());
        if (colors_equal(selected, color) && row >= 0)
            mpRecentView->setCurrentIndex(mpRecentModel->index(row, 0));
        else
            mpRecentView->setCurrentIndex(QModelIndex());
    } else {
        mpRecentModel->AddColor(color);
    }
    // A selected swatch of the set stays selected only while it shows the colour painted with.
    if (mpColorsView->HasSelection() &&
        !colors_equal(mpColorsView->GetColor(mpColorsView->GetSelectedRow()), color))
        mpColorsView->setCurrentIndex(QModelIndex());
}

void PanelColors::on_buttonSaveColor_clicked()
{
    PaintColorSource* palette = mpPainter ? mpPainter->GetPalette() : nullptr;
    if (!palette)
        return;
    const int row = mpColorsModel->AddColor(to_qcolor(palette->GetCurrentColor()));
    if (row >= 0)
        mpColorsView->setCurrentIndex(mpColorsModel->index(row, 0));
}

void PanelColors::on_buttonRemoveColor_clicked()
{
    if (!mpColorsView->HasSelection())
        return;
    // Removing the row can move the current index to a neighbour; without the flag that
    // neighbour's colour would be sent out as if chosen.
    mColorClicked = true;
    mpColorsModel->RemoveColor(mpColorsView->GetSelectedRow());
}

void PanelColors::on_buttonColorOrder_toggled(bool hueOrder)
{
    // Sorting moves the rows, so the selection is remembered by its colour and looked up again
    // afterwards. If the selected red goes from row 2 to row 7, row 7 becomes current.
    const bool hadSelection = mpColorsView->HasSelection();
    const QColor selected = hadSelection ? mpColorsView->GetColor(mpColorsView->GetSelectedRow()) : QColor();
    mpColorsModel->orderMode = hueOrder ? ColorsModel::ColorOrder : ColorsModel::NewestFirst;
    if (hueOrder)
        mpColorsModel->SortByColor();
    else
        mpColorsModel->SortById();
    const int row = hadSelection ? mpColorsModel->FindColor(selected) : -1;
    if (row >= 0)
        mpColorsView->setCurrentIndex(mpColorsModel->index(row, 0));
}

void PanelColors::on_buttonBasicColor_clicked()
{
    emit ColorClicked();
    if (!mpPainter)
        return;
    const QColor initial = ui->buttonBasicColor->GetColor();
    // A replacement dialog has to keep the rule of QColorDialog that an invalid colour means
    // cancelled.
    const QColor picked = mColorDialog ? mColorDialog(initial, this) : QColorDialog::getColor(initial, this);
    if (!picked.isValid())
        return;
    ui->buttonBasicColor->SetColor(picked);
    emit SelectedColorRecentChanged(picked);
}

void PanelColors::OnCColorChanged(QColor color)
{
    // A swatch stays selected only while it shows the painting colour.
    for (ColorsView* view : {mpColorsView, mpRecentView}) {
        if (!view->HasSelection() || colors_equal(view->GetColor(view->GetSelectedRow()), color))
            continue;
        // Cleared with signals blocked, because the index handler would also clear the other list,
        // which may rightly be showing this colour.
        if (QItemSelectionModel* selection = view->selectionModel()) {
            QSignalBlocker block(selection);
            selection->reset();
        }
        view->GetModel()->Reset();
    }
    ui->buttonBasicColor->SetColor(color);
}

void PanelColors::on_buttonUseColorTracing_toggled(bool on)
{
    emit SetUseColorTracing(on);
}

void PanelColors::SetUseColorTracingChecked(bool on)
{
    // A changed state emits toggled and with it SetUseColorTracing; setting the state the button
    // already has emits nothing, which ends a round trip between panel and listener.
    ui->buttonUseColorTracing->setChecked(on);
}

void PanelColors::on_buttonMixColor_clicked(bool on)
{
    // Listeners hear of the click even without a painter or picker. With both present the
    // parameter is set too, and the callback from PainterInitializationFinished keeps the button
    // equal to it.
    emit MixModeToggled(on);
    if (BrushPickColor* picker = mpPainter ? mpPainter->GetBrushPickColorTriple() : nullptr)
        picker->GetMixModeActiveParameter()->SetValue(on);
}
