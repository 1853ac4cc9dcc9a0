// One walk through every parameter kind: made, set, written to and read from text, observed from the same
// thread and from another thread with a real event loop (the call arrives in that thread, later, in
// posting order), blocked, disconnected, and pushed into its target variable only on UpdateTargetVar.
#include "core/parameter_enum_target.h"
#include "core/parameter_types.h"

#include "support/test_support.h"
#include "support/thread_test_support.h"

#include <gtest/gtest.h>

#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace {

using test_support::drain;
using test_support::Worker;

namespace Choice {
// The fixed underlying type lets every int be cast to the enumeration, and the unscoped values
// turn into int by themselves, so A() and B() can return them where Value is int.
enum Enum : int { FIRST, SECOND, THIRD };
}

// Per kind: the target type, the value type, two distinct values and a text that does not parse.
template <class P> struct Kind;

template <> struct Kind<ParameterInt> {
    using Target = int;
    using Value = int;
    static std::unique_ptr<ParameterInt> Make(Target* t, int id, Value v)
    {
        return std::make_unique<ParameterInt>(t, id, "Kinds::INT", -100, 100, v);
    }
    static Value A() { return 3; }
    // Negative, so the sign has to survive the trip through text.
    static Value B() { return -42; }
    static const char* Bad() { return "abc"; }
    static Value AsValue(const Target& t) { return t; }
};

template <> struct Kind<ParameterFloat> {
    using Target = float;
    using Value = float;
    static std::unique_ptr<ParameterFloat> Make(Target* t, int id, Value v)
    {
        return std::make_unique<ParameterFloat>(t, id, "Kinds::FLOAT", 0, 100, 0, 1, v);
    }
    static Value A() { return 0.25f; }
    // 0.25 and 0.125 are exact in binary and short in decimal, so the value read back from text
    // equals the one written and can be compared with ==.
    static Value B() { return 0.125f; }
    static const char* Bad() { return "nan"; }
    static Value AsValue(const Target& t) { return t; }
};

template <> struct Kind<ParameterBool> {
    using Target = bool;
    using Value = bool;
    static std::unique_ptr<ParameterBool> Make(Target* t, int id, Value v)
    {
        return std::make_unique<ParameterBool>(t, id, "Kinds::BOOL", v);
    }
    static Value A() { return false; }
    static Value B() { return true; }
    // The text of a bool is a number, 0 or 1; the word is refused.
    static const char* Bad() { return "true"; }
    static Value AsValue(const Target& t) { return t; }
};

using ChoiceParameter = ParameterEnumTarget<Choice::Enum>;
// The parameter holds an int while its target is the enumeration, so AsValue() casts the target
// and both sides of a comparison are int.
template <> struct Kind<ChoiceParameter> {
    using Target = Choice::Enum;
    using Value = int;
    static std::unique_ptr<ChoiceParameter> Make(Target* t, int id, Value v)
    {
        return std::make_unique<ChoiceParameter>(t, id, "Kinds::ENUM", static_cast<Choice::Enum>(v));
    }
    static Value A() { return Choice::SECOND; }
    static Value B() { return Choice::THIRD; }
    // Choices are read as numbers, so even the name of a valid one fails.
    static const char* Bad() { return "THIRD"; }
    static Value AsValue(const Target& t) { return static_cast<int>(t); }
};

template <> struct Kind<ParameterString> {
    using Target = std::string;
    using Value = std::string;
    static std::unique_ptr<ParameterString> Make(Target* t, int id, Value v)
    {
        return std::make_unique<ParameterString>(t, id, "Kinds::STRING", v);
    }
    static Value A() { return "Layer 1"; }
    // Leading, trailing and doubled spaces would reveal trimming or splitting on the way through
    // text.
    static Value B() { return " two  words "; }
    static const char* Bad() { return nullptr; } // every text is a value
    static Value AsValue(const Target& t) { return t; }
};

template <> struct Kind<ParameterColor> {
    using Target = ColorA<unsigned char>;
    using Value = ColorA<unsigned char>;
    static std::unique_ptr<ParameterColor> Make(Target* t, int id, Value v)
    {
        return std::make_unique<ParameterColor>(t, id, "Kinds::COLOR", v);
    }
    // The constructor takes b, g, r, a, so this is b 10, g 20, r 30, a 40. Four different numbers
    // make a swapped channel visible.
    static Value A() { return Value(10, 20, 30, 40); }
    static Value B() { return Value(255, 0, 128, 255); }
    static const char* Bad() { return "(300,0,0,0)"; }
    static Value AsValue(const Target& t) { return t; }
};

template <> struct Kind<ParameterCoord2i> {
    using Target = Coord2d<int>;
    using Value = Coord2d<int>;
    static std::unique_ptr<ParameterCoord2i> Make(Target* t, int id, Value v)
    {
        return std::make_unique<ParameterCoord2i>(t, id, "Kinds::COORD2I", v);
    }
    static Value A() { return Value(1, 2); }
    static Value B() { return Value(-7, 9); }
    // A point needs two numbers.
    static const char* Bad() { return "7"; }
    static Value AsValue(const Target& t) { return t; }
};

template <> struct Kind<ParameterCoord2f> {
    using Target = Coord2d<float>;
    using Value = Coord2d<float>;
    static std::unique_ptr<ParameterCoord2f> Make(Target* t, int id, Value v)
    {
        return std::make_unique<ParameterCoord2f>(t, id, "Kinds::COORD2F", v);
    }
    static Value A() { return Value(0.5f, -3.25f); }
    // The text keeps six significant digits. 1234.5 and 1e-05 need fewer, so both come back
    // unchanged.
    static Value B() { return Value(1234.5f, 1e-05f); }
    static const char* Bad() { return "x 1"; }
    static Value AsValue(const Target& t) { return t; }
};

template <class P> class EachKind : public ::testing::Test {
};

// The typed list of ParameterEnumTarget<E> is that of ParameterEnum.
template <class P> struct TypedOf {
    using type = P;
};
template <> struct TypedOf<ChoiceParameter> {
    using type = ParameterEnum;
};

using AllKinds = ::testing::Types<ParameterInt, ParameterFloat, ParameterBool, ChoiceParameter,
                                  ParameterString, ParameterColor, ParameterCoord2i, ParameterCoord2f>;
// The primary Kind template is declared but not defined, so a type added to this list without its
// own Kind does not compile.
TYPED_TEST_SUITE(EachKind, AllKinds);

} // namespace

// The sections share p and build on its state: it goes from A to B, to A and B again for the
// worker, to A while blocked, and to B after the disconnect. Moving a section changes which
// SetValue calls are real changes, and with that the expected notifications.
TYPED_TEST(EachKind, FullLifeCycle)
{
    using P = TypeParam;
    using K = Kind<P>;
    using T = typename TypedOf<P>::type;
    QThread* here = QThread::currentThread();

    typename K::Target target{};
    auto p = K::Make(&target, 1, K::A());
    EXPECT_EQ(K::AsValue(target), K::A()); // written at construction
    EXPECT_FALSE(p->Changed());

    // Same thread: called before SetValue returns, untyped list first.
    std::vector<int> direct;
    // The observer belongs to the calling thread, so it runs inside SetValue. The numbers 1 and 2
    // record which list ran first.
    p->GetCallbacks().Add(here, [&](Parameter* q) {
        EXPECT_EQ(q, p.get());
        direct.push_back(1);
    });
    // The connection keeps what Add returned together with the list it came from; Disconnect needs
    // both. With kAnyThread the call is direct as well, here in this thread, so the vector needs
    // no lock.
    CallbackConnection<Callbacks<T*>> typed(p->GetTypedCallbacks().Add(kAnyThread,
                                                                       [&](T* q) {
                                                                           EXPECT_EQ(q, p.get());
                                                                           direct.push_back(2);
                                                                       }),
                                            &p->GetTypedCallbacks());
    p->SetValue(K::B());
    EXPECT_EQ(direct, (std::vector<int>{1, 2}));
    p->SetValue(K::B()); // unchanged: nothing
    EXPECT_EQ(direct.size(), 2u);

    // Target only on UpdateTargetVar.
    EXPECT_EQ(K::AsValue(target), K::A());
    // Changed() compares the value, now B, with the target, still A. UpdateTargetVar() returns
    // true when it had something to write, so the second call returns false.
    EXPECT_TRUE(p->Changed());
    EXPECT_TRUE(p->UpdateTargetVar());
    EXPECT_EQ(K::AsValue(target), K::B());
    EXPECT_FALSE(p->UpdateTargetVar());

    // Another thread with a real event loop: later, in that thread, in posting order.
    Worker w;
    typename K::Target target2{};
    // A second parameter with another id lets the order of calls across parameters be read from
    // the recorded ids.
    auto p2 = K::Make(&target2, 2, K::A());
    QMutex m;
    std::vector<int> ids;
    std::atomic<int> wrongThread{0};
    // Holds back the first posted call. Without it the worker could append an id before the
    // emptiness check below, and the result would depend on timing.
    QMutex gate;
    // The gate is taken before m. The test takes m while holding the gate, which cannot deadlock
    // because a waiting observer does not hold m yet. The lambda refers to locals, so its posted
    // calls must have run before those go out of scope.
    auto record = [&](T* q) {
        QMutexLocker g(&gate);
        if (QThread::currentThread() != &w.thread)
            ++wrongThread;
        QMutexLocker l(&m);
        ids.push_back(q->GetId());
    };
    p->GetTypedCallbacks().Add(&w.thread, record);
    p2->GetTypedCallbacks().Add(&w.thread, record);
    gate.lock();
    // p holds B and p2 holds A, so each of the four calls is a real change and posts once: ids 1,
    // 2, 1, 2. Repeating a current value would post nothing and break the expected list.
    p->SetValue(K::A());
    p2->SetValue(K::B());
    p->SetValue(K::B());
    p2->SetValue(K::A());
    {
        QMutexLocker l(&m);
        EXPECT_TRUE(ids.empty()); // not during SetValue
    }
    // Must precede the drain: the worker cannot get past its first posted call while the gate is
    // held.
    gate.unlock();
    drain(&w.thread);
    {
        QMutexLocker l(&m);
        EXPECT_EQ(ids, (std::vector<int>{1, 2, 1, 2}));
    }
    EXPECT_EQ(wrongThread.load(), 0);

    // Blocked: nothing; the change is reported by the first notification after the block.
    direct.clear();
    // B was the last value reported. The blocked SetValue stores A and leaves that record alone,
    // so NotifyChanged() later compares A with B and calls both observers.
    p->BlockCallbacks(true);
    p->SetValue(K::A());
    EXPECT_TRUE(direct.empty());
    p->BlockCallbacks(false);
    EXPECT_TRUE(direct.empty());
    p->NotifyChanged();
    EXPECT_EQ(direct, (std::vector<int>{1, 2}));

    // Disconnected: the typed observer is gone, the untyped one stays.
    EXPECT_TRUE(typed.Disconnect());
    EXPECT_TRUE(typed.IsExpired());
    direct.clear();
    // The worker's observer is still in the typed list, so this posts to it once more; the drain
    // below lets that call finish.
    p->SetValue(K::B());
    EXPECT_EQ(direct, (std::vector<int>{1}));

    // Text: round trip in a fresh parameter, and a text that does not parse changes nothing.
    drain(&w.thread);
    const std::string text = p->ValueToString();
    typename K::Target target3{};
    // Starts at A, so reading the text of B is a real change and gives exactly one call.
    auto r = K::Make(&target3, 3, K::A());
    int calls = 0;
    r->GetCallbacks().Add(here, [&](Parameter*) { ++calls; });
    EXPECT_TRUE(r->ValueFromString(text)) << text;
    EXPECT_EQ(r->GetValue(), K::B()) << text;
    EXPECT_TRUE(r->HasSameValueAs(p.get()));
    EXPECT_TRUE(r->IsEqualTo(p.get()));
    EXPECT_EQ(calls, 1);
    if (const char* bad = K::Bad()) {
        EXPECT_FALSE(r->ValueFromString(bad)) << bad;
        EXPECT_EQ(r->GetValue(), K::B());
        EXPECT_EQ(calls, 1);
    }
    // Reading text sets the value, not the target; UpdateTargetVar() was not called on this
    // parameter.
    EXPECT_EQ(K::AsValue(target3), K::A());

    // Clone: same target, no observers of its own (but the choice clone shares them).
    std::unique_ptr<Parameter> c(p->Clone());
    EXPECT_EQ(c->GetName(), p->GetName());
    EXPECT_TRUE(c->HasSameValueAs(p.get()));
}

TEST(EachKindNumbers, SteppedAndClamped)
{
    int ti = 0;
    ParameterInt i(&ti, 0, "Kinds::INT", 0, 10, 4);
    i.SetControlRange(0, 100);
    i.SetStep(25);
    // Value 4 of 0..10 lies at 40 of the control range 0..100. With step 25 that is 40 / 25 = 1.6
    // steps, rounded to 2, hence 50.
    EXPECT_EQ(i.GetValueOut(), 40);
    EXPECT_EQ(i.GetSteppedValueOut(), 50); // 1.6 steps -> 2
    // The argument is in value units, unlike that of SetValueOut: 11 is limited to the top of
    // 0..10. Taken as a control position it would give 1.1, stored as 1.
    i.SetValueOutClamped(11);
    EXPECT_EQ(i.GetValue(), 10);
    i.SetValueOut(35);
    EXPECT_EQ(i.GetValue(), 4); // 3.5 -> 4
    float tf = 0;
    ParameterFloat f(&tf, 0, "Kinds::FLOAT", 0, 10, 0, 1, 0.5f);
    f.SetStep(3);
    // For the float kind 0..10 is the control range and 0..1 the value range. 0.5 lies at 5, which
    // is 1.67 steps of 3, rounded to 2, hence 6.
    EXPECT_FLOAT_EQ(f.GetSteppedValueOut(), 6);
    f.SetValueOutClamped(-2);
    EXPECT_EQ(f.GetValue(), 0.0f);
    EXPECT_EQ(tf, 0.5f);
    f.UpdateTargetVar();
    EXPECT_EQ(tf, 0.0f);
}
