/*
 * Holds curve keys per parameter and writes the values of the current frame back into the
 * parameters. SetKeyframe, RemoveKeyframe and ResetHandles look the entry up through Find and then
 * recompute the automatic handles of the whole curve, which ApplyCurrentFrame evaluates.
 * SetCurrentFrame stores the number alone, so parameters change when ApplyCurrentFrame runs after
 * it. One mutex guards keys, frame and loop flag, and it is released before parameters are
 * written. The last two functions choose which store the program uses.
 */
#include "painter/corona/keyframe_store.h"

#include "core/parameter_types.h"
#include "painter/animation/animation_keyframe_store.h"

#include <QMutexLocker>

#include <algorithm>
#include <cmath>

// Both handles start at the value itself, which makes the curve flat at this key.
CurveKeyframe::CurveKeyframe(int frame_, const std::vector<float>& v)
    : frame(frame_), values(v), in_handles(v), out_handles(v)
{
}

bool CurveKeyframe::operator==(const CurveKeyframe& o) const
{
    return frame == o.frame && manual_handles == o.manual_handles && values == o.values &&
           in_handles == o.in_handles && out_handles == o.out_handles;
}

SimpleKeyframeStore::SimpleKeyframeStore() : mMutex(QStringLiteral("KeyframeStore_mutex")) {}

// Returns the entry of a live parameter, or null. The caller must hold mMutex, and the pointer is
// good until the entry is erased.
SimpleKeyframeStore::Entry* SimpleKeyframeStore::Find(const Parameter* parameter, bool create)
{
    if (!parameter)
        return nullptr;
    auto it = mEntries.find(parameter);
    if (it != mEntries.end()) {
        // A live token means the parameter at that address is still the one keyed: the address is not
        // dereferenced for an entry whose parameter has gone (an undo record may still name it).
        if (!it->second.alive.expired())
            return &it->second;
        // A new parameter may sit at the old address and must not inherit these keys.
        mEntries.erase(it);
    }
    if (!create)
        return nullptr;
    Entry& e = mEntries[parameter];
    e.alive = parameter->GetAliveToken();
    e.parameter = const_cast<Parameter*>(parameter);
    return &e;
}

std::vector<CurveKeyframe> SimpleKeyframeStore::GetKeyframes(const Parameter* parameter) const
{
    QMutexLocker lock(&mMutex.mutex);
    std::vector<CurveKeyframe> out;
    if (const Entry* e = const_cast<SimpleKeyframeStore*>(this)->Find(parameter, false))
        for (const auto& k : e->keys)
            out.push_back(k.second);
    return out;
}

std::optional<CurveKeyframe> SimpleKeyframeStore::GetKeyframe(const Parameter* parameter, int frame) const
{
    QMutexLocker lock(&mMutex.mutex);
    const Entry* e = const_cast<SimpleKeyframeStore*>(this)->Find(parameter, false);
    if (!e)
        return std::nullopt;
    auto k = e->keys.find(frame);
    if (k == e->keys.end())
        return std::nullopt;
    return k->second;
}

// Adds a key or replaces the one at its frame. Unless takeHandles is set, a replaced key keeps its
// own handles and manual flag, and the handles given in key are dropped.
void SimpleKeyframeStore::SetKeyframe(Parameter* parameter, const CurveKeyframe& key, bool /*invalidate*/,
                                      bool takeHandles)
{
    if (!parameter)
        return;
    QMutexLocker lock(&mMutex.mutex);
    Keys& keys = Find(parameter, true)->keys;
    CurveKeyframe stored = key;
    // Handles always have one entry per component.
    stored.in_handles.resize(stored.values.size());
    stored.out_handles.resize(stored.values.size());
    auto old = keys.find(key.frame);
    if (old != keys.end() && !takeHandles) {
        const CurveKeyframe& was = old->second;
        stored.manual_handles = was.manual_handles;
        stored.in_handles = was.in_handles;
        stored.out_handles = was.out_handles;
        stored.in_handles.resize(stored.values.size());
        stored.out_handles.resize(stored.values.size());
        for (std::size_t c = 0; c < stored.values.size(); ++c) {
            // Handles move with their value: a change from 2 to 5 lifts a handle at 1.5 to 4.5. A
            // component the old key lacked counts from 0, so its handles land on the new value.
            const float delta = stored.values[c] - (c < was.values.size() ? was.values[c] : 0.0f);
            stored.in_handles[c] += delta;
            stored.out_handles[c] += delta;
        }
    }
    keys[key.frame] = stored;
    // The neighbours' automatic handles depend on this key too, so the whole curve is redone.
    ComputeAutoHandles(keys);
}

void SimpleKeyframeStore::RemoveKeyframe(Parameter* parameter, int frame)
{
    QMutexLocker lock(&mMutex.mutex);
    Entry* e = Find(parameter, false);
    if (!e)
        return;
    e->keys.erase(frame);
    ComputeAutoHandles(e->keys);
}

void SimpleKeyframeStore::RemoveParameter(const Parameter* parameter)
{
    QMutexLocker lock(&mMutex.mutex);
    mEntries.erase(parameter);
}

void SimpleKeyframeStore::ResetHandles(Parameter* parameter)
{
    QMutexLocker lock(&mMutex.mutex);
    Entry* e = Find(parameter, false);
    if (!e)
        return;
    for (auto& k : e->keys)
        k.second.manual_handles = false;
    ComputeAutoHandles(e->keys);
}

// Gives each inner key without manual handles the slope between its two neighbours. Manual handles
// stay as they are.
void SimpleKeyframeStore::ComputeAutoHandles(Keys& keys)
{
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        CurveKeyframe& k = it->second;
        if (k.manual_handles)
            continue;
        const std::size_t n = k.values.size();
        k.in_handles = k.values;
        k.out_handles = k.values;
        if (it == keys.begin() || std::next(it) == keys.end())
            continue; // the ends stay flat
        const CurveKeyframe& prev = std::prev(it)->second;
        const CurveKeyframe& next = std::next(it)->second;
        // Frames are distinct map keys, so span is above 0. Neighbours at frames 0 and 20 with
        // values 0 and 10 give a slope of 0.5, and a key at frame 10 gets handles 5 *
        // kTangentFactor below and above its value.
        const float span = float(next.frame - prev.frame);
        for (std::size_t c = 0; c < n; ++c) {
            if (c >= prev.values.size() || c >= next.values.size())
                continue;
            const float slope = (next.values[c] - prev.values[c]) / span;
            k.in_handles[c] = k.values[c] - slope * float(k.frame - prev.frame) * kTangentFactor;
            k.out_handles[c] = k.values[c] + slope * float(next.frame - k.frame) * kTangentFactor;
        }
    }
}

// Needs keys sorted by frame; before the first and after the last key the end value holds, and no
// keys give an empty result.
std::vector<float> SimpleKeyframeStore::Evaluate(const std::vector<CurveKeyframe>& keys, float frame)
{
    if (keys.empty())
        return {};
    if (frame <= float(keys.front().frame))
        return keys.front().values;
    if (frame >= float(keys.back().frame))
        return keys.back().values;
    std::size_t b = 1;
    while (b < keys.size() && float(keys[b].frame) < frame)
        ++b;
    const CurveKeyframe& A = keys[b - 1];
    const CurveKeyframe& B = keys[b];
    // Time runs evenly between the keys, since handles shift values and not frames.
    const float u = (frame - float(A.frame)) / float(B.frame - A.frame);
    const float v = 1.0f - u;
    std::vector<float> out(A.values.size(), 0.0f);
    for (std::size_t c = 0; c < out.size(); ++c) {
        if (c >= B.values.size()) {
            out[c] = A.values[c];
            continue;
        }
        // Cubic Bezier: from 0 to 8 with flat handles, a quarter of the way gives 1.125 + 0.125 =
        // 1.25, where a straight line would give 2.
        out[c] = v * v * v * A.values[c] + 3.0f * v * v * u * A.out_handles[c] +
                 3.0f * v * u * u * B.in_handles[c] + u * u * u * B.values[c];
    }
    return out;
}

bool SimpleKeyframeStore::ApplyCurrentFrame()
{
    std::vector<std::pair<Parameter*, std::vector<float>>> values;
    {
        QMutexLocker lock(&mMutex.mutex);
        for (auto it = mEntries.begin(); it != mEntries.end();) {
            // Keys of parameters that are gone are dropped here, before anything is written.
            if (it->second.alive.expired()) {
                it = mEntries.erase(it);
                continue;
            }
            std::vector<CurveKeyframe> keys;
            for (const auto& k : it->second.keys)
                keys.push_back(k.second);
            if (!keys.empty())
                values.emplace_back(it->second.parameter, Evaluate(keys, float(mCurrentFrame)));
            ++it;
        }
    }
    if (values.empty())
        return false;
    // Written after the lock is let go: the parameters notify their observers.
    bool changed = false;
    for (auto& pv : values) {
        const std::vector<float>& v = pv.second;
        if (auto* c = dynamic_cast<ParameterCoord2f*>(pv.first)) {
            // Too few components, a NaN or an infinity leave the parameter as it was.
            if (v.size() < 2 || !std::isfinite(v[0]) || !std::isfinite(v[1]))
                continue;
            const Coord2d<float> next(v[0], v[1]);
            // Writing just real changes spares the observers and lets the return value tell
            // whether anything moved.
            if (next.x != c->GetValue().x || next.y != c->GetValue().y) {
                c->SetValue(next);
                changed = true;
            }
        } else if (auto* f = dynamic_cast<ParameterFloat*>(pv.first)) {
            if (v.empty() || !std::isfinite(v[0]))
                continue;
            if (v[0] != f->GetValue()) {
                f->SetValue(v[0]);
                changed = true;
            }
        }
    }
    return changed;
}

// True when looping is on, at least one live parameter has keys, and each such parameter's first
// and last values are equal; a single key passes.
bool SimpleKeyframeStore::IsClosedLoop() const
{
    QMutexLocker lock(&mMutex.mutex);
    if (!mLooping)
        return false;
    bool any = false;
    for (const auto& p : mEntries) {
        const Keys& keys = p.second.keys;
        if (keys.empty() || p.second.alive.expired())
            continue;
        any = true;
        if (keys.begin()->second.values != keys.rbegin()->second.values)
            return false;
    }
    return any;
}

int SimpleKeyframeStore::GetCurrentFrame() const
{
    QMutexLocker lock(&mMutex.mutex);
    return mCurrentFrame;
}

void SimpleKeyframeStore::SetCurrentFrame(int frame)
{
    QMutexLocker lock(&mMutex.mutex);
    mCurrentFrame = frame;
}

void SimpleKeyframeStore::SetLooping(bool on)
{
    QMutexLocker lock(&mMutex.mutex);
    mLooping = on;
}

void SimpleKeyframeStore::Clear()
{
    QMutexLocker lock(&mMutex.mutex);
    mEntries.clear();
}

namespace {
// Not owned: whoever sets it keeps the store alive until it is replaced or cleared.
KeyframeStoreInterface* g_keyframe_store = nullptr;
}

KeyframeStoreInterface& keyframe_store()
{
    return g_keyframe_store ? *g_keyframe_store : AnimationKeyframeStore::Instance();
}

// Null brings back the AnimationKeyframeStore instance.
void set_keyframe_store(KeyframeStoreInterface* store)
{
    g_keyframe_store = store;
}
