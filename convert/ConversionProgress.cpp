/*
 * Turns the text lines that conversion engines print into a progress position, a status line and a
 * window caption. It also runs a per-tick watchdog that ends, interrupts or flags an engine that
 * falls silent. ConversionProgress holds the running part's state: lineRead keeps progress lines
 * and resets the idle counters, tick reads the waiting line and applies the watchdog rules, and
 * endJob passes the last figures to EndJob. startJob and startPart must run before a part's ticks,
 * because they set the start time, the maximum and cleared counters. Free functions build job-list
 * texts, a safe-access command line, the ordered step lists that follow a part, a job and the run,
 * and the output folder's playlist.
 */
#include "convert/ConversionProgress.h"
#include "base/CommandLine.h"
#include "base/WholeFile.h"

#include "base/Grid.h"
#include "base/NumberText.h"
#include "convert/JobRow.h"

#include <QFile>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace kestrova {

namespace {

QString S(const char* text)
{
    return QString::fromLatin1(text);
}

bool Has(const QString& text, const char* what)
{
    return text.contains(QLatin1String(what));
}

// The text before the first `separator`; empty when it does not occur.
QString TextBefore(const QString& text, const char* separator)
{
    const qsizetype at = text.indexOf(QLatin1String(separator));
    // A separator at index 0 also gives an empty result, so an empty return does not tell that
    // case apart from a missing separator.
    return at < 0 ? QString() : text.left(at);
}

void RemoveFirst(QString& text, const char* what)
{
    const qsizetype at = text.indexOf(QLatin1String(what));
    // Only the first occurrence is removed; qstrlen gives the byte length of the Latin-1 pattern,
    // which here equals its character count.
    if (at >= 0) text.remove(at, qsizetype(qstrlen(what)));
}

bool ReplaceFirst(QString& text, const QString& what, const QString& by,
                  Qt::CaseSensitivity cs = Qt::CaseSensitive)
{
    // `cs` applies only to the search; the replacement goes in as given, so a case-insensitive
    // match on "MENCODER.EXE" becomes "mencoder2.exe".
    const qsizetype at = text.indexOf(what, 0, cs);
    if (at < 0) return false;
    text.replace(at, what.size(), by);
    return true;
}

// A number as the engines print it: "." as the decimal point, no group separators.
std::optional<double> EngineNumber(const QString& text)
{
    // Built once and shared by every call; RejectGroupSeparator makes "1,234" fail instead of
    // reading as 1234.
    static const QLocale locale = [] {
        QLocale c = QLocale::c();
        c.setNumberOptions(QLocale::RejectGroupSeparator);
        return c;
    }();
    bool ok = false;
    const double value = locale.toDouble(text.trimmed(), &ok);
    // Infinity and NaN are refused, so callers can round the result to whole seconds without a
    // special case.
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

QString Fixed2(double value)
{
    // Any finite non-negative value with two decimals needs at least four characters, so the width
    // of 3 never pads: 2.0 gives "2.00".
    return QString::asprintf("%3.2f", value);
}

qint64 WholeSeconds(qint64 from, qint64 to)
{
    // Integer division drops the partial second (2999 ms gives 2), and a clock reading that went
    // backwards gives 0.
    return std::max<qint64>(0, (to - from) / 1000);
}

// The device for MPEG-2 copies of TiVo recordings never fails for lack of progress.
bool NeverFailsWithoutProgress(const JobEndContext& context)
{
    // The lowercased device name must contain "to mpeg" and the template must contain "mpeg2video"
    // (case-sensitive); both must hold.
    return (QLatin1Char(' ') + context.deviceName.toLower()).contains(QLatin1String("to mpeg")) &&
           Has(context.templateText, "mpeg2video");
}

bool IsLastJobFor(const Grid& jobs, int row, int column)
{
    // Matching compares exact text, so rows whose values differ only in case or spacing count as
    // different; the last row always returns true.
    const QString& value = jobs.cell(row, column);
    for (int r = row + 1; r < jobs.rowCount(); ++r)
        if (jobs.cell(r, column) == value) return false;
    return true;
}

} // namespace

// --- Texts of the job list ------------------------------------------------------------

QString RestartStatus(const QString& timeText)
{
    return QStringLiteral("Restart ") + timeText;
}

QString RestartedStatus(const QString& timeText)
{
    return QStringLiteral("Restarted ") + timeText;
}

QString FinishedStatus(const QString& speedText)
{
    return QStringLiteral("Finished (") + speedText + QLatin1Char(')');
}

QString SkippedStatus(const QString& speedText)
{
    return QStringLiteral("Skipped (") + speedText + QLatin1Char(')');
}

QString StoppedStatus(const QString& speedText)
{
    return QStringLiteral("Stopped (") + speedText + QLatin1Char(')');
}

QString FinalJobStatus(const QString& speedText, bool failed, bool joinFailed, bool skipped,
                       bool stopped)
{
    // Each later check overwrites the earlier one, so the last flag wins: failed and stopped
    // together give "Stopped (...)".
    QString status = FinishedStatus(speedText);
    if (failed) status = S(kStatusFailed);
    if (joinFailed) status = S(kStatusJoinFailed);
    if (skipped) status = SkippedStatus(speedText);
    if (stopped) status = StoppedStatus(speedText);
    return status;
}

QString SpeedText(double position, qint64 elapsedSeconds)
{
    // Example: 90 media seconds over 45 elapsed seconds give 90 / 45 = 2, "2.00x"; over 0 elapsed
    // seconds the divisor 1 gives "90.00x".
    if (position == 0) return {};
    return Fixed2(double(position) / double(std::max<qint64>(1, elapsedSeconds))) +
           QLatin1Char('x');
}

QString StatusPrefix(int job, int jobCount)
{
    return QStringLiteral("%1 of %2 : ").arg(job).arg(jobCount);
}

QString ProgressStatusLine(int position, int maximum, double speed, qint64 remainingTotal)
{
    // With maximum 600 and position 300 this gives 100 / 600 * 300 = 50.00; a maximum of 0 or less
    // gives 0 instead of dividing by zero.
    const double percent = maximum > 0 ? 100.0 / maximum * position : 0.0;
    // Media seconds still to go are divided by the speed and rounded half to even: 300 s at 2.00x
    // gives 150. Because remainingTotal counts the running part from its start, the position is
    // subtracted from it too.
    const auto left = [speed](double seconds) {
        return FormatClock(speed > 0 ? double(RoundHalfEven(seconds / speed)) : 0.0);
    };
    return FormatClock(position) + QStringLiteral(" of ") + FormatClock(maximum) +
           QStringLiteral(", ") + Fixed2(speed) + QStringLiteral("x, ") + Fixed2(percent) +
           QStringLiteral("%, ") + left(double(maximum) - position) +
           QStringLiteral(" left, total: ") + left(double(remainingTotal) - position) +
           QStringLiteral(" left");
}

QString ProgressCaption(const QString& statusPrefix, double percent, const QString& speedText)
{
    return statusPrefix + Fixed2(percent) + QStringLiteral("% (") + speedText + QLatin1Char(')');
}

qint64 RemainingTotal(const Grid& jobs, int row)
{
    qint64 total = 0;
    // A negative row starts at 0. Each row is rounded before summing, so 10.5 and 11.5 give 10 +
    // 12 = 22.
    for (int r = std::max(row, 0); r < jobs.rowCount(); ++r)
        total += RoundHalfEven(ParseNumber(jobs.cell(r, J::Seconds)));
    return total;
}

bool IsLastJobForSource(const Grid& jobs, int row)
{
    return IsLastJobFor(jobs, row, Q::SourcePath);
}

bool IsLastJobForInput(const Grid& jobs, int row)
{
    return IsLastJobFor(jobs, row, J::Input);
}

// --- Progress lines -------------------------------------------------------------------

ProgressForm ProgressLineForm(const QString& line)
{
    // The order matters: a line that carries the markers of more than one form takes the first
    // form that matches.
    if (Has(line, "os:") && Has(line, "Trem:")) return ProgressForm::Encoder;
    if (Has(line, "time=") && Has(line, "size=")) return ProgressForm::Ffmpeg;
    if (Has(line, "ncoded:") && Has(line, "Elapsed")) return ProgressForm::Encoded;
    return ProgressForm::None;
}

QString ProgressPositionText(const QString& line, const QString& commandLine)
{
    QString text;
    switch (ProgressLineForm(line)) {
    case ProgressForm::None:
        return {};
    case ProgressForm::Encoder:
        // "Pos:   1.0s     25f ..." gives "1.0".
        text = line;
        text.remove(QLatin1String("Pos:"));
        text = TextBefore(text.trimmed(), "s ");
        break;
    case ProgressForm::Ffmpeg: {
        // A line in this form is ignored unless the command line mentions ffmpeg.
        if (!Has(commandLine, "ffmpeg")) return {};
        // "... time=00:01:23.45 bitrate= ..." gives "83".
        text = TextBefore(line, "bitrate");
        const qsizetype at = text.indexOf(QLatin1String("time="));
        if (at < 0) return {};
        text =
            text.mid(at).remove(QLatin1String("time=")).replace(QLatin1Char(','), QLatin1Char('.'));
        text = text.trimmed();
        return text.contains(QLatin1Char(':')) ? ClockToSeconds(text) : text;
    }
    case ProgressForm::Encoded:
        // The label is removed twice with a trim in between, so a line whose text repeats
        // "Encoded:" still yields the number.
        text = line;
        RemoveFirst(text, "Encoded:");
        text = text.trimmed();
        RemoveFirst(text, "Encoded:");
        text = TextBefore(text.trimmed(), "s ");
        break;
    }
    // Decimal commas become dots so that EngineNumber can read them.
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    text.remove(QLatin1String("Wos:"));
    return text.trimmed();
}

std::optional<double> ReadProgressSeconds(const QString& line, const QString& commandLine)
{
    const QString text = ProgressPositionText(line, commandLine);
    // Texts over seven characters are refused before parsing: "12345.67" (8 characters) yields
    // nothing, and the value stays as it was.
    if (text.isEmpty() || text.size() > ConversionProgress::MaxPositionTextLength) return {};
    return EngineNumber(text);
}

std::optional<qint64> ReadProgressPosition(const QString& line, const QString& commandLine)
{
    const std::optional<double> seconds = ReadProgressSeconds(line, commandLine);
    if (!seconds) return {};
    return RoundHalfEven(*seconds);
}

// --- Fast-access restart --------------------------------------------------------------

QString SafeAccessCommand(const QString& commandLine, bool deinterlace)
{
    QString line = commandLine;
    if (line.toLower().contains(QLatin1String("dvd-device"))) line = ReadDriveRootInput(line);
    // The mencoder match ignores case, but "ffmpeg.exe" must match exactly; only the first
    // occurrence of each is renamed.
    ReplaceFirst(line, S("mencoder.exe"), S("mencoder2.exe"), Qt::CaseInsensitive);
    ReplaceFirst(line, S("ffmpeg.exe"), S("ffmpeg2.exe"));
    // IndexOfOption looks outside quoted stretches, so a "pp=" inside a file name does not block
    // the filter.
    if (deinterlace && IndexOfOption(line, S("pp=")) < 0) {
        if (IndexOfOption(line, S("-vf")) >= 0) {
            const qsizetype at = IndexOfOption(line, S("-vf "));
            // Replacing the four characters of "-vf " puts the new filter first: "-vf
            // scale=720:480" becomes "-vf pp=lb,scale=720:480". If "-vf" occurs only without a
            // following space, nothing is added.
            if (at >= 0) line.replace(at, 4, S("-vf pp=lb,"));
        } else {
            // The rename above runs first, so the quoted "mencoder2.exe" is usually what the
            // second replace finds; the first covers a line where "mencoder.exe" remains.
            ReplaceFirst(line, S("mencoder.exe\" "), S("mencoder.exe\" -vf pp=lb "));
            ReplaceFirst(line, S("mencoder2.exe\" "), S("mencoder2.exe\" -vf pp=lb "));
        }
    }
    return line;
}

// --- The progress of one part ---------------------------------------------------------

void ConversionProgress::resetProgress()
{
    // Clears the per-part counters and marks, but keeps the maximum, start time, join mark,
    // restart mark, last progress line and speed text; each caller sets what must change.
    m_idleTicks = 0;
    m_stallTicks = 0;
    m_timedOut = false;
    m_failed = false;
    m_progressSeen = false;
    m_progressRead = false;
    m_interruptSent = false;
    m_pendingLine.clear();
    m_value = 0;
    m_position = 0;
}

void ConversionProgress::startJob(qint64 now)
{
    // Only the join mark and the start time change here; the part's counters are reset by
    // startPart.
    m_joinFailed = false;
    m_startTime = now;
}

void ConversionProgress::startPart(int maximum, qint64 remainingTotal, const QString& statusPrefix,
                                   qint64 now)
{
    resetProgress();
    m_maximum = maximum;
    m_remainingTotal = remainingTotal;
    m_statusPrefix = statusPrefix;
    m_startTime = now;
    // Clearing the restart mark allows one restart of this new part; restartPart sets it, so
    // restartDue is false after one restart.
    m_restarted = false;
}

void ConversionProgress::restartPart(qint64 now)
{
    resetProgress();
    m_startTime = now;
    m_restarted = true;
}

void ConversionProgress::finishPart(const QString& commandLine)
{
    // Without a stored progress line the value from the last tick stands; clearing both lines
    // afterwards stops the next part from rereading this one.
    if (m_lastProgressLine.isEmpty()) return;
    readPosition(m_lastProgressLine, commandLine);
    m_lastProgressLine.clear();
    m_pendingLine.clear();
}

// A negative maximum acts as 0, so the value is then 0. The clamp runs on qint64 before the int
// cast, so a large position cannot overflow.
void ConversionProgress::setValue(qint64 value)
{
    // A progress bar: the value stays between 0 and the maximum.
    m_value = int(std::clamp<qint64>(value, 0, std::max(m_maximum, 0)));
}

void ConversionProgress::readPosition(const QString& line, const QString& commandLine)
{
    const std::optional<double> seconds = ReadProgressSeconds(line, commandLine);
    if (!seconds) return;
    m_progressRead = true;
    // Example: 0.4 s rounds to 0, so m_position keeps 0.4 and the job's speed text is not empty;
    // 1.6 s gives a value of 2 and m_position 2.
    setValue(RoundHalfEven(*seconds));
    // Below one second the bar shows 0; the speed is reckoned from the exact position.
    m_position = m_value > 0 ? double(m_value) : std::clamp(*seconds, 0.0, 1.0);
}

LineEffects ConversionProgress::lineRead(const QString& line, const RunContext& context)
{
    LineEffects effects;
    const QString trimmed = QLatin1Char(' ') + line.trimmed();
    // Either protection message sets the flag, and the line is still processed by the steps below.
    if (Has(trimmed, "dvdcss debug: disc is scrambled") ||
        Has(trimmed, "dvdcss debug: disc reports copyright information 0x1"))
        effects.protectedDisc = true;
    if (Has(line, "A:") || Has(line, "V:"))
        effects.previewPosition = ConversionPosition(line, &m_lastStatusLine);
    if (Has(context.commandLine, "mkvmerge.exe\"")) effects.statusLine = S("MKV Fix: ") + line;

    // Stall ticks reset only while the value is below the maximum, so an engine still printing at
    // its end keeps counting toward the stuck-disc rule.
    if (context.conversionActive && m_value < m_maximum) m_stallTicks = 0;
    m_idleTicks = 0;
    // This mark survives resetProgress and lasts until startJob, so a failed join in any part
    // changes the job's status.
    if (Has(line, "than the previous one")) m_joinFailed = true;
    // Any line with "os:" counts as seen for the fail-safe, even when it carries no readable
    // position.
    if (Has(line, "os:")) m_progressSeen = true;

    if (context.conversionActive) {
        const bool progressLine = ProgressLineForm(line) != ProgressForm::None;
        if (progressLine) m_lastProgressLine = line;
        // Only the first progress line since the last tick waits to be shown, while
        // m_lastProgressLine keeps the newest one for finishPart.
        if (m_pendingLine.isEmpty() && progressLine) m_pendingLine = line;
    }
    return effects;
}

TickActions ConversionProgress::tick(qint64 now, const RunContext& context)
{
    TickActions actions;
    actions.keepAwake = context.blockPowerManagement;
    ++m_idleTicks;
    ++m_stallTicks;

    const QString& command = context.commandLine;
    // The setting is held to 10–60 ticks; with 1100 ms ticks, the default 45 means about 50
    // seconds.
    const int failSafe = std::clamp(context.failSafeSeconds, 10, 60);
    const bool secondPass = Has(command, "pass=2");
    const bool discInput = Has(command, "dvd-device") || Has(command, "bluray-device");

    // Fail-safe: nothing at all from the engine, not even one progress line.
    if (m_idleTicks > failSafe && !secondPass && !m_timedOut && !m_progressSeen) {
        // m_timedOut makes this fire once per part run; resetProgress clears it, and engineEnded
        // clears it unless the timer was still running.
        m_timedOut = true;
        actions.killAllEngines = true;
    }
    // An engine converting a file that has fallen silent.
    if (!discInput && !secondPass && m_idleTicks > SilentEngineTicks) {
        // Unlike the fail-safe, this rule ignores whether progress was ever seen and fires on
        // every tick past 30 idle ticks.
        m_value = 0;
        m_failed = true;
        actions.killAllEngines = true;
    }
    // A disc engine that keeps reading at the end of its range: Ctrl+C ends it normally.
    if (m_stallTicks > failSafe + StuckDiscExtraTicks && discInput && !m_interruptSent) {
        // m_interruptSent limits this to one Ctrl+C per part until resetProgress clears it.
        m_interruptSent = true;
        actions.interruptEngine = true;
        actions.logLines << S("Skipped");
    }

    if (!m_pendingLine.isEmpty()) {
        actions.showRunButtons = true;
        readPosition(m_pendingLine, command);
        m_pendingLine.clear();
        // Example: with maximum 0, a line at 5.0 s is first clamped to 0, and only then does the
        // maximum become 1, so no status line is shown on this tick.
        if (m_maximum <= 0) m_maximum = 1;
        if (m_value != 0) {
            // Example: a value of 300 after 150 s of work gives speed 2.0 and "2.00x".
            const qint64 elapsed = std::max<qint64>(1, WholeSeconds(m_startTime, now));
            const double speed = double(m_value) / double(elapsed);
            m_speedText = SpeedText(m_value, elapsed);
            actions.statusLine = ProgressStatusLine(m_value, m_maximum, speed, m_remainingTotal);
        }
    }
    // Built on every tick, even without a new line, using the last speed text.
    const double percent = m_maximum > 0 ? 100.0 / m_maximum * m_value : 0.0;
    actions.caption = ProgressCaption(m_statusPrefix, percent, m_speedText);
    return actions;
}

void ConversionProgress::engineEnded(bool timerWasRunning)
{
    // A timed-out part keeps its mark only while the timer was still running, and restartDue reads
    // that mark later.
    if (!timerWasRunning) m_timedOut = false;
    m_idleTicks = 0;
    m_stallTicks = 0;
    m_progressSeen = false;
}

bool ConversionProgress::restartDue(bool stopRequested, bool fastAccess) const
{
    return m_timedOut && !stopRequested && fastAccess && !m_restarted;
}

JobEnd EndJob(const JobEndContext& context, bool failed, bool joinFailed, double position,
              qint64 elapsedSeconds, const QString& lastSpeedText, bool progressRead)
{
    JobEnd end;
    // A stopped job keeps the last speed text the ticks showed; any other job recomputes it from
    // the final position.
    end.speedText = lastSpeedText;
    end.failed = failed;
    if (!context.stopped) {
        end.speedText = SpeedText(position, elapsedSeconds);
        // No progress line ever arrived. (One that says 0.0 s is progress: a source of one
        // frame, or shorter than a tenth of a second, is converted at 0.0 s.)
        if (end.speedText.isEmpty() && !progressRead && !NeverFailsWithoutProgress(context))
            end.failed = true;
    }
    end.status =
        FinalJobStatus(end.speedText, end.failed, joinFailed, context.skipped, context.stopped);
    // The output is checked only for a job that ran through: not skipped, not stopped and not
    // failed.
    end.checkOutput = !context.skipped && !end.failed && !context.stopped;
    if (context.stopped) {
        // A skipped job that was not stopped gets an empty status line.
        end.statusLine = S("Stopped");
    } else if (!context.skipped) {
        end.statusLine = S("Conversions completed");
        end.logStatusLine = true;
    }
    return end;
}

JobEnd ConversionProgress::endJob(qint64 now, const JobEndContext& context)
{
    const JobEnd end = EndJob(context, m_failed, m_joinFailed, m_position,
                              WholeSeconds(m_startTime, now), m_speedText, m_progressRead);
    // The run's speed text and failed mark take the job's result; the value and the position go to
    // 0, but the maximum stays.
    m_speedText = end.speedText;
    m_failed = end.failed;
    m_value = 0;
    m_position = 0;
    return end;
}

// --- Steps that follow a part, a job and the run --------------------------------------

QList<PartStep> PartSteps(const PartStepInput& in)
{
    // Free space always comes first; the other steps follow in the fixed order of the checks
    // below.
    QList<PartStep> steps{PartStep::ShowFreeSpace};
    if (in.saveStateOnClose) steps << PartStep::SaveQueueState;
    // The player is the Fuze; queues saved before its name was corrected say "Fuse".
    const QString device = in.deviceName.toLower();
    if (device == QLatin1String("fuze") || device == QLatin1String("fuse"))
        steps << PartStep::SansaFix;
    // A device name containing "laystat" in any case, or the thumbnail option, adds the thumbnail
    // step.
    if (Has(device, "laystat") || in.thumbnails) steps << PartStep::MakeThumbnail;
    if (in.galleryImage) steps << PartStep::MakeGalleryImage;
    if (in.extension == QLatin1String("mp4x")) steps << PartStep::Mp4Remux;
    if (in.extension == QLatin1String("amvx")) steps << PartStep::AmvRename;
    // Ejecting needs every one of these conditions, and ForgetDiscSource is added only right after
    // EjectDisc.
    if (in.ejectWhenDone && in.sourceIsDriveRoot && in.lastJobForSource && in.lastPart &&
        !in.stopped && !in.skipped && !in.failed)
        steps << PartStep::EjectDisc << PartStep::ForgetDiscSource;
    return steps;
}

QList<JobEndStep> JobEndSteps(const JobEnd& end, const JobEndStepInput& in)
{
    QList<JobEndStep> steps;
    // EndJob never sets checkOutput on a failed job, so for its results MarkNotConverted appears
    // at most once.
    if (end.failed) steps << JobEndStep::MarkNotConverted;
    if (end.checkOutput) {
        if (!in.outputExists) {
            steps << JobEndStep::MarkNotConverted;
        } else {
            if (in.extension == QLatin1String("mp4")) steps << JobEndStep::Mp4PostProcessing;
            if (in.extension == QLatin1String("mp4x")) steps << JobEndStep::SetExtensionMp4;
            // Playlist, done mark and history are added only when the output file exists.
            steps << JobEndStep::AddToPlaylist << JobEndStep::MarkDone << JobEndStep::AddToHistory;
        }
    }
    // The status line is shown for every job; the temporary file is deleted only by the last job
    // that uses that input.
    steps << JobEndStep::ShowStatusLine;
    if (in.deleteTemporaryFiles && in.hasTemporaryFile && in.lastJobForInput)
        steps << JobEndStep::DeleteTemporaryFile;
    return steps;
}

QList<RunEndStep> RunEndSteps(const RunEndInput& in)
{
    QList<RunEndStep> steps{RunEndStep::ShowIdleButtons,   RunEndStep::ClearConversionActive,
                            RunEndStep::EnableQueueGrid,   RunEndStep::RestoreCaption,
                            RunEndStep::ShowQueuePanel,    RunEndStep::ClearRunInProgress,
                            RunEndStep::ScanSchedulerTick, RunEndStep::EnableControls};
    if (in.programAfterSet) steps << RunEndStep::RunProgramAfter;
    // Opening the output folder is skipped after a stop.
    if (!in.stopped && in.openOutputFolder) steps << RunEndStep::OpenOutputFolder;
    steps << RunEndStep::ClearRunFlags;
    bool scanTimer = false;
    // Quitting and powering off need an empty pending-input list and a run that was neither
    // stopped nor skipped; pending input starts the scan timer instead.
    if (in.pendingInputEmpty) {
        if (!in.stopped && !in.skipped) {
            if (in.quitWhenDone) steps << RunEndStep::QuitProgram;
            if (in.powerOffWhenDone) steps << RunEndStep::PowerOff;
        }
    } else {
        scanTimer = true;
    }
    // The scan timer is added at most once, even when both reasons hold.
    if (in.convertAutomatically && !in.skipped) scanTimer = true;
    if (scanTimer) steps << RunEndStep::StartScanTimer;
    return steps;
}

QStringList UpdatePlaylist(const QString& folder, const QString& outputPath, bool save,
                           QString* error)
{
    QString base = folder;
    // A separator is added only when missing, so "out" and "out/" give the same path.
    if (!base.endsWith(QLatin1Char('/'))) base += QLatin1Char('/');
    const QString path = base + QStringLiteral("playlist.m3u");

    QStringList list;
    QFile file(path);
    // A missing or unreadable playlist starts an empty list without reporting an error.
    if (file.open(QIODevice::ReadOnly)) {
        for (QString entry : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
            // Dropping a trailing CR makes CR LF and LF files read alike; blank lines are dropped,
            // while duplicates already in the file are kept.
            if (entry.endsWith(QLatin1Char('\r'))) entry.chop(1);
            if (!entry.trimmed().isEmpty()) list << entry;
        }
    }
    // The check compares exact text, so a path that differs in case or separators is added again.
    if (!list.contains(outputPath)) list << outputPath;
    if (save) {
        QByteArray text;
        for (const QString& entry : list)
            text += (entry + QStringLiteral("\r\n")).toUtf8();
        // Every entry, the last included, ends with CR LF; a failed write is reported through
        // `error`.
        SaveWholeFile(path, text, error);
    }
    return list;
}

} // namespace kestrova
