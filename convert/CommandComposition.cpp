// Conversion command composition: the job list, the profile of a target device, the job rows
// of a title, and the command lines of a job's parts with their finishing rules.
#include "convert/CommandComposition.h"

#include "base/CommandLine.h"
#include "base/NumberText.h"
#include "base/WorkingFolders.h"
#include "catalogue/FormatTable.h"
#include "catalogue/MultiDeviceList.h"
#include "convert/EngineSelection.h"
#include "convert/H264Level.h"
#include "convert/OutputNames.h"
#include "convert/PictureGeometry.h"
#include "convert/TimeRange.h"
#include "convert/TivoPreparation.h"
#include "detect/SelectionQueue.h"
#include "detect/TitleText.h"
#include "settings/Options.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <algorithm>
#include <initializer_list>

namespace kestrova {

namespace {

// Turns an ASCII literal into a QString, so the many option and marker texts below can be written
// as plain C strings.
QString S(const char* text)
{
    return QString::fromLatin1(text);
}

// A case-sensitive substring test, so callers lower the text first where case must not matter.
bool Has(const QString& text, const char* part)
{
    return text.contains(QLatin1String(part));
}

// True as soon as one of the parts occurs; an empty list gives false.
bool HasAny(const QString& text, std::initializer_list<const char*> parts)
{
    return std::any_of(parts.begin(), parts.end(), [&](const char* p) { return Has(text, p); });
}

// --- Options that the option tables may not define yet ---------------------------------------

bool CheckedOr(const Options& options, const char* name, bool fallback)
{
    // An option missing from the definitions, or defined as something other than a check box,
    // gives the fallback instead of being read, so settings that not every option table has still
    // have a value.
    const OptionDef* def = Options::definition(S(name));
    if (!def || def->kind != OptionKind::Check) return fallback;
    return options.checked(S(name));
}

double NumberOr(const Options& options, const char* name, double fallback)
{
    // Same rule as CheckedOr for numeric options: no definition, or a definition of another kind,
    // returns the fallback.
    const OptionDef* def = Options::definition(S(name));
    if (!def || def->kind != OptionKind::Number) return fallback;
    return options.number(S(name));
}

// --- Text replacement ------------------------------------------------------------------------

bool HasOption(const QString& line, const char* text)
{
    return IndexOfOption(line, S(text)) >= 0;
}

void RemoveOption(QString& line, const QString& text)
{
    ReplaceOption(line, text, QString());
}

// Replaces the first occurrence of `text` anywhere (quoted paths included).
void ReplaceFirst(QString& line, const QString& text, const QString& by)
{
    // Only the first match is replaced, case-sensitively; when the text does not occur the line
    // stays as it is.
    const qsizetype at = line.indexOf(text);
    if (at >= 0) line.replace(at, text.size(), by);
}

QString JobNumber(int row)
{
    // Pads the row number with zeros to five digits: row 7 gives "00007", and row 123456 stays
    // "123456".
    return QString::asprintf("%5.5d", row);
}

bool IsMp3Input(const QString& input)
{
    // Only a path that ends a quoted argument counts: "C:/a/song.MP3" in quotes matches after
    // lowering, while an unquoted song.mp3 does not.
    return input.toLower().contains(QLatin1String(".mp3\""));
}

// The filters of the custom format go to the end of the filter part of the chain, before the
// plain options (" -srate 48000 ", " -sws 0") that may follow it.
QString WithCustomFilters(const QString& chain, const QString& filters)
{
    // The first " -" marks where the plain options start. Chain "crop=1:2,scale=3:4 -sws 0" with
    // filters ",eq2" gives "crop=1:2,scale=3:4,eq2 -sws 0". A chain without " -" just gets the
    // filters added at its end.
    const qsizetype plain = chain.indexOf(QLatin1String(" -"));
    if (plain < 0) return chain + filters;
    return chain.left(plain) + filters + chain.mid(plain);
}

} // namespace

QString JobTimeText(const QTime& time)
{
    // A 24-hour clock followed by two blanks: 14:05:09 gives "14:05:09  ".
    return time.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("  ");
}

int DeviceRowOf(const MultiDeviceList& dq, const QString& deviceName)
{
    // Scans from the last device row down to row 1, so when two targets have the same cleaned
    // model name the later one wins; -1 when none matches.
    for (int d = dq.rowCount() - 1; d >= 1; --d)
        if (SameDeviceName(CleanDeviceName(dq.row(d)[DeviceRow::Model]), deviceName)) return d;
    return -1;
}

JobOrder JobOrderOf(const Options& options)
{
    // radiobutton4 is checked before RadioButton5, and when neither is checked (or neither is
    // defined) the order is per device.
    if (CheckedOr(options, "radiobutton4", false)) return JobOrder::PerDevice;
    if (CheckedOr(options, "RadioButton5", false)) return JobOrder::PerSelection;
    return JobOrder::PerDevice;
}

// --- The profile of a target ---------------------------------------------------------------

ActiveProfile FillProfile(DeviceRow& device, const FormatTable& codecgrid, const Options& options,
                          const CompositionSettings& settings)
{
    using R = DeviceRow;
    ActiveProfile p;
    p.deviceName = CleanDeviceName(device[R::Model]);
    p.screenSize = device[R::Resolution];
    p.outputFolder = WithTrailingSlash(device[R::Output]);
    p.brightness = device[R::Brightness];
    p.contrast = device[R::Contrast];
    p.screenRating = device[R::ScreenRatingOn] == QLatin1String("Yes")
                         ? ParseInteger(device[R::ScreenRating])
                         : 0;
    p.formatCode = device[R::Format];

    // The format row: the last one with the target's code, row 0 when none has it. A code
    // that names another row's format (a catalogue alias) is looked up as that row.
    const QList<FormatRow>& rows = codecgrid.rows();
    const QString code = ResolvedFormatCode(device[R::Format]);
    // Starting at row 0 instead of -1 makes the first format row the fallback; only an empty grid
    // leaves the engine, template and extension empty.
    qsizetype found = rows.isEmpty() ? -1 : 0;
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (rows.at(i).code == code) found = i;
    if (found >= 0) {
        p.engine = rows.at(found).engine;
        p.templ = rows.at(found).templ;
        p.extension = rows.at(found).extension;
    }
    QString& t = p.templ;
    // Only the first "$custom_code" and "$custom_ext" are filled; the trimming afterwards removes
    // blanks that an empty custom text leaves at either end.
    ReplaceFirst(t, S("$custom_code"), settings.customCode);
    ReplaceFirst(p.extension, S("$custom_ext"), settings.customExtension);
    t = t.trimmed();
    p.extension = p.extension.trimmed();

    p.frameRate = device[R::FrameRate].isEmpty() ? 0 : ParseNumber(device[R::FrameRate]);
    const QString video = device[R::VideoRate];
    // At most three "$vbr" markers take the video rate; a fourth one would stay in the template.
    for (int i = 0; i < 3; ++i)
        ReplaceFirst(t, S("$vbr"), video);
    p.volume = device[R::Volume];

    // Constant quality.
    if (device[R::QualityValue].isEmpty()) device[R::QualityValue] = S("23");
    // When the quality value is empty it is set to 23 in the device row itself, so the profile's
    // copy of the device, made at the end, also carries 23.
    ReplaceFirst(t, S("$crf$"), device[R::QualityValue]);
    // Swaps the x264 bit rate for a quality value, matching the text built from the video rate.
    // With video "1500", "bitrate=1500" becomes "crf=23", and ":vbv_maxrate=1500" and
    // ":vbv_bufsize=2000" are removed. Each is replaced only once.
    const auto constantQuality = [&](const QString& value) {
        ReplaceFirst(t, S("bitrate=") + video, S("crf=") + value);
        ReplaceFirst(t, S(":vbv_maxrate=") + video, QString());
        ReplaceFirst(t, S(":vbv_bufsize=2000"), QString());
    };
    // Both this and the next rule can apply. When the device's rule has already replaced
    // "bitrate=", the option's call finds nothing to replace and the device's value stays.
    if (device[R::ConstantQuality] == QLatin1String("Yes") && Has(t, "x264encopts"))
        constantQuality(device[R::QualityValue]);
    // The option's crf_value is cut to a whole number: 26.7 gives "crf=26", and 26 is the value
    // when the option is not defined.
    if (CheckedOr(options, "enable_crf", false) && Has(t, "x264encopts"))
        constantQuality(QString::number(qint64(NumberOr(options, "crf_value", 26))));

    // Only the exact text "2" means two passes; an empty or other value gives one pass.
    const bool twoPass = device[R::Passes] == QLatin1String("2");
    if (p.engine == QLatin1String("mencoder")) {
        // MEncoder templates: audio rate, channel count, then volume or normalisation. With
        // normalisation a volnormvalue of 50 gives "volnorm=1:0.5" in place of "volume=$vol".
        ReplaceFirst(t, S("$abr"), device[R::AudioRate]);
        // The third channel choice is 5.1: six channels. The target keeps its choice; only
        // the template gets the engine's number.
        const QString channels =
            device[R::Channels] == QLatin1String("3") ? S("6") : device[R::Channels];
        ReplaceFirst(t, S("$ac"), channels);
        if (!options.checked(S("normalize")))
            ReplaceFirst(t, S("$vol"), p.volume);
        else
            ReplaceFirst(t, S("volume=$vol"),
                         S("volnorm=1:") +
                             ShortestDecimalText(options.number(S("volnormvalue")) / 100));
        // The order of the rules matters. An x264 template gets "pass=1:turbo=2:". An Xvid one
        // gets "pass=1:" before the general rule, which then finds no marker left. Any other
        // non-x264 template gets "vpass=1:turbo:".
        if (!twoPass) {
            ReplaceFirst(t, S("$vm1:"), QString());
        } else {
            if (Has(t, "x264enc")) ReplaceFirst(t, S("$vm1:"), S("pass=1:turbo=2:"));
            if (Has(t, "xvidenc")) ReplaceFirst(t, S("$vm1:"), S("pass=1:"));
            if (!Has(t, "x264enc")) ReplaceFirst(t, S("$vm1:"), S("vpass=1:turbo:"));
        }
    } else if (p.engine == QLatin1String("ffmpeg")) {
        // FFmpeg templates: a single pass removes the "$vm1:" marker, and two passes put "-pass 1"
        // in place of "$vm2".
        ReplaceFirst(t, S("$abr"), device[R::AudioRate]);
        ReplaceFirst(t, S("$ac"), device[R::Channels]);
        if (!twoPass)
            ReplaceFirst(t, S("$vm1:"), QString());
        else
            ReplaceFirst(t, S("$vm2"), S("-pass 1"));
    }

    // Without full upscaling the geometry keeps the source size; it reads and removes this
    // marker.
    if (device[R::FullUpscaling] != QLatin1String("Yes")) t.prepend(S("noscale"));
    // The device is copied after the changes above, so the profile holds the filled-in quality
    // value.
    p.device = device;
    return p;
}

QString OutputFolderProblem(const QString& folder)
{
    // An empty folder gives the message at once. Otherwise the folder is created and then tested
    // for writing, and the first reason found is returned with the cleaned path. An empty result
    // means the folder can be used.
    if (folder.isEmpty()) return S(kOutputFolderMessage) + S(": the device has no output folder");
    const QString shown = QDir::cleanPath(folder);
    if (const QString reason = MakeFolder(folder); !reason.isEmpty())
        return S(kOutputFolderMessage) + S(" ") + shown + S(": ") + reason;
    if (const QString reason = FolderWriteProblem(folder); !reason.isEmpty())
        return S(kOutputFolderWriteMessage) + S(" ") + shown + S(": ") + reason;
    return {};
}

ActiveProfile LoadDeviceRow(CompositionContext& c, int d)
{
    // A row outside 1 to the last device row gives an empty profile.
    if (d < 1 || d >= c.dq.rowCount()) return {};
    DeviceRow& device = c.dq.row(d);
    const int devices = c.dq.chosenCount();
    if (!c.settings.appendMode) {
        // An empty folder stays empty: "/" would send the output to the root folder.
        QString& folder = device[DeviceRow::Output];
        // The trailing slash is written into the device row itself, so later calls and
        // FillProfile's output folder see it.
        if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
        const QString target = JobOutputFolder(device, devices, false);
        // A folder problem is only shown and logged here; the profile is still made, and the run
        // fails the job later in JobComposer::begin when the folder is still unusable.
        if (const QString problem = OutputFolderProblem(target); !problem.isEmpty()) {
            c.hooks.showMessage(problem);
            c.hooks.log(S("Can not access ") + target);
            c.hooks.log(problem);
        }
    }
    ActiveProfile p = FillProfile(device, c.codecgrid, c.options, c.settings);
    // The job folder can differ from the folder checked above, because it takes the append mode
    // into account.
    p.jobFolder = JobOutputFolder(device, devices, c.settings.appendMode);
    return p;
}

// --- Job rows ----------------------------------------------------------------------------------

QList<int> QueueRowsWithoutJobs(const SelectionQueue& queue, const JobList& jobs)
{
    // Every job row that has a number marks its queue row as converted. Queue rows set to "Yes"
    // and not marked are returned, in ascending order.
    QSet<int> converted;
    for (int r = 1; r < jobs.rowCount(); ++r)
        if (!jobs.cell(r, J::Number).isEmpty()) converted << CellNumber(jobs.cell(r, J::QueueRow));
    QList<int> rows;
    for (int q = 1; q < queue.rowCount(); ++q)
        if (queue.cell(q, Q::Convert) == QLatin1String("Yes") && !converted.contains(q)) rows << q;
    return rows;
}

QString SecondPassTemplate(const QString& firstPass)
{
    // Turns a first-pass template into its second pass for each encoder's spelling. x264
    // "pass=1:turbo=2" becomes "pass=2", lavc "vpass=1:turbo:" becomes "vpass=2:", and FFmpeg
    // "-pass 1" becomes "-pass 2". The last replacement catches any "pass=1" the earlier rules
    // left.
    QString t = firstPass;
    if (Has(t, "pass") && Has(t, "x264enc")) ReplaceOption(t, S("pass=1:turbo=2"), S("pass=2"));
    if (Has(t, "pass") && !Has(t, "x264enc")) ReplaceOption(t, S("vpass=1:turbo:"), S("vpass=2:"));
    if (Has(t, "pass=1")) ReplaceOption(t, S("pass=1"), S("pass=2"));
    if (Has(t, "-pass")) ReplaceOption(t, S("-pass 1"), S("-pass 2"));
    ReplaceOption(t, S("pass=1"), S("pass=2"));
    return t;
}

// Returns how many job rows were added: 0 for a row outside the queue, a row not set to "Yes", or
// a row without width (except an MP3 input); 1 for a single pass; 2 for a two-pass template.
int MakeJobs(CompositionContext& c, int q, const ActiveProfile& p)
{
    if (q < 1 || q >= c.queue.rowCount()) return 0;
    QStringList qr = c.queue.grid.row(q);
    if (qr.value(Q::Convert) != QLatin1String("Yes")) return 0;
    if (qr.value(Q::Width).isEmpty() &&
        !qr.value(Q::EngineInput).contains(QLatin1String(".mp3"), Qt::CaseInsensitive))
        return 0;
    const Options& o = c.options;

    const QString name = CleanQueueOutputName(qr, o);
    // The cleaned output name is also written back into the queue row.
    c.queue.setCell(q, Q::OutputName, name);

    if (o.checked(S("extrasubx"))) {
        c.hooks.writeOverlay(name);
        c.hooks.log(S("Generating overlay for ") + name);
    } else if (o.checked(S("watermarkx"))) {
        c.hooks.writeWatermark(name, qr);
    }

    JobList& jobs = c.jobs;
    const int r = jobs.appendJobRow();
    // The job row starts as a copy of the whole queue row, and the columns below overwrite the
    // job's own fields.
    jobs.grid.setRow(r, qr);
    const auto set = [&](int column, const QString& text) { jobs.setCell(r, column, text); };

    // The effective source size: the display size, capped by the coded size.
    const auto effective = [&](int coded, int display, int column) {
        // Display width 1024 with coded width 720 gives 720. An empty display width takes the
        // coded one, and the smaller of the two always wins.
        QString size = qr.value(display).isEmpty() ? qr.value(coded) : qr.value(display);
        if (ParseNumber(qr.value(coded)) < ParseNumber(size)) size = qr.value(coded);
        set(column, size);
    };
    effective(Q::Width, Q::DisplayWidth, J::SourceWidth);
    effective(Q::Height, Q::DisplayHeight, J::SourceHeight);
    set(J::Brightness, p.brightness.isEmpty() ? S("0") : p.brightness);
    set(J::Contrast, p.contrast.isEmpty() ? S("0") : p.contrast);

    if (qr.value(Q::EngineInput).contains(QLatin1String(".tivo"), Qt::CaseInsensitive))
        c.hooks.requestTivoKey();

    // Both passes of a two-pass job share the encoder's statistics file.
    QString templ = p.templ;
    // Both pass rows are copies of this row, so they carry the same -passlogfile argument. The
    // Temp folder is created only when the engine folder is an absolute path.
    if (Has(templ, "pass=")) {
        const QString logName = FileNamePart(name) + S(".txt");
        if (QDir::isAbsolutePath(c.settings.engineFolder))
            QDir().mkpath(c.settings.engineFolder + S("Temp"));
        templ +=
            S(" -passlogfile ") + QuoteArgument(c.settings.engineFolder + S("Temp/") + logName);
        // The statistics file of the same name in the settings Temp folder is deleted before the
        // job is queued.
        const QString stale = c.settings.settingsFolder + S("Temp/") + logName;
        if (QFile::exists(stale)) QFile::remove(stale);
    }

    set(J::Number, JobNumber(r));
    set(J::Tool, p.engine);
    set(J::Code, templ);
    set(J::Ext, p.extension);
    set(J::QueueRow, QString::number(q));

    const LoggedText extra = ComposeExtraOptions(qr, templ, p.deviceName, c.settings.engineFolder,
                                                 c.settings.settingsFolder, o);
    set(J::ExtraOptions, extra.text);
    for (const QString& line : extra.log)
        c.hooks.log(line);

    set(J::Input, qr.value(Q::EngineInput));
    set(J::OutFolder, p.jobFolder);
    set(J::OutName, name);
    set(J::Device, p.deviceName);
    set(J::DeviceCaps, p.deviceName.toUpper());
    set(J::FileName, name + QLatin1Char('.') + p.extension);
    set(J::ScreenSize, p.screenSize);

    const QString seconds = qr.value(Q::RangeSeconds);
    // With the time saver, the seconds are divided by the speed and rounded half to even: 3600 at
    // speed 1.5 gives 2400. The length shows the shortened time with the full time in brackets. A
    // speed of 0 or less keeps the whole length.
    if (o.checked(S("enableSpeed"))) {
        const double speed = o.number(S("spSkinSpinEdit9"));
        const double whole = ParseNumber(seconds);
        const qint64 sped = speed > 0 ? RoundHalfEven(whole / speed) : RoundHalfEven(whole);
        set(J::Seconds, QString::number(sped));
        set(J::Length,
            FormatClock(double(sped)) + QLatin1Char('(') + FormatClock(whole) + QLatin1Char(')'));
    } else {
        set(J::Seconds, seconds);
        set(J::Length, FormatClock(ParseNumber(seconds)));
    }

    // A two-pass template appends a second copy of the finished row. The first row is renumbered
    // Pass1, and the copy becomes Pass2 with the second-pass template, so JobComposer finds the
    // second pass right after the first.
    if (!Has(jobs.cell(r, J::Code), "pass")) return 1;
    const int second = jobs.appendJobRow();
    jobs.grid.setRow(second, jobs.grid.row(r));
    jobs.setCell(r, J::Number, S("Pass1"));
    jobs.setCell(second, J::Number, S("Pass2"));
    jobs.setCell(second, J::Code, SecondPassTemplate(jobs.cell(r, J::Code)));
    return 2;
}

void BuildJobList(CompositionContext& c)
{
    // The job list is rebuilt from scratch; each target without a chosen device is logged as, for
    // example, "Device 03" and makes no jobs.
    c.jobs.clear();
    // A target that still waits for a device makes no job.
    QList<int> devices;
    for (int d = 1; d < c.dq.rowCount(); ++d) {
        if (c.dq.isChosen(d))
            devices << d;
        else
            c.hooks.log(QString::asprintf("Device %2.2d: no device chosen, passed over", d));
    }
    const int titles = c.queue.rowCount();
    // Per device, every title is done for one device before the next device starts. Per selection,
    // each title is done for every device in turn. LoadDeviceRow runs for each pair either way, so
    // a folder problem is reported once per title.
    if (JobOrderOf(c.options) == JobOrder::PerDevice) {
        for (const int d : std::as_const(devices))
            for (int q = 1; q < titles; ++q)
                MakeJobs(c, q, LoadDeviceRow(c, d));
    } else {
        for (int q = 1; q < titles; ++q)
            for (const int d : std::as_const(devices))
                MakeJobs(c, q, LoadDeviceRow(c, d));
    }
    // Start, end, status and resolution columns are emptied on every job row so that no state from
    // an earlier run shows.
    for (int r = 1; r < c.jobs.rowCount(); ++r)
        for (int column : {int(J::Resolution), int(J::StartTime), int(J::StatusCopy),
                           int(J::EndTime), int(J::Status), int(J::Started), int(J::Finished)})
            c.jobs.setCell(r, column, QString());
}

// --- Finishing rules ---------------------------------------------------------------------------

FinishedCommand ApplyFinishingRules(const QString& commandLine, const FinishingInput& in,
                                    const Options& o, const CompositionSettings& settings)
{
    FinishedCommand out;
    QString& line = out.commandLine;
    line = commandLine;
    QString& next = out.nextRowInput;
    next = in.nextRowInput;
    QStringList& log = out.log;
    // "ass1" in lower case matches "Pass1", the number MakeJobs gives a first pass.
    const bool firstPass = in.jobNumber.toLower().contains(QLatin1String("ass1"));
    const QString cores = QString::number(o.integer(S("corecount")));
    const bool coreThreads = o.checked(S("enable_corecount"));
    // Thread counts are not added for the listed codecs, for a script runner, or when a lavc
    // threads option is already there.
    const auto noThreadBlockers = [&] {
        return !HasAny(line.toLower(), {"cscript.exe", "=msmpeg", "=h263", "=libamr", "=flv",
                                        "=wmv", "=mjpeg", "-lavcopts threads="});
    };

    // 1. The first pass writes no audio: the raw AAC options would fail it.
    if (firstPass) RemoveOption(line, S(":mpeg=4:object=2:raw"));
    // 2, 3. Encoder threads.
    if (coreThreads && noThreadBlockers())
        ReplaceOption(line, S("-lavcopts "), S("-lavcopts threads=") + cores + S(":"));
    if (Has(line.toLower(), "-xvidencopts"))
        ReplaceOption(line, S("-xvidencopts "), S("-xvidencopts threads=") + cores + S(":"));
    // 4. The second ffmpeg build for codecs other than H.264 and Xvid.
    {
        const QString lower = line.toLower();
        // Tests the lowered line but replaces case-sensitively, and only the first "ffmpeg.exe". A
        // line with "-vcodec mpeg4" runs "ffmpeg2.exe".
        if (Has(lower, "ffmpeg.exe") && !Has(lower, "-vcodec h264") && !Has(lower, "-vcodec xvid"))
            ReplaceFirst(line, S("ffmpeg.exe"), S("ffmpeg2.exe"));
    }
    // 5. DVD access: the drive root without fast access, plain "dvd:" with standard access.
    if (!Has(line.toLower(), ".vob")) {
        // A first pass also changes the next row's input, so the second pass reads the source the
        // same way.
        if (!o.checked(S("fast"))) {
            line = ReadDriveRootInput(line);
            if (firstPass) next = ReadDriveRootInput(next);
        }
        if (o.checked(S("dvdnav"))) {
            ReplaceOption(line, S("dvdnav:/"), S("dvd:/"));
            if (firstPass) ReplaceOption(next, S("dvdnav:/"), S("dvd:/"));
        }
    }
    // 6. Deinterlace in front of the other filters.
    const QString deinterlace = o.text(S("deintcmd")).trimmed();
    // The deinterlace command goes first in the -vf list: with deintcmd "yadif", "-vf crop=..."
    // becomes "-vf yadif,crop=...". This is skipped when a "pp=" filter is already there or when
    // nodrop is checked.
    if (o.checked(S("deint")) && !Has(line, "pp=") && !o.checked(S("nodrop")) &&
        HasOption(line, "-vf") && !deinterlace.isEmpty())
        ReplaceOption(line, S("-vf "), S("-vf ") + deinterlace + S(","));
    // 7. Exported subtitles go beside the output.
    if (HasOption(line, "-vobsubout ")) {
        // Exported subtitles are named after the quoted output base, which includes the part
        // suffix.
        ReplaceOption(line, S("-vobsubout "), S("-vobsubout ") + QuoteArgument(in.outputBase));
        log << S("Export Subs enabled");
    }
    // 9. Encoder threads, once more for the "lavcopts" spelled without its dash.
    if (coreThreads && !Has(line, "cscript.exe") && noThreadBlockers())
        ReplaceOption(line, S("lavcopts "), S("lavcopts threads=") + cores + S(":"));
    // 10. Conversion buffer.
    if (o.checked(S("cache")) && Has(line, "mencoder")) line += S(" -cache 16348");
    // 11. Encoder speed presets, first stage.
    if (o.checked(S("speed0"))) {
        ReplaceOption(line, S("subq=5:subme=5"), S("subq=1:subme=1"));
        ReplaceOption(line, S("me=hex"), S("me=dia"));
        ReplaceOption(line, S("me=umh"), S("me=hex"));
    }
    if (o.checked(S("speed2"))) {
        ReplaceOption(line, S("subq=5:subme=5"), S("subq=9:subme=9"));
        ReplaceOption(line, S("me=hex"), S("me=umh"));
        ReplaceOption(line, S("me=dia"), S("me=hex"));
    }
    // 12. Discs that are read from the drive root whatever the access mode.
    if (NeedsDriveRootAccess(in.discLabel)) line = ReadDriveRootInput(line);
    // 13. Start time.
    log << S("Started:") + in.startTime;
    // 14. The engine build, and the disc's own access.
    const EngineSelectionInput engine{o, settings.engineFolder, settings.subtitleFontPath,
                                      settings.pickyDiscScan};
    // The engine choice runs after all text rules above, with the lowered queue kind and the stage
    // "convert"; it also adds its log lines.
    line = SelectEngineCommand(line, in.queueKind.toLower(), S("convert"), engine, &log);
    // Disc quirks are applied only when the chosen engine line reads a disc device.
    if (Has(line, "dvd-device")) line = ApplyDiscQuirksTo(line, in.discLabel, o, &log);
    // 15. Audio delay.
    if (o.checked(S("spSkinCheckRadioBox15")) && Has(line, "mencoder") && !Has(line, "-delay ")) {
        // The option holds milliseconds: 250 gives " -delay 0.25". It is not added when the line
        // already has a delay.
        line += S(" -delay ") + ShortestDecimalText(o.number(S("spSkinSpinEdit7")) / 1000);
        log << S("delay enabled");
    }
    // 16. Multi-channel audio.
    const LoggedText channels = ApplyMultiChannelAudio(line, in.audioTrack);
    line = channels.text;
    log << channels.log;
    // 17. Playback speed.
    if (CheckedOr(o, "playspeed", false) && Has(line, "mencoder") && !Has(line, "-speed ")) {
        // The speed defaults to 1 when the option is not defined.
        line += S(" -speed ") + ShortestDecimalText(NumberOr(o, "playspeedvalue", 1));
        log << S("playback speed adjusted");
    }
    // 18 to 20. Subtitle rendering options.
    if (HasOption(line, "-device")) {
        RemoveOption(line, S("-embeddedfonts "));
        RemoveOption(line, S("-ass "));
    }
    // Subtitle anti-aliasing mode 4 gets a gaussian blur of 0.6.
    ReplaceOption(line, S("-spuaa 4 "), S("-spuaa 4 -spugauss 0.6 "));
    RemoveOption(line, S("-ass "));
    RemoveOption(line, S("*NOASS*"));
    // The H.264 level that holds the output's frame size, frame rate and bit rate.
    const LoggedText level =
        WithFittingH264Level(line, {in.sourceWidth, in.sourceHeight, in.sourceFrameRate});
    // The level depends on the source width, height and frame rate from the queue row, so it is
    // worked out last, on the finished line.
    line = level.text;
    log << level.log;
    return out;
}

// --- Composing a job ---------------------------------------------------------------------------

JobComposer::JobComposer(CompositionContext& context)
    : c(context)
{}

QString JobComposer::timeText() const
{
    return JobTimeText(c.hooks.now());
}

void JobComposer::log(const QStringList& lines)
{
    for (const QString& line : lines)
        c.hooks.log(line);
}

QStringList JobComposer::queueRow() const
{
    // An out-of-range queue row gives an empty list, so queueCell returns empty texts instead of
    // failing.
    if (m_queueRow < 1 || m_queueRow >= c.queue.rowCount()) return {};
    return c.queue.grid.row(m_queueRow);
}

QString JobComposer::queueCell(int column) const
{
    return queueRow().value(column);
}

DeviceRow JobComposer::deviceRow() const
{
    // A job whose device is no longer in the device list gets an empty device row, and every
    // device field reads as empty.
    const int d = DeviceRowOf(c.dq, c.jobs.cell(m_row, J::Device));
    return d < 0 ? DeviceRow{} : c.dq.row(d);
}

JobPlan JobComposer::begin(int r)
{
    // All per-job state is reset here, so begin must run before composePart, and each composePart
    // call then shares the crop text, filter chain and frame rate set up here.
    m_row = r;
    m_queueRow = -1;
    m_tivoRan = false;
    m_tivoTransport = false;
    m_customFiltersAdded = false;
    m_parts.clear();
    m_filterChain.clear();
    m_cropText.clear();
    m_frameRate = FrameRate{};
    m_ffmpegOptions.clear();

    JobPlan plan;
    JobList& jobs = c.jobs;
    const Options& o = c.options;
    // An out-of-range or unnumbered row returns a plan without error and without parts.
    if (r < 1 || r >= jobs.rowCount() || jobs.cell(r, J::Number).isEmpty()) return plan;
    bool isNumber = false;
    const int q = jobs.cell(r, J::QueueRow).toInt(&isNumber);
    // A queue-row cell that is not a number gives -1, which queueRow treats as no row.
    m_queueRow = isNumber ? q : -1;
    const auto cell = [&](int column) { return jobs.cell(r, column); };
    const auto set = [&](int column, const QString& text) { jobs.setCell(r, column, text); };

    // 1. A job without video codec converts only an MP3 input. Anything else (a broken file,
    // a music file) cannot be converted: the run reports it rather than pass over it. An
    // earlier job may have put the MP3's movie in place of the MP3 as this job's input.
    if (cell(J::VideoCodec).isEmpty() && !IsMp3Input(cell(J::Input)) &&
        !IsMp3Input(queueCell(Q::EngineInput))) {
        // Nothing has been written to the job row yet, so a job that fails here keeps no start
        // time.
        plan.error = S(kNoVideoMessage);
        return plan;
    }

    // 2. Start.
    const auto stamp = [&] {
        const QString now = timeText();
        set(J::StartTime, now);
        set(J::Started, now);
    };
    // The start time is written twice, for the visible column and the Started column, and the
    // status columns are emptied.
    stamp();
    for (int column : {int(J::StatusCopy), int(J::EndTime), int(J::Status), int(J::Finished)})
        set(column, QString());
    // The job list's current row is set before any hook runs, so TiVo decoding and crop detection
    // see this job as the current one.
    jobs.currentRow = r;
    log({QString(), cell(J::FileName) + S(" - ") + cell(J::Length) + S(" - ") + cell(J::DeviceCaps),
         QString()});

    // 3. TiVo decoding replaces the input.
    if (cell(J::Input).toLower().contains(QLatin1String(".tivo\"")) && !c.hooks.stopRequested()) {
        // The decoding gets its own start time and a "Converting" status. Whether the recording is
        // a transport stream is read from the input before decoding replaces it.
        stamp();
        set(J::StatusCopy, S("Converting"));
        set(J::Status, S("Converting"));
        m_tivoTransport = TivoRecordingIsTransport(cell(J::Input));
        m_tivoRan = c.hooks.decodeTivo(jobs, r);
        if (const QString error = c.hooks.tivoError(); !error.isEmpty()) {
            plan.error = error;
            return plan;
        }
    }

    // 4. Crop detection; the second pass takes the first pass's crop.
    const DeviceRow device = deviceRow();
    // Crop detection runs only for the first pass or a single pass, and not for MPEG-2 or MP3
    // output, a copied video, the "mkv_copy_audio" format, a checked radiobutton1, or after a
    // stop.
    const bool secondPass = cell(J::Number).toLower().contains(QLatin1String("ass2"));
    {
        const QString templ = cell(J::Code);
        if (!Has(templ, "mpeg2video") && !IsMp3Input(cell(J::Input)) &&
            !CheckedOr(o, "radiobutton1", false) && !c.hooks.stopRequested() &&
            device[DeviceRow::Format] != QLatin1String("mkv_copy_audio") &&
            !(S(" ") + templ.toLower()).contains(QLatin1String("-ovc copy")) && !secondPass)
            c.hooks.detectCrop(jobs, r);
        // The second pass copies the five crop columns from the row above, which MakeJobs made its
        // first pass.
        if (secondPass && r > 1)
            for (int column : {int(J::CropFilter), int(J::PlayerClip), int(J::FfmpegCrop),
                               int(J::CroppedWidth), int(J::CroppedHeight)})
                set(column, jobs.cell(r - 1, column));
    }

    // 5. Geometry and filter chain.
    const QStringList qr = queueRow();
    // The geometry reads the job row after crop detection, so the crop columns written just before
    // shape the size and filter chain.
    const PictureGeometry g =
        ComputePictureGeometry(qr, device, o, PictureJob::FromJobRow(jobs.grid.row(r)));
    log(g.log);
    set(J::Code, g.templateText);
    set(J::Resolution, g.resolution);
    set(J::ResolutionShown, g.resolution);
    m_filterChain = g.filterChain;
    // The FFmpeg options start with the size, and then the frame rate and the part options are
    // added to them in that order.
    m_ffmpegOptions = g.ffmpegSize;

    // 6. Frame rate.
    m_frameRate = ComposeFrameRate(qr, device, cell(J::Code), g.outW, g.outH, o);
    m_ffmpegOptions += m_frameRate.ffmpegRate;

    // 7. Filter additions and the audio sample-rate fix.
    const SampleRateFix fix = CheckSampleRateFix(qr);
    log(fix.log);
    m_filterChain = FinishFilterChain(m_filterChain, qr, cell(J::Input), o, fix.applies);

    // 8. Output collisions, in the folder the parts write to and under the names of every
    // part; a first pass gives its name to the second.
    const PartList parts = BuildPartList(qr, o);
    // Only a first pass or a single pass claims output names. The part suffixes are collected with
    // the numbering field passed from one part to the next, without saving it to the options.
    if (!secondPass) {
        QStringList suffixes;
        QString numberField = o.text(S("spSkinEdit2"));
        for (int i = 0; i < parts.entries.size(); ++i) {
            const PartName name = ScenePartName(parts.entries.at(i), i + 1, numberField, o);
            if (!name.suffix.isEmpty()) suffixes << name.suffix;
            numberField = name.numberField;
        }
        const JobOutput output =
            ResolveJobOutput(qr, cell(J::OutFolder), cell(J::OutName), cell(J::Ext),
                             parts.entries.value(0), o, suffixes, c.settings.outputClaims);
        // A folder that cannot take the output fails the job with its reason; no engine runs.
        const QString folderProblem =
            output.folder.isEmpty() ? QString() : OutputFolderProblem(output.folder);
        // A job that cannot get an output, or whose folder is unusable, fails here with the reason
        // logged, before any command is composed.
        if (!output.ok() || !folderProblem.isEmpty()) {
            plan.outcome = JobPlan::Outcome::Failed;
            plan.error = folderProblem.isEmpty() ? output.error : folderProblem;
            c.hooks.log(plan.error);
            return plan;
        }
        set(J::OutFolder, output.folder);
        set(J::OutName, output.name);
        // The next row gets the same folder and name, so the second pass overwrites the first
        // pass's output.
        if (cell(J::Number).toLower().contains(QLatin1String("ass1")) && r + 1 < jobs.rowCount()) {
            jobs.setCell(r + 1, J::OutFolder, output.folder);
            jobs.setCell(r + 1, J::OutName, output.name);
        }
    }

    // 9. Shown name; the geometry has taken the upscaling marker out.
    set(J::FileName, ShownFileName(cell(J::OutName), cell(J::Ext)));
    {
        QString templ = cell(J::Code);
        // Every "noscale" left in the template is removed before the template becomes part of a
        // command.
        templ.remove(S("noscale"));
        set(J::Code, templ);
    }

    // 10. Parts.
    m_parts = parts.entries;
    // The part options come after the size and frame-rate options.
    m_ffmpegOptions += parts.ffmpegOptions;

    // 11. Crop text.
    m_cropText = cell(J::CropFilter).isEmpty() ? QString() : cell(J::CropFilter) + S(",");

    // 12. A decoded TiVo recording that is already the MPEG the device wants: the copy becomes
    // the output. Only a program stream is; a transport stream is converted.
    if (m_tivoRan && !m_tivoTransport &&
        (S(" ") + cell(J::Device).toLower()).contains(QLatin1String("to mpeg")) &&
        Has(cell(J::Code), "mpeg2video")) {
        // The decoded file is the ready file. The queue row is marked "Done" and the job gets end
        // times and a finished status without a part being composed.
        plan.readyFile = TivoInputPath(cell(J::Input));
        plan.outputPath = OutputPath(cell(J::OutFolder), cell(J::OutName), cell(J::Ext));
        if (m_queueRow >= 1 && m_queueRow < c.queue.rowCount())
            c.queue.setCell(m_queueRow, Q::Convert, S("Done"));
        const QString now = timeText();
        set(J::EndTime, now);
        set(J::Finished, now);
        c.hooks.log(S("Completed:") + now);
        set(J::StatusCopy, S("Finished Conversion"));
        set(J::Status, S("Finished Conversion"));
        plan.outcome = JobPlan::Outcome::Finished;
        return plan;
    }

    // Only the Run outcome comes with parts; ComposeJob composes parts for no other outcome.
    plan.outcome = JobPlan::Outcome::Run;
    plan.parts = m_parts;
    return plan;
}

PartCommand JobComposer::composePart(int index)
{
    PartCommand part;
    JobList& jobs = c.jobs;
    Options& o = c.options;
    // A call before begin, or with an index outside the parts, gives an error part without a
    // command line.
    if (m_row < 1 || m_row >= jobs.rowCount() || index < 0 || index >= m_parts.size()) {
        part.error = S("No such part");
        return part;
    }
    const int r = m_row;
    const auto cell = [&](int column) { return jobs.cell(r, column); };
    const QString entry = m_parts.at(index);
    part.position = index + 1;
    part.count = int(m_parts.size());
    part.entry = entry;
    // Only chapter parts of a job with more than one part get a label.
    if (entry.contains(QLatin1String("chapter")) && part.count > 1)
        part.label = PartLabel(part.position, part.count);

    // 3. The crop text opens the filter option.
    if (!m_cropText.contains(QLatin1String("-vf")) &&
        (!m_cropText.isEmpty() || !m_filterChain.isEmpty()))
        m_cropText.prepend(S(" -vf "));
    // 5. A template that copies the video takes no filters.
    if ((S(" ") + cell(J::Code).toLower()).contains(QLatin1String("-ovc copy"))) {
        // Both texts stay empty for the rest of the job, so later parts of a copying template get
        // no filters either. The " -vf " prefix is added to the crop text only once, because the
        // check above finds it on later parts.
        m_cropText.clear();
        m_filterChain.clear();
    }
    // 6. The folder adjustments were made with the collision check; show the free space.
    const QString folder = cell(J::OutFolder);
    c.hooks.showFreeSpace(folder);
    // 7. The custom format's own filters (once per job).
    const DeviceRow device = deviceRow();
    // The filter chain persists across parts, so the flag keeps the custom filters from being
    // added again for each part.
    if (device[DeviceRow::Format] == QLatin1String("mencoder_custom") && !m_customFiltersAdded) {
        m_filterChain = WithCustomFilters(m_filterChain, c.settings.customFilters);
        m_customFiltersAdded = true;
    }
    // 8. Inverse telecine and WMV frame rate.
    const double timeSaver = o.checked(S("enableSpeed")) ? o.number(S("spSkinSpinEdit9")) : 0.0;
    // Without the time saver the speed passed on is 0.
    m_frameRate.option =
        PartFrameRate(m_frameRate, cell(J::Device), cell(J::Input), cell(J::Code), timeSaver, o);
    // 9. Bit-rate cap.
    {
        // Every device row, chosen or not, is passed on to the bit-rate cap.
        QList<DeviceRow> targets;
        for (int d = 1; d < c.dq.rowCount(); ++d)
            targets << c.dq.row(d);
        // The capped template is written back to the job row, so later parts start from the capped
        // template.
        const LoggedText capped =
            CapVideoBitRate(cell(J::Code), queueCell(Q::VideoBitRate), targets, cell(J::Device), o);
        jobs.setCell(r, J::Code, capped.text);
        log(capped.log);
    }
    // 10. A copied video keeps its frame rate.
    if (Has(cell(J::Code), "-ovc copy")) m_frameRate.option.clear();

    // 12 (named first: the composed line carries the suffix). Scene-split parts.
    const PartName name = ScenePartName(entry, part.position, o.text(S("spSkinEdit2")), o);
    // The advanced numbering field is saved in the options, so the next part and the next job
    // continue from it.
    if (name.numberField != o.text(S("spSkinEdit2"))) o.setText(S("spSkinEdit2"), name.numberField);

    // 11. The command line.
    const QString ext = cell(J::Ext);
    // An "amvx" output is written to a temporary path in the folder instead of under the job's
    // name.
    part.outputPath = ext == QLatin1String("amvx")
                          ? AmvTempPath(folder)
                          : OutputPath(folder, cell(J::OutName), ext, name.suffix);
    if (part.outputPath.isEmpty()) {
        part.error = folder.isEmpty() ? S("No output folder")
                                      : S("No valid output file name for ") + cell(J::OutName);
        c.hooks.log(part.error);
        return part;
    }
    const QString output = QuoteArgument(part.outputPath);
    const QString templ = cell(J::Code);
    const QString extra = cell(J::ExtraOptions);
    const QString engine = S(kEnginePlaceholder) + S(" ");
    const QString filters =
        S(" ") + m_frameRate.option + S(" ") + m_cropText + m_filterChain + S(" ");
    const QStringList qr = queueRow();
    const PreparationRequest request{jobs,  r,           qr,         cell(J::Input),
                                     entry, name.suffix, m_cropText, device[DeviceRow::Volume]};

    QString line;
    // The FFmpeg tool takes its input from the hook and the FFmpeg crop and size options. The
    // other tools start with the engine placeholder, which the engine choice in the finishing
    // rules replaces.
    if (cell(J::Tool) == QLatin1String("ffmpeg")) {
        const QString input = c.hooks.inbetweenInput(request);
        line = QuoteArgument(c.settings.engineFolder + S("ffmpeg.exe")) + S(" -i ") + input +
               S(" ") + templ + S(" ") + cell(J::FfmpegCrop) + S(" ") + m_ffmpegOptions + S(" ") +
               output;
    } else {
        const QString input = cell(J::Input);
        line = engine + input + entry + filters + templ + S(" ") + extra + S(" -o ") + output;
        // A template with raw audio output gets no frame-rate or filter options.
        if (HasOption(line, "rawaudio"))
            line = engine + input + entry + S(" ") + templ + S(" ") + extra + S(" -o ") + output;
        if (entry.contains(QLatin1String("chapter"))) ReplaceOption(line, S("dvdnav:"), S("dvd:"));
        // A prepared input from the hook replaces both the input and the part entry, and the
        // filters are put back.
        const QString prepared = c.hooks.preparedInput(request);
        if (!prepared.isEmpty())
            line = engine + prepared + filters + templ + S(" ") + extra + S(" -o ") + output;
    }
    // 13. Standard DVD access.
    if (o.checked(S("dvdnav"))) ReplaceOption(line, S("dvdnav:"), S("dvd:"));
    // The composed line is kept as it was before the finishing rules.
    part.composed = line;

    // 14. Finishing rules.
    const bool firstPass = cell(J::Number).toLower().contains(QLatin1String("ass1"));
    // Only a first pass followed by another row updates that row's input, and the update comes
    // from the finishing rules' changes to disc access.
    const bool hasNext = r + 1 < jobs.rowCount();
    FinishingInput in;
    in.jobNumber = cell(J::Number);
    in.outputBase = WithTrailingSlash(folder) + cell(J::OutName) + name.suffix;
    in.queueKind = queueCell(Q::Kind);
    in.discLabel = queueCell(Q::FileName);
    in.audioTrack = queueCell(Q::AudioChoice);
    in.nextRowInput = hasNext ? jobs.cell(r + 1, J::Input) : QString();
    in.startTime = timeText();
    in.sourceWidth = queueCell(Q::Width);
    in.sourceHeight = queueCell(Q::Height);
    in.sourceFrameRate = queueCell(Q::FrameRate);
    const FinishedCommand finished = ApplyFinishingRules(line, in, o, c.settings);
    if (firstPass && hasNext) jobs.setCell(r + 1, J::Input, finished.nextRowInput);
    // Each part stamps the job again with the time the finishing rules logged as its start.
    jobs.setCell(r, J::StartTime, in.startTime);
    jobs.setCell(r, J::Started, in.startTime);
    for (int column : {int(J::StatusCopy), int(J::EndTime), int(J::Status), int(J::Finished)})
        jobs.setCell(r, column, QString());
    log(finished.log);
    part.commandLine = finished.commandLine;
    return part;
}

ComposedJob ComposeJob(CompositionContext& c, int row)
{
    ComposedJob job;
    JobComposer composer(c);
    job.plan = composer.begin(row);
    // Parts are composed in order, because the numbering field and the per-job crop and filter
    // state carry from one part to the next.
    if (job.plan.outcome != JobPlan::Outcome::Run) return job;
    for (int i = 0; i < composer.partCount(); ++i)
        job.parts << composer.composePart(i);
    return job;
}

} // namespace kestrova
