#include "core/exec_in_thread.h"

#include "core/thread_sanitizer.h"

#include <QCoreApplication>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>

#include <atomic>

namespace {

QMap<QThread*, FunctorCallConsumer*>& consumer_registry()
{
    static QMap<QThread*, FunctorCallConsumer*> registry;
    return registry;
}

QMutex& registry_mutex()
{
    static QMutex m;
    return m;
}

FunctorCallConsumer* gGuiThreadConsumer = nullptr;

} // namespace

FunctorCallEvent::FunctorCallEvent(QEvent::Type type, const std::function<void()>& f, const char* name_)
    : QEvent(type), function(f), name(name_ ? name_ : "")
{
}

FunctorCallEvent::~FunctorCallEvent() = default;

QEvent::Type FunctorCallConsumer::EventType()
{
    // A function-local static is initialised once even when first uses race.
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType(-1));
    return type;
}

FunctorCallConsumer::~FunctorCallConsumer()
{
    QMutexLocker lock(&registry_mutex());
    auto& registry = consumer_registry();
    for (auto it = registry.begin(); it != registry.end();) {
        if (it.value() == this)
            it = registry.erase(it);
        else
            ++it;
    }
}

FunctorCallConsumer* FunctorCallConsumer::GetForThread(QThread* thread)
{
    {
        QMutexLocker lock(&registry_mutex());
        auto it = consumer_registry().constFind(thread);
        if (it != consumer_registry().constEnd())
            return it.value();
    }

    auto* consumer = new FunctorCallConsumer();
    consumer->moveToThread(thread);
    QCoreApplication* app = QCoreApplication::instance();
    const bool guiThread = app && app->thread() == thread;
    if (!guiThread)
        QObject::connect(thread, &QThread::finished, consumer, &QObject::deleteLater);

    QMutexLocker lock(&registry_mutex());
    auto it = consumer_registry().constFind(thread);
    if (it != consumer_registry().constEnd()) {
        FunctorCallConsumer* registered = it.value();
        lock.unlock();
        // Disconnect first so that the finished() signal cannot touch a deleted object.
        QObject::disconnect(thread, nullptr, consumer, nullptr);
        delete consumer;
        return registered;
    }
    if (guiThread) {
        gGuiThreadConsumer = consumer;
        qAddPostRoutine(&FunctorCallConsumer::DeleteMainThreadConsumer);
    }
    consumer_registry().insert(thread, consumer);
    return consumer;
}

void FunctorCallConsumer::DeleteMainThreadConsumer()
{
    if (gGuiThreadConsumer) {
        delete gGuiThreadConsumer;
        gGuiThreadConsumer = nullptr;
    }
}

bool FunctorCallConsumer::event(QEvent* e)
{
    tsan_acquire(e);
    if (e->type() == EventType()) {
        static_cast<FunctorCallEvent*>(e)->function();
        return true;
    }
    return QObject::event(e);
}

void exec_in_thread(QThread* thread, const std::function<void()>& function, bool allow_direct,
                    const char* name)
{
    if (allow_direct && QThread::currentThread() == thread) {
        function();
        return;
    }
    auto* event = new FunctorCallEvent(FunctorCallConsumer::EventType(), function, name);
    FunctorCallConsumer* consumer = FunctorCallConsumer::GetForThread(thread);
    tsan_release(event);
    const TsanIgnoreAccesses insideQt;
    QCoreApplication::postEvent(consumer, event, Qt::NormalEventPriority);
}

void exec_in_thread(QThread* thread, std::function<void()>&& function, bool allow_direct, const char* name)
{
    const std::function<void()>& f = function;
    exec_in_thread(thread, f, allow_direct, name);
}
