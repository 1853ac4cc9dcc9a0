// The actions that change the layer stack, driven through the layers model on a real painter (its layer
// manager, fluid engine and history): every undo and redo must give back the document byte for byte,
// with the same layer objects, and leave the simulation holding the current layer.
#include "actions/action_brush_stroke_bitmap.h"
#include "actions/action_collapse_layer.h"
#include "actions/action_new_layer.h"
#include "actions/actions.h"
#include "actions_test_support.h"
#include "model/fluid/fluid.h"
#include "model/fluid/fluid_engine_cpp.h"
#include "model/fluid/layer_fluid.h"
#include "model/layers/layer_manager.h"
#include "model/layers/layer_test_support.h"
#include "painter/layers_model.h"
#include "painter/painter_test_support.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace painter_test;

namespace {

constexpr int kWidth = 64, kHeight = 48;

// What is compared of one layer. The object pointer is part of it, so an undo that rebuilt an
// equal layer in place of the old one would still show as a difference. The map vectors stay empty
// for a bitmap layer.
struct LayerPrint {
    const Layer* object = nullptr;
    int id = -1;
    int type = -1;
    std::string name;
    bool visible = false, locked = false, referential = false;
    float opacity = 0.0f;
    std::vector<unsigned char> image, flow;
    std::vector<float> midA, structure;
};

// The whole document as a user and the simulation see it.
struct Print {
    std::vector<LayerPrint> layers;
    int current = -1;
    // The simulation's flow and amount cells over the canvas, which a load copies in exactly.
    std::vector<unsigned char> engine;
};

template <class T> std::vector<T> copy_of(const T* data, std::int64_t count)
{
    // A null map becomes an empty vector, so two layers without that map compare equal.
    return data ? std::vector<T>(data, data + count) : std::vector<T>();
}

// "" when equal (pixels within the tolerance), else what differs first.
std::string difference(const Print& a, const Print& b, int pixelTolerance = 0)
{
    std::ostringstream out;
    if (a.layers.size() != b.layers.size())
        return "layer count " + std::to_string(a.layers.size()) + " vs " + std::to_string(b.layers.size());
    // The lists have equal length from here on, so one index serves both.
    for (std::size_t i = 0; i < a.layers.size(); ++i) {
        const LayerPrint &x = a.layers[i], &y = b.layers[i];
        const std::string at = "position " + std::to_string(i) + ": ";
        if (x.object != y.object || x.id != y.id || x.type != y.type)
            return at + "another layer (id " + std::to_string(x.id) + " vs " + std::to_string(y.id) + ")";
        if (x.name != y.name || x.visible != y.visible || x.locked != y.locked ||
            x.referential != y.referential || x.opacity != y.opacity)
            return at + "parameters differ (" + x.name + " vs " + y.name + ")";
        // The tolerance decides only whether the images count as different. Once they do, n counts
        // all unequal bytes, including those within the tolerance, and first is the earliest of
        // them: differences at bytes 12 and 13 give "2 bytes from byte 12".
        if (test_support::largest_byte_difference(x.image, y.image) > pixelTolerance) {
            int n = 0;
            std::size_t first = 0;
            for (std::size_t k = 0; k < x.image.size(); ++k)
                if (x.image[k] != y.image[k] && n++ == 0)
                    first = k;
            return at + "pixels differ (" + std::to_string(n) + " bytes from byte " + std::to_string(first) +
                   ": " + std::to_string(x.image[first]) + " vs " + std::to_string(y.image[first]) + ")";
        }
        // The maps are compared exactly, whatever pixel tolerance the caller passed.
        if (x.flow != y.flow || x.midA != y.midA || x.structure != y.structure)
            return at + "fluid maps differ";
    }
    if (a.current != b.current)
        return "current layer " + std::to_string(a.current) + " vs " + std::to_string(b.current);
    if (a.engine != b.engine) {
        // Stops at the first unequal byte or at the end of the shorter list. If one print has no
        // simulation state because a bitmap layer was current, the message names byte 0.
        std::size_t k = 0;
        while (k < a.engine.size() && k < b.engine.size() && a.engine[k] == b.engine[k])
            ++k;
        return "the simulation's state differs at byte " + std::to_string(k) + " of " +
               std::to_string(a.engine.size());
    }
    return std::string();
}

// A real painter in the test's thread with a small artwork; the test's thread is its GUI thread too.
struct Document {
    // The model is built on the painter, so the painter is declared first and the model is
    // released first.
    PainterAquarelle painter;
    std::unique_ptr<LayersModel> model;

    Document()
    {
        // The engine setting comes before the painter is set up, because Engine() dereferences a
        // cast to FluidEngineCPP and needs that engine to be the one running.
        set_engine_setting("CPP");
        setup_local(painter, kWidth, kHeight);
        // A still simulation: the state compared is the document's, not how far the paint has flowed.
        SetPaused(true);
        model = std::make_unique<LayersModel>(&painter);
    }
    void SetPaused(bool paused)
    {
        // The parameter is followed by one pass of the main loop, so the painter has run with the
        // new value before the caller goes on.
        painter.GetFluid()->GetParams().GetParameters().GetBool(FluidParameterIds::mPaused)->SetValue(paused);
        painter.MainLoop();
    }
    ~Document() { model.reset(); }

    LayerManager& Layers() { return *painter.GetLayerManager(); }
    Actions& History() { return *painter.GetActions(); }
    FluidEngineCPP& Engine() { return *dynamic_cast<FluidEngineCPP*>(painter.GetFluid()->GetEngine()); }

    // The stack from the kinds ('f' fluid, 'b' bitmap), top first, named A, B, ... with distinct pixels
    // (fluid layers also with distinct maps); the top layer current. Nothing is recorded.
    void Build(const std::string& kinds)
    {
        // Held until Build() returns, so a test starts with an empty history and can count its own
        // steps from 0.
        Actions_CreateNewActions_ScopedGuard blocked(&History());
        // The artwork's own first layer goes at the end.
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            // Any letter other than 'f' gives a bitmap layer. Inserting at row i keeps the order
            // of the string and pushes the artwork's own layer down: after "fbf" it is at row 3,
            // the row removed below.
            const LayerType::Enum type = kinds[i] == 'f' ? LayerType::FLUID : LayerType::BITMAP;
            LayerBitmap* layer = model->CreateNewLayer(type, int(i), false);
            layer->SetName(std::string(1, char('A' + i)));
        }
        model->RemoveLayerAtPos(int(kinds.size()));
        Layers().SetCurrentLayerByIndex(0, true);
        // Seeds start at 1 and differ by row, so swapped or mixed-up layers show in the pixels.
        // Fill() writes straight into the layer's memory, so the simulation has to load the
        // current layer again afterwards.
        for (std::size_t i = 0; i < kinds.size(); ++i)
            Fill(At(int(i)), int(i) + 1);
        // The simulation takes the filled current layer, as after opening a document.
        if (auto* fluid = dynamic_cast<LayerFluid*>(Layers().GetCurrentLayer()))
            Engine().LoadFromLayerFluid(fluid);
        painter.UpdateOldSnapPix();
        painter.MainLoop();
        // Each fluid layer once through the simulation, which renders it: from then on a visit changes
        // nothing, and a difference means the document changed.
        for (int round = 0; round < 4; ++round)
            for (int i = int(kinds.size()); i-- > 0;) {
                // Rows are visited from the bottom up, for "fbf" as 2, 1, 0, so each round and the
                // whole build end with the top layer current. Tests rely on that when they compare
                // with a print taken right after Build().
                Layers().SetCurrentLayerByIndex(i, true);
                painter.MainLoop();
            }
    }

    static void Fill(LayerBitmap* layer, int seed)
    {
        Image& image = *layer->GetImage();
        layer_test::fill_pattern(image, seed);
        // Opaque or clear pixels only: the simulation renders those back exactly, so a visit of a fluid
        // layer (or of a merge into one) leaves its bytes as they were.
        ColorAPremul* px = image.GetColors();
        // Alpha 200 becomes 255 with its colour kept, while alpha 100 becomes a fully clear pixel.
        for (int i = 0; i < image.GetPixelCount(); ++i)
            px[i] = px[i].a >= 128 ? ColorAPremul(px[i].b, px[i].g, px[i].r, 255) : ColorAPremul(0, 0, 0, 0);
        if (auto* fluid = dynamic_cast<LayerFluid*>(layer)) {
            // Has to follow the pixel loop above, because the map is derived from the final image.
            fluid->UpdateMidAFromImage();
            for (std::int64_t i = 0; i < fluid->GetMapSize(); ++i) {
                // Flow stays within 0 to 199 and structure within 0 to 0.6. For i = 10 and seed 1
                // they are (70 + 31) % 200 = 101 and 11 * 0.05 = 0.55. The seed shifts both
                // patterns, so the maps of neighbouring layers differ.
                fluid->mpFlow[std::size_t(i)] = std::uint8_t((i * 7 + seed * 31) % 200);
                fluid->mpStructure[std::size_t(i)] = float((i + seed) % 13) * 0.05f;
            }
        }
        // Announced once, after the image and the maps are complete.
        layer->NotifyWholeChanged();
    }

    // Fluid layers pass this cast too, as they are also bitmap layers; another kind of layer would
    // give null.
    LayerBitmap* At(int position) { return dynamic_cast<LayerBitmap*>(Layers().GetLayerByIndex(position)); }

    std::string Names()
    {
        std::string names;
        for (int i = 0; i < Layers().GetLayerCount(); ++i)
            names += Layers().GetLayerByIndex(i)->GetName() + (i + 1 < Layers().GetLayerCount() ? "," : "");
        return names;
    }

    Print Take()
    {
        // A pass of the main loop comes first, so work still waiting after an undo or a redo is
        // part of the print. Taking a print therefore moves the painter on and is not a pure read.
        painter.MainLoop();
        Print p;
        for (int i = 0; i < Layers().GetLayerCount(); ++i) {
            auto* layer = At(i);
            LayerPrint l;
            l.object = layer;
            l.id = layer->GetId();
            l.type = int(layer->GetType());
            l.name = layer->GetName();
            l.visible = layer->IsVisible();
            l.locked = layer->IsLocked();
            l.referential = layer->IsReferential();
            l.opacity = layer->GetOpacity();
            const Image* image = layer->GetImage();
            l.image = copy_of(image->GetPixels(), std::int64_t(image->GetByteCount()));
            if (auto* fluid = dynamic_cast<LayerFluid*>(layer)) {
                l.flow = copy_of(fluid->mpFlow.get(), fluid->GetMapSize());
                l.midA = copy_of(fluid->mpMidA.get(), fluid->GetMapSize());
                l.structure = copy_of(fluid->mpStructure.get(), fluid->GetMapSize());
            }
            p.layers.push_back(std::move(l));
        }
        p.current = Layers().GetCurrentLayerId();
        // The simulation matters only while it holds a fluid layer.
        if (dynamic_cast<LayerFluid*>(Layers().GetCurrentLayer())) {
            FluidEngineCPP& e = Engine();
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    // The simulation's grid has a border around the canvas, so a pixel is shifted
                    // by the left and top border and the row length is the grid's. With borders of
                    // 2 and a grid width of 68, pixel (3, 1) would be cell (1 + 2) * 68 + (3 + 2)
                    // = 209.
                    const std::size_t cell = std::size_t(y + e.mBorder[2]) * std::size_t(e.mGridWidth) +
                                             std::size_t(x + e.mBorder[0]);
                    const float amount = e.mMidA.Current()[cell];
                    const auto* bytes = reinterpret_cast<const unsigned char*>(&amount);
                    // The amount is stored as raw bytes, so the comparison is bit for bit. A cell
                    // takes four bytes of amount and one of flow, so byte 327 in a difference
                    // message belongs to cell 65, which is pixel (1, 1) on a canvas 64 wide.
                    p.engine.insert(p.engine.end(), bytes, bytes + sizeof amount);
                    p.engine.push_back(e.mpFlow[cell]);
                }
        }
        return p;
    }

    // The simulation holds the current fluid layer: its flow and amount cells over the canvas are the
    // layer's maps (a load copies them in, a store copies them back).
    void ExpectSimulationHoldsCurrentLayer()
    {
        auto* fluid = dynamic_cast<LayerFluid*>(Layers().GetCurrentLayer());
        // A failed assertion leaves only this function; the calling test carries on. The current
        // layer must be a fluid one. No main loop pass is run here, so callers take a print or run
        // the loop first.
        ASSERT_TRUE(fluid);
        FluidEngineCPP& e = Engine();
        const int w = fluid->GetImage()->GetWidth(), h = fluid->GetImage()->GetHeight();
        // Cells are counted so that a mismatch gives one failure with a total and not one for each
        // of up to 3072 cells.
        int differing = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::size_t cell =
                    std::size_t(y + e.mBorder[2]) * std::size_t(e.mGridWidth) + std::size_t(x + e.mBorder[0]);
                const std::size_t pixel = std::size_t(y) * std::size_t(w) + std::size_t(x);
                if (e.mpFlow[cell] != fluid->mpFlow[pixel] || e.mMidA.Current()[cell] != fluid->mpMidA[pixel])
                    ++differing;
            }
        EXPECT_EQ(differing, 0) << "the simulation does not hold the current layer " << fluid->GetName();
    }

    void Undo() { painter.Undo(); }
    void Redo() { painter.Redo(); }
};

std::vector<int> rows_of(const QList<QVariant>& signal)
{
    // The signal's first argument carries the rows; they are copied into a std::vector to compare
    // directly with the case tables.
    const QVector<int> rows = signal.at(0).value<QVector<int>>();
    return std::vector<int>(rows.begin(), rows.end());
}

// Counts the layer objects destroyed while it lives.
struct Destructions {
    int count = 0;
    void Watch(Layer* layer)
    {
        // QObject emits destroyed from its destructor, so the count rises when a layer is deleted
        // and not when it merely leaves the stack.
        QObject::connect(layer, &QObject::destroyed, [this] { ++count; });
    }
};

} // namespace

TEST(ActionNewLayer, UndoRedoGivesBackTheSameObjectAndTheNeighbourIsCurrent)
{
    Document d;
    d.Build("fbf");
    // Taken with row 0 current, as Build() leaves it. Comparisons with this print must first make
    // row 0 current again.
    const Print before = d.Take();
    LayerBitmap* layer = d.model->CreateNewLayer(LayerType::FLUID, 1, true);
    ASSERT_TRUE(layer);
    EXPECT_EQ(d.Layers().GetCurrentLayer(), layer);
    EXPECT_EQ(d.Layers().GetLayerIndexById(layer->GetId()), 1);
    ASSERT_EQ(d.History().GetCount(), 1);
    EXPECT_EQ(d.History().GetCurrentAction()->GetType(), ActionType::ACTION_NEW_LAYER);
    const Print after = d.Take();
    d.ExpectSimulationHoldsCurrentLayer();

    // The second round shows that an undo and a redo leave the step able to do both again.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        d.Undo();
        // The layer below the new one became current, and the simulation holds it.
        EXPECT_EQ(d.Layers().GetCurrentLayerIndex(), 1);
        // Undo chose row 1, but the first print was taken at row 0, and the current layer and the
        // simulation's state are both compared.
        d.Layers().SetCurrentLayerByIndex(0, true);
        EXPECT_EQ(difference(d.Take(), before), "");
        d.Redo();
        EXPECT_EQ(difference(d.Take(), after), "");
        d.ExpectSimulationHoldsCurrentLayer();
    }
}

TEST(ActionNewLayer, PositionIsClampedIntoTheStack)
{
    Document d;
    d.Build("ff");
    // The layers made by earlier cases stay, so the upper limit grows: -5 goes to row 0 of two
    // layers, then 99 is cut to 3, the end of a stack of three.
    struct Case {
        int asked, row;
    } cases[] = {{-5, 0}, {99, 3}, {1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        LayerBitmap* layer = d.model->CreateNewLayer(LayerType::BITMAP, c.asked, false);
        EXPECT_EQ(d.Layers().GetLayerIndexById(layer->GetId()), c.row);
    }
    EXPECT_EQ(d.History().GetCount(), 0) << "nothing asked to be recorded";
    // A kind the layer manager makes no layer of (2 names none).
    EXPECT_THROW(d.model->CreateNewLayer(LayerType::Enum(2), 0, true), std::runtime_error);
    // Two built layers and three cases make five, so the call that threw added nothing.
    EXPECT_EQ(d.Layers().GetLayerCount(), 5);
}

TEST(ActionNewLayer, AnUndoneLayerDiscardedWithTheRedoTailIsDestroyed)
{
    Document d;
    d.Build("f");
    Destructions gone;
    gone.Watch(d.model->CreateNewLayer(LayerType::FLUID, 0, true));
    d.Undo();
    EXPECT_EQ(gone.count, 0) << "kept for redo";
    // A new step cuts the redo tail: the layer can never come back.
    d.model->CreateNewLayer(LayerType::BITMAP, 0, true);
    EXPECT_EQ(gone.count, 1);
    // The built layer and the new bitmap remain; the undone fluid layer is no longer counted.
    EXPECT_EQ(d.Layers().GetLayerCount(), 2);
}

TEST(ActionDuplicateLayer, CopiesComeAboveTheirSourcesAndUndoRemovesThem)
{
    Document d;
    d.Build("fbf");
    Layer* third = d.At(2);
    // The source is locked and made the referential layer so that the test can show its copy takes
    // over neither.
    third->SetLocked(true);
    third->mParameters.GetBool(LayerParameterIds::IS_REFERENTIAL)->SetValue(true);
    const Print before = d.Take();

    d.model->DuplicateLayersAtPos({0, 2});
    EXPECT_EQ(d.Names(), "A copy (1),A,B,C copy (1),C");
    ASSERT_EQ(d.History().GetCount(), 1);
    auto* action = dynamic_cast<ActionDuplicateLayer*>(d.History().GetCurrentAction());
    ASSERT_TRUE(action);
    // Positions are those after the duplication. The copy of A goes in at 0 and moves C from 2 to
    // 3, so the copy of C lands at 3 and C itself ends at 4.
    EXPECT_EQ(action->GetPositions(), (std::vector<int>{0, 3}));
    // The copies hold their sources' pixels and maps, but are neither locked nor the tracing layer.
    const Print after = d.Take();
    for (auto pair : {std::make_pair(0, 1), std::make_pair(3, 4)}) {
        const LayerPrint &copy = after.layers[std::size_t(pair.first)],
                         &source = after.layers[std::size_t(pair.second)];
        EXPECT_EQ(copy.type, source.type);
        EXPECT_EQ(copy.image, source.image);
        EXPECT_EQ(copy.flow, source.flow);
        EXPECT_EQ(copy.midA, source.midA);
        EXPECT_FALSE(copy.locked);
        EXPECT_FALSE(copy.referential);
    }
    // Row 4 is the original C, which keeps its flag.
    EXPECT_TRUE(after.layers[4].referential);

    d.Undo();
    EXPECT_EQ(difference(d.Take(), before), "");
    d.Redo();
    EXPECT_EQ(d.Names(), "A copy (1),A,B,C copy (1),C");
    // The redo leaves current the layer the duplicate kept current, as the undo did.
    EXPECT_EQ(difference(d.Take(), after), "");
    d.ExpectSimulationHoldsCurrentLayer();

    // A copy of a copy counts on.
    d.model->DuplicateLayersAtPos({0});
    // The number in the name is raised; no second "copy" is added.
    EXPECT_EQ(d.At(0)->GetName(), "A copy (2)");
}

TEST(ActionDeleteLayer, UndoPutsTheSameObjectsBackWhereTheyWere)
{
    Document d;
    d.Build("fbfbf");
    const Print before = d.Take();
    Layer* second = d.At(1);
    Layer* fourth = d.At(3);
    // Both rows hold bitmap layers, so the fluid layer at row 0 stays current through undo and
    // redo and needs no new selection before the redo is compared.
    d.model->RemoveLayersAtPos({1, 3}, LayersModel::RemoveLayerReason::USER_DELETE);
    EXPECT_EQ(d.Names(), "A,C,E");
    const Print after = d.Take();

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        d.Undo();
        // Compares pointers: the step must hand back the very layers it took out, since other
        // steps or views may refer to them.
        EXPECT_EQ(d.At(1), second);
        EXPECT_EQ(d.At(3), fourth);
        d.Layers().SetCurrentLayerByIndex(0, true);
        EXPECT_EQ(difference(d.Take(), before), "");
        d.ExpectSimulationHoldsCurrentLayer();
        d.Redo();
        EXPECT_EQ(difference(d.Take(), after), "");
    }
}

TEST(ActionDeleteLayer, ListsInAnyOrderAndWithRepeatsRemoveExactlyTheListedLayers)
{
    // The returned rows are where each removal happened, counted at that moment and from the top
    // down. For {2, 0} row 0 goes first, C then stands at 1, and the result is {0, 1}. A repeated
    // row counts once and rows outside the stack are ignored. Listing all four rows removes three,
    // because the last layer stays.
    struct Case {
        std::vector<int> rows;
        std::string left;
        std::vector<int> returned;
    } cases[] = {
        {{2, 0}, "B,D", {0, 1}},        {{0, 2}, "B,D", {0, 1}},  {{1, 1}, "A,C,D", {1}},
        {{0, 1, 2, 3}, "D", {0, 0, 0}}, {{7, -1}, "A,B,C,D", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left);
        Document d;
        d.Build("fbfb");
        const Print before = d.Take();
        EXPECT_EQ(d.model->RemoveLayersAtPos(c.rows, LayersModel::RemoveLayerReason::USER_DELETE),
                  c.returned);
        EXPECT_EQ(d.Names(), c.left);
        const Print after = d.Take();
        // With nothing removed there is no step, so there is nothing to undo.
        if (c.returned.empty()) {
            EXPECT_EQ(d.History().GetCount(), 0);
            continue;
        }
        d.Undo();
        d.Layers().SetCurrentLayerByIndex(0, true);
        EXPECT_EQ(difference(d.Take(), before), "");
        d.Redo();
        // Several cases delete the layer that was current, so the layer to compare with is picked
        // by the id in the print and not by a fixed row.
        d.Layers().SetCurrentLayerById(after.current, true);
        EXPECT_EQ(difference(d.Take(), after), "");
    }
}

TEST(ActionDeleteLayer, ALockedLayerInTheListStopsTheWholeDelete)
{
    Document d;
    d.Build("fbf");
    d.At(2)->SetLocked(true);
    // Refused as a whole: no row was acted on.
    EXPECT_EQ(d.model->RemoveLayersAtPos({0, 2}, LayersModel::RemoveLayerReason::USER_DELETE),
              std::vector<int>{});
    EXPECT_EQ(d.Names(), "A,B,C");
    // Row 0 was not locked, yet it stayed as well, and the refusal left no step behind.
    EXPECT_EQ(d.History().GetCount(), 0);
    // A merge ignores locks.
    EXPECT_EQ(d.model->RemoveLayersAtPos({2}, LayersModel::RemoveLayerReason::COLLAPSE),
              (std::vector<int>{2}));
    EXPECT_EQ(d.Names(), "A,B");
}

TEST(ActionDeleteLayer, DeletedLayersLiveWhileTheStepCanBringThemBack)
{
    Document d;
    d.Build("fbf");
    Destructions gone;
    // This test follows one layer through the change of owner: the delete step owns it while the
    // step is done, and the document owns it again once the step is undone. Discarding the step in
    // the wrong state would destroy a layer still in use, or leak it.
    gone.Watch(d.At(1));
    d.model->RemoveLayersAtPos({1}, LayersModel::RemoveLayerReason::USER_DELETE);
    d.Undo();
    // Undone, then discarded by a new step: the layer is the document's again.
    d.model->CreateNewLayer(LayerType::BITMAP, 0, true);
    EXPECT_EQ(gone.count, 0);
    EXPECT_EQ(d.Names(), "Layer 4,A,B,C");

    // The new layer at the top moved B from row 1 to row 2.
    d.model->RemoveLayersAtPos({2}, LayersModel::RemoveLayerReason::USER_DELETE);
    EXPECT_EQ(gone.count, 0) << "kept for undo";
    // Done and cleared with the history: nothing can bring it back.
    d.History().Clear();
    EXPECT_EQ(gone.count, 1);
    EXPECT_EQ(d.Names(), "Layer 4,A,C");
}

TEST(ActionCollapseLayer, MergeOfTwoRowsUndoesToTheFiveLayers)
{
    Document d;
    d.Build("bfbbf");
    const Print before = d.Take();
    LayerBitmap* merged = d.model->CollapseLayers({3, 1});
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->GetType(), LayerType::FLUID) << "a fluid layer among the merged ones";
    // The merged layer keeps the name of the lowest of its layers.
    EXPECT_EQ(d.Names(), "A,D,C,E");
    EXPECT_EQ(d.At(1), merged);
    EXPECT_EQ(d.Layers().GetCurrentLayer(), merged);
    ASSERT_EQ(d.History().GetCount(), 1);
    auto* action = dynamic_cast<ActionCollapseLayer*>(d.History().GetCurrentAction());
    ASSERT_TRUE(action);
    // Source positions are counted with the merged layer already in the stack and the sources not
    // yet taken out: A, merged, B, C, D, E. That puts B at 2 and D at 4, though they were asked
    // for as 1 and 3.
    EXPECT_EQ(action->GetSourcePositions(), (std::vector<int>{2, 4}));
    EXPECT_EQ(action->GetMergedPosition(), 1);
    // The merged layer shows the paint of both.
    const Print after = d.Take();
    // Equality with either source would mean the other one's paint was lost.
    EXPECT_NE(after.layers[1].image, before.layers[1].image);
    EXPECT_NE(after.layers[1].image, before.layers[3].image);

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        d.Undo();
        EXPECT_EQ(d.Layers().GetCurrentLayerIndex(), 1) << "the layer that was at 1";
        // The first print was taken at row 0, so that row is made current before the comparison.
        d.Layers().SetCurrentLayerByIndex(0, true);
        EXPECT_EQ(difference(d.Take(), before), "");
        d.Redo();
        // The redo brings back the same merged object and makes it current without help from the
        // test.
        EXPECT_EQ(d.Layers().GetCurrentLayer(), merged);
        EXPECT_EQ(difference(d.Take(), after), "");
        d.ExpectSimulationHoldsCurrentLayer();
    }
}

TEST(ActionCollapseLayer, NothingToMergeRecordsNothing)
{
    Document d;
    d.Build("bfb");
    d.At(1)->SetVisible(false);
    // Each list leaves fewer than two usable layers: a single row, a row outside the stack, the
    // same row twice, and a hidden layer beside a visible one.
    const std::vector<std::vector<int>> refused = {{0}, {0, 9}, {2, 2}, {1, 2}};
    for (const auto& rows : refused) {
        EXPECT_EQ(d.model->CollapseLayers(rows), nullptr);
        EXPECT_EQ(d.Names(), "A,B,C");
    }
    EXPECT_EQ(d.History().GetCount(), 0);
    // The hidden fluid layer between the two takes no part, so the result is a bitmap and takes
    // its name from C, the lower source.
    LayerBitmap* merged = d.model->CollapseLayers({0, 2});
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->GetType(), LayerType::BITMAP);
    EXPECT_EQ(merged->GetName(), "C");
}

TEST(ActionCollapseLayer, SourcesOfADoneMergeAreDestroyedWithTheHistory)
{
    Document d;
    d.Build("bfb");
    Destructions gone;
    gone.Watch(d.At(0));
    gone.Watch(d.At(1));
    LayerBitmap* merged = d.model->CollapseLayers({0, 1});
    gone.Watch(merged);
    EXPECT_EQ(gone.count, 0);
    d.Undo();
    d.History().Clear();
    // After the undo both sources belong to the document again and the step holds just the merged
    // layer, so clearing the history destroys that one alone.
    EXPECT_EQ(gone.count, 1) << "the merged layer, out of the document";
    d.model->CollapseLayers({0, 1});
    d.History().Clear();
    // The second merge is left done, so clearing now destroys its two sources: 1 + 2 = 3. The
    // second merged layer is in the document and is not watched.
    EXPECT_EQ(gone.count, 3);
}

TEST(ActionChangeLayerOrder, MovesAndTheirUndo)
{
    // The destination is a gap in the numbering before the move, and the moved rows go in front of
    // the layer there. Moving row 0 to 3 puts A before D, and as A no longer counts above it, its
    // new row is 2. Destinations 3 and 4 both leave row 3 in place, and 6 is the end of the stack.
    struct Case {
        std::vector<int> rows;
        int destination;
        std::string moved;
        std::vector<int> selectedAfterRedo;
    } cases[] = {
        {{0}, 3, "B,C,A,D,E,F", {2}},       {{1, 4}, 0, "B,E,A,C,D,F", {0, 1}}, {{2}, 1, "A,C,B,D,E,F", {1}},
        {{2}, 4, "A,B,D,C,E,F", {3}},       {{3}, 3, "A,B,C,D,E,F", {3}},       {{3}, 4, "A,B,C,D,E,F", {3}},
        {{4, 5}, 6, "A,B,C,D,E,F", {4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.moved);
        Document d;
        d.Build("fbfbfb");
        const Print before = d.Take();
        // The spy is set up before the move, so finding one signal after the undo also shows that
        // the move itself sent none. Moves that leave the order alone must send it on undo and
        // redo too.
        QSignalSpy selected(&d.Layers(), &LayerManager::Select_signal);
        d.model->MoveRow(c.rows, c.destination, true);
        EXPECT_EQ(d.Names(), c.moved);
        const Print after = d.Take();
        d.Undo();
        EXPECT_EQ(d.Names(), "A,B,C,D,E,F");
        ASSERT_EQ(selected.count(), 1);
        // takeFirst() also empties the spy, so the count of one after the redo covers the redo
        // alone.
        EXPECT_EQ(rows_of(selected.takeFirst()), c.rows);
        d.Layers().SetCurrentLayerByIndex(0, true);
        EXPECT_EQ(difference(d.Take(), before), "");
        d.Redo();
        EXPECT_EQ(d.Names(), c.moved);
        ASSERT_EQ(selected.count(), 1);
        EXPECT_EQ(rows_of(selected.takeFirst()), c.selectedAfterRedo);
        d.Layers().SetCurrentLayerById(after.current, true);
        EXPECT_EQ(difference(d.Take(), after), "");
    }
}

TEST(ActionConvertLayerToBitmap, TheReplacedLayersComeBackAndRedoPutsTheirBitmapsBack)
{
    Document d;
    d.Build("bfbf");
    const Print before = d.Take();
    Layer* second = d.At(1);
    Layer* fourth = d.At(3);
    // The record is made while the fluid layers are still at rows 1 and 3, because the conversion
    // replaces them. UpdateDetached() follows once both bitmaps are in place, and the record is
    // added last.
    auto* action = new ActionConvertLayerToBitmap({1, 3}, &d.Layers(), d.model.get());
    std::vector<LayerBitmap*> bitmaps;
    for (int p : {1, 3}) {
        // A conversion replaces the layer in its row, so row 3 is still right after row 1 has been
        // converted.
        bitmaps.push_back(d.model->ConvertLayersToBitmapLayers(p));
        ASSERT_TRUE(bitmaps.back());
    }
    action->UpdateDetached();
    d.History().Add(action);
    EXPECT_EQ(d.Names(), "A,B,C,D");
    for (int p : {1, 3}) {
        EXPECT_EQ(d.At(p)->GetType(), LayerType::BITMAP);
        EXPECT_EQ(d.Take().layers[std::size_t(p)].image, before.layers[std::size_t(p)].image);
    }

    d.Undo();
    EXPECT_EQ(d.At(1), second);
    EXPECT_EQ(d.At(3), fourth);
    // Undo leaves the last of the converted rows current, so the test goes back to row 0 before
    // comparing.
    EXPECT_EQ(d.Layers().GetCurrentLayerIndex(), 3);
    d.Layers().SetCurrentLayerByIndex(0, true);
    EXPECT_EQ(difference(d.Take(), before), "");
    d.Redo();
    EXPECT_EQ(d.At(1)->GetType(), LayerType::BITMAP);
    // The redo must not convert afresh: new bitmaps would look alike but would be other objects
    // with no link to later steps.
    EXPECT_EQ(d.At(1), bitmaps[0]);
    EXPECT_EQ(d.At(3), bitmaps[1]);
    EXPECT_EQ(d.Names(), "A,B,C,D");
}

TEST(ActionConvertLayerToBitmap, LaterStepsOnTheBitmapUndoAndRedoAfterTheConversionDid)
{
    // A step recorded after the conversion names the bitmap it made: undoing both and redoing both must
    // give that step the same layer back.
    struct Case {
        const char* what;
        std::function<void(Document&)> then;
        std::string names;
    } cases[] = {
        {"delete",
         [](Document& d) { d.model->RemoveLayersAtPos({1}, LayersModel::RemoveLayerReason::USER_DELETE); },
         "A,C,D"},
        {"merge",
         [](Document& d) {
             // ASSERT macros return from the enclosing function, here just the lambda, so the loop
             // below wraps the call in ASSERT_NO_FATAL_FAILURE to stop the test.
             ASSERT_TRUE(d.model->CollapseLayers({1, 2}));
         },
         "A,C,D"},
        // A stroke's record finds its layer by id.
        {"paint",
         [](Document& d) {
             LayerBitmap* layer = d.At(1);
             // The snapshot has to be taken before the pixels change, so that it holds the image
             // the undo goes back to.
             BitmapSnapshot::Instance().CopyFromWhole(layer->GetImage());
             const BoundingBox<int> box(5, 4, 30, 20);
             Image& image = *layer->GetImage();
             // Both ends of the box are included: 26 columns by 17 rows, 442 pixels, all within
             // the 64 by 48 canvas.
             for (int y = box.y0; y <= box.y1; ++y)
                 for (int x = box.x0; x <= box.x1; ++x)
                     image.GetColors()[std::size_t(y) * std::size_t(image.GetWidth()) + std::size_t(x)] =
                         ColorAPremul(10, 200, 30, 255);
             layer->NotifyWholeChanged();
             auto* stroke = new ActionBrushStrokeBitmap(layer->GetId(), &d.Layers(), 0, {});
             // The box covers exactly the painted pixels and is given before Finish(); the
             // finished record then goes to the history.
             stroke->AddBoundingBox(box);
             stroke->Finish();
             ASSERT_TRUE(d.History().Add(stroke));
         },
         "A,B,C,D"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Document d;
        d.Build("bfbf");
        const Print before = d.Take();
        Destructions gone;
        Layer* replaced = d.At(1);
        gone.Watch(replaced);
        auto* action = new ActionConvertLayerToBitmap({1}, &d.Layers(), d.model.get());
        LayerBitmap* bitmap = d.model->ConvertLayersToBitmapLayers(1);
        ASSERT_TRUE(bitmap);
        // Both the fluid layer and its bitmap are watched, since undo and redo pass each of them
        // between the document and the conversion step.
        gone.Watch(bitmap);
        action->UpdateDetached();
        d.History().Add(action);
        const Print converted = d.Take();
        ASSERT_NO_FATAL_FAILURE(c.then(d));
        EXPECT_EQ(d.Names(), c.names);
        ASSERT_EQ(d.History().GetCount(), 2);
        const Print after = d.Take();

        d.Undo();
        // Undo may leave another layer current than the print has, so the layer is chosen by id
        // before each comparison in this sequence.
        d.Layers().SetCurrentLayerById(converted.current, true);
        EXPECT_EQ(difference(d.Take(), converted), "");
        d.Undo();
        d.Layers().SetCurrentLayerById(before.current, true);
        EXPECT_EQ(difference(d.Take(), before), "");
        d.Redo();
        EXPECT_EQ(d.At(1), bitmap) << "the conversion's own bitmap comes back";
        d.Layers().SetCurrentLayerById(converted.current, true);
        EXPECT_EQ(difference(d.Take(), converted), "");
        d.Redo();
        d.Layers().SetCurrentLayerById(after.current, true);
        EXPECT_EQ(difference(d.Take(), after), "");
        // Leaves the history with the conversion done and the later step undone, the state the
        // final clearing needs.
        d.Undo();
        d.Layers().SetCurrentLayerById(converted.current, true);
        EXPECT_EQ(difference(d.Take(), converted), "");
        EXPECT_EQ(gone.count, 0) << "every layer is still the document's or a step's";

        // Cleared with the later step undone: only the replaced layer has no way back.
        d.History().Clear();
        EXPECT_EQ(gone.count, 1);
        // The bitmap survives the clearing because it stands in the document; the one layer
        // destroyed is the fluid layer that the done conversion was holding.
        EXPECT_EQ(d.At(1), bitmap);
    }
}

TEST(LayerStackActions, WetPaintIsKeptAcrossANewLayerAndItsUndo)
{
    Document d;
    d.Build("f");
    // Build() leaves the simulation paused. It has to run here, or the stroke would not flow.
    d.SetPaused(false);
    // A wet watercolour stroke that is still flowing.
    d.painter.GetBrushAquarellePaintWatercolor()->GetSizeParameter()->SetValue(12.0f);
    BrushAquarellePresetParams params;
    d.painter.GetBrushAquarellePaintWatercolor()->SetBrushPreset(BrushAquarellePreset(
        params, aquarelle_brush_test::soft_disc_shape(), aquarelle_brush_test::even_texture()));
    d.painter.PushMouseMove(Coord2d<float>(10, 10));
    d.painter.PushMousePress(left_press_at(10, 10));
    // The points run from (15, 13) to (50, 34), where the button is released. A main loop pass
    // after each move lets the simulation work on the paint during the stroke.
    for (int i = 1; i <= 8; ++i) {
        d.painter.PushMouseMove(Coord2d<float>(10.0f + 5.0f * float(i), 10.0f + 3.0f * float(i)));
        d.painter.MainLoop();
    }
    d.painter.PushMouseRelease(Coord2d<float>(50, 34), Mouse::BUTTON_LEFT);
    for (int i = 0; i < 4; ++i)
        d.painter.MainLoop();
    // Counts grid cells, border included, that still hold mass. Without any, the test would pass
    // without ever meeting wet paint.
    int wet = 0;
    for (std::int64_t i = 0; i < d.Engine().mCellCount; ++i)
        wet += d.Engine().mMass.Current()[i] > 0.0f ? 1 : 0;
    ASSERT_GT(wet, 0) << "the paint is still wet";

    // The command as the window gives it: finish the stroke, dry into the layer without an undo step,
    // then the new layer.
    d.painter.FinishDrawing();
    {
        // The guard ends with this block, so drying adds no step while the new layer after it is
        // recorded.
        Actions_CreateNewActions_ScopedGuard blocked(&d.History());
        d.painter.DryFluidToActiveLayer(true);
    }
    // Paused before the first print, so that the main loop passes inside Take() do not move the
    // paint between two prints.
    d.SetPaused(true);
    const Print dried = d.Take();
    // The number of steps is read and not assumed; the test needs at least the stroke and then
    // expects one more for the new layer.
    const int strokes = d.History().GetCount();
    ASSERT_GE(strokes, 1);
    d.model->CreateNewLayer(LayerType::FLUID, 0, true);
    const Print added = d.Take();
    EXPECT_EQ(d.History().GetCount(), strokes + 1);
    // The new layer went in at row 0, so the painted one is now at row 1.
    EXPECT_EQ(added.layers[1].image, dried.layers[0].image) << "the painted layer keeps its paint";

    // Loading and rendering partly covered paint again may move a channel by one; the maps stay exact.
    d.Undo();
    EXPECT_EQ(difference(d.Take(), dried, 2), "");
    d.ExpectSimulationHoldsCurrentLayer();
    d.Redo();
    EXPECT_EQ(difference(d.Take(), added, 2), "");
    // Takes the new layer away again, so the next undo reaches the stroke.
    d.Undo();
    // The stroke itself still undoes on its layer.
    d.Undo();
    EXPECT_NE(d.Take().layers[0].image, dried.layers[0].image);
    d.Redo();
    // The check below reads the simulation without running the loop, so the redone stroke gets its
    // pass here.
    d.painter.MainLoop();
    d.ExpectSimulationHoldsCurrentLayer();
}
