#pragma once

#include "painter/painter.h"

#include <QDateTime>
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>

// The one recovery copy of the artwork: "AutoSave/AutoSave.tav" in the writable data folder. The save
// runs in the painter thread (posted from other threads) and stores the live wet paint first without
// changing the painting; the file is written beside the old copy and replaces it only when complete.
class AutoSaver {
public:
    static AutoSaver& Instance();

    // Why a copy was written, kept beside it so that the next start can say what it brings back.
    enum class Occasion { UNKNOWN, RESIZE, UNEXPECTED_END };
    // What the note beside the copy says: the artwork's file when it had one, why and when the copy was
    // written. A copy without a note (an older program's) has its file's time and no name.
    struct Note {
        QString file;
        Occasion occasion = Occasion::UNKNOWN;
        QDateTime written;
    };

    QString GetFolderPath() const;
    QString GetFilePath() const;
    QString GetNotePath() const;
    bool Exists() const;
    Note ReadNote() const;
    // The file of the artwork a copy is taken of (empty: untitled); any thread.
    void SetArtworkFile(const QString& path);
    // Nothing without a painter. From the painter thread the save runs before returning; from another
    // thread it is posted and the outcome arrives with the painter's AutoSaveFinished(bool). A failure
    // shows "Autosave failed: %1".
    void Save(Occasion occasion = Occasion::UNKNOWN);
    // Saves and waits for the outcome at most timeoutMs (the crash path must not report a save that
    // never ran); true only when the file was written.
    bool SaveAndWait(int timeoutMs, Occasion occasion = Occasion::UNKNOWN);
    // The crash path's save: its copy must be there at the next start, whatever the run said before.
    bool RescueSave(int timeoutMs);
    void RemoveFiles();

    // Set once the program ends normally (the user has saved or declined to), when the copy is this run's
    // own; a crash or a kill keeps the copy, and the next start offers it back.
    void SetRemoveAtExit(bool remove) { mRemoveAtExit.store(remove); }
    bool IsRemoveAtExit() const { return mRemoveAtExit.load(); }
    // A normal end over a copy that an earlier run left: the copy goes at EndRun only when a save of this
    // run (counted above savesAtStart) has written over it by then. A save still queued in the painter
    // at the close has not counted yet; once the painter thread is stopped, the count is final.
    void SetRemoveAtExitIfSavedAfter(int savesAtStart) { mRemoveIfSavedAfter.store(savesAtStart); }
    // The run is over (the painter thread no longer runs): removes the copy when the flags say so, and
    // clears them.
    void EndRun();

    void SetPainter(Painter* painter) { mPainter.store(painter); }
    Painter* GetPainter() const { return mPainter.load(); }
    // The artwork writer; by default the native format (FileFormatAquarelle). Tests install their own.
    void SetWriter(ArtworkWriter writer);
    void ResetWriter();
    int GetSaveCount() const { return mSaves.load(); }

private:
    AutoSaver();
    bool SaveStep(Occasion occasion);
    void WriteNote(Occasion occasion) const;

    std::atomic<Painter*> mPainter{nullptr};
    ArtworkWriter mWriter;
    std::atomic<int> mSaves{0};
    std::atomic<bool> mRemoveAtExit{false};
    std::atomic<int> mRemoveIfSavedAfter{-1};
    mutable std::mutex mFileMutex;
    QString mArtworkFile;
};
