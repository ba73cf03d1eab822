#pragma once

#include "detect/WatcherLock.h"

#include <QObject>
#include <QTimer>

#include <functional>

namespace kestrova {

class ConversionHistory;
class Flags;
class Options;
class SourceScanner;
struct WorkingFolders;

// `MonitorTimer`: every `monitorvalue` minutes the watched folders are due for a scan.
class FolderMonitor : public QObject {
    Q_OBJECT
public:
    FolderMonitor(Flags& flags, const Options& options, const WorkingFolders& folders,
                  SourceScanner& scanner, ConversionHistory& history, QObject* parent = nullptr);

    QTimer monitorTimer; // always running

    // `MonitorTimerTimer` (also the hidden "Activate Timer").
    void monitorTimerTick();
    // `monitorvalueChange`: the timer's interval and its text follow `monitorvalue`.
    void monitorvalueChange();
    // `spSkinStdLabel14`: the interval as "(h:mm:ss)".
    const QString& intervalText() const { return m_intervalText; }

    // The core's part of the history window's creation, also run by `kestrova-cli --watch`:
    // both files read, the watched folders onto the pending-input list when "Remember added
    // folders" is on, the drive scan of "Scan for DVD's on startup", the scan timer armed.
    void startUp();
    // Whether this process converts the watched folders: "Remember added folders" is on and it
    // holds the per-user watcher lock (taken here when it is free). A refusal is said once by
    // `watchingRefused`.
    bool mayWatch();
    // The folders the scan timer adds to the pending list: none while this process may not
    // watch.
    QStringList foldersToScan();
    // Folders watched in place of the history's list, for this run only (`kestrova-cli
    // --watch FOLDER...`); entries end with "/".
    void setFoldersForThisRun(const QStringList& folders) { m_runFolders = folders; }
    // The file lies in a watched folder (of the history's list, or of this run's).
    bool inWatchedFolder(const QString& path) const;
    // What "Scan for DVD's on startup" runs at start-up: "Scan DVD(s)".
    void setDriveScan(std::function<void()> scan) { m_driveScan = std::move(scan); }

signals:
    void intervalChanged();
    // Another process watches the folders: this one does not (the message says so).
    void watchingRefused(const QString& message);

private:
    // The drive scan of "Scan for DVD's on startup".
    void driveScanOnStartup();

    Flags& m_flags;
    const Options& m_options;
    const WorkingFolders& m_folders;
    SourceScanner& m_scanner;
    ConversionHistory& m_history;
    WatcherLock m_lock;
    QStringList m_runFolders;
    std::function<void()> m_driveScan;
    bool m_refusalSaid = false;
    QString m_intervalText = QStringLiteral("(0:00:00)");
};

} // namespace kestrova
