#pragma once

#include <vector>

#include "gl/gl_framebuffer.h"
#include "gl/shader.h"
#include "model/brush_engines/brush_aquarelle_engine.h"
#include "model/brush_engines/brush_aquarelle_prerend_engine.h"

#include <QOpenGLExtraFunctions>

#include <memory>

class FluidEngineOpenGL;
class GLBrushRenderer;

// The paint program's variants built with each paint engine: loading types 1 to 4, amount mode on and off,
// line modes 0 and 2, single dab and erase on and off (64, outermost first).
std::vector<Shader_BrushPaint_Defines> paint_variants_in_advance();

// The pre-render engine of the OpenGL set: the dab's look (BrushOne) and the brush line (BrushLine) are
// fragment passes into one-channel float maps of 512 x 512 around the dab, which the paint passes sample
// where they are. The buffer getters read a map back into memory and the buffer setters upload one, for
// the callers that work on the planes (an engine switch, the cursor's dab picture); the mask and spare
// planes do not exist here (null). All GL work happens in the thread owning the fluid engine's context.
class BrushAquarellePrerendEngineOpenGL : public BrushAquarellePrerendEngine,
                                          protected QOpenGLExtraFunctions {
public:
    // Throws GLException when a program does not build or a framebuffer is incomplete.
    explicit BrushAquarellePrerendEngineOpenGL(FluidEngineOpenGL* fluidEngine);
    ~BrushAquarellePrerendEngineOpenGL() override;

    bool Init() override;
    float* GetLineBuffer() override;
    float* GetSpareBufferA() override { return nullptr; }
    float* GetTextureBuffer() override;
    float* GetMaskBuffer() override { return nullptr; }
    float* GetSpareBufferB() override { return nullptr; }
    float* GetBrushOneBuffer() override;
    void SetLineBuffer(const float* data) override;
    void SetTextureBuffer(const float* data) override;
    void SetBrushOneBuffer(const float* data) override;
    void ComputeBrushOne(bool doMask, bool doLook, ComputeMask_Parameters mask, ComputeLook_Parameters look,
                         const BrushPresetAquarelle::Params& params) override;
    // The line maps and the dab map become zero.
    void Clear() override;
    QImage SetShape(int size) override;
    // The grain is laid out whole (512 x 512) whatever followShapeSize says: the dab pass takes it as is.
    QImage SetTexture(int size, float grainScale, bool followShapeSize) override;
    void BrushLine(BrushLine_Parameters params) override;

    // The newest brush line and the dab, for the paint passes.
    GLuint LineMap() const { return mLineMaps[mLineCurrent]; }
    GLuint BrushOneMap() const { return mBrushOneMap; }
    int LineIndex() const { return mLineCurrent; }
    // The rectangle the last BrushLine drew into the map it wrote.
    BoundingBox<int> LastLineRect() const { return mLastLineRect; }

private:
    // The GL halves of ComputeBrushOne and BrushLine.
    void DrawBrushOne();
    void DrawLine(const BrushLine_Parameters& params);
    void WarmUpPrograms();
    float* ReadMap(GLuint texture, DabPlane& buffer);
    void WriteMap(const float* data, GLuint texture);

    GLBrushRenderer* mpRenderer;
    std::unique_ptr<DabPlane> mpTextureBuffer, mpShapeBuffer, mpBrushOneBuffer, mpLineBuffer;
    GLuint mBrushOneMap = 0;
    GLuint mShapeMap = 0;
    GLuint mTextureMap = 0;
    GLuint mLineMaps[2] = {};
    GLFramebuffer mBrushOneFramebuffer;
    GLFramebuffer mLineFramebuffers[2];
    // Half side of the shape in the shape map.
    int mShapeHalf = 0;
    int mLineCurrent = 0;
    int mLineTarget = 1;
    // Per line map: where it may differ from zero, the line's window when it was last written (the
    // whole map after Init or an upload); empty after Clear.
    BoundingBox<int> mLineWritten[2];
    BoundingBox<int> mLastLineRect;
    std::unique_ptr<ShaderBrushOne> mpBrushOne;
    std::unique_ptr<ShaderVariants<ShaderBrushLine>> mpLineVariants;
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

    // The compiled paint variants (all of paint_variants_in_advance after construction).
    const ShaderVariants<ShaderBrushPaint>& PaintVariants() const { return *mpPaintVariants; }

private:
    // The current pick map's RGBA floats, read back with the context current.
    std::vector<float> ReadPickPlanes();
    // Draws every program a dab can use once, into one cell (see the definition).
    void WarmUpPrograms();
    // The whole pick plane unless area says otherwise.
    void PickInitPass(int mode, const DrawParams& p, const BoundingBox<int>* area = nullptr);
    void PickPass(const DrawParams& p, GLuint line);
    // lineMode < 0: the pre-render engine's line mode chooses the variant.
    void PaintPass(const DrawParams& p, int cx, int cy, int sx, int sy, int x0, int y0, int x1, int y1,
                   GLuint line, int lineMode = -1);
    void PaintUVPass(const DrawParams& p, GLuint line, float fx, float fy);
    // Draws area of the pick plane into the other pick map, then copies it back, so that both maps agree
    // and the next pass reads what this one wrote.
    void DrawPickArea(const BoundingBox<int>& area);

    BrushAquarellePrerendEngineOpenGL* mpGLPrerend;
    GLBrushRenderer* mpRenderer;
    std::unique_ptr<ShaderBrushPickInit> mpPickInit;
    std::unique_ptr<ShaderBrushPick> mpPick;
    std::unique_ptr<ShaderBrushPaintUV> mpPaintUV;
    // Built in advance at construction; a combination outside them is compiled at first use.
    std::unique_ptr<ShaderVariants<ShaderBrushPaint>> mpPaintVariants;
    // The brush's paint lives in the held map; a pass draws into the scratch one and copies its cells
    // back, so that only the held one has to hold the whole plane.
    static constexpr int kPickHeld = 0, kPickScratch = 1;
    GLuint mPickMaps[2] = {};
    GLFramebuffer mPickFramebuffers[2];
    std::unique_ptr<DabPlane> mpPlanes[3];
};
