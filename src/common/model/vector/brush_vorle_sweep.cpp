// The Vorle brush's passes: the sweep of the strings' motion into the frame (lines, filled spans or
// filled polygons) and the composition of the frame into the layer.
#include "core/dbg.h"
#include "model/colors/palette.h"
#include "model/frames/image_one_frame_vorle.h"
#include "model/image/image.h"
#include "model/vector/brush_vorle.h"
#include "model/vector/polygon_filler.h"
#include "model/vector/svg_writer.h"

#include <omp.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

struct BrushVorle::SweepInput {
    const Coord2d<float>* h[4];
    int n;
    int first;
    int step;
    float L;
    int M;
    int i;
    int end;
    int m0;
    int m1;
    ColorA<unsigned char> colour;
    float alpha;
};

namespace {
// Fixed-point values of strand positions must fit an int with 14 fractional bits.
constexpr float kMaxFixed = 131000.0f;

inline Coord2d<float> brush_vorle_spline(const Coord2d<float>& p0, const Coord2d<float>& p1,
                                         const Coord2d<float>& p2, const Coord2d<float>& p3, float t)
{
    const float t2 = t * t, t3 = t2 * t;
    auto c = [&](float a0, float a1, float a2, float a3) {
        return 0.5f * (2.0f * a1 + (a2 - a0) * t + (2.0f * a0 - 5.0f * a1 + 4.0f * a2 - a3) * t2 +
                       (3.0f * a1 - a0 - 3.0f * a2 + a3) * t3);
    };
    return Coord2d<float>(c(p0.x, p1.x, p2.x, p3.x), c(p0.y, p1.y, p2.y, p3.y));
}

// Writes weights into the frame: weight only (mix mode 2, any thread) or with the strand's colour.
struct BrushVorlePlotter {
    ImageOneFrameVorle* frame;
    int w;
    int h;
    bool weightOnly;
    bool wrap;
    BoundingBox<int> box;
    unsigned char rgb[3];
    const std::int32_t* kernel;

    // A pixel outside the frame is dropped, or folded into the wrap box.
    bool Place(int* x, int* y) const
    {
        if (wrap) {
            const std::int64_t bw = box.Width(), bh = box.Height();
            *x = box.x0 + int(((std::int64_t(*x) - box.x0) % bw + bw) % bw);
            *y = box.y0 + int(((std::int64_t(*y) - box.y0) % bh + bh) % bh);
        }
        return *x >= 0 && *x < w && *y >= 0 && *y < h;
    }
    void Plot(int x, int y, std::uint32_t weight) const
    {
        const int p = y * w + x;
        if (weightOnly)
            frame->AddWeight(p, weight);
        else
            frame->AccumulateColour(p, weight, rgb);
    }
    void PlotChecked(int x, int y, std::uint32_t weight) const
    {
        if (Place(&x, &y))
            Plot(x, y, weight);
    }
    // The kernel's four weights around a position given with 5 fractional bits of sub-pixel offset.
    void Splat(int px, int py, int fx, int fy, bool checked) const
    {
        for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx) {
                const std::uint32_t k = std::uint32_t(
                    kernel[(31 - fy + 32 * dy) * ImageOneFrameVorle::kDabSize + (31 - fx + 32 * dx)]);
                if (checked)
                    PlotChecked(px + dx, py + dy, k);
                else
                    Plot(px + dx, py + dy, k);
            }
    }
};
} // namespace

void BrushVorle::ConfigureFrame(bool fill)
{
    // Spans and polygons add weights only; lines, and strands of colours of their own, keep colours.
    const bool perStrand = mUseGradient && !mGradientTiming;
    mFrame->SetMixMode(fill && !perStrand ? ImageOneFrameMixMode::SINGLE_COLOR
                                          : ImageOneFrameMixMode::COLOR_RECORDS);
}

ColorA<unsigned char> BrushVorle::PassColour(int k)
{
    if (!mUseGradient || !mGradientTiming || mStrip.empty())
        return mFixedColour;
    // The timed strip position moves on by the pass's sub-steps; wrapped into the strip whatever the
    // speed or the stroke's length.
    const double length = double(mStrip.size());
    double index = std::trunc(double(mGradientSpeed * mStripPosition * mStripStep));
    index = std::isfinite(index) ? std::fmod(index, length) : 0.0;
    if (index < 0.0)
        index += length;
    mStripPosition += float(k);
    return mStrip[std::size_t(std::clamp(int(index), 0, int(mStrip.size()) - 1))];
}

ColorA<unsigned char> BrushVorle::StrandColour(int j, int n, int strandScale) const
{
    const int c = FollowMode() == 2 ? j : n - 1 - j;
    const int index = int(float(c) * float(strandScale));
    return mStrip[std::size_t(std::clamp(index, 0, int(mStrip.size()) - 1))];
}

BoundingBox<int> BrushVorle::ComposeFrame(int drawMode)
{
    StatisticsProbe probe(GetGlobalStatistics(), "timer_brush_vorle_draw_image_one_frame");
    if (mFrameDrawingHook)
        return mFrameDrawingHook(mFrame.get(), this, true);
    if (!mpLayerImage)
        return BoundingBox<int>();
    if (mClipped) {
        // Only the clip is painted; the cells outside are reset as the composition would.
        int* list = const_cast<int*>(mFrame->GetPixelsIndices());
        std::uint32_t* cells = mFrame->GetHitCounts();
        const int count = mFrame->GetPixelsIndicesCount();
        const int w = mFrame->GetWidth();
        for (int i = 1; i < count; ++i) {
            const int p = list[i];
            if (p < 0)
                continue;
            const int x = p % w, y = p / w;
            if (x < mClip.x0 || x > mClip.x1 || y < mClip.y0 || y > mClip.y1) {
                cells[p] = 0;
                list[i] = -1;
            }
        }
    }
    BoundingBox<int> box = mFrame->Render(mpLayerImage, drawMode);
    if (mClipped)
        box = box.Intersected(mClip);
    return box;
}

void BrushVorle::MegaIteration(double mapperScale)
{
    StatisticsProbe probe(GetGlobalStatistics(), "timer_brush_vorle_mega");
    count_statistics(GetGlobalStatistics(), "count_mega_iterations");
    const float invScale = float(1.0 / (mapperScale > 0.0 ? mapperScale : 1.0));
    if (mFrame)
        mFrame->Reset();
    const StringPoints h0 = ScaledPoints(3, false), h1 = ScaledPoints(4, false), h2 = ScaledPoints(1, false),
                       h3 = ScaledPoints(2, false);
    const int mode = FollowMode();
    const int n = StrandCount();
    const bool savedFill = mDoFill;
    if (n <= 1)
        mDoFill = false;
    ScopedGuard restore([this, savedFill] { mDoFill = savedFill; });
    const int first = (mode == 2 ? 1 : 0) + (mDoFill ? 1 : 0);
    const int step = mDoFill ? 1 : std::max(mStep, 1);
    float L = 0.0f;
    int M = 0;
    GetIterationCounts(&L, &M);
    const int k = GetPassIterations(L);
    mStripStep = 6.0f / L;
    const float fadeStep = 0.1f * (2.0f * mFadeFactor / L) * float(k);
    BoundingBox<int> updateBox;
    for (int i = 0; float(i) < L;) {
        const int end = i + k;
        if (mFrame && !mMeasureOnly)
            ConfigureFrame(mDoFill);
        SweepInput in{{h0.data(), h1.data(), h2.data(), h3.data()},
                      n,
                      first,
                      step,
                      L,
                      M,
                      i,
                      end,
                      int(std::floor(float(i) / L * 1000.0f)),
                      int(std::floor(float(end) / L * 1000.0f)),
                      PassColour(k),
                      0.0f};
        FadePrerender(fadeStep);
        const float alpha = ComputeFrameAlpha(L, float(M), invScale);
        if (mpSvgWriter && !mMeasureOnly) {
            // Geometry into the writer's mesh; nothing is composed.
            in.alpha = alpha;
            RunStrandLoop(in);
        } else if (mFrame && !mMeasureOnly) {
            mFrame->Reset();
            for (int c = 0; c < 3; ++c)
                mFrame->mColor[c] = c == 0 ? in.colour.b : c == 1 ? in.colour.g : in.colour.r;
            RunStrandLoop(in);
            // A weight of no finite size paints nothing rather than overflowing the frame's int.
            mFrame->mIntensity =
                std::isfinite(alpha) ? int(std::max(-2147483520.0f, std::min(alpha, 2147483520.0f))) : 0;
            const BoundingBox<int> changed = ComposeFrame(int(mBlendingMode));
            if (!changed.IsEmpty())
                updateBox.Add(changed);
            mFrame->Reset();
        }
        i = end;
    }
    if (!updateBox.IsEmpty())
        mStrokeBox.Add(updateBox);
}

void BrushVorle::CaptureStrand(const SweepInput& in, int j, const Coord2d<float>* P, const Coord2d<float>* Q)
{
    SvgMesh* mesh = mpSvgWriter->GetMesh();
    if (!mesh)
        return;
    float L = 0.0f;
    int M = 0;
    GetIterationCounts(&L, &M);
    const int P1 = std::max(mUpdateCount, 1);
    // Every record is checked against the mesh: a long stroke or a changed setting stays inside it.
    // A pass starts on the column the previous one ended on. The writer takes a cell's strength from
    // its later column, so that column keeps the strength of the pass that swept up to it: a pass
    // that fades to nothing must not blank the last cell the one before it painted.
    const bool firstColumnShared = mUpdateCount > 1 || in.i > 0;
    bool keepStrength = false;
    auto put = [&](int row, int column, const Coord2d<float>& c) {
        if (row < 0 || row >= mesh->mRows || column < 0 || column >= mesh->mCols)
            return;
        SvgMeshPoint& p = mesh->At(row, column);
        p.x = c.x;
        p.y = c.y;
        if (keepStrength)
            return;
        p.color = in.colour;
        p.strength = in.alpha;
    };
    for (int s = in.i; s <= in.end; ++s) {
        keepStrength = s == in.i && firstColumnShared;
        const float t = float(s) / in.L;
        const int column = int(float(s) + float(P1 - 1) * L + 1.0f);
        const Coord2d<float> A = Bent(brush_vorle_spline(P[0], P[1], P[2], P[3], t), kSvgPixelCentre);
        if (!mDoFill) {
            put(j - in.first, column, A);
            continue;
        }
        const Coord2d<float> B = Bent(brush_vorle_spline(Q[0], Q[1], Q[2], Q[3], t), kSvgPixelCentre);
        const float inv = 1.0f / float(std::max(in.M, 1));
        // The lower sample of the pair is written here; the shared upper one by the next pair.
        const int base = (j - in.first) * in.M;
        for (int m = 0; m <= in.M; ++m) {
            if (m == in.M && j + 1 < in.n)
                continue;
            const float fm = float(m) * inv;
            put(base + m, column, Coord2d<float>(B.x + (A.x - B.x) * fm, B.y + (A.y - B.y) * fm));
        }
    }
}

void BrushVorle::RunStrandLoop(const SweepInput& in)
{
    StatisticsProbe probe(GetGlobalStatistics(), mDoFill ? "timer_brush_vorle_update_paint_fillI1F"
                                                         : "timer_brush_vorle_update_paint_drawI1F");
    if (mpSvgWriter) {
        // Capture goes before polygons (which would record only the mesh's ends), on one thread: the
        // records of neighbouring pairs must not depend on timing.
        for (int j = in.first; j < in.n; j += in.step) {
            if ((j <= 0 && mDoFill) || j > 300)
                continue;
            const float offset = kSvgPixelCentre;
            Coord2d<float> P[4], Q[4];
            for (int s = 0; s < 4; ++s) {
                P[s] = Coord2d<float>(in.h[s][j].x + offset, in.h[s][j].y + offset);
                if (j > 0)
                    Q[s] = Coord2d<float>(in.h[s][j - 1].x + offset, in.h[s][j - 1].y + offset);
            }
            CaptureStrand(in, j, P, Q);
        }
        return;
    }
    if (!mFrame)
        return;
    ImageOneFrameVorle* frame = mFrame.get();
    const bool weightOnly = frame->GetMixMode() == ImageOneFrameMixMode::SINGLE_COLOR;
    BrushVorlePlotter plotter{frame,
                              frame->GetWidth(),
                              frame->GetHeight(),
                              weightOnly,
                              frame->mTiling,
                              frame->GetFrameBox(),
                              {in.colour.r, in.colour.g, in.colour.b},
                              frame->GetDabWeights()};
    // An empty wrap box has no size to fold into: nothing is drawn then.
    if (plotter.wrap && (plotter.box.Width() < 1 || plotter.box.Height() < 1))
        return;
    const bool fill = mDoFill, polygons = mDoFillPolygons, antiAliasing = mUseAntiAliasing;
    const int W = plotter.w, H = plotter.h;
    const int threads = weightOnly ? omp_get_max_threads() : 1;
    // Without timing the gradient runs across the bundle: each strand its own strip colour.
    const bool perStrand = mUseGradient && !mGradientTiming && !mStrip.empty();
    const int strandScale = Palette::kStripLength / std::max(in.n, 1);
#pragma omp parallel num_threads(threads)
    {
        PolygonFiller filler;
#pragma omp for schedule(guided, 1)
        for (int j = in.first; j < in.n; j += in.step) {
            if (frame->GetPixelsIndicesCount() > kFrameStrandLimit || (j <= 0 && fill) || j > 300)
                continue;
            const bool pair = polygons || fill;
            const float offset = (polygons || (fill && !antiAliasing)) ? 0.5f : 0.0f;
            Coord2d<float> P[4], Q[4];
            for (int s = 0; s < 4; ++s) {
                P[s] = Coord2d<float>(in.h[s][j].x + offset, in.h[s][j].y + offset);
                if (pair && j > 0)
                    Q[s] = Coord2d<float>(in.h[s][j - 1].x + offset, in.h[s][j - 1].y + offset);
            }
            const ColorA<unsigned char> colour = perStrand ? StrandColour(j, in.n, strandScale) : in.colour;
            BrushVorlePlotter sp = plotter;
            sp.rgb[0] = colour.r;
            sp.rgb[1] = colour.g;
            sp.rgb[2] = colour.b;
            if (polygons) {
                if (j == 0 || in.M <= 0)
                    continue;
                Coord2d<float> prevA, prevD;
                for (int s = in.i; s <= in.end; ++s) {
                    const float t = float(s) / in.L;
                    const Coord2d<float> A = Bent(brush_vorle_spline(P[0], P[1], P[2], P[3], t), offset);
                    const Coord2d<float> B = Bent(brush_vorle_spline(Q[0], Q[1], Q[2], Q[3], t), offset);
                    const float inv = 1.0f / float(in.M);
                    const Coord2d<float> d((B.x - A.x) * inv, (B.y - A.y) * inv);
                    if (s > in.i) {
                        for (int m = 0; m < in.M; ++m) {
                            const float fm = float(m), fm1 = float(m + 1);
                            filler.FillQuad(frame, A.x + fm * d.x, A.y + fm * d.y, A.x + fm1 * d.x,
                                            A.y + fm1 * d.y, prevA.x + fm1 * prevD.x, prevA.y + fm1 * prevD.y,
                                            prevA.x + fm * prevD.x, prevA.y + fm * prevD.y,
                                            weightOnly ? 2 : 1, &colour);
                        }
                    }
                    prevA = A;
                    prevD = d;
                }
            } else if (!fill) {
                // A thousand samples an update: the bend, which changes little from one to the next, is
                // taken every kLineBendStride of them and in between interpolated.
                constexpr int kLineBendStride = 16;
                auto bendOf = [&](int m) {
                    const Coord2d<float> q = brush_vorle_spline(P[0], P[1], P[2], P[3], 0.001f * float(m));
                    return mBend->At(Coord2d<float>(q.x - offset, q.y - offset));
                };
                int bendFrom = -1;
                Coord2d<float> bendA, bendB;
                for (int m = in.m0; m < in.m1; ++m) {
                    Coord2d<float> c = brush_vorle_spline(P[0], P[1], P[2], P[3], 0.001f * float(m));
                    if (mBend) {
                        if (bendFrom < 0 || m >= bendFrom + kLineBendStride) {
                            bendA = bendFrom < 0 ? bendOf(m) : bendB;
                            bendFrom = bendFrom < 0 ? m : bendFrom + kLineBendStride;
                            bendB = bendOf(bendFrom + kLineBendStride);
                        }
                        const float u = float(m - bendFrom) * (1.0f / float(kLineBendStride));
                        c = c + bendA + (bendB - bendA) * u;
                    }
                    const float fx = c.x * 32.0f, fy = c.y * 32.0f;
                    if (!(std::fabs(fx) < 2.0e9f) || !(std::fabs(fy) < 2.0e9f))
                        continue;
                    const int X = int(fx), Y = int(fy);
                    sp.Splat(X >> 5, Y >> 5, X & 31, Y & 31, true);
                }
            } else {
                const float invM = 16384.0f / float(std::max(in.M, 1));
                for (int s = in.i; s < in.end; ++s) {
                    const float t = float(s) / in.L;
                    const Coord2d<float> A = Bent(brush_vorle_spline(P[0], P[1], P[2], P[3], t), offset);
                    const Coord2d<float> B = Bent(brush_vorle_spline(Q[0], Q[1], Q[2], Q[3], t), offset);
                    if (!(std::fabs(A.x) < kMaxFixed && std::fabs(A.y) < kMaxFixed &&
                          std::fabs(B.x) < kMaxFixed && std::fabs(B.y) < kMaxFixed))
                        continue;
                    int x = int(A.x * 16384.0f), y = int(A.y * 16384.0f);
                    const int ix = int((B.x - A.x) * invM), iy = int((B.y - A.y) * invM);
                    const int ax = x >> 14, ay = y >> 14, bx = int(B.x * 16384.0f) >> 14,
                              by = int(B.y * 16384.0f) >> 14;
                    const bool inside = !sp.wrap && ax >= 0 && ax < W - 1 && ay >= 0 && ay < H - 1 &&
                                        bx >= 0 && bx < W - 1 && by >= 0 && by < H - 1;
                    for (int m = 0; m < in.M; ++m) {
                        const int px = x >> 14, py = y >> 14;
                        if (antiAliasing)
                            sp.Splat(px, py, (x >> 9) & 31, (y >> 9) & 31, !inside);
                        else if (inside)
                            sp.Plot(px, py, 1);
                        else
                            sp.PlotChecked(px, py, 1);
                        x += ix;
                        y += iy;
                    }
                }
            }
        }
    }
}

void BrushVorle::DrawStringsPoints()
{
    if (!mFrame)
        return;
    const StringPoints h1 = mStrings.GetPoints(4);
    const int n = StrandCount();
    const int from = FollowMode() == 2 ? 1 : 0;
    mFrame->SetMixMode(ImageOneFrameMixMode::SINGLE_COLOR);
    mFrame->mIntensity = 10000000;
    mFrame->mColor[0] = mFrame->mColor[1] = mFrame->mColor[2] = 255;
    const int w = mFrame->GetWidth(), h = mFrame->GetHeight();
    // The particles' canvas positions, taken once (the cursor's view positions are another plane).
    for (int j = from; j < n; ++j) {
        const Coord2d<float>& p = h1[std::size_t(j)];
        if (p.x > 0.0f && p.x < float(w) && p.y > 0.0f && p.y < float(h))
            mFrame->AddWeight(int(p.y) * w + int(p.x), 100000u);
    }
    ComposeFrame(0);
}
