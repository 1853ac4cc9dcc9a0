// The blur and glow filters through the real window and its painter thread: preview, Cancel back to
// the byte, OK as one undo step undone to the byte, and quick value changes that end on the last value.
#include "qt/main_window/main_window.h"

#include "main_window_painter_support.h"

#include "actions/actions.h"
#include "core/color_a.h"
#include "model/fluid/fluid.h"
#include "model/fluid/fluid_engine.h"
#include "model/image/image.h"
#include "model/image/image_effects.h"
#include "model/layers/layer_bitmap.h"
#include "model/layers/layer_manager.h"
#include "painter/layers_model.h"
#include "painter/painter.h"
#include "qt/dialogs/dialog_effects.h"
#include "qt/widgets/spinbox.h"
#include "support/message_recorder.h"
#include "support/test_settings.h"
#include "support/test_support.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <new>
#include <string>
#include <vector>

using main_window_test::in_painter;
using test_support::wait_until;

namespace {

using Pixels = std::vector<unsigned char>;

void start(MainWindow& window)
{
    window.StartPeriodicUpdate();
    window.show();
    ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains("TavrineArtwork.tav"); }, 60000));
}

// A bitmap layer on top, current, with sharp edges for the filters to soften.
void add_bitmap_layer(MainWindow& window)
{
    LayersModel* model = window.GetLayersModel();
    in_painter(window, [model](Painter* painter) {
        LayerBitmap* layer = model->CreateNewLayer(LayerType::BITMAP, 0, false);
        ASSERT_NE(layer, nullptr);
        LayerManager* layers = painter->GetLayerManager();
        ASSERT_EQ(layers->GetCurrentLayerId(), layer->GetId());
        Image* image = layer->GetImage();
        for (int y = 200; y < 600; y += 80)
            image->FillBox(BoundingBox<int>(300, y, 1500, y + 30), ColorAPremul(60, 30, 200, 255));
        layers->RedrawCurrentLayer();
        // Painted as a user paints: one recorded step, after which the history knows these pixels.
        painter->AddBitmapAction();
    });
}

Pixels current_pixels(MainWindow& window)
{
    Pixels pixels;
    in_painter(window, [&pixels](Painter* painter) {
        auto* layer = dynamic_cast<LayerBitmap*>(painter->GetLayerManager()->GetCurrentLayer());
        const Image* image = layer->GetImage();
        pixels.assign(image->GetPixels(), image->GetPixels() + image->GetByteCount());
    });
    return pixels;
}

int history_steps(MainWindow& window)
{
    int steps = 0;
    in_painter(window, [&steps](Painter* painter) { steps = painter->GetActions()->GetCurrentIndex() + 1; });
    return steps;
}

// The effect computed here, from the source pixels, as the dialog should have computed it.
Pixels expected_effect(MainWindow& window, const Pixels& source, bool glow, int radiusValue,
                       int strengthValue)
{
    Pixels result;
    in_painter(window, [&](Painter* painter) {
        auto* layer = dynamic_cast<LayerBitmap*>(painter->GetLayerManager()->GetCurrentLayer());
        Image image(layer->GetImage()->GetWidth(), layer->GetImage()->GetHeight());
        std::copy(source.begin(), source.end(), image.GetPixels());
        const EffectRangeMaps& maps = EffectRangeMaps::Instance();
        const int radius = int(maps.GetRadiusMap().Unmap(float(radiusValue)));
        if (glow) {
            ImageEffects::Glow(&image, maps.GetStrengthMap().Unmap(float(strengthValue)), radius);
            ImageEffects::FinishGlow();
        } else {
            ImageEffects::FastBlur(&image, radius);
            ImageEffects::FastBlur(&image, radius);
            ImageEffects::FinishFastBlur();
        }
        result.assign(image.GetPixels(), image.GetPixels() + image.GetByteCount());
    });
    return result;
}

// Runs the dialog's command; `user` acts once it shows and ends it.
void run_effect(const std::function<void()>& command, DialogEffect* dialog, const std::function<void()>& user)
{
    bool acted = false;
    QTimer::singleShot(0, dialog, [&]() {
        acted = true;
        user();
    });
    command();
    EXPECT_TRUE(acted);
    EXPECT_FALSE(dialog->isVisible());
}

void press(DialogEffect* dialog, QDialogButtonBox::StandardButton button)
{
    dialog->buttonBox->button(button)->click();
}

} // namespace

TEST(MainWindowEffects, BlurPreviewsCancelsToTheByteAndKeepsTheLastValueAsOneUndoStep)
{
    test_support::clear_settings();
    MainWindow window;
    start(window);
    add_bitmap_layer(window);
    const Pixels source = current_pixels(window);
    const int steps = history_steps(window);
    DialogEffectBlur* blur = window.GetBlurDialog();
    ASSERT_NE(blur, nullptr);
    ASSERT_TRUE(blur->checkboxPreview->isChecked()) << "the preview is on by default";
    ASSERT_EQ(blur->spinboxRadius->value(), 12);

    // Cancel after a preview: the layer's pixels as they were, nothing in the history.
    bool previewed = false;
    run_effect([&]() { window.EffectBlur(); }, blur,
               [&]() {
                   previewed = wait_until([&]() { return current_pixels(window) != source; }, 60000);
                   window.grab().save(test_support::output_dir() + "/effect_blur_preview.png");
                   press(blur, QDialogButtonBox::Cancel);
               });
    EXPECT_TRUE(previewed);
    EXPECT_EQ(current_pixels(window), source);
    EXPECT_EQ(history_steps(window), steps);

    // Ten quick value changes: the layer ends on the last one, and OK keeps exactly that.
    run_effect([&]() { window.EffectBlur(); }, blur,
               [&]() {
                   for (int v = 20; v < 40; v += 2)
                       blur->spinboxRadius->setValue(v);
                   press(blur, QDialogButtonBox::Ok);
               });
    const Pixels blurred = current_pixels(window);
    EXPECT_EQ(blurred, expected_effect(window, source, false, 38, 0)) << "stale preview kept";
    EXPECT_EQ(history_steps(window), steps + 1);
    EXPECT_LT(blur->GetComputedRuns(), 1 + 10 + 1) << "every request computed on its own";

    // One undo step back to the source, to the byte.
    in_painter(window, [](Painter* painter) { painter->Undo(); });
    EXPECT_TRUE(wait_until([&]() { return current_pixels(window) == source; }));
    EXPECT_EQ(history_steps(window), steps);
}

TEST(MainWindowEffects, GlowWithThePreviewOffTouchesNothingUntilOk)
{
    test_support::clear_settings();
    MainWindow window;
    start(window);
    add_bitmap_layer(window);
    const Pixels source = current_pixels(window);
    const int steps = history_steps(window);
    DialogEffectGlow* glow = window.GetGlowDialog();
    ASSERT_NE(glow, nullptr);
    ASSERT_EQ(glow->spinboxStrength->value(), 33);

    bool restored = false, untouched = false;
    run_effect([&]() { window.EffectGlow(); }, glow,
               [&]() {
                   ASSERT_TRUE(wait_until([&]() { return current_pixels(window) != source; }));
                   glow->checkboxPreview->setChecked(false);
                   restored = wait_until([&]() { return current_pixels(window) == source; }, 60000);
                   glow->spinboxStrength->setValue(80);
                   glow->spinboxRadius->setValue(30);
                   QTest::qWait(200);
                   untouched = current_pixels(window) == source;
                   press(glow, QDialogButtonBox::Ok);
               });
    EXPECT_TRUE(restored) << "turning the preview off puts the source back";
    EXPECT_TRUE(untouched) << "a value change with the preview off reached the layer";
    EXPECT_EQ(current_pixels(window), expected_effect(window, source, true, 30, 80));
    EXPECT_EQ(history_steps(window), steps + 1);
    // The dialog opens again with its last values and preview state.
    EXPECT_FALSE(glow->checkboxPreview->isChecked());
    EXPECT_EQ(glow->spinboxStrength->value(), 80);
}

// Layers of other kinds derive from the bitmap kind but keep their content elsewhere (the fluid layer's
// paint lives in the simulation, the vector layer's in its curves), and the history keeps no bitmap step
// for them: preview, OK and Cancel leave them alone, also when the dialog is opened by other code than
// the window's command, which refuses such layers up front. Corona layers join the table once they exist.
TEST(MainWindowEffects, LayersThatAreNotBitmapsStayUntouched)
{
    test_support::clear_settings();
    MainWindow window;
    start(window);
    DialogEffectBlur* blur = window.GetBlurDialog();
    LayersModel* model = window.GetLayersModel();
    for (LayerType::Enum type : {LayerType::FLUID, LayerType::EDITABLE}) {
        SCOPED_TRACE(int(type));
        bool made = false;
        in_painter(window, [&](Painter* painter) {
            LayerBitmap* layer = model->CreateNewLayer(type, 0, false);
            made = layer && painter->GetLayerManager()->GetCurrentLayerId() == layer->GetId();
        });
        ASSERT_TRUE(made);
        // A new layer is drawn whole on a later pass (the fluid engine renders the layer it loaded, the
        // vector layer its strokes), over a fill made before: the fill waits for that drawing.
        bool drawn = false;
        for (int i = 0; i < 600 && !drawn; ++i) {
            in_painter(window, [&](Painter* painter) {
                painter->RenderPendingEditableLayers();
                const FluidEngine* engine = painter->GetFluid()->GetEngine();
                drawn = type != LayerType::FLUID || (engine && engine->mRenderBox.IsEmpty());
            });
            if (!drawn) {
                ASSERT_TRUE(main_window_test::wait_passes(main_window_test::painter_of(window), 1));
            }
        }
        ASSERT_TRUE(drawn);
        in_painter(window, [&](Painter* painter) {
            auto* layer = dynamic_cast<LayerBitmap*>(painter->GetLayerManager()->GetCurrentLayer());
            ASSERT_TRUE(layer && layer->GetImage());
            layer->GetImage()->FillBox(BoundingBox<int>(300, 200, 900, 260), ColorAPremul(60, 30, 200, 255));
            painter->GetLayerManager()->RedrawCurrentLayer();
        });
        const Pixels source = current_pixels(window);
        const int steps = history_steps(window);
        for (auto button : {QDialogButtonBox::Cancel, QDialogButtonBox::Ok})
            run_effect([&]() { blur->exec(); }, blur,
                       [&]() {
                           blur->spinboxRadius->setValue(blur->spinboxRadius->value() == 30 ? 31 : 30);
                           QTest::qWait(300);
                           press(blur, button);
                       });
        in_painter(window, [](Painter*) {}); // the finish job has run
        EXPECT_EQ(current_pixels(window), source);
        EXPECT_EQ(history_steps(window), steps);
        EXPECT_EQ(blur->GetComputedRuns(), 0);
    }
}

// Short of memory for the source's copy or the effect's planes, Layer > Blur and Layer > Glow say so and
// the program lives: the dialog closes, the layer keeps its pixels to the byte and the history gains no
// step; the next use works. The failure is a real std::bad_alloc thrown where the job allocates.
TEST(MainWindowEffects, ShortOfMemoryTheFiltersSaySoAndLeaveTheLayerAsItWas)
{
    test_support::clear_settings();
    MainWindow window;
    start(window);
    add_bitmap_layer(window);
    const Pixels source = current_pixels(window);
    const int steps = history_steps(window);
    std::atomic<bool> armed{false};
    std::string failingStage;
    DialogEffect::SetAllocationHookForTest([&](const char* what) {
        if (armed.load() && failingStage == what)
            throw std::bad_alloc();
    });
    // When the job fails: as the dialog shows, at a value typed while it previews, or at OK.
    enum class When { SHOW, CHANGE, OK };
    struct Case {
        const char* command;
        const char* stage;
        When when;
        const char* text;
    };
    const char* const blurText = "Not enough memory to blur the layer.";
    const char* const glowText = "Not enough memory to make the layer glow.";
    const Case cases[] = {
        {"menuLayers_effect_blur", "copy", When::SHOW, blurText},
        {"menuLayers_effect_blur", "effect", When::SHOW, blurText},
        {"menuLayers_effect_blur", "effect", When::CHANGE, blurText},
        {"menuLayers_effect_blur", "effect", When::OK, blurText},
        {"menuLayers_effect_glow", "copy", When::SHOW, glowText},
        {"menuLayers_effect_glow", "effect", When::SHOW, glowText},
        {"menuLayers_effect_glow", "effect", When::CHANGE, glowText},
        {"menuLayers_effect_glow", "effect", When::OK, glowText},
    };
    const char* const whenNames[] = {"as it shows", "at a typed value", "at OK"};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.stage + " " + whenNames[int(c.when)]);
        DialogEffect* dialog = std::string(c.command) == "menuLayers_effect_blur"
                                   ? static_cast<DialogEffect*>(window.GetBlurDialog())
                                   : static_cast<DialogEffect*>(window.GetGlowDialog());
        QAction* action = main_window_test::menu_action(window, c.command);
        ASSERT_NE(action, nullptr);
        test_support::MessageRecorder recorder;
        failingStage = c.stage;
        armed = c.when == When::SHOW;
        bool closedByItself = false;
        run_effect([&]() { action->trigger(); }, dialog,
                   [&]() {
                       if (c.when == When::OK) {
                           dialog->checkboxPreview->setChecked(false);
                           ASSERT_TRUE(wait_until([&]() { return current_pixels(window) == source; }));
                           armed = true;
                           QTest::mouseClick(dialog->buttonBox->button(QDialogButtonBox::Ok), Qt::LeftButton);
                           return;
                       }
                       if (c.when == When::CHANGE) {
                           ASSERT_TRUE(wait_until([&]() { return current_pixels(window) != source; }, 60000));
                           armed = true;
                           dialog->spinboxRadius->setFocus();
                           QTest::keyClick(dialog->spinboxRadius, Qt::Key_Up);
                       }
                       closedByItself = wait_until([&]() { return !dialog->isVisible(); }, 60000);
                       if (!closedByItself)
                           press(dialog, QDialogButtonBox::Cancel);
                   });
        if (c.when != When::OK) {
            EXPECT_TRUE(closedByItself) << "the dialog stayed open over a failed job";
        }
        EXPECT_TRUE(wait_until([&]() { return !recorder.messages.isEmpty(); }, 60000));
        in_painter(window, [](Painter*) {});
        EXPECT_EQ(recorder.messages, QStringList{c.text});
        EXPECT_EQ(current_pixels(window), source) << "the layer's pixels changed";
        EXPECT_EQ(history_steps(window), steps) << "a failed filter recorded a step";
        armed = false;
        dialog->checkboxPreview->setChecked(true);
    }

    // The next blur works: the failure left nothing behind.
    DialogEffectBlur* blur = window.GetBlurDialog();
    test_support::MessageRecorder recorder;
    run_effect([&]() { main_window_test::menu_action(window, "menuLayers_effect_blur")->trigger(); }, blur,
               [&]() {
                   EXPECT_TRUE(wait_until([&]() { return current_pixels(window) != source; }, 60000));
                   QTest::mouseClick(blur->buttonBox->button(QDialogButtonBox::Ok), Qt::LeftButton);
               });
    EXPECT_TRUE(recorder.messages.isEmpty()) << recorder.messages.join("\n").toStdString();
    EXPECT_EQ(current_pixels(window),
              expected_effect(window, source, false, blur->spinboxRadius->value(), 0));
    EXPECT_EQ(history_steps(window), steps + 1);
    DialogEffect::SetAllocationHookForTest({});
}
