#pragma once

#include <chrono>

#include "core/dbg.h"
#include "model/brushes/brush.h"
#include "model/corona/sample_point_pool.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class CoronaFields;
class ImageOneFrameFloat;
class LayerCorona;
class LayerManager;
class Palette;

// The tool that renders a corona layer (tool id CORONA). It does not paint along the pointer: while it
// draws, every update moves a cloud of sample points one step through the force of the layer's corona
// fields and counts where they land in its own float frame, which is then coloured onto the layer.
//
// The landings of one pass are summed in a fixed-point buffer (1/4096 per point, integer atomics), so
// the result does not depend on how many threads share the points or in which order they add.
class BrushCorona : public Brush {
public:
    // Fixed-point units of one whole deposit.
    static constexpr std::uint32_t kDepositUnit = 4096;
    static constexpr int kRedrawInterval = 30;
    static constexpr int kWarmUpPasses = 10;
    // Updates that a render asked for by a change of the fields lasts.
    static constexpr int kRequestedRenderUpdates = 40;
    // A layer with blur or glow builds its picture every n-th update of a render (n grows with the
    // layer: one per this many pixels, at most kMaxEffectsInterval) and at its end; the other effects
    // follow every update.
    static constexpr int kCostlyEffectsPixelsPerUpdate = 1500000;
    static constexpr int kMaxEffectsInterval = 8;
    int EffectsInterval(int pixels, bool costly) const;
    void SetCostlyEffectsPixelsPerUpdate(int pixels) { mCostlyEffectsPixels = std::max(1, pixels); }

    BrushCorona(const Mouse* mouse, int width, int height, Palette* palette);
    ~BrushCorona() override;

    void MouseRelease() override;
    // Ends the drawing; a layer picture left behind the render is built.
    void FinishDrawing() override;
    void UpdateParameterTargets() override {}
    void UpdateCursorOutline(float x, float y, const AffineTransformMapper& canvasToView) override;
    void UpdateInternal(const AffineTransformMapper& mapper) override;
    void MousePress(const Mouse& mouse) override;
    bool IsStrokeEnded() const { return !IsDrawing(); }
    // A render asked for that the next update starts.
    bool IsRenderRequested() const { return mRenderRequested.load(); }
    // Drawing a counted run of updates that a render asked for, not a stroke of the user's.
    bool IsRunningRequestedRender() const { return IsDrawing() && mUpdatesLeft > 0; }
    // Updates of that run still to come (0 outside one).
    int GetUpdatesLeft() const { return IsRunningRequestedRender() ? mUpdatesLeft : 0; }

    // The fields to render: a corona layer of the manager, looked up by id at every use (a removed
    // layer renders nothing), or a field set the caller keeps alive. Painter thread.
    // The frame and the points belong to one binding: binding another ends the render of the last one
    // first. A counted render is finished on its own layer while that layer takes changes; any other
    // is ended, and its layer asks for a render again. The new binding starts from an empty frame.
    // The layer of a counted render stays bound, leaving, until ContinueLeaving has finished it over the
    // painter's passes (some forty updates with blur and glow take seconds on a large layer); the new
    // binding is taken then. Binding the leaving layer again takes it back, its render going on.
    void SetCoronaLayer(LayerManager* layers, int layerId);
    // Painter thread: more of the leaving layer's render while now is before the deadline (one update at
    // least), and the new binding once it is done. True while still leaving.
    bool ContinueLeaving(std::chrono::steady_clock::time_point deadline);
    bool IsLeaving() const { return mLeaving; }
    void SetCoronaFields(CoronaFields* fields);
    CoronaFields* GetCoronaFields() const;
    // The bound corona layer, or null (none bound, removed, or a bare field set).
    LayerCorona* GetCoronaLayer() const;
    int GetCoronaLayerId() const { return mLayerId; }

    // Any thread: drawing starts at the next update and lasts `updates` updates (0: until it is
    // finished), with the points and the variation factor as they are.
    void RequestRender(int updates = 0);
    // Painter thread: a picture an undo step put on the bound layer since the last look ends the render
    // running or asked for before it; the next request renders again.
    void FollowRenderDrops();
    // Painter thread: a render of the present fields from the start, lasting `updates` updates. The
    // frame is emptied and the points, the variation and the count of updates start as at a press, so
    // that the picture depends on the fields alone and replaces the one before.
    void RestartRender(int updates);
    // Drawing, or asked to draw, with no end of its own: a stroke held on the canvas or a preview while
    // the user drags.
    bool IsOpenEnded() const;
    void ResetSamplePoints();
    void FillFrameUniform();

    // The pull of the active fields at every pixel of the brush's size: inside a field's length
    // distance a pixel is marked and gets nothing from that field. No render pass reads it.
    struct ForceRecord {
        bool inside = false;
        float forceX = 0.0f;
        float forceY = 0.0f;
    };
    void ComputeForceGrid();
    // Row-major, width x height of the last ComputeForceGrid (empty before).
    const std::vector<ForceRecord>& GetForceGrid() const { return mForceGrid; }

    // The one-cell deposit while the user drags: written by the GUI thread, read by the passes.
    void SetBilinearDeposit(bool on) { mBilinearDeposit.store(on); }
    void SetBilinearDepositAllowed(bool on) { mBilinearDepositAllowed.store(on); }
    bool IsBilinear() const { return mBilinearDeposit.load() && mBilinearDepositAllowed.load(); }

    // Threads of the passes; 0 means the OpenMP default team.
    void SetThreadCount(int threads) { mThreads = threads; }

    // One pass over the sample points with the given (already updated) field set.
    template <bool Tiling, bool Bilinear, bool Deposit> void RenderPass(const CoronaFields& fields);
    // The pass chosen from the frame's tiling flag and the deposit flags.
    void RunPass(const CoronaFields& fields, bool deposit);
    // The passes' times in seconds for the program's run, one entry a variant that ran while engine
    // statistics were on ("timer_corona_pass_tiling_bilinear_deposit" and the like); a copy.
    static Statistics GetPassStatistics();

    // Sizes the frame to width x height (kept when it has that size already).
    void PrepareFrame(int width, int height);
    // The frame's tiling, which the corona archive carries; kept for a frame not made yet. Painter thread.
    bool IsTiling() const;
    void SetTiling(bool on);
    ImageOneFrameFloat* GetFrame() const { return mFrame.get(); }
    SamplePointPool& GetSamples() { return mSamples; }
    float GetVariation() const { return mVariation; }
    void SetVariation(float v) { mVariation = v; }

    // The two rows of variation factors, RANDOM then UNIFORM.
    static const float kVariationTable[2][50];
    // 1 + (table entry - 1) * scale for update n (type and number clamped into the table).
    static float VariationFactor(int type, int number, float scale, int n);

private:
    // Builds the bound layer's picture when a render went ahead of it.
    void FlushEffects();
    // Empties the frame when the bound layer's picture is not built from it: the next render then
    // starts from nothing, not from the landings of a picture the layer no longer shows.
    void ForgetLandingsBehindNoPicture();
    // Ends the render of the binding being left; then the next one's start.
    void LeaveBinding();
    // A counted render on the bound layer, which takes changes: finished over the passes on leaving.
    bool LeavesOverPasses() const;
    void StartFresh();

    SamplePointPool mSamples;
    // Made by the first ComputeForceGrid: a grid nothing reads need not cost memory in every painter.
    std::vector<ForceRecord> mForceGrid;
    std::unique_ptr<ImageOneFrameFloat> mFrame;
    std::vector<std::uint32_t> mAccumulator;
    Palette* mpPalette;
    CoronaFields* mpFields = nullptr;
    LayerManager* mpLayers = nullptr;
    int mLayerId = -1;
    // The binding waiting for the leaving layer's render to end.
    bool mLeaving = false;
    LayerManager* mpNextLayers = nullptr;
    int mNextLayerId = -1;
    float mVariation = 1.0f;
    bool mTiling = false;
    std::atomic<bool> mBilinearDeposit{true};
    std::atomic<bool> mBilinearDepositAllowed{true};
    std::atomic<bool> mRenderRequested{false};
    std::atomic<int> mRequestedUpdates{0};
    int mUpdatesLeft = 0;
    // Renders since the layer picture was last built; the layer waits for its picture.
    int mUpdatesSinceEffects = 0;
    int mCostlyEffectsPixels = kCostlyEffectsPixelsPerUpdate;
    bool mEffectsPending = false;
    int mThreads = 0;
    // The drawing is a render asked for (not a stroke of the user's).
    bool mRequestedRun = false;
    // The bound layer's RenderDrops as last followed.
    int mDropsSeen = 0;
};
