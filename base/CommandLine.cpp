#include "base/CommandLine.h"

#include <algorithm>

namespace kestrova {

QStringList SplitCommandLine(const QString& commandLine)
{
    QStringList args;
    QString current;
    bool inArgument = false;
    bool quoted = false;
    const qsizetype n = commandLine.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = commandLine.at(i);
        if (c == QLatin1Char('\\')) {
            qsizetype run = 0;
            while (i + run < n && commandLine.at(i + run) == QLatin1Char('\\'))
                ++run;
            inArgument = true;
            if (i + run < n && commandLine.at(i + run) == QLatin1Char('"')) {
                current.append(QString(run / 2, QLatin1Char('\\')));
                if (run % 2 == 1) {
                    current.append(QLatin1Char('"'));
                    i += run; // the escaped quote is consumed
                } else {
                    i += run - 1; // the quote is handled by the next round
                }
            } else {
                current.append(QString(run, QLatin1Char('\\')));
                i += run - 1;
            }
            continue;
        }
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
            inArgument = true;
            continue;
        }
        if (!quoted && (c == QLatin1Char(' ') || c == QLatin1Char('\t'))) {
            if (inArgument) {
                args.append(current);
                current.clear();
                inArgument = false;
            }
            continue;
        }
        current.append(c);
        inArgument = true;
    }
    if (inArgument) args.append(current);
    return args;
}

QString QuoteArgument(const QString& argument)
{
    QString out = QStringLiteral("\"");
    qsizetype backslashes = 0;
    for (const QChar c : argument) {
        if (c == QLatin1Char('\\')) {
            ++backslashes;
            continue;
        }
        if (c == QLatin1Char('"')) {
            out.append(QString(backslashes * 2 + 1, QLatin1Char('\\')));
        } else {
            out.append(QString(backslashes, QLatin1Char('\\')));
        }
        backslashes = 0;
        out.append(c);
    }
    // Backslashes before the closing quote are doubled so that it still closes.
    out.append(QString(backslashes * 2, QLatin1Char('\\')));
    out.append(QLatin1Char('"'));
    return out;
}

// The characters of `line` that are not option text: those inside a double-quoted stretch,
// the quotes themselves, and escaped quotes; read as SplitCommandLine reads a line.
static QList<bool> QuotedMask(const QString& line)
{
    const qsizetype n = line.size();
    QList<bool> mask(n, false);
    bool quoted = false;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = line.at(i);
        if (c == QLatin1Char('\\')) {
            qsizetype run = 0;
            while (i + run < n && line.at(i + run) == QLatin1Char('\\'))
                ++run;
            for (qsizetype k = i; k < i + run; ++k)
                mask[k] = quoted;
            if (i + run < n && line.at(i + run) == QLatin1Char('"') && run % 2 == 1) {
                mask[i + run] = true; // a literal quote: part of a name, never option text
                i += run;
            } else {
                i += run - 1;
            }
            continue;
        }
        if (c == QLatin1Char('"')) {
            mask[i] = true;
            quoted = !quoted;
            continue;
        }
        mask[i] = quoted;
    }
    return mask;
}

// The first occurrence of `text` at or after `from` that lies wholly outside quoted
// stretches, or -1.
qsizetype IndexOfOption(const QString& line, const QString& text, qsizetype from)
{
    if (text.isEmpty()) return -1;
    const QList<bool> mask = QuotedMask(line);
    for (qsizetype at = line.indexOf(text, from); at >= 0; at = line.indexOf(text, at + 1)) {
        const auto begin = mask.cbegin() + at;
        if (std::none_of(begin, begin + text.size(), [](bool q) { return q; })) return at;
    }
    return -1;
}

// Replaces the first occurrence of `text` in option text (outside quotes).
bool ReplaceOption(QString& line, const QString& text, const QString& by)
{
    const qsizetype at = IndexOfOption(line, text);
    if (at < 0) return false;
    line.replace(at, text.size(), by);
    return true;
}

// Replaces every occurrence of `text` in option text, left to right.
void ReplaceEveryOption(QString& line, const QString& text, const QString& by)
{
    qsizetype from = 0;
    for (qsizetype at = IndexOfOption(line, text); at >= 0; at = IndexOfOption(line, text, from)) {
        line.replace(at, text.size(), by);
        from = at + by.size();
    }
}

QString ReadDriveRootInput(const QString& text)
{
    static const QString folder = QStringLiteral("/VIDEO_TS");
    QString line = text;
    for (qsizetype at = line.indexOf(folder); at >= 0; at = line.indexOf(folder, at + 1)) {
        const qsizetype end = at + folder.size();
        if (end == line.size() || line.at(end) == QLatin1Char(' ') ||
            line.at(end) == QLatin1Char('"')) {
            line.remove(at, folder.size());
            break;
        }
    }
    return line;
}

} // namespace kestrova
