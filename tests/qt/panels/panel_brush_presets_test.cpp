/*
 * Runs the brush preset panel against a real brushes folder on disk and checks listing, choosing,
 * deleting, saving and dropping of presets. A fixture refills the folder and builds the panel,
 * whose brush parameters come from a provider function the tests can swap. Choosing a row goes
 * from the preset text into those parameters and out again as signals for colour or gradient.
 * Saving crosses threads: the icon is drawn and captured on a worker thread, while the tests wait
 * for the result on their own. The folder is shared by the tests, so each one depends on the
 * clean-up before it.
 */
#include "qt/panels/panel_brush_presets.h"
#include "qt/panels/panel_brush_presets_ui.h"

#include "qt/presets/vorle_parameters_fixture.h"
#include "question_default_support.h"

#include "core/exec_in_thread.h"
#include "model/image/image.h"
#include "model/layers/canvas.h"
#include "model/painter_interface.h"
#include "qt/canvas/gui_new_brush_icon.h"
#include "qt/presets/brush_presets_model.h"
#include "qt/startup/application.h"
#include "support/message_recorder.h"
#include "support/test_support.h"
#include "support/thread_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

#include <atomic>

namespace {

using vorle_test::VorleParameters;

// The painter as this panel sees it: jobs run in a worker thread of their own, switches are recorded.
class PresetsPainter : public PainterQtInterface {
public:
    // The thread is only borrowed: it must outlive the painter and still be running when a job is
    // handed over.
    explicit PresetsPainter(QThread* painterThread) : thread(painterThread) {}
    Canvas* GetCanvas() override { return nullptr; }
    // The job goes to the worker thread, so a test drains that thread before it looks at what the
    // job did.
    void ExecuteInPainterThread(const std::function<void()>& function, const char*) override
    {
        exec_in_thread(thread, function, true, "");
    }
    // Calls are kept in order, so the tests can tell the stages apart: a new icon gives one true,
    // a finished save adds a false, and a failed save adds nothing.
    void SetIsDrawingBrushIcon(bool enabled) override { switches.push_back(enabled); }
    QThread* thread;
    std::vector<bool> switches;
};

// The panel's list and the file checks meet in this folder, so a test can compare what the model
// says with what is on disk.
QString brushes_folder()
{
    return Application::GetUserDataPath() + QStringLiteral("/Brushes");
}

// Goes through BrushPreset::Save, so the fixture files have the format the panel reads. A failed
// ASSERT_TRUE leaves only this helper; the caller carries on with the file missing.
void write_older_preset(const QString& file, const QString& text)
{
    BrushPreset preset;
    preset.text = text;
    QImage picture(60, 60, QImage::Format_ARGB32);
    picture.fill(Qt::darkCyan);
    preset.thumbnail = QPixmap::fromImage(picture);
    ASSERT_TRUE(preset.Save(brushes_folder() + QLatin1Char('/') + file));
}

// Gives each test a panel that starts with the same three presets: one with a colour, one with a
// gradient and one whose text cannot be read.
struct PresetsPanelFixture : ::testing::Test {
    // The order matters: the folder is made, then emptied, then filled, and only then is the panel
    // built, because no test asks it to read the folder again before checking the list.
    void SetUp() override
    {
        QDir folder(brushes_folder());
        folder.mkpath(QStringLiteral("."));
        // Presets saved, dropped or left by an earlier test would add rows and break the exact
        // list of names, so hidden pictures go as well.
        for (const QString& f : folder.entryList({QStringLiteral("*.png")}, QDir::Files | QDir::Hidden))
            folder.remove(f);
        // The tests look for two of these numbers: 200 comes back as the red of the basic colour,
        // and the 9 after D as the STEP parameter.
        write_older_preset(QStringLiteral("red_ink.png"),
                           QStringLiteral("V|150|C|200|10|20|P|40|S|0|BRU|D|9|END"));
        // Here the text carries a gradient instead of a colour. The numbers 1 to 27 are nine
        // colours of three values each, so stop 8, the last one, starts at 8 * 3 + 1 = 25 and
        // reads 25, 26, 27.
        write_older_preset(
            QStringLiteral("rainbow.png"),
            QStringLiteral("V|150|G|1|3|T|T|T|T|T|T|T|T|T|1|2|3|4|5|6|7|8|9|10|11|12|13|14|15|16|"
                           "17|18|19|20|21|22|23|24|25|26|27|||40||3|BRU|D|4|END"));
        // The file itself is a valid preset with a picture, so it gets its row in the list; the
        // failure shows only when the row is chosen.
        write_older_preset(QStringLiteral("broken.png"), QStringLiteral("V|99|C"));
        panel = std::make_unique<PanelBrushPresets>();
        // The panel gets a function rather than the sets themselves, which lets a test replace it
        // with an empty one to play a missing brush.
        panel->SetVorleProvider([this] { return vorle.Sets(); });
    }
    // Looks up the shown name, not the file name: red_ink.png is found as "Red Ink". The result is
    // -1 when there is no such preset. Rows shift when presets come and go, so ask again after
    // each change.
    int Row(const char* name) const { return panel->GetModel()->IndexOfName(QString::fromLatin1(name)); }

    // Declared before the panel and therefore destroyed after it: the provider reaches this member
    // through the fixture for as long as the panel lives.
    VorleParameters vorle;
    std::unique_ptr<PanelBrushPresets> panel;
};

} // namespace

TEST_F(PresetsPanelFixture, TheFormListsTheFolderWithItsOptionsAndButtons)
{
    Ui_PanelBrushPresets& ui = *panel->GetForm();
    EXPECT_EQ(panel->objectName(), QStringLiteral("PanelBrushPresets"));
    EXPECT_EQ(panel->sizeHint(), QSize(200, 200));
    EXPECT_TRUE(ui.checkboxUseColor->isChecked());
    EXPECT_TRUE(ui.checkboxUseBlendingMode->isChecked());
    EXPECT_EQ(ui.checkboxUseColor->text(), QStringLiteral("Use Palette"));
    for (QPushButton* button : {ui.buttonShare, ui.buttonNew, ui.buttonDelete}) {
        EXPECT_EQ(button->minimumSize(), QSize(24, 24));
        EXPECT_EQ(button->maximumSize(), QSize(24, 24));
        EXPECT_TRUE(button->text().isEmpty());
    }
    EXPECT_EQ(ui.buttonNew->toolTip(), QStringLiteral("Add Brush"));
    EXPECT_EQ(ui.tableView->iconSize(), QSize(58, 58));
    QStringList names;
    for (int row = 0; row < panel->GetModel()->rowCount(); ++row)
        names << panel->GetModel()->data(panel->GetModel()->index(row)).toString();
    // The files were written as red_ink, rainbow, broken, so this checks the sorting as well as
    // the names made from the file names: underscores become blanks and words get capitals.
    EXPECT_EQ(names,
              (QStringList{QStringLiteral("Broken"), QStringLiteral("Rainbow"), QStringLiteral("Red Ink")}));
    // No painter yet: nothing to draw a new icon with.
    EXPECT_FALSE(ui.buttonNew->isEnabled());
    // Publishing shuts the share button and leaves delete usable. The button for a new brush is
    // off in any case here, since it still has no painter.
    panel->OnPublishBegin();
    EXPECT_FALSE(ui.buttonShare->isEnabled());
    EXPECT_TRUE(ui.buttonNew->isEnabled() == false && ui.buttonDelete->isEnabled());
    panel->OnPublishEnd();
    EXPECT_TRUE(ui.buttonShare->isEnabled());
}

// Calls the selection handler directly with row numbers, so the view's own selection plays no
// part. The signal counts are running totals over the whole test.
TEST_F(PresetsPanelFixture, ChoosingAPresetAppliesItAndItsColourSource)
{
    test_support::MessageRecorder messages;
    QSignalSpy applied(panel.get(), &PanelBrushPresets::BrushParametersChanged);
    std::vector<ColorA<unsigned char>> colours;
    std::vector<Gradient> gradients;
    QObject::connect(panel.get(), &PanelBrushPresets::ChangeBasicColor,
                     [&](ColorA<unsigned char> c) { colours.push_back(c); });
    QObject::connect(panel.get(), &PanelBrushPresets::ChangeGradient,
                     [&](Gradient g) { gradients.push_back(g); });

    panel->ViewSelectionChanged(Row("Red Ink"));
    EXPECT_EQ(vorle.brush.GetInt(vorle_test::BrushIds::STEP)->GetValue(), 9);
    // The choice has set the blending mode to 2, which is why the later step starts from 1: a
    // preset applied against the checkbox would show as 2 again.
    EXPECT_EQ(vorle.brush.GetEnum(vorle_test::BrushIds::BLENDING_MODE)->GetValue(), 2);
    ASSERT_EQ(colours.size(), 1u);
    const auto colour = colours[0];
    EXPECT_EQ(int(colour.r), 200);
    EXPECT_EQ(gradients.size(), 0u);
    EXPECT_EQ(panel->GetCurrentPreset().name, QStringLiteral("Red Ink"));

    panel->ViewSelectionChanged(Row("Rainbow"));
    // Each preset announces only its own kind of colour source: the gradient arrives once and the
    // count of basic colours stays at 1.
    EXPECT_EQ(gradients.size(), 1u);
    EXPECT_EQ(colours.size(), 1u);
    EXPECT_EQ(gradients[0].GetStopColor(8), QColor(25, 26, 27));

    // Without "Use Palette" and "Use Blend Mode": only the brush settings.
    panel->GetForm()->checkboxUseColor->setChecked(false);
    panel->GetForm()->checkboxUseBlendingMode->setChecked(false);
    vorle.brush.GetEnum(vorle_test::BrushIds::BLENDING_MODE)->SetValue(1);
    panel->ViewSelectionChanged(Row("Red Ink"));
    EXPECT_EQ(vorle.brush.GetEnum(vorle_test::BrushIds::BLENDING_MODE)->GetValue(), 1);
    EXPECT_EQ(colours.size(), 1u);
    // Three choices so far, Red Ink, Rainbow and Red Ink, and each one has sent the signal, even
    // the one that left colour and blending mode alone.
    EXPECT_EQ(applied.count(), 3);
    EXPECT_TRUE(messages.messages.isEmpty());

    // A text that cannot be read, and a missing Vorle brush: the message, the signal, no colour.
    panel->GetForm()->checkboxUseColor->setChecked(true);
    panel->ViewSelectionChanged(Row("Broken"));
    // With an empty provider even a readable preset fails, and it does so with the same message as
    // the unreadable text.
    panel->SetVorleProvider({});
    panel->ViewSelectionChanged(Row("Red Ink"));
    EXPECT_EQ(messages.messages, (QStringList{QStringLiteral("Brush loading failed!"),
                                              QStringLiteral("Brush loading failed!")}));
    EXPECT_EQ(applied.count(), 5);
    EXPECT_EQ(colours.size(), 1u);
    // The model has three rows, so 99 names no preset: the signal count stays at 5, unlike a
    // failed load, which still counts.
    panel->ViewSelectionChanged(99);
    EXPECT_EQ(applied.count(), 5);
}

// Walks through the three ways a delete can go: nothing selected, refused, and confirmed. The
// question provider stands in for the dialog, so nothing blocks the test.
TEST_F(PresetsPanelFixture, DeletingAsksFirstAndRemovesTheRowsOwnFile)
{
    QStringList questions;
    // Captured by reference, so setting it to true later changes the reply without installing
    // another provider.
    bool answer = false;
    panel->SetQuestionProvider([&](QWidget*, const QString& title, const QString& question) {
        EXPECT_EQ(title, QStringLiteral("Tavrine"));
        questions << question;
        return answer;
    });
    // Nothing is selected yet, so there is no brush to name and the user must not be asked at all.
    panel->on_buttonDelete_clicked();
    EXPECT_TRUE(questions.isEmpty());

    QListView* view = panel->GetForm()->tableView;
    // Deleting works on the view's selection, not on the preset last applied, so the row has to be
    // selected here.
    view->selectionModel()->select(panel->GetModel()->index(Row("Red Ink")),
                                   QItemSelectionModel::ClearAndSelect);
    panel->on_buttonDelete_clicked();
    EXPECT_EQ(questions, QStringList{QStringLiteral("Are you sure you want to delete the brush 'Red Ink'?")});
    EXPECT_TRUE(QFile::exists(brushes_folder() + QStringLiteral("/red_ink.png")));
    answer = true;
    panel->on_buttonDelete_clicked();
    EXPECT_FALSE(QFile::exists(brushes_folder() + QStringLiteral("/red_ink.png")));
    EXPECT_EQ(Row("Red Ink"), -1);
}

// No question provider is set, so the panel's own question comes up. The file and the row survive
// only if the default answer is No.
TEST_F(PresetsPanelFixture, TheDeleteQuestionDefaultsToNo)
{
    QListView* view = panel->GetForm()->tableView;
    view->selectionModel()->select(panel->GetModel()->index(Row("Red Ink")),
                                   QItemSelectionModel::ClearAndSelect);
    // Has to exist before the click, because the question is asked and answered inside the clicked
    // handler.
    question_default_test::ReturnOnQuestion user;
    panel->on_buttonDelete_clicked();
    ASSERT_TRUE(user.seen);
    EXPECT_TRUE(user.defaultIsNo);
    EXPECT_TRUE(QFile::exists(brushes_folder() + QStringLiteral("/red_ink.png")));
    EXPECT_NE(Row("Red Ink"), -1);
}

// Follows a new preset all the way: the button opens the capture, the icon is drawn in the painter
// thread, Save asks the panel to store it, and the result is read back from both the model and the
// file.
TEST_F(PresetsPanelFixture, ANewPresetIsDrawnOnTheCaptureAndSavedFromThePainterThread)
{
    test_support::MessageRecorder messages;
    // Locals die in reverse order: the capture goes first, then its view and the painter, and the
    // worker thread last, so neither outlives what it was given.
    test_support::Worker painterThread;
    PresetsPainter painter(&painterThread.thread);
    QWidget view;
    GuiNewBrushIcon capture(&view, &painter);
    panel->SetPainter(&painter);
    panel->SetNewBrushCapture(&capture);
    ASSERT_TRUE(panel->GetForm()->buttonNew->isEnabled());
    panel->GetForm()->buttonNew->click();
    test_support::drain(&painterThread.thread);
    EXPECT_EQ(painter.switches, std::vector<bool>{true});

    // The icon drawn on the capture.
    exec_in_thread(
        &painterThread.thread,
        [&] {
            // The capture's canvas is touched only in the painter thread, so activating and
            // drawing are sent there and then drained.
            capture.SetActive(true);
            // The box covers 50 to 150 in both directions, so the pixel at 100, 100 checked later
            // lies well inside it.
            capture.GetCanvas()->GetImage()->FillBox(BoundingBox<int>(50, 50, 150, 150),
                                                     ColorAPremul(0, 200, 0, 255));
        },
        false, "");
    test_support::drain(&painterThread.thread);
    // Differs from the 9 and 4 of the stored presets, so the |D|33| in the saved text can only
    // come from the live parameters.
    vorle.brush.GetInt(vorle_test::BrushIds::STEP)->SetValue(33);
    // The panel keeps just the address of this gradient. With the basic colour reported as unused,
    // the saved text must begin with G, not C.
    Gradient gradient(QColor(0, 0, 0, 0));
    panel->mGradient = &gradient;
    panel->mIsBasicColorUsed = [] { return false; };
    QObject::connect(&capture, &GuiNewBrushIcon::SaveRequested, panel.get(),
                     &PanelBrushPresets::SaveNewBrush);
    capture.GetNameEdit()->setText(QStringLiteral("green_square"));
    capture.Save();
    // Still the old count although Save has been called: the new row appears only after the
    // request has reached the panel during the wait below.
    const int before = panel->GetModel()->rowCount();
    // The second switch marks the end of the save: the first came with the button, and this one
    // turns icon drawing off again.
    ASSERT_TRUE(test_support::wait_until([&] { return painter.switches.size() == 2; }));
    test_support::drain(&painterThread.thread);
    EXPECT_EQ(painter.switches.back(), false);
    EXPECT_EQ(panel->GetModel()->rowCount(), before + 1);
    // The typed green_square is stored under its shown name, in the list as well as in the file
    // name.
    const int row = Row("Green Square");
    ASSERT_GE(row, 0);
    const BrushPreset* saved = panel->GetModel()->GetPreset(row);
    EXPECT_TRUE(saved->text.startsWith(QStringLiteral("V|150|G|")));
    EXPECT_TRUE(saved->text.contains(QStringLiteral("|D|33|")));
    // Loads the file into a fresh preset, so text and picture are proved to be on disk and not
    // just in the model.
    BrushPreset fromFile;
    ASSERT_TRUE(fromFile.Load(brushes_folder() + QStringLiteral("/Green Square.png")));
    EXPECT_EQ(fromFile.text, saved->text);
    const QImage picture = fromFile.thumbnail.toImage();
    EXPECT_EQ(picture.size(), QSize(256, 256));
    EXPECT_EQ(picture.pixel(100, 100), qRgba(0, 200, 0, 255));
    // The capture is black again for the next icon; the panel's own preset is untouched.
    EXPECT_EQ(capture.CopyCapturePicture().pixel(100, 100), qRgba(0, 0, 0, 255));
    EXPECT_TRUE(panel->GetCurrentPreset().text.isEmpty());
    EXPECT_TRUE(messages.messages.isEmpty());
}

// Makes the write itself fail and checks that nothing is lost: the user can still see the drawing
// and press Save again.
TEST_F(PresetsPanelFixture, AFailedSaveKeepsTheDrawingAndTheCaptureAndSaysWhy)
{
    test_support::MessageRecorder messages;
    test_support::Worker painterThread;
    PresetsPainter painter(&painterThread.thread);
    QWidget view;
    GuiNewBrushIcon capture(&view, &painter);
    panel->SetPainter(&painter);
    panel->SetNewBrushCapture(&capture);
    exec_in_thread(
        &painterThread.thread,
        [&] {
            capture.SetActive(true);
            // The third value is the one that comes back as red below: 250 here reads as
            // qRgba(250, 0, 0, 255) in the copied picture.
            capture.GetCanvas()->GetImage()->Fill(ColorAPremul(0, 0, 250, 255));
        },
        false, "");
    test_support::drain(&painterThread.thread);
    QObject::connect(&capture, &GuiNewBrushIcon::SaveRequested, panel.get(),
                     &PanelBrushPresets::SaveNewBrush);
    // The folder gives way to a plain file: nothing can be written into it.
    // Whatever tests before this one left in it goes too.
    ASSERT_TRUE(QDir(brushes_folder()).removeRecursively());
    {
        // The inner scope closes the file again. It only has to exist under the folder's name to
        // make every path below it invalid.
        QFile blocker(brushes_folder());
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    const int rows = panel->GetModel()->rowCount();
    capture.GetNameEdit()->setText(QStringLiteral("Lost"));
    capture.Save();
    ASSERT_TRUE(test_support::wait_until([&] { return !messages.messages.isEmpty(); }));
    // Save's view fit is queued to the painter thread: it must run before the painter goes.
    test_support::drain(&painterThread.thread);
    EXPECT_TRUE(messages.messages[0].startsWith(QStringLiteral("Failed to save brush to the file '")));
    EXPECT_EQ(panel->GetModel()->rowCount(), rows);
    // The new-brush button was never clicked, so there is no true here, and a false would mean the
    // panel had treated the save as finished.
    EXPECT_TRUE(painter.switches.empty());
    EXPECT_TRUE(capture.IsActive());
    EXPECT_EQ(capture.CopyCapturePicture().pixel(10, 10), qRgba(250, 0, 0, 255));
    EXPECT_TRUE(capture.GetSaveButton()->isEnabled());
    // Puts a real folder back in place of the plain file, since the next tests write their presets
    // there.
    QFile::remove(brushes_folder());
    QDir().mkpath(brushes_folder());
}

// Sends the drag events by hand and checks the whole chain: the file is copied into the folder,
// listed, selected and applied without another click.
TEST_F(PresetsPanelFixture, APresetDroppedOnTheListIsStoredAndAppliedAtOnce)
{
    // A preset file from elsewhere, as a file manager drags it.
    QTemporaryDir elsewhere;
    const QString file = elsewhere.filePath(QStringLiteral("deep_red.png"));
    BrushPreset preset;
    preset.text = QStringLiteral("V|150|C|180|20|30|P|40|S|0|BRU|D|7|END");
    QImage picture(60, 60, QImage::Format_ARGB32);
    picture.fill(Qt::darkRed);
    preset.thumbnail = QPixmap::fromImage(picture);
    ASSERT_TRUE(preset.Save(file));

    test_support::MessageRecorder messages;
    QSignalSpy applied(panel.get(), &PanelBrushPresets::BrushParametersChanged);
    std::vector<ColorA<unsigned char>> colours;
    QObject::connect(panel.get(), &PanelBrushPresets::ChangeBasicColor,
                     [&](ColorA<unsigned char> c) { colours.push_back(c); });
    BrushPresetsView* view = panel->GetForm()->tableView;
    ASSERT_EQ(view->objectName(), QStringLiteral("tableView"));
    QMimeData data;
    // Both events point to this one data object, so it has to stay alive until the drop has been
    // handled.
    data.setUrls({QUrl::fromLocalFile(file)});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // An item view takes its drag events through the viewport, so they are sent there and not to
    // the view.
    QCoreApplication::sendEvent(view->viewport(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    // The preset may be applied after the drop event has returned, so the test waits for the
    // signal before checking anything it changes.
    ASSERT_TRUE(test_support::wait_until([&]() { return applied.count() == 1; }));
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
    EXPECT_EQ(panel->GetCurrentPreset().name, QStringLiteral("Deep Red"));
    EXPECT_EQ(vorle.brush.GetInt(vorle_test::BrushIds::STEP)->GetValue(), 7);
    ASSERT_EQ(colours.size(), 1u);
    EXPECT_EQ(int(colours[0].r), 180);
    EXPECT_EQ(view->GetSelectedRow(), Row("Deep Red"));
    BrushPreset stored;
    // The copy takes the shown name, so deep_red.png is stored as Deep Red.png with its text
    // unchanged.
    ASSERT_TRUE(stored.Load(brushes_folder() + QStringLiteral("/Deep Red.png")));
    EXPECT_EQ(stored.text, preset.text);
    // The dropped file itself is only read.
    EXPECT_TRUE(QFile::exists(file));

    // What the user sees: the list with the new preset selected.
    panel->resize(240, 300);
    panel->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(
        panel->grab().save(test_support::output_dir() + QStringLiteral("/brush_presets_dropped.png")));
}
