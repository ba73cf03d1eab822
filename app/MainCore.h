#pragma once

#include "app/AppLog.h"
#include "app/EngineRunner.h"
#include "app/Flags.h"
#include "app/PendingInputList.h"
#include "app/SpecialFolders.h"
#include "app/SubtitleFonts.h"
#include "app/Views.h"
#include "app/WorkingFolders.h"
#include "catalogue/DeviceTable.h"
#include "catalogue/FormatTable.h"
#include "convert/ConversionProgress.h"
#include "convert/EngineMessages.h"
#include "convert/JobList.h"
#include "convert/MultiDeviceList.h"
#include "convert/OutputClaims.h"
#include "convert/SelectionQueue.h"
#include "detect/ExtensionLists.h"
#include "detect/IdentifyParser.h"
#include "detect/ScanLists.h"
#include "settings/Options.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>

class QLibrary;

namespace kestrova {

class CoreHost;
class SingleInstance;
struct PartCommand;
struct TemporaryFile;

// The state and rules of the main window, without a widget: the flags, the log, the
// working folders, the pending-input list, the engine runner and its controls, the
// timers, and the start-up and shutdown sequences. The windows bind to it; the
// command-line front end and the tests drive it directly.
class MainCore : public QObject {
    Q_OBJECT
public:
    // `programFolder` is the folder of the program file (the application's by default).
    explicit MainCore(CoreHost& host, QString programFolder = {}, QObject* parent = nullptr);
    ~MainCore() override;

    CoreHost& host() { return m_host; }
    void setSingleInstance(SingleInstance* guard) { m_singleInstance = guard; }

    // --- State ---------------------------------------------------------------------
    Flags flags;
    AppLog log{flags};
    Options options;
    SpecialFolders specialFolders; // `shlfld1`, `shlfld2`, `shlfld3`
    WorkingFolders folders;
    PendingInputList pendingInput; // PendingInputList
    ViewState views{flags};
    SubtitleFonts subtitleFonts;  // `subtitle_font`
    EngineRunner runner;          // `JvCreateProcess1`
    FormatTable codecgrid;        // conversion formats
    DeviceTable devices;          // device catalogue
    MultiDeviceList dq;           // target devices; the device panel edits the current one
    SelectionQueue queue;         // `StringGrid1`: the titles to convert
    JobList convertgrid;          // the jobs of a conversion run
    IdentifyParser identify;      // ParseIdentifyLine and its stores
    QTimer detectTimer;           // `detecttimer1`: fail-safe of the fallback probe
    int scanTimeoutCounter = 0;   // seconds counted by `detecttimer1`
    qulonglong videoWindowId = 0; // `videowindow1`: the "-wid" of identify runs
    bool pickyDiscScan = false;   // the disc needs player build 2 to be scanned
    ExtensionLists extensions;    // `subVid`, `subISO`
    QString fileOpenFilter;       // the filter of the "Select File(s)" dialog
    ScanLists scanLists;          // working lists of a scan cycle

    // A dry run composes every engine command of "Go" and starts none: each command line is
    // reported by `dryRunCommand` instead (identification still runs engines).
    bool dryRun = false;

    QTimer scanTimer;    // `ScanTimer`: turns the pending-input list into scan cycles
    QTimer convertTimer; // `converttimer`: progress and watchdog during a run

    // The progress bar `progressbar1` and the watchdog of the part that runs.
    const ConversionProgress& progress() const { return m_progress; }
    const QString& statusText() const { return m_statusText; }
    void setStatusText(const QString& text);
    const QString& caption() const { return m_caption; }
    // The window caption back to the application title.
    void resetCaption();
    const QString& lastCommandLine() const { return m_lastCommandLine; } // `Edit1`
    const QString& releaseNotes() const { return m_releaseNotes; }
    const QString& waitCaption() const { return m_waitCaption; } // "Wait" or "Waiting"
    const QString& forcedSubtitleOption() const { return m_forcedSubtitleOption; }
    const QString& previewSize() const { return m_previewSize; }
    int theme() const { return m_theme; }
    bool acceptsDrops() const { return m_acceptsDrops; }
    bool started() const { return m_started; }

    struct RunButtons {
        bool go = false, skip = false, wait = false, stop = false;
        bool queueBar = false; // `cbuttons`: join, move, remove, duplicate, split
    };
    const RunButtons& runButtons() const { return m_buttons; }
    void setRunButtons(const RunButtons& buttons);

    // --- Device panel -------------------------------------------------------------------
    // What the panel shows besides its option controls.
    struct DevicePanel {
        bool infoVisible = false;         // the "Info" button
        bool screenRatingVisible = false; // "Screenrating:" and its value
        bool multiDeviceVisible = false;  // `panel11` with the `multidevicebox` selector
        QString searchCaption = QStringLiteral("search");
        bool searchEnabled = true;
        QStringList searchResults;
        bool deviceListBuilt = false; // the "Device list" page is built once per run
        QStringList deviceList;
        QString deviceListStatus = QStringLiteral("Generating device list, please wait..");
    };
    const DevicePanel& devicePanel() const { return m_devicePanel; }
    // The path of the maker's page on the FAST, HQ and HQXT profiles, opened by "Info".
    static QString deviceInfoPath()
    {
        return QStringLiteral("/video-device-profile-types-fast-hq-hqxt/");
    }

    // Select model: copies the selected catalogue row into the current target.
    void selectModel();
    // The search button, or Enter in the search box.
    void searchClick();
    // A search result or device-list entry ("brand > model") was chosen.
    void selectDeviceEntry(const QString& entry);
    // The "Device list" page is opened.
    void openDeviceList();
    // `dqClick`: loads the current target into the controls.
    void dqClick();
    // "Add device", "Del. device", "Clear All" and the `multidevicebox` selector.
    void addDeviceClick();
    void deleteDeviceClick();
    void clearAllClick();
    // The output folder, kept in the current target: "Browse" (after its dialog, with the
    // access test and the removable-drive warning), and "Edit" or a changed label (as given).
    void browseOutputFolder(const QString& chosen);
    void setOutputFolder(const QString& folder);
    // File > "Save state" and "Load state".
    void saveState();
    void loadSavedState();

    // --- Log ------------------------------------------------------------------------
    void writeLog(const QString& message) { log.write(message); }

    // --- Start-up and shutdown --------------------------------------------------------
    // The start-up sequence of the main window, with the program's arguments. Returns
    // false when a step failed (the reason is raised); the loading warning then stays on
    // the status line.
    bool startUp(const QStringList& arguments);
    // Paths from the command line go onto the pending-input list.
    void addCommandLine(const QStringList& arguments);
    // ExitApp: saves what is to be saved, ends every engine and the program.
    void exitApp();
    // File > "Exit".
    void exitClick();
    // "Reset to defaults", Help > "Reset Kestrova", "Factory Reset".
    void resetToDefaults();
    // "Start over".
    void startOver();
    // Starts the program again and ends this one without the closing steps.
    bool restart();
    // `setTheme(n)`: records the skin scheme and applies it.
    void setTheme(int scheme);

    // --- Input ------------------------------------------------------------------------
    // JvAppInstances1CmdLineReceived: the arguments of a second start.
    void commandLineReceived(const QStringList& arguments);
    // Files dropped on the main window.
    void dropFiles(const QStringList& fileNames);

    // --- Adding and scanning sources ----------------------------------------------------
    // "Add file(s)" and "Add folder" after their dialogs: onto the pending list.
    void addFiles(const QStringList& files);
    void addFolder(const QString& folder);
    // `skiplist`: sources not scanned because they were converted before, each with the
    // force marker "*"; "Add selected" and "Add all" send entries back to the pending list.
    const QStringList& skipList() const { return m_skipList; }
    void addSkipped(const QStringList& entries);
    // The paths the last scan cycle passed over, with the reasons: files named directly that
    // are not videos (an MP3 file without "Convert MP3 music files to video files", an
    // extension that is not a video's), and every file or folder, named or found, that cannot
    // be read as a source (not a regular file, a name that is not valid UTF-8). Files found in
    // a folder for their kind are not listed one by one (the log counts them).
    const QList<PassedOverFile>& passedOver() const { return m_passedOver; }
    // Runs the scan timer's work at once and returns when the cycle is over.
    void scanNow() { scanTimerTick(); }

    // A click on a queue row: its settings come into the "Selection settings" view.
    void queueClick();
    // What the "Selection settings" view shows besides its option controls.
    const SelectionView& selectionView() const { return m_selectionView; }
    enum class QueueOperation { MoveUp, MoveDown, Join, Split, Duplicate, Remove, Empty, Rename };
    void queueOperation(QueueOperation operation);
    // "Join selection into 1 file" is offered for the selection.
    bool canJoinSelection() const;
    // "Custom subs": a chosen subtitle file for the current row.
    bool addCustomSubtitle(const QString& path);

    // --- Conversion run --------------------------------------------------------------------
    // "Go": converts every queue row marked "Yes" for every target device. Returns when the
    // run is over: true when every job finished and nothing was stopped.
    bool goClick();
    // The files the jobs of this program's runs produced, in order.
    const QStringList& producedFiles() const { return m_producedFiles; }

    // --- Identification ------------------------------------------------------------------
    // IdentifyFile: identifies one media file into a queue row.
    void identifyFile(const QString& path);

    // --- Engines ----------------------------------------------------------------------
    // RunEngine: waits for a running engine, starts the command line and waits for its
    // end. Conversion steps get the selected priority and the conversion timer. Returns
    // false when the engine could not be started (the reason is shown and logged).
    bool runEngine(const QString& commandLine, const QString& statusText = {},
                   bool conversionStep = false);
    // WaitForEngine: returns when `engineBusy` is clear; waits on the event loop.
    void waitForEngine();
    void killAllEngines();
    void killPlayers();

    void stopClick();      // `b3Click`
    void skipClick();      // `SkipClick`
    void discSkipClick();  // `skip2Click`
    void waitClick();      // `wait2Click`
    void priorityChange(); // `prioritybox1Change`
    // SelectEngine: the engine build for a source kind ("video", "video*", "dvd", "bluray") and
    // stage ("scan", "preview", "crop", "convert") in place of "the*engine" in the runner's
    // command line.
    void selectEngine(QString kind, const QString& stage);

signals:
    void statusTextChanged(const QString& text);
    void captionChanged(const QString& text);
    void runButtonsChanged();
    void waitCaptionChanged(const QString& caption);
    void themeChanged(int scheme);
    void lastCommandLineChanged(const QString& commandLine);
    // OnRead of the main runner, after the flags were updated.
    void engineOutput(const QString& line, bool startsOnNewLine);
    // OnTerminate of the main runner, after the flags were updated.
    void engineEnded(int exitCode);
    // A failure the user must see (the application's error dialog).
    void errorRaised(const QString& message);
    void devicePanelChanged();
    void skipListChanged();
    // A path was passed over (see passedOver()).
    void sourcePassedOver(const QString& path, const QString& reason);
    void queueChanged();
    void jobsChanged();
    void outputProduced(const QString& device, const QString& path);
    void runFinished(bool allDone);
    // A conversion run starts or has ended: the controls that change what it converts
    // ("Add videos", the device selectors, "Modify", "Edit", "Browse") are off meanwhile.
    void runStateChanged(bool running);
    // A source of the queue could not be converted at all (no job was made of it).
    void sourceFailed(const QString& path, const QString& reason);
    // A job of the run starts its first part (job row of `convertgrid`).
    void jobStarted(int row);
    // A job of the run has ended with its status (job column 13); `engineMessage` is what the
    // engine said last when the job did not finish.
    void jobEnded(int row, const QString& status, const QString& engineMessage);
    // `progressbar1`: media seconds done of the part that runs.
    void progressChanged(int value, int maximum);
    // A dry run's engine command, in the order the run would start them.
    void dryRunCommand(const QString& commandLine);
    void selectionViewChanged();
    void outputFolderChanged(const QString& folder);

private:
    void engineRead(const QString& line, bool startsOnNewLine); // `JvCreateProcess1Read`
    void engineTerminate(int exitCode);                         // `JvCreateProcess1Terminate`
    void identifyOutput(const QString& line); // engine output lines, for identification
    void detectTimerTick();                   // `detecttimer1`
    // The conversion run: output lines and timer ticks while a part runs, and the steps of
    // a part and a job.
    RunContext runContext() const;
    void conversionOutput(const QString& line);
    void convertTimerTick(); // `converttimerTimer`
    void runPart(int row, const PartCommand& command, bool lastPart);
    bool endRun(bool anyFailed, bool skippedAny);
    // A job whose source gave no picture: it ends "FAILED " without running anything.
    void failUnreadableJob(int row, const QString& reason);
    // The output of a part that did not finish (failed, stopped or skipped) is removed, so
    // that nothing is left behind that looks like a finished conversion.
    void discardUnfinishedOutput();
    // The check of a part's finished output (`written`, the file the engine wrote) against its
    // source and its device. Returns the wrong facts, empty when the output is right. A failed
    // output is removed unless the user keeps failed outputs ("keepfailed").
    QString verifyPartOutput(int row, const PartCommand& command, const QString& written);
    // A part's output that passed its check (or is kept) gets its final name. False, with the
    // reason in the log and among the engine messages, when it cannot; the output is removed.
    bool finishPartOutput(const QString& finalPath);
    void endJob(int row, bool failed, QList<TemporaryFile>& temporaryFiles);
    void optionChanged(const QString& name);
    void waitForEngineAtMost(int milliseconds);
    void raiseError(const QString& message);
    // A failure the user must hear of (a save that failed): a log line, written even while a
    // stop is pending, and the window's error message.
    void reportFailure(const QString& message);
    void updateShortcut(const QString& folderConstant, bool create);
    void outputFolderAccessTest();

    // The format table and then the device table, at start-up.
    void buildCatalogueTables();
    void buildDeviceTable();
    // Handlers of the device panel's controls.
    bool deviceControlChanged(const QString& name);
    bool queueControlChanged(const QString& name);
    void brandChange(bool fromSelector);
    void showDeviceSettings(); // brand-change steps 1 and 2
    void formatChange();
    void audioRateChange();
    void audioModeChange();
    void writeTargetNumber(const QString& control, int column, int factor = 1);
    void writeTargetCheck(const QString& control, int column);
    void setMultiDeviceEntry(int target, const QString& model);
    void refreshDeviceSelector();
    void multiDeviceChange();
    void loadNumber(const QString& control, int value, int column, int factor = 1);

    // The scan cycle: ScanList, ScanFolders, ScanFiles, ScanDVD, then Detect per source.
    void scanList(const QStringList& list);
    void scanFolders();
    void scanFiles();
    void scanDVD();
    void detect(const QString& kind, const QString& path);
    bool isNewSource(const QString& path, const QString& kind) const;
    bool isBlurayDisc(const QString& path) const;
    bool isBlurayFolder(const QString& path) const;

    // Resource packs: unpack missing engine and support files into EngineFolder.
    bool qm401(QString* error);
    bool qm402(QString* error);
    bool extractPack(const QString& pack, bool keepLoaded, QString* error);
    QString packLibraryPath(const QString& pack) const;
    void clearOlderLayout();
    void unloadResourcePacks(); // the packs qm402 loaded, at the end of start-up

    // Steps of parts that land later. Each is a no-op here and is filled in by the
    // work that builds its part; the start-up and closing sequences call them in order.
    void setDefaultCustomSettings(); // custom engine settings and their defaults
    void loadExtensionLists();       // "supported_vid.txt", "supported_iso.txt"
    void saveExtensionLists();
    void buildFileOpenFilter();
    void loadSettings(); // "vsettings.txt"
    void saveSettings();
    void loadProfiles();
    void applyCustomFields();
    void showFreeSpace();
    void refreshSizeEstimates(); // the "Duration" and "Filesize" columns of the queue
    void applySelectedProfile();
    void startProcessorGauges();
    void saveConversionStatus();
    void hideQueueProgressColumns();
    void releasePowerGuard();
    void clearPlaylist();
    void scanTimerTick();                                     // `ScanTimerTimer`
    bool convertedBefore(const QString& path);                // the conversion history says so
    QStringList watchedFolders() const;                       // monitored folders
    void watchFolder(const QString& folder);                  // "Remember added folders"
    void scanDisc(const QString& path, const QString& label); // disc titles
    void queueRowClick();                                     // `StringGridClick`
    void startAutomaticConversion();                          // "Convert automatically"

    CoreHost& m_host;
    SingleInstance* m_singleInstance = nullptr;
    QString m_statusText;
    QString m_caption;
    QString m_lastCommandLine;
    QString m_releaseNotes;
    QString m_waitCaption = QStringLiteral("Wait");
    QString m_forcedSubtitleOption;
    QString m_previewSize;
    QString m_rememberedFont;
    RunButtons m_buttons;
    int m_theme = 0;
    bool m_acceptsDrops = false;
    bool m_started = false;
    bool m_closing = false;
    QList<QLibrary*> m_loadedPacks;
    QStringList m_skipList;
    QList<PassedOverFile> m_passedOver;
    QStringList m_folderNotes; // the log lines on the files passed over in the last folders
    SelectionView m_selectionView;
    ConversionProgress m_progress;
    EngineMessages m_engineMessages; // what the engine of the part said, besides progress
    int m_lastExitCode = 0;          // of the engine that ended last
    // The file the running part writes, as it was before the part started.
    struct PartOutput {
        QString path;
        bool existed = false;
        QDateTime modified;
        qint64 size = -1;
        static PartOutput Before(const QString& path);
    };
    PartOutput m_partOutput;
    // The outputs the jobs of this run write, claimed against other runs; engines write their
    // temporary files, which are renamed once checked.
    OutputClaims m_outputClaims;
    QStringList m_checkedOutputs; // final paths of the job's parts that passed their check
    QStringList m_producedFiles;
    DevicePanel m_devicePanel;
};

} // namespace kestrova
