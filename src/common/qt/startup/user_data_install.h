#pragma once

#include <QString>

// Brings the shipped content of the installation folder (Application::GetApplicationPath) into the
// user's data folder (Application::GetUserDataPath). At the first start of each version it copies
// "Gradients" and "Languages" over the user's files of the same names and "Brushes", "Colors", "Papers"
// and "Stencils" without replacing anything; at every start it repairs an empty "Presets/paper.presets",
// adds missing "Gradients" and "Presets" files, makes "Data", moves "gallery_old.dat" to
// "Data/gallery.dat" and removes "Splash". The first-start marker ("first_start_v<version>" of the group
// "first_start") is written before anything is copied, so an interrupted first start is not repeated.
// Failures are written as warnings and never stop the start-up.
void InstallUserData();

// Copies the installation's content folder name into the data folder; nothing when the installation
// has no such folder.
void CopyInstalledFolder(const QString& name, bool overwrite);
// Moves a file inside the data folder; an existing target is never replaced.
void MoveUserDataFile(const QString& from, const QString& to);
// Removes a folder with everything in it, folders first; stops at the first entry that cannot be
// removed. A link is removed itself, never followed, so nothing outside the folder is touched. False
// when nothing or a file is at path, or when something could not be removed.
bool RemoveFolderTree(const QString& path);
