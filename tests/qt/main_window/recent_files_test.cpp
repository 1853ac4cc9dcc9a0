// The recent-files store and the dialog folders in the settings.
#include "qt/main_window/recent_files.h"

#include "core/platform_paths.h"
#include "core/settings.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

// Runs the recent-files functions against the real settings, with the user data folder deleted
// before and after each test so that no stored list or folder carries over to the next. The tests
// change the store through RecentFiles, or write the settings key directly, then compare what the
// calls return with what a later read gives.
class RecentFilesTest : public ::testing::Test {
protected:
    void SetUp() override { QDir(user_data_path()).removeRecursively(); }
    void TearDown() override { QDir(user_data_path()).removeRecursively(); }
};

} // namespace

TEST_F(RecentFilesTest, MostRecentFirstWithoutDuplicatesAtMostFifteen)
{
    EXPECT_TRUE(RecentFiles::Load().isEmpty());
    // Twenty adds, 0 to 19, overflow the limit of 15: the newest, 19, leads, and 0 to 4 have
    // dropped off, leaving 5 last.
    for (int i = 0; i < 20; ++i)
        RecentFiles::Add(QString("/art/%1.tav").arg(i));
    QStringList list = RecentFiles::Load();
    ASSERT_EQ(list.size(), 15);
    EXPECT_EQ(list.front(), "/art/19.tav");
    EXPECT_EQ(list.back(), "/art/5.tav");

    list = RecentFiles::Add("/art/10.tav");
    EXPECT_EQ(list.front(), "/art/10.tav");
    EXPECT_EQ(list.count("/art/10.tav"), 1);
    list = RecentFiles::Add("/ART/10.tav");
    EXPECT_EQ(list.size(), 15) << "another text is another entry";
    // Adding a null name changes nothing and returns the list as it stands.
    EXPECT_EQ(RecentFiles::Add(QString()), list);

    list = RecentFiles::Remove("/art/10.tav");
    EXPECT_FALSE(list.contains("/art/10.tav"));
    // The removal has to reach the store, not only the returned list.
    EXPECT_EQ(RecentFiles::Load(), list);
    RecentFiles::Clear();
    EXPECT_TRUE(RecentFiles::Load().isEmpty());
}

TEST_F(RecentFilesTest, HandEditedListsAreReadAsTheyAre)
{
    {
        // The inner block destroys this Settings object before RecentFiles reads the key.
        Settings settings;
        settings.beginGroup("recent");
        QStringList many;
        for (int i = 0; i < 16; ++i)
            many << QString("/x/%1.tav").arg(i);
        settings.setValue("fileList", many);
        settings.endGroup();
    }
    EXPECT_EQ(RecentFiles::Load().size(), 16) << "trimmed only at the next change";
    // 16 stored entries and a new one make 17, so this add drops two.
    EXPECT_EQ(RecentFiles::Add("/x/new.tav").size(), 15);
}

TEST_F(RecentFilesTest, MenuTextsNumberTheEntriesAndShowAmpersands)
{
    EXPECT_EQ(RecentFiles::MenuText(0, "/home/u/pictures/lake.tav"), "&1 lake.tav");
    // The index counts from 0 and the shown number from 1. A single & marks the shortcut key, so
    // one in a file name is doubled to be displayed.
    EXPECT_EQ(RecentFiles::MenuText(14, "/a/b&c.tav"), "&15 b&&c.tav");
}

TEST_F(RecentFilesTest, DialogFoldersDefaultToPictures)
{
    EXPECT_EQ(RecentFiles::OpenSaveFolder(), platform_pictures_path());
    EXPECT_EQ(RecentFiles::ExportFolder(), platform_pictures_path());
    // The defaults must be read before these calls. Each setter takes a file path and keeps its
    // folder, and the two folders are independent.
    RecentFiles::SetOpenSaveFolderFromFile("/art/work/a.tav");
    RecentFiles::SetExportFolderFromFile("/art/export/a.png");
    EXPECT_EQ(RecentFiles::OpenSaveFolder(), "/art/work");
    EXPECT_EQ(RecentFiles::ExportFolder(), "/art/export");
}
