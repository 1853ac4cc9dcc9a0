/*
 * Pauses the GUI on construction and resumes it on destruction; a null painter skips both.
 */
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
