#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTimer>

#include <memory>

struct FinalRenderSettings;

// The encoder program: the setting "final_render"/"ffmpeg" (default "ffmpeg") as a full path when it
// names an executable file, else looked up on the program search path; empty when there is none.
QString video_encoder_program();

// Reads the encoder's progress records ("frame=  123 fps=..." or "frame=10001 fps=...") from its standard
// error as it arrives in chunks: a record cut between two chunks is kept until its end arrives, records end
// at "\r" or "\n", and of several records in one chunk the last counts.
class EncoderProgressParser {
public:
    // The frames reported so far (-1 before the first record).
    int Feed(const QByteArray& chunk);
    // Takes the unfinished last record as finished (the stream has ended).
    int Finish();
    int LastFrame() const { return mLast; }

private:
    void Parse(const QByteArray& record);
    QByteArray mTail;
    int mLast = -1;
};

// Runs the encoder's passes one after the other as a program with its argument lists (no shell, nothing
// split from text), with closed standard input, in a private working folder. The last pass writes a
// private file; only when every pass exited normally with code 0 and reported every frame is that file
// renamed over the wanted output, so an earlier video of that name stays until the new one is complete.
// A failure, the time limit or Cancel kill the encoder and delete the private file. GUI thread.
class VideoEncoder : public QObject {
    Q_OBJECT
public:
    enum Result { DONE, FAILED, CANCELLED };

    struct Job {
        QString program;
        QList<QStringList> passes;
        QString workFolder;
        QString partialOutput; // what the last pass writes
        QString finalOutput;   // empty: the partial output is the result and stays where it is
        int frameCount = 0;
        int passTimeLimitMs = 0; // 0: no limit
    };

    explicit VideoEncoder(QObject* parent = nullptr);
    ~VideoEncoder() override;

    // Starts pass 1. A missing program reports FAILED with "Failed to run FFmpeg" (from the event loop).
    void Start(const Job& job);
    // Kills a running encoder, deletes the private output and reports CANCELLED.
    void Cancel();
    bool IsRunning() const { return mRunning; }
    // Everything the encoder wrote to its standard error in this job.
    const QString& Log() const { return mLog; }
    int CurrentPass() const { return mPass + 1; }

signals:
    void Progress(int frames, int pass);
    // message: a finished user text (empty when done); details: the encoder's log for a failure.
    void Finished(VideoEncoder::Result result, const QString& message, const QString& details);

private:
    void StartPass();
    void OnOutput();
    void OnError(QProcess::ProcessError error);
    void OnFinished(int exitCode, QProcess::ExitStatus status);
    void OnTimeLimit();
    void Stop();
    void End(Result result, const QString& message);

    Job mJob;
    std::unique_ptr<QProcess> mpProcess;
    // The process of the last pass given up; kept until the next one, since it may still be delivering
    // the signal that ended it.
    std::unique_ptr<QProcess> mpDone;
    EncoderProgressParser mParser;
    QTimer mTimeLimit;
    QString mLog;
    int mPass = 0;
    bool mRunning = false;
};

Q_DECLARE_METATYPE(VideoEncoder::Result)

// The one-frame test of a video setting before a render: the image is saved as the first frame in a
// private temporary folder and encoded there, with the same passes as the render, into a private file
// of the same container; nothing outside that folder is touched. Waits in a local event loop, at most
// time_limit_ms per pass. An empty text when it encoded, else the user text (details get the log).
QString run_test_encode(const FinalRenderSettings& settings, const QImage& frame, int time_limit_ms,
                        QString* details = nullptr);
