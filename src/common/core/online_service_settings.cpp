/*
 * Looks up deployment strings in one settings group and builds the site's addresses from them. The
 * getters of that group go through Value, which opens the settings anew at each call, so an absent
 * key reads as an empty string. The user's e-mail address is read outside that group and is the
 * one value written here.
 */
#include "core/online_service_settings.h"

#include "core/settings.h"

QString OnlineServiceSettings::Value(const char* key)
{
    Settings settings;
    settings.beginGroup(kGroup);
    return settings.value(key, QString()).toString();
}

QString OnlineServiceSettings::Site()
{
    QString site = Value("site").trimmed();
    // Strips repeated slashes too, so "host//" becomes "host"; OnSite joins by plain concatenation
    // and relies on path to bring its own leading slash.
    while (site.endsWith('/'))
        site.chop(1);
    return site;
}

QString OnlineServiceSettings::OnSite(const QString& path)
{
    const QString site = Site();
    return site.isEmpty() ? QString() : site + path;
}

QString OnlineServiceSettings::ProductUrl()
{
    return OnSite("/products/tavrine");
}

QString OnlineServiceSettings::GalleryConfigPath()
{
    return Value("gallery_config_path");
}
QString OnlineServiceSettings::FeedbackPath()
{
    return Value("feedback_path");
}
QString OnlineServiceSettings::UpdateBasePath()
{
    return Value("update_base_path");
}
QString OnlineServiceSettings::UpdateCheckPath(int mode)
{
    // Mode 1 alone selects the upgrade key; any other value reads the update key.
    return Value(mode == 1 ? "upgrade_check_path" : "update_check_path");
}
QString OnlineServiceSettings::LanguagesBasePath()
{
    return Value("languages_base_path");
}
QString OnlineServiceSettings::LanguagesListPath()
{
    return Value("languages_list_path");
}
QString OnlineServiceSettings::SplashPath()
{
    return Value("splash_path");
}

QByteArray OnlineServiceSettings::ServiceKey()
{
    return Value("service_key").toUtf8();
}
QByteArray OnlineServiceSettings::ServiceIv()
{
    return Value("service_iv").toUtf8();
}
QString OnlineServiceSettings::VersionMark()
{
    return Value("version_mark");
}

QStringList OnlineServiceSettings::ReportFieldNames()
{
    // Empty parts are kept: "a, ,b" gives "a", "" and "b", so later names hold their positions.
    QStringList names = Value("report_fields").split(',');
    for (QString& name : names)
        name = name.trimmed();
    return names;
}

QString OnlineServiceSettings::StoreReviewAddress()
{
    return Value("store_review_address");
}

QStringList OnlineServiceSettings::Missing(const QStringList& keys)
{
    QStringList missing;
    // A value of nothing but whitespace counts as missing.
    for (const QString& key : keys)
        if (Value(key.toLatin1().constData()).trimmed().isEmpty())
            missing.append(key);
    return missing;
}

QString OnlineServiceSettings::UserEmail()
{
    Settings settings;
    return settings.value("user_email", QString()).toString().trimmed();
}

void OnlineServiceSettings::SetUserEmail(const QString& email)
{
    Settings settings;
    settings.setValue("user_email", email.trimmed());
}
