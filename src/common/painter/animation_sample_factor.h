#pragma once

#include "core/callbacks.h"

#include <QThread>

#include <atomic>
#include <functional>

// The animation's copy of the document's sample factor and the callbacks told of its change: the one
// program-wide store the painter writes when the factor changes. Callbacks registered for another thread
// are posted to it.
class AnimationSampleFactor {
public:
    static AnimationSampleFactor& Instance();

    float GetSampleFactor() const { return mFactor.load(); }
    // Stores the factor, then runs the change callbacks.
    void SetSampleFactor(float factor);
    void AddChangedCallback(QThread* thread, const std::function<void(float)>& function);
    void ClearCallbacks();

private:
    AnimationSampleFactor() = default;

    std::atomic<float> mFactor{1.0f};
    Callbacks_Impl<CALLBACKS_THREADED, float> mCallbacks;
};
