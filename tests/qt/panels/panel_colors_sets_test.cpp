// The Color Set panel's set commands over a folder of real colour-set files: the first start's set, the
// removal question, sets from a picture and from the recent colours, duplicates, the title-bar menu of a
// real dock, and the button bar's two arrangements.

#include "core/settings.h"
#include "qt/colors/color_set_files.h"
#include "qt/colors/color_set_list_model.h"
#include "qt/colors/colors_model.h"
#include "qt/colors/colors_view.h"
#include "qt/colors/palette_color_item_delegate.h"
#include "qt/panels/panel_colors.h"
#include "qt/widgets/dock_widget.h"
#include "qt/widgets/dpi_manager.h"
#include "qt/widgets/titlebar_widget.h"
#include "question_default_support.h"
#include "support/message_recorder.h"
#include "support/scoped_translation.h"
#include "support/test_support.h"

#include <QAbstractItemView>
#include <QAction>
#include <QBoxLayout>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// Entries are numbered 0, 1, 2 in the order of the list and get an empty name, so two colours make
// the ids 0 and 1. The set lives in memory until a test writes it with save_color_set_file, mostly
// through AddSet.
ColorSet sets_test_set(const QString& name, std::initializer_list<QColor> colors)
{
    ColorSet set;
    set.SetName(name);
    int id = 0;
    for (const QColor& c : colors)
        set.GetColors().push_back(ColorEntry(c, id++, QString()));
    return set;
}

// Walks the model row by row, so the result keeps the order of the rows. Compare it directly where
// the order matters, or pass it through sets_test_sorted where just the content does.
std::vector<QColor> sets_test_colors(const ColorsModel* model)
{
    std::vector<QColor> colors;
    for (int row = 0; row < model->rowCount(); ++row)
        colors.push_back(model->GetColor(row));
    return colors;
}

// Works on its own copy and orders by the packed rgba value. Two sorted lists are equal when they
// hold the same colours the same number of times, so a doubled swatch still shows up as a
// difference.
std::vector<QColor> sets_test_sorted(std::vector<QColor> colors)
{
    std::sort(colors.begin(), colors.end(),
              [](const QColor& a, const QColor& b) { return a.rgba() < b.rgba(); });
    return colors;
}

// A file that cannot be loaded gives an empty list, just as a set without colours does. Compare
// the result with a list that holds colours, so that a failed load fails the test.
std::vector<QColor> sets_test_colors_in_file(const QString& path)
{
    ColorSet set;
    std::vector<QColor> colors;
    if (load_color_set_file(path, set))
        for (const ColorEntry& e : set.GetColors())
            colors.push_back(e.color);
    return colors;
}

// A new Settings object is opened for each call, so the answer is what is stored at that moment,
// even while a panel is alive. A key that was not written gives an empty string, which differs
// from a stored "0".
QString sets_test_setting(const char* key)
{
    Settings settings;
    settings.beginGroup("palette");
    return settings.value(QString::fromLatin1(key)).toString();
}

// Gives the first row with that name, or -1 when there is none. New sets come in at row 0 and push
// the others down, so look the row up again after each change instead of keeping it.
int sets_test_row_named(ColorSetListModel* sets, const QString& name)
{
    for (int row = 0; row < sets->rowCount(); ++row)
        if (sets->GetColorSet(row).GetName() == name)
            return row;
    return -1;
}

// Each test gets its own fixture object, and with it a new folder and an empty message list.
// Settings are shared between tests, so SetUp clears their palette group. Call NotFirstStart and
// AddSet before making the panel, because the tests expect its list to be complete as soon as it
// is built.
class PanelColorsSetsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Values stored by an earlier test would otherwise decide the selected row, the icon size
        // and whether this counts as a first start.
        Settings().remove("palette");
        ASSERT_TRUE(dir.isValid());
    }
    // Stores the note that the default set was already made. Without it a panel over a folder with
    // one set would list two, and the row counts in the tests would be off by one.
    void NotFirstStart() { Settings().setValue("palette/default_colorset_exists", "1"); }
    // The file is named after the set, so "Warm" lands in Warm.png and tests can look for that
    // path. Two sets of the same name would share one file. A failed ASSERT leaves just this
    // helper, though the test still counts as failed.
    void AddSet(const ColorSet& set)
    {
        ASSERT_TRUE(save_color_set_file(set, dir.filePath(set.GetName() + ".png")));
    }

    // Panels are locals of the test body or deleted in it, so they are gone before this member
    // removes the folder, and whatever they write on closing still finds it.
    QTemporaryDir dir;
    test_support::MessageRecorder messages;
};

} // namespace

// Runs the same start twice, each time over a new folder: with default.colors the set must hold
// exactly the three listed colours, without it between 91 and 100 colours. Both cases then start a
// second panel over the same folder.
TEST_F(PanelColorsSetsTest, FirstStartMakesTheDefaultSetFromTheShippedColoursOrRandomOnes)
{
    struct Case {
        bool shipped;
    };
    for (const Case c : {Case{true}, Case{false}}) {
        SCOPED_TRACE(c.shipped ? "with default.colors" : "without default.colors");
        // SetUp cleared the group once for the whole test. The first case leaves
        // default_colorset_exists at "1", so without this line the second case would not be a
        // first start.
        Settings().remove("palette");
        QTemporaryDir folder;
        // Another set is already in the folder, which shows that the default set depends on the
        // stored note and not on an empty folder. It also explains the two rows expected below.
        ASSERT_TRUE(
            save_color_set_file(sets_test_set("Earth", {QColor(120, 80, 40)}), folder.filePath("Earth.png")));
        const std::vector<QColor> shipped = {QColor(255, 0, 0), QColor(0, 128, 0), QColor(10, 20, 250)};
        if (c.shipped) {
            QFile file(folder.filePath("default.colors"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Text));
            // The stream is declared after the file, so at the end of the block it is destroyed
            // first: it flushes its text, and then the file closes. The panel below therefore
            // reads complete lines.
            QTextStream out(&file);
            // One colour on each line, then a tab and a name, for example "#ff0000", tab,
            // "shipped" for the first one.
            for (const QColor& color : shipped)
                out << color.name() << "\tshipped\n";
        }
        {
            // The inner block ends this panel before the second start, so the later panel meets
            // what this one left in the folder and the settings.
            PanelColors panel(folder.path(), nullptr);
            ColorSetListModel* sets = panel.GetColorSetListModel();
            ASSERT_EQ(sets->rowCount(), 2);
            EXPECT_EQ(sets->GetColorSet(0).GetName(), "Default color set");
            // The current entry of the view must be the new set itself, because the colours read
            // next are those of the selected set.
            EXPECT_EQ(panel.GetColorSetListModel()->index(0, 0),
                      panel.findChild<QAbstractItemView*>("colorSetsView")->currentIndex());
            const std::vector<QColor> shown = sets_test_colors(panel.GetColorsModel());
            if (c.shipped) {
                EXPECT_EQ(sets_test_sorted(shown), sets_test_sorted(shipped));
            } else {
                EXPECT_GT(shown.size(), 90u);
                EXPECT_LE(shown.size(), 100u);
            }
            // Written at once, not only when the program ends, and so is the note that it was made.
            const QString file = folder.filePath(sets->GetFileName(0));
            EXPECT_EQ(sets_test_sorted(sets_test_colors_in_file(file)), sets_test_sorted(shown));
            EXPECT_EQ(sets_test_setting("default_colorset_exists"), "1");
        }
        // Checked again after the panel is gone: its destructor must leave the note at "1", or the
        // next start would count as a first one.
        EXPECT_EQ(sets_test_setting("default_colorset_exists"), "1");
        // The next start makes none.
        PanelColors again(folder.path(), nullptr);
        EXPECT_EQ(again.GetColorSetListModel()->rowCount(), 2);
    }
}

// A program killed after its first start made the default set (SIGTERM, no destructor) left the set's
// file and no note that it was made: the next start finds the set and makes no "Default color set 2".
TEST_F(PanelColorsSetsTest, AStartAfterAnUncleanEndMakesNoSecondDefaultSet)
{
    AddSet(sets_test_set("Default color set", {QColor(200, 10, 10)}));
    AddSet(sets_test_set("Earth", {QColor(120, 80, 40)}));
    // With the note at "0", the set found in the folder is the one sign that a default set was
    // already made.
    Settings().setValue("palette/default_colorset_exists", "0");
    // The second round starts from whatever the first panel stored when it closed, so a duplicate
    // that appears one start later is caught too.
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        PanelColors panel(dir.path(), nullptr);
        ColorSetListModel* sets = panel.GetColorSetListModel();
        QStringList names;
        for (int row = 0; row < sets->rowCount(); ++row)
            names << sets->GetColorSet(row).GetName();
        // The order of the rows is not the point here, so the names are sorted before they are
        // joined into one string to compare.
        names.sort();
        EXPECT_EQ(names.join(", ").toStdString(), "Default color set, Earth");
    }
    // Counts the files as well as the rows, to catch a set that was written to the folder but not
    // listed.
    EXPECT_EQ(QDir(dir.path()).entryList({"*.png"}, QDir::Files).size(), 2);
}

// Three sets give the rows 0 to 2. The stored values 7 and 3 lie past the end, 3 by just one, and
// -1 lies before the start, so each falls back to row 0.
TEST_F(PanelColorsSetsTest, StoredSetRowOutsideTheListSelectsTheFirst)
{
    NotFirstStart();
    for (const char* name : {"A", "B", "C"})
        AddSet(sets_test_set(QString::fromLatin1(name), {QColor(1, 2, 3)}));
    for (int stored : {7, -1, 3}) {
        Settings().setValue("palette/selected_palette", stored);
        PanelColors panel(dir.path(), nullptr);
        EXPECT_EQ(panel.findChild<QAbstractItemView*>("colorSetsView")->currentIndex().row(), 0) << stored;
    }
    // The counter-check: 2 is the last valid row and must be kept. A panel that ignored the
    // setting and always chose row 0 would pass the loop above but not this.
    Settings().setValue("palette/selected_palette", 2);
    PanelColors panel(dir.path(), nullptr);
    EXPECT_EQ(panel.findChild<QAbstractItemView*>("colorSetsView")->currentIndex().row(), 2);
}

TEST_F(PanelColorsSetsTest, RemovingAsksOnlyForASetWithColoursAndNeverTakesTheLast)
{
    NotFirstStart();
    AddSet(sets_test_set("Warm", {QColor(250, 120, 20), QColor(200, 30, 10)}));
    PanelColors panel(dir.path(), nullptr);
    ColorSetListModel* sets = panel.GetColorSetListModel();
    QStringList questions;
    bool answer = false;
    // Stands in for the message box, which would wait for a user. The lambda holds references, so
    // setting answer to true further down changes the reply without installing it again, and each
    // question is kept as "title|text".
    panel.SetQuestion([&](QWidget*, const QString& title, const QString& text) {
        questions << title + "|" + text;
        return answer;
    });
    auto* remove = panel.findChild<QPushButton*>("buttonColorSetRemove");

    // The only set stays, without a question.
    remove->click();
    EXPECT_EQ(sets->rowCount(), 1);
    EXPECT_TRUE(questions.isEmpty());

    // An empty set goes without a question.
    panel.findChild<QPushButton*>("buttonColorSetCreate")->click();
    ASSERT_EQ(sets->rowCount(), 2);
    // The file name has to be read before the removal, since afterwards row 0 is "Warm".
    const QString emptyFile = dir.filePath(sets->GetFileName(0));
    ASSERT_TRUE(QFile::exists(emptyFile));
    remove->click();
    EXPECT_EQ(sets->rowCount(), 1);
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_FALSE(QFile::exists(emptyFile));

    // A set with colours: asked by name; No keeps it, Yes removes it and its file.
    panel.findChild<QPushButton*>("buttonColorSetCreate")->click();
    // Creating a set selects the new, empty one, so "Warm" has to be selected again. The empty set
    // stays as the second one, without which "Warm" would be the last set and could not be
    // removed.
    panel.SelectColorSet(sets_test_row_named(sets, "Warm"));
    remove->click();
    // Exactly one question so far, so the two removals before this one really asked nothing.
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(questions.last(), "Remove existing color set|Do you want to remove color set 'Warm'?");
    EXPECT_EQ(sets->rowCount(), 2);
    answer = true;
    remove->click();
    EXPECT_EQ(sets->rowCount(), 1);
    // The row count alone would not tell which of the two sets went, so the name and the file are
    // checked too.
    EXPECT_EQ(sets_test_row_named(sets, "Warm"), -1);
    EXPECT_FALSE(QFile::exists(dir.filePath("Warm.png")));
    // The neighbour is now shown.
    EXPECT_TRUE(panel.GetColorsModel()->GetEntries().empty());
}

// SetQuestion is not called here, so the panel asks with its own question, and the test looks at
// that question's default button.
TEST_F(PanelColorsSetsTest, TheRemovalQuestionDefaultsToNo)
{
    NotFirstStart();
    AddSet(sets_test_set("Warm", {QColor(250, 120, 20)}));
    // A second set is needed, because the last one is kept without a question.
    AddSet(sets_test_set("Cold", {QColor(20, 120, 250)}));
    PanelColors panel(dir.path(), nullptr);
    ColorSetListModel* sets = panel.GetColorSetListModel();
    panel.SelectColorSet(sets_test_row_named(sets, "Warm"));
    // Has to exist before the click, as it must be in place when the question opens.
    question_default_test::ReturnOnQuestion user;
    panel.findChild<QPushButton*>("buttonColorSetRemove")->click();
    // Without this check the test could also pass when no question came up, because the set would
    // be kept then too.
    ASSERT_TRUE(user.seen);
    EXPECT_TRUE(user.defaultIsNo);
    EXPECT_EQ(sets->rowCount(), 2);
    EXPECT_TRUE(QFile::exists(dir.filePath("Warm.png")));
}

TEST_F(PanelColorsSetsTest, APictureGivesASetNamedAfterItsFileAndABadOneSaysSo)
{
    NotFirstStart();
    AddSet(sets_test_set("Earth", {QColor(120, 80, 40)}));
    PanelColors panel(dir.path(), nullptr);
    ColorSetListModel* sets = panel.GetColorSetListModel();
    // The pictures get a folder of their own. Sets are stored as png files as well, so a picture
    // in the panel's folder would lie among them.
    QTemporaryDir pictures;

    // One colour: one swatch. Reached the way the menu entry does, through the dialog's accept.
    QImage plain(300, 800, QImage::Format_RGB32);
    plain.fill(QColor(30, 90, 200));
    // The two dots matter: the set is named by the part before the first dot, so
    // "sunset.final.png" gives "sunset" and not "sunset.final".
    const QString path = pictures.filePath("sunset.final.png");
    ASSERT_TRUE(plain.save(path));
    QFileDialog* dialog = panel.GetOpenPictureDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->selectFile(path);
    // QFileDialog::accept is protected, so it is called by name through the meta-object. The
    // dialog is not run, so nothing waits for a user.
    QMetaObject::invokeMethod(dialog, "accept");
    ASSERT_EQ(sets->rowCount(), 2);
    EXPECT_EQ(sets->GetColorSet(0).GetName(), "sunset");
    EXPECT_EQ(sets_test_colors(panel.GetColorsModel()), std::vector<QColor>{QColor(30, 90, 200)});
    // The folder is stored, not the path of the picture.
    EXPECT_EQ(sets_test_setting("picture_file_path"), QFileInfo(path).absolutePath());
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();

    // Several colours: at most 16, each one a colour of the picture's regions.
    QImage bands(2000, 1000, QImage::Format_RGB32);
    const QColor band[] = {QColor(255, 0, 0), QColor(0, 200, 0), QColor(0, 0, 255), QColor(250, 250, 0)};
    // Integer division picks one of four bands of 500 pixels: x = 499 gives 1996 / 2000 = 0, x =
    // 500 gives 1, and x = 1999 gives 3, so the index stays inside the array.
    for (int x = 0; x < bands.width(); ++x)
        for (int y = 0; y < bands.height(); ++y)
            bands.setPixelColor(x, y, band[x * 4 / bands.width()]);
    ASSERT_TRUE(bands.save(pictures.filePath("bands.png")));
    ASSERT_TRUE(panel.CreateColorSetFromPicture(pictures.filePath("bands.png")));
    EXPECT_EQ(sets->GetColorSet(0).GetName(), "bands");
    // Four plain bands must give exactly these four colours, with no blends from the borders.
    // Their order is left open, so both sides are sorted.
    EXPECT_EQ(sets_test_sorted(sets_test_colors(panel.GetColorsModel())),
              sets_test_sorted(std::vector<QColor>(std::begin(band), std::end(band))));

    // Not a picture: the error names the file, no set is made, the folder is still remembered.
    const QString broken = pictures.filePath("broken.png");
    {
        // The block closes the file before the panel tries to read it, so the text is on disk by
        // then.
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
    }
    EXPECT_FALSE(panel.CreateColorSetFromPicture(broken));
    // Still Earth, sunset and bands.
    EXPECT_EQ(sets->rowCount(), 3);
    ASSERT_EQ(messages.messages.size(), 1);
    EXPECT_TRUE(messages.messages[0].startsWith("Cannot create color set from file: " + broken))
        << messages.messages[0].toStdString();

    // The text is the panel's, translated with the panel's other texts; the reason follows on a line of
    // its own. Reached through the dialog's accept, as from the menu.
    const test_support::ScopedTranslation dutch(
        {{"PanelColors", "Cannot create color set from file: %1", "Kan geen kleurenset maken van %1"}});
    ASSERT_TRUE(dutch.IsInstalled());
    QFileDialog* again = panel.GetOpenPictureDialog();
    ASSERT_NE(again, nullptr);
    again->selectFile(broken);
    QMetaObject::invokeMethod(again, "accept");
    ASSERT_EQ(messages.messages.size(), 2);
    EXPECT_TRUE(messages.messages[1].startsWith("Kan geen kleurenset maken van " + broken + "\n"))
        << messages.messages[1].toStdString();
    // section('\n', 1) is everything after the first line break, so an error without a reason
    // would give an empty string here.
    EXPECT_GT(messages.messages[1].section('\n', 1).size(), 0) << "the reason";
}

TEST_F(PanelColorsSetsTest, RecentColoursAndDuplicatesBecomeSetsOfWhatTheListsShow)
{
    NotFirstStart();
    AddSet(sets_test_set("Earth", {QColor(120, 80, 40), QColor(200, 160, 90)}));
    PanelColors panel(dir.path(), nullptr);
    ColorSetListModel* sets = panel.GetColorSetListModel();

    // Added from oldest to newest. The list shows the newest first, so the new set is expected in
    // the reverse order, starting with (0, 0, 90).
    for (const QColor& c : {QColor(1, 1, 1), QColor(200, 0, 0), QColor(0, 0, 90)})
        panel.AddRecentColor(c);
    panel.CreateColorSetFromRecentColors();
    ASSERT_EQ(sets->rowCount(), 2);
    EXPECT_EQ(sets->GetColorSet(0).GetName(), "New color set");
    const std::vector<QColor> recent = {QColor(0, 0, 90), QColor(200, 0, 0), QColor(1, 1, 1)};
    EXPECT_EQ(sets_test_colors(panel.GetColorsModel()), recent);

    // A colour just added to Earth is in its copy, before Earth's file was written again.
    panel.SelectColorSet(sets_test_row_named(sets, "Earth"));
    // The colour goes straight into the model and nothing is saved in between. A copy made from
    // Earth.png would have two colours instead of three.
    panel.GetColorsModel()->AddColor(QColor(5, 250, 5));
    panel.findChild<QPushButton*>("buttonColorSetDuplicate")->click();
    ASSERT_EQ(sets->rowCount(), 3);
    EXPECT_EQ(panel.findChild<QAbstractItemView*>("colorSetsView")->currentIndex().row(), 0);
    EXPECT_NE(sets->GetColorSet(0).GetName(), "Earth");
    EXPECT_EQ(sets_test_sorted(sets_test_colors(panel.GetColorsModel())),
              sets_test_sorted({QColor(120, 80, 40), QColor(200, 160, 90), QColor(5, 250, 5)}));
}

TEST_F(PanelColorsSetsTest, TitleBarMenuOfTheDockSwitchesIconsAndNamesAndMakesSets)
{
    NotFirstStart();
    AddSet(sets_test_set("Earth", {QColor(120, 80, 40)}));
    // The title bar goes into the dock before the panel is made, and the panel gets the dock as
    // its parent. The menu is then expected to hold the panel's entries at once.
    DockWidget dock("DockColors", "Color Set");
    auto* titlebar = new TitlebarWidget(&dock);
    dock.SetTitlebar(titlebar);
    auto* panel = new PanelColors(dir.path(), &dock);
    dock.setWidget(panel);
    QStringList entries;
    for (QAction* a : titlebar->GetMenu()->actions())
        if (!a->isSeparator())
            entries << a->text();
    EXPECT_EQ(entries, QStringList({"Large Icons", "Show Color Names", "Create Color Set from Image File",
                                    "Create Color Set from Last Used Colors"}));

    // Large Icons: swatches twice as large, written at once.
    const int dpi = DpiManager::Instance().GetDpi();
    const int small = std::max(1, int(std::round(float(dpi) / 96.0f * 16.0f)));
    const int large = std::max(1, int(std::round(float(dpi) / 96.0f * 32.0f)));
    EXPECT_EQ(panel->GetColorsView()->iconSize(), QSize(small, small));
    QAction* largeIcons = panel->GetLargeIconsAction();
    ASSERT_NE(largeIcons, nullptr);
    largeIcons->trigger();
    EXPECT_EQ(panel->GetColorsView()->iconSize(), QSize(large, large));
    // The pixmap is two pixels smaller than the icon size, for example 30 for an icon of 32.
    EXPECT_EQ(panel->GetColorsModel()->pixmapSize, large - 2);
    EXPECT_EQ(sets_test_setting("large_icons"), "1");

    // Show Color Names: names drawn and editable; stored when the panel goes.
    auto* delegate = dynamic_cast<PaletteColorItemDelegate*>(panel->GetColorsView()->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    EXPECT_TRUE(delegate->iconsOnly);
    EXPECT_FALSE(panel->GetColorsModel()->editable);
    panel->GetShowColorNamesAction()->trigger();
    EXPECT_FALSE(delegate->iconsOnly);
    EXPECT_TRUE(panel->GetColorsModel()->editable);
    // Still empty here, unlike large_icons, which was stored on the click. The "1" is expected
    // after the panel is deleted below.
    EXPECT_TRUE(sets_test_setting("show_color_names").isEmpty());

    // From the recent colours.
    panel->AddRecentColor(QColor(9, 9, 9));
    // actions() returns a copy of the list, so the loop is not disturbed if triggering the entry
    // changes the menu.
    for (QAction* a : titlebar->GetMenu()->actions())
        if (a->text() == "Create Color Set from Last Used Colors")
            a->trigger();
    EXPECT_EQ(panel->GetColorSetListModel()->rowCount(), 2);
    EXPECT_EQ(sets_test_colors(panel->GetColorsModel()), std::vector<QColor>{QColor(9, 9, 9)});

    // The dock would delete its panel later by itself. Deleting it here makes the panel store its
    // state while the test can still read it.
    delete panel;
    EXPECT_EQ(sets_test_setting("show_color_names"), "1");

    // The next panel starts with both.
    auto* again = new PanelColors(dir.path(), &dock);
    EXPECT_TRUE(again->GetLargeIconsAction()->isChecked());
    EXPECT_TRUE(again->GetShowColorNamesAction()->isChecked());
    delete again;
}

TEST_F(PanelColorsSetsTest, NarrowPanelStacksTheButtonGroups)
{
    NotFirstStart();
    PanelColors panel(dir.path(), nullptr);
    panel.show();
    // The limit is 134 pixels at 96 dpi and grows with the dpi, so 144 dpi gives 201.
    const int threshold =
        std::max(1, int(std::round(float(DpiManager::Instance().GetDpi()) * 134.0f / 96.0f)));
    auto* bar = panel.findChild<QBoxLayout*>("hlayoutColorsView");
    auto* first = panel.findChild<QBoxLayout*>("horizontalLayout_0");
    auto* second = panel.findChild<QBoxLayout*>("horizontalLayout_1");
    ASSERT_TRUE(bar && first && second);
    struct Case {
        int width;
        int mode;
    };
    // Tries one pixel below the limit, the limit itself, which already counts as wide, and a
    // clearly wide panel. The last case goes back to narrow, so spacers left over from the row
    // would show in the counts.
    for (const Case c :
         {Case{threshold - 1, 1}, Case{threshold, 2}, Case{threshold + 60, 2}, Case{threshold - 1, 1}}) {
        panel.resize(c.width, 400);
        QCoreApplication::processEvents();
        SCOPED_TRACE(c.width);
        // A minimum width could keep the panel from shrinking this far, and the mode would then be
        // checked for another width than the one in the table.
        ASSERT_EQ(panel.width(), c.width);
        EXPECT_EQ(panel.GetLayoutMode(), c.mode);
        const bool stacked = c.mode == 1;
        EXPECT_EQ(bar->direction(), stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
        // One stretch between the groups in a row; in a stack each group is pushed to its side.
        EXPECT_EQ(bar->count(), stacked ? 2 : 3);
        EXPECT_EQ(first->itemAt(first->count() - 1)->spacerItem() != nullptr, stacked);
        EXPECT_EQ(second->itemAt(0)->spacerItem() != nullptr, stacked);
        // The groups hold two and three buttons. In a stack the first gets a spacer after its
        // buttons and the second one before them, hence 3 and 4. In a row the bar itself holds the
        // spacer as its third item.
        EXPECT_EQ(first->count(), stacked ? 3 : 2);
        EXPECT_EQ(second->count(), stacked ? 4 : 3);
    }
}

TEST_F(PanelColorsSetsTest, SwatchSizesFollowTheScreenAndLargeIcons)
{
    NotFirstStart();
    Settings().setValue("palette/large_icons", "1");
    AddSet(sets_test_set("Earth", {QColor(120, 80, 40)}));
    DpiManager& dpi = DpiManager::Instance();
    // DpiManager is one object shared by the whole program, so its values are kept here and put
    // back at the end. Otherwise later tests would run with the sizes of this one.
    const float screen = dpi.GetScreenDpi();
    const float multiplier = dpi.GetMultiplier();
    dpi.SetMultiplier(1.0f);
    dpi.SetDpi(96);
    DockWidget dock("DockColors", "Color Set");
    dock.SetTitlebar(new TitlebarWidget(&dock));
    auto* panel = new PanelColors(dir.path(), &dock);
    dock.setWidget(panel);
    ASSERT_TRUE(panel->GetLargeIconsAction()->isChecked());
    auto* delegate = dynamic_cast<PaletteColorItemDelegate*>(panel->GetColorsView()->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    auto* setsView = panel->findChild<QAbstractItemView*>("colorSetsView");

    struct Case {
        int dpi;
        int swatch, name, recent, thumbnail;
    };
    // Sizes scale with dpi / 96. At 144 that is 1.5: the swatch goes from 32 to 48, the name from
    // 64 to 96, and the thumbnail from 49 to 73.5, rounded to 74. Starting with 144 makes both
    // cases a real change from the 96 set above.
    for (const Case c : {Case{144, 48, 96, 24, 74}, Case{96, 32, 64, 16, 49}}) {
        SCOPED_TRACE(c.dpi);
        dpi.SetDpi(float(c.dpi));
        QCoreApplication::processEvents();
        EXPECT_EQ(panel->GetColorsView()->iconSize(), QSize(c.swatch, c.swatch));
        EXPECT_EQ(delegate->swatchSize, QSize(c.swatch, c.swatch));
        EXPECT_EQ(delegate->textWidth, c.name);
        EXPECT_EQ(panel->GetColorsModel()->pixmapSize, c.swatch - 2);
        // Large Icons leaves the recent colours alone: they keep the base size of 16 while the
        // swatches of the set use 32.
        EXPECT_EQ(panel->GetRecentView()->iconSize(), QSize(c.recent, c.recent));
        EXPECT_EQ(panel->GetRecentModel()->pixmapSize, c.recent - 2);
        EXPECT_EQ(setsView->iconSize(), QSize(c.thumbnail, c.thumbnail));
    }
    // The panel goes first, so that putting the dpi back no longer changes its sizes.
    delete panel;
    dpi.SetDpi(screen);
    dpi.SetMultiplier(multiplier);
}
