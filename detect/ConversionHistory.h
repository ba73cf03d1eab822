#pragma once

#include "base/Grid.h"

#include <QDate>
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

signals:
    void historyChanged();
    void watchedFoldersChanged();
    // A file could not be read or written: the message for the user.
    void failed(const QString& message);

private:
    Services m_services;
    Grid m_database{HistoryColumn::Count, 2};
    QStringList m_track;
};

} // namespace kestrova
