#pragma once

#include "model/animation/final_render_settings.h"
#include "model/animation/video_frame_png.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <vector>

class AnimationFrameFolder;
class QThreadPool;

// Writes the frames of one final render. An image sequence goes into the render folder (the whole path is
// made), each frame named by the record's pattern, PNG and TIFF with the default compression, JPEG at
// quality 100. A video's frames go into a private folder of their own, "name.##########.png", from which
// only the files written here are removed. Frames before the first and after the last keyframe are not
// rendered: they are written as copies of the first or last keyframed frame, from its encoded bytes. The
// first failure stops the writer; later frames are refused with the same error.
//
// Encoding a 1080p PNG takes far longer than rendering a simple frame, so frames are encoded on a few
// worker threads (each with its own copy of the image) while the next frame renders. A video's frames
// are read once by the encoder and then deleted, so they are written the fast way of video_frame_png.h;
// their copy for the worker is a row buffer of video_frame_png.h's, one of a few that serve frame after
// frame until the last one is written. Files are written, progress told and errors set only on the thread
// calling Store and Finish, so the bookkeeping of the files written stays on one thread.
class FinalRenderFrameWriter {
public:
    // workers: threads encoding frames; 0 encodes in Store itself.
    explicit FinalRenderFrameWriter(const FinalRenderSettings& settings, int workers = DefaultWorkers());
    ~FinalRenderFrameWriter();

    static int DefaultWorkers();

    // Hands the frame over to be written; when it is the first keyframe (or the last) also the frames of
    // the range before (or after) it. Writes the frames already encoded. False with Error() set when a
    // file written so far failed.
    bool Store(const QImage& image, int frame, int first_keyframe, int last_keyframe);
    // Waits for the frames still being encoded and writes them. False with Error() set on a failure.
    bool Finish();

    const QString& Error() const { return mError; }
    // Every frame of the range has been written.
    bool IsComplete() const { return mWrittenCount == mSettings.lastFrame - mSettings.firstFrame + 1; }
    int WrittenCount() const { return mWrittenCount; }
    QSize FrameSize() const { return mFrameSize; }
    const FinalRenderSettings& Settings() const { return mSettings; }
    // The private folder of a video's frames; null for an image sequence.
    AnimationFrameFolder* VideoFrames() const { return mpVideoFrames.get(); }
    // Drops the frames still being encoded, then removes the video frames written (an image sequence's
    // files are the result and stay); false when one of them could not be removed.
    bool RemoveVideoFrames();

    // Called after each written file with (frames written, frames in the range, frame number).
    std::function<void(int written, int total, int frame)> progress;

private:
    struct Encoded {
        QByteArray bytes;
        bool ok = false;
        QByteArray spareRows; // a video frame's row buffer, handed back to be used again
    };
    struct Pending {
        int frame, firstKeyframe, lastKeyframe;
        std::future<Encoded> encoded;
    };

    static Encoded Encode(const QImage& image, const QByteArray& format);
    // Hands the row buffer back for the next frame.
    static Encoded EncodeVideoFrame(VideoFramePngRows rows);
    bool Write(const QByteArray& bytes, int frame);
    bool WriteFrames(const Encoded& encoded, int frame, int first_keyframe, int last_keyframe);
    // Writes the frames whose encoding has ended; with wait also waits for the oldest one first.
    bool Collect(bool wait);
    void Queue(int frame, int first_keyframe, int last_keyframe, std::packaged_task<Encoded()> encode);
    void DropPending();
    QString FramePath(int frame) const;

    FinalRenderSettings mSettings;
    std::unique_ptr<QThreadPool> mpPool;
    std::deque<Pending> mPending;
    std::vector<QByteArray> mSpareRows;
    int mMaxPending = 0;
    std::unique_ptr<AnimationFrameFolder> mpVideoFrames;
    std::vector<bool> mWritten;
    int mWrittenCount = 0;
    QSize mFrameSize;
    QString mError;
};
