#pragma once

// The evening of the water between wet neighbours that the plain engine runs after its density pull.
// Its flow's velocity follows the water's slope across two cells (mass[i - 1] - mass[i + 1]) and the
// paper's relief: a difference from one cell to the next, the faint outline of a dab, gives the cell
// no slope, and the flow around it sharpens it into a thin crack that it never fills. Here each face
// between two wet cells carries a share of the difference of their levels, the water over the paper's
// height, so that water at rest stays fuller in the paper's hollows, as the flow leaves it: the grain
// stays, the outline goes. The pigment and structure go with the water at the giver's concentration,
// and both cells of a face reckon its flow alike, so that all three are kept. Only faces between wet
// cells carry: the wash's edge stays where the flow took it. Only deep water evens out: as the wash
// thins it settles into the paper's grain and its backruns, which the evening would wash out.

#include "core/bounding_box.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

// A tenth of the difference of the levels a step.
constexpr float kFluidEvenShare = 0.1f;
// A cell gives through a face at most this share of itself, so that it never goes below nothing.
constexpr float kFluidEvenMostGiven = 0.2f;

// The box's values before the evening, which every cell reads from.
struct FluidEvenScratch {
    std::vector<float> mass, a, s, r, g, b;
};

// Over the cells of `box` that are marked in `marks` and wet; each array is the whole grid's, `W` wide,
// the colour channels `rgbStride` floats apart. `paper`: the paper's heights, each unit worth
// `paperMass` of water in the level (none: a flat paper). A face carries its full share where both
// cells hold `deep` water or more, none where the shallower holds `shallow` or less, and in between a
// share that grows with the shallower's water. `pigment`: where both cells hold `pigment.shallow` of
// water or more, the pigment's concentration evens out too, by a share reaching `pigment.share` at
// `pigment.deep`; the pigment takes its colour along, the water stays.
struct FluidEvenPigment {
    float share = 0.0f, shallow = 0.0f, deep = 0.0f;
};

template <class Mark, class Paper>
void fluid_even_wet_neighbours(const BoundingBox<int>& box, std::int64_t W, float* mass, float* densA,
                               float* densS, float* red, float* green, float* blue, std::int64_t rgbStride,
                               const Mark* marks, const Paper* paper, float paperMass, float shallow,
                               float deep, FluidEvenScratch& scratch, bool threads,
                               FluidEvenPigment pigment = {})
{
    if (box.IsEmpty())
        return;
    const int w = box.x1 - box.x0 + 1, h = box.y1 - box.y0 + 1;
    const std::size_t cells = std::size_t(w) * std::size_t(h);
    for (auto* v : {&scratch.mass, &scratch.a, &scratch.s, &scratch.r, &scratch.g, &scratch.b})
        v->resize(cells);
    for (int y = 0; y < h; ++y) {
        const std::int64_t c = std::int64_t(box.y0 + y) * W + box.x0;
        const std::size_t k = std::size_t(y) * std::size_t(w);
        std::memcpy(&scratch.mass[k], mass + c, std::size_t(w) * sizeof(float));
        std::memcpy(&scratch.a[k], densA + c, std::size_t(w) * sizeof(float));
        std::memcpy(&scratch.s[k], densS + c, std::size_t(w) * sizeof(float));
        for (int x = 0; x < w; ++x) {
            scratch.r[k + std::size_t(x)] = red[(c + x) * rgbStride];
            scratch.g[k + std::size_t(x)] = green[(c + x) * rgbStride];
            scratch.b[k + std::size_t(x)] = blue[(c + x) * rgbStride];
        }
    }
    const float* m = scratch.mass.data();
    const float* a = scratch.a.data();
    const float* s = scratch.s.data();
    const float *R = scratch.r.data(), *G = scratch.g.data(), *B = scratch.b.data();
    const auto grid = [&](int px, int py) { return std::int64_t(box.y0 + py) * W + box.x0 + px; };
    const auto at = [w](int px, int py) { return std::size_t(py) * std::size_t(w) + std::size_t(px); };
    const auto wet = [&](int px, int py) {
        return px >= 0 && px < w && py >= 0 && py < h && marks[grid(px, py)] != 0 && m[at(px, py)] > 0.0f;
    };
    const float ramp = deep > shallow ? 1.0f / (deep - shallow) : 0.0f;
    const auto depthShare = [&](float shallower) {
        if (shallower >= deep)
            return kFluidEvenShare;
        return ramp > 0.0f ? kFluidEvenShare * std::max(0.0f, (shallower - shallow) * ramp) : 0.0f;
    };
    const float pigmentRamp = pigment.deep > pigment.shallow ? 1.0f / (pigment.deep - pigment.shallow) : 0.0f;
    const auto pigmentShare = [&](float shallower) {
        return pigment.share * std::clamp((shallower - pigment.shallow) * pigmentRamp, 0.0f, 1.0f);
    };
    const auto level = [&](int px, int py) {
        return paper ? m[at(px, py)] + paperMass * float(paper[grid(px, py)]) : m[at(px, py)];
    };
#pragma omp parallel for schedule(dynamic, 16) if (threads)
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::size_t i = at(x, y);
            const float mi = m[i];
            if (!wet(x, y))
                continue;
            float dm = 0.0f, out = 0.0f, in = 0.0f, ds = 0.0f, r = 0.0f, g = 0.0f, b = 0.0f;
            // The four faces: the cell is the first of the pair (the face after it) or the second.
            const int dx[4] = {1, 0, 1, 0}, dy[4] = {0, 1, 0, 1}, first[4] = {1, 1, 0, 0};
            for (int k = 0; k < 4; ++k) {
                const int bx = first[k] ? x : x - dx[k], by = first[k] ? y : y - dy[k];
                const int cx = bx + dx[k], cy = by + dy[k];
                if (!wet(bx, by) || !wet(cx, cy))
                    continue;
                const std::size_t ib = at(bx, by), ic = at(cx, cy);
                // Into b from c, at most what the giver may give.
                float f = depthShare(std::min(m[ib], m[ic])) * (level(cx, cy) - level(bx, by));
                f = f > 0.0f ? std::min(f, kFluidEvenMostGiven * m[ic])
                             : std::max(f, -kFluidEvenMostGiven * m[ib]);
                const float into = first[k] ? f : -f;
                dm += into;
                if (into > 0.0f) {
                    const std::size_t j = first[k] ? ic : ib;
                    const float fa = into * std::max(0.0f, a[j]) / m[j];
                    in += fa;
                    r += fa * R[j];
                    g += fa * G[j];
                    b += fa * B[j];
                    ds += into * s[j] / m[j];
                } else if (into < 0.0f) {
                    out -= into * std::max(0.0f, a[i]) / mi;
                    ds += into * s[i] / mi;
                }
                if (pigment.share > 0.0f) {
                    // Into b from c, at most a twentieth of the giver's pigment: with the water's fifths
                    // a cell never gives more than it holds.
                    const float ab = std::max(0.0f, a[ib]), ac = std::max(0.0f, a[ic]);
                    const float shallower = std::min(m[ib], m[ic]);
                    float fp = pigmentShare(shallower) * shallower * (ac / m[ic] - ab / m[ib]);
                    fp = fp > 0.0f ? std::min(fp, 0.05f * ac) : std::max(fp, -0.05f * ab);
                    const float pin = first[k] ? fp : -fp;
                    if (pin > 0.0f) {
                        const std::size_t j = first[k] ? ic : ib;
                        in += pin;
                        r += pin * R[j];
                        g += pin * G[j];
                        b += pin * B[j];
                    } else {
                        out -= pin;
                    }
                }
            }
            const std::int64_t c = grid(x, y);
            const float rest = std::max(0.0f, a[i]) - out;
            mass[c] = mi + dm;
            densS[c] = s[i] + ds;
            densA[c] = rest + in + std::min(0.0f, a[i]);
            if (in > 0.0f && rest + in > 0.0f) {
                red[c * rgbStride] = (rest * R[i] + r) / (rest + in);
                green[c * rgbStride] = (rest * G[i] + g) / (rest + in);
                blue[c * rgbStride] = (rest * B[i] + b) / (rest + in);
            }
        }
    }
}
