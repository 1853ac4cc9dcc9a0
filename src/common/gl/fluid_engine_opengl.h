#pragma once

#include "model/fluid/fluid_engine_cpp.h"

#include <memory>

class GLBrushRenderer;
class QOffscreenSurface;
class QOpenGLContext;

// The fluid engine of the OpenGL engine set: the plain engine's simulation on the CPU, with the paint
// maps around the stroke mirrored on the GPU for the OpenGL paint engines. Each step first takes over
// what the GPU painted, then steps on the CPU, then hands what the step changed back to the GPU.
// Built in the thread that uses it (the painter thread); its context stays bound to that thread.
class FluidEngineOpenGL : public FluidEngineCPP {
public:
    // Throws FluidException when no surface can be had, GLException when no fit context can be made
    // (gl_create_engine_context) or a framebuffer cannot be built; nothing is left behind then.
    FluidEngineOpenGL(int width, int height, FluidParams* params);
    ~FluidEngineOpenGL() override;

    std::string GetTypeName() const override { return "OpenGL"; }
    bool Allocate() override;
    bool Step(std::int64_t stepIndex, Image* target, int mode) override;
    void FlushPendingPaint() override;
    // The render-only read-back of what the pass painted on the GPU.
    void PaintPassDone() override;
    void PaintStrokeStarts(Coord2d<int> cell, const BoundingBox<int>& firstDab) override;
    void WetAll() override;
    void DryAll() override;
    void FastDry() override;
    void Clear() override;
    bool LoadFromLayerFluid(LayerFluid* layer) override;
    void EndCopyState() override;

    GLBrushRenderer* GetRenderer() const { return mpRenderer.get(); }
    QOpenGLContext* GetContext() const { return mpContext.get(); }

private:
    void ArraysChanged();

    QOffscreenSurface* mpSurface = nullptr;
    std::unique_ptr<QOpenGLContext> mpContext;
    std::unique_ptr<GLBrushRenderer> mpRenderer;
};
