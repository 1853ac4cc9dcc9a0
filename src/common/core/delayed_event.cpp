#include "core/delayed_event.h"

#include "core/scoped_guard.h"

#include <QMutexLocker>

bool DelayedBase::IsProcessing() const
{
    if (processing)
        return true;
    for (const DelayedBase* other : linked) {
        if (other && other->processing)
            return true;
    }
    return false;
}

DelayedEvent::DelayedEvent(const std::string& name)
    : DelayedBase(name),
      mutex(QString::fromUtf8(("DelayedEvent_" + name + "_mutex").c_str()), QMutex::Recursive)
{
}

void DelayedEvent::Post(const std::function<void()>& f)
{
    {
        QMutexLocker lock(&mutex.mutex);
        if (!IsProcessing()) {
            pending = true;
            function = f;
            return;
        }
    }
    f();
}

void DelayedEvent::Process()
{
    std::function<void()> f;
    {
        QMutexLocker lock(&mutex.mutex);
        if (!pending)
            return;
        processing = true;
        f = function;
    }
    ScopedGuard clear([this] {
        QMutexLocker lock(&mutex.mutex);
        processing = false;
        pending = false;
    });
    f();
}

bool DelayedEvent::IsPending() const
{
    QMutexLocker lock(&mutex.mutex);
    return pending;
}
