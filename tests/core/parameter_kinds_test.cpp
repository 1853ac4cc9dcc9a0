// Flag, choice, text, colour and point parameters, and enumeration-bound choices.
#include "core/parameter_enum_target.h"
#include "core/parameter_types.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <memory>
#include <sstream>

namespace {
// Observers registered with the current thread are called before SetValue returns, so these tests
// can check counts at once, without an event loop.
QThread* here()
{
    return QThread::currentThread();
}

namespace BlendMode {
// The fixed underlying type gives values outside the list, such as the 99 used below, a defined
// conversion.
enum Enum : int { NORMAL, ADDITIVE, SUBTRACTIVE };
}
namespace OtherMode {
// Without a fixed underlying type this enumeration holds just 0 and 1, so tests must keep to those
// two numbers.
enum Enum { A, B };
}

// Registers an observer that counts calls on the heap. The caller owns the returned int, while the
// observer keeps a bare pointer to it, so the parameter must not notify once the int has been
// freed.
template <class P> int* counter(P& p)
{
    auto* n = new int(0);
    // The pointer is captured by value because the local variable is gone when the observer runs.
    p.GetCallbacks().Add(here(), [n](Parameter*) { ++*n; });
    return n;
}
} // namespace

TEST(ParameterBool, TextFormsAndNotification)
{
    bool target = false;
    // Construction writes the initial value through the pointer, replacing the false set above.
    ParameterBool p(&target, 0, "T::B", true);
    EXPECT_TRUE(target);
    EXPECT_EQ(p.ValueToString(), "1");
    std::unique_ptr<int> calls(counter(p));
    EXPECT_TRUE(p.ValueFromString("1")); // already true: no notification
    EXPECT_EQ(*calls, 0);
    EXPECT_TRUE(p.ValueFromString("0"));
    EXPECT_FALSE(p.GetValue());
    EXPECT_EQ(p.ValueToString(), "0");
    // Leading blanks are skipped, "-0" counts as zero, and text after the number is ignored, as in
    // "1x". The value goes true, false, true, false, true, which makes the four calls checked
    // below.
    EXPECT_TRUE(p.ValueFromString(" 1"));
    EXPECT_TRUE(p.ValueFromString("-0"));
    EXPECT_FALSE(p.GetValue());
    EXPECT_TRUE(p.ValueFromString("1x"));
    EXPECT_TRUE(p.GetValue());
    EXPECT_EQ(*calls, 4);
    // Numbers other than 0 and 1, words and empty text are refused. A refused text leaves the
    // value as it was and notifies nobody.
    for (const char* bad : {"2", "-1", "true", "false", ""}) {
        EXPECT_FALSE(p.ValueFromString(bad)) << bad;
        EXPECT_TRUE(p.GetValue());
    }
    EXPECT_EQ(*calls, 4);
    EXPECT_TRUE(target); // constructor value; never written since
    p.SetValue(false);
    // The value is now false while the target still holds the true from construction, so there is
    // something to write once.
    EXPECT_TRUE(p.Changed());
    EXPECT_TRUE(p.UpdateTargetVar());
    EXPECT_FALSE(target);
    EXPECT_FALSE(p.UpdateTargetVar());
}

TEST(ParameterBool, CloneAndSetValueFrom)
{
    bool t1 = false, t2 = false;
    ParameterBool a(&t1, 1, "T::A", true);
    ParameterBool b(&t2, 2, "T::B", false);
    std::unique_ptr<int> calls(counter(a));
    // A change taken from another parameter notifies like SetValue: true becomes false, one call.
    a.SetValueFrom(&b);
    EXPECT_FALSE(a.GetValue());
    EXPECT_EQ(*calls, 1);
    b.SetValue(true);
    a.CopyValueFrom(&b);
    EXPECT_TRUE(a.GetValue());
    EXPECT_TRUE(a.HasSameValueAs(&b));
    std::unique_ptr<Parameter> c(a.Clone());
    // The source has one observer here, so an empty list shows that registrations are not carried
    // over.
    EXPECT_EQ(c->GetCallbacks().Size(), 0u);
    EXPECT_TRUE(c->IsEqualTo(&a));
}

TEST(ParameterString, WholeTextRoundTrip)
{
    std::string target = "old";
    ParameterString p(&target, 5, "LayerParameterIds::NAME", "Layer 1");
    EXPECT_EQ(target, "Layer 1");
    std::unique_ptr<int> calls(counter(p));
    // The text is taken whole, blanks included; nothing is trimmed and no first word is cut out.
    EXPECT_TRUE(p.ValueFromString("  two words  "));
    EXPECT_EQ(p.GetValue(), "  two words  ");
    EXPECT_EQ(p.ValueToString(), "  two words  ");
    // Empty text is a value for this kind, not a failure, and counts as a change.
    EXPECT_TRUE(p.ValueFromString(""));
    EXPECT_EQ(p.GetValue(), "");
    EXPECT_TRUE(p.ValueFromString("A"));
    EXPECT_TRUE(p.ValueFromString("a")); // case matters
    // Four changes so far: the padded text, the empty one, "A" and "a".
    EXPECT_EQ(*calls, 4);
    EXPECT_TRUE(p.ValueFromString("a"));
    EXPECT_EQ(*calls, 4);
    EXPECT_EQ(target, "Layer 1");
    p.UpdateTargetVar();
    // The target skips the values in between and goes straight from "Layer 1" to the current one.
    EXPECT_EQ(target, "a");
}

TEST(ParameterColor, TextForms)
{
    ColorA<unsigned char> target;
    const ColorA<unsigned char> red(0, 0, 255, 255); // b, g, r, a
    ParameterColor p(&target, 0, "T::C", red);
    EXPECT_EQ(target, red);
    // Text order is r, g, b, a although the constructor takes b first. Each channel is padded to
    // three places.
    EXPECT_EQ(p.ValueToString(), "(255,  0,  0,255)");
    // Fixed width: four channels of three places, three commas and two parentheses make 12 + 3 + 2
    // = 17.
    EXPECT_EQ(p.ValueToString().size(), 17u);
    p.SetValue(ColorA<unsigned char>());
    EXPECT_EQ(p.ValueToString(), "(  0,  0,  0,  0)");

    // Stored as b 3, g 77, r 200, a 128 and written as "(200, 77,  3,128)". The blanks from the
    // padding have to be accepted when read back.
    p.SetValue(ColorA<unsigned char>(3, 77, 200, 128));
    const std::string text = p.ValueToString();
    ColorA<unsigned char> t2;
    ParameterColor q(&t2, 0, "T::Q", ColorA<unsigned char>());
    EXPECT_TRUE(q.ValueFromString(text));
    EXPECT_EQ(q.GetValue(), p.GetValue());

    // The closing parenthesis is not required. The first number goes to r, the last to a.
    EXPECT_TRUE(q.ValueFromString("(1,2,3,4"));
    EXPECT_EQ(q.GetValue().r, 1);
    EXPECT_EQ(q.GetValue().g, 2);
    EXPECT_EQ(q.GetValue().b, 3);
    EXPECT_EQ(q.GetValue().a, 4);
    const ColorA<unsigned char> kept = q.GetValue();
    // Registered after the successful reads, so the count starts at zero and stays there unless a
    // refused text notifies.
    std::unique_ptr<int> calls(counter(q));
    // Refused: no opening parenthesis, fewer than four channels, a channel that is no number, and
    // channels outside 0..255, including one too large for an int. A failure in the last channel
    // must not leave the first three stored, so the whole colour is compared.
    for (const char* bad : {"1,2,3,4", "(1,2,3)", "", "(a,2,3,4)", "(256,0,0,0)", "(0,0,0,-1)", "(0,999,0,0)",
                            "(1,2,3,4000000000000)"}) {
        EXPECT_FALSE(q.ValueFromString(bad)) << bad;
        EXPECT_EQ(q.GetValue(), kept) << bad;
    }
    EXPECT_EQ(*calls, 0);
    // Text before the parenthesis, blanks around a number, stray characters up to the next comma
    // and the tail are skipped. That leaves r 10, g 20, b 30, a 40, which the constructor takes as
    // 30, 20, 10, 40.
    EXPECT_TRUE(q.ValueFromString("junk ( 10 , 20 x, 30,40) tail"));
    EXPECT_EQ(q.GetValue(), ColorA<unsigned char>(30, 20, 10, 40));
    EXPECT_EQ(*calls, 1);
}

TEST(ParameterColor, ChangedComparesAllChannels)
{
    ColorA<unsigned char> target;
    ParameterColor p(&target, 0, "T::C", ColorA<unsigned char>(1, 2, 3, 4));
    EXPECT_FALSE(p.Changed());
    // Only alpha differs, so a comparison limited to b, g and r would miss the change.
    target.a = 5;
    EXPECT_TRUE(p.Changed());
    EXPECT_TRUE(p.UpdateTargetVar());
    EXPECT_EQ(target.a, 4);
}

TEST(ParameterCoord2f, ConstructionNotificationAndText)
{
    Coord2d<float> target(9, 9);
    ParameterCoord2f p(&target, 0, "CoronaFieldsParameterIds::FIELD_POS", Coord2d<float>(1, 2));
    EXPECT_EQ(target, Coord2d<float>(1, 2));
    // The initial point counts as already reported, which is why setting it again below is silent.
    EXPECT_EQ(p.GetValueOnChange(), Coord2d<float>(1, 2));
    std::vector<int> order;
    p.GetCallbacks().Add(here(), [&](Parameter*) { order.push_back(1); });
    p.GetTypedCallbacks().Add(here(), [&](ParameterCoord2f*) { order.push_back(2); });
    p.SetValue(Coord2d<float>(1, 2));
    EXPECT_TRUE(order.empty());
    p.SetValue(Coord2d<float>(1, 3)); // y alone
    EXPECT_EQ(order, (std::vector<int>{1, 2}));

    struct Case {
        Coord2d<float> v;
        const char* text;
    };
    // Numbers are written with six significant digits: 1234567 becomes 1.23457e+06, 100000 just
    // fits and stays plain, and 1000000 switches to an exponent.
    for (const Case& c : {Case{{1, 2}, "[1, 2]"}, Case{{0.5f, -3.25f}, "[0.5, -3.25]"},
                          Case{{1234567, 0.00001f}, "[1.23457e+06, 1e-05]"},
                          Case{{0.1f, 100000}, "[0.1, 100000]"}, Case{{1000000, 0}, "[1e+06, 0]"}}) {
        p.SetValue(c.v);
        EXPECT_EQ(p.ValueToString(), c.text);
    }
    order.clear();
    // Two bare numbers separated by white space are accepted besides the bracketed form; what
    // follows the second number is ignored.
    EXPECT_TRUE(p.ValueFromString("3 4"));
    EXPECT_EQ(p.GetValue(), Coord2d<float>(3, 4));
    EXPECT_TRUE(p.ValueFromString("  3\t4 more"));
    EXPECT_EQ(order.size(), 2u);                    // the second read held the same point
    EXPECT_TRUE(p.ValueFromString("[0.5, -3.25]")); // the written form is accepted back too
    EXPECT_EQ(p.GetValue(), Coord2d<float>(0.5f, -3.25f));
    // Both numbers must be present. With an opening bracket a comma is needed between them, so "[1
    // 2]" fails although "1 2" would pass. NaN is refused too.
    for (const char* bad : {"3", "x 1", "", "[1 2]", "[1,", "nan 1"}) {
        EXPECT_FALSE(p.ValueFromString(bad)) << bad;
        EXPECT_EQ(p.GetValue(), Coord2d<float>(0.5f, -3.25f));
    }
}

TEST(ParameterCoord2f, BlockedAndClone)
{
    Coord2d<float> target;
    ParameterCoord2f p(&target, 0, "T::P", Coord2d<float>(3, 4));
    // Overwrites the (3, 4) written at construction, so a clone that wrote to the shared target
    // would be noticed below.
    target = Coord2d<float>(1, 1);
    int calls = 0;
    p.GetCallbacks().Add(here(), [&](Parameter*) { ++calls; });
    p.BlockCallbacks(true);
    p.SetValue(Coord2d<float>(5, 6));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(p.GetValueOnChange(), Coord2d<float>(3, 4));
    p.BlockCallbacks(false);
    // The value already is (5, 6), yet this notifies: the comparison is with the last reported
    // point, (3, 4), not with the current value.
    p.SetValue(Coord2d<float>(5, 6));
    EXPECT_EQ(calls, 1);

    std::unique_ptr<Parameter> c(p.Clone());
    auto* cp = dynamic_cast<ParameterCoord2f*>(c.get());
    // Stops the test on a wrong type before the pointer is used.
    ASSERT_NE(cp, nullptr);
    EXPECT_EQ(cp->GetValue(), Coord2d<float>(5, 6));
    EXPECT_EQ(target, Coord2d<float>(1, 1));
    // The clone has no share in the source's observers, so the count stays at 1.
    cp->SetValue(Coord2d<float>(7, 7));
    EXPECT_EQ(calls, 1);
    Coord2d<float> t2;
    ParameterCoord2f a(&t2, 0, "T::A", Coord2d<float>(1, 2));
    // Both parameters use the same target. The comparisons below look at the held values, which
    // differ in y alone.
    ParameterCoord2f b(&t2, 0, "T::B", Coord2d<float>(1, 2.5f));
    EXPECT_FALSE(a.HasSameValueAs(&b));
    EXPECT_FALSE(a.IsEqualTo(&b));
    b.SetValue(Coord2d<float>(1, 2));
    EXPECT_TRUE(a.HasSameValueAs(&b));
    EXPECT_TRUE(a.IsEqualTo(&b));
}

TEST(ParameterCoord2i, Basics)
{
    Coord2d<int> target(5, 5);
    ParameterCoord2i p(&target, 0, "T::P", Coord2d<int>(1, -2));
    EXPECT_EQ(target, Coord2d<int>(1, -2));
    EXPECT_EQ(p.ValueToString(), "[1, -2]");
    EXPECT_TRUE(p.ValueFromString("3 4"));
    EXPECT_EQ(p.GetValue(), Coord2d<int>(3, 4));
    EXPECT_TRUE(p.ValueFromString("[7, 8]"));
    EXPECT_EQ(p.GetValue(), Coord2d<int>(7, 8));
    EXPECT_FALSE(p.ValueFromString("7"));
    Coord2d<int> t2;
    ParameterCoord2i q(&t2, 0, "T::Q", Coord2d<int>(7, 8));
    // Name and target differ, so equality rests on kind and value.
    EXPECT_TRUE(p.IsEqualTo(&q));
    std::ostringstream os;
    os << p;
    // Value and target are printed separately. The target still shows the point from construction
    // because UpdateTargetVar() was not called.
    EXPECT_EQ(os.str(), "id:0 name:T::P type:COORD2I val:[7, 8] target_var:[1, -2]");
}

TEST(ParameterEnumTarget, BindingAndText)
{
    BlendMode::Enum target = BlendMode::SUBTRACTIVE;
    ParameterEnumTarget<BlendMode::Enum> p(&target, 4, "LayerParameterIds::BLENDING_MODE", BlendMode::NORMAL);
    EXPECT_EQ(target, BlendMode::NORMAL);
    EXPECT_FALSE(p.Changed());
    EXPECT_EQ(p.GetType(), ParameterType::ParameterEnum);
    int calls = 0;
    // The typed list belongs to ParameterEnum, so observers get the base pointer whatever
    // enumeration is bound.
    p.GetTypedCallbacks().Add(here(), [&](ParameterEnum* e) {
        EXPECT_EQ(e, &p);
        ++calls;
    });
    EXPECT_TRUE(p.ValueFromString("2"));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(target, BlendMode::NORMAL);
    EXPECT_TRUE(p.Changed());
    EXPECT_TRUE(p.UpdateTargetVar());
    EXPECT_EQ(target, BlendMode::SUBTRACTIVE);
    EXPECT_FALSE(p.UpdateTargetVar());
    target = BlendMode::ADDITIVE; // the owner writes its variable
    // Changed() reads the target each time, so a write by the owner counts as a difference.
    // UpdateTargetVar() then restores the parameter's own value instead of adopting the owner's.
    EXPECT_TRUE(p.Changed());
    EXPECT_TRUE(p.UpdateTargetVar());
    EXPECT_EQ(target, BlendMode::SUBTRACTIVE); // written back

    EXPECT_TRUE(p.ValueFromString("-5"));
    EXPECT_EQ(p.GetValue(), -5);
    // The fraction is dropped, not rounded: 3.9 gives 3.
    EXPECT_TRUE(p.ValueFromString("3.9"));
    EXPECT_EQ(p.GetValue(), 3);
    // One more than the largest 32-bit int. It is refused rather than wrapped, and the 3 stays.
    EXPECT_FALSE(p.ValueFromString("2147483648"));
    EXPECT_FALSE(p.ValueFromString(""));
    EXPECT_EQ(p.GetValue(), 3);
    EXPECT_TRUE(p.ValueFromString("99")); // outside the enumeration: stored and written unchanged
    p.UpdateTargetVar();
    EXPECT_EQ(static_cast<int>(target), 99);
    EXPECT_EQ(p.ValueToString(), "99");

    EXPECT_TRUE(p.IsEnum(typeid(BlendMode::Enum)));
    EXPECT_FALSE(p.IsEnum(typeid(OtherMode::Enum)));
    // The exact enumeration type has to match; its underlying int does not count.
    EXPECT_FALSE(p.IsEnum(typeid(int)));

    std::ostringstream os;
    os << p;
    // rfind with position 0 matches only at the start, so this fixes the beginning of the line and
    // leaves the rest open.
    EXPECT_EQ(os.str().rfind("id:4 name:LayerParameterIds::BLENDING_MODE type:ENUM val:99", 0), 0u);
    EXPECT_NE(os.str().find("*mpTargetVar:99"), std::string::npos);
}

TEST(ParameterEnumTarget, ResetOnChange)
{
    OtherMode::Enum target = OtherMode::A;
    ParameterEnumTarget<OtherMode::Enum> p(&target, 0, "T::E", OtherMode::A);
    int calls = 0;
    p.GetCallbacks().Add(here(), [&](Parameter*) { ++calls; });
    target = OtherMode::B;
    // The last reported value is taken from the target, here 1. SetValue(1) then matches it and is
    // silent, though the value moves from 0 to 1; going back to 0 is reported.
    p.ResetOnChange();
    p.SetValue(1);
    EXPECT_EQ(calls, 0);
    p.SetValue(0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(p.GetValueOnChange(), 0);
}

TEST(ParameterEnumTarget, CloneSharesRegistrationsTargetAndLastValue)
{
    BlendMode::Enum target = BlendMode::NORMAL;
    // On the heap because the source is deleted while its clone is still in use.
    auto* p = new ParameterEnumTarget<BlendMode::Enum>(&target, 4, "T::E", BlendMode::NORMAL);
    int calls = 0;
    p->GetTypedCallbacks().Add(here(), [&](ParameterEnum*) { ++calls; });
    p->BlockCallbacks(true);
    p->SetValue(1); // mValueOnChange stays 0
    std::unique_ptr<Parameter> c(p->Clone());
    auto* e = dynamic_cast<ParameterEnumTarget<BlendMode::Enum>*>(c.get());
    ASSERT_NE(e, nullptr);
    // The block is not copied, but the last reported value is: 0 against the current 1.
    // NotifyChanged() on the clone therefore has a change to report.
    EXPECT_FALSE(e->IsBlocked());
    EXPECT_EQ(e->GetValue(), 1);
    EXPECT_EQ(e->GetValueOnChange(), 0);
    EXPECT_EQ(e->GetTypedCallbacks().GetMutex().GetName(), QStringLiteral("Callbacks_mutex"));
    e->NotifyChanged(); // runs the source's registration
    EXPECT_EQ(calls, 1);
    // Second call of the shared observer; the first came from NotifyChanged() and the third
    // follows once the source is gone.
    e->SetValue(2);
    EXPECT_TRUE(e->UpdateTargetVar());
    EXPECT_EQ(target, BlendMode::SUBTRACTIVE);
    // The source still holds 1 while the clone has written 2 through the common pointer.
    EXPECT_TRUE(p->Changed()); // same target
    delete p;
    EXPECT_EQ(static_cast<int>(target), 2); // destruction leaves the target alone
    e->SetValue(0);
    EXPECT_EQ(calls, 3); // the shared registration lives on in the clone's list
}
