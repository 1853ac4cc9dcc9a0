#pragma once

#include "core/named_mutex.h"

#include <deque>
#include <functional>
#include <string>

// A named queue of functions that its owner runs on its own thread at a point of its choosing.
// Functions added while the queue is being processed wait for the next processing, so that work that
// queues further work cannot make one processing run for ever.
class DelayedEvents {
public:
    explicit DelayedEvents(const std::string& name);
    ~DelayedEvents();
    DelayedEvents(const DelayedEvents&) = delete;
    DelayedEvents& operator=(const DelayedEvents&) = delete;

    // With allowNow while processing (on any thread), runs the function at once; otherwise queues it.
    void Add(const std::function<void()>& function, bool allowNow);
    // Queues always (never runs at once).
    void Queue(const std::function<void()>& function) { Add(function, false); }
    // Runs the queue in order; an exception leaves after its function was removed, the rest waits.
    void Process();
    bool IsEmpty() const;
    bool IsProcessing() const;
    const std::string& GetName() const { return mName; }
    const QString& GetLockName() const { return mMutex.GetName(); }

private:
    bool mProcessing = false;
    std::string mName;
    std::deque<std::function<void()>> mQueue;
    std::deque<std::function<void()>> mLater;
    mutable NamedMutex mMutex;
};
