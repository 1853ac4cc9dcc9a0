#pragma once

#include <QByteArray>
#include <QImage>

// The PNG files a video's frames pass through on their way to the encoder, which reads each one once and
// then they are deleted: written for speed, not size. Every row takes the "sub" filter (one subtraction
// per byte, where the image writer's adaptive choice tries all five filters on every row) and zlib's
// fastest level. The pixels are those the image writer stores: 8-bit RGBA, not premultiplied.
//
// The work is split so the frame loop touches the pixels once: VideoFramePngRows converts and filters
// the image into a buffer of its own (in place of a plain copy), and encode_video_frame_png, on any
// thread, compresses that buffer into the file's bytes.
struct VideoFramePngRows {
    int width = 0, height = 0;
    QByteArray filtered; // per row: the filter byte, then the row's filtered RGBA bytes

    VideoFramePngRows() = default;
    // buffer: the rows of an earlier frame, whose memory is used again when it is large enough.
    explicit VideoFramePngRows(const QImage& image, QByteArray buffer = QByteArray());
};

// The whole PNG file; empty when the rows are empty or compression fails.
QByteArray encode_video_frame_png(const VideoFramePngRows& rows);
