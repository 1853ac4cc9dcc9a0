#include "gl/gl_surface_provider.h"

#include <QMutexLocker>
#include <QOffscreenSurface>

#include <memory>

GLSurfaceProvider& GLSurfaceProvider::Instance()
{
    static GLSurfaceProvider provider;
    return provider;
}

GLSurfaceProvider::GLSurfaceProvider() : mMutex(QStringLiteral("mutex_GLSurfaceProvider"), QMutex::Recursive)
{
}

// Surfaces still in the pool at exit are left to the process end: the window system is gone by then.
GLSurfaceProvider::~GLSurfaceProvider() = default;

void GLSurfaceProvider::CreateSurfaces(int count)
{
    QMutexLocker lock(&mMutex.mutex);
    for (int i = 0; i < count; ++i) {
        auto surface = std::make_unique<QOffscreenSurface>();
        surface->create();
        // A surface the platform could not make would only fail later, when a context is made current.
        if (!surface->isValid())
            continue;
        mSurfaces.push_back(surface.get());
        surface.release();
    }
}

QOffscreenSurface* GLSurfaceProvider::TakeSurface()
{
    QMutexLocker lock(&mMutex.mutex);
    if (mSurfaces.empty())
        return nullptr;
    QOffscreenSurface* surface = mSurfaces.back();
    mSurfaces.pop_back();
    return surface;
}

void GLSurfaceProvider::ReturnSurface(QOffscreenSurface* surface)
{
    if (!surface)
        return;
    QMutexLocker lock(&mMutex.mutex);
    mSurfaces.push_back(surface);
}

int GLSurfaceProvider::Count() const
{
    QMutexLocker lock(&mMutex.mutex);
    return int(mSurfaces.size());
}
