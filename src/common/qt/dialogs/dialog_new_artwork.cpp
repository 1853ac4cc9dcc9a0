#include "qt/dialogs/dialog_new_artwork.h"

#include "core/application_info.h"
#include "core/array_limits.h"
#include "core/dbg.h"
#include "core/file_utils.h"
#include "core/settings.h"
#include "core/user_messages.h"
#include "qt/dialogs/dialog_new_artwork_ui.h"
#include "qt/dialogs/dialog_paper_select.h"
#include "qt/startup/application.h"
#include "qt/widgets/dpi_manager.h"
#include "qt/widgets/message_boxes.h"
#include "qt/widgets/ui_utils.h"

#include <QColorDialog>
#include <QDir>
#include <QDoubleValidator>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidgetItem>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QShowEvent>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace {

constexpr double kCmPerInch = 2.54;
constexpr double kInchPerCm = 0.39370078740157477;

// Conversions of the shown sizes; single-precision values, the inch factor applied in double.
float px_to_cm(float v, float dpi)
{
    return float(double(v / dpi) * kCmPerInch);
}
float px_to_inch(float v, float dpi)
{
    return v / dpi;
}
float cm_to_px(float v, float dpi)
{
    return dpi * float(double(v) * kInchPerCm);
}
float cm_to_inch(float v)
{
    return float(double(v) * kInchPerCm);
}
float inch_to_px(float v, float dpi)
{
    return dpi * v;
}
float inch_to_cm(float v)
{
    return float(double(v) * kCmPerInch);
}

// Between 1 and the maximum (whichever way round the two lie); a value that is no number gives 1. A side
// of nothing stays nothing: that is no size, and the window refuses it in words.
float clamp_size(float v, float maximum)
{
    const float lo = std::min(1.0f, maximum), hi = std::max(1.0f, maximum);
    if (std::isnan(v))
        return lo;
    if (v <= 0.0f)
        return 0.0f;
    return std::min(hi, std::max(lo, v));
}

QString simplified_name(const QString& name)
{
    return name.simplified();
}

// The unit word of a preset's unit field; empty for a number other than 0, 1 and 2.
QString unit_word(int unit)
{
    switch (unit) {
    case 0:
        return DialogNewArtworkBase::tr("pixels");
    case 1:
        return DialogNewArtworkBase::tr("cm");
    case 2:
        return DialogNewArtworkBase::tr("inches");
    default:
        return QString();
    }
}

int unit_field(const QString& text)
{
    bool ok = false;
    const int unit = text.toInt(&ok, 10);
    return ok ? unit : 0;
}

QString preset_label(const QStringList& record)
{
    QString label;
    if (!simplified_name(record.at(0)).isEmpty())
        label += record.at(0) + ", ";
    label += record.at(1) + " x " + record.at(2);
    const QString word = unit_word(unit_field(record.at(3)));
    label += word.isEmpty() ? QString(", ") : " " + word + ", ";
    label += record.at(4) + " DPI";
    return label;
}

[[noreturn]] void raise_cannot_open(const QString& path)
{
    throw std::runtime_error(
        DialogNewArtworkBase::tr("Can not open file '%1'").arg(path).toUtf8().toStdString());
}

// The picture of the paper button: the canvas colour under the paper texture, the texture's strength
// deciding how much of it shows.
QImage paper_preview(const QString& filename, const QColor& color, int width, int height, float strength)
{
    QImage preview(std::max(1, width), std::max(1, height), QImage::Format_ARGB32_Premultiplied);
    QColor base = color.isValid() ? color : QColor(Qt::white);
    base.setAlpha(255);
    preview.fill(base);
    QImage texture(filename);
    if (!texture.isNull()) {
        QPainter p(&preview);
        p.setCompositionMode(QPainter::CompositionMode_Multiply);
        p.setOpacity(double(std::min(1.0f, std::max(0.0f, strength))));
        p.drawTiledPixmap(preview.rect(), QPixmap::fromImage(texture));
    }
    return preview;
}

struct SignalBlock {
    explicit SignalBlock(std::initializer_list<QObject*> objects) : mObjects(objects)
    {
        for (QObject* o : mObjects)
            mWere.push_back(o->blockSignals(true));
    }
    ~SignalBlock()
    {
        for (std::size_t i = 0; i < mObjects.size(); ++i)
            mObjects[i]->blockSignals(mWere[i]);
    }
    std::vector<QObject*> mObjects;
    std::vector<bool> mWere;
};

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Construction and settings

DialogNewArtworkBase::DialogNewArtworkBase(QWidget* parent) : QDialog(parent), ui(new Ui_DialogNewArtworkBase)
{
    ui->setupUi(this);
    setWindowTitle(tr("New Artwork"));
    ui->labelSize->setText(tr("Picture Size:"));
    ui->labelSizeInfo->setText(tr("Picture Size Info:"));
    ui->comboboxBgColor->clear();
    for (const char* text : {"Black", "White", "Custom...", "None"})
        ui->comboboxBgColor->addItem(QString::fromLatin1(text));
    ui->comboboxPlayback->clear();
    for (const char* text : {"20", "24", "25", "29.97", "30"})
        ui->comboboxPlayback->addItem(QString::fromLatin1(text));
    // The offered rates are written with a point whatever the user's locale, and so is a typed one.
    auto* playbackValidator = new QDoubleValidator(1.0, 240.0, 2, ui->comboboxPlayback);
    playbackValidator->setNotation(QDoubleValidator::StandardNotation);
    playbackValidator->setLocale(QLocale::c());
    ui->comboboxPlayback->setValidator(playbackValidator);
    ui->spinboxWidth->SetAlwaysEditable(true);
    ui->spinboxHeight->SetAlwaysEditable(true);
    ui->spinboxDpi->SetAlwaysEditable(true);
    ui->spinboxSafeBoundary->SetAlwaysEditable(true);
    // A size or resolution typed as "72,5" is meant as 72.5, not 725.
    ui->spinboxWidth->SetCommaIsDecimalPoint(true);
    ui->spinboxHeight->SetCommaIsDecimalPoint(true);
    ui->spinboxDpi->SetCommaIsDecimalPoint(true);
    // A typed 0 is taken, to be refused in words rather than made a 1-pixel side.
    ui->spinboxWidth->setMinimum(0.0);
    ui->spinboxHeight->setMinimum(0.0);
    // The largest side the new-artwork set-up takes, with the margin the owner adds on both sides.
    const int margin = std::max(0, detail::ApplicationInfo::Instance().GetMaxSafeBoundary());
    mMaxHeight = float(std::max(1, kMaxCanvasSide - 2 * margin));
    mMaxWidth = mMaxHeight;
    UpdateUnitRanges();
    LoadPresets();
    ui->framePlayback->hide();
    ui->checkboxLoopAnim->hide();
    ui->frameBgColor->hide();
    ui->frameSafeBoundary->hide();
    connect(this, &QDialog::accepted, this, &DialogNewArtworkBase::OnAccepted);
    DialogNewArtworkBase::LoadSettings();
    // The sizes the form passed through while it was built are no picture's: the first real size gives
    // the ratio.
    mAspectRatio = 1.0f;
}

DialogNewArtworkBase::~DialogNewArtworkBase()
{
    delete ui;
}

int DialogNewArtworkBase::exec()
{
    PlaceOverMainWindow();
    LoadSettings();
    return QDialog::exec();
}

void DialogNewArtworkBase::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    PlaceOverMainWindow();
    UpdateBgPaperPreview();
}

void DialogNewArtworkBase::PlaceOverMainWindow()
{
    // The size info as wide as its widest text in the font of the interface scale: narrower, it was cut
    // at the dialog's edge and the column moved sideways as its numbers changed width.
    const QString widest = QStringLiteral("88888.88 x 88888.88 ");
    int width = 0;
    for (QLabel* label : {ui->labelSizeInfoPx, ui->labelSizeInfoCm, ui->labelSizeInfoInch}) {
        label->ensurePolished();
        for (const QString& unit : {tr("pixels"), tr("cm"), tr("inches")})
            width = std::max(width, label->fontMetrics().horizontalAdvance(widest + unit));
    }
    for (QLabel* label : {ui->labelSizeInfoPx, ui->labelSizeInfoCm, ui->labelSizeInfoInch})
        label->setMinimumWidth(width + DpiManager::Scale(4));
    // Centred over the window, whole within the screen's free area, and as large as the form's 520 x 500
    // at every interface scale (at 200 % its 500 pixels showed a row and a half of presets).
    fit_dialog_to_screen(this, QSize(DpiManager::Scale(520), DpiManager::Scale(500)));
}

void DialogNewArtworkBase::LoadSettings()
{
    // The dialog opens with the size it is given, not with a preset chosen at an earlier opening (and
    // perhaps cancelled): no preset is chosen and none named.
    DropPresetChoice(QString());
    {
        SignalBlock block({ui->listWidgetPreset->selectionModel()});
        ui->listWidgetPreset->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
    ui->buttonRemovePreset->setEnabled(false);

    Settings settings;
    settings.beginGroup("safe_boundary");
    ui->spinboxSafeBoundary->setValue(settings.ValueInt("size_percent", 10));
    settings.endGroup();

    settings.beginGroup("new");
    {
        // Setting the DPI is no edit: the size shown below must come from the stored pixels.
        SignalBlock block({ui->spinboxDpi});
        const int stored = int(std::min<unsigned>(settings.ValueUInt("dpi", 72), 9999u));
        ui->spinboxDpi->setValue(StartingDpi(stored));
    }
    // The field's own bounds keep a stored 0 from dividing below.
    const float d = float(ui->spinboxDpi->value());
    mCustomBgColor = settings.ValueColor("custom_bg_color", QColor(255, 153, 0));
    const unsigned stored = settings.ValueUInt("background_index", 0);
    const int index = stored > 3u ? -1 : int(stored);
    ui->comboboxBgColor->setCurrentIndex(index);
    settings.endGroup();

    {
        SignalBlock block({ui->spinboxHeight, ui->spinboxWidth});
        // Bounded at the DPI now shown before the size goes in: the bounds of the last DPI would clip it.
        UpdateUnitRanges();
        if (ui->radiobuttonPx->isChecked()) {
            ui->spinboxWidth->setValue(double(mWidth));
            ui->spinboxHeight->setValue(double(mHeight));
        } else if (ui->radiobuttonCm->isChecked()) {
            ui->spinboxWidth->setValue(double(px_to_cm(mWidth, d)));
            ui->spinboxHeight->setValue(double(px_to_cm(mHeight, d)));
        } else {
            ui->spinboxWidth->setValue(double(px_to_inch(mWidth, d)));
            ui->spinboxHeight->setValue(double(px_to_inch(mHeight, d)));
        }
    }
    RememberFilled();
    if (mAspectRatio == 1.0f || std::isnan(mAspectRatio)) {
        if (mHeight > 0.0f)
            mAspectRatio = mWidth / mHeight;
    }
    UpdateSizeInfo(false);
    mOpenedWidth = mWidth;
    mOpenedHeight = mHeight;
    mOpenedDpi = GetDpi();
    mOpenedUnits = GetUnits();
    mBackgroundIndex = int(std::min<unsigned>(stored, 1000u));
    ui->buttonBgColor->SetColor(BackgroundColorOf(mBackgroundIndex, mCustomBgColor));
    if (!mPaperFromOwner)
        LoadPaperSettings();
    UpdateBgPaperPreview();
}

void DialogNewArtworkBase::SetPaper(const QString& filename, const QColor& color, float textureStrength,
                                    float scale, float structureStrength)
{
    mPaperFromOwner = true;
    mBgPaperFilename = filename;
    mBgPaperColor = color;
    mPaperTextureStrength = textureStrength;
    mPaperScale = scale;
    mPaintStructureStrength = structureStrength;
    UpdateBgPaperPreview();
}

void DialogNewArtworkBase::LoadPaperSettings()
{
    Settings settings;
    settings.beginGroup("new");
    mBgPaperFilename = settings.ValueString("bg_paper_filename", ":images/tavrine/Aquarelle.png");
    mBgPaperColor = settings.ValueColor("bg_paper_color", QColor(Qt::white));
    mPaperTextureStrength = settings.ValueFloat("paper_texture_strength", 0.5f);
    mPaperScale = settings.ValueFloat("paper_scale", 1.0f);
    mPaintStructureStrength = settings.ValueFloat("paint_structure_strength", 0.0015f);
    settings.endGroup();
}

void DialogNewArtworkBase::SavePaperSettings()
{
    Settings settings;
    settings.beginGroup("new");
    settings.setValue("bg_paper_filename", mBgPaperFilename);
    settings.setValue("bg_paper_color", mBgPaperColor.name(QColor::HexArgb));
    settings.setValue("paper_texture_strength", QString::number(double(mPaperTextureStrength), 'f', 6));
    settings.setValue("paper_scale", QString::number(double(mPaperScale), 'f', 6));
    settings.setValue("paint_structure_strength", QString::number(double(mPaintStructureStrength), 'f', 6));
    settings.endGroup();
}

void DialogNewArtworkBase::RememberFilled()
{
    const int dpi = ui->spinboxDpi->value();
    const int unit = ui->buttonGroup->checkedId();
    mFilledWidth = {ui->spinboxWidth->value(), mWidth, dpi, unit};
    mFilledHeight = {ui->spinboxHeight->value(), mHeight, dpi, unit};
}

bool DialogNewArtworkBase::IsAsOpened() const
{
    return mWidth == mOpenedWidth && mHeight == mOpenedHeight && GetDpi() == mOpenedDpi &&
           GetUnits() == mOpenedUnits;
}

namespace {
const char* const kStoredSizeKeys[4] = {"canvas_width", "canvas_height", "dpi", "units"};
}

void DialogNewArtworkBase::RestoreStoredSize()
{
    Settings settings;
    settings.beginGroup("new");
    for (int i = 0; i < 4; ++i) {
        if (mStoredBefore[i].isValid())
            settings.setValue(kStoredSizeKeys[i], mStoredBefore[i]);
        else
            settings.remove(kStoredSizeKeys[i]);
    }
    settings.endGroup();
}

void DialogNewArtworkBase::OnAccepted()
{
    Settings settings;
    settings.beginGroup("new");
    for (int i = 0; i < 4; ++i)
        mStoredBefore[i] =
            settings.contains(kStoredSizeKeys[i]) ? settings.value(kStoredSizeKeys[i]) : QVariant();
    settings.setValue("canvas_width", QString::number(double(mWidth), 'f', 6));
    settings.setValue("canvas_height", QString::number(double(mHeight), 'f', 6));
    settings.setValue("dpi", ui->spinboxDpi->value());
    settings.setValue("custom_bg_color", mCustomBgColor.name());
    settings.setValue("background_index", ui->comboboxBgColor->currentIndex());
    settings.setValue("units", int(GetUnits()));
    settings.endGroup();
    if (!mPaperFromOwner)
        SavePaperSettings();
}

// ---------------------------------------------------------------------------------------------------------
// Values

void DialogNewArtworkBase::SetUnits(Units::Enum units)
{
    QRadioButton* button = units == Units::CENTIMETERS ? ui->radiobuttonCm
                           : units == Units::INCHES    ? ui->radiobuttonInch
                                                       : ui->radiobuttonPx;
    mUnitButtonId = ui->buttonGroup->id(button);
    button->setChecked(true);
}

void DialogNewArtworkBase::SetValues(float width, float height, Units::Enum units, int safeBoundaryPixels)
{
    SetUnits(units);
    mWidth = width;
    mHeight = height;
    if (height != 0.0f)
        mAspectRatio = width / height;
    const float mean = width + height;
    if (mean > 0.0f)
        ui->spinboxSafeBoundary->setValue(int((200.0f * float(safeBoundaryPixels)) / mean));
}

int DialogNewArtworkBase::GetDpi() const
{
    return ui->spinboxDpi->value();
}

Units::Enum DialogNewArtworkBase::GetUnits() const
{
    if (ui->radiobuttonCm->isChecked())
        return Units::CENTIMETERS;
    if (ui->radiobuttonInch->isChecked())
        return Units::INCHES;
    return Units::PIXELS;
}

int DialogNewArtworkBase::GetSafeBoundary() const
{
    return ui->spinboxSafeBoundary->value();
}

QColor DialogNewArtworkBase::GetBackgroundColor() const
{
    return BackgroundColorOf(mBackgroundIndex, mCustomBgColor);
}

QColor DialogNewArtworkBase::BackgroundColorOf(int index, const QColor& custom)
{
    switch (index) {
    case 0:
        return QColor(0, 0, 0, 255);
    case 1:
        return QColor(255, 255, 255, 255);
    case 2:
        return custom;
    case 3:
        return QColor(0, 0, 0, 0);
    default:
        return QColor(Qt::black);
    }
}

bool DialogNewArtworkBase::IsLoopAnimation() const
{
    return ui->checkboxLoopAnim->isChecked();
}

// ---------------------------------------------------------------------------------------------------------
// Size fields

void DialogNewArtworkBase::UpdateUnitRanges()
{
    const float d = float(ui->spinboxDpi->value());
    int decimals = 2;
    double step = 0.01, minimum = 0.0, maxH = 0.0, maxW = 0.0;
    QString text;
    if (ui->radiobuttonPx->isChecked()) {
        decimals = 0;
        step = 1.0;
        maxH = double(mMaxHeight);
        maxW = double(mMaxWidth);
        text = tr("pixels");
    } else if (ui->radiobuttonCm->isChecked()) {
        maxH = double(px_to_cm(mMaxHeight, d));
        maxW = double(px_to_cm(mMaxWidth, d));
        text = tr("cm");
    } else {
        maxH = double(px_to_inch(mMaxHeight, d));
        maxW = double(px_to_inch(mMaxWidth, d));
        text = tr("inches");
    }
    // Set only when they change: setting a range or a step rewrites the text the user may be typing.
    const auto limit = [&](DoubleSpinbox* box, double unrounded, float pixels) {
        if (box->decimals() != decimals)
            box->setDecimals(decimals);
        if (box->singleStep() != step)
            box->setSingleStep(step);
        // Rounded as the box rounds its bounds, so that an unchanged one compares equal.
        const double maximum = QString::number(unrounded, 'f', decimals).toDouble();
        if (box->minimum() != minimum || box->maximum() != maximum)
            box->setRange(minimum, maximum);
        // The limit shows where the size is typed.
        box->setToolTip(ui->radiobuttonPx->isChecked()
                            ? tr("A side is at most %1 pixels.").arg(std::lround(pixels))
                            : tr("A side is at most %1 %2: %3 pixels at %4 DPI.")
                                  .arg(QString::number(maximum, 'f', decimals), text)
                                  .arg(std::lround(pixels))
                                  .arg(ui->spinboxDpi->value()));
    };
    limit(ui->spinboxHeight, maxH, mMaxHeight);
    limit(ui->spinboxWidth, maxW, mMaxWidth);
    ui->labelUnits_2->setText(text);
    ui->labelUnits->setText(text);
}

void DialogNewArtworkBase::UpdateSizeInfo(bool unitsToggled)
{
    float vw = float(ui->spinboxWidth->value());
    float vh = float(ui->spinboxHeight->value());
    const float d = float(ui->spinboxDpi->value());
    SignalBlock block({ui->spinboxHeight, ui->spinboxWidth});

    const bool px = ui->radiobuttonPx->isChecked();
    const bool cm = !px && ui->radiobuttonCm->isChecked();
    const bool unitChanged = mUnitButtonId != ui->buttonGroup->checkedId();
    const float oldWidth = mWidth, oldHeight = mHeight;
    if (unitChanged) {
        if (px) {
            vw = mWidth;
            vh = mHeight;
        } else if (cm) {
            vw = px_to_cm(mWidth, d);
            vh = px_to_cm(mHeight, d);
        } else {
            vw = px_to_inch(mWidth, d);
            vh = px_to_inch(mHeight, d);
        }
    }
    // Centimetres and inches are bounded at the resolution shown: a new one moves the bounds.
    UpdateUnitRanges();

    float pw, ph, cw, ch, iw, ih;
    if (px) {
        pw = vw;
        ph = vh;
        cw = px_to_cm(vw, d);
        ch = px_to_cm(vh, d);
        iw = px_to_inch(vw, d);
        ih = px_to_inch(vh, d);
    } else if (cm) {
        pw = cm_to_px(vw, d);
        ph = cm_to_px(vh, d);
        cw = vw;
        ch = vh;
        iw = cm_to_inch(vw);
        ih = cm_to_inch(vh);
    } else {
        pw = inch_to_px(vw, d);
        ph = inch_to_px(vh, d);
        cw = inch_to_cm(vw);
        ch = inch_to_cm(vh);
        iw = vw;
        ih = vh;
    }
    if (unitChanged) {
        // Only the unit changed: so did not the size.
        pw = oldWidth;
        ph = oldHeight;
    } else {
        // A field that still shows what it was filled with keeps the pixels it came from.
        const int dpi = ui->spinboxDpi->value(), unit = ui->buttonGroup->checkedId();
        const auto kept = [dpi, unit](const FilledSide& f, double shown, float converted) {
            return f.unitId == unit && f.dpi == dpi && f.shown == shown ? f.pixels : converted;
        };
        pw = kept(mFilledWidth, ui->spinboxWidth->value(), pw);
        ph = kept(mFilledHeight, ui->spinboxHeight->value(), ph);
    }
    mWidth = clamp_size(pw, mMaxWidth);
    mHeight = clamp_size(ph, mMaxHeight);
    if (unitsToggled) {
        ui->spinboxWidth->setValue(double(vw));
        ui->spinboxHeight->setValue(double(vh));
        if (unitChanged)
            RememberFilled();
    }

    // Rounded once, as the fields round what they are given: a float rounded at a hundredth first and
    // printed again could show 3.18 beside a field's 3.17.
    auto two = [](float v) { return QString::number(double(v), 'f', 2); };
    ui->labelSizeInfoPx->setText(QString("%1 x %2 ").arg(std::lround(mWidth)).arg(std::lround(mHeight)) +
                                 tr("pixels"));
    ui->labelSizeInfoCm->setText(QString("%1 x %2 ").arg(two(cw), two(ch)) + tr("cm"));
    ui->labelSizeInfoInch->setText(QString("%1 x %2 ").arg(two(iw), two(ih)) + tr("inches"));
}

void DialogNewArtworkBase::DropPresetChoice(const QString& name)
{
    if (ui->listWidgetPreset->selectedItems().isEmpty())
        return;
    // The list widget keeps a row selected against deselection; here the choice is meant to go, so its
    // selection model is cleared without telling the view, which is then repainted.
    QItemSelectionModel* selection = ui->listWidgetPreset->selectionModel();
    {
        SignalBlock block({selection});
        selection->clearSelection();
    }
    ui->listWidgetPreset->viewport()->update();
    ui->lineEditPreset->setText(name);
}

void DialogNewArtworkBase::OnSizeEdited(bool unitsToggled)
{
    if (!ui->listWidgetPreset->selectedItems().isEmpty())
        DropPresetChoice(tr("Custom"));
    UpdateSizeInfo(unitsToggled);
}

void DialogNewArtworkBase::on_spinboxWidth_valueChanged(double value)
{
    mWidthChanging = true;
    if (!mHeightChanging && isVisible()) {
        if (ui->checkboxKeepAspectRatio->isChecked()) {
            if (mAspectRatio > 0.0f && std::isfinite(mAspectRatio))
                ui->spinboxHeight->setValue(double(float(value) / mAspectRatio));
        } else if (ui->spinboxHeight->value() > 0.0 && ui->spinboxWidth->value() > 0.0) {
            mAspectRatio = float(ui->spinboxWidth->value() / ui->spinboxHeight->value());
        }
    }
    OnSizeEdited(false);
    UpdateBgPaperPreview();
    mWidthChanging = false;
}

void DialogNewArtworkBase::on_spinboxHeight_valueChanged(double value)
{
    mHeightChanging = true;
    if (!mWidthChanging && isVisible()) {
        if (ui->checkboxKeepAspectRatio->isChecked()) {
            if (std::isfinite(mAspectRatio))
                ui->spinboxWidth->setValue(double(float(value) * mAspectRatio));
        } else if (ui->spinboxHeight->value() > 0.0 && ui->spinboxWidth->value() > 0.0) {
            mAspectRatio = float(ui->spinboxWidth->value() / ui->spinboxHeight->value());
        }
    }
    OnSizeEdited(false);
    UpdateBgPaperPreview();
    mHeightChanging = false;
}

void DialogNewArtworkBase::on_spinboxDpi_valueChanged(int)
{
    OnSizeEdited(false);
}

void DialogNewArtworkBase::on_buttonGroup_buttonToggled(int id, bool checked)
{
    if (!checked)
        return;
    OnSizeEdited(true);
    mUnitButtonId = id;
}

void DialogNewArtworkBase::on_switchWidthHeight_clicked()
{
    const double w = ui->spinboxWidth->value();
    const double h = ui->spinboxHeight->value();
    const bool locked = ui->checkboxKeepAspectRatio->isChecked();
    // Each side keeps the pixels it stands for.
    std::swap(mFilledWidth, mFilledHeight);
    ui->checkboxKeepAspectRatio->setChecked(false);
    ui->spinboxWidth->setValue(h);
    ui->spinboxHeight->setValue(w);
    if (w != 0.0)
        mAspectRatio = float(h / w);
    ui->checkboxKeepAspectRatio->setChecked(locked);
}

void DialogNewArtworkBase::SetAcceptCheck(std::function<bool(const DialogNewArtworkBase&)> check)
{
    mAcceptCheck = std::move(check);
}

void DialogNewArtworkBase::accept()
{
    if (mAcceptCheck && !mAcceptCheck(*this))
        return;
    QDialog::accept();
}

void DialogNewArtworkBase::on_buttonBox_clicked(QAbstractButton* button)
{
    const QDialogButtonBox::StandardButton which = ui->buttonBox->standardButton(button);
    if (which == QDialogButtonBox::Ok)
        accept();
    else if (which == QDialogButtonBox::Cancel)
        reject();
}

// ---------------------------------------------------------------------------------------------------------
// Background and paper

void DialogNewArtworkBase::on_comboboxBgColor_activated(int index)
{
    mBackgroundIndex = index;
    if (index == 2) {
        const QColor chosen = QColorDialog::getColor(mCustomBgColor, this, QString());
        if (chosen.isValid())
            mCustomBgColor = chosen;
    }
    ui->buttonBgColor->SetColor(BackgroundColorOf(mBackgroundIndex, mCustomBgColor));
}

void DialogNewArtworkBase::on_buttonBgColor_clicked()
{
    const QColor chosen = QColorDialog::getColor(ui->buttonBgColor->GetColor(), this, QString());
    if (!chosen.isValid())
        return;
    mCustomBgColor = chosen;
    ui->buttonBgColor->SetColor(chosen);
    mBackgroundIndex = 2;
    ui->comboboxBgColor->setCurrentIndex(2);
}

void DialogNewArtworkBase::SetDialogPaperSelect(DialogPaperSelect* dialog)
{
    mpDialogPaperSelect = dialog;
    if (mPaperButtonNeedsDialog)
        ui->framePaperSelect->setVisible(dialog != nullptr);
}

void DialogNewArtworkBase::on_buttonBgPaper_clicked()
{
    if (!mpDialogPaperSelect)
        return;
    DialogPaperSelect* dialog = mpDialogPaperSelect;
    dialog->SetPaperTexture(mBgPaperFilename);
    dialog->SetCanvasColor(mBgPaperColor);
    dialog->SetTextureStrength(mPaperTextureStrength);
    dialog->SetPaperScale(mPaperScale);
    dialog->SetPaintStructureStrength(mPaintStructureStrength);
    if (dialog->exec() != QDialog::Accepted)
        return;
    // With no texture listed the paper keeps the one it had.
    const QString texture = dialog->GetPaperFileName();
    if (!texture.isEmpty())
        mBgPaperFilename = texture;
    mBgPaperColor = dialog->GetPaperColor();
    mPaperTextureStrength = dialog->GetTextureStrength();
    mPaperScale = dialog->GetPaperScale();
    mPaintStructureStrength = dialog->GetPaintStructureStrength();
    UpdateBgPaperPreview();
}

void DialogNewArtworkBase::UpdateBgPaperPreview()
{
    const int m = std::max(1, DpiManager::Scale(3));
    const int aw = std::max(1, ui->buttonBgPaper->width() - 2 * m);
    const int ah = std::max(1, ui->buttonBgPaper->height() - 2 * m);
    int iw = aw, ih = ah;
    const double sw = ui->spinboxWidth->value(), sh = ui->spinboxHeight->value();
    if (sw != 0.0 && sh != 0.0) {
        const double r = sw / sh;
        if (r >= 1.0)
            ih = std::max(1, int(std::lround(double(ah) / r)));
        else
            iw = std::max(1, int(std::lround(double(aw) * r)));
    }
    const float shift = 30.0f * mPaperTextureStrength;
    QPixmap preview =
        DialogPaperSelect::CreatePaperPreview(mBgPaperFilename, mBgPaperColor, iw, ih, shift, shift);
    if (preview.isNull())
        preview =
            QPixmap::fromImage(paper_preview(mBgPaperFilename, mBgPaperColor, iw, ih, mPaperTextureStrength));
    ui->buttonBgPaper->setIcon(QIcon(preview));
    ui->buttonBgPaper->setIconSize(QSize(iw, ih));
}

// ---------------------------------------------------------------------------------------------------------
// Presets

QString DialogNewArtworkBase::PresetsFilePath()
{
    return Application::GetUserDataPath() + "/Presets/paper.presets";
}

void DialogNewArtworkBase::LoadPresets()
{
    const QString path = PresetsFilePath();
    // A presets file that cannot be read must not keep the program from starting: the list stays empty.
    try {
        if (!QFileInfo::exists(path)) {
            QDir().mkpath(Application::GetUserDataPath() + "/Presets");
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly))
                raise_cannot_open(path);
            return;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            raise_cannot_open(path);
        QTextStream in(&file);
        while (!in.atEnd()) {
            QString line = in.readLine();
            if (line.endsWith('\r'))
                line.chop(1);
            const QStringList fields = line.split('\t', Qt::KeepEmptyParts);
            if (fields.size() < 5)
                continue;
            mPresets.push_back(fields);
            ui->listWidgetPreset->addItem(preset_label(fields));
        }
    } catch (const std::exception& e) {
        print_warning(QString::fromUtf8(e.what()));
    }
}

void DialogNewArtworkBase::on_buttonNewPreset_clicked()
{
    const QString width = ui->spinboxWidth->text();
    const QString height = ui->spinboxHeight->text();
    const QString dpi = ui->spinboxDpi->text();
    const QString name = simplified_name(ui->lineEditPreset->text());
    QStringList record{name, width, height};
    const int unit = ui->radiobuttonPx->isChecked() ? 0 : ui->radiobuttonCm->isChecked() ? 1 : 2;
    record << QString::number(unit) << dpi;
    mPresets.insert(mPresets.begin(), record);
    ui->listWidgetPreset->insertItem(0, preset_label(record));
    ui->listWidgetPreset->setCurrentRow(0);
    ui->listWidgetPreset->item(0)->setSelected(true);
    ui->buttonRemovePreset->setEnabled(true);

    // The file is written whole beside the old one and replaces it only when complete; lines this
    // dialog does not read stay as they were.
    const QString path = PresetsFilePath();
    QByteArray bytes;
    {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            bytes = file.readAll();
    }
    // A file that does not end its last line keeps the new preset on a line of its own.
    if (!bytes.isEmpty() && !bytes.endsWith('\n'))
        bytes += '\n';
    bytes += record.join('\t').toUtf8() + '\n';
    // Shown, not thrown: a preset is not worth ending the program over; it stays for this run.
    if (!write_whole_file(path, bytes))
        show_error(tr("Can not open file '%1'").arg(path));
}

void DialogNewArtworkBase::on_buttonRemovePreset_clicked()
{
    const int row = ui->listWidgetPreset->currentRow();
    if (row < 0 || row >= int(mPresets.size()))
        return;
    QMessageBox question(
        QMessageBox::Question, tr("Remove existing preset"),
        tr("Do you want remove preset %1?").arg("'" + mPresets[std::size_t(row)].at(0) + "'"),
        QMessageBox::Ok | QMessageBox::Cancel, this);
    question.setObjectName("RemovePresetQuestion");
    question.setDefaultButton(QMessageBox::Cancel);
    if (question.exec() != QMessageBox::Ok)
        return;
    // The file is written whole beside the old one and replaces it only when complete: until then the
    // old file, and the preset in the list, stay.
    QByteArray bytes;
    for (std::size_t i = 0; i < mPresets.size(); ++i)
        if (int(i) != row)
            bytes += mPresets[i].join('\t').toUtf8() + '\n';
    const QString path = PresetsFilePath();
    if (!write_whole_file(path, bytes)) {
        show_error(tr("Can not open file '%1'").arg(path));
        return;
    }
    delete ui->listWidgetPreset->takeItem(row);
    mPresets.erase(mPresets.begin() + row);
}

void DialogNewArtworkBase::on_listWidgetPreset_itemClicked(QListWidgetItem* item)
{
    const int row = ui->listWidgetPreset->row(item);
    if (row < 0 || row >= int(mPresets.size()))
        return;
    {
        SignalBlock block({ui->buttonGroup, ui->spinboxDpi, ui->spinboxHeight, ui->spinboxWidth});
        ui->buttonRemovePreset->setEnabled(true);
        const QStringList& record = mPresets[std::size_t(row)];
        QRadioButton* button = nullptr;
        switch (unit_field(record.at(3))) {
        case 0:
            button = ui->radiobuttonPx;
            break;
        case 1:
            button = ui->radiobuttonCm;
            break;
        case 2:
            button = ui->radiobuttonInch;
            break;
        default:
            break;
        }
        if (button) {
            button->setChecked(true);
            mUnitButtonId = ui->buttonGroup->id(button);
        }
        // The preset's DPI first: the size is bounded at it, not at the one shown before.
        ui->spinboxDpi->setValue(record.at(4).toInt());
        UpdateUnitRanges();
        mFilledWidth = mFilledHeight = FilledSide();
        QString name = simplified_name(record.at(0));
        if (name.isEmpty())
            name = record.at(1) + " x " + record.at(2);
        ui->lineEditPreset->setText(name);
        const double w = QLocale::c().toDouble(record.at(1));
        const double h = QLocale::c().toDouble(record.at(2));
        ui->spinboxHeight->setValue(h);
        ui->spinboxWidth->setValue(w);
        // A height of 0 gives no ratio: the previous one stays.
        if (h != 0.0)
            mAspectRatio = float(w / h);
    }
    UpdateSizeInfo(false);
    UpdateBgPaperPreview();
}

// ---------------------------------------------------------------------------------------------------------
// The two variants

DialogNewArtwork::DialogNewArtwork(QWidget* parent) : DialogNewArtworkBase(parent)
{
    ui->checkboxScaleMagnets->hide();
    ui->labelUndoInfo->hide();
    ui->line_3->hide();
    setObjectName("DialogNewArtwork");
}

void DialogNewArtwork::LoadSettings()
{
    {
        Settings settings;
        settings.beginGroup("new");
        const int units = settings.ValueInt("units", 0);
        SetUnits(units == 1 ? Units::CENTIMETERS : units == 2 ? Units::INCHES : Units::PIXELS);
        // A stored size that is no usable number falls back to the built-in default size; one below a
        // pixel is one pixel.
        auto size = [&settings](const char* key, float fallback) {
            const float v = settings.ValueFloat(key, fallback);
            return std::isfinite(v) ? std::max(v, 1.0f) : fallback;
        };
        mWidth = size("canvas_width", 2000.0f);
        mHeight = size("canvas_height", 1500.0f);
        settings.endGroup();
    }
    DialogNewArtworkBase::LoadSettings();
}

DialogResizeArtwork::DialogResizeArtwork(QWidget* parent) : DialogNewArtworkBase(parent)
{
    setObjectName("DialogResizeArtwork");
    ui->checkboxKeepAspectRatio->setChecked(true);
    setWindowTitle(tr("Scene Settings"));
    ui->frameSafeBoundary->hide();
    ui->labelUndoInfo->hide();
    ui->frameBgColor->hide();
    // A resize changes the artwork's paper only through the paper dialog: without one the button
    // would do nothing.
    mPaperButtonNeedsDialog = true;
    ui->framePaperSelect->hide();
}

bool DialogResizeArtwork::IsScaleMagnets() const
{
    return ui->checkboxScaleMagnets->isChecked();
}

void DialogResizeArtwork::SetDpi(float dpi)
{
    // The field's range; a picture without a usable resolution shows the stored one.
    mPictureDpi = std::isfinite(dpi) && dpi >= 0.5f ? int(std::min(std::lround(dpi), 9999l)) : 0;
}
