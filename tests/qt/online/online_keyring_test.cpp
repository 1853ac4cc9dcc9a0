// The gallery password in a real keyring: a private D-Bus session bus and a gnome-keyring daemon of the
// test's own, unlocked with a test password, in temporary folders.
#include "core/online_service_settings.h"
#include "core/settings.h"
#include "online_test_support.h"
#include "qt/online/credential_store.h"
#include "qt/online/dialog_publish.h"
#include "qt/online/dialog_publish_preferences.h"
#include "qt/online/gallery_account.h"
#include "qt/online/remote_data.h"
#include "support/message_recorder.h"
#include "support/test_settings.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using test_support::LocalServiceServer;
using test_support::ServiceRequest;
using test_support::wait_until;

namespace keyring_test {

// A session bus that starts no services by itself, so that only our daemons answer for the keyring. One
// serves the whole test program: GLib keeps its session connection for the rest of the run, so a second
// bus would never be reached. It ends after the last test.
class PrivateBus : public ::testing::Environment {
public:
    static PrivateBus& Get()
    {
        static PrivateBus* bus =
            static_cast<PrivateBus*>(::testing::AddGlobalTestEnvironment(new PrivateBus));
        return *bus;
    }

    // The bus's address, starting it at the first call; empty (with why) when it cannot start.
    QByteArray Address()
    {
        if (!address.isEmpty() || !why.isEmpty())
            return address;
        if (QStandardPaths::findExecutable("dbus-daemon").isEmpty() ||
            QStandardPaths::findExecutable("gnome-keyring-daemon").isEmpty()) {
            why = "dbus-daemon or gnome-keyring-daemon is not installed (scripts/install-test-deps)";
            return address;
        }
        QFile config(mDir.filePath("bus.conf"));
        config.open(QIODevice::WriteOnly);
        config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                     " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                     "<busconfig><type>session</type><listen>unix:dir=" +
                     QFile::encodeName(mDir.path()) +
                     "</listen><auth>EXTERNAL</auth>"
                     "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                     "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        config.close();
        mBus.start("dbus-daemon", {"--config-file=" + config.fileName(), "--nofork", "--print-address=1"});
        if (!mBus.waitForStarted() || !wait_until([this]() { return mBus.canReadLine(); }, 60000)) {
            why = "the session bus did not start: " + mBus.readAllStandardError();
            return address;
        }
        address = mBus.readLine().trimmed();
        return address;
    }

    void TearDown() override
    {
        if (mBus.state() == QProcess::NotRunning)
            return;
        mBus.terminate();
        mBus.waitForFinished(10000);
    }

    QByteArray why;

private:
    PrivateBus() = default;
    QByteArray address;
    // Without blanks, which a bus address would need escaped, and short enough for a socket's name.
    QTemporaryDir mDir{QDir::tempPath() + "/tavrine-bus-XXXXXX"};
    QProcess mBus;
};

// A gnome-keyring daemon on the private bus, in folders of its own, whose login keyring is unlocked with
// a password given on its standard input (or, not given one, a daemon with no keyring at all). The
// daemon can be restarted over the same folders, as at a new login. The test sees the private bus as
// its session bus while this lives.
class PrivateKeyring {
public:
    explicit PrivateKeyring(bool login = true) : mLogin(login)
    {
        mSavedBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        address = PrivateBus::Get().Address();
        if (address.isEmpty()) {
            why = PrivateBus::Get().why;
            return;
        }
        for (const char* folder : {"data", "config", "cache", "runtime"}) {
            QDir(mDir.path()).mkpath(folder);
            QFile::setPermissions(mDir.filePath(folder),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        ok = StartDaemon();
    }

    ~PrivateKeyring()
    {
        // Later tests of this program see no keyring.
        set_credential_store(nullptr);
        StopDaemon();
        qputenv("DBUS_SESSION_BUS_ADDRESS", mSavedBus);
    }

    bool StartDaemon()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromUtf8(address));
        environment.insert("XDG_DATA_HOME", mDir.filePath("data"));
        environment.insert("XDG_CONFIG_HOME", mDir.filePath("config"));
        environment.insert("XDG_CACHE_HOME", mDir.filePath("cache"));
        environment.insert("XDG_RUNTIME_DIR", mDir.filePath("runtime"));
        environment.remove("DISPLAY");
        mDaemon.setProcessEnvironment(environment);
        QStringList arguments = {"--foreground", "--components=secrets"};
        if (mLogin)
            arguments << "--unlock";
        mDaemon.start("gnome-keyring-daemon", arguments);
        if (!mDaemon.waitForStarted()) {
            why = "gnome-keyring-daemon did not start";
            return false;
        }
        if (mLogin)
            mDaemon.write("keyring-test-login");
        mDaemon.closeWriteChannel();
        // Ready once the program's own probe finds the service on the bus.
        if (!wait_until([]() { return open_secret_service_store() != nullptr; })) {
            why = "no Secret Service answered: " + mDaemon.readAllStandardError();
            return false;
        }
        return true;
    }

    void StopDaemon()
    {
        if (mDaemon.state() == QProcess::NotRunning)
            return;
        mDaemon.terminate();
        mDaemon.waitForFinished(10000);
    }

    // The daemon's files of the login keyring, enciphered with the login password.
    QByteArray KeyringFiles() const
    {
        QByteArray all;
        const QDir keyrings(mDir.filePath("data/keyrings"));
        for (const QString& name : keyrings.entryList(QDir::Files)) {
            QFile file(keyrings.filePath(name));
            file.open(QIODevice::ReadOnly);
            all += file.readAll();
        }
        return all;
    }

    bool ok = false;
    QByteArray why;
    QByteArray address;

private:
    bool mLogin;
    QByteArray mSavedBus;
    QTemporaryDir mDir{QDir::tempPath() + "/tavrine-keyring-XXXXXX"};
    QProcess mDaemon;
};

QByteArray settings_file()
{
    Settings().sync();
    QFile file(Settings::FilePath());
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

bool holds_password_key()
{
    Settings settings;
    settings.beginGroup("gallery");
    return settings.contains("password");
}

} // namespace keyring_test

TEST(GalleryKeyring, TheAccountPasswordLivesInTheKeyringAndComesBackAfterARestart)
{
    if (!QSslSocket::supportsSsl() || !test_support::ServiceCertificate::Get().ok)
        GTEST_SKIP() << "no TLS library or no openssl command to make a certificate";
    test_support::clear_settings();
    keyring_test::PrivateKeyring keyring;
    ASSERT_TRUE(keyring.ok) << keyring.why.toStdString();

    // A bus without a keyring is no store.
    {
        keyring.StopDaemon();
        EXPECT_EQ(open_secret_service_store(), nullptr);
        ASSERT_TRUE(keyring.StartDaemon()) << keyring.why.toStdString();
    }
    set_credential_store(open_platform_credential_store());
    ASSERT_TRUE(credential_store().IsPersistent());

    LocalServiceServer server(true);
    test_support::configure_online(server.Base());
    RemoteData::SetExtraCaCertificates({test_support::ServiceCertificate::Get().certificate});
    server.Serve("/gallery/list.php", [](const ServiceRequest&) { return LocalServiceServer::Ok("true"); });
    // An earlier version kept the password in the clear.
    {
        Settings settings;
        settings.beginGroup("gallery");
        settings.setValue("author", "Anna");
        settings.setValue("email", "anna@example.org");
        settings.setValue("password", "legacy-Pa55");
        settings.endGroup();
    }
    OnlineServiceSettings::SetUserEmail("anna@example.org");
    test_support::MessageRecorder recorder;
    {
        DialogPublishPreferences dialog(nullptr);
        dialog.show();
        auto* password = dialog.findChild<QLineEdit*>("editPassword");
        ASSERT_TRUE(password);
        EXPECT_EQ(password->text(), "legacy-Pa55");
        EXPECT_FALSE(keyring_test::holds_password_key()) << "the old key moves into the keyring";
        EXPECT_FALSE(keyring_test::settings_file().contains("legacy-Pa55"));
        EXPECT_EQ(open_secret_service_store()->Read(), "legacy-Pa55");

        password->setText(" n3w-Pa55 ");
        dialog.findChild<QDialogButtonBox*>("buttonbox")->button(QDialogButtonBox::Ok)->click();
        auto account = [&]() {
            for (const ServiceRequest& request : server.requests)
                if (request.path == "/gallery/list.php")
                    return request;
            return ServiceRequest();
        };
        ASSERT_TRUE(wait_until([&]() { return !dialog.IsRequestPending() && !account().path.isEmpty(); }));
        EXPECT_EQ(account().fields.value("heslo"), "n3w-Pa55");
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_TRUE(recorder.messages.isEmpty()) << recorder.messages.join("\n").toStdString();
    const QByteArray stored = keyring_test::settings_file();
    EXPECT_TRUE(stored.contains("Anna"));
    EXPECT_FALSE(stored.contains("n3w-Pa55"));
    EXPECT_FALSE(stored.contains("Pa55"));
    EXPECT_FALSE(keyring_test::holds_password_key());
    EXPECT_FALSE(keyring.KeyringFiles().isEmpty());
    EXPECT_FALSE(keyring.KeyringFiles().contains("n3w-Pa55")) << "the keyring keeps it enciphered";

    // As at the next login and start: a new daemon over the same keyring, a new store, a new dialog.
    set_credential_store(nullptr);
    keyring.StopDaemon();
    ASSERT_TRUE(keyring.StartDaemon()) << keyring.why.toStdString();
    set_credential_store(open_platform_credential_store());
    ASSERT_TRUE(credential_store().IsPersistent());
    {
        DialogPublishPreferences dialog(nullptr);
        dialog.show();
        EXPECT_EQ(dialog.findChild<QLineEdit*>("editPassword")->text(), "n3w-Pa55");
        EXPECT_EQ(dialog.findChild<QLineEdit*>("editAuthor")->text(), "Anna");
    }
    DialogPublish publish(nullptr, nullptr);
    EXPECT_TRUE(publish.IsAccountComplete());
    credential_store().Remove();
    EXPECT_FALSE(publish.IsAccountComplete()) << "no password, no account";
    RemoteData::SetExtraCaCertificates({});
}

TEST(GalleryKeyring, AKeyringThatRefusesTheEntryLeavesThePasswordForThisRunOnly)
{
    if (!QSslSocket::supportsSsl() || !test_support::ServiceCertificate::Get().ok)
        GTEST_SKIP() << "no TLS library or no openssl command to make a certificate";
    keyring_test::PrivateKeyring keyring(false);
    ASSERT_TRUE(keyring.ok) << keyring.why.toStdString();
    set_credential_store(open_platform_credential_store());
    ASSERT_TRUE(credential_store().IsPersistent()) << "the service answers, though it has nowhere to keep";

    LocalServiceServer server(true);
    test_support::configure_online(server.Base());
    RemoteData::SetExtraCaCertificates({test_support::ServiceCertificate::Get().certificate});
    server.Serve("/gallery/list.php", [](const ServiceRequest&) { return LocalServiceServer::Ok("true"); });
    OnlineServiceSettings::SetUserEmail("anna@example.org");
    test_support::MessageRecorder recorder;
    DialogPublishPreferences dialog(nullptr);
    dialog.show();
    dialog.findChild<QLineEdit*>("editAuthor")->setText("Anna");
    dialog.findChild<QLineEdit*>("editPassword")->setText("run-Pa55");
    dialog.findChild<QDialogButtonBox*>("buttonbox")->button(QDialogButtonBox::Ok)->click();
    ASSERT_TRUE(wait_until([&]() { return dialog.result() == QDialog::Accepted; }));
    EXPECT_EQ(recorder.messages, QStringList{"No protected password store is available: the password will be "
                                             "asked again at the next start."});
    EXPECT_FALSE(credential_store().IsPersistent());
    EXPECT_EQ(credential_store().Read(), "run-Pa55");
    EXPECT_TRUE(GalleryAccount::IsComplete());
    EXPECT_FALSE(keyring_test::settings_file().contains("run-Pa55"));
    EXPECT_FALSE(keyring_test::holds_password_key());
    RemoteData::SetExtraCaCertificates({});
}
