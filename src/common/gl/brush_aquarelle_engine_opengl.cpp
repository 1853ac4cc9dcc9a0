#include "gl/brush_aquarelle_engine_opengl.h"

#include "gl/fluid_engine_opengl.h"
#include "gl/gl_brush_renderer.h"
#include "gl/gl_exception.h"
#include "gl/gl_timer.h"
#include "gl/scoped_gl_context.h"
#include "gl/shader_loader.h"
#include "painter/fluid/fluid_params.h"

#include <QOpenGLContext>
#include <QOpenGLShaderProgram>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kPlane = dab_plane::kSide;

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

// Uniform indices of the programs' name tables.
namespace pick_init {
enum { Color, Mode, MapSize, Centre, PickSize, Pick, Dens, Mid };
}
namespace pick {
enum { Color, MidRatio, Keep, Refill, MapSize, Pick, Centre, Line, PickSize, Dens, Mid, Table, Stencil };
}
namespace paint {
enum {
    Water,
    MixWeight,
    Force,
    Smudge,
    Unused16,
    Spread,
    Opacity,
    Share,
    Shrink,
    AmountMode,
    Loading,
    Unused13,
    MassMax,
    StructureRate,
    StructureLimit,
    AmountFactor,
    MapSize,
    Pick,
    End,
    Start,
    LineSize,
    ChangeFlow,
    Dens,
    Structure,
    Mid,
    VelocityMass,
    Paper,
    Table,
    Line,
    LineTargets,
    Stencil
};
}
namespace paint_uv {
enum { Force, Spread, Direction, MapSize, Centre, LineSize, VelocityMass, Line };
}

const GLenum kAllPaintMaps[GLBrushRenderer::kMapCount] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1,
                                                          GL_COLOR_ATTACHMENT2, GL_COLOR_ATTACHMENT3,
                                                          GL_COLOR_ATTACHMENT4};

void unbind_units(QOpenGLExtraFunctions* f, int count)
{
    for (int unit = count - 1; unit >= 0; --unit) {
        f->glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        f->glBindTexture(GL_TEXTURE_2D, 0);
    }
}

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
    mpPaintUV = make_shader<ShaderBrushPaintUV>();
    mpPaintVariants = std::make_unique<ShaderVariants<ShaderBrushPaint>>(
        QStringLiteral("BrushPaint"), ShaderLoader::Instance().Load(ShaderBrushPaint::Params::kSource));
    // A broken template shows at the switch, not in the middle of the first stroke.
    mpPaintVariants->Get(Shader_BrushPaint_Defines(LoadingType::NORMAL, true, 0, false, false));
    mpPickInit = make_shader<ShaderBrushPickInit>();
    mpPick = make_shader<ShaderBrushPick>();
}

BrushAquarellePaintEngineOpenGL::~BrushAquarellePaintEngineOpenGL()
{
    ScopedGLContext guard(mpRenderer->Context(), mpRenderer->Surface());
    mpPaintVariants.reset();
    mpPaintUV.reset();
    mpPick.reset();
    mpPickInit.reset();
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
    if (strokeStart || !covered || !mpRenderer->IsTileValid()) {
        // What the user sees of the old tile is brought up to date before it goes.
        if (!strokeStart && mpRenderer->IsTileValid())
            mpRenderer->ProcessPaintFramebufferOnCpu_RenderOnly(true);
        mpRenderer->PaintTexturesSendToGpu(Coord2d<int>{x, y}, strokeStart);
    }
}

void BrushAquarellePaintEngineOpenGL::Draw(DrawParams p)
{
    if (!HasPaintBrush() || !mpFluidEngine || !mpPrerendEngine || !mpFluidEngine->IsUsable())
        return;
    FluidEngine* fe = mpFluidEngine;
    ClipToLine(p, mpPrerendEngine->mLineBox, *fe);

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
            // A dirty brush keeps its paint unless this is its first stroke or the colour changed.
            int mode = p.loadingType;
            if (mode == LoadingType::DIRTY && (mDirty || changed))
                mode = LoadingType::NORMAL;
            PickInitPass(mode, p);
        }
        mDirty = false;
        mColorR = R0;
        mColorG = G0;
        mColorB = B0;
    }
    if (p.keepRatio < 1.0f && !p.erase)
        PickPass(p, line);
    if (p.subSteps > 0.0f) {
        const float N = std::min(p.subSteps, 4096.0f);
        for (float k = 0.0f; k < N; k += 1.0f) {
            int sx, sy, cx, cy;
            sub_step_cells(p, k, sx, sy, cx, cy);
            int x0 = p.boxX0, y0 = p.boxY0, x1 = p.boxX1, y1 = p.boxY1;
            engine_clip_relative(*fe, cx, cy, x0, y0, x1, y1);
            fe->AddChangedBox(cx + x0, cy + y0, cx + x1, cy + y1);
            PaintPass(p, cx, cy, sx, sy, x0, y0, x1, y1, line);
        }
    }
    if (p.force != 0.0f || p.spread != 0.0f) {
        int dx = 0, dy = 0;
        engine_stroke_direction(*fe, p.points, dx, dy);
        const float len = std::max(std::sqrt(float(dx * dx + dy * dy)), 0.00001f);
        PaintUVPass(p, line, float(dx) / len * p.force, float(dy) / len * p.force);
    }
}

void BrushAquarellePaintEngineOpenGL::DrawPickArea(const BoundingBox<int>& area)
{
    const int target = 1 - mPickCurrent;
    glBindFramebuffer(GL_FRAMEBUFFER, mPickFramebuffers[target]);
    const GLenum attachment = GL_COLOR_ATTACHMENT0;
    glDrawBuffers(1, &attachment);
    glDisable(GL_BLEND);
    gl_engine_draw_box(area, kPlane, kPlane);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, mPickFramebuffers[target]);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, mPickFramebuffers[mPickCurrent]);
    glBlitFramebuffer(area.x0, area.y0, area.x1 + 1, area.y1 + 1, area.x0, area.y0, area.x1 + 1, area.y1 + 1,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    mPickCurrent = target;
    glBindFramebuffer(GL_FRAMEBUFFER, mpRenderer->Context()->defaultFramebufferObject());
}

void BrushAquarellePaintEngineOpenGL::PickInitPass(int mode, const DrawParams& p)
{
    namespace u = pick_init;
    const BoundingBox<int> tile = mpRenderer->TileBox();
    const int cur = mpRenderer->CurrentIndex();
    GL_TIMER_SECTION("pick_init");
    ShaderBrushPickInit& prog = *mpPickInit;
    prog.bind();
    glUniform3f(prog.Location(u::Color), float(p.colorR), float(p.colorG), float(p.colorB));
    glUniform1i(prog.Location(u::Mode), mode);
    glUniform2f(prog.Location(u::MapSize), float(GLBrushRenderer::kTile), float(GLBrushRenderer::kTile));
    glUniform2f(prog.Location(u::Centre), float(p.x - tile.x0), float(p.y - tile.y0));
    glUniform2f(prog.Location(u::PickSize), float(kPlane), float(kPlane));
    bind_texture_uniform_2d(this, prog.Location(u::Pick), 1, mPickMaps[mPickCurrent]);
    bind_texture_uniform_2d(this, prog.Location(u::Dens), 2,
                            mpRenderer->MapTexture(GLBrushRenderer::Dens, cur));
    bind_texture_uniform_2d(this, prog.Location(u::Mid), 3,
                            mpRenderer->MapTexture(GLBrushRenderer::Mid, cur));
    // Loading takes only the canvas cells around the centre that the stencil lets through.
    int x0 = -kPlane / 2, y0 = -kPlane / 2, x1 = kPlane / 2 - 1, y1 = kPlane / 2 - 1;
    engine_clip_relative(*mpFluidEngine, p.x, p.y, x0, y0, x1, y1);
    glUniform4i(prog.uniformLocation("uClip"), x0, y0, x1, y1);
    bind_texture_uniform_2d(this, prog.uniformLocation("uStencil"), 4, mpRenderer->StencilTexture());
    glActiveTexture(GL_TEXTURE0);
    DrawPickArea(BoundingBox<int>(0, 0, kPlane - 1, kPlane - 1));
    unbind_units(this, 5);
    prog.release();
}

void BrushAquarellePaintEngineOpenGL::PickPass(const DrawParams& p, GLuint line)
{
    namespace u = pick;
    // The dab's canvas cells, in plane coordinates: the pass mixes nothing outside them.
    const BoundingBox<int> area(p.clipX0 + kPlane / 2, p.clipY0 + kPlane / 2, p.clipX1 + kPlane / 2,
                                p.clipY1 + kPlane / 2);
    if (area.IsEmpty())
        return;
    const BoundingBox<int> tile = mpRenderer->TileBox();
    const int cur = mpRenderer->CurrentIndex();
    GL_TIMER_SECTION("shader_brush_pick");
    ShaderBrushPick& prog = *mpPick;
    prog.bind();
    glUniform3f(prog.Location(u::Color), float(p.colorR), float(p.colorG), float(p.colorB));
    glUniform1f(prog.Location(u::MidRatio), p.midRatio);
    glUniform1f(prog.Location(u::Keep), p.keepRatio);
    glUniform1f(prog.Location(u::Refill), p.refill);
    glUniform2f(prog.Location(u::MapSize), float(GLBrushRenderer::kTile), float(GLBrushRenderer::kTile));
    bind_texture_uniform_2d(this, prog.Location(u::Pick), 1, mPickMaps[mPickCurrent]);
    glUniform2f(prog.Location(u::Centre), float(p.x - tile.x0), float(p.y - tile.y0));
    bind_texture_uniform_2d(this, prog.Location(u::Line), 5, line);
    glUniform2f(prog.Location(u::PickSize), float(kPlane), float(kPlane));
    bind_texture_uniform_2d(this, prog.Location(u::Dens), 2,
                            mpRenderer->MapTexture(GLBrushRenderer::Dens, cur));
    bind_texture_uniform_2d(this, prog.Location(u::Mid), 3,
                            mpRenderer->MapTexture(GLBrushRenderer::Mid, cur));
    // The opacity table is a 3001 x 1 2-D texture.
    bind_texture_uniform_2d(this, prog.Location(u::Table), 4, mpRenderer->OpacityTableTexture());
    bind_texture_uniform_2d(this, prog.Location(u::Stencil), 6, mpRenderer->StencilTexture());
    glActiveTexture(GL_TEXTURE0);
    DrawPickArea(area);
    unbind_units(this, 7);
    prog.release();
}

void BrushAquarellePaintEngineOpenGL::PaintPass(const DrawParams& p, int cx, int cy, int sx, int sy, int x0,
                                                int y0, int x1, int y1, GLuint line)
{
    namespace u = paint;
    const BoundingBox<int> tile = mpRenderer->TileBox();
    // Tile-local cells of the pass.
    BoundingBox<int> area(cx + x0 - tile.x0, cy + y0 - tile.y0, cx + x1 - tile.x0, cy + y1 - tile.y0);
    area = area.Intersected(BoundingBox<int>(0, 0, tile.x1 - tile.x0, tile.y1 - tile.y0));
    if (area.IsEmpty())
        return;
    const int cur = mpRenderer->CurrentIndex();
    GL_TIMER_SECTION("shader_brush_paint");
    // The line plane comes from the plain pre-render engine, dab or line alike: single dab stays 0.
    const auto lineMode = std::uint8_t(mpPrerendEngine->mLineParams.mode & 0xff);
    ShaderBrushPaint& prog = *mpPaintVariants->Get(
        Shader_BrushPaint_Defines(p.loadingType, p.wetMode != 0, lineMode, false, p.erase));
    prog.bind();
    glUniform1f(prog.Location(u::Water), p.water);
    glUniform1f(prog.Location(u::MixWeight), p.midRatioGated);
    glUniform1f(prog.Location(u::Force), p.force);
    glUniform1f(prog.Location(u::Smudge), p.smudge);
    glUniform1f(prog.Location(u::Unused16), 0.0f);
    glUniform1f(prog.Location(u::Spread), p.spread);
    glUniform1f(prog.Location(u::Opacity), p.opacity);
    glUniform1f(prog.Location(u::Share), p.subStepShare);
    glUniform1i(prog.Location(u::Shrink), p.shrinkStructure ? 1 : 0);
    glUniform1i(prog.Location(u::AmountMode), p.wetMode);
    glUniform1i(prog.Location(u::Loading), p.loadingType);
    glUniform1i(prog.Location(u::Unused13), 0);
    glUniform1f(prog.Location(u::MassMax), mpFluidEngine->mpParams ? mpFluidEngine->mpParams->massMax : 0.0f);
    glUniform1f(prog.Location(u::StructureRate), p.structureRate);
    glUniform1f(prog.Location(u::StructureLimit), p.structureLimit);
    glUniform1f(prog.Location(u::AmountFactor), p.kindFactor);
    glUniform2f(prog.Location(u::MapSize), float(GLBrushRenderer::kTile), float(GLBrushRenderer::kTile));
    bind_texture_uniform_2d(this, prog.Location(u::Pick), 3, mPickMaps[mPickCurrent]);
    glUniform2f(prog.Location(u::End), float(cx - tile.x0), float(cy - tile.y0));
    glUniform2f(prog.Location(u::Start), float(sx - tile.x0), float(sy - tile.y0));
    glUniform2f(prog.Location(u::LineSize), float(kPlane), float(kPlane));
    auto map = [&](GLBrushRenderer::Map m) { return mpRenderer->MapTexture(m, cur); };
    bind_texture_uniform_2d(this, prog.Location(u::ChangeFlow), 8, map(GLBrushRenderer::ChangeFlow));
    bind_texture_uniform_2d(this, prog.Location(u::Dens), 4, map(GLBrushRenderer::Dens));
    bind_texture_uniform_2d(this, prog.Location(u::Structure), 6, map(GLBrushRenderer::Structure));
    bind_texture_uniform_2d(this, prog.Location(u::Mid), 5, map(GLBrushRenderer::Mid));
    bind_texture_uniform_2d(this, prog.Location(u::VelocityMass), 7, map(GLBrushRenderer::VelocityMass));
    bind_texture_uniform_2d(this, prog.Location(u::Table), 12, mpRenderer->OpacityTableTexture());
    bind_texture_uniform_2d(this, prog.Location(u::Line), 1, line);
    bind_texture_uniform_2d(this, prog.Location(u::Stencil), 11, mpRenderer->StencilTexture());
    const int W = mpFluidEngine->mGridWidth, H = mpFluidEngine->mGridHeight;
    glUniform4i(prog.uniformLocation("uGridBox"), -tile.x0, -tile.y0, W - 1 - tile.x0, H - 1 - tile.y0);
    glActiveTexture(GL_TEXTURE0);
    glDisable(GL_BLEND);
    glBindFramebuffer(GL_FRAMEBUFFER, mpRenderer->PaintFramebuffer(mpRenderer->PreviousIndex()));
    glDrawBuffers(GLsizei(prog.GetDrawBuffers().size()), prog.GetDrawBuffers().data());
    gl_engine_draw_box(area, GLBrushRenderer::kTile, GLBrushRenderer::kTile);
    unbind_units(this, 13);
    prog.release();
    mpRenderer->SwapPaintBuffers();
    mpRenderer->MirrorToPrevious(area);
    mpRenderer->AddChangedBox(area.x0, area.y0, area.x1, area.y1);
}

void BrushAquarellePaintEngineOpenGL::PaintUVPass(const DrawParams& p, GLuint line, float fx, float fy)
{
    namespace u = paint_uv;
    const BoundingBox<int> tile = mpRenderer->TileBox();
    BoundingBox<int> area(p.x + p.clipX0 - tile.x0, p.y + p.clipY0 - tile.y0, p.x + p.clipX1 - tile.x0,
                          p.y + p.clipY1 - tile.y0);
    area = area.Intersected(BoundingBox<int>(0, 0, tile.x1 - tile.x0, tile.y1 - tile.y0));
    if (area.IsEmpty())
        return;
    const int cur = mpRenderer->CurrentIndex();
    GL_TIMER_SECTION("shader_brush_paint_uv");
    ShaderBrushPaintUV& prog = *mpPaintUV;
    prog.bind();
    glUniform1f(prog.Location(u::Force), p.force);
    glUniform1f(prog.Location(u::Spread), p.spread);
    glUniform2f(prog.Location(u::Direction), fx, fy);
    glUniform2f(prog.Location(u::MapSize), float(GLBrushRenderer::kTile), float(GLBrushRenderer::kTile));
    glUniform2f(prog.Location(u::Centre), float(p.x - tile.x0), float(p.y - tile.y0));
    glUniform2f(prog.Location(u::LineSize), float(kPlane), float(kPlane));
    bind_texture_uniform_2d(this, prog.Location(u::VelocityMass), 2,
                            mpRenderer->MapTexture(GLBrushRenderer::VelocityMass, cur));
    bind_texture_uniform_2d(this, prog.Location(u::Line), 1, line);
    glActiveTexture(GL_TEXTURE0);
    glDisable(GL_BLEND);
    // The one output is the velocity and mass: it goes to that map, reading the current one, and the
    // other maps of the target already hold the current values (the buffers are mirrored after each pass).
    glBindFramebuffer(GL_FRAMEBUFFER, mpRenderer->PaintFramebuffer(mpRenderer->PreviousIndex()));
    const GLenum velocityMass = GL_COLOR_ATTACHMENT0 + GLBrushRenderer::VelocityMass;
    glDrawBuffers(1, &velocityMass);
    gl_engine_draw_box(area, GLBrushRenderer::kTile, GLBrushRenderer::kTile);
    glDrawBuffers(GLBrushRenderer::kMapCount, kAllPaintMaps);
    unbind_units(this, 3);
    prog.release();
    glBindFramebuffer(GL_FRAMEBUFFER, mpRenderer->Context()->defaultFramebufferObject());
    mpRenderer->SwapPaintBuffers();
    mpRenderer->MirrorToPrevious(area);
    mpRenderer->AddChangedBox(area.x0, area.y0, area.x1, area.y1);
}
