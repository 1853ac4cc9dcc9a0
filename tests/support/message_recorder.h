#pragma once
// Collects the texts the program shows the user (errors, notes, warnings) instead of showing boxes.
#include "core/user_messages.h"

#include <QStringList>

namespace test_support {

struct MessageRecorder {
    MessageRecorder()
    {
        previous = set_user_message_presenter(
            [this](UserMessageKind::Enum, const QString& text) { messages.append(text); });
    }
    ~MessageRecorder() { set_user_message_presenter(previous); }
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    QStringList messages;
    UserMessagePresenter previous;
};

} // namespace test_support
