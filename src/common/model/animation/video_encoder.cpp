/*
 * Finds the encoder program, runs its passes in turn as child processes and follows their progress
 * from standard error. Start launches a pass, OnOutput feeds the parser, and OnFinished either
 * launches the next pass or puts the result in place. The outcomes meet in End, which stops what
 * still runs, deletes the partial file unless the job is done and only then emits Finished. The
 * one-frame test drives the same class through a local event loop.
 */
#include "model/animation/video_encoder.h"

#include "core/settings.h"
#include "model/animation/animation_frame_folder.h"
#include "model/animation/final_render_settings.h"
#include "model/animation/video_frame_png.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

namespace {

} // namespace

QString video_encoder_program()
{
    Settings settings;
    settings.beginGroup("final_render");
    const QString configured = settings.value("ffmpeg", "ffmpeg").toString();
    settings.endGroup();
    // A setting stored as empty gives no program, which Start then reports as a failed job.
    if (configured.isEmpty())
        return QString();
    // A slash marks a path rather than a name. Relative paths are refused, since their meaning
    // would change with the current folder.
    if (configured.contains(QLatin1Char('/'))) {
        const QFileInfo info(configured);
        return info.isAbsolute() && info.isFile() && info.isExecutable() ? info.absoluteFilePath()
                                                                         : QString();
    }
    return QStandardPaths::findExecutable(configured);
}

int EncoderProgressParser::Feed(const QByteArray& chunk)
{
    // With "frame=  12" kept from one chunk and "3 fps=9" plus "\r" in the next, the joined record
    // gives 123 rather than 12.
    mTail += chunk;
    int start = 0;
    for (int i = 0; i < mTail.size(); ++i) {
        if (mTail.at(i) == '\r' || mTail.at(i) == '\n') {
            Parse(mTail.mid(start, i - start));
            start = i + 1;
        }
    }
    // What follows the last terminator stays for the next call; without one, start is 0 and the
    // whole tail stays.
    mTail.remove(0, start);
    return mLast;
}

int EncoderProgressParser::Finish()
{
    Parse(mTail);
    mTail.clear();
    return mLast;
}

void EncoderProgressParser::Parse(const QByteArray& record)
{
    static const QRegularExpression frame(QStringLiteral("frame=\\s*(\\d+)"));
    QRegularExpressionMatchIterator it = frame.globalMatch(QString::fromUtf8(record));
    while (it.hasNext()) {
        bool ok = false;
        const int n = it.next().captured(1).toInt(&ok);
        // A number too large for int fails the conversion and leaves the previous count standing.
        if (ok)
            mLast = n;
    }
}

VideoEncoder::VideoEncoder(QObject* parent) : QObject(parent)
{
    // Lets the enum travel as a signal argument through queued connections, which need the type by
    // name.
    qRegisterMetaType<VideoEncoder::Result>("VideoEncoder::Result");
    mTimeLimit.setSingleShot(true);
    connect(&mTimeLimit, &QTimer::timeout, this, &VideoEncoder::OnTimeLimit);
}

VideoEncoder::~VideoEncoder()
{
    // Finished is not emitted on destruction; the unfinished file is still removed.
    if (mRunning) {
        Stop();
        QFile::remove(mJob.partialOutput);
    }
}

void VideoEncoder::Start(const Job& job)
{
    if (mRunning)
        Stop();
    mJob = job;
    mLog.clear();
    mPass = 0;
    mRunning = true;
    if (mJob.program.isEmpty() || mJob.passes.isEmpty()) {
        // Reported from the event loop, as a failed start of a real program would be.
        QTimer::singleShot(0, this, [this]() {
            // A Cancel that came before the event loop got here has already reported, so this must
            // not report again.
            if (mRunning)
                End(FAILED, QCoreApplication::translate("TimelineDock", "Failed to run FFmpeg"));
        });
        return;
    }
    StartPass();
}

void VideoEncoder::StartPass()
{
    // Each pass counts from -1 again. A count left from the pass before would let a pass that
    // reported nothing meet the frame check.
    mParser = EncoderProgressParser();
    mpProcess = std::make_unique<QProcess>();
    mpProcess->setProgram(mJob.program);
    mpProcess->setArguments(mJob.passes.at(mPass));
    mpProcess->setWorkingDirectory(mJob.workFolder);
    // Reading the null device gives end of file at once, so the encoder can't wait for an answer.
    // Its standard output is dropped, as progress is read from standard error.
    mpProcess->setStandardInputFile(QProcess::nullDevice());
    mpProcess->setStandardOutputFile(QProcess::nullDevice());
    connect(mpProcess.get(), &QProcess::readyReadStandardError, this, &VideoEncoder::OnOutput);
    connect(mpProcess.get(), &QProcess::errorOccurred, this, &VideoEncoder::OnError);
    connect(mpProcess.get(), qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
            &VideoEncoder::OnFinished);
    // The limit applies to each pass by itself, because the timer is started anew here.
    if (mJob.passTimeLimitMs > 0)
        mTimeLimit.start(mJob.passTimeLimitMs);
    // A failed start may be reported from inside this call, and End then moves mpProcess away, so
    // nothing after it may use the process.
    mpProcess->start(QIODevice::ReadOnly);
}

void VideoEncoder::OnOutput()
{
    if (!mpProcess)
        return;
    const QByteArray chunk = mpProcess->readAllStandardError();
    mLog += QString::fromUtf8(chunk);
    const int before = mParser.LastFrame();
    const int frames = mParser.Feed(chunk);
    // Several records in one chunk give a single signal with the newest count, and a repeated
    // count gives none.
    if (frames != before)
        emit Progress(frames, CurrentPass());
}

void VideoEncoder::OnError(QProcess::ProcessError error)
{
    // A crash or a kill is judged by the finished report; only a failed start has none.
    if (error == QProcess::FailedToStart && mRunning)
        End(FAILED, QCoreApplication::translate("TimelineDock", "Failed to run FFmpeg"));
}

void VideoEncoder::OnFinished(int exitCode, QProcess::ExitStatus status)
{
    if (!mRunning || !mpProcess)
        return;
    mTimeLimit.stop();
    mLog += QString::fromUtf8(mpProcess->readAllStandardError());
    // The last record may have no terminator, so it is parsed before the count is judged.
    const int frames = mParser.Finish();
    // Exit code 0 is not enough: with frameCount 48, a last report of 47 fails. With no record at
    // all the count is -1, which fails even for a frameCount of 0.
    if (status != QProcess::NormalExit || exitCode != 0 || frames < mJob.frameCount) {
        End(FAILED, QCoreApplication::translate("TimelineDock", "Encoding failed"));
        return;
    }
    if (mPass + 1 < mJob.passes.size()) {
        ++mPass;
        // This slot runs inside a signal of mpProcess, so that process is parked rather than
        // deleted. The assignment destroys the one parked earlier.
        mpDone = std::move(mpProcess);
        StartPass();
        return;
    }
    // rename works only within one file system, so both paths must lie on the same one; otherwise
    // the job fails and End deletes the partial file.
    if (!mJob.finalOutput.isEmpty() && mJob.finalOutput != mJob.partialOutput) {
        // rename() replaces an existing file in one step: the old video stays until the new one is there.
        if (std::rename(QFile::encodeName(mJob.partialOutput).constData(),
                        QFile::encodeName(mJob.finalOutput).constData()) != 0) {
            End(FAILED,
                QCoreApplication::translate("TimelineDock", "Can't save video %1").arg(mJob.finalOutput));
            return;
        }
    }
    End(DONE, QString());
}

void VideoEncoder::OnTimeLimit()
{
    if (!mRunning)
        return;
    Stop();
    mRunning = true;
    End(FAILED,
        QCoreApplication::translate(
            "TimelineDock", "Encoding failed: the encoder took longer than %1 seconds and was stopped.")
            .arg(mJob.passTimeLimitMs / 1000.0, 0, 'g', 3));
}

void VideoEncoder::Cancel()
{
    // A finished job has already emitted its result, so a late Cancel stays silent.
    if (!mRunning)
        return;
    Stop();
    mRunning = true;
    End(CANCELLED, QString());
}

void VideoEncoder::Stop()
{
    mTimeLimit.stop();
    mRunning = false;
    if (!mpProcess)
        return;
    // No report of this process may arrive after it was given up.
    mpProcess->disconnect(this);
    if (mpProcess->state() != QProcess::NotRunning) {
        mpProcess->kill();
        // The wait gives the killed encoder up to two seconds to exit before a caller deletes the
        // file it was writing.
        mpProcess->waitForFinished(2000);
    }
    // A second Stop returns before this line because mpProcess is null, so the parked process
    // survives the call from End.
    mpDone = std::move(mpProcess);
}

void VideoEncoder::End(Result result, const QString& message)
{
    // Stopping comes before the signal, so that a receiver sees IsRunning() false and may start
    // the next job from its slot.
    Stop();
    if (result != DONE)
        QFile::remove(mJob.partialOutput);
    emit Finished(result, message, result == FAILED ? mLog : QString());
}

QString run_test_encode(const FinalRenderSettings& settings, const QImage& frame, int time_limit_ms,
                        QString* details)
{
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/tavrine-test-encode-XXXXXX"));
    if (!dir.isValid())
        return QCoreApplication::translate("TimelineDock", "No folder for the test could be made.");
    const QString name = QStringLiteral("test");
    FinalRenderSettings one = settings;
    // Narrows the range to a single frame, matching the one image written below and the frameCount
    // of 1.
    one.lastFrame = one.firstFrame;
    // The frame is written as the render's frames are, which also keeps the click short at 4K.
    const QString framePath = dir.filePath(AnimationFrameFolder::FrameFileName(name, one.firstFrame));
    const QByteArray png = encode_video_frame_png(VideoFramePngRows(frame));
    QFile file(framePath);
    // The file is buffered, so a full disk may show only at flush, which is therefore checked as
    // well as write.
    if (png.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.flush())
        return QCoreApplication::translate("TimelineDock", "Can't save image '%1'").arg(framePath);
    file.close();
    VideoEncoder::Job job;
    job.program = video_encoder_program();
    job.workFolder = dir.path();
    // finalOutput stays empty, so nothing is renamed and the result goes away with the temporary
    // folder.
    job.partialOutput = dir.filePath(QStringLiteral("test.") + settings.format);
    job.passes =
        build_encoder_passes(one, frame.width(), frame.height(), 1,
                             EncoderFiles{dir.path(), name, job.partialOutput, QProcess::nullDevice()});
    job.frameCount = 1;
    job.passTimeLimitMs = time_limit_ms;
    VideoEncoder encoder;
    QEventLoop loop;
    QString message;
    QObject::connect(&encoder, &VideoEncoder::Finished, &loop,
                     [&](VideoEncoder::Result, const QString& text, const QString& log) {
                         message = text;
                         // On success this overwrites the caller's text with an empty one, since
                         // End passes the log only for a failure.
                         if (details)
                             *details = log;
                         loop.quit();
                     });
    encoder.Start(job);
    // If the job already ended inside Start, quit() came before exec() and would have no effect,
    // and the loop would then wait forever.
    if (encoder.IsRunning())
        loop.exec();
    return message;
}
