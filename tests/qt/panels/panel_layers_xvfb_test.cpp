// The layers panel on a real painter thread, driven by real pointer events on an X display: the list,
// the eye, lock and solo clicks, dragging rows, the command buttons and their undo steps, the opacity
// and blend controls. Screenshots go to the test output folder.

#include "painter/painter_test_support.h"

#include "actions/action_brush_stroke_bitmap.h"
#include "actions/actions.h"
#include "core/parameter_types.h"
#include "painter/fluid/fluid.h"
#include "painter/fluid/fluid_params.h"
#include "painter/image/image.h"
#include "painter/layers/layer_bitmap.h"
#include "painter/layers/layer_manager.h"
#include "painter/layers_model.h"
#include "qt/panels/layers_selection_model.h"
#include "qt/panels/layers_view.h"
#include "qt/panels/panel_layers.h"
#include "qt/widgets/combo_box_base.h"
#include "qt/widgets/dpi_manager.h"
#include "qt/widgets/slider_click_n_go.h"
#include "qt/widgets/spinbox.h"

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>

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
        EXPECT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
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
    QPushButton* Button(const char* name) { return panel->findChild<QPushButton*>(name); }
    // Clicks the button and waits for the stack to read `names` after one more undo step.
    bool Command(const char* button, const std::string& names)
    {
        const int before = Steps();
        QTest::mouseClick(Button(button), Qt::LeftButton);
        return test_support::wait_until([&] { return Names() == names && Steps() == before + 1; }, 20000);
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
void panel_real_drag(QWindow* window, QPoint from, QPoint to)
{
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, from);
    int step = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++step;
        if (step <= 10) {
            QTest::mouseMove(window, from + (to - from) * step / 10);
        } else if (step == 12) {
            QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, to);
            timer.stop();
        }
    });
    timer.start(30);
    QTest::mouseMove(window, from + QPoint(0, 3));
    QTest::mouseMove(window, from + QPoint(0, QApplication::startDragDistance() + 4));
    test_support::wait_until([&] { return !timer.isActive(); }, 5000);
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
    // The source stays current and selected; it moved one row down.
    EXPECT_TRUE(
        test_support::wait_until([&] { return p.view->GetSelectedRows() == std::vector<int>{1}; }, 5000))
        << (p.view->GetSelectedRows().empty() ? -1 : p.view->GetSelectedRows()[0]);
    EXPECT_EQ(p.Layers()->GetCurrentLayerIndex(), 1);
    p.Shot("panel_layers_three_layers.png");
    // Merge down: the selected layer with the one below it.
    p.Click(0, 2);
    ASSERT_TRUE(p.Command("buttonCollapse", "Layer 2 copy (1),Layer 1"));
    p.Click(1, 2);
    ASSERT_TRUE(p.Command("buttonDelete", "Layer 2 copy (1)"));
    // Each undo takes one command back.
    for (const char* names :
         {"Layer 2 copy (1),Layer 1", "Layer 2 copy (1),Layer 2,Layer 1", "Layer 2,Layer 1", "Layer 1"}) {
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
    EXPECT_TRUE(test_support::wait_until([&] { return p.Names() == "Layer 2,Layer 1,Layer 3"; }, 10000))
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
    ASSERT_TRUE(test_support::wait_until([&] { return p.Steps() == steps + 1; }, 10000));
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
    ASSERT_TRUE(test_support::wait_until([&] { return p.Steps() == steps + 1; }, 20000));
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
