#pragma once

#include "convert/ConversionProgress.h"
#include "convert/EngineMessages.h"
#include "convert/JobList.h"
#include "convert/OutputCheck.h"
#include "convert/OutputClaims.h"
#include "convert/Pictures.h"
#include "convert/PostProcessing.h"
#include "convert/PreparatorySteps.h"
#include "convert/TivoPreparation.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

namespace kestrova {

class AppLog;
class CoreHost;
class EngineHost;
class Flags;
class FormatTable;
class MultiDeviceList;
class Options;
class PendingInputList;
class SelectionQueue;
class SubtitleFonts;
class ViewState;
class WindowState;
struct PartCommand;
struct WorkingFolders;

// Why "Go" has nothing to convert: the queue holds no title, or no title is marked "Yes".
// Empty when there is something to convert.
QString NothingToConvert(const SelectionQueue& queue);
// Why "Go" has no device to convert for: every target of the multi-device list waits for a
// choice ("Add device" makes such a target). Empty when one has a device; a run passes over
// the targets without one.
QString NoDeviceChosen(const MultiDeviceList& dq);
// The status line that ends a run that was not stopped: "Conversions completed: N file(s)
// made in FOLDER, M failed", where FOLDER is the one folder of the outputs (`folders`, the
// folders the files went to) or "K folders" when they went to several; without " in ..." when
// nothing was made.
QString RunCountsText(int made, int failed, const QStringList& folders);
// The folders of `files`, each once, in the order of the files.
QStringList OutputFolders(const QStringList& files);
// A press of Stop this soon after "Go" is the second click of a double click on "Go" (Stop
// takes Go's place in the button bar) and is ignored.
inline constexpr qint64 StopGraceMilliseconds = 1000;
bool StopPressTooSoon(qint64 goPressedAt, qint64 now);

// The conversion run ("Go"): the job list built from the queue and the targets, each part of
// each job run as an engine process while its output and the conversion timer drive the
// progress display and the watchdog, every finished output checked against its source and its
// device, and the end of each job and of the run. The run's buttons (Stop, Skip, Wait) and the
// engine priority belong here too.
class ConversionRun : public QObject {
    Q_OBJECT
public:
    // What the run reads and writes besides its own state.
    struct Services {
        Flags& flags;
        AppLog& log;
        Options& options;
        const WorkingFolders& folders;
        const SubtitleFonts& subtitleFonts;
        ViewState& views;
        WindowState& window;
        EngineHost& engine;
        CoreHost& host;
        SelectionQueue& queue;    // the titles to convert; the run marks them
        MultiDeviceList& dq;      // the targets
        const bool& deviceChosen; // the user chose the targets (DevicePanel::deviceChosen)
        const FormatTable& codecgrid;
        const PendingInputList& pendingInput; // the run ends differently while input waits
        const bool& pickyDiscScan;            // the disc needs player build 2
    };
    explicit ConversionRun(const Services& services, QObject* parent = nullptr);

    JobList convertgrid; // the jobs of a conversion run
    QTimer convertTimer; // `converttimer`: progress and watchdog during a run

    // "Go": converts every queue row marked "Yes" for every target device. Returns when the
    // run is over: true when every job finished and nothing was stopped.
    bool goClick();
    // The files the jobs of this program's runs produced, in order.
    const QStringList& producedFiles() const { return m_producedFiles; }
    // The status line that ended the last run (RunCountsText); empty while a run goes on, and
    // after a run that was stopped or only printed its commands.
    const QString& runSummary() const { return m_runSummary; }
    // The progress bar `progressbar1` and the watchdog of the part that runs.
    const ConversionProgress& progress() const { return m_progress; }

    void stopClick(); // `b3Click`
    // The "Stop" button: stopClick, unless it comes within StopGraceMilliseconds of "Go"
    // (then it is ignored and false returned). Other ways of stopping (signals, closing) stop
    // at once.
    bool stopPress();
    // The clock of stopPress, in milliseconds; tests give their own.
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }
    // Opens the tray of the drive whose disc is mounted at the path ("Eject DVD when done").
    void setDiscEject(std::function<void(const QString&)> eject) { m_ejectDisc = std::move(eject); }
    // The keep-awake guard: on at the conversion timer's ticks while "Block Power Management"
    // is checked, off at every engine end.
    void setKeepAwake(std::function<void(bool)> keepAwake) { m_keepAwake = std::move(keepAwake); }
    // Whether the end of a run closes the program or powers the computer off as the window's
    // "when done" options say (off in kestrova-cli, whose scripts decide for themselves).
    void setEndOfQueueActions(bool on) { m_endOfQueueActions = on; }
    // How runs reach the TiVo media access key.
    void setTivoKeyAccess(TivoKeyAccess access) { m_tivoKeyAccess = std::move(access); }
    void skipClick();      // `SkipClick`
    void discSkipClick();  // `skip2Click`
    void waitClick();      // `wait2Click`
    void priorityChange(); // `prioritybox1Change`

    // The engine host's reports, wired by the composition: output lines, the engine's end and
    // the start of a conversion step.
    void engineOutput(const QString& line, bool startsOnNewLine);
    void engineEnded();
    void conversionStepStarted();

    // What the preparatory steps use of the run.
    StepServices stepServices();

signals:
    // "Go" had nothing to convert (see NothingToConvert, NoDeviceChosen); the run did not start.
    // The status line says it too.
    void goRefused(const QString& message);
    // "Go" came before the user chose a device (the first target holds only the default one);
    // the run did not start, the device page is in front and the status line says it too.
    void deviceNeeded(const QString& message);
    // The run is over and made no file although it was not stopped or skipped: the message
    // counts the failures (the status line says it too).
    void nothingMade(const QString& message);
    void jobsChanged();
    void queueChanged();
    void outputProduced(const QString& device, const QString& path);
    // `Add2FileList`: a job ended well; the history records its source (job column 57) for
    // its device (job column 9).
    void historyDue(const QString& device, const QString& name);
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
    // `progressbar1`: media seconds done of the part that runs; full at the end of a run that
    // made its files and where nothing failed.
    void progressChanged(int value, int maximum);
    // Steps of the run's end and of a part's end that other subsystems carry out: a scan
    // cycle at once or by the scan timer, saving the queue's state, ending the program, and
    // showing the free space.
    void scanDue();
    void scanTimerDue();
    void stateSaveDue();
    void quitDue();
    // "Shutdown computer when done": what closing writes is to be written, then the computer
    // powered off (after quitDue when both are due).
    void powerOffDue();
    void freeSpaceDue();
    // The free space of the drive of a job's output folder, when the job is composed.
    void jobFolderFreeSpaceDue(const QString& folder);

private:
    RunContext runContext() const;
    void convertTimerTick(); // `converttimerTimer`
    // `partNumber` counts from 1 to `partCount`.
    void runPart(int row, const PartCommand& command, int partNumber, int partCount);
    // The steps after a part that rewrite or rename its output (`written`, the file the engine
    // wrote): the Sansa fix, the remux of "mp4x" and the rename of "amvx" outputs. False when
    // the part has no output after them.
    bool finishPartFile(int row, const PartCommand& command, const QString& written, int partNumber,
                        int partCount, PartStep step);
    // The thumbnail or the gallery picture of a part that made its output (`written`).
    void makePartPicture(int row, const PartCommand& command, const QString& written,
                         PartStep step);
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
    // Starts reading the source file of a job for its output check (nothing for a disc).
    void readJobSource(int row);
    // A part's output that passed its check (or is kept) gets its final name. False, with the
    // reason in the log and among the engine messages, when it cannot; the output is removed.
    // A file that is the job's output as it stands (a decoded TiVo copy) is put at its path.
    bool placeReadyFile(const QString& file, const QString& finalPath);
    bool finishPartOutput(const QString& finalPath);
    void endJob(int row, bool failed, QList<TemporaryFile>& temporaryFiles);
    void writeLog(const QString& message);

    // Steps of parts that land later, each a no-op here until the work that builds its part
    // fills it in.
    void hideQueueProgressColumns();

    // The keep-awake guard off (after every engine, whatever the option).
    void releasePowerGuard();

    Flags& flags;
    AppLog& m_log;
    Options& options;
    const WorkingFolders& folders;
    const SubtitleFonts& subtitleFonts;
    ViewState& views;
    WindowState& m_window;
    EngineHost& m_engine;
    CoreHost& m_host;
    SelectionQueue& queue;
    MultiDeviceList& dq;
    const bool& deviceChosen;
    const FormatTable& codecgrid;
    const PendingInputList& pendingInput;
    const bool& pickyDiscScan;

    ConversionProgress m_progress;
    PostProcessing m_post;           // chapters, streaming, remux and device fixes of the outputs
    Pictures m_pictures;             // thumbnails and gallery pictures of the parts
    bool m_postStep = false;         // a post-processing engine runs: priority, no watchdog
    EngineMessages m_engineMessages; // what the engine of the part said, besides progress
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
    // The job's source file as read from the job's start until its first engine starts: its
    // outputs are checked against that, not against what is left of a source cut short while
    // it converts.
    struct JobSource {
        int row = -1;                       // the job row it is read for; -1 when none
        std::unique_ptr<SourceProbe> probe; // running until the first part's engine starts
        MediaFacts facts;
    };
    JobSource m_jobSource;
    QStringList m_producedFiles;
    QString m_runSummary;
    std::function<qint64()> m_clock;
    std::function<void(const QString&)> m_ejectDisc;
    std::function<void(bool)> m_keepAwake;
    bool m_endOfQueueActions = true;
    TivoKeyAccess m_tivoKeyAccess;
    bool m_discJobTrouble = false; // a job of this run failed, was skipped or stopped
    qint64 m_goPressedAt = -1;     // by m_clock; -1 before the first run
    int m_failedCount = 0;         // jobs and sources of this run that made no file
};

} // namespace kestrova
