#include "base/NumberText.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kestrova {

namespace {

constexpr double ClampLimit = 1e15;

// "." as the decimal point and no group separators: "1,000" is not a number.
const QLocale& EngineLocale()
{
    static const QLocale locale = [] {
        QLocale c = QLocale::c();
        c.setNumberOptions(QLocale::RejectGroupSeparator);
        return c;
    }();
    return locale;
}

// Replaces the first `what` by `with`; nothing when it does not occur.
QString ReplaceFirst(QString text, const QString& what, const QString& with)
{
    const qsizetype at = text.indexOf(what);
    if (at >= 0) text.replace(at, what.size(), with);
    return text;
}

// Digits only ("0".."9"), at most 12 of them; anything else counts as 0.
qint64 ClockPart(const QString& text)
{
    const QString part = text.trimmed();
    if (part.isEmpty() || part.size() > 12) return 0;
    qint64 value = 0;
    for (const QChar c : part) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return 0;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

// Splits "H:MM:SS[.fff]" into whole seconds and the fraction text after the separator
// ("," or "."); `hasFraction` tells whether a separator was there.
qint64 ClockWholeSeconds(const QString& text, QString* fraction, bool* hasFraction)
{
    QStringList parts = text.trimmed().split(QLatin1Char(':'));
    QString seconds = parts.takeLast();
    qsizetype dot = seconds.indexOf(QLatin1Char('.'));
    if (dot < 0) dot = seconds.indexOf(QLatin1Char(','));
    if (fraction) *fraction = dot >= 0 ? seconds.mid(dot + 1) : QString();
    if (hasFraction) *hasFraction = dot >= 0;
    if (dot >= 0) seconds.truncate(dot);
    const qint64 minutes = parts.isEmpty() ? 0 : ClockPart(parts.takeLast());
    const qint64 hours = parts.isEmpty() ? 0 : ClockPart(parts.takeLast());
    return hours * 3600 + minutes * 60 + ClockPart(seconds);
}

// The audio and video times of a status line, each rounded.
void StatusTimes(const QString& line, qint64* audio, qint64* video)
{
    QString text = QLatin1Char(' ') + line;
    text = ReplaceFirst(text, QStringLiteral("A:"), QStringLiteral(" ")).trimmed();
    text = ReplaceFirst(text, QStringLiteral("V:"), QStringLiteral(" ")).trimmed();
    *audio = RoundHalfEven(ParseNumber(text.section(QLatin1Char(' '), 0, 0)));

    const qsizetype v = line.indexOf(QLatin1String("V:"));
    QString rest = v >= 0 ? line.mid(v + 2) : QString();
    rest = ReplaceFirst(rest, QStringLiteral("A:"), QStringLiteral(" "));
    rest = ReplaceFirst(rest, QStringLiteral("V:"), QStringLiteral(" ")).trimmed();
    const qsizetype dot = rest.indexOf(QLatin1Char('.'));
    if (dot >= 0) rest.truncate(dot + 2);
    *video = RoundHalfEven(ParseNumber(rest));
}

} // namespace

double ParseNumber(const QString& text)
{
    if (text.isEmpty() || text.size() >= 12) return 0;
    QString number = ReplaceFirst(text, QStringLiteral(","), QStringLiteral("."));
    number = ReplaceFirst(number, QStringLiteral("ID_LENGTH"), QString()).trimmed();
    bool ok = false;
    const double value = EngineLocale().toDouble(number, &ok);
    return ok && std::isfinite(value) ? value : 0;
}

int ParseInteger(const QString& text)
{
    const QString number =
        ReplaceFirst(text, QStringLiteral("ID_VIDEO_HEIGHT"), QString()).trimmed();
    if (number.isEmpty() || number.size() >= 9) return 0;
    bool ok = false;
    const int value = EngineLocale().toInt(number, &ok);
    return ok ? value : 0;
}

qint64 RoundHalfEven(double value)
{
    if (std::isnan(value)) return 0;
    value = std::clamp(value, -ClampLimit, ClampLimit);
    // The default floating-point rounding mode rounds halves to even.
    return qint64(std::nearbyint(value));
}

QString FormatClock(double seconds)
{
    const qint64 whole = std::max<qint64>(0, RoundHalfEven(seconds));
    return QString::asprintf("%1.1lld:%2.2lld:%2.2lld", whole / 3600, whole % 3600 / 60,
                             whole % 60);
}

QString FormatClockMs(double milliseconds)
{
    if (!(milliseconds > 0)) milliseconds = 0;
    const qint64 whole = qint64(std::min(milliseconds, ClampLimit));
    return FormatClock(double(whole / 1000)) + QString::asprintf(".%3.3lld", whole % 1000);
}

QString ClockToSeconds(const QString& text)
{
    return QString::number(ClockWholeSeconds(text, nullptr, nullptr));
}

QString ClockToSecondsFraction(const QString& text)
{
    QString fraction;
    bool hasFraction = false;
    const qint64 seconds = ClockWholeSeconds(text, &fraction, &hasFraction);
    return hasFraction ? QString::number(seconds) + QLatin1Char('.') + fraction
                       : QString::number(seconds);
}

int PlaybackPosition(const QString& line)
{
    qint64 audio = 0, video = 0;
    StatusTimes(line, &audio, &video);
    const qint64 position = std::max(audio, video);
    return int(std::clamp<qint64>(position, std::numeric_limits<int>::min(),
                                  std::numeric_limits<int>::max()));
}

double ConversionPosition(const QString& line, QString* lastStatusLine)
{
    if (lastStatusLine) *lastStatusLine = line;
    qint64 audio = 0, video = 0;
    StatusTimes(line, &audio, &video);
    return std::max(0.0, double(std::max(audio, video)) - 6.0);
}

} // namespace kestrova
