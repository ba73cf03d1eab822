#include "base/WorkingFolders.h"

#include "base/SpecialFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace kestrova {

QString WithTrailingSlash(const QString& path)
{
    if (path.isEmpty() || path.endsWith(QLatin1Char('/'))) return path;
    return path + QLatin1Char('/');
}

namespace {

QString SystemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool IsFolder(const QByteArray& path)
{
    struct stat st {};
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

bool FolderAccessTest(const QString& folder)
{
    return QDir(folder).exists() && FolderWriteProblem(folder).isEmpty();
}

QString MakeFolder(const QString& folder)
{
    const QString target = QDir::cleanPath(folder);
    if (!QDir::isAbsolutePath(target)) return QStringLiteral("not a full path");
    // From the top down: each part of the path is a folder already, or is made one here.
    QString path;
    for (const QString& part : target.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        path += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(path);
        struct stat st {};
        if (::stat(native.constData(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) continue;
        } else if (errno != ENOENT) {
            return SystemReason(errno);
        } else if (::mkdir(native.constData(), 0777) == 0) {
            continue;
        } else {
            const int error = errno;
            if (IsFolder(native)) continue; // made by someone else meanwhile
            if (error != EEXIST) return SystemReason(error);
        }
        if (path == target) return QStringLiteral("a file of that name exists");
        return path + (QFileInfo(path).isFile() ? QStringLiteral(" is a file, not a folder")
                                                : QStringLiteral(" is not a folder"));
    }
    return {};
}

QString FolderWriteProblem(const QString& folder)
{
    // A probe of this run's own ("_kestrova_access_test.XXXXXX"): two programs testing one
    // folder at once must not take each other's probe for a fault.
    QByteArray probe = QFile::encodeName(WithTrailingSlash(folder) +
                                         QStringLiteral("_kestrova_access_test.XXXXXX"));
    if (!::mkdtemp(probe.data())) return SystemReason(errno);
    ::rmdir(probe.constData());
    return {};
}

QString ResolveSettingsFolder(const SpecialFolders& special, const QString& programFolder)
{
    QString base = special.byConstant(QStringLiteral("CSIDL_APPDATA"));
    if (base.isEmpty()) base = programFolder;
    const QString folder = WithTrailingSlash(WithTrailingSlash(base) + QStringLiteral("Kestrova"));
    QDir().mkpath(folder);
    return folder;
}

QString ResolveEngineFolder(const SpecialFolders& special, const QString& settingsFolder)
{
    const QString profile = special.byConstant(QStringLiteral("CSIDL_PROFILE"));
    if (profile.isEmpty()) return settingsFolder;
    // A leading dot hides the folder (as it does ".dvdcss").
    const QString folder = WithTrailingSlash(profile) + QStringLiteral(".Kestrova/");
    QDir().mkpath(folder);
    return FolderAccessTest(folder) ? folder : settingsFolder;
}

} // namespace kestrova
