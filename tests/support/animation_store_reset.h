#pragma once
// The process-wide animation store back at its defaults: no keys, no cached frames, the default timeline.

#include "model/animation/animation_manager.h"

namespace test_support {

// keepWriter: a window's timeline has handed the store the painter's writer of animated values; a test of
// the window as the program runs it keeps it.
inline void reset_animation_store(bool keepWriter = false)
{
    AnimationManager& s = AnimationManager::Instance();
    s.ClearKeyframes();
    if (!keepWriter)
        s.SetParameterWriter({});
    s.currentFrame = 1;
    s.min = 1;
    s.max = 100;
    s.totalMin = 1;
    s.totalMax = 200;
    s.allFields = true;
    s.autoKeyFrame = true;
    s.renderMode = false;
    s.finalRender = false;
    s.looping = false;
    s.seamlessLoop = false;
    s.frameCache.SetSampleFactor(1.0f);
    s.frameCache.SetTargetIterations(5000);
}

} // namespace test_support
