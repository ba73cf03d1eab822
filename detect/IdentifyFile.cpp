// IdentifyFile: the identify runs of one media file and the completion of its queue row.
#include "base/CommandLine.h"
#include "base/EngineProcessTable.h"
#include "base/Flags.h"
#include "base/NumberText.h"
#include "base/WindowState.h"
#include "base/WorkingFolders.h"
#include "detect/SelectionQueue.h"
#include "detect/SourceProbe.h"
#include "detect/SourceScanner.h"
#include "detect/TitleText.h"
#include "engine/EngineHost.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace kestrova {

namespace {

const QString PlayerPlaceholder = QStringLiteral("the*engine");

// FFprobe, which reads what the player gets wrong or leaves out (rotation, variable frame
// rates, interlacing, the audio streams of most containers).
const QString ProbeEngine = QStringLiteral("ffprobe.exe");

// The identify runs stop by themselves after the first picture; the first status line still
// ends a player that ignores this.
const QString FirstFrameOnly = QStringLiteral("-frames 1 ");

// The disc name of a Blu-ray stream file played from its disc folder: the volume label
// when the disc folder is the mount point itself, else the disc folder's name, cleaned.
QString BlurayDiscName(const QString& path)
{
    QString folder = QFileInfo(path).path() + QLatin1Char('/');
    const QString stream = QStringLiteral("/BDMV/STREAM/");
    const qsizetype at = folder.indexOf(stream, 0, Qt::CaseInsensitive);
    if (at >= 0) folder.remove(at, stream.size());
    const QString cleanFolder = folder.isEmpty() ? QStringLiteral("/") : QDir::cleanPath(folder);
    const QStorageInfo volume(cleanFolder);
    if (cleanFolder == QLatin1String("/") ||
        (volume.isValid() && QDir::cleanPath(volume.rootPath()) == cleanFolder))
        return VolumeLabel(cleanFolder);
    return CleanTitle(QFileInfo(cleanFolder).fileName());
}

bool IsMp3(const QString& path)
{
    return path.toLower().endsWith(QLatin1String(".mp3"));
}

bool IsDiscScan(const QString& scanKind)
{
    return scanKind == QLatin1String("dvd") || scanKind == QLatin1String("bluray");
}

} // namespace

QString SourceScanner::firstIdentifyCommand(const QString& path) const
{
    return PlayerPlaceholder +
           QStringLiteral(" -demuxer lavf -af volume=-200 -vo null -identify ") + FirstFrameOnly +
           QuoteArgument(path) + QStringLiteral(" -wid ") + QString::number(videoWindowId);
}

void SourceScanner::identifyAhead(const QStringList& paths)
{
    QStringList files;
    for (const QString& path : paths)
        if (!IsMp3(path) && isNewSource(path, QStringLiteral("vid"))) files << path;
    m_ahead.reset();
    if (filesAtOnce < 2 || files.size() < 2) return;
    IdentifyAhead::Setup setup;
    setup.commandFor = [this](const QString& path) {
        return m_engine.chosenCommandLine(firstIdentifyCommand(path), QStringLiteral("video"),
                                          QStringLiteral("scan"));
    };
    setup.probeProgram = folders.engineFolder + ProbeEngine;
    setup.workingFolder = folders.engineFolder;
    setup.filesAtOnce = filesAtOnce;
    setup.failSafeSeconds = identify.failSafeSeconds;
    m_ahead = std::make_unique<IdentifyAhead>(std::move(setup), files);
}

// A complete engine output line through the output filter into the parser, with the row
// being identified. What a status line asks for was done on its first snapshot.
void SourceScanner::parseOutputLine(const QString& line)
{
    const int passes = IdentifyParser::IdentifyPasses(line, flags.conversionActive);
    if (passes == 0) return;
    identify.engineCommandLine = m_engine.runner.commandLine();
    const int rowIndex = identify.currentRow;
    const bool hasRow = rowIndex >= 1 && rowIndex < queue.rowCount();
    const QStringList before = hasRow ? queue.grid.row(rowIndex) : QStringList();
    QStringList cells = before;
    for (int pass = 0; pass < passes; ++pass)
        identify.parseIdentifyLine(QLatin1Char(' ') + line, hasRow ? &cells : nullptr,
                                   flags.previewActive, flags.pendingScanBusy);
    if (hasRow && cells != before) queue.grid.setRow(rowIndex, cells);
}

void SourceScanner::identifyFile(const QString& path)
{
    // 1.
    if (flags.stopRequested) return;
    m_window.resetCaption();
    identify.scanKind = QStringLiteral("video");
    identify.blurayName.clear();
    identify.takePendingLine(); // a line left over from another engine is not read here

    // 2, 3.
    const QFileInfo file(path);
    const QString fileName = file.fileName();
    if (file.suffix().toLower() == QLatin1String("m2ts") &&
        path.contains(QLatin1String("/BDMV/STREAM/"), Qt::CaseInsensitive)) {
        writeLog(QStringLiteral("Bluray disc in file-mode"));
        identify.blurayName = BlurayDiscName(path) + QLatin1Char('_') + fileName;
        m_window.setStatusText(QStringLiteral("Scanning : ") + identify.blurayName);
    } else {
        m_window.setStatusText(QStringLiteral("Scanning : ") + fileName);
    }

    // 4, 5.
    identify.ifomemo.clear();
    identify.chapterList = QStringLiteral("Chapters: ");
    identify.identifyIncomplete = false;
    const int row = queue.identifyRow();
    identify.clearStreamLists();
    identify.dvdlog.clear();
    identify.dreamworks_br.clear();

    // 6. The path is quoted so that the command-line splitter gives it back unchanged,
    // whatever characters it holds.
    const QString quotedPath = QuoteArgument(path);
    const QString windowId = QStringLiteral(" -wid ") + QString::number(videoWindowId);
    const QString firstCommand = firstIdentifyCommand(path);

    // 7.
    flags.previewActive = false;
    identify.currentRow = row;
    queue.setCell(row, Q::EngineInput, QString());
    queue.setCell(row, Q::Kind, QStringLiteral("VIDEO"));
    m_engine.runner.setWorkingDirectory(folders.engineFolder);

    // 8. MP3 files go straight to the probe. FFprobe reads every other file at the same time
    // as the player.
    const bool mp3 = IsMp3(path);
    SourceFacts facts;
    if (mp3) {
        identify.identifyIncomplete = true;
    } else {
        m_engine.runner.setCommandLine(firstCommand);
        m_engine.selectEngine(QStringLiteral("video"), QStringLiteral("scan"));
        // A scan cycle may have run the player and FFprobe already, beside the files before.
        IdentifyAhead::Taken ahead;
        const bool recorded = m_ahead && m_ahead->take(path, ahead) &&
                              ahead.commandLine == m_engine.runner.commandLine();
        std::unique_ptr<SourceProbe> sourceProbe =
            recorded ? std::move(ahead.probe) : std::make_unique<SourceProbe>();
        if (!recorded)
            sourceProbe->start(folders.engineFolder + ProbeEngine, path, folders.engineFolder);
        watchedRun(m_engine.runner.commandLine(), recorded ? &ahead : nullptr);
        if (!flags.stopRequested) facts = sourceProbe->collect(identify.failSafeSeconds);
        sourceProbe->cancel();
    }

    // 9.
    const QString chapters = identify.chapterList.trimmed();
    if (path.toLower().endsWith(QLatin1String(".mkv")) && !chapters.isEmpty() &&
        chapters != QLatin1String("Chapters:"))
        queue.setCell(row, Q::Chapters, identify.chapterList);

    // 10. Sanity checks.
    if (queue.cell(row, Q::Width) == QLatin1String("0")) identify.identifyIncomplete = true;
    if (queue.cell(row, Q::Height) == QLatin1String("0")) identify.identifyIncomplete = true;
    if (ParseNumber(queue.cell(row, Q::FrameRate)) > 120) {
        queue.setCell(row, Q::FrameRate, QString());
        identify.identifyIncomplete = true;
    }
    if (queue.cell(row, Q::RangeSeconds) == QLatin1String("0")) identify.identifyIncomplete = true;

    // 11. Fallback probe.
    if (identify.identifyIncomplete && !flags.stopRequested) {
        queue.setCell(row, Q::Kind, QStringLiteral("VIDEO*"));
        identify.dreamworks_br.clear();
        identify.dvdlog.clear();
        m_window.setStatusText(
            (mp3 ? QStringLiteral("Scanning ") : QStringLiteral("Scanning restarted for ")) +
            fileName);
        watchedRun(QuoteArgument(folders.engineFolder + QStringLiteral("ffmpeg2.exe")) +
                   QStringLiteral(" -i ") + quotedPath);
        if (mp3) {
            queue.setCell(row, Q::Width, QStringLiteral("720"));
            queue.setCell(row, Q::DisplayWidth, QStringLiteral("720"));
            queue.setCell(row, Q::Height, QStringLiteral("480"));
            queue.setCell(row, Q::DisplayHeight, QStringLiteral("480"));
            queue.setCell(row, Q::FrameRate, QStringLiteral("25"));
        }
        QStringList cells = queue.grid.row(row);
        const QStringList messages = IdentifyParser::ApplyProbeLog(identify.dvdlog, cells);
        queue.grid.setRow(row, cells);
        for (const QString& message : messages)
            writeLog(message);
    }

    // 12, 13. Second pass, without the forced demuxer, when no frame rate was found.
    if (!mp3 && !flags.stopRequested && queue.cell(row, Q::FrameRate).trimmed().isEmpty()) {
        flags.previewActive = false;
        identify.currentRow = row;
        m_engine.runner.setCommandLine(PlayerPlaceholder +
                                       QStringLiteral(" -af volume=-200 -vo null -identify ") +
                                       FirstFrameOnly + quotedPath + windowId);
        m_engine.selectEngine(QStringLiteral("video"), QStringLiteral("scan"));
        identify.clearStreamLists();
        watchedRun(m_engine.runner.commandLine());
    }

    // 14. Row completion.
    QStringList cells = queue.grid.row(row);
    const QStringList summary = identify.completeRow(cells, row, path, quotedPath);
    // What FFprobe knows better than the player.
    const QStringList corrections =
        flags.stopRequested ? QStringList() : ApplySourceFacts(facts, cells);
    queue.grid.setRow(row, cells);
    for (const QString& line : summary)
        writeLog(line);
    if (!corrections.isEmpty())
        writeLog(cells[Q::FileName] + QStringLiteral(": ") +
                 corrections.join(QStringLiteral(", ")));
    applyDefaultStreamChoices(row);
}

void SourceScanner::watchedRun(const QString& commandLine, const IdentifyAhead::Taken* recorded)
{
    if (recorded) {
        m_engine.replayEngine(commandLine, recorded->output, recorded->exitCode);
    } else {
        scanTimeoutCounter = 0;
        detectTimer.start();
        m_engine.runEngine(commandLine);
        detectTimer.stop();
    }
    // The engine has ended: its last line is complete.
    const QString last = identify.takePendingLine();
    if (IsDiscScan(identify.scanKind) && !last.isEmpty()) discs.outputLine(last, false);
    parseOutputLine(last);
}

void SourceScanner::detectTimerTick()
{
    // The fail-safe that ends an engine gone silent; any output line sets the count back to 0
    // (identifyOutput).
    if (++scanTimeoutCounter <= identify.failSafeSeconds) return;
    m_engine.killPlayers();
    // The fallback probe is no player; it is ended the same way.
    EndProcessByName(QStringLiteral("ffmpeg2.exe"));
}

void SourceScanner::identifyOutput(const QString& line)
{
    scanTimeoutCounter = 0;
    // A status line acts at once, on its first snapshot: it ends an identify run.
    if (IdentifyParser::IdentifyPasses(line, flags.conversionActive) > 0) {
        const IdentifyResult status = identify.statusAction(
            QLatin1Char(' ') + line, flags.previewActive, flags.pendingScanBusy);
        if (status.action == IdentifyResult::KillAllEngines) {
            // An identify run writes nothing: its player is killed outright rather than asked
            // to end. Everything else keeps its gentle stop.
            if (!flags.conversionActive &&
                m_engine.runner.commandLine().contains(QLatin1String(" -identify ")))
                m_engine.runner.terminate();
            m_engine.killAllEngines();
        }
    }
    // Everything else reads complete lines only.
    const QString complete = identify.completedLine(line);
    if (complete.isEmpty()) return;
    if (IsDiscScan(identify.scanKind)) discs.outputLine(complete, detectTimer.isActive());
    parseOutputLine(complete);
}

} // namespace kestrova
