/*
 * Gives access to the parameters of the editor's current fields and drives the rendering of a
 * frame up to a target iteration count. A render request marks the current corona layer and starts
 * a timer; each tick sends a job to the painter thread, which reads the layer's progress, asks for
 * more updates if needed and posts the result back to this object's thread. There the render ends
 * through `finished`, or through `abandoned` when the current layer is no corona layer. The editor
 * is looked up anew on each use, so it may be absent at any time.
 */
#include "qt/canvas/corona_field_source.h"

#include "core/exec_in_thread.h"
#include "model/animation/animation_manager.h"
#include "model/corona/brush_corona.h"
#include "model/corona/corona_fields.h"
#include "model/corona/layer_corona.h"
#include "model/layers/canvas.h"
#include "model/layers/layer_manager.h"
#include "painter/painter.h"
#include "qt/canvas/corona_field_editor.h"

#include <QCoreApplication>

#include <algorithm>

CoronaFieldSource::CoronaFieldSource(PainterQtInterface* painter, std::function<CoronaFieldEditor*()> editor,
                                     QObject* parent)
    : QObject(parent), mPainter(painter), mEditor(std::move(editor))
{
    // Progress is looked at every 20 ms, but only once SetRenderRequest or ContinueRender has
    // started the timer.
    mPoll.setInterval(20);
    connect(&mPoll, &QTimer::timeout, this, [this] { Poll(); });
}

CoronaFieldSource::~CoronaFieldSource()
{
    CloseGate();
}

int CoronaFieldSource::FieldCount() const
{
    CoronaFieldEditor* editor = mEditor ? mEditor() : nullptr;
    CoronaFields* fields = editor ? editor->GetCoronaFields() : nullptr;
    return fields ? fields->ActiveCount() : 0;
}

// Null without a field set or for an index outside the active fields, so callers must test the
// result. The parameter returned is the field's own, not a copy.
Parameter* CoronaFieldSource::GetFieldParameter(int field, AnimatedFieldParameterIds::Enum id) const
{
    CoronaFieldEditor* editor = mEditor ? mEditor() : nullptr;
    CoronaFields* fields = editor ? editor->GetCoronaFields() : nullptr;
    if (!fields || field < 0 || field >= fields->ActiveCount())
        return nullptr;
    const CoronaField* f = fields->FieldAt(field);
    // The ids are the corona field parameters' own.
    return f ? f->GetParameters().Get(CoronaFieldsParameterIds::Enum(int(id))) : nullptr;
}

// A positive count set through SetTargetIterations wins; otherwise the field set's own target
// counts, raised to at least 1. Without fields the answer is 1.
int CoronaFieldSource::GetTargetIterations() const
{
    const int asked = mAsked.load();
    if (asked > 0)
        return asked;
    CoronaFieldEditor* editor = mEditor ? mEditor() : nullptr;
    CoronaFields* fields = editor ? editor->GetCoronaFields() : nullptr;
    if (!fields)
        return 1;
    CoronaFields::FieldSet& set = fields->GetParameters();
    QMutexLocker lock(&set.GetMutex().mutex);
    return std::max(1, set.GetInt(CoronaFieldsParameterIds::TARGET_ITERATIONS)->GetValue());
}

void CoronaFieldSource::SetTargetIterations(int iterations)
{
    // Zero or a negative number drops the override, and the field set's target applies again.
    mAsked = std::max(0, iterations);
}

void CoronaFieldSource::SetRenderRequest(bool request)
{
    // Cleared before the timer stops, so a poll result still on its way back finds it false and is
    // ignored.
    mRendering = request;
    if (!request) {
        // The request the value writes made is withdrawn in their own job (WithdrawRenderRequest).
        mPoll.stop();
        return;
    }
    mRendered = 0;
    // The layer is looked up and marked in the painter thread. The job captures the painter
    // instead of `this`, so it does not depend on this object still existing when it runs.
    if (mPainter)
        mPainter->ExecuteInPainterThread(
            [painter = mPainter] {
                LayerManager* layers = painter->GetLayerManager();
                if (auto* layer = dynamic_cast<LayerCorona*>(layers ? layers->GetCurrentLayer() : nullptr))
                    layer->render_requested = true;
            },
            "CoronaFieldSource::SetRenderRequest");
    mPoll.start();
}

// Works at once in the calling thread, unlike SetRenderRequest, which queues its job. The polling
// state is left alone.
void CoronaFieldSource::WithdrawRenderRequest()
{
    LayerManager* layers = mPainter ? mPainter->GetLayerManager() : nullptr;
    if (auto* layer = dynamic_cast<LayerCorona*>(layers ? layers->GetCurrentLayer() : nullptr))
        layer->render_requested = false;
}

// Resumes polling without marking the layer or resetting mRendered, so the iterations already done
// still count: a layer at 60 of 100 goes on from 60.
void CoronaFieldSource::ContinueRender()
{
    mRendering = true;
    mPoll.start();
}

void CoronaFieldSource::SetPreviewRendering(bool preview)
{
    auto* painter = dynamic_cast<Painter*>(mPainter);
    BrushCorona* brush = painter ? painter->GetBrushCorona() : nullptr;
    if (!brush)
        return;
    if (preview) {
        // While the user scrubs, frames render with one-cell deposits: quick, coarse previews.
        mPreviewRendering = true;
        brush->SetBilinearDeposit(false);
        return;
    }
    // Painter thread: the release renders the frame shown at full quality, unless it came from the cache.
    if (!mPreviewRendering.exchange(false))
        return;
    // The deposit mode is restored before the cache test below, so later renders have full quality
    // even when this frame needs none.
    brush->SetBilinearDeposit(true);
    Canvas* canvas = painter->GetCanvas();
    // Bilinear deposits are allowed at a sample factor of exactly 1, or when there is no canvas.
    brush->SetBilinearDepositAllowed(!canvas || canvas->GetSampleFactor() == 1.0f);
    if (AnimationManager::Instance().showCachedFrame)
        return;
    LayerManager* layers = painter->GetLayerManager();
    if (auto* layer = dynamic_cast<LayerCorona*>(layers ? layers->GetCurrentLayer() : nullptr))
        layer->render_requested = true;
}

void CoronaFieldSource::SetEditEnabled(bool on)
{
    if (CoronaFieldEditor* editor = mEditor ? mEditor() : nullptr)
        editor->SetEnabled(on);
}

bool CoronaFieldSource::TakesEdits(bool say)
{
    // Must come first: it proves that the editor and its field set exist, which the unchecked call
    // below relies on.
    if (!HoldsKeys(say))
        return false;
    return mEditor()->FieldsTakeEdits(say);
}

bool CoronaFieldSource::HoldsKeys(bool say)
{
    CoronaFieldEditor* editor = mEditor ? mEditor() : nullptr;
    if (editor && editor->GetCoronaFields())
        return true;
    // Keys animate the fields of a corona layer; a fluid, vector or bitmap layer has none to key.
    if (say && mPainter)
        emit mPainter->PressRefused(
            QCoreApplication::translate("TimelineDock", "Keys are set and removed on corona layers only."));
    return false;
}

// One timer tick: a job in the painter thread measures the progress, and its reply in this
// object's thread updates the state.
void CoronaFieldSource::Poll()
{
    if (!mRendering || !mPainter) {
        mPoll.stop();
        return;
    }
    // At most one job is under way. Ticks that come while the painter thread is busy are dropped
    // instead of piling up.
    if (mPollPending)
        return;
    mPollPending = true;
    // The reply may arrive after this object is gone. The painter job merely passes `this` on, and
    // the reply tests this weak pointer before using any member.
    std::weak_ptr<int> alive = mAlive;
    QThread* gui = thread();
    // Read here and handed along, so that the painter job and the reply judge the progress against
    // the same target.
    const int target = GetTargetIterations();
    mPainter->ExecuteInPainterThread(
        [this, alive, gui, target, painter = mPainter] {
            LayerManager* layers = painter->GetLayerManager();
            auto* layer = dynamic_cast<LayerCorona*>(layers ? layers->GetCurrentLayer() : nullptr);
            // Stays -1 when the current layer is not a corona layer, which the reply tells apart
            // from 0, a render that has not begun.
            int done = -1;
            if (layer) {
                // A request the main loop has not taken yet still shows the last frame's count.
                done = layer->render_requested ? 0 : layer->iterations.load();
                BrushCorona* brush = nullptr;
                if (auto* p = dynamic_cast<Painter*>(painter))
                    brush = p->GetBrushCorona();
                // A render stops after its run of updates: short of the target it goes on.
                if (brush && done < target && !brush->IsDrawing() && !layer->render_requested)
                    brush->RequestRender(BrushCorona::kRequestedRenderUpdates);
            }
            exec_in_thread(
                gui,
                [this, alive, done, target] {
                    if (alive.expired())
                        return;
                    // Cleared ahead of the returns below, or a withdrawn render would block the
                    // polling of the next one.
                    mPollPending = false;
                    if (!mRendering)
                        return;
                    if (done < 0) {
                        mRendering = false; // no corona layer left to render
                        mPoll.stop();
                        if (abandoned)
                            abandoned();
                        return;
                    }
                    // A run of updates can overshoot: 130 done for a target of 100 is recorded as
                    // 100.
                    mRendered = std::min(done, target);
                    if (mRendered >= target) {
                        // The state is settled before the callback, so a new render started from
                        // inside `finished` is not stopped here.
                        mRendering = false;
                        mPoll.stop();
                        if (finished)
                            finished();
                    }
                },
                false, "CoronaFieldSource::Poll");
        },
        "CoronaFieldSource::Poll");
}
