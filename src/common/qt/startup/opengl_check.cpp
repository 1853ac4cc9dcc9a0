/*
 * Makes a context on an offscreen surface, makes it current and answers false at the first step
 * that fails. Only a current context can be asked for its renderer.
 */
#include "qt/startup/opengl_check.h"

#include "qt/startup/program_report.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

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
    // The only context the program makes before the canvas: the report names its renderer.
    const GLubyte* renderer = context.functions()->glGetString(GL_RENDERER);
    // A null answer from GL is passed on as an empty name.
    set_program_report_gl_renderer(
        renderer ? QString::fromLatin1(reinterpret_cast<const char*>(renderer)).trimmed() : QString());
    context.doneCurrent();
    return true;
}
