// The preferences dialog with its pages over a real settings file.
#include "qt/dialogs/dialog_preferences.h"

#include "core/exec_in_thread.h"
#include "core/settings.h"
#include "input/iio_accelerometer_source.h"
#include "model/painter_interface.h"
#include "qt/dialogs/dialog_preferences_page_common.h"
#include "qt/dialogs/dialog_preferences_page_general.h"
#include "qt/dialogs/dialog_preferences_page_general_ui.h"
#include "qt/dialogs/dialog_preferences_page_hand_tracker_fade.h"
#include "qt/dialogs/dialog_preferences_page_palette.h"
#include "qt/dialogs/dialog_preferences_page_tablet.h"
#include "qt/dialogs/dialog_preferences_page_tools.h"
#include "qt/main_window/stylesheet_manager.h"
#include "qt/widgets/color_button.h"
#include "qt/widgets/dpi_manager.h"
#include "qt/widgets/list_widgets.h"
#include "qt/widgets/slider_click_n_go.h"
#include "qt/widgets/spinbox.h"
#include "support/test_settings.h"
#include "support/test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QListWidgetItem>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <limits>

using test_support::wait_until;

namespace {

// Reads one raw value through a fresh Settings object. The call names the base class's value()
// outright, so nothing Settings declares under that name takes part. An absent key gives an
// invalid QVariant, which lets a test tell "not written" from a stored "0".
QVariant stored(const QString& group, const QString& key)
{
    Settings settings;
    settings.beginGroup(group);
    return settings.contains(key) ? settings.QSettings::value(key) : QVariant();
}

// Returns the first page, in index order, whose type is P, or null when there is none; the tests
// below dereference the result without a check. The cast goes through Qt's meta-object, so P must
// carry Q_OBJECT, which RecordingPage does not.
template <class P> P* page_of(DialogPreferences& dialog)
{
    for (int i = 0; i < dialog.GetPageCount(); ++i) {
        if (auto* page = qobject_cast<P*>(dialog.GetPage(i)))
            return page;
    }
    return nullptr;
}

// Opens the dialog, lets the user act, then presses the button.
void run_dialog(DialogPreferences& dialog, const std::function<void()>& user,
                QDialogButtonBox::StandardButton press)
{
    // exec() blocks, so the user's part has to be queued before it: a zero timer fires once the
    // dialog's own event loop is running. Because run_dialog returns after exec() ends, the
    // callbacks may capture the test's locals by reference.
    QTimer::singleShot(0, &dialog, [&dialog, user, press]() {
        user();
        dialog.GetButtonBox()->button(press)->click();
    });
    dialog.exec();
}

// A painter whose main loop is a real thread of its own: queued work runs there.
class ThreadPainter : public PainterQtInterface {
public:
    // The thread starts first, then the object is moved to it. Qt refuses to move an object that
    // has a parent, and the move must come from the thread that owns the object at that moment,
    // here the one constructing it.
    ThreadPainter()
    {
        mThread.start();
        moveToThread(&mThread);
    }
    // This body runs before the members are destroyed. Destroying a QThread that is still running
    // ends the program, so the loop is told to quit and then waited for.
    ~ThreadPainter() override
    {
        mThread.quit();
        mThread.wait();
    }
    Canvas* GetCanvas() override { return nullptr; }
    // Hands the function to the painter's thread. The flag is set before the function runs, so a
    // test that has seen the function's effects can read the flag at once.
    void QueueBeforeMainLoop(const std::function<void()>& function, bool) override
    {
        exec_in_thread(
            &mThread,
            [this, function]() {
                ranInPainterThread = QThread::currentThread() == &mThread;
                function();
            },
            false, "");
    }
    // Written in the painter's thread and read in the test's thread, hence atomic.
    std::atomic<bool> ranInPainterThread{false};

private:
    QThread mThread;
};

// The kernel's sensor folder replaced by a temporary one, which starts empty.
class SensorFolder {
public:
    // The root is static state that outlasts this object, so the destructor replaces it. The
    // destructor's body runs before mDir removes its folder, and the root therefore stops naming
    // the folder while it still exists.
    SensorFolder() { IioAccelerometerSource::SetDefaultRootForTests(mDir.path()); }
    ~SensorFolder() { IioAccelerometerSource::SetDefaultRootForTests(QString()); }
    // Creates the device's folder when needed and replaces earlier content of the file. The
    // newline is added here, as the kernel's own attribute files usually end with one, so callers
    // pass the bare value.
    void Write(const QString& device, const QString& file, const QByteArray& text)
    {
        QDir(mDir.path()).mkpath(device);
        QFile f(mDir.path() + "/" + device + "/" + file);
        // A failed ASSERT leaves this method, not the test that called it: the failure is recorded
        // and the test goes on without the file.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text + "\n");
    }

private:
    QTemporaryDir mDir;
};

// A page that records when its operations run.
class RecordingPage : public DialogPreferencesPageInterface {
public:
    // The log is borrowed, not owned, and shared between pages so that their relative order shows.
    // It has to outlive every page that writes to it.
    RecordingPage(QWidget* parent, QStringList* log, const QString& name)
        : DialogPreferencesPageInterface(parent), mLog(log), mName(name)
    {
    }
    void Load() override
    {
        // A Load outside the page's own thread adds "!" to the entry, for example "a.Load!", so a
        // plain comparison of the log also checks the thread.
        mLog->append(mName + ".Load" + (QThread::currentThread() == thread() ? "" : "!"));
    }
    void Save() override { mLog->append(mName + ".Save"); }
    void Refresh() override { mLog->append(mName + ".Refresh"); }

private:
    QStringList* mLog;
    QString mName;
};

} // namespace

// Pins the value each page shows when its keys are absent. A changed default in a page must be
// changed here as well.
TEST(DialogPreferences, AnEmptySettingsFileShowsTheDefaults)
{
    test_support::clear_settings();
    // Without this the result for the accelerometer group would depend on the hardware of the
    // machine that runs the test.
    const SensorFolder noSensors;
    DialogPreferences dialog(nullptr);
    dialog.LoadPages();
    // Every page is offered: the five first ones in their fixed places, then the rest.
    const QStringList labels = {"General",      "Tools",         "Color", "Tablet",      "Keyboard",
                                "Pen pressure", "Safe boundary", "Fade",  "Hand tracker"};
    ASSERT_EQ(dialog.GetPageCount(), labels.size());
    for (int i = 0; i < labels.size(); ++i)
        EXPECT_EQ(dialog.GetContents()->item(i)->text(), labels[i]);

    auto* tools = page_of<DialogPreferencesPageTools>(dialog);
    EXPECT_TRUE(tools->checkboxAutomaticBrushSelection->isChecked());
    EXPECT_TRUE(tools->checkboxAutoShowWater->isChecked());
    EXPECT_EQ(tools->spinboxLazyMouseStrength->value(), 1);
    EXPECT_EQ(tools->spinboxAccelerometerSensitivity->value(), 4);
    EXPECT_FALSE(tools->groupBox_accelerometer->isEnabled()) << "no accelerometer on this machine";
    EXPECT_EQ(tools->buttonResizeColor->GetColor(), QColor(200, 0, 0));
    // The label shows the angle, not the slider's index: 15 degrees belongs to index 5 in the
    // lookup that MixModeMappingAndLockingAngleLookup checks.
    EXPECT_EQ(tools->labelRotationLockingAngleValue->text(), QString::fromUtf8("15\u00b0"));

    auto* palette = page_of<DialogPreferencesPagePalette>(dialog);
    EXPECT_TRUE(palette->radioButton3x3->isChecked());
    EXPECT_EQ(palette->sliderMixmodeSensitivity->value(), 30);
    EXPECT_EQ(palette->sliderChangeColorsByKey->value(), 5);
    EXPECT_EQ(palette->buttonShowWetColor->GetColor(), QColor("#00e6ff"));
    EXPECT_EQ(palette->buttonStencilColor->GetColor(), QColor(245, 40, 0));
    EXPECT_EQ(palette->spinboxStencilOpacity->value(), 50);

    auto* tablet = page_of<DialogPreferencesPageTablet>(dialog);
    EXPECT_TRUE(tablet->radiobuttonUseMouse->isChecked());
    EXPECT_TRUE(tablet->radiobuttonWintab->isChecked());
    EXPECT_TRUE(tablet->checkboxMultitouch->isChecked());
    EXPECT_EQ(tablet->sliderTrackpadSensitivity->value(), 30);
    EXPECT_EQ(tablet->labelTrackpadSensitivityVal->text(), "30%");
    EXPECT_EQ(tablet->sliderPenPressureSensitivity->value(), 4);

    auto* general = page_of<DialogPreferencesPageGeneral>(dialog);
    EXPECT_TRUE(general->ui->radioBrushEngineCPU->isChecked());
    EXPECT_EQ(general->ui->comboBoxLanguage->currentText(), "English");
    EXPECT_EQ(general->ui->sliderJpegQuality->value(), 99);
    EXPECT_EQ(general->ui->spinboxJpegQuality->value(), 99);
    EXPECT_EQ(general->ui->spinboxMouseMoveSensitivity->value(), 82);
    EXPECT_EQ(general->ui->spinboxTabletMoveSensitivity->value(), 89);
    EXPECT_FALSE(general->ui->checkboxShowNewArtwork->isChecked()) << "the test settings turn it off";
    EXPECT_FALSE(general->ui->checkboxZoomAtCursor->isChecked());
    // The dialog is never shown in this test, so isVisible() would be false for every widget.
    // isVisibleTo() asks whether the group would appear if the page did, which makes the check
    // meaningful.
    EXPECT_FALSE(general->ui->groupBoxGuidelines->isVisibleTo(general));
}

// Each row of the page list shows its own picture, drawn for the list's 48-pixel cells.
TEST(DialogPreferences, EveryPageHasItsPictureInTheList)
{
    test_support::clear_settings();
    // The scale is shared by the whole process. It is fixed before the dialog is built because the
    // sizes below are those of an unscaled display.
    DpiManager::Instance().SetDpi(96);
    DialogPreferences dialog(nullptr);
    const QStringList files = {
        "general",      "tools",         "palette", "tablet",      "keyboard_shortcuts",
        "pen_pressure", "safe_boundary", "fade",    "hand_tracker"};
    // LoadPages() is not called here: the rows exist as soon as the dialog is constructed.
    ASSERT_EQ(dialog.GetContents()->count(), files.size());
    EXPECT_EQ(dialog.GetContents()->iconSize(), QSize(48, 48));
    QSet<QByteArray> pictures;
    for (int i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].toStdString());
        const QImage file(":/icons/preferences/" + files[i] + ".png");
        ASSERT_FALSE(file.isNull());
        EXPECT_EQ(file.size(), QSize(48, 48));
        const QIcon icon = dialog.GetContents()->item(i)->icon();
        ASSERT_FALSE(icon.isNull());
        EXPECT_EQ(icon.pixmap(48, 48).size(), QSize(48, 48));
        // One common format makes the raw bytes comparable whatever format each PNG was decoded
        // to. At 32 bits a pixel a row has no padding, so a picture gives 48 * 48 * 4 = 9216
        // bytes.
        const QImage argb = file.convertToFormat(QImage::Format_ARGB32);
        pictures.insert(QByteArray(reinterpret_cast<const char*>(argb.constBits()), int(argb.sizeInBytes())));
    }
    // Equal pictures collapse into one entry of the set, so two rows with the same image would
    // leave 8 entries for 9 files.
    EXPECT_EQ(pictures.size(), files.size()) << "no two rows share a picture";
    // The saved image is for looking at; its content is not asserted.
    dialog.show();
    dialog.GetContents()->grab().save(test_support::output_dir() + "/preferences_page_list.png");
}

// Drives one dialog through a cancelled opening and then an accepted one. The pages are the same
// objects in both, so edits left in the widgets by Cancel would show up in the second opening, and
// OK would store them.
TEST(DialogPreferences, OkStoresEveryPageBeforeAcceptedAndCancelStoresNothing)
{
    test_support::clear_settings();
    DialogPreferences dialog(nullptr);
    auto* tools = page_of<DialogPreferencesPageTools>(dialog);
    auto* palette = page_of<DialogPreferencesPagePalette>(dialog);
    auto* tablet = page_of<DialogPreferencesPageTablet>(dialog);
    auto* general = page_of<DialogPreferencesPageGeneral>(dialog);
    // A fixed answer takes the place of the colour chooser, so pressing a colour button needs no
    // further input. The previous picker is kept because the replacement is global and must be put
    // back for later tests.
    const PreferencesColorPicker previous =
        set_preferences_color_picker([](const QColor&) { return QColor(1, 2, 3); });

    // Cancel: nothing is written, and the next opening shows the stored values again.
    run_dialog(
        dialog,
        [&]() {
            tools->checkboxAutoShowWater->setChecked(false);
            tablet->checkboxMultitouch->setChecked(false);
        },
        QDialogButtonBox::Cancel);
    // Validity is checked, not the value: Cancel must leave the key out of the file altogether,
    // since a written default would be a change too.
    EXPECT_FALSE(stored("tools", "auto_show_water").isValid());
    EXPECT_FALSE(stored("tablet", "multitouch_enabled").isValid());

    QStringList seenAtAccepted;
    // The slot reads the settings at the very moment accepted() is emitted. If a page saved later,
    // the sensitivity would not yet be "10". Listeners of accepted() can thus rely on the new
    // values. A second emission would add two more strings and fail the comparison.
    QObject::connect(&dialog, &QDialog::accepted, [&]() {
        seenAtAccepted << stored("tools", "accelerometer_sensitivity").toString()
                       << stored("general", "engine").toString();
    });
    bool reopenedClean = false;
    run_dialog(
        dialog,
        [&]() {
            // Sampled before this opening's own edits, and judged after the dialog has closed.
            reopenedClean =
                tools->checkboxAutoShowWater->isChecked() && tablet->checkboxMultitouch->isChecked();
            tools->checkboxAutoShowWater->setChecked(false);
            tools->spinboxAccelerometerSensitivity->setValue(10);
            tools->sliderRotationLockingAngle->setValue(8);
            // The colour is chosen on the press itself; no release is sent.
            QTest::mousePress(tools->buttonResizeColor, Qt::LeftButton);
            palette->radioButton5x5->setChecked(true);
            // Slider positions and stored values differ for this setting: position 1 is stored as
            // 2, as the table below expects.
            palette->sliderMixmodeSensitivity->setValue(1);
            tablet->sliderTrackpadSensitivity->setValue(75);
            tablet->radiobuttonUsePen->setChecked(true);
            general->ui->radioBrushEngineGPU->setChecked(true);
            // Set relative to the slider's own minimum, so the test assumes no fixed range. The
            // expected text comes from GetMemoryLimit() in turn.
            general->ui->sliderMemory->setValue(general->ui->sliderMemory->minimum() + 1);
        },
        QDialogButtonBox::Ok);
    set_preferences_color_picker(previous);
    EXPECT_TRUE(reopenedClean) << "Cancel's edits survived to the next opening";
    EXPECT_EQ(seenAtAccepted, (QStringList{"10", "OPENGL"}));

    // The table mixes edited controls with untouched ones. Rows such as adjust_color_sensitivity 5
    // and opacity 50 show that OK writes what a page displays even where the user changed nothing,
    // and multitouch_enabled "1" shows that the cancelled edit did not come back.
    const struct {
        const char* group;
        const char* key;
        QVariant value;
    } rows[] = {
        {"tools", "auto_show_water", "0"},
        {"tools", "automatic_brush_selection", "1"},
        {"tools", "locking_angle_idx", 8},
        {"tools", "resize_color", QColor(1, 2, 3)},
        {"palette", "tracing_size", 2},
        {"palette", "mixmode_sensitivity", 2},
        {"palette", "adjust_color_sensitivity", 5},
        {"fluid", "flow_color", "#00e6ff"},
        {"stencils", "opacity", 50},
        {"tablet", "trackpad_sensitivity", 75},
        {"tablet", "high_precision", "1"},
        {"tablet", "use_ink", "0"},
        {"tablet", "multitouch_enabled", "1"},
        {"general", "memory", QString::number(general->GetMemoryLimit())},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.group) + "/" + row.key);
        const QVariant value = stored(row.group, row.key);
        // Colours are compared as QColor. The other rows are compared as text, because a settings
        // file may give back "75" where the table holds the number 75.
        if (row.value.type() == QVariant::Color)
            EXPECT_EQ(value.value<QColor>(), row.value.value<QColor>());
        else
            EXPECT_EQ(value.toString(), row.value.toString());
    }
    // Both static lookups read the stored settings, not the open pages: index 8 gives 90 degrees,
    // and the engine text "OPENGL" gives 4.
    EXPECT_EQ(DialogPreferencesPageTools::GetLockingAngle(), 90);
    EXPECT_EQ(DialogPreferencesPageGeneral::LoadEngineType(), 4);
    // Keeps the memory row above from passing merely because both sides are zero.
    EXPECT_GT(general->GetMemoryLimit(), 0u);
}

// Follows loading across two threads. SetPainter() queues work in the painter's loop, and from
// there the loads come back to the GUI thread, where the widgets live.
TEST(DialogPreferences, PagesLoadOnceInTheGuiThreadAfterThePaintersLoopAndSaveInOrder)
{
    test_support::clear_settings();
    QStringList log;
    DialogPreferences dialog(nullptr);
    // Two recording pages after the built-in ones, and a widget that is no page.
    dialog.AddPage(5, new RecordingPage(&dialog, &log, "a"), QIcon(), "A");
    // A plain widget may sit between pages. It takes an index but has no Load, Refresh or Save, so
    // the expected logs pass from "a" straight to "b".
    dialog.AddPage(6, new QLabel("not a page"), QIcon(), "X");
    dialog.AddPage(7, new RecordingPage(&dialog, &log, "b"), QIcon(), "B");
    ThreadPainter painter;
    // The log is still empty on the next line without any race: the loads must run in this thread,
    // which has not returned to its event handling yet. The wait that follows gives them the
    // chance.
    dialog.SetPainter(&painter);
    EXPECT_TRUE(log.isEmpty()) << "no load before the painter's loop ran";
    ASSERT_TRUE(wait_until([&]() { return log.size() == 2; }));
    EXPECT_TRUE(painter.ranInPainterThread.load());
    EXPECT_EQ(log, (QStringList{"a.Load", "b.Load"})) << "loaded in the GUI thread";
    EXPECT_EQ(dialog.GetPage(5)->mpPainter, &painter);
    // The next comparison covers the whole log, so the entries of the first load have to go.
    log.clear();
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    // "shown" is written by the user's callback, inside the open dialog. It separates what opening
    // does, Load then Refresh page by page, from what OK does.
    run_dialog(
        dialog, [&]() { log << "shown"; }, QDialogButtonBox::Ok);
    // Each opening starts every page from the stored values again, then from what is in effect.
    EXPECT_EQ(log, (QStringList{"a.Load", "a.Refresh", "b.Load", "b.Refresh", "shown", "a.Save", "b.Save"}));
    EXPECT_EQ(accepted.count(), 1);
    // Reopening shows the page chosen last.
    dialog.GetContents()->setCurrentRow(2);
    // The row was chosen while the dialog was closed; the stack of pages has to follow the list
    // and keep that index through the reload on opening.
    bool onColor = false;
    run_dialog(
        dialog, [&]() { onColor = dialog.GetPages()->currentIndex() == 2; }, QDialogButtonBox::Cancel);
    EXPECT_TRUE(onColor);
}

// Goes from scale 1 to 1.5 and back to catch sizes computed from the current size instead of the
// designed one.
TEST(DialogPreferences, TheInterfaceScaleResizesTheDialogFromItsDesignedSizes)
{
    // Both parts of the scale are set explicitly, since the manager is one shared object and
    // another test may have left it changed.
    DpiManager& dpi = DpiManager::Instance();
    dpi.SetDpi(96);
    dpi.SetMultiplier(1.0f);
    DialogPreferences dialog(nullptr);
    EXPECT_EQ(dialog.minimumSize(), QSize(580, 720));
    // Every page's label fits its cell of the list, "Keyboard" too, at every scale.
    auto labels_fit = [&dialog]() {
        ListWidgetOneColumn* list = dialog.GetContents();
        for (int i = 0; i < list->count(); ++i) {
            // Measured with the list's own font, as the text's width varies with font and
            // platform; no pixel width is written down here.
            const int need = list->fontMetrics().boundingRect(list->item(i)->text()).width();
            EXPECT_GE(list->gridSize().width(), need) << list->item(i)->text().toStdString();
            // A wide enough cell is no help if the list itself is narrower, so the list's maximum
            // width is checked against the cell too.
            EXPECT_GE(list->maximumWidth(), list->gridSize().width());
        }
    };
    labels_fit();
    // Pending events are processed after the change so that the widgets have adapted before they
    // are measured. The expected sizes are the designed ones times 1.5: 580 x 720 becomes 870 x
    // 1080, and 48 becomes 72.
    dpi.SetMultiplier(1.5f);
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.minimumSize(), QSize(870, 1080));
    EXPECT_EQ(dialog.GetContents()->iconSize(), QSize(72, 72));
    EXPECT_EQ(dialog.GetContents()->spacing(), 15);
    labels_fit();
    // Scaling from the current size would leave 870 x 1080 here, as a factor of 1 changes nothing.
    // This also leaves the shared manager at scale 1.
    dpi.SetMultiplier(1.0f);
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.minimumSize(), QSize(580, 720));
    EXPECT_EQ(dialog.GetContents()->iconSize(), QSize(48, 48));
}

TEST(DialogPreferences, WithTheProgramsStyleEveryTextOfAPageShowsWhole)
{
    DpiManager::Instance().SetDpi(96);
    DpiManager::Instance().SetMultiplier(1.0f);
    // The style sheet's fonts and padding make the pages need more than the designed size.
    StylesheetManager::Instance().Init();
    // The style sheet applies to the whole application. A destructor resets it on every way out of
    // the test, and being declared before the dialog it runs after the dialog is gone.
    struct PlainStyleAgain {
        ~PlainStyleAgain() { qApp->setStyleSheet(QString()); }
    } plainStyleAgain;
    DialogPreferences dialog(nullptr);
    dialog.LoadPages();
    // The dialog has to be really open, because widgets get their final sizes when they are shown
    // and laid out.
    run_dialog(
        dialog,
        [&dialog]() {
            for (int i = 0; i < dialog.GetPageCount(); ++i) {
                dialog.GetContents()->setCurrentRow(i);
                // Lets the page just chosen be laid out; its widths would otherwise be those from
                // before the switch.
                QCoreApplication::processEvents();
                QWidget* page = dialog.GetPages()->currentWidget();
                for (QWidget* w : page->findChildren<QWidget*>()) {
                    // Controls a page hides on purpose have no valid layout and are skipped. Among
                    // the rest, check boxes and radio buttons are the ones measured: their minimum
                    // hint covers the indicator and the whole label, so a smaller width means cut
                    // text.
                    if (!w->isVisibleTo(page) ||
                        !(qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)))
                        continue;
                    EXPECT_GE(w->width(), w->minimumSizeHint().width())
                        << "page " << i << ": " << w->objectName().toStdString() << " cuts its text";
                }
            }
        },
        QDialogButtonBox::Cancel);
}

// The accelerometer group is there to use only when the system has an accelerometer (a light sensor does
// not count); the stored sensitivity loads and saves either way.
TEST(DialogPreferencesPages, TheToolsPageOffersTheAccelerometerOnlyWhenThereIsOne)
{
    struct Case {
        const char* name;
        bool lightSensor;
        bool accelerometer;
    };
    for (const Case& c :
         {Case{"none", false, false}, Case{"light sensor", true, false}, Case{"accelerometer", true, true}}) {
        SCOPED_TRACE(c.name);
        // The accelerometer round stores 9, so each round starts again from a cleared file and an
        // empty sensor folder.
        test_support::clear_settings();
        SensorFolder sensors;
        if (c.lightSensor) {
            sensors.Write("iio:device0", "name", "als");
            sensors.Write("iio:device0", "in_illuminance_raw", "12");
        }
        if (c.accelerometer) {
            // This round has both devices, so the accelerometer must be found although another
            // sensor comes first by name.
            for (const char* axis : {"in_accel_x_raw", "in_accel_y_raw", "in_accel_z_raw"})
                sensors.Write("iio:device1", axis, "0");
            sensors.Write("iio:device1", "in_accel_scale", "0.0095768");
        }
        {
            // The extra block ends the Settings object, and with it writes the value out, before
            // the page reads it.
            Settings settings;
            settings.setValue("tools/accelerometer_sensitivity", 7);
        }
        DialogPreferencesPageTools page(nullptr);
        page.Load();
        EXPECT_EQ(page.groupBox_accelerometer->isEnabled(), c.accelerometer);
        EXPECT_EQ(page.sliderAccelerometerSensitivity->isEnabled(), c.accelerometer);
        EXPECT_EQ(page.spinboxAccelerometerSensitivity->value(), 7);
        if (c.accelerometer) {
            page.spinboxAccelerometerSensitivity->setValue(9);
            EXPECT_EQ(page.sliderAccelerometerSensitivity->value(), 9);
        }
        page.Save();
        // Without an accelerometer the controls are disabled, yet saving must keep the stored 7
        // and not replace it with a default.
        EXPECT_EQ(stored("tools", "accelerometer_sensitivity").toInt(), c.accelerometer ? 9 : 7);
    }
}

// Checks the conversions without building a page. Stored sensitivities run from 2 to 100 while the
// slider runs from 1 to 100, so 2 and 1 are the same end, as are 100 and 100.
TEST(DialogPreferencesPages, MixModeMappingAndLockingAngleLookup)
{
    const int mixRows[][2] = {{100, 100}, {31, 30}, {2, 1}};
    for (const auto& row : mixRows) {
        SCOPED_TRACE(row[0]);
        EXPECT_EQ(palette_mixmode_to_slider(row[0], 1, 100), row[1]);
        EXPECT_EQ(palette_slider_to_mixmode(row[1], 1, 100), row[0]);
    }
    // The 99 stored values must each survive the trip to the slider and back, or opening the
    // dialog and pressing OK would shift the setting. The loop starts at 2 because slider position
    // 1 converts back to 2.
    for (int v = 2; v <= 100; ++v)
        EXPECT_EQ(palette_slider_to_mixmode(palette_mixmode_to_slider(v, 1, 100), 1, 100), v) << v;

    // A hand-edited index never throws: it counts as the nearest end, as the page shows it.
    const struct {
        // A QVariant, so that numbers and unreadable text fit one table. Index 12 counts as the
        // last index, 8, giving 90 degrees; -3 and "abc" count as index 0, giving 1 degree.
        QVariant index;
        int angle;
    } rows[] = {{0, 1}, {5, 15}, {7, 45}, {8, 90}, {12, 90}, {-3, 1}, {"abc", 1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.index.toString().toStdString());
        {
            Settings settings;
            settings.beginGroup("tools");
            settings.setValue("locking_angle_idx", row.index);
        }
        EXPECT_EQ(DialogPreferencesPageTools::GetLockingAngle(), row.angle);
    }
}

// A hand-edited sensitivity of any size, or none at all, shows at the nearest end of the slider (the
// lower for an unreadable one) and is saved as that end.
TEST(DialogPreferencesPages, AStoredMixModeSensitivityOfAnySizeShowsAtTheNearestEnd)
{
    // The texts reach past several number types: 2200000000 exceeds a 32-bit int and 1e300 exceeds
    // a float. Limiting must therefore happen before the value is narrowed to an int. For "-7" the
    // slider shows 1 and saves 2, the stored form of the lower end.
    const struct {
        const char* stored;
        int shown;
        int saved;
    } rows[] = {{"31", 30, 31},          {"2147483647", 100, 100}, {"-2147483648", 1, 2}, {"1e30", 100, 100},
                {"-1e30", 1, 2},         {"1e300", 100, 100},      {"inf", 100, 100},     {"-inf", 1, 2},
                {"nan", 1, 2},           {"words", 1, 2},          {"150", 100, 100},     {"-7", 1, 2},
                {"2200000000", 100, 100}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.stored);
        test_support::clear_settings();
        {
            Settings settings;
            settings.beginGroup("palette");
            settings.setValue("mixmode_sensitivity", QString::fromLatin1(row.stored));
        }
        DialogPreferencesPagePalette page(nullptr);
        // No row expects 50, so a Load that left the slider untouched could not pass.
        page.sliderMixmodeSensitivity->setValue(50);
        page.Load();
        EXPECT_EQ(page.sliderMixmodeSensitivity->value(), row.shown);
        page.Save();
        EXPECT_EQ(stored("palette", "mixmode_sensitivity").toInt(), row.saved);
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double values[][2] = {{1e30, 100}, {-1e30, 1},          {nan, 1},          {inf, 100},
                                {-inf, 1},   {2147483647.0, 100}, {-2147483648.0, 1}};
    // The same limits, tested on the conversion itself without the text parsing. NaN needs its own
    // handling, as every ordering comparison with it is false and a plain range check lets it
    // through.
    for (const auto& v : values)
        EXPECT_EQ(palette_mixmode_to_slider(v[0], 1, 100), int(v[1])) << v[0];
}

// Checks that loading brings values into range and that saving then writes the corrected ones
// back: sensitivity 0 becomes 1, and angle index 12 becomes 8.
TEST(DialogPreferencesPages, StoredValuesOutsideTheRangesShowAtTheNearestEnd)
{
    test_support::clear_settings();
    {
        Settings settings;
        settings.beginGroup("tablet");
        settings.setValue("trackpad_sensitivity", 250);
        settings.setValue("multitouch_enabled", "0");
        // Groups nest in QSettings; without this the next keys would land under "tablet/tools".
        settings.endGroup();
        settings.beginGroup("tools");
        settings.setValue("accelerometer_sensitivity", 0);
        settings.setValue("locking_angle_idx", 12);
    }
    DialogPreferencesPageTablet tablet(nullptr);
    tablet.Load();
    EXPECT_EQ(tablet.sliderTrackpadSensitivity->value(), 100);
    EXPECT_EQ(tablet.labelTrackpadSensitivityVal->text(), "100%");
    EXPECT_FALSE(tablet.checkboxMultitouch->isChecked());
    tablet.sliderTrackpadSensitivity->setValue(75);
    EXPECT_EQ(tablet.labelTrackpadSensitivityVal->text(), "75%") << "before anything is saved";
    DialogPreferencesPageTools tools(nullptr);
    tools.Load();
    EXPECT_EQ(tools.spinboxAccelerometerSensitivity->value(), 1);
    EXPECT_EQ(tools.labelRotationLockingAngleValue->text(), QString::fromUtf8("90\u00b0"));
    tools.Save();
    EXPECT_EQ(stored("tools", "accelerometer_sensitivity").toInt(), 1);
    EXPECT_EQ(stored("tools", "locking_angle_idx").toInt(), 8);
}

// The hand-tracker page: an empty file shows the built-in defaults (off, Shift key); only the exact text
// "1" means two fingers; the choices cannot be changed here but are stored as shown.
TEST(DialogPreferencesPages, HandTrackerPageReadsOnlyTheExactOneAsTwoFingers)
{
    test_support::clear_settings();
    DialogPreferencesPageHandTracker tracker(nullptr);
    tracker.Load();
    EXPECT_FALSE(tracker.checkboxHandTrackerEnable->isChecked()) << "the settings' built-in default";
    EXPECT_TRUE(tracker.radioHandTrackerShift->isChecked());
    EXPECT_FALSE(tracker.frameHandTracker->isEnabled()) << "the user cannot change the choices";
    EXPECT_TRUE(tracker.labelHandTrackerNote->isEnabled());
    tracker.Save();
    // Saving an untouched page writes the defaults out, so keys that were absent now hold an
    // explicit "0".
    EXPECT_EQ(stored("leap", "enabled").toString(), "0");
    EXPECT_EQ(stored("leap", "mouse_press").toString(), "0");

    // The two keys are read by different rules: "true" switches the tracker on, but as a
    // mouse_press it does not mean two fingers, and neither does "1" with a trailing space. Saving
    // turns each into a plain "1" or "0".
    const struct {
        const char* enabled;
        const char* mousePress;
        bool checked;
        bool twoFingers;
    } rows[] = {{"1", "1", true, true},
                {"1", "1 ", true, false},
                {"0", "true", false, false},
                {"true", "0", true, false},
                {"1", "", true, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.enabled) + "/" + row.mousePress);
        {
            Settings settings;
            settings.beginGroup("leap");
            settings.setValue("enabled", row.enabled);
            settings.setValue("mouse_press", row.mousePress);
        }
        // One page object serves all rows, so a load must also clear what the row before it set:
        // the second row has to undo the first row's two fingers.
        tracker.Load();
        EXPECT_EQ(tracker.checkboxHandTrackerEnable->isChecked(), row.checked);
        EXPECT_EQ(tracker.radioHandTrackerTwoFingers->isChecked(), row.twoFingers);
        EXPECT_NE(tracker.radioHandTrackerShift->isChecked(), row.twoFingers)
            << "the two choices exclude each other";
        // The surrounding frame is disabled, so isEnabled() would be false in every row.
        // isEnabledTo() leaves the frame's state out and shows the group's own, which follows the
        // check box.
        EXPECT_EQ(tracker.groupHandTrackerMousePress->isEnabledTo(tracker.frameHandTracker), row.checked);
        tracker.Save();
        EXPECT_EQ(stored("leap", "mouse_press").toString(), row.twoFingers ? "1" : "0");
        EXPECT_EQ(stored("leap", "enabled").toString(), row.checked ? "1" : "0");
    }
}

// The fade page in a dialog: values outside 0..99 show at the nearest end and OK stores what shows; the
// speeds are disabled while fading is off, also when loading does not change the check box; a Cancel's
// edits are gone when the dialog opens again.
TEST(DialogPreferencesPages, FadePageInADialogClampsDisablesAndForgetsCancelledEdits)
{
    test_support::clear_settings();
    {
        Settings settings;
        settings.beginGroup("fade");
        settings.setValue("enabled", "0");
        settings.setValue("red", 250);
        settings.setValue("green", -4);
        settings.setValue("blue", 42);
    }
    DialogPreferences dialog(nullptr);
    // The dialog already has a Fade page of its own, and both use the same keys. This one is added
    // at the end and pages save in order, so its values are the ones left in the file after OK.
    auto* fade = new DialogPreferencesPageFade(&dialog);
    dialog.AddPage(dialog.GetPageCount(), fade, QIcon(), "Fade");
    // Enabled by hand while the box is unchecked: the load must still disable the speeds.
    fade->frameFadeParams->setEnabled(true);
    dialog.LoadPages();
    EXPECT_FALSE(fade->checkboxFadeEnable->isChecked());
    // Setting an unchecked box to unchecked emits no toggled signal, so the page cannot rely on
    // that signal alone to disable the speeds.
    EXPECT_FALSE(fade->frameFadeParams->isEnabled());
    EXPECT_EQ(fade->spinboxFadeRed->value(), 99);
    EXPECT_EQ(fade->spinboxFadeGreen->value(), 0);
    EXPECT_EQ(fade->spinboxFadeBlue->value(), 42);
    EXPECT_EQ(fade->spinboxFadeSpeed->value(), 0) << "a missing key reads as 0";

    QTimer::singleShot(0, &dialog, [&]() {
        // Here the box does change, so the frame must follow at once, before anything is saved.
        fade->checkboxFadeEnable->setChecked(true);
        EXPECT_TRUE(fade->frameFadeParams->isEnabled());
        dialog.GetButtonBox()->button(QDialogButtonBox::Ok)->click();
    });
    dialog.exec();
    EXPECT_EQ(stored("fade", "enabled").toString(), "1");
    EXPECT_EQ(stored("fade", "red").toInt(), 99);
    EXPECT_EQ(stored("fade", "green").toInt(), 0);
    EXPECT_EQ(stored("fade", "blue").toInt(), 42);
    EXPECT_EQ(stored("fade", "speed").toInt(), 0);

    // The second opening makes edits and cancels them; the file must still hold 42 afterwards.
    QTimer::singleShot(0, &dialog, [&]() {
        fade->spinboxFadeBlue->setValue(7);
        fade->checkboxFadeEnable->setChecked(false);
        dialog.GetButtonBox()->button(QDialogButtonBox::Cancel)->click();
    });
    dialog.exec();
    EXPECT_EQ(stored("fade", "blue").toInt(), 42);
    // The third opening checks the widgets first and then presses OK without editing. A stale 7
    // left in the spin box would be written to the file by that OK.
    QTimer::singleShot(0, &dialog, [&]() {
        EXPECT_EQ(fade->spinboxFadeBlue->value(), 42) << "the cancelled edit shows again";
        EXPECT_TRUE(fade->checkboxFadeEnable->isChecked());
        dialog.GetButtonBox()->button(QDialogButtonBox::Ok)->click();
    });
    dialog.exec();
    EXPECT_EQ(stored("fade", "blue").toInt(), 42) << "the next OK stored a cancelled edit";
    EXPECT_EQ(stored("fade", "enabled").toString(), "1");
}
