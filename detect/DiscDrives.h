#pragma once

#include <QObject>
#include <QSet>
#include <QStringList>

#include <functional>

namespace kestrova {

class AppLog;
class EngineHost;
class Flags;
class Options;
class SelectionQueue;
class SourceScanner;
class WindowState;
struct WorkingFolders;

// The optical drives: "Scan DVD(s)" (`bscanClick`) and the discs inserted and taken out while
// "Monitor DVD's on insert" is on. Both only feed the pending-input list (the scan cycle
// reads the discs); a disc that the history counts as converted goes to the skip list
// instead, and a disc whose titles are queued already has its rows marked for conversion
// again. A drive is named by its mount point.
class DiscDrives : public QObject {
    Q_OBJECT
public:
    struct Services {
        Flags& flags;
        AppLog& log;
        const Options& options;
        const WorkingFolders& folders;
        WindowState& window;
        EngineHost& engine;
        SourceScanner& scanner;
        SelectionQueue& queue;
        // The conversion history counts the disc (its mount point) as converted.
        std::function<bool(const QString&)> convertedBefore;
        // The free space shown for the output folder is refreshed.
        std::function<void()> refreshFreeSpace;
    };
    explicit DiscDrives(Services services, QObject* parent = nullptr);

    // How long a drive settles after a disc arrived before it is read.
    int settleMs = 2000;

    // `bscanClick`: every drive from the last to the first.
    void bscanClick();
    // A disc was mounted at `mountPoint` (device arrival with the media flag).
    void discArrived(const QString& device, const QString& mountPoint);
    // The disc mounted at `mountPoint` went away (device removal).
    void discRemoved(const QString& device, const QString& mountPoint);
    // `ReloadDrive`: spins the disc up by playing a second of it. Never ends an engine that
    // it did not start: while one runs the reload is passed over.
    void reloadDrive(const QString& mountPoint);
    // Reloads that ran (tests and the log read it).
    int reloads() const { return m_reloads; }

    // The queue row reads the disc mounted at `mountPoint`: its source (column 21), or the
    // device path of its engine input (column 22), quoted or not, is that path as a whole.
    static bool RowReadsDrive(const QString& source, const QString& engineInput,
                              const QString& mountPoint);

signals:
    void queueChanged();

private:
    void settled(const QString& mountPoint);
    // A drive with a DVD or Blu-ray mounted at `root`: the history skip or the pending list.
    void offerDisc(const QString& root, bool dvd, bool announce);
    void readIfo(const QString& root);
    void status(const QString& text, bool logged);
    void addSkip(const QString& root);

    Services m_s;
    QStringList m_ifoMemo;
    QSet<QString> m_settling;
    int m_reloads = 0;
};

} // namespace kestrova
