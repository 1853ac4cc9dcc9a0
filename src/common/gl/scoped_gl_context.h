#pragma once

#include <QOpenGLContext>
#include <QPointer>
#include <QSurface>

// Makes a context current on a surface for a scope and puts back the one that was current before.
// When the context already is current it does nothing at either end. Inside a GLPassHold of the
// thread, a context made current where none was stays current until the hold ends, so that the
// entries of one painter pass switch once: each switch is an X round trip and a driver flush.
class ScopedGLContext {
public:
    ScopedGLContext(QOpenGLContext* context, QSurface* surface) : mpContext(context)
    {
        QOpenGLContext* current = QOpenGLContext::currentContext();
        if (current == context)
            return;
        mpPrevious = current;
        mpPreviousSurface = current ? current->surface() : nullptr;
        const bool made = MakeCurrent(context, surface);
        if (made && !current && HoldOpen())
            Hold(context);
        else
            mMadeCurrent = made;
    }
    ~ScopedGLContext()
    {
        if (!mMadeCurrent)
            return;
        mpContext->doneCurrent();
        if (mpPrevious && mpPreviousSurface)
            MakeCurrent(mpPrevious, mpPreviousSurface);
    }
    ScopedGLContext(const ScopedGLContext&) = delete;
    ScopedGLContext& operator=(const ScopedGLContext&) = delete;

    // How often the scopes of the calling thread made a context current (tests count the switches).
    static long SwitchCount();

private:
    friend class GLPassHold;
    static bool MakeCurrent(QOpenGLContext* context, QSurface* surface);
    static bool HoldOpen();
    static void Hold(QOpenGLContext* context);

    QOpenGLContext* mpContext;
    QOpenGLContext* mpPrevious = nullptr;
    QSurface* mpPreviousSurface = nullptr;
    bool mMadeCurrent = false;
};

// One painter pass on the calling thread (holds nest: the outermost ends it): the context a scope made
// current from none stays current until the hold ends, which releases it if it still is current. A
// context destroyed meanwhile released itself; one another scope switched to is that scope's to undo.
class GLPassHold {
public:
    GLPassHold();
    ~GLPassHold();
    GLPassHold(const GLPassHold&) = delete;
    GLPassHold& operator=(const GLPassHold&) = delete;
};
