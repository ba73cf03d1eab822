#include "base/EngineProcessTable.h"

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace kestrova {

EngineProcessTable& EngineProcessTable::instance()
{
    static EngineProcessTable table;
    return table;
}

void EngineProcessTable::add(const QString& fileName, pid_t pid)
{
    m_entries.push_back({fileName, pid});
}

void EngineProcessTable::remove(pid_t pid)
{
    std::erase_if(m_entries, [pid](const Entry& e) { return e.pid == pid; });
}

const EngineProcessTable::Entry* EngineProcessTable::find(const QString& fileName) const
{
    for (const Entry& e : m_entries)
        if (e.fileName.compare(fileName, Qt::CaseInsensitive) == 0) return &e;
    return nullptr;
}

bool ProcessAlive(pid_t pid)
{
    siginfo_t info{};
    // WNOWAIT leaves the exit status for the owner of the process to collect.
    if (waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return ::kill(pid, 0) == 0;
    return info.si_pid == 0;
}

bool EndProcessByName(const QString& fileName, int graceMs)
{
    const EngineProcessTable::Entry* entry = EngineProcessTable::instance().find(fileName);
    if (!entry) return false;
    const pid_t pid = entry->pid;
    if (pid == ::getpid()) return false;
    ::kill(-pid, SIGTERM);
    QElapsedTimer clock;
    clock.start();
    while (ProcessAlive(pid) && clock.elapsed() < graceMs)
        QThread::msleep(2);
    // The group may hold children of the engine; end them all.
    ::kill(-pid, SIGKILL);
    return true;
}

} // namespace kestrova
