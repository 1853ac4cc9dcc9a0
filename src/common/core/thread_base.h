#pragma once

#include "core/named_mutex.h"

#include <QThread>
#include <QTimer>

// A worker thread that is stopped, paused and restarted around changes, with a single-shot
// processing timer that pauses and restarts it a second after the last request.
class ThreadBase : public QThread {
    Q_OBJECT
public:
    explicit ThreadBase(QObject* parent = nullptr);
    ~ThreadBase() override;

    // Asks the thread to stop and waits until it has.
    void WaitForStop();
    // resume false: one more pause, and waits for the thread to stop; true: one pause less.
    void PauseOrResume(bool resume);
    // One pause less; starts the thread when no pause is left.
    virtual void Restart();
    virtual bool IsActive() { return true; }
    void StartIfNotPaused();
    // For the thread's loop: whether to stop now. Clears the request.
    bool TakeStopRequest();

    bool IsProcessingPending();
    int GetPauseCount();
    void RestartProcessingTimer();
    void StopAndRestartProcessingTimer();

signals:
    void Started();
    void Finished();
    void Progress(int, int);

public slots:
    void OnProcessingTimeout();
    void RestartProcessingTimer_impl();

protected:
    NamedMutex mutex;
    bool start_flag = false;
    bool stop_requested = false;
    int pause_count = 0;
    QTimer processing_timer;
    bool processing_pending = false;

private:
    // Under the lock.
    void StartLocked();
};
