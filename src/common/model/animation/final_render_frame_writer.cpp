#include "model/animation/final_render_frame_writer.h"

#include "model/animation/animation_frame_folder.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <chrono>

FinalRenderFrameWriter::FinalRenderFrameWriter(const FinalRenderSettings& settings, int workers)
    : mSettings(settings),
      mWritten(std::size_t(std::max(0, settings.lastFrame - settings.firstFrame + 1)), false)
{
    if (mSettings.IsVideo())
        mpVideoFrames = std::make_unique<AnimationFrameFolder>();
    if (workers > 0) {
        mpPool = std::make_unique<QThreadPool>();
        mpPool->setMaxThreadCount(workers);
        // One frame waiting per worker beyond those being encoded bounds the memory held.
        mMaxPending = workers + 1;
    }
}

FinalRenderFrameWriter::~FinalRenderFrameWriter()
{
    DropPending();
}

int FinalRenderFrameWriter::DefaultWorkers()
{
    // The render itself and the GUI keep a core; past eight, the disk and memory bandwidth decide.
    return std::clamp(QThread::idealThreadCount() - 1, 1, 8);
}

void FinalRenderFrameWriter::DropPending()
{
    // Frames not yet started are dropped unencoded (their futures turn ready as abandoned); the ones
    // being encoded are waited for, since their workers hold copies owned here.
    if (mpPool)
        mpPool->clear();
    for (Pending& p : mPending)
        p.encoded.wait();
    mPending.clear();
    mSpareRows.clear();
}

bool FinalRenderFrameWriter::RemoveVideoFrames()
{
    DropPending();
    return !mpVideoFrames || mpVideoFrames->RemoveWrittenFiles();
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
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() ||
            !file.flush()) {
            mError = QCoreApplication::translate("TimelineDock", "Can't save image %1").arg(path);
            return false;
        }
    }
    const std::size_t index = std::size_t(frame - mSettings.firstFrame);
    if (!mWritten[index]) {
        mWritten[index] = true;
        ++mWrittenCount;
    }
    if (progress)
        progress(mWrittenCount, int(mWritten.size()), frame);
    return true;
}

FinalRenderFrameWriter::Encoded FinalRenderFrameWriter::Encode(const QImage& image, const QByteArray& format)
{
    Encoded out;
    QBuffer buffer(&out.bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // Quality 100 would store PNG uncompressed; JPEG keeps its best quality.
    if (format == "jpg")
        writer.setQuality(100);
    out.ok = writer.write(image);
    return out;
}

FinalRenderFrameWriter::Encoded FinalRenderFrameWriter::EncodeVideoFrame(VideoFramePngRows rows)
{
    Encoded out;
    out.bytes = encode_video_frame_png(rows);
    out.ok = !out.bytes.isEmpty();
    out.spareRows = std::move(rows.pixels);
    return out;
}

bool FinalRenderFrameWriter::WriteFrames(const Encoded& encoded, int frame, int first_keyframe,
                                         int last_keyframe)
{
    if (!mError.isEmpty())
        return false;
    if (!encoded.ok) {
        mError = QCoreApplication::translate("TimelineDock", "Can't save image %1").arg(FramePath(frame));
        return false;
    }
    const int first = mSettings.firstFrame, last = mSettings.lastFrame;
    if (frame == first_keyframe)
        for (int i = first; i < frame; ++i)
            if (!Write(encoded.bytes, i))
                return false;
    if (!Write(encoded.bytes, frame))
        return false;
    if (frame == last_keyframe)
        for (int i = frame + 1; i <= last; ++i)
            if (!Write(encoded.bytes, i))
                return false;
    return true;
}

bool FinalRenderFrameWriter::Collect(bool wait)
{
    if (wait && !mPending.empty())
        mPending.front().encoded.wait();
    for (auto it = mPending.begin(); it != mPending.end();) {
        if (it->encoded.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            ++it;
            continue;
        }
        Encoded encoded = it->encoded.get();
        if (!encoded.spareRows.isNull())
            mSpareRows.push_back(std::move(encoded.spareRows));
        const Pending done{it->frame, it->firstKeyframe, it->lastKeyframe, {}};
        it = mPending.erase(it);
        if (!WriteFrames(encoded, done.frame, done.firstKeyframe, done.lastKeyframe)) {
            // The first failure ends the writing; what is still being encoded is not written.
            DropPending();
            return false;
        }
    }
    return true;
}

bool FinalRenderFrameWriter::Finish()
{
    while (!mPending.empty())
        if (!Collect(true))
            return false;
    // No frame follows: the row buffers would only be held through the encode.
    mSpareRows.clear();
    return mError.isEmpty();
}

bool FinalRenderFrameWriter::Store(const QImage& image, int frame, int first_keyframe, int last_keyframe)
{
    if (!mError.isEmpty() || !Collect(false))
        return false;
    // Video frames are always PNG; an image sequence in its own format.
    const QByteArray format = mpVideoFrames ? QByteArray("png") : mSettings.format.toLatin1();
    if (!mpVideoFrames && !QDir().mkpath(mSettings.path)) {
        // The render dialog's words for the same failure.
        mError =
            QCoreApplication::translate("DialogFinalRender", "Cannot create folder '%1'").arg(mSettings.path);
        return false;
    }
    mFrameSize = image.size();
    if (mpPool)
        while (int(mPending.size()) >= mMaxPending)
            if (!Collect(true))
                return false;
    if (mpVideoFrames) {
        // The copy for the worker goes into the buffer of an earlier frame, saving a large allocation.
        QByteArray spare;
        if (!mSpareRows.empty()) {
            spare = std::move(mSpareRows.back());
            mSpareRows.pop_back();
        }
        VideoFramePngRows rows(image, std::move(spare));
        if (!mpPool)
            return WriteFrames(EncodeVideoFrame(std::move(rows)), frame, first_keyframe, last_keyframe);
        Queue(frame, first_keyframe, last_keyframe,
              std::packaged_task<Encoded()>(
                  [rows = std::move(rows)]() mutable { return EncodeVideoFrame(std::move(rows)); }));
        return true;
    }
    if (!mpPool)
        return WriteFrames(Encode(image, format), frame, first_keyframe, last_keyframe);
    // A deep copy: the caller's image may share its pixels with a canvas that keeps changing.
    Queue(frame, first_keyframe, last_keyframe,
          std::packaged_task<Encoded()>([copy = image.copy(), format] { return Encode(copy, format); }));
    return true;
}

void FinalRenderFrameWriter::Queue(int frame, int first_keyframe, int last_keyframe,
                                   std::packaged_task<Encoded()> encode)
{
    auto task = std::make_shared<std::packaged_task<Encoded()>>(std::move(encode));
    mPending.push_back(Pending{frame, first_keyframe, last_keyframe, task->get_future()});
    mpPool->start([task] { (*task)(); });
}
