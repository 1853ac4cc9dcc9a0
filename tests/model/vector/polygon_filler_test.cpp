/*
 * Checks the polygon filler from the coverage of single pixels up to whole frames. Random polygons
 * are rasterized and compared with areas clipped in double precision, after their corners have
 * been moved to the same 1/256 grid. The frame tests then draw quads into an ImageOneFrameVorle
 * and read back its cells, its list of touched pixels and, in colour mode, its colour records.
 * Slot 0 of that list is never used, so a count of 1 means an untouched frame. The random inputs
 * come from fixed seeds, so a failing trial can be repeated.
 */
#include "core/geometry.h"
#include "core/random_generator.h"
#include "model/colors/palette.h"
#include "model/frames/image_one_frame_vorle.h"
#include "model/vector/polygon_filler.h"

#include <gtest/gtest.h>

#include <omp.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

struct RefPoint {
    double x, y;
};

// Exact area of a polygon inside the unit pixel [px, px+1] x [py, py+1] (Sutherland-Hodgman).
double reference_pixel_area(std::vector<RefPoint> poly, int px, int py)
{
    // Keeps the part of a polygon on the inner side of one line. The crossing function runs only
    // for an edge whose ends lie on different sides, so its division never meets a zero
    // difference. An empty polygon passes through as empty.
    auto clip = [](const std::vector<RefPoint>& in, auto inside, auto cross) {
        std::vector<RefPoint> out;
        for (std::size_t i = 0; i < in.size(); ++i) {
            const RefPoint a = in[i], b = in[(i + 1) % in.size()];
            const bool ia = inside(a), ib = inside(b);
            if (ia)
                out.push_back(a);
            if (ia != ib)
                out.push_back(cross(a, b));
        }
        return out;
    };
    const double x0 = px, x1 = px + 1.0, y0 = py, y1 = py + 1.0;
    auto atX = [](double e) {
        return [e](RefPoint a, RefPoint b) {
            return RefPoint{e, a.y + (b.y - a.y) * (e - a.x) / (b.x - a.x)};
        };
    };
    auto atY = [](double e) {
        return [e](RefPoint a, RefPoint b) {
            return RefPoint{a.x + (b.x - a.x) * (e - a.y) / (b.y - a.y), e};
        };
    };
    // Each cut works on the result of the one before, so after four cuts only the part within the
    // pixel is left. A concave polygon may keep edges that run back and forth along a border; they
    // enclose nothing and cancel out in the area sum.
    poly = clip(
        poly, [&](RefPoint p) { return p.x >= x0; }, atX(x0));
    poly = clip(
        poly, [&](RefPoint p) { return p.x <= x1; }, atX(x1));
    poly = clip(
        poly, [&](RefPoint p) { return p.y >= y0; }, atY(y0));
    poly = clip(
        poly, [&](RefPoint p) { return p.y <= y1; }, atY(y1));
    double a = 0.0;
    for (std::size_t i = 0; i < poly.size(); ++i) {
        const RefPoint p = poly[i], q = poly[(i + 1) % poly.size()];
        a += p.x * q.y - q.x * p.y;
    }
    // The shoelace sum is negative for one winding direction, so the absolute value lets corners
    // come in either order.
    return std::fabs(a) * 0.5;
}

// A simple (star-shaped) polygon: corners at increasing angles around a centre.
void random_star(RandomGenerator& rng, std::vector<float>& xs, std::vector<float>& ys)
{
    auto uniform = [&](double lo, double hi) { return lo + (hi - lo) * rng.Next() / 32767.0; };
    const int n = 3 + rng.Next() % 10;
    const double cx = uniform(-20.0, 2000.0), cy = uniform(-20.0, 2000.0);
    const double scale = uniform(0.3, 60.0);
    xs.clear();
    ys.clear();
    for (int k = 0; k < n; ++k) {
        // Corner k stays within its own n-th of the circle, since the random part lies between
        // 0.05 and 0.95. The angles therefore always increase and two corners cannot share one.
        const double a = 2.0 * M_PI * (k + uniform(0.05, 0.95)) / n;
        const double r = scale * uniform(0.2, 1.0);
        xs.push_back(float(cx + r * std::cos(a)));
        ys.push_back(float(cy + r * std::sin(a)));
    }
}

// AGG places corners on a 1/256 grid (rounded half away from zero) in the window's coordinates; the
// reference does the same so that only the coverage arithmetic is compared.
std::vector<RefPoint> snapped_like_the_filler(const std::vector<float>& xs, const std::vector<float>& ys)
{
    // The window puts the first corner's whole-pixel part at 300. For a first x of 1000.25, X0 is
    // 1000 and dx is 300.25 - 1000.25 = -700. The shift is computed in float on purpose, because
    // its rounding decides which 1/256 step a corner lands on.
    const int X0 = int(xs[0]), Y0 = int(ys[0]);
    const float dx = (300.0f + (xs[0] - float(X0))) - xs[0];
    const float dy = (300.0f + (ys[0] - float(Y0))) - ys[0];
    std::vector<RefPoint> out;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        const double wx = std::round(double(xs[i] + dx) * 256.0) / 256.0;
        const double wy = std::round(double(ys[i] + dy) * 256.0) / 256.0;
        // Undoes the window shift in whole pixels, which leaves the 1/256 fractions as they were
        // rounded.
        out.push_back({wx + (X0 - 300), wy + (Y0 - 300)});
    }
    return out;
}

std::vector<std::uint32_t> frame_cells(const ImageOneFrameVorle& frame)
{
    const std::uint32_t* cells = frame.GetHitCounts();
    return std::vector<std::uint32_t>(cells, cells + std::size_t(frame.GetWidth()) * frame.GetHeight());
}

} // namespace

// AGG's integer cell arithmetic is not exact: against exact areas its covers are off by up to about
// 2.2 steps on steep edges (measured), nearly always by at most 1, with no bias at the edges.
TEST(PolygonFiller, CoversMatchAnExactReferenceOnRandomPolygons)
{
    RandomGenerator rng(7);
    std::vector<float> xs, ys;
    std::int64_t compared = 0, withinOne = 0;
    double worst = 0.0, signedSum = 0.0;
    std::int64_t partial = 0;
    for (int trial = 0; trial < 400; ++trial) {
        random_star(rng, xs, ys);
        std::map<std::pair<int, int>, int> covers;
        PolygonFiller::RasterizePolygon(xs.data(), ys.data(), int(xs.size()), [&](int x, int y, int c) {
            // Adds up instead of assigning, so a pixel reported in several pieces is compared by
            // its total.
            covers[{x, y}] += c;
        });
        const std::vector<RefPoint> ref = snapped_like_the_filler(xs, ys);
        double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
        for (const RefPoint& p : ref) {
            minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
        }
        // One extra pixel on each side brings empty neighbours into the comparison, so cover that
        // spills just past the edge is noticed too.
        const int bx0 = int(std::floor(minX)) - 1, bx1 = int(std::ceil(maxX)) + 1;
        const int by0 = int(std::floor(minY)) - 1, by1 = int(std::ceil(maxY)) + 1;
        for (int y = by0; y <= by1; ++y) {
            for (int x = bx0; x <= bx1; ++x) {
                // AGG measures cover in 256 steps of a pixel, capped at 255.
                const double expected = std::min(255.0, reference_pixel_area(ref, x, y) * 256.0);
                const auto it = covers.find({x, y});
                const int got = it == covers.end() ? 0 : it->second;
                const double error = std::fabs(got - expected);
                worst = std::max(worst, error);
                ASSERT_LE(error, 2.5) << "trial " << trial << " pixel " << x << "," << y << " cover " << got;
                withinOne += error <= 1.0 + 1e-9;
                ++compared;
                // Only partly covered pixels count towards the bias. Empty and full ones are
                // mostly exact and would pull the mean towards zero.
                if (expected > 0.0 && expected < 255.0) {
                    signedSum += got - expected;
                    ++partial;
                }
            }
        }
        // Nothing is reported outside the polygon's box.
        for (const auto& entry : covers) {
            // The pixel loop above looks only inside the box, so cover reported further out would
            // go unnoticed without this pass.
            ASSERT_TRUE(entry.first.first >= bx0 && entry.first.first <= bx1) << "trial " << trial;
            ASSERT_TRUE(entry.first.second >= by0 && entry.first.second <= by1) << "trial " << trial;
        }
    }
    EXPECT_GT(compared, 10000);
    EXPECT_GE(double(withinOne) / double(compared), 0.99);
    // AGG truncates its covers: on average half a step low at the edges, no more.
    EXPECT_LE(std::fabs(signedSum / double(partial)), 0.6);
    std::printf("covers against exact areas: worst %.3f steps, %.4f%% within one step over %lld pixels\n",
                worst, 100.0 * double(withinOne) / double(compared), static_cast<long long>(compared));
}

// A quad's weight is spread over its area: the 4 x 2 rectangle gives 8 pixels of 8160 each, 65280
// in total, the same as the unit square puts into its single pixel.
TEST(PolygonFiller, WeightsOfKnownQuads)
{
    struct Case {
        const char* name;
        float x[4], y[4];
        int px, py;
        std::uint32_t weight;
    };
    const Case cases[] = {
        // Unit square at integer corners: one full pixel, area 1: trunc(255 * 256).
        {"unit square", {10, 11, 11, 10}, {20, 20, 21, 21}, 10, 20, 65280},
        // Area 0.25 is replaced by its root 0.5: scale 512, the cover 255 * 0.25 rounds down by AGG.
        {"quarter pixel",
         {10.25f, 10.75f, 10.75f, 10.25f},
         {20.25f, 20.25f, 20.75f, 20.75f},
         10,
         20,
         64 * 512},
        // A 4 x 2 rectangle: full pixels weigh trunc(255 * 256 / 8).
        {"rectangle", {3, 7, 7, 3}, {5, 5, 7, 7}, 4, 6, 8160},
    };
    Palette palette;
    for (const Case& c : cases) {
        ImageOneFrameVorle frame(64, 64, &palette);
        PolygonFiller filler;
        // Mode 2 goes with a null colour and leaves plain weights in the cells. Mode 1, used in
        // the colour test below, takes a colour and leaves entry numbers there instead.
        filler.FillQuad(&frame, c.x[0], c.y[0], c.x[1], c.y[1], c.x[2], c.y[2], c.x[3], c.y[3], 2, nullptr);
        EXPECT_EQ(frame.GetHitCounts()[c.py * 64 + c.px], c.weight) << c.name;
    }
}

TEST(PolygonFiller, DegenerateHostileAndEdgeQuadsAddNothing)
{
    const float nan = std::nanf("");
    const float inf = INFINITY;
    struct Case {
        const char* name;
        float x[4], y[4];
    };
    // 3e7 pixels are 7.68e9 steps of 1/256, more than a 32-bit int holds. The last quad covers
    // just pixel 63,63, which is inside the 64 x 64 frame, and is still expected to leave no mark.
    const Case cases[] = {
        {"all corners equal", {5, 5, 5, 5}, {5, 5, 5, 5}},
        {"collinear", {1, 2, 3, 4}, {1, 2, 3, 4}},
        {"NaN corner", {5, nan, 8, 5}, {5, 5, 8, 8}},
        {"infinite corner", {5, 9, inf, 5}, {5, 5, 8, 8}},
        {"far beyond the grid", {5, 3e7f, 3e7f, 5}, {5, 5, 9, 9}},
        {"negative canvas only", {-50, -40, -40, -50}, {-50, -50, -40, -40}},
        {"last column and row", {63, 64, 64, 63}, {63, 63, 64, 64}},
    };
    Palette palette;
    for (const Case& c : cases) {
        ImageOneFrameVorle frame(64, 64, &palette);
        PolygonFiller filler;
        filler.FillQuad(&frame, c.x[0], c.y[0], c.x[1], c.y[1], c.x[2], c.y[2], c.x[3], c.y[3], 2, nullptr);
        EXPECT_EQ(frame.GetPixelsIndicesCount(), 1) << c.name;
        const auto cells = frame_cells(frame);
        EXPECT_EQ(std::count(cells.begin(), cells.end(), 0u), std::ptrdiff_t(cells.size())) << c.name;
    }
}

TEST(PolygonFiller, BowTieQuadNeverWritesAHugeOrWrappedWeight)
{
    Palette palette;
    ImageOneFrameVorle frame(64, 64, &palette);
    PolygonFiller filler;
    // Crossing corners: shoelace area 0 but two covered triangles.
    filler.FillQuad(&frame, 10, 10, 20, 20, 20, 10, 10, 20, 2, nullptr);
    // The limit is 2^31. A negative weight stored as unsigned would land at or above it, as would
    // a huge one from dividing by the zero area.
    for (std::uint32_t v : frame_cells(frame))
        EXPECT_LT(v, 2147483648u);
}

TEST(PolygonFiller, WrapFoldsIntoTheFrameBox)
{
    Palette palette;
    ImageOneFrameVorle frame(128, 128, &palette);
    frame.mTiling = true;
    frame.SetFrameBox(BoundingBox<int>(0, 0, 99, 99));
    PolygonFiller filler;
    // The box runs from 0 to 99 inclusive, so it repeats every 100 pixels: column -1 becomes 99
    // and row 105 becomes 5. The cell index still uses the frame width of 128 as its row length,
    // not the box width.
    filler.FillQuad(&frame, -1, 105, 0, 105, 0, 106, -1, 106, 2, nullptr);
    EXPECT_EQ(frame.GetHitCounts()[5 * 128 + 99], 65280u);
    EXPECT_EQ(frame.GetPixelsIndicesCount(), 2);
}

TEST(PolygonFiller, ColourModeSumsRepeatedHitsInOneEntry)
{
    Palette palette;
    ImageOneFrameVorle frame(64, 64, &palette);
    PolygonFiller filler;
    const ColorA<unsigned char> red(0, 0, 200, 255), blue(100, 0, 0, 255);
    filler.FillQuad(&frame, 10, 20, 11, 20, 11, 21, 10, 21, 1, &red);
    filler.FillQuad(&frame, 10, 20, 11, 20, 11, 21, 10, 21, 1, &blue);
    ASSERT_EQ(frame.GetPixelsIndicesCount(), 2); // one entry (entry 0 is never used)
    EXPECT_EQ(frame.GetPixelsIndices()[1], 20 * 64 + 10);
    // In colour mode the cell holds the number of the pixel's colour record, not a weight. The
    // second quad must find record 1 again and add to it rather than open another.
    const std::uint32_t entry = frame.GetHitCounts()[20 * 64 + 10];
    ASSERT_EQ(entry, 1u);
    const ImageOneFrameVorle::ColorRecord r = frame.GetColorRecords()[1];
    EXPECT_EQ(r.weight, 2u * 65280u);
    // Each sum is weight times channel value. Only the first colour has a third channel (200) and
    // only the second has a first channel (100), so each sum shows one quad's share.
    EXPECT_EQ(r.sum2, 65280u * 200u);
    EXPECT_EQ(r.sum0, 65280u * 100u);
}

TEST(PolygonFiller, ParallelWeightFillsGiveTheSameCellsAndListEachPixelOnce)
{
    Palette palette;
    RandomGenerator rng(11);
    std::vector<std::array<float, 8>> quads;
    for (int i = 0; i < 4000; ++i) {
        std::array<float, 8> q;
        // Centres from 20 to 219 with radii up to 16.75 keep every corner between 3.25 and 235.75,
        // well inside the 256 x 256 frame. With 4000 quads there the overlap is heavy, so threads
        // often meet on the same pixels.
        const float cx = 20.0f + float(rng.Next() % 200), cy = 20.0f + float(rng.Next() % 200);
        for (int k = 0; k < 4; ++k) {
            const double a = M_PI * 0.5 * k + (rng.Next() % 100) * 0.005;
            const float r = 2.0f + float(rng.Next() % 60) * 0.25f;
            q[2 * k] = cx + r * float(std::cos(a));
            q[2 * k + 1] = cy + r * float(std::sin(a));
        }
        quads.push_back(q);
    }
    auto run = [&](int threads) {
        auto frame = std::make_unique<ImageOneFrameVorle>(256, 256, &palette);
#pragma omp parallel for num_threads(threads) schedule(dynamic, 8)
        for (int i = 0; i < int(quads.size()); ++i) {
            const PolygonFiller filler;
            const auto& q = quads[i];
            filler.FillQuad(frame.get(), q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7], 2, nullptr);
        }
        return frame;
    };
    const auto one = run(1);
    const auto many = run(8);
    // Adding integers gives the same total in any order, so the cells must match exactly whichever
    // thread draws a quad first.
    EXPECT_EQ(frame_cells(*one), frame_cells(*many));
    // Each touched pixel is listed exactly once.
    const auto cells = frame_cells(*many);
    const int touched = int(cells.size() - std::count(cells.begin(), cells.end(), 0u));
    EXPECT_EQ(many->GetPixelsIndicesCount() - 1, touched);
    // The order of the list depends on which thread reached a pixel first, so it is sorted and
    // searched for equal neighbours instead of being compared with the single-thread list.
    std::vector<int> listed(many->GetPixelsIndices() + 1,
                            many->GetPixelsIndices() + many->GetPixelsIndicesCount());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(std::adjacent_find(listed.begin(), listed.end()), listed.end());
}

// The filler's diagnostics: a PPM of a known size, the largest point distance, the buffer dump.
TEST(PolygonFiller, DiagnosticsWriteWhatTheySay)
{
    QTemporaryDir dir;
    const QString ppm = dir.filePath("frame.ppm");
    std::vector<unsigned char> rgb(600 * 600 * 3, 7);
    write_ppm_rgb(ppm.toLocal8Bit().constData(), rgb.data(), 600, 600);
    QFile file(ppm);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("P6 600 600 255 "));
    EXPECT_EQ(bytes.size(), 15 + 1080000);
    // A path whose folder does not exist must be survived without creating anything.
    write_ppm_rgb(dir.filePath("no/such/folder.ppm").toLocal8Bit().constData(), rgb.data(), 2, 2);
    EXPECT_FALSE(QFile::exists(dir.filePath("no/such/folder.ppm")));

    EXPECT_EQ(max_point_distance({}), 0.0f);
    EXPECT_EQ(max_point_distance({{4, 4}}), 0.0f);
    EXPECT_FLOAT_EQ(max_point_distance({{0, 0}, {3, 0}, {3, 4}, {0, 4}}), 5.0f);

    const QString here = QDir::currentPath();
    // The dump goes to a fixed file name in the current directory, so the test moves into the
    // temporary one first. It moves back before the next check that could end the test early.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    polygons_buf[1][2][3] = 1.5f;
    dump_polygons_buf();
    QDir::setCurrent(here);
    QFile dump(dir.filePath("polygons_buf.out"));
    ASSERT_TRUE(dump.open(QIODevice::ReadOnly | QIODevice::Text));
    const QList<QByteArray> lines = dump.readAll().split('\n');
    ASSERT_EQ(lines.size(), 601); // 600 lines, each ended
    EXPECT_EQ(lines[0].count(' '), 800);
    EXPECT_EQ(lines[1].split(' ')[2 * 8 + 3], "1.5");
    // Dumping also clears the global buffer, so the value set above does not carry over into later
    // dumps.
    EXPECT_EQ(polygons_buf[1][2][3], 0.0f);
}
