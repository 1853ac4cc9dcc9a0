/*
 * Carries messages to the presenter in the application's thread and reruns actions that ran out of
 * memory. The show functions go through request, which hands present to that thread. The presenter
 * and the hook that frees undo steps sit in separate slots, each with its own mutex.
 */
#include "core/user_messages.h"

#include "core/exec_in_thread.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>

#include <iostream>
#include <new>

namespace {

// Built on the first call, so it is ready even for a caller that runs during static
// initialisation.
QMutex& presenter_mutex()
{
    static QMutex mutex;
    return mutex;
}

UserMessagePresenter& presenter_slot()
{
    static UserMessagePresenter presenter;
    return presenter;
}

QMutex& holder_mutex()
{
    static QMutex mutex;
    return mutex;
}

ActionsHolder::FreeOldest& holder_slot()
{
    static ActionsHolder::FreeOldest free_oldest;
    return free_oldest;
}

const char* kind_label(UserMessageKind::Enum kind)
{
    switch (kind) {
    case UserMessageKind::ERROR_BOX:
        return "ERROR: ";
    case UserMessageKind::WARNING:
        return "WARNING: ";
    case UserMessageKind::INFORMATION:
        break;
    }
    return "INFO: ";
}

void present(UserMessageKind::Enum kind, const QString& text)
{
    UserMessagePresenter presenter;
    {
        QMutexLocker lock(&presenter_mutex());
        // Copied so that the presenter runs without the lock: a box may stay open for long, and
        // replacing the presenter meanwhile would otherwise block on this mutex.
        presenter = presenter_slot();
    }
    if (presenter)
        presenter(kind, text);
    else
        std::cerr << kind_label(kind) << text.toStdString() << std::endl;
}

void request(UserMessageKind::Enum kind, const QString& text)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        // No event loop to carry the box: the text must still reach someone.
        std::cerr << kind_label(kind) << text.toStdString() << std::endl;
        return;
    }
    // The lambda owns a copy of the text, since a caller in another thread may have returned
    // before it runs.
    exec_in_thread(
        app->thread(), [kind, text]() { present(kind, text); }, true, "");
}

} // namespace

UserMessagePresenter set_user_message_presenter(UserMessagePresenter presenter)
{
    QMutexLocker lock(&presenter_mutex());
    UserMessagePresenter previous = std::move(presenter_slot());
    presenter_slot() = std::move(presenter);
    return previous;
}

void show_error(const QString& text)
{
    request(UserMessageKind::ERROR_BOX, text);
}
void show_info(const QString& text)
{
    request(UserMessageKind::INFORMATION, text);
}
void show_warning(const QString& text)
{
    request(UserMessageKind::WARNING, text);
}

QString exception_message(const std::exception& exception)
{
    // The cast also matches derived types such as std::bad_array_new_length, which
    // make_zeroed_array throws for an impossible size.
    if (dynamic_cast<const std::bad_alloc*>(&exception))
        return QCoreApplication::translate("QObject", "Not enough memory");
    return QString::fromUtf8(exception.what());
}

QString with_reason(QString words, const QString& reason)
{
    if (reason.isEmpty())
        return words;
    if (words.endsWith(QLatin1Char('.')))
        words.chop(1);
    return words + QStringLiteral(": ") + reason;
}

void show_exception_error(const std::exception& exception, const QString& message)
{
    // Both places are filled in one arg call, so a "%2" inside the caller's message stays as text.
    show_error(
        QCoreApplication::translate("QObject", "%1\n\nError: %2").arg(message, exception_message(exception)));
}

void ActionsHolder::Set(FreeOldest free_oldest)
{
    QMutexLocker lock(&holder_mutex());
    holder_slot() = std::move(free_oldest);
}

void ActionsHolder::Clear()
{
    Set({});
}

bool ActionsHolder::IsSet()
{
    QMutexLocker lock(&holder_mutex());
    return static_cast<bool>(holder_slot());
}

bool ActionsHolder::FreeOldestActions()
{
    FreeOldest free_oldest;
    {
        QMutexLocker lock(&holder_mutex());
        free_oldest = holder_slot();
    }
    // Without a hook the answer is false, which makes run_guarded give up instead of repeating the
    // same failure.
    return free_oldest ? free_oldest() : false;
}

// The action must bear being run again after a partial attempt. The handler is called once the
// action's locals are unwound, and must return false when it can free nothing more, or the loop
// goes on. Exceptions other than std::bad_alloc pass through to the caller.
bool run_guarded(const std::function<void()>& action, const std::function<bool()>& on_out_of_memory)
{
    for (;;) {
        try {
            action();
            return true;
        } catch (const std::bad_alloc&) {
            const bool again = on_out_of_memory ? on_out_of_memory() : ActionsHolder::FreeOldestActions();
            if (!again)
                return false;
        }
    }
}

QString tr_qobject(const char* text)
{
    return QCoreApplication::translate("QObject", text);
}

std::runtime_error user_error(const char* text)
{
    return std::runtime_error(tr_qobject(text).toStdString());
}
