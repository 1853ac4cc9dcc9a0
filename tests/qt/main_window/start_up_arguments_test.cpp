// Start-up arguments: the lone file, the switches, and input that is not understood.
#include "qt/main_window/start_up_arguments.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Builds command lines, passes them to StartUpArguments::Parse and checks the fields of the
// result. The first entry stands for the program, so a list of two holds one real argument, which
// is taken as a file to open; longer lists are read as switches with values. Files the parser must
// find on disk are made here with one byte of content, inside a temporary folder that lives as
// long as the test.
QString make_file(const QTemporaryDir& dir, const QString& name)
{
    const QString path = dir.path() + "/" + name;
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("x");
    return path;
}

} // namespace

TEST(StartUpArguments, ALoneExistingArtworkIsOpened)
{
    QTemporaryDir dir;
    // Endings are matched whatever their case, as B.PSD and photo.JPG show.
    for (const char* name : {"a.tav", "B.PSD", "photo.JPG", "-looks-like-a-switch.png"}) {
        const QString path = make_file(dir, name);
        const StartUpArguments parsed = StartUpArguments::Parse({"tavrine", path});
        EXPECT_EQ(parsed.startupFilename, path);
        EXPECT_TRUE(parsed.warnings.isEmpty()) << name;
    }
}

TEST(StartUpArguments, BadFilesAreReportedAndNotOpened)
{
    QTemporaryDir dir;
    struct Case {
        QString path;
        const char* says;
    };
    // The text file really exists, so only its format can be the reason for refusing it.
    const Case cases[] = {
        {dir.path() + "/missing.tav", "does not exist"},
        {dir.path(), "is a folder"},
        {make_file(dir, "notes.txt"), "not in a format"},
    };
    for (const Case& c : cases) {
        const StartUpArguments parsed = StartUpArguments::Parse({"tavrine", c.path});
        EXPECT_TRUE(parsed.startupFilename.isEmpty());
        // Stops the test here if there is no warning, since front() needs a non-empty list.
        ASSERT_EQ(parsed.warnings.size(), 1);
        EXPECT_TRUE(parsed.warnings.front().contains(c.says)) << parsed.warnings.front().toStdString();
        EXPECT_TRUE(parsed.warnings.front().contains(c.path));
    }
}

TEST(StartUpArguments, SwitchesAreReadInOrder)
{
    QTemporaryDir dir;
    const QString file = make_file(dir, "a.tav");
    const StartUpArguments parsed = StartUpArguments::Parse(
        {"tavrine", file, "-brush-size", "30", "-fluid-engine", "simdmp", "-fluid-engine", "cpp",
         "-brush-size", "abc", "-replay-mouse", "rec.dat", "-disable-debug", "-bogus"});
    EXPECT_TRUE(parsed.startupFilename.isEmpty()) << "more than one argument: no file is opened";
    // Repeated switches add up in the order given, and a value that is no number, here abc, is
    // kept as 0.
    EXPECT_EQ(parsed.brushSizes, (std::vector<int>{30, 0}));
    EXPECT_EQ(parsed.engines, (QStringList{"simdmp", "cpp"}));
    EXPECT_EQ(parsed.replayPaths, QStringList{"rec.dat"});
    EXPECT_EQ(parsed.warnings.size(), 2) << parsed.warnings.join("|").toStdString();
    // The unknown switch comes last on the line, and its warning is last too.
    EXPECT_TRUE(parsed.warnings.back().contains("-bogus"));

    // The engine switch swallows -brush-size as its value, so the 5 has no switch before it and no
    // brush size is recorded.
    const StartUpArguments taken = StartUpArguments::Parse({"tavrine", "-fluid-engine", "-brush-size", "5"});
    EXPECT_EQ(taken.engines, QStringList{"-brush-size"}) << "the entry after a switch is its value";
    EXPECT_TRUE(taken.brushSizes.empty());

    // Here -fluid-engine is the brush size's value: it names no engine and, not being a number,
    // reads as 0.
    const StartUpArguments last = StartUpArguments::Parse({"tavrine", "-brush-size", "-fluid-engine"});
    EXPECT_TRUE(last.engines.isEmpty());
    EXPECT_EQ(last.brushSizes, std::vector<int>{0});
    // A switch at the very end has no value to take and adds nothing.
    EXPECT_TRUE(StartUpArguments::Parse({"tavrine", "-replay-mouse"}).replayPaths.isEmpty());
    // The style sheet is a single path, not a list, so the later one wins.
    EXPECT_EQ(
        StartUpArguments::Parse({"tavrine", "-stylesheet", "a.qss", "-stylesheet", "b.qss"}).stylesheetPath,
        "b.qss");
}
