#pragma once

#include "actions/action.h"

#include <functional>
#include <optional>

// The canvas sample factor before and after a change. The painter does the work: undo and redo hand a
// factor to its setter (the painter's SetSampleFactor, which runs the change in the painter thread).
class ActionChangeSampleFactor : public Action {
public:
    using Setter = std::function<void(float)>;
    explicit ActionChangeSampleFactor(Setter setSampleFactor);

    void StoreBefore(float factor) { mSampleFactorOld = factor; }
    void StoreAfter(float factor) { mSampleFactorNew = factor; }

    void Undo() override;
    void Redo() override;
    TAVRINE_ACTION_FIXED_SLOTS(ActionType::ACTION_CHANGE_SAMPLE_FACTOR)
    // Both present and different; a comparison with a NaN counts as equal.
    bool HasChanges() const override;
    bool CanMerge(const Action* other) const override;
    void Merge(Action* other) override;

private:
    Setter mSetSampleFactor;
    std::optional<float> mSampleFactorOld;
    std::optional<float> mSampleFactorNew;
};
