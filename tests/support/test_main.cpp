// Shared main of every test executable: a real QApplication (offscreen unless a platform is set),
// and the per-user folders moved into a temporary directory so that no test touches real user data.
#include "core/dbg.h"
#include "support/test_settings.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    // The engines' statistics at their end would bury the tests' own lines.
    Dbg::Instance().engine_statistics = false;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QTemporaryDir home(QDir::tempPath() + "/tavrine-test-XXXXXX");
    if (!home.isValid())
        return 2;
    for (const char* var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString dir = home.path() + "/" + var;
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(var, dir.toLocal8Bit());
    }
    // In test mode Qt puts the per-user folders below $HOME/.qttest: move HOME as well.
    qputenv("HOME", home.path().toLocal8Bit());
    QStandardPaths::setTestModeEnabled(true);

    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Dunmoor");
    QCoreApplication::setApplicationName("Tavrine 2");
    test_support::clear_settings();
    return RUN_ALL_TESTS();
}
