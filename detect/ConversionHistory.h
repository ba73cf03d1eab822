#pragma once

#include "base/Grid.h"

#include <QDate>
#include <QHash>
#include <QObject>
#include <QStringList>

#include <functional>

namespace kestrova {

class AppLog;
class Options;
struct WorkingFolders;

// The columns of a history row; the table keeps 60 columns, of which these four are used.
namespace HistoryColumn {
constexpr int Number = 0; // the row's index when written, "%5.5d"
constexpr int Date = 1;   // "mm/dd/yyyy"
constexpr int Device = 2; // the cleaned device name, or "*ALL*" for every device
constexpr int Name = 3;   // the source's file name (for a disc title, the disc name)
constexpr int Count = 60;
} // namespace HistoryColumn

// The conversion history (`database`, "filelist.db") and the watched folders (`track`,
// "folders.db"): which source was converted for which device, and the folders whose new files
// are converted unattended. Every change reaches the disk at once, applied to the file as it is
// on disk under a lock file, so that the window and a headless watcher never lose each other's
// rows.
class ConversionHistory : public QObject {
    Q_OBJECT
public:
    struct Services {
        AppLog& log;
        const Options& options;
        const WorkingFolders& folders; // the settings folder holds both files and their locks
        // Column 0 ("Model") of every device row of the multi-device list.
        std::function<QStringList()> deviceModels;
        // `IsVideoExtension`: the extension is in the user's list of video extensions.
        std::function<bool(const QString&)> isVideoExtension = {};
        // Today's date (tests replace it).
        std::function<QDate()> today = [] { return QDate::currentDate(); };
    };
    explicit ConversionHistory(Services services, QObject* parent = nullptr);

    // Reads both files (a missing file leaves the table or list empty; a file that cannot be
    // read is kept as a copy and logged before anything is written over it).
    void load();

    // The table: row 0 holds the titles; an empty table has two rows.
    const Grid& database() const { return m_database; }

    // `notdone`: true when the source still has to be converted.
    bool notdone(const QString& path) const;
    // True when some row counts the source as converted for the device list, whatever
    // "Skip previously  converted files" says (files from watched folders are always tested).
    bool recorded(const QString& path) const;

    // `Add2FileList`: records a finished job (device: job column 9, name: job column 57).
    void add2FileList(const QString& device, const QString& name);
    // Records a file the program made itself, so that it never comes back as a source.
    void recordOutput(const QString& path);
    // The import ("Add" of the history group, a drop answered Yes): every video named, or found
    // in a folder named, is recorded as converted for every device. Returns the rows added.
    int importPaths(const QStringList& entries);

    // History edits; rows are table rows from 1.
    void removeRows(const QList<int>& rows);
    void ignoreProfile(const QList<int>& rows);
    void clear();
    // "Search": the row that holds `text` after `currentRow`, or -1.
    int search(const QString& text, int currentRow) const;

    // Watched folders, each ending in "/".
    const QStringList& watchedFolders() const { return m_track; }
    // "Add" of the folder group: the folder itself.
    void addWatchedFolder(const QString& folder);
    // A drop answered No: each dropped folder itself, a dropped file's folder.
    void watchDropped(const QStringList& names);
    void removeWatchedFolder(int index);
    void clearWatchedFolders();

    // Writes both files (closing the window, exit). False when a file could not be written;
    // the reason went to failed().
    bool save();

    // Adds `folder` to the watched list unless it is listed already (a folder the scan cycle
    // was given while "Remember added folders" is on).
    void watchFolderOnce(const QString& folder);
    // The watched folder that holds `path` (a file found below it), empty when none does.
    QString watchedFolderOf(const QString& path) const;
    // The files: "filelist.db" and "folders.db" in the settings folder.
    QString historyFile() const;
    QString foldersFile() const;

signals:
    void historyChanged();
    void watchedFoldersChanged();
    // A file could not be read or written: the message for the user.
    void failed(const QString& message);

private:
    using TableChange = std::function<void(Grid&)>;
    using ListChange = std::function<void(QStringList&)>;
    // A change is applied to the file as it is on disk, under the lock, and written at once;
    // changes that could not be written are kept and applied again before the next one.
    bool changeTable(TableChange change);
    bool changeTrack(ListChange change);
    // Reads a file under the lock into `grid` / `list`; false when it could not be read (it
    // is then kept as a copy once, and the table in memory is the base).
    bool readTable(Grid& grid);
    bool readTrack(QStringList& list);
    void keepBrokenCopy(const QString& path, const QString& reason);
    void report(const QString& message);
    void rebuildIndex();
    // A new row as `Add2FileList` takes it: the last row when its number is empty, else a new
    // one; numbered and dated.
    void addRow(Grid& grid, const QString& device, const QString& name) const;

    Services m_services;
    Grid m_database{HistoryColumn::Count, 2};
    QStringList m_track;
    // The table and the list as last read from or written to the disk: the changes not yet
    // written are applied to these (or to the files when they can be read), never twice.
    Grid m_writtenTable{HistoryColumn::Count, 2};
    QStringList m_writtenTrack;
    QList<TableChange> m_unwrittenTable;
    QList<ListChange> m_unwrittenTrack;
    QStringList m_keptCopies; // the files already kept as a copy in this run
    // Lower-case file name -> the cleaned, lower-case devices recorded for it.
    QHash<QString, QStringList> m_index;
};

// The history's rules without its files, for the window, the scanner and the tests.
// The file-name part of a path or a recorded name, in lower case.
QString HistoryKey(const QString& name);
// The date of column 1: "mm/dd/yyyy".
QString HistoryDate(const QDate& date);
// A watched-folder entry: doubled separators made single, "/" at the end.
QString WatchedFolderEntry(const QString& folder);
// The text of "folders.db": one entry a line, CR LF.
QByteArray FoldersFileBytes(const QStringList& track);
// The entries of "folders.db"; lines that cannot be folder paths (longer than a path may be,
// a NUL byte) are left out and named in `refused`.
QStringList ReadFoldersFile(const QByteArray& bytes, QStringList* refused = nullptr);
// The rows of `grid` holding the text of each of `rows`, first match each, from the last.
QList<int> MatchingRows(const Grid& grid, const Grid& from, const QList<int>& rows);

} // namespace kestrova
