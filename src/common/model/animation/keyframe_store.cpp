/*
 * Builds and compares single keys and picks the process-wide store: the animation store while the
 * pointer is null, otherwise the one installed.
 */
#include "model/animation/keyframe_store.h"

#include "model/animation/animation_keyframe_store.h"

CurveKeyframe::CurveKeyframe(int frame_, const std::vector<float>& v)
    : frame(frame_), values(v), in_handles(v), out_handles(v)
{
}

bool CurveKeyframe::operator==(const CurveKeyframe& o) const
{
    return frame == o.frame && manual_handles == o.manual_handles && values == o.values &&
           in_handles == o.in_handles && out_handles == o.out_handles;
}

namespace {
KeyframeStoreInterface* g_keyframe_store = nullptr;
}

KeyframeStoreInterface& keyframe_store()
{
    return g_keyframe_store ? *g_keyframe_store : AnimationKeyframeStore::Instance();
}

void set_keyframe_store(KeyframeStoreInterface* store)
{
    // The pointer is only borrowed: nothing here deletes it, so the installer resets it before
    // destroying the store.
    g_keyframe_store = store;
}
