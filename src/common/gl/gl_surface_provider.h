#pragma once

#include "core/named_mutex.h"

#include <vector>

class QOffscreenSurface;

// A pool of offscreen OpenGL surfaces made in the GUI thread (where surfaces must be created) for the
// OpenGL engines, which take one each for their own contexts in other threads.
class GLSurfaceProvider {
public:
    static GLSurfaceProvider& Instance();

    // Makes count surfaces for the primary screen in the calling (GUI) thread and keeps the valid ones.
    void CreateSurfaces(int count);
    // Hands the surface added last to the caller, who owns it from then on; null when the pool is empty.
    QOffscreenSurface* TakeSurface();
    // Takes a surface made in the GUI thread back (its engine is gone or could not start), so that the
    // next engine finds it; null is ignored.
    void ReturnSurface(QOffscreenSurface* surface);
    int Count() const;

private:
    GLSurfaceProvider();
    ~GLSurfaceProvider();

    mutable NamedMutex mMutex;
    std::vector<QOffscreenSurface*> mSurfaces;
};
