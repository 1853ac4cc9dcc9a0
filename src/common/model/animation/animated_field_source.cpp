/*
 * Wraps calls for other threads behind a mutex-guarded gate that the closure co-owns, so a late
 * call finds it closed and does nothing.
 */
#include "model/animation/animated_field_source.h"

std::function<void()> AnimatedFieldSource::GuardedCall(std::function<void(AnimatedFieldSource&)> call)
{
    return [gate = mGate, self = this, call = std::move(call)]() {
        std::lock_guard<std::mutex> lock(gate->mutex);
        if (gate->open)
            call(*self);
    };
}

void AnimatedFieldSource::CloseGate()
{
    std::lock_guard<std::mutex> lock(mGate->mutex);
    mGate->open = false;
}
