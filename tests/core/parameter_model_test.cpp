// The shared parameter model: notification, blocking, observers in other threads, liveness, clones,
// comparisons, error texts and the diagnostic print.
#include "core/parameter_enum_target.h"
#include "core/parameter_types.h"

#include "support/test_support.h"
#include "support/thread_test_support.h"

#include <gtest/gtest.h>

#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <atomic>
#include <cmath>
#include <memory>
#include <sstream>
#include <vector>

namespace {

using test_support::drain;
using test_support::here;
using test_support::Worker;

// A parameter of a kind outside 0..7, for the print and comparison edge cases.
class OddParameter : public Parameter {
public:
    // Number 9 is no known kind. The class overrides nothing but Clone(), so its other virtual
    // operations run the defaults of Parameter.
    OddParameter() : Parameter(static_cast<ParameterType::Enum>(9), 3, "Odd::X") {}
    Parameter* Clone() const override { return new OddParameter(); }
};

} // namespace

TEST(ParameterModel, KindNumbers)
{
    // Pins the numbers themselves, so reordering the enumeration or inserting a kind in the middle
    // fails here.
    EXPECT_EQ(ParameterType::ParameterInt, 0);
    EXPECT_EQ(ParameterType::ParameterFloat, 1);
    EXPECT_EQ(ParameterType::ParameterBool, 2);
    EXPECT_EQ(ParameterType::ParameterEnum, 3);
    EXPECT_EQ(ParameterType::ParameterString, 4);
    EXPECT_EQ(ParameterType::ParameterColor, 5);
    EXPECT_EQ(ParameterType::ParameterCoord2i, 6);
    EXPECT_EQ(ParameterType::ParameterCoord2f, 7);
    int i = 0;
    float f = 0;
    ParameterInt pi(&i, 1, "T::I", 0, 10, 1);
    // The short constructor leaves ranges and initial value to their defaults.
    ParameterFloat pf(&f, 2, "T::F");
    EXPECT_EQ(pi.GetType(), ParameterType::ParameterInt);
    EXPECT_EQ(pf.GetType(), ParameterType::ParameterFloat);
    EXPECT_EQ(pi.GetId(), 1);
    EXPECT_EQ(pi.GetName(), "T::I");
}

TEST(ParameterModel, SameValueNotifiesOnceAndBackAgainTwice)
{
    int target = 0;
    ParameterInt p(&target, 0, "T::I", 0, 100, 3);
    int untyped = 0, typed = 0;
    std::vector<int> order;
    // Both observers check the pointer they get and append to one vector, which shows the order of
    // the two lists as well as the counts.
    p.GetCallbacks().Add(here(), [&](Parameter* q) {
        EXPECT_EQ(q, &p);
        ++untyped;
        order.push_back(1);
    });
    p.GetTypedCallbacks().Add(here(), [&](ParameterInt* q) {
        EXPECT_EQ(q, &p);
        ++typed;
        order.push_back(2);
    });
    p.SetValue(5);
    p.SetValue(5);
    EXPECT_EQ(untyped, 1);
    EXPECT_EQ(typed, 1);
    EXPECT_EQ(order, (std::vector<int>{1, 2})); // untyped list first
    // Returning to the initial 3 is a change, because the comparison is with the last reported
    // value, 5. The next three calls move to 1, 2 and 1, each different from the one before, which
    // brings the count to 5.
    p.SetValue(3);
    EXPECT_EQ(untyped, 2);
    p.SetValue(1);
    p.SetValue(2);
    p.SetValue(1);
    EXPECT_EQ(untyped, 5);
}

TEST(ParameterModel, BlockedChangesAreReportedOnlyByTheNextNotification)
{
    int target = 0;
    ParameterInt p(&target, 0, "T::I", 0, 100, 3);
    int calls = 0;
    p.GetCallbacks().Add(here(), [&](Parameter*) { ++calls; });
    p.BlockCallbacks(true);
    EXPECT_TRUE(p.IsBlocked());
    p.SetValue(5);
    EXPECT_EQ(calls, 0);
    // A blocked change leaves the last reported value at 3. That difference is what lets the later
    // NotifyChanged() report the 5.
    EXPECT_EQ(p.GetValueOnChange(), 3);
    p.BlockCallbacks(false);
    EXPECT_EQ(calls, 0); // unblocking replays nothing
    p.NotifyChanged();
    EXPECT_EQ(calls, 1);

    p.BlockCallbacks(true);
    p.SetValue(7);
    // The last reported value is 5 from the step above. The 7 in between leaves no trace, so
    // NotifyChanged() compares 5 with 5 and stays silent.
    p.SetValue(5);
    p.BlockCallbacks(false);
    p.NotifyChanged();
    EXPECT_EQ(calls, 1); // 5 -> 7 -> 5 while blocked: nothing to report
}

TEST(ParameterModel, TypedListBlockedFlagAppliesThroughProcess)
{
    float target = 0;
    ParameterFloat p(&target, 0, "T::F");
    int untyped = 0, typed = 0;
    p.GetCallbacks().Add(here(), [&](Parameter*) { ++untyped; });
    p.GetTypedCallbacks().Add(here(), [&](ParameterFloat*) { ++typed; });
    // This flag belongs to the typed list, not to the parameter as BlockCallbacks() does, so the
    // untyped list still runs for the same change.
    p.GetTypedCallbacks().SetBlocked(true);
    p.SetValue(0.5f);
    EXPECT_EQ(untyped, 1);
    EXPECT_EQ(typed, 0);
}

TEST(ParameterModel, NaNNeverNotifies)
{
    float target = 0;
    ParameterFloat p(&target, 0, "T::F", 0, 1, 0.5f);
    int calls = 0;
    p.GetCallbacks().Add(here(), [&](Parameter*) { ++calls; });
    // NaN is unequal to everything, so a plain inequality test would notify here. Instead nobody
    // is called and the last reported value stays at 0.5, against which the following 0.25 counts
    // as an ordinary change.
    p.SetValue(std::nanf(""));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(p.GetValueOnChange(), 0.5f);
    p.SetValue(0.25f);
    EXPECT_EQ(calls, 1);
}

TEST(ParameterModel, TargetChangesOnlyOnUpdateTargetVar)
{
    int target = 99;
    // The initial value replaces the owner's 99 at once; later values wait for UpdateTargetVar().
    ParameterInt p(&target, 0, "T::I", 0, 10, 4);
    EXPECT_EQ(target, 4); // written at construction, without notification
    EXPECT_FALSE(p.Changed());
    p.SetValue(6);
    EXPECT_EQ(target, 4);
    EXPECT_TRUE(p.Changed());
    EXPECT_TRUE(p.UpdateTargetVar());
    EXPECT_EQ(target, 6);
    EXPECT_FALSE(p.UpdateTargetVar());
}

TEST(ParameterModel, ResetOnChangeComparesWithTheTarget)
{
    int target = 0;
    ParameterInt p(&target, 0, "T::I", 0, 10, 0);
    int calls = 0;
    p.GetCallbacks().Add(here(), [&](Parameter*) { ++calls; });
    target = 2; // the owner wrote its variable
    // Sets the last reported value from the target and leaves the parameter's own value alone.
    // This makes a write by the owner visible to the next notification.
    p.ResetOnChange();
    EXPECT_EQ(p.GetValueOnChange(), 2);
    EXPECT_EQ(p.GetValue(), 0);
    p.NotifyChanged(); // value 0 differs from 2
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(p.GetValueOnChange(), 0);
}

TEST(ParameterModel, ObserverInAnotherThreadRunsThereLaterInPostingOrder)
{
    Worker w;
    int target = 0;
    ParameterInt p(&target, 0, "T::I", 0, 1000, 0);
    QMutex m;
    std::vector<int> seen;
    std::atomic<int> wrongThread{0};
    // Keeps the first posted call waiting until the test has looked at the empty vector; the calls
    // behind it wait in the queue.
    QMutex gate;
    // The observer takes the gate first and m second. It must not hold m while it waits, because
    // the test locks m with the gate still closed.
    p.GetTypedCallbacks().Add(&w.thread, [&](ParameterInt* q) {
        QMutexLocker g(&gate);
        if (QThread::currentThread() != &w.thread)
            ++wrongThread;
        QMutexLocker l(&m);
        // The value is read when the call runs, not when it was posted. The gate opens after the
        // loop, so each of the 100 calls finds 100 here.
        seen.push_back(q->GetValue());
    });
    std::atomic<int> sameThread{0};
    p.GetCallbacks().Add(here(), [&](Parameter*) { ++sameThread; });
    gate.lock();
    // Starts at 1 because the parameter holds 0; each pass is therefore a change and posts exactly
    // one call.
    for (int v = 1; v <= 100; ++v) {
        p.SetValue(v);
        EXPECT_EQ(sameThread.load(), v); // direct: before SetValue returns
    }
    {
        QMutexLocker l(&m);
        EXPECT_TRUE(seen.empty()); // posted: not yet
    }
    gate.unlock();
    // The condition locks m anew on each try and releases it again, so the worker can append in
    // between. Waiting for all 100 also keeps the locals alive until the last observer has used
    // them.
    ASSERT_TRUE(test_support::wait_until([&] {
        QMutexLocker l(&m);
        return seen.size() == 100;
    }));
    EXPECT_EQ(wrongThread.load(), 0);
    // The posted calls carry the pointer; every one reads the value current when it runs (monotonic).
    for (std::size_t i = 1; i < seen.size(); ++i)
        EXPECT_LE(seen[i - 1], seen[i]);
}

TEST(ParameterModel, PostedCallsArriveInPostingOrderAcrossParameters)
{
    Worker w;
    int t1 = 0, t2 = 0;
    ParameterInt a(&t1, 1, "T::A", 0, 100, 0);
    ParameterInt b(&t2, 2, "T::B", 0, 100, 0);
    QMutex m;
    std::vector<int> ids;
    auto record = [&](Parameter* p) {
        QMutexLocker l(&m);
        ids.push_back(p->GetId());
    };
    // The two parameters have separate lists but the same receiving thread, so their calls share
    // one event queue. That queue, not the lists, gives the order across parameters.
    a.GetCallbacks().Add(&w.thread, record);
    b.GetCallbacks().Add(&w.thread, record);
    for (int v = 1; v <= 20; ++v) {
        a.SetValue(v);
        b.SetValue(v);
    }
    drain(&w.thread);
    QMutexLocker l(&m);
    // 20 rounds with two changes each. Posting alternates between the parameters, so even
    // positions must hold id 1 and odd ones id 2.
    ASSERT_EQ(ids.size(), 40u);
    for (std::size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(ids[i], i % 2 == 0 ? 1 : 2);
}

TEST(ParameterModel, ConnectionBlocksAndDisconnectsTypedObserver)
{
    int target = 0;
    ParameterInt p(&target, 0, "T::I", 0, 100, 0);
    int calls = 0;
    CallbackConnection<Callbacks<ParameterInt*>> c(
        p.GetTypedCallbacks().Add(here(), [&](ParameterInt*) { ++calls; }), &p.GetTypedCallbacks());
    // Suspends this one registration. The change to 1 is lost to it and not replayed by Unblock(),
    // so the first call comes with the change to 2.
    c.Block();
    p.SetValue(1);
    EXPECT_EQ(calls, 0);
    c.Unblock();
    p.SetValue(2);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(c.Disconnect());
    p.SetValue(3);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(c.IsExpired());
    // A second Disconnect() finds the registration gone and reports false instead of failing.
    EXPECT_FALSE(c.Disconnect());

    CallbackConnection<Callbacks<ParameterInt*>> d(p.GetTypedCallbacks().Add(here(), [&](ParameterInt*) {}),
                                                   &p.GetTypedCallbacks());
    // Removes registrations without going through their connections; the connection still has to
    // notice that its own has expired.
    p.RemoveAllCallbacks();
    EXPECT_TRUE(d.IsExpired());
}

TEST(ParameterModel, ConnectionOutlivesItsParameter)
{
    auto* target = new float(0);
    auto* p = new ParameterFloat(target, 0, "T::F");
    CallbackConnection<Callbacks<ParameterFloat*>> c(
        p->GetTypedCallbacks().Add(here(), [](ParameterFloat*) {}), &p->GetTypedCallbacks());
    // Takes both lists with it, while the connection still holds the address of the typed one.
    // From here on the connection must find out that it has expired without looking into that
    // list.
    delete p;
    delete target;
    EXPECT_TRUE(c.IsExpired());
    // Has no effect on an expired connection.
    c.Block();
    EXPECT_FALSE(c.Disconnect()); // never touches the dead list
}

TEST(ParameterModel, ParameterDestroyedBeforePostedNotificationIsNotTouched)
{
    Worker w;
    std::atomic<int> ran{0};
    QMutex gate;
    // Must be locked before the holding call is posted; otherwise the worker could finish that
    // call at once and run the notifications before the delete.
    gate.lock();
    // Hold the worker so that the notifications queue up behind this call.
    exec_in_thread(
        &w.thread, [&] { QMutexLocker g(&gate); }, false, "");
    int target = 0;
    auto* p = new ParameterInt(&target, 0, "T::I", 0, 10, 0);
    // The additions are chosen so that a call that runs leaves a mark: id 0 plus 1 gives 1, and
    // the typed observer would add 5. A sum of 0 therefore means that none of them ran.
    p->GetCallbacks().Add(&w.thread, [&](Parameter* q) { ran += q->GetId() + 1; });
    p->GetTypedCallbacks().Add(&w.thread, [&](ParameterInt* q) { ran += q->GetValue(); });
    p->AddCallback(
        &w.thread, [&](Parameter* q) { ran += q->GetId() + 1; }, true); // a posted first call
    p->SetValue(5);
    delete p; // before any of the posted calls runs (ASan reports a use of freed memory otherwise)
    // Opened only after the delete, so the worker meets the queued calls when the parameter no
    // longer exists.
    gate.unlock();
    drain(&w.thread);
    EXPECT_EQ(ran.load(), 0);
    // Destruction does not write the pending 5 to the target.
    EXPECT_EQ(target, 0);

    // A live parameter's posted calls do run.
    int t2 = 0;
    ParameterInt live(&t2, 0, "T::L", 0, 10, 0);
    // Cross-check for the zero above: the same kind of observer adds 4 here, so the worker does
    // deliver calls for a parameter that still exists.
    live.GetTypedCallbacks().Add(&w.thread, [&](ParameterInt* q) { ran += q->GetValue(); });
    live.SetValue(4);
    drain(&w.thread);
    EXPECT_EQ(ran.load(), 4);
}

TEST(ParameterModel, ParameterDestroyedByItsOwnDirectObserver)
{
    int target = 0;
    // On the heap because its observer deletes it. After SetValue() the pointer must be neither
    // used nor deleted again.
    auto* p = new ParameterInt(&target, 0, "T::I", 0, 10, 0);
    int later = 0;
    // Registered first, so it runs before the second observer of this list and before the typed
    // list. Neither may be reached once the parameter is gone; each would raise the counter.
    p->GetCallbacks().Add(here(), [](Parameter* q) { delete q; });
    p->GetCallbacks().Add(here(), [&](Parameter*) { ++later; });
    p->GetTypedCallbacks().Add(here(), [&](ParameterInt*) { ++later; });
    p->SetValue(3); // the pass stops: nothing of the dead parameter is touched
    EXPECT_EQ(later, 0);
}

TEST(ParameterModel, GenericCloneHasNoObserversAndSharesTheTarget)
{
    int target = 0;
    ParameterInt p(&target, 4, "T::I", 0, 10, 3);
    int sourceCalls = 0;
    p.GetCallbacks().Add(here(), [&](Parameter*) { ++sourceCalls; });
    // Blocking first pulls the source's states apart: value 7, last reported value 3, target 3.
    // The checks below can then tell which of them the clone took over.
    p.BlockCallbacks(true);
    p.SetValue(7);
    std::unique_ptr<Parameter> c(p.Clone());
    auto* ci = dynamic_cast<ParameterInt*>(c.get());
    ASSERT_NE(ci, nullptr);
    EXPECT_EQ(ci->GetId(), 4);
    EXPECT_EQ(ci->GetName(), "T::I");
    EXPECT_EQ(ci->GetValue(), 7);
    EXPECT_EQ(ci->GetValueOnChange(), 7); // not the source's 3
    EXPECT_FALSE(ci->IsBlocked());
    EXPECT_EQ(target, 3); // not written by Clone
    EXPECT_EQ(ci->GetTargetVar(), &target);
    int cloneCalls = 0;
    ci->GetCallbacks().Add(here(), [&](Parameter*) { ++cloneCalls; });
    // Unblocked so that a source count of zero shows separate lists rather than a block still in
    // force.
    p.BlockCallbacks(false);
    ci->SetValue(8);
    EXPECT_EQ(cloneCalls, 1);
    EXPECT_EQ(sourceCalls, 0);
    // Writes 8 through the pointer shared with the source, so the variable has to outlive both.
    EXPECT_TRUE(ci->UpdateTargetVar());
    EXPECT_EQ(target, 8);
}

TEST(ParameterModel, IsEqualToByKind)
{
    int ti = 0, tj = 0;
    float tf = 0;
    bool tb = false;
    ParameterInt i1(&ti, 0, "T::I", 0, 10, 1);
    ParameterFloat f1(&tf, 0, "T::F", 0, 10, 1);
    ParameterBool b1(&tb, 0, "T::B", true);
    EXPECT_FALSE(i1.IsEqualTo(&f1)); // kinds differ, even with equal numbers
    EXPECT_FALSE(b1.IsEqualTo(&i1));
    // Value range 0..10, control range 0..1, step 1: 2 and 3 both on step 0.
    ParameterInt a(&ti, 0, "T::A", 0, 10, 2);
    ParameterInt b(&tj, 0, "T::B", 0, 10, 3);
    // Maps 0..10 onto 0..1, so 2 and 3 lie at 0.2 and 0.3 and both round to step 0. IsEqualTo()
    // compares these steps for int parameters, while HasSameValueAs() still tells 2 from 3.
    a.SetControlRange(0, 1);
    b.SetControlRange(0, 1);
    EXPECT_TRUE(a.IsEqualTo(&b));
    EXPECT_FALSE(a.HasSameValueAs(&b));
    // 7 and 8 on the same stepped control value.
    ParameterInt c(&ti, 0, "T::C", 0, 10, 7);
    ParameterInt d(&tj, 0, "T::D", 0, 10, 8);
    // 7 and 8 lie at 0.7 and 0.8, and both round up to step 1.
    c.SetControlRange(0, 1);
    d.SetControlRange(0, 1);
    EXPECT_TRUE(c.IsEqualTo(&d));
    EXPECT_FALSE(i1.IsEqualTo(nullptr));
    OddParameter odd;
    OddParameter odd2;
    // Both have the same kind, id and name, yet an unknown kind has no comparison and gives false.
    EXPECT_FALSE(odd.IsEqualTo(&odd2));
}

TEST(ParameterModel, DefaultOperationsThrowWithTheirTexts)
{
    OddParameter p;
    // Returns the message of the exception, or a fixed text when nothing was thrown, so a missing
    // exception shows up as a readable mismatch. Other exception types pass through and fail the
    // test.
    auto text = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const std::runtime_error& e) {
            return std::string(e.what());
        }
        return std::string("no exception");
    };
    EXPECT_EQ(text([&] { p.Changed(); }), "Parameter::Changed() should be overriden by a derived class!");
    EXPECT_EQ(text([&] { p.UpdateTargetVar(); }),
              "Parameter::UpdateTargetVar() should be overriden by a derived class!");
    // The parameter is its own argument because the default throws whatever it is given.
    EXPECT_EQ(text([&] { p.CopyValueFrom(&p); }),
              "Parameter::CopyValueFrom() should be overriden by a derived class!");
    EXPECT_EQ(text([&] { p.ResetOnChange(); }),
              "Parameter::ResetOnChange() should be overriden by a derived class!");
    EXPECT_EQ(text([&] { p.SetValueFrom(&p); }),
              "Parameter::SetValueFrom() should be overriden by a derived class!");
    EXPECT_EQ(text([&] { p.HasSameValueAs(&p); }),
              "Parameter::HasSameValueAs() should be overriden by a derived class!");
    EXPECT_EQ(text([&] { p.ValueToString(); }),
              "Parameter::ValueToString() should be overriden by a derived class!");
    EXPECT_EQ(text([&] { p.ValueFromString("1"); }),
              "Parameter::ValueFromString() should be overriden by a derived class!");
    // Root NotifyChanged: no value test; BlockCallbacks on the untyped list.
    int calls = 0;
    p.GetCallbacks().Add(here(), [&](Parameter*) { ++calls; });
    // The root version has no value to compare, so two calls in a row notify twice. For kinds with
    // a value the second one would be silent.
    p.NotifyChanged();
    p.NotifyChanged();
    EXPECT_EQ(calls, 2);
    p.BlockCallbacks(true);
    p.NotifyChanged();
    EXPECT_EQ(calls, 2);

    // A plain ParameterEnum has a value but no target. Operations that need the bound enumeration
    // or the variable throw, while those on the value work.
    ParameterEnum e(0, "T::E", 1);
    // Clone() throws before delete receives a pointer, so nothing has to be freed.
    EXPECT_EQ(text([&] { delete e.Clone(); }),
              "ParameterEnum::Clone() should be overriden by a derived class!");
    EXPECT_EQ(text([&] { e.Changed(); }), "ParameterEnum::Changed() should be overriden by a derived class!");
    EXPECT_EQ(text([&] { e.UpdateTargetVar(); }),
              "ParameterEnum::UpdateTargetVar() should be overriden by a derived class!");
    EXPECT_EQ(text([&] { e.ResetOnChange(); }),
              "Parameter_Impl::ResetOnChange() should be overriden by a derived class!");
    EXPECT_EQ(text([&] { e.IsEnum(typeid(int)); }),
              "ParameterEnum::IsEnum(e) should be overriden by a derived class!");
    EXPECT_TRUE(e.ValueFromString("4")); // its value operations work
    EXPECT_EQ(e.GetValue(), 4);
    EXPECT_EQ(e.ValueToString(), "4");
}

TEST(ParameterModel, PrintHeaderAndPrefixes)
{
    OddParameter odd;
    std::ostringstream os;
    odd.Print(os);
    // An unknown kind prints the header with a marker for the type and no value part.
    EXPECT_EQ(os.str(), "id:3 name:Odd::X type:!!!UNKNOWN_TYPE!!!");

    bool visible = true;
    ParameterBool b(&visible, 1, "LayerParameterIds::VISIBLE", true);
    std::ostringstream ob;
    print_parameter_values(ob, b);
    EXPECT_EQ(ob.str(), "id:1 name:LayerParameterIds::VISIBLE type:BOOL val:1 target_var:1");

    std::string name;
    ParameterString s(&name, 5, "LayerParameterIds::NAME", "Layer 1");
    std::ostringstream oss;
    oss << s;
    EXPECT_EQ(oss.str().rfind("id:5 name:LayerParameterIds::NAME type:STRING val:Layer 1", 0), 0u);

    float t = 0.25f;
    ParameterFloat f(&t, 2, "T::F", 0, 100, 0, 1, 0.5f);
    // Construction wrote 0.5 here; setting 0.25 again makes target and value differ while
    // printing.
    t = 0.25f;
    std::ostringstream of;
    of << f;
    const std::string text = of.str();
    EXPECT_EQ(text.rfind("id:2 name:T::F type:FLOAT val:0.5", 0), 0u) << text;
    // The float line is checked in fragments. In val_in the value is mapped back to the control
    // range: 0.5 of 0..1 is 50 of 0..100.
    EXPECT_NE(text.find("RangeMap:in[0..100]->out[0..1]"), std::string::npos) << text;
    EXPECT_NE(text.find("val_in:50"), std::string::npos) << text;
    EXPECT_NE(text.find("mValueOnChange:0.5"), std::string::npos) << text;

    // Printing has to work without a target, too.
    ParameterEnum e(7, "T::E", 2);
    std::ostringstream oe;
    oe << e;
    EXPECT_EQ(oe.str().rfind("id:7 name:T::E type:ENUM val:2", 0), 0u);

    ColorA<unsigned char> col;
    ParameterColor c(&col, 8, "T::C", ColorA<unsigned char>(0, 0, 255, 255));
    std::ostringstream oc;
    oc << c;
    // The constructor filled the default colour as well, so value and target print alike, red
    // channel first.
    EXPECT_EQ(oc.str(), "id:8 name:T::C type:COLOR val:(255,  0,  0,255) target_var:(255,  0,  0,255)");

    Coord2d<float> pt;
    ParameterCoord2f pc(&pt, 9, "T::P", Coord2d<float>(0.5f, -3.25f));
    std::ostringstream op;
    op << pc;
    EXPECT_EQ(op.str(), "id:9 name:T::P type:COORD2F val:[0.5, -3.25] target_var:[0.5, -3.25]");
}

TEST(ParameterModel, ConcurrentNotifyAndSubscribe)
{
    Worker w;
    int target = 0;
    ParameterInt p(&target, 0, "T::I", 0, 1000000, 0);
    // Incremented in the worker. How many calls get posted depends on timing, so the number is not
    // checked.
    std::atomic<int> posted{0};
    std::atomic<bool> stop{false};
    // Adds and removes an observer in a loop while the main thread notifies, so the typed list is
    // changed and walked from two threads at once.
    QThread* subscriber = QThread::create([&] {
        while (!stop) {
            CallbackConnection<Callbacks<ParameterInt*>> c(
                p.GetTypedCallbacks().Add(&w.thread, [&](ParameterInt*) { ++posted; }),
                &p.GetTypedCallbacks());
            // Gives the main thread a chance to notify while the observer is registered.
            QThread::yieldCurrentThread();
            c.Disconnect();
        }
    });
    subscriber->start();
    for (int v = 1; v <= 5000; ++v)
        p.SetValue(v);
    // Must be set before the wait, or the loop would not end and the wait would not return.
    stop = true;
    subscriber->wait();
    // The thread object may be deleted only after its thread has finished.
    delete subscriber;
    // Calls posted before a disconnect may still be queued, and they refer to the local counter,
    // so they have to run before the test returns.
    drain(&w.thread);
    // Each pass of the loop disconnects what it added, so a registration left over means that an
    // addition or a removal went wrong under contention.
    EXPECT_EQ(p.GetTypedCallbacks().Size(), 0u);
}
