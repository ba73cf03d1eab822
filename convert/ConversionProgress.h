#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

namespace kestrova {

class Grid;

// The pieces of a conversion run that need no engine: reading progress from the engines'
// output lines, the progress display, the watchdog that ends or restarts a silent engine,
// the status texts of the job list, and the order of the steps that follow a part, a job and
// the whole run. The run driver feeds it the runner's output lines, the ticks of the
// conversion timer and the end of each engine, and carries out the actions it returns.
//
// Times are milliseconds of one clock chosen by the driver (a monotonic clock is best);
// elapsed times are whole seconds between two readings of it.

// --- Texts of the job list ------------------------------------------------------------

// Status texts of a job row (job columns 13 and 73).
inline constexpr char kStatusConverting[] = "Converting";
inline constexpr char kStatusFinishedConversion[] = "Finished Conversion"; // a decoded TiVo file
inline constexpr char kStatusFailed[] = "FAILED ";
inline constexpr char kStatusJoinFailed[] = "JOIN FAILED ";

// "Restart " + time: the part was restarted with safe disc access. `timeText` is the time
// as the job list shows it ("HH:NN:SS  ", JobTimeText of the command composition).
QString RestartStatus(const QString& timeText);
// "Restarted " + time: an in-between step was restarted.
QString RestartedStatus(const QString& timeText);
// "Finished (1.37x)", "Skipped (1.37x)", "Stopped (1.37x)".
QString FinishedStatus(const QString& speedText);
QString SkippedStatus(const QString& speedText);
QString StoppedStatus(const QString& speedText);

// The status of a job that has ended: "Finished (" + speed + ")", replaced in this order by
// "FAILED ", "JOIN FAILED ", "Skipped (" + speed + ")" and "Stopped (" + speed + ")" where
// they apply (the last that applies wins).
QString FinalJobStatus(const QString& speedText, bool failed, bool joinFailed, bool skipped,
                       bool stopped);

// The speed of a conversion: media seconds per second of work, "%3.2f" followed by "x"
// ("2.00x"); empty when `position` is 0. Less than one second of work counts as one second.
QString SpeedText(double position, qint64 elapsedSeconds);

// The front of the window title during a run: "2 of 5 : ".
QString StatusPrefix(int job, int jobCount);

// The status line of a running part: "0:05:00 of 0:10:00, 2.00x, 50.00%, 0:02:30 left,
// total: 0:07:30 left". Times left are 0 without a positive `speed`; `remainingTotal` is the media
// length of this and all later jobs.
QString ProgressStatusLine(int position, int maximum, double speed, qint64 remainingTotal);

// The window title and tray hint of a running part: prefix + "50.00% (2.00x)".
QString ProgressCaption(const QString& statusPrefix, double percent, const QString& speedText);

// The media seconds still to convert from job row `row` on: job column 15 of this and every
// later row, each rounded to whole seconds (empty or unreadable cells count as 0).
qint64 RemainingTotal(const Grid& jobs, int row);

// No job row after `row` reads the same source (column 21): the disc may leave the drive.
bool IsLastJobForSource(const Grid& jobs, int row);
// No job row after `row` has the same engine input (column 6): the file a preparatory step
// made for it is no longer needed.
bool IsLastJobForInput(const Grid& jobs, int row);

// --- Progress lines -------------------------------------------------------------------

// The three progress forms the engines print.
enum class ProgressForm {
    None,
    Encoder, // "Pos:   1.0s     25f ( 4%)  0.00fps Trem:   0min   0mb  A-V:0.054 [0:127]"
    Ffmpeg,  // "frame=   26 fps= 24 q=2.0 size=  67kB time=00:00:01.04 bitrate= ... speed=0.947x"
    Encoded, // "Encoded: 12.3s ... Elapsed ..."
};

// Which progress form a line has: "os:" and "Trem:"; "time=" and "size="; "ncoded:" and
// "Elapsed" (tested in this order).
ProgressForm ProgressLineForm(const QString& line);

// The position text of a progress line: the seconds of an encoder or "Encoded:" line as
// printed ("1.0"), or the whole seconds of an ffmpeg line ("83" for "time=00:01:23.45"; the
// text after "time=" as it stands when it has no ":"). An ffmpeg line counts only when the
// command line runs ffmpeg. Empty when the line carries no position.
QString ProgressPositionText(const QString& line, const QString& commandLine);

// The position a progress line reports, rounded to whole seconds (halves to even); nothing
// when the line has no position, its position text is longer than 7 characters, or the text
// is not a number. The progress value then stays as it is.
std::optional<qint64> ReadProgressPosition(const QString& line, const QString& commandLine);
// The same position as the line gives it, not rounded ("0.2" for "Pos:   0.2s ...").
std::optional<double> ReadProgressSeconds(const QString& line, const QString& commandLine);

// --- Fast-access restart --------------------------------------------------------------

// The command line of a part restarted with safe disc access, after the fast access timed
// out. For a DVD input ("dvd-device", any case) the drive root is read instead of its
// "/VIDEO_TS" folder; "mencoder.exe" becomes "mencoder2.exe" and "ffmpeg.exe" becomes
// "ffmpeg2.exe"; with `deinterlace` and no "pp=" in the line, "pp=lb" leads the video
// filters ("-vf " becomes "-vf pp=lb,"; without "-vf", " -vf pp=lb" follows the quoted
// encoder). Option text is patched outside double-quoted stretches only, so a file name is
// never changed. The audio delay, SelectEngine and ApplyDiscQuirks follow in the driver.
QString SafeAccessCommand(const QString& commandLine, bool deinterlace);

// --- The progress of one part and its watchdog ----------------------------------------

// What the line handler and the timer read from the run.
struct RunContext {
    QString commandLine;              // the runner's command line (`Edit1`)
    bool conversionActive = false;    // a run is in progress
    int failSafeSeconds = 45;         // "Conversion Fail Safe (seconds)" (`failsafe`), 10 to 60
    bool blockPowerManagement = true; // "Block Power Management" (`powermgt`)
};

// What the driver does for one output line, besides marking `engineBusy` and the handling
// of identification and disc-scan lines outside a run.
struct LineEffects {
    // "dvdcss debug: disc is scrambled" or "... copyright information 0x1": the disc is
    // protected. Stop all engines; the disc scan reports it.
    bool protectedDisc = false;
    // A playback status line ("A:" or "V:"): the position for the preview window.
    std::optional<double> previewPosition;
    // "MKV Fix: " + the line while mkvmerge runs: show it on the status line.
    std::optional<QString> statusLine;
};

// What the driver does on one tick of the conversion timer.
struct TickActions {
    bool keepAwake = false;            // keep the system awake
    bool killAllEngines = false;       // the fail-safe or the silent-engine rule fired
    bool interruptEngine = false;      // a disc engine stuck at its end: Ctrl+C (once per part)
    bool showRunButtons = false;       // "Go" hidden; "Skip", "Wait" (Power User) and "Stop" shown
    std::optional<QString> statusLine; // the progress status line
    QString caption;                   // window title and tray hint
    QStringList logLines;              // lines for the application log, in order
};

// What decides the end of a job besides the progress state.
struct JobEndContext {
    bool stopped = false; // `stopRequested`
    bool skipped = false; // `skipRequested`
    QString deviceName;   // job column 9
    QString templateText; // job column 2
};

// The result of a job, for the job list, the queue and the status line.
struct JobEnd {
    QString speedText;          // also kept as the run's speed text
    bool failed = false;        // no progress was ever read (or the engine went silent)
    QString status;             // job columns 13 and 73; written to the log
    bool checkOutput = false;   // neither skipped, failed nor stopped: the output is checked
    QString statusLine;         // after the job: "", "Stopped" or "Conversions completed"
    bool logStatusLine = false; // "Conversions completed" goes to the log too
};

// Decides a job's result from the figures of its last part (pure form of
// ConversionProgress::endJob). `position` is the last one read, in seconds (a fraction below
// one second). An empty speed text marks the job failed unless `progressRead` (a progress
// line with a position, 0.0 s included, was read: a source of a frame or two), and except for
// a device named "to mpeg" with an "mpeg2video" template.
JobEnd EndJob(const JobEndContext& context, bool failed, bool joinFailed, double position,
              qint64 elapsedSeconds, const QString& lastSpeedText, bool progressRead = false);

// The state of the progress display and of the watchdog of the part that runs:
//  - every output line resets the idle ticks, and the stall ticks while the position is
//    below its maximum; the first progress line after a tick waits for the next tick;
//  - every tick (1100 ms) counts both up, shows the waiting progress line, and applies:
//    the fail-safe (idle ticks above the fail-safe value, no progress line ever seen, not
//    a second pass): the part times out and all engines are ended, once per part run;
//    the silent engine (idle ticks above 30, not a disc input, not a second pass): the part
//    fails and all engines are ended; the stuck disc (stall ticks above the fail-safe value
//    + 5 on a disc input): the engine is interrupted with Ctrl+C;
//  - a part that timed out is restarted once with safe access when the driver allows it.
// The progress value is a progress bar: it stays within 0 and its maximum.
class ConversionProgress {
public:
    static constexpr int TickMilliseconds = 1100; // interval of the conversion timer
    static constexpr int SilentEngineTicks = 30;
    static constexpr int StuckDiscExtraTicks = 5;
    static constexpr int MaxPositionTextLength = 7;

    // A job starts: its start time, and the failed-join mark of the previous job is gone.
    void startJob(qint64 now);
    // A part starts (also the reset before composing it): the counters, marks and waiting
    // line are cleared, the value is 0 and the maximum `maximum` (job column 15), and the
    // part may be restarted once again. `now` is the part's start time.
    void startPart(int maximum, qint64 remainingTotal, const QString& statusPrefix, qint64 now);
    // The fast-access restart: the same reset with the same maximum and a new start time;
    // the part cannot be restarted again.
    void restartPart(qint64 now);
    // A new start time of the job (or part), as the job list records it.
    void setStartTime(qint64 now) { m_startTime = now; }

    // One output line (every snapshot the runner reports).
    LineEffects lineRead(const QString& line, const RunContext& context);
    // One tick of the conversion timer.
    TickActions tick(qint64 now, const RunContext& context);
    // The engine ended. `timerWasRunning`: the conversion timer was still enabled (a part
    // that timed out keeps its mark only then).
    void engineEnded(bool timerWasRunning);

    // After the engine of a part has ended: the part timed out, no stop was requested,
    // "Faster DVD conversions" (`fast`) is checked and the part has not been restarted yet.
    bool restartDue(bool stopRequested, bool fastAccess) const;

    // The job ends: its result from the last part's figures, with the elapsed time since the
    // start time. Unless stopped, the run's speed text becomes the job's. The progress value
    // goes back to 0.
    JobEnd endJob(qint64 now, const JobEndContext& context);

    int value() const { return m_value; }
    int maximum() const { return m_maximum; }
    const QString& speedText() const { return m_speedText; }
    const QString& statusPrefix() const { return m_statusPrefix; }
    qint64 remainingTotal() const { return m_remainingTotal; }
    qint64 startTime() const { return m_startTime; }
    int idleTicks() const { return m_idleTicks; }
    int stallTicks() const { return m_stallTicks; }
    bool timedOut() const { return m_timedOut; }
    bool failed() const { return m_failed; }
    bool joinFailed() const { return m_joinFailed; }
    bool progressSeen() const { return m_progressSeen; }
    // A progress line with a position was read in this part (its position may be 0.0 s).
    bool progressRead() const { return m_progressRead; }
    bool restarted() const { return m_restarted; }
    const QString& pendingLine() const { return m_pendingLine; }
    // The last playback status line seen (kept by the preview position reader).
    const QString& lastStatusLine() const { return m_lastStatusLine; }

    // The engine of the part has ended: the last progress line it printed gives the final
    // position. (The timer shows one progress line a tick; a part shorter than a tick would
    // otherwise end at 0 and count as one that never made progress.)
    void finishPart(const QString& commandLine);

    // The part failed (also set by the silent-engine rule); join failed is kept for the job.
    void setFailed(bool failed) { m_failed = failed; }
    void setJoinFailed(bool joinFailed) { m_joinFailed = joinFailed; }

private:
    void resetProgress();
    void setValue(qint64 value);
    // The position of a progress line becomes the value (and the exact position).
    void readPosition(const QString& line, const QString& commandLine);

    int m_value = 0;
    double m_position = 0; // the value, or the exact seconds below one second
    int m_maximum = 0;
    int m_idleTicks = 0;
    int m_stallTicks = 0;
    bool m_timedOut = false;
    bool m_failed = false;
    bool m_joinFailed = false;
    bool m_progressSeen = false;
    bool m_progressRead = false;
    bool m_restarted = false;
    bool m_interruptSent = false;
    QString m_pendingLine;
    QString m_lastProgressLine;
    QString m_lastStatusLine;
    QString m_speedText;
    QString m_statusPrefix;
    qint64 m_remainingTotal = 0;
    qint64 m_startTime = 0;
};

// --- Steps that follow a part, a job and the run --------------------------------------
// The run carries these out in list order; each names the work that another part of the
// program does.

// After a part's engine has ended (and after its restart, if any).
enum class PartStep {
    ShowFreeSpace,    // the free space of the main output folder's drive
    SaveQueueState,   // "Save state on close" is checked: the queue state is saved now
    SansaFix,         // device "fuze" (or "fuse"): the fuzemux remux of the part's output
    MakeThumbnail,    // MakeThumbnail(job row, part): device with "laystat", or `crthumb`
    MakeGalleryImage, // doSarnell(job row): `Sarnellx`
    Mp4Remux,         // extension "mp4x": the mp4box remux to ".mp4"
    AmvRename,        // extension "amvx": "temp.amv" to its final ".avi" name
    EjectDisc,        // open the tray of the source drive; failures are ignored
    ForgetDiscSource, // clear column 21 in every job row with the same source
};

struct PartStepInput {
    bool saveStateOnClose = false;  // `spSkinCheckRadioBox12x`
    QString deviceName;             // job column 9
    bool thumbnails = false;        // "Generate Thumbnail image" (`crthumb`)
    bool galleryImage = false;      // "Enable Sarnell image" (`Sarnellx`)
    QString extension;              // job column 3
    bool ejectWhenDone = false;     // "Eject DVD when done" (`checkbox11`)
    bool sourceIsDriveRoot = false; // job column 21 is a drive root (a mount point)
    bool lastJobForSource = false;  // IsLastJobForSource
    bool lastPart = false;          // the last part of the job
    bool stopped = false;
    bool skipped = false;
    bool failed = false; // the part's failed mark
};
QList<PartStep> PartSteps(const PartStepInput& input);

// After the status of an ending job is written (see JobEnd), in this order.
enum class JobEndStep {
    MarkNotConverted,    // queue column 34 = "No": the job failed, or its output is missing
    Mp4PostProcessing,   // extension "mp4": chapters, album art, streaming layout
    SetExtensionMp4,     // extension "mp4x": job column 3 = "mp4"
    AddToPlaylist,       // UpdatePlaylist for the output, and a row of the result list
                         // (`playlist2`: device name, output name, output path)
    MarkDone,            // queue column 34 = "Done"
    AddToHistory,        // the conversion history entry of the job
    ShowStatusLine,      // JobEnd::statusLine (logged when JobEnd::logStatusLine)
    DeleteTemporaryFile, // the file a preparatory step made for this input
};

struct JobEndStepInput {
    bool outputExists = false;         // the output check, when JobEnd::checkOutput
    QString extension;                 // job column 3
    bool deleteTemporaryFiles = false; // `deltemp`
    bool hasTemporaryFile = false;     // a preparatory step made the job's input
    bool lastJobForInput = false;      // IsLastJobForInput
};
QList<JobEndStep> JobEndSteps(const JobEnd& end, const JobEndStepInput& input);

// After the last job row, in this order (the end of the run, then the closing steps of
// "Go").
enum class RunEndStep {
    ShowIdleButtons,       // "Go" and "Status" shown, "Skip" and "Stop" hidden
    ClearConversionActive, // `conversionActive` cleared
    EnableQueueGrid,       // the queue grid takes input again
    RestoreCaption,        // window title and tray hint back to the program title
    ShowQueuePanel,        // the queue panel to the front
    ClearRunInProgress,    // `runInProgress` cleared
    ScanSchedulerTick,     // one tick of the scan scheduler, at once
    EnableControls,        // the controls disabled by "Go" are enabled again
    RunProgramAfter,       // "Run program after conversion:" is set: open it
    OpenOutputFolder,      // "Open video folder when done": the main output folder, once
    ClearRunFlags,         // `conversionActive` and `stopRequested` cleared
    QuitProgram,           // "Shutdown Kestrova when done"
    PowerOff,              // "Shutdown computer when done" or "Turn off computer when done"
    StartScanTimer,        // sources are waiting, or "Convert automatically" goes on
};

struct RunEndInput {
    bool stopped = false;              // `stopRequested` before it is cleared
    bool skipped = false;              // `skipRequested`
    bool programAfterSet = false;      // "Run program after conversion:" holds a path
    bool openOutputFolder = false;     // `spSkinCheckRadioBox4`
    bool pendingInputEmpty = true;     // the pending-input list is empty
    bool quitWhenDone = false;         // `selfexit`
    bool powerOffWhenDone = false;     // `shutdown1` or `shutdown2`
    bool convertAutomatically = false; // `checkbox2`
};
QList<RunEndStep> RunEndSteps(const RunEndInput& input);

// The playlist of an output folder: `folder` + "playlist.m3u" is read when it exists (one
// path a line; a folder without one starts an empty list), `outputPath` is added unless the
// list holds it, and with `save` the list is written back (CR LF line ends). Returns the list;
// `error` gets the reason when the file could not be written.
QStringList UpdatePlaylist(const QString& folder, const QString& outputPath, bool save,
                           QString* error = nullptr);

} // namespace kestrova
