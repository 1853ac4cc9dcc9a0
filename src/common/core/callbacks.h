#pragma once

// Callback lists and connections.
//
// A Callbacks_Impl<M, Args...> holds registrations (a thread and a function taking Args...). Process
// delivers to each of them in registration order. In a thread-aware list (mode 2) a registration made
// for another thread is not called by the notifying thread: a call object with copies of the function
// and of the arguments is posted to its thread through exec_in_thread and runs there later. In a direct
// list (mode 0) every function is called at once in the notifying thread.
//
// A pass works on a snapshot of the strong references taken under the lock at its start: registrations
// added during the pass are not part of it, nothing freed is read, and the lock is never held while a
// function runs or a call is posted. A registration removed from the list during a pass (by one of its
// functions or by another thread) still receives that pass's call, unless it was blocked first.
//
// A mode-2 registration with a null thread is treated like kAnyThread (called at once): posting to a null
// thread cannot work.

#include "core/exec_in_thread.h"
#include "core/named_mutex.h"

#include <QMutexLocker>
#include <QThread>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

// Delivery mode of a callback list; only the numbers 0 and 2 are fixed.
enum CallbacksMode {
    CALLBACKS_DIRECT = 0,   // every function is called at once in the notifying thread
    CALLBACKS_THREADED = 2, // at once for the notifying thread or kAnyThread, otherwise posted
};

template <CallbacksMode M, class... Args> class Callbacks_Impl {
public:
    using Function = std::function<void(Args...)>;

    // One registration. Owned by its list through a shared reference; subscribers get a weak one.
    struct Callback {
        Callback(QThread* thread_, const Function& function_) : thread(thread_), function(function_) {}
        Callback(const Callback&) = delete;
        Callback& operator=(const Callback&) = delete;

        QThread* thread; // kAnyThread: whichever thread notifies; unused in mode 0
        Function function;
        std::atomic<bool> blocked{false};
    };
    using CallbackPtr = std::shared_ptr<Callback>;
    using CallbackWeakPtr = std::weak_ptr<Callback>;

    Callbacks_Impl() : mutex(QStringLiteral("Callbacks_mutex"), QMutex::Recursive) {}

    // Shares the source's registrations (no lock taken on the source); starts unblocked with a fresh
    // recursive lock of the same name.
    Callbacks_Impl(const Callbacks_Impl& other)
        : callbacks(other.callbacks), mutex(other.mutex.GetName(), QMutex::Recursive)
    {
    }
    Callbacks_Impl& operator=(const Callbacks_Impl&) = delete;

    // Members are destroyed in reverse order: the lock first, then the registrations, first to last.
    ~Callbacks_Impl() = default;

    CallbackWeakPtr Add(QThread* thread, const Function& function)
    {
        QMutexLocker lock(&mutex.mutex);
        auto callback = std::make_shared<Callback>(thread, function);
        callbacks.push_back(callback);
        return callback;
    }

    CallbackWeakPtr AddAndExecute(const char* name, QThread* thread, const Function& function, bool call_now,
                                  Args... args)
    {
        CallbackWeakPtr result = Add(thread, function);
        if (call_now && !IsBlocked())
            Execute(name, thread, function, std::forward<Args>(args)...);
        return result;
    }

    // As AddAndExecute; a posted immediate call is skipped when the owner's liveness token has expired.
    CallbackWeakPtr AddAndExecuteGuarded(const std::weak_ptr<void>& alive, const char* name, QThread* thread,
                                         const Function& function, bool call_now, Args... args)
    {
        CallbackWeakPtr result = Add(thread, function);
        if (call_now && !IsBlocked())
            Deliver(&alive, name, thread, function, std::forward<Args>(args)...);
        return result;
    }

    // Delivers one call of the given function in the manner of the list; takes no lock.
    void Execute(const char* name, QThread* thread, const Function& function, Args... args)
    {
        if (IsBlocked())
            return;
        Deliver(nullptr, name, thread, function, std::forward<Args>(args)...);
    }

    // As Execute; a posted call is skipped when the owner's liveness token has expired by then.
    void ExecuteGuarded(const std::weak_ptr<void>& alive, const char* name, QThread* thread,
                        const Function& function, Args... args)
    {
        if (IsBlocked())
            return;
        Deliver(&alive, name, thread, function, std::forward<Args>(args)...);
    }

    // Delivers args to every registration present when the pass starts.
    void Process(const char* name, Args... args) { DoProcess(nullptr, name, std::forward<Args>(args)...); }

    // As Process, but every posted call first checks the owner's liveness token and is skipped when the
    // token has expired (the owner died before the call ran). Direct calls are made as by Process; when a
    // direct call destroys the owner (and with it this list), the pass stops without touching the list.
    // Used by the parameters, whose posted notifications carry a bare pointer to the parameter. The token
    // object itself must not live inside the owner (pass a local copy).
    void ProcessGuarded(const std::weak_ptr<void>& alive, const char* name, Args... args)
    {
        DoProcess(&alive, name, std::forward<Args>(args)...);
    }

    void Clear()
    {
        QMutexLocker lock(&mutex.mutex);
        // Release first to last, leaving the vector empty.
        std::vector<CallbackPtr> old;
        old.swap(callbacks);
        for (auto& c : old)
            c.reset();
    }

    void SetBlocked(bool b)
    {
        QMutexLocker lock(&mutex.mutex);
        blocked.store(b);
    }
    bool IsBlocked() const { return blocked.load(); }

    // True while a pass of this list runs (in any thread).
    bool IsProcessing() const { return processing.load() > 0; }

    // Number of registrations (under the lock).
    std::size_t Size() const
    {
        QMutexLocker lock(&mutex.mutex);
        return callbacks.size();
    }
    bool IsEmpty() const { return Size() == 0; }

    // Erases the first entry that holds this registration; true when one was erased.
    bool Remove(const CallbackPtr& callback)
    {
        if (!callback)
            return false;
        QMutexLocker lock(&mutex.mutex);
        auto it = std::find(callbacks.begin(), callbacks.end(), callback);
        if (it == callbacks.end())
            return false;
        callbacks.erase(it);
        return true;
    }

    NamedMutex& GetMutex() const { return mutex; }

private:
    // Clears the processing flag when a delivery ends, also on an exception.
    struct ProcessingGuard {
        ProcessingGuard(std::atomic<int>& p, const std::weak_ptr<void>* alive_) : processing(p), alive(alive_)
        {
            ++processing;
        }
        ~ProcessingGuard()
        {
            if (!alive || !alive->expired())
                --processing;
        }
        std::atomic<int>& processing;
        const std::weak_ptr<void>* alive;
    };

    void DoProcess(const std::weak_ptr<void>* alive, const char* name, Args... args)
    {
        // The snapshot of the pass: inline for short lists, on the heap beyond.
        constexpr std::size_t kInline = 8;
        std::array<CallbackPtr, kInline> inlinePass;
        std::vector<CallbackPtr> heapPass;
        CallbackPtr* first = inlinePass.data();
        std::size_t count = 0;
        {
            QMutexLocker lock(&mutex.mutex);
            if (callbacks.empty() || blocked.load())
                return;
            count = callbacks.size();
            if (count <= kInline) {
                std::copy(callbacks.begin(), callbacks.end(), inlinePass.begin());
            } else {
                heapPass = callbacks;
                first = heapPass.data();
            }
        }
        ProcessingGuard guard(processing, alive);
        for (CallbackPtr* it = first; it != first + count; ++it) {
            const CallbackPtr& callback = *it;
            if (callback->blocked.load())
                continue;
            if (blocked.load())
                continue;
            // Arguments are handed on as lvalues: each registration gets the same values.
            Deliver(alive, name, callback->thread, callback->function, args...);
            if (alive && alive->expired())
                return; // the owner (and this list) died in that call
        }
    }

    template <class... A>
    static void Deliver(const std::weak_ptr<void>* alive, const char* name, QThread* thread,
                        const Function& function, A&&... args)
    {
        if constexpr (M == CALLBACKS_DIRECT) {
            // A direct list never posts, so its argument types need not be copyable.
            (void)alive;
            (void)name;
            (void)thread;
            function(std::forward<A>(args)...);
        } else {
            if (thread == kAnyThread || thread == nullptr || thread == QThread::currentThread()) {
                function(std::forward<A>(args)...);
                return;
            }
            // The posted call: its own copy of the function and of every argument; it refers to no
            // registration and no list.
            std::tuple<std::decay_t<Args>...> copies(args...);
            if (alive) {
                std::weak_ptr<void> token = *alive;
                exec_in_thread(thread, std::function<void()>([token, function, copies]() mutable {
                                   if (token.expired())
                                       return;
                                   std::apply(function, copies);
                               }),
                               false, name);
            } else {
                exec_in_thread(thread, std::function<void()>([function, copies]() mutable {
                                   std::apply(function, copies);
                               }),
                               false, name);
            }
        }
    }

    std::vector<CallbackPtr> callbacks;
    std::atomic<int> processing{0};
    std::atomic<bool> blocked{false};
    mutable NamedMutex mutex;
};

// The thread-aware list under its own name: one type with Callbacks_Impl<CallbacksMode(2), Args...>.
template <class... Args> using Callbacks = Callbacks_Impl<CALLBACKS_THREADED, Args...>;

// Abstract handle on one registration.
class CallbackConnectionInterface {
public:
    virtual ~CallbackConnectionInterface() = default;
    virtual bool IsExpired() const = 0;
    virtual void Block() = 0;
    virtual void Unblock() = 0;
    virtual bool Disconnect() = 0;
};

// Handle on one registration of a list of type C. Destroying it does not remove the registration.
template <class C> class CallbackConnection : public CallbackConnectionInterface {
public:
    using CallbackWeakPtr = std::weak_ptr<typename C::Callback>;

    CallbackConnection() = default;
    CallbackConnection(const CallbackWeakPtr& callback_, C* list_) : callback(callback_), list(list_) {}
    ~CallbackConnection() override = default;

    bool IsExpired() const override { return callback.expired(); }

    void Block() override
    {
        if (auto c = callback.lock())
            c->blocked.store(true);
    }

    void Unblock() override
    {
        if (auto c = callback.lock())
            c->blocked.store(false);
    }

    bool Disconnect() override
    {
        auto c = callback.lock();
        if (!c || !list) {
            list = nullptr;
            return false;
        }
        const bool erased = list->Remove(c);
        // After a successful disconnect the handle forgets its list; a second call is false.
        if (erased)
            list = nullptr;
        return erased;
    }

    C* GetList() const { return list; }

    CallbackWeakPtr callback;
    C* list = nullptr;
};
