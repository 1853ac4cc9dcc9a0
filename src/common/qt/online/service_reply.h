#pragma once

#include "core/user_messages.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// How the gallery, account and feedback services answer: a short text that is either the service's
// success text or a message for the user, whose leading "**", "***" or "****" selects an error, a
// warning or an information box.

// The body as text: UTF-8 up to its first zero byte, not trimmed.
QString service_reply_text(const QByteArray& body);

struct ServiceMessage {
    UserMessageKind::Enum kind = UserMessageKind::INFORMATION;
    QString text;
};
ServiceMessage parse_service_message(const QString& replyText);

// The service's text as the message box shows it: laid out as plain text, so that markup in a reply
// never becomes a link or a picture.
QString service_plain_text(const QString& text);
// Shows the reply's message in the box of its kind.
void show_service_message(const QString& replyText);

// The failure text of a request that got no answer: the sentence (translated, with %1 for the product
// name), and for the time-out code an empty line and "Connection timed out.". With no online site
// configured nothing was sent at all, and the text says that instead (online_site_missing_text).
QString service_failure_text(const QString& sentence, int code);

// "Nothing was sent: no online site is configured. ...": what the gallery, the account and the feedback
// tell the user while the settings name no site.
QString online_site_missing_text();
// "Nothing was sent: the group "online" of the settings file names a site but no service_key ...": what a
// service tells the user while the settings name the site but not all the service needs (keys of "online").
QString online_settings_missing_text(const QStringList& keys);
// Shows that text and returns true while no site is configured: the online dialogs say it at once, rather
// than asking for what they cannot send.
bool say_if_no_online_site();
