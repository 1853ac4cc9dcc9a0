// The corona render pass in its eight variants: the points' step through the field force and, for the
// drawing variants, their deposit into the frame.
#include "model/corona/brush_corona.h"

#include "core/dbg.h"
#include "model/corona/corona_fields.h"
#include "model/frames/image_one_frame_float.h"

#include <QMutex>
#include <QMutexLocker>

#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

// The pass compares length with a squared distance and adds z to one, so both are in squared
// units.
struct FieldValues {
    float x, y, mass, z, length;
};

// The wave factor: two parabola halves of amplitude a over a period of 2, 1 at the ends.
inline float wave_factor(float t, float a, float fourA)
{
    // The factor runs 1, 1 + a, 1, 1 - a at u = 0, 0.5, 1, 1.5. With a = 0.2 and t = 2.5, u and g
    // are both 0.5 and the result is 1 + (0.5 * 0.8 - 0.2) = 1.2. This holds for t >= 0, as fmod
    // keeps the sign of t.
    const float u = std::fmod(t, 2.0f);
    const float g = u < 1.0f ? (1.0f - u) * u + 0.25f : (u - 3.0f) * u + 2.25f;
    return 1.0f + (g * fourA - a);
}

// Returns the squared distance scaled by the wave, not a plain distance. The 0.5 in every phase
// puts the crest, factor 1 + a, at zero offset from the field.
inline float effective_distance(int wave, float dx, float dy, float k, float a, float fourA)
{
    const float r2 = dx * dx + dy * dy;
    switch (wave) {
    case CoronaBrushWaveType::CIRCLE1:
        // This phase grows with the squared distance, so the rings crowd together further out; the
        // other shapes use the plain offset and keep even spacing.
        return r2 * wave_factor(k * r2 + 0.5f, a, fourA);
    case CoronaBrushWaveType::SQUARE: {
        const float tx = float(double(k) * double(std::fabs(dx))) + 0.5f;
        const float ty = float(double(k) * double(std::fabs(dy))) + 0.5f;
        return dx * dx * wave_factor(tx, a, fourA) + dy * dy * wave_factor(ty, a, fourA);
    }
    case CoronaBrushWaveType::VERTICAL:
        return r2 * wave_factor(float(double(k) * double(std::fabs(dx))) + 0.5f, a, fourA);
    case CoronaBrushWaveType::HORIZONTAL:
        return r2 * wave_factor(float(double(k) * double(std::fabs(dy))) + 0.5f, a, fourA);
    default:
        return r2;
    }
}

// v brought into [origin, origin + size) by whole multiples of size.
inline float wrap(float v, float origin, float size)
{
    if (v >= origin && v < origin + size)
        return v;
    // With origin 10 and size 100, v = -5 gives floor(-0.15) = -1 and w = 95. Rounding can still
    // leave w on the excluded end or just under origin, which the two checks below correct. size
    // must be above zero and v finite; the pass tests both before calling.
    float w = v - std::floor((v - origin) / size) * size;
    if (w >= origin + size)
        w -= size;
    if (w < origin)
        w = origin;
    return w;
}

// The passes' times, kept for the program's run whatever brush ran them.
QMutex pass_statistics_mutex;
Statistics pass_statistics;

const char* const kPassStatisticsNames[] = {"timer_corona_pass",
                                            "timer_corona_pass_deposit",
                                            "timer_corona_pass_bilinear",
                                            "timer_corona_pass_bilinear_deposit",
                                            "timer_corona_pass_tiling",
                                            "timer_corona_pass_tiling_deposit",
                                            "timer_corona_pass_tiling_bilinear",
                                            "timer_corona_pass_tiling_bilinear_deposit"};

void add_pass_time(int variant, std::chrono::steady_clock::time_point start)
{
    const float seconds =
        float(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    QMutexLocker lock(&pass_statistics_mutex);
    pass_statistics.minmax[QLatin1String(kPassStatisticsNames[variant])].Add(seconds);
}

inline void add_fixed(std::uint32_t* cell, float weight)
{
    // Rounds to the nearest unit: a weight of 0.25 adds 1024, and one below 1/8192 adds nothing
    // and skips the atomic write. The weight must not be negative, since it is converted to an
    // unsigned number. Relaxed order is enough because only the sum matters, and it is read after
    // the parallel region has ended.
    const std::uint32_t q = std::uint32_t(weight * float(BrushCorona::kDepositUnit) + 0.5f);
    if (q)
        __atomic_fetch_add(cell, q, __ATOMIC_RELAXED);
}

} // namespace

// Each point moves once by the summed pull of all active fields at its old position. Deposits go
// to the shared integer buffer first and reach the float frame only after all threads are done.
template <bool Tiling, bool Bilinear, bool Deposit> void BrushCorona::RenderPass(const CoronaFields& fields)
{
    const int active = std::clamp(fields.count, 0, int(CoronaFields::kFieldCount));
    FieldValues values[CoronaFields::kFieldCount];
    for (int i = 0; i < active; ++i) {
        const CoronaField& f = fields.fields[fields.order[i]];
        values[i] = FieldValues{f.pos.x, f.pos.y, f.mass, f.dist_z, f.dist_length};
    }
    const float S = mFrame ? float(int(mFrame->GetScale())) : 1.0f;
    const int wave = int(fields.waveType);
    const float L = fields.waveLength;
    const float A = fields.waveAmplitude;
    // K turns an offset into a wave phase. The scale enters squared for CIRCLE1, whose phase uses
    // the squared distance, and once for the shapes that use |dx| or |dy|.
    float K = L;
    if (wave == CoronaBrushWaveType::CIRCLE1)
        K = L * 0.0003816f * S * S;
    else if (wave == CoronaBrushWaveType::SQUARE || wave == CoronaBrushWaveType::VERTICAL ||
             wave == CoronaBrushWaveType::HORIZONTAL)
        K = L * 0.318f * S;
    const float fourA = 4.0f * A;
    const float variation = mVariation;

    int frameWidth = 0, frameHeight = 0, stride = 0;
    float boxX = 0, boxY = 0, boxW = 0, boxH = 0;
    std::uint32_t* accumulator = nullptr;
    if constexpr (Deposit) {
        // Without a frame a drawing pass ends before any point moves, while a pass without deposit
        // still moves the points, at scale 1.
        if (!mFrame)
            return;
        frameWidth = mFrame->GetWidth();
        frameHeight = mFrame->GetHeight();
        stride = mFrame->GetBufferWidth();
        // The buffer must match the frame's buffer cell for cell, since both are indexed with the
        // same stride and merged by index, and it must be all zero at the start of a pass.
        accumulator = mAccumulator.data();
        if constexpr (Tiling) {
            const BoundingBox<int>& box = mFrame->GetFrameBox();
            boxX = float(box.x0);
            boxY = float(box.y0);
            boxW = float(box.x1 - box.x0 + 1);
            boxH = float(box.y1 - box.y0 + 1);
        }
    }
    // An empty frame box has nothing to wrap into: such a pass deposits nothing.
    const bool boxUsable = !Tiling || (boxW >= 1.0f && boxH >= 1.0f);

    float* data = mSamples.GetData();
    const int blocks = mSamples.GetBlocks();
    const int threads = mThreads > 0 ? mThreads : omp_get_max_threads();
    const bool timed = Dbg::Instance().engine_statistics;
    const auto start = timed ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point();
#pragma omp parallel num_threads(std::max(1, threads))
    {
        // The team may be smaller than requested, so the split uses its actual size. Ten blocks on
        // four threads give 0-2, 3-5, 6-7 and 8-9; as no block is shared, the points need no
        // locking.
        const int t = omp_get_thread_num(), nt = omp_get_num_threads();
        const int each = blocks / nt, extra = blocks % nt;
        const int begin = t * each + std::min(t, extra);
        const int end = begin + each + (t < extra ? 1 : 0);
        for (int b = begin; b < end; ++b) {
            // A block holds four points: four x values, then their four y values.
            float* block = data + std::size_t(b) * 8;
            for (int i = 0; i < 4; ++i) {
                const float px = block[i], py = block[4 + i];
                float sx = 0.0f, sy = 0.0f;
                for (int k = 0; k < active; ++k) {
                    const FieldValues& f = values[k];
                    const float dx = f.x - px, dy = f.y - py;
                    const float d = effective_distance(wave, dx, dy, K, A, fourA);
                    // A positive mass pulls the point towards the field, a negative one pushes it
                    // away. Without a wave, dx = 3 and dy = 4 give d = 25; with length 10, mass 50
                    // and z 0, w is 2 and the pull is (6, 8).
                    if (d > f.length) {
                        const float w = f.mass / (d + f.z);
                        sx += dx * w;
                        sy += dy * w;
                    }
                }
                float x = px + sx * variation;
                float y = py + sy * variation;
                // The position is stored before wrapping, so tiling changes where a point is
                // counted but not its path.
                block[i] = x;
                block[4 + i] = y;
                if constexpr (Deposit) {
                    // A negative z can bring d + z to zero and make the step infinite. Wrapping
                    // and the casts to int need finite numbers, so such a point is not counted.
                    if (!boxUsable || !std::isfinite(x) || !std::isfinite(y))
                        continue;
                    if constexpr (Tiling) {
                        x = wrap(x, boxX, boxW);
                        y = wrap(y, boxY, boxH);
                    }
                    if constexpr (Bilinear) {
                        if (x >= 0.0f && x < float(frameWidth + 1) && y >= 0.0f &&
                            y < float(frameHeight + 1)) {
                            // ix can reach frameWidth and iy frameHeight, so the four cells extend
                            // to column frameWidth + 1 and row frameHeight + 1, which the buffer
                            // has to contain.
                            const int ix = int(x), iy = int(y);
                            const float fx = x - float(ix), fy = y - float(iy);
                            std::uint32_t* cell =
                                accumulator + std::size_t(iy) * std::size_t(stride) + std::size_t(ix);
                            add_fixed(cell, (1.0f - fx) * (1.0f - fy));
                            add_fixed(cell + 1, fx * (1.0f - fy));
                            add_fixed(cell + stride, (1.0f - fx) * fy);
                            add_fixed(cell + stride + 1, fx * fy);
                        }
                    } else {
                        if (x >= 0.0f && x < float(frameWidth) && y >= 0.0f && y < float(frameHeight))
                            __atomic_fetch_add(accumulator + std::size_t(int(y)) * std::size_t(stride) +
                                                   std::size_t(int(x)),
                                               kDepositUnit, __ATOMIC_RELAXED);
                    }
                }
            }
        }
    }
    // The name table is indexed by these bits, so tiling with deposit is entry 5. The time covers
    // the points' step and deposit, not the merge below.
    if (timed)
        add_pass_time((Tiling ? 4 : 0) + (Bilinear ? 2 : 0) + (Deposit ? 1 : 0), start);
    if constexpr (Deposit) {
        // The whole numbers of this pass join the frame, in one fixed order, and the buffer is emptied.
        float* buffer = mFrame->GetBuffer();
        const std::ptrdiff_t cells = std::ptrdiff_t(mAccumulator.size());
        const float unit = 1.0f / float(kDepositUnit);
#pragma omp parallel for schedule(static) num_threads(std::max(1, threads))
        for (std::ptrdiff_t i = 0; i < cells; ++i) {
            const std::uint32_t v = accumulator[i];
            if (v) {
                // A count of 6144 adds 1.5. The conversion to float is exact up to 2^24 units, or
                // 4096 whole deposits in one cell and pass.
                buffer[i] += float(v) * unit;
                accumulator[i] = 0;
            }
        }
    }
}

Statistics BrushCorona::GetPassStatistics()
{
    QMutexLocker lock(&pass_statistics_mutex);
    return pass_statistics;
}

// The template's body is in this source file, so other files can link only to the variants
// instantiated here.
template void BrushCorona::RenderPass<false, false, false>(const CoronaFields&);
template void BrushCorona::RenderPass<false, true, false>(const CoronaFields&);
template void BrushCorona::RenderPass<true, false, false>(const CoronaFields&);
template void BrushCorona::RenderPass<true, true, false>(const CoronaFields&);
template void BrushCorona::RenderPass<false, false, true>(const CoronaFields&);
template void BrushCorona::RenderPass<false, true, true>(const CoronaFields&);
template void BrushCorona::RenderPass<true, false, true>(const CoronaFields&);
template void BrushCorona::RenderPass<true, true, true>(const CoronaFields&);
