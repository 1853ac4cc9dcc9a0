/*
 * Fills and tidies the user's data folder at start-up, working on paths built from the
 * installation and data folders. InstallUserData drives the other functions: it reads and clears a
 * per-version marker in the settings, copies the first-start folders if the marker was still set,
 * and then runs the steps that are repeated at each start.
 */
#include "qt/startup/user_data_install.h"

#include "core/application_info.h"
#include "core/dbg.h"
#include "core/file_utils.h"
#include "core/settings.h"
#include "qt/startup/application.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

void CopyInstalledFolder(const QString& name, bool overwrite)
{
    const QString source = Application::GetInstallationPath() + "/" + name;
    const QString target = Application::GetUserDataPath() + "/" + name;
    if (!QFileInfo(source).isDir())
        return;
    if (!copy_directory(source, target, overwrite))
        print_warning(QStringLiteral("Not every file of '%1' could be copied to '%2'").arg(source, target));
}

void MoveUserDataFile(const QString& from, const QString& to)
{
    const QString root = Application::GetUserDataPath() + "/";
    const QString source = root + from;
    if (!QFileInfo(source).isFile())
        return;
    // QFile::copy refuses an existing target. The source is removed only after a successful copy,
    // so a refused or failed move leaves it in place.
    if (QFile::copy(source, root + to))
        QFile::remove(source);
}

bool RemoveFolderTree(const QString& path)
{
    const QFileInfo info(path);
    // isDir follows links, so without the link test a link to a folder would have its target
    // emptied.
    if (info.isSymLink() || !info.exists() || !info.isDir())
        return false;
    QDir dir(path);
    // Hidden and system entries must be listed too: rmdir removes only an empty folder and would
    // fail on one left behind.
    const QFileInfoList entries = dir.entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::DirsFirst);
    for (const QFileInfo& entry : entries) {
        // A link (to a folder or a file) goes as a file: its target stays where it is.
        const bool removed = entry.isDir() && !entry.isSymLink() ? RemoveFolderTree(entry.absoluteFilePath())
                                                                 : QFile::remove(entry.absoluteFilePath());
        if (!removed)
            return false;
    }
    return QDir().rmdir(path);
}

void InstallUserData()
{
    const QString marker = "first_start_v" + detail::ApplicationInfo::Instance().GetVersionText();
    bool firstStart = true;
    {
        Settings settings;
        settings.beginGroup(QStringLiteral("first_start"));
        // A version that has never run has no marker, and the default true makes this its first
        // start.
        firstStart = settings.value(marker, true).toBool();
        settings.setValue(marker, false);
        settings.endGroup();
    }

    if (firstStart) {
        CopyInstalledFolder(QStringLiteral("Gradients"), true);
        CopyInstalledFolder(QStringLiteral("Languages"), true);
        CopyInstalledFolder(QStringLiteral("Brushes"), false);
        CopyInstalledFolder(QStringLiteral("Colors"), false);
        CopyInstalledFolder(QStringLiteral("Papers"), false);
        CopyInstalledFolder(QStringLiteral("Stencils"), false);
    }

    const QFileInfo presets(Application::GetUserDataPath() + "/Presets/paper.presets");
    // An empty file still exists, so the copy without overwriting further down would leave it
    // empty. This copy overwrites in the whole folder.
    if (presets.isFile() && presets.size() == 0)
        CopyInstalledFolder(QStringLiteral("Presets"), true);

    CopyInstalledFolder(QStringLiteral("Gradients"), false);
    CopyInstalledFolder(QStringLiteral("Presets"), false);

    if (!QDir().mkpath(Application::GetUserDataPath() + "/Data"))
        print_warning(
            QStringLiteral("Unable to create the folder '%1'").arg(Application::GetUserDataPath() + "/Data"));
    // Comes after mkpath because QFile::copy does not create the target's folder.
    MoveUserDataFile(QStringLiteral("gallery_old.dat"), QStringLiteral("Data/gallery.dat"));
    RemoveFolderTree(Application::GetUserDataPath() + "/Splash");
}
