#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace kestrova {

// The extension of a path in lower case, without ".", trimmed ("" when there is none).
QString FileExtension(const QString& path);

// No entry of the list equals the text (case-sensitive).
bool NotInList(const QString& text, const QStringList& list);

// The path with its "/VIDEO_TS" folder (in any case) removed, trimmed; the rest keeps its case.
QString StripVideoTs(const QString& path);

// An existing file (not a folder) larger than 900 x 1024000 bytes.
bool IsLargeImage(const QString& path);

// The path (with or without its trailing "/") is where a volume is mounted, other than "/".
bool IsMountPoint(const QString& path);
// A mount point whose device is an optical drive (/dev/sr*).
bool IsOpticalDriveRoot(const QString& path);

// An entry of a folder that Qt leaves out of its listings: its name is not valid UTF-8 (see
// NameRoundTrips). The path shows U+FFFD in place of the bad bytes.
struct UnnamedEntry {
    QString path;
    bool folder = false;
};

// FindFiles: every file below the folder whose name matches the wildcard pattern (letter
// case ignored, as on disc file systems), hidden files included: first the files of the
// folder, then each sub-folder in turn. Symbolic links to folders are followed, but no
// folder is walked twice, so a link loop ends. Unreadable folders contribute nothing; the
// files and sub-folders whose names are not valid UTF-8 cannot be named and go to `unnamed`
// when it is given, whatever the pattern.
QStringList FindFiles(const QString& folder, const QString& pattern,
                      QList<UnnamedEntry>* unnamed = nullptr);

// Qt reads file names as UTF-8 and puts U+FFFD in place of bytes that are not: such a path
// gives other bytes back and names no file, or another one. True for every path whose bytes
// come back unchanged (and for a missing path that holds no U+FFFD).
bool NameRoundTrips(const QString& path);

// Why a path cannot be read as a source file, found without opening it (opening a named
// pipe waits for a writer; the engines would hang on it): "not a regular file (a named
// pipe)" (a socket, a character device, a block device), "the file name is not valid UTF-8".
// Empty for a regular file, a folder, a symbolic link to either, and a path that names
// nothing.
QString SourceFault(const QString& path);

// A "*.ifo" file exists below the path.
bool IsDvdFolder(const QString& path);
// Some "*.m2ts" file below the path has "BDMV" in its upper-case path.
bool IsBlurayStructure(const QString& path);
// An optical drive root with a "*.ifo" file below it.
bool IsDvdDisc(const QString& path);
// An optical drive root with a "*.m2ts" file below it.
bool IsBlurayDiscStructure(const QString& path);

} // namespace kestrova
