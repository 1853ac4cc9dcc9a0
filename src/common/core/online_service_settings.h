#pragma once

#include <QString>
#include <QStringList>

// Where the online services live and what they share with the program: one site address from which every
// service address derives, the paths behind it, the service key, IV and version mark, the field
// names of the program report and the store-review address. These are deployment settings (the group
// "online" of the settings file); every one is empty by default, and an empty site means that the program
// sends nothing at all. Read afresh at every call; GUI thread or any thread.
class OnlineServiceSettings {
public:
    static constexpr const char* kGroup = "online";

    // The site without a trailing "/", or empty.
    static QString Site();
    static bool IsConfigured() { return !Site().isEmpty(); }
    // The site followed by path, or empty while the site is empty.
    static QString OnSite(const QString& path);
    // The product page: site + "/products/tavrine", or empty.
    static QString ProductUrl();

    // Paths after the product page.
    static QString GalleryConfigPath();
    static QString FeedbackPath();
    static QString UpdateBasePath();
    static QString UpdateCheckPath(int mode);
    static QString LanguagesBasePath();
    static QString LanguagesListPath();
    // The splash content, after the product page.
    static QString SplashPath();

    static QByteArray ServiceKey();
    static QByteArray ServiceIv();
    static QString VersionMark();
    // The names of the report's fields, in the report's order; missing names are empty.
    static QStringList ReportFieldNames();
    static QString StoreReviewAddress();

    // Those of the keys of the group that are empty or absent, in the order given.
    static QStringList Missing(const QStringList& keys);

    // The e-mail address the user entered ("general"/"user_email").
    static QString UserEmail();
    static void SetUserEmail(const QString& email);

private:
    static QString Value(const char* key);
};
