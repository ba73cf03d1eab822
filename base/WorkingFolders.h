#pragma once

#include <QString>

namespace kestrova {

class SpecialFolders;

// The working folders. Every path ends with "/".
struct WorkingFolders {
    QString programFolder;   // folder of the program file: resource packs, release notes
    QString settingsFolder;  // settings, extension lists, state, history, Profiles/, Temp/
    QString engineFolder;    // unpacked engines; working folder of every engine
    QString outputFolder;    // converted files
    QString documentsFolder; // start folder of the file and folder dialogs
    QString fontsFolder;     // TrueType fonts offered for subtitles
};

// Appends "/" when missing (an empty path stays empty).
QString WithTrailingSlash(const QString& path);

// The access test: creates "_kestrova_access_test" inside `folder` and deletes it again.
bool FolderAccessTest(const QString& folder);

// Makes `folder` (an absolute path) with its missing parents. Empty when it is a folder now;
// otherwise why not: "a file of that name exists", "/x/y is a file, not a folder" (a part of
// the path), or the system's reason ("Permission denied", "Read-only file system").
QString MakeFolder(const QString& folder);

// The access test with its reason: empty when it passes, otherwise why nothing can be written
// in `folder` ("Read-only file system", "Permission denied", "No such file or directory").
QString FolderWriteProblem(const QString& folder);

// SettingsFolder: the application-data folder + "Kestrova/", else ProgramFolder +
// "Kestrova/". Created.
QString ResolveSettingsFolder(const SpecialFolders& special, const QString& programFolder);

// EngineFolder: the user-profile folder + ".Kestrova/", created; SettingsFolder when that
// folder fails the access test.
QString ResolveEngineFolder(const SpecialFolders& special, const QString& settingsFolder);

} // namespace kestrova
