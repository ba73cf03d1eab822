// The steps after the encoder: chapter marks, album art and the streaming layout of MP4 files,
// the compatibility remux of "mp4x" files, the Sansa fix, and the subtitle files that the
// encoder burns in (name overlay, watermark).
#include "convert/PostProcessing.h"

#include "base/AppLog.h"
#include "base/CommandLine.h"
#include "base/Flags.h"
#include "base/NumberText.h"
#include "base/StepTimes.h"
#include "base/WholeFile.h"
#include "base/WindowState.h"
#include "base/WorkingFolders.h"
#include "convert/Pictures.h"
#include "detect/QueueRow.h"
#include "engine/EngineHost.h"
#include "settings/Options.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <cmath>

namespace kestrova {

namespace {

QString S(const char* text)
{
    return QString::fromLatin1(text);
}

quint64 BigEndian(const QByteArray& bytes, int at, int count)
{
    quint64 value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | quint8(bytes[at + i]);
    return value;
}

quint64 LittleEndian32(const QByteArray& bytes, int at)
{
    quint64 value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | quint8(bytes[at + i]);
    return value;
}

// The top-level boxes of an MP4 file, in order (a box cut short still says where it started),
// and how they lie in the file. Only the box headers are read.
QStringList TopLevelBoxes(const QString& path, FileLayout* layout = nullptr)
{
    QStringList boxes;
    FileLayout found;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const qint64 size = file.size();
        qint64 at = 0;
        // A fragmented file has a pair of boxes per fragment; far more than any real file has
        // ends the walk (and the file does not count as whole).
        while (at + 8 <= size && boxes.size() < 200000 && file.seek(at)) {
            const QByteArray head = file.read(16);
            if (head.size() < 8) break;
            quint64 length = BigEndian(head, 0, 4);
            qint64 header = 8;
            const QString type = QString::fromLatin1(head.mid(4, 4));
            boxes << type;
            if (length == 1) {
                if (head.size() < 16) break;
                length = BigEndian(head, 8, 8);
                header = 16;
            } else if (length == 0) {
                length = quint64(size - at); // to the end of the file
            }
            if (length < quint64(header) || length > quint64(size - at)) break;
            if (type == QLatin1String("mdat")) found.mediaBytes += qint64(length) - header;
            at += qint64(length);
        }
        found.whole = !boxes.isEmpty() && at == size;
    }
    if (layout) *layout = found;
    return boxes;
}

} // namespace

FileLayout Mp4FileLayout(const QString& path)
{
    FileLayout layout;
    TopLevelBoxes(path, &layout);
    return layout;
}

FileLayout AviFileLayout(const QString& path)
{
    FileLayout layout;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return layout;
    const qint64 size = file.size();
    qint64 at = 0;
    int chunks = 0;
    // One "RIFF" chunk per part of the file ("AVI ", then "AVIX" for OpenDML files).
    while (at + 12 <= size && chunks < 100000 && file.seek(at)) {
        const QByteArray head = file.read(12);
        if (head.size() < 12 || !head.startsWith("RIFF")) return layout;
        const QByteArray form = head.mid(8, 4);
        if (chunks == 0 ? form != "AVI " : form != "AVIX") return layout;
        const qint64 length = qint64(LittleEndian32(head, 4));
        if (length < 4 || at + 8 + length > size) return layout;
        at += 8 + length + (length & 1);
        ++chunks;
    }
    // The pad byte after an odd last chunk may be missing.
    layout.whole = chunks > 0 && (at == size || at == size + 1);
    return layout;
}

// --- Subtitle overlays ------------------------------------------------------------------

QString OverlayFileText(const QString& outputName)
{
    QString text = outputName;
    text.replace(QLatin1Char('-'), QLatin1Char(' '));
    text.replace(QLatin1Char('_'), QLatin1Char(' '));
    text.replace(QLatin1Char('.'), QLatin1Char(' '));
    while (text.contains(S("  ")))
        text.replace(S("  "), S(" "));
    if (text.trimmed().isEmpty()) text = outputName;
    return S("1\r\n00:00:01,000 --> 00:00:20,000\r\n<i>") + text + S("</i>\r\n");
}

QString WatermarkFileText(const QString& text, double lengthSeconds)
{
    QString mark = text.trimmed();
    if (mark.isEmpty()) mark = S("converted with Kestrova");
    return S("1\r\n00:00:0,500 --> ") + FormatClock(lengthSeconds) + S(",000\r\n<i>") + mark +
           S("</i>\r\n\r\n");
}

bool WriteSubtitleFile(const QString& path, const QString& text, QString* error)
{
    QFile::remove(path);
    QDir().mkpath(QFileInfo(path).absolutePath());
    return SaveWholeFile(path, text.toUtf8(), error);
}

// --- The streaming layout ---------------------------------------------------------------

bool IndexBeforeMediaData(const QString& path)
{
    const QStringList boxes = TopLevelBoxes(path);
    const qsizetype moov = boxes.indexOf(S("moov"));
    const qsizetype mdat = boxes.indexOf(S("mdat"));
    return moov >= 0 && (mdat < 0 || moov < mdat);
}

StreamProbe::StreamProbe(const QString& ffprobe, const QString& path)
{
    if (!QFileInfo(path).isFile()) return;
    m_started = true;
    m_probe.start(ffprobe, {S("-v"), S("error"), S("-show_entries"),
                            S("stream=codec_type,codec_name,nb_frames:format=duration"), S("-of"),
                            S("json"), path});
}

StreamProbe::~StreamProbe()
{
    if (m_probe.state() != QProcess::NotRunning) {
        m_probe.kill();
        m_probe.waitForFinished();
    }
}

StreamSummary StreamProbe::summary()
{
    StreamSummary summary;
    if (!m_started) return summary;
    const StepTime time("ffprobe wait");
    if (!m_probe.waitForFinished(60000) && m_probe.state() != QProcess::NotRunning) {
        m_probe.kill();
        m_probe.waitForFinished();
        return summary;
    }
    if (m_probe.exitStatus() != QProcess::NormalExit || m_probe.exitCode() != 0) return summary;
    const QJsonObject root = QJsonDocument::fromJson(m_probe.readAllStandardOutput()).object();
    for (const QJsonValue& value : root[S("streams")].toArray()) {
        const QJsonObject stream = value.toObject();
        const QString type = stream[S("codec_type")].toString();
        if (type == QLatin1String("data")) continue; // chapter text tracks come and go
        summary.streams << type + QLatin1Char(':') + stream[S("codec_name")].toString();
        // The frame count the container's index states (nothing is read through): of video
        // only, which every muxer counts alike; 0 where it is not known.
        summary.packets << (type == QLatin1String("video")
                                ? stream[S("nb_frames")].toString().toLongLong()
                                : 0);
    }
    summary.duration = root[S("format")].toObject()[S("duration")].toString().toDouble();
    summary.readable = !summary.streams.isEmpty() && summary.duration > 0;
    return summary;
}

StreamSummary SummariseStreams(const QString& ffprobe, const QString& path)
{
    return StreamProbe(ffprobe, path).summary();
}

bool SameContent(const StreamSummary& original, const StreamSummary& rewritten)
{
    if (!rewritten.readable || rewritten.streams != original.streams ||
        std::abs(rewritten.duration - original.duration) > 0.5 ||
        rewritten.packets.size() != original.packets.size())
        return false;
    // A remux may leave out an empty frame or two, never a part of the file.
    for (qsizetype i = 0; i < original.packets.size(); ++i) {
        const qint64 wanted = original.packets[i];
        if (rewritten.packets[i] < wanted - 2 - wanted / 100) return false;
    }
    return true;
}

// --- The steps ----------------------------------------------------------------------------

PostProcessing::PostProcessing(const Services& services)
    : m_flags(services.flags)
    , m_log(services.log)
    , m_options(services.options)
    , m_folders(services.folders)
    , m_window(services.window)
    , m_engine(services.engine)
{}

QString PostProcessing::engine(const char* name) const
{
    return QuoteArgument(m_folders.engineFolder + QString::fromLatin1(name));
}

void PostProcessing::show(const QString& text)
{
    m_window.setStatusText(text);
    m_log.write(text);
}

bool PostProcessing::runStep(const QString& commandLine, const QString& status, bool withPriority)
{
    if (m_flags.stopRequested) return false;
    const StepTime time("run", StepTime::recording()
                                   ? QFileInfo(SplitCommandLine(commandLine).value(0)).fileName()
                                   : QString());
    m_engine.waitForEngine();
    m_engine.runner.setWorkingDirectory(m_folders.engineFolder);
    return m_engine.runEngine(commandLine, status, withPriority);
}

void PostProcessing::mp4Job(const QString& outputPath, const QStringList& queueRow)
{
    const StepTime time("post-processing");
    if (m_options.checked(S("mp4chapters")) && QFileInfo(outputPath).isFile())
        addChapters(outputPath, queueRow);
    if (m_options.checked(S("albumart")) && QFileInfo(outputPath).isFile())
        albumArt(outputPath, queueRow);
    if (m_options.checked(S("mp4streaming"))) enableStreaming(outputPath);
    m_window.setStatusText(QString());
}

void PostProcessing::addChapters(const QString& outputPath, const QStringList& queueRow)
{
    show(S("Adding chapters"));
    // Chapter marks are times of the source: the output starts at the range start.
    const double start = ParseNumber(queueRow.value(Q::RangeStart));
    const double end = ParseNumber(queueRow.value(Q::RangeEnd));
    int dropped = 0;
    const QString list =
        ChapterListForPart(queueRow.value(Q::Chapters).trimmed(), start, end, &dropped);
    if (dropped > 0)
        m_log.write(
            QStringLiteral("Chapter list: %1 entries that are no time left out").arg(dropped));
    const QString chaptersFile = ChaptersFilePath(outputPath);
    const bool hadList = !queueRow.value(Q::Chapters)
                              .remove(S("chapters:"), Qt::CaseInsensitive)
                              .trimmed()
                              .isEmpty();
    if (hadList && list.isEmpty()) {
        // Every mark lies outside this output: it gets none rather than marks of other parts.
        m_log.write(S("No chapter of the source lies within ") + outputPath);
        return;
    }
    if (!hadList) {
        const long long seconds = std::llround(m_options.number(S("chapinterval")) * 60);
        runStep(engine("mp4chaps.exe") + S(" -e ") + QString::number(seconds) + S(" -Q ") +
                    QuoteArgument(outputPath),
                {}, true);
        return;
    }
    // A file of this name that was there before (the user's own, beside a source in the
    // same folder) is kept aside and put back.
    const QString keptAside = chaptersFile + S(".kestrova-kept");
    const bool userFile = QFileInfo::exists(chaptersFile);
    if (userFile) {
        QFile::remove(keptAside);
        if (!QFile::rename(chaptersFile, keptAside)) {
            m_log.write(S("Could not add chapters: ") + chaptersFile +
                        S(" is there and cannot be moved aside"));
            return;
        }
    }
    QString error;
    if (SaveWholeFile(chaptersFile, ChaptersFileText(list).toUtf8(), &error)) {
        runStep(engine("mp4chaps.exe") + S(" -i -Q ") + QuoteArgument(outputPath), {}, true);
    } else {
        m_log.write(S("Could not write the chapters file ") + chaptersFile + S(": ") + error);
    }
    QFile::remove(chaptersFile);
    if (userFile && !QFile::rename(keptAside, chaptersFile))
        m_log.write(S("Could not put back ") + chaptersFile + S(" (it is kept as ") + keptAside +
                    S(")"));
}

void PostProcessing::albumArt(const QString& outputPath, const QStringList& queueRow)
{
    Pictures pictures({m_flags, m_log, m_options, m_folders, m_window, m_engine});
    pictures.albumArt(outputPath, queueRow);
}

bool PostProcessing::rewrite(const QString& path, const QString& temporaryName,
                             const QString& commandLine, const QString& status, bool withPriority,
                             const std::function<bool(const QString&, const QString&)>& accept)
{
    const QString folder = QFileInfo(path).absolutePath() + QLatin1Char('/');
    const QString temporary = folder + temporaryName;
    const QString ffprobe = m_folders.engineFolder + S("ffprobe.exe");
    QFile::remove(temporary);
    if (!QFile::rename(path, temporary)) {
        m_log.write(S("Cannot move ") + path + S(" to ") + temporary);
        return false;
    }
    // The original is read while the tool runs (which only reads it too): the start of
    // FFprobe costs more than most relayouts.
    StreamProbe originalProbe(ffprobe, temporary);
    const bool ran = runStep(commandLine, status, withPriority) && m_engine.lastExitCode() == 0;
    bool good = ran && QFileInfo(path).isFile();
    if (good && !accept(path, temporary)) {
        good = false;
        m_log.write(S("The rewritten file ") + path + S(" is cut short or laid out wrongly"));
    }
    const StreamSummary original = originalProbe.summary();
    if (good && original.readable) {
        const StreamSummary rewritten = SummariseStreams(ffprobe, path);
        good = SameContent(original, rewritten);
        if (!good)
            m_log.write(S("The rewritten file ") + path + S(" is not what was encoded (") +
                        rewritten.streams.join(S(", ")) + S(", ") +
                        QString::number(rewritten.duration, 'f', 1) + S(" s)"));
    }
    if (good) {
        QFile::remove(temporary);
        return true;
    }
    // Whatever the tool left goes; the encoded file comes back under its own name.
    if (QFileInfo::exists(path) && !QFile::remove(path))
        m_log.write(S("Cannot remove the broken file ") + path);
    if (!QFile::rename(temporary, path))
        m_log.write(S("Cannot move ") + temporary + S(" back to ") + path);
    return false;
}

bool PostProcessing::enableStreaming(const QString& outputPath)
{
    const QString name = QFileInfo(outputPath).fileName();
    if (!QFileInfo(outputPath).isFile()) {
        show(S("Could not enable streaming"));
        m_log.write(S("No file to enable streaming on: ") + outputPath);
        return false;
    }
    // qt-faststart writes nothing for a file whose index is in front already; such a file is
    // streamable as it is.
    if (IndexBeforeMediaData(outputPath)) {
        show(S("Enabling Streaming on ") + name);
        show(S("Streaming enabled"));
        return true;
    }
    const QString folder = QFileInfo(outputPath).absolutePath() + QLatin1Char('/');
    const QString temporary = folder + S("qfsTemp.mp4");
    const bool done =
        rewrite(outputPath, S("qfsTemp.mp4"),
                engine("faststart.exe") + QLatin1Char(' ') + QuoteArgument(temporary) +
                    QLatin1Char(' ') + QuoteArgument(outputPath),
                S("Enabling Streaming on ") + name, false,
                [](const QString& written, const QString& original) {
                    // A relayout moves the index and keeps every byte of the media data; a
                    // copy cut short lacks some, though its index (in front) claims them all.
                    const FileLayout layout = Mp4FileLayout(written);
                    return IndexBeforeMediaData(written) && layout.whole &&
                           layout.mediaBytes == Mp4FileLayout(original).mediaBytes;
                });
    show(done ? S("Streaming enabled") : S("Could not enable streaming"));
    return done;
}

bool PostProcessing::sansaFix(const QString& outputPath)
{
    const StepTime time("post-processing");
    if (!QFileInfo(outputPath).isFile()) return false;
    const QString folder = QFileInfo(outputPath).absolutePath() + QLatin1Char('/');
    const bool done = rewrite(
        outputPath, S("sansa_temp.avi"),
        engine("fuzemux.exe") + QLatin1Char(' ') + QuoteArgument(folder + S("sansa_temp.avi")) +
            QLatin1Char(' ') + QuoteArgument(outputPath),
        S("Running Sansa fix"), true,
        [](const QString& written, const QString&) { return AviFileLayout(written).whole; });
    if (!done) show(S("Could not fix file"));
    return done;
}

bool PostProcessing::mp4Remux(const QString& written, const QString& finalPath)
{
    if (QFileInfo::exists(finalPath)) QFile::remove(finalPath);
    const bool ran = runStep(engine("mp4box.exe") + S(" -add ") + QuoteArgument(written) +
                                 QLatin1Char(' ') + QuoteArgument(finalPath),
                             S("Modifying file to increase compatibility."), false);
    return ran && QFileInfo(finalPath).isFile();
}

} // namespace kestrova
