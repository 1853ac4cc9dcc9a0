// The colours panel: its form, the two colour lists and the colour-set list.
#include "qt/panels/panel_colors.h"

#include "core/parameter_types.h"
#include "core/settings.h"
#include "painter/brushes/brush_pick_color_triple.h"
#include "painter/colors/palette.h"
#include "painter/image/to_qcolor.h"
#include "painter/layer_row_icons.h"
#include "painter/painter.h"
#include "qt/colors/color_set_list_model.h"
#include "qt/colors/colors_model.h"
#include "qt/colors/colors_view.h"
#include "qt/colors/palette_color_item_delegate.h"
#include "qt/widgets/color_button.h"
#include "qt/widgets/dpi_manager.h"
#include "qt/widgets/list_view_drop_sort.h"

#include <QColorDialog>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

// The colours panel's widget tree, written by hand in the way a Designer form is generated.
class Ui_PanelColors {
public:
    QVBoxLayout* verticalLayout;
    QSplitter* splitter;
    QWidget* frameColors;
    QVBoxLayout* verticalLayoutColors;
    QHBoxLayout* horizontalLayoutRecent;
    ColorButton* buttonBasicColor;
    ColorsView* colorsViewRecent;
    ColorsView* colorsView;
    QHBoxLayout* hlayoutColorsView;
    QHBoxLayout* horizontalLayout_0;
    QPushButton* buttonMixColor;
    QPushButton* buttonUseColorTracing;
    QHBoxLayout* horizontalLayout_1;
    QPushButton* buttonColorOrder;
    QPushButton* buttonSaveColor;
    QPushButton* buttonRemoveColor;
    QWidget* frameColorSets;
    QVBoxLayout* verticalLayoutSets;
    ListViewDropSort* colorSetsView;
    QHBoxLayout* horizontalLayoutSets;
    QPushButton* buttonColorSetCreate;
    QPushButton* buttonColorSetDuplicate;
    QPushButton* buttonColorSetRemove;

    static QPushButton* MakeButton(QWidget* parent, const char* name, const char* icon, const char* tip,
                                   bool checkable)
    {
        auto* button = new QPushButton(parent);
        button->setObjectName(QString::fromLatin1(name));
        button->setFixedSize(24, 24);
        button->setFocusPolicy(Qt::ClickFocus);
        button->setIcon(QIcon(layer_row_icon(QString::fromLatin1(icon), QSize(48, 48))));
        button->setCheckable(checkable);
        button->setToolTip(QCoreApplication::translate("PanelColors", tip));
        return button;
    }

    void setupUi(QWidget* PanelColors)
    {
        if (PanelColors->objectName().isEmpty())
            PanelColors->setObjectName(QStringLiteral("PanelColors"));
        verticalLayout = new QVBoxLayout(PanelColors);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setContentsMargins(0, 0, 0, 0);
        verticalLayout->setSpacing(0);
        splitter = new QSplitter(Qt::Vertical, PanelColors);
        splitter->setObjectName(QStringLiteral("splitter"));
        verticalLayout->addWidget(splitter);

        frameColors = new QWidget(splitter);
        frameColors->setObjectName(QStringLiteral("frameColors"));
        verticalLayoutColors = new QVBoxLayout(frameColors);
        verticalLayoutColors->setContentsMargins(2, 2, 2, 2);
        verticalLayoutColors->setSpacing(2);
        horizontalLayoutRecent = new QHBoxLayout();
        horizontalLayoutRecent->setSpacing(2);
        buttonBasicColor = new ColorButton(frameColors);
        buttonBasicColor->setObjectName(QStringLiteral("buttonBasicColor"));
        buttonBasicColor->setFixedSize(24, 18);
        horizontalLayoutRecent->addWidget(buttonBasicColor);
        colorsViewRecent = new ColorsView(frameColors);
        colorsViewRecent->setObjectName(QStringLiteral("colorsViewRecent"));
        colorsViewRecent->setMaximumHeight(18);
        horizontalLayoutRecent->addWidget(colorsViewRecent);
        verticalLayoutColors->addLayout(horizontalLayoutRecent);
        colorsView = new ColorsView(frameColors);
        colorsView->setObjectName(QStringLiteral("colorsView"));
        // Small floors: the dock shares its column with the navigator and the layers.
        colorsView->setMinimumSize(24, 24);
        verticalLayoutColors->addWidget(colorsView);
        hlayoutColorsView = new QHBoxLayout();
        hlayoutColorsView->setObjectName(QStringLiteral("hlayoutColorsView"));
        horizontalLayout_0 = new QHBoxLayout();
        horizontalLayout_0->setObjectName(QStringLiteral("horizontalLayout_0"));
        buttonMixColor = MakeButton(frameColors, "buttonMixColor", ":/icons/final/hires/tav-mix-color.png",
                                    "Mix Color (X)", true);
        horizontalLayout_0->addWidget(buttonMixColor);
        buttonUseColorTracing =
            MakeButton(frameColors, "buttonUseColorTracing", ":/icons/final/hires/tav-trace-image.png",
                       "Use Color Tracing (select tracing layer first)", true);
        horizontalLayout_0->addWidget(buttonUseColorTracing);
        hlayoutColorsView->addLayout(horizontalLayout_0);
        hlayoutColorsView->addItem(new QSpacerItem(1, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        horizontalLayout_1 = new QHBoxLayout();
        horizontalLayout_1->setObjectName(QStringLiteral("horizontalLayout_1"));
        buttonColorOrder = MakeButton(frameColors, "buttonColorOrder", ":/icons/final/hires/list-order.png",
                                      "Order by Hue", true);
        horizontalLayout_1->addWidget(buttonColorOrder);
        buttonSaveColor =
            MakeButton(frameColors, "buttonSaveColor", ":/icons/final/hires/add-2.png", "Add Color", false);
        horizontalLayout_1->addWidget(buttonSaveColor);
        buttonRemoveColor = MakeButton(frameColors, "buttonRemoveColor", ":/icons/final/hires/remove-2.png",
                                       "Remove Color", false);
        horizontalLayout_1->addWidget(buttonRemoveColor);
        hlayoutColorsView->addLayout(horizontalLayout_1);
        verticalLayoutColors->addLayout(hlayoutColorsView);

        frameColorSets = new QWidget(splitter);
        frameColorSets->setObjectName(QStringLiteral("frameColorSets"));
        verticalLayoutSets = new QVBoxLayout(frameColorSets);
        verticalLayoutSets->setContentsMargins(2, 2, 2, 2);
        verticalLayoutSets->setSpacing(2);
        colorSetsView = new ListViewDropSort(frameColorSets);
        colorSetsView->setObjectName(QStringLiteral("colorSetsView"));
        colorSetsView->setViewMode(QListView::IconMode);
        colorSetsView->setIconSize(QSize(49, 49));
        colorSetsView->setResizeMode(QListView::Adjust);
        colorSetsView->setMovement(QListView::Snap);
        colorSetsView->setMinimumSize(24, 24);
        verticalLayoutSets->addWidget(colorSetsView);
        horizontalLayoutSets = new QHBoxLayout();
        horizontalLayoutSets->addItem(new QSpacerItem(1, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        buttonColorSetCreate = MakeButton(frameColorSets, "buttonColorSetCreate",
                                          ":/icons/final/hires/layer-add-2.png", "Add New Color Set", false);
        horizontalLayoutSets->addWidget(buttonColorSetCreate);
        buttonColorSetDuplicate =
            MakeButton(frameColorSets, "buttonColorSetDuplicate", ":/icons/final/hires/layer-duplicate-5.png",
                       "Duplicate Color Set", false);
        horizontalLayoutSets->addWidget(buttonColorSetDuplicate);
        buttonColorSetRemove =
            MakeButton(frameColorSets, "buttonColorSetRemove", ":/icons/final/hires/layer-remove-2.png",
                       "Remove Color Set", false);
        horizontalLayoutSets->addWidget(buttonColorSetRemove);
        verticalLayoutSets->addLayout(horizontalLayoutSets);
        PanelColors->setWindowTitle(QCoreApplication::translate("PanelColors", "Form"));
        QMetaObject::connectSlotsByName(PanelColors);
    }
};

namespace {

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

void PanelColors::Build(const QString& colorsFolder)
{
    ui = std::make_unique<Ui_PanelColors>();
    ui->setupUi(this);
    mpColorsView = ui->colorsView;
    mpRecentView = ui->colorsViewRecent;
    mpColorsModel = new ColorsModelPalette(this);
    mpColorsModel->editable = true;
    mpRecentModel = new ColorsModelRecent(this);
    mpColorsView->SetModel(mpColorsModel);
    mpRecentView->SetModel(mpRecentModel);
    mpRecentView->dropsDisabled = true;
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
    settings.endGroup();
    mpColorsDelegate->SetIconsOnly(!names);
    ui->buttonColorOrder->setChecked(hueOrder);
    mpColorsModel->orderMode = hueOrder ? ColorsModel::ColorOrder : ColorsModel::NewestFirst;

    mpColorSetListModel = new ColorSetListModel(colorsFolder, this);
    ui->colorSetsView->setModel(mpColorSetListModel);
    connect(ui->colorSetsView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &PanelColors::OnColorSetsView_currentChanged);
    connect(mpColorsModel, &ColorsModelPalette::ColorsChanged, this,
            &PanelColors::OnColorsModel_ColorsChanged);
    connect(mpColorsModel, &QAbstractItemModel::dataChanged, this, [this] { OnColorsModel_ColorsChanged(); });
    connect(mpColorsView, &QAbstractItemView::pressed, this, &PanelColors::ColorsViewItemClicked);
    connect(mpColorsView, &QAbstractItemView::doubleClicked, this, &PanelColors::ColorsViewItemClicked);
    connect(mpRecentView, &QAbstractItemView::pressed, this, &PanelColors::ColorsViewRecentItemClicked);
    connect(mpRecentView, &QAbstractItemView::doubleClicked, this, &PanelColors::ColorsViewRecentItemClicked);
    connect(mpColorsView, &ColorsView::CurrentIndexChanged, this, &PanelColors::OnColorsViewIndexChanged);
    connect(mpRecentView, &ColorsView::CurrentIndexChanged, this,
            &PanelColors::OnColorsViewRecentIndexChanged);

    if (mpColorSetListModel->rowCount() == 0 && !mpColorSetListModel->GetFolderPath().isEmpty())
        on_buttonColorSetCreate_clicked();
    if (mpColorSetListModel->rowCount() > 0)
        SelectColorSet(std::min(std::max(selected, 0), mpColorSetListModel->rowCount() - 1));
    DpiManager::Instance().AddCallback(
        this, [this](int, int dpi) { OnDpiChanged(dpi); }, true);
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
    QPointer<PanelColors> self(this);
    if (BrushPickColor* picker = mpPainter->GetBrushPickColorTriple()) {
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

void PanelColors::UpdateTooltips() {}

// ---------------------------------------------------------------------------------------- sizes

void PanelColors::OnDpiChanged(int dpi)
{
    const float e = float(dpi);
    const int swatch = panel_colors_scaled(e / 96.0f * (mLargeIcons ? 32.0f : 16.0f));
    mpColorsDelegate->swatchSize = QSize(swatch, swatch);
    mpColorsDelegate->textWidth = panel_colors_scaled(e * 64.0f / 96.0f);
    const int recent = panel_colors_scaled(e / 6.0f);
    mpRecentDelegate->swatchSize = QSize(recent, recent);
    mpRecentView->setMaximumHeight(recent + 2);
    mpColorsModel->pixmapSize = swatch;
    mpRecentModel->pixmapSize = recent;
    mpColorsModel->Reset();
    mpRecentModel->Reset();
    UpdateLayoutOrientation(true);
}

QSize PanelColors::sizeHint() const
{
    // The scroll views' own hints are far taller than a docked colour set needs.
    return QSize(DpiManager::Scale(200), DpiManager::Scale(100));
}

void PanelColors::ApplyIconSize()
{
    Settings settings;
    settings.beginGroup("palette");
    settings.setValue("large_icons", mLargeIcons ? "1" : "0");
    settings.endGroup();
    OnDpiChanged(DpiManager::Instance().GetDpi());
}

void PanelColors::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    UpdateLayoutOrientation(false);
}

void PanelColors::UpdateLayoutOrientation(bool force)
{
    // Narrow panels stack the two button groups; wide ones keep them in one row.
    const int threshold = panel_colors_scaled(float(DpiManager::Instance().GetDpi()) * 134.0f / 96.0f);
    const int mode = width() < threshold ? 1 : 2;
    if (mode == mLayoutMode && !force)
        return;
    mLayoutMode = mode;
    ui->hlayoutColorsView->setDirection(mode == 1 ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}

// ---------------------------------------------------------------------------------------- colour lists

void PanelColors::ColorsViewItemClicked(const QModelIndex& index)
{
    if (!index.isValid() || index.row() >= mpColorsModel->rowCount())
        return;
    emit ColorsViewClicked(mpColorsModel->GetColor(index.row()));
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
    if (QItemSelectionModel* selection = mpRecentView->selectionModel()) {
        QSignalBlocker block(selection);
        selection->reset();
        mpRecentModel->Reset();
    }
    if (!mColorClicked && index.row() >= 0 && index.row() < mpColorsModel->rowCount() &&
        !ui->buttonMixColor->isChecked())
        emit SelectedColorRecentChanged(mpColorsModel->GetColor(index.row()));
    mColorClicked = false;
}

void PanelColors::OnColorsViewRecentIndexChanged(const QModelIndex& index)
{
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
        const QColor selected = mpRecentView->GetColor(mpRecentView->GetSelectedRow());
        const int row = mpRecentModel->AddColor(color);
        QSignalBlocker block(mpRecentView->selectionModel());
        if (selected == color && row >= 0)
            mpRecentView->setCurrentIndex(mpRecentModel->index(row, 0));
        else
            mpRecentView->setCurrentIndex(QModelIndex());
        return;
    }
    mpRecentModel->AddColor(color);
}

void PanelColors::on_buttonSaveColor_clicked()
{
    PaintColorSource* palette = mpPainter ? mpPainter->GetPalette() : nullptr;
    if (!palette)
        return;
    mpColorsModel->AddColor(to_qcolor(palette->GetCurrentColor()));
}

void PanelColors::on_buttonRemoveColor_clicked()
{
    if (!mpColorsView->HasSelection())
        return;
    mColorClicked = true;
    mpColorsModel->RemoveColor(mpColorsView->GetSelectedRow());
}

void PanelColors::on_buttonColorOrder_toggled(bool hueOrder)
{
    mpColorsModel->orderMode = hueOrder ? ColorsModel::ColorOrder : ColorsModel::NewestFirst;
    if (hueOrder)
        mpColorsModel->SortByColor();
    else
        mpColorsModel->SortById();
}

void PanelColors::on_buttonBasicColor_clicked()
{
    emit ColorClicked();
    if (!mpPainter)
        return;
    const QColor initial = ui->buttonBasicColor->GetColor();
    const QColor picked = mColorDialog ? mColorDialog(initial, this) : QColorDialog::getColor(initial, this);
    if (!picked.isValid())
        return;
    ui->buttonBasicColor->SetColor(picked);
    emit SelectedColorRecentChanged(picked);
}

void PanelColors::OnCColorChanged(QColor color)
{
    ui->buttonBasicColor->SetColor(color);
}

void PanelColors::on_buttonUseColorTracing_toggled(bool on)
{
    emit SetUseColorTracing(on);
}

void PanelColors::SetUseColorTracingChecked(bool on)
{
    ui->buttonUseColorTracing->setChecked(on);
}

void PanelColors::on_buttonMixColor_clicked(bool on)
{
    if (BrushPickColor* picker = mpPainter ? mpPainter->GetBrushPickColorTriple() : nullptr)
        picker->GetMixModeActiveParameter()->SetValue(on);
}

// ---------------------------------------------------------------------------------------- colour sets

void PanelColors::SelectColorSet(int row)
{
    ui->colorSetsView->setCurrentIndex(mpColorSetListModel->index(row, 0));
}

void PanelColors::OnColorSetsView_currentChanged(const QModelIndex& current, const QModelIndex&)
{
    mpColorsModel->Clear();
    if (current.isValid()) {
        const QVector<ColorEntry>& colors = mpColorSetListModel->GetColorSet(current.row()).GetColors();
        mpColorsModel->InsertColors(std::vector<ColorEntry>(colors.begin(), colors.end()));
        if (ui->buttonColorOrder->isChecked())
            mpColorsModel->SortByColor();
        mpColorsView->UpdateScrollBarPolicy();
    }
    // After the switch has settled: the sets changed so far reach their files.
    QPointer<ColorSetListModel> sets(mpColorSetListModel);
    QTimer::singleShot(0, this, [sets] {
        if (sets)
            sets->SaveModified();
    });
}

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
    ColorSet set;
    set.SetName(tr("New color set"));
    const int row = mpColorSetListModel->InsertColorSet(set);
    if (row >= 0)
        SelectColorSet(row);
}

void PanelColors::on_buttonColorSetDuplicate_clicked()
{
    const int current = CurrentSetRow();
    if (current < 0)
        return;
    OnColorsModel_ColorsChanged();
    ColorSet copy = mpColorSetListModel->GetColorSet(current);
    const int row = mpColorSetListModel->InsertColorSet(copy);
    if (row >= 0)
        SelectColorSet(row);
}

void PanelColors::on_buttonColorSetRemove_clicked()
{
    const int current = CurrentSetRow();
    if (current < 0 || mpColorSetListModel->rowCount() <= 1)
        return;
    mpColorSetListModel->removeRows(current, 1);
}
