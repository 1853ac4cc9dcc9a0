// The SIMD+OpenMP engine's wet-area search (ComputeBoundingBox): the cells a step works on.
#include "model/fluid/fluid_engine_simd_mp.h"
#include "model/fluid/fluid_engine_simd_mp_lanes.h"

#include "model/fluid/fluid_params.h"

#include <omp.h>

namespace {

// The wet-area search's blocks of eight wet cells amid wet neighbours and without holes, from cell x
// of row y on: they mark themselves only. Returns the first cell of a block that is not like that.
// In rows no other thread marks (own), a block's marks are one store.
FLUID_AVX2 int wet_interior8(const float* mass, const float* flow, std::int32_t* changeMap, std::int64_t W,
                             int y, int x, int x1, BoundingBox<int>& local, bool own)
{
    const V8 zero = _mm256_setzero_ps(), low = set8(0.2f);
    const int start = x;
    for (; x + 7 <= x1; x += 8) {
        const std::int64_t c = y * W + x;
        const V8 zl = _mm256_cmp_ps(ld8(mass + c - 1), zero, _CMP_EQ_OQ);
        const V8 zr = _mm256_cmp_ps(ld8(mass + c + 1), zero, _CMP_EQ_OQ);
        const V8 zu = _mm256_cmp_ps(ld8(mass + c - W), zero, _CMP_EQ_OQ);
        const V8 zd = _mm256_cmp_ps(ld8(mass + c + W), zero, _CMP_EQ_OQ);
        const V8 anyZero = _mm256_or_ps(_mm256_or_ps(zl, zr), _mm256_or_ps(zu, zd));
        const V8 wet = gt8(ld8(mass + c), zero);
        const __m256i count =
            _mm256_add_epi32(_mm256_add_epi32(_mm256_castps_si256(zl), _mm256_castps_si256(zr)),
                             _mm256_add_epi32(_mm256_castps_si256(zu), _mm256_castps_si256(zd)));
        const V8 hole = _mm256_and_ps(_mm256_cmp_ps(ld8(flow + c), low, _CMP_LT_OQ),
                                      _mm256_castsi256_ps(_mm256_cmpgt_epi32(count, _mm256_set1_epi32(-2))));
        if (_mm256_movemask_ps(hole) != 0 || _mm256_movemask_ps(_mm256_and_ps(wet, anyZero)) != 0 ||
            _mm256_movemask_ps(wet) != 0xff)
            break;
        if (own)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(changeMap + c), _mm256_set1_epi32(1));
        else
            for (int l = 0; l < 8; ++l)
                __atomic_store_n(&changeMap[c + l], 1, __ATOMIC_RELAXED);
    }
    if (x > start) {
        local.Add(start, y);
        local.Add(x - 1, y);
    }
    return x;
}

} // namespace

void FluidEngineSimdMP::ComputeBoundingBox()
{
    const BoundingBox<int> canvas = mCanvasBox;
    BoundingBox<int> scan = mCanvasBox;
    if (!mFullScan) {
        // Hole filling needs a wet neighbour, so one cell around the wet area is enough.
        const BoundingBox<int> live = mLiveBox;
        scan = live.IsEmpty()
                   ? BoundingBox<int>()
                   : BoundingBox<int>(live.x0 - 1, live.y0 - 1, live.x1 + 1, live.y1 + 1).Intersected(canvas);
    }
    mActiveBox = BoundingBox<int>();
    if (scan.IsEmpty() || canvas.IsEmpty())
        return;

    const std::int64_t W = mGridWidth;
    const float* mass = mMass.get();
    float* flow = mFlow.get();
    std::int32_t* changeMap = mChangeMap.get();
    const int threads = std::max(1, omp_get_max_threads());
    // Kept between steps, so that the lists keep their capacity.
    std::vector<std::vector<std::int64_t>>& candidates = mHoleCandidates;
    if (candidates.size() < std::size_t(threads))
        candidates.resize(std::size_t(threads));
    for (std::vector<std::int64_t>& list : candidates)
        list.clear();
    BoundingBox<int> found;
    bool interrupted = false;
    const bool vec = mVectorized;
    const bool eight = vec && mWideVectors;

#pragma omp parallel num_threads(threads) if (Worth(scan))
    {
        BoundingBox<int> local;
        std::vector<std::int64_t>& mine = candidates[std::size_t(omp_get_thread_num())];
        bool stop = false;
        const auto cell = [&](int x, int y) __attribute__((always_inline))
        {
            const std::int64_t c = y * W + x;
            const bool l0 = mass[c - 1] == 0.0f, r0 = mass[c + 1] == 0.0f;
            const bool u0 = mass[c - W] == 0.0f, d0 = mass[c + W] == 0.0f;
            const int zeros = int(l0) + int(r0) + int(u0) + int(d0);
            // Only the cell itself changes its Flow, so the candidates are known before the fill.
            if (double(flow[c]) < 0.2 && zeros <= 1)
                mine.push_back(c);
            if (mass[c] > 0.0f) {
                const BoundingBox<int> r =
                    BoundingBox<int>(x - (l0 ? 3 : 0), y - (u0 ? 3 : 0), x + (r0 ? 3 : 0), y + (d0 ? 3 : 0))
                        .Intersected(canvas);
                for (int yy = r.y0; yy <= r.y1; ++yy)
                    for (int xx = r.x0; xx <= r.x1; ++xx)
                        __atomic_store_n(&changeMap[yy * W + xx], 1, __ATOMIC_RELAXED);
                local.Add(r);
            } else if (__atomic_load_n(&changeMap[c], __ATOMIC_RELAXED) != 0) {
                // A mark set by a rectangle of this pass lies inside that rectangle anyway.
                local.Add(x, y);
            }
        };
        // Bands in row order, so that the lists follow the rows. A rim cell marks up to 3 rows
        // around it: the rows further than that from the band's ends are marked by this thread only.
        const int n = omp_get_num_threads(), t = omp_get_thread_num();
        const int rows = scan.y1 - scan.y0 + 1;
        const int r0 = scan.y0 + int(std::int64_t(rows) * t / n);
        const int r1 = scan.y0 + int(std::int64_t(rows) * (t + 1) / n) - 1;
        for (int y = r0; y <= r1; ++y) {
            if (stop || InterruptDue()) {
                stop = true;
                break;
            }
            const bool own = y >= r0 + 3 && y <= r1 - 3;
            int x = scan.x0;
            if (vec) {
                const V4 zero = _mm_setzero_ps(), low = set1(0.2f);
                for (; x + 3 <= scan.x1; x += 4) {
                    if (eight) {
                        x = wet_interior8(mass, flow, changeMap, W, y, x, scan.x1, local, own);
                        if (x + 3 > scan.x1)
                            break;
                    }
                    const std::int64_t c = y * W + x;
                    const V4 m = ld(mass + c);
                    const V4 zl = _mm_cmpeq_ps(ld(mass + c - 1), zero),
                             zr = _mm_cmpeq_ps(ld(mass + c + 1), zero);
                    const V4 zu = _mm_cmpeq_ps(ld(mass + c - W), zero),
                             zd = _mm_cmpeq_ps(ld(mass + c + W), zero);
                    const V4 anyZero = _mm_or_ps(_mm_or_ps(zl, zr), _mm_or_ps(zu, zd));
                    const V4 wet = _mm_cmpgt_ps(m, zero);
                    // Flow < 0.2 in double is Flow < 0.2f; at most one dry neighbour is a count of -1 or 0.
                    const __m128i count =
                        _mm_add_epi32(_mm_add_epi32(_mm_castps_si128(zl), _mm_castps_si128(zr)),
                                      _mm_add_epi32(_mm_castps_si128(zu), _mm_castps_si128(zd)));
                    const V4 hole = _mm_and_ps(_mm_cmplt_ps(ld(flow + c), low),
                                               _mm_castsi128_ps(_mm_cmpgt_epi32(count, _mm_set1_epi32(-2))));
                    const int wetMask = _mm_movemask_ps(wet);
                    const int edgeMask = _mm_movemask_ps(_mm_and_ps(wet, anyZero));
                    if (_mm_movemask_ps(hole) != 0 || edgeMask != 0 || wetMask != 15) {
                        // Rims, holes and dry cells one by one.
                        for (int l = 0; l < 4; ++l)
                            cell(x + l, y);
                        continue;
                    }
                    // Four wet cells amid wet neighbours mark themselves only.
                    for (int l = 0; l < 4; ++l)
                        __atomic_store_n(&changeMap[c + l], 1, __ATOMIC_RELAXED);
                    local.Add(x, y);
                    local.Add(x + 3, y);
                }
            }
            for (; x <= scan.x1; ++x)
                cell(x, y);
        }
#pragma omp critical(fluid_simd_found)
        {
            found.Add(local);
            interrupted = interrupted || stop;
        }
    }
    if (Interrupted(interrupted))
        return;

    // In place and in row order, as one serial sweep would do it.
    for (const std::vector<std::int64_t>& list : candidates)
        for (const std::int64_t c : list)
            flow[c] = 0.25f * (flow[c - 1] + flow[c + 1] + flow[c - W] + flow[c + W]);

    if (found.IsEmpty())
        return;
    mActiveBox = BoundingBox<int>(std::max(found.x0 - 5, canvas.x0), std::max(found.y0 - 5, canvas.y0),
                                  std::min(found.x1 + 5, canvas.x1), std::min(found.y1 + 5, canvas.y1));
    // The area a fluid-stroke undo must save.
    mSnapshotBox.Add(mActiveBox);
}
