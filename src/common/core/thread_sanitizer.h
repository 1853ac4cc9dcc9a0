#pragma once

// Hand-overs that ThreadSanitizer cannot see, told to it. Qt is not built with it, so the lock inside
// Qt's event queue that orders a posted event after its posting is invisible: the poster releases the
// event before posting, and the receiver acquires it before touching it. Qt's own accesses to its queue
// while posting are ignored (its lock orders them, unseen). Nothing in other builds.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
inline void tsan_release(void* address)
{
    __tsan_release(address);
}
inline void tsan_acquire(void* address)
{
    __tsan_acquire(address);
}
struct TsanIgnoreAccesses {
    TsanIgnoreAccesses() { __tsan_ignore_thread_begin(); }
    ~TsanIgnoreAccesses() { __tsan_ignore_thread_end(); }
    TsanIgnoreAccesses(const TsanIgnoreAccesses&) = delete;
    TsanIgnoreAccesses& operator=(const TsanIgnoreAccesses&) = delete;
};
#else
inline void tsan_release(void*) {}
inline void tsan_acquire(void*) {}
struct TsanIgnoreAccesses {
    TsanIgnoreAccesses() {}
    ~TsanIgnoreAccesses() {}
};
#endif
