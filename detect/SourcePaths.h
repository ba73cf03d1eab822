#pragma once

#include <QString>
#include <QStringList>

namespace kestrova {

// The extension of a path in lower case, without ".", trimmed ("" when there is none).
QString FileExtension(const QString& path);

// No entry of the list equals the text (case-sensitive).
bool NotInList(const QString& text, const QStringList& list);

// The path in lower case with "/video_ts" removed, trimmed.
QString StripVideoTs(const QString& path);

// An existing file (not a folder) larger than 900 x 1024000 bytes.
bool IsLargeImage(const QString& path);

// The path (with or without its trailing "/") is where a volume is mounted, other than "/".
bool IsMountPoint(const QString& path);
// A mount point whose device is an optical drive (/dev/sr*).
bool IsOpticalDriveRoot(const QString& path);

// FindFiles: every file below the folder whose name matches the wildcard pattern (letter
// case ignored, as on disc file systems), hidden files included: first the files of the
// folder, then each sub-folder in turn. Symbolic links to folders are followed, but no
// folder is walked twice, so a link loop ends. Unreadable folders contribute nothing.
QStringList FindFiles(const QString& folder, const QString& pattern);

// A "*.ifo" file exists below the path.
bool IsDvdFolder(const QString& path);
// Some "*.m2ts" file below the path has "BDMV" in its upper-case path.
bool IsBlurayStructure(const QString& path);
// An optical drive root with a "*.ifo" file below it.
bool IsDvdDisc(const QString& path);
// An optical drive root with a "*.m2ts" file below it.
bool IsBlurayDiscStructure(const QString& path);

} // namespace kestrova
