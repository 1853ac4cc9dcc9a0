/*
 * Checks the drawing calls of RendererQt by reading pixels back from small images, and the text
 * format of MouseRecorder by comparing files. The recorder tests work in a temporary folder
 * through read_all and write_all, so they depend on no file from elsewhere. Saving is pinned as
 * exact text, and loading is then tried on that text and on damaged input.
 */
#include "view/mouse_recorder.h"
#include "view/renderer_qt.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>

#include <climits>
#include <fstream>
#include <sstream>

namespace {

// A file that cannot be opened reads as an empty text, so the caller's comparison fails.
std::string read_all(const std::string& path)
{
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void write_all(const std::string& path, const std::string& text)
{
    // Opening truncates, so each case replaces the text of the one before; the stream closes on
    // return, before Load reads the file.
    std::ofstream f(path);
    f << text;
}

} // namespace

TEST(RendererQt, DrawsWithTruncatedCoordinatesAndKeepsTheLastPen)
{
    QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    RendererQt r;
    r.DrawRects(1, 1, 1, 1); // no painter yet: nothing
    r.painter = &p;
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    r.DrawRects(1.7f, 2.2f, 3.9f, 4.5f);
    ColoredPoints none;
    r.DrawPoints(none);
    // Drawing no points must leave the pen alone: the NoPen set above is still there.
    EXPECT_EQ(p.pen().style(), Qt::NoPen);
    ColoredPoints pts;
    ColorA<unsigned char> red;
    red.r = 255;
    red.g = red.b = 0;
    red.a = 255;
    // Truncated, this is pixel (10, 15); rounding would give x = 11.
    pts.points = {Coord2d<float>(10.9f, 15.2f)};
    pts.colors = {red};
    pts.count = 1;
    r.DrawPoints(pts);
    EXPECT_EQ(p.pen().color(), QColor(255, 0, 0));
    EXPECT_EQ(r.GetMaxSize(), INT_MAX);
    p.end();
    // Left 1, top 2, width 3, height 4.
    EXPECT_EQ(image.pixelColor(1, 2), QColor(Qt::black));
    // The last pixel inside is (1 + 3 - 1, 2 + 4 - 1) = (3, 5); the two white checks sit just past
    // the right and bottom edges.
    EXPECT_EQ(image.pixelColor(3, 5), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(4, 2), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(1, 6), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(10, 15), QColor(255, 0, 0));

    QImage lines(20, 20, QImage::Format_ARGB32_Premultiplied);
    lines.fill(Qt::white);
    QPainter lp(&lines);
    QPainterPath path;
    r.painter = &lp;
    r.path = &path;
    lp.setPen(Qt::black);
    r.DrawPolyline({Coord2d<int>(0, 10), Coord2d<int>(19, 10)});
    lp.end();
    EXPECT_EQ(lines.pixelColor(10, 10), QColor(Qt::black));
}

TEST(MouseRecorder, SavesSixDigitsAndLoadsWhatItSaved)
{
    QTemporaryDir dir;
    const std::string file = dir.filePath("mouse_recorder.dat").toStdString();
    MouseRecorder r;
    r.mCanvasWidth = 1920;
    r.mCanvasHeight = 1080;
    r.Save(file);
    EXPECT_EQ(read_all(file), "1920 1080 0 0 1 1 1 1 0 0\n");

    Mouse m;
    m.pos = Coord2d<float>(1234.5678f, 0.5f);
    // Values this small and this large switch to exponent form: 1234567 is saved as 1.23457e+06.
    m.pos_prev = Coord2d<float>(1e-7f, 1234567.0f);
    m.pos_press = Coord2d<float>(0, 0);
    m.moved = true;
    m.button_pressed = Mouse::BUTTON_LEFT;
    r.mRecords = {m, m};
    r.Save(file);
    const std::string text = read_all(file);
    EXPECT_EQ(text, "1920 1080 0 0 1 1 1 1 0 0\n1234.57 0.5 1e-07 1.23457e+06 0 0 1 1\n"
                    "1234.57 0.5 1e-07 1.23457e+06 0 0 1 1\n");

    MouseRecorder back;
    back.Load(file);
    ASSERT_EQ(back.mRecords.size(), 2u);
    EXPECT_EQ(back.mCanvasWidth, 1920);
    back.Save(file);
    // Loading gives 1234.57, not 1234.5678, but six digits of that print the same, so a second
    // save repeats the text.
    EXPECT_EQ(read_all(file), text);
}

TEST(MouseRecorder, LoadToleratesLayoutAndDropsOnlyABrokenLastRecord)
{
    QTemporaryDir dir;
    const std::string file = dir.filePath("rec.dat").toStdString();
    // Ten header values come first, then eight for each record: six coordinates, the moved flag
    // and the button. lastButton counts only where a record is expected.
    struct Case {
        std::string text;
        std::size_t records;
        int lastButton;
    } cases[] = {
        {"10 20 0 30 2 2 -1 1 5 6 1 2 3 4 5 6 1 2 7 8 9 10 11 12 0 3", 2, 3},     // all on one line
        {"10 20 0 30 2 2 -1 1 5 6\n1 2 3 4 5 6 1 2\n7 8 9 10\n", 1, 2},           // cut after four values
        {"10 20 0 30 2 2 -1 1 5 6\n1 2 3 4 5 6 1 2\n7 8 9 10 11 12 0\n", 2, 0},   // button alone missing
        {"10 20 0 30 2 2 -1 1 5 6\n1 2 3 4 5 6 1 2\n7 8 9 10 11 12 5 1\n", 1, 2}, // moved flag not 0 or 1
        {"10 20 0 30 2 2 -1 1 5 6\n1 2 x 4 5 6 1 2\n", 0, 0},                     // not a number
    };
    for (const Case& c : cases) {
        write_all(file, c.text);
        MouseRecorder r;
        r.Load(file);
        // Stops the test on a wrong count, since back() below needs a record.
        ASSERT_EQ(r.mRecords.size(), c.records) << c.text;
        EXPECT_EQ(r.mCanvasWidth, 10);
        EXPECT_EQ(r.mViewTransform.GetRotation(), 30.0);
        EXPECT_EQ(r.mViewTransform.GetFlipX(), -1.0);
        if (c.records) {
            EXPECT_EQ(int(r.mRecords.back().button_pressed), c.lastButton) << c.text;
        }
    }

    MouseRecorder r;
    r.mCanvasWidth = 7;
    // Three old records show that a failed load empties the list, while the canvas width stays at
    // 7.
    r.mRecords.resize(3);
    r.Load(dir.filePath("missing.dat").toStdString());
    EXPECT_TRUE(r.mRecords.empty());
    EXPECT_EQ(r.mCanvasWidth, 7);
}
