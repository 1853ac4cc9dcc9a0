#include "qt/panels/final_render_run.h"

#include "core/application_info.h"
#include "core/dbg.h"
#include "core/user_messages.h"
#include "model/animation/animation_frame_folder.h"
#include "model/animation/animation_manager.h"
#include "model/animation/final_render_frame_writer.h"
#include "qt/dialogs/dialog_rendering.h"
#include "qt/panels/timeline_dock.h"
#include "qt/widgets/dpi_manager.h"

#include <QCoreApplication>
#include <QDir>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <algorithm>

namespace {

void show_encoding_failure(const QString& text, const QString& details)
{
    QMessageBox box(QMessageBox::Critical, detail::ApplicationInfo::Instance().GetApplicationName(), text,
                    QMessageBox::NoButton, nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    if (!details.isEmpty()) {
        box.setDetailedText(details);
        // The encoder's log is long lines: a box as narrow as "Encoding failed" would wrap each of them.
        if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
            grid->addItem(new QSpacerItem(DpiManager::ScaleFrom(400, 96), 0, QSizePolicy::Minimum,
                                          QSizePolicy::Expanding),
                          grid->rowCount(), 0, 1, grid->columnCount());
    }
    box.exec();
}

QString progress_text(int written, int total, int frame)
{
    return TimelineDock::tr("%1/%2 (frame #%3)")
        .arg(QString::number(written), QString::number(total), QString::number(frame));
}

} // namespace

FinalRenderRun::FinalRenderRun(TimelineDock* dock, DialogRendering* dialog, QObject* parent)
    : QObject(parent), mpDock(dock), mpDialog(dialog), mFailurePresenter(show_encoding_failure)
{
    if (!mpDialog)
        return;
    connect(mpDialog, &DialogRendering::Canceled, this, &FinalRenderRun::Cancel);
    // Minimising the progress window puts the whole program aside; restoring it leaves the window be.
    mpDialog->setWindowFlags(mpDialog->windowFlags() | Qt::WindowMinimizeButtonHint);
    connect(mpDialog, &DialogRendering::WindowStateChanged, this, [this]() {
        QWidget* owner = mpDialog ? mpDialog->parentWidget() : nullptr;
        QWidget* window = owner ? owner->window() : nullptr;
        if (window && mpDialog->windowState() != Qt::WindowNoState)
            window->setWindowState(window->windowState() | Qt::WindowMinimized);
    });
    // The time left: the mean time of the frames rendered so far for each frame still to come.
    mpDialog->mEstimateProvider = [this]() -> float {
        if (!mpDock || !mRunning || mEncoding)
            return 0.0f;
        const AnimationManager& store = AnimationManager::Instance();
        const int left = std::max(0, store.max - store.currentFrame);
        return mpDock->GetMeanFrameTime() * float(left);
    };
}

FinalRenderRun::~FinalRenderRun()
{
    if (mpDialog)
        mpDialog->mEstimateProvider = {};
    if (mRunning) {
        mCancelled = true;
        disconnect(mFramesDone);
        if (mpEncoder) {
            mpEncoder->disconnect(this);
            mpEncoder->Cancel();
        }
        // The window is going: no message box in its teardown, the log says where frames stayed.
        RemoveVideoFrames(false);
        AnimationManager::Instance().finalRender = false;
        if (mpDock)
            mpDock->SetFinalFrameSink({});
    }
    delete mpEncoder;
}

bool FinalRenderRun::Start(const FinalRenderSettings& record)
{
    if (mRunning)
        return false;
    AnimationManager& store = AnimationManager::Instance();
    FinalRenderSettings settings = record;
    settings.firstFrame = store.min;
    settings.lastFrame = store.max;
    const QString problem = final_render_problem(settings);
    if (!problem.isEmpty()) {
        show_error(problem);
        return false;
    }
    if (!QDir().mkpath(settings.path)) {
        // The render dialog's words for the same failure.
        show_error(
            QCoreApplication::translate("DialogFinalRender", "Cannot create folder '%1'").arg(settings.path));
        return false;
    }
    mpWriter = std::make_unique<FinalRenderFrameWriter>(settings);
    mRunning = true;
    mCancelled = false;
    mEncoding = false;
    FinalRenderFrameWriter* writer = mpWriter.get();
    const int first = settings.firstFrame;
    const int last = settings.lastFrame;
    mpDock->SetFinalFrameSink([this, writer, first, last](const QImage& image, int frame) {
        AnimationManager& s = AnimationManager::Instance();
        if (!writer->Store(image, frame, s.GetFirstKeyframeFrame(0), s.GetLastKeyframeFrame())) {
            show_error(writer->Error());
            return false;
        }
        // The label names the frame that renders now, the bar stands at the one just done; the files are
        // written behind, on the writer's threads.
        if (mpDialog) {
            const int next = std::min(frame + 1, last);
            mpDialog->SetText(progress_text(next - first + 1, last - first + 1, next));
            mpDialog->SetProgress(frame);
        }
        return true;
    });
    mFramesDone = connect(mpDock, &TimelineDock::FinalRenderFinished, this, &FinalRenderRun::OnFramesDone);
    if (mpDialog) {
        mpDialog->SetRange(settings.firstFrame, settings.lastFrame);
        mpDialog->SetText(
            progress_text(1, settings.lastFrame - settings.firstFrame + 1, settings.firstFrame));
        mpDialog->setWindowModality(Qt::ApplicationModal);
        mpDialog->show();
        mpDialog->StartClocks();
    }
    store.finalRender = true;
    store.SetCurrentFrame(settings.firstFrame);
    mpDock->StartRender(true);
    // The render starts at the first key when that stands after the range's start: the label names the
    // frame that renders.
    if (mRunning && mpDialog && store.renderMode)
        mpDialog->SetText(
            progress_text(store.currentFrame - first + 1, last - first + 1, store.currentFrame));
    return true;
}

void FinalRenderRun::Cancel()
{
    if (!mRunning)
        return;
    mCancelled = true;
    if (mEncoding && mpEncoder)
        mpEncoder->Cancel(); // reports back through OnEncoderFinished
    else
        mpDock->StartRender(false); // reports back through OnFramesDone
    if (mRunning)
        End(false);
}

void FinalRenderRun::OnFramesDone()
{
    disconnect(mFramesDone);
    AnimationManager::Instance().finalRender = false;
    mpDock->SetFinalFrameSink({});
    if (mCancelled)
        return End(false);
    // The last frames may still be encoding; a failure found only now has not been told yet.
    const bool told = !mpWriter->Error().isEmpty();
    QString untold;
    if (!mpWriter->Finish() && !told)
        untold = mpWriter->Error();
    if (!mpWriter->IsComplete()) {
        // A failed save has told the user already; otherwise there was nothing to render.
        if (untold.isEmpty() && mpWriter->Error().isEmpty() && mpWriter->WrittenCount() == 0)
            untold = TimelineDock::tr("Nothing was rendered: the artwork has no animated fields or no "
                                      "keyframe in the range.");
        // The progress window closes first: the message is not left with a stopped window behind it.
        End(false);
        if (!untold.isEmpty())
            show_error(untold);
        return;
    }
    if (!untold.isEmpty())
        show_error(untold);
    const FinalRenderSettings& s = mpWriter->Settings();
    if (!s.IsVideo())
        return End(true);

    mpWork = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/tavrine-encode-XXXXXX");
    // The new video is written beside the old one under a private name and renamed over it at the end.
    QTemporaryFile partial(QDir(s.path).filePath(".tavrine-render-XXXXXX.part"));
    partial.setAutoRemove(false);
    if (!mpWork->isValid() || !partial.open()) {
        show_error(TimelineDock::tr("Can't save video %1").arg(final_render_video_path(s)));
        return End(false);
    }
    partial.close();
    partial.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    const int frames = s.lastFrame - s.firstFrame + 1;
    VideoEncoder::Job job;
    job.program = video_encoder_program();
    job.workFolder = mpWork->path();
    job.partialOutput = partial.fileName();
    job.finalOutput = final_render_video_path(s);
    job.frameCount = frames;
    job.passTimeLimitMs = mPassTimeLimitMs >= 0 ? mPassTimeLimitMs : std::max(60000, frames * 10000);
    job.passes = build_encoder_passes(
        s, mpWriter->FrameSize().width(), mpWriter->FrameSize().height(), frames,
        EncoderFiles{mpWriter->VideoFrames()->Path(), s.filename, job.partialOutput, QProcess::nullDevice()});
    delete mpEncoder;
    mpEncoder = new VideoEncoder();
    connect(mpEncoder, &VideoEncoder::Progress, this, [this](int n, int pass) {
        if (!mpDialog)
            return;
        QString text = TimelineDock::tr("Encoding frame #%1").arg(n);
        if (pass > 1)
            text += " " + TimelineDock::tr("pass 2");
        mpDialog->SetText(text);
        mpDialog->SetProgress(mpWriter->Settings().firstFrame + n - 1);
    });
    connect(mpEncoder, &VideoEncoder::Finished, this, &FinalRenderRun::OnEncoderFinished);
    if (mpDialog) {
        mpDialog->SetText(TimelineDock::tr("Encoding frame #%1").arg(s.firstFrame));
        mpDialog->SetProgress(s.firstFrame);
        // The encode is timed on its own: the total counts from here.
        mpDialog->StartClocks();
    }
    mEncoding = true;
    mpEncoder->Start(job);
}

void FinalRenderRun::OnEncoderFinished(VideoEncoder::Result result, const QString& message,
                                       const QString& details)
{
    mEncoding = false;
    if (result == VideoEncoder::FAILED) {
        if (mpDialog)
            mpDialog->close();
        if (message == TimelineDock::tr("Failed to run FFmpeg") || details.isEmpty())
            show_error(message);
        else if (mFailurePresenter)
            mFailurePresenter(message, details);
    }
    End(result == VideoEncoder::DONE);
}

void FinalRenderRun::RemoveVideoFrames(bool tell)
{
    // Frames left behind would fill the temporary location render after render: the user is told where.
    if (!mpWriter || mpWriter->RemoveVideoFrames())
        return;
    const QString text =
        TimelineDock::tr("Can't remove temporary directory %1").arg(mpWriter->VideoFrames()->Path());
    if (tell)
        show_error(text);
    else
        print_warning(text);
}

void FinalRenderRun::End(bool success)
{
    if (!mRunning)
        return;
    mRunning = false;
    disconnect(mFramesDone);
    AnimationManager::Instance().finalRender = false;
    mpDock->SetFinalFrameSink({});
    RemoveVideoFrames();
    mpWork.reset();
    if (mpDialog)
        mpDialog->close();
    emit Finished(success);
}
