#pragma once

#include <QHash>
#include <QString>

#include <functional>

namespace kestrova {

// What a read lease says of a file: no process has it open for writing (Free), one has
// (Busy), or the lease was not granted for another reason (Unknown: a file system that
// refuses leases, a file of another user), so only its size and time can tell.
enum class LeaseAnswer { Free, Busy, Unknown };

// Takes a read lease (F_SETLEASE with F_RDLCK) on a read-only descriptor of the file and
// releases it at once. Only a regular file is opened, and without blocking: a named pipe
// would wait for a writer. A path that is not a regular file is Unknown.
LeaseAnswer ReadLeaseTest(const QString& path);

// Files found in watched folders are taken only once their writer is done: no process has
// them open for writing, and their size and modification time did not change between two
// looks at least two seconds apart. The looks are remembered between scans, so nothing
// waits: a file not settled yet is looked at again at the next scan.
class SettledFiles {
public:
    static constexpr qint64 SettleMilliseconds = 2000;
    // `clock`: milliseconds of a monotonic clock (tests give their own).
    explicit SettledFiles(std::function<qint64()> clock = {});

    // True when the file has settled; `inUse` is set when a writer has it or it changed since
    // the last look (false for a first look).
    bool settled(const QString& path, bool* inUse = nullptr);
    void forget(const QString& path) { m_looks.remove(path); }

private:
    struct Look {
        qint64 size = -1;
        qint64 modifiedNs = -1;
        qint64 at = 0; // when this size and time were first seen
    };
    std::function<qint64()> m_clock;
    QHash<QString, Look> m_looks;
};

} // namespace kestrova
