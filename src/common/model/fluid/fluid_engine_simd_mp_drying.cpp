// The SIMD+OpenMP engine's drying (DryDensity): evaporation and the pigment the paper takes, in rows
// that keep the serial order's bytes on any number of threads.
#include "model/fluid/fluid_engine_simd_mp.h"
#include "model/fluid/fluid_engine_simd_mp_lanes.h"

#include "model/fluid/fluid_params.h"

#include <omp.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace {

// The least float f with double(f) >= limit: for every float v, double(v) < limit is v < f.
float float_limit(double limit)
{
    float f = float(limit);
    while (double(f) < limit)
        f = std::nextafter(f, INFINITY);
    while (double(std::nextafter(f, -INFINITY)) >= limit)
        f = std::nextafter(f, -INFINITY);
    return f;
}

// A lane mask of four floats as a mask of four doubles.
FLUID_AVX2 inline __m256d mask_pd(__m128 m)
{
    return _mm256_castsi256_pd(_mm256_cvtepi32_epi64(_mm_castps_si128(m)));
}

struct DryPlanes {
    float *mass, *flow, *dR, *dG, *dB, *dA, *dS, *mR, *mG, *mB, *mA, *mS;
    const float *paper, *toOpacity;
    std::int64_t W;
    float flowDry, paperDryScale, paperOffset, drymeStruct, drymeSub, wetWater;
    double drymeEdge, k, wetme;
    bool evaporate;
    // double(v) below 1e-8, 0.001 and 0.0001 as float comparisons.
    float tiny, lowFlow, lowMix;
};

// Where the eight-cell drying takes the 3 x 3 counts of dA > 10 from and where its results go:
// Neighbours counts the planes around the cells and dries them in place; Masks counts the mask rows
// of DryRows and only finds the counts and the new masks; Stored dries in place with the counts Masks
// found.
enum class DryCounts { Neighbours, Masks, Stored };

// One row's dA > 10 masks (-1 or 0) around a row dried apart from the rows next to it, column x of the
// step box at [x], and its counts: per cell the 3 x 3 count in the low four bits and 16 where it ends
// above 10.
struct DryRows {
    const std::int32_t* up;   // the row above, dried
    const std::int32_t* was;  // this row as it was
    const std::int32_t* down; // the row below, as it was
    std::int32_t* dried;      // this row dried, as far as it is
    std::uint8_t* counts;
};
constexpr int kDriedBit = 16, kCountBits = 15;

FLUID_AVX2 inline __m256i ld8i(const std::int32_t* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// The low bytes of eight lanes.
FLUID_AVX2 inline void store_bytes8(std::uint8_t* out, __m256i v)
{
    const __m256i low =
        _mm256_shuffle_epi8(v, _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                                0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1));
    const std::uint32_t lo = std::uint32_t(_mm256_cvtsi256_si32(low)),
                        hi = std::uint32_t(_mm256_extract_epi32(low, 4));
    const std::uint64_t both = std::uint64_t(hi) << 32 | lo;
    std::memcpy(out, &both, sizeof both);
}

// The dA > 10 masks of n cells.
FLUID_AVX2 void ten_masks8(const float* dA, std::int32_t* out, int n)
{
    int i = 0;
    for (; i + 8 <= n; i += 8)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                            _mm256_castps_si256(gt8(ld8(dA + i), set8(10.0f))));
    for (; i < n; ++i)
        out[i] = dA[i] > 10.0f ? -1 : 0;
}

// DryDensity's four-cell step on eight cells at once, from cell x of the row at first on (column x of
// rows in DryRows); unless the counts are Stored, as long as the seven inner left neighbours the
// vector counted as they were stay on the same side of the threshold. Returns the first cell it left.
template <DryCounts C>
FLUID_AVX2 int dry_run8(const DryPlanes& p, std::int64_t first, int x, int x1, const DryRows& rows)
{
    constexpr bool inPlace = C != DryCounts::Masks;
    const V8 zero = _mm256_setzero_ps(), one = set8(1.0f), ten = set8(10.0f);
    const std::int64_t W = p.W;
    // Masks counts the left neighbour of a vector as it was, so that the vectors do not wait for one
    // another, and gives way to the cells one by one after a vector whose last cell crossed.
    bool leftCrossed = C == DryCounts::Masks && x + 8 <= x1 && rows.dried[x - 1] != rows.was[x - 1];
    for (; x + 8 <= x1; x += 8) {
        const std::int64_t c = first + x;
        V8 ms = ld8(p.mass + c), a = ld8(p.dA + c), sS = ld8(p.dS + c), ma = ld8(p.mA + c),
           mS8 = ld8(p.mS + c);
        V8 r8 = ld8(p.dR + c), g8 = ld8(p.dG + c), b8 = ld8(p.dB + c);
        V8 mr = ld8(p.mR + c), mg = ld8(p.mG + c), mb = ld8(p.mB + c);
        const V8 before = gt8(a, ten);
        __m256i count = _mm256_setzero_si256();
        if (C == DryCounts::Masks) {
            const __m256i up = _mm256_add_epi32(_mm256_add_epi32(ld8i(rows.up + x - 1), ld8i(rows.up + x)),
                                                ld8i(rows.up + x + 1));
            const __m256i cur = _mm256_add_epi32(_mm256_add_epi32(ld8i(rows.was + x - 1), ld8i(rows.was + x)),
                                                 ld8i(rows.was + x + 1));
            const __m256i down = _mm256_add_epi32(
                _mm256_add_epi32(ld8i(rows.down + x - 1), ld8i(rows.down + x)), ld8i(rows.down + x + 1));
            count = _mm256_sub_epi32(count, _mm256_add_epi32(_mm256_add_epi32(up, cur), down));
        }
        const V8 tiny = _mm256_cmp_ps(ms, set8(p.tiny), _CMP_LT_OQ);
        ma = sel8(tiny, _mm256_add_ps(ma, a), ma);
        mS8 = sel8(tiny, _mm256_add_ps(mS8, sS), mS8);
        ms = sel8(tiny, zero, ms);
        a = sel8(tiny, zero, a);
        sS = sel8(tiny, zero, sS);
        V8 f = _mm256_mul_ps(ld8(p.flow + c), set8(p.flowDry));
        f = sel8(_mm256_cmp_ps(f, set8(p.lowFlow), _CMP_LT_OQ), zero, f);
        const V8 wet = gt8(ms, zero);
        {
            const __m256d fifth = _mm256_set1_pd(0.2);
            const V8 m5 = narrow8(_mm256_mul_pd(low_pd(ms), fifth), _mm256_mul_pd(high_pd(ms), fifth));
            f = sel8(wet, _mm256_min_ps(_mm256_max_ps(m5, f), one), f);
        }
        if (p.evaporate && any8(wet)) {
            if (C == DryCounts::Neighbours)
                for (int yy = -1; yy <= 1; ++yy)
                    for (int xx = -1; xx <= 1; ++xx)
                        count = _mm256_sub_epi32(count,
                                                 _mm256_castps_si256(gt8(ld8(p.dA + c + yy * W + xx), ten)));
            if (C == DryCounts::Stored)
                count = _mm256_and_si256(
                    _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows.counts + x))),
                    _mm256_set1_epi32(kCountBits));
            const V8 nine = _mm256_castsi256_ps(_mm256_cmpeq_epi32(count, _mm256_set1_epi32(9)));
            const V8 ef = _mm256_mul_ps(_mm256_cvtepi32_ps(count), set8(1.0f / 9.0f));
            const __m256d oneD = _mm256_set1_pd(1.0);
            const __m256d eLo =
                _mm256_andnot_pd(mask_pd(_mm256_castps256_ps128(nine)), _mm256_sub_pd(low_pd(ef), oneD));
            const __m256d eHi =
                _mm256_andnot_pd(mask_pd(_mm256_extractf128_ps(nine, 1)), _mm256_sub_pd(high_pd(ef), oneD));
            const V8 pp =
                _mm256_mul_ps(set8(kInv255 * p.paperDryScale), _mm256_add_ps(ld8(p.paper + c), set8(128.0f)));
            const V8 firstF = _mm256_mul_ps(_mm256_add_ps(pp, set8(p.paperOffset)), set8(p.drymeStruct));
            const V8 lastF = _mm256_mul_ps(set8(p.drymeSub), ms);
            const __m256d edge = _mm256_set1_pd(p.drymeEdge), kk = _mm256_set1_pd(p.k);
            V8 m2 = narrow8(
                _mm256_add_pd(_mm256_mul_pd(_mm256_add_pd(low_pd(firstF), _mm256_mul_pd(eLo, edge)), kk),
                              low_pd(lastF)),
                _mm256_add_pd(_mm256_mul_pd(_mm256_add_pd(high_pd(firstF), _mm256_mul_pd(eHi, edge)), kk),
                              high_pd(lastF)));
            m2 = sel8(_mm256_cmp_ps(m2, zero, _CMP_GE_OQ), m2, zero);
            const V8 r = _mm256_min_ps(_mm256_max_ps(_mm256_div_ps(m2, ms), zero), one);
            const V8 t = _mm256_mul_ps(_mm256_sub_ps(one, r), a);
            if (inPlace) {
                const V8 tS = _mm256_mul_ps(_mm256_sub_ps(one, r), sS);
                const V8 oa = opacity8(p.toOpacity, ma), bo = opacity8(p.toOpacity, t);
                const V8 over = gt8(oa, zero);
                const V8 wgt = _mm256_mul_ps(oa, _mm256_sub_ps(one, bo));
                const V8 inv = _mm256_div_ps(one, _mm256_add_ps(bo, wgt));
                const V8 nr = sel8(
                    over, _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(r8, bo), _mm256_mul_ps(mr, wgt)), inv),
                    r8);
                const V8 ng = sel8(
                    over, _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(g8, bo), _mm256_mul_ps(mg, wgt)), inv),
                    g8);
                const V8 nb = sel8(
                    over, _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(b8, bo), _mm256_mul_ps(mb, wgt)), inv),
                    b8);
                mr = sel8(wet, nr, mr);
                mg = sel8(wet, ng, mg);
                mb = sel8(wet, nb, mb);
                mS8 = sel8(wet, _mm256_add_ps(mS8, tS), mS8);
                sS = sel8(wet, _mm256_max_ps(_mm256_sub_ps(sS, tS), zero), sS);
            }
            ms = sel8(wet, m2, ms);
            ma = sel8(wet, _mm256_add_ps(ma, t), ma);
            a = sel8(wet, _mm256_max_ps(_mm256_sub_ps(a, t), zero), a);
        }
        const V8 wetting = _mm256_and_ps(gt8(ms, zero), gt8(ma, zero));
        if (any8(wetting)) {
            const V8 co = opacity8(p.toOpacity, a);
            const V8 gf = _mm256_mul_ps(_mm256_max_ps(_mm256_sub_ps(ms, co), zero), set8(p.wetWater));
            const __m256d oneD = _mm256_set1_pd(1.0), wm = _mm256_set1_pd(p.wetme);
            const V8 g =
                _mm256_min_ps(_mm256_max_ps(narrow8(_mm256_mul_pd(_mm256_add_pd(low_pd(gf), oneD), wm),
                                                    _mm256_mul_pd(_mm256_add_pd(high_pd(gf), oneD), wm)),
                                            zero),
                              one);
            const V8 q = _mm256_mul_ps(ma, g);
            if (inPlace) {
                const V8 d = opacity8(p.toOpacity, ma);
                const V8 qS = _mm256_mul_ps(mS8, g);
                V8 e2 = _mm256_mul_ps(g, d);
                e2 = sel8(_mm256_cmp_ps(e2, set8(p.lowMix), _CMP_LT_OQ), zero, e2);
                const V8 seen = gt8(co, zero);
                const V8 fw = _mm256_mul_ps(co, _mm256_sub_ps(one, e2));
                const V8 inv = _mm256_div_ps(one, _mm256_add_ps(e2, fw));
                const V8 nr =
                    sel8(seen,
                         _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(mr, e2), _mm256_mul_ps(r8, fw)), inv), mr);
                const V8 ng =
                    sel8(seen,
                         _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(mg, e2), _mm256_mul_ps(g8, fw)), inv), mg);
                const V8 nb =
                    sel8(seen,
                         _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(mb, e2), _mm256_mul_ps(b8, fw)), inv), mb);
                r8 = sel8(wetting, nr, r8);
                g8 = sel8(wetting, ng, g8);
                b8 = sel8(wetting, nb, b8);
                sS = sel8(wetting, _mm256_add_ps(sS, qS), sS);
                mS8 = sel8(wetting, _mm256_max_ps(_mm256_sub_ps(mS8, qS), zero), mS8);
            }
            a = sel8(wetting, _mm256_add_ps(a, q), a);
            ma = sel8(wetting, _mm256_max_ps(_mm256_sub_ps(ma, q), zero), ma);
        }
        const V8 after = gt8(a, ten);
        const int crossed = _mm256_movemask_ps(_mm256_xor_ps(before, after));
        if (C == DryCounts::Neighbours && (crossed & 0x7f) != 0)
            return x;
        if (C == DryCounts::Masks) {
            if ((crossed & 0x7f) != 0 || leftCrossed)
                return x;
            leftCrossed = crossed != 0;
            const __m256i dried = _mm256_castps_si256(after);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(rows.dried + x), dried);
            store_bytes8(rows.counts + x,
                         _mm256_or_si256(count, _mm256_and_si256(dried, _mm256_set1_epi32(kDriedBit))));
            continue;
        }
        st8_changed(p.mass + c, ms);
        st8_changed(p.flow + c, f);
        st8_changed(p.dR + c, r8);
        st8_changed(p.dG + c, g8);
        st8_changed(p.dB + c, b8);
        st8_changed(p.dA + c, a);
        st8_changed(p.dS + c, sS);
        st8_changed(p.mR + c, mr);
        st8_changed(p.mG + c, mg);
        st8_changed(p.mB + c, mb);
        st8_changed(p.mA + c, ma);
        st8_changed(p.mS + c, mS8);
    }
    return x;
}

} // namespace

namespace {

// Colour t over colour u, in place of u: weights wt and wu over their sum; t alone where nothing is
// under it.
inline void over3(bool under, float t0, float t1, float t2, float& u0, float& u1, float& u2, float wt,
                  float wu, float sum)
{
    if (!under) {
        u0 = t0;
        u1 = t1;
        u2 = t2;
        return;
    }
    const float s = 1.0f / sum;
    u0 = (t0 * wt + u0 * wu) * s;
    u1 = (t1 * wt + u1 * wu) * s;
    u2 = (t2 * wt + u2 * wu) * s;
}

// Amounts q and qS from one layer's pigment and structure to the other's; what is left is not negative.
inline void move_share(float& from, float& fromS, float& to, float& toS, float q, float qS)
{
    to += q;
    toS += qS;
    from = vmax(from - q, 0.0f);
    fromS = vmax(fromS - qS, 0.0f);
}

} // namespace

FluidEngineSimdMP::RowProgress* FluidEngineSimdMP::ResetRowProgress(int n)
{
    if (mRowDoneCount < n) {
        mRowDone.reset(new RowProgress[std::size_t(n)]);
        mRowDoneCount = n;
    }
    for (int i = 0; i < n; ++i)
        mRowDone[std::size_t(i)].cells.store(0, std::memory_order_relaxed);
    return mRowDone.get();
}

void FluidEngineSimdMP::DryDensity()
{
    FluidParams& p = *mpParams;
    const bool dryAll = p.mDryAllRequested;
    const BoundingBox<int> b = mActiveBox;
    const std::int64_t W = mGridWidth;
    const double k = dryAll ? 1000.0 : double(p.dryme);
    const float flowDry = p.flowDry, drymeStruct = p.drymeStruct, drymeSub = p.drymeSub;
    const double drymeEdge = p.drymeEdge, wetme = p.wetme;
    const float wetWater = p.wetWater, paperDryScale = p.paperDryScale;
    const float paperOffset = p.paperDryOffset - 2.0f;
    const bool evaporate = p.dryEnabled || dryAll;
    float *mass = mMass.get(), *flow = mFlow.get();
    float *dR = mDensR.get(), *dG = mDensG.get(), *dB = mDensB.get(), *dA = mDensA.get(), *dS = mDensS.get();
    float *mR = mMidR.get(), *mG = mMidG.get(), *mB = mMidB.get(), *mA = mMidA.get(), *mS = mMidS.get();
    const float* paper = mPaper.get();

    // One cell in place, or with store false only its dA after drying; count() gives its 3x3 count of
    // dA > 10 as the serial sweep sees it, the left and upper neighbours already dried.
    const auto dry1 = [&](std::int64_t c, auto count, bool store) __attribute__((always_inline))
    {
        float ms = mass[c], a = dA[c], sS = dS[c], ma = mA[c], mSc = mS[c];
        float r = dR[c], g = dG[c], bl = dB[c], mr = mR[c], mg = mG[c], mb = mB[c];
        if (double(ms) < 1e-8) {
            ma += a;
            mSc += sS;
            ms = 0.0f;
            a = 0.0f;
            sS = 0.0f;
        }
        float f = flow[c] * flowDry;
        if (double(f) < 0.001)
            f = 0.0f;
        if (ms > 0.0f)
            f = vmin(vmax(float(double(ms) * 0.2), f), 1.0f);

        if (ms > 0.0f && evaporate) {
            const int n = count();
            const double e = n == 9 ? 0.0 : double(float(n) * (1.0f / 9.0f)) - 1.0;
            const float pp = kInv255 * paperDryScale * (paper[c] + 128.0f);
            const float first = (pp + paperOffset) * drymeStruct;
            const float last = drymeSub * ms;
            float m2 = float((double(first) + e * drymeEdge) * k + double(last));
            if (!(m2 >= 0.0f))
                m2 = 0.0f;
            const float rr = vmin(vmax(m2 / ms, 0.0f), 1.0f);
            const float t = (1.0f - rr) * a;
            const float tS = (1.0f - rr) * sS;
            ms = m2;
            if (store) {
                const float oa = Opacity(ma);
                const float bo = Opacity(t);
                const float wgt = oa * (1.0f - bo);
                over3(oa > 0.0f, r, g, bl, mr, mg, mb, bo, wgt, bo + wgt);
            }
            move_share(a, sS, ma, mSc, t, tS);
        }

        if (ms > 0.0f && ma > 0.0f) {
            const float co = Opacity(a);
            float gg = float((double(vmax(ms - co, 0.0f) * wetWater) + 1.0) * wetme);
            gg = vmin(vmax(gg, 0.0f), 1.0f);
            const float q = ma * gg;
            const float qS = mSc * gg;
            if (store) {
                const float d = Opacity(ma);
                float e2 = gg * d;
                if (double(e2) < 0.0001)
                    e2 = 0.0f;
                const float fw = co * (1.0f - e2);
                over3(co > 0.0f, mr, mg, mb, r, g, bl, e2, fw, e2 + fw);
            }
            move_share(ma, mSc, a, sS, q, qS);
        }
        if (store) {
            store_sparing(mass[c], ms);
            store_sparing(flow[c], f);
            store_sparing(dR[c], r);
            store_sparing(dG[c], g);
            store_sparing(dB[c], bl);
            store_sparing(dA[c], a);
            store_sparing(dS[c], sS);
            store_sparing(mR[c], mr);
            store_sparing(mG[c], mg);
            store_sparing(mB[c], mb);
            store_sparing(mA[c], ma);
            store_sparing(mS[c], mSc);
        }
        return a;
    };
    const auto cell = [&](std::int64_t c) __attribute__((always_inline))
    {
        dry1(
            c,
            [&] {
                int n = 0;
                for (int yy = -1; yy <= 1; ++yy)
                    for (int xx = -1; xx <= 1; ++xx)
                        n += dA[c + yy * W + xx] > 10.0f ? 1 : 0;
                return n;
            },
            true);
    };

    // Four cells at once. The count of a cell sees its left neighbour dried; the vector takes the
    // three inner left neighbours as they were, and gives way to the cell-by-cell sweep when
    // drying moved one of them across the threshold.
    const float* toOpacity = mAmountToOpacity.data();
    const auto below = [](V4 v, double limit) __attribute__((always_inline))
    {
        const D2 d = wide(v);
        const __m128d l = _mm_set1_pd(limit);
        return _mm_shuffle_ps(_mm_castpd_ps(_mm_cmplt_pd(d.lo, l)), _mm_castpd_ps(_mm_cmplt_pd(d.hi, l)),
                              _MM_SHUFFLE(2, 0, 2, 0));
    };
    const auto cell4 = [&](std::int64_t c) __attribute__((always_inline))
    {
        const V4 zero = _mm_setzero_ps(), one = set1(1.0f), ten = set1(10.0f);
        V4 ms = ld(mass + c), a = ld(dA + c), sS = ld(dS + c), ma = ld(mA + c), mS4 = ld(mS + c);
        V4 r4 = ld(dR + c), g4 = ld(dG + c), b4 = ld(dB + c);
        V4 mr = ld(mR + c), mg = ld(mG + c), mb = ld(mB + c);
        const V4 before = _mm_cmpgt_ps(a, ten);
        const V4 tiny = below(ms, 1e-8);
        ma = sel(tiny, _mm_add_ps(ma, a), ma);
        mS4 = sel(tiny, _mm_add_ps(mS4, sS), mS4);
        ms = sel(tiny, zero, ms);
        a = sel(tiny, zero, a);
        sS = sel(tiny, zero, sS);
        V4 f = _mm_mul_ps(ld(flow + c), set1(flowDry));
        f = sel(below(f, 0.001), zero, f);
        const V4 wet = _mm_cmpgt_ps(ms, zero);
        {
            D2 md = wide(ms);
            const __m128d fifth = _mm_set1_pd(0.2);
            md.lo = _mm_mul_pd(md.lo, fifth);
            md.hi = _mm_mul_pd(md.hi, fifth);
            f = sel(wet, _mm_min_ps(_mm_max_ps(narrow(md), f), one), f);
        }
        if (evaporate && any(wet)) {
            __m128i count = _mm_setzero_si128();
            for (int yy = -1; yy <= 1; ++yy)
                for (int xx = -1; xx <= 1; ++xx)
                    count =
                        _mm_sub_epi32(count, _mm_castps_si128(_mm_cmpgt_ps(ld(dA + c + yy * W + xx), ten)));
            const V4 nine = _mm_castsi128_ps(_mm_cmpeq_epi32(count, _mm_set1_epi32(9)));
            D2 e = wide(_mm_mul_ps(_mm_cvtepi32_ps(count), set1(1.0f / 9.0f)));
            e.lo =
                _mm_andnot_pd(_mm_castps_pd(_mm_unpacklo_ps(nine, nine)), _mm_sub_pd(e.lo, _mm_set1_pd(1.0)));
            e.hi =
                _mm_andnot_pd(_mm_castps_pd(_mm_unpackhi_ps(nine, nine)), _mm_sub_pd(e.hi, _mm_set1_pd(1.0)));
            const V4 pp = _mm_mul_ps(set1(kInv255 * paperDryScale), _mm_add_ps(ld(paper + c), set1(128.0f)));
            const D2 first = wide(_mm_mul_ps(_mm_add_ps(pp, set1(paperOffset)), set1(drymeStruct)));
            const D2 last = wide(_mm_mul_ps(set1(drymeSub), ms));
            const __m128d edge = _mm_set1_pd(drymeEdge), kk = _mm_set1_pd(k);
            D2 m2d;
            m2d.lo = _mm_add_pd(_mm_mul_pd(_mm_add_pd(first.lo, _mm_mul_pd(e.lo, edge)), kk), last.lo);
            m2d.hi = _mm_add_pd(_mm_mul_pd(_mm_add_pd(first.hi, _mm_mul_pd(e.hi, edge)), kk), last.hi);
            V4 m2 = narrow(m2d);
            m2 = sel(_mm_cmpge_ps(m2, zero), m2, zero);
            const V4 r = _mm_min_ps(_mm_max_ps(_mm_div_ps(m2, ms), zero), one);
            const V4 t = _mm_mul_ps(_mm_sub_ps(one, r), a);
            const V4 tS = _mm_mul_ps(_mm_sub_ps(one, r), sS);
            const V4 oa = opacity4(toOpacity, ma), bo = opacity4(toOpacity, t);
            const V4 over = _mm_cmpgt_ps(oa, zero);
            const V4 wgt = _mm_mul_ps(oa, _mm_sub_ps(one, bo));
            const V4 inv = _mm_div_ps(one, _mm_add_ps(bo, wgt));
            const auto mix = [&](V4 dens, V4 mid) __attribute__((always_inline))
            {
                return sel(over, _mm_mul_ps(_mm_add_ps(_mm_mul_ps(dens, bo), _mm_mul_ps(mid, wgt)), inv),
                           dens);
            };
            mr = sel(wet, mix(r4, mr), mr);
            mg = sel(wet, mix(g4, mg), mg);
            mb = sel(wet, mix(b4, mb), mb);
            ms = sel(wet, m2, ms);
            ma = sel(wet, _mm_add_ps(ma, t), ma);
            mS4 = sel(wet, _mm_add_ps(mS4, tS), mS4);
            a = sel(wet, _mm_max_ps(_mm_sub_ps(a, t), zero), a);
            sS = sel(wet, _mm_max_ps(_mm_sub_ps(sS, tS), zero), sS);
        }
        const V4 wetting = _mm_and_ps(_mm_cmpgt_ps(ms, zero), _mm_cmpgt_ps(ma, zero));
        if (any(wetting)) {
            const V4 co = opacity4(toOpacity, a), d = opacity4(toOpacity, ma);
            D2 gd = wide(_mm_mul_ps(_mm_max_ps(_mm_sub_ps(ms, co), zero), set1(wetWater)));
            const __m128d oneD = _mm_set1_pd(1.0), wm = _mm_set1_pd(wetme);
            gd.lo = _mm_mul_pd(_mm_add_pd(gd.lo, oneD), wm);
            gd.hi = _mm_mul_pd(_mm_add_pd(gd.hi, oneD), wm);
            const V4 g = _mm_min_ps(_mm_max_ps(narrow(gd), zero), one);
            const V4 q = _mm_mul_ps(ma, g), qS = _mm_mul_ps(mS4, g);
            V4 e2 = _mm_mul_ps(g, d);
            e2 = sel(below(e2, 0.0001), zero, e2);
            const V4 seen = _mm_cmpgt_ps(co, zero);
            const V4 fw = _mm_mul_ps(co, _mm_sub_ps(one, e2));
            const V4 inv = _mm_div_ps(one, _mm_add_ps(e2, fw));
            const auto mix = [&](V4 mid, V4 dens) __attribute__((always_inline))
            {
                return sel(seen, _mm_mul_ps(_mm_add_ps(_mm_mul_ps(mid, e2), _mm_mul_ps(dens, fw)), inv), mid);
            };
            r4 = sel(wetting, mix(mr, r4), r4);
            g4 = sel(wetting, mix(mg, g4), g4);
            b4 = sel(wetting, mix(mb, b4), b4);
            a = sel(wetting, _mm_add_ps(a, q), a);
            sS = sel(wetting, _mm_add_ps(sS, qS), sS);
            ma = sel(wetting, _mm_max_ps(_mm_sub_ps(ma, q), zero), ma);
            mS4 = sel(wetting, _mm_max_ps(_mm_sub_ps(mS4, qS), zero), mS4);
        }
        // The three left neighbours the vector counted as they were must still be on the same side.
        if ((_mm_movemask_ps(_mm_xor_ps(before, _mm_cmpgt_ps(a, ten))) & 7) != 0)
            return false;
        st_changed(mass + c, ms);
        st_changed(flow + c, f);
        st_changed(dR + c, r4);
        st_changed(dG + c, g4);
        st_changed(dB + c, b4);
        st_changed(dA + c, a);
        st_changed(dS + c, sS);
        st_changed(mR + c, mr);
        st_changed(mG + c, mg);
        st_changed(mB + c, mb);
        st_changed(mA + c, ma);
        st_changed(mS + c, mS4);
        return true;
    };
    const bool vec = mVectorized;
    const bool eight = vec && mWideVectors;
    const DryPlanes planes{mass,
                           flow,
                           dR,
                           dG,
                           dB,
                           dA,
                           dS,
                           mR,
                           mG,
                           mB,
                           mA,
                           mS,
                           paper,
                           toOpacity,
                           W,
                           flowDry,
                           paperDryScale,
                           paperOffset,
                           drymeStruct,
                           drymeSub,
                           wetWater,
                           drymeEdge,
                           k,
                           wetme,
                           evaporate,
                           eight ? float_limit(1e-8) : 0.0f,
                           eight ? float_limit(0.001) : 0.0f,
                           eight ? float_limit(0.0001) : 0.0f};
    // Cells x0..x1 - 1 of a row, from its first cell.
    const auto run = [&](std::int64_t first, int x0, int x1) __attribute__((always_inline))
    {
        int x = x0;
        // Eight cells where the vector may, else the two halves.
        if (eight)
            while (x + 8 <= x1) {
                x = dry_run8<DryCounts::Neighbours>(planes, first, x, x1, DryRows{});
                if (x + 8 > x1)
                    break;
                for (const int half : {0, 4})
                    if (!cell4(first + x + half))
                        for (int l = 0; l < 4; ++l)
                            cell(first + x + half + l);
                x += 8;
            }
        if (vec)
            for (; x + 4 <= x1; x += 4)
                if (!cell4(first + x))
                    for (int l = 0; l < 4; ++l)
                        cell(first + x + l);
        for (; x < x1; ++x)
            cell(first + x);
    };

    if (b.IsEmpty()) {
        if (dryAll)
            p.mDryAllRequested = false;
        return;
    }
    const int rows = b.y1 - b.y0 + 1, width = b.x1 - b.x0 + 1;
    const int threads = Worth(b) ? std::min(std::max(1, omp_get_max_threads()), rows) : 1;
    if (threads == 1) {
        for (int y = b.y0; y <= b.y1; ++y) {
            if (Interrupted(InterruptDue()))
                return;
            run(y * W + b.x0, 0, width);
        }
    } else if (eight) {
        // The serial sweep's counts first, then the cells, by whichever thread is free. A chunk of rows
        // finds the counts and new dA > 10 masks of its cells without changing any, taking the row
        // above the chunk as it was. In chunk order, once the chunk above is whole, a chunk whose row
        // above ended with other masks finds its rows again until a row's new masks come out as
        // before; then it is whole too. A row dries in place with its counts once its chunk and the
        // one below are whole. Rows are handed out in order, so an interrupt leaves whole rows above
        // and untouched rows below; the threads do not wait on one another as the wavefront does.
        const int chunks = std::min(rows, 4 * threads);
        const std::size_t span = std::size_t(width) + 16;
        if (mDryCounts.size() < std::size_t(rows) * std::size_t(width))
            mDryCounts.resize(std::size_t(rows) * std::size_t(width));
        // Per thread five mask rows; per chunk the row above it as it was.
        const std::size_t perThread = 5 * span;
        if (mDryMasks.size() < std::size_t(threads) * perThread + std::size_t(chunks) * span)
            mDryMasks.resize(std::size_t(threads) * perThread + std::size_t(chunks) * span);
        RowProgress* done = ResetRowProgress(chunks);
        std::uint8_t* const counts = mDryCounts.data();
        std::int32_t* const aboveRows = mDryMasks.data() + std::size_t(threads) * perThread;
        const auto firstRow = [&](int chunk) { return int(std::int64_t(chunk) * rows / chunks); };
        const auto start = [&](int r) { return std::int64_t(b.y0 + r) * W + b.x0; };
        // Mask rows hold columns -1..width at [1..width + 2].
        const auto oldMasks = [&](std::int32_t* m, int r) {
            ten_masks8(dA + start(r) - 1, m - 1, width + 2);
        };
        const auto findRow = [&](int r, const DryRows& in) {
            const std::int64_t first = start(r);
            const std::int32_t *up = in.up, *was = in.was, *down = in.down;
            std::int32_t* dried = in.dried;
            dried[-1] = was[-1];
            dried[width] = was[width];
            const auto one = [&](int x) {
                const int n = -(up[x - 1] + up[x] + up[x + 1] + dried[x - 1] + was[x] + was[x + 1] +
                                down[x - 1] + down[x] + down[x + 1]);
                dried[x] = dry1(
                               first + x, [n] { return n; }, false) > 10.0f
                               ? -1
                               : 0;
                in.counts[x] = std::uint8_t(n | (dried[x] & kDriedBit));
            };
            int x = 0;
            while (x + 8 <= width) {
                x = dry_run8<DryCounts::Masks>(planes, first, x, width, in);
                if (x + 8 > width)
                    break;
                for (int l = 0; l < 8; ++l)
                    one(x + l);
                x += 8;
            }
            for (; x < width; ++x)
                one(x);
        };
        std::atomic<int> next{0}, nextChunk{0}, whole{0};
        std::atomic<bool> stop{false}, settling{false};
        // Chunk f's counts after the chunks above it are whole: once the chunk above is whole, where it
        // ends with other masks than the chunk took for the row above, its rows are found again until
        // a row's new masks come out as before.
        const auto settle = [&](int f, std::int32_t* up, std::int32_t* cur, std::int32_t* down,
                                std::int32_t* dried, std::int32_t* was) {
            if (f == 0)
                return;
            const int r0 = firstRow(f), r1 = firstRow(f + 1);
            // The row above as the chunk above left it; the columns beside the box stay.
            const std::int32_t* above = aboveRows + std::size_t(f) * span + 1;
            up[-1] = above[-1];
            up[width] = above[width];
            bool same = true;
            for (int x = 0; x < width; ++x) {
                up[x] = counts[std::size_t(r0 - 1) * width + x] & kDriedBit ? -1 : 0;
                same = same && up[x] == above[x];
            }
            for (int r = r0; r < r1 && !same; ++r) {
                std::uint8_t* row = counts + std::size_t(r) * width;
                for (int x = 0; x < width; ++x)
                    was[x] = row[x] & kDriedBit ? -1 : 0;
                oldMasks(cur, r);
                oldMasks(down, r + 1);
                findRow(r, DryRows{up, cur, down, dried, row});
                same = std::memcmp(was, dried, width * sizeof *dried) == 0;
                std::swap(up, dried);
            }
        };
        // A row may dry once its chunk and the chunk below are whole: no one reads it as it was then.
        const auto ready = [&](int r) {
            const int w = whole.load(std::memory_order_acquire);
            return w == chunks || r < firstRow(std::max(0, w - 1));
        };
#pragma omp parallel num_threads(threads)
        {
            std::int32_t* const mine = mDryMasks.data() + std::size_t(omp_get_thread_num()) * perThread;
            std::int32_t *up = mine + 1, *cur = up + span, *down = cur + span, *dried = down + span,
                         *was = dried + span;
            // Three threads in eight count while chunks are left, so that the counting, which computes,
            // runs beside the drying, which waits on memory.
            const bool countsFirst = omp_get_thread_num() < threads * 3 / 8;
            for (int spins = 0;;) {
                const int r = next.load(std::memory_order_relaxed);
                if (r >= rows || stop.load(std::memory_order_relaxed))
                    break;
                if (ready(r) && !(countsFirst && nextChunk.load(std::memory_order_relaxed) < chunks)) {
                    if (InterruptDue()) {
                        stop.store(true, std::memory_order_relaxed);
                        break;
                    }
                    int claimed = r;
                    if (!next.compare_exchange_strong(claimed, r + 1))
                        continue;
                    const std::int64_t first = start(r);
                    std::uint8_t* const row = counts + std::size_t(r) * width;
                    const DryRows in{nullptr, nullptr, nullptr, nullptr, row};
                    int x = dry_run8<DryCounts::Stored>(planes, first, 0, width, in);
                    for (; x < width; ++x)
                        dry1(
                            first + x, [&] { return row[x] & kCountBits; }, true);
                    spins = 0;
                    continue;
                }
                const int chunk = nextChunk.load(std::memory_order_relaxed);
                if (chunk < chunks) {
                    int claimed = chunk;
                    if (!nextChunk.compare_exchange_strong(claimed, chunk + 1))
                        continue;
                    const int r0 = firstRow(chunk), r1 = firstRow(chunk + 1);
                    std::int32_t* const above = aboveRows + std::size_t(chunk) * span + 1;
                    oldMasks(above, r0 - 1);
                    std::memcpy(up - 1, above - 1, (width + 2) * sizeof *up);
                    oldMasks(cur, r0);
                    for (int rr = r0; rr < r1; ++rr) {
                        oldMasks(down, rr + 1);
                        findRow(rr, DryRows{up, cur, down, dried, counts + std::size_t(rr) * width});
                        std::int32_t* const upWas = up;
                        up = dried;
                        dried = upWas;
                        std::swap(cur, down);
                    }
                    done[chunk].cells.store(1);
                    // The chunks whose rows are found and whose chunk above is whole become whole in
                    // order, one thread at a time; a chunk found while another thread settles is seen
                    // by it once it lets go.
                    while (!settling.exchange(true)) {
                        int f = whole.load();
                        for (; f < chunks && done[f].cells.load() != 0; ++f) {
                            settle(f, up, cur, down, dried, was);
                            whole.store(f + 1, std::memory_order_release);
                        }
                        settling.store(false);
                        if (f == chunks || done[f].cells.load() == 0)
                            break;
                    }
                    spins = 0;
                    continue;
                }
                ++spins < 4096 ? _mm_pause() : std::this_thread::yield();
            }
        }
        if (Interrupted(next.load() < rows))
            return;
    } else {
        // A wavefront of bands of kBand rows that go round the threads. A row may dry a cell once the
        // row above is done one cell beyond it, so every cell sees exactly what the serial sweep shows
        // it. Inside a band, each row's run of a column block ends one cell before the run of the row
        // above; bands wait only on the last row of the band above. One thread keeps the rows of a
        // band, so the dried cells a row counts come from its own caches, not from another core's.
        constexpr int kBand = 8, kRun = 64;
        const int bands = (rows + kBand - 1) / kBand;
        RowProgress* done = ResetRowProgress(bands);
        // The first row an interrupt stopped before it began; rows above it finish, rows below never start.
        std::atomic<int> stopRow{rows};
        const int blocks = (width + kBand - 1 + kRun - 1) / kRun;
#pragma omp parallel for schedule(static, 1) num_threads(threads)
        for (int k = 0; k < bands; ++k) {
            const int i0 = k * kBand;
            if (stopRow.load(std::memory_order_relaxed) < i0)
                continue;
            // Rows of the band that began; an interrupt before a row's first cells leaves it and those
            // below untouched.
            const int n = std::min(kBand, rows - i0);
            int live = n;
            bool stopped = false;
            for (int j = 0; j < blocks && !stopped; ++j) {
                const bool last = j + 1 == blocks;
                for (int r = 0; r < live; ++r) {
                    const int x0 = std::max(0, j * kRun - r);
                    const int x1 = last ? width : std::min(width, (j + 1) * kRun - r);
                    if (j == 0) {
                        if (InterruptDue()) {
                            int seen = stopRow.load();
                            while (i0 + r < seen && !stopRow.compare_exchange_weak(seen, i0 + r)) {
                            }
                            live = r;
                            break;
                        }
                    }
                    if (r == 0 && k > 0) {
                        const int need = std::min(x1 + 1, width);
                        for (int spins = 0; done[k - 1].cells.load(std::memory_order_acquire) < need;
                             ++spins) {
                            if (stopRow.load(std::memory_order_relaxed) < i0) {
                                stopped = true;
                                break;
                            }
                            if (spins < 4096)
                                _mm_pause();
                            else
                                std::this_thread::yield();
                        }
                        if (stopped)
                            break;
                    }
                    if (x0 < x1)
                        run(std::int64_t(b.y0 + i0 + r) * W + b.x0, x0, x1);
                }
                if (live == n && !stopped)
                    done[k].cells.store(last ? width : std::max(0, std::min(width, (j + 1) * kRun - (n - 1))),
                                        std::memory_order_release);
            }
        }
        if (Interrupted(stopRow.load() < rows))
            return;
    }
    if (dryAll)
        p.mDryAllRequested = false;
}
