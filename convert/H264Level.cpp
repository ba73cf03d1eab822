// The H.264 level of an output: the level table, the fitting level of a stream, and the
// finishing step that writes it into a composed command line.
#include "convert/H264Level.h"

#include "base/CommandLine.h"
#include "base/NumberText.h"
#include "convert/H264LevelData.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <optional>

namespace kestrova {

namespace {

QList<H264LevelLimits> ReadLevels()
{
    QList<H264LevelLimits> levels;
    const QStringList lines = QString::fromUtf8(H264LevelData).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        const QStringList f = line.trimmed().split(QLatin1Char('\t'));
        if (f.size() != 6) continue;
        H264LevelLimits level;
        level.name = f[0];
        level.idc = f[1].toInt();
        level.maxMbps = f[2].toLongLong();
        level.maxFs = f[3].toLongLong();
        level.maxDpbMbs = f[4].toLongLong();
        level.maxBr = f[5].toLongLong();
        levels << level;
    }
    return levels;
}

qint64 Macroblocks(qint64 pixels)
{
    return (pixels + 15) / 16;
}

// A number of a command line: "25", "29.97", or a fraction such as "30000/1001". 0 when it is
// none of these or not positive.
double ReadRate(const QString& text)
{
    const QLocale c = QLocale::c();
    bool ok = false;
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    double value = 0;
    if (slash >= 0) {
        bool denominatorOk = false;
        const double numerator = c.toDouble(text.left(slash), &ok);
        const double denominator = c.toDouble(text.mid(slash + 1), &denominatorOk);
        value = ok && denominatorOk && denominator > 0 ? numerator / denominator : 0;
    } else {
        value = c.toDouble(text.trimmed(), &ok);
        if (!ok) value = 0;
    }
    return std::isfinite(value) && value > 0 ? value : 0;
}

// An FFmpeg bit rate in kbit/s: "768k", "2M", or a plain number, which the FFmpeg launcher
// takes as kbit/s below 100000 (the format table's old spelling) and as bit/s above.
double ReadFfmpegKbps(QString text)
{
    text = text.trimmed();
    double factor = 1;
    if (text.endsWith(QLatin1Char('k'), Qt::CaseInsensitive)) {
        text.chop(1);
    } else if (text.endsWith(QLatin1Char('M'))) {
        text.chop(1);
        factor = 1000;
    } else {
        const double plain = ReadRate(text);
        return plain < 100000 ? plain : plain / 1000;
    }
    return ReadRate(text) * factor;
}

// The value after the last occurrence of `option` among the arguments, if any.
std::optional<QString> LastValue(const QStringList& args, const char* option, qsizetype from = 0)
{
    std::optional<QString> value;
    for (qsizetype i = from; i + 1 < args.size(); ++i)
        if (args[i] == QLatin1String(option)) value = args[i + 1];
    return value;
}

// The encoded picture size after a MEncoder filter chain ("crop=...,harddup,scale=...,"),
// filters applied from the left: crop, scale and expand change it.
void ApplyFilterChain(const QString& chain, qint64& w, qint64& h)
{
    for (const QString& filter : chain.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const qsizetype eq = filter.indexOf(QLatin1Char('='));
        const QString name = (eq < 0 ? filter : filter.left(eq)).trimmed();
        const QStringList a = eq < 0 ? QStringList() : filter.mid(eq + 1).split(QLatin1Char(':'));
        // Positional arguments, or "w=" and "h=".
        const auto arg = [&](int index, const char* key) -> qint64 {
            for (const QString& part : a)
                if (part.startsWith(QLatin1String(key) + QLatin1Char('=')))
                    return ParseInteger(part.mid(qsizetype(qstrlen(key)) + 1));
            const QString value = a.value(index);
            return value.contains(QLatin1Char('=')) ? 0 : ParseInteger(value);
        };
        const qint64 aw = arg(0, "w");
        const qint64 ah = arg(1, "h");
        if (name == QLatin1String("crop")) {
            if (aw > 0) w = std::min(aw, w > 0 ? w : aw);
            if (ah > 0) h = std::min(ah, h > 0 ? h : ah);
        } else if (name == QLatin1String("scale")) {
            // 0 and -1 keep a side; -2 and -3 follow the other side's change.
            const qint64 oldW = w, oldH = h;
            if (aw > 0) w = aw;
            if (ah > 0) h = ah;
            if (aw < -1 && ah > 0 && oldH > 0) w = (oldW * ah + oldH / 2) / oldH;
            if (ah < -1 && aw > 0 && oldW > 0) h = (oldH * aw + oldW / 2) / oldW;
        } else if (name == QLatin1String("expand")) {
            // Positive: the expanded size, never smaller; negative: added to the size.
            if (aw > 0) w = std::max(w, aw);
            if (aw < 0) w -= aw;
            if (ah > 0) h = std::max(h, ah);
            if (ah < 0) h -= ah;
        }
        // Turning the picture ("rotate") swaps its sides, which no level limit tells apart.
    }
}

// The frames a decoder keeps for an x264 encoding: the reference frames (3 unless set), and
// room for reordered B-frames (4 with a B-pyramid, which x264 uses from 2 B-frames on).
int DecodedFrames(int refs, int bframes, bool pyramid)
{
    int frames = std::max(refs, 1);
    if (bframes >= 2 && pyramid) frames = std::max(frames, 4);
    if (bframes >= 1) frames = std::max(frames, 2);
    return frames;
}

struct LevelUse {
    H264Stream stream;
    int templateIdc = 0;
    QString levelKey; // "level_idc=" or "-level "
};

// What an x264 encoding through MEncoder asks for.
std::optional<LevelUse> ReadMencoderCommand(const QStringList& args, const H264Source& source)
{
    const std::optional<QString> opts = LastValue(args, "-x264encopts");
    if (!opts || !opts->contains(QLatin1String("level_idc="))) return std::nullopt;
    LevelUse use;
    use.levelKey = QStringLiteral("level_idc=");
    double bitrate = 0, maxrate = 0;
    int refs = 3, bframes = 3;
    bool pyramid = true, baseline = false;
    for (const QString& option : opts->split(QLatin1Char(':'))) {
        const qsizetype eq = option.indexOf(QLatin1Char('='));
        const QString key = eq < 0 ? option : option.left(eq);
        const QString value = eq < 0 ? QString() : option.mid(eq + 1);
        if (key == QLatin1String("level_idc")) use.templateIdc = ParseH264Level(value);
        if (key == QLatin1String("bitrate")) bitrate = ReadRate(value);
        if (key == QLatin1String("vbv_maxrate")) maxrate = ReadRate(value);
        if (key == QLatin1String("frameref")) refs = ParseInteger(value);
        if (key == QLatin1String("bframes")) bframes = ParseInteger(value);
        if (key == QLatin1String("nob_pyramid") ||
            (key == QLatin1String("b_pyramid") &&
             (value == QLatin1String("none") || value == QLatin1String("0"))))
            pyramid = false;
        if (key == QLatin1String("profile")) {
            use.stream.highProfile = value == QLatin1String("high");
            baseline = value == QLatin1String("baseline");
        }
    }
    if (baseline) bframes = 0;
    use.stream.kbps = std::max(bitrate, maxrate);
    use.stream.referenceFrames = DecodedFrames(refs, bframes, pyramid);

    qint64 w = ParseInteger(source.width), h = ParseInteger(source.height);
    if (const std::optional<QString> chain = LastValue(args, "-vf"))
        if (!chain->startsWith(QLatin1Char('-'))) ApplyFilterChain(*chain, w, h);
    use.stream.width = w;
    use.stream.height = h;

    double rate = 0;
    if (const std::optional<QString> ofps = LastValue(args, "-ofps")) rate = ReadRate(*ofps);
    if (rate <= 0)
        if (const std::optional<QString> fps = LastValue(args, "-fps")) rate = ReadRate(*fps);
    if (rate <= 0) rate = ParseNumber(source.frameRate);
    use.stream.frameRate = rate;
    return use;
}

// What an H.264 encoding through FFmpeg asks for (options after the input).
std::optional<LevelUse> ReadFfmpegCommand(const QStringList& args, const H264Source& source)
{
    const qsizetype input = args.indexOf(QStringLiteral("-i"));
    if (input < 0) return std::nullopt;
    const qsizetype from = input + 2;
    const std::optional<QString> codec = LastValue(args, "-vcodec", from);
    const bool h264 =
        codec && (*codec == QLatin1String("h264") || *codec == QLatin1String("libx264"));
    const std::optional<QString> level = LastValue(args, "-level", from);
    if (!h264 || !level) return std::nullopt;
    LevelUse use;
    use.levelKey = QStringLiteral("-level ");
    use.templateIdc = ParseH264Level(*level);

    qint64 w = ParseInteger(source.width), h = ParseInteger(source.height);
    if (const std::optional<QString> size = LastValue(args, "-s", from)) {
        const qsizetype x = size->indexOf(QLatin1Char('x'));
        if (x > 0) {
            w = ParseInteger(size->left(x));
            h = ParseInteger(size->mid(x + 1));
        }
    }
    use.stream.width = w;
    use.stream.height = h;
    double rate = 0;
    if (const std::optional<QString> r = LastValue(args, "-r", from)) rate = ReadRate(*r);
    use.stream.frameRate = rate > 0 ? rate : ParseNumber(source.frameRate);
    double bitrate = 0, maxrate = 0;
    if (const std::optional<QString> b = LastValue(args, "-b", from)) bitrate = ReadFfmpegKbps(*b);
    if (const std::optional<QString> b = LastValue(args, "-b:v", from))
        bitrate = ReadFfmpegKbps(*b);
    if (const std::optional<QString> m = LastValue(args, "-maxrate", from))
        maxrate = ReadFfmpegKbps(*m);
    use.stream.kbps = std::max(bitrate, maxrate);
    // FFmpeg's x264 defaults: 3 reference frames, 3 B-frames with a pyramid.
    int refs = 3, bframes = 3;
    if (const std::optional<QString> r = LastValue(args, "-refs", from)) refs = ParseInteger(*r);
    if (const std::optional<QString> b = LastValue(args, "-bf", from)) bframes = ParseInteger(*b);
    use.stream.referenceFrames = DecodedFrames(refs, bframes, true);
    return use;
}

QString NumberText(double value)
{
    return QString::number(value, 'g', 6);
}

// Every level value after `key` in option text, replaced by `idc`.
void ReplaceLevels(QString& line, const QString& key, int idc)
{
    const QString text = QString::number(idc);
    qsizetype at = IndexOfOption(line, key);
    while (at >= 0) {
        qsizetype start = at + key.size();
        while (start < line.size() && line[start] == QLatin1Char(' '))
            ++start;
        qsizetype end = start;
        while (end < line.size() && !line[end].isSpace() && line[end] != QLatin1Char(':') &&
               line[end] != QLatin1Char('"'))
            ++end;
        line.replace(start, end - start, text);
        at = IndexOfOption(line, key, start + text.size());
    }
}

} // namespace

const QList<H264LevelLimits>& H264Levels()
{
    static const QList<H264LevelLimits> levels = ReadLevels();
    return levels;
}

bool H264LevelHolds(const H264LevelLimits& level, const H264Stream& s)
{
    const qint64 mbW = Macroblocks(s.width);
    const qint64 mbH = Macroblocks(s.height);
    const qint64 frame = mbW * mbH;
    if (frame > level.maxFs) return false;
    // Neither side may exceed sqrt(8 x MaxFS) macroblocks.
    if (mbW * mbW > 8 * level.maxFs || mbH * mbH > 8 * level.maxFs) return false;
    if (s.frameRate > 0 && double(frame) * s.frameRate > double(level.maxMbps) + 1e-6) return false;
    if (frame * std::max(s.referenceFrames, 1) > level.maxDpbMbs) return false;
    const double maxBr = double(level.maxBr) * (s.highProfile ? 1.25 : 1.0);
    return !(s.kbps > 0 && s.kbps > maxBr + 1e-6);
}

int FittingH264Level(const H264Stream& stream, int templateIdc)
{
    const QList<H264LevelLimits>& levels = H264Levels();
    for (const H264LevelLimits& level : levels)
        if (level.idc == templateIdc && H264LevelHolds(level, stream)) return templateIdc;
    for (const H264LevelLimits& level : levels)
        if (level.name != QLatin1String("1b") && H264LevelHolds(level, stream)) return level.idc;
    return levels.isEmpty() ? templateIdc : levels.last().idc;
}

int ParseH264Level(const QString& text)
{
    const QString value = text.trimmed().toLower();
    int idc = 0;
    if (value == QLatin1String("1b")) {
        idc = 9;
    } else if (value.contains(QLatin1Char('.'))) {
        idc = int(std::lround(ReadRate(value) * 10));
    } else {
        bool ok = false;
        idc = value.toInt(&ok);
        if (!ok) idc = 0;
    }
    for (const H264LevelLimits& level : H264Levels())
        if (level.idc == idc) return idc;
    return 0;
}

QString H264LevelName(int idc)
{
    for (const H264LevelLimits& level : H264Levels())
        if (level.idc == idc) return level.name;
    return {};
}

LoggedText WithFittingH264Level(const QString& commandLine, const H264Source& source)
{
    LoggedText out{commandLine, {}};
    const QStringList args = SplitCommandLine(commandLine);
    std::optional<LevelUse> use = ReadMencoderCommand(args, source);
    if (!use) use = ReadFfmpegCommand(args, source);
    if (!use || use->stream.width <= 0 || use->stream.height <= 0) return out;
    const int idc = FittingH264Level(use->stream, use->templateIdc);
    if (idc == use->templateIdc) return out;
    ReplaceLevels(out.text, use->levelKey, idc);
    const H264Stream& s = use->stream;
    QString line = QStringLiteral("H.264 level ") + H264LevelName(idc) + QStringLiteral(" for ") +
                   QString::number(s.width) + QLatin1Char('x') + QString::number(s.height);
    if (s.frameRate > 0)
        line += QStringLiteral(" at ") + NumberText(s.frameRate) + QStringLiteral(" frames/s");
    if (s.kbps > 0) line += QStringLiteral(", ") + NumberText(s.kbps) + QStringLiteral(" kbit/s");
    if (use->templateIdc > 0)
        line += QStringLiteral(" (the format's level ") + H264LevelName(use->templateIdc) +
                QStringLiteral(" is too low)");
    out.log << line;
    return out;
}

} // namespace kestrova
