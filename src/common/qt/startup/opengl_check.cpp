#include "qt/startup/opengl_check.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>

bool opengl_available()
{
    if (qEnvironmentVariableIsSet("TAVRINE_FORCE_NO_OPENGL"))
        return false;
    QOffscreenSurface surface;
    surface.create();
    if (!surface.isValid())
        return false;
    QOpenGLContext context;
    if (!context.create())
        return false;
    if (!context.makeCurrent(&surface))
        return false;
    context.doneCurrent();
    return true;
}
