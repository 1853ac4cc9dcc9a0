/*
 * Keeps for each thread the number of open pass holds, the context left current for them and the
 * count of switches, which scopes update and the outermost hold settles.
 */
#include "gl/scoped_gl_context.h"

namespace {

struct ThreadHold {
    int depth = 0;
    // Becomes null by itself when the context is destroyed, so the last hold never touches a dead
    // one.
    QPointer<QOpenGLContext> held;
    long switches = 0;
};

ThreadHold& thread_hold()
{
    thread_local ThreadHold hold;
    return hold;
}

} // namespace

long ScopedGLContext::SwitchCount()
{
    return thread_hold().switches;
}

bool ScopedGLContext::MakeCurrent(QOpenGLContext* context, QSurface* surface)
{
    ++thread_hold().switches;
    return context->makeCurrent(surface);
}

bool ScopedGLContext::HoldOpen()
{
    return thread_hold().depth > 0;
}

void ScopedGLContext::Hold(QOpenGLContext* context)
{
    thread_hold().held = context;
}

GLPassHold::GLPassHold()
{
    ++thread_hold().depth;
}

GLPassHold::~GLPassHold()
{
    ThreadHold& hold = thread_hold();
    if (--hold.depth > 0)
        return;
    QOpenGLContext* held = hold.held.data();
    hold.held.clear();
    if (held && QOpenGLContext::currentContext() == held)
        held->doneCurrent();
}
