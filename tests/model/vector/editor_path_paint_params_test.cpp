// A stroke's paint parameters: filled from a brush's real parameter sets, copied, assigned, compared,
// written back into the brush, and their text forms.

#include "model/vector/editor_path.h"
#include "model/vector/strings.h"

#include "core/exec_in_thread.h"
#include "model/painter_interface.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using BrushIds = BrushVorleParameterIds;
using StringIds = StringsParameterIds;

enum class TestDrawMode { MIX = 0, GLOW = 1, PAINT = 2 };

// A painter that only counts its drawing blocks.
struct BlockCountingPainter : PainterInterface {
    // Net count of blocks: ChangeCanDrawCounter(false) adds one and true takes one away, so
    // drawing is allowed only while the count is exactly 0.
    int blocks = 0;
    Canvas* GetCanvas() override { return nullptr; }
    void ChangeCanDrawCounter(bool allow) override { blocks += allow ? -1 : 1; }
    bool CanDraw() override { return blocks == 0; }
};

// The brush half: eleven parameters bound to members, as a Vorle brush holds them.
struct TestBrush {
    // Each parameter is given the address of a member, so a value written through the set shows up
    // in the plain field, which the tests read directly, as with opacity. The id serves both as
    // the key and as the parameter's own id, and the full name matters because equality of two
    // records depends on it.
    TestBrush()
    {
        auto name = [](const char* id) { return std::string("BrushVorleParameterIds::") + id; };
        set.Insert(BrushIds::DO_FILL, new ParameterBool(&doFill, BrushIds::DO_FILL, name("DO_FILL"), false));
        set.Insert(BrushIds::DO_FILL_POLYGONS, new ParameterBool(&fillPolygons, BrushIds::DO_FILL_POLYGONS,
                                                                 name("DO_FILL_POLYGONS"), false));
        set.Insert(BrushIds::FILL_POLYGONS_DETAIL,
                   new ParameterInt(&polygonsDetail, BrushIds::FILL_POLYGONS_DETAIL,
                                    name("FILL_POLYGONS_DETAIL"), 1, 5, 2));
        set.Insert(BrushIds::FADE, new ParameterFloat(&fade, BrushIds::FADE, name("FADE"), 0, 10, 1));
        set.Insert(BrushIds::DETAIL, new ParameterInt(&detail, BrushIds::DETAIL, name("DETAIL"), 1, 5, 2));
        set.Insert(BrushIds::OPACITY,
                   new ParameterFloat(&opacity, BrushIds::OPACITY, name("OPACITY"), 0, 1, 0.5f));
        set.Insert(BrushIds::USE_SPLINES,
                   new ParameterBool(&splines, BrushIds::USE_SPLINES, name("USE_SPLINES"), true));
        set.Insert(BrushIds::STEP, new ParameterInt(&step, BrushIds::STEP, name("STEP"), 1, 10, 1));
        set.Insert(BrushIds::USE_ANTI_ALIASING, new ParameterBool(&antiAliasing, BrushIds::USE_ANTI_ALIASING,
                                                                  name("USE_ANTI_ALIASING"), true));
        set.Insert(BrushIds::BLENDING_MODE,
                   new ParameterEnumTarget<TestDrawMode>(&blending, BrushIds::BLENDING_MODE,
                                                         name("BLENDING_MODE"), TestDrawMode::MIX));
        set.Insert(BrushIds::DRAW_STRINGS,
                   new ParameterBool(&drawStrings, BrushIds::DRAW_STRINGS, name("DRAW_STRINGS"), false));
    }
    // These initial values repeat the last argument passed to the matching parameter in the
    // constructor, for instance 1.0f for fade and 0.5f for opacity. Keep both in step: the tests
    // rely on the starting values to know whether a later write is a change.
    bool doFill = false, fillPolygons = false, splines = true, antiAliasing = true, drawStrings = false;
    int polygonsDetail = 2, detail = 2, step = 1;
    float fade = 1.0f, opacity = 0.5f;
    TestDrawMode blending = TestDrawMode::MIX;
    // Declared last, so it is destroyed first, before the members its parameters point to.
    EditorPathPaintParams::BrushParameters set;
};

// Declaration order matters here: strings is built with the address of mouse, so mouse has to
// exist before it and outlive it.
struct Rig {
    Mouse mouse;
    Strings strings{&mouse};
    TestBrush brush;
    Gradient gradient{QColor(0, 0, 0, 0)};

    // Fills a record from the rig's live sets and gradient. The default colour (10, 20, 30) is
    // also what several tests pass to Update when they want the colour to count as unchanged.
    void Init(EditorPathPaintParams& p, const QColor& colour = QColor(10, 20, 30), bool useGradient = false)
    {
        p.Init(&brush.set, &strings.GetParameters(), &gradient, colour, useGradient);
    }
};

} // namespace

TEST(EditorPathPaintParams, DefaultsAndInitNotifications)
{
    EditorPathPaintParams a, b;
    EXPECT_EQ(a.GetBrushParameters().Size(), 0u);
    EXPECT_EQ(a.GetStringsParameters().Size(), 0u);
    EXPECT_FALSE(a.IsGradientUsed());
    EXPECT_FALSE(a.IsInitialised());
    EXPECT_TRUE(a == b);

    Rig rig;
    int calls = 0;
    // The last argument decides whether the callback also runs at registration: false leaves calls
    // at 0 here, true gives one call at once, as at the end of this test. The counts are read
    // straight after each change, so the callback must have run by the time the changing call
    // returns.
    a.AddChangedCallback(
        kAnyThread, [&] { ++calls; }, false);
    EXPECT_EQ(calls, 0);
    rig.Init(a);
    // Once for each of the 11 + 9 parameters, once for the record.
    EXPECT_EQ(calls, 21);
    EXPECT_TRUE(a.IsInitialised());
    EXPECT_EQ(a.GetBasicColor(), QColor(10, 20, 30));

    calls = 0;
    // FADE starts at 1, so the first 3.0f is a change and is reported through the record's own
    // callback. Setting 3.0f a second time changes nothing and leaves the count at 1.
    a.GetBrushParameters().GetFloat(BrushIds::FADE)->SetValue(3.0f);
    EXPECT_EQ(calls, 1);
    a.GetBrushParameters().GetFloat(BrushIds::FADE)->SetValue(3.0f);
    EXPECT_EQ(calls, 1);
    a.GetStringsParameters().GetInt(StringIds::PART_NUM)->SetValue(40);
    EXPECT_EQ(calls, 2);
    // The record's own parameters are clones: the brush's values stay.
    EXPECT_EQ(rig.brush.set.GetFloat(BrushIds::FADE)->GetValue(), 1.0f);
    EXPECT_EQ(rig.strings.GetParameters().GetInt(StringIds::PART_NUM)->GetValue(), 100);

    // Init again from a set without FADE: FADE stays, is forwarded once (not twice).
    EditorPathPaintParams::BrushParameters partial;
    // Starts as true while the brush's DO_FILL is false, so the value read from the record
    // afterwards shows which set it came from.
    bool fill = true;
    partial.Insert(BrushIds::DO_FILL,
                   new ParameterBool(&fill, BrushIds::DO_FILL, "BrushVorleParameterIds::DO_FILL", true));
    a.Init(&partial, &rig.strings.GetParameters(), &rig.gradient, QColor(1, 2, 3), false);
    // DO_FILL replaces the entry with the same id and the ten parameters missing from the partial
    // set are kept, so the size is still 11.
    EXPECT_EQ(a.GetBrushParameters().Size(), 11u);
    EXPECT_TRUE(a.GetBrushParameters().GetBool(BrushIds::DO_FILL)->GetValue());
    // Drops whatever the second Init reported, so that only the FADE change below is counted.
    calls = 0;
    a.GetBrushParameters().GetFloat(BrushIds::FADE)->SetValue(4.0f);
    EXPECT_EQ(calls, 1);

    int later = 0;
    a.AddChangedCallback(
        kAnyThread, [&] { ++later; }, true);
    EXPECT_EQ(later, 1);
}

TEST(EditorPathPaintParams, EqualityComparesKindsNotValues)
{
    Rig rig;
    EditorPathPaintParams base;
    rig.Init(base);
    // One edit applied to a copy of the base record, with the expected result of comparing the two
    // afterwards.
    struct Case {
        const char* name;
        std::function<void(EditorPathPaintParams&)> change;
        bool equal;
    } cases[] = {
        {"values only",
         [](EditorPathPaintParams& p) { p.GetBrushParameters().GetFloat(BrushIds::FADE)->SetValue(7.0f); },
         true},
        {"one parameter fewer",
         [](EditorPathPaintParams& p) {
             // TakeAll hands the parameters over to the caller, so each pointer has to be either
             // inserted again or deleted. Deleting RANDD alone takes the strings set from nine
             // parameters to eight.
             auto all = p.GetStringsParameters().TakeAll();
             for (auto& e : all)
                 if (e.first == StringIds::RANDD)
                     delete e.second;
                 else
                     p.GetStringsParameters().Insert(StringIds::Enum(e.first), e.second);
         },
         false},
        {"another name",
         [](EditorPathPaintParams& p) {
             // Static because the parameter keeps this address and is still in the record after
             // the lambda has returned. Insert under an id already in use replaces the old FADE
             // entry.
             static float target = 0.0f;
             p.GetBrushParameters().Insert(
                 BrushIds::FADE,
                 new ParameterFloat(&target, BrushIds::FADE, "BrushVorleParameterIds::OTHER", 0, 1, 0));
         },
         false},
        {"another kind",
         [](EditorPathPaintParams& p) {
             // The id and the name stay the same while the type goes from float to int, which must
             // be enough to make the records differ. The target is static for the same reason as
             // in the case before.
             static int target = 0;
             p.GetBrushParameters().Insert(
                 BrushIds::FADE,
                 new ParameterInt(&target, BrushIds::FADE, "BrushVorleParameterIds::FADE", 0, 1, 0));
         },
         false},
        {"use gradient",
         [&](EditorPathPaintParams& p) {
             // The gradient and the colour are the ones the base was filled with, so the
             // use-gradient flag is the only new input.
             p.Update(nullptr, nullptr, &rig.gradient, QColor(10, 20, 30), true);
         },
         false},
        {"basic colour", [](EditorPathPaintParams& p) { p.colour.r = 99; }, false},
        {"stop colour",
         [&](EditorPathPaintParams& p) {
             // Two updates are needed. A changed gradient is taken only while the flag is on, so
             // the first call switches it on and the second switches it back off. The flag and
             // colour then match the base again and only the stop differs, which shows that stops
             // are compared even when the gradient is not in use.
             Gradient g = p.GetGradient();
             g.SetStopColor(3, QColor(1, 2, 3));
             p.Update(nullptr, nullptr, &g, QColor(10, 20, 30), true);
             p.Update(nullptr, nullptr, nullptr, QColor(10, 20, 30), false);
         },
         false},
        {"stop switch",
         [&](EditorPathPaintParams& p) {
             // Same two steps as for the stop colour. Negating the current state makes a
             // difference whichever way stop 5 was set.
             Gradient g = p.GetGradient();
             g.SetStopEnabled(5, !g.IsStopEnabled(5));
             p.Update(nullptr, nullptr, &g, QColor(10, 20, 30), true);
             p.Update(nullptr, nullptr, nullptr, QColor(10, 20, 30), false);
         },
         false},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case keeps the edits from adding up and leaves base as it was,
        // since the copy has parameters of its own.
        EditorPathPaintParams changed(base);
        c.change(changed);
        // Compared in both directions because the sets may differ in size: a comparison that only
        // walked the parameters of the left-hand record could miss one that exists only on the
        // right.
        EXPECT_EQ(changed == base, c.equal) << c.name;
        EXPECT_EQ(base == changed, c.equal) << c.name;
    }
    EXPECT_TRUE(base == base);
}

TEST(EditorPathPaintParams, CopiesAndAssignmentsKeepTheirListenersApart)
{
    Rig rig;
    EditorPathPaintParams source;
    int sourceCalls = 0;
    source.AddChangedCallback(
        kAnyThread, [&] { ++sourceCalls; }, false);
    rig.Init(source);
    int brushModeCalls = 0;
    // Listens on the parameter inside the strings object itself, to detect a clone that would
    // still carry the original's callbacks.
    rig.strings.GetParameters()
        .GetEnum(StringIds::MOUSE_FOLLOW_MODE)
        ->AddCallback(kAnyThread, [&](Parameter*) { ++brushModeCalls; });

    // The callback was registered before Init, so the notifications from filling the record are
    // already in the count.
    sourceCalls = 0;
    {
        EditorPathPaintParams copy(source);
        // The copy's parameters notify nobody, the brush's listeners included.
        copy.GetStringsParameters().GetEnum(StringIds::MOUSE_FOLLOW_MODE)->SetValue(2);
        copy.GetBrushParameters().GetFloat(BrushIds::FADE)->SetValue(5.0f);
        EXPECT_EQ(sourceCalls, 0);
        EXPECT_EQ(brushModeCalls, 0);
        // Its change list is the source's.
        int copyCalls = 0;
        copy.AddChangedCallback(
            kAnyThread, [&] { ++copyCalls; }, false);
        // The colour differs from (10, 20, 30), so this is one real change. It reaches both
        // counters because the copy began with the source's callback and then gained its own. The
        // callback added to the copy does not go back to the source, so the FADE change on the
        // source below raises only sourceCalls, to 2.
        copy.Update(nullptr, nullptr, nullptr, QColor(200, 0, 0), false);
        EXPECT_EQ(sourceCalls, 1);
        EXPECT_EQ(copyCalls, 1);
        source.GetBrushParameters().GetFloat(BrushIds::FADE)->SetValue(6.0f);
        EXPECT_EQ(sourceCalls, 2);
        EXPECT_EQ(copyCalls, 1);
    }
    // The copy is gone; the source still notifies its own.
    source.GetBrushParameters().GetFloat(BrushIds::FADE)->SetValue(8.0f);
    EXPECT_EQ(sourceCalls, 3);

    EditorPathPaintParams other;
    float extraTarget = 0.0f;
    // Puts a float under STEP, an id that holds an int in the source. After the assignment the
    // type must be int, so the entry has to be replaced and not merely given a new value.
    other.GetBrushParameters().Insert(BrushIds::STEP,
                                      new ParameterFloat(&extraTarget, BrushIds::STEP, "x", 0, 1, 0));
    int otherCalls = 0;
    other.AddChangedCallback(
        kAnyThread, [&] { ++otherCalls; }, false);
    // An assignment is reported once to the listeners of the record assigned to. The source's own
    // listener is not run, so sourceCalls stays at 3.
    other = source;
    EXPECT_EQ(otherCalls, 1);
    EXPECT_EQ(sourceCalls, 3);
    EXPECT_TRUE(other == source);
    // Values need their own check, because the equality tested above ignores them.
    EXPECT_EQ(other.GetBrushParameters().GetFloat(BrushIds::FADE)->GetValue(), 8.0f);
    EXPECT_EQ(other.GetBrushParameters().Get(BrushIds::STEP)->GetType(), ParameterType::ParameterInt);
    // The forwarding ends with an assignment.
    other.GetBrushParameters().GetFloat(BrushIds::FADE)->SetValue(1.5f);
    EXPECT_EQ(otherCalls, 1);
    // Assigning a record to itself through a reference must not count as a change, so otherCalls
    // remains 1.
    auto& same = other;
    other = same;
    EXPECT_EQ(otherCalls, 1);
}

TEST(EditorPathPaintParams, UpdateNotifiesOnlyOnARealChange)
{
    Rig rig;
    // startGradient is the flag given to Init and useGradient the one given to Update. stopChanged
    // edits stop 0 of the gradient passed in, calls is the expected number of notifications, and
    // colourTaken tells whether the record should end up with the colour passed. In the fourth
    // row, for example, red goes from 10 to 40 with the gradient off: one call, colour taken.
    struct Case {
        bool startGradient, useGradient;
        QColor colour;
        bool stopChanged;
        int calls;
        bool colourTaken;
    } cases[] = {
        {true, true, QColor(1, 1, 1), false, 0, false}, // same gradient: the colour passed is not taken
        {true, true, QColor(1, 1, 1), true, 1, false},
        {false, false, QColor(10, 20, 30), false, 0, true},
        {false, false, QColor(40, 20, 30), false, 1, true},
        {false, true, QColor(10, 20, 30), false, 1, false},
    };
    for (const Case& c : cases) {
        EditorPathPaintParams p;
        rig.Init(p, QColor(10, 20, 30), c.startGradient);
        int calls = 0;
        p.AddChangedCallback(
            kAnyThread, [&] { ++calls; }, false);
        // Works on a copy because the rig is shared by all the cases and its gradient has to stay
        // as it was for the next Init.
        Gradient g = rig.gradient;
        if (c.stopChanged)
            g.SetStopColor(0, QColor(5, 5, 5));
        const Gradient before = p.GetGradient();
        // The brush and strings sets go in with unchanged values and must add no notification of
        // their own, otherwise the rows expecting 0 would fail.
        p.Update(&rig.brush.set, &rig.strings.GetParameters(), &g, c.colour, c.useGradient);
        EXPECT_EQ(calls, c.calls);
        // The second half of the condition covers a colour equal to the starting one, where the
        // comparison is true whether or not it was taken. The last row is such a case: colourTaken
        // is false, yet both sides are true.
        EXPECT_EQ(p.GetBasicColor() == c.colour, c.colourTaken || c.colour == QColor(10, 20, 30));
        // With the gradient off, the stored gradient must remain what it was before the call.
        if (!c.useGradient) {
            EXPECT_TRUE(p.GetGradient().EqualsIgnoringName(before));
        }
    }
}

TEST(EditorPathPaintParams, ApplyToBrushWritesTheBrushAndHandsOnOneColourSource)
{
    struct Case {
        bool useGradient;
        bool throwing;
    } cases[] = {{true, false}, {false, false}, {false, true}};
    for (const Case& c : cases) {
        // A new rig per case, since ApplyToBrush writes into the brush and would otherwise leave
        // its values behind for the next one.
        Rig rig;
        EditorPathPaintParams p;
        rig.Init(p, QColor(70, 80, 90), c.useGradient);
        p.GetStringsParameters().GetInt(StringIds::PART_NUM)->SetValue(42);
        p.GetStringsParameters().GetEnum(StringIds::MOUSE_FOLLOW_MODE)->SetValue(1);
        p.GetBrushParameters().GetFloat(BrushIds::OPACITY)->SetValue(0.25f);
        // A brush parameter the record lacks keeps its value.
        auto all = p.GetBrushParameters().TakeAll();
        // Puts back ten of the eleven parameters and deletes STEP, so the record has nothing to
        // write for it. The brush's STEP is then set to 7, away from its initial 1, and must still
        // be 7 at the end.
        for (auto& e : all)
            if (e.first == BrushIds::STEP)
                delete e.second;
            else
                p.GetBrushParameters().Insert(BrushIds::Enum(e.first), e.second);
        rig.brush.set.GetInt(BrushIds::STEP)->SetValue(7);

        // Records the order in which the strings parameters are written. Both stroke values differ
        // from the rig's, so each write is reported once, and the follow mode has to come before
        // the part count.
        std::vector<std::string> order;
        rig.strings.GetParameters()
            .GetEnum(StringIds::MOUSE_FOLLOW_MODE)
            ->AddCallback(kAnyThread, [&](Parameter*) { order.push_back("mode"); });
        rig.strings.GetParameters().GetInt(StringIds::PART_NUM)->AddCallback(kAnyThread, [&](Parameter*) {
            order.push_back("count");
        });
        int gradients = 0, colours = 0, changed = 0;
        // Someone else holds a block already: the hand-off adds one of its own and lifts only that.
        BlockCountingPainter painter;
        painter.blocks = 1;
        // Starts at a value the painter cannot report here, so a hand-off that never ran is not
        // mistaken for one that did.
        int blocksWhileHanding = -1;
        QColor handed;
        EditorPathPaintParams::BrushHandOff target;
        target.sets = {&rig.brush.set, &rig.strings.GetParameters()};
        target.drawing = &painter;
        target.setGradient = [&](const Gradient&) {
            // Read before the possible throw, so the count during the hand-off is known in the
            // throwing case too: one block held from outside plus one from ApplyToBrush makes 2.
            blocksWhileHanding = painter.blocks;
            ++gradients;
            if (c.throwing)
                throw std::runtime_error("no hand-off");
        };
        target.setBasicColor = [&](const QColor& colour) {
            blocksWhileHanding = painter.blocks;
            ++colours;
            handed = colour;
            if (c.throwing)
                throw std::runtime_error("no hand-off");
        };
        target.parametersChanged = [&] { ++changed; };
        if (c.throwing)
            EXPECT_THROW(p.ApplyToBrush(target), std::runtime_error);
        else
            p.ApplyToBrush(target);
        EXPECT_EQ(blocksWhileHanding, 2);
        // Back to the outside holder's single block, including when the hand-off threw, so the
        // block has to be lifted during unwinding as well.
        EXPECT_EQ(painter.blocks, 1);
        // Exactly one of the two setters runs, chosen by the use-gradient flag.
        EXPECT_EQ(gradients, c.useGradient ? 1 : 0);
        EXPECT_EQ(colours, c.useGradient ? 0 : 1);
        if (!c.useGradient) {
            EXPECT_EQ(handed, QColor(70, 80, 90));
        }
        // The final notification comes after the hand-off, so an exception there skips it.
        EXPECT_EQ(changed, c.throwing ? 0 : 1);
        // The bound members hold the stroke's values.
        EXPECT_EQ(rig.strings.GetPartNum(), 42);
        EXPECT_EQ(rig.brush.opacity, 0.25f);
        EXPECT_EQ(rig.brush.step, 7);
        ASSERT_EQ(order.size(), 2u);
        EXPECT_EQ(order[0], "mode");
    }

    // No brush: nothing is written, nothing held.
    Rig rig;
    EditorPathPaintParams p;
    rig.Init(p);
    BlockCountingPainter painter;
    // Only the painter is filled in; the parameter sets are left at their defaults, which stands
    // for having no brush.
    EditorPathPaintParams::BrushHandOff none;
    none.drawing = &painter;
    p.ApplyToBrush(none);
    EXPECT_EQ(painter.blocks, 0);
}

TEST(EditorPathPaintParams, TextForms)
{
    EditorPathPaintParams empty;
    std::ostringstream out;
    out << empty;
    // Searching with rfind from position 0 can match only at the very start, so this is a prefix
    // test. Empty parameter sets print nothing between their headings.
    EXPECT_EQ(out.str().rfind("  brush vorle params:  strings params:  use gradient: 0\n  gradient: 0:", 0),
              0u)
        << out.str();
    EXPECT_NE(out.str().find(") 8:"), std::string::npos);
    const std::string tail = ") \n  basic color: #000000";
    // Compares the end of the text, so nothing, not even a newline, may follow the colour.
    EXPECT_EQ(out.str().substr(out.str().size() - tail.size()), tail);

    Rig rig;
    EditorPath path;
    for (int i = 0; i < 3; ++i)
        path.AppendPoint(float(i), 0.0f, 1.0f, 2, 1);
    path.SetStringSeed(7);
    EditorPathPaintParams paint;
    // Init keeps the basic colour even with the gradient switched on, unlike Update, which ignores
    // it then. That is why #abcdef is expected at the end of the text together with "use gradient:
    // 1".
    rig.Init(paint, QColor(0xab, 0xcd, 0xef), true);
    path.SetPaintParams(paint);
    std::ostringstream text;
    text << path;
    const std::string s = text.str();
    // The three appended points and the seed 7 appear in the path's own prefix, and the text of
    // the paint parameters follows on the same line.
    EXPECT_EQ(s.rfind("points count:3 string seed:7 paint params:  brush vorle params:", 0), 0u) << s;
    EXPECT_NE(s.find("StringsParameterIds::PART_NUM"), std::string::npos);
    EXPECT_NE(s.find("  use gradient: 1\n"), std::string::npos);
    const std::string colour = "  basic color: #abcdef";
    EXPECT_EQ(s.substr(s.size() - colour.size()), colour);
}
