// The title table of a disc and the choice of its titles for the queue.
#include "detect/DiscTitles.h"

#include "base/CommandLine.h"
#include "base/NumberText.h"
#include "detect/DiscChapters.h"
#include "detect/QueueRow.h"
#include "detect/TitleText.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace kestrova {

namespace {

bool Has(const QString& text, const char* what)
{
    return text.contains(QLatin1String(what));
}

// The value of a "NAME=value" line: the trimmed text after the first "=".
QString ValueOf(const QString& line)
{
    const qsizetype at = line.indexOf(QLatin1Char('='));
    return at < 0 ? QString() : line.mid(at + 1).trimmed();
}

// The identify name of a line ("ID_VIDEO_WIDTH" of " ID_VIDEO_WIDTH=720").
QString NameOf(const QString& line)
{
    const QString trimmed = line.trimmed();
    const qsizetype at = trimmed.indexOf(QLatin1Char('='));
    return at < 0 ? QString() : trimmed.left(at);
}

void SetLength(QStringList& row, const QString& length)
{
    const double seconds = ParseNumber(length);
    row[Q::Length] = length;
    row[Q::RangeStart] = QStringLiteral("0");
    row[Q::RangeEnd] = length;
    row[Q::Duration] = FormatClock(seconds);
    row[Q::RangeSeconds] = QString::number(RoundHalfEven(seconds));
}

double LengthOf(const QStringList& row)
{
    return ParseNumber(row.value(Q::Length));
}

// A number of at most `digits` digits at the start of `text` (after blanks), or -1.
int LeadingNumber(const QString& text, int digits)
{
    const QString trimmed = text.trimmed();
    qsizetype end = 0;
    while (end < trimmed.size() && end < digits && trimmed.at(end).isDigit())
        ++end;
    if (end == 0) return -1;
    return trimmed.left(end).toInt();
}

QString Prefix(bool bluray)
{
    return bluray ? QStringLiteral("ID_BLURAY_") : QStringLiteral("ID_DVD_");
}

} // namespace

int DiscTitleCount(const QStringList& dvdlog, bool bluray)
{
    const QString name = Prefix(bluray) + QStringLiteral("TITLES");
    int count = 0;
    for (const QString& line : dvdlog) {
        if (NameOf(line) != name) continue;
        const QString value = ValueOf(line);
        if (value.isEmpty()) continue;
        count = ParseInteger(value);
    }
    return std::clamp(count, 0, bluray ? MaxBlurayTitles : MaxDvdTitles);
}

int DiscCurrentTitle(const QStringList& dvdlog, bool bluray)
{
    const QString name = Prefix(bluray) + QStringLiteral("CURRENT_TITLE");
    int current = 0;
    for (const QString& line : dvdlog)
        if (NameOf(line) == name) current = ParseInteger(ValueOf(line));
    if (current == 0 && !bluray) {
        const QString switched = QStringLiteral("DVDNAV, switched to title:");
        for (const QString& line : dvdlog) {
            const qsizetype at = line.indexOf(switched);
            if (at >= 0) current = std::max(0, LeadingNumber(line.mid(at + switched.size()), 3));
        }
    }
    const int limit = bluray ? MaxBlurayTitles : MaxDvdTitles;
    return current >= 1 && current <= limit ? current - 1 : -1;
}

QString DiscTitleName(const DiscTitleSettings& settings, int number)
{
    if (settings.noNumber) return settings.label;
    return settings.label + QLatin1Char('_') +
           QStringLiteral("%1").arg(number, settings.bluray ? 3 : 2, 10, QLatin1Char('0'));
}

namespace {

// The device option, the quoted disc path and the title of `scheme`.
QString EngineInput(const DiscTitleSettings& settings, int number, const char* scheme)
{
    const QString device = QuoteArgument(settings.path);
    if (settings.bluray)
        return QStringLiteral("-demuxer lavf -bluray-device ") + device +
               QStringLiteral(" bluray://%1 ").arg(number);
    return QStringLiteral("-dvd-device ") + device + QLatin1Char(' ') + QLatin1String(scheme) +
           QStringLiteral("://%1 ").arg(number);
}

} // namespace

QString DiscEngineInput(const DiscTitleSettings& settings, int number)
{
    return EngineInput(settings, number, "dvdnav");
}

void ReadIdentifyFields(const QStringList& dvdlog, QStringList& row)
{
    if (row.size() < DiscGridColumns) row.resize(DiscGridColumns);
    struct Field {
        const char* name;
        int column;
    };
    static const Field fields[] = {
        {"ID_VIDEO_FORMAT", Q::VideoFormat},    {"ID_VIDEO_CODEC", Q::VideoCodec},
        {"ID_VIDEO_BITRATE", Q::VideoBitRate},  {"ID_VIDEO_WIDTH", Q::Width},
        {"ID_VIDEO2_WIDTH", Q::DisplayWidth},   {"ID_VIDEO_HEIGHT", Q::Height},
        {"ID_VIDEO2_HEIGHT", Q::DisplayHeight}, {"ID_VIDEO_FPS", Q::FrameRate},
        {"ID_AUDIO_FORMAT", Q::AudioFormat},    {"ID_AUDIO_CODEC", Q::AudioCodec},
        {"ID_AUDIO_BITRATE", Q::AudioBitRate},  {"ID_AUDIO_RATE", Q::AudioSampleRate},
        {"ID_AUDIO_NCH", Q::AudioChannels},
    };
    const QString readError = QStringLiteral("DVDNAV stream read error!");
    for (const QString& line : dvdlog) {
        const QString name = NameOf(line);
        if (name == QLatin1String("ID_LENGTH")) SetLength(row, ValueOf(line));
        for (const Field& field : fields)
            if (name == QLatin1String(field.name)) row[field.column] = ValueOf(line);
        if (Has(line, "seems to") && !Has(line, "ID_"))
            row[Q::FrameRate] = line.mid(line.indexOf(QLatin1Char(':')) + 1).trimmed();
        // The probe prints a zero aspect before playback tells the real one.
        if (name == QLatin1String("ID_VIDEO_ASPECT") && ParseNumber(ValueOf(line)) > 0) {
            row[Q::DiscAspect] = ValueOf(line);
            row[Q::Aspect] = row[Q::IdentifiedAspect] = ValueOf(line);
        }
        const QString chapters = ChapterLineFromEngine(line);
        if (!chapters.isEmpty()) row[Q::Chapters] = chapters;
        const qsizetype error = line.indexOf(readError);
        if (error >= 0 && !row[TitleNumberColumn].isEmpty() &&
            LeadingNumber(line.mid(error + readError.size()), 3) == row[TitleNumberColumn].toInt())
            row[Q::Length] = QStringLiteral("0");
    }
}

void SetStreamColumns(QStringList& row, const QStringList& memo1, const QStringList& memo2,
                      const QStringList& memo11, const QStringList& memo21)
{
    if (row.size() < DiscGridColumns) row.resize(DiscGridColumns);
    const QString lineBreak = QStringLiteral("\r\n");
    row[Q::AudioTracks] = (memo11.isEmpty() ? memo1 : memo11).join(lineBreak);
    row[Q::SubtitleTracks] = (memo21.isEmpty() ? memo2 : memo21).join(lineBreak);
}

DiscGrid BuildTitleGrid(const QStringList& dvdlog, const DiscTitleSettings& settings,
                        const QStringList& memo1, const QStringList& memo2,
                        const QStringList& memo11, const QStringList& memo21)
{
    const int count = DiscTitleCount(dvdlog, settings.bluray);
    DiscGrid grid(std::max(count, 1), QStringList(DiscGridColumns));
    for (int r = 0; r < grid.size(); ++r)
        grid[r][TitleNumberColumn] = QString::number(r + 1);
    if (count == 0) return grid;

    const int current = DiscCurrentTitle(dvdlog, settings.bluray);
    if (current >= 0 && current < count) {
        ReadIdentifyFields(dvdlog, grid[current]);
        SetStreamColumns(grid[current], memo1, memo2, memo11, memo21);
    }

    // "ID_DVD_TITLE_3_LENGTH=12.000": the per-title lines of the probe.
    static const QRegularExpression titleLine(
        QStringLiteral("^ID_(?:DVD|BLURAY)_TITLE_(\\d{1,3})_([A-Z]+)=(.*)$"));
    const QString prefix = Prefix(settings.bluray) + QStringLiteral("TITLE_");
    QString videoOutput;
    for (const QString& raw : dvdlog) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1String("VO: [null]"))) videoOutput = line.mid(10).trimmed();
        if (!line.startsWith(prefix)) continue;
        const QRegularExpressionMatch match = titleLine.match(line);
        if (!match.hasMatch()) continue;
        const int r = match.captured(1).toInt() - 1;
        if (r < 0 || r >= count) continue;
        QStringList& row = grid[r];
        const QString field = match.captured(2);
        const QString value = match.captured(3).trimmed();
        if (field == QLatin1String("LENGTH")) {
            SetLength(row, value);
        } else if (field == QLatin1String("CHAPTERS")) {
            row[Q::Scenes] = value;
            row[Q::SceneRangeOn] = QStringLiteral("NO");
            row[Q::FirstScene] = QStringLiteral("1");
            row[Q::LastScene] = value;
            row[Q::SplitOn] = QStringLiteral("NO");
            row[Q::ScenesPerPart] = QStringLiteral("1");
        } else if (field == QLatin1String("ANGLES") || field == QLatin1String("ANGLE")) {
            row[Q::Angles] = value;
            row[Q::AngleOn] = QStringLiteral("NO");
            row[Q::AngleNumber] = QStringLiteral("1");
        }
    }
    for (int r = 0; r < count; ++r) {
        QStringList& row = grid[r];
        row[Q::Kind] = settings.bluray ? QStringLiteral("BLURAY") : QStringLiteral("DVD");
        row[Q::Title] = row[Q::OutputName] = DiscTitleName(settings, r + 1);
        row[Q::FileName] = settings.label.trimmed();
        row[Q::SourcePath] = settings.path;
        row[Q::EngineInput] = DiscEngineInput(settings, r + 1);
        row[Q::JobA] = row[Q::JobB] = QStringLiteral("0");
        row[Q::Convert] = QStringLiteral("Yes");
        if (!videoOutput.isEmpty() && row[Q::VideoOutput].isEmpty())
            row[Q::VideoOutput] = videoOutput;
    }
    return grid;
}

double TitleThreshold(const DiscGrid& grid, double minimum)
{
    const auto anyLonger = [&grid](double threshold) {
        return std::any_of(grid.cbegin(), grid.cend(), [threshold](const QStringList& row) {
            return LengthOf(row) > threshold;
        });
    };
    for (const double threshold : {minimum, 60.0, 6.0})
        if (anyLonger(threshold)) return threshold;
    return 6.0;
}

bool NeedsDetailScan(const QStringList& row, double threshold)
{
    const QString format = row.value(Q::VideoFormat);
    if (format == QLatin1String("xx")) return true;
    return !row.value(Q::Length).isEmpty() && LengthOf(row) > threshold && format.isEmpty();
}

QString DetailScanCommand(const QStringList& row, bool bluray, qulonglong windowId)
{
    DiscTitleSettings settings;
    settings.bluray = bluray;
    settings.path = row.value(Q::SourcePath);
    const int number = row.value(TitleNumberColumn).toInt();
    const QString input = EngineInput(settings, number, "dvd");
    const QString front = bluray ? QStringLiteral("the*engine -demuxer lavf -af volume=-200 -vo "
                                                  "null -ao null -frames 1 ")
                                 : QStringLiteral("the*engine -af volume=-200 -vo null -ao null "
                                                  "-frames 1 ");
    QString tail = input;
    if (bluray) tail.remove(0, QStringLiteral("-demuxer lavf ").size());
    return front + QStringLiteral("-identify ") + tail + QStringLiteral("-wid ") +
           QString::number(windowId);
}

QString DetailRetryCommand(QString command)
{
    // The title comes after the quoted disc path, which may hold anything.
    const qsizetype at = command.lastIndexOf(QLatin1String(" dvd://"));
    if (at >= 0) command.replace(at, 7, QStringLiteral(" dvdnav://"));
    if (!command.contains(QLatin1String(" -identify"))) command += QStringLiteral(" -identify");
    if (command.toLower().contains(QLatin1String("-dvd-device")))
        command.remove(QStringLiteral("-demuxer lavf "));
    return command;
}

namespace {

bool Scanned(const QStringList& row)
{
    return !row.value(Q::VideoFormat).isEmpty();
}

} // namespace

QList<ChosenTitle> TitlesByLength(const DiscGrid& grid, double minimum)
{
    const double threshold = TitleThreshold(grid, minimum);
    QList<ChosenTitle> chosen;
    for (int r = 0; r < grid.size(); ++r)
        if (LengthOf(grid[r]) > threshold && Scanned(grid[r])) chosen << ChosenTitle{r, true};
    return chosen;
}

QList<ChosenTitle> RecognizeTitles(const DiscGrid& grid, double minimum)
{
    struct Candidate {
        double length;
        int row;
        bool mark = false;
    };
    const double threshold = TitleThreshold(grid, minimum);
    QList<Candidate> candidates;
    for (int r = 0; r < grid.size(); ++r)
        if (LengthOf(grid[r]) > threshold && Scanned(grid[r]))
            candidates << Candidate{LengthOf(grid[r]), r};
    if (candidates.isEmpty()) return {};

    const auto similar = [](double reference, double length) {
        return reference * 0.7 < length && length < reference * 1.3;
    };
    // The longest title, the main candidate (the first of equal lengths).
    qsizetype main = 0;
    for (qsizetype i = 1; i < candidates.size(); ++i)
        if (candidates[i].length > candidates[main].length) main = i;
    const double l1 = candidates[main].length;
    qsizetype similarToMain = -1;
    qsizetype duplicate = -1;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        if (i == main || !similar(l1, candidates[i].length)) continue;
        similarToMain = i;
        if (candidates[i].length > l1 * 0.99 && l1 > 4199) duplicate = i;
    }
    // The longest among the candidates but the excluded ones, and whether another candidate
    // is similar to it.
    const auto episodesAround = [&](QList<qsizetype> excluded, double* reference) {
        qsizetype longest = -1;
        for (qsizetype i = 0; i < candidates.size(); ++i)
            if (!excluded.contains(i) &&
                (longest < 0 || candidates[i].length > candidates[longest].length))
                longest = i;
        if (longest < 0) return false;
        *reference = candidates[longest].length;
        excluded << longest;
        for (qsizetype i = 0; i < candidates.size(); ++i)
            if (!excluded.contains(i) && similar(*reference, candidates[i].length)) return true;
        return false;
    };
    double l2 = 0;
    double l3 = 0;
    const bool aroundL2 = similarToMain >= 0 && episodesAround({main, similarToMain}, &l2);
    const bool aroundL3 = episodesAround({main}, &l3);
    const auto markSimilar = [&](double reference) {
        for (Candidate& candidate : candidates)
            candidate.mark = similar(reference, candidate.length);
    };
    if (aroundL3) {
        markSimilar(l3);
    } else if (aroundL2) {
        markSimilar(l2);
    } else if (duplicate >= 0) {
        candidates[main].mark = true;
    } else if (similarToMain >= 0) {
        markSimilar(l1);
    } else {
        candidates[main].mark = true;
    }
    QList<ChosenTitle> chosen;
    for (const Candidate& candidate : std::as_const(candidates))
        chosen << ChosenTitle{candidate.row, candidate.mark};
    return chosen;
}

bool BlurayAccessSwitch(const QStringList& probeLines, bool blurayChecked)
{
    if (probeLines.isEmpty()) return false;
    QString last = probeLines.last();
    last = last.left(last.indexOf(QLatin1Char(':')));
    last.remove(QStringLiteral("[lavf] stream"));
    bool ok = false;
    const int highest = last.trimmed().toInt(&ok);
    if (!ok || highest < 0) return false;
    return probeLines.size() < highest + 1 && blurayChecked;
}

bool IsMainFeatureFile(const QString& path, bool blurayChecked)
{
    return blurayChecked && QFileInfo(path).size() > 1024LL * 1024000LL;
}

bool OnKnownProblemList(const QString& label, const QStringList& list)
{
    const QString wanted = label.trimmed().toLower();
    if (wanted.isEmpty()) return false;
    return std::any_of(list.cbegin(), list.cend(), [&wanted](const QString& entry) {
        return !entry.trimmed().isEmpty() && CleanTitle(entry).trimmed().toLower() == wanted;
    });
}

QStringList DefaultKnownProblemDiscs()
{
    return {QStringLiteral("Old_Dogs_USA_x3_DES")};
}

} // namespace kestrova
