#pragma once

#include "painter/fluid/fluid_engine_cpp.h"

#include <functional>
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
    // Makes and checks the engine's context on a surface; throws FluidException when there is none
    // that the engine can use.
    using ContextFactory = std::function<std::unique_ptr<QOpenGLContext>(QOffscreenSurface*)>;

    // Throws FluidException when no surface or context can be had, std::runtime_error when a shader
    // or framebuffer cannot be built; nothing is left behind then.
    FluidEngineOpenGL(int width, int height, FluidParams* params);
    ~FluidEngineOpenGL() override;

    std::string GetTypeName() const override { return "OpenGL"; }
    bool Allocate() override;
    bool Step(std::int64_t stepIndex, Image* target, int mode) override;
    void FlushPendingPaint() override;
    void WetAll() override;
    void DryAll() override;
    void FastDry() override;
    void Clear() override;
    bool LoadFromLayerFluid(LayerFluid* layer) override;
    void EndCopyState() override;

    GLBrushRenderer* GetRenderer() const { return mpRenderer.get(); }
    QOpenGLContext* GetContext() const { return mpContext.get(); }

    // The factory every new engine uses; tests replace it to make the context fail.
    static ContextFactory& ContextFactoryHook();
    static std::unique_ptr<QOpenGLContext> DefaultContext(QOffscreenSurface* surface);

private:
    void ArraysChanged();

    QOffscreenSurface* mpSurface = nullptr;
    std::unique_ptr<QOpenGLContext> mpContext;
    std::unique_ptr<GLBrushRenderer> mpRenderer;
};
