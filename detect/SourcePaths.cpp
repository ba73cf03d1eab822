#include "detect/SourcePaths.h"

#include "base/OpticalDrives.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStorageInfo>

#include <algorithm>

#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>

namespace kestrova {

namespace {

QString WithoutMarker(QString path)
{
    path.remove(QLatin1Char('*'));
    return path;
}

// The entries of the folder whose names do not come back as the same bytes, which Qt's
// listings leave out, read by their bytes; nothing is opened but the folder.
void AddUnnamed(const QString& folder, const QString& prefix, QList<UnnamedEntry>& unnamed)
{
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) return;
    QList<UnnamedEntry> entries;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        const QString decoded = QFile::decodeName(name);
        if (QFile::encodeName(decoded) == name) continue;
        struct stat status;
        const bool isFolder =
            ::fstatat(::dirfd(dir), entry->d_name, &status, 0) == 0 && S_ISDIR(status.st_mode);
        entries << UnnamedEntry{prefix + decoded, isFolder};
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(),
              [](const UnnamedEntry& a, const UnnamedEntry& b) { return a.path < b.path; });
    unnamed << entries;
}

void Walk(const QString& folder, const QString& pattern, QSet<QString>& walked, QStringList& found,
          bool firstOnly, QList<UnnamedEntry>* unnamed)
{
    const QFileInfo info(folder);
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty() || walked.contains(canonical)) return;
    walked.insert(canonical);
    // One read of the folder: the type of most entries comes with their names, so only links
    // and entries of unknown type are looked up (a rescan of a large watched tree is mostly
    // this walk). As a listing of every kind of file would: hidden entries, named pipes and
    // dangling links count as files, links to folders as folders; names sorted, the pattern's
    // letter case ignored.
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) return;
    const bool everything = pattern == QLatin1String("*");
    const QRegularExpression match(
        everything ? QString() : QRegularExpression::wildcardToRegularExpression(pattern),
        QRegularExpression::CaseInsensitiveOption);
    QStringList files;
    QStringList folders;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray bytes(entry->d_name);
        if (bytes == "." || bytes == "..") continue;
        const QString name = QFile::decodeName(bytes);
        if (QFile::encodeName(name) != bytes) continue; // see AddUnnamed
        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat status;
            isFolder =
                ::fstatat(::dirfd(dir), entry->d_name, &status, 0) == 0 && S_ISDIR(status.st_mode);
        }
        if (isFolder)
            folders << name;
        else if (everything || match.match(name).hasMatch())
            files << name;
    }
    ::closedir(dir);
    std::sort(files.begin(), files.end());
    std::sort(folders.begin(), folders.end());
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    for (const QString& name : files) {
        found << prefix + name;
        if (firstOnly) return;
    }
    if (unnamed) AddUnnamed(folder, prefix, *unnamed);
    for (const QString& name : folders) {
        Walk(prefix + name, pattern, walked, found, firstOnly, unnamed);
        if (firstOnly && !found.isEmpty()) return;
    }
}

QStringList Search(const QString& folder, const QString& pattern, bool firstOnly,
                   QList<UnnamedEntry>* unnamed = nullptr)
{
    QStringList found;
    if (folder.isEmpty()) return found;
    QSet<QString> walked;
    Walk(folder, pattern, walked, found, firstOnly, unnamed);
    return found;
}

bool HasFile(const QString& folder, const QString& pattern)
{
    return !Search(folder, pattern, true).isEmpty();
}

} // namespace

QString FileExtension(const QString& path)
{
    const QString name = QFileInfo(path.trimmed()).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1).toLower().trimmed();
}

bool NotInList(const QString& text, const QStringList& list)
{
    return !list.contains(text, Qt::CaseSensitive);
}

QString StripVideoTs(const QString& path)
{
    // The folder is found whatever its case; the path keeps its own, or the engine is handed
    // a folder that does not exist.
    QString stripped = path;
    const qsizetype at = stripped.indexOf(QLatin1String("/video_ts"), 0, Qt::CaseInsensitive);
    if (at >= 0) stripped.remove(at, 9);
    return stripped.trimmed();
}

bool IsLargeImage(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isDir() && info.size() > 900LL * 1024000LL;
}

bool IsMountPoint(const QString& path)
{
    const QString clean = QDir::cleanPath(WithoutMarker(path));
    if (clean.isEmpty() || clean == QLatin1String("/") || !QFileInfo(clean).isDir()) return false;
    const QStorageInfo volume(clean);
    return volume.isValid() && QDir::cleanPath(volume.rootPath()) == clean;
}

bool IsOpticalDriveRoot(const QString& path)
{
    // The mount table says it (tests put one of their own in place of the system's).
    return !OpticalMountAt(path, ReadMountTable()).device.isEmpty() &&
           QFileInfo(QDir::cleanPath(WithoutMarker(path))).isDir();
}

QStringList FindFiles(const QString& folder, const QString& pattern, QList<UnnamedEntry>* unnamed)
{
    return Search(folder, pattern, false, unnamed);
}

bool NameRoundTrips(const QString& path)
{
    if (!path.contains(QChar::ReplacementCharacter)) return true;
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

QString SourceFault(const QString& path)
{
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) {
        if (errno == ENOENT && !NameRoundTrips(path))
            return QStringLiteral("the file name is not valid UTF-8");
        return {}; // a missing file is left to the engines' own message
    }
    if (S_ISREG(status.st_mode) || S_ISDIR(status.st_mode)) return {};
    const char* kind = S_ISFIFO(status.st_mode)   ? " (a named pipe)"
                       : S_ISSOCK(status.st_mode) ? " (a socket)"
                       : S_ISCHR(status.st_mode)  ? " (a character device)"
                       : S_ISBLK(status.st_mode)  ? " (a block device)"
                                                  : "";
    return QStringLiteral("not a regular file") + QLatin1String(kind);
}

bool IsDvdFolder(const QString& path)
{
    return HasFile(WithoutMarker(path), QStringLiteral("*.ifo"));
}

bool IsBlurayStructure(const QString& path)
{
    for (const QString& file : FindFiles(WithoutMarker(path), QStringLiteral("*.m2ts")))
        if (file.toUpper().contains(QLatin1String("BDMV"))) return true;
    return false;
}

bool IsDvdDisc(const QString& path)
{
    return IsOpticalDriveRoot(path) && IsDvdFolder(path);
}

bool IsBlurayDiscStructure(const QString& path)
{
    return IsOpticalDriveRoot(path) && HasFile(WithoutMarker(path), QStringLiteral("*.m2ts"));
}

} // namespace kestrova
