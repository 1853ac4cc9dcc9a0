// The curve arithmetic of the animation store, its frame queries and the writing of animated values.
#include "model/animation/animation_manager.h"

#include "core/parameter_types.h"

#include <QMutexLocker>

#include <algorithm>
#include <cmath>

namespace {

// A control point carried into the map's output domain and snapped to its step, as the controls show it.
float curve_snapped_control(const RangeMap& map, float value)
{
    // A step of 0 counts as 1, which keeps the division below defined.
    const float step = map.mStep != 0.0f ? map.mStep : 1.0f;
    float q = map.Map(value) / step;
    // From 2^23 = 8388608 on a float has no fractional bits, so rounding could change nothing and
    // is skipped.
    if (std::fabs(q) < 8388608.0f)
        q = std::round(q);
    return step * q;
}

int curve_round(float v)
{
    return parameter_values::float_to_int_round(double(v));
}

} // namespace

// Derives both handles of key from its neighbours' values alone; frame distances play no part. The
// result tells whether a handle really changed. manual_handles is left as it is, so the caller
// clears it.
bool AnimationManager::ComputeAutoHandles(const Keyframe& prev, Keyframe& key, const Keyframe& next) const
{
    const std::size_t n = key.values.size();
    // A key without values, a neighbour with fewer components or a malformed key leaves the
    // handles untouched and counts as unchanged.
    if (n == 0 || prev.values.size() < n || next.values.size() < n || !key.IsWellFormed())
        return false;
    if (n == 1) {
        const float p = prev.values[0];
        const float v = key.values[0];
        const float q = next.values[0];
        const float lo = std::min(p, q);
        const float hi = std::max(p, q);
        float d = 0.0f;
        // Only a value strictly between its neighbours gets a slope. At a peak, a valley or a
        // plateau d stays 0, so both handles equal the value and the curve does not overshoot
        // there.
        if (lo < v && v < hi) {
            const float d1 = v - p;
            const float d2 = q - v;
            // The smaller step sets the reach on both sides. With values 0, 2, 10 the steps are 2
            // and 8, so d = 2 and the handles lie at 2 - 2 * tight and 2 + 2 * tight.
            d = std::fabs(d1) < std::fabs(d2) ? d1 : d2;
        }
        const float t = d * tight;
        const float in = v - t;
        const float out = v + t;
        if (in == key.in_handles[0] && out == key.out_handles[0])
            return false;
        key.in_handles[0] = in;
        key.out_handles[0] = out;
        return true;
    }
    float sumPrev = 0.0f;
    float sumNext = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        const float a = key.values[i] - prev.values[i];
        const float b = next.values[i] - key.values[i];
        sumPrev += a * a;
        sumNext += b * b;
    }
    const float dPrev = std::sqrt(sumPrev);
    const float dNext = std::sqrt(sumNext);
    const float s = dPrev + dNext;
    float wIn = 0.0f;
    float wOut = 0.0f;
    // The sum is 0 when all three points coincide; the weights then stay 0 and the handles fall
    // onto the key instead of dividing by zero.
    if (s != 0.0f) {
        // Each handle lies along the line from prev to next, its reach shared out by distance. For
        // (0,0), (3,4), (9,12) the distances are 5 and 10, so wIn = tight / 3 and wOut = 2 * tight
        // / 3; the in handle becomes (3 - 3 * tight, 4 - 4 * tight).
        wIn = tight * dPrev / s;
        wOut = tight * dNext / s;
    }
    bool changed = false;
    for (std::size_t i = 0; i < n; ++i) {
        const float c = next.values[i] - prev.values[i];
        const float in = key.values[i] - c * wIn;
        const float out = key.values[i] + c * wOut;
        if (in != key.in_handles[i] || out != key.out_handles[i]) {
            key.in_handles[i] = in;
            key.out_handles[i] = out;
            changed = true;
        }
    }
    return changed;
}

// Evaluates a cubic Bezier per component, with a's value and out handle and b's in handle and
// value as control points. The two keys must lie on different frames, since their distance is the
// divisor of t.
std::vector<float> AnimationManager::Interpolate(const RangeMap* map, const Keyframe& a, const Keyframe& b,
                                                 int frame) const
{
    // Equal values hold constant over the whole segment, whatever the handles say.
    if (a.values == b.values)
        return a.values;
    // Widening to qint64 first keeps the difference of two far apart frames from overflowing int.
    // Between keys at 10 and 20, frame 15 gives t = 0.5 and the weights 0.125, 0.375, 0.375 and
    // 0.125.
    const float t = float(qint64(frame) - a.frame) / float(qint64(b.frame) - a.frame);
    const float s = 1.0f - t;
    const float w0 = s * s * s;
    const float w1 = 3.0f * t * s * s;
    const float w2 = 3.0f * s * t * t;
    const float w3 = t * t * t;
    std::vector<float> result(a.values.size());
    for (std::size_t i = 0; i < a.values.size(); ++i) {
        // A damaged key (fewer components than its neighbour) reads as flat, never past its end.
        float p0 = a.values[i];
        float p1 = i < a.out_handles.size() ? a.out_handles[i] : p0;
        float p3 = i < b.values.size() ? b.values[i] : p0;
        float p2 = i < b.in_handles.size() ? b.in_handles[i] : p3;
        // With a map the blend happens in the output domain, between snapped control points, and
        // is then carried back. The blended value itself is not snapped here.
        if (map) {
            p0 = curve_snapped_control(*map, p0);
            p1 = curve_snapped_control(*map, p1);
            p2 = curve_snapped_control(*map, p2);
            p3 = curve_snapped_control(*map, p3);
            result[i] = map->Unmap(w0 * p0 + w1 * p1 + w2 * p2 + w3 * p3);
        } else {
            result[i] = w0 * p0 + w1 * p1 + w2 * p2 + w3 * p3;
        }
    }
    return result;
}

// Gives the stored values on a key, holds the end keys outside the keyed span and interpolates in
// between. With keys at 10 and 20, frame 5 reads key 10, frame 25 reads key 20 and frame 15 is
// blended. No keys give no value.
std::optional<std::vector<float>> AnimationManager::ValueAtFrame(const Keys& keys, int frame,
                                                                 const RangeMap* map) const
{
    if (keys.isEmpty())
        return std::nullopt;
    if (keys.size() == 1)
        return keys.first()->values;
    auto after = keys.lowerBound(frame);
    if (after != keys.end() && after.key() == frame)
        return after.value()->values;
    if (after == keys.begin())
        return keys.first()->values;
    if (after == keys.end())
        return keys.last()->values;
    // Stepping back is valid because the case of after being the first key has already returned.
    auto before = std::prev(after);
    return Interpolate(map, *before.value(), *after.value(), frame);
}

// ------------------------------------------------------------------------------------------ queries

int AnimationManager::GetFirstKeyframeFrame(int lower) const
{
    // -1 stands for the start of the range, so it cannot serve as a real lower bound.
    if (lower == -1)
        lower = min;
    bool any = false;
    int smallest = 0;
    for (const Parameter* p : AnimatedParameters()) {
        // firstKey needs a non-empty map, so this counts on AnimatedParameters listing tracks that
        // have keys.
        const int f = mTracks.value(const_cast<Parameter*>(p)).keys.firstKey();
        smallest = any ? std::min(smallest, f) : f;
        any = true;
    }
    // The bound wins over earlier keys: with lower 0, a first key at 12 gives 12 and one at -5
    // gives 0. Without animated parameters the answer is 0, whatever lower is.
    return any ? std::max(lower, smallest) : 0;
}

int AnimationManager::GetLastKeyframeFrame() const
{
    bool any = false;
    int largest = 0;
    for (const Parameter* p : AnimatedParameters()) {
        largest = std::max(largest, mTracks.value(const_cast<Parameter*>(p)).keys.lastKey());
        any = true;
    }
    if (!any)
        return 0;
    return largest > max ? max : largest;
}

namespace {

// The first key at or after the range's start, when one lies inside the range.
std::optional<int> first_key_in_range(const AnimationManager::Keys& keys, int first, int last)
{
    auto lo = keys.lowerBound(first);
    if (lo == keys.end() || lo.key() > last)
        return std::nullopt;
    return lo.key();
}

} // namespace

// Steps back to the key before the current frame and wraps to the last key of the range when none
// is left. With range 0 to 100 and keys at 10 and 40, frame 10 leads to 40.
int AnimationManager::GetPrevKeyframeFrame(Parameter* parameter) const
{
    const Keys keys = GetKeys(parameter);
    if (!first_key_in_range(keys, min, max))
        return currentFrame;
    auto c = keys.lowerBound(currentFrame);
    if (c != keys.begin() && std::prev(c).key() >= min)
        return std::prev(c).key();
    if (keys.contains(max))
        return max;
    // The check at the top found a key inside the range and it is not at max, so a key below max
    // exists and stepping back stays inside the map.
    return std::prev(keys.lowerBound(max)).key();
}

// Steps on to the next key up to max, else wraps to the first key of the range. With keys at 10
// and 40 in range, frame 40 leads to 10. Without a key in range the current frame is returned.
int AnimationManager::GetNextKeyframeFrame(Parameter* parameter) const
{
    const Keys keys = GetKeys(parameter);
    const std::optional<int> lo = first_key_in_range(keys, min, max);
    if (!lo)
        return currentFrame;
    auto c = keys.lowerBound(currentFrame);
    if (c == keys.end())
        return *lo;
    if (c.key() == currentFrame) {
        auto next = std::next(c);
        return next != keys.end() && next.key() <= max ? next.key() : *lo;
    }
    return c.key() <= max ? c.key() : *lo;
}

int AnimationManager::GetNearestAnimatedFrame() const
{
    int best = 0;
    auto offer = [&](int candidate) {
        // 0 means that nothing was found yet, so a candidate at frame 0 is passed over. Among the
        // others the smallest wins.
        if (candidate != 0 && (best == 0 || candidate < best))
            best = candidate;
    };
    auto inRange = [&](int f) { return f >= min && f <= max; };
    for (Parameter* p : AnimatedParameters()) {
        const Keys& keys = mTracks[p].keys;
        if (keys.size() == 1) {
            if (inRange(keys.firstKey()))
                offer(keys.firstKey());
            continue;
        }
        auto c = keys.lowerBound(currentFrame);
        if (c == keys.end()) {
            if (inRange(keys.lastKey()))
                offer(keys.lastKey());
        } else if (c == keys.begin()) {
            if (inRange(keys.firstKey()))
                offer(keys.firstKey());
        } else {
            // Past the first key and not beyond the last, the current frame is itself animated and
            // needs no move.
            offer(currentFrame);
        }
    }
    return best;
}

bool AnimationManager::HasKeyframesInRange() const
{
    if (currentFrame > GetLastKeyframeFrame())
        return false;
    for (Parameter* p : AnimatedParameters()) {
        const Keys& keys = mTracks[p].keys;
        auto lo = keys.lowerBound(min);
        // A key beyond max still counts when an earlier one lies before min, because the segment
        // between them crosses the range. For range 20 to 30, keys at 10 and 40 count, a lone key
        // at 40 does not.
        if (lo != keys.end() && (lo.key() <= max || lo != keys.begin()))
            return true;
    }
    return false;
}

namespace {

// Outside the keyed span the values are held, so such a frame is looked up in the cache under the
// nearest end of the span.
int clamp_to_keyed_span(const AnimationManager& store, int frame)
{
    const int last = store.GetLastKeyframeFrame();
    if (frame > last)
        return last;
    return std::max(frame, store.GetFirstKeyframeFrame(-1));
}

} // namespace

QPixmap AnimationManager::GetCachedCurrentFrame() const
{
    return frameCache.GetFrame(clamp_to_keyed_span(*this, currentFrame));
}

bool AnimationManager::IsFrameCached(int frame) const
{
    return frameCache.IsFrameCached(clamp_to_keyed_span(*this, frame == -1 ? currentFrame : frame));
}

void AnimationManager::InvalidateCurrentFrame()
{
    frameCache.Invalidate(currentFrame, 1);
}

// --------------------------------------------------------------------------------- applying values

const RangeMap* AnimationManager::NumberMap(Parameter* parameter)
{
    // Types without a number map, such as coordinates, get null, and Interpolate then blends their
    // raw values.
    if (auto* f = dynamic_cast<ParameterFloat*>(parameter))
        return &f->GetRangeMap();
    if (auto* i = dynamic_cast<ParameterInt*>(parameter))
        return &i->GetRangeMap();
    return nullptr;
}

bool AnimationManager::ApplyValues(Parameter* parameter, const std::vector<float>& values)
{
    if (!StoreValues(parameter, values))
        return false;
    parameter->NotifyChanged();
    return true;
}

// Writes without notifying, so the painter job can store under the mailbox lock and notify after
// releasing it. True means that a new value was stored.
bool AnimationManager::StoreValues(Parameter* parameter, const std::vector<float>& values)
{
    if (values.empty())
        return false;
    if (auto* f = dynamic_cast<ParameterFloat*>(parameter)) {
        if (values[0] == f->GetValue())
            return false;
        f->StoreValueClamped(values[0]);
        return true;
    }
    if (auto* i = dynamic_cast<ParameterInt*>(parameter)) {
        // Rounding comes before the comparison, so an animated 2.4 leaves an int parameter at 2
        // unchanged.
        const int r = curve_round(values[0]);
        if (r == i->GetValue())
            return false;
        i->StoreValueClamped(r);
        return true;
    }
    if (auto* c = dynamic_cast<ParameterCoord2f*>(parameter)) {
        if (values.size() < 2)
            return false;
        const Coord2d<float> v(values[0], values[1]);
        if (v.x == c->GetValue().x && v.y == c->GetValue().y)
            return false;
        c->StoreValue(v);
        return true;
    }
    return false;
}

bool AnimationManager::Differs(Parameter* parameter, const std::vector<float>& values)
{
    if (values.empty())
        return false;
    if (auto* f = dynamic_cast<ParameterFloat*>(parameter))
        return f->GetValue() != values[0];
    if (auto* i = dynamic_cast<ParameterInt*>(parameter))
        return i->GetValue() != curve_round(values[0]);
    if (auto* c = dynamic_cast<ParameterCoord2f*>(parameter))
        return values.size() >= 2 && (c->GetValue().x != values[0] || c->GetValue().y != values[1]);
    return false;
}

void AnimationManager::SetParameterWriter(ParameterWriter writer)
{
    mWriter = std::move(writer);
    // A job of the old writer may never run: nothing is taken for shown that was not written.
    DropPendingWrites();
    // An empty handedOver equals no real value list, so the next frame applied counts as
    // different.
    for (Track& track : mTracks)
        track.handedOver.clear();
}

bool AnimationManager::DiffersFromShown(Parameter* parameter, const Track& track,
                                        const std::vector<float>& values) const
{
    // Without a writer the live value can be read here. With one it belongs to the writer's
    // thread, so the values last handed over stand in for it.
    if (!mWriter)
        return Differs(parameter, values);
    return track.handedOver != values;
}

// Evaluates each animated parameter at the current frame, then writes directly or leaves the
// values in the mailbox for a job. The result means a changed parameter in the direct case, and a
// difference from the values last handed over in the other. afterWrites runs even when there is
// nothing to write.
bool AnimationManager::ApplyCurrentFrame(std::function<void()> afterWrites)
{
    struct Write {
        Parameter* parameter;
        std::weak_ptr<void> alive;
        std::vector<float> values;
    };
    std::vector<Write> writes;
    for (Parameter* p : AnimatedParameters()) {
        if (auto value = ValueAtFrame(mTracks[p].keys, currentFrame, NumberMap(p)))
            writes.push_back(Write{p, mTracks[p].alive, *value});
    }
    if (writes.empty()) {
        if (afterWrites && mWriter)
            mWriter(std::move(afterWrites));
        else if (afterWrites)
            afterWrites();
        return false;
    }
    if (!mWriter) {
        bool changed = false;
        // ApplyValues stands left of the ||, so it runs for each parameter even once changed is
        // true.
        for (const Write& w : writes)
            changed = ApplyValues(w.parameter, w.values) || changed;
        if (afterWrites)
            afterWrites();
        return changed;
    }
    // The painter thread owns the values: it compares and writes them there. Here only the values handed
    // over last are compared with. In the painter thread the owner cannot delete a parameter while the
    // job runs; a parameter that died before the job ran is skipped by its token.
    bool differs = false;
    for (const Write& w : writes) {
        Track& track = mTracks[w.parameter];
        differs = differs || track.handedOver != w.values;
        track.handedOver = w.values;
    }
    // What stands in the mailbox when the job runs is written: a later key change updates it, a later
    // frame change or edit by hand takes it out.
    {
        QMutexLocker lock(&mMailbox->mutex);
        for (const Write& w : writes)
            mMailbox->pending[w.parameter] = PendingWrite{w.alive, w.values};
        // A job of an earlier frame that has not run yet writes these values: it runs this frame's
        // follow-up with them, the later job none.
        mMailbox->afterWrites = std::move(afterWrites);
    }
    // The job shares ownership of the mailbox and does not capture this, so the mailbox outlives
    // the manager if the job runs late.
    const std::shared_ptr<WriteMailbox> mailbox = mMailbox;
    mWriter([mailbox]() {
        std::vector<Parameter*> changed;
        std::function<void()> afterWrites;
        {
            // Storing under the lock means that a withdrawal either removes an entry in time or
            // waits until it is written. Notifications and the follow-up run after the release, so
            // they may reach mailbox methods without a deadlock.
            QMutexLocker lock(&mailbox->mutex);
            afterWrites = std::move(mailbox->afterWrites);
            // A moved-from std::function has an unspecified state; clearing it keeps a later job
            // from running the follow-up again.
            mailbox->afterWrites = nullptr;
            for (const auto& [parameter, write] : mailbox->pending)
                if (!write.alive.expired() && StoreValues(parameter, write.values))
                    changed.push_back(parameter);
            mailbox->pending.clear();
        }
        // The owner's thread: no parameter of the list dies before this.
        for (Parameter* p : changed)
            p->NotifyChanged();
        if (afterWrites)
            afterWrites();
    });
    return differs;
}

void AnimationManager::WithdrawPendingWrites(const std::vector<Parameter*>& parameters)
{
    QMutexLocker lock(&mMailbox->mutex);
    for (Parameter* p : parameters)
        mMailbox->pending.erase(p);
}

// Jobs already queued still run, but find an empty mailbox and do nothing.
void AnimationManager::DropPendingWrites()
{
    QMutexLocker lock(&mMailbox->mutex);
    mMailbox->pending.clear();
    mMailbox->afterWrites = nullptr;
}

// Brings a waiting write up to date after a key change. PendingValues takes the mailbox lock
// itself, so it is called before the lock is taken below.
void AnimationManager::RefreshPendingWrite(Parameter* parameter)
{
    if (!PendingValues(parameter))
        return;
    const Track* track = FindTrack(parameter);
    std::optional<std::vector<float>> value;
    if (track)
        value = ValueAtFrame(track->keys, currentFrame, NumberMap(parameter));
    {
        QMutexLocker lock(&mMailbox->mutex);
        // Looked up again because the job may have emptied the mailbox while the value was worked
        // out; then there is nothing left to update.
        auto it = mMailbox->pending.find(parameter);
        if (it == mMailbox->pending.end())
            return;
        if (value)
            it->second.values = *value;
        else
            mMailbox->pending.erase(it);
    }
    // Keeps the comparison value equal to what the job will write.
    if (value)
        mTracks[parameter].handedOver = *value;
}

std::optional<std::vector<float>> AnimationManager::PendingValues(Parameter* parameter) const
{
    QMutexLocker lock(&mMailbox->mutex);
    auto it = mMailbox->pending.find(parameter);
    if (it == mMailbox->pending.end())
        return std::nullopt;
    return it->second.values;
}

bool AnimationManager::DiffersFromFrame(int frame) const
{
    for (Parameter* p : AnimatedParameters()) {
        const Track& track = mTracks[p];
        if (auto value = ValueAtFrame(track.keys, frame, NumberMap(p)))
            if (DiffersFromShown(p, track, *value))
                return true;
    }
    return false;
}

// Puts hand-set handles back to computed ones: inner keys first, then the last key, then the
// first, whose handles may be copied from the last.
void AnimationManager::ResetHandles(Parameter* parameter)
{
    Track* track = FindTrack(parameter);
    if (!track || track->keys.size() < 2)
        return;
    std::vector<KeyPtr> K;
    for (const auto& k : track->keys)
        K.push_back(k);
    const int n = int(K.size());
    auto at = [&](int j) -> Keyframe& { return *K[std::size_t(j)]; };
    for (int b = 1; b + 1 < n; ++b) {
        if (at(b).manual_handles) {
            ComputeAutoHandles(at(b - 1), at(b), at(b + 1));
            at(b).manual_handles = false;
            // A key's handles shape the segments on both sides, so the run reaches from one
            // neighbour to the other: for keys at 10, 20 and 35 it starts at 10 with length 25.
            InvalidateRun(at(b - 1).frame, qint64(at(b + 1).frame) - at(b - 1).frame);
        }
    }
    UpdateSeamlessLoop();
    Keyframe& L = at(n - 1);
    Keyframe& P = at(n - 2);
    // With just two keys F and P are the same key, as are S and L.
    Keyframe& F = at(0);
    Keyframe& S = at(1);
    if (!L.manual_handles) {
        if (L.in_handles != L.values) {
            L.in_handles = L.values;
            L.out_handles = L.values;
            InvalidateRun(P.frame, qint64(L.frame) - P.frame);
        }
    } else {
        if (seamlessLoop) {
            // In a loop the curve continues from the last key to the second one, so S serves as
            // the next neighbour. Its smaller frame does no harm, as the handles depend on values
            // alone. The first key takes the same handles to join smoothly.
            ComputeAutoHandles(P, L, S);
            F.in_handles = L.in_handles;
            F.out_handles = L.out_handles;
            F.manual_handles = false;
            InvalidateRun(F.frame, qint64(S.frame) - F.frame);
        } else {
            L.in_handles = L.values;
            L.out_handles = L.values;
        }
        InvalidateRun(P.frame, qint64(L.frame) - P.frame);
        L.manual_handles = false;
    }
    // Outside a loop the first key has no left neighbour, so its handles collapse onto its value.
    if (F.manual_handles || (!seamlessLoop && F.out_handles != F.values)) {
        F.in_handles = F.values;
        F.out_handles = F.values;
        F.manual_handles = false;
        InvalidateRun(F.frame, qint64(S.frame) - F.frame);
    }
    // The new handles may have changed the value at the current frame.
    ApplyCurrentFrame();
}
