/*
 * Lets the user pick a paper texture, a canvas colour and three strength or scale values, and
 * renders a preview of paper on colour. The setters turn stored fractions into whole numbers for
 * the spin boxes, and the getters turn them back, so the widgets hold the current values. The
 * paper path is the exception: it is only remembered when set, and showEvent looks it up after
 * rebuilding the list. The order of the papers is written on hiding and after textures are added
 * or removed.
 */
#include "qt/dialogs/dialog_paper_select.h"

#include "core/platform_paths.h"
#include "core/user_messages.h"
#include "model/image/qimage_utils.h"
#include "qt/colors/colors_model.h"
#include "qt/colors/colors_view.h"
#include "qt/dialogs/dialog_paper_select_ui.h"
#include "qt/presets/paper_list_model.h"
#include "qt/presets/preset_item_delegates.h"
#include "qt/widgets/list_view_drop_sort.h"
#include "qt/widgets/list_widgets.h"
#include "qt/widgets/parameter_binding.h"
#include "qt/widgets/slider_click_n_go.h"
#include "qt/widgets/spinbox.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QMessageBox>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

// The paint structure's range end, as the spin box's 0..100 maps onto it.
constexpr float kPaperStructureMax = 0.003f;
// A larger picture is not decoded just to show its corner.
constexpr int kPaperPreviewMaxSide = 16384;

// Halves go away from zero, so 12.5 becomes 13 and -12.5 becomes -13, where a plain cast would cut
// both to 12 and -12.
int paper_round_away(float value)
{
    return int(std::lround(value));
}

// Returns a null image for a refused or unreadable file, which callers test with isNull(). The
// chunk check comes before the reader touches the file.
QImage paper_load_bounded(const QString& path)
{
    if (!png_file_chunks_fit(path))
        return QImage();
    QImageReader reader(path);
    const QSize size = reader.size();
    // The size is asked for before the picture is decoded. A side of 16384 still passes and 16385
    // does not; a size the format cannot tell is let through to read().
    if (size.isValid() && (size.width() > kPaperPreviewMaxSide || size.height() > kPaperPreviewMaxSide))
        return QImage();
    return reader.read();
}

} // namespace

DialogPaperSelect::DialogPaperSelect(QWidget* parent) : QDialog(parent), ui(new Ui_DialogPaperSelect)
{
    ui->setupUi(this);
    // The slots reach the three prompts through these members, so another function of the same
    // form can stand in for a modal dialog. An empty list means the user cancelled.
    askTextureFiles = [](QWidget* owner) {
        return QFileDialog::getOpenFileNames(owner, tr("Add texture"), QString(), tr("PNG images (*.png)"));
    };
    // A cancelled colour dialog returns an invalid QColor, which on_buttonAddColor_clicked tests
    // for.
    askColor = [](const QColor& start, QWidget* owner) {
        return QColorDialog::getColor(start, owner, QString());
    };
    // Cancel is the default button, so pressing Enter straight away removes nothing.
    askQuestion = [](QWidget* owner, const QString& title, const QString& text) {
        return QMessageBox::question(owner, title, text, QMessageBox::Ok | QMessageBox::Cancel,
                                     QMessageBox::Cancel) == QMessageBox::Ok;
    };

    colorsModel = new ColorsModel(this);
    try {
        colorsModel->LoadFromFile(user_data_path() + QStringLiteral("/Colors/paper.colors"), true);
    } catch (const std::exception&) {
        // No colour set yet: a start of random colours, written to the file when the model goes.
        colorsModel->GenerateRandomColors(100);
    }
    ui->colorsView->setItemDelegate(
        new PaperColorItemDelegate(ui->colorsView, QStringLiteral("paperSelect")));
    ui->colorsView->SetModel(colorsModel);
    ui->colorsView->setEnabled(true);
    connect(ui->colorsView, &ColorsView::SelectionChanged, this,
            &DialogPaperSelect::ColorsViewSelectionChanged);
    connect(ui->colorsView, &QAbstractItemView::clicked, this, &DialogPaperSelect::ColorsViewItemClicked);

    setup_slider_spinbox(ui->sliderPaintStructureStrength, ui->spinboxPaintStructureStrength, 0.0f, 100.0f,
                         100.0f, 1.0f);
    setup_slider_spinbox(ui->sliderTextureStrength, ui->spinboxTextureStrength, 0.0f, 100.0f, 100.0f, 1.0f);
    // One slider step is 5 in the spin box: slider 20 sets 100.
    connect(ui->sliderPaperScale, &QSlider::valueChanged, this,
            [this](int v) { ui->spinboxPaperScale->setValue(v * 5); });
    // The way back loses the remainder: 103 typed in gives slider position 20. If the slider then
    // emitted its signal, it would write 100 over the typed 103, so it is moved with signals
    // blocked. A value beyond the slider's range leaves the slider where it is.
    connect(ui->spinboxPaperScale, QOverload<int>::of(&QSpinBox::valueChanged), this, [this](int v) {
        QSlider* slider = ui->sliderPaperScale;
        const int s = v / 5;
        if (s == slider->value() || s < slider->minimum() || s > slider->maximum())
            return;
        const bool was = slider->blockSignals(true);
        slider->setValue(s);
        // Puts back the earlier state instead of plain false, so a block set by someone else
        // survives.
        slider->blockSignals(was);
    });
    for (QWidget* widget : findChildren<QWidget*>())
        widget->setAttribute(Qt::WA_MacShowFocusRect, false);

    papersModel = new PaperListModel(this);
    // The model goes in first, because setModel gives a Qt view a new selection model and would
    // replace one set earlier.
    ui->papers->setModel(papersModel);
    paperSelectionModel = new PaperSelectionModel(papersModel);
    ui->papers->SetSelectionModel(paperSelectionModel);
    ui->papers->SetItemDelegate(new EditorPositionItemDelegate(ui->papers));
    // A renamed paper stays the chosen one: OK then hands out its new path, and the artwork's own
    // paper is still found by the next show.
    papersModel->renamed = [this](int row, const QString& oldPath, const QString& newPath) {
        if (oldPath == paperTexture)
            paperTexture = newPath;
        ui->papers->setCurrentIndex(papersModel->index(row, 0));
    };
    ui->buttonBox->setFocus(Qt::OtherFocusReason);
}

DialogPaperSelect::~DialogPaperSelect()
{
    // Frees only the form object; the widgets are children of the dialog and go with it.
    delete ui;
}

// ---------------------------------------------------------------------------------------------------------
// Values

void DialogPaperSelect::SetPaperTexture(const QString& path)
{
    // Selects nothing yet: showEvent does the lookup, so the path has to be set before the dialog
    // is shown.
    paperTexture = path;
}

void DialogPaperSelect::SetCanvasColor(const QColor& color)
{
    // The first equal row wins, and a colour not in the set is added to it. QColor's comparison
    // includes alpha, so half-transparent white does not match opaque white.
    int row = -1;
    for (int r = 0; r < colorsModel->rowCount(); ++r) {
        if (colorsModel->GetColor(r) == color) {
            row = r;
            break;
        }
    }
    if (row < 0)
        row = colorsModel->AddColor(color);
    if (row >= 0)
        ui->colorsView->setCurrentIndex(colorsModel->index(row, 0));
}

void DialogPaperSelect::SetTextureStrength(float value)
{
    ui->spinboxTextureStrength->setValue(paper_round_away(value * 100.0f));
}

void DialogPaperSelect::SetPaperScale(float value)
{
    // A scale of 1.03 shows as 103, and the connected slider follows to 20 if its range allows.
    ui->spinboxPaperScale->setValue(paper_round_away(value * 100.0f));
}

void DialogPaperSelect::SetPaintStructureStrength(float value)
{
    // Maps 0..0.003 onto 0..100, so 0.0015 shows as 50.
    const double factor = 100.0 / double(kPaperStructureMax);
    float spin = float(double(value) * factor);
    // A value that is not a number counts as none.
    spin = std::isnan(spin) ? 0.0f : std::min(100.0f, std::max(0.0f, spin));
    // The value is clamped before this cast, since converting a float outside the range of int is
    // undefined. The fraction is cut off, not rounded as in the two setters above.
    ui->spinboxPaintStructureStrength->setValue(int(spin));
}

QString DialogPaperSelect::GetPaperFileName() const
{
    // The model keeps the file path under Qt::UserRole and the shown name under Qt::DisplayRole.
    // The result is empty when no paper is current.
    const QModelIndex current = ui->papers->currentIndex();
    return current.isValid() ? current.data(Qt::UserRole).toString() : QString();
}

QColor DialogPaperSelect::GetPaperColor() const
{
    // Opaque white stands in when no colour is selected.
    const int row = ui->colorsView->GetSelectedRow();
    return row >= 0 && row < colorsModel->rowCount() ? colorsModel->GetColor(row)
                                                     : QColor(255, 255, 255, 255);
}

float DialogPaperSelect::GetTextureStrength() const
{
    return float(ui->spinboxTextureStrength->value()) * 0.01f;
}

float DialogPaperSelect::GetPaperScale() const
{
    return float(ui->spinboxPaperScale->value()) * 0.01f;
}

float DialogPaperSelect::GetPaintStructureStrength() const
{
    // Reverses SetPaintStructureStrength: 50 gives about 0.0015. The clamp keeps rounding from
    // carrying 100 past the range end.
    const double factor = double(kPaperStructureMax) / 100.0;
    const float v = float(double(ui->spinboxPaintStructureStrength->value()) * factor);
    return std::min(kPaperStructureMax, std::max(0.0f, v));
}

// ---------------------------------------------------------------------------------------------------------
// Showing and hiding

void DialogPaperSelect::ReloadPapers()
{
    papersModel->SetIconSize(ui->papers->iconSize());
    papersModel->Load();
    ui->papers->setCurrentIndex(papersModel->index(0, 0));
}

void DialogPaperSelect::showEvent(QShowEvent* event)
{
    // Reloading makes the first row current, so the remembered paper has to be selected
    // afterwards.
    ReloadPapers();
    SelectCurrentPaper();
    QDialog::showEvent(event);
}

void DialogPaperSelect::hideEvent(QHideEvent* event)
{
    // Accepting, cancelling and closing all hide the dialog, so a changed order is kept even after
    // Cancel.
    papersModel->WriteStoredOrder();
    QWidget::hideEvent(event);
}

void DialogPaperSelect::SelectCurrentPaper()
{
    // Tries the remembered paper, then the default one, then the first row.
    if (SelectPaperByPath(paperTexture))
        return;
    if (SelectPaperByPath(GetDefaultPaperPath()))
        return;
    if (papersModel->rowCount() > 0)
        ui->papers->setCurrentIndex(papersModel->index(0, 0));
}

bool DialogPaperSelect::SelectPaperByPath(const QString& path)
{
    for (int row = 0; row < papersModel->rowCount(); ++row) {
        const QModelIndex index = papersModel->index(row, 0);
        // This is an exact string comparison: a path that differs in case or separators counts as
        // another paper.
        if (index.data(Qt::UserRole).toString() == path) {
            ui->papers->setCurrentIndex(index);
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------------------------
// Buttons

void DialogPaperSelect::OnPaperItemDoubleClicked(QListWidgetItem* /*item*/)
{
    accept();
}

void DialogPaperSelect::on_buttonAddColor_clicked()
{
    const int selected = ui->colorsView->GetSelectedRow();
    const QColor start = selected >= 0 ? colorsModel->GetColor(selected) : QColor(255, 255, 255, 255);
    const QColor chosen = askColor(start, this);
    if (!chosen.isValid())
        return;
    const int row = colorsModel->AddColor(chosen);
    if (row >= 0)
        ui->colorsView->setCurrentIndex(colorsModel->index(row, 0));
}

void DialogPaperSelect::on_buttonRemoveColor_clicked()
{
    const int row = ui->colorsView->GetSelectedRow();
    if (row < 0 || row >= colorsModel->rowCount())
        return;
    const QString text = tr("Do you want to remove canvas color %1?")
                             .arg(QLatin1Char('\'') + colorsModel->GetColor(row).name() + QLatin1Char('\''));
    if (askQuestion(this, tr("Remove existing canvas color"), text))
        colorsModel->RemoveColor(row);
}

void DialogPaperSelect::on_buttonAddTexture_clicked()
{
    const QStringList files = askTextureFiles(this);
    if (files.isEmpty())
        return;
    // Holds the row of the last file that was accepted. If the second of three files is refused,
    // the third becomes current and the warning names only the second.
    int added = -1;
    QStringList refused;
    for (const QString& file : files) {
        const int row = papersModel->AddPaper(file);
        if (row < 0)
            refused << QDir::toNativeSeparators(file);
        else
            added = row;
    }
    // The texture imported last is current; with none imported the chosen paper stays (an invalid
    // index would make the first paper current).
    if (added >= 0)
        ui->papers->setCurrentIndex(papersModel->index(added, 0));
    papersModel->WriteStoredOrder();
    if (!refused.isEmpty())
        show_warning(tr("These files could not be read as pictures and were not added:\n%1")
                         .arg(refused.join(QLatin1Char('\n'))));
}

void DialogPaperSelect::on_buttonRemoveTexture_clicked()
{
    const QModelIndex current = ui->papers->currentIndex();
    if (!current.isValid())
        return;
    QString text = tr("Do you want to remove canvas texture %1?")
                       .arg(QLatin1Char('\'') + current.data(Qt::DisplayRole).toString() + QLatin1Char('\''));
    // The artwork would lose its paper without a word: it opens with the default one next time.
    if (!paperTexture.isEmpty() && current.data(Qt::UserRole).toString() == paperTexture)
        text += QLatin1Char('\n') +
                tr("The artwork uses this texture; without it the artwork gets the default paper.");
    if (!askQuestion(this, tr("Remove existing canvas texture"), text))
        return;
    // The row goes before the order is written, so the stored order no longer counts it.
    // paperTexture keeps its path; if the next show does not find it, SelectCurrentPaper turns to
    // the default.
    papersModel->removeRow(current.row());
    papersModel->WriteStoredOrder();
}

void DialogPaperSelect::ColorsViewItemClicked(const QModelIndex& /*index*/) {}

void DialogPaperSelect::ColorsViewSelectionChanged(int /*row*/) {}

// ---------------------------------------------------------------------------------------------------------
// Preview

QString DialogPaperSelect::GetDefaultPaperPath()
{
    // SelectPaperByPath compares this with the model's paths, so the spelling has to agree with
    // theirs.
    return user_data_path() + QStringLiteral("/Papers/") + QStringLiteral("Aquarelle.png");
}

QPixmap DialogPaperSelect::CreatePaperPreview(const QString& path, const QColor& canvasColor, int width,
                                              int height, float gain, float offset)
{
    QImage source;
    if (!path.isEmpty() && QFile::exists(path))
        source = paper_load_bounded(path);
    // Also reached when the given file exists but was refused or could not be decoded.
    if (source.isNull()) {
        const QString fallback = GetDefaultPaperPath();
        if (QFile::exists(fallback))
            source = paper_load_bounded(fallback);
    }
    if (source.isNull()) {
        const QDir folder(user_data_path() + QStringLiteral("/Papers"));
        if (folder.exists()) {
            // Only papers: a stray file of another kind is never decoded as one.
            const QStringList files = folder.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
            // Only the first name in order is tried; if it fails too, the result is a null pixmap.
            if (!files.isEmpty())
                source = paper_load_bounded(folder.filePath(files.first()));
        }
    }
    // The size test matters for copy() below, which returns the whole picture when given an
    // all-zero rectangle.
    if (source.isNull() || width <= 0 || height <= 0)
        return QPixmap();
    // Takes the top left corner unscaled. The 32-bit format lets each scan line be read as an
    // array of QRgb.
    QImage image = source.copy(0, 0, width, height).convertToFormat(QImage::Format_ARGB32);
    // 765 is 3 * 255, the channel sum of a white pixel. With gain 100 and offset 50, white paper
    // shifts the canvas by about +50 and black by -50, so a canvas channel of 200 becomes about
    // 250 or 150.
    const float k = gain / 765.0f;
    // Blue comes first here and in out, which is why qRgba below takes index 2 as red.
    const int canvas[3] = {canvasColor.blue(), canvasColor.green(), canvasColor.red()};
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int s = qRed(row[x]) + qGreen(row[x]) + qBlue(row[x]);
            const float d = float(s) * k - offset;
            int out[3];
            for (int c = 0; c < 3; ++c) {
                const float v = float(canvas[c]) + d;
                // Limiting to -1..256 first keeps the cast defined: 300 becomes 256 and then 255,
                // and -20 becomes -1 and then 0. Infinity and NaN both give 0.
                int i = std::isfinite(v) ? int(std::max(-1.0f, std::min(256.0f, v))) : 0;
                out[c] = i > 254 ? 255 : (i < 0 ? 0 : i);
            }
            // The preview is fully opaque, whatever alpha the paper had.
            row[x] = qRgba(out[2], out[1], out[0], 255);
        }
    }
    // QPixmap is meant for the GUI thread, so the preview has to be made there.
    return QPixmap::fromImage(image);
}
