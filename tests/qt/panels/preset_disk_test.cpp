// The tool options and the Brush Creator wired as the main window wires them, over preset files of the
// test's own data folder: what reaches those files when the user switches, saves as new and deletes.

#include "tool_panels_test_support.h"

#include "model/brush_engines/brush_preset_aquarelle.h"
#include "qt/panels/panel_brush_editor.h"
#include "qt/presets/brush_presets_list_model.h"
#include "qt/widgets/spinbox.h"
#include "support/message_recorder.h"
#include "support/preset_name_answer.h"

#include <QAction>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

namespace {

// The one tool of these tests. Its category names the folder, and the same id finds the model, the
// list and the frame, so they have to change together.
constexpr ToolId::Enum kPresetDiskTool = ToolId::AQUARELLE_PAINT_WATERCOLOR;

using PresetDiskFiles = std::map<QString, QByteArray>;

// Makes a preset whose image depends on grey, so files placed with different values differ in
// their bytes and a mix-up shows. The opacity is left at its default, which the tests read back as
// 1.0, and the inner name is the same for all: the names the tests expect follow the file names.
BrushPresetAquarelle preset_disk_make(int grey)
{
    BrushPresetAquarelle preset;
    QImage shape(48, 48, QImage::Format_Grayscale8);
    shape.fill(Qt::black);
    {
        // The block ends the painter before the image is handed to the preset. The bar is centred:
        // 6 + 36 + 6 and 18 + 12 + 18 are both 48.
        QPainter painter(&shape);
        painter.fillRect(QRect(6, 18, 36, 12), QColor(grey, grey, grey));
    }
    preset.SetShape(shape);
    preset.SetTexture(shape);
    preset.SetName(QStringLiteral("preset"));
    preset.SetToolId(kPresetDiskTool);
    preset.AcceptChanges();
    return preset;
}

class PresetDiskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test_support::clear_settings();
        tool_panels_test::clear_brushes();
        mFolder = Application::GetUserDataPath() + QStringLiteral("/Brushes/") +
                  BrushPresetAquarelle::GetCategoryName(kPresetDiskTool);
        ASSERT_TRUE(QDir().mkpath(mFolder));
    }

    void TearDown() override
    {
        // Closing the panels may still save an edited preset, so they go before the folders are
        // cleared; the other way round a file could be left for the next test.
        mPanels.reset();
        tool_panels_test::clear_brushes();
    }

    // Called before Start, so that the files are there when the presets are loaded. It does not
    // create the folder.
    void Place(const QString& fileName, int grey)
    {
        QFile file(QDir(mFolder).filePath(fileName));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(preset_disk_make(grey).Save(&file));
    }

    // The panels, the editor in its dock, and the connections the main window makes between them.
    void Start()
    {
        // Callers wrap Start in ASSERT_NO_FATAL_FAILURE, because an ASSERT in here leaves only
        // this method and not the test. It may run again after mPanels was reset, and then sets
        // the two raw editor pointers anew.
        mPanels = std::make_unique<tool_panels_test::ToolPanels>(QSize(260, 640));
        mEditorDock = new DockWidgetBrushEditor(QStringLiteral("DockBrushEditor"),
                                                QStringLiteral("Brush Creator"), mPanels->window.get());
        mEditorDock->SetTitlebar(new TitlebarWidget(mEditorDock));
        mEditor = new PanelBrushEditor(mEditorDock);
        mEditorDock->SetWidget(mEditor, false);
        mPanels->window->addDockWidget(Qt::RightDockWidgetArea, mEditorDock);
        mPanels->window->show();
        ASSERT_TRUE(mPanels->Start());
        PanelBrushEditor::PresetModels models;
        PanelBrushEditor::SelectionModels selections;
        models.insert(kPresetDiskTool, Model());
        // The editor gets the list's own selection model and not a second one, so a click in the
        // list also changes the preset being edited.
        selections.insert(kPresetDiskTool, List()->selectionModel());
        mEditor->SetPresetModels(models, selections);
        // The menu of the editor's title bar is built with the actions the main window adds.
        mEditor->SetExtraActions({});
        QObject::connect(mEditor, &PanelBrushEditor::DuplicateBrushPreset, mPanels->controls,
                         &PanelControls::DuplicateCurrentBrushPresetAs);
        // The controls and the editor are each told of the tool, since the connection made above
        // carries only the duplicate request.
        mPanels->Tools()->SelectBrush(kPresetDiskTool);
        mEditor->ToolChanged(kPresetDiskTool);
        // Only a switch, a save as new or the end may write: the timed save stays out of the way.
        Model()->SetSaveDelay(60 * 60 * 1000);
        QCoreApplication::processEvents();
    }

    BrushPresetsAquarelleListModel* Model() const
    {
        // Needs a started mPanels; neither this nor List may be called once it has been reset.
        return mPanels->controls->GetPresetModel(kPresetDiskTool);
    }
    QListView* List() const { return mPanels->controls->GetPresetList(kPresetDiskTool); }

    // Finds a row by its whole file name, case included, so "Wash" and "wash" are two rows. Gives
    // -1 when no row has the file.
    int RowOfFile(const QString& fileName) const
    {
        for (int row = 0; row < Model()->rowCount(); ++row)
            if (Model()->index(row).data(BrushPresetsAquarelleListModel::FileNameRole).toString() == fileName)
                return row;
        return -1;
    }

    // A click on the row, as the user picks a preset.
    void ClickRow(int row)
    {
        // The click goes to the viewport, whose coordinates visualRect uses. The check of the
        // current row afterwards catches a click that landed elsewhere.
        const QRect rect = List()->visualRect(Model()->index(row));
        ASSERT_TRUE(rect.isValid()) << row;
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
        ASSERT_EQ(List()->currentIndex().row(), row);
        QCoreApplication::processEvents();
    }

    void EditOpacity(int percent)
    {
        // Goes through the editor's own box, so the edit takes the path of a user's input. The box
        // counts in percent and the preset in fractions: 40 is stored as 0.4.
        auto* spinbox = mEditor->findChild<Spinbox*>(QStringLiteral("spinBox_splatOpacity"));
        ASSERT_NE(spinbox, nullptr);
        spinbox->setValue(percent);
    }

    // Every file of the tool's folder, temporary ones included, with its bytes; folders as empty entries.
    PresetDiskFiles Files() const
    {
        // Comparing two of these maps finds changed bytes as well as added, lost or renamed files.
        // If mFolder is missing or is itself a file, the map is empty.
        PresetDiskFiles files;
        const QDir dir(mFolder);
        for (const QFileInfo& info :
             dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
            QFile file(info.filePath());
            files[info.fileName()] =
                info.isFile() && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }
        return files;
    }

    // The saved opacity of a preset file, -1 when it cannot be read.
    double SavedOpacity(const QString& fileName) const
    {
        // Loads the file into a fresh preset and does not ask the model, so it tells what is on
        // the disk and not what is held in memory.
        BrushPresetAquarelle read;
        QFile file(QDir(mFolder).filePath(fileName));
        return file.open(QIODevice::ReadOnly) && read.Load(&file) ? read.GetParams().splat_opacity : -1.0;
    }

    QString mFolder;
    std::unique_ptr<tool_panels_test::ToolPanels> mPanels;
    DockWidgetBrushEditor* mEditorDock = nullptr;
    PanelBrushEditor* mEditor = nullptr;
};

} // namespace

TEST_F(PresetDiskTest, PickingAnotherPresetWritesTheEditedOneAndNothingElse)
{
    Place(QStringLiteral("Alpha.tavrine-brush.png"), 200);
    Place(QStringLiteral("Beta.tavrine-brush.png"), 150);
    Place(QStringLiteral("Gamma.tavrine-brush.png"), 100);
    ASSERT_NO_FATAL_FAILURE(Start());
    // Rows are looked up after the start, so the test does not depend on the order in which the
    // model lists the files.
    const int alpha = RowOfFile(QStringLiteral("Alpha.tavrine-brush.png"));
    const int beta = RowOfFile(QStringLiteral("Beta.tavrine-brush.png"));
    ASSERT_GE(alpha, 0);
    ASSERT_GE(beta, 0);
    ASSERT_NO_FATAL_FAILURE(ClickRow(alpha));
    ASSERT_EQ(mEditor->GetPreset(), Model()->GetPreset(alpha));
    const PresetDiskFiles before = Files();

    ASSERT_NO_FATAL_FAILURE(EditOpacity(40));
    ASSERT_EQ(Model()->GetPreset(alpha)->GetParams().splat_opacity, 0.4);
    // Gives an unwanted write time to happen before the files are compared; the timed save is an
    // hour away and cannot be the cause.
    QTest::qWait(50);
    EXPECT_EQ(Files(), before) << "an edit alone waits for the switch";

    ASSERT_NO_FATAL_FAILURE(ClickRow(beta));
    QTest::qWait(50);
    EXPECT_DOUBLE_EQ(SavedOpacity(QStringLiteral("Alpha.tavrine-brush.png")), 0.4);
    EXPECT_FALSE(Model()->HasModified());
    PresetDiskFiles after = Files();
    // Equal sizes come first: together with the lookup by name below they rule out an extra file,
    // such as a temporary one left behind.
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [name, bytes] : after) {
        if (name == QStringLiteral("Alpha.tavrine-brush.png"))
            continue;
        EXPECT_EQ(bytes, before.at(name)) << name.toStdString();
    }

    // An edit of the newly picked preset goes to its own file at the next switch.
    ASSERT_NO_FATAL_FAILURE(EditOpacity(70));
    ASSERT_NO_FATAL_FAILURE(ClickRow(alpha));
    QTest::qWait(50);
    // Beta's edit must land in Beta alone: Alpha keeps the 0.4 of the first switch, and Gamma,
    // never picked, the default 1.0.
    EXPECT_DOUBLE_EQ(SavedOpacity(QStringLiteral("Beta.tavrine-brush.png")), 0.7);
    EXPECT_DOUBLE_EQ(SavedOpacity(QStringLiteral("Alpha.tavrine-brush.png")), 0.4);
    EXPECT_DOUBLE_EQ(SavedOpacity(QStringLiteral("Gamma.tavrine-brush.png")), 1.0);
}

TEST_F(PresetDiskTest, SaveAsNewWritesTheEditsToANewFileAndLeavesTheOriginalAsSaved)
{
    Place(QStringLiteral("Alpha.tavrine-brush.png"), 200);
    Place(QStringLiteral("Beta.tavrine-brush.png"), 150);
    ASSERT_NO_FATAL_FAILURE(Start());
    const int alpha = RowOfFile(QStringLiteral("Alpha.tavrine-brush.png"));
    ASSERT_NO_FATAL_FAILURE(ClickRow(alpha));
    const PresetDiskFiles before = Files();
    const int rows = Model()->rowCount();

    ASSERT_NO_FATAL_FAILURE(EditOpacity(30));
    {
        // The name offered, taken as it is.
        QString offered;
        // Set up before the trigger, because the name is asked for while the action runs. "Alpha"
        // is taken, so the name offered is "Alpha 2".
        const std::unique_ptr<QTimer> name(test_support::answer_preset_name(QString(), &offered));
        mEditor->GetSaveAsNewAction()->trigger();
        EXPECT_EQ(offered, QStringLiteral("Alpha 2"));
    }
    QTest::qWait(50);

    ASSERT_EQ(Model()->rowCount(), rows + 1);
    const int copy = RowOfFile(QStringLiteral("Alpha 2.tavrine-brush.png"));
    ASSERT_GE(copy, 0);
    EXPECT_EQ(List()->currentIndex().row(), copy);
    EXPECT_EQ(mEditor->GetPreset(), Model()->GetPreset(copy));
    EXPECT_DOUBLE_EQ(SavedOpacity(QStringLiteral("Alpha 2.tavrine-brush.png")), 0.3);
    // The edit moves over to the copy: 0.3 is in the new file, while the original is back at its
    // saved 1.0 and no longer counts as changed.
    EXPECT_DOUBLE_EQ(Model()->GetPreset(alpha)->GetParams().splat_opacity, 1.0);
    EXPECT_FALSE(Model()->GetPreset(alpha)->IsChanged());

    // Compares with == inside EXPECT_TRUE, so a failure does not print whole image files. The size
    // check allows for one file more than before, the copy.
    const auto expectOriginalAsSaved = [&](const char* when) {
        const PresetDiskFiles now = Files();
        ASSERT_EQ(now.count(QStringLiteral("Alpha.tavrine-brush.png")), 1u) << when;
        EXPECT_TRUE(now.at(QStringLiteral("Alpha.tavrine-brush.png")) ==
                    before.at(QStringLiteral("Alpha.tavrine-brush.png")))
            << when;
        EXPECT_TRUE(now.at(QStringLiteral("Beta.tavrine-brush.png")) ==
                    before.at(QStringLiteral("Beta.tavrine-brush.png")))
            << when;
        EXPECT_EQ(now.size(), before.size() + 1) << when;
    };
    expectOriginalAsSaved("after the save");
    EXPECT_TRUE(mPanels->window->grab().save(test_support::output_dir() +
                                             QStringLiteral("/preset_disk_saved_as_new.png")));
    // Every later save road leaves it as it was: a switch, the timed save, the end of the program.
    ASSERT_NO_FATAL_FAILURE(ClickRow(RowOfFile(QStringLiteral("Beta.tavrine-brush.png"))));
    // Called directly in place of the timed save, which Start put an hour away.
    Model()->SaveModified();
    expectOriginalAsSaved("after a switch");
    // From here only Files may be used, as it reads the folder and needs no panels.
    mPanels.reset();
    expectOriginalAsSaved("after the end");
}

// The new preset's file cannot be written: the list keeps no row that has no file, the user is told, and
// the edits stay on the preset they were made on.
TEST_F(PresetDiskTest, AFailedSaveAsNewRemovesItsRowAndSaysWhy)
{
    struct Case {
        const char* what;
        std::function<void(const QString& folder)> block;
    };
    const std::vector<Case> cases = {
        {"a folder in the way of the new file",
         [](const QString& folder) {
             // The name must be the one the save will choose, "Alpha 2" plus the preset type; a
             // file cannot be opened for writing where a folder has that name.
             ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("Alpha 2.tavrine-brush.png")));
         }},
        {"the tool's folder replaced by a file",
         [](const QString& folder) {
             // With a plain file at the folder's path, no file below that path can be created.
             ASSERT_TRUE(QDir(folder).removeRecursively());
             QFile blocker(folder);
             ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case before may have left a file or a folder at this path: the first call removes a
        // file, the second a folder, and each leaves the other kind alone.
        QFile::remove(mFolder);
        QDir(mFolder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(mFolder));
        Place(QStringLiteral("Alpha.tavrine-brush.png"), 200);
        Place(QStringLiteral("Beta.tavrine-brush.png"), 150);
        ASSERT_NO_FATAL_FAILURE(Start());
        const int alpha = RowOfFile(QStringLiteral("Alpha.tavrine-brush.png"));
        ASSERT_NO_FATAL_FAILURE(ClickRow(alpha));
        const int rows = Model()->rowCount();
        ASSERT_NO_FATAL_FAILURE(EditOpacity(30));
        // Blocked only after the presets are loaded and edited, so that the save as new is the
        // step that fails.
        ASSERT_NO_FATAL_FAILURE(c.block(mFolder));
        // Taken with the obstacle in place: the first case holds the blocking folder as an empty
        // entry, the second gives an empty map, since mFolder is now a file.
        const PresetDiskFiles blocked = Files();

        test_support::MessageRecorder messages;
        QSignalSpy removed(Model(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(Model(), &QAbstractItemModel::rowsInserted);
        {
            const std::unique_ptr<QTimer> name(test_support::answer_preset_name(QString()));
            mEditor->GetSaveAsNewAction()->trigger();
        }
        QTest::qWait(50);

        EXPECT_EQ(Model()->rowCount(), rows);
        // Leaves open whether a row is added and taken back or never added; either way the two
        // counts have to match.
        EXPECT_EQ(inserted.count(), removed.count());
        for (int row = 0; row < Model()->rowCount(); ++row) {
            EXPECT_NE(Model()->index(row).data().toString(), QStringLiteral("Alpha 2")) << row;
        }
        // Exactly one message, so the user is not told again by a second attempt within the wait.
        ASSERT_EQ(messages.messages.size(), 1) << messages.messages.join('|').toStdString();
        EXPECT_TRUE(messages.messages[0].contains(mFolder + QLatin1Char('/')))
            << messages.messages[0].toStdString();
        EXPECT_TRUE(messages.messages[0].startsWith(QStringLiteral("Can't write brush into file")))
            << messages.messages[0].toStdString();
        // Nothing of the failed save is left behind, and no retry writes a file later.
        EXPECT_EQ(Files(), blocked);
        // The edits are not lost: the picked preset still carries them, marked as changed.
        EXPECT_EQ(List()->currentIndex().row(), alpha);
        EXPECT_EQ(mEditor->GetPreset(), Model()->GetPreset(alpha));
        EXPECT_DOUBLE_EQ(Model()->GetPreset(alpha)->GetParams().splat_opacity, 0.3);
        EXPECT_TRUE(Model()->GetPreset(alpha)->IsChanged());
        // c is a reference into the vector, so comparing addresses tells the first case, and the
        // picture is taken once.
        if (&c == &cases.front()) {
            EXPECT_TRUE(mPanels->window->grab().save(test_support::output_dir() +
                                                     QStringLiteral("/preset_disk_failed_save_as_new.png")));
        }
        // Alpha still counts as changed and may be written as the panels close, so the folder is
        // cleared after them.
        mPanels.reset();
        tool_panels_test::clear_brushes();
    }
}

// Delete removes the preset's own file, found by the row's file name and never rebuilt from the shown
// name, and leaves every other file as it was.
TEST_F(PresetDiskTest, DeleteRemovesThePresetsOwnFileOnly)
{
    struct Case {
        const char* what;
        QStringList files;
        // Names the file as placed. After a rename the row owns deletedAfterRename instead, and
        // that is the file that must go.
        QString deleted;
        // Renames the row before the delete, when set.
        QString renameTo;
        QString shownName;
        QString deletedAfterRename;
    };
    // The first three cases place a near twin beside the file: "soft.png" is shown without its
    // ending, and a name rebuilt from that would hit "soft.tavrine-brush.png". Twins that differ
    // in case need a file system that tells them apart.
    const std::vector<Case> cases = {
        {"a hand-placed file without the preset type",
         {"soft.png", "soft.tavrine-brush.png", "Other.tavrine-brush.png"},
         "soft.png",
         {},
         {},
         {}},
        {"the type in capitals",
         {"Loud.TAVRINE-BRUSH.png", "Loud.tavrine-brush.png"},
         "Loud.TAVRINE-BRUSH.png",
         {},
         {},
         {}},
        {"two files whose names differ in case only",
         {"Wash.tavrine-brush.png", "wash.tavrine-brush.png", "wash 2.tavrine-brush.png"},
         "Wash.tavrine-brush.png",
         {},
         {},
         {}},
        {"renamed with characters a file name cannot hold",
         {"Plain.tavrine-brush.png", "Other.tavrine-brush.png"},
         "Plain.tavrine-brush.png",
         "a/b:c",
         {},
         "a_b_c.tavrine-brush.png"},
        {"renamed onto a taken name",
         {"Plain.tavrine-brush.png", "Other.tavrine-brush.png"},
         "Plain.tavrine-brush.png",
         "Other",
         "Other 2",
         "Other 2.tavrine-brush.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Raised before each use, so the files get 90, 120 and 150 and no two hold the same bytes.
        int grey = 60;
        for (const QString& file : c.files)
            Place(file, grey += 30);
        ASSERT_NO_FATAL_FAILURE(Start());
        ASSERT_EQ(Model()->rowCount(), c.files.size());
        int row = RowOfFile(c.deleted);
        ASSERT_GE(row, 0);
        QString deleted = c.deleted;
        if (!c.renameTo.isEmpty()) {
            // Renaming the row also renames its file: "a/b:c" becomes "a_b_c", and "Other", being
            // taken, becomes "Other 2". The row itself keeps its place.
            ASSERT_TRUE(Model()->setData(Model()->index(row), c.renameTo));
            deleted = c.deletedAfterRename;
            ASSERT_EQ(RowOfFile(deleted), row);
            if (!c.shownName.isEmpty()) {
                EXPECT_EQ(Model()->index(row).data().toString(), c.shownName);
            }
        }
        ASSERT_NO_FATAL_FAILURE(ClickRow(row));
        // Read before the delete, since the question is checked against it when the row is gone.
        const QString shown = Model()->index(row).data().toString();
        PresetDiskFiles expected = Files();
        // Without this check a wrong name would erase nothing from the expected files, and the
        // comparison would no longer speak of this file.
        ASSERT_EQ(expected.count(deleted), 1u);
        expected.erase(deleted);

        QString asked;
        // Answers yes in place of a box and keeps the text. It is set for every case because each
        // has new panels, and asked outlives them, as they are reset before the loop body ends.
        mPanels->controls->GetDialogs().question = [&](QWidget*, const QString&, const QString& text) {
            asked = text;
            return true;
        };
        auto* remove = mPanels->controls->GetFrame(kPresetDiskTool)
                           ->findChild<QPushButton*>(QStringLiteral("buttonBrushPresetRemove"));
        ASSERT_NE(remove, nullptr);
        remove->click();
        QTest::qWait(20);

        EXPECT_EQ(asked, QStringLiteral("Do you want to remove brush preset '%1'?").arg(shown));
        EXPECT_EQ(Model()->rowCount(), c.files.size() - 1);
        EXPECT_EQ(Files(), expected);
        // The end of the program writes no file back.
        mPanels.reset();
        EXPECT_EQ(Files(), expected);
        tool_panels_test::clear_brushes();
        // The next case places its files before Start, and Place needs the folder to exist.
        ASSERT_TRUE(QDir().mkpath(mFolder));
    }
}
