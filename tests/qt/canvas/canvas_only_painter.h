#pragma once

#include "model/image/image.h"
#include "model/layers/canvas.h"
#include "model/painter_interface.h"
#include "view/viewport.h"

#include <memory>

// The painter's part the navigator uses: its canvas and view; jobs run at once in the calling thread.
class CanvasOnlyPainter : public PainterInterface {
public:
    CanvasOnlyPainter(int w, int h)
        : canvas(std::make_unique<Canvas>(float(w), float(h), QStringLiteral("Nav"))),
          viewport(std::make_unique<Viewport>(canvas.get(), nullptr))
    {
    }
    ~CanvasOnlyPainter() override { viewport.reset(); }
    Canvas* GetCanvas() override { return canvas.get(); }
    Viewport* GetViewport() override { return viewport.get(); }
    // Runs the queued view operations and renders, as the viewport thread would.
    void Settle()
    {
        viewport->Update();
        viewport->Update();
    }
    std::unique_ptr<Canvas> canvas;
    std::unique_ptr<Viewport> viewport;
};
