#include "model/image/qimage_utils.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

namespace {

void write_file(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

} // namespace

TEST(LoadImage, ContentDecidesAndFailuresHaveTheirTexts)
{
    QTemporaryDir dir;
    QImage picture(7, 5, QImage::Format_RGB32);
    picture.fill(qRgb(10, 200, 30));
    const QString jpeg = dir.filePath("really_a_jpeg.png");
    write_file(jpeg, encoded(picture, "JPG"));
    QImage target;
    load_image(target, jpeg);
    EXPECT_EQ(target.size(), QSize(7, 5));

    QImage kept(3, 3, QImage::Format_ARGB32);
    kept.fill(0xFF112233);
    // Words, and a JPEG start with no header after it (Qt's reader reports no real format for it).
    for (const QByteArray& bytes :
         {QByteArray("this is not a picture"), QByteArray("\xff\xd8\xff\xe0", 4) + QByteArray(20, 'x')}) {
        const QString text = dir.filePath("text.png");
        write_file(text, bytes);
        try {
            load_image(kept, text);
            FAIL();
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Invalid image");
        }
        EXPECT_EQ(kept.size(), QSize(3, 3));
        EXPECT_EQ(kept.pixel(1, 1), 0xFF112233u);
    }
    EXPECT_THROW(load_image(kept, dir.filePath("missing.png")), std::runtime_error);

    QImage noise(200, 200, QImage::Format_RGB32);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            noise.setPixel(x, y, qRgb((x * 37 + y * 11) & 255, (x * y) & 255, (x ^ y) & 255));
    const QByteArray png = encoded(noise, "PNG");
    const QString truncated = dir.filePath("cut.png");
    write_file(truncated, png.left(png.size() / 2));
    try {
        load_image(target, truncated);
        FAIL();
    } catch (const std::runtime_error& e) {
        const QString message = QString::fromUtf8(e.what());
        EXPECT_TRUE(
            message.startsWith(QStringLiteral("Unable to load the image '%1'.\n\nError: ").arg(truncated)))
            << e.what();
    }

    // A header that declares more pixels than the cap is refused before anything is claimed.
    const QString large = dir.filePath("large.png");
    write_file(large, encoded(QImage(300, 300, QImage::Format_RGB32), "PNG"));
    QImage small;
    EXPECT_THROW(load_image(small, large, 1000), std::runtime_error);
    EXPECT_TRUE(small.isNull());
}

// A picture that declares more pixels than the cap is refused as too large, with its size, not as a
// broken file; the target stays as it was.
TEST(LoadImage, APictureAboveTheCapIsTooLargeWithItsSize)
{
    QTemporaryDir dir;
    // A PNG signature, an IHDR of 30000 x 30000 (8-bit RGB), a few bytes of IDAT and IEND, with their CRCs.
    const QByteArray header(
        "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x75\x30\x00\x00\x75\x30"
        "\x08\x02\x00\x00\x00\xe9\x45\x6f\xed\x00\x00\x00\x0b\x49\x44\x41\x54\x78\x9c\x63\x60\x40\x05\x00"
        "\x00\x10\x00\x01\x39\xbd\x8f\x65\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
        68);
    const QString huge = dir.filePath("huge.png");
    write_file(huge, header);
    const QString small = dir.filePath("small.png");
    write_file(small, encoded(QImage(300, 200, QImage::Format_RGB32), "PNG"));
    struct Case {
        QString path;
        std::int64_t cap;
        const char* size;
    };
    for (const Case& c :
         {Case{huge, kDefaultImagePixelLimit, "30000 x 30000"}, Case{small, 1000, "300 x 200"}}) {
        SCOPED_TRACE(c.size);
        QImage kept(2, 2, QImage::Format_ARGB32);
        kept.fill(0xFF445566);
        try {
            load_image(kept, c.path, c.cap);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), QStringLiteral("The picture in '%1' is too large to open (%2).")
                                                 .arg(c.path, c.size)
                                                 .toStdString());
        }
        EXPECT_EQ(kept.size(), QSize(2, 2));
        EXPECT_EQ(kept.pixel(0, 0), 0xFF445566u);
    }
}

// A side that no canvas can have is refused whatever the pixel count; a size not told passes to the
// decoder. Without a name (a picture handed over in memory) the text names none.
TEST(CheckPictureSize, ASideAboveTheCanvasLimitIsRefusedWhateverTheArea)
{
    struct Case {
        QSize size;
        QString name;
        const char* refusal; // empty: taken
    };
    for (const Case& c :
         {Case{QSize(32768, 100), "a.png", ""}, Case{QSize(100, 32768), "a.png", ""},
          Case{QSize(40000, 100), "a.png", "The picture in 'a.png' is too large to open (40000 x 100)."},
          Case{QSize(100, 32769), "a.png", "The picture in 'a.png' is too large to open (100 x 32769)."},
          Case{QSize(40000, 10), QString(), "The picture is too large (40000 x 10)."},
          Case{QSize(20000, 15000), QString(), "The picture is too large (20000 x 15000)."},
          Case{QSize(), "a.png", ""}}) {
        SCOPED_TRACE(c.size.width());
        try {
            check_picture_size(c.size, c.name);
            EXPECT_STREQ(c.refusal, "");
        } catch (const picture_too_large& e) {
            EXPECT_STREQ(e.what(), c.refusal);
            EXPECT_EQ(e.Width(), c.size.width());
            EXPECT_EQ(e.Height(), c.size.height());
        }
        EXPECT_EQ(picture_size_fits(c.size), std::string(c.refusal).empty());
    }
}

TEST(LoadImage, MatchingTargetIsReadInPlace)
{
    QTemporaryDir dir;
    QImage picture(4, 4, QImage::Format_ARGB32);
    picture.fill(qRgba(1, 2, 3, 4));
    const QString path = dir.filePath("p.png");
    write_file(path, encoded(picture, "PNG"));
    QImage target;
    load_image(target, path);
    const uchar* buffer = target.constBits();
    load_image(target, path);
    EXPECT_EQ(target.constBits(), buffer);
}

TEST(Masks, AlphaOrBrightness)
{
    QImage opaque(2, 2, QImage::Format_RGB32);
    opaque.fill(qRgb(30, 60, 90));
    QImage mask;
    qimage_to_mask(opaque, mask);
    EXPECT_EQ(mask.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(mask.constScanLine(1)[1], 60);

    QImage ramp(256, 1, QImage::Format_ARGB32);
    for (int x = 0; x < 256; ++x)
        ramp.setPixel(x, 0, qRgba(10, 10, 10, x));
    qimage_to_mask(ramp, mask);
    EXPECT_EQ(mask.constScanLine(0)[0], 255);
    EXPECT_EQ(mask.constScanLine(0)[255], 0);
    invert_mask(mask);
    EXPECT_EQ(mask.constScanLine(0)[0], 0);

    QImage half(2, 1, QImage::Format_ARGB32);
    half.fill(qRgba(90, 90, 90, 128));
    EXPECT_TRUE(has_uniform_alpha(half));
    qimage_to_mask(half, mask);
    EXPECT_EQ(mask.constScanLine(0)[0], 90);
    qimage_to_mask(QImage(), mask);
    EXPECT_TRUE(mask.isNull());

    QImage pixel(1, 1, QImage::Format_ARGB32);
    pixel.setPixel(0, 0, qRgba(200, 100, 0, 255));
    QImage faded(1, 1, QImage::Format_ARGB32);
    fade_to_grayscale(pixel, faded, 0.5f);
    EXPECT_EQ(qAlpha(faded.pixel(0, 0)), 127);
    EXPECT_EQ(qRed(faded.pixel(0, 0)), 50);
}
