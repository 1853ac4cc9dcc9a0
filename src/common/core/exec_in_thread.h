#pragma once

#include <QEvent>
#include <QObject>
#include <QThread>

#include <cstdint>
#include <functional>
#include <string>

// Marks "no particular thread" in callback registrations: all bits set, never compared through int.
inline QThread* const kAnyThread = reinterpret_cast<QThread*>(~std::uintptr_t(0));

// Carries one function to the thread of its receiver.
class FunctorCallEvent : public QEvent {
public:
    FunctorCallEvent(QEvent::Type type, const std::function<void()>& f, const char* name);
    ~FunctorCallEvent() override;

    std::function<void()> function;
    std::string name;
};

// One per thread; lives in that thread and runs the FunctorCallEvents that reach it.
class FunctorCallConsumer : public QObject {
public:
    ~FunctorCallConsumer() override;

    static FunctorCallConsumer* GetForThread(QThread* thread);
    static void DeleteMainThreadConsumer();
    static QEvent::Type EventType();

    bool event(QEvent* e) override;

private:
    FunctorCallConsumer() = default;
};

// Runs the function in the given thread: at once when the caller already runs there and allow_direct is
// true, otherwise posted to that thread's event loop (never waits). Posted calls from one thread to
// another run in posting order.
void exec_in_thread(QThread* thread, std::function<void()>&& function, bool allow_direct, const char* name);
void exec_in_thread(QThread* thread, const std::function<void()>& function, bool allow_direct,
                    const char* name);
