/*
 * Records edits to parameters, sample factor, paper, layer parameters, selection and tiling in an
 * undo history, and checks when entries merge, cancel out, come back on undo and redo, or are
 * refused. An edit takes a value before, changes the live object, takes a value after and is then
 * handed to Add, directly or through a handler. While the current entry is still mergeable, a
 * fitting change extends it, keeping the old start and taking the new end; a redo or a
 * non-mergeable change closes it. The tests build their own history and objects, so no state
 * passes between them, but inside a test the steps build on each other and their order matters.
 */
#include "actions/action_change_paper.h"
#include "actions/action_change_parameter.h"
#include "actions/action_change_sample_factor.h"
#include "actions/action_layer_parameters_change.h"
#include "actions/action_selection.h"
#include "actions/actions.h"
#include "core/range_map.h"
#include "model/document/document_layer_maker.h"
#include "model/fluid/fluid.h"
#include "model/fluid/fluid_params.h"
#include "model/layers/layer_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace {

// An undo history whose memory query answers 0 instead of asking the machine. Only totalPhysical
// is replaced; the rest of the status keeps its defaults.
struct History {
    History()
    {
        ActionsMemoryStatus calm;
        calm.totalPhysical = [] { return std::uint64_t(0); };
        actions.SetMemoryStatus(calm);
    }
    Actions actions;
};

// One parameter of each kind, bound to the plain fields by address. The values that tests undo to
// are the last constructor arguments (0.5, 10, false, "a"), not the field initializers. Keep the
// fields above the parameters: members are initialized in declaration order, and a field declared
// later would run its own initializer after the parameter was built on it.
struct Knobs {
    float opacity = 0.0f;
    int count = 0;
    bool flag = false;
    std::string text;
    ParameterFloat opacityParameter{&opacity, 1, "opacity", 0.0f, 1.0f, 0.5f};
    ParameterInt countParameter{&count, 2, "count", 0, 100, 10};
    ParameterBool flagParameter{&flag, 3, "flag", false};
    ParameterString textParameter{&text, 4, "text", "a"};
};

} // namespace

TEST(ActionChangeParameterTest, ContinuousEditBecomesOneStep)
{
    History h;
    Knobs k;
    ActionChangeParameterHandler handler(&h.actions);
    // The first flag makes the record mergeable, the second asks for stepped storage by control
    // position. Bool and string parameters take just the first flag.
    handler.StoreBefore(&k.opacityParameter, true, false);
    // No new StoreBefore is needed between the steps, as the handler keeps its record and each
    // StoreAfter extends the same entry: 0.5 to 0.6, then 0.5 to 0.7, then 0.5 to 0.8.
    for (float v : {0.6f, 0.7f, 0.8f}) {
        k.opacityParameter.SetValue(v);
        EXPECT_TRUE(handler.StoreAfter(&k.opacityParameter));
    }
    // This has to come before the final StoreAfter. That call still merges, giving 0.5 to 0.9, and
    // then leaves the entry closed; set afterwards, the flag would come too late for it.
    handler.SetMergeable(&k.opacityParameter, false);
    k.opacityParameter.SetValue(0.9f);
    EXPECT_TRUE(handler.StoreAfter(&k.opacityParameter));
    EXPECT_EQ(h.actions.GetCount(), 1);
    EXPECT_FALSE(h.actions.GetCurrentAction()->IsMergeable()) << "the last end of edit closed the entry";

    // Another parameter while the first entry is open is an entry of its own.
    handler.StoreBefore(&k.countParameter, true, false);
    k.countParameter.SetValue(20);
    handler.StoreAfter(&k.countParameter);
    EXPECT_EQ(h.actions.GetCount(), 2);

    // The first undo takes count from 20 back to 10, the second takes opacity from 0.9 to 0.5 in
    // one go. The single redo below then brings back opacity alone.
    h.actions.Undo();
    h.actions.Undo();
    EXPECT_FLOAT_EQ(k.opacityParameter.GetValue(), 0.5f);
    EXPECT_EQ(k.countParameter.GetValue(), 10);
    h.actions.Redo();
    EXPECT_FLOAT_EQ(k.opacityParameter.GetValue(), 0.9f);
}

TEST(ActionChangeParameterTest, EditsThatChangeNothingOrCancelOut)
{
    History h;
    Knobs k;
    ActionChangeParameterHandler handler(&h.actions);
    // Remembers false as a non-mergeable record. The StoreAfter for it comes much later, after
    // another entry has been opened.
    handler.StoreBefore(&k.flagParameter, false);
    h.actions.Add(new ActionChangeParameterBool(&k.flagParameter)); // no values: dropped
    // An end at the starting value records nothing but still closes the current entry.
    k.textParameter.SetValue("b");
    // The text is already "b" when this record is made, so the old value is given by hand. The
    // result is an open entry from "a" to "b".
    auto* open = new ActionChangeParameterString(&k.textParameter);
    open->SetValueOld("a");
    open->StoreAfter();
    h.actions.Add(open);
    ASSERT_TRUE(h.actions.GetCurrentAction()->IsMergeable());
    EXPECT_FALSE(handler.StoreAfter(&k.flagParameter));
    EXPECT_FALSE(h.actions.GetCurrentAction()->IsMergeable());
    EXPECT_EQ(h.actions.GetCount(), 1);

    // Forth and back inside one open step: the entry goes.
    handler.StoreBefore(&k.countParameter, true, false);
    k.countParameter.SetValue(30);
    EXPECT_TRUE(handler.StoreAfter(&k.countParameter));
    EXPECT_EQ(h.actions.GetCount(), 2);
    // Made without the handler, this record covers 30 to 10. Merged into the open 10 to 30 entry
    // it gives 10 to 10, so the entry is removed and Add returns false although the record did
    // merge.
    auto* back = new ActionChangeParameterInt(&k.countParameter);
    back->StoreBefore();
    k.countParameter.SetValue(10);
    back->StoreAfter();
    EXPECT_FALSE(h.actions.Add(back));
    EXPECT_EQ(h.actions.GetCount(), 1);

    EXPECT_FALSE(handler.StoreAfter(&k.opacityParameter)) << "no record";
}

TEST(ActionChangeParameterTest, NumbersComeBackThroughTheirRanges)
{
    History h;
    Knobs k;
    ActionChangeParameterHandler handler(&h.actions);

    // Stepped: the control position (value 37 on a 0..10 control over 0..100 sits at 4) is what
    // comes back.
    k.countParameter.SetRangeMap(std::make_unique<RangeMapLinear>(0.0f, 10.0f, 0.0f, 100.0f));
    k.countParameter.SetValue(37);
    // With stepped storage the record holds rounded positions: 37 sits at 3.7, rounds to 4 and
    // returns as 40, while 81 sits at 8.1, rounds to 8 and returns as 80. The live value keeps its
    // exact number until undo or redo writes it.
    handler.StoreBefore(&k.countParameter, false, true);
    k.countParameter.SetValue(81);
    handler.StoreAfter(&k.countParameter);
    h.actions.Undo();
    EXPECT_EQ(k.countParameter.GetValue(), 40);
    h.actions.Redo();
    EXPECT_EQ(k.countParameter.GetValue(), 80);

    // Plain: a value outside a range that shrank meanwhile comes back clamped.
    k.opacityParameter.SetValue(0.9f);
    handler.StoreBefore(&k.opacityParameter, false, false);
    k.opacityParameter.SetValue(0.1f);
    handler.StoreAfter(&k.opacityParameter);
    // The range is narrowed after recording 0.9 to 0.1, so the undo asks for 0.9 and gets the new
    // maximum of 0.5.
    k.opacityParameter.SetRangeMap(std::make_unique<RangeMapLinear>(0.0f, 0.5f, 0.0f, 0.5f));
    h.actions.Undo();
    EXPECT_FLOAT_EQ(k.opacityParameter.GetValue(), 0.5f);

    // NaN differs from everything for a float record.
    ActionChangeParameterFloat nan(&k.opacityParameter);
    nan.SetValueOld(std::nanf(""));
    nan.StoreAfter();
    EXPECT_TRUE(nan.HasChanges());
}

TEST(ActionChangeParameterTest, UndoRunsCallbacksOnlyForARealChange)
{
    History h;
    Knobs k;
    int calls = 0;
    k.flagParameter.AddCallback(kAnyThread, [&](Parameter*) { ++calls; });
    auto* a = new ActionChangeParameterBool(&k.flagParameter);
    a->StoreBefore();
    k.flagParameter.SetValue(true);
    a->StoreAfter();
    h.actions.Add(a);
    // Drops whatever the edit itself triggered, so that the counts below come from undo and redo
    // alone.
    calls = 0;
    h.actions.Undo();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(k.flagParameter.GetValue());
    h.actions.Redo();
    h.actions.Undo();
    EXPECT_EQ(calls, 3);
    // Already false: nothing to announce.
    a->Undo();
    EXPECT_EQ(calls, 3);
}

TEST(ActionChangeParameterTest, GroupsOfParameters)
{
    History h;
    Knobs k;
    ActionChangeParameterHandler handler(&h.actions);
    handler.StoreBefore(&k.opacityParameter, false, false);
    handler.StoreBefore(&k.textParameter, false);
    k.opacityParameter.SetValue(0.25f);
    k.textParameter.SetValue("zz");
    // A group is stored whole or not at all: one member without a record blocks it. The records of
    // the other members survive the refusal, which is why the later call with opacity and text
    // succeeds without a new StoreBefore.
    EXPECT_FALSE(handler.StoreAfter({&k.opacityParameter, &k.flagParameter}, true)) << "flag has no record";
    EXPECT_EQ(h.actions.GetCount(), 0);
    // An empty group has nothing to store and is refused as well.
    EXPECT_FALSE(handler.StoreAfter(std::list<Parameter*>{}, true));

    // Listening starts after the refused calls, so the list must hold exactly one event: the group
    // is announced once, not once per parameter.
    std::vector<ActionType::Enum> heard;
    h.actions.AddActionCallback(kAnyThread, [&](ActionType::Enum t) { heard.push_back(t); });
    EXPECT_TRUE(handler.StoreAfter({&k.opacityParameter, &k.textParameter}, true));
    EXPECT_EQ(heard, std::vector<ActionType::Enum>{ActionType::MULTIACTION});
    std::ostringstream out;
    h.actions.GetCurrentAction()->Print(out);
    EXPECT_EQ(out.str(), "ACTION_CHANGE_PARAMETERS");

    // A single undo restores both members, since they share one entry.
    h.actions.Undo();
    EXPECT_FLOAT_EQ(k.opacityParameter.GetValue(), 0.5f);
    EXPECT_EQ(k.textParameter.GetValue(), "a");

    // One unchanged member: not stored.
    handler.StoreBefore(&k.flagParameter, false);
    EXPECT_FALSE(handler.StoreAfter({&k.opacityParameter, &k.flagParameter}, true));

    // StoreBefore on a group forgets the values after.
    ActionChangeParameters group;
    auto child = std::make_unique<ActionChangeParameterString>(&k.textParameter);
    child->StoreBefore();
    child->StoreAfter();
    // The group takes ownership of the child, so a plain pointer is kept to look at it afterwards.
    auto* c = child.get();
    group.AddAction(std::move(child));
    group.StoreBefore();
    EXPECT_FALSE(c->GetValueNew().has_value());
}

TEST(ActionChangeSampleFactorTest, MergesAndCancels)
{
    History h;
    std::vector<float> set;
    // Builds a record from a to b without adding it. Its function logs the factors it is told to
    // apply, so the list shows what undo and redo send; adding a record does not call it.
    const auto make = [&](float a, float b) {
        auto* x = new ActionChangeSampleFactor([&set](float f) { set.push_back(f); });
        x->StoreBefore(a);
        x->StoreAfter(b);
        return x;
    };
    // Equal ends are no change, and a NaN end is refused, so the history is still empty when the
    // real changes start.
    EXPECT_FALSE(h.actions.Add(make(1.0f, 1.0f)));
    EXPECT_FALSE(h.actions.Add(make(1.0f, std::nanf(""))));
    // The two changes join as 1.0 to 0.25. The 0.5 in between is gone, so undo applies 1.0 and
    // redo applies 0.25.
    EXPECT_TRUE(h.actions.Add(make(1.0f, 0.5f)));
    EXPECT_TRUE(h.actions.Add(make(0.5f, 0.25f)));
    EXPECT_EQ(h.actions.GetCount(), 1);
    h.actions.Undo();
    h.actions.Redo();
    EXPECT_EQ(set, (std::vector<float>{1.0f, 0.25f}));
    // Closed by the redo: a new change is its own entry, and a return to its start cancels it.
    EXPECT_TRUE(h.actions.Add(make(0.25f, 2.0f)));
    EXPECT_EQ(h.actions.GetCount(), 2);
    // Merging gives 0.25 to 0.25, which removes the newer entry and leaves the closed 1.0 to 0.25
    // one untouched.
    EXPECT_FALSE(h.actions.Add(make(2.0f, 0.25f)));
    EXPECT_EQ(h.actions.GetCount(), 1);
}

namespace {

// A painter with a fluid of its own and no canvas, enough for the paper action, which finds the
// paper parameters through the painter. The fluid lives as long as the painter, and so do the
// parameter pointers taken from it.
class FluidPainter : public PainterInterface {
public:
    Canvas* GetCanvas() override { return nullptr; }
    Fluid* GetFluid() override { return &fluid; }
    Fluid fluid;
};

} // namespace

TEST(ActionChangePaperTest, PaperChangesMergeAndComeBackClamped)
{
    History h;
    FluidPainter painter;
    auto& set = painter.fluid.GetParams().GetParameters();
    ParameterBool* visible = set.GetBool(FluidParameterIds::mPaperVisible);
    ParameterFloat* scale = set.GetFloat(FluidParameterIds::mPaperScale);
    ParameterString* file = set.GetString(FluidParameterIds::mPaperFilename);
    const bool shown = visible->GetValue();
    // One click: snapshot, flip, snapshot, add. The second click merges with the first, ends where
    // that one began and so removes the entry.
    const auto toggle = [&] {
        auto* a = new ActionChangePaper(&painter);
        a->StoreBefore();
        visible->SetValue(!visible->GetValue());
        a->StoreAfter();
        return h.actions.Add(a);
    };
    EXPECT_TRUE(toggle());
    EXPECT_EQ(h.actions.GetCount(), 1);
    EXPECT_FALSE(toggle()) << "clicked back: no entry is left";
    EXPECT_EQ(h.actions.GetCount(), 0);
    EXPECT_EQ(visible->GetValue(), shown);

    const std::string oldFile = file->GetValue();
    const float oldScale = scale->GetValue();
    // Changes file name and scale between the two snapshots, so both travel in one record and are
    // undone together.
    const auto dialog = [&](const std::string& name, float s) {
        auto* a = new ActionChangePaper(&painter);
        a->StoreBefore();
        file->SetValue(name);
        scale->SetValue(s);
        a->StoreAfter();
        return h.actions.Add(a);
    };
    EXPECT_TRUE(dialog("Papers/Cold pressed ü.png", 1.5f));
    EXPECT_TRUE(dialog("Papers/rough.png", 3.9f));
    EXPECT_EQ(h.actions.GetCount(), 1);
    // Here false means that the record was refused for having no change. The merged entry stays,
    // and the undo below relies on it, unlike the second toggle, where false meant that the entry
    // itself was removed.
    EXPECT_FALSE(dialog("Papers/rough.png", 3.9f)) << "nothing changed";
    h.actions.Undo();
    EXPECT_EQ(file->GetValue(), oldFile);
    EXPECT_FLOAT_EQ(scale->GetValue(), oldScale);
    // The scale's range shrinks: the redone value is clamped into it.
    scale->SetRangeMap(std::make_unique<RangeMapLinear>(0.5f, 2.0f, 0.5f, 2.0f));
    h.actions.Redo();
    EXPECT_EQ(file->GetValue(), "Papers/rough.png");
    EXPECT_FLOAT_EQ(scale->GetValue(), 2.0f);
}

namespace {

// A fake painter that hands out a layer manager. The pointer is filled in later because the
// manager needs the painter's address when it is built.
class LayersPainter : public layer_test::FakePainter {
public:
    using FakePainter::FakePainter;
    LayerManager* GetLayerManager() override { return manager; }
    LayerManager* manager = nullptr;
};

// A document with two named layers and a history. Member order matters: the painter comes before
// the manager that takes its address, and the history comes last so that it is destroyed first,
// while the layers and painter its actions refer to still exist.
struct LayerDocument {
    LayerDocument() : painter(32, 24), manager(&painter, &document_layer_maker())
    {
        painter.manager = &manager;
        a = manager.CreateLayerBitmap(ColorA<unsigned char>(0, 0, 0, 0));
        b = manager.CreateLayerBitmap(ColorA<unsigned char>(0, 0, 0, 0));
        manager.AddLayer(a, 0);
        manager.AddLayer(b, 0);
        a->mParameters.GetString(LayerParameterIds::NAME)->SetValue("Sky");
        b->mParameters.GetString(LayerParameterIds::NAME)->SetValue("Hills");
    }
    // Changes a layer's opacity and returns the record without adding it; the caller must either
    // add it to the history or delete it. The constructor takes the old snapshot, so it has to run
    // before SetValue.
    ActionLayerParametersChange* Opacity(LayerBitmap* layer, float value)
    {
        auto* x = new ActionLayerParametersChange(&layer->mParameters, &painter, layer->GetId());
        layer->mParameters.GetFloat(LayerParameterIds::OPACITY)->SetValue(value);
        x->StoreAfter(&layer->mParameters);
        return x;
    }
    float OpacityOf(LayerBitmap* layer)
    {
        return layer->mParameters.GetFloat(LayerParameterIds::OPACITY)->GetValue();
    }

    LayersPainter painter;
    LayerManager manager;
    LayerBitmap* a = nullptr;
    LayerBitmap* b = nullptr;
    History h;
};

} // namespace

TEST(ActionLayerParametersChangeTest, OneOpenStepOfOpacityChanges)
{
    LayerDocument d;
    const float start = d.OpacityOf(d.a);
    EXPECT_FALSE(d.h.actions.Add(d.Opacity(d.a, start))) << "no change";
    // The three changes end up as one step from the starting opacity to 0.3.
    for (float v : {0.6f, 0.4f, 0.3f})
        d.h.actions.Add(d.Opacity(d.a, v));
    EXPECT_EQ(d.h.actions.GetCount(), 1);
    d.h.actions.Undo();
    EXPECT_FLOAT_EQ(d.OpacityOf(d.a), start);
    d.h.actions.Redo();
    EXPECT_FLOAT_EQ(d.OpacityOf(d.a), 0.3f);
}

TEST(ActionLayerParametersChangeTest, NeverMergesAcrossLayersOrDifferentIds)
{
    LayerDocument d;
    const std::string nameB = d.b->mParameters.GetString(LayerParameterIds::NAME)->GetValue();
    d.h.actions.Add(d.Opacity(d.a, 0.5f));
    d.h.actions.Add(d.Opacity(d.b, 0.7f));
    EXPECT_EQ(d.h.actions.GetCount(), 2) << "another layer's change is an entry of its own";

    auto* blend = new ActionLayerParametersChange(&d.b->mParameters, &d.painter, d.b->GetId());
    d.b->mParameters.GetEnum(LayerParameterIds::BLENDING_MODE)->SetValue(3);
    blend->StoreAfter(&d.b->mParameters);
    // Same layer, but a different parameter from the blending mode record, so the two may not
    // merge. This one never enters the history and is deleted here. It leaves the live opacity at
    // 0.2 with no entry; undoing the earlier step still writes 1.0.
    auto* opacity = d.Opacity(d.b, 0.2f);
    EXPECT_FALSE(blend->CanMerge(opacity));
    delete opacity;
    EXPECT_TRUE(d.h.actions.Add(blend));
    EXPECT_EQ(d.h.actions.GetCount(), 3);

    // Undo returns null once nothing is left to undo, which ends the loop.
    while (d.h.actions.Undo()) {
    }
    EXPECT_FLOAT_EQ(d.OpacityOf(d.a), 1.0f);
    EXPECT_FLOAT_EQ(d.OpacityOf(d.b), 1.0f);
    EXPECT_EQ(d.b->mParameters.GetString(LayerParameterIds::NAME)->GetValue(), nameB);
    // Two of the three steps come back, opacity 0.5 on the first layer and 0.7 on the second. The
    // blending mode step stays undone.
    d.h.actions.Redo();
    d.h.actions.Redo();
    EXPECT_EQ(d.a->mParameters.GetString(LayerParameterIds::NAME)->GetValue(), "Sky");
    EXPECT_FLOAT_EQ(d.OpacityOf(d.a), 0.5f);
    EXPECT_FLOAT_EQ(d.OpacityOf(d.b), 0.7f);

    // A layer that went: undo does nothing, and reports nothing.
    while (d.h.actions.Redo()) {
    }
    const int id = d.a->GetId();
    d.manager.RemoveLayerById(id);
    EXPECT_NE(d.h.actions.Undo(), nullptr);
}

// The name, the lock, the alpha lock and the eye change without a step of their own: an opacity step
// undone and redone after them, or merged with a later opacity across them, leaves them as the user set
// them last. (Its full snapshots put back the name and the lock of the time of the step.)
TEST(ActionLayerParametersChangeTest, UndoAndRedoLeaveWhatTheStepDidNotChange)
{
    const struct {
        const char* name;
        bool mergeAcross; // a second opacity change after the flags, merged into the step
    } cases[] = {{"one step", false}, {"a step merged across the flags", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh document for each case, so flags and entries of the first case cannot leak into
        // the second.
        LayerDocument d;
        d.h.actions.Add(d.Opacity(d.a, 0.4f));
        // These four are set directly on the layer and make no history entry, so the opacity step
        // remains the current one.
        d.a->mParameters.GetString(LayerParameterIds::NAME)->SetValue("Clouds");
        d.a->SetLocked(true);
        d.a->SetLockedAlpha(true);
        d.a->SetVisible(false);
        if (c.mergeAcross) {
            // This record's snapshots already contain the new name and flags, while the open step
            // began before them. Merged, the step runs from 1.0 to 0.3 and must still touch
            // nothing but opacity.
            d.h.actions.Add(d.Opacity(d.a, 0.3f));
            ASSERT_EQ(d.h.actions.GetCount(), 1) << "the second opacity merges";
        }
        const float after = c.mergeAcross ? 0.3f : 0.4f;
        const auto expect_flags = [&](const char* when) {
            EXPECT_EQ(d.a->mParameters.GetString(LayerParameterIds::NAME)->GetValue(), "Clouds") << when;
            EXPECT_TRUE(d.a->IsLocked()) << when;
            EXPECT_TRUE(d.a->IsLockedAlpha()) << when;
            EXPECT_FALSE(d.a->IsVisible()) << when;
        };
        ASSERT_NE(d.h.actions.Undo(), nullptr);
        EXPECT_FLOAT_EQ(d.OpacityOf(d.a), 1.0f);
        expect_flags("undone");
        ASSERT_NE(d.h.actions.Redo(), nullptr);
        EXPECT_FLOAT_EQ(d.OpacityOf(d.a), after);
        expect_flags("redone");
    }
}

TEST(ActionLayerParametersChangeTest, PrintShowsBothSnapshots)
{
    LayerDocument d;
    // Never added to the history, so the test owns the record itself.
    std::unique_ptr<ActionLayerParametersChange> x(d.Opacity(d.a, 0.25f));
    std::ostringstream out;
    x->Print(out);
    const std::string text = out.str();
    const std::string head =
        "ACTION_LAYER_PARAMETERS_CHANGE mLayerId:" + std::to_string(d.a->GetId()) + " mParametersOld:\n";
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_NE(text.find("\n mParametersNew:\n"), std::string::npos);
    // One newline ends each of the two headings; the other fourteen belong to the printed
    // snapshots.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2 + 14);
}

TEST(ActionSelectionTest, RunsOfSelectionChangesCollapse)
{
    History h;
    QPainterPath shown;
    // Stands in for the selection on screen: undo and redo call it with the outline to show.
    const auto apply = [&shown](const QPainterPath& p) { shown = p; };
    // A square at the origin whose side tells the outlines apart, so each step of a run can be
    // recognised by its number.
    const auto rect = [](int w) {
        QPainterPath p;
        p.addRect(0, 0, w, w);
        return p;
    };
    // The third argument says whether the record is mergeable. These three collapse into one entry
    // from 0 to 3.
    h.actions.Add(new ActionSelection(rect(0), rect(1), true, apply));
    h.actions.Add(new ActionSelection(rect(1), rect(2), true, apply));
    h.actions.Add(new ActionSelection(rect(2), rect(3), true, apply));
    EXPECT_EQ(h.actions.GetCount(), 1);
    h.actions.Add(new ActionSelection(rect(3), rect(4), false, apply)); // ends the run after merging
    h.actions.Add(new ActionSelection(rect(4), rect(5), true, apply));
    EXPECT_EQ(h.actions.GetCount(), 2);
    h.actions.Add(new ActionSelection(rect(5), rect(5), true, apply)); // equal outlines still count
    EXPECT_EQ(h.actions.GetCount(), 2);

    h.actions.Undo();
    h.actions.Undo();
    EXPECT_EQ(shown, rect(0));
    // Showing 4 rather than 3 proves that the non-mergeable change was absorbed into the run
    // before closing it.
    h.actions.Redo();
    EXPECT_EQ(shown, rect(4));
    // Closed by the redo; not mergeable again because it absorbed a non-mergeable change.
    static_cast<ActionSelection*>(h.actions.GetCurrentAction())->RestoreMergeable();
    // RestoreMergeable had no effect on the closed run, so this becomes a new entry. The count
    // stays at 2 because adding it discards the undone 4 to 5 entry that was waiting for redo.
    h.actions.Add(new ActionSelection(rect(4), rect(6), true, apply));
    EXPECT_EQ(h.actions.GetCount(), 2);
    // This entry, 4 to 6, was created mergeable, so closing it by hand can be reversed. The next
    // change joins it as 4 to 7.
    static_cast<ActionSelection*>(h.actions.GetCurrentAction())->SetMergeable(false);
    static_cast<ActionSelection*>(h.actions.GetCurrentAction())->RestoreMergeable();
    h.actions.Add(new ActionSelection(rect(6), rect(7), true, apply));
    EXPECT_EQ(h.actions.GetCount(), 2) << "a record made mergeable takes the next change again";

    // Without a function the failure is reported, not a crash.
    History other;
    other.actions.Add(new ActionSelection(rect(0), rect(1), false, {}));
    EXPECT_EQ(other.actions.Undo(), nullptr);
}

TEST(ActionSwitchTilingTest, UndoAndRedoSwitchOnce)
{
    History h;
    bool tiling = false;
    // One function serves both directions, since switching twice leads back to the start.
    const auto sw = [&tiling] { tiling = !tiling; };
    // The switch is made once by hand and the flag is now true; adding the actions does not run
    // the function. Two identical actions stay two entries. Undo must call the function an odd
    // number of times, or the flag would still be true.
    sw();
    h.actions.Add(new ActionSwitchTiling(sw));
    h.actions.Add(new ActionSwitchTiling(sw));
    EXPECT_EQ(h.actions.GetCount(), 2);
    h.actions.Undo();
    EXPECT_FALSE(tiling);
    h.actions.Redo();
    EXPECT_TRUE(tiling);
}
