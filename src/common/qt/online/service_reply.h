#pragma once

#include "core/user_messages.h"

#include <QByteArray>
#include <QString>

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
// name), and for the time-out code an empty line and "Connection timed out.".
QString service_failure_text(const QString& sentence, int code);
