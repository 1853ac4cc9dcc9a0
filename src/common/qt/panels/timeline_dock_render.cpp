// The frame loop: the timeline dock renders the animation frame by frame, driven by the painter's repaint
// reports, into the frame cache (a preview) or through the final render's frame sink.
#include "qt/panels/timeline_dock.h"

#include "core/memory_status.h"
#include "core/settings.h"
#include "core/user_messages.h"
#include "model/animation/animation_manager.h"
#include "model/image/image_qt_conversions.h"
#include "model/layers/canvas.h"
#include "model/painter_interface.h"
#include "painter/keyframe_field_editor.h"
#include "qt/canvas/corona_field_editor.h"
#include "qt/panels/timeline_widget.h"

#include <QPixmap>
#include <QPushButton>

#include <algorithm>
#include <limits>
#include <mutex>

namespace {

AnimationManager& render_store()
{
    return AnimationManager::Instance();
}

} // namespace

void TimelineDock::SetControlsDisabled(bool disabled)
{
    for (QWidget* w :
         std::initializer_list<QWidget*>{mpTimeline, mpAddKeyframe, mpNext, mpPrev, mpNextKf, mpPrevKf,
                                         mpRemoveKeyframe, mpStartPos, mpEndPos, mpOpenSettings})
        w->setDisabled(disabled);
    const bool blocked = mpPlay->blockSignals(true);
    mpPlay->setChecked(disabled);
    mpPlay->setDisabled(disabled);
    mpPlay->blockSignals(blocked);
}

void TimelineDock::StartRender(bool render)
{
    AnimationManager& store = render_store();
    if (render == store.renderMode)
        return;
    AnimatedFieldSource* source = mpEditor ? mpEditor->GetSource() : nullptr;
    // Without fields, without keys in the range, or a final render nobody has set up: nothing starts.
    if (!source || (render && store.finalRender && !mFinalFrameSink)) {
        if (store.finalRender)
            emit FinalRenderFinished();
        return;
    }
    // The preview renders the current corona layer's fields: on any other kind of layer it does not
    // start, and says why instead of counting frames it never rendered.
    if (render && !store.finalRender && !source->HoldsKeys(false)) {
        emit StatusMessage(tr("The animation preview renders corona layers only."), 6000);
        return;
    }
    if (render && !store.HasKeyframesInRange()) {
        store.renderMode = false;
        if (store.finalRender)
            emit FinalRenderFinished();
        else
            emit StatusMessage(
                tr("Nothing was rendered: the artwork has no animated fields or no keyframe in "
                   "the range."),
                6000);
        return;
    }
    store.renderMode = render;
    emit RenderModeChanged(render);
    SetControlsDisabled(render);
    if (render && mpPlay->isChecked())
        mpPlay->setChecked(false);
    mpEditor->SetEditEnabled(!render);
    if (!render) {
        if (store.finalRender) {
            emit FinalRenderFinished();
            return;
        }
        ReturnToUserFrame();
        if (mPreviewDone >= mPreviewToDo) {
            emit StatusMessage(tr("The animation preview is rendered: %1 of %1 frames.").arg(mPreviewDone),
                               6000);
        } else {
            emit StatusMessage(
                tr("The animation preview was stopped after %1 of %2 frames; the frames done are "
                   "kept.")
                    .arg(mPreviewDone)
                    .arg(mPreviewToDo),
                6000);
        }
        return;
    }
    if (!store.finalRender) {
        // A long preview looks like a hang without a count: the frames it will render (the range's
        // frames not cached yet) and those it has rendered go to the status line.
        const int from = std::max(store.currentFrame, store.GetNearestAnimatedFrame());
        const int last = store.GetLastKeyframeFrame();
        int cached = 0;
        for (int f : store.frameCache.Frames())
            cached += f >= from && f <= last ? 1 : 0;
        mPreviewToDo = std::max(0, last - from + 1 - cached);
        mPreviewDone = 0;
        TellPreviewProgress();
    }
    // Fields moved on the canvas since the last render: the layer renders its frames from the start.
    auto* fields = dynamic_cast<CoronaFieldEditor*>(mpPainter ? mpPainter->GetCoronaFieldEditor() : nullptr);
    if (fields && fields->IsGeometryEdited()) {
        fields->ClearGeometryEdited();
        mpEditor->fieldsChanged = true;
    }
    // Frames count as cached only at the fields' own target, not at a fixed one.
    store.frameCache.SetTargetIterations(source->GetTargetIterations());
    if (store.finalRender) {
        // A new render starts its estimate afresh.
        mFrameTimeSum = 0.0f;
        mMeanFrameTime = 0.0f;
        mSampleCount = 0;
        mRecentFrameTimes.clear();
        mFrameClock.restart();
    }
    const int nearest = store.GetNearestAnimatedFrame();
    if (nearest > store.currentFrame) {
        store.SetCurrentFrame(nearest);
        store.ApplyCurrentFrame();
        source->SetRenderRequest(true);
        return;
    }
    // A preview never renders a frame twice: it starts after the frames already cached.
    if (!store.finalRender && store.IsFrameCached(store.currentFrame)) {
        NextRenderFrame();
        return;
    }
    // A final render moved to its first frame without rendering it: what the layer shows now belongs to the
    // frame the user was at, so the first frame renders afresh from its own values.
    if (store.finalRender) {
        store.ApplyCurrentFrame();
        mpEditor->fieldsChanged = false;
        source->SetRenderRequest(true);
        return;
    }
    const int t = source->GetTargetIterations();
    const int r = source->GetRenderedIterations();
    if (t == r && !mpEditor->fieldsChanged) {
        OnCoronaRepaintFinished(true, false, true);
        return;
    }
    store.ApplyCurrentFrame();
    if (r != 0 && t >= r && !mpEditor->fieldsChanged) {
        source->ContinueRender();
    } else {
        mpEditor->fieldsChanged = false;
        source->SetRenderRequest(true);
    }
}

void TimelineDock::KeepUserFrame()
{
    if (!render_store().renderMode)
        mUserFrame = render_store().currentFrame;
}

void TimelineDock::ReturnToUserFrame()
{
    const int frame = mUserFrame;
    mUserFrame = -1;
    if (frame < 0 || render_store().renderMode)
        return;
    // Shown as a frame the user steps to: from the cache when the render left it there.
    OnFrameChanged(frame);
}

void TimelineDock::OnCoronaRepaintStarted()
{
    AnimationManager& store = render_store();
    AnimatedFieldSource* source = mpEditor ? mpEditor->GetSource() : nullptr;
    if (!mPainterInitialized || !source || !store.renderMode)
        return;
    if (!store.IsFrameCached(store.currentFrame) || store.finalRender) {
        store.InvalidateCurrentFrame();
        return;
    }
    // A preview never renders a frame twice.
    NextRenderFrame();
}

void TimelineDock::NextRenderFrame()
{
    AnimationManager& store = render_store();
    const int last = store.GetLastKeyframeFrame();
    int next = store.currentFrame + 1;
    // A preview passes over the frames already cached.
    while (!store.finalRender && next <= last && store.IsFrameCached(next))
        ++next;
    if (next > last) {
        StartRender(false);
        return;
    }
    store.SetCurrentFrame(next);
    store.ApplyCurrentFrame();
    mpEditor->GetSource()->SetRenderRequest(true);
}

bool TimelineDock::StoreRenderedFrame(int iterations)
{
    AnimationManager& store = render_store();
    Canvas* canvas = mpPainter ? mpPainter->GetCanvas() : nullptr;
    const QImage image = canvas ? copy_canvas_frame(*canvas) : QImage();
    if (image.isNull())
        return false;
    if (store.finalRender)
        return mFinalFrameSink(image, store.currentFrame);
    store.frameCache.SetFrame(store.currentFrame, QPixmap::fromImage(image), iterations);
    return true;
}

void TimelineDock::OnCoronaRepaintFinished(bool complete, bool, bool)
{
    AnimationManager& store = render_store();
    AnimatedFieldSource* source = mpEditor ? mpEditor->GetSource() : nullptr;
    if (!mPainterInitialized || !complete || !source)
        return;
    const int t = source->GetTargetIterations();
    if (source->GetRenderedIterations() != t || !store.renderMode)
        return;

    // Room for one more frame under the budget, in 64 bits.
    std::int64_t frameBytes = store.frameCache.FrameBytes();
    if (frameBytes == 0 && mpPainter && mpPainter->GetCanvas())
        frameBytes =
            std::int64_t(mpPainter->GetCanvas()->GetWidth()) * mpPainter->GetCanvas()->GetHeight() * 4;
    std::uint64_t budget = 0;
    {
        Settings settings;
        settings.beginGroup("animation");
        budget = settings.ValueUInt64("memory", default_memory_budget(get_available_physical_memory()));
        settings.endGroup();
    }
    const QList<int> cached = store.frameCache.Frames();
    if (!store.finalRender) {
        const AnimationBudgetDecision decision =
            animation_budget_decision(std::int64_t(std::min<std::uint64_t>(
                                          budget, std::uint64_t(std::numeric_limits<std::int64_t>::max()))),
                                      frameBytes, cached.size(), cached.isEmpty() ? 0 : cached.first(),
                                      get_available_physical_memory());
        if (decision.too_small) {
            StartRender(false);
            show_error(tr("Not enough memory for animation."));
            return;
        }
        for (int i = 0; i < decision.evict; ++i)
            store.frameCache.EvictOne(store.currentFrame);
    }
    bool stored = false;
    const bool completed = run_guarded([&]() { stored = StoreRenderedFrame(t); },
                                       [&]() { return store.frameCache.EvictOne(store.currentFrame); });
    if (!completed) {
        StartRender(false);
        show_error(tr("Not enough memory for animation."));
        return;
    }
    if (!stored) {
        StartRender(false);
        return;
    }
    if (store.finalRender) {
        TakeFrameTimeSample();
    } else {
        mPreviewDone = std::min(mPreviewDone + 1, mPreviewToDo);
        TellPreviewProgress();
    }
    NextRenderFrame();
}

void TimelineDock::TellPreviewProgress()
{
    emit StatusMessage(tr("Rendering the animation preview: %1 of %2 frames done. Esc stops it.")
                           .arg(mPreviewDone)
                           .arg(mPreviewToDo),
                       0);
}

void TimelineDock::TakeFrameTimeSample()
{
    const float s = float(mFrameClock.isValid() ? mFrameClock.elapsed() : 0);
    const std::size_t k = mRecentFrameTimes.size();
    mRecentFrameTimes.push_back(s);
    if (k < mWindowSize) {
        const float old = mMeanFrameTime * float(mSampleCount);
        ++mSampleCount;
        mFrameTimeSum += s;
        mMeanFrameTime = (old + s) / float(mSampleCount);
    } else {
        mFrameTimeSum = mFrameTimeSum - mRecentFrameTimes.front() + s;
        mMeanFrameTime = mFrameTimeSum / float(mWindowSize);
        mRecentFrameTimes.pop_front();
    }
    mFrameClock.restart();
}
