#pragma once

#include <functional>

// Runs its function exactly once, when the scope is left by whatever way (return or exception).
class ScopedGuard {
public:
    explicit ScopedGuard(const std::function<void()>& f) : function(f) {}
    ~ScopedGuard() { function(); }
    ScopedGuard(const ScopedGuard&) = delete;
    ScopedGuard& operator=(const ScopedGuard&) = delete;

private:
    std::function<void()> function;
};
