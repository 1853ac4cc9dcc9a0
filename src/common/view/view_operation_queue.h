#pragma once

#include "core/named_mutex.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

// The viewport's first-in, first-out queue of view operations, run by its update (Process). Work
// added while the queue is being processed either runs at once in the adding thread (Add) or waits for
// the next pass (Queue), never lost.
class ViewOperationQueue {
public:
    explicit ViewOperationQueue(const std::string& name);
    ViewOperationQueue(const ViewOperationQueue&) = delete;
    ViewOperationQueue& operator=(const ViewOperationQueue&) = delete;

    // Queues f; while the queue is processed, or a run-at-once condition holds, calls it at once in
    // the calling thread instead. An empty f throws std::bad_function_call.
    void Add(const std::function<void()>& f);
    // Always queues f: during processing into the second list, which joins the queue when the pass
    // ends, so f runs at the following pass. An empty f throws std::bad_function_call.
    void Queue(const std::function<void()>& f);
    // Runs the queued work in the calling thread in posting order, the lock released around each call.
    // An exception from a function passes to the caller; the queue stays usable.
    void Process();

    bool IsProcessing() const;
    bool IsEmpty() const;
    // Conditions that make Add run its work at once (pointers to flags owned by others).
    void AddRunAtOnceFlag(const bool* flag);

    const std::string& GetName() const { return mName; }

private:
    bool RunsAtOnceLocked() const;

    std::string mName;
    mutable NamedMutex mMutex;
    bool mProcessing = false;
    std::vector<const bool*> mRunAtOnceFlags;
    std::deque<std::function<void()>> mQueue;
    std::deque<std::function<void()>> mSecondQueue;
};
