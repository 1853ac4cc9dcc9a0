/*
 * Keeps one process-wide state: the library, its start and stop functions, and a table of entry
 * points. Initialize goes through Load, which obtains the library from the opener and binds the
 * exported names by index. Quit calls the stop function and then Unload, which restores the
 * defaults. Once Load returns, the table is either fully bound or fully default, so callers can go
 * through Entries in both states.
 */
#include "input/finger_runtime.h"

namespace finger_runtime {

// Position matters: 0 and 1 are bound by Load, 2 to 18 by BindTable in the order of its calls. A
// name out of place would put an address into a pointer of another signature, and the cast in Bind
// would not reveal it.
const char* const kExportedNames[kNameCount] = {
    "WacomMTInitialize",
    "WacomMTQuit",
    "WacomMTGetAttachedDeviceIDs",
    "WacomMTGetDeviceCapabilities",
    "WacomMTRegisterAttachCallback",
    "WacomMTRegisterDetachCallback",
    "WacomMTRegisterFingerReadCallback",
    "WacomMTRegisterBlobReadCallback",
    "WacomMTRegisterRawReadCallback",
    "WacomMTUnRegisterFingerReadCallback",
    "WacomMTUnRegisterBlobReadCallback",
    "WacomMTUnRegisterRawReadCallback",
    "WacomMTMoveRegisteredFingerReadCallback",
    "WacomMTMoveRegisteredBlobReadCallback",
    "WacomMTRegisterFingerReadHWND",
    "WacomMTRegisterBlobReadHWND",
    "WacomMTRegisterRawReadHWND",
    "WacomMTUnRegisterFingerReadHWND",
    "WacomMTUnRegisterBlobReadHWND",
};

namespace {

using InitializeFn = int (*)(int apiVersion);
using QuitFn = void (*)();

// Filled by position, so the order must match the fields of EntryPoints; a missing last
// initialiser would leave a null pointer. The first entry answers 0 and leaves ids untouched,
// while the others return kNotRunning.
const EntryPoints kDefaults = {
    [](int*, unsigned) { return 0; },
    [](int, DeviceCapabilities*) { return kNotRunning; },
    [](AttachHandler, void*) { return kNotRunning; },
    [](DetachHandler, void*) { return kNotRunning; },
    [](int, const HitRect*, int, FingerHandler, void*) { return kNotRunning; },
    [](int, const HitRect*, int, BlobHandler, void*) { return kNotRunning; },
    [](int, int, RawHandler, void*) { return kNotRunning; },
    [](int, const HitRect*, int, void*) { return kNotRunning; },
    [](int, const HitRect*, int, void*) { return kNotRunning; },
    [](int, int, void*) { return kNotRunning; },
    [](int, const HitRect*, int, const HitRect*, void*) { return kNotRunning; },
    [](int, const HitRect*, int, const HitRect*, void*) { return kNotRunning; },
    [](int, int, void*, int) { return kNotRunning; },
    [](int, int, void*, int) { return kNotRunning; },
    [](int, int, void*, int) { return kNotRunning; },
    [](void*) { return kNotRunning; },
    [](void*) { return kNotRunning; },
};

// The pointers hold addresses inside library once bound, so they must not be used after it is
// released.
struct State {
    std::unique_ptr<Library> library;
    InitializeFn initialize = nullptr;
    QuitFn quit = nullptr;
    EntryPoints entries = kDefaults;
    Opener opener;
};

State& TheState()
{
    static State state;
    return state;
}

// Stores the lookup's result into its pointer and tells whether it was found.
template <typename F> bool Bind(Library& library, int index, F& slot)
{
    // A failed lookup overwrites the slot with null, even where a default stood. Load therefore
    // has to restore the whole table after any failure.
    void* address = library.Resolve(kExportedNames[index]);
    slot = reinterpret_cast<F>(address);
    return address != nullptr;
}

bool BindTable(Library& library, EntryPoints& e)
{
    // Starts after the start and stop functions. && evaluates from left to right, so i steps
    // through the names in order, and the first missing one ends the chain: if index 3 is absent,
    // its slot is null and 4 to 18 are not looked up.
    int i = 2;
    return Bind(library, i++, e.getAttachedDeviceIds) && Bind(library, i++, e.getDeviceCapabilities) &&
           Bind(library, i++, e.registerAttachCallback) && Bind(library, i++, e.registerDetachCallback) &&
           Bind(library, i++, e.registerFingerReadCallback) &&
           Bind(library, i++, e.registerBlobReadCallback) && Bind(library, i++, e.registerRawReadCallback) &&
           Bind(library, i++, e.unregisterFingerReadCallback) &&
           Bind(library, i++, e.unregisterBlobReadCallback) &&
           Bind(library, i++, e.unregisterRawReadCallback) &&
           Bind(library, i++, e.moveRegisteredFingerReadCallback) &&
           Bind(library, i++, e.moveRegisteredBlobReadCallback) &&
           Bind(library, i++, e.registerFingerReadWindow) && Bind(library, i++, e.registerBlobReadWindow) &&
           Bind(library, i++, e.registerRawReadWindow) && Bind(library, i++, e.unregisterFingerReadWindow) &&
           Bind(library, i++, e.unregisterBlobReadWindow);
}

} // namespace

void SetOpener(Opener opener)
{
    // Takes effect at the next opening; while a library is held, Load keeps using that one.
    TheState().opener = std::move(opener);
}

bool Load()
{
    State& s = TheState();
    // Each call binds again. A library already held is bound from once more rather than opened a
    // second time, so one Quit always releases it.
    if (!s.library)
        s.library = s.opener ? s.opener() : nullptr;
    if (!s.library) {
        Unload();
        return false;
    }
    const bool hasInitialize = Bind(*s.library, 0, s.initialize);
    const bool hasQuit = Bind(*s.library, 1, s.quit);
    if (!hasInitialize || !hasQuit || !BindTable(*s.library, s.entries)) {
        // A partly bound table is never left behind.
        Unload();
        return false;
    }
    return true;
}

void Unload()
{
    State& s = TheState();
    // Releasing the library invalidates every address bound from it, so all the pointers are reset
    // in this same call.
    s.library.reset();
    s.initialize = nullptr;
    s.quit = nullptr;
    s.entries = kDefaults;
}

int Initialize(int apiVersion)
{
    if (!Load())
        return kDriverMissing;
    // A successful Load guarantees that this pointer is not null. If the runtime answers with an
    // error, the library stays bound, and Quit or Unload is still needed to release it.
    return TheState().initialize(apiVersion);
}

void Quit()
{
    // Has to run before Unload, since the function's code lives in the library. The pointer is
    // null while nothing is bound, and the call is then skipped.
    if (QuitFn quit = TheState().quit)
        quit();
    Unload();
}

bool IsLoaded()
{
    // Tells whether a library is held, not whether the runtime started: it stays true after
    // Initialize returns an error from the runtime itself.
    return TheState().library != nullptr;
}

const EntryPoints& Entries()
{
    // Refers to the live table, whose contents change with Load and Unload. Fetch a pointer from
    // it for each call, because a copy kept across Unload would point into a released library.
    return TheState().entries;
}

const EntryPoints& Defaults()
{
    return kDefaults;
}

} // namespace finger_runtime
