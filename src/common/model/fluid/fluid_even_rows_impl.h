// The evening's row loops (fluid_even.h), compiled once per instruction set: the including unit names
// the namespace in TAVRINE_FLUID_EVEN_ROWS_NS and sets the target. The loops have no branches, so that
// the compiler vectorises them, and keep each cell's operations in the order written, so that every
// set gives the same bytes.

#include "model/fluid/fluid_even.h"

#include <cstdint>

// gcc moves what only one side of a select uses into a branch, which its vectoriser then cannot undo.
#if defined(__GNUC__) && !defined(__clang__)
#define TAVRINE_EVEN_NO_SINK __attribute__((optimize("no-tree-sink")))
#else
#define TAVRINE_EVEN_NO_SINK
#endif

namespace TAVRINE_FLUID_EVEN_ROWS_NS {
namespace {

using namespace fluid_even_detail;

// Into b from c (Rows::faces).
template <bool Pigment>
TAVRINE_EVEN_NO_SINK void faces_row(const Params& q, int w, int dx, const Row& b, const Row& c, const Faces& out)
{
    const float *__restrict bm = b.m, *__restrict ba = b.a, *__restrict bs = b.s, *__restrict bka = b.ka,
                            *__restrict blv = b.lv, *__restrict bwet = b.wet;
    const float *__restrict cm = c.m + dx, *__restrict ca = c.a + dx, *__restrict cs = c.s + dx,
                            *__restrict cka = c.ka + dx, *__restrict clv = c.lv + dx, *__restrict cwet = c.wet + dx;
    float *__restrict of = out.f + dx, *__restrict ofa = out.fa + dx, *__restrict ofs = out.fs + dx,
                      *__restrict op = Pigment ? out.p + dx : nullptr;
    const float deep = q.deep, shallow = q.shallow, ramp = q.ramp;
    const float full = q.share, rampShare = ramp > 0.0f ? full : 0.0f;
    // Every value is loaded whatever the selects keep, so that the loop has no branch.
#pragma GCC ivdep
    for (int x = 0; x < w; ++x) {
        const float mb = bm[x], mc = cm[x];
        const float shallower = min_of(mb, mc);
        // Over deep: the full share; else on the ramp (none without one).
        const float ramped = rampShare * max_of(0.0f, (shallower - shallow) * ramp);
        const float share = shallower >= deep ? full : ramped;
        float f = share * (clv[x] - blv[x]);
        const float most = kFluidEvenMostGiven * mc, least = -kFluidEvenMostGiven * mb;
        f = f > 0.0f ? min_of(f, most) : max_of(f, least);
        const bool both = (bwet[x] != 0.0f) & (cwet[x] != 0.0f);
        f = both ? f : 0.0f;
        const bool fromC = f > 0.0f, flows = f != 0.0f;
        // The share of the giver's water that goes, at most a fifth: its pigment and structure go alike.
        const float gone = f / (fromC ? mc : mb);
        const float fa = gone * max_of(0.0f, fromC ? ca[x] : ba[x]), fs = gone * (fromC ? cs[x] : bs[x]);
        of[x] = f;
        ofa[x] = flows ? fa : 0.0f;
        ofs[x] = flows ? fs : 0.0f;
        if (Pigment) {
            // At most a twentieth of the giver's pigment: with the water's fifths a cell never gives
            // more than it holds.
            // Only in deep water, where both concentrations are finite (a cell of hardly any water may
            // have none).
            const float pb = max_of(0.0f, ba[x]), pc = max_of(0.0f, ca[x]);
            const float depth = clamp_of((shallower - q.pShallow) * q.pRamp, 0.0f, 1.0f);
            float fp = depth > 0.0f ? q.pShare * depth * shallower * (cka[x] - bka[x]) : 0.0f;
            const float pMost = 0.05f * pc, pLeast = -0.05f * pb;
            fp = fp > 0.0f ? min_of(fp, pMost) : max_of(fp, pLeast);
            op[x] = both ? fp : 0.0f;
        }
    }
}

// The cells of one row take their faces' flows, in the order right, below, left, above: each face's
// water first, then its pigment. Cells that are not wet keep their values (written back as they were,
// so that the loop has no branch on the stores). Stride: the colour channels' stride, 0 for `rgbStride`;
// 3: one interleaved array, green and blue just after red.
template <bool Pigment, int Stride>
TAVRINE_EVEN_NO_SINK void settle_row(int w, const Row& up, const Row& cur, const Row& down, const Faces& right,
                       const Faces& below, const Faces& above, float* mass, float* densA, float* densS,
                       float* red, float* green, float* blue, std::int64_t rgbStride)
{
    const std::int64_t cs = Stride > 0 ? Stride : rgbStride;
    const float *m = cur.m, *a = cur.a, *s = cur.s, *R = cur.R, *G = cur.G, *B = cur.B;
#pragma GCC ivdep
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
        // Quotients, not a reciprocal: the pigment left may be a few denormals, whose reciprocal is none.
        const float kept = rest + in;
        const float nr = (rest * R[x] + r) / kept, ng = (rest * G[x] + g) / kept, nb = (rest * B[x] + b) / kept;
        // Interleaved colours are stored through the one pointer, as a group the compiler can shuffle.
        if (Stride == 3) {
            red[x * 3] = tinted ? nr : R[x];
            red[x * 3 + 1] = tinted ? ng : G[x];
            red[x * 3 + 2] = tinted ? nb : B[x];
        } else {
            red[x * cs] = tinted ? nr : R[x];
            green[x * cs] = tinted ? ng : G[x];
            blue[x * cs] = tinted ? nb : B[x];
        }
    }
}

void faces(const Params& q, int w, int dx, const Row& b, const Row& c, const Faces& out, bool pigment)
{
    if (pigment)
        faces_row<true>(q, w, dx, b, c, out);
    else
        faces_row<false>(q, w, dx, b, c, out);
}

// The colours' stride as a constant where it is one of the engines' (1: planes, 3: interleaved).
void settle(int w, bool pigment, const Row& up, const Row& cur, const Row& down, const Faces& right,
            const Faces& below, const Faces& above, float* mass, float* densA, float* densS, float* red,
            float* green, float* blue, std::int64_t rgbStride)
{
#define TAVRINE_EVEN_SETTLE(P, S) settle_row<P, S>(w, up, cur, down, right, below, above, mass, densA, densS, red, green, blue, rgbStride)
    if (rgbStride == 1)
        pigment ? TAVRINE_EVEN_SETTLE(true, 1) : TAVRINE_EVEN_SETTLE(false, 1);
    else if (rgbStride == 3 && green == red + 1 && blue == red + 2)
        pigment ? TAVRINE_EVEN_SETTLE(true, 3) : TAVRINE_EVEN_SETTLE(false, 3);
    else
        pigment ? TAVRINE_EVEN_SETTLE(true, 0) : TAVRINE_EVEN_SETTLE(false, 0);
#undef TAVRINE_EVEN_SETTLE
}

template <class Mark, class Paper>
TAVRINE_EVEN_NO_SINK void wet_level(int w, const Row& r, const Mark* __restrict marks, const Paper* __restrict paper,
                                    float paperMass)
{
    float *__restrict wet = r.wet, *__restrict lv = r.lv, *__restrict ka = r.ka;
    const float *__restrict m = r.m, *__restrict a = r.a;
    // The pigment's concentration, once a cell for the two faces that compare it.
#pragma GCC ivdep
    for (int x = 0; x < w; ++x) {
        const float mi = m[x];
        const bool has = mi > 0.0f;
        wet[x] = (marks[x] != 0) & has ? 1.0f : 0.0f;
        const float inv = 1.0f / mi;
        ka[x] = has ? max_of(0.0f, a[x]) * inv : 0.0f;
    }
    if (paper) {
        for (int x = 0; x < w; ++x)
            lv[x] = m[x] + paperMass * float(paper[x]);
    } else {
        for (int x = 0; x < w; ++x)
            lv[x] = m[x];
    }
}

void wet_bytes(int w, const Row& r, const unsigned char* marks, const std::int8_t* paper, float paperMass)
{
    wet_level(w, r, marks, paper, paperMass);
}

void wet_planes(int w, const Row& r, const std::int32_t* marks, const float* paper, float paperMass)
{
    wet_level(w, r, marks, paper, paperMass);
}

void colours3(int w, const Row& r, const float* __restrict rgb)
{
    float *__restrict R = r.R, *__restrict G = r.G, *__restrict B = r.B;
    for (int x = 0; x < w; ++x) {
        R[x] = rgb[3 * x];
        G[x] = rgb[3 * x + 1];
        B[x] = rgb[3 * x + 2];
    }
}

} // namespace

extern const Rows kRows;
const Rows kRows{faces, settle, wet_bytes, wet_planes, colours3};

} // namespace TAVRINE_FLUID_EVEN_ROWS_NS

#undef TAVRINE_EVEN_NO_SINK
