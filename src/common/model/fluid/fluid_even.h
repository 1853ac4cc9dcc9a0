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
#include <type_traits>
#include <vector>

// A tenth of the difference of the levels a step.
constexpr float kFluidEvenShare = 0.1f;
// A cell gives through a face at most this share of itself, so that it never goes below nothing.
constexpr float kFluidEvenMostGiven = 0.2f;

// The box's values before the evening, which every cell reads from, and the flows through its faces.
// Each array but the faces' has a row and a cell of margin on either side, so that a row loop may read
// its neighbours' values unchecked; only the faces between wet cells carry, the rest hold nothing.
struct FluidEvenScratch {
    std::vector<float> mass, a, s, r, g, b, level, wet;
    // Into a cell from its right neighbour (a leading face per row, the one into its first cell from
    // outside) and from its neighbour below (a leading row, the faces into the first row from outside).
    std::vector<float> right, below, pigmentRight, pigmentBelow;
    // The pigment and structure the water takes through the face, at the giver's concentration, signed
    // as the water: the same figures from both sides.
    std::vector<float> rightA, rightS, belowA, belowS;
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

namespace fluid_even_detail {

// The cells of one row take their faces' flows, in the order right, below, left, above: each face's
// water first, then its pigment. Cells that are not wet keep their values (written back as they were,
// so that the loop has no branch on the stores).
struct FaceRows {
    // The faces after each cell (index x + 1) and before the first (index 0); below and above the row.
    const float *right, *rightA, *rightS, *below, *belowA, *belowS, *above, *aboveA, *aboveS;
    const float *pRight, *pBelow, *pAbove;
};

// Stride: the colour channels' stride, 0 for `rgbStride`.
template <bool Pigment, int Stride>
inline void settle_row(int w, const float* m, const float* a, const float* s, const float* R, const float* G,
                       const float* B, const float* wet, const FaceRows& f, std::int64_t W, float* mass,
                       float* densA, float* densS, float* red, float* green, float* blue,
                       std::int64_t rgbStride)
{
    const std::int64_t cs = Stride > 0 ? Stride : rgbStride;
    const float *right = f.right, *rightA = f.rightA, *rightS = f.rightS;
    const float *below = f.below, *belowA = f.belowA, *belowS = f.belowS;
    const float *above = f.above, *aboveA = f.aboveA, *aboveS = f.aboveS;
    const float *pRight = f.pRight, *pBelow = f.pBelow, *pAbove = f.pAbove;
    for (int x = 0; x < w; ++x) {
        const float mi = m[x];
        float dm = 0.0f, out = 0.0f, in = 0.0f, ds = 0.0f, r = 0.0f, g = 0.0f, b = 0.0f;
        const float ai = std::max(0.0f, a[x]);
        // fa, fs: the face's pigment and structure, into the cell where positive (from j), out of it
        // where negative.
        const auto water = [&](float into, float fa, float fs, std::ptrdiff_t j) {
            dm += into;
            const bool pos = into > 0.0f, neg = into < 0.0f;
            in = pos ? in + fa : in;
            r = pos ? r + fa * R[j] : r;
            g = pos ? g + fa * G[j] : g;
            b = pos ? b + fa * B[j] : b;
            out = neg ? out - fa : out;
            ds = pos || neg ? ds + fs : ds;
        };
        const auto pigment = [&](float pin, std::ptrdiff_t j) {
            const bool pos = pin > 0.0f;
            in = pos ? in + pin : in;
            r = pos ? r + pin * R[j] : r;
            g = pos ? g + pin * G[j] : g;
            b = pos ? b + pin * B[j] : b;
            out = pos ? out : out - pin;
        };
        water(right[x + 1], rightA[x + 1], rightS[x + 1], x + 1);
        if (Pigment)
            pigment(pRight[x + 1], x + 1);
        water(below[x], belowA[x], belowS[x], x + W);
        if (Pigment)
            pigment(pBelow[x], x + W);
        water(-right[x], -rightA[x], -rightS[x], x - 1);
        if (Pigment)
            pigment(-pRight[x], x - 1);
        water(-above[x], -aboveA[x], -aboveS[x], x - W);
        if (Pigment)
            pigment(-pAbove[x], x - W);
        const bool isWet = wet[x] != 0.0f;
        const float rest = ai - out;
        mass[x] = isWet ? mi + dm : mi;
        densS[x] = isWet ? s[x] + ds : s[x];
        densA[x] = isWet ? rest + in + std::min(0.0f, a[x]) : a[x];
        const bool tinted = isWet && in > 0.0f && rest + in > 0.0f;
        red[x * cs] = tinted ? (rest * R[x] + r) / (rest + in) : R[x];
        green[x * cs] = tinted ? (rest * G[x] + g) / (rest + in) : G[x];
        blue[x * cs] = tinted ? (rest * B[x] + b) / (rest + in) : B[x];
    }
}

} // namespace fluid_even_detail

// `rowDone(y)`: row y of the grid holds its final values (called on the thread that wrote it).
template <class Mark, class Paper, class RowDone>
void fluid_even_wet_neighbours(const BoundingBox<int>& box, std::int64_t W, float* mass, float* densA,
                               float* densS, float* red, float* green, float* blue, std::int64_t rgbStride,
                               const Mark* marks, const Paper* paper, float paperMass, float shallow,
                               float deep, FluidEvenScratch& scratch, bool threads, FluidEvenPigment pigment,
                               const RowDone& rowDone)
{
    if (box.IsEmpty())
        return;
    const int w = box.x1 - box.x0 + 1, h = box.y1 - box.y0 + 1;
    // Rows of the box in the scratch arrays are w + 2 wide (a cell of margin either side), with a row
    // of margin above and below.
    const std::int64_t sw = std::int64_t(w) + 2;
    const std::size_t padded = std::size_t(sw) * std::size_t(h + 2);
    for (auto* v : {&scratch.mass, &scratch.a, &scratch.s, &scratch.r, &scratch.g, &scratch.b, &scratch.level,
                    &scratch.wet})
        if (v->size() < padded)
            v->resize(padded);
    const std::size_t faces = std::size_t(sw) * std::size_t(h + 1);
    const bool withPigment = pigment.share > 0.0f;
    for (auto* v : {&scratch.right, &scratch.below, &scratch.rightA, &scratch.rightS, &scratch.belowA,
                    &scratch.belowS})
        if (v->size() < faces)
            v->resize(faces);
    if (withPigment)
        for (auto* v : {&scratch.pigmentRight, &scratch.pigmentBelow})
            if (v->size() < faces)
                v->resize(faces);
    // The scratch cell of box cell (0, 0).
    const auto at = [sw](int py) { return std::size_t(py + 1) * std::size_t(sw) + 1; };
    float* const m = scratch.mass.data();
    float* const a = scratch.a.data();
    float* const s = scratch.s.data();
    float *const R = scratch.r.data(), *const G = scratch.g.data(), *const B = scratch.b.data();
    float* const lv = scratch.level.data();
    float* const wet = scratch.wet.data();
    // Face rows: row py + 1 holds the faces of box row py, row 0 those into the first row from above.
    const auto faceRow = [sw](int py) { return std::size_t(py + 1) * std::size_t(sw); };
    float* const right = scratch.right.data();
    float* const below = scratch.below.data();
    float *const rightA = scratch.rightA.data(), *const rightS = scratch.rightS.data();
    float *const belowA = scratch.belowA.data(), *const belowS = scratch.belowS.data();
    float* const pRight = withPigment ? scratch.pigmentRight.data() : nullptr;
    float* const pBelow = withPigment ? scratch.pigmentBelow.data() : nullptr;

    const float ramp = deep > shallow ? 1.0f / (deep - shallow) : 0.0f;
    const float pigmentRamp = pigment.deep > pigment.shallow ? 1.0f / (pigment.deep - pigment.shallow) : 0.0f;
    const float pShare = pigment.share, pShallow = pigment.shallow;

#pragma omp parallel if (threads)
    {
        // The margins: no water, not wet, no flow through the box's outer faces.
#pragma omp for schedule(static)
        for (int py = -1; py <= h; ++py) {
            const std::size_t k = at(py) - 1;
            if (py < 0 || py >= h) {
                std::fill_n(m + k, sw, 0.0f);
                std::fill_n(wet + k, sw, 0.0f);
            } else {
                m[k] = m[k + std::size_t(w) + 1] = 0.0f;
                wet[k] = wet[k + std::size_t(w) + 1] = 0.0f;
            }
        }
#pragma omp for schedule(static)
        for (int py = 0; py < h; ++py) {
            const std::int64_t c = std::int64_t(box.y0 + py) * W + box.x0;
            const std::size_t k = at(py);
            std::memcpy(m + k, mass + c, std::size_t(w) * sizeof(float));
            std::memcpy(a + k, densA + c, std::size_t(w) * sizeof(float));
            std::memcpy(s + k, densS + c, std::size_t(w) * sizeof(float));
            for (int x = 0; x < w; ++x) {
                R[k + std::size_t(x)] = red[(c + x) * rgbStride];
                G[k + std::size_t(x)] = green[(c + x) * rgbStride];
                B[k + std::size_t(x)] = blue[(c + x) * rgbStride];
            }
            const Mark* mk = marks + c;
            for (int x = 0; x < w; ++x)
                wet[k + std::size_t(x)] = mk[x] != 0 && m[k + std::size_t(x)] > 0.0f ? 1.0f : 0.0f;
            if (paper) {
                const Paper* pp = paper + c;
                for (int x = 0; x < w; ++x)
                    lv[k + std::size_t(x)] = m[k + std::size_t(x)] + paperMass * float(pp[x]);
            } else {
                std::memcpy(lv + k, m + k, std::size_t(w) * sizeof(float));
            }
        }
        // The faces' flows, each reckoned once: into cell b from its neighbour c, at most what the giver
        // may give.
#pragma omp for schedule(static)
        for (int py = -1; py < h; ++py) {
            const std::size_t fr = faceRow(py);
            if (py < 0) {
                std::fill_n(below + fr, sw, 0.0f);
                std::fill_n(belowA + fr, sw, 0.0f);
                std::fill_n(belowS + fr, sw, 0.0f);
                if (withPigment)
                    std::fill_n(pBelow + fr, sw, 0.0f);
                continue;
            }
            const std::size_t k = at(py);
            // Cell x of the row is b, its right (x + 1) or lower (x + sw) neighbour c; right[fr + x + 1]
            // is the face after cell x, right[fr] the one before the first.
            const auto face = [&](std::size_t ib, std::size_t ic) {
                const float shallower = std::min(m[ib], m[ic]);
                const float share = shallower >= deep ? kFluidEvenShare
                                    : ramp > 0.0f     ? kFluidEvenShare * std::max(0.0f, (shallower - shallow) * ramp)
                                                      : 0.0f;
                float f = share * (lv[ic] - lv[ib]);
                f = f > 0.0f ? std::min(f, kFluidEvenMostGiven * m[ic]) : std::max(f, -kFluidEvenMostGiven * m[ib]);
                return wet[ib] != 0.0f && wet[ic] != 0.0f ? f : 0.0f;
            };
            // Into b from c, at most a twentieth of the giver's pigment: with the water's fifths a cell
            // never gives more than it holds.
            const auto pigmentFace = [&](std::size_t ib, std::size_t ic) {
                const float ab = std::max(0.0f, a[ib]), ac = std::max(0.0f, a[ic]);
                const float shallower = std::min(m[ib], m[ic]);
                float fp = pShare * std::clamp((shallower - pShallow) * pigmentRamp, 0.0f, 1.0f) * shallower *
                           (ac / m[ic] - ab / m[ib]);
                fp = fp > 0.0f ? std::min(fp, 0.05f * ac) : std::max(fp, -0.05f * ab);
                return wet[ib] != 0.0f && wet[ic] != 0.0f ? fp : 0.0f;
            };
            // What the water takes along, at the giver's concentration: both cells of the face add the
            // same figures (a flow's negation is exact), so each is reckoned once.
            const auto carried = [&](float f, std::size_t ib, std::size_t ic, float* fa, float* fs) {
                const std::size_t giver = f > 0.0f ? ic : ib;
                const bool flows = f != 0.0f;
                *fa = flows ? f * std::max(0.0f, a[giver]) / m[giver] : 0.0f;
                *fs = flows ? f * s[giver] / m[giver] : 0.0f;
            };
            right[fr] = rightA[fr] = rightS[fr] = 0.0f;
            for (int x = 0; x < w; ++x) {
                const std::size_t ib = k + std::size_t(x), ic = ib + 1, j = fr + std::size_t(x) + 1;
                right[j] = face(ib, ic);
                carried(right[j], ib, ic, rightA + j, rightS + j);
            }
            for (int x = 0; x < w; ++x) {
                const std::size_t ib = k + std::size_t(x), ic = ib + std::size_t(sw), j = fr + std::size_t(x);
                below[j] = face(ib, ic);
                carried(below[j], ib, ic, belowA + j, belowS + j);
            }
            if (withPigment) {
                pRight[fr] = 0.0f;
                for (int x = 0; x < w; ++x)
                    pRight[fr + std::size_t(x) + 1] = pigmentFace(k + std::size_t(x), k + std::size_t(x) + 1);
                for (int x = 0; x < w; ++x)
                    pBelow[fr + std::size_t(x)] =
                        pigmentFace(k + std::size_t(x), k + std::size_t(x) + std::size_t(sw));
            }
        }
#pragma omp for schedule(static)
        for (int py = 0; py < h; ++py) {
            const std::size_t k = at(py), fr = faceRow(py), fa = faceRow(py - 1);
            const std::int64_t c = std::int64_t(box.y0 + py) * W + box.x0;
            const fluid_even_detail::FaceRows f{right + fr, rightA + fr, rightS + fr, below + fr, belowA + fr,
                                                belowS + fr, below + fa, belowA + fa, belowS + fa,
                                                withPigment ? pRight + fr : nullptr,
                                                withPigment ? pBelow + fr : nullptr,
                                                withPigment ? pBelow + fa : nullptr};
            float *const cr = red + c * rgbStride, *const cg = green + c * rgbStride,
                         *const cb = blue + c * rgbStride;
            const auto settle = [&](auto pigmentTag, auto strideTag) {
                fluid_even_detail::settle_row<decltype(pigmentTag)::value, decltype(strideTag)::value>(
                    w, m + k, a + k, s + k, R + k, G + k, B + k, wet + k, f, sw, mass + c, densA + c, densS + c,
                    cr, cg, cb, rgbStride);
            };
            using Yes = std::true_type;
            using No = std::false_type;
            if (rgbStride == 1)
                withPigment ? settle(Yes{}, std::integral_constant<int, 1>{})
                            : settle(No{}, std::integral_constant<int, 1>{});
            else if (rgbStride == 3)
                withPigment ? settle(Yes{}, std::integral_constant<int, 3>{})
                            : settle(No{}, std::integral_constant<int, 3>{});
            else
                withPigment ? settle(Yes{}, std::integral_constant<int, 0>{})
                            : settle(No{}, std::integral_constant<int, 0>{});
            rowDone(box.y0 + py);
        }
    }
}

template <class Mark, class Paper>
void fluid_even_wet_neighbours(const BoundingBox<int>& box, std::int64_t W, float* mass, float* densA,
                               float* densS, float* red, float* green, float* blue, std::int64_t rgbStride,
                               const Mark* marks, const Paper* paper, float paperMass, float shallow,
                               float deep, FluidEvenScratch& scratch, bool threads,
                               FluidEvenPigment pigment = {})
{
    fluid_even_wet_neighbours(box, W, mass, densA, densS, red, green, blue, rgbStride, marks, paper, paperMass,
                              shallow, deep, scratch, threads, pigment, [](int) {});
}
