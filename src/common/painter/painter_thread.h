#pragma once

#include "core/named_mutex.h"

#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <functional>

class CanvasWidgetInterface;
class Painter;
class PainterAquarelle;

// The painter's own thread: it creates the painter inside itself, so that the painter and everything it
// creates live there, runs the event loop that delivers the main-loop ticks and posted work, and
// deletes the painter in the same thread when the loop ends.
class PainterThread : public QThread {
    Q_OBJECT

public:
    explicit PainterThread(QObject* parent = nullptr);
    ~PainterThread() override;

    // Starts the thread and returns once the painter exists and the event loop is about to run.
    void StartAndWait();
    // The painter; null before the thread ran (and after it ended).
    PainterAquarelle* GetPainter() const { return mPainter.load(); }
    // Pauses the painter's main loop for good, then ends the event loop.
    void Exit(int code);
    // Exit and wait for the thread; the painter is deleted in its thread before this returns.
    void Stop();
    // QThread::wait, which also tells ThreadSanitizer that everything the thread did happened before.
    bool WaitForEnd(unsigned long ms);
    // Serves a GUI park the painter asks for while the GUI thread waits for this thread to end. Safe
    // while the thread deletes the painter: the painter is then simply gone.
    void ParkGuiThread();

protected:
    void run() override;

private:
    void CreatePainter();

    std::atomic<PainterAquarelle*> mPainter{nullptr};
    QWaitCondition mStarted;
    NamedMutex mMutex{"PainterThread_mutex", QMutex::NonRecursive};
    // Held while another thread uses the painter, and while this thread takes it away.
    NamedMutex mPainterMutex{"PainterThread_painter_mutex", QMutex::NonRecursive};
    bool mRunning = false;
};

// The worker thread that composes the canvas view. Its slot Update, driven by the canvas widget's 33 ms
// timer, posts one composition at a time: ticks that arrive while one is pending are skipped.
class ViewportThread : public QThread {
    Q_OBJECT

public:
    ViewportThread(QObject* parent, Painter* painter, CanvasWidgetInterface* widget);
    ~ViewportThread() override;

    void StartAndWait();
    // The composition; by default the painter's viewport renders the canvas into the view image.
    void SetCompose(std::function<void()> compose) { mCompose = std::move(compose); }
    int GetCompositionCount() const { return mCompositions.load(); }

public slots:
    void Update();

protected:
    void run() override;

private:
    Painter* mPainter;
    CanvasWidgetInterface* mWidget;
    std::function<void()> mCompose;
    std::atomic<bool> mPending{false};
    std::atomic<int> mCompositions{0};
    QWaitCondition mStarted;
    NamedMutex mMutex{"PainterThread_mutex", QMutex::NonRecursive};
    bool mRunning = false;
};
