#include "model/painter_interface.h"

#include "model/layers/layer.h"

GUI_PauseResume_ScopedGuard::GUI_PauseResume_ScopedGuard(PainterInterface* painter) : mPainter(painter)
{
    if (mPainter)
        mPainter->GuiPause();
}

GUI_PauseResume_ScopedGuard::~GUI_PauseResume_ScopedGuard()
{
    if (mPainter)
        mPainter->GuiResume();
}

namespace {

enum class Closed { EITHER, LOCKED, HIDDEN, BOTH };

Closed closed_by(const Layer* layer)
{
    if (!layer)
        return Closed::EITHER;
    const bool locked = layer->IsLocked(), hidden = !layer->IsVisible();
    if (locked && hidden)
        return Closed::BOTH;
    if (locked)
        return Closed::LOCKED;
    return hidden ? Closed::HIDDEN : Closed::EITHER;
}

} // namespace

QString PainterQtInterface::RefusedEditText(const Layer* layer)
{
    switch (closed_by(layer)) {
    case Closed::LOCKED:
        return tr("The current layer is locked and cannot be changed.");
    case Closed::HIDDEN:
        return tr("The current layer is hidden and cannot be changed.");
    case Closed::BOTH:
        return tr("The current layer is locked and hidden and cannot be changed.");
    case Closed::EITHER:
        break;
    }
    return tr("The current layer is locked or hidden and cannot be changed.");
}

QString PainterQtInterface::RefusedTransformText(const Layer* layer)
{
    switch (closed_by(layer)) {
    case Closed::LOCKED:
        return tr("The current layer is locked and cannot be transformed.");
    case Closed::HIDDEN:
        return tr("The current layer is hidden and cannot be transformed.");
    case Closed::BOTH:
        return tr("The current layer is locked and hidden and cannot be transformed.");
    case Closed::EITHER:
        break;
    }
    return tr("The current layer is locked or hidden and cannot be transformed.");
}
