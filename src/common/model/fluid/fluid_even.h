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
#ifdef _OPENMP
#include <omp.h>
#endif
#include <type_traits>
#include <vector>

// A tenth of the difference of the levels a step.
constexpr float kFluidEvenShare = 0.1f;
// A cell gives through a face at most this share of itself, so that it never goes below nothing.
constexpr float kFluidEvenMostGiven = 0.2f;

// Each thread's rows of old values and faces. A thread takes a band of the box's rows and evens them
// one after the other, keeping the old values of the row above, its own and the one below; the rows
// just beyond its band are copied before any thread writes, the rest are read as they come.
struct FluidEvenScratch {
    std::vector<std::vector<float>> threads;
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

// std::min, std::max and std::clamp by value, the same for every pair of floats: the row loops then
// take them as selects.
inline float min_of(float a, float b) { return b < a ? b : a; }
inline float max_of(float a, float b) { return a < b ? b : a; }
inline float clamp_of(float v, float lo, float hi) { return v < lo ? lo : (hi < v ? hi : v); }

// One row's old values, cells -1 .. w (a cell of margin either side, not wet).
struct Row {
    float *m, *a, *s, *R, *G, *B, *lv, *wet;
};

// The flows through one row of faces: the water into the first cell of each face from the second, the
// pigment and structure the water takes along (at the giver's concentration, signed as the water:
// both cells add the same figures, a flow's negation being exact), and the pigment's own flow.
struct Faces {
    float *f, *fa, *fs, *p;
};

struct Params {
    float shallow, deep, ramp, pShare, pShallow, pRamp;
};

// The faces between cell x of row b and cell x + dx of row c (b's right neighbour or the cell below):
// into b from c, at most what the giver may give. Index x + dx of `out`: the face after cell x (the one
// before the first: none) or below it.
template <bool Pigment>
inline void faces_row(const Params& q, int w, int dx, const Row& b, const Row& c, const Faces& out)
{
    const float *__restrict bm = b.m, *__restrict ba = b.a, *__restrict bs = b.s, *__restrict blv = b.lv,
                            *__restrict bwet = b.wet;
    const float *__restrict cm = c.m + dx, *__restrict ca = c.a + dx, *__restrict cs = c.s + dx,
                            *__restrict clv = c.lv + dx, *__restrict cwet = c.wet + dx;
    float *__restrict of = out.f + dx, *__restrict ofa = out.fa + dx, *__restrict ofs = out.fs + dx,
                      *__restrict op = Pigment ? out.p + dx : nullptr;
    const float deep = q.deep, shallow = q.shallow, ramp = q.ramp;
    const float rampShare = ramp > 0.0f ? kFluidEvenShare : 0.0f;
    // Every value is loaded and every quotient taken whatever the selects keep, so that the loop has no
    // branch (a quotient not kept may be of nothing by nothing).
    for (int x = 0; x < w; ++x) {
        const float mb = bm[x], mc = cm[x], ab = ba[x], ac = ca[x], sb = bs[x], sc = cs[x];
        const float shallower = min_of(mb, mc);
        // Over deep: the full share; else on the ramp (none without one).
        const float ramped = rampShare * max_of(0.0f, (shallower - shallow) * ramp);
        const float share = shallower >= deep ? kFluidEvenShare : ramped;
        float f = share * (clv[x] - blv[x]);
        const float most = kFluidEvenMostGiven * mc, least = -kFluidEvenMostGiven * mb;
        f = f > 0.0f ? min_of(f, most) : max_of(f, least);
        const bool both = (bwet[x] != 0.0f) & (cwet[x] != 0.0f);
        f = both ? f : 0.0f;
        const bool fromC = f > 0.0f, flows = f != 0.0f;
        const float ga = fromC ? ac : ab, gs = fromC ? sc : sb, gm = fromC ? mc : mb;
        const float fa = f * max_of(0.0f, ga) / gm, fs = f * gs / gm;
        of[x] = f;
        ofa[x] = flows ? fa : 0.0f;
        ofs[x] = flows ? fs : 0.0f;
        if (Pigment) {
            // At most a twentieth of the giver's pigment: with the water's fifths a cell never gives
            // more than it holds.
            const float pb = max_of(0.0f, ab), pc = max_of(0.0f, ac);
            float fp = q.pShare * clamp_of((shallower - q.pShallow) * q.pRamp, 0.0f, 1.0f) * shallower *
                       (pc / mc - pb / mb);
            const float pMost = 0.05f * pc, pLeast = -0.05f * pb;
            fp = fp > 0.0f ? min_of(fp, pMost) : max_of(fp, pLeast);
            op[x] = both ? fp : 0.0f;
        }
    }
}

inline void faces_right(const Params& q, int w, const Row& r, const Faces& out, bool withPigment)
{
    out.f[0] = out.fa[0] = out.fs[0] = 0.0f;
    if (withPigment) {
        out.p[0] = 0.0f;
        faces_row<true>(q, w, 1, r, r, out);
    } else {
        faces_row<false>(q, w, 1, r, r, out);
    }
}

// The faces between row b and row c below it.
inline void faces_below(const Params& q, int w, const Row& b, const Row& c, const Faces& out, bool withPigment)
{
    if (withPigment)
        faces_row<true>(q, w, 0, b, c, out);
    else
        faces_row<false>(q, w, 0, b, c, out);
}

// The cells of one row take their faces' flows, in the order right, below, left, above: each face's
// water first, then its pigment. Cells that are not wet keep their values (written back as they were,
// so that the loop has no branch on the stores). Stride: the colour channels' stride, 0 for `rgbStride`.
template <bool Pigment, int Stride>
inline void settle_row(int w, const Row& up, const Row& cur, const Row& down, const Faces& right,
                       const Faces& below, const Faces& above, float* mass, float* densA, float* densS,
                       float* red, float* green, float* blue, std::int64_t rgbStride)
{
    const std::int64_t cs = Stride > 0 ? Stride : rgbStride;
    const float *m = cur.m, *a = cur.a, *s = cur.s, *R = cur.R, *G = cur.G, *B = cur.B;
    for (int x = 0; x < w; ++x) {
        const float mi = m[x];
        float dm = 0.0f, out = 0.0f, in = 0.0f, ds = 0.0f, r = 0.0f, g = 0.0f, b = 0.0f;
        const float ai = max_of(0.0f, a[x]);
        // fa, fs: the face's pigment and structure, into the cell where positive (from the neighbour
        // whose colour is given), out of it where negative.
        const auto water = [&](float into, float fa, float fs, float Rj, float Gj, float Bj) {
            dm += into;
            const bool pos = into > 0.0f, neg = into < 0.0f;
            in = pos ? in + fa : in;
            r = pos ? r + fa * Rj : r;
            g = pos ? g + fa * Gj : g;
            b = pos ? b + fa * Bj : b;
            out = neg ? out - fa : out;
            ds = pos | neg ? ds + fs : ds;
        };
        const auto pigment = [&](float pin, float Rj, float Gj, float Bj) {
            const bool pos = pin > 0.0f;
            in = pos ? in + pin : in;
            r = pos ? r + pin * Rj : r;
            g = pos ? g + pin * Gj : g;
            b = pos ? b + pin * Bj : b;
            out = pos ? out : out - pin;
        };
        water(right.f[x + 1], right.fa[x + 1], right.fs[x + 1], R[x + 1], G[x + 1], B[x + 1]);
        if (Pigment)
            pigment(right.p[x + 1], R[x + 1], G[x + 1], B[x + 1]);
        water(below.f[x], below.fa[x], below.fs[x], down.R[x], down.G[x], down.B[x]);
        if (Pigment)
            pigment(below.p[x], down.R[x], down.G[x], down.B[x]);
        water(-right.f[x], -right.fa[x], -right.fs[x], R[x - 1], G[x - 1], B[x - 1]);
        if (Pigment)
            pigment(-right.p[x], R[x - 1], G[x - 1], B[x - 1]);
        water(-above.f[x], -above.fa[x], -above.fs[x], up.R[x], up.G[x], up.B[x]);
        if (Pigment)
            pigment(-above.p[x], up.R[x], up.G[x], up.B[x]);
        const bool isWet = cur.wet[x] != 0.0f;
        const float rest = ai - out;
        mass[x] = isWet ? mi + dm : mi;
        densS[x] = isWet ? s[x] + ds : s[x];
        densA[x] = isWet ? rest + in + min_of(0.0f, a[x]) : a[x];
        const bool tinted = isWet & (in > 0.0f) & (rest + in > 0.0f);
        const float nr = (rest * R[x] + r) / (rest + in), ng = (rest * G[x] + g) / (rest + in),
                    nb = (rest * B[x] + b) / (rest + in);
        red[x * cs] = tinted ? nr : R[x];
        green[x * cs] = tinted ? ng : G[x];
        blue[x * cs] = tinted ? nb : B[x];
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
    using namespace fluid_even_detail;
    if (box.IsEmpty())
        return;
    const int w = box.x1 - box.x0 + 1, h = box.y1 - box.y0 + 1;
    const bool withPigment = pigment.share > 0.0f;
    const Params q{shallow,
                   deep,
                   deep > shallow ? 1.0f / (deep - shallow) : 0.0f,
                   pigment.share,
                   pigment.shallow,
                   pigment.deep > pigment.shallow ? 1.0f / (pigment.deep - pigment.shallow) : 0.0f};
    // A row of values or faces, w + 2 floats.
    const std::size_t rw = std::size_t(w) + 2;
    // Five rows of values (the window of three, the one beyond the band below, an empty one), three rows
    // of faces (right, below, above: four arrays each).
    constexpr int kRows = 5, kFaceRows = 3;
    const std::size_t need = rw * (kRows * 8 + kFaceRows * 4);

    const auto rowAt = [&](std::vector<float>& pool, int i) {
        float* p = pool.data() + rw * 8 * std::size_t(i) + 1;
        return Row{p, p + rw, p + 2 * rw, p + 3 * rw, p + 4 * rw, p + 5 * rw, p + 6 * rw, p + 7 * rw};
    };
    const auto facesAt = [&](std::vector<float>& pool, int i) {
        float* p = pool.data() + rw * 8 * kRows + rw * 4 * std::size_t(i);
        return Faces{p, p + rw, p + 2 * rw, p + 3 * rw};
    };
    // Box row py's old values into r (its margins not wet, no water).
    const auto load = [&](const Row& r, int py) {
        const std::int64_t c = std::int64_t(box.y0 + py) * W + box.x0;
        std::memcpy(r.m, mass + c, std::size_t(w) * sizeof(float));
        std::memcpy(r.a, densA + c, std::size_t(w) * sizeof(float));
        std::memcpy(r.s, densS + c, std::size_t(w) * sizeof(float));
        if (rgbStride == 1) {
            std::memcpy(r.R, red + c, std::size_t(w) * sizeof(float));
            std::memcpy(r.G, green + c, std::size_t(w) * sizeof(float));
            std::memcpy(r.B, blue + c, std::size_t(w) * sizeof(float));
        } else {
            for (int x = 0; x < w; ++x) {
                r.R[x] = red[(c + x) * rgbStride];
                r.G[x] = green[(c + x) * rgbStride];
                r.B[x] = blue[(c + x) * rgbStride];
            }
        }
        const Mark* mk = marks + c;
        for (int x = 0; x < w; ++x)
            r.wet[x] = mk[x] != 0 && r.m[x] > 0.0f ? 1.0f : 0.0f;
        if (paper) {
            const Paper* pp = paper + c;
            for (int x = 0; x < w; ++x)
                r.lv[x] = r.m[x] + paperMass * float(pp[x]);
        } else {
            std::memcpy(r.lv, r.m, std::size_t(w) * sizeof(float));
        }
        r.m[-1] = r.m[w] = r.wet[-1] = r.wet[w] = 0.0f;
    };
    const auto empty = [&](const Row& r) {
        std::fill_n(r.m - 1, rw, 0.0f);
        std::fill_n(r.wet - 1, rw, 0.0f);
    };

#pragma omp parallel if (threads)
    {
#ifdef _OPENMP
        const int team = omp_get_num_threads(), me = omp_get_thread_num();
#else
        const int team = 1, me = 0;
#endif
#pragma omp single
        {
            if (scratch.threads.size() < std::size_t(team))
                scratch.threads.resize(std::size_t(team));
        }
        std::vector<float>& pool = scratch.threads[std::size_t(me)];
        if (pool.size() < need)
            pool.resize(need);
        // The band of rows [first, last], as even as the team allows.
        const int first = int(std::int64_t(h) * me / team), last = int(std::int64_t(h) * (me + 1) / team) - 1;
        Row window[3] = {rowAt(pool, 0), rowAt(pool, 1), rowAt(pool, 2)};
        const Row beyond = rowAt(pool, 3), none = rowAt(pool, 4);
        Faces right = facesAt(pool, 0), below = facesAt(pool, 1), above = facesAt(pool, 2);
        // The rows next to the band, which their own threads may write before this one reads them.
        if (first <= last) {
            empty(none);
            if (first > 0)
                load(window[0], first - 1);
            if (last + 1 < h)
                load(beyond, last + 1);
        }
#pragma omp barrier
        if (first <= last) {
            const Row* up = first > 0 ? &window[0] : &none;
            load(window[1], first);
            faces_below(q, w, *up, window[1], above, withPigment);
            int slot = 1;
            for (int py = first; py <= last; ++py) {
                const Row& cur = window[slot];
                const Row* down = &none;
                if (py + 1 <= last) {
                    down = &window[(slot + 1) % 3];
                    load(*down, py + 1);
                } else if (py + 1 < h) {
                    down = &beyond;
                }
                faces_right(q, w, cur, right, withPigment);
                faces_below(q, w, cur, *down, below, withPigment);
                const std::int64_t c = std::int64_t(box.y0 + py) * W + box.x0;
                float *const cr = red + c * rgbStride, *const cg = green + c * rgbStride,
                             *const cb = blue + c * rgbStride;
                const auto settle = [&](auto pigmentTag, auto strideTag) {
                    settle_row<decltype(pigmentTag)::value, decltype(strideTag)::value>(
                        w, *up, cur, *down, right, below, above, mass + c, densA + c, densS + c, cr, cg, cb,
                        rgbStride);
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
                // The faces below this row are those above the next.
                std::swap(above, below);
                up = &cur;
                slot = (slot + 1) % 3;
            }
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
