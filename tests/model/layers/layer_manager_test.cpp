/*
 * Exercises a layer stack through a small document built afresh for each case: how layers are
 * made, ordered, moved, removed, merged, duplicated and dumped, and which observers hear about it.
 * Position 0 is the top of the stack, while ids follow the order of creation, so the two agree
 * only until something moves. Removing a layer hands it back to the test, which must delete it; a
 * layer still in the stack stays with the manager. Most cases build a stack of one-letter names,
 * register counting or recording callbacks, act, then compare the order string and the recorded
 * events. A shared check confirms that the order, the id lookups and the current layer still
 * agree.
 */
#include "layer_test_support.h"

#include "core/parameter_types.h"
#include "model/animation/animation_manager.h"

#include <QCoreApplication>
#include <QPixmap>

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

using namespace layer_test;

namespace {

const ColorA<unsigned char> kClear(0, 0, 0, 0);

// Names of the stack from the top down.
std::vector<std::string> names(LayerManager& m)
{
    std::vector<std::string> out;
    for (int i = 0; i < m.GetLayerCount(); ++i)
        out.push_back(m.GetLayerByIndex(i)->GetName());
    return out;
}

// Cross-checks the three ways to reach a layer: the order list, lookup by id and lookup by
// position. The ASSERT lines leave only this helper when they fail, not the calling test, so a
// caller's later lines still run.
void expect_consistent(LayerManager& m)
{
    const std::vector<int> order = m.GetLayerOrder();
    // The sizes must match before the loop, because the loop bound comes from the order list but
    // is also used as a position in the manager.
    ASSERT_EQ(int(order.size()), m.GetLayerCount());
    for (int i = 0; i < int(order.size()); ++i) {
        EXPECT_EQ(m.GetLayerIndexById(order[std::size_t(i)]), i);
        ASSERT_NE(m.GetLayerById(order[std::size_t(i)]), nullptr);
        EXPECT_EQ(m.GetLayerByIndex(i)->GetId(), order[std::size_t(i)]);
    }
    Layer* current = m.GetCurrentLayer();
    if (current) {
        EXPECT_TRUE(m.HasLayerId(current->GetId()));
        EXPECT_EQ(m.GetCurrentLayerId(), current->GetId());
    } else {
        // Without a current layer both the id and the position must read -1, so a stale id left
        // behind by a removal is caught here.
        EXPECT_EQ(m.GetCurrentLayerId(), -1);
        EXPECT_EQ(m.GetCurrentLayerIndex(), -1);
    }
}

// A stack A, B, C, D (top down) named after the letters.
void make_stack(LayerManager& m, const char* letters)
{
    // Each new layer goes to the bottom, so the first letter ends up on top and ids equal
    // positions at first: "ABC" gives A id 0, B id 1, C id 2. The first one made also becomes the
    // current layer, which many cases below rely on.
    for (const char* p = letters; *p; ++p)
        m.CreateNewLayerBitmap(kClear)->SetName(std::string(1, *p));
}

// Joins the names without a separator, which is unambiguous only while every name is a single
// letter.
std::string order_string(LayerManager& m)
{
    std::string s;
    for (auto& n : names(m))
        s += n;
    return s;
}

} // namespace

TEST(LayerManagerTest, NewManagerIsEmpty)
{
    Document doc(8, 8);
    LayerManager& m = doc.manager;
    EXPECT_EQ(m.GetLayerCount(), 0);
    EXPECT_EQ(m.GetCurrentLayer(), nullptr);
    EXPECT_EQ(m.GetCurrentLayerIdParameter()->GetValue(), -1);
    // Even with no layers the manager starts out asking for a full composite.
    EXPECT_TRUE(m.NeedsFullComposite());
    Layer* first = m.CreateNewLayerBitmap(kClear);
    EXPECT_EQ(first->GetId(), 0);
    EXPECT_EQ(m.GetCurrentLayer(), first);
    EXPECT_EQ(m.GetCurrentLayerIdParameter()->GetValue(), 0);
}

TEST(LayerManagerTest, AddingNotifiesAndKeepsTheCurrentLayer)
{
    Document doc(4, 4);
    LayerManager& m = doc.manager;
    int about = 0, changed = 0, index = 0;
    // The last argument decides whether the callback is also run once at registration with the
    // present state. With false the counters start at zero and count only what happens later.
    m.AddLayersAboutToChangeCallback(
        kAnyThread, [&] { ++about; }, false);
    m.AddLayersChangedCallback(
        kAnyThread, [&] { ++changed; }, false);
    m.AddCurrentLayerIndexCallback(
        kAnyThread, [&](int) { ++index; }, false);
    make_stack(m, "ABC");
    EXPECT_EQ(about, 3);
    EXPECT_EQ(changed, 3);
    EXPECT_EQ(index, 0) << "the first layer became current by id";
    EXPECT_EQ(m.GetCurrentLayer()->GetName(), "A");
    // CreateNewLayer only makes the layer; it joins the stack through AddLayer.
    // CreateNewLayerBitmap does both at once.
    Layer* top = m.CreateNewLayer(LayerType::BITMAP, kClear);
    top->SetName("T");
    m.AddLayer(top, 0);
    EXPECT_EQ(order_string(m), "TABC");
    // A has slid from position 0 to 1, yet it stays current: the current layer is held by
    // identity, not by position.
    EXPECT_EQ(m.GetCurrentLayer()->GetName(), "A");
    // The same layer twice, a null one or a position past the end are refused.
    m.AddLayer(top, -1);
    // Position -1 is the request for the bottom of the stack, so here it is the null pointer that
    // is refused, not the position.
    m.AddLayer(nullptr, -1);
    Layer* stray = m.CreateNewLayer(LayerType::BITMAP, kClear);
    m.AddLayer(stray, 9);
    EXPECT_EQ(order_string(m), "TABC");
    // The refused layer never entered the stack, so it still belongs to the test.
    delete stray;
    expect_consistent(m);
}

// The target is a gap in the stack as it was before the move: the layer lands in front of whatever
// stood at that position. In ABCD, 0 to 3 puts A in front of D and gives BCAD, and 0 to 4 puts it
// at the very bottom. Moving a layer onto itself succeeds without a change. A target of 5 or a
// source of -1 or 4 is refused and leaves the order alone.
TEST(LayerManagerTest, MovesFollowTheRowMoveConvention)
{
    struct Case {
        int from, to;
        const char* result;
        bool ok;
    };
    for (const Case& c : {Case{0, 3, "BCAD", true}, Case{3, 1, "ADBC", true}, Case{2, 2, "ABCD", true},
                          Case{0, 4, "BCDA", true}, Case{-1, 2, "ABCD", false}, Case{1, 5, "ABCD", false},
                          Case{4, 0, "ABCD", false}}) {
        Document doc(4, 4);
        make_stack(doc.manager, "ABCD");
        EXPECT_EQ(doc.manager.MoveLayer(c.from, c.to), c.ok) << c.from << "->" << c.to;
        EXPECT_EQ(order_string(doc.manager), c.result) << c.from << "->" << c.to;
        expect_consistent(doc.manager);
    }
}

TEST(LayerManagerTest, MovingTheCurrentLayerReportsItsPosition)
{
    Document doc(4, 4);
    LayerManager& m = doc.manager;
    make_stack(m, "ABCD");
    std::vector<int> reported;
    m.AddCurrentLayerIndexCallback(
        kAnyThread, [&](int p) { reported.push_back(p); }, false);
    // A goes to the gap before D and so ends at position 2, giving BCAD; that is the one report
    // expected. The next move gives DBCA and shifts A to 3, but as A itself was not the layer
    // moved, no report follows. An observer that needs the position after such a move has to ask
    // for it.
    m.MoveLayer(0, 3);
    m.MoveLayer(3, 0);
    EXPECT_EQ(reported, std::vector<int>({2}));
    EXPECT_EQ(m.GetCurrentLayerIndex(), 3) << "moving D to the top pushed A down";
}

TEST(LayerManagerTest, RemovingPassesTheCurrentLayerOn)
{
    Document doc(4, 4);
    LayerManager& m = doc.manager;
    make_stack(m, "ABCDE");
    m.SetCurrentLayerByIndex(2, true);
    std::vector<int> reported;
    m.AddCurrentLayerIndexCallback(
        kAnyThread, [&](int p) { reported.push_back(p); }, false);
    // The pointer is fetched before the removal, since afterwards the stack can no longer supply
    // it and the test has to delete the layer.
    Layer* c = m.GetLayerByIndex(2);
    m.RemoveLayerAtIndex(2);
    delete c;
    EXPECT_EQ(m.GetCurrentLayer()->GetName(), "D");
    EXPECT_EQ(m.GetCurrentLayerIndex(), 2);
    // Two reports come from one removal. D takes over while C is still in the stack, so its
    // position is 3; once C has left, D is at 2. Observers must cope with the intermediate value.
    EXPECT_EQ(reported, std::vector<int>({3, 2}));

    // E is the bottom layer, so there is none below it to take over and the one above, D, becomes
    // current instead.
    Layer* e = m.GetLayerByIndex(3);
    m.SetCurrentLayerByIndex(3, true);
    m.RemoveLayerById(e->GetId());
    delete e;
    EXPECT_EQ(m.GetCurrentLayer()->GetName(), "D");
    EXPECT_EQ(order_string(m), "ABD");

    // A layer above the current one: the current position goes down by one.
    reported.clear();
    Layer* a = m.GetLayerByIndex(0);
    m.RemoveLayer(a->GetId(), 0);
    delete a;
    EXPECT_EQ(reported, std::vector<int>({1}));
    // A position that does not hold that id changes nothing.
    m.RemoveLayer(m.GetLayerIdAtIndex(0), 1);
    m.RemoveLayerAtIndex(7);
    EXPECT_EQ(order_string(m), "BD");
    expect_consistent(m);
}

TEST(LayerManagerTest, RemovingTheOnlyLayerLeavesNoCurrentLayer)
{
    Document doc(4, 4);
    LayerManager& m = doc.manager;
    Layer* only = m.CreateNewLayerFluid(kClear);
    int index = 0;
    m.AddCurrentLayerIndexCallback(
        kAnyThread, [&](int) { ++index; }, false);
    m.RemoveLayerAtIndex(0);
    delete only;
    EXPECT_EQ(m.GetCurrentLayer(), nullptr);
    EXPECT_EQ(m.GetCurrentLayerId(), -1);
    EXPECT_EQ(m.GetCurrentLayerIdParameter()->GetValue(), -1);
    // No position is reported when the last layer goes, so index observers learn of an empty stack
    // only through other means, such as the id parameter turning to -1.
    EXPECT_EQ(index, 0);
    expect_consistent(m);
    m.Update(true); // nothing left to point at
    EXPECT_FALSE(m.IsCurrentLayerVisible());
    Layer* next = m.CreateNewLayerBitmap(kClear);
    // After the stack has been emptied, the next layer made becomes current again, just as in a
    // new manager.
    EXPECT_EQ(m.GetCurrentLayer(), next);
}

TEST(LayerManagerTest, RemovingSeveralPositionsOfTheOldStack)
{
    Document doc(4, 4);
    LayerManager& m = doc.manager;
    make_stack(m, "ABCDEF");
    // The pointers are collected first because every position refers to the stack before the call.
    // Positions 4, 1 and 2 of ABCDEF are E, B and C, leaving ADF. Removing one at a time without
    // adjusting would hit other layers, as positions shift after each removal. The unsorted order
    // is deliberate input, and position 9 is ignored.
    std::vector<Layer*> removed = {m.GetLayerByIndex(4), m.GetLayerByIndex(1), m.GetLayerByIndex(2)};
    m.RemoveLayersAtPositions({4, 1, 2, 9});
    for (Layer* l : removed)
        delete l;
    EXPECT_EQ(order_string(m), "ADF");
    expect_consistent(m);
}

TEST(LayerManagerTest, CurrentLayerChangesInTheOrderObserversRelyOn)
{
    Document doc(4, 4);
    LayerManager& m = doc.manager;
    make_stack(m, "ABC");
    std::vector<std::string> events;
    m.AddCurrentLayerChangedSyncCallback(
        [&](int id) {
            // The manager's own id is recorded alongside the announced one to show that this
            // callback runs before the switch: it hears 2 while the manager still answers 0. It is
            // the last moment at which an observer can still reach the outgoing layer as the
            // current one.
            events.push_back("sync " + std::to_string(id) + " while " +
                             std::to_string(m.GetCurrentLayerId()));
        },
        false);
    m.AddCurrentLayerChangedCallback(
        kAnyThread, [&](int id) { events.push_back("changed " + std::to_string(id)); }, false);
    int parameters = 0;
    m.AddCurrentLayerParameterChangedCallback(
        kAnyThread, [&](int, Parameter*) { ++parameters; }, false);
    m.AddCurrentLayerIndexCallback(
        kAnyThread, [&](int p) { events.push_back("index " + std::to_string(p)); }, false);
    m.SetCurrentLayerByIndex(2, true);
    EXPECT_EQ(events, std::vector<std::string>({"sync 2 while 0", "changed 2", "index 2"}));
    // Changing the current layer also announces each of the new layer's seven parameters, so a
    // panel showing them can refresh without asking.
    EXPECT_EQ(parameters, 7);
    events.clear();
    // Three requests that must stay silent: the layer that is already current, a position one past
    // the end, and an id that no layer has.
    m.SetCurrentLayerByIndex(2, true);
    m.SetCurrentLayerByIndex(3, true);
    m.SetCurrentLayerById(42, true);
    EXPECT_TRUE(events.empty());
}

TEST(LayerManagerTest, ParameterPicksTheCurrentLayerAtTheNextUpdate)
{
    Document doc(4, 4);
    LayerManager& m = doc.manager;
    make_stack(m, "AB");
    // Setting the parameter only records a wish. The current layer stays at id 0 and the change is
    // pending until Update carries it out, so code that needs the new layer at once cannot rely on
    // the parameter alone.
    m.GetCurrentLayerIdParameter()->SetValueOutClamped(1);
    EXPECT_TRUE(m.IsCurrentLayerIdChangePending());
    EXPECT_EQ(m.GetCurrentLayerId(), 0);
    m.Update(true);
    EXPECT_EQ(m.GetCurrentLayerId(), 1);
    EXPECT_FALSE(m.IsCurrentLayerIdChangePending());
    EXPECT_EQ(m.GetCurrentLayerIdParameter()->GetValue(), 1);
    // A foreign id makes no layer current, and the current id still answers from the layer.
    m.GetCurrentLayerIdParameter()->SetValueOutClamped(77);
    m.Update(true);
    EXPECT_EQ(m.GetCurrentLayerId(), 1);
    EXPECT_EQ(m.GetCurrentLayerIdParameter()->GetValue(), 77);
}

// The list names the positions the moved layers now hold. If the current layer is among them it
// stays; otherwise the first of them becomes current. With {2, 3}, current position 5 turns into
// 2, while current position 3 remains.
TEST(LayerManagerTest, ChangeLayerOrderKeepsTheCurrentAmongTheMoved)
{
    Document doc(4, 4);
    LayerManager& m = doc.manager;
    make_stack(m, "ABCDEF");
    std::vector<QVector<int>> emitted;
    QObject::connect(&m, &LayerManager::Select_signal, [&](QVector<int> p) { emitted.push_back(p); });
    m.SetCurrentLayerByIndex(5, true);
    m.ChangeLayerOrder({2, 3});
    EXPECT_EQ(m.GetCurrentLayerIndex(), 2);
    m.SetCurrentLayerByIndex(3, true);
    m.ChangeLayerOrder({2, 3});
    EXPECT_EQ(m.GetCurrentLayerIndex(), 3);
    // Both calls emit the selection, including the second, which left the current layer as it was.
    ASSERT_EQ(emitted.size(), 2u);
    EXPECT_EQ(emitted[1], QVector<int>({2, 3}));
}

TEST(LayerManagerTest, ClearDeletesEverythingAndRestartsIds)
{
    Document doc(4, 4);
    LayerManager& m = doc.manager;
    make_stack(m, "ABC");
    int changed = 0, about = 0;
    m.AddLayersChangedCallback(
        kAnyThread, [&] { ++changed; }, false);
    m.AddLayersAboutToChangeCallback(
        kAnyThread, [&] { ++about; }, false);
    m.Clear();
    EXPECT_EQ(m.GetLayerCount(), 0);
    EXPECT_EQ(m.GetCurrentLayer(), nullptr);
    EXPECT_EQ(m.GetCurrentLayerIdParameter()->GetValue(), -1);
    // Box corners are inclusive, so a 4 by 4 canvas is covered by 0 to 3 on both axes. The whole
    // canvas must be redrawn because every layer is gone.
    EXPECT_EQ(m.GetPendingRedrawBox(), BoundingBox<int>(0, 0, 3, 3));
    EXPECT_EQ(changed, 1);
    // Clear announces only that the layers have changed, not that they are about to. An observer
    // that prepares in the first callback gets no chance to do so here.
    EXPECT_EQ(about, 0);
    // The three old layers used ids 0 to 2; without the restart this one would get 3.
    EXPECT_EQ(m.CreateNewLayerBitmap(kClear)->GetId(), 0);
}

TEST(LayerManagerTest, ReplaysGoOnlyToTheNewSubscriber)
{
    Document doc(4, 4);
    LayerManager& m = doc.manager;
    int before = 0;
    m.AddCurrentLayerIndexCallback(
        kAnyThread, [&](int) { ++before; }, true);
    EXPECT_EQ(before, 0) << "an empty stack replays nothing";
    int bg = 0;
    m.AddBackgroundColorCallback(
        kAnyThread, [&](ColorA<unsigned char>) { ++bg; }, true);
    // The background colour exists without any layer, so its replay happens even on an empty
    // stack, unlike the position above.
    EXPECT_EQ(bg, 1);
    make_stack(m, "ABC");
    m.SetCurrentLayerByIndex(2, true);
    // Zeroed because the earlier subscriber has heard the change to position 2. Any count after
    // this could only come from the second subscriber's replay.
    before = 0;
    int position = -1;
    m.AddCurrentLayerIndexCallback(
        kAnyThread, [&](int p) { position = p; }, true);
    EXPECT_EQ(position, 2);
    EXPECT_EQ(before, 0);
    std::vector<int> ids;
    m.AddLayersParameterChangedCallback(
        kAnyThread, [&](int id, Parameter*) { ids.push_back(id); }, true);
    // Three layers with seven parameters each make 21 calls. They arrive layer by layer from the
    // top, and since ids still equal positions here, the ids come out sorted.
    EXPECT_EQ(ids.size(), 21u);
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
}

TEST(LayerManagerTest, ParameterChangesReachTheListsInOrder)
{
    Document doc(4, 4);
    LayerManager& m = doc.manager;
    make_stack(m, "AB");
    std::vector<std::string> events;
    m.AddCurrentLayerParameterChangedCallback(
        kAnyThread, [&](int id, Parameter*) { events.push_back("current " + std::to_string(id)); }, false);
    m.AddLayersParameterChangedCallback(
        kAnyThread, [&](int id, Parameter*) { events.push_back("all " + std::to_string(id)); }, false);
    m.GetLayerByIndex(0)->SetOpacity(0.5f);
    m.GetLayerByIndex(1)->SetOpacity(0.5f);
    // The current layer's list is served before the list for all layers. Layer 1 is not current,
    // so its change reaches only the second list.
    EXPECT_EQ(events, std::vector<std::string>({"current 0", "all 0", "all 1"}));
}

TEST(LayerManagerTest, OnlyOneReferentialLayer)
{
    Document doc(4, 4);
    LayerManager& m = doc.manager;
    make_stack(m, "AB");
    // Looks the parameter up on each call by position, so the checks below read the present state
    // of both layers.
    auto referential = [&](int position) {
        return m.GetLayerByIndex(position)->mParameters.GetBool(LayerParameterIds::IS_REFERENTIAL);
    };
    referential(0)->SetValue(true);
    referential(1)->SetValue(true);
    // Setting the second layer must clear the flag on the first, and the lock that came with it
    // goes too. Two referential layers at once would make the answer of GetReferentialLayer
    // ambiguous.
    EXPECT_FALSE(referential(0)->GetValue());
    EXPECT_TRUE(referential(1)->GetValue());
    EXPECT_EQ(m.GetReferentialLayer(), m.GetLayerByIndex(1));
    EXPECT_FALSE(m.GetLayerByIndex(0)->IsLocked());
    EXPECT_TRUE(m.GetLayerByIndex(1)->IsLocked());
}

TEST(LayerManagerTest, NewLayersAreNamedAndFilled)
{
    Document doc(3, 2);
    LayerManager& m = doc.manager;
    Layer* a = m.CreateLayerBitmap(ColorA<unsigned char>(0, 0, 255, 255));
    Layer* b = m.CreateLayerBitmap(ColorA<unsigned char>(0, 0, 255, 128));
    EXPECT_EQ(a->GetName(), "Layer 1");
    EXPECT_EQ(b->GetName(), "Layer 1") << "the first was not in the stack yet";
    EXPECT_EQ(dynamic_cast<LayerBitmap*>(a)->GetImage()->GetColors()[5], ColorAPremul(0, 0, 255, 255));
    // Colours are stored premultiplied: 255 at alpha 128 becomes 255 * 128 / 255 = 128. Index 5 is
    // the last pixel of the 3 by 2 image, so the fill reached the end.
    EXPECT_EQ(dynamic_cast<LayerBitmap*>(b)->GetImage()->GetColors()[5], ColorAPremul(0, 0, 128, 128));
    m.AddLayer(a, -1);
    Layer* c = m.CreateLayerBitmap(kClear);
    EXPECT_EQ(c->GetName(), "Layer 2");
    // A kind outside the handled ones throws, but only after an id has been taken. Ids can
    // therefore have gaps and must not be used as a count.
    EXPECT_THROW(m.CreateNewLayer(LayerType::Enum(2), kClear), std::runtime_error);
    Layer* d = m.CreateLayerFluid();
    EXPECT_EQ(d->GetId(), 4) << "the failed creation used up id 3";
    EXPECT_EQ(d->GetType(), LayerType::FLUID);
    EXPECT_GE(doc.painter.mDryCalls, 4);
    // Only a went into the stack. The other three were made but never added, so the test deletes
    // them.
    delete b;
    delete c;
    delete d;
}

// A free name comes back unchanged; a taken one gets a number padded to two digits. Names are
// matched literally, so the brackets in "Sky (1)" and the dot in "a.b" have no pattern meaning,
// and "axb 02" does not count as a numbered "a.b". The match may start inside a longer name,
// though: "Blue Sky 02" counts for "Sky" and pushes the result to "Sky 03".
TEST(LayerManagerTest, UniqueNamesFollowTheNumberingRule)
{
    struct Case {
        std::vector<std::string> existing;
        const char* name;
        const char* result;
    };
    const std::vector<Case> cases = {
        {{"Sky", "Sky 02", "Sky 03"}, "Sky", "Sky 04"},
        {{"Sky"}, "Sky", "Sky 02"},
        {{"Sea"}, "Sky", "Sky"},
        {{"Sky", "Blue Sky 02"}, "Sky", "Sky 03"},
        {{"Sky (1)", "Sky (1) 02"}, "Sky (1)", "Sky (1) 03"},
        {{"a.b", "axb 02"}, "a.b", "a.b 02"},
        {{"Sky", "Sky 2", "Sky 03"}, "Sky", "Sky 04"},
    };
    for (const Case& c : cases) {
        Document doc(2, 2);
        for (const std::string& n : c.existing)
            doc.manager.CreateNewLayerBitmap(kClear)->SetName(n);
        EXPECT_EQ(doc.manager.MakeUniqueLayerName(QString::fromStdString(c.name)).toStdString(), c.result)
            << c.name;
    }
}

TEST(LayerManagerTest, MergeWalksBottomFirstAndSkipsHiddenLayersAndTheTarget)
{
    Document doc(1, 1);
    LayerManager& m = doc.manager;
    make_stack(m, "ABC");
    // Opaque colours merged in NORMAL mode: the last merged (the top) wins.
    const unsigned char colours[3][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    for (int i = 0; i < 3; ++i) {
        auto* l = dynamic_cast<LayerBitmap*>(m.GetLayerByIndex(i));
        l->GetImage()->Fill(ColorAPremul(colours[i][0], colours[i][1], colours[i][2], 255));
    }
    LayerBitmap* target = dynamic_cast<LayerBitmap*>(m.GetLayerByIndex(2));
    // Passed unsorted on purpose. The call sorts the caller's own vector, so a caller must not
    // expect its original order afterwards.
    std::vector<int> positions = {2, 0, 1};
    // No Update follows, so the merge has to honour the hiding straight away. A is thereby
    // skipped, C is the target, and B alone is merged, turning the pixel into B's colour.
    m.GetLayerByIndex(0)->SetVisible(false);
    m.MergeLayers(positions, target);
    EXPECT_EQ(positions, std::vector<int>({0, 1, 2}));
    EXPECT_EQ(target->GetImage()->GetColors()[0], ColorAPremul(0, 255, 0, 255)) << "B merged, A hidden";

    // The target among the positions is not merged into itself.
    LayerBitmap* b = dynamic_cast<LayerBitmap*>(m.GetLayerByIndex(1));
    // Translucent pixels and half opacity are chosen so that a self-merge would show: 100 laid
    // over 200 gives about 100 + 200 * 155 / 255 = 222. An opaque fill would hide the mistake,
    // since it would come out unchanged.
    b->GetImage()->Fill(ColorAPremul(0, 0, 200, 200));
    b->SetOpacity(0.5f);
    b->Update();
    std::vector<int> self = {1};
    m.MergeLayers(self, b);
    EXPECT_EQ(b->GetImage()->GetColors()[0], ColorAPremul(0, 0, 200, 200));
    expect_consistent(m);
}

TEST(LayerManagerTest, DuplicateCopiesKindParametersAndPixels)
{
    Document doc(3, 3);
    LayerManager& m = doc.manager;
    LayerFluid* fluid = m.CreateNewLayerFluid(ColorA<unsigned char>(10, 20, 30, 255));
    fluid->SetName("Wash");
    // A value written by hand into the buffer proves that the duplicate takes over the contents,
    // and is not merely filled with the same colour again.
    fluid->mpMidA[4] = 123.0f;
    Layer* copy = m.DuplicateLayerAtIndex(0);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetType(), LayerType::FLUID);
    EXPECT_EQ(copy->GetName(), "Wash");
    EXPECT_EQ(dynamic_cast<LayerFluid*>(copy)->mpMidA[4], 123.0f);
    // The copy is placed in the stack right away, under its original, so the manager owns it and
    // the test does not delete it.
    EXPECT_EQ(m.GetLayerIndexById(copy->GetId()), 1);
    EXPECT_EQ(m.DuplicateLayerAtIndex(5), nullptr);
    // A vector layer is copied as one; a corona layer is not copied.
    m.AddLayer(m.CreateNewLayer(LayerType::EDITABLE, kClear), -1);
    Layer* vectorCopy = m.DuplicateLayerAtIndex(2);
    ASSERT_NE(vectorCopy, nullptr);
    EXPECT_EQ(vectorCopy->GetType(), LayerType::EDITABLE);
    m.AddLayer(m.CreateNewLayer(LayerType::CORONA, kClear), -1);
    // The stack now holds the fluid layer, its copy, the vector layer, its copy and the corona
    // layer at position 4. Refusing to copy the last leaves the count at 5.
    EXPECT_EQ(m.DuplicateLayerAtIndex(4), nullptr);
    EXPECT_EQ(m.GetLayerCount(), 5);
    expect_consistent(m);
}

// A manager given just a painter can build bitmap layers by itself, while the other kinds depend
// on something the document supplies. Asking for them throws instead of returning null, and leaves
// nothing in the stack.
TEST(LayerManagerTest, WithoutTheDocumentsMakerOnlyBitmapLayersAreMade)
{
    FakePainter painter(4, 4);
    LayerManager bare(&painter);
    std::unique_ptr<Layer> bitmap(bare.CreateNewLayer(LayerType::BITMAP, kClear));
    EXPECT_EQ(bitmap->GetType(), LayerType::BITMAP);
    for (LayerType::Enum kind : {LayerType::EDITABLE, LayerType::CORONA, LayerType::FLUID})
        EXPECT_THROW(bare.CreateNewLayer(kind, kClear), std::runtime_error) << int(kind);
    EXPECT_THROW(bare.CreateLayerFluid(), std::runtime_error);
    EXPECT_EQ(bare.GetLayerCount(), 0);
}

TEST(LayerManagerTest, BoxesAreClampedToTheCanvas)
{
    Document doc(10, 6);
    LayerManager& m = doc.manager;
    m.SetUpdateBox(BoundingBox<int>(-5, -5, 20, 16));
    EXPECT_EQ(m.GetUpdateBox(), BoundingBox<int>(0, 0, 9, 5));
    m.ResetUpdateBox();
    // An empty box must not count as a point at some corner; extending by it leaves the update box
    // empty.
    m.ExtendUpdateBox(BoundingBox<int>());
    EXPECT_TRUE(m.GetUpdateBox().IsEmpty());
    m.ExtendUpdateBox(BoundingBox<int>(2, 2, 3, 3));
    m.ExtendUpdateBox(BoundingBox<int>(8, 1, 12, 2));
    // The union of the two boxes runs from (2, 1) to (12, 3), and the right edge is then cut to 9,
    // the last column of a canvas 10 wide.
    EXPECT_EQ(m.GetUpdateBox(), BoundingBox<int>(2, 1, 9, 3));
    EXPECT_EQ(m.GetLayerIdAtIndex(0), -1);
    EXPECT_EQ(m.GetLayerByIndex(-1), nullptr);
    EXPECT_EQ(m.GetLayerIndexById(3), -1);
}

TEST(LayerManagerTest, RemovedLayerMayOutliveTheManager)
{
    // Declared outside the inner block so that the layer is destroyed after the document and its
    // manager. It must also be taken out of the stack before the block ends, or two owners would
    // hold it.
    std::unique_ptr<Layer> kept;
    {
        Document doc(4, 4);
        make_stack(doc.manager, "AB");
        kept.reset(doc.manager.GetLayerByIndex(1));
        doc.manager.RemoveLayerAtIndex(1);
    }
    // An undo step may still hold the layer; its changes must not reach the dead manager.
    kept->SetOpacity(0.5f);
    dynamic_cast<LayerBitmap*>(kept.get())->NotifyWholeChanged();
    EXPECT_FLOAT_EQ(kept->GetOpacity(), 0.5f);
}

TEST(LayerManagerTest, TheStackDumpListsEachLayerWithItsPositionAndType)
{
    Document doc(8, 8);
    LayerManager& m = doc.manager;
    std::ostringstream empty;
    empty << m;
    EXPECT_EQ(empty.str(), "") << "an empty stack writes nothing";
    make_stack(m, "ABC");
    // Position 3 is the gap past the last of three layers, so A goes to the bottom. The dump lists
    // by id, not by position, hence pos reads 2, 0, 1.
    ASSERT_TRUE(m.MoveLayer(0, 3)); // BCA: ids no longer follow the positions
    std::ostringstream out;
    out << m;
    EXPECT_EQ(out.str(), "total:3 id:0 pos:2 type:0\n"
                         "total:3 id:1 pos:0 type:0\n"
                         "total:3 id:2 pos:1 type:0\n");
}

// The animation preview's frames are pictures of the composed layers: a layer hidden, faded or blended
// otherwise drops them; the same value set again (an undo of a rename applies every parameter, a file's
// layer record, a panel's echo) and the lock, which changes no look, keep minutes of rendering.
TEST(LayerManagerTest, OnlyAChangeOfALayersLookDropsThePreviewFrames)
{
    Document doc(8, 8);
    LayerManager& m = doc.manager;
    make_stack(m, "AB");
    // Layer B is not the current one, so the test also shows that any layer's look matters to the
    // frames, not just the current layer's.
    Layer* layer = m.GetLayerByIndex(1);
    AnimationManager& store = AnimationManager::Instance();
    // Puts a single frame into an emptied cache before every case, since an earlier case may have
    // dropped it. The store is shared by the whole process, so leftovers from other tests are
    // cleared as well.
    const auto cache = [&] {
        store.frameCache.Clear(false);
        store.frameCache.SetFrame(3, QPixmap(2, 2), store.frameCache.GetTargetIterations());
        ASSERT_TRUE(store.frameCache.IsFrameCached(3));
    };
    struct Case {
        const char* what;
        std::function<void()> change;
        bool drops;
    };
    // The cases run in order on the same layer and build on each other: "hidden again" is a repeat
    // only because "hidden" came just before, and "shown" is a real change for the same reason.
    // Reordering them changes the expected results.
    const Case cases[] = {
        {"shown again while shown", [&] { layer->SetVisible(true); }, false},
        {"the same opacity", [&] { layer->SetOpacity(layer->GetOpacity()); }, false},
        {"locked", [&] { layer->SetLocked(true); }, false},
        {"hidden", [&] { layer->SetVisible(false); }, true},
        {"hidden again", [&] { layer->SetVisible(false); }, false},
        {"shown", [&] { layer->SetVisible(true); }, true},
        {"faded", [&] { layer->SetOpacity(0.5f); }, true},
        {"another blend mode",
         [&] {
             layer->mParameters.GetEnum(LayerParameterIds::BLENDING_MODE)
                 ->SetValue(int(ColorMixMode::MULTIPLY));
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An ASSERT inside the lambda returns from the lambda alone; this wrapper stops the test
        // too.
        ASSERT_NO_FATAL_FAILURE(cache());
        c.change();
        // Lets work posted to the event loop run, so a drop that is delivered late is still seen
        // by the check below.
        QCoreApplication::processEvents();
        EXPECT_EQ(!store.frameCache.IsFrameCached(3), c.drops);
    }
    // Leaves the shared store empty for tests that run later in the same process.
    store.frameCache.Clear(false);
}
