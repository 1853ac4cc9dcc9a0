/*
 * Takes pairs of locks by backing off: a thread never waits for the second lock while holding the
 * first, so two threads naming the same pair in opposite order cannot block each other for good.
 */
#include "core/named_mutex.h"

NamedMutex::NamedMutex(const QString& name_, QMutex::RecursionMode mode) : mutex(mode), name(name_) {}

NamedMutex::NamedMutex(const NamedMutex& other) : mutex(QMutex::Recursive), name(other.name) {}

NamedMutex& NamedMutex::operator=(const NamedMutex& other)
{
    // The lock itself stays this object's own; only the label follows.
    name = other.name;
    return *this;
}

void lock_two(QMutex& first, QMutex& second)
{
    for (;;) {
        first.lock();
        if (second.tryLock())
            return;
        first.unlock();
    }
}

void lock_two(NamedMutex& first, NamedMutex& second)
{
    lock_two(first.mutex, second.mutex);
}

TwoLocksGuard::TwoLocksGuard(NamedMutex& first, NamedMutex& second)
    : mFirst(first), mSecond(second), mSame(&first == &second)
{
    // One object passed as both arguments is locked once here and unlocked once in the destructor.
    if (mSame)
        mFirst.lock();
    else
        lock_two(mFirst, mSecond);
}

TwoLocksGuard::~TwoLocksGuard()
{
    if (!mSame)
        mSecond.unlock();
    mFirst.unlock();
}
