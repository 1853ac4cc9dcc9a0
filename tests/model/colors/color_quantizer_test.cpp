/*
 * Runs the colour quantizer on small synthetic pictures, on a generated photograph and on bad
 * files. The first tests hand in-memory pixels to Quantize, which rewrites them in place, and then
 * compare single pixels or the set of distinct colours. One test goes below that level and works
 * directly on the nodes and the heap behind the colour reduction. The last tests go through
 * CreateColorSet and CreateColorSetFromFile, which return a sorted list of colours instead of a
 * changed picture.
 */
#include "model/colors/color_quantizer.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

namespace {

// Lays the colours out as a picture one row high, so pixel i occupies bytes 3i to 3i+2. Components
// must already be within 0..255, because the cast to a byte wraps larger values.
PpmImage quantizer_picture(const std::vector<std::array<int, 3>>& pixels)
{
    PpmImage p(int(pixels.size()), 1);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        for (int c = 0; c < 3; ++c)
            p.pixels[i * 3 + std::size_t(c)] = std::uint8_t(pixels[i][std::size_t(c)]);
    return p;
}

std::array<int, 3> quantizer_pixel(const PpmImage& p, int i)
{
    return {p.pixels[std::size_t(i) * 3], p.pixels[std::size_t(i) * 3 + 1], p.pixels[std::size_t(i) * 3 + 2]};
}

// A photograph-like picture: sky and field gradients with grain and a small red disc.
QImage quantizer_photo(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    std::uint32_t seed = 7;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The generator starts from a fixed seed, so the grain is identical on every run.
            // Unsigned overflow wraps by definition, and the next line maps the upper bits to
            // -9..9.
            seed = seed * 1103515245u + 12345u;
            const int grain = int((seed >> 16) % 19) - 9;
            const bool sky = y < h / 2;
            // Multiplying before dividing matters in integer arithmetic: y / h on its own would be
            // 0 for every row and flatten the gradient.
            const int r = sky ? 90 + 60 * y / h : 60 + 40 * x / w;
            const int g = sky ? 140 + 60 * y / h : 120 + 50 * y / h;
            const int b = sky ? 220 - 30 * y / h : 40;
            image.setPixel(x, y,
                           qRgb(std::clamp(r + grain, 0, 255), std::clamp(g + grain, 0, 255),
                                std::clamp(b + grain, 0, 255)));
        }
    }
    QPainter painter(&image);
    painter.setBrush(QColor(220, 20, 30));
    painter.setPen(Qt::NoPen);
    // For 1600 x 1200 the radius is 48 pixels around (1120, 840), about 0.4 % of the picture.
    painter.drawEllipse(QPointF(w * 0.7, h * 0.7), w * 0.03, w * 0.03);
    return image;
}

} // namespace

TEST(ColorQuantizer, OneColourStaysItself)
{
    ColorQuantizer q;
    PpmImage p = quantizer_picture({{17, 200, 33}, {17, 200, 33}, {17, 200, 33}});
    q.Quantize(p, 16, false);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(quantizer_pixel(p, i), (std::array<int, 3>{17, 200, 33}));
    EXPECT_EQ(q.GetBlockCount(), 0); // the pool is freed after every run
}

TEST(ColorQuantizer, AveragingRoundsAsTheReciprocal)
{
    // 98 pixels whose reds add up to 147: 1.4999999999999998 + 0.5 truncates to 1.
    std::vector<std::array<int, 3>> pixels;
    // Exact division would give 147 / 98 = 1.5 and round up to 2, so the expected 1 holds only if
    // the sum is multiplied by 1.0 / 98.
    for (int i = 0; i < 49; ++i)
        pixels.push_back({0, 0, 0});
    for (int i = 0; i < 49; ++i)
        pixels.push_back({3, 0, 0});
    ColorQuantizer q;
    PpmImage p = quantizer_picture(pixels);
    q.Quantize(p, 1, false);
    EXPECT_EQ(quantizer_pixel(p, 0), (std::array<int, 3>{1, 0, 0}));
    // Lowest bit shares a leaf: one of (10,10,10) and one of (11,11,11) give (11,11,11).
    PpmImage pair = quantizer_picture({{10, 10, 10}, {11, 11, 11}});
    // A limit of 16 leaves room for both colours, so they merge because they share a leaf and not
    // because of folding. The mean 10.5 plus 0.5 truncates to 11.
    q.Quantize(pair, 16, false);
    EXPECT_EQ(quantizer_pixel(pair, 0), (std::array<int, 3>{11, 11, 11}));
    EXPECT_EQ(quantizer_pixel(pair, 1), (std::array<int, 3>{11, 11, 11}));
}

TEST(ColorQuantizer, FoldsToTheRequestedCount)
{
    std::vector<std::array<int, 3>> pixels;
    // 16 reds times 8 greens make 128 distinct colours, with blue tied to red. Limits 1, 3 and 16
    // therefore force folding, while 500 must keep all 128 apart.
    for (int r = 0; r < 256; r += 16)
        for (int g = 0; g < 256; g += 32)
            pixels.push_back({r, g, 255 - r});
    for (int count : {1, 3, 16, 500}) {
        ColorQuantizer q;
        PpmImage p = quantizer_picture(pixels);
        q.Quantize(p, count, false);
        const auto colors = ColorQuantizer::DistinctColors(p);
        // The limit is an upper bound; a result with fewer colours also passes.
        EXPECT_LE(int(colors.size()), std::min(count, int(pixels.size()))) << count;
        if (count >= int(pixels.size())) {
            EXPECT_EQ(colors.size(), pixels.size());
        }
        if (count == 1) {
            // Everything folds into the mean of all pixels.
            EXPECT_EQ(colors.size(), 1u);
        }
    }
    ColorQuantizer q;
    // A picture without pixels must pass through the dithering run and still leave no block
    // allocated.
    PpmImage empty(0, 0);
    q.Quantize(empty, 4, true);
    EXPECT_EQ(q.GetBlockCount(), 0);
}

TEST(ColorQuantizer, HeapOrderAndNearestSearch)
{
    ColorQuantizer q;
    ColorQuantizer::Node* root = q.NewNode(0, 0, nullptr);
    ColorQuantizer::Heap heap;
    std::vector<ColorQuantizer::Node*> nodes;
    for (int i = 0; i < 1500; ++i) {
        ColorQuantizer::Node* n = q.NewNode(std::uint8_t(i % 8), 7, root);
        // The keys count >> 7 run from 0 to 999 in scrambled order: i = 1 gives 919, and so does i
        // = 1001. The 500 repeated keys are why the pop loop asks for "not smaller" rather than
        // "larger".
        n->count = (i * 7919) % 1000 * 128;
        nodes.push_back(n);
        ColorQuantizer::HeapAdd(heap, n);
    }
    // 1500 entries do not fit in 1024, so the capacity is the next power of two.
    EXPECT_EQ(heap.capacity, 2048);
    // The root and the 1500 nodes, 1501 in all, must fit into a single block.
    EXPECT_EQ(q.GetBlockCount(), 1);
    int previous = -1;
    // HeapPop returns null once the heap is empty, which ends the loop.
    while (ColorQuantizer::Node* n = ColorQuantizer::HeapPop(heap)) {
        EXPECT_GE(n->count >> 7, previous);
        previous = n->count >> 7;
    }
    ColorQuantizer::Heap palette;
    ColorQuantizer::Node* a = q.NewNode(0, 7, root);
    ColorQuantizer::Node* b = q.NewNode(1, 7, root);
    a->red = 10;
    b->red = 30;
    ColorQuantizer::HeapAdd(palette, a);
    ColorQuantizer::HeapAdd(palette, b);
    // The slots are read after both insertions, since adding a node may move one already there.
    // Red 20 is 10 away from both 10 and 30, so only the slot can decide.
    const int lowerSlot = std::min(a->heapIndex, b->heapIndex);
    EXPECT_EQ(ColorQuantizer::FindNearest(20, 0, 0, palette)->heapIndex, lowerSlot); // a tie: the lower slot
    EXPECT_EQ(ColorQuantizer::FindNearest(29, 0, 0, palette), b);
    EXPECT_EQ(ColorQuantizer::FindNearest(0, 0, 0, ColorQuantizer::Heap()), nullptr);
}

TEST(ColorQuantizer, DitherKeepsPaletteColoursAndClamps)
{
    std::vector<std::array<int, 3>> pixels;
    for (int i = 0; i < 64; ++i)
        pixels.push_back(i % 2 ? std::array<int, 3>{0, 0, 0} : std::array<int, 3>{255, 255, 255});
    ColorQuantizer q;
    PpmImage p = quantizer_picture(pixels);
    // Quantize overwrites its argument, so the comparison needs a copy taken beforehand.
    const PpmImage before = p;
    q.Quantize(p, 2, true);
    EXPECT_EQ(p.pixels, before.pixels); // every pixel already is a palette colour
    PpmImage grey = quantizer_picture(std::vector<std::array<int, 3>>(50, {128, 128, 128}));
    // Only the red byte of the first pixel changes, giving one (0, 128, 128) among 49 greys. Both
    // fit in a palette of two, and dithering must not produce a third colour.
    grey.pixels[0] = 0;
    q.Quantize(grey, 2, true);
    for (const QColor& c : ColorQuantizer::DistinctColors(grey))
        EXPECT_TRUE(c == QColor(0, 128, 128) || c == QColor(128, 128, 128)) << c.name().toStdString();
}

TEST(ColorQuantizer, ColourSetInHueOrder)
{
    ColorQuantizer q;
    QImage few(40, 10, QImage::Format_RGB32);
    const QRgb colours[4] = {qRgb(0, 0, 250), qRgb(250, 0, 0), qRgb(128, 128, 128), qRgb(0, 250, 0)};
    for (int x = 0; x < 40; ++x)
        for (int y = 0; y < 10; ++y)
            few.setPixel(x, y, colours[x / 10]);
    // The bands run blue, red, grey, green, but the result is ordered by hue. Grey comes first
    // because QColor reports hue -1 for colours without one, followed by 0, 120 and 240.
    const auto set = q.CreateColorSet(few, 16, false);
    ASSERT_EQ(set.size(), 4u);
    EXPECT_EQ(set[0].rgb(), qRgb(128, 128, 128));
    EXPECT_EQ(set[1].rgb(), qRgb(250, 0, 0));
    EXPECT_EQ(set[2].rgb(), qRgb(0, 250, 0));
    EXPECT_EQ(set[3].rgb(), qRgb(0, 0, 250));
    EXPECT_TRUE(q.CreateColorSet(QImage(), 16, false).empty());
}

TEST(ColorQuantizer, PhotographGivesSixteenColoursWithItsAccent)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("photo.jpg");
    ASSERT_TRUE(quantizer_photo(1600, 1200).save(path, "JPG", 90));
    ColorQuantizer q;
    std::vector<int> progress;
    QString error;
    const auto colors = q.CreateColorSetFromFile(
        path, 16, false, [&](int p) { progress.push_back(p); }, &error);
    EXPECT_TRUE(error.isEmpty());
    ASSERT_GE(colors.size(), 8u);
    EXPECT_LE(colors.size(), 16u);
    for (std::size_t i = 1; i < colors.size(); ++i)
        EXPECT_LE(colors[i - 1].hsvHue(), colors[i].hsvHue());
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), 0);
    EXPECT_EQ(progress.back(), 100);
    bool accent = false;
    for (const QColor& c : colors)
        accent = accent || (c.red() > 150 && c.green() < 90 && c.blue() < 90);
    EXPECT_TRUE(accent) << "the small red disc keeps a colour of its own";
    // Only the picture is left in the folder: the run writes no files.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"photo.jpg"});
}

TEST(ColorQuantizer, FailuresComeWithAText)
{
    QTemporaryDir dir;
    ColorQuantizer q;
    QString error;
    EXPECT_TRUE(q.CreateColorSetFromFile(dir.filePath("none.png"), 16, false, nullptr, &error).empty());
    EXPECT_TRUE(error.startsWith("Cannot create color set from file: ")) << error.toStdString();
    QFile junk(dir.filePath("junk.png"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a picture");
    junk.close();
    // Clearing the text keeps the message of the first failure from satisfying the second check.
    error.clear();
    EXPECT_TRUE(q.CreateColorSetFromFile(junk.fileName(), 16, false, nullptr, &error).empty());
    EXPECT_FALSE(error.isEmpty());
}
