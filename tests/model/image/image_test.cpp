/*
 * Tests the image class itself: allocation and resizing, the changed box with its callbacks,
 * copying and swapping, drawing, and the binary stream. Most checks fill an image with
 * fill_pattern, run one operation and compare the bytes, while a Recorder collects the boxes that
 * the callbacks deliver. Construction already marks the whole image as changed, so tests of the
 * changed box reset it first. The stream tests write an image or a hand-built Record and read it
 * into an image with other contents, so that anything taken over, or wrongly left behind, becomes
 * visible.
 */
#include "model/image/image.h"
#include "model/image/pixels_indices_iterator.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QDataStream>
#include <QThread>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <sstream>
#include <vector>

namespace {

// Takes the channels in memory order, blue first, so px(0, 0, 255, 255) is opaque red.
ColorAPremul px(int b, int g, int r, int a)
{
    return ColorAPremul(b, g, r, a);
}

// Fills every allocated pixel with a pattern that depends on its index.
void fill_pattern(Image& image, int seed)
{
    // The loop runs over the allocated pixels, which can be more than width times height once a
    // sample factor is set. Alpha is 255 throughout, so no patterned pixel can be mistaken for an
    // untouched zero one.
    for (int i = 0; i < image.GetPixelCount(); ++i)
        image.GetColors()[i] = px((i * 7 + seed) & 0xFF, (i * 13) & 0xFF, (i + seed * 3) & 0xFF, 255);
}

std::vector<unsigned char> bytes_of(const Image& image)
{
    return std::vector<unsigned char>(image.GetPixels(), image.GetPixels() + image.GetByteCount());
}

struct Recorder {
    std::vector<BoundingBox<int>> boxes;
    Image::ChangedFunction Function()
    {
        // The callback holds a pointer to this Recorder, so the Recorder must neither move nor go
        // away while an image can still call it.
        return [this](const BoundingBox<int>& b) { boxes.push_back(b); };
    }
};

} // namespace

// Small pictures come from the heap, canvas-sized ones from fresh pages: each starts aligned and all zero,
// also in memory a picture just freed had drawn on.
TEST(Image, PixelsStartAlignedAndZeroAtEverySize)
{
    for (const int side : {1, 3, 64, 700, 2500}) {
        SCOPED_TRACE(side);
        // The second round may be given the memory that the first one filled with 0xA5 and freed,
        // which shows whether new pixels are really cleared.
        for (int round = 0; round < 2; ++round) {
            Image image(side, side);
            const unsigned char* p = image.GetPixels();
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 32, 0u);
            const std::size_t bytes = std::size_t(side) * side * 4;
            EXPECT_EQ(std::count(p, p + bytes, 0), std::ptrdiff_t(bytes)) << "round " << round;
            std::fill(image.GetPixels(), image.GetPixels() + bytes, 0xA5);
            Image copy(image);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(copy.GetPixels()) % 32, 0u);
            // Growing by one column must also give cleared pixels, although the old ones were all
            // painted.
            image.Resize(side + 1, side);
            EXPECT_TRUE(image.IsTransparent());
        }
    }
}

TEST(Image, ConstructionResizeAndAlignment)
{
    Image empty;
    EXPECT_EQ(empty.GetPixels(), nullptr);
    EXPECT_EQ(empty.GetPixelCount(), 0);
    // An image without pixels counts as transparent, and its changed box starts empty.
    EXPECT_TRUE(empty.IsTransparent());
    EXPECT_FALSE(empty.IsChanged());

    Image image(7, 5);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(image.GetPixels()) % 32, 0u);
    EXPECT_EQ(image.GetPixelCount(), 35);
    EXPECT_EQ(image.GetFullWidth(), 7);
    // Construction resets the changed box, then reports the whole image.
    EXPECT_EQ(image.GetChangedBox(), BoundingBox<int>(0, 0, 6, 4));
    EXPECT_TRUE(image.IsChanged());

    fill_pattern(image, 3);
    image.SetOpacity(0.25f);
    image.SetSampleFactor(2.0f);
    image.NotifyChanged(BoundingBox<int>(0, 0, 1, 1));
    Recorder rec;
    // The recorder is attached only now, so it sees the report of Resize and none of the earlier
    // ones.
    image.AddChangedCallback(kAnyThread, rec.Function(), false);
    // A resize to the same size is not skipped: it clears the pixels, sets the sample factor back
    // to 1 and reports the whole image once. The opacity is kept.
    image.Resize(7, 5);
    EXPECT_TRUE(image.IsTransparent());
    EXPECT_EQ(image.GetSampleFactor(), 1.0f);
    EXPECT_EQ(image.GetOpacity(), 0.25f);
    EXPECT_EQ(image.GetChangedBox(), BoundingBox<int>(0, 0, 6, 4));
    ASSERT_EQ(rec.boxes.size(), 1u);
    EXPECT_EQ(rec.boxes[0], BoundingBox<int>(0, 0, 6, 4));
    for (unsigned char b : bytes_of(image))
        ASSERT_EQ(b, 0);
}

TEST(Image, ImpossibleSizesAreRefusedAndKeepTheImage)
{
    Image image(4, 4);
    fill_pattern(image, 1);
    const auto before = bytes_of(image);
    EXPECT_THROW(image.Resize(-1, 4), std::bad_alloc);
    // 70000 * 70000 is 4.9 billion pixels, more than a 32-bit int can count. The size has to be
    // refused before the old buffer is given up, since the image must keep its width and bytes.
    EXPECT_THROW(image.Resize(70000, 70000), std::bad_alloc);
    EXPECT_EQ(image.GetWidth(), 4);
    EXPECT_EQ(bytes_of(image), before);
}

TEST(Image, NotifyChangedClampsGrowsAndDrops)
{
    Image image(10, 8);
    // Without this reset the changed box would still cover the whole image from construction, and
    // no growth could be seen.
    image.ResetChangedBox();
    Recorder rec;
    image.AddChangedCallback(kAnyThread, rec.Function(), false);

    // A box entirely outside the image is dropped: no change is recorded and no callback runs.
    image.NotifyChanged(BoundingBox<int>(20, 20, 30, 30));
    EXPECT_FALSE(image.IsChanged());
    EXPECT_TRUE(rec.boxes.empty());

    // The box is cut to columns 0..3 and rows 2..7 of the 10 x 8 image.
    image.NotifyChanged(BoundingBox<int>(-5, 2, 3, 100));
    EXPECT_TRUE(image.IsChanged());
    EXPECT_EQ(image.GetChangedBox(), BoundingBox<int>(0, 2, 3, 7));
    image.NotifyChanged(BoundingBox<int>(8, 0, 9, 1));
    // The stored box grows to the smallest box around both reports, while each callback receives
    // just its own clamped box.
    EXPECT_EQ(image.GetChangedBox(), BoundingBox<int>(0, 0, 9, 7));
    ASSERT_EQ(rec.boxes.size(), 2u);
    EXPECT_EQ(rec.boxes[0], BoundingBox<int>(0, 2, 3, 7));
    EXPECT_EQ(rec.boxes[1], BoundingBox<int>(8, 0, 9, 1));

    image.ResetChangedBox();
    EXPECT_FALSE(image.IsChanged());
    EXPECT_TRUE(image.GetChangedBox().IsEmpty());

    // callNow delivers the whole image, also the unclamped box of an empty one.
    Recorder now;
    image.AddChangedCallback(kAnyThread, now.Function(), true);
    Image empty;
    empty.AddChangedCallback(kAnyThread, now.Function(), true);
    ASSERT_EQ(now.boxes.size(), 2u);
    EXPECT_EQ(now.boxes[0], BoundingBox<int>(0, 0, 9, 7));
    // The last column and row are size minus one, so an image of size 0 gives -1 for both.
    EXPECT_EQ(now.boxes[1], BoundingBox<int>(0, 0, -1, -1));
}

TEST(Image, CallbackOfAnotherThreadIsPostedThere)
{
    QThread worker;
    // QThread runs an event loop by default, and the posted callback needs that loop to be
    // delivered.
    worker.start();
    std::atomic<QThread*> ranIn{nullptr};
    std::atomic<int> calls{0};
    BoundingBox<int> got;
    Image image(4, 4);
    image.AddChangedCallback(
        &worker,
        [&](const BoundingBox<int>& b) {
            got = b;
            ranIn = QThread::currentThread();
            // The counter is raised last. Once the test thread sees 1 in the atomic, the plain
            // write to got is complete and can be read without a lock.
            ++calls;
        },
        false);
    image.NotifyChanged(BoundingBox<int>(1, 1, 2, 2));
    // The call is posted, not made directly, so it may not have run yet when NotifyChanged
    // returns.
    ASSERT_TRUE(test_support::wait_until([&] { return calls.load() == 1; }));
    EXPECT_EQ(ranIn.load(), &worker);
    EXPECT_EQ(got, BoundingBox<int>(1, 1, 2, 2));
    // The thread has to finish before the local QThread is destroyed; Qt aborts on destroying a
    // running one.
    worker.quit();
    worker.wait();
}

TEST(Image, CopyConstructorSwapAndCallbackCopies)
{
    Image a(6, 3);
    fill_pattern(a, 9);
    a.SetOpacity(0.5f);
    Recorder ra;
    a.AddChangedCallback(kAnyThread, ra.Function(), false);

    // Copy construction takes size, opacity and callbacks but leaves the pixels zero; CopyFrom
    // below brings the content over.
    Image copy(a);
    EXPECT_EQ(copy.GetWidth(), 6);
    EXPECT_EQ(copy.GetOpacity(), 0.5f);
    EXPECT_TRUE(copy.IsTransparent());
    for (unsigned char b : bytes_of(copy))
        ASSERT_EQ(b, 0);
    // The copied callback still points to the first recorder, so a change of the copy arrives
    // there.
    copy.NotifyChanged(BoundingBox<int>(0, 0, 0, 0));
    EXPECT_EQ(ra.boxes.size(), 1u);
    copy.CopyFrom(a);
    EXPECT_EQ(bytes_of(copy), bytes_of(a));

    Image b(2, 2);
    Recorder rb;
    b.AddChangedCallback(kAnyThread, rb.Function(), false);
    const auto aBytes = bytes_of(a);
    // Swap exchanges size and pixels, but the callbacks stay with their objects: b now holds the 6
    // x 3 picture and still reports to rb, and ra hears nothing.
    a.Swap(b);
    EXPECT_EQ(b.GetWidth(), 6);
    EXPECT_EQ(bytes_of(b), aBytes);
    b.NotifyChanged(BoundingBox<int>(0, 0, 5, 2));
    EXPECT_EQ(ra.boxes.size(), 1u);
    EXPECT_EQ(rb.boxes.size(), 1u);

    Image c(3, 3);
    // After this, c reports to rb as well, which raises its count from 1 to 2.
    b.CopyChangedCallbacksTo(c);
    c.NotifyChanged(BoundingBox<int>(0, 0, 1, 1));
    EXPECT_EQ(rb.boxes.size(), 2u);

    Image moved(std::move(b));
    EXPECT_EQ(moved.GetWidth(), 6);
    // The source of a move is left as an empty image with no buffer, so reading its state here is
    // allowed.
    EXPECT_EQ(b.GetPixelCount(), 0);
    EXPECT_EQ(b.GetPixels(), nullptr);
}

TEST(Image, FillsLinesAndContentBox)
{
    Image image(10, 10);
    // With no visible pixel the box is inverted, first corner at the image size and last corner at
    // 0, so callers can tell it from a real box.
    EXPECT_EQ(image.GetContentBox(), BoundingBox<int>(10, 10, 0, 0));
    // Index 73 is column 3 of row 7.
    image.GetColors()[7 * 10 + 3] = px(0, 0, 0, 255);
    EXPECT_EQ(image.GetContentBox(), BoundingBox<int>(3, 7, 3, 7));
    EXPECT_FALSE(image.IsTransparent());

    image.ResetChangedBox();
    image.Fill(px(1, 2, 3, 4));
    EXPECT_EQ(image.GetFillColor(), px(1, 2, 3, 4));
    // Fill stores the colour and paints but does not report a change; a caller who needs the
    // callbacks has to notify.
    EXPECT_FALSE(image.IsChanged());

    // A box reaching outside is clipped to the image.
    image.FillBox(BoundingBox<int>(8, -3, 20, 1), px(9, 9, 9, 9));
    EXPECT_EQ(image.GetColors()[0 * 10 + 9], px(9, 9, 9, 9));
    EXPECT_EQ(image.GetColors()[1 * 10 + 8], px(9, 9, 9, 9));
    EXPECT_EQ(image.GetColors()[2 * 10 + 9], px(1, 2, 3, 4));

    Image board(20, 20);
    // The top left square takes the second colour, the next one to the right the first, and
    // squares on the diagonal match.
    board.FillCheckerboard(10, px(1, 1, 1, 1), px(2, 2, 2, 2));
    EXPECT_EQ(board.GetColors()[0], px(2, 2, 2, 2));
    EXPECT_EQ(board.GetColors()[10], px(1, 1, 1, 1));
    EXPECT_EQ(board.GetColors()[10 * 20 + 10], px(2, 2, 2, 2));

    Image lines(5, 5);
    // Both ends lie outside the 5 x 5 image; the part inside is its diagonal.
    lines.DrawLine(-2, -2, 6, 6, px(0, 0, 0, 255));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(lines.GetColors()[i * 5 + i].a, 255);
    EXPECT_EQ(lines.GetContentBox(), BoundingBox<int>(0, 0, 4, 4));
    Image rect(6, 6);
    rect.DrawRect(1, 1, 4, 3, px(0, 0, 0, 255));
    int set = 0;
    for (int i = 0; i < 36; ++i)
        set += rect.GetColors()[i].a != 0;
    // Only the outline is drawn, corners included: 4 x 3 pixels less the 2 inside make 10.
    EXPECT_EQ(set, 10);
    EXPECT_EQ(rect.GetContentBox(), BoundingBox<int>(1, 1, 4, 3));
}

TEST(Image, BoxCopiesClipToBothImages)
{
    Image source(4, 4);
    fill_pattern(source, 5);
    Image target(6, 3);
    // The part both images hold is 4 columns by 3 rows. Index y * 4 + x reads the source and y * 6
    // + x the target, so mixing up the row widths would show.
    target.CopyBox(source, BoundingBox<int>(-2, -2, 10, 10));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(target.GetColors()[y * 6 + x], x < 4 ? source.GetColors()[y * 4 + x] : ColorAPremul())
                << x << "," << y;

    Image moved(6, 3);
    // Target pixel (0, 0) takes source pixel (2, 1). Source columns end at 3, so only target
    // columns 0 and 1 are written and column 2 stays zero.
    moved.CopyBoxFrom(source, 2, 1, BoundingBox<int>(0, 0, 5, 2));
    EXPECT_EQ(moved.GetColors()[0], source.GetColors()[1 * 4 + 2]);
    EXPECT_EQ(moved.GetColors()[1], source.GetColors()[1 * 4 + 3]);
    EXPECT_EQ(moved.GetColors()[2], ColorAPremul());
    EXPECT_EQ(moved.GetColors()[2 * 6 + 1], source.GetColors()[3 * 4 + 3]);
}

TEST(Image, CopyIndexedSkipsHolesAndForeignIndices)
{
    Image source(4, 2);
    fill_pattern(source, 2);
    Image target(4, 2);
    // The first entry is not treated as a pixel, so 5 is not copied. The -1 is a hole, and 1000
    // and -7 lie outside the 8 pixels, which leaves 7 and 2.
    const int list[] = {5, 7, -1, 2, 1000, -7};
    ImageOneFrame_PixelsIndicesIterator it(nullptr, list, 6, 4, 2);
    target.CopyIndexed(source, it);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(target.GetColors()[i], (i == 7 || i == 2) ? source.GetColors()[i] : ColorAPremul()) << i;

    // A list of length 1 has only that leading entry, so there is no pixel to visit, even with a
    // null pointer for the data.
    ImageOneFrame_PixelsIndicesIterator none(nullptr, nullptr, 1, 4, 2);
    Image untouched(4, 2);
    untouched.CopyIndexed(source, none);
    EXPECT_TRUE(untouched.IsTransparent());
}

TEST(Image, TextDump)
{
    Image image(1, 1);
    image.GetColors()[0] = px(0, 0, 255, 255);
    std::ostringstream os;
    os << image;
    // The text gives red first, the reverse of the memory order, with each channel padded to three
    // characters.
    EXPECT_EQ(os.str(), "Image[1, 1]\n  [0]: (255,  0,  0,255)'\n");
}

TEST(Image, StreamRoundTripKeepsReaderState)
{
    Image image(5, 3);
    fill_pattern(image, 4);
    image.Fill(px(10, 20, 30, 40));
    // Fill was called to set the stored fill colour, but it also painted over the pixels, so the
    // pattern is laid down again.
    fill_pattern(image, 4);
    image.SetOpacity(0.75f);
    QByteArray data;
    {
        QDataStream out(&data, QIODevice::WriteOnly);
        image.WriteToStream(out);
    }
    Image reader(2, 2);
    reader.ResetChangedBox();
    // The reader gets a changed box of one pixel before its callback is attached. Reading must
    // keep both: the box stays as it is although the size changes, and no callback runs.
    reader.NotifyChanged(BoundingBox<int>(0, 0, 0, 0));
    Recorder rec;
    reader.AddChangedCallback(kAnyThread, rec.Function(), false);
    QDataStream in(data);
    reader.ReadFromStream(in);
    EXPECT_EQ(in.status(), QDataStream::Ok);
    EXPECT_EQ(reader.GetWidth(), 5);
    EXPECT_EQ(reader.GetFullHeight(), 3);
    EXPECT_EQ(reader.GetOpacity(), 0.75f);
    EXPECT_EQ(reader.GetSampleFactor(), 1.0f);
    EXPECT_EQ(reader.GetFillColor(), px(10, 20, 30, 40));
    EXPECT_EQ(bytes_of(reader), bytes_of(image));
    EXPECT_EQ(reader.GetChangedBox(), BoundingBox<int>(0, 0, 0, 0));
    EXPECT_TRUE(rec.boxes.empty());
}

TEST(Image, StreamAtSampleFactorTwoReadsBack)
{
    Image image(8, 6);
    fill_pattern(image, 8);
    image.SetSampleFactor(2.0f);
    ASSERT_EQ(image.GetWidth(), 4);
    QByteArray data;
    {
        QDataStream out(&data, QIODevice::WriteOnly);
        image.WriteToStream(out);
    }
    Image reader;
    QDataStream in(data);
    reader.ReadFromStream(in);
    EXPECT_EQ(in.status(), QDataStream::Ok);
    // The reduced size is 4 x 3, yet the buffer keeps the 48 pixels of the full 8 x 6, and the
    // stream has to carry all of them.
    EXPECT_EQ(reader.GetWidth(), 4);
    EXPECT_EQ(reader.GetFullWidth(), 8);
    EXPECT_EQ(reader.GetPixelCount(), 48);
    EXPECT_EQ(bytes_of(reader), bytes_of(image));
}

namespace {

// The default values form a valid 2 x 2 record: 4 bytes of fill colour and 2 * 2 * 4 = 16 bytes of
// pixels. Each damaged case below changes this in one respect and keeps the rest valid where it
// can.
struct Record {
    qint32 w = 2, h = 2, fw = 2, fh = 2;
    QVariant fill = QVariant(QByteArray(4, '\x05'));
    QVariant pixels = QVariant(QByteArray(16, '\x11'));
};

QByteArray encode(const Record& r)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    // Order and integer widths must match what ReadFromStream expects; a change to the stream
    // layout has to be repeated here.
    out << r.w << r.h << r.fw << r.fh << 1.0f << 1.0f << r.fill << r.pixels;
    return data;
}

} // namespace

TEST(Image, DamagedStreamsChangeNothingAndAreFlagged)
{
    QByteArray good = encode(Record());
    std::vector<std::pair<const char*, QByteArray>> cases;
    // The cuts range from an empty stream to one that lacks its last byte. A cut at 3 splits the
    // first integer, and one at 16 ends right after the four sizes.
    for (int cut : {0, 3, 16, 20, 30, good.size() - 1})
        cases.emplace_back("truncated", good.left(cut));
    Record r;
    r.w = 3; // claims more pixels than the array holds
    cases.emplace_back("lying width", encode(r));
    r = Record();
    r.pixels = QVariant(QByteArray(15, '\x11'));
    cases.emplace_back("pixels one byte short", encode(r));
    r = Record();
    r.w = -1;
    r.fw = -1;
    r.pixels = QVariant(QByteArray());
    cases.emplace_back("negative size", encode(r));
    r = Record();
    // The 1.6 billion pixels still fit in an int, but their 6.4 billion bytes do not fit in 32
    // bits, so a byte count that wraps would let the size through.
    r.w = r.fw = 40000;
    r.h = r.fh = 40000;
    cases.emplace_back("huge size", encode(r));
    r = Record();
    r.w = 3;
    r.fw = 2;
    // 24 bytes are right for 3 x 2 pixels, so only the comparison with the full width can reject
    // this record.
    r.pixels = QVariant(QByteArray(24, '\x11'));
    cases.emplace_back("width above full width", encode(r));
    r = Record();
    r.fill = QVariant(QByteArray(2, '\x01'));
    cases.emplace_back("short fill colour", encode(r));
    r = Record();
    r.pixels = QVariant(int(7));
    cases.emplace_back("pixels not bytes", encode(r));

    {
        // A pixel array that claims far more bytes than the stream holds.
        QByteArray data;
        QDataStream out(&data, QIODevice::WriteOnly);
        out << qint32(2) << qint32(2) << qint32(2) << qint32(2) << 1.0f << 1.0f << QVariant(QByteArray(4, 0));
        // Written by hand in the form QDataStream uses for a QVariant: type number, null flag,
        // then the array's length and data. The length claims about 2 GB, but four bytes follow.
        out << quint32(QMetaType::QByteArray) << qint8(0) << quint32(0x7FFFFF00) << qint32(0x11111111);
        cases.emplace_back("lying array length", data);
    }

    for (const auto& c : cases) {
        // Size, opacity and pixels all differ from those in the records, so even a partly applied
        // record would be noticed. Everything therefore has to be checked before the first member
        // is changed.
        Image image(3, 1);
        fill_pattern(image, 6);
        image.SetOpacity(0.5f);
        const auto before = bytes_of(image);
        QDataStream in(c.second);
        image.ReadFromStream(in);
        EXPECT_NE(in.status(), QDataStream::Ok) << c.first;
        EXPECT_EQ(image.GetWidth(), 3) << c.first;
        EXPECT_EQ(image.GetHeight(), 1) << c.first;
        EXPECT_EQ(image.GetFullWidth(), 3) << c.first;
        EXPECT_EQ(image.GetPixelCount(), 3) << c.first;
        EXPECT_EQ(image.GetOpacity(), 0.5f) << c.first;
        EXPECT_EQ(image.GetFillColor(), ColorAPremul()) << c.first;
        EXPECT_EQ(bytes_of(image), before) << c.first;
    }

    // The sound record itself is taken.
    Image image(3, 1);
    QDataStream in(good);
    image.ReadFromStream(in);
    EXPECT_EQ(in.status(), QDataStream::Ok);
    EXPECT_EQ(image.GetWidth(), 2);
    EXPECT_EQ(image.GetPixelCount(), 4);
    EXPECT_EQ(image.GetFillColor(), px(5, 5, 5, 5));
    EXPECT_EQ(image.GetColors()[3], px(0x11, 0x11, 0x11, 0x11));
}

TEST(ImageHolder, ResetMakesANewImage)
{
    ImageHolder holder;
    // A new holder owns no image and tests as false until the first Reset.
    EXPECT_FALSE(holder);
    holder.Reset(3, 2);
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->GetPixelCount(), 6);
    holder.Reset(1, 1);
    EXPECT_EQ(holder->GetPixelCount(), 1);
}
