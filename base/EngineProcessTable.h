#pragma once

#include <QString>
#include <sys/types.h>
#include <vector>

namespace kestrova {

// The engine processes this program has started and that have not ended yet. Ending
// engines "by name" only ever looks here: processes of other programs or users that carry
// the same file name are never touched.
class EngineProcessTable {
public:
    struct Entry {
        QString fileName; // file name of the executable, e.g. "ffmpeg.exe"
        pid_t pid;        // also the process group of the engine and its children
    };

    static EngineProcessTable& instance();

    void add(const QString& fileName, pid_t pid);
    void remove(pid_t pid);
    const std::vector<Entry>& entries() const { return m_entries; }

    // The first running engine with this file name (compared without regard to case).
    const Entry* find(const QString& fileName) const;

private:
    std::vector<Entry> m_entries;
};

// EndProcessByName: asks the first engine of that name (and its process group) to end,
// waits up to `graceMs` for it, then kills the group. Returns false when no engine of
// this program runs under that name.
bool EndProcessByName(const QString& fileName, int graceMs = 50);

// True while the process has not exited (a zombie that was not yet collected counts as
// exited). Does not collect it.
bool ProcessAlive(pid_t pid);

} // namespace kestrova
