#include "painter_test_support.h"

#include "actions/action_change_corona_fields.h"
#include "actions/actions.h"
#include "model/brushes/tool_manager.h"
#include "model/corona/brush_corona.h"
#include "model/corona/corona_field_editor_interface.h"
#include "model/corona/corona_fields.h"
#include "model/corona/layer_corona.h"
#include "model/image/image.h"
#include "model/layers/layer_manager.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <vector>

using namespace painter_test;

namespace {

LayerCorona* add_corona_layer(Painter& p)
{
    LayerManager* layers = p.GetLayerManager();
    Layer* layer = layers->CreateNewLayer(LayerType::CORONA, ColorA<unsigned char>(0, 0, 0, 0));
    layers->AddLayer(layer, layers->GetLayerCount());
    layers->SetCurrentLayerById(layer->GetId(), true);
    p.MainLoop();
    return dynamic_cast<LayerCorona*>(layer);
}

int painted_pixels(const LayerCorona* layer)
{
    const Image* image = layer->GetImage();
    int n = 0;
    for (int i = 0; i < image->GetPixelCount(); ++i)
        n += image->GetColors()[i].a != 0;
    return n;
}

// Records what the painter hands to the field editor.
class BindingEditor : public CoronaFieldEditorInterface {
public:
    void SetDragging(bool) override {}
    CoronaFields* GetCoronaFields() const override { return fields; }
    void SetCoronaFields(CoronaFields* f) override
    {
        fields = f;
        handed.push_back(f);
    }
    CoronaFields* fields = nullptr;
    std::vector<CoronaFields*> handed;
};

} // namespace

TEST(PainterCorona, ACoronaLayerTakesTheCoronaBrushWhichRendersItsFields)
{
    set_engine_setting("CPP");
    PainterAquarelle p;
    setup_local(p, 120, 90);
    ASSERT_NE(p.GetBrushCorona(), nullptr);
    EXPECT_EQ(p.GetToolManager()->GetTool(ToolId::CORONA), p.GetBrushCorona());
    const ToolId::Enum before = p.GetToolManager()->mSelectedToolId;

    LayerCorona* layer = add_corona_layer(p);
    ASSERT_NE(layer, nullptr);
    p.MainLoop();
    EXPECT_EQ(p.GetToolManager()->mActiveToolId, ToolId::CORONA);
    EXPECT_EQ(p.GetBrushCorona()->GetCoronaFields(), layer->GetCoronaFields());

    // The new layer's own request renders it for a while, then the brush stops.
    for (int i = 0; i < BrushCorona::kRequestedRenderUpdates + 5; ++i)
        p.MainLoop();
    EXPECT_FALSE(p.GetBrushCorona()->IsDrawing());
    EXPECT_FALSE(layer->render_requested);
    EXPECT_EQ(layer->iterations.load(), BrushCorona::kRequestedRenderUpdates);
    EXPECT_GT(painted_pixels(layer), 0);

    // A field change renders the layer again, from the start: a pass runs as many of the render's
    // updates as fit in its time, so the render may end in the first pass or go on for some.
    const auto picture = [layer] {
        const Image* image = layer->GetImage();
        return QByteArray(reinterpret_cast<const char*>(image->GetColors()),
                          int(image->GetPixelCount() * sizeof(*image->GetColors())));
    };
    const QByteArray first = picture();
    layer->GetCoronaFields()->FieldAt(0)->Mass()->SetValueOutClamped(123.0f);
    p.MainLoop();
    EXPECT_FALSE(layer->render_requested) << "the change asked for a render";
    for (int i = 0; i < BrushCorona::kRequestedRenderUpdates + 5 && p.GetBrushCorona()->IsDrawing(); ++i)
        p.MainLoop();
    EXPECT_FALSE(p.GetBrushCorona()->IsDrawing());
    EXPECT_EQ(layer->iterations.load(), BrushCorona::kRequestedRenderUpdates);
    EXPECT_NE(picture(), first) << "the new fields drew another picture";

    p.GetLayerManager()->SetCurrentLayerByIndex(0, true);
    p.MainLoop();
    p.MainLoop();
    EXPECT_EQ(p.GetToolManager()->mActiveToolId, before);
    EXPECT_EQ(p.GetBrushCorona()->GetCoronaFields(), nullptr);
}

TEST(PainterCorona, RemovingTheLayerWhileItRendersLeavesTheBrushWithNothing)
{
    set_engine_setting("CPP");
    PainterAquarelle p;
    setup_local(p, 120, 90);
    LayerCorona* layer = add_corona_layer(p);
    ASSERT_NE(layer, nullptr);
    p.MainLoop();
    // A pass may run a whole counted render of so small a layer; an open-ended one, as a stroke's, goes
    // on from pass to pass, and the layer goes while it runs.
    p.GetBrushCorona()->RequestRender(0);
    p.MainLoop();
    ASSERT_TRUE(p.GetBrushCorona()->IsDrawing());
    const int id = layer->GetId();
    p.GetLayerManager()->RemoveLayerById(id);
    for (int i = 0; i < 5; ++i)
        p.MainLoop();
    EXPECT_EQ(p.GetBrushCorona()->GetCoronaFields(), nullptr);
}

TEST(PainterCorona, SampleFactorSwitchesTheBilinearDepositAndAsksForARender)
{
    set_engine_setting("CPP");
    PainterAquarelle p;
    setup_local(p, 120, 90);
    LayerCorona* layer = add_corona_layer(p);
    ASSERT_NE(layer, nullptr);
    struct Row {
        float factor;
        bool refinement;
        bool bilinear;
    };
    for (const Row& r :
         {Row{2.0f, true, false}, Row{1.0f, true, true}, Row{2.0f, false, false}, Row{1.0f, false, false}}) {
        p.SetCoronaRefinementEnabled(r.refinement);
        layer->render_requested = false;
        p.SetSampleFactor(r.factor);
        QCoreApplication::processEvents();
        EXPECT_EQ(p.GetBrushCorona()->IsBilinear(), r.bilinear) << r.factor << " " << r.refinement;
        EXPECT_TRUE(layer->render_requested) << r.factor;
    }
}

TEST(PainterCorona, ANewArtworkHandsTheFieldEditorTheCurrentCoronaLayer)
{
    set_engine_setting("CPP");
    PainterAquarelle p;
    setup_local(p, 120, 90);
    BindingEditor editor;
    p.SetCoronaFieldEditor(&editor);
    LayerCorona* made = nullptr;
    p.SetupNewArtwork(
        120, 90,
        [&] {
            LayerManager* layers = p.GetLayerManager();
            Layer* layer = layers->CreateNewLayer(LayerType::CORONA, ColorA<unsigned char>(0, 0, 0, 0));
            layers->AddLayer(layer, 0);
            layers->SetCurrentLayerById(layer->GetId(), true);
            made = dynamic_cast<LayerCorona*>(layer);
        },
        false);
    ASSERT_NE(made, nullptr);
    // Let go of the old set before its layers went, then the new layer's.
    ASSERT_EQ(editor.handed.size(), 2u);
    EXPECT_EQ(editor.handed[0], nullptr);
    EXPECT_EQ(editor.handed[1], made->GetCoronaFields());

    p.SetupNewArtwork(
        120, 90, [] {}, false);
    EXPECT_EQ(editor.fields, nullptr);
    p.SetCoronaFieldEditor(nullptr);
}

TEST(PainterCorona, AFieldEditIsUndoneOnItsOwnLayerAfterTheEditorMovedOn)
{
    set_engine_setting("CPP");
    PainterAquarelle p;
    setup_local(p, 120, 90);
    LayerCorona* first = add_corona_layer(p);
    LayerCorona* second = add_corona_layer(p);
    ASSERT_TRUE(first && second);
    CoronaFields* a = first->GetCoronaFields();
    CoronaFields* b = second->GetCoronaFields();
    BindingEditor editor;
    p.SetCoronaFieldEditor(&editor);
    editor.fields = a;

    const CoronaFields aBefore(*a);
    ActionChangeCoronaFields action(&p);
    action.StoreBefore();
    a->FieldAt(0)->Pos()->SetValue(Coord2d<float>(7, 8));
    a->CountParameter()->SetValueOutClamped(a->GetCountValue() + 1);
    action.StoreAfter();
    ASSERT_TRUE(action.HasChanges());
    const CoronaFields aAfter(*a);
    const int aCountAfter = a->GetCountValue();

    // The user went on to the other corona layer: undo and redo still belong to the first one.
    editor.fields = b;
    const CoronaFields bBefore(*b);
    const int bCount = b->GetCountValue();
    action.Undo();
    QCoreApplication::processEvents();
    EXPECT_TRUE(a->HasSameFields(aBefore));
    EXPECT_EQ(a->GetCountValue(), aBefore.GetCountValue());
    EXPECT_TRUE(b->HasSameFields(bBefore));
    EXPECT_EQ(b->GetCountValue(), bCount);
    action.Redo();
    QCoreApplication::processEvents();
    EXPECT_TRUE(a->HasSameFields(aAfter));
    EXPECT_EQ(a->GetCountValue(), aCountAfter);
    EXPECT_TRUE(b->HasSameFields(bBefore));

    // With the layer gone, undo writes nowhere.
    editor.fields = b;
    p.GetLayerManager()->RemoveLayerById(first->GetId());
    action.Undo();
    QCoreApplication::processEvents();
    EXPECT_TRUE(b->HasSameFields(bBefore));
    p.SetCoronaFieldEditor(nullptr);
}

TEST(PainterCorona, EffectsFollowTheRenderAndAnEffectChangeRendersNothing)
{
    set_engine_setting("CPP");
    PainterAquarelle p;
    setup_local(p, 120, 90);
    LayerCorona* layer = add_corona_layer(p);
    ASSERT_NE(layer, nullptr);
    CoronaFields::FieldSet& set = layer->GetCoronaFields()->GetParameters();
    set.GetBool(CoronaFieldsParameterIds::DO_GLOW)->SetValue(true);
    set.GetFloat(CoronaFieldsParameterIds::GLOW_STRENGTH)->SetValueOutClamped(1.0f);
    for (int i = 0; i < BrushCorona::kRequestedRenderUpdates + 5; ++i)
        p.MainLoop();
    ASSERT_FALSE(p.GetBrushCorona()->IsDrawing());
    const Image* raw = layer->GetRawImage();
    const auto bytes = [](const Image* image) {
        return std::vector<unsigned char>(image->GetPixels(), image->GetPixels() + image->GetByteCount());
    };
    const std::vector<unsigned char> rendered = bytes(raw);
    const std::vector<unsigned char> glowing = bytes(layer->GetImage());
    ASSERT_GT(painted_pixels(layer), 0);
    EXPECT_NE(glowing, rendered);

    const int iterations = layer->iterations.load();
    set.GetFloat(CoronaFieldsParameterIds::GLOW_RADIUS)->SetValueOutClamped(15.0f);
    p.MainLoop();
    p.MainLoop();
    EXPECT_FALSE(p.GetBrushCorona()->IsDrawing());
    EXPECT_EQ(layer->iterations.load(), iterations);
    EXPECT_EQ(bytes(raw), rendered);
    EXPECT_NE(bytes(layer->GetImage()), glowing);

    // Without glow and at full opacity the picture is the render itself.
    set.GetBool(CoronaFieldsParameterIds::DO_GLOW)->SetValue(false);
    set.GetFloat(CoronaFieldsParameterIds::OPACITY)->SetValueOutClamped(1.0f);
    p.MainLoop();
    EXPECT_EQ(bytes(layer->GetImage()), rendered);
    EXPECT_FALSE(p.GetBrushCorona()->IsDrawing());
}

namespace {

std::vector<unsigned char> picture_of(const LayerCorona* layer)
{
    const Image* image = layer->GetImage();
    return std::vector<unsigned char>(image->GetPixels(), image->GetPixels() + image->GetByteCount());
}

// Bytes that differ between two pictures of one size (all of the longer one's when the sizes differ).
std::size_t differing_bytes(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b)
{
    std::size_t n = std::max(a.size(), b.size()) - std::min(a.size(), b.size());
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        n += a[i] != b[i];
    return n;
}

// Passes until the corona brush rests (bounded: a render is 40 updates).
void run_until_rendered(Painter& p)
{
    for (int i = 0; i < 4 * BrushCorona::kRequestedRenderUpdates; ++i) {
        p.MainLoop();
        if (!p.GetBrushCorona()->IsDrawing() && !p.GetBrushCorona()->IsRenderRequested())
            return;
    }
    ADD_FAILURE() << "the corona render did not end; updates left " << p.GetBrushCorona()->GetUpdatesLeft();
}

void make_current(Painter& p, int id)
{
    p.GetLayerManager()->SetCurrentLayerById(id, true);
    QCoreApplication::processEvents();
    p.MainLoop();
    p.MainLoop();
}

} // namespace

// The frame and the points of a render belong to its layer: another layer chosen while a counted
// render runs leaves that layer's picture as its own fields draw it (the render finished over the
// passes; a locked layer's render goes on to its end too, since showing the fields changes nothing),
// and the newly chosen layer keeps its picture.
TEST(PainterCorona, AnotherLayerChosenDuringARenderLeavesEachLayerItsOwnPicture)
{
    struct Row {
        const char* what;
        bool toCorona; // the other corona layer, or the watercolour layer below
        bool locked;   // the rendering layer is locked once its render has begun
    };
    for (const Row& row :
         {Row{"to the other corona layer", true, false}, Row{"to the watercolour layer", false, false},
          Row{"from a locked layer", true, true}}) {
        SCOPED_TRACE(row.what);
        set_engine_setting("CPP");
        PainterAquarelle p;
        setup_local(p, 120, 90);
        const int paperId = p.GetLayerManager()->GetLayerByIndex(0)->GetId();
        LayerCorona* a = add_corona_layer(p);
        ASSERT_NE(a, nullptr);
        run_until_rendered(p);
        LayerCorona* b = add_corona_layer(p);
        ASSERT_NE(b, nullptr);
        run_until_rendered(p);
        const std::vector<unsigned char> bPicture = picture_of(b);
        ASSERT_GT(painted_pixels(b), 0);
        make_current(p, a->GetId());
        run_until_rendered(p);

        // A's render alone, from the start, for the fields it is given: the reference.
        a->GetCoronaFields()->FieldAt(0)->Mass()->SetValueOutClamped(321.0f);
        QCoreApplication::processEvents();
        run_until_rendered(p);
        const std::vector<unsigned char> aAlone = picture_of(a);
        ASSERT_EQ(a->iterations.load(), BrushCorona::kRequestedRenderUpdates);

        // The same render started again and caught part-way, once its picture shows it (a pass may run
        // the whole of so small a render, so the brush's updates are run one by one here, as many as
        // the picture takes to differ, never the whole render).
        a->render_requested = false;
        BrushCorona* brush = p.GetBrushCorona();
        brush->RestartRender(BrushCorona::kRequestedRenderUpdates);
        a->iterations = 0;
        const AffineTransformMapper mapper;
        std::vector<unsigned char> aPart = picture_of(a);
        for (int i = 0;
             i < BrushCorona::kRequestedRenderUpdates / 2 && (i < 5 || differing_bytes(aPart, aAlone) == 0);
             ++i) {
            brush->Update(mapper);
            aPart = picture_of(a);
        }
        ASSERT_TRUE(brush->IsRunningRequestedRender());
        ASSERT_NE(differing_bytes(aPart, aAlone), 0u)
            << "half the render's updates left the picture as the whole render leaves it";
        if (row.locked) {
            a->SetLocked(true);
            QCoreApplication::processEvents();
            run_until_rendered(p);
            ASSERT_EQ(differing_bytes(picture_of(a), aAlone), 0u) << "the locked layer's render stopped";
        }

        make_current(p, row.toCorona ? b->GetId() : paperId);
        // The left layer's render goes on over the passes, as many as its updates take on this machine.
        for (int i = 0; i < 4 * BrushCorona::kRequestedRenderUpdates && brush->IsLeaving(); ++i)
            p.MainLoop();
        EXPECT_FALSE(brush->IsLeaving()) << "the left layer's render did not end";
        for (int i = 0; i < 10; ++i)
            p.MainLoop();
        EXPECT_EQ(differing_bytes(picture_of(b), bPicture), 0u) << "the other layer's picture changed";
        EXPECT_EQ(differing_bytes(picture_of(a), aAlone), 0u)
            << "the render was not finished on its own layer";
        EXPECT_EQ(a->iterations.load(), BrushCorona::kRequestedRenderUpdates);
        if (row.locked)
            a->SetLocked(false);
        if (row.toCorona) {
            // Chosen again, the other layer renders its own fields as it did alone.
            make_current(p, b->GetId());
            b->render_requested = true;
            run_until_rendered(p);
            EXPECT_EQ(differing_bytes(picture_of(b), bPicture), 0u);
        }
    }
}

// A render running when its layer is locked or hidden (the tools are off) goes on to its end: it shows the
// fields, which the lock and the eye keep from changes, not from being shown. Ended, the passes ask for no
// more updates.
TEST(PainterCorona, ARenderOnALockedOrHiddenLayerGoesOnToItsEnd)
{
    for (const bool hide : {false, true}) {
        SCOPED_TRACE(hide ? "hidden" : "locked");
        set_engine_setting("CPP");
        PainterAquarelle p;
        setup_local(p, 120, 90);
        LayerCorona* layer = add_corona_layer(p);
        ASSERT_NE(layer, nullptr);
        run_until_rendered(p);
        BrushCorona* brush = p.GetBrushCorona();
        brush->RestartRender(BrushCorona::kRequestedRenderUpdates);
        layer->iterations = 0;
        const AffineTransformMapper mapper;
        p.GetToolManager()->Update(mapper);
        ASSERT_TRUE(brush->IsRunningRequestedRender());
        if (hide)
            layer->SetVisible(false);
        else
            layer->SetLocked(true);
        QCoreApplication::processEvents();
        run_until_rendered(p);
        EXPECT_EQ(layer->iterations.load(), BrushCorona::kRequestedRenderUpdates);
        for (int i = 0; i < 3; ++i) {
            p.MainLoop();
            EXPECT_EQ(p.GetCoronaUpdatesLastPass(), 0) << "the pass went on asking for updates";
        }
        // A render asked for on the closed layer (a frame of the keys) runs too.
        layer->render_requested = true;
        p.MainLoop();
        EXPECT_GT(p.GetCoronaUpdatesLastPass(), 0) << "the asked render did not start";
        run_until_rendered(p);
        EXPECT_EQ(layer->iterations.load(), BrushCorona::kRequestedRenderUpdates);
    }
}

// A corona stroke keeps its step on each road that ends it: the release, another layer chosen while the
// button is held, and an Undo while it is held (which ends the stroke first, then takes it back). The step
// is the layer's "Stroke" and its undo gives the picture from before the press back.
TEST(PainterCorona, ACoronaStrokeKeepsItsStepOnEveryRoadThatEndsIt)
{
    struct Road {
        const char* what;
        void (*end)(PainterAquarelle&);
        bool undoes;
    };
    const Road roads[] = {
        {"the release",
         [](PainterAquarelle& p) { p.PushMouseRelease(Coord2d<float>(20, 20), Mouse::BUTTON_LEFT); }, false},
        {"another layer chosen",
         [](PainterAquarelle& p) { p.GetLayerManager()->SetCurrentLayerByIndex(0, true); }, false},
        {"an undo while held", [](PainterAquarelle& p) { p.Undo(); }, true},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.what);
        set_engine_setting("CPP");
        PainterAquarelle p;
        setup_local(p, 120, 90);
        LayerCorona* layer = add_corona_layer(p);
        ASSERT_NE(layer, nullptr);
        for (int i = 0; i < BrushCorona::kRequestedRenderUpdates + 5 && p.GetBrushCorona()->IsDrawing(); ++i)
            p.MainLoop();
        ASSERT_FALSE(p.GetBrushCorona()->IsDrawing());
        const Image* image = layer->GetImage();
        const std::vector<unsigned char> before(image->GetPixels(),
                                                image->GetPixels() + image->GetByteCount());
        Actions* history = p.GetActions();
        const int steps = history->GetCurrentIndex();

        p.PushMouseMove(Coord2d<float>(20, 20));
        p.PushMousePress(left_press_at(20, 20));
        for (int i = 0; i < 5; ++i)
            p.MainLoop();
        ASSERT_TRUE(p.GetBrushCorona()->IsDrawing());
        ASSERT_TRUE(p.HasPendingCoronaAction());
        EXPECT_TRUE(history->GetStepState().canUndo);
        EXPECT_EQ(history->GetStepState().undoType, ActionType::ACTION_BRUSH_STROKE_BITMAP);
        road.end(p);
        for (int i = 0; i < 3; ++i)
            p.MainLoop();
        EXPECT_FALSE(p.HasPendingCoronaAction());
        EXPECT_FALSE(p.GetBrushCorona()->IsDrawing());
        const std::vector<unsigned char> painted(image->GetPixels(),
                                                 image->GetPixels() + image->GetByteCount());
        if (road.undoes) {
            EXPECT_EQ(history->GetCurrentIndex(), steps);
            EXPECT_TRUE(history->CanRedo());
        } else {
            ASSERT_NE(painted, before);
            ASSERT_EQ(history->GetCurrentIndex(), steps + 1);
            EXPECT_EQ(history->GetStepState().undoType, ActionType::ACTION_BRUSH_STROKE_BITMAP);
            p.Undo();
        }
        EXPECT_EQ(std::vector<unsigned char>(image->GetPixels(), image->GetPixels() + image->GetByteCount()),
                  before);
        EXPECT_EQ(p.GetLayerManager()->GetCurrentLayerId(), layer->GetId());
        p.Redo();
        EXPECT_NE(std::vector<unsigned char>(image->GetPixels(), image->GetPixels() + image->GetByteCount()),
                  before);
    }
}
