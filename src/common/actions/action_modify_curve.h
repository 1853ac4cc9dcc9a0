#pragma once

#include "actions/action.h"
#include "model/animation/keyframe_store.h"

#include <vector>

class Parameter;
class PainterInterface;

// The undo record of a keyframe curve edit in the curve editor: copies of the keys it concerns (the one
// at a frame, or all of the parameter's for frame -1) before and after the edit. Undo and redo write one
// set back into the key store in the GUI thread; they never create or delete keys.
class ActionModifyCurve : public Action {
public:
    ActionModifyCurve(PainterInterface* owner, Parameter* parameter, int frame,
                      KeyframeStoreInterface* store = nullptr);

    void StoreBefore() { StoreCurve(mBefore); }
    // May be called any number of times; the last call wins.
    void StoreAfter() { StoreCurve(mAfter); }

    void Undo() override { ResetCurve(mBefore); }
    void Redo() override { ResetCurve(mAfter); }
    TAVRINE_ACTION_FIXED_SLOTS(ActionType::ACTION_MODIFY_CURVE)
    bool HasChanges() const override;

    // Set by the curve editor: the key's point was dragged (its handles moved with it) rather than a
    // handle alone.
    void SetPointDrag(bool on) { mPointDrag = on; }
    bool IsPointDrag() const { return mPointDrag; }
    Parameter* GetParameter() const { return mParameter; }
    int GetFrame() const { return mFrame; }
    const std::vector<CurveKeyframe>& GetBefore() const { return mBefore; }
    const std::vector<CurveKeyframe>& GetAfter() const { return mAfter; }

private:
    void StoreCurve(std::vector<CurveKeyframe>& into) const;
    void ResetCurve(const std::vector<CurveKeyframe>& keys) const;

    PainterInterface* mOwner;
    Parameter* mParameter;
    int mFrame;
    KeyframeStoreInterface* mStore;
    std::vector<CurveKeyframe> mBefore;
    std::vector<CurveKeyframe> mAfter;
    bool mPointDrag = false;
};
