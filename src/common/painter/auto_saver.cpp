#include "painter/auto_saver.h"

#include "core/platform_paths.h"
#include "core/user_messages.h"
#include "files/file_format_aquarelle.h"
#include "painter/painter_main_loop_lock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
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

bool AutoSaver::Exists() const
{
    return QFile::exists(GetFilePath());
}

bool AutoSaver::SaveStep()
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
        ++mSaves;
        emit painter->AutoSaveFinished(true);
        return true;
    } catch (const std::exception& e) {
        show_error(QCoreApplication::translate("AutoSaver", "Autosave failed: %1").arg(exception_message(e)));
        emit painter->AutoSaveFinished(false);
        return false;
    }
}

void AutoSaver::Save()
{
    Painter* painter = mPainter.load();
    if (!painter)
        return;
    painter->ExecuteInPainterThread([this] { SaveStep(); }, "");
}

bool AutoSaver::SaveAndWait(int timeoutMs)
{
    Painter* painter = mPainter.load();
    if (!painter)
        return false;
    if (QThread::currentThread() == painter->GetThread())
        return SaveStep();
    struct Outcome {
        std::mutex m;
        std::condition_variable c;
        bool done = false;
        bool ok = false;
    };
    auto outcome = std::make_shared<Outcome>();
    painter->ExecuteInPainterThread(
        [this, outcome] {
            const bool ok = SaveStep();
            std::lock_guard<std::mutex> lock(outcome->m);
            outcome->ok = ok;
            outcome->done = true;
            outcome->c.notify_all();
        },
        "");
    std::unique_lock<std::mutex> lock(outcome->m);
    outcome->c.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return outcome->done; });
    return outcome->done && outcome->ok;
}

bool AutoSaver::RescueSave(int timeoutMs)
{
    mRemoveAtExit.store(false);
    mRemoveIfSavedAfter.store(-1);
    return SaveAndWait(timeoutMs);
}

void AutoSaver::EndRun()
{
    const int savedAfter = mRemoveIfSavedAfter.exchange(-1);
    const bool writtenOver = savedAfter >= 0 && mSaves.load() > savedAfter;
    if (mRemoveAtExit.exchange(false) || writtenOver)
        RemoveFiles();
}

void AutoSaver::RemoveFiles()
{
    QFile::remove(GetFilePath());
    QDir().rmpath(GetFolderPath());
}
