/*
 * Keeps the recent files list and the two dialog folders in the settings. Changes to the list
 * follow one path: load it, edit the copy, store the whole of it and, in Add() and Remove(),
 * return it for display. Nothing is cached between calls, so a change made through another call is
 * seen by the next one.
 */
#include "qt/main_window/recent_files.h"

#include "core/platform_paths.h"
#include "core/settings.h"

#include <QFileInfo>

namespace {

const char* const kGroup = "recent";
const char* const kKey = "fileList";

QString stored_folder(const char* key)
{
    Settings settings;
    return settings.ValueString(QString::fromLatin1(key), platform_pictures_path());
}

void store_folder(const char* key, const QString& filePath)
{
    Settings settings;
    // Only the folder is kept: "/a/b/c.png" stores "/a/b".
    settings.setValue(QString::fromLatin1(key), QFileInfo(filePath).absolutePath());
}

} // namespace

QStringList RecentFiles::Load()
{
    Settings settings;
    settings.beginGroup(kGroup);
    const QVariant value = settings.value(kKey);
    settings.endGroup();
    // A list of one entry can come back from a settings file as a plain string. An empty string is
    // turned into an empty list here, since toStringList() would make it a list with one empty
    // entry.
    if (value.type() == QVariant::String)
        return value.toString().isEmpty() ? QStringList() : QStringList{value.toString()};
    return value.toStringList();
}

void RecentFiles::Store(const QStringList& list)
{
    Settings settings;
    settings.beginGroup(kGroup);
    settings.setValue(kKey, list);
    settings.endGroup();
}

QStringList RecentFiles::Add(const QString& path)
{
    QStringList list = Load();
    if (path.isEmpty())
        return list;
    list.removeAll(path);
    list.prepend(path);
    // A loop, because a list edited by hand can be over the limit by more than one entry.
    while (list.size() > kMaxEntries)
        list.removeLast();
    Store(list);
    return list;
}

QStringList RecentFiles::Remove(const QString& path)
{
    QStringList list = Load();
    list.removeAll(path);
    Store(list);
    return list;
}

void RecentFiles::Clear()
{
    Store(QStringList());
}

QString RecentFiles::MenuText(int index, const QString& path)
{
    QString name = QFileInfo(path).fileName();
    name.replace(QLatin1String("&"), QLatin1String("&&"));
    // The name is inserted last, so a "%1" inside it is not taken for a placeholder. Index 0 with
    // "a&b.png" gives "&1 a&&b.png".
    return QStringLiteral("&%1 %2").arg(index + 1).arg(name);
}

QString RecentFiles::OpenSaveFolder()
{
    return stored_folder("open_save_file_path");
}

QString RecentFiles::ExportFolder()
{
    return stored_folder("export_file_path");
}

void RecentFiles::SetOpenSaveFolderFromFile(const QString& filePath)
{
    store_folder("open_save_file_path", filePath);
}

void RecentFiles::SetExportFolderFromFile(const QString& filePath)
{
    store_folder("export_file_path", filePath);
}
