/*
 * Shares one lock file among the holders in this process through a weak pointer, which does not
 * itself keep the lock.
 */
#include "core/instance_lock.h"

#include "core/platform_paths.h"

#include <QDir>
#include <QLockFile>

namespace {

// The lock while some holder in this process keeps it.
std::weak_ptr<QLockFile> held_lock;

} // namespace

InstanceLock::InstanceLock() : mLock(held_lock.lock())
{
    if (mLock)
        return;
    QDir().mkpath(user_data_path() + "/Data");
    auto lock = std::make_shared<QLockFile>(Path());
    // Does not wait; on failure mLock stays null and a later holder tries again.
    if (!lock->tryLock(0))
        return;
    held_lock = lock;
    mLock = std::move(lock);
}

InstanceLock::~InstanceLock() = default;

QString InstanceLock::Path()
{
    return user_data_path() + "/Data/instance.lock";
}
