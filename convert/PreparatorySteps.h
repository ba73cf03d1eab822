#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QTimer;

namespace kestrova {

class AppLog;
class EngineHost;
class Flags;
class Options;
class WindowState;
struct WorkingFolders;

// What the steps use of the conversion run: the flags, the log, the options, the engine host,
// the window's status line and run buttons, and the conversion timer.
struct StepServices {
    Flags& flags;
    AppLog& log;
    const Options& options;
    const WorkingFolders& folders;
    WindowState& window;
    EngineHost& engine;
    QTimer& convertTimer;
};

class Grid;

// Preparatory steps: some sources convert badly when the encoder reads them directly, so an
// engine first writes an in-between file and the conversion reads that file instead.
//
// - In-between file: "ffmpeg" jobs that read a DVD or Blu-ray disc; the encoder decodes the
//   disc into an AVI that ffmpeg then converts.
// - Format fix: ffmpeg re-encodes an FLV, MP4, M4V, MOV, AVI or 3GP file into an AVI.
// - Remux: mkvmerge copies the streams of an MKV, MTS or M2TS file into a fresh MKV.
// - MP3 to Movie: an MP3 music file becomes a video with a still black picture.
//
// The composition below is pure; the run functions at the end run the steps on a core.
// Paths put into a command are quoted with QuoteArgument; the engine input (job column 6) is
// already an argument text of the queue and is used as it stands.

// --- Options ---

// The options the steps read. `fixMKV` "Fix MKV", `fixmts` "Fix MTS", `fixflv` "Fix FLV",
// `fixmp4` "Fix MP4", `fixm4v` "Fix M4V", `fixmov` "Fix MOV", `FixAVI` "Fix AVI", `fix3gp`
// "Fix 3GP", `doMP3` "Convert MP3 music files to video files", `deltemp` (delete the
// in-between files after their last job). All off by default.
struct PreparatoryOptions {
    bool fixMKV = false;
    bool fixmts = false;
    bool fixflv = false;
    bool fixmp4 = false;
    bool fixm4v = false;
    bool fixmov = false;
    bool FixAVI = false;
    bool fix3gp = false;
    bool doMP3 = false;
    bool deltemp = false;
};

// The options as they are checked in `options`; an option the table does not define reads as
// unchecked.
PreparatoryOptions ReadPreparatoryOptions(const Options& options);

// --- Which steps run ---

enum class PreparatoryKind {
    Remux,         // mkvmerge into base + ".mkv"
    FormatFix,     // ffmpeg into base + "_tmp.avi"
    Mp3ToMovie,    // ffmpeg into base + ".mpeg"
    InbetweenFile, // the encoder into base + ".avi"
};

// One test of the step table: the input (lower case) contains `needle` and `option` is on.
struct PreparatoryRule {
    const char* needle; // such as ".mkv\"": the end of a quoted path
    bool PreparatoryOptions::*option;
    PreparatoryKind kind;
    const char* jobStatus; // job columns 13 and 73 while the step runs
};

// The table, in the order the tests are made: ".mkv", ".mts", ".m2ts" (remux), ".flv",
// ".mp4", ".m4v", ".mov", ".avi", ".3gp" (format fix), ".mp3" (MP3 to Movie).
const QList<PreparatoryRule>& PreparatoryRules();

// Whether `rule` applies to `input` (job column 6) with `options`.
bool RuleMatches(const PreparatoryRule& rule, const QString& input,
                 const PreparatoryOptions& options);

// The rules that apply to `input`, in table order.
QList<PreparatoryRule> MatchingRules(const QString& input, const PreparatoryOptions& options);

// Whether an "ffmpeg" job needs the in-between file: its engine family (job column 1) is
// "ffmpeg" and its queue input (queue column 22) reads a disc ("dvd-device" or
// "bluray-device").
bool NeedsInbetweenFile(const QString& engineFamily, const QString& queueInput);

// --- Paths ---

// The name of the folder that takes the in-between files of a multi-device conversion.
inline constexpr char kInbetweenFolderName[] = "Inbetween File";

// The base path of the steps of a job part: output folder (job column 7) + output name
// (job column 8) + the part suffix of a scene split. When the output folder is the device's
// own folder (a conversion for several devices), that last folder is replaced by
// "Inbetween File", so the in-between files lie beside the device folders; otherwise they lie
// next to the output. `deviceName` is job column 9. Empty when the folder is empty (a job
// without a usable output folder).
QString StepBasePath(const QString& outFolder, const QString& outName, const QString& partSuffix,
                     const QString& deviceName);

// What each kind appends to the base path: "_tmp.avi", ".mkv", ".mpeg", ".avi".
QString StepFileSuffix(PreparatoryKind kind);

// The in-between file: base + suffix, unless that path is one of `protectedPaths` (the
// source file and the job's output, which an in-between file must never overwrite or be
// mistaken for). Then the same name inside an "Inbetween File" folder beside it, then that
// name with " (2)", " (3)", ... Empty when `base` is empty or nothing free is found.
QString StepFilePath(const QString& base, PreparatoryKind kind,
                     const QStringList& protectedPaths = {});

// The input as the ffmpeg and mkvmerge steps read it: job column 6 from its quoted path on.
// Options of the encoder put in front of the path ("-demuxer lavf ", "-vc ffvc1 ") mean
// nothing to those tools and are left out; an input without them is returned as it stands.
QString ToolInput(const QString& input);

// --- Commands ---

// A composed step: the command and what the step shows and gives back.
struct PreparatoryCommand {
    PreparatoryKind kind = PreparatoryKind::FormatFix;
    QString commandLine;   // for the in-between file: before the engine selection
    QString temporaryFile; // the in-between file
    QString newInput;      // the quoted in-between file, the conversion's new input
    QString jobStatus;     // job columns 13 and 73
    QString statusLine;    // the status line when the step starts; empty: none
    QString finishedText;  // the status line after a successful run
};

// The job status and the status line of a format fix, by the input's extension (lower case):
// ".flv" "FLV Fix", ".3gp" "3GP Fix", ".mov" "MOV Fix", ".avi" "AVI Fix", ".mts" "MTS Fix",
// ".m2ts" "M2TS Fix", else "MP4 Fix". The status line is the job status + " started", except
// that an AVI input shows "MP4 Fix started".
struct FixStatus {
    QString jobStatus;
    QString statusLine;
};
FixStatus FormatFixStatus(const QString& input);

// The commands of the remux, the format fix and MP3 to Movie.
//   input:         job column 6.
//   temporaryFile: StepFilePath of the job's base path.
//   engineFolder:  EngineFolder, ending in "/".
//   seconds:       MP3 to Movie only: job column 15 (the length), rounded for " -t ".
//
// Format fix: "\"" + EngineFolder + "ffmpeg2.exe\" -y -i " + input + " -deinterlace -sameq
//   -ac 2 -ab 160k \"" + temporary file + "\"".
// Remux: "\"" + EngineFolder + "mkvmerge.exe\" -o \"" + temporary file + "\" --engage
//   keep_bitstream_ar_info  -A -S --compression -1:none " + input + " -D -S --compression
//   -1:none " + input + " -A -D --compression -1:none " + input.
// MP3 to Movie: "\"" + EngineFolder + "ffmpeg2.exe\" -loop_input -f image2 -i \"" +
//   EngineFolder + "black.jpg\" -r 25 -y -i " + input + " -acodec mp2 -ac 2 -ab 160k \"" +
//   temporary file + "\" -t " + Round(seconds).
PreparatoryCommand ComposePreparatoryStep(PreparatoryKind kind, const QString& input,
                                          const QString& temporaryFile, const QString& engineFolder,
                                          const QString& seconds = {});

// What the in-between file of a disc job is composed from.
struct InbetweenSources {
    QStringList queueRow;  // the job's queue row (job column 58)
    QString input;         // job column 6
    QString partArgument;  // the part's entry of the part list
    QString cropText;      // the encoder crop text of the part (" -vf " and the crop, or empty)
    QString deviceName;    // job column 9
    QString deviceVolume;  // device-list column 10 of the job's device
    QString temporaryFile; // StepFilePath(base, InbetweenFile)
};

// The in-between command, with "the*engine" where the executable goes:
// "the*engine " + input + part argument + " " + crop text + "harddup " + options + " -o \"" +
// temporary file + "\"". The options: "-ovc lavc -oac mp3lame -lameopts cbr -lavcopts
// vcodec=msmpeg4 -ffourcc mp43 -af volume=" + the device volume (plus 5 for an "a52" source) +
// " ", the source frame rate (" -ofps" form, unless `nofps`), the aspect, the audio track
// (unless `noaid` or a WMV input), the subtitles and the DVD angle. "harddup" always follows
// a "-vf": a crop text without one gets " -vf " in front. With "chapter" and "dvdnav" in the
// line, the first "dvdnav" becomes "dvd". Options read: `nofps`, `noaid`, `forcedx`.
QString ComposeInbetweenCommand(const InbetweenSources& sources, const Options& options);

// The command of the restart after the fail-safe: the drive's "/VIDEO_TS" is dropped from the
// input (unless the line reads a ".vob"), "dvd:" becomes "dvdnav:", and for a "-dvd-device"
// input "-demuxer lavf " is removed. Quoted paths are left alone except for the "/VIDEO_TS"
// that ends the disc path.
QString InbetweenRestartCommand(const QString& commandLine);

// The patches after the engine selection: an executable "mencoder.exe" becomes
// "mencoder2.exe"; the audio delay (`spSkinCheckRadioBox15`, `spSkinSpinEdit7` in
// milliseconds) appends " -delay " + seconds to an encoder line without one, and asks the log
// for "delay enabled".
QString FinishInbetweenCommand(const QString& commandLine, const Options& options,
                               QStringList* logLines = nullptr);

// --- Job list ---

// Every cell of the job list (rows 1 on) whose text equals `oldInput` (compared in lower
// case) becomes `newInput`, so that later jobs of the same source read the in-between file.
// Returns the number of cells changed.
int ReplaceInputCells(Grid& jobs, const QString& oldInput, const QString& newInput);

// The in-between file of a job, to delete after the job.
struct TemporaryFile {
    QString path;
    // Later jobs of the same source may read it (the fixes and MP3 to Movie). The in-between
    // file of a disc job is made again for every job and belongs to its job alone.
    bool shared = false;
};

// Whether the in-between file may go after job `row`: `deltemp` is checked, and a shared file
// is the input (job column 6) of no later row.
bool TemporaryFileReleasable(const Grid& jobs, int row, const TemporaryFile& file, bool deltemp);

// --- Running ---

// The job a step runs for.
struct PreparatoryJob {
    Grid& jobs;           // the job list `convertgrid`
    int row = 0;          // the job's row in it
    QStringList queueRow; // the job's queue row (job column 58)
    QString partArgument; // the part's entry of the part list
    QString partSuffix;   // the part's suffix when it is a scene split, else empty
    QString cropText;     // the part's encoder crop text (in-between file)
    QString deviceVolume; // device-list column 10 of the job's device (in-between file)
    PreparatoryOptions options;
    // Calls into the run monitor, each may be empty. `prepareRun` before every start of an
    // engine: progress maximum (job column 15) and reset, remaining time, status prefix and
    // start time. `timedOut` after a run: whether the fail-safe ended it.
    std::function<void()> prepareRun;
    std::function<bool()> timedOut;
};

// What the steps of a part gave.
struct PreparatoryResult {
    QString input;           // the input of the conversion (job column 6 when nothing ran)
    bool replaced = false;   // a step gave the input: the command takes the preparatory shape
    bool failed = false;     // a step failed; its in-between file is not there
    TemporaryFile temporary; // the job's in-between file (empty path when none)
    QString message;         // why a step failed, as shown and logged
};

// The table steps for a job part, each matching test in order on the input as the previous
// step left it. A step whose in-between file exists already does not run (an earlier job
// made it). A step that fails leaves no in-between file: the partial file is removed, the
// status line and the log say why, and the conversion then fails on its missing input.
// Nothing runs when a stop was requested.
PreparatoryResult RunPreparatorySteps(StepServices& services, const PreparatoryJob& job);

// The in-between file of an "ffmpeg" job (NeedsInbetweenFile); other jobs get their input
// unchanged. Always runs (it is never reused); restarts once in safe access when the run
// timed out; clears the job's ffmpeg crop options (job column 68) when it ran.
PreparatoryResult RunInbetweenFile(StepServices& services, const PreparatoryJob& job);

// After job `row`: deletes the files of `files` that TemporaryFileReleasable lets go (never a
// source file of the job list, job column 21) and takes them, and those already gone, off
// the list. The run keeps the list over its jobs, adding the file of every step that reports
// one, since a later job of the same source reads the file without a step of its own.
// Returns the number of files deleted.
int ReleaseTemporaryFiles(AppLog& log, const Grid& jobs, int row, QList<TemporaryFile>& files,
                          bool deltemp);

} // namespace kestrova
