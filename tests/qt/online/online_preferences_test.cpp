// The General preferences page's side of the online services: the user's e-mail address and the one
// translation check, which asks the site only when there is one.
#include "core/online_service_settings.h"
#include "online_test_support.h"
#include "qt/dialogs/dialog_preferences_page_general.h"
#include "qt/dialogs/dialog_preferences_page_general_ui.h"
#include "qt/online/language_update_checker.h"
#include "qt/online/remote_data.h"
#include "support/test_settings.h"

#include <QTest>

#include <gtest/gtest.h>

using test_support::LocalServiceServer;
using test_support::wait_until;

TEST(OnlinePreferences, EverythingOnlineIsEmptyUntilTheDeploymentSetsIt)
{
    test_support::clear_settings();
    EXPECT_TRUE(OnlineServiceSettings::Site().isEmpty());
    EXPECT_FALSE(OnlineServiceSettings::IsConfigured());
    EXPECT_TRUE(OnlineServiceSettings::ProductUrl().isEmpty());
    EXPECT_TRUE(OnlineServiceSettings::ServiceKey().isEmpty());
    EXPECT_TRUE(OnlineServiceSettings::ServiceIv().isEmpty());
    EXPECT_TRUE(OnlineServiceSettings::VersionMark().isEmpty());
    EXPECT_TRUE(OnlineServiceSettings::StoreReviewAddress().isEmpty());
    EXPECT_TRUE(OnlineServiceSettings::UserEmail().isEmpty());
    Settings settings;
    settings.beginGroup("online");
    settings.setValue("site", " https://tavrine.example.org/ ");
    settings.endGroup();
    EXPECT_EQ(OnlineServiceSettings::ProductUrl(), "https://tavrine.example.org/products/tavrine");
}

TEST(OnlinePreferences, TheGeneralPageKeepsTheEmailAndChecksTranslationsOnce)
{
    test_support::clear_settings();
    OnlineServiceSettings::SetUserEmail("anna@example.org");
    {
        // No site: the page asks nobody.
        const int started = RemoteData::GetStartedCount();
        DialogPreferencesPageGeneral page(nullptr);
        page.Load();
        EXPECT_EQ(page.ui->editUserEmail->text(), "anna@example.org");
        EXPECT_EQ(RemoteData::GetStartedCount(), started);
        page.ui->editUserEmail->setText(" bob@example.org ");
        page.Save();
        EXPECT_EQ(OnlineServiceSettings::UserEmail(), "bob@example.org");
    }
    // With a site, but outside the program's window (no window here), the page asks nobody either: the
    // check runs from the window's preferences only (the main window's tests show it asks there, once).
    LocalServiceServer server;
    test_support::configure_online(server.Base());
    server.ServeText("/products/tavrine/languages/list", "[]");
    DialogPreferencesPageGeneral page(nullptr);
    page.Load();
    page.Load();
    EXPECT_FALSE(page.IsLanguageUpdateStarted());
    EXPECT_EQ(page.GetLanguageChecker(), nullptr);
    QTest::qWait(100);
    EXPECT_EQ(server.requests.size(), 0);
}

TEST(OnlinePreferences, TranslationDownloadsRunAFewAtATime)
{
    test_support::clear_settings();
    LocalServiceServer server;
    test_support::configure_online(server.Base());
    std::vector<LanguageUpdateChecker::LangHash> files;
    for (int i = 0; i < 10; ++i) {
        const QString name = QString("l%1.lang").arg(i);
        server.Serve("/products/tavrine/languages/" + name, [](const test_support::ServiceRequest&) {
            return LocalServiceServer::Ok("not a catalogue");
        });
        files.push_back({QString(), name, "2.0.1", QString("c%1").arg(i), "00"});
    }
    // Languages installed by an earlier run are announced at the end.
    test_support::ModalBoxCloser closer;
    LanguageUpdateChecker checker;
    checker.UpdateOneByOne(files);
    EXPECT_LE(checker.GetRemoteData()->GetPendingCount(), LanguageUpdateChecker::kMaxAtOnce);
    int most = 0;
    ASSERT_TRUE(wait_until([&]() {
        most = std::max(most, checker.GetRemoteData()->GetPendingCount());
        return !checker.IsRunning();
    }));
    EXPECT_LE(most, LanguageUpdateChecker::kMaxAtOnce);
    EXPECT_EQ(server.requests.size(), 10) << "every file is still fetched";
}
