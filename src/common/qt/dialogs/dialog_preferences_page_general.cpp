/*
 * Moves the general preferences between the stored settings, the shared managers and the page's
 * widgets. The constructor builds the form, then sets the memory slider's range and the list of
 * scales that the other methods rely on. Load fills the widgets and derives the memory limit from
 * the slider; Save writes the widgets and that limit back. In between, the value-changed slots
 * keep the sliders in step with their spin boxes and labels. Load and Save skip the memory and
 * guidelines groups while these are disabled.
 */
#include "qt/dialogs/dialog_preferences_page_general.h"

#include "core/memory_status.h"
#include "core/online_service_settings.h"
#include "core/settings.h"
#include "painter/brush_manager_aquarelle.h"
#include "qt/dialogs/dialog_preferences_page_general_ui.h"
#include "qt/online/language_update_checker.h"
#include "qt/startup/language_manager.h"
#include "qt/widgets/dpi_manager.h"
#include "qt/widgets/main_window_interface.h"
#include "qt/widgets/message_boxes.h"
#include "qt/widgets/slider_click_n_go.h"
#include "qt/widgets/spinbox.h"

#include <QPointer>
#include <QSignalBlocker>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace {

constexpr std::uint64_t kGeneralPageMegabyte = 1024ull * 1024ull;
// The memory slider's range in megabytes when the machine's total cannot be read.
constexpr int kGeneralPageFallbackMinMb = 256;
constexpr int kGeneralPageFallbackMaxMb = 4096;

// Takes a fraction of the dpi, rounded and never below 1: 96 / 12 gives 8, 96 / 24 gives 4.
int general_page_scaled(int dpi, int divisor)
{
    return std::max(1, int(std::lround(double(dpi) / divisor)));
}

QString general_page_megabytes(std::uint64_t bytes)
{
    return QStringLiteral("%1 MB").arg(bytes / kGeneralPageMegabyte);
}

} // namespace

DialogPreferencesPageGeneral::DialogPreferencesPageGeneral(QWidget* parent)
    : DialogPreferencesPageGeneral(parent, get_total_physical_memory())
{
}

DialogPreferencesPageGeneral::DialogPreferencesPageGeneral(QWidget* parent, std::uint64_t memoryTotal)
    : DialogPreferencesPageInterface(parent), ui(new Ui_DialogPreferencesPageGeneral),
      mMemoryTotal(memoryTotal)
{
    // Must come first, as it creates the widgets used below. It also connects the slots by name,
    // so a range change below that moves the memory slider's value already runs
    // on_sliderMemory_valueChanged, which needs mMemoryTotal to be set.
    ui->setupUi(this);
    ui->groupBoxCanvas->setTitle(tr("Canvas"));
    ui->checkboxShowNewArtwork->setText(tr("Show \"New Artwork\" dialog at application startup"));

    if (mMemoryTotal > 0) {
        // Works in units of 1e9 bytes. For a total of 16 the lower bound is 0.1 + 0.4 = 0.5 and
        // the upper one 3.8 + 11.7 = 15.5, which leaves 0.5 of the total over.
        const float g = float(double(mMemoryTotal) / 1e9);
        const float lower = std::clamp(0.1f + 0.025f * g, 0.2f, 0.7f);
        const float upper = 3.8f + 0.975f * (g - 4.0f);
        // 1e11 is 1e9 bytes times 100 percent: 0.5 of 16 gives 3.125, cut to 3, and 15.5 of 16
        // gives 96.875, cut to 96.
        ui->sliderMemory->setMinimum(int(double(lower) * 1e11 / double(mMemoryTotal)));
        ui->sliderMemory->setMaximum(int(double(upper) * 1e11 / double(mMemoryTotal)));
    } else {
        // No total to take a percentage of: offer megabytes, up to the larger of a sound default and
        // what is free now.
        const int availableMb = int(
            std::min<std::uint64_t>(get_available_physical_memory() / kGeneralPageMegabyte, 1024u * 1024u));
        // The cap of 1048576 MB above keeps the free amount within an int. With 2048 MB free the
        // maximum stays 4096; with 16000 MB free it becomes 16000.
        ui->sliderMemory->setMinimum(kGeneralPageFallbackMinMb);
        ui->sliderMemory->setMaximum(std::max(kGeneralPageFallbackMaxMb, availableMb));
        ui->sliderMemory->setSingleStep(64);
        ui->sliderMemory->setPageStep(256);
    }

    ui->line_5->hide();
    ui->groupBoxGuidelines->hide();
    // Load and Save test isEnabled, so hiding alone would not keep them from reading and writing
    // this group.
    ui->groupBoxGuidelines->setEnabled(false);

    // Fourteen scales from 0.7 to 2.0, one for each position 0 to 13 of sliderDpi.
    for (int i = 7; i <= 20; ++i)
        mDpiMultipliers.push_back(float(i) / 10.0f);

    // The registration outlives the page (the manager keeps it for good): a page gone is skipped.
    QPointer<DialogPreferencesPageGeneral> self(this);
    LanguageManager::Instance().AddCallback(thread(), [self]() {
        if (!self)
            return;
        // FillLanguages adds names only to an empty box, so the old ones have to go first.
        self->ui->comboBoxLanguage->clear();
        self->FillLanguages();
    });
    DpiManager::Instance().AddCallback(
        static_cast<QObject*>(this), [this](int, int) { OnScaleChanged(); }, true);
}

DialogPreferencesPageGeneral::~DialogPreferencesPageGeneral()
{
    // The widgets are not freed through ui: they are children of the page and go with it.
    delete ui;
}

int DialogPreferencesPageGeneral::LoadEngineType()
{
    return int(BrushManagerAquarelle::ReadEngineSetting());
}

void DialogPreferencesPageGeneral::SaveEngineType(int type)
{
    BrushManagerAquarelle::WriteEngineSetting(EngineType::Enum(type));
}

// Sizes margins and gaps from the screen dpi times the chosen scale: at 96 dpi and a scale of 2.0,
// d is 192, so the margins are 16, the spacing 8 and the value's indent 24.
void DialogPreferencesPageGeneral::OnScaleChanged()
{
    const int d = int(DpiManager::Instance().GetScreenDpi() * DpiManager::Instance().GetMultiplier());
    const int margin = general_page_scaled(d, 12);
    const int spacing = general_page_scaled(d, 24);
    for (QVBoxLayout* layout :
         {ui->verticalLayoutStartup, ui->verticalLayoutInterface, ui->verticalLayoutCanvas,
          ui->verticalLayoutJpeg, ui->verticalLayoutEdit, ui->verticalLayoutMemory, ui->verticalLayoutGrid,
          ui->verticalLayoutLanguage}) {
        layout->setContentsMargins(margin, margin, margin, margin);
        layout->setSpacing(spacing);
    }
    ui->verticalLayout_6->setSpacing(spacing);
    // A gap between the Scale slider's end and its value that grows with the scale: at 200 % the handle
    // at its end touched "200%".
    ui->labelDpiVal->setIndent(general_page_scaled(d, 8));
}

int DialogPreferencesPageGeneral::DpiMultiplierToIndex(float x) const
{
    for (std::size_t i = 0; i + 1 < mDpiMultipliers.size(); ++i) {
        const float midpoint = mDpiMultipliers[i] + (mDpiMultipliers[i + 1] - mDpiMultipliers[i]) * 0.5f;
        if (midpoint > x)
            return int(i);
    }
    return int(mDpiMultipliers.size()) - 1;
}

void DialogPreferencesPageGeneral::SetValueSilently(QSlider* slider, int value)
{
    // Without the block, a slider and its spin box would each answer the other's change. The
    // widget still shows the new value, but no listener hears of it.
    const QSignalBlocker blocker(slider);
    slider->setValue(value);
}

void DialogPreferencesPageGeneral::SetValueSilently(QSpinBox* spinbox, int value)
{
    const QSignalBlocker blocker(spinbox);
    spinbox->setValue(value);
}

// The percentage is computed in single precision, so the result can differ slightly from the exact
// one; MemoryToSlider compares against this same function to allow for that.
std::uint64_t DialogPreferencesPageGeneral::SliderToMemory(int value) const
{
    if (mMemoryTotal == 0)
        return std::uint64_t(value) * kGeneralPageMegabyte;
    return std::uint64_t(float(value) * 0.01f * float(mMemoryTotal));
}

int DialogPreferencesPageGeneral::MemoryToSlider(std::uint64_t bytes) const
{
    const double v = mMemoryTotal == 0 ? double(bytes / kGeneralPageMegabyte)
                                       : double(bytes) / double(mMemoryTotal) * 100.0;
    const int lowest = ui->sliderMemory->minimum();
    const int highest = ui->sliderMemory->maximum();
    // Clamped while still a double, because a huge stored limit would not fit an int. A stored 0
    // ends up at the lowest position.
    int value = int(std::clamp(v, double(lowest), double(highest)));
    // A limit this page stored is a whole step computed in single precision, which falls a few bytes
    // short of the exact percentage: truncating the quotient alone read it back one step lower. The
    // step shown is the highest one whose limit does not exceed the stored one.
    while (value < highest && SliderToMemory(value + 1) <= bytes)
        ++value;
    // Covers rounding the other way, where the step's limit lands just above the stored bytes. It
    // stops at the lowest position even if that still exceeds them.
    while (value > lowest && SliderToMemory(value) > bytes)
        --value;
    return value;
}

void DialogPreferencesPageGeneral::ShowMemoryLimit()
{
    ui->labelRamUsed->setText(general_page_megabytes(mMemoryLimit));
    ui->labelRamUsed->setStyleSheet(mMemoryLimit > mMemoryAvailable ? QStringLiteral("color: red;")
                                                                    : QString());
}

void DialogPreferencesPageGeneral::Load()
{
    {
        Settings settings;
        settings.beginGroup("general");
        ui->checkboxShowNewArtwork->setChecked(settings.value("show_new_artwork", true).toBool());
        ui->checkboxZoomAtCursor->setChecked(settings.value("zoom_at_cursor", QVariant()).toBool());
        // Moving a slider emits valueChanged, and its slot copies the value to the paired spin
        // box, so the boxes need no line of their own here.
        ui->sliderJpegQuality->setValue(settings.value("jpeg_quality", 99).toInt());
        ui->sliderMouseMoveSensitivity->setValue(settings.value("spinbox_mouse_sensitivity", 82).toInt());
        ui->sliderTabletMoveSensitivity->setValue(settings.value("spinbox_tablet_sensitivity", 89).toInt());
        ui->checkBoxLanguageAutoUpdate->setChecked(settings.value("languages_auto_update", true).toBool());
        settings.endGroup();
    }
    ui->editUserEmail->setText(OnlineServiceSettings::UserEmail());
    if (LoadEngineType() == int(EngineType::OPENGL))
        ui->radioBrushEngineGPU->setChecked(true);
    else
        ui->radioBrushEngineCPU->setChecked(true);
    const int dpiIndex = DpiMultiplierToIndex(DpiManager::Instance().GetMultiplier());
    ui->sliderDpi->setValue(dpiIndex);
    // Called by hand because setValue emits nothing when the index is unchanged: for a scale of
    // 0.7 a fresh slider already stands at 0, and the label would keep its initial text.
    on_sliderDpi_valueChanged(dpiIndex);

    if (ui->groupBoxMemory->isEnabled()) {
        std::uint64_t memory = 0;
        {
            Settings settings;
            settings.beginGroup("general");
            bool ok = false;
            // ok is false for a missing or unreadable entry, which then counts as 0 and selects
            // the lowest limit.
            memory = settings.value("memory", QVariant()).toULongLong(&ok);
            if (!ok)
                memory = 0;
            settings.endGroup();
        }
        // Read before the slider moves, since its slot runs ShowMemoryLimit, which compares the
        // limit with this value.
        mMemoryAvailable = get_available_physical_memory();
        ui->sliderMemory->setValue(MemoryToSlider(memory));
        // Computed here as well because the slot does not run when the slider's value stays the
        // same. The limit becomes that of a whole slider step, and Save stores this instead of the
        // number read above.
        mMemoryLimit = SliderToMemory(ui->sliderMemory->value());
        ShowMemoryLimit();
        ui->labelRamTotal->setText(mMemoryTotal > 0 ? general_page_megabytes(mMemoryTotal) : tr("Unknown"));
        ui->labelRamAvail->setText(general_page_megabytes(mMemoryAvailable));
    }
    if (ui->groupBoxGuidelines->isEnabled()) {
        Settings settings;
        settings.beginGroup("guidelines");
        ui->spinboxHorizontalLines->setValue(settings.value("horizontal", 3).toInt());
        ui->spinboxVerticalLines->setValue(settings.value("vertical", 3).toInt());
        settings.endGroup();
    }
    FillLanguages();
    CheckLanguageUpdates();
}

void DialogPreferencesPageGeneral::CheckLanguageUpdates()
{
    if (mLanguageUpdateStarted || !ui->checkBoxLanguageAutoUpdate->isChecked())
        return;
    // A page loaded before the window exists (or outside the program) tries again at its next Load.
    auto* window = dynamic_cast<MainWindowInterface*>(GetMainWindow());
    if (!window || window->IsFirstStartOfVersion())
        return;
    if (!mpLanguageChecker)
        mpLanguageChecker = std::make_unique<LanguageUpdateChecker>();
    mpLanguageChecker->Check();
    // Set only once a check has begun, so the early returns above leave a later Load free to try
    // again.
    mLanguageUpdateStarted = true;
}

void DialogPreferencesPageGeneral::Save()
{
    Settings settings;
    settings.beginGroup("general");
    settings.setValue("show_new_artwork", ui->checkboxShowNewArtwork->isChecked() ? "1" : "0");
    settings.setValue("zoom_at_cursor", ui->checkboxZoomAtCursor->isChecked());
    settings.setValue("jpeg_quality", ui->sliderJpegQuality->value());
    settings.setValue("spinbox_mouse_sensitivity", ui->sliderMouseMoveSensitivity->value());
    settings.setValue("spinbox_tablet_sensitivity", ui->sliderTabletMoveSensitivity->value());
    settings.setValue("languages_auto_update", ui->checkBoxLanguageAutoUpdate->isChecked() ? "1" : "0");
    settings.endGroup();
    settings.sync();
    OnlineServiceSettings::SetUserEmail(ui->editUserEmail->text());
    const int engine = ui->radioBrushEngineGPU->isChecked() ? int(EngineType::OPENGL) : int(EngineType::CPP);
    // Compared before SaveEngineType overwrites the stored engine; afterwards the old choice would
    // be gone.
    mEngineChoiceChanged = engine != LoadEngineType();
    SaveEngineType(engine);
    // at() throws on an index without a scale, so the slider's range must match the list.
    DpiManager::Instance().SetMultiplier(mDpiMultipliers.at(std::size_t(ui->sliderDpi->value())));
    if (ui->groupBoxMemory->isEnabled()) {
        Settings memory;
        memory.beginGroup("general");
        memory.setValue("memory", QString::number(mMemoryLimit));
        memory.endGroup();
        memory.sync();
    }
    if (ui->groupBoxGuidelines->isEnabled()) {
        Settings guidelines;
        guidelines.beginGroup("guidelines");
        guidelines.setValue("horizontal", ui->spinboxHorizontalLines->value());
        guidelines.setValue("vertical", ui->spinboxVerticalLines->value());
        guidelines.endGroup();
    }
    // The box lists the languages in the order of GetLanguages, so its index serves as the
    // language's index.
    LanguageManager::Instance().SetLanguage(ui->comboBoxLanguage->currentIndex(), this);
}

void DialogPreferencesPageGeneral::FillLanguages()
{
    LanguageManager& languages = LanguageManager::Instance();
    if (ui->comboBoxLanguage->count() == 0) {
        for (const LanguageManager::Language& l : languages.GetLanguages())
            ui->comboBoxLanguage->addItem(l.nativeName);
    }
    // Runs on each call, so the selection follows the manager even when the names were already
    // there.
    ui->comboBoxLanguage->setCurrentIndex(languages.GetCurrentIndex());
}

void DialogPreferencesPageGeneral::on_sliderDpi_valueChanged(int index)
{
    const float percent = 100.0f * mDpiMultipliers.at(std::size_t(index));
    ui->labelDpiVal->setText(QString::number(double(percent), 'g', 6) + QStringLiteral("%"));
}

// The slots keep the pattern on_, object name, _, signal name, because setupUi connects them by
// name. Renaming either the slot or the widget breaks the link without a compile error.
void DialogPreferencesPageGeneral::on_sliderJpegQuality_valueChanged(int value)
{
    SetValueSilently(ui->spinboxJpegQuality, value);
}

void DialogPreferencesPageGeneral::on_spinboxJpegQuality_valueChanged(int value)
{
    SetValueSilently(ui->sliderJpegQuality, value);
}

void DialogPreferencesPageGeneral::on_sliderMouseMoveSensitivity_valueChanged(int value)
{
    SetValueSilently(ui->spinboxMouseMoveSensitivity, value);
}

void DialogPreferencesPageGeneral::on_spinboxMouseMoveSensitivity_valueChanged(int value)
{
    SetValueSilently(ui->sliderMouseMoveSensitivity, value);
}

void DialogPreferencesPageGeneral::on_sliderTabletMoveSensitivity_valueChanged(int value)
{
    SetValueSilently(ui->spinboxTabletMoveSensitivity, value);
}

void DialogPreferencesPageGeneral::on_spinboxTabletMoveSensitivity_valueChanged(int value)
{
    SetValueSilently(ui->sliderTabletMoveSensitivity, value);
}

void DialogPreferencesPageGeneral::on_sliderMemory_valueChanged(int value)
{
    if (!ui->groupBoxMemory->isEnabled())
        return;
    mMemoryLimit = SliderToMemory(value);
    ShowMemoryLimit();
}
