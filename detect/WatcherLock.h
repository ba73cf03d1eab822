#pragma once

#include <QString>

namespace kestrova {

// The per-user lock of whoever converts the watched folders unattended (the window or
// `kestrova-cli --watch`): a second one would convert the same new file twice. The lock is a
// file in the settings folder held with flock for as long as the object holds it; the system
// drops it when the process ends, however it ends. The file names the holder's process.
class WatcherLock {
public:
    WatcherLock() = default;
    ~WatcherLock() { release(); }
    WatcherLock(const WatcherLock&) = delete;
    WatcherLock& operator=(const WatcherLock&) = delete;

    // Takes the lock in `settingsFolder`; true when this object holds it (also when it held it
    // already). When another process holds it, false and `problem()` says who.
    bool acquire(const QString& settingsFolder);
    void release();
    bool held() const { return m_fd >= 0; }
    const QString& problem() const { return m_problem; }

private:
    int m_fd = -1;
    QString m_problem;
};

} // namespace kestrova
