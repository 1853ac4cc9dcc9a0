/*
 * Copies a parameter's keys out of the store on either side of a curve edit and writes one of the
 * copies back on undo or redo. ResetCurve packs the chosen copy into a job for the application's
 * thread, or runs it in place when there is no application object. The job overwrites keys that
 * still exist and then applies the current frame once.
 */
#include "actions/action_modify_curve.h"

#include "core/exec_in_thread.h"
#include "model/corona/corona_field_editor_interface.h"
#include "model/painter_interface.h"

#include <QCoreApplication>
#include <QThread>

ActionModifyCurve::ActionModifyCurve(PainterInterface* owner, Parameter* parameter, int frame,
                                     KeyframeStoreInterface* store)
    : Action(ActionType::ACTION_MODIFY_CURVE), mOwner(owner), mParameter(parameter), mFrame(frame),
      mStore(store ? store : &keyframe_store())
{
}

void ActionModifyCurve::StoreCurve(std::vector<CurveKeyframe>& into) const
{
    into.clear();
    if (!mParameter)
        return;
    // When a single frame is asked for and has no key, the list stays empty, which HasChanges
    // treats as no change.
    if (mFrame != -1) {
        if (std::optional<CurveKeyframe> k = mStore->GetKeyframe(mParameter, mFrame))
            into.push_back(*k);
        return;
    }
    into = mStore->GetKeyframes(mParameter);
}

void ActionModifyCurve::ResetCurve(const std::vector<CurveKeyframe>& keys) const
{
    // The posted work carries its own copies: the history may delete the action before it runs.
    auto run = [owner = mOwner, parameter = mParameter, store = mStore, keys, pointDrag = mPointDrag]() {
        if (CoronaFieldEditorInterface* editor = owner ? owner->GetCoronaFieldEditor() : nullptr)
            editor->SetDragging(true);
        for (const CurveKeyframe& k : keys) {
            std::optional<CurveKeyframe> live = store->GetKeyframe(parameter, k.frame);
            if (!live)
                continue;
            // After a point drag the live handles moved with the point; storing the value moves them
            // back by the same change. After a handle drag the stored handles are put back as they were.
            CurveKeyframe restored = k;
            if (pointDrag) {
                restored.in_handles = live->in_handles;
                restored.out_handles = live->out_handles;
                for (std::size_t c = 0; c < restored.values.size() && c < live->values.size(); ++c) {
                    // Handles keep their distance from the point. With a stored value of 2, a live
                    // value of 5 and a live handle at 4, delta is -3 and the handle goes to 1. The
                    // size checks allow for handle lists shorter than the value list.
                    const float delta = restored.values[c] - live->values[c];
                    if (c < restored.in_handles.size())
                        restored.in_handles[c] += delta;
                    if (c < restored.out_handles.size())
                        restored.out_handles[c] += delta;
                }
            }
            store->SetKeyframe(parameter, restored, true, true);
        }
        store->ApplyCurrentFrame();
    };
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        run();
        return;
    }
    exec_in_thread(app->thread(), std::function<void()>(run), true, "");
}

bool ActionModifyCurve::HasChanges() const
{
    // An empty copy on either side means no change even if the other holds keys, which also covers
    // a StoreBefore or StoreAfter that was not called.
    if (!mParameter || mBefore.empty() || mAfter.empty())
        return false;
    if (mBefore.size() != mAfter.size())
        return true;
    for (std::size_t i = 0; i < mBefore.size(); ++i)
        if (mBefore[i] != mAfter[i])
            return true;
    return false;
}
