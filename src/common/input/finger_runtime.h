#pragma once

#include <functional>
#include <memory>

// The process-wide binding of a pen tablet vendor's finger runtime. The program never links
// against it: the runtime is bound as a whole when asked for, and while it is not, every entry
// point answers with a harmless default ("not running"), so any caller may use the table at any
// time. On Linux the vendor's library is never loaded: finger input from such tablets reaches Qt
// as ordinary touch. A test (or a future platform) can hand the loader a library of its own.
// GUI thread only; the bound table is only read afterwards.

namespace finger_runtime {

constexpr int kSuccess = 0;
constexpr int kDriverMissing = 1;
constexpr int kNotRunning = 5;
// The API version the program is written for.
constexpr int kApiVersion = 4;

// The runtime's records are opaque here: the program only passes them through.
struct DeviceCapabilities;
struct FingerCollection;
struct BlobCollection;
struct RawCollection;
struct HitRect;

using AttachHandler = void (*)(const DeviceCapabilities* capabilities, void* userData);
using DetachHandler = void (*)(int deviceId, void* userData);
using FingerHandler = int (*)(const FingerCollection* fingers, void* userData);
using BlobHandler = int (*)(const BlobCollection* blobs, void* userData);
using RawHandler = int (*)(const RawCollection* raw, void* userData);

// The entry points with a default, in the order in which they are bound.
struct EntryPoints {
    int (*getAttachedDeviceIds)(int* ids, unsigned bufferBytes);
    int (*getDeviceCapabilities)(int deviceId, DeviceCapabilities* capabilities);
    int (*registerAttachCallback)(AttachHandler handler, void* userData);
    int (*registerDetachCallback)(DetachHandler handler, void* userData);
    int (*registerFingerReadCallback)(int deviceId, const HitRect* hitRect, int mode, FingerHandler handler,
                                      void* userData);
    int (*registerBlobReadCallback)(int deviceId, const HitRect* hitRect, int mode, BlobHandler handler,
                                    void* userData);
    int (*registerRawReadCallback)(int deviceId, int mode, RawHandler handler, void* userData);
    int (*unregisterFingerReadCallback)(int deviceId, const HitRect* hitRect, int mode, void* userData);
    int (*unregisterBlobReadCallback)(int deviceId, const HitRect* hitRect, int mode, void* userData);
    int (*unregisterRawReadCallback)(int deviceId, int mode, void* userData);
    int (*moveRegisteredFingerReadCallback)(int deviceId, const HitRect* oldRect, int mode,
                                            const HitRect* newRect, void* userData);
    int (*moveRegisteredBlobReadCallback)(int deviceId, const HitRect* oldRect, int mode,
                                          const HitRect* newRect, void* userData);
    int (*registerFingerReadWindow)(int deviceId, int mode, void* window, int bufferDepth);
    int (*registerBlobReadWindow)(int deviceId, int mode, void* window, int bufferDepth);
    int (*registerRawReadWindow)(int deviceId, int mode, void* window, int bufferDepth);
    int (*unregisterFingerReadWindow)(void* window);
    int (*unregisterBlobReadWindow)(void* window);
};

// The exported names, in binding order: the start and stop functions first, then the table's.
constexpr int kNameCount = 19;
extern const char* const kExportedNames[kNameCount];

// A loaded library as the loader sees it; destroying it releases the library.
class Library {
public:
    virtual ~Library() = default;
    // The address of an exported function, or null.
    virtual void* Resolve(const char* name) = 0;
};

// Opens the library; null when it is absent. The built-in opener always answers null.
using Opener = std::function<std::unique_ptr<Library>()>;
// An empty opener puts the built-in one back.
void SetOpener(Opener opener);

// Binds all 19 entry points; on false the state is that of an unloaded runtime.
bool Load();
// Releases the library if held and puts every default back.
void Unload();
// Loads and starts the runtime: kDriverMissing when it cannot be bound, else the runtime's answer.
int Initialize(int apiVersion);
// Stops the runtime if it is bound and unloads it; harmless when nothing is loaded.
void Quit();

bool IsLoaded();
const EntryPoints& Entries();
// The table every unbound entry point falls back to.
const EntryPoints& Defaults();

} // namespace finger_runtime
