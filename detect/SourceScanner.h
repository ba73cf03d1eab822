#pragma once

#include "base/PendingInputList.h"
#include "detect/DiscScanner.h"
#include "detect/ExtensionLists.h"
#include "detect/FileInUse.h"
#include "detect/IdentifyAhead.h"
#include "detect/IdentifyParser.h"
#include "detect/ScanLists.h"

#include <QObject>
#include <QSet>
#include <QTimer>

#include <functional>
#include <memory>

namespace kestrova {

class AppLog;
class CoreHost;
class EngineHost;
class Flags;
class Options;
class SelectionQueue;
class ViewState;
class WindowState;
struct WorkingFolders;

// Sources in: the pending-input list and the scan timer that turns it into scan cycles, the
// scan cycle (folders walked, files sorted, converted ones skipped, the rest passed over with
// a reason) and the identification of each source into a row of the selection queue, with the
// fail-safe timer of its engine runs. The queue's grid is given: identification fills it.
class SourceScanner : public QObject {
    Q_OBJECT
public:
    SourceScanner(Flags& flags, AppLog& log, const Options& options, const WorkingFolders& folders,
                  ViewState& views, WindowState& window, EngineHost& engine, CoreHost& host,
                  SelectionQueue& queue, QObject* parent = nullptr);

    PendingInputList pendingInput; // PendingInputList
    QTimer scanTimer;              // `ScanTimer`: turns the pending-input list into scan cycles
    QTimer detectTimer;            // `detecttimer1`: fail-safe of the fallback probe
    int scanTimeoutCounter = 0;    // seconds counted by `detecttimer1`
    IdentifyParser identify;       // ParseIdentifyLine and its stores
    DiscScanner discs;             // the title scan of disc sources
    qulonglong videoWindowId = 0;  // `videowindow1`: the "-wid" of identify runs
    bool pickyDiscScan = false;    // the disc needs player build 2 to be scanned
    ExtensionLists extensions;     // `subVid`, `subISO`
    QString fileOpenFilter;        // the filter of the "Select File(s)" dialog
    ScanLists scanLists;           // working lists of a scan cycle
    // Files a scan cycle identifies side by side (IdentifyAhead): the machine's cores by
    // default; 1 identifies one file after the other.
    int filesAtOnce = DefaultFilesAtOnce();
    static int DefaultFilesAtOnce();
    // Subtitles go on for a new row whose subtitles include a preferred language (the
    // command line's "--subtitle-lang"); the window leaves this off.
    bool subtitlesInPreferredLanguage = false;
    // Whether a disc label is one that player build 1 reads badly; every disc scan sets
    // `pickyDiscScan` by it (the composition gives the list the engine choice keeps).
    std::function<bool(const QString& label)> pickyDisc;

    // What the scan cycle asks of the conversion history and the watched folders (the
    // composition wires them; without them nothing is converted before and nothing watched).
    struct HistoryHooks {
        // Some row counts the source as converted for the device list.
        std::function<bool(const QString&)> convertedBefore;
        // The folders the scan timer adds to the pending list.
        std::function<QStringList()> watchedFolders;
        // "Remember added folders": a folder the cycle was given joins the list once.
        std::function<void(const QString&)> watchFolder;
        // The folder is on the watched list already.
        std::function<bool(const QString&)> folderListed;
        // The file lies in a watched folder.
        std::function<bool(const QString&)> inWatchedFolder;
    };
    void setHistoryHooks(HistoryHooks hooks) { m_historyHooks = std::move(hooks); }
    // Whether files from watched folders are taken only once settled (see SettledFiles); the
    // looks and their clock.
    SettledFiles settledFiles;

    // Paths from the program's command line go onto the pending-input list.
    void addCommandLine(const QStringList& arguments);
    // JvAppInstances1CmdLineReceived: the arguments of a second start.
    void commandLineReceived(const QStringList& arguments);
    // Files dropped on the main window.
    void dropFiles(const QStringList& fileNames);
    // "Add file(s)" and "Add folder" after their dialogs: onto the pending list.
    void addFiles(const QStringList& files);
    void addFolder(const QString& folder);
    // `skiplist`: sources not scanned because they were converted before, each with the
    // force marker "*"; "Add selected" and "Add all" send entries back to the pending list.
    const QStringList& skipList() const { return m_skipList; }
    void addSkipped(const QStringList& entries);
    // A disc's entry ("*" + its mount point) joins the skip list unless present; the entries
    // of a disc taken out leave it.
    void addSkipEntry(const QString& entry);
    void dropSkipEntries(const std::function<bool(const QString&)>& gone);
    // The paths the last scan cycle passed over, with the reasons: files named directly that
    // are not videos (an MP3 file without "Convert MP3 music files to video files", an
    // extension that is not a video's), and every file or folder, named or found, that cannot
    // be read as a source (not a regular file, a name that is not valid UTF-8). Files found in
    // a folder for their kind are not listed one by one (the log counts them).
    const QList<PassedOverFile>& passedOver() const { return m_passedOver; }
    // `ScanTimerTimer`: a scan cycle once nothing else runs.
    void scanTimerTick();
    // Runs the scan timer's work at once and returns when the cycle is over.
    void scanNow() { scanTimerTick(); }
    // IdentifyFile: identifies one media file into a queue row.
    void identifyFile(const QString& path);
    // The title scan of one disc source (a DVD folder or image, a Blu-ray folder or image)
    // outside a scan cycle; the chosen titles go into the queue. False when no title was read.
    bool scanDiscTitles(const QString& path);
    // Every line an engine prints, for identification (the composition wires it).
    void identifyOutput(const QString& line);

    // The extension lists at start-up and exit ("supported_vid.txt", "supported_iso.txt"),
    // and the open-file filter built from them.
    void loadExtensionLists();
    void saveExtensionLists();
    void buildFileOpenFilter();

signals:
    void skipListChanged();
    // A path was passed over (see passedOver()).
    void sourcePassedOver(const QString& path, const QString& reason);
    void queueChanged();
    // The cycle has filled the queue: the current row's settings are to be shown.
    void currentRowDue();
    // The size estimates of the queue and the free space shown depend on what changed.
    void sizeEstimatesDue();
    void freeSpaceDue();
    // The cycle ended with rows to convert while "Convert automatically" is on.
    void automaticConversionDue();

private:
    void detectTimerTick(); // `detecttimer1`
    // The scan cycle: ScanList, ScanFolders, ScanFiles, ScanDVD, then Detect per source.
    void scanList(const QStringList& list);
    void scanFolders();
    void scanFiles();
    void scanDVD();
    void detect(const QString& kind, const QString& path);
    bool isNewSource(const QString& path, const QString& kind) const;
    bool isBlurayDisc(const QString& path) const;
    bool isBlurayFolder(const QString& path) const;
    void parseOutputLine(const QString& line);
    void writeLog(const QString& message);

    // The conversion history and the watched folders, through the hooks.
    bool convertedBefore(const QString& path); // the conversion history says so
    QStringList watchedFolders() const;        // monitored folders
    void watchFolder(const QString& folder);   // "Remember added folders"
    bool folderListed(const QString& folder) const;
    bool inWatchedFolder(const QString& path) const;
    // A file of a watched folder may be identified: it is not being written any more.
    bool writerDone(const QString& path);
    // Steps of parts that land later, each a no-op here until the work that builds its part
    // fills it in.
    void applyDefaultStreamChoices(int row); // a new row's streams (ApplyStreamDefaults)
    void scanDisc(const QString& path, const QString& label); // disc titles
    void scanVobFiles(const QString& path);                   // "DVD as VOBs"
    // Runs an identify engine under the fail-safe, or plays back the run recorded ahead.
    void watchedRun(const QString& commandLine, const IdentifyAhead::Taken* recorded = nullptr);
    // The first identify command of a media file, before the engine build is chosen.
    QString firstIdentifyCommand(const QString& path) const;
    // Starts the first identify runs of the video files of a scan cycle side by side.
    void identifyAhead(const QStringList& paths);

    Flags& flags;
    AppLog& m_log;
    const Options& options;
    const WorkingFolders& folders;
    ViewState& views;
    WindowState& m_window;
    EngineHost& m_engine;
    CoreHost& m_host;
    SelectionQueue& queue;
    QStringList m_skipList;
    QSet<QString> m_skipSet; // the entries of m_skipList, to look them up
    HistoryHooks m_historyHooks;
    // A file of a watched folder was not settled in the last cycle: the scan timer stays on.
    bool m_waitingForWriters = false;
    QSet<QString> m_inUseSaid;        // the files whose "in use" was logged, until they settle
    QSet<QString> m_skippedSaid;      // the watched files whose skip was logged
    QSet<QString> m_watchedFaultSaid; // watched folders said to be missing or unreadable
    QList<PassedOverFile> m_passedOver;
    QStringList m_folderNotes; // the log lines on the files passed over in the last folders
    std::unique_ptr<IdentifyAhead> m_ahead; // during the identification of a cycle's files
};

} // namespace kestrova
