// The scanner's inputs: paths from the command line, a second start and dropped files, onto
// the pending-input list.
#include "detect/SourceScanner.h"

#include "base/AppLog.h"
#include "base/CoreHost.h"
#include "base/Flags.h"
#include "base/WindowState.h"
#include "detect/SelectionQueue.h"
#include "detect/StreamChoice.h"
#include "engine/EngineHost.h"

namespace kestrova {

SourceScanner::SourceScanner(Flags& flags_, AppLog& log, const Options& options_,
                             const WorkingFolders& folders_, ViewState& views_, WindowState& window,
                             EngineHost& engine, CoreHost& host, SelectionQueue& queue_,
                             QObject* parent)
    : QObject(parent)
    , flags(flags_)
    , m_log(log)
    , options(options_)
    , folders(folders_)
    , views(views_)
    , m_window(window)
    , m_engine(engine)
    , m_host(host)
    , queue(queue_)
{
    scanTimer.setInterval(2000);
    connect(&scanTimer, &QTimer::timeout, this, &SourceScanner::scanTimerTick);
    detectTimer.setInterval(1000);
    connect(&detectTimer, &QTimer::timeout, this, &SourceScanner::detectTimerTick);
}

void SourceScanner::writeLog(const QString& message)
{
    m_log.write(message);
}

void SourceScanner::addCommandLine(const QStringList& arguments)
{
    if (arguments.isEmpty()) return;
    for (const QString& argument : arguments)
        if (!argument.trimmed().isEmpty()) pendingInput.append(argument);
    const QString added = QStringLiteral("%1 items added").arg(pendingInput.count());
    m_window.setStatusText(added);
    writeLog(added);
    pendingInput.append(QStringLiteral(" "));
    flags.stopRequested = false;
}

void SourceScanner::commandLineReceived(const QStringList& arguments)
{
    writeLog(QStringLiteral("Drag&Dropped %1 items").arg(arguments.size()));
    for (const QString& argument : arguments)
        pendingInput.append(argument);
    flags.stopRequested = false;
    scanTimer.start();
    m_host.activateMainWindow();
}

void SourceScanner::dropFiles(const QStringList& fileNames)
{
    for (const QString& name : fileNames)
        if (!name.trimmed().isEmpty()) pendingInput.append(name);
    if (pendingInput.isEmpty()) return;
    const QString added = QStringLiteral("%1 items added").arg(pendingInput.count());
    m_window.setStatusText(added);
    writeLog(added);
    pendingInput.append(QStringLiteral(" "));
    flags.stopRequested = false;
    scanTimer.start();
}

// --- The conversion history and the watched folders ---------------------------------------

bool SourceScanner::convertedBefore(const QString& path)
{
    return m_historyHooks.convertedBefore && m_historyHooks.convertedBefore(path);
}

QStringList SourceScanner::watchedFolders() const
{
    return m_historyHooks.watchedFolders ? m_historyHooks.watchedFolders() : QStringList();
}

void SourceScanner::watchFolder(const QString& folder)
{
    if (m_historyHooks.watchFolder) m_historyHooks.watchFolder(folder);
}

bool SourceScanner::inWatchedFolder(const QString& path) const
{
    return m_historyHooks.inWatchedFolder && m_historyHooks.inWatchedFolder(path);
}

bool SourceScanner::writerDone(const QString& path)
{
    bool inUse = false;
    if (settledFiles.settled(path, &inUse)) {
        m_inUseSaid.remove(path);
        return true;
    }
    m_waitingForWriters = true;
    if (inUse && !m_inUseSaid.contains(path)) {
        m_inUseSaid.insert(path);
        writeLog(path + QStringLiteral(" is in use by a different application, skipped"));
    }
    return false;
}

// --- Steps of parts that land later ------------------------------------------------------

void SourceScanner::scanDisc(const QString& path, const QString&)
{
    // Disc titles are scanned by the disc scanner, which lands with its own work.
    writeLog(QStringLiteral("Disc scanning is not available yet, skipped: ") + path);
}

// The default audio and subtitle choices of a freshly identified row.
void SourceScanner::applyDefaultStreamChoices(int row)
{
    if (row < 1 || row >= queue.rowCount()) return;
    StreamPreferences preferences = StreamPreferences::fromOptions(options);
    preferences.subtitlesInPreferredLanguage = subtitlesInPreferredLanguage;
    QStringList cells = queue.grid.row(row);
    ApplyStreamDefaults(cells, preferences);
    queue.grid.setRow(row, cells);
}

} // namespace kestrova
