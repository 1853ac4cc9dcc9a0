// The frame writer of a final render with its encoding threads: the files hold the pixels a plain
// single-threaded save gives, the copies before the first and after the last keyframe are there, and a
// failing file stops the writing with one error naming it.
#include "model/animation/animation_frame_folder.h"
#include "model/animation/final_render_frame_writer.h"
#include "model/animation/final_render_settings.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <vector>

namespace {

constexpr int kW = 40, kH = 30, kFirst = 1, kLast = 8, kFirstKey = 3, kLastKey = 6;

// A frame with a translucent corner, so a lost alpha channel shows.
void paint_frame(QImage& image, int n)
{
    image.fill(QColor(10 * n, 200 - 10 * n, 90));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(240, 200, 40));
    p.drawEllipse(QPointF(4 * n, 15), 9, 9);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(0, 0, 5, 5, QColor(255, 0, 0, 100));
}

// What one frame looks like saved the plain way, in the frame loop.
QImage single_threaded(const QImage& image, const QByteArray& format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (format == "jpg")
        writer.setQuality(100);
    EXPECT_TRUE(writer.write(image));
    return QImage::fromData(bytes, format).convertToFormat(QImage::Format_ARGB32);
}

FinalRenderSettings record(const QString& folder, const QString& type, const QString& format)
{
    FinalRenderSettings s;
    s.path = folder;
    s.type = type;
    s.format = format;
    s.codec = "libx264";
    s.fps = "24";
    s.firstFrame = kFirst;
    s.lastFrame = kLast;
    return s;
}

} // namespace

TEST(FinalRenderFrameWriter, PoolWritesThePixelsOfASingleThreadedSave)
{
    struct Case {
        const char* type;
        const char* format;
        int workers;
    };
    for (const Case c : {Case{"image", "png", 3}, Case{"image", "jpg", 2}, Case{"image", "tif", 1},
                         Case{"video", "mkv", 3}, Case{"image", "png", 0}}) {
        SCOPED_TRACE(std::string(c.type) + " " + c.format + " workers " + std::to_string(c.workers));
        QTemporaryDir dir;
        FinalRenderFrameWriter writer(record(dir.filePath("a/b"), c.type, c.format), c.workers);
        const QByteArray format = writer.VideoFrames() ? "png" : QByteArray(c.format);
        std::vector<int> progressed;
        const QThread* loop = QThread::currentThread();
        bool off_thread = false;
        writer.progress = [&](int written, int total, int) {
            progressed.push_back(written);
            off_thread = off_thread || QThread::currentThread() != loop || total != kLast - kFirst + 1;
        };
        // The frame loop reuses one buffer the image only points into: a writer that kept the pointer
        // instead of its own copy would save the later frames' pixels.
        std::vector<uchar> buffer(std::size_t(kW) * kH * 4);
        std::vector<QImage> expected(kLast + 1);
        for (int n = kFirstKey; n <= kLastKey; ++n) {
            QImage frame(buffer.data(), kW, kH, QImage::Format_ARGB32);
            paint_frame(frame, n);
            expected[n] = single_threaded(frame, format);
            ASSERT_TRUE(writer.Store(frame, n, kFirstKey, kLastKey)) << writer.Error().toStdString();
        }
        ASSERT_TRUE(writer.Finish()) << writer.Error().toStdString();
        EXPECT_TRUE(writer.IsComplete());
        EXPECT_FALSE(off_thread) << "progress is told on the frame loop's thread, with the range's count";
        ASSERT_EQ(progressed.size(), std::size_t(kLast - kFirst + 1));
        EXPECT_EQ(progressed.back(), kLast - kFirst + 1);
        for (int n = kFirst; n <= kLast; ++n) {
            const QString path =
                writer.VideoFrames()
                    ? QDir(writer.VideoFrames()->Path())
                          .filePath(AnimationFrameFolder::FrameFileName("anim", n))
                    : QDir(dir.filePath("a/b"))
                          .filePath(final_render_frame_file_name("name.#.format", "anim", c.format, 5, n));
            const int source = std::clamp(n, kFirstKey, kLastKey);
            const QImage written = QImage(path, format).convertToFormat(QImage::Format_ARGB32);
            EXPECT_EQ(written, expected[source]) << path.toStdString();
        }
        writer.RemoveVideoFrames();
    }
}

TEST(FinalRenderFrameWriter, AFailingFileStopsTheWritingWithOneErrorNamingIt)
{
    for (int workers : {0, 2}) {
        SCOPED_TRACE(workers);
        QTemporaryDir dir;
        // A folder where a frame file belongs: no file can be made there, whoever runs the test.
        const QString blocked = final_render_frame_file_name("name.#.format", "anim", "png", 5, 3);
        ASSERT_TRUE(QDir(dir.path()).mkdir(blocked));
        FinalRenderFrameWriter writer(record(dir.path(), "image", "png"), workers);
        QImage frame(kW, kH, QImage::Format_ARGB32);
        bool refused = false;
        for (int n = kFirst; n <= kLast && !refused; ++n) {
            paint_frame(frame, n);
            refused = !writer.Store(frame, n, kFirst, kLast);
        }
        EXPECT_FALSE(writer.Finish());
        EXPECT_FALSE(writer.IsComplete());
        EXPECT_TRUE(writer.Error().contains(QDir(dir.path()).filePath(blocked)))
            << writer.Error().toStdString();
        const QString first_error = writer.Error();
        EXPECT_FALSE(writer.Store(frame, kLast, kFirst, kLast)) << "a later frame is refused";
        EXPECT_EQ(writer.Error(), first_error) << "the first failure is the one told";
        if (workers == 0) {
            EXPECT_TRUE(refused) << "without threads the failing frame itself is refused";
        }
    }
}

TEST(FinalRenderFrameWriter, RemovingTheVideoFramesMidwayLeavesNoFrameBehind)
{
    QTemporaryDir dir;
    FinalRenderFrameWriter writer(record(dir.path(), "video", "mkv"), 1);
    const QString folder = writer.VideoFrames()->Path();
    QImage frame(kW, kH, QImage::Format_ARGB32);
    for (int n = kFirst; n <= kLast; ++n) {
        paint_frame(frame, n);
        ASSERT_TRUE(writer.Store(frame, n, kFirst, kLast)) << writer.Error().toStdString();
    }
    // Frames are still queued and being encoded: a cancelled render drops them.
    writer.RemoveVideoFrames();
    EXPECT_FALSE(QDir(folder).exists()) << "the private folder goes once empty";
    EXPECT_FALSE(writer.IsComplete());
}
