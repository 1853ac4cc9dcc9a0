/*
 * Keeps one program-wide sample factor in an atomic and passes each new value to the registered
 * callbacks.
 */
#include "painter/animation_sample_factor.h"

AnimationSampleFactor& AnimationSampleFactor::Instance()
{
    static AnimationSampleFactor store;
    return store;
}

void AnimationSampleFactor::SetSampleFactor(float factor)
{
    // Stored first, so a callback calling GetSampleFactor() already reads the new value.
    mFactor.store(factor);
    mCallbacks.Process("AnimationSampleFactor", factor);
}

void AnimationSampleFactor::AddChangedCallback(QThread* thread, const std::function<void(float)>& function)
{
    mCallbacks.Add(thread, function);
}

void AnimationSampleFactor::ClearCallbacks()
{
    mCallbacks.Clear();
}
