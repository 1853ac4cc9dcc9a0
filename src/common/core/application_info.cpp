/*
 * Builds the application's display name, version text and build date from values the class holds
 * or the compiler supplies. The name depends on GetVariant, which turns the kNoVariant marker into
 * an empty string so that nothing is appended.
 */
#include "core/application_info.h"

#include "core/online_service_settings.h"

#include <QLocale>

const char* const ApplicationInfoBase::kNoVariant = "__NONE__";

QString ApplicationInfoBase::GetApplicationName() const
{
    QString name = GetProductName();
    const QString variant = GetVariant();
    if (!variant.isEmpty() && variant != "Pro")
        name += " " + variant;
    return name;
}

QString ApplicationInfoBase::GetVersionText() const
{
    return QString("%1.%2.%3").arg(kVersionMajor).arg(kVersionMinor).arg(kVersionPatch);
}

QString ApplicationInfoBase::GetVariant() const
{
    return mVariant == kNoVariant ? QString() : mVariant;
}

QDate ApplicationInfoBase::ParseBuildDate(const QString& text)
{
    QString date = text;
    // __DATE__ pads a one-digit day with a space, but "dd" needs two digits, so " 5" becomes "05".
    if (date.size() > 4 && date[4] == ' ')
        date[4] = '0';
    return QLocale().toDate(date, "MMM dd yyyy");
}

QDate ApplicationInfoBase::GetBuildDate() const
{
    return ParseBuildDate(__DATE__);
}

detail::ApplicationInfo& detail::ApplicationInfo::Instance()
{
    static ApplicationInfo info;
    return info;
}

QString detail::ApplicationInfo::GetProductUrl() const
{
    return OnlineServiceSettings::ProductUrl();
}
