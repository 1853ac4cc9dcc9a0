#pragma once

#include <memory>

class QLockFile;

// The lock a running program holds on its data folder ("Data/instance.lock"): a second copy started on
// the same folder finds it taken while the first lives, and a killed run's lock is stale and taken over.
// One process holds it once: a later holder in the same process shares it, and the last holder to go
// releases it. GUI thread.
class InstanceLock {
public:
    InstanceLock();
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // This process holds the lock (taken here or by an earlier holder that still lives).
    bool IsOurs() const { return mLock != nullptr; }
    static QString Path();

private:
    std::shared_ptr<QLockFile> mLock;
};
