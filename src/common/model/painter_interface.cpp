#include "model/painter_interface.h"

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
