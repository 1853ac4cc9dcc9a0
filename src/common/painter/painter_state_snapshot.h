#pragma once

#include <functional>

class PainterInterface;
class PainterQtInterface;
class QThread;

// The painter restrictions in force where work is handed to another thread: whether the handing thread
// blocked undo recording and whether drawing was forbidden. Captured in the handing thread, applied around
// the work in the target thread, so that posted work runs under the restrictions of the moment it was
// handed over. A recording block another thread holds at that moment does not travel.
class PainterStateSnapshot {
public:
    explicit PainterStateSnapshot(PainterInterface* painter);

    // false applies the captured restrictions, true lifts them again; a restriction that was not in force
    // at the capture is left alone.
    void SetEnabled(bool enable);
    void Block() { SetEnabled(false); }
    void Unblock() { SetEnabled(true); }

    PainterInterface* GetPainter() const { return mPainter; }
    int GetDepth() const { return mDepth; }
    bool IsRecordingEnabled() const { return mRecordingEnabled; }
    bool IsDrawingEnabled() const { return mDrawingEnabled; }

private:
    PainterInterface* mPainter;
    int mDepth = 0;
    bool mRecordingEnabled = true;
    bool mDrawingEnabled = true;
};

// Runs the function in the thread like exec_in_thread; when it has to post, the painter's undo-recording
// block and drawing permission of the calling moment travel with it and hold for the call's duration (also
// when the function throws).
void exec_in_thread_keepstate(PainterQtInterface* painter, QThread* thread,
                              const std::function<void()>& function, const char* name);
void exec_in_thread_keepstate(PainterQtInterface* painter, QThread* thread, std::function<void()>&& function,
                              const char* name);
