#pragma once

#include "catalogue/DeviceRow.h"
#include "convert/JobList.h"
#include "convert/StreamOptions.h"
#include "settings/CustomEngineSettings.h"

#include <QString>
#include <QStringList>
#include <QTime>
#include <QtGlobal>

namespace kestrova {

class FormatTable;
class MultiDeviceList;
class OutputClaims;
class Options;
class SelectionQueue;

// Conversion command composition: the job list `convertgrid` is built from the selection
// queue and the target devices, and each job is turned into one engine command line per part.
//
// The composition is textual: a format template is filled by plain text replacement, the
// option strings are joined in a fixed order, and later rules patch the joined line by
// searching for and replacing substrings. The order of the steps matters, because later rules
// test for text that earlier rules put in or took out.
//
// Option text is patched only outside double-quoted stretches, so a file name such as
// "my -lavcopts clip.mp4" is never rewritten; rules that are about paths (the drive root of a
// DVD, the executable) look inside quotes too. Output paths are quoted with QuoteArgument and
// built with OutputPath, so every output stays one safe file name inside its folder.

// Why a job whose source showed no video stream (and is no MP3 file) is not converted.
inline constexpr char kNoVideoMessage[] =
    "No video stream found: the engines could not read a picture from this source";

// The message shown when the output folder of a target cannot be created or written to.
inline constexpr char kOutputFolderMessage[] = "Cannot create create output folder";
inline constexpr char kOutputFolderWriteMessage[] = "Cannot write to the output folder";

// Makes an output folder and runs the write test on it. Empty when it can take the outputs;
// otherwise the message that names the folder and the reason: "Cannot create create output
// folder /x/y: a file of that name exists" (or the system's reason, "Permission denied",
// "Read-only file system") when it cannot be made, "Cannot write to the output folder /x/y:
// Read-only file system" when it is there but takes no files.
QString OutputFolderProblem(const QString& folder);

// Everything the composition reads besides the grids and the options.
struct CompositionSettings {
    QString engineFolder;   // EngineFolder, ending in "/"
    QString settingsFolder; // SettingsFolder, ending in "/"
    // The custom engine settings of the "mencoder_custom" format; the run takes the live
    // texts of the options (CustomEngineSettings::fromOptions).
    QString customCode = DefaultCustomCode();
    QString customExtension = QString::fromLatin1(kDefaultCustomExtension);
    QString customFilters = QString::fromLatin1(kDefaultCustomFilters);
    void takeCustomSettings(const CustomEngineSettings& custom)
    {
        customCode = custom.code;
        customExtension = custom.extension;
        customFilters = custom.filters;
    }
    bool appendMode = false;  // a settings line containing "append" (any case)
    QString subtitleFontPath; // the file chosen in `subtitle_font`; empty: the built-in font
    bool pickyDiscScan = false;
    // The output names of this process: the collision check claims the name it chooses.
    // Without it (a dry run) the check only looks at the folder.
    OutputClaims* outputClaims = nullptr;
};

// What a preparatory step gets for one part of a job.
struct PreparationRequest {
    JobList& jobs;
    int row = 0;                 // the job row
    const QStringList& queueRow; // the job's queue row
    QString input;               // job column 6
    QString partArgument;        // the part's entry of the part list
    QString partSuffix;          // the suffix of a scene-split part, else empty
    QString cropText;            // the part's encoder crop text (" -vf crop=...," or empty)
    QString deviceVolume;        // device-list column 10 of the job's device
};

// The steps of other parts of the program that the composition calls, and the program state
// it reports to. Every hook has a harmless default, so a caller (or a test) overrides only
// what it has.
class CompositionHooks {
public:
    virtual ~CompositionHooks() = default;

    virtual bool stopRequested() const { return false; }
    // The clock of the start and end times ("HH:NN:SS  ").
    virtual QTime now() const { return QTime::currentTime(); }
    // A line for the application log.
    virtual void log(const QString&) {}
    // A message box for the user.
    virtual void showMessage(const QString&) {}

    // When a job row is made: the name overlay and the watermark subtitle files for the
    // (cleaned) output name.
    virtual void writeOverlay(const QString& /*outputName*/) {}
    virtual void writeWatermark(const QString& /*outputName*/, const QStringList& /*queueRow*/) {}
    // A TiVo input: ask for the media access key unless one is known already.
    virtual void requestTivoKey() {}

    // While a job is composed.
    // TiVo decoding of the job's input (it replaces job column 6). Returns whether the step
    // ran.
    virtual bool decodeTivo(JobList&, int /*row*/) { return false; }
    // Why the last TiVo decoding failed (the job fails with it); empty when it did not.
    virtual QString tivoError() const { return {}; }
    // Crop detection for the job (writes job columns 42 to 48, 67 and 68).
    virtual void detectCrop(JobList&, int /*row*/) {}
    // The free-space display of the drive of an output folder.
    virtual void showFreeSpace(const QString& /*folder*/) {}

    // Preparatory steps, while a part is composed. They may run an engine and return the new
    // engine input (a quoted path).
    // "ffmpeg" jobs: the in-between file for disc inputs; any other input comes back unchanged.
    virtual QString inbetweenInput(const PreparationRequest& request) { return request.input; }
    // Encoder jobs: the format fixes, the remux and "MP3 to Movie". Empty when no step applies
    // to the input.
    virtual QString preparedInput(const PreparationRequest&) { return {}; }
};

// Everything the composition works on. The grids are the program's: `jobs` is
// `convertgrid`, `queue` is `StringGrid1`, `dq` the target devices. Every member is referred
// to, not copied: each must outlive the context.
struct CompositionContext {
    JobList& jobs;
    SelectionQueue& queue;
    MultiDeviceList& dq;
    const FormatTable& codecgrid;
    Options& options;
    const CompositionSettings& settings;
    CompositionHooks& hooks;
};

// The values of the target device that is being turned into jobs.
struct ActiveProfile {
    DeviceRow device;        // the target row as loaded (after the changes LoadDeviceRow made)
    QString deviceName;      // column 0, cleaned by CleanDeviceName
    QString screenSize;      // column 1
    QString outputFolder;    // column 12 with a trailing "/"
    QString jobFolder;       // the folder of its jobs: + device folder with two or more targets
    QString brightness;      // column 7
    QString contrast;        // column 8
    qint64 screenRating = 0; // column 14 when column 13 is "Yes", else 0
    double frameRate = 0;    // column 6, 0 when empty
    QString volume;          // column 10
    QString formatCode;      // column 4
    QString engine;          // "mencoder" or "ffmpeg"
    QString templ;           // the filled template ("noscale" in front without full upscaling)
    QString extension;       // the filled extension
};

// --- Building the job list ---------------------------------------------------------------

// The job order of `BuildJobList`: "Convert per device" (`radiobutton4`) groups the jobs by
// device, "Convert per selection" (`RadioButton5`) by title. Per device when neither is set.
enum class JobOrder { PerDevice, PerSelection };
JobOrder JobOrderOf(const Options& options);

// LoadDeviceRow: the profile of target `d` (1 to the last) of `dq`. Unless in append mode,
// makes sure the target's folder exists (column 12 gets its trailing "/" stored back; with
// two or more targets with a device the device's own sub-folder). An empty CRF value (column 23) is
// stored back as "23".
ActiveProfile LoadDeviceRow(CompositionContext& c, int d);

// The filled template and extension of a target, as LoadDeviceRow makes them (no folder is
// touched). `device` gets the values LoadDeviceRow stores back.
ActiveProfile FillProfile(DeviceRow& device, const FormatTable& codecgrid, const Options& options,
                          const CompositionSettings& settings);

// MakeJobs: appends the job row (two rows for a two-pass template) for queue row `q` and the
// profile. Returns the number of rows appended (0 when the queue row is not converted).
int MakeJobs(CompositionContext& c, int q, const ActiveProfile& profile);

// BuildJobList: empties the job list and fills it for every target with a device and every
// queue row (a target that waits for a device is logged and passed over), in the order of
// JobOrderOf, loading the target again before every job. Then clears the time and
// status columns (10, 12, 13, 14, 73, 74, 75) of every job row. The caller empties the result
// list `playlist2`.
void BuildJobList(CompositionContext& c);

// The queue rows marked for conversion ("Yes") that BuildJobList made no job of: a source
// without a picture (no width, and no MP3 file). In queue order.
QList<int> QueueRowsWithoutJobs(const SelectionQueue& queue, const JobList& jobs);

// The two-pass rows: the template of the second pass made from the first one's.
QString SecondPassTemplate(const QString& firstPass);

// --- Composing a job -----------------------------------------------------------------------

// What the first steps of a job decided.
struct JobPlan {
    enum class Outcome {
        Skipped,  // not a job row, or no video codec and not an MP3 input (then `error` is
                  // kNoVideoMessage and the run fails the job); nothing runs
        Finished, // the decoded TiVo file is the result (columns 13 and 73 "Finished
                  // Conversion", queue column 34 "Done"); nothing runs
        Failed,   // no safe output path: `error` says why; nothing may run
        Run,      // run the parts
    };
    Outcome outcome = Outcome::Skipped;
    QStringList parts; // the part list: one entry per engine run
    QString error;
    // Finished: the decoded TiVo copy that becomes the job's output at `outputPath`.
    QString readyFile;
    QString outputPath;
};

// One engine run of a job.
struct PartCommand {
    int position = 0; // 1 to `count`
    int count = 0;
    QString label;       // "part 2 of 3" for a part of a scene split (job columns 14, 75)
    QString entry;       // the part's entry of the part list (`splitbox`)
    QString composed;    // the command line as composed (before the finishing rules)
    QString commandLine; // the line to run: finishing rules and SelectEngine applied
    QString outputPath;  // the file the engine writes
    QString error;       // not empty: no command; the part must not run
    bool ok() const { return error.isEmpty(); }
};

// The finishing rules for one stored command line, in their order, SelectEngine and
// ApplyDiscQuirks included, and last the H.264 level that holds the output (H264Level.h).
// Pure: the caller writes the start time (rule 13) and the input of the next row (rule 5).
struct FinishingInput {
    QString jobNumber;    // job column 0 ("Pass1" for a first pass)
    QString outputBase;   // output folder + output name (+ part suffix), for "-vobsubout"
    QString queueKind;    // queue column 1
    QString discLabel;    // queue column 57
    QString audioTrack;   // queue column 26
    QString nextRowInput; // job column 6 of the next row (a first pass changes it too)
    QString startTime;    // "HH:NN:SS  ", logged as "Started:"
    // The source's coded size and frame rate (queue columns 7, 8 and 9), for the H.264 level
    // when the command itself does not give them.
    QString sourceWidth;
    QString sourceHeight;
    QString sourceFrameRate;
};
struct FinishedCommand {
    QString commandLine;
    QString nextRowInput; // job column 6 of the next row after rules 5
    QStringList log;
};
FinishedCommand ApplyFinishingRules(const QString& commandLine, const FinishingInput& in,
                                    const Options& options, const CompositionSettings& settings);

// ComposeJob, split where the conversion run acts between the steps: begin() runs the steps
// up to the part list for one job row; composePart() then composes each part when it is about
// to start (after the run's "Wait" check and progress reset), runs the preparatory steps
// through the hooks and applies the finishing rules. The run stores
// PartCommand::commandLine in the runner and in `Edit1` and starts it.
class JobComposer {
public:
    explicit JobComposer(CompositionContext& context);

    // Steps 1 to 12 for job row `row`; makes the row current. Stamps the start time.
    JobPlan begin(int row);
    int row() const { return m_row; }
    int partCount() const { return int(m_parts.size()); }
    // Steps for part `index` (0 to partCount() - 1) of the job begun last.
    PartCommand composePart(int index);

    // The per-job working strings (for the run's display and for tests).
    const QString& filterChain() const { return m_filterChain; }
    const QString& cropText() const { return m_cropText; }
    const QString& frameRateOption() const { return m_frameRate.option; }
    const QString& ffmpegOptions() const { return m_ffmpegOptions; }

private:
    QString timeText() const;
    void log(const QStringList& lines);
    QString queueCell(int column) const;
    QStringList queueRow() const;
    DeviceRow deviceRow() const;

    CompositionContext& c;
    int m_row = -1;
    int m_queueRow = -1;
    bool m_tivoRan = false;
    bool m_tivoTransport = false; // the decoded recording is a transport stream
    bool m_customFiltersAdded = false;
    QStringList m_parts;
    QString m_filterChain;
    QString m_cropText;
    FrameRate m_frameRate;
    QString m_ffmpegOptions;
};

// The whole of ComposeJob for one job row, for callers that run nothing in between: the plan
// and, when it says Run, the command of every part in order.
struct ComposedJob {
    JobPlan plan;
    QList<PartCommand> parts;
};
ComposedJob ComposeJob(CompositionContext& c, int row);

// The row of `dq` whose model (column 0), cleaned by CleanDeviceName, equals `deviceName` in
// any letter case: the last such row, or -1.
int DeviceRowOf(const MultiDeviceList& dq, const QString& deviceName);

// "HH:NN:SS  ": a time as the job list shows it.
QString JobTimeText(const QTime& time);

} // namespace kestrova
