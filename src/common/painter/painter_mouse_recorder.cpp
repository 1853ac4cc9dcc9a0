// Recording the pointer state once per main-loop iteration, and replaying a recording as input records.

#include "painter/painter.h"

#include "core/array_limits.h"
#include "core/dbg.h"
#include "model/layers/canvas.h"
#include "view/mouse_recorder.h"
#include "view/viewport.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QMutexLocker>
#include <QTimer>

#include <iomanip>

namespace {

const char* const kRecorderFile = "../src/common/painter/painter_mouse_recorder.cpp";

} // namespace

void Painter::RecordMouse(const QString& fileName)
{
    ExecuteInPainterThread([this, fileName] { RecordMouse_Process(fileName); }, "");
}

void Painter::RecordMouse()
{
    RecordMouse(mMouseRecorderFileName);
}

void Painter::ReplayMouse(const QString& fileName)
{
    QueueBeforeMainLoop([this, fileName] { ReplayMouse_Process(fileName); }, true);
}

void Painter::ReplayMouse()
{
    ReplayMouse(mMouseRecorderFileName);
}

bool Painter::IsReplayingMouse() const
{
    return mMouseRecorder->mState == MouseRecorder::State::REPLAYING;
}

bool Painter::IsRecordingMouse() const
{
    return mMouseRecorder->mState == MouseRecorder::State::RECORDING;
}

AffineTransform Painter::CurrentViewTransform() const
{
    return mViewport ? mViewport->GetShownTransform() : AffineTransform();
}

void Painter::RecordMouse_Process(const QString& fileName)
{
    MouseRecorder& r = *mMouseRecorder;
    if (r.mState != MouseRecorder::State::IDLE) {
        r.mState = MouseRecorder::State::IDLE;
        r.Save(fileName.toUtf8().toStdString());
        return;
    }
    r.mViewTransform = CurrentViewTransform();
    r.mCanvasWidth = mCanvas ? mCanvas->GetWidth() : 0;
    r.mCanvasHeight = mCanvas ? mCanvas->GetHeight() : 0;
    r.mState = MouseRecorder::State::RECORDING;
    r.mRecords.clear();
}

void Painter::ReplayMouse_Process(const QString& fileName)
{
    MouseRecorder& r = *mMouseRecorder;
    r.mCanvasWidth = 0;
    r.mCanvasHeight = 0;
    r.Load(fileName.toUtf8().toStdString());
    const bool readable = QFileInfo(fileName).isReadable();
    // The set-up's own rule: a size it would refuse is refused here, with the document untouched.
    const bool sizeOk = canvas_size_usable(float(r.mCanvasWidth), float(r.mCanvasHeight));
    if (!readable || !sizeOk) {
        // A bad recording ends the replay at once, so that "-replay-mouse" still closes the window.
        print_warning(QString("The mouse recording '%1' cannot be replayed: %2")
                          .arg(fileName, readable ? QStringLiteral("its canvas size is not valid")
                                                  : QStringLiteral("it cannot be read")));
        r.mRecords.clear();
    } else if (mCanvas &&
               (r.mCanvasWidth != mCanvas->GetWidth() || r.mCanvasHeight != mCanvas->GetHeight())) {
        // A recording of another size replaces the document: never over unsaved work. A critical_error
        // of the set-up ends the program as any does: the document was already being taken apart.
        if (!mSaved.load()) {
            print_warning(
                QString("The mouse recording '%1' is of another canvas size; it is not replayed over "
                        "the unsaved artwork.")
                    .arg(fileName));
            r.mRecords.clear();
        } else if (!SetupNewArtwork(
                       float(r.mCanvasWidth), float(r.mCanvasHeight), [] {}, false)) {
            // The small canvas of a lack of memory is not the recording's: its positions would miss.
            print_warning(QString("The mouse recording '%1' is not replayed: its canvas could not be made.")
                              .arg(fileName));
            r.mRecords.clear();
        }
    }
    for (Mouse& m : r.mRecords)
        if (int(m.button_pressed) < 0 || int(m.button_pressed) > 3)
            m.button_pressed = Mouse::BUTTON_NONE;
    r.mViewTransform = CurrentViewTransform();
    r.mState = MouseRecorder::State::REPLAYING;
    r.mReplayIndex = 0;
    mMouseReplayTimer.start();
}

void Painter::MainLoopReplayMouse()
{
    MouseRecorder& r = *mMouseRecorder;
    if (r.mState != MouseRecorder::State::REPLAYING)
        return;
    if (r.mReplayIndex >= int(r.mRecords.size())) {
        r.mState = MouseRecorder::State::IDLE;
        const float seconds = float(double(mMouseReplayTimer.nsecsElapsed()) * 1e-9);
        {
            QMutexLocker lock(&dbg_output_mutex());
            const std::string line(50, '-');
            write_dbg_prefix(std::cerr, kRecorderFile, __LINE__) << line << std::endl;
            write_dbg_prefix(std::cerr, kRecorderFile, __LINE__)
                << "MouseRecorder replaying finished (time:" << std::fixed << std::setprecision(6) << seconds
                << ")" << std::endl;
            write_dbg_prefix(std::cerr, kRecorderFile, __LINE__) << line << std::endl;
        }
        emit ReplayMouseFinished();
        if (mUpdateTimer) {
            mUpdateTimer->start();
            mTimerActive.store(true);
        }
        return;
    }
    const Mouse record = r.mRecords[std::size_t(r.mReplayIndex++)];
    mEventsBuffer.Push(EventsBuffer::Event(EventsBuffer::Type::MOVE,
                                           [this, record] { UpdateMouse(record.pos, record.time); }));
    const Mouse::EButton b = record.button_pressed, p = mLastReplayed.button_pressed;
    if (b != p) {
        if (b != Mouse::BUTTON_NONE)
            mEventsBuffer.Push(
                EventsBuffer::Event(EventsBuffer::Type::PRESS, [this, record] { mousePressEvent(record); }));
        if (p != Mouse::BUTTON_NONE)
            // The same handling as a live release: the position becomes the release point and only
            // the left button ends a stroke.
            mEventsBuffer.Push(EventsBuffer::Event(EventsBuffer::Type::RELEASE,
                                                   [this, record, p] { mouseReleaseEvent(record.pos, p); }));
    }
    mLastReplayed = record;
}
