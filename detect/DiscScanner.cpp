// ScanDisc: the disc probe, the title table, the detail scans and the transfer of the chosen
// titles into the selection queue.
#include "detect/DiscScanner.h"

#include "base/AppLog.h"
#include "base/CommandLine.h"
#include "base/CoreHost.h"
#include "base/Flags.h"
#include "base/NumberText.h"
#include "base/Version.h"
#include "base/WindowState.h"
#include "detect/DiscChapters.h"
#include "detect/IdentifyParser.h"
#include "detect/QueueRow.h"
#include "detect/ScrambledPacks.h"
#include "detect/SelectionQueue.h"
#include "detect/SourcePaths.h"
#include "detect/TitleText.h"
#include "engine/EngineHost.h"
#include "settings/Options.h"

#include <QFileInfo>

#include <algorithm>

namespace kestrova {

// Keeps references to every collaborator, so each one must outlive the scanner; `selection` is
// built from the same log and engine.
DiscScanner::DiscScanner(Flags& flags_, AppLog& log, const Options& options_, WindowState& window,
                         EngineHost& engine, CoreHost& host, SelectionQueue& queue_,
                         IdentifyParser& identify_)
    : selection(log, engine)
    , flags(flags_)
    , m_log(log)
    , options(options_)
    , m_window(window)
    , m_engine(engine)
    , m_host(host)
    , queue(queue_)
    , identify(identify_)
{}

void DiscScanner::writeLog(const QString& line)
{
    m_log.write(line);
}

// Status texts go both to the window and into the log, so the log records the progress the user
// saw.
void DiscScanner::status(const QString& text)
{
    m_window.setStatusText(text);
    writeLog(text);
}

bool DiscScanner::knownProblem(const QString& label)
{
    // The check uses `dvdlist`, which starts as DefaultKnownProblemDiscs() and may be replaced
    // before a scan.
    if (!OnKnownProblemList(label, dvdlist)) return false;
    const QString text = QStringLiteral("The ") + label +
                         QStringLiteral(" DVD has been reported to have issues\rwith various "
                                        "conversion utilities, including ") +
                         ProductName + QStringLiteral(".\r\rDo you want to try anyway?");
    // True, which stops the scan, only when the label is listed and `ask` returns false.
    return !m_host.ask(ProductName, text);
}

// Runs one whole-disc identify pass and reports whether it printed at least one title; the result
// is read from `identify.dvdlog` after the run returns.
bool DiscScanner::probe(const QString& path, bool bluray)
{
    identify.scanKind = bluray ? QStringLiteral("bluray") : QStringLiteral("dvd");
    // The log and stream lists are emptied first, so titles from an earlier disc or run cannot
    // count for this one.
    identify.dvdlog.clear();
    identify.clearStreamLists();
    identify.takePendingLine();
    // Holds the "[lavf] stream" lines that outputLine gathers during Blu-ray runs; emptied so
    // scan() judges only this probe's lines.
    identify.dreamworks_br.clear();
    const QString device = QuoteArgument(path);
    const QString command =
        bluray ? QStringLiteral("the*engine -demuxer lavf -af volume=-200 -vo null -ao null "
                                "-frames 1 -identify -bluray-device ") +
                     device + QStringLiteral(" bluray://")
               : QStringLiteral("the*engine -af volume=-200 -vo null -ao null -frames 1 -identify "
                                "-dvd-device ") +
                     device + QStringLiteral(" dvd://");
    flags.previewActive = false;
    // The engine gets the video window's id through "-wid".
    m_engine.runner.setCommandLine(command + QStringLiteral(" -wid ") +
                                   QString::number(videoWindowId));
    m_engine.selectEngine(identify.scanKind, QStringLiteral("scan"));
    if (watchedRun) watchedRun(m_engine.runner.commandLine());
    // A player that dies on a broken disc has printed no title.
    return DiscTitleCount(identify.dvdlog, bluray) > 0;
}

void DiscScanner::showSkip(bool shown)
{
    RunButtons buttons = m_window.runButtons();
    // Returns early when nothing changes, so outputLine can call this on every title line without
    // resetting the run buttons each time.
    if (buttons.discSkip == shown) return;
    buttons.discSkip = shown;
    m_window.setRunButtons(buttons);
}

void DiscScanner::skipClick()
{
    // The flag is set before the players are killed, so the code that follows the ended run
    // already sees a skipped run rather than a failure.
    m_skipped = true;
    m_engine.killPlayers();
}

bool DiscScanner::scanDisc(const QString& path, const QString& label)
{
    // The flag is cleared both before and after, so a Skip from one disc never carries over to the
    // next and skipped() is false once scanDisc returns.
    m_skipped = false;
    const bool found = scan(path, label);
    // The Skip button belongs to the scan of one disc.
    showSkip(false);
    m_skipped = false;
    return found;
}

bool DiscScanner::scan(const QString& path, const QString& label)
{
    // These are emptied before the stop check, so a stopped scan leaves nothing queued from a
    // previous disc.
    queuedRows.clear();
    queuedTitles.clear();
    dvdgrid.clear();
    if (flags.stopRequested) return false;
    m_window.resetCaption();
    protectedDisc = false;
    scanFailure = false;
    titleCount = 0;
    const bool blurayChecked = blurayAlways || options.checked(QStringLiteral("bluray"));
    const QFileInfo source(path);
    // Only a folder with a Blu-ray structure starts as Blu-ray; an image is first probed as a DVD
    // and may be retried as Blu-ray below.
    bool bluray = blurayChecked && source.isDir() && IsBlurayStructure(path);

    // The known-problem list is matched against the volume label of `path`, not against the
    // `label` argument.
    if (knownProblem(VolumeLabel(path))) return false;

    QString name = label;
    name.remove(QLatin1Char('*'));
    // An image is named without its extension, however large it is.
    const QString extension = QLatin1Char('.') + source.suffix();
    // Example: label "Movie*.iso" for the file "x.iso" gives extension ".iso"; the name
    // "Movie.iso" ends with it and is cut to "Movie". A file without a suffix gives "." (size 1),
    // so nothing is cut.
    if (source.isFile() && extension.size() > 1 && name.endsWith(extension, Qt::CaseInsensitive))
        name.chop(extension.size());
    discName = CleanTitle(name).trimmed();
    if (discName.isEmpty()) discName = QStringLiteral("NO_NAME");
    status(QStringLiteral("Scanning : ") + discName);

    bool found = probe(path, bluray);
    // An image that holds no DVD may be a Blu-ray image (unless the user skipped the probe).
    if (!found && !bluray && !protectedDisc && blurayChecked && source.isFile() &&
        !flags.stopRequested && !m_skipped) {
        bluray = true;
        found = probe(path, true);
    }
    // The engines here cannot descramble and do not notice scrambled packs: the titles' packs
    // are looked at before anything is converted into noise.
    if (found && !bluray && !protectedDisc) {
        // Titles are checked one by one and the loop stops at the first scrambled one; its detail,
        // if any, is logged.
        const int titles = DiscTitleCount(identify.dvdlog, false);
        for (int title = 1; title <= titles && !protectedDisc; ++title) {
            const PackCheck check = CheckTitlePacks(path, title);
            if (check.verdict != PackVerdict::Scrambled) continue;
            protectedDisc = true;
            if (!check.detail.isEmpty()) writeLog(check.detail);
        }
    }
    // protectedDisc may also have been set by outputLine while the probe ran, when the engine
    // printed a scrambled-disc line.
    if (protectedDisc) {
        writeLog(QStringLiteral("Copy-protected content"));
        m_host.inform(ProductName, QStringLiteral("This disc contains copy-protected content.\n"));
        discName.clear();
        return false;
    }
    if (!found) {
        writeLog(QStringLiteral("No title could be read from ") + path);
        discName.clear();
        return false;
    }

    // BuildDiscTitles.
    status(QStringLiteral("Processing found tracks"));
    DiscTitleSettings settings;
    settings.bluray = bluray;
    settings.label = discName;
    settings.path = path;
    settings.noNumber = options.checked(QStringLiteral("nonumber"));
    const int count = DiscTitleCount(identify.dvdlog, bluray);
    // A DVD that reports exactly MaxDvdTitles titles always goes through the track selection, as
    // does any disc when "askscanx" is checked.
    askTrackSelection =
        options.checked(QStringLiteral("askscanx")) || (!bluray && count == MaxDvdTitles);
    dvdgrid = BuildTitleGrid(identify.dvdlog, settings, identify.memo1, identify.memo2,
                             identify.memo11, identify.memo21);

    // When the gathered stream lines call for it, the grid is cut to a single row numbered "1",
    // the main .m2ts files go to `streamFiles` instead of the queue, and the result is true only
    // if at least one such file was found.
    if (bluray && BlurayAccessSwitch(identify.dreamworks_br, blurayChecked)) {
        identify.dreamworks_br.clear();
        QStringList streams;
        for (const QString& file : FindFiles(path, QStringLiteral("*.m2ts")))
            if (IsMainFeatureFile(file, blurayChecked)) streams << file;
        dvdgrid = DiscGrid(1, QStringList(DiscGridColumns));
        dvdgrid[0][TitleNumberColumn] = QStringLiteral("1");
        status(QStringLiteral("switching bluray access mode"));
        if (streamFiles) streamFiles(streams);
        discName.clear();
        return !streams.isEmpty();
    }

    // The chapters of a DVD folder come from its title set files, read for this disc and
    // matched to each title (by the probe's length) within one frame; an image keeps the
    // engine's chapter line of the title.
    QStringList folderChapters;
    if (!bluray && source.isDir()) {
        const DiscChapters chapters = ReadDiscChapters(path);
        for (const QString& line : chapters.log)
            writeLog(line);
        // folderChapters gets one entry per grid row, empty for a row without a length; row r is
        // matched as title r + 1.
        for (int r = 0; r < dvdgrid.size(); ++r)
            folderChapters << (dvdgrid[r][Q::Length].isEmpty()
                                   ? QString()
                                   : ChaptersForTitle(chapters, r + 1,
                                                      ParseNumber(dvdgrid[r][Q::Length])));
        identify.ifomemo = IfoMemoLines(chapters);
    }

    const double minimum = options.number(QStringLiteral("spSkinSpinEdit5"));
    double threshold = minimum;
    // After the user picks titles the threshold drops to 0, so every picked title can get a detail
    // scan whatever its length.
    if (askTrackSelection) {
        writeLog(QStringLiteral(" track selection started"));
        if (!selection.choose(dvdgrid, discName)) {
            discName.clear();
            return false;
        }
        // OK with every title unchecked: the disc is readable, nothing of it was wanted.
        const QList<TrackSelection::Entry>& entries = selection.entries();
        if (std::none_of(entries.begin(), entries.end(),
                         [](const TrackSelection::Entry& e) { return e.checked; })) {
            writeLog(QStringLiteral("No title was chosen: nothing of ") + discName +
                     QStringLiteral(" is queued"));
            discName.clear();
            return false;
        }
        threshold = 0;
    }
    threshold = TitleThreshold(dvdgrid, threshold);
    for (int r = 0; r < dvdgrid.size() && !flags.stopRequested; ++r)
        if (NeedsDetailScan(dvdgrid[r], threshold)) detailScan(r, bluray, discName);

    // This runs after the detail scans on purpose: it overrides any chapter line those scans wrote
    // for a DVD folder.
    for (int r = 0; r < dvdgrid.size() && r < folderChapters.size(); ++r)
        if (!folderChapters[r].isEmpty()) dvdgrid[r][Q::Chapters] = folderChapters[r];

    QList<ChosenTitle> chosen;
    if (options.checked(QStringLiteral("episodes"))) {
        writeLog(QString());
        writeLog(QStringLiteral(" Filtering tracks based on content"));
        writeLog(QString());
        chosen = RecognizeTitles(dvdgrid, minimum);
    } else {
        writeLog(QString());
        writeLog(QStringLiteral(" filtering tracks based on playlength"));
        writeLog(QString());
        // Titles picked by hand are filtered with a minimum of 0, so none of them is dropped for
        // its length.
        chosen = TitlesByLength(dvdgrid, askTrackSelection ? 0 : minimum);
    }
    transfer(chosen);
    if (queuedRows.isEmpty()) writeLog(QStringLiteral("No title could be read from ") + path);
    return !queuedRows.isEmpty();
}

void DiscScanner::detailScan(int r, bool bluray, const QString& displayName)
{
    const QString track = QString::number(r + 1);
    status(QStringLiteral("Scanning track ") + track);
    // The log is emptied, so the ID_LENGTH test below sees only this title's run.
    identify.dvdlog.clear();
    identify.clearStreamLists();
    identify.takePendingLine();
    QStringList& row = dvdgrid[r];
    // A title picked in the window has no facts yet.
    if (row[Q::VideoFormat] == QLatin1String("xx")) row[Q::VideoFormat].clear();
    QString command = DetailScanCommand(row, bluray, videoWindowId);
    flags.previewActive = false;
    // Cleared before the run, because outputLine may set it while the run is going on.
    scanFailure = false;
    m_skipped = false;
    status(QStringLiteral("Scanning ") + displayName + QStringLiteral(", track ") + track);
    m_engine.runner.setCommandLine(command);
    m_engine.selectEngine(identify.scanKind, QStringLiteral("scan"));
    if (watchedRun) watchedRun(m_engine.runner.commandLine());
    const bool hasLength =
        std::any_of(identify.dvdlog.cbegin(), identify.dvdlog.cend(),
                    [](const QString& line) { return line.contains(QLatin1String("ID_LENGTH")); });
    // A run counts as failed when it printed no ID_LENGTH and the row still has no length.
    if (!hasLength && row[Q::Length].trimmed().isEmpty()) scanFailure = true;
    // A run the user skipped is not tried again: the title keeps what it had.
    if (scanFailure && !flags.stopRequested && !m_skipped) {
        status(QStringLiteral("Scanning restarted for ") + displayName +
               QStringLiteral(", track ") + track);
        command = DetailRetryCommand(command);
        m_window.setLastCommandLine(command);
        identify.dvdlog.clear();
        identify.clearStreamLists();
        scanFailure = false;
        m_engine.runner.setCommandLine(command);
        m_engine.selectEngine(identify.scanKind, QStringLiteral("scan"));
        if (watchedRun) watchedRun(m_engine.runner.commandLine());
    }
    // The fields are read from whichever run went last, the retry when there was one, since the
    // log was emptied before it.
    ReadIdentifyFields(identify.dvdlog, row);
    SetStreamColumns(row, identify.memo1, identify.memo2, identify.memo11, identify.memo21);
}

void DiscScanner::transfer(const QList<ChosenTitle>& chosen)
{
    for (const ChosenTitle& title : chosen) {
        const QStringList& cells = dvdgrid.at(title.row);
        const int last = queue.rowCount() - 1;
        // The last queue row is reused when it is blank in both Number and Kind, but never when it
        // is row 0; otherwise a new row is appended.
        const int row = last >= 1 && queue.cell(last, Q::Number).isEmpty() &&
                                queue.cell(last, Q::Kind).isEmpty()
                            ? last
                            : queue.grid.appendRow();
        // The number is the queue row itself, zero-padded to five digits: row 7 gives "00007".
        queue.setCell(row, Q::Number, QStringLiteral("%1").arg(row, 5, 10, QLatin1Char('0')));
        // Only non-empty title cells are copied, so a reused row keeps whatever else it already
        // had.
        for (int column = 1; column < Q::ColumnCount && column < cells.size(); ++column)
            if (!cells[column].isEmpty()) queue.setCell(row, column, cells[column]);
        if (!title.convert) queue.setCell(row, Q::Convert, QStringLiteral("No"));
        if (applyStreamDefaults) applyStreamDefaults(row);
        // queuedRows and queuedTitles grow together, so the same index links each queue row to its
        // title row.
        queuedRows << row;
        queuedTitles << title.row;
        writeLog(QStringLiteral("Queued ") + cells[Q::Title] + QStringLiteral(" (") +
                 cells[Q::Duration] + QStringLiteral(")"));
    }
}

void DiscScanner::outputLine(const QString& line, bool watching)
{
    // A scrambled-disc line stops every engine and ends the handling of this line; scan() then
    // refuses the disc.
    if (line.contains(QLatin1String("dvdcss debug: disc is scrambled")) ||
        line.contains(QLatin1String("dvdcss debug: disc reports copyright information 0x1"))) {
        protectedDisc = true;
        m_engine.killAllEngines();
        return;
    }
    // Lines with ID_VIDEO_ID are left out of the fault check. "oo many buffered pts" matches both
    // "Too" and "too".
    if (watching && !line.contains(QLatin1String("ID_VIDEO_ID"))) {
        for (const char* fault : {"END OF CELL !!!", "oo many buffered pts", "angle_seek"}) {
            if (!line.contains(QLatin1String(fault))) continue;
            scanFailure = true;
            // Buffering trouble leaves the engine less time to stay silent.
            if (line.contains(QLatin1String("oo many buffered pts")) && advanceFailSafe)
                advanceFailSafe(5);
            m_engine.killPlayers();
            return;
        }
    }
    const qsizetype titles = line.indexOf(QLatin1String("ID_DVD_TITLES="));
    // 14 is the length of "ID_DVD_TITLES=": "ID_DVD_TITLES=12" yields 12, clamped to
    // 0..MaxDvdTitles.
    if (titles >= 0) titleCount = std::clamp(ParseInteger(line.mid(titles + 14)), 0, MaxDvdTitles);
    const qsizetype titleAt = line.indexOf(QLatin1String("DVD_TITLE_"));
    // Skip appears as soon as the engine reports the length of any title.
    if (titleAt >= 0 && line.contains(QLatin1String("LENGTH"))) showSkip(true);
    if (titleAt >= 0 && line.contains(QLatin1String("LENGTH")) && !discName.isEmpty()) {
        // 10 is the length of "DVD_TITLE_": "ID_DVD_TITLE_3_LENGTH=..." yields "3", the text
        // before the next underscore.
        const QString number = line.mid(titleAt + 10).section(QLatin1Char('_'), 0, 0);
        status(QStringLiteral("Found : ") + discName + QStringLiteral(" (") + number +
               QStringLiteral(" of ") + QString::number(titleCount) + QStringLiteral(")"));
    }
    const QString command = m_engine.runner.commandLine();
    // Lines are only gathered during Blu-ray runs; scan() hands them to BlurayAccessSwitch after
    // the probe.
    if (command.contains(QLatin1String("bluray-device")) &&
        line.contains(QLatin1String("[lavf] stream")) && line.contains(QLatin1String("id")))
        identify.dreamworks_br << line.trimmed();
}

} // namespace kestrova
