#pragma once

#include "core/coord2d.h"
#include "painter/animation/keyframe_field_editor.h"

#include <atomic>
#include <memory>
#include <vector>

class ParameterCoord2f;
class ParameterFloat;

// A plain set of animated fields: per field a position and three numbers. It stands where a document
// keeps fields that are not drawn by a corona layer, and the timeline's tests drive it. Removing a field
// takes its parameters out of the animation store before they are deleted.
class AnimatedFieldSet : public AnimatedFieldSource {
public:
    AnimatedFieldSet();
    ~AnimatedFieldSet() override;

    int AddField(Coord2d<float> position, float mass);
    void RemoveField(int field);

    int FieldCount() const override { return int(mFields.size()); }
    Parameter* GetFieldParameter(int field, AnimatedFieldParameterIds::Enum id) const override;

    int GetTargetIterations() const override { return mTargetIterations.load(); }
    int GetRenderedIterations() const override { return mRenderedIterations.load(); }
    void SetRenderRequest(bool request) override { mRenderRequest = request; }
    void ContinueRender() override { mContinue = true; }

    void SetTargetIterations(int iterations) override { mTargetIterations = iterations; }
    void SetRenderedIterations(int iterations) { mRenderedIterations = iterations; }
    bool GetRenderRequest() const { return mRenderRequest.load(); }
    bool TakeContinue() { return mContinue.exchange(false); }

private:
    struct Field;
    std::vector<std::unique_ptr<Field>> mFields;
    std::atomic<int> mTargetIterations{5000};
    std::atomic<int> mRenderedIterations{0};
    std::atomic<bool> mRenderRequest{false};
    std::atomic<bool> mContinue{false};
};
