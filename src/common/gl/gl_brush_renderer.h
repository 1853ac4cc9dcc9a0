#pragma once

#include "core/dbg.h"
#include "gl/gl_framebuffer.h"

#include "core/bounding_box.h"
#include "core/coord2d.h"

#include <QOpenGLExtraFunctions>

#include <cstdint>
#include <memory>
#include <vector>

class FluidEngine;
template <class S> class Shader;
template <class P> class Singleton;
namespace detail {
struct Shader_BrushRenderBlend_Params;
}
class QOpenGLContext;
class QSurface;

// The GPU side of the watercolour simulation for the OpenGL engines: a window of 1024 x 1024 grid
// cells of every paint map (the tile) in ping-pong texture pairs, uploaded from the engine's CPU
// arrays, painted by the OpenGL paint engines and read back where they painted. The engine's CPU step
// stays the simulation; after each step the renderer takes over what the step changed inside the tile.
// All calls run in the thread that owns the context; every GL entry makes the context current itself
// (ScopedGLContext), once per painter pass while the painter holds it (GLPassHold).
class GLBrushRenderer : protected QOpenGLExtraFunctions {
public:
    static constexpr int kTile = 1024;
    // Cells beyond a dab's reach uploaded with it when a stroke leaves the uploaded part of the tile.
    static constexpr int kFreshMargin = 64;
    // Attachments of a paint framebuffer.
    enum Map { Dens = 0, Mid = 1, VelocityMass = 2, ChangeFlow = 3, Structure = 4, kMapCount = 5 };

    // The context must be current on the surface. Throws GLException when a framebuffer is not
    // complete.
    GLBrushRenderer(QOpenGLContext* context, QSurface* surface, FluidEngine* engine);
    virtual ~GLBrushRenderer();
    GLBrushRenderer(const GLBrushRenderer&) = delete;
    GLBrushRenderer& operator=(const GLBrushRenderer&) = delete;

    // Places the tile around a grid cell (inside the engine's full box) and uploads every map of it
    // into both textures of each pair. Reads back what was painted first, so nothing is lost.
    void PaintTexturesSendToGpu(Coord2d<int> centre, bool restart);
    // Places the tile around centre unless every cell of reach inside the engine's full box is in it
    // already (or restart asks for a new upload from the CPU's arrays); the old tile's painted area is
    // first shown (render-only, forced) and read back. Only the cells of reach are uploaded from the
    // CPU's arrays, and later reaches upload only what they add: a whole tile costs tens of milliseconds
    // on a software driver, too much for the first dab of a stroke.
    void EnsureTileCovers(Coord2d<int> centre, const BoundingBox<int>& reach, bool restart);
    // A stroke starts around centre: the tile is placed there (what was painted is read back first)
    // and the cells of the grid box the first dab should cover (and those the passes look at around
    // them) are taken from the CPU's arrays, which other tools, undo and loads may have changed since
    // the last stroke, by UploadStrokeStart. The stroke's first line and dab upload what else they
    // reach.
    void StartStroke(Coord2d<int> centre, const BoundingBox<int>& firstDab);
    // Uploads the cells the stroke start left to upload, if any. The first dab's GL work calls it
    // before it queues any pass: llvmpipe finishes every queued pass before it writes a texture that
    // earlier passes read, and the stroke start's own pass would pay for one more context switch.
    void UploadStrokeStart();
    // Tile-local cells the stroke start has yet to upload.
    BoundingBox<int> StrokeStartBox() const { return mStartBox; }
    // A painting pass has ended: from now on the CPU's arrays may change (other tools, steps, undo),
    // so the next restart uploads again even if nothing was painted.
    void PassEnded()
    {
        mPlacedThisPass = false;
        if (!mFreshBox.IsEmpty())
            mMarginDeferred = false;
    }
    // Copies the area painted since the last read-back from the GPU into the engine's arrays and adds
    // it to the engine's changed box.
    void ProcessPaintFramebufferOnCpu();
    // Keeps the current fluid layer's image and structure map up to date while a stroke is painted on
    // the GPU, without reading the simulation maps: renders the area painted since the last call with
    // the RenderBlend program and starts its transfer into pixel buffers, then unpacks the transfer the
    // previous call started, so the layer lags one call behind. Without force the call is skipped while
    // the GPU has not finished that transfer; the painted area then waits for the next call.
    void ProcessPaintFramebufferOnCpu_RenderOnly(bool force);
    // The engine's own step has rendered everything painted from its arrays: a transfer still pending
    // would put older pixels back. Drops it and what waits to be rendered.
    void DropRenderOnlyTransfers();
    // Uploads the cells of a grid box inside the tile again, from the engine's arrays (what a CPU
    // step changed); the box already read back is not affected.
    void UploadGridBox(BoundingBox<int> box);
    // The engine's arrays changed outside the renderer's knowledge: the next dab uploads anew.
    void InvalidateTile()
    {
        mTileValid = false;
        mFreshBox = BoundingBox<int>();
        mStartBox = BoundingBox<int>();
        mPlacedThisPass = false;
        mPlacedForStroke = false;
    }
    bool IsTileValid() const { return mTileValid; }
    // A tile at the grid's corner for draws whose results are not wanted (a warm-up's): nothing is
    // uploaded or read back, and DiscardPaint ends it.
    void PlaceScratchTile()
    {
        mTileBox = BoundingBox<int>(0, 0, kTile - 1, kTile - 1);
        mFreshBox = BoundingBox<int>();
        mStartBox = BoundingBox<int>();
        mTileValid = true;
    }
    // What was painted into the tile since the last read-back is not wanted (a warm-up's draws): it is
    // neither read back nor shown, and the next dab places and uploads the tile anew.
    void DiscardPaint()
    {
        mReadBackBox = BoundingBox<int>();
        mRenderBox = BoundingBox<int>();
        InvalidateTile();
    }
    // A new grid size: the tile and the pending boxes no longer describe the engine.
    void RefreshGridSize();
    void SwapPaintBuffers() { std::swap(mCurrent, mPrevious); }
    // Tile-local box of cells just painted on the GPU.
    void AddChangedBox(int x0, int y0, int x1, int y1);

    QOpenGLContext* Context() const { return mpContext; }
    QSurface* Surface() const { return mpSurface; }
    FluidEngine* Engine() const { return mpEngine; }
    BoundingBox<int> TileBox() const { return mTileBox; }
    BoundingBox<int> ReadBackBox() const { return mReadBackBox; }
    BoundingBox<int> RenderBox() const { return mRenderBox; }
    // Tile-local cells uploaded from the CPU's arrays since the tile was placed.
    BoundingBox<int> FreshBox() const { return mFreshBox; }
    int ReadBackCount() const { return mReadBackCount; }
    int CurrentIndex() const { return mCurrent; }
    int PreviousIndex() const { return mPrevious; }
    GLuint MapTexture(Map map, int index) const { return mMaps[map][index]; }
    GLuint PaintFramebuffer(int index) const { return mFramebuffers[index].GetId(); }
    GLuint StencilTexture() const { return mStencil; }
    // The engine's Paper byte of each tile cell as (byte + 128) mod 256.
    GLuint PaperTexture() const { return mPaper; }
    GLuint OpacityTableTexture() const { return mOpacityTable; }
    // Copies a tile-local box of every map from the current textures into the previous ones, so that
    // the next pass finds the same state in both outside what it draws.
    void MirrorToPrevious(const BoundingBox<int>& localBox);

private:
    void UploadLocalBox(const BoundingBox<int>& localBox);
    // The RenderBlend program over a tile-local rectangle into render framebuffer slot.
    void DrawRenderBlend(int slot, const BoundingBox<int>& rect);
    // Reads back what was painted and places the tile around centre; uploads nothing. False when the
    // grid has no interior cell.
    bool PlaceTile(Coord2d<int> centre, bool restart);
    // Uploads the cells of the tile-local box not uploaded yet since the tile was placed.
    void Freshen(const BoundingBox<int>& localBox);
    // Of the render-only path: a transfer slot's area in tile, canvas and grid coordinates.
    struct PendingArea {
        BoundingBox<int> tile, canvas, grid;
    };
    void DeleteFences();
    void UnpackColours(const PendingArea& area, const std::uint8_t* data);
    void UnpackHeights(const PendingArea& area, const float* data);

    QOpenGLContext* mpContext;
    QSurface* mpSurface;
    FluidEngine* mpEngine;
    GLuint mMaps[kMapCount][2] = {};
    GLFramebuffer mFramebuffers[2];
    GLuint mStencil = 0;
    GLuint mPaper = 0;
    GLuint mOpacityTable = 0;
    GLuint mOpacityTable1d = 0;
    GLuint mRenderColour[2] = {};
    GLuint mRenderHeight[2] = {};
    GLFramebuffer mRenderFramebuffers[2];
    GLuint mColourPixels[2] = {};
    GLuint mHeightPixels[2] = {};
    GLsync mColourFence = nullptr;
    GLsync mHeightFence = nullptr;
    PendingArea mPending[2];
    int mWriteSlot = 1;
    int mReadSlot = 0;
    std::unique_ptr<Shader<Singleton<detail::Shader_BrushRenderBlend_Params>>> mpRenderBlend;
    int mCurrent = 0;
    int mPrevious = 1;
    int mReadBackCount = 0;
    int mGridWidth = 0;
    int mGridHeight = 0;
    bool mTileValid = false;
    // The tile was placed in this painting pass and nothing was painted into it since: what it took
    // from the CPU's arrays is still theirs, so a stroke start in the same pass (the brush line places
    // the tile before the first dab) needs no second upload.
    bool mPlacedThisPass = false;
    // The tile was placed at the start of the stroke whose first dab has not been drawn yet: the
    // passes in between (the brush line gathers over several) change the CPU's arrays only by steps,
    // whose changes reach the uploaded cells, so the first dab's restart needs no new upload either.
    bool mPlacedForStroke = false;
    // Until the pass that first uploads into a placed tile ends, uploads take no margin: no pass queued
    // before them reads the textures, and the first dab should not pack cells it does not reach. The
    // next pass's uploads, which queued passes may wait on, add it.
    bool mMarginDeferred = true;
    BoundingBox<int> mTileBox;
    BoundingBox<int> mFreshBox;
    BoundingBox<int> mStartBox;
    BoundingBox<int> mReadBackBox;
    BoundingBox<int> mRenderBox;
    std::vector<float> mScratch;
    // CPU probes of the read-back ("timer_..." in milliseconds), filled while engine statistics are on
    // and written as the "Statistics:" line when the renderer goes.
    Statistics mStatistics;
};

// Draws the quad covering the pixel box (inclusive) of a viewport of the given size with the bound
// program (a fixed-function quad; the programs place their texels by gl_FragCoord).
void gl_engine_draw_box(const BoundingBox<int>& box, int viewWidth, int viewHeight);
