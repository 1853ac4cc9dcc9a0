#include "gl/fluid_engine_opengl.h"

#include "gl/gl_brush_renderer.h"
#include "gl/gl_context.h"
#include "gl/gl_surface_provider.h"
#include "gl/scoped_gl_context.h"
#include "model/fluid/fluid_exception.h"

#include <QCoreApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QThread>

namespace {

// Surfaces are made and destroyed in the GUI thread; an engine built there may make its own.
QOffscreenSurface* take_surface()
{
    if (QOffscreenSurface* surface = GLSurfaceProvider::Instance().TakeSurface())
        return surface;
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread()) {
        auto* surface = new QOffscreenSurface();
        surface->create();
        if (surface->isValid())
            return surface;
        delete surface;
    }
    throw FluidException("No offscreen OpenGL surface is available");
}

// Surfaces are destroyed in the GUI thread only: the pool keeps it for the next engine.
void release_surface(QOffscreenSurface* surface)
{
    GLSurfaceProvider::Instance().ReturnSurface(surface);
}

} // namespace

FluidEngineOpenGL::FluidEngineOpenGL(int width, int height, FluidParams* params)
    : FluidEngineCPP(width, height, params)
{
    mpSurface = take_surface();
    try {
        // The one helper that makes and checks every engine context; it leaves the context current.
        mpContext = gl_create_engine_context(mpSurface);
        mpRenderer = std::make_unique<GLBrushRenderer>(mpContext.get(), mpSurface, this);
        // The card starts with the paint maps of the tile at the corner.
        mpRenderer->PaintTexturesSendToGpu(Coord2d<int>{0, 0}, true);
        mpContext->doneCurrent();
    } catch (...) {
        if (mpContext) {
            ScopedGLContext guard(mpContext.get(), mpSurface);
            mpRenderer.reset();
        }
        mpContext.reset();
        release_surface(mpSurface);
        throw;
    }
}

FluidEngineOpenGL::~FluidEngineOpenGL()
{
    {
        ScopedGLContext guard(mpContext.get(), mpSurface);
        mpRenderer.reset();
    }
    mpContext.reset();
    release_surface(mpSurface);
}

bool FluidEngineOpenGL::Allocate()
{
    const bool ok = FluidEngineCPP::Allocate();
    if (ok && mpRenderer)
        mpRenderer->RefreshGridSize();
    return ok;
}

void FluidEngineOpenGL::FlushPendingPaint()
{
    if (mpRenderer)
        mpRenderer->ProcessPaintFramebufferOnCpu();
}

void FluidEngineOpenGL::PaintPassDone()
{
    if (mpRenderer) {
        mpRenderer->ProcessPaintFramebufferOnCpu_RenderOnly(false);
        mpRenderer->PassEnded();
    }
}

void FluidEngineOpenGL::PaintStrokeStarts(Coord2d<int> cell, const BoundingBox<int>& firstDab)
{
    if (mpRenderer)
        mpRenderer->StartStroke(cell, firstDab);
}

bool FluidEngineOpenGL::Step(std::int64_t stepIndex, Image* target, int mode)
{
    if (mpRenderer)
        mpRenderer->PassEnded();
    FlushPendingPaint();
    // What the step may touch: the active area and what was painted, with the cells its stencils of
    // neighbours reach.
    BoundingBox<int> touched = mActiveBox;
    touched.Add(mChangedBox);
    const bool ok = FluidEngineCPP::Step(stepIndex, target, mode);
    // The step rendered everything painted from the arrays it read back.
    if (mpRenderer)
        mpRenderer->DropRenderOnlyTransfers();
    touched.Add(mActiveBox);
    if (mpRenderer && !touched.IsEmpty() && mode != FluidStepMode::RenderOnly)
        mpRenderer->UploadGridBox(
            BoundingBox<int>(touched.x0 - 4, touched.y0 - 4, touched.x1 + 4, touched.y1 + 4));
    return ok;
}

void FluidEngineOpenGL::ArraysChanged()
{
    if (mpRenderer)
        mpRenderer->InvalidateTile();
}

void FluidEngineOpenGL::WetAll()
{
    FlushPendingPaint();
    FluidEngineCPP::WetAll();
    ArraysChanged();
}

void FluidEngineOpenGL::DryAll()
{
    FlushPendingPaint();
    FluidEngineCPP::DryAll();
    ArraysChanged();
}

void FluidEngineOpenGL::FastDry()
{
    FlushPendingPaint();
    FluidEngineCPP::FastDry();
    ArraysChanged();
}

void FluidEngineOpenGL::Clear()
{
    FluidEngineCPP::Clear();
    ArraysChanged();
}

bool FluidEngineOpenGL::LoadFromLayerFluid(LayerFluid* layer)
{
    const bool ok = FluidEngineCPP::LoadFromLayerFluid(layer);
    ArraysChanged();
    return ok;
}

void FluidEngineOpenGL::EndCopyState()
{
    FluidEngineCPP::EndCopyState();
    ArraysChanged();
}
