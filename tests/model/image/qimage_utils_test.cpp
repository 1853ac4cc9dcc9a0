#include "model/image/qimage_utils.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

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

// A picture that compresses poorly, so that its PNG is long.
QImage noise_picture(int width, int height)
{
    QImage noise(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            noise.setPixel(x, y, qRgb((x * 37 + y * 11) & 255, (x * y) & 255, (x ^ y) & 255));
    return noise;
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
    // Words, and a JPEG start with no header after it (Qt's reader reports no real format for it): the
    // one is no picture, the other a damaged one.
    const QString text = dir.filePath("text.png");
    const std::pair<QByteArray, QString> failures[] = {
        {QByteArray("this is not a picture"), QStringLiteral("Invalid image")},
        {QByteArray("\xff\xd8\xff\xe0", 4) + QByteArray(20, 'x'),
         QStringLiteral("Unable to load the image '%1'.\n\nError: The file is damaged or incomplete.")
             .arg(QFileInfo(text).absoluteFilePath())},
    };
    for (const auto& [bytes, said] : failures) {
        write_file(text, bytes);
        try {
            load_image(kept, text);
            FAIL();
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), said);
        }
        EXPECT_EQ(kept.size(), QSize(3, 3));
        EXPECT_EQ(kept.pixel(1, 1), 0xFF112233u);
    }
    EXPECT_THROW(load_image(kept, dir.filePath("missing.png")), std::runtime_error);

    const QImage noise = noise_picture(200, 200);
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

namespace {

// A PNG chunk: its length (the data's own unless another is declared), type, data and a check that is
// never looked at here.
QByteArray png_chunk(const char* type, const QByteArray& data, qint64 declared = -1)
{
    QByteArray length(4, '\0');
    qToBigEndian(quint32(declared < 0 ? data.size() : declared), length.data());
    return length + QByteArray(type, 4) + data + QByteArray(4, '\0');
}

} // namespace

// The PNG library takes the memory a chunk declares before it reads it: a PNG with a chunk that runs
// past the end of its data is refused before any reader sees it, wherever the chunk stands. Picture data
// cut short, and anything that is no PNG, are the reader's to judge. A device is left where it was.
TEST(PngChunksFit, AChunkThatRunsPastTheEndIsRefused)
{
    const QImage noise = noise_picture(40, 30);
    const QByteArray png = encoded(noise, "PNG");
    ASSERT_EQ(png.right(8).left(4), QByteArray("IEND"));
    const QByteArray head = png.left(8 + 25);          // the signature and the header chunk
    const QByteArray body = png.left(png.size() - 12); // all but the end chunk
    struct Case {
        const char* what;
        QByteArray bytes;
        bool fits;
    };
    const Case cases[] = {
        {"a sound picture", png, true},
        {"a text chunk of 900 MB, a few bytes there, before the pixels",
         head + png_chunk("tEXt", QByteArray("Comment\0a few", 12), 900000000), false},
        {"a compressed text chunk past the end after the pixels",
         body + png_chunk("zTXt", QByteArray("k\0\0xx", 5), qint64(1) << 30), false},
        // Its three bytes and four check bytes follow: data of eight run one byte past the end.
        {"an unknown chunk whose data run one byte past the end", body + png_chunk("prVt", "abc", 8), false},
        // Data that end within the check bytes are there whole; the reader judges the check.
        {"an unknown chunk whose data end in its check bytes", body + png_chunk("prVt", "abc", 7), true},
        {"the picture data cut half-way", png.left(png.size() / 2), true},
        {"picture data that declare more than follows", head + png_chunk("IDAT", "xx", qint64(1) << 30),
         true},
        {"bytes after the end chunk", png + "and some more", true},
        {"no PNG", "GIF89a and more", true},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(png_chunks_fit(c.bytes), c.fits);
        QBuffer buffer;
        buffer.setData("xyz" + c.bytes);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        ASSERT_TRUE(buffer.seek(3));
        EXPECT_EQ(png_chunks_fit(&buffer), c.fits);
        EXPECT_EQ(buffer.pos(), 3);
        const QString path = dir.filePath("case.png");
        write_file(path, c.bytes);
        EXPECT_EQ(png_file_chunks_fit(path), c.fits);
    }
    // The picture loader refuses it with that reason and leaves its target.
    const QString damaged = dir.filePath("damaged.png");
    write_file(damaged, cases[1].bytes);
    QImage kept(3, 3, QImage::Format_ARGB32);
    kept.fill(0xFF112233);
    try {
        load_image(kept, damaged);
        ADD_FAILURE() << "the loader took it";
    } catch (const picture_unreadable& e) {
        EXPECT_EQ(e.Reason(),
                  QStringLiteral("A part of the picture declares more data than the file holds."));
    }
    EXPECT_EQ(kept.pixel(1, 1), 0xFF112233u);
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
