/*
 * Exercises the nine-stop gradient: its default and derived colours, change notification,
 * comparison, text and PNG storage, and the rendered preview. Most tests start from a fully
 * transparent base colour, which selects the fixed default stops, and then change single stops. A
 * recorder subscribed to the gradient shows which changes were announced and in what order. The
 * storage tests send a gradient through its text form and through a PNG file, where alpha and the
 * fraction of the time value are lost. The preview tests sample single pixels of rendered images.
 */
#include "model/colors/gradient.h"
#include "model/colors/palette.h"
#include "model/image/to_qcolor.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace {

// The first and last stops hold the same colour. Several expectations depend on this, because
// exchanging those two changes no colour and so announces none.
const int kDefaultRgb[9][3] = {{213, 25, 32}, {222, 132, 21}, {222, 197, 26}, {47, 194, 57}, {4, 167, 225},
                               {13, 95, 216}, {121, 56, 170}, {212, 0, 126},  {213, 25, 32}};

// Split at '|', field 1 is the version, field 4 the time value, fields 5 to 13 the nine enabled
// flags and fields 14 to 40 the colours, three numbers per stop. Stop i therefore starts at field
// 14 + 3i.
const char* const kDefaultText =
    "V|150|G|1|3|T|T|T|T|T|T|T|T|T|213|25|32|222|132|21|222|197|26|47|194|57|4|167|"
    "225|13|95|216|121|56|170|212|0|126|213|25|32|T|";

// Collects every notification of a gradient in order of arrival. The callbacks hold a pointer to
// the recorder, so it must neither move nor die while the gradient, or a copy sharing its
// subscribers, can still change.
struct Recorder {
    std::vector<std::pair<int, QColor>> colors;
    std::vector<std::pair<int, bool>> flags;
    void Attach(Gradient& g)
    {
        // The last argument false skips the initial call for the current values, so the lists
        // start empty.
        g.AddStopColorCallback(
            kAnyThread, [this](int i, QColor c) { colors.emplace_back(i, c); }, false);
        g.AddStopEnabledCallback(
            kAnyThread, [this](int i, bool b) { flags.emplace_back(i, b); }, false);
    }
};

// Each colour channel may be off by the tolerance to allow for interpolation, but alpha must be
// exactly 255, so an unpainted transparent pixel fails.
bool rgb_near(QRgb a, int r, int g, int b, int tolerance = 2)
{
    return std::abs(qRed(a) - r) <= tolerance && std::abs(qGreen(a) - g) <= tolerance &&
           std::abs(qBlue(a) - b) <= tolerance && qAlpha(a) == 255;
}

} // namespace

TEST(Gradient, TransparentBaseGivesTheDefaultStops)
{
    const Gradient g(QColor(0, 0, 0, 0));
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(g.mStopColors[i], QColor(kDefaultRgb[i][0], kDefaultRgb[i][1], kDefaultRgb[i][2])) << i;
        EXPECT_TRUE(g.mStopEnabled[i]) << i;
    }
    EXPECT_TRUE(g.mUseTime);
    EXPECT_EQ(g.mTimeValue, 3.0f);
    EXPECT_TRUE(g.mHasTiming);
    EXPECT_EQ(g.mTargetColor, 0);
    EXPECT_TRUE(g.mName.isEmpty());
    // Outside the stops: an invalid colour, off (the frame buffers rely on the guard).
    EXPECT_FALSE(g.GetStopColor(9).isValid());
    EXPECT_FALSE(g.IsStopEnabled(-1));
}

TEST(Gradient, OtherBasesGiveTheLightnessRamp)
{
    // The ramp is 0.1 + 0.1125 * i: stop 4 has 0.55 and stop 8 reaches 1.0.
    const float expected[9] = {0.1f, 0.2125f, 0.325f, 0.4375f, 0.55f, 0.6625f, 0.775f, 0.8875f, 1.0f};
    // An invalid colour and a half-transparent one both count as ordinary bases. The base's own
    // lightness and alpha do not carry over into the stops.
    for (const QColor& base : {QColor(255, 0, 0), QColor(), QColor(0, 0, 255, 128)}) {
        const Gradient g(base);
        for (int i = 0; i < 9; ++i) {
            // QColor stores components as 16-bit integers, so the lightness is compared with a
            // small tolerance.
            EXPECT_NEAR(g.mStopColors[i].lightnessF(), expected[i], 1e-4) << i;
            EXPECT_EQ(g.mStopColors[i].alpha(), 255);
            EXPECT_EQ(g.mStopEnabled[i], i == 0 || i == 4 || i == 8) << i;
        }
        EXPECT_EQ(g.mStopColors[8].rgb(), qRgb(255, 255, 255));
    }
    const Gradient red(QColor(255, 0, 0));
    EXPECT_EQ(red.mStopColors[4].hslHue(), 0);
    EXPECT_EQ(red.mStopColors[4].hslSaturation(), 255);
}

TEST(Gradient, SettersNotifyOnlyRealChanges)
{
    Gradient g(QColor(0, 0, 0, 0));
    Recorder r;
    r.Attach(g);
    g.SetStopColor(3, QColor(47, 194, 57, 10)); // other alpha, same components
    g.SetStopEnabled(3, true);
    EXPECT_TRUE(r.colors.empty());
    EXPECT_TRUE(r.flags.empty());
    g.SetStopEnabled(3, false);
    g.SetStopColor(2, QColor(1, 2, 3));
    // Indexes 9 and -1 lie just outside the stops 0 to 8. Both calls must be ignored, which leaves
    // exactly one recorded colour and one recorded flag.
    g.SetStopColor(9, Qt::red);
    g.SetStopEnabled(-1, false);
    ASSERT_EQ(r.flags.size(), 1u);
    EXPECT_EQ(r.flags[0], std::make_pair(3, false));
    ASSERT_EQ(r.colors.size(), 1u);
    EXPECT_EQ(r.colors[0].first, 2);
    EXPECT_EQ(r.colors[0].second, QColor(1, 2, 3));
}

TEST(Gradient, AssignCopiesValuesAndAnnouncesEveryStop)
{
    Gradient g(QColor(0, 0, 0, 0));
    Recorder r;
    r.Attach(g);
    // Unlike the setters, Assign reports all nine colours and flags even when the values are
    // equal.
    g.Assign(Gradient(QColor(0, 0, 0, 0)));
    EXPECT_EQ(r.colors.size(), 9u);
    EXPECT_EQ(r.flags.size(), 9u);

    Gradient other(QColor(10, 200, 30));
    other.mHasTiming = false;
    other.mTargetColor = 2;
    other.mTimeValue = 9.0f;
    other.mUseTime = false;
    other.mName = "Other";
    g.Assign(other);
    EXPECT_FALSE(g.mHasTiming);
    EXPECT_EQ(g.mTargetColor, 2);
    // The source has mHasTiming off, so its time value 9 and its mUseTime stay behind. The two
    // gradients still compare equal below, because timing is ignored when both have it off.
    EXPECT_EQ(g.mTimeValue, 3.0f);
    EXPECT_TRUE(g.mUseTime);
    EXPECT_EQ(g.mName, "Other");
    EXPECT_EQ(g.mStopColors, other.mStopColors);
    EXPECT_TRUE(g.EqualsIgnoringName(other));
}

TEST(Gradient, Equality)
{
    Gradient a(QColor(0, 0, 0, 0)), b(QColor(0, 0, 0, 0));
    b.mName = "B";
    EXPECT_TRUE(a.EqualsIgnoringName(b));
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a != b);
    b.mName.clear();
    EXPECT_TRUE(a == b);
    a.mHasTiming = b.mHasTiming = false;
    // Time values 1 and 3 differ here, but they count only once mHasTiming is on again.
    a.mTimeValue = 1.0f;
    EXPECT_TRUE(a.EqualsIgnoringName(b));
    a.mHasTiming = b.mHasTiming = true;
    EXPECT_FALSE(a.EqualsIgnoringName(b));
    // Making the times equal leaves the target colour as the only difference.
    b.mTimeValue = 1.0f;
    b.mTargetColor = 1;
    EXPECT_FALSE(a.EqualsIgnoringName(b));
}

TEST(Gradient, ReverseAndRotateNotifyEachChange)
{
    Gradient g(QColor(0, 0, 0, 0));
    Recorder r;
    r.Attach(g);
    g.Reverse();
    std::vector<int> changed;
    for (const auto& c : r.colors)
        changed.push_back(c.first);
    // Reversing swaps the pairs 0/8, 1/7, 2/6 and 3/5, and each swap reports its lower index
    // first. The pair 0/8 is silent because its colours are equal, and stop 4 stays where it is.
    EXPECT_EQ(changed, (std::vector<int>{1, 7, 2, 6, 3, 5}));
    EXPECT_EQ(g.mStopColors[1], QColor(212, 0, 126));
    EXPECT_EQ(g.mStopColors[7], QColor(222, 132, 21));

    Gradient h(QColor(0, 0, 0, 0));
    Recorder s;
    s.Attach(h);
    h.SetStopEnabled(8, false);
    // Drops the notification caused by the setup, so it does not mix with those of the rotation.
    s.flags.clear();
    // Each stop moves up by one and stop 8 wraps round to 0. The flag switched off at 8 therefore
    // turns up at 0, and stop 8 takes the colour and the enabled flag of stop 7.
    h.RotateStops();
    EXPECT_EQ(h.mStopColors[1], QColor(213, 25, 32));
    EXPECT_EQ(h.mStopColors[8], QColor(212, 0, 126));
    for (const auto& c : s.colors)
        EXPECT_NE(c.first, 0) << "stops 0 and 8 hold the same colour";
    EXPECT_FALSE(h.mStopEnabled[0]);
    EXPECT_TRUE(h.mStopEnabled[8]);

    Recorder t;
    t.Attach(h);
    h.SwapStops(4, 4);
    EXPECT_TRUE(t.colors.empty());
}

TEST(Gradient, CallNowAndCopiesShareSubscribers)
{
    Gradient g(QColor(0, 0, 0, 0));
    std::vector<int> calls;
    // The current thread is named as the receiver, and the results are checked without running an
    // event loop, so the calls must happen directly. The final true requests one call per stop at
    // once, in index order.
    g.AddStopColorCallback(
        QThread::currentThread(), [&](int i, QColor) { calls.push_back(i); }, true);
    EXPECT_EQ(calls, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    calls.clear();
    // A copy takes over the subscribers along with the values, so changing it reaches the callback
    // registered on g. Assignment does the same, replacing what the target had.
    Gradient copy(g);
    copy.SetStopColor(5, QColor(1, 1, 1));
    Gradient assigned(QColor(1, 2, 3));
    assigned = g;
    assigned.SetStopColor(6, QColor(1, 1, 1));
    EXPECT_EQ(calls, (std::vector<int>{5, 6}));
    const Gradient& same = assigned;
    // The third recorded call below proves that the subscriber list survives this.
    assigned = same; // self-assignment keeps everything
    assigned.SetStopColor(6, QColor(2, 2, 2));
    EXPECT_EQ(calls.size(), 3u);
}

TEST(GradientText, DefaultTextRoundTrip)
{
    Gradient g(QColor(0, 0, 0, 0));
    EXPECT_EQ(g.ToText(), QString(kDefaultText));
    // A red base differs from the default text in all nine colours, so reading the text must
    // announce each stop once.
    Gradient read(QColor(255, 0, 0));
    read.mName = "Kept";
    read.mTargetColor = 2;
    Recorder r;
    r.Attach(read);
    ASSERT_TRUE(read.FromText(kDefaultText));
    EXPECT_EQ(read.mStopColors, g.mStopColors);
    EXPECT_EQ(read.mStopEnabled, g.mStopEnabled);
    // Reading switches mHasTiming off. The name and target colour are not part of the text and
    // keep their earlier values.
    EXPECT_FALSE(read.mHasTiming);
    EXPECT_EQ(read.mName, "Kept");
    EXPECT_EQ(read.mTargetColor, 2);
    EXPECT_EQ(r.colors.size(), 9u);
    // The same text again changes no colour and notifies nobody.
    r.colors.clear();
    ASSERT_TRUE(read.FromText(kDefaultText));
    EXPECT_TRUE(r.colors.empty());
}

TEST(GradientText, FieldRules)
{
    struct Case {
        QString text;
        bool ok;
    };
    // Everything after the version number, starting with the separator, so the cases can put
    // another version in front.
    const QString rest = QString(kDefaultText).mid(QString("V|150").size());
    for (const Case& c :
         {Case{"V|151" + rest, false}, Case{"V|1999" + rest, false}, Case{"V|2000" + rest, true},
          Case{"X|150|Y" + rest.mid(2), true}, Case{"V", false}, Case{"V|150|G", false}}) {
        Gradient g(QColor(1, 2, 3));
        const Gradient before = g;
        EXPECT_EQ(g.FromText(c.text), c.ok) << c.text.toStdString();
        // This picks out V|151 and the cut V|150|G, which must both leave the gradient as it was.
        if (c.text.startsWith("V|15") && !c.ok) {
            EXPECT_TRUE(g == before) << "a refused version changes nothing";
        }
    }
    Gradient t(QColor(0, 0, 0, 0));
    // The time is written as an integer cut toward zero, so 2.9 gives 2 and -2.9 gives -2.
    t.mTimeValue = 2.9f;
    EXPECT_TRUE(t.ToText().startsWith("V|150|G|1|2|"));
    t.mTimeValue = -2.9f;
    EXPECT_TRUE(t.ToText().startsWith("V|150|G|1|-2|"));
    // Converting NaN or 1e30 directly to int is undefined in C++, so these need defined results: 0
    // and the largest int.
    t.mTimeValue = std::nanf("");
    EXPECT_TRUE(t.ToText().startsWith("V|150|G|1|0|"));
    t.mTimeValue = 1e30f;
    EXPECT_TRUE(t.ToText().startsWith("V|150|G|1|2147483647|"));

    // Cut after field 20: flags and stops 0 and 1 set, then false.
    QStringList parts = QString(kDefaultText).split('|');
    // Only a capital T means on, so "t" and "1" both read as off. A component that is out of range
    // or not a number becomes 0, which turns stop 0 into (0, 0, 32).
    parts[5] = "t";
    parts[6] = "1";
    parts[14] = "300";
    parts[15] = "abc";
    Gradient cut(QColor(1, 2, 3));
    // Fields 0 to 20 remain, so stop 2 has its red value but no green or blue and must not take
    // the default colour. Its flag in field 7 was already read, which is why it is on although the
    // ramp leaves it off.
    EXPECT_FALSE(cut.FromText(parts.mid(0, 21).join('|')));
    EXPECT_FALSE(cut.mStopEnabled[0]);
    EXPECT_FALSE(cut.mStopEnabled[1]);
    EXPECT_TRUE(cut.mStopEnabled[2]);
    EXPECT_EQ(cut.mStopColors[0], QColor(0, 0, 32));
    EXPECT_EQ(cut.mStopColors[1], QColor(222, 132, 21));
    EXPECT_NE(cut.mStopColors[2], QColor(222, 197, 26));
}

TEST(GradientText, PngRoundTrip)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("00001.png");
    Gradient g(QColor(0, 0, 0, 0));
    g.SetStopColor(2, QColor(9, 8, 7, 100));
    g.SetStopEnabled(6, false);
    g.mTimeValue = 7.8f;
    g.mUseTime = false;
    // The picture has to exist first, because SaveToPng adds the text to an existing PNG; saving
    // the pixmap afterwards would replace the file.
    ASSERT_TRUE(Gradient::MakePreviewPixmap(g, QSize(160, 22)).save(path));
    ASSERT_TRUE(g.SaveToPng(path));
    Gradient read(QColor(0, 0, 0, 0));
    ASSERT_TRUE(read.LoadFromPng(path));
    // The text holds three numbers per colour, so alpha 100 comes back as 255. The time 7.8 comes
    // back as 7 for the same reason: only an integer is stored.
    EXPECT_EQ(read.mStopColors[2], QColor(9, 8, 7, 255));
    EXPECT_FALSE(read.mStopEnabled[6]);
    EXPECT_EQ(read.mTimeValue, 7.0f);
    EXPECT_FALSE(read.mUseTime);
    EXPECT_EQ(QImage(path).size(), QSize(160, 22)); // the picture survives the comment

    const QString bare = dir.filePath("bare.png");
    ASSERT_TRUE(QImage(4, 4, QImage::Format_ARGB32).save(bare));
    Gradient untouched(QColor(0, 0, 0, 0));
    // A valid PNG without gradient text is refused and leaves the gradient unchanged.
    EXPECT_FALSE(untouched.LoadFromPng(bare));
    EXPECT_TRUE(untouched == Gradient(QColor(0, 0, 0, 0)));
    EXPECT_FALSE(untouched.LoadFromPng(dir.filePath("missing.png")));
    QFile text(dir.filePath("text.png"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a png");
    text.close();
    EXPECT_FALSE(g.SaveToPng(text.fileName()));
}

TEST(GradientPreview, StopsAtTheirFixedPositions)
{
    Gradient g(QColor(0, 0, 0, 0));
    g.SetStopColor(0, QColor(255, 0, 0));
    g.SetStopColor(2, QColor(0, 255, 0));
    g.SetStopColor(8, QColor(0, 0, 255));
    for (int i : {1, 3, 4, 5, 6, 7})
        g.SetStopEnabled(i, false);
    // With 801 columns the last one is 800, so stop 2 at 0.25 falls exactly on column 200.
    // Spreading the three enabled stops evenly would put it at column 400 instead.
    QImage image(801, 3, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels. Starting from transparent makes any pixel the renderer
    // misses fail the alpha check.
    image.fill(Qt::transparent);
    Gradient::RenderPreview(g, &image, true);
    EXPECT_TRUE(rgb_near(image.pixel(0, 0), 255, 0, 0));
    EXPECT_TRUE(rgb_near(image.pixel(200, 2), 0, 255, 0)); // stop 2 sits at 0.25, not at the middle
    EXPECT_TRUE(rgb_near(image.pixel(800, 1), 0, 0, 255));
    EXPECT_EQ(image.pixel(500, 0), image.pixel(500, 2));

    // One stop: flat; none: black to white.
    for (int i : {0, 8})
        g.SetStopEnabled(i, false);
    Gradient::RenderPreview(g, &image, true);
    // A single remaining stop needs no interpolation, so the tolerance is 0.
    EXPECT_TRUE(rgb_near(image.pixel(10, 0), 0, 255, 0, 0));
    EXPECT_TRUE(rgb_near(image.pixel(790, 0), 0, 255, 0, 0));
    g.SetStopEnabled(2, false);
    Gradient::RenderPreview(g, &image, true);
    EXPECT_TRUE(rgb_near(image.pixel(0, 0), 0, 0, 0));
    EXPECT_TRUE(rgb_near(image.pixel(800, 0), 255, 255, 255));
    // A null image must be tolerated; the test passes if the call returns.
    Gradient::RenderPreview(g, nullptr, true);
}

TEST(GradientPreview, TargetColourFadesTowardBlackOrWhite)
{
    // Target 1 fades to black and target 2 to white. The fade is complete in the bottom right
    // corner and has not begun at the left edge, where stop 0 still shows.
    for (int target : {1, 2}) {
        Gradient g(QColor(0, 0, 0, 0));
        g.mTargetColor = target;
        QImage image = Gradient::MakePreviewPixmap(g, QSize(160, 22)).toImage();
        EXPECT_TRUE(rgb_near(image.pixel(159, 21), target == 1 ? 0 : 255, target == 1 ? 0 : 255,
                             target == 1 ? 0 : 255, 1));
        EXPECT_TRUE(rgb_near(image.pixel(0, 0), 213, 25, 32, 3));
        // Equal pixels at the top and bottom of a column show that the fade runs along the width
        // only.
        EXPECT_EQ(image.pixel(80, 0), image.pixel(80, 21));
        QImage plain(160, 22, QImage::Format_ARGB32_Premultiplied);
        plain.fill(Qt::transparent);
        // Passing false leaves the fade out, so the result must match a preview with target 0. The
        // target is therefore reset only after this call.
        Gradient::RenderPreview(g, &plain, false);
        g.mTargetColor = 0;
        // Both sides are converted to one format because a pixmap may return its image in another,
        // and QImage comparison takes the format into account.
        EXPECT_EQ(
            plain.convertToFormat(QImage::Format_ARGB32),
            Gradient::MakePreviewPixmap(g, QSize(160, 22)).toImage().convertToFormat(QImage::Format_ARGB32));
    }
    Gradient narrow(QColor(0, 0, 0, 0));
    narrow.mTargetColor = 1;
    const QImage one = Gradient::MakePreviewPixmap(narrow, QSize(1, 4)).toImage();
    EXPECT_EQ(qAlpha(one.pixel(0, 3)), 255); // one column wide: no division by zero
}
