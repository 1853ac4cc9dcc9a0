// The fast PNG of a video's frames: whatever the image's format and width (libpng reorders the bytes of
// ARGB32, drops RGB32's padding byte and filters rows of any length), the file decodes to the pixels the
// image writer's own PNG gives, and a row buffer taken over from an earlier frame of another size changes
// nothing.
#include "model/animation/video_frame_png.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageWriter>

#include <random>
#include <string>
#include <vector>

namespace {

// Every channel random, alpha 0 and 255 among them, so a lost or premultiplied channel shows.
QImage random_image(int w, int h, QImage::Format format, unsigned seed)
{
    std::mt19937 random(seed);
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int a = (x + y) % 5 == 0 ? 0 : (x + y) % 5 == 1 ? 255 : int(random() % 256);
            image.setPixel(x, y, qRgba(int(random() % 256), int(random() % 256), int(random() % 256), a));
        }
    return image.convertToFormat(format);
}

QImage through_image_writer(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(QImageWriter(&buffer, "png").write(image));
    return QImage::fromData(bytes, "png").convertToFormat(QImage::Format_ARGB32);
}

QImage decoded(const QByteArray& png)
{
    return QImage::fromData(png, "png").convertToFormat(QImage::Format_ARGB32);
}

} // namespace

TEST(VideoFramePng, DecodesToTheImageWritersPixels)
{
    struct Case {
        QImage::Format format;
        const char* name;
    };
    const Case formats[] = {{QImage::Format_ARGB32, "ARGB32"},
                            {QImage::Format_RGB32, "RGB32"},
                            {QImage::Format_ARGB32_Premultiplied, "ARGB32 premultiplied"},
                            {QImage::Format_RGB888, "RGB888"},
                            {QImage::Format_Grayscale8, "grey"},
                            {QImage::Format_Indexed8, "indexed"}};
    for (const Case& c : formats)
        for (int w : {1, 2, 3, 4, 5, 6, 9, 17, 64}) {
            SCOPED_TRACE(std::string(c.name) + " width " + std::to_string(w));
            const QImage image = random_image(w, 3, c.format, unsigned(w));
            const QByteArray png = encode_video_frame_png(VideoFramePngRows(image));
            ASSERT_FALSE(png.isEmpty());
            const QImage back = decoded(png);
            ASSERT_FALSE(back.isNull());
            EXPECT_EQ(back, through_image_writer(image));
        }
}

TEST(VideoFramePng, ARowBufferOfAnEarlierFrameServesTheNextOne)
{
    const QImage big = random_image(41, 23, QImage::Format_ARGB32, 1);
    const QImage small = random_image(13, 7, QImage::Format_ARGB32, 2);
    VideoFramePngRows first(big);
    const QByteArray bigPng = encode_video_frame_png(first);
    const char* memory = first.pixels.constData();
    // The smaller frame fits the bigger one's buffer: no new allocation, and nothing of the old rows.
    VideoFramePngRows second(small, std::move(first.pixels));
    EXPECT_EQ(second.pixels.constData(), memory);
    EXPECT_EQ(decoded(encode_video_frame_png(second)), through_image_writer(small));
    VideoFramePngRows third(big, std::move(second.pixels));
    EXPECT_EQ(encode_video_frame_png(third), bigPng);

    EXPECT_TRUE(encode_video_frame_png(VideoFramePngRows(QImage())).isEmpty());
}

TEST(VideoFramePng, RgbPaddingIsNeverTakenForAlpha)
{
    // RGB32 over memory of its own may hold anything in the padding byte; the frame is still opaque.
    std::vector<quint32> words = {0x00102030u, 0x7f405060u, 0x01ffffffu,
                                  0x00000000u, 0x80a0b0c0u, 0xffd0e0f0u};
    const QImage image(reinterpret_cast<const uchar*>(words.data()), 3, 2, 12, QImage::Format_RGB32);
    const QImage back = decoded(encode_video_frame_png(VideoFramePngRows(image)));
    ASSERT_EQ(back.size(), image.size());
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(back.pixel(i % 3, i / 3), 0xff000000u | words[std::size_t(i)]) << "pixel " << i;
    EXPECT_EQ(back, through_image_writer(image));
}

TEST(VideoFramePng, ALibpngErrorGivesNoFileAndLeavesTheNextFrameWhole)
{
    // libpng refuses a row this wide (its width limit); the refusal comes back as an empty result.
    const QImage tooWide(1000001, 1, QImage::Format_ARGB32);
    ASSERT_FALSE(tooWide.isNull());
    EXPECT_TRUE(encode_video_frame_png(VideoFramePngRows(tooWide)).isEmpty());

    const QImage next = random_image(7, 5, QImage::Format_ARGB32, 3);
    EXPECT_EQ(decoded(encode_video_frame_png(VideoFramePngRows(next))), through_image_writer(next));
}
