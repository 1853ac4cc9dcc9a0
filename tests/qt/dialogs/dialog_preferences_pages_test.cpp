// The general, pen-pressure and safe-boundary preference pages over a real settings file.
#include "qt/dialogs/dialog_preferences_page_general.h"
#include "qt/dialogs/dialog_preferences_page_general_ui.h"
#include "qt/dialogs/dialog_preferences_page_pen_pressure.h"
#include "qt/dialogs/dialog_preferences_page_safe_boundary.h"

#include "core/memory_status.h"
#include "core/settings.h"
#include "model/layers/canvas.h"
#include "model/painter_interface.h"
#include "qt/startup/language_manager.h"
#include "qt/widgets/dpi_manager.h"
#include "qt/widgets/slider_click_n_go.h"
#include "qt/widgets/spinbox.h"
#include "support/test_settings.h"
#include "support/test_support.h"
#include "view/viewport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Drives the preference pages through their full cycle: seed the settings, build a page, call
// Load, change its widgets, call Save, then read the settings back. The two helpers open their own
// Settings object on each call, so what a page wrote is judged by the stored values and not by its
// widgets. Settings, the DpiManager instance and the available-memory override are shared by the
// whole process. Tests that load a page therefore clear the settings first, and those that change
// the scale or the memory figure put it back at the end.
QVariant stored_value(const QString& group, const QString& key)
{
    Settings settings;
    settings.beginGroup(group);
    // A missing key gives an invalid QVariant, which lets a test tell "never written" from an
    // empty or zero value. The qualified call reads through the QSettings base class.
    return settings.contains(key) ? settings.QSettings::value(key) : QVariant();
}

void store(const QString& group, const QString& key, const QVariant& value)
{
    Settings settings;
    settings.beginGroup(group);
    settings.setValue(key, value);
    settings.endGroup();
    // Writes the value out before returning, so a page that loads next finds it.
    settings.sync();
}

} // namespace

// The total is passed to the constructor, so the bounds do not depend on the machine running the
// test. The range widens as the total grows: the lowest limit is 10% of 2e9, or 200 million bytes,
// but 2% of 32e9, or 640 million.
TEST(PreferencesGeneralPage, TheMemorySliderRunsInWholePercentOfTheTotal)
{
    const struct {
        double total;
        int min;
        int max;
    } rows[] = {{2e9, 10, 92}, {4e9, 5, 94}, {8e9, 3, 96}, {32e9, 2, 97}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.total);
        DialogPreferencesPageGeneral page(nullptr, std::uint64_t(row.total));
        EXPECT_EQ(page.ui->sliderMemory->minimum(), row.min);
        EXPECT_EQ(page.ui->sliderMemory->maximum(), row.max);
    }
}

TEST(PreferencesGeneralPage, AStoredLimitLoadsAsAWholePercentAndAboveTheFreeMemoryTurnsRed)
{
    test_support::clear_settings();
    // 4733333504 of 8e9 bytes is 59.17%, which loads as 59. The limit then comes from the slider,
    // not from the stored figure: 59% of 8e9 is 4.72e9 bytes.
    store("general", "memory", QString::number(4733333504ull));
    set_available_physical_memory_for_test(std::uint64_t(3e9));
    DialogPreferencesPageGeneral page(nullptr, std::uint64_t(8e9));
    page.Load();
    EXPECT_EQ(page.ui->sliderMemory->value(), 59);
    EXPECT_NEAR(double(page.GetMemoryLimit()), 4.72e9, 1e3);
    // Both labels count in units of 1024 * 1024 bytes and drop the fraction: 4.72e9 is 4501.3 of
    // them and 8e9 is 7629.4.
    EXPECT_EQ(page.ui->labelRamUsed->text(), "4501 MB");
    EXPECT_EQ(page.ui->labelRamTotal->text(), "7629 MB");
    // The figure beside the slider is the limit it sets, not a measurement.
    EXPECT_EQ(page.ui->labelMemoryMaxUsed->text(), "Program memory limit");
    EXPECT_EQ(page.ui->labelRamUsed->styleSheet(), "color: red;") << "4.72e9 is above the 3e9 free";
    // 20% of 8e9 is 1.6e9, below the 3e9 free, so moving the slider must judge the colour again
    // and clear it.
    page.ui->sliderMemory->setValue(20);
    EXPECT_TRUE(page.ui->labelRamUsed->styleSheet().isEmpty());
    page.Save();
    EXPECT_EQ(stored_value("general", "memory").toString(), QString::number(page.GetMemoryLimit()));
    // The override belongs to the process, not to the page, so it is removed before other tests
    // run.
    set_available_physical_memory_for_test(std::nullopt);
}

TEST(PreferencesGeneralPage, WithoutAReadableTotalTheSliderCountsMegabytes)
{
    test_support::clear_settings();
    store("general", "memory", QString::number(1000ull * 1024 * 1024));
    set_available_physical_memory_for_test(std::uint64_t(2e9));
    // A total of 0 stands for an unreadable one. With nothing to take a percentage of, the slider
    // value is the limit in units of 1024 * 1024 bytes, so the stored 1000 units come back
    // exactly, without rounding to a percent.
    DialogPreferencesPageGeneral page(nullptr, 0);
    page.Load();
    EXPECT_TRUE(page.IsMemoryInMegabytes());
    EXPECT_EQ(page.ui->sliderMemory->value(), 1000);
    EXPECT_EQ(page.GetMemoryLimit(), 1000ull * 1024 * 1024);
    EXPECT_EQ(page.ui->labelRamUsed->text(), "1000 MB");
    // The expected limit is worked out from the slider's own minimum, so this holds wherever that
    // bound lies.
    page.ui->sliderMemory->setValue(page.ui->sliderMemory->minimum());
    EXPECT_EQ(page.GetMemoryLimit(), std::uint64_t(page.ui->sliderMemory->minimum()) * 1024 * 1024);
    page.Save();
    EXPECT_EQ(stored_value("general", "memory").toULongLong(), page.GetMemoryLimit());
    set_available_physical_memory_for_test(std::nullopt);
}

TEST(PreferencesGeneralPage, TheScaleSliderTakesTheNearestFactorAndOkAppliesIt)
{
    test_support::clear_settings();
    DpiManager& dpi = DpiManager::Instance();
    dpi.SetDpi(96);
    dpi.SetMultiplier(1.0f);
    DialogPreferencesPageGeneral page(nullptr, std::uint64_t(8e9));
    // Index 3 is 100% and index 5 is 120%, so 1.12 lands on 4 between them. Factors beyond the
    // ends take the end index: 0.5 gives 0, the same as 0.74, and 3.0 gives 13, the same as 1.96.
    const struct {
        float multiplier;
        int index;
    } rows[] = {{1.0f, 3}, {1.12f, 4}, {0.5f, 0}, {3.0f, 13}, {0.74f, 0}, {1.96f, 13}};
    for (const auto& row : rows)
        EXPECT_EQ(page.DpiMultiplierToIndex(row.multiplier), row.index) << row.multiplier;
    page.Load();
    EXPECT_EQ(page.ui->sliderDpi->value(), 3);
    EXPECT_EQ(page.ui->labelDpiVal->text(), "100%");
    // Saving an unchanged scale writes nothing.
    page.Save();
    EXPECT_FALSE(stored_value("general", "dpi_multiplier").isValid());
    page.ui->sliderDpi->setValue(5);
    EXPECT_EQ(page.ui->labelDpiVal->text(), "120%");
    page.Save();
    EXPECT_FLOAT_EQ(dpi.GetMultiplier(), 1.2f);
    // The factor is stored as text with six decimals, so the comparison is with the exact string.
    EXPECT_EQ(stored_value("general", "dpi_multiplier").toString(), "1.200000");
    // The page's own groups follow the scale at once: 8 and 4 at 96 dpi become 10 and 5.
    int left = 0;
    // Qt skips null pointers here, so only the left margin is read. At 1.2 the scale value is 115,
    // and 8 * 115 / 96 = 9.6 rounds to 10, while 4 * 115 / 96 = 4.8 rounds to 5.
    page.ui->verticalLayoutJpeg->getContentsMargins(&left, nullptr, nullptr, nullptr);
    EXPECT_EQ(left, 10);
    EXPECT_EQ(page.ui->verticalLayoutJpeg->spacing(), 5);
    // DpiManager is a single shared instance, so a scale left at 1.2 would carry over into later
    // tests.
    dpi.SetMultiplier(1.0f);
}

TEST(PreferencesGeneralPage, StoredValuesAreClampedAndWrittenInTheirForms)
{
    test_support::clear_settings();
    // Both numbers lie outside their widgets' ranges: 150 loads as 100 and 0 loads as 1. Save
    // later writes the corrected 1 back.
    store("general", "jpeg_quality", 150);
    store("general", "spinbox_mouse_sensitivity", 0);
    store("general", "engine", "opengl"); // not the exact text
    DialogPreferencesPageGeneral page(nullptr, std::uint64_t(8e9));
    page.Load();
    EXPECT_EQ(page.ui->sliderJpegQuality->value(), 100);
    EXPECT_EQ(page.ui->spinboxJpegQuality->value(), 100);
    EXPECT_EQ(page.ui->spinboxMouseMoveSensitivity->value(), 1);
    EXPECT_TRUE(page.ui->radioBrushEngineCPU->isChecked());
    // The spin box and its slider follow each other.
    page.ui->spinboxJpegQuality->setValue(40);
    EXPECT_EQ(page.ui->sliderJpegQuality->value(), 40);
    page.ui->radioBrushEngineGPU->setChecked(true);
    page.ui->checkboxShowNewArtwork->setChecked(true);
    page.ui->checkboxZoomAtCursor->setChecked(true);
    page.Save();
    EXPECT_EQ(stored_value("general", "jpeg_quality").toInt(), 40);
    EXPECT_EQ(stored_value("general", "spinbox_mouse_sensitivity").toInt(), 1);
    EXPECT_EQ(stored_value("general", "engine").toString(), "OPENGL");
    // The two check boxes are stored in different forms, "1" and "true". A change to either form
    // would change what existing settings files mean to their readers.
    EXPECT_EQ(stored_value("general", "show_new_artwork").toString(), "1");
    EXPECT_EQ(stored_value("general", "zoom_at_cursor").toString(), "true");
    EXPECT_FALSE(stored_value("guidelines", "horizontal").isValid())
        << "the hidden grid group stores nothing";
    // LoadEngineType is called without a page object, after Save has stored "OPENGL".
    EXPECT_EQ(DialogPreferencesPageGeneral::LoadEngineType(), 4);
    page.ui->radioBrushEngineCPU->setChecked(true);
    page.Save();
    EXPECT_EQ(stored_value("general", "engine").toString(), "CPP");
}

TEST(PreferencesPenPressurePage, DefaultsResetAndTheStoredForms)
{
    test_support::clear_settings();
    DialogPreferencesPagePenPressure page(nullptr);
    // Every option of the settings table, so that each one the tablet controller reads can be edited.
    ASSERT_EQ(page.GetOptions().size(), 20u);
    page.Load();
    EXPECT_TRUE(page.checkboxUsePressure->isChecked());
    EXPECT_TRUE(page.tabwidgetPressure->isEnabled());
    // With the settings cleared, these are the strengths Load falls back to. They differ by
    // option, so a single common default would not pass.
    const struct {
        const char* suffix;
        int value;
    } defaults[] = {{"BrushVorleParameterIds::OPACITY", 100},
                    {"StringsParameterIds::DIST_Z", 100},
                    {"StringsParameterIds::MASS_1", 70},
                    {"StringsParameterIds::SLOW_1", 0},
                    {"BrushSimpleParameterIds::SIZE", 100},
                    {"BrushEraserParameterIds::OPACITY", 0},
                    {"StringsParameterIds::PART_NUM", 0},
                    {"BrushAquarellePaintParameterIds::PRESSURE", 100},
                    {"BrushAquarelleBlendParameterIds::PRESSURE", 100}};
    for (const auto& row : defaults) {
        const auto* option = page.FindOption(row.suffix);
        ASSERT_NE(option, nullptr) << row.suffix;
        EXPECT_TRUE(option->checkbox->isChecked()) << row.suffix;
        EXPECT_EQ(option->spinbox->value(), row.value) << row.suffix;
        EXPECT_EQ(option->slider->value(), row.value) << row.suffix << ": the slider shows the same strength";
    }
    // Each tab's check boxes, top to bottom: Size leads the Pen and Eraser tabs and Opacity ends them.
    const auto rowsOf = [&page](int tab) {
        QStringList names;
        const auto* grid = page.tabwidgetPressure->widget(tab)->findChild<QGridLayout*>();
        if (grid)
            for (int row = 0; row < grid->rowCount(); ++row)
                if (QLayoutItem* item = grid->itemAtPosition(row, 0))
                    if (auto* box = qobject_cast<QCheckBox*>(item->widget()))
                        names << box->objectName();
        return names.join(' ').toStdString();
    };
    EXPECT_EQ(rowsOf(0),
              "checkboxOpacity checkboxSoft checkboxSpeed checkboxCenter checkboxFocus checkboxChaos "
              "checkboxNoise checkboxStrings");
    EXPECT_EQ(rowsOf(1), "checkboxPenSize checkboxPenHardness checkboxPenStep checkboxPenOpacity");
    EXPECT_EQ(rowsOf(2),
              "checkboxEraserSize checkboxEraserHardness checkboxEraserStep checkboxEraserOpacity");
    // Every option reaches the reader under a name of its own.
    QStringList suffixes;
    for (const auto& option : page.GetOptions())
        suffixes << option.suffix;
    // The size stays at 20 only if no suffix occurs twice. The suffix is part of the settings
    // keys, so two options sharing one would overwrite each other's values.
    suffixes.removeDuplicates();
    EXPECT_EQ(suffixes.size(), 20);

    // A double click on a slider sets its strength to 0; the spin box follows the slider.
    const auto* opacity = page.FindOption("BrushVorleParameterIds::OPACITY");
    // The signal is emitted directly, so the test needs neither a shown window nor a simulated
    // mouse event.
    emit opacity->slider->MouseDoubleClicked();
    EXPECT_EQ(opacity->slider->value(), 0);
    EXPECT_EQ(opacity->spinbox->value(), 0);
    opacity->spinbox->setValue(40);
    EXPECT_EQ(opacity->slider->value(), 40);

    page.checkboxUsePressure->setChecked(false);
    EXPECT_FALSE(page.tabwidgetPressure->isEnabled());
    const auto* size = page.FindOption("BrushSimpleParameterIds::SIZE");
    size->checkbox->setChecked(false);
    // Reset sets the strengths to 0, which is not what Load uses for missing keys: SIZE loads as
    // 100 but resets to 0. It leaves the check boxes alone, as the "0" and "false" saved below
    // show.
    page.buttonPressureReset->click();
    EXPECT_EQ(size->spinbox->value(), 0);
    EXPECT_FALSE(stored_value("wacom", "use_pressure").isValid()) << "Reset writes nothing";
    page.Save();
    EXPECT_EQ(stored_value("wacom", "use_pressure").toString(), "0");
    EXPECT_EQ(stored_value("wacom", "checked_BrushSimpleParameterIds::SIZE").toString(), "false");
    EXPECT_EQ(stored_value("wacom", "val_BrushSimpleParameterIds::SIZE").toInt(), 0);
    // OPACITY was 40 before the reset, so the stored 0 shows that Reset reached this option too.
    EXPECT_EQ(stored_value("wacom", "val_BrushVorleParameterIds::OPACITY").toInt(), 0);

    // 250 is above the spin box's range and loads as 100. A second page is built so that its state
    // can come only from the settings, not from widgets changed earlier.
    store("wacom", "val_BrushEraserParameterIds::SIZE", 250);
    DialogPreferencesPagePenPressure again(nullptr);
    again.Load();
    EXPECT_FALSE(again.checkboxUsePressure->isChecked());
    EXPECT_FALSE(again.tabwidgetPressure->isEnabled());
    EXPECT_FALSE(again.FindOption("BrushSimpleParameterIds::SIZE")->checkbox->isChecked());
    EXPECT_EQ(again.FindOption("BrushEraserParameterIds::SIZE")->spinbox->value(), 100);
}

namespace {

// A minimal painter that owns a real canvas and a view of it, enough for the page to reach a
// viewport through its painter pointer.
class ViewportPainter : public PainterQtInterface {
public:
    ViewportPainter()
        : canvas(std::make_unique<Canvas>(400.0f, 300.0f, QStringLiteral("Boundary"))),
          viewport(std::make_unique<Viewport>(canvas.get(), nullptr))
    {
    }
    // The viewport was built with a raw pointer to the canvas, so it is destroyed while the canvas
    // still exists.
    ~ViewportPainter() override { viewport.reset(); }
    Canvas* GetCanvas() override { return canvas.get(); }
    Viewport* GetViewport() override { return viewport.get(); }
    // Members are initialised in declaration order, and the viewport's initialiser calls
    // canvas.get(), so canvas must stay declared first.
    std::unique_ptr<Canvas> canvas;
    std::unique_ptr<Viewport> viewport;
};

} // namespace

TEST(PreferencesSafeBoundaryPage, LoadSaveAndTheViewsVisibility)
{
    test_support::clear_settings();
    DialogPreferencesPageSafeBoundary page(nullptr);
    page.Refresh(); // no painter yet: nothing to follow, nothing breaks
    page.Load();
    // With no stored keys, Load falls back to size 10, visible, and opacity 20.
    EXPECT_EQ(page.spinboxSafeBoundarySize->value(), 10);
    EXPECT_TRUE(page.checkboxSafeBoundaryVisible->isChecked());
    EXPECT_EQ(page.spinboxSafeBoundaryOpacity->value(), 20);
    EXPECT_EQ(page.spinboxSafeBoundaryOpacity->singleStep(), 10);
    page.spinboxSafeBoundaryOpacity->setValue(30);
    page.Save();
    EXPECT_EQ(stored_value("safe_boundary", "opacity").toString(), "30.000000");
    EXPECT_EQ(stored_value("safe_boundary", "visible").toString(), "true");
    store("safe_boundary", "size_percent", 150);
    page.Load();
    EXPECT_EQ(page.spinboxSafeBoundarySize->value(), 100);
    // The opacity is still 30 because the earlier Save stored it; only the size was overwritten,
    // and its 150 is cut to 100.
    EXPECT_EQ(page.spinboxSafeBoundaryOpacity->value(), 30);

    ViewportPainter painter;
    painter.viewport->SetSafeBoundaryVisible(false);
    page.mpPainter = &painter;
    // The last Load ticked the box from the stored "true". Refresh must replace that with the
    // viewport's state, so the view wins over the settings.
    page.Refresh();
    EXPECT_FALSE(page.checkboxSafeBoundaryVisible->isChecked()) << "the page follows the canvas view";
}

// A hand-edited opacity is taken as its whole part and kept inside the box's range, however large.
TEST(PreferencesSafeBoundaryPage, AStoredOpacityOfAnySizeLoadsInsideTheRange)
{
    struct Case {
        const char* stored;
        int shown;
    };
    // 1e12 and 1e300 do not fit in an int, so the range has to be applied before the value is
    // narrowed. "inf" gives 0, not 100: it is handled like "nan" and plain words, not as a very
    // large number.
    const Case cases[] = {{"55.9", 55}, {"100", 100}, {"150", 100}, {"1e12", 100}, {"1e300", 100},
                          {"-3", 0},    {"-1e12", 0}, {"nan", 0},   {"inf", 0},    {"words", 0}};
    for (const Case& c : cases) {
        test_support::clear_settings();
        store("safe_boundary", "opacity", QString::fromLatin1(c.stored));
        DialogPreferencesPageSafeBoundary page(nullptr);
        // No case expects 40, so a Load that left the box untouched would fail on each row.
        page.spinboxSafeBoundaryOpacity->setValue(40);
        page.Load();
        EXPECT_EQ(page.spinboxSafeBoundaryOpacity->value(), c.shown) << c.stored;
    }
}

TEST(PreferencesGeneralPage, LoadingTwiceFillsTheLanguageListOnce)
{
    test_support::clear_settings();
    DialogPreferencesPageGeneral page(nullptr, std::uint64_t(8e9));
    page.Load();
    // A second Load that appended without clearing would double the count. The index is compared
    // too, since refilling a combo box can move its selection.
    page.Load();
    EXPECT_EQ(page.ui->comboBoxLanguage->count(), int(LanguageManager::Instance().GetLanguages().size()));
    EXPECT_EQ(page.ui->comboBoxLanguage->currentIndex(), LanguageManager::Instance().GetCurrentIndex());
}
