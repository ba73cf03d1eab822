// The scanner's inputs: paths from the command line, a second start and dropped files, onto
// the pending-input list.
#include "detect/SourceScanner.h"

#include "base/AppLog.h"
#include "base/CoreHost.h"
#include "base/Flags.h"
#include "base/WindowState.h"
#include "detect/SelectionQueue.h"
#include "detect/SourcePaths.h"
#include "detect/StreamChoice.h"
#include "detect/TitleText.h"
#include "engine/EngineHost.h"
#include "settings/Options.h"

#include <QFileInfo>

namespace kestrova {

// The disc scanner receives the same shared objects plus this scanner's identify member, and calls
// back through the hooks set below.
SourceScanner::SourceScanner(Flags& flags_, AppLog& log, const Options& options_,
                             const WorkingFolders& folders_, ViewState& views_, WindowState& window,
                             EngineHost& engine, CoreHost& host, SelectionQueue& queue_,
                             QObject* parent)
    : QObject(parent)
    , discs(flags_, log, options_, window, engine, host, queue_, identify)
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
    discs.watchedRun = [this](const QString& commandLine) { watchedRun(commandLine); };
    discs.applyStreamDefaults = [this](int row) { applyDefaultStreamChoices(row); };
    // Time the disc scanner reports is added to the scan's timeout counter.
    discs.advanceFailSafe = [this](int seconds) { scanTimeoutCounter += seconds; };
    discs.streamFiles = [this](const QStringList& files) {
        for (const QString& file : files)
            pendingInput.append(file);
        // Each batch in the pending list ends with a single-blank entry, as in addCommandLine and
        // dropFiles.
        pendingInput.append(QStringLiteral(" "));
        // The 200 ms interval stays in force after this batch, replacing the 2 s set below.
        scanTimer.setInterval(200);
        scanTimer.start();
    };
    scanTimer.setInterval(2000);
    connect(&scanTimer, &QTimer::timeout, this, &SourceScanner::scanTimerTick);
    detectTimer.setInterval(1000);
    // The detect timer is only connected here; starting it is left to other code.
    connect(&detectTimer, &QTimer::timeout, this, &SourceScanner::detectTimerTick);
}

void SourceScanner::writeLog(const QString& message)
{
    m_log.write(message);
}

void SourceScanner::addCommandLine(const QStringList& arguments)
{
    if (arguments.isEmpty()) return;
    // Blank arguments are skipped, but the count covers the whole pending list, earlier entries
    // included.
    for (const QString& argument : arguments)
        if (!argument.trimmed().isEmpty()) pendingInput.append(argument);
    const QString added = QStringLiteral("%1 items added").arg(pendingInput.count());
    m_window.setStatusText(added);
    writeLog(added);
    pendingInput.append(QStringLiteral(" "));
    // The scan timer is not started here.
    flags.stopRequested = false;
}

void SourceScanner::commandLineReceived(const QStringList& arguments)
{
    writeLog(QStringLiteral("Drag&Dropped %1 items").arg(arguments.size()));
    // Unlike dropFiles, blank entries are kept and no single-blank entry is appended.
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
    // Nothing to add means no status, log entry or timer start.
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
    // A missing hook counts as false here and in the other history hooks, and as an empty list for
    // watchedFolders.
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

bool SourceScanner::folderListed(const QString& folder) const
{
    return m_historyHooks.folderListed && m_historyHooks.folderListed(folder);
}

bool SourceScanner::inWatchedFolder(const QString& path) const
{
    return m_historyHooks.inWatchedFolder && m_historyHooks.inWatchedFolder(path);
}

bool SourceScanner::writerDone(const QString& path)
{
    bool inUse = false;
    // A settled path is forgotten, so a later hold on it is logged again.
    if (settledFiles.settled(path, &inUse)) {
        m_inUseSaid.remove(path);
        return true;
    }
    // Any unsettled path marks that writers are being waited for.
    m_waitingForWriters = true;
    // An in-use path is logged only once until it settles.
    if (inUse && !m_inUseSaid.contains(path)) {
        m_inUseSaid.insert(path);
        writeLog(path + QStringLiteral(" is in use by a different application, skipped"));
    }
    return false;
}

// --- Steps of parts that land later ------------------------------------------------------

void SourceScanner::scanDisc(const QString& path, const QString& label)
{
    // With this option set, a disc is read as VOB files instead of as titles.
    if (options.checked(QStringLiteral("vobmark"))) {
        scanVobFiles(path);
        return;
    }
    // Without a pickyDisc callback the scan is never picky.
    pickyDiscScan = pickyDisc && pickyDisc(label);
    discs.videoWindowId = videoWindowId;
    discs.scanDisc(path, label);
    identify.scanKind = QStringLiteral("video");
}

bool SourceScanner::scanDiscTitles(const QString& path)
{
    // Unlike scanDisc, the label is read from the path itself, and whether titles were found is
    // returned.
    const QString label = VolumeLabel(path);
    pickyDiscScan = pickyDisc && pickyDisc(label);
    discs.videoWindowId = videoWindowId;
    const bool found = discs.scanDisc(path, label);
    identify.scanKind = QStringLiteral("video");
    return found;
}

// "DVD as VOBs": each title set's VOB files are identified as files of their own.
void SourceScanner::scanVobFiles(const QString& path)
{
    const QFileInfo source(path);
    if (!source.isDir()) {
        writeLog(QStringLiteral("Only a DVD folder can be read as VOB files: ") + path);
        return;
    }
    // Stopping is checked between files, so the file being identified is finished first.
    for (const QString& file : FindFiles(path, QStringLiteral("*.vob"))) {
        if (flags.stopRequested) return;
        // The menus are no titles.
        if (QFileInfo(file).fileName().compare(QLatin1String("VIDEO_TS.VOB"),
                                               Qt::CaseInsensitive) == 0 ||
            file.endsWith(QLatin1String("_0.VOB"), Qt::CaseInsensitive))
            continue;
        identifyFile(file);
    }
}

// The default audio and subtitle choices of a freshly identified row.
void SourceScanner::applyDefaultStreamChoices(int row)
{
    // Rows below 1 and past the end are ignored.
    if (row < 1 || row >= queue.rowCount()) return;
    StreamPreferences preferences = StreamPreferences::fromOptions(options);
    preferences.subtitlesInPreferredLanguage = subtitlesInPreferredLanguage;
    // The whole row is copied, changed and written back in one step.
    QStringList cells = queue.grid.row(row);
    ApplyStreamDefaults(cells, preferences);
    queue.grid.setRow(row, cells);
}

void SourceScanner::addSkipEntry(const QString& entry)
{
    // Duplicates are ignored, and the signal is sent only when an entry was added.
    if (m_skipList.contains(entry)) return;
    m_skipList << entry;
    emit skipListChanged();
}

void SourceScanner::dropSkipEntries(const std::function<bool(const QString&)>& gone)
{
    // The signal is sent only when at least one entry was removed.
    if (m_skipList.removeIf(gone) > 0) emit skipListChanged();
}

} // namespace kestrova
