// The whole program as a user starts it: the built executable under the virtual display, with a fresh
// home folder. The program quits by itself after TAVRINE_TEST_QUIT_AFTER_MS and leaves a screenshot.
#include "startup_test_support.h"

#include "core/application_info.h"
#include "painter/clean_exit_guard.h"
#include "support/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <vector>

using startup_test::read_file;
using startup_test::write_file;

namespace {

// A compiled catalogue of one language: its metadata and the texts given (context, source, translation),
// made with the toolkit's own compiler.
QByteArray compiled_catalogue(const QString& code, const std::vector<std::array<QString, 3>>& texts)
{
    // The folder goes when the function returns, so the compiled catalogue is handed back as bytes
    // and not as a path.
    QTemporaryDir dir;
    // The metadata are ordinary messages in the context "QObject"; the code doubles as the
    // language's own name.
    std::vector<std::array<QString, 3>> all{{"QObject", "language_code", code},
                                            {"QObject", "language_native_name", code},
                                            {"QObject", "language_file_version", "2.0"}};
    all.insert(all.end(), texts.begin(), texts.end());
    QString ts = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n<TS version=\"2.1\">\n";
    // Each text gets a context element of its own, even when the context name repeats. Escaping
    // keeps a "<" or "&" in a text from breaking the XML.
    for (const auto& t : all)
        ts += "<context><name>" + t[0].toHtmlEscaped() + "</name><message><source>" + t[1].toHtmlEscaped() +
              "</source><translation>" + t[2].toHtmlEscaped() + "</translation></message></context>\n";
    ts += "</TS>\n";
    write_file(dir.filePath("l.ts"), ts.toUtf8());
    QProcess lrelease;
    lrelease.start("lrelease", {"-silent", dir.filePath("l.ts"), "-qm", dir.filePath("l.qm")});
    // A compiler that is not installed, takes over 30 seconds or reports an error ends in an empty
    // array, which the caller has to check.
    if (!lrelease.waitForFinished(30000) || lrelease.exitCode() != 0)
        return QByteArray();
    return read_file(dir.filePath("l.qm"));
}

QString program_path()
{
    // cleanPath takes the ".." out, because this text is also compared with the path the program
    // writes into app_location.dat.
    return QDir::cleanPath(test_support::test_output_path() + "/../src/tavrine");
}

// The defaults describe a failed run, so a result that was not filled in cannot pass for a good
// one.
struct ProgramRun {
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QString out;
    QString err;
};

// Each test gets a home folder of its own, but the starts within one test share it: what one start
// leaves in the data folder is what the next one finds.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so a program that was not
        // built is reported once, with its path.
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(QFileInfo(program_path()).isExecutable())
            << "build the program first: " << program_path().toStdString();
    }

    QString dataFolder() const { return home.path() + "/share/Dunmoor/Tavrine 2"; }

    // Runs the program to its end and returns its exit code and output; it cannot be used to look
    // at a program that is still running.
    ProgramRun start(const QStringList& arguments, int quitAfterMs, const QString& screenshot = QString(),
                     const QStringList& extraEnvironment = {})
    {
        // Starts from the environment of the tests, so the program finds the same display; the
        // entries below then lead its data, settings and cache into the temporary home.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home.path());
        environment.insert("XDG_DATA_HOME", home.path() + "/share");
        environment.insert("XDG_CONFIG_HOME", home.path() + "/config");
        environment.insert("XDG_CACHE_HOME", home.path() + "/cache");
        // Set here so that the program opens real X11 windows even when the tests themselves run
        // on another Qt platform.
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("TAVRINE_TEST_QUIT_AFTER_MS", QString::number(quitAfterMs));
        if (!screenshot.isEmpty())
            environment.insert("TAVRINE_TEST_SCREENSHOT", test_support::output_dir() + "/" + screenshot);
        // Only the first "=" divides name and value: "A=b=c" sets A to "b=c". These entries come
        // last and so replace one of the same name set above.
        for (const QString& entry : extraEnvironment)
            environment.insert(entry.section('=', 0, 0), entry.section('=', 1));
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(home.path());
        process.start(program_path(), arguments);
        ProgramRun run;
        // A program that hangs is killed after two minutes. It then counts as crashed, so the
        // checks for a normal exit fail and the test run goes on.
        if (!process.waitForFinished(120000)) {
            process.kill();
            // The exit status and the rest of the output are complete only once the killed process
            // has ended.
            process.waitForFinished();
        }
        run.exitCode = process.exitCode();
        run.status = process.exitStatus();
        run.out = QString::fromUtf8(process.readAllStandardOutput());
        run.err = QString::fromUtf8(process.readAllStandardError());
        return run;
    }

    // Returns the timer labels in the order they were printed. "application_start.cpp:qMain():
    // Timer t4 duration: 0.25 FPS: 4" gives "t4"; timer lines that name another source file are
    // passed over.
    static QStringList timerLabels(const QString& out)
    {
        QStringList labels;
        static const QRegularExpression line(R"(application_start\.cpp:\S*\(\): Timer (t\d+) duration: )");
        auto it = line.globalMatch(out);
        while (it.hasNext())
            labels << it.next().captured(1);
        return labels;
    }

    // Qt replaces the XXXXXX with random characters and removes the folder together with the
    // fixture.
    QTemporaryDir home{QDir::tempPath() + "/tavrine-home-XXXXXX"};
};

} // namespace

TEST_F(ProgramTest, FirstStartFillsTheDataFolderAndASecondStartReadsIt)
{
    const ProgramRun first = start({}, 6000, "startup_first_start.png");
    ASSERT_EQ(first.status, QProcess::NormalExit) << first.err.toStdString();
    EXPECT_EQ(first.exitCode, 0) << first.err.toStdString();

    // The order is that of printing, not of the numbers: t12 comes before t10, and there is no t5
    // or t7. These eleven labels are what the tests below count as a complete start-up.
    EXPECT_EQ(timerLabels(first.out),
              (QStringList{"t1", "t2", "t3", "t4", "t6", "t8", "t9", "t12", "t10", "t11", "t13"}))
        << first.out.toStdString();
    const QString firstLine = first.err.section('\n', 0, 0);
    // The first line's time is the start's own: a loaded machine may take a few hundredths to reach it.
    EXPECT_TRUE(QRegularExpression(R"(^\[    0\.\d\d\] thr#0 )").match(firstLine).hasMatch())
        << firstLine.toStdString();
    // Clock type 1 is Qt's monotonic clock, which does not jump when the system time is set.
    EXPECT_TRUE(firstLine.endsWith("> QElapsedTimer::clockType:1")) << firstLine.toStdString();

    for (const char* shipped :
         {"Colors/default.colors", "Colors/paper.colors", "Papers/Aquarelle.png", "Presets/paper.presets"})
        EXPECT_TRUE(QFileInfo(dataFolder() + "/" + shipped).isFile()) << shipped;
    EXPECT_EQ(read_file(dataFolder() + "/Data/app_location.dat"), (program_path() + "\n").toUtf8());
    // Existence is checked on its own because size() is 0 for a missing file too.
    EXPECT_TRUE(QFileInfo(dataFolder() + "/Data/gl_timer.dat").exists());
    EXPECT_EQ(QFileInfo(dataFolder() + "/Data/gl_timer.dat").size(), 0);
    {
        // The block closes the settings object before the second start works on the same file.
        QSettings settings(dataFolder() + "/Data/settings.ini", QSettings::IniFormat);
        EXPECT_EQ(settings.value("first_start/first_start_v2.0.1").toString(), "false");
        EXPECT_EQ(settings.value("clean_exit").toString(), "true") << "a normal end is recorded";
    }
    EXPECT_TRUE(QFileInfo(test_support::output_dir() + "/startup_first_start.png").isFile());

    // The user removes a colour set and the paper presets; the second start brings back only the presets.
    QFile::remove(dataFolder() + "/Colors/default.colors");
    QFile::remove(dataFolder() + "/Presets/paper.presets");
    // Puts a Splash folder in place so that the second start has one to remove.
    write_file(dataFolder() + "/Splash/old.png", "old");
    const ProgramRun second = start({}, 5000);
    EXPECT_EQ(second.exitCode, 0) << second.err.toStdString();
    // A colour set the user deleted stays deleted: the colour sets are not copied again once the
    // first start is recorded.
    EXPECT_FALSE(QFileInfo::exists(dataFolder() + "/Colors/default.colors"));
    EXPECT_TRUE(QFileInfo(dataFolder() + "/Presets/paper.presets").isFile());
    EXPECT_FALSE(QFileInfo::exists(dataFolder() + "/Splash"));
}

TEST_F(ProgramTest, WithoutOpenGLTheProgramSaysSoAndEndsWithCodeZero)
{
    const ProgramRun run = start({}, 3000, "startup_no_opengl.png", {"TAVRINE_FORCE_NO_OPENGL=1"});
    ASSERT_EQ(run.status, QProcess::NormalExit) << run.err.toStdString();
    // The refusal counts as a normal end, so the exit code alone does not tell it from a full
    // start; the timer labels do.
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(timerLabels(run.out), QStringList{"t1"}) << "no style, no splash, no main window";
    // The start ends before the step that writes the location file.
    EXPECT_FALSE(QFileInfo::exists(dataFolder() + "/Data/app_location.dat"));
}

TEST_F(ProgramTest, BadCommandLinesWarnAndTheProgramStarts)
{
    QTemporaryDir files;
    write_file(files.path() + "/notes.txt", "text");
    struct Case {
        QStringList arguments;
        const char* warning;
    };
    // The warnings are fragments, since the full messages may hold a path that changes with every
    // run.
    const Case cases[] = {
        {{"-bogus-switch"}, "Unknown command-line switch '-bogus-switch'"},
        {{files.path() + "/missing.tav"}, "does not exist"},
        {{files.path()}, "is a folder"},
        {{files.path() + "/notes.txt"}, "not in a format that can be opened"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        // All cases share one home folder, so only the first of them is a first start.
        const ProgramRun run = start(c.arguments, 5000);
        ASSERT_EQ(run.status, QProcess::NormalExit) << run.err.toStdString();
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains("WARNING: ")) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(c.warning)) << run.err.toStdString();
        // Eleven labels are those of a complete start, as listed in the first test: a bad argument
        // does not cut the start-up short.
        EXPECT_EQ(timerLabels(run.out).size(), 11) << "the whole start-up ran";
    }
}

TEST_F(ProgramTest, AFileNamedOnTheCommandLineIsOpenedInsteadOfTheNewArtworkOffer)
{
    QTemporaryDir files;
    const QString picture = files.path() + "/start.png";
    QImage image(64, 48, QImage::Format_ARGB32);
    image.fill(Qt::white);
    // Without a readable picture the wait below would run to its limit and blame the program.
    ASSERT_TRUE(image.save(picture));
    // The opened file heads the recent list, which is written when the file has been read. A loaded
    // machine may take long to get there, so the test waits for that rather than for a fixed time.
    const QString settingsPath = dataFolder() + "/Data/settings.ini";
    // The process is set up here and not through start(), which returns only after the program has
    // ended; this test has to watch the settings file while the program runs.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    environment.insert("XDG_DATA_HOME", home.path() + "/share");
    environment.insert("XDG_CONFIG_HOME", home.path() + "/config");
    environment.insert("XDG_CACHE_HOME", home.path() + "/cache");
    environment.insert("QT_QPA_PLATFORM", "xcb");
    // Longer than the 120000 ms wait below, so the program does not quit by itself while the test
    // is still waiting.
    environment.insert("TAVRINE_TEST_QUIT_AFTER_MS", "150000");
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(home.path());
    // Error output goes straight to that of the test, so it can be read even though the program is
    // killed.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program_path(), {picture});
    ASSERT_TRUE(process.waitForStarted(60000));
    // A new QSettings object for each look, so that what the other process has written since is
    // read from the file.
    auto recent = [&]() {
        return QSettings(settingsPath, QSettings::IniFormat).value("recent/fileList").toStringList();
    };
    // The wait also ends when the program has stopped, which saves two minutes after a crash. A
    // true result therefore does not prove that the file was opened; the last check of the test
    // does.
    const bool opened = test_support::wait_until(
        [&]() { return recent().value(0) == picture || process.state() == QProcess::NotRunning; }, 120000);
    // Taken by the test itself and before the kill: a killed program does not reach its own timed
    // end, and its window would be gone afterwards.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        screen->grabWindow(0).save(test_support::output_dir() + "/startup_with_a_file.png");
    process.kill();
    process.waitForFinished(60000);
    EXPECT_TRUE(opened);
    EXPECT_EQ(recent().value(0), picture);
}

// The program ended by SIGTERM after its first start had made the default colour set, then started again,
// twice: the Colors folder holds one default set, never a "Default color set 2".
TEST_F(ProgramTest, EachStartAfterAKilledOneKeepsOneDefaultColourSet)
{
    const QString colors = dataFolder() + "/Colors";
    // The pattern also catches numbered copies such as "Default color set 2.png", which is how a
    // second set would show.
    auto defaultSets = [&]() {
        return QDir(colors).entryList({"Default color set*"}, QDir::Files, QDir::Name);
    };
    // The first round makes the set; the two after it find the folder as a terminated program left
    // it.
    for (int start = 0; start < 3; ++start) {
        SCOPED_TRACE(start);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home.path());
        environment.insert("XDG_DATA_HOME", home.path() + "/share");
        environment.insert("XDG_CONFIG_HOME", home.path() + "/config");
        environment.insert("XDG_CACHE_HOME", home.path() + "/cache");
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("TAVRINE_TEST_QUIT_AFTER_MS", "150000");
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(home.path());
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(program_path(), QStringList());
        ASSERT_TRUE(process.waitForStarted(60000));
        // The start's last timer is told once the main window, its Color Set panel with it, is up.
        QString out;
        const bool ready = test_support::wait_until(
            [&]() {
                // Each read takes the output away from the process, so the pieces are collected: a
                // timer line may arrive split over two reads.
                out += QString::fromUtf8(process.readAllStandardOutput());
                return timerLabels(out).contains("t13") || process.state() == QProcess::NotRunning;
            },
            120000);
        // On Unix this sends SIGTERM, which ends the program without its timed quit.
        process.terminate();
        EXPECT_TRUE(process.waitForFinished(60000));
        // A program that ignores the signal is killed, so that the next round does not share the
        // data folder with it.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(60000);
        }
        // Checked only after the process has been ended, so a failure leaves no program behind.
        // The label is looked for again because the wait also succeeds when the program stopped
        // early.
        ASSERT_TRUE(ready && timerLabels(out).contains("t13")) << "the program did not come up";
        // Joined into one text, a failure shows the name of every set found.
        EXPECT_EQ(defaultSets().join(", ").toStdString(), "Default color set.png");
    }
}

TEST_F(ProgramTest, DisableDebugAndABrokenStylesheetChangeNothingVisibleToTheStart)
{
    QTemporaryDir files;
    // Bad colour, stray semicolons and unbalanced braces: the text cannot be parsed as a
    // stylesheet.
    write_file(files.path() + "/broken.qss", "QWidget { color: #zzz; margin: 5px ;;; }}} {{ garbage");
    const ProgramRun run = start({"-disable-debug", "-stylesheet", files.path() + "/broken.qss"}, 5000,
                                 "startup_broken_stylesheet.png");
    ASSERT_EQ(run.status, QProcess::NormalExit) << run.err.toStdString();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(timerLabels(run.out).size(), 11);
    // The clock line is still written with -disable-debug.
    EXPECT_TRUE(run.err.contains("QElapsedTimer::clockType:"));
    // Shows that both options were recognised and that the stylesheet's path was not taken for a
    // switch.
    EXPECT_FALSE(run.err.contains("Unknown command-line switch"));
}

TEST_F(ProgramTest, HandEditedSettingsAndABrokenCatalogueStillStart)
{
    // Numbers, switches and lists hold words or a lone number here. Only language=de is a proper
    // value, and it has to be: it makes the start read the broken de.lang written below.
    write_file(dataFolder() + "/Data/settings.ini",
               "[General]\ndpi_multiplier=lots\nshow_new_artwork=maybe\nlanguage=de\nclean_exit=perhaps\n"
               "[splash]\ntimeout=forever\npath=/nonexistent/splash.png\nspots=[a,b]\n"
               "[recent]\nfileList=7\n");
    write_file(dataFolder() + "/Languages/de.lang", "not a catalogue");
    const ProgramRun run = start({}, 6000, "startup_hand_edited_settings.png");
    ASSERT_EQ(run.status, QProcess::NormalExit) << run.err.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(timerLabels(run.out).size(), 11);
    EXPECT_TRUE(run.err.contains("de.lang")) << "the unreadable catalogue is named in a warning";
}

TEST_F(ProgramTest, ABrokenKeyboardLayoutOrLayoutNameIsReportedAndTheProgramStarts)
{
    // The text breaks off inside the second element, after one complete action, so the reader
    // meets the error only when it has already taken something in.
    write_file(dataFolder() + "/Keyboard/keyboard_active.xml",
               "<actions><action id=\"select_eraser\" shortcut=\"Q\"/><act");
    const ProgramRun broken = start({}, 6000, "startup_broken_layout.png");
    ASSERT_EQ(broken.status, QProcess::NormalExit) << broken.err.toStdString();
    EXPECT_EQ(broken.exitCode, 0) << broken.err.toStdString();
    EXPECT_TRUE(broken.err.contains("could not be read completely")) << broken.err.toStdString();
    EXPECT_TRUE(broken.err.contains("keyboard_active.xml"));

    // Replaces the whole settings file, the first-start marker included, so the program goes
    // through a first start again. The name holds folder separators and is reported instead of
    // being used as a layout name.
    write_file(dataFolder() + "/Data/settings.ini", "[shortcut]\nfilename=../../etc/passwd\n");
    const ProgramRun badName = start({}, 6000);
    EXPECT_EQ(badName.exitCode, 0) << badName.err.toStdString();
    EXPECT_TRUE(badName.err.contains("not a plain name")) << badName.err.toStdString();
}

TEST_F(ProgramTest, TheSplashScreenIsShownBeforeTheMainWindow)
{
    // Quits while the start-up is between the splash and the main window; the splash is on the screen.
    const ProgramRun run = start({}, 1300, "startup_splash.png");
    ASSERT_EQ(run.status, QProcess::NormalExit) << run.err.toStdString();
    EXPECT_EQ(run.exitCode, 0);
    // Only the existence of the picture is checked; whether it shows the splash has to be seen by
    // eye.
    EXPECT_TRUE(QFileInfo(test_support::output_dir() + "/startup_splash.png").isFile());
}

// The first texts of a start speak the user's language: the notice after a run that did not end
// normally (the GPU engine is given up) and the refusal of a system without OpenGL come before the rest
// of the start-up, and each is shown in the language chosen earlier.
TEST_F(ProgramTest, TheFirstTextsOfTheStartAreInTheUsersLanguage)
{
    // Must equal the program's own text letter by letter, because a translation is found by
    // context and source text; with any difference the English message would appear. The %1 stays
    // in the translation and receives the application name.
    const QString noOpenGl =
        "We are sorry, but %1 is unable to start, because your system has no OpenGL support.";
    const QByteArray catalogue = compiled_catalogue(
        "de", {{"CleanExitGuard", CleanExitGuard::kRevertMessage,
                "Das Programm wurde nicht richtig beendet. Es malt jetzt wieder auf dem Prozessor."},
               {"QObject", noOpenGl, "Leider kann %1 nicht starten: dieses System kann kein OpenGL."}});
    // Stops here when the catalogue could not be made, as the program would otherwise fail the
    // test for speaking English.
    ASSERT_FALSE(catalogue.isEmpty()) << "lrelease (qttools5-dev-tools) must be installed";
    write_file(dataFolder() + "/Languages/de.lang", catalogue);
    // The last run ended without its clean end, on the GPU engine.
    write_file(dataFolder() + "/Data/settings.ini",
               "[General]\nlanguage=de\nclean_exit=false\n[general]\nengine=OPENGL\n");
    const QString log = home.path() + "/messages.txt";
    // With OpenGL refused, the start ends right after the two messages, and the log holds nothing
    // from later steps.
    const ProgramRun run = start({}, 4000, "startup_first_texts_translated.png",
                                 {"TAVRINE_FORCE_NO_OPENGL=1", "TAVRINE_TEST_MESSAGE_LOG=" + log});
    ASSERT_EQ(run.status, QProcess::NormalExit) << run.err.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QString name = detail::ApplicationInfo::Instance().GetApplicationName();
    // The whole log is compared, which proves the order of the two messages and that no third one
    // was shown.
    EXPECT_EQ(QString::fromUtf8(read_file(log)).toStdString(),
              ("Das Programm wurde nicht richtig beendet. Es malt jetzt wieder auf dem Prozessor.\n"
               "Leider kann " +
               name + " nicht starten: dieses System kann kein OpenGL.\n")
                  .toStdString());
}
