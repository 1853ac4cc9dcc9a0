#pragma once

#include "core/coord2d.h"
#include "model/animation/animated_field_source.h"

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

    int GetTargetIterations() const override
    {
        const int asked = mAskedIterations.load();
        return asked > 0 ? asked : mTargetIterations.load();
    }
    int GetRenderedIterations() const override { return mRenderedIterations.load(); }
    void SetRenderRequest(bool request) override { mRenderRequest = request; }
    void ContinueRender() override { mContinue = true; }

    void SetTargetIterations(int iterations) override { mAskedIterations = iterations > 0 ? iterations : 0; }
    void SetRenderedIterations(int iterations) { mRenderedIterations = iterations; }
    bool GetRenderRequest() const { return mRenderRequest.load(); }
    bool TakeContinue() { return mContinue.exchange(false); }

private:
    struct Field;
    std::vector<std::unique_ptr<Field>> mFields;
    // The set's own count, and the one a final render asked for (0: none).
    std::atomic<int> mTargetIterations{5000};
    std::atomic<int> mAskedIterations{0};
    std::atomic<int> mRenderedIterations{0};
    std::atomic<bool> mRenderRequest{false};
    std::atomic<bool> mContinue{false};
};
