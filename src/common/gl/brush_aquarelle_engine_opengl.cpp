#include "gl/brush_aquarelle_engine_opengl.h"

#include "gl/fluid_engine_opengl.h"
#include "gl/gl_brush_renderer.h"
#include "gl/gl_exception.h"
#include "gl/gl_timer.h"
#include "gl/scoped_gl_context.h"

#include <QOpenGLContext>
#include <QOpenGLShaderProgram>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kPlane = dab_plane::kSide;

int clamp_offset(int v)
{
    return std::max(-dab_plane::kCentre, std::min(v, dab_plane::kCentre - 1));
}

// Sub-step k of N: start cell and cell, rounded half away from zero (the plain engine's rule).
void sub_step_cells(const BrushAquarellePaintEngine::DrawParams& p, float k, int& sx, int& sy, int& cx,
                    int& cy)
{
    const float N = p.subSteps;
    const float x0 = float(p.x) - p.dx, y0 = float(p.y) - p.dy;
    sx = engine_round(x0 + p.dx * k / N);
    sy = engine_round(y0 + p.dy * k / N);
    cx = engine_round(x0 + p.dx * (k + 1.0f) / N);
    cy = engine_round(y0 + p.dy * (k + 1.0f) / N);
}

enum PickMode { PickFill = 0, PickLoad = 1, PickFillEmpty = 2, PickUp = 3 };
enum PaintMode { PaintDeposit = 0, PaintPickedUp = 1, PaintErase = 2, PaintVelocity = 3 };

} // namespace

// ---------------------------------------------------------------------------------------------------

BrushAquarellePrerendEngineOpenGL::BrushAquarellePrerendEngineOpenGL(FluidEngineOpenGL* fluidEngine)
    : BrushAquarellePrerendEngineCPP(fluidEngine)
{
    initializeOpenGLFunctions();
    glGenTextures(1, &mLineTexture);
    glBindTexture(GL_TEXTURE_2D, mLineTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R32F, kPlane, kPlane, 0, GL_RED, GL_FLOAT, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
}

// The texture goes with the engine's context.
BrushAquarellePrerendEngineOpenGL::~BrushAquarellePrerendEngineOpenGL() = default;

GLuint BrushAquarellePrerendEngineOpenGL::UploadLine()
{
    glBindTexture(GL_TEXTURE_2D, mLineTexture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kPlane, kPlane, GL_RED, GL_FLOAT, GetLineBuffer());
    glBindTexture(GL_TEXTURE_2D, 0);
    return mLineTexture;
}

// ---------------------------------------------------------------------------------------------------

BrushAquarellePaintEngineOpenGL::BrushAquarellePaintEngineOpenGL(FluidEngineOpenGL* fluidEngine,
                                                                 BrushAquarellePrerendEngineOpenGL* prerend)
    : BrushAquarellePaintEngine(fluidEngine, prerend), mpGLFluid(fluidEngine), mpGLPrerend(prerend),
      mpRenderer(fluidEngine->GetRenderer())
{
    ScopedGLContext guard(mpRenderer->Context(), mpRenderer->Surface());
    initializeOpenGLFunctions();
    for (auto& plane : mpPlanes)
        plane = std::make_unique<DabPlane>();
    // The planes start as the plain engine's do: no paint held.
    std::vector<float> init(std::size_t(kPlane) * kPlane * 4, 0.0f);
    for (std::size_t i = 0; i < init.size(); i += 4)
        init[i] = -1.0f, init[i + 1] = -1.0f, init[i + 2] = -1.0f;
    glGenTextures(2, mPickMaps);
    glGenFramebuffers(2, mPickFramebuffers);
    for (int i = 0; i < 2; ++i) {
        glBindTexture(GL_TEXTURE_2D, mPickMaps[i]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, kPlane, kPlane, 0, GL_RGBA, GL_FLOAT, init.data());
        glBindFramebuffer(GL_FRAMEBUFFER, mPickFramebuffers[i]);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, mPickMaps[i], 0);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            throw GLException("Couldn't create frame buffer");
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, mpRenderer->Context()->defaultFramebufferObject());
    mpPaint = make_shader<ShaderBrushPaint>();
    mpPick = make_shader<ShaderBrushPick>();
}

BrushAquarellePaintEngineOpenGL::~BrushAquarellePaintEngineOpenGL()
{
    ScopedGLContext guard(mpRenderer->Context(), mpRenderer->Surface());
    mpPaint.reset();
    mpPick.reset();
    glDeleteFramebuffers(2, mPickFramebuffers);
    glDeleteTextures(2, mPickMaps);
}

float* BrushAquarellePaintEngineOpenGL::GetBuffer(int layer, int* x, int* y)
{
    if (x)
        *x = 0;
    if (y)
        *y = 0;
    ScopedGLContext guard(mpRenderer->Context(), mpRenderer->Surface());
    std::vector<float> rgba(std::size_t(kPlane) * kPlane * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, mPickFramebuffers[mPickCurrent]);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kPlane, kPlane, GL_RGBA, GL_FLOAT, rgba.data());
    glBindFramebuffer(GL_FRAMEBUFFER, mpRenderer->Context()->defaultFramebufferObject());
    for (int ch = 0; ch < 3; ++ch) {
        float* plane = mpPlanes[ch]->get();
        for (std::size_t i = 0; i < std::size_t(kPlane) * kPlane; ++i)
            plane[i] = rgba[i * 4 + std::size_t(ch)];
    }
    return layer >= 0 && layer < 3 ? mpPlanes[layer]->get() : nullptr;
}

void BrushAquarellePaintEngineOpenGL::ReleaseBuffer(int layer, float* buffer)
{
    if (buffer && layer >= 0 && layer < 3 && buffer == mpPlanes[layer]->get())
        SetBuffer(layer, buffer);
}

void BrushAquarellePaintEngineOpenGL::SetBuffer(int channel, const float* data)
{
    if (channel < 0 || channel > 2 || !data)
        return;
    ScopedGLContext guard(mpRenderer->Context(), mpRenderer->Surface());
    std::vector<float> rgba(std::size_t(kPlane) * kPlane * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, mPickFramebuffers[mPickCurrent]);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kPlane, kPlane, GL_RGBA, GL_FLOAT, rgba.data());
    glBindFramebuffer(GL_FRAMEBUFFER, mpRenderer->Context()->defaultFramebufferObject());
    for (std::size_t i = 0; i < std::size_t(kPlane) * kPlane; ++i)
        rgba[i * 4 + std::size_t(channel)] = data[i];
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (GLuint map : mPickMaps) {
        glBindTexture(GL_TEXTURE_2D, map);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kPlane, kPlane, GL_RGBA, GL_FLOAT, rgba.data());
    }
    glBindTexture(GL_TEXTURE_2D, 0);
}

void BrushAquarellePaintEngineOpenGL::EnsureTile(int x, int y, const BoundingBox<int>& reach,
                                                 bool strokeStart)
{
    const BoundingBox<int> tile = mpRenderer->TileBox();
    const BoundingBox<int> inside = reach.Intersected(mpGLFluid->GetFullBox());
    const bool covered = !inside.IsEmpty() && !tile.IsEmpty() && inside.x0 >= tile.x0 &&
                         inside.y0 >= tile.y0 && inside.x1 <= tile.x1 && inside.y1 <= tile.y1;
    // Each stroke starts from the CPU's state: between strokes other tools, undo and loads change it.
    if (strokeStart || !covered || !mpRenderer->IsTileValid())
        mpRenderer->PaintTexturesSendToGpu(Coord2d<int>{x, y}, strokeStart);
}

void BrushAquarellePaintEngineOpenGL::Draw(DrawParams p)
{
    if (!HasPaintBrush() || !mpFluidEngine || !mpPrerendEngine || !mpFluidEngine->IsUsable())
        return;
    FluidEngine* fe = mpFluidEngine;
    const BoundingBox<int>& lineBox = mpPrerendEngine->mLineBox;
    if (!lineBox.IsEmpty()) {
        p.boxX0 = p.clipX0 = lineBox.x0 - dab_plane::kCentre;
        p.boxY0 = p.clipY0 = lineBox.y0 - dab_plane::kCentre;
        p.boxX1 = p.clipX1 = lineBox.x1 - dab_plane::kCentre;
        p.boxY1 = p.clipY1 = lineBox.y1 - dab_plane::kCentre;
    }
    p.boxX0 = clamp_offset(p.boxX0);
    p.boxY0 = clamp_offset(p.boxY0);
    p.boxX1 = clamp_offset(p.boxX1);
    p.boxY1 = clamp_offset(p.boxY1);
    p.clipX0 = clamp_offset(p.clipX0);
    p.clipY0 = clamp_offset(p.clipY0);
    p.clipX1 = clamp_offset(p.clipX1);
    p.clipY1 = clamp_offset(p.clipY1);
    engine_clip_relative(*fe, p.x, p.y, p.clipX0, p.clipY0, p.clipX1, p.clipY1);

    ScopedGLContext guard(mpRenderer->Context(), mpRenderer->Surface());
    GL_TIMER_SECTION("PaintEngineOpenGL_Draw");
    // Every cell this dab may read or write: the whole plane around the centre (loading reads it all)
    // and the move of the sub-steps.
    BoundingBox<int> reach(p.x - 256, p.y - 256, p.x + 255, p.y + 255);
    reach.Add(
        BoundingBox<int>(int(std::floor(float(p.x) - p.dx)) - 256, int(std::floor(float(p.y) - p.dy)) - 256,
                         int(std::ceil(float(p.x) - p.dx)) + 255, int(std::ceil(float(p.y) - p.dy)) + 255));
    EnsureTile(p.x, p.y, reach, p.strokeStart);
    if (!mpRenderer->IsTileValid())
        return;
    const GLuint line = mpGLPrerend->UploadLine();

    if (p.strokeStart) {
        const float R0 = p.colorR, G0 = p.colorG, B0 = p.colorB;
        const bool changed = R0 != mColorR || G0 != mColorG || B0 != mColorB;
        if (!p.erase) {
            if (p.loadingType == LoadingType::EMPTY) {
                int x0 = -256, y0 = -256, x1 = 255, y1 = 255;
                engine_clip_relative(*fe, p.x, p.y, x0, y0, x1, y1);
                PickPass(PickLoad, p, x0, y0, x1, y1, line);
            } else if (p.loadingType == LoadingType::DIRTY) {
                PickPass(PickFillEmpty, p, 0, 0, -1, -1, line);
                if (mDirty || changed)
                    PickPass(PickFill, p, 0, 0, -1, -1, line);
            } else {
                PickPass(PickFill, p, 0, 0, -1, -1, line);
            }
        }
        mDirty = false;
        mColorR = R0;
        mColorG = G0;
        mColorB = B0;
    }
    if (p.keepRatio < 1.0f && !p.erase)
        PickPass(PickUp, p, p.clipX0, p.clipY0, p.clipX1, p.clipY1, line);
    if (p.subSteps > 0.0f) {
        const int mode =
            p.erase ? PaintErase : (p.loadingType == LoadingType::EMPTY ? PaintPickedUp : PaintDeposit);
        const float N = std::min(p.subSteps, 4096.0f);
        for (float k = 0.0f; k < N; k += 1.0f) {
            int sx, sy, cx, cy;
            sub_step_cells(p, k, sx, sy, cx, cy);
            int x0 = p.boxX0, y0 = p.boxY0, x1 = p.boxX1, y1 = p.boxY1;
            engine_clip_relative(*fe, cx, cy, x0, y0, x1, y1);
            fe->AddChangedBox(cx + x0, cy + y0, cx + x1, cy + y1);
            PaintPass(mode, p, cx, cy, sx, sy, x0, y0, x1, y1, line, 0.0f, 0.0f);
        }
    }
    if (p.force != 0.0f || p.spread != 0.0f) {
        int dx = 0, dy = 0;
        engine_stroke_direction(*fe, p.points, dx, dy);
        const float len = std::max(std::sqrt(float(dx * dx + dy * dy)), 0.00001f);
        PaintPass(PaintVelocity, p, p.x, p.y, p.x, p.y, p.clipX0, p.clipY0, p.clipX1, p.clipY1, line,
                  float(dx) / len * p.force, float(dy) / len * p.force);
    }
}

void BrushAquarellePaintEngineOpenGL::BindPaintInputs(QOpenGLShaderProgram* program, int index)
{
    const char* const names[GLBrushRenderer::kMapCount] = {"uDens", "uMid", "uVM", "uCF", "uStruct"};
    for (int m = 0; m < GLBrushRenderer::kMapCount; ++m) {
        glActiveTexture(GLenum(GL_TEXTURE0 + m));
        glBindTexture(GL_TEXTURE_2D, mpRenderer->MapTexture(GLBrushRenderer::Map(m), index));
        program->setUniformValue(names[m], m);
    }
    glActiveTexture(GL_TEXTURE5);
    glBindTexture(GL_TEXTURE_2D, mpRenderer->StencilTexture());
    program->setUniformValue("uStencil", 5);
    glActiveTexture(GL_TEXTURE6);
    glBindTexture(GL_TEXTURE_2D, mpRenderer->OpacityTableTexture());
    program->setUniformValue("uTable", 6);
}

void BrushAquarellePaintEngineOpenGL::PickPass(int mode, const DrawParams& p, int x0, int y0, int x1, int y1,
                                               GLuint line)
{
    const BoundingBox<int> tile = mpRenderer->TileBox();
    // Fills cover the plane; the others only the box, plane coordinates.
    BoundingBox<int> area(0, 0, kPlane - 1, kPlane - 1);
    if (mode == PickUp)
        area = BoundingBox<int>(x0 + 256, y0 + 256, x1 + 256, y1 + 256);
    if (area.IsEmpty())
        return;
    GL_TIMER_SECTION("shader_brush_pick");
    mpPick->bind();
    BindPaintInputs(mpPick.get(), mpRenderer->CurrentIndex());
    glActiveTexture(GL_TEXTURE7);
    glBindTexture(GL_TEXTURE_2D, line);
    mpPick->setUniformValue("uLine", 7);
    glActiveTexture(GL_TEXTURE8);
    glBindTexture(GL_TEXTURE_2D, mPickMaps[mPickCurrent]);
    mpPick->setUniformValue("uPick", 8);
    mpPick->setUniformValue("uMode", mode);
    glUniform2i(mpPick->uniformLocation("uOrigin"), tile.x0, tile.y0);
    glUniform2i(mpPick->uniformLocation("uCell"), p.x, p.y);
    glUniform4i(mpPick->uniformLocation("uClip"), x0, y0, x1, y1);
    mpPick->setUniformValue("uColor", float(p.colorR), float(p.colorG), float(p.colorB));
    mpPick->setUniformValue("uKeep", p.keepRatio);
    mpPick->setUniformValue("uRefill", p.refill);
    mpPick->setUniformValue("uMidRatio", p.midRatio);
    const int target = 1 - mPickCurrent;
    glBindFramebuffer(GL_FRAMEBUFFER, mPickFramebuffers[target]);
    gl_engine_draw_box(area, kPlane, kPlane);
    // The other map takes the same area, so that both agree outside the next pass's box.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, mPickFramebuffers[target]);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, mPickFramebuffers[mPickCurrent]);
    glBlitFramebuffer(area.x0, area.y0, area.x1 + 1, area.y1 + 1, area.x0, area.y0, area.x1 + 1, area.y1 + 1,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    mPickCurrent = target;
    for (int unit = 8; unit >= 0; --unit) {
        glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    mpPick->release();
    glBindFramebuffer(GL_FRAMEBUFFER, mpRenderer->Context()->defaultFramebufferObject());
}

void BrushAquarellePaintEngineOpenGL::PaintPass(int mode, const DrawParams& p, int cx, int cy, int sx, int sy,
                                                int x0, int y0, int x1, int y1, GLuint line, float fx,
                                                float fy)
{
    const BoundingBox<int> tile = mpRenderer->TileBox();
    // Tile-local cells of the pass.
    BoundingBox<int> area(cx + x0 - tile.x0, cy + y0 - tile.y0, cx + x1 - tile.x0, cy + y1 - tile.y0);
    area = area.Intersected(BoundingBox<int>(0, 0, tile.x1 - tile.x0, tile.y1 - tile.y0));
    if (area.IsEmpty())
        return;
    GL_TIMER_SECTION("shader_brush_paint");
    mpPaint->bind();
    BindPaintInputs(mpPaint.get(), mpRenderer->CurrentIndex());
    glActiveTexture(GL_TEXTURE7);
    glBindTexture(GL_TEXTURE_2D, line);
    mpPaint->setUniformValue("uLine", 7);
    glActiveTexture(GL_TEXTURE8);
    glBindTexture(GL_TEXTURE_2D, mPickMaps[mPickCurrent]);
    mpPaint->setUniformValue("uPick", 8);
    mpPaint->setUniformValue("uMode", mode);
    glUniform2i(mpPaint->uniformLocation("uOrigin"), tile.x0, tile.y0);
    glUniform2i(mpPaint->uniformLocation("uCell"), cx, cy);
    glUniform2i(mpPaint->uniformLocation("uSource"), sx, sy);
    glUniform2i(mpPaint->uniformLocation("uGrid"), mpFluidEngine->mGridWidth, mpFluidEngine->mGridHeight);
    mpPaint->setUniformValue("uShare", p.subStepShare);
    mpPaint->setUniformValue("uOpacity", p.opacity);
    mpPaint->setUniformValue("uWater", p.water);
    mpPaint->setUniformValue("uStructureRate", p.structureRate);
    mpPaint->setUniformValue("uStructureLimit", p.structureLimit);
    mpPaint->setUniformValue("uSmudge", p.smudge);
    mpPaint->setUniformValue("uWetMode", p.wetMode);
    mpPaint->setUniformValue("uShrink", p.shrinkStructure ? 1 : 0);
    mpPaint->setUniformValue("uForce", fx, fy);
    mpPaint->setUniformValue("uSpread", p.spread);
    glBindFramebuffer(GL_FRAMEBUFFER, mpRenderer->PaintFramebuffer(mpRenderer->PreviousIndex()));
    gl_engine_draw_box(area, GLBrushRenderer::kTile, GLBrushRenderer::kTile);
    for (int unit = 8; unit >= 0; --unit) {
        glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    mpPaint->release();
    mpRenderer->SwapPaintBuffers();
    mpRenderer->MirrorToPrevious(area);
    mpRenderer->AddChangedBox(area.x0, area.y0, area.x1, area.y1);
}
