#pragma once

#include "core/named_mutex.h"

#include <functional>
#include <string>
#include <vector>

// The record of every owner of deferred work.
struct DelayedBase {
    explicit DelayedBase(const std::string& name_) : name(name_) {}

    // True while the owner runs its deferred work.
    bool processing = false;
    // Other deferred objects whose processing counts as this one's.
    std::vector<DelayedBase*> linked;
    std::string name;

    // This one's or a linked object's processing flag.
    bool IsProcessing() const;
};

// Keeps one waiting function; a newer one replaces it. Work handed over while the owner is processing
// runs at once instead, so nothing handed over is lost.
class DelayedEvent : public DelayedBase {
public:
    explicit DelayedEvent(const std::string& name);

    void Post(const std::function<void()>& function);
    // Runs the waiting function, if any, in the calling thread; an exception passes to the caller
    // with both flags cleared.
    void Process();

    bool IsPending() const;

    bool pending = false;
    std::function<void()> function;
    mutable NamedMutex mutex;
};
