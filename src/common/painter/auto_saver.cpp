/*
 * Writes a recovery copy of the artwork with a small JSON note beside it, and reads the note back.
 * Saves go through SaveStep in the painter's thread: Save posts it, while SaveAndWait posts it and
 * waits, or calls it directly when already there. The count of finished saves and two atomic
 * removal requests let EndRun decide whether the files go.
 */
#include "painter/auto_saver.h"

#include "core/platform_paths.h"
#include "core/user_messages.h"
#include "files/file_format_aquarelle.h"
#include "painter/painter_main_loop_lock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

AutoSaver& AutoSaver::Instance()
{
    static AutoSaver saver;
    return saver;
}

AutoSaver::AutoSaver()
{
    ResetWriter();
}

void AutoSaver::ResetWriter()
{
    // The painter is loaded when the writer runs, so one set after construction is used.
    mWriter = [this](const QString& path) {
        FileFormatAquarelle writer(mPainter.load());
        writer.Save(path, ScratchImagePair::Instance().GetOuterImage());
    };
}

void AutoSaver::SetWriter(ArtworkWriter writer)
{
    mWriter = std::move(writer);
}

QString AutoSaver::GetFolderPath() const
{
    return user_data_path() + "/AutoSave";
}

QString AutoSaver::GetFilePath() const
{
    return GetFolderPath() + "/AutoSave." + FileFormatAquarelle::GetExtension();
}

QString AutoSaver::GetNotePath() const
{
    return GetFolderPath() + "/AutoSave.json";
}

bool AutoSaver::Exists() const
{
    return QFile::exists(GetFilePath());
}

void AutoSaver::SetArtworkFile(const QString& path)
{
    std::lock_guard<std::mutex> lock(mFileMutex);
    mArtworkFile = path;
}

namespace {

// WriteNote stores these words and ReadNote matches them, so changing one makes existing notes
// read as UNKNOWN.
const char* occasion_key(AutoSaver::Occasion occasion)
{
    switch (occasion) {
    case AutoSaver::Occasion::RESIZE:
        return "resize";
    case AutoSaver::Occasion::UNEXPECTED_END:
        return "unexpected end";
    case AutoSaver::Occasion::UNKNOWN:
        break;
    }
    return "";
}

} // namespace

void AutoSaver::WriteNote(Occasion occasion) const
{
    QJsonObject note;
    {
        // Held only to copy the name, which another thread may be setting; the file work runs
        // unlocked.
        std::lock_guard<std::mutex> lock(mFileMutex);
        note["file"] = mArtworkFile;
    }
    note["occasion"] = QString::fromLatin1(occasion_key(occasion));
    note["written"] = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    // The note only tells; a copy whose note cannot be written is still the copy.
    QSaveFile file(GetNotePath());
    if (file.open(QIODevice::WriteOnly))
        file.write(QJsonDocument(note).toJson(QJsonDocument::Compact));
    // Also fails when the open failed. The old note then goes, since it would describe an earlier
    // copy.
    if (!file.commit())
        QFile::remove(GetNotePath());
}

AutoSaver::Note AutoSaver::ReadNote() const
{
    Note note;
    note.written = QFileInfo(GetFilePath()).lastModified();
    // SaveStep writes the note after the copy; two seconds of slack absorb coarse file times. For
    // a copy of 12:00:10, a note of 12:00:08 counts and one of 12:00:07 does not.
    QFile file(GetNotePath());
    // A note older than the copy belongs to an earlier one.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 65536 ||
        QFileInfo(GetNotePath()).lastModified() < note.written.addSecs(-2))
        return note;
    // Malformed JSON yields an empty object, which leaves the occasion UNKNOWN and the time that
    // of the copy's file.
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    note.file = object.value("file").toString();
    const QString occasion = object.value("occasion").toString();
    if (occasion == QLatin1String(occasion_key(Occasion::RESIZE)))
        note.occasion = Occasion::RESIZE;
    else if (occasion == QLatin1String(occasion_key(Occasion::UNEXPECTED_END)))
        note.occasion = Occasion::UNEXPECTED_END;
    const QDateTime written = QDateTime::fromString(object.value("written").toString(), Qt::ISODate);
    if (written.isValid())
        note.written = written;
    return note;
}

bool AutoSaver::SaveStep(Occasion occasion)
{
    Painter* painter = mPainter.load();
    if (!painter || !painter->IsArtworkInitialized())
        return false;
    try {
        if (!QDir().mkpath(GetFolderPath()))
            throw std::runtime_error(
                QCoreApplication::translate("AutoSaver", "Unable to create the folder '%1'.")
                    .arg(GetFolderPath())
                    .toStdString());
        painter->SetArtworkWriter(mWriter);
        painter->SaveArtworkSafely(GetFilePath());
        WriteNote(occasion);
        // Reached only when nothing above threw, so EndRun can take a higher count as a copy
        // written.
        ++mSaves;
        emit painter->AutoSaveFinished(true);
        return true;
    } catch (const std::exception& e) {
        show_error(QCoreApplication::translate("AutoSaver", "Autosave failed: %1").arg(exception_message(e)));
        emit painter->AutoSaveFinished(false);
        return false;
    }
}

void AutoSaver::Save(Occasion occasion)
{
    Painter* painter = mPainter.load();
    if (!painter)
        return;
    painter->ExecuteInPainterThread([this, occasion] { SaveStep(occasion); }, "");
}

bool AutoSaver::SaveAndWait(int timeoutMs, Occasion occasion)
{
    Painter* painter = mPainter.load();
    if (!painter)
        return false;
    // Waiting here for a posted step would block the very thread that has to run it.
    if (QThread::currentThread() == painter->GetThread())
        return SaveStep(occasion);
    struct Outcome {
        std::mutex m;
        std::condition_variable c;
        bool done = false;
        bool ok = false;
    };
    // Shared with the posted step, which may still run after the wait has timed out and this call
    // has returned.
    auto outcome = std::make_shared<Outcome>();
    painter->ExecuteInPainterThread(
        [this, outcome, occasion] {
            // Saved before locking, so a long save cannot hold the waiter past its timeout.
            const bool ok = SaveStep(occasion);
            std::lock_guard<std::mutex> lock(outcome->m);
            outcome->ok = ok;
            outcome->done = true;
            outcome->c.notify_all();
        },
        "");
    std::unique_lock<std::mutex> lock(outcome->m);
    // The predicate also covers a step finished before the wait begins, and spurious wakeups.
    outcome->c.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return outcome->done; });
    return outcome->done && outcome->ok;
}

bool AutoSaver::RescueSave(int timeoutMs)
{
    // Both requests are withdrawn before the save, so EndRun keeps the copy even if the wait times
    // out.
    mRemoveAtExit.store(false);
    mRemoveIfSavedAfter.store(-1);
    return SaveAndWait(timeoutMs, Occasion::UNEXPECTED_END);
}

void AutoSaver::EndRun()
{
    // Reads and clears the request; -1 means none. With 3 stored, a count of 3 keeps the copy and
    // 4 removes it.
    const int savedAfter = mRemoveIfSavedAfter.exchange(-1);
    const bool writtenOver = savedAfter >= 0 && mSaves.load() > savedAfter;
    if (mRemoveAtExit.exchange(false) || writtenOver)
        RemoveFiles();
}

void AutoSaver::RemoveFiles()
{
    QFile::remove(GetFilePath());
    QFile::remove(GetNotePath());
    // Removes only empty folders, going on to emptied parents; other files here keep the folder.
    QDir().rmpath(GetFolderPath());
}
