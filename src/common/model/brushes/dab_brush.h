#pragma once

#include "core/parameters.h"
#include "model/brushes/brush.h"
#include "model/brushes/dab_brush_parameters.h"

#include <cstdint>
#include <memory>

// The part of the round-dab brushes (the simple brush and the eraser) that does not depend on what a dab
// does: the parameter set with the stroke's snapshot of it, the size keys, the step box a step notifies and
// the end of a stroke. Derived gives UpdateMask (run when size, opacity or hardness changed),
// GetEffectiveRadius and GetMaskValue; the members defined in dab_brush.cpp exist for the two brushes.
template <class Derived, class Ids> class DabBrush : public Brush {
public:
    using Brush::Brush;

    void MouseRelease() override
    {
        Brush::FinishDrawing();
        mStrokeEnded = true;
    }
    void UpdateParameterTargets() override
    {
        if (update_dab_targets<Ids>(mParameters))
            static_cast<Derived*>(this)->UpdateMask();
    }
    void IncreaseSize() override { grow_dab_size<Ids>(mParameters); }
    void DecreaseSize() override { shrink_dab_size<Ids>(mParameters); }
    virtual bool IsStrokeEnded() const { return mStrokeEnded; }

    void InitParameters() { snapshot_dab_parameters(mParametersSnapshot, mParameters); }
    Parameters<typename Ids::Enum>& GetParameters() { return mParameters; }
    Parameters<typename Ids::Enum>& GetParametersSnapshot() { return mParametersSnapshot; }
    // A caller-owned s x s picture of the mask, s = trunc(2 R) for the effective radius R, each cell's
    // value as grey: the simple brush's coverage on black, the eraser's keep factors on white.
    std::unique_ptr<Image> GetMaskImage() const;
    // The area changed by the last update step (clamped to the image).
    const BoundingBox<int>& GetStepBox() const { return mStepBox; }
    std::int64_t GetDabCount() const { return mDabCount; }

protected:
    // The end of an update step: the step box clamped to the image joins the stroke box and is notified.
    void NotifyStep();

    bool mStrokeEnded = true;
    Parameters<typename Ids::Enum> mParameters;
    Parameters<typename Ids::Enum> mParametersSnapshot;
    BoundingBox<int> mStepBox;
    std::int64_t mDabCount = 0;
};
