#pragma once

// A painter as the stencils see it: a canvas, a fluid, an undo history; work for the painter thread
// runs at once (the tests that need a real painter thread post it themselves).

#include "actions/actions.h"
#include "model/fluid/fluid.h"
#include "model/layers/canvas.h"
#include "model/painter_interface.h"
#include "model/stencils/stencil_content.h"
#include "painter/stencils_manager.h"

#include <QImage>
#include <QPainter>
#include <QString>

#include <memory>

namespace stencils_test {

class StencilsPainter : public PainterInterface {
public:
    StencilsPainter(int w, int h, Fluid* f = nullptr) : canvas(float(w), float(h), QString()), fluid(f) {}
    Canvas* GetCanvas() override { return &canvas; }
    Fluid* GetFluid() override { return fluid; }
    Actions* GetActions() override { return &actions; }
    std::shared_ptr<StencilsManagerInterface> GetStencilsManagerInterface() override { return stencils; }

    Canvas canvas;
    Fluid* fluid;
    Actions actions;
    std::shared_ptr<StencilsManager> stencils;
};

// A picture file of an opaque picture, w x h, read by its brightness: the white rectangle covers, the
// black rest is a hole.
inline QString write_rect_picture(const QString& path, int w, int h, const QRect& covered)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    p.fillRect(covered, Qt::white);
    p.end();
    image.save(path, "PNG");
    return path;
}

} // namespace stencils_test
