#include "convert/OutputCheck.h"

#include "base/CommandLine.h"
#include "base/SdrConversion.h"
#include "base/SourceRate.h"
#include "convert/ColourTagData.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace kestrova {

namespace {

// A picture shorter than this holds too few frames to tell its frame rate better than the
// duration of one frame, or to show whether it moves.
constexpr double kShortPictureSeconds = 1.0;

QString Seconds(double s)
{
    return QString::number(s, 'f', 1) + QStringLiteral(" s");
}

QString RateText(double r)
{
    return QString::number(r, 'f', r == std::floor(r) ? 0 : 2);
}

QString ContainerOfFormat(const QString& format)
{
    const QStringList names = format.split(QLatin1Char(','));
    if (names.contains(QLatin1String("mp4")) || names.contains(QLatin1String("mov")))
        return QStringLiteral("mp4");
    if (names.contains(QLatin1String("matroska"))) return QStringLiteral("matroska");
    if (names.contains(QLatin1String("avi"))) return QStringLiteral("avi");
    if (names.contains(QLatin1String("mpeg")) || names.contains(QLatin1String("vob")) ||
        names.contains(QLatin1String("mpegvideo")))
        return QStringLiteral("mpeg");
    if (names.contains(QLatin1String("asf"))) return QStringLiteral("asf");
    if (names.contains(QLatin1String("flv"))) return QStringLiteral("flv");
    if (names.contains(QLatin1String("mpegts"))) return QStringLiteral("mpegts");
    if (names.contains(QLatin1String("mp3"))) return QStringLiteral("mp3");
    return format;
}

// The FFmpeg codec an encoder name stands for.
QString CodecOfEncoder(QString name)
{
    name = name.toLower();
    if (name == QLatin1String("x264") || name == QLatin1String("libx264") ||
        name == QLatin1String("h264"))
        return QStringLiteral("h264");
    if (name == QLatin1String("xvid") || name == QLatin1String("libxvid") ||
        name == QLatin1String("mpeg4") || name == QLatin1String("divx"))
        return QStringLiteral("mpeg4");
    if (name == QLatin1String("faac") || name == QLatin1String("aac") ||
        name == QLatin1String("libfdk_aac"))
        return QStringLiteral("aac");
    if (name == QLatin1String("mp3lame") || name == QLatin1String("libmp3lame") ||
        name == QLatin1String("mp3"))
        return QStringLiteral("mp3");
    if (name == QLatin1String("twolame") || name == QLatin1String("mp2") ||
        name == QLatin1String("mp2fixed"))
        return QStringLiteral("mp2");
    if (name == QLatin1String("ac3_fixed") || name == QLatin1String("ac3"))
        return QStringLiteral("ac3");
    if (name == QLatin1String("libvorbis") || name == QLatin1String("vorbis"))
        return QStringLiteral("vorbis");
    if (name == QLatin1String("copy")) return QString();
    return name;
}

QString SubOption(const QString& options, const QString& name)
{
    QString value;
    for (const QString& part : options.split(QLatin1Char(':'))) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        if (eq > 0 && part.left(eq) == name) value = part.mid(eq + 1);
    }
    return value;
}

std::optional<double> ClockValue(const QString& text)
{
    double total = 0;
    const QStringList fields = text.split(QLatin1Char(':'));
    if (fields.size() > 3) return std::nullopt;
    for (const QString& f : fields) {
        bool ok = false;
        const double v = f.toDouble(&ok);
        if (!ok || v < 0) return std::nullopt;
        total = total * 60 + v;
    }
    return total;
}

// A program started at once and waited for later, on the event loop, so that several run side
// by side; what it writes to standard output, its log on standard error, or both, is kept.
class Capture {
public:
    enum class Keep { Output, Log, Both };
    Capture(const QString& program, const QStringList& arguments, Keep keep = Keep::Output)
        : m_keep(keep)
    {
        m_process.setStandardInputFile(QProcess::nullDevice());
        if (keep == Keep::Output) m_process.setStandardErrorFile(QProcess::nullDevice());
        if (keep == Keep::Log) m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.start(program, arguments, QIODevice::ReadOnly);
    }
    ~Capture()
    {
        if (m_process.state() == QProcess::NotRunning) return;
        m_process.kill();
        m_process.waitForFinished(1000);
    }
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    // Waits until it ends, at most `timeoutMs`, and returns its log when only that is kept, else
    // its standard output. Nothing is kept when it could not run, crashed or did not end in
    // time; standard output alone neither when it failed. A log is kept whatever the exit
    // status: a damaged file makes FFmpeg fail after it said what it decoded.
    QByteArray finish(int timeoutMs)
    {
        QEventLoop loop;
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &loop,
                         [&] { m_output += m_process.readAllStandardOutput(); });
        QObject::connect(&m_process, &QProcess::readyReadStandardError, &loop,
                         [&] { m_log += m_process.readAllStandardError(); });
        QObject::connect(&m_process, &QProcess::finished, &loop, &QEventLoop::quit);
        QObject::connect(&m_process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        if (m_process.state() != QProcess::NotRunning) loop.exec();
        m_output += m_process.readAllStandardOutput();
        m_log += m_process.readAllStandardError();
        const bool ran = m_process.state() == QProcess::NotRunning &&
                         m_process.error() == QProcess::UnknownError &&
                         m_process.exitStatus() == QProcess::NormalExit;
        if (!ran || (m_keep == Keep::Output && m_process.exitCode() != 0)) {
            m_output.clear();
            m_log.clear();
        }
        return m_keep == Keep::Log ? m_log : m_output;
    }
    // The log, once finished.
    const QByteArray& log() const { return m_log; }

private:
    QProcess m_process;
    Keep m_keep;
    QByteArray m_output, m_log;
};

// Small grey pictures of a file's frames, for telling a moving picture from a still one: key
// frames only, or every frame.
constexpr int SampleSide = 32;

// A file as FFmpeg's input: every frame, or its key frames only.
QStringList SampleInput(const QString& path, bool keyFramesOnly)
{
    QStringList args = {QStringLiteral("-threads"), QStringLiteral("2")};
    // The demuxer leaves out the other frames where it can (MP4 by its index), the decoder
    // everywhere else.
    if (keyFramesOnly)
        args << QStringLiteral("-discard") << QStringLiteral("nokey")
             << QStringLiteral("-skip_frame") << QStringLiteral("nokey");
    args << QStringLiteral("-i") << QStringLiteral("file:") + path;
    return args;
}

// The pictures of input `input` on standard output.
QStringList SampleOutput(int input)
{
    return {QStringLiteral("-map"),
            QString::number(input) + QStringLiteral(":V:0"),
            QStringLiteral("-an"),
            QStringLiteral("-sn"),
            QStringLiteral("-vf"),
            QStringLiteral("scale=%1:%1:flags=area,format=gray").arg(SampleSide),
            QStringLiteral("-fps_mode"),
            QStringLiteral("passthrough"),
            QStringLiteral("-f"),
            QStringLiteral("rawvideo"),
            QStringLiteral("pipe:1")};
}

QStringList SampleArguments(const QString& path, bool keyFramesOnly)
{
    return QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"),
                       QStringLiteral("-nostats"), QStringLiteral("-loglevel"),
                       QStringLiteral("error")} +
           SampleInput(path, keyFramesOnly) + SampleOutput(0);
}

QList<QByteArray> SampledFrames(const QByteArray& raw)
{
    constexpr qsizetype size = SampleSide * SampleSide;
    QList<QByteArray> frames;
    for (qsizetype at = 0; at + size <= raw.size(); at += size)
        frames.append(raw.mid(at, size));
    return frames;
}

// The end of the output that is decoded: it proves that the file holds what its index
// promises, and shows whether its pictures repeat. FFmpeg starts at the last key frame before
// it, so what it decodes spans this and up to a key frame interval more.
constexpr double kTailSeconds = 1.0;

// The start of an FFmpeg command whose log says what it decodes.
QStringList LoggedDecodeStart()
{
    return {QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-nostats"),
            QStringLiteral("-loglevel"), QStringLiteral("info")};
}

// An output of FFmpeg that writes nothing and logs what it decodes of input `input`: for
// each picture its time stamp and its mean change from the one before, on small grey pictures
// of one field (an interlaced or telecined picture and a deinterlaced one then change alike);
// for the sound, blocks of up to a second with their time stamps and lengths.
QStringList LoggedDecodeOutput(int input, bool withSound)
{
    const QString in = QString::number(input);
    QStringList args = {QStringLiteral("-map"), in + QStringLiteral(":V:0?")};
    if (withSound)
        args << QStringLiteral("-map") << in + QStringLiteral(":a:0?") << QStringLiteral("-af")
             << QStringLiteral("asetnsamples=n=48000:p=0,ashowinfo");
    else
        args << QStringLiteral("-an");
    args << QStringLiteral("-sn") << QStringLiteral("-dn") << QStringLiteral("-vf")
         << QStringLiteral("field=top,scale=%1:%1:flags=area,signalstats,"
                           "metadata=print:key=lavfi.signalstats.YDIF")
                .arg(SampleSide)
         << QStringLiteral("-f") << QStringLiteral("null") << QStringLiteral("-");
    return args;
}

// A file's end as input: its last seconds, from the key frame before them, with the file's own
// time stamps. A file without index (MPEG-TS, -PS) is entered where the time is, between key
// frames: the pictures before the next key frame are then shown too when `showAll`, broken as
// they may be.
QStringList TailInput(const QString& path, bool showAll)
{
    QStringList input = {QStringLiteral("-threads"), QStringLiteral("2")};
    if (showAll) input << QStringLiteral("-flags2") << QStringLiteral("+showall");
    input << QStringLiteral("-copyts") << QStringLiteral("-noaccurate_seek")
          << QStringLiteral("-sseof") << QString::number(-kTailSeconds, 'f', 1)
          << QStringLiteral("-i") << QStringLiteral("file:") + path;
    return input;
}

// The end of a file decoded and logged (picture and sound), every picture shown.
QStringList ShownTailArguments(const QString& path)
{
    return LoggedDecodeStart() + TailInput(path, true) + LoggedDecodeOutput(0, true);
}

// One FFmpeg for both looks at an output: its key frames as small grey pictures on standard
// output (SampleArguments), and its end decoded and logged.
QStringList KeyFramesAndTailArguments(const QString& path)
{
    return LoggedDecodeStart() + SampleInput(path, true) + TailInput(path, false) +
           SampleOutput(0) + LoggedDecodeOutput(1, true);
}

// The pictures of `length` seconds of a file from `from` (seconds after its start), with the
// file's own time stamps, logged.
QStringList WindowArguments(const QString& path, double from, double length)
{
    return LoggedDecodeStart() +
           QStringList{QStringLiteral("-threads"),
                       QStringLiteral("2"),
                       QStringLiteral("-copyts"),
                       QStringLiteral("-ss"),
                       QString::number(std::max(0.0, from), 'f', 3),
                       QStringLiteral("-t"),
                       QString::number(length, 'f', 3),
                       QStringLiteral("-i"),
                       QStringLiteral("file:") + path} +
           LoggedDecodeOutput(0, false);
}

// The value after `key` in a log line ("pts_time:12.5 " gives 12.5).
std::optional<double> LogValue(const QByteArray& line, const QByteArray& key)
{
    const qsizetype at = line.indexOf(key);
    if (at < 0) return std::nullopt;
    qsizetype from = at + key.size();
    while (from < line.size() && line[from] == ' ')
        ++from;
    qsizetype to = from;
    while (to < line.size() && line[to] != ' ')
        ++to;
    bool ok = false;
    const double value = line.mid(from, to - from).toDouble(&ok);
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

// Where the data of a file's picture and of its sound ends, seconds; -1 for a stream without
// packets.
struct PacketEnds {
    double video = -1, audio = -1;
};

// The last packets of each stream of a file from `from` seconds on (the whole file when `from`
// is negative), read without decoding.
PacketEnds PacketEndsOf(const CheckTools& tools, const QString& path, double from)
{
    QStringList args = {QStringLiteral("-v"), QStringLiteral("error")};
    if (from >= 0)
        args << QStringLiteral("-read_intervals")
             << QString::number(from, 'f', 3) + QLatin1Char('%');
    args << QStringLiteral("-show_entries")
         << QStringLiteral("packet=codec_type,pts_time,dts_time,duration_time")
         << QStringLiteral("-of") << QStringLiteral("compact=p=0:nk=0")
         << QStringLiteral("file:") + path;
    const QByteArray packets = Capture(tools.ffprobe, args).finish(tools.timeoutMs);
    PacketEnds ends;
    for (const QByteArray& line : packets.split('\n')) {
        QString type;
        double at = -1, length = 0;
        for (const QByteArray& field : line.split('|')) {
            const qsizetype eq = field.indexOf('=');
            if (eq < 0) continue;
            const QByteArray key = field.left(eq), value = field.mid(eq + 1);
            bool isNumber = false;
            const double v = value.toDouble(&isNumber);
            if (key == "codec_type") type = QString::fromLatin1(value);
            if ((key == "pts_time" || (key == "dts_time" && at < 0)) && isNumber) at = v;
            if (key == "duration_time" && isNumber) length = v;
        }
        if (at < 0) continue;
        if (type == QLatin1String("video")) ends.video = std::max(ends.video, at + length);
        if (type == QLatin1String("audio")) ends.audio = std::max(ends.audio, at + length);
    }
    return ends;
}

// How much of `whole` `part` is, in words: "half", "a third", ... or a percentage.
QString ShareText(int part, int whole)
{
    struct Share {
        int num, den;
        const char* name;
    };
    static const Share shares[] = {
        {1, 2, "half"},           {1, 3, "a third"}, {2, 3, "two thirds"},  {1, 4, "a quarter"},
        {3, 4, "three quarters"}, {1, 5, "a fifth"}, {2, 5, "two fifths"},  {3, 5, "three fifths"},
        {4, 5, "four fifths"},    {1, 6, "a sixth"}, {5, 6, "five sixths"},
    };
    const double share = whole > 0 ? double(part) / whole : 0;
    for (const Share& s : shares)
        if (std::fabs(share - double(s.num) / s.den) < 0.015) return QLatin1String(s.name);
    return QString::number(std::lround(share * 100)) + QStringLiteral(" %");
}

} // namespace

double MediaFacts::displayAspect() const
{
    if (width <= 0 || height <= 0) return 0;
    const double a = width * (sampleAspect > 0 ? sampleAspect : 1.0) / height;
    return rotation == 90 || rotation == 270 ? 1.0 / a : a;
}

QList<bool> RepeatedPictures(const QList<double>& changes)
{
    // A repeated picture changes by a fraction of a grey level from the one before (what its
    // encoder adds); the pictures on either side of it move by at least a grey level and ten
    // times as much. A longer run of still pictures is a pause of the picture, not a repeat.
    constexpr double still = 0.5, moving = 1.0;
    constexpr qsizetype longestRepeat = 2;
    QList<bool> repeated(changes.size(), false);
    for (qsizetype i = 1; i < changes.size();) {
        if (changes[i] >= still) {
            ++i;
            continue;
        }
        qsizetype end = i;
        double largest = 0;
        while (end < changes.size() && changes[end] < still)
            largest = std::max(largest, changes[end++]);
        const auto moves = [&](qsizetype k) {
            return k >= 1 && k < changes.size() && changes[k] >= std::max(moving, 10 * largest);
        };
        if (end - i <= longestRepeat && moves(i - 1) && moves(end))
            std::fill(repeated.begin() + i, repeated.begin() + end, true);
        i = end;
    }
    return repeated;
}

RepeatCount CountRepeats(const QList<double>& changes)
{
    RepeatCount counted;
    counted.frames = int(std::max<qsizetype>(0, changes.size() - 1));
    counted.repeats = int(RepeatedPictures(changes).count(true));
    return counted;
}

int SourceHolds(const QList<double>& pictureTimes, const QList<double>& newPictureTimes)
{
    const qsizetype n = pictureTimes.size();
    if (n < 2) return 0;
    QList<double> steps;
    for (qsizetype k = 1; k < n; ++k)
        steps << pictureTimes[k] - pictureTimes[k - 1];
    std::sort(steps.begin(), steps.end());
    const double step = steps[steps.size() / 2];
    constexpr int offsets = 16;
    int fewest = int(n - 1);
    for (int o = 0; o < offsets; ++o) {
        const double shift = step * o / offsets;
        int holds = 0;
        for (qsizetype k = 1; k < n; ++k) {
            // A new picture of the source in (previous picture, this picture].
            const auto after = std::upper_bound(newPictureTimes.begin(), newPictureTimes.end(),
                                                pictureTimes[k - 1] + shift);
            if (after == newPictureTimes.end() || *after > pictureTimes[k] + shift) ++holds;
        }
        fewest = std::min(fewest, holds);
    }
    return fewest;
}

int RateRepeats(int frames, double sourceRate, double outputRate)
{
    if (sourceRate <= 0 || outputRate <= sourceRate * 1.001) return 0;
    return int(std::lround(frames * (1.0 - sourceRate / outputRate)));
}

bool RepeatsExplained(int repeats, int frames, int explained)
{
    return repeats <= explained + 2 + frames / 20;
}

double TailFacts::videoEnd(double frameRate) const
{
    if (pictureTimes.isEmpty()) return -1;
    const qsizetype n = pictureTimes.size();
    const double step = n >= 2          ? pictureTimes[n - 1] - pictureTimes[n - 2]
                        : frameRate > 0 ? 1.0 / frameRate
                                        : 0.0;
    return pictureTimes.last() + std::max(0.0, step);
}

TailFacts ParseTailLog(const QByteArray& log)
{
    TailFacts tail;
    for (const QByteArray& line : log.split('\n')) {
        if (line.startsWith("[Parsed_metadata_")) {
            if (line.contains("] frame:")) {
                if (const auto at = LogValue(line, "pts_time:")) {
                    tail.pictureTimes << *at;
                    tail.changes << 0.0;
                }
            } else if (const auto change = LogValue(line, "lavfi.signalstats.YDIF=")) {
                if (!tail.changes.isEmpty()) tail.changes.last() = *change;
            }
        } else if (line.startsWith("[Parsed_ashowinfo_")) {
            const auto at = LogValue(line, "pts_time:");
            const auto samples = LogValue(line, "nb_samples:");
            const auto rate = LogValue(line, " rate:");
            if (at && samples && rate && *rate > 0)
                tail.audioEnd = std::max(tail.audioEnd, *at + *samples / *rate);
        }
    }
    return tail;
}

MediaFacts FactsOf(const SourceFacts& probed)
{
    MediaFacts f;
    if (!probed.valid) return f;
    f.format = probed.formatName;
    f.colour.read = true;
    f.colour.brand = probed.brand;
    f.duration = probed.duration;
    f.start = probed.startTime;
    if (const ProbeStream* video = probed.video()) {
        f.hasVideo = true;
        f.videoCodec = video->codec;
        f.width = video->width;
        f.height = video->height;
        const QStringList sar = video->sampleAspect.split(QLatin1Char(':'));
        const double sample =
            sar.size() == 2 && sar[1].toDouble() > 0 ? sar[0].toDouble() / sar[1].toDouble() : 0;
        f.sampleAspect = sample > 0 ? sample : 1.0;
        f.frameRate = rates::ParseRate(video->baseRate.toStdString()).value();
        f.rotation = video->rotation;
        f.videoDuration = video->duration;
        f.videoStart = video->startTime;
        f.colour.primaries = video->colour.primaries;
        f.colour.transfer = video->colour.trc;
        f.colour.matrix = video->colour.matrix;
        f.colour.range = video->colour.range;
    }
    for (const ProbeStream& stream : probed.streams)
        if (stream.type == QLatin1String("audio")) {
            f.hasAudio = true;
            f.audioCodec = stream.codec;
            f.audioDuration = stream.duration;
            f.audioStart = stream.startTime;
            break;
        }
    f.readable = !f.format.isEmpty() && (f.hasVideo || f.hasAudio);
    return f;
}

QString ContainerOfExtension(const QString& extension)
{
    const QString e = extension.toLower();
    if (e == QLatin1String("mp4") || e == QLatin1String("m4v") || e == QLatin1String("mov") ||
        e == QLatin1String("3gp") || e == QLatin1String("3g2") || e == QLatin1String("psp"))
        return QStringLiteral("mp4");
    if (e == QLatin1String("mkv") || e == QLatin1String("webm")) return QStringLiteral("matroska");
    if (e == QLatin1String("avi") || e == QLatin1String("divx")) return QStringLiteral("avi");
    if (e == QLatin1String("mpg") || e == QLatin1String("mpeg") || e == QLatin1String("vob"))
        return QStringLiteral("mpeg");
    if (e == QLatin1String("wmv") || e == QLatin1String("asf")) return QStringLiteral("asf");
    if (e == QLatin1String("flv")) return QStringLiteral("flv");
    if (e == QLatin1String("ts") || e == QLatin1String("m2ts")) return QStringLiteral("mpegts");
    return QString();
}

OutputExpectations ExpectationsFromCommand(const QString& commandLine, const DeviceRow& device)
{
    OutputExpectations e;
    const QStringList args = SplitCommandLine(commandLine);
    const bool ffmpeg =
        !args.isEmpty() &&
        QFileInfo(args.first()).fileName().contains(QLatin1String("ffmpeg"), Qt::CaseInsensitive);
    QString output, lavfFormat, of, ovc, oac, lavc;
    bool seenInput = false; // an "-f" after the input names the output's format
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const QString next = i + 1 < args.size() ? args[i + 1] : QString();
        if (ffmpeg) {
            if (a == QLatin1String("-i")) seenInput = true;
            if (a == QLatin1String("-vcodec") || a == QLatin1String("-c:v"))
                e.videoCodec = CodecOfEncoder(next);
            else if (a == QLatin1String("-acodec") || a == QLatin1String("-c:a"))
                e.audioCodec = CodecOfEncoder(next);
            else if (a == QLatin1String("-an"))
                e.audioKept = false;
            else if (a == QLatin1String("-f") && seenInput)
                e.container = ContainerOfFormat(next);
            else if (a == QLatin1String("-ss"))
                e.start = ClockValue(next).value_or(0);
            else if (a == QLatin1String("-t"))
                e.length = ClockValue(next);
            else if (a == QLatin1String("-vf") && next.contains(QLatin1String("transpose")))
                e.turnsPicture = true;
            if (!a.startsWith(QLatin1Char('-')) && i == args.size() - 1) output = a;
            continue;
        }
        if (a == QLatin1String("-o")) output = next;
        if (a == QLatin1String("-ovc")) ovc = next.toLower();
        if (a == QLatin1String("-oac")) oac = next.toLower();
        if (a == QLatin1String("-of")) of = next.toLower();
        if (a == QLatin1String("-lavcopts")) lavc = next;
        if (a == QLatin1String("-lavfopts")) {
            const QString f = SubOption(next, QStringLiteral("format"));
            if (!f.isEmpty()) lavfFormat = f.section(QLatin1Char(','), 0, 0).toLower();
        }
        if (a == QLatin1String("-nosound")) e.audioKept = false;
        if (a == QLatin1String("-ss")) e.start = ClockValue(next).value_or(0);
        if (a == QLatin1String("-endpos")) e.length = ClockValue(next);
        if (a == QLatin1String("-chapter")) e.scenes = true;
        if (a == QLatin1String("-speed")) {
            bool ok = false;
            const double s = next.toDouble(&ok);
            if (ok && s > 0) e.speed = s;
        }
        if (a == QLatin1String("-vf")) {
            for (const QString& filter : next.split(QLatin1Char(','))) {
                if (filter.startsWith(QLatin1String("expand=")) ||
                    filter.startsWith(QLatin1String("dsize=")))
                    e.keepsAspect = false;
                if (filter.startsWith(QLatin1String("rotate="))) e.turnsPicture = true;
            }
        }
    }
    if (!ffmpeg) {
        if (ovc == QLatin1String("x264")) e.videoCodec = QStringLiteral("h264");
        if (ovc == QLatin1String("xvid")) e.videoCodec = QStringLiteral("mpeg4");
        if (ovc == QLatin1String("lavc")) {
            const QString v = SubOption(lavc, QStringLiteral("vcodec"));
            e.videoCodec = v.isEmpty() ? QStringLiteral("mpeg4") : CodecOfEncoder(v);
        }
        if (oac == QLatin1String("lavc")) {
            const QString a = SubOption(lavc, QStringLiteral("acodec"));
            e.audioCodec = a.isEmpty() ? QStringLiteral("mp2") : CodecOfEncoder(a);
        } else if (oac == QLatin1String("pcm")) {
            e.audioCodec.clear(); // any PCM form
        } else if (!oac.isEmpty()) {
            e.audioCodec = CodecOfEncoder(oac);
        }
        if (oac.isEmpty()) e.audioKept = false;
        if (!lavfFormat.isEmpty() && (of == QLatin1String("lavf") || of.isEmpty()))
            e.container = ContainerOfFormat(
                lavfFormat == QLatin1String("mkv") ? QStringLiteral("matroska") : lavfFormat);
        else if (of == QLatin1String("mpeg"))
            e.container = QStringLiteral("mpeg");
        else if (of.isEmpty() || of == QLatin1String("avi"))
            e.container = QStringLiteral("avi");
    } else if (e.container.isEmpty() && !output.isEmpty()) {
        e.container = ContainerOfExtension(QFileInfo(output).suffix());
    }
    if (e.container == QLatin1String("ipod") || e.container == QLatin1String("psp") ||
        e.container == QLatin1String("3gp") || e.container == QLatin1String("3g2") ||
        e.container == QLatin1String("mov"))
        e.container = QStringLiteral("mp4");

    const QString box = device[DeviceRow::Resolution].toLower();
    const qsizetype x = box.indexOf(QLatin1Char('x'));
    if (x > 0) {
        e.boxWidth = box.left(x).trimmed().toInt();
        e.boxHeight = box.mid(x + 1).trimmed().toInt();
    }
    e.maxFrameRate = device[DeviceRow::FrameRate].trimmed().toDouble();
    return e;
}

QList<CheckFact> CompareFacts(const MediaFacts& source, const MediaFacts& output,
                              const OutputExpectations& e, const MotionFacts& motion,
                              double sourceLength, double sourceAspect)
{
    QList<CheckFact> facts;
    const auto add = [&facts](const char* name, bool ok, const QString& text) {
        facts.append({QLatin1String(name), ok, text});
    };
    if (!output.readable) {
        add("container", false, QStringLiteral("the output cannot be read"));
        return facts;
    }

    const QString container = ContainerOfFormat(output.format);
    if (!e.container.isEmpty())
        add("container", container == e.container,
            container == e.container ? QStringLiteral("container is ") + container
                                     : QStringLiteral("container is ") + container +
                                           QStringLiteral(", the format asks ") + e.container);

    if (!output.hasVideo) {
        add("video codec", false, QStringLiteral("the output has no picture"));
        return facts;
    }
    if (!e.videoCodec.isEmpty())
        add("video codec", output.videoCodec == e.videoCodec,
            output.videoCodec == e.videoCodec
                ? QStringLiteral("video codec is ") + output.videoCodec
                : QStringLiteral("video codec is ") + output.videoCodec +
                      QStringLiteral(", the format asks ") + e.videoCodec);

    const bool sourceKnown = source.readable && source.hasVideo;
    const bool audioExpected = e.audioKept && (source.readable ? source.hasAudio : true);
    if (audioExpected) {
        add("audio", output.hasAudio,
            output.hasAudio ? QStringLiteral("audio is present")
                            : QStringLiteral("audio is missing, the source has audio"));
        if (output.hasAudio && !e.audioCodec.isEmpty())
            add("audio codec", output.audioCodec == e.audioCodec,
                output.audioCodec == e.audioCodec
                    ? QStringLiteral("audio codec is ") + output.audioCodec
                    : QStringLiteral("audio codec is ") + output.audioCodec +
                          QStringLiteral(", the format asks ") + e.audioCodec);
    }

    // The frame fits the device's box, either way round (a device turns with its picture).
    const int w = output.rotation % 180 ? output.height : output.width;
    const int h = output.rotation % 180 ? output.width : output.height;
    const QString size = QString::number(w) + QLatin1Char('x') + QString::number(h);
    if (e.boxWidth > 0 && e.boxHeight > 0) {
        const bool fits =
            (w <= e.boxWidth && h <= e.boxHeight) || (w <= e.boxHeight && h <= e.boxWidth);
        add("frame size", fits,
            fits ? QStringLiteral("frame is ") + size
                 : QStringLiteral("frame is ") + size + QStringLiteral(", the device takes ") +
                       QString::number(e.boxWidth) + QLatin1Char('x') +
                       QString::number(e.boxHeight));
    }

    // The picture keeps the source's shape (after the crop).
    double wanted = 0;
    if (sourceKnown) {
        MediaFacts cropped = source;
        // The crop is of the upright picture; a turned source is stored on its side.
        const bool turned = source.rotation == 90 || source.rotation == 270;
        cropped.width -= turned ? e.cropTop + e.cropBottom : e.cropLeft + e.cropRight;
        cropped.height -= turned ? e.cropLeft + e.cropRight : e.cropTop + e.cropBottom;
        wanted = cropped.displayAspect();
    } else if (sourceAspect > 0) {
        wanted = sourceAspect;
    }
    const double shown = output.displayAspect();
    if (e.keepsAspect && !e.turnsPicture && wanted > 0 && shown > 0) {
        // The scale rules round each side of the frame to a multiple of 16, which moves a small
        // frame's shape by up to 8 pixels a side (a 156x116 crop shown at 160x112 is 6 % off):
        // that much is the rounding, not a squeezed picture.
        const double rounding = w > 0 && h > 0 ? std::min(0.08, 8.0 / w + 8.0 / h) : 0.0;
        const bool same = std::fabs(shown / wanted - 1.0) <= 0.02 + rounding;
        add("aspect", same,
            QStringLiteral("display aspect is ") + QString::number(shown, 'f', 3) +
                (same ? QString()
                      : QStringLiteral(", the source's is ") + QString::number(wanted, 'f', 3)));
    }

    if (e.maxFrameRate > 0 && output.frameRate > 0) {
        // 30000/1001 passes a device of 29.97; a hundredth is the rounding of the catalogue.
        double limit = e.maxFrameRate * 1.001 + 0.01;
        // The rate of a picture of a frame or a few is the duration of a frame, which the
        // container may keep in whole milliseconds (33 ms reads as 30.30 frames a second).
        const double pictureLength =
            output.videoDuration >= 0 ? output.videoDuration : output.duration;
        if (pictureLength < kShortPictureSeconds && e.maxFrameRate < 500)
            limit = std::max(limit, 1.0 / (1.0 / e.maxFrameRate - 0.001));
        const bool within = output.frameRate <= limit;
        add("frame rate", within,
            QStringLiteral("frame rate is ") + RateText(output.frameRate) +
                (within ? QString()
                        : QStringLiteral(", above the device's ") + RateText(e.maxFrameRate)));
    }

    if (sourceKnown && !e.turnsPicture) {
        const bool upright = output.rotation == 0 && output.portrait() == source.portrait();
        add("rotation", upright,
            upright                ? QStringLiteral("picture is upright")
            : output.rotation != 0 ? QStringLiteral("picture is stored turned by ") +
                                         QString::number(output.rotation) +
                                         QStringLiteral(" degrees, players may show it on its side")
                                   : QStringLiteral("picture is ") +
                                         (output.portrait() ? QStringLiteral("portrait")
                                                            : QStringLiteral("landscape")) +
                                         QStringLiteral(", the source is shown ") +
                                         (source.portrait() ? QStringLiteral("portrait")
                                                            : QStringLiteral("landscape")));
    }

    // Lengths: what the job asked for, against what each stream holds.
    double full = source.readable ? source.duration : sourceLength;
    if (source.readable && source.hasVideo && source.videoDuration > 0 && full <= 0)
        full = source.videoDuration;
    double asked = -1;
    if (e.length && *e.length > 0)
        asked = full > 0 ? std::min(*e.length, std::max(0.0, full - e.start)) : *e.length;
    else if (full > 0)
        asked = std::max(0.0, full - e.start);
    if (asked > 0 && !e.scenes) {
        asked /= e.speed;
        const QString what = e.length || e.start > 0 ? QStringLiteral("the job asks ")
                                                     : QStringLiteral("the source is ");
        // A stream the source holds for less time than the whole file is measured against
        // itself ("the source's audio is 3.0 s").
        const auto length = [&](const char* name, const char* label, double value,
                                double sourceStream) {
            if (value < 0) return;
            double expect = asked;
            QString against = what;
            const double own = (sourceStream - e.start) / e.speed;
            if (source.readable && sourceStream > 0 && own < asked - 0.5) {
                expect = std::max(0.0, own);
                against =
                    QStringLiteral("the source's ") + QLatin1String(label) + QStringLiteral(" is ");
            }
            const bool ok = std::fabs(value - expect) <= 0.5;
            add(name, ok,
                QLatin1String(label) + QStringLiteral(" is ") + Seconds(value) +
                    (ok ? QString() : QStringLiteral(", ") + against + Seconds(expect)));
        };
        length("video length", "video",
               output.videoDuration >= 0 ? output.videoDuration : output.duration,
               source.videoDuration);
        if (audioExpected && output.hasAudio)
            length("audio length", "audio",
                   output.audioDuration >= 0 ? output.audioDuration : output.duration,
                   source.audioDuration);
    }

    if (motion.measured) {
        const bool frozen = motion.outputStill && motion.sourceMoves;
        add("picture", !frozen,
            frozen ? QStringLiteral("picture is frozen, the source's moves")
                   : QStringLiteral("picture moves as the source's does"));
    }

    // Repeated pictures: as many as the frame rate change explains, or the source's own
    // pictures in the same time when it was sampled; none can be told of a disc.
    const double sourceRate = sourceKnown ? source.frameRate * e.speed : 0;
    const bool sampled = motion.sourceHolds >= 0;
    if (motion.frames > 0 && (sampled || sourceRate > 0)) {
        const double outputRate = output.frameRate > 0
                                      ? output.frameRate
                                      : (motion.seconds > 0 ? motion.frames / motion.seconds : 0);
        const int explained =
            sampled ? motion.sourceHolds : RateRepeats(motion.frames, sourceRate, outputRate);
        const bool ok = RepeatsExplained(motion.repeats, motion.frames, explained);
        const QString counted = QString::number(motion.repeats) + QStringLiteral(" of ") +
                                QString::number(motion.frames);
        QString text;
        if (ok) {
            text = counted + QStringLiteral(" frames repeat the one before");
        } else {
            text = ShareText(motion.repeats, motion.frames) +
                   QStringLiteral(" of the frames repeat the one before (") + counted +
                   QStringLiteral(" in the last ") + Seconds(motion.seconds) +
                   QStringLiteral("); ");
            if (sampled)
                text += QStringLiteral("the source and the frame rate change explain ") +
                        (explained > 0 ? QString::number(explained) : QStringLiteral("none"));
            else
                text += QStringLiteral("the frame rate change explains ") +
                        (explained > 0
                             ? QStringLiteral("1 in ") +
                                   QString::number(std::lround(motion.frames / double(explained)))
                             : QStringLiteral("none"));
        }
        add("repeats", ok, text);
    }
    return facts;
}

QString CheckReport::failures() const
{
    QStringList wrong;
    for (const CheckFact& f : facts)
        if (!f.ok) wrong << f.text;
    return wrong.join(QStringLiteral("; "));
}

double LargestChange(const QList<QByteArray>& frames)
{
    double largest = 0;
    for (qsizetype i = 1; i < frames.size(); ++i) {
        const QByteArray& a = frames.first();
        const QByteArray& b = frames[i];
        const qsizetype n = std::min(a.size(), b.size());
        if (n == 0) continue;
        double sum = 0;
        for (qsizetype k = 0; k < n; ++k)
            sum += std::abs(int(quint8(a[k])) - int(quint8(b[k])));
        largest = std::max(largest, sum / double(n));
    }
    return largest;
}

bool ColourTags::hdr() const
{
    return transfer == QLatin1String("smpte2084") || transfer == QLatin1String("arib-std-b67");
}

QString ColourContainer(const QString& format, const QString& brand)
{
    const QString container = ContainerOfFormat(format);
    if (container != QLatin1String("mp4")) return container;
    const QString b = brand.trimmed().toLower();
    if (b == QLatin1String("qt")) return QStringLiteral("mov");
    if (b == QLatin1String("m4v")) return QStringLiteral("m4v");
    if (b.startsWith(QLatin1String("3g"))) return QStringLiteral("3gp");
    if (b == QLatin1String("msnv")) return QStringLiteral("psp");
    return container;
}

ColourTagRule ColourTagRuleOf(const QString& container, const QString& videoCodec)
{
    ColourTagRule rule;
    for (const QString& line : QString::fromUtf8(ColourTagData).split(QLatin1Char('\n'))) {
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        const QStringList f = line.split(QLatin1Char('\t'));
        if (f.size() != 4) continue;
        const bool applies = (f[0] == QLatin1String("container") && f[1] == container) ||
                             (f[0] == QLatin1String("codec") && f[1] == videoCodec);
        if (!applies) continue;
        for (const QString& tag : f[2].split(QLatin1Char(' '), Qt::SkipEmptyParts))
            if (tag != QLatin1String("-") && !rule.required.contains(tag)) rule.required << tag;
        for (const QString& own : f[3].split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const qsizetype eq = own.indexOf(QLatin1Char('='));
            if (eq > 0) rule.own.append({own.left(eq), own.mid(eq + 1)});
        }
    }
    return rule;
}

QString ToneReferenceFilter(const ColourTags& source)
{
    colour::PictureColour c;
    c.transfer = source.transfer.toStdString();
    c.primaries = source.primaries.toStdString();
    c.matrix = source.matrix.toStdString();
    c.range = source.range.toStdString();
    return QString::fromStdString(colour::ToSdrFilters(c));
}

ToneFacts ParseToneLog(const QByteArray& log)
{
    ToneFacts tone;
    for (const QByteArray& line : log.split('\n')) {
        if (!line.startsWith("[metadata@")) continue;
        const QByteArray name = line.mid(10, line.indexOf(' ') - 10);
        PictureMeans* means = name == "output"      ? &tone.output
                              : name == "reference" ? &tone.reference
                              : name == "untreated" ? &tone.untreated
                                                    : nullptr;
        if (!means) continue;
        // The first picture counts; FFmpeg may measure one more before it stops.
        if (const auto y = LogValue(line, "lavfi.signalstats.YAVG="); y && means->luma < 0)
            means->luma = *y;
        if (const auto s = LogValue(line, "lavfi.signalstats.SATAVG="); s && means->saturation < 0)
            means->saturation = *s;
    }
    return tone;
}

QList<CheckFact> CompareColour(const QString& container, const QString& videoCodec,
                               const ColourTags& output, const ToneFacts& tone)
{
    QList<CheckFact> facts;
    if (output.read) {
        const ColourTagRule rule = ColourTagRuleOf(container, videoCodec);
        struct Tag {
            const char* name;
            const QString& value;
            const char* standard;
        };
        const Tag tags[] = {{"primaries", output.primaries, "bt709"},
                            {"transfer", output.transfer, "bt709"},
                            {"matrix", output.matrix, "bt709"},
                            {"range", output.range, "tv"}};
        QStringList present, missing, wrong;
        for (const Tag& t : tags) {
            const QString name = QLatin1String(t.name);
            if (t.value.isEmpty()) {
                if (rule.required.contains(name)) missing << name;
                continue;
            }
            present << name + QLatin1Char(' ') + t.value;
            if (t.value != QLatin1String(t.standard) && !rule.own.contains({name, t.value}))
                wrong << present.last();
        }
        if (!present.isEmpty() || !rule.required.isEmpty()) {
            const bool ok = missing.isEmpty() && wrong.isEmpty();
            QString text;
            if (ok) {
                text = QStringLiteral("colour is tagged ") + present.join(QStringLiteral(", "));
            } else {
                text = wrong.isEmpty()
                           ? QStringLiteral("colour is not tagged")
                           : QStringLiteral("colour is tagged ") + wrong.join(QStringLiteral(", "));
                if (!missing.isEmpty())
                    text += QStringLiteral(" (") + missing.join(QStringLiteral(", ")) +
                            QStringLiteral(" missing)");
                text += QStringLiteral(", the device shows BT.709 standard range");
            }
            facts.append({QStringLiteral("colour tags"), ok, text});
        }
    }

    if (tone.measured()) {
        const auto means = [](const PictureMeans& m) {
            return QString::number(m.luma, 'f', 0) + QStringLiteral(", ") +
                   QString::number(m.saturation, 'f', 0);
        };
        // How far apart two pictures are, in tolerances: 1 or less is alike.
        const auto apart = [](const PictureMeans& a, const PictureMeans& b) {
            return std::max(std::fabs(a.luma - b.luma) / kToneLumaTolerance,
                            std::fabs(a.saturation - b.saturation) / kToneSaturationTolerance);
        };
        const double fromReference = apart(tone.output, tone.reference);
        const bool ok = fromReference <= 1.0;
        const QString measured =
            QStringLiteral("mean luma ") + QString::number(tone.output.luma, 'f', 0) +
            QStringLiteral(", saturation ") + QString::number(tone.output.saturation, 'f', 0);
        QString text;
        if (ok)
            text = QStringLiteral("colours are tone-mapped from HDR (") + measured +
                   QStringLiteral("; the source tone-mapped ") + means(tone.reference) +
                   QLatin1Char(')');
        else if (apart(tone.output, tone.untreated) < fromReference)
            text = QStringLiteral("colours were not converted from HDR: ") + measured +
                   QStringLiteral(", the source's untreated ") + means(tone.untreated) +
                   QStringLiteral(", tone-mapped ") + means(tone.reference);
        else
            text = QStringLiteral("colours differ from the source tone-mapped: ") + measured +
                   QStringLiteral(", the source tone-mapped ") + means(tone.reference);
        facts.append({QStringLiteral("colours"), ok, text});
    }
    return facts;
}

MediaFacts OutputChecker::sourceFacts(const SourceFacts& probed, const QString& path) const
{
    MediaFacts facts = FactsOf(probed);
    if (!facts.readable || (facts.audioDuration >= 0 && facts.videoDuration >= 0)) return facts;

    // Some containers (AVI with MP3, MPEG-PS) give no stream lengths: the last packets tell.
    const PacketEnds ends = PacketEndsOf(m_tools, path, std::max(0.0, facts.duration - 3.0));
    if (facts.videoDuration < 0 && ends.video > 0) facts.videoDuration = ends.video;
    if (facts.audioDuration < 0 && ends.audio > 0) facts.audioDuration = ends.audio;
    return facts;
}

MediaFacts OutputChecker::withDecodedLengths(MediaFacts facts, TailFacts& tail,
                                             const QString& path) const
{
    if (!facts.readable) return facts;
    const double fileEnd = facts.start + facts.duration;
    const double decodedFrom =
        !tail.pictureTimes.isEmpty() ? tail.pictureTimes.first() : fileEnd - kTailSeconds;
    bool noVideo = facts.hasVideo && tail.pictureTimes.isEmpty();
    const bool noAudio = facts.hasAudio && tail.audioEnd < 0;
    if (noVideo || noAudio) {
        // Nothing of a stream decoded in the last seconds. Its packets tell how far its data
        // reaches: a stream that ends earlier (sound shorter than the picture) is as long as
        // its packets; one whose data reaches into those seconds without decoding there, or
        // whose data is missing (the index of a file cut short), ends where they begin.
        // Packets near the promised end are read first, the whole file when none are there.
        const auto promisedEnd = [&](double duration, double start) {
            return duration >= 0 ? start + duration : fileEnd;
        };
        double from = decodedFrom;
        if (noVideo) from = std::min(from, promisedEnd(facts.videoDuration, facts.videoStart) - 3);
        if (noAudio) from = std::min(from, promisedEnd(facts.audioDuration, facts.audioStart) - 3);
        PacketEnds ends = PacketEndsOf(m_tools, path, std::max(0.0, from));
        if ((noVideo && ends.video < 0) || (noAudio && ends.audio < 0))
            ends = PacketEndsOf(m_tools, path, -1);
        if (noVideo && ends.video > decodedFrom) {
            const TailFacts shown =
                ParseTailLog(Capture(m_tools.ffmpeg, ShownTailArguments(path), Capture::Keep::Log)
                                 .finish(m_tools.timeoutMs));
            // Their times count; how they change from each other does not.
            if (!shown.pictureTimes.isEmpty()) {
                tail.pictureTimes = shown.pictureTimes;
                noVideo = false;
            }
        }
        const auto fromPackets = [&](double& duration, double start, double end) {
            duration = end < 0 ? 0.0 : std::max(0.0, std::min(end, decodedFrom) - start);
        };
        if (noVideo) fromPackets(facts.videoDuration, facts.videoStart, ends.video);
        if (noAudio) fromPackets(facts.audioDuration, facts.audioStart, ends.audio);
    }
    // A stream is as long as what decodes of it, and no longer than its container says.
    const auto decodedTo = [](double& duration, double start, double end) {
        const double length = std::max(0.0, end - start);
        if (duration < 0 || length < duration) duration = length;
    };
    if (facts.hasVideo && !tail.pictureTimes.isEmpty())
        decodedTo(facts.videoDuration, facts.videoStart, tail.videoEnd(facts.frameRate));
    if (facts.hasAudio && tail.audioEnd >= 0)
        decodedTo(facts.audioDuration, facts.audioStart, tail.audioEnd);
    return facts;
}

int OutputChecker::sourceHolds(const MediaFacts& source, const QString& sourcePath,
                               const MediaFacts& output, const TailFacts& tail,
                               const OutputExpectations& expected) const
{
    if (!source.readable || !source.hasVideo || tail.pictureTimes.size() < 2 ||
        !QFileInfo(sourcePath).isFile())
        return -1;
    // The output's pictures in the source's time: both start with their first picture, the
    // output at the job's start in the source, its time run faster by the time saver.
    QList<double> pictures;
    for (const double at : tail.pictureTimes)
        pictures << source.videoStart + expected.start + (at - output.videoStart) * expected.speed;
    // The source's pictures of that time and half a second either side, in its own time.
    const double from = pictures.first() - 0.5;
    const double length = pictures.last() - pictures.first() + 1.0;
    const TailFacts window = ParseTailLog(
        Capture(m_tools.ffmpeg, WindowArguments(sourcePath, from - source.start, length),
                Capture::Keep::Log)
            .finish(m_tools.timeoutMs));
    if (window.pictureTimes.size() < 2) return -1;
    const QList<bool> repeated = RepeatedPictures(window.changes);
    QList<double> newPictures;
    for (qsizetype i = 0; i < window.pictureTimes.size(); ++i)
        if (!repeated[i]) newPictures << window.pictureTimes[i];
    std::sort(newPictures.begin(), newPictures.end());
    return SourceHolds(pictures, newPictures);
}

namespace {

// The means of a picture, logged under `name`.
QString MeasureFilter(const QString& name)
{
    return QStringLiteral("signalstats,metadata@") + name + QStringLiteral("=print");
}

QStringList MeasureStart(const QString& path, double at, bool keyFrame)
{
    QStringList args =
        LoggedDecodeStart() + QStringList{QStringLiteral("-threads"), QStringLiteral("2")};
    // A key frame is decoded alone, where a seek between key frames decodes from the one
    // before.
    if (keyFrame) args << QStringLiteral("-noaccurate_seek");
    args << QStringLiteral("-ss") << QString::number(std::max(0.0, at), 'f', 3)
         << QStringLiteral("-i") << QStringLiteral("file:") + path;
    return args;
}

// The source's picture at `at` (seconds after the file's start), upright, its crop cut off,
// its centre (half its width and height, clear of black bars) made small and measured
// tone-mapped (the reference) and untreated.
QStringList ToneSourceArguments(const QString& path, double at, bool keyFrame,
                                const ColourTags& colour, const OutputExpectations& e)
{
    const int left = std::max(0, e.cropLeft), right = std::max(0, e.cropRight);
    const int top = std::max(0, e.cropTop), bottom = std::max(0, e.cropBottom);
    QString crop;
    if (left + right + top + bottom > 0)
        crop = QStringLiteral("crop=iw-%1:ih-%2:%3:%4,")
                   .arg(left + right)
                   .arg(top + bottom)
                   .arg(left)
                   .arg(top);
    return MeasureStart(path, at, keyFrame) +
           QStringList{QStringLiteral("-filter_complex"),
                       QStringLiteral("[0:V:0]") + crop +
                           QStringLiteral("crop=iw/2:ih/2,scale=480:270:flags=area,split[r][u];"
                                          "[r]") +
                           ToneReferenceFilter(colour) + QLatin1Char(',') +
                           MeasureFilter(QStringLiteral("reference")) +
                           QStringLiteral("[reference];[u]format=yuv420p,") +
                           MeasureFilter(QStringLiteral("untreated")) +
                           QStringLiteral("[untreated]"),
                       QStringLiteral("-map"),
                       QStringLiteral("[reference]"),
                       QStringLiteral("-map"),
                       QStringLiteral("[untreated]"),
                       QStringLiteral("-frames:v"),
                       QStringLiteral("1"),
                       QStringLiteral("-f"),
                       QStringLiteral("null"),
                       QStringLiteral("-")};
}

// The output's picture at `at` (seconds after the file's start), its centre measured.
QStringList ToneOutputArguments(const QString& path, double at)
{
    return MeasureStart(path, at, false) +
           QStringList{QStringLiteral("-map"),
                       QStringLiteral("0:V:0"),
                       QStringLiteral("-an"),
                       QStringLiteral("-sn"),
                       QStringLiteral("-dn"),
                       QStringLiteral("-vf"),
                       QStringLiteral("crop=iw/2:ih/2,format=yuv420p,") +
                           MeasureFilter(QStringLiteral("output")),
                       QStringLiteral("-frames:v"),
                       QStringLiteral("1"),
                       QStringLiteral("-f"),
                       QStringLiteral("null"),
                       QStringLiteral("-")};
}

// The first picture packet of a file from `at` (its own time) on, where a seek lands: its
// time when it is a key frame.
std::optional<double> KeyFrameFrom(const CheckTools& tools, const QString& path, double at)
{
    const QByteArray packets =
        Capture(tools.ffprobe,
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                 QStringLiteral("V:0"), QStringLiteral("-read_intervals"),
                 QString::number(at, 'f', 3) + QStringLiteral("%+#1"),
                 QStringLiteral("-show_entries"), QStringLiteral("packet=pts_time,flags"),
                 QStringLiteral("-of"), QStringLiteral("csv=p=0"), QStringLiteral("file:") + path})
            .finish(tools.timeoutMs);
    const QList<QByteArray> fields = packets.split('\n').first().split(',');
    bool ok = false;
    const double time = fields.first().toDouble(&ok);
    if (!ok || fields.size() < 2 || !fields[1].startsWith('K')) return std::nullopt;
    return time;
}

} // namespace

ToneFacts OutputChecker::measureTone(const MediaFacts& source, const QString& sourcePath,
                                     const MediaFacts& output, const QString& outputPath,
                                     const OutputExpectations& e) const
{
    if (!source.colour.hdr() || !source.readable || !source.hasVideo || !output.readable ||
        !output.hasVideo)
        return {};
    const double length = output.videoDuration > 0 ? output.videoDuration : output.duration;
    // The output's picture times in the source's: both from their first picture, the output
    // from the job's start in the source, run faster by the time saver.
    const double from = source.videoStart + e.start;
    const double to = from + length * e.speed;
    double at = from + length / 2 * e.speed;
    // The source's key frame from the middle on, if the output holds it: decoded alone.
    const std::optional<double> key = KeyFrameFrom(m_tools, sourcePath, at);
    const bool keyFrame = key && *key >= from && *key < to - 0.1;
    if (keyFrame) at = *key;
    const double outputAt = output.videoStart + (at - from) / e.speed;
    // Just after the key frame's time, the seek lands on it and keeps it.
    Capture sourceMeasure(m_tools.ffmpeg,
                          ToneSourceArguments(sourcePath,
                                              at - source.start + (keyFrame ? 0.001 : 0), keyFrame,
                                              source.colour, e),
                          Capture::Keep::Log);
    Capture outputMeasure(m_tools.ffmpeg, ToneOutputArguments(outputPath, outputAt - output.start),
                          Capture::Keep::Log);
    return ParseToneLog(sourceMeasure.finish(m_tools.timeoutMs) +
                        outputMeasure.finish(m_tools.timeoutMs));
}

QList<QByteArray> OutputChecker::sampleFrames(const QString& path, double duration) const
{
    // Key frames are enough for a long file and cost little; a short one may hold one key
    // frame only, and is quick to read whole.
    QList<QByteArray> frames;
    if (duration > 20)
        frames = SampledFrames(
            Capture(m_tools.ffmpeg, SampleArguments(path, true)).finish(m_tools.timeoutMs));
    if (frames.size() < 3)
        frames = SampledFrames(
            Capture(m_tools.ffmpeg, SampleArguments(path, false)).finish(m_tools.timeoutMs));
    return frames;
}

std::optional<bool> HasPictureFrame(const CheckTools& tools, const QString& path, double start)
{
    if (!QFileInfo(path).isFile()) return std::nullopt;
    const QString interval =
        (start > 0 ? QString::number(start, 'f', 3) : QString()) + QStringLiteral("%+10");
    QProcess probe;
    probe.setStandardInputFile(QProcess::nullDevice());
    probe.setStandardErrorFile(QProcess::nullDevice());
    probe.start(tools.ffprobe,
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                 QStringLiteral("V:0"), QStringLiteral("-read_intervals"), interval,
                 QStringLiteral("-count_frames"), QStringLiteral("-show_entries"),
                 QStringLiteral("stream=nb_read_frames"), QStringLiteral("-of"),
                 QStringLiteral("csv=p=0"), QStringLiteral("file:") + path});
    // A short wait on a failed job only: the frames of ten seconds decode in well under that.
    if (!probe.waitForFinished(tools.timeoutMs) || probe.exitStatus() != QProcess::NormalExit ||
        probe.exitCode() != 0) {
        probe.kill();
        probe.waitForFinished(1000);
        return std::nullopt;
    }
    // "2", or "2," with side data after it; "N/A" when no frame came out; nothing at all
    // without a picture stream.
    const QByteArray out = probe.readAllStandardOutput().trimmed();
    if (out.isEmpty() || out.startsWith("N/A")) return false;
    bool ok = false;
    const int frames = out.split(',').first().toInt(&ok);
    if (!ok) return std::nullopt;
    return frames > 0;
}

CheckReport OutputChecker::check(const QString& sourcePath, const QString& outputPath,
                                 const OutputExpectations& expected, double sourceLength,
                                 double sourceAspect) const
{
    return run(nullptr, sourcePath, outputPath, expected, sourceLength, sourceAspect);
}

CheckReport OutputChecker::check(const MediaFacts& source, const QString& sourcePath,
                                 const QString& outputPath, const OutputExpectations& expected,
                                 double sourceLength, double sourceAspect) const
{
    return run(&source, sourcePath, outputPath, expected, sourceLength, sourceAspect);
}

CheckReport OutputChecker::run(const MediaFacts* given, const QString& sourcePath,
                               const QString& outputPath, const OutputExpectations& expected,
                               double sourceLength, double sourceAspect) const
{
    CheckReport report;
    // Both files are probed, and the output's key frames and its last seconds decoded, side
    // by side.
    const bool sourceIsFile = !sourcePath.isEmpty() && QFileInfo(sourcePath).isFile();
    const bool probeSource = !given && sourceIsFile;
    const int seconds = std::max(1, m_tools.timeoutMs / 1000);
    SourceProbe outputProbe, sourceProbe;
    outputProbe.start(m_tools.ffprobe, outputPath, QString());
    if (probeSource) sourceProbe.start(m_tools.ffprobe, sourcePath, QString());
    Capture decode(m_tools.ffmpeg, KeyFramesAndTailArguments(outputPath), Capture::Keep::Both);
    const SourceFacts outputProbed = outputProbe.collect(seconds);
    const MediaFacts source = given         ? *given
                              : probeSource ? sourceFacts(sourceProbe.collect(seconds), sourcePath)
                                            : MediaFacts();
    // An HDR source's output is measured while the output decodes.
    const ToneFacts tone =
        measureTone(source, sourcePath, FactsOf(outputProbed), outputPath, expected);
    QList<QByteArray> outputFrames = SampledFrames(decode.finish(m_tools.timeoutMs));
    TailFacts tail = ParseTailLog(decode.log());
    const MediaFacts output = withDecodedLengths(FactsOf(outputProbed), tail, outputPath);

    MotionFacts motion;
    if (output.readable && output.hasVideo && (!source.readable || source.hasVideo)) {
        const double length = output.videoDuration > 0 ? output.videoDuration : output.duration;
        // A short file may hold a single key frame: it is read whole.
        const QList<QByteArray>& frames =
            outputFrames.size() >= 3 ? outputFrames : (outputFrames = sampleFrames(outputPath, 0));
        // A still picture changes by less than a grey level between frames, whatever the
        // encoder's noise; moving pictures change by many.
        if (frames.size() >= 2 && length >= kShortPictureSeconds) {
            motion.measured = true;
            motion.outputStill = LargestChange(frames) < 1.0;
            if (motion.outputStill && source.readable && sourceIsFile) {
                const double sourceDuration =
                    source.videoDuration > 0 ? source.videoDuration : source.duration;
                motion.sourceMoves = LargestChange(sampleFrames(sourcePath, sourceDuration)) >= 3.0;
            }
        }
        // The pictures of the last seconds: repeats beyond what the frame rate change explains
        // are compared with the source's pictures of the same time.
        const RepeatCount counted = CountRepeats(tail.changes);
        motion.frames = counted.frames;
        motion.repeats = counted.repeats;
        if (!tail.pictureTimes.isEmpty())
            motion.seconds = tail.videoEnd(output.frameRate) - tail.pictureTimes.first();
        const double sourceRate = source.readable ? source.frameRate * expected.speed : 0;
        if (counted.frames > 0 &&
            !RepeatsExplained(counted.repeats, counted.frames,
                              RateRepeats(counted.frames, sourceRate, output.frameRate)))
            motion.sourceHolds = sourceHolds(source, sourcePath, output, tail, expected);
    }
    report.facts = CompareFacts(source, output, expected, motion, sourceLength, sourceAspect);
    if (output.readable && output.hasVideo)
        report.facts += CompareColour(ColourContainer(output.format, output.colour.brand),
                                      output.videoCodec, output.colour, tone);
    for (const CheckFact& f : report.facts)
        report.ok = report.ok && f.ok;
    return report;
}

} // namespace kestrova
