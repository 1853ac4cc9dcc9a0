// The layers panel on a real painter thread, driven by real pointer events on an X display: the list,
// the eye, lock and solo clicks, dragging rows, the command buttons and their undo steps, the opacity
// and blend controls. Screenshots go to the test output folder.

#include "painter/painter_test_support.h"

#include "actions/action_brush_stroke_bitmap.h"
#include "actions/actions.h"
#include "core/parameter_types.h"
#include "model/fluid/fluid.h"
#include "model/fluid/fluid_engine.h"
#include "model/fluid/fluid_params.h"
#include "model/image/image.h"
#include "model/layers/layer_bitmap.h"
#include "model/layers/layer_manager.h"
#include "painter/layers_model.h"
#include "qt/main_window/stylesheet_manager.h"
#include "qt/panels/layers_selection_model.h"
#include "qt/panels/layers_view.h"
#include "qt/panels/panel_layers.h"
#include "qt/widgets/combo_box_base.h"
#include "qt/widgets/dpi_manager.h"
#include "qt/widgets/slider_click_n_go.h"
#include "qt/widgets/spinbox.h"
#include "support/message_recorder.h"

#include <QApplication>
#include <QPixmap>
#include <QPushButton>
#include <QSet>
#include <QSignalBlocker>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <functional>

#include <gtest/gtest.h>

using namespace painter_test;

namespace {

struct PanelRig {
    ThreadedPainter rig;
    std::unique_ptr<PanelLayers> panel;
    LayersView* view = nullptr;
    LayersModel* model = nullptr;

    PanelRig()
    {
        DpiManager::Instance().SetDpi(96);
        set_engine_setting("CPP");
        EXPECT_TRUE(rig.InitializeSmall(240, 180));
        panel = std::make_unique<PanelLayers>();
        panel->SetPainter(rig.painter);
        panel->PainterInitializationFinished();
        panel->ArtworkInitializationFinished();
        view = panel->GetLayersView();
        model = panel->GetLayersModel();
        panel->resize(260, 460);
        panel->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(panel.get(), 60000));
        Settle();
    }
    ~PanelRig() { rig.painter->SetLayersModel(nullptr); }

    LayerManager* Layers() { return rig.painter->GetLayerManager(); }
    // Painter-thread state, read in the painter thread.
    std::string Names()
    {
        std::string names;
        rig.Run([&] {
            for (int i = 0; i < Layers()->GetLayerCount(); ++i)
                names += (i ? "," : "") + Layers()->GetLayerByIndex(i)->GetName();
        });
        return names;
    }
    int Steps()
    {
        int n = 0;
        // The undo steps behind the current entry, not the redo tail.
        rig.Run([&] { n = rig.painter->GetActions()->GetCurrentIndex() + 1; });
        return n;
    }
    void Undo()
    {
        rig.Run([&] { rig.painter->GetActions()->Undo(); });
    }
    void Settle()
    {
        rig.WaitPasses(2);
        QTest::qWait(60);
    }
    QPoint Cell(int row, int column) { return view->visualRect(model->index(row, column)).center(); }
    void Click(int row, int column, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, Cell(row, column));
        Settle();
    }
    // A press on the cell of the first row, a move over every row of the path with the button held
    // (row by row, as a hand goes), then the release: through the window, as the pointer comes.
    void Swipe(int column, const std::vector<int>& path, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWindow* window = panel->windowHandle();
        auto at = [&](int row) { return view->viewport()->mapTo(panel.get(), Cell(row, column)); };
        QTest::mousePress(window, Qt::LeftButton, modifiers, at(path.front()));
        int row = path.front();
        for (int target : path) {
            while (row != target) {
                row += target > row ? 1 : -1;
                QTest::mouseMove(window, at(row) + QPoint(0, -4));
                QTest::mouseMove(window, at(row) + QPoint(0, 4));
            }
        }
        QTest::mouseRelease(window, Qt::LeftButton, modifiers, at(row));
        Settle();
    }
    // One character per row, top row first: whether `get` holds for the row's layer.
    std::string States(const std::function<bool(Layer*)>& get)
    {
        std::string s;
        rig.Run([&] {
            for (int i = 0; i < Layers()->GetLayerCount(); ++i)
                s += get(Layers()->GetLayerByIndex(i)) ? '1' : '0';
        });
        return s;
    }
    void SetStates(const std::string& states, const std::function<void(Layer*, bool)>& set)
    {
        rig.Run([&] {
            for (int i = 0; i < int(states.size()); ++i)
                set(Layers()->GetLayerByIndex(i), states[std::size_t(i)] == '1');
        });
        Settle();
    }
    QPushButton* Button(const char* name) { return panel->findChild<QPushButton*>(name); }
    // Clicks the button and waits for the stack to read `names` after one more undo step.
    bool Command(const char* button, const std::string& names)
    {
        const int before = Steps();
        QTest::mouseClick(Button(button), Qt::LeftButton);
        const bool done = test_support::wait_until([&] { return Names() == names && Steps() == before + 1; });
        // The command goes on in the painter after its step (a new layer is made current then): a click
        // before its end would be undone by it.
        Settle();
        return done;
    }
    // The paint stops flowing, so that what is compared stays put.
    void PauseSimulation()
    {
        rig.Run([&] {
            rig.painter->GetFluid()
                ->GetParams()
                .GetParameters()
                .GetBool(FluidParameterIds::mPaused)
                ->SetValue(true);
        });
        Settle();
    }
    void Shot(const char* name) { panel->grab().save(test_support::output_dir() + "/" + name); }
};

// Drags with the window system's pointer machinery: the drag runs its own loop until the release.
// `hover` runs inside that loop once the pointer rests at `to`, before the release.
void panel_real_drag(QWindow* window, QPoint from, QPoint to, const std::function<void()>& hover = {})
{
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, from);
    int step = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++step;
        if (step <= 10) {
            QTest::mouseMove(window, from + (to - from) * step / 10);
        } else if (step == 11 && hover) {
            timer.stop();
            hover();
            timer.start();
        } else if (step == 12) {
            QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, to);
            timer.stop();
        }
    });
    timer.start(30);
    QTest::mouseMove(window, from + QPoint(0, 3));
    QTest::mouseMove(window, from + QPoint(0, QApplication::startDragDistance() + 4));
    test_support::wait_until([&] { return !timer.isActive(); }, 60000);
    QCoreApplication::processEvents();
}

} // namespace

TEST(PanelLayersXvfb, CommandButtonsAreEachOneUndoStep)
{
    Watchdog watchdog(300);
    PanelRig p;
    ASSERT_EQ(p.Names(), "Layer 1");
    ASSERT_TRUE(p.Command("buttonNew", "Layer 2,Layer 1"));
    ASSERT_TRUE(test_support::wait_until([&] { return p.view->GetSelectedRows() == std::vector<int>{0}; }));
    ASSERT_TRUE(p.Command("buttonDuplicate", "Layer 2 copy (1),Layer 2,Layer 1"));
    // The copy is current and selected, above the source.
    EXPECT_TRUE(test_support::wait_until([&] { return p.view->GetSelectedRows() == std::vector<int>{0}; }))
        << (p.view->GetSelectedRows().empty() ? -1 : p.view->GetSelectedRows()[0]);
    EXPECT_EQ(p.Layers()->GetCurrentLayerIndex(), 0);
    p.Shot("panel_layers_three_layers.png");
    // Merge down: the selected layer with the one below it, whose name the result keeps.
    p.Click(0, 2);
    ASSERT_TRUE(p.Command("buttonCollapse", "Layer 2,Layer 1"));
    p.Click(1, 2);
    ASSERT_TRUE(p.Command("buttonDelete", "Layer 2"));
    // Each undo takes one command back.
    for (const char* names :
         {"Layer 2,Layer 1", "Layer 2 copy (1),Layer 2,Layer 1", "Layer 2,Layer 1", "Layer 1"}) {
        p.Undo();
        EXPECT_EQ(p.Names(), names);
    }
    EXPECT_EQ(p.model->rowCount(), 1);
}

TEST(PanelLayersXvfb, RefusedCommandsSayWhy)
{
    Watchdog watchdog(300);
    PanelRig p;
    ASSERT_TRUE(p.Command("buttonNew", "Layer 2,Layer 1"));
    ASSERT_TRUE(p.Command("buttonNew", "Layer 3,Layer 2,Layer 1"));
    QSignalSpy status(p.panel.get(), &PanelLayers::StatusMessage);
    // A locked layer among the selected ones: nothing goes.
    p.rig.Run([&] { p.Layers()->GetLayerByIndex(1)->SetLocked(true); });
    // The new layers' current-layer notices come queued: once they are in, the selection stays as made.
    p.Settle();
    const int steps = p.Steps();
    p.view->selectRows({0, 1});
    ASSERT_EQ(p.view->GetSelectedRows().size(), 2);
    QTest::mouseClick(p.Button("buttonDelete"), Qt::LeftButton);
    p.Settle();
    EXPECT_EQ(p.Names(), "Layer 3,Layer 2,Layer 1");
    EXPECT_EQ(p.Steps(), steps);
    ASSERT_EQ(status.count(), 1);
    EXPECT_FALSE(status.takeFirst().at(0).toString().isEmpty());

    struct Case {
        bool locked, visible;
        int messages;
    };
    for (const Case& c : {Case{true, true, 1}, Case{false, false, 1}, Case{false, true, 0}}) {
        p.rig.Run([&] {
            Layer* current = p.Layers()->GetCurrentLayer();
            current->SetLocked(c.locked);
            current->SetVisible(c.visible);
        });
        p.Settle();
        for (const char* button : {"buttonWetAll", "buttonDryAll", "buttonFastDry"}) {
            status.clear();
            QTest::mouseClick(p.Button(button), Qt::LeftButton);
            EXPECT_EQ(status.count(), c.messages)
                << button << " locked " << c.locked << " visible " << c.visible;
        }
    }
}

TEST(PanelLayersXvfb, EyeHidesLockStopsPaintingAndAltClickSolos)
{
    Watchdog watchdog(300);
    PanelRig p;
    p.rig.ApplyWatercolorPreset(30.0f);
    ASSERT_TRUE(p.Command("buttonNew", "Layer 2,Layer 1"));
    ASSERT_TRUE(p.Command("buttonNew", "Layer 3,Layer 2,Layer 1"));
    p.rig.Run([&] { p.Layers()->GetLayerByIndex(0)->SetName("Top"); });
    p.rig.Stroke(40, 40, 200, 140, 12);
    p.Settle();
    p.PauseSimulation();
    const QImage painted = p.rig.Picture();
    p.Shot("panel_layers_painted.png");

    // The eye: the layer disappears from the canvas and comes back.
    p.Click(0, 0);
    EXPECT_FALSE(p.Layers()->GetLayerByIndex(0)->IsVisible());
    EXPECT_TRUE(test_support::wait_until([&] { return differing_pixels(p.rig.Picture(), painted) > 100; }));
    p.Shot("panel_layers_hidden.png");
    p.Click(0, 0);
    EXPECT_TRUE(p.Layers()->GetLayerByIndex(0)->IsVisible());

    // Alt-click solos a layer; a second Alt-click brings the others back.
    p.Click(1, 0, Qt::AltModifier);
    EXPECT_EQ(p.Layers()->GetLayerByIndex(0)->IsVisible(), false);
    EXPECT_EQ(p.Layers()->GetLayerByIndex(1)->IsVisible(), true);
    EXPECT_EQ(p.Layers()->GetLayerByIndex(2)->IsVisible(), false);
    p.Shot("panel_layers_solo.png");
    p.Click(1, 0, Qt::AltModifier);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(p.Layers()->GetLayerByIndex(i)->IsVisible()) << i;

    // The padlock: no paint lands on a locked layer.
    p.Click(0, 2);
    p.Click(0, 3);
    EXPECT_TRUE(p.Layers()->GetLayerByIndex(0)->IsLocked());
    p.Shot("panel_layers_locked.png");
    const QImage before = p.rig.Picture();
    const int steps = p.Steps();
    p.rig.Stroke(40, 140, 200, 40, 12);
    p.Settle();
    EXPECT_EQ(p.Steps(), steps);
    EXPECT_EQ(differing_pixels(p.rig.Picture(), before), 0);
    p.Click(0, 3);
    EXPECT_FALSE(p.Layers()->GetLayerByIndex(0)->IsLocked());
}

TEST(PanelLayersXvfb, DraggingARowReordersTheLayersAsOneUndoStep)
{
    Watchdog watchdog(300);
    PanelRig p;
    ASSERT_TRUE(p.Command("buttonNew", "Layer 2,Layer 1"));
    ASSERT_TRUE(p.Command("buttonNew", "Layer 3,Layer 2,Layer 1"));
    p.Click(0, 2);
    const int steps = p.Steps();
    QWindow* window = p.panel->windowHandle();
    const QRect last = p.view->visualRect(p.model->index(2, 2));
    const QPoint from = p.view->viewport()->mapTo(p.panel.get(), p.Cell(0, 2));
    // The lower half of the last row: the dragged row goes below it.
    const QPoint to = p.view->viewport()->mapTo(p.panel.get(), QPoint(last.center().x(), last.bottom() - 3));
    panel_real_drag(window, from, to);
    EXPECT_TRUE(test_support::wait_until([&] { return p.Names() == "Layer 2,Layer 1,Layer 3"; }))
        << p.Names();
    EXPECT_EQ(p.Steps(), steps + 1);
    p.Shot("panel_layers_dragged.png");
    p.Undo();
    EXPECT_EQ(p.Names(), "Layer 3,Layer 2,Layer 1");
}

TEST(PanelLayersXvfb, OpacityAndBlendChangeTheSelectedLayerAndTheCanvas)
{
    Watchdog watchdog(300);
    PanelRig p;
    p.rig.ApplyWatercolorPreset(30.0f);
    ASSERT_TRUE(p.Command("buttonNew", "Layer 2,Layer 1"));
    p.rig.Stroke(40, 40, 200, 140, 12);
    p.Settle();
    p.Click(0, 2);
    const QImage full = p.rig.Picture();
    auto* spin = p.panel->findChild<Spinbox*>("spinboxOpacity");
    auto* slider = p.panel->findChild<QSliderClickNGo*>("sliderOpacity");
    ASSERT_TRUE(spin && slider);
    EXPECT_EQ(spin->value(), 100);
    const int steps = p.Steps();
    // A click on the slider's left end: the layer fades.
    QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, QPoint(4, slider->height() / 2));
    p.Settle();
    EXPECT_LT(spin->value(), 20);
    EXPECT_NEAR(p.Layers()->GetLayerByIndex(0)->GetOpacity(), spin->value() / 100.0f, 0.011f);
    EXPECT_GE(p.Steps(), steps + 1);
    EXPECT_TRUE(test_support::wait_until([&] { return differing_pixels(p.rig.Picture(), full) > 100; }));
    p.Shot("panel_layers_opacity.png");

    auto* blend = p.panel->findChild<ComboBoxBase*>("comboboxBlending");
    ASSERT_TRUE(blend);
    EXPECT_EQ(blend->count(), 28);
    const int multiply = p.panel->BlendModeToIndex(ColorMixMode::MULTIPLY);
    EXPECT_EQ(multiply, 3);
    const int before = p.Steps();
    blend->setCurrentIndex(multiply);
    p.Settle();
    EXPECT_EQ(p.Layers()->GetLayerByIndex(0)->GetBlendingMode(), ColorMixMode::MULTIPLY);
    EXPECT_EQ(p.Steps(), before + 1);
    // Selecting the layer again mirrors it into the controls and records nothing.
    const float opacity = p.Layers()->GetLayerByIndex(0)->GetOpacity();
    p.Click(1, 2);
    EXPECT_EQ(spin->value(), 100);
    EXPECT_EQ(blend->currentIndex(), 0);
    p.Click(0, 2);
    EXPECT_EQ(blend->currentIndex(), multiply);
    EXPECT_FLOAT_EQ(p.Layers()->GetLayerByIndex(0)->GetOpacity(), opacity);
    EXPECT_FLOAT_EQ(p.Layers()->GetLayerByIndex(1)->GetOpacity(), 1.0f);
    EXPECT_EQ(p.Layers()->GetLayerByIndex(1)->GetBlendingMode(), ColorMixMode::NORMAL);
}

TEST(PanelLayersXvfb, ThePaperButtonIsOneUndoStepAndRowsListThumbnails)
{
    Watchdog watchdog(300);
    PanelRig p;
    PanelLayers::PaperChoice seen;
    p.panel->SetPaperDialog([&](PanelLayers::PaperChoice& choice) {
        seen = choice;
        choice.scale = seen.scale + 0.5f;
        choice.colour = QColor(240, 230, 200);
        return true;
    });
    const int steps = p.Steps();
    QTest::mouseClick(p.Button("buttonBgLayer"), Qt::LeftButton);
    ASSERT_TRUE(test_support::wait_until([&] { return p.Steps() == steps + 1; }));
    float scale = 0;
    p.rig.Run([&] {
        scale = p.rig.painter->GetFluid()
                    ->GetParams()
                    .GetParameters()
                    .GetFloat(FluidParameterIds::mPaperScale)
                    ->GetValue();
    });
    EXPECT_FLOAT_EQ(scale, seen.scale + 0.5f);
    p.Undo();
    p.rig.Run([&] {
        scale = p.rig.painter->GetFluid()
                    ->GetParams()
                    .GetParameters()
                    .GetFloat(FluidParameterIds::mPaperScale)
                    ->GetValue();
    });
    EXPECT_FLOAT_EQ(scale, seen.scale);

    // Every row shows a thumbnail picture.
    ASSERT_TRUE(p.Command("buttonNew", "Layer 2,Layer 1"));
    for (int row = 0; row < p.model->rowCount(); ++row) {
        const QPixmap thumb = p.model->data(p.model->index(row, 1)).value<QPixmap>();
        EXPECT_FALSE(thumb.isNull()) << row;
        EXPECT_LE(std::max(thumb.width(), thumb.height()), 28);
    }
}

TEST(PanelLayersXvfb, BlendToTheLayerBelowIsOneUndoStepOfThatLayer)
{
    Watchdog watchdog(300);
    PanelRig p;
    // A watercolour layer below takes no blend: its paint lives in the fluid.
    ASSERT_TRUE(p.Command("buttonNew", "Layer 2,Layer 1"));
    p.Click(0, 2);
    int steps = p.Steps();
    QMetaObject::invokeMethod(p.Button("buttonBlendToLayerBelow"), "click");
    p.Settle();
    EXPECT_EQ(p.Steps(), steps);

    // Two bitmap layers, the upper one current and painted.
    p.rig.Run([&] {
        p.model->CreateNewLayer(LayerType::BITMAP, 0, true);
        p.model->CreateNewLayer(LayerType::BITMAP, 0, true);
    });
    p.Settle();
    p.Click(0, 2);
    auto lowerBytes = [&] {
        std::vector<unsigned char> bytes;
        p.rig.Run([&] {
            const Image* image = static_cast<LayerBitmap*>(p.Layers()->GetLayerByIndex(1))->GetImage();
            bytes.assign(image->GetPixels(),
                         image->GetPixels() + std::int64_t(image->GetWidth()) * image->GetHeight() * 4);
        });
        return bytes;
    };
    bool bitmaps = false;
    p.rig.Run([&] {
        bitmaps = p.Layers()->GetCurrentLayerIndex() == 0 &&
                  p.Layers()->GetLayerByIndex(0)->GetType() == LayerType::BITMAP &&
                  p.Layers()->GetLayerByIndex(1)->GetType() == LayerType::BITMAP;
        Image* upper = static_cast<LayerBitmap*>(p.Layers()->GetLayerByIndex(0))->GetImage();
        upper->FillBox(BoundingBox<int>(20, 20, 80, 60), ColorAPremul(0, 0, 200, 255));
        Image* lower = static_cast<LayerBitmap*>(p.Layers()->GetLayerByIndex(1))->GetImage();
        lower->FillBox(BoundingBox<int>(50, 40, 120, 100), ColorAPremul(200, 0, 0, 255));
        p.rig.painter->UpdateOldSnapPix();
    });
    ASSERT_TRUE(bitmaps) << "the test needs two bitmap layers, the upper one current";
    const std::vector<unsigned char> before = lowerBytes();
    steps = p.Steps();

    // The button is hidden in the panel; its slot is what the command runs.
    QMetaObject::invokeMethod(p.Button("buttonBlendToLayerBelow"), "click");
    ASSERT_TRUE(test_support::wait_until([&] { return p.Steps() == steps + 1; }));
    const std::vector<unsigned char> blended = lowerBytes();
    ASSERT_NE(blended, before);
    // The next stroke on the current layer is coded against that layer's own pixels again.
    bool snapshotOfCurrent = false;
    p.rig.Run([&] {
        const Image* current = static_cast<LayerBitmap*>(p.Layers()->GetCurrentLayer())->GetImage();
        const Image* snapshot = BitmapSnapshot::Instance().GetImage();
        const std::int64_t n = std::int64_t(current->GetWidth()) * current->GetHeight() * 4;
        snapshotOfCurrent = snapshot && snapshot->GetWidth() == current->GetWidth() &&
                            std::equal(current->GetPixels(), current->GetPixels() + n, snapshot->GetPixels());
    });
    EXPECT_TRUE(snapshotOfCurrent);

    p.Undo();
    EXPECT_EQ(lowerBytes(), before) << "undo gives the layer below back to the byte";
    p.rig.Run([&] { p.rig.painter->GetActions()->Redo(); });
    EXPECT_EQ(lowerBytes(), blended);
}

namespace {

// Sums of the fluid's water and of its water motion, read in the painter thread.
struct FluidSums {
    double flow = 0.0;
    double motion = 0.0;
    double mass = 0.0;
};

FluidSums fluid_sums(PanelRig& p)
{
    FluidSums sums;
    p.rig.Run([&] {
        FluidCanvasState state;
        if (!p.rig.painter->GetFluid()->GetEngine()->ExportCanvasState(state))
            return;
        for (float v : state.planes[FluidEngine_LayerType::Flow])
            sums.flow += v;
        for (FluidEngine_LayerType::Enum uv : {FluidEngine_LayerType::U, FluidEngine_LayerType::V})
            for (float v : state.planes[uv])
                sums.motion += std::fabs(v);
        for (float v : state.planes[FluidEngine_LayerType::Mass])
            sums.mass += v;
    });
    return sums;
}

} // namespace

TEST(PanelLayersXvfb, WetDryAndFastDryChangeTheFluidAsOneUndoStepEach)
{
    Watchdog watchdog(300);
    PanelRig p;
    p.rig.ApplyWatercolorPreset(30.0f);
    p.rig.Stroke(40, 60, 200, 100, 12);
    p.Settle();
    // Still water: what the buttons change is all that changes.
    p.PauseSimulation();
    const FluidSums painted = fluid_sums(p);
    ASSERT_GT(painted.mass, 0.0);
    ASSERT_GT(painted.motion, 0.0);
    struct Case {
        const char* button;
        std::function<bool(const FluidSums& before, const FluidSums& after)> changed;
    };
    const Case cases[] = {
        // Wet: every cell of the paper takes water; the paint stays.
        {"buttonWetAll",
         [](const FluidSums& b, const FluidSums& a) { return a.flow > b.flow * 2 && a.mass > b.mass * 0.9; }},
        // Fast dry: the water stops moving and stays.
        {"buttonFastDry",
         [](const FluidSums& b, const FluidSums& a) { return b.motion > 0 && a.motion == 0; }},
        // Dry: the water and the wet paint are gone into the layer.
        {"buttonDryAll", [](const FluidSums& b, const FluidSums& a) { return b.flow > 0 && a.flow == 0; }},
    };
    std::vector<FluidSums> states{painted};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        const int steps = p.Steps();
        QTest::mouseClick(p.Button(c.button), Qt::LeftButton);
        ASSERT_TRUE(test_support::wait_until([&] { return p.Steps() == steps + 1; }));
        p.Settle();
        EXPECT_EQ(p.Steps(), steps + 1);
        const FluidSums after = fluid_sums(p);
        EXPECT_TRUE(c.changed(states.back(), after));
        states.push_back(after);
    }
    // Each undo takes one button's change back.
    for (int i = 2; i >= 0; --i) {
        p.Undo();
        p.Settle();
        const FluidSums now = fluid_sums(p);
        EXPECT_NEAR(now.flow, states[std::size_t(i)].flow, states[std::size_t(i)].flow * 0.01 + 1) << i;
    }
}

TEST(PanelLayersXvfb, AFailedConversionToBitmapIsNotRecorded)
{
    Watchdog watchdog(300);
    PanelRig p;
    p.rig.Run([&] {
        p.model->CreateNewLayer(LayerType::EDITABLE, 0, true);
        p.model->CreateNewLayer(LayerType::EDITABLE, 0, true);
    });
    p.Settle();
    ASSERT_EQ(p.Names(), "Layer 3,Layer 2,Layer 1");
    struct Case {
        std::vector<int> failing;
        bool converts;
    };
    for (const Case& c : {Case{{0}, true}, Case{{0, 1}, false}}) {
        SCOPED_TRACE(c.failing.size());
        test_support::MessageRecorder messages;
        std::vector<Layer*> layers(3);
        p.rig.Run([&] {
            for (int i = 0; i < 3; ++i)
                layers[std::size_t(i)] = p.Layers()->GetLayerByIndex(i);
            // The new layer's memory cannot be had for the failing rows.
            const std::vector<int> failing = c.failing;
            LayersModel::SetConversionHookForTest([failing](int pos) {
                if (std::find(failing.begin(), failing.end(), pos) != failing.end())
                    throw std::bad_alloc();
            });
        });
        p.view->selectRows({0, 1});
        const int steps = p.Steps();
        p.panel->ConvertLayerToBitmap();
        ASSERT_TRUE(
            test_support::wait_until([&] { return messages.messages.size() == int(c.failing.size()); }));
        p.Settle();
        p.rig.Run([] { LayersModel::SetConversionHookForTest({}); });
        EXPECT_TRUE(messages.messages[0].contains("Not enough memory")) << messages.messages[0].toStdString();
        EXPECT_EQ(p.Names(), "Layer 3,Layer 2,Layer 1");
        // A failed row keeps its own layer; only a conversion that was made is an undo step.
        EXPECT_EQ(p.Layers()->GetLayerByIndex(0), layers[0]);
        EXPECT_EQ(p.Layers()->GetLayerByIndex(0)->GetType(), LayerType::EDITABLE);
        EXPECT_EQ(p.Layers()->GetLayerByIndex(1)->GetType(),
                  c.converts ? LayerType::BITMAP : LayerType::EDITABLE);
        EXPECT_EQ(p.Steps(), steps + (c.converts ? 1 : 0));
        if (c.converts) {
            p.Undo();
            EXPECT_EQ(p.Layers()->GetLayerByIndex(1), layers[1]);
        }
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(p.Layers()->GetLayerByIndex(i), layers[std::size_t(i)]) << i;
        EXPECT_EQ(p.Layers()->GetLayerCount(), 3);
    }
}

TEST(PanelLayersXvfb, LocksOpacityAndMovesActOnTheWholeSelection)
{
    Watchdog watchdog(300);
    PanelRig p;
    for (const char* names :
         {"Layer 2,Layer 1", "Layer 3,Layer 2,Layer 1", "Layer 4,Layer 3,Layer 2,Layer 1"})
        ASSERT_TRUE(p.Command("buttonNew", names));
    p.Settle();

    // A mixed selection takes the opposite of its first row's state, all rows alike.
    struct Lock {
        const char* button;
        std::function<bool(Layer*)> get;
        std::function<void(Layer*, bool)> set;
    };
    const Lock locks[] = {
        {"buttonLock", [](Layer* l) { return l->IsLocked(); }, [](Layer* l, bool on) { l->SetLocked(on); }},
        {"buttonLockAlpha", [](Layer* l) { return l->IsLockedAlpha(); },
         [](Layer* l, bool on) { l->SetLockedAlpha(on); }},
    };
    for (const Lock& lock : locks) {
        SCOPED_TRACE(lock.button);
        p.rig.Run([&] { lock.set(p.Layers()->GetLayerByIndex(2), true); });
        p.view->selectRows({0, 2});
        ASSERT_EQ(p.view->GetSelectedRows(), (std::vector<int>{0, 2}));
        auto states = [&] {
            std::string s;
            p.rig.Run([&] {
                for (int i = 0; i < 4; ++i)
                    s += lock.get(p.Layers()->GetLayerByIndex(i)) ? '1' : '0';
            });
            return s;
        };
        QTest::mouseClick(p.Button(lock.button), Qt::LeftButton);
        EXPECT_EQ(states(), "1010");
        QTest::mouseClick(p.Button(lock.button), Qt::LeftButton);
        EXPECT_EQ(states(), "0000");
    }

    // The opacity of three selected layers is one undo step.
    p.view->selectRows({0, 1, 2});
    auto* spin = p.panel->findChild<Spinbox*>("spinboxOpacity");
    ASSERT_TRUE(spin);
    auto opacities = [&] {
        std::vector<float> o;
        p.rig.Run([&] {
            for (int i = 0; i < 4; ++i)
                o.push_back(p.Layers()->GetLayerByIndex(i)->GetOpacity());
        });
        return o;
    };
    const int steps = p.Steps();
    spin->setValue(40);
    p.Settle();
    EXPECT_EQ(opacities(), (std::vector<float>{0.4f, 0.4f, 0.4f, 1.0f}));
    EXPECT_EQ(p.Steps(), steps + 1);
    p.Undo();
    EXPECT_EQ(opacities(), (std::vector<float>{1.0f, 1.0f, 1.0f, 1.0f}));

    // Going through the rows: the ends stay put, and the current layer follows.
    struct Step {
        int from;
        void (LayersView::*go)();
        int to;
    };
    for (const Step& s :
         {Step{1, &LayersView::SelectNextLayer, 2}, Step{3, &LayersView::SelectNextLayer, 3},
          Step{2, &LayersView::SelectPreviousLayer, 1}, Step{0, &LayersView::SelectPreviousLayer, 0}}) {
        SCOPED_TRACE(s.from);
        p.view->selectRows({s.from});
        p.Settle();
        (p.view->*s.go)();
        p.Settle();
        EXPECT_EQ(p.view->GetSelectedRows(), std::vector<int>{s.to});
        EXPECT_EQ(p.Layers()->GetCurrentLayerIndex(), s.to);
    }

    // Moving the selected rows by one, each move one undo step; a move past an end does nothing.
    struct Move {
        std::vector<int> rows;
        void (LayersView::*move)();
        const char* names;
    };
    const char* start = "Layer 4,Layer 3,Layer 2,Layer 1";
    for (const Move& m :
         {Move{{1}, &LayersView::MoveUpSelectedLayers, "Layer 3,Layer 4,Layer 2,Layer 1"},
          Move{{1, 2}, &LayersView::MoveDownSelectedLayers, "Layer 4,Layer 1,Layer 3,Layer 2"},
          Move{{0, 2}, &LayersView::MoveUpSelectedLayers, "Layer 4,Layer 2,Layer 3,Layer 1"},
          Move{{0}, &LayersView::MoveUpSelectedLayers, start},
          Move{{3}, &LayersView::MoveDownSelectedLayers, start}}) {
        SCOPED_TRACE(m.names);
        ASSERT_EQ(p.Names(), start);
        p.view->selectRows(m.rows);
        p.Settle();
        const int before = p.Steps();
        (p.view->*m.move)();
        const bool moves = std::string(m.names) != start;
        EXPECT_TRUE(test_support::wait_until([&] {
            return p.Names() == m.names && p.Steps() == before + (moves ? 1 : 0);
        })) << p.Names();
        if (moves) {
            p.Undo();
            p.Settle();
        }
    }
}

TEST(PanelLayersXvfb, RowsDroppedOnTheButtonsAreTheRowsActedOn)
{
    Watchdog watchdog(300);
    PanelRig p;
    ASSERT_TRUE(p.Command("buttonNew", "Layer 2,Layer 1"));
    ASSERT_TRUE(p.Command("buttonNew", "Layer 3,Layer 2,Layer 1"));
    const std::string start = "Layer 3,Layer 2,Layer 1";
    struct Case {
        const char* button;
        const char* names;
    };
    // The middle row is dragged; the top row is selected before.
    for (const Case& c : {Case{"buttonDelete", "Layer 3,Layer 1"},
                          Case{"buttonDuplicate", "Layer 3,Layer 2 copy (1),Layer 2,Layer 1"},
                          Case{"buttonNew", "Layer 3,Layer 2 copy (1),Layer 2,Layer 1"},
                          Case{"buttonCollapse", "Layer 3,Layer 1"}}) {
        SCOPED_TRACE(c.button);
        ASSERT_EQ(p.Names(), start);
        p.Click(0, 2);
        const int steps = p.Steps();
        QPushButton* button = p.Button(c.button);
        const QPoint from = p.view->viewport()->mapTo(p.panel.get(), p.Cell(1, 2));
        const QPoint to = button->mapTo(p.panel.get(), button->rect().center());
        panel_real_drag(p.panel->windowHandle(), from, to);
        EXPECT_TRUE(test_support::wait_until([&] { return p.Names() == c.names; })) << p.Names();
        EXPECT_EQ(p.Steps(), steps + 1);
        p.Undo();
        p.Settle();
    }
    EXPECT_EQ(p.Names(), start);
}

// A hidden row dragged onto the merge button, or the bottom row alone, is refused with its reason: the
// stack and the history stay as they were.
TEST(PanelLayersXvfb, RowsDroppedOnTheMergeButtonThatWouldLosePaintAreRefused)
{
    Watchdog watchdog(300);
    PanelRig p;
    ASSERT_TRUE(p.Command("buttonNew", "Layer 2,Layer 1"));
    ASSERT_TRUE(p.Command("buttonNew", "Layer 3,Layer 2,Layer 1"));
    const std::string start = "Layer 3,Layer 2,Layer 1";
    QSignalSpy said(p.panel.get(), &PanelLayers::StatusMessage);
    struct Case {
        const char* name;
        const char* hidden; // per row, top first
        int dragged;
        const char* text;
    };
    for (const Case& c : {Case{"the middle row hidden", "010", 1, "A hidden layer cannot be merged."},
                          Case{"the row below hidden", "001", 1, "The layer below is hidden."},
                          Case{"the bottom row", "000", 2, "There is no layer below to merge with."}}) {
        SCOPED_TRACE(c.name);
        std::string visible = c.hidden;
        for (char& ch : visible)
            ch = ch == '1' ? '0' : '1';
        p.SetStates(visible, [](Layer* layer, bool on) { layer->SetVisible(on); });
        ASSERT_EQ(p.Names(), start);
        p.Click(0, 2);
        const int steps = p.Steps();
        said.clear();
        QPushButton* button = p.Button("buttonCollapse");
        const QPoint from = p.view->viewport()->mapTo(p.panel.get(), p.Cell(c.dragged, 2));
        const QPoint to = button->mapTo(p.panel.get(), button->rect().center());
        panel_real_drag(p.panel->windowHandle(), from, to);
        ASSERT_TRUE(test_support::wait_until([&] { return !said.isEmpty(); })) << "nothing said";
        EXPECT_EQ(said.takeLast().at(0).toString().toStdString(), c.text);
        p.Settle();
        EXPECT_EQ(p.Names(), start);
        EXPECT_EQ(p.Steps(), steps);
    }
}

TEST(PanelLayersXvfb, TheDragImageShowsTheSelectedRowsAndTheSelectionWaitsForTheRepaint)
{
    Watchdog watchdog(300);
    PanelRig p;
    ASSERT_TRUE(p.Command("buttonNew", "Layer 2,Layer 1"));
    ASSERT_TRUE(p.Command("buttonNew", "Layer 3,Layer 2,Layer 1"));
    p.Click(1, 2);
    ASSERT_EQ(p.view->GetSelectedRows(), std::vector<int>{1});

    // The rows are selected from the thumbnail on: the eye column is not in the drag image.
    const QModelIndexList selected = p.view->selectionModel()->selection().indexes();
    EXPECT_EQ(selected.size(), p.model->columnCount() - 1);
    QRect cells;
    for (int column = 1; column < p.model->columnCount(); ++column)
        cells |= p.view->visualRect(p.model->index(1, column));
    QRect rect;
    const QPixmap image = p.view->RenderDragPixmap(selected, &rect, 0.3f);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(rect, cells);
    EXPECT_EQ(image.size(), cells.size());
    EXPECT_FALSE(p.view->visualRect(p.model->index(1, 0)).intersects(rect));
    const QImage pixels = image.toImage();
    int shown = 0;
    for (int y = 0; y < pixels.height(); ++y)
        for (int x = 0; x < pixels.width(); ++x)
            shown += qAlpha(pixels.pixel(x, y)) > 0;
    EXPECT_GT(shown, pixels.width() * pixels.height() / 2);
    image.save(test_support::output_dir() + "/panel_layers_drag_image.png");
    // Cells out of sight give no image.
    p.view->hideRow(2);
    QRect none;
    EXPECT_TRUE(p.view->RenderDragPixmap({p.model->index(2, 2)}, &none, 0.3f).isNull());
    p.view->showRow(2);

    // While the painter repaints a stroke the selection holds; a click made meanwhile is kept and
    // selects its row when the repaint ends.
    p.rig.Run([&] { emit p.rig.painter->RepaintStarted(); });
    p.Settle();
    p.Click(2, 2);
    EXPECT_EQ(p.view->GetSelectedRows(), std::vector<int>{1});
    p.rig.Run([&] { emit p.rig.painter->RepaintFinished(false, false, false); });
    p.Settle();
    EXPECT_EQ(p.view->GetSelectedRows(), std::vector<int>{2}) << "the click during the repaint was lost";
    p.Click(1, 2);
    EXPECT_EQ(p.view->GetSelectedRows(), std::vector<int>{1});
}

// Every picture of the panel's buttons and of the rows' eyes and padlocks is a shipped picture: each
// resource loads, each button's icon is that picture for its mode and state, and each row shows the
// eye and padlock of its layer's kind and state, set with the user's clicks. The screenshot shows them.
TEST(PanelLayersXvfb, TheButtonsAndRowsShowTheShippedPictures)
{
    Watchdog watchdog(300);
    // With the program's own style sheet, so that the screenshot shows the dark panel the user sees.
    StylesheetManager::Instance().Init();
    struct PlainStyleAgain {
        ~PlainStyleAgain() { qApp->setStyleSheet(QString()); }
    } plainStyleAgain;
    PanelRig p;
    auto picture = [](const QString& path, QSize size) {
        return QPixmap(path)
            .scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation)
            .toImage()
            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    const QString base = QStringLiteral(":/icons/final/");

    struct ButtonPicture {
        const char* button;
        const char* file;
        QIcon::Mode mode;
        QIcon::State state;
    };
    const ButtonPicture buttons[] = {
        {"buttonShowWet", "hires/tav-tools-show_wet-2.png", QIcon::Normal, QIcon::Off},
        {"buttonWetAll", "hires/tav-tools-wet-canvas.png", QIcon::Normal, QIcon::Off},
        {"buttonDryAll", "hires/tav-tools-dry-canvas.png", QIcon::Normal, QIcon::Off},
        {"buttonFastDry", "hires/tav-tools-fast-dry.png", QIcon::Normal, QIcon::Off},
        {"buttonPlaySimulation", "hires/timeline-pause.png", QIcon::Normal, QIcon::On},
        {"buttonLock", "hires/layer-unlocked-small-B.png", QIcon::Normal, QIcon::Off},
        {"buttonLock", "hires/layer-locked-small.png", QIcon::Normal, QIcon::On},
        {"buttonLockAlpha", "hires/layer-locked-alpha.png", QIcon::Normal, QIcon::Off},
        {"checkboxBgLayer", "hires/tav-eye-visible.png", QIcon::Normal, QIcon::On},
        {"checkboxBgLayer", "hires/tav-eye-invisible.png", QIcon::Normal, QIcon::Off},
        {"checkboxBgColor", "hires/tav-eye-visible.png", QIcon::Normal, QIcon::On},
        {"buttonSelection_showMask", "hires/selection/selection-visible.png", QIcon::Normal, QIcon::Off},
        {"buttonClean", "hires/layer-clean.png", QIcon::Normal, QIcon::Off},
        {"buttonCollapse", "hires/layer-collapse-2.png", QIcon::Normal, QIcon::Off},
        {"buttonBlendToLayerBelow", "hires/layer-collapse-2.png", QIcon::Normal, QIcon::Off},
        {"buttonExportToLayeredImage", "layer-export-layered.png", QIcon::Normal, QIcon::Off},
        {"buttonExportToLayeredImage", "disabled/layer-export-layered.png", QIcon::Disabled, QIcon::Off},
    };
    QSet<QString> files;
    for (const ButtonPicture& b : buttons) {
        SCOPED_TRACE(std::string(b.button) + " " + b.file);
        const QString path = base + QLatin1String(b.file);
        files << path;
        ASSERT_FALSE(QPixmap(path).isNull()) << "the picture ships";
        QPushButton* button = p.Button(b.button);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->icon()
                      .pixmap(QSize(48, 48), b.mode, b.state)
                      .toImage()
                      .convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  picture(path, QSize(48, 48)));
    }
    EXPECT_EQ(files.size(), 15);

    // Every two-state button of the panel looks different on and off (Lock Transparency looked the same).
    for (QPushButton* button : p.panel->findChildren<QPushButton*>()) {
        if (!button->isCheckable() || !button->isVisible())
            continue;
        SCOPED_TRACE(button->objectName().toStdString());
        const QSignalBlocker quiet(button);
        const bool was = button->isChecked();
        button->setChecked(false);
        const QImage off = button->grab().toImage();
        button->setChecked(true);
        const QImage on = button->grab().toImage();
        button->setChecked(was);
        EXPECT_NE(on, off) << "the same picture on and off";
    }

    // Two vector layers over the two paint layers; the second vector one and the upper paint layer
    // hidden, the upper paint layer's alpha locked and the lower one locked.
    auto add = [&](const char* button, int row) {
        p.Click(row, 2);
        const int before = p.model->rowCount();
        QTest::mouseClick(p.Button(button), Qt::LeftButton);
        return test_support::wait_until([&] { return p.model->rowCount() == before + 1; });
    };
    ASSERT_TRUE(add("buttonNew", 0));
    ASSERT_TRUE(add("buttonNewEditable", 0));
    ASSERT_TRUE(add("buttonNewEditable", 1));
    p.Settle();
    ASSERT_EQ(p.model->rowCount(), 4);
    int vectors = 0;
    for (int row = 0; row < 2; ++row)
        vectors += p.Layers()->GetLayerByIndex(row)->GetType() == LayerType::EDITABLE;
    ASSERT_EQ(vectors, 2);
    p.Click(1, 0);
    p.Click(2, 0);
    p.Click(2, 2);
    // The button shows whether the current layer's transparency is locked, as the padlock button does.
    const QImage alphaOpen = p.Button("buttonLockAlpha")->grab().toImage();
    QTest::mouseClick(p.Button("buttonLockAlpha"), Qt::LeftButton);
    p.Settle();
    ASSERT_TRUE(p.Button("buttonLockAlpha")->isChecked());
    EXPECT_NE(p.Button("buttonLockAlpha")->grab().toImage(), alphaOpen)
        << "Lock Transparency looks the same on and off";
    p.Click(3, 2);
    p.Click(3, 3);
    QTest::mouseClick(p.Button("buttonPlaySimulation"), Qt::LeftButton);
    p.Settle();
    ASSERT_TRUE(p.Layers()->GetLayerByIndex(3)->IsLocked());
    ASSERT_TRUE(p.Layers()->GetLayerByIndex(2)->IsLockedAlpha());

    struct RowPictures {
        const char* eye;
        const char* padlock;
    };
    const RowPictures rows[] = {
        {"eye-visible-vector.png", "hires/layer-unlocked-small.png"},
        {"eye-invisible-vector.png", "hires/layer-unlocked-small.png"},
        {"hires/tav-eye-invisible.png", "hires/layer-locked-alpha.png"},
        {"hires/tav-eye-visible.png", "hires/layer-locked-small.png"},
    };
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        const QImage eye = p.model->index(row, 0).data().value<QPixmap>().toImage();
        const QImage padlock = p.model->index(row, 3).data().value<QPixmap>().toImage();
        EXPECT_EQ(eye.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  picture(base + QLatin1String(rows[row].eye), QSize(18, 18)));
        EXPECT_EQ(padlock.size(), QSize(8, 12)) << "the upright padlock fills its cell";
        EXPECT_EQ(padlock.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  picture(base + QLatin1String(rows[row].padlock), QSize(8, 12)));
    }
    p.Shot("panel_layers_pictures.png");
}

// A swipe down or up the eye or padlock column gives every row it crosses that started as the pressed
// row did the pressed row's new state, and leaves the others, the selection and the order alone. On a
// layer whose alpha alone is locked the swipe takes the alpha locks off and locks nothing.
TEST(PanelLayersXvfb, ASwipeOverTheEyesOrLocksChangesTheRowsThatStartedAsThePressedOne)
{
    Watchdog watchdog(300);
    PanelRig p;
    for (const char* names : {"Layer 2,Layer 1", "Layer 3,Layer 2,Layer 1", "Layer 4,Layer 3,Layer 2,Layer 1",
                              "Layer 5,Layer 4,Layer 3,Layer 2,Layer 1"})
        ASSERT_TRUE(p.Command("buttonNew", names));
    const auto visible = [](Layer* l) { return l->IsVisible(); };
    const auto locked = [](Layer* l) { return l->IsLocked(); };
    const auto alpha = [](Layer* l) { return l->IsLockedAlpha(); };
    struct Case {
        const char* what;
        int column;
        std::vector<int> path;
        const char *visible, *locked, *alpha; // before, one character per row
        const char *visibleAfter, *lockedAfter, *alphaAfter;
    };
    const Case cases[] = {
        {"eye from the top down", 0, {0, 4}, "11010", "00000", "00000", "00000", "00000", "00000"},
        {"eye from a hidden row down and up",
         0,
         {2, 4, 0},
         "11010",
         "00000",
         "00000",
         "11111",
         "00000",
         "00000"},
        {"padlock up over part of the rows", 3, {3, 0}, "11111", "10100", "00000", "11111", "11110", "00000"},
        {"padlock from an alpha-locked row", 3, {1, 3}, "11111", "00000", "01100", "11111", "00000", "00000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        p.SetStates(c.visible, [](Layer* l, bool on) { l->SetVisible(on); });
        p.SetStates(c.locked, [](Layer* l, bool on) { l->SetLocked(on); });
        p.SetStates(c.alpha, [](Layer* l, bool on) { l->SetLockedAlpha(on); });
        p.Click(4, 2);
        const std::vector<int> selected = p.view->GetSelectedRows();
        const int steps = p.Steps();
        p.Swipe(c.column, c.path);
        EXPECT_EQ(p.States(visible), c.visibleAfter);
        EXPECT_EQ(p.States(locked), c.lockedAfter);
        EXPECT_EQ(p.States(alpha), c.alphaAfter);
        EXPECT_EQ(p.view->GetSelectedRows(), selected);
        EXPECT_EQ(p.Names(), "Layer 5,Layer 4,Layer 3,Layer 2,Layer 1") << "a swipe never drags rows";
        EXPECT_EQ(p.Steps(), steps);
    }
    p.Shot("panel_layers_swiped.png");
}

// Alt-clicks on the eyes move the solo from one layer to another and, at its end, bring back the layers
// that were visible before the first solo; a swipe after an Alt-press interrupts the solo, and the next
// Alt-click on another layer still keeps the list from before it.
TEST(PanelLayersXvfb, MovingTheSoloKeepsTheLayersVisibleBeforeIt)
{
    Watchdog watchdog(300);
    PanelRig p;
    for (const char* names :
         {"Layer 2,Layer 1", "Layer 3,Layer 2,Layer 1", "Layer 4,Layer 3,Layer 2,Layer 1"})
        ASSERT_TRUE(p.Command("buttonNew", names));
    const auto visible = [](Layer* l) { return l->IsVisible(); };
    // Rows A, B, C visible, D hidden.
    p.SetStates("1110", [](Layer* l, bool on) { l->SetVisible(on); });
    struct Step {
        const char* what;
        int row;
        bool swipe;
        const char* after;
    };
    const Step steps[] = {
        {"solo B", 1, false, "0100"},
        {"solo moves to C", 2, false, "0010"},
        {"solo on C ends", 2, false, "1110"},
        {"Alt-press on B and a swipe over the other eyes", 1, true, "0100"},
        {"solo C after the interruption", 2, false, "0010"},
        {"solo on C ends with the list from before the first solo", 2, false, "1110"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.swipe)
            // The eyes the swipe crosses were hidden at the last plain press: no snapshot says so, and
            // the solo only stops.
            p.Swipe(0, {s.row, 3}, Qt::AltModifier);
        else
            p.Click(s.row, 0, Qt::AltModifier);
        EXPECT_EQ(p.States(visible), s.after);
    }
    // A plain click ends any solo: the next Alt-click starts from what is visible then.
    p.Click(2, 0, Qt::AltModifier);
    ASSERT_EQ(p.States(visible), "0010");
    p.Click(0, 0);
    ASSERT_EQ(p.States(visible), "1010");
    p.Click(2, 0, Qt::AltModifier);
    EXPECT_EQ(p.States(visible), "0010");
    p.Click(2, 0, Qt::AltModifier);
    EXPECT_EQ(p.States(visible), "1010");
}

// A drop on the upper half of a row puts the dragged row before it, a drop below the last row puts it
// at the bottom, and a drop on the dragged row's own upper half moves nothing; while the drag hovers,
// the grey drop line lies on the edge where the row would go.
TEST(PanelLayersXvfb, ADropGoesWhereTheDropLineShows)
{
    Watchdog watchdog(300);
    PanelRig p;
    ASSERT_TRUE(p.Command("buttonNew", "Layer 2,Layer 1"));
    ASSERT_TRUE(p.Command("buttonNew", "Layer 3,Layer 2,Layer 1"));
    const std::string start = "Layer 3,Layer 2,Layer 1";
    // Pixels of the drop line's grey along the viewport row y.
    const auto lineGrey = [&](const QImage& image, int y) {
        int n = 0;
        for (int x = 0; x < image.width(); ++x)
            n += (image.pixel(x, y) & 0xffffffu) == 0xb4b4b4u ? 1 : 0;
        return n;
    };
    struct Case {
        const char* what;
        int dragged;
        int target; // the row under the drop, or -1 for the empty area below the rows
        bool upperHalf;
        int dropRow;
        const char* names;
    };
    const Case cases[] = {
        {"the upper half of the middle row", 2, 1, true, 1, "Layer 3,Layer 1,Layer 2"},
        {"below the last row", 0, -1, false, 3, "Layer 2,Layer 1,Layer 3"},
        {"the dragged row's own upper half", 1, 1, true, 1, "Layer 3,Layer 2,Layer 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(p.Names(), start);
        p.Click(c.dragged, 2);
        const int steps = p.Steps();
        const QRect last = p.view->visualRect(p.model->index(2, 2));
        QPoint drop;
        if (c.target < 0) {
            drop = QPoint(last.center().x(), last.bottom() + 15);
            ASSERT_LT(drop.y(), p.view->viewport()->height()) << "the view leaves room below its rows";
        } else {
            const QRect row = p.view->visualRect(p.model->index(c.target, 2));
            drop = QPoint(row.center().x(), c.upperHalf ? row.top() + 4 : row.bottom() - 4);
        }
        // The edge the line marks: the top of the row the dragged one goes before, or the bottom of the
        // last row.
        const int edge = c.dropRow < p.model->rowCount()
                             ? p.view->visualRect(p.model->index(c.dropRow, 2)).top()
                             : last.bottom() + 1;
        const QImage before = p.view->viewport()->grab().toImage();
        const int width = p.view->viewport()->width();
        EXPECT_LT(std::max(lineGrey(before, edge - 1), lineGrey(before, edge)), width / 10) << "no line yet";
        int shownRow = -2, line = 0;
        panel_real_drag(
            p.panel->windowHandle(), p.view->viewport()->mapTo(p.panel.get(), p.Cell(c.dragged, 2)),
            p.view->viewport()->mapTo(p.panel.get(), drop), [&] {
                test_support::wait_until([&] { return p.view->GetDropRow() == c.dropRow; }, 60000);
                shownRow = p.view->GetDropRow();
                const QImage during = p.view->viewport()->grab().toImage();
                during.save(test_support::output_dir() + "/panel_layers_drop_line.png");
                line = std::max(lineGrey(during, edge - 1), lineGrey(during, edge));
            });
        EXPECT_EQ(shownRow, c.dropRow);
        EXPECT_GT(line, width * 8 / 10) << "the drop line runs along the edge across the row";
        const bool moves = std::string(c.names) != start;
        EXPECT_TRUE(test_support::wait_until([&] {
            return p.Names() == c.names && p.Steps() == steps + (moves ? 1 : 0);
        })) << p.Names();
        p.Settle();
        EXPECT_EQ(p.Steps(), steps + (moves ? 1 : 0));
        if (moves) {
            p.Undo();
            p.Settle();
        }
    }
    EXPECT_EQ(p.Names(), start);
}

namespace {

// The parts of the view's viewport repainted since the last Clear.
struct PaintedRegion : QObject {
    QRegion region;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            region += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};

} // namespace

// A row shows its layer's opacity, visibility and locks again when they change behind the view's back:
// by an undo or a change made in the painter thread, the row is announced and repainted.
TEST(PanelLayersXvfb, ARowRepaintsWhenItsLayerChangesInThePainterThread)
{
    Watchdog watchdog(300);
    PanelRig p;
    ASSERT_TRUE(p.Command("buttonNew", "Layer 2,Layer 1"));
    p.Click(0, 2);
    auto* slider = p.panel->findChild<QSliderClickNGo*>("sliderOpacity");
    ASSERT_TRUE(slider);
    QString faded;
    PaintedRegion painted;
    p.view->viewport()->installEventFilter(&painted);
    std::vector<std::pair<QModelIndex, QModelIndex>> announced;
    QObject context;
    QObject::connect(p.model, &QAbstractItemModel::dataChanged, &context,
                     [&](const QModelIndex& a, const QModelIndex& b) {
                         announced.push_back({a, b});
                     });
    const auto announcedCell = [&](int row, int column) {
        for (const auto& range : announced)
            if (range.first.row() <= row && row <= range.second.row() && range.first.column() <= column &&
                column <= range.second.column())
                return true;
        return false;
    };
    struct Case {
        const char* what;
        int row, column;
        std::function<void()> before; // in the GUI thread, as a user does it
        std::function<void()> change; // in the painter thread
        std::function<bool()> shown;
    };
    Layer* top = p.Layers()->GetLayerByIndex(0);
    Layer* lower = p.Layers()->GetLayerByIndex(1);
    const Case cases[] = {
        // A click on the opacity slider's left end fades the layer; the undo and redo come from the
        // painter thread.
        {"opacity taken back by undo", 0, 4,
         [&] {
             QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, QPoint(4, slider->height() / 2));
             p.Settle();
             faded = p.model->index(0, 4).data().toString();
         },
         [&] { p.rig.painter->GetActions()->Undo(); },
         [&] { return p.model->index(0, 4).data().toString() == "100"; }},
        {"opacity set again by redo",
         0,
         4,
         {},
         [&] { p.rig.painter->GetActions()->Redo(); },
         [&] {
             return !faded.isEmpty() && faded != "100" && p.model->index(0, 4).data().toString() == faded;
         }},
        {"hidden", 1, 0, {}, [&] { lower->SetVisible(false); }, [&] { return !lower->IsVisible(); }},
        {"locked", 1, 3, {}, [&] { lower->SetLocked(true); }, [&] { return lower->IsLocked(); }},
        {"alpha locked", 0, 3, {}, [&] { top->SetLockedAlpha(true); }, [&] { return top->IsLockedAlpha(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.before) {
            c.before();
            p.Settle();
        }
        const QPixmap cellBefore = p.model->index(c.row, c.column).data().value<QPixmap>();
        announced.clear();
        painted.region = QRegion();
        p.rig.Run(c.change);
        const QRect cell = p.view->visualRect(p.model->index(c.row, c.column));
        EXPECT_TRUE(test_support::wait_until([&] {
            return announcedCell(c.row, c.column) && painted.region.contains(cell.center());
        })) << "announced "
            << announcedCell(c.row, c.column);
        EXPECT_TRUE(c.shown());
        if (c.column == 0 || c.column == 3) {
            EXPECT_NE(p.model->index(c.row, c.column).data().value<QPixmap>().toImage(), cellBefore.toImage())
                << "the cell's picture changes";
        }
    }
    p.view->viewport()->removeEventFilter(&painted);
}
