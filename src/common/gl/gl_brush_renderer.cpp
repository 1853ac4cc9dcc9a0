#include "gl/gl_brush_renderer.h"

#include "gl/gl_exception.h"
#include "gl/gl_helpers.h"
#include "gl/gl_timer.h"
#include "gl/scoped_gl_context.h"
#include "painter/brush_engines/brush_aquarelle_engine.h"
#include "painter/fluid/fluid_engine.h"

#include <QOpenGLContext>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace {

using L = FluidEngine_LayerType;

struct MapFormat {
    GLenum internal, format, type;
    int channels;
};
const MapFormat kFormats[GLBrushRenderer::kMapCount] = {
    {GL_RGBA32F, GL_RGBA, GL_FLOAT, 4},   // DensR, DensG, DensB, DensA
    {GL_RGBA32F, GL_RGBA, GL_FLOAT, 4},   // MidR, MidG, MidB, MidA
    {GL_RGBA32F, GL_RGBA, GL_FLOAT, 4},   // U, V, Mass, unused
    {GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 2}, // ChangeMap, Flow
    {GL_RG32F, GL_RG, GL_FLOAT, 2},       // DensS, MidS
};

// The engine's layers of one map, in the texel's channel order.
struct MapLayers {
    EngineFloatLayer f[4];
    EngineByteLayer b[2];
};
MapLayers map_layers(FluidEngine* fe, int map)
{
    MapLayers m;
    switch (map) {
    case GLBrushRenderer::Dens:
        m.f[0] = engine_float_layer(fe, L::DensR, 2);
        m.f[1] = engine_float_layer(fe, L::DensG, 2);
        m.f[2] = engine_float_layer(fe, L::DensB, 2);
        m.f[3] = engine_float_layer(fe, L::DensA, 2);
        break;
    case GLBrushRenderer::Mid:
        m.f[0] = engine_float_layer(fe, L::MidR, 2);
        m.f[1] = engine_float_layer(fe, L::MidG, 2);
        m.f[2] = engine_float_layer(fe, L::MidB, 2);
        m.f[3] = engine_float_layer(fe, L::MidA, 2);
        break;
    case GLBrushRenderer::VelocityMass:
        m.f[0] = engine_float_layer(fe, L::U, 2);
        m.f[1] = engine_float_layer(fe, L::V, 2);
        m.f[2] = engine_float_layer(fe, L::Mass, 2);
        break;
    case GLBrushRenderer::ChangeFlow:
        m.b[0] = engine_byte_layer(fe, L::ChangeMap, 1);
        m.b[1] = engine_byte_layer(fe, L::Flow, 2);
        break;
    case GLBrushRenderer::Structure:
        m.f[0] = engine_float_layer(fe, L::DensS, 2);
        m.f[1] = engine_float_layer(fe, L::MidS, 2);
        break;
    default:
        break;
    }
    return m;
}

void check_framebuffer(QOpenGLExtraFunctions* f)
{
    const GLenum status = f->glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE)
        throw GLException("Couldn't create frame buffer (status 0x" +
                          QString::number(status, 16).toStdString() + ")");
}

GLuint make_texture(QOpenGLExtraFunctions* f, GLenum internal, int w, int h, GLenum format, GLenum type,
                    const void* data)
{
    GLuint t = 0;
    f->glGenTextures(1, &t);
    f->glBindTexture(GL_TEXTURE_2D, t);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    f->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    f->glTexImage2D(GL_TEXTURE_2D, 0, GLint(internal), w, h, 0, format, type, data);
    f->glBindTexture(GL_TEXTURE_2D, 0);
    return t;
}

} // namespace

void gl_engine_draw_box(const BoundingBox<int>& box, int viewWidth, int viewHeight)
{
    if (box.IsEmpty())
        return;
    gl_set_ortho(viewWidth, viewHeight);
    gl_draw_rect(box);
}

GLBrushRenderer::GLBrushRenderer(QOpenGLContext* context, QSurface* surface, FluidEngine* engine)
    : mpContext(context), mpSurface(surface), mpEngine(engine), mScratch(std::size_t(kTile) * kTile * 4)
{
    ScopedGLContext guard(mpContext, mpSurface);
    initializeOpenGLFunctions();
    std::fill(mScratch.begin(), mScratch.end(), 0.0f);
    for (int m = 0; m < kMapCount; ++m)
        for (int i = 0; i < 2; ++i)
            mMaps[m][i] = make_texture(this, kFormats[m].internal, kTile, kTile, kFormats[m].format,
                                       kFormats[m].type, mScratch.data());
    mStencil = make_texture(this, GL_R8, kTile, kTile, GL_RED, GL_UNSIGNED_BYTE, mScratch.data());
    mOpacityTable = make_texture(this, GL_R32F, kAmountTableSize, 1, GL_RED, GL_FLOAT, gAmountToOpacity);
    const GLenum buffers[kMapCount] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2,
                                       GL_COLOR_ATTACHMENT3, GL_COLOR_ATTACHMENT4};
    glGenFramebuffers(2, mFramebuffers);
    for (int i = 0; i < 2; ++i) {
        glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffers[i]);
        for (int m = 0; m < kMapCount; ++m)
            glFramebufferTexture2D(GL_FRAMEBUFFER, buffers[m], GL_TEXTURE_2D, mMaps[m][i], 0);
        glDrawBuffers(kMapCount, buffers);
        check_framebuffer(this);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, mpContext->defaultFramebufferObject());
    RefreshGridSize();
}

// The textures and framebuffers go with the context, which the engine destroys next.
GLBrushRenderer::~GLBrushRenderer() = default;

void GLBrushRenderer::RefreshGridSize()
{
    mGridWidth = mpEngine->mGridWidth;
    mGridHeight = mpEngine->mGridHeight;
    mTileBox = BoundingBox<int>();
    mReadBackBox = BoundingBox<int>();
    mTileValid = false;
}

void GLBrushRenderer::AddChangedBox(int x0, int y0, int x1, int y1)
{
    if (x0 > x1 || y0 > y1)
        return;
    mReadBackBox.Add(BoundingBox<int>(x0, y0, x1, y1));
}

void GLBrushRenderer::PaintTexturesSendToGpu(Coord2d<int> centre, bool restart)
{
    (void)restart;
    ProcessPaintFramebufferOnCpu();
    auto place = [](int c, int size) {
        int a = c - kTile / 2, b = c + kTile / 2 - 1;
        int shift = 0;
        if (a < 0)
            shift = -a;
        else if (b >= size)
            shift = size - 1 - b;
        return std::make_pair(a + shift, b + shift);
    };
    const auto xs = place(centre.x, mGridWidth);
    const auto ys = place(centre.y, mGridHeight);
    mTileBox = BoundingBox<int>(xs.first, ys.first, xs.second, ys.second).Intersected(mpEngine->GetFullBox());
    mTileValid = !mTileBox.IsEmpty();
    if (!mTileValid)
        return;
    ScopedGLContext guard(mpContext, mpSurface);
    GL_TIMER_SECTION("PaintTexturesSendToGpu");
    glFinish();
    UploadLocalBox(BoundingBox<int>(0, 0, mTileBox.x1 - mTileBox.x0, mTileBox.y1 - mTileBox.y0));
}

void GLBrushRenderer::UploadGridBox(BoundingBox<int> box)
{
    if (!mTileValid)
        return;
    box = box.Intersected(mTileBox);
    if (box.IsEmpty())
        return;
    ScopedGLContext guard(mpContext, mpSurface);
    UploadLocalBox(BoundingBox<int>(box.x0 - mTileBox.x0, box.y0 - mTileBox.y0, box.x1 - mTileBox.x0,
                                    box.y1 - mTileBox.y0));
}

void GLBrushRenderer::UploadLocalBox(const BoundingBox<int>& lb)
{
    const int w = lb.x1 - lb.x0 + 1, h = lb.y1 - lb.y0 + 1;
    const int W = mpEngine->mGridWidth;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int m = 0; m < kMapCount; ++m) {
        const MapLayers layers = map_layers(mpEngine, m);
        const int n = kFormats[m].channels;
        auto* bytes = reinterpret_cast<std::uint8_t*>(mScratch.data());
        for (int j = 0; j < h; ++j) {
            const std::int64_t row = std::int64_t(mTileBox.y0 + lb.y0 + j) * W + mTileBox.x0 + lb.x0;
            for (int i = 0; i < w; ++i) {
                const std::int64_t c = row + i;
                const std::int64_t o = (std::int64_t(j) * w + i) * n;
                if (kFormats[m].type == GL_FLOAT) {
                    for (int ch = 0; ch < n; ++ch)
                        mScratch[std::size_t(o + ch)] = layers.f[ch] ? layers.f[ch][c] : 0.0f;
                } else {
                    for (int ch = 0; ch < n; ++ch)
                        bytes[o + ch] = std::uint8_t(layers.b[ch] ? layers.b[ch].GetInt(c) : 0);
                }
            }
        }
        for (int i = 0; i < 2; ++i) {
            glBindTexture(GL_TEXTURE_2D, mMaps[m][i]);
            glTexSubImage2D(GL_TEXTURE_2D, 0, lb.x0, lb.y0, w, h, kFormats[m].format, kFormats[m].type,
                            mScratch.data());
        }
    }
    const EngineByteLayer stencils = engine_byte_layer(mpEngine, L::Stencils, 0);
    auto* bytes = reinterpret_cast<std::uint8_t*>(mScratch.data());
    for (int j = 0; j < h; ++j) {
        const std::int64_t row = std::int64_t(mTileBox.y0 + lb.y0 + j) * W + mTileBox.x0 + lb.x0;
        for (int i = 0; i < w; ++i)
            bytes[std::int64_t(j) * w + i] = std::uint8_t(stencils ? stencils.GetInt(row + i) : 255);
    }
    glBindTexture(GL_TEXTURE_2D, mStencil);
    glTexSubImage2D(GL_TEXTURE_2D, 0, lb.x0, lb.y0, w, h, GL_RED, GL_UNSIGNED_BYTE, mScratch.data());
    glBindTexture(GL_TEXTURE_2D, 0);
}

void GLBrushRenderer::ProcessPaintFramebufferOnCpu()
{
    if (mReadBackBox.IsEmpty())
        return;
    BoundingBox<int> grid(mReadBackBox.x0 + mTileBox.x0, mReadBackBox.y0 + mTileBox.y0,
                          mReadBackBox.x1 + mTileBox.x0, mReadBackBox.y1 + mTileBox.y0);
    mReadBackBox = BoundingBox<int>();
    grid = grid.Intersected(mpEngine->GetFullBox()).Intersected(mTileBox);
    if (grid.IsEmpty() || !mTileValid)
        return;
    ScopedGLContext guard(mpContext, mpSurface);
    GL_TIMER_SECTION("ProcessPaintFramebufferOnCpu");
    glFinish();
    const int lx = grid.x0 - mTileBox.x0, ly = grid.y0 - mTileBox.y0;
    const int w = grid.x1 - grid.x0 + 1, h = grid.y1 - grid.y0 + 1;
    const int W = mpEngine->mGridWidth;
    glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffers[mCurrent]);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (int m = 0; m < kMapCount; ++m) {
        glReadBuffer(GL_COLOR_ATTACHMENT0 + m);
        glReadPixels(lx, ly, w, h, kFormats[m].format, kFormats[m].type, mScratch.data());
        const MapLayers layers = map_layers(mpEngine, m);
        const int n = kFormats[m].channels;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(mScratch.data());
        for (int j = 0; j < h; ++j) {
            const std::int64_t row = std::int64_t(grid.y0 + j) * W + grid.x0;
            for (int i = 0; i < w; ++i) {
                const std::int64_t o = (std::int64_t(j) * w + i) * n;
                for (int ch = 0; ch < n; ++ch) {
                    if (kFormats[m].type == GL_FLOAT) {
                        if (layers.f[ch])
                            layers.f[ch][row + i] = mScratch[std::size_t(o + ch)];
                    } else if (layers.b[ch]) {
                        layers.b[ch].Set(row + i, float(bytes[o + ch]));
                    }
                }
            }
        }
    }
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glBindFramebuffer(GL_FRAMEBUFFER, mpContext->defaultFramebufferObject());
    mpEngine->AddChangedBox(grid.x0, grid.y0, grid.x1, grid.y1);
    ++mReadBackCount;
}

void GLBrushRenderer::MirrorToPrevious(const BoundingBox<int>& b)
{
    if (b.IsEmpty())
        return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, mFramebuffers[mCurrent]);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, mFramebuffers[mPrevious]);
    for (int m = 0; m < kMapCount; ++m) {
        const GLenum attachment = GL_COLOR_ATTACHMENT0 + m;
        glReadBuffer(attachment);
        glDrawBuffers(1, &attachment);
        glBlitFramebuffer(b.x0, b.y0, b.x1 + 1, b.y1 + 1, b.x0, b.y0, b.x1 + 1, b.y1 + 1, GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
    }
    const GLenum all[kMapCount] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2,
                                   GL_COLOR_ATTACHMENT3, GL_COLOR_ATTACHMENT4};
    glDrawBuffers(kMapCount, all);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glBindFramebuffer(GL_FRAMEBUFFER, mpContext->defaultFramebufferObject());
}
