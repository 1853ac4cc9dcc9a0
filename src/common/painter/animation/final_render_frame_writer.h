#pragma once

#include "painter/animation/final_render_settings.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <functional>
#include <memory>
#include <vector>

class AnimationFrameFolder;

// Writes the frames of one final render. An image sequence goes into the render folder (the whole path is
// made), each frame named by the record's pattern, PNG and TIFF with the default compression, JPEG at
// quality 100. A video's frames go into a private folder of their own, "name.##########.png", from which
// only the files written here are removed. Frames before the first and after the last keyframe are not
// rendered: they are written as copies of the first or last keyframed frame, from its encoded bytes. The
// first failure stops the writer; later frames are refused with the same error.
class FinalRenderFrameWriter {
public:
    explicit FinalRenderFrameWriter(const FinalRenderSettings& settings);
    ~FinalRenderFrameWriter();

    // Writes the frame; when it is the first keyframe (or the last) also the frames of the range before
    // (or after) it. False with Error() set when a file could not be written.
    bool Store(const QImage& image, int frame, int first_keyframe, int last_keyframe);

    const QString& Error() const { return mError; }
    // Every frame of the range has been written.
    bool IsComplete() const { return mWrittenCount == mSettings.lastFrame - mSettings.firstFrame + 1; }
    int WrittenCount() const { return mWrittenCount; }
    QSize FrameSize() const { return mFrameSize; }
    const FinalRenderSettings& Settings() const { return mSettings; }
    // The private folder of a video's frames; null for an image sequence.
    AnimationFrameFolder* VideoFrames() const { return mpVideoFrames.get(); }
    // Removes the video frames written (an image sequence's files are the result and stay).
    void RemoveVideoFrames();

    // Called after each written file with (frames written, frames in the range, frame number).
    std::function<void(int written, int total, int frame)> progress;

private:
    bool Write(const QByteArray& bytes, int frame);
    QString FramePath(int frame) const;

    FinalRenderSettings mSettings;
    std::unique_ptr<AnimationFrameFolder> mpVideoFrames;
    std::vector<bool> mWritten;
    int mWrittenCount = 0;
    QSize mFrameSize;
    QString mError;
};
