#include "convert/PreparatorySteps.h"

#include "base/AppLog.h"
#include "base/CommandLine.h"
#include "base/Flags.h"
#include "base/Grid.h"
#include "base/NumberText.h"
#include "base/WindowState.h"
#include "base/WorkingFolders.h"
#include "convert/EngineSelection.h"
#include "convert/JobRow.h"
#include "convert/OutputNames.h"
#include "convert/StreamOptions.h"
#include "detect/QueueRow.h"
#include "engine/EngineHost.h"
#include "settings/Options.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringView>
#include <QTime>
#include <QTimer>

namespace kestrova {

namespace {

QString S(const char* text)
{
    return QString::fromLatin1(text);
}

QString Cell(const QStringList& row, int column)
{
    return column < row.size() ? row.at(column) : QString();
}

// A check option; one the option table does not define reads as unchecked.
bool OptionChecked(const Options& options, const char* name)
{
    const QString key = S(name);
    const OptionDef* d = Options::definition(key);
    return d && d->kind == OptionKind::Check && options.checked(key);
}

// Positions of `text` outside double-quoted stretches of a command line, from `from` on.
qsizetype IndexOutsideQuotes(const QString& line, const QString& text, qsizetype from = 0)
{
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (i >= from && !quoted && QStringView(line).mid(i, text.size()) == text) return i;
        if (line.at(i) == QLatin1Char('"') && (i == 0 || line.at(i - 1) != QLatin1Char('\\')))
            quoted = !quoted;
    }
    return -1;
}

void ReplaceFirstOutsideQuotes(QString& line, const QString& text, const QString& by)
{
    const qsizetype at = IndexOutsideQuotes(line, text);
    if (at >= 0) line.replace(at, text.size(), by);
}

void ReplaceEveryOutsideQuotes(QString& line, const QString& text, const QString& by)
{
    for (qsizetype at = IndexOutsideQuotes(line, text); at >= 0;
         at = IndexOutsideQuotes(line, text, at + by.size()))
        line.replace(at, text.size(), by);
}

// The executable of a composed line: its first argument, quoted or not, as [start, end).
std::pair<qsizetype, qsizetype> ExecutableSpan(const QString& line)
{
    if (line.startsWith(QLatin1Char('"'))) {
        const qsizetype close = line.indexOf(QLatin1Char('"'), 1);
        return {0, close < 0 ? line.size() : close + 1};
    }
    const qsizetype blank = line.indexOf(QLatin1Char(' '));
    return {0, blank < 0 ? line.size() : blank};
}

// The identifier of a track text: the text up to and including its first blank.
QString UpToFirstBlank(const QString& text)
{
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    return blank < 0 ? QString() : text.left(blank + 1);
}

// A value written unquoted into a command line: a double quote in it would swallow the
// arguments after it, so quotes are dropped.
QString Unquoted(QString text)
{
    return text.remove(QLatin1Char('"'));
}

QString NowText()
{
    return QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("  ");
}

bool SamePath(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty()) return false;
    if (QDir::cleanPath(a) == QDir::cleanPath(b)) return true;
    const QFileInfo fa(a), fb(b);
    return fa.exists() && fb.exists() && fa.canonicalFilePath() == fb.canonicalFilePath();
}

bool IsProtected(const QString& path, const QStringList& protectedPaths)
{
    for (const QString& other : protectedPaths)
        if (SamePath(path, other)) return true;
    return false;
}

// An in-between file an earlier job made: there and not empty.
bool UsableFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.size() > 0;
}

const QList<PreparatoryRule> kRules{
    {".mkv\"", &PreparatoryOptions::fixMKV, PreparatoryKind::Remux, "MKV Fix"},
    {".mts\"", &PreparatoryOptions::fixmts, PreparatoryKind::Remux, "MKV Fix"},
    {".m2ts\"", &PreparatoryOptions::fixmts, PreparatoryKind::Remux, "MKV Fix"},
    {".flv\"", &PreparatoryOptions::fixflv, PreparatoryKind::FormatFix, "FLV Fix"},
    {".mp4\"", &PreparatoryOptions::fixmp4, PreparatoryKind::FormatFix, "MP4 Fix"},
    {".m4v\"", &PreparatoryOptions::fixm4v, PreparatoryKind::FormatFix, "MP4 Fix"},
    {".mov\"", &PreparatoryOptions::fixmov, PreparatoryKind::FormatFix, "MOV Fix"},
    {".avi\"", &PreparatoryOptions::FixAVI, PreparatoryKind::FormatFix, "AVI Fix"},
    {".3gp\"", &PreparatoryOptions::fix3gp, PreparatoryKind::FormatFix, "3GP Fix"},
    {".mp3\"", &PreparatoryOptions::doMP3, PreparatoryKind::Mp3ToMovie, "MP3 to Movie"},
};

} // namespace

// --- Options ---

PreparatoryOptions ReadPreparatoryOptions(const Options& options)
{
    PreparatoryOptions o;
    o.fixMKV = OptionChecked(options, "fixMKV");
    o.fixmts = OptionChecked(options, "fixmts");
    o.fixflv = OptionChecked(options, "fixflv");
    o.fixmp4 = OptionChecked(options, "fixmp4");
    o.fixm4v = OptionChecked(options, "fixm4v");
    o.fixmov = OptionChecked(options, "fixmov");
    o.FixAVI = OptionChecked(options, "FixAVI");
    o.fix3gp = OptionChecked(options, "fix3gp");
    o.doMP3 = OptionChecked(options, "doMP3");
    o.deltemp = OptionChecked(options, "deltemp");
    return o;
}

// --- Which steps run ---

const QList<PreparatoryRule>& PreparatoryRules()
{
    return kRules;
}

bool RuleMatches(const PreparatoryRule& rule, const QString& input,
                 const PreparatoryOptions& options)
{
    return options.*rule.option && input.toLower().contains(QLatin1String(rule.needle));
}

QList<PreparatoryRule> MatchingRules(const QString& input, const PreparatoryOptions& options)
{
    QList<PreparatoryRule> matches;
    for (const PreparatoryRule& rule : kRules)
        if (RuleMatches(rule, input, options)) matches << rule;
    return matches;
}

bool NeedsInbetweenFile(const QString& engineFamily, const QString& queueInput)
{
    return engineFamily == QLatin1String("ffmpeg") &&
           (queueInput.contains(QLatin1String("dvd-device")) ||
            queueInput.contains(QLatin1String("bluray-device")));
}

// --- Paths ---

QString StepBasePath(const QString& outFolder, const QString& outName, const QString& partSuffix,
                     const QString& deviceName)
{
    if (outFolder.isEmpty()) return {};
    QString folder = WithTrailingSlash(outFolder);
    // The folder of a multi-device conversion ends in the device's folder; only that folder
    // gives way to "Inbetween File". The device name elsewhere in the path (a parent folder,
    // the output name) is left alone, so nothing is created outside the output folders.
    if (!deviceName.isEmpty()) {
        const QString trimmed = folder.chopped(1);
        const QString last = trimmed.section(QLatin1Char('/'), -1);
        if (!last.isEmpty() && (last == deviceName || last == DeviceFolderName(deviceName)))
            folder = trimmed.chopped(last.size()) + S(kInbetweenFolderName) + QLatin1Char('/');
    }
    return folder + outName + partSuffix;
}

QString StepFileSuffix(PreparatoryKind kind)
{
    switch (kind) {
    case PreparatoryKind::Remux:
        return S(".mkv");
    case PreparatoryKind::FormatFix:
        return S("_tmp.avi");
    case PreparatoryKind::Mp3ToMovie:
        return S(".mpeg");
    case PreparatoryKind::InbetweenFile:
        return S(".avi");
    }
    return {};
}

QString StepFilePath(const QString& base, PreparatoryKind kind, const QStringList& protectedPaths)
{
    if (base.isEmpty()) return {};
    const QString suffix = StepFileSuffix(kind);
    const QString path = base + suffix;
    if (!IsProtected(path, protectedPaths)) return path;
    const QFileInfo info(base);
    const QString aside = info.path() + QLatin1Char('/') + S(kInbetweenFolderName) +
                          QLatin1Char('/') + info.fileName();
    if (!IsProtected(aside + suffix, protectedPaths)) return aside + suffix;
    for (int n = 2; n < 100; ++n) {
        const QString numbered = aside + QStringLiteral(" (%1)").arg(n) + suffix;
        if (!IsProtected(numbered, protectedPaths)) return numbered;
    }
    return {};
}

QString ToolInput(const QString& input)
{
    const qsizetype quote = input.indexOf(QLatin1Char('"'));
    return quote > 0 ? input.mid(quote) : input;
}

// --- Commands ---

FixStatus FormatFixStatus(const QString& input)
{
    const QString lower = input.toLower();
    auto has = [&lower](const char* extension) {
        return lower.contains(QLatin1String(extension) + QLatin1Char('"'));
    };
    QString status = S("MP4 Fix");
    if (has(".flv"))
        status = S("FLV Fix");
    else if (has(".3gp"))
        status = S("3GP Fix");
    else if (has(".mov"))
        status = S("MOV Fix");
    else if (has(".avi"))
        status = S("AVI Fix");
    else if (has(".mts"))
        status = S("MTS Fix");
    else if (has(".m2ts"))
        status = S("M2TS Fix");
    // An AVI input shows the MP4 text on the status line.
    const QString line =
        (status == QLatin1String("AVI Fix") ? S("MP4 Fix") : status) + QStringLiteral(" started");
    return {status, line};
}

PreparatoryCommand ComposePreparatoryStep(PreparatoryKind kind, const QString& input,
                                          const QString& temporaryFile, const QString& engineFolder,
                                          const QString& seconds)
{
    PreparatoryCommand c;
    c.kind = kind;
    c.temporaryFile = temporaryFile;
    c.newInput = QuoteArgument(temporaryFile);
    const QString toolInput = ToolInput(input);
    switch (kind) {
    case PreparatoryKind::FormatFix: {
        const FixStatus status = FormatFixStatus(input);
        c.jobStatus = status.jobStatus;
        c.statusLine = status.statusLine;
        c.finishedText = S("Fix Finished, starting conversion");
        c.commandLine = QuoteArgument(engineFolder + S("ffmpeg2.exe")) + S(" -y -i ") + toolInput +
                        S(" -deinterlace -sameq -ac 2 -ab 160k ") + QuoteArgument(temporaryFile);
        break;
    }
    case PreparatoryKind::Remux:
        c.jobStatus = S("MKV Fix");
        c.statusLine = S("MKV Fix started");
        c.finishedText = S("MKV Fix Finished, starting conversion");
        c.commandLine = QuoteArgument(engineFolder + S("mkvmerge.exe")) + S(" -o ") +
                        QuoteArgument(temporaryFile) +
                        S(" --engage keep_bitstream_ar_info  -A -S --compression -1:none ") +
                        toolInput + S(" -D -S --compression -1:none ") + toolInput +
                        S(" -A -D --compression -1:none ") + toolInput;
        break;
    case PreparatoryKind::Mp3ToMovie:
        c.jobStatus = S("MP3 to Movie");
        c.statusLine = S("MP3 to Movie");
        c.finishedText = S("Process completed, starting conversion");
        c.commandLine =
            QuoteArgument(engineFolder + S("ffmpeg2.exe")) + S(" -loop_input -f image2 -i ") +
            QuoteArgument(engineFolder + S("black.jpg")) + S(" -r 25 -y -i ") + toolInput +
            S(" -acodec mp2 -ac 2 -ab 160k ") + QuoteArgument(temporaryFile) + S(" -t ") +
            QString::number(RoundHalfEven(ParseNumber(seconds)));
        break;
    case PreparatoryKind::InbetweenFile:
        // Composed from the job and the queue row: ComposeInbetweenCommand.
        c.jobStatus = S("1inbetweenfile");
        break;
    }
    return c;
}

QString ComposeInbetweenCommand(const InbetweenSources& s, const Options& options)
{
    const QStringList& q = s.queueRow;

    // The encoder settings of the in-between file.
    QString volume = Unquoted(s.deviceVolume);
    if (Cell(q, Q::AudioCodec).toLower() == QLatin1String("a52"))
        volume = ShortestDecimalText(ParseNumber(volume) + 5);
    QString settings = S("-ovc lavc -oac mp3lame -lameopts cbr -lavcopts vcodec=msmpeg4 "
                         "-ffourcc mp43 -af volume=") +
                       volume + QLatin1Char(' ');
    const QString rate = Unquoted(Cell(q, Q::FrameRate));
    if (!options.checked(S("nofps")) && !rate.isEmpty()) settings += S("-ofps ") + rate;

    // Aspect: as the conversion gives it; "innotab" devices always get 4:3.
    const QString aspect = Unquoted(Cell(q, Q::Aspect));
    if (!aspect.isEmpty() && !aspect.startsWith(QLatin1Char('0'))) {
        if ((QLatin1Char(' ') + s.deviceName.toLower()).contains(QLatin1String("innotab")))
            settings += S(" -aspect 1.33");
        else
            settings += S(" -aspect ") + aspect;
    }

    // Audio track. An identifier that comes out empty is left out: " -aid " alone would take
    // the next option as its value.
    const bool wmvInput = s.input.toLower().contains(QLatin1String(".wmv\""));
    if (!options.checked(S("noaid")) && !wmvInput) {
        const QString id = Unquoted(UpToFirstBlank(Cell(q, Q::AudioChoice)));
        if (!id.trimmed().isEmpty()) settings += S(" -aid ") + id;
    }

    // Subtitles.
    if (Cell(q, Q::SubtitlesOn) != QLatin1String("YES")) {
        settings += S(" -noautosub") + ForcedSubtitleText(options);
    } else {
        const QString subtitle = Cell(q, Q::SubtitleChoice);
        if (!subtitle.contains(QLatin1String("ile")) && !subtitle.isEmpty()) {
            const QString id = Unquoted(UpToFirstBlank(subtitle));
            if (!id.trimmed().isEmpty()) settings += S(" -sid ") + id;
        }
        // The side-car file chosen from the list.
        const QString marker = S("SRT File:");
        if ((QLatin1Char(' ') + Cell(q, Q::SubtitleTracks)).contains(marker) &&
            subtitle.contains(marker)) {
            const QString path = QString(subtitle).remove(marker).trimmed();
            if (!path.isEmpty()) settings += S(" -sub ") + QuoteArgument(path);
        }
    }

    if (Cell(q, Q::AngleOn) == QLatin1String("Yes"))
        settings += S(" -dvdangle ") + Unquoted(Cell(q, Q::AngleNumber));

    // "harddup" is a video filter: it always follows a "-vf".
    QString crop = s.cropText;
    if (!crop.contains(QLatin1String("-vf"))) crop = S(" -vf ") + crop;

    QString line = S(kEnginePlaceholder) + QLatin1Char(' ') + s.input + s.partArgument +
                   QLatin1Char(' ') + crop + S("harddup ") + settings + S(" -o ") +
                   QuoteArgument(s.temporaryFile);
    if (line.contains(QLatin1String("chapter")) && line.contains(QLatin1String("dvdnav")))
        ReplaceFirstOutsideQuotes(line, S("dvdnav"), S("dvd"));
    return line;
}

QString InbetweenRestartCommand(const QString& commandLine)
{
    QString line = commandLine;
    if (!line.contains(QLatin1String(".vob"))) line = ReadDriveRootInput(line);
    ReplaceEveryOutsideQuotes(line, S("dvd:"), S("dvdnav:"));
    if (line.toLower().contains(QLatin1String("-dvd-device")))
        ReplaceFirstOutsideQuotes(line, S("-demuxer lavf "), QString());
    return line;
}

QString FinishInbetweenCommand(const QString& commandLine, const Options& options,
                               QStringList* logLines)
{
    QString line = commandLine;
    const auto [start, end] = ExecutableSpan(line);
    const QString executable = line.mid(start, end - start);
    const qsizetype at = executable.toLower().lastIndexOf(QLatin1String("mencoder.exe"));
    if (at >= 0 && (at == 0 || executable.at(at - 1) == QLatin1Char('/')))
        line.replace(start + at, 12, S("mencoder2.exe"));
    if (options.checked(S("spSkinCheckRadioBox15")) && line.contains(QLatin1String("mencoder")) &&
        !line.contains(QLatin1String("-delay "))) {
        line += S(" -delay ") + ShortestDecimalText(options.number(S("spSkinSpinEdit7")) / 1000);
        if (logLines) *logLines << S("delay enabled");
    }
    return line;
}

// --- Job list ---

int ReplaceInputCells(Grid& jobs, const QString& oldInput, const QString& newInput)
{
    const QString old = oldInput.toLower();
    int changed = 0;
    for (int r = 1; r < jobs.rowCount(); ++r)
        for (int c = 0; c < jobs.columnCount(); ++c)
            if (jobs.cell(r, c).toLower() == old) {
                jobs.setCell(r, c, newInput);
                ++changed;
            }
    return changed;
}

bool TemporaryFileReleasable(const Grid& jobs, int row, const TemporaryFile& file, bool deltemp)
{
    if (!deltemp || file.path.isEmpty()) return false;
    if (!file.shared) return true;
    const QString input = QuoteArgument(file.path).toLower();
    for (int r = row + 1; r < jobs.rowCount(); ++r)
        if (jobs.cell(r, J::Input).toLower() == input) return false;
    return true;
}

// --- Running ---

namespace {

// What one run of a step engine gave.
struct StepRun {
    bool ok = false;
    bool timedOut = false;
    QString reason; // why it failed
};

// The common run protocol of a step: show the run, start the engine in EngineFolder, wait
// for its end. The run failed when the engine could not start, ended with an error, was
// stopped or skipped, or left no in-between file.
StepRun RunStepEngine(StepServices& services, const PreparatoryJob& job, const QString& commandLine,
                      const QString& temporaryFile, int worstGoodExitCode)
{
    RunButtons buttons = services.window.runButtons();
    buttons.go = false;
    buttons.skip = true;
    buttons.wait = OptionChecked(services.options, "PowerUser");
    buttons.stop = true;
    services.window.setRunButtons(buttons);
    if (job.prepareRun) job.prepareRun();
    services.flags.conversionActive = true;

    int exitCode = 0;
    QString lastLine;
    const auto ended = QObject::connect(&services.engine, &EngineHost::engineEnded,
                                        &services.engine, [&](int code) { exitCode = code; });
    const auto output = QObject::connect(&services.engine, &EngineHost::engineOutput,
                                         &services.engine, [&](const QString& line, bool) {
                                             if (!line.trimmed().isEmpty())
                                                 lastLine = line.trimmed();
                                         });
    const bool skippedBefore = services.flags.skipRequested;
    services.engine.runner.setWorkingDirectory(services.folders.engineFolder);
    const bool started = services.engine.runEngine(commandLine, S("Conversion started"), true);
    QObject::disconnect(ended);
    QObject::disconnect(output);
    services.convertTimer.stop();
    services.window.setStatusText({});

    StepRun run;
    run.timedOut = started && job.timedOut && job.timedOut();
    if (!started)
        run.reason = S("the engine could not be started");
    else if (services.flags.stopRequested)
        run.reason = S("stopped");
    else if (services.flags.skipRequested && !skippedBefore)
        run.reason = S("skipped");
    else if (run.timedOut)
        run.reason = S("the engine stopped responding");
    else if (exitCode < 0 || exitCode > worstGoodExitCode)
        run.reason = QStringLiteral("the engine ended with code %1").arg(exitCode);
    else if (!UsableFile(temporaryFile))
        run.reason = S("the engine wrote no file");
    if (!run.reason.isEmpty() && !lastLine.isEmpty())
        run.reason += S(" (") + lastLine + QLatin1Char(')');
    run.ok = run.reason.isEmpty();
    return run;
}

// The sources of the job list, which no step may delete.
QStringList SourcePaths(const Grid& jobs, const QStringList& queueRow)
{
    QStringList paths{Cell(queueRow, Q::SourcePath)};
    for (int r = 1; r < jobs.rowCount(); ++r)
        if (!jobs.cell(r, Q::SourcePath).isEmpty()) paths << jobs.cell(r, Q::SourcePath);
    return paths;
}

// A failed step: no in-between file stays behind; the status line and the log say why.
void StepFailed(StepServices& services, const PreparatoryJob& job, const QString& status,
                const QString& temporaryFile, const QString& reason, PreparatoryResult& result)
{
    if (!temporaryFile.isEmpty() && QFileInfo::exists(temporaryFile) &&
        !IsProtected(temporaryFile, SourcePaths(job.jobs, job.queueRow)))
        QFile::remove(temporaryFile);
    result.failed = true;
    result.message = status + S(" failed: ") + reason;
    services.window.setStatusText(result.message);
    services.log.write(result.message);
}

void SetJobStatus(const PreparatoryJob& job, const QString& status)
{
    job.jobs.setCell(job.row, J::StatusCopy, status);
    job.jobs.setCell(job.row, J::Status, status);
}

// The in-between file for a kind: the base path of the job part, the file beside it, its
// folder created. Empty with `reason` set when none can be made.
QString PrepareStepFile(const PreparatoryJob& job, PreparatoryKind kind, QString* reason)
{
    const Grid& jobs = job.jobs;
    const QString base =
        StepBasePath(jobs.cell(job.row, J::OutFolder), jobs.cell(job.row, J::OutName),
                     job.partSuffix, jobs.cell(job.row, J::Device));
    const QString output = jobs.cell(job.row, J::OutFolder) + jobs.cell(job.row, J::OutName) +
                           job.partSuffix + QLatin1Char('.') + jobs.cell(job.row, J::Ext);
    const QString path = StepFilePath(base, kind, SourcePaths(jobs, job.queueRow) << output);
    if (path.isEmpty()) {
        *reason = S("the job has no usable output folder");
        return {};
    }
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        *reason = S("cannot create ") + folder;
        return {};
    }
    return path;
}

} // namespace

PreparatoryResult RunPreparatorySteps(StepServices& services, const PreparatoryJob& job)
{
    PreparatoryResult result;
    result.input = job.jobs.cell(job.row, J::Input);
    if (services.flags.stopRequested) return result;

    for (const PreparatoryRule& rule : kRules) {
        if (!RuleMatches(rule, result.input, job.options)) continue;
        const QString oldInput = result.input;
        QString reason;
        const QString path = PrepareStepFile(job, rule.kind, &reason);
        const PreparatoryCommand step =
            ComposePreparatoryStep(rule.kind, oldInput, path, services.folders.engineFolder,
                                   job.jobs.cell(job.row, J::Seconds));
        SetJobStatus(job, step.jobStatus);
        if (path.isEmpty()) {
            StepFailed(services, job, step.jobStatus, {}, reason, result);
            break;
        }
        services.window.setStatusText(step.statusLine);

        // An in-between file an earlier job made is used as it is.
        bool ok = true;
        if (!UsableFile(path)) {
            if (rule.kind == PreparatoryKind::Mp3ToMovie &&
                RoundHalfEven(ParseNumber(job.jobs.cell(job.row, J::Seconds))) <= 0) {
                // Without a length the still picture would run on for ever.
                reason = S("the length of the music file is not known");
                ok = false;
            } else {
                // mkvmerge ends with 1 after warnings, its file complete.
                const int worstGood = rule.kind == PreparatoryKind::Remux ? 1 : 0;
                const StepRun run = RunStepEngine(services, job, step.commandLine, path, worstGood);
                ok = run.ok;
                reason = run.reason;
            }
            if (ok) services.window.setStatusText(step.finishedText);
        }

        result.input = step.newInput;
        result.replaced = true;
        result.temporary = {path, true};
        ReplaceInputCells(job.jobs, oldInput, step.newInput);
        if (!ok) {
            StepFailed(services, job, step.jobStatus, path, reason, result);
            break;
        }
        if (services.flags.stopRequested) break;
    }
    return result;
}

PreparatoryResult RunInbetweenFile(StepServices& services, const PreparatoryJob& job)
{
    PreparatoryResult result;
    result.input = job.jobs.cell(job.row, J::Input);
    if (services.flags.stopRequested) return result;
    if (!NeedsInbetweenFile(job.jobs.cell(job.row, J::Tool), Cell(job.queueRow, Q::EngineInput)))
        return result;
    const QString status = S("1inbetweenfile");
    SetJobStatus(job, status);

    QString reason;
    const QString path = PrepareStepFile(job, PreparatoryKind::InbetweenFile, &reason);
    result.input = QuoteArgument(path);
    result.replaced = true;
    result.temporary = {path, false};
    if (path.isEmpty()) {
        StepFailed(services, job, status, {}, reason, result);
        return result;
    }

    InbetweenSources sources;
    sources.queueRow = job.queueRow;
    sources.input = job.jobs.cell(job.row, J::Input);
    sources.partArgument = job.partArgument;
    sources.cropText = job.cropText;
    sources.deviceName = job.jobs.cell(job.row, J::Device);
    sources.deviceVolume = job.deviceVolume;
    sources.temporaryFile = path;
    const QString kind = Cell(job.queueRow, Q::Kind).toLower();

    // The engine selection, once; disc labels that need other access.
    services.engine.runner.setCommandLine(ComposeInbetweenCommand(sources, services.options));
    services.engine.selectEngine(kind, S("convert"));
    if (services.engine.runner.commandLine().contains(QLatin1String("dvd-device")))
        ApplyDiscQuirks(services.engine.runner, services.options, services.log,
                        Cell(job.queueRow, Q::FileName));

    if (services.flags.stopRequested) return result;
    QStringList logLines;
    QString line =
        FinishInbetweenCommand(services.engine.runner.commandLine(), services.options, &logLines);
    for (const QString& message : logLines)
        services.log.write(message);

    StepRun run = RunStepEngine(services, job, line, path, 0);
    if (run.timedOut && !services.flags.stopRequested) {
        // Once more with safe disc access.
        const QString restarted = S("Possible DVD issue, restarted conversion");
        services.window.setStatusText(restarted);
        services.log.write(restarted);
        job.jobs.setCell(job.row, J::Status, S("Restarted ") + NowText());
        if (QFileInfo::exists(path)) QFile::remove(path);
        line = InbetweenRestartCommand(line);
        run = RunStepEngine(services, job, line, path, 0);
    }
    job.jobs.setCell(job.row, J::FfmpegCrop, QString());
    if (!run.ok) StepFailed(services, job, status, path, run.reason, result);
    return result;
}

int ReleaseTemporaryFiles(AppLog& log, const Grid& jobs, int row, QList<TemporaryFile>& files,
                          bool deltemp)
{
    int deleted = 0;
    const QStringList sources = SourcePaths(jobs, {});
    for (qsizetype i = files.size() - 1; i >= 0; --i) {
        const TemporaryFile& file = files.at(i);
        if (!QFileInfo::exists(file.path)) {
            files.removeAt(i);
            continue;
        }
        if (!TemporaryFileReleasable(jobs, row, file, deltemp) || IsProtected(file.path, sources))
            continue;
        if (QFile::remove(file.path)) {
            ++deleted;
            files.removeAt(i);
        } else {
            log.write(S("Cannot delete ") + file.path);
        }
    }
    return deleted;
}

} // namespace kestrova
