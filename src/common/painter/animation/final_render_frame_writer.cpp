/*
 * Stores rendered images as the numbered frames of an animation, either as files in the output
 * folder or, for video, as PNG in an AnimationFrameFolder. Store encodes an image once and passes
 * the bytes to Write for its own frame and for the frames before the first or after the last
 * keyframe. Write keeps to the frame range and reports progress. Both share mError, and once it is
 * set Store refuses further images.
 */
#include "painter/animation/final_render_frame_writer.h"

#include "painter/animation/animation_frame_folder.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImageWriter>

// One flag per frame of the inclusive range: 10 to 12 gives three, a reversed range none.
FinalRenderFrameWriter::FinalRenderFrameWriter(const FinalRenderSettings& settings)
    : mSettings(settings),
      mWritten(std::size_t(std::max(0, settings.lastFrame - settings.firstFrame + 1)), false)
{
    if (mSettings.IsVideo())
        mpVideoFrames = std::make_unique<AnimationFrameFolder>();
}

FinalRenderFrameWriter::~FinalRenderFrameWriter() = default;

void FinalRenderFrameWriter::RemoveVideoFrames()
{
    if (mpVideoFrames)
        mpVideoFrames->RemoveWrittenFiles();
}

QString FinalRenderFrameWriter::FramePath(int frame) const
{
    return QDir(mSettings.path)
        .filePath(final_render_frame_file_name(mSettings.ext, mSettings.filename, mSettings.format,
                                               mSettings.padding, frame));
}

bool FinalRenderFrameWriter::Write(const QByteArray& bytes, int frame)
{
    if (frame < mSettings.firstFrame || frame > mSettings.lastFrame)
        return true; // outside the range: nothing to write
    if (mpVideoFrames) {
        if (!mpVideoFrames->SaveEncoded(bytes, mSettings.filename, frame, &mError))
            return false;
    } else {
        const QString path = FramePath(frame);
        QFile file(path);
        // A short write counts as failure, and the flush brings out errors that buffering would
        // hide.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() ||
            !file.flush()) {
            mError = QCoreApplication::translate("TimelineDock", "Can't save image %1").arg(path);
            return false;
        }
    }
    // Flags are indexed from the first frame. A frame written twice counts once, though progress
    // is still called for it.
    const std::size_t index = std::size_t(frame - mSettings.firstFrame);
    if (!mWritten[index]) {
        mWritten[index] = true;
        ++mWrittenCount;
    }
    if (progress)
        progress(mWrittenCount, int(mWritten.size()), frame);
    return true;
}

bool FinalRenderFrameWriter::Store(const QImage& image, int frame, int first_keyframe, int last_keyframe)
{
    if (!mError.isEmpty())
        return false;
    // Video frames are always PNG; an image sequence in its own format.
    const QByteArray format = mpVideoFrames ? QByteArray("png") : mSettings.format.toLatin1();
    if (!mpVideoFrames && !QDir().mkpath(mSettings.path)) {
        mError = QCoreApplication::translate("TimelineDock", "Cannot create folder %1").arg(mSettings.path);
        return false;
    }
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, format);
        // Quality 100 would store PNG uncompressed; JPEG keeps its best quality.
        if (format == "jpg")
            writer.setQuality(100);
        if (!writer.write(image)) {
            mError = QCoreApplication::translate("TimelineDock", "Can't save image %1").arg(FramePath(frame));
            return false;
        }
    }
    mFrameSize = image.size();
    const int first = mSettings.firstFrame, last = mSettings.lastFrame;
    // Frames before the first keyframe repeat its image. With range 1 to 10 and keyframes 3 and 8,
    // storing 3 writes 1, 2 and 3. A first keyframe past the range is harmless, as Write skips
    // numbers outside it.
    if (frame == first_keyframe)
        for (int i = first; i < frame; ++i)
            if (!Write(bytes, i))
                return false;
    if (!Write(bytes, frame))
        return false;
    // Likewise, storing 8 writes 8, 9 and 10. When both keyframes are the same frame, one image
    // fills the whole range.
    if (frame == last_keyframe)
        for (int i = frame + 1; i <= last; ++i)
            if (!Write(bytes, i))
                return false;
    return true;
}
