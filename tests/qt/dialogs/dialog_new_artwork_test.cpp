// The new-artwork and scene-settings dialogs as a user meets them: remembered values, units, presets and
// the aspect lock, each through the real form and the real settings file.
#include "qt/dialogs/dialog_new_artwork.h"
#include "qt/dialogs/dialog_new_artwork_ui.h"
#include "qt/dialogs/dialog_paper_select.h"
#include "qt/widgets/combo_box_base.h"

#include "core/settings.h"
#include "core/user_messages.h"
#include "support/file_size_limit.h"
#include "support/message_recorder.h"
#include "support/test_support.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextStream>
#include <QTimer>
#include <QValidator>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

namespace {

void clear_settings()
{
    Settings settings;
    settings.clear();
}

void set_new(const QString& key, const QVariant& value)
{
    Settings settings;
    settings.beginGroup("new");
    settings.setValue(key, value);
    settings.endGroup();
}

QVariant get_new(const QString& key)
{
    Settings settings;
    settings.beginGroup("new");
    return settings.value(key);
}

void write_presets(const QByteArray& content)
{
    const QString path = DialogNewArtworkBase::PresetsFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

QByteArray read_presets()
{
    QFile file(DialogNewArtworkBase::PresetsFilePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Runs the dialog modally; the action runs inside its loop and ends it (Ok, Cancel, or nothing: then
// the dialog is rejected after the action).
int run(DialogNewArtworkBase& dialog, const std::function<void(Ui_DialogNewArtworkBase*)>& action)
{
    QTimer::singleShot(0, &dialog, [&dialog, action]() {
        action(dialog.GetUi());
        if (dialog.isVisible())
            dialog.reject();
    });
    return dialog.exec();
}

void click_ok(Ui_DialogNewArtworkBase* ui)
{
    ui->buttonBox->button(QDialogButtonBox::Ok)->click();
}

void click_row(Ui_DialogNewArtworkBase* ui, int row)
{
    QListWidgetItem* item = ui->listWidgetPreset->item(row);
    ASSERT_NE(item, nullptr);
    QTest::mouseClick(ui->listWidgetPreset->viewport(), Qt::LeftButton, Qt::NoModifier,
                      ui->listWidgetPreset->visualItemRect(item).center());
}

void answer_next_question(QMessageBox::StandardButton answer, QString* text)
{
    QTimer::singleShot(0, [answer, text]() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                *text = box->text();
                box->button(answer)->click();
                return;
            }
        }
    });
}

class DialogNewArtworkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clear_settings();
        QFile::remove(DialogNewArtworkBase::PresetsFilePath());
    }
};

} // namespace

TEST_F(DialogNewArtworkTest, FirstUseShowsTheDefaultSizeInAllThreeUnits)
{
    DialogNewArtwork dialog(nullptr);
    // No presets file yet: building the dialog makes an empty one.
    EXPECT_TRUE(QFileInfo(DialogNewArtworkBase::PresetsFilePath()).isFile());
    EXPECT_EQ(read_presets(), QByteArray());
    EXPECT_EQ(dialog.windowTitle(), "New Artwork");
    EXPECT_EQ(dialog.objectName(), "DialogNewArtwork");
    run(dialog, [&](Ui_DialogNewArtworkBase* ui) {
        EXPECT_TRUE(ui->radiobuttonPx->isChecked());
        EXPECT_EQ(ui->spinboxWidth->text(), "2000");
        EXPECT_EQ(ui->spinboxHeight->text(), "1500");
        EXPECT_EQ(ui->spinboxDpi->value(), 72);
        EXPECT_EQ(ui->labelSizeInfoPx->text(), "2000 x 1500 pixels");
        EXPECT_EQ(ui->labelSizeInfoCm->text(), "70.56 x 52.92 cm");
        EXPECT_EQ(ui->labelSizeInfoInch->text(), "27.78 x 20.83 inches");
        EXPECT_EQ(ui->listWidgetPreset->count(), 0);
        EXPECT_FALSE(ui->buttonRemovePreset->isEnabled());
        EXPECT_FALSE(ui->checkboxScaleMagnets->isVisible());
        EXPECT_FALSE(ui->frameSafeBoundary->isVisible());
        EXPECT_FALSE(ui->frameBgColor->isVisible());
        EXPECT_TRUE(ui->buttonBgPaper->isVisible());
        QPixmap shot = dialog.grab();
        shot.save(test_support::output_dir() + "/dialog_new_artwork.png");
    });
    EXPECT_EQ(dialog.GetSafeBoundary(), 10);
    EXPECT_EQ(dialog.GetPaperFilename(), ":images/tavrine/Aquarelle.png");
    EXPECT_FLOAT_EQ(dialog.GetPaperTextureStrength(), 0.5f);
    EXPECT_FLOAT_EQ(dialog.GetPaintStructureStrength(), 0.0015f);
}

TEST_F(DialogNewArtworkTest, AcceptedValuesAreRememberedByTheNextDialog)
{
    {
        DialogNewArtwork dialog(nullptr);
        const int result = run(dialog, [](Ui_DialogNewArtworkBase* ui) {
            ui->radiobuttonCm->click();
            ui->spinboxDpi->setValue(300);
            ui->spinboxWidth->setValue(21.0);
            ui->spinboxHeight->setValue(29.7);
            click_ok(ui);
        });
        EXPECT_EQ(result, QDialog::Accepted);
        EXPECT_EQ(dialog.GetUnits(), Units::CENTIMETERS);
        EXPECT_EQ(dialog.GetDpi(), 300);
        EXPECT_NEAR(dialog.GetWidth(), 2480.314941f, 0.001f);
        EXPECT_NEAR(dialog.GetHeight(), 3507.874268f, 0.001f);
    }
    EXPECT_EQ(get_new("canvas_width").toString(), "2480.314941");
    EXPECT_EQ(get_new("canvas_height").toString(), "3507.874268");
    EXPECT_EQ(get_new("units").toInt(), 1);
    EXPECT_EQ(get_new("dpi").toInt(), 300);

    DialogNewArtwork again(nullptr);
    run(again, [](Ui_DialogNewArtworkBase* ui) {
        EXPECT_TRUE(ui->radiobuttonCm->isChecked());
        EXPECT_EQ(ui->spinboxWidth->text(), "21.00");
        EXPECT_EQ(ui->spinboxHeight->text(), "29.70");
        EXPECT_EQ(ui->labelUnits->text(), "cm");
        EXPECT_EQ(ui->spinboxDpi->value(), 300);
    });

    // Cancel writes nothing.
    run(again, [](Ui_DialogNewArtworkBase* ui) {
        ui->spinboxWidth->setValue(5.0);
        ui->buttonBox->button(QDialogButtonBox::Cancel)->click();
    });
    EXPECT_EQ(get_new("canvas_width").toString(), "2480.314941");
}

TEST_F(DialogNewArtworkTest, UnitAndResolutionChangesConvertWhatIsShown)
{
    DialogNewArtwork dialog(nullptr);
    run(dialog, [&](Ui_DialogNewArtworkBase* ui) {
        // Pixels to centimetres converts the shown values; back to pixels keeps the size.
        ui->radiobuttonCm->click();
        EXPECT_EQ(ui->spinboxWidth->text(), "70.56");
        EXPECT_EQ(ui->spinboxHeight->text(), "52.92");
        EXPECT_EQ(ui->labelUnits_2->text(), "cm");
        ui->radiobuttonInch->click();
        EXPECT_EQ(ui->spinboxWidth->text(), "27.78");
        ui->radiobuttonPx->click();
        EXPECT_EQ(ui->spinboxWidth->text(), "2000");
        EXPECT_EQ(ui->spinboxHeight->text(), "1500");

        // With pixels checked a new DPI keeps the pixels and changes the printed size.
        ui->spinboxDpi->setValue(300);
        EXPECT_EQ(ui->labelSizeInfoPx->text(), "2000 x 1500 pixels");
        EXPECT_EQ(ui->labelSizeInfoCm->text(), "16.93 x 12.70 cm");

        // With centimetres checked the shown centimetres stay and the pixels follow the DPI.
        ui->radiobuttonCm->click();
        const QString shown = ui->spinboxWidth->text();
        ui->spinboxDpi->setValue(600);
        EXPECT_EQ(ui->spinboxWidth->text(), shown);
        EXPECT_NEAR(dialog.GetWidth(), 4000.0f, 2.0f);

        // 0.01 cm is less than a pixel: the size never goes below 1 pixel.
        ui->spinboxDpi->setValue(72);
        ui->spinboxWidth->setValue(0.01);
        EXPECT_FLOAT_EQ(dialog.GetWidth(), 1.0f);
    });
}

TEST_F(DialogNewArtworkTest, AspectLockAndSwap)
{
    DialogNewArtwork dialog(nullptr);
    run(dialog, [&](Ui_DialogNewArtworkBase* ui) {
        ui->checkboxKeepAspectRatio->setChecked(true);
        ui->spinboxWidth->selectAll();
        QTest::keyClicks(ui->spinboxWidth, "1000");
        EXPECT_EQ(ui->spinboxHeight->text(), "750");

        ui->switchWidthHeight->click();
        EXPECT_EQ(ui->spinboxWidth->text(), "750");
        EXPECT_EQ(ui->spinboxHeight->text(), "1000");
        EXPECT_TRUE(ui->checkboxKeepAspectRatio->isChecked());
        ui->spinboxHeight->setValue(2000);
        EXPECT_EQ(ui->spinboxWidth->text(), "1500");

        // Unlocked, an edit changes the ratio instead.
        ui->checkboxKeepAspectRatio->setChecked(false);
        ui->spinboxWidth->setValue(500);
        EXPECT_EQ(ui->spinboxHeight->text(), "2000");
        EXPECT_FLOAT_EQ(dialog.GetWidth(), 500.0f);
        EXPECT_FLOAT_EQ(dialog.GetHeight(), 2000.0f);
    });
}

TEST_F(DialogNewArtworkTest, BadStoredValuesFallBackToSaneOnes)
{
    struct Case {
        const char* width;
        const char* height;
        const char* dpi;
        const char* units;
        float expectWidth;
        float expectHeight;
        int expectDpi;
    };
    const Case cases[] = {
        // A stored side beyond the canvas limit shows at the limit.
        {"-5", "1e30", "abc", "7", 1.0f, 32768.0f, 72},
        {"text", "nan", "0", "-1", 2000.0f, 1500.0f, 1},
        {"inf", "0", "999999", "x", 2000.0f, 1.0f, 9999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        clear_settings();
        set_new("canvas_width", c.width);
        set_new("canvas_height", c.height);
        set_new("dpi", c.dpi);
        set_new("units", c.units);
        set_new("background_index", "9");
        DialogNewArtwork dialog(nullptr);
        run(dialog, [&](Ui_DialogNewArtworkBase* ui) {
            EXPECT_TRUE(ui->radiobuttonPx->isChecked());
            EXPECT_EQ(ui->spinboxDpi->value(), c.expectDpi);
        });
        EXPECT_FLOAT_EQ(dialog.GetWidth(), c.expectWidth);
        EXPECT_FLOAT_EQ(dialog.GetHeight(), c.expectHeight);
        EXPECT_EQ(dialog.GetUnits(), Units::PIXELS);
        EXPECT_EQ(dialog.GetBackgroundColor(), QColor(Qt::black));
    }
}

TEST_F(DialogNewArtworkTest, PresetsFromTheFileFillTheSizeAndTurnIntoCustomOnEdit)
{
    write_presets("A4\t21.00\t29.70\t1\t300\r\n"
                  "short\t1\t2\t0\n"
                  "\t1920\t1080\t0\t72\textra\n"
                  "Odd\t5\t6\tzz\t96\n");
    DialogNewArtwork dialog(nullptr);
    run(dialog, [&](Ui_DialogNewArtworkBase* ui) {
        ASSERT_EQ(ui->listWidgetPreset->count(), 3);
        EXPECT_EQ(ui->listWidgetPreset->item(0)->text(), "A4, 21.00 x 29.70 cm, 300 DPI");
        EXPECT_EQ(ui->listWidgetPreset->item(1)->text(), "1920 x 1080 pixels, 72 DPI");
        EXPECT_EQ(ui->listWidgetPreset->item(2)->text(), "Odd, 5 x 6 pixels, 96 DPI");

        click_row(ui, 0);
        EXPECT_TRUE(ui->radiobuttonCm->isChecked());
        EXPECT_EQ(ui->spinboxWidth->text(), "21.00");
        EXPECT_EQ(ui->spinboxHeight->text(), "29.70");
        EXPECT_EQ(ui->spinboxDpi->value(), 300);
        EXPECT_EQ(ui->lineEditPreset->text(), "A4");
        EXPECT_TRUE(ui->buttonRemovePreset->isEnabled());
        EXPECT_NEAR(dialog.GetWidth(), 2480.3f, 0.1f);

        click_row(ui, 1);
        EXPECT_TRUE(ui->radiobuttonPx->isChecked());
        EXPECT_EQ(ui->lineEditPreset->text(), "1920 x 1080");
        EXPECT_FLOAT_EQ(dialog.GetWidth(), 1920.0f);

        // An edit makes the chosen preset "Custom"; Remove still means that preset.
        ui->spinboxWidth->setValue(1000);
        EXPECT_EQ(ui->lineEditPreset->text(), "Custom");
        EXPECT_TRUE(ui->listWidgetPreset->selectedItems().isEmpty());

        QString asked;
        answer_next_question(QMessageBox::Cancel, &asked);
        ui->buttonRemovePreset->click();
        EXPECT_EQ(asked, "Do you want remove preset ''?");
        EXPECT_EQ(ui->listWidgetPreset->count(), 3);

        answer_next_question(QMessageBox::Ok, &asked);
        ui->buttonRemovePreset->click();
        EXPECT_EQ(ui->listWidgetPreset->count(), 2);
    });
    // The rewrite keeps the list's order and every field, and drops the line that was no preset.
    EXPECT_EQ(read_presets(), QByteArray("A4\t21.00\t29.70\t1\t300\nOdd\t5\t6\tzz\t96\n"));
}

TEST_F(DialogNewArtworkTest, AddedPresetsGoOnTopOfTheListAndAtTheEndOfTheFile)
{
    write_presets("A4\t21.00\t29.70\t1\t300");
    DialogNewArtwork dialog(nullptr);
    run(dialog, [&](Ui_DialogNewArtworkBase* ui) {
        ui->spinboxWidth->setValue(1920);
        ui->spinboxHeight->setValue(1080);
        ui->lineEditPreset->setText("   ");
        ui->buttonNewPreset->click();
        ui->radiobuttonCm->click();
        ui->lineEditPreset->setText("  My   poster ");
        ui->buttonNewPreset->click();
        ASSERT_EQ(ui->listWidgetPreset->count(), 3);
        EXPECT_EQ(ui->listWidgetPreset->item(0)->text(), "My poster, 67.73 x 38.10 cm, 72 DPI");
        EXPECT_EQ(ui->listWidgetPreset->item(1)->text(), "1920 x 1080 pixels, 72 DPI");
        EXPECT_EQ(ui->listWidgetPreset->currentRow(), 0);
        EXPECT_TRUE(ui->buttonRemovePreset->isEnabled());
    });
    // The shipped line had no line end: the first added preset still starts a line of its own.
    EXPECT_EQ(read_presets(), QByteArray("A4\t21.00\t29.70\t1\t300\n\t1920\t1080\t0\t72\n"
                                         "My poster\t67.73\t38.10\t1\t72\n"));
    DialogNewArtwork again(nullptr);
    EXPECT_EQ(again.GetUi()->listWidgetPreset->count(), 3);
}

// A presets file that cannot be written in full stays as it was, and the user is told: no preset is
// lost, and a removal that did not reach the file leaves the preset in the list. Writes fail for real here,
// through the process's file-size limit.
TEST_F(DialogNewArtworkTest, APresetsFileThatCannotBeRewrittenKeepsEveryPresetInFileAndList)
{
    const QByteArray before("A4\t21.00\t29.70\t1\t300\nLetter\t8.50\t11.00\t2\t300\n");
    struct Case {
        const char* name;
        bool remove;
    };
    for (const Case& c : {Case{"remove", true}, Case{"add", false}}) {
        SCOPED_TRACE(c.name);
        write_presets(before);
        DialogNewArtwork dialog(nullptr);
        test_support::MessageRecorder recorder;
        run(dialog, [&](Ui_DialogNewArtworkBase* ui) {
            ASSERT_EQ(ui->listWidgetPreset->count(), 2);
            test_support::FileSizeLimit limit;
            limit.Lower(8);
            if (c.remove) {
                click_row(ui, 0);
                QString asked;
                answer_next_question(QMessageBox::Ok, &asked);
                ui->buttonRemovePreset->click();
                EXPECT_EQ(asked, "Do you want remove preset 'A4'?");
            } else {
                ui->lineEditPreset->setText("Poster");
                ui->buttonNewPreset->click();
            }
            limit.Lift();
            // A removal that did not reach the file did not happen; an added preset stays for this run.
            EXPECT_EQ(ui->listWidgetPreset->count(), c.remove ? 2 : 3);
            EXPECT_EQ(ui->listWidgetPreset->item(c.remove ? 0 : 1)->text(), "A4, 21.00 x 29.70 cm, 300 DPI");
        });
        EXPECT_EQ(read_presets(), before);
        ASSERT_EQ(recorder.messages.size(), 1);
        EXPECT_TRUE(recorder.messages[0].contains("paper.presets")) << recorder.messages[0].toStdString();
        // Nothing was left beside the file either.
        const QDir folder(QFileInfo(DialogNewArtworkBase::PresetsFilePath()).absolutePath());
        EXPECT_EQ(folder.entryList(QDir::Files), QStringList{"paper.presets"});
        DialogNewArtwork again(nullptr);
        EXPECT_EQ(again.GetUi()->listWidgetPreset->count(), 2);
    }
}

TEST_F(DialogNewArtworkTest, SceneSettingsStartFromThePictureWithTheLockOn)
{
    DialogResizeArtwork dialog(nullptr);
    EXPECT_EQ(dialog.windowTitle(), "Scene Settings");
    EXPECT_EQ(dialog.objectName(), "DialogResizeArtwork");
    dialog.SetValues(3000.0f, 2000.0f, Units::PIXELS, 100);
    EXPECT_EQ(dialog.GetSafeBoundary(), 4);
    run(dialog, [&](Ui_DialogNewArtworkBase* ui) {
        EXPECT_TRUE(ui->checkboxKeepAspectRatio->isChecked());
        EXPECT_TRUE(ui->checkboxScaleMagnets->isVisible());
        EXPECT_TRUE(ui->line_3->isVisible());
        EXPECT_FALSE(ui->labelUndoInfo->isVisible());
        EXPECT_EQ(ui->spinboxWidth->text(), "3000");
        EXPECT_EQ(ui->spinboxHeight->text(), "2000");
        ui->spinboxWidth->setValue(1500);
        EXPECT_EQ(ui->spinboxHeight->text(), "1000");
        // No paper dialog stands behind the paper button here, so there is no button to click.
        EXPECT_FALSE(ui->framePaperSelect->isVisible());
        EXPECT_FALSE(ui->buttonBgPaper->isVisible());
        QPixmap shot = dialog.grab();
        shot.save(test_support::output_dir() + "/dialog_scene_settings.png");
        click_ok(ui);
    });
    EXPECT_FLOAT_EQ(dialog.GetWidth(), 1500.0f);
    EXPECT_FLOAT_EQ(dialog.GetHeight(), 1000.0f);
    EXPECT_TRUE(dialog.IsScaleMagnets());
    // The stored margin percentage replaces the one derived from the picture.
    EXPECT_EQ(dialog.GetSafeBoundary(), 10);
    // A resize also becomes the next new artwork's default size.
    EXPECT_EQ(get_new("canvas_width").toString(), "1500.000000");

    // With the paper dialog attached (as the window does) the button is there; taken away, gone again.
    DialogPaperSelect paper(nullptr);
    dialog.SetDialogPaperSelect(&paper);
    run(dialog, [&](Ui_DialogNewArtworkBase* ui) { EXPECT_TRUE(ui->buttonBgPaper->isVisible()); });
    dialog.SetDialogPaperSelect(nullptr);
    run(dialog, [&](Ui_DialogNewArtworkBase* ui) { EXPECT_FALSE(ui->buttonBgPaper->isVisible()); });
    // The new-artwork dialog keeps its button, which also shows the chosen paper.
    DialogNewArtwork artwork(nullptr);
    run(artwork, [&](Ui_DialogNewArtworkBase* ui) { EXPECT_TRUE(ui->buttonBgPaper->isVisible()); });
}

// The frame-rate field offers the usual rates and takes a typed one from 1 to 240 with two decimals.
TEST_F(DialogNewArtworkTest, ThePlaybackFieldOffersTheUsualRatesAndTakesOnlySaneOnes)
{
    DialogNewArtwork dialog(nullptr);
    ComboBoxBase* combo = dialog.GetUi()->comboboxPlayback;
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    EXPECT_EQ(items, (QStringList{"20", "24", "25", "29.97", "30"}));
    const QValidator* validator = combo->validator();
    ASSERT_NE(validator, nullptr);
    struct Case {
        const char* text;
        QValidator::State state;
    };
    for (const Case& c : {Case{"1", QValidator::Acceptable}, Case{"240", QValidator::Acceptable},
                          Case{"59.94", QValidator::Acceptable}, Case{"23.976", QValidator::Invalid},
                          Case{"0.5", QValidator::Intermediate}, Case{"241", QValidator::Intermediate},
                          Case{"fast", QValidator::Invalid}, Case{"-5", QValidator::Invalid}}) {
        SCOPED_TRACE(c.text);
        QString text = QString::fromLatin1(c.text);
        int pos = text.size();
        EXPECT_EQ(validator->validate(text, pos), c.state);
    }
    // Typed as a user types: letters and a third decimal do not get in, and typing adds no item.
    QLineEdit* edit = combo->lineEdit();
    ASSERT_NE(edit, nullptr);
    edit->clear();
    QTest::keyClicks(edit, "x12.345");
    EXPECT_EQ(edit->text(), "12.34");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(combo->count(), 5);
}

// The scene settings show the picture's resolution, also in the sizes of the other units, while the new
// artwork dialog keeps the stored one; a picture without a usable resolution shows the stored one.
TEST_F(DialogNewArtworkTest, SceneSettingsShowThePicturesResolutionNotTheStoredOne)
{
    set_new("dpi", 72);
    struct Case {
        float pictureDpi;
        int shown;
        const char* widthCm;
    } cases[] = {
        {300.0f, 300, "25.40"},
        {149.6f, 150, "50.80"},
        {0.0f, 72, "105.83"},
        {std::nanf(""), 72, "105.83"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pictureDpi);
        DialogResizeArtwork dialog(nullptr);
        dialog.SetValues(3000.0f, 2000.0f, Units::CENTIMETERS, 0);
        dialog.SetDpi(c.pictureDpi);
        run(dialog, [&](Ui_DialogNewArtworkBase* ui) {
            EXPECT_EQ(ui->spinboxDpi->value(), c.shown);
            EXPECT_EQ(ui->spinboxWidth->text(), c.widthCm);
            EXPECT_EQ(ui->labelSizeInfoPx->text(), "3000 x 2000 pixels");
        });
    }
    DialogNewArtwork fresh(nullptr);
    run(fresh, [&](Ui_DialogNewArtworkBase* ui) { EXPECT_EQ(ui->spinboxDpi->value(), 72); });
}

TEST_F(DialogNewArtworkTest, ReturnInTheSizeFieldAcceptsTheDialog)
{
    DialogNewArtwork dialog(nullptr);
    const int result = run(dialog, [](Ui_DialogNewArtworkBase* ui) {
        ui->spinboxWidth->setFocus();
        ui->spinboxWidth->selectAll();
        QTest::keyClicks(ui->spinboxWidth, "1234");
        QTest::keyClick(ui->spinboxWidth, Qt::Key_Return);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_FLOAT_EQ(dialog.GetWidth(), 1234.0f);
}

TEST_F(DialogNewArtworkTest, APresetsFileThatCannotBeOpenedLeavesAnEmptyListAndTheProgramRunning)
{
    // A folder where the file should be: neither reading nor writing it can succeed.
    const QString path = DialogNewArtworkBase::PresetsFilePath();
    ASSERT_TRUE(QDir().mkpath(path));
    QStringList shown;
    const UserMessagePresenter previous = set_user_message_presenter(
        [&shown](UserMessageKind::Enum, const QString& text) { shown.append(text); });
    {
        DialogNewArtwork dialog(nullptr);
        run(dialog, [](Ui_DialogNewArtworkBase* ui) {
            EXPECT_EQ(ui->listWidgetPreset->count(), 0);
            ui->lineEditPreset->setText("Kept");
            ui->buttonNewPreset->click();
            // The preset stays in the list for this run.
            EXPECT_EQ(ui->listWidgetPreset->count(), 1);
        });
    }
    set_user_message_presenter(previous);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first(), "Can not open file '" + path + "'");
    QDir(path).removeRecursively();
}

// One scene-settings dialog, as the window keeps it, opened on one artwork after another and closed with
// OK at once: each time it gives back the pixels it was opened with, whatever the unit and DPI shown and
// whatever DPI the artwork before had, and says that nothing was changed.
TEST_F(DialogNewArtworkTest, SceneSettingsClosedAtOnceGiveBackThePixelsTheyOpenedWith)
{
    struct Case {
        const char* name;
        float width, height;
        Units::Enum units;
        float dpi;
        const char* shown; // what the size fields show
    };
    const Case cases[] = {
        // 50 x 30 cm typed at 72 DPI, shown as 49.99 x 29.99 cm and read back as fewer pixels.
        {"poster in cm", 1417.0f, 850.0f, Units::CENTIMETERS, 72.0f, "49.99 x 29.99"},
        {"fractions of a pixel", 1417.3228f, 850.3937f, Units::CENTIMETERS, 72.0f, "50.00 x 30.00"},
        {"print at 300 DPI", 2480.0f, 3508.0f, Units::CENTIMETERS, 300.0f, "21.00 x 29.70"},
        // 282.22 cm at 72 DPI: beyond the bound the fields had at 300 DPI (277.44 cm).
        {"wide picture after 300 DPI", 8000.0f, 1000.0f, Units::CENTIMETERS, 72.0f, "282.22 x 35.28"},
        {"inches", 1001.0f, 777.0f, Units::INCHES, 96.0f, "10.43 x 8.09"},
        {"pixels", 640.0f, 480.0f, Units::PIXELS, 72.0f, "640 x 480"},
    };
    DialogResizeArtwork dialog(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialog.SetValues(c.width, c.height, c.units, 0);
        dialog.SetDpi(c.dpi);
        QString shown;
        EXPECT_EQ(run(dialog,
                      [&](Ui_DialogNewArtworkBase* ui) {
                          shown = ui->spinboxWidth->text() + " x " + ui->spinboxHeight->text();
                          click_ok(ui);
                      }),
                  QDialog::Accepted);
        EXPECT_EQ(shown.toStdString(), c.shown);
        EXPECT_EQ(dialog.GetWidth(), c.width) << shown.toStdString();
        EXPECT_EQ(dialog.GetHeight(), c.height) << shown.toStdString();
        EXPECT_TRUE(dialog.IsAsOpened());
    }

    // Through every unit and back before OK: still the same pixels.
    dialog.SetValues(1417.0f, 850.0f, Units::PIXELS, 0);
    dialog.SetDpi(72.0f);
    run(dialog, [&](Ui_DialogNewArtworkBase* ui) {
        ui->radiobuttonCm->click();
        ui->radiobuttonInch->click();
        ui->radiobuttonPx->click();
        ui->radiobuttonCm->click();
        click_ok(ui);
    });
    EXPECT_EQ(dialog.GetWidth(), 1417.0f);
    EXPECT_EQ(dialog.GetHeight(), 850.0f);
    EXPECT_FALSE(dialog.IsAsOpened()) << "the unit was changed";

    // A size typed is a change, also back to what it was shown as after another edit.
    dialog.SetValues(1417.0f, 850.0f, Units::CENTIMETERS, 0);
    run(dialog, [&](Ui_DialogNewArtworkBase* ui) {
        ui->checkboxKeepAspectRatio->setChecked(false);
        ui->spinboxWidth->setValue(40.0);
        click_ok(ui);
    });
    EXPECT_NEAR(dialog.GetWidth(), 1133.86f, 0.01f);
    EXPECT_EQ(dialog.GetHeight(), 850.0f);
    EXPECT_FALSE(dialog.IsAsOpened());
}

// The new-artwork dialog, used at 300 DPI in centimetres, then a preset of 282 x 50 cm at 72 DPI clicked:
// the preset's size is bounded at its own DPI, not at the 300 DPI shown before.
TEST_F(DialogNewArtworkTest, APresetIsBoundedAtItsOwnResolution)
{
    write_presets("Poster\t282\t50\t1\t72\n");
    DialogNewArtwork dialog(nullptr);
    run(dialog, [](Ui_DialogNewArtworkBase* ui) {
        ui->radiobuttonCm->click();
        ui->spinboxDpi->setValue(300);
        ui->spinboxWidth->setValue(20.0);
        click_ok(ui);
    });
    run(dialog, [&](Ui_DialogNewArtworkBase* ui) {
        EXPECT_EQ(ui->spinboxDpi->value(), 300);
        click_row(ui, 0);
        EXPECT_EQ(ui->spinboxDpi->value(), 72);
        EXPECT_EQ(ui->spinboxWidth->text(), "282.00");
        EXPECT_EQ(ui->labelSizeInfoPx->text(), "7994 x 1417 pixels");
        click_ok(ui);
    });
    EXPECT_NEAR(dialog.GetWidth(), 7993.7f, 0.01f);
    // Opened again, the stored size comes back as it was, in the fields and in pixels.
    run(dialog, [&](Ui_DialogNewArtworkBase* ui) {
        EXPECT_EQ(ui->spinboxWidth->text(), "282.00");
        click_ok(ui);
    });
    EXPECT_NEAR(dialog.GetWidth(), 7993.7f, 0.01f);
}

// A side typed as 0 is nothing, not a 1-pixel side: the dialog gives 0, which the window refuses in
// words (a side below a pixel but above nothing stays one pixel, as above).
TEST_F(DialogNewArtworkTest, ASideTypedAsZeroIsGivenAsNothing)
{
    DialogNewArtwork dialog(nullptr);
    struct Case {
        QRadioButton* Ui_DialogNewArtworkBase::*unit;
        const char* typed;
        float width;
    };
    const Case cases[] = {
        {&Ui_DialogNewArtworkBase::radiobuttonPx, "0", 0.0f},
        {&Ui_DialogNewArtworkBase::radiobuttonCm, "0", 0.0f},
        {&Ui_DialogNewArtworkBase::radiobuttonInch, "0.00", 0.0f},
        {&Ui_DialogNewArtworkBase::radiobuttonPx, "12", 12.0f},
        // The size holds no negative value: the minus sign is not taken, "-5" is 5.
        {&Ui_DialogNewArtworkBase::radiobuttonPx, "-5", 5.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        run(dialog, [&](Ui_DialogNewArtworkBase* ui) {
            (ui->*c.unit)->click();
            ui->spinboxDpi->setValue(72);
            ui->spinboxWidth->setFocus();
            ui->spinboxWidth->selectAll();
            QTest::keyClicks(ui->spinboxWidth, c.typed);
            QTest::keyClick(ui->spinboxWidth, Qt::Key_Return);
        });
        EXPECT_FLOAT_EQ(dialog.GetWidth(), c.width);
    }
}

// A decimal comma typed into File > New and Scene Settings, as a user of a comma locale types it, then
// Return: the size fields read it as the decimal point and show the point at once; the whole-number DPI
// field reads "72,5" as 72.5 and shows the whole number it keeps, never 725. A decimal point typed into a
// size in cm is kept as typed too. In pixels the sizes have no decimals: there a comma groups thousands,
// so "1,920" is 1920 pixels, never 1; in the resolution a comma before three digits does ("1,200" dpi).
TEST_F(DialogNewArtworkTest, ACommaTypedIntoASizeOrTheResolutionIsTheDecimalPoint)
{
    struct Case {
        bool scene;
        QRadioButton* Ui_DialogNewArtworkBase::*unit;
        DoubleSpinbox* Ui_DialogNewArtworkBase::*size; // nullptr: the DPI field
        const char* typed;
        const char* shownWhileTyped;
        const char* shownAfter;
        int dpi;
        float pixels; // of the field typed into; for the DPI field, of the width
    };
    const Case cases[] = {
        {false, &Ui_DialogNewArtworkBase::radiobuttonPx, nullptr, "72,5", "72,5", "73", 73, 2000.0f},
        {true, &Ui_DialogNewArtworkBase::radiobuttonPx, nullptr, "72,5", "72,5", "73", 73, 2000.0f},
        {false, &Ui_DialogNewArtworkBase::radiobuttonPx, nullptr, "149.4", "149.4", "149", 149, 2000.0f},
        // A comma followed by three digits groups thousands also in the whole-number resolution.
        {false, &Ui_DialogNewArtworkBase::radiobuttonPx, nullptr, "1,200", "1,200", "1200", 1200, 2000.0f},
        {true, &Ui_DialogNewArtworkBase::radiobuttonPx, nullptr, "2,400", "2,400", "2400", 2400, 2000.0f},
        {false, &Ui_DialogNewArtworkBase::radiobuttonCm, &Ui_DialogNewArtworkBase::spinboxWidth, "12,5",
         "12.5", "12.50", 100, 12.5f / 2.54f * 100.0f},
        {true, &Ui_DialogNewArtworkBase::radiobuttonCm, &Ui_DialogNewArtworkBase::spinboxHeight, "7,25",
         "7.25", "7.25", 100, 7.25f / 2.54f * 100.0f},
        {true, &Ui_DialogNewArtworkBase::radiobuttonInch, &Ui_DialogNewArtworkBase::spinboxWidth, "3,5",
         "3.5", "3.50", 100, 350.0f},
        // The point as well: typing is never rewritten under the cursor.
        {false, &Ui_DialogNewArtworkBase::radiobuttonCm, &Ui_DialogNewArtworkBase::spinboxWidth, "12.5",
         "12.5", "12.50", 100, 12.5f / 2.54f * 100.0f},
        // Whole pixels: the comma is a thousands separator, whatever digits follow it.
        {false, &Ui_DialogNewArtworkBase::radiobuttonPx, &Ui_DialogNewArtworkBase::spinboxWidth, "1,920",
         "1,920", "1920", 100, 1920.0f},
        {true, &Ui_DialogNewArtworkBase::radiobuttonPx, &Ui_DialogNewArtworkBase::spinboxHeight, "1,080",
         "1,080", "1080", 100, 1080.0f},
        {true, &Ui_DialogNewArtworkBase::radiobuttonPx, &Ui_DialogNewArtworkBase::spinboxWidth, "2,5", "2,5",
         "25", 100, 25.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scene ? "Scene Settings, " : "File > New, ") + c.typed);
        clear_settings();
        set_new("dpi", 100);
        std::unique_ptr<DialogNewArtworkBase> dialog;
        if (c.scene) {
            auto* scene = new DialogResizeArtwork(nullptr);
            scene->SetValues(2000.0f, 1500.0f, Units::PIXELS, 0);
            scene->SetDpi(100.0f);
            dialog.reset(scene);
        } else {
            dialog.reset(new DialogNewArtwork(nullptr));
        }
        Ui_DialogNewArtworkBase* ui = dialog->GetUi();
        QAbstractSpinBox* field = c.size ? static_cast<QAbstractSpinBox*>(ui->*c.size)
                                         : static_cast<QAbstractSpinBox*>(ui->spinboxDpi);
        QString whileTyped;
        // Typed and Return, which takes the value and accepts the dialog.
        const int result = run(*dialog, [&](Ui_DialogNewArtworkBase*) {
            (ui->*c.unit)->click();
            ui->checkboxKeepAspectRatio->setChecked(false);
            field->setFocus();
            field->selectAll();
            QTest::keyClicks(field, c.typed);
            whileTyped = field->text();
            QTest::keyClick(field, Qt::Key_Return);
        });
        const QString after = field->text();
        EXPECT_EQ(result, QDialog::Accepted);
        EXPECT_EQ(whileTyped.toStdString(), c.shownWhileTyped);
        EXPECT_EQ(after.toStdString(), c.shownAfter);
        EXPECT_EQ(dialog->GetDpi(), c.dpi);
        const float pixels =
            c.size == &Ui_DialogNewArtworkBase::spinboxHeight ? dialog->GetHeight() : dialog->GetWidth();
        EXPECT_NEAR(pixels, c.pixels, 0.01f);
    }
}

// Scene Settings in centimetres and inches: the size line beside the fields shows each side as its field
// does, rounded once (it showed "3.18 cm" beside a field of 3.17), over pictures of many widths.
TEST_F(DialogNewArtworkTest, TheSizeLineShowsTheCentimetresAndInchesTheFieldsShow)
{
    DialogResizeArtwork dialog(nullptr);
    dialog.SetValues(1000.0f, 100.0f, Units::PIXELS, 0);
    int compared = 0;
    run(dialog, [&](Ui_DialogNewArtworkBase* ui) {
        ui->checkboxKeepAspectRatio->setChecked(false);
        for (const int dpi : {72, 96, 150, 300})
            for (int width = 20; width <= 600; ++width) {
                ui->radiobuttonPx->click();
                ui->spinboxDpi->setValue(dpi);
                ui->spinboxWidth->setValue(width);
                for (QRadioButton* unit : {ui->radiobuttonCm, ui->radiobuttonInch}) {
                    unit->click();
                    QLabel* line = unit == ui->radiobuttonCm ? ui->labelSizeInfoCm : ui->labelSizeInfoInch;
                    const QString shown = line->text().section(' ', 0, 0);
                    ASSERT_EQ(shown.toStdString(), ui->spinboxWidth->text().toStdString())
                        << width << " pixels at " << dpi << " DPI: the line says "
                        << line->text().toStdString();
                    ++compared;
                }
            }
    });
    EXPECT_EQ(compared, 4 * 581 * 2);
}
