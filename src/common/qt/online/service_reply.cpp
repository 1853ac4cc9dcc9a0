#include "qt/online/service_reply.h"

#include "core/application_info.h"
#include "core/online_service_settings.h"

#include <QCoreApplication>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTextDocument>

QString service_reply_text(const QByteArray& body)
{
    const int zero = body.indexOf('\0');
    return QString::fromUtf8(zero < 0 ? body : body.left(zero));
}

ServiceMessage parse_service_message(const QString& replyText)
{
    static const QRegularExpression mark("^(\\*{2,4})");
    ServiceMessage message;
    QString text = replyText;
    const QRegularExpressionMatch match = mark.match(text);
    int stars = 0;
    if (match.hasMatch()) {
        stars = match.captured(1).size();
        text.remove(0, match.capturedLength(0));
    }
    message.text = text.trimmed();
    message.kind = stars == 2   ? UserMessageKind::ERROR_BOX
                   : stars == 3 ? UserMessageKind::WARNING
                                : UserMessageKind::INFORMATION;
    return message;
}

QString service_plain_text(const QString& text)
{
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

void show_service_message(const QString& replyText)
{
    const ServiceMessage message = parse_service_message(replyText);
    const QString shown = service_plain_text(message.text);
    switch (message.kind) {
    case UserMessageKind::ERROR_BOX:
        show_error(shown);
        break;
    case UserMessageKind::WARNING:
        show_warning(shown);
        break;
    default:
        show_info(shown);
        break;
    }
}

QString online_site_missing_text()
{
    return QCoreApplication::translate(
        "RemoteData",
        "Nothing was sent: no online site is configured. The site of the gallery, the account and "
        "the feedback is named in the group \"online\" of the settings file.");
}

QString online_settings_missing_text(const QStringList& keys)
{
    return QCoreApplication::translate(
               "RemoteData", "Nothing was sent: the group \"online\" of the settings file names a site "
                             "but no %1.")
        .arg(keys.join(QStringLiteral(", ")));
}

bool say_if_no_online_site()
{
    if (OnlineServiceSettings::IsConfigured())
        return false;
    show_info(online_site_missing_text());
    return true;
}

QString service_failure_text(const QString& sentence, int code)
{
    if (!OnlineServiceSettings::IsConfigured())
        return online_site_missing_text();
    QString text = sentence.arg(detail::ApplicationInfo::Instance().GetProductName());
    if (code == QNetworkReply::TimeoutError)
        text += "\n\n" + QCoreApplication::translate("RemoteData", "Connection timed out.");
    return text;
}
