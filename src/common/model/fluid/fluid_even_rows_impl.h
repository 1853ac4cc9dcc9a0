// The evening's row loops (fluid_even.h), compiled once per instruction set: the including unit names
// the namespace in TAVRINE_FLUID_EVEN_ROWS_NS, the cells a vector holds in TAVRINE_FLUID_EVEN_LANES,
// and sets the target. The loops over planes take their cells as gcc's vector types, with selects
// for branches; the rest have no branches, so that the compiler vectorises them. Each cell's
// operations stay in the order written, so that every set gives the same bytes.

#include "model/fluid/fluid_even.h"

#include <cstdint>
#include <cstring>

// gcc moves what only one side of a select uses into a branch, which its vectoriser then cannot undo.
#if defined(__GNUC__) && !defined(__clang__)
#define TAVRINE_EVEN_NO_SINK __attribute__((optimize("no-tree-sink")))
#else
#define TAVRINE_EVEN_NO_SINK
#endif

namespace TAVRINE_FLUID_EVEN_ROWS_NS {
namespace {

using namespace fluid_even_detail;

// TAVRINE_FLUID_EVEN_LANES cells at once as gcc's vector types, or one as plain floats for a row's
// end: the same operations on each lane, in the same order.
constexpr int kLanes = TAVRINE_FLUID_EVEN_LANES;
typedef float VF __attribute__((vector_size(4 * kLanes)));
typedef int VB __attribute__((vector_size(4 * kLanes)));

struct LanesN {
    using F = VF;
    using B = VB;
    static F load(const float* p)
    {
        F v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    static void store(float* p, F v) { std::memcpy(p, &v, sizeof v); }
    static F all(float x) { return F{} + x; }
    static F pick(B m, F a, F b) { return m ? a : b; }
    // std::min, std::max and std::clamp by value (min_of, max_of, clamp_of).
    static F least(F a, F b) { return b < a ? b : a; }
    static F most(F a, F b) { return a < b ? b : a; }
    static F within(F v, F lo, F hi) { return v < lo ? lo : (hi < v ? hi : v); }
};

struct Lanes1 {
    using F = float;
    using B = bool;
    static F load(const float* p) { return *p; }
    static void store(float* p, F v) { *p = v; }
    static F all(float x) { return x; }
    static F pick(B m, F a, F b) { return m ? a : b; }
    static F least(F a, F b) { return min_of(a, b); }
    static F most(F a, F b) { return max_of(a, b); }
    static F within(F v, F lo, F hi) { return clamp_of(v, lo, hi); }
};

// The face between cell x of b and x + dx of c, into b from c: its water f, the pigment fa and
// structure fs the water takes along, and (Pigment) the pigment's own flow fp.
template <bool Pigment, class L>
inline void face_at(const Params& q, const Row& b, const Row& c, int x, int dx, const Faces& out)
{
    using F = typename L::F;
    using B = typename L::B;
    const int y = x + dx;
    // Each value once, before any select: the compiler's own vectorising turned selected loads into
    // masked loads and stores, which some processors take slowly.
    const F mb = L::load(b.m + x), mc = L::load(c.m + y), lb = L::load(b.lv + x), lc = L::load(c.lv + y);
    const F wb = L::load(b.wet + x), wc = L::load(c.wet + y);
    const F ab = L::load(b.a + x), ac = L::load(c.a + y), sb = L::load(b.s + x), sc = L::load(c.s + y);
    const F zero = L::all(0.0f);
    const F shallower = L::least(mb, mc);
    // Over deep: the full share; else on the ramp (none without one).
    const F ramped = L::all(q.ramp > 0.0f ? q.share : 0.0f) * L::most(zero, (shallower - q.shallow) * q.ramp);
    const F share = L::pick(shallower >= q.deep, L::all(q.share), ramped);
    F f = share * (lc - lb);
    const F most = kFluidEvenMostGiven * mc, least = -kFluidEvenMostGiven * mb;
    f = L::pick(f > zero, L::least(f, most), L::most(f, least));
    const B both = (wb != zero) & (wc != zero);
    f = L::pick(both, f, zero);
    const B fromC = f > zero, flows = f != zero;
    // The share of the giver's water that goes, at most a fifth: its pigment and structure go alike.
    const F gone = f / L::pick(fromC, mc, mb);
    const F fa = gone * L::most(zero, L::pick(fromC, ac, ab)), fs = gone * L::pick(fromC, sc, sb);
    L::store(out.f + y, f);
    L::store(out.fa + y, L::pick(flows, fa, zero));
    L::store(out.fs + y, L::pick(flows, fs, zero));
    if (Pigment) {
        // At most a twentieth of the giver's pigment: with the water's fifths a cell never gives
        // more than it holds. Only in deep water, where both concentrations are finite (a cell of
        // hardly any water may have none): the flow is reckoned everywhere and kept only there.
        const F kb = L::load(b.ka + x), kc = L::load(c.ka + y);
        const F pb = L::most(zero, ab), pc = L::most(zero, ac);
        const F depth = L::within((shallower - q.pShallow) * q.pRamp, zero, L::all(1.0f));
        const F wanted = L::all(q.pShare) * depth * shallower * (kc - kb);
        F fp = L::pick(depth > zero, wanted, zero);
        const F pMost = 0.05f * pc, pLeast = -0.05f * pb;
        fp = L::pick(fp > zero, L::least(fp, pMost), L::most(fp, pLeast));
        L::store(out.p + y, L::pick(both, fp, zero));
    }
}

// Into b from c (Rows::faces).
template <bool Pigment>
void faces_row(const Params& q, int w, int dx, const Row& b, const Row& c, const Faces& out)
{
    int x = 0;
    for (; x + kLanes <= w; x += kLanes)
        face_at<Pigment, LanesN>(q, b, c, x, dx, out);
    for (; x < w; ++x)
        face_at<Pigment, Lanes1>(q, b, c, x, dx, out);
}

// The old colours of a cell (and the lanes after it).
template <class L> struct Rgb {
    typename L::F r, g, b;
};
template <class L> inline Rgb<L> rgb_at(const float* R, const float* G, const float* B, int x)
{
    return {L::load(R + x), L::load(G + x), L::load(B + x)};
}

// Cell x (and the lanes after it) of row `cur` takes its faces' flows, in the order right, below,
// left, above: each face's water first, then its pigment. `own`: its old colours; `next`, `prev`,
// `under`, `over`: those of the cells after it, before it, below and above. A cell that is not wet
// keeps its values (given back as they were, so that there is no branch on the stores). `put(x, mass,
// densS, densA, r, g, b)` stores the new values.
template <bool Pigment, int Axes, class L, class Put>
inline void settle_at(int x, const Row& cur, const Rgb<L>& own, const Rgb<L>& next, const Rgb<L>& prev,
                      const Rgb<L>& under, const Rgb<L>& over, const Faces& right, const Faces& below,
                      const Faces& above, const Put& put)
{
    using F = typename L::F;
    using B = typename L::B;
    const F zero = L::all(0.0f);
    const F mi = L::load(cur.m + x), ax = L::load(cur.a + x), sx = L::load(cur.s + x);
    const F Rx = own.r, Gx = own.g, Bx = own.b;
    F dm = zero, out = zero, in = zero, ds = zero, r = zero, g = zero, b = zero;
    const F ai = L::most(zero, ax);
    // Pigment that comes in is a flow's positive part, with the colours of the cell it comes from; what
    // goes out is its negative part (adding a zero keeps a sum).
    const auto pigment = [&](F pin, const Rgb<L>& j) {
        const F gain = L::most(pin, zero);
        in += gain;
        r += gain * j.r;
        g += gain * j.g;
        b += gain * j.b;
        out -= L::least(pin, zero);
    };
    // A face's pigment has the sign of its water, and a face that carries no water carries none.
    const auto water = [&](F into, F fa, F fs, const Rgb<L>& j) {
        dm += into;
        pigment(fa, j);
        ds += fs;
    };
    if (Axes & kFluidEvenAcross) {
        water(L::load(right.f + x + 1), L::load(right.fa + x + 1), L::load(right.fs + x + 1), next);
        if (Pigment)
            pigment(L::load(right.p + x + 1), next);
    }
    if (Axes & kFluidEvenDown) {
        water(L::load(below.f + x), L::load(below.fa + x), L::load(below.fs + x), under);
        if (Pigment)
            pigment(L::load(below.p + x), under);
    }
    if (Axes & kFluidEvenAcross) {
        water(-L::load(right.f + x), -L::load(right.fa + x), -L::load(right.fs + x), prev);
        if (Pigment)
            pigment(-L::load(right.p + x), prev);
    }
    if (Axes & kFluidEvenDown) {
        water(-L::load(above.f + x), -L::load(above.fa + x), -L::load(above.fs + x), over);
        if (Pigment)
            pigment(-L::load(above.p + x), over);
    }
    const B isWet = L::load(cur.wet + x) != zero;
    const F rest = ai - out;
    const F kept = rest + in;
    const B tinted = isWet & (in > zero) & (kept > zero);
    // Quotients, not a reciprocal: the pigment left may be a few denormals, whose reciprocal is none.
    const F nr = (rest * Rx + r) / kept, ng = (rest * Gx + g) / kept, nb = (rest * Bx + b) / kept;
    put(x, L::pick(isWet, mi + dm, mi), L::pick(isWet, sx + ds, sx),
        L::pick(isWet, kept + L::least(zero, ax), ax), L::pick(tinted, nr, Rx), L::pick(tinted, ng, Gx),
        L::pick(tinted, nb, Bx));
}

// The cells just before those of `b`, where `a` holds the cells before b's: a's last lane, then all
// of b's lanes but its last.
inline VF after_last(VF a, VF b)
{
#if defined(__clang__)
    // clang (the fuzz build) names the same shuffle of the two vectors' lanes otherwise.
#if TAVRINE_FLUID_EVEN_LANES == 8
    return __builtin_shufflevector(a, b, 7, 8, 9, 10, 11, 12, 13, 14);
#else
    return __builtin_shufflevector(a, b, 3, 4, 5, 6);
#endif
#else
    typedef std::int32_t VI __attribute__((vector_size(4 * kLanes)));
#if TAVRINE_FLUID_EVEN_LANES == 8
    return __builtin_shuffle(a, b, VI{7, 8, 9, 10, 11, 12, 13, 14});
#else
    return __builtin_shuffle(a, b, VI{3, 4, 5, 6});
#endif
#endif
}

// Whether one of the n cells of `wet` from x on is wet. The others keep their values in the settle,
// which stores them back as they were: where none is wet nothing is stored, so that the pages of the
// paper that the box spans and no paint reached stay unwritten (and cost no memory).
inline bool any_wet(const float* wet, int x, int n)
{
    int any = 0;
    for (int i = 0; i < n; ++i)
        any |= int(wet[x + i] != 0.0f);
    return any != 0;
}

// The cells of one row take their faces' flows (settle_at) and are written to the grid's row. Stride:
// the colour channels' stride, 0 for `rgbStride`; 1: planes, taken several cells at a time and read in
// place (cur's colours are the grid's: the cell before each one takes the old colours it had, and
// `keep` receives them for the row below); 3: one interleaved array, green and blue just after red.
template <bool Pigment, int Stride, int Axes>
TAVRINE_EVEN_NO_SINK void settle_row(int w, const Row& up, const Row& cur, const Row& down,
                                     const Faces& right, const Faces& below, const Faces& above,
                                     const Row& keep, float* mass, float* densA, float* densS, float* red,
                                     float* green, float* blue, std::int64_t rgbStride)
{
    const std::int64_t cs = Stride > 0 ? Stride : rgbStride;
    int x = 0;
    // In place, the old colours of the cell before: none before the row, where no face carries.
    Rgb<Lanes1> last{0.0f, 0.0f, 0.0f};
    if (Stride == 1) {
        const auto put = [&](int i, VF m, VF s, VF a, VF r, VF g, VF b) {
            LanesN::store(mass + i, m);
            LanesN::store(densS + i, s);
            LanesN::store(densA + i, a);
            LanesN::store(red + i, r);
            LanesN::store(green + i, g);
            LanesN::store(blue + i, b);
        };
        Rgb<LanesN> before{LanesN::all(0.0f), LanesN::all(0.0f), LanesN::all(0.0f)};
        for (; x + kLanes <= w; x += kLanes) {
            const Rgb<LanesN> own = rgb_at<LanesN>(cur.R, cur.G, cur.B, x);
            const Rgb<LanesN> prev{after_last(before.r, own.r), after_last(before.g, own.g),
                                   after_last(before.b, own.b)};
            if (any_wet(cur.wet, x, kLanes))
                settle_at<Pigment, Axes, LanesN>(x, cur, own, rgb_at<LanesN>(cur.R, cur.G, cur.B, x + 1),
                                                 prev, rgb_at<LanesN>(down.R, down.G, down.B, x),
                                                 rgb_at<LanesN>(up.R, up.G, up.B, x), right, below, above,
                                                 put);
            if (Axes & kFluidEvenDown) {
                LanesN::store(keep.R + x, own.r);
                LanesN::store(keep.G + x, own.g);
                LanesN::store(keep.B + x, own.b);
            }
            before = own;
        }
        if (x > 0)
            last = Rgb<Lanes1>{before.r[kLanes - 1], before.g[kLanes - 1], before.b[kLanes - 1]};
    }
    const auto put = [&](int i, float m, float s, float a, float r, float g, float b) {
        mass[i] = m;
        densS[i] = s;
        densA[i] = a;
        // Interleaved colours are stored through the one pointer, as a group the compiler can shuffle.
        if (Stride == 3) {
            red[i * 3] = r;
            red[i * 3 + 1] = g;
            red[i * 3 + 2] = b;
        } else {
            red[i * cs] = r;
            green[i * cs] = g;
            blue[i * cs] = b;
        }
    };
    const auto cell = [&](int i, const Rgb<Lanes1>& prev) {
        settle_at<Pigment, Axes, Lanes1>(i, cur, rgb_at<Lanes1>(cur.R, cur.G, cur.B, i),
                                         rgb_at<Lanes1>(cur.R, cur.G, cur.B, i + 1), prev,
                                         rgb_at<Lanes1>(down.R, down.G, down.B, i),
                                         rgb_at<Lanes1>(up.R, up.G, up.B, i), right, below, above, put);
    };
    if (Stride == 1) {
        // In place, the cell before holds its new colours: its old ones are carried along.
        for (; x < w; ++x) {
            const Rgb<Lanes1> own = rgb_at<Lanes1>(cur.R, cur.G, cur.B, x);
            if (cur.wet[x] != 0.0f)
                cell(x, last);
            if (Axes & kFluidEvenDown) {
                keep.R[x] = own.r;
                keep.G[x] = own.g;
                keep.B[x] = own.b;
            }
            last = own;
        }
        return;
    }
    // In spans, so that the loop over a span with wet cells still vectorises.
    constexpr int kSpan = 64;
    while (x < w) {
        const int end = x + kSpan < w ? x + kSpan : w;
        if (!any_wet(cur.wet, x, end - x)) {
            x = end;
            continue;
        }
#ifndef __clang__
#pragma GCC ivdep
#endif
        for (; x < end; ++x)
            cell(x, rgb_at<Lanes1>(cur.R, cur.G, cur.B, x - 1));
    }
}

void faces(const Params& q, int w, int dx, const Row& b, const Row& c, const Faces& out, bool pigment)
{
    if (pigment)
        faces_row<true>(q, w, dx, b, c, out);
    else
        faces_row<false>(q, w, dx, b, c, out);
}

// The faces that carry and whether there is pigment, as constants.
template <int Stride>
void settle_with(int w, bool pigment, int axes, const Row& up, const Row& cur, const Row& down,
                 const Faces& right, const Faces& below, const Faces& above, const Row& keep, float* mass,
                 float* densA, float* densS, float* red, float* green, float* blue, std::int64_t rgbStride)
{
#define TAVRINE_EVEN_SETTLE(A)                                                                               \
    (pigment ? settle_row<true, Stride, A>(w, up, cur, down, right, below, above, keep, mass, densA, densS,  \
                                           red, green, blue, rgbStride)                                      \
             : settle_row<false, Stride, A>(w, up, cur, down, right, below, above, keep, mass, densA, densS, \
                                            red, green, blue, rgbStride))
    if (axes == kFluidEvenAcross)
        TAVRINE_EVEN_SETTLE(kFluidEvenAcross);
    else if (axes == kFluidEvenDown)
        TAVRINE_EVEN_SETTLE(kFluidEvenDown);
    else
        TAVRINE_EVEN_SETTLE(kFluidEvenBoth);
#undef TAVRINE_EVEN_SETTLE
}

// The colours' stride as a constant where it is one of the engines' (1: planes, 3: interleaved).
void settle(int w, bool pigment, int axes, const Row& up, const Row& cur, const Row& down, const Faces& right,
            const Faces& below, const Faces& above, const Row& keep, float* mass, float* densA, float* densS,
            float* red, float* green, float* blue, std::int64_t rgbStride)
{
    if (rgbStride == 1)
        settle_with<1>(w, pigment, axes, up, cur, down, right, below, above, keep, mass, densA, densS, red,
                       green, blue, rgbStride);
    else if (rgbStride == 3 && green == red + 1 && blue == red + 2)
        settle_with<3>(w, pigment, axes, up, cur, down, right, below, above, keep, mass, densA, densS, red,
                       green, blue, rgbStride);
    else
        settle_with<0>(w, pigment, axes, up, cur, down, right, below, above, keep, mass, densA, densS, red,
                       green, blue, rgbStride);
}

template <class Mark, class Paper>
TAVRINE_EVEN_NO_SINK void wet_level(int w, const Row& r, const Mark* __restrict marks,
                                    const Paper* __restrict paper, float paperMass)
{
    float* __restrict wet = r.wet, * __restrict lv = r.lv, * __restrict ka = r.ka;
    const float* __restrict m = r.m, * __restrict a = r.a;
    // The pigment's concentration, once a cell for the two faces that compare it.
#ifndef __clang__
#pragma GCC ivdep
#endif
    for (int x = 0; x < w; ++x) {
        const float mi = m[x];
        const bool has = mi > 0.0f;
        wet[x] = ((marks[x] != 0) & has) ? 1.0f : 0.0f;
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

// The same for the SIMD engine's planes, several cells at a time (the compiler's own vectorising of
// wet_level loads the pigment under a mask), the row's end through wet_level.
void wet_planes(int w, const Row& r, const std::int32_t* marks, const float* paper, float paperMass)
{
    typedef std::int32_t VI __attribute__((vector_size(4 * kLanes)));
    const VF zero = LanesN::all(0.0f), one = LanesN::all(1.0f);
    int x = 0;
    for (; x + kLanes <= w; x += kLanes) {
        VI mark;
        std::memcpy(&mark, marks + x, sizeof mark);
        const VF mi = LanesN::load(r.m + x), a = LanesN::load(r.a + x);
        const VB has = mi > zero;
        LanesN::store(r.wet + x, LanesN::pick((mark != 0) & has, one, zero));
        const VF inv = one / mi;
        LanesN::store(r.ka + x, LanesN::pick(has, LanesN::most(zero, a) * inv, zero));
        LanesN::store(r.lv + x, paper ? mi + paperMass * LanesN::load(paper + x) : mi);
    }
    const Row rest{r.m + x, r.a + x, r.s + x, r.R + x, r.G + x, r.B + x, r.lv + x, r.wet + x, r.ka + x};
    wet_level(w - x, rest, marks + x, paper ? paper + x : nullptr, paperMass);
}

void colours3(int w, const Row& r, const float* __restrict rgb)
{
    float* __restrict R = r.R, * __restrict G = r.G, * __restrict B = r.B;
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
#undef TAVRINE_FLUID_EVEN_LANES
