#include "qt/dialogs/dialog_final_render.h"

#include "core/application_info.h"
#include "core/platform_paths.h"
#include "core/settings.h"
#include "core/user_messages.h"
#include "model/animation/animation_manager.h"
#include "model/animation/video_encoder.h"
#include "model/layers/canvas.h"
#include "model/painter_interface.h"
#include "qt/dialogs/dialog_final_render_ui.h"
#include "qt/widgets/dpi_manager.h"
#include "qt/widgets/parameter_binding.h"
#include "qt/widgets/ui_utils.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QDir>
#include <QDoubleValidator>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QStyle>

#include <algorithm>

namespace {

// The encoder's display name of a codec.
QString codec_text(const QString& codec)
{
    if (codec == QLatin1String("libx264"))
        return QStringLiteral("H.264");
    if (codec == QLatin1String("libx265"))
        return QStringLiteral("H.265");
    if (codec == QLatin1String("libvpx"))
        return QStringLiteral("VP8");
    return QStringLiteral("HuffYUV");
}

// The short key of the codec reactions.
QString codec_key(const QString& codec)
{
    if (codec.contains(QLatin1String("264")))
        return QStringLiteral("264");
    if (codec.contains(QLatin1String("265")))
        return QStringLiteral("265");
    if (codec.contains(QLatin1String("libvpx")))
        return QStringLiteral("vp8");
    return codec;
}

QString open_save_folder()
{
    Settings settings;
    return settings.value("open_save_file_path", platform_pictures_path()).toString();
}

bool stored_path_accepted()
{
    Settings settings;
    settings.beginGroup("final_render");
    const bool accepted = settings.ValueBool("path_change_accepted", false);
    settings.endGroup();
    return accepted;
}

QString animation_fps_text()
{
    Settings settings;
    settings.beginGroup("animation");
    const QString fps = settings.value("fps", 25).toString();
    settings.endGroup();
    return fps;
}

void show_encoding_failure(const QString& text, const QString& details)
{
    QMessageBox box(QMessageBox::Critical, detail::ApplicationInfo::Instance().GetApplicationName(), text,
                    QMessageBox::NoButton, nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box.setDetailedText(details);
    // The log is wide: the box gets room for it.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(
            new QSpacerItem(DpiManager::ScaleFrom(400, 96), 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
            grid->rowCount(), 0, 1, grid->columnCount());
    box.exec();
}

// The folder dialog, which takes the folder typed into its Directory box as the choice. Qt's own dialog
// chooses the list's rows of the folders along a path as it is typed ("/", "tmp", ...), and when the box
// seems to lose the keyboard for a moment (the completer's list opening over it) it writes the chosen
// rows' names into the box ("\"/\" \"tmp\"") before the rest of the typed keys: Return then took the
// root. That row choosing is switched off (FolderChooser::TakeTypedText); a row the user clicks still
// names its folder in the box. And the rows are kept at Return only when they are the one folder the
// box names (a row clicked, or a pasted path the box shortened to the row's name); otherwise they are
// let go before the dialog reads its choice, so that the typed folder is checked ("Directory not found")
// and taken.
class FolderChooser : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void TakeTypedText()
    {
        if (auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            QObject::disconnect(name, SIGNAL(textChanged(QString)), this,
                                SLOT(_q_autoCompleteFileName(QString)));
    }

    void accept() override
    {
        auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* list = findChild<QAbstractItemView*>(QStringLiteral("listView"));
        QItemSelectionModel* rows = list ? list->selectionModel() : nullptr;
        const QString text = name ? name->text() : QString();
        if (rows && !text.isEmpty() && !text.contains(QLatin1Char('"'))) {
            QString path = QDir::fromNativeSeparators(text);
            if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
                path = QDir::homePath() + path.mid(1);
            const QString typed = QDir::cleanPath(directory().absoluteFilePath(path));
            const QModelIndexList chosen = rows->selectedRows();
            const QString row = chosen.size() == 1
                                    ? chosen.front().data(QFileSystemModel::FilePathRole).toString()
                                    : QString();
            const bool rowIsTyped =
                !row.isEmpty() && (QDir::cleanPath(row) == typed || QFileInfo(row).fileName() == text);
            if (QFileInfo(typed).isDir() || !rowIsTyped)
                rows->clearSelection();
        }
        QFileDialog::accept();
    }
};

QString choose_folder(QWidget* parent, const QString& start)
{
    FolderChooser chooser(parent, DialogFinalRender::tr("Choose render path"), start, QString());
    chooser.setFileMode(QFileDialog::Directory);
    chooser.setOption(QFileDialog::ShowDirsOnly, true);
    chooser.TakeTypedText();
    // What the dialog accepted with, as it checked it.
    QStringList accepted;
    QObject::connect(&chooser, &QFileDialog::filesSelected, &chooser,
                     [&accepted](const QStringList& files) { accepted = files; });
    if (chooser.exec() != QDialog::Accepted)
        return QString();
    // A folder typed into the Directory box is the choice; the one browsed to only when nothing is.
    const QStringList chosen = accepted.isEmpty() ? chooser.selectedFiles() : accepted;
    return chosen.isEmpty() || chosen.front().isEmpty() ? chooser.directory().absolutePath()
                                                        : QFileInfo(chosen.front()).absoluteFilePath();
}

} // namespace

DialogFinalRender::DialogFinalRender(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui_DialogFinalRender>()),
      mTestEncoder([](const FinalRenderSettings& s, const QImage& frame, QString* details) {
          return run_test_encode(s, frame, 30000, details);
      }),
      mFailurePresenter(show_encoding_failure), mFolderChooser(choose_folder)
{
    ui->setupUi(this);
    {
        // A chosen folder lasts for the dialog that chose it.
        Settings settings;
        settings.beginGroup("final_render");
        settings.setValue("path_change_accepted", false);
        settings.endGroup();
    }
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Left without a render (a refused test encode, then Cancel or Esc): no folder made for it stays.
    connect(this, &QDialog::rejected, this, &DialogFinalRender::RemoveEmptyMadeFolders);
    connect(ui->buttonBox->button(QDialogButtonBox::Apply), &QAbstractButton::clicked, this,
            &DialogFinalRender::SaveInSettings);
    ui->lineEditPath->installEventFilter(this);
    auto* fps = new QDoubleValidator(1.0, 240.0, 2, ui->lineEditFps);
    ui->lineEditFps->setValidator(fps);
    for (const char* codec : {"libx264", "libx265", "libvpx", "huffyuv"})
        ui->comboBoxCodec->addItem(codec_text(codec), QString::fromLatin1(codec));
    ui->comboBoxBitrateType->addItem("VBR, 1 pass", QStringList{"false", "VBR"});
    ui->comboBoxBitrateType->addItem("VBR, 2 pass", QStringList{"true", "VBR"});
    ui->comboBoxBitrateType->addItem("CBR, 1 pass", QStringList{"false", "CBR"});
    ui->comboBoxBitrateType->addItem("CBR, 2 pass", QStringList{"true", "CBR"});
    for (const char* f : {"png", "bmp", "jpg", "tif"})
        ui->comboBoxFormat->addItem(f, QStringLiteral("image"));
    for (const char* f : {"avi", "mov", "mkv", "webm"})
        ui->comboBoxFormat->addItem(f, QStringLiteral("video"));
    ui->comboBoxExt->addItems({"name.#.format", "#.name.format", "name.format.#"});
    setup_slider_spinbox(ui->sliderBitrateTarget, ui->spinboxBitrateTarget, 1, 60, 5, 1);
    setup_slider_spinbox(ui->sliderBitrateMax, ui->spinboxBitrateMax, 1, 60, 5, 1);
    // A keyframe distance of 0 would make every frame a keyframe.
    ui->spinboxKeyframes->setMinimum(1);
    // The end can never be set before the start.
    connect(ui->spinboxSeqStart, qOverload<int>(&QSpinBox::valueChanged), ui->spinboxSeqEnd,
            &QSpinBox::setMinimum);

    QPointer<DialogFinalRender> self(this);
    DpiManager::Instance().AddCallback(
        this,
        [self](int fromDpi, int) {
            if (!self)
                return;
            auto scale = [fromDpi](int v) {
                return v > 0 ? std::max(1, DpiManager::ScaleFrom(v, fromDpi)) : v;
            };
            const QSize size = self->size();
            const QSize minimum = self->minimumSize();
            const int minimumHeight = scale(minimum.height());
            const int minimumWidth = scale(minimum.width());
            self->setMinimumSize(minimumWidth, minimumHeight);
            self->resize(scale(size.width()), scale(size.height()));
        },
        true);
}

DialogFinalRender::~DialogFinalRender() = default;

int DialogFinalRender::exec()
{
    mPathChangeAccepted = false;
    LoadFromSettings();
    FitToScreen();
    return QDialog::exec();
}

void DialogFinalRender::FitToScreen()
{
    ensurePolished();
    // The frame rate's box holds its largest rate ("240.00") in the font of the interface scale.
    QLineEdit* fps = ui->lineEditFps;
    fps->ensurePolished();
    const int margins = fps->contentsMargins().left() + fps->contentsMargins().right() +
                        fps->textMargins().left() + fps->textMargins().right();
    fps->setFixedWidth(
        std::max(DpiManager::Scale(42), fps->fontMetrics().horizontalAdvance(QStringLiteral("240.00")) +
                                            margins + DpiManager::Scale(10)));
    // The folder button as high as the path beside it, so that the format box below does not cut it.
    const int side = std::max(DpiManager::Scale(22), ui->lineEditPath->sizeHint().height());
    ui->buttonChangePath->setFixedSize(side, side);
    ui->buttonChangePath->setIconSize(QSize(side, side) * 2 / 3);
    // What the dialog needs to show its settings whole, with room for a scroll bar beside them; never
    // larger than the screen's free area, where the settings then scroll above the buttons.
    QWidget* settings = ui->scrollAreaSettingsContents;
    refresh_layout_sizes(this);
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    ui->scrollAreaSettings->setMinimumWidth(settings->minimumSizeHint().width() + bar);
    const QSize wanted =
        least_size_with(this, ui->scrollAreaSettings, settings->minimumSizeHint() + QSize(bar, 0));
    fit_dialog_to_screen(this, wanted);
}

bool DialogFinalRender::IsVideo() const
{
    return ui->comboBoxFormat->currentData().toString() == QLatin1String("video");
}

QString DialogFinalRender::CurrentCodec() const
{
    return ui->comboBoxCodec->currentData().toString();
}

FinalRenderSettings DialogFinalRender::Record() const
{
    FinalRenderSettings s;
    s.iterations = ui->spinBoxIterations->value();
    s.path = mRenderPath;
    s.filename = ui->lineEditFilename->text().isEmpty() ? ui->lineEditFilename->placeholderText()
                                                        : ui->lineEditFilename->text();
    s.format = ui->comboBoxFormat->currentText();
    s.type = IsVideo() ? QStringLiteral("video") : QStringLiteral("image");
    s.codecString = ui->comboBoxCodec->currentText();
    s.codec = CurrentCodec();
    s.ext = ui->comboBoxExt->currentText();
    s.padding = ui->spinboxPadding->value();
    s.basic = ui->radioButtonBasic->isChecked();
    s.crf = final_render_crf_from_quality(ui->spinboxCrf->value(), s.codec);
    s.bitrate = ui->spinboxBitrateTarget->value();
    s.bitrateMax = ui->spinboxBitrateMax->value();
    // A text the validator does not take as final ("", ".") is no frame rate: the animation's counts.
    QString fps = ui->lineEditFps->text();
    int at = 0;
    if (ui->lineEditFps->validator()->validate(fps, at) != QValidator::Acceptable)
        fps = animation_fps_text();
    s.fps = fps;
    const QStringList rate = ui->comboBoxBitrateType->currentData().toStringList();
    s.twoPass = rate.value(0) == QLatin1String("true");
    s.bitrateType = rate.value(1);
    s.cbBitrateString = ui->comboBoxBitrateType->currentText();
    s.level = ui->comboBoxLevel->currentText();
    s.profile = ui->comboBoxProfile->currentText();
    s.keyframes = ui->spinboxKeyframes->value();
    s.forceKeyframes = ui->checkBox->isChecked();
    s.lossless = ui->checkBoxLossless->isChecked();
    s.pathChangeAccepted = mPathChangeAccepted;
    s.firstFrame = ui->spinboxSeqStart->value();
    s.lastFrame = ui->spinboxSeqEnd->value();
    return s;
}

void DialogFinalRender::LoadFromSettings()
{
    const AnimationManager& store = AnimationManager::Instance();
    ui->spinboxSeqStart->setValue(store.min);
    ui->spinboxSeqEnd->setValue(store.max);
    const FinalRenderSettings s = load_final_render_settings();
    ui->lineEditFps->setText(s.fps);
    ui->sliderBitrateTarget->setValue(s.bitrate);
    ui->sliderBitrateMax->setValue(s.bitrateMax);
    ui->comboBoxBitrateType->setCurrentText(s.cbBitrateString);
    ui->spinBoxIterations->setValue(s.iterations);
    ui->lineEditFilename->setText(s.filename);
    mRenderPath = s.path;
    ShowRenderPath();
    ui->comboBoxFormat->setCurrentText(s.format);
    ui->comboBoxCodec->setCurrentText(s.codecString);
    on_comboBoxCodec_currentIndexChanged(ui->comboBoxCodec->currentIndex());
    // The stored factor is read on the scale of the stored codec, so that it comes back unchanged.
    ui->spinboxCrf->setValue(final_render_quality_from_crf(s.crf, s.codec));
    ui->comboBoxExt->setCurrentText(s.ext);
    ui->spinboxPadding->setValue(s.padding);
    ui->comboBoxProfile->setCurrentText(s.profile);
    ui->comboBoxLevel->setCurrentText(s.level);
    ui->spinboxKeyframes->setValue(s.keyframes);
    ui->checkBox->setChecked(s.forceKeyframes);
    ui->spinboxKeyframes->setEnabled(ui->checkBox->isChecked());
    ui->checkBoxLossless->setChecked(s.lossless);
    if (s.basic)
        ui->radioButtonBasic->click();
    else
        ui->radioButtonAdvanced->click();
    UpdateOutputNaming();
    ui->buttonBox->button(QDialogButtonBox::Apply)->setEnabled(false);
}

void DialogFinalRender::SaveInSettings()
{
    save_final_render_settings(Record());
    ui->buttonBox->button(QDialogButtonBox::Apply)->setEnabled(false);
}

void DialogFinalRender::EnableApplyButton()
{
    ui->buttonBox->button(QDialogButtonBox::Apply)->setEnabled(true);
}

void DialogFinalRender::ShowRenderPath()
{
    ui->lineEditPath->setText(elide_path(ui->lineEditPath, mRenderPath));
}

void DialogFinalRender::UpdateOutputNaming()
{
    const bool video = IsVideo();
    QWidget* sequence[] = {ui->labelExt, ui->comboBoxExt, ui->labelPadding, ui->spinboxPadding};
    QWidget* encoding[] = {ui->comboBoxCodec,    ui->labelCodec,         ui->labelFps,     ui->labelFps_2,
                           ui->lineEditFps,      ui->spinboxCrf,         ui->labelQuality, ui->frameAdvanced,
                           ui->radioButtonBasic, ui->radioButtonAdvanced};
    for (QWidget* w : sequence)
        w->setVisible(!video);
    for (QWidget* w : encoding)
        w->setVisible(video);
    ui->labelVideo->setText(video ? QStringLiteral("Video") : QStringLiteral("Image sequence"));
    // The preview uses the typed name as it is; an empty field shows an empty name.
    FinalRenderSettings s = Record();
    s.filename = ui->lineEditFilename->text();
    ui->labelPathFinal->setText(final_render_preview_name(s));
    if (!mPathChangeAccepted && !stored_path_accepted()) {
        mRenderPath = final_render_default_folder(open_save_folder(), !video, ui->lineEditFilename->text());
        ShowRenderPath();
    }
    EnableApplyButton();
}

void DialogFinalRender::ChooseRenderPath()
{
    const QString before = mRenderPath;
    const QString chosen = mFolderChooser ? mFolderChooser(this, mRenderPath) : QString();
    if (chosen.isEmpty())
        return;
    mRenderPath = QDir(chosen).absolutePath();
    ShowRenderPath();
    EnableApplyButton();
    if (mRenderPath != before)
        mPathChangeAccepted = true;
}

bool DialogFinalRender::eventFilter(QObject*, QEvent* event)
{
    // The path is shortened to the field's width, which the field gets only once the dialog is laid out
    // (after the dialog's own resize at its first showing): shortened again whenever the field's width
    // changes.
    if (event->type() == QEvent::Resize) {
        ShowRenderPath();
        return false;
    }
    if (event->type() != QEvent::MouseButtonPress)
        return false;
    ChooseRenderPath();
    event->accept();
    return true;
}

void DialogFinalRender::resizeEvent(QResizeEvent*)
{
    ShowRenderPath();
}

void DialogFinalRender::on_checkBox_toggled(bool checked)
{
    ui->spinboxKeyframes->setEnabled(checked);
    EnableApplyButton();
}

void DialogFinalRender::UpdateProfileLevelControls()
{
    const QString codec = CurrentCodec();
    const bool h26x = codec.contains(QLatin1String("264")) || codec.contains(QLatin1String("265"));
    const bool off = ui->checkBoxLossless->isChecked() || !h26x;
    for (QWidget* w : {static_cast<QWidget*>(ui->comboBoxProfile), static_cast<QWidget*>(ui->comboBoxLevel),
                       static_cast<QWidget*>(ui->labelProfile), static_cast<QWidget*>(ui->labelLevel)})
        w->setDisabled(off);
}

void DialogFinalRender::on_checkBoxLossless_toggled(bool)
{
    EnableApplyButton();
    UpdateProfileLevelControls();
}

void DialogFinalRender::on_buttonGroupSettings_idClicked(int)
{
    ui->frameAdvanced->setEnabled(ui->radioButtonAdvanced->isChecked());
    ui->spinboxCrf->setEnabled(ui->radioButtonBasic->isChecked());
    ui->labelQuality->setEnabled(ui->radioButtonBasic->isChecked());
    EnableApplyButton();
}

void DialogFinalRender::on_comboBoxBitrateType_currentIndexChanged(int)
{
    mConstantBitrate = ui->comboBoxBitrateType->currentData().toStringList().value(1) == QLatin1String("CBR");
    if (mConstantBitrate)
        ui->sliderBitrateMax->setValue(ui->sliderBitrateTarget->value());
    ui->sliderBitrateMax->setDisabled(mConstantBitrate);
    ui->labelBitrateMax->setDisabled(mConstantBitrate);
    ui->spinboxBitrateMax->setDisabled(mConstantBitrate);
    EnableApplyButton();
}

void DialogFinalRender::on_spinboxBitrateTarget_valueChanged(int value)
{
    ui->sliderBitrateMax->setMinimum(value);
    ui->spinboxBitrateMax->setMinimum(value);
    if (mConstantBitrate)
        ui->spinboxBitrateMax->setValue(value);
    EnableApplyButton();
}

void DialogFinalRender::on_comboBoxCodec_currentIndexChanged(int)
{
    const QString previousProfile = ui->comboBoxProfile->currentText();
    const QString previousLevel = ui->comboBoxLevel->currentText();
    ui->comboBoxProfile->clear();
    ui->comboBoxLevel->clear();
    const QString codec = CurrentCodec();
    ui->comboBoxProfile->addItems(final_render_profiles(codec));
    ui->comboBoxLevel->addItems(final_render_levels(codec));
    ApplyCodecDefaults(codec_key(codec), previousProfile, previousLevel);
    EnableApplyButton();
}

void DialogFinalRender::ApplyCodecDefaults(const QString& key, const QString& previousProfile,
                                           const QString& previousLevel)
{
    UpdateProfileLevelControls();
    const QString codec = CurrentCodec();
    if (key == QLatin1String("264") || key == QLatin1String("265")) {
        ui->checkBoxLossless->setEnabled(true);
        ui->radioButtonBasic->setEnabled(true);
        ui->radioButtonAdvanced->setEnabled(true);
        on_buttonGroupSettings_idClicked(0);
        ui->comboBoxLevel->setCurrentText(ui->comboBoxLevel->findText(previousLevel) >= 0
                                              ? previousLevel
                                              : final_render_default_level(codec));
        ui->comboBoxProfile->setCurrentText(ui->comboBoxProfile->findText(previousProfile) >= 0
                                                ? previousProfile
                                                : final_render_default_profile(codec));
    } else if (key == QLatin1String("vp8")) {
        ui->radioButtonBasic->setEnabled(true);
        ui->radioButtonAdvanced->setEnabled(true);
        on_buttonGroupSettings_idClicked(0);
        ui->checkBoxLossless->setEnabled(false);
    } else if (key == QLatin1String("huffyuv")) {
        ui->radioButtonBasic->click();
        for (QWidget* w :
             {static_cast<QWidget*>(ui->radioButtonAdvanced), static_cast<QWidget*>(ui->radioButtonBasic),
              static_cast<QWidget*>(ui->spinboxCrf), static_cast<QWidget*>(ui->labelQuality)})
            w->setEnabled(false);
    }
}

void DialogFinalRender::on_comboBoxFormat_currentTextChanged(const QString& text)
{
    UpdateOutputNaming();
    const QString previous = ui->comboBoxCodec->currentText();
    const bool blocked = ui->comboBoxCodec->blockSignals(true);
    ui->comboBoxCodec->clear();
    QStringList codecs = final_render_codecs(text);
    // An image sequence keeps the H.26x choices for a later switch to a video.
    if (codecs.isEmpty())
        codecs = QStringList{QStringLiteral("libx264"), QStringLiteral("libx265")};
    for (const QString& codec : codecs)
        ui->comboBoxCodec->addItem(codec_text(codec), codec);
    if (ui->comboBoxCodec->findText(previous) >= 0)
        ui->comboBoxCodec->setCurrentText(previous);
    on_comboBoxCodec_currentIndexChanged(ui->comboBoxCodec->currentIndex());
    ui->comboBoxCodec->blockSignals(blocked);
}

void DialogFinalRender::on_spinboxSeqStart_valueChanged(int)
{
    if (!IsVideo())
        UpdateOutputNaming();
}

void DialogFinalRender::on_DialogFinalRender_accepted()
{
    RenderParameters parameters;
    parameters.firstFrame = ui->spinboxSeqStart->value();
    parameters.lastFrame = ui->spinboxSeqEnd->value();
    parameters.iterations = ui->spinBoxIterations->value();
    emit Accepted(parameters);
}

void DialogFinalRender::RemoveEmptyMadeFolders()
{
    // Inner folders first: a later try of Render may have made folders inside those of an earlier one, and
    // a folder's path is longer than its parent's.
    std::stable_sort(mMadeFolders.begin(), mMadeFolders.end(),
                     [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& made : mMadeFolders)
        QDir().rmdir(made); // refused for a folder that holds anything
    mMadeFolders.clear();
}

QImage DialogFinalRender::CanvasImage() const
{
    Canvas* canvas = mPainter ? mPainter->GetCanvas() : nullptr;
    return canvas ? copy_canvas_frame(*canvas) : QImage();
}

void DialogFinalRender::on_buttonRender_clicked()
{
    const FinalRenderSettings s = Record();
    // The file name, the folder, the range and the frame rate are checked before anything is written.
    const QString problem = final_render_problem(s);
    if (!problem.isEmpty()) {
        show_error(problem);
        return;
    }
    // The whole path: the proposed folder may lie under a pictures folder a new account does not have.
    // The folders made are noted, so that a render that writes nothing leaves none of them behind.
    QStringList missing;
    for (QString at = QDir(mRenderPath).absolutePath(); !QFileInfo::exists(at);) {
        missing.append(at);
        const QString parent = QFileInfo(at).path();
        if (parent == at)
            break;
        at = parent;
    }
    if (!QDir(mRenderPath).exists() && !QDir().mkpath(mRenderPath)) {
        show_error(tr("Cannot create folder '%1'").arg(mRenderPath));
        return;
    }
    for (const QString& made : missing)
        if (!mMadeFolders.contains(made))
            mMadeFolders.append(made);
    SaveInSettings();
    if (s.IsVideo()) {
        const QImage frame = CanvasImage();
        if (frame.isNull()) {
            show_error(tr("There is no picture to test the video settings with."));
            return;
        }
        mFfmpegErrors.clear();
        const QString failure = mTestEncoder ? mTestEncoder(s, frame, &mFfmpegErrors) : QString();
        if (!failure.isEmpty()) {
            if (mFfmpegErrors.isEmpty() ||
                failure == QCoreApplication::translate("TimelineDock", "Failed to run FFmpeg"))
                show_error(failure);
            else if (mFailurePresenter)
                mFailurePresenter(failure, mFfmpegErrors);
            return;
        }
    }
    accept();
}
