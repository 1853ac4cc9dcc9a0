#include "gl/gl_brush_renderer.h"

#include "core/dbg.h"
#include "gl/gl_exception.h"
#include "gl/gl_helpers.h"
#include "gl/gl_timer.h"
#include "gl/scoped_gl_context.h"
#include "gl/shader.h"
#include "model/brush_engines/brush_aquarelle_engine.h"
#include "model/fluid/fluid_engine.h"
#include "model/fluid/fluid_params.h"
#include "model/image/image.h"

#include <QElapsedTimer>
#include <QOpenGLContext>
#include <QStringList>

#include <QOpenGLFunctions_4_3_Compatibility>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

using L = FluidEngine_LayerType;

// The read-back's CPU probes.
using CpuProbe = StatisticsProbe;

// The read-back probe of each paint map, in map order (the structure map counts with the density).
const char* const kReadPixelsProbes[] = {"timer_ReadPixels_dens", "timer_ReadPixels_mid",
                                         "timer_ReadPixels_uvmass", "timer_ReadPixels_changemapflow",
                                         "timer_ReadPixels_dens"};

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
    mPaper = make_texture(this, GL_R8, kTile, kTile, GL_RED, GL_UNSIGNED_BYTE, mScratch.data());
    mOpacityTable = make_texture(this, GL_R32F, kAmountTableSize, 1, GL_RED, GL_FLOAT, gAmountToOpacity);
    // RenderBlend looks the opacity up in a 1-D table of the first 3000 entries.
    glGenTextures(1, &mOpacityTable1d);
    gl_create_texture_1d(mOpacityTable1d, 3000, 1, GL_FLOAT, gAmountToOpacity);
    for (int i = 0; i < 2; ++i) {
        mRenderColour[i] =
            make_texture(this, GL_RGBA8, kTile, kTile, GL_RGBA, GL_UNSIGNED_BYTE, mScratch.data());
        mRenderHeight[i] = make_texture(this, GL_R32F, kTile, kTile, GL_RED, GL_FLOAT, mScratch.data());
    }
    const GLenum buffers[kMapCount] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2,
                                       GL_COLOR_ATTACHMENT3, GL_COLOR_ATTACHMENT4};
    for (int i = 0; i < 2; ++i) {
        std::vector<GLuint> maps;
        for (int m = 0; m < kMapCount; ++m)
            maps.push_back(mMaps[m][i]);
        mFramebuffers[i].Create(maps);
        glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffers[i].GetId());
        glDrawBuffers(kMapCount, buffers);
    }
    for (int i = 0; i < 2; ++i) {
        mRenderFramebuffers[i].Create({mRenderColour[i], mRenderHeight[i]});
        glBindFramebuffer(GL_FRAMEBUFFER, mRenderFramebuffers[i].GetId());
        glDrawBuffers(2, buffers);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, mpContext->defaultFramebufferObject());
    const GLsizeiptr transferBytes = GLsizeiptr(kTile) * kTile * 4;
    glGenBuffers(2, mColourPixels);
    glGenBuffers(2, mHeightPixels);
    for (int i = 0; i < 2; ++i) {
        glBindBuffer(GL_PIXEL_PACK_BUFFER, mColourPixels[i]);
        glBufferData(GL_PIXEL_PACK_BUFFER, transferBytes, nullptr, GL_STATIC_READ);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, mHeightPixels[i]);
        glBufferData(GL_PIXEL_PACK_BUFFER, transferBytes, nullptr, GL_DYNAMIC_READ);
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    mpRenderBlend = make_shader<ShaderBrushRenderBlend>();
    // Mesa finishes a program for the state it is drawn with at its first draw: that happens here, into
    // one texel of a render target, and not in the first stroke.
    {
        // Where the render-only path draws it: the GPU timer takes the path of its first use.
        GL_TIMER_SECTION("ProcessPaintFramebufferOnCpu_RenderOnly");
        DrawRenderBlend(0, BoundingBox<int>(0, 0, 0, 0));
    }
    // The transfers' first read-back and mapping cost the driver more than the later ones: a texel of
    // each slot goes through them now rather than in the first dab of the first stroke.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (int slot = 0; slot < 2; ++slot) {
        glBindFramebuffer(GL_FRAMEBUFFER, mRenderFramebuffers[slot].GetId());
        const struct {
            GLenum attachment, format, type;
            GLuint buffer;
        } transfers[] = {{GL_COLOR_ATTACHMENT0, GL_BGRA, GL_UNSIGNED_BYTE, mColourPixels[slot]},
                         {GL_COLOR_ATTACHMENT1, GL_RED, GL_FLOAT, mHeightPixels[slot]}};
        for (const auto& t : transfers) {
            glReadBuffer(t.attachment);
            glBindBuffer(GL_PIXEL_PACK_BUFFER, t.buffer);
            glReadPixels(0, 0, 1, 1, t.format, t.type, nullptr);
            if (glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, 4, GL_MAP_READ_BIT))
                glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
        }
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glBindFramebuffer(GL_FRAMEBUFFER, mpContext->defaultFramebufferObject());
    RefreshGridSize();
}

// The textures, framebuffers and buffers go with the context, which the engine destroys next; the
// program and the fences are freed here, with the context current.
GLBrushRenderer::~GLBrushRenderer()
{
    if (Dbg::Instance().engine_statistics && !mStatistics.minmax.isEmpty()) {
        QStringList names = mStatistics.minmax.keys();
        names.sort();
        std::ostringstream table;
        for (const QString& name : names)
            table << "\n" << name.toStdString() << " " << mStatistics.minmax.value(name);
        DBG_MSG("Statistics:" << table.str());
    }
    ScopedGLContext guard(mpContext, mpSurface);
    DeleteFences();
    mpRenderBlend.reset();
}

void GLBrushRenderer::RefreshGridSize()
{
    mGridWidth = mpEngine->mGridWidth;
    mGridHeight = mpEngine->mGridHeight;
    mTileBox = BoundingBox<int>();
    mReadBackBox = BoundingBox<int>();
    mRenderBox = BoundingBox<int>();
    mFreshBox = BoundingBox<int>();
    mStartBox = BoundingBox<int>();
    // A pending transfer's canvas areas belong to the old size: it is not unpacked.
    for (PendingArea& a : mPending)
        a = PendingArea();
    mTileValid = false;
    mPlacedThisPass = false;
    mPlacedForStroke = false;
}

void GLBrushRenderer::AddChangedBox(int x0, int y0, int x1, int y1)
{
    if (x0 > x1 || y0 > y1)
        return;
    mPlacedThisPass = false;
    mReadBackBox.Add(BoundingBox<int>(x0, y0, x1, y1));
    mRenderBox.Add(BoundingBox<int>(x0, y0, x1, y1));
}

bool GLBrushRenderer::PlaceTile(Coord2d<int> centre, bool restart)
{
    ProcessPaintFramebufferOnCpu();
    // A new stroke starts from the CPU's state: what the render-only path still holds is older.
    if (restart)
        for (PendingArea& a : mPending)
            a = PendingArea();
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
    mFreshBox = BoundingBox<int>();
    mStartBox = BoundingBox<int>();
    mMarginDeferred = true;
    mTileValid = !mTileBox.IsEmpty();
    if (!mTileValid)
        return false;
    // The tile-local render box means other cells now; the CPU's arrays hold what it covered.
    mRenderBox = BoundingBox<int>();
    return true;
}

void GLBrushRenderer::PaintTexturesSendToGpu(Coord2d<int> centre, bool restart)
{
    if (!PlaceTile(centre, restart))
        return;
    ScopedGLContext guard(mpContext, mpSurface);
    GL_TIMER_SECTION("PaintTexturesSendToGpu");
    {
        GL_TIMER_SECTION("PaintTexturesSendToGpu_glFinish");
        glFinish();
    }
    mFreshBox = BoundingBox<int>(0, 0, mTileBox.x1 - mTileBox.x0, mTileBox.y1 - mTileBox.y0);
    UploadLocalBox(mFreshBox);
}

void GLBrushRenderer::StartStroke(Coord2d<int> centre, const BoundingBox<int>& firstDab)
{
    if (!PlaceTile(centre, true))
        return;
    mPlacedThisPass = mPlacedForStroke = true;
    // The passes look at two cells around the ones they write.
    if (firstDab.IsEmpty())
        return;
    const BoundingBox<int> wanted =
        BoundingBox<int>(firstDab.x0 - 2, firstDab.y0 - 2, firstDab.x1 + 2, firstDab.y1 + 2)
            .Intersected(mpEngine->GetFullBox())
            .Intersected(mTileBox);
    if (!wanted.IsEmpty())
        mStartBox = BoundingBox<int>(wanted.x0 - mTileBox.x0, wanted.y0 - mTileBox.y0,
                                     wanted.x1 - mTileBox.x0, wanted.y1 - mTileBox.y0);
}

void GLBrushRenderer::UploadStrokeStart()
{
    if (mStartBox.IsEmpty())
        return;
    const BoundingBox<int> box = mStartBox;
    mStartBox = BoundingBox<int>();
    if (mTileValid)
        Freshen(box);
}

void GLBrushRenderer::EnsureTileCovers(Coord2d<int> centre, const BoundingBox<int>& reach, bool restart)
{
    UploadStrokeStart();
    const BoundingBox<int> inside = reach.Intersected(mpEngine->GetFullBox());
    const bool covered = mTileValid && !inside.IsEmpty() && inside.x0 >= mTileBox.x0 &&
                         inside.y0 >= mTileBox.y0 && inside.x1 <= mTileBox.x1 && inside.y1 <= mTileBox.y1;
    const bool placedForStroke = mPlacedForStroke;
    if (restart)
        mPlacedForStroke = false;
    if (covered && restart && (mPlacedThisPass || placedForStroke)) {
        // Placed from the CPU's arrays in this pass with nothing painted since: the stroke starts from
        // them already. What the render-only path still holds is older, as at any restart.
        for (PendingArea& a : mPending)
            a = PendingArea();
    } else if (!covered || restart) {
        if (!restart && mTileValid)
            ProcessPaintFramebufferOnCpu_RenderOnly(true);
        if (!PlaceTile(centre, restart))
            return;
        mPlacedThisPass = true;
    }
    // Two cells more for the passes that look at the neighbours of the cells they write.
    const BoundingBox<int> wanted =
        BoundingBox<int>(inside.x0 - 2, inside.y0 - 2, inside.x1 + 2, inside.y1 + 2).Intersected(mTileBox);
    if (!wanted.IsEmpty())
        Freshen(BoundingBox<int>(wanted.x0 - mTileBox.x0, wanted.y0 - mTileBox.y0, wanted.x1 - mTileBox.x0,
                                 wanted.y1 - mTileBox.y0));
}

void GLBrushRenderer::Freshen(const BoundingBox<int>& lb)
{
    const BoundingBox<int> f = mFreshBox;
    if (!f.IsEmpty() && lb.x0 >= f.x0 && lb.y0 >= f.y0 && lb.x1 <= f.x1 && lb.y1 <= f.y1)
        return;
    // A texture the queued passes still use makes the driver wait for them before it takes new texels:
    // growing by a margin keeps those waits to one in many dabs (from the pass after the first upload).
    const int m = mMarginDeferred ? 0 : kFreshMargin;
    BoundingBox<int> u =
        BoundingBox<int>(lb.x0 - m, lb.y0 - m, lb.x1 + m, lb.y1 + m)
            .Intersected(BoundingBox<int>(0, 0, mTileBox.x1 - mTileBox.x0, mTileBox.y1 - mTileBox.y0));
    u.Add(f);
    ScopedGLContext guard(mpContext, mpSurface);
    GL_TIMER_SECTION("PaintTexturesSendToGpu");
    if (f.IsEmpty()) {
        // The queued passes (the dab's look at a stroke start) start now and run while the cells are
        // packed; the driver orders the uploads after any pass that reads these textures.
        glFlush();
        UploadLocalBox(u);
    } else {
        // What the union adds around the fresh box: full-width bands above and below, and the two
        // sides beside it.
        const BoundingBox<int> parts[] = {
            BoundingBox<int>(u.x0, u.y0, u.x1, f.y0 - 1), BoundingBox<int>(u.x0, f.y1 + 1, u.x1, u.y1),
            BoundingBox<int>(u.x0, f.y0, f.x0 - 1, f.y1), BoundingBox<int>(f.x1 + 1, f.y0, u.x1, f.y1)};
        for (const BoundingBox<int>& part : parts)
            if (!part.IsEmpty())
                UploadLocalBox(part);
    }
    mFreshBox = u;
}

void GLBrushRenderer::UploadGridBox(BoundingBox<int> box)
{
    if (!mTileValid)
        return;
    // Cells not uploaded yet are taken from the arrays when a dab first reaches them.
    BoundingBox<int> local(box.x0 - mTileBox.x0, box.y0 - mTileBox.y0, box.x1 - mTileBox.x0,
                           box.y1 - mTileBox.y0);
    local = local.Intersected(mFreshBox);
    if (local.IsEmpty())
        return;
    ScopedGLContext guard(mpContext, mpSurface);
    UploadLocalBox(local);
}

namespace {

// One channel of a row of cells into the interleaved scratch row: the per-cell work is a strided copy,
// the layer's kind decided once per row (packing the whole tile is most of an upload's time).
void pack_float_channel(float* out, int n, const EngineFloatLayer& layer, std::int64_t first, int w)
{
    if (!layer) {
        for (int i = 0; i < w; ++i)
            out[std::int64_t(i) * n] = 0.0f;
        return;
    }
    const float* in = layer.p + first * layer.stride;
    const int stride = layer.stride;
    for (int i = 0; i < w; ++i)
        out[std::int64_t(i) * n] = in[std::int64_t(i) * stride];
}

void pack_byte_channel(std::uint8_t* out, int n, const EngineByteLayer& layer, std::int64_t first, int w,
                       int absent, int add)
{
    if (!layer) {
        for (int i = 0; i < w; ++i)
            out[std::int64_t(i) * n] = std::uint8_t(absent + add);
        return;
    }
    if (layer.type == FluidEngine_CellType::UInt8 || layer.type == FluidEngine_CellType::Int8) {
        const auto* in = static_cast<const std::uint8_t*>(layer.p) + first;
        for (int i = 0; i < w; ++i)
            out[std::int64_t(i) * n] = std::uint8_t(in[i] + add);
        return;
    }
    for (int i = 0; i < w; ++i)
        out[std::int64_t(i) * n] = std::uint8_t(layer.GetInt(first + i) + add);
}

} // namespace

void GLBrushRenderer::UploadLocalBox(const BoundingBox<int>& lb)
{
    const int w = lb.x1 - lb.x0 + 1, h = lb.y1 - lb.y0 + 1;
    const int W = mpEngine->mGridWidth;
    auto first_cell = [&](int j) { return std::int64_t(mTileBox.y0 + lb.y0 + j) * W + mTileBox.x0 + lb.x0; };
    auto* bytes = reinterpret_cast<std::uint8_t*>(mScratch.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int m = 0; m < kMapCount; ++m) {
        const MapLayers layers = map_layers(mpEngine, m);
        const int n = kFormats[m].channels;
        for (int j = 0; j < h; ++j) {
            const std::int64_t first = first_cell(j);
            const std::int64_t row = std::int64_t(j) * w * n;
            for (int ch = 0; ch < n; ++ch) {
                if (kFormats[m].type == GL_FLOAT)
                    pack_float_channel(mScratch.data() + row + ch, n, layers.f[ch], first, w);
                else
                    pack_byte_channel(bytes + row + ch, n, layers.b[ch], first, w, 0, 0);
            }
        }
        for (int i = 0; i < 2; ++i) {
            glBindTexture(GL_TEXTURE_2D, mMaps[m][i]);
            glTexSubImage2D(GL_TEXTURE_2D, 0, lb.x0, lb.y0, w, h, kFormats[m].format, kFormats[m].type,
                            mScratch.data());
        }
    }
    const EngineByteLayer stencils = engine_byte_layer(mpEngine, L::Stencils, 0);
    for (int j = 0; j < h; ++j)
        pack_byte_channel(bytes + std::int64_t(j) * w, 1, stencils, first_cell(j), w, 255, 0);
    glBindTexture(GL_TEXTURE_2D, mStencil);
    glTexSubImage2D(GL_TEXTURE_2D, 0, lb.x0, lb.y0, w, h, GL_RED, GL_UNSIGNED_BYTE, mScratch.data());
    const EngineByteLayer paper = engine_byte_layer(mpEngine, L::Paper, 0);
    for (int j = 0; j < h; ++j)
        pack_byte_channel(bytes + std::int64_t(j) * w, 1, paper, first_cell(j), w, 0, 128);
    glBindTexture(GL_TEXTURE_2D, mPaper);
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
    {
        GL_TIMER_SECTION("ProcessPaintFramebufferOnCpu_glFinish");
        glFinish();
    }
    const int lx = grid.x0 - mTileBox.x0, ly = grid.y0 - mTileBox.y0;
    const int w = grid.x1 - grid.x0 + 1, h = grid.y1 - grid.y0 + 1;
    const int W = mpEngine->mGridWidth;
    const bool probes = Dbg::Instance().engine_statistics;
    CpuProbe readPixels(mStatistics, "timer_readpixels");
    QElapsedTimer packing;
    qint64 packingNs = 0;
    glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffers[mCurrent].GetId());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (int m = 0; m < kMapCount; ++m) {
        glReadBuffer(GL_COLOR_ATTACHMENT0 + m);
        {
            CpuProbe read(mStatistics, kReadPixelsProbes[m]);
            glReadPixels(lx, ly, w, h, kFormats[m].format, kFormats[m].type, mScratch.data());
        }
        if (probes)
            packing.start();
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
        if (probes)
            packingNs += packing.nsecsElapsed();
    }
    if (probes)
        mStatistics.minmax[QStringLiteral("timer_DataPacking")].Add(float(double(packingNs) * 1e-6));
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glBindFramebuffer(GL_FRAMEBUFFER, mpContext->defaultFramebufferObject());
    mpEngine->AddChangedBox(grid.x0, grid.y0, grid.x1, grid.y1);
    ++mReadBackCount;
}

void GLBrushRenderer::MirrorToPrevious(const BoundingBox<int>& b)
{
    if (b.IsEmpty())
        return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, mFramebuffers[mCurrent].GetId());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, mFramebuffers[mPrevious].GetId());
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

// ---------------------------------------------------------------------------------------------------
// Render-only read-back

void GLBrushRenderer::DrawRenderBlend(int slot, const BoundingBox<int>& rect)
{
    auto* legacy = gl_legacy_functions();
    glBindFramebuffer(GL_FRAMEBUFFER, mRenderFramebuffers[slot].GetId());
    {
        GL_TIMER_SECTION("shader");
        legacy->glPushAttrib(GL_ENABLE_BIT | GL_VIEWPORT_BIT);
        gl_set_ortho(kTile, kTile);
        legacy->glMatrixMode(GL_MODELVIEW);
        legacy->glPushMatrix();
        legacy->glLoadIdentity();
        ShaderBrushRenderBlend& prog = *mpRenderBlend;
        prog.bind();
        const FluidParams* params = mpEngine->mpParams;
        const bool showWater = params && params->showWater;
        glUniform1i(prog.Location(1), showWater ? 1 : 0);
        glUniform2f(prog.Location(2), float(kTile), float(kTile));
        if (params)
            glUniform3f(prog.Location(0), float(params->flowColor.r), float(params->flowColor.g),
                        float(params->flowColor.b));
        const int cur = mCurrent;
        bind_texture_uniform_2d(this, prog.Location(4), 1, mMaps[Dens][cur]);
        bind_texture_uniform_2d(this, prog.Location(6), 2, mMaps[Mid][cur]);
        bind_texture_uniform_2d(this, prog.Location(7), 3, mMaps[VelocityMass][cur]);
        bind_texture_uniform_2d(this, prog.Location(3), 4, mMaps[ChangeFlow][cur]);
        bind_texture_uniform_2d(this, prog.Location(5), 5, mMaps[Structure][cur]);
        bind_texture_uniform_1d(this, prog.Location(8), 7, mOpacityTable1d);
        glActiveTexture(GL_TEXTURE0);
        glDisable(GL_BLEND);
        glDrawBuffers(GLsizei(prog.GetDrawBuffers().size()), prog.GetDrawBuffers().data());
        gl_draw_rect(rect);
        legacy->glPopMatrix();
        legacy->glPopAttrib();
        for (int unit : {7, 5, 4, 3, 2, 1}) {
            glActiveTexture(GLenum(GL_TEXTURE0 + unit));
            glBindTexture(unit == 7 ? GLenum(GL_TEXTURE_1D) : GLenum(GL_TEXTURE_2D), 0);
        }
        glActiveTexture(GL_TEXTURE0);
        prog.release();
    }
}

void GLBrushRenderer::DeleteFences()
{
    if (mColourFence)
        glDeleteSync(mColourFence);
    if (mHeightFence)
        glDeleteSync(mHeightFence);
    mColourFence = nullptr;
    mHeightFence = nullptr;
}

void GLBrushRenderer::DropRenderOnlyTransfers()
{
    if (mColourFence || mHeightFence) {
        ScopedGLContext guard(mpContext, mpSurface);
        DeleteFences();
    }
    for (PendingArea& a : mPending)
        a = PendingArea();
    mRenderBox = BoundingBox<int>();
}

void GLBrushRenderer::ProcessPaintFramebufferOnCpu_RenderOnly(bool force)
{
    if (mRenderBox.IsEmpty())
        return;
    ScopedGLContext guard(mpContext, mpSurface);
    // A transfer of the previous call is finished unless its fence says otherwise; a failed wait counts
    // as finished, so a broken fence cannot stop the display.
    auto status = [this](GLsync fence) {
        return fence ? glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, 0) : GLenum(GL_ALREADY_SIGNALED);
    };
    const GLenum colourStatus = status(mColourFence);
    const GLenum heightStatus = status(mHeightFence);
    if (!force && (colourStatus == GL_TIMEOUT_EXPIRED || heightStatus == GL_TIMEOUT_EXPIRED))
        return;
    const bool colourPresent = mColourFence != nullptr;
    const bool heightPresent = mHeightFence != nullptr;
    DeleteFences();

    const BoundingBox<int> canvasBox = mpEngine->mCanvasBox;
    BoundingBox<int> grid(mRenderBox.x0 + mTileBox.x0, mRenderBox.y0 + mTileBox.y0,
                          mRenderBox.x1 + mTileBox.x0, mRenderBox.y1 + mTileBox.y0);
    mRenderBox = BoundingBox<int>();
    grid = grid.Intersected(canvasBox).Intersected(mTileBox);
    if (grid.IsEmpty() || !mTileValid)
        return;

    GL_TIMER_SECTION("ProcessPaintFramebufferOnCpu_RenderOnly");
    mWriteSlot = (mWriteSlot + 1) % 2;
    mReadSlot = (mReadSlot + 1) % 2;
    PendingArea& write = mPending[mWriteSlot];
    write.grid = grid;
    write.tile = BoundingBox<int>(grid.x0 - mTileBox.x0, grid.y0 - mTileBox.y0, grid.x1 - mTileBox.x0,
                                  grid.y1 - mTileBox.y0);
    write.canvas = BoundingBox<int>(grid.x0 - canvasBox.x0, grid.y0 - canvasBox.y0, grid.x1 - canvasBox.x0,
                                    grid.y1 - canvasBox.y0);
    const PendingArea read = mPending[mReadSlot];

    DrawRenderBlend(mWriteSlot, write.tile);
    {
        GL_TIMER_SECTION("transfer");
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        const BoundingBox<int>& t = write.tile;
        const int w = t.x1 - t.x0 + 1, h = t.y1 - t.y0 + 1;
        // Pointer to the read slot's mapped transfer, or null; the mapping waits when force skipped the
        // poll of an unfinished one.
        auto map = [&](GLuint buffer, bool present) -> const void* {
            glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
            if (!present || read.tile.IsEmpty())
                return nullptr;
            GL_TIMER_SECTION("mapBuffer");
            const GLsizeiptr bytes =
                GLsizeiptr(read.tile.x1 - read.tile.x0 + 1) * (read.tile.y1 - read.tile.y0 + 1) * 4;
            return glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, bytes, GL_MAP_READ_BIT);
        };
        {
            GL_TIMER_SECTION("rgba");
            glReadBuffer(GL_COLOR_ATTACHMENT0);
            glBindBuffer(GL_PIXEL_PACK_BUFFER, mColourPixels[mWriteSlot]);
            {
                GL_TIMER_SECTION("glReadPixels");
                glReadPixels(t.x0, t.y0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
            }
            mColourFence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
            if (const void* data = map(mColourPixels[mReadSlot], colourPresent)) {
                UnpackColours(read, static_cast<const std::uint8_t*>(data));
                glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
            }
            glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        }
        {
            GL_TIMER_SECTION("heightmap");
            glReadBuffer(GL_COLOR_ATTACHMENT1);
            glBindBuffer(GL_PIXEL_PACK_BUFFER, mHeightPixels[mWriteSlot]);
            {
                GL_TIMER_SECTION("glReadPixels");
                glReadPixels(t.x0, t.y0, w, h, GL_RED, GL_FLOAT, nullptr);
            }
            mHeightFence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
            if (const void* data = map(mHeightPixels[mReadSlot], heightPresent)) {
                UnpackHeights(read, static_cast<const float*>(data));
                glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
            } else if (heightPresent && !read.tile.IsEmpty()) {
                DBG_WARNING(
                    "structure: no buffer loaded area:" << std::int64_t(read.tile.x1 - read.tile.x0 + 1) *
                                                               (read.tile.y1 - read.tile.y0 + 1));
            }
            glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        }
        glReadBuffer(GL_COLOR_ATTACHMENT0);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, mpContext->defaultFramebufferObject());
    ++mReadBackCount;
    mRenderBox = BoundingBox<int>();
}

void GLBrushRenderer::UnpackColours(const PendingArea& area, const std::uint8_t* data)
{
    Image* image = mpEngine->GetTargetImage();
    if (!image || !image->GetPixels())
        return;
    const int cw = mpEngine->mWidth, ch = mpEngine->mHeight;
    const BoundingBox<int> box(std::max(area.canvas.x0, 0), std::max(area.canvas.y0, 0),
                               std::min(area.canvas.x1, cw - 1), std::min(area.canvas.y1, ch - 1));
    const int w = area.tile.x1 - area.tile.x0 + 1, h = area.tile.y1 - area.tile.y0 + 1;
    const int iw = image->GetWidth(), ih = image->GetHeight();
    unsigned char* pixels = image->GetPixels();
    for (int r = 0; r < h; ++r) {
        const int y = box.y0 + r;
        // A row is copied whole or not at all: an image smaller than the canvas takes no part of it.
        if (box.x0 < 0 || box.x0 + w > iw || y < 0 || y >= ih) {
            std::ostringstream text;
            text << "ASSERT FAILED! topleft_canvas:[" << box.x0 << ", " << box.y0 << "] y:" << r
                 << " img_width:" << iw << " img_height:" << ih << " bbox_canvas:" << box
                 << " bbox_local2:" << area.tile;
            DBG_WARNING(text.str());
            continue;
        }
        std::memcpy(pixels + (std::int64_t(y) * iw + box.x0) * 4, data + std::int64_t(r) * w * 4,
                    std::size_t(w) * 4);
    }
    image->NotifyChanged(box);
}

void GLBrushRenderer::UnpackHeights(const PendingArea& area, const float* data)
{
    float* structure = mpEngine->GetTargetStructure();
    if (!structure)
        return;
    const BoundingBox<int> canvasBox = mpEngine->mCanvasBox;
    const int cw = mpEngine->mWidth;
    const int w = area.grid.x1 - area.grid.x0 + 1, h = area.grid.y1 - area.grid.y0 + 1;
    for (int r = 0; r < h; ++r)
        std::memcpy(structure + std::int64_t(area.grid.y0 + r - canvasBox.y0) * cw +
                        (area.grid.x0 - canvasBox.x0),
                    data + std::int64_t(r) * w, std::size_t(w) * sizeof(float));
}
