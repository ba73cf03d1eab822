#include "detect/WatcherLock.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kestrova {

bool WatcherLock::acquire(const QString& settingsFolder)
{
    if (m_fd >= 0) return true;
    m_problem.clear();
    const QString path = settingsFolder + QStringLiteral("watcher.lock");
    const QByteArray name = QFile::encodeName(path);
    const int fd = open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        m_problem = path + QStringLiteral(": ") + QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        char holder[32] = {};
        const ssize_t got = pread(fd, holder, sizeof holder - 1, 0);
        const QString pid = got > 0 ? QString::fromLatin1(holder, int(got)).trimmed() : QString();
        m_problem = QStringLiteral("Another Kestrova watches the folders already") +
                    (pid.isEmpty() ? QString() : QStringLiteral(" (process %1)").arg(pid)) +
                    QStringLiteral("; the folders are not watched here");
        close(fd);
        return false;
    }
    const QByteArray pid = QByteArray::number(qint64(getpid())) + '\n';
    // The holder's number is only for the message of a second watcher.
    if (ftruncate(fd, 0) == 0) {
        [[maybe_unused]] const ssize_t written = pwrite(fd, pid.constData(), size_t(pid.size()), 0);
    }
    m_fd = fd;
    return true;
}

void WatcherLock::release()
{
    if (m_fd < 0) return;
    close(m_fd);
    m_fd = -1;
}

} // namespace kestrova
