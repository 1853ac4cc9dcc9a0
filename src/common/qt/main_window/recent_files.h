#pragma once

#include <QString>
#include <QStringList>

// The artwork files last saved or opened ("recent"/"fileList" of the settings): most recent first, no
// two equal entries (exact comparison), at most 15. Every call reads or writes the settings file anew.
class RecentFiles {
public:
    static constexpr int kMaxEntries = 15;

    // The stored list as it is (a hand-edited file may hold more than 15 entries).
    static QStringList Load();
    // Moves path to the front (removing equal entries), trims to 15 and stores; an empty path changes
    // nothing. Returns the stored list.
    static QStringList Add(const QString& path);
    // Removes every entry equal to path and stores; returns the stored list.
    static QStringList Remove(const QString& path);
    static void Clear();

    // The menu text of entry index (0-based): "&<index+1> <file name>", with "&" in the name doubled so
    // that it shows as itself.
    static QString MenuText(int index, const QString& path);

    // The folders the file dialogs open in: open, import and save ("open_save_file_path") and export
    // ("export_file_path"); the pictures folder while none is stored.
    static QString OpenSaveFolder();
    static QString ExportFolder();
    // Store the folder of the chosen file (its absolute path).
    static void SetOpenSaveFolderFromFile(const QString& filePath);
    static void SetExportFolderFromFile(const QString& filePath);

private:
    static void Store(const QStringList& list);
};
