/*
 * Gives the start-up tests file helpers for the user data folder and a recorder that takes the
 * place of the user message presenter while it lives. write_file makes missing folders itself, so
 * a test can fill the data folder right after clear_data_folder has removed it.
 */
#pragma once

#include "core/platform_paths.h"
#include "core/user_messages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

namespace startup_test {

inline void write_file(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
}

inline QByteArray read_file(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, so a test that must tell the two apart checks
    // for existence as well.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Empties the (test-mode) data folder, settings file included.
inline void clear_data_folder()
{
    QDir(user_data_path()).removeRecursively();
}

// Collects the messages shown to the user while alive.
class MessageCapture {
public:
    explicit MessageCapture(std::function<void(UserMessageKind::Enum, const QString&)> also = {})
        : mAlso(std::move(also))
    {
        // The presenter holds this object's address, so a capture must stay where it was made.
        mPrevious = set_user_message_presenter([this](UserMessageKind::Enum kind, const QString& text) {
            messages.append(text);
            kinds.push_back(kind);
            if (mAlso)
                mAlso(kind, text);
        });
    }
    // Puts back the presenter found at construction; nested captures therefore have to end in
    // reverse order.
    ~MessageCapture() { set_user_message_presenter(mPrevious); }
    QStringList messages;
    std::vector<UserMessageKind::Enum> kinds;

private:
    std::function<void(UserMessageKind::Enum, const QString&)> mAlso;
    UserMessagePresenter mPrevious;
};

} // namespace startup_test
