#include "convert/TimeRange.h"

#include "base/NumberText.h"
#include "detect/QueueRow.h"
#include "settings/Options.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace kestrova {

namespace {

QString Cell(const QStringList& row, int column)
{
    return row.value(column);
}

// The decimal text of a number with at most 15 significant digits and no exponent, so that
// 12.2 + 10 reads "22.2".
QString DecimalText(double value)
{
    if (value == 0 || !std::isfinite(value)) return QStringLiteral("0");
    const QString text = QString::number(value, 'g', 15);
    if (!text.contains(QLatin1Char('e'))) return text;
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

// A position of the time range: its text as it goes into the command line and its value.
struct Position {
    QString text;
    double value = 0;
};

// A position from a queue cell. A plain decimal ("12.5") keeps its text; anything else is
// read as a number and written back ("12,5" gives 12.5, text that is no number gives 0), so
// that nothing but a number reaches the command line.
Position ReadPosition(const QString& cell)
{
    static const QRegularExpression plain(QStringLiteral("^[0-9]+(\\.[0-9]+)?$"));
    const QString text = cell.trimmed();
    if (plain.match(text).hasMatch()) return {text, text.toDouble()};
    const double value = ParseNumber(text);
    return {DecimalText(value), value};
}

// The scene range entry of one part; with the test limit each part is cut to its length.
QString SceneEntry(qint64 first, qint64 last, const QString& testLimit)
{
    QString entry = QStringLiteral(" -chapter %1-%2").arg(first).arg(last);
    entry +=
        testLimit.isEmpty() ? QStringLiteral(" ") : QStringLiteral(" -ss 0 -endpos ") + testLimit;
    return entry;
}

} // namespace

PartList BuildPartList(const QStringList& queueRow, const Options& options)
{
    PartList parts;
    QStringList& entries = parts.entries;
    const QString yes = QStringLiteral("Yes");
    const bool sceneRange = Cell(queueRow, Q::SceneRangeOn) == yes;
    const bool split = Cell(queueRow, Q::SplitOn) == yes;
    const qint64 start = ParseInteger(Cell(queueRow, Q::FirstScene));
    const qint64 stop = ParseInteger(Cell(queueRow, Q::LastScene));
    // Fewer than one scene per part would never reach the last scene.
    const qint64 perPart = std::max(1, ParseInteger(Cell(queueRow, Q::ScenesPerPart)));
    const bool testLimitOn = options.checked(QStringLiteral("spSkinCheckRadioBox4x"));
    const QString limitSeconds =
        QString::number(RoundHalfEven(options.number(QStringLiteral("limit")) * 60));
    const QString testLimit = testLimitOn ? limitSeconds : QString();

    // Scenes `first` to `last` in parts of `perPart`; at least one part.
    const auto splitScenes = [&](qint64 first, qint64 last) {
        qint64 i = first;
        qint64 n = 0;
        do {
            n = std::min(i + perPart - 1, last);
            entries.append(SceneEntry(i, n, testLimit));
            i = n + 1;
        } while (n < last && entries.size() < MaxSceneParts);
    };

    if (sceneRange) {
        if (!split)
            entries.append(QStringLiteral(" -chapter %1-%2 ").arg(start).arg(stop));
        else if (stop > 0)
            splitScenes(start, stop);
    } else if (split) {
        const qint64 scenes = ParseInteger(Cell(queueRow, Q::Scenes));
        if (scenes > 0) splitScenes(1, scenes);
    }
    if (!entries.isEmpty()) return parts;

    // The time range.
    QString entry = QStringLiteral(" ");
    if (testLimitOn) {
        // A test conversion of the first minutes; the trims do not apply.
        entry += QStringLiteral(" -ss 0 -endpos ") + limitSeconds;
        parts.ffmpegOptions = QStringLiteral(" -ss 0 -t ") + limitSeconds;
        entries.append(entry);
        return parts;
    }
    const QString length = Cell(queueRow, Q::Length).trimmed();
    Position begin = ReadPosition(Cell(queueRow, Q::RangeStart));
    // An end that was never set is the end of the title.
    const bool endSet = !Cell(queueRow, Q::RangeEnd).trimmed().isEmpty();
    Position end = ReadPosition(endSet ? Cell(queueRow, Q::RangeEnd) : length);
    const bool trimBegin = options.checked(QStringLiteral("trimb"));
    const bool trimEnd = options.checked(QStringLiteral("trime"));
    if (trimBegin) {
        begin.value += options.number(QStringLiteral("trimbv"));
        begin.text = DecimalText(begin.value);
    }
    if (trimEnd) {
        end.value -= options.number(QStringLiteral("trimev"));
        end.text = DecimalText(end.value);
    }
    if (begin.text != QLatin1String("0")) {
        entry += QStringLiteral(" -ss ") + begin.text;
        parts.ffmpegOptions += QStringLiteral(" -ss ") + begin.text;
    }
    if ((endSet || trimEnd) && end.text != length) {
        const QString duration = QString::number(RoundHalfEven(end.value - begin.value));
        entry += QStringLiteral(" -endpos ") + duration;
        parts.ffmpegOptions += QStringLiteral(" -t ") + duration;
    }
    entries.append(entry);
    return parts;
}

PartName ScenePartName(const QString& entry, int position, const QString& numberField,
                       const Options& options)
{
    PartName name{QString(), numberField};
    if (!entry.contains(QLatin1String("chapter"))) return name;
    if (options.checked(QStringLiteral("useeps"))) {
        // Episode numbers: as many digits as the field has characters, leading zeros.
        const int width = int(numberField.size());
        const qint64 number = ParseInteger(numberField);
        name.suffix = QString::asprintf("%0*lld", width, number);
        name.numberField = QString::asprintf("%0*lld", width, number + 1);
    } else {
        name.suffix = QString::asprintf("%2.2d", position);
    }
    return name;
}

QString PartLabel(int position, int count)
{
    return QStringLiteral("part %1 of %2").arg(position).arg(count);
}

} // namespace kestrova
