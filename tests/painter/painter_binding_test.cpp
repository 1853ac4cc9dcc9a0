// Which images the tools paint into (the document's current layer or the new-brush capture), the repaint
// of editable layers with its processing display, the sample factor change and the painter's small
// queries and hooks.

#include "painter_test_support.h"

#include "actions/actions.h"
#include "core/user_messages.h"
#include "model/animation/animation_manager.h"
#include "model/animation/keyframe_store.h"
#include "model/brushes/brush_aquarelle.h"
#include "model/colors/gradient.h"
#include "model/corona/brush_corona.h"
#include "model/corona/corona_fields.h"
#include "model/corona/layer_corona.h"
#include "model/fluid/layer_fluid.h"
#include "model/frames/image_one_frame_vorle.h"
#include "model/layers/layer_bitmap.h"
#include "model/layers/layer_manager.h"
#include "model/vector/layer_editable_interface.h"
#include "painter/brush_manager_aquarelle.h"
#include "painter/layer_list_model_interface.h"
#include "painter/new_brush_capture_interface.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace painter_test;

namespace {

// The painter gets this object through a raw pointer and never owns it. The canvas (64 x 48) and
// the frame (256 x 256) are the struct's own members, so a test can recognise them by address in
// the brushes and in GetCanvas(). The painter sets the active flag through SetActive(), and the
// test reads it directly.
struct Capture : NewBrushCaptureInterface {
    Canvas canvas{64.0f, 48.0f, QString()};
    ImageOneFrameVorle frame{256, 256, nullptr};
    bool active = false;
    bool IsActive() const override { return active; }
    void SetActive(bool on) override { active = on; }
    Canvas* GetCaptureCanvas() override { return &canvas; }
    ImageOneFrame* GetCaptureFrame() override { return &frame; }
};

// An editable layer as the vector-layer side will make it: a bitmap layer with one stroke.
struct Editable : LayerBitmap, LayerEditableInterface {
    // Whether the layer has stroke points is fixed here for its lifetime. The needs flag starts
    // false and nothing in the struct clears it, so a test plays the finished rendering by setting
    // it to false itself.
    Editable(int w, int h, int id, bool points) : LayerBitmap(w, h, id), points(points) {}
    bool HasStrokePoints() const override { return points; }
    void SetNeedsRepaint(bool on) override { needs = on; }
    bool NeedsRepaint() const override { return needs; }
    bool points;
    bool needs = false;
};

// A painter without a thread of its own: a pass happens only when the test calls MainLoop(), so a
// state between two passes can be checked without waiting. The presenter lambda holds this
// pointer, so the object has to stay where it was built.
struct Local {
    PainterAquarelle painter;
    std::vector<QString> messages;
    UserMessagePresenter old;
    Local()
    {
        // The painter member already exists at this point. The engine setting and the presenter
        // come before setup_local(), so that a message raised during the set-up already lands in
        // the list.
        set_engine_setting("CPP");
        old = set_user_message_presenter(
            [this](UserMessageKind::Enum, const QString& text) { messages.push_back(text); });
        setup_local(painter, 200, 150);
    }
    // The destructor body runs before the members go, so the presenter that writes into messages
    // is replaced while the list still exists, and a message from the painter's own destruction
    // goes to the old one.
    ~Local() { set_user_message_presenter(old); }
    LayerManager* layers() { return painter.GetLayerManager(); }
    // Every brush sees the same pair of images.
    bool AllBrushesUse(Image* layer, ImageOneFrame* target)
    {
        // Compares addresses, not pixels, and one brush with either image wrong fails the whole
        // check. An empty brush list would pass.
        for (BrushAquarelle* b : painter.GetAquarelleBrushes())
            if (b->GetLayerImage() != layer || b->GetTargetImage() != target)
                return false;
        return true;
    }
};

Image* image_of(Layer* layer)
{
    // The cast result is used unchecked, so the layer must be non-null and of a bitmap kind. The
    // set-up's default layer qualifies.
    return dynamic_cast<LayerBitmap*>(layer)->GetImage();
}

} // namespace

TEST(PainterBinding, TheCaptureTakesTheToolsAndGivesThemBackToTheCurrentLayer)
{
    Local l;
    Painter& p = l.painter;
    // Both pointers are noted before the capture comes in, because the later checks need the
    // document's own images to compare with.
    Image* fluidImage = image_of(l.layers()->GetCurrentLayer());
    ImageOneFrame* documentFrame = p.GetAquarelleBrushes().front()->GetTargetImage();
    ASSERT_TRUE(l.AllBrushesUse(fluidImage, documentFrame));

    Capture capture;
    p.SetNewBrushCapture(&capture);
    // The spy has to exist before the first switch, as the count at the end covers all three
    // calls.
    QSignalSpy mode(&p, &PainterQtInterface::DrawingBrushIconModeChanged);
    p.SetIsDrawingBrushIcon_Process(true);
    EXPECT_TRUE(capture.active);
    EXPECT_TRUE(l.AllBrushesUse(capture.canvas.GetImage(), &capture.frame));
    EXPECT_EQ(p.GetCanvas(), &capture.canvas);

    // A hidden layer refuses the tools, unless they paint into the capture.
    l.layers()->GetCurrentLayer()->SetVisible(false);
    p.UpdateToolsEnabled();
    EXPECT_TRUE(p.GetToolManager()->mEnabled.load());

    // Off again: the layer's image comes back; the capture frame stays, as the painter has none of its own.
    p.SetIsDrawingBrushIcon_Process(false);
    EXPECT_TRUE(l.AllBrushesUse(fluidImage, &capture.frame));
    EXPECT_NE(p.GetCanvas(), &capture.canvas);
    p.UpdateToolsEnabled();
    // The layer is still hidden from the step above. With the capture off that counts again, so
    // the same call that left the tools enabled now disables them.
    EXPECT_FALSE(p.GetToolManager()->mEnabled.load());

    // The requested state is reported also when nothing changes.
    p.SetIsDrawingBrushIcon_Process(false);
    // Three calls give three signals, true, false, false, although the last one asked for a state
    // that was already set. A listener must therefore not take each signal for a change.
    ASSERT_EQ(mode.count(), 3);
    EXPECT_EQ(mode.at(0).at(0).toBool(), true);
    EXPECT_EQ(mode.at(1).at(0).toBool(), false);
    EXPECT_EQ(mode.at(2).at(0).toBool(), false);
    // The capture is declared after the painter and so is destroyed before it. Its pointer is
    // taken out while it is still valid.
    p.SetNewBrushCapture(nullptr);
}

TEST(PainterBinding, WithoutABitmapKindLayerTheToolsKeepTheirImageAndTheFaderRedraws)
{
    Local l;
    Painter& p = l.painter;
    LayerBitmap* bitmap = l.layers()->CreateNewLayerBitmap(ColorA<unsigned char>(0, 0, 0, 0));
    // CreateNewLayerBitmap() has already put the layer at the end of the list: with the set-up's
    // one layer the count is now 2, and index 1 is the new one.
    l.layers()->SetCurrentLayerByIndex(l.layers()->GetLayerCount() - 1, true);
    ASSERT_EQ(l.layers()->GetCurrentLayer(), bitmap);
    p.UpdateToolImages();
    EXPECT_EQ(p.GetAquarelleBrushes().front()->GetLayerImage(), bitmap->GetImage());

    // No current layer: the tools keep the bitmap's image, the fader still asks for a full redraw.
    const void* kept = bitmap->GetImage();
    l.layers()->Clear();
    ASSERT_EQ(l.layers()->GetCurrentLayer(), nullptr);
    // Clearing the layers may itself leave a redraw pending. The box is emptied and checked first,
    // so that whatever it holds after the toggle comes from the fader.
    l.layers()->ResetUpdateBox();
    l.layers()->Update(true);
    ASSERT_TRUE(l.layers()->GetPendingRedrawBox().IsEmpty());
    p.GetFader()->Toggle();
    // Only the address is compared, through a void pointer. The image is not read, so the check
    // does not depend on it outliving Clear().
    EXPECT_EQ(static_cast<const void*>(p.GetAquarelleBrushes().front()->GetLayerImage()), kept);
    const BoundingBox<int> redraw = l.layers()->GetPendingRedrawBox();
    EXPECT_EQ(redraw.Width(), p.GetCanvas()->GetWidth());
    EXPECT_EQ(redraw.Height(), p.GetCanvas()->GetHeight());

    // A new artwork's layer takes the tools again.
    p.SetupNewArtwork(
        200.0f, 150.0f, [] {}, false);
    p.GetFader()->Toggle();
    EXPECT_EQ(p.GetAquarelleBrushes().front()->GetLayerImage(), image_of(l.layers()->GetCurrentLayer()));
}

TEST(PainterEditableLayers, MarkedLayersOpenTheDisplayThatClosesWhenTheyHaveRendered)
{
    Local l;
    Painter& p = l.painter;
    const int w = p.GetCanvas()->GetWidth(), h = p.GetCanvas()->GetHeight();
    // Two layers with stroke points, one without and, below, a plain bitmap layer: only the two
    // with points may be marked, which is where the maximum of 2 comes from. The raw pointers are
    // kept to set and read the flags after the layers are handed to the manager.
    auto* first = new Editable(w, h, 101, true);
    auto* empty = new Editable(w, h, 102, false);
    auto* second = new Editable(w, h, 103, true);
    l.layers()->AddLayer(first, -1);
    l.layers()->CreateNewLayerBitmap(ColorA<unsigned char>(0, 0, 0, 0));
    l.layers()->AddLayer(empty, -1);
    l.layers()->AddLayer(second, -1);

    // One list for all three signals, so that their order is checked as well as their number.
    // Separate spies would not show that the maximum comes before the display opens.
    std::vector<std::string> order;
    QObject::connect(&p, &PainterQtInterface::ProcessingSetProgressMax,
                     [&](int n) { order.push_back("max " + std::to_string(n)); });
    QObject::connect(
        &p, &PainterQtInterface::ProcessingShow,
        [&](QString title, QString running, QString done, bool cancelable) {
            // Joins the texts with bars and writes the cancelable flag as a digit, so the 0 at the
            // end of the expected string means that the display cannot be cancelled.
            order.push_back(
                QString("show %1|%2|%3|%4").arg(title, running, done).arg(cancelable).toStdString());
        });
    QObject::connect(&p, &PainterQtInterface::ProcessingFinish, [&] { order.push_back("finish"); });

    p.RepaintAllEditableLayers();
    EXPECT_TRUE(first->needs);
    EXPECT_TRUE(second->needs);
    EXPECT_FALSE(empty->needs);
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[0], "max 2");
    EXPECT_EQ(order[1], "show Processing...|Rendering vector layers...|Done.|0");

    // The display stays open while one marked layer still waits for its rendering.
    first->needs = false;
    p.MainLoop();
    EXPECT_EQ(order.size(), 2u);
    second->needs = false;
    // The first pass after the last flag falls may close the display; the second shows that it is
    // closed only once. Three entries in total: maximum, show, finish.
    p.MainLoop();
    p.MainLoop();
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[2], "finish");
    EXPECT_FALSE(p.IsWaitingForEditableRepaint());
}

TEST(PainterEditableLayers, WithoutEditableLayersNothingIsMarkedAndTheRepaintEndsAtOnce)
{
    Local l;
    Painter& p = l.painter;
    QSignalSpy max(&p, &PainterQtInterface::ProcessingSetProgressMax);
    QSignalSpy show(&p, &PainterQtInterface::ProcessingShow);
    QSignalSpy finish(&p, &PainterQtInterface::ProcessingFinish);
    // With nothing to mark, the maximum is 0, the display is not opened, and the finish signal
    // comes from within this call, without a pass of MainLoop(). A listener can thus get a finish
    // with no show before it.
    p.RepaintAllEditableLayers();
    ASSERT_EQ(max.count(), 1);
    EXPECT_EQ(max.at(0).at(0).toInt(), 0);
    EXPECT_EQ(show.count(), 0);
    EXPECT_EQ(finish.count(), 1);

    // The per-stroke hooks change nothing.
    const int actions = p.GetActions()->GetCount();
    p.RepaintEditorVorleStroke();
    p.RepaintEditorVorleStroke(false, nullptr, -1);
    p.ReinitStrings();
    p.SwitchDrawStrings();
    emit p.RepaintStarted();
    emit p.RepaintFinished(true, true, true);
    EXPECT_EQ(p.GetActions()->GetCount(), actions);
    EXPECT_EQ(p.GetLayerManager()->GetLayerCount(), 1);
}

TEST(PainterSampleFactor, TheLayersTheAnimationAndTheSignalFollowTheFactor)
{
    Local l;
    Painter& p = l.painter;
    AnimationFrameCache& cache = AnimationManager::Instance().frameCache;
    std::vector<float> told;
    // The cache is shared by the whole process and keeps the registration; the test holds only a
    // weak handle to it. The callback writes into a local vector, so it must be removed before the
    // test returns.
    auto registration = cache.callbacks.Add(kAnyThread, [&]() { told.push_back(cache.GetSampleFactor()); });
    QSignalSpy changed(&p, &PainterQtInterface::SampleFactorChanged);
    p.SetSampleFactor(2.0f);
    EXPECT_EQ(p.GetCanvas()->GetSampleFactor(), 2.0f);
    // The canvas is held at its full size divided by the factor: 200 / 2 = 100. Going back to 1
    // gives 200 again.
    EXPECT_EQ(p.GetCanvas()->GetWidth(), 100);
    // The cache is the GUI thread's: a write from the painter thread arrives there.
    ASSERT_TRUE(test_support::wait_until([&]() { return !told.empty(); }));
    EXPECT_EQ(cache.GetSampleFactor(), 2.0f);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], 2.0f);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toFloat(), 2.0f);
    // Returning to 1 checks the way back and also leaves the shared cache at full size for the
    // tests that follow.
    p.SetSampleFactor(1.0f);
    ASSERT_TRUE(test_support::wait_until([&]() { return cache.GetSampleFactor() == 1.0f; }));
    cache.callbacks.Remove(registration.lock());
    EXPECT_EQ(p.GetCanvas()->GetWidth(), 200);
}

// The first corona layer renders at the reduced size: its picture, its fields and their keys follow the
// factor there and back, and it renders again each time.
TEST(PainterSampleFactor, TheCoronaLayerIsHeldReducedWithItsFieldsAndKeysScaled)
{
    Local l;
    Painter& p = l.painter;
    auto* corona = dynamic_cast<LayerCorona*>(l.layers()->CreateNewLayer(LayerType::CORONA, {0, 0, 0, 0}));
    ASSERT_NE(corona, nullptr);
    // Unlike CreateNewLayerBitmap(), CreateNewLayer() does not add the layer to the list, so it is
    // added here; otherwise the factor change would not reach it as one of the document's layers.
    l.layers()->AddLayer(corona, l.layers()->GetLayerCount());
    CoronaField* field = corona->GetCoronaFields()->FieldAt(0);
    field->Pos()->SetValue(Coord2d<float>(100.0f, 60.0f));
    field->Mass()->SetValueOutClamped(400.0f);
    keyframe_store().SetKeyframe(field->Pos(), CurveKeyframe(10, {80.0f, 40.0f}), true, false);
    struct Step {
        float factor;
        int width, height;
        float x, mass, keyX;
    };
    // Lengths follow the factor and the mass follows its square. At factor 2 the position 100
    // becomes 50, the key's 80 becomes 40, and the mass 400 becomes 400 / 4 = 100. The second step
    // starts from these reduced values, so it must multiply them back: 50 x 2 = 100 and 100 x 4 =
    // 400.
    const Step steps[] = {{2.0f, 100, 75, 50.0f, 100.0f, 40.0f}, {1.0f, 200, 150, 100.0f, 400.0f, 80.0f}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.factor);
        // Reset in every step, as the request left by the first step would otherwise satisfy the
        // check in the second.
        corona->render_requested = false;
        p.SetSampleFactor(s.factor);
        EXPECT_EQ(corona->GetImage()->GetSampleFactor(), s.factor);
        EXPECT_EQ(corona->GetImage()->GetWidth(), s.width);
        EXPECT_EQ(corona->GetImage()->GetHeight(), s.height);
        EXPECT_EQ(corona->GetCoronaFields()->canvasWidth, s.width);
        EXPECT_FLOAT_EQ(field->Pos()->GetValue().x, s.x);
        EXPECT_FLOAT_EQ(field->Mass()->GetValue(), s.mass);
        const std::vector<CurveKeyframe> keys = keyframe_store().GetKeyframes(field->Pos());
        // Still one key: scaling rewrites the existing key and adds no second one beside it.
        ASSERT_EQ(keys.size(), 1u);
        EXPECT_FLOAT_EQ(keys[0].values.at(0), s.keyX);
        EXPECT_TRUE(corona->render_requested.load());
        // The brush spreads its points bilinearly only at full resolution.
        ASSERT_NE(p.GetBrushCorona(), nullptr);
        EXPECT_EQ(p.GetBrushCorona()->IsBilinear(), s.factor == 1.0f);
    }
    // The keyframe store is reached through a global function and outlives this test, so the key
    // is removed while the field it belongs to still exists.
    keyframe_store().RemoveKeyframe(field->Pos(), 10);
}

TEST(PainterQueries, BusyHooksAndFlags)
{
    Local l;
    Painter& p = l.painter;
    // The set-up's tool selection waits as a record until the first pass.
    p.MainLoop();
    EXPECT_FALSE(p.IsBusy());
    // Pushed straight into the buffer with no pass run, so the event stays queued and makes the
    // painter busy. Clear() then drops it without a pass.
    p.GetEventsBuffer().Push(EventsBuffer::Event(EventsBuffer::Type::MOVE, [] {}));
    EXPECT_TRUE(p.IsBusy());
    p.GetEventsBuffer().Clear();
    EXPECT_FALSE(p.IsBusy());

    EXPECT_TRUE(p.IsCoronaRefinementEnabled());
    p.SetCoronaRefinementEnabled(false);
    EXPECT_FALSE(p.IsCoronaRefinementEnabled());

    EXPECT_EQ(p.GetGuiMouse(), nullptr);
    Mouse widgetMouse;
    p.SetWidgetMouse(&widgetMouse);
    EXPECT_EQ(p.GetGuiMouse(), &widgetMouse);

    // Hooks the main window has not installed run nothing; installed ones run.
    const Gradient gradient = *p.GetGradient();
    EXPECT_NO_THROW(p.RunStoredCallback());
    // A hook that returns something gives null when it is not installed, so callers have to check
    // the result.
    EXPECT_EQ(p.RunHookGetObject(), nullptr);
    EXPECT_NO_THROW(p.RunHookSelectCurrentLayer());
    EXPECT_NO_THROW(p.RunHookPress(QColor(1, 2, 3)));
    EXPECT_NO_THROW(p.RunHookGradient(gradient));
    QObject panel;
    int selected = 0, gradients = 0;
    QColor pressed;
    p.SetHookGetObject([&] { return &panel; });
    p.SetHookSelectCurrentLayer([&] { ++selected; });
    p.SetHookPress([&](const QColor& c) { pressed = c; });
    p.SetHookGradient([&](const Gradient&) { ++gradients; });
    EXPECT_NO_THROW(p.RunStoredCallback());
    EXPECT_EQ(p.RunHookGetObject(), &panel);
    p.RunHookSelectCurrentLayer();
    EXPECT_EQ(selected, 1);
    p.RunHookPress(QColor(1, 2, 3));
    EXPECT_EQ(pressed, QColor(1, 2, 3));
    p.RunHookGradient(gradient);
    EXPECT_EQ(gradients, 1);
    EXPECT_EQ(p.objectName(), QString("Painter"));
    PainterAquarelle other;
    EXPECT_NE(p.GetScratchImage(), nullptr);
    // Two painters return the same scratch images, so these are shared between instances: what one
    // painter leaves there, another can overwrite.
    EXPECT_EQ(p.GetScratchImage(), other.GetScratchImage());
    EXPECT_EQ(p.GetScratchOuterImage(), other.GetScratchOuterImage());
    EXPECT_NE(p.GetWacomController(), nullptr);
}

TEST(PainterLayersModel, TheRebuildOfANewArtworkIsOneResetOfTheModel)
{
    // Stands in for the layer list's model. The rebuild is handed over as a function that
    // ResetWrapper() has to call; the counts taken around it show that the layers change inside
    // the reset and not before it.
    struct Model : LayerListModelInterface {
        LayerManager* layers = nullptr;
        std::vector<int> countsBefore, countsAfter;
        void ResetWrapper(const std::function<void()>& f) override
        {
            countsBefore.push_back(layers->GetLayerCount());
            f();
            countsAfter.push_back(layers->GetLayerCount());
        }
    } model;
    Local l;
    Painter& p = l.painter;
    model.layers = l.layers();
    l.layers()->CreateNewLayerBitmap(ColorA<unsigned char>(0, 0, 0, 0));
    p.SetLayersModel(&model);
    p.SetupNewArtwork(
        300.0f, 200.0f, [] {}, false);
    p.SetupNewArtwork(
        320.0f, 240.0f, [] {}, true);
    p.SetLayersModel(nullptr);
    // One entry for each new artwork. The first finds two layers, the default one and the added
    // bitmap, and leaves one; the second replaces that one with one.
    EXPECT_EQ(model.countsBefore, (std::vector<int>{2, 1}));
    EXPECT_EQ(model.countsAfter, (std::vector<int>{1, 1}));
    auto* fluid = dynamic_cast<LayerFluid*>(l.layers()->GetLayerByIndex(0));
    ASSERT_NE(fluid, nullptr);
    // The default layer of a new artwork is opaque white paper.
    const unsigned char* px = fluid->GetImage()->GetPixels();
    // Each channel is at most 255, so the sum reaches 1020 only when all four are full. The check
    // therefore does not depend on the channel order.
    EXPECT_EQ(int(px[0]) + px[1] + px[2] + px[3], 4 * 255);
}

TEST(PainterQueries, PreferencesChangedReReadsTheTabletSettings)
{
    Local l;
    Painter& p = l.painter;
    // Taken as a base because the settings may have been loaded before; only the one further load
    // matters.
    const int loads = p.GetWacomController()->GetLoadCount();
    {
        // The inner scope ends this Settings object before the painter is told to read the values
        // again.
        Settings s;
        s.beginGroup("wacom");
        s.setValue("use_pressure", "0");
        s.endGroup();
    }
    p.PreferencesChanged();
    EXPECT_EQ(p.GetWacomController()->GetLoadCount(), loads + 1);
    EXPECT_FALSE(p.GetWacomController()->IsPressureUsed());
    // The settings outlast the test, so the whole group is removed to keep the switched-off
    // pressure out of later tests.
    Settings().remove("wacom");
}
