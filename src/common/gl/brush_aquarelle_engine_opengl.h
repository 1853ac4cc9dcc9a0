#pragma once

#include "gl/shader.h"
#include "painter/brush_engines/brush_aquarelle_engine.h"
#include "painter/brush_engines/brush_aquarelle_prerend_engine.h"

#include <QOpenGLExtraFunctions>

#include <memory>

class FluidEngineOpenGL;
class GLBrushRenderer;

// The pre-render engine of the OpenGL set. The dab look and the brush line are the plain engine's; the
// line plane is handed to the GPU once per dab for the paint passes.
class BrushAquarellePrerendEngineOpenGL : public BrushAquarellePrerendEngineCPP,
                                          protected QOpenGLExtraFunctions {
public:
    // The fluid engine's context must be current.
    explicit BrushAquarellePrerendEngineOpenGL(FluidEngineOpenGL* fluidEngine);
    ~BrushAquarellePrerendEngineOpenGL() override;

    // Uploads the current line plane (512 x 512) and returns its texture; the context must be current.
    GLuint UploadLine();

private:
    GLuint mLineTexture = 0;
};

// The paint engine of the OpenGL set: the plain engine's dab, pick-up and deposit rules as fragment
// passes over the renderer's tile, the brush's colour planes kept in a texture pair on the GPU.
class BrushAquarellePaintEngineOpenGL : public BrushAquarellePaintEngine, protected QOpenGLExtraFunctions {
public:
    // The fluid engine's context must be current. Throws GLException when a program does not build
    // or a framebuffer is incomplete.
    BrushAquarellePaintEngineOpenGL(FluidEngineOpenGL* fluidEngine,
                                    BrushAquarellePrerendEngineOpenGL* prerend);
    ~BrushAquarellePaintEngineOpenGL() override;

    // Channels 0, 1, 2 (R, G, B) of the colour planes read back into memory (516 x 516, stride 512);
    // null for other channels. Writing into the buffer and calling ReleaseBuffer hands it back.
    float* GetBuffer(int layer, int* x, int* y) override;
    void ReleaseBuffer(int layer, float* buffer) override;
    // Replaces one channel of the colour planes by 512 x 512 floats, row by row.
    void SetBuffer(int channel, const float* data);
    void Draw(DrawParams params) override;

private:
    void PickInitPass(int mode, const DrawParams& p);
    void PickPass(const DrawParams& p, GLuint line);
    void PaintPass(const DrawParams& p, int cx, int cy, int sx, int sy, int x0, int y0, int x1, int y1,
                   GLuint line);
    void PaintUVPass(const DrawParams& p, GLuint line, float fx, float fy);
    // Draws area of the pick plane into the other pick map, then copies it back, so that both maps agree
    // and the next pass reads what this one wrote.
    void DrawPickArea(const BoundingBox<int>& area);
    void EnsureTile(int x, int y, const BoundingBox<int>& reach, bool strokeStart);

    FluidEngineOpenGL* mpGLFluid;
    BrushAquarellePrerendEngineOpenGL* mpGLPrerend;
    GLBrushRenderer* mpRenderer;
    std::unique_ptr<ShaderBrushPickInit> mpPickInit;
    std::unique_ptr<ShaderBrushPick> mpPick;
    std::unique_ptr<ShaderBrushPaintUV> mpPaintUV;
    // Compiled on first use of a define combination: a stroke uses one or two of them.
    std::unique_ptr<ShaderVariants<ShaderBrushPaint>> mpPaintVariants;
    GLuint mPickMaps[2] = {};
    GLuint mPickFramebuffers[2] = {};
    int mPickCurrent = 0;
    std::unique_ptr<DabPlane> mpPlanes[3];
};
