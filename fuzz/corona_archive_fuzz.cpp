// The corona artwork reader on an arbitrary file: what it lets through must be finite and within its
// bounds, and must go into a live field set and animate it without fault.
#include "fuzz_support.h"

#include "files/file_format_corona.h"
#include "model/animation/animation_keyframe_store.h"
#include "model/animation/animation_manager.h"
#include "model/corona/corona_fields.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace {

// A NaN makes the bound comparison false, so that test alone would let it through; isfinite
// catches it first. A value exactly at the bound passes, and abort() is what makes the fuzzer
// record the input as a crash.
void check_finite(float v, float bound)
{
    if (!std::isfinite(v) || std::fabs(v) > bound)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::setup();
    const QString path = fuzz::write_input(data, size, "input.nvx");
    CoronaArtwork art;
    try {
        art = FileFormatCorona::Read(path);
    } catch (const std::exception&) {
        // A refusal by exception is a normal outcome for arbitrary bytes, so the run ends without
        // a finding.
        return 0;
    }
    for (const CoronaArtworkLayer& layer : art.layers) {
        if (!layer.corona)
            continue;
        const CoronaArtworkFields& f = layer.fields;
        if (f.count < 0 || f.count > FileFormatCorona::kFieldCount)
            std::abort();
        // Walks the whole of f.fields, not just its first f.count entries, so all of them must be
        // in bounds.
        for (const CoronaArtworkField& field : f.fields) {
            check_finite(field.x, FileFormatCorona::kMaxPosition);
            check_finite(field.y, FileFormatCorona::kMaxPosition);
            check_finite(field.mass, FileFormatCorona::kMaxLength);
            for (const auto& keys : field.keyframes)
                for (const CurveKeyframe& k : keys.second) {
                    // Key 63 holds two values per keyframe, any other key one: a keyframe under 63
                    // with a single value aborts here.
                    if (k.values.size() != (keys.first == 63 ? 2u : 1u))
                        std::abort();
                    for (float v : k.values)
                        check_finite(v, FileFormatCorona::kMaxLength);
                }
        }
        // Built anew for each layer, so no keyframes carry over from the layer before.
        CoronaFields set;
        AnimationManager animation;
        AnimationKeyframeStore store(animation);
        FileFormatCorona::ApplyFields(f, &set, store);
        store.ApplyCurrentFrame();
        set.UpdateTargetVars();
    }
    return 0;
}
