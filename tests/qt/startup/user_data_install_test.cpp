// The first-start installation of user data, between a real installation folder and a real data folder.
#include "qt/startup/application.h"
#include "qt/startup/user_data_install.h"

#include "core/settings.h"
#include "startup_test_support.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using startup_test::read_file;
using startup_test::write_file;

namespace {

// Plays both sides of an installation: shipped() writes into a temporary program folder, data()
// and user() look into the data folder. The program folder holds one file for each kind of data,
// so each kind's copying rule can be checked by itself.
class UserDataInstallTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(install.isValid());
        Application::SetApplicationPathForTests(install.path());
        // Removes the settings file too, and with it the first-start marker, so the first
        // InstallUserData() of a test is a first start unless the test writes settings before it.
        startup_test::clear_data_folder();
        shipped("Gradients/00001.png", "shipped gradient");
        shipped("Languages/de.lang", "shipped language");
        shipped("Brushes/Watercolor/round.png", "shipped brush");
        shipped("Colors/default.colors", "#ffffff\tWhite\n");
        shipped("Papers/Aquarelle.png", "shipped paper");
        shipped("Stencils/leaf.png", "shipped stencil");
        shipped("Presets/paper.presets", "A4\t21.00\t29.70\t1\t300\n");
    }
    void TearDown() override
    {
        Application::SetApplicationPathForTests(QString());
        startup_test::clear_data_folder();
    }

    void shipped(const QString& name, const QByteArray& content)
    {
        write_file(install.path() + "/" + name, content);
    }
    QString data(const QString& name) const { return user_data_path() + "/" + name; }
    QByteArray user(const QString& name) const { return read_file(data(name)); }

    QTemporaryDir install;
};

} // namespace

TEST_F(UserDataInstallTest, FirstStartReplacesShippedGradientsButKeepsEditedBrushes)
{
    // The same file name as a shipped gradient is overwritten, a name of the user's own is left,
    // and a brush is kept even under a shipped name.
    write_file(data("Gradients/00001.png"), "edited gradient");
    write_file(data("Gradients/00042.png"), "own gradient");
    write_file(data("Brushes/Watercolor/round.png"), "edited brush");

    InstallUserData();

    EXPECT_EQ(user("Gradients/00001.png"), "shipped gradient");
    EXPECT_EQ(user("Gradients/00042.png"), "own gradient");
    EXPECT_EQ(user("Brushes/Watercolor/round.png"), "edited brush");
    EXPECT_EQ(user("Languages/de.lang"), "shipped language");
    EXPECT_EQ(user("Colors/default.colors"), "#ffffff\tWhite\n");
    EXPECT_EQ(user("Papers/Aquarelle.png"), "shipped paper");
    EXPECT_EQ(user("Stencils/leaf.png"), "shipped stencil");
    EXPECT_EQ(user("Presets/paper.presets"), "A4\t21.00\t29.70\t1\t300\n");
    // The installation folder has no "Data" folder, so this one was made by the installation and
    // not copied.
    EXPECT_TRUE(QFileInfo(data("Data")).isDir());

    // The marker is in the file itself, in the group "first_start".
    QSettings file(Settings::FilePath(), QSettings::IniFormat);
    EXPECT_EQ(file.value("first_start/first_start_v2.0.1").toString(), "false");
}

TEST_F(UserDataInstallTest, SecondStartRestoresOnlyGradientsAndPresets)
{
    InstallUserData();
    // One file of each of four kinds is removed; only the gradient and the presets may come back.
    QFile::remove(data("Gradients/00001.png"));
    QFile::remove(data("Presets/paper.presets"));
    QFile::remove(data("Brushes/Watercolor/round.png"));
    QFile::remove(data("Colors/default.colors"));
    write_file(data("Languages/de.lang"), "edited language");

    // The marker stored by the first call makes this a later start.
    InstallUserData();

    EXPECT_EQ(user("Gradients/00001.png"), "shipped gradient");
    EXPECT_EQ(user("Presets/paper.presets"), "A4\t21.00\t29.70\t1\t300\n");
    EXPECT_FALSE(QFileInfo::exists(data("Brushes/Watercolor/round.png")));
    EXPECT_FALSE(QFileInfo::exists(data("Colors/default.colors")));
    EXPECT_EQ(user("Languages/de.lang"), "edited language") << "no overwrite after the first start";
}

TEST_F(UserDataInstallTest, NewVersionMarkerStartsANewFirstStart)
{
    {
        // The block destroys the settings object, which writes the marker to the file before the
        // installation looks for it.
        Settings settings;
        settings.beginGroup("first_start");
        // The marker in use is first_start_v2.0.1, so this older one does not count and the
        // shipped language replaces the old file.
        settings.setValue("first_start_v2.0.0", false);
        settings.endGroup();
    }
    write_file(data("Languages/de.lang"), "old language");
    InstallUserData();
    EXPECT_EQ(user("Languages/de.lang"), "shipped language");
    QSettings file(Settings::FilePath(), QSettings::IniFormat);
    EXPECT_TRUE(file.contains("first_start/first_start_v2.0.0")) << "older markers stay";
}

TEST_F(UserDataInstallTest, EmptyPaperPresetsAreRepaired)
{
    InstallUserData();
    // Added after the first installation as a telltale: its content shows whether the rest of the
    // Presets folder was overwritten too.
    shipped("Presets/other.presets", "shipped other");
    struct Case {
        const char* what;
        bool exists;
        QByteArray content;
        QByteArray after;
    };
    const Case cases[] = {
        {"empty file", true, "", "A4\t21.00\t29.70\t1\t300\n"},
        {"one byte", true, "x", "x"},
        {"missing", false, "", "A4\t21.00\t29.70\t1\t300\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Written anew in each round, because the empty-file case replaces it.
        write_file(data("Presets/other.presets"), "edited other");
        QFile::remove(data("Presets/paper.presets"));
        if (c.exists)
            write_file(data("Presets/paper.presets"), c.content);
        InstallUserData();
        EXPECT_EQ(user("Presets/paper.presets"), c.after);
        // An empty paper.presets has the whole folder copied over, so "edited other" becomes
        // "shipped other". A missing one is only filled in, and a file of one byte counts as
        // present; in both cases the edited file stays.
        EXPECT_EQ(user("Presets/other.presets"),
                  c.exists && c.content.isEmpty() ? "shipped other" : "edited other");
    }
}

TEST_F(UserDataInstallTest, GalleryFileMovesUnlessTheTargetExists)
{
    write_file(data("gallery_old.dat"), "old gallery");
    InstallUserData();
    EXPECT_EQ(user("Data/gallery.dat"), "old gallery");
    EXPECT_FALSE(QFileInfo::exists(data("gallery_old.dat")));

    // Now Data/gallery.dat exists, so neither file may change: moving would lose the gallery
    // already there.
    write_file(data("gallery_old.dat"), "older gallery");
    InstallUserData();
    EXPECT_EQ(user("Data/gallery.dat"), "old gallery");
    EXPECT_EQ(user("gallery_old.dat"), "older gallery");
}

TEST_F(UserDataInstallTest, SplashFolderGoesWithoutFollowingLinks)
{
    QTemporaryDir outside;
    write_file(outside.path() + "/precious.txt", "keep me");
    write_file(data("Splash/a.png"), "a");
    // A plain folder listing leaves out hidden files; if this one were missed, the folder would
    // not be empty and could not be removed.
    write_file(data("Splash/.hidden"), "h");
    write_file(data("Splash/sub/b.png"), "b");
    // One link leads to a folder and one to a file. Removal must delete the links themselves;
    // going through them would take precious.txt along.
    ASSERT_TRUE(QFile::link(outside.path(), data("Splash/link_to_outside")));
    ASSERT_TRUE(QFile::link(outside.path() + "/precious.txt", data("Splash/link_to_file")));

    InstallUserData();

    EXPECT_FALSE(QFileInfo::exists(data("Splash")));
    EXPECT_EQ(read_file(outside.path() + "/precious.txt"), "keep me");

    // The folder is gone already, and a missing folder gives false, as does a plain file, which is
    // left in place.
    EXPECT_FALSE(RemoveFolderTree(data("Splash")));
    write_file(data("plain.txt"), "p");
    EXPECT_FALSE(RemoveFolderTree(data("plain.txt")));
    EXPECT_TRUE(QFileInfo::exists(data("plain.txt")));
}

TEST_F(UserDataInstallTest, MissingShippedFolderLeavesTheUsersOneAlone)
{
    // With no shipped languages there is nothing to copy, even on a first start.
    QDir(install.path() + "/Languages").removeRecursively();
    write_file(data("Languages/mine.lang"), "mine");
    InstallUserData();
    EXPECT_EQ(user("Languages/mine.lang"), "mine");
    // The folder that is not there does not stop the others from being installed.
    EXPECT_EQ(user("Gradients/00001.png"), "shipped gradient");
}
