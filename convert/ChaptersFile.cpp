// The chapters file of an MP4 output, from the chapter list of its queue row.
#include "convert/ChaptersFile.h"

#include "base/NumberText.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>
#include <optional>

namespace kestrova {

namespace {

QString S(const char* text)
{
    return QString::fromLatin1(text);
}

// [[H:]M:]S[.fraction] in seconds: the form the chapters reader of "mp4chaps.exe" takes
// (at most three fields of at most nine digits, an optional fraction of digits, a trailing
// "." allowed).
std::optional<double> ChapterSeconds(const QString& text)
{
    static const QRegularExpression form(
        S("^(?:(\\d{1,9}):)?(?:(\\d{1,9}):)?(\\d{1,9})(?:\\.(\\d{0,9}))?$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch()) return std::nullopt;
    double seconds = 0;
    // With one colon the captured field is minutes: the groups fill from the left.
    QStringList fields;
    for (int group = 1; group <= 3; ++group)
        if (!m.captured(group).isEmpty()) fields << m.captured(group);
    for (const QString& field : fields)
        seconds = seconds * 60 + field.toDouble();
    const QString fraction = m.captured(4);
    if (!fraction.isEmpty()) seconds += (S("0.") + fraction).toDouble();
    return seconds;
}

// "H:MM:SS.mmm" of a number of seconds.
QString ChapterClock(double seconds)
{
    return FormatClockMs(std::round(seconds * 1000));
}

} // namespace

// --- Chapters ---------------------------------------------------------------------------

QString ChapterListForPart(const QString& chapterList, double start, double end, int* dropped)
{
    QString list = chapterList;
    list.remove(QRegularExpression(S("chapters:"), QRegularExpression::CaseInsensitiveOption));
    list.remove(QRegularExpression(S("\\s")));
    const bool shifted = start > 0 || end > start;
    QStringList kept;
    int bad = 0;
    for (const QString& entry : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const std::optional<double> seconds = ChapterSeconds(entry);
        if (!seconds) {
            ++bad;
            continue;
        }
        if (!shifted) {
            kept << entry;
            continue;
        }
        if (*seconds < start || (end > start && *seconds >= end)) continue;
        kept << ChapterClock(*seconds - start);
    }
    if (dropped) *dropped = bad;
    return kept.isEmpty() ? QString() : S("Chapters: ") + kept.join(QLatin1Char(','));
}

QString ChaptersFileText(const QString& chapterList)
{
    QString text = chapterList;
    text.remove(S("chapters:"), Qt::CaseInsensitive);
    text.remove(QLatin1Char(' '));
    text.replace(QLatin1Char(','), S(" Chapter \r\n"));
    QStringList lines = text.split(S("\r\n"));
    for (int i = 0; i < lines.size(); ++i) {
        const QString number = QString::number(i + 1);
        const QString title =
            lines[i].contains(QLatin1Char('.')) ? S("Chapter ") + number : S(". Chapter ") + number;
        lines[i].replace(S("Chapter "), title, Qt::CaseInsensitive);
        lines[i].replace(S(" ."), S("."));
    }
    return lines.join(S("\r\n")) + S("\r\n");
}

QString ChaptersFilePath(const QString& outputPath)
{
    const QString extension = QFileInfo(outputPath).suffix();
    QString base = outputPath;
    if (!extension.isEmpty()) {
        const qsizetype at = base.indexOf(QLatin1Char('.') + extension);
        if (at >= 0) base.remove(at, extension.size() + 1);
    }
    return base + S(".chapters.txt");
}

} // namespace kestrova
