// Parameter registries.
#include "core/parameters.h"

#include "support/test_support.h"
#include "support/thread_test_support.h"

#include <gtest/gtest.h>

#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <atomic>
#include <set>

namespace {

using test_support::here;
using test_support::Worker;

namespace TestParameterIds {
// The numbers matter, because a placeholder's name ends in the id it was asked for: NAME is 4, POS
// 6, EXTRA 7. Holder registers neither EXTRA nor MISSING.
enum Enum { SIZE, OPACITY, VISIBLE, MODE, NAME, TINT, POS, EXTRA, MISSING = 12 };
}
using Ids = TestParameterIds::Enum;

namespace Mode {
// The generic enum interface works with int, so tests write 2 for C and read 0 for A.
enum Enum : int { A, B, C };
}

// A holder with its target variables and registry, as the owners of the system keep them.
struct Holder {
    // The parameters keep raw pointers to these variables. They are declared before the registry
    // so that they are destroyed after it. Their defaults are soon overwritten, as each
    // parameter's constructor writes its initial value to its target.
    int size = 0;
    float opacity = 0;
    bool visible = false;
    Mode::Enum mode = Mode::A;
    std::string name;
    ColorA<unsigned char> tint;
    Coord2d<float> pos;
    Parameters<Ids> params;

    // Passing false leaves out NAME, TINT and POS, which gives a registry of four for the tests of
    // absent ids and partial copies.
    explicit Holder(bool all = true)
    {
        // Insert takes ownership of the new parameter. The id is given twice, as the registry's
        // key and as the parameter's own id, and the two must agree for callbacks that identify a
        // parameter by GetId.
        params.Insert(TestParameterIds::SIZE,
                      new ParameterInt(&size, TestParameterIds::SIZE, "TestParameterIds::SIZE", 1, 100, 10));
        params.Insert(TestParameterIds::OPACITY,
                      new ParameterFloat(&opacity, TestParameterIds::OPACITY, "TestParameterIds::OPACITY", 0,
                                         100, 0, 1, 1));
        params.Insert(TestParameterIds::VISIBLE, new ParameterBool(&visible, TestParameterIds::VISIBLE,
                                                                   "TestParameterIds::VISIBLE", true));
        // ParameterEnumTarget writes to a variable of the real enum type, while GetEnum hands it
        // out through the int interface.
        params.Insert(TestParameterIds::MODE,
                      new ParameterEnumTarget<Mode::Enum>(&mode, TestParameterIds::MODE,
                                                          "TestParameterIds::MODE", Mode::A));
        if (all) {
            params.Insert(TestParameterIds::NAME, new ParameterString(&name, TestParameterIds::NAME,
                                                                      "TestParameterIds::NAME", "Layer 1"));
            params.Insert(TestParameterIds::TINT,
                          new ParameterColor(&tint, TestParameterIds::TINT, "TestParameterIds::TINT",
                                             ColorA<unsigned char>(1, 2, 3, 4)));
            params.Insert(TestParameterIds::POS,
                          new ParameterCoord2f(&pos, TestParameterIds::POS, "TestParameterIds::POS",
                                               Coord2d<float>(5, 6)));
        }
    }
};

} // namespace

TEST(Parameters, GettersReturnStoredParameters)
{
    Holder h;
    EXPECT_EQ(h.params.GetInt(TestParameterIds::SIZE)->GetValue(), 10);
    EXPECT_EQ(h.params.GetFloat(TestParameterIds::OPACITY)->GetValue(), 1.0f);
    EXPECT_TRUE(h.params.GetBool(TestParameterIds::VISIBLE)->GetValue());
    EXPECT_EQ(h.params.GetEnum(TestParameterIds::MODE)->GetValue(), 0);
    EXPECT_EQ(h.params.GetString(TestParameterIds::NAME)->GetValue(), "Layer 1");
    EXPECT_EQ(h.params.GetColor(TestParameterIds::TINT)->GetValue(), ColorA<unsigned char>(1, 2, 3, 4));
    EXPECT_EQ(h.params.GetCoord2f(TestParameterIds::POS)->GetValue(), Coord2d<float>(5, 6));
    EXPECT_EQ(h.params.Size(), 7u);
    EXPECT_EQ(h.params.GetMutex().GetName(), QStringLiteral("Parameters_mutex"));
    // Lookups that find the right kind create no placeholder.
    EXPECT_EQ(h.params.PlaceholderCount(), 0u);
}

TEST(Parameters, PlaceholdersForMissingIds)
{
    Holder h(false);
    // A lookup that fails still returns a usable object, so callers need no null check. Id 12 was
    // never inserted.
    ParameterFloat* f = h.params.GetFloat(TestParameterIds::MISSING);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetName(), "UNKNOWN_SAFETY_FLOAT::12");
    EXPECT_EQ(f->GetValue(), 0.0f);
    EXPECT_EQ(f->GetRangeMap().GetValueMin(), 0.0f);
    EXPECT_EQ(f->GetRangeMap().GetValueMax(), 1.0f);
    EXPECT_EQ(f->GetRangeMap().GetControlMax(), 1.0f);
    // The placeholder has a target variable of its own, so reading or updating it needs no special
    // case.
    EXPECT_EQ(*f->GetTargetVar(), 0.0f);
    ParameterFloat* f2 = h.params.GetFloat(TestParameterIds::MISSING);
    EXPECT_NE(f, f2); // a new one each time
    // The registry owns the placeholder but does not file it under the id, so Contains and Size
    // are unaffected.
    EXPECT_FALSE(h.params.Contains(TestParameterIds::MISSING));
    EXPECT_EQ(h.params.Size(), 4u);

    // Holder(false) did not insert NAME, so its id 4 shows up in the placeholder's name.
    ParameterInt* i = h.params.GetInt(TestParameterIds::NAME);
    EXPECT_EQ(i->GetName(), "UNKNOWN_SAFETY_INT::4");
    EXPECT_EQ(i->GetRangeMap().GetValueMax(), 1.0f);
    EXPECT_EQ(h.params.GetBool(TestParameterIds::POS)->GetName(), "UNKNOWN_SAFETY_BOOL::6");
    EXPECT_FALSE(h.params.GetBool(TestParameterIds::POS)->GetValue());
    ParameterEnum* e = h.params.GetEnum(TestParameterIds::EXTRA);
    EXPECT_EQ(e->GetName(), "UNKNOWN_SAFETY_ENUM::7");
    EXPECT_EQ(e->GetType(), ParameterType::ParameterEnum);
    EXPECT_EQ(e->GetValue(), 0);
    EXPECT_FALSE(e->Changed()); // answers every operation: its target holds 0
    EXPECT_FALSE(e->UpdateTargetVar());
    // The clone is not inspected; the point is that Clone works on a placeholder too. The caller
    // owns the result.
    std::unique_ptr<Parameter> ec(e->Clone());
    EXPECT_EQ(h.params.GetString(TestParameterIds::NAME)->GetName(), "UNKNOWN_SAFETY_STRING::4");
    EXPECT_EQ(h.params.GetString(TestParameterIds::NAME)->GetValue(), "");
    // The colour and coordinate placeholders carry the STRING prefix as well, and these checks pin
    // that down.
    EXPECT_EQ(h.params.GetColor(TestParameterIds::TINT)->GetName().rfind("UNKNOWN_SAFETY_STRING::", 0), 0u);
    EXPECT_EQ(h.params.GetColor(TestParameterIds::TINT)->GetValue(), ColorA<unsigned char>());
    EXPECT_EQ(h.params.GetCoord2f(TestParameterIds::POS)->GetName(), "UNKNOWN_SAFETY_STRING::6");
    EXPECT_EQ(h.params.GetCoord2f(TestParameterIds::POS)->GetValue(), Coord2d<float>(0, 0));

    // Changes to a placeholder reach nothing else.
    f->SetValue(0.5f);
    // Returns true because the placeholder's own target changes from 0 to 0.5. f is still valid
    // after the many lookups since.
    EXPECT_TRUE(f->UpdateTargetVar());
    EXPECT_EQ(h.opacity, 1.0f);
    // The test makes twelve lookups that fail, so the bound of 10 leaves a little room.
    EXPECT_GE(h.params.PlaceholderCount(), 10u); // owned by the registry, freed with it (LSan)
}

TEST(Parameters, WrongKindGivesPlaceholderAndWarning)
{
    Holder h;
    // Standard error is captured around this one lookup, so the text checked below comes from it
    // alone.
    testing::internal::CaptureStderr();
    ParameterFloat* f = h.params.GetFloat(TestParameterIds::SIZE); // stored as int
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(f->GetName(), "UNKNOWN_SAFETY_FLOAT::0");
    // rfind with position 0 can match only at the start, so a result of 0 means the text begins
    // with the prefix.
    EXPECT_EQ(err.rfind("WARNING: ", 0), 0u) << err;
    EXPECT_NE(err.find("TestParameterIds::SIZE"), std::string::npos) << err;
    EXPECT_EQ(h.params.GetEnum(TestParameterIds::VISIBLE)->GetName(), "UNKNOWN_SAFETY_ENUM::2");
}

TEST(Parameters, InsertOverAnIdDestroysTheReplacedParameter)
{
    Parameters<Ids> params;
    int a = 0, b = 0;
    auto* first = new ParameterInt(&a, 0, "TestParameterIds::SIZE", 0, 10, 1);
    // The token expires when the parameter is destroyed, which lets the test see the deletion
    // without touching first, a dangling pointer by then.
    std::weak_ptr<void> firstAlive = first->GetAliveToken();
    params.Insert(TestParameterIds::SIZE, first);
    // Deleting the old entry before storing the new one would here destroy the very object being
    // inserted, so the same pointer has to be recognised.
    params.Insert(TestParameterIds::SIZE, first); // the same pointer: kept
    EXPECT_FALSE(firstAlive.expired());
    params.Insert(TestParameterIds::SIZE, new ParameterInt(&b, 0, "TestParameterIds::SIZE", 0, 10, 2));
    EXPECT_TRUE(firstAlive.expired());
    EXPECT_EQ(params.GetInt(TestParameterIds::SIZE)->GetValue(), 2);
    EXPECT_EQ(a, 1); // the target of a destroyed parameter is left alone
}

TEST(Parameters, UpdateTargetVarsPushesAllValues)
{
    Holder h;
    // The setters change the parameters but not the targets: size still reads 10 and name "Layer
    // 1" until UpdateTargetVars runs.
    h.params.GetInt(TestParameterIds::SIZE)->SetValue(42);
    h.params.GetFloat(TestParameterIds::OPACITY)->SetValue(0.5f);
    h.params.GetBool(TestParameterIds::VISIBLE)->SetValue(false);
    h.params.GetEnum(TestParameterIds::MODE)->SetValue(2);
    h.params.GetString(TestParameterIds::NAME)->SetValue("Sky");
    h.params.GetColor(TestParameterIds::TINT)->SetValue(ColorA<unsigned char>(9, 9, 9, 9));
    h.params.GetCoord2f(TestParameterIds::POS)->SetValue(Coord2d<float>(-1, 1));
    EXPECT_EQ(h.size, 10);
    EXPECT_EQ(h.name, "Layer 1");
    EXPECT_TRUE(h.params.UpdateTargetVars());
    EXPECT_EQ(h.size, 42);
    EXPECT_EQ(h.opacity, 0.5f);
    EXPECT_FALSE(h.visible);
    EXPECT_EQ(h.mode, Mode::C);
    EXPECT_EQ(h.name, "Sky");
    EXPECT_EQ(h.tint, ColorA<unsigned char>(9, 9, 9, 9));
    EXPECT_EQ(h.pos, Coord2d<float>(-1, 1));
    // The targets now match the values, so a second pass has nothing to write and returns false.
    EXPECT_FALSE(h.params.UpdateTargetVars());
}

TEST(Parameters, CopyFromIntoEmptyRegistryClonesWithoutObservers)
{
    Holder source;
    int sourceCalls = 0;
    // The last argument is false, so registering makes no first calls and sourceCalls stays 0
    // unless a change reaches the source.
    source.params.AddCallback(
        here(), [&](Parameter*) { ++sourceCalls; }, false);
    // The clones will point at the variables in source. The registry is declared after it and so
    // is destroyed before it.
    Parameters<Ids> copy;
    copy.CopyFrom(source.params);
    EXPECT_EQ(copy.Size(), 7u);
    for (auto& entry : copy.GetParameters()) {
        EXPECT_EQ(entry.second->GetCallbacks().Size(), 0u) << entry.second->GetName();
        EXPECT_NE(entry.second, source.params.Get(static_cast<Ids>(entry.first)));
    }
    // If the clones had kept the source's callbacks, these two setters would raise sourceCalls.
    copy.GetInt(TestParameterIds::SIZE)->SetValue(77);
    copy.GetEnum(TestParameterIds::MODE)->SetValue(1);
    EXPECT_EQ(sourceCalls, 0);
    copy.UpdateTargetVars(); // the clones share the source's target variables
    EXPECT_EQ(source.size, 77);
    EXPECT_EQ(source.mode, Mode::B);
}

TEST(Parameters, CopyFromSameIdsChangesValuesAndRangesAndNotifiesOnce)
{
    Holder a;
    // b starts with four of a's seven ids and gains EXTRA, which a lacks. One copy thus meets ids
    // on both sides, ids only in the source and an id only in the receiver.
    Holder b(false);
    b.params.Insert(TestParameterIds::EXTRA,
                    new ParameterInt(&b.size, TestParameterIds::EXTRA, "TestParameterIds::EXTRA", 0, 5, 3));
    a.params.GetInt(TestParameterIds::SIZE)->SetValue(50);
    // The opacity value stays the same, so this shows that ranges travel with the copy as well.
    a.params.GetFloat(TestParameterIds::OPACITY)->SetControlRange(0, 10);
    // A multiset keeps repeats, so a second notification for one id would raise its count to 2; a
    // plain set would hide it.
    std::multiset<int> notified;
    b.params.AddCallback(
        here(), [&](Parameter* p) { notified.insert(p->GetId()); }, false);
    b.params.CopyFrom(a.params);
    EXPECT_EQ(b.params.GetInt(TestParameterIds::SIZE)->GetValue(), 50);
    EXPECT_EQ(b.params.GetFloat(TestParameterIds::OPACITY)->GetRangeMap().GetControlMax(), 10.0f);
    EXPECT_EQ(notified.count(TestParameterIds::SIZE), 1u);
    EXPECT_EQ(notified.count(TestParameterIds::VISIBLE), 0u);           // unchanged value
    EXPECT_EQ(b.params.GetInt(TestParameterIds::EXTRA)->GetValue(), 3); // only in b: stays
    EXPECT_TRUE(b.params.Contains(TestParameterIds::NAME));             // only in a: cloned in
    // The five ids b had, plus NAME, TINT and POS cloned from a, make 8.
    EXPECT_EQ(b.params.Size(), 8u);
}

TEST(Parameters, CopyValuesFromCopiesSharedIdsAndClamps)
{
    Holder a(false);
    Holder b;
    // SetValue does not clamp, so b really holds 500. The limit is applied by the receiver, whose
    // range 1..100 turns it into 100.
    b.params.GetInt(TestParameterIds::SIZE)->SetValue(500); // outside a's 1..100
    b.params.GetBool(TestParameterIds::VISIBLE)->SetValue(false);
    a.params.CopyValuesFrom(b.params);
    EXPECT_EQ(a.params.GetInt(TestParameterIds::SIZE)->GetValue(), 100);
    EXPECT_FALSE(a.params.GetBool(TestParameterIds::VISIBLE)->GetValue());
    EXPECT_EQ(a.params.Size(), 4u); // nothing added

    Holder c(false);
    // Now the source is the smaller side: it has SIZE alone, and the receiver's other parameters
    // must keep their values.
    Parameters<Ids> partial;
    int s = 0;
    partial.Insert(TestParameterIds::SIZE, new ParameterInt(&s, 0, "TestParameterIds::SIZE", 1, 100, 33));
    c.params.CopyValuesFrom(partial);
    EXPECT_EQ(c.params.GetInt(TestParameterIds::SIZE)->GetValue(), 33);
    EXPECT_TRUE(c.params.GetBool(TestParameterIds::VISIBLE)->GetValue());
}

TEST(Parameters, CopyingInOppositeDirectionsConcurrentlyFinishes)
{
    Holder a;
    Holder b;
    // Both threads spin until this is set, so that their loops overlap instead of one finishing
    // before the other starts.
    std::atomic<bool> go{false};
    // This thread copies from b to a while the other copies from a to b. If each copy locked its
    // own registry first and then the other, the two could wait for each other forever.
    QThread* t1 = QThread::create([&] {
        while (!go)
            QThread::yieldCurrentThread();
        for (int i = 0; i < 300; ++i)
            a.params.CopyValuesFrom(b.params);
    });
    QThread* t2 = QThread::create([&] {
        while (!go)
            QThread::yieldCurrentThread();
        for (int i = 0; i < 300; ++i)
            b.params.CopyFrom(a.params);
    });
    t1->start();
    t2->start();
    go = true;
    // The time limit turns a deadlock into a failed check instead of a test run that hangs.
    EXPECT_TRUE(t1->wait(60000));
    EXPECT_TRUE(t2->wait(60000));
    delete t1;
    delete t2;
}

TEST(Parameters, AddCallbackRegistersOnAllParameters)
{
    Holder h;
    // A blocked parameter must be skipped by the first calls too, which leaves 6 of the 7.
    h.params.GetBool(TestParameterIds::VISIBLE)->BlockCallbacks(true);
    std::multiset<int> seen;
    // With true as the last argument the callback runs once per parameter during registration. The
    // receiver is the current thread, so seen can be read straight afterwards without waiting or
    // locking.
    h.params.AddCallback(
        here(), [&](Parameter* p) { seen.insert(p->GetId()); }, true);
    EXPECT_EQ(seen.size(), 6u); // every parameter once, but the blocked one
    EXPECT_EQ(seen.count(TestParameterIds::VISIBLE), 0u);
    seen.clear();
    h.params.GetString(TestParameterIds::NAME)->SetValue("x");
    h.params.GetCoord2f(TestParameterIds::POS)->SetValue(Coord2d<float>(0, 0));
    // Each setter gives exactly one call, so one registration reaches the individual parameters
    // without duplicates.
    EXPECT_EQ(seen, (std::multiset<int>{TestParameterIds::NAME, TestParameterIds::POS}));
}

TEST(Parameters, AddCallbackForAnotherThreadPostsTheFirstCalls)
{
    // Declared before the registry, so the receiving thread's object is still there when the
    // registry is destroyed.
    Worker w;
    Holder h;
    QMutex m;
    std::multiset<int> seen;
    std::atomic<int> wrongThread{0};
    h.params.AddCallback(
        &w.thread,
        [&](Parameter* p) {
            // The check runs inside the callback, since only there is it known which thread
            // executes it. The counter is atomic because the test thread reads it.
            if (QThread::currentThread() != &w.thread)
                ++wrongThread;
            // seen is filled on the worker thread and polled on this one, so both sides take the
            // lock.
            QMutexLocker l(&m);
            seen.insert(p->GetId());
        },
        true);
    // The first calls are posted to the worker, not run during AddCallback, so they have to be
    // waited for. None is blocked here, hence 7.
    ASSERT_TRUE(test_support::wait_until([&] {
        QMutexLocker l(&m);
        return seen.size() == 7u;
    }));
    // A later change is posted in the same way and brings the total to 8.
    h.params.GetInt(TestParameterIds::SIZE)->SetValue(3);
    ASSERT_TRUE(test_support::wait_until([&] {
        QMutexLocker l(&m);
        return seen.size() == 8u;
    }));
    EXPECT_EQ(wrongThread.load(), 0);
}

TEST(Parameters, ClearThenCopyFromHoldsFreshClones)
{
    Holder a;
    Holder b;
    // With the registry emptied, CopyFrom finds no id to update and has to clone each of the
    // seven.
    b.params.Clear();
    EXPECT_EQ(b.params.Size(), 0u);
    b.params.CopyFrom(a.params);
    EXPECT_EQ(b.params.Size(), 7u);
    EXPECT_NE(b.params.Get(TestParameterIds::SIZE), a.params.Get(TestParameterIds::SIZE));
    // TakeAll passes ownership to the caller. The parameters must be deleted here or they would
    // leak.
    auto taken = b.params.TakeAll();
    EXPECT_EQ(taken.size(), 7u);
    for (auto& e : taken)
        delete e.second;
}

TEST(Parameters, ForEachAndPrint)
{
    Holder h;
    int n = 0;
    h.params.ForEach([&](Ids id, Parameter* p) {
        ++n;
        // The key agrees with the parameter's own id because Holder passes the same id to both.
        EXPECT_EQ(int(id), p->GetId());
        std::ostringstream os;
        print_parameter_values(os, *p);
        // Only the start of the line is compared, as what follows "type:" depends on the kind of
        // parameter.
        EXPECT_EQ(os.str().rfind("id:" + std::to_string(int(id)) + " name:" + p->GetName() + " type:", 0),
                  0u);
    });
    EXPECT_EQ(n, 7);
}

TEST(Parameters, SnapshotCopyNeverWritesTargets)
{
    Holder source;
    Parameters<Ids> snapshot;
    snapshot.CopyFrom(source.params);
    // The clones still point at the source's variables. Without this mark UpdateTargetVars would
    // write 99 into source.size; with it the call writes nothing, warns and returns false.
    snapshot.SetSnapshot(true);
    snapshot.GetInt(TestParameterIds::SIZE)->SetValue(99);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(snapshot.UpdateTargetVars());
    EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("WARNING: ", 0), 0u);
    EXPECT_EQ(source.size, 10);
}
