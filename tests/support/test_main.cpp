// Shared main of every test executable: a real QApplication (offscreen unless a platform is set),
// and the per-user folders moved into a temporary directory so that no test touches real user data.
#include "core/dbg.h"
#include "core/leak_check_support.h"
#include "core/platform_paths.h"
#include "support/test_settings.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

// Every test starts from the same settings, whichever tests ran before it in this process: the fixture's
// window reads them while it is built, before the test's own SetUp could clear them.
// Nor does an autosave that an earlier window left behind reach the next one: it would open the recovery
// question, modal, in the middle of that test.
class FreshSettingsForEachTest : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override
    {
        test_support::clear_settings();
        QDir autosaves(user_data_path() + "/AutoSave");
        for (const QString& name : autosaves.entryList(QDir::Files))
            autosaves.remove(name);
    }
};

} // namespace

int main(int argc, char** argv)
{
    // The engines' statistics at their end would bury the tests' own lines.
    Dbg::Instance().engine_statistics = false;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Without a session bus, Qt's accessibility bridge on X makes libdbus start one: it forks from a
    // thread while other threads allocate, and under AddressSanitizer the child can hang for ever on the
    // allocator's lock (seen as a test hanging in QComboBox's set-up). No test needs the bus: point it
    // at a socket that does not exist, so every connection fails at once. The programs the tests start
    // inherit it.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tavrine-tests-have-no-session-bus");

    // A test that starts its own binary as a second program can hand it its home folder, so that both
    // share one data folder; that folder belongs to the first process, which removes it.
    const QString reusedHome = qEnvironmentVariable("TAVRINE_TEST_REUSE_HOME");
    std::unique_ptr<QTemporaryDir> ownHome;
    if (reusedHome.isEmpty()) {
        // A test program that a test starts (and often kills) makes its home inside the starting one's,
        // which removes it with its own: a killed program cannot remove its home itself.
        const QString outer = qEnvironmentVariable("TAVRINE_TEST_OUTER_HOME");
        const QString parent = !outer.isEmpty() && QFileInfo(outer).isDir() ? outer : QDir::tempPath();
        ownHome = std::make_unique<QTemporaryDir>(parent + "/tavrine-test-XXXXXX");
        if (!ownHome->isValid())
            return 2;
        qputenv("TAVRINE_TEST_OUTER_HOME", ownHome->path().toLocal8Bit());
    }
    const QString home = ownHome ? ownHome->path() : reusedHome;
    if (!QFileInfo(home).isDir())
        return 2;
    for (const char* var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString dir = home + "/" + var;
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(var, dir.toLocal8Bit());
    }
    // In test mode Qt puts the per-user folders below $HOME/.qttest: move HOME as well.
    qputenv("HOME", home.toLocal8Bit());
    QStandardPaths::setTestModeEnabled(true);

    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    const KeepGlDriversLoadedAtExit keepGlDrivers;
    QCoreApplication::setOrganizationName("Dunmoor");
    QCoreApplication::setApplicationName("Tavrine 2");
    // The second program starts with the settings the first one left, as a restarted program does.
    if (reusedHome.isEmpty()) {
        test_support::clear_settings();
        ::testing::UnitTest::GetInstance()->listeners().Append(new FreshSettingsForEachTest);
    }
    return RUN_ALL_TESTS();
}
