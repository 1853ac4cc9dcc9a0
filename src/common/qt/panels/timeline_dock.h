#pragma once

#include "qt/widgets/dock_widget.h"

#include <QElapsedTimer>

#include <deque>
#include <functional>
#include <memory>

class KeyframeFieldEditor;
class PainterQtInterface;
class QPushButton;
class TimelineWidget;
class Ui_TimelineDock;

// The dock of the animation timeline: the timeline widget, the transport buttons (first frame, previous
// key, previous frame, play, next frame, next key, last frame) and the keyframe buttons (add, remove,
// auto-key, all fields, scene settings). It turns them into changes of the animation store, adds keys
// through the field editor so that each addition is one undo step, and renders the animation frame by
// frame into the frame cache. GUI thread.
class TimelineDock : public DockWidget {
    Q_OBJECT

public:
    // Saves one finished frame of a final render; the final render's output is set up by its dialog.
    using FinalFrameSink = std::function<bool(const QImage& frame, int number)>;

    explicit TimelineDock(QWidget* parent = nullptr);
    ~TimelineDock() override;

    void SetPainter(PainterQtInterface* painter);
    void SetFieldEditor(KeyframeFieldEditor* editor);
    void PainterInitializationFinished();
    void SetFinalFrameSink(FinalFrameSink sink) { mFinalFrameSink = std::move(sink); }
    KeyframeFieldEditor* GetFieldEditor() const { return mpEditor; }
    void UpdateTooltips();
    void SetLooping(bool looping);
    void UpdateFps();
    void CopyKeyframes();
    void PasteKeyframes();

    TimelineWidget* GetTimelineWidget() const { return mpTimeline; }
    float GetMeanFrameTime() const { return mMeanFrameTime; }
    // The frame the user was at before a preview or a final render moves through the frames: it is
    // shown again when they end (a preview's end does it; a final render's owner calls ReturnToUserFrame
    // once the range it widened is back).
    void KeepUserFrame();
    void ReturnToUserFrame();

signals:
    void RenderModeChanged(bool on);
    // A preview's progress and end, for the status line (timeout in ms, 0: until the next text).
    void StatusMessage(const QString& text, int timeout);
    void FinalRenderFinished();
    void OpenSceneSettings();

public slots:
    void OnCoronaRepaintFinished(bool complete, bool, bool);
    void OnCoronaRepaintStarted();
    void OnFrameChanged(int frame);
    void StartRender(bool render);
    void AddKeyframe();
    void RemoveKeyframes();
    void TogglePlay();
    void StopPlayback();
    void on_buttonAddKeyframe_pressed() { AddKeyframe(); }
    void on_buttonPrev_pressed() { StepFrame(-1); }
    void on_buttonNext_pressed() { StepFrame(1); }
    void on_buttonPrevKf_pressed() { JumpKeyframe(false); }
    void on_buttonNextKf_pressed() { JumpKeyframe(true); }
    void on_buttonPlay_toggled(bool checked);
    void on_buttonRemoveKeyframe_pressed() { RemoveKeyframes(); }
    void on_buttonAutoKeyFrame_toggled(bool on);
    void on_buttonAllFields_toggled(bool on);
    void on_buttonStartPos_pressed();
    void on_buttonEndPos_pressed();

private:
    void StepFrame(int direction);
    void JumpKeyframe(bool next);
    void GoToFrame(int frame);
    void SetControlsDisabled(bool disabled);
    void NextRenderFrame();
    bool StoreRenderedFrame(int iterations);
    void TakeFrameTimeSample();
    void TellPreviewProgress();

    std::unique_ptr<Ui_TimelineDock> ui;
    TimelineWidget* mpTimeline = nullptr;
    QPushButton* mpStartPos = nullptr;
    QPushButton* mpPrevKf = nullptr;
    QPushButton* mpPrev = nullptr;
    QPushButton* mpPlay = nullptr;
    QPushButton* mpNext = nullptr;
    QPushButton* mpNextKf = nullptr;
    QPushButton* mpEndPos = nullptr;
    QPushButton* mpAddKeyframe = nullptr;
    QPushButton* mpRemoveKeyframe = nullptr;
    QPushButton* mpAutoKeyFrame = nullptr;
    QPushButton* mpAllFields = nullptr;
    QPushButton* mpOpenSettings = nullptr;

    PainterQtInterface* mpPainter = nullptr;
    KeyframeFieldEditor* mpEditor = nullptr;
    bool mPainterInitialized = false;
    bool mPaused = true;
    FinalFrameSink mFinalFrameSink;

    QElapsedTimer mFrameClock;
    float mFrameTimeSum = 0.0f;
    float mMeanFrameTime = 0.0f;
    unsigned mSampleCount = 0;
    unsigned mWindowSize = 5;
    std::deque<float> mRecentFrameTimes;
    // A preview's frames to render when it started (the range's frames not cached yet), and those done.
    int mPreviewToDo = 0;
    int mPreviewDone = 0;
    // KeepUserFrame's frame until ReturnToUserFrame; -1 without one.
    int mUserFrame = -1;
};
