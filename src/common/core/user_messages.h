#pragma once

#include <QString>

#include <stdexcept>

#include <exception>
#include <functional>

// Messages to the user that any thread may request. The boxes themselves are widgets: the GUI installs a
// presenter at start-up; until then (and in a process without widgets) a message goes to the standard
// error stream, so nothing is lost. The request travels to the GUI thread (the application object's
// thread): a caller there blocks until the box is closed, any other caller returns at once.

struct UserMessageKind {
    enum Enum { ERROR_BOX = 0, INFORMATION = 1, WARNING = 2 };
};

// Shows one message; runs in the GUI thread.
using UserMessagePresenter = std::function<void(UserMessageKind::Enum kind, const QString& text)>;

// Installs the presenter (an empty one restores the standard error stream) and returns the previous one.
UserMessagePresenter set_user_message_presenter(UserMessagePresenter presenter);

void show_error(const QString& text);
void show_info(const QString& text);
void show_warning(const QString& text);

// The user text of a caught exception: "Not enough memory" for an allocation failure, else what().
QString exception_message(const std::exception& exception);
// A user text in the "QObject" translation context, which the engine's messages use. The extractor cannot
// see through the call: the text is written as QT_TRANSLATE_NOOP("QObject", "...").
QString tr_qobject(const char* text);
// An exception carrying such a text, finished for the user.
std::runtime_error user_error(const char* text);
// A step's words and the system's reason for its failure after them: "Can not save layer image: No space
// left on device" (the words' full stop gives way to the colon). Without a reason the words as they are.
QString with_reason(QString words, const QString& reason);
// An error box joining the caller's sentence and the exception's text: "%1\n\nError: %2".
void show_exception_error(const std::exception& exception, const QString& message);

// The undo history as the out-of-memory guard sees it: frees the oldest recorded actions and says whether
// it freed anything. Set by the painter core set-up; empty until then.
class ActionsHolder {
public:
    using FreeOldest = std::function<bool()>;
    static void Set(FreeOldest free_oldest);
    static void Clear();
    static bool FreeOldestActions();
    static bool IsSet();
};

// Runs the action; after an allocation failure asks the handler (the default one frees the oldest undo
// steps) and runs the action again from its start as long as the handler says so. True when it completed.
bool run_guarded(const std::function<void()>& action, const std::function<bool()>& on_out_of_memory = {});
