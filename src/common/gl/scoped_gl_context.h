#pragma once

#include <QOpenGLContext>
#include <QSurface>

// Makes a context current on a surface for a scope and puts back the one that was current before.
// When the context already is current it does nothing at either end.
class ScopedGLContext {
public:
    ScopedGLContext(QOpenGLContext* context, QSurface* surface) : mpContext(context)
    {
        QOpenGLContext* current = QOpenGLContext::currentContext();
        if (current == context)
            return;
        mpPrevious = current;
        mpPreviousSurface = current ? current->surface() : nullptr;
        mMadeCurrent = context->makeCurrent(surface);
    }
    ~ScopedGLContext()
    {
        if (!mMadeCurrent)
            return;
        mpContext->doneCurrent();
        if (mpPrevious && mpPreviousSurface)
            mpPrevious->makeCurrent(mpPreviousSurface);
    }
    ScopedGLContext(const ScopedGLContext&) = delete;
    ScopedGLContext& operator=(const ScopedGLContext&) = delete;

private:
    QOpenGLContext* mpContext;
    QOpenGLContext* mpPrevious = nullptr;
    QSurface* mpPreviousSurface = nullptr;
    bool mMadeCurrent = false;
};
