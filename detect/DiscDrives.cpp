/*
 * Handles the optical drives: "Scan DVD(s)" over every drive, and discs mounted or removed while
 * disc monitoring is on. An arrival is held in m_settling for settleMs, then offerDisc reads DVD
 * chapters, and either puts the mount point on the skip list or appends it to the pending input
 * and starts the scan timer. offerDisc also marks queue rows of that disc for conversion again. A
 * removal marks the drive's queue rows "No" and drops its skip, pending and dvdbox entries. Every
 * match between a drive and a row or entry goes through WholePath on both sides, so markers,
 * quotes and trailing slashes never decide it.
 */
#include "detect/DiscDrives.h"

#include "base/AppLog.h"
#include "base/CommandLine.h"
#include "base/Flags.h"
#include "base/OpticalDrives.h"
#include "base/WindowState.h"
#include "base/WorkingFolders.h"
#include "detect/DiscChapters.h"
#include "detect/QueueRow.h"
#include "detect/SelectionQueue.h"
#include "detect/SourceScanner.h"
#include "detect/TitleText.h"
#include "engine/EngineHost.h"
#include "settings/Options.h"

#include <QDir>
#include <QTimer>

namespace kestrova {

namespace {

// The path as a whole, without the force marker, quotes or a trailing "/".
QString WholePath(QString path)
{
    // Example: " *\"/media/dvd/\"" loses the blanks, the "*" and the quotes, and cleanPath makes
    // it "/media/dvd".
    path = path.trimmed();
    while (path.startsWith(QLatin1Char('*')))
        path.remove(0, 1);
    if (path.size() >= 2 && path.startsWith(QLatin1Char('"')) && path.endsWith(QLatin1Char('"')))
        path = path.mid(1, path.size() - 2);
    if (path.isEmpty()) return {};
    return QDir::cleanPath(path);
}

// The path after "-dvd-device " or "-bluray-device ": a quoted path (with "\"" for a quote
// inside), or the text up to the next blank.
QString DevicePathOf(const QString& engineInput)
{
    // "-dvd-device " is searched before "-bluray-device ", without regard to letter case, and the
    // first found decides.
    for (const QLatin1String option :
         {QLatin1String("-dvd-device "), QLatin1String("-bluray-device ")}) {
        const qsizetype at = engineInput.indexOf(option, 0, Qt::CaseInsensitive);
        if (at < 0) continue;
        const QString rest = engineInput.mid(at + option.size());
        if (rest.startsWith(QLatin1Char('"'))) {
            QString path;
            for (qsizetype i = 1; i < rest.size(); ++i) {
                if (rest[i] == QLatin1Char('\\') && i + 1 < rest.size() &&
                    rest[i + 1] == QLatin1Char('"')) {
                    path += QLatin1Char('"');
                    ++i;
                } else if (rest[i] == QLatin1Char('"')) {
                    return path;
                } else {
                    path += rest[i];
                }
            }
            return path;
        }
        return rest.section(QLatin1Char(' '), 0, 0);
    }
    return {};
}

} // namespace

DiscDrives::DiscDrives(Services services, QObject* parent)
    : QObject(parent)
    , m_s(std::move(services))
{}

bool DiscDrives::RowReadsDrive(const QString& source, const QString& engineInput,
                               const QString& mountPoint)
{
    const QString root = WholePath(mountPoint);
    // An empty mount point, or "/", is refused; otherwise every absolute path would count as being
    // on the drive.
    if (root.isEmpty() || root == QLatin1String("/")) return false;
    const auto within = [&root](const QString& path) {
        const QString clean = WholePath(path);
        // The added "/" keeps "/media/dvd2" from counting as inside "/media/dvd".
        return clean == root || clean.startsWith(root + QLatin1Char('/'));
    };
    return within(source) || within(DevicePathOf(engineInput));
}

void DiscDrives::status(const QString& text, bool logged)
{
    m_s.window.setStatusText(text);
    if (logged) m_s.log.write(text);
}

void DiscDrives::addSkip(const QString& root)
{
    // The "*" is the marker WholePath strips, so discRemoved's RowReadsDrive test still finds this
    // entry.
    m_s.scanner.addSkipEntry(QLatin1Char('*') + root);
}

void DiscDrives::readIfo(const QString& root)
{
    // The chapters are read on the user-interface thread and mark the engine busy for a
    // moment: never while an engine of someone else's is running.
    if (m_s.flags.engineBusy()) return;
    // The flag set here is cleared by the 100 ms timer that ReadIfoChapters starts; waitForEngine
    // is called only after that timer is running.
    m_s.flags.setEngineBusy(true);
    ReadIfoChapters(root + QStringLiteral("/VIDEO_TS/"), m_s.options, m_s.log, m_s.flags,
                    m_ifoMemo);
    m_s.engine.waitForEngine();
}

void DiscDrives::bscanClick()
{
    const QList<OpticalDrive> drives = ListOpticalDrives();
    bool found = false;
    // Drives are taken from the last to the first, so their discs reach the pending list in that
    // order.
    for (qsizetype i = drives.size() - 1; i >= 0; --i) {
        const OpticalDrive& drive = drives[i];
        if (drive.unmountedDisc)
            m_s.log.write(QStringLiteral("The disc in ") + drive.device +
                          QStringLiteral(" is not mounted; mount it to convert it"));
        // Drives without a disc or with one that cannot be read are passed over silently.
        if (!drive.ready || drive.content.isEmpty()) continue;
        // Content "DVD" means a DVD and any other non-empty content a Blu-ray; with announce false
        // no row is marked and no reload happens.
        offerDisc(drive.mountPoint, drive.content == QLatin1String("DVD"), false);
        found = true;
    }
    // No disc, no message.
    if (found) m_s.log.write(m_s.window.statusText());
}

void DiscDrives::offerDisc(const QString& root, bool dvd, bool announce)
{
    if (dvd) readIfo(root);
    QString label = DriveVolumeLabel(root);
    label.remove(QLatin1Char('*'));
    // The disc is skipped only with checkbox13 checked, the callback set and returning true.
    bool skip = m_s.options.checked(QStringLiteral("checkbox13")) && m_s.convertedBefore &&
                m_s.convertedBefore(root);
    // Rows of this disc: back to "Yes" when their title carries the label; any row of it
    // means the disc is queued, so it is not skipped.
    const QString lowerLabel = label.toLower();
    const QString cleanLabel = CleanTitle(label).toLower();
    bool marked = false;
    SelectionQueue& queue = m_s.queue;
    for (int row = 1; row < queue.rowCount(); ++row) {
        if (!queue.isDataRow(row) ||
            !RowReadsDrive(queue.cell(row, Q::SourcePath), queue.cell(row, Q::EngineInput), root))
            continue;
        // Any queued row that reads this drive cancels the skip, whether or not its title matches
        // the label.
        skip = false;
        const QString title = QLatin1Char(' ') + queue.cell(row, Q::Title).toLower();
        if (announce && (title.contains(lowerLabel) || title.contains(cleanLabel))) {
            queue.setCell(row, Q::Convert, QStringLiteral("Yes"));
            marked = true;
        }
    }
    if (marked) emit queueChanged();
    if (skip) {
        status(label + QStringLiteral(" skipped"), false);
        addSkip(root);
        return;
    }
    if (announce) {
        status((dvd ? QStringLiteral("DVD ") : QStringLiteral("Bluray ")) + label +
                   QStringLiteral(" added"),
               true);
        // A reload happens only for an announced DVD with at least one row marked again.
        if (marked && dvd) reloadDrive(root);
    } else {
        status((dvd ? QStringLiteral("DVD: ") : QStringLiteral("Bluray: ")) + CleanTitle(label),
               false);
    }
    // A disc whose titles are queued already adds none twice (the scan's own check).
    if (!m_s.scanner.pendingInput.entries().contains(root)) m_s.scanner.pendingInput.append(root);
    // Clearing the stop request and starting the timer lets the scan cycle pick the entry up.
    m_s.flags.stopRequested = false;
    m_s.scanner.scanTimer.start();
}

void DiscDrives::discArrived(const QString& device, const QString& mountPoint)
{
    if (m_s.refreshFreeSpace) m_s.refreshFreeSpace();
    if (!m_s.options.checked(QStringLiteral("checkbox10"))) return;
    const QString root = WholePath(mountPoint);
    // A second arrival for a root that is still settling schedules no second read.
    if (m_settling.contains(root)) return;
    m_settling.insert(root);
    m_s.log.write(QStringLiteral("Disc inserted: ") + device + QStringLiteral(" at ") + root);
    QTimer::singleShot(settleMs, this, [this, root] { settled(root); });
}

void DiscDrives::settled(const QString& root)
{
    m_settling.remove(root);
    // The disc may have gone again while the drive settled.
    if (!DriveReady(root)) return;
    const QString content = DiscContent(root);
    if (content.isEmpty()) return;
    offerDisc(root, content == QLatin1String("DVD"), true);
    // This also logs a skip message, which offerDisc's status() did not log.
    m_s.log.write(m_s.window.statusText());
}

void DiscDrives::discRemoved(const QString&, const QString& mountPoint)
{
    if (m_s.refreshFreeSpace) m_s.refreshFreeSpace();
    const QString root = WholePath(mountPoint);
    // A settle still running for this root finds DriveReady false or no content and offers
    // nothing.
    m_settling.remove(root);
    m_s.flags.discRemoved = true;
    status(QStringLiteral("Drive ") + root + QStringLiteral(" removed"), true);
    SelectionQueue& queue = m_s.queue;
    bool changed = false;
    for (int row = 1; row < queue.rowCount(); ++row) {
        if (!queue.isDataRow(row) ||
            !RowReadsDrive(queue.cell(row, Q::SourcePath), queue.cell(row, Q::EngineInput), root))
            continue;
        queue.setCell(row, Q::Convert, QStringLiteral("No"));
        changed = true;
    }
    // An empty engine input makes only the entry itself count.
    m_s.scanner.dropSkipEntries(
        [&root](const QString& entry) { return RowReadsDrive(entry, {}, root); });
    // Pending entries of the drive are emptied; the scan passes over empty entries.
    QStringList pending = m_s.scanner.pendingInput.entries();
    // entries() is a copy, so the list is rebuilt from it, and only when something was removed.
    if (pending.removeIf([&root](const QString& e) { return WholePath(e) == root; }) > 0) {
        m_s.scanner.pendingInput.clear();
        for (const QString& entry : std::as_const(pending))
            m_s.scanner.pendingInput.append(entry);
    }
    // dvdbox entries are emptied in place, not removed, so the others keep their positions.
    for (QString& entry : m_s.scanner.scanLists.dvdbox)
        if (WholePath(entry) == root) entry.clear();
    if (changed) emit queueChanged();
}

void DiscDrives::reloadDrive(const QString& mountPoint)
{
    const QString root = WholePath(mountPoint);
    status(QStringLiteral("Reloading Drive ") + root, true);
    // The reload is passed over entirely and is not counted in m_reloads.
    if (m_s.flags.engineBusy()) {
        // Re-inserting a queued disc during a conversion must not end it.
        m_s.log.write(QStringLiteral("Drive ") + root +
                      QStringLiteral(" not reloaded: an engine is running"));
        return;
    }
    ++m_reloads;
    // The engine path is quoted and the root quoted as an argument: the first DVD title plays for
    // one second with no video output and muted sound, just to spin the disc.
    m_s.engine.runEngine(QLatin1Char('"') + m_s.folders.engineFolder +
                         QStringLiteral("mplayer3.exe\" -af volume=-200 -vo null -endpos 1 "
                                        "-identify -dvd-device ") +
                         QuoteArgument(root) + QStringLiteral(" dvd://"));
}

} // namespace kestrova
