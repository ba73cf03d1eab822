#include "convert/OutputClaims.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrova {

namespace {

constexpr int kMaxNameBytes = 255;
const char* const kTemporaryMark = ".kestrova-part";

// Whether `path` names the file open as `fd`.
bool SameFile(int fd, const QByteArray& path)
{
    struct stat opened {};
    struct stat named {};
    return fstat(fd, &opened) == 0 && stat(path.constData(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

} // namespace

QString TemporaryOutputPath(const QString& finalPath)
{
    const qsizetype slash = finalPath.lastIndexOf(QLatin1Char('/'));
    const QString folder = finalPath.left(slash + 1);
    QString name = finalPath.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    QString stem = dot > 0 ? name.left(dot) : name;
    const int room = kMaxNameBytes - int(qstrlen(kTemporaryMark)) - int(extension.toUtf8().size());
    // Cut whole characters (a surrogate pair stays whole) until the name fits.
    while (!stem.isEmpty() && stem.toUtf8().size() > room)
        stem.chop(stem.size() >= 2 && stem.back().isLowSurrogate() ? 2 : 1);
    return folder + stem + QLatin1String(kTemporaryMark) + extension;
}

OutputClaims::~OutputClaims()
{
    releaseAll();
}

bool OutputClaims::claim(const QString& finalPath)
{
    if (m_locks.contains(finalPath)) return true;
    const QByteArray temporary = QFile::encodeName(TemporaryOutputPath(finalPath));
    // Another run may remove its temporary file between our open and our lock: the lock then
    // sits on a file that has no name any more, and the open is tried again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = open(temporary.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0) return false;
        struct stat opened {};
        if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) ||
            flock(fd, LOCK_EX | LOCK_NB) != 0) {
            close(fd);
            return false;
        }
        if (SameFile(fd, temporary)) {
            m_locks.insert(finalPath, fd);
            return true;
        }
        close(fd);
    }
    return false;
}

bool OutputClaims::commit(const QString& finalPath, QString* error)
{
    const auto it = m_locks.constFind(finalPath);
    if (it == m_locks.constEnd()) {
        if (error) *error = QStringLiteral("No claim on ") + finalPath;
        return false;
    }
    const QString temporary = TemporaryOutputPath(finalPath);
    if (std::rename(QFile::encodeName(temporary).constData(),
                    QFile::encodeName(finalPath).constData()) != 0) {
        if (error)
            *error = QStringLiteral("Cannot rename %1 to %2: %3")
                         .arg(temporary, finalPath, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    close(*it);
    m_locks.erase(it);
    return true;
}

void OutputClaims::release(const QString& finalPath)
{
    const auto it = m_locks.constFind(finalPath);
    if (it == m_locks.constEnd()) return;
    const QByteArray temporary = QFile::encodeName(TemporaryOutputPath(finalPath));
    if (SameFile(*it, temporary)) unlink(temporary.constData());
    close(*it);
    m_locks.erase(it);
}

void OutputClaims::releaseAll()
{
    const QList<QString> paths = m_locks.keys();
    for (const QString& path : paths)
        release(path);
}

} // namespace kestrova
