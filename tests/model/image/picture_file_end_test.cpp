#include "model/image/picture_file_end.h"
#include "model/image/qimage_utils.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>

#include <string>

namespace {

QByteArray encoded(const QImage& image, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (QByteArray(format) == "jpg")
        writer.setProgressiveScanWrite(quality == 50);
    EXPECT_TRUE(writer.write(image)) << format;
    return bytes;
}

QImage pattern(int width, int height)
{
    QImage picture(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, qRgba((x * 7) % 256, (y * 5) % 256, (x * y) % 256, 255));
    return picture;
}

// The smallest GIF there is: one pixel, a table of two colours, its image and the trailer.
const QByteArray kGif("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff"
                      "\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b",
                      35);

} // namespace

// Each format the readers take without a word when it ends early is whole as written, and cut short at
// any point after its signature; trailing bytes after a JPEG's end marker leave it whole.
TEST(PictureFileEnd, EveryCutOfEachFormatIsToldAndTheWholeFileIsNot)
{
    const QImage picture = pattern(120, 90);
    struct Case {
        std::string what;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"png", encoded(picture, "png")},
        {"baseline jpeg", encoded(picture, "jpg", 90)},
        {"progressive jpeg", encoded(picture, "jpg", 50)},
        {"bmp", encoded(picture, "bmp")},
        {"webp", encoded(picture, "webp")},
        {"gif", kGif},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_GT(c.bytes.size(), 20);
        EXPECT_FALSE(picture_bytes_cut_short(c.bytes));
        for (int keep = 12; keep < c.bytes.size(); keep += std::max(1, c.bytes.size() / 97))
            EXPECT_TRUE(picture_bytes_cut_short(c.bytes.left(keep))) << keep << " of " << c.bytes.size();
        EXPECT_TRUE(picture_bytes_cut_short(c.bytes.left(c.bytes.size() - 1)));
    }
    EXPECT_FALSE(picture_bytes_cut_short(encoded(picture, "jpg", 90) + QByteArray("trailing bytes")));
    EXPECT_FALSE(picture_bytes_cut_short(QByteArray("no picture at all")));
    EXPECT_FALSE(picture_bytes_cut_short(encoded(picture, "tif").left(100))) << "a format it does not know";
}

// The loader: a cut PNG does not decode and is damaged; a cut JPEG decodes, and the loader says it was cut.
TEST(PictureFileEnd, TheLoaderTellsACutFileByItsReasonOrItsFlag)
{
    QTemporaryDir dir;
    const QImage picture = pattern(200, 150);
    const auto cut = [&](const char* format) {
        const QByteArray whole = encoded(picture, format, 90);
        const QString path = dir.filePath(QString("cut.") + format);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(whole.left(whole.size() / 2));
        return path;
    };
    for (const char* format : {"png", "tif", "webp"}) {
        SCOPED_TRACE(format);
        QImage target;
        try {
            load_image(target, cut(format));
            ADD_FAILURE() << "the cut file was taken";
        } catch (const picture_unreadable& e) {
            EXPECT_EQ(e.Reason(), QStringLiteral("The file is damaged or incomplete."));
        }
    }
    for (const char* format : {"jpg", "bmp"}) {
        SCOPED_TRACE(format);
        QImage target;
        bool cutShort = false;
        load_image(target, cut(format), kDefaultImagePixelLimit, &cutShort);
        EXPECT_EQ(target.size(), picture.size());
        EXPECT_TRUE(cutShort);
        const QString whole = dir.filePath(QString("whole.") + format);
        ASSERT_TRUE(picture.save(whole, format));
        load_image(target, whole, kDefaultImagePixelLimit, &cutShort);
        EXPECT_FALSE(cutShort);
    }
}
