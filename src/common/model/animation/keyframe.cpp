#include "model/animation/keyframe.h"

Keyframe::Keyframe(int frame_, const std::vector<float>& values_)
    : frame(frame_), manual_handles(false), values(values_), in_handles(values_), out_handles(values_)
{
}

bool Keyframe::operator==(const Keyframe& other) const
{
    // Exact float comparison on purpose: undo steps tell "changed" from "unchanged" by it.
    return frame == other.frame && manual_handles == other.manual_handles && values == other.values &&
           in_handles == other.in_handles && out_handles == other.out_handles;
}

void Keyframe::Scale(float factor)
{
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] *= factor;
        if (i < in_handles.size())
            in_handles[i] *= factor;
        if (i < out_handles.size())
            out_handles[i] *= factor;
    }
}

void Keyframe::Offset(unsigned component, float delta)
{
    // Guarded: the index comes from callers that a damaged file can reach.
    if (component >= values.size() || component >= in_handles.size() || component >= out_handles.size())
        return;
    values[component] += delta;
    in_handles[component] += delta;
    out_handles[component] += delta;
}
