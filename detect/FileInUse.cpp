/*
 * Decides whether a file in a watched folder is done being written. A Linux read lease on the file
 * shows whether any process holds it open for writing. SettledFiles compares each path's size and
 * nanosecond modification time with the look kept from its previous call. It returns true only
 * when those values stayed unchanged for SettleMilliseconds and the lease test did not answer
 * Busy. A vanished or non-regular path loses its look.
 */
#include "detect/FileInUse.h"

#include <QElapsedTimer>
#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrova {

LeaseAnswer ReadLeaseTest(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat before {};
    if (stat(name.constData(), &before) != 0 || !S_ISREG(before.st_mode))
        return LeaseAnswer::Unknown;
    const int fd = open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return LeaseAnswer::Unknown;
    LeaseAnswer answer = LeaseAnswer::Unknown;
    struct stat opened {};
    // The name may have changed between the two looks: only a regular file is leased.
    if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode)) {
        // A read lease is granted only when no descriptor has the file open for writing, so
        // success means Free. It is dropped at once so that later opens are not held up.
        if (fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
            fcntl(fd, F_SETLEASE, F_UNLCK);
            answer = LeaseAnswer::Free;
        } else if (errno == EAGAIN) {
            answer = LeaseAnswer::Busy;
        }
    }
    close(fd);
    return answer;
}

SettledFiles::SettledFiles(std::function<qint64()> clock)
    : m_clock(std::move(clock))
{
    if (!m_clock) {
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        // The timer is shared with the lambda, so it lives as long as any copy of the clock.
        m_clock = [timer] { return timer->elapsed(); };
    }
}

bool SettledFiles::settled(const QString& path, bool* inUse)
{
    if (inUse) *inUse = false;
    struct stat now {};
    if (stat(QFile::encodeName(path).constData(), &now) != 0 || !S_ISREG(now.st_mode)) {
        m_looks.remove(path);
        return false;
    }
    // Nanoseconds: 5 s and 250 ns give 5000000250, so two writes within one second still differ.
    const qint64 modified = qint64(now.st_mtim.tv_sec) * 1000000000 + now.st_mtim.tv_nsec;
    const qint64 at = m_clock();
    const auto it = m_looks.find(path);
    const bool seen = it != m_looks.end();
    const bool same = seen && it->size == qint64(now.st_size) && it->modifiedNs == modified;
    if (!same) {
        m_looks.insert(path, Look{qint64(now.st_size), modified, at});
        // A first look is not in use; a changed size or time on a later look is.
        if (inUse) *inUse = seen;
        return false;
    }
    if (ReadLeaseTest(path) == LeaseAnswer::Busy) {
        if (inUse) *inUse = true;
        return false;
    }
    // The look's `at` stays the time the unchanged values were first seen: a look at 1000 ms and
    // this call at 3200 ms give 2200 >= 2000, so the file is settled. An Unknown lease settles on
    // size and time alone.
    return at - it->at >= SettleMilliseconds;
}

} // namespace kestrova
