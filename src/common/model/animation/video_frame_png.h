#pragma once

#include <QByteArray>
#include <QImage>

// The PNG files a video's frames pass through on their way to the encoder, which reads each one once and
// then they are deleted: written by libpng for speed, not size. Every row takes the "up" filter (where
// the image writer's adaptive choice tries all five filters on every row) and zlib's fastest level. The
// pixels are those the image writer stores: 8-bit RGBA, not premultiplied (RGB for an image without
// alpha).
//
// The work is split so the frame loop touches the pixels once: VideoFramePngRows copies the image's rows
// into a buffer of its own, and encode_video_frame_png, on any thread, has libpng put them in PNG's byte
// order and compress them into the file's bytes.
struct VideoFramePngRows {
    int width = 0, height = 0;
    bool opaque = false; // RGB32 pixels: their fourth byte is padding, not alpha
    QByteArray pixels;   // the rows one after the other, 4 bytes a pixel as QImage's ARGB32 holds them

    VideoFramePngRows() = default;
    // buffer: the rows of an earlier frame, whose memory is used again when it is large enough.
    explicit VideoFramePngRows(const QImage& image, QByteArray buffer = QByteArray());
};

// The whole PNG file; empty when the rows are empty or libpng fails.
QByteArray encode_video_frame_png(const VideoFramePngRows& rows);
