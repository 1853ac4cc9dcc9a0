#pragma once

// The evening of the water between wet neighbours that the engines run with or after their density
// pull. Their flow's velocity follows the water's slope across two cells (mass[i - 1] - mass[i + 1])
// and the paper's relief: a difference from one cell to the next, the faint outline of a dab, gives
// the cell no slope, and the flow around it sharpens it into a thin crack that it never fills. Here
// each face between two wet cells carries a share of the difference of their levels, the water over
// the paper's height, so that water at rest stays fuller in the paper's hollows, as the flow leaves
// it: the grain stays, the outline goes. The pigment and structure go with the water at the giver's
// concentration, and both cells of a face reckon its flow alike, so that all three are kept. Only
// faces between wet cells carry: the wash's edge stays where the flow took it. Only deep water evens
// out: as the wash thins it settles into the paper's grain and its backruns, which the evening would
// wash out.

#include "core/bounding_box.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#ifdef _OPENMP
#include <omp.h>
#endif
#include <type_traits>
#include <vector>

// A tenth of the difference of the levels a step. The evening reads and writes every array of the wet
// box, as much as the pull: an engine may run it every `cadence` steps of the fluid (by its step
// counter, so that how a stroke was cut into passes does not matter), taking as many tenths each time
// (up to two: a quarter would let a cell swing past its neighbours), or on one axis a step, the other
// the next, at twice the share (on one axis a cell swings past its neighbours only at a half).
constexpr float kFluidEvenSharePerStep = 0.1f;
inline bool fluid_even_due(std::int64_t stepIndex, int cadence)
{
    return stepIndex % cadence == 0;
}
// A cell gives through a face at most this share of itself, so that it never goes below nothing.
constexpr float kFluidEvenMostGiven = 0.2f;

// Each thread's rows of old values and faces. A thread takes a band of the box's rows and evens them
// one after the other, keeping the old values of the row above, its own and the one below; the rows
// just beyond its band are copied before any thread writes, the rest are read as they come.
struct FluidEvenScratch {
    std::vector<std::vector<float>> threads;
};

// The pigment's own evening (fluid_even_wet_neighbours).
struct FluidEvenPigment {
    float share = 0.0f, shallow = 0.0f, deep = 0.0f;
};

// Which faces carry: those between a cell and the next in its row, those to the row below, or both.
// One axis at a time costs about half as much.
enum FluidEvenAxes { kFluidEvenAcross = 1, kFluidEvenDown = 2, kFluidEvenBoth = 3 };

namespace fluid_even_detail {

// std::min, std::max and std::clamp by value, the same for every pair of floats: the row loops then
// take them as selects.
inline float min_of(float a, float b)
{
    return b < a ? b : a;
}
inline float max_of(float a, float b)
{
    return a < b ? b : a;
}
inline float clamp_of(float v, float lo, float hi)
{
    return v < lo ? lo : (hi < v ? hi : v);
}

// One row's old values, cells -1 .. w (a cell of margin either side, not wet).
// ka: the pigment's concentration in the water (none where there is none).
struct Row {
    float *m, *a, *s, *R, *G, *B, *lv, *wet, *ka;
};
constexpr int kRowArrays = 9;

// The flows through one row of faces: the water into the first cell of each face from the second, the
// pigment and structure the water takes along (at the giver's concentration, signed as the water:
// both cells add the same figures, a flow's negation being exact), and the pigment's own flow.
struct Faces {
    float *f, *fa, *fs, *p;
};

struct Params {
    float shallow, deep, ramp, share, pShare, pShallow, pRamp;
};

// The two row loops, built once per instruction set (fluid_even_rows_impl.h). faces: the faces between
// cell x of row b and cell x + dx of row c (b's right neighbour or the cell below), into b from c, at
// most what the giver may give; index x + dx of `out` is the face after cell x (the one before the
// first: none) or below it. settle: the cells of row `cur` take their faces' flows and are written to
// the grid's row (`mass` .. `blue`, the colours `rgbStride` floats apart); with planes (`rgbStride` 1)
// cur's colours are the grid's, read in place, and their old values go to keep's colours.
struct Rows {
    void (*faces)(const Params& q, int w, int dx, const Row& b, const Row& c, const Faces& out, bool pigment);
    void (*settle)(int w, bool pigment, int axes, const Row& up, const Row& cur, const Row& down,
                   const Faces& right, const Faces& below, const Faces& above, const Row& keep, float* mass,
                   float* densA, float* densS, float* red, float* green, float* blue, std::int64_t rgbStride);
    // Row r's wet marks, levels and pigment concentrations from its water and pigment (r.m, r.a) and the
    // grid row's marks and paper heights (none: a flat paper), for the plain engine's bytes and the SIMD
    // engine's planes.
    void (*wet_bytes)(int w, const Row& r, const unsigned char* marks, const std::int8_t* paper,
                      float paperMass);
    void (*wet_planes)(int w, const Row& r, const std::int32_t* marks, const float* paper, float paperMass);
    // Row r's colour planes from the grid row's interleaved colours.
    void (*colours3)(int w, const Row& r, const float* rgb);
};

// The AVX2 build where the processor has it and the blend kernels' cap allows eight lanes, else the
// SSE4.1 build: both give the same bytes.
const Rows& rows();

// Row r's marks, levels and concentrations (Rows::wet_bytes, wet_planes), its margins not wet.
inline void wet_row(const Rows& rows, int w, const Row& r, const unsigned char* marks,
                    const std::int8_t* paper, float paperMass)
{
    rows.wet_bytes(w, r, marks, paper, paperMass);
    r.wet[-1] = r.wet[w] = r.ka[-1] = r.ka[w] = 0.0f;
}

inline void wet_row(const Rows& rows, int w, const Row& r, const std::int32_t* marks, const float* paper,
                    float paperMass)
{
    rows.wet_planes(w, r, marks, paper, paperMass);
    r.wet[-1] = r.wet[w] = r.ka[-1] = r.ka[w] = 0.0f;
}

inline void faces_right(const Rows& rows, const Params& q, int w, const Row& r, const Faces& out,
                        bool withPigment)
{
    out.f[0] = out.fa[0] = out.fs[0] = 0.0f;
    if (withPigment)
        out.p[0] = 0.0f;
    rows.faces(q, w, 1, r, r, out, withPigment);
}

// The faces between row b and row c below it.
inline void faces_below(const Rows& rows, const Params& q, int w, const Row& b, const Row& c,
                        const Faces& out, bool withPigment)
{
    rows.faces(q, w, 0, b, c, out, withPigment);
}

// The loops' figures from fluid_even_wet_neighbours' arguments.
inline Params params_of(float shallow, float deep, float share, FluidEvenPigment pigment)
{
    return Params{shallow,
                  deep,
                  deep > shallow ? 1.0f / (deep - shallow) : 0.0f,
                  share,
                  pigment.share,
                  pigment.shallow,
                  pigment.deep > pigment.shallow ? 1.0f / (pigment.deep - pigment.shallow) : 0.0f};
}

} // namespace fluid_even_detail

// No rows to produce: the arrays hold the rows to even already.
struct FluidEvenRowsGiven {
    void operator()(int) const {}
};

// Over the cells of `box` that are marked in `marks` and wet; each array is the whole grid's, `W` wide,
// the colour channels `rgbStride` floats apart. `paper`: the paper's heights, each unit worth
// `paperMass` of water in the level (none: a flat paper). A face carries its full share (`share` of
// the difference of the levels) where both cells hold `deep` water or more, none where the shallower
// holds `shallow` or less, and in between a share that grows with the shallower's water. `pigment`:
// where both cells hold `pigment.shallow` of water or more, the pigment's concentration evens out too,
// by a share reaching `pigment.share` at `pigment.deep`; the pigment takes its colour along, the water
// stays. `axes`: the faces that carry (FluidEvenAxes).
// `produce(y)`: writes row y of the grid's arrays before the evening reads it, on the thread that then
// evens it (the rows a band begins and ends with first, as the bands beside it read them), so that the
// row is still in the caches. `rowDone(y)`: row y of the grid holds its final values (called on the
// thread that wrote it).
template <class Mark, class Paper, class Produce, class RowDone>
void fluid_even_wet_neighbours(const BoundingBox<int>& box, std::int64_t W, float* mass, float* densA,
                               float* densS, float* red, float* green, float* blue, std::int64_t rgbStride,
                               const Mark* marks, const Paper* paper, float paperMass, float shallow,
                               float deep, float share, FluidEvenScratch& scratch, bool threads,
                               FluidEvenPigment pigment, int axes, const Produce& produce,
                               const RowDone& rowDone)
{
    constexpr bool produces = !std::is_same<Produce, FluidEvenRowsGiven>::value;
    using namespace fluid_even_detail;
    if (box.IsEmpty())
        return;
    const int w = box.x1 - box.x0 + 1, h = box.y1 - box.y0 + 1;
    const bool withPigment = pigment.share > 0.0f;
    const Rows& rows = fluid_even_detail::rows();
    const Params q = params_of(shallow, deep, share, pigment);
    // A row of values or faces, w + 2 floats.
    const std::size_t rw = std::size_t(w) + 2;
    // Five rows of values (the window of three, the one beyond the band below, an empty one), three rows
    // of faces (right, below, above: four arrays each).
    constexpr int kRows = 5, kFaceRows = 3;
    const std::size_t need = rw * (kRows * kRowArrays + kFaceRows * 4);

    const auto rowAt = [&](std::vector<float>& pool, int i) {
        float* p = pool.data() + rw * kRowArrays * std::size_t(i) + 1;
        return Row{p,          p + rw,     p + 2 * rw, p + 3 * rw, p + 4 * rw,
                   p + 5 * rw, p + 6 * rw, p + 7 * rw, p + 8 * rw};
    };
    const auto facesAt = [&](std::vector<float>& pool, int i) {
        float* p = pool.data() + rw * kRowArrays * kRows + rw * 4 * std::size_t(i);
        return Faces{p, p + rw, p + 2 * rw, p + 3 * rw};
    };
    // Box row py's marks, levels and concentrations into r (its margins not wet).
    const auto levels = [&](const Row& r, int py) {
        const std::int64_t c = std::int64_t(box.y0 + py) * W + box.x0;
        wet_row(rows, w, r, marks + c, paper ? paper + c : nullptr, paperMass);
    };
    // Box row py's old colours into r, and its levels.
    const auto colours = [&](const Row& r, int py) {
        const std::int64_t c = std::int64_t(box.y0 + py) * W + box.x0;
        if (rgbStride == 1) {
            std::memcpy(r.R, red + c, std::size_t(w) * sizeof(float));
            std::memcpy(r.G, green + c, std::size_t(w) * sizeof(float));
            std::memcpy(r.B, blue + c, std::size_t(w) * sizeof(float));
        } else if (rgbStride == 3 && green == red + 1 && blue == red + 2) {
            rows.colours3(w, r, red + c * 3);
        } else {
            for (int x = 0; x < w; ++x) {
                r.R[x] = red[(c + x) * rgbStride];
                r.G[x] = green[(c + x) * rgbStride];
                r.B[x] = blue[(c + x) * rgbStride];
            }
        }
        levels(r, py);
    };
    // Box row py's old values into r, for a row that another thread writes (its margins no water).
    const auto load = [&](const Row& r, int py) {
        const std::int64_t c = std::int64_t(box.y0 + py) * W + box.x0;
        std::memcpy(r.m, mass + c, std::size_t(w) * sizeof(float));
        std::memcpy(r.a, densA + c, std::size_t(w) * sizeof(float));
        std::memcpy(r.s, densS + c, std::size_t(w) * sizeof(float));
        colours(r, py);
        r.m[-1] = r.m[w] = 0.0f;
    };
    // Box row py of this thread's band into r: its water, pigment and structure are read where they
    // are, as a cell's own are written only after all its faces are taken and no later row reads them.
    // Interleaved colours are copied, which the cells beside each one written and the row below still
    // read; planes are read in place too, the settle keeping their old values for the row below
    // (Rows::settle). The cells beyond its ends are the grid's: not wet, they carry nothing whatever
    // they hold.
    const bool inPlace = rgbStride == 1;
    const auto view = [&](Row& r, int py) {
        const std::int64_t c = std::int64_t(box.y0 + py) * W + box.x0;
        r.m = mass + c;
        r.a = densA + c;
        r.s = densS + c;
        if (inPlace) {
            r.R = red + c;
            r.G = green + c;
            r.B = blue + c;
            levels(r, py);
        } else {
            colours(r, py);
        }
    };
    const auto empty = [&](const Row& r) {
        for (float* a : {r.m, r.R, r.G, r.B, r.wet, r.ka})
            std::fill_n(a - 1, rw, 0.0f);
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
        if (produces) {
            if (first <= last) {
                produce(box.y0 + first);
                if (last > first)
                    produce(box.y0 + last);
            }
#pragma omp barrier
        }
        // The rows next to the band, which their own threads may write before this one reads them.
        if (first <= last) {
            empty(rowAt(pool, 4));
            if (first > 0)
                load(rowAt(pool, 0), first - 1);
            if (last + 1 < h)
                load(rowAt(pool, 3), last + 1);
        }
#pragma omp barrier
        Row window[3] = {rowAt(pool, 0), rowAt(pool, 1), rowAt(pool, 2)};
        const Row beyond = rowAt(pool, 3), none = rowAt(pool, 4);
        Faces right = facesAt(pool, 0), lower = facesAt(pool, 1), above = facesAt(pool, 2);
        if (first <= last) {
            const Row* up = first > 0 ? &window[0] : &none;
            view(window[1], first);
            const bool across = (axes & kFluidEvenAcross) != 0, down = (axes & kFluidEvenDown) != 0;
            if (down)
                faces_below(rows, q, w, *up, window[1], above, withPigment);
            int slot = 1;
            for (int py = first; py <= last; ++py) {
                const Row& cur = window[slot];
                const Row* below = &none;
                if (py + 1 <= last) {
                    below = &window[(slot + 1) % 3];
                    if (py + 1 < last)
                        produce(box.y0 + py + 1);
                    view(window[(slot + 1) % 3], py + 1);
                } else if (py + 1 < h) {
                    below = &beyond;
                }
                if (across)
                    faces_right(rows, q, w, cur, right, withPigment);
                if (down)
                    faces_below(rows, q, w, cur, *below, lower, withPigment);
                const std::int64_t c = std::int64_t(box.y0 + py) * W + box.x0;
                float *const cr = red + c * rgbStride, *const cg = green + c * rgbStride,
                             *const cb = blue + c * rgbStride;
                // The slot's own arrays, which take the old colours of planes read in place.
                const Row home = rowAt(pool, slot);
                rows.settle(w, withPigment, axes, *up, cur, *below, right, lower, above, home, mass + c,
                            densA + c, densS + c, cr, cg, cb, rgbStride);
                if (inPlace) {
                    window[slot].R = home.R;
                    window[slot].G = home.G;
                    window[slot].B = home.B;
                }
                rowDone(box.y0 + py);
                // The faces below this row are those above the next.
                std::swap(above, lower);
                up = &cur;
                slot = (slot + 1) % 3;
            }
        }
    }
}

// Grid row y of `box` alone along its row (kFluidEvenAcross), the colours in planes: the faces along a
// row read no other row, so this gives the row the bytes fluid_even_wet_neighbours gives it, and an
// engine may even each row as soon as it is final, while it is in the caches. `pool`: the calling
// thread's scratch. The other arguments are fluid_even_wet_neighbours'.
template <class Mark, class Paper>
void fluid_even_row_across(const BoundingBox<int>& box, int y, std::int64_t W, float* mass, float* densA,
                           float* densS, float* red, float* green, float* blue, const Mark* marks,
                           const Paper* paper, float paperMass, float shallow, float deep, float share,
                           FluidEvenPigment pigment, std::vector<float>& pool)
{
    using namespace fluid_even_detail;
    if (box.IsEmpty() || y < box.y0 || y > box.y1)
        return;
    const int w = box.x1 - box.x0 + 1;
    const bool withPigment = pigment.share > 0.0f;
    const Rows& rows = fluid_even_detail::rows();
    const Params q = params_of(shallow, deep, share, pigment);
    // Levels, marks and concentrations; four rows of faces.
    const std::size_t rw = std::size_t(w) + 2;
    if (pool.size() < rw * 7)
        pool.resize(rw * 7);
    float* p = pool.data() + 1;
    const std::int64_t c = std::int64_t(y) * W + box.x0;
    const Row r{mass + c, densA + c, densS + c, red + c, green + c, blue + c, p, p + rw, p + 2 * rw};
    const Faces faces{p + 3 * rw, p + 4 * rw, p + 5 * rw, p + 6 * rw};
    wet_row(rows, w, r, marks + c, paper ? paper + c : nullptr, paperMass);
    faces_right(rows, q, w, r, faces, withPigment);
    // Along the rows the settle keeps no colours for a row below.
    rows.settle(w, withPigment, kFluidEvenAcross, r, r, r, faces, faces, faces, r, mass + c, densA + c,
                densS + c, red + c, green + c, blue + c, 1);
}
