#pragma once

#include <QMutex>
#include <QString>

// A lock that carries a label for diagnosis. Held by value inside its owner; copying the owner gives
// the copy a fresh, unlocked, recursive lock with the same name (the lock state is never copied).
class NamedMutex {
public:
    explicit NamedMutex(const QString& name, QMutex::RecursionMode mode = QMutex::Recursive);
    NamedMutex(const NamedMutex& other);
    NamedMutex& operator=(const NamedMutex& other);
    ~NamedMutex() = default;

    const QString& GetName() const { return name; }

    void lock() { mutex.lock(); }
    void unlock() { mutex.unlock(); }
    bool tryLock() { return mutex.tryLock(); }

    QMutex mutex;
    QString name;
};

// Takes two locks of objects of one kind without risking a deadlock: lock the first, try the second,
// and on failure release the first and start again, always in the same order.
void lock_two(QMutex& first, QMutex& second);
void lock_two(NamedMutex& first, NamedMutex& second);

// Holds two locks taken with lock_two for the length of a scope.
class TwoLocksGuard {
public:
    TwoLocksGuard(NamedMutex& first, NamedMutex& second);
    ~TwoLocksGuard();
    TwoLocksGuard(const TwoLocksGuard&) = delete;
    TwoLocksGuard& operator=(const TwoLocksGuard&) = delete;

private:
    NamedMutex& mFirst;
    NamedMutex& mSecond;
    bool mSame;
};
