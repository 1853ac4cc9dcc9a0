// The vendor finger runtime is bound all or nothing; while it is not, every entry point answers
// "not running" and the device count is 0.
#include "input/finger_runtime.h"
#include "input/tablet_controller.h"

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace fr = finger_runtime;

namespace {

// What the fake library was asked to do, in order where order matters. initializeResult is the
// exception: a test sets it to choose what the fake start answers.
struct Calls {
    int initializeResult = 0;
    std::vector<int> initializeVersions;
    int quits = 0;
    int opens = 0;
    int releases = 0;
    std::vector<std::string> lookups;
};
// Global because the exports are plain function pointers made from captureless lambdas, which have
// no object to keep state in. Each test, and each pass of a loop that counts calls, resets it.
Calls gCalls;

// Takes a function pointer, not a lambda object; the unary plus at each use makes that conversion.
// The cast discards the signature, as a real symbol lookup does.
template <typename F> void* Address(F f)
{
    return reinterpret_cast<void*>(f);
}

// The library's side: every entry point answers success, the device count is 2.
std::map<std::string, void*> FullExports()
{
    using namespace fr;
    // Since the types are lost in the cast, each lambda must keep the signature that the matching
    // table entry is called with; a mismatch compiles and is undefined behaviour when called. The
    // keys must cover the names in kExportedNames, or binding fails as a whole.
    return {
        {"WacomMTInitialize", Address(+[](int v) {
             gCalls.initializeVersions.push_back(v);
             return gCalls.initializeResult;
         })},
        {"WacomMTQuit", Address(+[] { ++gCalls.quits; })},
        {"WacomMTGetAttachedDeviceIDs", Address(+[](int*, unsigned) { return 2; })},
        {"WacomMTGetDeviceCapabilities", Address(+[](int, DeviceCapabilities*) { return 0; })},
        {"WacomMTRegisterAttachCallback", Address(+[](AttachHandler, void*) { return 0; })},
        {"WacomMTRegisterDetachCallback", Address(+[](DetachHandler, void*) { return 0; })},
        {"WacomMTRegisterFingerReadCallback",
         Address(+[](int, const HitRect*, int, FingerHandler, void*) { return 0; })},
        {"WacomMTRegisterBlobReadCallback",
         Address(+[](int, const HitRect*, int, BlobHandler, void*) { return 0; })},
        {"WacomMTRegisterRawReadCallback", Address(+[](int, int, RawHandler, void*) { return 0; })},
        {"WacomMTUnRegisterFingerReadCallback", Address(+[](int, const HitRect*, int, void*) { return 0; })},
        {"WacomMTUnRegisterBlobReadCallback", Address(+[](int, const HitRect*, int, void*) { return 0; })},
        {"WacomMTUnRegisterRawReadCallback", Address(+[](int, int, void*) { return 0; })},
        {"WacomMTMoveRegisteredFingerReadCallback",
         Address(+[](int, const HitRect*, int, const HitRect*, void*) { return 0; })},
        {"WacomMTMoveRegisteredBlobReadCallback",
         Address(+[](int, const HitRect*, int, const HitRect*, void*) { return 0; })},
        {"WacomMTRegisterFingerReadHWND", Address(+[](int, int, void*, int) { return 0; })},
        {"WacomMTRegisterBlobReadHWND", Address(+[](int, int, void*, int) { return 0; })},
        {"WacomMTRegisterRawReadHWND", Address(+[](int, int, void*, int) { return 0; })},
        {"WacomMTUnRegisterFingerReadHWND", Address(+[](void*) { return 0; })},
        {"WacomMTUnRegisterBlobReadHWND", Address(+[](void*) { return 0; })},
    };
}

// Construction counts as opening and destruction as releasing, so the two counters show how long
// the runtime holds on to the library object.
class FakeLibrary : public fr::Library {
public:
    explicit FakeLibrary(std::map<std::string, void*> exports) : mExports(std::move(exports))
    {
        ++gCalls.opens;
    }
    ~FakeLibrary() override { ++gCalls.releases; }
    void* Resolve(const char* name) override
    {
        // Logged before the search, so a failed lookup is recorded too; the tests use this to see
        // where binding gave up.
        gCalls.lookups.push_back(name);
        auto it = mExports.find(name);
        return it == mExports.end() ? nullptr : it->second;
    }

private:
    std::map<std::string, void*> mExports;
};

// Calls every entry point of the table once.
const std::vector<std::pair<const char*, std::function<int(const fr::EntryPoints&)>>> kEveryEntry = {
    {"device capabilities", [](const fr::EntryPoints& e) { return e.getDeviceCapabilities(1, nullptr); }},
    {"attach", [](const fr::EntryPoints& e) { return e.registerAttachCallback(nullptr, nullptr); }},
    {"detach", [](const fr::EntryPoints& e) { return e.registerDetachCallback(nullptr, nullptr); }},
    {"finger",
     [](const fr::EntryPoints& e) { return e.registerFingerReadCallback(1, nullptr, 1, nullptr, nullptr); }},
    {"blob",
     [](const fr::EntryPoints& e) { return e.registerBlobReadCallback(1, nullptr, 1, nullptr, nullptr); }},
    {"raw", [](const fr::EntryPoints& e) { return e.registerRawReadCallback(1, 1, nullptr, nullptr); }},
    {"finger off",
     [](const fr::EntryPoints& e) { return e.unregisterFingerReadCallback(1, nullptr, 1, nullptr); }},
    {"blob off",
     [](const fr::EntryPoints& e) { return e.unregisterBlobReadCallback(1, nullptr, 1, nullptr); }},
    {"raw off", [](const fr::EntryPoints& e) { return e.unregisterRawReadCallback(1, 1, nullptr); }},
    {"move finger",
     [](const fr::EntryPoints& e) {
         return e.moveRegisteredFingerReadCallback(1, nullptr, 1, nullptr, nullptr);
     }},
    {"move blob",
     [](const fr::EntryPoints& e) {
         return e.moveRegisteredBlobReadCallback(1, nullptr, 1, nullptr, nullptr);
     }},
    {"finger window", [](const fr::EntryPoints& e) { return e.registerFingerReadWindow(1, 1, nullptr, 4); }},
    {"blob window", [](const fr::EntryPoints& e) { return e.registerBlobReadWindow(1, 1, nullptr, 4); }},
    {"raw window", [](const fr::EntryPoints& e) { return e.registerRawReadWindow(1, 1, nullptr, 4); }},
    {"finger window off", [](const fr::EntryPoints& e) { return e.unregisterFingerReadWindow(nullptr); }},
    {"blob window off", [](const fr::EntryPoints& e) { return e.unregisterBlobReadWindow(nullptr); }},
};

// The state expected before a start, after a failed bind and after Quit: not loaded, default
// table, and answers that match the defaults.
void ExpectAbsent()
{
    EXPECT_FALSE(fr::IsLoaded());
    // A byte comparison covers the whole table, so a pointer left over from a half-finished bind
    // shows up even if kEveryEntry does not call it.
    EXPECT_EQ(std::memcmp(&fr::Entries(), &fr::Defaults(), sizeof(fr::EntryPoints)), 0)
        << "every entry point is back at its default";
    int ids[4] = {};
    // Checked apart from the loop because this entry returns a count: its default answer is 0, not
    // kNotRunning. The buffer size is given in bytes.
    EXPECT_EQ(fr::Entries().getAttachedDeviceIds(ids, sizeof ids), 0);
    for (const auto& entry : kEveryEntry)
        EXPECT_EQ(entry.second(fr::Entries()), fr::kNotRunning) << entry.first;
}

class FingerRuntime : public ::testing::Test {
protected:
    // The runtime's state lives for the whole process, so every test starts with fresh counters
    // here and undoes its binding in TearDown.
    void SetUp() override { gCalls = Calls(); }
    void TearDown() override
    {
        // Quit comes first so that a library still held from this test is stopped and released
        // before the opener that made it is dropped.
        fr::Quit();
        fr::SetOpener({});
    }
    void Offer(std::map<std::string, void*> exports)
    {
        // The opener keeps its own copy of the exports and builds a new FakeLibrary at each call,
        // so a repeated open would show up in gCalls.opens.
        fr::SetOpener([exports] { return std::make_unique<FakeLibrary>(exports); });
    }
};

} // namespace

TEST_F(FingerRuntime, WithoutTheLibraryEveryEntryAnswersNotRunningAndQuitIsHarmless)
{
    ExpectAbsent();
    EXPECT_EQ(fr::Initialize(fr::kApiVersion), fr::kDriverMissing);
    ExpectAbsent();
    fr::Quit();
    fr::Quit();
    ExpectAbsent();
}

TEST_F(FingerRuntime, ALibraryLackingAnyNameIsReleasedAtOnceAndLeavesNoEntryBound)
{
    // Removes one name at a time, so a gap is tried at each position of the table, the start and
    // stop functions included.
    for (int missing = 0; missing < fr::kNameCount; ++missing) {
        const std::string name = fr::kExportedNames[missing];
        SCOPED_TRACE(name);
        // SetUp runs once per test, not per pass, so the counters are reset here to keep the exact
        // counts below valid.
        gCalls = Calls();
        std::map<std::string, void*> exports = FullExports();
        // Also proves that FullExports offers this name; otherwise the bind would fail for a
        // different reason than the one under test.
        ASSERT_EQ(exports.erase(name), 1u);
        Offer(exports);

        EXPECT_EQ(fr::Initialize(fr::kApiVersion), fr::kDriverMissing);
        EXPECT_EQ(gCalls.opens, 1);
        EXPECT_EQ(gCalls.releases, 1);
        // The start function must not run even when it was found itself: binding has to be
        // complete before the runtime is started.
        EXPECT_TRUE(gCalls.initializeVersions.empty());
        ExpectAbsent();
        // Both start and stop are looked up before either is tested; the table stops at the
        // first name not found.
        const size_t expectedLookups = missing == 0 ? 2 : missing + 1;
        // With index 0 or 1 missing there are 2 lookups; with index 5 missing there are 6, the
        // failed one included. The loop then checks that the names were asked for in table order.
        ASSERT_EQ(gCalls.lookups.size(), expectedLookups);
        for (size_t i = 0; i < expectedLookups; ++i)
            EXPECT_EQ(gCalls.lookups[i], fr::kExportedNames[i]);
        fr::Quit();
        // Nothing was bound, so Quit must not reach the library's stop function, although most
        // passes export it.
        EXPECT_EQ(gCalls.quits, 0);
    }
}

TEST_F(FingerRuntime, AWholeLibraryIsBoundUntilQuitWhichStopsItOnceAndReleasesIt)
{
    // Zero is success; 3 and -7 stand for failures of either sign, which must come back as they
    // are and not be turned into kDriverMissing.
    for (int answer : {0, 3, -7}) {
        SCOPED_TRACE(answer);
        gCalls = Calls();
        gCalls.initializeResult = answer;
        Offer(FullExports());

        EXPECT_EQ(fr::Initialize(fr::kApiVersion), answer) << "the runtime's answer, unchanged";
        // The literal pins the number handed to the library, so a change of kApiVersion fails
        // here.
        EXPECT_EQ(gCalls.initializeVersions, std::vector<int>{4});
        EXPECT_TRUE(fr::IsLoaded()) << "even a failed start keeps the library until Quit";
        EXPECT_EQ(gCalls.releases, 0);
        // The fake answers 2 whatever it is given, while the default answers 0, so this tells a
        // bound entry from an unbound one. The loop does the same with 0 against kNotRunning.
        EXPECT_EQ(fr::Entries().getAttachedDeviceIds(nullptr, 0), 2);
        for (const auto& entry : kEveryEntry)
            EXPECT_EQ(entry.second(fr::Entries()), 0) << entry.first;

        fr::Quit();
        EXPECT_EQ(gCalls.quits, 1);
        EXPECT_EQ(gCalls.releases, 1);
        ExpectAbsent();
        fr::Quit();
        EXPECT_EQ(gCalls.quits, 1) << "a second Quit has nothing to stop";
        EXPECT_EQ(gCalls.releases, 1);
    }
}

TEST_F(FingerRuntime, StartingTwiceBindsAgainFromTheSameLibrary)
{
    Offer(FullExports());
    EXPECT_EQ(fr::Initialize(fr::kApiVersion), fr::kSuccess);
    EXPECT_EQ(fr::Initialize(fr::kApiVersion), fr::kSuccess);
    EXPECT_EQ(gCalls.opens, 1);
    // The second start resolves the full set of names again, but on the library already open,
    // hence one open and twice the lookups.
    EXPECT_EQ(gCalls.lookups.size(), 2u * fr::kNameCount);
    // Starts are not counted: a single Quit releases the library after two of them.
    fr::Quit();
    EXPECT_EQ(gCalls.releases, 1);
    ExpectAbsent();
}

TEST_F(FingerRuntime, TheTabletControllerHoldsTheRuntimeForItsLifetime)
{
    Offer(FullExports());
    {
        TabletController controller(nullptr);
        EXPECT_EQ(gCalls.initializeVersions, std::vector<int>{fr::kApiVersion});
        EXPECT_TRUE(fr::IsLoaded());
        // The fake claims 2 devices but writes no ids and never fires the attach callback, so the
        // controller has nothing to list.
        EXPECT_TRUE(controller.GetDeviceIDs().empty());
    }
    // Leaving the block destroys the controller, and that alone stops and releases the runtime;
    // the Quit in TearDown comes later.
    EXPECT_EQ(gCalls.quits, 1);
    EXPECT_EQ(gCalls.releases, 1);
    ExpectAbsent();
}
