#pragma once

#include "model/animation/final_render_settings.h"
#include "model/animation/video_encoder.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class DialogRendering;
class FinalRenderFrameWriter;
class QTemporaryDir;
class TimelineDock;

// One final render from start to end: checks the record, has the timeline dock render the frames of the
// playback range through a frame writer, and for a video encodes them with the encoder's passes, showing
// the progress in the rendering dialog (opened window-modal, not in a nested event loop). Cancel ends the
// frame loop or kills the encoder. GUI thread.
class FinalRenderRun : public QObject {
    Q_OBJECT
public:
    // Shows a failed encode: the text and the encoder's log as details.
    using FailurePresenter = std::function<void(const QString& text, const QString& details)>;

    FinalRenderRun(TimelineDock* dock, DialogRendering* dialog, QObject* parent = nullptr);
    ~FinalRenderRun() override;

    // Starts a render of the record over the store's playback range; false (with the reason shown) when
    // it cannot start.
    bool Start(const FinalRenderSettings& settings);
    void Cancel();
    bool IsRunning() const { return mRunning; }
    void SetFailurePresenter(FailurePresenter presenter) { mFailurePresenter = std::move(presenter); }
    // Per encoder pass; 0 is no limit. The product allows ten seconds a frame, at least a minute.
    void SetPassTimeLimit(int milliseconds) { mPassTimeLimitMs = milliseconds; }

signals:
    void Finished(bool success);

private:
    void OnFramesDone();
    void OnEncoderFinished(VideoEncoder::Result result, const QString& message, const QString& details);
    void End(bool success);
    // Removes the video frames written; a frame that stays is told with the folder holding it, in a message
    // box when tell, else in the log.
    void RemoveVideoFrames(bool tell = true);

    // The window deletes its docks before this run when it goes mid-render.
    QPointer<TimelineDock> mpDock;
    QPointer<DialogRendering> mpDialog;
    std::unique_ptr<FinalRenderFrameWriter> mpWriter;
    std::unique_ptr<QTemporaryDir> mpWork;
    VideoEncoder* mpEncoder = nullptr;
    FailurePresenter mFailurePresenter;
    QMetaObject::Connection mFramesDone;
    int mPassTimeLimitMs = -1;
    bool mRunning = false;
    bool mCancelled = false;
    bool mEncoding = false;
};
