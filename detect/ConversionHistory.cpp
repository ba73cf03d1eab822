/*
 * Keeps the conversion history (which file names were converted for which device) and the list of
 * watched folders, in memory and in two files in the settings folder. Every change is a function
 * queued on m_unwrittenTable or m_unwrittenTrack. changeTable and changeTrack take the lock file,
 * reread the file so that another process's writes survive, replay every queued change on it,
 * publish the result and write it back. They clear the queue only when the write succeeded.
 * rebuildIndex turns the table into a map from lowercase base name to devices, which recorded and
 * notdone consult, and load seeds the written snapshots from the files.
 */
#include "detect/ConversionHistory.h"

#include "base/AppLog.h"
#include "base/DesktopShortcuts.h"
#include "base/GridFiles.h"
#include "base/WholeFile.h"
#include "base/WorkingFolders.h"
#include "detect/SourcePaths.h"
#include "detect/TitleText.h"
#include "settings/Options.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <climits>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kestrova {

namespace {

// The Device value of a row that counts for every device: rebuildIndex keeps any case of it as
// this exact text, and recordOutput, importPaths and ignoreProfile write it.
const QString kAll = QStringLiteral("*ALL*");

// The lock file beside the two files: whoever changes them holds it for the length of one
// read-change-write. A lock of a process that died goes with it.
class HistoryFileLock {
public:
    // With an empty settings folder nothing is opened and no problem is set, so held() is false
    // while problem() is empty, and changeTable then keeps the table in memory only. Otherwise a
    // non-blocking flock is retried every 10 ms for up to 10 seconds. Any failure closes the
    // descriptor, so held() is true only while problem() is empty.
    explicit HistoryFileLock(const QString& settingsFolder)
    {
        if (settingsFolder.isEmpty()) return;
        const QByteArray path = QFile::encodeName(settingsFolder + QStringLiteral("history.lock"));
        // O_NOFOLLOW refuses a symbolic link at the lock path, O_CLOEXEC keeps the descriptor out
        // of started programs, and 0644 applies only when the file is created.
        m_fd = open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (m_fd < 0) {
            m_problem = QString::fromLocal8Bit(strerror(errno));
            return;
        }
        // Another writer holds it only while it writes a file: a few seconds are plenty.
        QElapsedTimer waited;
        waited.start();
        while (flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            // EWOULDBLOCK means another holder and EINTR an interrupted call; both are retried,
            // while any other error ends the wait at once.
            if (errno != EWOULDBLOCK && errno != EINTR) {
                m_problem = QString::fromLocal8Bit(strerror(errno));
                break;
            }
            if (waited.elapsed() > 10000) {
                m_problem = QStringLiteral("another program holds the history's lock");
                break;
            }
            QThread::msleep(10);
        }
        if (!m_problem.isEmpty()) {
            close(m_fd);
            m_fd = -1;
        }
    }
    ~HistoryFileLock()
    {
        // Closing the descriptor drops the flock, so the lock lasts exactly as long as this
        // object.
        if (m_fd >= 0) close(m_fd);
    }
    // A copy would close the same descriptor twice.
    HistoryFileLock(const HistoryFileLock&) = delete;
    HistoryFileLock& operator=(const HistoryFileLock&) = delete;

    bool held() const { return m_fd >= 0; }
    const QString& problem() const { return m_problem; }

private:
    int m_fd = -1;
    QString m_problem;
};

// Sets the column count and keeps at least two rows: row 0 for the titles, row 1 for the first
// entry or an empty placeholder that addRow fills. Rows already present are kept.
void SetTitles(Grid& grid)
{
    grid.setColumnCount(HistoryColumn::Count);
    if (grid.rowCount() < 2) grid.setRowCount(2);
    grid.setCell(0, HistoryColumn::Number, QStringLiteral("#"));
    grid.setCell(0, HistoryColumn::Date, QStringLiteral("Date"));
    grid.setCell(0, HistoryColumn::Device, QStringLiteral("Device"));
    grid.setCell(0, HistoryColumn::Name, QStringLiteral("Name"));
}

// The video extensions an import accepts without the user's list.
const QStringList& ImportExtensions()
{
    // Built once on the first call; importPaths compares FileExtension results against it.
    static const QStringList known =
        QStringLiteral("avi 3gp ogm evo mod flv wmv mp4 mov mpg mkv wtv ts m1v m2v m4v tp trp m2t "
                       "m2ts mts rmp4 mpeg m2p")
            .split(QLatin1Char(' '));
    return known;
}

// A regular file, or nothing of that name (a named pipe would block the read).
bool ReadableFile(const QString& path)
{
    // A missing file counts as readable, so the loader can report it as Missing rather than
    // broken.
    const QFileInfo info(path);
    return !info.exists() || info.isFile();
}

} // namespace

QString HistoryKey(const QString& name)
{
    // For example "/rec/Show.MKV" gives "show.mkv"; a name without '/' is lowered whole, because
    // lastIndexOf returns -1 and mid(0) takes everything.
    return name.mid(name.lastIndexOf(QLatin1Char('/')) + 1).toLower();
}

QString HistoryDate(const QDate& date)
{
    // Month first, both month and day zero-padded, then the four-digit year.
    return date.toString(QStringLiteral("MM/dd/yyyy"));
}

QString WatchedFolderEntry(const QString& folder)
{
    // Trims, then collapses every run of slashes into one, so " /media//tv " becomes "/media/tv"
    // before WithTrailingSlash.
    QString entry = folder.trimmed();
    while (entry.contains(QLatin1String("//")))
        entry.replace(QLatin1String("//"), QLatin1String("/"));
    return WithTrailingSlash(entry);
}

QByteArray FoldersFileBytes(const QStringList& track)
{
    // One UTF-8 line per entry, each ended by CRLF; ReadFoldersFile reads this and plain LF alike.
    QByteArray bytes;
    for (const QString& entry : track)
        bytes += entry.toUtf8() + "\r\n";
    return bytes;
}

QStringList ReadFoldersFile(const QByteArray& bytes, QStringList* refused)
{
    // Splits on LF, drops a trailing CR and blank lines, and passes each kept line through
    // WatchedFolderEntry. A line over PATH_MAX bytes or holding a NUL is left out. When refused is
    // given, it receives the line's first 60 bytes, with NULs shown as U+FFFD, followed by its
    // byte count.
    QStringList track;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0) end = bytes.size();
        QByteArray line = bytes.mid(start, end - start);
        // After a last line without LF, end + 1 passes the size and ends the loop.
        start = end + 1;
        if (line.endsWith('\r')) line.chop(1);
        if (line.trimmed().isEmpty()) continue;
        // No folder path is longer than the system's limit or holds a NUL byte.
        if (line.size() > PATH_MAX || line.contains('\0')) {
            if (refused)
                *refused << QString::fromUtf8(line.left(60)).replace(QChar(0), QChar(0xfffd)) +
                                QStringLiteral("... (%1 bytes)").arg(line.size());
            continue;
        }
        track << WatchedFolderEntry(QString::fromUtf8(line));
    }
    return track;
}

QList<int> MatchingRows(const Grid& grid, const Grid& from, const QList<int>& rows)
{
    // Maps rows picked in `from` (the table as shown) to rows of `grid` (the table just reread,
    // which another writer may have changed). Duplicate picks, row 0 and rows outside `from` are
    // dropped, and so is a pick that has no row with identical cells. The result is descending, so
    // callers can remove rows without shifting the ones still to come. For example, the picks
    // {3,1,3} become {1,3} and are handled as 3, then 1.
    QList<int> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    QList<int> found;
    for (auto it = sorted.crbegin(); it != sorted.crend(); ++it) {
        if (*it < 1 || *it >= from.rowCount()) continue;
        const QStringList cells = from.row(*it);
        // The same row, when the other writer left the file as we saw it; otherwise the last
        // row of that text not taken yet.
        if (*it < grid.rowCount() && grid.row(*it) == cells && !found.contains(*it)) {
            found << *it;
            continue;
        }
        // Searching from the bottom and skipping rows already found lets two identical picked rows
        // map to two distinct rows.
        for (int row = grid.rowCount() - 1; row >= 1; --row) {
            if (!found.contains(row) && grid.row(row) == cells) {
                found << row;
                break;
            }
        }
    }
    std::sort(found.begin(), found.end(), std::greater<int>());
    return found;
}

ConversionHistory::ConversionHistory(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    // Both tables start as a title row plus an empty row until load or a change reads the file.
    SetTitles(m_database);
    SetTitles(m_writtenTable);
}

QString ConversionHistory::historyFile() const
{
    return m_services.folders.settingsFolder + QStringLiteral("filelist.db");
}

QString ConversionHistory::foldersFile() const
{
    return m_services.folders.settingsFolder + QStringLiteral("folders.db");
}

void ConversionHistory::report(const QString& message)
{
    // The composition logs it and tells the user.
    emit failed(message);
}

void ConversionHistory::keepBrokenCopy(const QString& path, const QString& reason)
{
    // Each path is copied at most once per object, so a file that stays broken does not leave a
    // new copy at every change.
    if (m_keptCopies.contains(path)) return;
    m_keptCopies << path;
    // Only a file's contents are worth a copy: reading a named pipe would wait for a writer.
    if (!QFileInfo(path).isFile()) {
        report(reason + QStringLiteral("; it is replaced by a file at the next change"));
        return;
    }
    // The copy sits beside the file and is named by a timestamp down to milliseconds.
    const QString copy =
        path + QStringLiteral(".broken-") +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss-zzz"));
    if (QFile::copy(path, copy))
        report(reason + QStringLiteral("; the file was kept as ") + copy);
    else
        report(reason + QStringLiteral("; a copy could not be kept as ") + copy);
}

bool ConversionHistory::readTable(Grid& grid)
{
    // grid is replaced only by a complete load. A missing, non-regular or failing file leaves grid
    // as it was and returns false, so changeTable falls back to the last written table.
    if (!ReadableFile(historyFile())) {
        keepBrokenCopy(historyFile(), historyFile() + QStringLiteral(": not a regular file"));
        return false;
    }
    QString error;
    Grid read(HistoryColumn::Count, 2);
    const GridLoad result = LoadCellList(read, historyFile(), &error);
    // A missing file is normal on first use and is not reported.
    if (result == GridLoad::Missing) return false;
    if (result == GridLoad::Failed) {
        keepBrokenCopy(historyFile(), error);
        return false;
    }
    SetTitles(read);
    grid = read;
    return true;
}

bool ConversionHistory::readTrack(QStringList& list)
{
    // Returns false and leaves list untouched when the file is missing, not regular or cannot be
    // opened. Refused lines are reported, but the other entries are still returned, together with
    // true.
    QFile file(foldersFile());
    if (!file.exists()) return false;
    // A named pipe would wait for a writer.
    if (!QFileInfo(file).isFile()) {
        keepBrokenCopy(foldersFile(), foldersFile() + QStringLiteral(": not a regular file"));
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        report(foldersFile() + QStringLiteral(": ") + file.errorString());
        return false;
    }
    QStringList refused;
    list = ReadFoldersFile(file.readAll(), &refused);
    if (!refused.isEmpty())
        keepBrokenCopy(foldersFile(), foldersFile() + QStringLiteral(": entries left out: ") +
                                          refused.join(QStringLiteral(", ")));
    return true;
}

void ConversionHistory::load()
{
    // The lock's problem is ignored here: the files are read whether or not the lock was taken,
    // and every queued change is dropped.
    const HistoryFileLock lock(m_services.folders.settingsFolder);
    Grid table(HistoryColumn::Count, 2);
    QString error;
    const GridLoad result =
        ReadableFile(historyFile()) ? LoadCellList(table, historyFile(), &error) : GridLoad::Failed;
    // A non-regular file comes back as Failed without an error text, which is supplied here.
    if (result == GridLoad::Failed && error.isEmpty())
        error = historyFile() + QStringLiteral(": not a regular file");
    if (result == GridLoad::Failed) {
        // What was read before the failure stays: no row is lost to a broken cell.
        keepBrokenCopy(historyFile(), error);
        // A load that left not even a title row starts over as an empty table.
        if (table.rowCount() < 1) table = Grid(HistoryColumn::Count, 2);
    }
    SetTitles(table);
    m_database = table;
    m_writtenTable = table;
    m_unwrittenTable.clear();
    rebuildIndex();
    QStringList track;
    // The result is ignored: a missing or unreadable folders file gives an empty list.
    readTrack(track);
    m_track = track;
    m_writtenTrack = track;
    m_unwrittenTrack.clear();
    emit historyChanged();
    emit watchedFoldersChanged();
}

bool ConversionHistory::changeTable(TableChange change)
{
    // An empty change only retries the write. Each call starts from the last written table, or
    // from the file reread under the lock, and replays every queued change in order. A change
    // waiting for a failed write is therefore applied once per attempt and never stacked. The
    // table is published before the write, and after a lock or write failure the queue stays for
    // the next call.
    if (change) m_unwrittenTable << std::move(change);
    const HistoryFileLock lock(m_services.folders.settingsFolder);
    Grid table = m_writtenTable;
    QString problem = lock.problem();
    // If the read fails, table keeps m_writtenTable.
    if (lock.held()) readTable(table);
    for (const TableChange& unwritten : std::as_const(m_unwrittenTable))
        unwritten(table);
    SetTitles(table);
    m_database = table;
    rebuildIndex();
    emit historyChanged();
    if (problem.isEmpty()) {
        QString error;
        // Without a settings folder the table lives in memory only.
        if (m_services.folders.settingsFolder.isEmpty() ||
            SaveCellList(table, historyFile(), &error)) {
            m_writtenTable = table;
            m_unwrittenTable.clear();
            return true;
        }
        problem = error;
    }
    report(QStringLiteral("The conversion history could not be written (") + problem +
           QStringLiteral("); it is kept and written with the next change"));
    return false;
}

bool ConversionHistory::changeTrack(ListChange change)
{
    // Works like changeTable for the folder list, written as FoldersFileBytes.
    if (change) m_unwrittenTrack << std::move(change);
    const HistoryFileLock lock(m_services.folders.settingsFolder);
    QStringList track = m_writtenTrack;
    QString problem = lock.problem();
    if (lock.held()) readTrack(track);
    for (const ListChange& unwritten : std::as_const(m_unwrittenTrack))
        unwritten(track);
    m_track = track;
    emit watchedFoldersChanged();
    if (problem.isEmpty()) {
        QString reason;
        if (m_services.folders.settingsFolder.isEmpty() ||
            SaveWholeFile(foldersFile(), FoldersFileBytes(track), &reason)) {
            m_writtenTrack = track;
            m_unwrittenTrack.clear();
            return true;
        }
        problem = foldersFile() + QStringLiteral(": ") + reason;
    }
    report(QStringLiteral("The watched folders could not be written (") + problem +
           QStringLiteral("); they are kept and written with the next change"));
    return false;
}

void ConversionHistory::rebuildIndex()
{
    // Each key is the HistoryKey of a name. Its value lists each device once, lowercased after
    // CleanDeviceName, except that any case of "*ALL*" is stored as kAll.
    m_index.clear();
    m_index.reserve(m_database.rowCount());
    // Row 0 counts too: a title row is only text.
    for (int row = 0; row < m_database.rowCount(); ++row) {
        const QString& name = m_database.cell(row, HistoryColumn::Name);
        if (name.isEmpty()) continue;
        const QString& device = m_database.cell(row, HistoryColumn::Device);
        const QString cleaned = device.compare(kAll, Qt::CaseInsensitive) == 0
                                    ? kAll
                                    : CleanDeviceName(device).toLower();
        QStringList& devices = m_index[HistoryKey(name)];
        if (!devices.contains(cleaned)) devices << cleaned;
    }
}

bool ConversionHistory::recorded(const QString& path) const
{
    // True when the base name, compared case-insensitively, is indexed for kAll or for one of the
    // current device models after the same cleaning. With no models from services the loop never
    // runs, so even a kAll row gives false.
    const auto it = m_index.constFind(HistoryKey(path));
    if (it == m_index.constEnd()) return false;
    const QStringList models = m_services.deviceModels ? m_services.deviceModels() : QStringList();
    for (const QString& model : models) {
        const QString cleaned = CleanDeviceName(model).toLower();
        for (const QString& device : *it)
            if (device == kAll || device == cleaned) return true;
    }
    return false;
}

bool ConversionHistory::notdone(const QString& path) const
{
    // With option "checkbox13" unchecked, every file counts as not done.
    return !(recorded(path) && m_services.options.checked(QStringLiteral("checkbox13")));
}

void ConversionHistory::addRow(Grid& grid, const QString& device, const QString& name) const
{
    // Fills the last row when its Number cell is empty (the placeholder made by SetTitles), else
    // appends a row. Number is the row index zero-padded to five digits, so row 7 gives "00007".
    int row = grid.rowCount() - 1;
    if (!grid.cell(row, HistoryColumn::Number).isEmpty()) row = grid.appendRow();
    grid.setCell(row, HistoryColumn::Number, QString::asprintf("%5.5d", row));
    grid.setCell(row, HistoryColumn::Date, HistoryDate(m_services.today()));
    grid.setCell(row, HistoryColumn::Device, device);
    grid.setCell(row, HistoryColumn::Name, name);
}

void ConversionHistory::add2FileList(const QString& device, const QString& name)
{
    // The exact, case-sensitive check runs inside the change, so a replay on a reread table adds
    // no second row when another writer added the same one.
    changeTable([this, device, name](Grid& grid) {
        for (int row = 0; row < grid.rowCount(); ++row)
            if (grid.cell(row, HistoryColumn::Name) == name &&
                grid.cell(row, HistoryColumn::Device) == device)
                return;
        addRow(grid, device, name);
    });
}

void ConversionHistory::recordOutput(const QString& path)
{
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    // A path ending in '/' or a blank base name records nothing.
    if (name.trimmed().isEmpty()) return;
    // Once is enough: every device counts it.
    changeTable([this, name](Grid& grid) {
        // The search starts at row 1, so the title row never counts as a match.
        for (int row = 1; row < grid.rowCount(); ++row)
            if (grid.cell(row, HistoryColumn::Name) == name &&
                grid.cell(row, HistoryColumn::Device) == kAll)
                return;
        addRow(grid, kAll, name);
    });
}

int ConversionHistory::importPaths(const QStringList& entries)
{
    // Lists of its own: an import never disturbs a scan cycle.
    QStringList filelist;
    QStringList folderlist;
    const bool bluray = m_services.options.checked(QStringLiteral("bluray"));
    for (QString entry : entries) {
        if (entry.trimmed().isEmpty()) continue;
        const QString extension = FileExtension(entry);
        if ((extension == QLatin1String("lnk") || extension == QLatin1String("desktop")) &&
            SourceFault(entry).isEmpty()) {
            entry = ResolveShortcut(entry);
            if (entry.isEmpty()) continue; // a link that leads nowhere
        }
        if (IsDvdDisc(entry) ||
            (bluray && (IsBlurayDiscStructure(entry) || IsBlurayStructure(entry))))
            continue;
        if (QFileInfo(entry).isDir())
            folderlist << entry;
        else
            filelist << entry;
    }
    for (const QString& folder : std::as_const(folderlist))
        filelist << FindFiles(folder, QStringLiteral("*"));
    QStringList accepted;
    QSet<QString> seen;
    const bool mp3 = m_services.options.checked(QStringLiteral("doMP3"));
    for (QString entry : std::as_const(filelist)) {
        // Only the first '*' in a path is removed, before the extension is taken.
        const qsizetype star = entry.indexOf(QLatin1Char('*'));
        if (star >= 0) entry.remove(star, 1);
        entry = entry.trimmed();
        const QString extension = FileExtension(entry);
        const bool ok = ImportExtensions().contains(extension) ||
                        (extension == QLatin1String("mp3") && mp3) ||
                        (extension != QLatin1String("mp3") && m_services.isVideoExtension &&
                         m_services.isVideoExtension(entry));
        if (ok && !entry.isEmpty() && !seen.contains(entry)) {
            seen.insert(entry);
            accepted << entry;
        }
    }
    if (accepted.isEmpty()) return 0;
    // The list is captured by value, so a retry after a failed write replays the same rows.
    changeTable([this, accepted](Grid& grid) {
        for (const QString& entry : accepted)
            addRow(grid, kAll, entry.mid(entry.lastIndexOf(QLatin1Char('/')) + 1));
    });
    return int(accepted.size());
}

void ConversionHistory::removeRows(const QList<int>& rows)
{
    // Row numbers refer to the table the user saw; this snapshot lets MatchingRows find the same
    // rows in the table reread under the lock.
    const Grid seen = m_database;
    changeTable([seen, rows](Grid& grid) {
        for (const int row : MatchingRows(grid, seen, rows)) {
            grid.clearRow(row);
            // The row is emptied first and removed only while more than two rows exist, so the
            // title row and one row remain.
            if (grid.rowCount() > 2) grid.removeRow(row);
        }
    });
}

void ConversionHistory::ignoreProfile(const QList<int>& rows)
{
    const Grid seen = m_database;
    changeTable([seen, rows](Grid& grid) {
        // The matched rows then count for every device.
        for (const int row : MatchingRows(grid, seen, rows))
            grid.setCell(row, HistoryColumn::Device, kAll);
    });
}

void ConversionHistory::clear()
{
    // Resets to the title row and one empty row, written like any other change.
    changeTable([](Grid& grid) { grid = Grid(HistoryColumn::Count, 2); });
}

int ConversionHistory::search(const QString& text, int currentRow) const
{
    // Returns the first row from currentRow + 1 on whose cells contain text, ignoring case. It
    // wraps to row 0 only when that start is past the end; rows before the start are not searched.
    // With 10 rows, currentRow 9 starts at 0, while currentRow 4 with the only match in row 2
    // gives -1.
    if (text.isEmpty()) return -1;
    int start = std::max(currentRow + 1, 0);
    if (start >= m_database.rowCount()) start = 0;
    for (int row = start; row < m_database.rowCount(); ++row)
        for (int column = 0; column < m_database.columnCount(); ++column)
            if (m_database.cell(row, column).contains(text, Qt::CaseInsensitive)) return row;
    return -1;
}

void ConversionHistory::addWatchedFolder(const QString& folder)
{
    if (folder.trimmed().isEmpty()) return;
    const QString entry = WatchedFolderEntry(folder);
    // A folder already in the list is added again; watchFolderOnce checks first.
    changeTrack([entry](QStringList& track) { track << entry; });
}

void ConversionHistory::watchFolderOnce(const QString& folder)
{
    if (folder.trimmed().isEmpty()) return;
    const QString entry = WatchedFolderEntry(folder);
    // The shown list is checked to spare a write, and the change checks again because the reread
    // file may differ.
    if (m_track.contains(entry)) return;
    changeTrack([entry](QStringList& track) {
        if (!track.contains(entry)) track << entry;
    });
}

void ConversionHistory::watchDropped(const QStringList& names)
{
    QStringList entries;
    for (const QString& name : names) {
        if (name.trimmed().isEmpty()) continue;
        const QFileInfo info(name);
        // A dropped file stands for the folder it lies in.
        entries << WatchedFolderEntry(info.isDir() ? name : info.absolutePath());
    }
    if (entries.isEmpty()) return;
    changeTrack([entries](QStringList& track) { track << entries; });
}

void ConversionHistory::removeWatchedFolder(int index)
{
    if (index < 0 || index >= m_track.size()) return;
    const QString entry = m_track.at(index);
    // The index may be stale after a reread, so the entry's text decides: if that index no longer
    // holds it, the first equal entry is removed.
    changeTrack([entry, index](QStringList& track) {
        if (index < track.size() && track.at(index) == entry)
            track.removeAt(index);
        else
            track.removeOne(entry);
    });
}

void ConversionHistory::clearWatchedFolders()
{
    changeTrack([](QStringList& track) { track.clear(); });
}

QString ConversionHistory::watchedFolderOf(const QString& path) const
{
    // The first entry that prefixes the path wins, in list order; an entry ending in '/' keeps
    // "/tv/" from matching "/tvshows/x".
    for (const QString& folder : m_track)
        if (path.startsWith(folder)) return folder;
    return {};
}

bool ConversionHistory::save()
{
    // Every change went to the files already; what could not be written is tried again.
    bool ok = true;
    // A missing file is written too, so this call creates it.
    if (!m_unwrittenTable.isEmpty() || !QFileInfo::exists(historyFile()))
        ok = changeTable({}) && ok;
    if (!m_unwrittenTrack.isEmpty() || !QFileInfo::exists(foldersFile()))
        ok = changeTrack({}) && ok;
    return ok;
}

} // namespace kestrova
