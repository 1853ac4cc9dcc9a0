// Small steps of the start-up: data paths, the GUI-thread runner, phase timer lines, the stylesheet
// option and the application location file.
#include "qt/application_start.h"
#include "qt/startup/application.h"
#include "qt/startup/exec_in_gui_thread.h"
#include "qt/startup/phase_timer.h"

#include "core/platform_paths.h"
#include "startup_test_support.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <sstream>

TEST(DataPaths, TheDataFolderEndsInOrganisationAndApplication)
{
    // A path with a slash at its end would give a double slash wherever a caller appends "/Data",
    // so the checks below rule that out for the data folder and the temporary folder.
    const QString data = Application::GetUserDataPath();
    EXPECT_TRUE(data.endsWith("/Dunmoor/Tavrine 2")) << data.toStdString();
    EXPECT_FALSE(data.endsWith('/'));
    EXPECT_EQ(Application::GetUserDataPath(), data);
    EXPECT_EQ(Application::GetApplicationPath(), QCoreApplication::applicationDirPath());
    EXPECT_FALSE(Application::GetTempPath().endsWith('/'));

    // "Studio" is added to the folder name after a space, while "Pro" gives the same folder as the
    // call without a variant.
    EXPECT_TRUE(Application::GetUserDataPathForVariant("Studio").endsWith("/Dunmoor/Tavrine 2 Studio"));
    EXPECT_EQ(Application::GetUserDataPathForVariant("Pro"), data);
    EXPECT_EQ(QCoreApplication::applicationName(), "Tavrine 2") << "the application's name is left alone";
    // Read once more after the variant lookups: a lookup that changed the application name and
    // left it so would move this path too.
    EXPECT_EQ(Application::GetUserDataPath(), data);
}

TEST(ExecInGuiThread, RunsAtOnceHereAndInOrderFromOtherThreads)
{
    bool ranHere = false;
    exec_in_gui_thread([&] { ranHere = true; });
    EXPECT_TRUE(ranHere);

    std::vector<int> order;
    QThread* gui = QThread::currentThread();
    bool wrongThread = false;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        // Each function copies i, since the loop variable is gone by the time the function runs.
        for (int i = 0; i < 3; ++i)
            exec_in_gui_thread([&, i] {
                wrongThread = wrongThread || QThread::currentThread() != gui;
                order.push_back(i);
            });
    }));
    worker->start();
    // wait() blocks this thread without running its event loop, so none of the posted functions
    // can have run when order is checked next. A runner that waited for its function to finish
    // would hold up the worker until the 10 seconds are over.
    ASSERT_TRUE(worker->wait(10000));
    EXPECT_TRUE(order.empty()) << "posted, not run in the worker";
    ASSERT_TRUE(test_support::wait_until([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_FALSE(wrongThread);
}

TEST(PhaseTimer, PrintsDurationAndRate)
{
    // 250000000 nanoseconds are 0.25 s, and 1 / 0.25 gives the 4 after FPS; the 4 in t4 is the
    // timer number passed in.
    EXPECT_EQ(PhaseTimer::Line("main.cpp", "qMain", 4, 250000000),
              "main.cpp:qMain(): Timer t4 duration: 0.25 FPS: 4");
    PhaseTimer timer;
    EXPECT_FALSE(timer.IsStarted());
    timer.Start();
    std::ostringstream out;
    // The timer is still running here; Print stops it and adds the line end itself.
    timer.Print(out, "f.cpp", "operator()", 6);
    EXPECT_TRUE(timer.IsStopped());
    // The duration differs from run to run, so only the start of the line is compared: rfind with
    // position 0 matches at the beginning or not at all.
    EXPECT_EQ(out.str().rfind("f.cpp:operator()(): Timer t6 duration: ", 0), 0u) << out.str();
    EXPECT_EQ(out.str().back(), '\n');
}

TEST(StylesheetOption, TheLastOneCountsAndItsPathIsNoOption)
{
    // Unlike a real argv, the list has no null pointer after its last element, so the scan has to
    // stop by the count.
    auto scan = [](std::vector<const char*> args) {
        return scan_stylesheet_option(int(args.size()), const_cast<char**>(args.data()));
    };
    EXPECT_EQ(scan({"tavrine"}), "");
    EXPECT_EQ(scan({"tavrine", "-stylesheet", "a.qss"}), "a.qss");
    EXPECT_EQ(scan({"tavrine", "-stylesheet", "a.qss", "-stylesheet", "b.qss"}), "b.qss");
    // The second word is taken as the path of the first and is not read as an option again.
    EXPECT_EQ(scan({"tavrine", "-stylesheet", "-stylesheet"}), "-stylesheet");
    // A last option without a path gives an empty result; it does not fall back to a.qss.
    EXPECT_EQ(scan({"tavrine", "-stylesheet", "a.qss", "-stylesheet"}), "");
    EXPECT_EQ(scan({"tavrine", "-stylesheet", "\xc3\xa9.qss"}), QString::fromUtf8("é.qss"));
}

TEST(ApplicationLocation, OneLineWithTheProgramOrNothingWithoutTheDataFolder)
{
    startup_test::clear_data_folder();
    EXPECT_FALSE(write_application_location());
    EXPECT_FALSE(QFileInfo::exists(user_data_path() + "/Data"));
    QDir().mkpath(user_data_path() + "/Data");
    // Two old lines are put there to show that the file is replaced, not appended to.
    startup_test::write_file(user_data_path() + "/Data/app_location.dat", "old\nlines\n");
    EXPECT_TRUE(write_application_location());
    EXPECT_EQ(startup_test::read_file(user_data_path() + "/Data/app_location.dat"),
              (QCoreApplication::applicationFilePath() + "\n").toUtf8());
    startup_test::clear_data_folder();
}
