#pragma once

#include "model/animation/keyframe_store.h"

#include <functional>

class AnimationManager;

// The corona editors' and the archive's view of the animation store, so that their keys are the ones the
// timeline shows and a final render plays. The store belongs to the GUI thread: a call from another thread
// (a loader in the painter thread) runs in the GUI thread while the caller waits, through the foreign
// runner (the painter sets one that parks the GUI thread; without one the call is queued to the GUI thread
// and the caller blocks until it ran).
class AnimationKeyframeStore : public KeyframeStoreInterface {
public:
    using Runner = std::function<void(const std::function<void()>&)>;

    explicit AnimationKeyframeStore(AnimationManager& manager);

    std::vector<CurveKeyframe> GetKeyframes(const Parameter* parameter) const override;
    std::optional<CurveKeyframe> GetKeyframe(const Parameter* parameter, int frame) const override;
    void SetKeyframe(Parameter* parameter, const CurveKeyframe& key, bool invalidate,
                     bool takeHandles) override;
    void RemoveKeyframe(Parameter* parameter, int frame) override;
    void RemoveParameter(const Parameter* parameter) override;
    void ResetHandles(Parameter* parameter) override;
    bool ApplyCurrentFrame() override;
    bool IsClosedLoop() const override;
    int GetCurrentFrame() const override;

    void SetForeignRunner(Runner runner) { mRunner = std::move(runner); }

    // The store over AnimationManager::Instance() the program installs with set_keyframe_store.
    static AnimationKeyframeStore& Instance();

private:
    // Runs the function where the store may be touched: here in the GUI thread, else there.
    void Run(const std::function<void()>& function) const;

    AnimationManager& mManager;
    Runner mRunner;
};
