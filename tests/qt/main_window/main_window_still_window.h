#pragma once
// The real window with its first artwork and a still simulation, for tests that compare layer arrays to
// the byte: run commands, let posted work settle, read and paint the current layer.
#include "main_window_painter_support.h"

#include "model/brushes/tool_manager.h"
#include "model/fluid/fluid.h"
#include "model/fluid/fluid_engine.h"
#include "model/fluid/layer_fluid.h"
#include "model/image/image.h"
#include "model/layers/layer_manager.h"
#include "painter/painter.h"
#include "qt/canvas/glwidget.h"
#include "qt/canvas/selection_overlay.h"
#include "qt/main_window/main_window.h"
#include "support/message_recorder.h"
#include "support/test_settings.h"
#include "support/test_support.h"

#include <QPainterPath>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace main_window_test {

// What a layer holds, all four arrays (the maps empty for a bitmap layer).
struct LayerData {
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;
    std::vector<std::uint8_t> flow;
    std::vector<float> midA, structure;
    std::string name;
    // The arrays only: the name is not compared.
    bool operator==(const LayerData& o) const
    {
        return width == o.width && height == o.height && pixels == o.pixels && flow == o.flow &&
               midA == o.midA && structure == o.structure;
    }
    int Alpha(int x, int y) const { return pixels[(std::size_t(y) * width + x) * 4 + 3]; }
    std::size_t At(int x, int y) const { return std::size_t(y) * width + x; }
};

struct StillPainterWindow {
    StillPainterWindow()
    {
        test_support::clear_settings();
        window.StartPeriodicUpdate();
        window.show();
        test_support::WaitResult shown = main_window_test::wait_for_first_title(window);
        if (shown)
            shown = main_window_test::ready_to_paint(window, 2000, 1500);
        ready = shown;
        if (!shown)
            ADD_FAILURE() << shown.message();
        painter = painter_of(window);
        canvas = qobject_cast<GLWidget*>(window.GetCanvasWidget());
        // A still simulation: what the tests compare stays where it was put.
        in_painter(window, [](Painter* p) {
            p->GetFluid()->GetParams().GetParameters().GetBool(FluidParameterIds::mPaused)->SetValue(true);
            p->GetFluid()->GetParams().mPaused = true;
        });
    }
    bool ToolsOn() const { return painter->GetToolManager()->mEnabled.load(); }
    void Trigger(const char* id)
    {
        QAction* action = menu_action(window, id);
        ASSERT_TRUE(action) << id;
        ASSERT_TRUE(action->isEnabled()) << id;
        action->trigger();
        Settle();
    }
    // Lets posted painter jobs, the GUI steps they post and undo and redo (run before a main-loop pass)
    // run.
    void Settle()
    {
        for (int i = 0; i < 3; ++i) {
            in_painter(window, [](Painter*) {});
            ASSERT_TRUE(main_window_test::wait_passes(painter, 1));
            QCoreApplication::processEvents();
        }
    }
    void Select(const QRectF& r)
    {
        QPainterPath path;
        path.addRect(r);
        canvas->GetSelectionOverlay()->SetSelection(path, true, false);
    }
    int CurrentId()
    {
        int id = -1;
        in_painter(window, [&](Painter* p) { id = p->GetLayerManager()->GetCurrentLayerId(); });
        return id;
    }
    int LayerCount()
    {
        int n = 0;
        in_painter(window, [&](Painter* p) { n = p->GetLayerManager()->GetLayerCount(); });
        return n;
    }
    // The current layer's arrays; for a fluid layer the engine's state is stored into it first.
    LayerData Current()
    {
        LayerData d;
        in_painter(window, [&](Painter* p) {
            auto* layer = dynamic_cast<LayerBitmap*>(p->GetLayerManager()->GetCurrentLayer());
            if (!layer)
                return;
            if (layer->GetType() == LayerType::FLUID)
                p->DryFluidToActiveLayer(false);
            d = Read(layer);
            d.name = layer->GetName();
        });
        return d;
    }
    static LayerData Read(const LayerBitmap* layer)
    {
        LayerData d;
        const Image* image = layer->GetImage();
        d.width = image->GetWidth();
        d.height = image->GetHeight();
        const std::size_t n = std::size_t(d.width) * d.height;
        d.pixels.assign(image->GetPixels(), image->GetPixels() + n * 4);
        if (auto* f = dynamic_cast<const LayerFluid*>(layer)) {
            d.flow.assign(f->mpFlow.get(), f->mpFlow.get() + n);
            d.midA.assign(f->mpMidA.get(), f->mpMidA.get() + n);
            d.structure.assign(f->mpStructure.get(), f->mpStructure.get() + n);
        }
        return d;
    }
    // Paint put straight into the current layer (and the engine), not recorded: the tests' starting state.
    void PaintSquare(const QRect& r, int alpha)
    {
        in_painter(window, [&](Painter* p) {
            auto* layer = dynamic_cast<LayerBitmap*>(p->GetLayerManager()->GetCurrentLayer());
            ASSERT_TRUE(layer);
            Image* image = layer->GetImage();
            auto* fluid = dynamic_cast<LayerFluid*>(layer);
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x) {
                    const std::size_t i = std::size_t(y) * image->GetWidth() + x;
                    unsigned char* px = image->GetPixels() + i * 4;
                    px[0] = static_cast<unsigned char>(alpha / 4);
                    px[1] = static_cast<unsigned char>(alpha / 2);
                    px[2] = static_cast<unsigned char>((x * 7) % (alpha + 1));
                    px[3] = static_cast<unsigned char>(alpha);
                    if (fluid) {
                        fluid->mpFlow[i] = static_cast<std::uint8_t>(60 + (x + y) % 100);
                        fluid->mpMidA[i] = 400.0f + float(x % 13) * 0.5f;
                        fluid->mpStructure[i] = 0.25f + float(y % 5) * 0.125f;
                    }
                }
            if (fluid) {
                FluidEngine* engine = p->GetFluid()->GetEngine();
                engine->LoadFromLayerFluid(fluid);
                p->GetFluid()->SetTarget(image, fluid->mpStructure.get());
                engine->InvalidateAll();
            }
            p->UpdateOldSnapPix();
            image->NotifyChanged(BoundingBox<int>(0, 0, image->GetWidth() - 1, image->GetHeight() - 1));
        });
    }

    test_support::MessageRecorder messages;
    MainWindow window;
    Painter* painter = nullptr;
    GLWidget* canvas = nullptr;
    bool ready = false;
};

} // namespace main_window_test
