#include "gl/brush_aquarelle_engine_opengl.h"

#include "debug/gl_statistics.h"
#include "gl/fluid_engine_opengl.h"
#include "gl/gl_brush_renderer.h"
#include "gl/gl_exception.h"
#include "gl/gl_helpers.h"
#include "gl/gl_readback.h"
#include "gl/gl_timer.h"
#include "gl/scoped_gl_context.h"
#include "gl/shader_loader.h"
#include "model/fluid/fluid_params.h"

#include <QMatrix4x4>
#include <QOpenGLContext>
#include <QOpenGLFunctions_4_3_Compatibility>
#include <QOpenGLShaderProgram>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kPlane = dab_plane::kSide;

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

} // namespace

std::vector<Shader_BrushPaint_Defines> paint_variants_in_advance()
{
    std::vector<Shader_BrushPaint_Defines> list;
    list.reserve(64);
    for (std::int32_t loading : {1, 2, 3, 4})
        for (bool amount : {true, false})
            for (std::uint8_t line : {std::uint8_t(0), std::uint8_t(2)})
                for (bool single : {true, false})
                    for (bool erase : {true, false})
                        list.emplace_back(loading, amount, line, single, erase);
    return list;
}

namespace {

BoundingBox<int> united(BoundingBox<int> a, const BoundingBox<int>& b)
{
    a.Add(b);
    return a;
}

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
    : mpRenderer(fluidEngine->GetRenderer())
{
    ScopedGLContext guard(mpRenderer->Context(), mpRenderer->Surface());
    initializeOpenGLFunctions();
    try {
        mpBrushOne = make_shader<ShaderBrushOne>();
        mpLineVariants = std::make_unique<ShaderVariants<ShaderBrushLine>>(
            QStringLiteral("BrushLine"), ShaderLoader::Instance().Load(ShaderBrushLine::Params::kSource));
        // The modes the brushes use are built now, not in the middle of a stroke.
        for (std::uint8_t mode : {std::uint8_t(0), std::uint8_t(2)})
            mpLineVariants->Get(Shader_BrushLine_Defines(mode));
        Init();
        WarmUpPrograms();
    } catch (...) {
        mpLineVariants.reset();
        mpBrushOne.reset();
        throw;
    }
}

// Mesa finishes a program for the state it is drawn with at its first draw (see the paint engine's
// warm-up): the dab program and both line modes draw once here, cut to one texel by the scissor, and
// the maps start cleared with no line written, as before.
void BrushAquarellePrerendEngineOpenGL::WarmUpPrograms()
{
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 1, 1);
    DrawBrushOne();
    for (std::uint8_t mode : {std::uint8_t(0), std::uint8_t(2)}) {
        BrushLine_Parameters params;
        params.mode = mode;
        DrawLine(params);
    }
    glDisable(GL_SCISSOR_TEST);
    mLineCurrent = 0;
    mLineTarget = 1;
    mLastLineRect = BoundingBox<int>();
    Clear();
}

BrushAquarellePrerendEngineOpenGL::~BrushAquarellePrerendEngineOpenGL()
{
    if (Dbg::Instance().engine_statistics)
        DBG_MSG("statistics:\n" << Statistics());
    ScopedGLContext guard(mpRenderer->Context(), mpRenderer->Surface());
    mpLineVariants.reset();
    mpBrushOne.reset();
    for (GLFramebuffer* fb : {&mBrushOneFramebuffer, &mLineFramebuffers[0], &mLineFramebuffers[1]})
        fb->Delete();
    GLuint maps[] = {mBrushOneMap, mShapeMap, mTextureMap, mLineMaps[0], mLineMaps[1]};
    glDeleteTextures(5, maps);
}

bool BrushAquarellePrerendEngineOpenGL::Init()
{
    BrushAquarellePrerendEngine::Init();
    for (auto* buffer : {&mpTextureBuffer, &mpShapeBuffer, &mpBrushOneBuffer, &mpLineBuffer})
        *buffer = std::make_unique<DabPlane>();
    ScopedGLContext guard(mpRenderer->Context(), mpRenderer->Surface());
    auto map = [this](GLuint& texture) {
        if (!texture)
            glGenTextures(1, &texture);
        gl_create_texture_2d(texture, kPlane, kPlane, 1, GL_FLOAT, nullptr);
    };
    for (GLuint* m : {&mBrushOneMap, &mShapeMap, &mTextureMap, &mLineMaps[0], &mLineMaps[1]})
        map(*m);
    mBrushOneFramebuffer.Create({mBrushOneMap});
    mLineFramebuffers[0].Create({mLineMaps[0]});
    mLineFramebuffers[1].Create({mLineMaps[1]});
    mLineCurrent = 0;
    mLineTarget = 1;
    // New maps hold whatever the driver gives: the first line start draws all of each.
    mLineWritten[0] = mLineWritten[1] = BoundingBox<int>(0, 0, kPlane - 1, kPlane - 1);
    return true;
}

float* BrushAquarellePrerendEngineOpenGL::ReadMap(GLuint texture, DabPlane& buffer)
{
    ScopedGLContext guard(mpRenderer->Context(), mpRenderer->Surface());
    gl_read_texture_into<float>(texture, 1, kPlane, kPlane, buffer.get());
    return buffer.get();
}

void BrushAquarellePrerendEngineOpenGL::WriteMap(const float* data, GLuint texture)
{
    if (!data)
        return;
    ScopedGLContext guard(mpRenderer->Context(), mpRenderer->Surface());
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kPlane, kPlane, GL_RED, GL_FLOAT, data);
    glBindTexture(GL_TEXTURE_2D, 0);
}

float* BrushAquarellePrerendEngineOpenGL::GetLineBuffer()
{
    return ReadMap(mLineMaps[mLineCurrent], *mpLineBuffer);
}

float* BrushAquarellePrerendEngineOpenGL::GetTextureBuffer()
{
    return ReadMap(mTextureMap, *mpTextureBuffer);
}

float* BrushAquarellePrerendEngineOpenGL::GetBrushOneBuffer()
{
    return ReadMap(mBrushOneMap, *mpBrushOneBuffer);
}

void BrushAquarellePrerendEngineOpenGL::SetLineBuffer(const float* data)
{
    if (!data)
        return;
    WriteMap(data, mLineMaps[mLineCurrent]);
    // The next line start clears what the new map holds (nothing, as often as not: a switch hands over
    // the plain set's line between strokes).
    BoundingBox<int> held;
    for (int y = 0; y < kPlane; ++y)
        for (int x = 0; x < kPlane; ++x)
            if (data[std::size_t(y) * kPlane + std::size_t(x)] != 0.0f)
                held.Add(x, y);
    mLineWritten[mLineCurrent] = held;
}

void BrushAquarellePrerendEngineOpenGL::SetTextureBuffer(const float* data)
{
    WriteMap(data, mTextureMap);
}

void BrushAquarellePrerendEngineOpenGL::SetBrushOneBuffer(const float* data)
{
    WriteMap(data, mBrushOneMap);
}

void BrushAquarellePrerendEngineOpenGL::Clear()
{
    ScopedGLContext guard(mpRenderer->Context(), mpRenderer->Surface());
    for (const GLFramebuffer* fb : {&mLineFramebuffers[0], &mLineFramebuffers[1], &mBrushOneFramebuffer}) {
        glBindFramebuffer(GL_FRAMEBUFFER, fb->GetId());
        const GLfloat zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        glClearBufferfv(GL_COLOR, 0, zero);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, mpRenderer->Context()->defaultFramebufferObject());
    // Zero everywhere: a line start has nothing of an older line to clear.
    mLineWritten[0] = mLineWritten[1] = BoundingBox<int>();
}

namespace {

// Grey of a pixel as the brush images are read: (11 r + 16 g + 5 b) / 32, over 255; alpha is not used.
float grey_level(QRgb p)
{
    return float((qRed(p) * 11 + qGreen(p) * 16 + qBlue(p) * 5) >> 5) / 255.0f;
}

} // namespace

QImage BrushAquarellePrerendEngineOpenGL::SetShape(int size)
{
    // The shape at its size, centred in the map; the dab pass turns and scales it to each dab.
    const QImage scaled = BrushAquarellePrerendEngine::SetShape(size);
    const QImage shape = scaled.convertToFormat(QImage::Format_ARGB32);
    mShapeHalf = std::min(int(double(shape.width()) * 0.5), kPlane / 2);
    mpShapeBuffer->Fill(0.0f);
    float* buffer = mpShapeBuffer->get();
    for (int y = 0; y < 2 * mShapeHalf && y < shape.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(shape.constScanLine(y));
        for (int x = 0; x < 2 * mShapeHalf && x < shape.width(); ++x)
            buffer[std::int64_t(256 - mShapeHalf + y) * dab_plane::kStride + (256 - mShapeHalf + x)] =
                grey_level(line[x]);
    }
    WriteMap(buffer, mShapeMap);
    return scaled;
}

QImage BrushAquarellePrerendEngineOpenGL::SetTexture(int size, float grainScale, bool followShapeSize)
{
    // The base fills the texture plane and hands it on through SetTextureBuffer.
    const QImage image = BrushAquarellePrerendEngine::SetTexture(size, grainScale, false);
    mTextureFollowsShape = followShapeSize;
    return image;
}

void BrushAquarellePrerendEngineOpenGL::ComputeBrushOne(bool doMask, bool doLook, ComputeMask_Parameters mask,
                                                        ComputeLook_Parameters look,
                                                        const BrushPresetAquarelle::Params& params)
{
    BrushAquarellePrerendEngine::ComputeBrushOne(doMask, doLook, mask, look, params);
    DrawBrushOne();
}

void BrushAquarellePrerendEngineOpenGL::DrawBrushOne()
{
    ScopedGLContext guard(mpRenderer->Context(), mpRenderer->Surface());
    // A stroke's first dab starts here: its cells go up before its passes are queued.
    mpRenderer->UploadStrokeStart();
    GL_TIMER_SECTION("ComputeLook");
    auto* legacy = gl_legacy_functions();
    gl_bind_framebuffer(*this, mBrushOneFramebuffer.GetId());
    legacy->glPushAttrib(GL_VIEWPORT_BIT | GL_ENABLE_BIT);
    legacy->glDrawBuffer(GL_COLOR_ATTACHMENT0);
    gl_set_ortho(kPlane, kPlane);
    legacy->glPushMatrix();
    legacy->glLoadIdentity();
    const float extent = mLookParams.extent;
    // As the plain engine draws it: the shape one pixel off the centre of its window, turned by the
    // angle and scaled by the dab's size over the shape's half side about that centre.
    const double k = mShapeHalf > 0 ? double(mMaskParams.size) / double(mShapeHalf) : 1.0;
    const float corner = 0.5f - 1.0f / float(kPlane);
    QMatrix4x4 transform;
    transform.translate(corner, corner);
    transform.scale(float(1.0 / std::max(k, 1.0e-6)));
    transform.rotate(-mMaskParams.rotation, 0.0f, 0.0f, 1.0f);
    transform.translate(-0.5f, -0.5f);
    ShaderBrushOne& prog = *mpBrushOne;
    prog.bind();
    glUniform2f(prog.Location(5), float(kPlane), float(kPlane));
    glUniform2f(prog.Location(7), float(mGrainOffsetX) / float(kPlane), float(mGrainOffsetY) / float(kPlane));
    glUniform1f(prog.Location(3), extent);
    glUniform1f(prog.Location(1), mLookParams.opacity);
    glUniform1f(prog.Location(2), float(-double(mMaskParams.rotation) * 0.017453292519943295));
    prog.setUniformValue(prog.Location(8), transform);
    const float falloff = std::min(std::max(mMaskParams.reserved, 1.0f), extent * 0.5f);
    glUniform1f(prog.Location(0), extent != 0.0f ? falloff * falloff / extent : 0.0f);
    bind_texture_uniform_2d(this, prog.Location(6), 1, mShapeMap);
    bind_texture_uniform_2d(this, prog.Location(4), 2, mTextureMap);
    glActiveTexture(GL_TEXTURE0);
    {
        GL_TIMER_SECTION("shader_brush_one");
        glDisable(GL_BLEND);
        gl_draw_rect(BoundingBox<int>(0, 0, kPlane - 1, kPlane - 1));
    }
    unbind_units(this, 3);
    legacy->glPopMatrix();
    legacy->glPopAttrib();
    gl_bind_framebuffer(*this, 0);
    prog.release();
}

void BrushAquarellePrerendEngineOpenGL::BrushLine(BrushLine_Parameters params)
{
    BrushAquarellePrerendEngine::BrushLine(params);
    if (params.flag)
        return;
    // The paper and the height under the line are the tile's: it must hold the dab's cells. Only the
    // dab's window reads them: elsewhere the dab is zero and the paper can only weaken it (for a paper
    // influence of no less than zero), so the line there stays as it was whatever the tile holds.
    const int cx = int(std::max(std::min(params.x, 1e9f), -1e9f));
    const int cy = int(std::max(std::min(params.y, 1e9f), -1e9f));
    const float e = 0.5f + params.extent;
    const int r = params.paperInfluence >= 0.0f ? (e > 0.0f ? int(std::min(e, 256.0f)) : 0) + 2 : 256;
    mpRenderer->EnsureTileCovers(Coord2d<int>{cx, cy}, BoundingBox<int>(cx - r, cy - r, cx + r, cy + r),
                                 false);
    DrawLine(params);
}

void BrushAquarellePrerendEngineOpenGL::DrawLine(const BrushLine_Parameters& params)
{
    ScopedGLContext guard(mpRenderer->Context(), mpRenderer->Surface());
    GL_TIMER_SECTION("BrushLine");
    auto* legacy = gl_legacy_functions();
    gl_bind_framebuffer(*this, mLineFramebuffers[mLineTarget].GetId());
    legacy->glPushAttrib(GL_VIEWPORT_BIT | GL_ENABLE_BIT);
    gl_set_ortho(kPlane, kPlane);
    legacy->glPushMatrix();
    legacy->glLoadIdentity();
    ShaderBrushLine& prog = *mpLineVariants->Get(Shader_BrushLine_Defines(std::uint8_t(params.mode & 0xff)));
    prog.bind();
    const BoundingBox<int> placed = mpRenderer->TileBox();
    glUniform2f(prog.Location(9), params.x - float(placed.x0), params.y - float(placed.y0));
    glUniform2f(prog.Location(3), float(params.offsetX), float(params.offsetY));
    glUniform2f(prog.Location(4), float(params.stepX), float(params.stepY));
    glUniform2f(prog.Location(10), float(kPlane), float(kPlane));
    glUniform2f(prog.Location(7), float(GLBrushRenderer::kTile), float(GLBrushRenderer::kTile));
    glUniform1i(prog.Location(0), params.index == 0 ? 1 : 0);
    glUniform1f(prog.Location(5), params.paintLimit);
    glUniform1i(prog.Location(1), params.toolId == int(ToolId::AQUARELLE_BLEND) ? 1 : 0);
    glUniform1f(prog.Location(6), params.paperInfluence);
    glUniform1f(prog.Location(2), 0.0f);
    bind_texture_uniform_2d(this, prog.Location(8), 1, mBrushOneMap);
    bind_texture_uniform_2d(this, prog.Location(14), 2, mLineMaps[mLineCurrent]);
    bind_texture_uniform_2d(this, prog.Location(12), 4, mpRenderer->PaperTexture());
    bind_texture_uniform_2d(this, prog.Location(11), 5,
                            mpRenderer->MapTexture(GLBrushRenderer::Structure, mpRenderer->CurrentIndex()));
    glActiveTexture(GL_TEXTURE0);
    {
        GL_TIMER_SECTION("shader");
        glDisable(GL_BLEND);
        glDrawBuffers(GLsizei(prog.GetDrawBuffers().size()), prog.GetDrawBuffers().data());
        // Outside what it draws the target must already equal the current map: it holds the line as it
        // was two dabs ago, so the previous dab's window is drawn again, and at a line start also all
        // the target held of the line before.
        const int t = mLineTarget;
        const BoundingBox<int> whole(0, 0, kPlane - 1, kPlane - 1);
        BoundingBox<int> rect = mDabBox;
        auto add = [&rect](const BoundingBox<int>& b) {
            rect = rect.IsEmpty() ? b : (b.IsEmpty() ? rect : united(rect, b));
        };
        add(mPrevDabBox);
        if (unsigned(params.index) <= 1u)
            add(mLineWritten[t]);
        rect = rect.Intersected(whole);
        gl_draw_rect(rect);
        mLastLineRect = rect;
        mLineWritten[t] = mLineBox.IsEmpty() ? BoundingBox<int>(0, 0, kPlane - 1, kPlane - 1) : mLineBox;
    }
    unbind_units(this, 6);
    legacy->glPopMatrix();
    legacy->glPopAttrib();
    gl_bind_framebuffer(*this, 0);
    swap_ping_pong(mLineCurrent, mLineTarget);
    prog.release();
}

// ---------------------------------------------------------------------------------------------------

BrushAquarellePaintEngineOpenGL::BrushAquarellePaintEngineOpenGL(FluidEngineOpenGL* fluidEngine,
                                                                 BrushAquarellePrerendEngineOpenGL* prerend)
    : BrushAquarellePaintEngine(fluidEngine, prerend), mpGLPrerend(prerend),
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
    for (int i = 0; i < 2; ++i) {
        glBindTexture(GL_TEXTURE_2D, mPickMaps[i]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, kPlane, kPlane, 0, GL_RGBA, GL_FLOAT, init.data());
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    for (int i = 0; i < 2; ++i)
        mPickFramebuffers[i].Create({mPickMaps[i]});
    mpPaintUV = make_shader<ShaderBrushPaintUV>();
    mpPaintVariants = std::make_unique<ShaderVariants<ShaderBrushPaint>>(
        QStringLiteral("BrushPaint"), ShaderLoader::Instance().Load(ShaderBrushPaint::Params::kSource));
    // Every combination the paint tools ask for is built now, so that no dab waits for a compile (and a
    // broken template shows at the switch, not in the middle of the first stroke).
    for (const Shader_BrushPaint_Defines& defines : paint_variants_in_advance())
        mpPaintVariants->Get(defines);
    mpPickInit = make_shader<ShaderBrushPickInit>();
    mpPick = make_shader<ShaderBrushPick>();
    WarmUpPrograms();
    // The warm-up wrote into the held map: it starts empty again.
    glBindTexture(GL_TEXTURE_2D, mPickMaps[kPickHeld]);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kPlane, kPlane, GL_RGBA, GL_FLOAT, init.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    // The warm-up's draws run on the driver's threads: the first upload of a stroke would wait for them.
    glFinish();
}

// Mesa finishes a program for the state it is drawn with at its first draw, which on its software
// driver takes tens of milliseconds each: done in the first dab of a stroke, that is a stutter. So each
// program a dab can ask for (the paint variants of both line modes, the pick passes, paint-UV) draws
// once here, with the passes' own state, into one cell of the tile. The cell is left wrong: the painted
// boxes are dropped and the tile is placed and uploaded anew at the next dab. Skipped while paint waits
// in the tile to be read back or shown.
void BrushAquarellePaintEngineOpenGL::WarmUpPrograms()
{
    if (!mpRenderer->ReadBackBox().IsEmpty() || !mpRenderer->RenderBox().IsEmpty() || !mpFluidEngine)
        return;
    mpRenderer->PlaceScratchTile();
    const BoundingBox<int> tile = mpRenderer->TileBox();
    DrawParams p;
    p.x = tile.x0;
    p.y = tile.y0;
    p.clipX0 = p.clipY0 = p.clipX1 = p.clipY1 = 0;
    p.force = 1.0f;
    const GLuint line = mpGLPrerend->LineMap();
    const BoundingBox<int> cell(kPlane / 2, kPlane / 2, kPlane / 2, kPlane / 2);
    {
        // Inside the sections Draw opens: a pass's GPU timer takes the path of its first use.
        GL_TIMER_SECTION("PaintEngineOpenGL_Draw");
        {
            GL_TIMER_SECTION("BrushStartDrawing");
            PickInitPass(LoadingType::NORMAL, p, &cell);
        }
        PickPass(p, line);
        {
            GL_TIMER_SECTION("shader_brush_paint_bunch");
            for (std::int32_t loading : {1, 2, 3, 4})
                for (std::int32_t wet : {1, 0})
                    for (int lineMode : {0, 2})
                        for (bool erase : {false, true}) {
                            p.loadingType = loading;
                            p.wetMode = wet;
                            p.erase = erase;
                            PaintPass(p, tile.x0, tile.y0, tile.x0, tile.y0, 0, 0, 0, 0, line, lineMode);
                        }
        }
        PaintUVPass(p, line, 1.0f, 0.0f);
    }
    mpRenderer->DiscardPaint();
}

BrushAquarellePaintEngineOpenGL::~BrushAquarellePaintEngineOpenGL()
{
    if (Dbg::Instance().engine_statistics)
        DBG_MSG("statistics:\n" << Statistics());
    ScopedGLContext guard(mpRenderer->Context(), mpRenderer->Surface());
    mpPaintVariants.reset();
    mpPaintUV.reset();
    mpPick.reset();
    mpPickInit.reset();
    mPickFramebuffers[0].Delete();
    mPickFramebuffers[1].Delete();
    glDeleteTextures(2, mPickMaps);
}

std::vector<float> BrushAquarellePaintEngineOpenGL::ReadPickPlanes()
{
    std::vector<float> rgba(std::size_t(kPlane) * kPlane * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, mPickFramebuffers[kPickHeld].GetId());
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kPlane, kPlane, GL_RGBA, GL_FLOAT, rgba.data());
    glBindFramebuffer(GL_FRAMEBUFFER, mpRenderer->Context()->defaultFramebufferObject());
    return rgba;
}

float* BrushAquarellePaintEngineOpenGL::GetBuffer(int layer, int* x, int* y)
{
    if (x)
        *x = 0;
    if (y)
        *y = 0;
    ScopedGLContext guard(mpRenderer->Context(), mpRenderer->Surface());
    std::vector<float> rgba = ReadPickPlanes();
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
    std::vector<float> rgba = ReadPickPlanes();
    for (std::size_t i = 0; i < std::size_t(kPlane) * kPlane; ++i)
        rgba[i * 4 + std::size_t(channel)] = data[i];
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_2D, mPickMaps[kPickHeld]);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kPlane, kPlane, GL_RGBA, GL_FLOAT, rgba.data());
    glBindTexture(GL_TEXTURE_2D, 0);
}

void BrushAquarellePaintEngineOpenGL::Draw(DrawParams p)
{
    if (!HasPaintBrush() || !mpFluidEngine || !mpPrerendEngine || !mpFluidEngine->IsUsable())
        return;
    FluidEngine* fe = mpFluidEngine;
    ClipToLine(p, mpPrerendEngine->mLineBox, *fe);

    ScopedGLContext guard(mpRenderer->Context(), mpRenderer->Surface());
    GL_TIMER_SECTION("PaintEngineOpenGL_Draw");
    // Every cell this dab may read or write: its box along the move of the sub-steps (the paint passes
    // read where each sub-step starts), and at a stroke start that loads from the canvas the whole
    // plane around the centre.
    const BoundingBox<int> move(
        std::min(p.x, int(std::floor(float(p.x) - p.dx))), std::min(p.y, int(std::floor(float(p.y) - p.dy))),
        std::max(p.x, int(std::ceil(float(p.x) - p.dx))), std::max(p.y, int(std::ceil(float(p.y) - p.dy))));
    BoundingBox<int> reach(
        move.x0 + std::min(p.boxX0, p.clipX0) - 1, move.y0 + std::min(p.boxY0, p.clipY0) - 1,
        move.x1 + std::max(p.boxX1, p.clipX1) + 1, move.y1 + std::max(p.boxY1, p.clipY1) + 1);
    if (p.strokeStart && !p.erase && p.loadingType == LoadingType::EMPTY)
        reach.Add(BoundingBox<int>(p.x - 256, p.y - 256, p.x + 255, p.y + 255));
    // Each stroke starts from the CPU's state: between strokes other tools, undo and loads change it.
    mpRenderer->EnsureTileCovers(Coord2d<int>{p.x, p.y}, reach, p.strokeStart);
    if (!mpRenderer->IsTileValid())
        return;
    const GLuint line = mpGLPrerend->mLineParams.flag ? mpGLPrerend->BrushOneMap() : mpGLPrerend->LineMap();

    if (p.strokeStart) {
        GL_TIMER_SECTION("BrushStartDrawing");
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
        GL_TIMER_SECTION("shader_brush_paint_bunch");
        const float N = std::min(p.subSteps, 4096.0f);
        for (float k = 0.0f; k < N; k += 1.0f) {
            int sx, sy, cx, cy;
            p.SubStepCells(k, sx, sy, cx, cy);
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
    glBindFramebuffer(GL_FRAMEBUFFER, mPickFramebuffers[kPickScratch].GetId());
    const GLenum attachment = GL_COLOR_ATTACHMENT0;
    glDrawBuffers(1, &attachment);
    glDisable(GL_BLEND);
    {
        GL_TIMER_SECTION("drawRect");
        gl_engine_draw_box(area, kPlane, kPlane);
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, mPickFramebuffers[kPickScratch].GetId());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, mPickFramebuffers[kPickHeld].GetId());
    glBlitFramebuffer(area.x0, area.y0, area.x1 + 1, area.y1 + 1, area.x0, area.y0, area.x1 + 1, area.y1 + 1,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, mpRenderer->Context()->defaultFramebufferObject());
}

void BrushAquarellePaintEngineOpenGL::PickInitPass(int mode, const DrawParams& p,
                                                   const BoundingBox<int>* area)
{
    namespace u = pick_init;
    const BoundingBox<int> tile = mpRenderer->TileBox();
    const int cur = mpRenderer->CurrentIndex();
    GL_TIMER_SECTION("pick_init");
    if (!area && (mode == LoadingType::FULL || mode == LoadingType::NORMAL)) {
        // The whole plane takes the stroke colour and keeps its fourth channel, which nothing writes
        // but zero: a clear, cheaper than the program's pass and its copy back. Only the held map: the
        // scratch one is read nowhere but in the cells a pass has just drawn.
        const GLfloat colour[4] = {float(p.colorR), float(p.colorG), float(p.colorB), 0.0f};
        glBindFramebuffer(GL_FRAMEBUFFER, mPickFramebuffers[kPickHeld].GetId());
        const GLenum attachment = GL_COLOR_ATTACHMENT0;
        glDrawBuffers(1, &attachment);
        glClearBufferfv(GL_COLOR, 0, colour);
        glBindFramebuffer(GL_FRAMEBUFFER, mpRenderer->Context()->defaultFramebufferObject());
        return;
    }
    ShaderBrushPickInit& prog = *mpPickInit;
    prog.bind();
    glUniform3f(prog.Location(u::Color), float(p.colorR), float(p.colorG), float(p.colorB));
    glUniform1i(prog.Location(u::Mode), mode);
    glUniform2f(prog.Location(u::MapSize), float(GLBrushRenderer::kTile), float(GLBrushRenderer::kTile));
    glUniform2f(prog.Location(u::Centre), float(p.x - tile.x0), float(p.y - tile.y0));
    glUniform2f(prog.Location(u::PickSize), float(kPlane), float(kPlane));
    bind_texture_uniform_2d(this, prog.Location(u::Pick), 1, mPickMaps[kPickHeld]);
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
    DrawPickArea(area ? *area : BoundingBox<int>(0, 0, kPlane - 1, kPlane - 1));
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
    bind_texture_uniform_2d(this, prog.Location(u::Pick), 1, mPickMaps[kPickHeld]);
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
                                                int y0, int x1, int y1, GLuint line, int lineMode)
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
    const auto mode = std::uint8_t(lineMode >= 0 ? lineMode : mpPrerendEngine->mLineParams.mode & 0xff);
    ShaderBrushPaint& prog =
        *mpPaintVariants->Get(Shader_BrushPaint_Defines(p.loadingType, p.wetMode != 0, mode, false, p.erase));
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
    bind_texture_uniform_2d(this, prog.Location(u::Pick), 3, mPickMaps[kPickHeld]);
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
