/*
 * Keeps the monitor timer, whose interval follows the `monitorvalue` option. Each tick clears a
 * Stop request once nothing has yet to see it, and starts the scanner's timer while "checkbox12"
 * is checked. Watching requires the per-user WatcherLock; it is taken on first need and then kept.
 * startUp loads the history and queues the folders to scan before it arms the scan timer.
 */
#include "detect/FolderMonitor.h"

#include "base/Flags.h"
#include "base/NumberText.h"
#include "base/WorkingFolders.h"
#include "detect/ConversionHistory.h"
#include "detect/SourceScanner.h"
#include "settings/Options.h"

#include <cmath>

namespace kestrova {

FolderMonitor::FolderMonitor(Flags& flags, const Options& options, const WorkingFolders& folders,
                             SourceScanner& scanner, ConversionHistory& history, QObject* parent)
    : QObject(parent)
    , m_flags(flags)
    , m_options(options)
    , m_folders(folders)
    , m_scanner(scanner)
    , m_history(history)
{
    connect(&monitorTimer, &QTimer::timeout, this, &FolderMonitor::monitorTimerTick);
    // The interval is set before start, so the first timeout already follows the option.
    monitorvalueChange();
    monitorTimer.start();
}

void FolderMonitor::monitorTimerTick()
{
    // A Stop holds until the next tick, but never one that a run or a scan cycle has yet to
    // notice: the run would go on, and "Shutdown computer when done" would follow a Stop.
    if (!m_flags.runInProgress && !m_flags.conversionActive && !m_flags.pendingScanBusy)
        m_flags.stopRequested = false;
    if (m_options.checked(QStringLiteral("checkbox12"))) m_scanner.scanTimer.start();
}

void FolderMonitor::monitorvalueChange()
{
    const double minutes = m_options.number(QStringLiteral("monitorvalue"));
    // Anything under one minute is raised to one: 0.5 gives 60000 ms, and 2.5 minutes gives 150000
    // ms.
    const int interval = int(std::lround(std::max(1.0, minutes) * 60000.0));
    // interval / 1000 is integer division, so the text shows whole seconds: 150000 ms formats 150
    // seconds.
    const QString text = QLatin1Char('(') + FormatClock(double(interval / 1000)) + QLatin1Char(')');
    // The signal is emitted only when the interval or its text differ, so repeated calls with the
    // same value are quiet.
    const bool changed = interval != monitorTimer.interval() || text != m_intervalText;
    monitorTimer.setInterval(interval);
    m_intervalText = text;
    if (changed) emit intervalChanged();
}

bool FolderMonitor::mayWatch()
{
    if (!m_options.checked(QStringLiteral("checkbox12"))) return false;
    if (m_lock.held()) return true;
    if (m_lock.acquire(m_folders.settingsFolder)) {
        m_refusalSaid = false;
        return true;
    }
    // The refusal is emitted once until the lock is won. Once held, held() answers true and no
    // refusal follows.
    if (!m_refusalSaid) {
        m_refusalSaid = true;
        emit watchingRefused(m_lock.problem());
    }
    return false;
}

QStringList FolderMonitor::foldersToScan()
{
    if (!mayWatch()) return {};
    // This run's folders, when set, replace the history's list entirely.
    return m_runFolders.isEmpty() ? m_history.watchedFolders() : m_runFolders;
}

bool FolderMonitor::inWatchedFolder(const QString& path) const
{
    if (m_runFolders.isEmpty()) return !m_history.watchedFolderOf(path).isEmpty();
    // This is a plain prefix test. Because entries end with "/", "/a/b/" does not match "/a/bc/x".
    for (const QString& folder : m_runFolders)
        if (path.startsWith(folder)) return true;
    return false;
}

void FolderMonitor::startUp()
{
    m_history.load();
    for (const QString& folder : foldersToScan())
        m_scanner.pendingInput.append(folder);
    if (m_options.checked(QStringLiteral("checkbox9x"))) driveScanOnStartup();
    // The busy flag is cleared before the scan timer starts, so monitorTimerTick may again clear a
    // Stop.
    m_flags.pendingScanBusy = false;
    m_scanner.scanTimer.start();
}

void FolderMonitor::driveScanOnStartup()
{
    if (m_driveScan) m_driveScan();
}

} // namespace kestrova
