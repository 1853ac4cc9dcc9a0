// The keyboard actions and Layer menu commands through the real main window, its painter thread, its
// viewport and its layer manager: real key events on the window, effects read back from the document.
#include "qt/main_window/main_window.h"

#include "main_window_painter_support.h"

#include "core/parameter_types.h"
#include "core/settings.h"
#include "model/brush_engines/brush_aquarelle_engine.h"
#include "model/brushes/brush_aquarelle_paint.h"
#include "model/brushes/tool_manager.h"
#include "model/fluid/fluid.h"
#include "model/fluid/layer_fluid.h"
#include "model/image/image.h"
#include "model/layers/layer.h"
#include "model/layers/layer_manager.h"
#include "painter/painter.h"
#include "qt/canvas/glwidget.h"
#include "qt/keyboard/keyboard_action_manager.h"
#include "qt/panels/panel_tilt.h"
#include "qt/widgets/tilt_view.h"
#include "support/test_settings.h"
#include "support/test_support.h"
#include "view/viewport.h"

#include <QAction>
#include <QApplication>
#include <QColor>
#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>

using main_window_test::in_painter;
using main_window_test::KeyRouter;
using main_window_test::painter_of;
using test_support::wait_until;

namespace {

// What the layer commands can change. The defaults for visible and tracing also stand when there
// is no current layer.
struct LayerState {
    int count = 0;
    int index = -1;
    bool visible = false;
    bool tracing = false;
};

// Reads all values in one painter call, so that index and flags describe the same layer even while
// a change is on its way.
LayerState layer_state(MainWindow& window)
{
    LayerState s;
    in_painter(window, [&s](Painter* painter) {
        LayerManager* layers = painter->GetLayerManager();
        s.count = layers->GetLayerCount();
        s.index = layers->GetCurrentLayerIndex();
        if (Layer* layer = layers->GetCurrentLayer()) {
            s.visible = layer->IsVisible();
            s.tracing = layer->IsReferential();
        }
    });
    return s;
}

// Asks the painter directly, without in_painter, so callers poll it until a key's effect arrives.
QColor paint_colour(MainWindow& window)
{
    const ColorA<unsigned char> c = painter_of(window)->GetColors().GetCurrentColor();
    return QColor(c.r, c.g, c.b, c.a);
}

// One window serves all tests of the suite, so angle, tilt, layers, tool and shortcuts carry over
// from one test to the next. Tests that move the view or the tilt bring them back to zero, and a
// test that needs a certain state sets it first.
class KeyHandlersTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        {
            // Comes before the window is built, so that it starts from empty settings and not from
            // those of an earlier run.
            test_support::clear_settings();
        }
        window = new MainWindow;
        window->StartPeriodicUpdate();
        window->show();
        // Waits for the default document; the tests need its painter, viewport and layer.
        ASSERT_TRUE(wait_until([]() { return window->windowTitle().contains("TavrineArtwork.tav"); }, 60000));
        window->activateWindow();
        QApplication::setActiveWindow(window);
        window->FocusCanvas();
        // The view and colour actions have no keys of their own in the built-in layout.
        KeyboardActionManager& keys = KeyboardActionManager::Instance();
        // The tests below press these keys literally, so a binding changed here must be changed
        // there too. GetAction is used without a check: each id has to exist.
        for (const auto& binding :
             std::vector<std::pair<const char*, const char*>>{{"inc_angle", "F5"},
                                                              {"dec_angle", "F6"},
                                                              {"reset_angle", "F7"},
                                                              {"flip", "F8"},
                                                              {"color_change_hue_p", "F9"},
                                                              {"color_change_hue_m", "Shift+F9"},
                                                              {"color_change_sat_m", "F10"},
                                                              {"color_change_lum_m", "F11"},
                                                              {"color_change_lum_p", "Shift+F11"},
                                                              {"enable_disable_tilt", "Alt+F9"}})
            keys.GetAction(binding.first)->SetShortcut(binding.second, true);
    }
    static void TearDownTestSuite()
    {
        // Deleted by hand, as the static pointer owns the window, and cleared so that it does not
        // dangle.
        delete window;
        window = nullptr;
    }

    QWidget* canvas() const { return window->GetCanvasWidget(); }
    Viewport* viewport() const { return painter_of(*window)->GetViewport(); }

    // Static because the suite's set-up runs once, before there is a fixture object to hold it.
    static MainWindow* window;
};

MainWindow* KeyHandlersTest::window = nullptr;

} // namespace

// The rows build on each other and are not independent: two presses of F5 give 10 and 20, F6 goes
// back to 10, F7 to 0, and F8 twice flips and unflips. From 0, F6 gives -10 and not 350.
TEST_F(KeyHandlersTest, ViewKeysTurnFlipAndResetTheRealViewport)
{
    // Routes keys for this test alone; the filter goes when the test ends.
    KeyRouter router(*window);
    Viewport* view = viewport();
    ASSERT_TRUE(view);
    // A flip on either axis counts, seen as a negative factor in the mapper.
    auto flipped = [view]() { return view->GetMapper().flip_x < 0.0 || view->GetMapper().flip_y < 0.0; };
    struct Case {
        Qt::Key key;
        // The absolute angle expected after the press, not the change it makes.
        float angle;
        bool flipped;
    } cases[] = {
        {Qt::Key_F5, 10.0f, false},  {Qt::Key_F5, 20.0f, false}, {Qt::Key_F6, 10.0f, false},
        {Qt::Key_F7, 0.0f, false},   {Qt::Key_F8, 0.0f, true},   {Qt::Key_F8, 0.0f, false},
        {Qt::Key_F6, -10.0f, false}, {Qt::Key_F7, 0.0f, false},
    };
    int step = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(step++);
        QTest::keyClick(canvas(), c.key);
        // Polled, since the key event may return before the viewport has taken the change.
        EXPECT_TRUE(wait_until([&]() {
            return std::fabs(view->GetAngle() - c.angle) < 0.01f && flipped() == c.flipped;
        })) << "angle "
            << view->GetAngle() << " flipped " << flipped();
    }

    // Which way a step turns the picture on the screen (y grows downwards): the canvas's x axis.
    QTest::keyClick(canvas(), Qt::Key_F5);
    ASSERT_TRUE(wait_until([&]() { return std::fabs(view->GetAngle() - 10.0f) < 0.01f; }, 60000));
    // A copy, so the check below looks at the mapper as it was at 10 degrees.
    const AffineTransformMapper mapper = view->GetMapper();
    EXPECT_GT(mapper.forward.m12, 0.0) << "the x axis points down and right: the picture turned clockwise";
    // Ties the names the user reads to the direction just measured.
    EXPECT_EQ(KeyboardActionManager::Instance().GetAction("inc_angle")->GetName(), "Rotate Clockwise");
    EXPECT_EQ(KeyboardActionManager::Instance().GetAction("dec_angle")->GetName(), "Rotate Counterclockwise");
    // What the user sees: the paper's top edge falls to the right.
    QTest::qWait(500);
    // Saved for the eye; nothing is asserted on it.
    canvas()->grab().save(test_support::output_dir() + "/key_handlers_inc_angle.png");
    // Back to zero, because the next part counts its angle from there.
    QTest::keyClick(canvas(), Qt::Key_F7);
    ASSERT_TRUE(wait_until([&]() { return std::fabs(view->GetAngle()) < 0.01f; }, 60000));

    // Auto-repeated presses keep turning the view.
    QTest::keyPress(canvas(), Qt::Key_F6);
    // A press marked as auto-repeat. With the first press it makes two steps of -10, so -20 is
    // expected; were repeats dropped, the view would stay at -10.
    QTest::simulateEvent(canvas(), true, Qt::Key_F6, Qt::NoModifier, QString(), true, 0);
    QTest::keyRelease(canvas(), Qt::Key_F6);
    EXPECT_TRUE(wait_until([&]() { return std::fabs(view->GetAngle() + 20.0f) < 0.01f; }, 60000))
        << view->GetAngle();
    QTest::keyClick(canvas(), Qt::Key_F7);
    ASSERT_TRUE(wait_until([&]() { return std::fabs(view->GetAngle()) < 0.01f; }, 60000));
}

// Follows the tilt from the dial to the fluid's parameter. The key must set the parameter to zero
// while the dial remembers its value, so the second press restores 0.003 without its being set
// again.
TEST_F(KeyHandlersTest, EnableDisableTiltSwitchesTheTiltOffAndBackOn)
{
    KeyRouter router(*window);
    TiltView* dial = window->GetTiltPanel()->GetTiltView();
    auto tiltX = [] {
        // Starts at a value no check below expects, so a read that did not happen is not taken for
        // a tilt of zero.
        float x = -1.0f;
        in_painter(*window, [&x](Painter* p) {
            x = p->GetFluid()
                    ->GetParams()
                    .GetParameters()
                    .GetFloat(FluidParameterIds::tiltSpeedX)
                    ->GetValue();
        });
        return x;
    };
    // Locked to the canvas, a view change that the test before left on its way does not turn the tilt.
    dial->SetLockToCanvas(true);
    dial->SetTilt(QVector2D(0.003f, 0.0f));
    // Exact comparison of floats is meant: the value has to come through unchanged.
    ASSERT_TRUE(wait_until([&] { return tiltX() == 0.003f; }));
    QTest::keyClick(canvas(), Qt::Key_F9, Qt::AltModifier);
    EXPECT_TRUE(wait_until([&] { return tiltX() == 0.0f; }));
    EXPECT_FALSE(dial->IsActive());
    QTest::keyClick(canvas(), Qt::Key_F9, Qt::AltModifier);
    EXPECT_TRUE(wait_until([&] { return tiltX() == 0.003f; }));
    EXPECT_TRUE(dial->IsActive());
    // Leaves no tilt behind for the tests that share the window.
    dial->ResetTilt();
    EXPECT_TRUE(wait_until([&] { return tiltX() == 0.0f; }));
}

TEST_F(KeyHandlersTest, HoldKeysPanAndRotateUntilReleased)
{
    KeyRouter router(*window);
    auto* glwidget = static_cast<GLWidget*>(canvas());
    Painter* painter = painter_of(*window);
    Viewport* view = viewport();

    QTest::keyPress(canvas(), Qt::Key_R);
    // Checked at once: the rotate mode has to be set by the time the key event returns, whereas
    // the pan below is polled on the viewport.
    EXPECT_TRUE(glwidget->IsRotateMode());
    EXPECT_TRUE(painter->IsMovingViewport());
    QTest::keyRelease(canvas(), Qt::Key_R);
    EXPECT_FALSE(glwidget->IsRotateMode());
    EXPECT_FALSE(painter->IsMovingViewport());

    QTest::keyPress(canvas(), Qt::Key_Space);
    EXPECT_TRUE(wait_until([&]() { return view->IsMoving(); }, 60000));
    QTest::keyRelease(canvas(), Qt::Key_Space);
    EXPECT_TRUE(wait_until([&]() { return !view->IsMoving(); }, 60000));

    // A menu command while the key is held ends the rotation as the release would.
    QTest::keyPress(canvas(), Qt::Key_R);
    ASSERT_TRUE(glwidget->IsRotateMode());
    // Ends the held action without a key release. The real release that follows comes when nothing
    // is held any more, and leaves no key down.
    KeyboardActionManager::Instance().ReleaseHeldAction();
    EXPECT_FALSE(glwidget->IsRotateMode());
    EXPECT_FALSE(painter->IsMovingViewport());
    QTest::keyRelease(canvas(), Qt::Key_R);
}

TEST_F(KeyHandlersTest, ColourKeysStepTheCurrentPaintColour)
{
    KeyRouter router(*window);
    // In HSV this is a hue of 100 with saturation near 224 and value near 214, far enough from the
    // ends that no step of 22 or 15 below is cut off or wraps.
    painter_of(*window)->SetCurrentColor(QColor::fromHsl(100, 200, 120));
    // The keys step the colour panel's rows (hue, saturation and value of HSV in its default model); with
    // the default sensitivity a hue step is 22 degrees, a step of another component 15.
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        // Changes against the colour before the press. The third one is compared with the value of
        // HSV, despite its name.
        int hue, saturation, lightness;
    } cases[] = {
        {Qt::Key_F9, Qt::NoModifier, 22, 0, 0},     {Qt::Key_F9, Qt::ShiftModifier, -22, 0, 0},
        {Qt::Key_F10, Qt::NoModifier, 0, -15, 0},   {Qt::Key_F11, Qt::NoModifier, 0, 0, -15},
        {Qt::Key_F11, Qt::ShiftModifier, 0, 0, 15},
    };
    int step = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(step++);
        // Read anew for every row, so the rounding of one step does not add to the next.
        const QColor before = paint_colour(*window);
        QTest::keyClick(canvas(), c.key, c.modifiers);
        // The colour is kept as 8-bit RGB: the components come back within a little.
        auto near = [](int a, int b) { return std::abs(a - b) <= 2; };
        EXPECT_TRUE(wait_until([&]() {
            const QColor now = paint_colour(*window);
            // Plain differences are enough here because the hue stays between about 100 and 122;
            // the wrap has its own check below.
            return near(now.hsvHue(), before.hsvHue() + c.hue) &&
                   near(now.hsvSaturation(), before.hsvSaturation() + c.saturation) &&
                   near(now.value(), before.value() + c.lightness);
        })) << paint_colour(*window).hsvHue()
            << " " << paint_colour(*window).hsvSaturation() << " " << paint_colour(*window).value()
            << " from " << before.hsvHue() << " " << before.hsvSaturation() << " " << before.value();
    }

    // The hue wraps round; the value stops at black.
    painter_of(*window)->SetCurrentColor(QColor::fromHsl(350, 255, 10));
    // The colour set above has an HSV value of about 20: the first F11 leaves 5, and the second
    // must stop at 0 and not go below.
    QTest::keyClick(canvas(), Qt::Key_F9);
    QTest::keyClick(canvas(), Qt::Key_F11);
    QTest::keyClick(canvas(), Qt::Key_F11);
    EXPECT_TRUE(wait_until([&]() { return paint_colour(*window).lightness() == 0; }, 60000));
    // Set afresh, since black no longer carries a hue to read. A step of 22 from 350 gives 372,
    // which wraps to 12.
    painter_of(*window)->SetCurrentColor(QColor::fromHsl(350, 255, 128));
    QTest::keyClick(canvas(), Qt::Key_F9);
    EXPECT_TRUE(wait_until([&]() { return std::abs(paint_colour(*window).hslHue() - 12) <= 1; }, 60000))
        << paint_colour(*window).hslHue();
}

TEST_F(KeyHandlersTest, LayerKeysAndCommandsActOnTheCurrentLayer)
{
    KeyRouter router(*window);
    // Two more layers besides the default one; the first position is current.
    in_painter(*window, [](Painter* painter) {
        LayerManager* layers = painter->GetLayerManager();
        for (int i = 0; i < 2; ++i)
            layers->CreateNewLayerFluid(ColorA<unsigned char>(0, 0, 0, 0));
        layers->SetCurrentLayerByIndex(0, true);
    });
    // The default layer and the two new ones; this holds as long as no earlier test in the suite
    // leaves a layer behind.
    ASSERT_EQ(layer_state(*window).count, 3);
    ASSERT_EQ(layer_state(*window).index, 0);

    // Finds a command by its id property, which does not depend on the menu text. The cast on the
    // null gives both returns the same type, as the lambda's deduced result needs.
    auto action = [](const char* id) {
        for (QAction* a : window->actions())
            if (a->property("id").toString() == id)
                return a;
        return static_cast<QAction*>(nullptr);
    };
    QAction* showLayer = action("menuLayers_show_layer");
    QAction* tracingLayer = action("menuLayers_do_render_structure");
    ASSERT_TRUE(showLayer && tracingLayer);
    // The marks must match the first layer before any command runs, or the first trigger would
    // start from a stale state.
    EXPECT_TRUE(wait_until([&]() { return showLayer->isChecked() && !tracingLayer->isChecked(); }, 60000));

    // The rows form one walk through three layers. Layer 2 is hidden and layer 1 set to tracing,
    // then both are left and visited again, which shows that each flag stays with its layer.
    struct Case {
        const char* what;
        std::function<void()> act;
        // The position expected afterwards. At the ends it does not wrap: a further step from 2
        // stays at 2, and one from 0 stays at 0.
        int index;
        bool visible, tracing;
    } cases[] = {
        {"next layer", [&]() { QTest::keyClick(canvas(), Qt::Key_BracketRight, Qt::AltModifier); }, 1, true,
         false},
        {"next layer", [&]() { QTest::keyClick(canvas(), Qt::Key_BracketRight, Qt::AltModifier); }, 2, true,
         false},
        {"past the bottom", [&]() { QTest::keyClick(canvas(), Qt::Key_BracketRight, Qt::AltModifier); }, 2,
         true, false},
        {"hide", [&]() { showLayer->trigger(); }, 2, false, false},
        {"previous layer", [&]() { QTest::keyClick(canvas(), Qt::Key_BracketLeft, Qt::AltModifier); }, 1,
         true, false},
        {"tracing", [&]() { tracingLayer->trigger(); }, 1, true, true},
        {"previous layer", [&]() { QTest::keyClick(canvas(), Qt::Key_BracketLeft, Qt::AltModifier); }, 0,
         true, false},
        {"past the top", [&]() { QTest::keyClick(canvas(), Qt::Key_BracketLeft, Qt::AltModifier); }, 0, true,
         false},
        {"back to the tracing layer",
         [&]() { QTest::keyClick(canvas(), Qt::Key_BracketRight, Qt::AltModifier); }, 1, true, true},
        {"tracing off", [&]() { tracingLayer->trigger(); }, 1, true, false},
        {"back to the hidden one",
         [&]() { QTest::keyClick(canvas(), Qt::Key_BracketRight, Qt::AltModifier); }, 2, false, false},
        {"show", [&]() { showLayer->trigger(); }, 2, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.act();
        // The new state is polled through the painter, since the command may return before the
        // layer has changed.
        EXPECT_TRUE(wait_until([&]() {
            const LayerState s = layer_state(*window);
            return s.index == c.index && s.visible == c.visible && s.tracing == c.tracing;
        })) << "index "
            << layer_state(*window).index;
        // The check marks follow the current layer, whatever made it change.
        EXPECT_TRUE(wait_until(
            [&]() { return showLayer->isChecked() == c.visible && tracingLayer->isChecked() == c.tracing; }));
    }

    // Clear Layer empties the current layer as one undo step.
    auto alpha_at_centre = [&]() {
        // No pixel has this alpha, so a read that did not happen fails both the 0 and the 255
        // check.
        int alpha = -1;
        in_painter(*window, [&alpha](Painter* painter) {
            Layer* layer = painter->GetLayerManager()->GetCurrentLayer();
            // Valid while the current layer is a LayerBitmap, which the cast does not check; the
            // layer made below is one.
            const Image* image = static_cast<LayerBitmap*>(layer)->GetImage();
            // Pixels lie row by row. In an image of 320 x 240 the centre would be 120 * 320 + 160
            // = 38560.
            alpha = image
                        ->GetColors()[std::size_t(image->GetHeight() / 2) * std::size_t(image->GetWidth()) +
                                      std::size_t(image->GetWidth() / 2)]
                        .a;
        });
        return alpha;
    };
    // A bitmap layer filled with opaque red.
    in_painter(*window, [](Painter* painter) {
        LayerManager* layers = painter->GetLayerManager();
        Layer* layer = layers->CreateNewLayerBitmap(ColorA<unsigned char>(0, 0, 255, 255));
        // The Delete key works on the current layer, so the filled one has to be made current
        // first.
        layers->SetCurrentLayerById(layer->GetId(), true);
    });
    ASSERT_EQ(alpha_at_centre(), 255);
    // One undo must bring back the full alpha and one redo must empty the layer again; a clear
    // recorded as several steps would fail here.
    QTest::keyClick(canvas(), Qt::Key_Delete);
    EXPECT_TRUE(wait_until([&]() { return alpha_at_centre() == 0; }, 60000));
    QTest::keyClick(canvas(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(wait_until([&]() { return alpha_at_centre() == 255; }, 60000));
    QTest::keyClick(canvas(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(wait_until([&]() { return alpha_at_centre() == 0; }, 60000));
}

// Holds the key across a change of tool. The mode that must come back belongs to the watercolour
// brush, not to the tool current at the release.
TEST_F(KeyHandlersTest, HeldEraseModeComesBackAsItWasAlsoAfterAToolChange)
{
    KeyRouter router(*window);
    KeyboardActionManager::Instance().GetAction("hold_switch_erase_mode")->SetShortcut("F12", true);
    // Reads the watercolour brush whichever tool is current; -1 means that the tool is missing or
    // of another type.
    auto erase_mode = [](Painter* p) {
        auto* client = dynamic_cast<BrushAquarelleEngineClient*>(
            p->GetToolManager()->GetTool(ToolId::AQUARELLE_PAINT_WATERCOLOR));
        return client ? int(client->ReadEngineBool(BrushAquarelleEngineParameterIds::PaintEraseMode)) : -1;
    };
    int mode = -1;
    // The window is shared: what the layer changes of the tests before posted settles first, so that
    // nothing chooses another tool between this choice and the key.
    QCoreApplication::processEvents();
    ASSERT_TRUE(main_window_test::wait_passes(painter_of(*window), 3));
    // Run a second time because the painter's passes may have posted events back to the window in
    // answer to the first round.
    QCoreApplication::processEvents();
    in_painter(*window, [&](Painter* p) {
        p->GetToolManager()->SelectBrushOrLast(ToolId::AQUARELLE_PAINT_WATERCOLOR);
        mode = erase_mode(p);
    });
    // The press can be judged only from a known start, here with erasing off.
    ASSERT_EQ(mode, 0);
    QTest::keyPress(canvas(), Qt::Key_F12);
    in_painter(*window, [&](Painter* p) { mode = erase_mode(p); });
    EXPECT_EQ(mode, 1);
    // The eraser is chosen while the key is held: toggling back there would do nothing.
    in_painter(*window, [](Painter* p) { p->GetToolManager()->SelectBrushOrLast(ToolId::ERASER); });
    QTest::keyRelease(canvas(), Qt::Key_F12);
    // The mode is read while the eraser is still current, and then the watercolour brush is chosen
    // again for the tests that follow.
    in_painter(*window, [&](Painter* p) {
        mode = erase_mode(p);
        p->GetToolManager()->SelectBrushOrLast(ToolId::AQUARELLE_PAINT_WATERCOLOR);
    });
    EXPECT_EQ(mode, 0);
}

// Two ways out of the resize mode: a release simply ends it, while a cancel also puts the size
// back.
TEST_F(KeyHandlersTest, BrushResizeKeyHoldsTheResizeModeAndACancelRestoresTheSize)
{
    KeyRouter router(*window);
    KeyboardActionManager& keys = KeyboardActionManager::Instance();
    keys.GetAction("brush_resize")->SetShortcut("F4", true);
    in_painter(*window, [](Painter* p) {
        p->GetToolManager()->SelectBrushOrLast(ToolId::AQUARELLE_PAINT_WATERCOLOR);
    });
    bool resizing = false;
    float size = 0.0f;
    // Refills both locals on each call, so every check must be preceded by a fresh read through
    // in_painter.
    auto state = [&](Painter* p) {
        resizing = p->GetToolManager()->mResizingBrush.load();
        size = p->GetBrushAquarellePaintWatercolor()->GetSizeParameter()->GetValue();
    };
    QTest::keyPress(canvas(), Qt::Key_F4);
    in_painter(*window, state);
    EXPECT_TRUE(resizing);
    QTest::keyRelease(canvas(), Qt::Key_F4);
    in_painter(*window, state);
    EXPECT_FALSE(resizing);

    // Kept apart because the next read overwrites size. It was taken after a press and release
    // with no drag between them.
    const float before = size;
    QTest::keyPress(canvas(), Qt::Key_F4);
    // A drag would change the size meanwhile; the cancel (focus lost) puts back the size of the press.
    in_painter(*window, [before](Painter* p) {
        // Stands in for the drag: a size of 30 would become 50 here, and the cancel must bring
        // back 30.
        p->GetBrushAquarellePaintWatercolor()->GetSizeParameter()->SetValueOutClamped(before + 20.0f);
    });
    // The cancel itself. The key is still down at this point, so the restored size cannot come
    // from its release.
    keys.ReleaseHeldAction();
    in_painter(*window, state);
    EXPECT_FALSE(resizing);
    EXPECT_FLOAT_EQ(size, before);
    // The key comes up after the mode has ended, so no press is left open in the shared window.
    QTest::keyRelease(canvas(), Qt::Key_F4);
}
