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

QString PainterQtInterface::RefusedEditText()
{
    return tr("The current layer is locked or hidden and cannot be changed.");
}

bool PainterQtInterface::RefusesEdits(const Layer* layer)
{
    if (!layer || (layer->IsVisible() && !layer->IsLocked()))
        return false;
    emit PressRefused(RefusedEditText());
    return true;
}
