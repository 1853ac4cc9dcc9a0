/*
 * Edits the brush preset that is current in the list of the current tool. SetPresetModels
 * registers the lists and their selections, ToolChanged picks one pair, and BrushPresetChanged
 * takes the preset of a row and emits SetUI, on which Refresh loads the controls. In the other
 * direction a control copies the preset's parameters, changes one field and hands the whole set to
 * ApplyPresetData, which writes it through the list model and redraws the stroke. Both directions
 * share mUiReady: while it is false, the signals of controls being loaded are not written back as
 * edits.
 */
#include "qt/panels/panel_brush_editor.h"

#include "core/settings.h"
#include "core/user_messages.h"
#include "model/brush_engines/brush_preset_aquarelle.h"
#include "model/brush_engines/brush_preset_preview.h"
#include "model/image/qimage_utils.h"
#include "qt/panels/panel_brush_editor_ui.h"
#include "qt/presets/brush_presets_list_model.h"
#include "qt/startup/application.h"
#include "qt/widgets/titlebar_widget.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>

// Ties a slider and its spin box to one parameter. pMin to pMax are the whole positions the
// controls show, lo to hi the values they stand for. valueFor turns a position into a value and
// PositionForValue goes back by way of lo and hi, so the two must agree, or a preset would show
// another position than the one it was set with.
struct PanelBrushEditor::NumericBinding {
    QSliderClickNGo* slider;
    Spinbox* spinbox;
    QString key;
    double BrushPresetAquarelle::Params::*field;
    int pMin;
    int pMax;
    double lo;
    double hi;
    double (*valueFor)(int p);
};

namespace {

// The item roles by which the panel talks to the preset list models through data and setData; the
// numbers must be the same on both sides.
constexpr int kBrushEditorItemIdRole = Qt::UserRole + 10;
constexpr int kBrushEditorShapeRole = Qt::UserRole + 11;
constexpr int kBrushEditorTextureRole = Qt::UserRole + 12;
constexpr int kBrushEditorThumbnailRole = Qt::UserRole + 13;
constexpr int kBrushEditorParamsRole = Qt::UserRole + 14;
constexpr int kBrushEditorToolIdRole = Qt::UserRole + 15;
constexpr int kBrushEditorRevertRole = Qt::UserRole + 20;
constexpr int kBrushEditorMaxPictureSide = 1024;

// A preset picture: read at most 1024 pixels a side (the reader scales before decoding, so that a huge
// file never allocates its full size), as an 8-bit grey mask.
QImage brush_editor_load_picture(const QString& path)
{
    if (!png_file_chunks_fit(path))
        throw std::runtime_error("not a picture");
    QImageReader reader(path);
    // size() below is the size before the turn, which does not matter here because the limit is
    // the same for both sides.
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // A format that cannot tell its size before decoding is refused too, as its picture could not
    // be bounded.
    if (!reader.canRead() || !size.isValid() || size.isEmpty())
        throw std::runtime_error("not a picture");
    // Only larger pictures are scaled, with their proportions kept: 4096 x 1024 is read as 1024 x
    // 256.
    if (size.width() > kBrushEditorMaxPictureSide || size.height() > kBrushEditorMaxPictureSide)
        reader.setScaledSize(
            size.scaled(kBrushEditorMaxPictureSide, kBrushEditorMaxPictureSide, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        throw std::runtime_error("not a picture");
    // As the preset files read their pictures: a shape drawn on a transparent ground is its transparency.
    QImage mask;
    qimage_to_mask(image, mask);
    if (mask.isNull())
        throw std::bad_alloc();
    return mask;
}

// The default behind mOpenPicture. An empty string means that the user cancelled, and
// PickPresetImage then changes nothing.
QString brush_editor_open_picture(QWidget* parent, const QString& caption, const QString& folder,
                                  const QString& filter)
{
    QFileDialog dialog(parent, caption, folder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

} // namespace

PanelBrushEditor::PanelBrushEditor(QWidget* parent)
    : QWidget(parent), mOpenPicture(&brush_editor_open_picture)
{
    mStrokeImage = new QImage(480, 180, QImage::Format_ARGB32);
    mStrokeImage->fill(Qt::transparent);
    ui = new Ui_PanelBrushEditor;
    ui->setupUi(this);
    // The style sheet's ground behind the labels, as on the tool panels: the scroll area would paint its
    // palette's pale window colour under them instead.
    setAttribute(Qt::WA_StyledBackground);
    ui->scrollArea->viewport()->setAutoFillBackground(false);
    ui->scrollAreaWidgetContents->setAutoFillBackground(false);
    // The labels have no click signal of their own, so eventFilter turns a press on them into the
    // choice of a picture.
    ui->label_brushShape->installEventFilter(this);
    ui->label_brushTexture->installEventFilter(this);
    // The parameters scroll up and down, never sideways: the area is as wide as its rows need at the
    // interface's scale, so no label or value is cut at its edge.
    ui->scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Must be read before FitParametersWidth first raises the minimum. Read later, the widened
    // value would become the floor and the panel could not get narrower again at a smaller scale.
    mLeastWidth = minimumWidth();
    ui->scrollAreaWidgetContents->installEventFilter(this);
    FitParametersWidth();
    BindNumeric();
    BindCheckboxes();
    // A direct connection: Refresh has finished when emit SetUI() returns, and BrushPresetChanged
    // relies on that.
    connect(this, &PanelBrushEditor::SetUI, this, &PanelBrushEditor::Refresh);
}

PanelBrushEditor::~PanelBrushEditor()
{
    // Must come before the delete: the connected lambdas write to ui, and QObject would cut the
    // connections only after this body has run.
    DisconnectModels();
    delete ui;
    delete mStrokeImage;
}

void PanelBrushEditor::BindNumeric()
{
    using P = BrushPresetAquarelle::Params;
    // Maps -100..100 to -1..1, so position 50 gives 0.5 and 0 gives no influence.
    auto pressure = [](int p) { return (p + 100) * 0.01 - 1.0; };
    auto hundredth = [](int p) { return p * 0.01; };
    // Each row's lo and hi are what its function gives at pMin and pMax: rotation 25 gives 90
    // degrees of 360, grain scale 250 gives 2.5. Spacing and opacity start at position 1, so
    // neither can be set to zero here. The key joins a row to its entry in mRanges.
    mNumeric = {
        {ui->slider_brushPressureOpacity, ui->spinBox_brushPressureOpacity,
         QStringLiteral("mPressureOpacityInfluence"), &P::pressure_opacity_influence, -100, 100, -1.0, 1.0,
         pressure},
        {ui->slider_brushPressureSize, ui->spinBox_brushPressureSize,
         QStringLiteral("mPressureSizeInfluence"), &P::pressure_size_influence, -100, 100, -1.0, 1.0,
         pressure},
        {ui->slider_splatSpacing, ui->spinBox_splatSpacing, QStringLiteral("mSplatSpacing"),
         &P::splat_spacing, 1, 100, 0.01, 1.0, hundredth},
        {ui->slider_splatSpacingJitter, ui->spinBox_splatSpacingJitter, QStringLiteral("mSplatSpacingJitter"),
         &P::splat_spacing_jitter, 0, 100, 0.0, 1.0, hundredth},
        {ui->slider_splatScatterJitter, ui->spinBox_splatScatterJitter,
         QStringLiteral("mSplatScatteringJitter"), &P::splat_scattering_jitter, 0, 100, 0.0, 1.0, hundredth},
        {ui->slider_splatOpacity, ui->spinBox_splatOpacity, QStringLiteral("mSplatOpacity"),
         &P::splat_opacity, 1, 100, 0.01, 1.0, hundredth},
        {ui->slider_splatOpacityJitter, ui->spinBox_splatOpacityJitter, QStringLiteral("mSplatOpacityJitter"),
         &P::splat_opacity_jitter, 0, 100, 0.0, 1.0, hundredth},
        {ui->slider_splatRotation, ui->spinBox_splatRotation, QStringLiteral("mSplatRotation"),
         &P::splat_rotation, 0, 100, 0.0, 360.0, [](int p) { return p * 3.6; }},
        {ui->slider_splatRotationJitter, ui->spinBox_splatRotationJitter,
         QStringLiteral("mSplatRotationJitter"), &P::splat_rotation_jitter, 0, 100, 0.0, 180.0,
         [](int p) { return p * 1.8; }},
        {ui->slider_splatSizeJitter, ui->spinBox_splatSizeJitter, QStringLiteral("mSplatSizeJitter"),
         &P::splat_size_jitter, 0, 100, 0.0, 1.0, hundredth},
        {ui->slider_paperStructureInfluence, ui->spinBox_paperStructureInfluence,
         QStringLiteral("mPaperStructureInfluence"), &P::paper_structure_influence, 0, 100, 0.0, 1.0,
         hundredth},
        {ui->slider_grainScale, ui->spinBox_grainScale, QStringLiteral("mGrainScale"), &P::grain_scale, 100,
         800, 1.0, 8.0, [](int p) { return (p - 100) * 0.01 + 1.0; }},
    };
    for (const NumericBinding& b : mNumeric) {
        b.spinbox->setRange(b.pMin, b.pMax);
        b.slider->setRange(b.pMin, b.pMax);
        mRanges[b.key] = ValueRange(b.lo, b.hi);
        // By signature, so that the spin box's own slot refreshes its value bar.
        connect(b.slider, SIGNAL(valueChanged(int)), b.spinbox, SLOT(setValue(int)));
        // Copied out of the row so that the lambda, which lives as long as the connection, does
        // not depend on where mNumeric keeps its elements.
        QSliderClickNGo* slider = b.slider;
        const auto field = b.field;
        const auto valueFor = b.valueFor;
        connect(b.spinbox, QOverload<int>::of(&QSpinBox::valueChanged), this,
                [this, slider, field, valueFor](int p) {
                    // The slider feeds the spin box and the spin box feeds the slider; the echo
                    // ends here once both show the same number.
                    if (slider->value() != p)
                        slider->setValue(p);
                    if (!mPreset)
                        return;
                    // The parameters travel as one value under one role, so the other fields are
                    // taken from the preset as it is now. This also runs while Refresh loads the
                    // spin boxes, where ApplyPresetData drops the write.
                    BrushPresetAquarelle::Params params = mPreset->GetParams();
                    params.*field = valueFor(p);
                    SetPresetParams(QVariant::fromValue(params));
                });
    }
}

void PanelBrushEditor::BindCheckboxes()
{
    using P = BrushPresetAquarelle::Params;
    const std::pair<QCheckBox*, bool P::*> boxes[] = {
        {ui->checkBox_rotationByStroke, &P::brush_rotation_follow},
        {ui->checkBox_splatSmudge, &P::splat_smudge},
        {ui->checkBox_grainFollowShapeSize, &P::grain_follow_shape_size},
        {ui->checkBox_grainFollowShapeRotation, &P::grain_follow_shape_rotation},
        {ui->checkBox_grainRandomStart, &P::grain_random_start},
        {ui->checkBox_grainRandomSplat, &P::grain_random_splat},
    };
    for (const auto& [box, field] : boxes) {
        // A structured binding cannot be captured by a lambda in C++17, hence the plain copy.
        const auto f = field;
        connect(box, &QCheckBox::toggled, this, [this, f](bool checked) {
            if (!mPreset)
                return;
            BrushPresetAquarelle::Params params = mPreset->GetParams();
            params.*f = checked;
            SetPresetParams(QVariant::fromValue(params));
        });
    }
    // A second reaction to the same box: while the grain follows the shape's size, the two random
    // options are greyed but keep their ticks and stored values. It also runs when Refresh changes
    // the box, so a loaded preset sets it too.
    connect(ui->checkBox_grainFollowShapeSize, &QCheckBox::toggled, this, [this](bool checked) {
        ui->checkBox_grainRandomSplat->setEnabled(!checked);
        ui->checkBox_grainRandomStart->setEnabled(!checked);
    });
}

// The inverse of the valueFor functions: 0.25 in 0.01..1.0 on positions 1..100 is 0.24 / 0.99 * 99
// + 1 = 25. A range without width or a value that is not finite gives pMin. The result is not held
// to pMin..pMax: 1.5 in 0..1 on 0..100 gives 150, which the spin box's setValue cuts to its
// maximum.
int PanelBrushEditor::PositionForValue(double value, const ValueRange& values, int pMin, int pMax)
{
    const double span = values.max - values.min;
    if (span == 0.0 || !std::isfinite(value))
        return pMin;
    const double x = (value - values.min) / span * (pMax - pMin) + pMin;
    const double rounded = std::round(x); // halves away from zero
    // Converting a double beyond the range of int is undefined, so such values are caught before
    // the cast.
    if (rounded > 2.0e9)
        return pMax;
    if (rounded < -2.0e9)
        return pMin;
    return int(rounded);
}

// Loads the controls from mPreset without changing it. A hidden panel skips this, and showEvent
// makes up for it.
void PanelBrushEditor::Refresh()
{
    if (!isVisible() || !mPreset)
        return;
    // Setting the controls below fires their change signals. Written back, a stored 0.123 would
    // become 0.12, the nearest position, merely by being shown; with the flag down it stays until
    // the user moves the control.
    mUiReady = false;
    QImage picture;
    convert_gray_to_alpha_image(picture, mPreset->GetShape());
    ui->label_brushShape->setPixmap(QPixmap::fromImage(picture));
    QImage grain;
    convert_gray_to_alpha_image(grain, mPreset->GetTexture());
    ui->label_brushTexture->setPixmap(QPixmap::fromImage(grain));
    ui->label_brushName->setText(mPreset->GetName());
    const BrushPresetAquarelle::Params params = mPreset->GetParams();
    for (const NumericBinding& b : mNumeric) {
        const ValueRange range = mRanges[b.key];
        // Only the spin box is set; its valueChanged handler takes the slider along.
        b.spinbox->setValue(
            PositionForValue(params.*(b.field), range, b.spinbox->minimum(), b.spinbox->maximum()));
    }
    ui->checkBox_rotationByStroke->setChecked(params.brush_rotation_follow);
    ui->checkBox_splatSmudge->setChecked(params.splat_smudge);
    ui->checkBox_grainFollowShapeSize->setChecked(params.grain_follow_shape_size);
    ui->checkBox_grainFollowShapeRotation->setChecked(params.grain_follow_shape_rotation);
    ui->checkBox_grainRandomStart->setChecked(params.grain_random_start);
    ui->checkBox_grainRandomSplat->setChecked(params.grain_random_splat);
    const ToolId::Enum tool = mPreset->GetToolId();
    // Smudging can be changed for these three tools only. The box still shows the stored value
    // when it is greyed.
    ui->checkBox_splatSmudge->setEnabled(tool == ToolId::AQUARELLE_PAINT_WATERCOLOR ||
                                         tool == ToolId::AQUARELLE_PAINT_ACRYLIC ||
                                         tool == ToolId::AQUARELLE_PAINT_INK);
    SetChangedMarker(mPreset->IsChanged());
    mUiReady = true;
}

// Works from kept handles because a connection to a lambda cannot be named by its slot. Handles
// whose sender is already gone do no harm.
void PanelBrushEditor::DisconnectModels()
{
    for (const QMetaObject::Connection& c : mModelConnections)
        disconnect(c);
    mModelConnections.clear();
}

// Registers the lists but does not pick one: the current pair stays as it was until ToolChanged
// looks it up in the new maps. Null entries are skipped.
void PanelBrushEditor::SetPresetModels(const PresetModels& models, const SelectionModels& selectionModels)
{
    // A second registration replaces the first instead of doubling every reaction.
    DisconnectModels();
    mPresetModels = models;
    mPresetSelectionModels = selectionModels;
    for (auto it = mPresetSelectionModels.cbegin(); it != mPresetSelectionModels.cend(); ++it) {
        QItemSelectionModel* selection = it.value();
        if (!selection)
            continue;
        // Only the current tool's list may steer the editor: a current-row change in another tool's list
        // must not make its row of the current list the edited preset.
        mModelConnections.push_back(
            connect(selection, &QItemSelectionModel::currentChanged, this,
                    [this, selection](const QModelIndex& current, const QModelIndex&) {
                        if (selection == mPresetSelectionModel)
                            BrushPresetChanged(current.row());
                    }));
        // One selection or list going away is enough for Release to forget them all, so that no
        // later call reaches a deleted object.
        mModelConnections.push_back(
            connect(selection, &QObject::destroyed, this, &PanelBrushEditor::Release));
    }
    for (auto it = mPresetModels.cbegin(); it != mPresetModels.cend(); ++it) {
        BrushPresetsAquarelleListModel* model = it.value();
        if (!model)
            continue;
        mModelConnections.push_back(connect(model, &QObject::destroyed, this, &PanelBrushEditor::Release));
        mModelConnections.push_back(
            connect(model, &QAbstractItemModel::dataChanged, this,
                    [this, model](const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                  const QVector<int>& roles) {
                        // Follows a rename of the edited preset made elsewhere, such as in the
                        // list. Changes under other roles leave the label alone.
                        if (!topLeft.isValid() || model != mPresetModel || !roles.contains(Qt::EditRole))
                            return;
                        // The change covers a span of rows: with rows 2 to 5 changed, row 4 is
                        // concerned and row 6 is not.
                        if (mPresetRow < topLeft.row() || mPresetRow > bottomRight.row())
                            return;
                        ui->label_brushName->setText(
                            mPresetModel->data(mPresetModel->index(mPresetRow, 0), Qt::EditRole).toString());
                    }));
        mModelConnections.push_back(
            connect(model, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex&, int, int) {
                // The selection's current index has already moved with its row: when row 2 goes,
                // an edited row 5 becomes 4. Without this, the next edit would be written to the
                // neighbour. With no current row left it gives -1, which blocks writing.
                if (mPresetSelectionModel)
                    mPresetRow = mPresetSelectionModel->currentIndex().row();
            }));
    }
}

// Switches the editor to the list of another tool. A tool without a list or a selection disables
// the panel.
void PanelBrushEditor::ToolChanged(ToolId::Enum tool)
{
    BrushPresetsAquarelleListModel* previous = mPresetModel;
    mPresetModel = mPresetModels.value(tool, nullptr);
    mPresetSelectionModel = mPresetSelectionModels.value(tool, nullptr);
    setEnabled(mPresetModel && mPresetSelectionModel);
    // Edits made in the list being left are saved now, as the panel no longer works on it.
    if (previous && previous != mPresetModel)
        SaveModifiedLater(previous);
    // Without a current row in the new list, the old tool's preset must not be edited into it.
    if (mPresetModel && mPresetSelectionModel && !mPresetSelectionModel->currentIndex().isValid()) {
        mPreset.reset();
        mPresetRow = -1;
    }
    ReloadCurrentPreset();
}

void PanelBrushEditor::ReloadCurrentPreset()
{
    if (!mPresetSelectionModel || !mPresetModel)
        return;
    const QModelIndex current = mPresetSelectionModel->currentIndex();
    // The row number means something only in the model it came from, so an index of another model
    // is not used.
    if (current.isValid() && current.model() == mPresetModel)
        BrushPresetChanged(current.row());
}

// Makes the row's preset the edited one. A row outside the list, such as the -1 of a cleared
// selection, leaves the present preset in place.
void PanelBrushEditor::BrushPresetChanged(int row)
{
    if (!mPresetModel || row < 0 || row >= mPresetModel->rowCount())
        return;
    // Held so that the old preset can be compared after mPreset is replaced. Loading the same
    // preset again is no reason to save.
    const std::shared_ptr<BrushPresetAquarelle> previous = mPreset;
    mPreset = mPresetModel->GetPreset(row);
    if (previous && previous != mPreset)
        SaveModifiedLater(mPresetModel);
    emit SetUI();
    // Refresh has just raised the flag again. It goes down once more so that UpdateStrokePreview
    // shows the stroke without storing it as a thumbnail: looking at a preset must not write to
    // it.
    mUiReady = false;
    mPresetRow = row;
    if (isVisible())
        UpdateStrokePreview();
    mUiReady = true;
}

// Saves from the event loop, after the selection or tool change in progress has run to its end.
// The list may be deleted before then, hence the QPointer; if the panel goes first, the timer call
// is dropped.
void PanelBrushEditor::SaveModifiedLater(BrushPresetsAquarelleListModel* model)
{
    QPointer<BrushPresetsAquarelleListModel> guarded(model);
    QTimer::singleShot(0, this, [guarded] {
        if (guarded)
            guarded->SaveModified();
    });
}

// Checks nothing itself: callers must have made sure that mPresetModel is set and mPresetRow is
// not negative.
void PanelBrushEditor::SetPresetData(const QVariant& value, int role)
{
    mPresetModel->setData(mPresetModel->index(mPresetRow, 0), value, role);
}

// The way of every edit by a control or a picked picture. The write comes first because the
// preview is drawn from mPreset, and the marker comes last so that it shows the state after both.
void PanelBrushEditor::ApplyPresetData(const QVariant& value, int role)
{
    if (!mUiReady || !mPresetModel || mPresetRow < 0)
        return;
    SetPresetData(value, role);
    UpdateStrokePreview();
    if (mPreset)
        SetChangedMarker(mPreset->IsChanged());
}

void PanelBrushEditor::SetPresetParams(const QVariant& params)
{
    ApplyPresetData(params, kBrushEditorParamsRole);
}

void PanelBrushEditor::SetChangedMarker(bool changed)
{
    ui->label_brushChanged->setText(changed ? QCoreApplication::translate("PanelBrushEditor", "Changed")
                                            : QString());
}

void PanelBrushEditor::UpdateStrokePreview()
{
    // The image is gone after Release, and there may be no preset yet.
    if (!mPreset || !mStrokeImage)
        return;
    // The preset list's icons draw their stroke the same way, so both show one preset alike.
    render_preset_stroke_in_margins(*mStrokeImage, QSize(40, 40), Qt::transparent, Qt::white, *mPreset,
                                    QMargins(40, 40, 40, 40));
    ui->label_brushStroke->setPixmap(QPixmap::fromImage(*mStrokeImage));
    // The stroke also becomes the preset's thumbnail in the list, but only after an edit or a
    // reset; BrushPresetChanged keeps the flag down to prevent it.
    if (mUiReady && mPresetModel && mPresetRow >= 0)
        SetPresetData(*mStrokeImage, kBrushEditorThumbnailRole);
}

// Makes the scroll area as wide as its rows plus a scroll bar and both frame edges. Rows of 260, a
// bar of 16 and a frame of 1 give 278; with 4 pixels of margin on each side the panel asks for
// 286, or for mLeastWidth if that is more. The bar is counted even when it does not show, so its
// appearance covers nothing.
void PanelBrushEditor::FitParametersWidth()
{
    const int bar = ui->scrollArea->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, ui->scrollArea);
    const int width =
        ui->scrollAreaWidgetContents->minimumSizeHint().width() + bar + 2 * ui->scrollArea->frameWidth();
    // Set only on a change, since a new minimum width causes another layout pass, which could lead
    // back here through eventFilter.
    if (ui->scrollArea->minimumWidth() != width)
        ui->scrollArea->setMinimumWidth(width);
    // The panel as a whole asks for it, so that its dock (floating, it is a window) is made that wide.
    const QMargins around = contentsMargins() + (layout() ? layout()->contentsMargins() : QMargins());
    const int panel = std::max(mLeastWidth, width + around.left() + around.right());
    if (minimumWidth() != panel)
        setMinimumWidth(panel);
}

bool PanelBrushEditor::eventFilter(QObject* watched, QEvent* event)
{
    // The rows were laid out anew (another scale, font or style sheet): the width they need follows.
    if (watched == ui->scrollAreaWidgetContents && event->type() == QEvent::LayoutRequest)
        FitParametersWidth();
    // An event filter sees presses even when the widget is disabled, so the panel's own state has
    // to be asked here.
    if (event->type() == QEvent::MouseButtonPress &&
        (watched == ui->label_brushShape || watched == ui->label_brushTexture) &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && !testAttribute(Qt::WA_Disabled)) {
        PickPresetImage(watched);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Lets the user replace the shape or the texture of the preset, depending on the label pressed.
// Each has its own remembered folder. A cancelled dialog or an unreadable picture leaves both
// preset and folder as they were.
void PanelBrushEditor::PickPresetImage(QObject* label)
{
    const bool shape = label == ui->label_brushShape;
    const QString key = shape ? QStringLiteral("shape_file_path") : QStringLiteral("texture_file_path");
    QString folder;
    {
        // The block ends the settings object before the dialog opens, so that it is not held open
        // while the user chooses.
        Settings settings;
        settings.beginGroup(QStringLiteral("brushes"));
        folder = settings.value(key, Application::GetUserDataPath() + QStringLiteral("/Brushes")).toString();
        settings.endGroup();
    }
    const QString path =
        mOpenPicture(this, QCoreApplication::translate("PanelBrushEditor", "Open picture"), folder,
                     QCoreApplication::translate("PanelBrushEditor", "Image Files") + QStringLiteral(" (") +
                         picture_file_patterns() + QLatin1Char(')'));
    if (path.isEmpty())
        return;
    QImage picture;
    try {
        picture = brush_editor_load_picture(path);
    } catch (const std::bad_alloc&) {
        show_error(
            QCoreApplication::translate("PanelBrushEditor", "Cannot load image from file: %1").arg(path));
        return;
    } catch (const std::runtime_error&) {
        show_error(
            QCoreApplication::translate("PanelBrushEditor", "Cannot load image from file: %1").arg(path));
        return;
    }
    ApplyPresetData(picture, shape ? kBrushEditorShapeRole : kBrushEditorTextureRole);
    // ApplyPresetData redraws the stroke but not the two picture labels; Refresh does that.
    emit SetUI();
    Settings settings;
    settings.beginGroup(QStringLiteral("brushes"));
    settings.setValue(key, QFileInfo(path).absoluteDir().absolutePath());
    settings.endGroup();
}

void PanelBrushEditor::SetExtraActions(QList<QAction*> actions)
{
    SetupTitlebarMenu(actions);
}

void PanelBrushEditor::SetupTitlebarMenu(QList<QAction*> actions)
{
    auto* dock = qobject_cast<QDockWidget*>(parentWidget());
    auto* titlebar = dock ? qobject_cast<TitlebarWidget*>(dock->titleBarWidget()) : nullptr;
    // The panel has to sit directly in a dock that already has its title bar and menu. Otherwise
    // nothing is built and mMenuBuilt stays false, so a later call can still succeed. Once the
    // menu is built, further calls and their actions are ignored.
    if (!titlebar || !titlebar->GetMenu() || mMenuBuilt)
        return;
    mMenuBuilt = true;
    QMenu* menu = titlebar->GetMenu();
    mSaveAsNewAction =
        menu->addAction(QCoreApplication::translate("PanelBrushEditor", "Save as New Brush Preset"));
    connect(mSaveAsNewAction, &QAction::triggered, this, [this](bool) { SaveAsNewBrushPreset(); });
    // Whether an entry can be used is worked out each time the menu opens, so no other method has
    // to keep it up to date.
    connect(menu, &QMenu::aboutToShow, this,
            [this] { mSaveAsNewAction->setEnabled(mPresetModel != nullptr && mPreset != nullptr); });
    mResetAction = menu->addAction(QCoreApplication::translate("PanelBrushEditor", "Reset Brush Changes"));
    connect(mResetAction, &QAction::triggered, this, [this](bool) { ResetBrushChanges(); });
    connect(menu, &QMenu::aboutToShow, this, [this] {
        mResetAction->setEnabled(mPresetModel != nullptr && mPreset != nullptr && mPreset->IsChanged());
    });
    menu->addSeparator();
    menu->addActions(actions);
}

// Gives the trimmed name, or an empty string when the user cancels. The two cannot be confused, as
// OK is disabled while the field is blank.
QString PanelBrushEditor::AskNewPresetName(const QString& suggested)
{
    // A modal question of its own: the name's letters go to its field, not to the window's keys.
    QDialog dialog(window());
    dialog.setObjectName(QStringLiteral("NewBrushPresetName"));
    dialog.setWindowTitle(QCoreApplication::translate("PanelBrushEditor", "Save as New Brush Preset"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* label =
        new QLabel(QCoreApplication::translate("PanelBrushEditor", "Name of the new preset:"), &dialog);
    auto* field = new QLineEdit(suggested, &dialog);
    field->setObjectName(QStringLiteral("lineEditPresetName"));
    field->selectAll();
    label->setBuddy(field);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(label);
    layout->addWidget(field);
    layout->addWidget(buttons);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    const auto follow = [field, ok] { ok->setEnabled(!field->text().trimmed().isEmpty()); };
    connect(field, &QLineEdit::textChanged, &dialog, follow);
    // Called once by hand because textChanged does not fire for the text given to the constructor.
    follow();
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    field->setFocus();
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return field->text().trimmed();
}

// Asks for a name, has the edited preset duplicated under it and then takes the edits back from
// the original. Both the dialog and the signal can let other code run, so the model is held by a
// QPointer and the original by a shared pointer, and both are looked at again after each.
void PanelBrushEditor::SaveAsNewBrushPreset()
{
    const std::shared_ptr<BrushPresetAquarelle> original = mPreset;
    QPointer<BrushPresetsAquarelleListModel> model(mPresetModel);
    if (!original || !model)
        return;
    // Offered: the name the copy would get on its own ("Wet Wash 2").
    const QString suggested =
        model->MakeUniqueName(original->GetName(), model->GetFolderPresetNames(), QString());
    const QString name = AskNewPresetName(suggested);
    // Cancelled: nothing is saved. The model or preset may have gone while the question was up.
    if (name.isEmpty() || !model || mPreset != original)
        return;
    emit DuplicateBrushPreset(name);
    // The edits went into the new preset: the one they were made on goes back to how it was saved.
    if (!model || mPreset == original)
        return;
    // The new preset may have shifted the rows, so the original is looked up by identity.
    // mPresetRow is no help, since it follows the preset being edited now.
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->GetPreset(row) == original) {
            model->setData(model->index(row, 0), QVariant(), kBrushEditorRevertRole);
            break;
        }
    }
}

// Has the model revert the preset, then redraws the stroke, which also renews the thumbnail. The
// reload at the end brings the controls back to the reverted values.
void PanelBrushEditor::ResetBrushChanges()
{
    if (mUiReady && mPresetModel && mPresetRow >= 0) {
        SetPresetData(QVariant(), kBrushEditorRevertRole);
        UpdateStrokePreview();
        if (mPreset)
            SetChangedMarker(mPreset->IsChanged());
    }
    ReloadCurrentPreset();
}

// Remembers which preset the controls show, by ids and not by row, because rows can shift while
// the panel is hidden.
void PanelBrushEditor::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!mPresetModel)
        return;
    const QModelIndex index = mPresetModel->index(mPresetRow, 0);
    if (index.isValid() && mPresetRow < mPresetModel->rowCount()) {
        mItemIdAtHide = index.data(kBrushEditorItemIdRole).toInt();
        mToolIdAtHide = index.data(kBrushEditorToolIdRole).toInt();
    }
}

void PanelBrushEditor::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!mPresetModel)
        return;
    // The hidden panel skipped its refresh; catch up. The current row may have moved meanwhile.
    const QModelIndex current = mPresetSelectionModel ? mPresetSelectionModel->currentIndex() : QModelIndex();
    const QModelIndex index = mPresetModel->index(mPresetRow, 0);
    if (index.isValid() && mPresetRow < mPresetModel->rowCount()) {
        const int itemId = index.data(kBrushEditorItemIdRole).toInt();
        const int toolId = index.data(kBrushEditorToolIdRole).toInt();
        // A preset chosen while the panel was hidden has moved mPresetRow to another id. A row
        // inserted above does not move mPresetRow: with 3 edited, the preset is now at 4 and row 3
        // holds another one. Both cases call for a reload.
        if (itemId != mItemIdAtHide || toolId != mToolIdAtHide ||
            (current.isValid() && current.row() != mPresetRow))
            ReloadCurrentPreset();
    } else if (current.isValid()) {
        // mPresetRow no longer names a row, but the selection does, so the panel starts again from
        // there.
        ReloadCurrentPreset();
    }
}

// Runs while a list or selection is being destroyed, so it only forgets the pointers and calls
// nothing on them. With these members null, the checks at the start of the other methods turn
// later edits and refreshes into no-ops.
void PanelBrushEditor::Release()
{
    DisconnectModels();
    mPresetModels.clear();
    mPresetSelectionModels.clear();
    mPresetModel = nullptr;
    mPresetSelectionModel = nullptr;
    mPreset.reset();
    delete mStrokeImage;
    mStrokeImage = nullptr;
}
